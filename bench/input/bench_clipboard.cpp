// Copy until the clipboard is read, on a real X server: 100 000 lines of a
// Japanese log selected in the view, copied by the copy command and read back
// by `xclip -o`, next to an `xclip -i` source of the same bytes read back the
// same way, in one run; for the log stored as UTF-8 and as Shift_JIS (which
// the reader gets as UTF-8).
//   bench_clipboard [DATAFILE]   default: log-10m-crlf.txt in $ZABO_BENCH_DATA,
//                                whose first 100 000 lines make the log
#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/doc.h"
#include "view/screen_host.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "res/resource.h"
#include "text/codepage.h"
#include "view/vu.h"
#include "bench_env.h"
#include "bench_tools.h"

extern char** environ;

namespace {

constexpr int kLines = 100000;
constexpr int kRuns = 5;
constexpr double kTarget = 1.2;

// A private X server for the run, on the display it picks itself.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool started =
            posix_spawnp(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char buf[16] = {};
        if (started && read(fds[0], buf, sizeof buf - 1) > 0)
            m_display = ":" + std::string(buf, std::strcspn(buf, "\n"));
        close(fds[0]);
    }
    ~XServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Runs before the application exists: the X server's display and settings of our own.
int& OnDisplay(const XServer& x, const QTemporaryDir& config, int& argc)
{
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    return argc;
}

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// `xclip -o` of the clipboard, with this program's events served meanwhile
// (it may be the owner the reader asks); what it read, or nothing when the
// reader gives up or takes more than a few seconds.
std::string ReadClipboard()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const char* argv[] = {"xclip", "-o", "-selection", "clipboard", nullptr};
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (started) {
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        QSocketNotifier readable(fds[0], QSocketNotifier::Read);
        bool done = false;
        QObject::connect(&readable, &QSocketNotifier::activated, [&] {
            char buf[1 << 16];
            ssize_t n;
            while ((n = read(fds[0], buf, sizeof buf)) > 0)
                out.append(buf, static_cast<size_t>(n));
            done = done || n == 0;
        });
        bool late = false;
        QTimer::singleShot(10000, [&late] { late = true; });
        while (!done && !late)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!done) {
            kill(pid, SIGKILL);
            out.clear();
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            out.clear();
    }
    close(fds[0]);
    return out;
}

// A property change on the window brings an event with the server's time,
// which the toolkit takes as the time of the user's last action: the copy
// made after it takes the selection from an owner that set it since, as the
// key press of a user's copy does.
void TakeServerTime(QWidget& window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window.winId()), XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 0, nullptr);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has sent it
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

struct Figure {
    double copy = 1e300, source = 1e300;
    bool same = true;
};

// Best of kRuns each: the view's copy read back, an xclip source read back.
Figure Measure(CVu& view, const std::string& utf8Path, const std::string& utf8)
{
    Figure f;
    for (int run = 0; run < kRuns; ++run) {
        TakeServerTime(view);
        auto t0 = Clock::now();
        view.OnCmdMsg(ID_EDIT_COPY, nullptr);
        const std::string copied = ReadClipboard();
        f.copy = std::min(f.copy, Millis(Clock::now() - t0));
        f.same = f.same && copied == utf8;

        t0 = Clock::now();
        RunTool({"xclip", "-i", "-l", "1", "-selection", "clipboard", utf8Path});
        const std::string read = ReadClipboard();
        f.source = std::min(f.source, Millis(Clock::now() - t0));
        f.same = f.same && read == utf8;
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    XServer x;
    if (x.Display().empty()) {
        std::fprintf(stderr, "bench_clipboard: Xvfb did not start\n");
        return 1;
    }
    QTemporaryDir config;
    QApplication app(OnDisplay(x, config, argc), argv);
    SetMessageSink([](const std::string& text, int) {
        std::fprintf(stderr, "bench_clipboard: %s\n", text.c_str());
        return IDOK;
    });
    WriteProfileString(Settings::FaceName, "DejaVu Sans Mono");

    const std::string data = argc > 1 ? argv[1] : BenchDataDir() + "/log-10m-crlf.txt";
    std::ifstream in(data, std::ios::binary);
    std::string utf8, line;
    for (int i = 0; i < kLines && std::getline(in, line); ++i) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        utf8 += line + " 処理を開始しました\r\n";
    }
    if (std::count(utf8.begin(), utf8.end(), '\n') != kLines) {
        std::fprintf(stderr, "bench_clipboard: %s: fewer than %d lines\n", data.c_str(), kLines);
        return 1;
    }
    QTemporaryDir scratch;
    const std::string utf8Path = scratch.path().toStdString() + "/log-utf8.txt";
    const std::string sjisPath = scratch.path().toStdString() + "/log-sjis.txt";
    if (!WriteFile(utf8Path, utf8) || !WriteFile(sjisPath, EncodeText(QString::fromStdString(utf8)))) {
        std::fprintf(stderr, "bench_clipboard: cannot write into %s\n", scratch.path().toLocal8Bit().constData());
        return 1;
    }

    bool ok = true;
    for (const auto& [name, path] : {std::pair{"UTF-8", utf8Path}, std::pair{"Shift_JIS", sjisPath}}) {
        CDoc doc(ScreenHost());
        CVu view;
        if (!(doc.OnOpenDocument(path.c_str()) && doc.WaitForIndex()) || doc.m_nLines != kLines) {
            std::fprintf(stderr, "bench_clipboard: %s not opened\n", path.c_str());
            return 1;
        }
        doc.AddView(&view);
        ShowWithRows(view, 50);
        view.m_nAnchorLine = 0;
        view.m_nAnchorCol = 0;
        view.m_nCaretLine = kLines;
        view.m_nCaretCol = 0;
        const Figure f = Measure(view, utf8Path, utf8);
        const double ratio = f.copy / f.source;
        std::printf("copy until read (%s document): %d lines, %zu bytes read back in %.2f ms; xclip source of the "
                    "same bytes %.2f ms; ratio %.2f (target <= %.1f)%s\n",
                    name, kLines, utf8.size(), f.copy, f.source, ratio, kTarget,
                    f.same ? "" : "; the bytes read back DIFFER");
        ok = ok && f.same && ratio <= kTarget;
        doc.RemoveView(&view);
    }
    std::printf("targets (copy until read within %.1fx of an xclip source): %s\n", kTarget, ok ? "met" : "NOT met");
    return 0;
}
