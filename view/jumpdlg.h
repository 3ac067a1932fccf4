// The jump dialog: asks for the number of the line to show first, as the
// gutter shows it, between m_nMin and m_nMax.
#pragma once

#include "platform/dialog.h"

constexpr int IDC_JUMP_LINE = 1000;
// The greatest number the dialog takes in a file of fewer lines.
constexpr int kJumpLineLimit = 10000000;

class CJumpDlg : public CDialog {
    Q_OBJECT
public:
    explicit CJumpDlg(QWidget* parent = nullptr);

    int m_nLine = 0;
    int m_nMin = 0;
    int m_nMax = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
