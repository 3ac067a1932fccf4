// Key repeat and copy on the ten-million-line log: Down pressed 1000 times
// through the view's key events with the caret on the last row (every press
// scrolls one row), and the copy of a 100 000-line selection next to cat of
// the same bytes.
//   bench_input [DATAFILE]   default: log-10m-crlf.txt in $ZABO_BENCH_DATA
//                            (default bench-data/ at the top of the tree)
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "document/doc.h"
#include "view/screen_host.h"
#include "res/resource.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "view/vu.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

constexpr int kRows = 50;
constexpr int kPresses = 1000;
constexpr int kCopyLines = 100000;
constexpr int kRuns = 15;

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The fastest of kRuns runs, in milliseconds.
double Best(const std::function<void()>& run)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, Millis(Clock::now() - t0));
    }
    return best;
}

// The bytes of lines first .. first+count-1 into a file of their own.
bool WriteRange(const std::string& from, const CDoc& doc, int first, int count, const std::string& to)
{
    const int64_t start = doc.LineOffset(Row(first)), size = doc.LineOffset(Row(first + count)) - start;
    std::vector<char> bytes(size);
    const int in = ::open(from.c_str(), O_RDONLY);
    const bool read = in >= 0 && ::pread(in, bytes.data(), size, start) == size;
    if (in >= 0)
        ::close(in);
    FILE* out = std::fopen(to.c_str(), "wb");
    const bool written = out && std::fwrite(bytes.data(), 1, size, out) == static_cast<size_t>(size);
    if (out)
        std::fclose(out);
    return read && written;
}

}  // namespace

int main(int argc, char** argv)
{
    OffscreenBench bench(argc, argv, "bench_input");
    QTemporaryDir scratch;

    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = BenchDataDir() + "/log-10m-crlf.txt";
    }
    CDoc doc(ScreenHost());
    CVu view;
    if (!(doc.OnOpenDocument(path.c_str()) && doc.WaitForIndex()) || doc.m_nLines < 2 * kCopyLines + kPresses) {
        std::fprintf(stderr, "bench_input: %s: not opened, or shorter than %d lines\n", path.c_str(),
                     2 * kCopyLines + kPresses);
        return 1;
    }
    doc.AddView(&view);
    ShowWithRows(view, kRows);

    // Key repeat: each press is delivered and its frame shown before the next.
    const int middle = doc.m_nLines / 2;
    view.GotoLine(middle);
    view.SetCaret(0, middle + view.m_nPageLines - 1, 0, 0);
    QCoreApplication::processEvents();
    // Each press is timed on its own: its handling, then the frame that shows it.
    std::vector<double> handled, shown;
    for (int i = 0; i < kPresses; ++i) {
        const auto t0 = Clock::now();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(view.ClientWidget(), &down);
        const auto t1 = Clock::now();
        QCoreApplication::processEvents();
        handled.push_back(Millis(t1 - t0));
        shown.push_back(Millis(Clock::now() - t0));
    }
    const int scrolled = view.m_nTopLine - middle;
    auto mean = [](const std::vector<double>& v) {
        double total = 0;
        for (double x : v)
            total += x;
        return total / v.size();
    };
    auto quantile = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[static_cast<size_t>(q * (v.size() - 1))];
    };
    const double perPress = mean(handled);
    std::printf("key repeat: %d Down presses scrolled %d rows; handled in %.3f ms/press (median %.3f, 99th %.3f) "
                "(target < 1 ms); with its frame shown %.3f ms/press\n",
                kPresses, scrolled, perPress, quantile(handled, 0.5), quantile(handled, 0.99), mean(shown));

    // Copy of kCopyLines lines from the middle of the file, next to cat.
    view.m_nAnchorLine = middle;
    view.m_nAnchorCol = 0;
    view.m_nCaretLine = middle + kCopyLines;
    view.m_nCaretCol = 0;
    const std::string range = scratch.path().toStdString() + "/range.txt";
    if (!WriteRange(path, doc, middle, kCopyLines, range)) {
        std::fprintf(stderr, "bench_input: cannot write %s\n", range.c_str());
        return 1;
    }
    const double copy = Best([&] { view.OnCmdMsg(ID_EDIT_COPY, nullptr); });
    // The text is decoded when a reader first asks for it.
    const auto decode0 = Clock::now();
    (void)QGuiApplication::clipboard()->text();
    const double text = Millis(Clock::now() - decode0);
    const double catMs = Best([&] {
        if (RunTool({"cat", range}) != 0)
            std::fprintf(stderr, "bench_input: cat failed\n");
    });
    const qsizetype bytes = QGuiApplication::clipboard()->mimeData()->data("text/plain;charset=Shift_JIS").size();
    const double ratio = copy / catMs;
    std::printf("copy: %d lines, %lld bytes in %.2f ms; cat of the same bytes %.2f ms; ratio %.2f (target <= 3); "
                "its text first read back %.2f ms\n",
                kCopyLines, static_cast<long long>(bytes), copy, catMs, ratio, text);
    const bool ok = perPress < 1.0 && ratio <= 3.0 && scrolled == kPresses;
    std::printf("targets (< 1 ms per press, copy within 3x of cat): %s\n", ok ? "met" : "NOT met");
    doc.RemoveView(&view);
    return 0;
}
