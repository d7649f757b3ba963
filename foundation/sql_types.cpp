#include "foundation/sql_types.h"

#include "foundation/string_functions.h"

namespace {

struct SSqlTypeValue {
    const char16_t* name;
    DSV_TYPE type;
};

// Searched in order, so that where one name begins another ("DATE" and
// "DATETIME", "CHAR" and "CHARACTER") the character after the prefix decides.
const SSqlTypeValue SQL_TYPE_VALUE_TABLE[] = {
    // Dates and times.
    {u"DATE", DSV_DATETIME},
    {u"TIME", DSV_DATETIME},
    {u"DATETIME", DSV_DATETIME},
    {u"SMALLDATETIME", DSV_DATETIME},
    {u"TIMESTAMP", DSV_DATETIME},
    // Text.
    {u"CHAR", DSV_TEXT},
    {u"CHARACTER", DSV_TEXT},
    {u"VARCHAR", DSV_TEXT},
    {u"VARCHAR2", DSV_TEXT},
    {u"CLOB", DSV_TEXT},
    {u"TEXT", DSV_TEXT},
    {u"GRAPHIC", DSV_TEXT},
    {u"VARGRAPHIC", DSV_TEXT},
    {u"NCHAR", DSV_TEXT},
    {u"NVARCHAR", DSV_TEXT},
    {u"STRING", DSV_TEXT},
    // Numbers with a fraction.
    {u"NUMBER", DSV_DOUBLE},
    {u"DOUBLE", DSV_DOUBLE},
    {u"FLOAT", DSV_DOUBLE},
    {u"NUMERIC", DSV_DOUBLE},
    {u"DECIMAL", DSV_DOUBLE},
    {u"MONEY", DSV_DOUBLE},
    {u"REAL", DSV_DOUBLE},
    // Integers.
    {u"INT", DSV_INT},
    {u"INTEGER", DSV_INT},
    {u"SMALLINT", DSV_INT},
    {u"BIGINT", DSV_INT64},
    // Bytes.
    {u"BLOB", DSV_BINARY},
    {u"BINARY", DSV_BINARY},
};
static_assert(sizeof(SQL_TYPE_VALUE_TABLE) / sizeof(SQL_TYPE_VALUE_TABLE[0]) == 29);

bool EndsTypeName(char16_t ch) {
    return ch == u'\0' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u' ' || ch == u'(';
}

} // namespace

DSV_TYPE SqlTypeToValueType(const char16_t* type_name) {
    if (!type_name) {
        return DSV_NONE;
    }
    for (const SSqlTypeValue& row : SQL_TYPE_VALUE_TABLE) {
        // A matching prefix guarantees the text is at least as long as the
        // name, so the character after it can be read.
        if (HasPrefixNoCase(row.name, type_name) && EndsTypeName(type_name[TextLength(row.name)])) {
            return row.type;
        }
    }
    return DSV_NONE;
}
