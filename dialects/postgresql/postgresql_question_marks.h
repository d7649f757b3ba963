#pragma once
// What goes to a PostgreSQL server for a statement that holds '?' as an
// operator (jsonb's ?, ?| and ?&, hstore's and ltree's operators, an
// operator class naming them). The PostgreSQL ODBC driver reads every '?'
// outside literals and comments as a parameter marker and refuses such a
// statement unbound, whatever its options (server-side prepare, Parse,
// declare/fetch, SQL_ATTR_NOSCAN) or an escape. It does not look inside
// dollar-quoted strings (whose tag is made of ASCII letters and digits), so
// the statement goes to the server inside one, on the same session: a DO
// block runs it with EXECUTE, and one that returns rows is prepared there and
// run with "EXECUTE name", so that its rows, row count and notices come back
// as the statement's own. Transactions, temporary tables and the search_path
// are the session's, as for any other statement.
//
// A DO block is a function run inside a transaction: a statement that the
// server runs only outside both (CREATE INDEX CONCURRENTLY and the other
// CONCURRENTLY forms, VACUUM, CLUSTER, CREATE and DROP DATABASE or
// TABLESPACE, ALTER SYSTEM, the SUBSCRIPTION statements, DISCARD ALL), one
// PL/pgSQL does not run (COPY to or from the client, transaction control)
// cannot go that way, and no other way reaches this session. Such a
// statement is refused before anything is sent, saying why; a second session
// would not share the window's transaction, temporary tables, search_path or
// role.
//
// This is the one place that decides it: the PostgreSQL dialect and the
// generic ODBC dialect on a PostgreSQL server send every statement of the
// user's (a script's, a selection's, the start-up script's, one the windows
// build around the user's text) through SendPostgreSqlStatement, and the ODBC
// back end executes what it is handed. The text is read with the dialect's
// lexer, under the string rules the session follows.

#include <optional>
#include <string_view>

#include "platform/core/c_string.h"

class CDbCommand;

// The name of the prepared statement the session holds after a row-returning
// statement with '?' ran (replaced by the next one). Quoted, with blanks and
// punctuation, so that no statement a user prepares under a name of their
// own is ever deallocated in its place.
inline constexpr std::u16string_view kMarkerFreeStatementName = u"tarvon: marker-free statement";

// How PostgreSQL text is read when nothing says otherwise: E'...' strings,
// nested comments and dollar quotes (SQL_LEX_* of sql_lexer.h).
unsigned PostgreSqlLexRules();

// What to send in place of a statement: `setup` first, then `statement`
// (empty when the setup is the statement itself). When `refusal` is set
// nothing may be sent: it says why the statement cannot go.
struct SMarkerFreeStatement {
    CString setup;
    CString statement;
    CString refusal;
};

// The statements to send for a statement in which the driver would find a
// marker, or nothing when it would find none. `lex_rules` are the SQL_LEX_*
// bits the session's text is read with (PostgreSqlLexRules, with
// SQL_LEX_QUOTE_ESCAPES while standard_conforming_strings is off). SELECT,
// WITH, INSERT, UPDATE, DELETE, MERGE, VALUES and TABLE (also in
// parentheses, and after EXPLAIN with its options) are prepared; a statement
// that cannot run inside a DO block (see above) gets a refusal; every other
// statement is run by the DO block.
std::optional<SMarkerFreeStatement> HideQuestionMarks(const char16_t* statement, unsigned lex_rules);

// Sends a statement of the user's as CDbCommand::Execute does, with `flags`:
// as written when the driver finds no marker in it, otherwise as
// HideQuestionMarks says. A refusal closes the command's statement, leaves
// the reason as the one message and returns false with nothing sent. The
// command's sqlText is the statement as written afterwards.
bool SendPostgreSqlStatement(CDbCommand& command, const char16_t* statement, int flags, unsigned lex_rules);
