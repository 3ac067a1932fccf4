// Which activation file a start leaves behind: a program in a build folder
// writes the user's own, one that an installed activation file already leads
// to leaves the user's copy as it is. The desktop entry written for a program
// at any path starts exactly that program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdlib>

#include "app/templateserver.h"
#include "document/automation.h"
#include "document/exec_line.h"
#include "tests/support/gui_env.h"

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(absent)");
}

bool Write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

}  // namespace

TEST(ActivationFileAtStart, WrittenUnlessAnInstalledOneLeadsToThisProgram)
{
    GuiApp();
    const QString self = QCoreApplication::applicationFilePath();
    const QByteArray mine = ActivationFileText(self);
    const QByteArray other = ActivationFileText(QStringLiteral("/elsewhere/bin/zabo"));
    const struct {
        const char* name;
        const QByteArray* installed;  // in a system data folder, or none
        const QByteArray* user;       // the user's copy before the start, or none
        QByteArray userAfter;
    } cases[] = {
        {"a build folder with nothing installed", nullptr, &other, mine},
        {"a build folder beside another installed zabo", &other, &other, mine},
        {"the installed program keeps the user's copy", &mine, &other, other},
        {"the installed program writes none of its own", &mine, nullptr, "(absent)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedXdg xdg;
        const QString system = xdg.Path() + QStringLiteral("/system");
        // A relative entry is no folder the bus reads.
        setenv("XDG_DATA_DIRS", ("relative:" + xdg.Path() + "/none:" + system).toLocal8Bit().constData(), 1);
        const QString service = QStringLiteral("/dbus-1/services/Zabo.Server.service");
        if (c.installed) {
            ASSERT_TRUE(Write(system + service, *c.installed));
        }
        if (c.user) {
            ASSERT_TRUE(Write(ActivationFilePath(), *c.user));
        }

        COleTemplateServer().UpdateRegistry();
        EXPECT_EQ(Read(ActivationFilePath()), c.userAfter);
    }
    unsetenv("XDG_DATA_DIRS");
}

TEST(DesktopEntry, StartsTheProgramAtItsPathWhateverTheFolderIsCalled)
{
    GuiApp();
    ScopedXdg xdg;
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=zabo\nExec=zabo %f\nIcon=zabo\n";
    const QString record = xdg.Path() + QStringLiteral("/started");
    const QString file = xdg.Path() + QStringLiteral("/a log.txt");
    // Characters that the entry's own escapes and the shell-like split each
    // give a meaning of their own.
    for (const char* folder : {"plain", "it's a dir", "back\\slash \\s", "tab\tand \"quotes\"", "$HOME `id`"}) {
        SCOPED_TRACE(folder);
        const QString dir = xdg.Path() + QLatin1Char('/') + QString::fromUtf8(folder);
        const QString program = dir + QStringLiteral("/zabo");
        ASSERT_TRUE(Write(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$ZABO_STARTED\"\n"));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray text = DesktopEntryFor(entry, program);
        EXPECT_TRUE(text.contains("\nIcon=zabo\n")) << text.toStdString();
        const QString desktop = xdg.Path() + QStringLiteral("/zabo.desktop");
        ASSERT_TRUE(Write(desktop, text));
        QFile::remove(record);

        // The desktop's own launcher reads the entry.
        QProcess gio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZABO_STARTED"), record);
        gio.setProcessEnvironment(env);
        gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), desktop, file});
        ASSERT_TRUE(gio.waitForFinished(30000));
        ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString() << text.toStdString();
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo(record).size() > 0; }, 10000)) << text.toStdString();
        EXPECT_EQ(Read(record), QFile::encodeName(program) + '\n' + QFile::encodeName(file) + '\n')
            << text.toStdString();
    }
}

// A % starts a field code in a desktop entry, and nowhere else. (The stock
// launcher looks for the program before it reads the field codes, so it
// cannot start one whose path has a %.)
TEST(DesktopEntry, APercentSignIsDoubledThereOnly)
{
    EXPECT_EQ(ExecProgram(QStringLiteral("/opt/100%/bin/zabo"), ExecFile::DesktopEntry), "\"/opt/100%%/bin/zabo\"");
    EXPECT_EQ(ExecProgram(QStringLiteral("/opt/100%/bin/zabo"), ExecFile::Activation), "\"/opt/100%/bin/zabo\"");
}
