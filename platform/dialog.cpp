/*
 * Builds a dialog's widgets from a template and moves values between them and a derived class's
 * members. The constructor fixes font and base units, then creates the controls; the first DoModal
 * or Create sets tab order, label buddies and initial focus. UpdateData passes one CDataExchange
 * through DoDataExchange, where the DDX and DDV routines share its failure flag and last control.
 * m_items and m_layout run in parallel, one entry per template item.
 */
#include "platform/dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/messages.h"

namespace {

constexpr int kIntTextChars = 31;  // the framework reads a control's text into 32 characters

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

}  // namespace

// The value is written only on success, so a refused text leaves the caller's number as it was.
bool ReadDialogInt(const QString& text, int* value)
{
    const QString t = text.left(kIntTextChars);
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n && IsBlank(t[i]))
        ++i;
    const QChar first = i < n ? t[i] : QChar();
    qsizetype j = i;
    bool negative = false;
    if (j < n && (t[j] == u'+' || t[j] == u'-')) {
        negative = t[j] == u'-';
        ++j;
    }
    const qsizetype digits = j;
    int64_t magnitude = 0;
    constexpr int64_t kCap = int64_t{1} << 32;  // beyond every 32-bit value, no overflow
    while (j < n && t[j] >= u'0' && t[j] <= u'9') {
        // Capping at each digit keeps 31 digits from overflowing: at most 2^32 * 10 + 9 is formed
        // before min cuts it back.
        magnitude = std::min(kCap, magnitude * 10 + (t[j].unicode() - u'0'));
        ++j;
    }
    if (j == digits)
        j = i;  // no number at all: nothing was read
    int64_t v = negative ? -magnitude : magnitude;
    // 4294967296 becomes 2147483647 here, and with a minus sign -2147483648.
    v = std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // Text without digits also gives 0, so the first character after the blanks decides: 0 and 00
    // pass, while -0, +0 and an empty box are refused.
    if (v == 0 && first != u'0')
        return false;
    while (j < n && IsBlank(t[j]))
        ++j;
    if (j != n)
        return false;
    *value = static_cast<int>(v);
    return true;
}

QWidget* CDataExchange::PrepareCtrl(int id)
{
    // A missing control is stored as null, replacing the one from an earlier routine, so Fail
    // cannot focus the wrong box.
    m_pLastControl = m_pDlgWnd->GetDlgItem(id);
    return m_pLastControl;
}

void CDataExchange::Fail()
{
    m_bFailed = true;
    if (!m_pLastControl)
        return;
    m_pLastControl->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(m_pLastControl))
        edit->selectAll();
}

void DDX_Text(CDataExchange* pDX, int id, int& value)
{
    if (pDX->Failed())
        return;
    auto* edit = qobject_cast<QLineEdit*>(pDX->PrepareCtrl(id));
    // Without such an edit box the member keeps its value and the exchange does not fail.
    if (!edit)
        return;
    if (!pDX->m_bSaveAndValidate) {
        edit->setText(QString::number(value));
        return;
    }
    int read = 0;
    if (!ReadDialogInt(edit->text(), &read)) {
        AfxMessageBox("整数を入力してください。", 0);
        pDX->Fail();
        return;
    }
    value = read;
}

// Call it right after the DDX_Text of the same value, because Fail focuses the control prepared
// last. Both limits are allowed, and by then DDX_Text has already stored the number, even if it is
// refused here.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    if (pDX->Failed() || !pDX->m_bSaveAndValidate)
        return;
    if (value >= minVal && value <= maxVal)
        return;
    const QString text = QStringLiteral("%1 から %2 迄の整数を入力してください。").arg(minVal).arg(maxVal);
    AfxMessageBox(text.toStdString(), 0);
    pDX->Fail();
}

CDialog::CDialog(const CDlgTemplate& tpl, QWidget* parent) : QDialog(parent), m_layout(tpl.items)
{
    setWindowTitle(QString::fromUtf8(tpl.caption));
    QFont font = QApplication::font();
    if (tpl.face)
        font.setFamily(QString::fromUtf8(tpl.face));
    if (tpl.pointSize > 0)
        font.setPointSize(tpl.pointSize);
    setFont(font);
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Average width of the 52 letters, rounded to nearest: 390 pixels give 390 / 26 = 15, then 16
    // / 2 = 8. Both base units must be set before the first MapDialogRect call.
    m_nBaseX = std::max(1, (letters / 26 + 1) / 2);
    m_nBaseY = std::max(1, fm.height());
    setFixedSize(MapDialogRect(0, 0, tpl.cx, tpl.cy).size());

    // The first radio button of a run starts a group and the next item of another kind ends it, so
    // two runs with a label between them are exclusive separately.
    QButtonGroup* radios = nullptr;
    for (const CDlgItem& it : m_layout) {
        const QString text = QString::fromUtf8(it.text ? it.text : "");
        QWidget* w = nullptr;
        switch (it.kind) {
        case DlgItemKind::Label:
            w = new QLabel(text, this);
            break;
        case DlgItemKind::CenteredLabel: {
            auto* label = new QLabel(text, this);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            label->setWordWrap(true);
            w = label;
            break;
        }
        case DlgItemKind::Icon: {
            auto* label = new QLabel(this);
            const QRect r = MapDialogRect(it.x, it.y, it.cx, it.cy);
            label->setPixmap(QApplication::windowIcon().pixmap(std::max(32, std::min(r.width(), r.height()))));
            w = label;
            break;
        }
        case DlgItemKind::Edit:
            w = new QLineEdit(this);
            break;
        case DlgItemKind::DefPushButton:
        case DlgItemKind::PushButton: {
            auto* button = new QPushButton(text, this);
            button->setDefault(it.kind == DlgItemKind::DefPushButton);
            // OnOK and OnCancel are virtual, so a click reaches a derived dialog's override; other
            // ids get no connection here.
            if (it.id == IDOK)
                connect(button, &QPushButton::clicked, this, [this] { OnOK(); });
            else if (it.id == IDCANCEL)
                connect(button, &QPushButton::clicked, this, [this] { OnCancel(); });
            w = button;
            break;
        }
        case DlgItemKind::CheckBox:
            w = new QCheckBox(text, this);
            break;
        case DlgItemKind::RadioButton: {
            auto* radio = new QRadioButton(text, this);
            if (!radios)
                radios = new QButtonGroup(this);
            radios->addButton(radio);
            w = radio;
            break;
        }
        case DlgItemKind::GroupBox:
            w = new QGroupBox(text, this);
            w->lower();
            break;
        case DlgItemKind::Custom:
            break;
        }
        if (it.kind != DlgItemKind::RadioButton)
            radios = nullptr;
        if (w) {
            w->setGeometry(MapDialogRect(it.x, it.y, it.cx, it.cy));
            if (it.id != -1)
                w->setObjectName(QString::number(it.id));
        }
        // Added even when w is null, since SetCustomItem uses one index for both vectors.
        m_items.push_back({it.id, w});
    }
}

// With base units 8 and 16, a 50 by 14 button becomes 100 by 28 pixels. Multiplying before
// dividing delays the loss of fractions to the last step.
QRect CDialog::MapDialogRect(int x, int y, int cx, int cy) const
{
    return QRect(x * m_nBaseX / 4, y * m_nBaseY / 8, cx * m_nBaseX / 4, cy * m_nBaseY / 8);
}

// Call it before DoModal or Create, as Initialise skips empty slots when it sets tab order and
// buddies. The dialog becomes the widget's parent and so its owner; an id without a Custom item
// changes nothing.
void CDialog::SetCustomItem(int id, QWidget* widget)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id != id || m_layout[i].kind != DlgItemKind::Custom)
            continue;
        const CDlgItem& it = m_layout[i];
        widget->setParent(this);
        widget->setGeometry(MapDialogRect(it.x, it.y, it.cx, it.cy));
        widget->setObjectName(QString::number(id));
        m_items[i].widget = widget;
        return;
    }
}

QWidget* CDialog::GetDlgItem(int id) const
{
    for (const Item& item : m_items)
        if (item.id == id && item.widget)
            return item.widget;
    return nullptr;
}

QString CDialog::GetDlgItemText(int id) const
{
    QWidget* w = GetDlgItem(id);
    // qobject_cast of null gives null, so an unknown id falls through to the empty string.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->title();
    return QString();
}

void CDialog::SetDlgItemText(int id, const QString& text)
{
    QWidget* w = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Uses done because reject is overridden to call OnCancel, which would lead back here.
void CDialog::EndDialog(int result) { done(result); }

// Not run from the constructor, where the virtual OnInitDialog call would not reach a derived
// class.
void CDialog::Initialise()
{
    if (m_bInitialised)
        return;
    // Once set, showing the dialog again keeps what the controls hold instead of refilling them.
    m_bInitialised = true;
    // Tab order and mnemonics follow the template, as the platform's dialogs do.
    QWidget* previous = nullptr;
    for (size_t i = 0; i < m_items.size(); ++i) {
        QWidget* w = m_items[i].widget;
        if (!w || w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(m_items[i].widget);
        if (!label || !label->text().contains(u'&'))
            continue;
        for (size_t k = i + 1; k < m_items.size(); ++k) {
            QWidget* w = m_items[k].widget;
            if (w && w->focusPolicy() != Qt::NoFocus) {
                label->setBuddy(w);
                break;
            }
        }
    }
    if (!OnInitDialog())
        return;
    for (const Item& item : m_items) {
        QWidget* w = item.widget;
        // Tests isHidden, not isVisible: before the dialog is first shown none of its children
        // count as visible, while isHidden singles out those hidden explicitly.
        if (!w || w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || w->isHidden())
            continue;
        w->setFocus(Qt::TabFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->selectAll();
        break;
    }
}

int CDialog::DoModal()
{
    Initialise();
    return exec();
}

void CDialog::Create()
{
    Initialise();
    show();
    raise();
    activateWindow();
}
