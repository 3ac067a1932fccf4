// The rows of the match list: one for each line found, 4 bytes a line (the
// document's row that the line's first match begins on, in order), and
// their text read on demand through a reader of the list's own (of the file
// the document holds), so that the document's read-ahead keeps serving the
// page.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

#include "search/row_text.h"
#include "view/match_rows.h"

class CBookmarks;
class CDoc;
class CFileReader;

class CMatchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CMatchModel(QObject* parent = nullptr);
    ~CMatchModel() override;

    // No rows; text is read from doc's file from now on (none: no text).
    void Reset(CDoc* doc);
    // Rows of lines found, in order; a line listed already keeps its entry.
    // The listing has gone through the rows before reached (-1: not told):
    // bookmarked lines there join the list, when it shows them. A listing of
    // records gives their rows, and the records as RecordRows has them.
    void Append(const std::vector<uint32_t>& rows, Row reached = Row(-1), const std::vector<uint32_t>& records = {});
    // Forgets the entries of rows at or past row, which are listed again,
    // and the records that begin there.
    void DropFrom(Row row);

    // The records listed (view/match_records.cpp): how many, the row each one
    // begins on and the row of its first line found; the record that holds
    // row (-1: none), and the first whose line found lies at row or after it.
    int RecordCount() const { return static_cast<int>(m_aRecords.size() / 2); }
    Row RecordStart(int record) const { return Row(static_cast<int>(m_aRecords[2 * record])); }
    Row RecordMatch(int record) const { return Row(static_cast<int>(m_aRecords[2 * record + 1])); }
    int RecordOfRow(Row row) const;
    int RecordAtOrAfter(Row row) const;
    // The entries of the records that the entries given belong to, each
    // once, in order; an entry of a bookmark alone stays itself.
    std::vector<int> RecordEntries(std::vector<int> entries) const;
    // The document's row that entry's line is found on, or, for a line listed
    // for its bookmark alone, the line's first row.
    Row RowOf(int entry) const { return Row(static_cast<int>(EntryRow(m_aRows[entry]))); }
    // The first entry at row or after it; rowCount() when there is none.
    int EntryAtOrAfter(Row row) const;

    // Bookmarked lines are listed too, among the lines found, as the listing
    // goes past them (view/match_bookmarks.cpp; nullptr: only the lines found).
    void ShowBookmarks(const CBookmarks* marks);
    // Whether entry's line was found, not listed for its bookmark alone.
    bool IsMatch(int entry) const { return !(m_aRows[entry] & kBookmarkOnly); }
    // The bookmarks changed: the lines listed for theirs follow.
    void FollowBookmarks();

    // A row's text without its line end, as the document reads it, into out
    // (kLineBuffer bytes); its length.
    int ReadRow(Row row, char* out) const;
    QByteArray RowBytes(Row row) const;
    // The row within its line as the filter tests it, in buf (3 * kLineBuffer bytes).
    RowText JoinedRow(Row row, char* buf) const;
    // The whole line that row belongs to, its rows joined; false when it
    // does not fit in memory.
    bool LineBytes(Row row, QByteArray* out) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // "line: text", decoded.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // An entry is a row, with this bit for a line listed for its bookmark alone.
    static constexpr uint32_t kBookmarkOnly = 0x80000000u;
    static uint32_t EntryRow(uint32_t entry) { return entry & ~kBookmarkOnly; }
    // Merges into rows, which follow every entry, the bookmarked lines that
    // end at or before row reached and have no entry.
    void MergeBookmarks(std::vector<uint32_t>& rows, int reached);

    CDoc* m_pDoc = nullptr;
    // The model's own reader of the file the document holds.
    std::unique_ptr<CFileReader> m_pFile;
    CMatchRows m_aRows;
    std::vector<uint32_t> m_aRecords;  // in pairs: a record's first row, the row of its first line found
    const CBookmarks* m_pBookmarks = nullptr;
    int m_nReached = 0;  // rows the listing has gone through, their bookmarks merged
};
