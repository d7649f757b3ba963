/*
 * Turns cells of a result set into SQL text: SELECT, DELETE, INSERT and UPDATE statements, WHERE
 * and IN fragments, a CREATE TABLE outline and column lists. The context brings the dialect, the
 * data, the table name and the layout bits; the rectangle brings the row and column indexes. The
 * builders append to the caller's string through shared helpers for keywords, quoted names,
 * literals and conditions, and keep no state between calls. INSERTs are produced in pieces, so
 * that a file export need not hold the whole script. In the other direction, FindQueryTableName
 * reads a query and yields its table only when the rows come from that one table.
 */
#include "windows/row_sql.h"

#include <array>
#include <charconv>
#include <cmath>

#include "dbaccess/data_set.h"
#include "dialects/object_script.h"
#include "dialects/sql_lexer.h"
#include "dialects/sql_scriptor.h"
#include "dialects/statement_effects.h"
#include "dialects/text_source.h"
#include "foundation/buffered_output.h"
#include "foundation/fixed_string.h"
#include "foundation/lang_text.h"
#include "foundation/string_functions.h"
#include "grid/export/cell_sql_literal.h"
#include "grid/export/export_text.h"
#include "grid/export/insert_script_export.h"
#include "platform/core/text_case.h"

namespace {

// Bits of the context's layout that AppendAnd tests independently. With both set, AND stands on a
// line of its own.
constexpr DWORD kLayoutBreakBeforeAnd = 0x8;
constexpr DWORD kLayoutBreakAfterAnd = 0x10;

// Keywords pass through AppendKeyword, while names and literals are appended as they are. The text
// goes through a fixed-size buffer, so pass short fragments, never names or values.
void AppendKeywordText(CString& out, const char16_t* keyword) {
    KFixedString64 text;
    text.AppendKeyword(keyword);
    out += text.GetText();
}

void AppendColumnName(const SRowSqlContext& context, int column, CString& out) {
    out += context.dialect->QuoteIdentifier(TextOrEmpty(context.data->GetColumnName(column)), u'\0');
}

void AppendQuotedName(CSQLScriptor& dialect, const CString& text, CString& out) {
    out += dialect.QuoteIdentifier(text.View(), u'\0');
}

void AppendLiteral(const SRowSqlContext& context, int row, int column, CString& out) {
    AppendCellSqlLiteral(*context.dialect, *context.data, row, column, out, context.date_style);
}

void AppendCondition(const SRowSqlContext& context, int row, int column, CString& out) {
    AppendCellCondition(*context.dialect, *context.data, row, column, context.single_float_type, out,
                        context.date_style);
}

// The shortest digits that read back as the same float: what the server
// holds of a single-precision value, whatever double the driver made of it.
// False for a value with no such digits (infinite, NaN).
bool AppendSingleFloatDigits(double value, CString& out) {
    // Narrowing comes first, because to_chars on the double would print the digits of the widened
    // value. A float column's 0.1 arrives as 0.10000000149011612 and leaves here as 0.1.
    const float single = static_cast<float>(value);
    if (!std::isfinite(single)) {
        return false;
    }
    std::array<char, 32> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), single);
    if (error != std::errc()) {
        return false;
    }
    // to_chars writes no terminator, so the loop runs to the returned end; the digits are plain
    // ASCII and widen unit by unit.
    for (const char* ch = digits.data(); ch != end; ++ch) {
        out.AppendChar(static_cast<char16_t>(*ch));
    }
    return true;
}

// AND between two conditions, with the line breaks the layout asks for when
// they are allowed.
void AppendAnd(const SRowSqlContext& context, bool breaks_allowed, CString& out) {
    out += breaks_allowed && (context.layout & kLayoutBreakBeforeAnd) ? u"\n" : u" ";
    AppendKeywordText(out, u"AND");
    out += breaks_allowed && (context.layout & kLayoutBreakAfterAnd) ? u"\n" : u" ";
}

bool ListsOnLines(const SRowSqlContext& context) {
    return (context.layout & LAYOUT_LIST_LINES) != 0;
}

// "\nWHERE " and each row's conditions on the rectangle's columns.
void AppendRowsWhere(const SRowSqlContext& context, const SRowSqlRect& rect, CString& out) {
    // Brackets appear only when both AND and OR occur, as in "(a = 1 AND b = 2)", a new line, then
    // "OR (a = 3 AND b = 4)". AND binds tighter than OR anyway, so they serve the reader. Line
    // breaks around AND are kept for the ungrouped case, so a bracketed row stays on one line. The
    // rectangle needs at least one row and one column, or the WHERE has no condition.
    const bool grouped = rect.columns.size() > 1 && rect.rows.size() > 1;
    const bool breaks_allowed = rect.columns.size() == 1 || rect.rows.size() == 1;
    out += u"\n";
    AppendKeywordText(out, u"WHERE ");
    for (std::size_t index = 0; index < rect.rows.size(); ++index) {
        if (index > 0) {
            out += u"\n\t";
            AppendKeywordText(out, u"OR ");
        }
        if (grouped) {
            out.AppendChar(u'(');
        }
        for (std::size_t column = 0; column < rect.columns.size(); ++column) {
            if (column > 0) {
                AppendAnd(context, breaks_allowed, out);
            }
            AppendCondition(context, rect.rows[index], rect.columns[column], out);
        }
        if (grouped) {
            out.AppendChar(u')');
        }
    }
}

// Units from 0x80 up count as name characters, so names in other scripts and surrogate pairs pass
// whole. A digit is accepted in the first place too.
bool IsNameChar(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_' ||
           ch == u'$' || ch == u'#' || ch == u'@' || ch >= 0x80;
}

// Zero means that the character opens no quoted name; ScanDottedName uses the result as its test
// as well.
char16_t ClosingQuote(char16_t ch) {
    switch (ch) {
    case u'"':
        return u'"';
    case u'`':
        return u'`';
    case u'[':
        return u']';
    default:
        return 0;
    }
}

// The length of the dotted name at `text` (quoted parts allowed); 0 when no
// name stands there.
int ScanDottedName(const char16_t* text) {
    // Each turn of the loop takes one part, quoted or plain, and goes on only after a dot. For
    // "dbo.[a]]b] x" it counts 4 units up to and including the dot, then 6 for the bracketed part,
    // and returns 10.
    int at = 0;
    for (;;) {
        const int part_start = at;
        if (const char16_t close = ClosingQuote(text[at])) {
            ++at;
            for (;;) {
                if (text[at] == u'\0') {
                    return 0; // an unclosed quote names nothing
                }
                if (text[at] == close) {
                    // A doubled closing quote stands for the character itself inside the name, so
                    // both units are passed over and the part goes on.
                    if (text[at + 1] == close) {
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                ++at;
            }
        } else {
            while (IsNameChar(text[at])) {
                ++at;
            }
        }
        // An empty part makes the whole name invalid. This covers "a..b", a trailing dot, and text
        // that starts with another character, such as the bracket of a subquery.
        if (at == part_start) {
            return 0;
        }
        if (text[at] != u'.') {
            return at;
        }
        ++at;
    }
}

bool IsWord(const KSqlLexer& lexer, const char16_t* word) {
    return CompareNoCase(static_cast<const char16_t*>(lexer.GetTokenText()), word) == 0;
}

// Leaves out strings, quoted names and comments, so that a column quoted as "from" or a literal
// 'UNION' is not taken for a clause word.
bool IsKeywordToken(int kind) {
    return kind != TK_END && kind != TK_OPERATOR && kind != TK_SEMICOLON && kind != TK_COMMENT && kind != TK_STRING &&
           kind != TK_QUOTED_NAME && kind != TK_BATCH_SEPARATOR;
}

// After the first table: a JOIN or a comma at the top level before the
// clauses that end the table list makes it a join; a set operation
// (UNION, INTERSECT, EXCEPT) anywhere at the top level adds another query's
// rows.
bool JoinsAnotherTable(const char16_t* rest, IParseHandler* dialect) {
    CStringSource source(rest);
    KCommentOnlyHandler handler(dialect);
    KSqlLexer lexer;
    lexer.Start(&source, &handler);
    int depth = 0;
    // Commas and JOIN count only while this is true. "t, u" is a join, but in "t ORDER BY a, b"
    // the word ORDER clears the flag before the comma is reached.
    bool in_table_list = true;
    for (int kind = lexer.NextToken(false); kind != TK_END; kind = lexer.NextToken(false)) {
        if (lexer.IsOperator(u'(')) {
            ++depth;
            continue;
        }
        if (lexer.IsOperator(u')')) {
            if (--depth < 0) {
                return false; // the end of the subquery this FROM belongs to
            }
            continue;
        }
        // Whatever stands in brackets is ignored, so a UNION or a join within a subquery of the
        // WHERE clause does not count.
        if (depth > 0) {
            continue;
        }
        if (kind == TK_SEMICOLON) {
            return false;
        }
        if (in_table_list && (lexer.IsOperator(u',') || kind == TK_KW_JOIN)) {
            return true;
        }
        if (!IsKeywordToken(kind)) {
            continue;
        }
        // A set operation's rows may come from the other query's tables.
        if (kind == TK_KW_UNION) {
            return true;
        }
        for (const char16_t* word : {u"UNION", u"INTERSECT", u"EXCEPT", u"MINUS"}) {
            if (IsWord(lexer, word)) {
                return true;
            }
        }
        if (in_table_list && IsWord(lexer, u"JOIN")) {
            return true;
        }
        // These words end the table list for good, but the scan goes on, because a set operation
        // may still follow: "t WHERE a = 1 UNION SELECT b FROM u" must return true.
        for (const char16_t* word :
             {u"WHERE", u"GROUP", u"ORDER", u"HAVING", u"LIMIT", u"WINDOW", u"FETCH", u"OFFSET", u"FOR"}) {
            if (IsWord(lexer, word)) {
                in_table_list = false;
            }
        }
    }
    return false;
}

} // namespace

// The type name a single-precision value is cast to in a comparison. Null tells
// AppendCellCondition to write the plain literal without a cast.
const char16_t* RowSqlSingleFloatType(DBMS_TYPE dbms_type) {
    switch (dbms_type) {
    case DBMS_POSTGRESQL:
        return u"REAL";
    case DBMS_MYSQL:
        return u"FLOAT";
    default:
        return nullptr;
    }
}

// Writes one column's test for a WHERE clause. A null cell needs IS NULL, since "= NULL" is true
// for no row. A single-precision value is compared as CAST(0.1 AS REAL): against a bare 0.1 the
// server would compare in higher precision, and the stored float would not match.
void AppendCellCondition(CSQLScriptor& dialect, SDBDataSet& set, int row, int column, const char16_t* single_float_type,
                         CString& out, int date_style) {
    out += dialect.QuoteIdentifier(TextOrEmpty(set.GetColumnName(column)), u'\0');
    if (set.IsNull(row, column)) {
        AppendKeywordText(out, u" IS NULL");
        return;
    }
    out.Append(u" = ", 3);
    if (single_float_type != nullptr && set.GetColumnType(column) == DSV_DOUBLE &&
        set.HasColumnFlag(column, kColumnSingleFloat)) {
        CString digits;
        // A value that is not finite as a float has no digits to cast and falls through to the
        // ordinary literal below.
        if (AppendSingleFloatDigits(set.GetDouble(row, column), digits)) {
            AppendKeywordText(out, u"CAST(");
            out += digits;
            AppendKeywordText(out, u" AS ");
            AppendKeywordText(out, single_float_type);
            out.AppendChar(u')');
            return;
        }
    }
    AppendCellSqlLiteral(dialect, set, row, column, out, date_style);
}

// The text that closes a statement, with ";" and a line break where the dialect gives none. It
// follows the keyword case setting, because the end may hold a word, and loses its carriage
// returns to match the bare "\n" used by the builders. An end of "\r\nGO\r\n" becomes "\ngo\n"
// when keywords are in lower case.
CString RowSqlStatementEnd(CSQLScriptor& dialect) {
    KFixedString256 end;
    end.Assign(dialect.GetDialectString(DIALECT_STATEMENT_END));
    if (end.IsEmpty()) {
        end.Assign(u";\n");
    }
    if (IsKeywordLowerCase()) {
        end.MakeLower();
    }
    CString result(end.GetText());
    result.Remove(u'\r');
    return result;
}

// The select list takes the context's grid columns, not the rectangle's; the rectangle only
// decides which rows the WHERE clause asks for and by which columns.
void AppendRowSelect(const SRowSqlContext& context, const SRowSqlRect& rect, CString& out) {
    AppendKeywordText(out, u"SELECT");
    out += ListsOnLines(context) ? u"\n\t" : u" ";
    const char16_t* separator = GetListSeparator(context.layout, u", ");
    for (std::size_t index = 0; index < context.grid_columns.size(); ++index) {
        if (index > 0) {
            out += separator;
        }
        AppendColumnName(context, context.grid_columns[index], out);
    }
    out += u"\n";
    AppendKeywordText(out, u"FROM ");
    out += context.table;
    AppendRowsWhere(context, rect, out);
    out += RowSqlStatementEnd(*context.dialect);
}

// One statement for the whole rectangle, matched on its columns alone: other rows of the table
// with the same values in those columns match too. AppendKeyedStatements goes by key columns
// instead.
void AppendRowDelete(const SRowSqlContext& context, const SRowSqlRect& rect, CString& out) {
    AppendKeywordText(out, u"DELETE FROM ");
    out += context.table;
    AppendRowsWhere(context, rect, out);
    out += RowSqlStatementEnd(*context.dialect);
}

// Writes one INSERT per row and hands the text over after every kInsertRowsPerPiece rows. The text
// is not emptied here: a callback that passes it on must reset it, as WriteRowInsertsToFile does,
// or the next call brings the earlier rows again.
void WriteRowInserts(const SRowSqlContext& context, const SRowSqlRect& rect,
                     const std::function<void(CString&)>& piece) {
    const bool all_columns = (context.script_options & kScriptOptionInsertAllColumns) != 0;
    std::vector<int> columns;
    for (int column : rect.columns) {
        // Flagged columns are left out of both the name list and the values unless the script
        // option asks for all columns. If none remain, the callback is not called at all.
        if (all_columns || !context.data->HasColumnFlag(column, kInsertSkippedColumnFlags)) {
            columns.push_back(column);
        }
    }
    if (columns.empty() || rect.rows.empty()) {
        return;
    }
    const bool lines = ListsOnLines(context);
    const char16_t* separator = GetListSeparator(context.layout, u", ");
    // Everything up to the first value is the same for each row, so it is built once and copied,
    // as is row_end.
    CString header;
    AppendKeywordText(header, u"INSERT INTO ");
    header += context.table;
    header += lines ? u"\n\t(\n\t" : u" (";
    for (std::size_t index = 0; index < columns.size(); ++index) {
        if (index > 0) {
            header += separator;
        }
        AppendColumnName(context, columns[index], header);
    }
    header += lines ? u"\n\t)\n" : u")\n";
    AppendKeywordText(header, u"VALUES");
    header += lines ? u"\n\t(\n\t" : u" (";
    const CString row_end = CString(lines ? u"\n\t)" : u")") + RowSqlStatementEnd(*context.dialect);
    const std::u16string_view separator_view(separator);

    CString text;
    int in_piece = 0;
    for (int row : rect.rows) {
        text += header;
        for (std::size_t index = 0; index < columns.size(); ++index) {
            if (index > 0) {
                text.Append(separator_view.data(), static_cast<int>(separator_view.size()));
            }
            AppendLiteral(context, row, columns[index], text);
        }
        text += row_end;
        if (++in_piece == kInsertRowsPerPiece) {
            piece(text);
            in_piece = 0;
        }
    }
    // Hands over the rows left from the last round. When the row count is an exact multiple of the
    // piece size, nothing is left and no empty piece is sent.
    if (in_piece > 0) {
        piece(text);
    }
}

bool WriteRowInsertsToFile(const SRowSqlContext& context, const SRowSqlRect& rect, const char16_t* path,
                           ETextEncoding encoding, CString& error) {
    SFile file;
    if (!file.OpenForReplace(path, /*log_errors=*/true)) {
        error = LangText(u"UnableToOpenFile");
        error += u": ";
        error += path;
        return false;
    }
    // The encoding must be set before the signature and the text are written, since both depend on
    // it.
    file.SetEncoding(encoding);
    file.WriteSignature();
    {
        // The block ends the buffer's life before Commit: its remaining text must reach the file
        // first, and it refers to the file object.
        KBufferedOutput<SFile, kExportBufferChars> output(file);
        WriteRowInserts(context, rect, [&output](CString& text) {
            output.WriteUnits(text.View());
            ResetText(text);
        });
        output.Flush();
    }
    return file.Commit(&error);
}

// Writes one statement per row, located by the key columns. An UPDATE sets the rectangle's columns
// to the values the result set holds, as in "UPDATE t", "SET name = 'x'", "WHERE id = 7" on three
// lines; a DELETE ignores those columns. Pass at least one key column, or the WHERE clause stays
// without a condition.
void AppendKeyedStatements(const SRowSqlContext& context, const SRowSqlRect& rect, const std::vector<int>& key_columns,
                           bool update, CString& out) {
    const char16_t* separator = GetListSeparator(context.layout, u"\n\t, ");
    const CString end = RowSqlStatementEnd(*context.dialect);
    for (int row : rect.rows) {
        if (update) {
            AppendKeywordText(out, u"UPDATE ");
            out += context.table;
            out += u"\n";
            AppendKeywordText(out, u"SET ");
            for (std::size_t index = 0; index < rect.columns.size(); ++index) {
                if (index > 0) {
                    out += separator;
                }
                // An assignment takes "=" for a null as well, so AppendCondition, which would
                // write IS NULL, cannot be used here.
                AppendColumnName(context, rect.columns[index], out);
                out.Append(u" = ", 3);
                AppendLiteral(context, row, rect.columns[index], out);
            }
        } else {
            AppendKeywordText(out, u"DELETE FROM ");
            out += context.table;
        }
        out += u"\n";
        AppendKeywordText(out, u"WHERE ");
        for (std::size_t index = 0; index < key_columns.size(); ++index) {
            if (index > 0) {
                AppendAnd(context, /*breaks_allowed=*/true, out);
            }
            AppendCondition(context, row, key_columns[index], out);
        }
        out += end;
    }
}

// Appends only the clause, without a statement end. IN compares a single column, so any other
// column count returns false and leaves the output untouched.
bool AppendWhereIn(const SRowSqlContext& context, const SRowSqlRect& rect, CString& out) {
    if (rect.columns.size() != 1) {
        return false;
    }
    const int column = rect.columns.front();
    AppendKeywordText(out, u"WHERE ");
    AppendColumnName(context, column, out);
    AppendKeywordText(out, u" IN (");
    for (std::size_t index = 0; index < rect.rows.size(); ++index) {
        if (index > 0) {
            out.Append(u", ", 2);
        }
        AppendLiteral(context, rect.rows[index], column, out);
    }
    out.AppendChar(u')');
    return true;
}

// Uses the placeholder table name rather than the context's table, because the script describes
// the shape of the result set. A column without a type name gets an empty type.
void AppendCreateTable(const SRowSqlContext& context, const std::vector<int>& columns, CString& out) {
    AppendKeywordText(out, u"CREATE TABLE ");
    out += kUnknownTableName;
    out += u"\n\t(\n\t";
    const char16_t* separator = GetListSeparator(context.layout, u",\n\t");
    for (std::size_t index = 0; index < columns.size(); ++index) {
        if (index > 0) {
            out += separator;
        }
        AppendColumnName(context, columns[index], out);
        out.AppendChar(u' ');
        const char16_t* type = context.data->GetColumnTypeName(columns[index]);
        AppendColumnType(out, type != nullptr ? type : u"");
    }
    out += u"\n\t)\n";
}

// The keyword is written as given, with no space added after it, so the caller includes one.
void AppendColumnList(const SRowSqlContext& context, const std::vector<int>& columns, const char16_t* keyword,
                      CString& out) {
    AppendKeywordText(out, keyword);
    for (std::size_t index = 0; index < columns.size(); ++index) {
        if (index > 0) {
            out.Append(u", ", 2);
        }
        AppendColumnName(context, columns[index], out);
    }
}

// Asks another table for the rows that match the given result rows. Each pair sets a column of
// that table against a value from a result column, as in "WHERE (customer_id = 1)", a new line,
// then "OR (customer_id = 2)". Pairs are joined by AND and rows by OR; both lists need at least
// one entry. No statement end is added.
void AppendRelatedRowsQuery(const SRowSqlContext& context, const CString& other_table,
                            const std::vector<SRelatedColumn>& pairs, const std::vector<int>& rows, CString& out) {
    AppendKeywordText(out, u"SELECT * FROM ");
    out += other_table;
    out.AppendChar(u' ');
    AppendKeywordText(out, u"WHERE ");
    const bool grouped = rows.size() > 1;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (index > 0) {
            out += u"\n";
            AppendKeywordText(out, u"OR ");
        }
        if (grouped) {
            out.AppendChar(u'(');
        }
        for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
            if (pair > 0) {
                AppendKeywordText(out, u" AND ");
            }
            AppendQuotedName(*context.dialect, pairs[pair].other_column, out);
            if (context.data->IsNull(rows[index], pairs[pair].result_column)) {
                AppendKeywordText(out, u" IS NULL");
            } else {
                out.Append(u" = ", 3);
                AppendLiteral(context, rows[index], pairs[pair].result_column, out);
            }
        }
        if (grouped) {
            out.AppendChar(u')');
        }
    }
}

// Finds the first FROM outside brackets in the first statement and returns the name after it as
// written, quotes included. "SELECT (SELECT MAX(a) FROM x) FROM [dbo].[t]" gives "[dbo].[t]". The
// result is empty for a null query, for no such FROM, for a subquery in place of the name, and
// when JoinsAnotherTable finds a second source of rows.
CString FindQueryTableName(const char16_t* query, IParseHandler* dialect) {
    if (query == nullptr) {
        return CString();
    }
    CStringSource source(query);
    KCommentOnlyHandler handler(dialect);
    KSqlLexer lexer;
    lexer.Start(&source, &handler);
    int depth = 0;
    int after_from = -1;
    for (int kind = lexer.NextToken(false); kind != TK_END; kind = lexer.NextToken(false)) {
        if (lexer.IsOperator(u'(')) {
            ++depth;
        } else if (lexer.IsOperator(u')')) {
            // The depth stays at zero on an unmatched closing bracket; a negative depth would hide
            // the FROM that follows.
            depth = depth > 0 ? depth - 1 : 0;
        } else if (kind == TK_SEMICOLON && depth == 0) {
            break;
        } else if (depth == 0 && IsKeywordToken(kind) && IsWord(lexer, u"FROM")) {
            // Read before another token is taken, so the position still lies just behind FROM and
            // serves as an offset into the query.
            after_from = source.GetPosition();
            break;
        }
    }
    if (after_from < 0) {
        return CString();
    }
    const char16_t* text = query + after_from;
    while (IsWhiteSpace(*text)) {
        ++text;
    }
    const int length = ScanDottedName(text);
    // The check starts behind the name, so an alias is passed over: for "t a, u b" it meets the
    // comma after the alias and the result is empty.
    if (length == 0 || JoinsAnotherTable(text + length, dialect)) {
        return CString();
    }
    CString name;
    name.Append(text, length);
    return name;
}
