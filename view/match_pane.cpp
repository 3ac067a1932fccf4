#include "view/match_pane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <new>

#include "document/doc.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "document/line_index.h"
#include "text/codepage.h"
#include "view/history_box.h"
#include "view/match_list_view.h"
#include "view/match_model.h"
#include "view/overview_strip.h"
#include "view/rule_store.h"
#include "view/vu.h"

namespace {

// A pause in typing this long starts the listing.
constexpr int kTypingPauseMs = 400;

// "1 234": thousands apart by a space.
QString Grouped(qsizetype n)
{
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return digits;
}

QString Count(qsizetype n) { return Grouped(n) + QStringLiteral(" 件"); }

// The listing's state: as much of the text as fits, with an ellipsis, in a
// width of its own, so that a long message never takes room from the text
// field; the whole text shows as the tooltip.
class CStateLabel : public QLabel {
public:
    explicit CStateLabel(QWidget* parent) : QLabel(parent) {}
    QSize sizeHint() const override { return {kWidth, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {kWidth / 3, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }

private:
    static constexpr int kWidth = 220;
};

void SetStateText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setToolTip(text);
}

}  // namespace

CMatchPane::CMatchPane(CVu* view, QWidget* parent)
    : QWidget(parent),
      m_pView(view),
      m_pHistory(new CHistoryBox(this)),
      m_pEdit(m_pHistory->lineEdit()),
      m_pMode(new QComboBox(this)),
      m_pCase(new QCheckBox(QStringLiteral("大文字と小文字を区別"), this)),
      m_pBookmarks(new QCheckBox(QStringLiteral("しおりも表示"), this)),
      m_pRecords(new QCheckBox(QStringLiteral("ﾚｺｰﾄﾞ単位"), this)),
      m_pState(new CStateLabel(this)),
      m_pList(new CMatchListView(this)),
      m_pModel(new CMatchModel(this)),
      m_pDelegate(new CMatchRowDelegate(view, m_pModel, this))
{
    // In FilterMode's order.
    m_pMode->addItems({QStringLiteral("テキスト"), QStringLiteral("正規表現"), QStringLiteral("PCRE2")});
    m_pCase->setChecked(true);
    m_pBookmarks->setChecked(GetProfileInt(Settings::MatchListBookmarks) != 0);
    m_pBookmarks->setToolTip(QStringLiteral("しおりを付けた行も一致した行と並べて一覧に載せる"));
    m_pList->setModel(m_pModel);
    m_pList->setItemDelegate(m_pDelegate);
    m_pList->setFont(view->m_font.GetQFont());
    // Rows show the colour rules, which another instance may change.
    connect(&CRuleStore::Instance(), &CRuleStore::Changed, m_pList->viewport(), qOverload<>(&QWidget::update));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    bar->addWidget(m_pHistory, 1);
    bar->addWidget(m_pMode);
    bar->addWidget(m_pCase);
    bar->addWidget(m_pBookmarks);
    bar->addWidget(m_pRecords);
    bar->addWidget(m_pState);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_pList, 1);
    setTabOrder(m_pHistory, m_pList);
    setTabOrder(m_pList, m_pMode);
    setTabOrder(m_pMode, m_pCase);
    setTabOrder(m_pCase, m_pBookmarks);
    setTabOrder(m_pBookmarks, m_pRecords);

    m_typing.setSingleShot(true);
    m_typing.setInterval(kTypingPauseMs);
    connect(&m_typing, &QTimer::timeout, this, [this] { List(m_typingOrigin); });
    connect(m_pEdit, &QLineEdit::textEdited, this, [this] {
        m_history.StopStepping();
        m_typingOrigin = Origin::Typed;
        m_typing.start();
    });
    connect(m_pMode, &QComboBox::currentIndexChanged, this, &CMatchPane::StartListing);
    connect(m_pCase, &QCheckBox::toggled, this, &CMatchPane::StartListing);
    connect(m_pBookmarks, &QCheckBox::toggled, this, [this](bool on) {
        WriteProfileInt(Settings::MatchListBookmarks, on);
        StartListing();
    });
    FollowStamps();
    // A text chosen from the drop-down is listed at once, as it was listed before.
    m_pHistory->SetBeforePopup([this] { FillHistoryBox(); });
    connect(m_pHistory, &CHistoryBox::Chosen, this, [this](const ListedText& entry) {
        ShowHistoryEntry(entry);
        StartListing();
    });
    FillHistoryBox();
    // The field's keys reach the box, which holds the focus, or the field itself.
    m_pEdit->installEventFilter(this);
    m_pHistory->installEventFilter(this);

    connect(m_pList, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { JumpToRow(i.row()); });
    connect(m_pList, &CMatchListView::JumpRequested, this, &CMatchPane::JumpToRow);
    connect(m_pList, &CMatchListView::CopyRequested, this, &CMatchPane::CopyRows);
    connect(m_pList, &CMatchListView::EscapePressed, this, &CMatchPane::StopListing);

    connect(&m_worker, &CListWorker::Found, this, &CMatchPane::OnFound);
    connect(&m_worker, &CListWorker::Finished, this, &CMatchPane::OnFinished);
    connect(view, &CVu::Appended, this, &CMatchPane::OnAppended);
    connect(view, &CVu::DocumentReset, this, &CMatchPane::OnDocumentReset);
    // The file read again (cut, rotated, replaced): its lines are listed afresh.
    connect(view, &CVu::Reread, this, [this] {
        if (m_pFilter)
            List(Origin::Relisted);
    });
    // A new font lays the rows out again at once, in the view's new row height.
    connect(view, &CVu::FontChanged, this, [this] { m_pList->setFont(m_pView->m_font.GetQFont()); });
    // The typed text stands for other bytes now: the listing starts again.
    connect(view, &CVu::EncodingChanged, this, [this] {
        if (m_pFilter)
            List(Origin::Relisted);
    });
    // Rows of bookmarked lines show it, and lines listed for their bookmark come and go with it.
    connect(view, &CVu::BookmarksChanged, this, [this] {
        m_pModel->FollowBookmarks();
        m_pList->viewport()->update();
    });
}

CMatchPane::~CMatchPane()
{
    m_worker.Cancel();
    if (m_pView)
        m_pView->SetMarks(nullptr);
}

void CMatchPane::Open()
{
    show();
    m_pEdit->setFocus();
    m_pEdit->selectAll();
}

bool CMatchPane::eventFilter(QObject* watched, QEvent* e)
{
    if ((watched == m_pEdit || watched == m_pHistory) && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) {
            StopListing();
            return true;
        }
        // Enter lists the field's text, and never picks an item of the drop-down that reads alike.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            StartListing();
            return true;
        }
        if (k->key() == Qt::Key_Tab && k->modifiers() == Qt::NoModifier) {
            m_pList->setFocus(Qt::TabFocusReason);
            return true;
        }
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && k->modifiers() == Qt::NoModifier) {
            StepHistory(k->key() == Qt::Key_Up);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void CMatchPane::Forget()
{
    m_worker.Cancel();
    m_nPending = 0;
    m_bFollow = false;
    m_pView->SetMarks(nullptr);
    m_pDelegate->SetFilter(nullptr);
    m_pFilter.reset();
    m_pModel->Reset(nullptr);
    m_pView->Overview()->DropList();
}

void CMatchPane::StartListing() { List(Origin::Chosen); }

void CMatchPane::List(Origin origin)
{
    m_typing.stop();
    FilterQuery query;
    query.mode = static_cast<FilterMode>(m_pMode->currentIndex());
    query.encoding = m_pView->TextEncoding();
    query.text = query.mode == FilterMode::Pcre2 ? m_pEdit->text().toStdString()
                                                 : EncodeText(query.encoding, m_pEdit->text());
    query.matchCase = m_pCase->isChecked();
    const bool records = m_pRecords->isChecked() && m_pRecords->isEnabled();
    auto filter = std::make_unique<CLineFilter>(query);
    std::string error;
    CDoc* doc = m_pView->GetDocument();
    // The list is the whole file's.
    if (doc)
        doc->WaitForIndex();
    const bool compiled = filter->Compile(&error);
    Forget();
    if (!compiled) {
        SetStateText(m_pState, QString::fromStdString(error));
        return;
    }
    // The view lets go of the old filter before it goes.
    m_pView->SetMarks(filter.get());
    m_pDelegate->SetFilter(filter.get());
    m_pFilter = std::move(filter);
    m_pModel->Reset(doc);
    if (m_pBookmarks->isChecked() && doc)
        m_pModel->ShowBookmarks(&doc->Bookmarks());
    m_pView->Overview()->StartList();
    if (origin != Origin::Relisted) {
        m_history.Add({m_pEdit->text(), query.mode, query.matchCase, m_pRecords->isChecked()}, origin == Origin::Typed);
        FillHistoryBox();
    }
    m_nGeneration = m_worker.NewGeneration();
    m_nListed = m_nReached = 0;
    m_bFollow = true;
    m_bRecords = records;
    ListRowsUpTo(doc ? doc->EndRow() : Row(0), Row(0));
    ShowState();
}

void CMatchPane::ListRowsUpTo(Row to, Row from)
{
    CDoc* doc = m_pView->GetDocument();
    from = std::min(from, Row(m_nListed));
    if (!doc || to <= from || doc->GetPathName().empty())
        return;
    // The record listed last may go on in the rows added: it is listed
    // again from its start, as is a record that began above them.
    if (m_bRecords) {
        const int last = m_pModel->RecordCount() - 1;
        from = std::min(from, last >= 0 ? m_pModel->RecordStart(last) : doc->RecordFirstRow(from));
    }
    // Rows read again since they were listed are listed anew.
    m_pModel->DropFrom(from);
    // A row that continues the line listed last is tested with the row before.
    if (from > Row(0) && doc->ContinuesLine(from))
        --from;
    ListRequest request;
    request.generation = m_nGeneration;
    request.file = doc->OpenReader();
    request.query = m_pFilter->Query();
    request.starts = doc->IndexSlice(from, to);
    request.from = from;
    request.to = to;
    request.crLineEnds = doc->HasCrLineEnds();
    if (m_bRecords)
        request.records = doc->RowFormats();
    m_nListed = to.Get();
    ++m_nPending;
    m_worker.Start(std::move(request));
}

void CMatchPane::StopListing()
{
    if (!IsListing()) {
        m_pView->setFocus();
        return;
    }
    m_worker.Cancel();
    m_nPending = 0;
    m_bFollow = false;
    ShowState(QStringLiteral("中断しました"));
}

void CMatchPane::OnFound(int generation, const QVector<uint32_t>& lines, int reached, const QVector<uint32_t>& records)
{
    if (generation != m_nGeneration || !m_nPending)
        return;
    m_pModel->Append(std::vector<uint32_t>(lines.begin(), lines.end()), Row(reached),
                     std::vector<uint32_t>(records.begin(), records.end()));
    ShowInOverview(lines);
    m_nReached = reached;
    ShowState();
}

void CMatchPane::OnFinished(int generation, int end, int reached)
{
    if (generation != m_nGeneration || !m_nPending)
        return;
    --m_nPending;
    m_nReached = reached;
    m_pModel->Append({}, Row(reached));  // the bookmarks after the last line found
    switch (static_cast<ScanEnd>(end)) {
    case ScanEnd::Done:
    case ScanEnd::Stopped:
        ShowState();
        return;
    case ScanEnd::Truncated:
        ShowState(QStringLiteral("ファイルが短くなったため一覧を終えました"));
        break;
    case ScanEnd::Failed:
        ShowState(QStringLiteral("ファイルを読めません"));
        break;
    case ScanEnd::Limit:
        ShowState(QStringLiteral("式が複雑すぎて照合の上限に達しました"));
        break;
    }
    m_worker.Cancel();
    m_nPending = 0;
    m_bFollow = false;
}

void CMatchPane::ShowState(const QString& notice)
{
    const qsizetype found = Found();
    QString text;
    if (IsListing()) {
        const int percent = m_nListed > 0 ? static_cast<int>(int64_t{m_nReached} * 100 / m_nListed) : 0;
        text = QStringLiteral("%1%  ").arg(std::min(percent, 99)) + Count(found);
    } else if (found == 0 && notice.isEmpty()) {
        text = QStringLiteral("見つかりません");
    } else {
        text = Count(found);
    }
    SetStateText(m_pState, notice.isEmpty() ? text : notice + QStringLiteral("  ") + text);
}

void CMatchPane::OnAppended()
{
    CDoc* doc = m_pView->GetDocument();
    // The rows appended begin with a last line that was without its line end
    // and has been read again with what came after it.
    if (m_bFollow && m_pFilter && doc)
        ListRowsUpTo(doc->EndRow(), doc->EndRow() - m_pView->m_nAppended);
}

void CMatchPane::OnDocumentReset()
{
    Forget();
    SetStateText(m_pState, QString());
}

void CMatchPane::JumpToRow(int entry)
{
    if (entry < 0 || entry >= m_pModel->rowCount() || !m_pFilter)
        return;
    m_pView->ShowMatch(MatchOfEntry(JumpEntryOf(entry)));
}

void CMatchPane::CopyRows()
{
    std::vector<int> selected;
    for (const QModelIndex& i : m_pList->selectionModel()->selectedRows())
        selected.push_back(i.row());
    const std::vector<int> rows = EntriesToCopy(std::move(selected));
    if (rows.empty())
        return;
    CWaitCursor wait;
    // Each line whole, the rows of a long one joined; built before the
    // clipboard is touched, so that a copy that fails leaves it as it was.
    QByteArray bytes, line;
    try {
        for (const int entry : rows) {
            if (!m_pModel->LineBytes(m_pModel->RowOf(entry), &line))
                throw std::bad_alloc();
            if (entry != rows.front())  // an empty line first is a line too
                bytes += "\r\n";
            bytes += line;
        }
    } catch (const std::bad_alloc&) {
        ErrorBox("メモリが足りません");
        return;
    }
    SetClipboardBytes(m_pView->TextEncoding(), bytes);
}
