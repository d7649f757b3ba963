/*
 * Converts between calendar fields, 64-bit file times and OLE dates, reads date text and writes
 * dates and times through picture strings. Conversions meet at a day count from 1970-01-01, which
 * is shifted to the 1601 or 1899 epoch and combined with the time of day. Text parsing trims the
 * input, cuts it into tokens and lets a parser split those into a date part and a time part.
 * Formatting walks the picture once and sends its output through a bounded writer that decides at
 * the end whether the result fitted. Failure is reported by a false or zero return, and no state
 * is kept between calls.
 */
#include "platform/core/system_time.h"

#include <array>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

// ---- Calendar arithmetic ----------------------------------------------------
//
// Every conversion goes through one day count: days since 1970-01-01 in the
// proleptic Gregorian calendar. Days are grouped into 400-year eras of
// 146097 days with the year starting on March 1st, so the leap day falls at
// the end of the year and the month lengths follow a linear pattern.

constexpr std::int64_t kDaysPerEra = 146097;
constexpr std::int64_t kSecondsPerDay = 86400;

// Does not validate its arguments, so callers check the date first when it comes from outside. For
// 1970-01-01 the year becomes 1969, giving era 4, year of era 369 and day of year 306; the day of
// era is 135080, and 4 * 146097 + 135080 - 719468 is 0.
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) noexcept {
    // January and February belong to the previous March-based year.
    year -= month <= 2 ? 1 : 0;
    // Integer division truncates towards zero, so negative years are lowered by 399 first to get a
    // floor. Year -1 gives -400 / 400 = -1 and a year of era of 399, which keeps the year of era
    // within 0-399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t month_from_march = month > 2 ? month - 3 : month + 9;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0, 31, 61, 92 and
    // so on. CivilFromDays inverts this same formula, so the two must change together.
    const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 719468 is the distance from 0000-03-01, where era 0 starts, to 1970-01-01. CivilFromDays
    // adds the same number back.
    return era * kDaysPerEra + day_of_era - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

// Inverse of DaysFromCivil. Day 0 becomes 719468, which is era 4 and day of era 135080; that
// yields year of era 369, day of year 306 and month 10 from March, hence 1 January of 369 + 1600 +
// 1 = 1970.
constexpr CivilDate CivilFromDays(std::int64_t days) noexcept {
    days += 719468;
    // Floors the division for days before era 0, so that day_of_era stays within 0-146096.
    const std::int64_t era = (days >= 0 ? days : days - (kDaysPerEra - 1)) / kDaysPerEra;
    const std::int64_t day_of_era = days - era * kDaysPerEra;
    // Leap days are taken out before dividing by 365, otherwise the last day of a leap year would
    // count as the next year. Day 1460 is the leap day closing year 3: (1460 - 1) / 365 is 3,
    // where a plain 1460 / 365 would give 4.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / (kDaysPerEra - 1)) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    const int month = static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    // January and February were counted in the March-based year before, so the calendar year is
    // one higher for them.
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return CivilDate{year, month, day};
}

// 1970-01-01 was a Thursday.
constexpr int WeekdayFromDays(std::int64_t days) noexcept {
    // The remainder takes the sign of the dividend, so days well before 1970 need the correction
    // below. Day -5 gives -1, which becomes 6, a Saturday. The result is 0 for Sunday and indexes
    // kDayNames directly.
    const std::int64_t weekday = (days + 4) % 7;
    return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

constexpr std::int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);
constexpr std::int64_t kFileTimeEpochDays = DaysFromCivil(1601, 1, 1);
// The conversions below add or subtract these two offsets, so a slip in DaysFromCivil stops the
// build here instead of moving dates.
static_assert(kOleEpochDays == -25569);
static_assert(kFileTimeEpochDays == -134774);

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerMillisecond = 10000;
// The epoch is negative relative to 1970, so the sign is flipped: 134774 * 86400 = 11644473600
// seconds. Subtracting this from seconds since 1601 gives seconds since 1970.
constexpr std::int64_t kFileTimeToUnixSeconds = -kFileTimeEpochDays * kSecondsPerDay;

constexpr int kMinOleYear = 100;
constexpr int kMaxOleYear = 9999;
constexpr int kMinFileTimeYear = 1601;
// The last year that fits completely in a signed 64-bit tick count. The end of 30827 lies near
// 9.22315e18 ticks, just under the limit of about 9.22337e18.
constexpr int kMaxFileTimeYear = 30827;

// The fields are unsigned, so upper bounds are enough. Milliseconds are left out because the OLE
// conversion ignores them; callers that use them test them separately.
bool IsValidTimeOfDay(const SYSTEMTIME& time) noexcept {
    return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60;
}

// Expects second_of_day within 0-86399 and a day whose year fits in a WORD, since the casts would
// silently cut off anything larger. Both callers limit their input before calling. The weekday is
// derived from the day count, so it always agrees with the date written.
void FillSystemTime(std::int64_t days, std::int64_t second_of_day, int milliseconds, SYSTEMTIME* out) noexcept {
    const CivilDate date = CivilFromDays(days);
    out->wYear = static_cast<WORD>(date.year);
    out->wMonth = static_cast<WORD>(date.month);
    out->wDay = static_cast<WORD>(date.day);
    out->wDayOfWeek = static_cast<WORD>(WeekdayFromDays(days));
    out->wHour = static_cast<WORD>(second_of_day / 3600);
    out->wMinute = static_cast<WORD>(second_of_day / 60 % 60);
    out->wSecond = static_cast<WORD>(second_of_day % 60);
    out->wMilliseconds = static_cast<WORD>(milliseconds);
}

// The C library counts years from 1900 and months from 0, hence the two additions. Nanoseconds are
// cut down to whole milliseconds, not rounded, so the result stays below 1000 and never has to
// carry into the seconds.
void FillFromTm(const std::tm& tm, long nanoseconds, SYSTEMTIME* out) noexcept {
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    // A leap second reported by the C library is folded into the minute.
    out->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

std::uint64_t TicksOf(const FILETIME& time) noexcept {
    // The high half must be widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOf(std::uint64_t ticks) noexcept {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Tick counts above this would turn negative when cast to a signed integer. The functions that
// read a FILETIME reject them before doing signed arithmetic.
constexpr std::uint64_t kMaxFileTimeTicks = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Seconds east of UTC in force at the given instant (seconds since
// 1970-01-01 UTC), or false when the C library cannot say.
bool UtcOffsetAt(std::int64_t unix_seconds, std::int64_t& offset) noexcept {
    const std::time_t instant = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    if (localtime_r(&instant, &local) == nullptr) {
        return false;
    }
    // tm_gmtoff already includes daylight saving time for that instant, so callers must not add it
    // again.
    offset = local.tm_gmtoff;
    return true;
}

// Shifts a file time by a number of seconds, failing outside the valid range.
bool ShiftTicks(std::uint64_t ticks, std::int64_t seconds, FILETIME* out) noexcept {
    std::int64_t shifted = 0;
    if (__builtin_add_overflow(static_cast<std::int64_t>(ticks), seconds * kTicksPerSecond, &shifted) || shifted < 0) {
        return false;
    }
    *out = FileTimeOf(static_cast<std::uint64_t>(shifted));
    return true;
}

// ---- English (United States) names ------------------------------------------------

constexpr std::array<const char16_t*, 12> kMonthNames = {u"January",   u"February", u"March",    u"April",
                                                         u"May",       u"June",     u"July",     u"August",
                                                         u"September", u"October",  u"November", u"December"};
constexpr std::array<const char16_t*, 12> kMonthAbbreviations = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                                 u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
// Sunday comes first to match the numbering of WeekdayFromDays.
constexpr std::array<const char16_t*, 7> kDayNames = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                      u"Thursday", u"Friday", u"Saturday"};
constexpr std::array<const char16_t*, 7> kDayAbbreviations = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr const char16_t* kShortDatePicture = u"M/d/yyyy";
constexpr const char16_t* kDefaultTimePicture = u"h:mm:ss tt";
constexpr const char16_t* kEraName = u"A.D.";

// Folds the letters a-z and leaves other characters alone, so comparisons do not depend on the
// process locale.
constexpr char16_t AsciiUpper(char16_t ch) noexcept {
    return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - u'a' + u'A') : ch;
}

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t idx = 0; idx < a.size(); ++idx) {
        if (AsciiUpper(a[idx]) != AsciiUpper(b[idx])) {
            return false;
        }
    }
    return true;
}

constexpr bool IsDigit(char16_t ch) noexcept {
    return ch >= u'0' && ch <= u'9';
}

constexpr bool IsAsciiLetter(char16_t ch) noexcept {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

constexpr bool IsBlank(char16_t ch) noexcept {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

// ---- Date text parsing ----------------------------------------------------------
//
// The text is cut into tokens (numbers, words, ':' and the separators / - . ,
// and runs of white space). The time starts at the first number followed by
// ':' or by an AM/PM designator; what precedes it is the date, a list of up
// to three components (numbers and month names) separated by white space and
// at most one separator character each. The component pattern decides the
// field order: three numbers are month/day/year unless the first has three or
// more digits (year first); a month name first is month/day/year; a month
// name in the middle is day/month/year, or year/month/day after a long year.

enum class TokenKind { Number, Word, Colon, Separator, Space };

struct Token {
    // The kind decides which of the last two fields means anything. begin and end are a half-open
    // range into the text that was tokenized, so a token is useful only together with that same
    // text.
    TokenKind kind;
    std::size_t begin;
    std::size_t end;
    char16_t separator; // for Separator tokens
    int value;          // for Number tokens; -1 when longer than 9 digits
};

// Text that needs a 33rd token is rejected, which lets parsing run without allocating memory.
constexpr std::size_t kMaxTokens = 32;
// Nine digits is the longest run whose largest value, 999999999, is sure to fit in a 32-bit int.
constexpr int kMaxNumberDigits = 9;

struct TokenList {
    std::array<Token, kMaxTokens> items;
    std::size_t count = 0;
};

// Cuts the text from left to right with no gaps: each token begins where the previous one ended. A
// run of white space becomes a single Space token, which lets the parser skip a gap by stepping
// over one token. A character outside the known set fails the whole text.
bool Tokenize(std::u16string_view text, TokenList& tokens) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (tokens.count == kMaxTokens) {
            return false;
        }
        Token& token = tokens.items[tokens.count++];
        // Starts out as a one-character Space token, so the branches below set only what differs.
        // Every token covers at least one character, which guarantees that the loop moves forward.
        token = Token{TokenKind::Space, pos, pos + 1, 0, 0};
        const char16_t ch = text[pos];
        if (IsDigit(ch)) {
            token.kind = TokenKind::Number;
            std::size_t end = pos;
            std::int64_t value = 0;
            while (end < text.size() && IsDigit(text[end])) {
                // Digits past the ninth are still consumed, so the run stays one token, but they
                // no longer enter the value. This keeps the accumulation from overflowing.
                if (end - pos < kMaxNumberDigits) {
                    value = value * 10 + (text[end] - u'0');
                }
                ++end;
            }
            token.end = end;
            token.value = end - pos > kMaxNumberDigits ? -1 : static_cast<int>(value);
        } else if (IsAsciiLetter(ch)) {
            token.kind = TokenKind::Word;
            std::size_t end = pos;
            while (end < text.size() && IsAsciiLetter(text[end])) {
                ++end;
            }
            token.end = end;
        } else if (IsBlank(ch)) {
            std::size_t end = pos;
            while (end < text.size() && IsBlank(text[end])) {
                ++end;
            }
            token.end = end;
        } else if (ch == u':') {
            token.kind = TokenKind::Colon;
        } else if (ch == u'/' || ch == u'-' || ch == u'.' || ch == u',') {
            token.kind = TokenKind::Separator;
            token.separator = ch;
        } else {
            return false;
        }
        pos = token.end;
    }
    return true;
}

// The digit count tells "05" from "5" and "0024" from "24", which the value alone cannot. It is
// also how overlong numbers with the value -1 are turned away.
int Digits(const Token& token) noexcept {
    return static_cast<int>(token.end - token.begin);
}

// 1-12 for an English month name, its three-letter abbreviation or "Sept";
// 0 otherwise.
int MonthFromWord(std::u16string_view word) noexcept {
    for (int month = 1; month <= 12; ++month) {
        if (EqualsAsciiNoCase(word, kMonthAbbreviations[month - 1]) ||
            EqualsAsciiNoCase(word, kMonthNames[month - 1])) {
            return month;
        }
    }
    // A result of 0 needs no separate test in the caller: DaysInMonth gives 0 days for month 0, so
    // IsValidDate refuses the date.
    return EqualsAsciiNoCase(word, u"Sept") ? 9 : 0;
}

enum class Designator { None, Am, Pm };

Designator DesignatorFromWord(std::u16string_view word) noexcept {
    if (EqualsAsciiNoCase(word, u"AM") || EqualsAsciiNoCase(word, u"A")) {
        return Designator::Am;
    }
    if (EqualsAsciiNoCase(word, u"PM") || EqualsAsciiNoCase(word, u"P")) {
        return Designator::Pm;
    }
    return Designator::None;
}

// Keeps a view of the text and a reference to the tokens, so both must outlive the parser, and the
// tokens must have been cut from exactly this text because their offsets index into it.
class DateTextParser {
public:
    DateTextParser(std::u16string_view text, const TokenList& tokens) : m_text(text), m_tokens(tokens) {
    }

    // For "3/4/2024, 5:30 PM" the time starts at token 7, the "5". Stepping back over the blank
    // and the comma leaves tokens 0-4 as the date. That gives day 45355 and 63000 seconds, so the
    // result is 45355 plus about 0.729. ole_date is written only on success.
    bool Parse(double& ole_date) const noexcept {
        const std::size_t time_start = FindTimeStart();
        std::size_t date_end = time_start;
        // Only blanks and commas may stand between date and time. Another separator stays in the
        // date part and makes it fail there.
        while (date_end > 0 && (Kind(date_end - 1) == TokenKind::Space || IsComma(date_end - 1))) {
            --date_end;
        }
        // Stays 0 when the text has a time only, which places the time on 1899-12-30, the OLE day
        // zero.
        std::int64_t day_number = 0;
        if (date_end > 0) {
            if (!ParseDate(date_end, day_number)) {
                return false;
            }
        } else if (time_start == m_tokens.count) {
            return false; // neither a date nor a time
        } else if (time_start > 0) {
            return false; // stray separators before a time
        }
        double seconds = 0;
        if (time_start < m_tokens.count && !ParseTime(time_start, seconds)) {
            return false;
        }
        const double fraction = seconds / static_cast<double>(kSecondsPerDay);
        // In an OLE date the whole part is the day and the size of the fraction is the time, even
        // below zero. 06:00 on 1899-12-29 is day -1 with 0.25, stored as -1.25 and not as -0.75.
        // The fraction therefore has to move away from zero.
        ole_date =
            day_number >= 0 ? static_cast<double>(day_number) + fraction : static_cast<double>(day_number) - fraction;
        return true;
    }

private:
    TokenKind Kind(std::size_t idx) const noexcept {
        return m_tokens.items[idx].kind;
    }
    bool IsComma(std::size_t idx) const noexcept {
        return Kind(idx) == TokenKind::Separator && m_tokens.items[idx].separator == u',';
    }
    std::u16string_view TextOf(std::size_t idx) const noexcept {
        const Token& token = m_tokens.items[idx];
        return m_text.substr(token.begin, token.end - token.begin);
    }
    // Checks the index itself, so callers may pass a position just past the last token.
    bool IsDesignatorAt(std::size_t idx) const noexcept {
        return idx < m_tokens.count && Kind(idx) == TokenKind::Word &&
               DesignatorFromWord(TextOf(idx)) != Designator::None;
    }

    // Returns the token count when there is no time, which Parse takes to mean that the whole text
    // is a date. In "3/4/2024 5 PM" the numbers 3, 4 and 2024 have neither a colon nor a
    // designator after them, so the time starts at the 5.
    std::size_t FindTimeStart() const noexcept {
        for (std::size_t idx = 0; idx < m_tokens.count; ++idx) {
            if (Kind(idx) != TokenKind::Number) {
                continue;
            }
            std::size_t next = idx + 1;
            if (next < m_tokens.count && Kind(next) == TokenKind::Colon) {
                return idx;
            }
            if (next < m_tokens.count && Kind(next) == TokenKind::Space) {
                ++next;
            }
            if (IsDesignatorAt(next)) {
                return idx;
            }
        }
        return m_tokens.count;
    }

    // Reads the components of tokens [0, end) and their separators. A gap
    // between components is white space with at most one separator character;
    // `gaps` holds that character, or 0 for white space alone.
    bool SplitComponents(std::size_t end, std::array<std::size_t, 3>& components, std::array<char16_t, 2>& gaps,
                         std::size_t& count) const noexcept {
        count = 0;
        std::size_t idx = 0;
        while (idx < end) {
            const TokenKind kind = Kind(idx);
            // Also refuses text that begins with a separator, and a fourth component, before
            // anything is written past the end of the array.
            if ((kind != TokenKind::Number && kind != TokenKind::Word) || count == components.size()) {
                return false;
            }
            components[count++] = idx++;
            if (idx == end) {
                break;
            }
            char16_t separator = 0;
            bool any_gap = false;
            while (idx < end && (Kind(idx) == TokenKind::Space || Kind(idx) == TokenKind::Separator)) {
                if (Kind(idx) == TokenKind::Separator) {
                    if (separator != 0) {
                        return false;
                    }
                    separator = m_tokens.items[idx].separator;
                }
                any_gap = true;
                ++idx;
            }
            // Components must not touch, so "4Mar2024" fails. The second test refuses a gap after
            // the third component, which would have no slot in gaps.
            if (!any_gap || count > gaps.size()) {
                return false;
            }
            gaps[count - 1] = separator;
        }
        return true;
    }

    // A year of one or two digits lies in 1930-2029.
    static int ExpandYear(const Token& token) noexcept {
        if (Digits(token) > 2) {
            return token.value;
        }
        return token.value < 30 ? 2000 + token.value : 1900 + token.value;
    }

    // Picks the month, day and year tokens by pattern, then validates them together. "24 Mar 5"
    // starts with a two-digit number, so it is day 24 of 2005, while "2024 Mar 5" puts the year
    // first. The result counts from 1899-12-30 and is negative for earlier dates.
    bool ParseDate(std::size_t end, std::int64_t& day_number) const noexcept {
        std::array<std::size_t, 3> components{};
        std::array<char16_t, 2> gaps{};
        std::size_t count = 0;
        if (!SplitComponents(end, components, gaps, count) || count != 3) {
            return false;
        }
        const Token& first = m_tokens.items[components[0]];
        const Token& second = m_tokens.items[components[1]];
        const Token& third = m_tokens.items[components[2]];
        const Token* year_token = nullptr;
        const Token* day_token = nullptr;
        int month = 0;
        if (first.kind == TokenKind::Number && second.kind == TokenKind::Number && third.kind == TokenKind::Number) {
            // Purely numeric dates need the same separator twice, so "3/4-2024", "3 4 2024" and
            // "3,4,2024" are refused. Dates with a month name are not held to this.
            const bool same_separator = gaps[0] == gaps[1] && (gaps[0] == u'/' || gaps[0] == u'-' || gaps[0] == u'.');
            if (!same_separator) {
                return false;
            }
            const bool year_first = Digits(first) >= 3;
            const Token& month_token = year_first ? second : first;
            // Besides limiting the month, this keeps the marker value -1 of an overlong number
            // from being used. The test on day and year further down does the same for those.
            if (Digits(month_token) > 2) {
                return false;
            }
            month = month_token.value;
            day_token = year_first ? &third : &second;
            year_token = year_first ? &first : &third;
        } else if (first.kind == TokenKind::Word && second.kind == TokenKind::Number &&
                   third.kind == TokenKind::Number) {
            month = MonthFromWord(TextOf(components[0]));
            day_token = &second;
            year_token = &third;
        } else if (first.kind == TokenKind::Number && second.kind == TokenKind::Word &&
                   third.kind == TokenKind::Number) {
            month = MonthFromWord(TextOf(components[1]));
            const bool year_first = Digits(first) >= 3;
            day_token = year_first ? &third : &first;
            year_token = year_first ? &first : &third;
        } else {
            return false;
        }
        if (Digits(*day_token) > 2 || Digits(*year_token) > 4) {
            return false;
        }
        const int year = ExpandYear(*year_token);
        const int day = day_token->value;
        // The year is tested after expansion. An unknown month word arrives here as month 0 and
        // fails in IsValidDate.
        if (year < kMinOleYear || year > kMaxOleYear || !IsValidDate(year, month, day)) {
            return false;
        }
        day_number = DaysFromCivil(year, month, day) - kOleEpochDays;
        return true;
    }

    // hour [':' minute [':' second ['.' fraction]]] [blank] [designator], and
    // nothing after it. Without a minute the designator is required.
    bool ParseTime(std::size_t idx, double& seconds) const noexcept {
        std::array<int, 3> fields{0, 0, 0};
        std::size_t field_count = 0;
        double fraction = 0;
        while (true) {
            // Also catches a colon with nothing after it, as in "5:", because the loop comes back
            // here expecting a number.
            if (idx >= m_tokens.count || Kind(idx) != TokenKind::Number || Digits(m_tokens.items[idx]) > 2) {
                return false;
            }
            fields[field_count++] = m_tokens.items[idx++].value;
            if (field_count == fields.size() || idx >= m_tokens.count || Kind(idx) != TokenKind::Colon) {
                break;
            }
            ++idx;
        }
        // A fraction is accepted only after seconds. In "5:30.5" the point is left unread and the
        // test that all tokens are used up fails.
        if (field_count == 3 && idx + 1 < m_tokens.count && Kind(idx) == TokenKind::Separator &&
            m_tokens.items[idx].separator == u'.' && Kind(idx + 1) == TokenKind::Number) {
            fraction = FractionOf(m_tokens.items[idx + 1]);
            idx += 2;
        }
        if (idx < m_tokens.count && Kind(idx) == TokenKind::Space) {
            ++idx;
        }
        Designator designator = Designator::None;
        if (IsDesignatorAt(idx)) {
            designator = DesignatorFromWord(TextOf(idx));
            ++idx;
        }
        if (idx != m_tokens.count || (field_count == 1 && designator == Designator::None)) {
            return false;
        }
        int hour = fields[0];
        if (designator == Designator::None ? hour > 23 : hour > 12) {
            return false;
        }
        // On the 12-hour clock 12 stands for zero: 12 AM becomes 0, 12 PM stays 12 and 5 PM
        // becomes 17.
        if (designator == Designator::Am && hour == 12) {
            hour = 0;
        } else if (designator == Designator::Pm && hour < 12) {
            hour += 12;
        }
        if (fields[1] > 59 || fields[2] > 59) {
            return false;
        }
        seconds = hour * 3600.0 + fields[1] * 60.0 + fields[2] + fraction;
        return true;
    }

    // Reads the digits from the text because the token's value loses leading zeros: ".05" and ".5"
    // would otherwise look alike. Digits after the ninth are ignored, so the result stays below 1
    // and the time below a full day.
    double FractionOf(const Token& token) const noexcept {
        double value = 0;
        double scale = 1;
        for (std::size_t pos = token.begin; pos < token.end && pos - token.begin < kMaxNumberDigits; ++pos) {
            scale /= 10;
            value += (m_text[pos] - u'0') * scale;
        }
        return value;
    }

    std::u16string_view m_text;
    const TokenList& m_tokens;
};

// ---- Picture output -----------------------------------------------------------------
//
// Writes into a caller's buffer keeping one unit for the NUL. The position
// runs on past the room so that text taken back later (the seconds under the
// no-seconds flag) does not count; whether the result fits is decided once,
// at the end.

class PictureWriter {
public:
    // A null buffer is treated as having no room, so nothing is stored through it and Finish
    // returns 0, not the length that would be needed.
    PictureWriter(char16_t* out, int room) noexcept : m_out(out), m_room(out == nullptr ? 0 : room) {
    }

    void Put(char16_t ch) noexcept {
        // Leaves the last unit free for the NUL. The position advances even when nothing is
        // stored, which is how Finish learns that the text was too long.
        if (m_pos + 1 < m_room) {
            m_out[m_pos] = ch;
        }
        ++m_pos;
    }
    void PutText(const char16_t* text) noexcept {
        for (; *text != 0; ++text) {
            Put(*text);
        }
    }
    // Digits come out lowest first, so they are collected and then written backwards after the
    // zero padding. With min_digits 4 the value 5 gives "0005"; a longer number is written in
    // full.
    void PutNumber(int value, int min_digits) noexcept {
        std::array<char16_t, 12> digits{};
        int count = 0;
        unsigned remaining = static_cast<unsigned>(value < 0 ? 0 : value);
        do {
            digits[count++] = static_cast<char16_t>(u'0' + remaining % 10);
            remaining /= 10;
        } while (remaining != 0);
        for (int pad = count; pad < min_digits; ++pad) {
            Put(u'0');
        }
        while (count > 0) {
            Put(digits[--count]);
        }
    }
    int Position() const noexcept {
        return m_pos;
    }
    void Truncate(int pos) noexcept {
        m_pos = pos;
    }
    // Units written with the NUL, or 0 when the text does not fit.
    int Finish() noexcept {
        // Three characters need a room of 4: position 3 passes and 4 is returned. With a room of 3
        // the partial text is replaced by an empty string and 0 is returned. After a Truncate, the
        // NUL written here cuts off what was stored beyond the position.
        if (m_pos >= m_room) {
            return Fail(m_out, m_room);
        }
        m_out[m_pos] = 0;
        return m_pos + 1;
    }
    // Static so that the formatters can report bad input in the same way before a writer exists.
    static int Fail(char16_t* out, int room) noexcept {
        if (out != nullptr && room > 0) {
            out[0] = 0;
        }
        return 0;
    }

private:
    char16_t* m_out;
    int m_room;
    int m_pos = 0;
};

// Copies the quoted literal starting at picture[pos] (a quote) and returns
// the index after it. A doubled quote writes one quote, inside or outside a
// literal; an unterminated literal runs to the end of the picture.
std::size_t CopyQuoted(const char16_t* picture, std::size_t pos, PictureWriter& writer) noexcept {
    ++pos;
    if (picture[pos] == u'\'') {
        writer.Put(u'\'');
        return pos + 1;
    }
    while (picture[pos] != 0) {
        if (picture[pos] == u'\'') {
            if (picture[pos + 1] != u'\'') {
                return pos + 1;
            }
            writer.Put(u'\'');
            pos += 2;
            continue;
        }
        writer.Put(picture[pos++]);
    }
    return pos;
}

// The unit at pos must not be the NUL. The terminator then differs from it and stops the loop
// inside the string.
int RunLength(const char16_t* picture, std::size_t pos) noexcept {
    int count = 1;
    while (picture[pos + count] == picture[pos]) {
        ++count;
    }
    return count;
}

} // namespace

// ---- Calendar ---------------------------------------------------------------

bool IsLeapYear(int year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) noexcept {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returning 0 for a bad month leaves no valid day in it, which is what IsValidDate relies on.
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) noexcept {
    return day >= 1 && day <= DaysInMonth(year, month);
}

// Returns 0 for Sunday to 6 for Saturday. The date is not checked, so callers should validate it
// first.
int DayOfWeek(int year, int month, int day) noexcept {
    return WeekdayFromDays(DaysFromCivil(year, month, day));
}

// ---- Clock ------------------------------------------------------------------------

void GetLocalTime(SYSTEMTIME* time) noexcept {
    // The clock is read once, so the seconds and the milliseconds belong to the same instant.
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    FillFromTm(local, now.tv_nsec, time);
}

void GetSystemTime(SYSTEMTIME* time) noexcept {
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    FillFromTm(utc, now.tv_nsec, time);
}

// ---- File times ------------------------------------------------------------------

bool SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time) noexcept {
    if (system_time == nullptr || file_time == nullptr) {
        return false;
    }
    const SYSTEMTIME& st = *system_time;
    if (st.wYear < kMinFileTimeYear || st.wYear > kMaxFileTimeYear || !IsValidDate(st.wYear, st.wMonth, st.wDay) ||
        !IsValidTimeOfDay(st) || st.wMilliseconds >= 1000) {
        return false;
    }
    const std::int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kFileTimeEpochDays;
    const std::int64_t seconds = days * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    const std::int64_t ticks = seconds * kTicksPerSecond + st.wMilliseconds * kTicksPerMillisecond;
    *file_time = FileTimeOf(static_cast<std::uint64_t>(ticks));
    return true;
}

bool FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time) noexcept {
    if (file_time == nullptr || system_time == nullptr) {
        return false;
    }
    const std::uint64_t ticks = TicksOf(*file_time);
    if (ticks > kMaxFileTimeTicks) {
        return false;
    }
    // The count is not negative here, so plain division and remainder split it correctly into
    // days, seconds and milliseconds. Ticks below a full millisecond are dropped.
    const std::int64_t milliseconds = static_cast<std::int64_t>(ticks) / kTicksPerMillisecond;
    const std::int64_t seconds = milliseconds / 1000;
    FillSystemTime(seconds / kSecondsPerDay + kFileTimeEpochDays, seconds % kSecondsPerDay,
                   static_cast<int>(milliseconds % 1000), system_time);
    return true;
}

bool FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) noexcept {
    if (utc == nullptr || local == nullptr) {
        return false;
    }
    const std::uint64_t ticks = TicksOf(*utc);
    if (ticks > kMaxFileTimeTicks) {
        return false;
    }
    // Seconds since 1970, negative for earlier instants. They serve only to look up the offset;
    // the shift is applied to the full tick count, so fractions of a second survive.
    const std::int64_t unix_seconds =
        static_cast<std::int64_t>(ticks / static_cast<std::uint64_t>(kTicksPerSecond)) - kFileTimeToUnixSeconds;
    std::int64_t offset = 0;
    if (!UtcOffsetAt(unix_seconds, offset)) {
        return false;
    }
    return ShiftTicks(ticks, offset, local);
}

bool LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) noexcept {
    if (local == nullptr || utc == nullptr) {
        return false;
    }
    const std::uint64_t ticks = TicksOf(*local);
    if (ticks > kMaxFileTimeTicks) {
        return false;
    }
    const std::int64_t local_seconds =
        static_cast<std::int64_t>(ticks / static_cast<std::uint64_t>(kTicksPerSecond)) - kFileTimeToUnixSeconds;
    // The offset depends on the instant we are looking for: guess it from the
    // local reading, then take the offset in force at the guessed instant.
    std::int64_t guess_offset = 0;
    std::int64_t offset = 0;
    // Take a zone going from +1 to +2 hours at 01:00 UTC. Local 01:30 read as UTC falls after the
    // change and guesses +2, which leads to 23:30 UTC the day before; the offset there is +1, so
    // the result is the correct 00:30 UTC.
    if (!UtcOffsetAt(local_seconds, guess_offset) || !UtcOffsetAt(local_seconds - guess_offset, offset)) {
        return false;
    }
    return ShiftTicks(ticks, -offset, utc);
}

// ---- OLE dates ------------------------------------------------------------------

bool SystemTimeToVariantTime(const SYSTEMTIME* system_time, double* ole_date) noexcept {
    if (system_time == nullptr || ole_date == nullptr) {
        return false;
    }
    const SYSTEMTIME& st = *system_time;
    if (st.wYear < kMinOleYear || st.wYear > kMaxOleYear || !IsValidDate(st.wYear, st.wMonth, st.wDay) ||
        !IsValidTimeOfDay(st)) {
        return false;
    }
    const std::int64_t day_number = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kOleEpochDays;
    const double fraction = (st.wHour * 3600 + st.wMinute * 60 + st.wSecond) / static_cast<double>(kSecondsPerDay);
    *ole_date =
        day_number >= 0 ? static_cast<double>(day_number) + fraction : static_cast<double>(day_number) - fraction;
    return true;
}

bool VariantTimeToSystemTime(double ole_date, SYSTEMTIME* system_time) noexcept {
    // Outside this band no day could be valid; checking first keeps the
    // conversion to an integer defined.
    constexpr double kOleDateBound = 3000000.0;
    // The latest valid day, 9999-12-31, is number 2958465, so the bound cuts off no valid date.
    // The exact year limits are tested after the conversion.
    if (system_time == nullptr || !std::isfinite(ole_date) || std::fabs(ole_date) > kOleDateBound) {
        return false;
    }
    // Truncating towards zero matches the OLE form: -1.25 splits into day -1 and 0.25, which is
    // 21600 seconds or 06:00 on 1899-12-29. A floor would pick day -2.
    const double whole = std::trunc(ole_date);
    std::int64_t day_number = static_cast<std::int64_t>(whole);
    std::int64_t second_of_day = std::llround(std::fabs(ole_date - whole) * static_cast<double>(kSecondsPerDay));
    // Rounding can reach 86400 when the time is within half a second of midnight. The day then
    // moves forward for negative dates too, since their fraction also counts forward within the
    // day. This must happen before the year check, as it can change the year.
    if (second_of_day >= kSecondsPerDay) {
        second_of_day -= kSecondsPerDay;
        ++day_number;
    }
    const std::int64_t days = day_number + kOleEpochDays;
    const CivilDate date = CivilFromDays(days);
    if (date.year < kMinOleYear || date.year > kMaxOleYear) {
        return false;
    }
    FillSystemTime(days, second_of_day, 0, system_time);
    return true;
}

bool ParseDateText(std::u16string_view text, double& ole_date) noexcept {
    // Leading blanks have to go before tokenizing, because the parser expects the first token to
    // be part of the date or the time. The tokens and the parser then share this same trimmed
    // view.
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    TokenList tokens;
    if (text.empty() || !Tokenize(text, tokens)) {
        return false;
    }
    return DateTextParser(text, tokens).Parse(ole_date);
}

// ---- Date and time pictures -------------------------------------------------------

int FormatDatePicture(const SYSTEMTIME& time, const char16_t* picture, char16_t* out, int room) noexcept {
    if (time.wYear < 1 || time.wYear > kMaxOleYear || !IsValidDate(time.wYear, time.wMonth, time.wDay)) {
        return PictureWriter::Fail(out, room);
    }
    if (picture == nullptr) {
        picture = kShortDatePicture;
    }
    // Computed from the date, so a wrong wDayOfWeek in the input does not show up in the text.
    const int weekday = DayOfWeek(time.wYear, time.wMonth, time.wDay);
    PictureWriter writer(out, room);
    std::size_t pos = 0;
    while (picture[pos] != 0) {
        const char16_t ch = picture[pos];
        if (ch == u'\'') {
            pos = CopyQuoted(picture, pos, writer);
            continue;
        }
        // Other characters are copied as they are, including letters that have no meaning in a
        // date picture.
        if (ch != u'd' && ch != u'M' && ch != u'y' && ch != u'g') {
            writer.Put(ch);
            ++pos;
            continue;
        }
        const int count = RunLength(picture, pos);
        // A run is consumed whole, so the cases below look only at its length. Five or more of d
        // or M behave like four, and three or more of y give the four-digit year.
        pos += count;
        switch (ch) {
        case u'd':
            if (count <= 2) {
                writer.PutNumber(time.wDay, count);
            } else {
                writer.PutText(count == 3 ? kDayAbbreviations[weekday] : kDayNames[weekday]);
            }
            break;
        case u'M':
            if (count <= 2) {
                writer.PutNumber(time.wMonth, count);
            } else {
                writer.PutText(count == 3 ? kMonthAbbreviations[time.wMonth - 1] : kMonthNames[time.wMonth - 1]);
            }
            break;
        case u'y':
            if (count <= 2) {
                writer.PutNumber(time.wYear % 100, count);
            } else {
                writer.PutNumber(time.wYear, 4);
            }
            break;
        default:
            writer.PutText(kEraName);
            break;
        }
    }
    return writer.Finish();
}

// Returns the same kind of count as FormatDatePicture. At 14:05:09 the default picture gives
// "2:05:09 PM" and returns 11; with no_seconds it gives "2:05 PM" and returns 8.
int FormatTimePicture(const SYSTEMTIME& time, const char16_t* picture, bool no_seconds, char16_t* out,
                      int room) noexcept {
    if (!IsValidTimeOfDay(time) || time.wMilliseconds >= 1000) {
        return PictureWriter::Fail(out, room);
    }
    if (picture == nullptr) {
        picture = kDefaultTimePicture;
    }
    const bool afternoon = time.wHour >= 12;
    // Hours 0 and 12 both show as 12 on the 12-hour clock.
    const int hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
    PictureWriter writer(out, room);
    // Where the last element other than the seconds ended: the seconds are
    // cut back to there under the no-seconds flag, separator and all.
    int element_end = -1;
    std::size_t pos = 0;
    while (picture[pos] != 0) {
        const char16_t ch = picture[pos];
        if (ch == u'\'') {
            pos = CopyQuoted(picture, pos, writer);
            continue;
        }
        if (ch != u'h' && ch != u'H' && ch != u'm' && ch != u's' && ch != u't') {
            writer.Put(ch);
            ++pos;
            continue;
        }
        const int count = RunLength(picture, pos);
        pos += count;
        const int digits = count >= 2 ? 2 : 1;
        switch (ch) {
        case u'h':
            writer.PutNumber(hour12, digits);
            break;
        case u'H':
            writer.PutNumber(time.wHour, digits);
            break;
        case u'm':
            writer.PutNumber(time.wMinute, digits);
            break;
        case u's':
            if (no_seconds) {
                // In "h:mm:ss tt" the minutes end at position 4, so the colon before the seconds
                // is taken back and the blank and designator follow directly. If no element came
                // before the seconds, there is nothing to cut back to and earlier literal text
                // stays.
                if (element_end >= 0) {
                    writer.Truncate(element_end);
                }
                // Goes on with the picture loop and so skips the update of element_end; the
                // dropped seconds must not count as an element.
                continue;
            }
            writer.PutNumber(time.wSecond, digits);
            break;
        default:
            writer.Put(afternoon ? u'P' : u'A');
            if (count >= 2) {
                writer.Put(u'M');
            }
            break;
        }
        // Set after elements only. Separators and quoted text do not move it, so they are removed
        // along with the seconds they lead up to.
        element_end = writer.Position();
    }
    return writer.Finish();
}
