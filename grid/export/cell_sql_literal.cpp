/*
 * Turns single cells of a result set into SQL literals in a given dialect's form. The facts that
 * hold for a whole column (type, text form, flags, date-time form) are gathered once into an
 * SColumnSqlLiteral, and the append functions then read it for each row. A variant column is
 * described again for each cell, because its values can differ in type. One append overload writes
 * to a CString, the other to a KSqlTextBuffer, and the second hands the kinds it does not write
 * itself to the first.
 */
#include "grid/export/cell_sql_literal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "dbaccess/data_set.h"
#include "dbaccess/non_finite_text.h"
#include "dialects/sql_scriptor.h"
#include "dialects/string_literal.h"
#include "foundation/fixed_string.h"
#include "foundation/string_functions.h"
#include "grid/export/export_text.h"
#include "grid/format/value_format.h"
#include "platform/core/number_text.h"
#include "platform/core/text_case.h"

namespace {

// Integer digits: room enough for any 64-bit value and its sign.
constexpr std::size_t kIntegerChars = 24;

// What a column's literals need but the date-time form, which only a
// writer of many rows is worth reading the pictures for.
SColumnSqlLiteral DescribeColumn(const CSQLScriptor& dialect, const SDBDataSet& data_set, int column, int date_style) {
    SColumnSqlLiteral literal;
    literal.column = column;
    literal.type = data_set.GetColumnType(column);
    // Hexadecimal and numeric texts have forms of their own (FormatCellForExport).
    literal.plain_text = (literal.type == DSV_TEXT || literal.type == DSV_TEXT_FIXED) &&
                         !data_set.HasColumnFlag(column, kColumnHexText | kColumnNumericText);
    literal.text_form = dialect.GetStringLiteralForm();
    literal.timestamp = data_set.HasColumnFlag(column, kColumnTimestamp);
    literal.is_unsigned = data_set.HasColumnFlag(column, kColumnUnsigned);
    // Kept because both DescribeCell and the fallback to FormatDateTimeLiteral need the style
    // again later.
    literal.date_style = date_style;
    return literal;
}

} // namespace

// Makes room for count more units plus one spare. With 100 units of which 90 are used, a request
// for 20 gives max(200, 111) = 200, while one for 200 gives max(200, 291) = 291. Resizing can move
// the units, so a pointer taken from an earlier Reserve must not be used afterwards.
void KSqlTextBuffer::Grow(std::size_t count) {
    // Doubling keeps the copies of a text that grows row by row few.
    m_units.resize(std::max(m_units.size() * 2, m_used + count + 1));
}

SColumnSqlLiteral PrepareColumnSqlLiteral(CSQLScriptor& dialect, const SDBDataSet& data_set, int column,
                                          int date_style) {
    SColumnSqlLiteral literal = DescribeColumn(dialect, data_set, column, date_style);
    const SDbColumn* described = data_set.GetColumn(column);
    // A variant column is worth a date-time form only if it held date-times; DescribeCell makes
    // the same test to know whether the form is there.
    const bool held_dates = described != nullptr && described->held_type == DSV_DATETIME;
    if (literal.type == DSV_DATETIME || (literal.type == DSV_VARIANT && held_dates)) {
        literal.date_form = dialect.PrepareDateTimeLiteral(date_style, literal.timestamp);
    }
    return literal;
}

namespace {

// A value of a variant column is written as a column of its own type writes
// it: the column's date-time form serves the date-times it held.
SColumnSqlLiteral DescribeCell(CSQLScriptor& dialect, const SDBDataSet& data_set, int row,
                               const SColumnSqlLiteral& column) {
    // Declared here so that it outlives every read through cell, which may point into it.
    SDbColumn scratch;
    const SDbColumn* cell = data_set.GetCellColumn(row, column.column, scratch);
    SColumnSqlLiteral literal = column;
    if (cell == nullptr) {
        return literal;
    }
    literal.type = static_cast<DSV_TYPE>(cell->value_type);
    literal.plain_text = (literal.type == DSV_TEXT || literal.type == DSV_TEXT_FIXED) &&
                         (cell->flags & (kColumnHexText | kColumnNumericText)) == 0;
    literal.timestamp = (cell->flags & kColumnTimestamp) != 0;
    literal.is_unsigned = (cell->flags & kColumnUnsigned) != 0;
    const SDbColumn* described = data_set.GetColumn(column.column);
    // With held_type DSV_DATETIME the form copied from the column is kept. Otherwise
    // PrepareColumnSqlLiteral made none, and it is prepared here for this one cell.
    if (literal.type == DSV_DATETIME && (described == nullptr || described->held_type != DSV_DATETIME)) {
        literal.date_form = dialect.PrepareDateTimeLiteral(literal.date_style, literal.timestamp);
    }
    return literal;
}

} // namespace

void AppendColumnSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, const SColumnSqlLiteral& column,
                            CString& out) {
    // Comes before any typed read, so the code below deals only with real values.
    if (data_set.IsNull(row, column.column)) {
        out.Append(u"NULL", 4);
        return;
    }
    if (column.type == DSV_VARIANT) {
        // The new description carries the cell's own type: a cell holding a DSV_INT comes back as
        // DSV_INT, and the second call passes this branch and ends in the default case.
        AppendColumnSqlLiteral(dialect, data_set, row, DescribeCell(dialect, data_set, row, column), out);
        return;
    }
    if (column.plain_text) {
        AppendStringLiteral(out, data_set.GetTextView(row, column.column), column.text_form);
        return;
    }
    switch (column.type) {
    case DSV_DATETIME: {
        const SDateTime value = data_set.GetDateTime(row, column.column);
        char16_t written[KDateTimeLiteralForm::kMaxChars];
        if (const char16_t* end = column.date_form.Write(value, written)) {
            // The length comes from the returned end, so the array needs no terminator.
            out.Append(written, static_cast<int>(end - written));
            return;
        }
        KFixedString256 literal;
        dialect.FormatDateTimeLiteral(literal, value, column.date_style, column.timestamp);
        out.Append(literal.GetText(), literal.GetLength());
        return;
    }
    case DSV_DOUBLE: {
        const double value = data_set.GetDouble(row, column.column);
        // The signbit test is needed because -0.0 == 0.0 is true: 0.0 goes on to
        // AppendSqlDoubleLiteral, while -0.0, infinities and NaN are left to the dialect.
        if (!std::isfinite(value) || (value == 0.0 && std::signbit(value))) {
            dialect.AppendSpecialDoubleLiteral(out, value);
            return;
        }
        AppendSqlDoubleLiteral(out, value);
        return;
    }
    case DSV_TEXT:
    case DSV_TEXT_FIXED: {
        double value = 0.0;
        // Plain texts have already returned above. A numeric text that reads as a non-finite
        // number takes the same route as such a DSV_DOUBLE.
        if (data_set.HasColumnFlag(column.column, kColumnNumericText) &&
            ParseNonFiniteText(data_set.GetText(row, column.column), value)) {
            dialect.AppendSpecialDoubleLiteral(out, value);
            return;
        }
        data_set.FormatCellForExport(row, column.column, kExportSqlLiteral, out);
        return;
    }
    default:
        // Numbers, byte strings and the texts of their own forms, none of
        // which holds a backslash.
        data_set.FormatCellForExport(row, column.column, kExportSqlLiteral, out);
        return;
    }
}

// The same literals as the CString form above, each written where it ends
// up: integers and date-times straight into the text, texts quoted in one
// pass; only doubles and the rarer kinds are built in the scratch text.
void AppendColumnSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, const SColumnSqlLiteral& column,
                            KSqlTextBuffer& out) {
    // The view built below ends at the first NUL, so "a", NUL, "b" would be cut to "a". Such texts
    // go on to the default case, where the CString overload reads them with GetTextView.
    if (column.plain_text && !data_set.TextHoldsNul(row, column.column)) {
        const char16_t* text = data_set.GetText(row, column.column);
        // A null pointer stands for NULL here, which spares plain texts the separate IsNull call.
        if (text == nullptr) {
            out.Append(u"NULL");
            return;
        }
        const std::u16string_view view(text);
        // Reserves the worst case for the text's length, then SetEnd sets the end to where the
        // writer really stopped.
        out.SetEnd(WriteStringLiteral(out.Reserve(MaxStringLiteralUnits(view.size())), view, column.text_form));
        return;
    }
    if (data_set.IsNull(row, column.column)) {
        out.Append(u"NULL");
        return;
    }
    switch (column.type) {
    case DSV_INT: {
        const std::int32_t value = data_set.GetInt(row, column.column);
        char16_t* write = out.Reserve(kIntegerChars);
        // The value is read as signed, and the cast recovers the unsigned reading of the same
        // bits: -1 is written as 4294967295 in an unsigned column and as -1 otherwise.
        out.SetEnd(write + (column.is_unsigned ? UIntToText(static_cast<std::uint32_t>(value), write)
                                               : IntToText(value, write)));
        return;
    }
    case DSV_INT64: {
        const std::int64_t value = data_set.GetInt64(row, column.column);
        char16_t* write = out.Reserve(kIntegerChars);
        // The widest case, -1 in an unsigned column, gives 18446744073709551615, 20 digits and
        // within kIntegerChars.
        out.SetEnd(write + (column.is_unsigned ? UIntToText(static_cast<std::uint64_t>(value), write)
                                               : IntToText(value, write)));
        return;
    }
    case DSV_DATETIME: {
        const SDateTime value = data_set.GetDateTime(row, column.column);
        // The end is set only when Write succeeds; on null the dialect builds the literal and it
        // is appended in the usual way.
        if (const char16_t* end = column.date_form.Write(value, out.Reserve(KDateTimeLiteralForm::kMaxChars))) {
            out.SetEnd(end);
            return;
        }
        KFixedString256 literal;
        dialect.FormatDateTimeLiteral(literal, value, column.date_style, column.timestamp);
        out.Append(literal.View());
        return;
    }
    default: {
        CString& scratch = out.Scratch();
        // The scratch text is reused from cell to cell and the call below appends to it, so
        // without the reset the previous literal would be written again.
        ResetText(scratch);
        AppendColumnSqlLiteral(dialect, data_set, row, column, scratch);
        out.Append(scratch.View());
        return;
    }
    }
}

// Describes the column anew on every call and prepares no date-time form for it. For many rows,
// call PrepareColumnSqlLiteral once and AppendColumnSqlLiteral for each row.
void AppendCellSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, int column, CString& out,
                          int date_style) {
    AppendColumnSqlLiteral(dialect, data_set, row, DescribeColumn(dialect, data_set, column, date_style), out);
}
