#include "grid/export/cell_sql_literal.h"

#include <string_view>

#include "dbaccess/data_set.h"
#include "dialects/sql_scriptor.h"
#include "foundation/fixed_string.h"
#include "grid/format/value_format.h"

namespace {

// The text between apostrophes, each apostrophe doubled and, for servers that
// read a backslash as an escape, each backslash too; one pass, the runs
// between them appended whole.
void AppendTextLiteral(CString& out, std::u16string_view text, bool backslashes) {
    out.AppendChar(u'\'');
    std::size_t run = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char16_t ch = text[pos];
        if (ch == u'\'' || (backslashes && ch == u'\\')) {
            out.Append(text.data() + run, static_cast<int>(pos + 1 - run));
            out.AppendChar(ch);
            run = pos + 1;
        }
    }
    out.Append(text.data() + run, static_cast<int>(text.size() - run));
    out.AppendChar(u'\'');
}

} // namespace

SColumnSqlLiteral PrepareColumnSqlLiteral(const CSQLScriptor& dialect, const SDBDataSet& data_set, int column,
                                          int date_style) {
    SColumnSqlLiteral literal;
    literal.column = column;
    literal.type = data_set.GetColumnType(column);
    // Hexadecimal and numeric texts have forms of their own (FormatCellForExport).
    literal.plain_text = (literal.type == DSV_TEXT || literal.type == DSV_TEXT_FIXED) &&
                         !data_set.HasColumnFlag(column, kColumnHexText | kColumnNumericText);
    literal.backslashes = dialect.BackslashEscapesInLiterals;
    literal.timestamp = data_set.HasColumnFlag(column, kColumnTimestamp);
    literal.date_style = date_style;
    return literal;
}

void AppendColumnSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, const SColumnSqlLiteral& column,
                            CString& out) {
    if (data_set.IsNull(row, column.column)) {
        out.Append(u"NULL", 4);
        return;
    }
    if (column.plain_text) {
        AppendTextLiteral(out, data_set.GetText(row, column.column), column.backslashes);
        return;
    }
    switch (column.type) {
    case DSV_DATETIME: {
        KFixedString256 literal;
        dialect.FormatDateTimeLiteral(literal, data_set.GetDateTime(row, column.column), column.date_style,
                                      column.timestamp);
        out.Append(literal.GetText(), literal.GetLength());
        return;
    }
    case DSV_DOUBLE:
        AppendSqlDoubleLiteral(out, data_set.GetDouble(row, column.column));
        return;
    default:
        // Numbers, byte strings and the texts of their own forms, none of
        // which holds a backslash.
        data_set.FormatCellForExport(row, column.column, kExportSqlLiteral, out);
        return;
    }
}

void AppendCellSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, int column, CString& out,
                          int date_style) {
    AppendColumnSqlLiteral(dialect, data_set, row, PrepareColumnSqlLiteral(dialect, data_set, column, date_style), out);
}
