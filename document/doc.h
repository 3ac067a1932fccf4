// The document: one open text file and the byte offset of every row start
// (document/line_index.h).
// The file is read once to build the index; afterwards only the rows asked
// for are read, through a read-ahead buffer so that runs of rows in either
// direction cost one positioned read per block.
//
// Rows and lines. The index holds rows: a line of up to kMaxLineText bytes is
// one row, a longer one is cut into rows of at most kMaxLineText bytes (never
// inside a character), and every row after a line's first is marked as
// continuing it (CRowMarks: one bit a row, allocated only once a line is
// cut, plus a count of marks per 512 rows). The view, the search and the
// readers work in rows, and a row crosses their boundaries as a Row
// (document/row_line.h); the names the document has always had say "line"
// and mean row (m_nLines, ReadLine, LineAt, LineOffset). What the user sees
// and types is the line number, a Line, which LineOfRow and FirstRowOfLine
// convert (O(1) and O(log n)). A file without long lines costs the 4 bytes
// a row it always did, and its rows are its lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compress/format.h"
#include "document/bookmark_keeper.h"
#include "document/doc_host.h"
#include "document/file_reader.h"
#include "document/follow.h"
#include "document/index_builder.h"
#include "document/line_index.h"
#include "document/line_text.h"
#include "document/row_formats.h"
#include "document/rotated_set.h"
#include "document/rotated_text.h"
#include "platform/document.h"
#include "text/charset.h"
#include "timestamp/stamp_parser.h"
#include "timestamp/time_search.h"

constexpr int64_t kIndexPieceBytes = 1 << 20;  // what one thread of the index build reads at a time
constexpr int kAppendBuffer = 8192;    // pending append text, with its zero

// How a document's encoding is chosen: from its first bytes, or by the user
// (the values are those stored in the settings).
enum class EncodingChoice { Auto = 0, Cp932 = 1, Utf8 = 2 };

// How a document's time stamps are read: in the format found in its first
// rows, or as the kind the user chose (None: not at all).
struct StampChoice {
    bool automatic = true;
    StampKind kind = StampKind::None;  // when not automatic
    bool operator==(const StampChoice&) const = default;
};

// The size of fd's text, given the size its file reports: that size, or -1
// for a file that reports none but has bytes all the same (the kernel's
// files under /proc), whose text is known only once it is read to its end.
int64_t SizeOfText(int fd, int64_t reported);

class CDoc;
class CMergedLogs;

// The text as the document's line reader shows it, for a scan on the
// document's thread: the file's bytes, but where the read-ahead block holds
// bytes of its own, which the line reader shows even when the file changed
// since; those are copied from it and never mapped. A failed read has shown
// its message.
class CShownText : public CFileReader {
public:
    explicit CShownText(CDoc& doc) : m_doc(doc) {}
    int64_t Read(char* out, int64_t offset, int64_t n) override;
    std::unique_ptr<CFileReader> Clone() const override;
    int MappableFd(int64_t from, int64_t to) override;

private:
    CDoc& m_doc;
};

class CDoc : public CDocument {
public:
    // What the document tells the user and its views goes to host, which
    // outlives it.
    explicit CDoc(CDocHost& host = UnattendedHost());
    ~CDoc() override;

    // Index builder (loading). An empty file gives no index; a failed build
    // leaves none either, and no file (ar.m_bFailed).
    void Serialize(CArchive& ar) override;
    // How the next files are indexed: a file larger than pieceBytes in pieces
    // of pieceBytes on threads threads (0: one for each core the process may
    // run on, up to a few), a smaller one in one pass. Either way the index
    // is the same.
    void SetIndexThreads(int threads, int64_t pieceBytes = kIndexPieceBytes);
    // A file larger than one piece is indexed on a thread of the document's
    // own while its rows show: the first batch of at least first rows, then
    // batches of at least later rows.
    void SetIndexBatchRows(int first, int later);
    // The index is still being built: the rows so far can be read.
    bool IsIndexing() const { return m_builder.IsRunning(); }
    // Waits, with the wait cursor and the messages going on, until the build
    // is done or cancelled; whether the index is whole then. Without input,
    // keys and clicks meanwhile wait too, for what comes after.
    bool WaitForIndex(bool input = true);
    bool OnNewDocument() override;
    // Opens path and follows it from then on (document/follow.h).
    bool OnOpenDocument(const char* path) override;
    // The file already open, asked for again: read it afresh.
    bool OnReopenDocument() override;
    // A compressed file's title names its format.
    std::string TitleNote() const override;
    void ReportLoadError(const std::string& text) override { m_host.Error(text); }
    bool OnCmdMsg(int nID, CCmdUI* pUI) override;

    void ResetIndex();
    bool OpenStream();
    void CloseStream();

    // One row's text without its line end, zero-terminated, into out (8192
    // bytes); a zero byte of the file reads as 0xFF, which the code page
    // leaves undefined. A row at or past the end reads as the empty text.
    // 0 only when the file cannot be read (after the message); the row then
    // reads as empty too.
    int ReadLine(char* out, Row row);
    // Rows first .. first+count-1 (clamped to the end) into lines; returns
    // how many were delivered (0 without a file or rows).
    int ReadLines(std::vector<std::string>& lines, Row first, int count);

    // The encoding the text is read in. A new choice applies at once,
    // becomes the one the next file opens with, and repaints.
    Encoding GetEncoding() const { return m_encoding; }
    void SetEncodingChoice(EncodingChoice choice);

    // Time stamps (document/doc_time.cpp). The format is found in the first
    // rows (kDetectLines rows or kDetectBytes bytes at most) when a file
    // opens or is read again from its start, and again as rows come while
    // those showed none; or it is the kind chosen. A choice applies at once
    // and becomes the one the next file opens with.
    StampChoice GetStampChoice() const { return m_stampChoice; }
    // The files opened from now on are read in the format found in their
    // first rows, whatever the choice stored (a merge reads each of its
    // files in its own format).
    void ReadStampsAsFound() { m_bStampsAsFound = true; }
    void SetStampChoice(StampChoice choice);
    const StampFormat& GetStampFormat() const { return m_stampParser.Format(); }
    // The format of each row as it is now, for a reader on another thread:
    // its file's, in a merge.
    CRowFormats RowFormats() const;
    // Changes with the format and with the rows it reads, so that a view
    // knows when the stamp it shows may be stale.
    unsigned StampGeneration() const { return m_nStampGeneration; }
    // The stamp of row, kNoStamp for a row without one or one that continues
    // a line; zone: what the stamp said of its zone. One row read.
    int64_t RowStamp(Row row, StampZone* zone = nullptr);
    // The stamp of the record that holds row: its own, or the nearest above
    // it, looked for at most kStampStepReach rows up.
    int64_t RecordStamp(Row row, StampZone* zone = nullptr);
    // What a time typed at row is read against: its record's stamp, or where
    // none lies within reach above (the rows before the first stamp) the
    // nearest below, kStampStepReach rows down at most.
    int64_t ReferenceStamp(Row row, StampZone* zone = nullptr);
    // The first row of the record that holds row (timestamp/records.h),
    // looked for at most kStampStepReach rows up: past that, row itself.
    Row RecordFirstRow(Row row);
    // The first row at or after stamp (m_nLines when none is), by binary
    // search over the rows: O(log m_nLines) rows read.
    TimeSearch FindRowAtTime(int64_t stamp);

    // Offset of the start of row (0 <= row <= m_nLines).
    int64_t LineOffset(Row row) const { return m_index.Offset(row); }
    // The format of the file's bytes, when they are compressed
    // (document/doc_compressed.cpp): the text shown is the one they hold,
    // read from the checkpoints of its pass, and the file is not followed.
    Compression GetCompression() const { return m_compression; }
    // Lines end at CR alone (a file without LF); CopyLineText needs it.
    bool HasCrLineEnds() const { return m_bCrLineEnds; }
    // The row that holds the byte at offset (0 .. m_nLines - 1; 0 without rows).
    Row LineAt(int64_t offset) const { return m_index.RowAt(offset); }
    // Rows first .. last of the index, for a reader on another thread.
    std::shared_ptr<const CIndexSlice> IndexSlice(Row first, Row last) { return m_index.Slice(first, last); }
    // The row past the last: m_nLines as a row.
    Row EndRow() const { return Row(m_nLines); }
    // A reader of the file the index was built from, for another thread
    // (null when none can be had).
    std::unique_ptr<CFileReader> OpenReader() const;
    // Up to size bytes of the file from offset into out, fewer only where the
    // file ends (none without a stream); -1 when it cannot be read, after the
    // message. The read-ahead block stays as it was; what it holds is used.
    int ReadBlock(char* out, int64_t offset, int size);
    // The text as the line reader shows it (see CShownText).
    CFileReader& ShownText() { return m_shownText; }

    // Row row holds the middle or the end of a line that began on a row above.
    bool ContinuesLine(Row row) const { return m_index.Continues(row); }
    // The 0-based line row belongs to; for m_nLines, the line count.
    Line LineOfRow(Row row) const { return m_index.LineOf(row); }
    // The first row of line; m_nLines for a line past the last.
    Row FirstRowOfLine(Line line) const { return m_index.FirstRowOf(line); }
    // Lines in the document, as a line counter counts them.
    int CountLines() const { return m_index.Lines(); }

    // Several logs merged by time (document/merged_logs.h) as the document:
    // its rows are the files' records in time order, read through the
    // merged text, followed as the files grow; no file of its own, so
    // nothing is appended and the bookmarks last as long as the document.
    // Its path is the files' names joined by " + " in the first one's
    // folder. False after the message, with no document left.
    bool OpenMerged(const std::vector<std::string>& paths);
    // The merge shown; null for a document of one file.
    const CMergedLogs* Merged() const { return m_pMerged.get(); }
    // The time a syslog stamp's year is taken from: the file's last change.
    int64_t StampFileTime() const;

    // Live log (appending): whole lines of text go to the end of the file.
    // 1 on success; 0 after a failure, when the call's text was not taken.
    int Append(const char* text);

    // Following: the file changed under its name; index what is new, or the
    // whole file again when it was cut shorter or replaced.
    void OnFileChanged();
    bool IsFollowing() const { return m_follow.IsOn() && FollowsGrowth(m_compression); }
    // Bytes of the file the index covers; lines end at or before it, but for
    // a last line without its line end, whose end entry lies 2 bytes past.
    int64_t IndexedEnd() const { return m_nIndexedEnd; }

    // Automation (the D-Bus adaptor calls these).
    bool Open(const char* path);
    void OnAutoScroll();
    // Auto-scroll on for this window only; the setting keeps the user's choice
    // unless the user toggles it here.
    void AutoScrollForThisWindow();
    void OnTestAppend();

    // Rotated sets (document/doc_rotated.cpp). The next open of a path opens
    // the rotated log whose live file it is as one text (document/rotated_text.h):
    // its parts oldest first, read-only, followed as a file is, and moved on
    // when the log is rotated, the rows already shown staying where they are.
    // Its bookmarks live as long as the window: lines of a set are no file's.
    void OpenNextAsRotatedSet(bool set = true) { m_bSetNext = set; }
    bool IsRotatedSet() const { return m_pSet != nullptr; }
    // The name of the part that holds row (its file's name now); empty without a set.
    std::string PartNameOfRow(Row row) const;
    // The parts of the set (0 without one).
    size_t SetParts() const { return m_pSet ? m_pSet->Parts() : 0; }

    // Bookmarks (document/doc_bookmarks.cpp): lines the user marked, as the
    // user counts them (LineOfRow), kept with the file: read back when it is
    // opened, kept while it grows, dropped past where it is cut.
    const CBookmarks& Bookmarks() const { return m_bookmarks.Marks(); }
    // Sets the mark of a line of the file, or clears it; whether it is set now.
    bool ToggleBookmark(Line line);
    // Writes what changed to the state file now, rather than a moment later.
    void SaveBookmarks() { m_bookmarks.Flush(); }

    // The automation properties (hWnd, bAutoScroll), and the pending text
    // of Append with its length.
    int32_t m_hWndMain = 0;
    int m_bAutoScroll = 1;
    char m_szAppend[kAppendBuffer] = {};
    int m_nAppend = 0;

    // m_pLineTop, m_nLines, m_nAlloc, m_fp: at the end, after what they name.

private:
    friend class CShownText;
    // Whether the read-ahead block holds bytes of [from, to), which ReadBlock
    // and the line reader show in place of the file's.
    bool ReadAheadOverlaps(int64_t from, int64_t to) const
    {
        return m_nReadAhead > 0 && from < m_nReadAheadStart + m_nReadAhead && m_nReadAheadStart < to;
    }
    // Line ends in text by the rule the index builder applies to the file.
    int CountLineEnds(const char* text) const;
    // An error for the host (printf-style).
    void Error(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    // The count of lines so far, for the host.
    void ShowCount() const;
    void DropIndex();
    // A step more of room in the index; false after the message when there is none.
    bool GrowIndex();
    // A row that starts at end, after the last; false after the message when
    // the index cannot grow.
    bool AddLine(int64_t end);
    // Indexes the complete lines of text as if written at end, the end of the
    // file (the index has room for them); returns their length in bytes.
    int IndexAppended(const char* text, int64_t end);
    // Adds the rows of a batch of the index build after the last entry; false
    // when the index cannot grow (after the message).
    bool AppendBatch(const IndexBatch& batch);
    // Indexes the file's lines from offset from (where the index ends) on,
    // up to offset to or where the file ends, whichever comes first.
    bool BuildIndex(int fd, int64_t from = 0, int64_t to = INT64_MAX);
    // Starts the build of the whole index from the line ends that threads
    // threads find in the file's first size bytes, off this thread; the same
    // entries as BuildIndex(fd). False when it cannot start (after the message).
    bool StartIndexInPieces(int fd, int64_t size, int threads);
    // Starts the index of the compressed file open as fd (not taken) off
    // this thread: its first chunk, decompressed here, decides the line ends
    // and the encoding and shows while the pass runs. False when it cannot
    // start (after the message).
    bool StartCompressedIndex(int fd, Compression format);
    // The last batch of a compressed file's pass: its text, read anywhere
    // from now on, and what broke off.
    void TakeCompressedText(IndexBatch& batch);
    // Rows of the build come in: the index grows, and the views with it.
    void TakeIndexBatch(IndexBatch& batch);
    // The build is done: what was added to the file meanwhile follows.
    void IndexComplete();
    // Takes the line-end rule and the encoding from the file's first n bytes
    // (p); returns where line 0's text begins.
    size_t ExamineStart(const char* p, size_t n, char* eol);
    // Applies the choice to the encoding found; a UTF-8 byte-order mark is
    // then no part of line 0.
    void ApplyEncoding();
    // The tooltip of pane 1: the encoding and the time-stamp format.
    void ShowFileTip();

    // Text of row into out: 1, or 0 when the file cannot be read.
    int ReadRawLine(char* out, Row row);
    const char* Fetch(int64_t offset, int want, int* got);
    bool LoadReadAhead(int64_t start, int size);
    void DropReadAhead();

    const char* NextLineEnd(const char* text) const;
    // Creates an empty file at path through the write guard (a file that
    // appeared meanwhile is kept as it is); false when it cannot, after the
    // message that says why when report is set.
    bool CreateFile(const char* path, bool report) const;
    // Makes the document the file its path names now, when that is no longer
    // the file it was opened on (created when missing); false after a message.
    bool FollowPath();
    int64_t SeekEnd();
    bool EndsInLineEnd(int64_t size);
    bool WriteAtEnd(const char* p, size_t n, int64_t end);
    // Forgets the lines that start at or past size; whether there were any.
    bool DropLinesPast(int64_t size);

    // The bookmarks of the file opened, those of none, those within the
    // lines left after a cut, and those of the file read anew as fd (the
    // same one it was, or another under its name).
    void OpenBookmarks();
    void CloseBookmarks() { m_bookmarks.Close(); }
    void DropBookmarksPastEnd();
    void ReadBookmarksAnew(int fd, bool sameFile);
    CBookmarkKeeper m_bookmarks;

    // Time stamps (document/doc_time.cpp): a file opens with the last choice
    // made; the format from the first rows, unless those already settled it;
    // the format forgotten with the index.
    void OpenStamps();
    void FindStampFormat();
    void ForgetStamps();
    std::string StampTip() const;
    bool OnStampCmdMsg(int nID, CCmdUI* pUI);
    // A row's stamp into *stamp; false when the row cannot be read (after the message).
    bool ReadRowStamp(int row, int64_t* stamp, StampZone* zone);
    // The first stamp from row on, a row a step (1 or -1), kStampStepReach rows at most.
    int64_t NearestStamp(int row, int step, StampZone* zone);

    // The merge's rows came or were made again (document/doc_merge.cpp).
    void MergedRowsAdded(int count);
    void MergeRemade(int rowsBefore);
    std::unique_ptr<CMergedLogs> m_pMerged;

    // A reader of the text to index: the set's, or the file's held as fd.
    std::unique_ptr<CFileReader> TextReader(int fd) const;
    // Opens the set of the live file at path and indexes it; false after the message.
    bool OpenRotatedSet(const char* path);
    // Opens each of parts of set into opened; false when cancelled.
    bool OpenParts(const RotatedSet& set, const std::vector<const RotatedPart*>& parts,
                   std::vector<OpenedPart>& opened);
    // The set's live file changed, or its name leads to another file now.
    void OnSetChanged();
    // The live part was rotated away (renamed, or copied and cut when
    // copied): a new live part follows it. held: the size of the file held.
    void MoveSetOn(bool copied, int64_t held);
    // The first bytes of the set's part part, as it reads now.
    std::string PartHead(size_t part) const;
    std::shared_ptr<CRotatedText> m_pSet;
    std::shared_ptr<CRotatedText> m_pSetToIndex;  // the set the next Serialize indexes
    std::vector<PartText> m_setTexts;             // of each part, to know them after a rotation
    bool m_bSetNext = false;

    // Following (document/doc_follow.cpp).
    enum class FileTrouble { None, Gone, NotRegular, Unreadable };
    int64_t CompleteEnd() const;
    bool HasPartialLastLine() const;
    bool StillEndsAsIndexed();
    // Indexes what the file, now size bytes long, has beyond the index.
    void IndexGrowth(int64_t size);
    // Indexes the file the path names again, or the file held open as
    // sameFile (a descriptor, -1 for none).
    bool Reindex(const char* notice, int sameFile = -1);
    void Trouble(FileTrouble trouble, const char* notice);
    CFollow m_follow{[this] { OnFileChanged(); }};
    FileTrouble m_trouble = FileTrouble::None;
    bool m_bFallbackTold = false;
    bool m_bAutoScrollIsSetting = true;  // m_bAutoScroll is the user's setting

    bool m_bIndexing = false;     // the index is being built here: no stream, no reads, no appends
    int m_nIndexThreads = 0;
    int64_t m_nIndexPieceBytes = kIndexPieceBytes;
    int m_nFirstBatchRows = 1024;
    int m_nBatchRows = 1 << 15;
    int64_t m_nBuildSize = 0;  // of the file the build reads
    CIndexBuilder m_builder{[this](IndexBatch& batch) { TakeIndexBatch(batch); }};
    CLineIndex m_index;
    int64_t m_nIndexedEnd = 0;
    CShownText m_shownText{*this};
    // The format of the file opened (kept with the file, not the index), and
    // its text, which each stream reads through a clone of: its first chunk
    // while the pass runs, then the whole.
    Compression m_compression = Compression::None;
    std::shared_ptr<CFileReader> m_pText;
    FILE* m_pStream = nullptr;
    // What the line reader and ReadBlock read through: a reader of the
    // stream's file, made with it.
    std::unique_ptr<CFileReader> m_pStreamReader;
    bool m_bWritable = false;     // m_fp was opened for writing as well
    bool m_bCrLineEnds = false;   // a file with CR but no LF: lines end at CR
    char* m_pReadAhead = nullptr; // aligned block, kept for the document's life
    int64_t m_nReadAheadStart = 0;
    int m_nReadAhead = 0;         // bytes held, from m_nReadAheadStart
    bool m_bReadAheadEof = false; // the file ends where the held bytes end
    EncodingChoice m_encodingChoice = EncodingChoice::Auto;
    Encoding m_detected = Encoding::Cp932;  // what the file's first bytes show
    bool m_bBom = false;                    // the file begins with a UTF-8 byte-order mark
    Encoding m_encoding = Encoding::Cp932;
    StampChoice m_stampChoice;
    CStampParser m_stampParser{StampFormat{}};
    bool m_bStampsSettled = false;  // the first rows were enough to find the format
    bool m_bStampsAsFound = false;  // the choice stored is not this document's
    unsigned m_nStampGeneration = 0;
    CDocHost& m_host;

public:
    // The names the document's data has always had, read-only: they count
    // rows, as the view paints them (a line longer than a row holds is
    // several). The index itself (null when there is none), its rows and
    // the entries it has room for; the stream on the file (null until the
    // first read or append).
    const CLineIndex* const& m_pLineTop = m_index.SelfRef();
    const int& m_nLines = m_index.RowsRef();
    const int& m_nAlloc = m_index.CapacityRef();
    FILE* const& m_fp = m_pStream;
};
