/*
 * Both paint handlers redraw everything from the current size, title, font and colours, so neither
 * depends on an earlier call.
 */
#include "framework/group_flat.h"

#include <QPainter>

#include "foundation/theme_colors.h"
#include "platform/gui/qt_color.h"

// ---- CGroupFlat -------------------------------------------------------------------

CGroupFlat::CGroupFlat(QWidget* parent) : QGroupBox(parent) {
}

CGroupFlat::~CGroupFlat() = default;

QRect CGroupFlat::TitleBoxRect() const {
    const QFontMetrics metrics(font());
    return {kTitleIndent, 0, metrics.horizontalAdvance(title()) + kTitleBoxExtra, metrics.height()};
}

void CGroupFlat::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColorFromColorRef(ThemeColorByIndex(CLR_T_TEXT)));
    // An outline drawn one pixel wide ends one pixel past the rectangle's size, hence the extra 1:
    // at height 50 the rectangle is 43 high from y 6, and its bottom line falls on y 49.
    painter.drawRect(QRect(0, kFrameTop, width() - 1, height() - kFrameTop - 1));
    if (title().isEmpty()) {
        return;
    }
    const QRect box = TitleBoxRect();
    // The fill follows the frame because it wipes out the stretch of top line behind the title.
    painter.fillRect(box, QColorFromColorRef(ThemeColorByIndex(CLR_T_BACKGROUND)));
    painter.setFont(font());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, title());
}

// ---- CFlatFrameWnd ----------------------------------------------------------------

CFlatFrameWnd::CFlatFrameWnd(QWidget* parent) : QWidget(parent) {
    setContentsMargins(kFlatFrameWidth, kFlatFrameWidth, kFlatFrameWidth, kFlatFrameWidth);
}

CFlatFrameWnd::~CFlatFrameWnd() = default;

void CFlatFrameWnd::SetFrameColor(COLORREF color) {
    m_frame_color = color;
    update();
}

void CFlatFrameWnd::paintEvent(QPaintEvent*) {
    DrawFlatFrame(*this, m_frame_color);
}
