// The grid face of result sets (IGridData), totals, column measuring, the
// lookups by name and id, and the fixed-width text table.

#include "dbaccess/data_set.h"

#include <algorithm>
#include <vector>

#include "dbaccess/server_date_text.h"
#include "foundation/buffered_output.h"
#include "foundation/string_functions.h"
#include "grid/format/value_format.h"
#include "platform/core/text_case.h"

namespace {

// Text colour of values a back end could not convert.
constexpr COLORREF kUnconvertedTextColor = 0x0000FF;
// Width of "NULL" in the fixed-width table and in measured columns.
constexpr int kNullTextWidth = 4;
// Height GetRowHeight is asked with to tell shown rows from hidden ones.
constexpr int kProbeRowHeight = 10;

// The length is capped at the largest int before the cast, so a huge text cannot turn into a
// negative width.
int TextWidth(const char16_t* text) {
    return static_cast<int>(std::min<std::size_t>(TextLength(text), 0x7FFFFFFF));
}

} // namespace

// The format is both input and output. The sort marks are written only when the column is one of
// the sort keys; for other columns the caller's format stays as it came in.
const char16_t* SDBDataSet::GetColumnTitle(int column, SCellFormat& format) {
    if (column < 0 || column >= m_columns.GetCount()) {
        return u"";
    }
    const int key = m_sort.IndexOf(column);
    if (key >= 0) {
        // Both direction flags go first, because the caller's format may still carry the opposite
        // one and the two must not be set together.
        format.flags &= ~(kCellSortAscending | kCellSortDescending);
        format.flags |= m_sort[key].ascending ? kCellSortAscending : kCellSortDescending;
        // Positions count from one and stop at 15, so the shifted value needs no more than four
        // bits: key 0 gives 1, key 14 gives 15, and key 20 gives 15 as well.
        const DWORD position = static_cast<DWORD>(std::min(key + 1, 15));
        format.number_format = (format.number_format & ~kSortPositionMask) | (position << kSortPositionShift);
    }
    const int name = m_columns[column].name_offset;
    return name < 0 ? u"" : TextAt(name);
}

int SDBDataSet::FindColumn(const char16_t* title) const {
    return FindColumnIndex(title);
}

// Case is ignored and the first match wins, so of two columns with the same name the later one
// cannot be reached this way. Unnamed columns are passed over, and a null name gives -1.
int SDBDataSet::FindColumnIndex(const char16_t* name) const {
    if (!name) {
        return -1;
    }
    for (int column = 0; column < m_columns.GetCount(); ++column) {
        const int offset = m_columns[column].name_offset;
        if (offset >= 0 && CompareNoCase(TextAt(offset), name) == 0) {
            return column;
        }
    }
    return -1;
}

const char16_t* SDBDataSet::GetCellText(int row, int column, SCellFormat& format) {
    if (!IsCell(row, column)) {
        return u"";
    }
    const SDbColumn& col = m_columns[column];
    // Merged before the NULL test, so that a NULL cell gets the column's format too. The null mark
    // is then what tells a NULL from an empty text, as both return "".
    format.Merge(col.format);
    if (ValueOffset(row, column) == 0) {
        format.SetNullMark(true);
        return u"";
    }
    format.SetNullMark(false);
    if (col.value_type == DSV_TEXT_FIXED) {
        format.text_color = kUnconvertedTextColor;
    }
    if (col.value_type == DSV_VARIANT) {
        // Numbers right, texts and bytes left, whatever the held type's
        // format says; its own values keep it.
        SDbColumn scratch;
        const SDbColumn& cell = ColumnOfValue(col, ValueOffset(row, column), scratch);
        // A variant cell is realigned only when it differs from the column's held type or flags.
        // With a held type of DSV_INT, a DSV_TEXT cell goes left, while a DSV_INT cell with the
        // same flags keeps the merged alignment.
        if (cell.value_type != col.held_type || (cell.flags != col.flags)) {
            const bool number =
                cell.value_type == DSV_INT || cell.value_type == DSV_INT64 || cell.value_type == DSV_DOUBLE;
            format.SetHorzAlign(number ? kCellAlignRight : kCellAlignLeft);
        }
    }
    return GetValueText(row, column, kValueTextDisplay);
}

// Returns false both for a position outside the set and for NULL; for NULL the column flags are
// filled in all the same. The type reported is that of the value itself, which in a variant column
// can differ from row to row.
bool SDBDataSet::GetCellValue(int row, int column, SCellValue& value) {
    value = SCellValue{};
    if (!IsCell(row, column)) {
        return false;
    }
    const int offset = ValueOffset(row, column);
    SDbColumn scratch;
    const SDbColumn& col = ColumnOfValue(m_columns[column], offset, scratch);
    value.column_flags = col.flags;
    if (offset == 0) {
        return false;
    }
    switch (col.value_type) {
    case DSV_TEXT_FIXED:
    case DSV_TEXT:
        if (col.flags & kColumnNumericText) {
            FormatNumberString(m_work, TextAt(offset), -1, 0u);
            // This text lives in the shared work buffer, so the next call that formats into m_work
            // overwrites it. Use or copy it before asking for another value.
            value.value.text = m_work.GetText();
        } else if ((col.flags & kColumnDateTimeText) && ReadExactDateTimeText(TextAt(offset), value.date_time)) {
            // Returns early because the shared ending would set the column's text type over
            // DSV_DATETIME. Text that does not read as an exact date falls through to the plain
            // text branch.
            value.type = DSV_DATETIME;
            return true;
        } else {
            value.value.text = TextAt(offset);
        }
        break;
    case DSV_INT:
        value.value.int32 = m_buffer.ReadAt<std::int32_t>(offset);
        break;
    case DSV_INT64:
        value.value.int64 = m_buffer.ReadAt<std::int64_t>(offset);
        break;
    case DSV_DOUBLE:
        value.value.number = m_buffer.ReadAt<double>(offset);
        break;
    case DSV_DATETIME:
        value.date_time = m_buffer.ReadAt<SDateTime>(offset);
        break;
    case DSV_BINARY:
        // A binary value is a four-byte count followed by its bytes. For a value of 3 bytes at
        // offset 100, the count is at 100 to 103 and the data at 104 to 106.
        value.value.bytes.count = m_buffer.ReadAt<std::int32_t>(offset);
        value.value.bytes.data = m_buffer.At(offset + 4);
        break;
    default:
        return false;
    }
    value.type = col.value_type;
    return true;
}

// Anything without a number counts as 0.0: NULL, dates, binary values and text not flagged
// numeric. ComputeTotals relies on this to add up cells without testing them first.
double SDBDataSet::GetCellNumber(int row, int column) const {
    if (!IsCell(row, column)) {
        return 0.0;
    }
    const int offset = ValueOffset(row, column);
    if (offset == 0) {
        return 0.0;
    }
    SDbColumn scratch;
    const SDbColumn& col = ColumnOfValue(m_columns[column], offset, scratch);
    const bool is_unsigned = (col.flags & kColumnUnsigned) != 0;
    switch (col.value_type) {
    case DSV_TEXT:
        return (col.flags & kColumnNumericText) ? ParseNumber(TextAt(offset)) : 0.0;
    case DSV_INT: {
        const auto value = m_buffer.ReadAt<std::int32_t>(offset);
        // Unsigned values share the signed storage, so the bits must be reinterpreted before
        // widening: a stored -1 becomes 4294967295.0.
        return is_unsigned ? static_cast<double>(static_cast<std::uint32_t>(value)) : static_cast<double>(value);
    }
    case DSV_INT64: {
        const auto value = m_buffer.ReadAt<std::int64_t>(offset);
        // A double holds whole numbers exactly only up to 2^53, so larger values are rounded here;
        // 9007199254740993 becomes 9007199254740992.
        return is_unsigned ? static_cast<double>(static_cast<std::uint64_t>(value)) : static_cast<double>(value);
    }
    case DSV_DOUBLE:
        return m_buffer.ReadAt<double>(offset);
    default:
        return 0.0;
    }
}

const char16_t* SDBDataSet::GetHeaderText(int kind, int row, int column, SCellFormat& format) {
    (void)row;
    (void)format;
    if (column < 0 || column >= m_columns.GetCount()) {
        return u"";
    }
    if (kind == kHeaderTypeName) {
        return GetColumnTypeName(column);
    }
    if (kind != kHeaderTotal) {
        return u"";
    }
    // The total is the one ComputeTotals stored; nothing is summed here. The returned text sits in
    // m_work and lasts until the next formatting into it.
    const SDbColumn& col = m_columns[column];
    int decimals = 0;
    unsigned flags = col.format.number_format;
    // Together with the integer types tested below, this covers the same columns as
    // IsNumericColumn. Keep the two lists in step, or a summed column shows no total.
    if (col.value_type == DSV_DOUBLE || col.value_type == DSV_VARIANT ||
        (col.value_type == DSV_TEXT && (col.flags & kColumnNumericText))) {
        if (col.decimals == kDecimalsDefault || col.decimals == kDecimalsFromFormat) {
            decimals = col.format.GetDecimals();
        } else {
            decimals = std::max(col.decimals, 0);
            // With a known scale of 2 the total keeps the column's number flags; with a scale of 0
            // or less they are dropped and only the trimming of zeros remains.
            if (col.decimals <= 0) {
                flags = 0;
            }
        }
    } else if (col.value_type != DSV_INT && col.value_type != DSV_INT64) {
        m_work.Assign(u"");
        return m_work.GetText();
    }
    FormatDoubleText(decimals, flags | kNumberTrimZeros, m_work, col.total);
    return m_work.GetText();
}

int SDBDataSet::GetColumnWidth(int column) const {
    (void)column;
    return kColumnWidthAuto;
}

int SDBDataSet::GetRowHeight(int row, int default_height) const {
    // The row's mark doubles as its height unless it is kRowMarkDefault, so a mark of 0 hides the
    // row.
    if (row < 0 || row >= m_rows.GetCount() || m_rows[row].mark == kRowMarkDefault) {
        return default_height;
    }
    return m_rows[row].mark;
}

// ---- Totals and measuring ------------------------------------------------------------

bool SDBDataSet::IsNumericColumn(int column) const {
    if (column < 0 || column >= m_columns.GetCount()) {
        return false;
    }
    // A variant column sums the numbers among its values.
    const SDbColumn& col = m_columns[column];
    return col.value_type == DSV_INT || col.value_type == DSV_INT64 || col.value_type == DSV_DOUBLE ||
           col.value_type == DSV_VARIANT || (col.value_type == DSV_TEXT && (col.flags & kColumnNumericText));
}

void SDBDataSet::ComputeTotals() {
    const int row_count = m_rows.GetCount();
    for (int column = 0; column < m_columns.GetCount(); ++column) {
        double total = 0.0;
        if (IsNumericColumn(column)) {
            for (int row = 0; row < row_count; ++row) {
                // A row with the default mark returns the probe height and is counted, and one
                // with mark 0 is left out. Totals therefore have to be computed again after rows
                // are hidden or shown.
                if (GetRowHeight(row, kProbeRowHeight) > 0) {
                    total += GetCellNumber(row, column);
                }
            }
        }
        m_columns[column].total = total;
    }
}

int SDBDataSet::MeasureColumn(int first_row, int last_row, int column) {
    if (column < 0 || column >= m_columns.GetCount()) {
        return 0;
    }
    // Starts from the width remembered earlier, so a column only grows and can be measured in
    // pieces: rows 0 to 99 giving 12 and then rows 100 to 199 giving 9 leave it at 12.
    int width = m_columns[column].text_width;
    if (m_columns[column].name_offset >= 0) {
        width = std::max(width, TextWidth(TextAt(m_columns[column].name_offset)));
    }
    first_row = std::max(first_row, 0);
    // With no rows this becomes -1, the loop does not run, and the result rests on the title and
    // the remembered width.
    last_row = std::min(last_row, m_rows.GetCount() - 1);
    for (int row = first_row; row <= last_row; ++row) {
        if (ValueOffset(row, column) == 0) {
            width = std::max(width, kNullTextWidth);
            continue;
        }
        width = std::max(width, TextWidth(GetValueText(row, column, kValueTextDisplay)));
    }
    m_columns[column].text_width = width;
    return width;
}

// ---- Lookups ---------------------------------------------------------------------------

int SDBDataSet::FindRowByName(const char16_t* text) {
    if (m_columns.IsEmpty() || !text) {
        return -1;
    }
    for (int row = 0; row < m_rows.GetCount(); ++row) {
        // NULL is skipped explicitly, so that a search for an empty text cannot match a row
        // without a name.
        if (ValueOffset(row, 0) != 0 && CompareNoCase(GetValueText(row, 0), text) == 0) {
            return row;
        }
    }
    return -1;
}

int SDBDataSet::FindRowById(std::int32_t value) const {
    // The position is fixed, so the lookup fits only result sets that carry the id in their
    // seventeenth column.
    constexpr int kObjectIdColumn = 16;
    for (int row = 0; row < m_rows.GetCount(); ++row) {
        if (GetInt(row, kObjectIdColumn) == value) {
            return row;
        }
    }
    return -1;
}

// ---- Fixed-width text ------------------------------------------------------------------

void SDBDataSet::WriteFixedWidthText(IBufferedOutput& writer, bool comment_lines) {
    const int column_count = m_columns.GetCount();
    if (column_count == 0) {
        return;
    }
    const int row_count = m_rows.GetCount();
    std::vector<int> widths(static_cast<std::size_t>(column_count));
    for (int column = 0; column < column_count; ++column) {
        // Every row is measured before anything is written, since the title line already needs the
        // final widths.
        widths[static_cast<std::size_t>(column)] = MeasureColumn(0, row_count - 1, column);
    }
    auto begin_line = [&] {
        if (comment_lines) {
            writer.Write(u"-- ");
        }
    };
    auto write_cell = [&](int column, const char16_t* text, bool left) {
        if (column > 0) {
            writer.Write(u" ");
        }
        // In a column 8 wide, "abc" gets 5 spaces, after it when aligned left and before it when
        // aligned right.
        const int pad = std::max(widths[static_cast<std::size_t>(column)] - TextWidth(text), 0);
        if (!left) {
            writer.WriteRepeat(u' ', pad);
        }
        writer.Write(text);
        if (left) {
            writer.WriteRepeat(u' ', pad);
        }
    };

    begin_line();
    for (int column = 0; column < column_count; ++column) {
        const int name = m_columns[column].name_offset;
        write_cell(column, name < 0 ? u"" : TextAt(name), /*left=*/true);
    }
    writer.Write(u"\r\n");
    begin_line();
    for (int column = 0; column < column_count; ++column) {
        if (column > 0) {
            writer.Write(u" ");
        }
        writer.WriteRepeat(u'-', widths[static_cast<std::size_t>(column)]);
    }
    writer.Write(u"\r\n");
    for (int row = 0; row < row_count; ++row) {
        begin_line();
        for (int column = 0; column < column_count; ++column) {
            SDbColumn scratch;
            // Looked up for each cell, not once per column, because the values of a variant column
            // may differ in type and so in alignment.
            const SDbColumn& col = ColumnOfValue(m_columns[column], ValueOffset(row, column), scratch);
            const bool left = col.value_type == DSV_TEXT && !(col.flags & kColumnNumericText);
            const char16_t* text =
                ValueOffset(row, column) == 0 ? u"NULL" : GetValueText(row, column, kValueTextDisplay);
            write_cell(column, text, left);
        }
        writer.Write(u"\r\n");
    }
    writer.Write(u"\r\n");
    writer.Flush();
}
