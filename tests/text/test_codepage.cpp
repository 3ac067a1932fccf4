#include <gtest/gtest.h>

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
}
