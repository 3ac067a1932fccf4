/*
 * Keeps the listed rows as ascending row numbers and reads their text from the file each time it
 * is asked for. Reset() starts afresh, Append() adds each batch at the end, and DropFrom() cuts
 * the tail off so that rows can be listed again. The entries have to stay in order, since
 * EntryAtOrAfter() searches them by halves. All text comes through ReadRow(), whether for a row, a
 * joined row or a whole line.
 */
#include "view/match_model.h"

#include <algorithm>
#include <new>

#include "document/doc.h"
#include "document/file_reader.h"
#include "document/line_number.h"
#include "text/codepage.h"

CMatchModel::CMatchModel(QObject* parent) : QAbstractListModel(parent) {}

CMatchModel::~CMatchModel() = default;

void CMatchModel::Reset(CDoc* doc)
{
    beginResetModel();
    m_aRows.Clear();
    m_aRecords.clear();
    m_aRecords.shrink_to_fit();
    m_pDoc = doc;
    m_pFile = doc ? doc->OpenReader() : nullptr;
    // The bookmarks are let go with the old document, so ShowBookmarks() has to be called after
    // Reset(), not before.
    m_pBookmarks = nullptr;
    m_nReached = 0;
    endResetModel();
}

void CMatchModel::Append(const std::vector<uint32_t>& rows, Row reached, const std::vector<uint32_t>& records)
{
    m_aRecords.insert(m_aRecords.end(), records.begin(), records.end());
    // A line has one entry: with row 40 listed last and a batch that begins with row 41 of the
    // same line, 41 is skipped.
    auto from = rows.begin();
    // Lines that grew, or a last line completed, are listed again from their rows.
    if (m_pDoc && from != rows.end() && !m_aRows.empty()
        && m_pDoc->LineOfRow(Row(static_cast<int>(*from))) == m_pDoc->LineOfRow(RowOf(static_cast<int>(m_aRows.size()) - 1)))
        ++from;
    std::vector<uint32_t> added(from, rows.end());
    // A record's rows may run on past the rows the listing has reached: the
    // bookmarks among them have their entries already.
    if (!records.empty() && !added.empty())
        reached = std::max(reached, Row(static_cast<int>(added.back())) + 1);
    if (m_pBookmarks && reached >= Row(0))
        MergeBookmarks(added, reached.Get());
    // Tested after the merge, which can fill a batch that came without rows.
    if (added.empty())
        return;
    const int first = static_cast<int>(m_aRows.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
    m_aRows.Append(added.data(), added.data() + added.size());
    endInsertRows();
}

// The bookmark bit is taken off before comparing, or such an entry would sort past every row.
// Among rows 3, 8 and 15, row 9 gives entry 2 and row 20 gives 3, the count.
int CMatchModel::EntryAtOrAfter(Row row) const
{
    size_t lo = 0, hi = m_aRows.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (EntryRow(m_aRows[mid]) < static_cast<uint32_t>(row.Get()))
            lo = mid + 1;
        else
            hi = mid;
    }
    return static_cast<int>(lo);
}

void CMatchModel::DropFrom(Row row)
{
    // Bookmarks on the lines listed again are merged again as the listing passes them.
    m_nReached = std::min(m_nReached, row.Get());
    // A record takes two numbers: if the last one kept has index 4, 10 numbers stay, and -1 leaves
    // none.
    m_aRecords.resize(2 * static_cast<size_t>(RecordOfRow(row - 1) + 1));
    const int from = EntryAtOrAfter(row);
    if (from == static_cast<int>(m_aRows.size()))
        return;
    beginRemoveRows(QModelIndex(), from, static_cast<int>(m_aRows.size()) - 1);
    m_aRows.Truncate(from);
    endRemoveRows();
}

int CMatchModel::ReadRow(Row row, char* out) const
{
    int got = 0;
    char raw[kLineBuffer];
    if (m_pDoc && m_pFile && row >= Row(0) && row < m_pDoc->EndRow()) {
        const int64_t start = m_pDoc->LineOffset(row);
        // The next row's offset sets the length, held to the buffer's size; a negative result from
        // the read counts as no bytes.
        const int want = static_cast<int>(std::clamp<int64_t>(m_pDoc->LineOffset(row + 1) - start, 0, kLineBuffer));
        got = static_cast<int>(std::max<int64_t>(m_pFile->Read(raw, start, want), 0));
    }
    const Encoding encoding = m_pDoc ? m_pDoc->GetEncoding() : Encoding::Cp932;
    return CopyLineText(out, raw, got, m_pDoc && m_pDoc->HasCrLineEnds(), encoding);
}

QByteArray CMatchModel::RowBytes(Row row) const
{
    char text[kLineBuffer];
    return QByteArray(text, ReadRow(row, text));
}

RowText CMatchModel::JoinedRow(Row row, char* buf) const
{
    auto continues = [this](Row r) { return m_pDoc && r < m_pDoc->EndRow() && m_pDoc->ContinuesLine(r); };
    const bool after = continues(row + 1);
    // The last argument looks past the row after, if there is one, to see whether the line goes
    // on: in a line of rows 5 to 7, row 5 asks about row 7, and row 7 about row 8.
    return JoinRow(buf, row.Get(), continues(row), after, !continues(row), !continues(after ? row + 2 : row + 1),
                   [this](int r, char* out) { return ReadRow(Row(r), out); });
}

bool CMatchModel::LineBytes(Row row, QByteArray* out) const
{
    out->clear();
    // A row outside the document leaves out empty and still counts as success; false is kept for
    // want of memory.
    if (!m_pDoc || row < Row(0) || row >= m_pDoc->EndRow())
        return true;
    const Line line = m_pDoc->LineOfRow(row);
    const Row first = m_pDoc->FirstRowOfLine(line);
    const Row end = m_pDoc->FirstRowOfLine(line + 1);
    try {
        // No row's text is longer than its bytes in the file.
        out->reserve(m_pDoc->LineOffset(end) - m_pDoc->LineOffset(first));
    } catch (const std::bad_alloc&) {
        return false;
    }
    char text[kLineBuffer];
    for (Row r = first; r < end; ++r)
        out->append(text, ReadRow(r, text));
    return true;
}

int CMatchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_aRows.size());
}

QVariant CMatchModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || !m_pDoc)
        return {};
    const Row row = RowOf(index.row());
    const QByteArray text = RowBytes(row);
    return QString::number(ShownLineOfRow(*m_pDoc, row)) + QStringLiteral(": ")
           + DecodeText(m_pDoc->GetEncoding(), text.constData(), static_cast<int>(text.size()));
}
