// Copy: the selection goes to the clipboard with CR LF between its lines,
// read from the document twice (to size, then to fill) into one block of
// exactly the size it needs.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "document/doc.h"
#include "text/codepage.h"
#include "platform/messages.h"
#include "view/vu.h"

namespace {

const QString kTextMime = QStringLiteral("text/plain");

constexpr qsizetype kDecodePiece = qsizetype{1} << 26;

// Decodes in pieces that end after a line feed, which is never part of a
// multi-byte character, so that no piece outgrows the decoder's int length.
QString Decode(Encoding enc, const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* cut = end;
        if (end - p > kDecodePiece) {
            const void* lf = std::memchr(p + kDecodePiece, '\n', end - p - kDecodePiece);
            cut = lf ? static_cast<const char*>(lf) + 1 : end;
        }
        const qsizetype n = std::min<qsizetype>(cut - p, INT_MAX);
        text += DecodeText(enc, p, static_cast<int>(n));
        p += n;
    }
    return text;
}

// The copied bytes, offered raw (named by their charset) and as text; the
// text is decoded when a reader first asks for it, so that a copy costs no
// more than its reading.
class CClipboardText : public QMimeData {
public:
    CClipboardText(Encoding enc, const QByteArray& bytes)
        : m_encoding(enc), m_rawMime(QStringLiteral("text/plain;charset=") + QLatin1String(CharsetName(enc))),
          m_bytes(bytes)
    {
    }

    QStringList formats() const override { return {kTextMime, m_rawMime}; }
    bool hasFormat(const QString& mime) const override { return mime == kTextMime || mime == m_rawMime; }

protected:
    QVariant retrieveData(const QString& mime, QMetaType type) const override
    {
        (void)type;
        if (mime == m_rawMime)
            return m_bytes;
        if (mime != kTextMime)
            return QVariant();
        if (!m_bDecoded) {
            try {
                m_text = Decode(m_encoding, m_bytes);
                m_bDecoded = true;
            } catch (const std::bad_alloc&) {
                return QVariant();  // the reader gets nothing rather than a crash
            }
        }
        return m_text;
    }

private:
    Encoding m_encoding;
    QString m_rawMime;
    QByteArray m_bytes;
    mutable QString m_text;
    mutable bool m_bDecoded = false;
};

// A block of exactly n bytes (and the terminating zero), without throwing.
bool AllocateBytes(qsizetype n, QByteArray* out)
{
    if (n == 0) {
        *out = QByteArray();
        return true;
    }
    QByteArray::DataPointer block(QTypedArrayData<char>::allocate(n), n);
    if (!block.data())
        return false;
    block.data()[n] = 0;
    *out = QByteArray(std::move(block));
    return true;
}

// Appends n bytes to the block, never past its end (lines read shorter in the
// second pass, after the file changed, leave the rest unwritten).
void Put(QByteArray& block, qsizetype& at, const char* p, qsizetype n)
{
    n = std::clamp<qsizetype>(n, 0, block.size() - at);
    std::memcpy(block.data() + at, p, n);
    at += n;
}

}  // namespace

bool CVu::BuildSelectionText(QByteArray* out)
{
    int sl = m_nAnchorLine, sc = m_nAnchorCol, el = m_nCaretLine, ec = m_nCaretCol;
    if (sl > el || (sl == el && sc > ec)) {
        std::swap(sl, el);
        std::swap(sc, ec);
    }
    char buf[kLineBuffer];
    if (sl == el) {
        const int len = ReadLineText(sl, buf);
        const int from = std::clamp(sc, 0, len), to = std::clamp(ec, 0, len);
        if (!AllocateBytes(to - from, out))
            return false;
        std::memcpy(out->data(), buf + from, to - from);
        return true;
    }

    static const char kCrLf[] = "\r\n";
    char last[kLineBuffer];
    ec = std::clamp(ec, 0, ReadLineText(el, last));
    // No line's text is longer than its bytes in the file, and each gets a
    // CR LF: room enough without reading every line twice.
    const CDoc* doc = GetDocument();
    const qsizetype size = doc->LineOffset(el) - doc->LineOffset(sl) + 2 * qsizetype(el - sl) + ec;
    if (!AllocateBytes(size, out))
        return false;

    qsizetype at = 0;
    const int first = ReadLineText(sl, buf);
    sc = std::clamp(sc, 0, first);
    Put(*out, at, buf + sc, first - sc);
    Put(*out, at, kCrLf, 2);
    for (int l = sl + 1; l < el; ++l) {
        if (out->size() - at >= kLineBuffer) {
            // Room for any line: it is read straight into place.
            at += ReadLineText(l, out->data() + at);
        } else {
            Put(*out, at, buf, ReadLineText(l, buf));
        }
        Put(*out, at, kCrLf, 2);
    }
    Put(*out, at, last, ec);
    out->truncate(at);
    return true;
}

void CVu::OnEditCopy()
{
    if (!CanCopy())
        return;
    CWaitCursor wait;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        ErrorBox("Clipboard not available");
        return;
    }
    // Built before the clipboard is touched: a copy that fails leaves it as it was.
    QByteArray bytes;
    if (!BuildSelectionText(&bytes)) {
        ErrorBox("メモリが足りません");
        return;
    }
    SetClipboardBytes(TextEncoding(), bytes);
}

void SetClipboardBytes(Encoding enc, const QByteArray& bytes)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(new CClipboardText(enc, bytes), QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->setMimeData(new CClipboardText(enc, bytes), QClipboard::Selection);
}
