/*
 * Keeps the UI fonts, their measurements, the theme pens and brushes and the image lists in one
 * store that is created on first use. InitUiFonts fills the fonts and LoadToolbarImages the
 * images, while pens and brushes are made on request and dropped when the colour table's
 * generation changes. The getters return references and pointers into the store, so callers must
 * not hold them across a release or, for pens and brushes, a colour reload. Releasing empties the
 * store but keeps it, so everything can be loaded again.
 */
#include "foundation/gui/ui_resources.h"

#include <QApplication>
#include <QBrush>
#include <QFontMetrics>
#include <QPen>

#include <array>
#include <deque>
#include <vector>

#include "foundation/gui/font_cache.h"
#include "foundation/gui/ui_metrics_internal.h"
#include "foundation/log.h"
#include "foundation/theme_colors.h"
#include "platform/core/resources.h"
#include "platform/gui/qt_color.h"
#include "resources/resource_ids.h"

namespace {

// The message, menu, caption and status fonts of the fixed metrics: the
// classic 8-point interface face at the fixed resolution, 12 pixels high.
constexpr int kSystemFontHeight = -12;
constexpr int kScrollWidth = 17;
constexpr int kMenuHeight = 19;
constexpr int kBoldWeight = 700;
constexpr int kImageSlotCount = 8;

SLogFont SystemFont(int weight = FW_NORMAL) {
    SLogFont font;
    font.height = kSystemFontHeight;
    font.weight = weight;
    font.face.Assign(u"Tahoma");
    return font;
}

// The measurements are taken once, when the font is made, so that drawing code can read them
// without building a QFontMetrics each time.
struct SUiFont {
    SLogFont logfont;
    STextMetrics metrics;
    QFont font;
};

// A slot is taken as soon as its letter is set, even if its list stays empty. ImageFromSpec
// returns pointers into `pairs`, so a list must not grow after its images have been handed out.
struct SImageListSlot {
    char16_t letter = 0; // 0: free
    COLORREF mask_color = kImageMaskColor;
    std::vector<SIconPair> pairs;
};

// A null pointer means "not made yet". `generation` is the state of the colour table for which the
// present pens and brushes were made.
struct SThemeDrawObjects {
    unsigned generation = 0;
    std::array<std::unique_ptr<QPen>, kThemeColorRowCount> pens;
    std::array<std::unique_ptr<QBrush>, kThemeColorRowCount> brushes;
};

struct SUiResources {
    bool fonts_made = false;
    std::array<SUiFont, kUiFontCount> fonts;
    SUiMetrics metrics;
    SThemeDrawObjects theme;
    std::array<SImageListSlot, kImageSlotCount> image_lists;
};

SUiResources& Resources() {
    // The store is allocated once and never deleted, so no destructor of it runs after the
    // application object is gone. The release routine is registered once with it and only empties
    // its contents.
    static SUiResources* resources = [] {
        auto* made = new SUiResources();
        // Fonts and pixmaps hold Qt resources: free them while the
        // application still exists.
        qAddPostRoutine(ReleaseThemeResources);
        return made;
    }();
    return *resources;
}

STextMetrics MetricsOf(const QFont& font) {
    const QFontMetrics fm(font);
    STextMetrics metrics;
    metrics.tmAscent = fm.ascent();
    metrics.tmDescent = fm.descent();
    metrics.tmHeight = fm.ascent() + fm.descent();
    // A font may report a negative leading; it counts as no extra space between lines.
    metrics.tmExternalLeading = std::max(0, fm.leading());
    metrics.tmAveCharWidth = fm.averageCharWidth();
    metrics.tmMaxCharWidth = fm.maxWidth();
    return metrics;
}

QFont FontFromLogFont(const SLogFont& logfont) {
    SFontEntry entry;
    entry.CreateFromLogFont(logfont);
    return entry.font;
}

// Rows outside the table read as row 1, as ThemeColorByIndex does.
int ThemeRow(int row) {
    return row >= 0 && row < kThemeColorRowCount ? row : 1;
}

// Drops the pens and brushes made from colours older than the table's.
SThemeDrawObjects& ThemeObjects() {
    SThemeDrawObjects& theme = Resources().theme;
    const unsigned generation = GetThemeColorsGeneration();
    // Compares for any difference rather than for a newer number, so a wrapped counter works too.
    // References to pens and brushes obtained earlier dangle once this branch has run.
    if (theme.generation != generation) {
        for (auto& pen : theme.pens) {
            pen.reset();
        }
        for (auto& brush : theme.brushes) {
            brush.reset();
        }
        theme.generation = generation;
    }
    return theme;
}

// Until the fonts are made, every index gives the same fallback, whose font is read from the
// application at the first such call and then kept. Afterwards an index out of range gives the
// message font.
const SUiFont& UiFont(int index) {
    SUiResources& resources = Resources();
    if (!resources.fonts_made) {
        // Used before start-up made them: the application's font stands in.
        static SUiFont fallback = [] {
            SUiFont font;
            font.font = QApplication::font();
            font.metrics = MetricsOf(font.font);
            return font;
        }();
        return fallback;
    }
    if (index < 0 || index >= kUiFontCount) {
        index = kUiFontMessage;
    }
    return resources.fonts[index];
}

// Letter 0 marks a free slot, so FindSlot(0) finds the first free one. Callers looking for a real
// list must not pass 0 by accident.
SImageListSlot* FindSlot(char16_t letter) {
    for (auto& slot : Resources().image_lists) {
        if (slot.letter == letter) {
            return &slot;
        }
    }
    return nullptr;
}

// Splits a strip into images of `width` pixels, the last one cut at the
// strip's end when the width does not divide it.
std::vector<QImage> SplitStrip(const QImage& strip, int width) {
    std::vector<QImage> images;
    // An image is copied only where its full width fits: a strip of 40 pixels at width 16 gives
    // images at 0 and 16, and nothing for the last 8 pixels. The width must be above zero, or the
    // loop would not advance.
    for (int x = 0; x + width <= strip.width(); x += width) {
        images.push_back(strip.copy(x, 0, width, strip.height()));
    }
    return images;
}

// Pixels of the mask colour become transparent, for strips drawn without
// an alpha channel.
QImage ApplyMask(const QImage& image, COLORREF mask_color) {
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = QColorFromColorRef(mask_color).rgb() & 0xFFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            // Only opaque pixels count as mask. A strip without alpha is opaque throughout after
            // the conversion, while a partly transparent magenta pixel in a strip with alpha keeps
            // its value.
            if ((line[x] & 0xFFFFFF) == mask && qAlpha(line[x]) == 255) {
                line[x] = 0;
            }
        }
    }
    return masked;
}

} // namespace

const SNonClientMetrics& GetNonClientMetrics() {
    // The values are positional and must follow the field order of SNonClientMetrics: the two
    // sizes, then the five fonts.
    static const SNonClientMetrics metrics = {
        kScrollWidth, kMenuHeight, SystemFont(), SystemFont(), SystemFont(), SystemFont(), SystemFont(),
    };
    return metrics;
}

void InitUiFonts() {
    // This overwrites every theme colour, so colours from the settings must be loaded after this
    // call, not before it.
    ResetThemeColors();
    SUiResources& resources = Resources();
    const SNonClientMetrics& ncm = GetNonClientMetrics();
    resources.metrics.scroll_width = ncm.scroll_width;
    resources.metrics.menu_height = ncm.menu_height;
    resources.metrics.scroll_width_less4 = ncm.scroll_width - 4;

    SLogFont message = ncm.message_font;
    message.height = kSystemFontHeight;
    std::array<SLogFont, kUiFontCount> logfonts;
    logfonts[kUiFontMessage] = message;
    logfonts[kUiFontBold] = message;
    logfonts[kUiFontBold].weight = kBoldWeight;
    logfonts[kUiFontMenu] = ncm.menu_font;
    logfonts[kUiFontCaption] = ncm.caption_font;
    logfonts[kUiFontUnderline] = message;
    logfonts[kUiFontUnderline].underline = true;
    logfonts[kUiFontGlyph] = message;
    logfonts[kUiFontGlyph].face.Assign(u"Marlett");
    for (int index = 0; index < kUiFontCount; ++index) {
        // The fonts are replaced in place, so a reference from an earlier UiFontByIndex call that
        // pointed here now sees the new font.
        SUiFont& font = resources.fonts[index];
        font.logfont = logfonts[index];
        font.font = FontFromLogFont(font.logfont);
        font.metrics = MetricsOf(font.font);
    }
    // Set last: up to this point UiFont answers with the fallback instead of a half-filled table.
    resources.fonts_made = true;
}

const QFont& UiFontByIndex(int index) {
    return UiFont(index).font;
}

const STextMetrics& UiTextMetricsByIndex(int index) {
    return UiFont(index).metrics;
}

const SUiMetrics& GetUiMetrics() {
    return Resources().metrics;
}

const QPen& ThemePenByIndex(int row) {
    row = ThemeRow(row);
    // ThemeObjects must run before the null check, since it is what drops a pen of an outdated
    // colour. The row has been brought into range first because it indexes the array directly.
    SThemeDrawObjects& theme = ThemeObjects();
    if (!theme.pens[row]) {
        theme.pens[row] = std::make_unique<QPen>(QColorFromColorRef(ThemeColorByIndex(row), Qt::black), 1);
    }
    return *theme.pens[row];
}

const QBrush& ThemeBrushByIndex(int row) {
    row = ThemeRow(row);
    SThemeDrawObjects& theme = ThemeObjects();
    if (!theme.brushes[row]) {
        theme.brushes[row] = std::make_unique<QBrush>(QColorFromColorRef(ThemeColorByIndex(row), Qt::black));
    }
    return *theme.brushes[row];
}

void TintBitmap(QImage& image, COLORREF color) {
    // The loop below reads each line as 32-bit QRgb values, which holds for these two formats
    // only; others are converted first.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    const QRgb mask = QColorFromColorRef(kImageMaskColor).rgb() & 0xFFFFFF;
    const int red = GetRValue(color);
    const int green = GetGValue(color);
    const int blue = GetBValue(color);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if ((pixel & 0xFFFFFF) == mask || qAlpha(pixel) == 0) {
                continue;
            }
            const int average = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
            // The weights 128 and 127 add up to 255, so a channel cannot overflow: the most it
            // reaches is (255 * 255) >> 8 = 254. A mean of 100 mixed with a channel of 240 gives
            // (12800 + 30480) >> 8 = 169. Alpha is carried over unchanged.
            line[x] = qRgba((average * 128 + red * 127) >> 8, (average * 128 + green * 127) >> 8,
                            (average * 128 + blue * 127) >> 8, qAlpha(pixel));
        }
    }
}

QImage LoadPngResource(int id) {
    const std::span<const unsigned char> bytes = LoadResource(FindResource(kResourceTypePng, id));
    if (bytes.empty()) {
        return QImage();
    }
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
}

void LoadToolbarImages() {
    if (FindSlot(kToolbarImagesLetter) != nullptr) {
        return;
    }
    // Takes the first free slot. On a first load that is slot 0, the one ImageFromSpec uses for
    // its fallback image.
    SImageListSlot* slot = FindSlot(0);
    if (slot == nullptr) {
        return;
    }
    // The letter is set before the strip is read. If reading fails, the list stays empty but
    // counts as loaded, so later calls return early instead of trying and logging again until the
    // resources are released.
    slot->letter = kToolbarImagesLetter;
    slot->mask_color = kImageMaskColor;
    slot->pairs.clear();
    const QImage strip = LoadPngResource(IDB_TOOLBAR_IMAGES);
    if (strip.isNull()) {
        KLog(2) << u"The toolbar images (resource " << IDB_TOOLBAR_IMAGES << u") cannot be read.";
        return;
    }
    const QImage masked = ApplyMask(strip, slot->mask_color);
    // Both images share pixels until TintBitmap writes, when Qt gives `greyed` its own copy and
    // `masked` stays as it was. Masking comes first so that the tint skips the transparent pixels.
    QImage greyed = masked;
    // The background colour is read once, here. A later colour change does not touch the greyed
    // copies; they follow it only after a release and a new load.
    TintBitmap(greyed, ThemeColorByIndex(CLR_T_BACKGROUND));
    const std::vector<QImage> images = SplitStrip(masked, kToolbarImageWidth);
    const std::vector<QImage> greyed_images = SplitStrip(greyed, kToolbarImageWidth);
    for (size_t index = 0; index < images.size(); ++index) {
        SIconPair pair;
        pair.icon = QPixmap::fromImage(images[index]);
        // Both strips have the same size and are split the same way, so equal indexes belong to
        // the same image.
        pair.greyed = QPixmap::fromImage(greyed_images[index]);
        pair.width = images[index].width();
        pair.height = images[index].height();
        slot->pairs.push_back(std::move(pair));
    }
}

const SIconPair* ImageFromSpec(std::u16string_view spec) {
    auto& image_lists = Resources().image_lists;
    const SImageListSlot& first = image_lists[0];
    const SIconPair* fallback = first.pairs.empty() ? nullptr : &first.pairs[0];
    if (spec.empty()) {
        return fallback;
    }
    const char16_t letter = spec[0] < u'A' ? first.letter : spec[0];
    // With no list loaded, the first slot's letter is 0, and looking that up would find a free
    // slot instead of a list.
    const SImageListSlot* slot = letter != 0 ? FindSlot(letter) : nullptr;
    if (slot == nullptr) {
        return fallback;
    }
    // The index: the decimal digits after the letter (none reads as 0); a
    // sign or an index past the list gives the fallback.
    long long index = 0;
    for (size_t pos = 1; pos < spec.size() && spec[pos] >= u'0' && spec[pos] <= u'9'; ++pos) {
        index = index * 10 + (spec[pos] - u'0');
        // Stopping here keeps a long run of digits from overflowing the number: with 45 images,
        // "S9999" ends at 99. An index equal to the count passes this test and is caught after the
        // loop.
        if (index > static_cast<long long>(slot->pairs.size())) {
            return fallback;
        }
    }
    // A minus sign ends the digit loop at once with index 0, which would otherwise pick the first
    // image of the named list rather than the fallback.
    if (spec.size() > 1 && spec[1] == u'-') {
        return fallback;
    }
    if (index >= static_cast<long long>(slot->pairs.size())) {
        return fallback;
    }
    return &slot->pairs[static_cast<size_t>(index)];
}

int ToolbarImageCount(char16_t letter) {
    const SImageListSlot* slot = FindSlot(letter);
    return slot != nullptr ? static_cast<int>(slot->pairs.size()) : 0;
}

// Can be called repeatedly and before anything was made. Clearing `fonts_made` sends UiFont back
// to its fallback, and the emptied slots get letter 0, so LoadToolbarImages can fill them again.
// The theme generation may stay, because a null pen or brush is remade on request anyway.
void ReleaseThemeResources() {
    SUiResources& resources = Resources();
    for (auto& pen : resources.theme.pens) {
        pen.reset();
    }
    for (auto& brush : resources.theme.brushes) {
        brush.reset();
    }
    for (auto& font : resources.fonts) {
        font = SUiFont{};
    }
    resources.fonts_made = false;
    for (auto& slot : resources.image_lists) {
        slot = SImageListSlot{};
    }
}
