#include "grid/format/value_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/core/number_text.h"
#include "platform/core/system_time.h"
#include "platform/core/text_case.h"

namespace {

// ---- Tables -------------------------------------------------------------------

const SNamedNumberFormat kNamedNumberFormats[kNamedNumberFormatCount + 1] = {
    {kNumberGeneral, u"General Number"},   {kNumberTwoDecimals, u"2 decimals"},
    {kNumberFourDecimals, u"4 decimals"},  {kNumberMortgage1, u"Mortgage 1"},
    {kNumberMortgage2, u"Mortgage 2"},     {kNumberMortgage3, u"Mortgage 3"},
    {kNumberGovernment1, u"Government 1"}, {kNumberGovernment2, u"Government 2"},
    {kNumberGovernment3, u"Government 3"}, {0, nullptr},
};

// A null picture writes no part; an empty one the default form. The end row
// is never handed out (lookups past the real rows give row 1).
//                                                       name                picture
const SDateTimeFormatEntry kTimeFormats[kTimeFormatCount + 1] = {
    /* 0 */ {0, u"", nullptr, u""},
    /* 1 */ {1, u"Default", u"", u""},
    /* 2 */ {2, u"hh:mm:ss", u"HH:mm:ss", u""},
    /* 3 */ {3, u"hh:mm", u"HH:mm", u""},
    /* 4 */ {4, u"hh:mm:ss AM/PM", u"hh:mm:ss tt", u""},
    /* 5 */ {5, u"hh:mm AM/PM", u"hh:mm tt", u""},
    /* 6 */ {6, u"hh.mm.ss", u"HH.mm.ss", u""},
    /* 7 */ {7, u"hh:mm:ss.fff", u"HH:mm:ssf", u""}, // the trailing f asks for the fraction
    /* 8 */ {8, u"Thh:mm:ss", u"THH:mm:ss", u""},    // the T joins date and time
    /* end */ {1, nullptr, nullptr, nullptr},
};

const SDateTimeFormatEntry kDateFormats[kDateFormatCount + 1] = {
    /*  0 */ {0, u"", nullptr, u""},
    /*  1 */ {1, u"Default", u"", u""},
    /*  2 */ {2, u"mm/dd/yy", u"MM/dd/yy", u""},
    /*  3 */ {3, u"mm/dd/yyyy", u"MM/dd/yyyy", u""},
    /*  4 */ {4, u"mmm/dd/yy", u"MMM/dd/yy", u""},
    /*  5 */ {5, u"mmm/dd/yyyy", u"MMM/dd/yyyy", u""},
    /*  6 */ {6, u"dd/mm/yy", u"dd/MM/yy", u""},
    /*  7 */ {7, u"dd/mm/yyyy", u"dd/MM/yyyy", u""},
    /*  8 */ {8, u"dd.mm.yyyy", u"dd.MM.yyyy", u""},
    /*  9 */ {9, u"dd/mmm/yy", u"dd/MMM/yy", u""},
    /* 10 */ {10, u"dd/mmm/yyyy", u"dd/MMM/yyyy", u""},
    /* 11 */ {11, u"mm-dd-yy", u"MM-dd-yy", u""},
    /* 12 */ {12, u"mm-dd-yyyy", u"MM-dd-yyyy", u""},
    /* 13 */ {13, u"mmm-dd-yy", u"MMM-dd-yy", u""},
    /* 14 */ {14, u"mmm-dd-yyyy", u"MMM-dd-yyyy", u""},
    /* 15 */ {15, u"dd-mm-yy", u"dd-MM-yy", u""},
    /* 16 */ {16, u"dd-mm-yyyy", u"dd-MM-yyyy", u""},
    /* 17 */ {17, u"dd-mmm-yy", u"dd-MMM-yy", u""},
    /* 18 */ {18, u"dd-mmm-yyyy", u"dd-MMM-yyyy", u""},
    /* 19 */ {19, u"dd.mmm.yyyy", u"dd.MMM.yyyy", u""},
    /* 20 */ {20, u"yyyymmdd", u"yyyyMMdd", u""},
    /* 21 */ {21, u"yyyy-mm-dd", u"yyyy-MM-dd", u""},
    /* 22 */ {22, u"yyyy-mmm-dd", u"yyyy-MMM-dd", u""},
    /* 23 */ {23, u"mm/yy", u"MM/yy", u""},
    /* 24 */ {24, u"mmm/yy", u"MMM/yy", u""},
    /* 25 */ {25, u"mmm-yy", u"MMM-yy", u""},
    /* 26 */ {26, u"mmmyy", u"MMMyy", u""},
    /* 27 */ {27, u"mm/dd", u"MM/dd", u""},
    /* 28 */ {28, u"mm-dd", u"MM-dd", u""},
    /* 29 */ {29, u"mmm", u"MMM", u""},
    /* 30 */ {30, u"Futures", u"Fyy", u""}, // the futures month letter and the year
    /* end */ {1, nullptr, nullptr, nullptr},
};

// Month-year forms whose month abbreviation is shown in capitals ("JAN-24").
bool IsUpperCaseDateRow(int index) {
    return index >= 24 && index <= 26;
}

// ---- Number text ------------------------------------------------------------------

// Room for the longest fixed form: 309 integer digits of the largest double,
// the point and kMaxDecimals places, or 324 leading zeros of the smallest one
// followed by 17 digits.
constexpr int kMaxDecimals = 100;
constexpr int kDigitRoom = 512;
constexpr double kPercentFactor = 100.0;

// The digits of a number, split at the point; no sign.
struct SDigits {
    char buffer[kDigitRoom];
    std::string_view whole;
    std::string_view fraction;
};

// The separators a number is written with.
struct SSeparators {
    char16_t decimal;
    char16_t thousands; // 0: no grouping
};

SSeparators ChooseSeparators(unsigned flags) {
    char16_t decimal = GetDecimalSeparator();
    char16_t thousands = GetThousandsSeparator();
    if ((flags & kNumberDecimalDot) || decimal == u'\0') {
        decimal = u'.';
    }
    // Forcing '.' as the point under a locale that groups with '.' would make
    // "1.234.5"; group with ',' instead so the text still reads one way.
    if (thousands == decimal) {
        thousands = decimal == u'.' ? u',' : u'\0';
    }
    return {decimal, thousands};
}

// Plain digits are shown for magnitudes from kPlainSmallest up to below
// kPlainLimit; beyond them a value takes the exponent form ("1e+21",
// "5e-324"), which is shorter, reads back alike and always fits a cell's
// text, where the largest double has 309 plain digits.
constexpr double kPlainLimit = 1e21;
constexpr double kPlainSmallest = 1e-7;

bool NeedsExponent(double magnitude, int decimals) {
    if (magnitude >= kPlainLimit) {
        return true;
    }
    // A fixed count of decimals rounds a tiny value to zeros, as asked.
    return decimals < 0 && magnitude != 0.0 && magnitude < kPlainSmallest;
}

// The digits of the exponent form: `whole` the one digit before the point,
// `fraction` the rest of the mantissa and `exponent` its sign and digits
// without leading zeros ("+21", "-324"). `decimals` < 0 for the shortest
// mantissa that reads back as the same double.
struct SExponentDigits {
    char buffer[64];
    char exponent_buffer[8];
    std::string_view whole;
    std::string_view fraction;
    std::string_view exponent;
};

void ExponentDigits(double magnitude, int decimals, SExponentDigits& digits) {
    constexpr int kMaxMantissaDecimals = 40;
    const auto result = decimals < 0
                            ? std::to_chars(digits.buffer, digits.buffer + sizeof(digits.buffer), magnitude,
                                            std::chars_format::scientific)
                            : std::to_chars(digits.buffer, digits.buffer + sizeof(digits.buffer), magnitude,
                                            std::chars_format::scientific, std::min(decimals, kMaxMantissaDecimals));
    const std::string_view text(digits.buffer, static_cast<std::size_t>(result.ptr - digits.buffer));
    const std::size_t mark = text.find('e');
    const std::string_view mantissa = text.substr(0, mark);
    digits.whole = mantissa.substr(0, 1);
    digits.fraction = mantissa.size() > 2 ? mantissa.substr(2) : std::string_view();
    std::string_view power = text.substr(mark + 2);
    while (power.size() > 1 && power.front() == '0') {
        power.remove_prefix(1);
    }
    char* out = digits.exponent_buffer;
    *out++ = text[mark + 1];
    out = std::copy(power.begin(), power.end(), out);
    digits.exponent = std::string_view(digits.exponent_buffer, static_cast<std::size_t>(out - digits.exponent_buffer));
}

// Below this magnitude the shortest fixed form of std::to_chars is the
// shortest round-trip digits placed at the point, as the expansion below
// gives them, in one step. For large integers (from 2^53, about 9e15) it
// writes the exact binary value instead (1e23 as 99999999999999991611392), so
// magnitudes from here on keep expanding the shortest scientific form.
constexpr double kShortestFixedLimit = 1e15;

// The shortest digits that read back as the same double, expanded from the
// exponent form for magnitudes that are shown in plain digits.
void ShortestDigits(double magnitude, SDigits& digits) {
    if (magnitude < kShortestFixedLimit) {
        const auto result =
            std::to_chars(digits.buffer, digits.buffer + sizeof(digits.buffer), magnitude, std::chars_format::fixed);
        const std::string_view text(digits.buffer, static_cast<std::size_t>(result.ptr - digits.buffer));
        const std::size_t point = text.find('.');
        digits.whole = text.substr(0, point);
        digits.fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
        return;
    }
    char scientific[64];
    const auto result =
        std::to_chars(scientific, scientific + sizeof(scientific), magnitude, std::chars_format::scientific);
    const char* exponent_mark = std::find(scientific, result.ptr, 'e');
    int exponent = 0;
    std::from_chars(exponent_mark + 1 + (exponent_mark[1] == '+'), result.ptr, exponent);

    char mantissa[32];
    int mantissa_length = 0;
    for (const char* cursor = scientific; cursor < exponent_mark; ++cursor) {
        if (*cursor != '.') {
            mantissa[mantissa_length++] = *cursor;
        }
    }
    // The point stands after `point` mantissa digits (it may lie outside them).
    const int point = exponent + 1;
    char* out = digits.buffer;
    if (point <= 0) {
        *out++ = '0';
        digits.whole = std::string_view(digits.buffer, 1);
        char* fraction = out;
        out = std::fill_n(out, -point, '0');
        out = std::copy_n(mantissa, mantissa_length, out);
        digits.fraction = std::string_view(fraction, static_cast<std::size_t>(out - fraction));
        return;
    }
    const int whole_from_mantissa = std::min(point, mantissa_length);
    out = std::copy_n(mantissa, whole_from_mantissa, out);
    out = std::fill_n(out, point - whole_from_mantissa, '0');
    digits.whole = std::string_view(digits.buffer, static_cast<std::size_t>(out - digits.buffer));
    char* fraction = out;
    out = std::copy(mantissa + whole_from_mantissa, mantissa + mantissa_length, out);
    digits.fraction = std::string_view(fraction, static_cast<std::size_t>(out - fraction));
}

void FixedDigits(double magnitude, int decimals, SDigits& digits) {
    const auto result = std::to_chars(digits.buffer, digits.buffer + sizeof(digits.buffer), magnitude,
                                      std::chars_format::fixed, decimals);
    const std::string_view text(digits.buffer, static_cast<std::size_t>(result.ptr - digits.buffer));
    const std::size_t point = text.find('.');
    digits.whole = text.substr(0, point);
    digits.fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
}

bool AllZeros(std::string_view text) {
    return text.find_first_not_of('0') == std::string_view::npos;
}

// True when `magnitude` is not zero but rounds to zeros at `decimals` places.
bool RoundsToZeros(double magnitude, int decimals) {
    if (decimals < 0 || magnitude == 0.0 || magnitude >= 1.0) {
        return false;
    }
    SDigits digits;
    FixedDigits(magnitude, std::min(decimals, kMaxDecimals), digits);
    return AllZeros(digits.whole) && AllZeros(digits.fraction);
}

// Writes sign, grouped whole digits, separator and fraction, then the closing
// parenthesis and the percent sign. `text` has been cleared. The number is
// built in a local buffer and appended in one piece, clipped at the text's
// capacity as appending unit by unit would clip it.
template <int N>
void AssembleNumber(KFixedString<N>& text, bool negative, std::string_view whole, std::string_view fraction,
                    unsigned flags, std::string_view exponent = {}, bool negative_zero = false) {
    const SSeparators separators = ChooseSeparators(flags);
    if (whole.empty()) {
        whole = "0";
    }
    // A small negative value rounded to "-0.00" says nothing a plain zero
    // does not; a negative zero held keeps its sign, which it is.
    if (negative && !negative_zero && AllZeros(whole) && AllZeros(fraction)) {
        negative = false;
    }
    // Sign or parentheses, a separator per three whole digits, the point and
    // the percent sign.
    char16_t built[kDigitRoom + kDigitRoom / 3 + 8];
    char16_t* out = built;
    const bool parens = negative && (flags & kNumberNegativeParens);
    if (negative) {
        *out++ = parens ? u'(' : u'-';
    }
    const bool group = (flags & kNumberGroupThousands) && separators.thousands != u'\0';
    for (std::size_t index = 0; index < whole.size(); ++index) {
        const std::size_t left = whole.size() - index;
        if (group && index > 0 && left % 3 == 0) {
            *out++ = separators.thousands;
        }
        *out++ = static_cast<char16_t>(whole[index]);
    }
    if (!fraction.empty()) {
        *out++ = separators.decimal;
        for (const char digit : fraction) {
            *out++ = static_cast<char16_t>(digit);
        }
    }
    if (!exponent.empty()) {
        *out++ = u'e';
        for (const char digit : exponent) {
            *out++ = static_cast<char16_t>(digit);
        }
    }
    if (parens) {
        *out++ = u')';
    }
    if (flags & kNumberPercent) {
        *out++ = u'%';
    }
    text.AppendText(built, static_cast<int>(out - built));
}

void TrimFractionZeros(std::string_view& fraction) {
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
}

template <int N> void AppendPadded(KFixedString<N>& text, long long value, int width) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    for (int pad = static_cast<int>(result.ptr - digits); pad < width; ++pad) {
        text.AppendChar(u'0');
    }
    for (const char* cursor = digits; cursor < result.ptr; ++cursor) {
        text.AppendChar(static_cast<char16_t>(*cursor));
    }
}

// Bond prices in 32nds: whole, '-', two digits of 32nds, then the 256ths
// (or, for code 8, the 512ths when they are odd) plain or in parentheses.
// Returns false for a value the whole part of which does not fit an int.
template <int N> bool FormatGovernment(KFixedString<N>& text, double value, int code) {
    constexpr double kLimit = 2147483647.0;
    if (!std::isfinite(value) || std::fabs(value) >= kLimit) {
        return false;
    }
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const double whole = std::trunc(magnitude);
    const double fraction = magnitude - whole;
    const double t32 = std::trunc(fraction * 32);
    const double rest = fraction - t32 * 0.03125;
    long long tail = static_cast<long long>(std::trunc(rest * 256));
    bool in_parens = code == kNumberGovernment2;
    if (code == kNumberGovernment3) {
        const long long k512 = static_cast<long long>(std::trunc(rest * 512));
        in_parens = (k512 & 1) != 0;
        tail = in_parens ? k512 : k512 / 2;
    }
    text.Assign(negative ? u"-" : u"");
    AppendPadded(text, static_cast<long long>(whole), 1);
    text.AppendChar(u'-');
    AppendPadded(text, static_cast<long long>(t32), 2);
    if (in_parens) {
        text.AppendChar(u'(');
        AppendPadded(text, tail, 2);
        text.AppendChar(u')');
    } else {
        AppendPadded(text, tail, 1);
    }
    return true;
}

// ---- Date text ------------------------------------------------------------------

// Digit runs are capped so that an absurd run cannot overflow; the cap is out
// of range for every field.
constexpr int kRunCap = 99999;
constexpr int kTwoDigitPivot = 60; // 00-59 are 20xx, 60-99 19xx

// A cursor over the trimmed, upper-cased date text.
struct SDateCursor {
    std::u16string_view text;
    std::size_t pos = 0;

    bool AtEnd() const {
        return pos >= text.size();
    }
    // Reads a run of digits (possibly empty) and skips one non-digit after it.
    // Returns the number of digits read.
    int ReadRun(int& value) {
        value = 0;
        int count = 0;
        while (!AtEnd() && IsDecimalDigit(text[pos])) {
            value = std::min(value * 10 + (text[pos] - u'0'), kRunCap);
            ++pos;
            ++count;
        }
        if (!AtEnd()) {
            ++pos;
        }
        return count;
    }
};

struct STimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Hour, minute and second runs after the date, each optional; a trailing
// "AM" or "PM" moves the hour to the 24-hour clock.
STimeOfDay ReadTimeRuns(SDateCursor& cursor) {
    STimeOfDay time;
    if (cursor.AtEnd()) {
        return time;
    }
    cursor.ReadRun(time.hour);
    cursor.ReadRun(time.minute);
    cursor.ReadRun(time.second);
    if (cursor.text.ends_with(u"PM") && time.hour < 12) {
        time.hour += 12;
    } else if (cursor.text.ends_with(u"AM") && time.hour == 12) {
        time.hour = 0;
    }
    return time;
}

double ToOleDate(int year, int month, int day, const STimeOfDay& time) {
    if (year <= 0 || month <= 0 || day <= 0) {
        return -1.0;
    }
    const auto field = [](int value) { return static_cast<WORD>(std::min(value, 0xFFFF)); };
    SYSTEMTIME system_time{};
    system_time.wYear = field(year);
    system_time.wMonth = field(month);
    system_time.wDay = field(day);
    system_time.wHour = field(time.hour);
    system_time.wMinute = field(time.minute);
    system_time.wSecond = field(time.second);
    double ole_date = 0.0;
    if (!SystemTimeToVariantTime(&system_time, &ole_date)) {
        return -1.0;
    }
    return ole_date;
}

// The value of a fixed field of digits; -1 when any of them is no digit.
int FixedField(std::u16string_view text, std::size_t start, std::size_t count) {
    int value = 0;
    for (std::size_t index = start; index < start + count; ++index) {
        if (index >= text.size() || !IsDecimalDigit(text[index])) {
            return -1;
        }
        value = value * 10 + (text[index] - u'0');
    }
    return value;
}

double ParseNumericDate(std::u16string_view text) {
    if (text.find(u'/') != std::u16string_view::npos) {
        SDateCursor cursor{text};
        int month = 0;
        int day = 0;
        int year = 0;
        if (cursor.ReadRun(month) == 0 || cursor.ReadRun(day) == 0 || cursor.ReadRun(year) == 0) {
            return -1.0;
        }
        if (year < kTwoDigitPivot) {
            year += 2000;
        } else if (year < 100) {
            year += 1900;
        } else if (year < 1899) {
            return -1.0;
        }
        return ToOleDate(year, month, day, ReadTimeRuns(cursor));
    }
    // Compact "yyyyMMdd", optionally followed by " HH:mm:ss".
    constexpr std::size_t kCompactDateLength = 8;
    if (text.size() < kCompactDateLength) {
        return -1.0;
    }
    const int year = FixedField(text, 0, 4);
    const int month = FixedField(text, 4, 2);
    const int day = FixedField(text, 6, 2);
    STimeOfDay time;
    if (text.find(u' ') == kCompactDateLength && text.size() > 16) {
        time.hour = FixedField(text, 9, 2);
        time.minute = FixedField(text, 12, 2);
        time.second = FixedField(text, 15, 2);
        if (time.hour < 0 || time.minute < 0 || time.second < 0) {
            return -1.0;
        }
    }
    return ToOleDate(year, month, day, time);
}

double ParseYearMonthDay(std::u16string_view text) {
    SDateCursor cursor{text};
    int year = 0;
    int month = 0;
    int day = 0;
    if (cursor.ReadRun(year) == 0 || cursor.ReadRun(month) == 0 || cursor.ReadRun(day) == 0) {
        return -1.0;
    }
    return ToOleDate(year, month, day, ReadTimeRuns(cursor));
}

int MonthFromName(std::u16string_view name) {
    static constexpr std::u16string_view kMonths[] = {u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN",
                                                      u"JUL", u"AUG", u"SEP", u"OCT", u"NOV", u"DEC"};
    for (int index = 0; index < 12; ++index) {
        if (name == kMonths[index]) {
            return index + 1;
        }
    }
    return 0;
}

bool IsAsciiLetter(char16_t ch) {
    return ch >= u'A' && ch <= u'Z';
}

// "31-JAN-99", "12JAN2024", "JAN 12 2024", "JAN 2024": up to three tokens,
// each a run of digits or of letters. After a run one character is skipped
// unless it starts a run of the other kind.
double ParseMonthNameDate(std::u16string_view text) {
    struct Token {
        bool letters = false;
        std::u16string_view text;
        int value = 0;
    };
    Token tokens[3];
    int token_count = 0;
    SDateCursor cursor{text};
    while (token_count < 3 && !cursor.AtEnd()) {
        Token& token = tokens[token_count];
        const std::size_t start = cursor.pos;
        if (IsDecimalDigit(text[start])) {
            while (!cursor.AtEnd() && IsDecimalDigit(text[cursor.pos])) {
                token.value = std::min(token.value * 10 + (text[cursor.pos] - u'0'), kRunCap);
                ++cursor.pos;
            }
            if (!cursor.AtEnd() && !IsAsciiLetter(text[cursor.pos])) {
                ++cursor.pos;
            }
        } else if (IsAsciiLetter(text[start])) {
            token.letters = true;
            while (!cursor.AtEnd() && IsAsciiLetter(text[cursor.pos])) {
                ++cursor.pos;
            }
            if (!cursor.AtEnd() && !IsDecimalDigit(text[cursor.pos])) {
                ++cursor.pos;
            }
        } else {
            break;
        }
        token.text = text.substr(start, cursor.pos - start);
        if (token.letters) {
            std::size_t letters = 0;
            while (letters < token.text.size() && IsAsciiLetter(token.text[letters])) {
                ++letters;
            }
            token.text = token.text.substr(0, letters);
        }
        ++token_count;
    }

    const auto number = [](const Token& token) { return token.letters ? 0 : token.value; };
    const auto month_of = [](const Token& token) { return token.letters ? MonthFromName(token.text) : 0; };
    int year = 0;
    int month = 0;
    int day = 0;
    STimeOfDay time;
    if (token_count == 3) {
        if (tokens[0].letters) {
            month = month_of(tokens[0]);
            day = number(tokens[1]);
        } else {
            month = month_of(tokens[1]);
            day = number(tokens[0]);
        }
        year = number(tokens[2]);
        time = ReadTimeRuns(cursor);
    } else if (token_count == 2 && tokens[0].letters) {
        month = month_of(tokens[0]);
        year = number(tokens[1]);
        day = 1;
    } else {
        return -1.0;
    }
    if (year <= 0) {
        return -1.0;
    }
    if (year < kTwoDigitPivot) {
        year += 2000;
    } else if (year < 100) {
        year += 1900;
    } else if (year < 1900) {
        return -1.0;
    }
    return ToOleDate(year, month, day, time);
}

// ---- ISO date-times --------------------------------------------------------------

// Exports write millions of date-times in the ISO forms; for them the digits
// are put down directly rather than through the picture interpreter. These
// are the forms AppendDateTimeText gives for date row kDateIso with time rows
// kTimeNone, kTimeHHmmss, kTimeWithFraction and kTimeIso, under the flags
// kDateTimeOmitZeroTime and kDateTimeFraction only, for a date the pictures
// accept (years 1-9999, a real day, a valid time of day).
constexpr unsigned kIsoDateTimeFlags = kDateTimeOmitZeroTime | kDateTimeFraction;
constexpr unsigned kMaxPictureYear = 9999;
constexpr unsigned kHoursPerDay = 24;
constexpr unsigned kMinutesPerHour = 60;
constexpr unsigned kSecondsPerMinute = 60;
constexpr int kTickDigits = 7;
constexpr int kIsoDateTimeRoom = 32; // "yyyy-MM-ddTHH:mm:ss.fffffff" and more

bool IsIsoTimeRow(int time_index) {
    return time_index == kTimeNone || time_index == kTimeHHmmss || time_index == kTimeWithFraction ||
           time_index == kTimeIso;
}

char16_t* PutTwoDigits(char16_t* out, unsigned value) {
    out[0] = static_cast<char16_t>(u'0' + value / 10);
    out[1] = static_cast<char16_t>(u'0' + value % 10);
    return out + 2;
}

// Writes the ISO form into `out` and returns its end; null, writing nothing
// that counts, when the value or the arguments are not for this path.
char16_t* PutIsoDateTime(char16_t* out, const SDateTime& value, int date_index, int time_index, unsigned flags) {
    if (date_index != kDateIso || !IsIsoTimeRow(time_index) || (flags & ~kIsoDateTimeFlags) != 0 || !value.HasDate()) {
        return nullptr;
    }
    const unsigned year = value.Year();
    if (year < 1 || year > kMaxPictureYear ||
        !IsValidDate(static_cast<int>(year), static_cast<int>(value.Month()), static_cast<int>(value.Day()))) {
        return nullptr;
    }
    if (value.Hour() >= kHoursPerDay || value.Minute() >= kMinutesPerHour || value.Second() >= kSecondsPerMinute ||
        value.Ticks() >= SDateTime::kTicksPerSecond) {
        return nullptr;
    }
    out = PutTwoDigits(out, year / 100);
    out = PutTwoDigits(out, year % 100);
    *out++ = u'-';
    out = PutTwoDigits(out, value.Month());
    *out++ = u'-';
    out = PutTwoDigits(out, value.Day());
    if (time_index == kTimeNone || ((flags & kDateTimeOmitZeroTime) != 0 && !value.HasTime())) {
        return out;
    }
    *out++ = time_index == kTimeIso ? u'T' : u' ';
    out = PutTwoDigits(out, value.Hour());
    *out++ = u':';
    out = PutTwoDigits(out, value.Minute());
    *out++ = u':';
    out = PutTwoDigits(out, value.Second());
    const bool trim = (flags & kDateTimeFraction) != 0;
    if (time_index != kTimeWithFraction && !trim) {
        return out;
    }
    char16_t* const point = out;
    *out++ = u'.';
    unsigned ticks = value.Ticks();
    for (int digit = kTickDigits - 1; digit >= 0; --digit) {
        out[digit] = static_cast<char16_t>(u'0' + ticks % 10);
        ticks /= 10;
    }
    out += kTickDigits;
    // Untrimmed, six digits unless the 100-ns digit holds something.
    if (!trim && out[-1] == u'0') {
        --out;
    }
    if (trim) {
        while (out > point + 1 && out[-1] == u'0') {
            --out;
        }
        if (out == point + 1) {
            out = point;
        }
    }
    return out;
}

} // namespace

// ---- Tables -------------------------------------------------------------------

const SNamedNumberFormat* GetNumberFormatNames() {
    return kNamedNumberFormats;
}

const SDateTimeFormatEntry& GetTimeFormatEntry(int index) {
    return index >= 0 && index < kTimeFormatCount ? kTimeFormats[index] : kTimeFormats[kDefaultFormatRow];
}

const SDateTimeFormatEntry& GetDateFormatEntry(int index) {
    return index >= 0 && index < kDateFormatCount ? kDateFormats[index] : kDateFormats[kDefaultFormatRow];
}

int FindTimeFormatByName(const char16_t* name) {
    if (!name) {
        return kDefaultFormatRow;
    }
    for (int index = 0; index < kTimeFormatCount; ++index) {
        if (EqualsNoCaseView(kTimeFormats[index].name, name)) {
            return index;
        }
    }
    return kDefaultFormatRow;
}

int FindDateFormatByCode(const char16_t* code) {
    KFixedString<64> key(code ? code : u"");
    key.RemoveChar(u';');
    key.RemoveChar(u'@');
    key.ReplaceAll(u"[ENG][$-409]", u"");
    for (int index = 0; index < kDateFormatCount; ++index) {
        if (EqualsNoCaseView(kDateFormats[index].name, key.View()) ||
            EqualsNoCaseView(kDateFormats[index].extra, key.View())) {
            return index;
        }
    }
    return kDefaultFormatRow;
}

// ---- Numbers ----------------------------------------------------------------

template <int N> void FormatDoubleText(int decimals, unsigned flags, KFixedString<N>& text, double value) {
    text.Assign(u"");
    if (flags & kNumberPercent) {
        value *= kPercentFactor;
    }
    if (!std::isfinite(value)) {
        text.Assign(std::isnan(value) ? u"nan" : (value < 0 ? u"-inf" : u"inf"));
        return;
    }
    bool trim = (flags & kNumberTrimZeros) != 0;
    if (RoundsToZeros(std::fabs(value), decimals)) {
        // A value shown is the value held: a nonzero value the decimals
        // would show as zero keeps its shortest digits (its exponent form
        // when tiny) instead.
        decimals = -1;
    }
    if (NeedsExponent(std::fabs(value), decimals)) {
        SExponentDigits digits;
        ExponentDigits(std::fabs(value), decimals, digits);
        if (trim) {
            TrimFractionZeros(digits.fraction);
        }
        AssembleNumber(text, std::signbit(value), digits.whole, digits.fraction, flags & ~kNumberGroupThousands,
                       digits.exponent);
        return;
    }
    SDigits digits;
    if (decimals < 0) {
        ShortestDigits(std::fabs(value), digits);
        trim = true;
    } else {
        FixedDigits(std::fabs(value), std::min(decimals, kMaxDecimals), digits);
    }
    if (trim) {
        TrimFractionZeros(digits.fraction);
    }
    const bool negative_zero = value == 0.0 && std::signbit(value);
    AssembleNumber(text, std::signbit(value), digits.whole, digits.fraction, flags, {}, negative_zero);
}

template <int N>
void FormatNumberText(KFixedString<N>& text, double value, const SCellFormat* format, bool use_format) {
    if (!format || !use_format) {
        FormatDoubleText(-1, format ? format->number_format : 0u, text, value);
        return;
    }
    const DWORD word = format->number_format;
    if ((word & (kNumberZeroDash | kNumberZeroEmpty)) && value == 0.0) {
        text.Assign((word & kNumberZeroDash) ? u"  -  " : u"");
        return;
    }
    if (word & kNumberNamed) {
        FormatNamedNumber(text, value, format->GetFormatCode());
        return;
    }
    FormatDoubleText(format->GetDecimals(), word, text, value);
}

template <int N> void FormatNamedNumber(KFixedString<N>& text, double value, int code) {
    switch (code) {
    case kNumberTwoDecimals:
        FormatDoubleText(2, 0, text, value);
        return;
    case kNumberFourDecimals:
        FormatDoubleText(4, 0, text, value);
        return;
    case kNumberGovernment1:
    case kNumberGovernment2:
    case kNumberGovernment3:
        if (FormatGovernment(text, value, code)) {
            return;
        }
        break;
    default:
        break;
    }
    FormatDoubleText(-1, 0, text, value);
}

template <int N> void FormatNumberString(KFixedString<N>& text, const char16_t* number, int decimals, unsigned flags) {
    const std::u16string_view source(number ? number : u"");
    std::size_t pos = 0;
    bool negative = false;
    if (pos < source.size() && (source[pos] == u'-' || source[pos] == u'+')) {
        negative = source[pos] == u'-';
        ++pos;
    }
    // Digits are ASCII, so they are narrowed into one buffer: whole, then fraction.
    char digits[kDigitRoom];
    std::size_t whole_length = 0;
    while (pos < source.size() && IsDecimalDigit(source[pos]) && whole_length < sizeof(digits)) {
        digits[whole_length++] = static_cast<char>(source[pos++]);
    }
    std::size_t fraction_length = 0;
    if (pos < source.size() && source[pos] == u'.') {
        ++pos;
        while (pos < source.size() && IsDecimalDigit(source[pos]) && whole_length + fraction_length < sizeof(digits)) {
            digits[whole_length + fraction_length++] = static_cast<char>(source[pos++]);
        }
    }
    if (pos != source.size() || whole_length + fraction_length == 0) {
        text.Assign(source);
        return;
    }
    std::string_view whole(digits, whole_length);
    while (whole.size() > 1 && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    std::string_view fraction(digits + whole_length, fraction_length);
    char padded[kMaxDecimals];
    if (decimals >= 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min(decimals, kMaxDecimals));
        if (fraction.size() >= wanted) {
            fraction = fraction.substr(0, wanted);
        } else {
            std::copy(fraction.begin(), fraction.end(), padded);
            std::fill(padded + fraction.size(), padded + wanted, '0');
            fraction = std::string_view(padded, wanted);
        }
    }
    text.Assign(u"");
    AssembleNumber(text, negative, whole, fraction, flags & (kNumberGroupThousands | kNumberDecimalDot));
}

template <int N> void StripGroupSeparators(KFixedString<N>& text) {
    const char16_t thousands = GetThousandsSeparator();
    if (thousands != u'\0') {
        text.RemoveChar(thousands);
    }
}

// ---- Dates and times ---------------------------------------------------------

template <int N>
void FormatDateTimeText(KFixedString<N>& text, const SDateTime& value, const SCellFormat* format, bool use_format) {
    if (use_format && format && format->IsDateTimeFormat()) {
        FormatDateTimeByIndex(text, value, format->GetFormatCode(), format->GetTimeIndex(), format->GetDateTimeFlags());
        return;
    }
    text.AppendDateTime(value, u"MM/dd/yy", value.HasTime() ? u"HH:mm:ss" : nullptr, 0);
}

template <int N>
void FormatDateTimeByIndex(KFixedString<N>& text, const SDateTime& value, int date_index, int time_index,
                           unsigned flags) {
    char16_t iso[kIsoDateTimeRoom];
    const char16_t* const iso_end = PutIsoDateTime(iso, value, date_index, time_index, flags);
    if (iso_end != nullptr) {
        text.Assign(u"");
        text.AppendText(iso, static_cast<int>(iso_end - iso));
        return;
    }
    const SDateTimeFormatEntry& date = GetDateFormatEntry(date_index);
    const SDateTimeFormatEntry& time = GetTimeFormatEntry(time_index);
    text.AppendDateTime(value, date.picture, time.picture, flags);
    if (IsUpperCaseDateRow(date.id) && !text.IsEmpty()) {
        text.MakeUpper();
    }
}

template <int N>
void FormatOleDateText(KFixedString<N>& text, double ole_date, const SCellFormat* format, bool use_format) {
    SDateTime value;
    if (!value.FromOleDate(ole_date)) {
        text.Assign(u"");
        return;
    }
    FormatDateTimeText(text, value, format, use_format);
}

// ---- Bytes ------------------------------------------------------------------

template <int N> void FormatBinaryHex(KFixedString<N>& text, const std::uint8_t* bytes, int count) {
    constexpr int kMaxBytes = 256;
    static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
    if (!bytes) {
        return;
    }
    const int shown = std::min(count, kMaxBytes);
    for (int index = 0; index < shown && text.GetLength() < KFixedString<N>::kMaxChars; ++index) {
        text.AppendChar(kHexDigits[bytes[index] >> 4]);
        text.AppendChar(kHexDigits[bytes[index] & 0xF]);
    }
}

// ---- Parsing ------------------------------------------------------------------

bool ParseNumberText(const char16_t* text, double& value) {
    constexpr std::size_t kMaxNumberText = 64;
    const std::size_t length = TextLength(text);
    if (length == 0 || length > kMaxNumberText) {
        return false;
    }
    KFixedString<kMaxNumberText + 1> copy(std::u16string_view(text, length));
    copy.Trim();
    const SSeparators separators = ChooseSeparators(0);
    if (separators.thousands != u'\0') {
        copy.RemoveChar(separators.thousands);
    }
    std::u16string_view rest = copy.View();
    if (rest.empty()) {
        return false;
    }
    bool negative = false;
    if (rest.size() >= 2 && rest.front() == u'(' && rest.back() == u')') {
        negative = true;
        rest = rest.substr(1, rest.size() - 2);
    }
    bool percent = false;
    if (!rest.empty() && rest.back() == u'%') {
        percent = true;
        rest.remove_suffix(1);
    }
    // from_chars reads the C form only: narrow to ASCII with '.' as the point.
    char narrow[kMaxNumberText + 2];
    std::size_t narrow_length = 0;
    if (negative) {
        narrow[narrow_length++] = '-';
    }
    std::size_t start = 0;
    if (!negative && !rest.empty() && rest.front() == u'+') {
        start = 1;
    }
    for (std::size_t index = start; index < rest.size(); ++index) {
        char16_t ch = rest[index];
        if (ch == separators.decimal) {
            ch = u'.';
        }
        if (ch > 0x7F) {
            return false;
        }
        narrow[narrow_length++] = static_cast<char>(ch);
    }
    double parsed = 0.0;
    const auto result = std::from_chars(narrow, narrow + narrow_length, parsed, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != narrow + narrow_length || !std::isfinite(parsed)) {
        return false;
    }
    value = percent ? parsed / kPercentFactor : parsed;
    return true;
}

double ParseDateTimeText(const char16_t* text, EDateTextKind kind) {
    KFixedString<64> copy(text ? text : u"");
    copy.Trim();
    copy.MakeUpper();
    const std::u16string_view view = copy.View();
    switch (kind) {
    case EDateTextKind::Numeric:
        return ParseNumericDate(view);
    case EDateTextKind::YearMonthDay:
        return ParseYearMonthDay(view);
    case EDateTextKind::Any:
        break;
    default:
        return -1.0;
    }
    double result = ParseNumericDate(view);
    if (result == -1.0) {
        result = ParseYearMonthDay(view);
    }
    if (result == -1.0) {
        result = ParseMonthNameDate(view);
    }
    return result;
}

// ---- The capacities the program formats into ----------------------------------

#define TW_VALUE_FORMAT_INSTANTIATE(N)                                                                                 \
    template void FormatDoubleText<N>(int, unsigned, KFixedString<N>&, double);                                        \
    template void FormatNumberText<N>(KFixedString<N>&, double, const SCellFormat*, bool);                             \
    template void FormatNamedNumber<N>(KFixedString<N>&, double, int);                                                 \
    template void FormatNumberString<N>(KFixedString<N>&, const char16_t*, int, unsigned);                             \
    template void StripGroupSeparators<N>(KFixedString<N>&);                                                           \
    template void FormatDateTimeText<N>(KFixedString<N>&, const SDateTime&, const SCellFormat*, bool);                 \
    template void FormatDateTimeByIndex<N>(KFixedString<N>&, const SDateTime&, int, int, unsigned);                    \
    template void FormatOleDateText<N>(KFixedString<N>&, double, const SCellFormat*, bool);                            \
    template void FormatBinaryHex<N>(KFixedString<N>&, const std::uint8_t*, int);
TW_VALUE_FORMAT_INSTANTIATE(64)
TW_VALUE_FORMAT_INSTANTIATE(256)
#undef TW_VALUE_FORMAT_INSTANTIATE

// ---- SQL literals ------------------------------------------------------------

void AppendSqlDoubleLiteral(CString& out, double value) {
    if (std::isnan(value)) {
        out += u"'NaN'";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? u"'-Infinity'" : u"'Infinity'";
        return;
    }
    KFixedString<64> text;
    FormatDoubleText(-1, kNumberDecimalDot, text, value);
    out.Append(text.GetText(), text.GetLength());
}
