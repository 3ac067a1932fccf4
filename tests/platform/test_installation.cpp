// The documents that come with the program, in a build folder and installed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/installation.h"
#include "tests/support/test_files.h"

// The answer is compared as path text, so the installed path is expected unnormalised, just as the
// folder, the relative ZABO_DOCDIR_FROM_BINDIR and the name join up. With neither file there the
// path beside the program comes back, so a returned path does not prove that a file exists.
TEST(Installation, CompanionDocumentPrefersTheOneBesideTheProgram)
{
    const struct {
        const char* name;
        bool beside;
        bool installed;
        bool wantInstalled;
    } cases[] = {
        {"build folder", true, false, false},
        {"installed", false, true, true},
        {"both: the build folder's own", true, true, false},
        {"neither", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, or a file written for one case would decide the next.
        QTemporaryDir dir;
        const std::string bin = dir.path().toStdString() + "/bin";
        const std::string beside = bin + "/readme.txt";
        const std::string installed = bin + "/" ZABO_DOCDIR_FROM_BINDIR "/readme.txt";
        QDir().mkpath(QString::fromStdString(bin));
        // Both folders are made in every case, so the cases differ only in which files exist.
        QDir().mkpath(QFileInfo(QString::fromStdString(installed)).absolutePath());
        if (c.beside)
            WriteFile(beside, "b");
        if (c.installed)
            WriteFile(installed, "i");
        EXPECT_EQ(CompanionDocument(bin, "readme.txt"), c.wantInstalled ? installed : beside);
    }
}

TEST(Installation, DefaultHomePageIsTheLocalPageOfThisProgram)
{
    const QUrl page = QUrl::fromEncoded(DefaultHomePage());
    ASSERT_TRUE(page.isLocalFile()) << DefaultHomePage();
    const QString path = page.toLocalFile();
    EXPECT_TRUE(QDir::isAbsolutePath(path));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/zabo.html")));
    // The link leads to the running test binary, so the page is expected relative to the program's
    // own folder and not to the working directory.
    const QString programDir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
    EXPECT_EQ(path.toStdString(), CompanionDocument(programDir.toStdString(), "zabo.html"));
}
