// Every format, in one piece and in several, over texts of every kind: the
// pass gives exactly the text, and reads at every checkpoint, at the edges
// of the cached runs, at random places, forward and backward give exactly
// its bytes.
#include "compress_fixtures.h"

#include "compress/decoder.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

struct TextCase {
    const char* name;
    std::string text;
};

const std::vector<TextCase>& Texts()
{
    static const std::vector<TextCase> texts = {
        {"short lines", LogText(600000)},
        {"long lines", LongLines(500000)},
        {"CR LF", LogText(400000, "\r\n")},
        {"Shift_JIS and UTF-8", JapaneseText(300000)},
        {"no final line end", LogText(250000, "\n", false)},
        {"empty", ""},
    };
    return texts;
}

// The text's bytes at offset, n of them or up to its end.
std::string Expected(const std::string& text, uint64_t offset, size_t n)
{
    return offset >= text.size() ? std::string() : text.substr(offset, n);
}

void CheckReads(CompressedReader& reader, const CheckpointTable& table, const std::string& text)
{
    // Around every checkpoint and every edge of a cached run.
    std::vector<uint64_t> edges;
    for (size_t i = 0; i < table.Count(); ++i)
        edges.push_back(table.At(i).out);
    for (uint64_t at = 0; (at = table.NextCached(at)) < table.Size();) {
        edges.push_back(at);
        at += table.CachedAt(at)->length;
        edges.push_back(at);
    }
    for (uint64_t edge : edges) {
        for (uint64_t at : {edge - 1, edge, edge + 1}) {
            if (at <= text.size()) {
                EXPECT_EQ(ReadAt(reader, at, 3000), Expected(text, at, 3000)) << "at " << at;
            }
        }
    }
    std::mt19937_64 rnd(17);
    for (int i = 0; i < 40 && !text.empty(); ++i) {
        const uint64_t at = rnd() % text.size();
        const size_t n = 1 + rnd() % 100000;
        EXPECT_EQ(ReadAt(reader, at, n), Expected(text, at, n)) << "at " << at << ", " << n << " bytes";
    }
    std::string forward;
    for (uint64_t at = 0; at < text.size(); at += 70001)
        forward += ReadAt(reader, at, 70001);
    EXPECT_TRUE(forward == text) << "reading forward";
    std::string backward;
    for (uint64_t end = text.size(); end > 0;) {
        const uint64_t at = end > 50000 ? end - 50000 : 0;
        backward.insert(0, ReadAt(reader, at, static_cast<size_t>(end - at)));
        end = at;
    }
    EXPECT_TRUE(backward == text) << "reading backward";
    EXPECT_EQ(ReadAt(reader, text.size(), 10), "");
}

TEST(CompressedText, EveryFormatGivesEveryTextExactly)
{
    for (const FormatCase& f : EveryFormat()) {
        for (const TextCase& t : Texts()) {
            SCOPED_TRACE(std::string(f.name) + ", " + t.name);
            TempFile file(f.compress(t.text));
            EXPECT_EQ(DetectCompression(file.Fd()), f.format);
            std::string given;
            const PassResult result = DecompressPass(
                file.Fd(), f.format,
                [&](const char* p, size_t n) {
                    given.append(p, n);
                    return true;
                },
                nullptr, SmallSteps());
            ASSERT_EQ(result.status, PassStatus::Complete) << PassMessage(result);
            EXPECT_EQ(PassMessage(result), "");
            EXPECT_TRUE(given == t.text) << "the pass gave " << given.size() << " of " << t.text.size() << " bytes";
            ASSERT_EQ(result.table->Size(), t.text.size());
            EXPECT_EQ(result.table->Format(), f.format);
            CompressedReader reader(result.table, file.Fd());
            CheckReads(reader, *result.table, t.text);
        }
    }
}

// The reader falls back on the pass's inflater where the fast one fails, so
// each is held to the text on its own: from every checkpoint, across the
// members that follow, to the end.
TEST(CompressedText, BothInflatersGiveTheTextFromEveryCheckpoint)
{
    const std::string text = LogText(400000);
    for (const FormatCase& f : EveryFormat()) {
        if (f.format != Compression::Gzip && f.format != Compression::Zlib)
            continue;
        TempFile file(f.compress(text));
        const PassResult result = DecompressPass(file.Fd(), f.format, [](const char*, size_t) { return true; },
                                                 nullptr, SmallSteps());
        ASSERT_EQ(result.status, PassStatus::Complete);
        for (bool safe : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (safe ? ", the pass's inflater" : ", the fast inflater"));
            const std::unique_ptr<Decoder> decoder = MakeReadDecoder(*result.table, file.Fd(), safe);
            for (size_t i = 0; i < result.table->Count(); ++i) {
                const Checkpoint& point = result.table->At(i);
                decoder->Start(point);
                std::string out(text.size() - point.out + 1, '\0');
                const Decoded d = decoder->Decode(reinterpret_cast<uint8_t*>(out.data()), out.size());
                EXPECT_EQ(d.status, DecodeStatus::End) << "checkpoint " << i;
                out.resize(d.size);
                EXPECT_TRUE(out == text.substr(point.out)) << "checkpoint " << i;
            }
        }
    }
}

// A gzip file of many members smaller than a span: readers go from member
// to member by themselves, the fast inflater and the pass's alike.
TEST(CompressedText, ReadsGoOnAcrossMembersBetweenCheckpoints)
{
    const std::string text = LogText(400000);
    TempFile file(Concatenated(text, 3000, Gzip));
    PassOptions options = SmallSteps();
    options.span = 1 << 20;
    const PassResult result = DecompressPass(file.Fd(), Compression::Gzip, [](const char*, size_t) { return true; },
                                             nullptr, options);
    ASSERT_EQ(result.status, PassStatus::Complete);
    EXPECT_EQ(result.table->Count(), 1u);
    CompressedReader reader(result.table, file.Fd());
    CheckReads(reader, *result.table, text);
}

// Text far from any restart point is read from the cache file, which has no
// name in the cache folder and is readable by its owner alone.
TEST(CompressedText, OneLongFrameIsReadFromTheCache)
{
    const std::string text = LogText(1 << 20);
    // A folder of this process's own: the test runs in two builds at once.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("zabo-compress-cache-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(dir);
    for (const FormatCase& f : EveryFormat()) {
        if (std::string(f.name) != "zstd frame" && std::string(f.name) != "xz block")
            continue;
        SCOPED_TRACE(f.name);
        TempFile file(f.compress(text));
        PassOptions options = SmallSteps();
        options.cacheDir = dir + "/zabo";
        const PassResult result =
            DecompressPass(file.Fd(), f.format, [](const char*, size_t) { return true; }, nullptr, options);
        ASSERT_EQ(result.status, PassStatus::Complete);
        EXPECT_EQ(result.table->CachedBytes(), text.size() - options.cacheAfter);
        struct stat st;
        ASSERT_EQ(fstat(result.table->CacheFd(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(std::filesystem::is_empty(dir + "/zabo"));
        CompressedReader reader(result.table, file.Fd());
        CheckReads(reader, *result.table, text);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
