#include "app/app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>

#include <climits>
#include <cstdio>
#include <optional>

#include "app/aboutdlg.h"
#include "app/mainfrm.h"
#include "app/spool.h"
#include "app/stdin_document.h"
#include "app/window_shown.h"
#include "document/automation.h"
#include "document/doc.h"
#include "document/save_copy.h"
#include "regex/regex_message.h"
#include "res/resource.h"
#include "res/strings.h"
#include "platform/appstate.h"
#include "platform/frame.h"
#include "platform/installation.h"
#include "platform/errno_text.h"
#include "platform/messages.h"
#include "desktop/process.h"
#include "platform/profile.h"
#include "view/screen_host.h"
#include "view/vu.h"

namespace {

// The view makes its font from the settings as it is constructed; a second
// OnCreate would repeat a failure's message box.
CView* NewView(QWidget* parent) { return new CVu(parent); }

// What a program writes into a pipeline, or a FIFO or socket: not a
// terminal, nor the /dev/null of a start from the desktop.
bool IsPipedInput(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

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
    // Another file shown in the window after standard input ends the reading of it.
    pDocTemplate->m_onDocumentOpened = [this](CDocument* doc) {
        if (m_pStdin && m_pStdin->IsShown() && !m_pStdin->IsShownBy(doc))
            m_pStdin.reset();
    };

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

    // What windows killed or crashed have left behind.
    if (m_bTakePipedInput && !automation)
        SweepSpools(SpoolFolder());
    // The copier starts before the window, so that nothing of the window runs in it.
    const bool readsInput =
        !automation && (cmdInfo.m_bStdin || (m_bTakePipedInput && cmdInfo.m_nShellCommand == CCommandLineInfo::FileNew
                                             && IsPipedInput(STDIN_FILENO)));
    if (readsInput && !StartStandardInput(STDIN_FILENO))
        return false;

    if (cmdInfo.m_nShellCommand != CCommandLineInfo::FileNew) {
        OnFileNew();
        if (!m_pMainWnd)
            return false;
        ShowMainWindowNow();
    }
    if (cmdInfo.m_bRotated ? !OpenRotated(cmdInfo.m_strFileName) : !ProcessShellCommand(cmdInfo))
        return false;
    if (cmdInfo.m_bMerge)
        OpenMerged(cmdInfo.m_mergeFiles);
    if (readsInput && !ShowStandardInput())
        return false;

    m_pMainWnd->DragAcceptFiles();
    CDoc* doc = GetDocument();
    if (doc && cmdInfo.m_bTail)
        FollowTheEnd(doc);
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

void CApp::FollowTheEnd(CDoc* doc)
{
    doc->AutoScrollForThisWindow();
    // The end of the whole file. What the user types meanwhile is meant
    // for the end, and acts once it is shown.
    doc->WaitForIndex(false);
    if (auto* view = dynamic_cast<CVu*>(doc->GetFirstView()))
        view->GotoBottom(0);
}

bool CApp::StartStandardInput(int input)
{
    m_pStdin = std::make_unique<CStdinDocument>();
    if (m_pStdin->Start(input))
        return true;
    m_pStdin.reset();
    return false;
}

bool CApp::ShowStandardInput()
{
    CSingleDocTemplate* pTemplate = GetDocTemplate();
    // Shown, never written, and no file of the user's to reopen later.
    if (!m_pStdin || !pTemplate || !pTemplate->OpenDocumentFile(m_pStdin->SpoolPath().c_str(), true, true, false))
        return false;
    CDoc* doc = GetDocument();
    m_pStdin->Shown(doc, m_pMainWnd);
    FollowTheEnd(doc);
    return true;
}

bool CApp::OpenRotated(const std::string& path)
{
    CSingleDocTemplate* pTemplate = GetDocTemplate();
    CDoc* doc = GetDocument();
    if (!pTemplate || !doc)
        return false;
    doc->OpenNextAsRotatedSet();
    const bool opened = pTemplate->OpenDocumentFile(path.c_str(), true, true, false) != nullptr;
    doc->OpenNextAsRotatedSet(false);
    if (opened && m_pMainWnd)
        m_pMainWnd->OnUpdateFrameTitle(path.substr(path.rfind('/') + 1) + " (ﾛｰﾃｰｼｮﾝをまとめて表示)");
    return opened;
}

void CApp::OnFileOpenRotated()
{
    const QString path = QFileDialog::getOpenFileName(m_pMainWnd, QStringLiteral("ﾛｰﾃｰｼｮﾝをまとめて開く"),
                                                      QFile::decodeName(DialogFolder().c_str()),
                                                      QStringLiteral("すべてのﾌｧｲﾙ (*)"));
    if (!path.isEmpty())
        OpenRotated(QFile::encodeName(path).toStdString());
}

std::string CApp::DialogFolder() const
{
    // The spool's folder is no place of the user's.
    if (m_pStdin)
        return QFile::encodeName(QDir::currentPath()).toStdString();
    return CWinApp::DialogFolder();
}

void CApp::OnFileOpenMerged()
{
    const QStringList chosen = QFileDialog::getOpenFileNames(
        m_pMainWnd, QStringLiteral("時刻で結合して開く"), QFile::decodeName(DialogFolder().c_str()),
        QStringLiteral("すべてのﾌｧｲﾙ (*)"));
    if (chosen.isEmpty())
        return;
    std::vector<std::string> paths;
    for (const QString& path : chosen)
        paths.push_back(QFile::encodeName(path).toStdString());
    OpenMerged(paths);
}

bool CApp::OpenMerged(const std::vector<std::string>& paths)
{
    CSingleDocTemplate* pTemplate = GetDocTemplate();
    if (!pTemplate)
        return false;
    if (!GetDocument())
        OnFileNew();
    CDoc* doc = GetDocument();
    if (!doc)
        return false;
    std::vector<std::string> full;
    for (const std::string& path : paths)
        full.push_back(QFile::encodeName(QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath()).toStdString());
    // Standard input, shown before, is read no more.
    m_pStdin.reset();
    doc->SetReadOnly(true);
    const bool opened = doc->OpenMerged(full);
    const std::string& name = doc->GetPathName();
    m_pMainWnd->OnUpdateFrameTitle(opened ? name.substr(name.rfind('/') + 1) : std::string());
    return opened;
}

void CApp::OnFileSaveAs()
{
    CDoc* doc = GetDocument();
    if (!doc || doc->GetPathName().empty() || !doc->WaitForIndex())
        return;
    const std::string& path = doc->GetPathName();
    // A set is offered a name of its own: its live file's is no place for it.
    std::string name = m_pStdin ? std::string(CStdinDocument::kTitle) + ".txt" : path.substr(path.rfind('/') + 1);
    if (doc->IsRotatedSet())
        name += ".all.txt";
    const QString chosen = QFileDialog::getSaveFileName(m_pMainWnd, QStringLiteral("名前を付けて保存"),
                                                        QFile::decodeName((DialogFolder() + "/" + name).c_str()),
                                                        QStringLiteral("すべてのﾌｧｲﾙ (*)"));
    if (chosen.isEmpty())
        return;
    const std::string target = QFile::encodeName(chosen).toStdString();
    // The text the window shows, as it is now: more may come while it is written.
    const int64_t size = doc->IndexedEnd();
    SaveCopyResult result;
    {
        CWaitCursor wait;
        result = SaveCopy(target, size,
                          [doc](char* out, int64_t offset, int n) { return doc->ReadBlock(out, offset, n); });
    }
    if (result.saved) {
        StatusNotice((target + " に保存しました").c_str());
        return;
    }
    if (result.risk != WriteRisk::None)
        ErrorBox("%s に保存できません。\n%s は%s", target.c_str(), result.where.c_str(), WriteRiskReason(result.risk));
    else if (result.error == ENODATA)
        ErrorBox("%s に保存できません。\n保存するうちに元のファイルが短くなりました。", target.c_str());
    else if (result.error != 0)
        ErrorBox("%s に保存できません。\n%s", target.c_str(), ErrnoText(result.error).c_str());
}

int CApp::ExitInstance()
{
    // The window has closed: its standard input is read no more, and its spool goes.
    m_pStdin.reset();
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
    case ID_FILE_OPEN_MERGED:
        if (!pUI)
            OnFileOpenMerged();
        return true;
    case ID_FILE_SAVE_AS:
        if (pUI) {
            CDoc* doc = GetDocument();
            pUI->Enable(doc && !doc->GetPathName().empty());
        } else {
            OnFileSaveAs();
        }
        return true;
    case ID_FILE_OPEN_ROTATED:
        if (!pUI)
            OnFileOpenRotated();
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
