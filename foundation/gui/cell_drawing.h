#pragma once
// The painting routines that the grid, the tool-tip window, the tree layout
// window, the completion popups and the owner-drawn controls share: solid
// rectangles and frames, the shaded title band, one grid cell (icon, in-cell
// editor mark, aligned and clipped text, '#' for a number too wide for its
// cell) and the tree glyphs of a grid row header.
//
// They draw with the painter the caller owns, using its current font for
// text. Except where a function says otherwise, the painter's state (pen,
// brush, clip, background) is the same on return as on entry.

#include <QString>

#include <string_view>

#include "grid/format/cell_format.h"
#include "platform/core/win_types.h"

class QFont;
class QFontMetrics;
class QPainter;
class QPixmap;

// Fixed colours of the glyphs and the band.
inline constexpr COLORREF kGlyphBarColor = 0x8B0000;  // the bars of '+' and '-' (dark blue)
inline constexpr COLORREF kGlyphMarkColor = 0x4F4F4F; // outlines, marks and the '.' square
inline constexpr COLORREF kBandEndColor = RGB(188, 209, 226);

// Fills `rect` with `color` and leaves `color` as the painter's background,
// which later pattern fills and DrawSolidFrame read.
void PaintSolidRect(QPainter& painter, const RECT& rect, COLORREF color);

// The one-pixel outline of `rect`, inside it, in `color`.
void DrawSolidFrame(QPainter& painter, const RECT& rect, COLORREF color);

// The tool-tip title band: two-pixel stripes from `color` at the top to
// kBandEndColor at the bottom over a kBandEndColor fill.
void DrawGradientBand(QPainter& painter, const RECT& rect, COLORREF color);

// True when the rectangles share at least one pixel; touching edges do not.
bool RectsOverlap(const RECT& a, const RECT& b);

// The state a check-box cell shows for its text: unchecked for a null or
// empty text and for one that begins with '0', 'F' or 'f'.
bool IsCheckBoxTextChecked(const char16_t* text);

// The text DrawCellContent draws on one line in an inner rectangle
// `inner_width` pixels wide, measured with `metrics`: a text over 512
// characters that is too wide is cut to roughly what fits, and a text that is
// still too wide becomes 128 '#' when the format's number word is non-zero.
// Wrapped and ellipsis cells draw their whole text and never get here.
QString CellLineText(const QFontMetrics& metrics, const SCellFormat& format, std::u16string_view text, int inner_width);

// Draws one cell's content in `cell`; nothing when the cell's inner
// rectangle (2 pixels in from the left and right) lies outside `visible`.
// `text` may be null. The format's text colour applies when it is set; a
// default colour keeps the painter's pen colour.
void DrawCellContent(QPainter& painter, const SCellFormat& format, const char16_t* text, const RECT& cell,
                     const RECT& visible);

// Draws a row-header cell of tree glyphs: `glyphs` is a run of one-character
// codes ('+', '-' with a partner character, '^', '|', each optionally
// followed by '.') and, after a line feed, a caption.
void DrawCellGlyphs(QPainter& painter, const SCellFormat& format, const char16_t* glyphs, const RECT& cell);
// Pixels from the cell's left edge to where DrawCellGlyphs starts the
// caption of `glyphs` (the same codes), so a row header can be made wide
// enough for its captions.
int MeasureCellGlyphs(const char16_t* glyphs);

// Width in screen pixels, rounded up, of `text` on one line in `font`, as
// DrawCellContent lays it out (Latin text without shaping). For measuring
// many cells, as fitting columns to their contents does.
int MeasureCellTextWidth(const QFont& font, QStringView text);

// Where a cell's icon comes from: the format names it (a resource or image
// spec); the program installs the lookup at start-up. Drawing an icon with
// none installed asserts (a build without assertions leaves the square
// empty); for a name it does not know, a cell with an icon leaves the
// icon's square empty and still moves its text right.
using CellIconLookup = QPixmap (*)(HCELLICON icon, int size);
void SetCellIconLookup(CellIconLookup lookup);
