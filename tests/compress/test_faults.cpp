// Damaged files give the text up to the fault and then say what and where;
// a cancelled pass stops between chunks with the text so far.
#include "compress_fixtures.h"

namespace {

// Built on the first call and kept for the whole run, so callers may hold references to the
// entries. Zlib is passed as it is; the other rows wrap their compressor in a lambda that adds a
// numeric argument.
const std::vector<FormatCase>& Damageable()
{
    static const std::vector<FormatCase> cases = {
        {"gzip", Compression::Gzip, [](const std::string& t) { return Concatenated(t, 200000, Gzip); }},
        {"zlib", Compression::Zlib, Zlib},
        {"zstd", Compression::Zstd, [](const std::string& t) { return Concatenated(t, 200000, Zstd); }},
        {"xz", Compression::Xz, [](const std::string& t) { return Xz(t, 100000); }},
        {"bzip2", Compression::Bzip2, [](const std::string& t) { return Bzip2(t, 1); }},
    };
    return cases;
}

// Runs the pass over compressed and checks that a reader gives the very
// bytes the pass gave.
PassRun PassAndReread(const std::string& compressed, Compression format)
{
    TempFile file(compressed);
    PassRun run;
    run.result = DecompressPass(
        file.Fd(), format,
        [&](const char* p, size_t n) {
            run.text.append(p, n);
            return true;
        },
        nullptr, SmallSteps());
    // The table counts decompressed bytes, and must cover exactly what the sink got even when the
    // pass ended in a fault.
    EXPECT_EQ(run.result.table->Size(), run.text.size());
    CompressedReader reader(run.result.table, file.Fd());
    EXPECT_TRUE(ReadAt(reader, 0, run.text.size()) == run.text) << "rereading what the pass gave";
    // Asks for 100 bytes where 10 are left and must get just those 10. A shorter text would wrap
    // the unsigned subtraction.
    if (run.text.size() > 10) {
        EXPECT_EQ(ReadAt(reader, run.text.size() - 10, 100), run.text.substr(run.text.size() - 10));
    }
    return run;
}

TEST(DamagedFile, TruncatedGivesEveryWholeByteThenWhereItEnds)
{
    const std::string text = LogText(800000);
    for (const FormatCase& c : Damageable()) {
        SCOPED_TRACE(c.name);
        const std::string whole = c.compress(text);
        const std::string cut = whole.substr(0, whole.size() * 6 / 10);
        const PassRun run = PassAndReread(cut, c.format);
        EXPECT_EQ(run.result.status, PassStatus::Truncated);
        EXPECT_EQ(run.result.fault, cut.size());
        EXPECT_EQ(PassMessage(run.result),
                  "圧縮ファイルが途中で終わっています (オフセット " + std::to_string(cut.size()) + ")");
        // A loose lower bound, 266666 for a text of 800000 bytes, that lets a format hold back a
        // block it could not finish. The comparison below then checks each byte that was given.
        EXPECT_GT(run.text.size(), text.size() / 3);
        EXPECT_TRUE(run.text == text.substr(0, run.text.size()));
    }
}

TEST(DamagedFile, CorruptGivesTheTextBeforeTheFaultThenWhereItIs)
{
    const std::string text = LogText(800000);
    for (const FormatCase& c : Damageable()) {
        SCOPED_TRACE(c.name);
        std::string damaged = c.compress(text);
        const size_t at = damaged.size() * 7 / 10;
        // Changes 16 bytes in a row from 70 percent of the file on. XOR with a nonzero value
        // alters every one of them, whatever it held.
        for (size_t i = at; i < at + 16; ++i)
            damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        const PassRun run = PassAndReread(damaged, c.format);
        EXPECT_EQ(run.result.status, PassStatus::Corrupt) << PassMessage(run.result);
        // A decoder may notice the damage only later, say at a checksum, so the offset is held to
        // a range from the first changed byte to the end of the file.
        EXPECT_GE(run.result.fault, at);
        EXPECT_LE(run.result.fault, damaged.size());
        EXPECT_EQ(PassMessage(run.result),
                  "圧縮ファイルが途中で壊れています (オフセット " + std::to_string(run.result.fault) + ")");
        // Only the first half is compared, because bytes decoded out of the damaged part may be
        // given before the fault shows.
        EXPECT_GE(run.text.size(), text.size() / 2);
        EXPECT_TRUE(run.text.substr(0, text.size() / 2) == text.substr(0, text.size() / 2));
    }
}

// After the last member: zero bytes that pad a gzip file are no fault, and
// anything else is one, though the text before it is whole.
TEST(DamagedFile, WhatFollowsTheLastMember)
{
    const std::string text = LogText(100000);
    // xz stream padding comes in multiples of four bytes, so 8 zeros are accepted and 3 are
    // Corrupt, while bzip2 accepts 5. The row with 9 zeros and an x shows that padding does not
    // end the check of what follows.
    const struct {
        const char* name;
        Compression format;
        std::string file;
        PassStatus status;
    } cases[] = {
        {"gzip, zeros", Compression::Gzip, Gzip(text) + std::string(700, '\0'), PassStatus::Complete},
        {"gzip, garbage", Compression::Gzip, Gzip(text) + "garbage", PassStatus::Corrupt},
        {"gzip, zeros then garbage", Compression::Gzip, Gzip(text) + std::string(9, '\0') + "x", PassStatus::Corrupt},
        {"zstd, garbage", Compression::Zstd, Zstd(text) + "garbage", PassStatus::Corrupt},
        {"xz, padding", Compression::Xz, Xz(text) + std::string(8, '\0'), PassStatus::Complete},
        {"xz, odd padding", Compression::Xz, Xz(text) + std::string(3, '\0'), PassStatus::Corrupt},
        {"bzip2, zeros", Compression::Bzip2, Bzip2(text) + std::string(5, '\0'), PassStatus::Complete},
        {"bzip2, garbage", Compression::Bzip2, Bzip2(text) + "garbage", PassStatus::Corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PassRun run = PassAndReread(c.file, c.format);
        EXPECT_EQ(run.result.status, c.status) << PassMessage(run.result);
        // Holds for the Corrupt rows too, since their fault lies behind the last byte of text.
        EXPECT_TRUE(run.text == text);
    }
}

// A file cut short after the pass: what is still there reads as before, and
// what is gone fails to read instead of reading as something else.
TEST(DamagedFile, FileCutAfterThePassFailsToReadWhatIsGone)
{
    const std::string text = LogText(800000);
    for (const FormatCase& c : Damageable()) {
        SCOPED_TRACE(c.name);
        const std::string compressed = c.compress(text);
        TempFile file(compressed);
        const PassResult result = DecompressPass(file.Fd(), c.format, [](const char*, size_t) { return true; },
                                                 nullptr, SmallSteps());
        // The table has to cover the whole text, or the last read below could fail for another
        // reason than the cut.
        ASSERT_EQ(result.status, PassStatus::Complete);
        ASSERT_EQ(ftruncate(file.Fd(), static_cast<off_t>(compressed.size() / 2)), 0);
        CompressedReader reader(result.table, file.Fd());
        EXPECT_EQ(ReadAt(reader, 1000, 5000), text.substr(1000, 5000));
        std::string buf(5000, '\0');
        // The last 5000 bytes need the half that is gone, and the answer is -1 instead of a short
        // count.
        EXPECT_EQ(reader.Read(buf.data(), text.size() - 5000, 5000), -1);
    }
}

TEST(DamagedFile, CancelledPassStopsWithTheTextSoFar)
{
    const std::string text = LogText(2 << 20);
    const std::string compressed = Gzip(text);
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "decoding ahead" : "decoding inline");
        PassOptions options = SmallSteps();
        options.decodeAhead = ahead;
        // By the flag, and by the sink's answer.
        for (bool byFlag : {true, false}) {
            TempFile file(compressed);
            std::atomic<bool> cancel{false};
            std::string given;
            const PassResult result = DecompressPass(
                file.Fd(), Compression::Gzip,
                [&](const char* p, size_t n) {
                    given.append(p, n);
                    // One way is tested at a time: with byFlag the sink sets the flag and keeps
                    // answering true; without it the flag stays false and the answer turns false
                    // at 100000 bytes.
                    cancel = byFlag && given.size() >= 100000;
                    return byFlag || given.size() < 100000;
                },
                &cancel, options);
            EXPECT_EQ(result.status, PassStatus::Cancelled);
            EXPECT_EQ(PassMessage(result), "");
            // At most 99999 bytes are in before the chunk that crosses the mark, so the total
            // stays within 99999 + options.chunk when no chunk follows it.
            EXPECT_LT(given.size(), 100000 + options.chunk);
            EXPECT_TRUE(given == text.substr(0, given.size()));
            EXPECT_EQ(result.table->Size(), given.size());
            CompressedReader reader(result.table, file.Fd());
            // Asks for the whole text, and the table ends the read at what was given.
            EXPECT_TRUE(ReadAt(reader, 0, text.size()) == given);
        }
    }
}

}  // namespace
