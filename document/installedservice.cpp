/*
 * Builds the activation file text for programPath and looks through the system data folders for a
 * service file with exactly those bytes.
 */
#include "document/installedservice.h"

#include <QDir>
#include <QFile>

#include "document/automation.h"

bool IsServedByInstalledActivationFile(const QString& programPath)
{
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // Unset and set-but-empty both end up here.
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share/:/usr/share/");
    const QByteArray wanted = ActivationFileText(programPath);
    // Without this, an empty service file would count as a match.
    if (wanted.isEmpty())
        return false;
    const QString name = QStringLiteral("dbus-1/services/") + QLatin1String(kAutomationService)
                         + QStringLiteral(".service");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // A relative entry would depend on the current working directory.
        if (QDir::isRelativePath(dir))
            continue;
        QFile file(QDir(dir).filePath(name));
        // A missing, unreadable or differing file only moves the search to the next folder.
        if (file.open(QIODevice::ReadOnly) && file.readAll() == wanted)
            return true;
    }
    return false;
}
