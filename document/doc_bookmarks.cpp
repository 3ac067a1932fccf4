// The document's bookmarks: the keeper follows the file the document shows
// (document/bookmark_keeper.h), and a save that fails is told as the host's
// notice (on the status line), once for each file, since the bookmarks still
// work for the session.
#include "document/doc.h"

void CDoc::OpenBookmarks()
{
    m_bookmarks.SetFailureSink([this](const std::string& message) { m_host.Notice(message); });
    m_bookmarks.Open(GetPathName(), m_follow.Fd());
}

bool CDoc::ToggleBookmark(Line line)
{
    bool set = false;
    if (line < Line(0) || line >= Line(CountLines()))
        return false;
    m_bookmarks.Change([&](CBookmarks& marks) {
        set = marks.Toggle(line.Get());
        return true;
    });
    return set;
}

void CDoc::DropBookmarksPastEnd()
{
    const int lines = CountLines();
    m_bookmarks.Change([lines](CBookmarks& marks) { return marks.Truncate(lines); });
}

void CDoc::ReadBookmarksAnew(int fd, bool sameFile)
{
    // The same file without bookmarks has nothing to keep or to save again.
    if (sameFile && Bookmarks().IsEmpty())
        return;
    m_bookmarks.ReadAnew(fd, sameFile, CountLines());
}
