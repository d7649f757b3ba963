#pragma once
// ODBC connection texts: "KEY=value;" attributes, a value that holds ';',
// '{' or '}' (or begins or ends with a blank) written in braces with each
// '}' doubled, as the ODBC grammar has it. Building the text CODBCDynamic
// hands to SQLDriverConnect, reading options written in the same syntax,
// hiding passwords before a text is logged, and the attributes that make
// particular drivers stream their results.

#include <vector>

#include "dbaccess/dbms_info.h"
#include "platform/core/c_string.h"

// The value as the grammar needs it: unchanged, or in braces.
CString QuoteConnectionValue(const char16_t* value);
// Appends key "=" value ";" with the value quoted when needed.
void AppendConnectionAttribute(CString& text, const char16_t* key, const char16_t* value);

// One "key=value" of a connection text: the key trimmed, the value trimmed
// and unbraced, and the attribute's span in the text (up to and including
// its ';', or to the end).
struct SConnectionAttribute {
    CString key;
    CString value;
    int start = 0;
    int end = 0;
};
// Every attribute, in order. A piece without '=' has an empty value; an
// unterminated brace runs to the end of the text.
std::vector<SConnectionAttribute> ParseConnectionText(const char16_t* text);
// The value of the first attribute with this key (ignoring case); false when
// none.
bool FindConnectionValue(const char16_t* text, const char16_t* key, CString& value);
// The text without the attributes of this key, trimmed.
CString RemoveConnectionAttribute(const char16_t* text, const char16_t* key);
// The text with the value of every PWD or PASSWORD attribute replaced by
// "******", for the log.
CString HideConnectionPassword(const char16_t* text);

// The drivers whose way of fetching the back end changes.
enum class EOdbcDriverFamily {
    Other,
    PostgreSql, // psqlodbc: holds a whole result unless asked to use a cursor
    Sqlite3,    // the SQLite3 driver: steps a whole result unless asked to step per fetch
    MariaDb,    // MariaDB Connector/ODBC: holds a whole result unless asked not to
};
// Chosen by the library's file name; Other for anything unknown.
EOdbcDriverFamily ClassifyDriverFile(const char16_t* file);
// The attributes the back end adds for particular drivers, each left out
// when the options already set its key; empty for other drivers. Each ends
// in ';'. They make the driver stream rows instead of holding the whole
// result, and give MariaDB's driver the character set utf8mb4, whose UTF-8
// the back end reads.
CString DriverAttributes(EOdbcDriverFamily family, const char16_t* options);
// Rows psqlodbc holds per round trip while streaming.
inline constexpr int kPostgreSqlFetchRows = 4096;

// What a connection by text names.
struct SOdbcConnectText {
    DBMS_TYPE dbms_type = DBMS_ODBC;
    CString driver_name; // "DRIVER={name};" first when not empty (the driver manager is in use)
    CString server;
    CString database;
    CString user;
    CString password;
    CString application; // sent only for SQL Server
    CString options;     // the connection options, its DRIVER attribute left out
};
// The text for SQLDriverConnect. The server attribute depends on the DBMS
// type: "HOST" (Informix with "host:service", Hive), "DBQ"/"DSN" (Kdb+ with
// or without a user), "DSN" (SQLite without a database; with one, only
// DATABASE names the file), "DBCNAME" (Teradata), else "SERVER"; a server
// "host:port" gives SERVER=host;PORT=port; (SERVICE= for Informix). Then
// DATABASE, UID and PWD (when a user is given), APP, and the options; for
// Informix last DELIMIDENT=y, unless the options name DELIMIDENT.
CString BuildConnectionText(const SOdbcConnectText& request);
