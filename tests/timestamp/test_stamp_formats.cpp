// Each kind of stamp as logs write it, with prefixes, lines without a stamp,
// zones, fractions, a year boundary and stamps out of order: the format the
// first lines give, each line's stamp under it, and the search for every
// stamp of the log.
#include <gtest/gtest.h>

#include <algorithm>

#include "stamp_fixture.h"
#include "timestamp/stamp_detect.h"
#include "timestamp/stamp_parser.h"
#include "timestamp/time_search.h"

namespace {

constexpr int64_t kNone = kNoStamp;
// The LL keeps the product in 64 bits: 3600000000 does not fit a 32-bit int.
constexpr int64_t kMicrosPerHour = 3600LL * 1000000;

// A time of day in microseconds since midnight, with no date or zone applied: Clock(10, 0, 1) is
// 36001 seconds, or 36001000000. The 60LL makes the whole sum 64 bits wide.
int64_t Clock(int h, int m, int s, int micros = 0)
{
    return ((h * 60LL + m) * 60 + s) * 1000000 + micros;
}

// One log with the format its lines must give and the stamp of each line, kNone where the line has
// none under that format. The stamps must match the lines of text in number and order.
struct FormatCase {
    const char* name;
    const char* text;
    StampKind kind;
    std::vector<int64_t> stamps;  // one a line
    // Seconds since the epoch, not microseconds like the stamps. Syslog lines carry no year, so
    // that case sets it: with a file time of 2 January 2027, "Dec 31" falls in 2026 and "Jan  1"
    // in 2027.
    int64_t fileTime = 0;
};

// Expected values follow a few rules worth keeping in new cases. A zone in the line wins over JST:
// 10:00-05:00 is 15:00 UTC. Digits past the microsecond are dropped, so .123456789 gives .123456.
// A line that fits another kind, or names a day that does not exist, has no stamp. Three ISO lines
// out of five are enough to settle the format, while two against two give StampKind::None.
std::vector<FormatCase> Cases()
{
    // The zone is JST (UTC+9) throughout: a stamp without a zone is 9 hours
    // ahead of UTC.
    return {
        {"iso_local_millis",
         "2026-12-01 10:00:00.123 INFO start\n"
         "2026-12-01 10:00:01.000 WARN slow\n",
         StampKind::Iso8601,
         {Utc("2026-12-01 01:00:00.123"), Utc("2026-12-01 01:00:01")}},
        {"iso_variants",
         "2026-12-01T10:00:00Z a\n"
         "2026-12-01T10:00:00.5+09:00 b\n"
         "2026-12-01 10:00:00,123456789 +0900 c\n"
         "2026-12-01T10:00-05:00 d\n"
         "2026-12-01 10:00:00 UTC e\n"
         "2026/12/01 10:00:00.1 f\n"
         "2026-12-01T10:00:00+0530 g\n",
         StampKind::Iso8601,
         {Utc("2026-12-01 10:00:00"), Utc("2026-12-01 01:00:00.5"), Utc("2026-12-01 01:00:00.123456"),
          Utc("2026-12-01 15:00:00"), Utc("2026-12-01 10:00:00"), Utc("2026-12-01 01:00:00.1"),
          Utc("2026-12-01 04:30:00")}},
        {"iso_after_prefixes_with_a_stack_trace",
         "h 2026-12-01 10:00:00 INFO a\n"
         "[main] INFO 2026-12-01 10:00:01 b\n"
         "java.lang.IllegalStateException: timed out at 10:00:09\n"
         "\tat com.example.Main.run(Main.java:10)\n"
         "host-a 2026-12-01 10:00:02 c\n",
         StampKind::Iso8601,
         {Utc("2026-12-01 01:00:00"), Utc("2026-12-01 01:00:01"), kNone, kNone, Utc("2026-12-01 01:00:02")}},
        {"journal_short_iso",
         "2026-12-01T10:00:00+0100 host sshd[1]: a\n"
         "2026-12-01T10:00:01+0100 host sshd[1]: b\n",
         StampKind::JournalIso,
         {Utc("2026-12-01 09:00:00"), Utc("2026-12-01 09:00:01")}},
        {"syslog_into_the_next_year",
         "Dec 31 23:59:59 host app: a\n"
         "Jan  1 00:00:00 host app: b\n"
         "Jan 01 00:00:01.250 host app: c\n"
         "Jan 1 00:00:02 host app: backup of 2026-12-31 10:00:00 done\n",
         StampKind::Syslog,
         {Utc("2026-12-31 14:59:59"), Utc("2026-12-31 15:00:00"), Utc("2026-12-31 15:00:01.25"),
          Utc("2026-12-31 15:00:02")},
         Utc("2027-01-02 00:00:00") / 1000000},
        {"common_log",
         "127.0.0.1 - - [01/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 2326\n"
         "10.0.0.123 - frank [01/Dec/2026:10:00:01 -0700] \"GET /a HTTP/1.1\" 404 0\n"
         "::1 - - [01/Dec/2026:19:00:02] \"GET /b HTTP/1.1\" 200 1\n",
         StampKind::CommonLog,
         {Utc("2026-12-01 10:00:00"), Utc("2026-12-01 17:00:01"), Utc("2026-12-01 10:00:02")}},
        {"time_of_day",
         "10:00:00.123 [main] start\n"
         "10:00:01 [main] next\n"
         "   retried 3 times\n",
         StampKind::TimeOfDay,
         {Clock(10, 0, 0, 123000), Clock(10, 0, 1), kNone}},
        {"epoch_seconds",
         "1733047200 a\n"
         "1733047200.250 b\n"
         "x 1733047201 not at the start\n",
         StampKind::EpochSeconds,
         {1733047200000000, 1733047200250000, kNone}},
        {"epoch_millis",
         "1733047200123 a\n"
         "1733047200124.5 b\n",
         StampKind::EpochMillis,
         {1733047200123000, 1733047200124500}},
        {"equal_and_out_of_order",
         "2026-12-01 10:00:02 a\n"
         "2026-12-01 10:00:01 b\n"
         "2026-12-01 10:00:01 c\n"
         "2026-12-01 10:00:03 d\n",
         StampKind::Iso8601,
         {Utc("2026-12-01 01:00:02"), Utc("2026-12-01 01:00:01"), Utc("2026-12-01 01:00:01"),
          Utc("2026-12-01 01:00:03")}},
        {"most_lines_agree",
         "2026-12-01 10:00:00 a\n"
         "10:00:05 a time alone\n"
         "2026-02-30 10:00:00 no such day\n"
         "2026-12-01 10:00:01 b\n"
         "2026-12-01 10:00:02 c\n",
         StampKind::Iso8601,
         {Utc("2026-12-01 01:00:00"), kNone, kNone, Utc("2026-12-01 01:00:01"), Utc("2026-12-01 01:00:02")}},
        {"no_agreement",
         "2026-12-01 10:00:00 a\n"
         "2026-12-01 10:00:01 b\n"
         "Dec  1 10:00:02 host c\n"
         "Dec  1 10:00:03 host d\n",
         StampKind::None,
         {kNone, kNone, kNone, kNone}},
        {"not_a_log",
         "just some text\n"
         "with 12 numbers, 2026 years and 10:00 o'clock\n"
         "\n",
         StampKind::None,
         {kNone, kNone, kNone}},
    };
}

// Tells whether the stamps never step back, passing over lines without one; equal neighbours are
// in order. Starting from kNone works only while that value is not above a real stamp.
bool Ordered(const std::vector<int64_t>& stamps)
{
    int64_t last = kNone;
    for (int64_t s : stamps)
        if (s != kNone) {
            if (s < last)
                return false;
            last = s;
        }
    return true;
}

}  // namespace

TEST(StampFormats, EachKindIsFoundReadAndSearchedInItsLines)
{
    // Must come before the parsers read a line, as stamps without a zone are taken in the
    // process's zone. The expected values from Utc do not depend on it.
    UseZone("JST-9");
    for (const FormatCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string_view> lines = Lines(c.text);
        // Keeps the index into c.stamps below within range.
        ASSERT_EQ(lines.size(), c.stamps.size());
        const StampFormat format = DetectStampFormat(lines);
        EXPECT_EQ(format.kind, c.kind) << StampKindName(format.kind);
        // One parser reads the whole case in order and then serves the searches, which go back to
        // earlier rows. A line must therefore give the same stamp whatever was read before it,
        // also across the syslog year change.
        CStampParser parser(format, c.fileTime);
        std::vector<int64_t> stamps;
        for (std::string_view line : lines)
            stamps.push_back(parser.Parse(line));
        EXPECT_EQ(stamps, c.stamps);

        // Every stamp, a moment after it, and times before and after all.
        const int rows = static_cast<int>(lines.size());
        std::vector<int64_t> targets;
        // Cases without any stamp add no targets, so nothing is searched in them.
        for (int64_t s : c.stamps)
            if (s != kNone)
                targets.insert(targets.end(), {s, s + 1, s - kMicrosPerHour, s + kMicrosPerHour});
        for (int64_t target : targets) {
            const TimeSearch found = FindTime(rows, target, [&](int row) { return parser.Parse(lines[row]); });
            // The answer by plain scan: the first row stamped at or after target, or rows if there
            // is none. In time_of_day, one microsecond past 10:00:00.123 gives row 1, and one past
            // 10:00:01 gives 3, not the unstamped row 2.
            const int first = static_cast<int>(
                std::find_if(c.stamps.begin(), c.stamps.end(), [&](int64_t s) { return s != kNone && s >= target; })
                - c.stamps.begin());
            if (Ordered(c.stamps)) {
                // With stamps in order the search must agree with the scan exactly and must not
                // report disorder.
                EXPECT_EQ(found.row, first) << target;
                EXPECT_FALSE(found.unordered);
            } else if (found.row < rows) {
                // Out of order, the search may settle on another row than the scan does, so only
                // this is asked of it: a row it returns is not earlier than the target. Returning
                // rows is accepted as well.
                EXPECT_GE(c.stamps[found.row], target);
            }
        }
    }
}

TEST(StampFormats, AChosenKindIsPlacedWhereTheLinesCarryIt)
{
    UseZone("UTC0");
    const std::vector<std::string_view> lines = Lines("2026-12-01 10:00:00 a\n2026-12-01 10:00:01 b\n");
    const StampFormat format = PlaceStampFormat(StampKind::TimeOfDay, lines);
    // "2026-12-01 " takes 11 characters, so the clock starts at offset 11, and the last value lies
    // kReachSlack beyond that.
    EXPECT_EQ(format, (StampFormat{StampKind::TimeOfDay, 11, 11 + kReachSlack}));
    CStampParser parser(format);
    StampZone zone;
    // Read as a time of day, the line's date plays no part: the stamp is only the microseconds
    // since midnight, and zone reports that kind.
    EXPECT_EQ(parser.Parse(lines[1], &zone), Clock(10, 0, 1));
    EXPECT_EQ(zone.kind, StampZoneKind::TimeOfDay);
    // Off reads nothing; a kind no line carries is looked for anywhere near
    // the start.
    EXPECT_EQ(CStampParser(PlaceStampFormat(StampKind::None, lines)).Parse(lines[0]), kNoStamp);
    // The chosen kind is kept although these lines hold no syslog stamp; it is not swapped for the
    // ISO kind they do carry.
    EXPECT_EQ(PlaceStampFormat(StampKind::Syslog, lines), (StampFormat{StampKind::Syslog, 0, kDetectReach}));
}

TEST(StampFormats, DetectionLooksAtABoundedStartWhateverItIsGiven)
{
    // A stamp on every line past the first 64 KiB is not looked at: a file
    // of long lines without stamps has none.
    const std::string filler(4000, 'x');
    // Twenty lines of 4000 characters are 80000 bytes, so the first stamped line begins well past
    // 65536.
    std::vector<std::string> text(20, filler);
    for (int i = 0; i < 1000; ++i)
        text.push_back("2026-12-01 10:00:00 late");
    // The views point into the strings of text, so they are taken only after the last push_back,
    // which could move the strings.
    std::vector<std::string_view> lines(text.begin(), text.end());
    EXPECT_FALSE(DetectStampFormat(lines).IsOn());
    // Drops the views of the filler lines only. The same stamped lines now come first and are
    // recognised, which shows that their position alone kept them from being found.
    lines.erase(lines.begin(), lines.begin() + 20);
    EXPECT_EQ(DetectStampFormat(lines).kind, StampKind::Iso8601);
}
