/*
 * Paints a tree layout, on screen or on a printer, and wraps it in a scrolling window. Boxes are
 * kept in canvas pixels; the window adds the scroll position to turn a mouse point into a canvas
 * point and shifts the painter back by it when painting. A click goes to the layout, which places
 * the boxes again, and the window then refreshes its scroll ranges and repaints. Measuring and
 * painting use the same font, and must, or the texts would not fit their boxes.
 */
#include "grid/tree_layout_wnd.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "foundation/gui/cell_drawing.h"
#include "foundation/gui/font_cache.h"
#include "platform/gui/qt_color.h"

namespace {

constexpr COLORREF kBackColor = 0xFFFFFF;
constexpr COLORREF kLinkColor = 0x000000;
constexpr COLORREF kShadowColor = 0xDCDCDC;
constexpr COLORREF kBoxColor = 0xF0FFFF;
constexpr COLORREF kFrameColor = 0x4F4F4F;
constexpr COLORREF kMarkColor = 0x8B0000; // fold button bars and detail arrows
constexpr COLORREF kTitleTextColor = 0x000000;
constexpr COLORREF kLabelColor = 0xCD0000;
constexpr COLORREF kGuideColor = 0xC0C0C0;
constexpr COLORREF kValueColor = 0x000000;
constexpr int kShadowOffset = 5;
constexpr int kButtonBarHalf = 2;     // the bars of the fold button are 5 pixels long
constexpr int kCollapsibleTitle = 12; // a collapsible title starts this far right, after its arrow
constexpr int kGuideLineX = 4;        // a '|' label's guide line, from the text area's left
constexpr int kTextInset = 2;         // the cell drawing's own margin left and right
constexpr int kScrollLine = 10;

RECT Inflated(const RECT& rect, int by) {
    return RECT{rect.left - by, rect.top - by, rect.right + by, rect.bottom + by};
}

POINT Centre(const RECT& rect) {
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Runs from centre to centre, so both ends lie under the boxes and are covered when the nodes are
// painted later. A parent ending at 91 and a child starting at 131 bend at 111; siblings share a
// left edge in the horizontal layout, so their bends form one line.
void DrawLink(QPainter& painter, const RECT& child, const RECT& parent, bool horizontal) {
    const POINT from = Centre(child);
    const POINT to = Centre(parent);
    QPolygon elbow;
    if (horizontal) {
        const int middle_x = (parent.right + child.left) / 2;
        elbow << QPoint(from.x, from.y) << QPoint(middle_x, from.y) << QPoint(middle_x, to.y) << QPoint(to.x, to.y);
    } else {
        const int middle_y = (parent.bottom + child.top) / 2;
        elbow << QPoint(from.x, from.y) << QPoint(from.x, middle_y) << QPoint(to.x, middle_y) << QPoint(to.x, to.y);
    }
    painter.drawPolyline(elbow);
}

// The square must match the one HitNode tests, or clicks would miss what is drawn.
void DrawExpandButton(QPainter& painter, POINT centre, bool expanded) {
    const int half = kTreeExpandButtonSize / 2;
    const RECT square{centre.x - half, centre.y - half, centre.x + half + 1, centre.y + half + 1};
    PaintSolidRect(painter, square, kBackColor);
    DrawSolidFrame(painter, square, kFrameColor);
    PaintSolidRect(painter, RECT{centre.x - kButtonBarHalf, centre.y, centre.x + kButtonBarHalf + 1, centre.y + 1},
                   kMarkColor);
    // The second bar turns the minus into a plus while the node is folded.
    if (!expanded) {
        PaintSolidRect(painter, RECT{centre.x, centre.y - kButtonBarHalf, centre.x + 1, centre.y + kButtonBarHalf + 1},
                       kMarkColor);
    }
}

// The small solid triangle left of a collapsible node's title: pointing down
// while its details show, right otherwise.
void DrawDetailArrow(QPainter& painter, const RECT& title_line, bool details_shown) {
    // Centred 7 pixels in, the wider arrow covers columns 3 to 11, inside the columns 2 to 11 that
    // the hit test counts as the arrow.
    const int middle_x = title_line.left + (kTreeArrowLeft + kTreeArrowRight) / 2;
    const int middle_y = (title_line.top + title_line.bottom) / 2;
    QPolygon arrow;
    if (details_shown) {
        arrow << QPoint(middle_x - 4, middle_y - 2) << QPoint(middle_x + 4, middle_y - 2)
              << QPoint(middle_x, middle_y + 2);
    } else {
        arrow << QPoint(middle_x - 2, middle_y - 4) << QPoint(middle_x - 2, middle_y + 4)
              << QPoint(middle_x + 2, middle_y);
    }
    // Pen and brush are put back, so the drawing that follows does not inherit the arrow's
    // colours.
    painter.save();
    const QColor color = QColorFromColorRef(kMarkColor);
    painter.setPen(color);
    painter.setBrush(color);
    painter.drawPolygon(arrow);
    painter.restore();
}

void DrawText(QPainter& painter, std::u16string_view text, const RECT& cell, DWORD align, COLORREF color) {
    if (text.empty()) {
        return;
    }
    SCellFormat format;
    format.SetHorzAlign(align);
    format.SetVertAlign(kCellAlignBottom);
    format.text_color = color;
    // The view points into a longer text and has no terminator of its own, so the piece is copied
    // to get one.
    const CString owned(text);
    DrawCellContent(painter, format, owned.GetString(), cell, cell);
}

// The index must be valid, as the payload is used unchecked; VisibleNodes supplies only such
// indices. Fills go first, then the frame and button over their edges, then the texts.
void DrawNode(QPainter& painter, KTreeLayout& layout, std::int32_t index) {
    const STreeLayoutNode& node = *layout.GetNodeData(index);
    const RECT& box = node.box;
    // Two strips make the shadow an L: the right one ends at the box's bottom and the lower one
    // runs on below it, so they meet at the corner without overlapping.
    PaintSolidRect(painter, RECT{box.right, box.top + kShadowOffset, box.right + kShadowOffset, box.bottom},
                   kShadowColor);
    PaintSolidRect(painter,
                   RECT{box.left + kShadowOffset, box.bottom, box.right + kShadowOffset, box.bottom + kShadowOffset},
                   kShadowColor);
    PaintSolidRect(painter, box, kBoxColor);
    const COLORREF title_color = node.title_color == kDefaultColor ? kTreeDefaultTitleColor : node.title_color;
    PaintSolidRect(painter, RECT{box.left, box.top, box.right, box.top + node.line_height + 1}, title_color);
    DrawSolidFrame(painter, box, kFrameColor);
    if (layout.HasChildren(index)) {
        DrawExpandButton(painter, layout.ExpandButtonCentre(node), node.Has(kTreeNodeExpanded));
    }

    const STreeNodeText parts = SplitTreeNodeText(node.text.View());
    // The first line starts below the frame's top row. Three lines of 19 then end at row 58 of the
    // 59 that MeasureNode gave the box.
    RECT line{box.left, box.top + 1, box.right, box.top + 1 + node.line_height};
    RECT title = line;
    if (node.Has(kTreeNodeCollapsible)) {
        DrawDetailArrow(painter, line, node.Has(kTreeNodeDetailsShown));
        title.left += kCollapsibleTitle;
    }
    DrawText(painter, parts.title, title, kCellAlignLeft, kTitleTextColor);
    // The same test decides the height in MeasureNode; if the two differed, lines would be drawn
    // below the box or leave it half empty.
    if (!node.ShowsDetails()) {
        return;
    }
    for (const STreeDetailLine& detail : parts.lines) {
        ::OffsetRect(&line, 0, node.line_height);
        RECT label = line;
        std::u16string_view label_text = detail.label;
        if (!label_text.empty() && label_text.front() == u'|') {
            label_text.remove_prefix(1);
            // The guide lies in column 6 and the label, indented by 5 plus the cell margin of 2,
            // starts in column 7, just right of it.
            const int guide_x = line.left + kTextInset + kGuideLineX;
            // Drawn over the full line height, so the guides of neighbouring lines join into one.
            PaintSolidRect(painter, RECT{guide_x, line.top, guide_x + 1, line.bottom}, kGuideColor);
            label.left += kTreeGuideIndent;
        }
        DrawText(painter, label_text, label, kCellAlignLeft, kLabelColor);
        // The value gets the whole line and is aligned right. It stays clear of the label because
        // measuring added the two widths.
        DrawText(painter, detail.value, line, kCellAlignRight, kValueColor);
    }
}

// The area a node paints: its box, shadow and fold button.
RECT PaintedArea(const STreeLayoutNode& node) {
    // 5 + 9 = 14 pixels on each side, more than the 5 of the shadow and the 4 by which the button
    // sticks out. Too small an area would leave parts unpainted at the edge of an update.
    return Inflated(node.box, kShadowOffset + kTreeExpandButtonSize);
}

} // namespace

int KFontTreeMeasurer::TextWidth(std::u16string_view text) {
    // The view covers the same UTF-16 units without a copy, and the width comes from the cell
    // drawing's own measuring.
    return MeasureCellTextWidth(m_font, QStringView(text.data(), static_cast<qsizetype>(text.size())));
}

int KFontTreeMeasurer::TextHeight() {
    return QFontMetrics(m_font).height();
}

// Paints in canvas pixels and leaves shifting and scaling to the caller, so it serves the window
// and the printer alike. Without an area everything visible is painted; with one, what lies
// outside it is skipped.
void PaintTreeLayout(QPainter& painter, KTreeLayout& layout, const QFont& font, const RECT* area) {
    painter.save();
    painter.setFont(font);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColorFromColorRef(kLinkColor), 1));
    painter.setBrush(Qt::NoBrush);
    const bool horizontal = layout.IsHorizontal();
    // Links come before all nodes, so that the boxes cover their ends.
    for (const STreeLayoutLink& link : layout.GetLinks()) {
        const STreeLayoutNode* child = layout.GetNodeData(link.child);
        const STreeLayoutNode* parent = layout.GetNodeData(link.parent);
        // A hidden node still has the box of an earlier layout, so a link to it would lead to a
        // stale place.
        if (child == nullptr || parent == nullptr || !child->Has(kTreeNodeVisible) || !parent->Has(kTreeNodeVisible)) {
            continue;
        }
        RECT span{};
        ::UnionRect(&span, &child->box, &parent->box);
        if (area != nullptr && !RectsOverlap(span, *area)) {
            continue;
        }
        DrawLink(painter, child->box, parent->box, horizontal);
    }
    // The hit test walks the same order and lets the last node win; changing the order here alone
    // would make clicks reach a covered node.
    for (const std::int32_t index : layout.VisibleNodes()) {
        if (area != nullptr && !RectsOverlap(PaintedArea(*layout.GetNodeData(index)), *area)) {
            continue;
        }
        DrawNode(painter, layout, index);
    }
    painter.restore();
}

// The measurer is built from the font and the layout from the measurer, so the members must be
// declared in that order: initialisation follows the declarations, not this list.
CTreeLayoutWnd::CTreeLayoutWnd(QWidget* parent)
    : QAbstractScrollArea(parent), m_font(GetFontCache().GetSystemFont(ESystemFont::Status).font), m_measurer(m_font),
      m_layout(m_measurer) {
    viewport()->setCursor(Qt::ArrowCursor);
    // paintEvent fills the whole update rectangle itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    horizontalScrollBar()->setSingleStep(kScrollLine);
    verticalScrollBar()->setSingleStep(kScrollLine);
}

CTreeLayoutWnd::~CTreeLayoutWnd() = default;

STreeLayoutNodeRef CTreeLayoutWnd::SetRoot(const char16_t* text) {
    return m_layout.SetRoot(text);
}

STreeLayoutNodeRef CTreeLayoutWnd::AddNode(STreeLayoutNodeRef parent, const char16_t* text, bool measure,
                                           bool insert_first) {
    return m_layout.AddNode(parent, text, measure, insert_first);
}

void CTreeLayoutWnd::SetLayoutMode(bool horizontal) {
    m_layout.SetHorizontal(horizontal);
    Relayout();
}

// SetRoot and AddNode neither place boxes nor repaint, so a caller builds the tree and then calls
// this once. The scroll ranges depend on the new canvas and are set after the layout.
void CTreeLayoutWnd::Relayout(bool measure_all) {
    m_layout.Relayout(measure_all);
    UpdateScrollBars();
    viewport()->update();
}

QPoint CTreeLayoutWnd::ScrollPosition() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// With the bars at (100, 0), the viewport point (30, 40) is the canvas point (130, 40).
POINT CTreeLayoutWnd::ToCanvas(const QPoint& viewport_point) const {
    const QPoint scroll = ScrollPosition();
    return POINT{viewport_point.x() + scroll.x(), viewport_point.y() + scroll.y()};
}

ETreeHit CTreeLayoutWnd::HitTest(const QPoint& viewport_point, STreeLayoutNodeRef* node) {
    return m_layout.HitTest(ToCanvas(viewport_point), node);
}

QRect CTreeLayoutWnd::NodeRect(STreeLayoutNodeRef node) {
    const STreeLayoutNode* data = m_layout.GetNodeData(node);
    if (data == nullptr) {
        return {};
    }
    const QPoint scroll = ScrollPosition();
    // A QRect made from two points includes the second, while the box's right and bottom are
    // exclusive, hence the 1 taken off each.
    return QRect(QPoint(data->box.left, data->box.top) - scroll,
                 QPoint(data->box.right - 1, data->box.bottom - 1) - scroll);
}

QPoint CTreeLayoutWnd::ExpandButtonPoint(STreeLayoutNodeRef node) {
    const STreeLayoutNode* data = m_layout.GetNodeData(node);
    if (data == nullptr) {
        return {};
    }
    const POINT centre = m_layout.ExpandButtonCentre(*data);
    return QPoint(centre.x, centre.y) - ScrollPosition();
}

void CTreeLayoutWnd::UpdateScrollBars() {
    const RECT& canvas = m_layout.GetCanvas();
    const QSize page = viewport()->size();
    horizontalScrollBar()->setPageStep(page.width());
    // A canvas 500 wide in a 300 wide viewport scrolls from 0 to 200. One that fits gives the
    // range 0 to 0 rather than a negative end.
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(canvas.right) - page.width()));
    verticalScrollBar()->setPageStep(page.height());
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(canvas.bottom) - page.height()));
}

void CTreeLayoutWnd::paintEvent(QPaintEvent* event) {
    QPainter target(viewport());
    const QRect area = event->rect();
    // QRect's right and bottom name the last pixel inside, RECT's the first one outside.
    const RECT update_rect{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    QPainter& dc = m_mem_dc.Begin(target, &update_rect);
    // Filled before the painter is shifted, because the update rectangle is in viewport pixels.
    PaintSolidRect(dc, update_rect, kBackColor);
    const QPoint scroll = ScrollPosition();
    dc.translate(-scroll.x(), -scroll.y());
    // The same area in canvas pixels, the units in which PaintTreeLayout compares it with the
    // boxes.
    RECT canvas_area = update_rect;
    ::OffsetRect(&canvas_area, scroll.x(), scroll.y());
    PaintTreeLayout(dc, m_layout, m_font, &canvas_area);
    m_mem_dc.Flush();
}

// Qt shows a bar that is needed and hides one that is not, and calls this
// again when that changes the viewport, so the other bar's size is counted.
void CTreeLayoutWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A minimised window keeps the scroll ranges it had.
    if (window()->isMinimized()) {
        return;
    }
    UpdateScrollBars();
}

void CTreeLayoutWnd::scrollContentsBy(int dx, int dy) {
    (void)dx;
    (void)dy;
    // No pixels are moved; the whole viewport is painted again, and paintEvent reads the new
    // position from the bars.
    viewport()->update();
}

void CTreeLayoutWnd::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // The right button takes the focus but does not fold or show anything.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Click has already laid the tree out when it returns true. The canvas may have changed size,
    // so the ranges are set again before the repaint.
    if (m_layout.Click(ToCanvas(event->position().toPoint()))) {
        UpdateScrollBars();
        viewport()->update();
    }
}

void CTreeLayoutWnd::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0) {
        // Only the sign counts: a delta of 15 or 120 moves one single step of 10 pixels, and the
        // bar stops at the ends of its range.
        verticalScrollBar()->triggerAction(delta.y() > 0 ? QAbstractSlider::SliderSingleStepSub
                                                         : QAbstractSlider::SliderSingleStepAdd);
    }
    if (delta.x() != 0) {
        horizontalScrollBar()->triggerAction(delta.x() > 0 ? QAbstractSlider::SliderSingleStepSub
                                                           : QAbstractSlider::SliderSingleStepAdd);
    }
}
