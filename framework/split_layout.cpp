#include "framework/split_layout.h"

#include <algorithm>
#include <cmath>

// Turning the maximised editor on always hides the objects pane; turning it
// off inverts the hidden flag, so the pane comes back unless the user showed
// it while the editor was maximised (then it ends hidden). The two maximised
// modes exclude each other.
bool STSplitState::ToggleMaxEditor() {
    const bool was_maximised = editor_maximised;
    results_maximised = false;
    editor_maximised = !was_maximised;
    objects_hidden = was_maximised ? !objects_hidden : true;
    return editor_maximised;
}

bool STSplitState::ToggleMaxResults() {
    editor_maximised = false;
    results_maximised = !results_maximised;
    return results_maximised;
}

bool STSplitState::ShowHideObjects() {
    objects_hidden = !objects_hidden;
    return objects_hidden;
}

// The standard layout puts the objects pane on the left over the full height,
// the editor right of it on top and the results below the editor; the bars
// are the uncovered 2-pixel strips between them. The modes then take space
// away from panes without moving the others' far edges.
STSplitPanes LayoutTSplit(const STSplitState& state, int width, int height) {
    int objects_width = state.objects_width < 0 ? width / 4 : state.objects_width;
    if (objects_width > width) {
        objects_width = std::max(width - kTSplitRightMargin, 0);
    }

    int editor_bottom = 0;
    if (state.split_ratio < 0.0 || !std::isfinite(state.split_ratio)) {
        editor_bottom = (height / 3) * 2;
    } else {
        editor_bottom = static_cast<int>(state.split_ratio * height);
    }
    if (editor_bottom + kTSplitBarSize > height) {
        editor_bottom = height - kTSplitBarSize;
    }

    STSplitPanes panes{};
    panes.objects = RECT{0, 0, objects_width, height};
    panes.editor = RECT{objects_width + kTSplitBarSize, 0, width, editor_bottom};
    panes.results =
        RECT{objects_width + kTSplitBarSize, std::min(editor_bottom + kTSplitBarSize, height), width, height};

    if (state.results_full_width) {
        panes.objects.bottom = editor_bottom;
        panes.results.left = 0;
    }
    if (state.objects_hidden || state.results_maximised) {
        panes.objects.right = 0;
        panes.editor.left = 0;
        panes.results.left = 0;
    }
    if (state.results_maximised) {
        panes.results.top = 0;
        panes.editor.bottom = 0;
    }
    if (state.editor_maximised) {
        panes.editor.bottom = height;
        panes.results.top = height;
        panes.objects.bottom = height;
    }
    return panes;
}

int HitTestTSplitBar(const STSplitPanes& panes, bool results_full_width, int width, int height, POINT point) {
    if (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height) {
        return kTSplitDragNone;
    }
    if (results_full_width) {
        return point.y < panes.objects.bottom ? kTSplitDragVertical : kTSplitDragHorizontal;
    }
    return point.x <= panes.objects.right + kTSplitBarSize ? kTSplitDragVertical : kTSplitDragHorizontal;
}

void DragTSplitBar(int drag_kind, POINT point, int width, int height, STSplitPanes& panes, STSplitState& state) {
    const int x = std::max(0, std::min<int>(point.x, width - kTSplitRightMargin));
    int y = std::max(0, std::min<int>(point.y, height));

    if (drag_kind == kTSplitDragHorizontal) {
        y = std::min<int>(y, panes.results.bottom);
        y = std::max<int>(y, panes.editor.top);
        panes.editor.bottom = y + kTSplitBarSize > height ? height - kTSplitBarSize : y;
        panes.results.top = std::min<int>(y + kTSplitBarSize, panes.results.bottom);
        if (state.results_full_width) {
            panes.objects.bottom = panes.editor.bottom;
        }
        // A window of no height has no ratio to keep; dividing would store
        // NaN or infinity and break every later layout.
        if (height > 0) {
            state.split_ratio = static_cast<double>(panes.editor.bottom) / height;
        }
        return;
    }
    if (drag_kind == kTSplitDragVertical) {
        panes.objects.right = x;
        state.objects_width = x;
        panes.editor.left = x + kTSplitBarSize;
        panes.results.left = x + kTSplitBarSize;
        if (state.results_full_width) {
            panes.objects.bottom = panes.editor.bottom;
            panes.results.left = 0;
        }
    }
}

SISplitPanes LayoutISplit(int left_right_edge, int width, int height) {
    SISplitPanes panes{};
    if (left_right_edge <= 0) {
        panes.left = RECT{0, 0, width / 5, height};
        panes.right = RECT{width / 5 + kISplitBarSize, 0, width, height};
        return panes;
    }
    panes.left = RECT{0, 0, left_right_edge, height};
    panes.right = RECT{left_right_edge + kISplitBarSize, 0, width, height <= 0 ? kISplitFallbackBottom : height};
    return panes;
}

int ClampSplitDelta(int delta, int smallest_before, int smallest_after, int min_size) {
    if (delta < 0) {
        // Widen before the subtraction: "no control" is INT_MAX.
        if (static_cast<long long>(delta) + smallest_before < min_size) {
            return min_size - smallest_before;
        }
        return delta;
    }
    if (delta > 0) {
        if (static_cast<long long>(smallest_after) - delta < min_size) {
            return smallest_after - min_size;
        }
        return delta;
    }
    return 0;
}

RECT SplitMovedRect(const RECT& rect, int kind, int dx, int dy) {
    RECT moved = rect;
    if (kind == kSplitAttachAfter || kind == kSplitAttachMove) {
        moved.left += dx;
        moved.top += dy;
    }
    if (kind == kSplitAttachBefore || kind == kSplitAttachMove) {
        moved.right += dx;
        moved.bottom += dy;
    }
    return moved;
}
