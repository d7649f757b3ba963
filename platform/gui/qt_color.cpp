/*
 * Converts between COLORREF and QColor, carrying an unset colour across as kDefaultColor on one
 * side and an invalid QColor on the other.
 */
#include "platform/gui/qt_color.h"

#include "platform/core/system_colors.h"

QColor QColorFromColorRef(COLORREF color, const QColor& default_color) {
    if (color == kDefaultColor) {
        return default_color;
    }
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF ColorRefFromQColor(const QColor& color) {
    if (!color.isValid()) {
        return kDefaultColor;
    }
    // A colour may be held in another model, such as HSV.
    const QColor rgb = color.toRgb();
    return RGB(static_cast<BYTE>(rgb.red()), static_cast<BYTE>(rgb.green()), static_cast<BYTE>(rgb.blue()));
}

QColor QSysColor(int index) {
    return QColorFromColorRef(GetSysColor(index));
}
