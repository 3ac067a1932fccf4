// Three small logs merged by time against the merge written out by hand,
// and again after each of them grows, also with records older than the
// merged end; the order of a grown set against its merge from scratch; and
// files that outgrow their entries.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "stamp_fixture.h"
#include "timestamp/merge_order.h"
#include "timestamp/records.h"
#include "timestamp/stamp_detect.h"
#include "timestamp/stamp_parser.h"

namespace {

// A log as records: each record's lines and its stamp, the rule of records
// applied to its lines.
struct Log {
    std::vector<std::string> records;
    std::vector<int64_t> stamps;

    void Add(std::string_view text, CStampParser& parser)
    {
        for (std::string_view line : Lines(text)) {
            const int64_t stamp = parser.Parse(line);
            if (records.empty() || StartsRecord(static_cast<int>(records.size()), stamp)) {
                records.emplace_back(line);
                stamps.push_back(stamp);
            } else {
                records.back() += "\n" + std::string(line);
            }
        }
    }
};

class MergeOrderTest : public ::testing::Test {
protected:
    void SetUp() override { UseZone("UTC0"); }

    void Add(int file, std::string_view text)
    {
        const size_t before = m_logs[file].stamps.size();
        m_logs[file].Add(text, m_parser);
        m_added[file].assign(m_logs[file].stamps.begin() + before, m_logs[file].stamps.end());
    }
    std::vector<std::span<const int64_t>> Added()
    {
        std::vector<std::span<const int64_t>> added;
        for (std::vector<int64_t>& a : m_added)
            added.emplace_back(a);
        return added;
    }
    void Extend()
    {
        ASSERT_TRUE(m_order.Extend(Added(), [this](int file, uint32_t record) { return m_logs[file].stamps[record]; }));
        for (std::vector<int64_t>& a : m_added)
            a.clear();
    }
    // The merged records' names (the last word of their first lines).
    std::string Names() const
    {
        std::string names;
        for (size_t i = 0; i < m_order.Size(); ++i) {
            const MergedRecord r = m_order.At(i);
            const std::string& text = m_logs[r.file].records[r.record];
            const std::string first = text.substr(0, text.find('\n'));
            names += (i ? " " : "") + first.substr(first.rfind(' ') + 1);
        }
        return names;
    }
    // The merged text, each record marked with its file's letter.
    std::string Merged() const
    {
        std::string text;
        for (size_t i = 0; i < m_order.Size(); ++i) {
            const MergedRecord r = m_order.At(i);
            text += std::string(1, char('a' + r.file)) + ": " + m_logs[r.file].records[r.record] + "\n";
        }
        return text;
    }

    CStampParser m_parser{{StampKind::Iso8601, 0, kDetectReach}};
    Log m_logs[3];
    std::vector<int64_t> m_added[3];
    CMergeOrder m_order;
};

}  // namespace

TEST_F(MergeOrderTest, ThreeLogsMergeAsWrittenByHandAndAfterEachGrows)
{
    Add(0,
        "2026-12-01 10:00:00 a1\n"
        "2026-12-01 10:00:02 a2\n"
        "  continued\n"
        "2026-12-01 10:00:04 a3\n");
    Add(1,
        "2026-12-01 10:00:01 b1\n"
        "2026-12-01 10:00:02 b2\n"
        "2026-12-01 10:00:05 b3\n");
    Add(2,
        "before any stamp c0\n"
        "2026-12-01 10:00:03 c1\n"
        "2026-12-01 10:00:03 c2\n");
    ASSERT_TRUE(m_order.Build(Added()));
    for (std::vector<int64_t>& a : m_added)
        a.clear();
    EXPECT_EQ(Merged(),
              "c: before any stamp c0\n"
              "a: 2026-12-01 10:00:00 a1\n"
              "b: 2026-12-01 10:00:01 b1\n"
              "a: 2026-12-01 10:00:02 a2\n  continued\n"
              "b: 2026-12-01 10:00:02 b2\n"
              "c: 2026-12-01 10:00:03 c1\n"
              "c: 2026-12-01 10:00:03 c2\n"
              "a: 2026-12-01 10:00:04 a3\n"
              "b: 2026-12-01 10:00:05 b3\n");

    // a grows past the end; c with a record older than the end; b with one
    // equal to its last and one past the end; then all three at once, c
    // stepping back (its records keep their order).
    struct Growth {
        const char* texts[3];
        const char* merged;
    } const growths[] = {
        {{"2026-12-01 10:00:06 a4\n", "", ""}, "c0 a1 b1 a2 b2 c1 c2 a3 b3 a4"},
        {{"", "", "2026-12-01 10:00:04 c3\n"}, "c0 a1 b1 a2 b2 c1 c2 a3 c3 b3 a4"},
        {{"", "2026-12-01 10:00:05 b4\n2026-12-01 10:00:07 b5\n", ""}, "c0 a1 b1 a2 b2 c1 c2 a3 c3 b3 b4 a4 b5"},
        {{"2026-12-01 10:00:08 a5\n", "2026-12-01 10:00:08 b6\n", "2026-12-01 10:00:03 c4\n"},
         "c0 a1 b1 a2 b2 c1 c2 a3 c3 c4 b3 b4 a4 b5 a5 b6"},
    };
    for (const Growth& g : growths) {
        SCOPED_TRACE(g.merged);
        for (int file = 0; file < 3; ++file)
            Add(file, g.texts[file]);
        Extend();
        EXPECT_EQ(Names(), g.merged);
    }
    EXPECT_EQ(m_order.RecordsOf(1), 6u);
}

TEST(MergeOrder, GrowingFilesInOrderGiveTheirMergeFromScratch)
{
    std::mt19937 rnd(3);
    const int files = 5;
    std::vector<std::vector<int64_t>> stamps(files);
    CMergeOrder grown;
    ASSERT_TRUE(grown.Build(std::vector<std::span<const int64_t>>(files)));
    for (int round = 0; round < 40; ++round) {
        // Each file adds a few records from its last stamp on; some of them
        // are older than the merged end, some equal to another file's.
        std::vector<std::vector<int64_t>> added(files);
        for (int f = 0; f < files; ++f) {
            int64_t last = stamps[f].empty() ? 0 : stamps[f].back();
            for (int n = static_cast<int>(rnd() % 4); n > 0; --n)
                added[f].push_back(last += rnd() % 3 * 5);
            stamps[f].insert(stamps[f].end(), added[f].begin(), added[f].end());
        }
        std::vector<std::span<const int64_t>> spans(added.begin(), added.end());
        ASSERT_TRUE(grown.Extend(spans, [&](int f, uint32_t r) { return stamps[f][r]; }));
        CMergeOrder scratch;
        ASSERT_TRUE(scratch.Build(std::vector<std::span<const int64_t>>(stamps.begin(), stamps.end())));
        ASSERT_EQ(grown.Size(), scratch.Size());
        for (size_t i = 0; i < scratch.Size(); ++i)
            ASSERT_EQ(grown.At(i), scratch.At(i)) << round << " " << i;
    }
}

TEST(MergeOrder, AFileThatOutgrowsItsEntriesIsRefused)
{
    // Two files leave 31 bits to number records: 2^31 + 1 records do not fit.
    // Their stamps lie in a mapping that is never read, since only the
    // count is looked at before the merge is refused.
    const size_t count = (size_t(1) << 31) + 1;
    void* area = mmap(nullptr, count * sizeof(int64_t), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        GTEST_SKIP() << "no room for the mapping";
    const std::span<const int64_t> tooMany(static_cast<const int64_t*>(area), count);
    const int64_t stamp = 0;
    const std::span<const int64_t> one(&stamp, 1);
    CMergeOrder order;
    const std::span<const int64_t> files[] = {one, tooMany};
    EXPECT_FALSE(order.Build(files));
    EXPECT_EQ(order.Size(), 0u);
    const std::span<const int64_t> fine[] = {one, one};
    ASSERT_TRUE(order.Build(fine));
    const std::span<const int64_t> grow[] = {{}, tooMany};
    EXPECT_FALSE(order.Extend(grow, [](int, uint32_t) { return int64_t(0); }));
    EXPECT_EQ(order.Size(), 2u);
    munmap(area, count * sizeof(int64_t));
}
