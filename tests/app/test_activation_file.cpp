// Which activation file a start leaves behind: a program in a build folder
// writes the user's own, one that an installed activation file already leads
// to leaves the user's copy as it is.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include "app/templateserver.h"
#include "document/automation.h"
#include "view/gui_env.h"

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
