// Several logs shown as one text, their records ordered by time.
//
// Each input is a document of its own (CDoc): its own line index, built as
// any file's is, its own time-stamp format and parser, and its own follow.
// One pass over each file's rows reads their stamps; the records (a stamped
// row and the rows without a stamp below it) are ordered by CMergeOrder, a
// stable merge (equal stamps keep the order of the files), and laid out as
// rows of the merged text:
//
//   - the row map (document/row_map.h): each merged row's file, 4 bits a
//     row, with counts every 64 rows from which its row in the file follows
//     in O(1);
//   - the merged index: the document's own line index, whose entries are the
//     offsets of the merged text; a merged row is its file row's bytes, line
//     end included, so its length is the file row's and no byte is copied.
//
// So a merged row costs at most about 5 bytes beside the files' own indexes
// (its entry in the merged index, 1 to 2 bytes in its blocks and at most 4;
// 0.75 in the map for 4 files, 1.5 for 16), plus a bit for rows of cut lines. The stamps and the order are held only while a batch
// of rows is merged (16 bytes a record). The text reads through CMergedText
// (document/merged_text.h): O(log n) to find the row at an offset, then the
// files' bytes row by row through a buffer a file.
//
// Growth: rows that the files add are merged among themselves and go after
// the last merged row, in their time order; the rows shown never move. A new
// record older than the newest one shown is still put at the end (rows that
// moved under the user would be worse for a live display), and the user is
// told once. Rows without a stamp that a file adds after its last record
// follow at once, as they continue it. Only complete rows are merged: a
// last line still without its line end waits until it has one. A file cut
// shorter or replaced has the whole merge made again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_host.h"
#include "document/merged_text.h"
#include "document/row_formats.h"
#include "document/row_line.h"
#include "timestamp/stamp_parser.h"

class CDoc;
class CLineIndex;

constexpr int kMaxMergedFiles = kMaxMapFiles;

class CMergedLogs : private CDocHost {
public:
    // What the merge tells the document that shows it: rows were added at
    // the end (count), or the whole was made again (rows before).
    struct Listener {
        std::function<void(int count)> appended;
        std::function<void(int rowsBefore)> remade;
    };

    // host: the document's host, which hears the files' errors; index: the
    // document's line index, which receives the merged rows.
    CMergedLogs(CDocHost& host, CLineIndex& index, Listener listener);
    ~CMergedLogs() override;
    CMergedLogs(const CMergedLogs&) = delete;
    CMergedLogs& operator=(const CMergedLogs&) = delete;

    // Opens the files (two or more, at most kMaxMergedFiles) and merges their
    // rows; false after the message (a file that cannot be opened or has no
    // time-stamp format is named).
    bool Open(const std::vector<std::string>& paths);

    int Files() const { return static_cast<int>(m_inputs.size()); }
    const std::string& Path(int file) const;
    // The file's name, shortened to a few characters for the gutter.
    const std::string& ShortName(int file) const;
    CDoc& Input(int file) const;
    int Rows() const { return m_map.Rows(); }
    MergedRow At(Row row) const;
    // The parser of the file row comes from (row < Rows()).
    CStampParser& ParserOf(Row row);
    // Each row's stamp format, its file's, for a reader on another thread.
    CRowFormats RowFormats() const;
    // What the row map holds in memory, in bytes (the merged index is the
    // document's).
    size_t MemoryBytes() const { return m_map.MemoryBytes(); }
    // Byte offset where the merged text ends.
    int64_t End() const;
    // Reads the files' rows and merges them again, from the start.
    void ReadAgain();
    // A reader of the merged text as it is now, for this thread or another
    // (null when a file's reader cannot be had).
    std::unique_ptr<CFileReader> Reader();

    // The columns of a file's short name.
    static constexpr int kShortNameColumns = 8;
    // Shortens a file name to at most max columns (a wide character takes
    // two): the name without its folder, without a last extension of a log
    // (".log", ".txt"), cut in its middle with "…" where still too long.
    static std::string ShortenName(const std::string& path, int max);

private:
    struct InputFile;

    // Merges the complete rows the files have beyond those merged.
    bool MergeNewRows();
    // Rows of file from its merged ones up to its complete ones, read for
    // their stamps: each record's stamp and first row.
    bool ReadRecords(int file, int rows, std::vector<int64_t>& stamps, std::vector<uint32_t>& firsts);
    int CompleteRows(const CDoc& doc) const;
    // While the files open: the messages go on now and then, and whether
    // the user asked to stop (never outside Open).
    bool StopAsked() override;
    // The open stopped by the user: false after the notice.
    bool Stopped();

    // CDocHost, for the input documents: errors go to the document's host
    // with the file named, and so does the count of a file being opened;
    // the views' notices are the merge's.
    void Error(const std::string& text) override;
    void Progress(const std::string& text) override;
    void ProgressTip(const std::string&) override {}
    void Notice(const std::string& text) override { m_host.Notice(text); }
    void BeginWait() override { m_host.BeginWait(); }
    void EndWait() override { m_host.EndWait(); }
    void Pump(int budget) override { m_host.Pump(budget); }
    void WaitUntil(const std::function<bool()>& done, bool input) override { m_host.WaitUntil(done, input); }
    void AllowStop(bool allow) override { m_host.AllowStop(allow); }
    void Appended(CDoc& doc, const AppendedRows& rows) override;
    void Updated(CDoc& doc, DocUpdate update, int rowsBefore) override;

    CDocHost& m_host;
    CLineIndex& m_index;
    Listener m_listener;
    std::vector<std::unique_ptr<InputFile>> m_inputs;
    CRowMap m_map;
    int64_t m_end = 0;            // where the merged text ends
    int64_t m_newest = kNoStamp;  // the newest stamp merged
    bool m_bReady = false;        // the files are open: their growth merges in
    bool m_bOpening = false;      // Open runs: the user may stop it
    bool m_bToldOutOfOrder = false;
    int m_nOpening = -1;          // the file being opened, for its errors
    std::chrono::steady_clock::time_point m_lastPump;  // of the open's reads
};
