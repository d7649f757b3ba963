#pragma once
// The dock sides of a main window share one background with the bars
// docked on them: the menu background brush, its gradient anchored at the
// window's top-left corner so it runs on unbroken from the menu bar across
// the toolbars and the empty dock space. And the menu bar, when it is a
// toolbar docked at a side, keeps a row of its own: a bar dropped onto its
// row moves to the next row, and the menu bar dropped after a bar starts a
// new row.
//
// Qt's main window lays out and floats the docked bars itself; this class
// holds only what the program adds to that.
//
// Threads: the window thread only.

#include <QPoint>
#include <QRect>

class QMainWindow;
class QPainter;
class QToolBar;
class QWidget;

class CNewDockBar {
public:
    // Fills `area` (in the coordinates of `widget`, a part of `frame`) with
    // the menu background brush aligned to the frame. Returns false and
    // paints nothing when there is no brush (the Light and Dark application
    // themes), so the caller's own background shows.
    static bool EraseBackground(QPainter& painter, const QWidget& widget, const QWidget& frame, const QRect& area);

    // Puts row breaks before and after `menu_bar` where another visible
    // bar docked at the same side shares its row. Nothing happens while
    // `menu_bar` floats or is hidden. Returns whether a break was added.
    static bool KeepMenuBarRow(QMainWindow& frame, QToolBar& menu_bar);
};
