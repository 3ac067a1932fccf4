// The overview strip: its buckets against the listed lines themselves, the
// marks on the pixels of the real widget for known lines before and after a
// resize and as the file grows, where a click goes, and the room it takes.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "document/bookmarks.h"
#include "view/overview_strip.h"
#include "tests/support/gui_env.h"

namespace {

// The rows of img on which some pixel has color.
std::set<int> RowsWith(const QImage& img, QColor color)
{
    std::set<int> rows;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == color) {
                rows.insert(y);
                break;
            }
    return rows;
}

// Sends the strip what the mouse does at row y, with buttons held after it.
void Mouse(QWidget& strip, QEvent::Type type, int y, Qt::MouseButtons buttons)
{
    const QPointF at(COverviewStrip::kWidth / 2, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, strip.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&strip, &e);
}

CBookmarks MarksOf(std::initializer_list<int64_t> lines)
{
    CBookmarks marks;
    for (int64_t line : lines)
        marks.Set(line);
    return marks;
}

class OverviewStrip : public ::testing::Test, public WithGuiApp {
protected:
    OverviewStrip()
    {
        m_strip.setFixedHeight(100);
        m_strip.SetBookmarks(&m_marks);
    }
    void List(int64_t lines, std::vector<uint32_t> listed)
    {
        m_strip.SetLineCount(lines);
        m_strip.StartList();
        m_strip.AddListedLines(listed);
    }
    void ExpectMarks(const std::set<int>& listed, const std::set<int>& bookmarked)
    {
        const QImage img = m_strip.grab().toImage();
        EXPECT_EQ(RowsWith(img, OverviewListColor()), listed);
        EXPECT_EQ(RowsWith(img, OverviewBookmarkColor()), bookmarked);
    }

    CBookmarks m_marks;
    COverviewStrip m_strip;
};

}  // namespace

TEST(OverviewBuckets, HoldTheFirstListedLineOfEachBucketAsBatchesComeAndTheFileGrows)
{
    std::mt19937 rnd(7);
    COverviewBuckets buckets;
    std::vector<uint32_t> all;
    int64_t lines = 1000;
    buckets.SetLineCount(lines);
    // Batches of ascending lines, dense and sparse, while the file grows
    // 1000-fold: the buckets merge a few times on the way.
    for (int batch = 0; batch < 40; ++batch) {
        std::vector<uint32_t> found;
        const int64_t from = all.empty() ? 0 : all.back() + 1;
        lines = std::max(lines, from + 1) * (batch % 4 == 0 ? 2 : 1);
        buckets.SetLineCount(lines);
        const uint32_t gap = batch % 2 ? 1 : 1 + rnd() % 5000;
        for (int64_t line = from; line < lines && found.size() < 3000; line += gap + rnd() % 3)
            found.push_back(static_cast<uint32_t>(line));
        buckets.Add(found);
        all.insert(all.end(), found.begin(), found.end());

        const int shift = buckets.Shift();
        ASSERT_LE(buckets.BucketsInUse(), COverviewBuckets::kBuckets);
        ASSERT_GT(buckets.BucketsInUse() * 2, std::min<int64_t>(lines, COverviewBuckets::kBuckets));
        std::vector<int64_t> first(COverviewBuckets::kBuckets, -1);
        for (uint32_t line : all)
            if (first[line >> shift] < 0)
                first[line >> shift] = line;
        for (int64_t b = 0; b < COverviewBuckets::kBuckets; ++b)
            ASSERT_EQ(buckets.FirstIn(b), first[b]) << "batch " << batch << " bucket " << b;
    }
    // Cut shorter, at the first listed line of a bucket: what lay past the end is gone.
    int64_t cut = -1;
    for (int64_t b = buckets.BucketsInUse() / 2; cut < 0; ++b)
        cut = buckets.FirstIn(b);
    buckets.SetLineCount(cut);
    for (int64_t b = 0; b < COverviewBuckets::kBuckets; ++b)
        ASSERT_LT(buckets.FirstIn(b), cut);
    EXPECT_EQ(buckets.FirstInRange(0, COverviewBuckets::kBuckets), 0);
}

TEST(OverviewBuckets, RowsAndBucketsMapOntoEachOther)
{
    // Every row stands for at least one bucket, rows follow each other
    // without a gap, and each bucket is drawn on the rows that stand for it.
    COverviewBuckets buckets;
    for (int64_t lines : {int64_t{1}, int64_t{7}, int64_t{100}, int64_t{999}, int64_t{100000}, int64_t{123456789}})
        for (int height : {1, 50, 100, 333, 2000}) {
            buckets.SetLineCount(lines);
            buckets.Clear();
            SCOPED_TRACE(testing::Message() << lines << " lines, " << height << " rows");
            int64_t expectFirst = 0;
            for (int y = 0; y < height; ++y) {
                const auto [first, end] = buckets.BucketsOfRow(y, height);
                ASSERT_LT(first, end);
                ASSERT_TRUE(first == expectFirst || first == expectFirst - 1) << y;  // a short file's bucket spans rows
                expectFirst = end;
                for (int64_t b = first; b < end; ++b) {
                    const auto [top, bottom] = buckets.RowsOfBucket(b, height);
                    ASSERT_TRUE(top <= y && y < bottom) << y << " " << b;
                }
            }
            ASSERT_EQ(expectFirst, buckets.BucketsInUse());
            ASSERT_EQ(buckets.LinesOfRow(height - 1, height).second, lines);
        }
}

TEST_F(OverviewStrip, MarksTheRowsOfListedLinesAndBookmarksAndRedrawsThemToANewHeight)
{
    // 1000 lines on 100 rows: ten lines a row; 0, 5 and 9 share row 0.
    List(1000, {0, 5, 9, 250, 999});
    m_marks = MarksOf({10, 500, 5000});  // 5000: past the end, not drawn
    m_strip.BookmarksChanged();
    ExpectMarks({0, 25, 99}, {1, 50});
    m_strip.setFixedHeight(50);
    ExpectMarks({0, 12, 49}, {0, 25});
    m_strip.setFixedHeight(4000);  // more rows than lines: a line takes four
    ExpectMarks({0, 1, 2, 3, 20, 21, 22, 23, 36, 37, 38, 39, 1000, 1001, 1002, 1003, 3996, 3997, 3998, 3999},
                {40, 41, 42, 43, 2000, 2001, 2002, 2003});
}

TEST_F(OverviewStrip, TenMillionLinesMarkTheirRowsAndTheMarksFollowTheFileAsItGrows)
{
    m_strip.setFixedHeight(500);
    std::vector<uint32_t> listed;
    std::set<int> rows;
    for (int k = 0; k < 10; ++k) {
        listed.push_back(static_cast<uint32_t>(k * 1000000 + 123));
        rows.insert(k * 50);
    }
    List(10000000, listed);
    const QImage img = m_strip.grab().toImage();
    const std::set<int> marked = RowsWith(img, OverviewListColor());
    ASSERT_EQ(marked.size(), rows.size());
    for (int row : rows)  // a bucket of 1024 lines may fall on the row above
        EXPECT_TRUE(marked.count(row) || marked.count(row - 1)) << row;

    // A file four times as long: the same lines lie four times higher up.
    m_strip.SetLineCount(40000000);
    rows.clear();
    for (int k = 0; k < 10; ++k)
        rows.insert(k * 50 / 4);
    const std::set<int> after = RowsWith(m_strip.grab().toImage(), OverviewListColor());
    ASSERT_EQ(after.size(), rows.size());
    for (int row : rows)
        EXPECT_TRUE(after.count(row) || after.count(row - 1)) << row;
}

TEST_F(OverviewStrip, AClickGoesToTheFirstListedLineOrBookmarkOfItsRowElseToTheRowsFirstLine)
{
    List(1000, {5, 9, 255, 257});
    m_marks = MarksOf({2, 258, 600});
    m_strip.BookmarksChanged();
    m_strip.resize(COverviewStrip::kWidth, 100);
    struct Case {
        int y;
        int64_t line;
    } const cases[] = {
        {0, 2},     // a bookmark before the row's listed lines
        {25, 255},  // a listed line before the row's bookmark
        {60, 600},  // a bookmark alone
        {70, 700},  // nothing: the row's first line
        {99, 990},
        {140, 990},  // below the strip: its last row
    };
    std::vector<int64_t> asked;
    QObject::connect(&m_strip, &COverviewStrip::LineRequested, [&](int64_t line) { asked.push_back(line); });
    for (const Case& c : cases) {
        asked.clear();
        Mouse(m_strip, QEvent::MouseButtonPress, c.y, Qt::LeftButton);
        Mouse(m_strip, QEvent::MouseButtonRelease, c.y, Qt::NoButton);
        EXPECT_EQ(asked, std::vector<int64_t>{c.line}) << c.y;
    }
    // Dragging asks once for each row the pointer reaches.
    asked.clear();
    Mouse(m_strip, QEvent::MouseButtonPress, 25, Qt::LeftButton);
    Mouse(m_strip, QEvent::MouseMove, 26, Qt::LeftButton);
    Mouse(m_strip, QEvent::MouseMove, 26, Qt::LeftButton);
    Mouse(m_strip, QEvent::MouseButtonRelease, 26, Qt::NoButton);
    Mouse(m_strip, QEvent::MouseMove, 40, Qt::NoButton);  // no button held: no request
    EXPECT_EQ(asked, (std::vector<int64_t>{255, 260}));
}

TEST_F(OverviewStrip, TakesNoRoomWithoutAListOrABookmark)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* text = new QWidget;
    layout->addWidget(text);
    COverviewStrip* strip = new COverviewStrip;
    layout->addWidget(strip);
    CBookmarks marks;
    strip->SetBookmarks(&marks);
    strip->SetLineCount(100);
    window.resize(300, 200);
    window.show();
    auto textWidth = [&] {
        QCoreApplication::processEvents();
        layout->activate();
        return text->width();
    };
    EXPECT_EQ(textWidth(), 300);
    strip->StartList();
    EXPECT_EQ(textWidth(), 300 - COverviewStrip::kWidth);
    strip->DropList();
    EXPECT_EQ(textWidth(), 300);
    marks.Set(3);
    strip->BookmarksChanged();
    EXPECT_EQ(textWidth(), 300 - COverviewStrip::kWidth);
    marks.Clear(3);
    strip->BookmarksChanged();
    EXPECT_EQ(textWidth(), 300);
}
