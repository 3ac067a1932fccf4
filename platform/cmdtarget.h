// Commands: every command id reaches the first target in the routing order
// (view, document, frame, application) whose table handles it. Before a menu
// opens and at idle, the same tables answer whether a command is enabled and
// checked; a disabled command is never delivered.
#pragma once

#include <string>
#include <utility>

class CCmdUI {
public:
    explicit CCmdUI(int id) : m_nID(id) {}
    void Enable(bool on = true) { m_bEnabled = on; }
    void SetCheck(int check = 1) { m_nCheck = check; }
    // The item's text from now on (UTF-8, as the menu table writes it), for
    // an item that names what it stands for at the moment.
    void SetText(std::string text)
    {
        m_strText = std::move(text);
        m_bText = true;
    }
    int m_nID;
    bool m_bEnabled = true;
    int m_nCheck = 0;
    bool m_bText = false;
    std::string m_strText;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // With pUI null: carry out the command. With pUI set: fill in its state.
    // Returns true when this target's table holds the command.
    virtual bool OnCmdMsg(int nID, CCmdUI* pUI) { (void)nID; (void)pUI; return false; }
};
