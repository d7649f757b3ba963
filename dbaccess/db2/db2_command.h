#pragma once
// CDB2cli: the command of the three DB2 types (LUW, z/OS, iSeries), talking to
// the DB2 call-level interface that its CDB2Env loads. One connection handle
// and one statement handle, allocated at connect; statements run one at a
// time on it, values are read with SQLGetData, a row at a time.
//
// Named parameters ("?name"), defined by FindParameter or by an inline
// "?name$type$direction" token given to SetParameter, are bound as markers:
// every occurrence of a pending parameter's name outside literals and
// comments becomes one '?' bound to it. Output parameters come back as
// one-row results after the statement's own. An inline definition is the
// statement's own; one by FindParameter lasts for the session.
//
// Every call runs on the connection's worker thread except Cancel, which the
// window thread makes while the worker is blocked in the client: it sets the
// cancelled mark and calls SQLCancel on the statement, under a lock the worker
// takes before it frees the statement handle.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "dbaccess/db2/db2_env.h"
#include "dbaccess/db_command.h"
#include "dbaccess/odbc/odbc_binding.h"

class SDBDataSet;

// One result column or one parameter: the ODBC back end's record, which
// holds a value up to 4096 bytes inline and a longer one on the heap.
struct SDB2Binding : SODBCBinding {
    // Defined by FindParameter (a script's VAR line): kept for the session,
    // not forgotten when a statement closes, and pending until a statement
    // that names it runs. A script splits ahead of the statement running, so
    // a later statement's marks arrive before the earlier one closes.
    bool declared = false;
    // Named by the statement that runs now (bound to one of its markers).
    bool bound = false;
};

// Chooses how a column of the record's SQL type is read (value kind, C type,
// flags, the type name's size suffix), the DB2 client's type table. The flags
// from the column's attributes (unsigned, auto-increment) are kept.
void SetupDB2ColumnType(SDB2Binding& record, bool timestamps_as_text);

// What a connect sends: SQLConnect with the alias (`use_connect`), or
// SQLDriverConnect with `text`; `logged` is what the log shows, passwords
// hidden.
struct SDB2ConnectRequest {
    bool use_connect = false;
    CString text;
    CString logged;
};
// Mode 1: DRIVER={iSeries Access ODBC Driver};SYSTEM=...;UID=...;PWD=...;
// and the options. Mode 0 without options and without ':' in the server: the
// alias through SQLConnect. Otherwise HOSTNAME=host;PORT=port (from
// "host:port");PROTOCOL=TCPIP;UID=...;PWD=...; and the options. Values that
// hold ';', '{' or '}' go in braces.
SDB2ConnectRequest BuildDB2ConnectRequest(int mode, const char16_t* server, const char16_t* user,
                                          const char16_t* password, const char16_t* options);

// A diagnostic text as the user sees it: the bracketed tags that lead it
// ("[IBM][CLI Driver][DB2/LINUXX8664] ...") removed.
CString RemoveDiagnosticTags(const CString& text);
// The statement line a diagnostic text names ("LINE NUMBER=7"), else 1.
int DiagnosticLine(const CString& text);

class CDB2cli : public CDbCommand {
public:
    CDB2cli(DBMS_TYPE dbms_type, int connection_options);
    ~CDB2cli() override;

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
    bool HasParameter(const char16_t* name) const override;
    void CloseCursor() override;
    void Disconnect(bool final) override;
    int GetDbmsType() override;

    // The index of the parameter of that name (ignoring case), -1 when none.
    int FindParameterIndex(const char16_t* name) const;
    // What the last connect logged, its password hidden.
    const CString& GetLoggedConnectionText() const {
        return m_logged_connection;
    }
    const CDB2Env& GetEnv() const {
        return m_env;
    }

private:
    bool ExecuteDirect(const char16_t* text, int flags);
    bool DescribeColumns(bool describe);
    void SetupBinding(SDB2Binding& record, bool bind);
    void BindPendingParameters();
    bool FetchIntoDataSet(SDBDataSet& data_set, int row_limit, int flags);
    bool FetchAsText(SDBDataSet& data_set);
    bool CloseStatement(bool forget_parameters);
    // Defines (or defines again) the parameter; its index, -1 for a name or
    // definition that is no parameter.
    int DefineNamedParameter(const char16_t* name, const char16_t* definition, bool declared);
    // A pending parameter that waits as a result of the statement: an output
    // the statement named (or an inline one), not a declared one it left for
    // a later statement.
    static bool IsWaitingOutput(const SDB2Binding& parameter);
    // Forgets the parameters of the statement that closed; declared ones
    // stay, as they were.
    void ForgetStatementParameters();
    void CollectDiagnostics(SQLRETURN rc);
    void ReadDiagnostics(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle);
    void ReadValue(SDB2Binding& record, SQLUSMALLINT column, bool trim);
    void StoreValue(int row, int column, const SDB2Binding& record, SDBDataSet& data_set);
    // A message about one value (a cut value, a refused conversion), at most
    // a few per statement.
    void AddValueMessage(const CString& text);
    SDB2Binding& ColumnAt(int column);
    void FreeHandles();

    DBMS_TYPE m_dbms_type;
    std::vector<std::unique_ptr<SDB2Binding>> m_columns;
    std::vector<std::unique_ptr<SDB2Binding>> m_parameters;
    CDB2Env m_env;
    SQLHDBC m_connection = nullptr;
    SQLHSTMT m_statement = nullptr;
    int m_rows = 0;
    int m_parameter_counter = 0;
    std::atomic<bool> m_cancelled{false};
    // Under m_cancel_mutex: the worker is inside SQLExecDirect; the cancel
    // has met the statement it ends (it is cleared when that one closes).
    bool m_executing = false;
    bool m_cancel_seen = false;
    bool m_cancel_reported = false;
    std::atomic<bool> m_timestamps_as_text{false};
    int m_value_messages = 0;
    CString m_logged_connection;
    // Held by Cancel while in the client, and by the worker while it frees
    // the statement handle.
    std::mutex m_cancel_mutex;
};
