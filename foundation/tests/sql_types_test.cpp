/*
 * Checks how an SQL type name is mapped to a value type: the name is compared ignoring case, must
 * stand at the very start of the text and end as a whole word, and gives DSV_NONE when it is
 * unknown, empty or null.
 */
#include "foundation/sql_types.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlTypes, TypeNamesMapToValueTypes) {
    struct Case {
        const char16_t* type_name;
        DSV_TYPE expected;
    };
    const Case kCases[] = {
        {u"varchar2(30)", DSV_TEXT},
        {u"VARCHAR", DSV_TEXT},
        {u"character varying", DSV_TEXT},
        {u"CHARSET", DSV_NONE}, // a longer word is not the type
        {u"DATETIME", DSV_DATETIME},
        {u"date", DSV_DATETIME},
        {u"TIMESTAMP(6) WITH TIME ZONE", DSV_DATETIME},
        {u"INTERVAL", DSV_NONE},
        {u"INT", DSV_INT},
        {u"integer\t", DSV_INT},
        {u"bigint", DSV_INT64},
        {u"NUMBER(10,2)", DSV_DOUBLE},
        {u"numeric\r\n", DSV_DOUBLE},
        {u"double precision", DSV_DOUBLE},
        {u"BLOB", DSV_BINARY},
        {u"binary(16)", DSV_BINARY},
        {u"VARBINARY", DSV_NONE},
        {u" INT", DSV_NONE}, // the name must start the text
        {u"", DSV_NONE},
        {nullptr, DSV_NONE},
    };
    for (const auto& c : kCases) {
        // A u16string cannot be built from a null pointer, so that case gets a fixed label.
        SCOPED_TRACE(c.type_name ? testing::PrintToString(std::u16string(c.type_name)) : "null");
        EXPECT_EQ(SqlTypeToValueType(c.type_name), c.expected);
    }
}

} // namespace
