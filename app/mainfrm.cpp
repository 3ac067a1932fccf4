#include "app/mainfrm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "res/menu.h"
#include "res/resource.h"
#include "res/strings.h"
#include "res/toolbar.xpm"
#include "res/zabo.xpm"
#include "platform/profile.h"
#include "platform/statusbar.h"
#include "view/match_pane.h"
#include "view/vu.h"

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

namespace {

// Whether a window of rectangle cs would be usable: on some screen, and not
// beyond twice the desktop's size (a maximised window is a little larger).
bool ShowsOnAScreen(const CREATESTRUCT& cs)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect desktop = primary ? primary->virtualGeometry() : QRect();
    if (cs.cx <= 0 || cs.cy <= 0 || cs.cx / 2 > desktop.width() || cs.cy / 2 > desktop.height())
        return false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        if (int64_t{cs.x} < a.x() + a.width() && int64_t{cs.x} + cs.cx > a.x() && int64_t{cs.y} < a.y() + a.height()
            && int64_t{cs.y} + cs.cy > a.y())
            return true;
    }
    return false;
}

}  // namespace

const CFrameResources& MainFrameResources()
{
    static const CFrameResources resources{kMainMenu, kMainAccel, kMainToolBar, toolbar_xpm,
                                           QSize(kToolBarImageWidth, kToolBarImageHeight), zabo_xpm, LoadResString};
    return resources;
}

CMainFrame::CMainFrame()
    : CFrameWnd(MainFrameResources()), m_instances([this](uint64_t window) { OnTerminateAll(window); }, this)
{
}

bool CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    CApp* app = GetApp();
    if (!app->m_bForget) {
        std::string pos = GetProfileString(Settings::WindowPos.section, WindowPosKey(app->m_nInstance).c_str());
        // A rectangle no screen shows (garbage, or a screen since gone) is not restored.
        if (!pos.empty() && ParseWindowPos(pos.c_str(), cs) && !ShowsOnAScreen(cs))
            cs = CREATESTRUCT();
    }
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CCreateContext* pContext)
{
    if (CFrameWnd::OnCreate(pContext) == -1)
        return -1;

    // The match list lies below the view, in a splitter, hidden until used.
    if (auto* view = qobject_cast<CVu*>(centralWidget())) {
        takeCentralWidget();
        m_pSplitter = new QSplitter(Qt::Vertical, this);
        m_pSplitter->setChildrenCollapsible(false);
        m_pSplitter->addWidget(view);
        m_pMatchPane = new CMatchPane(view, m_pSplitter);
        m_pSplitter->addWidget(m_pMatchPane);
        m_pSplitter->setStretchFactor(0, 1);
        m_pMatchPane->setVisible(GetProfileInt(Settings::MatchListShown) != 0);
        const int height = std::max(GetProfileInt(Settings::MatchListHeight), 48);
        m_pSplitter->setSizes({std::max(height * 3, 300), height});
        setCentralWidget(m_pSplitter);
    }

    m_wndToolBar = new CToolBar(this);
    if (!m_wndToolBar->LoadToolBar(IDR_MAINFRAME))
        return -1;

    m_wndStatusBar = new CStatusBar(this);
    setStatusBar(m_wndStatusBar);

    m_wndToolBar->SetBarStyle(m_wndToolBar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    m_wndToolBar->EnableDocking();
    DockControlBar(m_wndToolBar);

    LoadBarState(Settings::ToolBarState);
    // Ctrl+X stops a search also from the find dialog's text field.
    GiveKeysPriority(ID_SEARCH_ABORT);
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
        WriteProfileString(Settings::WindowPos.section, WindowPosKey(app->m_nInstance).c_str(), pos);
        SaveBarState(Settings::ToolBarState);
    }
    if (m_pMatchPane) {
        WriteProfileInt(Settings::MatchListShown, m_pMatchPane->isVisible());
        if (m_pMatchPane->isVisible())
            WriteProfileInt(Settings::MatchListHeight, m_pMatchPane->height());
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
    if ((nID == ID_MATCH_NEXT || nID == ID_MATCH_PREV) && m_pMatchPane) {
        if (!pUI)
            m_pMatchPane->StepToMatch(nID == ID_MATCH_NEXT);
        return true;
    }
    if (nID == ID_VIEW_MATCH_LIST && m_pMatchPane) {
        if (pUI)
            pUI->SetCheck(m_pMatchPane->isVisible());
        else
            OnViewMatchList();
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

void CMainFrame::OnViewMatchList()
{
    // The view learns that its new size is the pane's doing: the splitter
    // lays the pane out now, not when the event loop next runs.
    CVu* view = qobject_cast<CVu*>(GetActiveView());
    const QScopedValueRollback<bool> paneResize(view->m_bPaneResize, true);
    // A second time from inside the pane puts it away again.
    if (m_pMatchPane->isVisible() && m_pMatchPane->isAncestorOf(QApplication::focusWidget())) {
        m_pMatchPane->hide();
        view->setFocus();
    } else {
        m_pMatchPane->Open();
    }
    QCoreApplication::sendPostedEvents(m_pSplitter, QEvent::LayoutRequest);
}
