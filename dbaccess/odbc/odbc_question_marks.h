#pragma once
// PostgreSQL statements that hold '?' as an operator (jsonb's ?, ?| and ?&,
// hstore's and ltree's operators, an operator class naming them). The
// PostgreSQL ODBC driver reads every '?' outside literals and comments as a
// parameter marker and refuses such a statement unbound, whatever its
// options (server-side prepare, Parse, declare/fetch, SQL_ATTR_NOSCAN) or an
// escape. It does not look inside dollar-quoted strings (whose tag is made
// of ASCII letters and digits), so the statement goes to the server inside
// one, on the same session: a DO block runs it
// with EXECUTE, and one that returns rows is prepared there and run with
// "EXECUTE name", so that its rows, row count and notices come back as the
// statement's own. Transactions, temporary tables and the search_path are
// the session's, as for any other statement.

#include <optional>
#include <string_view>

#include "platform/core/c_string.h"

// The name of the prepared statement the session holds after a row-returning
// statement with '?' ran (replaced by the next one).
inline constexpr std::u16string_view kMarkerFreeStatementName = u"tarvon_statement";

// What to send in place of a statement: `setup` first, then `statement`
// (empty when the setup is the statement itself).
struct SMarkerFreeStatement {
    CString setup;
    CString statement;
};

// True when the driver would find a marker in the text: a '?' outside
// '...' and E'...' literals, quoted names, comments and the dollar-quoted
// strings it reads as such.
bool HoldsQuestionMark(std::u16string_view text);

// The statements to send for a PostgreSQL statement holding a '?', or
// nothing when it holds none. SELECT, WITH, INSERT, UPDATE, DELETE, MERGE,
// VALUES and TABLE (also in parentheses, and after EXPLAIN with its
// options) are prepared; every other statement is run by the DO block, so
// one that cannot run inside a function (VACUUM, CREATE INDEX
// CONCURRENTLY) is refused by the server with its own message.
std::optional<SMarkerFreeStatement> HideQuestionMarks(std::u16string_view statement);
