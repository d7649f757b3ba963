#include "foundation/gui/cell_drawing.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/gui/glyph_drawing.h"
#include "platform/core/check.h"
#include "platform/gui/qt_color.h"

namespace {

constexpr int kCellTextMargin = 2;         // pixels kept free left and right of a cell's text
constexpr int kEditorButtonWidth = 16;     // drop-down button and check box
constexpr int kCheckBoxTextLeft = 22;      // text start of a check-box cell, from the cell's left edge
constexpr qsizetype kLongTextLength = 512; // longer texts are cut before they are drawn on one line
constexpr int kLongTextSlack = 30;         // characters kept beyond the estimate of what fits
constexpr qsizetype kOverflowLength = 128; // '#' characters shown for a number too wide for its cell

constexpr int kGlyphBoxSize = 9;  // a tree box is 9 x 9 pixels
constexpr int kGlyphGap = 2;      // pixels between two boxes
constexpr int kGlyphDotShift = 9; // a '.' square moves the next box this much further right
constexpr int kGlyphDotSize = 4;
constexpr int kTriangleSize = 8; // the '^' corner mark

CellIconLookup g_icon_lookup = nullptr;

QRect ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// a * b / c rounded half away from zero, as the colour arithmetic of the
// band has always been computed. A zero divisor gives 0, which keeps the
// single band of a 2-pixel-high rectangle in the given colour.
int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return 0;
    }
    const int64_t product = static_cast<int64_t>(a) * b;
    const int64_t half = (c < 0 ? -c : c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int BlendChannel(int from, int to, int numerator, int denominator) {
    return from + MulDiv(to - from, numerator, denominator);
}

Qt::Alignment HorzAlignment(const SCellFormat& format) {
    switch (format.GetHorzAlign()) {
    case kCellAlignCenter:
        return Qt::AlignHCenter;
    case kCellAlignRight:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

Qt::Alignment VertAlignment(const SCellFormat& format) {
    switch (format.GetVertAlign()) {
    case kCellAlignVCenter:
        return Qt::AlignVCenter;
    case kCellAlignBottom:
        return Qt::AlignBottom;
    default:
        return Qt::AlignTop;
    }
}

// Clips to `rect` on top of whatever clip the caller set.
void ClipTo(QPainter& painter, const QRect& rect) {
    painter.setClipRect(rect, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

// Text laid out in a box, clipped to it. A single line takes the vertical
// alignment and is cut with an ellipsis; wrapped text always starts at the
// top, as word-broken cell text always has, so a tall wrapped cell reads from
// its first line.
void DrawTextInBox(QPainter& painter, const QRect& box, const QString& text, const SCellFormat& format,
                   bool single_line) {
    if (box.isEmpty()) {
        return;
    }
    painter.save();
    ClipTo(painter, box);
    int flags = static_cast<int>(HorzAlignment(format)) | Qt::TextExpandTabs;
    if (single_line) {
        const QFontMetrics metrics(painter.font());
        const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
        painter.drawText(box, flags | static_cast<int>(VertAlignment(format)) | Qt::TextSingleLine, shown);
    } else {
        painter.drawText(box, flags | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    painter.restore();
}

// Cuts a very long text down to a little more than fits, so that drawing a
// large value (a whole document in one cell) does not lay out characters
// that can never show. `extent_width` receives the width of the whole text.
QString CutLongText(const QFontMetrics& metrics, std::u16string_view text, int inner_width, int* extent_width) {
    QString line = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    *extent_width = metrics.horizontalAdvance(line);
    if (line.size() > kLongTextLength && *extent_width > inner_width && *extent_width > 0) {
        const int64_t estimate =
            static_cast<int64_t>(line.size()) * std::max(inner_width, 0) / *extent_width + kLongTextSlack;
        line.truncate(static_cast<qsizetype>(std::min<int64_t>(estimate, line.size())));
    }
    return line;
}

// ---- Simple text ---------------------------------------------------------------------
// Nearly every cell of a result is digits, dates and Latin words, and laying
// such a text out through the full shaper twice (once to measure it, once to
// draw it) was most of the cost of painting a grid. Latin text below the
// combining marks needs no shaping: one glyph per character, placed by its
// advance. A table per font and resolution keeps each character's glyph and
// advance, so measuring is a sum and drawing one glyph run. Anything else (a
// character outside the range, one the font lacks, a control character, a
// device that is not a raster image) takes the shaped path. The simple path
// leaves out kerning pairs, which data columns hardly ever show.

constexpr char16_t kSimpleFirst = 0x20;
constexpr char16_t kSimpleEnd = 0x250; // up to Latin Extended-B; combining marks start at U+0300
constexpr std::size_t kMaxSimpleFonts = 8;

struct SSimpleFont {
    QFont font;
    int dpi = 0;
    QRawFont raw;
    std::vector<quint32> glyphs; // per character; 0 = the font has none
    std::vector<qreal> advances; // per character
    std::vector<bool> looked_up;
};

// The table of `font` on `device`; null when the font cannot be used raw.
// Window thread only, as all painting.
// A null device stands for the screen, as QFontMetrics(font) measures.
SSimpleFont* SimpleFontFor(const QFont& font, QPaintDevice* device) {
    static std::vector<std::unique_ptr<SSimpleFont>> fonts;
    const int dpi = device != nullptr ? device->logicalDpiY() : 0;
    for (const auto& known : fonts) {
        if (known->dpi == dpi && known->font == font) {
            return known->raw.isValid() ? known.get() : nullptr;
        }
    }
    if (fonts.size() >= kMaxSimpleFonts) {
        fonts.erase(fonts.begin());
    }
    auto made = std::make_unique<SSimpleFont>();
    made->font = font;
    made->dpi = dpi;
    made->raw = QRawFont::fromFont(device != nullptr ? QFont(font, device) : font);
    made->glyphs.assign(kSimpleEnd, 0);
    made->advances.assign(kSimpleEnd, 0.0);
    made->looked_up.assign(kSimpleEnd, false);
    fonts.push_back(std::move(made));
    return fonts.back()->raw.isValid() ? fonts.back().get() : nullptr;
}

// Glyphs and pen positions (from 0) of `text`; false when it is not simple.
bool LayOutSimpleText(SSimpleFont& font, QStringView text, QList<quint32>& glyphs, QList<QPointF>& positions,
                      qreal& width) {
    glyphs.resize(text.size());
    positions.resize(text.size());
    qreal x = 0.0;
    for (qsizetype idx = 0; idx < text.size(); ++idx) {
        const char16_t ch = text[idx].unicode();
        if (ch < kSimpleFirst || ch >= kSimpleEnd) {
            return false;
        }
        if (!font.looked_up[ch]) {
            const QChar one(ch);
            quint32 glyph = 0;
            int count = 1;
            if (font.raw.glyphIndexesForChars(&one, 1, &glyph, &count) && count == 1 && glyph != 0) {
                QPointF advance;
                font.raw.advancesForGlyphIndexes(&glyph, &advance, 1);
                font.advances[ch] = advance.x();
            }
            font.glyphs[ch] = glyph;
            font.looked_up[ch] = true;
        }
        if (font.glyphs[ch] == 0) {
            return false;
        }
        glyphs[idx] = font.glyphs[ch];
        positions[idx] = QPointF(x, 0.0);
        x += font.advances[ch];
    }
    width = x;
    return true;
}

} // namespace

int MeasureCellTextWidth(const QFont& font, QStringView text) {
    if (text.isEmpty()) {
        return 0;
    }
    SSimpleFont* simple = SimpleFontFor(font, nullptr);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal width = 0.0;
    if (simple == nullptr || !LayOutSimpleText(*simple, text, glyphs, positions, width)) {
        width = QFontMetricsF(font).horizontalAdvance(text.toString());
    }
    return static_cast<int>(std::ceil(width));
}

void SetCellIconLookup(CellIconLookup lookup) {
    g_icon_lookup = lookup;
}

void PaintSolidRect(QPainter& painter, const RECT& rect, COLORREF color) {
    // A default colour is no colour to fill with: the painter's background,
    // which the last fill left there, stands in.
    if (color != kDefaultColor) {
        painter.setBackground(QColorFromColorRef(color));
    }
    painter.fillRect(ToQRect(rect), painter.background().color());
}

void DrawSolidFrame(QPainter& painter, const RECT& rect, COLORREF color) {
    const QColor fill = QColorFromColorRef(color);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return;
    }
    painter.fillRect(QRect(rect.left, rect.top, 1, height), fill);
    painter.fillRect(QRect(rect.left, rect.top, width, 1), fill);
    painter.fillRect(QRect(rect.left, rect.bottom - 1, width, 1), fill);
    painter.fillRect(QRect(rect.right - 1, rect.top, 1, height), fill);
}

void DrawGradientBand(QPainter& painter, const RECT& rect, COLORREF color) {
    const int width = rect.right - rect.left;
    painter.fillRect(ToQRect(rect), QColorFromColorRef(kBandEndColor));
    const int span = (rect.bottom - rect.top) - 2;
    for (int y = 0; y <= span; y += 2) {
        const COLORREF band = RGB(static_cast<BYTE>(BlendChannel(GetRValue(color), GetRValue(kBandEndColor), y, span)),
                                  static_cast<BYTE>(BlendChannel(GetGValue(color), GetGValue(kBandEndColor), y, span)),
                                  static_cast<BYTE>(BlendChannel(GetBValue(color), GetBValue(kBandEndColor), y, span)));
        painter.fillRect(QRect(rect.left, rect.top + y, width, 2), QColorFromColorRef(band));
    }
}

bool RectsOverlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool IsCheckBoxTextChecked(const char16_t* text) {
    if (text == nullptr || text[0] == u'\0') {
        return false;
    }
    return text[0] != u'0' && text[0] != u'F' && text[0] != u'f';
}

QString CellLineText(const QFontMetrics& metrics, const SCellFormat& format, std::u16string_view text,
                     int inner_width) {
    int extent_width = 0;
    QString line = CutLongText(metrics, text, inner_width, &extent_width);
    // A number cut at either end would read as a different number; '#'
    // says plainly that the column is too narrow.
    if (extent_width > inner_width && format.number_format != 0) {
        return QString(kOverflowLength, u'#');
    }
    return line;
}

void DrawCellContent(QPainter& painter, const SCellFormat& format, const char16_t* text, const RECT& cell,
                     const RECT& visible) {
    RECT inner{cell.left + kCellTextMargin, cell.top, cell.right - kCellTextMargin, cell.bottom};
    if (!RectsOverlap(inner, visible)) {
        return;
    }
    painter.save();
    const int cell_height = cell.bottom - cell.top;
    if (format.icon != nullptr) {
        const bool has_lookup = TW_CHECK_OR_RECOVER(g_icon_lookup != nullptr,
                                                    "no cell icon lookup installed: the program installs one at "
                                                    "start-up (SetCellIconLookup), a test that draws icons its own");
        const int icon_size = cell_height - 2;
        if (has_lookup && icon_size > 0) {
            const QPixmap icon = g_icon_lookup(format.icon, icon_size);
            if (!icon.isNull()) {
                painter.drawPixmap(QRect(cell.left + 2, cell.top + 1, icon_size, icon_size), icon);
            }
        }
        inner.left += cell_height;
    }
    switch (format.GetEditor()) {
    case ECellEditor::DropDown:
        DrawComboButtonControl(painter,
                               QRect(cell.right - kEditorButtonWidth, cell.top, kEditorButtonWidth, cell_height));
        inner.right = cell.right - kEditorButtonWidth;
        break;
    case ECellEditor::CheckBox:
        DrawCheckBoxControl(painter, QRect(cell.left + 2, cell.top, kEditorButtonWidth, kEditorButtonWidth),
                            IsCheckBoxTextChecked(text));
        inner.left = cell.left + kCheckBoxTextLeft;
        break;
    case ECellEditor::Button:
        DrawPushButtonControl(painter, ToQRect(inner));
        break;
    default:
        break;
    }
    inner.bottom -= 1;
    if (format.text_color != kDefaultColor) {
        painter.setPen(QColorFromColorRef(format.text_color));
    }
    if (text == nullptr || text[0] == u'\0') {
        painter.restore();
        return;
    }

    const std::u16string_view view(text);
    const QFontMetrics metrics(painter.font());
    const int inner_width = inner.right - inner.left;
    const int inner_height = inner.bottom - inner.top;
    if ((format.flags & (kCellWrap | kCellEllipsis)) != 0) {
        // Wrapped text is laid out whole, so it is neither measured nor cut.
        QString shown;
        if ((format.flags & kCellWrap) == 0) {
            int extent_width = 0;
            shown = CutLongText(metrics, view, inner_width, &extent_width);
        } else {
            shown = QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
        }
        DrawTextInBox(painter, ToQRect(inner), shown, format, /*single_line=*/(format.flags & kCellEllipsis) != 0);
        painter.restore();
        return;
    }

    // One layout serves to measure and to draw: the simple path's glyph run,
    // else the shaped width of the whole text, kept when it is not cut.
    QString line;
    int line_width = 0;
    QGlyphRun simple_run;
    SSimpleFont* simple = painter.paintEngine() != nullptr && painter.paintEngine()->type() == QPaintEngine::Raster
                              ? SimpleFontFor(painter.font(), painter.device())
                              : nullptr;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal simple_width = 0.0;
    if (simple != nullptr && view.size() <= static_cast<std::size_t>(kLongTextLength) &&
        LayOutSimpleText(*simple, QStringView(view.data(), static_cast<qsizetype>(view.size())), glyphs, positions,
                         simple_width)) {
        line_width = qRound(simple_width);
        if (line_width > inner_width && format.number_format != 0) {
            line = QString(kOverflowLength, u'#');
            line_width = metrics.horizontalAdvance(line);
        } else {
            simple_run.setRawFont(simple->raw);
            simple_run.setGlyphIndexes(glyphs);
            simple_run.setPositions(positions);
        }
    } else {
        int extent_width = 0;
        line = CutLongText(metrics, view, inner_width, &extent_width);
        if (extent_width > inner_width && format.number_format != 0) {
            line = QString(kOverflowLength, u'#');
            line_width = metrics.horizontalAdvance(line);
        } else {
            line_width =
                line.size() == static_cast<qsizetype>(view.size()) ? extent_width : metrics.horizontalAdvance(line);
        }
    }
    int x = inner.left;
    switch (format.GetHorzAlign()) {
    case kCellAlignCenter:
        x = inner.left + inner_width / 2 - line_width / 2;
        break;
    case kCellAlignRight:
        x = inner.right - line_width;
        break;
    default:
        break;
    }
    int top = inner.top;
    switch (format.GetVertAlign()) {
    case kCellAlignVCenter:
        top = inner.top + inner_height / 2 + metrics.height() / 2 - metrics.height();
        break;
    case kCellAlignBottom:
        top = inner.bottom - metrics.height();
        break;
    default:
        break;
    }
    // Partly scrolled-in cells clip to what shows, so text never spills over
    // the neighbouring frozen columns.
    const QRect clip(QPoint(std::max(inner.left, visible.left), inner.top),
                     QPoint(std::min(inner.right, visible.right) - 1, inner.bottom - 1));
    if (!clip.isEmpty()) {
        ClipTo(painter, clip);
        if (!simple_run.isEmpty()) {
            painter.drawGlyphRun(QPointF(x, top + metrics.ascent()), simple_run);
        } else {
            painter.drawText(QPoint(x, top + metrics.ascent()), line);
        }
    }
    painter.restore();
}

int MeasureCellGlyphs(const char16_t* glyphs) {
    // The same walk as DrawCellGlyphs: each code takes a box and a gap, a
    // '-' may pair with a partner, a '.' moves the next box further right.
    int box_left = 2;
    const char16_t* at = glyphs != nullptr ? glyphs : u"";
    for (; *at != u'\0' && *at != u'\n'; ++at) {
        if (*at == u'-' && at[1] != u'\0' && at[1] != u'\n') {
            ++at;
        }
        int shift = 0;
        if (at[1] == u'.') {
            ++at;
            shift = kGlyphDotShift;
        }
        box_left += kGlyphBoxSize + kGlyphGap + shift;
    }
    return box_left;
}

void DrawCellGlyphs(QPainter& painter, const SCellFormat& format, const char16_t* glyphs, const RECT& cell) {
    painter.save();
    const QColor mark = QColorFromColorRef(kGlyphMarkColor);
    const QColor bar = QColorFromColorRef(kGlyphBarColor);
    PaintSolidRect(painter, cell, format.back_color);
    const QColor back = painter.background().color();
    painter.setPen(mark);

    const int cell_height = cell.bottom - cell.top;
    const int middle = cell.bottom - cell_height / 2;
    const int box_top = middle - 5;
    int box_left = cell.left + 2;
    int box_right = box_left + kGlyphBoxSize;
    bool dot_drawn = false;
    const char16_t* at = glyphs != nullptr ? glyphs : u"";
    for (; *at != u'\0' && *at != u'\n'; ++at) {
        box_right = std::min<int>(box_right, cell.right - 1);
        const QRect box(QPoint(box_left, box_top), QPoint(box_right - 1, box_top + kGlyphBoxSize - 1));
        switch (*at) {
        case u'+':
        case u'-':
            if (box.isValid()) {
                painter.fillRect(box, painter.brush());
                painter.fillRect(QRect(box.left(), box.top(), box.width(), 1), mark);
                painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), mark);
                painter.fillRect(QRect(box.left(), box.top(), 1, box.height()), mark);
                painter.fillRect(QRect(box.right(), box.top(), 1, box.height()), mark);
            }
            painter.fillRect(QRect(box_left + 2, box_top + 4, 5, 1), bar);
            if (*at == u'+') {
                painter.fillRect(QRect(box_left + 4, box_top + 2, 1, 5), bar);
            } else if (at[1] != u'\0' && at[1] != u'\n') {
                // The partner character of a '-' only pairs it; a line feed
                // or the end is never taken, so the caption stays.
                ++at;
            }
            break;
        case u'^':
            if (format.back_color != kDefaultColor) {
                const QPolygon corner({QPoint(cell.left, cell.bottom - 1 - kTriangleSize),
                                       QPoint(cell.left, cell.bottom - 1),
                                       QPoint(cell.left + kTriangleSize, cell.bottom - 1)});
                painter.save();
                painter.setBrush(QColorFromColorRef(format.back_color));
                painter.drawPolygon(corner);
                painter.restore();
                DrawRaisedInnerEdge(painter, ToQRect(cell));
            }
            break;
        case u'|':
            // A one-pixel dotted line: every other row (even device rows) in
            // the mark colour, the rows between in the background, so lines of
            // neighbouring rows join up into one dotted line.
            for (int y = cell.top; y < cell.bottom - 1; ++y) {
                painter.fillRect(QRect(box_left + 4, y, 1, 1), (y % 2 == 0) ? mark : back);
            }
            break;
        default:
            break;
        }
        int shift = 0;
        if (at[1] == u'.') {
            ++at;
            painter.fillRect(QRect(box_right + 2, box_top + 3, kGlyphDotSize, kGlyphDotSize), mark);
            dot_drawn = true;
            shift = kGlyphDotShift;
        }
        box_left = box_right + kGlyphGap + shift;
        box_right = box_left + kGlyphBoxSize;
    }
    painter.fillRect(QRect(cell.right - 1, cell.top, 1, cell_height), mark);
    if (*at == u'\n' && !dot_drawn) {
        if (format.text_color != kDefaultColor) {
            painter.setPen(QColorFromColorRef(format.text_color));
        }
        const QRect caption(QPoint(box_left, cell.top), QPoint(cell.right - 1, cell.bottom - 1));
        DrawTextInBox(painter, caption, QString::fromUtf16(at + 1), format, /*single_line=*/true);
    }
    painter.restore();
}
