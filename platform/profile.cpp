#include "platform/profile.h"

#include <QDir>
#include <QSettings>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

QString IniPath()
{
    QByteArray base = qgetenv("XDG_CONFIG_HOME");
    QString dir = base.isEmpty() ? QDir::homePath() + "/.config" : QString::fromLocal8Bit(base);
    return dir + "/VelmorCorp/zabo.ini";
}

QString KeyOf(const char* section, const char* key)
{
    return QString::fromUtf8(section) + '/' + QString::fromUtf8(key);
}

}  // namespace

std::string ProfilePath() { return IniPath().toStdString(); }

int GetProfileInt(const char* section, const char* key, int def)
{
    QSettings s(IniPath(), QSettings::IniFormat);
    QVariant v = s.value(KeyOf(section, key));
    if (!v.isValid())
        return def;
    // A value that is not a plain decimal 32-bit integer is garbage: the default.
    QByteArray text = v.toString().trimmed().toLatin1();
    if (text.isEmpty())
        return def;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(text.constData(), &end, 10);
    if (*end != 0 || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return def;
    return static_cast<int>(n);
}

std::string GetProfileString(const char* section, const char* key, const char* def)
{
    QSettings s(IniPath(), QSettings::IniFormat);
    QVariant v = s.value(KeyOf(section, key));
    if (!v.isValid())
        return def ? def : "";
    // A list (a value with commas in the INI) reads back as its text.
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(',').toStdString();
    return v.toString().toStdString();
}

bool WriteProfileInt(const char* section, const char* key, int value)
{
    QSettings s(IniPath(), QSettings::IniFormat);
    s.setValue(KeyOf(section, key), value);
    s.sync();
    return s.status() == QSettings::NoError;
}

bool WriteProfileString(const char* section, const char* key, const char* value)
{
    QSettings s(IniPath(), QSettings::IniFormat);
    s.setValue(KeyOf(section, key), QString::fromUtf8(value ? value : ""));
    s.sync();
    return s.status() == QSettings::NoError;
}
