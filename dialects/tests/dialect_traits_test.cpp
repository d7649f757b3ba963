#include "dialects/dialect_traits.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/sql_scriptor.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

// Words the splitters hand to IsBatchSeparator; each family accepts some.
const char16_t* const kSeparatorProbes[] = {u";", u"GO", u"go", u"/", u"//", u"GOTO", u"$$"};

// One row per family: the capability word as the number the family has
// always answered with, the identifier quote pair at version level 1 and at
// level 0, the substitution-variable markers (both pairs), the prefix of
// local variables in generated scripts, and the words that end a statement
// or batch (before any script line changed a delimiter).
struct SFamilyRow {
    const char* name;
    DBMS_TYPE type;
    std::uint32_t capabilities;
    const char16_t* quote_pair;
    const char16_t* quote_pair_level_zero;
    const char16_t* subst_open;
    const char16_t* subst_close;
    const char16_t* subst_open2;
    const char16_t* subst_close2;
    const char16_t* variable_prefix;
    std::vector<std::u16string> separators;
};

TEST(DialectTraits, EachFamilyAnswersFromItsRecord) {
    // clang-format off
    const SFamilyRow kFamilies[] = {
        // name          type               capabilities quotes level 0  subst        second pair  prefix separators
        {"sql_server",   DBMS_SQL_SERVER,   0x10630077, u"[]",   u"\"\"", u"$(", u")", u"",   u"",  u"@",  {u"GO", u"go"}},
        {"sybase_ase",   DBMS_SYBASE_ASE,   0x10620077, u"\"\"", u"\"\"", u"$(", u")", u"",   u"",  u"@",  {u"GO", u"go"}},
        {"sql_anywhere", DBMS_SQL_ANYWHERE, 0x10422006, u"[]",   u"\"\"", u"$(", u")", u"",   u"",  u"@",  {u"GO", u"go"}},
        {"oracle",       DBMS_ORACLE,       0x10622010, u"\"\"", u"\"\"", u"&",  u"",  u"$(", u")", u"l_", {u";", u"/"}},
        {"db2",          DBMS_DB2_LUW,      0x10022010, u"\"\"", u"\"\"", u"$(", u")", u"",   u"",  u"l_", {u";"}},
        {"mysql",        DBMS_MYSQL,        0x400014,   u"``",   u"``",   u"$(", u")", u"",   u"",  u"@",  {u";"}},
        {"vertica",      DBMS_VERTICA,      0x400014,   u"\"\"", u"\"\"", u"$(", u")", u"",   u"",  u"",   {u";"}},
        {"postgresql",   DBMS_POSTGRESQL,   0x410014,   u"\"\"", u"\"\"", u"$(", u")", u"",   u"",  u"l_", {u";"}},
        {"informix",     DBMS_INFORMIX,     0x5,        u"\"\"", u"\"\"", u"$(", u")", u"",   u"",  u"l_", {u";"}},
        {"teradata",     DBMS_TERADATA,     0x420014,   u"\"\"", u"\"\"", u"$(", u")", u"",   u"",  u"l_", {u";"}},
        {"hive",         DBMS_HIVE,         0x10000014, u"``",   u"``",   u"$(", u")", u"",   u"",  u"@",  {u";"}},
        {"odbc",         DBMS_ODBC,         0x80000,    u"\"\"", u"\"\"", u"$(", u")", u"",   u"",  u"l_", {u";"}},
    };
    // clang-format on
    for (const SFamilyRow& c : kFamilies) {
        SCOPED_TRACE(c.name);
        const auto dialect = CreateScriptor(c.type);
        ASSERT_NE(dialect, nullptr);
        dialect->VersionLevel = 1;
        for (int bit_index = 0; bit_index < 32; ++bit_index) {
            const DWORD bit = DWORD{1} << bit_index;
            EXPECT_EQ(dialect->HasCapability(bit), (c.capabilities & bit) != 0) << "capability 0x" << std::hex << bit;
        }
        EXPECT_EQ(U8(dialect->GetDialectString(DIALECT_QUOTE_PAIR)), U8(c.quote_pair));
        EXPECT_EQ(U8(dialect->GetDialectString(DIALECT_SUBST_OPEN)), U8(c.subst_open));
        EXPECT_EQ(U8(dialect->GetDialectString(DIALECT_SUBST_CLOSE)), U8(c.subst_close));
        EXPECT_EQ(U8(dialect->GetDialectString(DIALECT_SUBST_OPEN2)), U8(c.subst_open2));
        EXPECT_EQ(U8(dialect->GetDialectString(DIALECT_SUBST_CLOSE2)), U8(c.subst_close2));
        EXPECT_EQ(U8(dialect->GetDialectString(DIALECT_VARIABLE_PREFIX)), U8(c.variable_prefix));
        for (const char16_t* probe : kSeparatorProbes) {
            const bool expected = std::find(c.separators.begin(), c.separators.end(), probe) != c.separators.end();
            EXPECT_EQ(dialect->IsBatchSeparator(probe), expected) << U8(probe);
        }
        dialect->VersionLevel = 0;
        EXPECT_EQ(U8(dialect->GetDialectString(DIALECT_QUOTE_PAIR)), U8(c.quote_pair_level_zero));
    }
}

} // namespace
