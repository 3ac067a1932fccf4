/*
 * Recognises time stamps in raw bytes by fixed position, fills StampFields from them and turns the
 * fields into microseconds. FindStamp picks the places where a stamp may start, and ReadStamp
 * hands each to the reader of its kind, which returns the bytes taken or 0. StampMicros then works
 * from the zone kind the reader left in the fields. Readers write into the caller's fields as they
 * go, so the fields mean something only after a reader has succeeded.
 */
#include "timestamp/stamp_scan.h"

#include "timestamp/civil_time.h"

namespace {

inline bool IsDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

inline bool IsAlnum(char c)
{
    // Setting bit 0x20 folds upper case onto lower. Bytes of multi-byte UTF-8 characters fail both
    // tests, so a stamp may follow one directly.
    return IsDigit(c) || static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

inline bool Digits2(const char* p)
{
    return IsDigit(p[0]) && IsDigit(p[1]);
}

inline int Value2(const char* p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// 1..12 for an English month abbreviation ("Jan"), 0 otherwise.
int MonthOfName(const char* p)
{
    static constexpr char kNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int m = 0; m < 12; ++m)
        if (p[0] == kNames[3 * m] && p[1] == kNames[3 * m + 1] && p[2] == kNames[3 * m + 2])
            return m + 1;
    return 0;
}

// "HH:MM:SS" at p (8 bytes known to be there); false unless it is one.
bool ReadClock(const char* p, StampFields& f)
{
    if (!Digits2(p) || p[2] != ':' || !Digits2(p + 3) || p[5] != ':' || !Digits2(p + 6))
        return false;
    f.hour = Value2(p);
    f.minute = Value2(p + 3);
    f.second = Value2(p + 6);
    // Second 60 is let through for leap seconds.
    return f.hour < 24 && f.minute < 60 && f.second <= 60;
}

// A decimal fraction of a second at p ('.' or ',' and digits, any number of
// them) into micros; the bytes it takes (0: none there).
int ReadFraction(const char* p, const char* end, int& micros)
{
    // A dot or comma without a digit behind it is punctuation and stays unread; micros is then
    // left as it was.
    if (end - p < 2 || (*p != '.' && *p != ',') || !IsDigit(p[1]))
        return 0;
    const char* q = p + 1;
    int value = 0, digits = 0;
    // Digits past the sixth are consumed but dropped, so the caller's next byte is the one after
    // the whole fraction.
    for (; q < end && IsDigit(*q); ++q)
        if (digits < 6)
            value = value * 10 + (*q - '0'), ++digits;
    // Scales a short fraction up: .25 gives 25 after two digits, then 250000.
    for (; digits < 6; ++digits)
        value *= 10;
    micros = value;
    return static_cast<int>(q - p);
}

// An offset from UTC at p: a sign, then HH:MM or HHMM, or HH alone unless
// full is asked for; the bytes it takes (0: none there).
int ReadOffset(const char* p, const char* end, bool full, int& offset)
{
    if (end - p < 3 || (*p != '+' && *p != '-') || !Digits2(p + 1))
        return 0;
    int minutes = 0, taken = 3;
    if (end - p >= 6 && p[3] == ':' && Digits2(p + 4))
        minutes = Value2(p + 4), taken = 6;
    else if (end - p >= 5 && Digits2(p + 3))
        minutes = Value2(p + 3), taken = 5;
    else if (full)
        return 0;
    const int hours = Value2(p + 1);
    if (hours > 23 || minutes > 59 || (p + taken < end && IsDigit(p[taken])))
        return 0;
    // For -0330 this is -60 * 210 = -12600 seconds.
    offset = (*p == '-' ? -60 : 60) * (hours * 60 + minutes);
    return taken;
}

// The zone after an ISO time: Z, an offset (also after one space), or a
// space and UTC or GMT; the bytes it takes.
int ReadIsoZone(const char* p, const char* end, StampZone& zone)
{
    if (p >= end)
        return 0;
    int taken = 0;
    if (*p == 'Z' || *p == 'z') {
        taken = 1;
        zone.offset = 0;
    } else if ((taken = ReadOffset(p, end, false, zone.offset)) == 0 && *p == ' ') {
        // After a space the minutes are required, so that the -12 in "10:00:00 -12 items" is not
        // taken for a zone.
        if ((taken = ReadOffset(p + 1, end, true, zone.offset)) != 0) {
            ++taken;
        } else if (end - p >= 4 && ((p[1] == 'U' && p[2] == 'T' && p[3] == 'C') || (p[1] == 'G' && p[2] == 'M' && p[3] == 'T'))
                   && (end - p == 4 || !IsAlnum(p[4]))) {
            taken = 4;
            zone.offset = 0;
        }
    }
    if (taken)
        zone.kind = StampZoneKind::Offset;
    return taken;
}

bool ValidDate(const StampFields& f)
{
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= DaysInMonth(f.year, f.month);
}

// 2026-12-01 10:00[:00[.123]][zone], with T for the space or / for the dashes.
int ReadIso(const char* p, const char* end, StampFields& f)
{
    // The shortest form, 2026-12-01 10:00, has 16 bytes, so the fixed indexes up to p[15] lie
    // inside the text.
    if (end - p < 16)
        return 0;
    const char sep = p[4];
    if (!Digits2(p) || !Digits2(p + 2) || (sep != '-' && sep != '/') || !Digits2(p + 5) || p[7] != sep
        || !Digits2(p + 8) || (p[10] != 'T' && p[10] != ' ') || !Digits2(p + 11) || p[13] != ':' || !Digits2(p + 14))
        return 0;
    f.year = Value2(p) * 100 + Value2(p + 2);
    f.month = Value2(p + 5);
    f.day = Value2(p + 8);
    f.hour = Value2(p + 11);
    f.minute = Value2(p + 14);
    f.second = f.micros = 0;
    const char* q = p + 16;
    const bool seconds = end - q >= 3 && q[0] == ':' && Digits2(q + 1);
    if (seconds) {
        f.second = Value2(q + 1);
        q += 3;
    }
    const int fraction = ReadFraction(q, end, f.micros);
    q += fraction;
    f.zone = {};
    const int zone = ReadIsoZone(q, end, f.zone);
    // Five bytes of zone can only be +HHMM: Z takes one, +09 three, a space and UTC four, and
    // +09:00 six.
    f.journalShape = p[10] == 'T' && seconds && !fraction && zone == 5;
    q += zone;
    if (f.hour > 23 || f.minute > 59 || f.second > 60 || !ValidDate(f) || (q < end && IsDigit(*q)))
        return 0;
    return static_cast<int>(q - p);
}

// Dec  1 10:00:00[.123]: the day padded with a space or a zero, or alone.
int ReadSyslog(const char* p, const char* end, StampFields& f)
{
    if (end - p < 14 || p[3] != ' ' || (f.month = MonthOfName(p)) == 0)
        return 0;
    const char* q;
    if (p[4] == ' ' && IsDigit(p[5]))
        f.day = p[5] - '0', q = p + 6;
    else if (Digits2(p + 4))
        f.day = Value2(p + 4), q = p + 6;
    else if (IsDigit(p[4]) && p[5] == ' ')
        f.day = p[4] - '0', q = p + 5;
    else
        return 0;
    // Without a year the length of February is unknown, so the day is only held to 31.
    if (end - q < 9 || *q != ' ' || !ReadClock(q + 1, f) || f.day < 1 || f.day > 31)
        return 0;
    q += 9;
    f.micros = 0;
    q += ReadFraction(q, end, f.micros);
    f.year = 0;
    f.zone = {};
    return q < end && IsDigit(*q) ? 0 : static_cast<int>(q - p);
}

// 01/Dec/2026:10:00:00[ +0000]
int ReadCommonLog(const char* p, const char* end, StampFields& f)
{
    if (end - p < 20 || !Digits2(p) || p[2] != '/' || p[6] != '/' || !Digits2(p + 7) || !Digits2(p + 9)
        || p[11] != ':' || (f.month = MonthOfName(p + 3)) == 0 || !ReadClock(p + 12, f))
        return 0;
    f.day = Value2(p);
    f.year = Value2(p + 7) * 100 + Value2(p + 9);
    f.micros = 0;
    f.zone = {};
    const char* q = p + 20;
    q += ReadFraction(q, end, f.micros);
    if (q < end && *q == ' ') {
        // If no full offset follows, the space stays unread and the stamp counts as local time.
        if (const int zone = ReadOffset(q + 1, end, true, f.zone.offset)) {
            f.zone.kind = StampZoneKind::Offset;
            q += 1 + zone;
        }
    }
    return ValidDate(f) && !(q < end && IsDigit(*q)) ? static_cast<int>(q - p) : 0;
}

// 10:00:00[.123]
int ReadTimeOfDay(const char* p, const char* end, StampFields& f)
{
    if (end - p < 8 || !ReadClock(p, f))
        return 0;
    const char* q = p + 8;
    f.micros = 0;
    q += ReadFraction(q, end, f.micros);
    f.zone = {StampZoneKind::TimeOfDay, 0};
    // A further colon means a longer colon-separated value, such as 10:00:00:12, and not a time.
    return q < end && (IsDigit(*q) || *q == ':') ? 0 : static_cast<int>(q - p);
}

// digits whole digits since the epoch in units of unit microseconds, and a
// fraction of one.
int ReadEpoch(const char* p, const char* end, int digits, int64_t unit, StampFields& f)
{
    if (end - p < digits)
        return 0;
    int64_t value = 0;
    for (int i = 0; i < digits; ++i) {
        if (!IsDigit(p[i]))
            return 0;
        value = value * 10 + (p[i] - '0');
    }
    const char* q = p + digits;
    int micros = 0;
    // A comma is left alone, though ReadFraction would take it: in 1733047200,5 the stamp ends
    // before the comma.
    if (q < end && *q == '.')
        q += ReadFraction(q, end, micros);
    if (q < end && IsDigit(*q))
        return 0;
    // The fraction arrives in millionths of the unit. For milliseconds .5 is 500000, divided by
    // 1000 to give 500 microseconds; for seconds the divisor is 1.
    f.epochMicros = value * unit + micros / (kMicrosPerSecond / unit);
    f.zone = {StampZoneKind::Offset, 0};
    return static_cast<int>(q - p);
}

// Whether a stamp of kind may begin with the byte c: the cheap test before
// a reader runs.
inline bool MayBegin(StampKind kind, char c)
{
    // A kind whose stamps begin with another byte must be added here, or FindStamp never runs its
    // reader.
    return kind == StampKind::Syslog ? static_cast<unsigned char>(c - 'A') < 26 : IsDigit(c);
}

}  // namespace

int ReadStamp(StampKind kind, const char* p, const char* end, StampFields& f)
{
    switch (kind) {
    case StampKind::None: return 0;
    case StampKind::Iso8601:
    case StampKind::JournalIso: return ReadIso(p, end, f);
    case StampKind::Syslog: return ReadSyslog(p, end, f);
    case StampKind::CommonLog: return ReadCommonLog(p, end, f);
    case StampKind::TimeOfDay: return ReadTimeOfDay(p, end, f);
    case StampKind::EpochSeconds: return ReadEpoch(p, end, 10, kMicrosPerSecond, f);
    case StampKind::EpochMillis: return ReadEpoch(p, end, 13, 1000, f);
    }
    return 0;
}

int FindStamp(StampKind kind, const char* line, int n, int column, int reach, StampFields& f)
{
    const char* end = line + n;
    auto at = [&](int i) {
        // Cheap tests come first. The byte before must not be a letter or digit, which keeps the
        // search from starting inside a longer number or word.
        return MayBegin(kind, line[i]) && (i == 0 || !IsAlnum(line[i - 1])) && ReadStamp(kind, line + i, end, f) > 0;
    };
    if (column < n && column <= reach && at(column))
        return column;
    // With reach 160 and 80 bytes, last is 79; an empty line gives -1 and the loop does not run.
    const int last = reach < n ? reach : n - 1;
    for (int i = 0; i <= last; ++i)
        if (i != column && at(i))
            return i;
    return -1;
}

int64_t StampMicros(StampKind kind, const StampFields& f, CLocalZone& local)
{
    // ReadEpoch marks its zone as Offset but fills no date, so these kinds must leave before the
    // switch.
    if (kind == StampKind::EpochSeconds || kind == StampKind::EpochMillis)
        return f.epochMicros;
    // A leap second at 23:59:60 gives 86400 and so lands on the next midnight.
    const int64_t clock = (f.hour * 60 + f.minute) * 60 + f.second;
    switch (f.zone.kind) {
    case StampZoneKind::TimeOfDay: return clock * kMicrosPerSecond + f.micros;
    case StampZoneKind::Offset:
        // 10:00 at +09:00 is 36000 - 32400 = 3600, or 01:00 UTC.
        return (DaysFromCivil(f.year, f.month, f.day) * kSecondsPerDay + clock - f.zone.offset) * kMicrosPerSecond + f.micros;
    case StampZoneKind::Local: break;
    }
    // The year must be set by now; ReadSyslog leaves it 0 for the caller to fill in.
    return local.ToUtc(DaysFromCivil(f.year, f.month, f.day) * kSecondsPerDay + clock) * kMicrosPerSecond + f.micros;
}
