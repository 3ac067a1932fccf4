// One line's time stamp as one number that orders the lines of a file: the
// microseconds since the epoch (a time of day alone: since its midnight).
//
// Stamps without a zone are the local wall time, converted through a cache
// of the zone's offsets (timestamp/local_zone.h). A syslog stamp has no
// year: it takes the year of the file's time, or the year before for a month
// after the file's, so that a log that runs from December into January reads
// in order when the file was last written in January.
//
// Parse costs a few tens of nanoseconds when the stamp stands at the
// format's column, O(reach) bytes looked at otherwise; it allocates nothing
// and reads no locale. One parser per thread (its zone cache fills as it goes).
#pragma once

#include <cstdint>
#include <string_view>

#include "timestamp/local_zone.h"
#include "timestamp/stamp_format.h"
#include "timestamp/stamp_scan.h"

class CStampParser {
public:
    // fileTime: the file's last change, in seconds since the epoch, which
    // gives syslog stamps their year (other kinds do not look at it).
    explicit CStampParser(const StampFormat& format, int64_t fileTime = 0);

    // The stamp of a line's text (n bytes, without its line end), or
    // kNoStamp; zone, when asked for, says what the stamp said of its zone.
    int64_t Parse(const char* line, int n, StampZone* zone = nullptr);
    int64_t Parse(std::string_view line, StampZone* zone = nullptr)
    {
        return Parse(line.data(), static_cast<int>(line.size()), zone);
    }

    const StampFormat& Format() const { return m_format; }

private:
    StampFormat m_format;
    int m_fileYear;
    int m_fileMonth;
    CLocalZone m_local;
};
