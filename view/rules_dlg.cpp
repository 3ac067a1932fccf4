/*
 * Edits a copy of the rules, in which the list row and the index in m_rules are the same number.
 * LoadControls carries the selected rule into the controls and StoreControls carries each edit
 * straight back, with m_bLoading keeping the first from setting off the second. Changes to the
 * rules' number or order go through Refill, which rebuilds the list and selects a row. A try runs
 * in the list worker under a generation number, and its results arrive as signals that are dropped
 * once m_nTry has moved on.
 */
#include "view/rules_dlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <memory>
#include <string>

#include "document/doc.h"
#include "document/line_number.h"
#include "platform/messages.h"
#include "res/resource.h"
#include "document/line_index.h"
#include "view/rule_set.h"

namespace {

// The first matching lines a try names.
constexpr int kTriedShown = 5;

// The Custom items stand for widgets the constructor makes and hands over with SetCustomItem.
const CDlgTemplate kRulesTemplate{
    "ﾊｲﾗｲﾄ", nullptr, 0, 422, 222,
    {
        {-1, DlgItemKind::Label, "ﾙｰﾙ(&L):", 7, 6, 120, 9},
        {IDC_RULE_LIST, DlgItemKind::Custom, nullptr, 7, 16, 330, 80},
        {IDC_RULE_ADD, DlgItemKind::PushButton, "追加(&A)", 345, 16, 70, 14},
        {IDC_RULE_REMOVE, DlgItemKind::PushButton, "削除(&R)", 345, 33, 70, 14},
        {IDC_RULE_UP, DlgItemKind::PushButton, "上へ(&U)", 345, 50, 70, 14},
        {IDC_RULE_DOWN, DlgItemKind::PushButton, "下へ(&D)", 345, 67, 70, 14},
        {IDC_RULE_LOG_LEVELS, DlgItemKind::PushButton, "ﾛｸﾞﾚﾍﾞﾙ(&G)", 345, 84, 70, 14},
        {-1, DlgItemKind::GroupBox, "選択したﾙｰﾙ", 7, 101, 408, 94},
        {-1, DlgItemKind::Label, "文字列(&T):", 14, 114, 50, 9},
        {IDC_RULE_TEXT, DlgItemKind::Edit, nullptr, 66, 112, 200, 13},
        {-1, DlgItemKind::Label, "種類(&K):", 274, 114, 36, 9},
        {IDC_RULE_MODE, DlgItemKind::Custom, nullptr, 312, 112, 96, 13},
        {IDC_RULE_CASE, DlgItemKind::CheckBox, "大文字と小文字を区別(&C)", 66, 129, 150, 10},
        {IDC_RULE_WHOLE, DlgItemKind::RadioButton, "行全体(&W)", 220, 129, 58, 10},
        {IDC_RULE_RECORD, DlgItemKind::RadioButton, "ﾚｺｰﾄﾞ全体(&E)", 280, 129, 62, 10},
        {IDC_RULE_MATCHES, DlgItemKind::RadioButton, "一致部分のみ(&M)", 344, 129, 70, 10},
        {IDC_RULE_FORE, DlgItemKind::PushButton, "文字色(&F)...", 66, 143, 70, 14},
        {IDC_RULE_BACK, DlgItemKind::PushButton, "背景色(&B)...", 140, 143, 70, 14},
        {IDC_RULE_SAMPLE, DlgItemKind::Custom, nullptr, 214, 143, 194, 14},
        {IDC_RULE_TRY, DlgItemKind::PushButton, "試す(&Y)", 66, 161, 70, 14},
        {IDC_RULE_STATE, DlgItemKind::Label, nullptr, 140, 160, 268, 32},
        {IDOK, DlgItemKind::DefPushButton, "OK", 290, 201, 60, 14},
        {IDCANCEL, DlgItemKind::PushButton, "ｷｬﾝｾﾙ", 355, 201, 60, 14},
    }};

// In the order of FilterMode's values: a mode indexes this array, and the combo box filled from it
// gives its index back as the mode.
const char* const kModeNames[] = {"テキスト", "正規表現", "PCRE2"};

QString RuleLabel(const ColourRule& rule)
{
    return QStringLiteral("%1   (%2, %3)")
        .arg(rule.text, QString::fromUtf8(kModeNames[static_cast<int>(rule.mode)]),
             !rule.wholeLine    ? QStringLiteral("一致部分")
             : rule.wholeRecord ? QStringLiteral("ﾚｺｰﾄﾞ全体")
                                : QStringLiteral("行全体"));
}

}  // namespace

CRulesDlg::CRulesDlg(ColourRules rules, CDoc* doc, QWidget* parent)
    : CDialog(kRulesTemplate, parent),
      m_rules(std::move(rules)),
      m_pDoc(doc),
      m_pList(new QListWidget(this)),
      m_pMode(new QComboBox(this)),
      m_pSample(new QLabel(QStringLiteral("AaBbYyZz あア亜 123"), this))
{
    setObjectName(QString::number(IDD_HIGHLIGHT));
    for (const char* name : kModeNames)
        m_pMode->addItem(QString::fromUtf8(name));
    m_pSample->setAlignment(Qt::AlignCenter);
    m_pSample->setAutoFillBackground(true);
    SetCustomItem(IDC_RULE_LIST, m_pList);
    SetCustomItem(IDC_RULE_MODE, m_pMode);
    SetCustomItem(IDC_RULE_SAMPLE, m_pSample);
    if (auto* state = qobject_cast<QLabel*>(GetDlgItem(IDC_RULE_STATE))) {
        state->setWordWrap(true);
        state->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    auto button = [this](int id) { return qobject_cast<QPushButton*>(GetDlgItem(id)); };
    connect(button(IDC_RULE_ADD), &QPushButton::clicked, this, &CRulesDlg::Add);
    connect(button(IDC_RULE_REMOVE), &QPushButton::clicked, this, &CRulesDlg::Remove);
    connect(button(IDC_RULE_UP), &QPushButton::clicked, this, [this] { Move(-1); });
    connect(button(IDC_RULE_DOWN), &QPushButton::clicked, this, [this] { Move(1); });
    connect(button(IDC_RULE_LOG_LEVELS), &QPushButton::clicked, this, &CRulesDlg::AddLogLevels);
    connect(button(IDC_RULE_FORE), &QPushButton::clicked, this, [this] { PickColour(true); });
    connect(button(IDC_RULE_BACK), &QPushButton::clicked, this, [this] { PickColour(false); });
    connect(button(IDC_RULE_TRY), &QPushButton::clicked, this, &CRulesDlg::Try);
    connect(m_pList, &QListWidget::currentRowChanged, this, [this] { LoadControls(); });
    // textEdited, unlike textChanged, is sent for the user's typing and not for text set by the
    // program. The signals connected below come for both, and for them StoreControls relies on
    // m_bLoading.
    connect(qobject_cast<QLineEdit*>(GetDlgItem(IDC_RULE_TEXT)), &QLineEdit::textEdited, this,
            &CRulesDlg::StoreControls);
    connect(m_pMode, &QComboBox::currentIndexChanged, this, &CRulesDlg::StoreControls);
    // Choosing another radio button toggles two of them, the one going off and the one going on,
    // so StoreControls runs twice; the last run sees the final choice.
    for (int id : {IDC_RULE_CASE, IDC_RULE_WHOLE, IDC_RULE_RECORD, IDC_RULE_MATCHES})
        connect(qobject_cast<QAbstractButton*>(GetDlgItem(id)), &QAbstractButton::toggled, this,
                &CRulesDlg::StoreControls);
    connect(&m_worker, &CListWorker::Found, this,
            [this](int generation, const QVector<uint32_t>& lines, int) { OnFound(generation, lines); });
    connect(&m_worker, &CListWorker::Finished, this, [this](int generation, int, int) { OnFinished(generation); });
}

bool CRulesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Row -1 selects nothing, which leaves the rule's controls disabled.
    Refill(m_rules.empty() ? -1 : 0);
    m_pList->setFocus(Qt::TabFocusReason);
    // By the MFC convention, false says that the focus has been set here already.
    return false;
}

// -1 when nothing is selected. The upper bound matters while the list still has rows that m_rules
// has lost, as between the erase in Remove and the clear in Refill.
int CRulesDlg::Current() const
{
    const int row = m_pList->currentRow();
    return row >= 0 && row < static_cast<int>(m_rules.size()) ? row : -1;
}

void CRulesDlg::Select(int row)
{
    m_pList->setCurrentRow(row);
    LoadControls();  // also when the row was current already
}

void CRulesDlg::Refill(int row)
{
    // Clearing and adding rows can move the current row, whose signal calls LoadControls; the flag
    // holds that off until the list and m_rules agree again.
    m_bLoading = true;
    m_pList->clear();
    for (size_t i = 0; i < m_rules.size(); ++i) {
        // The item goes in blank because ShowRow looks it up by its row.
        m_pList->addItem(QString());
        ShowRow(static_cast<int>(i));
    }
    m_bLoading = false;
    Select(row);
}

void CRulesDlg::ShowRow(int row)
{
    const ColourRule& rule = m_rules[static_cast<size_t>(row)];
    QListWidgetItem* item = m_pList->item(row);
    item->setText(RuleLabel(rule));
    item->setForeground(rule.fore);
    item->setBackground(rule.back);
}

void CRulesDlg::LoadControls()
{
    if (m_bLoading)
        return;
    // The count belongs to the rule as it was when the try began, so another selection ends it.
    StopTry();
    const int row = Current();
    for (int id : {IDC_RULE_TEXT, IDC_RULE_CASE, IDC_RULE_WHOLE, IDC_RULE_RECORD, IDC_RULE_MATCHES, IDC_RULE_FORE, IDC_RULE_BACK,
                   IDC_RULE_TRY, IDC_RULE_REMOVE, IDC_RULE_UP, IDC_RULE_DOWN})
        GetDlgItem(id)->setEnabled(row >= 0);
    m_pMode->setEnabled(row >= 0);
    // Narrows what the loop above set: a try needs a document as well as a rule.
    GetDlgItem(IDC_RULE_TRY)->setEnabled(row >= 0 && m_pDoc);
    // Setting the mode, the check box and the scope sends the signals that call StoreControls.
    // Without the flag it would write half-loaded controls over the selected rule.
    m_bLoading = true;
    // With no row selected, a default rule resets the controls.
    const ColourRule rule = row >= 0 ? m_rules[static_cast<size_t>(row)] : ColourRule{};
    SetDlgItemText(IDC_RULE_TEXT, rule.text);
    m_pMode->setCurrentIndex(static_cast<int>(rule.mode));
    qobject_cast<QCheckBox*>(GetDlgItem(IDC_RULE_CASE))->setChecked(rule.matchCase);
    // wholeLine is asked first: a rule without it shows as matches only, whatever its wholeRecord
    // says.
    const int scope = !rule.wholeLine ? IDC_RULE_MATCHES : rule.wholeRecord ? IDC_RULE_RECORD : IDC_RULE_WHOLE;
    qobject_cast<QRadioButton*>(GetDlgItem(scope))->setChecked(true);
    QPalette pal = m_pSample->palette();
    pal.setColor(QPalette::Window, rule.back);
    pal.setColor(QPalette::WindowText, rule.fore);
    m_pSample->setPalette(pal);
    m_pSample->setVisible(row >= 0);
    m_bLoading = false;
    // A rule just added is not told to have no text yet.
    if (row >= 0 && !rule.text.isEmpty())
        CheckCurrent();
    else
        SetDlgItemText(IDC_RULE_STATE, QString());
}

void CRulesDlg::StoreControls()
{
    const int row = Current();
    if (m_bLoading || row < 0)
        return;
    // An edit makes the running count stale.
    StopTry();
    ColourRule& rule = m_rules[static_cast<size_t>(row)];
    rule.text = GetDlgItemText(IDC_RULE_TEXT);
    rule.mode = static_cast<FilterMode>(m_pMode->currentIndex());
    rule.matchCase = qobject_cast<QCheckBox*>(GetDlgItem(IDC_RULE_CASE))->isChecked();
    // A whole-record rule is a whole-line rule too: the record button stores both flags, the line
    // button only wholeLine, and the matches button neither. LoadControls reads them back the same
    // way.
    rule.wholeRecord = qobject_cast<QRadioButton*>(GetDlgItem(IDC_RULE_RECORD))->isChecked();
    rule.wholeLine = rule.wholeRecord || qobject_cast<QRadioButton*>(GetDlgItem(IDC_RULE_WHOLE))->isChecked();
    ShowRow(row);
    CheckCurrent();
}

// On success the message is left as it was, so a caller that passes an empty string can show it to
// clear the state. Without a document the rule is compiled for Cp932.
bool CRulesDlg::CheckRule(const ColourRule& rule, QString* message) const
{
    std::string error;
    if (rule.text.isEmpty())
        *message = QStringLiteral("文字列を入力してください");
    else if (!CRuleSet::Check(rule, m_pDoc ? m_pDoc->GetEncoding() : Encoding::Cp932, &error))
        *message = QString::fromStdString(error);
    else
        return true;
    return false;
}

// Needs a selected rule, since Current's -1 would index far outside m_rules; the callers test the
// row first.
bool CRulesDlg::CheckCurrent()
{
    QString message;
    const bool ok = CheckRule(m_rules[static_cast<size_t>(Current())], &message);
    SetDlgItemText(IDC_RULE_STATE, message);
    return ok;
}

void CRulesDlg::Add()
{
    if (m_rules.size() >= kMaxColourRules)
        return;
    m_rules.push_back(ColourRule{});
    Refill(static_cast<int>(m_rules.size()) - 1);
    GetDlgItem(IDC_RULE_TEXT)->setFocus(Qt::OtherFocusReason);
}

void CRulesDlg::Remove()
{
    const int row = Current();
    if (row < 0)
        return;
    m_rules.erase(m_rules.begin() + row);
    // The rule that moved up into the gap is selected, or the new last one: removing row 2 of 3
    // selects row 1. Removing the only rule gives -1, no selection.
    Refill(std::min(row, static_cast<int>(m_rules.size()) - 1));
}

// Order decides which rule wins, so moving one changes the colouring. Selecting the new row lets
// repeated presses carry the same rule along.
void CRulesDlg::Move(int step)
{
    const int row = Current(), to = row + step;
    if (row < 0 || to < 0 || to >= static_cast<int>(m_rules.size()))
        return;
    std::swap(m_rules[static_cast<size_t>(row)], m_rules[static_cast<size_t>(to)]);
    Refill(to);
}

// A rule equal to one already listed is skipped, so a second press adds no copies. Once the limit
// is reached the rest are left out.
void CRulesDlg::AddLogLevels()
{
    int first = -1;
    for (const ColourRule& rule : LogLevelRules()) {
        if (std::find(m_rules.begin(), m_rules.end(), rule) != m_rules.end() || m_rules.size() >= kMaxColourRules)
            continue;
        // The index the first added rule is about to get: 3 when three rules are there. It stays
        // -1 if none is added, and the selection is then kept.
        if (first < 0)
            first = static_cast<int>(m_rules.size());
        m_rules.push_back(rule);
    }
    Refill(first >= 0 ? first : Current());
}

void CRulesDlg::PickColour(bool fore)
{
    const int row = Current();
    if (row < 0)
        return;
    ColourRule& rule = m_rules[static_cast<size_t>(row)];
    const QColor chosen = QColorDialog::getColor(fore ? rule.fore : rule.back, this,
                                                 fore ? QStringLiteral("文字色") : QStringLiteral("背景色"));
    // An invalid colour means the picker was cancelled.
    if (!chosen.isValid())
        return;
    (fore ? rule.fore : rule.back) = chosen;
    ShowRow(row);
    // Repaints the sample in the new colours.
    LoadControls();
}

void CRulesDlg::Try()
{
    const int row = Current();
    // CheckCurrent shows its message itself, so a rule that fails needs nothing more here.
    if (row < 0 || !m_pDoc || !CheckCurrent())
        return;
    if (m_pDoc->GetPathName().empty()) {
        SetDlgItemText(IDC_RULE_STATE, QStringLiteral("ﾌｧｲﾙが開かれていません"));
        return;
    }
    StopTry();
    // The row starts and the end row taken below must cover the whole file, so the index has to be
    // finished first.
    m_pDoc->WaitForIndex();
    ListRequest request;
    // The same number goes into the request and m_nTry; OnFound and OnFinished compare the two to
    // know this try's results.
    request.generation = m_nTry = m_worker.NewGeneration();
    request.file = m_pDoc->OpenReader();
    request.query = RuleQuery(m_rules[static_cast<size_t>(row)], m_pDoc->GetEncoding());
    request.starts = m_pDoc->IndexSlice(Row(0), m_pDoc->EndRow());
    request.from = Row(0);
    request.to = m_pDoc->EndRow();
    request.crLineEnds = m_pDoc->HasCrLineEnds();
    m_nTried = 0;
    m_firstTried.clear();
    // Shows a count of zero at once, before the first batch arrives.
    ShowTried(false);
    m_worker.Start(std::move(request));
}

// A batch from a cancelled try may still be delivered, and the generation keeps it out of the new
// count. Batches of 3 and then 4 rows make m_nTried 7, while m_firstTried takes 3 and then 2,
// stopping at kTriedShown.
void CRulesDlg::OnFound(int generation, const QVector<uint32_t>& lines)
{
    if (generation != m_nTry)
        return;
    m_nTried += lines.size();
    for (qsizetype i = 0; i < lines.size() && m_firstTried.size() < kTriedShown; ++i)
        m_firstTried.push_back(lines[i]);
    ShowTried(false);
}

void CRulesDlg::OnFinished(int generation)
{
    if (generation != m_nTry)
        return;
    // With no try marked as running, a later StopTry returns early and does not blank the result.
    m_nTry = 0;
    ShowTried(true);
}

// Does nothing when no try runs, which leaves a finished result or an error message standing.
// Otherwise the number is forgotten as well as the worker cancelled, so late signals are ignored.
void CRulesDlg::StopTry()
{
    if (!m_nTry)
        return;
    m_worker.Cancel();
    m_nTry = 0;
    SetDlgItemText(IDC_RULE_STATE, QString());
}

// m_pDoc is used only when m_firstTried has rows, which needs a try, and Try refuses to start
// without a document. Rows are turned into the line numbers shown to the user, and " ..." follows
// when more rows matched than are named, as with 7 matched and 5 listed.
void CRulesDlg::ShowTried(bool done)
{
    QString text = (done ? QStringLiteral("一致する行: %1 行") : QStringLiteral("数えています... %1 行"))
                       .arg(QLocale(QLocale::Japanese).toString(static_cast<qlonglong>(m_nTried)));
    if (!m_firstTried.isEmpty()) {
        QStringList numbers;
        for (uint32_t row : m_firstTried)
            numbers.push_back(QString::number(ShownLineOfRow(*m_pDoc, Row(static_cast<int>(row)))));
        text += QStringLiteral("\n最初の行: ") + numbers.join(QStringLiteral(", "));
        if (m_nTried > m_firstTried.size())
            text += QStringLiteral(" ...");
    }
    SetDlgItemText(IDC_RULE_STATE, text);
}

void CRulesDlg::OnOK()
{
    QString message;
    // Every rule is checked, not just the selected one, and the first that fails keeps the dialog
    // open.
    for (size_t i = 0; i < m_rules.size(); ++i)
        if (!CheckRule(m_rules[i], &message)) {
            Select(static_cast<int>(i));
            // Set after Select, because LoadControls blanks the state for a rule without text.
            SetDlgItemText(IDC_RULE_STATE, message);
            GetDlgItem(IDC_RULE_TEXT)->setFocus(Qt::OtherFocusReason);
            return;
        }
    EndDialog(IDOK);
}
