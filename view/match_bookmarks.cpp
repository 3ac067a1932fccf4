// Bookmarked lines among the match list's entries. The listing goes through
// the file in order; a bookmarked line joins the list once the listing has
// gone past its end, so that a match found on it comes first and the line
// keeps one entry, its match's. Setting or clearing a bookmark afterwards
// adds or removes the entries of lines listed for their bookmark alone.
#include <algorithm>

#include "document/bookmarks.h"
#include "document/doc.h"
#include "view/match_model.h"

void CMatchModel::ShowBookmarks(const CBookmarks* marks)
{
    m_pBookmarks = marks;
    m_nReached = 0;
}

void CMatchModel::MergeBookmarks(std::vector<uint32_t>& rows, int reached)
{
    reached = std::min(reached, m_pDoc->m_nLines);
    if (reached <= m_nReached)
        return;
    // The first line not wholly gone through before.
    const int from = m_pDoc->LineOfRow(Row(m_nReached)).Get();
    m_nReached = reached;
    std::vector<uint32_t> merged;
    auto found = rows.begin();
    const int lines = m_pDoc->CountLines();
    for (auto it = m_pBookmarks->From(from); it != m_pBookmarks->end() && *it < lines; ++it) {
        const int line = static_cast<int>(*it);
        const int first = m_pDoc->FirstRowOfLine(Line(line)).Get();
        if (m_pDoc->FirstRowOfLine(Line(line + 1)).Get() > reached)
            break;
        while (found != rows.end() && *found < static_cast<uint32_t>(first))
            merged.push_back(*found++);
        const bool foundHere = found != rows.end() && m_pDoc->LineOfRow(Row(static_cast<int>(*found))).Get() == line;
        const bool listedBefore = merged.empty() && !m_aRows.empty()
                                  && m_pDoc->LineOfRow(RowOf(static_cast<int>(m_aRows.size()) - 1)).Get() == line;
        if (!foundHere && !listedBefore)
            merged.push_back(static_cast<uint32_t>(first) | kBookmarkOnly);
    }
    merged.insert(merged.end(), found, rows.end());
    rows = std::move(merged);
}

void CMatchModel::FollowBookmarks()
{
    if (!m_pBookmarks || !m_pDoc)
        return;
    // The entries anew: every line found, and the bookmarked lines gone
    // through that were not.
    const std::vector<uint32_t> old = m_aRows.Copy();
    std::vector<uint32_t> entries;
    for (uint32_t entry : old)
        if (!(entry & kBookmarkOnly))
            entries.push_back(entry);
    // Merged as if nothing were listed yet.
    CMatchRows listed = std::exchange(m_aRows, {});
    const int reached = std::exchange(m_nReached, 0);
    MergeBookmarks(entries, reached);
    m_aRows = std::move(listed);
    m_nReached = reached;
    // One run of entries differs (a bookmark set or cleared): that run is
    // removed and inserted, and the list keeps its place and selection.
    const size_t common = std::min(old.size(), entries.size());
    size_t head = 0, tail = 0;
    while (head < common && old[head] == entries[head])
        ++head;
    while (tail < common - head && old[old.size() - 1 - tail] == entries[entries.size() - 1 - tail])
        ++tail;
    const int first = static_cast<int>(head);
    // The entries after the run stay as they are, put back after it.
    if (old.size() > head + tail) {
        beginRemoveRows(QModelIndex(), first, static_cast<int>(old.size() - tail) - 1);
        m_aRows.Truncate(first);
        m_aRows.Append(old.data() + old.size() - tail, old.data() + old.size());
        endRemoveRows();
    }
    if (entries.size() > head + tail) {
        beginInsertRows(QModelIndex(), first, static_cast<int>(entries.size() - tail) - 1);
        m_aRows.Truncate(first);
        m_aRows.Append(entries.data() + first, entries.data() + entries.size());
        endInsertRows();
    }
}
