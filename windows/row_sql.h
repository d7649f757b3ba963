#pragma once
// SQL written from the rows of a query result: SELECT, DELETE, INSERT and
// UPDATE statements for selected rows, a WHERE IN clause from a column, a
// CREATE TABLE skeleton from the result's columns, ORDER BY and GROUP BY
// lists, and the query of the rows a foreign key relates to them. The query
// window picks the rows and columns from its grid and says where the text
// goes; what the text is lives here, Qt-free, so it is tested on its own.
//
// Every value becomes its SQL literal through AppendCellSqlLiteral
// (grid/export/cell_sql_literal.h): a generated WHERE names the row it came
// from, whatever the grid's display format or the program's decimal
// separator.
//
// Layout comes from the SQL formatter's option word: bits 0x2 and 0x4 put
// list items on lines of their own (GetListSeparator), bits 0x8 and 0x10 a
// line break before and after AND.

#include <functional>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "foundation/file.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CSQLScriptor;
class IParseHandler;
class SDBDataSet;

// The table text when the result's table is not known.
inline constexpr const char16_t* kUnknownTableName = u"<table_name>";
// Rows of INSERT statements handed on at a time.
inline constexpr int kInsertRowsPerPiece = 100;
// Script option: INSERT names identity and computed columns too.
inline constexpr DWORD kScriptOptionInsertAllColumns = 0x8000000;
// Script option: the table name with its owner.
inline constexpr DWORD kScriptOptionOwnerInNames = 0x20000;

// One selection rectangle, in the result set's terms.
struct SRowSqlRect {
    std::vector<int> columns; // data columns, in grid order
    std::vector<int> rows;    // the rectangle's visible rows, in order
};

// What every statement of one command shares.
struct SRowSqlContext {
    CSQLScriptor* dialect = nullptr;
    SDBDataSet* data = nullptr;
    CString table = CString(kUnknownTableName);
    DWORD layout = 0;         // the SQL formatter's option word
    DWORD script_options = 0; // "Scripting"/"ScriptOptions"
    int date_style = -1;      // the dialect's date-time literal style
    // The server's single-precision type (RowSqlSingleFloatType), null when
    // it has none to cast to.
    const char16_t* single_float_type = nullptr;
    std::vector<int> grid_columns; // every grid column's data column, in grid order
};

// The type a literal is cast to where a single-precision column is compared
// with it: REAL on PostgreSQL, FLOAT on MySQL, whose servers widen the column
// to a double and so find no row equal to the value's own literal; null for
// servers whose floating columns are all doubles (SQLite) or unknown here.
const char16_t* RowSqlSingleFloatType(DBMS_TYPE dbms_type);

// "name IS NULL" or "name = literal" naming the cell's stored value; a
// column flagged kColumnSingleFloat compares with its value's shortest
// single-precision digits cast to `single_float_type` (when not null).
void AppendCellCondition(CSQLScriptor& dialect, SDBDataSet& set, int row, int column, const char16_t* single_float_type,
                         CString& out, int date_style = -1);

// The statement end: the dialect's text after each generated statement, with
// line ends as "\n" (";\n" when the dialect names none).
CString RowSqlStatementEnd(CSQLScriptor& dialect);

// SELECT of all grid columns whose WHERE names the rectangle's rows.
void AppendRowSelect(const SRowSqlContext& context, const SRowSqlRect& rect, CString& out);
// DELETE whose WHERE names the rectangle's rows by all the rectangle's columns.
void AppendRowDelete(const SRowSqlContext& context, const SRowSqlRect& rect, CString& out);
// One INSERT per row of the rectangle, in the rectangle's columns (identity
// and computed columns left out unless kScriptOptionInsertAllColumns).
// `piece` receives the text after every kInsertRowsPerPiece rows and at the
// end, and may empty it; the text it gets is the statements since the last
// piece (what it left in the text stays in front of them).
void WriteRowInserts(const SRowSqlContext& context, const SRowSqlRect& rect,
                     const std::function<void(CString&)>& piece);
// WriteRowInserts into a file, written through a temporary file beside it
// in `encoding` (its signature first): the old file stays whole, and no
// partial file is left, when anything fails. False with `error` naming the
// path and the reason.
bool WriteRowInsertsToFile(const SRowSqlContext& context, const SRowSqlRect& rect, const char16_t* path,
                           ETextEncoding encoding, CString& error);
// One UPDATE (the rectangle's columns set) or DELETE per row of the
// rectangle, the row named by the key columns.
void AppendKeyedStatements(const SRowSqlContext& context, const SRowSqlRect& rect, const std::vector<int>& key_columns,
                           bool update, CString& out);
// "WHERE column IN (values)" of a one-column rectangle; false (nothing
// appended) when the rectangle is wider.
bool AppendWhereIn(const SRowSqlContext& context, const SRowSqlRect& rect, CString& out);
// CREATE TABLE <table_name> with each column's name and its type text.
void AppendCreateTable(const SRowSqlContext& context, const std::vector<int>& columns, CString& out);
// `keyword` ("ORDER BY " or "GROUP BY ") and the quoted column names.
void AppendColumnList(const SRowSqlContext& context, const std::vector<int>& columns, const char16_t* keyword,
                      CString& out);

// One pair of a foreign key: the column of the other table and the data
// column of the result holding its value.
struct SRelatedColumn {
    CString other_column;
    int result_column = -1;
};
// "SELECT * FROM other WHERE ..." naming, for each row, the key's columns of
// the other table by the row's values.
void AppendRelatedRowsQuery(const SRowSqlContext& context, const CString& other_table,
                            const std::vector<SRelatedColumn>& pairs, const std::vector<int>& rows, CString& out);

// The name of the one table the query reads: the text of the name after the
// query's FROM keyword (found with the lexer, outside strings, comments,
// quoted names and parentheses, and only as a whole word), as written
// (quotes kept, parts joined by '.'). Empty when there is no FROM, when a
// subquery stands there, when the query joins tables (JOIN, or a comma
// after the first table), or when a set operation (UNION, INTERSECT,
// EXCEPT) adds the rows of another query.
CString FindQueryTableName(const char16_t* query, IParseHandler* dialect);
