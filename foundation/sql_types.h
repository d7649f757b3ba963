#pragma once
// The value types of result-set cells and the mapping from the SQL type names
// that catalogs and scripts spell out to those value types.

#include <cstdint>

// Value types of result-set cells; the numbers are stored in column
// descriptors and cell records.
enum DSV_TYPE : std::int32_t {
    DSV_NONE = 0,       // no value
    DSV_TEXT_FIXED = 1, // wide text a back end could not convert; shown in red
    DSV_TEXT = 2,       // wide text
    DSV_INT = 3,        // 32-bit integer
    DSV_INT64 = 4,      // 64-bit integer
    DSV_DOUBLE = 5,     // IEEE double
    DSV_DATETIME = 6,   // SDateTime
    DSV_BINARY = 7,     // byte string
    // Each value carries its own type (one of 1-7): a column of a database
    // that keeps every value in a class of its own, whatever the column was
    // declared as, once it turned out to hold values of several.
    DSV_VARIANT = 8,
};

// The value type of an SQL type name such as "varchar2(30)" or "INT": the
// first known name that begins the text (ignoring case) and is followed by
// white space, '(' or the end. DSV_NONE for an unknown name or a null text.
DSV_TYPE SqlTypeToValueType(const char16_t* type_name);
