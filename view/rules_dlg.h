// The highlight dialog: the list of colour rules in their order, with the
// selected rule's text, kind of search, case, colours and scope (the line,
// the whole record, or the occurrences alone) edited in
// place; rules added, removed and moved; the log levels' rules added at once;
// and a try of the selected rule on the open file, which counts the lines it
// matches off the user-interface thread. OK refuses a rule that does not
// compile, showing the filter's message; Cancel forgets every change.
#pragma once

#include <QVector>

#include <cstdint>

#include "platform/dialog.h"
#include "search/list_worker.h"
#include "view/colour_rule.h"

class CDoc;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

constexpr int IDC_RULE_LIST = 1001, IDC_RULE_ADD = 1002, IDC_RULE_REMOVE = 1003, IDC_RULE_UP = 1004,
              IDC_RULE_DOWN = 1005, IDC_RULE_LOG_LEVELS = 1006, IDC_RULE_TEXT = 1007, IDC_RULE_MODE = 1008,
              IDC_RULE_CASE = 1009, IDC_RULE_WHOLE = 1010, IDC_RULE_MATCHES = 1011, IDC_RULE_FORE = 1012,
              IDC_RULE_BACK = 1013, IDC_RULE_SAMPLE = 1014, IDC_RULE_TRY = 1015, IDC_RULE_STATE = 1016,
              IDC_RULE_RECORD = 1017;

class CRulesDlg : public CDialog {
    Q_OBJECT
public:
    // doc: the file a try runs on (none: no try).
    CRulesDlg(ColourRules rules, CDoc* doc, QWidget* parent = nullptr);

    const ColourRules& Rules() const { return m_rules; }
    QListWidget* List() const { return m_pList; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    int Current() const;
    void Select(int row);
    // The list's rows anew from the rules, row selected.
    void Refill(int row);
    void ShowRow(int row);
    // The selected rule into the controls, and the controls into it.
    void LoadControls();
    void StoreControls();
    // Whether rule compiles (and has a text); its message when not.
    bool CheckRule(const ColourRule& rule, QString* message) const;
    // The same for the selected rule, its message shown as the state.
    bool CheckCurrent();
    void Add();
    void Remove();
    void Move(int step);
    void AddLogLevels();
    void PickColour(bool fore);
    void Try();
    void OnFound(int generation, const QVector<uint32_t>& lines);
    void OnFinished(int generation);
    void StopTry();
    void ShowTried(bool done);

    ColourRules m_rules;
    CDoc* m_pDoc;
    QListWidget* m_pList;
    QComboBox* m_pMode;
    QLabel* m_pSample;
    bool m_bLoading = false;  // the controls are being filled: no edit to store
    CListWorker m_worker;
    int m_nTry = 0;  // the try's generation; 0: none runs
    int64_t m_nTried = 0;
    QVector<uint32_t> m_firstTried;  // the first rows it matched
};
