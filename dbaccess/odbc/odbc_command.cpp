#include "dbaccess/odbc/odbc_command.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dbaccess/data_set.h"
#include "dbaccess/db_backends.h"
#include "dbaccess/odbc/odbc_command_internal.h"
#include "dbaccess/odbc/odbc_discovery.h"
#include "dbaccess/odbc/sqlite_row_classes.h"
#include "dbaccess/password_change_prompt.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "foundation/string_functions.h"
#include "platform/core/dynamic_library.h"
#include "platform/core/number_text.h"
#include "platform/core/process_info.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

using odbc_command_detail::kMostRowsetRows;
using odbc_command_detail::SplitAt;

namespace {

// SQLMoreResults failing this many times in a row ends the statement, so
// that a dead connection cannot keep a script asking for the next result.
constexpr int kMostMoreResultsErrors = 16;

// Between the driver's cancels of one execute that goes on (see Cancel).
constexpr std::chrono::milliseconds kFirstCancelPause{20};
constexpr std::chrono::milliseconds kFirstServerCancelPause{1000};
constexpr std::chrono::milliseconds kLongestCancelPause{4000};
// Diagnostic records read per call, against a driver reporting nonsense.
constexpr SQLINTEGER kMostDiagnosticRecords = 256;

constexpr const char16_t* kNoColumnName = u"No Column Name";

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

// SQLite counts every allocation of every connection in the process under
// one lock (its memory statistics, on unless turned off before the library
// starts, which its first connection does). The SQLite driver allocates for
// every value, so two connections fetching at once (the data compare's two
// sides, two query windows) spend much of their time waiting on each other.
// Nothing here reads the statistics. A library started already refuses the
// setting, and nothing changes.
void QuietSqliteMemoryStatistics() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int kSqliteConfigMemStatus = 9;
        // Kept loaded: it is the library the driver binds to.
        static KDynamicLibrary library;
        if (!library.Open(std::string("libsqlite3.so.0"))) {
            return;
        }
        using FnConfig = int (*)(int, ...);
        if (auto* config = reinterpret_cast<FnConfig>(library.GetSymbol("sqlite3_config"))) {
            config(kSqliteConfigMemStatus, 0);
        }
    });
}

// The library's settings first: watching its connections starts it.
void PrepareSqliteLibrary() {
    QuietSqliteMemoryStatistics();
    sqlite_rows::WatchConnections();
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

// Where the catalog call's argument at `at` ends: its ',' or ')', or the
// end of the text.
int ArgumentEnd(const CString& call, int at) {
    while (at < call.GetLength() && call[at] != u',' && call[at] != u')') {
        ++at;
    }
    return at;
}

// The '...' literal at `at` into `text`, each doubled quote read as one;
// returns the position after its closing quote (the end of an unclosed one).
int ReadQuotedArgument(const CString& call, int at, CString& text) {
    text.Empty();
    for (++at; at < call.GetLength(); ++at) {
        if (call[at] == u'\'') {
            if (at + 1 >= call.GetLength() || call[at + 1] != u'\'') {
                return at + 1;
            }
            ++at;
        }
        text.AppendChar(call[at]);
    }
    return at;
}

// Whether a MariaDB statement is a CREATE: its first word past blanks,
// comments and the opener of an executable comment, whose text the server
// runs (a dump writes "/*!50003 CREATE*/ /*!50017 DEFINER=...*/ /*!50003
// TRIGGER ..."). A word inside a plain comment is no statement's.
bool IsMariaDbCreate(std::u16string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::u16string_view rest = text.substr(at);
        if (IsWhiteSpace(rest[0])) {
            ++at;
        } else if (rest[0] == u'#' || (rest.starts_with(u"--") && (rest.size() == 2 || IsWhiteSpace(rest[2])))) {
            const std::size_t end = text.find(u'\n', at);
            at = end == std::u16string_view::npos ? text.size() : end + 1;
        } else if (rest.starts_with(u"/*!")) {
            at += 3;
            while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
                ++at;
            }
        } else if (rest.starts_with(u"/*")) {
            const std::size_t end = text.find(u"*/", at + 2);
            at = end == std::u16string_view::npos ? text.size() : end + 2;
        } else {
            break;
        }
    }
    constexpr std::u16string_view kCreate = u"CREATE";
    return text.size() - at >= kCreate.size() && EqualsNoCaseView(text.substr(at, kCreate.size()), kCreate);
}

} // namespace

std::vector<CString> odbc_command_detail::SplitAt(const CString& text, char16_t separator) {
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

// ---- Free helpers ------------------------------------------------------------------

// An argument is NULL, a '...' literal (a doubled quote inside stands for
// one) or a bare text up to the next ',' or ')'. Names reach the call as
// literals, so a name holding ',', ')' or a quote stays one whole argument;
// the bare form serves the patterns and empty arguments typed by hand.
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
    const int length = all.GetLength();
    int at = open + 1;
    bool after_comma = false; // a comma stands before: an argument follows, if only an empty one
    for (SOdbcCatalogArgument& argument : arguments) {
        while (at < length && IsWhiteSpace(all[at])) {
            ++at;
        }
        if (at >= length || (all[at] == u')' && !after_comma)) {
            break;
        }
        if (all[at] == u'\'') {
            at = ReadQuotedArgument(all, at, argument.text);
            argument.is_null = false;
        } else {
            const int end = ArgumentEnd(all, at);
            CString part = all.Mid(at, end - at);
            part.Trim();
            at = end;
            if (part.CompareNoCase(u"NULL") != 0) {
                argument.is_null = false;
                argument.text = part;
            }
        }
        argument.text = argument.text.Left(kMostCatalogArgumentChars);
        at = ArgumentEnd(all, at);
        after_comma = at < length && all[at] == u',';
        if (!after_comma) {
            break;
        }
        ++at;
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
            m_loaded_directly =
                LoadCandidate(ResolveDriverFile(option_driver), /*report_as_error=*/false) ||
                LoadCandidate(program_folder + u"Drivers/" + option_driver, /*report_as_error=*/false) ||
                LoadCandidate(GetInstalledDriverFile(option_driver), /*report_as_error=*/false);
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
                    m_loaded_directly =
                        LoadCandidate(program_folder + entry, /*report_as_error=*/false) ||
                        LoadCandidate(program_folder + u"Drivers/" + entry, /*report_as_error=*/false) ||
                        LoadCandidate(ResolveDriverFile(entry), /*report_as_error=*/false);
                    continue;
                }
                const CString name = FindInstalledDriver(entry);
                const CString file = GetInstalledDriverFile(name);
                if (!file.IsEmpty()) {
                    KLog(kLogInformation) << u"Loading ODBC driver: " << name;
                    m_loaded_directly = LoadCandidate(file, /*report_as_error=*/false);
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
    connectionLost = false;
    const CString server_text(server);
    const CString database_text(database);
    const CString user_text(user);
    const CString options_text(options);
    const bool is_data_source = IsDataSourceOfDrivers(server_text, m_driver_list);
    if (!LoadDriverLibrary(options_text, is_data_source)) {
        return false;
    }
    if (m_family == EOdbcDriverFamily::Sqlite3) {
        // A driver loaded directly may start SQLite as its environment is made.
        PrepareSqliteLibrary();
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
    SetLoginTimeout();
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
    SetCancelStatement(statement);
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

// Without a bound a driver waits as long as the network lets it for a server
// that took the connection and never answers. A driver that does not take the
// attribute says so and connects with its own default: nothing to report.
// The connection timeout stays the driver's: some drivers read it as the
// bound of every later request, which would end a long statement.
void CODBCDynamic::SetLoginTimeout() {
    if (loginTimeoutSeconds <= 0) {
        return;
    }
    const auto seconds = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds));
    m_driver.SetConnectAttr(m_connection, SQL_ATTR_LOGIN_TIMEOUT, seconds, SQL_IS_UINTEGER);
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
    if (m_family == EOdbcDriverFamily::Sqlite3) {
        PrepareSqliteLibrary();
    }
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
    SetCancelStatement(nullptr);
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
        SetCancelStatement(nullptr);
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
    ++m_execute_count;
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
    m_executed_text = statement;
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

    if (!BeginExecuting()) {
        if (!quiet) {
            ReportCancel();
        }
        return false;
    }
    SQLRETURN rc;
    if (!statement.IsEmpty() && statement[0] == u'=') {
        EOdbcCatalogCall call = EOdbcCatalogCall::None;
        SOdbcCatalogArgument arguments[3];
        if (!ParseCatalogCall(statement, call, arguments)) {
            EndExecuting();
            if (!quiet) {
                AddMessage(u"A catalog call needs its arguments in parentheses: " + statement, nullptr, 1, 0);
            }
            return false;
        }
        if (call == EOdbcCatalogCall::None) {
            rc = m_driver.ExecDirect(m_statement, statement.Mid(1));
        } else if (!m_driver.HasCatalogCall(call)) {
            EndExecuting();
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
    EndExecuting();
    if (!quiet) {
        CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
    }
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
        return false;
    }
    m_statement_open = true;
    m_first_fetch = true;
    // MariaDB Connector/ODBC 3.1 crashes in SQLMoreResults after a CREATE
    // whose body holds several ';' (a procedure, a trigger). A CREATE has
    // no further results anyway.
    m_no_more_results = m_family == EOdbcDriverFamily::MariaDb && IsMariaDbCreate(statement.View());
    return rc == SQL_NO_DATA || DescribeColumns(/*describe=*/true);
}

bool CODBCDynamic::CloseStatement(bool forget_parameters) {
    bool ends_cancelled = false;
    {
        std::lock_guard lock(m_cancel_mutex);
        ends_cancelled = m_cancel_seen.exchange(false, std::memory_order_relaxed);
        if (ends_cancelled) {
            m_cancelled.store(false, std::memory_order_release);
        }
    }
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
    if (ends_cancelled) {
        EndCancelledTransaction();
    }
    return odbc::Succeeded(rc);
}

void CODBCDynamic::CloseCursor() {
    CloseStatement(/*forget_parameters=*/true);
}

void CODBCDynamic::ForgetColumns() {
    UndoBinding();
    m_columns.clear();
}

// Where the server says a column's values come from: psqlodbc names the
// base table and its schema, the MariaDB and SQLite3 drivers the base table
// and its database as the catalog. Edits of a result name that table rather
// than one found by its bare name.
void CODBCDynamic::ReadBaseTable(SQLUSMALLINT number, SODBCBinding& record) {
    if (!odbc::Succeeded(m_driver.ColAttributeText(m_statement, number, SQL_DESC_BASE_TABLE_NAME, record.base_table)) ||
        record.base_table.IsEmpty()) {
        record.base_table.Empty();
        return;
    }
    if (!odbc::Succeeded(m_driver.ColAttributeText(m_statement, number, SQL_DESC_SCHEMA_NAME, record.base_owner)) ||
        record.base_owner.IsEmpty()) {
        if (!odbc::Succeeded(
                m_driver.ColAttributeText(m_statement, number, SQL_DESC_CATALOG_NAME, record.base_owner))) {
            record.base_owner.Empty();
        }
    }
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
    bool needs_zone = false;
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
        ReadBaseTable(number, *record);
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
        record->typed_by_value = m_family == EOdbcDriverFamily::Sqlite3 && IsUntypedSqliteExpression(*record);
        ChooseValueType(*record, text_c_type);
        // SQLite keeps every integer in 64 bits, whatever its column was
        // declared as; its driver calls INTEGER a 32-bit type, and a larger
        // value read as one comes out cut.
        if (m_family == EOdbcDriverFamily::Sqlite3 && record->kind == DSV_INT) {
            record->kind = DSV_INT64;
            record->c_type = SQL_C_SBIGINT;
            record->flags &= ~kColumnUnsigned;
        }
        // These servers' dates and times reach beyond what a date-time holds
        // (infinities, eras, 24:00:00, times past a day or below zero, zero
        // dates): kept as their text, as the server writes it.
        const bool server_family = m_family == EOdbcDriverFamily::PostgreSql || m_family == EOdbcDriverFamily::MariaDb;
        if (server_family && record->kind == DSV_DATETIME) {
            KeepDateTimeAsText(*record, text_c_type);
            if (m_family == EOdbcDriverFamily::PostgreSql) {
                const bool with_zone = EqualsNoCase(record->type_name, u"TIMESTAMPTZ");
                record->repair = with_zone ? EValueRepair::PgTimestampTz : EValueRepair::PgDateTime;
                needs_zone = needs_zone || with_zone;
            }
        }
        if (m_family == EOdbcDriverFamily::Sqlite3) {
            HoldSqliteDecimalAsText(*record, text_c_type);
            ReadSqliteIntegersAsText(*record);
        } else if (m_family == EOdbcDriverFamily::PostgreSql) {
            KeepPgMoneyAsText(*record, text_c_type);
        } else if (m_family == EOdbcDriverFamily::MariaDb) {
            KeepMariaDbBinaryAsBytes(*record);
        }
        // Byte strings as literals these servers read at any length: MariaDB
        // takes 0x.. but not the empty 0x, PostgreSQL neither.
        if (m_family == EOdbcDriverFamily::PostgreSql && record->kind == DSV_BINARY) {
            record->flags |= kColumnBinaryHexDecode;
        } else if (m_family == EOdbcDriverFamily::MariaDb && (record->flags & kColumnHexText) != 0) {
            record->flags |= kColumnBinaryXLiteral;
        }
        m_columns.push_back(std::move(record));
    }
    if (m_family == EOdbcDriverFamily::Sqlite3) {
        KeepSqliteIntegerTextWhereSure();
    }
    m_zone_suffix = needs_zone ? ReadPgZoneSuffix() : CString();
    return true;
}

// SQLite stores a text of an integer's digits as the INTEGER in a table
// column of integer or numeric affinity, so such a column's digits are an
// INTEGER's without asking. A result column names its table column (origin
// and declared type) and may still hand over what no such column stored:
// another arm of a compound SELECT (the leftmost arm names the result's
// columns, in a view, a subquery or a common table expression as well), or
// a virtual table, whose declared types convert nothing. Where the
// statement holds no compound, names no view and the column's table is an
// ordinary one, its digits are read as they are; elsewhere the column is
// bound as a number and SQLite asked about each value's class.
void CODBCDynamic::KeepSqliteIntegerTextWhereSure() {
    std::vector<SODBCBinding*> integer_texts;
    std::vector<CString> tables;
    for (auto& record : m_columns) {
        if (!IsIntegerText(*record)) {
            continue;
        }
        integer_texts.push_back(record.get());
        if (!record->base_table.IsEmpty()) {
            tables.push_back(record->base_table);
        }
    }
    if (integer_texts.empty()) {
        return;
    }
    const std::u16string_view sql = m_executed_text.View();
    std::vector<std::pair<CString, CString>> listed;
    bool statement_sure = !tables.empty() && !MayHoldSqliteCompound(sql);
    // Cancelled like the statement: a Stop interrupts SQLite's reading, and
    // the columns then take the road that asks.
    if (statement_sure && BeginExecuting()) {
        statement_sure = ReadSqliteTableList(tables, listed);
        EndExecuting();
    } else {
        statement_sure = false;
    }
    for (const auto& [name, type] : listed) {
        statement_sure = statement_sure && !(type == u"view" && HasSqlWord(sql, name.View()));
    }
    for (SODBCBinding* record : integer_texts) {
        bool sure = statement_sure && HasSqliteIntegerAffinity(record->type_name.View());
        bool found = false;
        for (const auto& [name, type] : listed) {
            if (EqualsNoCaseView(name.View(), record->base_table.View())) {
                found = true;
                sure = sure && type == u"table";
            }
        }
        if (!sure || !found) {
            record->c_type = SQL_C_SBIGINT;
        }
    }
}

bool CODBCDynamic::ReadSqliteTableList(const std::vector<CString>& tables,
                                       std::vector<std::pair<CString, CString>>& listed) {
    constexpr SQLLEN kMostNameBytes = 1024;
    CString query(u"SELECT name, type FROM pragma_table_list WHERE type = 'view' OR name IN (");
    for (std::size_t index = 0; index < tables.size(); ++index) {
        CString quoted(tables[index]);
        quoted.Replace(u"'", u"''");
        query += index > 0 ? u", '" : u"'";
        query += quoted;
        query += u"'";
    }
    query += u")";
    SQLHSTMT statement = nullptr;
    if (!odbc::Succeeded(m_driver.AllocHandle(SQL_HANDLE_STMT, m_connection, &statement))) {
        return false;
    }
    bool read = odbc::Succeeded(m_driver.ExecDirect(statement, query));
    while (read) {
        const SQLRETURN rc = m_driver.Fetch(statement);
        if (rc == SQL_NO_DATA) {
            break;
        }
        char name[kMostNameBytes] = {};
        char type[kMostNameBytes] = {};
        SQLLEN name_bytes = 0;
        SQLLEN type_bytes = 0;
        // A name too long for the room would be read cut: a view's would
        // then be missed, so SQLite is taken to say nothing.
        read = odbc::Succeeded(rc) &&
               odbc::Succeeded(m_driver.GetData(statement, 1, SQL_C_CHAR, name, sizeof(name), &name_bytes)) &&
               odbc::Succeeded(m_driver.GetData(statement, 2, SQL_C_CHAR, type, sizeof(type), &type_bytes)) &&
               name_bytes >= 0 && name_bytes < kMostNameBytes && type_bytes >= 0 && type_bytes < kMostNameBytes;
        if (read) {
            listed.emplace_back(CString(Utf8ToUtf16(name).c_str()), CString(Utf8ToUtf16(type).c_str()));
        }
    }
    m_driver.FreeHandle(SQL_HANDLE_STMT, statement);
    return read;
}

CString CODBCDynamic::ReadPgZoneSuffix() {
    constexpr int kMostZoneChars = 128;
    SQLHSTMT statement = nullptr;
    if (!odbc::Succeeded(m_driver.AllocHandle(SQL_HANDLE_STMT, m_connection, &statement))) {
        return CString();
    }
    CString zone;
    SQLLEN indicator = 0;
    if (odbc::Succeeded(m_driver.ExecDirect(statement, CString(u"SHOW TimeZone"))) &&
        odbc::Succeeded(m_driver.Fetch(statement))) {
        if (TextCType() == SQL_C_WCHAR) {
            char16_t text[kMostZoneChars] = {};
            if (odbc::Succeeded(m_driver.GetData(statement, 1, SQL_C_WCHAR, text, sizeof(text), &indicator)) &&
                indicator > 0) {
                zone = text;
            }
        } else {
            char text[kMostZoneChars] = {};
            if (odbc::Succeeded(m_driver.GetData(statement, 1, SQL_C_CHAR, text, sizeof(text), &indicator)) &&
                indicator > 0) {
                zone = CString(Utf8ToUtf16(text).c_str());
            }
        }
    }
    m_driver.FreeHandle(SQL_HANDLE_STMT, statement);
    if (zone.IsEmpty()) {
        return zone;
    }
    // The zones that are UTC by every name: the offset as psql shows it.
    static constexpr const char16_t* kUtcZones[] = {u"UTC",  u"Etc/UTC", u"UCT",       u"Etc/UCT",
                                                    u"GMT",  u"Etc/GMT", u"Universal", u"Etc/Universal",
                                                    u"Zulu", u"Etc/Zulu"};
    for (const char16_t* utc : kUtcZones) {
        if (zone.CompareNoCase(utc) == 0) {
            return CString(u"+00");
        }
    }
    return CString(u" ") + zone;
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
        m_first_fetch = true;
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

// The PostgreSQL driver runs a query inside a transaction of its own (the
// cursor it fetches in blocks through); a cancel that lands among its own
// steps leaves that transaction failed, and every statement after it would
// fail too. In auto-commit mode no transaction is the user's: it is rolled
// back.
void CODBCDynamic::EndCancelledTransaction() {
    SQLULEN autocommit = SQL_AUTOCOMMIT_OFF;
    if (m_family != EOdbcDriverFamily::PostgreSql ||
        !odbc::Succeeded(m_driver.GetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, &autocommit)) ||
        autocommit != SQL_AUTOCOMMIT_ON) {
        return;
    }
    // As text: the driver believes no transaction open and would not end it.
    // Nothing is said: with none left open the server only warns.
    m_driver.ExecDirect(m_statement, CString(u"ROLLBACK"));
    m_driver.FreeStmt(m_statement, SQL_CLOSE);
}

// A cancel that comes before the statement reaches the server (or, with
// SQLite, before it starts stepping) does nothing: it is asked again, with
// growing pauses, while the same execute goes on.
bool CODBCDynamic::Cancel() {
    std::unique_lock lock(m_cancel_mutex);
    if (m_cancelled.exchange(true, std::memory_order_acq_rel)) {
        return true;
    }
    if (m_executing) {
        m_cancel_seen.store(true, std::memory_order_relaxed);
    }
    const SQLHSTMT statement = m_cancel_statement.load(std::memory_order_acquire);
    if (statement == nullptr) {
        return false;
    }
    if (!m_executing) {
        // The flag alone ends the fetch: the row loop checks it before
        // every row, and an execute that has not begun is refused.
        return m_cancel_only_while_executing || m_driver.Cancel(statement) == SQL_SUCCESS;
    }
    const std::uint64_t serial = m_execute_serial;
    const auto ended = [this, serial] { return !m_executing || m_execute_serial != serial; };
    // A server ends a cancelled statement within moments; asked again soon,
    // the second cancel could reach the driver's own clean-up after the first
    // (closing its cursor's transaction) and leave the session's transaction
    // failed.
    const auto first_pause = m_cancel_only_while_executing ? kFirstCancelPause : kFirstServerCancelPause;
    for (auto pause = first_pause;; pause = std::min(pause * 2, kLongestCancelPause)) {
        if (m_driver.Cancel(statement) != SQL_SUCCESS) {
            return false;
        }
        if (m_executing_ended.wait_for(lock, pause, ended)) {
            return true;
        }
    }
}

bool CODBCDynamic::BeginExecuting() {
    std::lock_guard lock(m_cancel_mutex);
    m_executing = !IsCancelled();
    m_execute_serial += m_executing ? 1 : 0;
    return m_executing;
}

void CODBCDynamic::EndExecuting() {
    // Waits for a cancel still inside the driver: the statement is the
    // worker's again only after it.
    std::lock_guard lock(m_cancel_mutex);
    m_executing = false;
    m_executing_ended.notify_all();
}

void CODBCDynamic::SetCancelStatement(SQLHSTMT statement) {
    std::lock_guard lock(m_cancel_mutex);
    m_cancel_statement.store(statement, std::memory_order_release);
    m_cancel_only_while_executing = m_family == EOdbcDriverFamily::Sqlite3;
}

void CODBCDynamic::ReportCancel() {
    if (IsCancelled() && !m_cancel_reported) {
        m_cancel_reported = true;
        AddMessage(LangText(u"QueryCancelled"), nullptr, 1, 0);
    }
}

bool CODBCDynamic::IsCancelled() {
    if (!m_cancelled.load(std::memory_order_acquire)) {
        return false;
    }
    m_cancel_seen.store(true, std::memory_order_relaxed);
    return true;
}

// Without the lock: no request runs, so no cancel can come for one, and the
// window thread calling this must not wait behind a driver's cancel of the
// request before.
void CODBCDynamic::ClearCancel() {
    m_cancelled.store(false, std::memory_order_release);
    m_cancel_seen.store(false, std::memory_order_relaxed);
}

// ---- Diagnostics -------------------------------------------------------------------

void CODBCDynamic::CollectDiagnostics(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle,
                                      const char16_t* skip_state) {
    ReportCancel();
    if (rc == SQL_SUCCESS || (rc == SQL_NO_DATA && m_dbms_type != DBMS_SQL_SERVER)) {
        return;
    }
    if (rc == SQL_INVALID_HANDLE) {
        AddMessage(u"The ODBC driver reported an invalid handle", nullptr, 1, 0);
        return;
    }
    CollectRecords(rc, handle_type, handle, skip_state);
}

namespace {

// The diagnostics that say the session is gone. SQLSTATE class 08 is the
// standard's "connection exception", and every driver gives it from the
// second statement on; the first statement after the loss tells it in the
// driver's own terms:
//   psqlodbc: the server's own state (57P01 when an administrator or a
//     shutdown ended the session, 57P02 after a crash of another backend,
//     57P05 for an idle session timed out);
//   MariaDB Connector/ODBC: HY000 with the client library's number (2006
//     server gone, 2013 and 2055 lost during a query, 5013 and 5014 a read or
//     write on a closed socket) or the server's (1927 connection killed,
//     1053 shutdown in progress).
bool IsConnectionLostDiagnostic(const CString& state, SQLINTEGER native, EOdbcDriverFamily family) {
    if (state.GetLength() >= 2 && state[0] == u'0' && state[1] == u'8') {
        return true;
    }
    switch (family) {
    case EOdbcDriverFamily::PostgreSql:
        return state == u"57P01" || state == u"57P02" || state == u"57P05";
    case EOdbcDriverFamily::MariaDb:
        for (SQLINTEGER lost : {1053, 1927, 2006, 2013, 2055, 5013, 5014}) {
            if (native == lost) {
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

} // namespace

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
        // libpq ends its messages with a line end, which would leave the
        // number and state below on a line of their own.
        message.TrimRight();
        const int line = FindMessageLine(message);
        int error = rc == SQL_ERROR ? 1 : 0;
        int message_line = line > 0 ? line : 1;

        SQLINTEGER native = 0;
        m_driver.GetDiagNumber(handle_type, handle, record, SQL_DIAG_NATIVE, &native);
        // psqlodbc gives -1 where the server sent no code (a NOTICE, a
        // WARNING): no error number to name.
        if (native != 0 && !(native == -1 && m_family == EOdbcDriverFamily::PostgreSql)) {
            message.AppendFormat(u". Error %d", native);
        }
        CString state;
        m_driver.GetDiagText(handle_type, handle, record, SQL_DIAG_SQLSTATE, state);
        if (IsConnectionLostDiagnostic(state, native, m_family)) {
            connectionLost = true;
        }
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
            // 0xFFFF is the driver's own error, which has no line in the script.
            server_line &= 0xFFFF;
            if (server_line != 0 && server_line != 0xFFFF) {
                message.AppendFormat(u". Line %d.", server_line);
                if (procedure.IsEmpty()) {
                    message_line = server_line;
                }
            }
        }
        AddMessage(message, nullptr, error, message_line);
    }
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
    case DBCTL_ROLLBACK:
        m_driver.EndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
        return resultText;
    default:
        return resultText;
    }
}
