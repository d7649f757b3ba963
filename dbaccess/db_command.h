#pragma once
// CDbCommand: the one abstraction through which the program talks to a
// database server. One object is one client session of one client API: it
// connects, runs one statement at a time, describes and fetches results into
// an SDBDataSet, collects every server and driver diagnostic as an
// SDbMessage, and can be cancelled from another thread.
//
// A connection handler owns exactly one command and calls it on its worker
// thread; the dialect receives it for every server round trip. Only Cancel,
// and Control with DBCTL_TIMESTAMP_AS_TEXT, are called from another thread
// (the window thread) while a request runs.
//
// Errors of the server are never exceptions: they are entries of `messages`
// and a false (or null) result. DBException signals misuse of a result: a
// column index out of range, a value read with the getter of another type,
// NULL read by a numeric getter, a failed fetch or parameter binding.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "platform/core/c_string.h"

class SDBDataSet;

// One diagnostic of a command, copied by value.
struct SDbMessage {
    SDbMessage(CString message_text = CString(), CString message_source = CString(), std::int32_t is_error = 0,
               std::int32_t message_line = 0)
        : text(std::move(message_text)), source(std::move(message_source)), error(is_error), line(message_line) {
    }

    CString text;           // as composed by the back end
    CString source;         // the object (procedure) it belongs to; empty for the statement itself
    std::int32_t error = 0; // 1 error, 0 information
    std::int32_t line = 0;  // 1-based line in the statement or the source object; 0 unknown, -1 none
};

// Misuse of a result (see above). Thrown by value, caught by reference.
class DBException {};

// A refused or failed connection-handler request; the reason is in the
// handler's result text. Thrown by value.
class CAsyncDBException {};

// CDbCommand::resultKind.
inline constexpr std::int32_t RESULT_KIND_ORDINARY = 0;
inline constexpr std::int32_t RESULT_KIND_XML_PLAN = 2;

// CDbCommand::Control codes. A back end ignores the codes it does not serve
// and returns its cleared result text, or null.
inline constexpr int DBCTL_SERVER_VERSION = 1;    // product name and version (ODBC, DB2: name " V" version)
inline constexpr int DBCTL_SET_CATALOG = 2;       // make text 1 the current catalog; null on failure
inline constexpr int DBCTL_GET_CATALOG = 3;       // the current catalog
inline constexpr int DBCTL_TIMESTAMP_AS_TEXT = 4; // text 1 non-null: fetch timestamps as text from now on
inline constexpr int DBCTL_TRANSACTION_MODE = 5;  // apply the transaction bits of the option word
inline constexpr int DBCTL_CATALOG_SUPPORT = 6;   // "Y" when catalog names are supported, else null
inline constexpr int DBCTL_CHANGE_PASSWORD = 7;   // text 1 user, 2 old, 3 new password; non-null on success
inline constexpr int DBCTL_COMMIT = 8;            // commit the session's transaction
inline constexpr int DBCTL_ROLLBACK = 9;          // roll the session's transaction back

// The autocommit bit of the option word of DBCTL_TRANSACTION_MODE (the DBMS
// type's "ConnectionOptions" number).
inline constexpr int kConnectionOptionAutocommit = 0x2000;

// Execute flags.
inline constexpr int DBEXEC_CLOSE = 1;         // close the statement after the run
inline constexpr int DBEXEC_QUIET = 2;         // keep messages and SQL text, bind nothing, collect no diagnostics
inline constexpr int DBEXEC_KEEP_ON_ERROR = 8; // keep the statement and parameters after a failure

// Fetch flags.
inline constexpr int DBFETCH_TEXT = 1;        // one column "Text" holding all text values of all rows joined
inline constexpr int DBFETCH_KEEP_CURSOR = 2; // keep the statement open when the row limit stops the reading

// The row limit that a limit of 0 or less stands for.
inline constexpr int kUnlimitedRows = 200000000;

class CDbCommand {
public:
    CDbCommand();
    CDbCommand(const CDbCommand&) = delete;
    CDbCommand& operator=(const CDbCommand&) = delete;
    // Disconnects and frees everything.
    virtual ~CDbCommand();

    // Runs the statement directly. Without DBEXEC_QUIET the text is stored
    // in sqlText and the message list cleared first. True when the statement
    // was accepted (results, if any, can be fetched); false with the reasons
    // in the message list. After a failure without DBEXEC_KEEP_ON_ERROR, and
    // after every run with DBEXEC_CLOSE, the statement is closed and the
    // parameter definitions are forgotten.
    virtual bool Execute(const char16_t* text, int flags) = 0;
    // A small request by DBCTL_ code; clears resultText first and returns
    // it, a fixed text, or null.
    virtual const char16_t* Control(int code, int option, const char16_t* text1, const char16_t* text2,
                                    const char16_t* text3) = 0;
    // Asks the server to stop the running statement; called from another
    // thread while the worker is blocked in the client library. Sets the
    // cancelled mark; a second call while it is set does nothing and returns
    // true. A cancel that comes before the request's statement has started
    // ends that statement as it starts: the user pressed Stop for it.
    virtual bool Cancel() = 0;
    // The cancelled mark; cleared when the statement it ended is closed, so
    // that what the request runs after it (turning a plan mode off) still runs.
    virtual bool IsCancelled() = 0;
    // Clears the cancelled mark between requests, before the next is handed
    // to the worker: a cancel that came as a request ended, after its last
    // statement, does not end the next request's first.
    virtual void ClearCancel() = 0;
    // Clears the data set, stores sqlText in it, creates its columns and reads
    // rows until the end of the result or the row limit (0 or less: no
    // limit). When the limit stops the reading the statement is closed unless
    // DBFETCH_KEEP_CURSOR is given. A result without columns gives an empty
    // set and the affected-row count. False when the request was cancelled.
    virtual bool Fetch(SDBDataSet& data_set, int row_limit, int flags) = 0;
    // Moves to the next result and describes its columns. True while another
    // result (or an output parameter to return as a one-row result) is
    // pending; false when the statement is exhausted.
    virtual bool MoreResults() = 0;
    // Opens the session; false with the reasons in the message list. The
    // command may replace `password` with a new one after the user changed an
    // expired password.
    virtual bool Connect(const char16_t* server, const char16_t* database, const char16_t* user, CString& password,
                         const char16_t* application, const char16_t* options) = 0;
    // Rows fetched by the last Fetch, or rows affected by the last statement
    // when it returned none.
    virtual int GetRowCount() = 0;
    virtual int GetColumnCount() = 0;
    // Name of a result column, the index counting from 0.
    virtual CString GetColumnName(int index) = 0;
    // Values of the current row; columns count from 1. DBException for a bad
    // index, a NULL (except GetAsString and IsNull) or a column of another type.
    virtual std::int32_t GetAsInt(int column) = 0;
    virtual std::int64_t GetAsInt64(int column) = 0; // 32-bit columns widened by sign
    virtual double GetAsDouble(int column) = 0;      // numbers converted; a date-time as an OLE date
    virtual CString GetAsString(int column) = 0;     // text columns only; "" for NULL
    virtual bool IsNull(int column) = 0;
    // Advances to the next row of the current result and reads it; false at
    // the end and when cancelled. With trim, trailing blanks of fixed-length
    // text values are removed.
    virtual bool FetchRow(bool trim) = 0;
    // Defines or redefines a named parameter from a definition text (value,
    // optional type name, optional direction); its index, or -1 when the back
    // end has no parameters or the definition is empty.
    virtual int FindParameter(const char16_t* name, const char16_t* definition) = 0;
    // Marks a defined parameter as used by the next statement and gives it
    // the next marker number; a token holding '$' after its first character
    // carries its own definition ("name$value$type").
    virtual bool SetParameter(const char16_t* token) = 0;
    // True when a named parameter of that name (ignoring case) is defined,
    // so that a statement naming it would have it bound. Asked on the window
    // thread between requests. Base: false (no named parameters).
    virtual bool HasParameter(const char16_t* name) const;
    // Abandons the rest of the results, closes the statement and forgets the
    // parameter definitions.
    virtual void CloseCursor() = 0;
    // Ends the session (rolling back what is not committed where the API
    // allows) and frees the handles; the command can connect again afterwards.
    virtual void Disconnect(bool final) = 0;
    // The DBMS type the command was created for.
    virtual int GetDbmsType() = 0;
    // Returns and clears the mark that the server changed the current database.
    virtual bool TakeDatabaseChanged();

    // Appends a message and returns it; null texts are stored as empty.
    // Callers may extend the text and change the error mark and line of the
    // returned entry. The reference is valid until the list changes again.
    SDbMessage& AddMessage(const char16_t* text, const char16_t* source, int error, int line);
    // Rebuilds resultText from the message list and returns it: per message
    // its text, " (" source ")" when it has a source, then CR LF.
    const CString& GetMessagesText();

    std::int32_t returnStatus = 0; // return status of the last procedure call; 0 when none
    std::int32_t resultKind = RESULT_KIND_ORDINARY;
    // A diagnostic said the session is gone (the server went away, another
    // session ended this one): every later statement would fail the same way.
    // The back end sets it; it stays set until the next Connect.
    bool connectionLost = false;
    // Seconds Connect lets the client wait for the server's answer before it
    // gives up, for back ends whose client takes a bound; 0 keeps the client's own.
    int loginTimeoutSeconds = 0;
    CString sqlText;                  // the statement of the last Execute, as rewritten by binding
    CString resultText;               // the text result of Control, or the messages as text
    std::vector<SDbMessage> messages; // diagnostics of the current request, oldest first
};

// Makes the back end of the DBMS type: CT-Lib for Sybase ASE, OCI for Oracle,
// DB2 CLI for the three DB2 types, ODBC or CT-Lib for SQL Anywhere and IQ
// (ODBC when the options text contains "UseODBC", ignoring case), ODBC for
// every other type with the type's "ODBCDrivers" option as its driver list.
// Null when no back end can be created (type -1, 0, 17, 19 or unknown).
std::unique_ptr<CDbCommand> CreateDbCommand(DBMS_TYPE dbms_type, const char16_t* options, int connection_options);

// Tests only: while a factory is installed, CreateDbCommand returns what it
// makes (null included) instead of a back end, so that code which creates
// its own command (the connection handler) can be given a fake. An empty
// function restores the back ends. Any thread may call CreateDbCommand
// meanwhile.
using DbCommandFactory =
    std::function<std::unique_ptr<CDbCommand>(DBMS_TYPE dbms_type, const char16_t* options, int connection_options)>;
void SetDbCommandFactoryForTesting(DbCommandFactory factory);

// The Oracle home folder from the option "OracleHome" of section "Oracle":
// "Default" (any case) means none; a text holding ',' keeps only what
// follows the first ','; every ';' is removed; surrounding blanks trimmed.
CString GetOracleHome();
