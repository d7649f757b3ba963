/*
 * Carries what a DB2 statement returns into an SDBDataSet or the typed getters. SetupDB2ColumnType
 * gives a column its kind and C type; ReadValue later asks the client for that C type, and
 * everything that reads the record's buffer interprets it by the same kind, so these must agree.
 * FetchRow moves the cursor and reads each column into its own record, overwriting the row before,
 * so the getters show the latest row only. A statement without columns yields its waiting output
 * parameters instead, one for each fetch.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "dbaccess/data_set.h"
#include "dbaccess/db2/db2_command.h"
#include "foundation/date_time.h"
#include "foundation/string_functions.h"
#include "platform/core/window_thread.h"

namespace {

// The DB2 client's own SQL types.
constexpr SQLSMALLINT kDB2Graphic = -95;
constexpr SQLSMALLINT kDB2VarGraphic = -96;
constexpr SQLSMALLINT kDB2LongVarGraphic = -97;
constexpr SQLSMALLINT kDB2Blob = -98;

// Sizes at or above this are "unlimited" and not shown in the type name.
constexpr SQLULEN kLargestShownSize = 0x3FFFFFFF;
// A byte string declared shorter than this is read as the client's text.
constexpr SQLULEN kShortBinaryLimit = 1024;

// A size of 0 or an "unlimited" one leaves the name bare: a BLOB without a length stays "BLOB",
// while a size of 5 turns "GRAPHIC" into "GRAPHIC (5)".
void AppendLength(SDB2Binding& record) {
    if (record.column_size > 0 && record.column_size < kLargestShownSize) {
        record.type_name.Append(u" (");
        record.type_name.AppendUInt(static_cast<std::uint32_t>(record.column_size));
        record.type_name.AppendChar(u')');
    }
}

// Precision 10 and scale 2 append " (10, 2)". A negative scale is shown as 0, and the precision is
// capped before the cast so that it cannot wrap.
void AppendPrecisionAndScale(SDB2Binding& record) {
    record.type_name.Append(u" (");
    record.type_name.AppendUInt(static_cast<std::uint32_t>(std::min<SQLULEN>(record.column_size, 0xFFFFFFFF)));
    record.type_name.Append(u", ");
    record.type_name.AppendInt(std::max<SQLSMALLINT>(record.decimal_digits, 0));
    record.type_name.AppendChar(u')');
}

// With time_only the date is left as SDateTime creates it, because ODBC puts the current date into
// a TIME that is read as a timestamp.
SDateTime ToDateTime(const SQL_TIMESTAMP_STRUCT& value, bool time_only) {
    SDateTime result;
    if (!time_only) {
        result.SetDate(static_cast<unsigned>(value.year), value.month, value.day);
    }
    // The fraction counts nanoseconds; the value holds 100-ns ticks.
    constexpr SQLUINTEGER kNanosecondsPerTick = 100;
    result.SetTime(value.hour, value.minute, value.second, 0);
    // Integer division drops what is finer than a tick: 123456789 ns become 1234567 ticks.
    result.SetTicks(value.fraction / kNanosecondsPerTick);
    return result;
}

} // namespace

// Text is the starting choice and the cases below override it, so a type not listed is read as
// text. It must run before the first ReadValue of the column, which relies on kind and c_type.
void SetupDB2ColumnType(SDB2Binding& record, bool timestamps_as_text) {
    const bool is_unsigned = (record.flags & kColumnUnsigned) != 0;
    // The mark is taken off here and put back only for the integer kinds, so an unsigned DECIMAL
    // does not carry it.
    record.flags &= ~kColumnUnsigned;
    record.kind = DSV_TEXT;
    record.c_type = SQL_C_WCHAR;
    switch (record.sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        AppendPrecisionAndScale(record);
        // Decimals stay DSV_TEXT, which keeps digits a double would round; the flag tells that the
        // text is a number.
        record.flags |= kColumnNumericText;
        break;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_BIT:
    case SQL_TINYINT:
        record.kind = DSV_INT;
        // Both C types are four bytes wide, the size ReadValue passes for DSV_INT. The narrower
        // SQL types are widened by the client.
        record.c_type = is_unsigned ? SQL_C_ULONG : SQL_C_SLONG;
        record.flags |= is_unsigned ? kColumnUnsigned : 0;
        break;
    case SQL_BIGINT:
        record.kind = DSV_INT64;
        record.c_type = is_unsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT;
        record.flags |= is_unsigned ? kColumnUnsigned : 0;
        break;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        record.kind = DSV_DOUBLE;
        record.c_type = SQL_C_DOUBLE;
        // Replaces the scale the client reported; FetchIntoDataSet hands it on through
        // SetColumnDecimals.
        record.decimal_digits = -1;
        break;
    case SQL_VARCHAR:
    case kDB2VarGraphic:
        // Varying-length text: its trailing blanks are part of the value.
        AppendLength(record);
        // ReadValue looks at this flag and leaves such a value untrimmed.
        record.flags |= kColumnVarText;
        break;
    case SQL_CHAR:
    case kDB2Graphic:
        // Without kColumnVarText the padding is trimmed on request: 'xy' in a CHAR (10) comes out
        // as two characters.
        AppendLength(record);
        break;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        // A date and a time share the timestamp structure. Only sql_type still tells them apart,
        // and ToDateTime's callers test it for SQL_TYPE_TIME.
        record.kind = DSV_DATETIME;
        record.c_type = SQL_C_TYPE_TIMESTAMP;
        break;
    case SQL_TYPE_TIMESTAMP:
        if (!timestamps_as_text) {
            record.kind = DSV_DATETIME;
            record.c_type = SQL_C_TYPE_TIMESTAMP;
        }
        // Set for both readings, so a timestamp delivered as text can still be recognised as one.
        record.flags |= kColumnTimestamp;
        break;
    case kDB2Blob:
        record.kind = DSV_BINARY;
        record.c_type = SQL_C_BINARY;
        record.flags |= kColumnHexText | kColumnBinaryXLiteral;
        break;
    case kDB2LongVarGraphic:
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
        record.flags |= kColumnHexText | kColumnBinaryXLiteral;
        // A size of 100 is read as text; 0, meaning no known size, and 1024 or more are read as
        // bytes.
        if (record.column_size >= 1 && record.column_size < kShortBinaryLimit) {
            // Short enough to show as the client's text.
            record.sql_type = SQL_WCHAR;
        } else {
            record.kind = DSV_BINARY;
            record.c_type = SQL_C_BINARY;
        }
        break;
    case SQL_BINARY:
    case SQL_GUID:
        record.flags |= kColumnHexText | kColumnBinaryXLiteral;
        break;
    case SQL_LONGVARCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        record.flags |= kColumnVarText;
        break;
    default:
        break;
    }
}

// ---- Rows -----------------------------------------------------------------------------

SDB2Binding& CDB2cli::ColumnAt(int column) {
    if (column < 1 || column > static_cast<int>(m_columns.size())) {
        throw DBException();
    }
    return *m_columns[static_cast<std::size_t>(column - 1)];
}

// False means the rows ended or the statement was cancelled; a failed fetch throws. Callers that
// must tell the first two apart ask IsCancelled.
bool CDB2cli::FetchRow(bool trim) {
    if (IsCancelled()) {
        return false;
    }
    if (!m_columns.empty() && m_statement != nullptr) {
        const SQLRETURN rc = m_env.Fetch(m_statement);
        // Taken before the result is judged, since the next call on the statement discards its
        // diagnostics, and warnings of a successful fetch count too.
        CollectDiagnostics(rc);
        if (odbc::Succeeded(rc)) {
            // Ascending order matters: many ODBC drivers refuse SQLGetData for a column before one
            // already read.
            for (std::size_t column = 0; column < m_columns.size(); ++column) {
                ReadValue(*m_columns[column], static_cast<SQLUSMALLINT>(column + 1), trim);
            }
            ++m_rows;
            return true;
        }
        if (rc != SQL_NO_DATA) {
            // A fetch the cancel broke off ends the rows; any other failure
            // is the caller's to handle.
            if (IsCancelled()) {
                return false;
            }
            throw DBException();
        }
    }
    // Reached at the end of the rows or when there are no columns. A count of -1 means the client
    // does not know it, and m_rows then keeps the rows counted so far. A count of 3,000,000,000 is
    // stored as INT_MAX.
    SQLLEN count = -1;
    if (m_statement != nullptr && odbc::Succeeded(m_env.RowCount(m_statement, &count)) && count != -1) {
        m_rows = static_cast<int>(std::clamp<SQLLEN>(count, 0, INT_MAX));
    }
    return false;
}

// Fixed-size kinds take a single GetData; text and bytes, whose size stays 0 here, go on to the
// piecewise read. Afterwards the indicator is the number of bytes held or SQL_NULL_DATA.
void CDB2cli::ReadValue(SDB2Binding& record, SQLUSMALLINT column, bool trim) {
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
    if (size > 0) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = m_env.GetData(m_statement, column, record.c_type, record.Data(), size, &indicator);
        // SQL_SUCCESS_WITH_INFO is reported as well, although its value is kept.
        if (rc != SQL_SUCCESS) {
            CollectDiagnostics(rc);
        }
        // A failed read becomes NULL, so the bytes of the row before cannot pass for this row's
        // value.
        record.indicator = odbc::Succeeded(rc) && indicator != SQL_NULL_DATA ? size : SQL_NULL_DATA;
        return;
    }
    // Text and bytes in pieces; the count kept is what the buffer holds,
    // whatever length the client claims.
    const SPieceRead read = ReadValueInPieces(m_env, m_statement, record, column, record.c_type, 0,
                                              [this](SQLRETURN rc) { CollectDiagnostics(rc); });
    record.indicator = read.held;
    // A cut value does not fail the row: the part held is kept and a message tells its length.
    if (read.cut_reason != nullptr) {
        CString message;
        message.Format(u"The value of column %s was cut at %I64d bytes: %s.", record.name.GetString(),
                       static_cast<std::int64_t>(read.held), read.cut_reason);
        AddValueMessage(message);
    }
    // NULL and empty values fail the last test and are left alone. 'z' padded to ten characters
    // goes from 20 bytes to 2; a value of blanks only ends with indicator 0, which is empty and
    // not NULL.
    if (trim && record.kind == DSV_TEXT && (record.flags & kColumnVarText) == 0 && record.indicator > 0) {
        char16_t* text = record.MutableText();
        int units = record.TextUnits();
        while (units > 0 && (text[units - 1] == u' ' || text[units - 1] == u'\0')) {
            --units;
        }
        // The terminator moves along with the new end, since Text() is also handed out as a
        // terminated string.
        text[units] = u'\0';
        record.indicator = 2 * static_cast<SQLLEN>(units);
    }
}

// Used for output parameters. The caller checks for NULL first, because nothing here looks at it.
void CDB2cli::StoreValue(int row, int column, const SDB2Binding& record, SDBDataSet& data_set) {
    switch (record.kind) {
    case DSV_TEXT:
        // The count takes in the terminator, unlike the row path of FetchIntoDataSet, which passes
        // the characters alone.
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
                             ToDateTime(record.Value<SQL_TIMESTAMP_STRUCT>(), record.sql_type == SQL_TYPE_TIME));
        return;
    case DSV_BINARY:
        data_set.InitBinary(row, column);
        data_set.AppendBinary(row, column, record.Data(), static_cast<int>(std::max<SQLLEN>(record.indicator, 0)));
        return;
    default:
        return;
    }
}

// The client may block, so a window thread is turned away first. Text mode uses neither row_limit
// nor flags.
bool CDB2cli::Fetch(SDBDataSet& data_set, int row_limit, int flags) {
    CheckNotWindowThread("the DB2 CLI client");
    return (flags & DBFETCH_TEXT) != 0 ? FetchAsText(data_set) : FetchIntoDataSet(data_set, row_limit, flags);
}

// False is returned only for a cancel, and rows added before it stay in data_set; a failing fetch
// leaves through FetchRow's exception.
bool CDB2cli::FetchIntoDataSet(SDBDataSet& data_set, int row_limit, int flags) {
    data_set.Clear();
    if (!sqlText.IsEmpty()) {
        data_set.SetSqlText(sqlText);
    }
    m_rows = 0;
    if (m_columns.empty()) {
        // Each call delivers the first parameter still waiting, in the order of m_parameters, and
        // returns.
        for (auto& parameter : m_parameters) {
            if (!IsWaitingOutput(*parameter)) {
                continue;
            }
            // An output parameter waiting: a one-row result named after it.
            SDB2Binding& value = *parameter;
            CString name(value.name.GetString());
            // The name ends before its first dollar sign: "?p$1" gives the column "?p".
            const int dollar = name.Find(u'$');
            if (dollar >= 0) {
                name = name.Left(dollar);
            }
            if (value.kind == DSV_TEXT && value.indicator >= 0) {
                // Never past the buffer, whatever length the client wrote.
                if (value.indicator > value.Capacity() - 2) {
                    CString message;
                    message.Format(u"The value of parameter %s was cut at %I64d bytes.", name.GetString(),
                                   static_cast<std::int64_t>(value.Capacity() - 2));
                    AddValueMessage(message);
                }
                // Two bytes stay free for the terminator and the mask drops half a character: with
                // a capacity of 8192, a claimed 10000 becomes 8190, or 4095 characters.
                value.indicator = std::min(value.indicator, value.Capacity() - 2) & ~SQLLEN{1};
                value.MutableText()[value.TextUnits()] = u'\0';
            }
            const int column = data_set.AddColumn(value.kind, name);
            const int row = data_set.AddRow();
            if (!value.IsNull()) {
                StoreValue(row, column, value, data_set);
            }
            // Without this the next fetch would deliver the same parameter again.
            value.pending = false;
            m_rows = 1;
            return !IsCancelled();
        }
        SQLLEN count = -1;
        if (m_statement != nullptr && odbc::Succeeded(m_env.RowCount(m_statement, &count)) && count != -1) {
            m_rows = static_cast<int>(std::clamp<SQLLEN>(count, 0, INT_MAX));
        }
        return !IsCancelled();
    }
    // Columns are added in the order of m_columns, the order in which the values of each row are
    // passed below.
    for (const auto& record : m_columns) {
        const int column = data_set.AddColumn(record->kind, record->name);
        data_set.SetColumnDecimals(column, record->decimal_digits);
        data_set.AddColumnFlags(column, record->flags);
        data_set.SetColumnTypeName(column, record->type_name);
    }
    const int limit = row_limit > 0 ? row_limit : kUnlimitedRows;
    const std::size_t column_count = m_columns.size();
    // Both vectors are reused for every row. The values point into the records' buffers and into
    // date_times, which is sized up front so that its elements do not move.
    std::vector<SDBDataSet::SNewValue> values(column_count);
    std::vector<SDateTime> date_times(column_count);
    int fetched = 0;
    bool limited = false;
    while (FetchRow(/*trim=*/true)) {
        for (std::size_t column = 0; column < column_count; ++column) {
            const SDB2Binding& record = *m_columns[column];
            SDBDataSet::SNewValue& value = values[column];
            if (record.IsNull()) {
                // Clears the pointer left from the row before, which would otherwise be added in
                // place of the NULL.
                value = {};
                continue;
            }
            switch (record.kind) {
            case DSV_TEXT:
                value = {record.Text(), record.TextUnits()};
                break;
            case DSV_DATETIME:
                date_times[column] = ToDateTime(record.Value<SQL_TIMESTAMP_STRUCT>(), record.sql_type == SQL_TYPE_TIME);
                value = {&date_times[column], 0};
                break;
            case DSV_BINARY:
                value = {record.Data(), static_cast<int>(std::max<SQLLEN>(record.indicator, 0))};
                break;
            default:
                value = {record.Data(), 0};
                break;
            }
        }
        data_set.AddRowValues(values.data());
        // The loop stops without trying another fetch, so a result of exactly `limit` rows counts
        // as limited too.
        if (++fetched >= limit) {
            limited = true;
            break;
        }
    }
    // Overrides the client's count, which the last FetchRow may have put into m_rows.
    m_rows = fetched;
    // With DBFETCH_KEEP_CURSOR the statement stays open, and a later fetch goes on after the last
    // row delivered.
    if (limited && (flags & DBFETCH_KEEP_CURSOR) == 0) {
        CloseStatement(/*forget_parameters=*/false);
    }
    return !IsCancelled();
}

// Rows are not trimmed here, so fixed-length columns keep their padding.
bool CDB2cli::FetchAsText(SDBDataSet& data_set) {
    return FetchBoundTextRows(data_set, sqlText, m_columns, m_rows, [this] { return FetchRow(/*trim=*/false); });
}

// ---- Current-row getters --------------------------------------------------------------

int CDB2cli::GetRowCount() {
    return m_rows;
}

int CDB2cli::GetColumnCount() {
    return static_cast<int>(m_columns.size());
}

// The index counts from 0, unlike the column numbers of the other getters, hence the shift.
CString CDB2cli::GetColumnName(int index) {
    return CString(ColumnAt(index + 1).name.GetString());
}

// Strict: a NULL or a column of another kind throws, with no conversion.
std::int32_t CDB2cli::GetAsInt(int column) {
    const SDB2Binding& record = ColumnAt(column);
    if (record.kind != DSV_INT || record.IsNull()) {
        throw DBException();
    }
    return record.Value<std::int32_t>();
}

// Also widens a DSV_INT. A NULL gives 0 in a DSV_INT64 column but throws in a DSV_INT one, which
// falls through to the kind test.
std::int64_t CDB2cli::GetAsInt64(int column) {
    const SDB2Binding& record = ColumnAt(column);
    if (record.kind == DSV_INT && !record.IsNull()) {
        return record.Value<std::int32_t>();
    }
    if (record.kind != DSV_INT64) {
        throw DBException();
    }
    return record.IsNull() ? 0 : record.Value<std::int64_t>();
}

// A NULL throws. A 64-bit integer beyond 2^53 may be rounded.
double CDB2cli::GetAsDouble(int column) {
    const SDB2Binding& record = ColumnAt(column);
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
        return ToDateTime(record.Value<SQL_TIMESTAMP_STRUCT>(), record.sql_type == SQL_TYPE_TIME).ToOleDate();
    default:
        throw DBException();
    }
}

// A NULL comes back as an empty string; IsNull tells the two apart.
CString CDB2cli::GetAsString(int column) {
    const SDB2Binding& record = ColumnAt(column);
    if (record.kind != DSV_TEXT) {
        throw DBException();
    }
    return record.IsNull() ? CString() : CString(record.Text(), record.TextUnits());
}

bool CDB2cli::IsNull(int column) {
    return ColumnAt(column).IsNull();
}
