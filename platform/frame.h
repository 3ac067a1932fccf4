// The framework's frame window: a main window with the menu bar of a menu
// table, one action per command id carrying its keys from the accelerator
// table, command routing (view, document, frame, application), enable and
// check states refreshed before a menu opens and at idle, status-line prompts
// and tooltips from the command strings, and a toolbar.
#pragma once

#include <QMainWindow>
#include <QMenu>
#include <QSize>
#include <QToolBar>

#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>

#include "platform/cmdtarget.h"
#include "platform/gdi.h"
#include "res/resource_types.h"

class CDocument;
class CFrameWnd;
class CStatusBar;
class CView;
class QAction;
class QMimeData;
struct CCreateContext;

// What the program's main window is made of, which the program gives the
// frame: its menu, keys and toolbar, the images in XPM, and the command
// strings (the prompt, a line feed, the tooltip) with the window's title.
struct CFrameResources {
    std::span<const MenuRes> menu;
    std::span<const AccelRes> keys;
    std::span<const ToolBarRes> toolBar;
    const char* const* toolBarImages = nullptr;  // a strip of images of toolBarImage's size
    QSize toolBarImage;
    const char* const* icon = nullptr;
    const char* (*loadString)(int id) = nullptr;  // "" for an id without a string
};

// The initial rectangle of a window; CW_USEDEFAULT leaves it to the framework.
constexpr int CW_USEDEFAULT = INT_MIN;
struct CREATESTRUCT {
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    int cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
};

// Toolbar styles.
constexpr unsigned CBRS_TOOLTIPS = 0x0010;  // the tooltip line of the command string
constexpr unsigned CBRS_FLYBY = 0x8000;     // the prompt line in the status bar while pointed at

// A toolbar whose buttons are the frame's command actions; id 59392.
class CToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CToolBar(CFrameWnd* frame);

    // Buttons and images of toolbar nIDResource; false when its image strip
    // is missing or malformed.
    bool LoadToolBar(int nIDResource);
    void SetBarStyle(unsigned style);
    unsigned GetBarStyle() const { return m_nStyle; }
    // Lets the toolbar dock at every side and float.
    void EnableDocking();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CFrameWnd* m_pFrame;
    unsigned m_nStyle = 0;
};

// A pop-up of the menu bar. An item shows its text as it stands: the key
// the text names after a tab, and no other key of its command.
class CMenu : public QMenu {
public:
    using QMenu::QMenu;
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

class CFrameWnd : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    // The resources of resource IDR_MAINFRAME; they outlive the frame.
    explicit CFrameWnd(const CFrameResources& resources);
    ~CFrameWnd() override;
    const CFrameResources& Resources() const { return m_res; }
    // Fields 0 and 1 of command nID's string: its prompt and its tooltip.
    QString CommandPrompt(int nID) const;
    QString CommandTip(int nID) const;

    // Builds the menu and the actions of resource nIDResource, lets
    // PreCreateWindow choose the rectangle, then runs OnCreate. False when
    // OnCreate refused.
    bool LoadFrame(int nIDResource, CCreateContext* pContext);
    virtual bool PreCreateWindow(CREATESTRUCT& cs);
    // Makes the view of the context; -1 when it cannot be made.
    virtual int OnCreate(CCreateContext* pContext);
    // Runs once, while the window still has its place on the screen.
    virtual void OnDestroy() {}

    // The frame's own commands: showing and hiding the toolbar and the status bar.
    bool OnCmdMsg(int nID, CCmdUI* pUI) override;
    // The view, its document, this frame, then the application: the first
    // whose table holds the command. With pUI, fills in its state.
    bool RouteCmdMsg(int nID, CCmdUI* pUI);
    // Carries out a command unless no target holds it or it is disabled;
    // true when it was delivered.
    bool OnCommand(int nID);
    // Carries out a command after the current event.
    void PostCommand(int nID);
    // Closes the window after the current event, as the user would.
    void PostClose();
    // Saves (OnDestroy) and hides the window; for the main window, ends the
    // message loop. The object lives on until its template deletes it.
    void DestroyWindow();
    bool IsDestroyed() const { return m_bDestroyed; }

    void InitialUpdateFrame(CDocument* pDoc, bool makeVisible);
    void ActivateFrame();
    void OnUpdateFrameTitle(const std::string& docTitle);
    // Refreshes the state of every command action (toolbar buttons and keys).
    void OnIdleUpdateCmdUI();

    CView* GetActiveView() const;
    CDocument* GetActiveDocument() const;
    QAction* GetCommandAction(int nID) const;
    CStatusBar* GetMessageBar() const;
    // Pane 0: the prompt line of command nID's string, or the idle message
    // for AFX_IDS_IDLEMESSAGE.
    void SetMessageText(int nID);
    void DragAcceptFiles(bool accept = true);
    // Files dropped on the window: the first local one becomes the document.
    // False when the drop holds no local file.
    bool OnDropFiles(const QMimeData* data);
    // The native window id in 32 bits.
    uint32_t GetWindowHandle() const;
    // The whole window in screen coordinates, frame included.
    CRect GetWindowRect() const;

    // While command nID is enabled its keys reach it wherever the focus is in
    // this window and its dialogs, even where the focused control has a use
    // of its own for them (a text field's Cut).
    void GiveKeysPriority(int nID);

    void DockControlBar(CToolBar* bar);
    void ShowControlBar(QWidget* bar, bool show);
    // Bar positions and visibility, as Base64 text under section name.
    void LoadBarState(const char* name);
    void SaveBarState(const char* name) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool event(QEvent* e) override;
    // Keys of disabled commands are swallowed before they reach the view,
    // unless the focused control claims them.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildMenu(int nIDResource);
    QAction* MakeCommandAction(int nID, const char* text);
    void UpdateCommandAction(int nID, QAction* action);
    void UpdateMenu(QMenu* menu);
    void UpdateRecentFileMenu();
    void ApplyCreateStruct(const CREATESTRUCT& cs);
    void FitFrameSize();
    // w is in this window or in a dialog owned by it.
    bool OwnsWidget(const QWidget* w) const;

    const CFrameResources& m_res;
    std::map<int, QAction*> m_actions;
    std::set<int> m_priorityKeys;
    std::string m_strMRUPlaceholder;
    CView* m_pViewActive = nullptr;
    std::string m_strTitle;
    bool m_bDestroyed = false;
    // A whole-window size asked for before the window manager's frame was known.
    QSize m_frameSizePending;
};
