/*
 * Plays a database connection from a script, so that code using commands can be tested without a
 * server. Execute picks the first scripted response that matches the statement and keeps a share
 * of its results; the fetching and reading methods then walk them by a result index and a row
 * index. A response can also hang, which holds the calling thread until another thread cancels or
 * releases it. One mutex guards the script and the record of calls, another the hang state, while
 * the position in the results has no lock and belongs to the thread that runs statements. The
 * factory at the end puts such commands in place of real ones while it lives.
 */
#include "dbaccess/testing/fake_db_command.h"

#include <cassert>
#include <chrono>

#include "foundation/lang_text.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// An empty scripted text matches any statement under Prefix and Contains, but only an empty
// statement under Exact and ExactCase. Apart from ExactCase, letter case is ignored.
bool Matches(const SFakeResponse& response, const CString& text) {
    switch (response.match) {
    case EFakeMatch::Any:
        return true;
    case EFakeMatch::Exact:
        return CompareNoCase(text.View(), response.text.View()) == 0;
    case EFakeMatch::Prefix:
        return response.text.IsEmpty() || HasPrefixNoCase(response.text, text);
    case EFakeMatch::Contains:
        return response.text.IsEmpty() || IndexOfNoCase(text, response.text) >= 0;
    case EFakeMatch::ExactCase:
        return text.View() == response.text.View();
    }
    return false;
}

bool IsTextType(DSV_TYPE type) {
    return type == DSV_TEXT || type == DSV_TEXT_FIXED;
}

} // namespace

CFakeDbCommand::CFakeDbCommand(DBMS_TYPE dbms_type) : m_dbms_type(dbms_type) {
}

CFakeDbCommand::~CFakeDbCommand() {
    // The counters are shared with whoever asked for them, so a test can still see this flag after
    // the command is gone.
    m_counts->destroyed.store(true);
}

// ---- Script -------------------------------------------------------------------------

CFakeDbCommand::SScripted CFakeDbCommand::Script(SFakeResponse response) {
    // The rows move into a shared, constant vector: a response that is used many times is copied
    // without its rows, and an open statement keeps them even if its script entry is removed.
    auto results = std::make_shared<const std::vector<SFakeResult>>(std::move(response.results));
    response.results.clear();
    return SScripted{std::move(response), std::move(results)};
}

// Responses are tried in the order they were added, so a narrow one must be added before a broad
// one that also matches.
void CFakeDbCommand::AddResponse(SFakeResponse response) {
    SScripted scripted = Script(std::move(response));
    std::lock_guard lock(m_script_mutex);
    m_responses.push_back(std::move(scripted));
}

// Takes rows that the caller may share among several commands; any results inside the response
// itself are dropped. A null pointer becomes an empty list, so a scripted entry has a list to
// point to.
void CFakeDbCommand::AddResponse(SFakeResponse response, std::shared_ptr<const std::vector<SFakeResult>> results) {
    response.results.clear();
    SScripted scripted{std::move(response), results != nullptr ? std::move(results) : Script(SFakeResponse()).results};
    std::lock_guard lock(m_script_mutex);
    m_responses.push_back(std::move(scripted));
}

// Used when no added response matches. Its own match rule and its once flag are not looked at, so
// it answers any number of statements.
void CFakeDbCommand::SetDefaultResponse(SFakeResponse response) {
    SScripted scripted = Script(std::move(response));
    std::lock_guard lock(m_script_mutex);
    m_default_response = std::move(scripted);
}

void CFakeDbCommand::SetConnect(SFakeConnect connect) {
    std::lock_guard lock(m_script_mutex);
    m_connect = std::move(connect);
}

// There are three outcomes for a code: one never set here makes Control return an empty text, one
// set without a text makes it return a null pointer, and otherwise the text comes back. Setting a
// code again replaces its answer.
void CFakeDbCommand::SetControlResult(int code, std::optional<CString> text) {
    std::lock_guard lock(m_script_mutex);
    m_control_results[code] = std::move(text);
}

void CFakeDbCommand::SetDatabaseChanged() {
    m_database_changed.store(true);
}

// Records the statement whether or not a response matches. The result is returned by value, so the
// caller can work with it after the lock is gone, even if the script changes meanwhile.
CFakeDbCommand::SScripted CFakeDbCommand::TakeResponse(const CString& text) {
    std::lock_guard lock(m_script_mutex);
    m_executed.push_back(text);
    for (auto scripted = m_responses.begin(); scripted != m_responses.end(); ++scripted) {
        if (!Matches(scripted->response, text)) {
            continue;
        }
        if (scripted->response.once) {
            // The entry is moved out before the erase, which invalidates the iterator.
            SScripted found = std::move(*scripted);
            m_responses.erase(scripted);
            return found;
        }
        return *scripted;
    }
    return m_default_response;
}

// ---- Hanging ------------------------------------------------------------------------------

bool CFakeDbCommand::Hang() {
    // The lock is held from raising m_hanging until the wait gives it up, and Cancel and
    // ReleaseHangs change their flags under the same mutex. A wake-up therefore cannot slip in
    // between the check and the sleep.
    std::unique_lock lock(m_hang_mutex);
    m_hanging = true;
    // One condition variable serves both sides: this call wakes WaitUntilHanging, and the wait
    // below is woken by a cancel or a release. That is why notify_all is used throughout.
    m_hang_changed.notify_all();
    m_hang_changed.wait(lock, [this] { return m_cancelled.load() || m_released; });
    m_hanging = false;
    // If the hang was both cancelled and released, it counts as cancelled.
    return m_cancelled.load();
}

// Lets a test act only once the other thread is really stuck. It sees a hang in progress, not one
// that has ended, because Hang lowers the flag on its way out. False means that the time ran out.
bool CFakeDbCommand::WaitUntilHanging(DWORD timeout_ms) {
    std::unique_lock lock(m_hang_mutex);
    const auto hanging = [this] { return m_hanging; };
    // INFINITE is a marker and must not go to wait_for, which would take it as a finite number of
    // milliseconds.
    if (timeout_ms == INFINITE) {
        m_hang_changed.wait(lock, hanging);
        return true;
    }
    return m_hang_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), hanging);
}

void CFakeDbCommand::ReleaseHangs() {
    {
        std::lock_guard lock(m_hang_mutex);
        // Nothing in this code lowers the flag again, so later hangs on this command return at
        // once as well.
        m_released = true;
    }
    m_hang_changed.notify_all();
}

// ---- What happened -----------------------------------------------------------------------

std::vector<CString> CFakeDbCommand::GetExecuted() const {
    std::lock_guard lock(m_script_mutex);
    return m_executed;
}

std::vector<SFakeControlCall> CFakeDbCommand::GetControlCalls() const {
    std::lock_guard lock(m_script_mutex);
    return m_control_calls;
}

SFakeConnectArgs CFakeDbCommand::GetLastConnect() const {
    std::lock_guard lock(m_script_mutex);
    return m_last_connect;
}

// ---- Statements ---------------------------------------------------------------------------

void CFakeDbCommand::AddCancelledMessage() {
    AddMessage(LangText(u"QueryCancelled"), nullptr, 1, 0);
}

// Brings the command back to having no open statement. The row count is left alone, so GetRowCount
// still answers after a close. Parameters survive when the caller passes false, as Execute does
// before it runs the next statement.
void CFakeDbCommand::CloseStatement(bool forget_parameters) {
    m_open = false;
    m_statement_hang = EFakeHang::None;
    // This may release the last share of the rows, so pointers and references from CurrentResult
    // or CurrentValue must not be used afterwards.
    m_results.reset();
    m_result_idx = 0;
    m_row_idx = -1;
    m_trim_row = false;
    if (forget_parameters) {
        m_parameters.clear();
    }
    std::lock_guard lock(m_hang_mutex);
    // A pending cancel ends with the statement. Since Execute closes first, a cancel that arrived
    // before it does not affect the new statement.
    m_cancelled.store(false);
}

// Null stands for no open statement, and also for an index past the last result: with two results,
// 0 and 1 are valid and 2 gives null.
const SFakeResult* CFakeDbCommand::CurrentResult() const {
    if (!m_open || m_results == nullptr || m_result_idx >= m_results->size()) {
        return nullptr;
    }
    return &(*m_results)[m_result_idx];
}

bool CFakeDbCommand::Execute(const char16_t* text, int flags) {
    Count(EFakeCall::Execute);
    // A quiet statement leaves the messages and the statement text of the previous one untouched,
    // and its own scripted messages are dropped.
    const bool quiet = (flags & DBEXEC_QUIET) != 0;
    if (!quiet) {
        messages.clear();
        sqlText = text;
    }
    // A back end closes the previous statement before it runs the next one.
    CloseStatement(/*forget_parameters=*/false);
    SScripted scripted = TakeResponse(CString(text));
    const SFakeResponse& response = scripted.response;
    returnStatus = response.returnStatus;
    if (!quiet) {
        for (const SDbMessage& message : response.messages) {
            messages.push_back(message);
        }
    }
    // The action runs with no lock held and on a copy of the response, so it may change the
    // script. At this point the statement is not open yet, and the action runs even if the
    // response is scripted to fail.
    if (response.action) {
        response.action(*this);
    }
    const bool keep = (flags & DBEXEC_KEEP_ON_ERROR) != 0;
    // Hang returns false when it was released rather than cancelled, and the statement then goes
    // on to its scripted outcome.
    if (response.hang == EFakeHang::Execute && Hang()) {
        AddCancelledMessage();
        if (!keep) {
            CloseStatement(/*forget_parameters=*/true);
        }
        return false;
    }
    // The statement was never opened on this path, so closing it here mainly serves to forget the
    // parameters; with DBEXEC_KEEP_ON_ERROR they stay for another try.
    if (!response.succeed) {
        if (!keep) {
            CloseStatement(/*forget_parameters=*/true);
        }
        return false;
    }
    m_open = true;
    // A hang meant for Fetch is only remembered here and takes effect there.
    m_statement_hang = response.hang;
    m_results = std::move(scripted.results);
    m_row_count = 0;
    // The statement succeeds, but its results are given up at once, so a later Fetch finds
    // nothing.
    if ((flags & DBEXEC_CLOSE) != 0) {
        CloseStatement(/*forget_parameters=*/true);
    }
    return true;
}

const char16_t* CFakeDbCommand::Control(int code, int option, const char16_t* text1, const char16_t* text2,
                                        const char16_t* text3) {
    Count(EFakeCall::Control);
    // The returned pointer leads into resultText, so it holds only until that member changes, at
    // the latest with the next Control call.
    resultText.Empty();
    std::lock_guard lock(m_script_mutex);
    m_control_calls.push_back(SFakeControlCall{code, option, CString(text1), CString(text2), CString(text3)});
    const auto scripted = m_control_results.find(code);
    if (scripted == m_control_results.end()) {
        return resultText;
    }
    if (!scripted->second) {
        return nullptr;
    }
    resultText = *scripted->second;
    return resultText;
}

void CFakeDbCommand::SetCancelAction(std::function<void()> action) {
    std::lock_guard lock(m_script_mutex);
    m_cancel_action = std::move(action);
}

bool CFakeDbCommand::Cancel() {
    Count(EFakeCall::Cancel);
    std::function<void()> action;
    {
        std::lock_guard lock(m_script_mutex);
        // The action is copied under the lock and run outside it, so it can call methods that take
        // the script mutex without locking it twice. It runs before the cancel flag is raised.
        action = m_cancel_action;
    }
    if (action) {
        action();
    }
    {
        std::lock_guard lock(m_hang_mutex);
        // The flag is atomic, yet it is set under the mutex: otherwise a hanging thread could
        // check it, miss the change and then sleep through the notification.
        m_cancelled.store(true);
    }
    m_hang_changed.notify_all();
    return true;
}

bool CFakeDbCommand::IsCancelled() {
    return m_cancelled.load();
}

void CFakeDbCommand::ClearCancel() {
    std::lock_guard lock(m_hang_mutex);
    m_cancelled.store(false);
}

void CFakeDbCommand::StoreRow(SDBDataSet& data_set, const SFakeResult& result, const std::vector<SFakeValue>& row) {
    const int row_idx = data_set.AddRow();
    // Values beyond the last column are ignored, and a row that is too short leaves its remaining
    // cells unset. A value of std::monostate matches no branch below and stores nothing.
    const std::size_t count = std::min(row.size(), result.columns.size());
    for (std::size_t col_idx = 0; col_idx < count; ++col_idx) {
        const int column = static_cast<int>(col_idx);
        const SFakeValue& value = row[col_idx];
        bool stored = true;
        if (const auto* text = std::get_if<CString>(&value)) {
            stored = data_set.SetText(row_idx, column, text->GetString());
        } else if (const auto* int_value = std::get_if<std::int32_t>(&value)) {
            stored = data_set.SetInt(row_idx, column, *int_value);
        } else if (const auto* int64_value = std::get_if<std::int64_t>(&value)) {
            stored = data_set.SetInt64(row_idx, column, *int64_value);
        } else if (const auto* double_value = std::get_if<double>(&value)) {
            stored = data_set.SetDouble(row_idx, column, *double_value);
        } else if (const auto* date_value = std::get_if<SDateTime>(&value)) {
            stored = data_set.SetDateTime(row_idx, column, *date_value);
        } else if (const auto* bytes = std::get_if<std::vector<BYTE>>(&value)) {
            stored = data_set.InitBinary(row_idx, column) &&
                     data_set.AppendBinary(row_idx, column, bytes->data(), static_cast<int>(bytes->size()));
        }
        assert(stored && "a scripted value does not suit its column's type");
        (void)stored;
    }
}

// The data set is emptied before anything can fail, so old rows never remain in it. Rows are read
// through FetchRow and so count as calls of that too: reading three rows without a limit counts
// four, the last one finding the end.
bool CFakeDbCommand::Fetch(SDBDataSet& data_set, int row_limit, int flags) {
    Count(EFakeCall::Fetch);
    data_set.Clear();
    if (!sqlText.IsEmpty()) {
        data_set.SetSqlText(sqlText);
    }
    m_row_count = 0;
    if (m_statement_hang == EFakeHang::Fetch && Hang()) {
        AddCancelledMessage();
        return false;
    }
    if (IsCancelled()) {
        return false;
    }
    const SFakeResult* result = CurrentResult();
    if (result == nullptr) {
        return true;
    }
    // A result without columns stands for a statement that only changes data; its scripted number
    // becomes the row count.
    if (result->columns.empty()) {
        m_row_count = result->rowsAffected;
        return true;
    }
    // Text mode joins the text values of all remaining rows into one cell, without separators:
    // rows "ab" and "cd" give "abcd". Other values are skipped.
    if ((flags & DBFETCH_TEXT) != 0) {
        const int column = data_set.AddColumn(DSV_TEXT, u"Text");
        CString joined;
        while (FetchRow(/*trim=*/false)) {
            for (const SFakeValue& value : result->rows[m_row_idx]) {
                if (const auto* text = std::get_if<CString>(&value)) {
                    joined += *text;
                }
            }
        }
        data_set.SetText(data_set.AddRow(), column, joined);
        return !IsCancelled();
    }
    for (const SFakeColumn& column : result->columns) {
        const int index = data_set.AddColumn(column.type, column.name);
        data_set.AddColumnFlags(index, column.flags);
        if (!column.typeName.IsEmpty()) {
            data_set.SetColumnTypeName(index, column.typeName);
        }
    }
    const int limit = row_limit <= 0 ? kUnlimitedRows : row_limit;
    int fetched = 0;
    // The limit is tested before FetchRow, so no row beyond it is consumed. With five rows and a
    // limit of 2 the position stops at index 1, and with DBFETCH_KEEP_CURSOR the next Fetch starts
    // at index 2.
    while (fetched < limit && FetchRow(/*trim=*/false)) {
        StoreRow(data_set, *result, result->rows[m_row_idx]);
        ++fetched;
    }
    m_row_count = fetched;
    // Reaching the limit closes the whole statement, including any further results. Running out of
    // rows earlier leaves it open, so that MoreResults can move on.
    if (fetched == limit && (flags & DBFETCH_KEEP_CURSOR) == 0) {
        CloseStatement(/*forget_parameters=*/false);
    }
    return !IsCancelled();
}

bool CFakeDbCommand::MoreResults() {
    Count(EFakeCall::MoreResults);
    if (!m_open) {
        return false;
    }
    // The index moves first and the row position goes back before the first row. After the last
    // result the statement is closed but its parameters stay.
    ++m_result_idx;
    m_row_idx = -1;
    if (m_results != nullptr && m_result_idx < m_results->size()) {
        return true;
    }
    CloseStatement(/*forget_parameters=*/false);
    return false;
}

bool CFakeDbCommand::Connect(const char16_t* server, const char16_t* database, const char16_t* user, CString& password,
                             const char16_t* application, const char16_t* options) {
    Count(EFakeCall::Connect);
    SFakeConnect connect;
    {
        std::lock_guard lock(m_script_mutex);
        // The password is recorded before the action runs, because the action receives it by
        // reference and may change it.
        m_last_connect = SFakeConnectArgs{CString(server), CString(database),    CString(user),
                                          password,        CString(application), CString(options)};
        connect = m_connect;
    }
    for (const SDbMessage& message : connect.messages) {
        messages.push_back(message);
    }
    // When an action is set it alone decides the outcome, and the scripted succeed flag is not
    // consulted.
    const bool connected = connect.action ? connect.action(*this, password) : connect.succeed;
    m_connected.store(connected);
    return connected;
}

int CFakeDbCommand::GetRowCount() {
    return m_row_count;
}

int CFakeDbCommand::GetColumnCount() {
    const SFakeResult* result = CurrentResult();
    return result != nullptr ? static_cast<int>(result->columns.size()) : 0;
}

// The index counts from 0 here, while the methods that read values count columns from 1.
CString CFakeDbCommand::GetColumnName(int index) {
    const SFakeResult* result = CurrentResult();
    if (result == nullptr || index < 0 || index >= static_cast<int>(result->columns.size())) {
        throw DBException();
    }
    return result->columns[index].name;
}

// Throws unless a row is current: the row index is -1 before the first fetch and equals the number
// of rows after the last.
const SFakeValue& CFakeDbCommand::CurrentValue(int column) const {
    const SFakeResult* result = CurrentResult();
    if (result == nullptr || m_row_idx < 0 || m_row_idx >= static_cast<int>(result->rows.size()) || column < 1 ||
        column > static_cast<int>(result->columns.size())) {
        throw DBException();
    }
    const std::vector<SFakeValue>& row = result->rows[m_row_idx];
    // Stands in for values that a short row leaves out. It is static because the method returns a
    // reference.
    static const SFakeValue kNull;
    return column <= static_cast<int>(row.size()) ? row[column - 1] : kNull;
}

// Only integers are accepted. NULL, text and floating values throw, so a caller that expects NULL
// has to ask IsNull first.
std::int32_t CFakeDbCommand::GetAsInt(int column) {
    const SFakeValue& value = CurrentValue(column);
    if (const auto* int_value = std::get_if<std::int32_t>(&value)) {
        return *int_value;
    }
    if (const auto* int64_value = std::get_if<std::int64_t>(&value)) {
        return static_cast<std::int32_t>(*int64_value);
    }
    throw DBException();
}

std::int64_t CFakeDbCommand::GetAsInt64(int column) {
    const SFakeValue& value = CurrentValue(column);
    if (const auto* int64_value = std::get_if<std::int64_t>(&value)) {
        return *int64_value;
    }
    if (const auto* int_value = std::get_if<std::int32_t>(&value)) {
        return *int_value;
    }
    throw DBException();
}

double CFakeDbCommand::GetAsDouble(int column) {
    const SFakeValue& value = CurrentValue(column);
    if (const auto* int_value = std::get_if<std::int32_t>(&value)) {
        return *int_value;
    }
    if (const auto* int64_value = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*int64_value);
    }
    if (const auto* double_value = std::get_if<double>(&value)) {
        return *double_value;
    }
    if (const auto* date_value = std::get_if<SDateTime>(&value)) {
        return date_value->ToOleDate();
    }
    throw DBException();
}

CString CFakeDbCommand::GetAsString(int column) {
    const SFakeValue& value = CurrentValue(column);
    // CurrentValue has thrown already if there was no result or the column was out of range, so
    // this access needs no check of its own.
    const SFakeColumn& info = CurrentResult()->columns[column - 1];
    if (!IsTextType(info.type)) {
        throw DBException();
    }
    // In a text column a value that is not text, such as NULL, reads as an empty string; in other
    // columns the call has thrown above.
    const auto* text = std::get_if<CString>(&value);
    if (text == nullptr) {
        return CString();
    }
    CString result = *text;
    // Trailing blanks go only if the last FetchRow asked for it and the column is not marked as
    // variable text: "ab  " then reads "ab".
    if (m_trim_row && (info.flags & kColumnVarText) == 0) {
        result.TrimRight(u' ');
    }
    return result;
}

bool CFakeDbCommand::IsNull(int column) {
    return std::holds_alternative<std::monostate>(CurrentValue(column));
}

bool CFakeDbCommand::FetchRow(bool trim) {
    Count(EFakeCall::FetchRow);
    if (IsCancelled()) {
        return false;
    }
    const SFakeResult* result = CurrentResult();
    if (result == nullptr || result->columns.empty()) {
        return false;
    }
    if (m_row_idx + 1 >= static_cast<int>(result->rows.size())) {
        // Parks the position behind the last row, so values can no longer be read and further
        // calls keep returning false. With three rows it goes from -1 through 0, 1 and 2 to 3 and
        // stays there.
        m_row_idx = static_cast<int>(result->rows.size());
        return false;
    }
    ++m_row_idx;
    m_trim_row = trim;
    return true;
}

// Returns the parameter's index from 0, or -1 for a blank definition, which stores nothing. Names
// are compared in upper case: "id" and then "ID" both give 0, and the second call replaces the
// definition without moving the parameter.
int CFakeDbCommand::FindParameter(const char16_t* name, const char16_t* definition) {
    Count(EFakeCall::FindParameter);
    CString trimmed(definition);
    trimmed.Trim();
    if (trimmed.IsEmpty()) {
        return -1;
    }
    CString key(name);
    key.MakeUpper();
    for (std::size_t param_idx = 0; param_idx < m_parameters.size(); ++param_idx) {
        if (m_parameters[param_idx].first == key) {
            m_parameters[param_idx].second = trimmed;
            return static_cast<int>(param_idx);
        }
    }
    m_parameters.emplace_back(key, trimmed);
    return static_cast<int>(m_parameters.size() - 1);
}

bool CFakeDbCommand::SetParameter(const char16_t*) {
    Count(EFakeCall::SetParameter);
    return false;
}

void CFakeDbCommand::CloseCursor() {
    Count(EFakeCall::CloseCursor);
    CloseStatement(/*forget_parameters=*/true);
}

void CFakeDbCommand::Disconnect(bool) {
    Count(EFakeCall::Disconnect);
    CloseStatement(/*forget_parameters=*/true);
    m_connected.store(false);
}

int CFakeDbCommand::GetDbmsType() {
    return m_dbms_type;
}

bool CFakeDbCommand::TakeDatabaseChanged() {
    // Reads and clears the flag in one step, so each change is reported to one caller only.
    return m_database_changed.exchange(false);
}

// ---- Helpers ------------------------------------------------------------------------------

SFakeResponse FakeRows(const char16_t* text, std::vector<SFakeColumn> columns,
                       std::vector<std::vector<SFakeValue>> rows) {
    SFakeResponse response;
    response.text = text;
    SFakeResult result;
    result.columns = std::move(columns);
    result.rows = std::move(rows);
    response.results.push_back(std::move(result));
    return response;
}

// Builds a failing response with one message, whose error number is 1 and whose line is the given
// one.
SFakeResponse FakeError(const char16_t* text, const char16_t* message, int line) {
    SFakeResponse response;
    response.text = text;
    response.succeed = false;
    response.messages.push_back(SDbMessage{CString(message), CString(), 1, line});
    return response;
}

KFakeDbCommandFactory::KFakeDbCommandFactory(Prepare prepare) {
    m_state->prepare = std::move(prepare);
    // The function holds its own share of the state, so the state lives as long as either the
    // function or the factory does.
    SetDbCommandFactoryForTesting(
        [state = m_state](DBMS_TYPE dbms_type, const char16_t*, int) -> std::unique_ptr<CDbCommand> {
            auto command = std::make_unique<CFakeDbCommand>(dbms_type);
            std::lock_guard lock(state->mutex);
            // The preparation runs under the lock and before the command is handed out. It must
            // not call this factory's getters, which take the same lock, and the command is not
            // counted yet.
            if (state->prepare) {
                state->prepare(*command);
            }
            ++state->created;
            state->last = command.get();
            state->last_counts = command->GetCounts();
            return command;
        });
}

KFakeDbCommandFactory::~KFakeDbCommandFactory() {
    SetDbCommandFactoryForTesting({});
}

int KFakeDbCommandFactory::GetCreatedCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->created;
}

std::shared_ptr<SFakeCallCounts> KFakeDbCommandFactory::GetLastCounts() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->last_counts;
}

// The caller that created the command owns it, and this pointer is not cleared when the command is
// destroyed. After that only the shared counters from GetLastCounts may be used.
CFakeDbCommand* KFakeDbCommandFactory::GetLast() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->last;
}
