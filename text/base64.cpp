/*
 * Converts between bytes and Base64 text, three bytes to four characters. Encoding writes straight
 * into the caller's buffer. Decoding takes two passes: it first copies the alphabet characters and
 * "=" of the text into a shared work area, then reads that area four characters at a time through
 * a reverse table built on the first call.
 */
#include "text/base64.h"

#include "text/text_message.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kNotInAlphabet = 0xFF;
constexpr int kWorkArea = kBase64MaxKept + 1;

unsigned char g_reverse[256];
bool g_reverseBuilt = false;
char g_work[kWorkArea];

// The fill must come first: an entry left at 0 would read as the value of "A".
void BuildReverseTable()
{
    for (auto& v : g_reverse)
        v = kNotInAlphabet;
    for (int i = 0; i < 64; ++i)
        g_reverse[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    g_reverseBuilt = true;
}

// Letters and digits of the default locale (plain ASCII), "+", "/" and "=".
bool IsKept(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
           || c == '/' || c == '=';
}

unsigned char Value(char c) { return g_reverse[static_cast<unsigned char>(c)]; }

}  // namespace

int Base64Encode(char* out, const void* data, int n)
{
    const auto* b = static_cast<const unsigned char*>(data);
    char* p = out;
    int i = 0;
    // Bytes 01 02 03 give the values 0, 16, 8, 3 and so "AQID"; below, 01 alone gives "AQ==" and
    // 01 02 gives "AQI=".
    for (; i + 3 <= n; i += 3) {
        *p++ = kAlphabet[b[i] >> 2];
        *p++ = kAlphabet[((b[i] & 3) << 4) + (b[i + 1] >> 4)];
        *p++ = kAlphabet[((b[i + 1] & 0x0F) << 2) + (b[i + 2] >> 6)];
        *p++ = kAlphabet[b[i + 2] & 0x3F];
    }
    if (n - i == 1) {
        *p++ = kAlphabet[b[i] >> 2];
        *p++ = kAlphabet[(b[i] & 3) << 4];
        *p++ = '=';
        *p++ = '=';
    } else if (n - i == 2) {
        *p++ = kAlphabet[b[i] >> 2];
        *p++ = kAlphabet[((b[i] & 3) << 4) + (b[i + 1] >> 4)];
        *p++ = kAlphabet[(b[i + 1] & 0x0F) << 2];
        *p++ = '=';
    }
    return static_cast<int>(p - out);
}

int Base64Decode(unsigned char* out, const char* text)
{
    if (!g_reverseBuilt)
        BuildReverseTable();

    int kept = 0;
    for (const char* t = text; *t; ++t) {
        // Tested before the filter, so once 31999 characters are kept, even one that would be
        // skipped ends the call. The last element of g_work stays free for the terminating zero.
        if (kept >= kBase64MaxKept) {
            TextMessage("buffer overflow in Base64Decode");
            return -1;
        }
        if (IsKept(static_cast<unsigned char>(*t)))
            g_work[kept++] = *t;
    }
    g_work[kept] = 0;
    if (kept == 0)
        return 0;

    // A group is checked whole before any of its bytes is written, so an
    // invalid text never writes past the bytes of its complete groups. A short
    // last group meets the terminating zero, which is not in the alphabet.
    int count = 0;
    for (const char* g = g_work; *g; g += 4) {
        unsigned char p = Value(g[0]);
        if (p == kNotInAlphabet)
            return -1;
        unsigned char q = Value(g[1]);
        if (q == kNotInAlphabet)
            return -1;
        unsigned char r = Value(g[2]);
        if (r == kNotInAlphabet) {
            // The tests run left to right, so g[4] is read only after g[3] proved to be "=", and
            // the read never passes the terminating zero. Padding followed by more kept characters
            // is refused.
            if (g[2] == '=' && g[3] == '=' && g[4] == 0) {
                out[count] = static_cast<unsigned char>((p << 2) + (q >> 4));
                return count + 1;
            }
            return -1;
        }
        unsigned char s = Value(g[3]);
        if (s == kNotInAlphabet) {
            if (g[3] == '=' && g[4] == 0) {
                out[count] = static_cast<unsigned char>((p << 2) + (q >> 4));
                out[count + 1] = static_cast<unsigned char>((q << 4) + (r >> 2));
                return count + 2;
            }
            return -1;
        }
        // The casts drop the bits above eight. For "AQID", q is 16, r is 8 and s is 3: the second
        // byte is 256 + 2 = 258, kept as 2, and the third is 512 + 3 = 515, kept as 3.
        out[count] = static_cast<unsigned char>((p << 2) + (q >> 4));
        out[count + 1] = static_cast<unsigned char>((q << 4) + (r >> 2));
        out[count + 2] = static_cast<unsigned char>((r << 6) + s);
        count += 3;
    }
    return count;
}
