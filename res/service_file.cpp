// Install tool: writes the activation file that leads the automation name to
// the installed program, in the same form the program writes it itself.
#include <QFile>

#include <cstdio>

#include "document/automation.h"

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM OUT.service\n", argv[0]);
        return 2;
    }
    const QByteArray text = ActivationFileText(QString::fromLocal8Bit(argv[1]));
    if (text.isEmpty()) {
        std::fprintf(stderr, "%s: %s cannot be named in an activation file (not UTF-8)\n", argv[0], argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
