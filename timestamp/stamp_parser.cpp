/*
 * Reduces a line to one sortable number: it finds the stamp, gives syslog a year and converts the
 * fields through the parser's own zone cache.
 */
#include "timestamp/stamp_parser.h"

#include <ctime>

CStampParser::CStampParser(const StampFormat& format, int64_t fileTime) : m_format(format)
{
    const time_t t = static_cast<time_t>(fileTime);
    struct tm tm = {};
    localtime_r(&t, &tm);
    m_fileYear = tm.tm_year + 1900;
    m_fileMonth = tm.tm_mon + 1;
}

int64_t CStampParser::Parse(const char* line, int n, StampZone* zone)
{
    StampFields f;
    if (!m_format.IsOn() || FindStamp(m_format.kind, line, n, m_format.column, m_format.reach, f) < 0)
        return kNoStamp;
    // For a file last written in January 2027, a December stamp has 12 > 1 and gets 2026.
    if (m_format.kind == StampKind::Syslog)
        f.year = f.month > m_fileMonth ? m_fileYear - 1 : m_fileYear;
    if (zone)
        *zone = f.zone;
    return StampMicros(m_format.kind, f, m_local);
}
