// The index built in pieces on several threads against the one pass in
// order: identical rows, marks, end, encoding and line-end rule on files
// whose line ends, CR LF pairs, long lines and marks fall on the split points.
#include <malloc.h>
#include <sys/resource.h>

#include <limits>
#include <random>

#include "doc_files.h"

namespace {

using ParallelIndex = DocFiles;

// Everything the builder decides about a file.
struct Built {
    std::vector<int64_t> offsets;
    std::vector<int> continuations;
    int64_t indexedEnd = 0;
    Encoding encoding = Encoding::Cp932;
    bool crLineEnds = false;

    bool operator==(const Built&) const = default;
};

void PrintTo(const Built& b, std::ostream* os)
{
    *os << b.offsets.size() << " entries, last " << (b.offsets.empty() ? -1 : b.offsets.back()) << ", "
        << b.continuations.size() << " continuations, end " << b.indexedEnd << ", "
        << (b.encoding == Encoding::Utf8 ? "UTF-8" : "CP932") << (b.crLineEnds ? ", CR" : "");
}

struct FileCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// Lines of random length and line end from the given characters; one in
// every few is longer than a row holds.
std::string Lines(size_t size, const std::vector<std::string>& characters, const std::vector<std::string>& ends)
{
    std::mt19937 random(size);
    std::string bytes;
    while (bytes.size() < size) {
        const size_t length = random() % 8 == 0 ? kMaxLineText - 3 + random() % (3 * kMaxLineText) : random() % 100;
        for (size_t start = bytes.size(); bytes.size() - start < length;)
            bytes += characters[random() % characters.size()];
        bytes += ends[random() % ends.size()];
    }
    return bytes;
}

const std::string kBom = "\xEF\xBB\xBF";
const std::string kSjis = "\x82\xA0", kUtf8 = "\xE3\x81\x82";

const FileCase kFiles[] = {
    {"short and long lines with LF and CR LF", Lines(120000, {"a", "b", "\r"}, {"\n", "\r\n", "\r\n", "\n\n"})},
    {"Shift_JIS characters at the cuts", Lines(120000, {"a", kSjis, kSjis, "\x81\x40"}, {"\r\n", "\n"})},
    {"UTF-8 with a byte-order mark", kBom + Lines(120000, {"a", kUtf8, kUtf8, "\xC3\xA9"}, {"\n", "\r\n"})},
    {"UTF-8 mark alone before a long line", kBom + std::string(20000, 'a') + "\n" + kUtf8},
    {"CR only", Lines(120000, {"a", kSjis}, {"\r", "\r\r"})},
    {"no final line end after a long line", Lines(60000, {"a"}, {"\r\n"}) + std::string(30000, 'x')},
    {"no final line end after a CR", "abc\r\ndef\r"},
    {"line ends only", std::string(5000, '\n')},
    {"rows of exactly a row's length", std::string(8190, 'a') + "\r\n" + std::string(8191, 'b') + "\r\n"
                                         + std::string(8191, 'c') + "\n" + std::string(8192, 'd') + "\r\n"
                                         + std::string(16380, 'e') + "\r\n" + std::string(16381, 'f')},
    {"LF only past the first MiB, which has a CR",
     std::string((1 << 20) - 10, 'a') + "\r" + std::string(20, 'b') + Lines(30000, {"b"}, {"\n", "\r\n"})},
};

// The one pass: the whole file is less than one piece.
constexpr int64_t kOnePass = std::numeric_limits<int64_t>::max();

Built Build(CDocHost& host, const std::string& path, int threads, int64_t pieceBytes)
{
    CDoc doc(host);
    doc.SetIndexThreads(threads, pieceBytes);
    EXPECT_TRUE(OpenWhole(doc, path));
    Built built{DocOffsets(doc), {}, doc.IndexedEnd(), doc.GetEncoding(), doc.HasCrLineEnds()};
    for (int row = 0; row < doc.m_nLines; ++row)
        if (doc.ContinuesLine(Row(row)))
            built.continuations.push_back(row);
    return built;
}

class ParallelIndexFiles : public ParallelIndex, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ParallelIndexFiles, GiveTheRowsOfTheSequentialBuild)
{
    const std::string path = Write("f.txt", GetParam().bytes);
    const Built sequential = Build(m_host, path, 1, kOnePass);
    ASSERT_GT(sequential.offsets.size(), 1u);
    // One-byte pieces put every line end and every CR LF pair on a split,
    // small ones put many there; the others put splits just before, on and
    // after a row's length.
    std::vector<int64_t> pieces{4096, 8191, 8192, 8193, 65536};
    if (GetParam().bytes.size() < 200000)
        pieces.insert(pieces.begin(), {7, 61});
    if (GetParam().bytes.size() < 40000)
        pieces.insert(pieces.begin(), 1);
    for (int64_t pieceBytes : pieces)
        for (int threads : {1, 2, 4})
            EXPECT_EQ(Build(m_host, path, threads, pieceBytes), sequential) << pieceBytes << "-byte pieces on " << threads << " threads";
    EXPECT_TRUE(m_host.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ParallelIndexFiles, ::testing::ValuesIn(kFiles), CaseName);

}  // namespace

namespace {

// Without the address space for the pieces, the one pass builds the index.
TEST_F(ParallelIndex, ABuildWithoutRoomForItsPiecesIsMadeInOnePass)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own mappings defeat an address-space limit";
#endif
    std::string bytes;
    while (bytes.size() < 2500000)
        bytes += kFiles[0].bytes;
    const std::string path = Write("f.txt", bytes);
    const Built sequential = Build(m_host, path, 1, kOnePass);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Big blocks always come from fresh mappings, whatever earlier tests left free.
            mallopt(M_MMAP_THRESHOLD, 64 * 1024);
            const long vmKiB = VmSizeKiB();
            // Room for the index and the one pass's chunk, not for the pieces
            // of 2 MB on 4 threads (48 MB).
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = (vmKiB + 2048 + 1100) * 1024;
            setrlimit(RLIMIT_AS, &limit);
            const bool same = Build(m_host, path, 4, 2000000) == sequential;
            std::_Exit(same && m_host.errors.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
