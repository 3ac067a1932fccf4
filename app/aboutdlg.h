// The About box: title, version, copyright, and a button that opens the home
// page in the web browser.
#pragma once

#include <optional>
#include <string>

#include "platform/dialog.h"

class QPushButton;

class CAboutDlg : public CDialog {
public:
    // browser: the browser's command line (empty when none is installed,
    // which greys the home-page button; nullopt while it is looked up, which
    // greys it until SetBrowser tells it).
    CAboutDlg(std::optional<std::string> browser, QWidget* parent = nullptr);

    void SetBrowser(const std::string& browser);

    // Button 1000: starts the browser on the home page; the box stays open.
    void OnHomePage();

private:
    std::string m_strBrowser;
    std::string m_strHomePage;
    QPushButton* m_btnHome;
};
