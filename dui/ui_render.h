#pragma once
// The drawing routines of the windowless controls: fills, frames, glyphs,
// button faces and the pretty-text renderer with its inline tags. Colour N
// is row N of the theme colour table; a fill index of 100 fills nothing.
// None keeps state between calls; each leaves the painter as it found it.

#include <QPainter>

#include <string_view>

#include "dui/ui_defs.h"

struct SIconPair;

void FillThemeRect(QPainter& dc, const RECT& rect, int color_index);
// Nothing for UICOLOR_NONE.
void FillColorRect(QPainter& dc, const RECT& rect, COLORREF color);
void DrawHorzLine(QPainter& dc, int x, int y, int width, COLORREF color);
// The outline colour gives way to the focus (45), hot (44) or selected (37)
// colour when the state has that bit.
void DrawFrame(QPainter& dc, const RECT& rect, int outline_index, int fill_index, UINT state);
void DrawStatusbarFrame(QPainter& dc, const RECT& rect);
// Draws the text in font 0 only when `flag_word` is null or points at 0;
// returns the rectangle's width afterwards (DT_CALCRECT measures into it).
// `dc` may be null when measuring.
int DrawThemeText(QPainter* dc, RECT& rect, const char16_t* text, const int* flag_word, int color_index, int fill_index,
                  UINT format);
void DrawEditFrame(QPainter& dc, const RECT& rect, const char16_t* text, UINT state, UINT format, bool frame_only);
void DrawButton(QPainter& dc, const RECT& rect, const char16_t* text, const SIconPair* image, int pad_left, int pad_top,
                int pad_right, int pad_bottom, UINT state, UINT text_style);
void DrawToolButton(QPainter& dc, const RECT& rect, const char16_t* text, const SIconPair* image, UINT state,
                    UINT text_style, int pad_horizontal, int pad_vertical);
// "7" a drop arrow, "a" a tick box, "3" "4" "5" "6" arrows left, right, up
// and down; any other character in the glyph font.
void DrawGlyph(QPainter& dc, const RECT& rect, char16_t glyph, int color_index);

// Draws (or with DT_CALCRECT measures into `rect`) a text with inline tags:
// <a>..</a> link, <b>..</b> bold, <c #RRGGBB>..</c> colour, <d colour>..</d>
// background, <f N>..</f> font N, <h> rule, <i spec> image, <p> paragraph,
// <x N> indent; '&' underlines the next character unless DT_NOPREFIX.
// `links` holds `*link_count` rectangles: the previous call's links on the
// way in (the one under `mouse` is drawn hot) and this call's on the way
// out, `*link_count` then being the number found. `dc` may be null only
// with DT_CALCRECT.
void DrawPrettyText(QPainter* dc, RECT& rect, const char16_t* text, int color_index, UINT format, RECT* links,
                    int* link_count, const POINT* mouse);

// The decimal number at the start of a tag's argument (blanks skipped); 0
// when there is none.
int UiParseTagNumber(std::u16string_view text);
