/*
 * Adds two things to Qt's tool bar docking: a menu background that runs on across the parts of a
 * frame, and a separate row for the menu bar. The two functions are independent and keep no state;
 * the row check reads the bars' present positions, so it reflects the layout as it stands when
 * called.
 */
#include "framework/dock_bar.h"

#include <QMainWindow>
#include <QPainter>
#include <QToolBar>

#include "framework/menu_theme.h"

bool CNewDockBar::EraseBackground(QPainter& painter, const QWidget& widget, const QWidget& frame, const QRect& area) {
    if (!GetMenuBackgroundBrush()) {
        return false;
    }
    // This is the frame's top-left corner in the widget's coordinates: a widget at (0, 30) in the
    // frame gives (0, -30).
    const QPoint frame_origin = &widget == &frame ? QPoint(0, 0) : -widget.mapTo(&frame, QPoint(0, 0));
    FillMenuBackground(painter, area, frame_origin);
    return true;
}

namespace {

bool IsHorizontalArea(Qt::ToolBarArea area) {
    return area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
}

} // namespace

bool CNewDockBar::KeepMenuBarRow(QMainWindow& frame, QToolBar& menu_bar) {
    if (menu_bar.isFloating() || menu_bar.isHidden()) {
        return false;
    }
    const Qt::ToolBarArea area = frame.toolBarArea(&menu_bar);
    const bool horizontal = IsHorizontalArea(area);
    // A row is the bars that share the menu bar's cross position; along the
    // row they are ordered by their start.
    const auto row_of = [horizontal](const QToolBar& bar) { return horizontal ? bar.y() : bar.x(); };
    const auto start_of = [horizontal](const QToolBar& bar) { return horizontal ? bar.x() : bar.y(); };
    bool bar_before = false;
    QToolBar* bar_after = nullptr;
    for (QToolBar* other : frame.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        if (other == &menu_bar || other->isFloating() || other->isHidden() || frame.toolBarArea(other) != area ||
            row_of(*other) != row_of(menu_bar)) {
            continue;
        }
        if (start_of(*other) < start_of(menu_bar)) {
            bar_before = true;
        } else if (bar_after == nullptr || start_of(*other) < start_of(*bar_after)) {
            // Only the nearest following bar is needed. With the menu bar at 200 and others at 300
            // and 400, one break before the bar at 300 ends the menu bar's row.
            bar_after = other;
        }
    }
    bool changed = false;
    if (bar_before && !frame.toolBarBreak(&menu_bar)) {
        frame.insertToolBarBreak(&menu_bar);
        changed = true;
    }
    if (bar_after != nullptr && !frame.toolBarBreak(bar_after)) {
        frame.insertToolBarBreak(bar_after);
        changed = true;
    }
    return changed;
}
