#pragma once
// SODBCBinding: one result column or one statement parameter of the ODBC
// back end, with the buffer its value is read into or bound from, and the
// rule that maps an ODBC SQL type to the value type, C type, type name and
// column flags of the result set.
//
// A value up to kInlineValueBytes lives inside the record; a longer one in a
// heap buffer that, once grown, serves the next rows of the column too.
// Text in a buffer is UTF-16 and ends with a NUL.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dbaccess/odbc/odbc_api.h"
#include "dbaccess/odbc/odbc_driver.h"
#include "dbaccess/odbc/sqlite_row_classes.h"
#include "foundation/fixed_string.h"
#include "foundation/sql_types.h"
#include "platform/core/c_string.h"

inline constexpr int kInlineValueBytes = 4096;
// The largest value read; a longer one is cut with a message (the result
// set addresses its storage with 32-bit offsets).
inline constexpr SQLLEN kMostValueBytes = SQLLEN{1} << 29;

// Parameter directions.
inline constexpr SQLSMALLINT kParameterIn = SQL_PARAM_INPUT;           // 1
inline constexpr SQLSMALLINT kParameterInOut = SQL_PARAM_INPUT_OUTPUT; // 2
inline constexpr SQLSMALLINT kParameterOut = SQL_PARAM_OUTPUT;         // 4

// A value the driver hands over in a form of its own, put right after each
// read (CODBCDynamic::RepairValue).
enum class EValueRepair : std::uint8_t {
    None,
    // PostgreSQL's driver writes its own stand-ins for the infinities of a
    // date or timestamp (IsPgDriverStandIn); the value is read again as a
    // number, which the driver takes from the server's own text.
    PgDateTime,
    // A timestamptz: the driver writes it in the session's time zone without
    // the offset, which is put back (CODBCDynamic's zone suffix); its
    // infinities as for PgDateTime.
    PgTimestampTz,
    // PostgreSQL writes money in the currency form of its lc_monetary
    // ("-$1,234.56"): kept as the plain number it is.
    PgMoney,
};

struct SODBCBinding {
    CString name;               // column label (whole, of any length), or the parameter's name as written
    KFixedString<64> type_name; // upper-case type name with size or precision and scale
    CString base_table;         // a column's table as the driver names it; empty when it cannot say
    CString base_owner;         // that table's schema, else its catalog (the database)
    DSV_TYPE kind = DSV_NONE;   // the value type the value becomes
    SQLSMALLINT sql_type = 0;
    SQLSMALLINT c_type = 0; // 0: the column is not read
    SQLULEN column_size = 0;
    SQLSMALLINT decimal_digits = 0; // -1 for floating types
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    int number = 0; // a column's ODBC number, or a parameter's marker number; 0 when unused
    SQLSMALLINT direction = 0;
    SQLLEN value_length = 0;          // a parameter's value length in bytes
    SQLLEN indicator = SQL_NULL_DATA; // bytes of the value held, or SQL_NULL_DATA
    std::int32_t flags = 0;           // kColumn... flags for the result set
    SQLLEN first_piece = 0;           // bytes asked for by a column's first SQLGetData; 0: the whole buffer
    bool pending = false;             // used by the statement about to run, or an output value waiting
    bool typed_by_value =
        false; // an expression of no declared type (SQLite's): typed by its first value's storage class
    EValueRepair repair = EValueRepair::None;

    // The value buffer: the inline bytes or the heap buffer.
    std::byte* Data() {
        return m_heap ? m_heap.get() : m_inline;
    }
    const std::byte* Data() const {
        return m_heap ? m_heap.get() : m_inline;
    }
    SQLLEN Capacity() const {
        return m_heap ? m_heap_size : kInlineValueBytes;
    }
    bool IsNull() const {
        return indicator == SQL_NULL_DATA;
    }
    // The text of a text value: UTF-16, NUL-terminated.
    const char16_t* Text() const {
        return reinterpret_cast<const char16_t*>(Data());
    }
    char16_t* MutableText() {
        return reinterpret_cast<char16_t*>(Data());
    }
    int TextUnits() const {
        return indicator > 0 ? static_cast<int>(indicator / 2) : 0;
    }
    template <typename T> T Value() const {
        T value;
        std::memcpy(&value, Data(), sizeof(T));
        return value;
    }

    // Makes room for `bytes`, keeping the first `keep` bytes of the value.
    // Throws std::bad_alloc when the memory cannot be had.
    void Reserve(SQLLEN bytes, SQLLEN keep);
    // A fresh record: indicator NULL, nullability unknown, direction, value
    // length, flags, the first piece and the pending mark cleared, the heap buffer freed.
    void Reset();

private:
    alignas(8) std::byte m_inline[kInlineValueBytes] = {};
    std::unique_ptr<std::byte[]> m_heap;
    SQLLEN m_heap_size = 0;
};

// Chooses how a column or parameter of the record's SQL type is read: sets
// kind, c_type, flags (adding to those already set from the column's
// attributes) and the type name's suffix; a floating type gets decimal
// digits -1. `text_c_type` is SQL_C_WCHAR, or SQL_C_CHAR for a library
// without W functions; byte-string columns are always SQL_C_BINARY.
void ChooseValueType(SODBCBinding& record, SQLSMALLINT text_c_type);

// Makes a date, time or timestamp column one kept as the server's text
// (kColumnDateTimeText): the column's values are read as text, each the
// server's own, also where no SDateTime holds it.
void KeepDateTimeAsText(SODBCBinding& record, SQLSMALLINT text_c_type);
// Makes a PostgreSQL money column a number kept as text (its values go
// through RepairMoneyText); any other column is left as it is. True when
// the column is money.
bool KeepPgMoneyAsText(SODBCBinding& record, SQLSMALLINT text_c_type);
// MariaDB describes BIT(n) beyond one bit and BINARY(n) as SQL_BINARY:
// their values are bytes, read and kept as bytes (not text, which the driver
// would make of them byte for character). Any other column is left as it is.
void KeepMariaDbBinaryAsBytes(SODBCBinding& record);
// The plain number of a money text as PostgreSQL writes it under any
// lc_monetary: the sign ('-' anywhere, or the amount in parentheses), the
// digits, and a '.' before the fraction, which is the last '.' or ',' with
// fewer than three digits after it; currency signs, blanks and group
// separators are dropped. An empty result for a text without digits.
std::u16string MoneyNumberText(std::u16string_view text);

// True for a column the SQLite3 driver describes as it describes every
// expression (VARCHAR of 255 without a base table): SQLite gives such a value
// the storage class of what it computed, which only the values tell.
bool IsUntypedSqliteExpression(const SODBCBinding& record);
// Types such a column by the storage class SQLite gave its first value: an
// INTEGER or a REAL makes the column numbers kept as text, named after the
// class; a TEXT (even one of digits), a BLOB or a NULL leaves it text. Where
// the class is not known, the first value's text stands in for it: an
// INTEGER's digits as SQLite writes them or a REAL's (which always hold a
// point or an exponent, or read "Inf"). Clears the mark either way.
void TypeByStorageClass(SODBCBinding& record, sqlite_rows::EStorageClass storage_class, std::u16string_view text);
// What the fetch asks SQLite of a column of the SQLite3 driver's result:
// the storage class of each value (and the double of a REAL) of an integer
// column bound as a number or a byte-string column, one typed by its values and one of no declared
// type; the double of each value of a double column; of a date-time column
// and one of the driver's hexadecimal text nothing per row, only the value
// the driver could not read as the column's type (Live); nothing of a
// column of text affinity, which makes every number a text.
sqlite_rows::EWatch SqliteWatchOf(const SODBCBinding& record);
// A signed integer column of the SQLite3 driver's result, bound as the
// driver's UTF-8 text rather than as SQL_C_SBIGINT: the driver makes text of
// every value it hands over, and reading that text back as a number it
// makes a REAL 2.5 into 2 and a text 'abc' into 0 without a word. The fetch
// reads SQLite's digits itself; a text that is no such integer is a value of
// another class, which SQLite is asked about alone. Any other record is left
// alone.
void ReadSqliteIntegersAsText(SODBCBinding& record);
// Whether `word` stands in `sql` as a word of its own (ignoring case; a
// quote next to it is no part of a word), anywhere, a literal or a comment
// too.
bool HasSqlWord(std::u16string_view sql, std::u16string_view word);
// Whether a statement may be a compound SELECT or hold one (a subquery's, a
// common table expression's): a word UNION, INTERSECT, EXCEPT or VALUES
// anywhere.
bool MayHoldSqliteCompound(std::u16string_view sql);
// Whether SQLite gives a column of the declared type INTEGER or NUMERIC
// affinity (the rules of its datatype page: INT first, then CHAR, CLOB or
// TEXT, BLOB or no type, REAL, FLOA or DOUB; NUMERIC else), which stores a
// text of an integer's digits as the INTEGER.
bool HasSqliteIntegerAffinity(std::u16string_view type_name);
// Whether a column is read so (its values are 64-bit integers bound as text).
inline bool IsIntegerText(const SODBCBinding& record) {
    return record.kind == DSV_INT64 && record.c_type == SQL_C_CHAR;
}
// Bytes bound for a value of such a column: room for any INTEGER's digits
// and sign ("-9223372036854775808") and for a REAL's 15 digits with their
// exponent, with the driver's NUL.
inline constexpr SQLLEN kIntegerTextBytes = 32;
// SQLite's text of an INTEGER: an optional '-' and the digits without a
// leading zero, within 64 bits. False, leaving `value`, for any other text.
bool ReadSqliteIntegerText(const char* text, std::size_t length, std::int64_t& value);
namespace integer_text {
// Eight characters in a 64-bit word, the first in the lowest byte.
inline std::uint64_t LoadWord(const char* text) {
    std::uint64_t word;
    std::memcpy(&word, text, sizeof(word));
    return word;
}
// Whether every byte of the word is a digit: each byte's high nibble is 3,
// and adding 6 to it does not carry into that nibble (which it does from
// ':' on).
inline bool AllDigits(std::uint64_t word) {
    constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr std::uint64_t kSixes = 0x0606060606060606ULL;
    constexpr std::uint64_t kThrees = 0x3333333333333333ULL;
    return ((word & kHighNibbles) | (((word + kSixes) & kHighNibbles) >> 4)) == kThrees;
}
// The number eight digits make, the first the most significant: pairs,
// then fours, then the eight joined by multiplication.
inline std::uint32_t EightDigits(std::uint64_t word) {
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    constexpr std::uint64_t kPairMask = 0x000000FF000000FFULL;
    constexpr std::uint64_t kHundredsAndMillions = 100 + (1000000ULL << 32);
    constexpr std::uint64_t kOnesAndTenThousands = 1 + (10000ULL << 32);
    word -= kZeros;
    word = word * 10 + (word >> 8);
    word = (((word & kPairMask) * kHundredsAndMillions) + (((word >> 16) & kPairMask) * kOnesAndTenThousands)) >> 32;
    return static_cast<std::uint32_t>(word);
}
// The first `count` (1 to 8) characters as leading digits of eight: the
// word is shifted so they end it, and '0's fill the places before.
inline std::uint64_t LeadingWord(const char* text, std::size_t count) {
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    const auto unused_bits = static_cast<unsigned>(8 * (8 - count));
    return count == 8 ? LoadWord(text) : (LoadWord(text) << unused_bits) | (kZeros >> (64 - unused_bits));
}
} // namespace integer_text

// ReadSqliteIntegerText of a text that lies in a buffer readable for
// `room` bytes from `text` (a bound element): up to eight digits without a
// sign, the most a result's integers mostly have, are read as one word.
inline bool ReadSqliteIntegerTextIn(const char* text, std::size_t length, std::size_t room, std::int64_t& value) {
    constexpr std::size_t kWordDigits = 8;
    if (length - 1 < kWordDigits && room >= kWordDigits) {
        const std::uint64_t word = integer_text::LeadingWord(text, length);
        // A leading zero makes no INTEGER's text, "0" alone aside.
        if (integer_text::AllDigits(word) && (*text != '0' || length == 1)) {
            value = integer_text::EightDigits(word);
            return true;
        }
    }
    return ReadSqliteIntegerText(text, length, value);
}
// A column of the SQLite3 driver's result declared NUMERIC, DECIMAL or DEC
// that the driver binds as a double: SQLite keeps an integer there in 64
// bits, which a double rounds, so its values are read as the texts of the
// numbers they are (the REALs among them given every digit by the fetch),
// as the driver's DECIMAL columns are. Any other record is left alone.
void HoldSqliteDecimalAsText(SODBCBinding& record, SQLSMALLINT text_c_type);

// Bytes before the terminator a driver wrote within `room`; all of `room`
// when it wrote none (or for byte strings, which have none).
SQLLEN TerminatedBytes(const std::byte* data, SQLLEN room, SQLLEN terminator);

// What ReadValueInPieces read: the bytes the record's buffer holds (before
// the terminator it wrote), or SQL_NULL_DATA; and why the value is cut, null
// when it came whole.
struct SPieceRead {
    SQLLEN held = 0;
    const char16_t* cut_reason = nullptr;
};
// Reads one value with SQLGetData into the record's buffer, growing it while
// the driver says the value goes on. `first_piece` (when above a terminator
// and below the buffer) limits the first call's bytes. `diagnostics` is
// called with every return code whose records are worth collecting.
SPieceRead ReadValueInPieces(const CODBCDriver& driver, SQLHSTMT statement, SODBCBinding& record, SQLUSMALLINT column,
                             SQLSMALLINT c_type, SQLLEN first_piece, const std::function<void(SQLRETURN)>& diagnostics);

// A parameter definition ("[=]value [type] [IN|INOUT|OUT]") taken apart:
// the value without its quotes, the value type (a type word, else text for a
// quoted value, else an integer) and the direction.
struct SParameterDefinition {
    CString value;
    DSV_TYPE kind = DSV_NONE;
    SQLSMALLINT direction = kParameterIn;
};
// False for an empty definition.
bool ParseParameterDefinition(const char16_t* definition, SParameterDefinition& parsed);
// Resets the record and makes it the parameter: its value in the buffer (a
// text longer than the inline bytes on the heap), SQL and C types, lengths;
// not pending, no marker. Text is bound as `text_c_type`.
void DefineParameter(SODBCBinding& record, const char16_t* name, const SParameterDefinition& parsed,
                     SQLSMALLINT text_c_type);
// The definition an inline parameter token carries: "name$value$type[$fourth]"
// gives "[fourth ]value type".
CString InlineParameterDefinition(const CString& token);

// FetchAsText of the ODBC-shaped commands: the text columns of every row
// left, joined into one cell of a one-column "Text" set. Long texts (XML,
// plans) come from a server in pieces, one per row. `fetch_row` reads the
// next row into `columns`; `rows` is the command's row count, reset.
template <class DataSet, class Records, class FetchRow>
bool FetchBoundTextRows(DataSet& data_set, const CString& sql_text, const Records& columns, int& rows,
                        FetchRow fetch_row) {
    data_set.Clear();
    if (!sql_text.IsEmpty()) {
        data_set.SetSqlText(sql_text);
    }
    rows = 0;
    if (columns.empty()) {
        return true;
    }
    const int column = data_set.AddColumn(DSV_TEXT, u"Text");
    const int row = data_set.AddRow();
    data_set.InitBinary(row, column);
    while (fetch_row()) {
        for (const auto& record : columns) {
            if (record->kind == DSV_TEXT && record->TextUnits() > 0) {
                data_set.AppendText(record->Text(), record->TextUnits());
            }
        }
    }
    data_set.AppendEmptyText();
    return true;
}
