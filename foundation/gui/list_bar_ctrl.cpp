/*
 * Draws a column of equally high entries and turns mouse events into a hot entry, a selection and
 * a pressed state. Positions are not stored: ItemFromPoint and GetItemRect both compute them from
 * kItemHeight, so hit testing and painting agree. The mouse handlers change m_hot, m_selection and
 * m_pressed and request repaints; DrawItem reads all three.
 */
#include "foundation/gui/list_bar_ctrl.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr int kIconTop = 4;      // the icon's distance from the entry's top
constexpr int kCaptionTop = 40;  // the caption's distance from the entry's top
constexpr int kPressedShift = 2; // icon and caption move this much while pressed
constexpr int kDefaultWidth = 80;

QColor SysColor(int index) {
    return QColorFromColorRef(GetSysColor(index));
}

QRect ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace

CListBarCtrl::CListBarCtrl(QWidget* parent) : QWidget(parent) {
    // Moves must arrive without a button held, or mouseMoveEvent could not follow the hot entry.
    setMouseTracking(true);
    // Qt then skips clearing the background, which works because paintEvent fills the whole widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CListBarCtrl::AddString(const CString& caption, const QPixmap& icon) {
    return AddString(ToQString(caption), icon);
}

int CListBarCtrl::AddString(const QString& caption, const QPixmap& icon) {
    m_items.push_back({caption, icon});
    // sizeHint grows with the number of entries, so the layout has to ask for it again.
    updateGeometry();
    update();
    return GetCount() - 1;
}

void CListBarCtrl::SetItemIcon(int index, const QPixmap& icon) {
    if (index < 0 || index >= GetCount()) {
        return;
    }
    m_items[index].icon = icon;
    RepaintItem(index);
}

QString CListBarCtrl::GetText(int index) const {
    if (index < 0 || index >= GetCount()) {
        return QString();
    }
    return m_items[index].caption;
}

void CListBarCtrl::ResetContent() {
    m_items.clear();
    // Both indexes would otherwise point past the emptied vector. The selection handler is not
    // called.
    m_selection = -1;
    m_hot = -1;
    update();
}

void CListBarCtrl::SetCurSel(int index) {
    m_selection = index >= 0 && index < GetCount() ? index : -1;
    update();
}

void CListBarCtrl::SetSelChangeHandler(std::function<void(int)> handler) {
    m_on_sel_change = std::move(handler);
}

int CListBarCtrl::ItemFromPoint(const QPoint& point) const {
    // A negative y has to be refused here: integer division rounds towards zero, so -10 / 60 would
    // give entry 0. At y = 130 the result is entry 2, provided at least three exist.
    if (point.x() < 0 || point.x() >= width() || point.y() < 0) {
        return -1;
    }
    const int index = point.y() / kItemHeight;
    return index < GetCount() ? index : -1;
}

RECT CListBarCtrl::GetItemRect(int index) const {
    return RECT{0, index * kItemHeight, width(), (index + 1) * kItemHeight};
}

QSize CListBarCtrl::sizeHint() const {
    return QSize(kDefaultWidth, std::max(1, GetCount()) * kItemHeight);
}

void CListBarCtrl::RepaintItem(int index) {
    // The range test lets callers pass -1 when there is no hot or selected entry.
    if (index >= 0 && index < GetCount()) {
        update(ToQRect(GetItemRect(index)));
    }
}

void CListBarCtrl::DrawItem(QPainter& painter, int index) const {
    const QRect item = ToQRect(GetItemRect(index));
    const bool selected = index == m_selection;
    // Centred across the entry: at a width of 80 the icon starts at x = 24.
    QPoint icon_pos(item.left() + (item.width() - kIconSize) / 2, item.top() + kIconTop);
    QRect caption = item.adjusted(0, kCaptionTop, 0, 0);
    if (selected) {
        painter.fillRect(item, QColorFromColorRef(kSelectedFill));
        if (m_pressed) {
            icon_pos += QPoint(kPressedShift, kPressedShift);
            caption.translate(kPressedShift, kPressedShift);
        }
    } else {
        painter.fillRect(item, SysColor(COLOR_BTNSHADOW));
    }
    if (selected || index == m_hot) {
        painter.setPen(SysColor(COLOR_BTNHIGHLIGHT));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so the
        // rectangle is shrunk to keep the frame inside the entry.
        painter.drawRect(item.adjusted(0, 0, -1, -1));
    }
    if (!m_items[index].icon.isNull()) {
        painter.drawPixmap(QRect(icon_pos, QSize(kIconSize, kIconSize)), m_items[index].icon);
    }
    painter.setPen(selected ? SysColor(COLOR_WINDOWTEXT) : SysColor(COLOR_BTNHIGHLIGHT));
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_items[index].caption);
}

void CListBarCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SysColor(COLOR_BTNSHADOW));
    painter.setFont(font());
    for (int index = 0; index < GetCount(); ++index) {
        DrawItem(painter, index);
    }
}

void CListBarCtrl::mouseMoveEvent(QMouseEvent* event) {
    const int index = ItemFromPoint(event->position().toPoint());
    // Over empty space the hot entry stays as it was.
    if (index < 0 || index == m_hot) {
        return;
    }
    const int old_hot = m_hot;
    m_hot = index;
    RepaintItem(old_hot);
    RepaintItem(m_hot);
}

void CListBarCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = true;
    const int index = ItemFromPoint(event->position().toPoint());
    if (index < 0) {
        return;
    }
    const bool changed = index != m_selection;
    m_selection = index;
    // Repaints everything, since the old and the new selection both change, and a click on the
    // selected entry still has to show it pressed.
    update();
    // Runs last, when GetCurSel already answers the new index; a click on the selected entry does
    // not call it.
    if (changed && m_on_sel_change) {
        m_on_sel_change(index);
    }
}

void CListBarCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = false;
    // The selected entry drops back from its pressed place wherever the
    // button comes up.
    RepaintItem(m_selection);
    if (ItemFromPoint(event->position().toPoint()) < 0) {
        return;
    }
    RepaintItem(m_hot);
}

void CListBarCtrl::leaveEvent(QEvent*) {
    // Moves over empty space keep the hot entry, so leaving the widget has to clear it.
    m_hot = -1;
    update();
}
