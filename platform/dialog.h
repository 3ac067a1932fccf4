// The framework's dialog: a QDialog laid out from a template in dialog units
// (a quarter of the dialog font's average character width, an eighth of its
// height), run modally or modelessly, with the exchange of member variables
// and controls (DDX_/DDV_ routines) that OK runs before the dialog may close.
// Each control's object name is its id in decimal.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

constexpr int IDCANCEL = 2;  // IDOK is in util/messages.h

enum class DlgItemKind {
    Label,          // static text, left-aligned; its mnemonic moves to the next control
    CenteredLabel,  // static text, centred
    Icon,           // the application's icon
    Edit,           // single-line edit box
    DefPushButton,  // the button that Enter presses
    PushButton,
    CheckBox,
    RadioButton,    // a run of consecutive radio buttons forms one exclusive group
    GroupBox,       // a frame with a caption, behind the controls it surrounds
    Custom,         // made by the derived dialog and handed over with SetCustomItem
};

struct CDlgItem {
    int id;  // -1 for a static control without id
    DlgItemKind kind;
    const char* text;
    int x, y, cx, cy;  // dialog units
};

struct CDlgTemplate {
    const char* caption;
    const char* face;  // dialog font; null: the desktop's font
    int pointSize;     // points; 0: the desktop font's size
    int cx, cy;        // client size in dialog units
    std::vector<CDlgItem> items;
};

class CDialog;

// One run of DoDataExchange. On the way out (save and validate) the first
// failing routine shows its message, focuses and selects its control and
// marks the exchange failed; the routines after it do nothing.
class CDataExchange {
public:
    CDataExchange(CDialog* dlg, bool saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}

    // The control of id, remembered as the one a later failure focuses.
    QWidget* PrepareCtrl(int id);
    void Fail();
    bool Failed() const { return m_bFailed; }

    CDialog* const m_pDlgWnd;
    const bool m_bSaveAndValidate;

private:
    QWidget* m_pLastControl = nullptr;
    bool m_bFailed = false;
};

// The framework's reading of an integer from a control's text: at most the
// first 31 characters, blanks and tabs around an optionally signed decimal
// number and nothing else; a value that reads as 0 only from a text whose
// number begins with the digit 0; beyond 32 bits the nearest 32-bit limit.
bool ReadDialogInt(const QString& text, int* value);

// Exchanges value with the text of edit box id ("%d" out, ReadDialogInt in).
void DDX_Text(CDataExchange* pDX, int id, int& value);
// On the way in: refuses a value outside minVal .. maxVal.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);

class CDialog : public QDialog {
    Q_OBJECT
public:
    CDialog(const CDlgTemplate& tpl, QWidget* parent);

    // Runs the dialog modally; IDOK or IDCANCEL.
    int DoModal();
    // Shows the dialog modelessly (initialised once, on the first call).
    void Create();
    void EndDialog(int result);

    // true: controls to members (validating); false: members to controls.
    // Returns false when a routine refused the input.
    bool UpdateData(bool saveAndValidate = true);

    QWidget* GetDlgItem(int id) const;
    QString GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const QString& text);

    // Escape and the close box come here.
    void reject() override { OnCancel(); }

    // Pixels of a rectangle given in dialog units.
    QRect MapDialogRect(int x, int y, int cx, int cy) const;

protected:
    // Runs before the dialog shows: fills the controls from the members.
    // true: the first control in tab order takes the focus (an edit box
    // with its text selected); false: the dialog has set the focus itself.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }
    // Button 1 and Enter: closes with IDOK when the exchange accepts.
    virtual void OnOK();
    // Button 2, Escape and the close box: closes with IDCANCEL.
    virtual void OnCancel();
    // Places a derived dialog's control at its Custom item of the template.
    void SetCustomItem(int id, QWidget* widget);

private:
    void Initialise();

    struct Item {
        int id;
        QWidget* widget;
    };
    std::vector<Item> m_items;  // in template order, which is the tab order
    std::vector<CDlgItem> m_layout;
    int m_nBaseX = 1, m_nBaseY = 1;  // dialog base units in pixels
    bool m_bInitialised = false;
};
