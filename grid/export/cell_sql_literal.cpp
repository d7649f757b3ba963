#include "grid/export/cell_sql_literal.h"

#include "dbaccess/data_set.h"
#include "dialects/sql_scriptor.h"
#include "foundation/fixed_string.h"
#include "grid/format/value_format.h"

void AppendCellSqlLiteral(CSQLScriptor& dialect, SDBDataSet& data_set, int row, int column, CString& out,
                          int date_style) {
    if (data_set.IsNull(row, column)) {
        out.Append(u"NULL", 4);
        return;
    }
    const DSV_TYPE type = data_set.GetColumnType(column);
    if (type == DSV_DATETIME) {
        KFixedString256 literal;
        out += dialect.FormatDateTimeLiteral(literal, data_set.GetDateTime(row, column), date_style,
                                             data_set.HasColumnFlag(column, kColumnTimestamp));
        return;
    }
    if (type == DSV_DOUBLE) {
        AppendSqlDoubleLiteral(out, data_set.GetDouble(row, column));
        return;
    }
    const bool text = type == DSV_TEXT || type == DSV_TEXT_FIXED;
    if (!text || !dialect.BackslashEscapesInLiterals) {
        data_set.FormatCellForExport(row, column, kExportSqlLiteral, out);
        return;
    }
    // Servers that read a backslash in a literal as an escape get it doubled.
    const int start = out.GetLength();
    data_set.FormatCellForExport(row, column, kExportSqlLiteral, out);
    if (out.Find(u'\\', start) < 0) {
        return;
    }
    CString cell = out.Mid(start);
    out.Delete(start, out.GetLength() - start);
    cell.Replace(u"\\", u"\\\\");
    out += cell;
}
