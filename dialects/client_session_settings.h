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
// The check runs after the statement, on what the server says the setting
// now is, rather than on the statement's text alone: a value from a variable
// (SET character_set_client = @saved_cs_client), an executable comment
// ("/*!40101 SET NAMES latin1 */"), RESET ALL and DISCARD ALL are read as
// the server read them, and a statement that sets what the session already
// has (pg_dump's SET client_encoding = 'UTF8') costs one question and says
// nothing.

#include <string_view>

#include "platform/core/c_string.h"

class CDbCommand;
class CSQLScriptor;

enum class EClientSettingsFamily {
    PostgreSql,
    MySql,
};

// What a statement may change of the settings above, from its text: a SET,
// RESET or DISCARD (MySQL: a SET, in an executable comment too) naming them.
struct SClientSettingsTouch {
    bool encoding = false;
    bool date_style = false; // PostgreSQL only
    bool sql_mode = false;   // MySQL only: decides whether a backslash escapes in a literal
};

SClientSettingsTouch StatementTouchesClientSettings(EClientSettingsFamily family, std::u16string_view statement);

// After psql's "\encoding" line was passed over: a line in the messages
// saying why the window goes on sending the text as it shows it; nothing for
// other lines. True.
bool NotePsqlEncodingCommand(CDbCommand& command, std::u16string_view statement);

// One session's keeper; the dialect holds one and runs its plain statements
// through it.
class KClientSettingsKeeper {
public:
    explicit KClientSettingsKeeper(EClientSettingsFamily family) : m_family(family) {
    }

    // A new session: the encoding read from the last one is forgotten.
    void Reset();

    // Sends the statement through the dialect's SendStatement with
    // DBEXEC_KEEP_ON_ERROR and returns what that returns. After a statement that may have changed the settings above
    // (and left no result to read), the settings are read back and put back
    // where they changed, each change with an information line in the
    // command's messages; what these questions fail to do leaves the session
    // as the statement left it. The encoding to keep is read from the session
    // before the first such statement runs.
    bool Execute(CDbCommand& command, const char16_t* statement, CSQLScriptor& dialect);

private:
    void SaveEncoding(CDbCommand& command);
    void KeepPgEncoding(CDbCommand& command);
    void KeepMySqlEncoding(CDbCommand& command);
    void KeepPgDateStyle(CDbCommand& command);

    EClientSettingsFamily m_family;
    const CDbCommand* m_saved_for = nullptr; // the session the saved encoding is of
    // PostgreSQL: client_encoding. MySQL: character_set_client,
    // character_set_connection, character_set_results, collation_connection
    // (results may be NULL, kept as an empty text with m_results_null).
    CString m_saved[4];
    bool m_results_null = false;
};
