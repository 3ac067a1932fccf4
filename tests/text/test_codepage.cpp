#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "text/codepage.h"

TEST(CodePage, LeadByteRanges)
{
    struct Case { unsigned char byte; bool lead; } cases[] = {
        {0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false}, {0xA1, false},
        {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}, {'a', false},
    };
    for (auto c : cases)
        EXPECT_EQ(IsLeadByte(c.byte), c.lead) << int(c.byte);
}

TEST(CodePage, DecodesKanaKanjiAndMarksInvalidBytes)
{
    // あ (82 A0), half-width ｱ (B1), an undefined pair (85 40), a lone lead byte at the end.
    const char text[] = "a\x82\xA0\xB1\x85\x40\x82";
    QString s = DecodeText(text, sizeof text - 1);
    EXPECT_EQ(s, QString::fromUtf8("aあｱ\uFFFD\uFFFD"));
}

TEST(CodePage, EncodesAndReplacesMissingCharacters)
{
    EXPECT_EQ(EncodeText(QString::fromUtf8("aあｱ")), std::string("a\x82\xA0\xB1"));
    EXPECT_EQ(EncodeText(QString::fromUtf8("\u0E01")), "?");  // Thai has no CP932 code
    EXPECT_EQ(EncodeText(QString::fromUtf8("a😀b")), "a?b");  // one character, one '?'
    EXPECT_EQ(EncodeText(QString(QChar(0xD800)) + "a"), "?a");  // a lone surrogate
    EXPECT_EQ(EncodeText(Encoding::Utf8, QString::fromUtf8("aéあ😀\u0E01")), "aéあ😀\u0E01");
    EXPECT_EQ(EncodeText(Encoding::Utf8, QString(QChar(0xDC00)) + "a"), "?a");
}

// One UTF-8 line of every kind of character: where each begins and how long
// it is, how it decodes (U+FFFD for each byte that forms no character), and
// whether it is part of a word.
TEST(CodePage, Utf8Characters)
{
    struct Case {
        const char* bytes;
        const char* shown;  // UTF-8 of what it decodes to
        int length;         // bytes of its first character
        bool word;
    } cases[] = {
        {"a", "a", 1, true},
        {"-", "-", 1, true},
        {" ", " ", 1, false},
        {"\xC3\xA9", "é", 2, true},
        {"\xE3\x81\x82", "あ", 3, true},
        {"\xE6\xBC\xA2", "漢", 3, true},
        {"\xD0\xB6", "ж", 2, true},
        {"\xF0\x9D\x90\x80", "\U0001D400", 4, true},  // a mathematical letter outside the BMP
        {"\xF0\x9F\x98\x80", "😀", 4, false},
        {"\xE3\x80\x81", "、", 3, false},
        {"\xCC\x81", "\u0301", 2, true},  // a combining mark stays with its word
        {"\xC0\xAF", "\uFFFD\uFFFD", 1, false},       // overlong
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", 1, false},  // surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", 1, false},  // beyond U+10FFFF
        {"\xE3\x81", "\uFFFD\uFFFD", 1, false},  // cut by the end
        {"\x80", "\uFFFD", 1, false},
        {"\xFE\xFF", "\uFFFD\uFFFD", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const int len = static_cast<int>(std::strlen(c.bytes));
        EXPECT_EQ(DecodeText(Encoding::Utf8, c.bytes, len), QString::fromUtf8(c.shown));
        EXPECT_EQ(CharLength(Encoding::Utf8, c.bytes, len, 0), c.length);
        for (int i = 0; i < c.length; ++i)
            EXPECT_EQ(IsWordByte(Encoding::Utf8, c.bytes, len, i), c.word) << i;
        // Every byte inside a character is no start of one; the byte after it is.
        int known = 0;
        for (int i = 1; i < c.length; ++i)
            EXPECT_FALSE(BeginsChar(Encoding::Utf8, c.bytes, len, known, i)) << i;
        if (c.length < len) {
            known = 0;
            EXPECT_TRUE(BeginsChar(Encoding::Utf8, c.bytes, len, known, c.length));
        }
    }
}

TEST(CodePage, Utf8PiecesEndBetweenCharacters)
{
    const char text[] = "ab\xE3\x81\x82\xF0\x9F\x98\x80\x80";
    struct Case { int limit, piece; } cases[] = {
        {2, 2}, {3, 2}, {4, 2}, {5, 5}, {6, 5}, {8, 5}, {9, 9}, {10, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PieceLength(Encoding::Utf8, text, c.limit), c.piece) << c.limit;
}

// The clipboard's UTF-8 is the text as it is shown, converted in one pass:
// the same as decoding and encoding again, for any bytes.
TEST(CodePage, ToUtf8IsTheShownText)
{
    const char* const cases[] = {
        "plain ASCII longer than one step of eight",
        "a\x82\xa0\xb1\x95\x5c\x85\x40z",  // あ, ｱ, 表 (second byte \\), an undefined pair
        "\x82 x\x82",                        // a lead byte before a blank, and one at the end
        "caf\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80 bad\xFF\xC0\xAF cut \xE3\x81",
    };
    std::mt19937 random(12);
    std::vector<std::string> inputs(std::begin(cases), std::end(cases));
    for (int i = 0; i < 200; ++i) {
        std::string bytes(random() % 64, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 2 ? 'a' + random() % 26 : 0x80 + random() % 128);
        inputs.push_back(bytes);
    }
    for (const std::string& bytes : inputs) {
        for (Encoding enc : {Encoding::Cp932, Encoding::Utf8}) {
            const QByteArray in = QByteArray::fromStdString(bytes);
            EXPECT_EQ(ToUtf8(enc, in), DecodeText(enc, bytes.data(), static_cast<int>(bytes.size())).toUtf8())
                << int(enc) << " " << QByteArray::fromStdString(bytes).toHex().constData();
        }
    }
    // Valid UTF-8 is handed on as it is, not copied.
    const QByteArray valid("caf\xC3\xA9 \xE6\xBC\xA2 and more ASCII after it");
    EXPECT_EQ(ToUtf8(Encoding::Utf8, valid).constData(), valid.constData());
}
