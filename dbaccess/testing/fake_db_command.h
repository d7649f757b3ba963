#pragma once
// CFakeDbCommand: a CDbCommand for tests, driven by a script instead of a
// server. It answers Execute from a list of scripted responses, fetches their
// result sets into SDBDataSet (and row by row through FetchRow and the
// getters), reports scripted messages, can hang in Execute or Fetch until it
// is cancelled, and counts every call.
//
// Threads: the owner's worker calls it as it would a back end; Cancel may
// come from any thread; the test reads counts and records from its own
// thread. Script it before handing it to a worker.
//
//   auto fake = std::make_unique<CFakeDbCommand>(DBMS_POSTGRESQL);
//   fake->AddResponse(FakeRows(u"SELECT 1", {{u"n", DSV_INT}}, {{1}, {2}}));
//   fake->AddResponse({.text = u"SELECT pg_sleep(60)", .hang = EFakeHang::Execute});

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "foundation/date_time.h"
#include "foundation/sql_types.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

// One cell: NULL, or a value of the column's type (text, int32, int64,
// double, date-time, bytes).
using SFakeValue =
    std::variant<std::monostate, CString, std::int32_t, std::int64_t, double, SDateTime, std::vector<BYTE>>;

struct SFakeColumn {
    SFakeColumn(CString column_name, DSV_TYPE column_type = DSV_TEXT, std::int32_t column_flags = 0,
                CString column_type_name = CString())
        : name(std::move(column_name)), type(column_type), flags(column_flags), typeName(std::move(column_type_name)) {
    }

    CString name;
    DSV_TYPE type = DSV_TEXT;
    std::int32_t flags = 0; // kColumn... flags handed to the data set
    CString typeName;
};

// One result of a statement. Without columns it is a statement that returned
// no rows and affected `rowsAffected`.
struct SFakeResult {
    SFakeResult(std::vector<SFakeColumn> result_columns = {}, std::vector<std::vector<SFakeValue>> result_rows = {},
                int rows_affected = 0)
        : columns(std::move(result_columns)), rows(std::move(result_rows)), rowsAffected(rows_affected) {
    }

    std::vector<SFakeColumn> columns;
    std::vector<std::vector<SFakeValue>> rows;
    int rowsAffected = 0;
};

// How a response's text is compared with the statement run: ignoring case,
// except ExactCase, which takes the same text, character for character.
enum class EFakeMatch { Any, Exact, Prefix, Contains, ExactCase };

enum class EFakeHang { None, Execute, Fetch };

// What Execute does for a matching statement.
struct SFakeResponse {
    CString text{};
    EFakeMatch match = EFakeMatch::Exact;
    bool once = false;   // consumed by its first match
    bool succeed = true; // false: Execute fails with the messages
    std::vector<SDbMessage> messages{};
    std::vector<SFakeResult> results{};
    EFakeHang hang = EFakeHang::None; // wait there until cancelled (or ReleaseHangs)
    std::int32_t returnStatus = 0;
    // Runs inside Execute after the messages are added; may throw
    // DBException or KException to exercise a caller's error paths.
    std::function<void(CDbCommand& command)> action{};
};

// What Connect does.
struct SFakeConnect {
    using Action = std::function<bool(CDbCommand& command, CString& password)>;

    SFakeConnect(bool connect_succeeds = true, std::vector<SDbMessage> connect_messages = {},
                 Action connect_action = {})
        : succeed(connect_succeeds), messages(std::move(connect_messages)), action(std::move(connect_action)) {
    }

    bool succeed = true;
    std::vector<SDbMessage> messages;
    // When set, Connect's result; it may change the password as a back end
    // does after an expired-password change.
    Action action;
};

enum class EFakeCall {
    Execute,
    Control,
    Cancel,
    Fetch,
    MoreResults,
    Connect,
    FetchRow,
    FindParameter,
    SetParameter,
    CloseCursor,
    Disconnect,
};
inline constexpr int kFakeCallKinds = 11;

// Call counts, kept apart from the command so that they outlive it.
struct SFakeCallCounts {
    int Get(EFakeCall call) const {
        return calls[static_cast<int>(call)].load();
    }
    std::array<std::atomic<int>, kFakeCallKinds> calls{};
    std::atomic<bool> destroyed{false};
};

struct SFakeConnectArgs {
    CString server, database, user, password, application, options;
};

struct SFakeControlCall {
    int code = 0;
    int option = 0;
    CString text1, text2, text3;
};

class CFakeDbCommand : public CDbCommand {
public:
    explicit CFakeDbCommand(DBMS_TYPE dbms_type = DBMS_ODBC);
    ~CFakeDbCommand() override;

    // ---- Script -------------------------------------------------------------------

    // Responses are tried in the order added; the first that matches answers.
    void AddResponse(SFakeResponse response);
    // The same with results that other commands share (the response's own
    // results are dropped): many commands answer from one copy of the rows.
    void AddResponse(SFakeResponse response, std::shared_ptr<const std::vector<SFakeResult>> results);
    // The answer when nothing matches: by default success without results.
    void SetDefaultResponse(SFakeResponse response);
    void SetConnect(SFakeConnect connect);
    // What Control answers for a code (nullopt: null); unscripted codes give
    // the cleared result text.
    void SetControlResult(int code, std::optional<CString> text);
    // The next TakeDatabaseChanged answers true once.
    void SetDatabaseChanged();
    // Runs inside Cancel, on the caller's thread, before the cancel takes
    // effect: a client whose cancel waits on a server that does not answer.
    void SetCancelAction(std::function<void()> action);

    // ---- Hanging ----------------------------------------------------------------------

    // True once a call is hanging; false when none began within the time.
    bool WaitUntilHanging(DWORD timeout_ms);
    // Ends the current hang and every later one as if it had not hung.
    void ReleaseHangs();

    // ---- What happened ---------------------------------------------------------------

    std::shared_ptr<SFakeCallCounts> GetCounts() const {
        return m_counts;
    }
    int GetCallCount(EFakeCall call) const {
        return m_counts->Get(call);
    }
    // Every statement text given to Execute, in order.
    std::vector<CString> GetExecuted() const;
    std::vector<SFakeControlCall> GetControlCalls() const;
    SFakeConnectArgs GetLastConnect() const;
    bool IsConnected() const {
        return m_connected.load();
    }

    // ---- CDbCommand ----------------------------------------------------------------------

    bool Execute(const char16_t* text, int flags) override;
    const char16_t* Control(int code, int option, const char16_t* text1, const char16_t* text2,
                            const char16_t* text3) override;
    bool Cancel() override;
    bool IsCancelled() override;
    void ClearCancel() override;
    bool Fetch(SDBDataSet& data_set, int row_limit, int flags) override;
    bool MoreResults() override;
    bool Connect(const char16_t* server, const char16_t* database, const char16_t* user, CString& password,
                 const char16_t* application, const char16_t* options) override;
    int GetRowCount() override;
    int GetColumnCount() override;
    CString GetColumnName(int index) override;
    std::int32_t GetAsInt(int column) override;
    std::int64_t GetAsInt64(int column) override;
    double GetAsDouble(int column) override;
    CString GetAsString(int column) override;
    bool IsNull(int column) override;
    bool FetchRow(bool trim) override;
    int FindParameter(const char16_t* name, const char16_t* definition) override;
    bool SetParameter(const char16_t* token) override;
    void CloseCursor() override;
    void Disconnect(bool final) override;
    int GetDbmsType() override;
    bool TakeDatabaseChanged() override;

private:
    // A response as scripted, its results held apart and shared, so that
    // answering a statement copies no row however many it has.
    struct SScripted {
        SFakeResponse response; // results moved out into `results`
        std::shared_ptr<const std::vector<SFakeResult>> results;
    };
    static SScripted Script(SFakeResponse response);

    void Count(EFakeCall call) {
        m_counts->calls[static_cast<int>(call)].fetch_add(1);
    }
    SScripted TakeResponse(const CString& text);
    // Waits until cancelled (true) or released (false).
    bool Hang();
    void CloseStatement(bool forget_parameters);
    const SFakeResult* CurrentResult() const;
    const SFakeValue& CurrentValue(int column) const; // column from 1; DBException when there is none
    void StoreRow(SDBDataSet& data_set, const SFakeResult& result, const std::vector<SFakeValue>& row);
    void AddCancelledMessage();

    DBMS_TYPE m_dbms_type;
    std::shared_ptr<SFakeCallCounts> m_counts = std::make_shared<SFakeCallCounts>();

    mutable std::mutex m_script_mutex; // the script and the records below
    std::vector<SScripted> m_responses;
    SScripted m_default_response = Script(SFakeResponse());
    SFakeConnect m_connect;
    std::map<int, std::optional<CString>> m_control_results;
    std::vector<CString> m_executed;
    std::vector<SFakeControlCall> m_control_calls;
    SFakeConnectArgs m_last_connect;
    std::function<void()> m_cancel_action;

    std::mutex m_hang_mutex; // guards the two marks' changes so no wake-up is lost
    std::condition_variable m_hang_changed;
    bool m_hanging = false;
    bool m_released = false;
    std::atomic<bool> m_cancelled{false};

    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_database_changed{false};

    // The open statement (worker thread only).
    bool m_open = false;
    EFakeHang m_statement_hang = EFakeHang::None;
    std::shared_ptr<const std::vector<SFakeResult>> m_results; // null: none
    std::size_t m_result_idx = 0;
    int m_row_idx = -1; // current row of the current result; -1 before the first
    bool m_trim_row = false;
    int m_row_count = 0;
    std::vector<std::pair<CString, CString>> m_parameters; // upper-case name, definition
};

// A response that returns one result with the given columns and rows.
SFakeResponse FakeRows(const char16_t* text, std::vector<SFakeColumn> columns,
                       std::vector<std::vector<SFakeValue>> rows);
// A response that fails with one error message.
SFakeResponse FakeError(const char16_t* text, const char16_t* message, int line = 0);

// Installs a command factory (SetDbCommandFactoryForTesting) that makes a
// CFakeDbCommand of the requested DBMS type, lets `prepare` script it, and
// records it; uninstalls when it goes.
class KFakeDbCommandFactory {
public:
    using Prepare = std::function<void(CFakeDbCommand& command)>;

    explicit KFakeDbCommandFactory(Prepare prepare = {});
    ~KFakeDbCommandFactory();
    KFakeDbCommandFactory(const KFakeDbCommandFactory&) = delete;
    KFakeDbCommandFactory& operator=(const KFakeDbCommandFactory&) = delete;

    int GetCreatedCount() const;
    // The counts of the last command made (null before the first); they
    // outlive the command.
    std::shared_ptr<SFakeCallCounts> GetLastCounts() const;
    // The last command made, valid only while its owner keeps it.
    CFakeDbCommand* GetLast() const;

private:
    struct SState {
        std::mutex mutex;
        Prepare prepare;
        int created = 0;
        CFakeDbCommand* last = nullptr;
        std::shared_ptr<SFakeCallCounts> last_counts;
    };
    std::shared_ptr<SState> m_state = std::make_shared<SState>();
};
