// Copy: the selection goes to the clipboard as the bytes the file holds
// between its ends, line ends included (the rows of one long line join as
// the file joins them), read in large blocks into one block allocated once;
// the bookmarked lines go the same way, each whole with its line end.
#include <QGuiApplication>

#include <algorithm>
#include <cstring>

#include "document/doc.h"
#include "platform/clipboard.h"
#include "platform/messages.h"
#include "view/vu.h"

namespace {

constexpr int kCopyBlock = 1 << 24;  // bytes read at a time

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

// Whether the line ends of the copied bytes, which begin on row firstRow,
// are CR LF; with none among them, whether the one before them is.
bool LineEndsAreCrLf(CDoc* doc, const QByteArray& copied, int firstRow)
{
    if (doc->HasCrLineEnds())
        return false;
    const char* p = copied.constData();
    const char* end = p + copied.size();
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (lf) {
        for (; lf; lf = static_cast<const char*>(std::memchr(lf + 1, '\n', end - lf - 1)))
            if (lf == p || lf[-1] != '\r')
                return false;
        return true;
    }
    // A file with no line end at all counts as one of CR LF lines.
    const int row = doc->FirstRowOfLine(Line(doc->LineOfRow(Row(firstRow)).Get())).Get();
    if (row == 0)
        return true;
    char before[2] = {};
    return doc->ReadBlock(before, doc->LineOffset(Row(row)) - 2, 2) != 2 || (before[0] == '\r' && before[1] == '\n');
}

}  // namespace

CVu::CopyResult CVu::BuildSelectionText(QByteArray* out)
{
    int sl = m_nAnchorLine, sc = m_nAnchorCol, el = m_nCaretLine, ec = m_nCaretCol;
    if (sl > el || (sl == el && sc > ec)) {
        std::swap(sl, el);
        std::swap(sc, ec);
    }
    CDoc* doc = GetDocument();
    if (!doc) {
        *out = QByteArray();
        return CopyResult::Built;
    }
    char text[kLineBuffer];
    sc = std::clamp(sc, 0, ReadLineText(sl, text));
    ec = std::clamp(ec, 0, ReadLineText(el, text));
    const int64_t from = doc->LineOffset(Row(sl)) + sc;
    // The end after a last line without its line end: its end entry lies
    // two bytes past the file's end, where a CR LF would put it.
    const bool pastLastLine = el == doc->m_nLines && doc->LineOffset(Row(el)) > doc->IndexedEnd();
    const int64_t end = std::max(from, doc->LineOffset(Row(el)) + ec - (pastLastLine ? 2 : 0));
    return BuildSpansText({{from, end}}, pastLastLine, sl, out);
}

CVu::CopyResult CVu::BuildBookmarkedText(QByteArray* out)
{
    CDoc* doc = GetDocument();
    std::vector<CopySpan> spans;
    bool pastLastLine = false;
    int firstRow = 0;
    const int lines = doc->CountLines();
    for (auto it = doc->Bookmarks().begin(); it != doc->Bookmarks().end() && *it < lines; ++it) {
        const int line = static_cast<int>(*it);
        const int first = doc->FirstRowOfLine(Line(line)).Get(), next = doc->FirstRowOfLine(Line(line + 1)).Get();
        pastLastLine = next == doc->m_nLines && doc->LineOffset(Row(next)) > doc->IndexedEnd();
        const int64_t from = doc->LineOffset(Row(first)), end = doc->LineOffset(Row(next)) - (pastLastLine ? 2 : 0);
        if (spans.empty())
            firstRow = first;
        // Lines one after the other are read as one span.
        if (!spans.empty() && spans.back().end == from)
            spans.back().end = end;
        else
            spans.push_back({from, end});
    }
    return BuildSpansText(spans, pastLastLine, firstRow, out);
}

CVu::CopyResult CVu::BuildSpansText(const std::vector<CopySpan>& spans, bool pastLastLine, int firstRow,
                                    QByteArray* out)
{
    CDoc* doc = GetDocument();
    qsizetype size = pastLastLine ? 2 : 0;
    for (const CopySpan& span : spans)
        size += span.end - span.from;
    if (!AllocateBytes(size, out))
        return CopyResult::NoMemory;

    qsizetype at = 0;
    for (const CopySpan& span : spans) {
        for (int64_t done = 0; done < span.end - span.from;) {
            const int want = static_cast<int>(std::min<int64_t>(span.end - span.from - done, kCopyBlock));
            const int got = doc->ReadBlock(out->data() + at, span.from + done, want);
            if (got < 0)
                return CopyResult::Unreadable;
            at += got;
            done += got;
            if (got < want)
                break;  // the file is shorter now
        }
    }
    out->truncate(at);
    // A zero byte reads as the line reader shows it, as it does everywhere.
    if (char* zero = static_cast<char*>(std::memchr(out->data(), 0, at)))
        std::replace(zero, out->data() + at, '\0', kZeroSubstitute);
    // A file of CR LF lines gives its last line a CR LF too, as every other
    // line has one; a file of other line ends copies as it is.
    if (pastLastLine && LineEndsAreCrLf(doc, *out, firstRow))
        out->append("\r\n", 2);
    return CopyResult::Built;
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
    FinishCopy(BuildSelectionText(&bytes), bytes);
}

void CVu::OnCopyBookmarks()
{
    CDoc* doc = GetDocument();
    if (!HasBookmarks())
        return;
    CWaitCursor wait;
    // Every bookmarked line of the file, also those past the rows read so far.
    doc->WaitForIndex();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        ErrorBox("Clipboard not available");
        return;
    }
    QByteArray bytes;
    FinishCopy(BuildBookmarkedText(&bytes), bytes);
}

void CVu::FinishCopy(CopyResult result, const QByteArray& bytes)
{
    switch (result) {
    case CopyResult::Built: SetClipboardBytes(TextEncoding(), bytes); break;
    case CopyResult::NoMemory: ErrorBox("メモリが足りません"); break;
    case CopyResult::Unreadable: break;  // the reader has said why
    }
}
