#pragma once
// The data half of the compare window that needs no display: CDiffData, the
// rows of a result set as a difference source, and CDataDiffResult, what one
// grid of the compare window shows: its side's rows (or lines) in the order
// of the marks, gaps included, coloured by their marks.

#include <cstdint>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "foundation/array.h"
#include "foundation/fixed_string.h"
#include "grid/format/cell_format.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"
#include "windows/diff/diff_engine.h"

// The background of each mark (COLORREF, blue in the high byte).
inline constexpr COLORREF kDiffChangedBack = 0x99FFFF;  // light yellow
inline constexpr COLORREF kDiffInsertedBack = 0xCCFFCC; // light green
inline constexpr COLORREF kDiffDeletedBack = 0x0000FF;  // red
inline constexpr COLORREF kDiffGapBack = 0xC0C0C0;      // grey

// The characters that build a row's compare key (AppendValueKey): between
// two columns, a NULL, the escape that marks one of these four inside a text
// (followed by '0' plus its code), and the head of a byte string.
inline constexpr char16_t kDiffColumnSeparator = u'\x0001';
inline constexpr char16_t kDiffNullKey = u'\x0002';
inline constexpr char16_t kDiffKeyEscape = u'\x0003';
inline constexpr char16_t kDiffBinaryKey = u'\x0004';

// Appends the compare key of a cell: a text that two cells share exactly when
// they hold the same value, whatever the display format shows. NULL is a key
// of its own, apart from the empty text; texts are kept whole, escaped so no
// text writes another value's key; numbers are written exactly (integers in
// decimal, doubles in their shortest form that reads back as the same
// double, exact numbers kept as text without the zeros that change no
// value), so that equal numbers of different types share a key; date-times
// with every microsecond; byte strings, and binary data held as hexadecimal
// text, as the hexadecimal digits of all their bytes.
void AppendValueKey(SDBDataSet& set, int row, int column, std::u16string& out);

// A copy of a result set (sharing its data block) whose rows are the
// elements: a row's text is the compare key of its one column, or the keys
// of all its columns joined by kDiffColumnSeparator, so rows are compared by
// their values and not by their display texts. The rows come as a whole
// (SetData) or block by block as a query's fetch delivers them
// (AppendRows); either way the set and its hashes end up the same.
class CDiffData : public CDiffSource {
public:
    // Copies the set and hashes each row with the current options.
    void SetData(const SDBDataSet& set);
    // Appends the rows of `block`, the next block of one statement's rows,
    // and hashes each with the current options, so that the hashing keeps
    // pace with the fetch instead of following it. The first block with
    // columns gives the set its columns (names, value types, flags, formats);
    // a later block must have the same value types, else nothing is appended.
    // `max_rows` (0 or less: no limit) caps the rows of the whole set.
    // Returns the rows appended; `block` is left as it was.
    int AppendRows(SDBDataSet& block, int max_rows = 0);
    // Hashes the rows again (after the options changed).
    void Prepare();
    void Clear();

    SDBDataSet& GetDataSet() {
        return m_set;
    }
    const char16_t* GetElementText(int index) override;
    // Against another CDiffData without the case and white-space options:
    // the rows' values compared cell by cell, each pair as their compare
    // keys would compare, without making the keys where the two cells'
    // columns are of one kind.
    bool ElementEquals(int index, CDiffSource& other, int other_index, bool ignore_case,
                       bool ignore_white_space) override;

private:
    SDBDataSet m_set;
    std::u16string m_row_text;
    std::u16string m_cell_keys[2];
};

// Copies `source` into `target`: the whole set without a selection (or with
// one whose first column is negative), otherwise the selected columns (their
// names, value types, flags and formats) and, for every selected row, the
// values of those cells.
void CopyDataSetSelection(SDBDataSet& target, const SDBDataSet& source, const ISelectionRange* selection);

// One grid of the compare window over one side.
class CDataDiffResult : public IGridData, public ICellExportFormatter {
public:
    // `data` is what the side shows (the result set, or the lines of a
    // CDiffText), `export_formatter` its export text (null: the shown text);
    // the other side's data and marks pair changed rows.
    void Wire(CDiffSource* source, IGridData* data, ICellExportFormatter* export_formatter, IGridData* other_data,
              const KArray<SDiffMark>* other_marks);
    // Forgets both sides' data; the marks stay.
    void Unwire();

    KArray<SDiffMark>& GetMarks() {
        return m_marks;
    }
    const KArray<SDiffMark>& GetMarks() const {
        return m_marks;
    }
    int GetMark(int row) const {
        return row >= 0 && row < m_marks.GetCount() ? m_marks[row].mark : 0;
    }
    // The title of a one-column text side's column; a result set's columns
    // keep their names.
    void SetTitle(const CString& title) {
        m_title = title;
    }
    const CString& GetTitle() const {
        return m_title;
    }
    void SetChangesOnly(bool changes_only) {
        m_changes_only = changes_only;
    }
    bool IsChangesOnly() const {
        return m_changes_only;
    }
    // Whether the cell differs from the cell of the same column in the
    // paired row of the other side (only meaningful for a changed row): by
    // their compare keys when both sides show result sets, else by their
    // texts.
    bool CellDiffers(int row, int column);

    // ---- IGridData ----
    int GetRowCount() const override {
        return m_data != nullptr ? m_marks.GetCount() : 0;
    }
    int GetColumnCount() const override {
        return m_data != nullptr ? m_data->GetColumnCount() : 0;
    }
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    bool GetCellValue(int row, int column, SCellValue& value) override;
    const char16_t* GetHeaderText(int kind, int row, int column, SCellFormat& format) override;
    int GetColumnWidth(int column) const override;
    int GetRowHeight(int row, int default_height) const override;

    // ---- ICellExportFormatter ----
    bool FormatCellForExport(int row, int column, unsigned flags, CString& out) override;

private:
    // The shown text of a date-time cell with every fraction digit it holds.
    const char16_t* WholeDateTimeText(int element, int column, const SCellFormat& format, const char16_t* text);

    CDiffSource* m_source = nullptr;
    IGridData* m_data = nullptr;
    ICellExportFormatter* m_export = nullptr;
    IGridData* m_other_data = nullptr;
    const KArray<SDiffMark>* m_other_marks = nullptr;
    KArray<SDiffMark> m_marks;
    CString m_title;
    CString m_cell_copy;
    std::u16string m_keys[2];
    KFixedString<64> m_date_time_text;
    bool m_changes_only = false;
};
