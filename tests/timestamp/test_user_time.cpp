// The times a user types to jump to, against the reference stamp of the
// caret's line in each of the frames a stamp may give it.
#include <gtest/gtest.h>

#include "stamp_fixture.h"
#include "timestamp/user_time.h"

namespace {

// Stamps count microseconds, so a minute is 60,000,000. The LL suffix keeps these products in 64
// bits, where an hour (3.6 billion) would overflow a 32-bit int.
constexpr int64_t kMinute = 60LL * 1000000;
constexpr int64_t kHour = 60 * kMinute;

// The default frame is the machine's own zone, so what it means depends on the UseZone call that
// opens each test.
const StampZone kLocal{};
const StampZone kPlusOne{StampZoneKind::Offset, 3600};
const StampZone kDayless{StampZoneKind::TimeOfDay, 0};

// This one follows the typed text in 「」 brackets; the two below are whole messages.
constexpr const char* kUnreadable = "は時刻として読めません";
constexpr const char* kOutOfRange = "日付または時刻の値が正しくありません";
constexpr const char* kNoReference = "基準となる行に時刻がありません";

}  // namespace

// Each row gives a typed text, the stamp and frame of the caret's line, and the instant expected
// in UTC. A date alone means its midnight in the frame: 2026-12-02 in Tokyo is 15:00 UTC on the
// 1st.
TEST(UserTime, TypedTimesReadInTheReferencesFrame)
{
    // POSIX zones count westward, so JST-9 is nine hours ahead of UTC.
    UseZone("JST-9");
    const int64_t ref = Utc("2026-12-01 01:00:00");   // 10:00 in Tokyo
    // The missing day is taken from the reference in its own frame, not in UTC. Here that is
    // already the 2nd, so a typed 10:00 becomes 09:00 UTC on the 2nd.
    const int64_t late = Utc("2026-12-01 23:30:00");  // 00:30 on the 2nd at +01:00
    const int64_t tenAm = 10 * kHour;                 // a time of day alone
    struct Case {
        const char* text;
        // It may be kNoStamp when the text has its own date, or when the frame has no days.
        int64_t reference;
        StampZone zone;
        int64_t stamp;
    } const cases[] = {
        {"10:00", ref, kLocal, Utc("2026-12-01 01:00:00")},
        {"10:00:30", ref, kLocal, Utc("2026-12-01 01:00:30")},
        {"9:05:30.25", ref, kLocal, Utc("2026-12-01 00:05:30.25")},
        {" 23:59:59,999999 ", ref, kLocal, Utc("2026-12-01 14:59:59.999999")},
        {"2026-12-01 10:00:00", ref, kLocal, Utc("2026-12-01 01:00:00")},
        {"2026-12-01T10:00", kNoStamp, kLocal, Utc("2026-12-01 01:00:00")},
        {"2026-12-02", ref, kLocal, Utc("2026-12-01 15:00:00")},
        {"2026-12-01 10:00Z", ref, kLocal, Utc("2026-12-01 10:00:00")},
        {"2026-12-01 10:00+01:00", ref, kLocal, Utc("2026-12-01 09:00:00")},
        {"-5m", ref, kLocal, ref - 5 * kMinute},
        {"+1h", ref, kLocal, ref + kHour},
        {"+90s", ref, kLocal, ref + 90 * 1000000},
        {"-2d", ref, kLocal, ref - 48 * kHour},
        {"+1h30m", ref, kLocal, ref + 90 * kMinute},
        {"\xEF\xBC\x91\xEF\xBC\x90\xEF\xBC\x9A\xEF\xBC\x90\xEF\xBC\x90", ref, kLocal, ref},  // full-width 10:00
        {"\xEF\xBC\x8D\xEF\xBC\x95\xEF\xBD\x8D", ref, kLocal, ref - 5 * kMinute},             // full-width -5m
        {"10:00", late, kPlusOne, Utc("2026-12-02 09:00:00")},
        {"2026-12-01 10:00", late, kPlusOne, Utc("2026-12-01 09:00:00")},
        {"11:00", tenAm, kDayless, 11 * kHour},
        {"11:00", kNoStamp, kDayless, 11 * kHour},
        {"-5m", tenAm, kDayless, tenAm - 5 * kMinute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const UserTime t = ParseUserTime(c.text, c.reference, c.zone);
        ASSERT_TRUE(t.ok) << t.error;
        EXPECT_EQ(t.stamp, c.stamp);
    }
}

// Text of the wrong shape is quoted back, while text of the right shape with an impossible value
// gets the range message: 10:0 is unreadable, 10:60 is out of range.
TEST(UserTime, MistakesSayWhatIsWrong)
{
    UseZone("JST-9");
    const int64_t ref = Utc("2026-12-01 01:00:00");
    // A missing reference is an error for a bare time only in a frame with days. The last row has
    // a reference, 0, and fails because its frame cannot take a date.
    struct Case {
        const char* text;
        int64_t reference;
        StampZone zone;
        std::string error;
    } const cases[] = {
        {"", ref, kLocal, "時刻を入力してください"},
        {"  ", ref, kLocal, "時刻を入力してください"},
        {"abc", ref, kLocal, std::string("「abc」") + kUnreadable},
        {"10:0", ref, kLocal, std::string("「10:0」") + kUnreadable},
        {"10:00 foo", ref, kLocal, std::string("「10:00 foo」") + kUnreadable},
        {"+5x", ref, kLocal, std::string("「+5x」") + kUnreadable},
        {"-", ref, kLocal, std::string("「-」") + kUnreadable},
        {"2026-12", ref, kLocal, std::string("「2026-12」") + kUnreadable},
        {"25:00", ref, kLocal, kOutOfRange},
        {"10:60", ref, kLocal, kOutOfRange},
        {"2026-13-01", ref, kLocal, kOutOfRange},
        {"2026-02-29 10:00", ref, kLocal, kOutOfRange},
        {"-5m", kNoStamp, kLocal, kNoReference},
        {"10:00", kNoStamp, kLocal, kNoReference},
        {"+999999999d", ref, kLocal, "時刻の差が大きすぎます"},
        {"2026-12-01 10:00", 0, kDayless, "このﾌｧｲﾙの時刻には日付がありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const UserTime t = ParseUserTime(c.text, c.reference, c.zone);
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.error, c.error);
    }
}
