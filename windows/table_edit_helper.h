#pragma once
// KTableEditHelper: the result grid's data and edit handler while the rows of
// a table result are edited in place (modify mode). It shows the shown result
// view as it is, with the column titles on yellow and the table's unique key
// columns marked, and turns every edited cell into an UPDATE of that one row
// through its query window's result editing
// (KQueryResultEditing::UpdateEditedCell), which runs it or copies it into
// the script.
//
// The helper never owns the view: the query window does, and pointing the
// grid at anything else (a new run, another result tab) ends modify mode.
// Cells are edited in the view's plain layout only (one result set, no
// caption rows, not transposed, not grouped); other cells stay read-only.
//
// Window thread only.

#include <cstdint>
#include <string_view>

#include "dbaccess/db_object.h"
#include "foundation/array.h"
#include "foundation/fixed_string.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CChildFrame;
class CGridWnd;
class SDBDataSet;
class VDataSet;

// The colours of modify mode. Each background names its text colour too: the
// grid's own text colour follows the theme (white in Dark), unreadable on
// yellow.
inline constexpr COLORREF kEditTitleBack = RGB(255, 255, 0);
inline constexpr COLORREF kEditTitleText = RGB(0, 0, 0);
inline constexpr COLORREF kEditKeyBack = RGB(255, 255, 224);
inline constexpr COLORREF kEditKeyText = RGB(255, 0, 0);
inline constexpr COLORREF kEditCurrentCellFrame = RGB(255, 0, 0);

class KTableEditHelper final : public IGridData, public ICellEditHandler {
public:
    KTableEditHelper() = default;
    KTableEditHelper(const KTableEditHelper&) = delete;
    KTableEditHelper& operator=(const KTableEditHelper&) = delete;

    // Asks the connection for the table's unique key columns and, when the
    // view's first result set holds them all (or the table has none and the
    // user agrees to name every column), makes itself the grid's data and
    // edit handler and focuses the grid. False, the grid untouched, when the
    // key could not be read, the user declined, or key columns are missing
    // from the result (the user was told which).
    bool Begin(VDataSet* view, CChildFrame* frame, const SDbObject& table, CGridWnd& grid);

    // The grid shows this helper.
    bool IsActiveOn(const CGridWnd& grid) const;
    VDataSet* GetView() const {
        return m_view;
    }
    const SDbObject& GetTable() const {
        return m_table;
    }
    // Column indices of the result set; empty: every column is a key.
    const KArray<std::int32_t>& GetKeyColumns() const {
        return m_key_columns;
    }

    // ---- IGridData: the view's data, the titles and key columns marked ----
    int GetRowCount() const override;
    int GetColumnCount() const override;
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    int FindColumn(const char16_t* title) const override;
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    bool GetCellValue(int row, int column, SCellValue& value) override;
    double GetCellNumber(int row, int column) const override;
    const char16_t* GetHeaderText(int kind, int row, int column, SCellFormat& format) override;
    int GetColumnWidth(int column) const override;
    int GetRowHeight(int row, int default_height) const override;
    bool SortByColumn(int column, bool add_key) override;

    // ---- ICellEditHandler ----
    bool CanEditCell(CGridWnd* grid, int row, int column) override;
    bool SetCellText(CGridWnd* grid, int row, int column, const char16_t* text) override;
    // A text the editor reads back as exactly the held value: a floating
    // value in its shortest exact form (no digit lost to the display's
    // rounding goes back to the server), integers and numbers kept as text
    // with every digit, a date-time with its fraction, a text as
    // EditTextOfText writes it; empty for NULL.
    const char16_t* GetCellEditText(CGridWnd* grid, int row, int column) override;
    // The same two for a text holding a NUL, whole: the editor gets every
    // unit, and the units typed are stored and sent.
    bool SetCellUnits(CGridWnd* grid, int row, int column, std::u16string_view text) override;
    CString GetCellEditUnits(CGridWnd* grid, int row, int column) override;

private:
    // The edited result set when the view shows it plainly; else null.
    SDBDataSet* PlainSet() const;
    bool IsKeyColumn(int column) const;
    // The editor's text of a held text (null: NULL).
    const char16_t* EditTextOfText(const char16_t* held);
    const char16_t* EditTextOfVariantText(SDBDataSet& set, int row, int column);
    static CString EditTextOfText(std::u16string_view held);

    VDataSet* m_view = nullptr;
    CChildFrame* m_frame = nullptr;
    SDbObject m_table;
    KArray<std::int32_t> m_key_columns;
    KFixedString<256> m_work;
    // An edit text longer than the work text holds.
    CString m_edit_text;
};
