#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

#include "tests/file_contents.h"
#include "platform/profile.h"

namespace {

class Profile : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit().constData(), 1); }
    std::string FileText() { return FileContents(ProfilePath()); }
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(Profile, CleanStoreGivesDefaults)
{
    EXPECT_EQ(GetProfileInt(Settings::LineNumber), 1);
    EXPECT_EQ(GetProfileInt(Settings::Beep), 0);
    EXPECT_EQ(GetProfileString(Settings::FaceName), "System");
    EXPECT_EQ(GetProfileString("WindowPos", "Instance0"), "");
}

TEST_F(Profile, WritesReachTheFileAtOnceAndOutsideEditsAreSeen)
{
    WriteProfileInt("Option", "Beep", 1);
    WriteProfileString("WindowPos", "Instance3", "-4 -4 1032 776");
    EXPECT_NE(FileText().find("Beep=1"), std::string::npos);
    EXPECT_EQ(GetProfileString("WindowPos", "Instance3"), "-4 -4 1032 776");

    // Another instance rewrites the file: the next read sees it.
    {
        std::ofstream out(ProfilePath());
        out << "[Option]\nBeep=0\nLineNumber=0\n";
    }
    EXPECT_EQ(GetProfileInt("Option", "Beep", 5), 0);
    EXPECT_EQ(GetProfileInt("Option", "LineNumber", 1), 0);
}

TEST_F(Profile, GarbageIntegersReadAsTheDefault)
{
    const char* garbage[] = {"abc", "", "12x", "99999999999", "1.5", "0x10"};
    for (const char* g : garbage) {
        WriteProfileString("Font", "PointSize", g);
        EXPECT_EQ(GetProfileInt(Settings::PointSize), 110) << g;
    }
    WriteProfileString("Font", "PointSize", " -20 ");
    EXPECT_EQ(GetProfileInt(Settings::PointSize), -20);
}
