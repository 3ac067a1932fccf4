// Offscreen Qt for the view's tests: one application per process, and a fresh
// settings folder per test.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "tests/support/scoped_xdg.h"

inline QApplication& GuiApp()
{
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "zabo-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline constexpr const char* kTestFace = "DejaVu Sans Mono";

// The height of a row of text in font: its ascent, its descent rounded up and
// its leading.
inline int RowHeight(const QFont& font)
{
    const QFontMetrics fm(font);
    return fm.ascent() + std::max(fm.descent(), static_cast<int>(std::ceil(QFontMetricsF(font).descent()))) +
           std::max(0, fm.leading());
}

// A base that makes the application before any member widget of a fixture.
struct WithGuiApp {
    WithGuiApp() { GuiApp(); }
};

// Runs the event loop until done() holds or ms have passed; whether it holds.
// The default deadline only keeps a broken test from hanging.
template <typename Done>
bool WaitUntil(Done done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

inline void RunEventsFor(int ms)
{
    WaitUntil([] { return false; }, ms);
}
