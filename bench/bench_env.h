// An offscreen application for the benchmarks of the view, with settings of
// its own and the tests' fixed font.
#pragma once

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

#include "bench_data.h"
#include "util/messages.h"
#include "util/profile.h"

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
