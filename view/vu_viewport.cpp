// The viewport and the caret: geometry, measuring, the column rule and every
// move by character, line, page and to a line.
#include <algorithm>
#include <cstring>
#include <string>

#include "document/doc.h"
#include "document/line_number.h"
#include "res/resource.h"
#include "text/codepage.h"
#include "platform/messages.h"
#include "view/vu.h"

namespace {

constexpr int kLeastGutterDigits = 7;
constexpr int kFollowLeft = 32;   // a column followed leftward rests this far from the left edge
constexpr int kFollowRight = 33;  // and rightward this far from the right edge

}  // namespace

int CVu::ReadViewLine(int line, char* out)
{
    CDoc* doc = GetDocument();
    if (!doc) {
        out[0] = 0;
        return 1;
    }
    return doc->ReadLine(out, Row(line));
}

int CVu::ReadLineText(int line, char* buf)
{
    ReadViewLine(line, buf);
    return static_cast<int>(std::strlen(buf));
}

int CVu::LineCount() const
{
    const CDoc* doc = GetDocument();
    return doc ? doc->m_nLines : 0;
}

int CVu::GutterDigits() const
{
    const CDoc* doc = GetDocument();
    int digits = 1;
    for (int n = doc ? LastShownLine(*doc) : 0; n >= 10; n /= 10)
        ++digits;
    return std::max(digits, kLeastGutterDigits);
}

void CVu::UpdateGutterWidth()
{
    const int width = MeasureColumn("", 0);
    if (width == m_nGutterWidth)
        return;
    m_nGutterWidth = width;
    RepaintAll(true);
    PlaceCaret();
}

void CVu::RepaintAll(bool erase)
{
    Invalidate(erase);
    UpdateWindow();
}

void CVu::MoveAnchorToCaret()
{
    m_nAnchorLine = m_nCaretLine;
    m_nAnchorCol = m_nCaretCol;
}

void CVu::FinishJump(int extend, bool erase)
{
    PlaceCaret();
    if (!extend)
        MoveAnchorToCaret();
    RepaintAll(erase);
    SetVBar();
}

void CVu::SetVBar() { SetScrollPos(SB_VERT, m_nTopLine); }

void CVu::SetHBar() { SetScrollPos(SB_HORZ, -m_nHOffset); }

void CVu::GrowRowWidth(int x)
{
    if (x <= m_nRowWidth)
        return;
    m_nRowWidth = x;
    if (GetDocument())
        SetScrollRange(SB_HORZ, 0, m_nRowWidth);
}

void CVu::SetScrollBars()
{
    if (GetDocument()) {
        SetScrollRange(SB_VERT, 0, EndTopLine());
        SetScrollRange(SB_HORZ, 0, m_nRowWidth);
    }
    SetVBar();
    SetHBar();
}

void CVu::ResetState()
{
    m_nHOffset = 0;
    m_nPaintMode = PaintMode::Page;
    m_nTopLine = 0;
    m_nCaretLine = 0;
    m_nCaretCol = 0;
    m_nAnchorLine = 0;
    m_nAnchorCol = 0;
    m_bCapture = 0;
    m_bSearching = 0;
}

void CVu::OnInitialUpdate()
{
    ResetState();
    RecalcGeometry();
    RepaintAll(true);
    SetCaret(0, 0, 0, 0);
    FollowBookmarks();  // those the file came with
}

void CVu::OnUpdate(DocUpdate update, int rowsBefore)
{
    if (update == DocUpdate::Reindexed || update == DocUpdate::RowsCut) {
        KeepPlaceAfterReindex(rowsBefore, update == DocUpdate::RowsCut);
        emit Reread();
        return;
    }
    if (update == DocUpdate::StampFormat) {
        ShowCaretTime();
        // Records begin elsewhere now: their colours too.
        m_cutLine.first = m_recordColour.row = -1;
        if (m_rules.HasRecordRules())
            RepaintAll(false);
        emit StampFormatChanged();
        return;
    }
    if (update == DocUpdate::Encoding) {
        // The same bytes in other characters: the caret comes back onto a
        // character's start, the selection goes, the search text follows.
        m_nCaretCol = SnapColumn(m_nCaretCol, m_nCaretLine, 0);
        MoveAnchorToCaret();
        FollowFindEncoding();
        RepaintAll(true);
        PlaceCaret();
        emit EncodingChanged();
        return;
    }
    ResetState();
    // Another file's rows start from the least width again, and its gutter
    // from its own (a merge's is wider).
    m_nRowWidth = kRowWidth;
    m_nGutterWidth = MeasureColumn("", 0);
    SetScrollBars();
    PlaceCaret();
    RepaintAll(true);
    emit DocumentReset();
}

void CVu::KeepPlaceAfterReindex(int before, bool keepSelection)
{
    const int n = LineCount();
    const CDoc* doc = GetDocument();
    // A view that followed the end goes on following it in the new lines.
    const bool follow = doc && doc->m_bAutoScroll && m_nCaretLine >= before - 1;
    m_nPaintMode = PaintMode::Page;
    m_nTopLine = std::clamp(m_nTopLine, 0, std::max(0, EndTopLine()));
    m_nCaretLine = std::min(m_nCaretLine, n);
    m_nCaretCol = SnapColumn(m_nCaretCol, m_nCaretLine, 0);
    if (keepSelection) {
        m_nAnchorLine = std::min(m_nAnchorLine, n);
        m_nAnchorCol = SnapColumn(m_nAnchorCol, m_nAnchorLine, 0);
    } else {
        MoveAnchorToCaret();
    }
    SetScrollBars();
    if (follow && n > 0) {
        GotoBottom(0);
        return;
    }
    RepaintAll(true);
    PlaceCaret();
}

void CVu::OnSize(unsigned type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    RecalcGeometry();
}

void CVu::OnSetFocus()
{
    CView::OnSetFocus();
    SetupCaret();
}

TEXTMETRIC CVu::ReadFontMetrics()
{
    CDC* dc = GetDC();
    CFont* old = dc->SelectObject(&m_font);
    dc->SetEncoding(TextEncoding());
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    dc->SelectObject(old);
    ReleaseDC(dc);
    return tm;
}

void CVu::RecalcGeometry()
{
    const TEXTMETRIC tm = ReadFontMetrics();
    m_nLineHeight = std::max(1, tm.tmHeight + tm.tmExternalLeading);

    CRect rc;
    GetClientRect(&rc);
    m_nClientWidth = rc.Width();
    // A view shorter than one row pages, scrolls, paints and hits as a view
    // of one row, the top of which it shows.
    m_nPageLines = std::max(1, rc.Height() / m_nLineHeight);
    m_rcBottomRow = rc;
    m_rcBottomRow.top = (m_nPageLines - 1) * m_nLineHeight;
    m_nGutterWidth = MeasureColumn("", 0);

    // A window made shorter takes the caret up to its last whole row; a pane
    // that covers the caret's row scrolls the view instead, so that the
    // selection stays as the user made it.
    if (m_bPaneResize)
        m_nTopLine = std::max(m_nTopLine, m_nCaretLine - m_nPageLines + 1);
    m_nCaretLine = std::max(0, std::min(m_nCaretLine, m_nTopLine + m_nPageLines - 1));
    m_nCaretCol = SnapColumn(m_nCaretCol, m_nCaretLine, 0);
    PlaceCaret();
    SetScrollBars();
}

int CVu::MeasureColumn(const char* text, int col)
{
    // The gutter is measured apart from the text, so that tab stops count from
    // the text's start here as in the paint.
    const char* end = static_cast<const char*>(std::memchr(text, 0, std::max(col, 0)));
    const int n = end ? static_cast<int>(end - text) : std::max(col, 0);
    CDC* dc = GetDC();
    CFont* old = dc->SelectObject(&m_font);
    dc->SetEncoding(TextEncoding());
    int x = FileColumnWidth(dc);
    if (m_bLineNumber) {
        // As wide as the largest number shown needs, in zeros and the colon.
        const std::string sample = std::string(GutterDigits(), '0') + ':';
        x += dc->GetTextExtent(sample.c_str(), static_cast<int>(sample.size()));
    }
    x += dc->GetTextExtent(text, n);
    dc->SelectObject(old);
    ReleaseDC(dc);
    return x;
}

int CVu::SnapColumn(int col, int line, int dir)
{
    char text[kLineBuffer];
    if (!ReadViewLine(line, text)) {
        if (m_nHOffset != 0) {
            m_nHOffset = 0;
            SetHBar();
            RepaintAll(true);
        }
        return 0;
    }
    const int len = static_cast<int>(std::strlen(text));
    col = std::clamp(col, 0, len);
    // A lead byte that ends the line has no second byte: it is a character of
    // its own, as it is drawn, so no column can fall past the line's end.
    const Encoding enc = TextEncoding();
    for (int i = 0; i < col;) {
        const int w = CharLength(enc, text, len, i);
        if (i + w > col) {
            col = dir ? i + w : i;
            break;
        }
        i += w;
    }

    const int x = MeasureColumn(text, col);
    GrowRowWidth(x);
    const int e = m_nHOffset + x;
    bool moved = true;
    if (ShowsGutter() && e < m_nGutterWidth)
        m_nHOffset = 0;
    else if (!ShowsGutter() && e < 0)
        m_nHOffset = std::min(0, kFollowLeft - x);
    else if (e >= m_nClientWidth)
        m_nHOffset = m_nClientWidth - x - kFollowRight;
    else
        moved = false;
    if (moved) {
        SetHBar();
        RepaintAll(true);
    }
    return col;
}

void CVu::PlaceCaret()
{
    char text[kLineBuffer];
    const int len = ReadLineText(m_nCaretLine, text);  // an unreadable line counts as empty
    m_nCaretCol = std::clamp(m_nCaretCol, 0, len);
    SetCaretPos(CPoint{m_nHOffset + MeasureColumn(text, m_nCaretCol), (m_nCaretLine - m_nTopLine) * m_nLineHeight});
    ShowCaretTime();
    ShowCaretPart();
}

void CVu::SetupCaret()
{
    const TEXTMETRIC tm = ReadFontMetrics();
    CreateSolidCaret(3, tm.tmHeight);
    PlaceCaret();
    ShowCaret();
}

void CVu::SetCaret(int col, int line, int extend, int dir)
{
    line = std::clamp(line, 0, LineCount());
    col = SnapColumn(col, line, dir);
    if (extend) {
        RepaintExtend(line, col);
    } else {
        m_nAnchorLine = line;
        m_nAnchorCol = col;
    }
    m_nCaretLine = line;
    m_nCaretCol = col;
    PlaceCaret();
}

void CVu::CaretDown(int col, int extend) { SetCaret(col, m_nCaretLine + 1, extend, 0); }

void CVu::CaretUp(int col, int extend) { SetCaret(col, m_nCaretLine - 1, extend, 0); }

void CVu::ShiftTopLine(int step, const CRect* alsoRepaint)
{
    m_nTopLine += step;
    ScrollWindow(0, -step * m_nLineHeight);
    m_nPaintMode = step > 0 ? PaintMode::BottomRows : PaintMode::TopRow;  // the rows that came into view
    m_nShiftRows = std::max(step, 1);
    if (alsoRepaint)
        InvalidateRect(alsoRepaint, true);
    UpdateWindow();
}

void CVu::LineDown(int col, int extend)
{
    if (m_nCaretLine + 1 > LineCount()) {
        BeepIfEnabled();
        return;
    }
    if (m_nCaretLine + 1 < m_nTopLine + m_nPageLines) {
        CaretDown(col, extend);
        return;
    }
    ShiftTopLine(1, &m_rcBottomRow);
    CaretDown(col, extend);
    SetVBar();
}

void CVu::LineUp(int col, int extend)
{
    if (m_nCaretLine > m_nTopLine) {
        CaretUp(col, extend);
        return;
    }
    if (m_nTopLine == 0) {
        BeepIfEnabled();
        return;
    }
    ShiftTopLine(-1, nullptr);
    CaretUp(col, extend);
    SetVBar();
}

void CVu::TakeCaretAlong(int col, int extend, int step)
{
    // Without extend the selection ends here: its highlight goes first.
    if (!extend)
        HighlightSelection(0);
    SetCaret(col, m_nCaretLine + step, extend, 0);
}

void CVu::ScrollLineDown(int col, int extend)
{
    if (m_nTopLine + m_nPageLines > LineCount()) {
        BeepIfEnabled();
        return;
    }
    ShiftTopLine(1, nullptr);
    if (m_nCaretLine < m_nTopLine)
        TakeCaretAlong(col, extend, 1);
    SetVBar();
}

void CVu::ScrollLineUp(int col, int extend)
{
    if (m_nTopLine == 0) {
        BeepIfEnabled();
        return;
    }
    ShiftTopLine(-1, nullptr);
    if (m_nCaretLine == m_nTopLine + m_nPageLines)
        TakeCaretAlong(col, extend, -1);
    SetVBar();
}

void CVu::PageDown(int extend)
{
    const int n = LineCount();
    const int t = std::max(0, std::min(m_nTopLine + m_nPageLines - 1, n - m_nPageLines));
    // At the end (or past the line it stops at, after GotoBottom) it stays.
    if (t <= m_nTopLine) {
        BeepIfEnabled();
        return;
    }
    m_nCaretLine += t - m_nTopLine;
    m_nCaretLine = std::max(0, std::min(m_nCaretLine, n - 1));
    m_nTopLine = t;
    m_nCaretCol = SnapColumn(m_nCaretCol, m_nCaretLine, 0);
    FinishJump(extend, false);
}

void CVu::PageUp(int extend)
{
    const int t = std::max(0, m_nTopLine - m_nPageLines + 1);
    if (t == m_nTopLine) {
        BeepIfEnabled();
        return;
    }
    m_nCaretLine += t - m_nTopLine;
    m_nTopLine = t;
    m_nCaretCol = SnapColumn(m_nCaretCol, m_nCaretLine, 0);
    FinishJump(extend, false);
}

void CVu::GotoLine(int line)
{
    if (line == m_nTopLine)
        return;
    const int t = std::max(0, std::min(line, LineCount() - 1));
    m_nTopLine = t;
    m_nCaretLine = t;
    m_nCaretCol = SnapColumn(m_nCaretCol, t, 0);
    FinishJump(0, false);
}

void CVu::GotoTop(int extend)
{
    m_nTopLine = 0;
    m_nCaretLine = 0;
    m_nCaretCol = 0;
    FinishJump(extend, true);
}

void CVu::GotoBottom(int extend)
{
    const int n = LineCount();
    if (n == 0)
        return;
    m_nTopLine = std::max(0, EndTopLine());
    m_nCaretLine = n;
    m_nCaretCol = 0;
    // The paint draws every row from the top line down opaque: only a page
    // with no line on it needs the erase.
    FinishJump(extend, m_nTopLine >= n);
}

void CVu::CharRight(int extend)
{
    char text[kLineBuffer];
    if (m_nCaretCol < ReadLineText(m_nCaretLine, text))
        SetCaret(m_nCaretCol + 1, m_nCaretLine, extend, 1);
    else if (m_nCaretLine >= LineCount())
        BeepIfEnabled();
    else
        LineDown(0, extend);
}

void CVu::CharLeft(int extend)
{
    if (m_nCaretCol > 0)
        SetCaret(m_nCaretCol - 1, m_nCaretLine, extend, 0);
    else if (m_nCaretLine == 0)
        BeepIfEnabled();
    else
        LineUp(100000, extend);
}
