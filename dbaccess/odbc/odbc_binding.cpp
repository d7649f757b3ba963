#include "dbaccess/odbc/odbc_binding.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_api.h"
#include "foundation/date_time.h"
#include "foundation/string_functions.h"
#include "platform/core/number_text.h"
#include "platform/core/system_time.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

// Sizes at or above this are "unlimited" and not shown in the type name.
constexpr SQLULEN kLargestShownSize = 0x3FFFFFFF;

// Fraction digits of a bound timestamp: microseconds, or 100-ns ticks when
// the value has a seventh digit (a driver refuses digits beyond the ones
// declared). SQL_TIMESTAMP_STRUCT's fraction counts nanoseconds.
constexpr SQLSMALLINT kMicrosecondDigits = 6;
constexpr SQLSMALLINT kTickDigits = 7;
constexpr SQLUINTEGER kNanosecondsPerTick = 100;

void AppendSize(SODBCBinding& record) {
    if (record.column_size > 0 && record.column_size < kLargestShownSize) {
        record.type_name.Append(u" (");
        record.type_name.AppendUInt(static_cast<std::uint32_t>(record.column_size));
        record.type_name.AppendChar(u')');
    }
}

void AppendPrecisionAndScale(SODBCBinding& record) {
    record.type_name.Append(u" (");
    record.type_name.AppendUInt(static_cast<std::uint32_t>(std::min<SQLULEN>(record.column_size, 0xFFFFFFFF)));
    if (record.decimal_digits >= 0 && record.decimal_digits <= 254) {
        record.type_name.Append(u", ");
        record.type_name.AppendInt(record.decimal_digits);
    }
    record.type_name.AppendChar(u')');
}

bool IsCharacterType(SQLSMALLINT sql_type) {
    switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

// A driver for a database that stores a number of any declared type as it
// comes (SQLite's) describes a column declared DECIMAL as text, and only the
// type name says what the column holds. NUMERIC and DEC are the same type.
bool IsDecimalTypeName(std::u16string_view name) {
    name = name.substr(0, name.find_first_of(u" ("));
    return EqualsNoCaseView(name, u"DECIMAL") || EqualsNoCaseView(name, u"NUMERIC") || EqualsNoCaseView(name, u"DEC");
}

// What the SQLite3 driver reports for a result column of no declared type.
constexpr SQLULEN kSqliteUntypedSize = 255;

bool AllDigits(std::u16string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t ch) { return IsDecimalDigit(ch); });
}

// SQLite writes an INTEGER as its digits, never with a leading zero.
bool IsSqliteIntegerText(std::u16string_view text) {
    if (!text.empty() && text.front() == u'-') {
        text.remove_prefix(1);
    }
    return AllDigits(text) && (text.size() == 1 || text.front() != u'0');
}

// SQLite writes a REAL with 15 significant digits, always with a point
// ("1.0", "0.3", "1.0e+300", "4.94065645841247e-324"), or "Inf".
bool IsSqliteRealText(std::u16string_view text) {
    if (!text.empty() && text.front() == u'-') {
        text.remove_prefix(1);
    }
    if (text == u"Inf") {
        return true;
    }
    const std::size_t exponent = text.find(u'e');
    if (exponent != std::u16string_view::npos) {
        std::u16string_view power = text.substr(exponent + 1);
        if (!power.empty() && (power.front() == u'+' || power.front() == u'-')) {
            power.remove_prefix(1);
        }
        if (!AllDigits(power)) {
            return false;
        }
        text = text.substr(0, exponent);
    }
    const std::size_t point = text.find(u'.');
    return point != std::u16string_view::npos && AllDigits(text.substr(0, point)) && AllDigits(text.substr(point + 1));
}

// Room of an output text parameter.
constexpr SQLLEN kOutputTextBytes = 8192;

CString LastWord(const CString& text, int& cut) {
    cut = text.GetLength() - 1;
    while (cut >= 0 && !IsWhiteSpace(text[cut])) {
        --cut;
    }
    return text.Mid(cut + 1);
}

void RemoveLastWord(CString& text, int cut) {
    text = text.Left(std::max(cut, 0));
    text.TrimRight();
}

bool IsQuoted(const CString& text) {
    return text.GetLength() >= 2 && text[0] == u'\'' && text[text.GetLength() - 1] == u'\'';
}

SQLLEN RoundUpEven(SQLLEN bytes) {
    return (bytes + 1) & ~SQLLEN{1};
}

} // namespace

// Bytes before the terminator a driver wrote within `room`; all of `room`
// when it wrote none (or for byte strings, which have none).
SQLLEN TerminatedBytes(const std::byte* data, SQLLEN room, SQLLEN terminator) {
    if (terminator == 2) {
        const auto* units = reinterpret_cast<const char16_t*>(data);
        const SQLLEN count = room / 2;
        SQLLEN unit = 0;
        while (unit < count && units[unit] != u'\0') {
            ++unit;
        }
        return 2 * unit;
    }
    if (terminator == 1) {
        const void* nul = std::memchr(data, 0, static_cast<std::size_t>(std::max<SQLLEN>(room, 0)));
        return nul != nullptr ? static_cast<const std::byte*>(nul) - data : room;
    }
    return room;
}

void SODBCBinding::Reserve(SQLLEN bytes, SQLLEN keep) {
    if (bytes <= Capacity()) {
        return;
    }
    auto grown = std::make_unique_for_overwrite<std::byte[]>(static_cast<std::size_t>(bytes));
    keep = std::clamp<SQLLEN>(keep, 0, Capacity());
    if (keep > 0) {
        std::memcpy(grown.get(), Data(), static_cast<std::size_t>(keep));
    }
    m_heap = std::move(grown);
    m_heap_size = bytes;
}

void SODBCBinding::Reset() {
    indicator = SQL_NULL_DATA;
    nullable = SQL_NULLABLE_UNKNOWN;
    direction = 0;
    value_length = 0;
    flags = 0;
    first_piece = 0;
    pending = false;
    typed_by_value = false;
    m_heap.reset();
    m_heap_size = 0;
}

void ChooseValueType(SODBCBinding& record, SQLSMALLINT text_c_type) {
    record.kind = DSV_TEXT;
    record.c_type = text_c_type;
    // Drivers call every non-numeric column unsigned, as ODBC defines the
    // attribute; only an integer's sign matters to the result set.
    const bool is_unsigned = (record.flags & kColumnUnsigned) != 0;
    record.flags &= ~kColumnUnsigned;
    if (IsCharacterType(record.sql_type) && IsDecimalTypeName(record.type_name.View())) {
        // Its values are numbers kept as the database's text (a value that
        // is no number stays the text it is, blanks and all). The driver's
        // size and scale are those of a text, so the type name stays bare
        // and the scale is unknown: each value shows the digits it holds.
        record.flags |= kColumnNumericText | kColumnVarText;
        record.decimal_digits = -1;
        return;
    }
    switch (record.sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        record.flags |= kColumnNumericText;
        if ((record.flags & kColumnMoney) == 0) {
            AppendPrecisionAndScale(record);
        }
        break;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIT:
        record.kind = DSV_INT;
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
        if (record.sql_type == SQL_REAL) {
            record.flags |= kColumnSingleFloat;
        }
        record.kind = DSV_DOUBLE;
        record.c_type = SQL_C_DOUBLE;
        record.decimal_digits = -1;
        break;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case odbc::kSqlServerTime:
        record.kind = DSV_DATETIME;
        record.c_type = SQL_C_TYPE_TIMESTAMP;
        break;
    case SQL_TYPE_TIMESTAMP:
        // Some drivers describe intervals as timestamps; their type name tells.
        if (HasPrefixNoCase(u"INTERVAL", record.type_name)) {
            break;
        }
        record.kind = DSV_DATETIME;
        record.c_type = SQL_C_TYPE_TIMESTAMP;
        record.flags |= kColumnTimestamp;
        break;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
        record.kind = DSV_BINARY;
        record.c_type = SQL_C_BINARY;
        record.flags |= kColumnHexText;
        break;
    case SQL_BINARY:
        record.flags |= kColumnHexText;
        if (EqualsNoCase(record.type_name, u"timestamp")) {
            record.flags |= kColumnRowVersion | kColumnTimestamp;
        }
        break;
    case SQL_CHAR:
    case SQL_WCHAR:
        AppendSize(record);
        break;
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case odbc::kSqlServerXml:
        record.flags |= kColumnVarText;
        AppendSize(record);
        break;
    case SQL_GUID:
        record.flags |= kColumnGuid;
        break;
    case odbc::kSqlServerDateTimeOffset:
        record.flags |= kColumnTimestamp;
        break;
    default:
        break;
    }
}

void KeepDateTimeAsText(SODBCBinding& record, SQLSMALLINT text_c_type) {
    record.kind = DSV_TEXT;
    record.c_type = text_c_type;
    record.flags |= kColumnDateTimeText | kColumnVarText;
}

bool KeepPgMoneyAsText(SODBCBinding& record, SQLSMALLINT text_c_type) {
    if (!EqualsNoCase(record.type_name, u"MONEY")) {
        return false;
    }
    record.kind = DSV_TEXT;
    record.c_type = text_c_type;
    record.flags |= kColumnNumericText | kColumnMoney | kColumnVarText;
    record.decimal_digits = -1;
    record.repair = EValueRepair::PgMoney;
    return true;
}

void KeepMariaDbBinaryAsBytes(SODBCBinding& record) {
    if (record.sql_type != SQL_BINARY || record.kind == DSV_BINARY) {
        return;
    }
    record.kind = DSV_BINARY;
    record.c_type = SQL_C_BINARY;
    record.flags |= kColumnHexText;
}

std::u16string MoneyNumberText(std::u16string_view text) {
    // A fraction has fewer digits than a group: PostgreSQL writes the
    // locale's frac_digits, two in nearly every locale.
    constexpr std::size_t kGroupDigits = 3;
    std::size_t point = std::u16string_view::npos;
    std::size_t digits_after = 0;
    bool any_digit = false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t ch = text[index];
        if (IsDecimalDigit(ch)) {
            any_digit = true;
            ++digits_after;
        } else if ((ch == u'.' || ch == u',') && any_digit) {
            point = index;
            digits_after = 0;
        }
    }
    if (!any_digit) {
        return std::u16string();
    }
    if (point != std::u16string_view::npos && (digits_after == 0 || digits_after >= kGroupDigits)) {
        point = std::u16string_view::npos;
    }
    const bool negative =
        text.find(u'-') != std::u16string_view::npos ||
        (text.find(u'(') != std::u16string_view::npos && text.find(u')') != std::u16string_view::npos);
    std::u16string number = negative ? u"-" : u"";
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (IsDecimalDigit(text[index])) {
            number += text[index];
        } else if (index == point) {
            number += u'.';
        }
    }
    return number;
}

bool IsUntypedSqliteExpression(const SODBCBinding& record) {
    return record.sql_type == SQL_VARCHAR && record.column_size == kSqliteUntypedSize && record.base_table.IsEmpty() &&
           EqualsNoCase(record.type_name, u"VARCHAR");
}

void TypeByStorageClass(SODBCBinding& record, sqlite_rows::EStorageClass storage_class, std::u16string_view text) {
    using sqlite_rows::EStorageClass;
    record.typed_by_value = false;
    if (storage_class == EStorageClass::Unknown) {
        storage_class = IsSqliteIntegerText(text) ? EStorageClass::Integer
                        : IsSqliteRealText(text)  ? EStorageClass::Float
                                                  : EStorageClass::Text;
    }
    const bool integer = storage_class == EStorageClass::Integer;
    if (!integer && storage_class != EStorageClass::Float) {
        return;
    }
    record.flags |= kColumnNumericText;
    record.decimal_digits = -1;
    record.type_name = integer ? u"INTEGER" : u"REAL";
}

// SQLite's affinity of a declared type name (upper case, as the record keeps
// it): INT first, then CHAR, CLOB or TEXT.
namespace {
bool HasSqliteTextAffinity(std::u16string_view type_name) {
    const auto has = [type_name](std::u16string_view part) { return type_name.find(part) != type_name.npos; };
    return !has(u"INT") && (has(u"CHAR") || has(u"CLOB") || has(u"TEXT"));
}
} // namespace

// SQLite keeps a value in the class it came in unless the column's affinity
// converts it: an integer column holds a text that reads as no number, or
// a REAL with a fraction; a REAL column a text; a date-time or byte-string
// column anything. Only a column of text affinity makes every number a text
// (it may still hold a BLOB, which the driver writes as its X'..' literal).
// Asking SQLite about every row costs time, so a column is asked about its
// rows only where the driver's reading of a value cannot tell that value's
// class: where it can (a date-time or a REAL the driver reads as NULL, a
// byte string it writes as other than its X'..' literal), the value is asked
// about alone, the statement still on its row.
sqlite_rows::EWatch SqliteWatchOf(const SODBCBinding& record) {
    using sqlite_rows::EWatch;
    if (record.typed_by_value) {
        return EWatch::Class;
    }
    if (IsIntegerText(record)) {
        // Its text that is no INTEGER's digits says which values to ask about.
        return EWatch::Live;
    }
    switch (record.kind) {
    case DSV_INT:
    case DSV_INT64:
        // The driver reads a REAL there as its whole part, saying nothing.
    case DSV_BINARY:
        return EWatch::Class;
    case DSV_DOUBLE:
        return EWatch::Double;
    case DSV_DATETIME:
        return EWatch::Live;
    case DSV_TEXT:
        if ((record.flags & kColumnHexText) != 0) {
            return EWatch::Live;
        }
        // The driver calls an undeclared column of a table a VARCHAR of 255
        // as well, and it may hold any class. A column of text affinity holds
        // texts, and BLOBs the driver writes as X'..' literals: such a text
        // alone is asked about; each text is watched for a NUL.
        if (HasSqliteTextAffinity(record.type_name.View()) && record.column_size != kSqliteUntypedSize) {
            return (record.flags & kColumnNumericText) != 0 ? EWatch::None : EWatch::Text;
        }
        return EWatch::Class;
    default:
        return EWatch::None;
    }
}

bool HasSqlWord(std::u16string_view sql, std::u16string_view word) {
    // SQLite takes every character beyond ASCII for one of a name.
    constexpr char16_t kFirstBeyondAscii = 0x80;
    const auto is_word_char = [](char16_t ch) { return ch >= kFirstBeyondAscii || IsIdentifierChar(ch); };
    if (word.empty() || word.size() > sql.size()) {
        return false;
    }
    for (std::size_t at = 0; at + word.size() <= sql.size(); ++at) {
        if ((at > 0 && is_word_char(sql[at - 1])) ||
            (at + word.size() < sql.size() && is_word_char(sql[at + word.size()]))) {
            continue;
        }
        if (EqualsNoCaseView(sql.substr(at, word.size()), word)) {
            return true;
        }
    }
    return false;
}

bool MayHoldSqliteCompound(std::u16string_view sql) {
    // Rows of VALUES are a compound SELECT of their own.
    return HasSqlWord(sql, u"UNION") || HasSqlWord(sql, u"INTERSECT") || HasSqlWord(sql, u"EXCEPT") ||
           HasSqlWord(sql, u"VALUES");
}

bool HasSqliteIntegerAffinity(std::u16string_view type_name) {
    const auto has = [type_name](std::u16string_view part) {
        return fixed_string_detail::FindNoCase(type_name.data(), static_cast<int>(type_name.size()), 0, part.data(),
                                               static_cast<int>(part.size())) >= 0;
    };
    if (has(u"INT")) {
        return true;
    }
    return !type_name.empty() && !has(u"CHAR") && !has(u"CLOB") && !has(u"TEXT") && !has(u"BLOB") && !has(u"REAL") &&
           !has(u"FLOA") && !has(u"DOUB");
}

void ReadSqliteIntegersAsText(SODBCBinding& record) {
    if (record.kind == DSV_INT64 && record.c_type == SQL_C_SBIGINT && (record.flags & kColumnUnsigned) == 0) {
        record.c_type = SQL_C_CHAR;
    }
}

bool ReadSqliteIntegerText(const char* text, std::size_t length, std::int64_t& value) {
    constexpr std::size_t kMostDigits = 19;
    constexpr std::uint64_t kLargest = 9223372036854775807ULL;
    const char* at = text;
    const char* const end = text + length;
    const bool negative = at != end && *at == '-';
    at += negative ? 1 : 0;
    const auto digits = static_cast<std::size_t>(end - at);
    if (digits == 0 || digits > kMostDigits || (*at == '0' && (digits > 1 || negative))) {
        return false;
    }
    // 19 digits stay below 2^64: no overflow before the range check.
    std::uint64_t magnitude = 0;
    for (; at != end; ++at) {
        const auto digit = static_cast<unsigned>(*at - '0');
        if (digit > 9) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (magnitude > kLargest + (negative ? 1 : 0)) {
        return false;
    }
    value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

void HoldSqliteDecimalAsText(SODBCBinding& record, SQLSMALLINT text_c_type) {
    if (record.kind != DSV_DOUBLE || !IsDecimalTypeName(record.type_name.View())) {
        return;
    }
    record.kind = DSV_TEXT;
    record.c_type = text_c_type;
    record.flags &= ~kColumnSingleFloat;
    record.flags |= kColumnNumericText | kColumnVarText;
    record.decimal_digits = -1;
}

// SQLGetData in pieces. The first piece fills the buffer; while the driver
// reports the value cut (SQL_SUCCESS_WITH_INFO with the length still to come,
// or SQL_NO_TOTAL), the buffer grows and the next piece lands after the bytes
// already held, over the terminator the driver wrote. The count kept is
// always what the buffer holds, never the driver's claim: a driver that fails
// half way, claims more than it wrote or reports a nonsense length leaves a
// value cut at the bytes read, with a message saying so.
SPieceRead ReadValueInPieces(const CODBCDriver& driver, SQLHSTMT statement, SODBCBinding& record, SQLUSMALLINT column,
                             SQLSMALLINT c_type, SQLLEN first_piece,
                             const std::function<void(SQLRETURN)>& diagnostics) {
    const SQLLEN terminator = c_type == SQL_C_WCHAR ? 2 : c_type == SQL_C_CHAR ? 1 : 0;
    const char16_t* cut_reason = nullptr;
    SQLLEN held = 0;
    for (bool first = true;; first = false) {
        SQLLEN capacity = record.Capacity();
        if (first && first_piece > terminator + 1 && first_piece < capacity) {
            capacity = first_piece;
        }
        const SQLLEN room = capacity - held - terminator;
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            driver.GetData(statement, column, c_type, record.Data() + held, capacity - held, &indicator);
        if (rc == SQL_NO_DATA) {
            break;
        }
        if (!odbc::Succeeded(rc)) {
            diagnostics(rc);
            if (first) {
                return {SQL_NULL_DATA, nullptr};
            }
            cut_reason = u"the driver failed while returning the rest";
            break;
        }
        if (indicator == SQL_NULL_DATA) {
            if (first) {
                return {SQL_NULL_DATA, nullptr};
            }
            break;
        }
        // SQL_NO_TOTAL, or a negative length no driver should report.
        const bool unknown = indicator < 0;
        if (!unknown && indicator <= room) {
            if (rc == SQL_SUCCESS_WITH_INFO) {
                // A warning, but not that the value was cut.
                diagnostics(rc);
            }
            held += indicator;
            break;
        }
        if (rc == SQL_SUCCESS) {
            // Done, says the driver, though the length says otherwise.
            if (unknown) {
                held += TerminatedBytes(record.Data() + held, room, terminator);
            } else {
                held += room;
                cut_reason = u"the driver reported more bytes than it returned";
            }
            break;
        }
        held += room;
        SQLLEN wanted = unknown ? 2 * capacity : held + (indicator - room) + terminator;
        wanted = RoundUpEven(std::max(wanted, held + terminator + 2));
        if (wanted > kMostValueBytes) {
            wanted = kMostValueBytes;
            if (held + terminator + 2 > wanted) {
                cut_reason = u"the value is larger than a result cell can hold";
                break;
            }
        }
        try {
            record.Reserve(wanted, held);
        } catch (const std::bad_alloc&) {
            cut_reason = u"out of memory";
            break;
        }
    }
    if (terminator == 2) {
        held &= ~SQLLEN{1};
    }
    std::memset(record.Data() + held, 0, static_cast<std::size_t>(terminator));
    return {held, cut_reason};
}

bool ParseParameterDefinition(const char16_t* definition, SParameterDefinition& parsed) {
    CString text(definition);
    text.Trim();
    if (text.IsEmpty()) {
        return false;
    }
    parsed.direction = kParameterIn;
    int cut = 0;
    CString word = LastWord(text, cut);
    if (word.CompareNoCase(u"IN") == 0 || word.CompareNoCase(u"INOUT") == 0 || word.CompareNoCase(u"OUT") == 0) {
        parsed.direction = word.CompareNoCase(u"IN") == 0      ? kParameterIn
                           : word.CompareNoCase(u"INOUT") == 0 ? kParameterInOut
                                                               : kParameterOut;
        RemoveLastWord(text, cut);
    }
    word = LastWord(text, cut);
    parsed.kind = SqlTypeToValueType(word);
    if (parsed.kind != DSV_NONE) {
        RemoveLastWord(text, cut);
    }
    if (!text.IsEmpty() && text[0] == u'=') {
        text = text.Mid(1);
        text.Trim();
    }
    if (parsed.kind == DSV_NONE) {
        parsed.kind = IsQuoted(text) ? DSV_TEXT : DSV_INT;
    }
    // The quotes belong to the literal, whatever its type.
    if (IsQuoted(text)) {
        text = text.Mid(1, text.GetLength() - 2);
    }
    parsed.value = text;
    return true;
}

void DefineParameter(SODBCBinding& record, const char16_t* name, const SParameterDefinition& parsed,
                     SQLSMALLINT text_c_type) {
    const CString& text = parsed.value;
    record.Reset();
    record.name = name;
    record.direction = parsed.direction;
    record.decimal_digits = 0;
    switch (parsed.kind) {
    case DSV_INT: {
        const std::int32_t value = ParseLeadingInt32(text.View());
        std::memcpy(record.Data(), &value, sizeof value);
        record.kind = DSV_INT;
        record.sql_type = SQL_INTEGER;
        record.c_type = SQL_C_SLONG;
        record.value_length = sizeof value;
        break;
    }
    case DSV_INT64: {
        const std::int64_t value = ParseLeadingInt64(text.View());
        std::memcpy(record.Data(), &value, sizeof value);
        record.kind = DSV_INT64;
        record.sql_type = SQL_BIGINT;
        record.c_type = SQL_C_SBIGINT;
        record.value_length = sizeof value;
        break;
    }
    case DSV_DOUBLE: {
        const double value = ParseNumber(text);
        std::memcpy(record.Data(), &value, sizeof value);
        record.kind = DSV_DOUBLE;
        record.sql_type = SQL_DOUBLE;
        record.c_type = SQL_C_DOUBLE;
        record.value_length = sizeof value;
        break;
    }
    case DSV_DATETIME: {
        SDateTime value;
        if (!value.Parse(text)) {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            value.FromSystemTime(now);
        }
        SQL_TIMESTAMP_STRUCT stamp{};
        stamp.year = static_cast<SQLSMALLINT>(value.Year());
        stamp.month = static_cast<SQLUSMALLINT>(value.Month());
        stamp.day = static_cast<SQLUSMALLINT>(value.Day());
        stamp.hour = static_cast<SQLUSMALLINT>(value.Hour());
        stamp.minute = static_cast<SQLUSMALLINT>(value.Minute());
        stamp.second = static_cast<SQLUSMALLINT>(value.Second());
        stamp.fraction = value.Ticks() * kNanosecondsPerTick;
        std::memcpy(record.Data(), &stamp, sizeof stamp);
        record.kind = DSV_DATETIME;
        record.sql_type = SQL_TYPE_TIMESTAMP;
        record.c_type = SQL_C_TYPE_TIMESTAMP;
        record.decimal_digits = value.Ticks() % SDateTime::kTicksPerMicrosecond != 0 ? kTickDigits : kMicrosecondDigits;
        record.value_length = sizeof stamp;
        break;
    }
    default: {
        record.kind = DSV_TEXT;
        record.sql_type = SQL_VARCHAR;
        record.c_type = text_c_type;
        // A value longer than the inline bytes goes to the heap; an output
        // gets room for what the server may send back.
        const bool returns = parsed.direction != kParameterIn;
        if (record.c_type == SQL_C_CHAR) {
            const std::string bytes = Utf16ToUtf8(text.View());
            const SQLLEN size = static_cast<SQLLEN>(bytes.size());
            record.Reserve(std::max(size + 1, returns ? kOutputTextBytes : 0), 0);
            std::memcpy(record.Data(), bytes.data(), bytes.size());
            record.Data()[bytes.size()] = std::byte{0};
            record.value_length = size;
        } else {
            const SQLLEN size = 2 * static_cast<SQLLEN>(text.GetLength());
            record.Reserve(std::max(size + 2, returns ? kOutputTextBytes : 0), 0);
            std::memcpy(record.Data(), text.GetString(), static_cast<std::size_t>(size) + 2);
            record.value_length = size;
        }
        // An output's size is the room it has: a driver cuts what comes back
        // to the size bound, so an empty initial value must not make it one
        // character.
        record.column_size = static_cast<SQLULEN>(std::max(text.GetLength(), 1));
        if (returns) {
            const SQLLEN unit = record.c_type == SQL_C_CHAR ? 1 : 2;
            record.column_size =
                std::max<SQLULEN>(record.column_size, static_cast<SQLULEN>((record.Capacity() - unit) / unit));
        }
        break;
    }
    }
    if (record.kind != DSV_TEXT) {
        record.column_size = static_cast<SQLULEN>(record.value_length);
    }
    record.indicator = record.value_length;
    record.pending = false;
    record.number = 0;
}

CString InlineParameterDefinition(const CString& token) {
    // "name$value$type[$fourth]": the definition is [fourth ]value type.
    std::vector<CString> parts;
    int start = 0;
    for (;;) {
        const int found = token.Find(u'$', start);
        parts.push_back(found < 0 ? token.Mid(start) : token.Mid(start, found - start));
        if (found < 0) {
            break;
        }
        start = found + 1;
    }
    CString definition;
    if (parts.size() > 3) {
        definition += parts[3];
        definition += u' ';
    }
    if (parts.size() > 1) {
        definition += parts[1];
    }
    if (parts.size() > 2) {
        definition += u' ';
        definition += parts[2];
    }
    return definition;
}
