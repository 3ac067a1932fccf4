/*
 * Draws the listed lines and the bookmarks as two lanes of marks over the whole file's height, and
 * turns clicks and drags into LineRequested signals. Listed lines are kept only as buckets, while
 * bookmarks are read from their own set at each paint and click. Both lanes and the mouse use the
 * same bucket-to-row mapping, so a click on a mark finds a line that the mark stands for.
 */
#include "view/overview_strip.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <tuple>

#include "document/bookmarks.h"

QColor OverviewListColor() { return QColor(224, 146, 0); }
QColor OverviewBookmarkColor() { return QColor(48, 112, 224); }

namespace {

// Rows to mark, in increasing order, drawn as one rectangle a run.
class CRowRuns {
public:
    CRowRuns(QPainter& painter, int x, int width, QColor color) : m_painter(painter), m_nX(x), m_nWidth(width), m_color(color) {}
    // The last run is drawn here, so the painter must outlive this object.
    ~CRowRuns() { Flush(); }
    void Add(std::pair<int, int> rows)
    {
        // Rows that touch or overlap extend the run: [0, 1), [1, 2) and [5, 6) give two
        // rectangles, rows 0 to 1 and row 5.
        if (rows.first > m_nEnd) {
            Flush();
            m_nFirst = rows.first;
        }
        m_nEnd = std::max(m_nEnd, rows.second);
    }

private:
    void Flush()
    {
        if (m_nFirst < m_nEnd)
            m_painter.fillRect(m_nX, m_nFirst, m_nWidth, m_nEnd - m_nFirst, m_color);
    }
    QPainter& m_painter;
    int m_nX, m_nWidth;
    QColor m_color;
    int m_nFirst = 0, m_nEnd = 0;
};

}  // namespace

COverviewStrip::COverviewStrip(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    hide();
}

void COverviewStrip::SetLineCount(int64_t lines)
{
    if (lines == m_buckets.LineCount())
        return;
    m_buckets.SetLineCount(lines);
    update();
}

void COverviewStrip::ResetList(bool listing)
{
    m_buckets.Clear();
    // Set even before a line is found, so the strip shows during a listing without matches.
    m_bList = listing;
    ShowIfNeeded();
    update();
}

void COverviewStrip::AddListedLines(std::span<const uint32_t> lines)
{
    // The shift and the line count are compared too, since either can move existing marks to other
    // rows.
    const auto before = std::tuple(m_buckets.FilledBuckets(), m_buckets.Shift(), m_buckets.LineCount());
    m_buckets.Add(lines);
    // A batch that falls in buckets already marked changes no pixel.
    if (before != std::tuple(m_buckets.FilledBuckets(), m_buckets.Shift(), m_buckets.LineCount()))
        update();
}

void COverviewStrip::SetBookmarks(const CBookmarks* marks)
{
    // The pointer is kept, not a copy, so a change to the set needs a call to BookmarksChanged to
    // show. Null means no bookmarks.
    m_pMarks = marks;
    BookmarksChanged();
}

void COverviewStrip::BookmarksChanged()
{
    ShowIfNeeded();
    update();
}

void COverviewStrip::ShowIfNeeded()
{
    const bool show = m_bList || (m_pMarks && !m_pMarks->IsEmpty());
    // isHidden tells the strip's own state; isVisible would also be false while a parent is
    // hidden.
    if (isHidden() == show)
        setVisible(show);
}

int64_t COverviewStrip::LineForRow(int y) const
{
    const int h = height();
    if (m_buckets.LineCount() == 0 || h <= 0)
        return -1;
    y = std::clamp(y, 0, h - 1);
    const auto [first, end] = m_buckets.LinesOfRow(y, h);
    const auto [fromBucket, toBucket] = m_buckets.BucketsOfRow(y, h);
    int64_t line = m_buckets.FirstInRange(fromBucket, toBucket);
    if (m_pMarks) {
        const auto it = m_pMarks->From(first);
        if (it != m_pMarks->end() && *it < end && (line < 0 || *it < line))
            line = *it;
    }
    return line >= 0 ? line : first;
}

void COverviewStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const int h = height();
    if (m_buckets.LineCount() == 0 || h <= 0)
        return;
    // Leaves a pixel free at each edge and at least one between the lanes: a width of 13 gives
    // lanes at 1 to 5 and 7 to 11.
    const int lane = (width() - 3) / 2;
    if (!m_buckets.IsEmpty()) {
        CRowRuns runs(painter, 1, lane, OverviewListColor());
        const int64_t used = m_buckets.BucketsInUse();
        for (int64_t b = 0; b < used; ++b)
            if (m_buckets.FirstIn(b) >= 0)
                runs.Add(m_buckets.RowsOfBucket(b, h));
    }
    if (m_pMarks) {
        // One look-up a marked row: after a mark, on to the first bookmark past its row.
        CRowRuns runs(painter, width() - 1 - lane, lane, OverviewBookmarkColor());
        for (auto it = m_pMarks->begin(); it != m_pMarks->end() && *it < m_buckets.LineCount();) {
            const auto rows = m_buckets.RowsOfBucket(*it >> m_buckets.Shift(), h);
            runs.Add(rows);
            // The bucket's last row covers the bookmark's line, so the end of that row's lines
            // lies past it and the loop moves on.
            it = m_pMarks->From(m_buckets.LinesOfRow(rows.second - 1, h).second);
        }
    }
}

void COverviewStrip::RequestLineAt(int y)
{
    // The inner max keeps the clamp's bounds in order when the height is 0.
    m_nPressedRow = std::clamp(y, 0, std::max(height() - 1, 0));
    const int64_t line = LineForRow(m_nPressedRow);
    if (line >= 0)
        emit LineRequested(line);
}

void COverviewStrip::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        RequestLineAt(static_cast<int>(e->position().y()));
}

void COverviewStrip::mouseMoveEvent(QMouseEvent* e)
{
    // Clamped before the comparison, so dragging on beyond an end of the strip does not request
    // the same row again.
    const int y = std::clamp(static_cast<int>(e->position().y()), 0, std::max(height() - 1, 0));
    if ((e->buttons() & Qt::LeftButton) && y != m_nPressedRow)
        RequestLineAt(y);
}
