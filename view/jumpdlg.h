// The jump dialog: asks for the 0-based number of the line to show first.
#pragma once

#include "platform/dialog.h"

constexpr int IDC_JUMP_LINE = 1000;
constexpr int kMaxJumpLine = 10000000;

class CJumpDlg : public CDialog {
    Q_OBJECT
public:
    explicit CJumpDlg(QWidget* parent = nullptr);

    int m_nLine = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
