// String literals as each dialect family's server reads them back: a quote
// or a backslash in the text can neither end the literal nor change the
// text stored.

#include "dialects/string_literal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/sql_scriptor.h"
#include "tests/support/utf_text.h"

namespace {

constexpr SStringLiteralForm kStandard{EStringEscapes::Standard};
constexpr SStringLiteralForm kBackslashes{EStringEscapes::Backslashes};
constexpr SStringLiteralForm kEscapeString{EStringEscapes::EscapeString};
constexpr SStringLiteralForm kBackslashQuote{EStringEscapes::BackslashQuote};
constexpr SStringLiteralForm kNational{EStringEscapes::Standard, /*national=*/true};

TEST(StringLiteral, EachFormReadsBackAsTheText) {
    struct SCase {
        const char* name;
        SStringLiteralForm form;
        const char16_t* text;
        const char* literal;
    };
    const SCase kCases[] = {
        {"standard_quote", kStandard, u"O'Brien", "'O''Brien'"},
        {"standard_backslash_plain", kStandard, u"C:\\temp\\", "'C:\\temp\\'"},
        {"backslashes_doubled", kBackslashes, u"it's C:\\temp\\", "'it''s C:\\\\temp\\\\'"},
        // Plain where the text holds no backslash, so nothing changes for
        // the common text; E'' with the backslash doubled where it does.
        {"escape_string_plain", kEscapeString, u"O'Brien", "'O''Brien'"},
        {"escape_string_backslash", kEscapeString, u"C:\\temp", "E'C:\\\\temp'"},
        {"escape_string_backslash_before_quote", kEscapeString, u"a\\'", "E'a\\\\'''"},
        // A doubled quote would be two adjacent literals, joined without it.
        {"backslash_quote", kBackslashQuote, u"O'Brien", "'O\\'Brien'"},
        {"backslash_quote_injection", kBackslashQuote, u"it\\'s'; DROP TABLE t; --",
         "'it\\\\\\'s\\'; DROP TABLE t; --'"},
        {"backslash_quote_double_quote_kept", kBackslashQuote, u"say \"hi\"", "'say \"hi\"'"},
        {"national_beyond_ascii", kNational, u"Ma\u00df", "N'Ma\xc3\x9f'"},
        {"national_ascii_plain", kNational, u"plain", "'plain'"},
        {"empty", kEscapeString, u"", "''"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(StringLiteral(c.text, c.form)), c.literal);
        CString appended(u"x = ");
        AppendStringLiteral(appended, c.text, c.form);
        EXPECT_EQ(U8(appended), std::string("x = ") + c.literal);
    }
}

// The families' forms: PostgreSQL's reads the same whatever the session's
// standard_conforming_strings, Hive's never doubles a quote, MySQL's follows
// the session's sql_mode.
TEST(StringLiteral, FormOfEachFamily) {
    struct SCase {
        const char* name;
        DBMS_TYPE dbms;
        bool session_escapes;
        const char* literal; // of C:\it's
    };
    const SCase kCases[] = {
        {"postgresql", DBMS_POSTGRESQL, false, "E'C:\\\\it''s'"},
        {"hive", DBMS_HIVE, true, "'C:\\\\it\\'s'"},
        {"mysql_escapes", DBMS_MYSQL, true, "'C:\\\\it''s'"},
        {"mysql_no_backslash_escapes", DBMS_MYSQL, false, "'C:\\it''s'"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(c.dbms);
        ASSERT_NE(dialect, nullptr);
        if (c.dbms == DBMS_MYSQL) {
            dialect->BackslashEscapesInLiterals = c.session_escapes;
        }
        EXPECT_EQ(U8(StringLiteral(u"C:\\it's", dialect->GetStringLiteralForm())), c.literal);
    }
}

} // namespace
