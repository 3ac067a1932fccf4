#include "app/zabo-tail/pieces.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>

#include "text/codepage.h"

namespace {

// Bytes that are the same in UTF-8 and in the code page: ASCII without NUL.
bool IsPlainAscii(const char* p, size_t n)
{
    unsigned char high = 0;
    bool nul = false;
    for (size_t i = 0; i < n; ++i) {
        high |= static_cast<unsigned char>(p[i]);
        nul |= p[i] == 0;
    }
    return !(high & 0x80) && !nul;
}

// Where a line still without its end may be cut without splitting a
// character: back off UTF-8 continuation bytes, or a lead byte of the code page.
size_t SafeCut(const char* s, size_t cut)
{
    size_t utf8 = cut;
    while (utf8 > cut - 3 && IsUtf8Continuation(static_cast<unsigned char>(s[utf8])))
        --utf8;
    if (QByteArrayView(s, static_cast<qsizetype>(utf8)).isValidUtf8())
        cut = utf8;
    else if (IsLeadByteAt(s, static_cast<int>(cut) - 1))
        --cut;
    if (s[cut - 1] == '\r')  // keep CR with its LF
        --cut;
    return cut;
}

}  // namespace

QString DecodeInputLine(const char* p, size_t n)
{
    std::string clean;
    if (std::memchr(p, 0, n)) {
        clean.assign(p, n);
        for (char& c : clean)
            if (c == 0)
                c = '?';
        p = clean.data();
    }
    const auto len = static_cast<qsizetype>(n);
    const Encoding enc = QByteArrayView(p, len).isValidUtf8() ? Encoding::Utf8 : Encoding::Cp932;
    return DecodeText(enc, p, static_cast<int>(n));
}

void CTailPieces::Feed(const char* data, size_t n)
{
    size_t start = 0;
    while (const void* found = std::memchr(data + start, '\n', n - start)) {
        const size_t end = static_cast<const char*>(found) - data;
        if (m_partial.empty()) {
            AddLine(data + start, end - start);
        } else {
            m_partial.append(data + start, end - start);
            AddLine(m_partial.data(), m_partial.size());
            m_partial.clear();
        }
        start = end + 1;
    }
    m_partial.append(data + start, n - start);
    if (m_partial.size() >= kMaxPending) {
        std::replace(m_partial.begin(), m_partial.end(), '\0', '?');  // the code-page test reads up to a zero
        size_t from = 0;
        for (size_t cut; m_partial.size() - from >= kMaxPending; from += cut) {
            cut = SafeCut(m_partial.data() + from, kMaxPending);
            AddLine(m_partial.data() + from, cut);
        }
        m_partial.erase(0, from);
    }
    FlushPiece();
}

void CTailPieces::Finish()
{
    if (!m_partial.empty()) {
        AddLine(m_partial.data(), m_partial.size());
        m_partial.clear();
    }
    FlushPiece();
}

QString CTailPieces::TakePiece()
{
    QString piece = std::move(m_pieces.front());
    m_pieces.pop_front();
    return piece;
}

void CTailPieces::AddLine(const char* p, size_t n)
{
    if (n > 0 && p[n - 1] == '\r')
        --n;
    const QString end = QStringLiteral("\r\n");
    // Most lines: the bytes are the text, one character each.
    if (n <= static_cast<size_t>(kMaxLine) && IsPlainAscii(p, n)) {
        const int encoded = static_cast<int>(n) + 2;
        MakeRoom(encoded);
        m_piece.append(QLatin1StringView(p, static_cast<qsizetype>(n)));
        m_piece.append(end);
        m_nPiece += encoded;
        return;
    }
    // The document encodes the text in its own encoding, which zabo-tail does
    // not know: a text is as long as the longer of its two encodings.
    const QString text = DecodeInputLine(p, n);
    const std::string bytes = EncodeText(text);
    const std::string utf8 = EncodeText(Encoding::Utf8, text);
    const int encoded = static_cast<int>(std::max(bytes.size(), utf8.size()));
    if (encoded <= kMaxLine) {
        AddText(text + end, encoded + 2);
        return;
    }
    // Too long for the document: broken into lines that fit, between
    // characters, each as wide as the wider of its two encodings.
    qsizetype from = 0;
    int width = 0;
    int at = 0, at8 = 0;
    const int size = static_cast<int>(bytes.size()), size8 = static_cast<int>(utf8.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const int b = CharLength(Encoding::Cp932, bytes.data(), size, at);
        const int b8 = CharLength(Encoding::Utf8, utf8.data(), size8, at8);
        at += b;
        at8 += b8;
        const int w = std::max(b, b8);
        if (width + w > kMaxLine) {
            AddText(text.mid(from, i - from) + end, width + 2);
            from = i;
            width = 0;
        }
        width += w;
        i += len;
    }
    AddText(text.mid(from) + end, width + 2);
}

void CTailPieces::MakeRoom(int encoded)
{
    if (m_nPiece + encoded > kMaxPiece)
        FlushPiece();
}

void CTailPieces::AddText(const QString& text, int encoded)
{
    MakeRoom(encoded);
    m_piece += text;
    m_nPiece += encoded;
}

void CTailPieces::FlushPiece()
{
    if (m_piece.isEmpty())
        return;
    m_pieces.push_back(std::move(m_piece));
    m_piece = QString();
    m_piece.reserve(kMaxPiece);
    m_nPiece = 0;
}
