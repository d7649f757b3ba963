#pragma once
// CODBCDynamic: the command of every DBMS type reached through ODBC. It opens
// the driver's own library when it can (the file the driver's odbcinst.ini
// entry names, a file of the driver list, or the options' DRIVER value) and
// the driver manager otherwise (for data source names, and when no driver
// file loads). One connection, one statement handle.
//
// Rows stream: each row is read into the records of its columns (bound
// rowsets where the driver allows, else SQLGetData per value) and stored in
// the result set at once, so memory grows with the result set alone. Drivers
// that would otherwise hold a whole result in memory are asked to stream
// (see DriverAttributes). A value longer than its buffer is read in pieces;
// what is kept is always what the driver delivered, and a value cut short
// says so in the messages.
//
// Besides SQL, Execute understands catalog pseudo-statements: "=SQLTables
// (catalog, schema, table)" and likewise SQLProcedures, SQLColumns,
// SQLProcedureColumns, SQLSpecialColumns, SQLPrimaryKeys, SQLForeignKeys and
// SQLStatistics; an argument NULL (any case) is absent, an empty one empty.
//
// Named parameters (FindParameter, SetParameter) are bound at the next
// Execute: each occurrence of a pending parameter's name as a whole token
// outside literals and comments becomes one marker '?', each bound to the
// parameter's value.
//
// Every call runs on the connection's worker thread, except Cancel and
// Control(DBCTL_TIMESTAMP_AS_TEXT), which the window thread calls while a
// request runs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbaccess/db_command.h"
#include "dbaccess/odbc/odbc_binding.h"
#include "dbaccess/odbc/odbc_connection_text.h"
#include "dbaccess/odbc/odbc_driver.h"

class SDBDataSet;
struct SDateTime;

// A catalog pseudo-statement taken apart: the function and its three
// arguments. False for a text that does not begin with '=' or has no '(';
// `call` is None when no catalog function is named (the text after '=' is
// then plain SQL).
bool ParseCatalogCall(const char16_t* text, EOdbcCatalogCall& call, SOdbcCatalogArgument (&arguments)[3]);

// The line a diagnostic names: the number after the first word "line"
// (ignoring case) that is followed by blanks and a digit; 0 when none.
int FindMessageLine(const char16_t* text);

class CODBCDynamic : public CDbCommand {
public:
    // `driver_list`: the DBMS type's "ODBCDrivers" option.
    CODBCDynamic(DBMS_TYPE dbms_type, const CString& driver_list);
    ~CODBCDynamic() override;

    bool Execute(const char16_t* text, int flags) override;
    // Execute calls since the command was made: a caller that keeps what a
    // statement read tells by it whether anything ran on the session since.
    std::uint64_t ExecuteCount() const {
        return m_execute_count;
    }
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

    // The loaded library, for the log and for tests.
    const CODBCDriver& GetDriver() const {
        return m_driver;
    }
    // The connection's handle, for a benchmark's plain driver loop on the
    // same connection; null while not connected.
    SQLHDBC GetConnectionHandle() const {
        return m_connection;
    }
    // True when a driver's own library serves the connection (no driver
    // manager between).
    bool IsDriverLoadedDirectly() const {
        return m_loaded_directly;
    }
    // The connection text of the last SQLDriverConnect as logged (passwords
    // hidden); empty after a connection by name.
    const CString& GetLoggedConnectionText() const {
        return m_logged_connection_text;
    }
    // Rows per SQLFetch while columns of the current result are bound (1: a
    // row at a time, the values that are not bound read with SQLGetData); 0
    // while every value is read with SQLGetData.
    int GetRowsetRows() const {
        return static_cast<int>(m_rowset_rows);
    }
    // The C type a column of the current result (by index from 0) is read
    // as, and the bytes of one row's value while it is bound (0: read with
    // SQLGetData). False for a column the result does not have.
    bool GetColumnBinding(int index, SQLSMALLINT& c_type, SQLLEN& element) const {
        if (index < 0 || static_cast<std::size_t>(index) >= m_columns.size()) {
            return false;
        }
        const auto column = static_cast<std::size_t>(index);
        c_type = m_columns[column]->c_type;
        element = column < m_bound.size() ? m_bound[column].element : 0;
        return true;
    }
    // The C type texts are read and bound as: SQL_C_WCHAR, or SQL_C_CHAR
    // (UTF-8) from a narrow library and from MariaDB's driver.
    SQLSMALLINT GetTextCType() const {
        return TextCType();
    }
    // Tests only: at most `most_rows` rows per rowset (1: a row at a time, 0:
    // nothing bound), and text columns bound with room for `bound_text_chars`
    // characters whatever their declared size (0: their declared size), so
    // that values are cut and read again.
    void SetRowsetLimitsForTesting(int most_rows, int bound_text_chars) {
        m_most_rowset_rows = most_rows;
        m_bound_text_chars = bound_text_chars;
    }

private:
    std::uint64_t m_execute_count = 0;

    bool ExecuteDirect(const char16_t* text, int flags);
    bool CloseStatement(bool forget_parameters);
    bool DescribeColumns(bool describe);
    void ReadBaseTable(SQLUSMALLINT number, SODBCBinding& record);
    void ForgetColumns();
    void BindPendingParameters(CString& statement);
    void BindParameter(SODBCBinding& record, int marker);
    // `skip_state`: records of this SQLSTATE are left out.
    void CollectDiagnostics(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle,
                            const char16_t* skip_state = nullptr);
    void CollectRecords(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, const char16_t* skip_state);
    // Adds "QueryCancelled" once per cancelled run.
    void ReportCancel();
    // Marks the time the driver runs a statement (see Cancel); false when
    // the run was cancelled before it began.
    bool BeginExecuting();
    void EndExecuting();
    // Rolls back what a driver left open under a cancelled statement.
    void EndCancelledTransaction();
    // Publishes or withdraws the statement Cancel reaches.
    void SetCancelStatement(SQLHSTMT statement);
    bool FetchIntoDataSet(SDBDataSet& data_set, int row_limit, int flags);
    bool FetchAsText(SDBDataSet& data_set);
    void StoreValue(int row, int column, const SODBCBinding& record, SDBDataSet& data_set);
    int FindParameterIndex(const char16_t* name) const;
    // Reads one column of the current row into its record.
    void ReadValue(SODBCBinding& record, SQLUSMALLINT column, bool trim);
    // Reads a text or byte-string value in pieces, growing the buffer; the
    // bytes held, or SQL_NULL_DATA. The first piece is at most `first_piece`
    // bytes when that is given (above 0) and smaller than the buffer.
    SQLLEN ReadLongValue(SODBCBinding& record, SQLUSMALLINT column, SQLSMALLINT c_type, SQLLEN first_piece = 0);
    // Collects the diagnostics of a failed or warning value read, at most
    // kValueMessageBudget times per statement.
    void CollectValueDiagnostics(SQLRETURN rc);
    // A message about one value, within the same budget.
    void AddValueMessage(const CString& text);
    // True while the budget lasts; at its end adds the note that further
    // messages are left out.
    bool TakeValueMessage();
    SODBCBinding& ColumnAt(int column);
    // SQL_C_WCHAR or SQL_C_CHAR (UTF-8): how text is read and bound.
    SQLSMALLINT TextCType() const;

    // Column binding, chosen at the first row of each result (see
    // ChooseBinding in the .cpp).
    struct SBoundColumn {
        std::unique_ptr<std::byte[]> data;
        std::unique_ptr<SQLLEN[]> indicators;
        SQLLEN element = 0; // bytes of one row's value; 0: read with SQLGetData
    };
    void ChooseBinding();
    // FetchRow's parts. AdvanceRow moves to the next row (the next rowset
    // when the current one is used up); false at the end, when cancelled,
    // and for a statement without a result. ReadColumn reads one value of
    // that row into its record (bound: copied, else SQLGetData);
    // ReadErrorRow makes every record NULL for a row the driver marked as
    // failed, with a message.
    bool AdvanceRow();
    bool BeginFirstFetch();
    bool TakeFetchWarning(SQLRETURN rc);
    void ReadColumn(std::size_t column, bool trim);
    void ReadErrorRow();
    // How FetchIntoDataSet takes a column's values (see ValueRoadOf).
    enum class EValueRoad : std::uint8_t {
        Record,   // read into the record (FetchRow's way), then taken from it
        Fixed,    // a bound value of a fixed size, taken as bound
        DateTime, // a bound timestamp, converted
        Text,     // bound UTF-16 of a variable-length column, taken as bound when whole
        Utf8Text, // bound UTF-8 of a variable-length column (a narrow driver's, MariaDB's), converted when whole
        Binary,   // a bound byte string, taken as bound when whole
        // Bound UTF-16 of a PostgreSQL date-time: taken as bound when whole
        // (a timestamptz with the session's zone added in m_value_texts),
        // else, or where it may be one of the driver's stand-ins, the
        // record's way, which puts it right.
        PgDateTimeText,
        // SQLite's text of an integer column (IsIntegerText), bound or read
        // with SQLGetData: its digits read as the 64-bit integer, any other
        // text the value of another class it is (TakeIntegerText).
        IntegerText,
    };
    EValueRoad ValueRoadOf(std::size_t column) const;
    // The current row's value of a column by its road: its address (null
    // for NULL) and in `count` its UTF-16 units or bytes; a date-time is
    // converted into `date_time`.
    const void* TakeValue(std::size_t column, EValueRoad road, SDateTime& date_time, int& count);
    // SQLite: a REAL of the current row as SQLite holds it in place of the
    // driver's 15-digit `data` (a double, or `count` units of text, null for
    // NULL): the double itself, or its shortest exact digits written as
    // SQLite writes a REAL; and a text holding a NUL whole, in place of the
    // driver's text cut at that NUL. False, changing nothing, for any other
    // value, or where the value caught does not match the driver's.
    bool TakeSteppedValue(std::size_t column, const void*& data, int& count);
    bool TakeSteppedTextWithNul(std::size_t column, const void*& data, int& count);
    // FetchRow's records take the values TakeSteppedValue gives.
    void ApplySteppedValues();
    // SQLite keeps each value in its own storage class, whatever its column
    // was declared as. One value of the current row whose class the column's
    // type does not hold (caught in the row trace), as SQLite holds it: an
    // INTEGER as a 64-bit integer, a REAL as the double caught, a TEXT and a
    // BLOB read again as bytes (text converted to UTF-16). `data` and
    // `count` are the driver's reading, null for NULL. Its type, with
    // `data` and `count` pointing at the value; DSV_NONE, nothing changed,
    // for a value the column holds as it is.
    DSV_TYPE TakeOwnClassValue(std::size_t column, const void*& data, int& count);
    // The current row's value of an integer column read as SQLite's text
    // (IsIntegerText): the driver's text in `text` (cut where it did not
    // fit: `length` is the whole text's bytes, -1 where the driver did not
    // say). False for NULL.
    bool ReadIntegerText(std::size_t column, std::string_view& text, SQLLEN& length);
    // Such a value as the fetch takes it: an INTEGER as the 64-bit integer
    // with DSV_NONE; any other, asked of SQLite as it stands on its row, in
    // its own class (a REAL as its double, a TEXT as UTF-16, a BLOB as its
    // bytes) with its type, as TakeOwnClassValue gives it.
    DSV_TYPE TakeIntegerText(std::size_t column, const void*& data, int& count);
    // The current row's value of a column read again as bytes (SQL_C_BINARY)
    // or as an integer; false when the driver will not.
    bool ReadBytesAgain(const SODBCBinding& record, std::vector<std::byte>& bytes);
    bool ReadIntegerAgain(const SODBCBinding& record, std::int64_t& value);
    bool PositionForReadAgain();
    bool IsRowInError() const {
        return m_rowset_rows > 1 && m_row_status[m_rowset_index] == SQL_ROW_ERROR;
    }
    SQLLEN BoundElementBytes(const SODBCBinding& record, bool text_allowed) const;
    void UndoBinding();
    void CopyBoundValue(SODBCBinding& record, const SBoundColumn& bound, bool trim);
    // Reads a value that did not fit its bound element again with SQLGetData.
    SQLLEN ReadAgain(SODBCBinding& record);
    // Puts right a value the driver wrote in a form of its own (the
    // record's EValueRepair); a value it cannot tell is left as read.
    void RepairValue(SODBCBinding& record);
    // The current row's value of the record's column read again, as a
    // double; false when the driver will not.
    bool ReadNumberAgain(const SODBCBinding& record, double& number);
    // What PostgreSQL's timestamptz values of this result take after the
    // wall time the driver writes: "+00" in a session on UTC, else a blank
    // and the session's TimeZone, which the server reads back as the same
    // instant. Empty when the server does not say.
    CString ReadPgZoneSuffix();
    // SQLite's integer columns read as text (ReadSqliteIntegersAsText) that
    // may hand over a text of an integer's digits are bound as numbers again,
    // each value's class asked of SQLite.
    void KeepSqliteIntegerTextWhereSure();
    // The names pragma_table_list gives of the views of every schema and of
    // the `tables` (their type beside each); false when SQLite does not say.
    bool ReadSqliteTableList(const std::vector<CString>& tables, std::vector<std::pair<CString, CString>>& listed);
    void StoreText(SODBCBinding& record, const std::byte* bytes, SQLLEN count, SQLSMALLINT c_type);
    void TrimText(SODBCBinding& record, bool trim);

    // Connect's parts.
    bool LoadDriverLibrary(const CString& options, bool is_data_source);
    bool LoadCandidate(const CString& file, bool report_as_error);
    // Bounds the login by loginTimeoutSeconds, where the driver takes it.
    void SetLoginTimeout();
    bool ConnectByText(const CString& server, const CString& database, const CString& user, CString& password,
                       const CString& application, const CString& options, SQLRETURN& rc);
    SQLRETURN ConnectByName(const CString& server, const CString& database, const CString& user,
                            const CString& password, const CString& options);
    SQLRETURN DriverConnectLogged(const CString& text);
    bool HandleExpiredPassword(CString& text, CString& password, SQLRETURN& rc);
    void FreeConnectionHandles();

    std::vector<std::unique_ptr<SODBCBinding>> m_columns;
    std::vector<std::unique_ptr<SODBCBinding>> m_parameters;
    CODBCDriver m_driver;
    SQLHDBC m_connection = nullptr;
    SQLHSTMT m_statement = nullptr;
    // The statement Cancel reaches from the window thread; null while none.
    // Cancel calls the driver holding m_cancel_mutex, and the handle is only
    // withdrawn (and then freed) holding it, so it is never freed under a
    // cancel.
    std::atomic<SQLHSTMT> m_cancel_statement{nullptr};
    std::mutex m_cancel_mutex;
    // Under m_cancel_mutex: told when the worker leaves the driver's execute.
    std::condition_variable m_executing_ended;
    // Under m_cancel_mutex: the worker is inside the driver's execute, the
    // how-many-th of this command's.
    bool m_executing = false;
    std::uint64_t m_execute_serial = 0;
    // The cancelled mark has reached the statement it was meant for (the
    // driver was told while it executed, or the worker saw the mark): closing
    // that statement clears it. Cleared under m_cancel_mutex.
    std::atomic<bool> m_cancel_seen{false};
    // Under m_cancel_mutex: SQLCancel is only safe while a statement
    // executes (in SQLExecDirect or the first SQLFetch of a result). The
    // SQLite3 driver's SQLCancel also closes the statement, freeing the rows
    // and the prepared statement a fetch on the worker still reads.
    bool m_cancel_only_while_executing = false;
    // The next SQLFetch is the first of its result.
    bool m_first_fetch = false;
    // SQLite: the rows the last SQLFetch stepped (empty when they were not
    // caught or do not match the rows fetched), and per column the value
    // TakeSteppedValue hands out in place of the driver's.
    bool m_catch_stepped = false;
    sqlite_rows::KSteppedRows m_stepped;
    std::vector<double> m_stepped_reals;
    std::vector<std::u16string> m_stepped_texts;
    // Per column, the UTF-16 of the current row's bound UTF-8 value
    // (EValueRoad::Utf8Text), as long as the bound element.
    std::vector<std::u16string> m_bound_utf16;
    // Per column, the value TakeOwnClassValue hands out.
    std::vector<std::int64_t> m_own_integers;
    std::vector<std::vector<std::byte>> m_own_bytes;
    // Per column, what the fetch asks SQLite of its rows.
    std::vector<sqlite_rows::EWatch> m_watches;
    DBMS_TYPE m_dbms_type;
    CString m_driver_list;
    int m_rows = 0;
    int m_parameter_counter = 0;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_timestamps_as_text{false};
    bool m_database_changed = true;

    // The statement has run and not been closed: results may be read.
    bool m_statement_open = false;
    // The statement can have no further result and SQLMoreResults is not
    // to be called (see ExecuteDirect).
    bool m_no_more_results = false;
    // The driver holds parameter bindings of an earlier statement.
    bool m_parameters_bound = false;
    bool m_cancel_reported = false;
    int m_value_messages = 0;
    int m_more_results_errors = 0;
    bool m_loaded_directly = false;
    bool m_driver_from_options = false;
    EOdbcDriverFamily m_family = EOdbcDriverFamily::Other;
    CString m_zone_suffix;   // ReadPgZoneSuffix's, for the result's timestamptz columns
    CString m_executed_text; // the statement last executed, quiet ones too
    // Per column, the current row's timestamptz text with that zone, as
    // TakeValue hands it out (kept, so that a row costs no allocation).
    std::vector<std::u16string> m_value_texts;
    CString m_logged_connection_text;
    // Text is read as UTF-8 rather than UTF-16 (see TextCType).
    bool m_text_as_utf8 = false;
    // UTF-8 bytes of a value read from a narrow library before conversion.
    SODBCBinding m_narrow_scratch;
    // An integer column's text read with SQLGetData (EValueRoad::IntegerText).
    char m_integer_text[kIntegerTextBytes] = {};

    std::vector<SBoundColumn> m_bound; // beside m_columns while columns are bound
    SQLULEN m_rowset_rows = 0;
    SQLULEN m_rows_fetched = 0;
    SQLULEN m_rowset_index = 0;
    std::unique_ptr<SQLUSMALLINT[]> m_row_status;
    bool m_binding_chosen = false;
    SQLUINTEGER m_getdata_extensions = 0;
    int m_most_rowset_rows;
    int m_bound_text_chars = 0;
};
