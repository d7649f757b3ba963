#pragma once
// The session settings that decide how the program's text and dates pass
// through the ODBC drivers, kept as the drivers set them when they connected,
// whatever a script sets.
//
// The Unicode drivers send the window's text as UTF-8 (utf8mb4) and read the
// server's text as such; they do not follow a script's SET client_encoding
// (pg_dump -E LATIN1 writes one) or SET NAMES latin1 (mariadb-dump
// --default-character-set=latin1 writes one). The server would then read the
// UTF-8 bytes as Latin-1 and store "ZoÃ«" for the "Zoë" the window shows.
// The script's file has already been read into the window with its own
// encoding, so the sound answer is to keep the session's encoding: the text
// then reaches the server as the user sees it. psqlodbc likewise reads dates
// and times as the ISO text it asked for: a script's SET DateStyle = 'SQL,
// DMY' would make it read 2024-02-29 as a date of the year 29. The output
// style goes back to ISO; the order (DMY) stays, since it is what reads the
// dates the script itself writes.
//
// The session is what the server says it is. Its settings are read at
// connect and read back after every statement that may have changed them,
// on every route a statement takes to the server (a script's, History's, the
// windows' own), rather than from a statement's text: a value from a
// variable (SET sql_mode = @old, SET character_set_client =
// @saved_cs_client), an executable comment ("/*!40101 SET NAMES latin1 */"),
// set_config(), SET LOCAL and the end of its transaction, RESET, DISCARD, a
// DO block or a function are read as the server read them. The same reading
// gives the splitter the session's string rules (standard_conforming_strings;
// NO_BACKSLASH_ESCAPES in sql_mode) and PostgreSQL's current schema. A
// statement that may change none of this (an INSERT of literal values) costs
// no question.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/c_string.h"

class CDbCommand;

enum class EClientSettingsFamily {
    PostgreSql,
    MySql,
};

// Whether running the statement may change what the session reads text,
// strings and dates with, or (PostgreSQL) its current schema: SET, RESET,
// DISCARD, DO, CALL, EXECUTE, LOAD, the end of a transaction (which undoes
// SET LOCAL), CREATE, ALTER and DROP SCHEMA, and a statement that calls a
// function (set_config, a user's function); MySQL: SET, in an executable
// comment too. Read from the text alone, leaning to yes: what the statement
// did is then read back from the server. Functions a trigger calls are not
// seen.
bool StatementMayChangeSession(EClientSettingsFamily family, std::u16string_view statement);

// What a PostgreSQL statement may change of the session, from its text.
enum class ESessionEffect {
    None,
    Statement, // by what it is (SET, DO, COMMIT, CREATE SCHEMA, ...)
    Calls,     // only through the functions it calls
};
struct SPgSessionEffect {
    ESessionEffect kind = ESessionEffect::None;
    std::vector<CString> calls;    // as PgCalledFunctionNames names them; complete for kind Calls
    bool changes_routines = false; // CREATE, ALTER or DROP of a function, procedure, aggregate, extension or schema
};
SPgSessionEffect PgSessionEffect(std::u16string_view statement);

// The names a PostgreSQL statement calls as functions, each once, lower case
// unless quoted, without their schema: a name followed by "(" that is neither
// a keyword that takes parentheses (VALUES, IN, EXISTS, CAST, ...) nor a
// type's length (varchar(20)) nor a table's name before its column list
// (INSERT INTO t (a, b)).
std::vector<CString> PgCalledFunctionNames(std::u16string_view statement);

// For psql's "\encoding" line, passed over: the line for the messages that
// says why the window goes on sending the text as it shows it; empty for
// other lines.
CString PsqlEncodingNote(std::u16string_view statement);

// Which functions, by name, the server marks volatile: a volatile function
// may change anything, a stable or immutable one (and a name no function
// has) changes nothing. Asked of the catalog on the connection's worker and
// kept until a statement changes routines (Clear); the window thread reads
// what is kept.
class KPgFunctionVolatility {
public:
    void Clear();
    // Every name is kept as not volatile.
    bool AllStable(const std::vector<CString>& names) const;
    // The names the server marks volatile, the catalog asked (one question)
    // for those not kept. A question the server does not answer counts
    // every name not kept, and keeps none.
    std::vector<CString> Volatile(CDbCommand& command, const std::vector<CString>& names);

private:
    mutable std::mutex m_mutex;
    std::map<std::u16string, bool> m_volatile;
};

// The session's settings as last read from the server.
struct SSessionSettings {
    bool known = false;                      // read at least once since connect
    bool standard_conforming_strings = true; // PostgreSQL
    bool no_backslash_escapes = false;       // MySQL: sql_mode holds NO_BACKSLASH_ESCAPES
    CString schema;                          // PostgreSQL: current_schema(); empty when none
};

// One session's keeper; the dialect holds one, notes every statement it
// sends and has the session read back when the statement's results are in.
class KClientSettingsKeeper {
public:
    explicit KClientSettingsKeeper(EClientSettingsFamily family) : m_family(family) {
    }

    // A new session: nothing is known of it.
    void Reset();
    // Reads the session the driver made: the encoding (and MySQL collation)
    // to keep from then on, and the settings above. False, with nothing
    // known, when the server does not answer.
    bool ReadAtConnect(CDbCommand& command);
    // A statement goes to the server: when it may change the session
    // (StatementMayChangeSession), the session is read back after it.
    void NoteStatement(std::u16string_view statement);
    // The statement about to go may change the session: it is read back
    // after it (once the session is known).
    void NoteChange();
    // The driver ended a transaction by its own calls: SET LOCAL ends with it.
    void NoteTransactionEnd() {
        m_pending = true;
    }
    // The session was read at connect: its changes are followed.
    bool IsFollowing() const {
        return m_settings.known;
    }
    bool IsReadBackPending() const {
        return m_pending;
    }
    // After a noted statement's results were read: reads the settings back,
    // puts the encoding and the ISO date style back where they moved (each
    // with an information line in the command's messages) and returns true.
    // False when nothing was noted. A read the server refuses (inside a
    // failed transaction, where no statement changes anything) leaves the
    // settings as they were read before.
    bool FollowSession(CDbCommand& command);
    const SSessionSettings& Settings() const {
        return m_settings;
    }

private:
    // Reads the settings into `now`; false when the server does not answer.
    bool ReadSettings(CDbCommand& command, CString* now, bool& results_null);
    void KeepPgEncoding(CDbCommand& command, const CString& now);
    void KeepMySqlEncoding(CDbCommand& command, const CString* now, bool results_null);
    void KeepPgDateStyle(CDbCommand& command, const CString& style);

    static constexpr int kMaxValues = 5;

    EClientSettingsFamily m_family;
    bool m_pending = false;
    SSessionSettings m_settings;
    // PostgreSQL: client_encoding. MySQL: character_set_client,
    // character_set_connection, character_set_results, collation_connection
    // (results may be NULL, kept as an empty text with m_results_null), as
    // the driver set them at connect.
    CString m_saved[kMaxValues];
    bool m_results_null = false;
};
