#pragma once
// Date-times kept as the server's own text. A server's date, time or
// timestamp can hold values no SDateTime holds (PostgreSQL's infinities, its
// years before Christ, its 24:00:00, MariaDB's times beyond a day or below
// zero, its zero dates, an offset from UTC): the back ends keep every value
// of such a column as the text the server wrote, which the server reads back
// as the same value. The ones an SDateTime holds exactly are still shown and
// exported to workbooks as date-times.

#include <string_view>

#include "foundation/date_time.h"

// Reads the ISO forms a server writes, "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS"
// and "HH:MM:SS", each time with up to seven fraction digits after a point,
// into a date-time (a time alone has no date). False, leaving `value`
// cleared, for any other text and for a value an SDateTime does not hold as
// written: year 0, a month or day out of its range, an hour above 23, a
// fraction of more than seven digits, an era, an offset or anything after.
bool ReadExactDateTimeText(std::u16string_view text, SDateTime& value);

// True for a text in a server's own date-time form, which the server is left
// to judge: digits in ISO order ("2024-02-29", "0044-03-15 BC") or of a time
// ("24:00:00", "838:59:59"), either after a sign, or an infinity. A date in
// the user's form ("2/29/2024") and any other word are not.
bool IsServerDateTimeForm(std::u16string_view text);

// PostgreSQL's driver writes these in place of the values it cannot parse
// (the infinities) or hold (-infinity of a timestamp, as a year 9999 before
// Christ, which no PostgreSQL timestamp reaches). True when `text` may be
// one of them: the value is then read again to tell.
bool IsPgDriverStandIn(std::u16string_view text);
// The infinity the value is when the driver's reading of it as a number
// (`number`) is one: "infinity" or "-infinity"; null for a finite reading.
const char16_t* PgInfinityText(double number);
