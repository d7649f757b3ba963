#pragma once
// The off-screen surface custom-painted windows draw into before one copy to
// the screen. Windows that paint often keep one long-lived KMemDC and call
// Begin on every paint: its bitmap is kept across paints and only made again
// when an area is wider or higher than it (it never shrinks), so a paint
// allocates nothing unless the area grew.
//
// Begin hands back a painter on the bitmap whose coordinates are the
// target's (the bitmap's top-left is the area's top-left plus the offset);
// Flush copies the area to the target. The destructor flushes.

#include <QImage>
#include <QPainter>

#include "platform/core/win_types.h"

class KMemDC {
public:
    KMemDC() = default;
    // Begin(target, rect, no offset).
    explicit KMemDC(QPainter& target, const RECT* rect = nullptr);
    ~KMemDC();
    KMemDC(const KMemDC&) = delete;
    KMemDC& operator=(const KMemDC&) = delete;

    // Starts drawing the area `rect` of the target (its clip box, else its
    // whole device, when null). A Begin while a previous one is not flushed
    // flushes that one first. The returned painter lives until Flush.
    QPainter& Begin(QPainter& target, const RECT* rect = nullptr, const POINT* offset = nullptr);
    // Copies the area to the target and ends the painter; nothing when no
    // Begin is pending.
    void Flush();

    QPainter& Painter() {
        return m_painter;
    }
    bool IsActive() const {
        return m_target != nullptr;
    }
    int BitmapWidth() const {
        return m_bitmap.width();
    }
    int BitmapHeight() const {
        return m_bitmap.height();
    }
    // Counts the bitmaps made so far; unchanged by a Begin that reuses one.
    int BitmapGeneration() const {
        return m_generation;
    }
    const RECT& TargetRect() const {
        return m_rect;
    }

private:
    QImage m_bitmap;
    QPainter m_painter;
    QPainter* m_target = nullptr;
    RECT m_rect{};
    int m_origin_x = 0;
    int m_origin_y = 0;
    int m_generation = 0;
};
