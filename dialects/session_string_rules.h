#pragma once
// The statements by which a script changes how its session reads string
// literals, read as the servers' own clients follow them: the mariadb client
// stops taking a backslash in a string as an escape once the session's
// sql_mode holds NO_BACKSLASH_ESCAPES, and psql starts taking one in '...'
// once standard_conforming_strings is off. The splitters read each
// statement they cut, so the statements after it split by the new rule.
//
// Only what the text itself says is read: a value the server computes from a
// variable (SET sql_mode = @saved) changes nothing here. Connected, the
// dialects then take the rule the server reads back after the statement
// (client_session_settings.h), and the splitter waits for it.

#include <optional>
#include <string_view>

// For a MySQL statement that sets the session's sql_mode (SET [SESSION |
// LOCAL] sql_mode, SET @@[session. | local.]sql_mode, also inside an
// executable comment "/*!40101 SET ... */"): whether the new mode holds
// NO_BACKSLASH_ESCAPES. A string value holds it when one of its
// comma-separated words is NO_BACKSLASH_ESCAPES (CONCAT(@@sql_mode,
// ',NO_BACKSLASH_ESCAPES') too); REPLACE(..., 'NO_BACKSLASH_ESCAPES', ...)
// and DEFAULT drop it. Empty for any other statement, for SET GLOBAL and SET
// STATEMENT ... FOR, and for a value read from a variable. `backslash_escapes`
// is the rule the statement's own strings were written under.
std::optional<bool> ReadMySqlNoBackslashEscapes(std::u16string_view statement, bool backslash_escapes);

// For a PostgreSQL statement that sets standard_conforming_strings for the
// session (SET [SESSION] standard_conforming_strings = | TO value, RESET
// standard_conforming_strings, RESET ALL): the new value (DEFAULT and RESET
// give on). Empty for any other statement, for SET LOCAL (which lasts only
// to the transaction's end) and for a value that is no boolean.
std::optional<bool> ReadPgStandardConformingStrings(std::u16string_view statement);
