/*
 * Builds two popups on one set of window flags, one for a dragged item's image and one for the
 * drop marker, whose arrows come from a window mask.
 */
#include "foundation/gui/drag_feedback.h"

#include <QPainter>
#include <QPolygon>
#include <QRegion>

namespace {

constexpr Qt::WindowFlags kPopupFlags =
    Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;

} // namespace

KDragImagePopup::KDragImagePopup(const QFont& font) : QWidget(nullptr, kPopupFlags) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(font);
}

KDropMarker::KDropMarker(int strip_height) : QWidget(nullptr, kPopupFlags), m_height(strip_height + kExtraHeight) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(kWidth, m_height);
    const int h = m_height;
    const QPolygon outline({QPoint(4, 0), QPoint(4, 5), QPoint(1, 5), QPoint(6, 11), QPoint(6, h - 12),
                            QPoint(0, h - 5), QPoint(4, h - 5), QPoint(4, h), QPoint(9, h), QPoint(9, h - 5),
                            QPoint(13, h - 5), QPoint(6, h - 12), QPoint(6, 11), QPoint(12, 5), QPoint(9, 5),
                            QPoint(9, 0)});
    // paintEvent fills the whole rectangle, so this mask alone gives the marker its shape; a
    // change to the outline needs no change there.
    setMask(QRegion(outline, Qt::WindingFill));
}

void KDropMarker::MoveTo(QPoint screen_point) {
    // A strip 20 high gives m_height 46, so the window starts 23 above the point.
    move(screen_point.x() - kWidth / 2, screen_point.y() - m_height / 2);
    show();
}

void KDropMarker::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 0, 0));
}
