/*
 * Runs the application from start-up to exit around a single document shown in one frame window.
 * Run installs the idle handling, calls InitInstance, enters the event loop, then closes the
 * document and writes the settings in one batch. Open and new requests from the command line, the
 * menu and the recent-file list meet in the template's OpenDocumentFile, which makes the document
 * and frame on first use and reuses them afterwards. The template finds the application through a
 * global pointer to look up read-only paths, record recent files and keep the main-window pointer
 * current, so that pointer must outlive the template. Paths are held as strings in the file
 * system's encoding and turned into QString for Qt calls.
 */
#include "platform/winapp.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "res/resource.h"
#include "platform/document.h"
#include "platform/frame.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/view.h"

namespace {

CWinApp* g_pApp = nullptr;
// Kept at file scope so that both a further Run and the destructor can cut the connection, whose
// lambda holds the application's this pointer.
QMetaObject::Connection g_idleConnection;

QString Decoded(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string Encoded(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

std::string AbsolutePath(const char* path)
{
    // A relative path is resolved against the current directory and "." and ".." are folded
    // textually, so "/tmp/a/../b.log" becomes "/tmp/b.log". Symbolic links stay as they are;
    // SameFile deals with those.
    return Encoded(QDir::cleanPath(QFileInfo(QFile::decodeName(path)).absoluteFilePath()));
}

// The same file under two names: compared by their real paths where both exist.
bool SameFile(const std::string& a, const std::string& b)
{
    // A document without a file has an empty path, which must not match anything, not even another
    // empty path.
    if (a.empty() || b.empty())
        return false;
    QString ca = QFileInfo(Decoded(a)).canonicalFilePath();
    QString cb = QFileInfo(Decoded(b)).canonicalFilePath();
    // canonicalFilePath gives an empty string for a file that does not exist; the plain text
    // comparison below then decides, so a deleted file still matches its own name.
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return a == b;
}

}  // namespace

CWinApp* AfxGetApp() { return g_pApp; }

// ---------------------------------------------------------------------------
// CSingleDocTemplate

CSingleDocTemplate::CSingleDocTemplate(int nIDResource, DocumentFactory newDocument, FrameFactory newFrame,
                                       ViewFactory newView)
    : m_nIDResource(nIDResource), m_newDocument(std::move(newDocument)), m_newFrame(std::move(newFrame)),
      m_newView(std::move(newView))
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    CloseAllDocuments();
}

std::string CSingleDocTemplate::GetDocString(int index) const
{
    return m_pFrame ? ResStringField(m_pFrame->Resources().loadString(m_nIDResource), index) : std::string();
}

bool CSingleDocTemplate::CreateDocumentAndFrame()
{
    // The document comes first because the context hands it to the frame while the frame loads.
    // The members are set only after LoadFrame succeeds, so a failure leaves the template as it
    // was and both objects are deleted here.
    CDocument* doc = m_newDocument();
    CCreateContext context{m_newView, doc};
    CFrameWnd* frame = m_newFrame();
    if (!frame->LoadFrame(m_nIDResource, &context)) {
        delete frame;
        delete doc;
        ErrorBox("メインウィンドウを作成できません。");
        return false;
    }
    m_pDocument = doc;
    m_pFrame = frame;
    // A main window that is already registered is kept; only an empty slot is filled.
    if (CWinApp* app = AfxGetApp(); app && !app->m_pMainWnd) {
        app->m_pMainWnd = frame;
        AfxSetMainWnd(frame);
    }
    return true;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const char* path, bool makeVisible, bool readOnly, bool addToRecent)
{
    std::string fullPath = path ? AbsolutePath(path) : std::string();
    // Opening the file already shown takes a path of its own: the window comes forward first, then
    // the document rereads its file. A failed reread returns null but closes nothing.
    if (path && m_pDocument && SameFile(m_pDocument->GetPathName(), fullPath)) {
        m_pFrame->ActivateFrame();
        if (!m_pDocument->OnReopenDocument())
            return nullptr;
        // Read anew: the file may hold another kind of text than it did, or
        // have been shown otherwise before (with its rotated files).
        SetTitle(Encoded(QFileInfo(Decoded(m_pDocument->GetPathName())).fileName()) + m_pDocument->TitleNote());
        return m_pDocument;
    }
    // Remembers whether this call made the document and frame. A failed load then tears down only
    // what it made itself, while a window that was there before stays open.
    bool created = false;
    if (!m_pDocument) {
        if (!CreateDocumentAndFrame())
            return nullptr;
        created = true;
    }
    if (!path) {
        if (!m_pDocument->OnNewDocument()) {
            if (created)
                CloseAllDocuments();
            return nullptr;
        }
        m_pDocument->SetReadOnly(false);
        // The frame exists by now, which GetDocString needs to reach the string resources.
        SetTitle(GetDocString(2));
    } else {
        bool wasReadOnly = m_pDocument->IsReadOnly();
        CWinApp* app = AfxGetApp();
        // Set before OnOpenDocument so that the flag already holds while the file is loaded; the
        // old value is put back if the load fails, since the earlier document stays. Either the
        // caller or the application's IsReadOnlyPath is enough to make the file read-only.
        m_pDocument->SetReadOnly(readOnly || (app && app->IsReadOnlyPath(fullPath)));
        if (!m_pDocument->OnOpenDocument(fullPath.c_str())) {
            m_pDocument->SetReadOnly(wasReadOnly);
            if (created)
                CloseAllDocuments();
            return nullptr;
        }
        SetTitle(Encoded(QFileInfo(Decoded(fullPath)).fileName()) + m_pDocument->TitleNote());
        if (CWinApp* app = AfxGetApp(); app && addToRecent)
            app->AddToRecentFileList(fullPath);
    }
    // Runs after the load, so the views get their initial update with the new contents in place.
    m_pFrame->InitialUpdateFrame(m_pDocument, makeVisible);
    if (m_onDocumentOpened)
        m_onDocumentOpened(m_pDocument);
    return m_pDocument;
}

void CSingleDocTemplate::SetTitle(const std::string& title)
{
    if (m_pFrame)
        m_pFrame->OnUpdateFrameTitle(title);
}

// Can be called repeatedly: both pointers are null afterwards, so the destructor finds nothing
// left to do after Run has closed everything. The frame goes before the document because its view
// still refers to the document.
void CSingleDocTemplate::CloseAllDocuments()
{
    if (m_pFrame) {
        CFrameWnd* frame = m_pFrame;
        frame->DestroyWindow();
        m_pFrame = nullptr;
        // Clears the application's pointer before the frame is deleted, so that idle passes and
        // commands do not reach a dead window.
        if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == frame) {
            app->m_pMainWnd = nullptr;
            AfxSetMainWnd(nullptr);
        }
        delete frame;
    }
    if (m_pDocument) {
        if (m_onDocumentClosing)
            m_onDocumentClosing(m_pDocument);
        delete m_pDocument;
        m_pDocument = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Recent files

std::string AbbreviatePath(const std::string& path, int maxLength)
{
    QString p = Decoded(path);
    QString home = QDir::homePath();
    // The slash after the home folder keeps "/home/userdata" from being taken for a path inside
    // "/home/user".
    if (home != QLatin1String("/") && p.startsWith(home + '/'))
        p = '~' + p.mid(home.size());
    if (p.size() <= maxLength)
        return Encoded(p);
    QString root = p.startsWith(QLatin1String("~/")) ? QStringLiteral("~/")
                   : p.startsWith('/')               ? QStringLiteral("/")
                                                     : QString();
    QStringList parts = p.mid(root.size()).split('/');
    QString tail = parts.takeLast();
    QString lead = root + QStringLiteral(".../");
    // Even the shortest form is too long, so the bare file name is returned uncut, though it may
    // itself exceed maxLength.
    if (lead.size() + tail.size() > maxLength)
        return Encoded(tail);
    // Takes folders from the right while they fit, the 1 being the joining slash. With maxLength
    // 30, "/var/log/nginx/archive/access.log" has a lead of 5 and a tail of 10; "archive" makes 23
    // and "nginx" 29, but "log" would make 33, so the result is "/.../nginx/archive/access.log".
    while (!parts.isEmpty() && lead.size() + parts.last().size() + 1 + tail.size() <= maxLength)
        tail = parts.takeLast() + '/' + tail;
    return Encoded(lead + tail);
}

CRecentFileList::CRecentFileList(const char* section, int size, int maxDisplayLength)
    : m_strSection(section), m_nSize(size), m_nMaxDisplayLength(maxDisplayLength)
{
}

void CRecentFileList::Add(const std::string& path)
{
    // Drops earlier entries for the same file, also under another name, so it moves to the front
    // in its latest spelling instead of appearing twice. The text comparison comes first and
    // spares the file system lookup when it matches.
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(),
                                 [&](const std::string& f) { return f == path || SameFile(f, path); }),
                  m_files.end());
    m_files.insert(m_files.begin(), path);
    if (static_cast<int>(m_files.size()) > m_nSize)
        m_files.resize(m_nSize);
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetCount())
        m_files.erase(m_files.begin() + index);
}

std::string CRecentFileList::GetMenuText(int index) const
{
    // Entries 1 to 9 use their digit as mnemonic, entry 10 uses the 0, and later ones have none.
    // The index is not checked here and must lie below GetCount.
    int number = index + 1;
    char prefix[16];
    if (number < 10)
        std::snprintf(prefix, sizeof prefix, "&%d ", number);
    else if (number == 10)
        std::snprintf(prefix, sizeof prefix, "1&0 ");
    else
        std::snprintf(prefix, sizeof prefix, "%d ", number);
    std::string name;
    for (char c : AbbreviatePath(m_files[index], m_nMaxDisplayLength)) {
        if (c == '&')
            name += '&';  // a literal ampersand, not a mnemonic
        name += c;
    }
    return prefix + name;
}

void CRecentFileList::ReadList()
{
    m_files.clear();
    for (int i = 1; i <= m_nSize; ++i) {
        std::string key = "File" + std::to_string(i);
        std::string path = ::GetProfileString(m_strSection.c_str(), key.c_str());
        // Empty values are skipped, so gaps close up: with File1 and File3 set, they become
        // entries 0 and 1.
        if (!path.empty())
            m_files.push_back(path);
    }
}

void CRecentFileList::WriteList() const
{
    for (int i = 1; i <= m_nSize; ++i) {
        std::string key = "File" + std::to_string(i);
        // Keys beyond the end of the list are blanked, or a removed entry would come back at the
        // next ReadList. Those already empty are not written again.
        if (i <= GetCount())
            ::WriteProfileString(m_strSection.c_str(), key.c_str(), m_files[i - 1].c_str());
        else if (!::GetProfileString(m_strSection.c_str(), key.c_str()).empty())
            ::WriteProfileString(m_strSection.c_str(), key.c_str(), "");
    }
}

// ---------------------------------------------------------------------------
// Command line

void ParseCommandLineArgs(const std::vector<std::string>& args, CCommandLineInfo& info)
{
    bool filesOnly = false;
    for (const std::string& arg : args) {
        if (!filesOnly) {
            // The lower-case copy serves the automation switches alone; the other options are
            // compared as typed, so "--TAIL" is an unknown option.
            std::string lower = arg;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (arg == "--") {
                filesOnly = true;
                continue;
            }
            if (lower == "-embedding" || lower == "/embedding") {
                info.m_bRunEmbedded = true;
                continue;
            }
            if (lower == "-automation" || lower == "/automation") {
                info.m_bRunAutomated = true;
                continue;
            }
            if (arg == "--tail") {
                info.m_bTail = true;
                continue;
            }
            if (arg == "--rotated") {
                info.m_bRotated = true;
                continue;
            }
            if (arg == "--merge") {
                info.m_bMerge = true;
                continue;
            }
            if (arg == "-") {
                // Here and below, an error is stored only while none is set, so the message names
                // the first problem. Parsing goes on regardless, and the remaining switches still
                // take effect.
                if ((info.m_bStdin || info.m_nShellCommand == CCommandLineInfo::FileOpen) && info.m_strError.empty())
                    info.m_strError = "only one file can be opened: -";
                info.m_bStdin = true;
                continue;
            }
            if (arg.size() > 1 && arg[0] == '-') {
                if (info.m_strError.empty())
                    info.m_strError = "unknown option: " + arg;
                continue;
            }
        }
        // Names following --merge are gathered without limit; one given before it was stored as
        // the file to open and is moved over after the loop.
        if (info.m_bMerge) {
            info.m_mergeFiles.push_back(arg);
            continue;
        }
        if (info.m_nShellCommand == CCommandLineInfo::FileOpen || info.m_bStdin) {
            if (info.m_strError.empty())
                info.m_strError = "only one file can be opened: " + arg;
            continue;
        }
        info.m_nShellCommand = CCommandLineInfo::FileOpen;
        info.m_strFileName = arg;
    }
    // Conflicts between switches are judged after the loop because the arguments may come in any
    // order.
    if (info.m_bStdin && (info.m_bRunEmbedded || info.m_bRunAutomated) && info.m_strError.empty())
        info.m_strError = "an automation instance does not read standard input: -";
    if (info.m_bRotated && info.m_bMerge && info.m_strError.empty())
        info.m_strError = "--rotated and --merge cannot be given together";
    if (info.m_bRotated && info.m_nShellCommand != CCommandLineInfo::FileOpen && info.m_strError.empty())
        info.m_strError = "--rotated needs the live file of a log";
    if (info.m_bMerge && info.m_strError.empty()) {
        // The names before --merge are logs to merge as well.
        if (info.m_nShellCommand == CCommandLineInfo::FileOpen) {
            // Put in front to keep the order typed: "a.log --merge b.log" gives a.log, b.log. The
            // command falls back to FileNew so that a.log is not also opened by itself.
            info.m_mergeFiles.insert(info.m_mergeFiles.begin(), info.m_strFileName);
            info.m_nShellCommand = CCommandLineInfo::FileNew;
            info.m_strFileName.clear();
        }
        if (info.m_bStdin)
            info.m_strError = "standard input cannot be merged: -";
        else if (info.m_bRunEmbedded || info.m_bRunAutomated)
            info.m_strError = "an automation instance does not merge files: --merge";
        else if (info.m_mergeFiles.size() < 2)
            info.m_strError = "--merge needs two or more files";
    }
    // A server starts with an empty window and waits for its client.
    if ((info.m_bRunEmbedded || info.m_bRunAutomated) && info.m_nShellCommand == CCommandLineInfo::FileNew)
        info.m_nShellCommand = CCommandLineInfo::FileNothing;
}

// ---------------------------------------------------------------------------
// CWinApp

CWinApp::CWinApp()
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // The template goes first, while g_pApp is still set, because closing its documents uses
    // AfxGetApp to clear the main window. The idle hooks, which capture this object, are removed
    // next.
    m_pDocTemplate.reset();
    QObject::disconnect(g_idleConnection);
    AfxSetIdleHandler(nullptr);
    if (g_pApp == this)
        g_pApp = nullptr;
}

int CWinApp::ExitInstance()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
    return 0;
}

bool CWinApp::OnIdle(long count)
{
    // Command states are refreshed on the first pass of a run only. Returning false ends the loop
    // in Run; an override returns true to be called again with a higher count.
    if (count == 0 && m_pMainWnd)
        m_pMainWnd->OnIdleUpdateCmdUI();
    return false;
}

int CWinApp::Run()
{
    // Closing the last window does not end the event loop by itself; it takes an explicit quit.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(false);
    AfxSetIdleHandler([this](long count) { return OnIdle(count); });
    // The idle pass runs whenever the event loop is about to wait.
    QObject::disconnect(g_idleConnection);
    g_idleConnection = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                        QCoreApplication::instance(), [this] {
                                            // Idle work that runs an event loop of its own would
                                            // raise aboutToBlock again; the flag keeps that from
                                            // starting a second pass inside the first.
                                            static bool s_bBusy = false;
                                            if (s_bBusy)
                                                return;
                                            s_bBusy = true;
                                            for (long count = 0; OnIdle(count); ++count) {
                                            }
                                            s_bBusy = false;
                                        });
    // A failed start goes through the same closing steps as a normal exit, then reports 1.
    if (!InitInstance()) {
        BeginExitWrites();
        if (m_pDocTemplate)
            m_pDocTemplate->CloseAllDocuments();
        ExitInstance();
        m_pExitWrites.reset();
        return 1;
    }
    // A quit posted during InitInstance would have no effect on a loop not yet started, so exec is
    // skipped in that case.
    int code = AfxQuitPosted() ? 0 : QCoreApplication::exec();
    // The batch must be open before the documents close, so that settings written during their
    // teardown join those of ExitInstance; the reset below ends it.
    BeginExitWrites();
    if (m_pDocTemplate)
        m_pDocTemplate->CloseAllDocuments();
    int exitCode = ExitInstance();
    m_pExitWrites.reset();
    // A non-zero code from the event loop takes precedence over that of ExitInstance.
    return code ? code : exitCode;
}

bool CWinApp::OnCmdMsg(int nID, CCmdUI* pUI)
{
    // A non-null pUI asks for the command's state and must not run it; a null one runs it.
    // Returning true marks the command as known in both cases.
    switch (nID) {
    case ID_FILE_NEW:
        if (!pUI)
            OnFileNew();
        return true;
    case ID_FILE_OPEN:
        if (!pUI)
            OnFileOpen();
        return true;
    case ID_APP_EXIT:
        if (!pUI)
            OnAppExit();
        return true;
    default:
        if (nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_LAST) {
            // With three recent files, the first three IDs of the range are enabled and the rest
            // disabled.
            if (pUI)
                pUI->Enable(m_pRecentFileList && nID - ID_FILE_MRU_FILE1 < m_pRecentFileList->GetCount());
            else
                OnOpenRecentFile(nID);
            return true;
        }
        return false;
    }
}

void CWinApp::LoadStdProfileSettings(int nMaxMRU)
{
    // The recent files are shown shortened to 30 characters.
    m_pRecentFileList = std::make_unique<CRecentFileList>(Settings::RecentFileSection, nMaxMRU, 30);
    m_pRecentFileList->ReadList();
}

void CWinApp::AddDocTemplate(CSingleDocTemplate* pTemplate)
{
    // Takes ownership; a template set earlier is destroyed, which closes its document and frame.
    m_pDocTemplate.reset(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(const char* path, bool readOnly)
{
    return m_pDocTemplate ? m_pDocTemplate->OpenDocumentFile(path, true, readOnly) : nullptr;
}

void CWinApp::AddToRecentFileList(const std::string& path)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    std::vector<std::string> args;
    const QStringList arguments = QCoreApplication::arguments();
    // Starts at 1 to leave out the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(Encoded(arguments[i]));
    ParseCommandLineArgs(args, info);
}

bool CWinApp::ProcessShellCommand(const CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        // OnFileNew returns nothing, so success is read from the main window being there.
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName.c_str()) != nullptr;
    case CCommandLineInfo::FileNothing:
        return true;
    }
    return false;
}

void CWinApp::OnFileNew()
{
    if (m_pDocTemplate)
        m_pDocTemplate->OpenDocumentFile(nullptr);
}

std::string CWinApp::DialogFolder() const
{
    if (CDocument* doc = m_pDocTemplate ? m_pDocTemplate->GetDocument() : nullptr; doc && !doc->GetPathName().empty())
        return Encoded(QFileInfo(Decoded(doc->GetPathName())).absolutePath());
    return Encoded(QDir::currentPath());
}

void CWinApp::OnFileOpen()
{
    QString path = QFileDialog::getOpenFileName(m_pMainWnd, QStringLiteral("開く"), Decoded(DialogFolder()),
                                                QStringLiteral("すべてのﾌｧｲﾙ (*)"));
    // An empty path means the dialog was cancelled, and the current document stays.
    if (!path.isEmpty())
        OpenDocumentFile(Encoded(path).c_str());
}

void CWinApp::OnOpenRecentFile(int nID)
{
    int index = nID - ID_FILE_MRU_FILE1;
    if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->GetCount())
        return;
    // A copy, because a successful open reorders the list through Add and a reference into it
    // would not stay valid.
    std::string path = (*m_pRecentFileList)[index];
    if (OpenDocumentFile(path.c_str()))
        return;
    // Looks the path up again instead of trusting the index, which may no longer fit if the list
    // changed during the attempt.
    for (int i = 0; i < m_pRecentFileList->GetCount(); ++i) {
        if ((*m_pRecentFileList)[i] == path) {
            m_pRecentFileList->Remove(i);
            break;
        }
    }
}

void CWinApp::BeginExitWrites()
{
    // A batch already open is kept, so a call made before Run reaches its own is harmless.
    if (!m_pExitWrites)
        m_pExitWrites = std::make_unique<CProfileBatch>();
}

void CWinApp::OnAppExit()
{
    // Only asks the window to close; its close handling can still refuse, and then the program
    // keeps running.
    if (m_pMainWnd)
        m_pMainWnd->close();
}
