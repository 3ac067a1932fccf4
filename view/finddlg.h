// The modeless find dialog (template 1540): the find text, the direction, a
// regular-expression box, and the fixed match-case and whole-word boxes. Every
// "次を検索(&F)" and the closing of the dialog are reported to its owner.
#pragma once

#include <functional>
#include <string>

#include "platform/dialog.h"
#include "text/charset.h"

class QCheckBox;
class QRect;

// Flags of a report.
constexpr unsigned FR_DOWN = 0x1;
constexpr unsigned FR_FINDNEXT = 0x8;
constexpr unsigned FR_DIALOGTERM = 0x40;

constexpr int kFindTextMax = 127;  // bytes of the find text in the code page

// Control ids of template 1540.
enum : int {
    IDC_FIND_TEXT = 1152, IDC_WHOLE_WORD = 1040, IDC_MATCH_CASE = 1041, IDC_DIRECTION = 1072,
    IDC_UP = 1056, IDC_DOWN = 1057, IDC_FIND_HELP = 1038, IDC_REGEX = 1042
};

// flags, the find text in the code page, the regular-expression option.
using FindReplaceHandler = std::function<long(unsigned flags, const char* findText, int regexOpt)>;

class CFindDlg : public CDialog {
    Q_OBJECT
public:
    // Creates and shows the dialog with findWhat (cut to 127 bytes, between
    // characters) in the find field; owner is the window it belongs to, report
    // receives its messages. Texts are in the document's encoding enc.
    CFindDlg(const char* findWhat, unsigned flags, QWidget* owner, FindReplaceHandler report,
             Encoding enc = Encoding::Cp932);
    ~CFindDlg() override;

    // The find field's text in the document's encoding.
    std::string FindText() const;
    // Moves the dialog off area (screen coordinates) when it covers it: just
    // below it where the dialog fits on the screen there, else just above.
    void KeepClearOf(const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnUpClicked();
    void OnRegexClicked();
    void SavePosition() const;

    QCheckBox* m_btnRegex = nullptr;
    int m_bRegexOpt = 0;
    int m_nDirection = 1;  // 0 up, 1 down
    Encoding m_encoding;
    FindReplaceHandler m_report;
    std::string m_strInitial;
    bool m_bClosed = false;
    int m_nFindsRunning = 0;  // reports of find next not yet returned
};
