#include "dbaccess/odbc/odbc_command.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command_internal.h"
#include "dbaccess/server_date_text.h"
#include "foundation/date_time.h"
#include "foundation/string_functions.h"
#include "platform/core/number_text.h"
#include "platform/core/text_convert.h"

namespace {

// Warnings and failures of single values (a conversion refused, a value
// cut) listed per statement; a result of a million rows with one bad value
// each must not bury the messages.
constexpr int kValueMessageBudget = 10;
// SQL_TIMESTAMP_STRUCT's fraction counts nanoseconds; a date-time holds 100-ns ticks.
constexpr SQLUINTEGER kNanosecondsPerTick = 100;

// Rowsets: about this many bytes of bound values per SQLFetch (and at most
// kMostRowsetRows rows); text columns declared longer than
// kMostBoundTextChars are read with SQLGetData.
constexpr SQLLEN kRowsetBytes = 256 * 1024;
constexpr SQLULEN kMostBoundTextChars = 2000;

// Inlined in the row loop, where most date-times of a fetch are converted.
inline SDateTime ToDateTime(const SQL_TIMESTAMP_STRUCT& value, bool time_only) {
    SDateTime result;
    if (!time_only) {
        result.SetDate(static_cast<unsigned>(value.year), value.month, value.day);
    }
    result.SetTime(value.hour, value.minute, value.second, 0);
    result.SetTicks(value.fraction / kNanosecondsPerTick);
    return result;
}

bool IsTimeOnly(SQLSMALLINT sql_type) {
    return sql_type == SQL_TYPE_TIME || sql_type == odbc::kSqlServerTime;
}

// The record's value as AddRowValues takes it, the same as StoreValue stores
// it; a date-time is converted into `date_time`.
SDBDataSet::SNewValue NewValue(const SODBCBinding& record, SDateTime& date_time) {
    if (record.IsNull()) {
        return {};
    }
    switch (record.kind) {
    case DSV_TEXT:
        return {record.Text(), record.TextUnits()};
    case DSV_INT:
    case DSV_INT64:
    case DSV_DOUBLE:
        return {record.Data(), 0};
    case DSV_DATETIME:
        date_time = ToDateTime(record.Value<SQL_TIMESTAMP_STRUCT>(), IsTimeOnly(record.sql_type));
        return {&date_time, 0};
    case DSV_BINARY:
        return {record.Data(), static_cast<int>(std::max<SQLLEN>(record.indicator, 0))};
    default:
        return {};
    }
}

// The columns the driver could not type take their type from their first
// value that is not NULL and the storage class SQLite gave it (`stepped`,
// at `stepped_row`), before the set holds such a value: the rows before hold
// NULL there, whatever the type. Later blocks of the result take it from the
// records. True while columns are left to type.
bool TypeColumnsByValues(const std::vector<std::unique_ptr<SODBCBinding>>& columns,
                         const std::vector<SDBDataSet::SNewValue>& values, const sqlite_rows::KSteppedRows& stepped,
                         int stepped_row, SDBDataSet& data_set) {
    const int first_column = data_set.GetColumnCount() - static_cast<int>(columns.size());
    bool left = false;
    for (std::size_t index = 0; index < columns.size(); ++index) {
        SODBCBinding& record = *columns[index];
        if (!record.typed_by_value) {
            continue;
        }
        const SDBDataSet::SNewValue& value = values[index];
        if (value.data == nullptr) {
            left = true;
            continue;
        }
        TypeByStorageClass(
            record, stepped.ClassAt(stepped_row, record.number - 1),
            std::u16string_view(static_cast<const char16_t*>(value.data), static_cast<std::size_t>(value.count)));
        const int column = first_column + static_cast<int>(index);
        data_set.AddColumnFlags(column, record.flags);
        data_set.SetColumnDecimals(column, record.decimal_digits);
        data_set.SetColumnTypeName(column, record.type_name);
    }
    return left;
}

// A REAL as the SQLite3 driver hands it over is SQLite's 15 significant
// digits of it ("%!.15g"), read back: the value caught in the row trace is
// that row's when the two agree to about those digits (or the driver's
// overflowed to an infinity where SQLite's lies beyond 15 digits of the
// largest double). A row caught out of step with the fetch would fail this.
constexpr double kDriverDigitsTolerance = 1e-14;
constexpr double kLargestDriverFinite = 1.79769313486231e308;

bool IsDriverReading(double exact, double driver) {
    if (std::isinf(driver)) {
        return std::signbit(driver) == std::signbit(exact) && std::fabs(exact) > kLargestDriverFinite;
    }
    return std::fabs(exact - driver) <= std::fabs(exact) * kDriverDigitsTolerance;
}

// A driver's text of a number, read as a double; false for any other text.
bool ReadDriverNumber(const char16_t* text, int count, double& value) {
    constexpr int kMostNumberChars = 40;
    if (count <= 0 || count > kMostNumberChars) {
        return false;
    }
    char narrow[kMostNumberChars];
    for (int index = 0; index < count; ++index) {
        if (text[index] > 0x7F) {
            return false;
        }
        narrow[index] = static_cast<char>(text[index]);
    }
    const auto result = std::from_chars(narrow, narrow + count, value);
    if (result.ptr != narrow + count) {
        return false;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the largest double, as 15 digits of it may be: the driver's
        // own reading is an infinity there.
        const bool negative = narrow[0] == '-';
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    return result.ec == std::errc();
}

// The shortest digits that read back as the double, in the form SQLite
// writes a REAL: always with a point ("2.0", "1.0e+300"), so that the text
// still reads as a REAL.
void WriteRealText(double value, std::u16string& out) {
    char digits[40];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    const std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    const std::size_t exponent = std::min(text.find('e'), text.size());
    const std::string_view mantissa = text.substr(0, exponent);
    out.assign(mantissa.begin(), mantissa.end());
    if (mantissa.find('.') == std::string_view::npos) {
        out += u".0";
    }
    out.append(text.begin() + static_cast<std::ptrdiff_t>(exponent), text.end());
}

// A PostgreSQL timestamptz as its driver writes it (the wall time in the
// session's zone) with that zone put back into `out`: before an era, where
// PostgreSQL writes its offset.
void WriteZonedText(std::u16string_view text, std::u16string_view zone, std::u16string& out) {
    constexpr std::u16string_view kEra = u" BC";
    const bool era = text.size() > kEra.size() && text.substr(text.size() - kEra.size()) == kEra;
    out.assign(era ? text.substr(0, text.size() - kEra.size()) : text);
    out.append(zone);
    if (era) {
        out.append(kEra);
    }
}

// Whether a column of the SQLite3 driver's result holds a value of the
// storage class as SQLite holds it (`driver_null`: the driver read NULL). An
// integer column holds INTEGERs, a double column REALs, a date-time column
// the TEXTs the driver reads as date-times, a byte-string column (or one of
// the driver's hexadecimal text) BLOBs, a text column TEXTs; a column of
// numbers kept as text (NUMERIC, DECIMAL, an expression typed by a number)
// holds INTEGERs and REALs: a TEXT there is no number, whatever it reads as
// (SQLite keeps a text that reads as one as the number). One still to be
// typed by its values holds all but BLOBs. A NULL, or a class not caught,
// is held by every column.
bool HoldsStorageClass(const SODBCBinding& record, sqlite_rows::EStorageClass storage_class, bool driver_null) {
    using sqlite_rows::EStorageClass;
    if (storage_class == EStorageClass::Unknown || storage_class == EStorageClass::Null) {
        return true;
    }
    const bool hex_text = record.kind == DSV_TEXT && (record.flags & kColumnHexText) != 0;
    if (storage_class == EStorageClass::Blob) {
        return record.kind == DSV_BINARY || hex_text;
    }
    if (record.typed_by_value) {
        return true;
    }
    if ((record.flags & kColumnNumericText) != 0) {
        return storage_class != EStorageClass::Text;
    }
    switch (record.kind) {
    case DSV_INT:
    case DSV_INT64:
        return storage_class == EStorageClass::Integer;
    case DSV_DOUBLE:
        return storage_class == EStorageClass::Float;
    case DSV_DATETIME:
        return storage_class == EStorageClass::Text && !driver_null;
    case DSV_BINARY:
        return storage_class == EStorageClass::Blob;
    case DSV_TEXT:
        return !hex_text && storage_class == EStorageClass::Text;
    default:
        return true;
    }
}

bool IsBlobLiteral(std::u16string_view text) {
    return text.size() >= 3 && (text[0] == u'X' || text[0] == u'x') && text[1] == u'\'' && text.back() == u'\'' &&
           text.size() % 2 == 1 && std::all_of(text.begin() + 2, text.end() - 1, [](char16_t ch) {
               return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
           });
}

// Whether the SQLite3 driver's reading of a value says it may be of another
// class than its column's, for a column asked about only then (a Live,
// Double or Text watch): a NULL of a date-time or double column, a byte
// string's text that is no X'..' literal, a text's that is one. Most values
// say no, and cost this test alone.
bool DriverReadsOtherClass(const SODBCBinding& record, const void* data, int count) {
    if (record.kind != DSV_TEXT) {
        return data == nullptr;
    }
    const bool hex_text = (record.flags & kColumnHexText) != 0;
    return data != nullptr && hex_text != IsBlobLiteral(std::u16string_view(static_cast<const char16_t*>(data),
                                                                            static_cast<std::size_t>(count)));
}

// Whether a column of a watch is asked about only where the driver's reading
// says so (DriverReadsOtherClass).
bool IsAskedWhenRead(sqlite_rows::EWatch watch) {
    return watch == sqlite_rows::EWatch::Live || watch == sqlite_rows::EWatch::Double ||
           watch == sqlite_rows::EWatch::Text;
}

// The bytes of a BLOB as the SQLite3 driver writes one as text: its X'..'
// literal. False for any other text.
bool ReadBlobLiteral(std::u16string_view text, std::vector<std::byte>& bytes) {
    if (!IsBlobLiteral(text)) {
        return false;
    }
    const std::u16string_view hex = text.substr(2, text.size() - 3);
    bytes.resize(hex.size() / 2);
    return ReadHexPairs(hex, reinterpret_cast<std::uint8_t*>(bytes.data()));
}

// Whether `text`, the driver's text of a value (UTF-8 or UTF-16; cut where
// it did not fit: `length` units whole, -1 where the driver did not say), is
// the X'..' literal it writes of the BLOB `bytes`: as far as the text
// reaches, and of the literal's length.
template <class Char>
bool IsBlobLiteralOf(std::basic_string_view<Char> text, SQLLEN length, const std::vector<std::byte>& bytes) {
    constexpr std::size_t kLiteralFrame = 3; // X, and the two quotes
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    constexpr unsigned kNibble = 4;
    constexpr unsigned kNibbleMask = 0xF;
    const std::size_t literal_length = 2 * bytes.size() + kLiteralFrame;
    if ((length >= 0 && static_cast<std::size_t>(length) != literal_length) || text.size() > literal_length ||
        text.size() < 2 || (text[0] != 'X' && text[0] != 'x') || text[1] != '\'') {
        return false;
    }
    for (std::size_t at = 2; at < text.size(); ++at) {
        const std::size_t digit = at - 2;
        if (digit == 2 * bytes.size()) {
            return text[at] == '\'';
        }
        const auto byte = static_cast<unsigned>(bytes[digit / 2]);
        const char expected = kHexDigits[digit % 2 == 0 ? byte >> kNibble : byte & kNibbleMask];
        const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(expected)));
        if (text[at] != static_cast<Char>(expected) && text[at] != static_cast<Char>(lower)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool CODBCDynamic::TakeValueMessage() {
    if (m_value_messages < kValueMessageBudget) {
        ++m_value_messages;
        return true;
    }
    if (m_value_messages == kValueMessageBudget) {
        ++m_value_messages;
        AddMessage(u"Further warnings about single values are not listed.", nullptr, 0, 0);
    }
    return false;
}

void CODBCDynamic::CollectValueDiagnostics(SQLRETURN rc) {
    if (TakeValueMessage()) {
        CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
    }
}

void CODBCDynamic::AddValueMessage(const CString& text) {
    if (TakeValueMessage()) {
        AddMessage(text, nullptr, 1, 0);
    }
}

// ---- Rows ----------------------------------------------------------------------------

SODBCBinding& CODBCDynamic::ColumnAt(int column) {
    if (column < 1 || column > static_cast<int>(m_columns.size())) {
        throw DBException();
    }
    return *m_columns[static_cast<std::size_t>(column - 1)];
}

bool CODBCDynamic::FetchRow(bool trim) {
    if (!AdvanceRow()) {
        return false;
    }
    if (IsRowInError()) {
        ReadErrorRow();
    } else {
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            ReadColumn(column, trim);
        }
        ApplySteppedValues();
    }
    ++m_rows;
    return true;
}

bool CODBCDynamic::TakeSteppedValue(std::size_t column, const void*& data, int& count) {
    if (data == nullptr) {
        return false;
    }
    const SODBCBinding& record = *m_columns[column];
    const int row = static_cast<int>(m_rowset_index);
    double exact = 0.0;
    double driver = 0.0;
    // A double column's every row comes here: the shortest way first.
    if (record.kind == DSV_DOUBLE) {
        std::memcpy(&driver, data, sizeof(driver));
        if (!m_stepped.RealAt(row, record.number - 1, exact) || !IsDriverReading(exact, driver)) {
            return false;
        }
        m_stepped_reals[column] = exact;
        data = &m_stepped_reals[column];
        return true;
    }
    if (record.kind != DSV_TEXT) {
        return false;
    }
    if (TakeSteppedTextWithNul(column, data, count)) {
        return true;
    }
    // SQLite's own "Inf" is the text the driver gave already.
    if (!m_stepped.RealAt(row, record.number - 1, exact) || !std::isfinite(exact) ||
        !ReadDriverNumber(static_cast<const char16_t*>(data), count, driver) || !IsDriverReading(exact, driver)) {
        return false;
    }
    std::u16string& text = m_stepped_texts[column];
    WriteRealText(exact, text);
    data = text.c_str();
    count = static_cast<int>(text.size());
    return true;
}

DSV_TYPE CODBCDynamic::TakeOwnClassValue(std::size_t column, const void*& data, int& count) {
    using sqlite_rows::EStorageClass;
    const SODBCBinding& record = *m_columns[column];
    const int row = static_cast<int>(m_rowset_index);
    EStorageClass storage_class = m_stepped.ClassAt(row, record.number - 1);
    double live_real = 0.0;
    long long live_integer = 0;
    bool live = false;
    const sqlite_rows::EWatch watch = m_watches[column];
    if (IsAskedWhenRead(watch)) {
        if (!DriverReadsOtherClass(record, data, count)) {
            return DSV_NONE;
        }
        const std::u16string_view read_text =
            record.kind == DSV_TEXT
                ? std::u16string_view(static_cast<const char16_t*>(data), static_cast<std::size_t>(count))
                : std::u16string_view();
        if (record.kind == DSV_TEXT && (record.flags & kColumnHexText) == 0) {
            // The driver has read the value as text, which makes SQLite call
            // it TEXT: a BLOB is told by SQLite's bytes being those the
            // literal writes, where a text's are the literal's own.
            std::vector<std::byte>& bytes = m_own_bytes[column];
            if (!m_stepped.LiveBytesAt(row, record.number - 1, bytes) ||
                !IsBlobLiteralOf(read_text, static_cast<SQLLEN>(read_text.size()), bytes)) {
                return DSV_NONE;
            }
            data = bytes.empty() ? static_cast<const void*>(&m_own_integers[column]) : bytes.data();
            count = static_cast<int>(bytes.size());
            return DSV_BINARY;
        }
        storage_class = m_stepped.LiveClassAt(row, record.number - 1, live_real, live_integer);
        live = true;
    }
    if (HoldsStorageClass(record, storage_class, data == nullptr)) {
        return DSV_NONE;
    }
    // A text column has the driver's text of the value already, which says
    // all an INTEGER, a TEXT or a BLOB (its X'..' literal) holds; the driver
    // reads a text or byte string only once a row. Any other column's value
    // the driver converted, or could not: it is read again.
    const bool text = record.kind == DSV_TEXT && data != nullptr;
    const std::u16string_view driver_text =
        text ? std::u16string_view(static_cast<const char16_t*>(data), static_cast<std::size_t>(count))
             : std::u16string_view();
    switch (storage_class) {
    case EStorageClass::Integer: {
        std::int64_t& integer = m_own_integers[column];
        if (live) {
            integer = live_integer;
        } else if (text) {
            const auto parsed = ParseInt64(driver_text);
            if (!parsed) {
                return DSV_NONE;
            }
            integer = *parsed;
        } else if (!ReadIntegerAgain(record, integer)) {
            return DSV_NONE;
        }
        data = &integer;
        count = 0;
        return DSV_INT64;
    }
    case EStorageClass::Float:
        if (live) {
            m_stepped_reals[column] = live_real;
        } else if (!m_stepped.RealAt(row, record.number - 1, m_stepped_reals[column])) {
            return DSV_NONE;
        }
        data = &m_stepped_reals[column];
        count = 0;
        return DSV_DOUBLE;
    case EStorageClass::Text: {
        if (text && !live) {
            // Whole, where the driver cut it at a NUL.
            TakeSteppedTextWithNul(column, data, count);
            return DSV_TEXT;
        }
        // The driver cuts a text at a NUL, SQLite's bytes are whole: asked
        // of the statement where it stands on the row, else the ones the
        // trace kept of a text holding a NUL.
        std::vector<std::byte>& bytes = m_own_bytes[column];
        if (live ? !m_stepped.LiveBytesAt(row, record.number - 1, bytes) : !ReadBytesAgain(record, bytes)) {
            return DSV_NONE;
        }
        std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!live) {
            m_stepped.TextWithNulAt(row, record.number - 1, whole);
        }
        std::u16string& own_text = m_stepped_texts[column];
        own_text = Utf8ToUtf16(whole);
        data = own_text.c_str();
        count = static_cast<int>(own_text.size());
        return DSV_TEXT;
    }
    case EStorageClass::Blob: {
        std::vector<std::byte>& bytes = m_own_bytes[column];
        if (text ? !ReadBlobLiteral(driver_text, bytes) : !ReadBytesAgain(record, bytes)) {
            return DSV_NONE;
        }
        // An empty byte string is a value all the same: any address.
        data = bytes.empty() ? static_cast<const void*>(&m_own_integers[column]) : bytes.data();
        count = static_cast<int>(bytes.size());
        return DSV_BINARY;
    }
    default:
        return DSV_NONE;
    }
}

bool CODBCDynamic::ReadIntegerText(std::size_t column, std::string_view& text, SQLLEN& length) {
    const SODBCBinding& record = *m_columns[column];
    const char* data = m_integer_text;
    SQLLEN room = kIntegerTextBytes - 1;
    SQLLEN indicator = SQL_NULL_DATA;
    if (column < m_bound.size() && m_bound[column].element > 0) {
        const SBoundColumn& bound = m_bound[column];
        indicator = bound.indicators[m_rowset_index];
        data = reinterpret_cast<const char*>(bound.data.get() + static_cast<SQLLEN>(m_rowset_index) * bound.element);
        room = bound.element - 1;
    } else {
        // A text too long for the room is no INTEGER: it is cut, and the
        // driver's warning saying so is no news.
        const SQLRETURN rc = m_driver.GetData(m_statement, static_cast<SQLUSMALLINT>(record.number), SQL_C_CHAR,
                                              m_integer_text, kIntegerTextBytes, &indicator);
        if (!odbc::Succeeded(rc)) {
            CollectValueDiagnostics(rc);
            return false;
        }
    }
    if (indicator == SQL_NULL_DATA) {
        return false;
    }
    length = indicator >= 0 ? indicator : -1;
    const SQLLEN held = indicator >= 0 && indicator <= room
                            ? indicator
                            : static_cast<SQLLEN>(strnlen(data, static_cast<std::size_t>(room)));
    text = std::string_view(data, static_cast<std::size_t>(held));
    return true;
}

// Nothing is asked of SQLite for a value whose text is an INTEGER's digits;
// any other text is of another class (SQLite keeps a text that reads as an
// integer as the INTEGER in a column of integer or numeric affinity), and
// the statement still stands on the value's row: SQLite says what it holds.
DSV_TYPE CODBCDynamic::TakeIntegerText(std::size_t column, const void*& data, int& count) {
    using sqlite_rows::EStorageClass;
    count = 0;
    std::string_view text;
    SQLLEN length = 0;
    if (!ReadIntegerText(column, text, length)) {
        data = nullptr;
        return DSV_NONE;
    }
    std::int64_t& integer = m_own_integers[column];
    const bool whole = length == static_cast<SQLLEN>(text.size());
    if (whole && ReadSqliteIntegerText(text.data(), text.size(), integer)) {
        data = &integer;
        return DSV_NONE;
    }
    const SODBCBinding& record = *m_columns[column];
    const int row = static_cast<int>(m_rowset_index);
    double real = 0.0;
    long long live_integer = 0;
    const EStorageClass storage_class = m_stepped.GetRowCount() > 0
                                            ? m_stepped.LiveClassAt(row, record.number - 1, real, live_integer)
                                            : EStorageClass::Unknown;
    std::u16string& own_text = m_stepped_texts[column];
    switch (storage_class) {
    case EStorageClass::Integer:
        integer = live_integer;
        data = &integer;
        return DSV_NONE;
    case EStorageClass::Float:
        m_stepped_reals[column] = real;
        data = &m_stepped_reals[column];
        return DSV_DOUBLE;
    case EStorageClass::Null:
        data = nullptr;
        return DSV_NONE;
    case EStorageClass::Text:
    case EStorageClass::Blob: {
        // Where the driver has read a BLOB as text, SQLite calls it TEXT by
        // then: it is told by the driver's text being the X'..' literal of
        // SQLite's bytes, where a text's is those bytes themselves.
        std::vector<std::byte>& bytes = m_own_bytes[column];
        if (!m_stepped.LiveBytesAt(row, record.number - 1, bytes)) {
            break;
        }
        if (storage_class == EStorageClass::Blob || IsBlobLiteralOf(text, length, bytes)) {
            data = bytes.empty() ? static_cast<const void*>(&integer) : bytes.data();
            count = static_cast<int>(bytes.size());
            return DSV_BINARY;
        }
        own_text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        data = own_text.c_str();
        count = static_cast<int>(own_text.size());
        return DSV_TEXT;
    }
    default:
        break;
    }
    // SQLite not to be asked (rows caught out of step with the fetch): the
    // driver's text, a number where it reads as one.
    double& number = m_stepped_reals[column];
    // A REAL's text starts with a digit or a sign before one: not "nan".
    const std::string_view digits = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
    const bool numeric = !digits.empty() && digits.front() >= '0' && digits.front() <= '9';
    const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
    if (whole && numeric && read.ec == std::errc() && read.ptr == text.data() + text.size()) {
        data = &number;
        return DSV_DOUBLE;
    }
    own_text = Utf8ToUtf16(text);
    data = own_text.c_str();
    count = static_cast<int>(own_text.size());
    return DSV_TEXT;
}

// The SQLite3 driver reads a value of the current row again in any form
// asked for, a bound one too; SQLSetPos, which a row of a rowset would need
// first, it refuses on a stepped statement. The fetch takes its rows one at
// a time there.
bool CODBCDynamic::PositionForReadAgain() {
    return m_rowset_rows <= 1 ||
           odbc::Succeeded(m_driver.SetPos(m_statement, static_cast<SQLSETPOSIROW>(m_rowset_index + 1)));
}

bool CODBCDynamic::ReadBytesAgain(const SODBCBinding& record, std::vector<std::byte>& bytes) {
    if (!PositionForReadAgain()) {
        return false;
    }
    const SQLLEN held = ReadLongValue(m_narrow_scratch, static_cast<SQLUSMALLINT>(record.number), SQL_C_BINARY, 0);
    if (held == SQL_NULL_DATA) {
        return false;
    }
    bytes.assign(m_narrow_scratch.Data(), m_narrow_scratch.Data() + held);
    return true;
}

bool CODBCDynamic::ReadIntegerAgain(const SODBCBinding& record, std::int64_t& value) {
    if (!PositionForReadAgain()) {
        return false;
    }
    SQLLEN indicator = 0;
    const SQLRETURN rc = m_driver.GetData(m_statement, static_cast<SQLUSMALLINT>(record.number), SQL_C_SBIGINT, &value,
                                          sizeof(value), &indicator);
    return odbc::Succeeded(rc) && indicator != SQL_NULL_DATA;
}

// The driver's text is SQLite's cut at its first NUL: the whole one is
// taken when the driver's is exactly the part before that NUL (a row caught
// out of step with the fetch would fail this).
bool CODBCDynamic::TakeSteppedTextWithNul(std::size_t column, const void*& data, int& count) {
    const SODBCBinding& record = *m_columns[column];
    std::string_view whole;
    if (!m_stepped.TextWithNulAt(static_cast<int>(m_rowset_index), record.number - 1, whole)) {
        return false;
    }
    std::u16string& text = m_stepped_texts[column];
    text = Utf8ToUtf16(whole);
    const std::u16string_view driver(static_cast<const char16_t*>(data), static_cast<std::size_t>(std::max(count, 0)));
    if (text.find(u'\0') != driver.size() || std::u16string_view(text).substr(0, driver.size()) != driver) {
        return false;
    }
    data = text.c_str();
    count = static_cast<int>(text.size());
    return true;
}

void CODBCDynamic::ApplySteppedValues() {
    if (m_stepped.GetRowCount() == 0) {
        return;
    }
    for (std::size_t column = 0; column < m_columns.size(); ++column) {
        SODBCBinding& record = *m_columns[column];
        if (record.IsNull()) {
            continue;
        }
        const void* data = record.Data();
        int count = record.kind == DSV_TEXT ? record.TextUnits() : 0;
        if (!TakeSteppedValue(column, data, count)) {
            continue;
        }
        if (record.kind == DSV_DOUBLE) {
            std::memcpy(record.Data(), data, sizeof(double));
            continue;
        }
        record.Reserve(2 * static_cast<SQLLEN>(count) + 2, 0);
        std::memcpy(record.Data(), data, 2 * static_cast<std::size_t>(count) + 2);
        record.indicator = 2 * static_cast<SQLLEN>(count);
    }
}

bool CODBCDynamic::AdvanceRow() {
    if (m_cancelled.load(std::memory_order_relaxed) && IsCancelled()) {
        ReportCancel();
        return false;
    }
    if (m_columns.empty() || !m_statement_open) {
        SQLLEN count = 0;
        if (m_statement_open && odbc::Succeeded(m_driver.RowCount(m_statement, &count)) && count > 0) {
            m_rows = static_cast<int>(std::min<SQLLEN>(count, INT_MAX));
        }
        return false;
    }
    if (!m_binding_chosen) {
        ChooseBinding();
    }
    if (m_rowset_rows > 1 && m_rowset_index + 1 < m_rows_fetched) {
        ++m_rowset_index;
        return true;
    }
    m_rows_fetched = 0;
    m_rowset_index = 0;
    const bool first = m_first_fetch;
    if (first && !BeginFirstFetch()) {
        ReportCancel();
        return false;
    }
    if (m_catch_stepped) {
        sqlite_rows::BeginRows(m_stepped);
    }
    const SQLRETURN rc = m_driver.Fetch(m_statement);
    if (m_catch_stepped) {
        sqlite_rows::EndRows();
    }
    if (first) {
        EndExecuting();
    }
    if (rc != SQL_SUCCESS && !TakeFetchWarning(rc)) {
        return false;
    }
    if (m_rowset_rows <= 1) {
        m_rows_fetched = 1;
    }
    if (m_rows_fetched == 0) {
        return false;
    }
    // Rows caught out of step with the rows fetched tell nothing.
    if (m_stepped.GetRowCount() != static_cast<int>(m_rows_fetched)) {
        m_stepped.Clear();
    } else {
        m_stepped.TakeAsResultStatement();
    }
    return true;
}

// The first fetch of a result: what is asked of SQLite about each column.
// False when cancelled before it began.
bool CODBCDynamic::BeginFirstFetch() {
    m_first_fetch = false;
    // With the SQLite3 driver stepping per fetch, a result's first fetch
    // is where the statement does its work: cancelled like an execute.
    if (!BeginExecuting()) {
        return false;
    }
    // SQLite says which class each value has and what double a REAL
    // holds; the driver keeps the one to itself and rounds the other.
    m_catch_stepped = false;
    m_watches.assign(m_columns.size(), sqlite_rows::EWatch::None);
    if (m_family == EOdbcDriverFamily::Sqlite3) {
        std::vector<sqlite_rows::EWatch> watch;
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            const SODBCBinding& record = *m_columns[column];
            const auto at = static_cast<std::size_t>(std::max(record.number - 1, 0));
            watch.resize(std::max(watch.size(), at + 1), sqlite_rows::EWatch::None);
            watch[at] = SqliteWatchOf(record);
            m_watches[column] = watch[at];
        }
        m_catch_stepped = m_stepped.Watch(watch);
    }
    m_stepped.Clear();
    m_stepped_reals.assign(m_columns.size(), 0.0);
    m_stepped_texts.resize(m_columns.size());
    m_own_integers.assign(m_columns.size(), 0);
    m_own_bytes.resize(m_columns.size());
    return true;
}

// A fetch that did not simply succeed: true for a row fetched with a
// warning, false at the end of the rows or once cancelled; throws on an
// error.
bool CODBCDynamic::TakeFetchWarning(SQLRETURN rc) {
    if (rc == SQL_NO_DATA) {
        return false;
    }
    if (rc == SQL_SUCCESS_WITH_INFO) {
        if (m_value_messages < kValueMessageBudget) {
            // Bound values that did not fit are read again below, so their
            // warning is no news; any other warning counts against the
            // budget.
            const std::size_t before = messages.size();
            CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement, u"01004");
            m_value_messages += messages.size() > before ? 1 : 0;
        }
        return true;
    }
    CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
    if (IsCancelled()) {
        return false;
    }
    throw DBException();
}

void CODBCDynamic::ReadErrorRow() {
    for (auto& record : m_columns) {
        record->indicator = SQL_NULL_DATA;
    }
    CString message;
    message.Format(u"Row %d of the result could not be read; its values are left empty.", m_rows + 1);
    AddValueMessage(message);
}

void CODBCDynamic::ReadColumn(std::size_t column, bool trim) {
    SODBCBinding& record = *m_columns[column];
    if (IsIntegerText(record)) {
        // The record holds a 64-bit integer: of a value of another class,
        // the whole number its text begins with, as the driver reads one
        // (2 of 2.5, 0 of a text).
        std::string_view text;
        SQLLEN length = 0;
        if (!ReadIntegerText(column, text, length)) {
            record.indicator = SQL_NULL_DATA;
            return;
        }
        std::int64_t value = 0;
        if (!ReadSqliteIntegerText(text.data(), text.size(), value)) {
            std::from_chars(text.data(), text.data() + text.size(), value);
        }
        std::memcpy(record.Data(), &value, sizeof(value));
        record.indicator = sizeof(value);
        return;
    }
    if (column < m_bound.size() && m_bound[column].element > 0) {
        CopyBoundValue(record, m_bound[column], trim);
    } else {
        ReadValue(record, static_cast<SQLUSMALLINT>(record.number), trim);
    }
    if (record.repair != EValueRepair::None && !record.IsNull() && record.kind == DSV_TEXT) {
        RepairValue(record);
    }
}

void CODBCDynamic::RepairValue(SODBCBinding& record) {
    const std::u16string_view text(record.Text(), static_cast<std::size_t>(record.TextUnits()));
    std::u16string repaired;
    switch (record.repair) {
    case EValueRepair::PgDateTime:
    case EValueRepair::PgTimestampTz: {
        double number = 0.0;
        const char16_t* infinity = nullptr;
        if (IsPgDriverStandIn(text) && ReadNumberAgain(record, number) &&
            (infinity = PgInfinityText(number)) != nullptr) {
            repaired = infinity;
            break;
        }
        if (record.repair == EValueRepair::PgDateTime || m_zone_suffix.IsEmpty()) {
            return;
        }
        WriteZonedText(text, m_zone_suffix.View(), repaired);
        break;
    }
    case EValueRepair::PgMoney:
        repaired = MoneyNumberText(text);
        if (repaired.empty()) {
            return;
        }
        break;
    case EValueRepair::None:
        return;
    }
    record.Reserve(2 * static_cast<SQLLEN>(repaired.size()) + 2, 0);
    std::memcpy(record.Data(), repaired.c_str(), 2 * repaired.size() + 2);
    record.indicator = 2 * static_cast<SQLLEN>(repaired.size());
}

// The driver lets a column be read once per row: positioning on the row
// again lets it be read once more.
bool CODBCDynamic::ReadNumberAgain(const SODBCBinding& record, double& number) {
    const auto row = static_cast<SQLSETPOSIROW>(m_rowset_rows > 1 ? m_rowset_index + 1 : 1);
    if (!odbc::Succeeded(m_driver.SetPos(m_statement, row))) {
        return false;
    }
    SQLLEN indicator = 0;
    const SQLRETURN rc = m_driver.GetData(m_statement, static_cast<SQLUSMALLINT>(record.number), SQL_C_DOUBLE, &number,
                                          sizeof(number), &indicator);
    return odbc::Succeeded(rc) && indicator != SQL_NULL_DATA;
}

// Bound columns save a driver call per value, rowsets one per row as well.
// When every column can be bound (values of a fixed size, and text and byte
// strings of a moderate declared size where the driver can read a value
// again that did not fit: SQL_GD_BOUND), the rows come as rowsets of up to
// kMostRowsetRows where the driver can also go back to any row of a rowset
// for that (SQL_GD_BLOCK and SQLSetPos), else a row at a time. Otherwise,
// when the driver lets SQLGetData read any unbound column
// (SQL_GD_ANY_COLUMN), the values of a fixed size are bound and the rest read
// with SQLGetData, a row at a time. Else every value is read with SQLGetData.
// Any refusal of the driver falls back to the next plainer way.
void CODBCDynamic::ChooseBinding() {
    m_binding_chosen = true;
    // A value read with SQLGetData whose column has a declared size is asked
    // for with a buffer of that size: some drivers pad all the room they are
    // given (the SQLite3 driver fills it with NULs, 4 KiB a value). A longer
    // value continues in pieces.
    for (auto& record : m_columns) {
        record->first_piece = BoundElementBytes(*record, /*text_allowed=*/true);
    }
    if (!m_driver.CanBindColumns() || m_most_rowset_rows < 1) {
        return;
    }
    // MariaDB Connector/ODBC 3.1 claims both, but after SQLSetPos to a later
    // row its SQLGetData answers SQL_NO_DATA for a column read before. Its
    // texts are bound a row at a time instead, where a value that did not fit
    // is read again without SQLSetPos.
    const bool positioned = (m_getdata_extensions & (SQL_GD_BLOCK | SQL_GD_BOUND)) == (SQL_GD_BLOCK | SQL_GD_BOUND) &&
                            m_driver.CanPosition() && m_family != EOdbcDriverFamily::MariaDb;
    const bool text_allowed = positioned || (m_getdata_extensions & SQL_GD_BOUND) != 0;
    std::vector<SQLLEN> elements(m_columns.size(), 0);
    bool all_bound = true;
    bool any_fixed = false;
    SQLLEN row_bytes = 0;
    for (std::size_t column = 0; column < m_columns.size(); ++column) {
        const SODBCBinding& record = *m_columns[column];
        elements[column] = BoundElementBytes(record, text_allowed);
        all_bound = all_bound && (elements[column] > 0 || record.c_type == 0);
        any_fixed = any_fixed || (elements[column] > 0 && record.kind != DSV_TEXT && record.kind != DSV_BINARY);
        row_bytes += elements[column] + static_cast<SQLLEN>(sizeof(SQLLEN));
    }
    SQLULEN rows = 1;
    if (all_bound) {
        rows = static_cast<SQLULEN>(
            std::clamp<SQLLEN>(kRowsetBytes / std::max<SQLLEN>(row_bytes, 1), 1, m_most_rowset_rows));
        if (!positioned) {
            rows = 1;
        }
    } else if ((m_getdata_extensions & SQL_GD_ANY_COLUMN) != 0 && any_fixed) {
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            const DSV_TYPE kind = m_columns[column]->kind;
            if (kind == DSV_TEXT || kind == DSV_BINARY) {
                elements[column] = 0;
            }
        }
    } else {
        return;
    }
    try {
        m_bound.resize(m_columns.size());
        if (rows > 1) {
            m_row_status = std::make_unique<SQLUSMALLINT[]>(rows);
        }
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            if (elements[column] == 0) {
                continue;
            }
            SBoundColumn& bound = m_bound[column];
            bound.element = elements[column];
            bound.data = std::make_unique_for_overwrite<std::byte[]>(static_cast<std::size_t>(bound.element * rows));
            bound.indicators = std::make_unique<SQLLEN[]>(rows);
        }
    } catch (const std::bad_alloc&) {
        UndoBinding();
        return;
    }
    m_rowset_rows = rows;
    bool bound_all = true;
    if (rows > 1) {
        bound_all = odbc::Succeeded(m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROW_BIND_TYPE,
                                                         reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) &&
                    odbc::Succeeded(m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROW_ARRAY_SIZE,
                                                         reinterpret_cast<SQLPOINTER>(rows), 0)) &&
                    odbc::Succeeded(m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROWS_FETCHED_PTR, &m_rows_fetched, 0)) &&
                    odbc::Succeeded(m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROW_STATUS_PTR, m_row_status.get(), 0));
    }
    for (std::size_t column = 0; bound_all && column < m_columns.size(); ++column) {
        SBoundColumn& bound = m_bound[column];
        if (bound.element > 0) {
            const SODBCBinding& record = *m_columns[column];
            bound_all =
                odbc::Succeeded(m_driver.BindCol(m_statement, static_cast<SQLUSMALLINT>(record.number), record.c_type,
                                                 bound.data.get(), bound.element, bound.indicators.get()));
        }
    }
    if (!bound_all) {
        UndoBinding();
        // The way back to SQLGetData for this result.
        m_binding_chosen = true;
    }
}

// The bytes of one row's bound value, 0 when the column is read with
// SQLGetData: every value that has a fixed size; texts and byte strings of
// a declared size when `text_allowed` (a UTF-16 character of the server may
// take two units, a UTF-8 one four bytes; hexadecimal text two characters a
// byte).
SQLLEN CODBCDynamic::BoundElementBytes(const SODBCBinding& record, bool text_allowed) const {
    switch (record.kind) {
    case DSV_INT:
        return sizeof(std::int32_t);
    case DSV_INT64:
        return IsIntegerText(record) ? kIntegerTextBytes : static_cast<SQLLEN>(sizeof(std::int64_t));
    case DSV_DOUBLE:
        return sizeof(std::int64_t);
    case DSV_DATETIME:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case DSV_TEXT:
    case DSV_BINARY:
        break;
    default:
        return 0;
    }
    const SQLSMALLINT type = record.sql_type;
    const bool long_type =
        type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY || type == odbc::kSqlServerXml;
    if (!text_allowed || long_type || record.column_size == 0 || record.column_size > kMostBoundTextChars) {
        return 0;
    }
    if (record.kind == DSV_BINARY) {
        return static_cast<SQLLEN>(record.column_size);
    }
    SQLLEN chars = static_cast<SQLLEN>(record.column_size);
    if ((record.flags & kColumnNumericText) != 0) {
        chars += 3; // sign, point, leading zero
    } else if ((record.flags & kColumnHexText) != 0) {
        chars = 2 * chars + 4;
    }
    if (m_bound_text_chars > 0) {
        chars = m_bound_text_chars;
    }
    return record.c_type == SQL_C_CHAR ? 4 * chars + 1 : 2 * (2 * chars + 1);
}

void CODBCDynamic::UndoBinding() {
    if (!m_bound.empty() || m_rowset_rows > 0) {
        if (m_statement != nullptr) {
            m_driver.FreeStmt(m_statement, SQL_UNBIND);
            if (m_rowset_rows > 1) {
                m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
                m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
                m_driver.SetStmtAttr(m_statement, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
            }
        }
    }
    m_bound.clear();
    m_row_status.reset();
    m_rowset_rows = 0;
    m_rows_fetched = 0;
    m_rowset_index = 0;
    m_binding_chosen = false;
}

void CODBCDynamic::CopyBoundValue(SODBCBinding& record, const SBoundColumn& bound, bool trim) {
    const SQLLEN indicator = bound.indicators[m_rowset_index];
    const std::byte* element = bound.data.get() + static_cast<SQLLEN>(m_rowset_index) * bound.element;
    if (indicator == SQL_NULL_DATA) {
        record.indicator = SQL_NULL_DATA;
        return;
    }
    if (record.kind != DSV_TEXT && record.kind != DSV_BINARY) {
        // The sizes BoundElementBytes gives, each a copy of known size.
        switch (bound.element) {
        case sizeof(std::int32_t):
            std::memcpy(record.Data(), element, sizeof(std::int32_t));
            break;
        case sizeof(std::int64_t):
            std::memcpy(record.Data(), element, sizeof(std::int64_t));
            break;
        case sizeof(SQL_TIMESTAMP_STRUCT):
            std::memcpy(record.Data(), element, sizeof(SQL_TIMESTAMP_STRUCT));
            break;
        default:
            std::memcpy(record.Data(), element, static_cast<std::size_t>(bound.element));
            break;
        }
        record.indicator = bound.element;
        return;
    }
    const SQLLEN terminator = record.c_type == SQL_C_WCHAR ? 2 : record.c_type == SQL_C_CHAR ? 1 : 0;
    const SQLLEN room = bound.element - terminator;
    if (indicator < 0 || indicator > room) {
        // It did not fit: read it again whole, or keep what did fit.
        const SQLLEN held = ReadAgain(record);
        if (held != SQL_NULL_DATA) {
            record.indicator = held;
            TrimText(record, trim);
            return;
        }
        CString message;
        message.Format(u"The value of column %s was cut at %I64d bytes: the driver could not return it again.",
                       record.name.GetString(), static_cast<std::int64_t>(room));
        AddValueMessage(message);
        StoreText(record, element, TerminatedBytes(element, room, terminator), record.c_type);
    } else {
        StoreText(record, element, indicator, record.c_type);
    }
    TrimText(record, trim);
}

SQLLEN CODBCDynamic::ReadAgain(SODBCBinding& record) {
    if (m_rowset_rows > 1 &&
        !odbc::Succeeded(m_driver.SetPos(m_statement, static_cast<SQLSETPOSIROW>(m_rowset_index + 1)))) {
        return SQL_NULL_DATA;
    }
    // The value did not fit, so it is not empty: nothing read is a failure.
    const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(record.number);
    if (record.c_type != SQL_C_CHAR) {
        const SQLLEN held = ReadLongValue(record, column, record.c_type);
        return held > 0 ? held : SQL_NULL_DATA;
    }
    const SQLLEN bytes = ReadLongValue(m_narrow_scratch, column, SQL_C_CHAR);
    if (bytes <= 0) {
        return SQL_NULL_DATA;
    }
    StoreText(record, m_narrow_scratch.Data(), bytes, SQL_C_CHAR);
    return record.indicator;
}

// Puts `count` bytes of a value into the record's buffer: UTF-16 text and
// byte strings as they are, a narrow driver's UTF-8 converted; text ends
// with a NUL.
void CODBCDynamic::StoreText(SODBCBinding& record, const std::byte* bytes, SQLLEN count, SQLSMALLINT c_type) {
    if (c_type == SQL_C_CHAR) {
        record.Reserve(2 * count + 2, 0);
        const std::size_t units =
            Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)),
                        record.MutableText());
        record.MutableText()[units] = u'\0';
        record.indicator = static_cast<SQLLEN>(2 * units);
        return;
    }
    if (c_type == SQL_C_WCHAR) {
        count &= ~SQLLEN{1};
    }
    record.Reserve(count + 2, 0);
    if (bytes != record.Data()) {
        std::memcpy(record.Data(), bytes, static_cast<std::size_t>(count));
    }
    std::memset(record.Data() + count, 0, 2);
    record.indicator = count;
}

void CODBCDynamic::TrimText(SODBCBinding& record, bool trim) {
    if (trim && record.kind == DSV_TEXT && (record.flags & kColumnVarText) == 0 && record.indicator > 0) {
        const int kept = TrimTrailingBlanks(record.MutableText(), record.TextUnits()) - 1;
        record.indicator = 2 * static_cast<SQLLEN>(std::max(kept, 0));
    }
}

void CODBCDynamic::ReadValue(SODBCBinding& record, SQLUSMALLINT column, bool trim) {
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
    if (record.c_type == 0) {
        record.indicator = SQL_NULL_DATA;
        return;
    }
    if (size > 0) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = m_driver.GetData(m_statement, column, record.c_type, record.Data(), size, &indicator);
        if (rc != SQL_SUCCESS) {
            CollectValueDiagnostics(rc);
        }
        record.indicator = odbc::Succeeded(rc) && indicator != SQL_NULL_DATA ? size : SQL_NULL_DATA;
        return;
    }
    const SQLLEN first_piece = record.first_piece;
    if (record.kind == DSV_TEXT && record.c_type == SQL_C_CHAR) {
        // A narrow driver's UTF-8, converted into the record's UTF-16 buffer.
        const SQLLEN bytes = ReadLongValue(m_narrow_scratch, column, SQL_C_CHAR, first_piece);
        if (bytes == SQL_NULL_DATA) {
            record.indicator = SQL_NULL_DATA;
            return;
        }
        StoreText(record, m_narrow_scratch.Data(), bytes, SQL_C_CHAR);
    } else {
        record.indicator = ReadLongValue(record, column, record.c_type, first_piece);
    }
    TrimText(record, trim);
}

SQLLEN CODBCDynamic::ReadLongValue(SODBCBinding& record, SQLUSMALLINT column, SQLSMALLINT c_type, SQLLEN first_piece) {
    const SPieceRead read = ReadValueInPieces(m_driver, m_statement, record, column, c_type, first_piece,
                                              [this](SQLRETURN rc) { CollectValueDiagnostics(rc); });
    if (read.cut_reason != nullptr) {
        CString message;
        message.Format(u"The value of column %s was cut at %I64d bytes: %s.", record.name.GetString(),
                       static_cast<std::int64_t>(read.held), read.cut_reason);
        AddValueMessage(message);
    }
    return read.held;
}

void CODBCDynamic::StoreValue(int row, int column, const SODBCBinding& record, SDBDataSet& data_set) {
    switch (record.kind) {
    case DSV_TEXT:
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
                             ToDateTime(record.Value<SQL_TIMESTAMP_STRUCT>(), IsTimeOnly(record.sql_type)));
        return;
    case DSV_BINARY:
        data_set.InitBinary(row, column);
        data_set.AppendBinary(row, column, record.Data(), static_cast<int>(std::max<SQLLEN>(record.indicator, 0)));
        return;
    default:
        return;
    }
}

bool CODBCDynamic::Fetch(SDBDataSet& data_set, int row_limit, int flags) {
    const bool fetched =
        (flags & DBFETCH_TEXT) != 0 ? FetchAsText(data_set) : FetchIntoDataSet(data_set, row_limit, flags);
    // A cancel that only stopped the row loop has no driver message to go with.
    ReportCancel();
    return fetched;
}

// How FetchIntoDataSet takes a column's values. A bound value that needs no
// change is handed to the set where the driver put it, in the rowset: no copy
// into the record and no switch on its type per value (the records of such
// columns are then left as they were: the current-row getters serve the rows
// of FetchRow, not those of a Fetch). A text is taken so only where it is not
// trimmed (a variable-length column): UTF-16 as it is, a narrow driver's UTF-8
// converted straight from the rowset; a fixed-length text is trimmed in the
// record. A text or byte string that did not fit its element goes the
// record's way too, which reads it again.
CODBCDynamic::EValueRoad CODBCDynamic::ValueRoadOf(std::size_t column) const {
    const SODBCBinding& record = *m_columns[column];
    if (IsIntegerText(record)) {
        return EValueRoad::IntegerText;
    }
    if (column >= m_bound.size() || m_bound[column].element == 0) {
        return EValueRoad::Record;
    }
    const SQLLEN element = m_bound[column].element;
    if (record.repair == EValueRepair::PgDateTime || record.repair == EValueRepair::PgTimestampTz) {
        return record.kind == DSV_TEXT && record.c_type == SQL_C_WCHAR ? EValueRoad::PgDateTimeText
                                                                       : EValueRoad::Record;
    }
    if (record.repair != EValueRepair::None) {
        return EValueRoad::Record;
    }
    switch (record.kind) {
    case DSV_INT:
        return element == sizeof(std::int32_t) ? EValueRoad::Fixed : EValueRoad::Record;
    case DSV_INT64:
    case DSV_DOUBLE:
        return element == sizeof(std::int64_t) ? EValueRoad::Fixed : EValueRoad::Record;
    case DSV_DATETIME:
        return element == sizeof(SQL_TIMESTAMP_STRUCT) ? EValueRoad::DateTime : EValueRoad::Record;
    case DSV_TEXT:
        if ((record.flags & kColumnVarText) == 0) {
            return EValueRoad::Record;
        }
        return record.c_type == SQL_C_WCHAR  ? EValueRoad::Text
               : record.c_type == SQL_C_CHAR ? EValueRoad::Utf8Text
                                             : EValueRoad::Record;
    case DSV_BINARY:
        return record.c_type == SQL_C_BINARY ? EValueRoad::Binary : EValueRoad::Record;
    default:
        return EValueRoad::Record;
    }
}

// The same value, as AddRowValues takes it, that FetchRow and NewValue would
// give.
const void* CODBCDynamic::TakeValue(std::size_t column, EValueRoad road, SDateTime& date_time, int& count) {
    count = 0;
    if (road != EValueRoad::Record) {
        const SBoundColumn& bound = m_bound[column];
        const SQLLEN indicator = bound.indicators[m_rowset_index];
        const std::byte* element = bound.data.get() + static_cast<SQLLEN>(m_rowset_index) * bound.element;
        if (indicator == SQL_NULL_DATA) {
            return nullptr;
        }
        switch (road) {
        case EValueRoad::Fixed:
            return element;
        case EValueRoad::DateTime: {
            SQL_TIMESTAMP_STRUCT stamp;
            std::memcpy(&stamp, element, sizeof(stamp));
            date_time = ToDateTime(stamp, IsTimeOnly(m_columns[column]->sql_type));
            return &date_time;
        }
        case EValueRoad::Text:
            // Room for the units and the driver's NUL.
            if (indicator >= 0 && indicator <= bound.element - 2) {
                count = static_cast<int>(indicator / 2);
                return element;
            }
            break;
        case EValueRoad::Utf8Text:
            // Room for the bytes and the driver's NUL; a byte gives at most
            // one unit.
            if (indicator >= 0 && indicator <= bound.element - 1) {
                char16_t* text = m_bound_utf16[column].data();
                count = static_cast<int>(Utf8ToUtf16(
                    std::string_view(reinterpret_cast<const char*>(element), static_cast<std::size_t>(indicator)),
                    text));
                return text;
            }
            break;
        case EValueRoad::Binary:
            if (indicator >= 0 && indicator <= bound.element) {
                count = static_cast<int>(indicator);
                return element;
            }
            break;
        case EValueRoad::PgDateTimeText: {
            if (indicator < 0 || indicator > bound.element - 2) {
                break;
            }
            const std::u16string_view text(reinterpret_cast<const char16_t*>(element),
                                           static_cast<std::size_t>(indicator / 2));
            if (IsPgDriverStandIn(text)) {
                break;
            }
            if (m_columns[column]->repair == EValueRepair::PgTimestampTz && !m_zone_suffix.IsEmpty()) {
                std::u16string& zoned = m_value_texts[column];
                WriteZonedText(text, m_zone_suffix.View(), zoned);
                count = static_cast<int>(zoned.size());
                return zoned.c_str();
            }
            count = static_cast<int>(text.size());
            return element;
        }
        case EValueRoad::Record:
        case EValueRoad::IntegerText:
            break;
        }
    }
    ReadColumn(column, /*trim=*/true);
    const SDBDataSet::SNewValue value = NewValue(*m_columns[column], date_time);
    count = value.count;
    return value.data;
}

bool CODBCDynamic::FetchIntoDataSet(SDBDataSet& data_set, int row_limit, int flags) {
    data_set.Clear();
    if (!sqlText.IsEmpty()) {
        data_set.SetSqlText(sqlText);
    }
    m_rows = 0;
    if (m_columns.empty()) {
        for (auto& parameter : m_parameters) {
            if (!parameter->pending) {
                continue;
            }
            // An output parameter waiting: a one-row result named after it.
            CString name(parameter->name.GetString());
            const int dollar = name.Find(u'$');
            if (dollar >= 0) {
                name = name.Left(dollar);
            }
            SODBCBinding& value = *parameter;
            if (value.kind == DSV_TEXT && value.c_type == SQL_C_CHAR && value.indicator >= 0) {
                // A narrow driver's UTF-8 output, as UTF-16 for the result.
                const std::u16string text = Utf8ToUtf16(
                    std::string_view(reinterpret_cast<const char*>(value.Data()),
                                     static_cast<std::size_t>(std::min(value.indicator, value.Capacity() - 1))));
                value.Reserve(2 * static_cast<SQLLEN>(text.size()) + 2, 0);
                std::memcpy(value.Data(), text.c_str(), 2 * text.size() + 2);
                value.indicator = 2 * static_cast<SQLLEN>(text.size());
                value.c_type = SQL_C_WCHAR;
            } else if (value.kind == DSV_TEXT && value.indicator >= 0) {
                value.indicator = std::min(value.indicator, value.Capacity() - 2) & ~SQLLEN{1};
                value.MutableText()[value.TextUnits()] = u'\0';
            }
            const int column = data_set.AddColumn(value.kind, name);
            const int row = data_set.AddRow();
            if (!value.IsNull()) {
                StoreValue(row, column, value, data_set);
            }
            value.pending = false;
            m_rows = 1;
            return !IsCancelled();
        }
        SQLLEN count = -1;
        if (m_statement_open && odbc::Succeeded(m_driver.RowCount(m_statement, &count)) && count >= 0) {
            m_rows = static_cast<int>(std::min<SQLLEN>(count, INT_MAX));
        }
        return !IsCancelled();
    }

    // SQLite keeps an integer in as few bytes as it needs, whatever the
    // column was declared as, and its driver reads every one in 64 bits: the
    // set holds such a column in 32 bits until a value needs more.
    const std::size_t column_count = m_columns.size();
    std::vector<char> narrow(column_count, 0);
    std::vector<std::int32_t> narrow_values(column_count, 0);
    for (std::size_t index = 0; index < column_count; ++index) {
        const SODBCBinding* record = m_columns[index].get();
        DSV_TYPE kind = record->kind;
        if (m_family == EOdbcDriverFamily::Sqlite3 && kind == DSV_INT64 && (record->flags & kColumnUnsigned) == 0) {
            kind = DSV_INT;
            narrow[index] = 1;
        }
        const int column = data_set.AddColumn(kind, record->name);
        data_set.SetColumnDecimals(column, record->decimal_digits);
        data_set.AddColumnFlags(column, record->flags);
        data_set.SetColumnTypeName(column, record->type_name);
        data_set.SetColumnBaseTable(column, record->base_owner, record->base_table);
    }
    const int limit = row_limit > 0 ? row_limit : kUnlimitedRows;
    // Each row goes into the set in one call, its values pointing into the
    // bound rowset where they can be taken as they are, else into the
    // records (date-times converted beside them).
    std::vector<SDBDataSet::SNewValue> values(column_count);
    std::vector<SDateTime> date_times(column_count);
    // What the row loop does with each column, worked out at the first row
    // (the binding is chosen there) for the whole result: its road, and for
    // a value bound at a fixed size where its rowset lies, so that such a
    // value costs a load and a test; whether SQLite is asked for its value.
    struct SColumnTake {
        EValueRoad road = EValueRoad::Record;
        const std::byte* data = nullptr;
        const SQLLEN* indicators = nullptr;
        SQLLEN element = 0;
        bool stepped = false;       // SQLite is asked for the value's class or double
        bool own = false;           // the value may be of another class than the column's
        bool own_when_read = false; // ... where the driver's reading says so
        bool texts_only = false;    // watched for texts holding a NUL alone
        bool asks = false;          // own or stepped
    };
    std::vector<SColumnTake> takes;
    // SQLite: the columns that turned variant, holding values of another
    // class than their type's, and each one's value of the row (stored once
    // the row is added) with its type.
    std::vector<char> variant(column_count, 0);
    std::vector<SDBDataSet::SNewValue> variant_values(column_count);
    std::vector<DSV_TYPE> variant_types(column_count, DSV_NONE);
    std::vector<char> variant_own(column_count, 0);
    bool any_variant = false;
    bool untyped =
        std::any_of(m_columns.begin(), m_columns.end(), [](const auto& record) { return record->typed_by_value; });
    // A value of a column held in 32 bits, where it fits them.
    const auto hold_narrow = [&values, &narrow_values](std::size_t column, std::int64_t wide) {
        if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        narrow_values[column] = static_cast<std::int32_t>(wide);
        values[column].data = &narrow_values[column];
        return true;
    };
    bool limited = false;
    // Within a rowset the next row is the next index; AdvanceRow fetches the
    // next rowset and sees a cancel (checked here too, so a cancel stops
    // the loop at the next row as it did).
    const auto next_row = [this] {
        if (m_rowset_rows > 1 && m_rowset_index + 1 < m_rows_fetched && !m_cancelled.load(std::memory_order_relaxed)) {
            ++m_rowset_index;
            return true;
        }
        return AdvanceRow();
    };
    while (next_row()) {
        if (takes.empty()) {
            takes.resize(column_count);
            m_bound_utf16.resize(column_count);
            for (std::size_t column = 0; column < column_count; ++column) {
                SColumnTake& take = takes[column];
                take.road = ValueRoadOf(column);
                take.stepped = m_catch_stepped && m_stepped.Watches(m_columns[column]->number - 1);
                take.own = m_catch_stepped && column < m_watches.size() &&
                           m_watches[column] != sqlite_rows::EWatch::None && take.road != EValueRoad::IntegerText;
                take.own_when_read = take.own && IsAskedWhenRead(m_watches[column]);
                take.texts_only = column < m_watches.size() && m_watches[column] == sqlite_rows::EWatch::Text;
                take.asks = take.own || take.stepped;
                // An integer column's text is read from the rowset where it
                // is bound, else with SQLGetData.
                const bool is_bound = column < m_bound.size() && m_bound[column].element > 0;
                if (take.road != EValueRoad::Record && (take.road != EValueRoad::IntegerText || is_bound)) {
                    const SBoundColumn& bound = m_bound[column];
                    take.data = bound.data.get();
                    take.indicators = bound.indicators.get();
                    take.element = bound.element;
                }
                if (take.road == EValueRoad::Utf8Text) {
                    m_bound_utf16[column].resize(static_cast<std::size_t>(take.element));
                }
            }
            m_value_texts.resize(column_count);
        }
        if (IsRowInError()) {
            ReadErrorRow();
            std::fill(values.begin(), values.end(), SDBDataSet::SNewValue{});
            std::fill(variant_values.begin(), variant_values.end(), SDBDataSet::SNewValue{});
        } else {
            const auto row = static_cast<SQLLEN>(m_rowset_index);
            const bool stepped = m_stepped.GetRowCount() > 0;
            for (std::size_t column = 0; column < column_count; ++column) {
                SDBDataSet::SNewValue& value = values[column];
                const SColumnTake& take = takes[column];
                DSV_TYPE own = DSV_NONE;
                if (take.road == EValueRoad::Fixed) {
                    value.data = take.indicators[row] == SQL_NULL_DATA ? nullptr : take.data + row * take.element;
                    value.count = 0;
                } else if (take.road == EValueRoad::IntegerText) {
                    // An INTEGER's digits bound whole are read here; the rest
                    // (NULL too) by TakeIntegerText.
                    const SQLLEN length = take.data != nullptr ? take.indicators[row] : SQL_NULL_DATA;
                    std::int64_t& integer = m_own_integers[column];
                    if (length > 0 && length < take.element &&
                        ReadSqliteIntegerTextIn(reinterpret_cast<const char*>(take.data + row * take.element),
                                                static_cast<std::size_t>(length),
                                                static_cast<std::size_t>(take.element), integer)) {
                        value.count = 0;
                        // Most values end here: an integer that fits the
                        // 32-bit column it is held in.
                        if (narrow[column] != 0 && variant[column] == 0 && !take.stepped &&
                            hold_narrow(column, integer)) {
                            continue;
                        }
                        value.data = &integer;
                    } else {
                        own = TakeIntegerText(column, value.data, value.count);
                    }
                } else {
                    value.data = TakeValue(column, take.road, date_times[column], value.count);
                }
                if (take.asks && stepped) {
                    if (take.own &&
                        (!take.own_when_read || DriverReadsOtherClass(*m_columns[column], value.data, value.count))) {
                        own = TakeOwnClassValue(column, value.data, value.count);
                    }
                    // A column of texts has nothing caught but a text
                    // holding a NUL, which few rows have.
                    if (own == DSV_NONE && take.stepped && (!take.texts_only || m_stepped.HasNulTexts())) {
                        TakeSteppedValue(column, value.data, value.count);
                    }
                }
                if (own != DSV_NONE && variant[column] == 0) {
                    // The values so far are kept in the type they have,
                    // a 32-bit integer column first made the 64-bit one
                    // its later values are read as.
                    const int set_column = static_cast<int>(column);
                    if (narrow[column] != 0) {
                        data_set.WidenIntColumn(set_column);
                        narrow[column] = 0;
                    }
                    variant[column] = data_set.MakeVariantColumn(set_column) ? 1 : 0;
                    any_variant = any_variant || variant[column] != 0;
                    // Typed now: every later value of another class than
                    // the column's is held in its own.
                    m_columns[column]->typed_by_value = false;
                }
                if (variant[column] != 0) {
                    variant_own[column] = own != DSV_NONE ? 1 : 0;
                    variant_types[column] = own != DSV_NONE ? own : m_columns[column]->kind;
                    variant_values[column] = value;
                    value.data = nullptr;
                    continue;
                }
                if (narrow[column] != 0 && value.data != nullptr) {
                    std::int64_t wide = 0;
                    std::memcpy(&wide, value.data, sizeof(wide));
                    if (!hold_narrow(column, wide)) {
                        data_set.WidenIntColumn(static_cast<int>(column));
                        narrow[column] = 0;
                    }
                }
            }
        }
        if (untyped) {
            untyped = TypeColumnsByValues(m_columns, values, m_stepped, static_cast<int>(m_rowset_index), data_set);
        }
        ++m_rows;
        // The row's index: one less than the rows the set holds.
        const int added = data_set.AddRowValues(values.data());
        for (std::size_t column = 0; any_variant && column < column_count; ++column) {
            if (variant[column] != 0 && variant_values[column].data != nullptr) {
                data_set.SetTypedValue(added, static_cast<int>(column), variant_types[column],
                                       variant_values[column].data, variant_values[column].count,
                                       /*held=*/variant_own[column] == 0);
            }
        }
        if (added + 1 >= limit) {
            limited = true;
            break;
        }
    }
    if (limited && (flags & DBFETCH_KEEP_CURSOR) == 0) {
        CloseStatement(/*forget_parameters=*/false);
    }
    return !IsCancelled();
}

// Long texts (XML, plans) that a server returns in pieces, one per row,
// joined into one cell.
bool CODBCDynamic::FetchAsText(SDBDataSet& data_set) {
    return FetchBoundTextRows(data_set, sqlText, m_columns, m_rows, [this] { return FetchRow(/*trim=*/false); });
}

// ---- Current-row getters -------------------------------------------------------------

int CODBCDynamic::GetRowCount() {
    return m_rows;
}

int CODBCDynamic::GetColumnCount() {
    return static_cast<int>(m_columns.size());
}

CString CODBCDynamic::GetColumnName(int index) {
    return CString(ColumnAt(index + 1).name.GetString());
}

std::int32_t CODBCDynamic::GetAsInt(int column) {
    const SODBCBinding& record = ColumnAt(column);
    if (record.IsNull()) {
        throw DBException();
    }
    if (record.kind == DSV_INT) {
        return record.Value<std::int32_t>();
    }
    if (record.kind == DSV_INT64) {
        return static_cast<std::int32_t>(record.Value<std::int64_t>());
    }
    throw DBException();
}

std::int64_t CODBCDynamic::GetAsInt64(int column) {
    const SODBCBinding& record = ColumnAt(column);
    if (record.IsNull()) {
        throw DBException();
    }
    if (record.kind == DSV_INT64) {
        return record.Value<std::int64_t>();
    }
    if (record.kind == DSV_INT) {
        return record.Value<std::int32_t>();
    }
    throw DBException();
}

double CODBCDynamic::GetAsDouble(int column) {
    const SODBCBinding& record = ColumnAt(column);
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
        return ToDateTime(record.Value<SQL_TIMESTAMP_STRUCT>(), IsTimeOnly(record.sql_type)).ToOleDate();
    default:
        throw DBException();
    }
}

CString CODBCDynamic::GetAsString(int column) {
    const SODBCBinding& record = ColumnAt(column);
    if (record.kind != DSV_TEXT) {
        throw DBException();
    }
    if (record.IsNull()) {
        return CString();
    }
    return CString(record.Text(), record.TextUnits());
}

bool CODBCDynamic::IsNull(int column) {
    return ColumnAt(column).IsNull();
}
