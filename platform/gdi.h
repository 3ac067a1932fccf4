// Geometry, fonts, colours and the device context of the drawing layer.
// Text handed to a DC is bytes in the document's encoding (SetEncoding); the
// DC decodes it for drawing and measuring. A tab advances to the next stop (every eight space
// widths from the tab origin); other control bytes show as visible symbols;
// undefined bytes as U+FFFD. Widths add up over a string.
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include "text/charset.h"

class QPainter;
class QPaintDevice;

struct CPoint {
    int x = 0, y = 0;
};

struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
};

struct TEXTMETRIC {
    int tmHeight = 0;           // ascent + descent, the descent rounded up
    int tmExternalLeading = 0;  // leading
};

class CGlyphCache;

// System colours, read from the palette at each use.
enum { COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14 };
QColor GetSysColor(int index);

// A point-size font: pixel size = logical DPI x tenths / 720; the face
// "System" resolves to the desktop's fixed-pitch font. Kerning is off.
class CFont {
public:
    bool CreatePointFont(int tenths, const char* face);
    void DeleteObject() { m_bValid = false; }
    bool IsValid() const { return m_bValid; }
    const QFont& GetQFont() const { return m_font; }
    int GetPointSizeTenths() const { return m_nTenths; }
    // The layout tables of this font, looked up once.
    CGlyphCache* GlyphCache();

private:
    QFont m_font;
    CGlyphCache* m_pCache = nullptr;
    int m_nTenths = 0;
    bool m_bValid = false;
};

constexpr unsigned ETO_OPAQUE = 2;

class CDC {
public:
    // A DC painting on device (the view's surface), clipped to clip when given.
    CDC(QPaintDevice* device, const QRegion* clip = nullptr);
    // A DC borrowing a painter that is already painting on the device (a DC
    // taken inside another DC's paint): unclipped, its state restored at the end.
    explicit CDC(QPainter* shared);
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Selects a font (null or invalid: the DC's default font); returns the previous one.
    CFont* SelectObject(CFont* font);
    bool GetTextMetrics(TEXTMETRIC* tm) const;
    // Width in pixels of the first n bytes of s, tabs measured from s itself.
    int GetTextExtent(const char* s, int n) const;
    // Opaque output: fills rc (when ETO_OPAQUE) with the background colour, then
    // draws the n bytes of s at (x, y), the top of the text cell; not clipped to rc.
    // Tab stops are counted from the tab origin (SetTabOrigin), in logical x.
    bool ExtTextOut(int x, int y, unsigned options, const CRect* rc, const char* s, int n);
    void SetTabOrigin(int x) { m_nTabOrigin = x; }
    // The encoding of the text handed to this DC (CP932 until set).
    void SetEncoding(Encoding enc) { m_encoding = enc; }
    QColor SetBkColor(QColor c);
    QColor SetTextColor(QColor c);
    // Logical (0, 0) lands on device (x, y).
    void SetViewportOrg(int x, int y);

    // Direct painting; the whole device then counts as painted.
    QPainter* GetPainter();
    // Device pixels this DC has painted so far.
    const QRect& PaintedRect() const { return m_painted; }

private:
    void MarkPainted(const QRect& logical);

    QPainter* m_painter;
    bool m_bShared = false;
    CFont* m_pFont = nullptr;
    CGlyphCache* m_pCache = nullptr;
    QColor m_bk, m_text;
    int m_nTabOrigin = 0;
    Encoding m_encoding = Encoding::Cp932;
    QRect m_painted;
};
