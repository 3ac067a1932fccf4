// What the tests of time stamps share: a zone of their own, stamps written
// as text and turned into microseconds by the C library (not by our
// calendar), and a log held as lines.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "timestamp/stamp_format.h"

// Sets the process's zone (a POSIX TZ string needs no zone files).
inline void UseZone(const char* tz)
{
    setenv("TZ", tz, 1);
    tzset();
}

// "2026-12-01 01:00:00.123" in UTC, in microseconds since the epoch.
inline int64_t Utc(const char* text)
{
    struct tm tm = {};
    int micros = 0;
    char fraction[16] = "";
    std::sscanf(text, "%d-%d-%d %d:%d:%d%15s", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                &tm.tm_sec, fraction);
    if (fraction[0] == '.')
        micros = static_cast<int>(std::strtod(fraction, nullptr) * 1e6 + 0.5);
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return int64_t(timegm(&tm)) * 1000000 + micros;
}

// The lines of text, split at LF.
inline std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}
