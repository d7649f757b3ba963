/*
 * Turns the rows of a result set into INSERT statements and streams them to an output or a file.
 * The table export writes a comment header, runs the table's SELECT in block mode, prepares the
 * writer once from the columns of the first block and then has WriteFetchedBlocks pass each block
 * to WriteRows. Prepare must come before WriteRows, because every row reuses the prefix and
 * literal forms it builds. The file variant runs the same export into a replacement file and
 * commits it only on success.
 */
#include "grid/export/insert_script_export.h"

#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/generated_statements.h"
#include "dialects/sql_scriptor.h"
#include "foundation/date_time.h"
#include "foundation/fixed_string.h"
#include "foundation/string_functions.h"
#include "grid/export/export_text.h"
#include "grid/export/fetch_ahead.h"
#include "platform/core/system_time.h"

namespace {

// A dialect that names no statement end still needs one, or the statements
// of the script would run together into one.
constexpr const char16_t* kFallbackStatementEnd = u";\r\n";
// Qualified names of scripts: quoted parts, owner included.
constexpr DWORD kScriptNameFlags = NAME_QUOTED | NAME_WITH_OWNER;
// Units of statements gathered before they go to the output: a file gets
// writes of about 128 KB, a quarter as many as a batch of the buffer's size.
constexpr std::size_t kInsertBatchChars = 1 << 17;

// The close of the value list and the statement end, which every statement
// ends with.
CString StatementTail(CSQLScriptor& dialect) {
    KFixedString256 end;
    end.Assign(dialect.GetDialectString(DIALECT_STATEMENT_END));
    if (end.IsEmpty()) {
        end.Assign(kFallbackStatementEnd);
    }
    // An end that contains a word follows the keyword case setting; plain punctuation is
    // unaffected.
    if (IsKeywordLowerCase()) {
        end.MakeLower();
    }
    CString result(u")");
    // A lone LF becomes CR LF while an existing CR LF is kept: an end of LF, GO, LF gives ")", CR
    // LF, "GO", CR LF. The result already holds ")", so looking at its last character is valid
    // even for the first one.
    for (const char16_t ch : end.View()) {
        if (ch == u'\n' && result[result.GetLength() - 1] != u'\r') {
            result.AppendChar(u'\r');
        }
        result.AppendChar(ch);
    }
    return result;
}

// Only fixed keyword phrases go through here. Table and column names are appended to the prefix
// directly, so AppendKeyword never touches them.
void AppendKeywordText(CString& out, const char16_t* keyword) {
    KFixedString64 text;
    text.AppendKeyword(keyword);
    out += text.GetText();
}

CString QualifiedName(CSQLScriptor& dialect, const SDbObject& table) {
    CString name;
    dialect.FormatQualifiedName(table, name, kScriptNameFlags);
    return name;
}

} // namespace

// The tail is built once here, so a keyword case setting changed later does not reach the
// statements of this writer.
KInsertScriptWriter::KInsertScriptWriter(CSQLScriptor& dialect, const CString& table_name, bool include_generated)
    : m_dialect(dialect), m_table_name(table_name), m_include_generated(include_generated),
      m_tail(StatementTail(dialect)) {
}

void KInsertScriptWriter::Prepare(SDBDataSet& data_set) {
    m_columns.clear();
    m_prefix.Empty();
    AppendKeywordText(m_prefix, u"INSERT INTO ");
    m_prefix += m_table_name;
    m_prefix += u" (";
    for (int column = 0; column < data_set.GetColumnCount(); ++column) {
        if (!m_include_generated && data_set.HasColumnFlag(column, kInsertSkippedColumnFlags)) {
            continue;
        }
        // The separator depends on the columns kept so far, not on the column index: if column 0
        // is skipped, column 1 is still written without a leading comma. The test must therefore
        // run before the push_back.
        if (!m_columns.empty()) {
            m_prefix += u", ";
        }
        // m_columns and the names in the prefix grow together, which is what keeps each value that
        // WriteRows appends under its own column name.
        m_columns.push_back(PrepareColumnSqlLiteral(m_dialect, data_set, column));
        m_prefix += m_dialect.QuoteIdentifier(TextOrEmpty(data_set.GetColumnName(column)), u'\0');
    }
    AppendKeywordText(m_prefix, u") VALUES (");
}

// Statements are gathered in m_statements and handed over a batch at a
// time; what a block leaves is written before the next block is.
void KInsertScriptWriter::WriteRows(SDBDataSet& data_set, IBufferedOutput& output) {
    m_statements.Clear();
    const std::u16string_view prefix = m_prefix.View();
    const std::u16string_view tail = m_tail.View();
    const int row_count = data_set.GetRowCount();
    for (int row = 0; row < row_count; ++row) {
        m_statements.Append(prefix);
        for (std::size_t index = 0; index < m_columns.size(); ++index) {
            if (index > 0) {
                m_statements.Append(u", ");
            }
            AppendColumnSqlLiteral(m_dialect, data_set, row, m_columns[index], m_statements);
        }
        m_statements.Append(tail);
        // The size is checked only after a whole statement, so a batch never ends inside one; it
        // may exceed the limit by up to one statement.
        if (m_statements.GetLength() >= kInsertBatchChars) {
            output.WriteUnits(m_statements.View());
            m_statements.Clear();
        }
    }
    if (!m_statements.IsEmpty()) {
        output.WriteUnits(m_statements.View());
        m_statements.Clear();
    }
}

CString BuildInsertScriptHeader(KConnectionHandler& handler, const char16_t* qualified_name, bool with_table) {
    CString header;
    CString server;
    handler.GetConnectServerName(server);
    header += u"-- Server: ";
    header += server;
    header += u"\r\n";
    if (with_table) {
        header += u"-- Table:  ";
        header += qualified_name;
        header += u"\r\n";
    }
    SYSTEMTIME now{};
    // The stamp is the local time of the machine running the export, not the server's, and is
    // written without seconds.
    GetLocalTime(&now);
    SDateTime stamp;
    stamp.FromSystemTime(now);
    KFixedString64 date;
    date.AppendDateTime(stamp, u"yyyy-MM-dd", u"HH:mm", kDateTimeNoSeconds);
    header += u"-- Date:   ";
    header += date.GetText();
    header += u"\r\n\r\n";
    return header;
}

bool ExportTableAsInsertScript(KConnectionHandler& handler, IBufferedOutput& output, const SDbObject* table,
                               bool include_generated, CString* error) {
    CSQLScriptor* dialect = handler.GetDialect();
    if (dialect == nullptr) {
        if (error != nullptr) {
            *error = u"The connection has no SQL dialect.";
        }
        return false;
    }
    const CString table_name = table != nullptr ? QualifiedName(*dialect, *table) : CString(u"<table_name>");
    // The header goes out before the SELECT runs, so a failing SELECT still leaves the header in
    // the output.
    output.Write(BuildInsertScriptHeader(handler, table_name, table != nullptr));
    if (table == nullptr) {
        output.Flush();
        return true;
    }
    CString select;
    dialect->BuildSelectScript(select, *table);
    // The generated SELECT ends with the dialect's statement end, which the
    // server would refuse within the statement.
    const std::vector<CString> statements = SplitGeneratedScript(*dialect, select);
    // Only the first statement of the generated script is run. An empty result falls back to a
    // plain SELECT * on the qualified name.
    select = statements.empty() ? CString() : statements.front();
    if (select.IsEmpty()) {
        select = u"SELECT * FROM ";
        select += table_name;
    }

    KInsertScriptWriter writer(*dialect, table_name, include_generated);
    bool ok = false;
    CString reason;
    try {
        // Execute has to be finished when it returns, since the columns are read from the result
        // set right after it.
        handler.SetSynchronous();
        ok = handler.Execute(select, kFetchModeBlocks);
        if (ok) {
            SDBDataSet& rows = handler.GetResultSet();
            // This runs on the calling thread before any writer thread exists; afterwards the
            // writer's state is used only by the block callback.
            writer.Prepare(rows);
            ok = WriteFetchedBlocks(handler, rows,
                                    [&](SDBDataSet& block, int /*block_index*/) { writer.WriteRows(block, output); });
        }
    } catch (const CAsyncDBException&) {
        ok = false;
    } catch (const DBException&) {
        ok = false;
    }
    // Flushed on failure too, so the statements of the blocks already written stay in the output.
    output.Flush();
    if (!ok && error != nullptr) {
        *error = handler.GetResultText();
        if (error->IsEmpty()) {
            *error = u"Reading the rows of the table failed.";
        }
    }
    return ok;
}

bool ExportTableAsInsertScriptToFile(KConnectionHandler& handler, const char16_t* path, ETextEncoding encoding,
                                     const SDbObject* table, bool include_generated, CString& error) {
    SFile file;
    if (!file.OpenForReplace(path, /*log_errors=*/true)) {
        error = u"Unable to open export file: ";
        error += path;
        return false;
    }
    // The encoding is set first because the signature depends on it.
    file.SetEncoding(encoding);
    file.WriteSignature();
    bool exported = false;
    {
        // The inner scope ends the buffer's life before the file is closed or committed, so no
        // buffered text can arrive after that.
        KBufferedOutput<SFile, kExportBufferChars> output(file);
        exported = ExportTableAsInsertScript(handler, output, table, include_generated, &error);
        output.Flush();
    }
    if (!exported) {
        file.Close(); // throws the temporary away; the old file stays
        return false;
    }
    return file.Commit(&error);
}
