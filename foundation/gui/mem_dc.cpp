/*
 * Double buffering for a QPainter: Begin hands out a painter on an off-screen bitmap, and Flush
 * copies the result to the target in one drawImage. A non-null m_target marks a pass in progress,
 * so a second Flush does nothing. The target painter has to stay alive and active until Flush,
 * which the destructor also runs.
 */
#include "foundation/gui/mem_dc.h"

#include <QPaintDevice>

KMemDC::KMemDC(QPainter& target, const RECT* rect) {
    Begin(target, rect);
}

KMemDC::~KMemDC() {
    Flush();
}

QPainter& KMemDC::Begin(QPainter& target, const RECT* rect, const POINT* offset) {
    // Ends a pass still open, because the bitmap may be replaced below and must have no active
    // painter then.
    Flush();
    m_target = &target;
    if (rect != nullptr) {
        m_rect = *rect;
    } else {
        QRect box;
        if (target.hasClipping()) {
            box = target.clipBoundingRect().toAlignedRect();
        } else if (target.device() != nullptr) {
            box = QRect(0, 0, target.device()->width(), target.device()->height());
        }
        m_rect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    }
    // At least 1x1, since a painter cannot begin on a null image; Flush tests the real size and
    // copies nothing for an empty rectangle.
    const int width = std::max(1, static_cast<int>(m_rect.right - m_rect.left));
    const int height = std::max(1, static_cast<int>(m_rect.bottom - m_rect.top));
    // The bitmap only grows, so that a window repainting smaller parts of
    // itself keeps the one it has.
    if (m_bitmap.isNull() || width > m_bitmap.width() || height > m_bitmap.height()) {
        m_bitmap = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        m_bitmap.fill(Qt::white);
        ++m_generation;
    }
    m_origin_x = m_rect.left + (offset != nullptr ? offset->x : 0);
    m_origin_y = m_rect.top + (offset != nullptr ? offset->y : 0);
    m_painter.begin(&m_bitmap);
    // Callers draw in the target's coordinates.
    m_painter.translate(-m_origin_x, -m_origin_y);
    m_painter.setFont(target.font());
    m_painter.setPen(target.pen());
    m_painter.setBrush(target.brush());
    return m_painter;
}

void KMemDC::Flush() {
    if (m_target == nullptr) {
        return;
    }
    m_painter.end();
    const int width = m_rect.right - m_rect.left;
    const int height = m_rect.bottom - m_rect.top;
    if (width > 0 && height > 0) {
        m_target->drawImage(QPoint(m_rect.left, m_rect.top), m_bitmap,
                            QRect(m_rect.left - m_origin_x, m_rect.top - m_origin_y, width, height));
    }
    m_target = nullptr;
}
