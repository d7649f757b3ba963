#include "foundation/date_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "platform/core/system_time.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kHalfSecondDays = 0.5 / kSecondsPerDay;
constexpr int kParseCapacity = 64;
// Digits of a fraction of the second in ticks.
constexpr int kTickDigits = 7;

// The earliest value with a meaningful OLE date: the day numbered 1. Day 0,
// 1899-12-30, would make a date indistinguishable from a time of day.
constexpr std::uint64_t kOleDateLimit = SDateTime::Make(1899, 12, 31).Value();

constexpr std::array<char16_t, 12> kMonthCodes = {u'F', u'G', u'H', u'J', u'K', u'M',
                                                  u'N', u'Q', u'U', u'V', u'X', u'Z'};

constexpr bool IsDigit(char16_t ch) noexcept {
    return ch >= u'0' && ch <= u'9';
}

constexpr char16_t AsciiUpper(char16_t ch) noexcept {
    return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - u'a' + u'A') : ch;
}

// Moves an OLE date by a number of days along the time line. OLE dates below
// zero run backwards within a day (-1.25 is 06:00 of day -1), so the shift is
// done on a linear day count and converted back.
double ShiftOleDate(double ole_date, double delta_days) noexcept {
    const double whole = std::trunc(ole_date);
    const double linear = whole + std::fabs(ole_date - whole) + delta_days;
    const double day = std::floor(linear);
    const double time = linear - day;
    return day >= 0 ? day + time : day - time;
}

// ---- Clipped writing into a NUL-terminated buffer ---------------------------------

int AppendUnits(char16_t* text, int length, int capacity, const char16_t* units, int count) noexcept {
    const int room = capacity - 1 - length;
    const int copied = std::clamp(count, 0, std::max(room, 0));
    std::copy_n(units, copied, text + length);
    length += copied;
    text[length] = 0;
    return length;
}

int AppendChar(char16_t* text, int length, int capacity, char16_t ch) noexcept {
    return AppendUnits(text, length, capacity, &ch, 1);
}

int AppendNumber(char16_t* text, int length, int capacity, unsigned value, int min_digits) noexcept {
    std::array<char16_t, 16> digits{};
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::array<char16_t, 16> ordered{};
    int used = 0;
    for (int pad = count; pad < min_digits && used < static_cast<int>(ordered.size()) - count; ++pad) {
        ordered[used++] = u'0';
    }
    while (count > 0) {
        ordered[used++] = digits[--count];
    }
    return AppendUnits(text, length, capacity, ordered.data(), used);
}

// "YYYY-MM-DD" from the packed fields, so that a year beyond what SYSTEMTIME
// holds still shows all its digits.
int AppendFallbackDate(char16_t* text, int length, int capacity, const SDateTime& value) noexcept {
    length = AppendNumber(text, length, capacity, value.Year(), 4);
    length = AppendChar(text, length, capacity, u'-');
    length = AppendNumber(text, length, capacity, value.Month(), 2);
    length = AppendChar(text, length, capacity, u'-');
    return AppendNumber(text, length, capacity, value.Day(), 2);
}

int AppendFallbackTime(char16_t* text, int length, int capacity, const SDateTime& value) noexcept {
    length = AppendNumber(text, length, capacity, value.Hour(), 1);
    length = AppendChar(text, length, capacity, u':');
    length = AppendNumber(text, length, capacity, value.Minute(), 1);
    length = AppendChar(text, length, capacity, u':');
    return AppendNumber(text, length, capacity, value.Second(), 1);
}

// The fraction of the second goes in front of a trailing AM/PM designator.
// Only the text from `time_start` on is looked at, so a date or earlier text
// is never taken apart.
int AppendFraction(char16_t* text, int length, int capacity, int time_start, const SDateTime& value,
                   bool trim) noexcept {
    char16_t designator = 0;
    bool blank_before_designator = false;
    if (length - time_start >= 2 && text[length - 1] == u'M' &&
        (text[length - 2] == u'A' || text[length - 2] == u'P')) {
        designator = text[length - 2];
        length -= 2;
        if (length > time_start && text[length - 1] == u' ') {
            blank_before_designator = true;
            --length;
        }
        text[length] = 0;
    }
    const int fraction_start = length;
    length = AppendChar(text, length, capacity, u'.');
    length = AppendNumber(text, length, capacity, value.Ticks(), kTickDigits);
    if (!trim && length == fraction_start + 1 + kTickDigits && text[length - 1] == u'0') {
        // Untrimmed, the fraction keeps six digits unless the 100-ns digit holds something.
        text[--length] = 0;
    }
    if (trim) {
        while (length > fraction_start && text[length - 1] == u'0') {
            --length;
        }
        if (length > fraction_start && text[length - 1] == u'.') {
            --length;
        }
        text[length] = 0;
    }
    if (designator != 0) {
        if (blank_before_designator) {
            length = AppendChar(text, length, capacity, u' ');
        }
        length = AppendChar(text, length, capacity, designator);
        length = AppendChar(text, length, capacity, u'M');
    }
    return length;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) noexcept {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::u16string_view tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char16_t a, char16_t b) { return AsciiUpper(a) == AsciiUpper(b); });
}

bool ContainsDigit(std::u16string_view text) noexcept {
    return std::any_of(text.begin(), text.end(), IsDigit);
}

} // namespace

void SDateTime::FromSystemTime(const SYSTEMTIME& time) noexcept {
    *this =
        Make(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds * 1000u);
}

void SDateTime::SetToday() noexcept {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    *this = Make(now.wYear, now.wMonth, now.wDay);
}

void SDateTime::ToSystemTime(SYSTEMTIME& time) const noexcept {
    time.wYear = static_cast<WORD>(Year());
    time.wMonth = static_cast<WORD>(Month());
    time.wDayOfWeek = 0;
    time.wDay = static_cast<WORD>(Day());
    time.wHour = static_cast<WORD>(Hour());
    time.wMinute = static_cast<WORD>(Minute());
    time.wSecond = static_cast<WORD>(Second());
    time.wMilliseconds = static_cast<WORD>(Microsecond() / 1000);
}

double SDateTime::ToOleDate() const noexcept {
    if (Value() < kOleDateLimit) {
        return 0.0;
    }
    SYSTEMTIME time{};
    ToSystemTime(time);
    double ole_date = 0.0;
    if (!SystemTimeToVariantTime(&time, &ole_date)) {
        return 0.0;
    }
    return ole_date;
}

// The system conversion rounds to whole seconds. Milliseconds are therefore
// taken from the fraction first; when there are some, the date is moved back
// half a second so that the rounding gives the second they belong to. A
// fraction that rounds to 0 or 1000 milliseconds is left to the rounding.
bool SDateTime::FromOleDate(double ole_date) noexcept {
    Clear();
    if (!std::isfinite(ole_date)) {
        return false;
    }
    const double whole_days = std::trunc(ole_date);
    const double seconds = std::fabs(ole_date - whole_days) * kSecondsPerDay;
    unsigned milliseconds = static_cast<unsigned>((seconds - std::floor(seconds)) * 1000.0 + 0.5);
    if (milliseconds < 1 || milliseconds > 999) {
        milliseconds = 0;
    }
    const double rounded_date = milliseconds != 0 ? ShiftOleDate(ole_date, -kHalfSecondDays) : ole_date;
    SYSTEMTIME time{};
    if (!VariantTimeToSystemTime(rounded_date, &time)) {
        return false;
    }
    if (whole_days != 0) {
        SetDate(time.wYear, time.wMonth, time.wDay);
    }
    SetTime(time.wHour, time.wMinute, time.wSecond, milliseconds * 1000);
    return true;
}

char16_t SDateTime::MonthCode() const noexcept {
    const unsigned month = Month();
    return month >= 1 && month <= 12 ? kMonthCodes[month - 1] : 0;
}

// A date comes first and a time of day may follow after a blank. The time is
// read apart from the date because the OLE date in between holds only
// milliseconds. Dates may themselves hold blanks ("Jan 5, 2024"), so each
// blank is tried in turn as the split, the first one after a complete date
// winning; without one the whole text is read as a date (with a time of
// millisecond precision, if any).
bool SDateTime::Parse(const char16_t* text) noexcept {
    Clear();
    std::array<char16_t, kParseCapacity> copy{};
    int length = 0;
    while (text != nullptr && length < kParseCapacity - 1 && text[length] != 0) {
        copy[length] = text[length];
        ++length;
    }
    const std::u16string_view whole(copy.data(), length);
    double ole_date = 0.0;
    for (int blank = 1; blank < length; ++blank) {
        if (copy[blank] != u' ' || !ParseDateText(whole.substr(0, blank), ole_date)) {
            continue;
        }
        if (!FromOleDate(ole_date)) {
            return false;
        }
        // Text without digits after the date ("12:30 PM") only carries the
        // designator: the time the date text gave stays.
        const std::u16string_view rest = whole.substr(blank + 1);
        if (ContainsDigit(rest)) {
            SDateTime time;
            if (!ParseTimeOfDay(time, copy.data() + blank + 1)) {
                return true;
            }
            SetTime(time.Hour(), time.Minute(), time.Second(), 0);
            SetTicks(time.Ticks());
        }
        std::u16string_view trimmed = whole;
        while (!trimmed.empty() && trimmed.back() == u' ') {
            trimmed.remove_suffix(1);
        }
        const unsigned ticks = Ticks();
        if (EndsWithNoCase(trimmed, u"AM") && Hour() == 12) {
            SetTime(0, Minute(), Second(), 0);
        } else if (EndsWithNoCase(trimmed, u"PM") && Hour() < 12) {
            SetTime(Hour() + 12, Minute(), Second(), 0);
        }
        SetTicks(ticks);
        return true;
    }
    if (!ParseDateText(whole, ole_date)) {
        return false;
    }
    return FromOleDate(ole_date);
}

bool ParseTimeOfDay(SDateTime& value, const char16_t* text) noexcept {
    // hours, minutes, seconds, fraction
    static constexpr std::array<int, 4> kMaxDigits = {2, 2, 2, kTickDigits};
    value.Clear();
    std::array<unsigned, 4> fields{};
    const char16_t* pos = text == nullptr ? u"" : text;
    for (std::size_t field = 0; field < fields.size() && *pos != 0; ++field) {
        while (*pos != 0 && !IsDigit(*pos)) {
            ++pos;
        }
        int digits = 0;
        unsigned number = 0;
        while (digits < kMaxDigits[field] && IsDigit(*pos)) {
            number = number * 10 + static_cast<unsigned>(*pos - u'0');
            ++pos;
            ++digits;
        }
        if (field == 3) {
            for (; digits < kTickDigits; ++digits) {
                number *= 10;
            }
        }
        fields[field] = number;
    }
    if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) {
        return false;
    }
    value.SetTime(fields[0], fields[1], fields[2], 0);
    value.SetTicks(fields[3]);
    return true;
}

int AppendDateTimeText(char16_t* text, int length, int capacity, const SDateTime& value, const char16_t* date_format,
                       const char16_t* time_format, unsigned flags) noexcept {
    if (text == nullptr || capacity <= 0) {
        return 0;
    }
    length = (flags & kDateTimeAppend) != 0 ? std::clamp(length, 0, capacity - 1) : 0;
    text[length] = 0;
    SYSTEMTIME time{};
    value.ToSystemTime(time);
    if ((flags & kDateTimeOmitZeroTime) != 0 && value.HasDate() && !value.HasTime()) {
        time_format = nullptr;
    }

    if (date_format != nullptr && value.HasDate()) {
        const int date_start = length;
        const int written =
            FormatDatePicture(time, *date_format != 0 ? date_format : nullptr, text + length, capacity - length);
        if (written > 0) {
            length += written - 1;
            // The picture's leading 'F' was copied as it stands; it becomes the
            // futures month letter.
            if (date_format[0] == u'F' && value.MonthCode() != 0 && length > date_start) {
                text[date_start] = value.MonthCode();
            }
        } else {
            text[length] = 0;
            length = AppendFallbackDate(text, length, capacity, value);
        }
        if (time_format == nullptr) {
            return length;
        }
        if (time_format[0] != u'T') {
            length = AppendChar(text, length, capacity, u' ');
        }
    }
    if (time_format == nullptr) {
        return length;
    }

    const int time_start = length;
    const int written = FormatTimePicture(time, *time_format != 0 ? time_format : nullptr,
                                          (flags & kDateTimeNoSeconds) != 0, text + length, capacity - length);
    if (written > 0) {
        length += written - 1;
    } else {
        text[length] = 0;
        length = AppendFallbackTime(text, length, capacity, value);
    }

    const bool trim = (flags & kDateTimeFraction) != 0;
    if (length > time_start && text[length - 1] == u'f') {
        text[--length] = 0;
    } else if (!trim) {
        return length;
    }
    return AppendFraction(text, length, capacity, time_start, value, trim);
}
