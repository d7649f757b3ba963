#pragma once
// The small symbol glyphs of the owner-drawn controls (check mark, bullet,
// arrows, plus and minus boxes) and the three in-cell editor controls a grid
// cell can carry (check box, drop-down button, push button). They are drawn
// as vectors so they scale with the box and look the same on every machine;
// there is no symbol font to rely on here.

#include <QColor>
#include <QRect>

class QPainter;

enum class EMarlettGlyph {
    Check,   // a tick
    Bullet,  // a filled round dot
    ArrowUp, // filled triangles pointing the named way
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    PlusBox,  // an outlined square with a plus
    MinusBox, // an outlined square with a minus
};

// Draws the glyph centred in `box` in `color`. The painter's pen, brush and
// render hints are as they were on return.
void DrawMarlettGlyph(QPainter& painter, EMarlettGlyph glyph, const QRect& box, const QColor& color);

// A flat check box filling `box`: a one-pixel frame in the button shadow
// colour, the window colour inside and, when checked, a tick in the window
// text colour.
void DrawCheckBoxControl(QPainter& painter, const QRect& box, bool checked);

// The drop-down button of a combo box filling `box`: a raised button face
// with a down arrow.
void DrawComboButtonControl(QPainter& painter, const QRect& box);

// A raised push button face filling `box`.
void DrawPushButtonControl(QPainter& painter, const QRect& box);

// A one-pixel raised inner edge around `box`: highlight on the top and left,
// shadow on the bottom and right.
void DrawRaisedInnerEdge(QPainter& painter, const QRect& box);
