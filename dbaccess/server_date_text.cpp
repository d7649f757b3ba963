/*
 * Turns date and time text into an SDateTime and recognises the special forms a server may give
 * instead. The strict reader checks fixed character positions: it picks the date or the time
 * layout, hands the pieces to the part readers, and clears the result unless the whole text fits.
 * The other functions are independent tests that keep no state and set no SDateTime.
 */
#include "dbaccess/server_date_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "platform/core/text_case.h"

namespace {

constexpr int kMonthsPerYear = 12;
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerMinute = 60;
constexpr int kMostFractionDigits = 7; // 100-ns ticks
constexpr int kYearDigits = 4;
constexpr int kFieldDigits = 2;

// The digits at `at` (exactly `count` of them) as a number; -1 when any is
// missing.
int ReadDigits(std::u16string_view text, std::size_t at, std::size_t count) {
    // This bound also protects the callers: once their last field has been read, the separators
    // before it are known to exist.
    if (at + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t index = at; index < at + count; ++index) {
        const char16_t ch = text[index];
        if (ch < u'0' || ch > u'9') {
            return -1;
        }
        value = value * 10 + (ch - u'0');
    }
    return value;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr int kDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be within 1 to 12, since it indexes the table unchecked.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// "YYYY-MM-DD" at the start of `text`; false when it is not there or no date.
bool ReadDatePart(std::u16string_view text, SDateTime& value) {
    const int year = ReadDigits(text, 0, kYearDigits);
    const int month = ReadDigits(text, 5, kFieldDigits);
    const int day = ReadDigits(text, 8, kFieldDigits);
    // The order matters: a short text gives day -1 and stops the test before text[4] or text[7] is
    // touched, and the month range is settled before DaysInMonth uses it.
    if (year < 1 || month < 1 || month > kMonthsPerYear || day < 1 || text[4] != u'-' || text[7] != u'-' ||
        day > DaysInMonth(year, month)) {
        return false;
    }
    return value.SetDate(static_cast<unsigned>(year), static_cast<unsigned>(month), static_cast<unsigned>(day));
}

// "HH:MM:SS[.fffffff]" making up all of `text`.
bool ReadTimePart(std::u16string_view text, SDateTime& value) {
    constexpr std::size_t kTimeChars = 8;
    const int hour = ReadDigits(text, 0, kFieldDigits);
    const int minute = ReadDigits(text, 3, kFieldDigits);
    const int second = ReadDigits(text, 6, kFieldDigits);
    if (hour < 0 || hour >= kHoursPerDay || minute < 0 || minute >= kMinutesPerHour || second < 0 ||
        second >= kSecondsPerMinute || text[2] != u':' || text[5] != u':') {
        return false;
    }
    unsigned ticks = 0;
    if (text.size() > kTimeChars) {
        const std::size_t digits = text.size() - kTimeChars - 1;
        if (text[kTimeChars] != u'.' || digits == 0 || digits > kMostFractionDigits) {
            return false;
        }
        const int fraction = ReadDigits(text, kTimeChars + 1, digits);
        if (fraction < 0) {
            return false;
        }
        ticks = static_cast<unsigned>(fraction);
        // Pads the fraction to seven digits so that it counts ticks: ".25" gives 25 with two
        // digits, and five more factors of ten make 2500000.
        for (std::size_t missing = digits; missing < kMostFractionDigits; ++missing) {
            ticks *= 10;
        }
    }
    value.SetTime(static_cast<unsigned>(hour), static_cast<unsigned>(minute), static_cast<unsigned>(second), 0);
    value.SetTicks(ticks);
    return true;
}

} // namespace

bool ReadExactDateTimeText(std::u16string_view text, SDateTime& value) {
    constexpr std::size_t kDateChars = 10;
    value.Clear();
    bool read = false;
    // The fifth character decides the layout, as length alone cannot: "12:30:45.1" also has ten
    // characters, but holds '0' there and is read as a time.
    if (text.size() >= kDateChars && text[4] == u'-') {
        read = ReadDatePart(text, value) &&
               (text.size() == kDateChars ||
                (text[kDateChars] == u' ' && ReadTimePart(text.substr(kDateChars + 1), value)));
    } else {
        read = ReadTimePart(text, value);
    }
    // The date may already be stored when the time after it fails, so the value is cleared again
    // rather than left half filled.
    if (!read) {
        value.Clear();
    }
    return read;
}

// Looks only at the leading shape, not at ranges: "12345-01-01" passes here although
// ReadExactDateTimeText refuses it, while a plain number such as "-5" fails because nothing
// follows its digits.
bool IsServerDateTimeForm(std::u16string_view text) {
    if (EqualsNoCaseView(text, u"infinity") || EqualsNoCaseView(text, u"-infinity")) {
        return true;
    }
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        text.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < text.size() && IsDecimalDigit(text[digits])) {
        ++digits;
    }
    return digits > 0 && digits < text.size() && (text[digits] == u'-' || text[digits] == u':');
}

// "9999-12-31 23:59:59" also reads as a valid date and time, so only this exact comparison sets it
// apart.
bool IsPgDriverStandIn(std::u16string_view text) {
    // Asked of every PostgreSQL date-time fetched: the stand-ins' lengths
    // are known when this is compiled, so a value of another length is told
    // apart at once.
    static constexpr std::u16string_view kStandIns[] = {u"0000-00-00", u"9999-12-31 23:59:59",
                                                        u"9999-01-01 00:00:00 BC"};
    return std::any_of(std::begin(kStandIns), std::end(kStandIns),
                       [text](std::u16string_view stand_in) { return text == stand_in; });
}

// Null for finite numbers and for NaN; otherwise a literal the caller must not free.
const char16_t* PgInfinityText(double number) {
    if (!std::isinf(number)) {
        return nullptr;
    }
    return number > 0 ? u"infinity" : u"-infinity";
}
