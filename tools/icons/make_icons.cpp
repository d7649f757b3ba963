// Draws the program's 16x16 images and writes them as PNG strips (images
// side by side, transparent background) into the given folder:
//
//   toolbar_images.png           IDB_TOOLBAR_IMAGES: toolbar and tree images
//   toolbar_main_frame.png       IDB_TOOLBAR_MAINFRAME: the main window's toolbar
//   toolbar_query_window.png     IDB_TOOLBAR_EDITOR: the query window's toolbar
//   toolbar_server_explorer.png  IDB_TOOLBAR_SERVER: the server explorer's toolbar
//   toolbar_data_compare.png     IDB_TOOLBAR_DATAC: the compare window's toolbar
//   splash.png                   the start-up splash picture (400x240); the
//                                program writes its version over the bottom
//
// The pictures are plain vector pictograms drawn here; run it again after
// changing one and commit the PNGs:
//
//   g++ -std=c++20 -fPIC -o /tmp/make_icons tools/icons/make_icons.cpp $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/make_icons resources/icons [preview folder]
//
// The optional preview folder gets an enlarged copy of each strip to look
// at. The order of the images is fixed: code addresses the images of
// toolbar_images.png by index (the object types' tree images, the completion
// list, the explorer's folder buttons), and each toolbar strip holds one
// image per button line of its description in resources/toolbars/, in order.
// A command that also has an image in toolbar_images.png is drawn by the
// same routine in the toolbar strips, so it looks the same everywhere.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Pictures are routines that paint into a cell of this size with its corner at (0, 0). Small shape
// helpers are combined into lists of such routines, DrawStrip runs each list over one long image,
// cell by cell, and main saves the results. The shape helpers set the pen, brush and antialiasing
// they need and mostly leave them changed, so a later step must set its own. Their coordinates are
// written out for 0 to 15, so changing this value alone would enlarge the cells but not the
// pictures.
constexpr int kSize = 16;

const QColor kOutline(0x40, 0x40, 0x40);
const QColor kBlue(0x2F, 0x6F, 0xC8);
const QColor kLightBlue(0xB8, 0xD4, 0xF4);
const QColor kGreen(0x2E, 0x9A, 0x3C);
const QColor kLightGreen(0xBF, 0xE8, 0xB0);
const QColor kRed(0xD0, 0x30, 0x30);
const QColor kYellow(0xF2, 0xC4, 0x30);
const QColor kBrown(0xB0, 0x7A, 0x3C);
const QColor kGrey(0x90, 0x90, 0x90);
const QColor kLightGrey(0xE4, 0xE4, 0xE4);
const QColor kPurple(0x80, 0x48, 0xB0);
const QColor kWhite(Qt::white);

using Painter = std::function<void(QPainter&)>;

// Sets the pen and leaves the brush alone, so a caller that wants a filled shape sets the brush as
// well. The square cap extends a line by half its width at both ends, and the mitred join keeps
// corners sharp. The width is in painter units and shrinks along with the picture inside Mini.
void Pen(QPainter& p, const QColor& color, qreal width = 1.0) {
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

// A table: a frame with a coloured header row and grid lines.
void Table(QPainter& p, const QColor& header, const QColor& body = kWhite, int highlight_col = -1) {
    // Lines one unit wide at whole coordinates lie across two pixel rows when antialiased and come
    // out blurred. The shapes built on whole pixels switch antialiasing off for that reason, and
    // the round or slanted ones switch it on.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(1, 2, 14, 12, body);
    p.fillRect(1, 2, 14, 4, header);
    if (highlight_col >= 0) {
        // Columns count from 0 and are 5 pixels apart. Column 1 starts at 1 + 5 = 6 and fills
        // pixels 6 to 9, between the grid lines at 5 and 10. The fill comes before the lines so
        // that they stay on top, and a negative number leaves all columns plain.
        p.fillRect(1 + highlight_col * 5, 6, 4, 8, kLightBlue);
    }
    Pen(p, kOutline);
    // With a one-pixel pen drawRect covers one pixel more than its width and height, so 13 x 11
    // here frames the 14 x 12 area filled above. It also fills with the painter's current brush.
    // The callers draw the table first, while a fresh painter still has no brush; a brush set
    // earlier would hide the header and the body.
    p.drawRect(1, 2, 13, 11);
    p.drawLine(1, 6, 14, 6);
    p.drawLine(1, 10, 14, 10);
    p.drawLine(5, 6, 5, 13);
    p.drawLine(10, 6, 10, 13);
}

void Page(QPainter& p, const QColor& fill = kWhite) {
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygon page;
    page << QPoint(3, 1) << QPoint(10, 1) << QPoint(13, 4) << QPoint(13, 14) << QPoint(3, 14);
    p.setBrush(fill);
    Pen(p, kOutline);
    p.drawPolygon(page);
    // These two lines draw the fold of the cut-off corner; the polygon itself has just the slanted
    // edge from (10, 1) to (13, 4).
    p.drawLine(10, 1, 10, 4);
    p.drawLine(10, 4, 13, 4);
}

// Draws a line on every second pixel row, so 4 lines from 6 land on rows 6, 8, 10 and 12, above
// the page's lower edge at 14. It does not touch antialiasing and relies on the caller having
// switched it off, as Page does.
void TextLines(QPainter& p, int top, int count, const QColor& color = kGrey) {
    Pen(p, color);
    for (int line = 0; line < count; ++line) {
        p.drawLine(5, top + line * 2, 11, top + line * 2);
    }
}

void Key(QPainter& p, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(color);
    Pen(p, kOutline);
    p.drawEllipse(QRectF(1.5, 4.5, 6, 6));
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(3.5, 6.5, 2, 2));
    // The round bow needs smooth edges, while the shank and the teeth are whole-pixel blocks
    // without an outline. Antialiasing stays off after the call.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(7, 7, 8, 2, color);
    p.fillRect(11, 9, 2, 3, color);
    p.fillRect(14, 9, 1, 2, color);
}

void Gear(QPainter& p, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, true);
    // The saved state undoes the move to the centre and the rotation, without which whatever is
    // drawn next would be displaced. Antialiasing was switched on before the save, so it is still
    // on after the restore.
    p.save();
    p.translate(8, 8);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    // The same tooth is drawn eight times while the painter turns by 45 degrees, a full circle in
    // all. A tooth reaches from radius 7.5 in to 3.5, and the disc of radius 5.5 drawn afterwards
    // covers the inner ends.
    for (int tooth = 0; tooth < 8; ++tooth) {
        p.drawRect(QRectF(-1.5, -7.5, 3, 4));
        p.rotate(45);
    }
    p.drawEllipse(QRectF(-5.5, -5.5, 11, 11));
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(-2.2, -2.2, 4.4, 4.4));
    p.restore();
}

void Lightning(QPainter& p, const QColor& color, qreal scale = 1.0, QPointF at = QPointF(0, 0)) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF bolt;
    bolt << QPointF(9, 0.5) << QPointF(3, 9) << QPointF(7.5, 9) << QPointF(6, 15.5) << QPointF(13, 6) << QPointF(8.5, 6)
         << QPointF(10.5, 0.5);
    // Scales the points about the corner of the cell and then moves them. With scale 0.6 at (6, 6)
    // the lower tip (6, 15.5) becomes (9.6, 15.3), still inside the cell. As the points are scaled
    // and not the painter, the outline keeps its full width, unlike in a picture shrunk by Mini.
    for (QPointF& point : bolt) {
        point = at + point * scale;
    }
    p.setBrush(color);
    Pen(p, color.darker(160));
    p.drawPolygon(bolt);
}

void Box(QPainter& p, bool open) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(kBrown);
    Pen(p, kOutline);
    p.drawRect(2, 6, 11, 8);
    if (open) {
        QPolygon lid;
        lid << QPoint(2, 6) << QPoint(0, 2) << QPoint(6, 2) << QPoint(7, 6);
        // This lighter brush stays set for the second flap too, so both flaps get the same colour.
        p.setBrush(kBrown.lighter(130));
        p.drawPolygon(lid);
        QPolygon lid2;
        lid2 << QPoint(13, 6) << QPoint(15, 2) << QPoint(9, 2) << QPoint(8, 6);
        p.drawPolygon(lid2);
    } else {
        // The closed lid is one pixel wider than the box on either side and covers its top edge.
        // The yellow tape comes last, so that it runs over both the lid and the front.
        p.setBrush(kBrown.lighter(130));
        p.drawRect(1, 3, 13, 3);
        Pen(p, kYellow);
        p.drawLine(7, 3, 7, 13);
    }
}

void Person(QPainter& p, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(QColor(0xF0, 0xC8, 0xA0));
    Pen(p, kOutline);
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    p.setBrush(color);
    QPainterPath body;
    body.moveTo(2.5, 15.5);
    // The curve is pulled towards its control points at height 9 but does not reach them. Its
    // highest point is (15.5 + 3 * 9 + 3 * 9 + 15.5) / 8, about 10.6, which leaves a gap below the
    // head, whose lower edge is at 7.5.
    body.cubicTo(2.5, 9, 13.5, 9, 13.5, 15.5);
    body.closeSubpath();
    p.drawPath(body);
}

// The small lamp is all that `light` colours: images 20 and 21 differ in nothing else.
void Server(QPainter& p, const QColor& light) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(kLightGrey);
    Pen(p, kOutline);
    p.drawRect(4, 1, 8, 14);
    Pen(p, kGrey);
    p.drawLine(6, 4, 10, 4);
    p.drawLine(6, 6, 10, 6);
    p.drawLine(6, 8, 10, 8);
    p.fillRect(6, 11, 2, 2, light);
}

void Cylinder(QPainter& p, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(color);
    Pen(p, kOutline);
    QPainterPath body;
    body.moveTo(2.5, 3.5);
    body.lineTo(2.5, 12.5);
    // Angles count counter-clockwise from three o'clock, so 180 degrees from 180 runs from the
    // left edge through the bottom to the right edge. The ellipse is centred at height 12.5, where
    // the left side ends, so the arc joins it without a step.
    body.arcTo(QRectF(2.5, 10.5, 11, 4), 180, 180);
    body.lineTo(13.5, 3.5);
    p.drawPath(body);
    p.setBrush(color.lighter(140));
    // The body path is left open at the top, so no line is drawn across there. This lid closes the
    // gap and must come after the body to cover the body's upper part.
    p.drawEllipse(QRectF(2.5, 1.5, 11, 4));
}

void Folder(QPainter& p, bool open) {
    p.setRenderHint(QPainter::Antialiasing, false);
    Pen(p, kOutline);
    p.setBrush(kYellow.darker(110));
    QPolygon back;
    back << QPoint(1, 3) << QPoint(6, 3) << QPoint(7, 5) << QPoint(14, 5) << QPoint(14, 13) << QPoint(1, 13);
    p.drawPolygon(back);
    p.setBrush(kYellow);
    // The back with its tab is the same in both states. The open folder gets a slanted front that
    // starts lower and leans to the right, so more of the darker back shows.
    if (open) {
        QPolygon front;
        front << QPoint(1, 13) << QPoint(4, 7) << QPoint(15, 7) << QPoint(14, 13);
        p.drawPolygon(front);
    } else {
        p.drawRect(1, 6, 13, 7);
    }
}

// The ShowChangesOnly picture of the compare strip repeats these six points to redraw the outline,
// so a change of shape has to be made there as well.
void Funnel(QPainter& p, bool filled) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF funnel;
    funnel << QPointF(1.5, 2.5) << QPointF(14.5, 2.5) << QPointF(9.5, 8.5) << QPointF(9.5, 14.5) << QPointF(6.5, 12.5)
           << QPointF(6.5, 8.5);
    p.setBrush(filled ? kBlue : kWhite);
    Pen(p, kOutline);
    p.drawPolygon(funnel);
}

void Letter(QPainter& p, const QColor& back, const QString& text) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(back);
    Pen(p, back.darker(150));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    // If this font is not installed, Qt substitutes another one, and the letters come out
    // differently from machine to machine.
    QFont font(QStringLiteral("DejaVu Sans"));
    // Two characters such as "fx" need the smaller size to fit the 14-pixel square. The size is
    // given in pixels, so it does not depend on the resolution of the image.
    font.setPixelSize(text.size() > 1 ? 8 : 11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kWhite);
    p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, text);
}

void Circle(QPainter& p, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(color);
    Pen(p, color.darker(150));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

// Draws a shaft and a filled head whose tip lies 1.5 units beyond `to`, so the end point must
// leave room for it. The two points must differ, because their distance is used as a divisor.
// Afterwards the pen is switched off and the brush holds the arrow's colour.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, true);
    Pen(p, color, 1.6);
    p.drawLine(from, to);
    const QPointF dir = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF normal(-dir.y(), dir.x());
    QPolygonF head;
    // The head is built from the unit direction and its perpendicular. From (9, 14) to (14, 14)
    // the direction is (1, 0) and the normal (0, 1), giving the tip (15.5, 14) and the base
    // corners (11, 17) and (11, 11). The corner at 17 is outside the cell and is cut off by
    // DrawStrip's clip.
    head << to + dir * 1.5 << to - dir * 3 + normal * 3 << to - dir * 3 - normal * 3;
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawPolygon(head);
}

// The images in strip order; the index of each is part of the interface.
std::vector<Painter> Images() {
    // The calls of Shared further down name pictures by their position in this list. An entry
    // inserted in the middle would make them draw the wrong picture without any error, so new ones
    // belong at the end.
    return {
        /* 0 system table */ [](QPainter& p) { Table(p, kGrey, kLightGrey); },
        /* 1 table */ [](QPainter& p) { Table(p, kBlue); },
        /* 2 view */
        [](QPainter& p) {
            Table(p, kGreen);
            // Table left antialiasing off, and the eye drawn over its lower right corner is round.
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setBrush(kWhite);
            Pen(p, kOutline);
            p.drawEllipse(QRectF(6.5, 8.5, 7, 5));
            p.setBrush(kOutline);
            p.drawEllipse(QRectF(9, 10, 2, 2));
        },
        /* 3 key */ [](QPainter& p) { Key(p, kYellow); },
        /* 4 foreign key */
        [](QPainter& p) {
            Key(p, kGrey);
            Arrow(p, QPointF(9, 14), QPointF(14, 14), kBlue);
        },
        /* 5 index, join */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            const int lengths[] = {4, 7, 10, 13};
            for (int row = 0; row < 4; ++row) {
                // The bars grow by 3 pixels a row, from 4 to 13, and start at rows 2, 5, 8 and 11,
                // which leaves one empty row between them.
                p.fillRect(1, 2 + row * 3, lengths[row], 2, kBlue);
            }
            Arrow(p, QPointF(14, 2), QPointF(14, 13), kOutline);
        },
        /* 6 check constraint */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setBrush(kWhite);
            Pen(p, kOutline);
            p.drawRect(1, 1, 13, 13);
            p.setRenderHint(QPainter::Antialiasing, true);
            Pen(p, kGreen, 2.2);
            // A polyline is not filled, so the white brush still set from the box has no effect on
            // the tick.
            p.drawPolyline(QPolygonF({QPointF(3.5, 8), QPointF(6.5, 11), QPointF(12, 4)}));
        },
        /* 7 sequence */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            p.setBrush(kLightBlue);
            // The three bars get taller but stand on one base line, as top plus height is 14 for
            // each: 10 + 4, 6 + 8 and 2 + 12.
            p.drawRect(1, 10, 4, 4);
            p.setBrush(kBlue.lighter(130));
            p.drawRect(6, 6, 4, 8);
            p.setBrush(kBlue);
            p.drawRect(11, 2, 4, 12);
        },
        /* 8 rule */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setBrush(kYellow);
            Pen(p, kOutline);
            p.drawRect(0, 5, 15, 6);
            for (int x = 2; x < 15; x += 2) {
                // The marks stand at every second pixel from 2 to 14. Those at 4, 8 and 12 are
                // divisible by 4 and reach down to row 8, the others to row 7, like the long and
                // short marks of a ruler.
                p.drawLine(x, 5, x, x % 4 == 0 ? 8 : 7);
            }
        },
        /* 9 default */ [](QPainter& p) { Letter(p, kPurple.lighter(120), QStringLiteral("D")); },
        /* 10 procedure */ [](QPainter& p) { Gear(p, kBlue); },
        /* 11 function */ [](QPainter& p) { Letter(p, kPurple, QStringLiteral("fx")); },
        /* 12 trigger */ [](QPainter& p) { Lightning(p, kYellow); },
        /* 13 package, macro */ [](QPainter& p) { Box(p, false); },
        /* 14 package body */ [](QPainter& p) { Box(p, true); },
        /* 15 synonym, alias */
        [](QPainter& p) {
            Page(p);
            Arrow(p, QPointF(2, 13), QPointF(11, 6), kBlue);
        },
        /* 16 type */ [](QPainter& p) { Letter(p, kBlue, QStringLiteral("T")); },
        /* 17 user */ [](QPainter& p) { Person(p, kBlue); },
        /* 18 schema */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            p.setBrush(kLightBlue);
            p.drawRect(5, 1, 9, 6);
            p.setBrush(kLightGreen);
            p.drawRect(1, 9, 6, 6);
            p.setBrush(kYellow);
            p.drawRect(9, 9, 6, 6);
            // Both links start at row 7, the lower edge of the upper box, and end at row 9, the
            // upper edge of the boxes below.
            p.drawLine(9, 7, 4, 9);
            p.drawLine(9, 7, 12, 9);
        },
        /* 19 member, parameter */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, true);
            QPolygonF diamond({QPointF(8, 3), QPointF(13, 8), QPointF(8, 13), QPointF(3, 8)});
            p.setBrush(kBlue.lighter(120));
            Pen(p, kBlue.darker(150));
            p.drawPolygon(diamond);
        },
        /* 20 server */ [](QPainter& p) { Server(p, kGrey); },
        /* 21 connected server */ [](QPainter& p) { Server(p, QColor(0x20, 0xD0, 0x20)); },
        /* 22 database */ [](QPainter& p) { Cylinder(p, kBlue.lighter(150)); },
        /* 23 column, variable */ [](QPainter& p) { Table(p, kBlue, kWhite, 1); },
        /* 24 folder */ [](QPainter& p) { Folder(p, false); },
        /* 25 open folder */ [](QPainter& p) { Folder(p, true); },
        /* 26 new connection */
        [](QPainter& p) {
            Cylinder(p, kLightGrey);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(10, 9, 6, 2, kGreen);
            p.fillRect(12, 7, 2, 6, kGreen);
        },
        /* 27 execute */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setBrush(kGreen);
            Pen(p, kGreen.darker(150));
            p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(13.5, 8), QPointF(3.5, 14.5)}));
        },
        /* 28 cancel */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setBrush(kRed);
            Pen(p, kRed.darker(150));
            p.drawRect(2, 2, 11, 11);
        },
        /* 29 save */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setBrush(kBlue);
            Pen(p, kOutline);
            p.drawRect(1, 1, 13, 13);
            p.fillRect(4, 2, 8, 5, kWhite);
            p.fillRect(5, 10, 6, 4, kLightGrey);
        },
        /* 30 open */
        [](QPainter& p) {
            Folder(p, true);
            // The arrow ends at height 0.5 and its tip at 0.5 - 1.5 = -1, so in a cell of its own
            // the clip cuts the tip off. Drawn small through Mini, as in LoadSession, the whole
            // tip is visible.
            Arrow(p, QPointF(11, 5), QPointF(11, 0.5), kGreen);
        },
        /* 31 new */
        [](QPainter& p) {
            Page(p);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(11, 0, 2, 6, kYellow.darker(120));
            p.fillRect(9, 2, 6, 2, kYellow.darker(120));
        },
        /* 32 print */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            p.setBrush(kWhite);
            // The order makes the depth: the sheet going in, then the printer's body over its
            // lower edge, then the printed sheet over the body.
            p.drawRect(4, 1, 8, 5);
            p.setBrush(kLightGrey);
            p.drawRect(1, 6, 14, 6);
            p.setBrush(kWhite);
            p.drawRect(4, 10, 8, 5);
            p.fillRect(12, 8, 2, 1, kGreen);
        },
        /* 33 copy */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            p.setBrush(kWhite);
            p.drawRect(1, 1, 8, 10);
            // The white fill of the second sheet hides the part of the first one that lies behind
            // it.
            p.drawRect(6, 5, 8, 10);
            TextLines(p, 8, 3);
        },
        /* 34 cut */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, true);
            Pen(p, kOutline, 1.4);
            p.drawLine(QPointF(4, 1), QPointF(10, 10));
            p.drawLine(QPointF(12, 1), QPointF(6, 10));
            // Without a brush the two handles stay open rings and the blades' ends are not painted
            // over.
            p.setBrush(Qt::NoBrush);
            Pen(p, kRed, 1.4);
            p.drawEllipse(QRectF(2.5, 10, 4, 4));
            p.drawEllipse(QRectF(9.5, 10, 4, 4));
        },
        /* 35 paste */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            p.setBrush(kBrown);
            p.drawRect(1, 2, 11, 13);
            p.setBrush(kLightGrey);
            p.drawRect(4, 1, 5, 3);
            p.setBrush(kWhite);
            p.drawRect(6, 6, 9, 9);
            TextLines(p, 8, 3);
        },
        /* 36 find */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, true);
            Pen(p, kOutline, 2);
            // The handle goes first so that the lens covers the joint. Its square cap reaches back
            // to about (8.8, 8.8), while the rim of the lens crosses the diagonal at about 9.2, so
            // no gap is left.
            p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
            p.setBrush(kLightBlue);
            Pen(p, kOutline, 1.4);
            p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        },
        /* 37 refresh */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, true);
            Pen(p, kGreen, 2);
            p.setBrush(Qt::NoBrush);
            // drawArc takes sixteenths of a degree. The arc starts at 60 degrees and runs 280
            // degrees counter-clockwise to 340, which leaves a gap of 80 degrees on the right. It
            // starts near (10.8, 3.2), where the triangle below is placed as its arrowhead.
            p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
            p.setBrush(kGreen);
            p.setPen(Qt::NoPen);
            p.drawPolygon(QPolygonF({QPointF(9, 0), QPointF(14, 3.5), QPointF(9, 7)}));
        },
        /* 38 other object */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            p.setBrush(kLightGrey);
            // The top, left and right faces of the cube meet at (8, 8), each in its own shade; a
            // change to that corner has to be made in all three.
            p.drawPolygon(QPolygon({QPoint(2, 5), QPoint(8, 2), QPoint(14, 5), QPoint(8, 8)}));
            p.setBrush(kGrey);
            p.drawPolygon(QPolygon({QPoint(2, 5), QPoint(8, 8), QPoint(8, 15), QPoint(2, 12)}));
            p.setBrush(kGrey.lighter(120));
            p.drawPolygon(QPolygon({QPoint(14, 5), QPoint(8, 8), QPoint(8, 15), QPoint(14, 12)}));
        },
        /* 39 keyword */ [](QPainter& p) { Letter(p, kBlue.darker(120), QStringLiteral("K")); },
        /* 40 history */
        [](QPainter& p) {
            Circle(p, kWhite);
            p.setRenderHint(QPainter::Antialiasing, true);
            Pen(p, kOutline, 1.4);
            p.drawLine(QPointF(8, 8), QPointF(8, 4));
            p.drawLine(QPointF(8, 8), QPointF(11, 10));
        },
        /* 41 speed typing entry */
        [](QPainter& p) {
            Page(p);
            TextLines(p, 6, 4);
            Lightning(p, kYellow, 0.6, QPointF(6, 6));
        },
        /* 42 owner */ [](QPainter& p) { Person(p, kGreen); },
        /* 43 filter off */ [](QPainter& p) { Funnel(p, false); },
        /* 44 filter on */ [](QPainter& p) { Funnel(p, true); },
        /* 45 template */
        [](QPainter& p) {
            Page(p, kLightGreen);
            TextLines(p, 6, 4, kGreen.darker(130));
        },
        /* 46 compare */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            p.setBrush(kWhite);
            p.drawRect(0, 1, 6, 13);
            p.drawRect(9, 1, 6, 13);
            // The coloured bars start one pixel inside the panes and are 5 wide, so the outlines
            // on both sides stay whole.
            p.fillRect(1, 5, 5, 2, kRed);
            p.fillRect(10, 5, 5, 2, kGreen);
        },
        /* 47 error */
        [](QPainter& p) {
            Circle(p, kRed);
            // Circle leaves antialiasing on, which the slanted strokes of the cross make use of.
            Pen(p, kWhite, 2);
            p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        },
        /* 48 warning */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setBrush(kYellow);
            Pen(p, kYellow.darker(170));
            p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15, 14.5), QPointF(1, 14.5)}));
            // The triangle needs smooth edges, but the exclamation mark is made of two-pixel
            // blocks.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(7, 5, 2, 5, kOutline);
            p.fillRect(7, 11, 2, 2, kOutline);
        },
        /* 49 information */
        [](QPainter& p) {
            Circle(p, kBlue);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(7, 3, 2, 2, kWhite);
            p.fillRect(7, 6, 2, 7, kWhite);
        },
    };
}

// ---- Toolbar strips -------------------------------------------------------------------

// Image `index` of the shared strip, drawn again by its own routine.
void Shared(QPainter& p, int index) {
    // The list is built at the first call and kept for the whole run. The index is not checked and
    // must be a valid position in Images, 0 to 49.
    static const std::vector<Painter> shared = Images();
    // Whatever the picture does to pen, brush, antialiasing or position is undone again. A caller
    // that draws more on top therefore finds its own state and has to set what it needs.
    p.save();
    shared[static_cast<size_t>(index)](p);
    p.restore();
}

// Another picture made smaller and moved, as part of a composed image.
void Mini(QPainter& p, qreal scale, QPointF at, const Painter& draw) {
    p.save();
    p.translate(at);
    // The move comes before the scaling, so `at` is in units of the surrounding cell: a point q
    // lands at at + q * scale. At scale 0.6 and (6.5, 6.5) the cell spans 6.5 to 16.1. The other
    // order would shrink the offset as well. There is no clip to the small cell, and line widths
    // shrink with the picture.
    p.scale(scale, scale);
    draw(p);
    p.restore();
}

// Badges sit in the bottom-right corner, over the main picture, with a white
// rim so that they stand apart from it.
void MinusBadge(QPainter& p, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, false);
    // The white block is one pixel larger than the bar on each side: columns 9 to 15 around 10 to
    // 14, and rows 10 to 13 around 11 and 12.
    p.fillRect(9, 10, 7, 4, kWhite);
    p.fillRect(10, 11, 5, 2, color);
}

void CrossBadge(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    // Both strokes are drawn wide in white and then narrow in red, which leaves a rim of (4 - 1.8)
    // / 2 = 1.1 on either side. Finishing one stroke in both colours before the other would let
    // the second white stroke cut through the first red one.
    Pen(p, kWhite, 4);
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.drawLine(QPointF(14.5, 10), QPointF(10, 14.5));
    Pen(p, kRed, 1.8);
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.drawLine(QPointF(14.5, 10), QPointF(10, 14.5));
}

void CheckBadge(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPolygonF check({QPointF(8.5, 11), QPointF(11, 13.5), QPointF(15, 8)});
    p.setBrush(Qt::NoBrush);
    // The same line is drawn twice, wide in white and then narrow in green, for a rim of (4.2 -
    // 2.2) / 2 = 1 unit.
    Pen(p, kWhite, 4.2);
    p.drawPolyline(check);
    Pen(p, kGreen, 2.2);
    p.drawPolyline(check);
}

// A hooked arrow turning back to the left: undo, roll back.
void UndoBadge(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath hook;
    hook.moveTo(14, 16);
    hook.lineTo(14, 12.5);
    hook.quadTo(14, 10, 11, 10);
    hook.lineTo(10, 10);
    const QPolygonF head({QPointF(6.5, 10), QPointF(10.5, 6.5), QPointF(10.5, 13.5)});
    p.setBrush(kWhite);
    // The white pass strokes both the hook and the head with a wide pen, and its brush also
    // whitens the inside of the bend, so the picture below does not show through.
    Pen(p, kWhite, 3.5);
    p.drawPath(hook);
    p.drawPolygon(head);
    // An open path is filled as if it were closed, so the red pass must draw the hook without a
    // brush or the bend would turn into a solid red patch.
    p.setBrush(Qt::NoBrush);
    Pen(p, kRed, 2);
    p.drawPath(hook);
    p.setBrush(kRed);
    p.setPen(Qt::NoPen);
    p.drawPolygon(head);
}

// A small flag: the start of something.
void FlagBadge(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    // The white backing follows the shape of the flag: a wide block behind the cloth and a narrow
    // one behind the foot of the pole, so that no more of the main picture is hidden than needed.
    p.fillRect(9, 7, 7, 6, kWhite);
    p.fillRect(9, 13, 3, 3, kWhite);
    p.fillRect(10, 8, 1, 8, kOutline);
    p.fillRect(11, 8, 4, 4, kGreen);
}

// The database of the transaction pictures, small enough to leave room for
// a badge.
void SmallDatabase(QPainter& p) {
    // At 0.75 the cylinder ends near 10 on the right and 11 at the bottom, and the badge overlaps
    // just its lower right part.
    Mini(p, 0.75, QPointF(0, 0), [](QPainter& q) { Cylinder(q, kBlue.lighter(150)); });
}

// Two overlapping windows: a session of windows.
void SessionWindows(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    Pen(p, kOutline);
    // The window at the lower right comes second, and its white fill covers the corner of the
    // first.
    for (const QPoint at : {QPoint(0, 0), QPoint(4, 4)}) {
        p.setBrush(kWhite);
        p.drawRect(at.x(), at.y(), 10, 8);
        p.fillRect(at.x() + 1, at.y() + 1, 9, 2, kBlue);
    }
}

// A window with its panes: the object list at the left, the editor at the
// top right, the results below it. `max_pane` 1 draws the editor over the
// whole right side, 2 the results; `objects` shows the object list.
void PaneLayout(QPainter& p, int max_pane, bool objects) {
    p.setRenderHint(QPainter::Antialiasing, false);
    Pen(p, kOutline);
    p.setBrush(kWhite);
    p.drawRect(0, 1, 15, 13);
    p.fillRect(1, 2, 14, 2, kBlue);
    int left = 1;
    if (objects) {
        p.fillRect(1, 4, 4, 10, kYellow.lighter(140));
        Pen(p, kBrown);
        p.drawLine(2, 5, 2, 12);
        p.drawLine(2, 7, 3, 7);
        p.drawLine(2, 10, 3, 10);
        Pen(p, kOutline);
        p.drawLine(5, 4, 5, 14);
        // The object list takes columns 1 to 4 and its dividing line column 5, so the editor and
        // the results start at 6. Everything below is measured from `left`, and without the list
        // it stays at 1, just inside the frame.
        left = 6;
    }
    // The editor: text lines; the results: a small grid.
    const int split = max_pane == 1 ? 12 : max_pane == 2 ? 6 : 9;
    Pen(p, kGrey);
    for (int y = 6; y < split - 1; y += 2) {
        p.drawLine(left + 1, y, 13, y);
    }
    Pen(p, kOutline);
    p.drawLine(left, split, 14, split);
    const QColor grid = kBlue.lighter(150);
    // Fills up to column 14 and row 13, just inside the frame, whose right edge is at 15 and lower
    // edge at 14.
    p.fillRect(left, split + 1, 15 - left, 13 - split, max_pane == 1 ? kLightGrey : kLightBlue);
    // With the editor maximised a single row is left for the results, too little for a grid, so it
    // is just painted grey.
    if (max_pane != 1) {
        Pen(p, grid.darker(130));
        for (int y = split + 3; y < 14; y += 3) {
            p.drawLine(left, y, 14, y);
        }
        // Halves the space that is left: the column line stands at (1 + 15) / 2 = 8 without the
        // object list and at (6 + 15) / 2 = 10 with it.
        p.drawLine((left + 15) / 2, split + 1, (left + 15) / 2, 13);
    }
}

// A red stop square that turns a white bar: the running query's Cancel
// button, one frame a step.
void CancelFrame(QPainter& p, int frame) {
    Shared(p, 28);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.save();
    // The stop square runs from 2 to 13, so its middle is at 7.5 and the bar turns about that
    // point.
    p.translate(7.5, 7.5);
    // Frames 0 to 3 stand at 0, 45, 90 and 135 degrees. The bar looks the same after half a turn,
    // so a fifth frame would equal the first, and repeating the four gives an even rotation.
    p.rotate(45.0 * frame);
    Pen(p, kWhite, 2);
    p.drawLine(QPointF(0, -3.5), QPointF(0, 3.5));
    p.restore();
}

void Disconnected(QPainter& p) {
    Shared(p, 20);
    CrossBadge(p);
}

// A green sheet with an arrow leaving it: export to a spreadsheet.
void ExportSheet(QPainter& p) {
    Mini(p, 0.8, QPointF(0, 0), [](QPainter& q) { Table(q, kGreen); });
    // The white arrow is half a unit longer at both ends than the blue one drawn over it, so a
    // white edge is left at the tip, which lies at 15 against 14.5.
    Arrow(p, QPointF(7, 12.5), QPointF(13.5, 12.5), kWhite);
    Arrow(p, QPointF(7.5, 12.5), QPointF(13, 12.5), kBlue);
}

// Small pictures for the compare pair, 9 x 9 pixels from (x, y).
void SmallTable(QPainter& p, int x, int y) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(x, y, 9, 9, kWhite);
    p.fillRect(x, y, 9, 3, kBlue);
    Pen(p, kOutline);
    p.setBrush(Qt::NoBrush);
    // The outline adds a pixel to the size given, so 8 x 8 covers exactly the 9 x 9 pixels filled
    // above. The brush is switched off first, since a filled rectangle would wipe out the header.
    p.drawRect(x, y, 8, 8);
    p.drawLine(x, y + 3, x + 8, y + 3);
    p.drawLine(x, y + 6, x + 8, y + 6);
    p.drawLine(x + 4, y + 3, x + 4, y + 8);
}

void SmallPage(QPainter& p, int x, int y) {
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygon page;
    // The lower edge lies on y + 9. For the second picture of a pair, placed at 6, that is row 15,
    // the last one of the cell, so the page cannot grow any further.
    page << QPoint(x, y) << QPoint(x + 5, y) << QPoint(x + 8, y + 3) << QPoint(x + 8, y + 9) << QPoint(x, y + 9);
    p.setBrush(kWhite);
    Pen(p, kOutline);
    p.drawPolygon(page);
    Pen(p, kGrey);
    for (int line = y + 3; line < y + 9; line += 2) {
        p.drawLine(x + 2, line, x + 6, line);
    }
}

void SmallCube(QPainter& p, int x, int y) {
    p.setRenderHint(QPainter::Antialiasing, false);
    Pen(p, kOutline);
    p.setBrush(kLightGrey);
    p.drawPolygon(QPolygon({QPoint(x, y + 2), QPoint(x + 4, y), QPoint(x + 8, y + 2), QPoint(x + 4, y + 4)}));
    p.setBrush(kBlue.lighter(130));
    p.drawPolygon(QPolygon({QPoint(x, y + 2), QPoint(x + 4, y + 4), QPoint(x + 4, y + 9), QPoint(x, y + 7)}));
    p.setBrush(kBlue);
    p.drawPolygon(QPolygon({QPoint(x + 8, y + 2), QPoint(x + 4, y + 4), QPoint(x + 4, y + 9), QPoint(x + 8, y + 7)}));
}

// Two of a kind, one over the other: comparing them.
void ComparePair(QPainter& p, void (*item)(QPainter&, int, int)) {
    item(p, 0, 0);
    item(p, 6, 6);
}

void PlainPage(QPainter& p) {
    Page(p);
    TextLines(p, 6, 4);
}

// A text with a difference and an arrow towards it.
void DiffStep(QPainter& p, bool down) {
    p.setRenderHint(QPainter::Antialiasing, false);
    Pen(p, kOutline);
    p.setBrush(kWhite);
    p.drawRect(0, 0, 9, 15);
    Pen(p, kGrey);
    for (int y = 2; y < 15; y += 2) {
        p.drawLine(2, y, 7, y);
    }
    // The block is painted after the text lines to cover those it replaces: rows 11 to 13 for the
    // next difference and 3 to 5 for the previous one. The arrow points the same way.
    p.fillRect(1, down ? 11 : 3, 8, 3, kRed);
    if (down) {
        Arrow(p, QPointF(13, 1), QPointF(13, 12), kBlue);
    } else {
        Arrow(p, QPointF(13, 14), QPointF(13, 3), kBlue);
    }
}

using Strip = std::vector<Painter>;

// Main window toolbar (toolbar 128), one image per button line.
Strip MainFrameStrip() {
    return {
        /* NewConnect */ [](QPainter& p) { Shared(p, 26); },
        /* LoadSession */
        [](QPainter& p) {
            SessionWindows(p);
            // The badge is the shared open-folder picture itself, scaled down, so it follows any
            // change made to that picture.
            Mini(p, 0.6, QPointF(6.5, 6.5), [](QPainter& q) { Shared(q, 30); });
        },
        /* SaveSession */
        [](QPainter& p) {
            SessionWindows(p);
            Mini(p, 0.56, QPointF(7.5, 7.5), [](QPainter& q) { Shared(q, 29); });
        },
        /* NewServerView */ [](QPainter& p) { Shared(p, 20); },
        /* Print */ [](QPainter& p) { Shared(p, 32); },
        /* Templates */ [](QPainter& p) { Shared(p, 45); },
        /* SActiveConnections (a list of connections) */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            p.setBrush(kWhite);
            p.drawRect(0, 1, 15, 13);
            for (int row = 0; row < 3; ++row) {
                // The entries start at rows 3, 7 and 11. The text bar is one pixel high and sits
                // on the middle row of its 3-pixel marker.
                const int y = 3 + row * 4;
                p.fillRect(2, y, 3, 3, row == 1 ? kGrey : QColor(0x20, 0xD0, 0x20));
                p.fillRect(6, y + 1, 8, 1, kOutline);
            }
        },
        /* SQLHistory */ [](QPainter& p) { Shared(p, 40); },
        /* VisualDiff */ [](QPainter& p) { Shared(p, 46); },
        /* SQuickDiff (the drop area) */
        [](QPainter& p) {
            Shared(p, 46);
            Lightning(p, kYellow, 0.6, QPointF(3.5, 3));
        },
        /* SQuickFind */
        [](QPainter& p) {
            Shared(p, 36);
            Lightning(p, kYellow, 0.5, QPointF(9.5, 0));
        },
    };
}

// Query window toolbar (toolbar 129), one image per button line, then two
// spare images and the four frames of the running Cancel button (21 to 24).
Strip QueryWindowStrip() {
    // The comments give each image's position. The two spare entries hold places 19 and 20, and
    // without them the frames of the Cancel button would move away from 21 to 24.
    return {
        /* 0 NewFile */ [](QPainter& p) { Shared(p, 31); },
        /* 1 OpenFile */ [](QPainter& p) { Shared(p, 30); },
        /* 2 SaveFile */ [](QPainter& p) { Shared(p, 29); },
        /* 3 Connect */ [](QPainter& p) { Shared(p, 21); },
        /* 4 Disconnect */ [](QPainter& p) { Disconnected(p); },
        /* 5 SDatabase */ [](QPainter& p) { Shared(p, 22); },
        /* 6 Execute */ [](QPainter& p) { Shared(p, 27); },
        /* 7 CancelQuery */ [](QPainter& p) { Shared(p, 28); },
        /* 8 RowLimit: rows that stop at a red line */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            p.setBrush(kLightBlue);
            for (int y = 0; y < 9; y += 3) {
                // The outline makes each row 3 pixels high, so rows starting at 0, 3 and 6 touch
                // without overlapping and end above the red line at 10. The row below that line is
                // drawn in grey without a fill, as one that is not fetched.
                p.drawRect(1, y, 13, 2);
            }
            p.fillRect(0, 10, 16, 2, kRed);
            p.setBrush(Qt::NoBrush);
            Pen(p, kGrey);
            p.drawRect(1, 13, 13, 2);
        },
        /* 9 QueryPlan: a plan tree */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            // The links are drawn first so that the boxes, added afterwards, cover their ends.
            p.drawLine(3, 5, 3, 12);
            p.drawLine(3, 8, 6, 8);
            p.drawLine(3, 12, 6, 12);
            p.setBrush(kGreen);
            p.drawRect(0, 0, 7, 4);
            p.setBrush(kLightBlue);
            p.drawRect(6, 6, 8, 4);
            p.setBrush(kYellow);
            p.drawRect(6, 11, 8, 4);
        },
        /* 10 BeginTran */
        [](QPainter& p) {
            SmallDatabase(p);
            FlagBadge(p);
        },
        /* 11 CommitTran */
        [](QPainter& p) {
            SmallDatabase(p);
            CheckBadge(p);
        },
        /* 12 Rollback */
        [](QPainter& p) {
            SmallDatabase(p);
            UndoBadge(p);
        },
        /* 13 STemplateBlocks: a template of blocks */
        [](QPainter& p) {
            Page(p, kLightGreen);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(5, 5, 6, 3, kBlue);
            p.fillRect(5, 10, 6, 3, kYellow.darker(110));
        },
        /* 14 Templates */ [](QPainter& p) { Shared(p, 45); },
        /* 15 SQLHistory */ [](QPainter& p) { Shared(p, 40); },
        /* 16 ToggleMaxEditor */ [](QPainter& p) { PaneLayout(p, 1, false); },
        /* 17 ToggleMaxResults */ [](QPainter& p) { PaneLayout(p, 2, false); },
        /* 18 ShowHideObjects */ [](QPainter& p) { PaneLayout(p, 0, true); },
        /* 19 spare: results in a grid */
        [](QPainter& p) { Table(p, kGrey, kWhite, 1); },
        /* 20 spare: results as text */ [](QPainter& p) { PlainPage(p); },
        /* 21 to 24: the running Cancel button */
        [](QPainter& p) { CancelFrame(p, 0); },
        [](QPainter& p) { CancelFrame(p, 1); },
        [](QPainter& p) { CancelFrame(p, 2); },
        [](QPainter& p) { CancelFrame(p, 3); },
    };
}

// Server explorer toolbar (toolbar 151), one image per button line.
Strip ServerExplorerStrip() {
    return {
        /* NewConnect */ [](QPainter& p) { Shared(p, 26); },
        /* RegisterServer: the server picture its menu item shows */ [](QPainter& p) { Shared(p, 20); },
        /* UnregisterServer */
        [](QPainter& p) {
            Shared(p, 20);
            MinusBadge(p, kRed);
        },
        /* ExploreServer */
        [](QPainter& p) {
            Shared(p, 21);
            Mini(p, 0.6, QPointF(6.5, 6.5), [](QPainter& q) { Shared(q, 36); });
        },
        /* CloseConnection */ [](QPainter& p) { Disconnected(p); },
        /* RefreshObjectList */ [](QPainter& p) { Shared(p, 37); },
        /* ObjectProperties: a property sheet */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            Pen(p, kOutline);
            p.setBrush(kWhite);
            p.drawRect(1, 1, 13, 13);
            p.fillRect(2, 2, 12, 2, kBlue);
            // The rows start at 6, 9 and 12 and are 2 pixels high, so the last one ends at 13,
            // just above the frame's lower edge.
            for (int y = 6; y < 14; y += 3) {
                p.fillRect(3, y, 3, 2, kGrey);
                p.fillRect(7, y, 6, 2, kOutline);
            }
        },
        /* GenerateScripts */
        [](QPainter& p) {
            PlainPage(p);
            // The gear's centre (8, 8) lands at 8 + 8 * 0.5 = 12 in both directions, with teeth
            // reaching 3.75 from there, so the gear stays inside the cell.
            Mini(p, 0.5, QPointF(8, 8), [](QPainter& q) { Gear(q, kGreen); });
        },
        /* ExportToExcel */ [](QPainter& p) { ExportSheet(p); },
    };
}

// Compare window toolbar (toolbar 257), one image per button line.
Strip DataCompareStrip() {
    return {
        /* CompareObjects */ [](QPainter& p) { ComparePair(p, SmallCube); },
        /* CompareData */ [](QPainter& p) { ComparePair(p, SmallTable); },
        /* CompareFiles */ [](QPainter& p) { ComparePair(p, SmallPage); },
        /* RunDiff */
        [](QPainter& p) {
            Shared(p, 46);
            p.setRenderHint(QPainter::Antialiasing, true);
            const QPolygonF play({QPointF(5.5, 7.5), QPointF(12.5, 11.5), QPointF(5.5, 15.5)});
            p.setBrush(kGreen);
            // The triangle is drawn twice. The wide white outline goes first and the thin dark one
            // over its middle, which leaves a narrow white rim against the panes behind it.
            Pen(p, kWhite, 1.5);
            p.drawPolygon(play);
            Pen(p, kGreen.darker(150), 0.8);
            p.drawPolygon(play);
        },
        /* NextDiff */ [](QPainter& p) { DiffStep(p, true); },
        /* PrevDiff */ [](QPainter& p) { DiffStep(p, false); },
        /* DiffOptions: a list of options */
        [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            for (int y : {1, 9}) {
                Pen(p, kOutline);
                p.setBrush(kWhite);
                p.drawRect(0, y, 5, 5);
                // Antialiasing is switched on for the tick alone and off again after it, so that
                // the bar here and the box of the second round are drawn in whole pixels.
                p.setRenderHint(QPainter::Antialiasing, true);
                Pen(p, kGreen, 1.6);
                p.drawPolyline(QPolygonF({QPointF(1.5, y + 2.5), QPointF(2.5, y + 4), QPointF(4.5, y + 1)}));
                p.setRenderHint(QPainter::Antialiasing, false);
                p.fillRect(7, y + 2, 8, 2, kOutline);
            }
        },
        /* ShowChangesOnly: a filter letting the differences through */
        [](QPainter& p) {
            Funnel(p, false);
            p.save();
            QPainterPath inside;
            inside.addPolygon(QPolygonF(
                {QPointF(2, 3), QPointF(14, 3), QPointF(9, 8.5), QPointF(9, 14), QPointF(7, 12.5), QPointF(7, 8.5)}));
            // The colour bands below are wider than the funnel and get its shape from this clip.
            // Intersecting keeps the cell's own clip, set by DrawStrip, in force.
            p.setClipPath(inside, Qt::IntersectClip);
            p.fillRect(QRectF(0, 3, 16, 3), kRed);
            p.fillRect(QRectF(0, 6, 16, 9), kGreen);
            // Drops the inner clip before the outline is drawn again; the outline lies at its edge
            // and would be partly cut away.
            p.restore();
            p.setRenderHint(QPainter::Antialiasing, true);
            // The outline is repeated because the bands may have painted over its inner edge. It
            // needs an empty brush, or it would cover the bands.
            p.setBrush(Qt::NoBrush);
            Pen(p, kOutline);
            p.drawPolygon(QPolygonF({QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(9.5, 8.5), QPointF(9.5, 14.5),
                                     QPointF(6.5, 12.5), QPointF(6.5, 8.5)}));
        },
        /* DiffExportExcel */ [](QPainter& p) { ExportSheet(p); },
    };
}

QImage DrawStrip(const Strip& images) {
    QImage strip(kSize * static_cast<int>(images.size()), kSize, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so the strip has to be cleared before the pictures are
    // painted on it.
    strip.fill(Qt::transparent);
    for (size_t index = 0; index < images.size(); ++index) {
        // A painter of its own for each picture means that no pen, brush, clip or antialiasing
        // carries over from one to the next. It ends with the loop body, before the next painter
        // opens the same image.
        QPainter painter(&strip);
        painter.translate(static_cast<int>(index) * kSize, 0);
        // Set after the move, so it is relative to the picture's own cell. It keeps arrowheads and
        // wide strokes that reach past the edge out of the neighbouring images.
        painter.setClipRect(0, 0, kSize, kSize);
        images[index](painter);
    }
    return strip;
}

// Ten images a row, enlarged, on a light background with gaps between.
QImage Preview(const QImage& strip) {
    constexpr int kScale = 6;
    constexpr int kPerRow = 10;
    const int count = strip.width() / kSize;
    // Rounds up so that a partly filled last row is counted: 25 images give (25 + 9) / 10 = 3
    // rows, and 50 give 5.
    const int rows = (count + kPerRow - 1) / kPerRow;
    QImage preview(kPerRow * (kSize + 2) * kScale, rows * (kSize + 2) * kScale, QImage::Format_ARGB32);
    preview.fill(QColor(0xF0, 0xF0, 0xE8));
    QPainter painter(&preview);
    for (int index = 0; index < count; ++index) {
        const int col = index % kPerRow;
        const int row = index / kPerRow;
        // A cell takes (16 + 2) * 6 = 108 pixels, of which the picture covers 96 and the gap to
        // the right and below 12. Smooth scaling is not switched on, so the single pixels stay
        // visible as sharp squares.
        painter.drawImage(QRect(col * (kSize + 2) * kScale, row * (kSize + 2) * kScale, kSize * kScale, kSize * kScale),
                          strip.copy(index * kSize, 0, kSize, kSize));
    }
    return preview;
}

} // namespace

// The splash picture: a dark blue field with three stacked database discs and
// the program's name. The bottom 30 pixels stay plain for the version text the
// program draws in gold.
QImage DrawSplash() {
    constexpr int kWidth = 400;
    constexpr int kHeight = 240;
    // The format has no transparency, which the picture does not need: the colour gradient covers
    // the whole area and so also replaces the undefined initial contents.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient field(0, 0, 0, kHeight);
    field.setColorAt(0.0, QColor(0x1C, 0x3E, 0x70));
    field.setColorAt(1.0, QColor(0x0A, 0x1A, 0x33));
    p.fillRect(image.rect(), field);
    // Goes from the lowest disc to the highest, so that each one overlaps the top of the disc
    // below. The tops start at 50, 84 and 118, while the side and lower curve of the highest disc
    // reach down to 50 + 24 + 34 = 108.
    for (int disc = 2; disc >= 0; --disc) {
        const QRectF top(40, 50 + disc * 34, 110, 34);
        QPainterPath body;
        body.moveTo(top.left(), top.center().y());
        body.lineTo(top.left(), top.center().y() + 24);
        // The lower curve is the top ellipse moved down by 24, the height of the side. The two
        // numbers must stay equal, or the arc would not meet the end of the line.
        body.arcTo(QRectF(top.left(), top.top() + 24, top.width(), top.height()), 180, 180);
        body.lineTo(top.right(), top.center().y());
        p.setPen(QPen(QColor(0x0A, 0x1A, 0x33), 2));
        p.setBrush(disc == 0 ? kBlue.lighter(120) : kBlue);
        p.drawPath(body);
        p.setBrush(kLightBlue);
        p.drawEllipse(top);
    }
    p.setPen(kWhite);
    // This size is in points, not in pixels as in Letter, so the height of the text also depends
    // on the resolution set in the image.
    QFont title(QStringLiteral("DejaVu Sans"), 34, QFont::Bold);
    p.setFont(title);
    p.drawText(QRectF(170, 70, 220, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tarvon"));
    QFont subtitle(QStringLiteral("DejaVu Sans"), 11);
    p.setFont(subtitle);
    p.setPen(kLightBlue);
    p.drawText(QRectF(172, 128, 220, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SQL workbench"));
    p.setPen(QPen(QColor(0x3A, 0x6E, 0xB0), 1));
    // The line is at 240 - 34 = 206 and so stays clear of the bottom 30 pixels, which begin at
    // 210.
    p.drawLine(QPointF(10, kHeight - 34), QPointF(kWidth - 10, kHeight - 34));
    return image;
}

int main(int argc, char** argv) {
    // Must exist before anything draws text, as Letter and DrawSplash do, because Qt's fonts need
    // the application object. It also takes Qt's own options out of the arguments, so the count
    // checked next covers what is left.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_icons <icons folder> [preview folder]\n");
        return 2;
    }
    // Pairs each file name with its list of routines. Nothing is painted yet; that happens one
    // strip at a time in the loop below.
    const struct {
        const char* file;
        Strip images;
    } strips[] = {
        {"toolbar_images.png", Images()},
        {"toolbar_main_frame.png", MainFrameStrip()},
        {"toolbar_query_window.png", QueryWindowStrip()},
        {"toolbar_server_explorer.png", ServerExplorerStrip()},
        {"toolbar_data_compare.png", DataCompareStrip()},
    };
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const auto& strip : strips) {
        const QImage image = DrawStrip(strip.images);
        const QString path = folder + QLatin1Char('/') + QLatin1String(strip.file);
        // Saving does not create folders, so the target folder must already exist. The first
        // failure ends the run with code 1, while a wrong call gives 2; strips written before the
        // failure stay on disk.
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        if (argc > 2) {
            // The enlarged copy has the same file name as the strip, so the preview folder must be
            // a different one, or the copy would replace the strip just written.
            Preview(image).save(QString::fromLocal8Bit(argv[2]) + QLatin1Char('/') + QLatin1String(strip.file), "PNG");
        }
    }
    const QString splash_path = folder + QStringLiteral("/splash.png");
    // The splash picture comes after all the strips, so it is written only when they have been
    // saved. It gets no enlarged copy.
    if (!DrawSplash().save(splash_path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(splash_path));
        return 1;
    }
    return 0;
}
