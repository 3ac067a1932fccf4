// A test's own settings and data folders.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_STATE_HOME at a folder of its own while it lives.
class ScopedXdg {
public:
    ScopedXdg()
    {
        setenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (m_dir.path() + "/data").toLocal8Bit().constData(), 1);
        setenv("XDG_STATE_HOME", (m_dir.path() + "/state").toLocal8Bit().constData(), 1);
    }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
