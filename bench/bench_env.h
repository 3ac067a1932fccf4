// An offscreen application for the benchmarks of the view, with settings of
// its own and the tests' fixed font.
#pragma once

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

#include "bench_data.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "view/vu.h"

class OffscreenBench {
public:
    OffscreenBench(int& argc, char** argv, const char* name) : m_app(Prepare(m_config, argc), argv)
    {
        static std::string s_name;
        s_name = name;
        SetMessageSink([](const std::string& text, int) {
            std::fprintf(stderr, "%s: %s\n", s_name.c_str(), text.c_str());
            return IDOK;
        });
        WriteProfileString(Settings::FaceName, "DejaVu Sans Mono");
    }

private:
    // Runs before the application exists: the platform and the settings folder.
    static int& Prepare(const QTemporaryDir& config, int& argc)
    {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
        return argc;
    }
    QTemporaryDir m_config;
    QApplication m_app;
};

// Shows the view 900 pixels wide with exactly rows whole rows (and half a
// partial one), ready for its first paint.
inline void ShowWithRows(CVu& view, int rows)
{
    view.resize(900, 200);
    view.show();
    QCoreApplication::processEvents();
    CRect rc;
    view.GetClientRect(&rc);
    view.resize(view.width(), view.height() - rc.Height() + rows * view.m_nLineHeight + view.m_nLineHeight / 2);
    QCoreApplication::processEvents();
    view.OnInitialUpdate();
}
