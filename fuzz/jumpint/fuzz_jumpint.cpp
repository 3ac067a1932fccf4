// The jump dialog's reading of a line number from its edit box, against a
// plain reading of the same rule. Input: a mode byte (bit 0: the rest is
// UTF-16 code units, else UTF-8), then the text; also every 32-bit value
// taken from the input must read back from its decimal text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <QString>

#include "platform/dialog.h"

namespace {

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }
bool Digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The control's text is read into 32 characters; blanks may stand around a
// signed decimal number; 0 counts only when written with a leading digit 0;
// a value beyond 32 bits is the nearest limit.
bool Reference(std::u16string t, int* value)
{
    t = t.substr(0, 31);
    size_t b = 0, e = t.size();
    while (b < e && Blank(t[b]))
        ++b;
    while (e > b && Blank(t[e - 1]))
        --e;
    size_t i = b;
    bool negative = false;
    if (i < e && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    if (i == e)
        return false;
    long double v = 0;
    for (size_t k = i; k < e; ++k) {
        if (!Digit(t[k]))
            return false;
        v = v * 10 + (t[k] - u'0');
    }
    if (negative)
        v = -v;
    if (v == 0 && t[b] != u'0')
        return false;
    if (v > std::numeric_limits<int>::max())
        v = std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        v = std::numeric_limits<int>::min();
    *value = static_cast<int>(v);
    return true;
}

void Fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool utf16 = data[0] & 1;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    QString text;
    if (utf16) {
        // Copied out: the input's units need not be aligned.
        std::u16string units((size - 1) / 2, u'\0');
        std::memcpy(units.data(), rest, units.size() * 2);
        text = QString::fromStdU16String(units);
    } else {
        text = QString::fromUtf8(rest, static_cast<qsizetype>(size - 1));
    }

    int got = 12345, want = 54321;
    const bool ok = ReadDialogInt(text, &got);
    const bool refOk = Reference(text.toStdU16String(), &want);
    if (ok != refOk)
        Fail(ok ? "accepted, should be refused" : "refused, should be accepted", text);
    if (ok && got != want)
        Fail("wrong value", text);
    if (!ok && got != 12345)
        Fail("a refused text changed the value", text);

    // What the dialog writes into its box it must read back.
    for (size_t at = 0; at + 4 <= size; at += 4) {
        int32_t v;
        std::memcpy(&v, data + at, 4);
        int back = 0;
        const QString shown = QString::number(v);
        if (!ReadDialogInt(shown, &back) || back != v)
            Fail("a formatted value does not read back", shown);
    }
    return 0;
}
