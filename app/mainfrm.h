// The main window: toolbar, the two-pane status line, the window position of
// the instance, and exit all.
#pragma once

#include <cstdint>

#include "app/instances.h"
#include "platform/frame.h"

class CMatchPane;
class CStatusBar;
class QSplitter;

// Reads a stored window position "left top width height" into cs; false,
// leaving cs as it was, unless all four integers are there.
bool ParseWindowPos(const char* text, CREATESTRUCT& cs);

// The main window's menu, keys, toolbar, icon and strings.
const CFrameResources& MainFrameResources();

class CMainFrame : public CFrameWnd {
    Q_OBJECT
public:
    CMainFrame();

    bool PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CCreateContext* pContext) override;
    void OnDestroy() override;
    bool OnCmdMsg(int nID, CCmdUI* pUI) override;

    // Command 32778: every other instance closes, then this one.
    void OnExitAll();
    // Another instance's exit all; the sender's own window is ignored.
    long OnTerminateAll(uint64_t senderWindow);
    // Command 32789: shows the match list with the focus in its text field.
    void OnViewMatchList();

    CMatchPane* m_pMatchPane = nullptr;
    QSplitter* m_pSplitter = nullptr;

    CStatusBar* m_wndStatusBar = nullptr;
    CToolBar* m_wndToolBar = nullptr;

private:
    CInstances m_instances;
};
