#pragma once
// The one style that paints menus: every popup item and menu-bar item is
// measured and drawn by the current menu theme (menu_theme.h), the popup
// frame and the bar background follow the theme's colours, and the
// maximised MDI child's buttons on the menu bar get the theme's hot look.
// Everything else is left to the base style.
//
// CNewMenu's menus and CNewMenuBar use the shared instance; a widget of
// another kind keeps the application style.

#include <QProxyStyle>

class KMenuStyle : public QProxyStyle {
public:
    KMenuStyle();

    // The shared instance, made on first use and owned by the application.
    static KMenuStyle& Instance();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;
};
