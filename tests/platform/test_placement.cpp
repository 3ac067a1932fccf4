/*
 * Checks how a window's frame and state become a fixed-size record, are kept as Base64 text in the
 * WindowPlacement section, and are applied to a window again. Store and Decode reach the stored
 * text without SavePlacement and LoadPlacement, so each direction can be tested by itself and
 * refused records can be planted. Data runs from widget to record to text when saving and back the
 * same way when loading; a record that fails a check on that way must leave the widget's geometry
 * untouched.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <string>

#include "text/base64.h"
#include "platform/placement.h"
#include "platform/profile.h"
#include "tests/support/gui_env.h"

namespace {

std::string Stored(const char* name) { return GetProfileString("WindowPlacement", name); }

void Store(const char* name, const WindowPlacement& wp)
{
    auto bytes = wp.ToBytes();
    // The 44 bytes encode to 60 characters, which with the terminator fit in 64. Base64Encode
    // returns the count of characters written, used here as the terminator's index.
    char text[64];
    text[Base64Encode(text, bytes.data(), WindowPlacement::kSize)] = 0;
    WriteProfileString("WindowPlacement", name, text);
}

WindowPlacement Decode(const std::string& text)
{
    // Sized for the longest decoding and not for one record, so a text of the wrong length shows
    // up as a failed size check.
    static unsigned char bytes[kBase64MaxDecoded];
    EXPECT_EQ(Base64Decode(bytes, text.c_str()), WindowPlacement::kSize);
    return WindowPlacement::FromBytes(bytes);
}

class Placement : public ::testing::Test {
protected:
    // Qt needs its application object before the first QWidget is constructed.
    void SetUp() override { GuiApp(); }
    ScopedXdg m_xdg;
};

}  // namespace

// Eleven fields of four bytes make 44, the value of the length field in front. Left starts at byte
// 28 and holds -2, so its lowest byte is 0xFE and its highest, at 31, is 0xFF; bottom starts at 40
// with 0x04 and ends at 43 with 0x01.
TEST_F(Placement, RecordIsElevenLittleEndianFields)
{
    WindowPlacement wp;
    wp.showCmd = WindowPlacement::kShowMaximized;
    wp.left = -2;
    wp.bottom = 0x01020304;
    auto b = wp.ToBytes();
    EXPECT_EQ(b[0], 44);
    EXPECT_EQ(b[8], 3);
    EXPECT_EQ(b[12], 0xFF);  // minimised x: -1
    EXPECT_EQ(b[28], 0xFE);
    EXPECT_EQ(b[31], 0xFF);
    EXPECT_EQ(b[40], 0x04);
    EXPECT_EQ(b[43], 0x01);
    auto back = WindowPlacement::FromBytes(b.data()).ToBytes();
    EXPECT_EQ(back, b);
}

TEST_F(Placement, SavedWindowComesBackWhereItWas)
{
    QWidget w;
    w.setGeometry(100, 120, 300, 200);
    w.show();
    QCoreApplication::processEvents();
    SavePlacement(&w, "Find0");

    const std::string text = Stored("Find0");
    // 44 bytes are 14 groups of three and two bytes over: 15 groups of four characters, the last
    // padded with one equals sign.
    EXPECT_EQ(text.size(), 60u);
    EXPECT_EQ(text.back(), '=');
    WindowPlacement wp = Decode(text);
    EXPECT_EQ(wp.length, 44);
    EXPECT_EQ(wp.showCmd, WindowPlacement::kShowNormal);
    const QRect frame = w.frameGeometry();
    // The record's right and bottom lie one past the last pixel, while QRect built from two points
    // includes both corners, hence the -1.
    EXPECT_EQ(QRect(QPoint(wp.left, wp.top), QPoint(wp.right - 1, wp.bottom - 1)), frame);

    // A new dialog of that window, placed before it is shown, as the find dialog does.
    QWidget v(&w, Qt::Dialog);
    // A different place and size first, so that the frame matched below can only come from the
    // stored record.
    v.setGeometry(10, 10, 50, 50);
    LoadPlacement(&v, "Find0");
    v.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(v.frameGeometry(), frame);
    SavePlacement(&v, "Find1");
    EXPECT_EQ(Stored("Find1"), text);
}

TEST_F(Placement, MaximisedWindowKeepsItsNormalRectangle)
{
    QWidget w;
    w.setGeometry(100, 120, 300, 200);
    w.show();
    // Shown normally before it is maximised, so there is a normal rectangle to keep.
    w.showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.isMaximized());
    SavePlacement(&w, "Find0");
    WindowPlacement wp = Decode(Stored("Find0"));
    EXPECT_EQ(wp.showCmd, WindowPlacement::kShowMaximized);
    // The record holds the frame, but setGeometry sets the area inside it. The margins measured
    // here widen the normal rectangle to its frame; with no frame at all, 100, 120, 300 x 200 is
    // stored as 100, 120, 400, 320.
    const QMargins frame(w.geometry().left() - w.frameGeometry().left(), w.geometry().top() - w.frameGeometry().top(),
                         w.frameGeometry().right() - w.geometry().right(),
                         w.frameGeometry().bottom() - w.geometry().bottom());
    EXPECT_EQ(QRect(QPoint(wp.left, wp.top), QPoint(wp.right - 1, wp.bottom - 1)),
              QRect(100, 120, 300, 200) + frame);

    QWidget v;
    v.show();
    QCoreApplication::processEvents();
    // Here the window is already on screen when the placement is loaded, unlike the dialog in the
    // test before.
    LoadPlacement(&v, "Find0");
    QCoreApplication::processEvents();
    EXPECT_TRUE(v.isMaximized());
    EXPECT_EQ(v.normalGeometry(), QRect(100, 120, 300, 200));
}

TEST_F(Placement, InvalidOrOffScreenValuesLeaveTheWindowAlone)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto placed = [](int l, int t, int r, int b) {
        WindowPlacement wp;
        wp.left = l, wp.top = t, wp.right = r, wp.bottom = b;
        return wp;
    };
    WindowPlacement badLength = placed(100, 100, 300, 300);
    badLength.length = 40;
    // The last record is 2^32 - 1 wide, more than a 32-bit int holds, so its size cannot be had by
    // a plain subtraction of ints.
    const WindowPlacement records[] = {
        badLength,
        placed(screen.right() + 100, 100, screen.right() + 400, 300),  // off every screen
        placed(-1000, -1000, -500, -500),
        placed(300, 100, 100, 300),  // empty
        placed(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
    };
    const char* texts[] = {
        "",
        "not base64!",
        "QUJD",                                                          // 3 bytes
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",  // 45 bytes
        "LAAAAAAAAAABAAAA////////////////ZAAAAGQAAAAsAQAALAEAAAAA",      // 42 bytes
    };
    QWidget w;
    w.setGeometry(40, 50, 120, 80);
    for (const WindowPlacement& wp : records) {
        Store("Find0", wp);
        LoadPlacement(&w, "Find0");
        EXPECT_EQ(w.geometry(), QRect(40, 50, 120, 80)) << Stored("Find0");
    }
    for (const char* text : texts) {
        WriteProfileString("WindowPlacement", "Find0", text);
        LoadPlacement(&w, "Find0");
        EXPECT_EQ(w.geometry(), QRect(40, 50, 120, 80)) << text;
    }
    // A long stored text decodes without harm and is refused.
    WriteProfileString("WindowPlacement", "Find0", std::string(30000, 'A').c_str());
    LoadPlacement(&w, "Find0");
    EXPECT_EQ(w.geometry(), QRect(40, 50, 120, 80));

    // Shows that the refusals above came from the values and not from a load that does nothing.
    Store("Find0", placed(100, 100, 300, 300));  // and a good one is applied
    LoadPlacement(&w, "Find0");
    EXPECT_EQ(w.geometry(), QRect(100, 100, 200, 200));
}
