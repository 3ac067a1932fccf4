/*
 * Shows the time prompt and turns its text into a stamp: the reference and zone kept at
 * construction serve both to fill the edit and to parse it on OK, and m_nStamp is set only when
 * the parse succeeds.
 */
#include "view/timejumpdlg.h"

#include <QLabel>
#include <QLineEdit>

#include "res/resource.h"
#include "platform/messages.h"
#include "timestamp/stamp_text.h"
#include "timestamp/user_time.h"

namespace {

// The message label starts with sample inputs; the first rejected text replaces them with its
// error.
const CDlgTemplate kTimeJumpTemplate{
    "時刻へｼﾞｬﾝﾌﾟ", nullptr, 0, 196, 56,
    {
        {-1, DlgItemKind::Label, "時刻", 7, 11, 30, 8},
        {IDC_TIME_TEXT, DlgItemKind::Edit, nullptr, 38, 8, 100, 13},
        {IDC_TIME_MESSAGE, DlgItemKind::Label, "例: 10:00, 2026-12-01 10:00:00, -5m, +1h", 7, 27, 131, 24},
        {IDOK, DlgItemKind::DefPushButton, "OK", 145, 7, 44, 14},
        {IDCANCEL, DlgItemKind::PushButton, "ｷｬﾝｾﾙ", 145, 25, 44, 14},
    }};

}  // namespace

CTimeJumpDlg::CTimeJumpDlg(int64_t reference, StampZone zone, QWidget* parent)
    : CDialog(kTimeJumpTemplate, parent), m_nReference(reference), m_zone(zone)
{
    setObjectName(QString::number(IDD_TIME_JUMP));
    // The cast is unchecked and relies on the template making this item a Label.
    auto* message = static_cast<QLabel*>(GetDlgItem(IDC_TIME_MESSAGE));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

bool CTimeJumpDlg::OnInitDialog()
{
    // Without its zone: typed back, it reads in the reference's frame, the same instant.
    if (m_nReference != kNoStamp)
        SetDlgItemText(IDC_TIME_TEXT, QString::fromStdString(StampText(m_nReference, m_zone, false)));
    return CDialog::OnInitDialog();
}

void CTimeJumpDlg::OnOK()
{
    const UserTime time = ParseUserTime(GetDlgItemText(IDC_TIME_TEXT).toStdString(), m_nReference, m_zone);
    if (!time.ok) {
        SetDlgItemText(IDC_TIME_MESSAGE, QString::fromStdString(time.error));
        auto* edit = static_cast<QLineEdit*>(GetDlgItem(IDC_TIME_TEXT));
        edit->setFocus(Qt::OtherFocusReason);
        // With the rejected text selected whole, the next typing replaces it.
        edit->selectAll();
        return;
    }
    // Stored before the dialog ends, so the stamp is there once IDOK is reported.
    m_nStamp = time.stamp;
    EndDialog(IDOK);
}
