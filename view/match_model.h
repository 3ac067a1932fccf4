// The rows of the match list: one for each line found, 4 bytes a line (the
// document's row that the line's first match begins on, in order), and
// their text read on demand through a descriptor of the list's own, so that
// the document's read-ahead keeps serving the page.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>

#include <cstdint>
#include <vector>

#include "search/row_text.h"

class CDoc;

class CMatchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CMatchModel(QObject* parent = nullptr);
    ~CMatchModel() override;

    // No rows; text is read from doc's file from now on (none: no text).
    void Reset(CDoc* doc);
    // Rows of lines found, in order; a line listed already keeps its entry.
    void Append(const std::vector<uint32_t>& rows);
    // Forgets the entries of rows at or past row, which are listed again.
    void DropFrom(int row);
    // The document's row that entry's line is found on.
    int Row(int entry) const { return static_cast<int>(m_aRows[entry]); }

    // A row's text without its line end, as the document reads it, into out
    // (kLineBuffer bytes); its length.
    int ReadRow(int row, char* out) const;
    QByteArray RowBytes(int row) const;
    // The row within its line as the filter tests it, in buf (3 * kLineBuffer bytes).
    RowText JoinedRow(int row, char* buf) const;
    // The whole line that row belongs to, its rows joined; false when it
    // does not fit in memory.
    bool LineBytes(int row, QByteArray* out) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // "line: text", decoded.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    CDoc* m_pDoc = nullptr;
    int m_fd = -1;
    std::vector<uint32_t> m_aRows;
};
