#pragma once
// What psql does itself in a PostgreSQL script, which is no SQL for the
// server: its backslash commands (pg_dump writes \restrict and \unrestrict
// around every dump, \connect after CREATE DATABASE) and the data lines of
// COPY ... FROM STDIN, which psql sends as the COPY's data. The splitter
// hands each backslash command over as a statement of its own, and a COPY
// FROM STDIN with its data lines up to the "\." line as one statement; the
// dialect's ExecuteStatement reads them with these functions.
//
// The ODBC driver has no COPY protocol: the rows go to the table as INSERT
// statements of text literals, which the server reads with the columns'
// input functions as COPY does (text format: tab between fields, \N for
// NULL, backslash escapes).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/c_string.h"

class CDbCommand;

// The statement is one of psql's backslash commands.
bool IsPsqlCommand(std::u16string_view statement);

// For "\connect" or "\c": the database it names, without its quotes (a
// "dbname=..." connection text is read for its dbname); empty when it names
// none or "-" (psql then stays on the database). Nothing for other commands.
std::optional<CString> PsqlConnectTarget(std::u16string_view statement);

struct SPgCopyFromStdin {
    CString target;           // the table and its column list, as written
    bool plain_text = false;  // no options: the text format as pg_dump writes it
    std::u16string_view data; // the data lines, without the "\." line
};

// A statement "COPY target FROM STDIN [options];" followed by its data lines,
// as the splitter gives it; nothing for any other statement.
std::optional<SPgCopyFromStdin> ReadCopyFromStdin(std::u16string_view statement);

struct SPgInsertBatch {
    CString sql;
    int rows = 0;
};

// INSERT statements that load the rows of plain-text COPY data, each with
// as many rows as fit about `batch_chars` characters. `overriding` adds
// OVERRIDING SYSTEM VALUE, so that identity columns take the values as COPY
// gives them.
std::vector<SPgInsertBatch> CopyDataAsInserts(const SPgCopyFromStdin& copy, bool overriding, std::size_t batch_chars);

// Runs a backslash command as this program can: "\connect" to the
// session's own database (or to none) and every other command are passed
// over with a line in the messages; true. "\connect" to another database is
// refused, false with the reason (the statements after it would run on this
// session's database).
bool RunPsqlCommand(CDbCommand& command, std::u16string_view statement);

// Loads COPY ... FROM STDIN data through INSERT statements (see above) and
// says "COPY n" as psql does; false with the server's reasons when a
// statement fails (the rows of the statements before it stay, in
// auto-commit mode), and for a COPY with options, whose format is not read.
bool LoadCopyFromStdin(CDbCommand& command, const SPgCopyFromStdin& copy, bool overriding);
