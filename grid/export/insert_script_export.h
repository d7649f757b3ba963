#pragma once
// The INSERT script export: every row of a table as one INSERT statement in
// the connection's SQL dialect, so that running the script elsewhere loads
// the same rows. ExportTableAsInsertScript runs the table's SELECT itself on
// the connection, synchronously and in blocks of kFetchBlockRows rows, each
// block fetched while the one before is written (fetch_ahead.h), so at most
// two blocks are ever in memory. KInsertScriptWriter is the part that
// turns rows into statements; it serves any result set.
//
// Statements read: INSERT INTO <table> (<columns>) VALUES (<values>) and the
// dialect's statement end. Column names go through the dialect's identifier
// quoting; texts are literals with apostrophes doubled (and backslashes
// doubled for dialects whose servers read them as escapes); numbers use '.';
// date-times are the dialect's date-time literals; NULL is NULL.

#include <vector>

#include "dbaccess/db_object.h"
#include "foundation/buffered_output.h"
#include "foundation/file.h"
#include "grid/export/cell_sql_literal.h"
#include "platform/core/c_string.h"

class CSQLScriptor;
class KConnectionHandler;
class SDBDataSet;

// The flags of columns left out unless generated columns are included.
inline constexpr int kInsertSkippedColumnFlags = 0x100 | 0x400 | 0x200000;

class KInsertScriptWriter {
public:
    // `dialect` must outlive the writer. `table_name`: the name written after
    // INSERT INTO, as the dialect writes it.
    KInsertScriptWriter(CSQLScriptor& dialect, const CString& table_name, bool include_generated);

    // Builds the statement prefix and the form of each column's literals from
    // the set's columns; call before the first WriteRows and again only when
    // the columns change. A row then costs only its values: no lookup per
    // cell, no picture read per date-time and no allocation once the batch
    // text has grown.
    void Prepare(SDBDataSet& data_set);
    // One statement per row of the set.
    void WriteRows(SDBDataSet& data_set, IBufferedOutput& output);

    const CString& GetPrefix() const {
        return m_prefix;
    }

private:
    CSQLScriptor& m_dialect;
    CString m_table_name;
    bool m_include_generated;
    CString m_prefix;                         // "INSERT INTO name (a, b) VALUES ("
    KSqlTextBuffer m_statements;              // a batch of whole statements
    CString m_tail;                           // ")" and the statement end
    std::vector<SColumnSqlLiteral> m_columns; // the columns written, each's literal form
};

// The script header: "-- Server: ", "-- Table:  " (with a table), "-- Date:   "
// and an empty line, each line ended by CR LF.
CString BuildInsertScriptHeader(KConnectionHandler& handler, const char16_t* qualified_name, bool with_table);

// Writes the header and one INSERT per row of the table (null table: the
// rows of the handler's SELECT are not known, nothing but the header is
// written and "<table_name>" stands for the name). True when every block was
// fetched and written; false with the reason in `error` when the SELECT or a
// block fetch failed, what was written staying in the output.
bool ExportTableAsInsertScript(KConnectionHandler& handler, IBufferedOutput& output, const SDbObject* table,
                               bool include_generated, CString* error = nullptr);

// Exports into a file through a temporary file beside it. False, with
// `error` naming the path and the reason, when the file cannot be written or
// the export fails; the old file is then whole and no partial file is left.
bool ExportTableAsInsertScriptToFile(KConnectionHandler& handler, const char16_t* path, ETextEncoding encoding,
                                     const SDbObject* table, bool include_generated, CString& error);
