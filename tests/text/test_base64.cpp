/*
 * Checks Base64Encode and Base64Decode with hand-written pairs, malformed texts, a round trip of
 * 256 byte values and texts at the limit of the decoder's work area. Both return a length, and the
 * decoder returns -1 for a text it refuses. A MessageRecorder placed before the calls shows
 * whether a refusal was silent or came with a message box: a malformed text raises none, an
 * overflow raises one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/message_recorder.h"
#include "text/base64.h"

namespace {

std::string Encode(const std::string& data)
{
    // The longest case has 4 bytes, which become 8 characters. The result is cut by the returned
    // length, so no terminating zero is relied on.
    char out[64];
    int n = Base64Encode(out, data.data(), static_cast<int>(data.size()));
    return std::string(out, n);
}

}  // namespace

TEST(Base64, EncodesWithPadding)
{
    struct Case {
        std::string data, text;
    } cases[] = {
        {"ABC", "QUJD"}, {"AB", "QUI="}, {"A", "QQ=="}, {"", ""},
        {"ABCD", "QUJDRA=="}, {std::string("\xFF\x00\xFE", 3), "/wD+"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.data), c.text) << c.text;
}

TEST(Base64, DecodesSkipsNoiseAndRejectsMalformedTexts)
{
    struct Case {
        const char* text;
        int result;
        std::string data;  // when result >= 0
    } cases[] = {
        {"QUJD", 3, "ABC"},
        {"QUI=", 2, "AB"},
        {"QQ==", 1, "A"},
        {"QU JD", 3, "ABC"},
        {"QUJD\r\n", 3, "ABC"},
        {"Q\xA4U-J.D", 3, "ABC"},  // punctuation and high-bit bytes are skipped
        {"/wD+", 3, std::string("\xFF\x00\xFE", 3)},
        {"", 0, ""},
        {" \r\n.", 0, ""},
        {"QQ=A", -1, ""},
        {"QQ==QQ==", -1, ""},
        {"QUI=QUJD", -1, ""},
        {"QUJ", -1, ""},
        {"QUJDQ", -1, ""},
        {"=QUJ", -1, ""},
        {"Q=JD", -1, ""},
        {"QQ=", -1, ""},
    };
    MessageRecorder rec;
    for (const Case& c : cases) {
        unsigned char out[16] = {};
        int n = Base64Decode(out, c.text);
        EXPECT_EQ(n, c.result) << c.text;
        // A refused text may have left bytes in out, so its contents count only when a length came
        // back.
        if (n >= 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.data) << c.text;
        }
    }
    EXPECT_TRUE(rec.boxes.empty());
}

TEST(Base64, RoundTripOfEveryByteValue)
{
    std::string data;
    for (int i = 0; i < 256; ++i)
        data += static_cast<char>(i);
    // Each started group of three bytes takes four characters: 256 bytes make 86 groups and 344
    // characters, plus one for the zero set on the next line.
    std::vector<char> text(4 * ((data.size() + 2) / 3) + 1);
    text[Base64Encode(text.data(), data.data(), static_cast<int>(data.size()))] = 0;
    std::vector<unsigned char> out(data.size());
    ASSERT_EQ(Base64Decode(out.data(), text.data()), static_cast<int>(data.size()));
    EXPECT_EQ(std::string(out.begin(), out.end()), data);
}

TEST(Base64, WorkAreaOverflowIsReported)
{
    std::vector<unsigned char> out(kBase64MaxDecoded);
    MessageRecorder rec;

    // The work area keeps up to 31999 characters.
    std::string fits(31996, 'A');
    // 31996 characters are 7999 full groups of four, which decode to 23997 bytes.
    EXPECT_EQ(Base64Decode(out.data(), fits.c_str()), kBase64MaxDecoded);
    std::string fullArea(31999, 'A');
    EXPECT_EQ(Base64Decode(out.data(), fullArea.c_str()), -1);  // an incomplete group, no message
    EXPECT_TRUE(rec.boxes.empty());

    // Any character after a full area overflows, even one that would be skipped.
    std::string full = std::string(31999, 'A') + " ";
    EXPECT_EQ(Base64Decode(out.data(), full.c_str()), -1);
    std::string longer(40000, 'A');
    EXPECT_EQ(Base64Decode(out.data(), longer.c_str()), -1);
    // One box for each of the two overflowing calls; the assertion stops the test before boxes[0]
    // is read from an empty list.
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].text, "buffer overflow in Base64Decode");
    EXPECT_EQ(rec.boxes[0].type, MB_ICONHAND);
}
