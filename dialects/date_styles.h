#pragma once
// The date styles a user chooses for dates written into SQL ("DateFormatExport"
// of the scripting options, and the style argument of FormatDateTimeLiteral).
// A style indexes DATE_STYLE_TABLE; the row names the date and time pictures
// of the value formatting tables and, for dialects that write conversion
// functions, two pairs of server-side masks (the first pair in the form of
// to_date, the second in the form of a FORMAT phrase).

#include "platform/core/tw_types.h"

struct SDateStyle {
    int StyleId;
    int DateFormat; // index of the date format table (GetDateFormatEntry)
    int TimeFormat; // index of the time format table (GetTimeFormatEntry)
    const char16_t* DisplayPattern;
    const char16_t* DateMask;
    const char16_t* TimeMask;
    const char16_t* DateMask2;
    const char16_t* TimeMask2;
};

inline constexpr int DATE_STYLE_COUNT = 13;  // real styles 0-12
inline constexpr int DATE_STYLE_DEFAULT = 3; // "yyyy-mm-dd hh:mm:ss", what style -1 asks for
inline constexpr int DATE_STYLE_USE_DEFAULT = -1;

// 13 styles and an empty row (date format 0) that ends the list.
extern const SDateStyle DATE_STYLE_TABLE[DATE_STYLE_COUNT + 1];

// The row of a style: -1 (and any other negative style, which only broken
// settings produce) gives the default style, 13 and above the empty row.
const SDateStyle& GetDateStyle(int style);
