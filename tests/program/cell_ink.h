#pragma once
// How wide a grid cell's text shows on the screen: the span of the pixels of
// the painted cell that differ from the cell's own background. A text cut by
// its column shows narrower than the same text in a column with room.

#include <QColor>
#include <QImage>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>

#include "grid/grid_wnd.h"

// The span in pixels, 0 for a blank cell. `inset` pixels on each side of the
// cell are left out (its lines), and so are the pixels of `ignored` (the
// current row's outline), when given.
inline int CellInkSpan(CGridWnd& grid, int row, int column, int inset = 3, std::optional<QColor> ignored = {}) {
    const QImage image = grid.viewport()->grab().toImage();
    const RECT rect = grid.GetCellRect(row, column);
    const int left = rect.left + inset;
    const int right = rect.right - inset;
    const int top = rect.top + inset;
    const int bottom = rect.bottom - inset;
    std::map<QRgb, int> counts;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    if (counts.empty()) {
        return 0;
    }
    // The background is the colour most of the cell has.
    const QRgb back = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->first;
    int first = INT_MAX;
    int last = INT_MIN;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel != back && (!ignored || pixel != ignored->rgb())) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return last >= first ? last - first + 1 : 0;
}
