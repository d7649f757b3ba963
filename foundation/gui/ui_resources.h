#pragma once
// The shared drawing resources made from the theme and the system metrics:
// the six UI fonts, the theme pens and brushes, and the toolbar image lists
// with their greyed copies. The program makes them once (the fonts at
// start-up, the images when the main frame is created) and frees them at
// exit with ReleaseThemeResources; users never free what they get.
//
// Start-up order: InitUiFonts, then the default settings and the settings
// (which load the theme colours), then LoadToolbarImages when the main frame
// is made. The theme pens and brushes follow the colours by themselves:
// whatever was made before the last LoadThemeColors is made again.
//
// Threads: the window thread only; nothing is locked.

#include <QFont>
#include <QImage>
#include <QPixmap>

#include <string_view>

#include "platform/core/win_types.h"

class QBrush;
class QPen;

// ---- UI fonts -------------------------------------------------------------

// The six UI fonts by index.
inline constexpr int kUiFontMessage = 0;   // the system message font, 12 pixels high
inline constexpr int kUiFontBold = 1;      // font 0 in bold
inline constexpr int kUiFontMenu = 2;      // the system menu font
inline constexpr int kUiFontCaption = 3;   // the system caption font
inline constexpr int kUiFontUnderline = 4; // font 0 underlined
inline constexpr int kUiFontGlyph = 5;     // font 0's size in the symbol face "Marlett"
inline constexpr int kUiFontCount = 6;

// The metrics of a UI font that the drawing code reads.
struct STextMetrics {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
};

struct SUiMetrics {
    int scroll_width = 0;       // width of a vertical scroll bar
    int menu_height = 0;        // height of a menu-bar item
    int scroll_width_less4 = 0; // scroll_width - 4
};

// Makes the six fonts from the system's non-client metrics and puts the
// built-in colours into every theme row. Safe to call again (the fonts are
// made anew).
void InitUiFonts();
// One of the six fonts; an index outside 0-5 gives font 0. Before
// InitUiFonts, the application's default font. The symbol font only sizes
// glyphs: draw the glyphs themselves with DrawMarlettGlyph (glyph_drawing.h).
const QFont& UiFontByIndex(int index);
const STextMetrics& UiTextMetricsByIndex(int index);
const SUiMetrics& GetUiMetrics();

// ---- Theme pens and brushes ----------------------------------------------

// A one-pixel solid pen in the row's colour of the current theme (rows as
// ThemeColorByIndex reads them: one outside 0-45 is row 1). Made on first
// request and again after the colours are reloaded.
const QPen& ThemePenByIndex(int row);
// A solid brush in the row's colour of the current theme.
const QBrush& ThemeBrushByIndex(int row);

// ---- Toolbar images -------------------------------------------------------

// One image of a toolbar image list and its greyed copy (for disabled
// buttons and items).
struct SIconPair {
    QPixmap icon;
    QPixmap greyed;
    int width = 0;
    int height = 0;
};

// The letter of the list LoadToolbarImages loads.
inline constexpr char16_t kToolbarImagesLetter = u'S';
// Images in the toolbar strips are this wide; the strip's height is theirs.
inline constexpr int kToolbarImageWidth = 16;
// The colour that stays transparent in strips without an alpha channel.
inline constexpr COLORREF kImageMaskColor = 0xFF00FF;

// Loads the toolbar strip (PNG resource IDB_TOOLBAR_IMAGES) into the list
// 'S' with greyed copies tinted towards the current theme background. Does
// nothing when all eight lists are in use or the list 'S' is loaded already;
// a missing or unreadable strip leaves an empty list 'S' (logged).
void LoadToolbarImages();

// The image of a spec: a list letter (any character below 'A' stands for
// the first list) followed by a decimal index, such as "S12". The first
// image of the first list when the letter or index names no image; null
// when no list is loaded.
const SIconPair* ImageFromSpec(std::u16string_view spec);
// The number of images of the list with that letter; 0 when none.
int ToolbarImageCount(char16_t letter = kToolbarImagesLetter);

// Greys an image in place towards `color`: each pixel other than the mask
// colour (and other than a fully transparent one) becomes, per channel,
// (a * 128 + channel of `color` * 127) >> 8, a being the mean of its red,
// green and blue.
void TintBitmap(QImage& image, COLORREF color);

// An embedded PNG resource as an image; a null image when the resource is
// missing or not a PNG.
QImage LoadPngResource(int id);

// Frees the theme pens and brushes, the UI fonts and every image list (at
// application exit). ImageFromSpec is null afterwards.
void ReleaseThemeResources();
