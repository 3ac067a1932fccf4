#include "platform/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <iterator>

#include "text/base64.h"
#include "platform/profile.h"

namespace {

const char* kSection = Settings::FindPlacement.section;

// Frame size beyond the client area; zero while the window manager has not
// framed the window.
QSize FrameExtra(const QWidget* w) { return w->frameGeometry().size() - w->geometry().size(); }

// A window placed before it is shown has no frame yet; its owner's frame is
// the best guess of the one it will get, so that a restored size does not
// grow by the frame at every save and load.
QSize ExpectedFrameExtra(const QWidget* w)
{
    QSize extra = FrameExtra(w);
    if (extra.isEmpty() && w->parentWidget())
        extra = FrameExtra(w->parentWidget()->window());
    return extra;
}

}  // namespace

std::array<unsigned char, WindowPlacement::kSize> WindowPlacement::ToBytes() const
{
    const int32_t fields[] = {length, flags, showCmd, minX, minY, maxX, maxY, left, top, right, bottom};
    static_assert(sizeof fields == kSize);
    std::array<unsigned char, kSize> bytes{};
    for (size_t i = 0; i < std::size(fields); ++i) {
        auto v = static_cast<uint32_t>(fields[i]);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<unsigned char>(v >> (8 * b));
    }
    return bytes;
}

WindowPlacement WindowPlacement::FromBytes(const unsigned char* bytes)
{
    auto field = [bytes](int i) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
        return static_cast<int32_t>(v);
    };
    WindowPlacement wp;
    int32_t* fields[] = {&wp.length, &wp.flags, &wp.showCmd, &wp.minX, &wp.minY, &wp.maxX,
                         &wp.maxY, &wp.left, &wp.top, &wp.right, &wp.bottom};
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = field(static_cast<int>(i));
    return wp;
}

WindowPlacement GetWindowPlacement(const QWidget* w)
{
    WindowPlacement wp;
    wp.showCmd = w->isMinimized()   ? WindowPlacement::kShowMinimized
                 : w->isMaximized() ? WindowPlacement::kShowMaximized
                                    : WindowPlacement::kShowNormal;
    const bool restored = !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    QRect client = restored ? w->geometry() : w->normalGeometry();
    QRect frame = w->frameGeometry();
    QPoint origin = restored ? frame.topLeft() : client.topLeft() - (w->geometry().topLeft() - frame.topLeft());
    QSize size = client.size() + FrameExtra(w);
    wp.left = origin.x();
    wp.top = origin.y();
    wp.right = origin.x() + size.width();
    wp.bottom = origin.y() + size.height();
    return wp;
}

bool SetWindowPlacement(QWidget* w, const WindowPlacement& wp)
{
    // Bounded coordinates keep the rectangle arithmetic from overflowing.
    auto inRange = [](int32_t v) { return v >= -QWIDGETSIZE_MAX && v <= QWIDGETSIZE_MAX; };
    if (wp.length != WindowPlacement::kSize || !inRange(wp.left) || !inRange(wp.top) || !inRange(wp.right)
        || !inRange(wp.bottom) || wp.right <= wp.left || wp.bottom <= wp.top)
        return false;
    const QRect frame(QPoint(wp.left, wp.top), QSize(wp.right - wp.left, wp.bottom - wp.top));
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->geometry().intersects(frame);
    if (!onScreen)
        return false;

    w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    w->move(frame.topLeft());  // a window's position is that of its frame
    w->resize(frame.size() - ExpectedFrameExtra(w));
    if (wp.showCmd == WindowPlacement::kShowMaximized)
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
    else if (wp.showCmd == WindowPlacement::kShowMinimized)
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
    return true;
}

void SavePlacement(const QWidget* w, const char* name)
{
    auto bytes = GetWindowPlacement(w).ToBytes();
    char text[256];
    text[Base64Encode(text, bytes.data(), WindowPlacement::kSize)] = 0;
    WriteProfileString(kSection, name, text);
}

void LoadPlacement(QWidget* w, const char* name)
{
    std::string text = GetProfileString(kSection, name);
    if (text.empty())
        return;
    // Whatever the store holds, the decoder writes into this area only.
    static unsigned char decoded[kBase64MaxDecoded];
    if (Base64Decode(decoded, text.c_str()) != WindowPlacement::kSize)
        return;
    SetWindowPlacement(w, WindowPlacement::FromBytes(decoded));
}
