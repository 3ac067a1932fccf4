/*
 * Runs the modeless find dialog: it fills the controls, keeps the options consistent, and hands
 * each search and the closing to the owner's handler. The options travel between controls and
 * members through UpdateData and DoDataExchange, and the click handlers see to it that a regular
 * expression and the upward direction do not stay chosen together. The handler may let messages
 * through while it searches, so closing and deletion are separate steps: m_bClosed notes the one,
 * and m_nFindsRunning holds back the other until the last search has returned.
 */
#include "view/finddlg.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QShortcutEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QValidator>

#include <cstdio>

#include "platform/appstate.h"
#include "text/codepage.h"
#include "platform/messages.h"
#include "platform/placement.h"
#include "platform/profile.h"

namespace {

const char* const kUpRegexNotice = "上方への検索では正規表現は使えません";

// The code below finds these controls by id and casts them to the Qt class of their kind, so a
// change of id or kind here has to be followed there.
const CDlgTemplate kFindTemplate = {
    "検索", nullptr, 9, 275, 77,
    {
        {-1, DlgItemKind::Label, "検索する文字列(&N):", 4, 9, 67, 9},
        {IDC_FIND_TEXT, DlgItemKind::Edit, nullptr, 75, 7, 138, 14},
        {IDC_WHOLE_WORD, DlgItemKind::CheckBox, "単語単位で探す(&W)", 4, 44, 97, 12},
        {IDC_MATCH_CASE, DlgItemKind::CheckBox, "大文字と小文字を区別する(&C)", 4, 60, 116, 12},
        {IDC_DIRECTION, DlgItemKind::GroupBox, "検索する方向", 125, 31, 88, 28},
        {IDC_UP, DlgItemKind::RadioButton, "上へ(&U)", 129, 42, 39, 12},
        {IDC_DOWN, DlgItemKind::RadioButton, "下へ(&D)", 171, 42, 39, 12},
        {IDOK, DlgItemKind::DefPushButton, "次を検索(&F)", 220, 5, 50, 15},
        {IDCANCEL, DlgItemKind::PushButton, "ｷｬﾝｾﾙ", 220, 23, 50, 15},
        {IDC_FIND_HELP, DlgItemKind::PushButton, "ﾍﾙﾌﾟ(&H)", 220, 55, 50, 15},
        {IDC_REGEX, DlgItemKind::CheckBox, "正規表現(&R)", 4, 27, 97, 12},
    }};

constexpr int kDefaultX = 30, kDefaultY = 73;  // dialog units from the owner's client origin

// The find text is kept in the document's encoding, so its limit is counted in bytes.
class CByteLimitValidator : public QValidator {
public:
    CByteLimitValidator(Encoding enc, QObject* parent) : QValidator(parent), m_encoding(enc) {}
    State validate(QString& input, int& pos) const override
    {
        (void)pos;
        // Invalid makes the line edit refuse the keystroke or paste. In code page 932, 63
        // double-byte characters take 126 bytes and are accepted; a 64th would make 128 and is
        // refused.
        return EncodeText(m_encoding, input).size() <= static_cast<size_t>(kFindTextMax) ? Acceptable : Invalid;
    }

private:
    Encoding m_encoding;
};

void ExchangeCheck(CDataExchange* pDX, int id, int& value)
{
    auto* box = qobject_cast<QCheckBox*>(pDX->PrepareCtrl(id));
    if (!box)
        return;
    if (pDX->m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

// The radio buttons ids[0], ids[1], ...: value is the index of the chosen one, -1 for none.
void ExchangeRadio(CDataExchange* pDX, std::initializer_list<int> ids, int& value)
{
    int index = 0;
    if (pDX->m_bSaveAndValidate)
        value = -1;
    // The index goes up even where no radio button is found, so the later ones keep their numbers.
    // When loading, a value of -1 leaves the buttons as they are.
    for (int id : ids) {
        auto* radio = qobject_cast<QRadioButton*>(pDX->PrepareCtrl(id));
        if (radio && pDX->m_bSaveAndValidate && radio->isChecked())
            value = index;
        else if (radio && !pDX->m_bSaveAndValidate && index == value)
            radio->setChecked(true);
        ++index;
    }
}

// "Find%d" with the number of this running instance.
std::string PlacementName()
{
    char name[32];
    std::snprintf(name, sizeof name, Settings::FindPlacement.key, AfxGetInstance());
    return name;
}

}  // namespace

CFindDlg::CFindDlg(const char* findWhat, unsigned flags, QWidget* owner, FindReplaceHandler report, Encoding enc)
    : CDialog(kFindTemplate, owner),
      m_nDirection((flags & FR_DOWN) ? 1 : 0),
      m_encoding(enc),
      m_report(std::move(report)),
      m_strInitial(findWhat)
{
    if (m_strInitial.size() > static_cast<size_t>(kFindTextMax))
        m_strInitial.resize(PieceLength(enc, m_strInitial.data(), kFindTextMax));
    m_btnRegex = qobject_cast<QCheckBox*>(GetDlgItem(IDC_REGEX));
    connect(m_btnRegex, &QCheckBox::clicked, this, [this] { OnRegexClicked(); });
    connect(static_cast<QRadioButton*>(GetDlgItem(IDC_UP)), &QRadioButton::clicked, this, [this] { OnUpClicked(); });
    for (int id : {IDC_REGEX, IDC_UP, IDC_DOWN})
        GetDlgItem(id)->installEventFilter(this);

    auto* edit = static_cast<QLineEdit*>(GetDlgItem(IDC_FIND_TEXT));
    edit->setValidator(new CByteLimitValidator(enc, edit));
    QWidget* findNext = GetDlgItem(IDOK);
    connect(edit, &QLineEdit::textChanged, findNext, [findNext](const QString& text) {
        findNext->setEnabled(!text.isEmpty());
    });
    // Comes last, when the cut text, the connections and the validator are in place, since
    // OnInitDialog relies on m_strInitial.
    Create();
}

CFindDlg::~CFindDlg()
{
    // Destroyed with its owner while still open.
    if (!m_bClosed)
        SavePosition();
}

// The mnemonics of the option buttons act at once, not after the animated
// press, so that Alt+R or Alt+U followed at once by Enter searches with them.
bool CFindDlg::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button && event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        button->setFocus(Qt::ShortcutFocusReason);
        // click() emits clicked before it returns, so the option handlers have run by the time the
        // next key is handled. Returning true keeps the button from acting on the shortcut a
        // second time.
        button->click();
        return true;
    }
    return CDialog::eventFilter(watched, event);
}

std::string CFindDlg::FindText() const { return EncodeText(m_encoding, GetDlgItemText(IDC_FIND_TEXT)); }

void CFindDlg::KeepClearOf(const QRect& area)
{
    const QRect frame = frameGeometry();
    if (!frame.intersects(area))
        return;
    const QScreen* where = QGuiApplication::screenAt(area.center());
    const QRect room = where ? where->availableGeometry() : QRect();
    int top = area.bottom() + 1;
    // QRect::bottom() is the last row inside, hence the + 1 on both sides. With a screen ending at
    // 1080, a frame 200 high and an area from 900 to 919, below would need 920 + 200 = 1120, so
    // top becomes 900 - 200 = 700. Where no screen holds the area's centre, the place below is
    // taken unchecked.
    if (room.isValid() && top + frame.height() > room.bottom() + 1) {
        top = area.top() - frame.height();
        if (top < room.top())
            return;  // no room on either side
    }
    move(frame.left(), top);
}

bool CFindDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_FIND_TEXT, DecodeText(m_encoding, m_strInitial.data(), static_cast<int>(m_strInitial.size())));
    // Set by hand because textChanged is not emitted when the initial text is empty and the field
    // stays as it was.
    GetDlgItem(IDOK)->setEnabled(!m_strInitial.empty());
    GetDlgItem(IDC_FIND_HELP)->hide();
    if (QWidget* owner = parentWidget())
        move(owner->mapToGlobal(QPoint(0, 0)) + MapDialogRect(kDefaultX, kDefaultY, 0, 0).topLeft());
    // Follows the default move, which would otherwise override the position restored here.
    LoadPlacement(this, PlacementName().c_str());
    // Both boxes only show how the search works: they are disabled, and DoDataExchange does not
    // read them.
    auto* wholeWord = qobject_cast<QCheckBox*>(GetDlgItem(IDC_WHOLE_WORD));
    wholeWord->setChecked(false);
    wholeWord->setEnabled(false);
    auto* matchCase = qobject_cast<QCheckBox*>(GetDlgItem(IDC_MATCH_CASE));
    matchCase->setChecked(true);
    matchCase->setEnabled(false);
    return true;
}

void CFindDlg::DoDataExchange(CDataExchange* pDX)
{
    ExchangeCheck(pDX, IDC_REGEX, m_bRegexOpt);
    ExchangeRadio(pDX, {IDC_UP, IDC_DOWN}, m_nDirection);
}

void CFindDlg::OnUpClicked()
{
    // Brings m_bRegexOpt up to date before it is tested. setChecked below emits no clicked, so
    // OnRegexClicked does not run and turn the direction back to down.
    UpdateData(true);
    if (m_bRegexOpt)
        InfoBox("%s", kUpRegexNotice);
    m_btnRegex->setChecked(false);
    m_bRegexOpt = 0;
}

void CFindDlg::OnRegexClicked()
{
    UpdateData(true);
    if (m_bRegexOpt && m_nDirection == 0)
        InfoBox("%s", kUpRegexNotice);
    // Regular expressions search downwards only. With up chosen, ticking the box shows the notice,
    // and UpdateData(false) then moves the choice to down.
    m_nDirection = 1;
    UpdateData(false);
}

// Does not call the base class, so the dialog stays open for the next search. If Escape arrives
// during the report, OnCancel sees a count of 1 and leaves the deletion to this method; with
// nested searches, the outermost one does it.
void CFindDlg::OnOK()
{
    const bool down = static_cast<QRadioButton*>(GetDlgItem(IDC_DOWN))->isChecked();
    const std::string text = FindText();
    // The search runs inside the report and lets messages through, Escape
    // among them: the dialog may close meanwhile, but goes only afterwards.
    ++m_nFindsRunning;
    m_report(FR_FINDNEXT | (down ? FR_DOWN : 0), text.c_str(), m_bRegexOpt);
    if (--m_nFindsRunning == 0 && m_bClosed)
        deleteLater();
}

void CFindDlg::OnCancel()
{
    if (m_bClosed)
        return;
    // Set before the report, so that a second cancel arriving during it returns at once and the
    // destructor does not save the position again.
    m_bClosed = true;
    SavePosition();
    const std::string text = FindText();
    m_report(FR_DIALOGTERM, text.c_str(), m_bRegexOpt);
    EndDialog(IDCANCEL);
    if (m_nFindsRunning == 0)
        deleteLater();
}

void CFindDlg::SavePosition() const { SavePlacement(this, PlacementName().c_str()); }
