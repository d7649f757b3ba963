/*
 * Paints small control symbols and simple button and check box faces straight from shapes and
 * system colours, without a symbol font. DrawMarlettGlyph scales its ticks, bullets and arrows
 * from unit coordinates with antialiasing, while frames, edges and sign bars are filled as whole
 * pixels. The control functions paint from back to front: face first, then edges, then the glyph
 * on top. Empty boxes draw nothing.
 */
#include "foundation/gui/glyph_drawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

namespace {

// The glyphs are laid out on a unit square and scaled to the largest square
// that fits the box, so a 9-pixel tree box and a 16-pixel check box share
// one drawing.
QRectF GlyphSquare(const QRect& box) {
    // A box 16 wide and 9 high gives a side of 9 and a left offset of 3.5; the half pixel is kept
    // because the result is a QRectF.
    const qreal side = std::min(box.width(), box.height());
    return QRectF(box.x() + (box.width() - side) / 2.0, box.y() + (box.height() - side) / 2.0, side, side);
}

QPointF At(const QRectF& square, qreal x, qreal y) {
    return QPointF(square.x() + x * square.width(), square.y() + y * square.height());
}

void FillTriangle(QPainter& painter, const QRectF& square, const QPointF (&unit)[3], const QColor& color) {
    QPolygonF polygon;
    for (const QPointF& point : unit) {
        polygon << At(square, point.x(), point.y());
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(polygon);
}

// Pixel-exact one-pixel frame inside `box`, as fills so that no pen
// geometry (half-pixel offsets, antialiasing) moves it.
void FillFrame(QPainter& painter, const QRect& box, const QColor& color) {
    if (box.isEmpty()) {
        return;
    }
    painter.fillRect(QRect(box.left(), box.top(), box.width(), 1), color);
    // QRect::bottom() and right() name the last row and column inside the box, so the frame never
    // spills over its edge.
    painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), color);
    painter.fillRect(QRect(box.left(), box.top(), 1, box.height()), color);
    painter.fillRect(QRect(box.right(), box.top(), 1, box.height()), color);
}

// The plus and minus boxes draw their bars as whole pixels centred in the
// box, so they stay crisp at the small sizes they are used at.
void DrawSignBox(QPainter& painter, const QRect& box, const QColor& color, bool plus) {
    const int side = std::min(box.width(), box.height());
    const QRect square(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2, side, side);
    FillFrame(painter, square, color);
    // Side 9 gives margin 2, middle 4 and length 5, so the bar covers pixels 2 to 6 with equal
    // gaps. An even side has no middle pixel: side 16 puts the bar on row 8, half a pixel below
    // the true centre.
    const int margin = std::max(2, side / 4);
    const int mid = side / 2;
    const int length = side - 2 * margin;
    // Reached at side 4 or less, where the margins use up the whole width and only the frame
    // remains.
    if (length <= 0) {
        return;
    }
    painter.fillRect(QRect(square.x() + margin, square.y() + mid, length, 1), color);
    if (plus) {
        painter.fillRect(QRect(square.x() + mid, square.y() + margin, 1, length), color);
    }
}

} // namespace

void DrawMarlettGlyph(QPainter& painter, EMarlettGlyph glyph, const QRect& box, const QColor& color) {
    if (box.isEmpty()) {
        return;
    }
    // The cases change pen, brush and render hint, so each must leave the switch by break to reach
    // the restore; a return would leave the saved state on the painter's stack.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF square = GlyphSquare(box);
    switch (glyph) {
    case EMarlettGlyph::Check: {
        QPainterPath tick;
        tick.moveTo(At(square, 0.18, 0.52));
        tick.lineTo(At(square, 0.40, 0.74));
        tick.lineTo(At(square, 0.82, 0.28));
        painter.setPen(
            QPen(color, std::max<qreal>(1.5, square.width() / 7.0), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
        break;
    }
    case EMarlettGlyph::Bullet:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(square.center(), square.width() / 4.0, square.height() / 4.0);
        break;
    case EMarlettGlyph::ArrowUp:
        FillTriangle(painter, square, {{0.2, 0.65}, {0.8, 0.65}, {0.5, 0.35}}, color);
        break;
    case EMarlettGlyph::ArrowDown:
        FillTriangle(painter, square, {{0.2, 0.35}, {0.8, 0.35}, {0.5, 0.65}}, color);
        break;
    case EMarlettGlyph::ArrowLeft:
        FillTriangle(painter, square, {{0.65, 0.2}, {0.65, 0.8}, {0.35, 0.5}}, color);
        break;
    case EMarlettGlyph::ArrowRight:
        FillTriangle(painter, square, {{0.35, 0.2}, {0.35, 0.8}, {0.65, 0.5}}, color);
        break;
    case EMarlettGlyph::PlusBox:
    case EMarlettGlyph::MinusBox:
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Gets the original box, not the scaled square, because the sign box does its own centring
        // in whole pixels.
        DrawSignBox(painter, box, color, glyph == EMarlettGlyph::PlusBox);
        break;
    }
    painter.restore();
}

void DrawRaisedInnerEdge(QPainter& painter, const QRect& box) {
    if (box.isEmpty()) {
        return;
    }
    const QColor light = QSysColor(COLOR_BTNHIGHLIGHT);
    const QColor shadow = QSysColor(COLOR_BTNSHADOW);
    painter.fillRect(QRect(box.left(), box.top(), box.width(), 1), light);
    painter.fillRect(QRect(box.left(), box.top(), 1, box.height()), light);
    // The shadow comes after the light lines and so takes the bottom-left and top-right corners,
    // which both pairs cover.
    painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), shadow);
    painter.fillRect(QRect(box.right(), box.top(), 1, box.height()), shadow);
}

void DrawCheckBoxControl(QPainter& painter, const QRect& box, bool checked) {
    if (box.isEmpty()) {
        return;
    }
    painter.fillRect(box, QSysColor(COLOR_WINDOW));
    FillFrame(painter, box, QSysColor(COLOR_BTNSHADOW));
    if (checked) {
        // A 16-pixel box leaves 12 pixels for the tick. At 4 pixels or less the inner box is
        // empty, and the glyph call returns without drawing.
        DrawMarlettGlyph(painter, EMarlettGlyph::Check, box.adjusted(2, 2, -2, -2), QSysColor(COLOR_WINDOWTEXT));
    }
}

void DrawPushButtonControl(QPainter& painter, const QRect& box) {
    if (box.isEmpty()) {
        return;
    }
    painter.fillRect(box, QSysColor(COLOR_BTNFACE));
    // Outer edge dark shadow on the bottom and right, inner raised edge: the
    // look of a standard button.
    const QColor dark = QSysColor(COLOR_3DDKSHADOW);
    painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), dark);
    painter.fillRect(QRect(box.right(), box.top(), 1, box.height()), dark);
    // Shrinking by one on the right and bottom puts the inner shadow just inside the dark edge
    // instead of over it.
    DrawRaisedInnerEdge(painter, box.adjusted(0, 0, -1, -1));
}

void DrawComboButtonControl(QPainter& painter, const QRect& box) {
    // The button has to come first, since it fills the whole box and would cover the arrow.
    DrawPushButtonControl(painter, box);
    DrawMarlettGlyph(painter, EMarlettGlyph::ArrowDown, box.adjusted(2, 2, -2, -2), QSysColor(COLOR_BTNTEXT));
}
