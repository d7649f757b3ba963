#pragma once
// Constants and small helpers shared by the grid window's source files.

#include <QFont>
#include <QRect>

#include "foundation/theme_colors.h"
#include "grid/format/cell_format.h"
#include "platform/core/win_types.h"

// Rows of the theme colour table the grid reads besides the CLR_T_ ones.
inline constexpr int kThemeResultBack = 24;
inline constexpr int kThemeResultText = 25;
inline constexpr int kThemeResultOddRow = 26;
inline constexpr int kThemeResultEvenRow = 27;

// Columns are measured over this many rows; painting only widens a column
// for a number that would not fit (CGridWnd::NoteNumberWidth).
inline constexpr int kMeasureSampleRows = 200;
// UpdateColumns never makes a column wider than this.
inline constexpr int kMaxMeasuredWidth = 2048;
// Pixels a sorted title reserves for its triangle.
inline constexpr int kSortMarkWidth = 11;

// Hit-test tolerances in pixels.
inline constexpr int kColumnBorderTolerance = 5;
inline constexpr int kColumnDropTolerance = 20;
inline constexpr int kRowBorderTolerance = 6;
inline constexpr int kSelectionEdgeMargin = 4;

// Horizontal scrolling steps.
inline constexpr int kHorzLineStep = 10;
inline constexpr int kAutoScrollMs = 50;

inline constexpr COLORREF kDottedLineColor = RGB(192, 192, 192);
inline constexpr COLORREF kSortMarkColor = RGB(128, 128, 128);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);

// Update-column flags.
inline constexpr unsigned kUpdateRebuild = 0x1;
inline constexpr unsigned kUpdateMeasure = 0x2;
inline constexpr unsigned kUpdateRowHeader = 0x4;

// The Qt font of a pooled cell font (null: the grid's default face).
QFont GridFontFor(HCELLFONT font);

// A rectangle of widget pixels from a RECT and back.
inline QRect ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}
inline RECT ToRect(const QRect& rect) {
    return RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

// Every grid holds a reference on the column-picker popup they share; the
// last one to go destroys it.
void GridCreated();
void GridDestroyed();
