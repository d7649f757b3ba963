// Names written into SQL by the families whose servers read a bare name by
// rules of their own: "#" starts a comment on one, "@" a variable on
// another (and a leading "@" one on SQL Server and Sybase, where a
// leading "#" names a temporary table either way), "$" may not start a
// name, reserved words no keyword table marks, one server folds a bare name
// to upper case and another to lower case, and some take only ASCII letters bare. A
// name is written bare only where its server reads the bare name as exactly
// that name; otherwise it is quoted whole. Each name goes through what the
// object commands use: the quoting itself, Select *, Drop, the grant to
// PUBLIC and the switch to a database of that name.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "dbaccess/testing/fake_db_command.h"
#include "dialects/create_scriptor.h"
#include "dialects/object_script.h"
#include "dialects/sql_scriptor.h"
#include "dialects/tests/catalog_test_support.h"
#include "platform/core/text_case.h"
#include "tests/support/utf_text.h"

namespace name_quoting_test {

using catalog_test::ExecutedTexts;
using catalog_test::MakeObject;

// The families, in the columns of the table below.
enum EFamily { kMySql, kPostgreSql, kVertica, kHive, kDb2, kInformix, kTeradata, kSqlServer, kSybase, kFamilyCount };

struct SFamily {
    const char* name;
    DBMS_TYPE type;
    char16_t quote;
    // The statement that switches to a database, before the name; null
    // where the switch writes no name (DB2 sets a string, PostgreSQL a path).
    const char16_t* switch_prefix;
};
const SFamily kFamilies[kFamilyCount] = {
    {"mysql", DBMS_MYSQL, u'`', u"USE "},
    {"postgresql", DBMS_POSTGRESQL, u'"', nullptr},
    {"vertica", DBMS_VERTICA, u'"', u"SET SEARCH_PATH TO "},
    {"hive", DBMS_HIVE, u'`', u"USE "},
    {"db2", DBMS_DB2_LUW, u'"', nullptr},
    {"informix", DBMS_INFORMIX, u'"', nullptr},
    {"teradata", DBMS_TERADATA, u'"', u"DATABASE "},
    {"sqlserver", DBMS_SQL_SERVER, u'[', u"USE "},
    // Its switch runs inside the quoted-identifier settings it turns on.
    {"sybase", DBMS_SYBASE_ASE, u'"', nullptr},
};

struct SNameRow {
    const char* label;
    std::u16string name;
    // Per family (EFamily order): the name is written quoted.
    bool quoted[kFamilyCount];
};

std::u16string Quoted(std::u16string_view name, char16_t quote) {
    const char16_t close = quote == u'[' ? u']' : quote;
    std::u16string out(1, quote);
    for (const char16_t ch : name) {
        out += ch;
        if (ch == close) {
            out += ch;
        }
    }
    out += close;
    return out;
}

// `text` holds `written` and no identifier character follows it, so a bare
// name is not the start of a longer one.
bool HoldsWhole(std::u16string_view text, std::u16string_view written) {
    for (std::size_t at = text.find(written); at != std::u16string_view::npos; at = text.find(written, at + 1)) {
        const std::size_t end = at + written.size();
        if (end == text.size() || !(IsAlphaNumericChar(text[end]) || text[end] == u'_' || text[end] == u'$' ||
                                    text[end] == u'#' || text[end] == u'@')) {
            return true;
        }
    }
    return false;
}

TEST(NameQuoting, EachFamilyWritesANameBareOnlyWhereItsServerReadsItSo) {
    const std::u16string long_name(130, u'n');
    // clang-format off
    const SNameRow kNames[] = {
        //                                                    mysql  pg     vert   hive   db2    ifx    td     mssql  sybase
        {"hash_lower",       u"victim#x",                    {true,  true,  true,  true,  true,  true,  false, false, false}},
        {"hash_upper",       u"VICTIM#X",                    {true,  true,  true,  true,  false, true,  false, false, false}},
        {"at_sign",          u"a@b",                         {true,  true,  true,  true,  true,  true,  true,  false, false}},
        {"at_sign_upper",    u"A@B",                         {true,  true,  true,  true,  false, true,  true,  false, false}},
        {"dollars_around",   u"$x$",                         {true,  true,  true,  true,  true,  true,  false, true,  true}},
        {"dollar_inside",    u"x$1",                         {false, false, false, true,  true,  false, false, false, false}},
        {"underscore_first", u"_x",                          {false, false, false, true,  true,  false, false, false, false}},
        {"digit_first",      u"2x",                          {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"dot",              u"a.b",                         {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"comma",            u"a,b",                         {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"parenthesis",      u"a)b",                         {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"apostrophe",       u"it's",                        {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"double_quote",     u"a\"b",                        {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"backquote",        u"a`b",                         {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"blank",            u"Sales Dept",                  {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"dashes_blank",     u"a-- b",                       {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"block_comment",    u"a/*b",                        {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"injection",        u"x; DROP TABLE victim; --",    {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"non_ascii_lower",  u"gr\u00F6\u00DFe",             {false, false, false, true,  true,  true,  true,  false, false}},
        {"lower",            u"orders",                      {false, false, false, false, true,  false, false, false, false}},
        {"upper",            u"ORDERS",                      {false, true,  false, false, false, true,  false, false, false}},
        {"mixed",            u"Orders",                      {false, true,  false, false, true,  true,  false, false, false}},
        {"reserved_word",    u"select",                      {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"long",             long_name,                      {false, false, false, false, true,  false, false, false, false}},
        {"at_first",         u"@at",                         {true,  true,  true,  true,  true,  true,  true,  true,  true}},
        {"hash_first",       u"#tmp",                        {true,  true,  true,  true,  true,  true,  false, false, false}},
        {"reserved_unmarked", u"percent",                    {false, false, false, false, true,  false, false, true,  false}},
    };
    // clang-format on
    for (int family = 0; family < kFamilyCount; ++family) {
        const SFamily& f = kFamilies[family];
        SCOPED_TRACE(f.name);
        for (const SNameRow& row : kNames) {
            SCOPED_TRACE(row.label);
            const std::u16string expected = row.quoted[family] ? Quoted(row.name, f.quote) : row.name;
            const auto dialect = CreateScriptor(f.type);
            ASSERT_NE(dialect, nullptr);
            dialect->VersionLevel = 1;
            EXPECT_EQ(U8(dialect->QuoteIdentifier(row.name, u'\0').View()), U8(expected));

            // The owner as the dialect writes it; its own row of the table
            // says how that is.
            const SDbObject table = MakeObject(u"Sales", u"Sales", row.name.c_str(), OBJ_TABLE);
            const std::u16string qualified = dialect->QuoteIdentifier(u"Sales", u'\0').ToStdString() + u"." + expected;
            CString select;
            ASSERT_TRUE(dialect->BuildSelectScript(select, table)) << U8(dialect->GetNameFault());
            EXPECT_TRUE(HoldsWhole(select.View(), qualified)) << U8(select);
            CString drop;
            ASSERT_TRUE(dialect->BuildActionPart(drop, nullptr, table, SCRIPT_DROP | SCRIPT_WITH_OWNER));
            EXPECT_TRUE(HoldsWhole(drop.View(), qualified)) << U8(drop);
            CString grant;
            ASSERT_TRUE(dialect->BuildPublicGrant(grant, nullptr, table, SCRIPT_WITH_OWNER));
            EXPECT_TRUE(HoldsWhole(grant.View(), qualified)) << U8(grant);

            if (f.switch_prefix != nullptr) {
                CFakeDbCommand command(f.type);
                dialect->SetCurrentDatabase(&command, row.name.c_str());
                ASSERT_FALSE(ExecutedTexts(command).empty());
                EXPECT_EQ(ExecutedTexts(command).back(), U8(std::u16string(f.switch_prefix) + expected));
            }
        }
    }
}

} // namespace name_quoting_test
