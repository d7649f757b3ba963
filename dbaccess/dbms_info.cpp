/*
 * Maps between DBMS type numbers, their descriptor rows and the key words typed by a user. One
 * constant table feeds both the lookup by type and the list of keys, while parsing a key walks a
 * second list with an order of its own. The two lists must hold the same keys: a type added to the
 * table alone would be named in the message but not recognised when typed. A parsed type can go
 * straight to the row lookup, since a failed parse yields a number that gets the default row.
 */
#include "dbaccess/dbms_info.h"

#include "foundation/string_functions.h"

// Rows in the order of the login form's type list; the default row last.
// clang-format off
//  type               flags  display name              key               server caption     database      client
const SDbmsInfo DBMS_INFO_TABLE[kDbmsInfoCount + 1] = {
    {DBMS_SQL_SERVER,   0x23, u"Microsoft SQL Server", u"Microsoft",      u"Server",         u"Database",  u"native"},
    {DBMS_ORACLE,       0x0B, u"Oracle Server",        u"Oracle",         u"Server",         u"Schema",    u"OCI"},
    {DBMS_SYBASE_ASE,   0x23, u"Sybase ASE",           u"Sybase",         u"Server",         u"Database",  u"CTLIB"},
    {DBMS_SYBASE_IQ,    0x13, u"Sybase IQ",            u"SybaseIQ",       u"Server",         u"Database",  u"CTLIB/ODBC"},
    {DBMS_SQL_ANYWHERE, 0x13, u"Sybase Anywhere",      u"SybaseAnywhere", u"Server",         u"Database",  u"CTLIB/ODBC"},
    {DBMS_DB2_LUW,      0x23, u"IBM DB2 LUW",          u"IBM",            u"DBAlias/Server", u"Schema",    u"CLI"},
    {DBMS_DB2_ZOS,      0x23, u"IBM DB2 z/OS",         u"DB2zOS",         u"DBAlias/Server", u"Schema",    u"CLI"},
    {DBMS_DB2_ISERIES,  0x23, u"IBM DB2 iSeries",      u"DB2iSeries",     u"System",         u"Schema",    u"iAccess/CLI"},
    {DBMS_MYSQL,        0x23, u"MySQL",                u"MySQL",          u"Server",         u"Database",  u"native ODBC"},
    {DBMS_POSTGRESQL,   0x63, u"PostgreSQL",           u"PostgreSQL",     u"Server",         u"Database",  u"native ODBC"},
    {DBMS_INFORMIX,     0x23, u"Informix",             u"Informix",       u"Server/Host",    u"Database",  u"native ODBC"},
    {DBMS_TERADATA,     0x23, u"Teradata",             u"Teradata",       u"Server",         u"Schema",    u"native ODBC"},
    {DBMS_CACHE,        0x26, u"InterSystems CACHE",   u"Cache",          u"Host",           u"Namespace", u"ODBC"},
    {DBMS_KDB,          0x26, u"Kdb+",                 u"Kdb",            u"Server",         u"Schema",    u"ODBC"},
    {DBMS_SQLITE,       0x27, u"SQLite",               u"SQLite",         u"DSN",            u"File",      u"ODBC"},
    {DBMS_HIVE,         0x23, u"Apache Hive",          u"Hive",           u"Server",         u"Database",  u"native ODBC"},
    {DBMS_VERTICA,      0x63, u"Vertica",              u"Vertica",        u"Server",         u"Database",  u"native ODBC"},
    {DBMS_ODBC,         0x27, u"ODBC",                 u"ODBC",           u"DSN",            u"Schema",    u"DSN"},
    {DBMS_DEFAULT,      0,    u"",                     u"",               u"",               u"",          u""},
};
// clang-format on

const SDbmsInfo& FindDbmsInfo(DBMS_TYPE type) {
    // A type is not a row index (DBMS_SQL_SERVER is 3 but sits in row 0), so the rows are
    // searched.
    for (int row_idx = 0; row_idx < kDbmsInfoCount; ++row_idx) {
        if (DBMS_INFO_TABLE[row_idx].type == type) {
            return DBMS_INFO_TABLE[row_idx];
        }
    }
    // A miss still gives a valid row, so callers need no null check; they can detect it by
    // comparing the row's type with the one they asked for.
    return DBMS_INFO_TABLE[kDbmsInfoCount];
}

namespace {

// Pairs a key with its type; several prefixes may fit one text, so the position in the array
// decides.
struct SKeyPrefix {
    const char16_t* prefix;
    DBMS_TYPE type;
};

// Tried in order: a key that begins with another key ("SybaseIQ", "Sybase")
// comes before it. Every type the login dialog offers has its key.
constexpr SKeyPrefix kKeyPrefixes[] = {
    {u"Microsoft", DBMS_SQL_SERVER},
    {u"SybaseAnywhere", DBMS_SQL_ANYWHERE},
    {u"SybaseIQ", DBMS_SYBASE_IQ},
    {u"Sybase", DBMS_SYBASE_ASE},
    {u"Oracle", DBMS_ORACLE},
    {u"DB2zOS", DBMS_DB2_ZOS},
    {u"DB2iSeries", DBMS_DB2_ISERIES},
    {u"IBM", DBMS_DB2_LUW},
    {u"MySQL", DBMS_MYSQL},
    {u"PostgreSQL", DBMS_POSTGRESQL},
    {u"Informix", DBMS_INFORMIX},
    {u"ODBC", DBMS_ODBC},
    {u"Teradata", DBMS_TERADATA},
    {u"Hive", DBMS_HIVE},
    {u"Vertica", DBMS_VERTICA},
    {u"SQLite", DBMS_SQLITE},
    {u"Cache", DBMS_CACHE},
    {u"Kdb", DBMS_KDB},
};

} // namespace

CString GetDbmsCommandLineKeys() {
    CString keys;
    // Stops before the default row, whose empty key would leave a trailing separator.
    for (int row_idx = 0; row_idx < kDbmsInfoCount; ++row_idx) {
        if (!keys.IsEmpty()) {
            keys += u", ";
        }
        keys += DBMS_INFO_TABLE[row_idx].key;
    }
    return keys;
}

DBMS_TYPE GetDbmsTypeFromKey(const char16_t* text) {
    if (text == nullptr) {
        return DBMS_NONE;
    }
    // The first match wins: "sybaseiq16" fails on "Microsoft" and "SybaseAnywhere", then matches
    // "SybaseIQ" and gives 8; with "Sybase" tried earlier it would give 1.
    for (const SKeyPrefix& key : kKeyPrefixes) {
        // Text after the key is ignored, but a shortened key fails: "DB2" alone matches neither
        // "DB2zOS" nor "DB2iSeries" and ends as -1.
        if (HasPrefixNoCase(key.prefix, text)) {
            return key.type;
        }
    }
    return DBMS_NONE;
}
