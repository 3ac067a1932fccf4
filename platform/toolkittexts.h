// The toolkit's own texts (stock buttons, the file dialog, context menus) in
// Japanese, the language of every menu and message of ours, whatever the
// locale says.
#pragma once

class QCoreApplication;

// Installs Qt's Japanese translation into app; false when it is not
// installed on this system (the toolkit's texts then stay English).
bool InstallToolkitTranslation(QCoreApplication& app);
