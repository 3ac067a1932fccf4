/*
 * Lets the user choose a font face and size, with a live sample and description. Each CFontList
 * keeps an edit line and a list in step and emits changed when the user alters either. A face
 * change rebuilds the size list and then refreshes; a size change only refreshes. Refresh derives
 * the sample, the description and the state of OK from the two lines, which are the only store of
 * the current choice.
 */
#include "view/fontdlgx.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "res/resource.h"
#include "platform/gdi.h"
#include "platform/messages.h"

namespace {

constexpr int IDC_FACE_LABEL = 1088, IDC_FACE = 1136, IDC_SIZE_LABEL = 1090, IDC_SIZE = 1138;
constexpr int IDC_SAMPLE_GROUP = 1073, IDC_SAMPLE = 1092, IDC_DESCRIPTION = 1093;
constexpr int kMaxTenths = 9999;  // 999.9 points

// The Custom entries only reserve an id and a place; the constructor supplies their widgets.
const CDlgTemplate kFontTemplate{
    "フォントの指定", nullptr, 0, 236, 150,
    {
        {IDC_FACE_LABEL, DlgItemKind::Label, "ﾌｫﾝﾄ名(&F):", 7, 7, 110, 9},
        {IDC_FACE, DlgItemKind::Custom, nullptr, 7, 17, 112, 84},
        {IDC_SIZE_LABEL, DlgItemKind::Label, "ｻｲｽﾞ(&S):", 126, 7, 44, 9},
        {IDC_SIZE, DlgItemKind::Custom, nullptr, 126, 17, 44, 84},
        {IDOK, DlgItemKind::DefPushButton, "OK", 179, 17, 50, 14},
        {IDCANCEL, DlgItemKind::PushButton, "ｷｬﾝｾﾙ", 179, 35, 50, 14},
        {IDC_SAMPLE_GROUP, DlgItemKind::GroupBox, "サンプル", 7, 106, 163, 38},
        {IDC_SAMPLE, DlgItemKind::Custom, nullptr, 12, 116, 153, 24},
        {IDC_DESCRIPTION, DlgItemKind::Label, nullptr, 176, 108, 56, 36},
    }};

// Tenths of a point from a size as typed ("11", "10.5"); 0 when it is none.
int ParseTenths(const QString& text)
{
    bool ok = false;
    const double points = text.trimmed().toDouble(&ok);
    if (!ok || points <= 0)
        return 0;
    // Rounds to the nearest tenth: "10.54" gives 105. "0.04" rounds to 0 and "1000" gives 10000,
    // so both count as no size.
    const int tenths = qRound(points * 10);
    return tenths >= 1 && tenths <= kMaxTenths ? tenths : 0;
}

QString FormatTenths(int tenths)
{
    // 110 becomes "11" and 105 becomes "10.5", forms that ParseTenths reads back to the same
    // value.
    return tenths % 10 == 0 ? QString::number(tenths / 10) : QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

// Whether the narrowest and the widest letters take the same width: what a
// face declares about its pitch is missing in many monospaced faces.
bool IsFixedPitch(const QString& face)
{
    QFont font(face);
    font.setPixelSize(48);
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(u'i');
    // A width of zero is refused, as it would make equal widths meaningless.
    return width > 0 && metrics.horizontalAdvance(u'W') == width && metrics.horizontalAdvance(u'm') == width
           && metrics.horizontalAdvance(u'.') == width;
}

}  // namespace

// An edit line over an always open list: typing selects the first entry that
// begins with the text, choosing an entry copies it into the line, and the
// arrow and page keys in the line move through the list.
class CFontList : public QWidget {
    Q_OBJECT
public:
    explicit CFontList(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this)), m_list(new QListWidget(this))
    {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(2);
        box->addWidget(m_edit);
        box->addWidget(m_list, 1);
        // The list never takes the focus, so typing continues in the line after a click on an
        // entry.
        m_list->setFocusPolicy(Qt::NoFocus);
        setFocusProxy(m_edit);
        setFocusPolicy(Qt::StrongFocus);
        m_edit->installEventFilter(this);
        connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString& text) {
            // The signal also comes when code moves the selection; copying the entry then would
            // overwrite what the user is typing. Text is empty when no entry is current.
            if (m_bTyping || text.isEmpty())
                return;
            // setText does not emit textEdited, so this does not start the handler below.
            m_edit->setText(text);
            m_edit->selectAll();
            emit changed();
        });
        connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_bTyping = true;
            const QList<QListWidgetItem*> hits = m_list->findItems(text, Qt::MatchStartsWith);
            // An empty text is a prefix of every entry, so it is excluded and clears the selection
            // instead.
            if (!hits.isEmpty() && !text.isEmpty()) {
                m_list->setCurrentItem(hits.front());
                m_list->scrollToItem(hits.front(), QAbstractItemView::PositionAtTop);
            } else {
                m_list->setCurrentItem(nullptr);
            }
            m_bTyping = false;
            emit changed();
        });
    }

    // Replaces the entries but keeps the text in the line, even if the new list lacks it. Emits no
    // changed, so the caller must refresh whatever depends on the list.
    void SetItems(const QStringList& items)
    {
        const QString text = m_edit->text();
        m_bTyping = true;
        m_list->clear();
        m_list->addItems(items);
        m_bTyping = false;
        SetText(text);
    }
    // Puts text into the line and selects the entry it names, if any.
    void SetText(const QString& text)
    {
        m_bTyping = true;
        m_edit->setText(text);
        // The match ignores case, so "arial" selects "Arial" while the line keeps its own
        // spelling. Text that names no entry clears the selection.
        const QString match = Match();
        const QList<QListWidgetItem*> hits = m_list->findItems(match, Qt::MatchFixedString);
        m_list->setCurrentItem(hits.isEmpty() ? nullptr : hits.front());
        if (!hits.isEmpty())
            m_list->scrollToItem(hits.front(), QAbstractItemView::PositionAtCenter);
        m_bTyping = false;
    }
    QString Text() const { return m_edit->text().trimmed(); }
    // The entry the line names exactly (case aside), or the empty text.
    QString Match() const
    {
        const QList<QListWidgetItem*> hits = m_list->findItems(Text(), Qt::MatchFixedString);
        return hits.isEmpty() ? QString() : hits.front()->text();
    }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_edit && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
                // The list moves its current entry, whose signal then copies the text into the
                // line. Returning true keeps the line from handling the key as well.
                QCoreApplication::sendEvent(m_list, e);
                return true;
            }
        }
        return QWidget::eventFilter(watched, e);
    }

private:
    QLineEdit* m_edit;
    QListWidget* m_list;
    // Set while code changes the list, so that the selection handler neither copies text back nor
    // emits changed.
    bool m_bTyping = false;
};

// "AaBbYyZz" in the chosen face and size, centred in its box.
class CFontSample : public QWidget {
public:
    explicit CFontSample(QWidget* parent) : QWidget(parent) {}
    void SetFont(const QString& face, int tenths)
    {
        // An empty face or a font that cannot be created leaves the sample blank.
        m_bValid = !face.isEmpty() && m_font.CreatePointFont(tenths, face.toUtf8().constData());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_bValid)
            return;
        QPainter p(this);
        p.setClipRect(rect());
        p.setFont(m_font.GetQFont());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("AaBbYyZz"));
    }

private:
    CFont m_font;
    bool m_bValid = false;
};

CFontDialogX::CFontDialogX(const QFont* initial, int tenths, QWidget* parent)
    : CDialog(kFontTemplate, parent),
      m_pFaces(new CFontList(this)),
      m_pSizes(new CFontList(this)),
      m_pSample(new CFontSample(this)),
      m_strInitialFace(initial ? QFontInfo(*initial).family() : QString()),
      m_nInitialSize(initial ? tenths : 0)
{
    setObjectName(QString::number(IDD_FONT));
    SetCustomItem(IDC_FACE, m_pFaces);
    SetCustomItem(IDC_SIZE, m_pSizes);
    SetCustomItem(IDC_SAMPLE, m_pSample);
    if (auto* description = qobject_cast<QLabel*>(GetDlgItem(IDC_DESCRIPTION))) {
        description->setWordWrap(true);
        QFont small = description->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        description->setFont(small);
    }
    connect(m_pFaces, &CFontList::changed, this, &CFontDialogX::FaceChanged);
    connect(m_pSizes, &CFontList::changed, this, &CFontDialogX::Refresh);
}

bool CFontDialogX::OnInitDialog()
{
    CDialog::OnInitDialog();
    QStringList faces;
    for (const QString& family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family))
            faces.push_back(family);
    m_pFaces->SetItems(faces);
    // The entries must be in place first, because SetText looks for the one to select.
    m_pFaces->SetText(m_strInitialFace);
    m_pSizes->SetText(m_nInitialSize > 0 ? FormatTenths(m_nInitialSize) : QString());
    // Run after the size text is set: it fills the size list, and SetItems then selects the entry
    // for that text.
    FaceChanged();
    m_pFaces->setFocus(Qt::TabFocusReason);
    // False because the focus has been set here.
    return false;
}

void CFontDialogX::FaceChanged()
{
    const QString face = m_pFaces->Match();
    QList<int> sizes;
    // A bitmap face offers only the sizes it has. Scalable faces, and text that names no face yet,
    // fall through to the standard sizes.
    if (!face.isEmpty() && !QFontDatabase::isSmoothlyScalable(face))
        sizes = QFontDatabase::pointSizes(face);
    if (sizes.isEmpty())
        sizes = QFontDatabase::standardSizes();
    QStringList texts;
    for (int size : sizes)
        texts.push_back(QString::number(size));
    m_pSizes->SetItems(texts);
    // Needed because SetItems is silent.
    Refresh();
}

void CFontDialogX::Refresh()
{
    const QString face = m_pFaces->Match();
    const int tenths = GetSize();
    m_pSample->SetFont(face, tenths);
    QString description;
    if (!face.isEmpty()) {
        description = QFontDatabase::isSmoothlyScalable(face) ? QStringLiteral("拡大縮小できる") : QStringLiteral("ビットマップの");
        description += IsFixedPitch(face) ? QStringLiteral("固定ピッチ フォントです。")
                                          : QStringLiteral("プロポーショナル フォントです。");
    }
    SetDlgItemText(IDC_DESCRIPTION, description);
    // Only a face that exists, at a size that reads, can be chosen.
    if (QWidget* ok = GetDlgItem(IDOK))
        ok->setEnabled(!face.isEmpty() && tenths > 0);
}

void CFontDialogX::OnOK()
{
    // Repeats the condition of the button, so the dialog cannot end with an empty face or size 0
    // by another route to OnOK.
    if (!GetFaceName().isEmpty() && GetSize() > 0)
        EndDialog(IDOK);
}

// Returns the spelling of the list entry, not the typed one.
QString CFontDialogX::GetFaceName() const { return m_pFaces->Match(); }

// Reads the line and not the list, so a size such as 10.5 is accepted without an entry.
int CFontDialogX::GetSize() const { return ParseTenths(m_pSizes->Text()); }

#include "fontdlgx.moc"
