/*
 * Asks for a line number through a template dialog; the caller sets m_nMin and m_nMax beforehand,
 * as both start at 0.
 */
#include "view/jumpdlg.h"

#include "res/resource.h"
#include "platform/messages.h"

namespace {

const CDlgTemplate kJumpTemplate{
    "ｼﾞｬﾝﾌﾟ", nullptr, 0, 156, 46,
    {
        {-1, DlgItemKind::Label, "行番号", 7, 11, 30, 8},
        {IDC_JUMP_LINE, DlgItemKind::Edit, nullptr, 38, 8, 60, 13},
        {IDOK, DlgItemKind::DefPushButton, "OK", 105, 7, 44, 14},
        {IDCANCEL, DlgItemKind::PushButton, "ｷｬﾝｾﾙ", 105, 25, 44, 14},
    }};

}  // namespace

CJumpDlg::CJumpDlg(QWidget* parent) : CDialog(kJumpTemplate, parent)
{
    setObjectName(QString::number(IDD_JUMP));
}

void CJumpDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_JUMP_LINE, m_nLine);
    // Follows the transfer because it checks the value DDX_Text has just read into m_nLine.
    DDV_MinMaxInt(pDX, m_nLine, m_nMin, m_nMax);
}
