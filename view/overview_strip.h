// A narrow strip that shows where in the whole file the listed lines and the
// bookmarks lie, each pixel row standing for a range of lines: a mark on a
// row when any listed line (left lane) or bookmark (right lane) falls in its
// range, however many do. The listed lines come in batches as a listing
// finds them and are kept only as buckets (view/overview_buckets.h); the
// bookmarks are read from their store when the strip paints, a look-up per
// marked row. So a repaint costs the same for ten lines listed as for ten
// million. A click (or a drag) asks to go to the first listed line or
// bookmark of the row's range, or to the range's first line. With no list
// and no bookmark the strip is hidden and takes no room.
#pragma once

#include <QWidget>

#include <cstdint>
#include <span>

#include "view/overview_buckets.h"

class CBookmarks;

class COverviewStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 12;

    explicit COverviewStrip(QWidget* parent = nullptr);

    // The file's length, in the lines the listed lines and bookmarks count in.
    void SetLineCount(int64_t lines);
    // A listing begins: nothing listed yet, and the strip shows.
    void StartList() { ResetList(true); }
    // Lines the listing found, in increasing order.
    void AddListedLines(std::span<const uint32_t> lines);
    // There is no list any more: the strip shows only while there are bookmarks.
    void DropList() { ResetList(false); }
    bool HasList() const { return m_bList; }
    // The bookmarks to show, read at each paint (nullptr: none); tell the
    // strip when they change.
    void SetBookmarks(const CBookmarks* marks);
    void BookmarksChanged();

    const COverviewBuckets& Buckets() const { return m_buckets; }
    // The line a click on row y goes to; -1 for a file without lines.
    int64_t LineForRow(int y) const;

    QSize sizeHint() const override { return {kWidth, 0}; }

signals:
    void LineRequested(int64_t line);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void ResetList(bool listing);
    void ShowIfNeeded();
    void RequestLineAt(int y);

    COverviewBuckets m_buckets;
    const CBookmarks* m_pMarks = nullptr;
    bool m_bList = false;
    int m_nPressedRow = -1;  // the row the button went to last, while it is held
};

// The colours of the two lanes.
QColor OverviewListColor();
QColor OverviewBookmarkColor();
