// A sparse file of more than 4 GiB: offsets past every 32-bit limit stay
// exact, for the index, for reading and for appending.
#include "doc_files.h"

namespace {

using HugeFile = DocFiles;

TEST_F(HugeFile, OffsetsPastFourGiBStayExact)
{
    // "first" CR LF, zeros up to an LF just past 4 GiB, "after" CR LF, zeros, LF.
    const int64_t lf1 = 4 * kGiB + 50000, after = lf1 + 1, lf2 = 4 * kGiB + 200000;
    std::string path = Path("huge.txt");
    ASSERT_TRUE(WriteSparse(path, {{0, "first\r\n"}, {lf1, "\nafter\r\n"}, {lf2, "\n"}}));

    CDoc doc(m_host);
    ASSERT_TRUE(OpenWhole(doc, path));
    const int64_t run1 = Pieces(lf1 - 7), run2 = Pieces(lf2 - (after + 7));
    const int afterLine = static_cast<int>(1 + run1);
    ASSERT_EQ(doc.m_nLines, 1 + run1 + 1 + run2);
    EXPECT_EQ(doc.LineOffset(Row(afterLine)), after);
    EXPECT_EQ(doc.LineOffset(Row(doc.m_nLines)), lf2 + 1);
    // The piece that holds the 4 GiB mark, and the one after it.
    const int straddle = static_cast<int>(1 + (4 * kGiB - 7) / kMaxLineText);
    EXPECT_EQ(doc.LineOffset(Row(straddle)), 7 + (straddle - 1) * int64_t(kMaxLineText));
    EXPECT_EQ(doc.LineOffset(Row(straddle + 1)), 7 + straddle * int64_t(kMaxLineText));

    char buf[kLineBuffer];
    ASSERT_EQ(doc.ReadLine(buf, Row(afterLine)), 1);
    EXPECT_STREQ(buf, "after");
    ASSERT_EQ(doc.ReadLine(buf, Row(afterLine - 1)), 1);
    EXPECT_EQ(std::string(buf), std::string((lf1 - 7) - (run1 - 1) * kMaxLineText, '\xFF'));
    ASSERT_EQ(doc.ReadLine(buf, Row(0)), 1);
    EXPECT_STREQ(buf, "first");

    ASSERT_EQ(doc.Append("appended\r\n"), 1);
    EXPECT_EQ(doc.LineOffset(Row(doc.m_nLines - 1)), lf2 + 1);
    ASSERT_EQ(doc.ReadLine(buf, Row(doc.m_nLines - 1)), 1);
    EXPECT_STREQ(buf, "appended");
    EXPECT_TRUE(m_host.errors.empty());
}

}  // namespace

namespace {

TEST_F(HugeFile, ShortLinesAcrossFourGiBGetTheSameRowsInPieces)
{
    // Zeros, then short lines from just before 4 GiB to just past it.
    std::string lines;
    for (int i = 0; i < 100000; ++i)
        lines += i % 3 ? "ab\n" : "c\r\n";
    std::string path = Path("huge.txt");
    ASSERT_TRUE(WriteSparse(path, {{4 * kGiB - 150000, "\n" + lines}}));
    std::vector<int64_t> rows[2];
    for (int threads : {1, 4}) {
        CDoc doc(m_host);
        doc.SetIndexThreads(threads, 1 << 20);
        ASSERT_TRUE(OpenWhole(doc, path));
        rows[threads > 1] = DocOffsets(doc);
    }
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_GT(rows[0].back(), 4 * kGiB);
}

}  // namespace
