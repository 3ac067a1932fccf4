// Install tool: writes the files whose Exec line names the installed
// program, in the same form the program writes its own activation file.
//   exec_files service PROGRAM OUT.service
//   exec_files desktop PROGRAM ENTRY.desktop OUT.desktop
#include <QFile>

#include <cstdio>
#include <cstring>

#include "document/automation.h"
#include "document/exec_line.h"

namespace {

bool WriteFile(const char* path, const QByteArray& text)
{
    QFile out(QString::fromLocal8Bit(path));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
}

}  // namespace

int main(int argc, char* argv[])
{
    const bool service = argc == 4 && std::strcmp(argv[1], "service") == 0;
    const bool desktop = argc == 5 && std::strcmp(argv[1], "desktop") == 0;
    if (!service && !desktop) {
        std::fprintf(stderr, "usage: %s service PROGRAM OUT.service\n       %s desktop PROGRAM ENTRY.desktop OUT.desktop\n",
                     argv[0], argv[0]);
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[2]);
    QByteArray text;
    if (service) {
        text = ActivationFileText(program);
    } else {
        QFile entry(QString::fromLocal8Bit(argv[3]));
        if (!entry.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[3]);
            return 1;
        }
        text = DesktopEntryFor(entry.readAll(), program);
    }
    if (text.isEmpty()) {
        std::fprintf(stderr, "%s: %s cannot be named in an Exec line (not UTF-8)\n", argv[0], argv[2]);
        return 1;
    }
    const char* out = argv[argc - 1];
    if (!WriteFile(out, text)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], out);
        return 1;
    }
    return 0;
}
