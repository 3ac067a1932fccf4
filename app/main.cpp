// zabo: a viewer for huge text files and live logs.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/termination.h"
#include "app/window_shown.h"
#include "platform/toolkittexts.h"

namespace {

const char kUsage[] =
    "Usage: zabo [--tail] [FILE]\n"
    "       zabo [--tail] -\n"
    "       zabo [--tail] --rotated FILE\n"
    "       zabo [--tail] --merge FILE FILE...\n"
    "       zabo -Automation\n"
    "Shows FILE, a text file of any size in Shift_JIS (CP932) or UTF-8 with CR LF,\n"
    "LF or mixed line ends, or an empty window, and follows what other programs add\n"
    "to it. With -, or with no FILE while standard input is a pipe, a FIFO or a\n"
    "socket (some-program | zabo), it shows standard input as it arrives with the\n"
    "newest line in view; the input is kept in $XDG_RUNTIME_DIR/zabo/ until the\n"
    "window closes, and Ctrl+Shift+S saves a copy. Ctrl+L lists every line that\n"
    "matches a text, a pattern or a PCRE2 regular expression. Another program can\n"
    "show a live log in zabo through the automation interface Zabo.Server on the\n"
    "D-Bus session bus, as zabo-tail does.\n"
    "\n"
    "  -Automation, -Embedding  start as the automation server of one client (the\n"
    "                           session bus does this; /Automation and /Embedding\n"
    "                           are the same)\n"
    "  --tail                   show the end of FILE and keep it in view as FILE\n"
    "                           grows (auto-scroll on in this window)\n"
    "  --rotated                FILE is the live file of a rotated log: show it\n"
    "                           after its rotated files (FILE.1, FILE.2.gz ...,\n"
    "                           FILE-YYYYMMDD), oldest first, as one text, and go\n"
    "                           on with the new FILE when the log is rotated\n"
    "  --merge                  show the FILEs (two to 16 logs) as one, their lines\n"
    "                           ordered by their time stamps and followed as they\n"
    "                           grow\n"
    "  -                        show standard input\n"
    "  --                       every argument after it is a file name\n"
    "  --help                   show this help and exit\n"
    "  --version                show the version and exit\n"
    "\n"
    "Every menu, key and setting: man zabo, or readme.txt in the Help menu.\n"
    "An automation instance that no client uses within 30 seconds ends\n"
    "(ZABO_AUTOMATION_WAIT_MS sets another wait, in milliseconds).\n"
    "Settings are kept in $XDG_CONFIG_HOME/VelmorCorp/zabo.ini.\n";

}  // namespace

int main(int argc, char* argv[])
{
    TakeWindowShownNotice();
    // Answered before the toolkit starts, so that they need no display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zabo %s\n", ZABO_VERSION);
            return 0;
        }
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zabo"));
    QApplication::setApplicationVersion(QStringLiteral(ZABO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("zabo"));
    InstallToolkitTranslation(qapp);
    CloseOnTerminationSignals();
    CApp theApp;
    theApp.TakePipedInput();
    return theApp.Run();
}
