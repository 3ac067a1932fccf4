// zabo-tail's conversion of its input into Append texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/zabo-tail/pieces.h"
#include "text/codepage.h"

namespace {

// One element of feeds is one Feed call, so where the input is split belongs to the case. With
// finish false the end of input is never told, and a line without its LF stays out of the result.
struct Chunked {
    std::vector<std::string> feeds;
    bool finish;
};

// What zabo would write: every piece encoded as a document of enc does it.
std::string WrittenFile(const Chunked& in, std::vector<QString>* pieces = nullptr, Encoding enc = Encoding::Cp932)
{
    CTailPieces tail;
    std::string out;
    // Runs after each Feed and after Finish, so pieces are taken as soon as they are ready and
    // none is left over at the return.
    auto drain = [&] {
        while (tail.HasPiece()) {
            QString piece = tail.TakePiece();
            std::string bytes = EncodeText(enc, piece);
            // The limit counts encoded bytes, not QString units: a kana is one unit but two bytes
            // in CP932 and three in UTF-8.
            EXPECT_LE(bytes.size(), static_cast<size_t>(CTailPieces::kMaxPiece));
            // The size test goes first, because size() - 2 would wrap around for a shorter piece
            // and compare would throw.
            EXPECT_TRUE(bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0)
                << "a piece must end with its line";
            out += bytes;
            if (pieces)
                pieces->push_back(piece);
        }
    };
    for (const std::string& f : in.feeds) {
        tail.Feed(f.data(), f.size());
        drain();
    }
    if (in.finish) {
        tail.Finish();
        drain();
    }
    return out;
}

// The lines of a file of CR LF lines.
std::vector<std::string> Lines(const std::string& file)
{
    std::vector<std::string> lines;
    // For "a\r\n\r\n" pos goes 0, 3, 5 and gives "a" and "". A final CR LF leaves pos at the size,
    // so no extra empty line follows it.
    for (size_t pos = 0; pos < file.size();) {
        size_t end = file.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos);
        // Going on with npos would wrap end + 2 around to 1 and search the same text again without
        // end.
        if (end == std::string::npos)
            break;
        lines.push_back(file.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

TEST(TailPieces, ConvertsLinesAsTheyComplete)
{
    // The NUL case passes its length, 4, since a plain literal would end at the NUL and lose
    // "b\n".
    struct Case {
        const char* name;
        Chunked in;
        std::string file;
    } cases[] = {
        {"LF becomes CR LF", {{"a\nb\n"}, false}, "a\r\nb\r\n"},
        {"CR LF stays", {{"a\r\nb\r\n"}, false}, "a\r\nb\r\n"},
        {"a lone CR is text", {{"x\ry\n"}, false}, "x\ry\r\n"},
        {"an unfinished line waits", {{"a\nb"}, false}, "a\r\n"},
        {"the last line is ended at the end", {{"a\nb"}, true}, "a\r\nb\r\n"},
        {"a line across reads", {{"ab", "c\n"}, false}, "abc\r\n"},
        {"CR and LF across reads", {{"a\r", "\nb\n"}, false}, "a\r\nb\r\n"},
        {"empty lines", {{"\n\n"}, false}, "\r\n\r\n"},
        {"empty input", {{""}, true}, ""},
        {"NUL cannot travel", {{std::string("a\0b\n", 4)}, false}, "a?b\r\n"},
        {"UTF-8 goes to the code page", {{"日本\n"}, false}, "\x93\xfa\x96\x7b\r\n"},
        {"code-page input comes back as it was", {{"\x93\xfa\x96\x7b \xb1\n"}, false},
         "\x93\xfa\x96\x7b \xb1\r\n"},
        {"what the code page lacks", {{"\xe2\x82\xac\n"}, false}, "?\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrittenFile(c.in), c.file) << c.name;
}

TEST(TailPieces, GathersLinesIntoPiecesThatFitTheDocument)
{
    const std::string line(4000, 'x');
    std::vector<QString> pieces;
    // The three lines go in with a single Feed. Fed one by one they would be drained in between
    // and could not share a piece.
    std::string file = WrittenFile({{line + "\n" + line + "\n" + line + "\n"}, false}, &pieces);
    EXPECT_EQ(file, line + "\r\n" + line + "\r\n" + line + "\r\n");
    ASSERT_EQ(pieces.size(), 2u);  // two lines of 4002 bytes fit one Append, three do not
}

TEST(TailPieces, BreaksOverlongLinesBetweenCharacters)
{
    // The leading "x" of the last case moves the two-byte characters to odd offsets, so a cut at
    // an even byte count would split one.
    struct Case {
        const char* name;
        std::string text;  // input bytes of one line
        std::string encoded;  // that line in the code page
    } cases[] = {
        {"single bytes", std::string(20000, 'x'), std::string(20000, 'x')},
        {"double bytes in UTF-8", [] { std::string s; for (int i = 0; i < 5000; ++i) s += "あ"; return s; }(),
         [] { std::string s; for (int i = 0; i < 5000; ++i) s += "\x82\xa0"; return s; }()},
        {"double bytes in the code page", [] { std::string s = "x"; for (int i = 0; i < 5000; ++i) s += "\x82\xa0"; return s; }(),
         [] { std::string s = "x"; for (int i = 0; i < 5000; ++i) s += "\x82\xa0"; return s; }()},
    };
    for (const Case& c : cases) {
        // Without the LF only Finish completes the line, and the text must come out the same.
        for (bool ended : {true, false}) {
            std::string file = WrittenFile({{c.text + (ended ? "\n" : "")}, true});
            std::string joined;
            size_t longest = 0;
            for (const std::string& line : Lines(file)) {
                longest = std::max(longest, line.size());
                // Joining drops the CR LFs that the breaking put in, which leaves the line as it
                // was before the cuts.
                joined += line;
            }
            EXPECT_LE(longest, static_cast<size_t>(CTailPieces::kMaxLine)) << c.name;
            EXPECT_EQ(joined, c.encoded) << c.name << (ended ? "" : ", without LF");
        }
    }
}

// zabo-tail does not know the document's encoding: what it sends fits a
// UTF-8 document as well, where a kana takes three bytes instead of two.
TEST(TailPieces, PiecesFitAUtf8DocumentToo)
{
    std::string text;
    // An emoji takes four bytes in UTF-8 and two QString units, so a cut can also fall between its
    // surrogates. The loop makes 1667 of them and 3333 kana, 16667 bytes.
    for (int i = 0; i < 5000; ++i)
        text += i % 3 ? "あ" : "😀";
    const std::string line(3000, 'x');
    // The long text is ended once by an LF and once by Finish, with two lines between them that
    // are short enough to be gathered.
    const std::string in = text + "\n" + line + "\n" + line + "\n" + text;
    std::string file = WrittenFile({{in}, true}, nullptr, Encoding::Utf8);
    std::string joined;
    size_t longest = 0;
    for (const std::string& l : Lines(file)) {
        longest = std::max(longest, l.size());
        joined += l;
    }
    EXPECT_LE(longest, static_cast<size_t>(CTailPieces::kMaxLine));
    EXPECT_EQ(joined, text + line + line + text);
}

TEST(TailPieces, CutsAHugeUnendedLineOnlyBetweenCharacters)
{
    // Read in odd-sized blocks so that cuts fall anywhere.
    std::string text;
    // Seven characters take 19 bytes, so the line is about 2.7 times kMaxPending bytes long and
    // cannot all be held back until Finish.
    for (size_t i = 0; i < CTailPieces::kMaxPending; ++i)
        text += i % 7 ? "あ" : "a";
    std::vector<std::string> feeds;
    // 9999 is 526 groups of 19 bytes and 5 more, so the first block ends one byte into a kana.
    for (size_t pos = 0; pos < text.size(); pos += 9999)
        feeds.push_back(text.substr(pos, 9999));
    std::string file = WrittenFile({feeds, true});
    std::string joined;
    for (const std::string& line : Lines(file))
        joined += line;
    EXPECT_EQ(joined, EncodeText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
    // The input has no '?', so one found here stands for bytes that could not be converted.
    EXPECT_EQ(joined.find('?'), std::string::npos) << "a character was split";
}

}  // namespace
