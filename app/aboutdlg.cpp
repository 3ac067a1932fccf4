#include "app/aboutdlg.h"

#include <QPushButton>

#include "desktop/browser.h"
#include "platform/messages.h"
#include "desktop/process.h"
#include "platform/profile.h"

namespace {

constexpr int IDC_HOMEPAGE = 1000;

const CDlgTemplate& AboutTemplate()
{
    static const CDlgTemplate tpl{
        "ﾊﾞｰｼﾞｮﾝ情報", nullptr, 0, 262, 68,
        {
            {-1, DlgItemKind::Icon, nullptr, 11, 12, 20, 20},
            {-1, DlgItemKind::CenteredLabel, "巨大ﾃｷｽﾄﾌｧｲﾙﾋﾞｭｰﾜ \"zabo\" - Version " ZABO_VERSION, 40, 10, 168, 8},
            {-1, DlgItemKind::CenteredLabel, "Copyright (C) 2026 the zabo developers", 40, 25, 168, 8},
            {IDOK, DlgItemKind::DefPushButton, "OK", 216, 7, 40, 14},
            {IDC_HOMEPAGE, DlgItemKind::PushButton, nullptr, 40, 44, 168, 14},
        }};
    return tpl;
}

}  // namespace

CAboutDlg::CAboutDlg(std::optional<std::string> browser, QWidget* parent)
    : CDialog(AboutTemplate(), parent), m_strBrowser(browser.value_or(std::string())),
      m_strHomePage(GetProfileString(Settings::HomePage)),
      m_btnHome(static_cast<QPushButton*>(GetDlgItem(IDC_HOMEPAGE)))
{
    // The address is the caption: an "&" in it is text, not a mnemonic.
    m_btnHome->setText(QString::fromUtf8(m_strHomePage.c_str()).replace(u'&', QStringLiteral("&&")));
    // Greyed here rather than at initialisation, so it holds however the box is run.
    m_btnHome->setEnabled(!m_strBrowser.empty());
    connect(m_btnHome, &QPushButton::clicked, this, [this] { OnHomePage(); });
}

void CAboutDlg::SetBrowser(const std::string& browser)
{
    m_strBrowser = browser;
    m_btnHome->setEnabled(!m_strBrowser.empty());
}

void CAboutDlg::OnHomePage()
{
    if (m_strBrowser.empty()) {
        InfoBox("Webﾌﾞﾗｳｻﾞがｲﾝｽﾄｰﾙされていません");
        return;
    }
    // The command line as text is what a failure shows; the address reaches
    // the browser as one argument, whatever it holds.
    std::string command = BuildBrowserCommand(m_strBrowser, m_strHomePage);
    if (command.empty())
        return;
    if (auto args = BrowserArguments(m_strBrowser, m_strHomePage))
        RunArguments(*args, command.c_str());
}
