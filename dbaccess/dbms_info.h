#pragma once
// The DBMS types and their descriptor table. Everything server-specific is
// selected by a small integer, the DBMS type, and described by one row of
// DBMS_INFO_TABLE: display name, the settings key of its options (section
// "Options\" + key), the captions of the login form and a few capability bits.
// The table is constant and may be read from any thread.

#include <cstdint>

#include "platform/core/c_string.h"

// A DBMS type is a plain int: -1 means none, 0 is the empty default row.
using DBMS_TYPE = int;

inline constexpr DBMS_TYPE DBMS_NONE = -1;
inline constexpr DBMS_TYPE DBMS_DEFAULT = 0;
inline constexpr DBMS_TYPE DBMS_SYBASE_ASE = 1;
inline constexpr DBMS_TYPE DBMS_ORACLE = 2;
inline constexpr DBMS_TYPE DBMS_SQL_SERVER = 3;
inline constexpr DBMS_TYPE DBMS_ODBC = 4;
inline constexpr DBMS_TYPE DBMS_MYSQL = 5;
inline constexpr DBMS_TYPE DBMS_DB2_LUW = 6;
inline constexpr DBMS_TYPE DBMS_SQL_ANYWHERE = 7;
inline constexpr DBMS_TYPE DBMS_SYBASE_IQ = 8;
inline constexpr DBMS_TYPE DBMS_DB2_ZOS = 9;
inline constexpr DBMS_TYPE DBMS_DB2_ISERIES = 10;
inline constexpr DBMS_TYPE DBMS_POSTGRESQL = 11;
inline constexpr DBMS_TYPE DBMS_INFORMIX = 12;
inline constexpr DBMS_TYPE DBMS_KDB = 13;
inline constexpr DBMS_TYPE DBMS_SQLITE = 14;
inline constexpr DBMS_TYPE DBMS_TERADATA = 15;
inline constexpr DBMS_TYPE DBMS_CACHE = 16;
// Only ever a sub-dialect of the generic ODBC dialect, chosen from the product
// name a driver reports; no connection is made with these two types.
inline constexpr DBMS_TYPE DBMS_SOLIDDB = 17;
inline constexpr DBMS_TYPE DBMS_ACCESS = 19;
inline constexpr DBMS_TYPE DBMS_HIVE = 20;
inline constexpr DBMS_TYPE DBMS_VERTICA = 21;

// SDbmsInfo::flags.
inline constexpr std::int32_t DBMSF_DISCOVER = 0x01;          // the login form's discover-servers button is enabled
inline constexpr std::int32_t DBMSF_LISTED = 0x02;            // listed in the login form's DBMS-type list
inline constexpr std::int32_t DBMSF_NO_EXPLORER_GROUP = 0x04; // the server explorer has no group for the type
inline constexpr std::int32_t DBMSF_CONNECT_AS = 0x08;        // the "ConnectAs" choice (Normal, SYSDBA, SYSOPER)
inline constexpr std::int32_t DBMSF_USE_ODBC = 0x10;          // the "UseODBC" check box
inline constexpr std::int32_t DBMSF_OPTIONS = 0x20;           // the options edit
inline constexpr std::int32_t DBMSF_CONNECT_DATABASE = 0x40;  // the database is given when connecting

// One row of the descriptor table. The texts are static and never null.
struct SDbmsInfo {
    DBMS_TYPE type;
    std::int32_t flags;
    const char16_t* name;            // display name
    const char16_t* key;             // settings key: options live in "Options\" + key
    const char16_t* serverCaption;   // caption of the login form's server field
    const char16_t* databaseCaption; // caption of the login form's database field
    const char16_t* clientCaption;   // client interface, shown beside the name in the type list

    bool HasFlag(std::int32_t flag) const {
        return (flags & flag) != 0;
    }
};

// The 18 rows of the DBMS types in login-form order, then the default row
// (type 0, flags 0, all texts "").
inline constexpr int kDbmsInfoCount = 18;
extern const SDbmsInfo DBMS_INFO_TABLE[kDbmsInfoCount + 1];

// The row of the type; the default row when the type has none (-1, 0, 17,
// 19 and any unknown number).
const SDbmsInfo& FindDbmsInfo(DBMS_TYPE type);

// The DBMS type whose key the text begins with, ignoring case, trying the
// longer keys before their own prefixes ("SybaseIQ" before "Sybase"); -1 for
// anything else, a null text included. It reads the command line's DBMS
// switch, so "IBM DB2" gives 6.
DBMS_TYPE GetDbmsTypeFromKey(const char16_t* text);
// The keys GetDbmsTypeFromKey takes, one for each type the login dialog
// offers, in its order and separated by ", ", for a message that names them.
CString GetDbmsCommandLineKeys();
