/*
 * Paints the parts of controls through a QPainter, taking RECTs and theme rows or COLORREFs that
 * small helpers turn into Qt types. The box routines lay down fills and one-pixel edges first and
 * put text on top, and buttons hand their caption to DrawPrettyText. That function aligns a single
 * line by first calling itself in measuring mode, then lets a KPrettyText walk the text once,
 * applying tags and breaking lines on the way. Measuring and drawing share that walk, so they
 * cannot drift apart. Link rectangles found by one call feed the hover test of the next, so the
 * caller has to keep that array between calls.
 */
#include "dui/ui_render.h"

#include <QFontMetrics>
#include <QPen>

#include <algorithm>
#include <vector>

#include "foundation/colors.h"
#include "foundation/gui/glyph_drawing.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/theme_colors.h"
#include "platform/gui/qt_color.h"

namespace {

// Theme rows the routines use.
constexpr int kColorBackground = 0;
constexpr int kColorText = 1;
constexpr int kColorBack80 = 28;
constexpr int kColorBorderLight = 35;
constexpr int kColorBorderDark = 36;
constexpr int kColorItemSelectBack = 37;
constexpr int kColorGrayText = 39;
constexpr int kColorHotBack = 44;
constexpr int kColorFocusBack = 45;
// An unvisited link.
constexpr COLORREF kLinkColor = 0xFF0000;
// The state bit that greys an edit's text besides "disabled".
constexpr UINT kEditGreyState = 0x40;
// The width measuring calls are given: anything this wide or wider reports
// the text's own width.
constexpr int kMeasureWidth = 9999;

QColor ThemeQColor(int index) {
    return QColorFromColorRef(ThemeColorByIndex(index));
}

// RECT's right and bottom lie one past the last pixel, so the QRect is built from width and
// height; its own right() and bottom() then come out one smaller than the RECT's.
QRect ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

QString ToQ(const char16_t* text, int length) {
    return QString::fromUtf16(text, length);
}

int TextWidth(int font_index, const char16_t* text, int length) {
    return QFontMetrics(UiFontByIndex(font_index)).horizontalAdvance(ToQ(text, length));
}

// Left and top are the fallbacks because DT_LEFT and DT_TOP are zero and cannot be tested as bits.
// DT_SINGLELINE wins over DT_WORDBREAK when both are set.
int QtAlignment(UINT format) {
    int flags = 0;
    if ((format & DT_CENTER) != 0) {
        flags |= Qt::AlignHCenter;
    } else if ((format & DT_RIGHT) != 0) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignLeft;
    }
    flags |= (format & DT_VCENTER) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
    if ((format & DT_SINGLELINE) != 0) {
        flags |= Qt::TextSingleLine;
    } else if ((format & DT_WORDBREAK) != 0) {
        flags |= Qt::TextWordWrap;
    }
    // The sense is inverted: DrawText treats '&' as a prefix unless told not to, while Qt does so
    // only when asked.
    if ((format & DT_NOPREFIX) == 0) {
        flags |= Qt::TextShowMnemonic;
    }
    return flags;
}

} // namespace

void FillThemeRect(QPainter& dc, const RECT& rect, int color_index) {
    dc.fillRect(ToQRect(rect), ThemeQColor(color_index));
}

void FillColorRect(QPainter& dc, const RECT& rect, COLORREF color) {
    // The sentinel is compared with the whole value, before the mask below drops the top byte.
    if (color == UICOLOR_NONE) {
        return;
    }
    dc.fillRect(ToQRect(rect), QColorFromColorRef(color & 0xFFFFFF));
}

void DrawHorzLine(QPainter& dc, int x, int y, int width, COLORREF color) {
    dc.fillRect(QRect(x, y, width, 1), QColorFromColorRef(color & 0xFFFFFF));
}

// The state bits are ranked focused, hot, selected, and the first one set replaces the given
// outline; a caller that wants its own outline kept passes 0. The fill goes down first because the
// edges lie on the rectangle's outermost pixels and would be covered by it.
void DrawFrame(QPainter& dc, const RECT& rect, int outline_index, int fill_index, UINT state) {
    if (fill_index != UICOLOR_NOFILL) {
        FillThemeRect(dc, rect, fill_index);
    }
    int outline = outline_index;
    if ((state & UISTATE_FOCUSED) != 0) {
        outline = kColorFocusBack;
    } else if ((state & UISTATE_HOT) != 0) {
        outline = kColorHotBack;
    } else if ((state & UISTATE_SELECTED) != 0) {
        outline = kColorItemSelectBack;
    }
    const QColor color = ThemeQColor(outline);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return;
    }
    // Four one-pixel edges: left, top, right - 1 and bottom - 1.
    dc.fillRect(QRect(rect.left, rect.top, 1, height), color);
    dc.fillRect(QRect(rect.left, rect.top, width, 1), color);
    dc.fillRect(QRect(rect.right - 1, rect.top, 1, height), color);
    dc.fillRect(QRect(rect.left, rect.bottom - 1, width, 1), color);
}

void DrawStatusbarFrame(QPainter& dc, const RECT& rect) {
    DrawFrame(dc, rect, kColorBorderDark, kColorBackground, 0);
}

int DrawThemeText(QPainter* dc, RECT& rect, const char16_t* text, const int* flag_word, int color_index, int fill_index,
                  UINT format) {
    const QFont& font = UiFontByIndex(kUiFontMessage);
    const QString string = QString::fromUtf16(text);
    // Measuring returns before anything is painted, which is why a null painter is fine here. Only
    // the size of the bounds is used: the rectangle keeps its left and top corner and gets a new
    // right and bottom.
    if ((format & DT_CALCRECT) != 0) {
        const QRect bounds =
            QFontMetrics(font).boundingRect(QRect(rect.left, rect.top, kMeasureWidth, kMeasureWidth),
                                            QtAlignment(format & ~(DT_CENTER | DT_RIGHT | DT_VCENTER)), string);
        rect.right = rect.left + bounds.width();
        rect.bottom = rect.top + bounds.height();
        return rect.right - rect.left;
    }
    if (dc == nullptr) {
        return rect.right - rect.left;
    }
    if (fill_index != UICOLOR_NOFILL) {
        FillThemeRect(*dc, rect, fill_index);
    }
    // A nonzero flag word suppresses only the text; the background above has been filled by then.
    if (flag_word == nullptr || *flag_word == 0) {
        dc->save();
        dc->setFont(font);
        dc->setPen(ThemeQColor(color_index));
        const QRect box = ToQRect(rect);
        QString shown = string;
        // The text is shortened to the box before drawing, since the alignment flags carry no
        // request for an ellipsis.
        if ((format & DT_END_ELLIPSIS) != 0) {
            shown = QFontMetrics(font).elidedText(string, Qt::ElideRight, box.width());
        }
        dc->drawText(box, QtAlignment(format), shown);
        dc->restore();
    }
    return rect.right - rect.left;
}

void DrawEditFrame(QPainter& dc, const RECT& rect, const char16_t* text, UINT state, UINT format, bool frame_only) {
    DrawFrame(dc, rect, kColorBorderDark, kColorBackground, state);
    if (frame_only) {
        return;
    }
    // Either bit alone is enough to grey the text.
    const int color = (state & (kEditGreyState | UISTATE_DISABLED)) != 0 ? kColorGrayText : kColorText;
    // The text keeps clear of the one-pixel frame, by 3 pixels at the sides and 2 above and below.
    RECT text_rect{rect.left + 3, rect.top + 2, rect.right - 3, rect.bottom - 2};
    dc.save();
    dc.setFont(UiFontByIndex(kUiFontMessage));
    dc.setPen(ThemeQColor(color));
    // Long text is neither wrapped nor shortened, so the clip keeps it off the frame; intersecting
    // respects a clip the caller has already set.
    dc.setClipRect(ToQRect(text_rect), Qt::IntersectClip);
    // DT_NOPREFIX is forced so that an '&' in the content shows as itself and does not underline
    // the next character.
    dc.drawText(ToQRect(text_rect), QtAlignment(format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX),
                QString::fromUtf16(text));
    dc.restore();
}

void DrawButton(QPainter& dc, const RECT& rect, const char16_t* text, const SIconPair*, int pad_left, int pad_top,
                int pad_right, int pad_bottom, UINT state, UINT text_style) {
    int outline = kColorBorderLight;
    int fill = kColorBackground;
    int text_color = kColorText;
    // Disabled is tested first, so a disabled button keeps its plain face even when the pushed or
    // hot bit is set as well.
    if ((state & UISTATE_DISABLED) != 0) {
        text_color = kColorGrayText;
    } else if ((state & UISTATE_PUSHED) != 0) {
        outline = kColorBorderDark;
        fill = kColorText;
        text_color = kColorBackground;
    } else if ((state & UISTATE_HOT) != 0) {
        outline = kColorHotBack;
    }
    // The state is passed on, so a focus, hot or selected bit still overrides the outline chosen
    // above. The frame is drawn without a fill because the face is painted separately, one pixel
    // further in.
    DrawFrame(dc, rect, outline, UICOLOR_NOFILL, state);
    const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    FillThemeRect(dc, inner, fill);
    // The padding counts from two pixels inside the edge: with rect.left 0 and pad_left 4,
    // inner.left is 1 and the text starts at 6. A local rectangle is needed because DrawPrettyText
    // moves the one it is given.
    RECT text_rect{inner.left + 1 + pad_left, inner.top + 1 + pad_top, inner.right - 1 - pad_right,
                   inner.bottom - 1 - pad_bottom};
    DrawPrettyText(&dc, text_rect, text, text_color, text_style | DT_SINGLELINE, nullptr, nullptr, nullptr);
}

void DrawToolButton(QPainter& dc, const RECT& rect, const char16_t* text, const SIconPair*, UINT state, UINT text_style,
                    int pad_horizontal, int pad_vertical) {
    // Pushed outranks hot, and hot outranks focus, which shows only when the button is not
    // disabled. With none of these nothing is painted behind the text, so the parent's background
    // stays visible. State 0 goes to DrawFrame to keep it from replacing the outline picked here.
    if ((state & UISTATE_PUSHED) != 0) {
        DrawFrame(dc, rect, kColorText, kColorBack80, 0);
    } else if ((state & UISTATE_HOT) != 0) {
        DrawFrame(dc, rect, kColorHotBack, kColorHotBack, 0);
    } else if ((state & (UISTATE_FOCUSED | UISTATE_DISABLED)) == UISTATE_FOCUSED) {
        DrawFrame(dc, rect, kColorFocusBack, kColorBackground, 0);
    }
    RECT text_rect{rect.left + pad_horizontal, rect.top + pad_vertical, rect.right - pad_horizontal,
                   rect.bottom - pad_vertical};
    DrawPrettyText(&dc, text_rect, text, kColorText, text_style, nullptr, nullptr, nullptr);
}

void DrawGlyph(QPainter& dc, const RECT& rect, char16_t glyph, int color_index) {
    const QColor color = ThemeQColor(color_index);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    switch (glyph) {
    case u'7': {
        // Rows of 7, 5, 3 and 1 pixels narrowing downwards, two bars above.
        const int x0 = rect.left + (width - 7) / 2;
        // In a 16 by 16 rectangle at the origin x0 is 4 and y0 is 10: the arrow's rows lie at y 10
        // to 13, shrinking from 7 pixels to 1, and the bars at y 8 and 6.
        const int y0 = rect.bottom - height / 2 + 2;
        for (int row = 0; row < 4; ++row) {
            dc.fillRect(QRect(x0 + row, y0 + row, 7 - 2 * row, 1), color);
        }
        dc.fillRect(QRect(x0, y0 - 2, 7, 1), color);
        dc.fillRect(QRect(x0, y0 - 4, 7, 1), color);
        return;
    }
    case u'a': {
        DrawFrame(dc, rect, color_index, UICOLOR_NOFILL, 0);
        // The frame follows the whole rectangle, but the tick is laid out in a 20 by 20 box
        // centred in it, so it does not scale with the control.
        const int box_left = rect.left + (width - 20) / 2;
        const int box_top = rect.top + (height - 20) / 2;
        dc.save();
        dc.setRenderHint(QPainter::Antialiasing, false);
        dc.setPen(ThemePenByIndex(color_index));
        const QPoint first[] = {QPoint(box_left + 6, box_top + 9), QPoint(box_left + 8, box_top + 11),
                                QPoint(box_left + 13, box_top + 6)};
        // The same stroke one pixel lower makes the tick two pixels thick; antialiasing is off so
        // that the two lines meet without blurring.
        const QPoint second[] = {QPoint(box_left + 6, box_top + 10), QPoint(box_left + 8, box_top + 12),
                                 QPoint(box_left + 13, box_top + 7)};
        dc.drawPolyline(first, 3);
        dc.drawPolyline(second, 3);
        dc.restore();
        return;
    }
    case u'3':
        DrawMarlettGlyph(dc, EMarlettGlyph::ArrowLeft, ToQRect(rect), color);
        return;
    case u'4':
        DrawMarlettGlyph(dc, EMarlettGlyph::ArrowRight, ToQRect(rect), color);
        return;
    case u'5':
        DrawMarlettGlyph(dc, EMarlettGlyph::ArrowUp, ToQRect(rect), color);
        return;
    case u'6':
        DrawMarlettGlyph(dc, EMarlettGlyph::ArrowDown, ToQRect(rect), color);
        return;
    default:
        dc.save();
        dc.setFont(UiFontByIndex(kUiFontGlyph));
        dc.setPen(color);
        dc.drawText(ToQRect(rect), Qt::AlignCenter | Qt::TextSingleLine, QString(QChar(glyph)));
        dc.restore();
        return;
    }
}

namespace {

// The pretty-text renderer walks the text once with a pen position (x, y),
// a current font and colours, and breaks lines itself: tags change the
// state, blanks are drawn alone, and runs of other characters are measured
// until they reach the right edge, where they are cut after a blank (word
// break), shortened for an ellipsis, or drawn clipped.
class KPrettyText {
public:
    KPrettyText(QPainter* dc, RECT& rect, const char16_t* text, int color_index, UINT format, RECT* links,
                int* link_count, const POINT* mouse)
        : m_dc(dc), m_rect(rect), m_text(text), m_format(format), m_links(links), m_mouse(mouse) {
        // Without both an array and a count the capacity is 0, so no link is recorded or tested; a
        // negative count is treated as 0 too.
        m_capacity = links != nullptr && link_count != nullptr ? std::max(*link_count, 0) : 0;
        // The old rectangles are copied because CloseTag writes the new ones into the same array
        // while later links still need their old ones for the hover test.
        m_previous.assign(links, links + m_capacity);
        m_link_count = link_count;
        m_base_color = ThemeColorByIndex(color_index);
        m_color = m_base_color;
        m_draw = (format & DT_CALCRECT) == 0;
    }

    void Run();

private:
    // Font index and metrics have to change together: widths are measured with the first, line
    // heights and the estimate in RunEnd come from the second.
    void SelectFont(int index) {
        m_font = index;
        m_tm = UiTextMetricsByIndex(index);
    }
    int LineHeightOf() const {
        return m_tm.tmHeight + m_tm.tmExternalLeading;
    }
    // A larger font makes the current line taller, and going back to a smaller one leaves it so,
    // since the large text still stands on that line.
    void RaiseLineHeight() {
        m_line_height = std::max(m_line_height, LineHeightOf());
    }
    int Width(size_t start, size_t end) const {
        return TextWidth(m_font, m_text + start, static_cast<int>(end - start));
    }
    void DrawRun(int x, size_t start, size_t end);
    void OpenTag(char16_t tag, std::u16string_view argument);
    void CloseTag(char16_t tag);
    bool IsOpeningTag(size_t pos) const;
    bool IsClosingTag(size_t pos) const;
    size_t PastTagEnd(size_t pos) const;
    size_t RunEnd(size_t start, int& width, bool& cut);

    QPainter* m_dc;
    // Refers to the caller's rectangle, so a measured size written here reaches the caller.
    RECT& m_rect;
    // Offsets passed to DrawRun and Width count from this pointer. Run swaps it briefly to draw
    // text of its own and must put it back.
    const char16_t* m_text;
    UINT m_format;
    RECT* m_links;
    const POINT* m_mouse;
    int* m_link_count = nullptr;
    int m_capacity = 0;
    std::vector<RECT> m_previous;
    bool m_draw = true;
    COLORREF m_base_color = 0;
    COLORREF m_color = 0;
    bool m_opaque = false;
    COLORREF m_back_color = 0;
    COLORREF m_saved_back_color = 0;
    int m_font = kUiFontMessage;
    STextMetrics m_tm;
    int m_x = 0;
    int m_y = 0;
    // Distance from the left edge at which following lines start; set by <x> and by an image at
    // the start of a line, cleared by <p>.
    int m_indent = 0;
    int m_line_height = 0;
    POINT m_link_start{0, 0};
    int m_links_found = 0;
    // An image at the start of a line does not raise the line height, so its lower end is kept for
    // the final measured height.
    int m_image_bottom = 0;
};

// Needs pos to be on a character, not the terminator, as it reads one further. The third character
// is read only after a letter was found, so a short text is not overrun. "<b>" and "<b " open a
// tag; "<br>" does not and is drawn as text.
bool KPrettyText::IsOpeningTag(size_t pos) const {
    const char16_t letter = m_text[pos + 1];
    if (m_text[pos] != u'<' || letter < u'a' || letter > u'z') {
        return false;
    }
    return m_text[pos + 2] == u' ' || m_text[pos + 2] == u'>';
}

bool KPrettyText::IsClosingTag(size_t pos) const {
    if (m_text[pos] != u'<' || m_text[pos + 1] != u'/') {
        return false;
    }
    const char16_t letter = m_text[pos + 2];
    return letter >= u'a' && letter <= u'z';
}

// An unclosed tag swallows the rest of the text: the scan stops at the terminator and returns its
// position, which ends the loop in Run.
size_t KPrettyText::PastTagEnd(size_t pos) const {
    while (m_text[pos] != u'\0' && m_text[pos] != u'>') {
        ++pos;
    }
    return m_text[pos] == u'>' ? pos + 1 : pos;
}

void KPrettyText::DrawRun(int x, size_t start, size_t end) {
    // The pen position is left alone; the caller advances it, so measuring moves exactly as
    // drawing does.
    if (!m_draw || m_dc == nullptr || end <= start) {
        return;
    }
    const QFont& font = UiFontByIndex(m_font);
    const QString run = ToQ(m_text + start, static_cast<int>(end - start));
    m_dc->save();
    m_dc->setClipRect(ToQRect(m_rect), Qt::IntersectClip);
    if (m_opaque) {
        const int width = QFontMetrics(font).horizontalAdvance(run);
        m_dc->fillRect(QRect(x, m_y, width, m_tm.tmHeight), QColorFromColorRef(m_back_color & 0xFFFFFF));
    }
    m_dc->setFont(font);
    m_dc->setPen(QColorFromColorRef(m_color & 0xFFFFFF));
    // drawText takes the baseline at this overload, while m_y is the top of the line, hence the
    // ascent.
    m_dc->drawText(QPoint(x, m_y + QFontMetrics(font).ascent()), run);
    m_dc->restore();
}

void KPrettyText::OpenTag(char16_t tag, std::u16string_view argument) {
    switch (tag) {
    case u'a': {
        // This link's rectangle is not known until its closing tag, so the test uses the one
        // recorded under the same number last time. Links beyond the capacity are never drawn hot.
        const bool hot = m_mouse != nullptr && m_links_found < m_capacity &&
                         ::PtInRect(&m_previous[static_cast<size_t>(m_links_found)], *m_mouse);
        m_color = hot ? ThemeColorByIndex(kColorHotBack) : kLinkColor;
        SelectFont(kUiFontUnderline);
        RaiseLineHeight();
        m_link_start = POINT{m_x, m_y};
        return;
    }
    case u'b':
        SelectFont(kUiFontBold);
        RaiseLineHeight();
        return;
    case u'c':
    case u'd': {
        // The argument is a view into the text with no terminator of its own, so it is copied,
        // without blanks, before ParseColor gets it.
        std::u16string spec;
        for (char16_t ch : argument) {
            if (ch != u' ') {
                spec.push_back(ch);
            }
        }
        const COLORREF color = ParseColor(spec.c_str());
        if (tag == u'c') {
            m_color = color;
            return;
        }
        // Just one earlier background is remembered, so <d> tags nest no deeper than that.
        m_saved_back_color = m_back_color;
        m_back_color = color;
        m_opaque = true;
        return;
    }
    case u'f':
        // An argument without digits parses as 0 and selects font 0.
        SelectFont(UiParseTagNumber(argument));
        RaiseLineHeight();
        return;
    case u'h':
        if (m_draw && m_dc != nullptr) {
            m_dc->save();
            m_dc->setPen(ThemePenByIndex(kColorGrayText));
            m_dc->drawLine(m_x, m_y + 5, m_rect.right - m_indent, m_y + 5);
            m_dc->restore();
        }
        m_line_height = 12;
        return;
    case u'i': {
        std::u16string_view spec = argument;
        if (!spec.empty() && spec.front() == u' ') {
            spec.remove_prefix(1);
        }
        const SIconPair* image = ImageFromSpec(spec);
        const int width = image != nullptr ? image->width : 0;
        if (m_draw && m_dc != nullptr && image != nullptr) {
            m_dc->drawPixmap(QRect(m_x, m_y, image->width, image->height), image->icon);
        }
        // An image at the start of a line becomes a margin: text runs beside it and later lines
        // are indented past it. For a 16 pixel image that is 16 + 2 = 18. Further along a line it
        // raises the line height instead.
        if (m_x == m_rect.left) {
            m_indent = width + width / 8;
        } else {
            m_line_height = std::max(m_line_height, width);
        }
        m_x += width + width / 8;
        m_image_bottom = m_y + width;
        return;
    }
    case u'p':
        // The break itself happens in Run, which sees the pen at the right edge on its next pass
        // and starts a line; in single-line text it stops there. The height is taken before the
        // font is reset, so it still counts the font of the ending line, plus 5 pixels of spacing.
        m_x = m_rect.right;
        m_indent = 0;
        m_line_height = std::max(m_line_height, LineHeightOf()) + 5;
        SelectFont(kUiFontMessage);
        m_color = m_base_color;
        return;
    case u'x':
        m_indent = UiParseTagNumber(argument);
        // The pen moves forward to the indent but never back: with left 10 and <x 30>, a pen at 25
        // goes to 40 and one at 60 stays.
        m_x = std::max(m_x, static_cast<int>(m_rect.left + m_indent));
        return;
    default:
        return;
    }
}

// Closing a tag returns to the message font or the base colour, not to what an enclosing tag had
// set: in "<b><f 2>x</f>y</b>" the y is no longer bold.
void KPrettyText::CloseTag(char16_t tag) {
    switch (tag) {
    case u'a':
        if (m_links_found < m_capacity) {
            // Recorded before the font is reset, because the height is that of the link's own
            // font.
            m_links[m_links_found++] = RECT{m_link_start.x, m_link_start.y, m_x, m_y + LineHeightOf()};
        }
        m_color = m_base_color;
        SelectFont(kUiFontMessage);
        return;
    case u'b':
    case u'f':
        SelectFont(kUiFontMessage);
        return;
    case u'c':
        m_color = m_base_color;
        return;
    case u'd':
        m_back_color = m_saved_back_color;
        m_opaque = false;
        return;
    default:
        return;
    }
}

// The end of the run that starts at `start`: before a line feed, '&' or a
// '<', or where it crosses the right edge. `width` is the run's width and
// `cut` tells whether it was shortened at a blank or for an ellipsis.
size_t KPrettyText::RunEnd(size_t start, int& width, bool& cut) {
    auto ends_run = [this](size_t pos) {
        const char16_t ch = m_text[pos];
        return ch == u'\0' || ch == u'\n' || ch == u'&' || ch == u'<';
    };
    const int right = m_rect.right;
    const int estimate = std::max(m_tm.tmMaxCharWidth, 1);
    // A run takes at least one character, whatever it is. That lets a '<' that opens no tag be
    // drawn as text and guarantees that Run moves on.
    size_t end = start + 1;
    // Cheap growth while the widest characters would still fit.
    while (!ends_run(end) && m_x + static_cast<int>(end + 1 - start) * estimate < right) {
        ++end;
    }
    // The loop above did not look for blanks, so the accepted part is searched for the last one
    // here. The value is the position after it, and 0 means none.
    size_t after_blank = 0;
    for (size_t pos = start; pos < end; ++pos) {
        if (m_text[pos] == u' ') {
            after_blank = pos + 1;
        }
    }
    width = Width(start, end);
    // From here each character is measured, until one reaches or crosses the edge; that one is
    // included in the run.
    while (!ends_run(end) && m_x + width < right) {
        if (m_text[end] == u' ') {
            after_blank = end + 1;
        }
        ++end;
        width = Width(start, end);
    }
    cut = false;
    if (m_x + width < right) {
        return end;
    }
    // Word break is tried before the ellipsis. A word with no blank before the edge is split at
    // the character that crosses it, and DrawRun's clip hides the excess.
    if ((m_format & DT_WORDBREAK) != 0 && after_blank > start) {
        end = after_blank;
        cut = true;
    } else if ((m_format & DT_END_ELLIPSIS) != 0 && end - start > 2) {
        end -= 2;
        cut = true;
    }
    width = Width(start, end);
    return end;
}

void KPrettyText::Run() {
    SelectFont(kUiFontMessage);
    m_line_height = LineHeightOf();
    m_x = m_rect.left;
    m_y = m_rect.top;
    m_link_start = POINT{m_x, m_y};
    const bool single_line = (m_format & DT_SINGLELINE) != 0;
    size_t pos = 0;
    while (m_text[pos] != u'\0') {
        const char16_t ch = m_text[pos];
        // Reaching the right edge and a line feed share this branch, but only the line feed is
        // consumed; after a wrap pos already points at the next text.
        if (m_x >= m_rect.right || ch == u'\n') {
            if (single_line) {
                break;
            }
            if (ch == u'\n') {
                ++pos;
            }
            m_x = m_rect.left + m_indent;
            m_y += m_line_height - m_tm.tmDescent;
            // A link still open at a break is restarted here, so its recorded rectangle covers its
            // part on the last line.
            m_link_start = POINT{m_x, m_y};
            m_line_height = LineHeightOf();
            // Without this an indent as wide as the rectangle would put each new line at the edge
            // again, and the loop would go on without consuming text.
            if (m_x >= m_rect.right) {
                break;
            }
            // Blanks at a break are dropped so that the new line starts flush with its margin.
            while (m_text[pos] == u' ') {
                ++pos;
            }
            continue;
        }
        if (IsOpeningTag(pos)) {
            const char16_t tag = m_text[pos + 1];
            size_t arg_start = pos + 2;
            const size_t tag_end = PastTagEnd(pos);
            // The argument excludes the closing '>' where there is one. For "<x 20>" at 0, tag_end
            // is 6, arg_end 5 and arg_start 3, which leaves "20".
            const size_t arg_end = m_text[tag_end - 1] == u'>' ? tag_end - 1 : tag_end;
            // The blank is left in place for <i>, whose branch in OpenTag strips it.
            if (m_text[arg_start] == u' ' && tag != u'i') {
                ++arg_start;
            }
            OpenTag(tag, std::u16string_view(m_text + arg_start, arg_end - std::min(arg_start, arg_end)));
            pos = tag_end;
            continue;
        }
        if (IsClosingTag(pos)) {
            CloseTag(m_text[pos + 2]);
            pos = PastTagEnd(pos);
            continue;
        }
        if (ch == u'&' && (m_format & DT_NOPREFIX) == 0) {
            // The next character is drawn over an underscore.
            static const char16_t kUnderscore[] = u"_";
            // DrawRun indexes m_text, so the underscore is drawn by pointing m_text at it for one
            // call. The pen does not advance, which puts the next character on the same spot.
            const char16_t* saved = m_text;
            m_text = kUnderscore;
            DrawRun(m_x, 0, 1);
            m_text = saved;
            ++pos;
            continue;
        }
        // An '&' gets here only with DT_NOPREFIX, as a literal. Taking blanks singly means a run
        // never begins with one, so a cut after a blank always leaves a word in the run.
        if (ch == u' ' || ch == u'&') {
            DrawRun(m_x, pos, pos + 1);
            m_x += Width(pos, pos + 1);
            ++pos;
            continue;
        }
        int width = 0;
        bool cut = false;
        const size_t end = RunEnd(pos, width, cut);
        const int run_x = m_x;
        DrawRun(run_x, pos, end);
        if (cut && (m_format & DT_END_ELLIPSIS) != 0 && m_draw && m_dc != nullptr) {
            static const char16_t kEllipsis[] = u"...";
            const char16_t* saved = m_text;
            m_text = kEllipsis;
            // The dots start 10 pixels before the right edge, whatever the length of the shortened
            // run, and the clip in DrawRun trims them there.
            DrawRun(m_rect.right - 10, 0, 3);
            m_text = saved;
        }
        // A cut run sends the pen past the right edge, so the next pass starts a new line or, in
        // single-line text, stops; otherwise the pen moves on by the run's width.
        m_x = (cut ? static_cast<int>(m_rect.right) : run_x) + width;
        pos = end;
    }
    // Slots left over from an earlier call are emptied, and since an empty rectangle contains no
    // point, they cannot match the mouse.
    for (int idx = m_links_found; idx < m_capacity; ++idx) {
        m_links[idx] = RECT{0, 0, 0, 0};
    }
    if (m_link_count != nullptr && m_links != nullptr) {
        *m_link_count = m_links_found;
    }
    if (!m_draw) {
        m_rect.bottom = std::max(m_y + m_line_height, m_image_bottom);
        // A right edge below 9999 is taken as the caller's wrapping width and kept. Otherwise it
        // becomes the pen's final x, plus 3 pixels if the walk stopped before the end of the text.
        if (m_rect.right >= kMeasureWidth) {
            m_rect.right = m_x + (m_text[pos] != u'\0' ? 3 : 0);
        }
    }
}

} // namespace

int UiParseTagNumber(std::u16string_view text) {
    int number = 0;
    size_t pos = 0;
    while (pos < text.size() && text[pos] == u' ') {
        ++pos;
    }
    // The limit is tested before each digit, so the result stays below 1000000 and cannot
    // overflow: " 42px" gives 42, "1234567" gives 123456, and "-5" gives 0.
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9' && number < 100000) {
        number = number * 10 + (text[pos] - u'0');
        ++pos;
    }
    return number;
}

// Empty rectangles and null text return early, leaving the links and their count as they were;
// this holds for measuring too, so a caller must pass a rectangle with some area. Centre, right
// and vertical alignment take effect only together with DT_SINGLELINE, and they change the
// caller's rectangle.
void DrawPrettyText(QPainter* dc, RECT& rect, const char16_t* text, int color_index, UINT format, RECT* links,
                    int* link_count, const POINT* mouse) {
    if (::IsRectEmpty(&rect) || text == nullptr) {
        return;
    }
    const bool measuring = (format & DT_CALCRECT) != 0;
    if (!measuring && dc == nullptr) {
        return;
    }
    if ((format & DT_SINGLELINE) != 0 && !measuring) {
        RECT measured{0, 0, kMeasureWidth, 100};
        // DT_CALCRECT keeps this inner call from recursing again. The links are withheld so that
        // the measuring pass does not overwrite the previous rectangles before the real pass has
        // tested them.
        DrawPrettyText(nullptr, measured, text, color_index, format | DT_CALCRECT, nullptr, nullptr, nullptr);
        const int measured_width = measured.right - measured.left;
        const int measured_height = measured.bottom - measured.top;
        if ((format & DT_VCENTER) != 0) {
            // For a rectangle from 0 to 30 and text 14 high, top becomes 15 - 7 = 8 and bottom 22.
            rect.top = rect.top + (rect.bottom - rect.top) / 2 - measured_height / 2;
            rect.bottom = rect.top + measured_height;
        }
        // The whole rectangle is shifted and keeps its width: 0 to 100 with text 40 wide moves by
        // 50 - 20 = 30. Right alignment moves only the left edge, here to 60.
        if ((format & DT_CENTER) != 0) {
            ::OffsetRect(&rect, (rect.right - rect.left) / 2 - measured_width / 2, 0);
        }
        if ((format & DT_RIGHT) != 0) {
            rect.left = rect.right - measured_width;
        }
    }
    if (dc != nullptr) {
        dc->save();
    }
    KPrettyText renderer(dc, rect, text, color_index, format, links, link_count, mouse);
    renderer.Run();
    if (dc != nullptr) {
        dc->restore();
    }
}
