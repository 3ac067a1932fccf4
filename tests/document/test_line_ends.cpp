// The line-end finder on its threads: pieces in file order with every line
// end, the long lines flagged, and the stop at a short piece or on request.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "document/doc.h"
#include "document/eol_scan.h"
#include "document/file_reader.h"
#include "document/line_ends.h"

namespace {

struct Found {
    std::vector<int64_t> begins, ends;   // of the pieces taken
    std::vector<int64_t> lineEnds;       // every line-end byte's offset
    std::vector<int64_t> longLineEnds;   // of the lines flagged as long
};

class LineEnds : public ::testing::Test {
protected:
    // Every piece FindLineEnds hands back for bytes, size and pieceBytes;
    // take stops after stopAfter pieces.
    Found Find(const std::string& bytes, int64_t size, int64_t pieceBytes, int threads, size_t stopAfter = SIZE_MAX)
    {
        const std::string path = m_dir.path().toStdString() + "/f.txt";
        std::ofstream(path, std::ios::binary) << bytes;
        CFdReader reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_GE(reader.Fd(), 0);
        Found found;
        FindLineEnds(reader, size, '\n', pieceBytes, threads, [&](const LineEndPiece& piece) {
            EXPECT_EQ(piece.error, 0);
            found.begins.push_back(piece.begin);
            found.ends.push_back(piece.end);
            for (size_t k = 0; k < piece.starts.size(); ++k) {
                const auto offset = piece.begin + static_cast<uint32_t>(piece.starts[k] - static_cast<uint32_t>(piece.begin)) - 1;
                found.lineEnds.push_back(offset);
                if (std::find(piece.longLines.begin(), piece.longLines.end(), k) != piece.longLines.end())
                    found.longLineEnds.push_back(offset);
            }
            return found.begins.size() < stopAfter;
        });
        return found;
    }

    QTemporaryDir m_dir;
};

// Lines of random length, a few longer than one row.
std::string RandomLines(size_t size)
{
    std::mt19937 random(20261220);
    std::string bytes;
    while (bytes.size() < size) {
        const size_t length = random() % 50 == 0 ? kMaxLineText - 2 + random() % 5 : random() % 200;
        bytes += std::string(length, 'a') + "\n";
    }
    return bytes;
}

// Every density of line ends a 64-byte step can hold, at every length up to
// a few steps and from every alignment, into room for exactly one entry a byte.
TEST(LineStarts, EveryLineEndIsFoundInOrderWithinTheRoomGiven)
{
    std::mt19937 random(20261221);
    const std::string all(300, '\n');
    std::string sparse(300, 'x'), mixed(300, 'x');
    for (size_t i = 0; i < mixed.size(); ++i) {
        if (random() % 3 == 0)
            mixed[i] = '\n';
        if (i % 97 == 63)
            sparse[i] = '\n';
    }
    for (const std::string& text : {all, sparse, mixed}) {
        for (size_t skip = 0; skip < 8; ++skip) {
            for (size_t n = 0; n + skip <= text.size(); n += 7) {
                const char* p = text.data() + skip;
                std::vector<uint32_t> expected;
                for (size_t i = 0; i < n; ++i)
                    if (p[i] == '\n')
                        expected.push_back(0xfffffff0u + static_cast<uint32_t>(i) + 1);
                std::vector<uint32_t> out(std::max<size_t>(n, 1));
                out.resize(FindLineStarts(p, n, '\n', 0xfffffff0u, out.data()));
                EXPECT_EQ(out, expected) << "skip " << skip << ", " << n << " bytes";
            }
        }
    }
}

TEST_F(LineEnds, PiecesComeBackInOrderWithEveryLineEndAndTheLongLinesWithinThem)
{
    const std::string bytes = RandomLines(3 << 20);
    std::vector<int64_t> lineEnds, longLineEnds;
    for (int64_t at = 0, lineStart = 0; at < static_cast<int64_t>(bytes.size()); ++at)
        if (bytes[at] == '\n') {
            lineEnds.push_back(at);
            // A line that began before its end's piece is left to the caller.
            if (at - lineStart > kMaxLineText && lineStart > 0 && (lineStart - 1) / 65536 == at / 65536)
                longLineEnds.push_back(at);
            lineStart = at + 1;
        }
    for (int threads : {1, 2, 5}) {
        const Found found = Find(bytes, bytes.size(), 65536, threads);
        ASSERT_EQ(found.begins.size(), (bytes.size() + 65535) / 65536) << threads << " threads";
        for (size_t i = 0; i < found.begins.size(); ++i) {
            EXPECT_EQ(found.begins[i], static_cast<int64_t>(i) * 65536);
            EXPECT_EQ(found.ends[i], std::min<int64_t>((i + 1) * 65536, bytes.size()));
        }
        EXPECT_EQ(found.lineEnds, lineEnds) << threads << " threads";
        EXPECT_EQ(found.longLineEnds, longLineEnds) << threads << " threads";
    }
}

TEST_F(LineEnds, AFileShorterThanItsSizeEndsAtTheShortPieceAndALongerOneAtTheSize)
{
    const std::string bytes = RandomLines(300000);
    const int64_t size = bytes.size();
    const Found cut = Find(bytes, size + 10 * 4096, 4096, 3);
    ASSERT_FALSE(cut.ends.empty());
    EXPECT_EQ(cut.ends.back(), size);
    EXPECT_EQ(cut.begins.back(), size / 4096 * 4096);
    const Found grown = Find(bytes, size / 2, 4096, 3);
    ASSERT_FALSE(grown.ends.empty());
    EXPECT_EQ(grown.ends.back(), size / 2);
    EXPECT_TRUE(grown.lineEnds.empty() || grown.lineEnds.back() < size / 2);
}

TEST_F(LineEnds, TheCallerStopsThePieces)
{
    const std::string bytes = RandomLines(1 << 20);
    EXPECT_EQ(Find(bytes, bytes.size(), 4096, 4, 3).begins.size(), 3u);
    EXPECT_TRUE(Find("", 0, 4096, 4).begins.empty());
}

}  // namespace
