// The mouse: a press puts the caret under the pointer, a drag extends the
// selection (scrolling while the pointer rests above or below the page), and
// a double click selects the word at the caret.
#include <algorithm>

#include "document/doc.h"
#include "text/codepage.h"
#include "view/vu.h"

namespace {

constexpr int kRowsAbove = 100;  // rows above the window that still round down

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int CVu::HitTest(int x, int y, int* col, int* line)
{
    x -= m_nHOffset;
    const int h = std::max(1, m_nLineHeight);
    const int row = (y + kRowsAbove * h) / h - kRowsAbove;
    const int L = m_nTopLine + row;
    const int lines = LineCount();
    int flags = 0;
    if (L < 0) {
        *line = 0;
        flags = HIT_OUTSIDE;
    } else if (L < m_nTopLine) {
        *line = m_nTopLine;
        flags = HIT_ABOVE;
    } else if (L >= lines) {
        *line = lines;
        flags = HIT_OUTSIDE;
    } else if (L >= m_nTopLine + m_nPageLines) {
        *line = m_nTopLine + m_nPageLines - 1;
        flags = HIT_BELOW;
    } else {
        *line = L;
    }

    // Measured as drawn: the text starts right of the gutter's cell, and its
    // tab stops count from there.
    const int gutter = ShowsGutter() ? m_nGutterWidth : 0;
    if (gutter > x) {
        *col = 0;
        return flags | HIT_GUTTER;
    }
    char text[kLineBuffer];
    const int len = ReadLineText(*line, text);
    *col = len;
    int colFlag = HIT_EOL;
    CDC* dc = GetDC();
    CFont* old = dc->SelectObject(&m_font);
    dc->SetEncoding(TextEncoding());
    const int tab = dc->GetTextExtent("\t", 1);
    const Encoding enc = TextEncoding();
    // One walk over the line: w is the width of its first i bytes; the first
    // n bytes whose width passes x put the column at n - 1.
    int w = 0;
    for (int i = 0; i < len;) {
        if (text[i] == '\t') {
            w = tab > 0 ? (w / tab + 1) * tab : w;
            if (gutter + w > x) {
                *col = i;
                colFlag = HIT_CHAR;
                break;
            }
            ++i;
            continue;
        }
        // CP932 measures a cut through a double-byte character by its first
        // byte alone, and past that puts the column on its second byte (which
        // the caller snaps leftward); a UTF-8 character is measured whole.
        const int n = CharLength(enc, text, len, i);
        const int part = enc == Encoding::Utf8 ? n : 1;
        const int cut = w + dc->GetTextExtent(text + i, part);
        if (gutter + cut > x) {
            *col = i;
            colFlag = HIT_CHAR;
            break;
        }
        if (part == n) {
            w = cut;
            i += n;
            continue;
        }
        w += dc->GetTextExtent(text + i, n);
        if (gutter + w > x) {
            *col = i + 1;
            colFlag = HIT_CHAR;
            break;
        }
        i += n;
    }
    dc->SelectObject(old);
    ReleaseDC(dc);
    return flags | colFlag;
}

void CVu::OnLButtonDown(unsigned flags, CPoint pt)
{
    (void)flags;
    m_bButtonDown = 1;
    HighlightSelection(0);
    int col = 0, line = 0;
    HitTest(pt.x, pt.y, &col, &line);
    m_nCaretLine = line;
    m_nCaretCol = SnapColumn(col, line, 0);
    PlaceCaret();
    MoveAnchorToCaret();
}

void CVu::OnMouseMove(unsigned flags, CPoint pt)
{
    // A move posted before the button came up carries the button's old state.
    if (!(flags & MK_LBUTTON) || !m_bButtonDown)
        return;
    if (!m_bCapture) {
        m_bCapture = 1;
        SetCapture();
        return;
    }
    int col = 0, line = 0;
    const int hit = HitTest(pt.x, pt.y, &col, &line);
    if (hit & (HIT_BELOW | HIT_ABOVE)) {
        if (hit & HIT_BELOW)
            LineDown(m_nCaretCol, 1);
        else
            LineUp(m_nCaretCol, 1);
        // The pointer resting off the page comes back here and scrolls on.
        PostMouseMove(flags, GetCursorClientPos());
    }
    SetCaret(col, line, 1, 0);
}

void CVu::OnLButtonUp(unsigned flags, CPoint pt)
{
    (void)flags;
    (void)pt;
    m_bButtonDown = 0;
    if (m_bCapture) {
        m_bCapture = 0;
        ReleaseCapture();
    }
}

void CVu::OnLButtonDblClk(unsigned flags, CPoint pt)
{
    (void)flags;
    (void)pt;
    m_bButtonDown = 1;
    int start = 0, end = 0;
    if (!WordAtCaret(&start, &end))
        return;
    m_nAnchorCol = start;
    m_nCaretCol = end;
    PlaceCaret();
    HighlightSelection(1);
}

int CVu::WordAtCaret(int* start, int* end)
{
    char text[kLineBuffer];
    const int len = ReadLineText(m_nCaretLine, text);
    const Encoding enc = TextEncoding();
    auto isWord = [&](int i) { return IsWordByte(enc, text, len, i); };
    const int p = std::clamp(m_nCaretCol, 0, len);
    int q = p;
    while (q < len && IsBlank(text[q]))
        ++q;
    if (q >= len) {
        // Nothing but blanks after the caret: the word before it.
        q = p - 1;
        while (q >= 0 && IsBlank(text[q]))
            --q;
        if (q < 0)
            return 0;
    }
    // A character that is no part of a word is passed over whole.
    int s = q + 1, e = q + 1;
    if (isWord(q)) {
        s = q;
        while (s > 0 && isWord(s - 1))
            --s;
    } else {
        s = e = q + CharLength(enc, text, len, q);
    }
    while (e < len && isWord(e))
        ++e;
    *start = s;
    *end = e;
    return 1;
}
