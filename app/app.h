// The application object: start-up, the instance number, server mode, the
// application's commands and the exit step.
#pragma once

#include <optional>
#include <string>

#include "app/templateserver.h"
#include "platform/winapp.h"

class CDoc;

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

    COleTemplateServer m_server;
    int m_bServer = 0;   // started by an automation client
    int m_bForget = 0;   // window positions are not remembered
    int m_nInstance = 0;
    std::string m_strReadme;

private:
    CDoc* GetDocument() const;
    // Waits until the main window is shown and painted on the screen.
    void ShowMainWindowNow();

    // How far start-up got: only what was read is written back, only a
    // counter that was raised is lowered.
    bool m_bSettingsRead = false;
    bool m_bCounted = false;
    // The browser's command line, looked up at the first About box: the
    // look-up may wait seconds for the desktop's default handler.
    std::optional<std::string> m_browser;
};

CApp* GetApp();
// The "WindowPos" key of instance n.
std::string WindowPosKey(int n);
