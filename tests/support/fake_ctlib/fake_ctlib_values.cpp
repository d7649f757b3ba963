/*
 * Turns fixture texts into the values a client library hands its caller, and describes the columns
 * they belong to. One type table feeds both FixtureTypes, which gives the fixture parser its type
 * names, and DescribeColumn, which turns a parsed column into the datatype, lengths and flags a
 * client sees. ConvertValue then takes such a description with a cell's text and builds the bytes
 * of the bound type, so a cell stays text until it is bound. CrackDate goes the other way for
 * dates and times, from stored bytes to calendar fields. Both directions count days through the
 * same calendar helpers and epochs, so a change to one needs the matching change to the other.
 */
#include "tests/support/fake_ctlib/fake_ctlib_values.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fake_ctlib {

namespace {

using namespace ct;

// One server type under the name a fixture uses for it. A new type needs a row in kTypeRows and,
// unless the helpers below already handle its datatype, a case in FixedLength and in ConvertValue.
struct STypeRow {
    // Compared exactly by FindRow, so a fixture type must reach it in lower case and without
    // blanks, as in "unsignedbigint".
    const char* name;
    CS_INT datatype;
    CS_INT usertype;
    std::uint64_t size; // bytes, characters for the Unicode texts, precision for exact numbers
    short digits;       // scale of the exact numbers
    // Values shorter than the column are filled with blanks when they are read as text (TextOf).
    bool padded;
    // The fixture writes such values in hex behind a two-character prefix; TextOf and ConvertValue
    // skip that prefix.
    bool binary;
    // Bits that come with the type itself, such as CS_IDENTITY; DescribeColumn adds CS_CANBENULL
    // for a nullable column.
    CS_INT status;
    // The SQL Anywhere flavour: 0 when the type is described as above.
    CS_INT anywhere_datatype;
    // Replaces usertype together with the datatype; it is not looked at while anywhere_datatype is
    // 0.
    CS_INT anywhere_usertype;
};

// The length a server describes its long texts and images with: any
// length, up to the session's text size.
constexpr std::uint64_t kLong = 0x7fffffff;

// clang-format off
//   name               datatype             user  size   digits padded binary status        anywhere
constexpr STypeRow kTypeRows[] = {
    {"char",            CS_CHAR_TYPE,        1,    1,     0, true,  false, 0,             0, 0},
    {"varchar",         CS_CHAR_TYPE,        2,    255,   0, false, false, 0,             0, 0},
    {"nchar",           CS_CHAR_TYPE,        24,   1,     0, true,  false, 0,             0, 0},
    {"nvarchar",        CS_CHAR_TYPE,        25,   255,   0, false, false, 0,             0, 0},
    {"sysname",         CS_CHAR_TYPE,        18,   30,    0, false, false, 0,             0, 0},
    {"longsysname",     CS_CHAR_TYPE,        42,   255,   0, false, false, 0,             0, 0},
    {"text",            CS_TEXT_TYPE,        19,   kLong, 0, false, false, 0,             0, 0},
    {"longvarchar",     CS_TEXT_TYPE,        19,   32767, 0, false, false, 0,             0, 0},
    {"unichar",         CS_UNICHAR_TYPE,     34,   1,     0, true,  false, 0,             0, 0},
    {"univarchar",      CS_UNICHAR_TYPE,     35,   255,   0, false, false, 0,             0, 0},
    {"unitext",         CS_UNITEXT_TYPE,     36,   kLong, 0, false, false, 0,             0, 0},
    {"binary",          CS_BINARY_TYPE,      3,    1,     0, false, true,  0,             0, 0},
    {"varbinary",       CS_BINARY_TYPE,      4,    255,   0, false, true,  0,             0, 0},
    {"longbinary",      CS_LONGBINARY_TYPE,  4,    kLong, 0, false, true,  0,             0, 0},
    {"image",           CS_IMAGE_TYPE,       20,   kLong, 0, false, true,  0,             0, 0},
    {"timestamp",       CS_BINARY_TYPE,      80,   8,     0, false, true,  CS_TIMESTAMP,  0, 0},
    {"tinyint",         CS_TINYINT_TYPE,     5,    1,     0, false, false, 0,             0, 0},
    {"smallint",        CS_SMALLINT_TYPE,    6,    2,     0, false, false, 0,             0, 0},
    {"int",             CS_INT_TYPE,         7,    4,     0, false, false, 0,             0, 0},
    {"integer",         CS_INT_TYPE,         7,    4,     0, false, false, 0,             0, 0},
    {"intn",            CS_INT_TYPE,         13,   4,     0, false, false, 0,             0, 0},
    {"identity",        CS_INT_TYPE,         7,    4,     0, false, false, CS_IDENTITY,   0, 0},
    {"bigint",          CS_BIGINT_TYPE,      43,   8,     0, false, false, 0,             CS_NUMERIC_TYPE, 33},
    {"unsignedsmallint", CS_USMALLINT_TYPE,  44,   2,     0, false, false, 0,             CS_NUMERIC_TYPE, 31},
    {"unsignedint",     CS_UINT_TYPE,        45,   4,     0, false, false, 0,             CS_NUMERIC_TYPE, 29},
    {"unsignedbigint",  CS_UBIGINT_TYPE,     46,   8,     0, false, false, 0,             CS_NUMERIC_TYPE, 35},
    {"bit",             CS_BIT_TYPE,         16,   1,     0, false, false, 0,             0, 0},
    {"real",            CS_REAL_TYPE,        23,   4,     0, false, false, 0,             0, 0},
    {"float",           CS_FLOAT_TYPE,       8,    8,     0, false, false, 0,             0, 0},
    {"floatn",          CS_FLOAT_TYPE,       14,   8,     0, false, false, 0,             0, 0},
    {"numeric",         CS_NUMERIC_TYPE,     10,   18,    0, false, false, 0,             0, 0},
    {"numericn",        CS_NUMERIC_TYPE,     28,   18,    0, false, false, 0,             0, 0},
    {"decimal",         CS_DECIMAL_TYPE,     26,   18,    0, false, false, 0,             0, 0},
    {"decimaln",        CS_DECIMAL_TYPE,     27,   18,    0, false, false, 0,             0, 0},
    {"money",           CS_MONEY_TYPE,       11,   8,     0, false, false, 0,             0, 0},
    {"moneyn",          CS_MONEY_TYPE,       17,   8,     0, false, false, 0,             0, 0},
    {"smallmoney",      CS_MONEY4_TYPE,      21,   4,     0, false, false, 0,             0, 0},
    {"datetime",        CS_DATETIME_TYPE,    12,   8,     0, false, false, 0,             0, 0},
    {"datetimn",        CS_DATETIME_TYPE,    15,   8,     0, false, false, 0,             0, 0},
    {"smalldatetime",   CS_DATETIME4_TYPE,   22,   4,     0, false, false, 0,             0, 0},
    {"date",            CS_DATE_TYPE,        37,   4,     0, false, false, 0,             0, 0},
    {"time",            CS_TIME_TYPE,        38,   4,     0, false, false, 0,             0, 0},
    {"bigdatetime",     CS_BIGDATETIME_TYPE, 189,  8,     0, false, false, 0,             0, 0},
    {"bigtime",         CS_BIGTIME_TYPE,     190,  8,     0, false, false, 0,             0, 0},
};
// clang-format on

const STypeRow* FindRow(const std::string& name) {
    // A linear search is enough for a table this short; names are unique in it, so the order of
    // the rows does not matter here.
    for (const STypeRow& row : kTypeRows) {
        if (name == row.name) {
            return &row;
        }
    }
    // A null result is an expected outcome: DescribeColumn answers it with a description that
    // holds the name alone.
    return nullptr;
}

// Gives the parser its view of the table, so that the names it accepts and the names
// DescribeColumn can look up cannot drift apart.
std::vector<fake_fixture::SColumnType> MakeFixtureTypes() {
    std::vector<fake_fixture::SColumnType> types;
    for (const STypeRow& row : kTypeRows) {
        // The fields are filled by position, so the order here must follow the declaration of
        // SColumnType. The datatype is narrowed to a short, and both money types set the same
        // flag.
        types.push_back({row.name, static_cast<short>(row.datatype), row.size, row.digits, false,
                         row.datatype == CS_MONEY_TYPE || row.datatype == CS_MONEY4_TYPE, row.binary});
    }
    return types;
}

// Datatypes whose characters take two bytes each, which is why lengths are doubled in
// DescribeColumn and halved again in TextOf.
bool IsUnicodeText(CS_INT datatype) {
    return datatype == CS_UNICHAR_TYPE || datatype == CS_UNITEXT_TYPE;
}

// Asked about described columns and about the types a caller binds, so it also covers datatypes
// that have no row in the table, such as CS_LONGCHAR_TYPE and CS_XML_TYPE.
bool IsText(CS_INT datatype) {
    return datatype == CS_CHAR_TYPE || datatype == CS_LONGCHAR_TYPE || datatype == CS_VARCHAR_TYPE ||
           datatype == CS_TEXT_TYPE || datatype == CS_XML_TYPE || IsUnicodeText(datatype);
}

// Like IsText, this also takes a type that can only come from a binding, CS_VARBINARY_TYPE.
bool IsBinary(CS_INT datatype) {
    return datatype == CS_BINARY_TYPE || datatype == CS_LONGBINARY_TYPE || datatype == CS_VARBINARY_TYPE ||
           datatype == CS_IMAGE_TYPE;
}

// Bytes one value of a fixed-length type takes. The default of 8 also catches texts and binaries,
// for which it means nothing, so callers must sort those out first, as DescribeColumn and
// FixedLengthOf do.
CS_INT FixedLength(CS_INT datatype) {
    switch (datatype) {
    case CS_TINYINT_TYPE:
    case CS_BIT_TYPE:
        return 1;
    case CS_SMALLINT_TYPE:
    case CS_USMALLINT_TYPE:
        return 2;
    case CS_INT_TYPE:
    case CS_UINT_TYPE:
    case CS_REAL_TYPE:
    case CS_DATETIME4_TYPE:
    case CS_MONEY4_TYPE:
    case CS_DATE_TYPE:
    case CS_TIME_TYPE:
        return 4;
    case CS_NUMERIC_TYPE:
    case CS_DECIMAL_TYPE:
        return 35;
    default:
        return 8;
    }
}

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    // The year is taken to begin in March, which puts the leap day at its very end; January and
    // February therefore belong to the year before. 1900-01-01 is computed as month 10 of 1899 and
    // comes out as -25567.
    year -= month <= 2 ? 1 : 0;
    // Division truncates towards zero, so a negative year is shifted first to round down;
    // otherwise year_of_era could leave 0 to 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    // (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31 for
    // April, 306 for January.
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 146097 is the number of days in 400 years, and 719468 the distance from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + static_cast<long long>(day_of_era) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year and the same rounding down for days
// before the epoch.
void CivilFromDays(long long days, long long& year, unsigned& month, unsigned& day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. For 1970-01-01 the day of the era is 135080,
    // which gives (135080 - 92 + 3 - 0) / 365 = 369, and from there the year 1600 + 369 + 1.
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned mp = (5 * day_of_year + 2) / 153;
    day = day_of_year - (153 * mp + 2) / 5 + 1;
    // mp counts from March, so 0 to 9 are March to December, and 10 and 11 are January and
    // February, for which the next line adds back the year.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<long long>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

// Day 0 of the datetime, smalldatetime, date and time types, -25567 counted from 1970-01-01. It is
// also the date a time without a date is given.
const long long kDays1900 = DaysFromCivil(1900, 1, 1);
// Day 0 of the bigdatetime values as ConvertValue writes and CrackDate reads them, -719162 counted
// from 1970-01-01.
const long long kDays0001 = DaysFromCivil(1, 1, 1);
constexpr long long kMicrosPerDay = 86400LL * 1000000;

// The common form between a fixture text and the date types: a day number and the microseconds
// since that day's midnight.
struct SMoment {
    long long days = 0; // from 1970-01-01
    long long micros = 0;
};

// Reads at least one and at most `digits` digits and leaves pos behind them, so "5" passes where
// two are allowed. The callers ask for six at most, which keeps value far from overflowing.
bool ReadNumber(const std::string& text, std::size_t& pos, std::size_t digits, long long& value) {
    value = 0;
    std::size_t read = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0 && read < digits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++read;
    }
    return read > 0;
}

// "HH:MM[:SS[.fraction]]" from pos to the end.
bool ParseTime(const std::string& text, std::size_t pos, long long& micros) {
    long long hour = 0;
    long long minute = 0;
    long long second = 0;
    long long fraction = 0;
    // Each size check must come before the text[pos++] it guards, since the operands are evaluated
    // from left to right and the separator is consumed as it is compared.
    if (!ReadNumber(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
        !ReadNumber(text, pos, 2, minute)) {
        return false;
    }
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!ReadNumber(text, pos, 2, second)) {
            return false;
        }
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            const std::size_t start = pos;
            if (!ReadNumber(text, pos, 6, fraction)) {
                return false;
            }
            // Scales a short fraction up to microseconds: ".5" reads as 5 with one digit and
            // becomes 500000, ".123" becomes 123000.
            for (std::size_t n = pos - start; n < 6; ++n) {
                fraction *= 10;
            }
        }
    }
    // Anything left over fails the whole text, including a seventh digit of the fraction. micros
    // is written only after this check.
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    micros = ((hour * 60 + minute) * 60 + second) * 1000000 + fraction;
    return true;
}

// "YYYY-MM-DD[ HH:MM[:SS[.fraction]]]", or a time alone.
bool ParseMoment(const std::string& text, SMoment& moment) {
    std::size_t pos = 0;
    // A colon in third place can only be a time, because a date has its first separator after the
    // year. The time then needs a two-digit hour: "09:30" is taken, "9:30" is not.
    if (text.size() >= 5 && text[2] == ':') {
        moment.days = kDays1900;
        return ParseTime(text, 0, moment.micros);
    }
    long long year = 0;
    long long month = 0;
    long long day = 0;
    if (!ReadNumber(text, pos, 4, year) || pos >= text.size() || text[pos++] != '-' ||
        !ReadNumber(text, pos, 2, month) || pos >= text.size() || text[pos++] != '-' ||
        !ReadNumber(text, pos, 2, day) || month < 1 || month > 12 || day < 1 || day > 31) {
        return false;
    }
    moment.days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    moment.micros = 0;
    if (pos == text.size()) {
        return true;
    }
    if (text[pos] != ' ' && text[pos] != 'T') {
        return false;
    }
    // A separator with nothing behind it fails here, because ParseTime demands at least hour and
    // minute.
    return ParseTime(text, pos + 1, moment.micros);
}

// Copies the value's memory as it is, in the byte order of the machine, which is what a caller
// finds in its bound variable. T must be trivially copyable, and any padding inside it would be
// copied too.
template <typename T> void Append(std::string& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool ParseSigned(const std::string& text, long long low, long long high, long long& value) {
    // The words stand for 1 and 0 in every signed type, not just bit; the range check below still
    // applies to them.
    if (text == "true") {
        value = 1;
    } else if (text == "false") {
        value = 0;
    } else {
        // strtoll reports an overflow through errno alone and does not reset it on success, so a
        // value left by an earlier call would make a good number fail.
        errno = 0;
        char* end = nullptr;
        value = std::strtoll(text.c_str(), &end, 10);
        // An empty text needs its own test, since strtoll then stops at the start, which is also
        // the end.
        if (text.empty() || end != text.c_str() + text.size() || errno != 0) {
            return false;
        }
    }
    return value >= low && value <= high;
}

bool ParseUnsigned(const std::string& text, unsigned long long high, unsigned long long& value) {
    // strtoull takes a minus sign and wraps the result around, so "-1" would otherwise come out as
    // the largest unsigned number.
    if (text.empty() || text[0] == '-') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return end == text.c_str() + text.size() && errno == 0 && value <= high;
}

// A decimal text in units of 10^-scale, rounded half away from zero.
bool ParseScaled(const std::string& text, int scale, long long& value) {
    std::size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+')) {
        ++pos;
    }
    // Wider than the result, so that neither one more digit nor the zeros appended below can
    // overflow before the range is checked.
    __int128 amount = 0;
    bool any = false;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
        amount = amount * 10 + (text[pos++] - '0');
        any = true;
        // The one added to the limit lets 9223372036854775808 through, which is valid once it is
        // negated.
        if (amount > static_cast<__int128>(std::numeric_limits<long long>::max()) + 1) {
            return false;
        }
    }
    int digits = 0;
    bool round_up = false;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
            if (digits < scale) {
                amount = amount * 10 + (text[pos] - '0');
                ++digits;
                if (amount > static_cast<__int128>(std::numeric_limits<long long>::max()) + 1) {
                    return false;
                }
            } else if (digits == scale) {
                // Only the first digit beyond the scale decides. digits then stands at scale + 1,
                // so later ones are checked and skipped: with scale 4, "1.23456" gives 12346 and
                // "0.00004999" gives 0.
                round_up = text[pos] >= '5';
                ++digits;
            }
            ++pos;
            any = true;
        }
    }
    // Refuses a text without a single digit, such as "" or "-.", and one with something after the
    // number; ".5" and "5." both pass.
    if (!any || pos != text.size()) {
        return false;
    }
    // Fills up missing places: "12.5" with scale 4 arrives as 125 with one digit and leaves as
    // 125000.
    for (; digits < scale; ++digits) {
        amount *= 10;
    }
    if (round_up) {
        ++amount;
    }
    // The sign comes after the rounding, which is what makes halves go away from zero on both
    // sides: "-0.00005" with scale 4 becomes -1.
    if (negative) {
        amount = -amount;
    }
    // The zeros may have carried the amount past the range: 922337203685478 passes the loop above
    // but not here with scale 4.
    if (amount > std::numeric_limits<long long>::max() || amount < std::numeric_limits<long long>::min()) {
        return false;
    }
    value = static_cast<long long>(amount);
    return true;
}

// An exact number written with exactly `scale` digits after the point
// (further digits are cut, as the server stores them).
bool FormatScaled(const std::string& text, int scale, std::string& out) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t point = text.find('.');
    std::string whole = text.substr(start, point == std::string::npos ? std::string::npos : point - start);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    const auto digits_only = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(),
                           [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
    };
    if ((whole.empty() && fraction.empty()) || !digits_only(whole) || !digits_only(fraction)) {
        return false;
    }
    if (whole.empty()) {
        whole = "0";
    }
    // One resize both cuts and pads: with scale 2, "12.3456" becomes "12.34" and "7" becomes
    // "7.00". The max keeps a negative scale from turning into a huge size.
    fraction.resize(static_cast<std::size_t>(std::max(scale, 0)), '0');
    out = (negative ? "-" : "") + whole + (scale > 0 ? "." + fraction : "");
    return true;
}

// The text form of a binary value, upper case and without the two-character prefix.
std::string HexDigits(const std::string& text) {
    std::string out;
    for (std::size_t i = 2; i < text.size(); ++i) {
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    }
    return out;
}

// Expects hex digits after the prefix, two for a byte: "0x41FF" gives two bytes. std::stoi throws
// when a pair does not begin with a number.
std::string BytesOfHex(const std::string& text) {
    std::string out;
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The value as the server's text form: fixed-length texts padded to their
// length, exact numbers with their scale, binary values in hex.
bool TextOf(const SColumnDef& column, const std::string& text, std::string& out) {
    if (column.binary) {
        out = HexDigits(text);
        return true;
    }
    if (column.datatype == CS_NUMERIC_TYPE || column.datatype == CS_DECIMAL_TYPE) {
        return FormatScaled(text, column.scale, out);
    }
    out = text;
    if (column.padded) {
        // Counts UTF-16 units, not UTF-8 bytes: a char(5) holding one accented letter of two bytes
        // gets four blanks. A text that is already long enough is left as it is, never cut.
        const std::size_t characters = Utf16Of(text).size();
        const std::size_t length =
            static_cast<std::size_t>(IsUnicodeText(column.datatype) ? column.maxlength / 2 : column.maxlength);
        if (characters < length) {
            out.append(length - characters, ' ');
        }
    }
    return true;
}

} // namespace

// The list is built on the first call and never changed afterwards, so the span stays valid for
// the rest of the program.
std::span<const fake_fixture::SColumnType> FixtureTypes() {
    static const std::vector<fake_fixture::SColumnType> types = MakeFixtureTypes();
    return types;
}

// `anywhere` selects the SQL Anywhere description for the types that have one; the other types are
// described alike for both servers.
SColumnDef DescribeColumn(const fake_fixture::SColumn& column, bool anywhere) {
    SColumnDef out;
    out.name = column.name;
    const STypeRow* row = FindRow(column.type_name);
    if (row == nullptr) {
        return out;
    }
    out.datatype = row->datatype;
    out.usertype = row->usertype;
    out.padded = row->padded;
    out.binary = row->binary;
    // Set before the branch for SQL Anywhere, so that both kinds of description keep the nullable
    // and identity bits.
    out.status = row->status | (column.nullable ? CS_CANBENULL : 0);
    // Clamped before the cast, because a size above kLong would not fit a CS_INT.
    const auto size = static_cast<CS_INT>(std::min<std::uint64_t>(column.size, kLong));
    if (anywhere && row->anywhere_datatype != 0) {
        out.datatype = row->anywhere_datatype;
        out.usertype = row->anywhere_usertype;
        // The precision is the number of digits of the type's largest value: 20 for unsigned
        // bigint, 19 for bigint, 10 for unsigned int, 5 for unsigned smallint. The numbers
        // compared are the usertype column of kTypeRows and must change with it.
        out.precision = row->usertype == 46 ? 20 : row->usertype == 43 ? 19 : row->usertype == 45 ? 10 : 5;
        out.maxlength = FixedLength(out.datatype);
        return out;
    }
    if (IsUnicodeText(out.datatype)) {
        // The fixture gives the size in characters but maxlength is in bytes, so unichar(10) is
        // described with 20.
        out.maxlength = static_cast<CS_INT>(std::min<std::uint64_t>(column.size * 2, kLong));
    } else if (IsText(out.datatype) || IsBinary(out.datatype)) {
        out.maxlength = size;
    } else if (out.datatype == CS_NUMERIC_TYPE || out.datatype == CS_DECIMAL_TYPE) {
        // For exact numbers the fixture's size is the precision; the length in bytes is the same
        // for all of them.
        out.precision = size;
        out.scale = column.digits;
        out.maxlength = FixedLength(out.datatype);
    } else {
        out.maxlength = FixedLength(out.datatype);
    }
    return out;
}

// 0 tells the caller that the datatype has no fixed length to rely on here. Exact numbers are
// among them, although FixedLength has a size for those.
std::size_t FixedLengthOf(CS_INT datatype) {
    if (IsText(datatype) || IsBinary(datatype) || datatype == CS_NUMERIC_TYPE || datatype == CS_DECIMAL_TYPE) {
        return 0;
    }
    return static_cast<std::size_t>(FixedLength(datatype));
}

// The listed types need a client of at least CS_VERSION_150_NEW; any other datatype passes, even
// one the fake cannot convert.
bool VersionKnowsType(CS_INT version, CS_INT bound) {
    switch (bound) {
    case CS_BIGINT_TYPE:
    case CS_USMALLINT_TYPE:
    case CS_UINT_TYPE:
    case CS_UBIGINT_TYPE:
    case CS_BIGDATETIME_TYPE:
    case CS_BIGTIME_TYPE:
        return version >= CS_VERSION_150_NEW;
    default:
        return true;
    }
}

std::u16string Utf16Of(const std::string& text) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes, so this reserve is enough.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // What a byte that cannot start a sequence turns into; length 1 then steps over that byte
        // alone.
        char32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead < 0xF5) {
            length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (i + length <= text.size()) {
                // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F
                // for three and 0x07 for four.
                code = lead & (0x3F >> (length - 1));
                for (std::size_t k = 1; k < length; ++k) {
                    const auto next = static_cast<unsigned char>(text[i + k]);
                    if ((next & 0xC0) != 0x80) {
                        code = 0xFFFD;
                        // Skips only the bytes that fitted, so the offending one is decoded afresh
                        // and an ordinary letter after a broken sequence is not lost.
                        length = k;
                        break;
                    }
                    code = (code << 6) | (next & 0x3F);
                }
            } else {
                // A sequence cut off by the end of the text: step one byte on, so that each
                // remaining byte yields its own replacement character.
                length = 1;
            }
        }
        if (code >= 0x10000 && code != 0xFFFD) {
            // Splits the code into a surrogate pair: U+1F600 leaves 0xF600 here and becomes 0xD83D
            // and 0xDE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

// `datatype` is the type the caller bound, `column` describes what the server sent, and the two
// may differ. bytes is replaced in any case; error is written only when the result is false.
bool ConvertValue(const SColumnDef& column, const std::string& text, CS_INT datatype, CS_INT format, std::string& bytes,
                  std::string& error) {
    bytes.clear();
    const bool nullterm = (format & CS_FMT_NULLTERM) != 0;
    if (IsText(datatype)) {
        std::string out;
        // Of the forms TextOf builds, only that of exact numbers can fail, which is why the
        // message speaks of a number.
        if (!TextOf(column, text, out)) {
            error = "'" + text + "' is no number";
            return false;
        }
        if (IsUnicodeText(datatype)) {
            const std::u16string wide = Utf16Of(out);
            bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
            if (nullterm) {
                // The terminator is one UTF-16 unit, so two bytes; it counts in the length of
                // bytes.
                bytes.append(2, '\0');
            }
        } else {
            bytes = out;
            if (nullterm) {
                bytes += '\0';
            }
        }
        return true;
    }
    if (IsBinary(datatype)) {
        // A column that is not binary gives the bytes of its text as they stand, without padding
        // or terminator.
        bytes = column.binary ? BytesOfHex(text) : text;
        return true;
    }
    // Returns false so that a case can set the message and leave in one statement.
    const auto fail = [&](const char* what) {
        error = "'" + text + "' is no " + what;
        return false;
    };
    long long number = 0;
    unsigned long long unsigned_number = 0;
    switch (datatype) {
    case CS_TINYINT_TYPE:
    case CS_BIT_TYPE:
        if (!ParseSigned(text, 0, datatype == CS_BIT_TYPE ? 1 : 255, number)) {
            return fail(datatype == CS_BIT_TYPE ? "bit" : "tinyint");
        }
        Append(bytes, static_cast<std::uint8_t>(number));
        return true;
    case CS_SMALLINT_TYPE:
        if (!ParseSigned(text, -32768, 32767, number)) {
            return fail("smallint");
        }
        Append(bytes, static_cast<std::int16_t>(number));
        return true;
    case CS_INT_TYPE:
        if (!ParseSigned(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                         number)) {
            return fail("int");
        }
        Append(bytes, static_cast<std::int32_t>(number));
        return true;
    case CS_BIGINT_TYPE:
        if (!ParseSigned(text, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(), number)) {
            return fail("bigint");
        }
        Append(bytes, static_cast<std::int64_t>(number));
        return true;
    case CS_USMALLINT_TYPE:
        if (!ParseUnsigned(text, 0xFFFF, unsigned_number)) {
            return fail("unsigned smallint");
        }
        Append(bytes, static_cast<std::uint16_t>(unsigned_number));
        return true;
    case CS_UINT_TYPE:
        if (!ParseUnsigned(text, 0xFFFFFFFFULL, unsigned_number)) {
            return fail("unsigned int");
        }
        Append(bytes, static_cast<std::uint32_t>(unsigned_number));
        return true;
    case CS_UBIGINT_TYPE:
        if (!ParseUnsigned(text, std::numeric_limits<unsigned long long>::max(), unsigned_number)) {
            return fail("unsigned bigint");
        }
        Append(bytes, static_cast<std::uint64_t>(unsigned_number));
        return true;
    case CS_REAL_TYPE:
    case CS_FLOAT_TYPE: {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size()) {
            return fail("float");
        }
        if (datatype == CS_REAL_TYPE) {
            Append(bytes, static_cast<float>(value));
        } else {
            Append(bytes, value);
        }
        return true;
    }
    case CS_MONEY_TYPE:
    case CS_MONEY4_TYPE:
        // Money is held in ten-thousandths: "1.5" becomes 15000.
        if (!ParseScaled(text, 4, number)) {
            return fail("money");
        }
        if (datatype == CS_MONEY4_TYPE) {
            if (number < std::numeric_limits<std::int32_t>::min() ||
                number > std::numeric_limits<std::int32_t>::max()) {
                return fail("smallmoney");
            }
            Append(bytes, CS_MONEY4{static_cast<CS_INT>(number)});
        } else {
            // The high half keeps the sign and the low half is unsigned: 429496.7296 is 4294967296
            // units and gives 1 and 0, while -0.0001 gives -1 and 0xFFFFFFFF.
            Append(bytes, CS_MONEY{static_cast<CS_INT>(number >> 32), static_cast<CS_UINT>(number & 0xFFFFFFFFLL)});
        }
        return true;
    case CS_DATETIME_TYPE:
    case CS_DATETIME4_TYPE:
    case CS_DATE_TYPE:
    case CS_TIME_TYPE:
    case CS_BIGDATETIME_TYPE:
    case CS_BIGTIME_TYPE: {
        SMoment moment;
        if (!ParseMoment(text, moment)) {
            return fail("date");
        }
        const long long days = moment.days - kDays1900;
        // datetime and time count 1/300 seconds, rounded to the nearest: half a second is 150
        // ticks, 12:00:00 is 12960000.
        const long long ticks = (moment.micros * 300 + 500000) / 1000000;
        switch (datatype) {
        case CS_DATETIME_TYPE:
            Append(bytes, CS_DATETIME{static_cast<CS_INT>(days), static_cast<CS_INT>(ticks)});
            break;
        case CS_DATETIME4_TYPE:
            // The day is stored in 16 unsigned bits counted from 1900-01-01, so earlier dates have
            // no form in this type.
            if (days < 0 || days > 0xFFFF) {
                return fail("smalldatetime");
            }
            Append(bytes, CS_DATETIME4{static_cast<CS_USHORT>(days),
                                       static_cast<CS_USHORT>((moment.micros + 30000000) / 60000000)});
            break;
        case CS_DATE_TYPE:
            Append(bytes, static_cast<CS_DATE>(days));
            break;
        case CS_TIME_TYPE:
            Append(bytes, static_cast<CS_TIME>(ticks));
            break;
        case CS_BIGDATETIME_TYPE:
            Append(bytes, static_cast<CS_BIGDATETIME>((moment.days - kDays0001) * kMicrosPerDay + moment.micros));
            break;
        default:
            Append(bytes, static_cast<CS_BIGTIME>(moment.micros));
            break;
        }
        return true;
    }
    default:
        error = "the fake cannot bind datatype " + std::to_string(datatype);
        return false;
    }
}

// value must point to a whole value of the datatype. For a datatype that is no date or time the
// result is false and record is left untouched.
bool CrackDate(CS_INT datatype, const void* value, CS_DATEREC& record) {
    long long days = 0; // from 1970-01-01
    long long micros = 0;
    int fraction_digits = 3;
    switch (datatype) {
    case CS_DATETIME_TYPE: {
        CS_DATETIME stored{};
        // Copied rather than read through a cast pointer, since a caller's buffer need not be
        // aligned for the type.
        std::memcpy(&stored, value, sizeof stored);
        days = stored.dtdays + kDays1900;
        const long long ticks = stored.dttime;
        // Ticks become whole milliseconds, rounded: 1 tick gives 3 ms, 2 give 7 and 299 give 997,
        // so the rounding never spills into the next second.
        micros = ticks / 300 * 1000000 + ((ticks % 300) * 1000 + 150) / 300 * 1000;
        break;
    }
    case CS_DATETIME4_TYPE: {
        CS_DATETIME4 stored{};
        std::memcpy(&stored, value, sizeof stored);
        days = stored.days + kDays1900;
        micros = static_cast<long long>(stored.minutes) * 60000000;
        break;
    }
    case CS_DATE_TYPE: {
        CS_DATE stored = 0;
        std::memcpy(&stored, value, sizeof stored);
        days = stored + kDays1900;
        break;
    }
    case CS_TIME_TYPE: {
        CS_TIME stored = 0;
        std::memcpy(&stored, value, sizeof stored);
        // A time alone is reported on 1900-01-01, the date ParseMoment gives it too.
        days = kDays1900;
        micros = stored / 300 * 1000000LL + ((stored % 300) * 1000LL + 150) / 300 * 1000;
        break;
    }
    case CS_BIGDATETIME_TYPE: {
        CS_BIGDATETIME stored = 0;
        std::memcpy(&stored, value, sizeof stored);
        days = static_cast<long long>(stored / kMicrosPerDay) + kDays0001;
        micros = static_cast<long long>(stored % kMicrosPerDay);
        fraction_digits = 6;
        break;
    }
    case CS_BIGTIME_TYPE: {
        CS_BIGTIME stored = 0;
        std::memcpy(&stored, value, sizeof stored);
        days = kDays1900;
        micros = static_cast<long long>(stored % kMicrosPerDay);
        fraction_digits = 6;
        break;
    }
    default:
        return false;
    }
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    record.dateyear = static_cast<CS_INT>(year);
    // Months in the record count from 0, while the day of the month and the day of the year count
    // from 1.
    record.datemonth = static_cast<CS_INT>(month) - 1;
    record.datedmonth = static_cast<CS_INT>(day);
    record.datedyear = static_cast<CS_INT>(days - DaysFromCivil(year, 1, 1) + 1);
    // Sunday is 0. The added 7 is needed because % keeps the sign: day -1 gives (-1 + 7 + 4) % 7 =
    // 3, a Wednesday.
    record.datedweek = static_cast<CS_INT>(((days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    const long long seconds = micros / 1000000;
    record.datehour = static_cast<CS_INT>(seconds / 3600);
    record.dateminute = static_cast<CS_INT>(seconds / 60 % 60);
    record.datesecond = static_cast<CS_INT>(seconds % 60);
    record.datemsecond = static_cast<CS_INT>(micros % 1000000 / 1000);
    record.datetzone = 0;
    // datesecprec tells how many digits the fraction has: .123456 is given as 123456 with 6 for
    // the big types, and a datetime's .123 as 123 with 3.
    record.datesecfrac = static_cast<CS_INT>(fraction_digits == 6 ? micros % 1000000 : micros % 1000000 / 1000);
    record.datesecprec = fraction_digits;
    return true;
}

} // namespace fake_ctlib
