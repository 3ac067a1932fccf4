#include "app/app.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include <climits>
#include <cstdio>
#include <optional>

#include "app/aboutdlg.h"
#include "app/mainfrm.h"
#include "app/window_shown.h"
#include "document/automation.h"
#include "document/doc.h"
#include "regex/regex_message.h"
#include "res/resource.h"
#include "res/strings.h"
#include "platform/appstate.h"
#include "platform/frame.h"
#include "platform/installation.h"
#include "platform/messages.h"
#include "desktop/process.h"
#include "platform/profile.h"
#include "view/screen_host.h"
#include "view/vu.h"

namespace {

// The view makes its font from the settings as it is constructed; a second
// OnCreate would repeat a failure's message box.
CView* NewView(QWidget* parent) { return new CVu(parent); }

}  // namespace

CApp* GetApp()
{
    return static_cast<CApp*>(AfxGetApp());
}

std::string WindowPosKey(int n)
{
    char key[32];
    std::snprintf(key, sizeof key, Settings::WindowPos.key, n);
    return key;
}

CApp::CApp()
{
    m_strReadme = CompanionDocument(GetDirectory(QCoreApplication::applicationFilePath().toStdString()), "readme.txt");
    SetRegexMessageHandler([](const char* text) { AfxMessageBox(text, MB_ICONHAND); });
}

CApp::~CApp()
{
    // The frame and the document still read this object while they close.
    if (CSingleDocTemplate* pTemplate = GetDocTemplate())
        pTemplate->CloseAllDocuments();
    SetRegexMessageHandler(nullptr);
}

bool CApp::InitInstance()
{
    // The session bus stands in for OLE. Only a start by an automation client
    // needs it; a start by the user runs on without automation.
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!cmdInfo.m_strError.empty()) {
        std::fprintf(stderr, "zabo: %s\nTry 'zabo --help' for more information.\n", cmdInfo.m_strError.c_str());
        return false;
    }
    bool automation = cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated;
    if (automation && !ConnectAutomationBus()) {
        AfxMessageBox(LoadResString(IDP_OLE_INIT_FAILED), 0);
        return false;
    }

    LoadStdProfileSettings(16);
    g_bBeep = GetProfileInt(Settings::Beep);
    m_bForget = GetProfileInt(Settings::Forget);
    m_bSettingsRead = true;

    auto* pDocTemplate = new CSingleDocTemplate(
        IDR_MAINFRAME, [] { return new CDoc(ScreenHost()); }, [] { return new CMainFrame; }, NewView);
    AddDocTemplate(pDocTemplate);
    // The document's own opens are a client's (or the test key's): those
    // files are no business of the user's recent-file list.
    AfxSetOpenDocumentHandler([pDocTemplate](const char* path) {
        return pDocTemplate->OpenDocumentFile(path, true, false, false);
    });
    m_server.ConnectTemplate(pDocTemplate);

    if (automation) {
        m_bServer = 1;
        m_bForget = 1;
        AfxSetServer(true);
        m_server.RegisterAll();
    }
    m_server.UpdateRegistry();

    if (!m_bServer) {
        // A count that cannot be raised is garbage: counted as absent.
        auto raised = [](int n) { return n == INT_MAX ? Settings::InstanceCount.def + 1 : n + 1; };
        if (std::optional<int> count = UpdateProfileInt(Settings::InstanceCount.section, Settings::InstanceCount.key,
                                                        Settings::InstanceCount.def, raised)) {
            m_nInstance = *count == INT_MAX ? Settings::InstanceCount.def : *count;
            m_bCounted = true;
            AfxSetInstance(m_nInstance);
        } else {
            ErrorBox("設定ファイル %s をロックできません。\nこのウィンドウはインスタンス番号を持ちません。",
                     ProfilePath().c_str());
        }
    }

    if (cmdInfo.m_nShellCommand != CCommandLineInfo::FileNew) {
        OnFileNew();
        if (!m_pMainWnd)
            return false;
        ShowMainWindowNow();
    }
    if (!ProcessShellCommand(cmdInfo))
        return false;

    m_pMainWnd->DragAcceptFiles();
    CDoc* doc = GetDocument();
    if (doc && cmdInfo.m_bTail) {
        doc->AutoScrollForThisWindow();
        // The end of the whole file. What the user types meanwhile is meant
        // for the end, and acts once it is shown.
        doc->WaitForIndex(false);
        if (auto* view = dynamic_cast<CVu*>(doc->GetFirstView()))
            view->GotoBottom(0);
    }
    if (doc)
        doc->m_hWndMain = static_cast<int32_t>(m_pMainWnd->GetWindowHandle());
    // Only now, with the window's handle in place, may a client reach the document.
    if (!m_server.PublishDocument()) {
        ErrorBox("%s をセッションバスに公開できません。", kAutomationService);
        return false;
    }
    // A start without a file has shown its window by now.
    NotifyWindowShown();
    return true;
}

void CApp::ShowMainWindowNow()
{
    PumpMessages(128);
    // The window system maps the window on its own time; indexing a large
    // file blocks the loop, so the window is painted here first.
    QWindow* window = m_pMainWnd->windowHandle();
    QTimer wake;
    wake.start(20);
    QElapsedTimer waited;
    waited.start();
    while (window && !window->isExposed() && !AfxQuitPosted() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_pMainWnd->repaint();
    QCoreApplication::processEvents();
    NotifyWindowShown();
}

int CApp::ExitInstance()
{
    CProfileBatch exitWrites;  // every value of the exit in one write
    if (m_bSettingsRead) {
        WriteProfileInt(Settings::Beep, g_bBeep);
        if (!m_bServer)
            WriteProfileInt(Settings::Forget, m_bForget);
    }
    if (m_bCounted)
        UpdateProfileInt(Settings::InstanceCount.section, Settings::InstanceCount.key, 1,
                         [](int n) { return n > INT_MIN ? n - 1 : n; });
    return m_bSettingsRead ? CWinApp::ExitInstance() : 0;
}

bool CApp::OnCmdMsg(int nID, CCmdUI* pUI)
{
    switch (nID) {
    case ID_APP_ABOUT:
        if (!pUI)
            OnAppAbout();
        return true;
    case ID_RESET_POSITIONS:
        if (pUI)
            pUI->Enable(!m_bServer);
        else
            OnResetPositions();
        return true;
    case ID_REMEMBER_POSITION:
        if (pUI) {
            pUI->Enable(!m_bServer);
            pUI->SetCheck(!m_bServer && !m_bForget ? 1 : 0);
        } else {
            OnRememberPosition();
        }
        return true;
    case ID_BEEP:
        if (pUI)
            pUI->SetCheck(g_bBeep ? 1 : 0);
        else
            OnBeep();
        return true;
    case ID_README:
        if (pUI)
            pUI->Enable(ReadmeExists());
        else
            OnReadme();
        return true;
    default:
        return CWinApp::OnCmdMsg(nID, pUI);
    }
}

void CApp::OnAppAbout()
{
    if (!m_browser && !m_bBrowserAsked) {
        m_bBrowserAsked = true;
        LookUpBrowserCommand(m_pLookUps.get(), [this](const std::string& command) {
            m_browser = command;
            if (m_pAbout)
                m_pAbout->SetBrowser(command);
        });
    }
    CAboutDlg dlg(m_browser, m_pMainWnd);
    m_pAbout = &dlg;
    dlg.exec();
}

void CApp::OnResetPositions()
{
    m_nInstance = 0;
    AfxSetInstance(0);
    WriteProfileInt(Settings::InstanceCount, 1);
    for (int n = 1; n > 0; ++n) {
        std::string key = WindowPosKey(n);
        if (GetProfileString(Settings::WindowPos.section, key.c_str()).empty())
            break;
        WriteProfileString(Settings::WindowPos.section, key.c_str(), "");
    }
}

void CApp::OnRememberPosition()
{
    m_bForget = !m_bForget;
}

void CApp::OnBeep()
{
    g_bBeep = !g_bBeep;
}

bool CApp::ReadmeExists() const
{
    return IsRegularFile(m_strReadme);
}

bool CApp::IsReadOnlyPath(const std::string& path) const
{
    struct stat readme {}, other {};
    return ::stat(m_strReadme.c_str(), &readme) == 0 && ::stat(path.c_str(), &other) == 0
           && readme.st_dev == other.st_dev && readme.st_ino == other.st_ino;
}

void CApp::OnReadme()
{
    // Shown, never written: appending must not reach the readme.
    OpenDocumentFile(m_strReadme.c_str(), true);
}

CDoc* CApp::GetDocument() const
{
    CSingleDocTemplate* pTemplate = GetDocTemplate();
    return pTemplate ? dynamic_cast<CDoc*>(pTemplate->GetDocument()) : nullptr;
}
