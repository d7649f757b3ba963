/*
 * Gives the back end its compile-time view of ODBC: signatures to call entry points through,
 * numbers particular drivers add to the standard ones, and the test for success. TextCalls is
 * written once and takes SQLCHAR or SQLWCHAR, so the two forms of a call share one parameter list.
 * Where text travels as SQLPOINTER, as in GetInfo, both forms come out as the same type and the
 * compiler cannot catch a mix-up. In the W forms the length of such a text counts bytes, while
 * that of a Char* counts characters. No state is kept, but the order of the preprocessor lines
 * matters.
 */
#pragma once
// The ODBC entry points the back end calls, declared as function types of our
// own so that a driver (or the driver manager) can be opened at run time and
// each entry point reached by name. The system headers give the types and
// constants only: nothing here is linked, and calling one of their
// prototypes directly would fail to link, which is intended.
//
// Each text-taking call comes in two forms: the W form takes UTF-16
// (SQLWCHAR, two bytes here), the A form bytes, which the back end treats
// as UTF-8.

// The system headers declare Windows type names of their own, some of them
// unlike the program's (WCHAR, a BOOL macro); they are renamed while the
// headers are read, so the program's names (platform/core/tw_types.h) stand.
#include "platform/core/tw_types.h"

#define WCHAR tw_odbc_system_WCHAR
#define LPWSTR tw_odbc_system_LPWSTR
#define LPCWSTR tw_odbc_system_LPCWSTR
#define HWND tw_odbc_system_HWND
#include <sql.h>
#include <sqlext.h>
#include <sqltypes.h>
#include <sqlucode.h>
#undef WCHAR
#undef LPWSTR
#undef LPCWSTR
#undef HWND
#undef BOOL
#undef CALLBACK
#undef FAR

// Some ODBC headers can be set to make SQLWCHAR a wchar_t, which is four bytes on Linux. Text
// passed as char16_t would then be misread, so such a build stops here.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be a UTF-16 unit");
// Drivers write lengths and indicators through SQLLEN pointers, so both sides must agree on the
// width. Were a driver to write only four bytes of SQL_NULL_DATA (-1) into a zeroed eight-byte
// indicator, a little-endian machine would read 4294967295, a huge length instead of a null.
static_assert(sizeof(SQLLEN) == 8 && sizeof(SQLULEN) == 8, "SQLLEN and SQLULEN must be 64-bit");

namespace odbc {

// Calls without text.
using FnAllocHandle = SQLRETURN SQL_API(SQLSMALLINT handle_type, SQLHANDLE input, SQLHANDLE* output);
using FnFreeHandle = SQLRETURN SQL_API(SQLSMALLINT handle_type, SQLHANDLE handle);
using FnSetEnvAttr = SQLRETURN SQL_API(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
using FnDisconnect = SQLRETURN SQL_API(SQLHDBC connection);
using FnFetch = SQLRETURN SQL_API(SQLHSTMT statement);
using FnGetData = SQLRETURN SQL_API(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                                    SQLLEN buffer_length, SQLLEN* indicator);
using FnFreeStmt = SQLRETURN SQL_API(SQLHSTMT statement, SQLUSMALLINT option);
using FnNumResultCols = SQLRETURN SQL_API(SQLHSTMT statement, SQLSMALLINT* count);
using FnMoreResults = SQLRETURN SQL_API(SQLHSTMT statement);
using FnBindParameter = SQLRETURN SQL_API(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT direction,
                                          SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN column_size,
                                          SQLSMALLINT decimal_digits, SQLPOINTER value, SQLLEN buffer_length,
                                          SQLLEN* indicator);
using FnCancel = SQLRETURN SQL_API(SQLHSTMT statement);
using FnRowCount = SQLRETURN SQL_API(SQLHSTMT statement, SQLLEN* count);
using FnEndTran = SQLRETURN SQL_API(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT completion);
using FnBindCol = SQLRETURN SQL_API(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                                    SQLLEN buffer_length, SQLLEN* indicator);
using FnSetPos = SQLRETURN SQL_API(SQLHSTMT statement, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock);

// Calls with text: SQLCHAR forms (A) and SQLWCHAR forms (W).
template <typename Char> struct TextCalls {
    using DriverConnect = SQLRETURN SQL_API(SQLHDBC connection, SQLHWND window, Char* in, SQLSMALLINT in_length,
                                            Char* out, SQLSMALLINT out_capacity, SQLSMALLINT* out_length,
                                            SQLUSMALLINT completion);
    using Connect = SQLRETURN SQL_API(SQLHDBC connection, Char* server, SQLSMALLINT server_length, Char* user,
                                      SQLSMALLINT user_length, Char* password, SQLSMALLINT password_length);
    using SetConnectAttr = SQLRETURN SQL_API(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER length);
    using GetConnectAttr = SQLRETURN SQL_API(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER capacity, SQLINTEGER* length);
    using SetStmtAttr = SQLRETURN SQL_API(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value,
                                          SQLINTEGER length);
    using ExecDirect = SQLRETURN SQL_API(SQLHSTMT statement, Char* text, SQLINTEGER length);
    using DescribeCol = SQLRETURN SQL_API(SQLHSTMT statement, SQLUSMALLINT column, Char* name, SQLSMALLINT capacity,
                                          SQLSMALLINT* name_length, SQLSMALLINT* sql_type, SQLULEN* column_size,
                                          SQLSMALLINT* decimal_digits, SQLSMALLINT* nullable);
    using ColAttribute = SQLRETURN SQL_API(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                           SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* number);
    using GetDiagField = SQLRETURN SQL_API(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT record,
                                           SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT capacity,
                                           SQLSMALLINT* length);
    using GetInfo = SQLRETURN SQL_API(SQLHDBC connection, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT capacity,
                                      SQLSMALLINT* length);
    using Tables = SQLRETURN SQL_API(SQLHSTMT statement, Char* catalog, SQLSMALLINT catalog_length, Char* schema,
                                     SQLSMALLINT schema_length, Char* table, SQLSMALLINT table_length, Char* types,
                                     SQLSMALLINT types_length);
    using Procedures = SQLRETURN SQL_API(SQLHSTMT statement, Char* catalog, SQLSMALLINT catalog_length, Char* schema,
                                         SQLSMALLINT schema_length, Char* procedure, SQLSMALLINT procedure_length);
    using Columns = SQLRETURN SQL_API(SQLHSTMT statement, Char* catalog, SQLSMALLINT catalog_length, Char* schema,
                                      SQLSMALLINT schema_length, Char* table, SQLSMALLINT table_length, Char* column,
                                      SQLSMALLINT column_length);
    using ProcedureColumns = SQLRETURN SQL_API(SQLHSTMT statement, Char* catalog, SQLSMALLINT catalog_length,
                                               Char* schema, SQLSMALLINT schema_length, Char* procedure,
                                               SQLSMALLINT procedure_length, Char* column, SQLSMALLINT column_length);
    using SpecialColumns = SQLRETURN SQL_API(SQLHSTMT statement, SQLUSMALLINT identifier_type, Char* catalog,
                                             SQLSMALLINT catalog_length, Char* schema, SQLSMALLINT schema_length,
                                             Char* table, SQLSMALLINT table_length, SQLUSMALLINT scope,
                                             SQLUSMALLINT nullable);
    using PrimaryKeys = SQLRETURN SQL_API(SQLHSTMT statement, Char* catalog, SQLSMALLINT catalog_length, Char* schema,
                                          SQLSMALLINT schema_length, Char* table, SQLSMALLINT table_length);
    using ForeignKeys = SQLRETURN SQL_API(SQLHSTMT statement, Char* pk_catalog, SQLSMALLINT pk_catalog_length,
                                          Char* pk_schema, SQLSMALLINT pk_schema_length, Char* pk_table,
                                          SQLSMALLINT pk_table_length, Char* fk_catalog, SQLSMALLINT fk_catalog_length,
                                          Char* fk_schema, SQLSMALLINT fk_schema_length, Char* fk_table,
                                          SQLSMALLINT fk_table_length);
    using DataSources = SQLRETURN SQL_API(SQLHENV env, SQLUSMALLINT direction, Char* name, SQLSMALLINT name_capacity,
                                          SQLSMALLINT* name_length, Char* description, SQLSMALLINT description_capacity,
                                          SQLSMALLINT* description_length);
    using Statistics = SQLRETURN SQL_API(SQLHSTMT statement, Char* catalog, SQLSMALLINT catalog_length, Char* schema,
                                         SQLSMALLINT schema_length, Char* table, SQLSMALLINT table_length,
                                         SQLUSMALLINT unique, SQLUSMALLINT reserved);
};

// Attributes and diagnostic fields of particular drivers.
inline constexpr SQLINTEGER kSqlServerIntegratedSecurity = 1203; // SQL_COPT_SS_INTEGRATED_SECURITY
// Carries the password being replaced, and has to be set before the connect call that brings the
// new one. It is text behind an SQLPOINTER: UTF-16 for the W form of SetConnectAttr, bytes for the
// A form.
inline constexpr SQLINTEGER kSqlServerOldPassword = 1226;        // SQL_COPT_SS_OLDPWD
inline constexpr SQLINTEGER kSqlServerBrowseConnect = 1241;
inline constexpr SQLINTEGER kSqlServerBrowseCache = 1245;
inline constexpr SQLINTEGER kAnywhereMessageCallback = 1904;
inline constexpr SQLINTEGER kAnywhereMessageCallbackKey = 1906;
inline constexpr SQLINTEGER kInformixAttribute2257 = 2257;
inline constexpr SQLINTEGER kInformixAttribute2263 = 2263;
// Fields for GetDiagField, below zero like the standard's own header fields for a driver's
// extensions. The type behind the value pointer depends on the field: state and severity are
// 32-bit integers.
inline constexpr SQLSMALLINT kSqlServerDiagMsgState = -1150;
inline constexpr SQLSMALLINT kSqlServerDiagSeverity = -1151;
// This field is text, so the buffer must suit the A or W form called, and its capacity is given in
// bytes in both.
inline constexpr SQLSMALLINT kSqlServerDiagProcName = -1153;
// The driver writes a 16-bit number here. A wider variable has to be zeroed first, or its upper
// half keeps what it held.
inline constexpr SQLSMALLINT kSqlServerDiagLineNumber = -1154;
// This and the next two are native error numbers that come with a diagnostic record, not
// attributes or fields. This one is a notice that comes with a successful call, so its presence
// does not mean failure.
inline constexpr int kSqlServerDatabaseChanged = 5701;
// The login itself is refused with this number or the next, so there is no open connection to
// change the password on; a new connect call with kSqlServerOldPassword set does it.
inline constexpr int kSqlServerPasswordExpired = 18487;
inline constexpr int kSqlServerPasswordMustChange = 18488;

// SQL types of particular drivers.
inline constexpr SQLSMALLINT kSqlServerXml = -152;
// ChooseValueType treats it like SQL_TYPE_TIME and fetches it as a timestamp structure, without
// marking the column as a timestamp.
inline constexpr SQLSMALLINT kSqlServerTime = -154;
// Stays text in ChooseValueType, though marked as a timestamp: SQL_TIMESTAMP_STRUCT has no field
// for the offset from UTC, which a fetch into it would lose.
inline constexpr SQLSMALLINT kSqlServerDateTimeOffset = -155;

// SQL_NO_DATA counts as no success here, though it is no error either. Callers that can meet it
// test for it first, as ReadValueInPieces does, or the plain end of a value would be reported as a
// failure.
inline bool Succeeded(SQLRETURN rc) {
    // SQL_SUCCESS_WITH_INFO also covers a value cut to fit its buffer, so true does not promise
    // the whole value; ReadValueInPieces compares the length as well.
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

} // namespace odbc
