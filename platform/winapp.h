// The framework's application object, its single-document template, the
// recent-file list and the command line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cmdtarget.h"

class CDocument;
class CFrameWnd;
class CProfileBatch;
class CView;
class QWidget;

// What a new frame needs to make its view.
struct CCreateContext {
    std::function<CView*(QWidget* parent)> m_pNewView;
    CDocument* m_pCurrentDoc = nullptr;
};

// One document, one frame, one view for the program's life, made by the three
// factories on first use. The template string nIDResource gives the window
// title (field 0) and the title of a new document (field 2).
class CSingleDocTemplate {
public:
    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*(QWidget* parent)>;

    CSingleDocTemplate(int nIDResource, DocumentFactory newDocument, FrameFactory newFrame,
                       ViewFactory newView);
    ~CSingleDocTemplate();
    CSingleDocTemplate(const CSingleDocTemplate&) = delete;
    CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

    // path null: the document becomes new and empty. Otherwise the file
    // (made absolute) is opened as the document and, with addToRecent, put
    // first in the recent-file list; when it is the file already open, the
    // window only comes to the front. readOnly marks a file that must never
    // be written to. Null on failure (after the message), with the document
    // shown before left in place.
    CDocument* OpenDocumentFile(const char* path, bool makeVisible = true, bool readOnly = false,
                                bool addToRecent = true);

    // Field index of the template string, from the frame's resources (empty
    // before the frame is made).
    std::string GetDocString(int index) const;
    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetFrame() const { return m_pFrame; }

    // Destroys the frame (and with it the view), then the document.
    void CloseAllDocuments();

    // Runs just before the document is deleted.
    std::function<void(CDocument*)> m_onDocumentClosing;
    // Runs once a file (or a new document) has become the document.
    std::function<void(CDocument*)> m_onDocumentOpened;

private:
    bool CreateDocumentAndFrame();
    void SetTitle(const std::string& title);

    int m_nIDResource;
    DocumentFactory m_newDocument;
    FrameFactory m_newFrame;
    ViewFactory m_newView;
    CDocument* m_pDocument = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};

// Paths shortened for display: "/" or "~/", then "...", then as many of the
// last components as fit into maxLength characters; the file name alone when
// even that is too long.
std::string AbbreviatePath(const std::string& path, int maxLength);

// The most recently opened files, newest first, kept in section "File%d"
// keys numbered from 1.
class CRecentFileList {
public:
    CRecentFileList(const char* section, int size, int maxDisplayLength);

    void Add(const std::string& path);
    void Remove(int index);
    int GetCount() const { return static_cast<int>(m_files.size()); }
    const std::string& operator[](int index) const { return m_files[index]; }
    // The menu text of entry index: its number as mnemonic and the shortened path.
    std::string GetMenuText(int index) const;

    void ReadList();
    void WriteList() const;

private:
    std::string m_strSection;
    int m_nSize;
    int m_nMaxDisplayLength;
    std::vector<std::string> m_files;
};

// The parsed command line: a file to open, and the switches by which an
// automation client starts a server instance.
class CCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FileNothing };

    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    // "--tail": show the file's end and follow it with auto-scroll on.
    bool m_bTail = false;
    // "-": the document is what comes on standard input.
    bool m_bStdin = false;
    // "--rotated": the file is the live file of a rotated log, opened with
    // its rotated files as one document.
    bool m_bRotated = false;
    // "--merge": the file names are logs to show merged by time, two or more.
    bool m_bMerge = false;
    std::vector<std::string> m_mergeFiles;
    // Set when an argument was not understood; the text says which.
    std::string m_strError;
};

// Parses the arguments after the program name. "-Embedding", "/Embedding",
// "-Automation" and "/Automation" (in any case) are the automation switches;
// after "--" every argument is a file name; before it "-" stands for standard
// input; any other argument starting with "-" is an error, and so is a second
// file name, unless "--merge" makes every file name one of the logs merged.
void ParseCommandLineArgs(const std::vector<std::string>& args, CCommandLineInfo& info);

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual bool InitInstance() { return true; }
    // Writes the recent-file list (when it was read); the exit code.
    virtual int ExitInstance();
    // One idle pass: updates the command states; true while more idle work waits.
    virtual bool OnIdle(long count);
    // Start-up, the message loop until the main window closes, then the exit
    // step. The process's exit code: non-zero when start-up failed.
    int Run();

    bool OnCmdMsg(int nID, CCmdUI* pUI) override;

    void LoadStdProfileSettings(int nMaxMRU);
    void AddDocTemplate(CSingleDocTemplate* pTemplate);
    CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
    CDocument* OpenDocumentFile(const char* path, bool readOnly = false);
    void AddToRecentFileList(const std::string& path);
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    // The command line of the process (Qt's own options already taken out).
    void ParseCommandLine(CCommandLineInfo& info);
    bool ProcessShellCommand(const CCommandLineInfo& info);

    void OnFileNew();
    void OnFileOpen();
    // Opens entry nID of the recent-file list; an entry that fails to open leaves the list.
    void OnOpenRecentFile(int nID);
    void OnAppExit();

    // A file that is shown but never written to, however it is opened.
    virtual bool IsReadOnlyPath(const std::string& path) const { (void)path; return false; }
    // Where the file dialogs start: the document's folder, else the current one.
    virtual std::string DialogFolder() const;
    // From the main window's destruction to the end of the exit step, the
    // settings writes are held back and reach the store in one write.
    void BeginExitWrites();

    // The main window, once the template has made it.
    CFrameWnd* m_pMainWnd = nullptr;

private:
    std::unique_ptr<CProfileBatch> m_pExitWrites;
    std::unique_ptr<CSingleDocTemplate> m_pDocTemplate;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
};

// The one application object.
CWinApp* AfxGetApp();
