// The text view: one row per line of the document, a caret and an anchor
// (the selection lies between them), read from the document on demand.
#pragma once

#include <QElapsedTimer>

#include <cstdint>
#include <string>
#include <vector>

#include "document/doc_host.h"
#include "regex/regex.h"
#include "search/row_text.h"
#include "platform/clipboard.h"
#include "platform/view.h"
#include "view/rule_set.h"

class CDoc;
class CFindDlg;
class CLineFilter;
class COverviewStrip;

// The least pixels a row is painted wide, and so how far the view scrolls
// right at least; the widest row shown so far widens both.
constexpr int kRowWidth = 4096;

// What the next paint draws: the page whole, or only the row that came into
// view at the top, only the bottom rows (the partial row with those a shift
// brought in), or only the rows of the last append that fall on the page.
enum class PaintMode { Page = 0, TopRow = 1, BottomRows = 2, AppendedRows = 3 };

// Hit-test flags of HitTest.
enum : int {
    HIT_CHAR = 1, HIT_GUTTER = 2, HIT_EOL = 4, HIT_ABOVE = 8, HIT_BELOW = 16, HIT_OUTSIDE = 32
};

// The background of a marked occurrence: apart from the selection's colour
// and readable with the window's text.
QColor MarkColor();

class CVu : public CView {
    Q_OBJECT
public:
    explicit CVu(QWidget* parent = nullptr);
    ~CVu() override;

    CDoc* GetDocument() const;
    // The encoding of the document's text (CP932 without a document).
    Encoding TextEncoding() const;
    bool OnCmdMsg(int nID, CCmdUI* pUI) override;

    // Framework entry points (viewport).
    void OnInitialUpdate() override;
    // The document changed as a whole; rowsBefore is its row count before a
    // Reindexed or RowsCut.
    void OnUpdate(DocUpdate update, int rowsBefore);
    void OnSize(unsigned type, int cx, int cy) override;
    void OnSetFocus() override;
    void OnDraw(CDC* pDC) override;
    // Makes the font from the settings (the view window's creation).
    void OnCreate();

    // Viewport and caret.
    void ResetState();
    // The document was indexed again, or lost lines past its end: the caret
    // and top line stay where they were as far as the lines reach, or the
    // view follows the end; the anchor too when keepSelection, else the
    // selection goes.
    void KeepPlaceAfterReindex(int before, bool keepSelection);
    void RecalcGeometry();
    int MeasureColumn(const char* text, int col);
    int SnapColumn(int col, int line, int dir);
    void PlaceCaret();
    void SetupCaret();
    void SetCaret(int col, int line, int extend, int dir);
    void CaretDown(int col, int extend);
    void CaretUp(int col, int extend);
    void LineDown(int col, int extend);
    void LineUp(int col, int extend);
    void ScrollLineDown(int col, int extend);
    void ScrollLineUp(int col, int extend);
    void PageDown(int extend);
    void PageUp(int extend);
    void GotoLine(int line);
    void GotoTop(int extend);
    void GotoBottom(int extend);
    void CharRight(int extend);
    void CharLeft(int extend);

    // Selection and highlight.
    void PaintRun(int line, int first, int last, int on);
    void HighlightSelection(int on);
    // The selection's part on lines first to last painted highlighted or
    // normal: on the page, or on rows just drawn in normal colours.
    void HighlightRows(int first, int last, int on);
    void CollapseSelection();

    // Painting.
    void DrawRow(CDC* pDC, int x, int y, const char* text, int line);
    void DrawBlankRow(CDC* pDC, int x, int y);
    void DrawTopRow(CDC* pDC);
    void DrawBottomRows(CDC* pDC);
    void DrawAppendedRows(CDC* pDC);
    // Rows were added at the document's end: shown before this returns.
    void OnAppended(const AppendedRows& rows);
    // The marks of every occurrence of m_pMarks in the columns [from, to) of a
    // row whose text starts at x, over the row's or run's background.
    void DrawMarks(CDC* pDC, int x, int y, const char* text, int from, int to);
    // Marks every occurrence of filter on the page (none: no marks); the
    // filter stays the caller's.
    void SetMarks(CLineFilter* filter);

    // Colour rules (view/vu_rules.cpp). Columns [from, to) of a row (its
    // text of len bytes starting at x) in the colours it shows outside the
    // selection, over the run's rectangle rc: its line's rule's or the
    // window's, under the occurrences of the match-only rules, under the
    // match list's marks.
    void DrawPlainRun(CDC* pDC, int x, const CRect& rc, const char* text, int len, int from, int to, int row);
    // The colours the rules give a text of its own, such as a row of the
    // match list (nothing without rules), and columns [from, to) of such a
    // text starting at x drawn in them over rc, opaque.
    void TextColours(const char* text, int len, RuleColours* out);
    void DrawColoured(CDC* pDC, int x, const CRect& rc, const char* text, int from, int to, const RuleColours& colours);
    void OnViewHighlight();

    // Bookmarks (view/vu_bookmarks.cpp): Ctrl+F2 on the caret's line, F2 and
    // Shift+F2 to the next and previous one, the gutter's menu on the line
    // clicked; a bookmarked line's gutter cell in the bookmark colour, or a
    // band at the window's left edge while the gutter is hidden; the
    // bookmarked lines copied whole.
    void OnBookmarkToggle();
    void OnBookmarkNext() { GoToBookmark(true); }
    void OnBookmarkPrev() { GoToBookmark(false); }
    void GoToBookmark(bool forward);
    void OnCopyBookmarks();
    bool HasBookmarks() const;
    void OnContextMenu(CPoint pt) override;
    // Sets or clears the bookmark of the line that row belongs to.
    void ToggleBookmarkOfRow(int row);
    bool RowIsBookmarked(int row) const;
    // The band of a bookmarked row while the gutter is hidden, in a DC whose
    // origin is the text's.
    void DrawBookmarkBand(CDC* pDC, int y, int row);

    // The overview strip beside the vertical bar (view/vu_overview.cpp):
    // where the list's lines and the bookmarks lie in the whole file; a click
    // goes to the line it stands for.
    COverviewStrip* Overview() const { return m_pOverview; }
    void GoToOverviewLine(int64_t line);

    // Keyboard, scroll bars and wheel.
    void OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags) override;
    void OnVScroll(int code, int pos) override;
    void OnHScroll(int code, int pos) override;
    void OnMouseWheel(int delta, bool horizontal) override;

    // Mouse and words.
    void OnLButtonDown(unsigned flags, CPoint pt) override;
    void OnLButtonUp(unsigned flags, CPoint pt) override;
    void OnLButtonDblClk(unsigned flags, CPoint pt) override;
    void OnMouseMove(unsigned flags, CPoint pt) override;
    int HitTest(int x, int y, int* col, int* line);
    int WordAtCaret(int* start, int* end);

    // Clipboard and view commands.
    void OnEditCopy();
    bool CanCopy() const { return m_nCaretLine != m_nAnchorLine || m_nCaretCol != m_nAnchorCol; }
    void OnViewLineNumber();
    void OnViewCountFromOne();
    void OnViewFont();
    void OnJump();

    // Time stamps (view/vu_time.cpp). The time pane is there while the
    // document reads stamps and shows the time of the caret's record; it
    // reads a row only when the caret's line or the stamps' format changed.
    void ShowCaretTime();
    bool HasStamps() const;
    // The part pane names the file the caret's line comes from: the part of
    // a rotated log (view/vu_part.cpp) or the file of logs merged by time;
    // there is none otherwise.
    void ShowCaretPart();

    // Logs merged by time (view/vu_merge.cpp): each row's file as a colour
    // band at the gutter's right edge and its short name at the gutter's
    // start, the gutter there while a merge is shown even without numbers.
    bool ShowsGutter() const;
    // The file column's width (0 but for a merge), and its paint for row at
    // x, which returns where the gutter's numbers start.
    int FileColumnWidth(CDC* pDC) const;
    int DrawFileColumn(CDC* pDC, int x, int y, int row);
    // The band on the gutter's right edge, right before the text at x.
    void DrawFileBand(CDC* pDC, int x, int y, int row);
    // The merged file of the caret's line, its name only; empty but for a merge.
    std::string CaretFileName() const;
    // Asks for a time and puts the first line at or after it on top, the
    // caret on it, as the jump to a line does.
    void OnTimeJump();
    void JumpToTime(int64_t stamp);

    // Search.
    void FindNext();
    void FindPrev();
    int MatchInLine(const char* text, int len, int startCol, int* matchStart, int* matchEnd);
    void OnFindNextKey();
    void OnFindPrevKey();
    void OnSearchAbort() { m_bAbort = 1; }
    // Shows a match the way a search does: on the page, selected.
    void ShowMatch(const SearchHit& hit);
    void OnEditFind();
    long OnFindReplace(unsigned flags, const char* findText, int regexOpt);

    // State (see the members' meanings in the design of the view).
    int m_nTopLine = 0;
    int m_nPageLines = 1;  // the whole rows, and 1 in a view shorter than a row
    int m_nLineHeight = 1;
    CRect m_rcBottomRow;
    PaintMode m_nPaintMode = PaintMode::Page;
    int m_nShiftRows = 1;  // rows the last shift down moved, which PaintMode::BottomRows draws with the partial row
    int m_nAppended = 0;
    int m_nCaretLine = 0, m_nCaretCol = 0;
    int m_nAnchorLine = 0, m_nAnchorCol = 0;
    int m_nClientWidth = 0;
    int m_bLineNumber = 1;
    int m_nGutterWidth = 0;
    int m_bCapture = 0;
    int m_bButtonDown = 0;  // the left button went down on the view and is not up yet
    int m_nWheelDelta = 0;  // wheel turn not yet scrolled, in 1/120 notches
    bool m_bWheelHorizontal = false;
    CFindDlg* m_pFindDlg = nullptr;
    std::string m_strFind;
    Encoding m_findEncoding = Encoding::Cp932;  // of m_strFind and m_pPattern
    CRegex m_re;
    int m_bRegex = 0;
    re_pattern* m_pPattern = nullptr;
    int m_nHOffset = 0;
    int m_nRowWidth = kRowWidth;  // widest row shown so far, gutter included; the right scroll limit
    int m_bSearching = 0;
    int m_bAbort = 0;
    CLineFilter* m_pMarks = nullptr;
    CRuleSet m_rules;
    bool m_bRulesStale = true;  // the store's rules changed since m_rules was compiled
    CFont m_font;
    // Rows painted since construction (text and blank rows); tests and the
    // benchmark read it to see what a paint drew.
    long m_nRowsDrawn = 0;
    // Appended lines that arrive within a frame of the last paint of the live
    // display move the view at once and are painted, the page whole, when
    // the frame ends.
    QElapsedTimer m_appendShown;
    bool m_bRepaintWhole = false;
    // Set while a pane beside the view opens or closes and the window lays
    // it out: that resize keeps caret and anchor where they are.
    bool m_bPaneResize = false;
    // What the time pane shows: the caret's line it was read for, and the
    // document's stamp generation then.
    bool m_bTimePaneShown = false;
    int m_nTimeLine = -1;
    unsigned m_nTimeGeneration = 0;
    bool m_bPartPaneShown = false;

signals:
    // Lines were appended to the document, it was reset (a new file), read
    // again (cut or replaced under its name), its text is read in another
    // encoding, or the view's font changed.
    void Appended();
    void DocumentReset();
    void Reread();
    void EncodingChanged();
    // The document's time-stamp format was found anew, changed or turned off.
    void StampFormatChanged();
    void FontChanged();
    // Bookmarks were set or cleared, or the document's may have changed with it.
    void BookmarksChanged();

private:
    // The selection's bytes as the file holds them, zero bytes read as the
    // line reader shows them; after a last line without its line end, CR LF
    // where the line ends are CR LF.
    enum class CopyResult { Built, NoMemory, Unreadable };
    CopyResult BuildSelectionText(QByteArray* out);
    // The same of each bookmarked line, whole, one after the other.
    CopyResult BuildBookmarkedText(QByteArray* out);
    // The file's bytes in spans (in file order, none overlapping), the last
    // ending at the end of a last line without its line end when
    // pastLastLine; the first begins on row firstRow.
    struct CopySpan {
        int64_t from, end;
    };
    CopyResult BuildSpansText(const std::vector<CopySpan>& spans, bool pastLastLine, int firstRow, QByteArray* out);
    // Hands the bytes a build gave to the clipboard, or says why there are none.
    void FinishCopy(CopyResult result, const QByteArray& bytes);
    // The strip follows the document: its lines, its bookmarks.
    void SetUpOverview();
    void FollowBookmarks();
    COverviewStrip* m_pOverview = nullptr;
    // The window that owns the view's dialogs, and the focus back on the view
    // once one has closed.
    QWidget* DialogOwner();
    void FocusAfterDialog();
    // Viewport helpers: a line of the document into out (kLineBuffer bytes;
    // every line is empty while there is no document), and the line count.
    int ReadViewLine(int line, char* out);
    // A line's text into buf (kLineBuffer bytes); its length, 0 for an unreadable line.
    int ReadLineText(int line, char* buf);
    int LineCount() const;
    // The top line that puts the end of the document (the empty position
    // after its last line) on the last whole row: the vertical range's end.
    int EndTopLine() const { return LineCount() - m_nPageLines + 1; }
    // Digits of the gutter's numbers: those of the largest shown, at least 7.
    int GutterDigits() const;
    // The gutter's width after the numbers it shows grew or shrank.
    void UpdateGutterWidth();
    TEXTMETRIC ReadFontMetrics();  // of m_font, through the window's DC
    void RepaintAll(bool erase);
    void MoveAnchorToCaret();  // collapse, without touching the highlight
    // The search text in the document's encoding again after it changed; a
    // pattern compiled for the other one is dropped.
    void FollowFindEncoding();
    // The end of a move that repaints the page: caret placed, anchor moved
    // unless extending, page repainted, vertical bar set.
    void FinishJump(int extend, bool erase);
    void SetVBar();
    void SetHBar();
    // Both bars' ranges (when there is a document) and positions.
    void SetScrollBars();
    // A row reaching right to x (gutter included) widens rows and the horizontal range.
    void GrowRowWidth(int x);
    // The top line step rows down (fewer than a page) or one up (-1), the
    // pixels moved with it and the rows that came into view painted at once.
    void ShiftTopLine(int step, const CRect* alsoRepaint);
    // The caret one line down (step 1) or up (-1) with a scroll that would
    // leave it off the page.
    void TakeCaretAlong(int col, int extend, int step);
    // Highlight: the changed runs of a move of the caret to (line, col) with
    // extend, the text from one position to a later one, and whole lines from
    // one line down to another (none when to lies above from).
    void RepaintExtend(int line, int col);
    void PaintSpan(int fromLine, int fromCol, int toLine, int toCol, int on);
    void PaintLines(int from, int to, int on);
    // Opaque output of a row's part, issued once more when it fails.
    static void RowTextOut(CDC* pDC, int x, int y, const CRect& rc, const char* text, int n);
    void ShowAppended(const AppendedRows& added);
    // Auto-scroll's end state for an append after line oldLast, reached
    // without painting: the paint of the whole page follows when the frame ends.
    void FollowEndUnpainted(int oldLast);
    // The same end state, shown at once: the new rows on the page, then one
    // scroll by the rows the end moved.
    void FollowEndPainted(int oldLast);

    // Colour rules: repaints when the store's rules change; compiles them
    // for the text's encoding when they or it changed, and tells whether
    // there are any.
    void FollowColourRules();
    bool RulesReady();
    // The colours of a row. A line cut into rows is coloured by what its
    // first rows hold, read and tested once for all its rows on the page.
    void RowColours(int row, const char* text, int len, RuleColours* out);
    struct CutLine {
        int first = -1;            // the line's first row; -1: none held
        int64_t from = 0, to = 0;  // the file's bytes its rows read span
        std::vector<int> rowStarts{0};  // where each row begins in the rows' text, and their end
        RuleColours colours;       // in the rows' text
    };
    const CutLine& CutLineOf(int row);
    CutLine m_cutLine;
    // The rule of whole records that colours row's record (nullptr: none),
    // its first line tested once for the rows of the record on the page;
    // text: the row's own (a file without stamps: a line is its own record).
    const ColourRule* RecordRuleOf(int row, const char* text, int len);
    struct RecordColour {
        int row = -1;          // the row asked for last; -1: none held
        int first = -1;        // the first row of its record
        int64_t from = 0;      // where that row begins in the file
        unsigned stamps = 0;   // the document's stamp generation then
        const ColourRule* rule = nullptr;
    };
    RecordColour m_recordColour;
    RuleColours m_runColours;  // of the run being painted
    std::vector<RuleStretch> m_runStretches;
    std::vector<int> m_runLefts;  // where each stretch's background begins, and the last one's end
};
