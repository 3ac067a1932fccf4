// The dialog of the jump to a time: takes the time the user types, read
// against the reference stamp (the caret's line's) by the user-time rules;
// a text that is no time keeps the dialog open with what is wrong below it.
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "timestamp/stamp_scan.h"

constexpr int IDC_TIME_TEXT = 1000;
constexpr int IDC_TIME_MESSAGE = 1001;

class CTimeJumpDlg : public CDialog {
    Q_OBJECT
public:
    // reference: kNoStamp when the caret's line has none; zone: what its stamp
    // said of its zone. The box opens with the reference's time.
    CTimeJumpDlg(int64_t reference, StampZone zone, QWidget* parent = nullptr);

    int64_t m_nStamp = 0;  // the time read, after OK

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    int64_t m_nReference;
    StampZone m_zone;
};
