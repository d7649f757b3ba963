#pragma once
// CGridWnd: the one grid control of the program. Every result tab, the
// messages view, the history, the application log, the compare windows and
// several dialogs show their tables in it.
//
// It draws what an IGridData source supplies and never owns or interprets the
// data: it keeps its own list of visible columns (each naming a data column),
// a current cell and a list of selection rectangles, scrolls by rows
// vertically and by pixels horizontally, and reports what the user does to its
// owner through KGuiEvent notifications (kGridEvent... codes below) fired on
// GetListeners(). It never owns its source, edit handler or export formatter:
// the host keeps them alive while the grid shows them.
//
// The vertical scroll bar counts rows (after the frozen rows), never pixels,
// and painting asks the source only for the cells it paints, so a grid of ten
// million rows scrolls and paints as fast as one of a hundred.

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/array.h"
#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "foundation/searchable.h"
#include "grid/format/cell_format.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class QListWidget;
class CIntelliList;
class QPainter;
class QTimer;
class CGridWnd;

// ---- Style bits (CGridWnd::SetStyleFlags) -----------------------------------

inline constexpr DWORD kGridRowSelect = 0x1;               // the selection is always the whole current row
inline constexpr DWORD kGridDottedLines = 0x2;             // dotted grid lines
inline constexpr DWORD kGridRowHeader = 0x4;               // row header column
inline constexpr DWORD kGridTitleRow = 0x8;                // column title row
inline constexpr DWORD kGridWideOutline = 0x10;            // selection outline 2 pixels outside the cells
inline constexpr DWORD kGridRowSizing = 0x20;              // row borders in the row header can be dragged
inline constexpr DWORD kGridVariableRows = 0x40;           // row heights from IGridData::GetRowHeight
inline constexpr DWORD kGridEditOnMove = 0x80;             // editing starts after every keyboard move
inline constexpr DWORD kGridNoHorzScrollBar = 0x100;       // no horizontal bar; the offset still applies
inline constexpr DWORD kGridTypeHeader = 0x200;            // type sub-header row under the titles
inline constexpr DWORD kGridTotalsRow = 0x400;             // totals row at the bottom
inline constexpr DWORD kGridCornerText = 0x800;            // corner text (GetHeaderText kind 3)
inline constexpr DWORD kGridRowNumbers = 0x1000;           // row header shows row + 1 without a label
inline constexpr DWORD kGridNoColumnDrag = 0x2000;         // no column drag; selecting does not scroll sideways
inline constexpr DWORD kGridActiveHeaders = 0x4000;        // focused: headers of current/selected use the active colour
inline constexpr DWORD kGridOutlineCurrentRow = 0x8000;    // the current row is outlined
inline constexpr DWORD kGridColorCurrentRow = 0x10000;     // the current row uses the current-row colours
inline constexpr DWORD kGridCurrentRowFocusOnly = 0x20000; // those two marks only while focused
inline constexpr DWORD kGridMultiSelect = 0x40000;         // Ctrl+click adds a selection rectangle
inline constexpr DWORD kGridTabMovesDown = 0x80000;        // Tab moves down as Enter does
inline constexpr DWORD kGridNoSelectionOutline = 0x100000;
inline constexpr DWORD kGridBlendSelection = 0x200000;  // selected cells blend the selection and own back colour
inline constexpr DWORD kGridDarkHeaderLines = 0x400000; // header cells get dark right and bottom lines
inline constexpr DWORD kGridPasteIntoCell = 0x1000000;  // paste puts the whole text into the current cell
inline constexpr DWORD kGridHasFocus = 0x2000000;       // state kept by the grid
inline constexpr DWORD kGridHotTracking = 0x4000000;    // the row under the mouse is outlined
inline constexpr DWORD kGridFollowLastRow = 0x8000000;  // SyncWithData scrolls to the last row
inline constexpr DWORD kGridColumnPicker = 0x10000000;  // typing picks a column by its title
inline constexpr DWORD kGridDefaultStyle = 0x60100E;

// ---- Notification codes (KGuiEvent::code and ::event) ------------------------
// The grid fills item = row, sub_item = visible column, extra = data column.

inline constexpr int kGridEventCellDoubleClick = 1;      // row, data column (after editing started)
inline constexpr int kGridEventRowHeaderDoubleClick = 2; // column -1, row
inline constexpr int kGridEventRowHeaderClick = 3;       // column -1, row
inline constexpr int kGridEventContextMenu = 4;          // current cell; from the key: value VK_APPS, x/y
inline constexpr int kGridEventScrollVert = 5;           // column = horizontal offset, row = top row
inline constexpr int kGridEventScrollHorz = 6;           // the same fields
inline constexpr int kGridEventCurrentCell = 7;          // column, row, data column
inline constexpr int kGridEventSelection = 8;            // every selection change
inline constexpr int kGridEventColumnSizing = 9;         // column = new width, row = visible column, data column
inline constexpr int kGridEventColumnMoved = 10;         // a column moved or hidden by dragging
inline constexpr int kGridEventRowHeight = 11;           // column = height, row = row
inline constexpr int kGridEventEnterAtEnd = 12;          // Enter found no row below; value 13
inline constexpr int kGridEventSorted = 13;              // column = data column, row -1
inline constexpr int kGridEventCellKey = 14;             // source, column, row, data column, value = key
inline constexpr int kGridEventFocusLost = 15;
inline constexpr int kGridEventDragOut = 17; // dragging the selection out begins

// SyncWithData flags.
inline constexpr unsigned kSyncClampColumns = 0x10; // clamp every selection rectangle to the last column
inline constexpr unsigned kSyncUpdateScrollBars = 0x20;

// The placeholder a dialog leaves for its grid (QObject name "1081").
inline constexpr int kGridPlaceholderId = 1081;

// One visible column.
struct SGridColumn {
    int width = 0;              // pixels; 0 is a column of no width
    int data_column = 0;        // the source's column it shows
    bool sized_by_user = false; // the user dragged its border: painting never widens it
};

// A cell by visible column and row; -1, -1 when none.
struct SGridCell {
    int column = -1;
    int row = -1;
    friend bool operator==(const SGridCell&, const SGridCell&) = default;
};

// ---- The in-place editor hook ------------------------------------------------
// The grid decides when an edit starts and where (BeginCellEdit); the editor
// frame (an edit box or a drop-down list in a red frame, a child of the grid's
// viewport) is made by the factory the program installs once at start-up. The
// frame reports to the grid through IControlNotify: it calls OnEditorKey for
// every key that ends editing and CommitEdit(control, VK_RETURN) when it loses
// the focus with a modified text.
class ICellEditorFrame {
public:
    virtual ~ICellEditorFrame() = default;

    // Opens the edit box (choices null) or the drop-down list over `cell`
    // (viewport pixels), with the cell's resolved format and `text`; `typed`
    // says the text came from a typed character (the edit counts as
    // modified and the caret goes to the end).
    virtual void ShowEditor(const RECT& cell, const SCellFormat& format, std::u16string_view text,
                            const KArray<const char16_t*>* choices, bool typed) = 0;
    // Hides the frame and its editors; does not commit.
    virtual void HideEditor() = 0;
    virtual bool IsEditorVisible() const = 0;
    // The control open now (edit box or list); null when hidden.
    virtual ICellControl* GetActiveControl() = 0;
};
// Makes the editor frame of a grid; the frame is owned by the grid.
using CellEditorFactory = std::unique_ptr<ICellEditorFrame> (*)(CGridWnd& grid);

// ---- The printing hook -------------------------------------------------------

// A block of a grid drawn by PaintRange: rows and visible columns, inclusive.
struct SGridPaintRange {
    int first_row = 0;
    int last_row = -1;
    int first_column = 0;
    int last_column = -1;
    bool column_headers = true; // corner and title cells above the rows
    bool row_headers = true;    // row header cells left of the rows
    bool printing = true;       // no selection colours, outlines, current-cell frame or current-row marks
};

// Print geometry a printing view keeps in its grid while it prints.
struct SGridPrintGeometry {
    int content_width = 0;  // screen pixels
    int content_height = 0; // screen pixels (per page, or the whole table when fitted)
    int printable_width = 0;
    int printable_height = 0; // device pixels
    RECT margins{0, 0, 0, 0};
};

class CGridWnd : public QAbstractScrollArea, public IControlNotify, public ISelectionRange, public ISearchable {
public:
    explicit CGridWnd(QWidget* parent = nullptr);
    ~CGridWnd() override;

    CGridWnd(const CGridWnd&) = delete;
    CGridWnd& operator=(const CGridWnd&) = delete;

    // Puts the grid in place of the dialog's placeholder child named "1081"
    // (its geometry, its place in a layout), deletes the placeholder and
    // names the grid "1081". False, leaving everything as it was, when the
    // dialog has no such child.
    bool CreateInDialog(QWidget* dialog);

    // ---- Data ----
    // With auto_fit the visible columns are rebuilt and measured and both
    // scroll positions return to 0; without it only the row count is re-read.
    void SetDataSource(IGridData* source, bool auto_fit);
    IGridData* GetDataSource() const {
        return m_source;
    }
    // Null makes the grid read-only.
    void SetEditHandler(ICellEditHandler* handler) {
        m_edit_handler = handler;
    }
    ICellEditHandler* GetEditHandler() const {
        return m_edit_handler;
    }
    void SetExportFormatter(ICellExportFormatter* formatter) {
        m_export_formatter = formatter;
    }
    ICellExportFormatter* GetExportFormatter() const {
        return m_export_formatter;
    }
    // Owners subscribe a KDelegator<Owner, KGuiEvent> here.
    KDelegate<KGuiEvent>& GetListeners() {
        return m_listeners;
    }
    // Re-measures the columns (they only grow) and repaints.
    void Refresh();
    // Re-reads the row count after rows were added or removed and clamps the
    // frozen rows, current cell and selection (kSync... flags).
    void SyncWithData(unsigned flags = 0);
    int GetRowCount() const {
        return m_row_count;
    }

    // ---- Style, fonts, colours ----
    void SetStyleFlags(DWORD mask, bool on);
    DWORD GetStyleFlags() const {
        return m_style;
    }
    bool HasStyle(DWORD bits) const {
        return (m_style & bits) != 0;
    }
    // n when 0 <= n < row count, otherwise 0; both scroll positions return to 0.
    void SetFrozenRows(int count);
    int GetFrozenRows() const {
        return m_frozen_rows;
    }
    void SetFrozenColumns(int count);
    // The effective count: at most the visible columns minus 1, at least 0.
    int GetFrozenColumns() const;
    // kDefaultColor stands for the theme's result background.
    void SetRowBackColors(COLORREF first, COLORREF second);
    void ResetTextColor();
    void ApplyThemeColors();
    // The back colour of selected cells; the theme's comes back with
    // ApplyThemeColors.
    void SetSelectionBackColor(COLORREF back) {
        m_select_back = back;
    }
    // The colour of the selection outline (blended with the text colour as
    // it is painted); the theme's comes back with ApplyThemeColors.
    void SetSelectionFrameColor(COLORREF frame) {
        m_select_frame = frame;
    }
    // The marks of kGridColorCurrentRow and kGridOutlineCurrentRow; the
    // theme's colours come back with ApplyThemeColors.
    void SetCurrentRowColors(COLORREF back, COLORREF text, COLORREF outline) {
        m_current_row_back = back;
        m_current_row_text = text;
        m_current_row_outline = outline;
    }
    // Ignored when it is the current cell font or null. Widths are not
    // re-measured.
    void SetGridFont(HCELLFONT font);
    void SetFontByName(const char16_t* face, int points);
    void ZoomFont(bool bigger);
    HCELLFONT GetGridFont() const {
        return m_cell_font;
    }
    QFont GetCellFont() const;
    QFont GetHeaderFont() const;
    // Painting is skipped while suspended; nested calls count.
    void SuspendPaint();
    void ResumePaint();

    // ---- Columns and rows ----
    void FitColumnWidths(bool fill, bool stretch_last, bool collapse_empty);
    // Raises kGridEventRowHeight for every row of the range with the height
    // its wrapping cells need; the grid stores nothing.
    void FitRowHeights(int first_row = -1, int last_row = -1);
    // Width of the widest text of the up to 200 rows from the top row, the
    // sub-header and the title; 0 for empty cells with collapse_empty.
    int MeasureColumnWidth(int visible_column, bool collapse_empty);
    int AppendColumn(int data_column, int width);
    void ClearColumns();
    void RemoveDataColumn(int data_column);
    void SetColumnWidth(int visible_column, int width);
    int GetColumnWidth(int visible_column) const;
    int GetVisibleColumnCount() const {
        return static_cast<int>(m_columns.size());
    }
    const std::vector<SGridColumn>& GetColumns() const {
        return m_columns;
    }
    // Moves visible column `from` so that it stands at index `to`.
    void MoveColumn(int from, int to);
    CString GetColumnTitle(int visible_column);
    int FindColumnByTitle(const char16_t* title);
    CString GetCellText(int row, int visible_column);
    // -1: sub-header row height, -2: totals row height; with kGridVariableRows
    // the source's height.
    int GetRowHeight(int row) const;
    int GetDefaultRowHeight() const {
        return m_row_height;
    }
    int GetHeaderHeight() const;
    int GetTitleRowHeight() const {
        return m_title_row_height;
    }
    int GetRowHeaderWidth() const;
    void SetRowHeaderWidth(int width);
    // Sum over all rows: 64-bit, a very tall table overflows an int.
    std::int64_t GetTotalRowsHeight() const;
    int GetTotalColumnsWidth() const;

    // ---- Scrolling, current cell, selection ----
    int GetTopRow() const {
        return m_top_row;
    }
    void SetTopRow(int row);
    int GetHorizontalOffset() const {
        return m_horz_offset;
    }
    void SetHorizontalOffset(int offset);
    SGridCell GetCurrent() const {
        return m_current;
    }
    void SetCurrentCell(int row, int visible_column, bool ensure_visible);
    void EnsureRowVisible(int row);
    void EnsureColumnVisible(int visible_column);
    // Orders the corners, grows the rectangle over merged blocks and makes it
    // the last selection entry; raises kGridEventSelection.
    void SetSelection(int left, int top, int right, int bottom);
    void ClearSelection();
    void SelectAll();
    // Selection entries (visible columns); entry 0 with left -1 means none.
    int GetSelectionCount() const;
    SCellRect GetSelection(int index) const;
    bool IsCellSelected(int row, int visible_column) const;
    // The cell's rectangle in viewport pixels (a merged block's whole
    // rectangle); empty when the cell is not laid out in the viewport.
    RECT GetCellRect(int row, int visible_column) const;
    // The format a cell is painted with: the source's format with the grid's
    // defaults filled in (alignment, row colours, text colour, font).
    SCellFormat ResolveCellFormat(int row, int visible_column, CString* text = nullptr);

    // ---- Keyboard (also for keys an editor passes on) ----
    // Handles a virtual key with FSHIFT/FCONTROL/FALT modifiers; true when the
    // grid used it.
    bool HandleKey(int virtual_key, BYTE modifiers, bool from_editor);

    // ---- In-place editing ----
    static void SetCellEditorFactory(CellEditorFactory factory);
    // Starts editing the current cell; `initial_text` null takes the
    // handler's edit text. Nothing without handler, current cell or consent.
    void BeginCellEdit(const char16_t* initial_text = nullptr);
    void EndCellEdit();
    bool IsEditing() const;
    ICellEditorFrame* GetEditorFrame() const {
        return m_editor.get();
    }

    // ---- Copy, paste, find, column picker ----
    // Plain text (kind kExportPlain) and "DATA_FMT" (kind kExportSqlLiteral).
    void CopyToClipboard(bool with_titles);
    // The selection as text: `kind` kExportPlain (tab-separated) or
    // kExportSqlLiteral (", "-separated); lines end with CRLF.
    void FormatSelection(CString& out, unsigned kind, bool with_titles);
    void GetSelectedColumnNames(int x, bool with_types);
    // Pastes the clipboard: a block of cells a grid copied, each cell whole,
    // else its text (tab-separated lines).
    void Paste();
    // Pastes `text` as if it came from the clipboard.
    void PasteText(const CString& text);
    // 0 opens afresh, 8 removes the last typed character, others append.
    void UpdateColumnPicker(char16_t ch);
    void ApplyColumnPicker();
    bool IsColumnPickerVisible() const;
    // The completion list shared by every grid (theGridIntelliList); null
    // while no grid exists.
    static CIntelliList* GetColumnPickerList();

    // ---- Printing ----
    // Draws the range at `origin` (the top-left of its header, or of its
    // first row without headers) in grid pixels into any painter.
    void PaintRange(QPainter& painter, QPoint origin, const SGridPaintRange& range);
    // Height of rows first..last (inclusive) at their actual heights.
    std::int64_t GetRowsHeight(int first_row, int last_row) const;
    SGridPrintGeometry& PrintGeometry() {
        return m_print_geometry;
    }

    // ---- IControlNotify ----
    bool CommitEdit(ICellControl* control, int key) override;
    bool OnEditorKey(ICellControl* control, int key) override;
    bool NotifyCellEvent(ICellControl* control, int key) override;

    // ---- ISelectionRange ----
    SCellRect GetSelectionRect() const override;
    POINT GetCurrentCell() const override;
    int GetDataColumn(int visible_column) const override;

    // ---- ISearchable ----
    int Find(const CString& text, const CString& replacement, POINT& start, unsigned flags, POINT& hit) override;
    CString GetLineText(int row, int visible_column) override;
    void SetFocus() override;
    bool InsertText(const CString& text) override;
    CString GetFileName() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct SPaintContext;
    struct SPaintLayout;
    enum class EArea {
        None = 0,
        Title = 1,
        RowHeader = 2,
        ColumnBorder = 3,
        RowBorder = 4,
        Cell = 5,
        SelectionEdge = 6,
        Corner = 7
    };
    enum class EMouseMode {
        None,
        SelectCells,
        SelectRows,
        SelectColumns,
        ResizeColumn,
        ResizeRow,
        DragColumn,
        DragOut
    };

    // Layout and measuring (grid_wnd.cpp).
    void UpdateColumns(unsigned flags);
    void UpdateScrollBars(bool keep_positions);
    void InvalidateAll();
    // The viewport bands that show the current cell, the current row and the
    // selection as they stand: called before and after any of them changes.
    // A scroll in between moves what is left to paint with the pixels.
    void InvalidateMarks();
    int GetGridAreaBottom() const;
    int GetFrozenRowsHeight() const;
    int GetFrozenColumnsWidth() const;
    int VisibleRowsFromTop(int top_row, int height) const;
    int LastTopRow() const;
    int ColumnLeft(int visible_column) const;
    int RowTop(int row) const;
    int RowAtY(int y) const;
    int ColumnAtX(int x) const;
    int TextWidth(const QFont& font, const CString& text) const;
    QFont FontFor(HCELLFONT font) const;
    int NextVisibleRow(int row, int step) const;
    bool IsRowHidden(int row) const;
    void FireEvent(int code, int row = 0, int column = 0, int data_column = -1, int value = 0,
                   ICellControl* source = nullptr);
    bool FireEventHandled(KGuiEvent& event);

    // Painting (grid_wnd_paint.cpp).
    void PaintBlock(QPainter& painter, SPaintContext& context, int first_row, int last_row, int first_col, int last_col,
                    int x_origin, int y_origin);
    void PaintCell(QPainter& painter, SPaintContext& context, int row, int visible_column, const RECT& rect);
    // Notes the width a number needs in its column when the column is too
    // narrow for it; WidenForNumbers widens the columns after the pass.
    void NoteNumberWidth(int visible_column, const SCellFormat& format, const CString& text);
    // Widens the noted columns and asks for a pass over the whole grid;
    // false when none was noted.
    bool WidenForNumbers();
    void PaintHeaderCell(QPainter& painter, SPaintContext& context, int visible_column, int row, const RECT& rect);
    void PaintRowHeaderCell(QPainter& painter, SPaintContext& context, int row, const RECT& rect);
    void PaintCorner(QPainter& painter, SPaintContext& context, const RECT& rect);
    void PaintSelectionOutline(QPainter& painter, SPaintContext& context);
    void PaintAll(QPainter& painter, const QRect& update);
    // The phases of PaintAll, in the order it runs them.
    void LayOutPaint(const QRect& area, SPaintLayout& layout) const;
    void PaintRowHeaders(QPainter& painter, SPaintContext& context, const SPaintLayout& layout);
    void PaintColumnHeaders(QPainter& painter, SPaintContext& context, const SPaintLayout& layout);
    void PaintCellBlocks(QPainter& painter, SPaintContext& context, const SPaintLayout& layout);

    // Selection and keyboard (grid_wnd_select.cpp).
    // What one key did to the grid. Done: handled in full, nothing follows.
    // Moved / Extended: the current cell moved or the selection grew. Stayed:
    // the key changed neither; the selection is still dropped after it.
    enum class EKeyOutcome { Done, Moved, Extended, Stayed };
    // Whether moving the current cell tells the owner (kGridEventCurrentCell).
    enum class ECellNotify { Silent, Notify };
    // The cell later moves by key keep to: the one asked for, or the one the
    // move landed on (the top-left cell of a merged block).
    enum class EPreferredCell { Requested, Landed };
    void MoveCurrentCell(int row, int visible_column, ECellNotify notify, EPreferredCell preferred);
    // The picker list's own keys; false for a key the picker leaves to the grid.
    bool HandleColumnPickerKey(int virtual_key);
    EKeyOutcome HandleEnterKey(bool from_editor);
    EKeyOutcome HandleTabKey(bool shift, bool from_editor);
    // Arrows, Home/End and the page keys, with FSHIFT/FCONTROL/FALT modifiers.
    EKeyOutcome HandleMoveKey(int virtual_key, BYTE modifiers);
    EKeyOutcome HandleCommandKey(int virtual_key, bool control, bool from_editor);
    // Enter's move to the next row; `offer_to_owner` first lets the owner or
    // an open column picker take the key.
    EKeyOutcome MoveDownByEnter(bool offer_to_owner, bool from_editor);
    void ExtendSelectionByKey(int virtual_key, bool control);
    int JumpRow(int row, int visible_column, int step) const;
    int JumpColumn(int row, int visible_column, int step) const;
    int StepColumn(int visible_column, int step) const;
    void PageMove(bool down, bool extend);
    void PageSideways(bool right);
    bool IsCellEmpty(int row, int visible_column);
    EArea HitTest(QPoint point, int* column = nullptr, int* row = nullptr) const;
    int ColumnBorderAt(int x, int tolerance) const;
    // Ends any mouse mode without dropping a dragged column or resizing further.
    void EndMouseMode();
    void OnAutoScrollTimer();
    void HandleCharacter(char16_t ch, Qt::KeyboardModifiers modifiers);
    SCellRect GrowOverMergedBlocks(SCellRect rect) const;
    void RepaintRows(int first_row, int last_row);
    void ScrollVertTo(int top_row);
    void ScrollHorzTo(int offset);

    // Sizing and dragging (grid_wnd_sizing.cpp).
    void BeginColumnDrag(QPoint point);
    void MoveColumnDrag(QPoint point);
    void EndColumnDrag(QPoint point, bool cancel);

    // Clipboard (grid_wnd_clipboard.cpp).
    void AppendCellForCopy(CString& out, int row, int data_column, unsigned kind);
    // The text an edit of the cell stores as its value again (the edit
    // handler's starting text when it can edit the cell).
    CString CellEditTextForCopy(int row, int data_column);
    // The cells of the selection, one vector per shown row; false when the
    // selection is no single block of rows.
    bool CollectSelectionCells(std::vector<std::vector<CString>>& block);
    // Writes the block over the selection, repeated to fill it, or from the
    // current cell on after the user agrees when it is larger.
    void PasteBlock(const std::vector<std::vector<CString>>& block);
    void StartDragOut();
    void HideColumnPicker();

    // ---- State ----
    SGridPrintGeometry m_print_geometry;
    DWORD m_style = kGridDefaultStyle;
    int m_title_row_height = 0;
    int m_row_header_width = 0;
    int m_title_lines = 1;
    int m_frozen_rows = 0;
    mutable int m_frozen_rows_height = -1;
    int m_frozen_columns = 0;
    int m_row_height = 0;
    int m_row_count = 0;
    int m_top_row = 0;
    int m_hot_row = -1;
    std::vector<SGridColumn> m_columns;
    int m_horz_offset = 0;
    int m_drag_index = -1;
    int m_drag_origin = 0;
    SGridCell m_current;
    SGridCell m_preferred;
    SGridCell m_anchor;
    SGridCell m_end;
    KArray<SCellRect> m_selection;
    IGridData* m_source = nullptr;
    ICellEditHandler* m_edit_handler = nullptr;
    ICellExportFormatter* m_export_formatter = nullptr;
    KDelegate<KGuiEvent> m_listeners;
    QTimer* m_auto_scroll_timer = nullptr;
    QPoint m_press_point;
    EArea m_press_area = EArea::None;
    EMouseMode m_mouse_mode = EMouseMode::None;
    QPoint m_last_mouse;
    SCellFormat m_default_format;
    HCELLFONT m_cell_font = nullptr;
    COLORREF m_select_back = 0;
    COLORREF m_back = 0;
    COLORREF m_select_frame = 0;
    COLORREF m_current_row_back = 0;
    COLORREF m_current_row_text = 0;
    COLORREF m_current_row_outline = 0;
    COLORREF m_row_colors[2] = {0, 0};
    COLORREF m_text_color = 0;
    std::unique_ptr<ICellEditorFrame> m_editor;
    int m_paint_suspended = 0;
    // Columns a pass found too narrow for a number: visible column, width.
    std::vector<std::pair<int, int>> m_number_widths;
    int m_dot_phase = 0;
    QWidget* m_drop_marker = nullptr;
    QWidget* m_drag_image = nullptr;
    bool m_drag_started = false;
    int m_sizing_row = -1;
    bool m_in_scroll_update = false;
    CString m_picker_text;
};
