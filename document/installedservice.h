// Whether the program was installed together with its activation file.
#pragma once

#include <QString>

// True when a data folder that the session bus reads besides the user's own
// ($XDG_DATA_DIRS, default /usr/local/share:/usr/share) holds the activation
// file that leads the name to programPath. Such a program is reached through
// that file and leaves the user's own copy as it is; a program in a build
// folder, or installed where the bus does not look, writes its own.
bool IsServedByInstalledActivationFile(const QString& programPath);
