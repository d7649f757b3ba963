#pragma once
// SybOC_Connection: the command of Sybase ASE and, unless the connection's
// options hold "UseODBC", of SQL Anywhere and IQ, talking to the server
// through the Open Client libraries that CSybaseClient loads.
//
// Every Client-Library call runs with deferred network I/O: a call that
// returns "pending" is completed by polling the connection every 50 ms, and
// between two polls the worker looks at the cancelled mark. Cancel, on the
// window thread, only sets that mark; the worker itself sends the attention
// when it sees it. A library that completes its calls at once (deferred I/O
// accepted but not done) runs the same code: the mark is then seen between
// calls.
//
// All texts cross the client in UTF-8 (the context's locale); text columns
// are bound as UNICHAR, so their values arrive in UTF-16. Server and client
// messages reach the message list through the two callbacks, which find the
// command through the connection's user data.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "dbaccess/db_command.h"
#include "dbaccess/sybase/ct_api.h"
#include "foundation/date_time.h"
#include "foundation/sql_types.h"

class SDBDataSet;
class CSybaseClient;

// ---- Texts of the back end, pure functions -----------------------------------

// A MONEY amount in ten-thousandths as text: the digits without sign, at
// least four, a '.' before the last four and a '-' in front of a negative
// amount: -125000 gives "-12.5000", 5 gives ".0005".
CString SybaseMoneyText(std::int64_t amount);
// The same into a buffer, terminated; the units written. The longest amount
// takes 21 units (sign, 15 digits, point, 4 digits).
inline constexpr int kSybaseMoneyTextUnits = 24;
int SybaseMoneyDigits(std::int64_t amount, char16_t (&out)[kSybaseMoneyTextUnits]);
// The amount a CS_MONEY holds (high word first).
std::int64_t SybaseMoneyAmount(const ct::CS_MONEY& money);
// The date and time a DATETIME (days from 1900-01-01, three-hundredths of a
// second from midnight) or a DATETIME4 (days, minutes) holds, the fraction
// rounded to the nearest millisecond. Their layout is fixed, so a fetch
// reads them without a call into the client for each value.
SDateTime SybaseDateTimeOf(const ct::CS_DATETIME& value);
SDateTime SybaseDateTime4Of(const ct::CS_DATETIME4& value);
// The name of a server user type (the column type shown in the grid).
const char16_t* SybaseTypeNameOfUserType(int user_type, bool not_ase);
// The value of `key` in an options text "KEY=value;KEY2=value2": the key is
// matched whole and ignoring case, at the start or after a ';'; the value
// runs to the next ';' or the end and is trimmed. Empty when missing.
std::optional<CString> SybaseOptionValue(const char16_t* options, const char16_t* key);
// The server address property for a server text "host:port": "host port";
// empty when the text has no ':' after its first character.
CString SybaseServerAddress(const CString& server);
// The statement that changes the login's password; each password is
// written as a string literal with its apostrophes doubled.
CString SybasePasswordStatement(const CString& old_password, const CString& new_password);
// The number after the first word "line" (any case) of a message text; 0
// when none.
int SybaseLineInText(const CString& text);

// One result column: its description, how it is bound and its value buffer.
struct SybOC_Column {
    static constexpr int kInlineBytes = 4096;
    static constexpr int kMaxValueChars = 1048576;

    // The description as ct_describe gave it, then as it is bound.
    CString name;
    ct::CS_INT datatype = 0; // the server's datatype
    ct::CS_INT bind_type = 0;
    ct::CS_INT format = 0;
    ct::CS_INT maxlength = 0;
    ct::CS_INT scale = 0;
    ct::CS_INT precision = 0;
    ct::CS_INT status = 0;
    ct::CS_INT usertype = 0;
    CString type_name;
    std::int32_t kind = DSV_TEXT; // the data set's value type
    std::int32_t flags = 0;       // 0x1 unsigned, 0x4 binary, 0x8 no trimming, 0x10 exact number as text
    // Written by the library at each fetch: the bytes copied and the
    // indicator (-1 NULL, above 0 the value did not fit).
    ct::CS_INT copied = 0;
    ct::CS_SMALLINT indicator = -1;
    // The library keeps the format it was bound with: one of the two
    // layouts, by the loaded pair.
    ct::CS_DATAFMT_OLD narrow{};
    ct::CS_DATAFMT_NEW wide{};
    std::unique_ptr<unsigned char[]> heap;
    int buffer_bytes = kInlineBytes;
    alignas(8) unsigned char inline_buffer[kInlineBytes] = {};
    // The truncation of this column's values was reported for this result.
    bool truncation_reported = false;
    // Bound for several rows a fetch: each row's value `stride` bytes after
    // the one before, its copied length and indicator; `current` is the
    // value of the row being read (copied and indicator above hold its own).
    std::unique_ptr<unsigned char[]> rows;
    std::unique_ptr<ct::CS_INT[]> rows_copied;
    std::unique_ptr<ct::CS_SMALLINT[]> rows_indicator;
    int stride = 0;
    unsigned char* current = nullptr;

    unsigned char* Buffer() {
        return current != nullptr ? current : heap ? heap.get() : inline_buffer;
    }
    void SelectRow(int slot) {
        current = rows.get() + static_cast<std::ptrdiff_t>(slot) * stride;
        copied = rows_copied[slot];
        indicator = rows_indicator[slot];
    }
    bool IsNull() const {
        return indicator == -1;
    }
    // Text bound as UNICHAR: its UTF-16 units up to the terminator.
    bool IsText() const {
        return bind_type == ct::CS_UNICHAR_TYPE;
    }
    int TextUnits();
    const char16_t* Text() {
        return reinterpret_cast<const char16_t*>(Buffer());
    }
    // Cuts trailing blanks and NULs of a text value.
    void TrimText();
};

class SybOC_Connection : public CDbCommand {
public:
    // `dbms_type`: Sybase ASE, or SQL Anywhere or IQ, whose user types need
    // correcting; GetDbmsType gives it back.
    SybOC_Connection(CSybaseClient& client, DBMS_TYPE dbms_type);
    ~SybOC_Connection() override;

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

    // The callbacks the connection installs (public for the library's sake).
    static ct::CS_RETCODE OnServerMessage(ct::CS_CONTEXT* context, ct::CS_CONNECTION* connection, void* message);
    static ct::CS_RETCODE OnClientMessage(ct::CS_CONTEXT* context, ct::CS_CONNECTION* connection,
                                          ct::CS_CLIENTMSG* message);

    // The text size the session asks for (ct_options): longer TEXT and IMAGE
    // values are cut by the server, which a fetch reports.
    static constexpr ct::CS_INT kTextSize = 1048576;
    // The most rows a fetch call returns, and the bytes their values may
    // take together: a result of wide rows is fetched in fewer at a time.
    static constexpr int kFetchRows = 64;
    static constexpr int kFetchBytes = 4 * 1024 * 1024;

private:
    bool Login(const char16_t* server, const char16_t* user, CString& password, const char16_t* application,
               const char16_t* options);
    bool FailLogin(const char16_t* text);
    bool SetProperty(ct::CS_INT property, const CString& text);
    bool SetIntProperty(ct::CS_INT property, ct::CS_INT value);
    void UseDatabase(const char16_t* database);
    bool ExecuteLanguage(const char16_t* text, bool keep_messages);
    bool CheckConnected();
    // Drops every pending result without looking at the cancelled mark and
    // frees the columns; the mark stays.
    void DropResults();
    ct::CS_RETCODE WaitForCompletion(ct::CS_RETCODE code, bool cancellable);
    void ReportCancelled();
    bool NextResult();
    bool DescribeAndBind();
    bool DescribeColumn(SybOC_Column& column, ct::CS_INT item);
    bool BindColumn(SybOC_Column& column, ct::CS_INT item);
    void SetUpColumn(SybOC_Column& column);
    void FreeColumns();
    bool FetchOne();
    void ReportRowFailed();
    void DrainRows();
    bool ReadStatus();
    void CheckTruncation(SybOC_Column& column);
    std::int32_t ColumnFlags(const SybOC_Column& column) const;
    CString ColumnLabel(int index) const;
    void StoreValue(SybOC_Column& column, SDBDataSet& data_set, int row, int index);
    bool CrackDate(SybOC_Column& column, SDateTime& value);
    bool FetchIntoDataSet(SDBDataSet& data_set, int row_limit, int flags);
    bool FetchAsText(SDBDataSet& data_set);
    SybOC_Column& ColumnAt(int column);
    [[noreturn]] void Fail(const char16_t* text, const SybOC_Column& column);
    void OnServerMessageOf(ct::CS_MSGNUM number, ct::CS_INT severity, const char* text, ct::CS_INT text_length,
                           const char* procedure, ct::CS_INT procedure_length, ct::CS_INT line);

    CSybaseClient& m_client;
    std::vector<std::unique_ptr<SybOC_Column>> m_columns;
    // The rows a fetch call asks for (the columns' arrays), and of the rows
    // the last call returned, how many and the next to read; the rows before
    // one the client could not read whole are read before that is reported.
    int m_fetch_rows = 1;
    int m_block_rows = 0;
    int m_block_next = 0;
    bool m_block_failed = false;
    CString m_server;
    ct::CS_CONNECTION* m_connection = nullptr;
    ct::CS_COMMAND* m_command = nullptr;
    // 1 a row result is bound, CS_END_RESULTS all read, 0 failed.
    ct::CS_RETCODE m_status = 0;
    ct::CS_MSGNUM m_last_server_message = 0;
    bool m_database_changed = true;
    std::int32_t m_rows = 0;
    // Written by the window thread (Cancel) while the worker polls.
    std::atomic<bool> m_cancelled{false};
    // Cleared with the mark (ClearCancel may come from the window thread
    // between requests).
    std::atomic<bool> m_cancel_reported{false};
    bool m_quiet = false;
    DBMS_TYPE m_dbms_type = DBMS_SYBASE_ASE;
    bool m_not_ase = false;
};
