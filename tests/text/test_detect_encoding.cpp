/*
 * Checks which encoding DetectEncoding picks for a run of bytes, UTF-8 or CP932, and whether it
 * reports a byte order mark. Many byte runs are valid in both, so the tests go from whole texts,
 * stored both ways where possible, to the limits of what is examined, and then to short runs that
 * set one reading against the other. CP932 is also the expected answer for plain ASCII and for
 * bytes that do not form UTF-8. The CP932 samples are made from their UTF-8 text by EncodeText, so
 * the first test leans on the code page functions too.
 */
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "text/codepage.h"
#include "text/detect_encoding.h"

namespace {

// Passes a flag of its own to DetectEncoding, so that a caller who has no interest in the mark can
// leave bom out.
Encoding Detect(const std::string& bytes, bool* bom = nullptr)
{
    bool found = false;
    const Encoding enc = DetectEncoding(bytes.data(), static_cast<int>(bytes.size()), &found);
    if (bom)
        *bom = found;
    return enc;
}

// Builds the long samples. The 500 copies of the 36-byte INFO line come to 18000 bytes, so the one
// accented name after them still lies within the first 64 KiB.
std::string Repeat(const std::string& line, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += line;
    return out;
}

}  // namespace

// Texts of the kinds people keep, each stored as UTF-8 and, where the code
// page holds every character, as CP932: each must open in the encoding it is
// stored in. The half-width katakana samples and 燿　 are valid UTF-8 when
// stored as CP932.
TEST(DetectEncoding, SamplesOpenInTheirOwnEncoding)
{
    // Each text is checked as UTF-8; inCp932 adds a second check of the same text converted to
    // CP932.
    struct Sample {
        const char* name;
        std::string text;  // UTF-8
        bool inCp932;
    } const samples[] = {
        {"half-width katakana", "ﾃｽﾄｶ ﾂｱ\r\n", true},
        {"half-width katakana log",
         "2024/05/01 10:00:00 ﾄｳﾛｸ ID=1 ﾃｽﾄｶ\r\n2024/05/01 10:00:01 ﾓｼﾓｼ ﾅｶ ﾏｲ\r\n"
         "2024/05/01 10:00:02 ﾄｳﾛｸ ID=2 ﾂｱ\r\n",
         true},
        {"half-width katakana log, not UTF-8 as CP932", Repeat("10:00:00 ｴﾗｰ ｺｰﾄﾞ=12 ﾌｧｲﾙ ｶﾞ ﾐﾂｶﾘﾏｾﾝ\r\n", 20), true},
        {"a second-level kanji and a full-width space", "燿　", true},
        {"Japanese prose", "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\r\n", true},
        {"CR LF log", Repeat("2024/01/01 12:00:00 [情報] 処理を開始しました\r\n", 40), true},
        {"French", "Le café était très chaud, à côté de l'hôpital. Où est la gare ?\n", false},
        {"German", "Grüße aus München, sagte Jürgen. Die Straße ist schön.\n", false},
        {"Spanish", "¿Dónde está el niño? ¡Mañana será otro día!\n", false},
        {"Russian", "Привет, мир. Как дела?\n", false},
        {"Greek", "Καλημέρα κόσμε\n", false},
        {"emoji", "deploy finished ✅ 🎉\n", false},
        {"one accented name", Repeat("2024-01-01 12:00:00 INFO request ok\n", 500) + "user José logged in\n", false},
        {"a unit", "temperature 25°C\n", false},
        {"typographic quotes", "It’s “quoted” — fine…\n", false},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Detect(s.text), Encoding::Utf8);
        if (s.inCp932) {
            const std::string cp932 = EncodeText(QString::fromStdString(s.text));
            // EncodeText puts '?' for a character the code page lacks. Decoding back and comparing
            // proves that the sample survived, so a wrong inCp932 flag stops here and does not
            // test a damaged text.
            ASSERT_EQ(QString::fromStdString(s.text), DecodeText(cp932.data(), static_cast<int>(cp932.size())));
            EXPECT_EQ(Detect(cp932), Encoding::Cp932);
        }
    }
    // The bytes of the review of this rule, as they are.
    EXPECT_EQ(Detect("\xC3\xBD\xC4\xB6 \xC2\xB1\r\n"), Encoding::Cp932);
    // E0 A0 81 is a well-formed UTF-8 character followed by '@', while CP932 reads the same four
    // bytes as the pairs E0 A0 and 81 40, the kanji and full-width space of the sample above.
    EXPECT_EQ(Detect("\xE0\xA0\x81\x40"), Encoding::Cp932);
}

TEST(DetectEncoding, MarkCutsAndTheFirst64KiB)
{
    const std::string utf8Line = "caf\xC3\xA9\r\n";
    const std::string sjisLine = "\x82\xA0\r\n";
    // The sizes place bytes around offset 65536. utf8Line has 7 bytes, so with 65516 letters after
    // it the next byte is at 65523. With the LF there, the CP932 pair at 65524 is inside the 64
    // KiB but after the last line end, and is ignored. With the pair at 65523 and the LF at 65525,
    // the pair counts and rules out UTF-8.
    struct Case {
        const char* name;
        std::string bytes;
        Encoding enc;
        bool bom;
    } cases[] = {
        {"ascii", "plain text\r\n", Encoding::Cp932, false},
        {"utf8", utf8Line, Encoding::Utf8, false},
        {"sjis", sjisLine, Encoding::Cp932, false},
        {"bom", "\xEF\xBB\xBFplain", Encoding::Utf8, true},
        {"bomBeforeKatakanaPairs", "\xEF\xBB\xBF\xC3\xBD\xC4\xB6", Encoding::Utf8, true},
        {"mixed", utf8Line + sjisLine, Encoding::Cp932, false},
        {"cutAtTheEnd", "caf\xC3\xA9 \xE3\x81", Encoding::Utf8, false},
        {"cutButNothingBefore", "abc \xE3\x81", Encoding::Cp932, false},
        // Only the first 64 KiB count, cut after their last line end.
        {"sjisAfterTheLastLineEnd", utf8Line + std::string(65536 - 20, 'a') + "\n\x82\xA0" + std::string(100, 'b'),
         Encoding::Utf8, false},
        {"sjisBeforeTheLastLineEnd", utf8Line + std::string(65536 - 20, 'a') + "\x82\xA0\n" + std::string(100, 'b'),
         Encoding::Cp932, false},
        {"utf8ThenSjisPastTheCut", utf8Line + std::string(65536, 'a') + sjisLine, Encoding::Utf8, false},
        {"votesPastTheCutDoNotCount", utf8Line + std::string(65536, 'a') + "\n" + Repeat("\xC3\xBD\xC4\xB6 ", 10),
         Encoding::Utf8, false},
    };
    for (const Case& c : cases) {
        bool bom = false;
        EXPECT_EQ(Detect(c.bytes, &bom), c.enc) << c.name;
        EXPECT_EQ(bom, c.bom) << c.name;
    }
}

// Where the votes of the two readings weigh against each other.
TEST(DetectEncoding, VotesOfEachKindOfCharacter)
{
    // Most of these bytes are valid UTF-8, so validity alone does not settle them. For example, C3
    // BD C4 B6 is two accented Latin letters in UTF-8 and four half-width katakana in CP932; next
    // to one accented name it tips the text to CP932, next to three it does not.
    struct Case {
        const char* name;
        std::string text;
        Encoding enc;
    } const cases[] = {
        {"a word of one script without ASCII", "\xC3\xA0 la\n", Encoding::Utf8},  // à
        // José, then ﾃｽﾄｶ and ﾂｱ as CP932 bytes
        {"katakana pairs outnumber a name", "Jos\xC3\xA9 \xC3\xBD\xC4\xB6 \xC2\xB1", Encoding::Cp932},
        {"names outnumber katakana pairs", "Jos\xC3\xA9 M\xC3\xBCller Zo\xC3\xAB \xC3\xBD\xC4\xB6", Encoding::Utf8},
        {"scripts mixed in one word", "\xCE\xB1\xD0\xB1\n", Encoding::Cp932},  // αб
        {"a mark after no letter", " \xCC\x81\n", Encoding::Cp932},
        {"a mark after a letter", "e\xCC\x81t\xCC\x81\n", Encoding::Utf8},
        {"a control character", "a \xC2\x85 b\n", Encoding::Cp932},
        {"private use", "\xEE\x80\x80\n", Encoding::Cp932},
        {"a letter and a mark of two scripts", "\xD8\xAD\xDE\xA7\n", Encoding::Cp932},  // ﾘｭﾞｧ
        {"a Greek word of katakana bytes", "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC\n",
         Encoding::Utf8},  // ελληνικά
        {"a sign among ASCII words", "Copyright \xC2\xA9 2024 Someone\n", Encoding::Utf8},
        {"a sign on its own", "\xC2\xA9\n", Encoding::Cp932},
        {"a digit of another script beside ASCII", "\xDB\xB7 abc OK\n", Encoding::Cp932},  // ﾛｷ
        {"an unassigned code point", "ID=12 \xD7\xB5\n", Encoding::Cp932},               // ﾗｵ
        {"a byte that CP932 leaves undefined", "\xC2\xA0\n", Encoding::Utf8},          // no-break space
        {"a CJK ideograph", "\xE6\xBC\xA2\n", Encoding::Utf8},
        {"a character past U+FFFF", "\xF0\x9F\x98\x80\n", Encoding::Utf8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detect(c.text), c.enc) << c.name;
}
