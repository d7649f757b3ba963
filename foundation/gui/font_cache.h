#pragma once
// The process-wide cache of fonts, solid brushes and the few fixed pens and
// pattern brushes every window draws with. A font is asked for by its
// description (points, face, weight, italic, character set) and the same
// entry comes back for an equal description for as long as the program runs;
// callers keep the references they get and never free anything. Face names
// are the Windows ones the settings hold; the QFont of an entry carries the
// family font_substitution maps the face to.
//
// Sizes: a font of N points is N * kLogPixelsY / 72 pixels high (rounded), at
// the fixed logical resolution of the program's system metrics, unless a
// paint device with its own resolution (a printer) is given.
//
// Threads: the window thread only; nothing is locked.

#include <QBrush>
#include <QFont>
#include <QPen>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/option_font.h"
#include "platform/core/win_types.h"

class QPaintDevice;

// The screen's logical resolution in dots per inch, as the fixed system
// metrics answer it.
inline constexpr int kLogPixelsY = 96;

// The font record of a cached entry: what the platform's LOGFONT held.
struct SLogFont {
    int height = 0; // negative: the character height in pixels
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    int char_set = DEFAULT_CHARSET;
    KFixedString<kFontFaceCapacity> face;

    friend bool operator==(const SLogFont& a, const SLogFont& b) {
        return a.height == b.height && a.weight == b.weight && a.italic == b.italic && a.underline == b.underline &&
               a.char_set == b.char_set && a.face.View() == b.face.View();
    }
};

// One cached font.
struct SFontEntry {
    SLogFont logfont;
    QFont font;
    int point_size = 0;

    // Fills the entry for `points` at the device's resolution (the screen's
    // when null). The face keeps at most 31 characters; "Terminal" is asked
    // for as a fixed-pitch font. False when the entry already holds a font.
    bool Create(const QPaintDevice* device, int points, const char16_t* face, int weight, bool italic, int char_set);
    // Fills the entry from a font record; the point size is computed back
    // from its height. False when the entry already holds a font.
    bool CreateFromLogFont(const SLogFont& logfont);

    bool HasFont() const {
        return m_made;
    }

private:
    bool m_made = false;
};

// Which system font GetSystemFont makes.
enum class ESystemFont {
    Menu = 0,
    SmallCaption = 1,
    Status = 2,
};

class KFontCache {
public:
    KFontCache();
    KFontCache(const KFontCache&) = delete;
    KFontCache& operator=(const KFontCache&) = delete;

    // The entry of that description, made on first request. A negative size
    // counts as its magnitude; faces compare without regard to case.
    const SFontEntry& GetFont(const QPaintDevice* device, int points, const char16_t* face, int weight = FW_NORMAL,
                              bool italic = false, int char_set = DEFAULT_CHARSET);
    const SFontEntry& GetFont(const SFontDescription& description);
    // The entry with `entry`'s record but weight 700.
    const SFontEntry& GetBoldFont(const SFontEntry& entry);
    // The entry like the cached `font` with its size changed by
    // `delta_points`; null when the cache did not make `font`. The editor's
    // zoom uses it with +1 and -1.
    const SFontEntry* GetResizedFont(const QFont& font, int delta_points);
    // The first entry whose font is `font`; null when there is none.
    const SFontEntry* FindFont(const QFont& font) const;
    bool IsCachedFont(const QFont& font) const {
        return FindFont(font) != nullptr;
    }
    // The system's menu, small caption or status font. The menu and status
    // fonts are made once; each request for the small caption font adds an
    // entry.
    const SFontEntry& GetSystemFont(ESystemFont kind);

    // A solid brush of the colour, made on first request.
    const QBrush& GetSolidBrush(COLORREF color);

    // The dotted-line patterns: filling a one-pixel-high strip with the
    // horizontal one gives a line of every second pixel in `text_color` on
    // `back_color`; the vertical one does the same for a one-pixel-wide strip
    // (its rows alternate). Set the painter's brush origin to keep the dots in
    // place while scrolling.
    const QBrush& DottedHorizontalBrush(COLORREF text_color, COLORREF back_color);
    const QBrush& DottedVerticalBrush(COLORREF text_color, COLORREF back_color);

    // Solid one-pixel pens: 0xC0C0C0 (the grid pen) and 0x4F4F4F.
    const QPen& LightGreyPen() const {
        return m_light_grey_pen;
    }
    const QPen& DarkGreyPen() const {
        return m_dark_grey_pen;
    }

    int FontCount() const {
        return static_cast<int>(m_fonts.size());
    }

    // Drops every font, brush and pattern (at exit). References handed out
    // before are dangling afterwards.
    void ReleaseAll();

private:
    SFontEntry& Append(std::unique_ptr<SFontEntry> entry);

    struct SBrushEntry {
        COLORREF color;
        QBrush brush;
    };
    struct SPatternEntry {
        bool vertical;
        COLORREF text_color;
        COLORREF back_color;
        QBrush brush;
    };

    const SFontEntry* m_menu_font = nullptr;
    const SFontEntry* m_status_font = nullptr;
    std::vector<std::unique_ptr<SFontEntry>> m_fonts;
    std::deque<SBrushEntry> m_brushes;
    std::deque<SPatternEntry> m_patterns;
    QPen m_light_grey_pen;
    QPen m_dark_grey_pen;
};

// The instance.
KFontCache& GetFontCache();

// `points` in pixels at the device's resolution (the screen's when null),
// divided by `divisor` and rounded.
int PointsToPixels(const QPaintDevice* device, int points, int divisor = 1);
// A height in pixels in points, truncated.
int PixelsToPoints(const QPaintDevice* device, int height);
// `x`, or the right edge of the available area of the screen at (x, 0) (the
// primary screen when none) minus `width`, whichever is smaller.
int ClampToWorkArea(int x, int width);

// The font option of the section as a cached font; null when the option is
// missing or not a usable font (see ReadFontSetting).
const SFontEntry* ReadFontSettingEntry(const SFontSetting& setting);
