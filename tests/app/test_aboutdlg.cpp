/*
 * Builds the about box from a browser command line and checks its texts, its buttons, the process
 * it starts and the message boxes it raises. Where a case needs a certain address, it goes into
 * the profile before the dialog is built. The fixture's settings folder and message recorder exist
 * before SetUp runs, so profile writes and boxes stay within the case. A started browser is seen
 * only through the files it leaves, so those cases wait for a file to appear.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <sys/stat.h>

#include <string>

#include "tests/support/file_contents.h"

#include "app/aboutdlg.h"
#include "tests/support/message_recorder.h"
#include "tests/support/test_files.h"
#include "platform/profile.h"
#include "tests/support/gui_env.h"

namespace {

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiApp();
        // One case looks for a label with a picture, so the application has a non-null window icon
        // before a dialog is built.
        QPixmap icon(32, 32);
        icon.fill(Qt::darkGreen);
        QApplication::setWindowIcon(QIcon(icon));
    }
    // Looks a button up by its object name, the control's number in decimal; null when no child
    // bears that name.
    static QPushButton* Button(CAboutDlg& dlg, const char* id) { return dlg.findChild<QPushButton*>(id); }
    ScopedXdg m_xdg;
    MessageRecorder m_rec;
};

}  // namespace

TEST_F(AboutBox, ShowsTitleVersionCopyrightIconAndTheHomePage)
{
    WriteProfileString(Settings::HomePage, "https://example.org/?a=1&b=2");
    CAboutDlg dlg("browser %1");
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報"));
    QStringList texts;
    bool icon = false;
    // Texts are gathered and the icon noted over all labels, so neither their order nor their
    // number matters.
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        texts << label->text();
        icon = icon || !label->pixmap().isNull();
    }
    EXPECT_TRUE(texts.contains(QString::fromUtf8("巨大ﾃｷｽﾄﾌｧｲﾙﾋﾞｭｰﾜ \"zabo\" - Version 1.1")));
    EXPECT_TRUE(texts.filter(QStringLiteral("Copyright")).size() == 1);
    EXPECT_TRUE(icon);
    ASSERT_TRUE(Button(dlg, "1"));
    EXPECT_EQ(Button(dlg, "1")->text(), "OK");
    EXPECT_TRUE(Button(dlg, "1")->isDefault());
    ASSERT_TRUE(Button(dlg, "1000"));
    EXPECT_EQ(Button(dlg, "1000")->text(), "https://example.org/?a=1&&b=2");  // shown with one "&"
    EXPECT_TRUE(Button(dlg, "1000")->isEnabled());
}

TEST_F(AboutBox, WithoutBrowserTheButtonIsGreyedAndAClickOnlyInforms)
{
    CAboutDlg dlg("");
    ASSERT_TRUE(Button(dlg, "1000"));
    EXPECT_FALSE(Button(dlg, "1000")->isEnabled());
    EXPECT_EQ(Button(dlg, "1000")->text(), QString::fromUtf8(Settings::HomePage.def));
    // Called directly, since a click on a disabled button does nothing in Qt.
    dlg.OnHomePage();
    ASSERT_EQ(m_rec.boxes.size(), 1u);
    EXPECT_EQ(m_rec.boxes[0].text, "Webﾌﾞﾗｳｻﾞがｲﾝｽﾄｰﾙされていません");
    EXPECT_EQ(m_rec.boxes[0].type, MB_ICONINFORMATION);
}

TEST_F(AboutBox, HomePageButtonStartsTheBrowserAndTheBoxStaysOpen)
{
    WriteProfileString(Settings::HomePage, "visited");
    const std::string dir = m_xdg.Path().toStdString();
    // The address takes the place of %1: with "visited" the command creates a file of that name in
    // the settings folder.
    CAboutDlg dlg("touch \"" + dir + "/%1\"");
    dlg.show();
    Button(dlg, "1000")->click();
    EXPECT_TRUE(AppearsSoon(dir + "/visited"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(m_rec.boxes.empty());
}

// The address is data: blanks, quotes or dashes in it never make more arguments.
TEST_F(AboutBox, TheAddressReachesTheBrowserAsOneArgument)
{
    const std::string dir = m_xdg.Path().toStdString();
    const std::string browser = dir + "/browser";
    // Writes its arguments one a line, then a last line, so that a reader knows it is done.
    WriteFile(browser, "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"; mv \"$0.tmp\" \"$0.args\"\n");
    ASSERT_EQ(chmod(browser.c_str(), 0700), 0);
    // Without %1 the address becomes the last argument; with it, it is put in place, even inside a
    // longer argument such as --title=.
    struct Case {
        std::string command;
        std::string address;
        std::string args;
    } cases[] = {
        {browser, "http://x/ --new-window file:///etc/shadow", "http://x/ --new-window file:///etc/shadow\n"},
        {browser + " --flag %1 end", "a \"b c\" d", "--flag\na \"b c\" d\nend\n"},
        {browser + " \"--title=%1\"", "x\ty", "--title=x\ty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The output of the round before would satisfy the wait at once and be read as this
        // round's.
        std::remove((browser + ".args").c_str());
        WriteProfileString(Settings::HomePage, c.address.c_str());
        CAboutDlg dlg(c.command);
        dlg.OnHomePage();
        // The script renames its finished output to this name, so once it exists its content is
        // whole.
        ASSERT_TRUE(AppearsSoon(browser + ".args"));
        EXPECT_EQ(FileContents(browser + ".args"), c.args);
    }
    EXPECT_TRUE(m_rec.boxes.empty());
}

TEST_F(AboutBox, BrowserFailuresAreReported)
{
    struct Case {
        std::string browser;
        std::string message;
    } cases[] = {
        {"zabo-no-such-browser -nohome", "zabo-no-such-browser -nohome visited を実行できません (error code 2)"},
        {"touch " + std::string(600, 'x') + "/%1", "ブラウザーのコマンドラインが長すぎます。"},
    };
    WriteProfileString(Settings::HomePage, "visited");
    for (const Case& c : cases) {
        // A recorder for each round starts empty, so the count of one belongs to this command
        // alone.
        MessageRecorder rec;
        CAboutDlg dlg(c.browser);
        dlg.OnHomePage();
        ASSERT_EQ(rec.boxes.size(), 1u) << c.browser;
        EXPECT_EQ(rec.boxes[0].text, c.message);
        EXPECT_EQ(rec.boxes[0].type, MB_ICONHAND);
    }
}
