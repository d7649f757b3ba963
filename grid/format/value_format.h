#pragma once
// Value formatting: numbers, dates and byte strings to display text under an
// SCellFormat, and user text back to numbers and dates; with the three fixed
// tables (named number formats, time formats, date formats) that the options
// dialog offers, spreadsheet number-format texts are matched against and
// format words point into by index.
//
// Free functions with no state beyond the tables and the program's decimal
// and thousands separators (GetDecimalSeparator, GetThousandsSeparator). No
// locale is consulted: digits come from std::to_chars, dates from the date
// pictures of AppendDateTime. Formatting functions replace the text of the
// KFixedString they are given (the templates are instantiated in
// value_format.cpp for capacities 64 and 256 only) and clip silently at its
// capacity. Nothing throws.

#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/fixed_string.h"
#include "grid/format/cell_format.h"
#include "platform/core/c_string.h"

// ---- Tables ---------------------------------------------------------------

// A row of the named number format table. The table ends with a row whose
// name is null.
struct SNamedNumberFormat {
    int code;
    const char16_t* name;
};

// Codes of the named number formats (bits 16-23 of a word with kNumberNamed).
inline constexpr int kNumberGeneral = 0;
inline constexpr int kNumberTwoDecimals = 1;
inline constexpr int kNumberFourDecimals = 2;
inline constexpr int kNumberMortgage1 = 3;
inline constexpr int kNumberMortgage2 = 4;
inline constexpr int kNumberMortgage3 = 5;
inline constexpr int kNumberGovernment1 = 6; // 32nds, then the 256ths digit
inline constexpr int kNumberGovernment2 = 7; // 32nds, then the 256ths in parentheses
inline constexpr int kNumberGovernment3 = 8; // 32nds, then 512ths in parentheses when odd
inline constexpr int kNamedNumberFormatCount = 9;

// A row of the date or time format table: {id, name (the spreadsheet code,
// also shown by the options dialog), picture for AppendDateTime (null: no
// date or time part; empty: the default form), fourth text (empty)}.
struct SDateTimeFormatEntry {
    int id;
    const char16_t* name;
    const char16_t* picture;
    const char16_t* extra;
};

inline constexpr int kTimeFormatCount = 9;  // rows 0-8; row 9 ends the table
inline constexpr int kDateFormatCount = 31; // rows 0-30; row 31 ends the table
inline constexpr int kDefaultFormatRow = 1; // "Default" in both tables

// Time format indexes the program uses by name.
inline constexpr int kTimeNone = 0;
inline constexpr int kTimeHHmmss = 2;
inline constexpr int kTimeWithFraction = 7; // "HH:mm:ss" and six digits of fraction
inline constexpr int kTimeIso = 8;          // "THH:mm:ss", joined to the date by 'T'
// Date format indexes the program uses by name.
inline constexpr int kDateNone = 0;
inline constexpr int kDateMMddyy = 2;
inline constexpr int kDateIso = 21; // "yyyy-MM-dd"

// The named number table, ended by a row with a null name.
const SNamedNumberFormat* GetNumberFormatNames();
// A row of the table; row 1 ("Default") for an index outside the real rows
// (0-8 for times, 0-30 for dates), so the result never has null texts other
// than row 0's picture.
const SDateTimeFormatEntry& GetTimeFormatEntry(int index);
const SDateTimeFormatEntry& GetDateFormatEntry(int index);
// The time row whose name equals `name` ignoring case; 1 when none does.
int FindTimeFormatByName(const char16_t* name);
// The date row of a spreadsheet number-format code: ';' and '@' removed,
// "[ENG][$-409]" removed ignoring case, then compared with each row's name
// ignoring case (an empty code gives row 0); 1 when none matches.
int FindDateFormatByCode(const char16_t* code);

// ---- Numbers ----------------------------------------------------------------

// Flags of FormatDoubleText: the low bits of the number word
// (kNumberGroupThousands, kNumberNegativeParens, kNumberPercent,
// kNumberTrimZeros, kNumberDecimalDot); other bits are ignored.
//
// Writes `value` rounded to `decimals` places (0-100), or with decimals -1 in
// its shortest form that reads back as the same double, never with an
// exponent, trailing fractional zeros and a bare separator removed. The
// program's decimal separator (or '.' with kNumberDecimalDot) and thousands
// separator (every three integer digits with kNumberGroupThousands; none
// when the thousands separator is 0) are used. A negative value gets '-', or
// parentheses with kNumberNegativeParens; a negative zero is written "-0"
// (or "-0.00"), the value it is. A nonzero value that `decimals` would round
// to zeros is written as with decimals -1 (its exponent form below 1e-7), so
// that no value held shows as zero. Percent multiplies by 100 and appends "%" (after the
// closing parenthesis). Infinity and NaN are written as "inf", "-inf" and
// "nan".
template <int N> void FormatDoubleText(int decimals, unsigned flags, KFixedString<N>& text, double value);

// A number under a cell format. Without a format, or with `use_format` false,
// the shortest form (flags 0 without a format, else the format's number word).
// With one: zero as "  -  " (kNumberZeroDash) or empty (kNumberZeroEmpty);
// else a named number format (kNumberNamed); else the format's decimals and
// flags.
template <int N> void FormatNumberText(KFixedString<N>& text, double value, const SCellFormat* format, bool use_format);

// A number under a named number format code: 1 and 2 give two and four
// decimals, 6-8 the government bond forms ("100-160" for 100.5 under code 6),
// every other code the shortest form. A value too large for the bond forms
// (or not finite) is written in the shortest form.
template <int N> void FormatNamedNumber(KFixedString<N>& text, double value, int code);

// Reformats a decimal number held as text (an optional sign, digits, '.' and
// a fraction, as drivers deliver DECIMAL values): the program's decimal
// separator (or '.' with kNumberDecimalDot), a leading zero before a bare
// fraction, the sign, the fraction cut or padded to `decimals` when it is not
// -1, thousands grouped with kNumberGroupThousands. A text that is not such a
// number is copied unchanged.
template <int N> void FormatNumberString(KFixedString<N>& text, const char16_t* number, int decimals, unsigned flags);

// Removes every occurrence of the program's thousands separator.
template <int N> void StripGroupSeparators(KFixedString<N>& text);

// ---- SQL literals ----------------------------------------------------------

// Appends a double as a numeric literal of generated SQL: the shortest digits
// that read back as the same double, with '.' whatever the program's decimal
// separator, and never rounded to a display format, since a rounded literal
// in a WHERE clause names another row or none. A value whose fixed-point form
// is too long gets an exponent ("1e+300"). NaN and the infinities have no
// numeric literal: they are written as the quoted texts 'NaN', 'Infinity' and
// '-Infinity', which the servers that store them read as floating values.
// Every piece of SQL the program builds from a floating value goes through
// here.
void AppendSqlDoubleLiteral(CString& out, double value);

// ---- Dates and times ---------------------------------------------------------

// A date-time under a cell format: with `use_format`, a format and a word
// with kNumberDate or kNumberDateTime, FormatDateTimeByIndex with the word's
// date index, time index and flags; otherwise "MM/dd/yy", followed by
// " HH:mm:ss" when the value has a time part.
template <int N>
void FormatDateTimeText(KFixedString<N>& text, const SDateTime& value, const SCellFormat* format, bool use_format);

// The date-time written with the pictures of the two table rows and the flags
// of AppendDateTime; the month-name forms of date rows 24, 25 and 26 come out
// in upper case. An index outside a table uses its row 1.
template <int N>
void FormatDateTimeByIndex(KFixedString<N>& text, const SDateTime& value, int date_index, int time_index,
                           unsigned flags);

// An OLE date under a cell format (SDateTime::FromOleDate, then
// FormatDateTimeText); empty text for an OLE date that is no valid date.
template <int N>
void FormatOleDateText(KFixedString<N>& text, double ole_date, const SCellFormat* format, bool use_format);

// ---- Bytes ------------------------------------------------------------------

// Appends at most 256 bytes, each as two upper-case hexadecimal digits,
// clipped at the text's capacity. A null pointer or a count of 0 or less
// appends nothing.
template <int N> void FormatBinaryHex(KFixedString<N>& text, const std::uint8_t* bytes, int count);

// ---- Parsing ------------------------------------------------------------------

// Reads a number as a user types it: blanks, tabs, CR and LF trimmed at both
// ends, the program's thousands separator removed, the program's decimal
// separator (or '.') as the point, "(x)" as -x, a trailing '%' dividing by
// 100, an optional exponent. The whole text must be read. Returns false,
// leaving `value` untouched, for an empty text, a text longer than 64
// characters, anything else left over, or a magnitude beyond the double range.
bool ParseNumberText(const char16_t* text, double& value);

// How ParseDateTimeText reads a date.
enum class EDateTextKind : int {
    Any = 0,          // numeric, else year-month-day, else month-name form
    Numeric = 1,      // "1/2/2024", "01/02/03 10:20:30", "20240131", "20240131 10:20:30"
    YearMonthDay = 2, // "2024-01-31", "2024-01-31 10:20:30"
};

// Reads a date (with an optional time of day) as an OLE date. The numeric
// form takes month/day/year when the text holds '/' (a year below 60 is
// 20xx, 60-99 19xx, 100-1898 refused), else "yyyyMMdd" with an optional
// " HH:mm:ss" at position 8; the year-month-day form three digit runs; the
// month-name form "31-JAN-99", "12JAN2024", "JAN 12 2024", "JAN 2024" (day
// 1). Every form may be followed by hour, minute and second. Returns -1.0
// when the text is no date of the kind (a null text, an unknown kind, a zero
// or impossible year, month or day, a time out of range).
double ParseDateTimeText(const char16_t* text, EDateTextKind kind);
