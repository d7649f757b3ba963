/*
 * Turns Qt's style calls for menus into SMenuItemPaint records and hands them to the current
 * CMenuTheme, which measures and draws them. sizeFromContents builds a record without looking up
 * the item's action, while drawControl builds it with the lookup, because the lookup compares item
 * rectangles that themselves depend on the sizes returned here. Backgrounds go through
 * FillMenuBackground with an origin at the top-level window's corner, so neighbouring widgets
 * continue one gradient. The metrics and hints keep Qt's layout in step with what the theme
 * paints.
 */
#include "framework/menu_style.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "foundation/gui/glyph_drawing.h"
#include "framework/menu_bar.h"
#include "framework/menu_theme.h"
#include "framework/new_menu.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

namespace {

// The hot and pressed backgrounds of the maximised child's buttons.
constexpr COLORREF kButtonHotTop = 0xDBEFFA;
// COLORREF keeps red in the low byte, so 0x97D4FF is red 0xFF, green 0xD4 and blue 0x97: an
// orange, not a blue.
constexpr COLORREF kButtonHotBottom = 0x97D4FF;
constexpr COLORREF kButtonPressedTop = 0x6B97F2;
constexpr COLORREF kButtonPressedBottom = 0xA3CAF9;
constexpr COLORREF kButtonHotFrame = 0x840204;

// The frame's top-left corner in the widget's coordinates: where the bar
// gradient starts, so that it runs on across every bar of the frame.
QPoint FrameOrigin(const QWidget* widget) {
    // Without a widget the gradient starts at the painter's own origin.
    if (widget == nullptr) {
        return {};
    }
    // mapTo gives the widget's place in its window; negated, it is the window's corner as the
    // widget sees it. A bar 5 pixels right of and 30 below that corner gets (-5, -30).
    return -widget->mapTo(widget->window(), QPoint(0, 0));
}

// The action whose rectangle the option paints.
QAction* ActionAt(const QWidget* widget, const QRect& rect) {
    // The option carries no action, so the rectangle is the key. It has to equal the laid-out
    // geometry exactly, and the first match wins.
    if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
        for (QAction* action : menu->actions()) {
            if (menu->actionGeometry(action) == rect) {
                return action;
            }
        }
    }
    if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
        for (QAction* action : bar->actions()) {
            if (bar->actionGeometry(action) == rect) {
                return action;
            }
        }
    }
    return nullptr;
}

// Translates Qt's item description into the Win32 menu flags the theme tests: MF_POPUP widens the
// item and brings the arrow, MFT_RADIOCHECK picks the bullet instead of the check mark, MF_GRAYED
// picks the grey colours.
UINT PopupItemFlags(const QStyleOptionMenuItem& option) {
    UINT flags = 0;
    if (option.menuItemType == QStyleOptionMenuItem::Separator) {
        flags |= MF_SEPARATOR;
    }
    if (option.menuItemType == QStyleOptionMenuItem::SubMenu) {
        flags |= MF_POPUP;
    }
    if (option.checkType == QStyleOptionMenuItem::Exclusive) {
        flags |= MFT_RADIOCHECK;
    }
    if ((option.state & QStyle::State_Enabled) == 0) {
        flags |= MF_GRAYED;
    }
    return flags;
}

// `with_icon` looks up the item's record for its icon; measuring must not,
// as the lookup asks the menu for its item rectangles, which measure.
SMenuItemPaint PopupItemPaint(const QStyleOptionMenuItem& option, const QWidget* widget, bool with_icon) {
    SMenuItemPaint item;
    item.rect = option.rect;
    item.flags = PopupItemFlags(option);
    item.text = option.text;
    item.faded_icons = CNewMenu::GetFadedIcons();
    const bool enabled = (option.state & QStyle::State_Enabled) != 0;
    // A disabled item looks selected only if the setting allows it. styleHint reports the same
    // setting to Qt, so that what can be selected and what is painted as selected agree.
    if ((option.state & QStyle::State_Selected) != 0 && (enabled || CNewMenu::GetSelectDisabled())) {
        item.state |= ODS_SELECTED;
    }
    if (!enabled) {
        item.state |= ODS_GRAYED | ODS_DISABLED;
    }
    if (option.checkType != QStyleOptionMenuItem::NotCheckable && option.checked) {
        item.state |= ODS_CHECKED;
    }
    CNewMenu* menu = CNewMenu::FromMenu(widget);
    // A menu that is not a CNewMenu has no item records, so its icon comes from the option and the
    // icon size stays at the record's defaults.
    if (menu == nullptr) {
        item.icon = option.icon;
        return item;
    }
    // Set before the early return below, because measuring needs the icon size for the item's
    // width and height.
    item.icon_width = menu->GetIconSize().width();
    item.icon_height = menu->GetIconSize().height();
    if (!with_icon) {
        return item;
    }
    const CNewMenuItemData* record = menu->FindItemData(ActionAt(widget, option.rect));
    // A negative image index means no image. The icon then stays null, which lets the theme draw a
    // check mark in its place.
    if (record != nullptr && record->m_icon_set && record->m_image_index >= 0) {
        item.icon = record->m_icon_set->IconAt(record->m_image_index);
    }
    return item;
}

// Measuring passes `with_action` as false, since finding the action asks the bar for its geometry,
// which is just then being worked out. The flag that is missing as a result, MF_POPUP, has no part
// in the size of a bar item.
SMenuItemPaint BarItemPaint(const QStyleOptionMenuItem& option, const QWidget* widget, bool with_action) {
    SMenuItemPaint item;
    item.rect = option.rect;
    item.on_bar = true;
    item.text = option.text;
    item.brush_origin = FrameOrigin(widget);
    QAction* action = with_action ? ActionAt(widget, option.rect) : nullptr;
    if (action != nullptr && action->menu() != nullptr) {
        item.flags |= MF_POPUP;
    }
    if ((option.state & QStyle::State_Enabled) == 0) {
        item.flags |= MF_GRAYED;
        item.state |= ODS_GRAYED;
    }
    // CNewMenuBar has no Q_OBJECT macro, so qobject_cast cannot tell it from a plain QMenuBar.
    const auto* bar = dynamic_cast<const CNewMenuBar*>(widget);
    const bool popup_open = (option.state & QStyle::State_Sunken) != 0;
    item.menu_has_open_popup = popup_open;
    // Qt marks the item with the open popup as sunken. It gets both bits, since the theme treats a
    // selected item without kBarItemPressed as merely hot when no popup is open.
    if (popup_open) {
        item.state |= ODS_SELECTED | kBarItemPressed;
    } else if ((option.state & QStyle::State_Selected) != 0) {
        item.state |= ODS_SELECTED;
    }
    // The item made hot from the keyboard has no popup. The test for a null action keeps an
    // unidentified item from matching a bar that has no hot action.
    if (bar != nullptr && bar->GetMode() == CNewMenuBar::kModeHot && action != nullptr &&
        action == bar->GetHotAction()) {
        item.state |= ODS_HOTLIGHT;
    }
    // A bar of another class has no keyboard cue state, so its underlines are shown.
    item.show_mnemonics = bar != nullptr ? bar->ShowsAccelerators() : true;
    return item;
}

// Minimise, restore and close of the maximised child, drawn as vectors in
// `box` (the button less 2 pixels each side).
void DrawWindowButtonGlyph(QPainter& painter, QStyle::SubControl button, const QRect& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Five eighths of the shorter side, rounded down: a box of 12 by 12 gives a glyph of 7 by 7
    // that starts 2 pixels from the box's left and top.
    const int size = std::min(box.width(), box.height()) * 5 / 8;
    const QRect glyph(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    switch (button) {
    case QStyle::SC_MdiMinButton:
        painter.fillRect(QRect(glyph.left(), glyph.bottom() - 1, glyph.width(), 2), color);
        break;
    case QStyle::SC_MdiNormalButton: {
        // The two windows are offset by at least 2 pixels, so their 2-pixel title bars stay apart
        // on small buttons. A glyph of 7 gives a step of 2 and windows of 5 by 5.
        const int step = std::max(2, size / 4);
        const QRect back(glyph.left() + step, glyph.top(), size - step, size - step);
        const QRect front(glyph.left(), glyph.top() + step, size - step, size - step);
        painter.setPen(QPen(color, 1));
        painter.drawRect(back.adjusted(0, 0, -1, -1));
        painter.fillRect(QRect(back.left(), back.top(), back.width(), 2), color);
        // The front window is filled after the back one is drawn, to cover the lines that run
        // behind it; its own outline and title bar have to follow the fill.
        painter.fillRect(front, painter.background());
        painter.drawRect(front.adjusted(0, 0, -1, -1));
        painter.fillRect(QRect(front.left(), front.top(), front.width(), 2), color);
        break;
    }
    default: {
        // The close cross. Its diagonals need antialiasing, the half-pixel offsets put the ends on
        // pixel centres, and the flat cap keeps the strokes from growing past their end points.
        QPen pen(color, 2);
        pen.setCapStyle(Qt::FlatCap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(pen);
        painter.drawLine(QPointF(glyph.topLeft()) + QPointF(0.5, 0.5),
                         QPointF(glyph.bottomRight()) + QPointF(0.5, 0.5));
        painter.drawLine(QPointF(glyph.topRight()) + QPointF(0.5, 0.5),
                         QPointF(glyph.bottomLeft()) + QPointF(0.5, 0.5));
        break;
    }
    }
    painter.restore();
}

} // namespace

// Naming Fusion fixes the look of whatever is not drawn here, whatever style the application uses.
// QProxyStyle takes ownership of the base style.
KMenuStyle::KMenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
}

KMenuStyle& KMenuStyle::Instance() {
    // The QPointer turns null when the application deletes its children, so a later call makes a
    // new style instead of returning a dangling one.
    static QPointer<KMenuStyle> style;
    if (style.isNull()) {
        style = new KMenuStyle();
        style->setParent(qApp);
    }
    return *style;
}

void KMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    // The cast gives null for an option of another type; the item cases below then leave the
    // drawing to the base style.
    const auto* menu_option = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    CMenuTheme& theme = CMenuTheme::EnsureCurrent();
    switch (element) {
    case CE_MenuItem:
        if (menu_option != nullptr) {
            const SMenuItemPaint item = PopupItemPaint(*menu_option, widget, /*with_icon=*/true);
            theme.DrawItem(*painter, item);
            if ((item.flags & MF_POPUP) != 0) {
                const bool grayed = (item.flags & MF_GRAYED) != 0;
                // The theme's DrawItem paints no submenu arrow, so it is added here, in the margin
                // the text leaves free. With right() at 199 the arrow covers columns 186 to 194,
                // while the text ends at 184.
                const QRect arrow(item.rect.right() - 13, item.rect.top(), 9, item.rect.height());
                DrawMarlettGlyph(*painter, EMarlettGlyph::ArrowRight, arrow.adjusted(0, 6, 0, -6),
                                 QSysColor(grayed ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
            }
            return;
        }
        break;
    case CE_MenuBarItem:
        if (menu_option != nullptr) {
            theme.DrawItem(*painter, BarItemPaint(*menu_option, widget, /*with_action=*/true));
            return;
        }
        break;
    case CE_MenuBarEmptyArea:
        FillMenuBackground(*painter, option->rect, FrameOrigin(widget));
        return;
    case CE_MenuEmptyArea:
    case CE_MenuHMargin:
    case CE_MenuVMargin:
        FillMenuBackground(*painter, option->rect, FrameOrigin(widget));
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void KMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    switch (element) {
    case PE_PanelMenu:
    case PE_PanelMenuBar:
        // Popups have no border of the theme's own: the frame is the plain
        // one drawn over the background brush.
        FillMenuBackground(*painter, option->rect, FrameOrigin(widget));
        return;
    case PE_FrameMenu:
        painter->save();
        painter->setPen(QSysColor(COLOR_BTNSHADOW));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen makes drawRect cover one pixel more than the given width and height,
        // hence the -1: a width of 100 is framed on columns 0 to 99.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KMenuStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const {
    if (control != CC_MdiControls) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QWidget* bar = widget != nullptr ? widget->parentWidget() : nullptr;
    FillMenuBackground(*painter, option->rect, FrameOrigin(widget != nullptr ? widget : bar));
    const SubControl buttons[] = {SC_MdiMinButton, SC_MdiNormalButton, SC_MdiCloseButton};
    for (SubControl button : buttons) {
        // The option names the buttons to show; a button it leaves out gets neither face nor
        // glyph.
        if ((option->subControls & button) == 0) {
            continue;
        }
        const QRect rect = proxy()->subControlRect(CC_MdiControls, option, button, widget);
        // State_Sunken describes the whole control, so it counts as pressed only for the button
        // that is also the active one.
        const bool hot = (option->activeSubControls & button) != 0;
        const bool pressed = hot && (option->state & State_Sunken) != 0;
        const QRect face = rect.adjusted(2, 2, -2, -2);
        if (hot) {
            DrawGradient(*painter, face, pressed ? kButtonPressedTop : kButtonHotTop,
                         pressed ? kButtonPressedBottom : kButtonHotBottom, /*horizontal=*/false);
            painter->save();
            painter->setPen(QColorFromColorRef(kButtonHotFrame));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(face.adjusted(0, 0, -1, -1));
            painter->restore();
        }
        const bool enabled = (option->state & State_Enabled) != 0;
        DrawWindowButtonGlyph(*painter, button, face, QSysColor(enabled ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
    }
}

QSize KMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
    const auto* menu_option = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (menu_option == nullptr || (type != CT_MenuItem && type != CT_MenuBarItem)) {
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    CMenuTheme& theme = CMenuTheme::EnsureCurrent();
    if (type == CT_MenuBarItem) {
        SMenuItemPaint item = BarItemPaint(*menu_option, widget, /*with_action=*/false);
        const QSize measured = theme.MeasureItem(item);
        // The measured height is dropped: a bar item has the fixed menu height whatever the font.
        return {measured.width() + SM_CXMENUCHECK_VALUE, SM_CYMENU_VALUE};
    }
    SMenuItemPaint item = PopupItemPaint(*menu_option, widget, /*with_icon=*/false);
    // QMenu adds the widest shortcut text to the column itself, so only the
    // tab's stand-in "nnn" is measured here.
    const auto [caption, shortcut] = SplitMenuText(item.text);
    item.text = shortcut.isEmpty() && !item.text.contains(QLatin1Char('\t')) ? caption : caption + QLatin1Char('\t');
    const QSize measured = theme.MeasureItem(item);
    // The items are drawn as owner-drawn items of a native menu, whose width
    // the system widens by a check mark's beyond what the item measures; the
    // caption's room counts on it.
    return {measured.width() + SM_CXMENUCHECK_VALUE - 1, measured.height()};
}

int KMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_MenuBarPanelWidth:
    case PM_MenuBarHMargin:
    case PM_MenuBarVMargin:
    case PM_MenuBarItemSpacing:
    case PM_MenuDesktopFrameWidth:
    case PM_MenuHMargin:
        // Bar items touch each other and the bar's edges; the visible gap is the 4 pixels that
        // DrawBarItem leaves unselected inside each item.
        return 0;
    case PM_MenuPanelWidth:
    case PM_MenuVMargin:
        // The panel width leaves room for the one-pixel line PE_FrameMenu draws; without it the
        // items would cover the frame.
        return 1;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int KMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* return_data) const {
    switch (hint) {
    case SH_MenuBar_AltKeyNavigation:
        // CNewMenuBar runs the Alt and F10 keyboard mode itself.
        return 0;
    case SH_Menu_AllowActiveAndDisabled:
        // Has to follow the same setting as PopupItemPaint, or a disabled item could be current in
        // Qt without being shown as selected.
        return CNewMenu::GetSelectDisabled() ? 1 : 0;
    case SH_DrawMenuBarSeparator:
        return 0;
    case SH_Workspace_FillSpaceOnMaximize:
        return 0;
    case SH_Menu_MouseTracking:
    case SH_MenuBar_MouseTracking:
        // Lets the selection follow the mouse without a button held down.
        return 1;
    default:
        return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
}
