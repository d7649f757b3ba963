#pragma once
// Reading the values of catalog query rows whatever type the driver gives
// them: servers describe computed columns of their catalog queries with
// types of their own choosing (a row count as a 64-bit number, a text
// literal as text, a date as a date), so the dialects that read object
// lists over ODBC read each value in the form they need and accept any
// form that holds it. Private to the dialects of the server families.

#include <cmath>
#include <cstdint>

#include "dbaccess/db_command.h"
#include "foundation/string_functions.h"
#include "platform/core/c_string.h"
#include "platform/core/text_case.h"

namespace catalog_values {

// The value as text: a text as it is, a number as its digits; "" for NULL.
inline CString Text(CDbCommand& command, int column) {
    if (command.IsNull(column)) {
        return CString();
    }
    try {
        return command.GetAsString(column);
    } catch (const DBException&) {
    }
    CString digits;
    try {
        AppendInt64(digits, command.GetAsInt64(column));
    } catch (const DBException&) {
    }
    return digits;
}

// The value as a double (a date-time as an OLE date, a text of digits
// parsed); `if_none` for NULL and for anything that holds no number.
inline double Number(CDbCommand& command, int column, double if_none) {
    if (command.IsNull(column)) {
        return if_none;
    }
    try {
        return command.GetAsDouble(column);
    } catch (const DBException&) {
    }
    try {
        const CString text = command.GetAsString(column);
        const char16_t* start = SkipBlanks(text.GetString());
        if (*start == u'-' || IsDecimalDigit(*start)) {
            return ParseNumber(start);
        }
    } catch (const DBException&) {
    }
    return if_none;
}

// The whole part of the value, clamped to the int range; `if_none` as above.
inline std::int32_t WholeNumber(CDbCommand& command, int column, std::int32_t if_none) {
    const double value = Number(command, column, std::nan(""));
    if (std::isnan(value)) {
        return if_none;
    }
    if (value <= static_cast<double>(INT32_MIN)) {
        return INT32_MIN;
    }
    if (value >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace catalog_values
