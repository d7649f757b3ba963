#pragma once
// CODBCDriver: one loaded ODBC library, an ODBC driver opened directly by its
// file or the driver manager, with every entry point the back end calls
// looked up once, right after the load, and the environment handle.
//
// A library that exports SQLConnectW is used through its W entry points with
// UTF-16 text; any other through its A entry points with UTF-8 text (the
// SQLite3 driver has no W functions). Callers always pass and receive UTF-16:
// the text calls below convert when the library is narrow. Character data of
// results is fetched as SQL_C_WCHAR from a wide library and as SQL_C_CHAR
// (UTF-8) from a narrow one (TextCType).
//
// The catalog functions are optional: a library without one loads, and the
// call answers SQL_ERROR with HasCatalogCall false.

#include <string>

#include "dbaccess/dynamic_link.h"
#include "dbaccess/odbc/odbc_api.h"
#include "foundation/fixed_string.h"
#include "platform/core/c_string.h"

// The catalog functions of the pseudo-statements, in the order their names
// are searched for.
enum class EOdbcCatalogCall {
    None,
    Tables,
    Procedures,
    Columns,
    ProcedureColumns,
    SpecialColumns,
    PrimaryKeys,
    ForeignKeys,
    Statistics,
};

// An argument of a catalog call: absent (null, length 0) or a text.
struct SOdbcCatalogArgument {
    bool is_null = true;
    CString text;
};

class CODBCDriver : public CDynamicLinkBase {
public:
    CODBCDriver() = default;
    // Frees the environment; the library stays loaded (see CDynamicLinkBase).
    ~CODBCDriver() override;

    // Looks up every entry point of the loaded library, choosing the W or the
    // A forms. False, with the missing names in `error` and nothing usable,
    // when the library is not loaded or lacks a required entry point.
    bool ResolveEntryPoints(CString& error);
    // True when the library exports SQLConnectW (looked up without resolving
    // anything else): the sign of a Unicode driver.
    bool ExportsWideConnect();
    bool IsResolved() const {
        return m_resolved;
    }
    bool IsWide() const {
        return m_wide;
    }
    // Forgets the entry points and unloads the library, for a library found
    // unsuitable. Frees the environment first.
    void Release();

    // Allocates the environment and asks for ODBC 3. True at once when one
    // exists; false without a resolved library or when the driver refuses
    // either step (the environment is then freed again).
    bool AllocEnv();
    void FreeEnv();
    // An attribute of the environment AllocEnv made; SQL_ERROR without one.
    SQLRETURN SetEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) const;
    SQLHENV GetEnv() const {
        return m_env;
    }

    // The C type of character data: SQL_C_WCHAR, or SQL_C_CHAR for a narrow
    // library.
    SQLSMALLINT TextCType() const {
        return m_wide ? SQL_C_WCHAR : SQL_C_CHAR;
    }

    // ---- Calls without text -----------------------------------------------------

    SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) const;
    SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE handle) const;
    SQLRETURN Disconnect(SQLHDBC connection) const;
    SQLRETURN Fetch(SQLHSTMT statement) const {
        return m_fetch(statement);
    }
    SQLRETURN GetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target, SQLLEN capacity,
                      SQLLEN* indicator) const {
        return m_get_data(statement, column, c_type, target, capacity, indicator);
    }
    SQLRETURN FreeStmt(SQLHSTMT statement, SQLUSMALLINT option) const;
    SQLRETURN NumResultCols(SQLHSTMT statement, SQLSMALLINT* count) const;
    // SQL_NO_DATA when the library has no SQLMoreResults.
    SQLRETURN MoreResults(SQLHSTMT statement) const;
    SQLRETURN BindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                            SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT decimal_digits, SQLPOINTER value,
                            SQLLEN capacity, SQLLEN* indicator) const;
    SQLRETURN Cancel(SQLHSTMT statement) const;
    SQLRETURN RowCount(SQLHSTMT statement, SQLLEN* count) const;
    SQLRETURN EndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) const;
    // Binding columns and positioning in a rowset are optional: false when
    // the library lacks them.
    bool CanBindColumns() const {
        return m_bind_col != nullptr;
    }
    bool CanPosition() const {
        return m_set_pos != nullptr;
    }
    SQLRETURN BindCol(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                      SQLLEN element_bytes, SQLLEN* indicators) const;
    SQLRETURN SetPos(SQLHSTMT statement, SQLSETPOSIROW row) const;

    // ---- Calls with text ----------------------------------------------------------

    // SQLDriverConnect without a window, SQL_DRIVER_NOPROMPT; the completed
    // connection text is not kept.
    SQLRETURN DriverConnect(SQLHDBC connection, const CString& text) const;
    SQLRETURN Connect(SQLHDBC connection, const char16_t* server, const char16_t* user, const char16_t* password) const;
    SQLRETURN SetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) const;
    SQLRETURN SetConnectAttrText(SQLHDBC connection, SQLINTEGER attribute, const char16_t* text) const;
    SQLRETURN GetConnectAttrText(SQLHDBC connection, SQLINTEGER attribute, CString& text) const;
    SQLRETURN GetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value) const;
    SQLRETURN SetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) const;
    SQLRETURN ExecDirect(SQLHSTMT statement, const CString& text) const;
    // The column's name (whole, whatever its length), type, size, digits
    // and nullability.
    SQLRETURN DescribeCol(SQLHSTMT statement, SQLUSMALLINT column, CString& name, SQLSMALLINT* sql_type,
                          SQLULEN* column_size, SQLSMALLINT* decimal_digits, SQLSMALLINT* nullable) const;
    SQLRETURN ColAttributeText(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                               KFixedString<64>& text) const;
    // A text attribute of any length (names of base tables and schemas).
    SQLRETURN ColAttributeText(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field, CString& text) const;
    SQLRETURN ColAttributeNumber(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field, SQLLEN* number) const;
    SQLRETURN GetDiagText(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                          CString& text) const;
    SQLRETURN GetDiagNumber(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                            SQLINTEGER* number) const;
    SQLRETURN GetInfoText(SQLHDBC connection, SQLUSMALLINT info, CString& text) const;
    SQLRETURN GetInfoNumber(SQLHDBC connection, SQLUSMALLINT info, SQLUINTEGER* number) const;

    // The next data source the library knows (SQLDataSources with
    // `direction`, SQL_FETCH_FIRST or SQL_FETCH_NEXT), its name and
    // description whole. SQL_ERROR when the library lacks the call (a driver
    // opened directly has none: only a driver manager lists data sources).
    SQLRETURN DataSource(SQLUSMALLINT direction, CString& name, CString& description) const;

    bool HasCatalogCall(EOdbcCatalogCall call) const;
    // Runs the catalog function with up to three arguments (see the pseudo
    // statements of CODBCDynamic); SQL_ERROR when the library lacks it.
    SQLRETURN CatalogCall(SQLHSTMT statement, EOdbcCatalogCall call, const SOdbcCatalogArgument* arguments) const;

private:
    template <typename Char> struct STextEntryPoints {
        typename odbc::TextCalls<Char>::DriverConnect* driver_connect = nullptr;
        typename odbc::TextCalls<Char>::Connect* connect = nullptr;
        typename odbc::TextCalls<Char>::SetConnectAttr* set_connect_attr = nullptr;
        typename odbc::TextCalls<Char>::GetConnectAttr* get_connect_attr = nullptr;
        typename odbc::TextCalls<Char>::SetStmtAttr* set_stmt_attr = nullptr;
        typename odbc::TextCalls<Char>::ExecDirect* exec_direct = nullptr;
        typename odbc::TextCalls<Char>::DescribeCol* describe_col = nullptr;
        typename odbc::TextCalls<Char>::ColAttribute* col_attribute = nullptr;
        typename odbc::TextCalls<Char>::GetDiagField* get_diag_field = nullptr;
        typename odbc::TextCalls<Char>::GetInfo* get_info = nullptr;
        typename odbc::TextCalls<Char>::Tables* tables = nullptr;
        typename odbc::TextCalls<Char>::Procedures* procedures = nullptr;
        typename odbc::TextCalls<Char>::Columns* columns = nullptr;
        typename odbc::TextCalls<Char>::ProcedureColumns* procedure_columns = nullptr;
        typename odbc::TextCalls<Char>::SpecialColumns* special_columns = nullptr;
        typename odbc::TextCalls<Char>::PrimaryKeys* primary_keys = nullptr;
        typename odbc::TextCalls<Char>::ForeignKeys* foreign_keys = nullptr;
        typename odbc::TextCalls<Char>::Statistics* statistics = nullptr;
        typename odbc::TextCalls<Char>::DataSources* data_sources = nullptr;
    };
    template <typename Char>
    void ResolveTextEntryPoints(KEntryPointResolver& resolver, STextEntryPoints<Char>& calls, const char* suffix);
    template <typename Char>
    SQLRETURN CatalogCallOf(const STextEntryPoints<Char>& calls, SQLHSTMT statement, EOdbcCatalogCall call,
                            const SOdbcCatalogArgument* arguments) const;
    void ClearEntryPoints();

    bool m_resolved = false;
    bool m_wide = true;
    SQLHENV m_env = nullptr;

    odbc::FnAllocHandle* m_alloc_handle = nullptr;
    odbc::FnFreeHandle* m_free_handle = nullptr;
    odbc::FnSetEnvAttr* m_set_env_attr = nullptr;
    odbc::FnDisconnect* m_disconnect = nullptr;
    odbc::FnFetch* m_fetch = nullptr;
    odbc::FnGetData* m_get_data = nullptr;
    odbc::FnFreeStmt* m_free_stmt = nullptr;
    odbc::FnNumResultCols* m_num_result_cols = nullptr;
    odbc::FnMoreResults* m_more_results = nullptr;
    odbc::FnBindParameter* m_bind_parameter = nullptr;
    odbc::FnCancel* m_cancel = nullptr;
    odbc::FnRowCount* m_row_count = nullptr;
    odbc::FnEndTran* m_end_tran = nullptr;
    odbc::FnBindCol* m_bind_col = nullptr;
    odbc::FnSetPos* m_set_pos = nullptr;
    STextEntryPoints<SQLWCHAR> m_w;
    STextEntryPoints<SQLCHAR> m_a;
};
