#pragma once
// KTable: the spreadsheet behind an SQL form. A workbook of sheets made of
// rows and cells, where a cell holds a typed value, an optional formula, a
// format and an optional name. One object plays four parts: the grid's data
// source (IGridData), the grid's edit handler (ICellEditHandler), the formula
// context that answers names and keeps the dependency graph (IxContext, with a
// KRunContext inside doing the general work) and an event source that tells
// the view which cells changed (KDelegate<KVIEW_CHANGE_EVENT>).
//
// The workbook comes from a spreadsheet XML template (LoadTemplate). After
// RecalculateAll computes every formula, each edit recalculates exactly the
// cells that read the edited one, each after the cells it reads.
//
// Qt-free. Errors the user must see (a formula that does not compile, an
// exception while compiling or evaluating) go to the error handler the host
// sets; without one the text is only kept for GetLastError. Window thread
// only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "forms/compiler/formula_compiler.h"
#include "forms/compiler/formula_value.h"
#include "forms/compiler/run_context.h"
#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "foundation/xml_parser.h"
#include "grid/format/cell_format.h"
#include "grid/format/cell_style_registry.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class KTable;
class KTblSheet;
class KTblRow;

// What the table tells its view after a change.
struct KVIEW_CHANGE_EVENT {
    KTable* sender = nullptr;
    int reserved = 0;
    int row = 0;
    int column = 0;
    int code = 0;
};

// KVIEW_CHANGE_EVENT codes.
inline constexpr int kViewCellChanged = 0;  // a cell's value changed, or its push button was pressed
inline constexpr int kViewRowsToggled = 33; // rows were shown or hidden; row and column -1

// Bits of the option word (SetOption).
inline constexpr DWORD kTableValueChanged = 0x1;   // a value changed during the running recalculation
inline constexpr DWORD kTableShowFormulas = 0x2;   // formula cells show their formula, named cells " {name}"
inline constexpr DWORD kTableManualRecalc = 0x4;   // an edit only marks the cells that read it dirty
inline constexpr DWORD kTableShowDirty = 0x8;      // dirty cells in red text
inline constexpr DWORD kTableShowEdited = 0x10;    // cells the user edited on a light yellow back colour
inline constexpr DWORD kTableLetterTitles = 0x20;  // column titles A..Z, AA, AB ...
inline constexpr DWORD kTableCaptionTitles = 0x40; // with kTableLetterTitles: the columns' captions instead
inline constexpr DWORD kTableSuspended = 0x100;    // evaluation suspended
inline constexpr DWORD kTableRowsToggled = 0x200;  // a row was shown or hidden during the recalculation
inline constexpr DWORD kTableDefaultOptions = kTableLetterTitles;

// The limits of a sheet: 16 blocks of 16 cells a row, and the rows a
// spreadsheet of the template's kind can hold.
inline constexpr int kMaxSheetColumns = 256;
inline constexpr int kMaxSheetRows = 65536;

// Colours of the marks.
inline constexpr COLORREF kDirtyTextColor = 255;       // red
inline constexpr COLORREF kEditedBackColor = 0x99FFFF; // RGB (255, 255, 153)

// One cell: a symbol of the formula context, so formulas read it by name or
// address and the dependency graph orders its recalculation.
class KTblCell : public KSymbol {
public:
    KTblCell(KTblSheet* sheet, int row, int column, const SCellFormat* format);
    ~KTblCell() override;

    int GetRow() const {
        return m_row;
    }
    int GetColumn() const {
        return m_column;
    }
    KTblSheet* GetSheet() const {
        return m_sheet;
    }
    const SCellFormat* GetFormat() const {
        return m_format;
    }
    void SetFormat(const SCellFormat* format) {
        m_format = format;
    }
    int GetMergedIndex() const {
        return m_merged;
    }
    void SetMergedIndex(int index) {
        m_merged = index;
    }
    // Empty when unnamed.
    const CString& GetCellName() const {
        return m_name;
    }
    void SetCellName(const CString& name) {
        m_name = name;
    }

    const KValue& GetCellValue() const {
        return m_value;
    }
    // The value, or the value a row reference points at.
    const KValue& GetDisplayValue() const;
    // Stores the value as it is (a reference included).
    void SetValue(const KValue& value) {
        m_value = value;
    }
    KValue& Value() {
        return m_value;
    }

    bool HasFormula() const {
        return !m_unit.source.IsEmpty();
    }
    const CString& GetFormula() const {
        return m_unit.source;
    }
    // Stores the text only; Compile turns it into code.
    void SetFormula(const CString& formula) {
        m_unit.source = formula;
    }
    const KCompiledUnit& GetUnit() const {
        return m_unit;
    }
    // The formula's last run gave an error value (#DIV/0!, #VALUE! ...),
    // which the cell keeps as its text.
    bool HoldsError() const {
        return m_holds_error;
    }

    // Compiles the formula through the table's compiler and context (an empty
    // formula empties the code and succeeds). False with the message in
    // `error_text` when it does not compile. The cell is dirty afterwards.
    bool Compile(CString* error_text, bool remove_dependencies);

    // KSymbol
    bool Evaluate() override;
    void ForgetSymbol(IDANode* symbol) override;

private:
    KTable* Table() const;

    KTblSheet* m_sheet;
    int m_row;
    int m_column;
    int m_merged = -1;
    const SCellFormat* m_format;
    KCompiledUnit m_unit;
    bool m_holds_error = false;
};

// One row: at most kMaxSheetColumns cells, made on demand in blocks of 16.
class KTblRow : public IDataRow {
public:
    // Bits of the flag word.
    static constexpr DWORD kHeightMask = 0xFFFFFF;
    static constexpr DWORD kHeightSet = 0x1000000;
    static constexpr DWORD kHidden = 0x2000000;
    static constexpr DWORD kHiddenAlso = 0x4000000;

    KTblRow(KTblSheet* sheet, int index);
    ~KTblRow() override;

    // Null when the column has no cell (or is out of range).
    KTblCell* GetCell(int column) const;
    // The cell, made with `format` when missing; null for a column out of range.
    KTblCell* CreateCell(int column, const SCellFormat* format);
    template <typename Visit> void ForEachCell(Visit&& visit) const {
        for (const auto& block : m_blocks) {
            if (block == nullptr) {
                continue;
            }
            for (const auto& cell : *block) {
                if (cell != nullptr) {
                    visit(*cell);
                }
            }
        }
    }

    const SCellFormat* GetFormat() const {
        return m_format;
    }
    void SetFormat(const SCellFormat* format) {
        m_format = format;
    }
    DWORD GetFlags() const {
        return m_flags;
    }
    bool IsHidden() const {
        return (m_flags & (kHidden | kHiddenAlso)) != 0;
    }
    // Height in pixels, marked as set.
    void SetHeight(int height);
    bool HasHeight() const {
        return (m_flags & kHeightSet) != 0;
    }
    int GetHeight() const {
        return static_cast<int>(m_flags & kHeightMask);
    }

    // IDataRow
    void SetValue(int, const KValue&) override {
    }
    void SetValueAlt(int, const KValue&) override {
    }
    void SetHidden(bool hidden) override;
    const KValue& GetValue(int column) override;
    IDataRow* GetRelativeRow(int offset) override;
    CString GetName() override {
        return CString();
    }
    int GetIndex() override {
        return m_index;
    }

private:
    static constexpr int kBlockCells = 16;
    using Block = std::array<std::unique_ptr<KTblCell>, kBlockCells>;

    KTblSheet* m_sheet;
    int m_index;
    const SCellFormat* m_format = nullptr;
    std::array<std::unique_ptr<Block>, kMaxSheetColumns / kBlockCells> m_blocks;
    DWORD m_flags = 0;
};

// A column record of a sheet.
struct STblColumn {
    static constexpr DWORD kWidthMask = 0xFFFF;
    static constexpr DWORD kHidden = 0x10000;

    const SCellFormat* format = nullptr;
    CString caption;
    DWORD width = 0; // low 16 bits pixels (0: the sheet default), kHidden
};

// One worksheet: rows, column records and merged blocks.
class KTblSheet : public IRangeSheet {
public:
    static constexpr int kDefaultRowHeight = 17;
    static constexpr int kDefaultColumnWidth = 64;

    KTblSheet(KTable* table, CString name, bool is_protected);
    ~KTblSheet() override;

    KTable* GetTable() const {
        return m_table;
    }
    const CString& GetName() const {
        return m_name;
    }
    bool IsProtected() const {
        return m_protected;
    }
    void SetProtected(bool is_protected) {
        m_protected = is_protected;
    }

    int GetRowCount() const {
        return static_cast<int>(m_rows.size());
    }
    KTblRow* GetTblRow(int row) const;
    KTblRow& AppendRow();
    // Null when the row or the cell does not exist.
    KTblCell* GetCell(int row, int column) const;

    std::vector<STblColumn>& Columns() {
        return m_columns;
    }
    const std::vector<STblColumn>& Columns() const {
        return m_columns;
    }
    std::vector<SCellRect>& MergedBlocks() {
        return m_merged;
    }
    const std::vector<SCellRect>& MergedBlocks() const {
        return m_merged;
    }

    const SCellFormat* GetStyle() const {
        return m_style;
    }
    void SetStyle(const SCellFormat* style) {
        m_style = style;
    }
    int GetDefaultRowHeight() const {
        return m_default_row_height;
    }
    void SetDefaultRowHeight(int height) {
        m_default_row_height = height;
    }
    int GetDefaultColumnWidth() const {
        return m_default_column_width;
    }

    // IRangeSheet
    IDataRow* GetRow(int row) override {
        return GetTblRow(row);
    }

private:
    KTable* m_table;
    std::vector<std::unique_ptr<KTblRow>> m_rows;
    std::vector<STblColumn> m_columns;
    std::vector<SCellRect> m_merged;
    CString m_name;
    bool m_protected;
    const SCellFormat* m_style = nullptr;
    int m_default_row_height = kDefaultRowHeight;
    int m_default_column_width = kDefaultColumnWidth;
};

class KTable : public IGridData, public ICellEditHandler, public IxContext, public KDelegate<KVIEW_CHANGE_EVENT> {
public:
    // Shows an error text to the user (a message box in the program).
    using ErrorHandler = std::function<void(const CString& text)>;

    KTable();
    KTable(const KTable&) = delete;
    KTable& operator=(const KTable&) = delete;
    ~KTable() override;

    // ---- Loading --------------------------------------------------------------
    // Reads a spreadsheet XML workbook and loads the worksheet of that name
    // (ignoring case; every worksheet for an empty name), then compiles every
    // formula. False with GetLoadError saying why when the text is not
    // well-formed, the sheet is missing, or the workbook holds an index,
    // span, merge or count out of the sheet's limits; the table is then
    // left without sheets.
    bool LoadTemplate(std::u16string_view xml, const char16_t* sheet_name);
    // The same for a NUL-terminated text (a CString resource text); null
    // reads as empty.
    bool LoadTemplate(const char16_t* xml, const char16_t* sheet_name) {
        return LoadTemplate(xml == nullptr ? std::u16string_view() : std::u16string_view(xml), sheet_name);
    }
    bool LoadWorkbook(const char16_t* sheet_name, SXMLNodeRef root);
    const CString& GetLoadError() const {
        return m_load_error;
    }

    // ---- Calculation ------------------------------------------------------------
    // Registers named cells, compiles every formula and subscribes to the
    // context's calculation events. False (and the error handler told) on
    // an exception.
    bool CompileAll();
    // Evaluates every formula in dependency order; false on a cycle.
    bool RecalculateAll();
    // Removes every sheet, style and named range, and the context's symbols.
    void Clear() override;

    KFormulaCompiler& GetCompiler() {
        return *m_compiler;
    }
    KRunContext& GetRunContext() {
        return *m_context;
    }

    DWORD GetOptions() const {
        return m_options;
    }
    void SetOption(DWORD bits, bool on);
    int GetZoom() const {
        return m_zoom;
    }
    void SetZoom(int percent) {
        m_zoom = percent;
    }

    // ---- Errors shown to the user ---------------------------------------------
    void SetErrorHandler(ErrorHandler handler) {
        m_error_handler = std::move(handler);
    }
    // The last text given to the error handler (kept with or without one).
    const CString& GetLastError() const {
        return m_last_error;
    }
    void ClearLastError() {
        m_last_error.Empty();
    }
    void ReportError(const CString& text);

    // ---- Sheets, cells and names ------------------------------------------------
    int GetSheetCount() const {
        return static_cast<int>(m_sheets.size());
    }
    KTblSheet* GetSheet(int index) const;
    // Case-sensitive; null when there is none.
    KTblSheet* FindSheet(const char16_t* name) const;
    KTblSheet* GetCurrentSheet() const {
        return m_current;
    }
    void SetCurrentSheet(KTblSheet* sheet) {
        m_current = sheet;
    }
    // A cell of the current sheet; null when it does not exist.
    KTblCell* GetCell(int row, int column) const;
    // The first cell of the current sheet with that name (ignoring case).
    KTblCell* FindNamedCell(const char16_t* name) const;
    // The first cell of the current sheet, by rows then columns, that holds
    // an error: its formula gave one (#DIV/0! ...) or it reads its own value
    // through other cells (#CYCLE!); null when none does. A text typed as
    // "#DIV/0!" is no error.
    KTblCell* FindErrorCell() const;
    const SCellFormat& GetDefaultFormat() const {
        return m_default_format;
    }
    KCellStyleRegistry& GetStyles() {
        return m_styles;
    }

    // The range of that name defined for the sheet (the current one when
    // null), else a workbook-level range of that name, else null.
    KNamedRange* FindNamedRange(const char16_t* name, KTblSheet* sheet = nullptr) const;
    int GetNamedRangeCount() const {
        return static_cast<int>(m_ranges.size());
    }
    // The cell an A1 or R1C1 address names, relative parts counted from
    // (row, column); an optional "Sheet!" prefix. Null when the address is
    // malformed or names no existing cell.
    KTblCell* ResolveCellName(const char16_t* name, int row, int column) const;
    // "[Sheet!]address[:address]" in either notation, relative parts counted
    // from row 0 and column 0. False when malformed or the sheet is unknown.
    bool ParseRangeText(const char16_t* text, KTblSheet*& sheet, SCellRect& rect) const;

    // ---- Editing and view -------------------------------------------------------
    // Kind 2 on a push-button cell sends kViewCellChanged for it; false.
    bool OnCellAction(int kind, int row, int column);
    // A number typed into a percent cell gets its "%".
    CString AdjustEditText(int row, int column, const char16_t* text) const;
    const char16_t* GetToolTipText(int row, int column) const;
    // Grid notification 9 (column sized: width in sub_item, data column in
    // extra) and 11 (row height: height in sub_item, row in item) are kept in
    // the sheet; other codes are ignored. True when something was stored.
    bool ApplyViewChange(const KGuiEvent& event);
    // Phase 0 of a recalculation sets the calculating mark; phase 1 clears it
    // and tells the view when rows were shown or hidden.
    bool OnCalcEvent(const CALC_EVENT& event);
    bool IsCalculating() const {
        return m_calculating;
    }
    KDelegate<KVIEW_CHANGE_EVENT>& GetViewEvents() {
        return *this;
    }
    // Sends kViewCellChanged for a cell (used by evaluation and push buttons).
    void NotifyCellChanged(int row, int column);

    // ---- IGridData ----------------------------------------------------------------
    int GetRowCount() const override;
    int GetColumnCount() const override;
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    bool GetMergedRange(int row, int column, SCellRect& range) const override;
    int GetColumnWidth(int column) const override;
    int GetRowHeight(int row, int default_height) const override;

    // ---- ICellEditHandler ---------------------------------------------------------
    bool CanEditCell(CGridWnd* grid, int row, int column) override;
    bool SetCellText(CGridWnd* grid, int row, int column, const char16_t* text) override;
    const char16_t* GetCellEditText(CGridWnd* grid, int row, int column) override;

    // ---- IxContext ----------------------------------------------------------------
    IRange* ResolveName(const char16_t* name) override;
    bool AddSymbol(IDANode* symbol) override;
    IDANode* FindSymbol(const char16_t* name, IDANode* node) override;
    bool RemoveSymbol(IDANode* symbol) override;
    IDANode* ResolveReference(IRange* range, const char16_t* column, IDANode* node, int flag) override;
    bool AddDependency(IDANode* symbol, IDANode* reader) override;
    void RemoveDependencies(IDANode* node, bool remove) override;
    bool Recalculate(IDANode* node, int mode) override;
    void SubscribeCalcEvents(IDelegator<CALC_EVENT>* listener, bool subscribe) override;
    const char16_t* GetMacroText(const char16_t* name) override;
    const SCellFormat* FindStyle(const char16_t* name) override;
    IDANode* FindTable(const char16_t* name) override;

private:
    friend class KTblCell;

    // A named range and the sheet it was defined for.
    struct SRangeEntry {
        std::unique_ptr<KNamedRange> range;
        KTblSheet* sheet = nullptr;
        bool sheet_level = false;
    };

    bool LoadWorksheet(SXMLNodeRef worksheet);
    bool LoadColumn(SXMLNodeRef column, int& current);
    bool LoadRow(SXMLNodeRef row);
    bool LoadMergedCells();
    void LoadNamedRange(SXMLNodeRef range, bool sheet_level);
    bool LoadFail(const CString& message);
    // The interned copy of a registered style; null for an unknown or empty id.
    const SCellFormat* InternStyle(const char16_t* id);
    void ResetDefaultFormat();
    void NoteOption(DWORD bits) {
        m_options |= bits;
    }
    const SRangeEntry* FindRangeEntry(const IRange* range) const;

    std::unique_ptr<KRunContext> m_context;
    std::vector<std::unique_ptr<KTblSheet>> m_sheets;
    KTblSheet* m_current = nullptr;
    KCellStyleRegistry m_styles;
    std::multimap<CString, SRangeEntry> m_ranges;
    std::unique_ptr<KFormulaCompiler> m_compiler;
    KDelegator<KTable, CALC_EVENT> m_calc_events;
    SCellFormat m_default_format;
    CString m_text; // the answer of the last text question
    CString m_last_error;
    CString m_load_error;
    ErrorHandler m_error_handler;
    bool m_calculating = false;
    int m_zoom = 100;
    DWORD m_options = kTableDefaultOptions;
    int m_merged_cells = 0; // cells the merged blocks of the load being read cover
};

// The A1 form of a cell's place (row and column from 0), as a formula names
// it: "D4".
CString SheetCellAddress(int row, int column);

// The text a cell shows for a formula value: NULL empty, text and errors as
// they are, numbers and dates through the format (a negative number in the
// format's negative colour); a number or date without a horizontal
// alignment becomes right-aligned.
void FormatKValueText(CString& text, const KValue& value, SCellFormat& format);

// A cell value from a spreadsheet `Data` element: its ss:Type and text.
// Numbers read with '.' as the point whatever the locale, ',' grouping
// dropped.
KValue LoadExcelData(SXMLNodeRef data);
