/*
 * Runs statements through the DB2 call-level interface on one connection handle and one statement
 * handle, which Connect allocates and FreeHandles gives back. Execute closes what the last
 * statement left, turns named parameters into markers, runs the text and describes the result
 * columns; MoreResults then steps through the results and finally tells whether output parameters
 * wait to be read. Return codes go to CollectDiagnostics, which turns the client's records into
 * messages. The worker and a cancelling thread share the statement handle, the executing flag and
 * the cancel marks under m_cancel_mutex, which is not held while a statement executes.
 */
#include "dbaccess/db2/db2_command.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "dbaccess/backends_unavailable.h"
#include "dbaccess/data_set.h"
#include "dbaccess/db_backends.h"
#include "dbaccess/odbc/odbc_connection_text.h"
#include "dbaccess/odbc/odbc_parameter_scan.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "foundation/string_functions.h"
#include "platform/core/window_thread.h"

namespace {

constexpr const char16_t* kiSeriesDriver = u"iSeries Access ODBC Driver";
// SQL_DIAG_NATIVE codes that carry nothing worth showing: "no row" (100)
// and the warning that a routine returned one (462).
constexpr SQLINTEGER kSilentNativeNoRow = 100;
constexpr SQLINTEGER kSilentNativeRoutineWarning = 462;
// A cancel the client met before it was inside the statement is tried again,
// this long apart, while the statement still runs.
constexpr auto kCancelRetryPause = std::chrono::milliseconds(200);
// The first call counts as a try, so at most 24 pauses of 200 ms follow: Cancel gives up after
// about 4.8 seconds plus the time of the calls.
constexpr int kCancelTries = 25;

// A null value still writes its keyword: a null user gives ";UID=" with nothing after it. Quoting
// keeps a ';' inside a password from ending the value early.
void AppendAttribute(CString& text, const char16_t* prefix, const char16_t* value) {
    text += prefix;
    if (value != nullptr) {
        text += QuoteConnectionValue(value);
    }
}

} // namespace

std::unique_ptr<CDbCommand> CreateDb2Command(DBMS_TYPE dbms_type, int connection_options) {
    return std::make_unique<CDB2cli>(dbms_type, connection_options);
}

// ---- Texts ----------------------------------------------------------------------------

SDB2ConnectRequest BuildDB2ConnectRequest(int mode, const char16_t* server, const char16_t* user,
                                          const char16_t* password, const char16_t* options) {
    SDB2ConnectRequest request;
    const CString server_text(server);
    const bool has_options = options != nullptr && *options != u'\0';
    if (mode == 1) {
        request.text = u"DRIVER={";
        request.text += kiSeriesDriver;
        request.text += u"}";
        // The server goes in whole in this mode; a ':' in it is not taken as the start of a port.
        AppendAttribute(request.text, u";SYSTEM=", server);
    } else if (!has_options && server_text.Find(u':') < 0) {
        request.use_connect = true;
        request.logged = CString(u"SQLConnect: ") + server_text;
        // No user or password is put in the request here: Connect hands them to SQLConnect as
        // separate arguments.
        return request;
    } else {
        const int colon = server_text.Find(u':');
        request.text = u"HOSTNAME=";
        if (colon < 0) {
            request.text += QuoteConnectionValue(server_text);
        } else {
            // The first colon divides the text: "host:50000" has it at 4, so Left(4) gives "host"
            // and Mid(5) gives "50000". Without a colon, which happens here only when there are
            // options, no PORT is written.
            request.text += QuoteConnectionValue(server_text.Left(colon));
            AppendAttribute(request.text, u";PORT=", server_text.Mid(colon + 1));
        }
        request.text += u";PROTOCOL=TCPIP";
    }
    AppendAttribute(request.text, u";UID=", user);
    AppendAttribute(request.text, u";PWD=", password);
    request.text += u";";
    if (has_options) {
        // Options are added as written, without quoting, because they are expected to be keyword
        // pairs already; the ';' before them closes the password.
        request.text += options;
    }
    request.logged = CString(u"SQLDriverConnect: ") + HideConnectionPassword(request.text);
    return request;
}

// Skips one bracketed tag per round: for "[IBM][CLI Driver] SQL0204N" start goes from 0 to 5 to
// 17, and " SQL0204N" is left with its leading blank. A bracket that is never closed ends the loop
// and stays in the text.
CString RemoveDiagnosticTags(const CString& text) {
    int start = 0;
    while (start < text.GetLength() && text[start] == u'[') {
        const int close = text.Find(u']', start);
        if (close < 0) {
            break;
        }
        start = close + 1;
    }
    return start > 0 ? text.Mid(start) : text;
}

int DiagnosticLine(const CString& text) {
    constexpr std::u16string_view kMarker = u"LINE NUMBER=";
    const std::size_t found = text.View().find(kMarker);
    if (found == std::u16string_view::npos) {
        return 1;
    }
    int line = 0;
    bool any = false;
    for (std::size_t at = found + kMarker.size(); at < text.View().size(); ++at) {
        const char16_t ch = text.View()[at];
        // Checked before the multiplication, so the largest result is 100000000 * 10 + 9, which
        // still fits an int. Further digits are ignored.
        if (ch < u'0' || ch > u'9' || line > 100000000) {
            break;
        }
        line = line * 10 + (ch - u'0');
        any = true;
    }
    return any ? line : 1;
}

// ---- Life -----------------------------------------------------------------------------

CDB2cli::CDB2cli(DBMS_TYPE dbms_type, int connection_options)
    : m_dbms_type(dbms_type), m_env(CDB2Env::ModeOf(dbms_type, connection_options)) {
}

CDB2cli::~CDB2cli() {
    // During destruction a virtual call reaches this class's own Disconnect, so the handles are
    // freed while m_env still exists.
    Disconnect(true);
    m_env.FreeEnv();
}

int CDB2cli::GetDbmsType() {
    return m_dbms_type;
}

bool CDB2cli::Connect(const char16_t* server, const char16_t*, const char16_t* user, CString& password, const char16_t*,
                      const char16_t* options) {
    CheckNotWindowThread("the DB2 CLI client");
    connectionLost = false;
    // Going on would overwrite m_connection and lose the open handle; the caller has to disconnect
    // first.
    if (m_connection != nullptr) {
        AddMessage(u"Already connected", nullptr, 1, 0);
        return false;
    }
    CString error;
    if (!m_env.Load(error)) {
        AddMessage(error, nullptr, 1, 0);
        return false;
    }
    if (!m_env.Init()) {
        AddMessage(u"Unable to allocate Environment handle", nullptr, 1, 0);
        return false;
    }
    SQLHANDLE connection = nullptr;
    SQLRETURN rc = m_env.AllocHandle(SQL_HANDLE_DBC, m_env.GetEnv(), &connection);
    if (!odbc::Succeeded(rc) || connection == nullptr) {
        AddMessage(u"Unable to allocate Connection handle", nullptr, 1, 0);
        // A failed allocation leaves its diagnostics on the parent handle, which for a connection
        // is the environment.
        ReadDiagnostics(SQL_ERROR, SQL_HANDLE_ENV, m_env.GetEnv());
        return false;
    }
    m_connection = connection;
    // Bounds the wait for a server that takes the connection and never answers.
    if (loginTimeoutSeconds > 0) {
        // Has to be set before the connect call it limits. The number itself travels in the
        // pointer argument; zero or less leaves the client's own limit in place.
        m_env.SetConnectAttr(m_connection, SQL_ATTR_LOGIN_TIMEOUT,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);
    }

    const SDB2ConnectRequest request =
        BuildDB2ConnectRequest(m_env.GetMode(), server, user, password.GetString(), options);
    if (request.use_connect) {
        rc = m_env.Connect(m_connection, server, user, password.GetString());
    } else {
        rc = m_env.DriverConnect(m_connection, request.text);
    }
    m_logged_connection = request.logged;
    KLog(kLogInformation) << m_logged_connection;
    if (!odbc::Succeeded(rc)) {
        AddMessage(u"Unable connect to Data Source.", nullptr, 1, 0);
        // Read before Disconnect, which frees the connection handle that carries the records. The
        // messages outlive it, and m_connection is null again for another attempt.
        CollectDiagnostics(rc);
        Disconnect(false);
        return false;
    }
    SQLHANDLE statement = nullptr;
    rc = m_env.AllocHandle(SQL_HANDLE_STMT, m_connection, &statement);
    if (!odbc::Succeeded(rc) || statement == nullptr) {
        // A success code with a null handle would make CollectDiagnostics return without reading
        // any record, so it is passed on as an error.
        CollectDiagnostics(rc == SQL_SUCCESS ? SQL_ERROR : rc);
        Disconnect(false);
        return false;
    }
    {
        // Cancel may test the handle from another thread at any moment, so it is published under
        // the lock.
        std::lock_guard lock(m_cancel_mutex);
        m_statement = statement;
    }
    // Escape clauses reach the server as written.
    m_env.SetStmtAttr(m_statement, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0);
    return true;
}

// Frees in the order the client needs: transaction ended, statement, connection. The statement
// pointer is cleared under the lock before the handle is freed, so a Cancel already in the client
// finishes first and a later one finds null. Without a connection there is nothing to free, and a
// second call does nothing.
void CDB2cli::FreeHandles() {
    if (m_connection == nullptr) {
        return;
    }
    // Work not committed is rolled back, not left to the client's choice.
    m_env.EndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
    SQLHSTMT statement = nullptr;
    {
        std::lock_guard lock(m_cancel_mutex);
        statement = m_statement;
        m_statement = nullptr;
    }
    if (statement != nullptr) {
        m_env.FreeStmt(statement, SQL_CLOSE);
        m_env.FreeHandle(SQL_HANDLE_STMT, statement);
    }
    m_env.Disconnect(m_connection);
    m_env.FreeHandle(SQL_HANDLE_DBC, m_connection);
    m_connection = nullptr;
}

// The argument changes nothing here. The environment goes last because the connection belongs to
// it, and declared parameters go too, since the session they were kept for is over.
void CDB2cli::Disconnect(bool) {
    FreeHandles();
    m_columns.clear();
    m_parameters.clear();
    m_parameter_counter = 0;
    m_env.FreeEnv();
}

const char16_t* CDB2cli::Control(int code, int option, const char16_t* text1, const char16_t*, const char16_t*) {
    resultText.Empty();
    switch (code) {
    case DBCTL_SERVER_VERSION: {
        if (m_connection == nullptr) {
            return nullptr;
        }
        CString name;
        CString version;
        m_env.GetInfoText(m_connection, SQL_DBMS_NAME, name);
        // The name "DB2" and the version "11.05" give "DB2 V11.05". The pointer returned points
        // into resultText, which the next Control call empties.
        m_env.GetInfoText(m_connection, SQL_DBMS_VER, version);
        if (!name.IsEmpty()) {
            resultText = name;
        }
        resultText += u" V";
        resultText += version;
        return resultText.GetString();
    }
    case DBCTL_TIMESTAMP_AS_TEXT:
        // A null text1 turns the option off and any other text turns it on. Columns already
        // described keep their type; the next describe reads the new value.
        m_timestamps_as_text.store(text1 != nullptr, std::memory_order_relaxed);
        return nullptr;
    case DBCTL_TRANSACTION_MODE:
        // Without a connection the request is dropped, not kept for a later connect.
        if (m_connection != nullptr) {
            const SQLULEN autocommit =
                (option & kConnectionOptionAutocommit) != 0 ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
            m_env.SetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(autocommit), 0);
            // Bit 0x4000 of option selects uncommitted read; without it the session reads
            // committed rows only.
            const SQLULEN isolation = (option & 0x4000) != 0 ? SQL_TXN_READ_UNCOMMITTED : SQL_TXN_READ_COMMITTED;
            m_env.SetConnectAttr(m_connection, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(isolation), 0);
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// ---- Statements -----------------------------------------------------------------------

bool CDB2cli::Execute(const char16_t* text, int flags) {
    CheckNotWindowThread("the DB2 CLI client");
    const bool executed = ExecuteDirect(text, flags);
    // A failed statement is closed here unless the caller asked to keep it. DBEXEC_CLOSE closes
    // after success as well, which drops the results and the statement's own parameters.
    if ((flags & DBEXEC_CLOSE) != 0 || (!executed && (flags & DBEXEC_KEEP_ON_ERROR) == 0)) {
        CloseStatement(/*forget_parameters=*/true);
    }
    return executed;
}

bool CDB2cli::ExecuteDirect(const char16_t* text, int flags) {
    // A quiet run leaves sqlText and the messages of the user's statement as they are, binds no
    // parameters and does not report the outcome of the execute call.
    const bool quiet = (flags & DBEXEC_QUIET) != 0;
    if (!quiet) {
        sqlText = text;
        messages.clear();
    }
    if (m_statement == nullptr) {
        if (!quiet) {
            AddMessage(u"Not connected", nullptr, 1, 0);
        }
        return false;
    }
    // A cancel that came before the statement began ends it at once: the
    // close below keeps the mark, and IsCancelled marks it seen.
    if (IsCancelled()) {
        if (!quiet) {
            // With SQL_SUCCESS this can add the cancel message but reads no client records.
            CollectDiagnostics(SQL_SUCCESS);
        }
        return false;
    }
    // The parameters are kept, because the SetParameter calls for this statement have already been
    // made.
    if (!CloseStatement(/*forget_parameters=*/false)) {
        return false;
    }
    m_value_messages = 0;
    if (!quiet) {
        BindPendingParameters();
    }
    // Copied only now, because binding may have replaced the names in sqlText with markers.
    const CString statement = quiet ? CString(text) : sqlText;
    {
        std::lock_guard lock(m_cancel_mutex);
        m_executing = true;
    }
    // The lock is not held here: Cancel needs it to reach the client, and would otherwise wait for
    // the very statement it should end.
    const SQLRETURN rc = m_env.ExecDirect(m_statement, statement);
    {
        std::lock_guard lock(m_cancel_mutex);
        m_executing = false;
    }
    if (!quiet) {
        CollectDiagnostics(rc);
    }
    if (odbc::Succeeded(rc)) {
        return DescribeColumns(true);
    }
    // SQL_NO_DATA comes from an update or delete that touched no row, which is a success without
    // columns.
    return rc == SQL_NO_DATA;
}

// Each occurrence of a pending or declared parameter's name, outside
// literals and comments, becomes one marker bound to that parameter with
// its value now: a declared one is bound by every statement that names it,
// not only by the one its mark arrived with (the run splits ahead, so the
// marks of later statements arrive before the earlier ones run). Afterwards
// only output parameters stay pending, to be returned once the statement's
// results are read.
void CDB2cli::BindPendingParameters() {
    std::vector<CString> names;
    std::vector<std::size_t> indexes;
    for (std::size_t index = 0; index < m_parameters.size(); ++index) {
        m_parameters[index]->bound = false;
        if (m_parameters[index]->pending || m_parameters[index]->declared) {
            names.emplace_back(m_parameters[index]->name.GetString());
            // An occurrence's parameter counts within names, which leaves some parameters out, so
            // this table leads back to the record in m_parameters.
            indexes.push_back(index);
        }
    }
    if (names.empty()) {
        return;
    }
    const std::vector<SParameterOccurrence> occurrences =
        FindParameterOccurrences(sqlText.View(), names, SqlQuotingOf(m_dbms_type));
    // Markers count occurrences, not parameters: "?a + ?b + ?a" gives 1, 2 and 3, with ?a bound to
    // both 1 and 3 from the same record, whose number ends as 3.
    int marker = 0;
    for (const SParameterOccurrence& occurrence : occurrences) {
        SDB2Binding& record = *m_parameters[indexes[static_cast<std::size_t>(occurrence.parameter)]];
        record.number = ++marker;
        record.bound = true;
        // An output this statement names comes back after its results.
        record.pending = true;
        SetupBinding(record, /*bind=*/true);
    }
    for (const std::size_t index : indexes) {
        SDB2Binding& record = *m_parameters[index];
        // A declared parameter this text does not name keeps its pending mark for the later
        // statement that does.
        if (record.declared && !record.bound) {
            continue;
        }
        // Inputs have nothing to return. An output whose name has '_' as its second character,
        // such as "?_x", is bound but not returned either.
        if (record.direction == kParameterIn || (record.name.GetLength() > 1 && record.name[1] == u'_')) {
            record.pending = false;
        }
    }
    if (marker > 0) {
        // Replaced only after the loop, because the occurrences were found in the text as it was.
        sqlText = ReplaceParameterOccurrences(sqlText.View(), occurrences);
    }
}

void CDB2cli::SetupBinding(SDB2Binding& record, bool bind) {
    // A column is not bound to a buffer, since its value is fetched later with SQLGetData; only
    // the way to read it is chosen.
    if (!bind) {
        SetupDB2ColumnType(record, m_timestamps_as_text.load(std::memory_order_relaxed));
        return;
    }
    // The driver writes an output's length here. An empty text is bound as
    // empty, not as NULL.
    record.indicator = record.value_length;
    // The client keeps the addresses of the buffer and the indicator and uses them when the
    // statement runs. The record must therefore stay alive and in place until the parameters are
    // reset, which holding it by unique_ptr allows even if the vector grows.
    const SQLRETURN rc = m_env.BindParameter(m_statement, static_cast<SQLUSMALLINT>(record.number), record.direction,
                                             record.c_type, record.sql_type, record.column_size, record.decimal_digits,
                                             record.Data(), record.Capacity(), &record.indicator);
    if (!odbc::Succeeded(rc)) {
        CollectDiagnostics(rc);
        // Leaves ExecuteDirect before m_executing is set, so no statement is left marked as
        // running.
        throw DBException();
    }
}

// Drops the old columns and, when asked, describes those of the current result. With false the
// result is left without columns; a statement that returns no rows gets an empty list too, and
// still counts as success.
bool CDB2cli::DescribeColumns(bool describe) {
    if (!m_columns.empty()) {
        m_env.FreeStmt(m_statement, SQL_UNBIND);
        m_columns.clear();
    }
    if (!describe) {
        return true;
    }
    SQLSMALLINT count = 0;
    const SQLRETURN rc = m_env.NumResultCols(m_statement, &count);
    if (!odbc::Succeeded(rc)) {
        CollectDiagnostics(rc);
        return false;
    }
    for (SQLSMALLINT number = 1; number <= count; ++number) {
        auto record = std::make_unique<SDB2Binding>();
        record->Reset();
        SQLSMALLINT digits = 0;
        if (!odbc::Succeeded(m_env.DescribeCol(m_statement, static_cast<SQLUSMALLINT>(number), record->name,
                                               &record->sql_type, &record->column_size, &digits, &record->nullable))) {
            continue;
        }
        record->decimal_digits = digits;
        // The client counts columns from 1 and m_columns from 0. A column that could not be
        // described is left out, so the record keeps the client's number itself.
        record->number = number;
        if (record->name.IsEmpty()) {
            record->name = u"No Column Name";
        }
        m_env.ColAttributeText(m_statement, static_cast<SQLUSMALLINT>(number), SQL_DESC_TYPE_NAME, record->type_name);
        CString upper(record->type_name.View());
        upper.MakeUpper();
        record->type_name.Assign(upper.GetString());
        SQLLEN attribute = 0;
        if (odbc::Succeeded(m_env.ColAttributeNumber(m_statement, static_cast<SQLUSMALLINT>(number), SQL_DESC_UNSIGNED,
                                                     &attribute)) &&
            attribute == SQL_TRUE) {
            record->flags |= kColumnUnsigned;
        }
        attribute = 0;
        if (odbc::Succeeded(m_env.ColAttributeNumber(m_statement, static_cast<SQLUSMALLINT>(number),
                                                     SQL_DESC_AUTO_UNIQUE_VALUE, &attribute)) &&
            attribute == SQL_TRUE) {
            record->flags |= kColumnAutoIncrement;
        }
        // Comes after the type name and attribute flags are filled in, because it adds the size
        // suffix to the name and keeps those flags.
        SetupBinding(*record, /*bind=*/false);
        m_columns.push_back(std::move(record));
    }
    return true;
}

bool CDB2cli::MoreResults() {
    CheckNotWindowThread("the DB2 CLI client");
    if (m_statement == nullptr) {
        return false;
    }
    const SQLRETURN rc = m_env.MoreResults(m_statement);
    CollectDiagnostics(rc);
    if (odbc::Succeeded(rc)) {
        DescribeColumns(true);
        return true;
    }
    if (rc == SQL_NO_DATA) {
        // Outputs are complete once the client reports no more results. Resetting the bindings
        // leaves the values in the records, so the parameters are kept and true announces those
        // still to be read.
        CloseStatement(/*forget_parameters=*/false);
        return std::any_of(m_parameters.begin(), m_parameters.end(),
                           [](const auto& parameter) { return IsWaitingOutput(*parameter); });
    }
    // The caller fetches an empty result and sees the messages.
    DescribeColumns(false);
    return true;
}

void CDB2cli::ForgetStatementParameters() {
    // Destroys the records of inline parameters, so the client must have dropped their addresses
    // before: CloseStatement resets the bindings first.
    std::erase_if(m_parameters, [](const auto& parameter) { return !parameter->declared; });
    for (const auto& parameter : m_parameters) {
        parameter->bound = false;
    }
}

bool CDB2cli::CloseStatement(bool forget_parameters) {
    {
        std::lock_guard lock(m_cancel_mutex);
        // Only a cancel that has met a statement is cleared. One that arrived between statements
        // stays set, so the next ExecuteDirect finds it, marks it seen and ends at once; the close
        // after that clears it.
        if (m_cancel_seen) {
            m_cancelled.store(false, std::memory_order_release);
            m_cancel_seen = false;
        }
    }
    // Lets CollectDiagnostics report a cancel again for the next statement.
    m_cancel_reported = false;
    m_parameter_counter = 0;
    if (m_statement == nullptr) {
        m_columns.clear();
        if (forget_parameters) {
            ForgetStatementParameters();
        }
        return true;
    }
    // Has to come before the records are destroyed below, as the client still holds the addresses
    // of their buffers.
    m_env.FreeStmt(m_statement, SQL_RESET_PARAMS);
    m_env.FreeStmt(m_statement, SQL_UNBIND);
    m_columns.clear();
    if (forget_parameters) {
        ForgetStatementParameters();
    }
    // Closes the cursor but keeps the handle for the next statement. Its result alone decides what
    // this method returns.
    const SQLRETURN rc = m_env.FreeStmt(m_statement, SQL_CLOSE);
    CollectDiagnostics(rc);
    return odbc::Succeeded(rc);
}

void CDB2cli::CloseCursor() {
    CheckNotWindowThread("the DB2 CLI client");
    CloseStatement(/*forget_parameters=*/true);
}

// ---- Cancel ---------------------------------------------------------------------------

bool CDB2cli::Cancel() {
    std::unique_lock lock(m_cancel_mutex);
    // A cancel is already pending, so a repeated request reports success without calling the
    // client again.
    if (m_cancelled.exchange(true, std::memory_order_acq_rel)) {
        return true;
    }
    if (m_executing) {
        // The cancel belongs to the statement now running, so its close will clear the mark.
        // Otherwise the mark waits for the next statement.
        m_cancel_seen = true;
    }
    if (m_statement == nullptr) {
        // False says that nothing was interrupted, yet the mark stays set and will stop the next
        // statement.
        return false;
    }
    SQLRETURN rc = m_env.Cancel(m_statement);
    // A cancel that reached the client a moment before the statement did is
    // lost there: asked again while the statement runs.
    for (int attempt = 1; rc == SQL_SUCCESS && m_executing && attempt < kCancelTries; ++attempt) {
        // The worker needs this lock to clear m_executing or to free the handle, so it is given up
        // during the pause.
        lock.unlock();
        std::this_thread::sleep_for(kCancelRetryPause);
        lock.lock();
        // The statement may have ended, or its handle may have been freed, during the pause; both
        // are checked again before the handle is used.
        if (!m_executing || m_statement == nullptr) {
            break;
        }
        rc = m_env.Cancel(m_statement);
    }
    return rc == SQL_SUCCESS;
}

// Asking has an effect: a cancel found here is marked seen, and the next CloseStatement clears it.
// The common case, no cancel, takes no lock.
bool CDB2cli::IsCancelled() {
    if (!m_cancelled.load(std::memory_order_acquire)) {
        return false;
    }
    std::lock_guard lock(m_cancel_mutex);
    m_cancel_seen = true;
    return true;
}

// Drops a pending cancel whether or not a statement has met it, so it cannot end the next one.
void CDB2cli::ClearCancel() {
    std::lock_guard lock(m_cancel_mutex);
    m_cancelled.store(false, std::memory_order_release);
    m_cancel_seen = false;
}

// ---- Diagnostics ----------------------------------------------------------------------

void CDB2cli::CollectDiagnostics(SQLRETURN rc) {
    if (m_cancelled.load(std::memory_order_acquire) && !m_cancel_reported) {
        // One message per cancel, however many calls report in before the statement is closed.
        m_cancel_reported = true;
        AddMessage(LangText(u"QueryCancelled"), nullptr, 1, 0);
    }
    // SQL_SUCCESS_WITH_INFO passes this test, so warnings are read as well as errors.
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA) {
        return;
    }
    if (m_statement != nullptr) {
        ReadDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
    }
    if (m_connection != nullptr) {
        ReadDiagnostics(rc, SQL_HANDLE_DBC, m_connection);
    }
    if (m_env.GetEnv() != nullptr) {
        ReadDiagnostics(rc, SQL_HANDLE_ENV, m_env.GetEnv());
    }
}

void CDB2cli::ReadDiagnostics(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle) {
    // A library that does not count its records (psqlodbc on a connection)
    // is read until there is none.
    constexpr SQLINTEGER kMostRecords = 64;
    SQLINTEGER count = 0;
    if (!odbc::Succeeded(m_env.GetDiagNumber(handle_type, handle, 0, SQL_DIAG_NUMBER, &count))) {
        // With the count unknown the limit stands in for it, and the loop ends at the first record
        // that cannot be read.
        count = kMostRecords;
    }
    count = std::min(count, kMostRecords);
    for (SQLINTEGER record = 1; record <= count; ++record) {
        const auto number = static_cast<SQLSMALLINT>(record);
        CString text;
        if (!odbc::Succeeded(m_env.GetDiagText(handle_type, handle, number, SQL_DIAG_MESSAGE_TEXT, text))) {
            break;
        }
        SQLINTEGER native = 0;
        m_env.GetDiagNumber(handle_type, handle, number, SQL_DIAG_NATIVE, &native);
        if (native == kSilentNativeNoRow || native == kSilentNativeRoutineWarning) {
            continue;
        }
        CString state;
        m_env.GetDiagText(handle_type, handle, number, SQL_DIAG_SQLSTATE, state);
        text = RemoveDiagnosticTags(text);
        // A warning class is never an error; otherwise a native code, or a
        // call that failed, says it is one.
        const bool error = !state.View().starts_with(u"01") && (native != 0 || rc == SQL_ERROR);
        // A session that is gone says so with class 08.
        if (state.View().starts_with(u"08")) {
            connectionLost = true;
        }
        // SQLSTATE 42704 with native code -204 is sent as an error (1), while 01504 is sent as
        // information (0) whatever its native code. The line number is taken from the text itself
        // and is 1 when it names none.
        AddMessage(text, nullptr, error ? 1 : 0, DiagnosticLine(text));
    }
}

void CDB2cli::AddValueMessage(const CString& text) {
    constexpr int kValueMessageBudget = 10;
    // Counted before the test, so the tenth message is shown and the eleventh is not.
    // ExecuteDirect sets the count back to zero for each statement it runs.
    if (++m_value_messages <= kValueMessageBudget) {
        AddMessage(text, nullptr, 0, 0);
    }
}

// ---- Parameters -----------------------------------------------------------------------

int CDB2cli::FindParameterIndex(const char16_t* name) const {
    for (std::size_t index = 0; index < m_parameters.size(); ++index) {
        if (EqualsNoCase(m_parameters[index]->name, name)) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

bool CDB2cli::HasParameter(const char16_t* name) const {
    return FindParameterIndex(name) >= 0;
}

int CDB2cli::FindParameter(const char16_t* name, const char16_t* definition) {
    return DefineNamedParameter(name, definition, /*declared=*/true);
}

// An inline output the text never named still waits, since it belongs to this statement. A
// declared one waits only if it was bound: pending alone may mean it is meant for a later
// statement.
bool CDB2cli::IsWaitingOutput(const SDB2Binding& parameter) {
    return parameter.pending && (parameter.bound || !parameter.declared);
}

// The definition is parsed before anything is changed, so a bad one leaves an existing parameter
// as it was. A known name, compared without case, is redefined in its own record and keeps its
// index, so no name is held twice.
int CDB2cli::DefineNamedParameter(const char16_t* name, const char16_t* definition, bool declared) {
    SParameterDefinition parsed;
    if (name == nullptr || *name == u'\0' || !ParseParameterDefinition(definition, parsed)) {
        return -1;
    }
    int index = FindParameterIndex(name);
    if (index < 0) {
        m_parameters.push_back(std::make_unique<SDB2Binding>());
        index = static_cast<int>(m_parameters.size()) - 1;
    }
    SDB2Binding& record = *m_parameters[static_cast<std::size_t>(index)];
    DefineParameter(record, name, parsed, SQL_C_WCHAR);
    // The latest definition decides how long the parameter lasts: an inline one makes it end with
    // the statement, even if FindParameter had declared it.
    record.declared = declared;
    return index;
}

bool CDB2cli::SetParameter(const char16_t* token) {
    CString text(token);
    int index = -1;
    // The search starts at 1, so a '$' as the first character is not a separator. A token without
    // one only names a parameter that must already be defined.
    if (text.Find(u'$', 1) < 0) {
        index = FindParameterIndex(text);
    } else {
        // "?name$type$direction[$value]": blanks around the fields and double
        // quotes are not part of them.
        CString definition = InlineParameterDefinition(text);
        definition.Remove(u'"');
        index = DefineNamedParameter(text, definition, /*declared=*/false);
    }
    if (index >= 0) {
        SDB2Binding& record = *m_parameters[static_cast<std::size_t>(index)];
        // This mark is what makes BindPendingParameters look for the name in the next text that is
        // not run quietly.
        record.pending = true;
        // Counts the tokens since the last close; binding replaces it with the marker's number.
        record.number = ++m_parameter_counter;
    }
    // The result is false in every case, also for a token that named no known parameter and so
    // changed nothing.
    return false;
}
