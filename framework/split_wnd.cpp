#include "framework/split_wnd.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "foundation/theme_colors.h"
#include "platform/core/system_colors.h"
#include "platform/gui/posted_event_hand_over.h"
#include "platform/gui/qt_color.h"

namespace {

// Placements and pane sizes beyond what a window system can show are damage,
// not a layout.
constexpr int kMaxStoredCoordinate = 32767;
constexpr int kShowNormal = 1; // the show command of a pane's placement

// Session attribute names.
constexpr char16_t kAttrFloating[] = u"f";
constexpr char16_t kAttrRatio[] = u"y";
constexpr char16_t kAttrObjectsWidth[] = u"x";
constexpr char16_t kAttrObjectsHidden[] = u"l";
constexpr char16_t kAttrEditorMaximised[] = u"b";
constexpr char16_t kAttrResultsMaximised[] = u"r";
constexpr const char16_t* kPanePlacementNames[3] = {u"L", u"R", u"B"};
constexpr char16_t kPlacementElement[] = u"WND_POS";

POINT PointOf(const QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    return POINT{point.x(), point.y()};
}

// The attribute's text as ASCII without surrounding blanks; nothing when the
// attribute is missing or holds anything but ASCII.
std::optional<std::string> AttributeAscii(SXMLNodeRef element, const char16_t* name) {
    const SXMLNodeRef attribute = element.FindAttribute(name);
    if (attribute.IsNull()) {
        return std::nullopt;
    }
    std::string text;
    for (const char16_t* unit = attribute.GetValue(); *unit != 0; ++unit) {
        if (*unit > 0x7F) {
            return std::nullopt;
        }
        text.push_back(static_cast<char>(*unit));
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    text.erase(0, first);
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
}

// Whole-text numbers only: "12px" or "" is damage, not 12 or 0.
std::optional<int> AttributeInt(SXMLNodeRef element, const char16_t* name) {
    const std::optional<std::string> text = AttributeAscii(element, name);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    int value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> AttributeDouble(SXMLNodeRef element, const char16_t* name) {
    const std::optional<std::string> text = AttributeAscii(element, name);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool AttributeFlag(SXMLNodeRef element, const char16_t* name) {
    return AttributeInt(element, name).value_or(0) > 0;
}

double ValidRatio(std::optional<double> ratio) {
    if (ratio && *ratio >= 0.0 && *ratio <= 1.0) {
        return *ratio;
    }
    return -1.0;
}

int ValidObjectsWidth(std::optional<int> width) {
    if (width && *width >= 0 && *width <= kMaxStoredCoordinate) {
        return *width;
    }
    return -1;
}

void AddIntAttribute(SXMLNodeRef element, const char16_t* name, int value) {
    element.AddAttribute(name).GetNode().payload.SetValueInt(value);
}

// A pane's placement as a "WND_POS" element: the fields of a window
// placement record, of which a child pane only has its normal rectangle.
// Attributes are added first-then-reversed, which the writer turns into the
// order f, s, ix, iy, ax, ay, l, t, r, b.
void SavePanePlacement(SXMLNodeRef parent, const QRect& geometry) {
    const SXMLNodeRef placement = parent.AddChild(kPlacementElement);
    const RECT rect = RectFromQRect(geometry);
    AddIntAttribute(placement, u"f", 0);
    AddIntAttribute(placement, u"b", rect.bottom);
    AddIntAttribute(placement, u"r", rect.right);
    AddIntAttribute(placement, u"t", rect.top);
    AddIntAttribute(placement, u"l", rect.left);
    AddIntAttribute(placement, u"ay", -1);
    AddIntAttribute(placement, u"ax", -1);
    AddIntAttribute(placement, u"iy", -1);
    AddIntAttribute(placement, u"ix", -1);
    AddIntAttribute(placement, u"s", kShowNormal);
}

// Starts from the frame's present rectangle and replaces each edge the
// element holds. A placement whose left, top and right are all 0 is not
// applied, nor one that is empty or lies beyond any screen: the frame then
// stays where it is rather than vanish.
void LoadPanePlacement(SXMLNodeRef parent, QWidget* frame) {
    const SXMLNodeRef placement = parent.FindChild(kPlacementElement);
    if (placement.IsNull() || frame == nullptr) {
        return;
    }
    RECT rect = RectFromQRect(frame->geometry());
    const auto read_edge = [&](const char16_t* name, LONG& edge) {
        if (const std::optional<int> value = AttributeInt(placement, name)) {
            edge = *value;
        }
    };
    read_edge(u"l", rect.left);
    read_edge(u"t", rect.top);
    read_edge(u"r", rect.right);
    read_edge(u"b", rect.bottom);
    if (rect.left == 0 && rect.top == 0 && rect.right == 0) {
        return;
    }
    const auto in_range = [](LONG value) { return value >= -kMaxStoredCoordinate && value <= kMaxStoredCoordinate; };
    if (IsRectEmpty(&rect) || !in_range(rect.left) || !in_range(rect.top) || !in_range(rect.right) ||
        !in_range(rect.bottom)) {
        return;
    }
    frame->setGeometry(QRectFromRect(rect));
}

} // namespace

QRect QRectFromRect(const RECT& rect) {
    return QRect(rect.left, rect.top, std::max<LONG>(rect.right - rect.left, 0),
                 std::max<LONG>(rect.bottom - rect.top, 0));
}

RECT RectFromQRect(const QRect& rect) {
    return RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

// ---- CTSplitWnd ------------------------------------------------------------------

CTSplitWnd::CTSplitWnd(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTSplitWnd::~CTSplitWnd() = default;

void CTSplitWnd::SetPanes(QWidget* objects, QWidget* editor, QWidget* results) {
    m_objects = objects;
    m_editor = editor;
    m_results = results;
    for (QWidget* pane : {objects, editor, results}) {
        if (pane != nullptr && pane->parentWidget() != this) {
            pane->setParent(this);
            pane->show();
        }
    }
    RecalcLayout();
}

void CTSplitWnd::RecalcLayout() {
    if (!m_state.floating && m_objects != nullptr) {
        m_panes = LayoutTSplit(m_state, width(), height());
        MovePanes();
    }
    update();
}

void CTSplitWnd::MovePanes() {
    // Objects first, then editor, then results, as the panes' own resize
    // handlers may look at their neighbours.
    const RECT* rects[3] = {&m_panes.objects, &m_panes.editor, &m_panes.results};
    QWidget* panes[3] = {m_objects, m_editor, m_results};
    for (int pane_idx = 0; pane_idx < 3; ++pane_idx) {
        if (panes[pane_idx] != nullptr) {
            panes[pane_idx]->setGeometry(QRectFromRect(*rects[pane_idx]));
        }
    }
}

bool CTSplitWnd::ToggleMaxEditor() {
    const bool result = m_state.ToggleMaxEditor();
    RecalcLayout();
    return result;
}

bool CTSplitWnd::ToggleMaxResults() {
    const bool result = m_state.ToggleMaxResults();
    RecalcLayout();
    return result;
}

bool CTSplitWnd::ShowHideObjects() {
    const bool result = m_state.ShowHideObjects();
    RecalcLayout();
    return result;
}

void CTSplitWnd::SetResultsFullWidth(bool full_width) {
    if (m_state.results_full_width == full_width) {
        return;
    }
    m_state.results_full_width = full_width;
    RecalcLayout();
}

// Floating panes live in captioned frames of an area that covers the split
// window, so the user moves and stacks them by their captions and a click in
// a frame brings it to the top. The frames have no close or minimise buttons:
// a pane is never closed from here.
void CTSplitWnd::ToggleFloatingPanes() {
    QWidget* panes[3] = {m_objects, m_editor, m_results};
    if (!m_state.floating) {
        m_state.floating = true;
        m_float_area = new QMdiArea(this);
        m_float_area->setGeometry(rect());
        m_float_area->setBackground(QColorFromColorRef(ThemeColorByIndex(CLR_T_CTRL_BORDER_LIGHT)));
        for (int pane_idx = 0; pane_idx < 3; ++pane_idx) {
            QWidget* pane = panes[pane_idx];
            if (pane == nullptr) {
                continue;
            }
            const QRect geometry = pane->geometry();
            QMdiSubWindow* frame =
                m_float_area->addSubWindow(pane, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            frame->setWindowTitle(pane->windowTitle());
            frame->setGeometry(geometry);
            frame->show();
            pane->show();
            m_float_frames[pane_idx] = frame;
        }
        m_float_area->show();
        // Presses inside a pane's widgets never reach its frame, so the
        // frame is raised from here, as a click on any pane should bring it
        // to the top.
        qApp->installEventFilter(this);
        update();
        return;
    }

    qApp->removeEventFilter(this);

    m_state.floating = false;
    for (int pane_idx = 0; pane_idx < 3; ++pane_idx) {
        QMdiSubWindow* frame = m_float_frames[pane_idx];
        m_float_frames[pane_idx] = nullptr;
        if (frame == nullptr) {
            continue;
        }
        QWidget* pane = panes[pane_idx];
        if (pane != nullptr) {
            frame->setWidget(nullptr);
            pane->setParent(this);
            pane->show();
        }
    }
    delete m_float_area;
    m_float_area = nullptr;
    RecalcLayout();
}

bool CTSplitWnd::eventFilter(QObject* watched, QEvent* event) {
    TakePostedEventHandOver(event);
    if (event->type() != QEvent::MouseButtonPress || !m_state.floating || !watched->isWidgetType()) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton) {
        return QWidget::eventFilter(watched, event);
    }
    for (QWidget* widget = static_cast<QWidget*>(watched); widget != nullptr; widget = widget->parentWidget()) {
        for (QMdiSubWindow* frame : m_float_frames) {
            if (frame != nullptr && frame == widget) {
                frame->raise();
                return QWidget::eventFilter(watched, event);
            }
        }
        if (widget == this) {
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QMdiSubWindow* CTSplitWnd::GetFloatingFrame(int pane) const {
    if (pane < kTSplitPaneObjects || pane > kTSplitPaneResults) {
        return nullptr;
    }
    return m_float_frames[pane - 1];
}

void CTSplitWnd::BringPaneToTop(int pane) {
    if (!m_state.floating) {
        return;
    }
    if (QMdiSubWindow* frame = GetFloatingFrame(pane)) {
        frame->raise();
    }
}

void CTSplitWnd::SaveState(SXMLNodeRef element) const {
    const SXMLNodeRef split = element.AddChild(kTSplitStateElement);
    // The first attribute stays first and later ones are linked right after
    // it, so after the first they are added in reverse: f, y, x, l, b, r.
    if (m_state.floating) {
        AddIntAttribute(split, kAttrFloating, 1);
    }
    const bool ratio_first = !m_state.floating;
    if (ratio_first) {
        split.AddAttribute(kAttrRatio).GetNode().payload.SetValueNumber(m_state.split_ratio);
    }
    AddIntAttribute(split, kAttrResultsMaximised, m_state.results_maximised ? 1 : 0);
    AddIntAttribute(split, kAttrEditorMaximised, m_state.editor_maximised ? 1 : 0);
    AddIntAttribute(split, kAttrObjectsHidden, m_state.objects_hidden ? 1 : 0);
    AddIntAttribute(split, kAttrObjectsWidth, m_state.objects_width);
    if (!ratio_first) {
        split.AddAttribute(kAttrRatio).GetNode().payload.SetValueNumber(m_state.split_ratio);
    }

    if (!m_state.floating) {
        return;
    }
    for (int pane_idx = 0; pane_idx < 3; ++pane_idx) {
        const SXMLNodeRef holder = split.AddChild(kPanePlacementNames[pane_idx]);
        const QWidget* frame = m_float_frames[pane_idx];
        SavePanePlacement(holder, frame != nullptr ? frame->geometry() : QRect());
    }
}

void CTSplitWnd::LoadState(SXMLNodeRef element) {
    const SXMLNodeRef split = element.FindChild(kTSplitStateElement);
    if (split.IsNull()) {
        return;
    }
    m_state.results_maximised = false;
    m_state.split_ratio = ValidRatio(AttributeDouble(split, kAttrRatio));
    m_state.objects_width = ValidObjectsWidth(AttributeInt(split, kAttrObjectsWidth));
    m_state.objects_hidden = AttributeFlag(split, kAttrObjectsHidden);
    m_state.editor_maximised = AttributeFlag(split, kAttrEditorMaximised);
    if (!split.FindAttribute(kAttrResultsMaximised).IsNull()) {
        m_state.results_maximised = AttributeFlag(split, kAttrResultsMaximised);
    }
    // The toggles never set both; a file that does would leave the editor at
    // full height over a results pane filling the window.
    if (m_state.editor_maximised && m_state.results_maximised) {
        m_state.results_maximised = false;
    }
    RecalcLayout();

    if (split.FindAttribute(kAttrFloating).IsNull()) {
        return;
    }
    if (!m_state.floating) {
        ToggleFloatingPanes();
    }
    for (int pane_idx = 0; pane_idx < 3; ++pane_idx) {
        const SXMLNodeRef holder = split.FindChild(kPanePlacementNames[pane_idx]);
        if (!holder.IsNull()) {
            LoadPanePlacement(holder, m_float_frames[pane_idx]);
        }
    }
}

void CTSplitWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_float_area != nullptr) {
        m_float_area->setGeometry(rect());
    }
    RecalcLayout();
}

// The background, then in docked mode each bar as a solid strip in the
// theme's text colour: the vertical bar over the objects pane's height and
// the horizontal bar from the vertical one to the right edge (in the
// full-width layout the horizontal bar spans the window and the vertical one
// stands above it).
void CTSplitWnd::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColorFromColorRef(ThemeColorByIndex(CLR_T_CTRL_BORDER_LIGHT)));
    if (m_state.floating || m_objects == nullptr) {
        return;
    }
    const QColor bar_color = QColorFromColorRef(ThemeColorByIndex(CLR_T_TEXT));
    const RECT& objects = m_panes.objects;
    const RECT& editor = m_panes.editor;
    if (m_state.results_full_width) {
        painter.fillRect(QRect(0, objects.bottom, std::max<int>(editor.right, 0), kTSplitBarSize), bar_color);
        painter.fillRect(QRect(objects.right, 0, kTSplitBarSize, std::max<int>(objects.bottom, 0)), bar_color);
        return;
    }
    painter.fillRect(QRect(objects.right, objects.top, kTSplitBarSize, std::max<int>(objects.bottom - objects.top, 0)),
                     bar_color);
    painter.fillRect(
        QRect(objects.right, editor.bottom, std::max<int>(editor.right - objects.right, 0), kTSplitBarSize), bar_color);
}

void CTSplitWnd::UpdateBarCursor(POINT point) {
    const int kind = m_objects == nullptr
                         ? kTSplitDragNone
                         : HitTestTSplitBar(m_panes, m_state.results_full_width, width(), height(), point);
    if (kind == kTSplitDragHorizontal) {
        setCursor(Qt::SplitVCursor);
    } else if (kind == kTSplitDragVertical) {
        setCursor(Qt::SplitHCursor);
    } else {
        unsetCursor();
    }
}

void CTSplitWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_state.floating) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_drag_kind = m_objects == nullptr
                      ? kTSplitDragNone
                      : HitTestTSplitBar(m_panes, m_state.results_full_width, width(), height(), PointOf(event));
    // Qt grabs the mouse for the pressed widget until the release.
    m_dragging = m_drag_kind != kTSplitDragNone;
}

void CTSplitWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        if (!m_state.floating) {
            UpdateBarCursor(PointOf(event));
        }
        return;
    }
    DragTSplitBar(m_drag_kind, PointOf(event), width(), height(), m_panes, m_state);
    MovePanes();
    update();
}

void CTSplitWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
}

// ---- CISplitWnd ------------------------------------------------------------------

namespace {
constexpr COLORREF kISplitBackColor = RGB(30, 144, 255);
} // namespace

CISplitWnd::CISplitWnd(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CISplitWnd::~CISplitWnd() = default;

void CISplitWnd::SetPanes(QWidget* left, QWidget* right) {
    m_left = left;
    m_right = right;
    for (QWidget* pane : {left, right}) {
        if (pane != nullptr && pane->parentWidget() != this) {
            pane->setParent(this);
            pane->show();
        }
    }
    if (m_left != nullptr && m_right != nullptr) {
        m_panes = LayoutISplit(m_panes.left.right, width(), height());
        MovePanes();
    }
}

void CISplitWnd::MovePanes() {
    m_left->setGeometry(QRectFromRect(m_panes.left));
    m_right->setGeometry(QRectFromRect(m_panes.right));
    update();
}

void CISplitWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_left == nullptr || m_right == nullptr) {
        return;
    }
    // The left pane keeps the width the user gave it; a fresh pane (or one
    // dragged out of the window) starts at a fifth of the width.
    m_panes = LayoutISplit(m_panes.left.right, width(), height());
    MovePanes();
}

void CISplitWnd::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColorFromColorRef(kISplitBackColor));
    if (m_left == nullptr || m_right == nullptr) {
        return;
    }
    const RECT& left = m_panes.left;
    const int height_px = std::max<int>(left.bottom - left.top, 0);
    painter.fillRect(QRect(left.right, left.top, 1, height_px), Qt::black);
    painter.fillRect(QRect(left.right + kISplitBarSize - 1, left.top, 1, height_px), Qt::black);
}

void CISplitWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_dragging = true;
    }
}

// The bar follows the mouse without limits; dragged past the left edge it
// leaves the left pane with no width until the next resize lays it out
// afresh.
void CISplitWnd::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (!m_dragging) {
        const bool on_bar = m_left != nullptr && m_right != nullptr && x > m_panes.left.right &&
                            x < m_panes.left.right + kISplitBarSize;
        if (on_bar) {
            setCursor(Qt::SplitHCursor);
        } else {
            unsetCursor();
        }
        return;
    }
    if (m_left == nullptr || m_right == nullptr) {
        return;
    }
    m_panes.left.right = x;
    m_panes.right.left = x + kISplitBarSize;
    MovePanes();
}

void CISplitWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
}

// ---- CSplitCtrl ------------------------------------------------------------------

CSplitCtrl::CSplitCtrl(QWidget* parent) : QWidget(parent) {
    SetVertical(false);
}

CSplitCtrl::~CSplitCtrl() = default;

void CSplitCtrl::SetDefaults() {
    m_min_size = kSplitCtrlDefaultMinSize;
    SetVertical(true);
}

void CSplitCtrl::SetVertical(bool vertical) {
    m_vertical = vertical;
    setCursor(vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

void CSplitCtrl::AddControl(QWidget* window, int kind) {
    m_attachments.push_back(SAttachment{window, kind});
}

SIZE CSplitCtrl::GetSmallestSize(int kind) const {
    SIZE smallest{INT_MAX, INT_MAX};
    for (const SAttachment& attachment : m_attachments) {
        if (attachment.kind != kind || attachment.window == nullptr) {
            continue;
        }
        smallest.cx = std::min<LONG>(smallest.cx, attachment.window->width());
        smallest.cy = std::min<LONG>(smallest.cy, attachment.window->height());
    }
    return smallest;
}

int CSplitCtrl::ClampDelta(int delta) const {
    const SIZE before = GetSmallestSize(kSplitAttachBefore);
    const SIZE after = GetSmallestSize(kSplitAttachAfter);
    return m_vertical ? ClampSplitDelta(delta, before.cx, after.cx, m_min_size)
                      : ClampSplitDelta(delta, before.cy, after.cy, m_min_size);
}

void CSplitCtrl::MoveBy(int dx, int dy) {
    move(pos() + QPoint(dx, dy));
    for (const SAttachment& attachment : m_attachments) {
        if (attachment.window == nullptr) {
            continue;
        }
        const RECT moved = SplitMovedRect(RectFromQRect(attachment.window->geometry()), attachment.kind, dx, dy);
        attachment.window->setGeometry(QRectFromRect(moved));
    }
}

void CSplitCtrl::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QSysColor(COLOR_BTNSHADOW));
}

void CSplitCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    m_press = m_vertical ? point.x() : point.y();
    m_dragging = true;
}

// The bar moves with the cursor, so the press coordinate, taken in the bar's
// own coordinates, stays where the cursor is on the bar.
void CSplitCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        return;
    }
    const QPoint point = event->position().toPoint();
    const int delta = ClampDelta((m_vertical ? point.x() : point.y()) - m_press);
    if (delta == 0) {
        return;
    }
    if (m_vertical) {
        MoveBy(delta, 0);
    } else {
        MoveBy(0, delta);
    }
}

void CSplitCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging) {
        return;
    }
    m_dragging = false;
    if (m_on_drag_end) {
        m_on_drag_end();
    }
}
