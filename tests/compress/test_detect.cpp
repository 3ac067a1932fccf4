// Detection takes a file as compressed only when its magic, its header and
// its first block agree; texts that merely begin like one stay texts.
#include "compress_fixtures.h"

namespace {

TEST(Detection, FormatsAndTheTextsThatOnlyLookLikeThem)
{
    const std::string log = LogText(200000);
    const std::string small = LogText(3000);
    // Kept apart so that two rows can reuse its bytes: one cuts it in half, the other joins
    // everything past the first 10 bytes to a different header.
    const std::string gzipped = Gzip(small);
    // Rows whose bytes hold a zero give std::string a length, since a plain literal would end at
    // the first zero. The xz magic is split after \xfd because a 7 right behind it would be read
    // as another hex digit. Rows starting x^ and x\x9c pass zlib's header check, as 0x785E is 31 *
    // 994 and 0x789C is 31 * 996, so only what follows can tell them from a stream.
    const struct {
        const char* name;
        std::string bytes;
        Compression format;
    } cases[] = {
        {"gzip", Gzip(log), Compression::Gzip},
        {"gzip cut in its first block", gzipped.substr(0, gzipped.size() / 2), Compression::Gzip},
        {"zlib", Zlib(small), Compression::Zlib},
        {"zstd", Zstd(log), Compression::Zstd},
        {"xz", Xz(log), Compression::Xz},
        {"bzip2", Bzip2(log), Compression::Bzip2},
        {"empty bzip2 stream", Bzip2(""), Compression::Bzip2},
        {"empty", "", Compression::None},
        {"one byte", "x", Compression::None},
        {"plain log", log, Compression::None},
        {"BZh9 and text", "BZh9 is how a bzip2 file begins\n" + small, Compression::None},
        {"bzip2 magics and text", "BZh91AY&SY and then plain text\n", Compression::None},
        {"bzip2 magics and a long text", "BZh91AY&SY" + log, Compression::None},
        {"gzip magic alone", "\x1f\x8b\x08", Compression::None},
        {"gzip header and text", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + log, Compression::None},
        {"gzip header with reserved flags", std::string("\x1f\x8b\x08\xe0\0\0\0\0\0\x03", 10) + gzipped.substr(10),
         Compression::None},
        {"zstd magic and text", "\x28\xb5\x2f\xfd" + small, Compression::None},
        {"xz magic and text", std::string("\xfd" "7zXZ\0", 6) + small, Compression::None},
        {"zlib header and a short text", "x^2 + y^2 = z^2\n", Compression::None},
        {"zlib header and a long text", "x^" + log, Compression::None},
        {"zlib header and a line", "x\x9c marks the spot\n", Compression::None},
    };
    for (const auto& c : cases) {
        TempFile file(c.bytes);
        // The name tells which row failed, and the rows after it still run.
        EXPECT_EQ(DetectCompression(file.Fd()), c.format) << c.name;
    }
}

}  // namespace
