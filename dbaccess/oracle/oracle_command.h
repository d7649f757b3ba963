#pragma once
// COracleCommand: the command of DBMS type Oracle, talking to the server
// through the Oracle Call Interface of the client library that COracleEnv
// loads. One server, error, service-context, session and statement handle
// per connection; the statement handle is prepared anew for every statement,
// every internal query and every block.
//
// Texts cross the client interface in UTF-16 (the environment's character
// sets), their lengths in bytes.
//
// Bind variables, declared by FindParameter or by a ":name$TYPE" word given
// to SetParameter, survive between statements; the variables a statement
// uses are bound by name at the next Execute, and after a PL/SQL block each
// becomes a result of its own (MoreResults), in declaration order.
//
// A diagnostic that says the session is gone (ORA-03113, ORA-00028 ...)
// sets connectionLost until the next Connect.
//
// Every call runs on the connection's worker thread except Cancel and
// Control(DBCTL_TIMESTAMP_AS_TEXT), which the window thread makes while the
// worker is blocked inside the client: Cancel sets the cancelled mark and
// calls OCIBreak then OCIReset on the service context.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "dbaccess/db_command.h"
#include "dbaccess/oracle/oci_api.h"
#include "foundation/date_time.h"

class SDBDataSet;
class COracleEnv;

// The text OCIServerAttach receives for a server text: "host:port:service"
// (or with ',' between the parts) becomes a TCP descriptor, its parts taken
// whole; a text with a '/' after its first separator (host:port/service),
// an alias, a descriptor (which may hold ':' in an IPv6 host) and a text
// that starts with ':' pass unchanged for the client to resolve.
CString MakeOracleConnectText(const CString& server);

// The name of an Oracle type code, for a column whose description gives
// none; "UNKNOWN TYPE" for a code it does not know.
const char16_t* OracleTypeName(int code);

// One variable a script declared.
struct SOracleBindVariable {
    static constexpr int kBufferBytes = 2048;

    CString name;                // as written in the statement, ':' included
    std::int32_t value_type = 0; // DSV_DOUBLE for NUMBER, DSV_TEXT for text and CLOB, 0 for a cursor
    oci::ub2 oci_type = 0;       // SQLT_STR, SQLT_VNU, SQLT_CLOB, SQLT_RSET; 0 after a reset
    std::int32_t max_length = 0;
    oci::OCIBind* bind = nullptr;
    oci::OCIStmt* cursor = nullptr;
    oci::sb2 indicator = -1;
    oci::OCILobLocator* locator = nullptr;
    alignas(8) unsigned char value[kBufferBytes] = {};
    bool in_use = false;
};

// One select-list column and its fetch buffer.
struct SOracleColumn {
    static constexpr int kInlineBytes = 2048;

    CString name;
    CString type_name;
    std::int32_t setup_flags = 0; // 0x10: a number fetched as text
    oci::ub2 oracle_type = 0;
    oci::ub2 define_type = 0;
    oci::sb2 precision = 0;
    std::int32_t scale = 0;      // also the column's decimals after set-up
    std::int32_t value_type = 0; // DSV_ type; 0 no cell, 1 unsupported
    std::int32_t buffer_size = 0;
    std::int32_t char_size = 0;
    // The current row's indicator and returned length, copied from the
    // arrays the client writes (`indicators`, `lengths`: one element per
    // row of a fetch call) as each row is taken; a dynamic define writes
    // `indicator` itself.
    oci::sb2 indicator = -1;
    oci::ub2 returned_length = 0;
    std::vector<oci::sb2> indicators;
    std::vector<oci::ub2> lengths;
    // The current row's place in the value array: the rows of a fetch call
    // lie one after the other, buffer_size bytes apart.
    std::size_t element = 0;
    // UTF-16 units of a text value up to its terminator: the returned
    // length is 16 bits wide and wraps for a long value.
    std::int32_t text_units = 0;
    oci::OCIDefine* define = nullptr;
    void* xml_object = nullptr;
    void* xml_indicator = nullptr;
    oci::OCILobLocator* locator = nullptr;
    oci::OCIStmt* cursor = nullptr;
    oci::OCIDateTime* timestamp = nullptr;
    oci::ub1 charset_form = 0;
    std::unique_ptr<unsigned char[]> heap;
    alignas(8) unsigned char inline_buffer[kInlineBytes] = {};
    // LONG and LONG RAW have no fixed length (up to 2 GB), so they are
    // defined dynamically: the client hands the value over in pieces during
    // the fetch (the define callback in oracle_command_rows.cpp) and
    // they are gathered here, a LONG's text followed by a UTF-16 terminator.
    bool dynamic = false;
    std::vector<unsigned char> pieces;
    int piece_calls = 0;         // callbacks of the current fetch
    std::size_t piece_start = 0; // where the current piece begins
    oci::ub4 piece_length = 0;   // the current piece: its room, then what the client wrote
    std::size_t value_bytes = 0; // the whole value after the fetch
    oci::ub2 piece_code = 0;
    // The most the value may take (COracleCommand::kMaxDynamicBytes), and
    // whether a larger one made the callback end the fetch.
    std::size_t dynamic_limit = 0;
    bool too_large = false;

    // The current row's value.
    void* Buffer() {
        return heap ? heap.get() + element * static_cast<std::size_t>(buffer_size) : inline_buffer;
    }
    // Whether a fetch call may write many rows of it at once: a value of a
    // fixed size in the column's own buffer, nothing the client hands out
    // per row (a LOB locator, a timestamp descriptor, an object, a cursor)
    // and no value gathered in pieces.
    bool ArrayFetchable() const;
    // The fetched text of a text column (terminated).
    const char16_t* Text() {
        if (dynamic) {
            return reinterpret_cast<const char16_t*>(pieces.data());
        }
        return static_cast<const char16_t*>(Buffer());
    }
    // Its value is a text in the column's own buffer (or pieces).
    bool HoldsText() const;
    std::int32_t GetDisplayFlags() const;
    // HoldsText, and whether its trailing blanks are trimmed (a text whose
    // display flags lack 0x8), settled once the column is set up: every
    // row of every column asks.
    bool holds_text = false;
    bool trims_text = false;
};

class COracleCommand : public CDbCommand {
public:
    // `oracle_home`: where the client library is looked for (empty: the
    // loader's search path); stored in `env` as its home.
    COracleCommand(COracleEnv& env, const CString& oracle_home);
    ~COracleCommand() override;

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

    // The option bits this back end keeps (DBCTL_TRANSACTION_MODE).
    static constexpr int kOptionDbmsOutput = 0x1000;
    static constexpr int kOptionCommitOnSuccess = 0x2000;
    static constexpr int kOptionNoRollbackAtEnd = 0x4000;
    static constexpr int kOptionLocalTimeZone = 0x20000000;
    static constexpr int kOptionMask = 0x20007000;

    // Execute flag: describe the statement without running it.
    static constexpr int kExecuteDescribeOnly = 4;

    // The most a LONG or LONG RAW value may take: what a data set cell can
    // hold, with room to spare. A larger value ends the fetch with a message
    // that names the column; it is never cut.
    static constexpr std::size_t kMaxDynamicBytes = std::size_t{1} << 30;
    // Lowers that limit for the columns described from now on, so that a
    // test can show what happens past it without a gigabyte.
    void SetDynamicValueLimitForTesting(std::size_t bytes) {
        m_dynamic_limit = bytes;
    }

    // The defines of the described select list, for a plain client loop that
    // mirrors them (the fetch benchmark): the rows asked per fetch call, and
    // column `index`'s (from 0) external type and buffer bytes per row;
    // false past the last column.
    oci::ub4 GetFetchArrayRows() const {
        return m_fetch_rows;
    }
    bool GetColumnDefine(int index, oci::ub2& type, std::int32_t& buffer_bytes) const;

private:
    enum class EExecuteResult { Success, Failure, CompilationErrors };
    enum class EPasswordChange { Declined, Changed, Failed };

    // Adds one message per error record of the last call that returned
    // `status`; the last record code among 24344, 28001, 28002 and 28011, or 0.
    int CollectErrors(oci::sword status);
    EExecuteResult PrepareAndExecute(const CString& text, int flags);
    bool Prepare(const CString& text);
    bool BindVariables();
    void ListCompilationErrors(const CString& statement);
    void ReportParseErrorLocation();
    void ReadDbmsOutput();
    EPasswordChange ChangeExpiredPassword(int code, const CString& user, CString& password);
    bool FailConnect(const char16_t* text, oci::sword status);
    void ResetVariable(SOracleBindVariable& variable);
    bool AddCancelledMessage();

    // Result side (oracle_command_rows.cpp).
    bool DescribeColumns(oci::OCIStmt* statement);
    bool SetUpColumn(SOracleColumn& column);
    void FreeColumns();
    bool FetchNextRow(oci::OCIStmt* statement, bool trim);
    // The end of the rows a fetch call ended with `status` (OCI_NO_DATA or
    // an error) once the rows it wrote were taken: false at the end of the
    // data, else the error's messages and DBException (false after a cancel).
    bool FinishFetch(oci::sword status);
    void ResetFetchBatch();
    bool FetchRows(oci::OCIStmt* statement, SDBDataSet& data_set, int row_limit, int flags);
    void StoreCell(SOracleColumn& column, SDBDataSet& data_set, int row, int index);
    void StoreXml(SOracleColumn& column, SDBDataSet& data_set, int row, int index);
    bool ReadLob(oci::OCILobLocator* locator, bool binary, oci::ub1 charset_form, SDBDataSet& data_set, int row,
                 int index);
    SDateTime GetDateTime(SOracleColumn& column);
    bool FetchResult(SDBDataSet& data_set, int row_limit, int flags);
    bool FetchAsText(SDBDataSet& data_set);
    SOracleColumn& ColumnAt(int column);
    CString ColumnText(SOracleColumn& column);

    COracleEnv& m_env;
    std::vector<std::unique_ptr<SOracleColumn>> m_columns;
    std::vector<std::unique_ptr<SOracleBindVariable>> m_variables;
    oci::OCIServer* m_server = nullptr;
    oci::OCIError* m_error = nullptr;
    oci::OCISession* m_session = nullptr;
    // Read by Cancel on another thread; Disconnect takes it away under
    // m_cancel_mutex, so that a cancel still inside OCIBreak or OCIReset
    // never meets a freed handle.
    std::atomic<oci::OCISvcCtx*> m_service{nullptr};
    std::mutex m_cancel_mutex;
    oci::OCIStmt* m_statement = nullptr;
    oci::xmlctx* m_xml_context = nullptr;
    oci::OCIType* m_xml_type = nullptr;
    std::int32_t m_row_count = 0;
    oci::ub2 m_statement_type = 0;
    std::int32_t m_options = 0;
    // Written by the window thread (Cancel, Control 4) while the worker reads.
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_timestamps_as_text{false};
    bool m_cancel_reported = false;
    bool m_attached = false;
    bool m_session_begun = false;
    std::size_t m_dynamic_limit = kMaxDynamicBytes;
    // Rows are fetched m_fetch_rows at a time into the columns' arrays
    // (1 when a column cannot be fetched so); the last fetch call wrote
    // m_batch_rows of them, m_batch_next is the next to take, and
    // m_batch_status is what the call returned: once its rows are taken, a
    // status other than success ends the rows (m_batch_errors_collected:
    // its messages were collected when the call returned, before the
    // calls that convert the rows' values could replace them).
    oci::ub4 m_fetch_rows = 1;
    // A column is an object (XMLTYPE) whose instance each row frees.
    bool m_has_objects = false;
    oci::ub4 m_batch_rows = 0;
    oci::ub4 m_batch_next = 0;
    oci::sword m_batch_status = oci::OCI_SUCCESS;
    bool m_batch_errors_collected = false;
};
