#include "app/mainfrm.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "res/resource.h"
#include "util/profile.h"
#include "util/statusbar.h"

bool ParseWindowPos(const char* text, CREATESTRUCT& cs)
{
    // Like a scan of "%d %d %d %d", but a number beyond 32 bits does not count.
    int values[4];
    const char* p = text;
    for (int& value : values) {
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || n < INT_MIN || n > INT_MAX)
            return false;
        value = static_cast<int>(n);
        p = end;
    }
    cs.x = values[0];
    cs.y = values[1];
    cs.cx = values[2];
    cs.cy = values[3];
    return true;
}

CMainFrame::CMainFrame() : m_instances([this](uint64_t window) { OnTerminateAll(window); }, this) {}

bool CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    CApp* app = GetApp();
    if (!app->m_bForget) {
        std::string pos = app->GetProfileString(Settings::WindowPos.section, WindowPosKey(app->m_nInstance).c_str());
        if (!pos.empty())
            ParseWindowPos(pos.c_str(), cs);
    }
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CCreateContext* pContext)
{
    if (CFrameWnd::OnCreate(pContext) == -1)
        return -1;

    m_wndToolBar = new CToolBar(this);
    if (!m_wndToolBar->LoadToolBar(IDR_MAINFRAME))
        return -1;

    m_wndStatusBar = new CStatusBar(this);
    setStatusBar(m_wndStatusBar);

    m_wndToolBar->SetBarStyle(m_wndToolBar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    m_wndToolBar->EnableDocking();
    DockControlBar(m_wndToolBar);

    LoadBarState(Settings::ToolBarState);
    // Without a session bus exit all closes only this window.
    m_instances.Listen();
    return 0;
}

void CMainFrame::OnDestroy()
{
    CApp* app = GetApp();
    if (!app->m_bForget) {
        CRect rc = GetWindowRect();
        char pos[64];
        std::snprintf(pos, sizeof pos, "%d %d %d %d", rc.left, rc.top, rc.Width(), rc.Height());
        app->WriteProfileString(Settings::WindowPos.section, WindowPosKey(app->m_nInstance).c_str(), pos);
        SaveBarState(Settings::ToolBarState);
    }
    CFrameWnd::OnDestroy();
}

bool CMainFrame::OnCmdMsg(int nID, CCmdUI* pUI)
{
    if (nID == ID_EXIT_ALL) {
        if (!pUI)
            OnExitAll();
        return true;
    }
    return CFrameWnd::OnCmdMsg(nID, pUI);
}

void CMainFrame::OnExitAll()
{
    CInstances::Broadcast(GetWindowHandle());
    PostCommand(ID_APP_EXIT);
}

long CMainFrame::OnTerminateAll(uint64_t senderWindow)
{
    if (senderWindow != GetWindowHandle())
        PostClose();
    return 0;
}
