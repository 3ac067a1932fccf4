// The application object: start-up, the instance number, server mode, the
// application's commands and the exit step.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

#include "app/templateserver.h"
#include "platform/winapp.h"

class CAboutDlg;
class CDoc;
class CStdinDocument;

class CApp : public CWinApp {
public:
    CApp();
    ~CApp() override;

    bool InitInstance() override;
    int ExitInstance() override;
    bool OnCmdMsg(int nID, CCmdUI* pUI) override;
    // The readme, by whatever path it is reached.
    bool IsReadOnlyPath(const std::string& path) const override;

    void OnAppAbout();
    void OnResetPositions();
    void OnRememberPosition();
    void OnBeep();
    void OnReadme();
    bool ReadmeExists() const;
    // Command 32810: a copy of the document's bytes under a name the user chooses.
    void OnFileSaveAs();
    // Command 32850: logs the user picks (two or more) shown merged by time.
    void OnFileOpenMerged();
    // The logs at paths as the window's document, merged by time; false
    // after the message, with the window left empty.
    bool OpenMerged(const std::vector<std::string>& paths);
    // The dialogs of a window showing its standard input start in the current folder.
    std::string DialogFolder() const override;

    // The program itself, not a test: a pipe, FIFO or socket on standard
    // input is read as the document when no file is named.
    void TakePipedInput() { m_bTakePipedInput = true; }
    // Standard input as the document: the copier starts on input before the
    // window exists, the window shows the spool once it does. False after
    // the message.
    bool StartStandardInput(int input);
    // The live file at path and its rotated files as one document, read-only
    // and out of the recent-file list; false after the message.
    bool OpenRotated(const std::string& path);
    void OnFileOpenRotated();
    bool ShowStandardInput();
    CStdinDocument* StandardInput() const { return m_pStdin.get(); }

    COleTemplateServer m_server;
    int m_bServer = 0;   // started by an automation client
    int m_bForget = 0;   // window positions are not remembered
    int m_nInstance = 0;
    std::string m_strReadme;

private:
    CDoc* GetDocument() const;
    // Waits until the main window is shown and painted on the screen.
    void ShowMainWindowNow();
    // The whole file indexed, its end shown and followed with auto-scroll on.
    void FollowTheEnd(CDoc* doc);

    // How far start-up got: only what was read is written back, only a
    // counter that was raised is lowered.
    bool m_bSettingsRead = false;
    bool m_bCounted = false;
    // The browser's command line, looked up from the first About box on:
    // the desktop's default handler may take seconds to tell, so the box
    // shows at once and its button comes alive with the answer.
    std::optional<std::string> m_browser;
    bool m_bBrowserAsked = false;
    QPointer<CAboutDlg> m_pAbout;
    bool m_bTakePipedInput = false;
    std::unique_ptr<CStdinDocument> m_pStdin;
    std::unique_ptr<QObject> m_pLookUps = std::make_unique<QObject>();
};

CApp* GetApp();
// The "WindowPos" key of instance n.
std::string WindowPosKey(int n);
