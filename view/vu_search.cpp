// The view's search: forward and backward from the caret, F3 and Shift+F3,
// the find dialog and its reports, and the placing of a match.
#include <algorithm>

#include "document/doc.h"
#include "document/line_number.h"
#include "view/finddlg.h"
#include "search/pattern.h"
#include "search/plain.h"
#include "search/search.h"
#include "platform/messages.h"
#include "text/codepage.h"
#include "view/vu.h"

namespace {

// Matching by the view's search state, read afresh for every line, since a
// search started at a progress point may change it for the rest of this one.
class CVuSearchHost final : public CSearchHost {
public:
    explicit CVuSearchHost(CVu& vu) : m_vu(vu) {}

    int MatchForward(const char* text, int len, int startCol, int* start, int* end) override
    {
        return m_vu.MatchInLine(text, len, startCol, start, end);
    }

    std::string_view RequiredBytes(bool forward) override
    {
        return forward && m_vu.m_bRegex ? PatternRequiredBytes(m_vu.m_pPattern) : FileBytes(m_vu.m_strFind);
    }

    int MatchBackward(const char* text, int len, int startCol, int* start, int* end) override
    {
        const int p = FindPlainBackward(text, len, startCol, m_vu.m_strFind);
        if (p < 0)
            return 0;
        *start = p;
        *end = p + static_cast<int>(m_vu.m_strFind.size());
        return 1;
    }

    // A reset of the document (a new file opened meanwhile) clears m_bSearching.
    bool Progress(Row row) override
    {
        StatusPrintf(kPromptPane, "%d", ShownLineOfRow(*m_vu.GetDocument(), row));
        PumpMessages(1);
        return !m_vu.m_bAbort && m_vu.m_bSearching;
    }

private:
    CVu& m_vu;
};

// The wait cursor and the flags of one search. A search started at a progress
// point of another leaves it running: the abort command stays available, and
// an abort given to it before or during this one still stops it.
class CSearchRun {
public:
    explicit CSearchRun(CVu& vu)
        : m_vu(vu), m_bWasSearching(vu.m_bSearching), m_bOuterAbort(vu.m_bSearching && vu.m_bAbort)
    {
        m_vu.m_bAbort = 0;
        m_vu.m_bSearching = 1;
    }
    ~CSearchRun()
    {
        if (m_vu.m_bSearching)
            m_vu.m_bSearching = m_bWasSearching;
        if (m_bOuterAbort)
            m_vu.m_bAbort = 1;
    }
    CSearchRun(const CSearchRun&) = delete;
    CSearchRun& operator=(const CSearchRun&) = delete;

private:
    CVu& m_vu;
    const int m_bWasSearching;
    const bool m_bOuterAbort;
    CWaitCursor m_wait;  // on before the flags are set, off after they are restored
};

// The find dialog moves off the match's row, where it would hide the match.
void KeepFindDialogClear(CVu& vu, int line)
{
    if (!vu.m_pFindDlg)
        return;
    QWidget* client = vu.ClientWidget();
    const QPoint rowOrigin = client->mapToGlobal(QPoint(0, (line - vu.m_nTopLine) * vu.m_nLineHeight));
    vu.m_pFindDlg->KeepClearOf(QRect(rowOrigin, QSize(client->width(), vu.m_nLineHeight)));
}

// A match off the page lands a quarter page below the top; one on the page is
// shown where it is. The view follows the match's end sideways.
void ShowMatch(CVu& vu, const SearchHit& hit)
{
    const int row = hit.row.Get(), endRow = hit.endRow.Get();
    if (row >= vu.m_nTopLine && endRow < vu.m_nTopLine + vu.m_nPageLines)
        vu.HighlightSelection(0);
    else
        vu.GotoLine(row - vu.m_nPageLines / 4);
    vu.m_nAnchorLine = row;
    vu.m_nCaretLine = endRow;
    vu.m_nAnchorCol = hit.start;
    vu.m_nCaretCol = hit.end;
    vu.SnapColumn(hit.end, endRow, 0);
    vu.PlaceCaret();
    vu.HighlightSelection(1);
    KeepFindDialogClear(vu, row);
    StatusPrintf(kPromptPane, "%d", ShownLineOfRow(*vu.GetDocument(), hit.row));
}

void Finish(CVu& vu, SearchResult result, const SearchHit& hit)
{
    if (result == SearchResult::Found)
        ShowMatch(vu, hit);
    else
        BeepIfEnabled();
    // Otherwise the pane would keep the last progress number, which reads like a hit.
    if (result == SearchResult::NotFound)
        StatusPrintf(kPromptPane, "%s", "見つかりません");
}

}  // namespace

void CVu::ShowMatch(const SearchHit& hit)
{
    ::ShowMatch(*this, hit);
}

int CVu::MatchInLine(const char* text, int len, int startCol, int* matchStart, int* matchEnd)
{
    startCol = std::clamp(startCol, 0, len);
    if (m_bRegex)
        return MatchPatternInLine(m_re, m_pPattern, text, len, startCol, matchStart, matchEnd);
    const int p = FindPlainForward(TextEncoding(), text, len, startCol, m_strFind);
    if (p < 0)
        return 0;
    *matchStart = p;
    *matchEnd = p + static_cast<int>(m_strFind.size());
    return 1;
}

void CVu::FollowFindEncoding()
{
    const Encoding enc = TextEncoding();
    if (enc == m_findEncoding)
        return;
    m_strFind = EncodeText(enc, DecodeText(m_findEncoding, m_strFind.data(), static_cast<int>(m_strFind.size())));
    m_pPattern = nullptr;
    m_findEncoding = enc;
}

void CVu::FindNext()
{
    CDoc* doc = GetDocument();
    // A search goes through the whole file.
    if (doc)
        doc->WaitForIndex();
    CSearchRun run(*this);
    // After a pattern that did not compile there is nothing to match with.
    const bool ready = m_bRegex ? m_pPattern != nullptr : !m_strFind.empty();
    if (!doc || !ready || m_nCaretLine >= doc->m_nLines) {
        Finish(*this, doc && ready ? SearchResult::NotFound : SearchResult::Stopped, SearchHit{});
        return;
    }
    CVuSearchHost host(*this);
    SearchHit hit;
    const SearchResult result = SearchForward(*doc, Row(m_nCaretLine), m_nCaretCol, host, &hit);
    Finish(*this, result, hit);
}

void CVu::FindPrev()
{
    CDoc* doc = GetDocument();
    if (doc)
        doc->WaitForIndex();
    CSearchRun run(*this);
    if (!doc || m_strFind.empty()) {
        BeepIfEnabled();
        return;
    }
    // From before the anchor's column on the caret's line, or from the end of the line above.
    const int line = m_nAnchorCol > 0 ? m_nCaretLine : m_nCaretLine - 1;
    const int col = m_nAnchorCol > 0 ? m_nAnchorCol - 1 : kFromLineEnd;
    CVuSearchHost host(*this);
    SearchHit hit;
    const SearchResult result = SearchBackward(*doc, Row(line), col, host, &hit);
    Finish(*this, result, hit);
}

// The last search again, plain or pattern; FindNext beeps when there is none.
void CVu::OnFindNextKey()
{
    FindNext();
}

// Backward searches are plain: the last plain text, also after a pattern search.
void CVu::OnFindPrevKey()
{
    if (m_strFind.empty())
        BeepIfEnabled();
    else
        FindPrev();
}

void CVu::OnEditFind()
{
    if (m_pFindDlg)
        return;
    // The selection when it lies within one line, else the word at the caret.
    char text[kLineBuffer];
    const int len = ReadLineText(m_nCaretLine, text);
    int start = 0, end = 0;
    if (m_nAnchorLine == m_nCaretLine && m_nAnchorCol != m_nCaretCol) {
        start = std::min(std::min(m_nAnchorCol, m_nCaretCol), len);
        end = std::min(std::max(m_nAnchorCol, m_nCaretCol), len);
    } else if (!WordAtCaret(&start, &end)) {
        start = end = 0;
    }
    const std::string initial(text + start, std::max(0, end - start));
    m_pFindDlg = new CFindDlg(
        initial.c_str(), FR_DOWN, this,
        [this](unsigned flags, const char* findText, int regexOpt) { return OnFindReplace(flags, findText, regexOpt); },
        TextEncoding());
}

long CVu::OnFindReplace(unsigned flags, const char* findText, int regexOpt)
{
    if (flags & FR_DIALOGTERM) {
        m_pFindDlg = nullptr;
        return 0;
    }
    if (!(flags & FR_FINDNEXT))
        return 0;
    m_bRegex = regexOpt;
    m_findEncoding = TextEncoding();
    if (m_bRegex) {
        m_re.m_encoding = TextEncoding();
        m_pPattern = m_re.Compile(m_re.WrapPattern(findText).c_str());
        if (!m_pPattern) {
            ErrorBox("%s", "不正な正規表現です");
            return 1;
        }
    } else {
        m_strFind = findText;
    }
    if (flags & FR_DOWN)
        FindNext();
    else
        FindPrev();
    return 0;
}
