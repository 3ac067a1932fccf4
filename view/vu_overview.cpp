// The overview strip beside the view's vertical bar: it counts the
// document's lines, reads its bookmarks, and a click on it goes to a line.
// The match pane hands it the lines it lists.
#include "document/doc.h"
#include "view/overview_strip.h"
#include "view/vu.h"

void CVu::SetUpOverview()
{
    m_pOverview = new COverviewStrip(this);
    PlaceBesideVBar(m_pOverview);
    connect(m_pOverview, &COverviewStrip::LineRequested, this, &CVu::GoToOverviewLine);
    connect(this, &CVu::Appended, this, [this] {
        if (const CDoc* doc = GetDocument())
            m_pOverview->SetLineCount(doc->CountLines());
    });
    // A new file, or the file read again, comes with bookmarks of its own.
    connect(this, &CVu::DocumentReset, this, &CVu::FollowBookmarks);
    connect(this, &CVu::Reread, this, &CVu::FollowBookmarks);
    connect(this, &CVu::BookmarksChanged, m_pOverview, &COverviewStrip::BookmarksChanged);
}

void CVu::FollowBookmarks()
{
    const CDoc* doc = GetDocument();
    m_pOverview->SetLineCount(doc ? doc->CountLines() : 0);
    m_pOverview->SetBookmarks(doc ? &doc->Bookmarks() : nullptr);
    emit BookmarksChanged();
}

void CVu::GoToOverviewLine(int64_t line)
{
    CDoc* doc = GetDocument();
    if (!doc || line < 0 || line >= doc->CountLines())
        return;
    const Row row = doc->FirstRowOfLine(Line(static_cast<int>(line)));
    ShowMatch({row, 0, 0, row});
}
