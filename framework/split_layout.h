#pragma once
// The geometry of the split windows (split_wnd.h) as pure functions: where
// each pane goes for a client size and a set of modes, which bar a point
// hits, and what dragging a bar does to the panes. The widgets only apply
// these answers, so every rule of the layout is testable without a window.
//
// Rectangles are RECTs in the split window's client coordinates, with right
// and bottom just outside; a pane the layout hides gets no width or no
// height (and may get a negative one, which the widgets show as empty).

#include "platform/core/win_types.h"

// The vertical bar between the objects pane and the editor, and the
// horizontal bar between the editor and the results.
inline constexpr int kTSplitBarSize = 2;
// A dragged vertical bar stops this far from the right edge, and a stored
// objects width wider than the window leaves the editor this much room.
inline constexpr int kTSplitRightMargin = 10;

// Drag kinds: the bar taken by a button press.
inline constexpr int kTSplitDragNone = 0;
inline constexpr int kTSplitDragHorizontal = 1; // between editor and results
inline constexpr int kTSplitDragVertical = 2;   // between objects and editor

// The modes of the three-pane split window. Negative sizes mean the
// defaults: a quarter of the width for the objects pane, two thirds of the
// height for the editor.
struct STSplitState {
    // Editor height divided by the client height; -1.0 for the default.
    double split_ratio = -1.0;
    // Objects pane width in pixels; -1 for the default.
    int objects_width = -1;
    // The results pane spans the whole width and the objects pane is only as
    // tall as the editor.
    bool results_full_width = false;
    bool objects_hidden = false;
    bool results_maximised = false;
    bool editor_maximised = false;
    // The panes are free captioned windows and nothing is laid out.
    bool floating = false;

    // Each flips its mode (see the .cpp for how the maximised editor and the
    // hidden objects pane interact) and returns the new value of the flag it
    // is named after.
    bool ToggleMaxEditor();
    bool ToggleMaxResults();
    bool ShowHideObjects();
};

struct STSplitPanes {
    RECT objects;
    RECT editor;
    RECT results;
};

// The panes for a client area of width x height in docked mode.
STSplitPanes LayoutTSplit(const STSplitState& state, int width, int height);

// Which bar the client point lies on, given the panes as laid out: 0 when the
// point is outside the client area, else 2 for the vertical bar and 1 for the
// horizontal one. Only the bars are left uncovered by the panes, so a point
// of the split window itself is always on one of them.
int HitTestTSplitBar(const STSplitPanes& panes, bool results_full_width, int width, int height, POINT point);

// Moves the bar of `drag_kind` to the client point the mouse is at, changing
// the panes and the stored ratio or objects width. A client area of no height
// keeps the old ratio.
void DragTSplitBar(int drag_kind, POINT point, int width, int height, STSplitPanes& panes, STSplitState& state);

// ---- The two-pane split window of the server explorer --------------------------

inline constexpr int kISplitBarSize = 4;
// The height the right pane gets while the window has none.
inline constexpr int kISplitFallbackBottom = 20;

struct SISplitPanes {
    RECT left;
    RECT right;
};

// The panes for a client area of width x height when the left pane's right
// edge is at `left_right_edge`: a fifth of the width when that edge is not
// positive (the first layout, or the bar was dragged out of the window),
// otherwise the left pane keeps its width.
SISplitPanes LayoutISplit(int left_right_edge, int width, int height);

// ---- The splitter bar control ------------------------------------------------------

// What follows the bar, for each attached control.
inline constexpr int kSplitAttachAfter = 1;  // left and top edges: a control after the bar
inline constexpr int kSplitAttachBefore = 2; // right and bottom edges: a control before the bar
inline constexpr int kSplitAttachMove = 4;   // all four edges: the control travels with the bar

// The smallest width or height left to a control once the bar moves.
inline constexpr int kSplitCtrlDefaultMinSize = 40;

// The delta a drag of `delta` pixels may move a bar: `smallest_before` and
// `smallest_after` are the smallest widths (vertical bar) or heights of the
// controls before and after it (INT_MAX when there are none). The answer
// keeps them at `min_size`, and has the other sign when a control is already
// smaller than that.
int ClampSplitDelta(int delta, int smallest_before, int smallest_after, int min_size);

// The rectangle of an attached control of `kind` after the bar moved by
// (dx, dy); an unknown kind keeps the rectangle.
RECT SplitMovedRect(const RECT& rect, int kind, int dx, int dy);
