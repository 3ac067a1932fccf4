/*
 * Turns what the user typed into microseconds, or into an error text to show. The input is first
 * reduced to trimmed ASCII; a leading sign then makes it a step from the reference stamp, and
 * anything else is read as an optional date, clock and zone, in that order. One Reader is passed
 * from helper to helper, each taking what it recognises from the current position. Day and zone
 * come from the reference when they are not typed.
 */
#include "timestamp/user_time.h"

#include "timestamp/civil_time.h"
#include "timestamp/local_zone.h"

namespace {

constexpr const char* kEmpty = "時刻を入力してください";
constexpr const char* kOutOfRange = "日付または時刻の値が正しくありません";
constexpr const char* kNoReference = "基準となる行に時刻がありません";
constexpr const char* kNoDates = "このﾌｧｲﾙの時刻には日付がありません";
constexpr const char* kTooLarge = "時刻の差が大きすぎます";
// Caps a step at 3162240000 seconds, so its microseconds fit easily in 64 bits.
constexpr int64_t kLongestStep = 100LL * 366 * kSecondsPerDay;

// The text with full-width ASCII (U+FF01..U+FF5E, as an input method in
// full-width mode types it), the ideographic space and the minus sign as
// ASCII, and without spaces around it.
std::string Narrowed(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if ((c == 0xE2 || c == 0xE3 || c == 0xEF) && i + 2 < text.size() && (text[i + 1] & 0xC0) == 0x80
            && (text[i + 2] & 0xC0) == 0x80) {
            // Joins 4, 6 and 6 payload bits: EF BC 91 gives 0xFF11, and less 0xFEE0 that is 0x31,
            // the digit 1.
            const int code = (c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F);
            const int ascii = code >= 0xFF01 && code <= 0xFF5E ? code - 0xFEE0 : code == 0x3000 ? ' ' : code == 0x2212 ? '-' : 0;
            if (ascii) {
                out += static_cast<char>(ascii);
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// A cursor over the narrowed text, which must outlive it because only a view is held. Peek gives
// '\0' at the end, so callers can test the next byte without checking for the end first.
class Reader {
public:
    explicit Reader(std::string_view s) : m_s(s) {}
    bool AtEnd() const { return m_at == m_s.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_s[m_at]; }
    bool Take(char c)
    {
        if (Peek() != c)
            return false;
        ++m_at;
        return true;
    }
    // A number of at least min and at most max digits; -1 when there is none.
    int64_t Number(int min, int max)
    {
        // Digits are consumed even when there are too few, so a caller that wants to try another
        // reading has to Rewind.
        int64_t value = 0;
        int digits = 0;
        while (digits < max && Peek() >= '0' && Peek() <= '9')
            value = value * 10 + (m_s[m_at++] - '0'), ++digits;
        return digits >= min ? value : -1;
    }
    size_t Position() const { return m_at; }
    void Rewind(size_t at) { m_at = at; }

private:
    std::string_view m_s;
    size_t m_at = 0;
};

UserTime Fail(std::string error)
{
    return {false, 0, std::move(error)};
}

UserTime Unreadable(std::string_view text)
{
    return Fail("「" + std::string(text) + "」は時刻として読めません");
}

// +1h30m, -5m, +90s, -2d
UserTime ReadRelative(Reader& r, std::string_view text, int64_t reference)
{
    const int64_t sign = r.Take('-') ? -1 : (r.Take('+'), 1);
    int64_t seconds = 0;
    do {
        // Each round reads one number and its unit: +1h30m adds 3600 and then 1800. A bare sign
        // fails here, as the body runs at least once.
        const int64_t n = r.Number(1, 9);
        int64_t unit = 0;
        switch (r.Peek()) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = kSecondsPerDay; break;
        }
        if (n < 0 || unit == 0)
            return Unreadable(text);
        r.Take(r.Peek());
        // Tested after every term, so the sum cannot overflow: nine digits of days add at most
        // about 8.6e13 seconds.
        if ((seconds += n * unit) > kLongestStep)
            return Fail(kTooLarge);
    } while (!r.AtEnd());
    if (reference == kNoStamp)
        return Fail(kNoReference);
    return {true, reference + sign * seconds * kMicrosPerSecond, {}};
}

// The date of the reference stamp in its own frame, in days since 1970-01-01.
int64_t ReferenceDay(int64_t reference, StampZone zone)
{
    const int64_t seconds = FloorDiv(reference, kMicrosPerSecond);
    switch (zone.kind) {
    case StampZoneKind::TimeOfDay: return FloorDiv(seconds, kSecondsPerDay);
    // The day depends on the frame: 20:00 UTC on 1 December is 05:00 on the 2nd at +09:00.
    case StampZoneKind::Offset: return FloorDiv(seconds + zone.offset, kSecondsPerDay);
    case StampZoneKind::Local: break;
    }
    return FloorDiv(seconds + CLocalZone::OffsetAt(seconds), kSecondsPerDay);
}

// [H]H:MM[:SS[.fraction]] into wall seconds of the day and micros; an
// error, or none.
std::string ReadClock(Reader& r, std::string_view text, int64_t& seconds, int64_t& micros)
{
    const int64_t hour = r.Number(1, 2);
    const int64_t minute = r.Take(':') ? r.Number(2, 2) : -1;
    int64_t second = 0;
    // Seconds may be missing, but a second colon must be followed by two digits.
    if (hour < 0 || minute < 0 || (r.Take(':') && (second = r.Number(2, 2)) < 0))
        return Unreadable(text).error;
    if (r.Take('.') || r.Take(',')) {
        const size_t from = r.Position();
        if ((micros = r.Number(1, 6)) < 0)
            return Unreadable(text).error;
        // Counts digits by position because leading zeros do not show in the value: .025 reads as
        // 25 over three digits and becomes 25000.
        for (size_t digits = r.Position() - from; digits < 6; ++digits)
            micros *= 10;
        r.Number(0, 64);  // digits past the microsecond
    }
    if (hour > 23 || minute > 59 || second > 60)
        return kOutOfRange;
    seconds = (hour * 60 + minute) * 60 + second;
    return {};
}

// Z, or an offset as +09:00 or +0900, into zone; false for anything else
// that stands there.
bool ReadTypedZone(Reader& r, StampZone& zone)
{
    if (r.Take('Z') || r.Take('z')) {
        zone = {StampZoneKind::Offset, 0};
    } else if (r.Peek() == '+' || r.Peek() == '-') {
        const int64_t sign = r.Take('-') ? -1 : (r.Take('+'), 1);
        const int64_t hours = r.Number(2, 2);
        r.Take(':');
        const int64_t minutes = r.Number(2, 2);
        if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59)
            return false;
        zone = {StampZoneKind::Offset, static_cast<int>(sign * (hours * 3600 + minutes * 60))};
    }
    // With no zone typed, zone keeps the caller's value; leftover text makes the result false.
    return r.AtEnd();
}

}  // namespace

UserTime ParseUserTime(std::string_view typed, int64_t reference, StampZone zone)
{
    const std::string text = Narrowed(typed);
    if (text.empty())
        return Fail(kEmpty);
    Reader r(text);
    if (r.Peek() == '+' || r.Peek() == '-')
        return ReadRelative(r, text, reference);

    // [YYYY-MM-DD[( |T)]][clock][zone]
    bool dated = false;
    int64_t days = 0;
    // A trial read: only four digits followed by - or / start a date. For 10:00 it stops at
    // position 2, and Rewind hands the hour to ReadClock.
    const int64_t first = r.Number(1, 4);
    if (first < 0)
        return Unreadable(text);
    if (r.Position() == 4 && (r.Peek() == '-' || r.Peek() == '/')) {
        const char sep = r.Peek();
        r.Take(sep);
        const int64_t month = r.Number(1, 2);
        const int64_t day = r.Take(sep) ? r.Number(1, 2) : -1;
        if (month < 0 || day < 0)
            return Unreadable(text);
        const int year = static_cast<int>(first);
        if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, static_cast<int>(month)))
            return Fail(kOutOfRange);
        if (!r.AtEnd() && !r.Take('T') && !r.Take(' '))
            return Unreadable(text);
        while (r.Take(' ')) {
        }
        dated = true;
        days = DaysFromCivil(year, static_cast<int>(month), static_cast<int>(day));
    } else {
        r.Rewind(0);
    }
    int64_t clock = 0, micros = 0;
    // A date alone, or a date with Z, means midnight, as clock and micros stay 0.
    if (!r.AtEnd() && r.Peek() != 'Z' && r.Peek() != 'z') {
        if (std::string error = ReadClock(r, text, clock, micros); !error.empty())
            return Fail(error);
    }
    // A zone typed after the time overrides the reference's.
    if (!ReadTypedZone(r, zone))
        return Unreadable(text);

    if (dated && zone.kind == StampZoneKind::TimeOfDay)
        return Fail(kNoDates);
    if (!dated) {
        if (reference == kNoStamp && zone.kind != StampZoneKind::TimeOfDay)
            return Fail(kNoReference);
        // Uses the zone after any typed override, so the day is the one seen in that frame. Day 0
        // keeps a bare time of day counted from midnight.
        days = reference == kNoStamp ? 0 : ReferenceDay(reference, zone);
    }
    const int64_t wall = days * kSecondsPerDay + clock;
    int64_t seconds = wall;
    if (zone.kind == StampZoneKind::Offset)
        seconds = wall - zone.offset;
    else if (zone.kind == StampZoneKind::Local)
        seconds = CLocalZone().ToUtc(wall);
    return {true, seconds * kMicrosPerSecond + micros, {}};
}
