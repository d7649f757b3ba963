/*
 * Loads the function table of one ODBC library and puts a UTF-16 interface over it.
 * ResolveEntryPoints fills the plain entry points and exactly one of two text tables, m_w or m_a,
 * and the text calls then branch on m_wide to pick the table, the buffer type and the conversion.
 * The order is load, ResolveEntryPoints, AllocEnv, then handles and statements; Release undoes it
 * in reverse. Texts written by the driver go into zero-filled buffers with a spare unit, are
 * measured up to their NUL, and are read again in a larger buffer where a long text is expected.
 * Calls that may wait on the server first check that they are not on the window thread.
 */
#include "dbaccess/odbc/odbc_driver.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/core/text_convert.h"
#include "platform/core/window_thread.h"

namespace {

// The calls that run or end a statement or a session are where a driver
// waits on the server or on its connection's lock; none of them belongs on
// the window thread (window_thread.h).
constexpr const char* kDriverEntry = "an ODBC driver's statement or session call";

// Room for texts the driver writes back (diagnostics, names, info values):
// a first try of this many units, and one more of the length the driver
// reported when that was too small.
constexpr int kTextFirstTry = 1024;
// A result column's label: the first buffer (in characters, A: bytes), the
// units of a character that may not fit at a full buffer's end (a UTF-8
// sequence, its NUL), and the largest buffer the call's 16-bit length takes.
constexpr SQLSMALLINT kLabelFirstTry = 3 * 256;
constexpr std::size_t kLabelLastUnits = 4;
constexpr SQLSMALLINT kLabelMostUnits = 0x7ffe;
// The completed connection text SQLDriverConnect writes back: large enough
// that a driver listing every option it knows does not report truncation.
constexpr int kConnectionOutUnits = 4096;

// A null text becomes an empty string, so narrow calls can pass on optional arguments without a
// test of their own.
std::string ToUtf8(const char16_t* text) {
    return text != nullptr ? Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

// ODBC declares its input texts non-const, hence the writable pointer. It points into `text`, so
// the string must be a named variable that outlives the driver call and is not changed in between.
SQLCHAR* Narrow(std::string& text) {
    return reinterpret_cast<SQLCHAR*>(text.data());
}

// Reinterprets instead of converting, which relies on SQLWCHAR being a 16-bit unit. The const is
// cast away only because ODBC's prototypes lack it, so use this for texts the driver reads, not
// for output buffers.
SQLWCHAR* Wide(const char16_t* text) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text));
}

// Units of a text the driver wrote: up to its NUL, never past `capacity`.
template <typename Char> std::size_t TerminatedLength(const Char* text, std::size_t capacity) {
    std::size_t length = 0;
    // The bound is tested before the unit is read, so a buffer without any NUL yields `capacity`
    // and nothing beyond it is touched.
    while (length < capacity && text[length] != 0) {
        ++length;
    }
    return length;
}

} // namespace

CODBCDriver::~CODBCDriver() {
    // Has to happen while m_free_handle still points into a loaded library, so before any unload.
    FreeEnv();
}

bool CODBCDriver::ExportsWideConnect() {
    return GetProc("SQLConnectW") != nullptr;
}

// Fills one text table by joining each base name with the suffix: "SQLConnect" with "W" looks up
// SQLConnectW, with "" plain SQLConnect. Required names count towards the resolver's Finish; an
// optional one that is absent leaves its field null, which HasCatalogCall and DataSource test
// before they call.
template <typename Char>
void CODBCDriver::ResolveTextEntryPoints(KEntryPointResolver& resolver, STextEntryPoints<Char>& calls,
                                         const char* suffix) {
    // `auto*&` lets one lambda take function pointers of every signature. The joined name is a
    // temporary that lives only until the Require call returns.
    const auto require = [&](auto*& field, const char* base) {
        resolver.Require(field, (std::string(base) + suffix).c_str());
    };
    const auto optional = [&](auto*& field, const char* base) {
        resolver.Optional(field, (std::string(base) + suffix).c_str());
    };
    require(calls.driver_connect, "SQLDriverConnect");
    require(calls.connect, "SQLConnect");
    require(calls.set_connect_attr, "SQLSetConnectAttr");
    require(calls.get_connect_attr, "SQLGetConnectAttr");
    require(calls.set_stmt_attr, "SQLSetStmtAttr");
    require(calls.exec_direct, "SQLExecDirect");
    require(calls.describe_col, "SQLDescribeCol");
    require(calls.col_attribute, "SQLColAttribute");
    require(calls.get_diag_field, "SQLGetDiagField");
    require(calls.get_info, "SQLGetInfo");
    optional(calls.tables, "SQLTables");
    optional(calls.procedures, "SQLProcedures");
    optional(calls.columns, "SQLColumns");
    optional(calls.procedure_columns, "SQLProcedureColumns");
    optional(calls.special_columns, "SQLSpecialColumns");
    optional(calls.primary_keys, "SQLPrimaryKeys");
    optional(calls.foreign_keys, "SQLForeignKeys");
    optional(calls.statistics, "SQLStatistics");
    optional(calls.data_sources, "SQLDataSources");
}

// Repeated calls are cheap: once resolved, the table is kept until Release. On failure the object
// is left as if nothing had been looked up, except that m_wide keeps the form found.
bool CODBCDriver::ResolveEntryPoints(CString& error) {
    error.Empty();
    if (m_resolved) {
        return true;
    }
    if (!IsLoaded()) {
        error = u"The ODBC library is not loaded";
        return false;
    }
    // Must be decided before the text lookups, since it selects which table is filled. The other
    // table stays null, so a text call that ignored m_wide would call through a null pointer.
    m_wide = ExportsWideConnect();
    KEntryPointResolver resolver(*this);
    resolver.Require(m_alloc_handle, "SQLAllocHandle");
    resolver.Require(m_free_handle, "SQLFreeHandle");
    resolver.Require(m_set_env_attr, "SQLSetEnvAttr");
    resolver.Require(m_disconnect, "SQLDisconnect");
    resolver.Require(m_fetch, "SQLFetch");
    resolver.Require(m_get_data, "SQLGetData");
    resolver.Require(m_free_stmt, "SQLFreeStmt");
    resolver.Require(m_num_result_cols, "SQLNumResultCols");
    resolver.Optional(m_more_results, "SQLMoreResults");
    resolver.Require(m_bind_parameter, "SQLBindParameter");
    resolver.Require(m_cancel, "SQLCancel");
    resolver.Require(m_row_count, "SQLRowCount");
    resolver.Require(m_end_tran, "SQLEndTran");
    resolver.Optional(m_bind_col, "SQLBindCol");
    resolver.Optional(m_set_pos, "SQLSetPos");
    if (m_wide) {
        ResolveTextEntryPoints(resolver, m_w, "W");
    } else {
        ResolveTextEntryPoints(resolver, m_a, "");
    }
    // Asked once after all lookups, so the message can cover every missing name. The entry points
    // that were found are then cleared too, because a half-filled table must not be used.
    if (!resolver.Finish()) {
        error = resolver.GetMessage();
        ClearEntryPoints();
        return false;
    }
    m_resolved = true;
    return true;
}

// Resets pointers only; it neither frees m_env nor changes m_wide. Since it also drops
// m_free_handle, an environment that still exists has to be freed before this runs, or FreeEnv can
// no longer release it.
void CODBCDriver::ClearEntryPoints() {
    m_resolved = false;
    m_alloc_handle = nullptr;
    m_free_handle = nullptr;
    m_set_env_attr = nullptr;
    m_disconnect = nullptr;
    m_fetch = nullptr;
    m_get_data = nullptr;
    m_free_stmt = nullptr;
    m_num_result_cols = nullptr;
    m_more_results = nullptr;
    m_bind_parameter = nullptr;
    m_cancel = nullptr;
    m_row_count = nullptr;
    m_end_tran = nullptr;
    m_bind_col = nullptr;
    m_set_pos = nullptr;
    m_w = {};
    m_a = {};
}

// The order matters: FreeEnv calls through m_free_handle, which ClearEntryPoints sets to null, and
// the pointers must be gone before Unload takes away the code they refer to.
void CODBCDriver::Release() {
    FreeEnv();
    ClearEntryPoints();
    Unload();
}

// Works in a local handle and stores it in m_env only when both steps succeeded, so a non-null
// m_env always means an environment with its ODBC version set.
bool CODBCDriver::AllocEnv() {
    if (!m_resolved) {
        return false;
    }
    if (m_env != nullptr) {
        return true;
    }
    SQLHANDLE env = nullptr;
    if (!odbc::Succeeded(m_alloc_handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) || env == nullptr) {
        return false;
    }
    // ODBC wants the version declared before any connection handle is allocated from the
    // environment. The attribute is an integer, so the number itself travels in the pointer
    // argument and the length is not used.
    const SQLRETURN rc = m_set_env_attr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!odbc::Succeeded(rc)) {
        m_free_handle(SQL_HANDLE_ENV, env);
        return false;
    }
    m_env = env;
    return true;
}

// May be called repeatedly, because the handle is forgotten after the first time, whatever the
// driver answered. ODBC refuses to free an environment that still has connections, so their
// handles must be freed first.
void CODBCDriver::FreeEnv() {
    if (m_env != nullptr && m_free_handle != nullptr) {
        m_free_handle(SQL_HANDLE_ENV, m_env);
    }
    m_env = nullptr;
}

SQLRETURN CODBCDriver::SetEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) const {
    // A non-null m_env is enough of a test: AllocEnv creates it only with resolved entry points,
    // and Release frees it before clearing them.
    return m_env != nullptr ? m_set_env_attr(m_env, attribute, value, length) : SQL_ERROR;
}

// ---- Calls without text -------------------------------------------------------------

SQLRETURN CODBCDriver::AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) const {
    // Required entry points are called without a null test, here and in the wrappers below.
    // Callers must therefore have had a true result from ResolveEntryPoints and not have called
    // Release since.
    return m_alloc_handle(type, input, output);
}

SQLRETURN CODBCDriver::FreeHandle(SQLSMALLINT type, SQLHANDLE handle) const {
    return m_free_handle(type, handle);
}

SQLRETURN CODBCDriver::Disconnect(SQLHDBC connection) const {
    CheckNotWindowThread(kDriverEntry);
    return m_disconnect(connection);
}

SQLRETURN CODBCDriver::FreeStmt(SQLHSTMT statement, SQLUSMALLINT option) const {
    // Closing a cursor can involve the server, so this is checked like an execution, although
    // other options only drop bindings.
    CheckNotWindowThread(kDriverEntry);
    return m_free_stmt(statement, option);
}

SQLRETURN CODBCDriver::NumResultCols(SQLHSTMT statement, SQLSMALLINT* count) const {
    return m_num_result_cols(statement, count);
}

SQLRETURN CODBCDriver::MoreResults(SQLHSTMT statement) const {
    CheckNotWindowThread(kDriverEntry);
    // SQL_NO_DATA is also what a driver answers after its last result, so a caller's loop over
    // results simply ends after the first one when the library lacks the call.
    return m_more_results != nullptr ? m_more_results(statement) : SQL_NO_DATA;
}

SQLRETURN CODBCDriver::BindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                                     SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT decimal_digits,
                                     SQLPOINTER value, SQLLEN capacity, SQLLEN* indicator) const {
    // ODBC keeps the addresses `value` and `indicator` and reads them when the statement is
    // executed, so both must stay valid until then, not just for this call.
    return m_bind_parameter(statement, number, direction, c_type, sql_type, column_size, decimal_digits, value,
                            capacity, indicator);
}

// Has no window-thread check, unlike the calls that run a statement: ODBC allows SQLCancel from
// another thread while the statement is still executing.
SQLRETURN CODBCDriver::Cancel(SQLHSTMT statement) const {
    return m_cancel(statement);
}

SQLRETURN CODBCDriver::RowCount(SQLHSTMT statement, SQLLEN* count) const {
    return m_row_count(statement, count);
}

SQLRETURN CODBCDriver::EndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) const {
    CheckNotWindowThread(kDriverEntry);
    return m_end_tran(type, handle, completion);
}

SQLRETURN CODBCDriver::BindCol(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                               SQLLEN element_bytes, SQLLEN* indicators) const {
    // Only the addresses are recorded here; the driver writes to `target` and `indicators` at each
    // later fetch. Both must stay alive until the column is unbound, and with a rowset hold one
    // element per row.
    return m_bind_col != nullptr ? m_bind_col(statement, column, c_type, target, element_bytes, indicators) : SQL_ERROR;
}

// Moves the cursor to a row of the current rowset, counted from 1, so that a following GetData
// reads that row. SQL_POSITION changes no data, and the lock state is left as it is.
SQLRETURN CODBCDriver::SetPos(SQLHSTMT statement, SQLSETPOSIROW row) const {
    return m_set_pos != nullptr ? m_set_pos(statement, row, SQL_POSITION, SQL_LOCK_NO_CHANGE) : SQL_ERROR;
}

// ---- Calls with text ---------------------------------------------------------------

SQLRETURN CODBCDriver::DriverConnect(SQLHDBC connection, const CString& text) const {
    CheckNotWindowThread(kDriverEntry);
    // The output buffer and length are handed over because the driver completes the connection
    // text, but both are dropped on return; only the return code counts here.
    SQLSMALLINT out_length = 0;
    if (m_wide) {
        std::vector<SQLWCHAR> out(kConnectionOutUnits, 0);
        return m_w.driver_connect(connection, nullptr, Wide(text.GetString()), SQL_NTS, out.data(),
                                  static_cast<SQLSMALLINT>(out.size()), &out_length, SQL_DRIVER_NOPROMPT);
    }
    // A named copy, because the driver gets a pointer into it and the string has to live until the
    // call is over.
    std::string narrow = ToUtf8(text.GetString());
    std::vector<SQLCHAR> out(kConnectionOutUnits, 0);
    return m_a.driver_connect(connection, nullptr, Narrow(narrow), SQL_NTS, out.data(),
                              static_cast<SQLSMALLINT>(out.size()), &out_length, SQL_DRIVER_NOPROMPT);
}

// A null server, user or password is sent as an empty text. The wide branch substitutes `empty`;
// the narrow branch gets the same from ToUtf8.
SQLRETURN CODBCDriver::Connect(SQLHDBC connection, const char16_t* server, const char16_t* user,
                               const char16_t* password) const {
    CheckNotWindowThread(kDriverEntry);
    const char16_t* const empty = u"";
    if (m_wide) {
        return m_w.connect(connection, Wide(server ? server : empty), SQL_NTS, Wide(user ? user : empty), SQL_NTS,
                           Wide(password ? password : empty), SQL_NTS);
    }
    std::string narrow_server = ToUtf8(server);
    std::string narrow_user = ToUtf8(user);
    std::string narrow_password = ToUtf8(password);
    return m_a.connect(connection, Narrow(narrow_server), SQL_NTS, Narrow(narrow_user), SQL_NTS,
                       Narrow(narrow_password), SQL_NTS);
}

// Passes `value` on untouched, so it suits numbers and pointers. A text would have to be in the
// library's own form already; SetConnectAttrText does that conversion.
SQLRETURN CODBCDriver::SetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value,
                                      SQLINTEGER length) const {
    return m_wide ? m_w.set_connect_attr(connection, attribute, value, length)
                  : m_a.set_connect_attr(connection, attribute, value, length);
}

SQLRETURN CODBCDriver::SetConnectAttrText(SQLHDBC connection, SQLINTEGER attribute, const char16_t* text) const {
    const char16_t* const empty = u"";
    if (m_wide) {
        return m_w.set_connect_attr(connection, attribute, Wide(text ? text : empty), SQL_NTS);
    }
    std::string narrow = ToUtf8(text);
    return m_a.set_connect_attr(connection, attribute, Narrow(narrow), SQL_NTS);
}

// The buffer length given is 0, as for an attribute of fixed size. `value` must point to storage
// as large as the attribute, and this method does not preset it, so a failed call may leave the
// old content.
SQLRETURN CODBCDriver::GetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value) const {
    SQLINTEGER length = 0;
    return m_wide ? m_w.get_connect_attr(connection, attribute, value, 0, &length)
                  : m_a.get_connect_attr(connection, attribute, value, 0, &length);
}

// Makes one attempt only: a value longer than the buffer arrives cut, with the driver's
// SQL_SUCCESS_WITH_INFO passed on. `text` is empty after a failure.
SQLRETURN CODBCDriver::GetConnectAttrText(SQLHDBC connection, SQLINTEGER attribute, CString& text) const {
    text.Empty();
    SQLINTEGER length = 0;
    if (m_wide) {
        std::vector<SQLWCHAR> buffer(kTextFirstTry + 1, 0);
        // The W form counts this length in bytes, so 1024 units are announced as 2048. The buffer
        // has one unit more than announced, which stays zero if the driver fills all the rest.
        const SQLRETURN rc = m_w.get_connect_attr(connection, attribute, buffer.data(),
                                                  static_cast<SQLINTEGER>(kTextFirstTry * sizeof(SQLWCHAR)), &length);
        if (odbc::Succeeded(rc)) {
            text = CString(reinterpret_cast<const char16_t*>(buffer.data()),
                           static_cast<int>(TerminatedLength(buffer.data(), kTextFirstTry)));
        }
        return rc;
    }
    std::vector<SQLCHAR> buffer(kTextFirstTry + 1, 0);
    const SQLRETURN rc = m_a.get_connect_attr(connection, attribute, buffer.data(), kTextFirstTry, &length);
    if (odbc::Succeeded(rc)) {
        text = CStringFromUtf8(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                                TerminatedLength(buffer.data(), kTextFirstTry)));
    }
    return rc;
}

SQLRETURN CODBCDriver::SetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value,
                                   SQLINTEGER length) const {
    return m_wide ? m_w.set_stmt_attr(statement, attribute, value, length)
                  : m_a.set_stmt_attr(statement, attribute, value, length);
}

SQLRETURN CODBCDriver::ExecDirect(SQLHSTMT statement, const CString& text) const {
    CheckNotWindowThread(kDriverEntry);
    if (m_wide) {
        // SQL_NTS makes the driver look for the terminating NUL, so a statement text is sent only
        // up to its first NUL character.
        return m_w.exec_direct(statement, Wide(text.GetString()), SQL_NTS);
    }
    std::string narrow = ToUtf8(text.GetString());
    return m_a.exec_direct(statement, Narrow(narrow), SQL_NTS);
}

// Repeats the call with a growing buffer until the label clearly fits. Each pass writes the type,
// size, digits and nullability again, so the caller sees the values of the last call.
SQLRETURN CODBCDriver::DescribeCol(SQLHSTMT statement, SQLUSMALLINT column, CString& name, SQLSMALLINT* sql_type,
                                   SQLULEN* column_size, SQLSMALLINT* decimal_digits, SQLSMALLINT* nullable) const {
    name.Empty();
    // A first buffer holds every label a server limits to its names' length.
    // A longer one (SQLite has no limit) is asked for again in a larger
    // buffer: at the length the driver reported, or twice as large where a
    // driver reports only what it wrote, as long as the label fills the
    // buffer up to its last character (A: its last UTF-8 sequence).
    SQLSMALLINT capacity = kLabelFirstTry;
    while (true) {
        SQLSMALLINT length = 0;
        std::size_t written = 0;
        SQLRETURN rc = SQL_ERROR;
        if (m_wide) {
            // SQLDescribeColW takes its buffer length in characters, not bytes, so `capacity` is
            // passed as it is, unlike in the SQLColAttribute calls below.
            std::vector<SQLWCHAR> buffer(static_cast<std::size_t>(capacity) + 1, 0);
            rc = m_w.describe_col(statement, column, buffer.data(), capacity, &length, sql_type, column_size,
                                  decimal_digits, nullable);
            written = TerminatedLength(buffer.data(), static_cast<std::size_t>(capacity));
            if (odbc::Succeeded(rc)) {
                name = CString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<int>(written));
            }
        } else {
            std::vector<SQLCHAR> buffer(static_cast<std::size_t>(capacity) + 1, 0);
            rc = m_a.describe_col(statement, column, buffer.data(), capacity, &length, sql_type, column_size,
                                  decimal_digits, nullable);
            written = TerminatedLength(buffer.data(), static_cast<std::size_t>(capacity));
            if (odbc::Succeeded(rc)) {
                name = CStringFromUtf8(std::string_view(reinterpret_cast<const char*>(buffer.data()), written));
            }
        }
        // Two signs of a label that may be cut: the driver reports at least `capacity`, or the
        // text ends within the last four units. With 768, a label of 763 units is accepted (763 +
        // 4 = 767), while one of 764 is asked for again, even if it was whole.
        const bool filled = length >= capacity || written + kLabelLastUnits >= static_cast<std::size_t>(capacity);
        // The capacity test ends the loop for a label that fills even the largest buffer; the name
        // is then returned as far as it was read, with the driver's return code.
        if (!odbc::Succeeded(rc) || !filled || capacity >= kLabelMostUnits) {
            return rc;
        }
        // Takes the larger of the two candidates. A reported length of 5000 gives 5001 at once; a
        // driver that reports only what it wrote leads through 1536, 3072 and so on to 24576 and
        // then the limit of 32766. Computing in int keeps the doubling from overflowing 16 bits.
        const int wanted = std::max<int>(length + 1, 2 * capacity);
        capacity = static_cast<SQLSMALLINT>(std::min<int>(wanted, kLabelMostUnits));
    }
}

// The variant for short attributes: stack buffers and a single attempt, so a text beyond 128 units
// (256 bytes in a narrow library) is cut. The CString overload below reads longer ones.
SQLRETURN CODBCDriver::ColAttributeText(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                                        KFixedString<64>& text) const {
    text = u"";
    SQLSMALLINT length = 0;
    SQLLEN number = 0;
    if (m_wide) {
        // One element more than the driver is told about, so the text always ends in a zero. The
        // length passed is in bytes, 128 units being 256.
        std::array<SQLWCHAR, 129> buffer{};
        const SQLRETURN rc =
            m_w.col_attribute(statement, column, field, buffer.data(), 128 * sizeof(SQLWCHAR), &length, &number);
        if (odbc::Succeeded(rc)) {
            text.AppendText(reinterpret_cast<const char16_t*>(buffer.data()),
                            static_cast<int>(TerminatedLength(buffer.data(), 128)));
        }
        return rc;
    }
    std::array<SQLCHAR, 257> buffer{};
    const SQLRETURN rc = m_a.col_attribute(statement, column, field, buffer.data(), 256, &length, &number);
    if (odbc::Succeeded(rc)) {
        text.Append(Utf8ToUtf16(
            std::string_view(reinterpret_cast<const char*>(buffer.data()), TerminatedLength(buffer.data(), 256))));
    }
    return rc;
}

SQLRETURN CODBCDriver::ColAttributeText(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                                        CString& text) const {
    text.Empty();
    // A first buffer holds every name a server allows; the rare longer one
    // (SQLite has no limit) is asked for again at the length reported.
    SQLSMALLINT capacity = kTextFirstTry;
    // Only the first pass can `continue`; the second returns whatever it got, so a driver that
    // keeps reporting a longer text cannot keep the loop going.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SQLSMALLINT length = 0;
        SQLLEN number = 0;
        if (m_wide) {
            std::vector<SQLWCHAR> buffer(static_cast<std::size_t>(capacity) + 1, 0);
            const SQLRETURN rc =
                m_w.col_attribute(statement, column, field, buffer.data(),
                                  static_cast<SQLSMALLINT>(capacity * sizeof(SQLWCHAR)), &length, &number);
            // The driver reports bytes, while `capacity` counts units. The cast to int keeps the
            // division signed, so a negative length stays negative and does not turn into a huge
            // size.
            const int units = length / static_cast<int>(sizeof(SQLWCHAR));
            // Retries only after a reported truncation. 6000 bytes are 3000 units, so the second
            // buffer holds 3001 and is announced as 6002 bytes. The limit 0x3fff keeps the new
            // capacity at 16383 or less, whose 32766 bytes still fit the 16-bit length.
            if (rc == SQL_SUCCESS_WITH_INFO && attempt == 0 && units >= capacity && units < 0x3fff) {
                capacity = static_cast<SQLSMALLINT>(units + 1);
                continue;
            }
            if (odbc::Succeeded(rc)) {
                text = CString(reinterpret_cast<const char16_t*>(buffer.data()),
                               static_cast<int>(TerminatedLength(buffer.data(), static_cast<std::size_t>(capacity))));
            }
            return rc;
        }
        std::vector<SQLCHAR> buffer(static_cast<std::size_t>(capacity) + 1, 0);
        const SQLRETURN rc = m_a.col_attribute(statement, column, field, buffer.data(), capacity, &length, &number);
        // The same test without the division, as a narrow library counts in bytes. Lengths below
        // 0x7ffe keep `length + 1` within 16 bits.
        if (rc == SQL_SUCCESS_WITH_INFO && attempt == 0 && length >= capacity && length < 0x7ffe) {
            capacity = static_cast<SQLSMALLINT>(length + 1);
            continue;
        }
        if (odbc::Succeeded(rc)) {
            text =
                CStringFromUtf8(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                                 TerminatedLength(buffer.data(), static_cast<std::size_t>(capacity))));
        }
        return rc;
    }
    return SQL_ERROR;
}

// With no text buffer given, the driver answers through `number` alone. It is set to 0 first, so a
// caller that ignores a failure reads 0 and not an old value.
SQLRETURN CODBCDriver::ColAttributeNumber(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                                          SQLLEN* number) const {
    SQLSMALLINT length = 0;
    *number = 0;
    return m_wide ? m_w.col_attribute(statement, column, field, nullptr, 0, &length, number)
                  : m_a.col_attribute(statement, column, field, nullptr, 0, &length, number);
}

// The text is stored on each successful pass, so a second, larger read replaces the cut first one.
// SQL_NO_DATA, the answer for a record that does not exist, is passed on with `text` empty.
SQLRETURN CODBCDriver::GetDiagText(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                   CString& text) const {
    text.Empty();
    // A message longer than the first buffer is read again whole.
    int capacity = kTextFirstTry;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SQLSMALLINT length = 0;
        SQLRETURN rc;
        if (m_wide) {
            std::vector<SQLWCHAR> buffer(static_cast<std::size_t>(capacity) + 1, 0);
            // The W form takes bytes: a capacity of 1024 is announced as 2048. The cap keeps the
            // number within the 16-bit argument.
            const int bytes = std::min(capacity * 2, 0x7FFE);
            rc = m_w.get_diag_field(type, handle, record, field, buffer.data(), static_cast<SQLSMALLINT>(bytes),
                                    &length);
            if (odbc::Succeeded(rc)) {
                text = CString(reinterpret_cast<const char16_t*>(buffer.data()),
                               static_cast<int>(TerminatedLength(buffer.data(), bytes / 2)));
            }
            // Turns the reported bytes into units, so that the test after both branches can
            // compare `length` with `capacity` in the same measure.
            length = static_cast<SQLSMALLINT>(length / 2);
        } else {
            std::vector<SQLCHAR> buffer(static_cast<std::size_t>(capacity) + 1, 0);
            const int bytes = std::min(capacity, 0x7FFE);
            rc = m_a.get_diag_field(type, handle, record, field, buffer.data(), static_cast<SQLSMALLINT>(bytes),
                                    &length);
            if (odbc::Succeeded(rc)) {
                text = CStringFromUtf8(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                                        TerminatedLength(buffer.data(), bytes)));
            }
        }
        // Anything but a truncated message ends here. SQL_SUCCESS_WITH_INFO alone is not enough:
        // the reported length must also reach the capacity, and there must still be room to grow.
        if (rc != SQL_SUCCESS_WITH_INFO || length < capacity || capacity >= 0x3FFE) {
            return rc;
        }
        // One unit is added for the NUL: a message of 3000 units is read again with 3001. The
        // limit 0x3FFE makes at most 32764 bytes in the wide form.
        capacity = std::min<int>(length + 1, 0x3FFE);
    }
    // Reached when the second read was too small as well; `text` then holds the cut message, and
    // the code tells the caller so.
    return SQL_SUCCESS_WITH_INFO;
}

// The position in the list is kept by the library in the environment, so AllocEnv must have
// succeeded, and two listings on the same object would disturb each other. At the end of the list
// SQL_NO_DATA is returned with both texts empty.
SQLRETURN CODBCDriver::DataSource(SQLUSMALLINT direction, CString& name, CString& description) const {
    name.Empty();
    description.Empty();
    // Data source names are short (32 characters in the driver manager's own
    // files); descriptions run longer, and a cut one is still worth showing.
    constexpr SQLSMALLINT kNameUnits = 256;
    constexpr SQLSMALLINT kDescriptionUnits = 1024;
    SQLSMALLINT name_length = 0;
    SQLSMALLINT description_length = 0;
    if (m_wide) {
        if (m_w.data_sources == nullptr) {
            return SQL_ERROR;
        }
        std::vector<SQLWCHAR> name_buffer(kNameUnits + 1, 0);
        std::vector<SQLWCHAR> description_buffer(kDescriptionUnits + 1, 0);
        // SQLDataSourcesW counts both buffer lengths in characters, so the unit constants go in
        // without a factor for the character size.
        const SQLRETURN rc = m_w.data_sources(m_env, direction, name_buffer.data(), kNameUnits, &name_length,
                                              description_buffer.data(), kDescriptionUnits, &description_length);
        if (odbc::Succeeded(rc)) {
            name = CString(reinterpret_cast<const char16_t*>(name_buffer.data()),
                           static_cast<int>(TerminatedLength(name_buffer.data(), kNameUnits)));
            description = CString(reinterpret_cast<const char16_t*>(description_buffer.data()),
                                  static_cast<int>(TerminatedLength(description_buffer.data(), kDescriptionUnits)));
        }
        return rc;
    }
    if (m_a.data_sources == nullptr) {
        return SQL_ERROR;
    }
    std::vector<SQLCHAR> name_buffer(kNameUnits + 1, 0);
    std::vector<SQLCHAR> description_buffer(kDescriptionUnits + 1, 0);
    const SQLRETURN rc = m_a.data_sources(m_env, direction, name_buffer.data(), kNameUnits, &name_length,
                                          description_buffer.data(), kDescriptionUnits, &description_length);
    if (odbc::Succeeded(rc)) {
        name = CStringFromUtf8(std::string_view(reinterpret_cast<const char*>(name_buffer.data()),
                                                TerminatedLength(name_buffer.data(), kNameUnits)));
        description = CStringFromUtf8(std::string_view(reinterpret_cast<const char*>(description_buffer.data()),
                                                       TerminatedLength(description_buffer.data(), kDescriptionUnits)));
    }
    return rc;
}

// The driver writes straight into `number`, with no length to limit it, so `field` must be one
// that ODBC defines as a 32-bit integer, such as the native error code. It reads 0 if the call
// fails.
SQLRETURN CODBCDriver::GetDiagNumber(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                     SQLINTEGER* number) const {
    *number = 0;
    SQLSMALLINT length = 0;
    return m_wide ? m_w.get_diag_field(type, handle, record, field, number, 0, &length)
                  : m_a.get_diag_field(type, handle, record, field, number, 0, &length);
}

// A single attempt: a value beyond 1024 units (bytes in a narrow library) is cut and the driver's
// code passed on.
SQLRETURN CODBCDriver::GetInfoText(SQLHDBC connection, SQLUSMALLINT info, CString& text) const {
    text.Empty();
    SQLSMALLINT length = 0;
    if (m_wide) {
        std::vector<SQLWCHAR> buffer(kTextFirstTry + 1, 0);
        const SQLRETURN rc = m_w.get_info(connection, info, buffer.data(),
                                          static_cast<SQLSMALLINT>(kTextFirstTry * sizeof(SQLWCHAR)), &length);
        if (odbc::Succeeded(rc)) {
            text = CString(reinterpret_cast<const char16_t*>(buffer.data()),
                           static_cast<int>(TerminatedLength(buffer.data(), kTextFirstTry)));
        }
        return rc;
    }
    std::vector<SQLCHAR> buffer(kTextFirstTry + 1, 0);
    const SQLRETURN rc = m_a.get_info(connection, info, buffer.data(), kTextFirstTry, &length);
    if (odbc::Succeeded(rc)) {
        text = CStringFromUtf8(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                                TerminatedLength(buffer.data(), kTextFirstTry)));
    }
    return rc;
}

// Some information types are 16 bits wide and others 32. Because `number` is zeroed first, a
// driver that writes only two bytes leaves the upper half at 0, and on a little-endian machine the
// value reads correctly either way.
SQLRETURN CODBCDriver::GetInfoNumber(SQLHDBC connection, SQLUSMALLINT info, SQLUINTEGER* number) const {
    *number = 0;
    SQLSMALLINT length = 0;
    return m_wide ? m_w.get_info(connection, info, number, sizeof(*number), &length)
                  : m_a.get_info(connection, info, number, sizeof(*number), &length);
}

// ---- Catalog calls --------------------------------------------------------------------

bool CODBCDriver::HasCatalogCall(EOdbcCatalogCall call) const {
    // A generic lambda, so that one switch serves both text tables, which are different types. A
    // new catalog call needs a case here and one in CatalogCallOf.
    const auto has = [call](const auto& calls) {
        switch (call) {
        case EOdbcCatalogCall::Tables:
            return calls.tables != nullptr;
        case EOdbcCatalogCall::Procedures:
            return calls.procedures != nullptr;
        case EOdbcCatalogCall::Columns:
            return calls.columns != nullptr;
        case EOdbcCatalogCall::ProcedureColumns:
            return calls.procedure_columns != nullptr;
        case EOdbcCatalogCall::SpecialColumns:
            return calls.special_columns != nullptr;
        case EOdbcCatalogCall::PrimaryKeys:
            return calls.primary_keys != nullptr;
        case EOdbcCatalogCall::ForeignKeys:
            return calls.foreign_keys != nullptr;
        case EOdbcCatalogCall::Statistics:
            return calls.statistics != nullptr;
        case EOdbcCatalogCall::None:
            break;
        }
        return false;
    };
    return m_resolved && (m_wide ? has(m_w) : has(m_a));
}

namespace {

// The three arguments in the library's text form, kept alive for the call.
template <typename Char> struct SCatalogTexts {
    // `text` points into these strings, and only the array matching Char is filled. The struct
    // must not be copied or moved: a short string keeps its characters inside itself, so the
    // copied pointers would still refer to the old object.
    std::u16string wide[3];
    std::string narrow[3];
    Char* text[3] = {nullptr, nullptr, nullptr};
    SQLSMALLINT length[3] = {0, 0, 0};

    explicit SCatalogTexts(const SOdbcCatalogArgument* arguments) {
        // Reads three entries without a count, so callers must supply an array of three and mark
        // the unused ones with `is_null`.
        for (int arg_idx = 0; arg_idx < 3; ++arg_idx) {
            const SOdbcCatalogArgument& argument = arguments[arg_idx];
            // An absent argument stays a null pointer with length 0. That differs from an empty
            // text, which gets a valid pointer with length 0: in ODBC null leaves the name
            // unrestricted, while an empty catalog or schema asks for objects that have none.
            if (argument.is_null) {
                continue;
            }
            if constexpr (sizeof(Char) == sizeof(char16_t)) {
                wide[arg_idx] = argument.text.ToStdString();
                text[arg_idx] = reinterpret_cast<Char*>(wide[arg_idx].data());
                // Lengths are given explicitly, in characters here and in UTF-8 bytes below, so
                // "é" counts 1 in the wide form and 2 in the narrow one.
                length[arg_idx] = static_cast<SQLSMALLINT>(wide[arg_idx].size());
            } else {
                narrow[arg_idx] = Utf16ToUtf8(argument.text.View());
                text[arg_idx] = reinterpret_cast<Char*>(narrow[arg_idx].data());
                length[arg_idx] = static_cast<SQLSMALLINT>(narrow[arg_idx].size());
            }
        }
    }
};

} // namespace

// Calls the table's pointer without testing it; CatalogCall has checked it through HasCatalogCall.
// The converted arguments live in `args` until the driver returns, and the rows are then fetched
// from `statement` like any result.
template <typename Char>
SQLRETURN CODBCDriver::CatalogCallOf(const STextEntryPoints<Char>& calls, SQLHSTMT statement, EOdbcCatalogCall call,
                                     const SOdbcCatalogArgument* arguments) const {
    SCatalogTexts<Char> args(arguments);
    Char* const* t = args.text;
    const SQLSMALLINT* n = args.length;
    switch (call) {
    case EOdbcCatalogCall::Tables:
        // The fourth text is the list of table types; null leaves it open, so views and other
        // types are listed along with tables.
        return calls.tables(statement, t[0], n[0], t[1], n[1], t[2], n[2], nullptr, 0);
    case EOdbcCatalogCall::Procedures:
        return calls.procedures(statement, t[0], n[0], t[1], n[1], t[2], n[2]);
    case EOdbcCatalogCall::Columns:
        // No column name is given, so all columns of the matching tables are returned.
        return calls.columns(statement, t[0], n[0], t[1], n[1], t[2], n[2], nullptr, 0);
    case EOdbcCatalogCall::ProcedureColumns:
        return calls.procedure_columns(statement, t[0], n[0], t[1], n[1], t[2], n[2], nullptr, 0);
    case EOdbcCatalogCall::SpecialColumns:
        // Asks for the columns that best identify a row. SQL_SCOPE_CURROW accepts an identifier
        // valid only while the cursor is on the row, and SQL_NULLABLE accepts columns that may be
        // null.
        return calls.special_columns(statement, SQL_BEST_ROWID, t[0], n[0], t[1], n[1], t[2], n[2], SQL_SCOPE_CURROW,
                                     SQL_NULLABLE);
    case EOdbcCatalogCall::PrimaryKeys:
        return calls.primary_keys(statement, t[0], n[0], t[1], n[1], t[2], n[2]);
    case EOdbcCatalogCall::ForeignKeys:
        // The keys the table refers to: the primary-key side is left open.
        return calls.foreign_keys(statement, nullptr, 0, nullptr, 0, nullptr, 0, t[0], n[0], t[1], n[1], t[2], n[2]);
    case EOdbcCatalogCall::Statistics:
        // Lists unique and non-unique indexes alike. SQL_QUICK lets the driver leave out
        // cardinality and page counts it does not have at hand.
        return calls.statistics(statement, t[0], n[0], t[1], n[1], t[2], n[2], SQL_INDEX_ALL, SQL_QUICK);
    case EOdbcCatalogCall::None:
        break;
    }
    return SQL_ERROR;
}

SQLRETURN CODBCDriver::CatalogCall(SQLHSTMT statement, EOdbcCatalogCall call,
                                   const SOdbcCatalogArgument* arguments) const {
    CheckNotWindowThread(kDriverEntry);
    // Covers an unresolved library, a missing entry point and `None` in one test. In these cases
    // the driver is not called, so the statement has no diagnostic record from it to explain the
    // SQL_ERROR.
    if (!HasCatalogCall(call)) {
        return SQL_ERROR;
    }
    return m_wide ? CatalogCallOf(m_w, statement, call, arguments) : CatalogCallOf(m_a, statement, call, arguments);
}
