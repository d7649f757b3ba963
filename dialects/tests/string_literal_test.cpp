// String literals as each dialect family's server reads them back: a quote
// or a backslash in the text can neither end the literal nor change the
// text stored.

#include "dialects/string_literal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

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
        std::u16string_view text;
        const char* literal;
    };
    using namespace std::string_view_literals;
    constexpr SStringLiteralForm kConcatNul{EStringEscapes::Backslashes, false, ENulSpelling::ConcatChar};
    constexpr SStringLiteralForm kPipesNul{EStringEscapes::Standard, false, ENulSpelling::PipesChar};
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
        // A NUL goes between runs, in the server's own NUL character; the
        // runs keep the form's escapes.
        {"concat_nul_inside", kConcatNul, u"it's\0C:\\"sv, "CONCAT('it''s', CHAR(0 USING utf8mb4), 'C:\\\\')"},
        {"concat_nul_leading_trailing_adjacent", kConcatNul, u"\0a\0\0"sv,
         "CONCAT(CHAR(0 USING utf8mb4), 'a', CHAR(0 USING utf8mb4), CHAR(0 USING utf8mb4))"},
        {"concat_nul_alone", kConcatNul, u"\0"sv, "CONCAT(CHAR(0 USING utf8mb4))"},
        {"concat_no_nul", kConcatNul, u"plain", "'plain'"},
        {"pipes_nul", kPipesNul, u"a\0b"sv, "('a' || char(0) || 'b')"},
        {"pipes_nul_only", kPipesNul, u"\0\0"sv, "(char(0) || char(0))"},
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
        const char* literal;          // of C:\it's
        std::string_view nul_literal; // of a NUL b (PostgreSQL's texts hold none)
    };
    using namespace std::string_view_literals;
    const SCase kCases[] = {
        {"postgresql", DBMS_POSTGRESQL, false, "E'C:\\\\it''s'", "'a\0b'"sv},
        {"hive", DBMS_HIVE, true, "'C:\\\\it\\'s'", "'a\0b'"sv},
        {"mysql_escapes", DBMS_MYSQL, true, "'C:\\\\it''s'", "CONCAT('a', CHAR(0 USING utf8mb4), 'b')"sv},
        {"mysql_no_backslash_escapes", DBMS_MYSQL, false, "'C:\\it''s'", "CONCAT('a', CHAR(0 USING utf8mb4), 'b')"sv},
        {"sqlite", DBMS_SQLITE, false, "'C:\\it''s'", "('a' || char(0) || 'b')"sv},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(c.dbms);
        ASSERT_NE(dialect, nullptr);
        if (c.dbms == DBMS_MYSQL) {
            dialect->BackslashEscapesInLiterals = c.session_escapes;
        }
        EXPECT_EQ(U8(StringLiteral(u"C:\\it's", dialect->GetStringLiteralForm())), c.literal);
        EXPECT_EQ(U8(StringLiteral(std::u16string_view(u"a\0b", 3), dialect->GetStringLiteralForm())), c.nul_literal);
    }
}

} // namespace
