#include "dbaccess/odbc/odbc_command.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "dbaccess/data_set.h"
#include "dbaccess/db_backends.h"
#include "dbaccess/odbc/odbc_discovery.h"
#include "dbaccess/odbc/odbc_parameter_scan.h"
#include "dbaccess/password_change_prompt.h"
#include "foundation/date_time.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "foundation/string_functions.h"
#include "platform/core/number_text.h"
#include "platform/core/process_info.h"
#include "platform/core/system_time.h"
#include "platform/core/text_convert.h"

namespace {

// Warnings and failures of single values (a conversion refused, a value
// cut) listed per statement; a result of a million rows with one bad value
// each must not bury the messages.
constexpr int kValueMessageBudget = 10;
// SQLMoreResults failing this many times in a row ends the statement, so
// that a dead connection cannot keep a script asking for the next result.
constexpr int kMostMoreResultsErrors = 16;
// The largest value read; a longer one is cut with a message (the result
// set addresses its storage with 32-bit offsets).
constexpr SQLLEN kMostValueBytes = SQLLEN{1} << 29;
// Room of an output text parameter.
constexpr SQLLEN kOutputTextBytes = 8192;
// Diagnostic records read per call, against a driver reporting nonsense.
constexpr SQLINTEGER kMostDiagnosticRecords = 256;

constexpr const char16_t* kNoColumnName = u"No Column Name";

// Rowsets: about this many bytes of bound values per SQLFetch, and at most
// this many rows; text columns declared longer than kMostBoundTextChars are
// read with SQLGetData.
constexpr SQLLEN kRowsetBytes = 256 * 1024;
constexpr int kMostRowsetRows = 512;
constexpr SQLULEN kMostBoundTextChars = 2000;

// The SQL Anywhere driver delivers server messages (PRINT and the like)
// through a callback keyed by a value it hands out per connection.
std::mutex g_callback_mutex;
std::unordered_map<void*, CODBCDynamic*> g_callback_commands;

extern "C" void AnywhereMessageCallback(void* key, unsigned char, long, unsigned short length, char* message) {
    if (message == nullptr) {
        return;
    }
    std::lock_guard lock(g_callback_mutex);
    const auto found = g_callback_commands.find(key);
    if (found == g_callback_commands.end()) {
        return;
    }
    const std::string_view bytes(message, std::min<std::size_t>(length, 511));
    const CString text = IsValidUtf8(bytes) ? CStringFromUtf8(bytes) : CString(AnsiToUtf16(bytes));
    found->second->AddMessage(text, nullptr, 0, 1);
}

struct SCatalogName {
    const char16_t* name;
    EOdbcCatalogCall call;
};
// Searched in this order: the first name found in the text wins.
constexpr SCatalogName kCatalogNames[] = {
    {u"SQLTables", EOdbcCatalogCall::Tables},
    {u"SQLProcedures", EOdbcCatalogCall::Procedures},
    {u"SQLColumns", EOdbcCatalogCall::Columns},
    {u"SQLProcedureColumns", EOdbcCatalogCall::ProcedureColumns},
    {u"SQLSpecialColumns", EOdbcCatalogCall::SpecialColumns},
    {u"SQLPrimaryKeys", EOdbcCatalogCall::PrimaryKeys},
    {u"SQLForeignKeys", EOdbcCatalogCall::ForeignKeys},
    {u"SQLStatistics", EOdbcCatalogCall::Statistics},
};
constexpr int kMostCatalogArgumentChars = 255;

const char16_t* CatalogCallName(EOdbcCatalogCall call) {
    for (const SCatalogName& entry : kCatalogNames) {
        if (entry.call == call) {
            return entry.name;
        }
    }
    return u"";
}

// Where to get a driver for a DBMS type that has none installed.
const char16_t* DriverHint(DBMS_TYPE type) {
    switch (type) {
    case DBMS_MYSQL:
        return u"MySQL: the MariaDB Unicode driver of the package odbc-mariadb, or the server vendor's "
               u"Connector/ODBC";
    case DBMS_POSTGRESQL:
        return u"PostgreSQL: the PostgreSQL Unicode driver of the package odbc-postgresql";
    case DBMS_HIVE:
        return u"Apache Hive: the ODBC driver of your Hive distribution, from its vendor";
    case DBMS_VERTICA:
        return u"Vertica: the ODBC client package of the server's vendor";
    default:
        return nullptr;
    }
}

CString LastWord(const CString& text, int& cut) {
    cut = text.GetLength() - 1;
    while (cut >= 0 && !IsWhiteSpace(text[cut])) {
        --cut;
    }
    return text.Mid(cut + 1);
}

void RemoveLastWord(CString& text, int cut) {
    text = text.Left(std::max(cut, 0));
    text.TrimRight();
}

bool IsQuoted(const CString& text) {
    return text.GetLength() >= 2 && text[0] == u'\'' && text[text.GetLength() - 1] == u'\'';
}

std::vector<CString> SplitAt(const CString& text, char16_t separator) {
    std::vector<CString> parts;
    int start = 0;
    while (true) {
        const int found = text.Find(separator, start);
        if (found < 0) {
            parts.push_back(text.Mid(start));
            return parts;
        }
        parts.push_back(text.Mid(start, found - start));
        start = found + 1;
    }
}

SDateTime ToDateTime(const SQL_TIMESTAMP_STRUCT& value, bool time_only) {
    SDateTime result;
    if (!time_only) {
        result.SetDate(static_cast<unsigned>(value.year), value.month, value.day);
    }
    result.SetTime(value.hour, value.minute, value.second, value.fraction / 1000);
    return result;
}

bool IsTimeOnly(SQLSMALLINT sql_type) {
    return sql_type == SQL_TYPE_TIME || sql_type == odbc::kSqlServerTime;
}

SQLLEN RoundUpEven(SQLLEN bytes) {
    return (bytes + 1) & ~SQLLEN{1};
}

// Bytes before the terminator a driver wrote within `room`; all of `room`
// when it wrote none (or for byte strings, which have none).
SQLLEN TerminatedBytes(const std::byte* data, SQLLEN room, SQLLEN terminator) {
    if (terminator == 2) {
        const auto* units = reinterpret_cast<const char16_t*>(data);
        const SQLLEN count = room / 2;
        SQLLEN unit = 0;
        while (unit < count && units[unit] != u'\0') {
            ++unit;
        }
        return 2 * unit;
    }
    if (terminator == 1) {
        const void* nul = std::memchr(data, 0, static_cast<std::size_t>(std::max<SQLLEN>(room, 0)));
        return nul != nullptr ? static_cast<const std::byte*>(nul) - data : room;
    }
    return room;
}

} // namespace

// ---- Free helpers ------------------------------------------------------------------

bool ParseCatalogCall(const char16_t* text, EOdbcCatalogCall& call, SOdbcCatalogArgument (&arguments)[3]) {
    call = EOdbcCatalogCall::None;
    for (SOdbcCatalogArgument& argument : arguments) {
        argument = SOdbcCatalogArgument{};
    }
    if (text == nullptr || text[0] != u'=') {
        return false;
    }
    const CString all(text + 1);
    const int open = all.Find(u'(');
    if (open < 0) {
        return false;
    }
    // The name is looked for before the parentheses only, so that an
    // argument can never choose the function.
    const CString head = all.Left(open);
    for (const SCatalogName& entry : kCatalogNames) {
        if (IndexOfNoCase(head, entry.name) >= 0) {
            call = entry.call;
            break;
        }
    }
    int close = all.Find(u')', open + 1);
    if (close < 0) {
        close = all.GetLength();
    }
    const std::vector<CString> parts = SplitAt(all.Mid(open + 1, close - open - 1), u',');
    for (std::size_t arg_idx = 0; arg_idx < parts.size() && arg_idx < 3; ++arg_idx) {
        CString part = parts[arg_idx];
        part.Trim();
        part = part.Left(kMostCatalogArgumentChars);
        if (part.CompareNoCase(u"NULL") == 0) {
            continue;
        }
        arguments[arg_idx].is_null = false;
        arguments[arg_idx].text = part;
    }
    return true;
}

int FindMessageLine(const char16_t* text) {
    if (text == nullptr) {
        return 0;
    }
    const std::u16string_view all(text);
    std::size_t from = 0;
    while (from < all.size()) {
        const char16_t* hit = FindText(text + from, u"line", /*match_case=*/false);
        if (hit == nullptr) {
            return 0;
        }
        std::size_t at = static_cast<std::size_t>(hit - text) + 4;
        from = at;
        while (at < all.size() && all[at] == u' ') {
            ++at;
        }
        if (at < all.size() && IsDecimalDigit(all[at])) {
            return ParseLeadingInt32(all.substr(at));
        }
    }
    return 0;
}

// ---- Construction -------------------------------------------------------------------

CODBCDynamic::CODBCDynamic(DBMS_TYPE dbms_type, const CString& driver_list)
    : m_dbms_type(dbms_type), m_driver_list(driver_list), m_most_rowset_rows(kMostRowsetRows) {
}

CODBCDynamic::~CODBCDynamic() {
    Disconnect(/*final=*/true);
}

std::unique_ptr<CDbCommand> CreateOdbcCommand(DBMS_TYPE dbms_type, const CString& driver_list) {
    return std::make_unique<CODBCDynamic>(dbms_type, driver_list);
}

// Text arrives as UTF-16 from a wide library, except from MariaDB's driver,
// which converts every value with a fresh iconv descriptor: its UTF-8 (the
// connection's character set is made utf8mb4) is converted here instead, as
// a narrow library's is.
SQLSMALLINT CODBCDynamic::TextCType() const {
    if (!m_driver.IsResolved()) {
        return SQL_C_WCHAR;
    }
    return m_text_as_utf8 ? SQL_C_CHAR : m_driver.TextCType();
}

int CODBCDynamic::GetDbmsType() {
    return m_dbms_type;
}

bool CODBCDynamic::TakeDatabaseChanged() {
    return std::exchange(m_database_changed, false);
}

// ---- Connect ------------------------------------------------------------------------

bool CODBCDynamic::LoadCandidate(const CString& file, bool report_as_error) {
    if (file.IsEmpty() || !m_driver.Load(file, report_as_error)) {
        return false;
    }
    CString error;
    if (m_driver.ResolveEntryPoints(error)) {
        return true;
    }
    KLog(kLogWarning) << u"Loaded library is no usable ODBC driver (" << file << u"): " << error;
    m_driver.Release();
    return false;
}

// The library: the options' DRIVER, else the first entry of the driver list
// that loads, else the driver manager; the driver manager always for a data
// source. A library, once loaded, serves the command until it ends.
bool CODBCDynamic::LoadDriverLibrary(const CString& options, bool is_data_source) {
    if (m_driver.IsResolved()) {
        return true;
    }
    m_loaded_directly = false;
    m_driver_from_options = false;
    const CString program_folder(GetProgramFolder());
    if (!is_data_source) {
        CString option_driver;
        if (FindConnectionValue(options, u"DRIVER", option_driver) && !option_driver.IsEmpty()) {
            // A library file, or the name of an installed driver.
            m_loaded_directly = LoadCandidate(ResolveDriverFile(option_driver), false) ||
                                LoadCandidate(program_folder + u"Drivers/" + option_driver, false) ||
                                LoadCandidate(GetInstalledDriverFile(option_driver), false);
            m_driver_from_options = m_loaded_directly;
        } else {
            int position = 0;
            while (!m_loaded_directly && position >= 0) {
                CString entry = m_driver_list.Tokenize(u";,", position);
                entry.Trim();
                if (entry.IsEmpty()) {
                    continue;
                }
                if (IsDriverFileEntry(entry)) {
                    m_loaded_directly = LoadCandidate(program_folder + entry, false) ||
                                        LoadCandidate(program_folder + u"Drivers/" + entry, false) ||
                                        LoadCandidate(ResolveDriverFile(entry), false);
                    continue;
                }
                const CString name = FindInstalledDriver(entry);
                const CString file = GetInstalledDriverFile(name);
                if (!file.IsEmpty()) {
                    KLog(kLogInformation) << u"Loading ODBC driver: " << name;
                    m_loaded_directly = LoadCandidate(file, false);
                }
            }
        }
    }
    if (m_loaded_directly) {
        m_family = ClassifyDriverFile(m_driver.GetModulePath());
        return true;
    }
    if (LoadCandidate(u"odbc32.dll", /*report_as_error=*/true)) {
        return true;
    }
    CString message = u"Unable to load an ODBC driver or the ODBC driver manager";
    if (!m_driver.GetLoadError().IsEmpty()) {
        message += u": ";
        message += m_driver.GetLoadError();
    }
    AddMessage(message, nullptr, 1, 0);
    return false;
}

bool CODBCDynamic::Connect(const char16_t* server, const char16_t* database, const char16_t* user, CString& password,
                           const char16_t* application, const char16_t* options) {
    if (m_connection != nullptr) {
        AddMessage(u"Already connected", nullptr, 1, 0);
        return false;
    }
    const CString server_text(server);
    const CString database_text(database);
    const CString user_text(user);
    const CString options_text(options);
    const bool is_data_source = IsDataSourceOfDrivers(server_text, m_driver_list);
    if (!LoadDriverLibrary(options_text, is_data_source)) {
        return false;
    }
    if (!m_driver.AllocEnv()) {
        AddMessage(u"Can not allocate ODBC Environment handle. Possible reason: driver does not support ODBC 3.0",
                   nullptr, 1, 0);
        return false;
    }
    SQLHANDLE connection = nullptr;
    SQLRETURN rc = m_driver.AllocHandle(SQL_HANDLE_DBC, m_driver.GetEnv(), &connection);
    if (!odbc::Succeeded(rc) || connection == nullptr) {
        AddMessage(u"Can not create ODBC Connection handle", nullptr, 1, 0);
        CollectDiagnostics(rc == SQL_SUCCESS ? SQL_ERROR : rc, SQL_HANDLE_ENV, m_driver.GetEnv());
        m_driver.FreeEnv();
        return false;
    }
    m_connection = connection;
    // Attributes of particular drivers, only ever sent to those drivers: an
    // attribute a driver does not know is an error there.
    if (m_dbms_type == DBMS_SQL_SERVER && user_text.IsEmpty() && password.IsEmpty()) {
        m_driver.SetConnectAttr(m_connection, odbc::kSqlServerIntegratedSecurity, reinterpret_cast<SQLPOINTER>(1),
                                SQL_IS_INTEGER);
    }
    if (m_dbms_type == DBMS_INFORMIX) {
        m_driver.SetConnectAttr(m_connection, odbc::kInformixAttribute2257, reinterpret_cast<SQLPOINTER>(1),
                                SQL_IS_INTEGER);
        m_driver.SetConnectAttr(m_connection, odbc::kInformixAttribute2263, reinterpret_cast<SQLPOINTER>(1),
                                SQL_IS_INTEGER);
    }
    const CString application_text = m_dbms_type == DBMS_SQL_SERVER ? CString(application) : CString();
    m_logged_connection_text.Empty();

    const bool by_text = (!is_data_source && !m_driver_list.IsEmpty()) || m_driver_from_options;
    if (by_text) {
        if (!ConnectByText(server_text, database_text, user_text, password, application_text, options_text, rc)) {
            FreeConnectionHandles();
            return false;
        }
    } else {
        rc = ConnectByName(server_text, database_text, user_text, password, options_text);
    }
    CollectDiagnostics(rc, SQL_HANDLE_DBC, m_connection);
    if (!odbc::Succeeded(rc)) {
        if (std::none_of(messages.begin(), messages.end(), [](const SDbMessage& m) { return m.error != 0; })) {
            AddMessage(u"Unable to connect. No error available", nullptr, 1, 0);
        }
        Disconnect(/*final=*/false);
        return false;
    }

    if (m_dbms_type == DBMS_SQL_ANYWHERE || m_dbms_type == DBMS_SYBASE_IQ) {
        m_driver.SetConnectAttr(m_connection, odbc::kAnywhereMessageCallback,
                                reinterpret_cast<SQLPOINTER>(&AnywhereMessageCallback), SQL_IS_POINTER);
        void* key = nullptr;
        if (odbc::Succeeded(m_driver.GetConnectAttr(m_connection, odbc::kAnywhereMessageCallbackKey, &key)) &&
            key != nullptr) {
            std::lock_guard lock(g_callback_mutex);
            g_callback_commands[key] = this;
        }
    }

    SQLHANDLE statement = nullptr;
    rc = m_driver.AllocHandle(SQL_HANDLE_STMT, m_connection, &statement);
    if (!odbc::Succeeded(rc) || statement == nullptr) {
        CollectDiagnostics(rc == SQL_SUCCESS ? SQL_ERROR : rc, SQL_HANDLE_DBC, m_connection);
        Disconnect(/*final=*/false);
        return false;
    }
    m_statement = statement;
    m_cancel_statement.store(statement, std::memory_order_release);
    // Unless the options chose a character set that is not UTF-8.
    CString charset;
    m_text_as_utf8 = m_family == EOdbcDriverFamily::MariaDb &&
                     (!FindConnectionValue(options_text, u"CHARSET", charset) || HasPrefixNoCase(u"utf8", charset));
    // Escape clauses reach the server as written.
    m_driver.SetStmtAttr(m_statement, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), SQL_IS_INTEGER);
    if (!odbc::Succeeded(m_driver.GetInfoNumber(m_connection, SQL_GETDATA_EXTENSIONS, &m_getdata_extensions))) {
        m_getdata_extensions = 0;
    }
    return true;
}

bool CODBCDynamic::ConnectByText(const CString& server, const CString& database, const CString& user, CString& password,
                                 const CString& application, const CString& options, SQLRETURN& rc) {
    SOdbcConnectText request;
    request.dbms_type = m_dbms_type;
    if (!m_loaded_directly) {
        const CString name = FindInstalledDriver(m_driver_list);
        if (name.IsEmpty()) {
            CString message = u"Unable to find ODBC driver: ";
            message += m_driver_list;
            if (const char16_t* hint = DriverHint(m_dbms_type)) {
                message += u"\r\n\r\nDrivers for ";
                message += hint;
                message += u"\r\nPlease check the help file for more information";
            }
            AddMessage(message, nullptr, 1, 0);
            return false;
        }
        const CString file = GetInstalledDriverFile(name);
        KLog(kLogSuccess) << u"Using ODBC Driver: " << name << u" (" << file << u")";
        request.driver_name = name;
        m_family = ClassifyDriverFile(file);
    }
    request.server = server;
    request.database = database;
    request.user = user;
    request.password = password;
    request.application = application;
    request.options = options;
    CString text = BuildConnectionText(request);
    text += DriverAttributes(m_family, options);
    rc = DriverConnectLogged(text);
    if (m_dbms_type == DBMS_SQL_SERVER && !odbc::Succeeded(rc)) {
        HandleExpiredPassword(text, password, rc);
    }
    return true;
}

// A data source: SQLConnect, unless its driver must be asked to stream;
// that takes attributes, which only a connection text can carry.
SQLRETURN CODBCDynamic::ConnectByName(const CString& server, const CString& database, const CString& user,
                                      const CString& password, const CString& options) {
    const CString source_driver = GetDataSourceDriver(server);
    const CString driver_file = IsDriverFileEntry(source_driver) || source_driver.Find(u'/') >= 0
                                    ? ResolveDriverFile(source_driver)
                                    : GetInstalledDriverFile(source_driver);
    m_family = ClassifyDriverFile(driver_file);
    const CString streaming = DriverAttributes(m_family, options);
    if (streaming.IsEmpty()) {
        if (!database.IsEmpty()) {
            Control(DBCTL_SET_CATALOG, 0, database, nullptr, nullptr);
        }
        KLog(kLogInformation) << u"SQLConnect: " << server;
        return m_driver.Connect(m_connection, server, user, password);
    }
    CString text;
    AppendConnectionAttribute(text, u"DSN", server);
    if (!database.IsEmpty()) {
        AppendConnectionAttribute(text, u"DATABASE", database);
    }
    if (!user.IsEmpty()) {
        AppendConnectionAttribute(text, u"UID", user);
        AppendConnectionAttribute(text, u"PWD", password);
    }
    const CString rest = RemoveConnectionAttribute(options, u"DRIVER");
    if (!rest.IsEmpty()) {
        text += rest;
        if (rest[rest.GetLength() - 1] != u';') {
            text += u';';
        }
    }
    text += streaming;
    return DriverConnectLogged(text);
}

SQLRETURN CODBCDynamic::DriverConnectLogged(const CString& text) {
    m_logged_connection_text = HideConnectionPassword(text);
    KLog(kLogInformation) << u"SQLDriverConnect: " << m_logged_connection_text;
    return m_driver.DriverConnect(m_connection, text);
}

// SQL Server refuses an expired password with native error 18487 or 18488;
// the user may give a new one, which the driver sets with the old one.
bool CODBCDynamic::HandleExpiredPassword(CString& text, CString& password, SQLRETURN& rc) {
    // The native number of the last record.
    SQLINTEGER native = 0;
    for (SQLSMALLINT record = 1; record <= kMostDiagnosticRecords; ++record) {
        SQLINTEGER number = 0;
        if (!odbc::Succeeded(m_driver.GetDiagNumber(SQL_HANDLE_DBC, m_connection, record, SQL_DIAG_NATIVE, &number))) {
            break;
        }
        native = number;
    }
    if (native != odbc::kSqlServerPasswordExpired && native != odbc::kSqlServerPasswordMustChange) {
        return false;
    }
    CString old_password = password;
    CString new_password;
    if (!PromptPasswordChange(*this, old_password, new_password, kPasswordExpiredFlag)) {
        return false;
    }
    if (!odbc::Succeeded(m_driver.SetConnectAttrText(m_connection, odbc::kSqlServerOldPassword, old_password))) {
        return false;
    }
    CString old_attribute;
    AppendConnectionAttribute(old_attribute, u"PWD", old_password);
    CString new_attribute;
    AppendConnectionAttribute(new_attribute, u"PWD", new_password);
    text.Replace(old_attribute, new_attribute);
    rc = DriverConnectLogged(text);
    if (odbc::Succeeded(rc)) {
        password = new_password;
    }
    return true;
}

void CODBCDynamic::FreeConnectionHandles() {
    m_cancel_statement.store(nullptr, std::memory_order_release);
    if (m_statement != nullptr) {
        m_driver.FreeStmt(m_statement, SQL_CLOSE);
        m_driver.FreeHandle(SQL_HANDLE_STMT, m_statement);
        m_statement = nullptr;
    }
    if (m_connection != nullptr) {
        m_driver.FreeHandle(SQL_HANDLE_DBC, m_connection);
        m_connection = nullptr;
    }
    m_statement_open = false;
}

void CODBCDynamic::Disconnect(bool) {
    if (m_connection != nullptr) {
        m_driver.EndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
        m_cancel_statement.store(nullptr, std::memory_order_release);
        if (m_statement != nullptr) {
            m_driver.FreeStmt(m_statement, SQL_CLOSE);
            m_driver.FreeHandle(SQL_HANDLE_STMT, m_statement);
            m_statement = nullptr;
        }
        m_driver.Disconnect(m_connection);
        m_driver.FreeHandle(SQL_HANDLE_DBC, m_connection);
        m_connection = nullptr;
        std::lock_guard lock(g_callback_mutex);
        std::erase_if(g_callback_commands, [this](const auto& entry) { return entry.second == this; });
    }
    m_statement_open = false;
    ForgetColumns();
    for (auto& parameter : m_parameters) {
        parameter->Reset();
    }
    m_parameters.clear();
    m_parameters_bound = false;
    m_driver.FreeEnv();
}

// ---- Statements ------------------------------------------------------------------

bool CODBCDynamic::Execute(const char16_t* text, int flags) {
    const bool executed = ExecuteDirect(text, flags);
    if ((flags & DBEXEC_CLOSE) != 0 || (!executed && (flags & DBEXEC_KEEP_ON_ERROR) == 0)) {
        CloseStatement(/*forget_parameters=*/true);
    }
    return executed;
}

bool CODBCDynamic::ExecuteDirect(const char16_t* text, int flags) {
    const bool quiet = (flags & DBEXEC_QUIET) != 0;
    CString statement(text);
    if (m_dbms_type == DBMS_TERADATA) {
        statement.Replace(u'\n', u'\r');
    }
    if (!quiet) {
        messages.clear();
        sqlText = statement;
    }
    if (m_statement == nullptr) {
        if (!quiet) {
            AddMessage(u"Not connected", nullptr, 1, 0);
        }
        return false;
    }
    if (!CloseStatement(/*forget_parameters=*/false)) {
        return false;
    }
    m_value_messages = 0;
    m_more_results_errors = 0;
    if (!quiet && !m_parameters.empty()) {
        BindPendingParameters(statement);
    }

    SQLRETURN rc;
    if (!statement.IsEmpty() && statement[0] == u'=') {
        EOdbcCatalogCall call = EOdbcCatalogCall::None;
        SOdbcCatalogArgument arguments[3];
        if (!ParseCatalogCall(statement, call, arguments)) {
            if (!quiet) {
                AddMessage(u"A catalog call needs its arguments in parentheses: " + statement, nullptr, 1, 0);
            }
            return false;
        }
        if (call == EOdbcCatalogCall::None) {
            rc = m_driver.ExecDirect(m_statement, statement.Mid(1));
        } else if (!m_driver.HasCatalogCall(call)) {
            if (!quiet) {
                CString message = u"The ODBC driver has no ";
                message += CatalogCallName(call);
                AddMessage(message, nullptr, 1, 0);
            }
            return false;
        } else {
            rc = m_driver.CatalogCall(m_statement, call, arguments);
        }
    } else {
        rc = m_driver.ExecDirect(m_statement, statement);
    }
    if (!quiet) {
        CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
    }
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
        return false;
    }
    m_statement_open = true;
    // MariaDB Connector/ODBC 3.1 crashes in SQLMoreResults after a CREATE
    // whose body holds several ';' (a procedure, a trigger). A CREATE has
    // no further results anyway.
    m_no_more_results = m_family == EOdbcDriverFamily::MariaDb && HasPrefixNoCase(u"CREATE", SkipBlanks(statement));
    return rc == SQL_NO_DATA || DescribeColumns(/*describe=*/true);
}

bool CODBCDynamic::CloseStatement(bool forget_parameters) {
    m_cancelled.store(false, std::memory_order_release);
    m_cancel_reported = false;
    m_parameter_counter = 0;
    m_statement_open = false;
    if (m_statement == nullptr) {
        ForgetColumns();
        if (forget_parameters) {
            m_parameters.clear();
        }
        return true;
    }
    SQLRETURN rc = m_driver.FreeStmt(m_statement, SQL_UNBIND);
    CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
    ForgetColumns();
    if (forget_parameters) {
        m_driver.FreeStmt(m_statement, SQL_RESET_PARAMS);
        m_parameters_bound = false;
        m_parameters.clear();
    }
    rc = m_driver.FreeStmt(m_statement, SQL_CLOSE);
    CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
    return odbc::Succeeded(rc);
}

void CODBCDynamic::CloseCursor() {
    CloseStatement(/*forget_parameters=*/true);
}

void CODBCDynamic::ForgetColumns() {
    UndoBinding();
    m_columns.clear();
}

bool CODBCDynamic::DescribeColumns(bool describe) {
    if (!m_columns.empty()) {
        m_driver.FreeStmt(m_statement, SQL_UNBIND);
        ForgetColumns();
    }
    if (!describe) {
        return true;
    }
    SQLSMALLINT count = 0;
    const SQLRETURN rc = m_driver.NumResultCols(m_statement, &count);
    if (!odbc::Succeeded(rc)) {
        CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
        return false;
    }
    const SQLSMALLINT text_c_type = TextCType();
    for (SQLSMALLINT column = 1; column <= count; ++column) {
        auto record = std::make_unique<SODBCBinding>();
        SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
        const SQLRETURN described =
            m_driver.DescribeCol(m_statement, static_cast<SQLUSMALLINT>(column), record->name, &record->sql_type,
                                 &record->column_size, &record->decimal_digits, &nullable);
        if (!odbc::Succeeded(described)) {
            continue;
        }
        record->nullable = nullable;
        record->number = column;
        if (record->name.IsEmpty()) {
            record->name = kNoColumnName;
        }
        const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(column);
        if (odbc::Succeeded(m_driver.ColAttributeText(m_statement, number, SQL_DESC_TYPE_NAME, record->type_name))) {
            record->type_name.MakeUpper();
        }
        SQLLEN attribute = 0;
        if (odbc::Succeeded(m_driver.ColAttributeNumber(m_statement, number, SQL_DESC_UNSIGNED, &attribute)) &&
            attribute == SQL_TRUE) {
            record->flags |= kColumnUnsigned;
        }
        if (odbc::Succeeded(m_driver.ColAttributeNumber(m_statement, number, SQL_DESC_AUTO_UNIQUE_VALUE, &attribute)) &&
            attribute == SQL_TRUE) {
            record->flags |= kColumnAutoIncrement;
        }
        if (odbc::Succeeded(m_driver.ColAttributeNumber(m_statement, number, SQL_DESC_FIXED_PREC_SCALE, &attribute)) &&
            attribute == SQL_TRUE) {
            record->flags |= kColumnMoney;
        }
        ChooseValueType(*record, text_c_type);
        m_columns.push_back(std::move(record));
    }
    return true;
}

bool CODBCDynamic::MoreResults() {
    const auto output_pending = [this] {
        return std::any_of(m_parameters.begin(), m_parameters.end(), [](const auto& p) { return p->pending; });
    };
    if (m_statement == nullptr || !m_statement_open) {
        return output_pending();
    }
    if (IsCancelled()) {
        CloseStatement(/*forget_parameters=*/false);
        return false;
    }
    if (m_no_more_results) {
        CloseStatement(/*forget_parameters=*/false);
        return output_pending();
    }
    const SQLRETURN rc = m_driver.MoreResults(m_statement);
    CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
    if (rc == SQL_NO_DATA) {
        CloseStatement(/*forget_parameters=*/false);
        return output_pending();
    }
    if (odbc::Succeeded(rc)) {
        m_more_results_errors = 0;
        DescribeColumns(/*describe=*/true);
        return true;
    }
    // A failing statement of a batch: its successors may still have
    // results. A lost connection or a driver out of step has none.
    DescribeColumns(/*describe=*/false);
    CString state;
    m_driver.GetDiagText(SQL_HANDLE_STMT, m_statement, 1, SQL_DIAG_SQLSTATE, state);
    const bool hopeless = state.Left(2) == u"08" || state == u"HY010" || state == u"HY008" ||
                          ++m_more_results_errors >= kMostMoreResultsErrors || rc == SQL_INVALID_HANDLE;
    if (hopeless) {
        CloseStatement(/*forget_parameters=*/false);
        return output_pending();
    }
    return true;
}

bool CODBCDynamic::Cancel() {
    if (m_cancelled.exchange(true, std::memory_order_acq_rel)) {
        return true;
    }
    const SQLHSTMT statement = m_cancel_statement.load(std::memory_order_acquire);
    if (statement == nullptr) {
        return false;
    }
    return m_driver.Cancel(statement) == SQL_SUCCESS;
}

bool CODBCDynamic::IsCancelled() {
    return m_cancelled.load(std::memory_order_acquire);
}

// ---- Parameters --------------------------------------------------------------------

int CODBCDynamic::FindParameterIndex(const char16_t* name) const {
    for (std::size_t index = 0; index < m_parameters.size(); ++index) {
        if (EqualsNoCase(m_parameters[index]->name, name)) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

int CODBCDynamic::FindParameter(const char16_t* name, const char16_t* definition) {
    CString text(definition);
    text.Trim();
    if (text.IsEmpty() || name == nullptr || *name == u'\0') {
        return -1;
    }
    SQLSMALLINT direction = kParameterIn;
    int cut = 0;
    CString word = LastWord(text, cut);
    if (word.CompareNoCase(u"IN") == 0 || word.CompareNoCase(u"INOUT") == 0 || word.CompareNoCase(u"OUT") == 0) {
        direction = word.CompareNoCase(u"IN") == 0      ? kParameterIn
                    : word.CompareNoCase(u"INOUT") == 0 ? kParameterInOut
                                                        : kParameterOut;
        RemoveLastWord(text, cut);
    }
    word = LastWord(text, cut);
    DSV_TYPE type = SqlTypeToValueType(word);
    if (type != DSV_NONE) {
        RemoveLastWord(text, cut);
    }
    if (!text.IsEmpty() && text[0] == u'=') {
        text = text.Mid(1);
        text.Trim();
    }
    if (type == DSV_NONE) {
        type = IsQuoted(text) ? DSV_TEXT : DSV_INT;
    }
    // The quotes belong to the literal, whatever its type.
    if (IsQuoted(text)) {
        text = text.Mid(1, text.GetLength() - 2);
    }

    int index = FindParameterIndex(name);
    if (index < 0) {
        m_parameters.push_back(std::make_unique<SODBCBinding>());
        index = static_cast<int>(m_parameters.size()) - 1;
    }
    SODBCBinding& record = *m_parameters[static_cast<std::size_t>(index)];
    record.Reset();
    record.name = name;
    record.direction = direction;
    record.decimal_digits = 0;
    switch (type) {
    case DSV_INT: {
        const std::int32_t value = ParseLeadingInt32(text.View());
        std::memcpy(record.Data(), &value, sizeof value);
        record.kind = DSV_INT;
        record.sql_type = SQL_INTEGER;
        record.c_type = SQL_C_SLONG;
        record.value_length = sizeof value;
        break;
    }
    case DSV_INT64: {
        const std::int64_t value = ParseLeadingInt64(text.View());
        std::memcpy(record.Data(), &value, sizeof value);
        record.kind = DSV_INT64;
        record.sql_type = SQL_BIGINT;
        record.c_type = SQL_C_SBIGINT;
        record.value_length = sizeof value;
        break;
    }
    case DSV_DOUBLE: {
        const double value = ParseNumber(text);
        std::memcpy(record.Data(), &value, sizeof value);
        record.kind = DSV_DOUBLE;
        record.sql_type = SQL_DOUBLE;
        record.c_type = SQL_C_DOUBLE;
        record.value_length = sizeof value;
        break;
    }
    case DSV_DATETIME: {
        SDateTime value;
        if (!value.Parse(text)) {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            value.FromSystemTime(now);
        }
        SQL_TIMESTAMP_STRUCT stamp{};
        stamp.year = static_cast<SQLSMALLINT>(value.Year());
        stamp.month = static_cast<SQLUSMALLINT>(value.Month());
        stamp.day = static_cast<SQLUSMALLINT>(value.Day());
        stamp.hour = static_cast<SQLUSMALLINT>(value.Hour());
        stamp.minute = static_cast<SQLUSMALLINT>(value.Minute());
        stamp.second = static_cast<SQLUSMALLINT>(value.Second());
        stamp.fraction = value.Microsecond() * 1000;
        std::memcpy(record.Data(), &stamp, sizeof stamp);
        record.kind = DSV_DATETIME;
        record.sql_type = SQL_TYPE_TIMESTAMP;
        record.c_type = SQL_C_TYPE_TIMESTAMP;
        record.decimal_digits = 6;
        record.value_length = sizeof stamp;
        break;
    }
    default: {
        record.kind = DSV_TEXT;
        record.sql_type = SQL_VARCHAR;
        record.c_type = TextCType();
        const bool returns = direction != kParameterIn;
        if (record.c_type == SQL_C_CHAR) {
            const std::string bytes = Utf16ToUtf8(text.View());
            const SQLLEN size = static_cast<SQLLEN>(bytes.size());
            record.Reserve(std::max(size + 1, returns ? kOutputTextBytes : 0), 0);
            std::memcpy(record.Data(), bytes.data(), bytes.size());
            record.Data()[bytes.size()] = std::byte{0};
            record.value_length = size;
        } else {
            const SQLLEN size = 2 * static_cast<SQLLEN>(text.GetLength());
            record.Reserve(std::max(size + 2, returns ? kOutputTextBytes : 0), 0);
            std::memcpy(record.Data(), text.GetString(), static_cast<std::size_t>(size) + 2);
            record.value_length = size;
        }
        record.column_size = static_cast<SQLULEN>(std::max(text.GetLength(), 1));
        break;
    }
    }
    if (record.kind != DSV_TEXT) {
        record.column_size = static_cast<SQLULEN>(record.value_length);
    }
    record.indicator = record.value_length;
    record.pending = false;
    record.number = 0;
    return index;
}

bool CODBCDynamic::SetParameter(const char16_t* token) {
    const CString text(token);
    int index = -1;
    if (text.Find(u'$', 1) < 0) {
        index = FindParameterIndex(text);
    } else {
        // "name$value$type[$fourth]": the definition is [fourth ]value type.
        const std::vector<CString> parts = SplitAt(text, u'$');
        CString definition;
        if (parts.size() > 3) {
            definition += parts[3];
            definition += u' ';
        }
        definition += parts[1];
        if (parts.size() > 2) {
            definition += u' ';
            definition += parts[2];
        }
        index = FindParameter(text, definition);
    }
    if (index >= 0) {
        SODBCBinding& record = *m_parameters[static_cast<std::size_t>(index)];
        record.pending = true;
        record.number = ++m_parameter_counter;
    }
    return false;
}

// Each occurrence of a pending parameter's name becomes one marker, bound to
// that parameter. Afterwards only output parameters stay pending, to be
// returned as a result once the statement's results are read.
void CODBCDynamic::BindPendingParameters(CString& statement) {
    if (m_parameters_bound) {
        m_driver.FreeStmt(m_statement, SQL_RESET_PARAMS);
        m_parameters_bound = false;
    }
    std::vector<CString> names;
    std::vector<std::size_t> indexes;
    for (std::size_t index = 0; index < m_parameters.size(); ++index) {
        if (m_parameters[index]->pending) {
            names.emplace_back(m_parameters[index]->name.GetText());
            indexes.push_back(index);
        }
    }
    if (names.empty()) {
        return;
    }
    const std::vector<SParameterOccurrence> occurrences =
        FindParameterOccurrences(statement.View(), names, SqlQuotingOf(m_dbms_type));
    int marker = 0;
    for (const SParameterOccurrence& occurrence : occurrences) {
        BindParameter(*m_parameters[indexes[static_cast<std::size_t>(occurrence.parameter)]], ++marker);
    }
    for (const std::size_t index : indexes) {
        SODBCBinding& record = *m_parameters[index];
        if (record.direction == kParameterIn || (record.name.GetLength() > 1 && record.name[1] == u'_')) {
            record.pending = false;
        }
    }
    if (marker > 0) {
        statement = ReplaceParameterOccurrences(statement.View(), occurrences);
        sqlText = statement;
    }
}

void CODBCDynamic::BindParameter(SODBCBinding& record, int marker) {
    if (record.direction != kParameterIn) {
        // The driver writes the output's length here.
        record.indicator = record.value_length;
    }
    const SQLRETURN rc = m_driver.BindParameter(
        m_statement, static_cast<SQLUSMALLINT>(marker), record.direction, record.c_type, record.sql_type,
        record.column_size, record.decimal_digits, record.Data(), record.Capacity(), &record.indicator);
    if (!odbc::Succeeded(rc)) {
        CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
        throw DBException();
    }
    m_parameters_bound = true;
}

// ---- Diagnostics -------------------------------------------------------------------

void CODBCDynamic::CollectDiagnostics(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle,
                                      const char16_t* skip_state) {
    if (IsCancelled() && !m_cancel_reported) {
        m_cancel_reported = true;
        AddMessage(LangText(u"QueryCancelled"), nullptr, 1, 0);
    }
    if (rc == SQL_SUCCESS || (rc == SQL_NO_DATA && m_dbms_type != DBMS_SQL_SERVER)) {
        return;
    }
    if (rc == SQL_INVALID_HANDLE) {
        AddMessage(u"The ODBC driver reported an invalid handle", nullptr, 1, 0);
        return;
    }
    CollectRecords(rc, handle_type, handle, skip_state);
}

// One message per diagnostic record of the handle: the text after the
// bracketed names of driver and components, ". Error " and the native
// number when there is one, ". SQLSTATE " and the state.
void CODBCDynamic::CollectRecords(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, const char16_t* skip_state) {
    if (handle == nullptr) {
        return;
    }
    // Drivers loaded without the driver manager may not count their records
    // (psqlodbc answers SQL_NO_DATA on a connection): then the records are
    // read until there is none.
    SQLINTEGER count = 0;
    if (!odbc::Succeeded(m_driver.GetDiagNumber(handle_type, handle, 0, SQL_DIAG_NUMBER, &count))) {
        count = kMostDiagnosticRecords;
    }
    count = std::min(count, kMostDiagnosticRecords);
    const bool is_sql_server = m_dbms_type == DBMS_SQL_SERVER;
    for (SQLSMALLINT record = 1; record <= count; ++record) {
        CString text;
        if (!odbc::Succeeded(m_driver.GetDiagText(handle_type, handle, record, SQL_DIAG_MESSAGE_TEXT, text))) {
            break;
        }
        int position = 0;
        while (position < text.GetLength() && text[position] == u'[') {
            const int close = text.Find(u']', position);
            if (close < 0) {
                break;
            }
            position = close + 1;
        }
        CString message = text.Mid(position);
        const int line = FindMessageLine(message);
        int error = rc == SQL_ERROR ? 1 : 0;
        int message_line = line > 0 ? line : 1;

        SQLINTEGER native = 0;
        m_driver.GetDiagNumber(handle_type, handle, record, SQL_DIAG_NATIVE, &native);
        if (native != 0) {
            message.AppendFormat(u". Error %d", native);
        }
        CString state;
        m_driver.GetDiagText(handle_type, handle, record, SQL_DIAG_SQLSTATE, state);
        if (skip_state != nullptr && state == skip_state) {
            continue;
        }
        if (!state.IsEmpty()) {
            message += u". SQLSTATE ";
            message += state;
        }
        CString procedure;
        if (is_sql_server) {
            if (native == odbc::kSqlServerDatabaseChanged) {
                m_database_changed = true;
            }
            SQLINTEGER severity = 0;
            m_driver.GetDiagNumber(handle_type, handle, record, odbc::kSqlServerDiagSeverity, &severity);
            if (severity != 0) {
                message.AppendFormat(u". Severity %d", severity);
                error = 1;
                SQLINTEGER message_state = 0;
                m_driver.GetDiagNumber(handle_type, handle, record, odbc::kSqlServerDiagMsgState, &message_state);
                if (message_state != 0) {
                    message.AppendFormat(u". MsgState %d", message_state);
                }
            }
            if (!HasPrefixNoCase(u"CREATE", SkipBlanks(sqlText)) && !HasPrefixNoCase(u"ALTER", SkipBlanks(sqlText))) {
                m_driver.GetDiagText(handle_type, handle, record, odbc::kSqlServerDiagProcName, procedure);
                if (!procedure.IsEmpty()) {
                    message += u". Procedure ";
                    message += procedure;
                }
            }
            SQLINTEGER server_line = 0;
            m_driver.GetDiagNumber(handle_type, handle, record, odbc::kSqlServerDiagLineNumber, &server_line);
            server_line &= 0xFFFF;
            if (server_line != 0) {
                message.AppendFormat(u". Line %d.", server_line);
                if (procedure.IsEmpty()) {
                    message_line = server_line;
                }
            }
        }
        AddMessage(message, nullptr, error, message_line);
    }
}

bool CODBCDynamic::TakeValueMessage() {
    if (m_value_messages < kValueMessageBudget) {
        ++m_value_messages;
        return true;
    }
    if (m_value_messages == kValueMessageBudget) {
        ++m_value_messages;
        AddMessage(u"Further warnings about single values are not listed.", nullptr, 0, 0);
    }
    return false;
}

void CODBCDynamic::CollectValueDiagnostics(SQLRETURN rc) {
    if (TakeValueMessage()) {
        CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
    }
}

void CODBCDynamic::AddValueMessage(const CString& text) {
    if (TakeValueMessage()) {
        AddMessage(text, nullptr, 1, 0);
    }
}

// ---- Rows ----------------------------------------------------------------------------

SODBCBinding& CODBCDynamic::ColumnAt(int column) {
    if (column < 1 || column > static_cast<int>(m_columns.size())) {
        throw DBException();
    }
    return *m_columns[static_cast<std::size_t>(column - 1)];
}

bool CODBCDynamic::FetchRow(bool trim) {
    if (IsCancelled()) {
        return false;
    }
    if (m_columns.empty() || !m_statement_open) {
        SQLLEN count = 0;
        if (m_statement_open && odbc::Succeeded(m_driver.RowCount(m_statement, &count)) && count > 0) {
            m_rows = static_cast<int>(std::min<SQLLEN>(count, INT_MAX));
        }
        return false;
    }
    if (!m_binding_chosen) {
        ChooseBinding();
    }
    if (m_rowset_rows > 1 && m_rowset_index + 1 < m_rows_fetched) {
        ++m_rowset_index;
    } else {
        m_rows_fetched = 0;
        m_rowset_index = 0;
        const SQLRETURN rc = m_driver.Fetch(m_statement);
        if (rc == SQL_NO_DATA) {
            return false;
        }
        if (rc == SQL_SUCCESS_WITH_INFO) {
            // Bound values that did not fit are read again below.
            if (TakeValueMessage()) {
                CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement, u"01004");
            }
        } else if (rc != SQL_SUCCESS) {
            CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
            if (IsCancelled()) {
                return false;
            }
            throw DBException();
        }
        if (m_rowset_rows <= 1) {
            m_rows_fetched = 1;
        }
        if (m_rows_fetched == 0) {
            return false;
        }
    }
    if (m_rowset_rows > 1 && m_row_status[m_rowset_index] == SQL_ROW_ERROR) {
        for (auto& record : m_columns) {
            record->indicator = SQL_NULL_DATA;
        }
        CString message;
        message.Format(u"Row %d of the result could not be read; its values are left empty.", m_rows + 1);
        AddValueMessage(message);
    } else {
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            SODBCBinding& record = *m_columns[column];
            if (column < m_bound.size() && m_bound[column].element > 0) {
                CopyBoundValue(record, m_bound[column], trim);
            } else {
                ReadValue(record, static_cast<SQLUSMALLINT>(record.number), trim);
            }
        }
    }
    ++m_rows;
    return true;
}

// Bound columns save a driver call per value, rowsets one per row as well.
// When every column can be bound (values of a fixed size, and text and byte
// strings of a moderate declared size where the driver can read a value
// again that did not fit: SQL_GD_BLOCK, SQL_GD_BOUND and SQLSetPos), the
// rows come as rowsets of up to kMostRowsetRows. Otherwise, when the driver
// lets SQLGetData read any unbound column (SQL_GD_ANY_COLUMN), the values of
// a fixed size are bound and the rest read with SQLGetData, a row at a time.
// Else every value is read with SQLGetData. Any refusal of the driver falls
// back to the next plainer way.
void CODBCDynamic::ChooseBinding() {
    m_binding_chosen = true;
    if (!m_driver.CanBindColumns() || m_most_rowset_rows < 1) {
        return;
    }
    // MariaDB Connector/ODBC 3.1 claims both, but after SQLSetPos to a later
    // row its SQLGetData answers SQL_NO_DATA for a column read before.
    const bool text_allowed = (m_getdata_extensions & (SQL_GD_BLOCK | SQL_GD_BOUND)) == (SQL_GD_BLOCK | SQL_GD_BOUND) &&
                              m_driver.CanPosition() && m_family != EOdbcDriverFamily::MariaDb;
    std::vector<SQLLEN> elements(m_columns.size(), 0);
    bool all_bound = true;
    bool any_fixed = false;
    SQLLEN row_bytes = 0;
    for (std::size_t column = 0; column < m_columns.size(); ++column) {
        const SODBCBinding& record = *m_columns[column];
        elements[column] = BoundElementBytes(record, text_allowed);
        all_bound = all_bound && (elements[column] > 0 || record.c_type == 0);
        any_fixed = any_fixed || (elements[column] > 0 && record.kind != DSV_TEXT && record.kind != DSV_BINARY);
        row_bytes += elements[column] + static_cast<SQLLEN>(sizeof(SQLLEN));
    }
    SQLULEN rows = 1;
    if (all_bound) {
        rows = static_cast<SQLULEN>(
            std::clamp<SQLLEN>(kRowsetBytes / std::max<SQLLEN>(row_bytes, 1), 1, m_most_rowset_rows));
    } else if ((m_getdata_extensions & SQL_GD_ANY_COLUMN) != 0 && any_fixed) {
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            const DSV_TYPE kind = m_columns[column]->kind;
            if (kind == DSV_TEXT || kind == DSV_BINARY) {
                elements[column] = 0;
            }
        }
    } else {
        return;
    }
    try {
        m_bound.resize(m_columns.size());
        if (rows > 1) {
            m_row_status = std::make_unique<SQLUSMALLINT[]>(rows);
        }
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            if (elements[column] == 0) {
                continue;
            }
            SBoundColumn& bound = m_bound[column];
            bound.element = elements[column];
            bound.data = std::make_unique_for_overwrite<std::byte[]>(static_cast<std::size_t>(bound.element * rows));
            bound.indicators = std::make_unique<SQLLEN[]>(rows);
        }
    } catch (const std::bad_alloc&) {
        UndoBinding();
        return;
    }
    m_rowset_rows = rows;
    bool bound_all = true;
    if (rows > 1) {
        bound_all = odbc::Succeeded(m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROW_BIND_TYPE,
                                                         reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) &&
                    odbc::Succeeded(m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROW_ARRAY_SIZE,
                                                         reinterpret_cast<SQLPOINTER>(rows), 0)) &&
                    odbc::Succeeded(m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROWS_FETCHED_PTR, &m_rows_fetched, 0)) &&
                    odbc::Succeeded(m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROW_STATUS_PTR, m_row_status.get(), 0));
    }
    for (std::size_t column = 0; bound_all && column < m_columns.size(); ++column) {
        SBoundColumn& bound = m_bound[column];
        if (bound.element > 0) {
            const SODBCBinding& record = *m_columns[column];
            bound_all =
                odbc::Succeeded(m_driver.BindCol(m_statement, static_cast<SQLUSMALLINT>(record.number), record.c_type,
                                                 bound.data.get(), bound.element, bound.indicators.get()));
        }
    }
    if (!bound_all) {
        UndoBinding();
        // The way back to SQLGetData for this result.
        m_binding_chosen = true;
    }
}

// The bytes of one row's bound value, 0 when the column is read with
// SQLGetData: every value that has a fixed size; texts and byte strings of
// a declared size when `text_allowed` (a UTF-16 character of the server may
// take two units, a UTF-8 one four bytes; hexadecimal text two characters a
// byte).
SQLLEN CODBCDynamic::BoundElementBytes(const SODBCBinding& record, bool text_allowed) const {
    switch (record.kind) {
    case DSV_INT:
        return sizeof(std::int32_t);
    case DSV_INT64:
    case DSV_DOUBLE:
        return sizeof(std::int64_t);
    case DSV_DATETIME:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case DSV_TEXT:
    case DSV_BINARY:
        break;
    default:
        return 0;
    }
    const SQLSMALLINT type = record.sql_type;
    const bool long_type =
        type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY || type == odbc::kSqlServerXml;
    if (!text_allowed || long_type || record.column_size == 0 || record.column_size > kMostBoundTextChars) {
        return 0;
    }
    if (record.kind == DSV_BINARY) {
        return static_cast<SQLLEN>(record.column_size);
    }
    SQLLEN chars = static_cast<SQLLEN>(record.column_size);
    if ((record.flags & kColumnNumericText) != 0) {
        chars += 3; // sign, point, leading zero
    } else if ((record.flags & kColumnHexText) != 0) {
        chars = 2 * chars + 4;
    }
    if (m_bound_text_chars > 0) {
        chars = m_bound_text_chars;
    }
    return record.c_type == SQL_C_CHAR ? 4 * chars + 1 : 2 * (2 * chars + 1);
}

void CODBCDynamic::UndoBinding() {
    if (!m_bound.empty() || m_rowset_rows > 0) {
        if (m_statement != nullptr) {
            m_driver.FreeStmt(m_statement, SQL_UNBIND);
            if (m_rowset_rows > 1) {
                m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
                m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
                m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
            }
        }
    }
    m_bound.clear();
    m_row_status.reset();
    m_rowset_rows = 0;
    m_rows_fetched = 0;
    m_rowset_index = 0;
    m_binding_chosen = false;
}

void CODBCDynamic::CopyBoundValue(SODBCBinding& record, const SBoundColumn& bound, bool trim) {
    const SQLLEN indicator = bound.indicators[m_rowset_index];
    const std::byte* element = bound.data.get() + static_cast<SQLLEN>(m_rowset_index) * bound.element;
    if (indicator == SQL_NULL_DATA) {
        record.indicator = SQL_NULL_DATA;
        return;
    }
    if (record.kind != DSV_TEXT && record.kind != DSV_BINARY) {
        std::memcpy(record.Data(), element, static_cast<std::size_t>(bound.element));
        record.indicator = bound.element;
        return;
    }
    const SQLLEN terminator = record.c_type == SQL_C_WCHAR ? 2 : record.c_type == SQL_C_CHAR ? 1 : 0;
    const SQLLEN room = bound.element - terminator;
    if (indicator < 0 || indicator > room) {
        // It did not fit: read it again whole, or keep what did fit.
        const SQLLEN held = ReadAgain(record);
        if (held != SQL_NULL_DATA) {
            record.indicator = held;
            TrimText(record, trim);
            return;
        }
        CString message;
        message.Format(u"The value of column %s was cut at %I64d bytes: the driver could not return it again.",
                       record.name.GetText(), static_cast<std::int64_t>(room));
        AddValueMessage(message);
        StoreText(record, element, TerminatedBytes(element, room, terminator), record.c_type);
    } else {
        StoreText(record, element, indicator, record.c_type);
    }
    TrimText(record, trim);
}

SQLLEN CODBCDynamic::ReadAgain(SODBCBinding& record) {
    if (m_rowset_rows > 1 &&
        !odbc::Succeeded(m_driver.SetPos(m_statement, static_cast<SQLSETPOSIROW>(m_rowset_index + 1)))) {
        return SQL_NULL_DATA;
    }
    // The value did not fit, so it is not empty: nothing read is a failure.
    const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(record.number);
    if (record.c_type != SQL_C_CHAR) {
        const SQLLEN held = ReadLongValue(record, column, record.c_type);
        return held > 0 ? held : SQL_NULL_DATA;
    }
    const SQLLEN bytes = ReadLongValue(m_narrow_scratch, column, SQL_C_CHAR);
    if (bytes <= 0) {
        return SQL_NULL_DATA;
    }
    StoreText(record, m_narrow_scratch.Data(), bytes, SQL_C_CHAR);
    return record.indicator;
}

// Puts `count` bytes of a value into the record's buffer: UTF-16 text and
// byte strings as they are, a narrow driver's UTF-8 converted; text ends
// with a NUL.
void CODBCDynamic::StoreText(SODBCBinding& record, const std::byte* bytes, SQLLEN count, SQLSMALLINT c_type) {
    if (c_type == SQL_C_CHAR) {
        record.Reserve(2 * count + 2, 0);
        const std::size_t units =
            Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)),
                        record.MutableText());
        record.MutableText()[units] = u'\0';
        record.indicator = static_cast<SQLLEN>(2 * units);
        return;
    }
    if (c_type == SQL_C_WCHAR) {
        count &= ~SQLLEN{1};
    }
    record.Reserve(count + 2, 0);
    if (bytes != record.Data()) {
        std::memcpy(record.Data(), bytes, static_cast<std::size_t>(count));
    }
    std::memset(record.Data() + count, 0, 2);
    record.indicator = count;
}

void CODBCDynamic::TrimText(SODBCBinding& record, bool trim) {
    if (trim && record.kind == DSV_TEXT && (record.flags & kColumnVarText) == 0 && record.indicator > 0) {
        const int kept = TrimTrailingBlanks(record.MutableText(), record.TextUnits()) - 1;
        record.indicator = 2 * static_cast<SQLLEN>(std::max(kept, 0));
    }
}

void CODBCDynamic::ReadValue(SODBCBinding& record, SQLUSMALLINT column, bool trim) {
    SQLLEN size = 0;
    switch (record.kind) {
    case DSV_INT:
        size = sizeof(std::int32_t);
        break;
    case DSV_INT64:
    case DSV_DOUBLE:
        size = sizeof(std::int64_t);
        break;
    case DSV_DATETIME:
        size = sizeof(SQL_TIMESTAMP_STRUCT);
        break;
    default:
        break;
    }
    if (record.c_type == 0) {
        record.indicator = SQL_NULL_DATA;
        return;
    }
    if (size > 0) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = m_driver.GetData(m_statement, column, record.c_type, record.Data(), size, &indicator);
        if (rc != SQL_SUCCESS) {
            CollectValueDiagnostics(rc);
        }
        record.indicator = odbc::Succeeded(rc) && indicator != SQL_NULL_DATA ? size : SQL_NULL_DATA;
        return;
    }
    if (record.kind == DSV_TEXT && record.c_type == SQL_C_CHAR) {
        // A narrow driver's UTF-8, converted into the record's UTF-16 buffer.
        const SQLLEN bytes = ReadLongValue(m_narrow_scratch, column, SQL_C_CHAR);
        if (bytes == SQL_NULL_DATA) {
            record.indicator = SQL_NULL_DATA;
            return;
        }
        StoreText(record, m_narrow_scratch.Data(), bytes, SQL_C_CHAR);
    } else {
        record.indicator = ReadLongValue(record, column, record.c_type);
    }
    TrimText(record, trim);
}

// SQLGetData in pieces. The first piece fills the buffer; while the driver
// reports the value cut (SQL_SUCCESS_WITH_INFO with the length still to come,
// or SQL_NO_TOTAL), the buffer grows and the next piece lands after the bytes
// already held, over the terminator the driver wrote. The count kept is
// always what the buffer holds, never the driver's claim: a driver that fails
// half way, claims more than it wrote or reports a nonsense length leaves a
// value cut at the bytes read, with a message saying so.
SQLLEN CODBCDynamic::ReadLongValue(SODBCBinding& record, SQLUSMALLINT column, SQLSMALLINT c_type) {
    const SQLLEN terminator = c_type == SQL_C_WCHAR ? 2 : c_type == SQL_C_CHAR ? 1 : 0;
    const char16_t* cut_reason = nullptr;
    SQLLEN held = 0;
    for (bool first = true;; first = false) {
        const SQLLEN capacity = record.Capacity();
        const SQLLEN room = capacity - held - terminator;
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            m_driver.GetData(m_statement, column, c_type, record.Data() + held, capacity - held, &indicator);
        if (rc == SQL_NO_DATA) {
            break;
        }
        if (!odbc::Succeeded(rc)) {
            CollectValueDiagnostics(rc);
            if (first) {
                return SQL_NULL_DATA;
            }
            cut_reason = u"the driver failed while returning the rest";
            break;
        }
        if (indicator == SQL_NULL_DATA) {
            if (first) {
                return SQL_NULL_DATA;
            }
            break;
        }
        // SQL_NO_TOTAL, or a negative length no driver should report.
        const bool unknown = indicator < 0;
        if (!unknown && indicator <= room) {
            if (rc == SQL_SUCCESS_WITH_INFO) {
                // A warning, but not that the value was cut.
                CollectValueDiagnostics(rc);
            }
            held += indicator;
            break;
        }
        if (rc == SQL_SUCCESS) {
            // Done, says the driver, though the length says otherwise.
            if (unknown) {
                held += TerminatedBytes(record.Data() + held, room, terminator);
            } else {
                held += room;
                cut_reason = u"the driver reported more bytes than it returned";
            }
            break;
        }
        held += room;
        SQLLEN wanted = unknown ? 2 * capacity : held + (indicator - room) + terminator;
        wanted = RoundUpEven(std::max(wanted, held + terminator + 2));
        if (wanted > kMostValueBytes) {
            wanted = kMostValueBytes;
            if (held + terminator + 2 > wanted) {
                cut_reason = u"the value is larger than a result cell can hold";
                break;
            }
        }
        try {
            record.Reserve(wanted, held);
        } catch (const std::bad_alloc&) {
            cut_reason = u"out of memory";
            break;
        }
    }
    if (terminator == 2) {
        held &= ~SQLLEN{1};
    }
    std::memset(record.Data() + held, 0, static_cast<std::size_t>(terminator));
    if (cut_reason != nullptr) {
        CString message;
        message.Format(u"The value of column %s was cut at %I64d bytes: %s.", record.name.GetText(),
                       static_cast<std::int64_t>(held), cut_reason);
        AddValueMessage(message);
    }
    return held;
}

void CODBCDynamic::StoreValue(int row, int column, const SODBCBinding& record, SDBDataSet& data_set) {
    switch (record.kind) {
    case DSV_TEXT:
        data_set.SetTextN(row, column, record.Text(), record.TextUnits() + 1);
        return;
    case DSV_INT:
        data_set.SetInt(row, column, record.Value<std::int32_t>());
        return;
    case DSV_INT64:
        data_set.SetInt64(row, column, record.Value<std::int64_t>());
        return;
    case DSV_DOUBLE:
        data_set.SetDouble(row, column, record.Value<double>());
        return;
    case DSV_DATETIME:
        data_set.SetDateTime(row, column,
                             ToDateTime(record.Value<SQL_TIMESTAMP_STRUCT>(), IsTimeOnly(record.sql_type)));
        return;
    case DSV_BINARY:
        data_set.InitBinary(row, column);
        data_set.AppendBinary(row, column, record.Data(), static_cast<int>(std::max<SQLLEN>(record.indicator, 0)));
        return;
    default:
        return;
    }
}

bool CODBCDynamic::Fetch(SDBDataSet& data_set, int row_limit, int flags) {
    if ((flags & DBFETCH_TEXT) != 0) {
        return FetchAsText(data_set);
    }
    return FetchIntoDataSet(data_set, row_limit, flags);
}

bool CODBCDynamic::FetchIntoDataSet(SDBDataSet& data_set, int row_limit, int flags) {
    data_set.Clear();
    if (!sqlText.IsEmpty()) {
        data_set.SetSqlText(sqlText);
    }
    m_rows = 0;
    if (m_columns.empty()) {
        for (auto& parameter : m_parameters) {
            if (!parameter->pending) {
                continue;
            }
            // An output parameter waiting: a one-row result named after it.
            CString name(parameter->name.GetText());
            const int dollar = name.Find(u'$');
            if (dollar >= 0) {
                name = name.Left(dollar);
            }
            SODBCBinding& value = *parameter;
            if (value.kind == DSV_TEXT && value.c_type == SQL_C_CHAR && value.indicator >= 0) {
                // A narrow driver's UTF-8 output, as UTF-16 for the result.
                const std::u16string text = Utf8ToUtf16(
                    std::string_view(reinterpret_cast<const char*>(value.Data()),
                                     static_cast<std::size_t>(std::min(value.indicator, value.Capacity() - 1))));
                value.Reserve(2 * static_cast<SQLLEN>(text.size()) + 2, 0);
                std::memcpy(value.Data(), text.c_str(), 2 * text.size() + 2);
                value.indicator = 2 * static_cast<SQLLEN>(text.size());
                value.c_type = SQL_C_WCHAR;
            } else if (value.kind == DSV_TEXT && value.indicator >= 0) {
                value.indicator = std::min(value.indicator, value.Capacity() - 2) & ~SQLLEN{1};
                value.MutableText()[value.TextUnits()] = u'\0';
            }
            const int column = data_set.AddColumn(value.kind, name);
            const int row = data_set.AddRow();
            if (!value.IsNull()) {
                StoreValue(row, column, value, data_set);
            }
            value.pending = false;
            m_rows = 1;
            return !IsCancelled();
        }
        SQLLEN count = -1;
        if (m_statement_open && odbc::Succeeded(m_driver.RowCount(m_statement, &count)) && count >= 0) {
            m_rows = static_cast<int>(std::min<SQLLEN>(count, INT_MAX));
        }
        return !IsCancelled();
    }

    for (const auto& record : m_columns) {
        const int column = data_set.AddColumn(record->kind, record->name);
        data_set.SetColumnDecimals(column, record->decimal_digits);
        data_set.AddColumnFlags(column, record->flags);
        data_set.SetColumnTypeName(column, record->type_name);
    }
    const int limit = row_limit > 0 ? row_limit : kUnlimitedRows;
    const int column_count = static_cast<int>(m_columns.size());
    bool limited = false;
    while (FetchRow(/*trim=*/true)) {
        const int row = data_set.AddRow();
        for (int column = 0; column < column_count; ++column) {
            const SODBCBinding& record = *m_columns[static_cast<std::size_t>(column)];
            if (!record.IsNull()) {
                StoreValue(row, column, record, data_set);
            }
        }
        if (data_set.GetRowCount() >= limit) {
            limited = true;
            break;
        }
    }
    if (limited && (flags & DBFETCH_KEEP_CURSOR) == 0) {
        CloseStatement(/*forget_parameters=*/false);
    }
    return !IsCancelled();
}

// Long texts (XML, plans) that a server returns in pieces, one per row,
// joined into one cell.
bool CODBCDynamic::FetchAsText(SDBDataSet& data_set) {
    data_set.Clear();
    if (!sqlText.IsEmpty()) {
        data_set.SetSqlText(sqlText);
    }
    m_rows = 0;
    if (m_columns.empty()) {
        return true;
    }
    const int column = data_set.AddColumn(DSV_TEXT, u"Text");
    const int row = data_set.AddRow();
    data_set.InitBinary(row, column);
    while (FetchRow(/*trim=*/false)) {
        for (const auto& record : m_columns) {
            if (record->kind == DSV_TEXT && record->TextUnits() > 0) {
                data_set.AppendText(record->Text(), record->TextUnits());
            }
        }
    }
    data_set.AppendEmptyText();
    return true;
}

// ---- Current-row getters -------------------------------------------------------------

int CODBCDynamic::GetRowCount() {
    return m_rows;
}

int CODBCDynamic::GetColumnCount() {
    return static_cast<int>(m_columns.size());
}

CString CODBCDynamic::GetColumnName(int index) {
    return CString(ColumnAt(index + 1).name.GetText());
}

std::int32_t CODBCDynamic::GetAsInt(int column) {
    const SODBCBinding& record = ColumnAt(column);
    if (record.IsNull()) {
        throw DBException();
    }
    if (record.kind == DSV_INT) {
        return record.Value<std::int32_t>();
    }
    if (record.kind == DSV_INT64) {
        return static_cast<std::int32_t>(record.Value<std::int64_t>());
    }
    throw DBException();
}

std::int64_t CODBCDynamic::GetAsInt64(int column) {
    const SODBCBinding& record = ColumnAt(column);
    if (record.IsNull()) {
        throw DBException();
    }
    if (record.kind == DSV_INT64) {
        return record.Value<std::int64_t>();
    }
    if (record.kind == DSV_INT) {
        return record.Value<std::int32_t>();
    }
    throw DBException();
}

double CODBCDynamic::GetAsDouble(int column) {
    const SODBCBinding& record = ColumnAt(column);
    if (record.IsNull()) {
        throw DBException();
    }
    switch (record.kind) {
    case DSV_INT:
        return record.Value<std::int32_t>();
    case DSV_INT64:
        return static_cast<double>(record.Value<std::int64_t>());
    case DSV_DOUBLE:
        return record.Value<double>();
    case DSV_DATETIME:
        return ToDateTime(record.Value<SQL_TIMESTAMP_STRUCT>(), IsTimeOnly(record.sql_type)).ToOleDate();
    default:
        throw DBException();
    }
}

CString CODBCDynamic::GetAsString(int column) {
    const SODBCBinding& record = ColumnAt(column);
    if (record.kind != DSV_TEXT) {
        throw DBException();
    }
    if (record.IsNull()) {
        return CString();
    }
    return CString(record.Text(), record.TextUnits());
}

bool CODBCDynamic::IsNull(int column) {
    return ColumnAt(column).IsNull();
}

// ---- Control ---------------------------------------------------------------------------

const char16_t* CODBCDynamic::Control(int code, int option, const char16_t* text1, const char16_t*, const char16_t*) {
    resultText.Empty();
    if (code == DBCTL_TIMESTAMP_AS_TEXT) {
        m_timestamps_as_text.store(text1 != nullptr, std::memory_order_relaxed);
        return resultText;
    }
    if (m_connection == nullptr) {
        return code == DBCTL_SET_CATALOG || code == DBCTL_CATALOG_SUPPORT ? nullptr : resultText.GetString();
    }
    switch (code) {
    case DBCTL_SERVER_VERSION: {
        CString name;
        CString version;
        m_driver.GetInfoText(m_connection, SQL_DBMS_NAME, name);
        m_driver.GetInfoText(m_connection, SQL_DBMS_VER, version);
        resultText = name;
        resultText += u" V";
        resultText += version;
        return resultText;
    }
    case DBCTL_SET_CATALOG: {
        const SQLRETURN rc = m_driver.SetConnectAttrText(m_connection, SQL_ATTR_CURRENT_CATALOG, text1);
        if (rc == SQL_ERROR) {
            CollectDiagnostics(rc, SQL_HANDLE_DBC, m_connection);
            return nullptr;
        }
        return resultText;
    }
    case DBCTL_GET_CATALOG:
        m_driver.GetConnectAttrText(m_connection, SQL_ATTR_CURRENT_CATALOG, resultText);
        return resultText;
    case DBCTL_TRANSACTION_MODE: {
        const SQLULEN autocommit = (option & kConnectionOptionAutocommit) != 0 ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        m_driver.SetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(autocommit),
                                SQL_IS_UINTEGER);
        return resultText;
    }
    case DBCTL_CATALOG_SUPPORT: {
        CString answer;
        m_driver.GetInfoText(m_connection, SQL_CATALOG_NAME, answer);
        return !answer.IsEmpty() && answer[0] == u'Y' ? u"Y" : nullptr;
    }
    case DBCTL_COMMIT:
        m_driver.EndTran(SQL_HANDLE_DBC, m_connection, SQL_COMMIT);
        return resultText;
    default:
        return resultText;
    }
}
