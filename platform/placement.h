// A window's placement kept as a Base64 text value in the settings section
// "WindowPlacement".
#pragma once

#include <array>
#include <cstdint>

class QWidget;

// Eleven 32-bit little-endian fields, 44 bytes in all.
struct WindowPlacement {
    static constexpr int kSize = 44;
    static constexpr int32_t kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3;

    int32_t length = kSize;
    int32_t flags = 0;
    int32_t showCmd = kShowNormal;
    int32_t minX = -1, minY = -1;  // no minimised or maximised position on this platform
    int32_t maxX = -1, maxY = -1;
    // The normal (restored) frame rectangle in screen coordinates, right and
    // bottom exclusive.
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    std::array<unsigned char, kSize> ToBytes() const;
    static WindowPlacement FromBytes(const unsigned char* bytes);
};

WindowPlacement GetWindowPlacement(const QWidget* w);
// Applies a placement unless it is malformed or its normal rectangle lies off
// every screen. Returns whether it was applied.
bool SetWindowPlacement(QWidget* w, const WindowPlacement& wp);

// Stores w's placement under name (e.g. "Find0").
void SavePlacement(const QWidget* w, const char* name);
// Restores w's placement from name when the stored text decodes to exactly one
// record; anything else leaves w where it is.
void LoadPlacement(QWidget* w, const char* name);
