// The compressed file as a source of the document's bytes, and a path
// opened for viewing as the reader its bytes call for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <thread>

#include "document/compressed_source.h"
#include "tests/compress/compress_fixtures.h"
#include "tests/document/doc_files.h"

// Each test writes bytes to a temporary file, opens it with OpenForViewing and compares the
// reader, format, size and message it gets with what went in. The parameterised test runs the same
// checks over four compressed formats, with a clone read on a second thread. The others cover
// plain files, paths that cannot be opened, a file cut in half and a cancelled pass. PrintTo makes
// GoogleTest show a case by its name.
void PrintTo(const FormatCase& format, std::ostream* os) { *os << format.name; }

namespace {

// Gives fewer than n bytes where the text ends. A failed read is reported and gives an empty
// string.
std::string ReadText(CFileReader& reader, int64_t offset, int64_t n)
{
    std::string out(static_cast<size_t>(n), '\0');
    const int64_t got = reader.Read(out.data(), offset, n);
    EXPECT_GE(got, 0) << "at " << offset;
    out.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return out;
}

// Reads at random offsets of every size agree with the text.
void ExpectReadsAgree(CFileReader& reader, const std::string& text, unsigned start)
{
    // A fixed seed makes a failure repeatable, and different seeds send the two threads to
    // different offsets.
    std::mt19937 rnd(start);
    for (int i = 0; i < 40; ++i) {
        // The + 1 lets a read start exactly at the end, where substr still gives an empty string
        // instead of throwing.
        const int64_t at = rnd() % (text.size() + 1);
        const int64_t n = rnd() % 300000;
        ASSERT_EQ(ReadText(reader, at, n), text.substr(at, n)) << "at " << at << " n " << n;
    }
}

const FormatCase kFormats[] = {
    {"gzip members", Compression::Gzip, [](const std::string& t) { return Concatenated(t, 300000, Gzip); }},
    {"zstd frames", Compression::Zstd, [](const std::string& t) { return Concatenated(t, 300000, Zstd); }},
    {"xz blocks", Compression::Xz, [](const std::string& t) { return Xz(t, 250000); }},
    {"bzip2", Compression::Bzip2, [](const std::string& t) { return Bzip2(t, 1); }},
};

class CompressedSourceTest : public testing::TestWithParam<FormatCase> {};

TEST_P(CompressedSourceTest, ReadsAndClonesOnAnotherThreadGiveTheText)
{
    const std::string text = LogText(1500000);
    TempFile file(GetParam().compress(text));
    std::string given;
    ViewedFile viewed = OpenForViewing(file.Path(), [&](const char* p, size_t n) {
        given.append(p, n);
        return true;
    }, nullptr, SmallSteps());
    ASSERT_TRUE(viewed.reader) << viewed.message;
    EXPECT_EQ(viewed.format, GetParam().format);
    EXPECT_EQ(viewed.message, "");
    EXPECT_EQ(viewed.size, static_cast<int64_t>(text.size()));
    // Equality shows that the callback got each byte once and in order. EXPECT_TRUE keeps a
    // failure from printing both long texts.
    EXPECT_TRUE(given == text);
    // The bytes on disk are not the text, so there is no descriptor to map.
    EXPECT_EQ(viewed.reader->MappableFd(0, 100), -1);

    std::unique_ptr<CFileReader> clone = viewed.reader->Clone();
    ASSERT_TRUE(clone);
    // A failed ASSERT in the helper only leaves the helper, so the join below is still reached
    // while clone and text are alive.
    std::thread other([&] { ExpectReadsAgree(*clone, text, 2); });
    ExpectReadsAgree(*viewed.reader, text, 1);
    other.join();
    // Past the end: nothing, not an error.
    EXPECT_EQ(ReadText(*viewed.reader, static_cast<int64_t>(text.size()) + 10, 10), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, CompressedSourceTest, testing::ValuesIn(kFormats), CaseName);

TEST(OpenForViewingTest, PlainFilesAndTextsThatBeginLikeAMagicAreReadAsTheyAre)
{
    for (const std::string& text : {std::string("BZh9 is text\n"), std::string("x^ is text too\n"),
                                   std::string("\x1f\x8b but no gzip\n"), std::string()}) {
        TempFile file(text);
        ViewedFile viewed = OpenForViewing(file.Path());
        ASSERT_TRUE(viewed.reader) << text;
        EXPECT_EQ(viewed.format, Compression::None);
        EXPECT_EQ(viewed.size, static_cast<int64_t>(text.size()));
        // A plain file can be mapped, unlike a compressed one, which gives -1.
        EXPECT_GE(viewed.reader->MappableFd(0, 1), 0);
        EXPECT_EQ(ReadText(*viewed.reader, 0, 100), text);
    }
}

TEST(OpenForViewingTest, WhatCannotBeOpenedSaysWhy)
{
    const std::string dir = std::filesystem::temp_directory_path().string();
    ViewedFile folder = OpenForViewing(dir);
    EXPECT_FALSE(folder.reader);
    EXPECT_EQ(folder.message, dir + " を開けません。\n通常のファイルではありません。");
    ViewedFile missing = OpenForViewing(dir + "/zabo-no-such-file");
    EXPECT_FALSE(missing.reader);
    EXPECT_NE(missing.message.find("を開けません。"), std::string::npos);
}

TEST(OpenForViewingTest, ATruncatedFileGivesItsTextUpToTheFaultAndSaysWhere)
{
    const std::string text = LogText(600000);
    const std::string gz = Gzip(text);
    // Half of the gzip bytes: a valid start, but no end.
    TempFile file(gz.substr(0, gz.size() / 2));
    ViewedFile viewed = OpenForViewing(file.Path(), {}, nullptr, SmallSteps());
    ASSERT_TRUE(viewed.reader);
    EXPECT_NE(viewed.message.find("圧縮ファイルが途中で終わっています"), std::string::npos) << viewed.message;
    // rfind from position 0 can only match there, so this checks that the message begins with the
    // path.
    EXPECT_EQ(viewed.message.rfind(file.Path() + ": ", 0), 0u);
    ASSERT_GT(viewed.size, 0);
    ASSERT_LT(viewed.size, static_cast<int64_t>(text.size()));
    // The size is that of the text recovered, and what there is must be an exact beginning of the
    // original.
    EXPECT_TRUE(ReadText(*viewed.reader, 0, viewed.size) == text.substr(0, viewed.size));
}

TEST(OpenForViewingTest, ACancelledPassGivesNoReader)
{
    TempFile file(Gzip(LogText(600000)));
    // Set before the call, so the pass finds itself cancelled from its start.
    const std::atomic<bool> cancel{true};
    ViewedFile viewed = OpenForViewing(file.Path(), {}, &cancel, SmallSteps());
    EXPECT_TRUE(viewed.cancelled);
    EXPECT_FALSE(viewed.reader);
}

}  // namespace
