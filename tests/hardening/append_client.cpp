// A client of the automation interface that appends numbered lines at full
// speed, in pieces of random size that may end anywhere, even between CR and
// LF. Prints "bound NAME" once the instance has answered, then after every
// answered call "lines N", the lines completed by the calls answered true.
//   hardening_append_client FILE TAG LINES RANDOM_START LONGEST_PIECE
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdio>
#include <random>
#include <string>

#include "document/automation.h"
#include "tests/hardening/load_lines.h"

namespace {

QDBusMessage Call(QDBusConnection& bus, const QString& service, const char* member, const QString& arg)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(service, QLatin1String(kAutomationPath),
                                                      QLatin1String(kAutomationInterface), QLatin1String(member));
    msg << arg;
    return bus.call(msg, QDBus::Block, 60000);
}

bool True(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FILE TAG LINES RANDOM_START LONGEST_PIECE\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const std::string tag = argv[2];
    const int lines = std::stoi(argv[3]);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The first call goes to the activation name; its answer names the instance.
    const QDBusMessage opened = Call(bus, QLatin1String(kAutomationService), "Open", file);
    if (!True(opened)) {
        std::fprintf(stderr, "Open failed: %s\n", opened.errorMessage().toLocal8Bit().constData());
        return 1;
    }
    const QString instance = opened.service();
    std::printf("bound %s\n", instance.toLocal8Bit().constData());
    std::fflush(stdout);

    const std::string text = LoadLines(tag, lines);
    std::mt19937 random(std::stoul(argv[4]));
    std::uniform_int_distribution<size_t> pieceSize(1, std::stoul(argv[5]));
    size_t done = 0, scan = 0;
    int completed = 0;
    while (done < text.size()) {
        const std::string piece = text.substr(done, pieceSize(random));
        const QDBusMessage reply = Call(bus, instance, "Append", QString::fromLatin1(piece.data(), piece.size()));
        if (!True(reply)) {
            std::fprintf(stderr, "Append failed: %s\n", reply.errorMessage().toLocal8Bit().constData());
            return 1;
        }
        done += piece.size();
        for (size_t at; (at = text.find("\r\n", scan)) != std::string::npos && at + 2 <= done; scan = at + 2)
            ++completed;
        std::printf("lines %d\n", completed);
        std::fflush(stdout);
    }
    return 0;
}
