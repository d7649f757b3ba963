#pragma once
// The clock, calendar and date/time text functions the program's logic calls
// by their platform names, with the platform's meanings: system time records,
// file times, OLE dates (the spreadsheet date), parsing a typed date and the
// date and time pictures. Text uses one fixed locale, English (United
// States): month/day/year order, English month and day names, "AM"/"PM".
// All functions are thread-safe; none allocates on the heap.

#include <cstdint>
#include <string_view>

#include "platform/core/win_types.h"

// ---- Calendar ---------------------------------------------------------------

// Proleptic Gregorian calendar throughout.
bool IsLeapYear(int year) noexcept;
// 0 for a month outside 1-12.
int DaysInMonth(int year, int month) noexcept;
bool IsValidDate(int year, int month, int day) noexcept;
// 0 = Sunday ... 6 = Saturday, for any valid date.
int DayOfWeek(int year, int month, int day) noexcept;

// ---- Clock ------------------------------------------------------------------------

// Now, as local time (the process's time zone, TZ) or as UTC.
void GetLocalTime(SYSTEMTIME* time) noexcept;
void GetSystemTime(SYSTEMTIME* time) noexcept;

// ---- File times ------------------------------------------------------------------

// Fails (false, output untouched) on a null pointer or a field out of range:
// year 1601-30827, month 1-12, a day the month has, hour < 24, minute and
// second < 60, milliseconds < 1000. The day of the week is ignored.
bool SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time) noexcept;
// Fails when the value has its top bit set (beyond year 30828). The day of
// the week is computed.
bool FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time) noexcept;
// Shift between UTC and local time with the time zone rules in force at that
// instant (daylight saving included). A local time that does not exist or
// exists twice (the hours around a daylight-saving change) is mapped with one
// of the two offsets around it. Fail when the C library cannot convert the
// instant or the result leaves the FILETIME range.
bool FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) noexcept;
bool LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) noexcept;

// ---- OLE dates ------------------------------------------------------------------

// An OLE date counts days since 1899-12-30 00:00; the fraction is the time of
// day. For negative values the integer part (truncated toward zero) is the
// day and the fraction, taken as positive, is still the time of day: -1.25 is
// 1899-12-29 06:00 and -0.25 is 1899-12-30 06:00, the same as 0.25. Valid
// dates run from 100-01-01 to 9999-12-31.

// Milliseconds are ignored (the result has whole seconds). Fails (false,
// output untouched) on a null pointer, a year outside 100-9999, a date the
// calendar does not have, hour > 23, minute or second > 59.
bool SystemTimeToVariantTime(const SYSTEMTIME* system_time, double* ole_date) noexcept;
// Rounds to the nearest second, carrying into the next day (a value just
// before midnight gives the next day's 00:00:00); milliseconds are always 0
// and the day of the week is set. Fails (false, output untouched) on a null
// pointer, NaN or infinity, or a date outside 100-01-01..9999-12-31 after
// rounding.
bool VariantTimeToSystemTime(double ole_date, SYSTEMTIME* system_time) noexcept;

// Reads a date as a user of the English (United States) locale types it and
// gives it as an OLE date. Leading and trailing white space is ignored; case
// does not matter. Date forms (year, month and day are all required):
//   1/5/2024  1-5-2024  1.5.2024   month, day, year
//   2024-01-05  2024/01/05         year, month, day (a year of 3 or 4 digits first)
//   5-Jan-2024  5 Jan 2024         day, month name, year
//   Jan 5, 2024  January 5 2024    month name, day, year
// Month names are the English names or their three-letter abbreviations
// ("Sept" too). A year of one or two digits means 2000-2029 for 0-29 and
// 1930-1999 for 30-99. An optional time follows the date after white space
// (a comma may precede it): "12:30", "12:30:45", "12:30:45.5", "1:15 PM",
// "3 PM"; the designator is AM, PM, A or P, after the time with or without a
// blank. A time alone gives the day 0 (1899-12-30) plus the time. Fails
// (false, ole_date untouched) for anything else, a date the calendar does not
// have (2023-02-29, month 13), a time field out of range, or a year outside
// 100-9999.
bool ParseDateText(std::u16string_view text, double& ole_date) noexcept;

// ---- Date and time pictures -------------------------------------------------------

// The date picture elements: d (day), dd (day, two digits), ddd (Mon),
// dddd (Monday), M, MM, MMM (Jan), MMMM (January), y (year in century, no
// leading zero), yy (two digits), yyy or longer (all four digits), g or gg
// ("A.D."). Text between single quotes is copied as it stands, '' writing a
// quote; every other character is copied. A null picture is the short date
// "M/d/yyyy"; an empty one gives empty text. The day of the week comes from
// the date, not from wDayOfWeek.
// Writes into `out` (room for `room` units, the NUL included) and returns the
// units written including the NUL. Returns 0, with out[0] = NUL when room > 0,
// when the text does not fit or the date is invalid (year 1-9999, month 1-12,
// a day the month has).
int FormatDatePicture(const SYSTEMTIME& time, const char16_t* picture, char16_t* out, int room) noexcept;

// The time picture elements: h, hh (12-hour clock), H, HH (24-hour), m, mm,
// s, ss, t ("A"/"P"), tt ("AM"/"PM"); a doubled letter pads to two digits.
// Quoted text and other characters as for dates; a trailing 'f' is copied,
// which callers use as a marker for the fraction of the second. A null
// picture is "h:mm:ss tt". With `no_seconds`, every seconds element is left
// out together with what stands between it and the element before it
// ("h:mm:ss tt" gives "1:15 PM"). Only the time fields are checked (hour < 24,
// minute and second < 60, milliseconds < 1000); the date fields may be zero.
// Result and failure as for FormatDatePicture.
int FormatTimePicture(const SYSTEMTIME& time, const char16_t* picture, bool no_seconds, char16_t* out,
                      int room) noexcept;
