/*
 * Turns font descriptions and colours into Qt fonts and brushes and keeps the results in lists, so
 * that equal requests can share an entry. A font request becomes an SLogFont, MakeQFont derives
 * the QFont from it, and Append takes ownership and hands back the reference. GetFont and
 * GetBoldFont compare the stored record, while FindFont goes the other way, from a QFont to its
 * entry. Sizes pass through PointsToPixels and PixelsToPoints, which are not exact inverses.
 * ReleaseAll runs when the application object goes away and ends the references handed out.
 */
#include "foundation/gui/font_cache.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPixmap>
#include <QScreen>

#include <cmath>
#include <cstdlib>

#include "foundation/gui/ui_metrics_internal.h"
#include "platform/gui/font_substitution.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr int kBoldWeight = 700;
constexpr COLORREF kLightGreyPenColor = 0xC0C0C0;
constexpr COLORREF kDarkGreyPenColor = 0x4F4F4F;
constexpr int kPatternSize = 8;

int LogPixelsY(const QPaintDevice* device) {
    return device != nullptr ? device->logicalDpiY() : kLogPixelsY;
}

// Qt's weights run 1-1000 like the platform's; weight 0 asks for the
// default.
int QtWeight(int weight) {
    if (weight <= 0) {
        return QFont::Normal;
    }
    return std::min(weight, kMaxFontWeight);
}

// The character set has no part in the QFont, so entries that differ only in char_set can hold
// equal fonts.
QFont MakeQFont(const SLogFont& logfont) {
    const QString face = QString::fromUtf16(logfont.face.View().data(), logfont.face.View().size());
    QFont font(SubstituteFontFamily(face));
    // The sign of the height is dropped, and a height of 0 becomes 1 because Qt refuses a pixel
    // size of zero or less.
    font.setPixelSize(std::max(1, std::abs(logfont.height)));
    font.setWeight(static_cast<QFont::Weight>(QtWeight(logfont.weight)));
    font.setItalic(logfont.italic);
    font.setUnderline(logfont.underline);
    // The test looks at the face asked for, not at the family it was mapped to, so it holds
    // whatever the substitution answers.
    if (face.compare(QLatin1String("Terminal"), Qt::CaseInsensitive) == 0) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
    }
    return font;
}

bool FaceEqualsNoCase(std::u16string_view a, const char16_t* b) {
    const QString left = QString::fromUtf16(a.data(), a.size());
    return left.compare(QString::fromUtf16(b), Qt::CaseInsensitive) == 0;
}

// An 8x8 two-colour tile: `on(row, col)` pixels in the text colour, the
// others in the back colour, as a monochrome pattern brush paints them.
template <typename Pred> QBrush MakePatternBrush(COLORREF text_color, COLORREF back_color, Pred on) {
    QImage tile(kPatternSize, kPatternSize, QImage::Format_RGB32);
    const QRgb text = QColorFromColorRef(text_color, Qt::black).rgb();
    const QRgb back = QColorFromColorRef(back_color, Qt::white).rgb();
    for (int row = 0; row < kPatternSize; ++row) {
        for (int col = 0; col < kPatternSize; ++col) {
            tile.setPixel(col, row, on(row, col) ? text : back);
        }
    }
    return QBrush(tile);
}

} // namespace

bool SFontEntry::Create(const QPaintDevice* device, int points, const char16_t* face, int weight, bool italic,
                        int char_set) {
    // An entry is filled once only: others may hold references to it, and a second fill would
    // change the font under them.
    if (m_made) {
        return false;
    }
    points = std::abs(points);
    logfont = SLogFont{};
    logfont.height = -PointsToPixels(device, points);
    logfont.weight = weight;
    logfont.italic = italic;
    logfont.char_set = char_set;
    logfont.face.Assign(face != nullptr ? face : u"");
    font = MakeQFont(logfont);
    point_size = points;
    m_made = true;
    return true;
}

bool SFontEntry::CreateFromLogFont(const SLogFont& source) {
    if (m_made) {
        return false;
    }
    logfont = source;
    font = MakeQFont(logfont);
    // Truncation can lose a point here: a height of -13 gives 13 * 72 / 96 = 9.75, stored as 9.
    point_size = PixelsToPoints(nullptr, logfont.height);
    m_made = true;
    return true;
}

KFontCache::KFontCache()
    : m_light_grey_pen(QColorFromColorRef(kLightGreyPenColor), 1),
      m_dark_grey_pen(QColorFromColorRef(kDarkGreyPenColor), 1) {
}

// The list holds pointers, so when the vector grows only the pointers move and references to
// earlier entries stay valid.
SFontEntry& KFontCache::Append(std::unique_ptr<SFontEntry> entry) {
    m_fonts.push_back(std::move(entry));
    return *m_fonts.back();
}

const SFontEntry& KFontCache::GetFont(const QPaintDevice* device, int points, const char16_t* face, int weight,
                                      bool italic, int char_set) {
    // Must come before the conversion, which rounds a negative size differently: -10 points would
    // give 12 pixels where 10 gives 13.
    points = std::abs(points);
    if (face == nullptr) {
        face = u"";
    }
    const int pixels = PointsToPixels(device, points);
    for (const auto& entry : m_fonts) {
        const SLogFont& lf = entry->logfont;
        // Pixels and points are both compared. The same points on a printer give other pixels, and
        // an entry made from a record may pair 13 pixels with 9 points, while 9 points asked for
        // here mean 12 pixels.
        if (std::abs(lf.height) == pixels && lf.weight == weight && lf.italic == italic && lf.char_set == char_set &&
            entry->point_size == points && FaceEqualsNoCase(lf.face.View(), face)) {
            return *entry;
        }
    }
    auto entry = std::make_unique<SFontEntry>();
    entry->Create(device, points, face, weight, italic, char_set);
    return Append(std::move(entry));
}

const SFontEntry& KFontCache::GetFont(const SFontDescription& description) {
    // The copy supplies the terminated string that the other overload takes.
    const std::u16string face(description.face.View());
    return GetFont(nullptr, description.points, face.c_str(), description.weight, description.italic,
                   description.char_set);
}

// Works on the whole record, so underline and character set carry over. An entry that already has
// weight 700 finds itself, or an earlier entry with an equal record. Unlike GetFont, the
// comparison of faces here is exact as to case.
const SFontEntry& KFontCache::GetBoldFont(const SFontEntry& entry) {
    SLogFont bold = entry.logfont;
    bold.weight = kBoldWeight;
    for (const auto& candidate : m_fonts) {
        if (candidate->logfont == bold) {
            return *candidate;
        }
    }
    auto made = std::make_unique<SFontEntry>();
    made->CreateFromLogFont(bold);
    return Append(std::move(made));
}

// A linear search in order of creation; where several entries hold equal fonts, the oldest one
// answers.
const SFontEntry* KFontCache::FindFont(const QFont& font) const {
    for (const auto& entry : m_fonts) {
        if (entry->font == font) {
            return entry.get();
        }
    }
    return nullptr;
}

const SFontEntry* KFontCache::GetResizedFont(const QFont& font, int delta_points) {
    const SFontEntry* entry = FindFont(font);
    if (entry == nullptr) {
        return nullptr;
    }
    // Copied first: GetFont may append and the face must outlive the call.
    const std::u16string face(entry->logfont.face.View());
    const SLogFont lf = entry->logfont;
    // The size is worked out for the screen, and underline is not passed on. From 9 points, +1
    // asks for 10 points, which is 13 pixels. From 1 point, -1 asks for 0 points, which MakeQFont
    // still draws at 1 pixel.
    return &GetFont(nullptr, entry->point_size + delta_points, face.c_str(), lf.weight, lf.italic, lf.char_set);
}

const SFontEntry& KFontCache::GetSystemFont(ESystemFont kind) {
    if (kind == ESystemFont::Menu && m_menu_font != nullptr) {
        return *m_menu_font;
    }
    if (kind == ESystemFont::Status && m_status_font != nullptr) {
        return *m_status_font;
    }
    const SNonClientMetrics& metrics = GetNonClientMetrics();
    const SLogFont& source = kind == ESystemFont::Menu     ? metrics.menu_font
                             : kind == ESystemFont::Status ? metrics.status_font
                                                           : metrics.small_caption_font;
    auto entry = std::make_unique<SFontEntry>();
    entry->CreateFromLogFont(source);
    SFontEntry& made = Append(std::move(entry));
    if (kind == ESystemFont::Menu) {
        // This points into m_fonts, so ReleaseAll has to clear it together with the list.
        m_menu_font = &made;
    } else if (kind == ESystemFont::Status) {
        m_status_font = &made;
    }
    return made;
}

const QBrush& KFontCache::GetSolidBrush(COLORREF color) {
    // Searched from the newest: a window that just asked for a colour tends
    // to ask again.
    for (auto it = m_brushes.rbegin(); it != m_brushes.rend(); ++it) {
        if (it->color == color) {
            return it->brush;
        }
    }
    // A deque keeps references to its elements valid when one is added at the end; a plain vector
    // of brushes would not.
    m_brushes.push_back({color, QBrush(QColorFromColorRef(color, Qt::black))});
    return m_brushes.back().brush;
}

const QBrush& KFontCache::DottedHorizontalBrush(COLORREF text_color, COLORREF back_color) {
    for (const auto& pattern : m_patterns) {
        // Both directions share one list, so the flag must match too. Swapping the two colours
        // makes a separate entry.
        if (!pattern.vertical && pattern.text_color == text_color && pattern.back_color == back_color) {
            return pattern.brush;
        }
    }
    // Every row 0x55: the bits alternate along the row, the same in every
    // row; set bits take the back colour as a monochrome pattern does.
    m_patterns.push_back({false, text_color, back_color,
                          MakePatternBrush(text_color, back_color, [](int, int col) { return col % 2 == 0; })});
    return m_patterns.back().brush;
}

const QBrush& KFontCache::DottedVerticalBrush(COLORREF text_color, COLORREF back_color) {
    for (const auto& pattern : m_patterns) {
        if (pattern.vertical && pattern.text_color == text_color && pattern.back_color == back_color) {
            return pattern.brush;
        }
    }
    // Rows alternate 0x00 and 0xFF starting with 0x00: clear rows show the
    // text colour.
    m_patterns.push_back({true, text_color, back_color,
                          MakePatternBrush(text_color, back_color, [](int row, int) { return row % 2 == 0; })});
    return m_patterns.back().brush;
}

// The two pens are members and survive. The cache can be used again afterwards and simply fills up
// anew.
void KFontCache::ReleaseAll() {
    m_menu_font = nullptr;
    m_status_font = nullptr;
    m_fonts.clear();
    m_brushes.clear();
    m_patterns.clear();
}

KFontCache& GetFontCache() {
    static KFontCache* cache = [] {
        auto* made = new KFontCache();
        // Fonts and brushes hold Qt resources: drop them while the
        // application still exists rather than at static destruction.
        qAddPostRoutine([] { GetFontCache().ReleaseAll(); });
        return made;
    }();
    return *cache;
}

int PointsToPixels(const QPaintDevice* device, int points, int divisor) {
    if (divisor == 0) {
        divisor = 1;
    }
    // Adding 0.5 before the cast rounds to nearest: 9 points at 96 dpi give 12.5, so 12, and 10
    // points give 13.83, so 13. The divisor is applied before the rounding.
    const double pixels = static_cast<double>(LogPixelsY(device)) * points / 72.0 / divisor + 0.5;
    return std::abs(static_cast<int>(pixels));
}

int PixelsToPoints(const QPaintDevice* device, int height) {
    // Multiplying first keeps the precision that integer division would lose: 16 * 72 / 96 is 12,
    // whereas 72 / 96 alone is 0.
    return std::abs(height * 72 / LogPixelsY(device));
}

int ClampToWorkArea(int x, int width) {
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, 0));
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return x;
    }
    const QRect area = screen->availableGeometry();
    // x plus width gives the edge just past the last pixel, which QRect::right() would miss by
    // one. On an area from 0 to 1920, x 1800 with width 300 becomes 1620. The left edge is not
    // checked, so something wider than the area starts left of it.
    return std::min(x, area.x() + area.width() - width);
}

const SFontEntry* ReadFontSettingEntry(const SFontSetting& setting) {
    const std::optional<SFontDescription> description = ReadFontSetting(setting);
    if (!description) {
        return nullptr;
    }
    // The cache owns the entry, so the caller must not delete it.
    return &GetFontCache().GetFont(*description);
}
