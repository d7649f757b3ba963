#pragma once
// SDateTime: the one date and time value of the program. Result sets, log
// records, grid sorting and editing, and spreadsheet import and export all
// hold it. A local date and time (no time zone) with a precision of 100
// nanoseconds (a tick) is packed into one 64-bit word whose unsigned order is
// chronological order:
//
//   bits 50-63 year (0 = no date)   bits 46-49 month   bits 41-45 day
//   bits 36-40 hour   bits 30-35 minute   bits 24-29 second   bits 0-23 ticks
//
// stored as a low 32-bit word followed by the high one. Year, month and day
// all zero make a time of day without a date; all zero is midnight without a
// date, which nothing tells apart from "unset" (result sets mark NULL apart).

#include <cstdint>
#include <type_traits>

#include "platform/core/win_types.h"

// Flags of AppendDateTimeText.
inline constexpr unsigned kDateTimeOmitZeroTime = 0x4; // a date at 00:00:00.000000 is written without a time
inline constexpr unsigned kDateTimeNoSeconds = 0x8;    // the time picture's seconds are left out
inline constexpr unsigned kDateTimeAppend = 0x10;      // append; without it the text is replaced
inline constexpr unsigned kDateTimeFraction = 0x20;    // write the fraction of the second, trailing zeros trimmed

struct SDateTime {
    std::uint32_t low = 0;
    std::uint32_t high = 0;

    // Field widths and places within the 64-bit value.
    static constexpr unsigned kYearShift = 50;
    static constexpr std::uint64_t kYearMask = 0x3FFF;
    static constexpr unsigned kMonthShift = 46;
    static constexpr std::uint64_t kMonthMask = 0xF;
    static constexpr unsigned kDayShift = 41;
    static constexpr std::uint64_t kDayMask = 0x1F;
    static constexpr unsigned kHourShift = 36;
    static constexpr std::uint64_t kHourMask = 0x1F;
    static constexpr unsigned kMinuteShift = 30;
    static constexpr std::uint64_t kMinuteMask = 0x3F;
    static constexpr unsigned kSecondShift = 24;
    static constexpr std::uint64_t kSecondMask = 0x3F;
    static constexpr std::uint64_t kTicksMask = 0xFFFFFF;
    // The microseconds SetTime takes are masked to this width, as they were
    // when the fraction was held in microseconds.
    static constexpr unsigned kMicrosecondMask = 0xFFFFF;

    static constexpr unsigned kMaxYear = static_cast<unsigned>(kYearMask);
    static constexpr unsigned kTicksPerMicrosecond = 10;
    static constexpr unsigned kTicksPerSecond = 10'000'000;

    // Each time field is masked to its width; a year above kMaxYear leaves
    // the value without a date (see SetDate).
    static constexpr SDateTime Make(unsigned year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                                    unsigned second = 0, unsigned microsecond = 0) noexcept {
        SDateTime value;
        value.SetDate(year, month, day);
        value.SetTime(hour, minute, second, microsecond);
        return value;
    }

    constexpr std::uint64_t Value() const noexcept {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    }
    constexpr void Clear() noexcept {
        low = 0;
        high = 0;
    }

    constexpr unsigned Year() const noexcept {
        return Field(kYearShift, kYearMask);
    }
    constexpr unsigned Month() const noexcept {
        return Field(kMonthShift, kMonthMask);
    }
    constexpr unsigned Day() const noexcept {
        return Field(kDayShift, kDayMask);
    }
    constexpr unsigned Hour() const noexcept {
        return Field(kHourShift, kHourMask);
    }
    constexpr unsigned Minute() const noexcept {
        return Field(kMinuteShift, kMinuteMask);
    }
    constexpr unsigned Second() const noexcept {
        return Field(kSecondShift, kSecondMask);
    }
    // The fraction of the second in units of 100 nanoseconds.
    constexpr unsigned Ticks() const noexcept {
        return Field(0, kTicksMask);
    }
    // The fraction of the second in whole microseconds (the 100-ns digit cut).
    constexpr unsigned Microsecond() const noexcept {
        return Ticks() / kTicksPerMicrosecond;
    }

    // Replaces the date fields, month and day masked to their widths. A year
    // above kMaxYear is refused rather than wrapped into another year:
    // returns false and leaves the value unchanged.
    constexpr bool SetDate(unsigned year, unsigned month, unsigned day) noexcept {
        if (year > kMaxYear) {
            return false;
        }
        constexpr std::uint64_t kTimeBits = (std::uint64_t{1} << kDayShift) - 1;
        Assign((Value() & kTimeBits) | (std::uint64_t{year} << kYearShift) | ((month & kMonthMask) << kMonthShift) |
               ((day & kDayMask) << kDayShift));
        return true;
    }
    // Replaces the time fields, each masked to its width.
    constexpr void SetTime(unsigned hour, unsigned minute, unsigned second, unsigned microsecond) noexcept {
        constexpr std::uint64_t kDateBits = ~((std::uint64_t{1} << kDayShift) - 1);
        Assign((Value() & kDateBits) | ((hour & kHourMask) << kHourShift) | ((minute & kMinuteMask) << kMinuteShift) |
               ((second & kSecondMask) << kSecondShift) | ((microsecond & kMicrosecondMask) * kTicksPerMicrosecond));
    }
    // Replaces the fraction of the second (100-ns units), masked to its width.
    constexpr void SetTicks(unsigned ticks) noexcept {
        Assign((Value() & ~kTicksMask) | (ticks & kTicksMask));
    }

    // Milliseconds become ticks; the day of the week is ignored. A year above
    // kMaxYear leaves the value without a date.
    void FromSystemTime(const SYSTEMTIME& time) noexcept;
    // Today's local date at 00:00:00.
    void SetToday() noexcept;
    // Every field unpacked; milliseconds = microseconds / 1000, day of the
    // week 0.
    void ToSystemTime(SYSTEMTIME& time) const noexcept;

    // The OLE date, whole seconds (milliseconds are dropped). 0.0 for every
    // value before 1899-12-31 00:00:00 (time-only values included) and for a
    // value that is no valid date.
    double ToOleDate() const noexcept;
    // Reads an OLE date; milliseconds 1-999 of it are kept, otherwise the
    // time is rounded to the nearest second. A date with whole days 0 gives a
    // time-only value. Returns false, leaving the value cleared, for NaN,
    // infinity and dates outside 100-01-01..9999-12-31.
    bool FromOleDate(double ole_date) noexcept;

    // The unsigned 64-bit order: chronological, every time-only value before
    // every dated one.
    constexpr bool Less(const SDateTime& other) const noexcept {
        return high != other.high ? high < other.high : low < other.low;
    }
    constexpr bool HasDate() const noexcept {
        return (Value() >> kDayShift) != 0;
    }
    constexpr bool HasTime() const noexcept {
        return (Value() & ((std::uint64_t{1} << kDayShift) - 1)) != 0;
    }
    // The futures month letter (F G H J K M N Q U V X Z for January to
    // December), 0 for any other month.
    char16_t MonthCode() const noexcept;

    // Reads a date, optionally followed by a time of day after a blank, as a
    // user types it (see ParseDateText for the date forms, ParseTimeOfDay for
    // the time). Only the first 63 characters are read. A designator AM or PM
    // at the end moves the hour to the 24-hour clock. Returns false, leaving
    // the value cleared, when no date can be read; when the date is read but
    // the time after it is not, returns true with the date alone. A null text
    // counts as empty.
    bool Parse(const char16_t* text) noexcept;

    friend constexpr bool operator==(const SDateTime& a, const SDateTime& b) noexcept {
        return a.low == b.low && a.high == b.high;
    }

private:
    constexpr unsigned Field(unsigned shift, std::uint64_t mask) const noexcept {
        return static_cast<unsigned>((Value() >> shift) & mask);
    }
    constexpr void Assign(std::uint64_t value) noexcept {
        low = static_cast<std::uint32_t>(value);
        high = static_cast<std::uint32_t>(value >> 32);
    }
};

static_assert(sizeof(SDateTime) == 8, "SDateTime is one 64-bit word");
static_assert(std::is_trivially_copyable_v<SDateTime>, "SDateTime is copied as plain memory");
static_assert(std::is_standard_layout_v<SDateTime>, "SDateTime keeps its low word first");

// Reads hours, minutes, seconds and a fraction of the second in that order
// into a time-only value. Before each number every character that is not a
// decimal digit is skipped, so "12:30", "12.30.45", "7:05:09.25 PM" and
// "T12:30:45,123" are all read (the designator is not looked at). Hours,
// minutes and seconds take at most 2 digits, the fraction at most 7 (".5" is
// 5000000 ticks, half a second); missing fields are 0. Returns false, leaving the value
// cleared, for an hour above 23 or a minute or second above 59. A null text
// counts as empty, which reads as midnight.
bool ParseTimeOfDay(SDateTime& value, const char16_t* text) noexcept;

// Writes a date and time as text into `text`, a NUL-terminated buffer of
// `capacity` units holding `length` characters, and returns the new length.
// Never writes past capacity-1 characters and always leaves the NUL.
//
// The date, when `date_format` is not null and the value has a date, uses the
// date picture (an empty picture is the short date); when the picture's text
// does not fit, "YYYY-MM-DD" is written instead (a year above 9999 with all
// its digits). A picture beginning with 'F' gets the futures month letter as
// its first character ("Fyy" gives "Z24" for December 2024). The time, when
// `time_format` is not null, uses the time picture (an empty one is the
// default "h:mm:ss tt") after a blank, or directly after the date when the
// picture begins with 'T'; when it cannot be written, "H:M:S" unpadded. A time
// picture ending in 'f' has the 'f' replaced by the six-digit fraction of the
// second, seven digits when the 100-ns digit is not zero; kDateTimeFraction
// writes the fraction (up to seven digits) in any case, without trailing zeros
// (and without the point when nothing remains). The fraction goes
// before an AM/PM designator: "1:15:00.25 PM".
int AppendDateTimeText(char16_t* text, int length, int capacity, const SDateTime& value, const char16_t* date_format,
                       const char16_t* time_format, unsigned flags) noexcept;
