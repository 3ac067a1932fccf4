#include "platform/gdi.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "text/codepage.h"

// Per-font table of what drawing a character needs: its advance (integer, so
// that widths add up) and its glyph in the font that really holds it (fallback
// fonts included). Filled one character at a time, on first use.
class CGlyphCache {
public:
    // A character shows as one glyph, or as two where no font has its own
    // (a control symbol in caret notation, ^A).
    struct Glyph {
        int advance = 0;
        int font = -1;  // index into m_fonts; -1 while not looked up
        quint32 index = 0;
        int font2 = -1;  // the second glyph, drawn dx2 pixels further right
        quint32 index2 = 0;
        int dx2 = 0;
    };

    explicit CGlyphCache(const QFont& font) : m_font(font), m_metrics(font)
    {
        m_nTabWidth = 8 * m_metrics.horizontalAdvance(QLatin1Char(' '));
        if (m_nTabWidth <= 0)
            m_nTabWidth = 8;
        m_nDescent = std::max(m_metrics.descent(), static_cast<int>(std::ceil(QFontMetricsF(font).descent())));
    }

    // The tables of the application's font, the DC's default.
    static CGlyphCache* Default();
    static CGlyphCache* For(const QFont& font)
    {
        static QHash<QString, std::shared_ptr<CGlyphCache>> caches;
        auto& slot = caches[font.key()];
        if (!slot)
            slot = std::make_shared<CGlyphCache>(font);
        return slot.get();
    }

    const Glyph& Get(char32_t u)
    {
        auto& page = m_pages[u >> 8];
        if (!page)
            page = std::make_unique<std::array<Glyph, 256>>();
        Glyph& g = (*page)[u & 0xFF];
        if (g.font < 0)
            Fill(u, g);
        return g;
    }

    const QRawFont& RawFont(int i) const { return m_fonts[i]; }
    int TabWidth() const { return m_nTabWidth; }
    const QFontMetrics& Metrics() const { return m_metrics; }
    // Pixels below the baseline that a row must hold. The whole-pixel descent
    // is rounded to nearest, which leaves the lowest glyphs (the underscore of
    // many fixed-pitch faces) below the row, where the next row's background
    // covers them: round up instead.
    int Descent() const { return m_nDescent; }

private:
    void Fill(char32_t u, Glyph& g)
    {
        Lookup(u, g);
        // Glyph 0 is the font's "missing" box: a control symbol no font holds
        // shows in caret notation instead, so that each stays recognisable.
        if (g.index == 0 && u >= 0x2400 && u <= 0x2421) {
            const Glyph caret = Get(u'^');
            const Glyph letter = Get(u == 0x2421 ? U'?' : u - 0x2400 + 0x40);
            g.font = caret.font;
            g.index = caret.index;
            g.font2 = letter.font;
            g.index2 = letter.index;
            g.dx2 = caret.advance;
            g.advance = caret.advance + letter.advance;
        }
    }

    void Lookup(char32_t u, Glyph& g)
    {
        // A character outside the BMP is measured as the pair of UTF-16 units it takes.
        const QString text = QString::fromUcs4(&u, 1);
        g.advance = u < 0x10000 ? m_metrics.horizontalAdvance(QChar(static_cast<char16_t>(u)))
                                : m_metrics.horizontalAdvance(text);
        QTextLayout layout(text, m_font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        g.font = 0;
        if (runs.isEmpty() || runs.front().glyphIndexes().isEmpty()) {
            if (m_fonts.empty())
                m_fonts.push_back(QRawFont::fromFont(m_font));
            return;
        }
        const QRawFont raw = runs.front().rawFont();
        g.index = runs.front().glyphIndexes().front();
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            if (m_fonts[i] == raw) {
                g.font = static_cast<int>(i);
                return;
            }
        }
        g.font = static_cast<int>(m_fonts.size());
        m_fonts.push_back(raw);
    }

    QFont m_font;
    QFontMetrics m_metrics;
    int m_nTabWidth = 8;
    int m_nDescent = 0;
    std::vector<QRawFont> m_fonts;
    std::array<std::unique_ptr<std::array<Glyph, 256>>, 0x110000 / 256> m_pages;
};

namespace {

constexpr char32_t kTab = 0;  // no glyph: a tab only moves the pen
constexpr int64_t kMaxFontPixels = 16384;

// What a byte sequence shows as: tabs move the pen, other control bytes show
// their visible symbol, undefined bytes U+FFFD (from the code page).
char32_t Shown(char32_t cp)
{
    if (cp == '\t')
        return kTab;
    if (cp < 0x20)
        return 0x2400 + cp;
    if (cp == 0x7F)
        return 0x2421;
    return cp;
}

// Walks the n bytes of s from pen position x, with tab stops every TabWidth
// from origin, calling visit(glyph, x) for each shown character (stopping when
// visit returns false). Returns the pen position after the last byte walked.
template <Encoding E, class Visit>
int WalkAs(CGlyphCache& cache, const char* s, int n, int x, int origin, Visit&& visit)
{
    const int tab = cache.TabWidth();
    for (int i = 0; i < n;) {
        char32_t cp;
        i += E == Encoding::Cp932 ? DecodeChar(s + i, n - i, &cp) : DecodeChar(E, s + i, n - i, &cp);
        char32_t u = Shown(cp);
        if (u == kTab) {
            int rel = x - origin;
            int stop = (rel >= 0 ? rel / tab + 1 : -((-rel) / tab)) * tab;
            if (stop <= rel)
                stop += tab;
            x = origin + stop;
            continue;
        }
        const CGlyphCache::Glyph& g = cache.Get(u);
        if (!visit(g, x))
            break;
        x += g.advance;
    }
    return x;
}

template <class Visit>
int Walk(Encoding enc, CGlyphCache& cache, const char* s, int n, int x, int origin, Visit&& visit)
{
    if (enc == Encoding::Utf8)
        return WalkAs<Encoding::Utf8>(cache, s, n, x, origin, visit);
    return WalkAs<Encoding::Cp932>(cache, s, n, x, origin, visit);
}

QFont WithoutKerning(QFont font)
{
    font.setKerning(false);
    return font;
}

}  // namespace

QColor GetSysColor(int index)
{
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case COLOR_WINDOW:
        return pal.color(QPalette::Active, QPalette::Base);
    case COLOR_WINDOWTEXT:
        return pal.color(QPalette::Active, QPalette::Text);
    case COLOR_HIGHLIGHT:
        return pal.color(QPalette::Active, QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT:
        return pal.color(QPalette::Active, QPalette::HighlightedText);
    default:
        return pal.color(QPalette::Active, QPalette::Window);
    }
}

bool CFont::CreatePointFont(int tenths, const char* face)
{
    if (tenths <= 0 || !face)
        return false;
    QFont font;
    if (QString::fromUtf8(face).compare(QLatin1String("System"), Qt::CaseInsensitive) == 0) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else {
        const QString wanted = QString::fromUtf8(face);
        QString found;
        for (const QString& family : QFontDatabase::families()) {
            if (family.compare(wanted, Qt::CaseInsensitive) == 0) {
                found = family;
                break;
            }
        }
        if (found.isEmpty())
            return false;
        font = QFont(found);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    // In 64 bits: a stored size may be any 32-bit number. A height beyond
    // every screen is refused like the system refuses a font it cannot make.
    const int64_t pixels = int64_t{dpi} * tenths / 720;
    if (pixels <= 0 || pixels > kMaxFontPixels)
        return false;
    font.setPixelSize(static_cast<int>(pixels));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    m_font = WithoutKerning(font);
    m_pCache = nullptr;
    m_nTenths = tenths;
    m_bValid = true;
    return true;
}

CGlyphCache* CFont::GlyphCache()
{
    if (!m_pCache)
        m_pCache = CGlyphCache::For(m_font);
    return m_pCache;
}

CGlyphCache* CGlyphCache::Default()
{
    static CGlyphCache* cache = For(WithoutKerning(QGuiApplication::font()));
    return cache;
}

CDC::CDC(QPaintDevice* device, const QRegion* clip)
    : m_painter(new QPainter),
      m_bk(GetSysColor(COLOR_WINDOW)),
      m_text(GetSysColor(COLOR_WINDOWTEXT))
{
    // A surface not made yet (a hidden view) still measures; it only cannot paint.
    if (device && device->paintEngine())
        m_painter->begin(device);
    if (clip && m_painter->isActive())
        m_painter->setClipRegion(*clip);
    m_pCache = CGlyphCache::Default();
}

CDC::CDC(QPainter* shared)
    : m_painter(shared),
      m_bShared(true),
      m_bk(GetSysColor(COLOR_WINDOW)),
      m_text(GetSysColor(COLOR_WINDOWTEXT))
{
    m_painter->save();
    m_painter->setClipping(false);
    m_painter->resetTransform();
    m_pCache = CGlyphCache::Default();
}

CDC::~CDC()
{
    if (m_bShared)
        m_painter->restore();
    else
        delete m_painter;
}

CFont* CDC::SelectObject(CFont* font)
{
    CFont* previous = m_pFont;
    m_pFont = font;
    m_pCache = font && font->IsValid() ? font->GlyphCache() : CGlyphCache::Default();
    return previous;
}

bool CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    const QFontMetrics& fm = m_pCache->Metrics();
    tm->tmHeight = fm.ascent() + m_pCache->Descent();
    tm->tmExternalLeading = qMax(0, fm.leading());
    return true;
}

int CDC::GetTextExtent(const char* s, int n) const
{
    return Walk(m_encoding, *m_pCache, s, n, 0, 0, [](const CGlyphCache::Glyph&, int) { return true; });
}

bool CDC::ExtTextOut(int x, int y, unsigned options, const CRect* rc, const char* s, int n)
{
    if (!m_painter->isActive())
        return false;
    if ((options & ETO_OPAQUE) && rc && !rc->IsRectEmpty()) {
        m_painter->fillRect(rc->ToQRect(), m_bk);
        MarkPainted(rc->ToQRect());
    }
    if (n <= 0)
        return true;

    // Only glyphs that reach the device are laid out, so very long lines cost
    // no more than what is visible.
    const QPaintDevice* device = m_painter->device();
    const QRect visible = m_painter->transform().inverted().mapRect(
        QRect(0, 0, device->width(), device->height()));
    const int baseline = y + m_pCache->Metrics().ascent();
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(n);
    positions.reserve(n);
    int runFont = -1;
    m_painter->setPen(m_text);
    auto flush = [&] {
        if (indexes.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(m_pCache->RawFont(runFont));
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        m_painter->drawGlyphRun(QPointF(0, 0), run);
        indexes.clear();
        positions.clear();
    };
    const int end = Walk(m_encoding, *m_pCache, s, n, x, m_nTabOrigin, [&](const CGlyphCache::Glyph& g, int gx) {
        if (gx > visible.right())
            return false;
        if (gx + g.advance < visible.left())
            return true;
        auto add = [&](int font, quint32 index, int at) {
            if (font != runFont) {
                flush();
                runFont = font;
            }
            indexes.append(index);
            positions.append(QPointF(at, baseline));
        };
        add(g.font, g.index, gx);
        if (g.font2 >= 0)
            add(g.font2, g.index2, gx + g.dx2);
        return true;
    });
    flush();
    MarkPainted(QRect(x, y, end - x, m_pCache->Metrics().height()));
    return true;
}

QColor CDC::SetBkColor(QColor c)
{
    QColor previous = m_bk;
    m_bk = c;
    return previous;
}

QColor CDC::SetTextColor(QColor c)
{
    QColor previous = m_text;
    m_text = c;
    return previous;
}

void CDC::SetViewportOrg(int x, int y)
{
    m_painter->setTransform(QTransform::fromTranslate(x, y));
}

QPainter* CDC::GetPainter()
{
    const QPaintDevice* device = m_painter->device();
    m_painted = QRect(0, 0, device->width(), device->height());
    return m_painter;
}

void CDC::MarkPainted(const QRect& logical)
{
    m_painted |= m_painter->transform().mapRect(logical);
}
