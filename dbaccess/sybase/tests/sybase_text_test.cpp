// The texts the Sybase back end composes without a library: MONEY values,
// type names, options, the server address, the password statement, the line
// of a message and the library folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "dbaccess/sybase/sybase_client.h"
#include "dbaccess/sybase/sybase_command.h"

namespace {

// Copies the units out of the CString, so the result is its own string and comparing it with a
// char16_t literal compares contents, not addresses.
std::u16string Text(const CString& text) {
    return std::u16string(text.View());
}

// The amount is a signed count of ten-thousandths, so -125000 reads -12.5000. Four digits always
// follow the point and no zero is put before it: 5 gives .0005. The smallest 64-bit amount has no
// positive counterpart in its type, so its row rules out a conversion that just negates the signed
// value.
TEST(SybaseTextTest, MoneyIsWrittenInTenThousandthsWithAPointBeforeTheLastFourDigits) {
    struct Case {
        std::int64_t amount;
        const char16_t* text;
    };
    const Case kCases[] = {
        {-125000, u"-12.5000"},
        {5, u".0005"},
        {-5, u"-.0005"},
        {0, u".0000"},
        {10000, u"1.0000"},
        {9999, u".9999"},
        {123456789, u"12345.6789"},
        // The high word carries the sign of the whole amount.
        {std::int64_t{1} << 32, u"429496.7296"},
        {std::numeric_limits<std::int64_t>::max(), u"922337203685477.5807"},
        {std::numeric_limits<std::int64_t>::min(), u"-922337203685477.5808"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(Text(SybaseMoneyText(c.amount)), c.text);
    }
}

// The amount is high * 2^32 + low, with only the high word signed. For -1 and 4294842296 that is
// -4294967296 + 4294842296 = -125000. Were the low word taken as signed, the row with high 0 and
// all low bits set would give -1 in place of 4294967295.
TEST(SybaseTextTest, MoneyAmountJoinsTheHighAndTheLowWord) {
    struct Case {
        ct::CS_INT high;
        ct::CS_UINT low;
        std::int64_t amount;
    };
    const Case kCases[] = {
        {0, 5, 5},
        {-1, 0xFFFFFFFFu - 124999u, -125000},
        {1, 0, std::int64_t{1} << 32},
        {0, 0xFFFFFFFFu, 0xFFFFFFFFll},
        {-1, 0xFFFFFFFFu, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(SybaseMoneyAmount(ct::CS_MONEY{c.high, c.low}), c.amount);
    }
}

// User type 19 stands here with both flags, because its name depends on the product: TEXT on ASE
// and LONG VARCHAR elsewhere. Numbers without a name of their own, zero and negative ones
// included, fall back to USER TYPE.
TEST(SybaseTextTest, TypeNamesFollowTheUserType) {
    struct Case {
        int user_type;
        bool not_ase;
        const char16_t* name;
    };
    const Case kCases[] = {
        {1, false, u"CHAR"},
        {2, false, u"VARCHAR"},
        {19, false, u"TEXT"},
        {19, true, u"LONG VARCHAR"},
        {35, false, u"UNIVARCHAR"},
        {43, true, u"BIGINT"},
        {44, true, u"UNSIGNED SMALLINT"},
        {45, true, u"UNSIGNED INT"},
        {46, true, u"UNSIGNED BIGINT"},
        {80, false, u"timestamp"},
        {189, false, u"BIGDATETIME"},
        {190, false, u"BIGTIME"},
        {0, false, u"USER TYPE"},
        {9, false, u"USER TYPE"},
        {-1, false, u"USER TYPE"},
        {100, false, u"USER TYPE"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.user_type);
        EXPECT_EQ(std::u16string(SybaseTypeNameOfUserType(c.user_type, c.not_ase)), c.name);
    }
}

TEST(SybaseTextTest, OptionValuesAreFoundByTheWholeKeyIgnoringCase) {
    // Long enough to show a value cut off by a fixed-size buffer. Both strings must outlive the
    // case table, which keeps only pointers into them.
    const std::u16string long_value(3000, u'h');
    const std::u16string long_options = u"HOSTNAME=" + long_value + u";APPNAME=x";
    struct Case {
        const char* name;
        const char16_t* options;
        const char16_t* key;
        const char16_t* value; // null: missing
    };
    const Case kCases[] = {
        {"plain", u"HOSTNAME=desk1", u"HOSTNAME", u"desk1"},
        {"any_case_trimmed", u"encrypt = yes ;HostName= desk 2 ", u"HOSTNAME", u"desk 2"},
        {"second", u"APPNAME=Tool;ENCRYPT=YES", u"ENCRYPT", u"YES"},
        {"empty_value", u"APPNAME=;ENCRYPT=YES", u"APPNAME", u""},
        {"not_inside_another_key", u"MYHOSTNAME=other", u"HOSTNAME", nullptr},
        {"not_in_a_value", u"APPNAME=HOSTNAME=x", u"HOSTNAME", nullptr},
        {"without_equals", u"HOSTNAME;APPNAME=a", u"HOSTNAME", nullptr},
        {"non_ascii", u"APPNAME=Größe ünd 名前", u"APPNAME", u"Größe ünd 名前"},
        {"apostrophe", u"APPNAME=O'Brien's", u"APPNAME", u"O'Brien's"},
        {"null_options", nullptr, u"HOSTNAME", nullptr},
        {"long_value_whole", long_options.c_str(), u"HOSTNAME", long_value.c_str()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<CString> value = SybaseOptionValue(c.options, c.key);
        // A missing key and an empty value are different answers: "APPNAME=" must give an empty
        // text, "HOSTNAME" without an equals sign must give none. The loop moves on here because
        // there is no value to read.
        if (c.value == nullptr) {
            EXPECT_FALSE(value.has_value());
            continue;
        }
        // An assertion that ends the test, since reading an empty optional on the next line would
        // be undefined.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(Text(*value), c.value);
    }
}

// Only a text with both a host and a port is turned into an address. A bare name such as SYBPROD
// and a port without a host give an empty text, which tells the caller that there is no direct
// address.
TEST(SybaseTextTest, AHostAndPortServerTextGivesTheAddressWithABlank) {
    struct Case {
        const char16_t* server;
        const char16_t* address;
    };
    const Case kCases[] = {
        {u"dbhost:5000", u"dbhost 5000"},
        {u"10.0.0.1:4100", u"10.0.0.1 4100"},
        {u"SYBPROD", u""},
        {u":5000", u""},
        {u"", u""},
    };
    for (const Case& c : kCases) {
        // The trace shows the length of the server text, which differs in each row: 11 is
        // dbhost:5000 and 5 is :5000.
        SCOPED_TRACE(Text(CString(c.server)).size());
        EXPECT_EQ(Text(SybaseServerAddress(CString(c.server))), c.address);
    }
}

// Each apostrophe is doubled on its own, even where two already stand together: o''k becomes
// o''''k, so the server reads back exactly the two that were typed. An empty password still yields
// a literal, '', and keeps its place in the argument list.
TEST(SybaseTextTest, ThePasswordStatementDoublesApostrophesInsideEachLiteral) {
    struct Case {
        const char16_t* old_password;
        const char16_t* new_password;
        const char16_t* statement;
    };
    const Case kCases[] = {
        {u"old", u"new", u"sp_password 'old', 'new'"},
        {u"it's", u"o''k", u"sp_password 'it''s', 'o''''k'"},
        // A password that tries to end the literal stays inside it.
        {u"x", u"y', 'z'; drop table t --", u"sp_password 'x', 'y'', ''z''; drop table t --'"},
        {u"", u"Größe", u"sp_password '', 'Größe'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Text(CString(c.statement)).size());
        EXPECT_EQ(Text(SybasePasswordStatement(CString(c.old_password), CString(c.new_password))), c.statement);
    }
}

TEST(SybaseTextTest, TheLineOfAMessageIsTheNumberAfterTheWordLine) {
    struct Case {
        const char16_t* text;
        int line;
    };
    const Case kCases[] = {
        {u"Incorrect syntax near 'x' on line 12.", 12},
        {u"LINE 7: something", 7},
        {u"Deadline 5 passed", 0},
        {u"No number here, line.", 0},
        {u"lines 3 and line 4", 4},
        {u"", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SybaseLineInText(CString(c.text)), c.line);
    }
}

// A text value as the client leaves it in a column's buffer: UTF-16 units,
// the bytes it says it copied (the terminator counted or not).
TEST(SybaseTextTest, TextValuesAreMeasuredAndTrimmedInUtf16Units) {
    struct Case {
        const char* name;
        std::u16string buffer; // what the client wrote, terminator included when it wrote one
        int copied;            // bytes the client reported
        const char16_t* text;
        const char16_t* trimmed;
    };
    // The explicit lengths keep the terminator inside each string; built from the literal alone,
    // it would end before it. In the first row 5 units make 10 bytes, and the counted terminator
    // must not show up in the text, which has 4 units. The surrogate pair takes two units, so
    // trimming its row must leave 2 of 3.
    const Case kCases[] = {
        {"blanks", std::u16string(u"ab  \0", 5), 10, u"ab  ", u"ab"},
        {"terminator_not_counted", std::u16string(u"ab\0", 3), 4, u"ab", u"ab"},
        {"inner_blank_kept", std::u16string(u"a b \0", 5), 10, u"a b ", u"a b"},
        {"surrogate_pair", std::u16string(u"\U0001F600 \0", 4), 8, u"\U0001F600 ", u"\U0001F600"},
        {"all_blank", std::u16string(u"   \0", 4), 8, u"   ", u""},
        {"empty", std::u16string(u"\0", 1), 2, u"", u""},
        // A length beyond the buffer is never read past it.
        {"copied_past_the_buffer", std::u16string(SybOC_Column::kInlineBytes / 2, u'x'), 1 << 30, nullptr, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SybOC_Column column;
        column.bind_type = ct::CS_UNICHAR_TYPE;
        // The copy checks no bounds, so a row's buffer must fit in the column. The largest one has
        // kInlineBytes / 2 units of two bytes and fills the inline buffer exactly, with no room
        // for a terminator.
        std::copy(c.buffer.begin(), c.buffer.end(), reinterpret_cast<char16_t*>(column.Buffer()));
        column.copied = c.copied;
        // In Client-Library an indicator of 0 marks a value that is neither NULL nor truncated.
        column.indicator = 0;
        // A null expectation stands for the whole buffer: the reported 1 << 30 bytes must be cut
        // down to what the buffer can hold.
        const std::u16string expected = c.text != nullptr ? std::u16string(c.text) : c.buffer;
        EXPECT_EQ(std::u16string(column.Text(), static_cast<std::size_t>(column.TextUnits())), expected);
        // Trimming changes the column itself, so the untrimmed text has to be checked before this
        // call. A value of blanks only goes from 3 units to 0.
        column.TrimText();
        const std::u16string trimmed = c.trimmed != nullptr ? std::u16string(c.trimmed) : c.buffer;
        EXPECT_EQ(std::u16string(column.Text(), static_cast<std::size_t>(column.TextUnits())), trimmed);
    }
}

// Without SYBASE there is no folder at all, even when SYBASE_OCS is set, and an empty variable
// counts as an unset one. A slash at the end of SYBASE is not doubled.
TEST(SybaseTextTest, TheLibraryFoldersComeFromTheInstallationVariables) {
    struct Case {
        const char* sybase;
        const char* sybase_ocs;
        std::vector<std::u16string> folders;
    };
    const Case kCases[] = {
        {nullptr, "OCS-16_0", {}},
        {"", nullptr, {}},
        {"/opt/sybase", nullptr, {u"/opt/sybase/lib"}},
        {"/opt/sybase/", "", {u"/opt/sybase/lib"}},
        {"/opt/sybase", "OCS-16_0", {u"/opt/sybase/OCS-16_0/lib", u"/opt/sybase/lib"}},
        {"/opt/my sybase", "OCS", {u"/opt/my sybase/OCS/lib", u"/opt/my sybase/lib"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sybase == nullptr ? "(unset)" : c.sybase);
        std::vector<std::u16string> folders;
        for (const CString& folder : SybaseLibraryFolders(c.sybase, c.sybase_ocs)) {
            folders.push_back(Text(folder));
        }
        // Comparing the vectors also checks the order: the folder under SYBASE_OCS must come
        // before the plain lib folder, as the search follows the list.
        EXPECT_EQ(folders, c.folders);
    }
}

} // namespace
