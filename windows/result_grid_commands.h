#pragma once
// The commands of a result grid that every window showing one answers alike
// (the query window's results, the floating results window): the row
// filters, grid lines, frozen rows and columns, transposing, grouping, the
// totals row and single-page printing. Each window registers these rows in
// its own command table, so when a command is enabled is written once.
//
// Find and Find Next work in any grid, one over a result view or not (the
// compare window's two sides): they have rows of their own.

#include <functional>

#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

class CGridViewEx;
class QWidget;
class CGridWnd;
class KCommandTable;
class VDataSet;

struct SResultGridSource {
    // The grid view that shows the results.
    std::function<CGridViewEx&()> grid_view;
    // The result view the grid shows; null while there is none.
    std::function<VDataSet*()> view;
    // Shows the view again after its layout (transposed, grouped) changed.
    std::function<void(VDataSet& view)> reattach;
};

// Adds the shared rows to `table`. `rows_filtered`, when set, hears of each
// row filter that ran.
void RegisterResultGridCommands(KCommandTable& table, SResultGridSource source,
                                std::function<void()> rows_filtered = {});

// Adds Find (the find dialog in its grid mode) and Find Next to `table` for
// the grid `focused_grid` names: the window's grid that has the focus, null
// when none has, and the rows then leave both commands to the next node.
void RegisterGridFindCommands(KCommandTable& table, std::function<CGridWnd*()> focused_grid);
// "<text> not found", with the information icon, over `parent`.
void ShowFindNotFound(QWidget* parent, const CString& text);

// What the shared rows ask, for the windows' own rows that read the same.
bool CanTransposeResult(const VDataSet* view);
bool CanGroupResult(const VDataSet* view);
// The caption of a filter item for the grid's current cell ("region =
// north"); empty for the items that name no cell or without a current cell.
CString ResultFilterCaption(CGridWnd& grid, UINT id);
