// SQualifiedName::Parse, StripIdentifierQuotes and FindQualifiedNameAt.

#include "dialects/qualified_name.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/text_convert.h"

namespace {

// A null pointer becomes the visible text "(null)", since building a string_view from null is
// undefined. A part left null then shows up as a mismatch against "" instead of crashing the test.
// The UTF-8 result also lets gtest print names such as ÄÖ readably.
std::string Trace(const char16_t* text) {
    return Utf16ToUtf8(text ? std::u16string_view(text) : std::u16string_view(u"(null)"));
}

// Parts are filled from the right: the last one read is the object, the one before it the owner,
// the first of three the schema. So "dbo.orders" gives 2 with an empty schema, while "db..t" still
// counts 3 because the empty owner holds its place. A refused text gives 0 and leaves the names
// empty.
TEST(QualifiedNameTest, ParseTable) {
    struct SCase {
        const char* name;
        const char16_t* text;
        int parts;
        const char16_t* schema;
        const char16_t* owner;
        const char16_t* object;
    };
    // Both strings must outlive the table, which keeps only their c_str() pointers. The first is
    // 200 + 1 + 60 = 261 characters and must be refused whole, not cut short; the second is 200 +
    // 1 + 53 = 254 and must pass.
    const std::u16string too_long = std::u16string(200, u'a') + u"." + std::u16string(60, u'b');
    const std::u16string just_fits = std::u16string(200, u'a') + u"." + std::u16string(53, u'b');
    const SCase kCases[] = {
        {"one_part", u"orders", 1, u"", u"", u"orders"},
        {"two_parts", u"dbo.orders", 2, u"", u"dbo", u"orders"},
        {"three_parts_with_blank_in_brackets", u"[my db].dbo.orders", 3, u"my db", u"dbo", u"orders"},
        {"quoted_dot_is_no_separator", u"\"x.y\".z", 2, u"", u"x.y", u"z"},
        {"backquotes", u"`a b`.`c`", 2, u"", u"a b", u"c"},
        {"doubled_closing_characters", u"[a]]b].\"c\"\"d\".`e``f`", 3, u"a]b", u"c\"d", u"e`f"},
        {"empty_owner", u"db..t", 3, u"db", u"", u"t"},
        {"fourth_part_dropped", u"a.b.c.d", 3, u"a", u"b", u"c"},
        {"blank_ends_the_name", u"  t other text", 1, u"", u"", u"t"},
        {"semicolon_ends_the_name", u"s.t;x", 2, u"", u"s", u"t"},
        {"identifier_characters", u"#tmp$_1.ÄÖ", 2, u"", u"#tmp$_1", u"ÄÖ"},
        {"minus_sign", u"a-b", 0, u"", u"", u""},
        {"at_sign", u"@x", 0, u"", u"", u""},
        {"empty", u"", 0, u"", u"", u""},
        {"blank_only", u"   ", 0, u"", u"", u""},
        {"null", nullptr, 0, u"", u"", u""},
        {"unclosed_bracket", u"[ab.c", 0, u"", u"", u""},
        {"empty_name", u"dbo.", 0, u"", u"", u""},
        {"empty_brackets", u"[]", 0, u"", u"", u""},
        {"too_long_for_the_buffer", too_long.c_str(), 0, u"", u"", u""},
        {"just_fits", just_fits.c_str(), 2, u"", nullptr, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SQualifiedName name;
        // A failed parse must also clear what an earlier one left.
        name.Parse(u"x.y.z");
        EXPECT_EQ(name.Parse(c.text), c.parts);
        EXPECT_EQ(name.GetPartCount(), c.parts);
        // The names must be empty strings, not null, even after a refused parse, so that callers
        // can read them without a check.
        ASSERT_NE(name.name, nullptr);
        ASSERT_NE(name.owner, nullptr);
        ASSERT_NE(name.schema, nullptr);
        ASSERT_NE(name.parent, nullptr);
        EXPECT_EQ(Trace(name.parent), "");
        EXPECT_EQ(name.type, 0u);
        EXPECT_EQ(name.flags, 0);
        // A null object in the table, as in just_fits, means that only the part count matters and
        // the texts are not compared.
        if (c.object) {
            EXPECT_EQ(Trace(name.schema), Trace(c.schema));
            EXPECT_EQ(Trace(name.owner), Trace(c.owner));
            EXPECT_EQ(Trace(name.name), Trace(c.object));
        }
    }
}

// Which parts were written in quotes: a server that folds bare names reads
// those as they stand.
TEST(QualifiedNameTest, QuotedParts) {
    struct SCase {
        const char* name;
        const char16_t* text;
        bool owner_quoted;
        bool name_quoted;
    };
    // A single part is the object's name, so "Sales" in quotes sets the name's flag and not the
    // owner's. In three_parts the quotes around db show in neither flag, as these cover the owner
    // and the name only.
    const SCase kCases[] = {
        {"bare", u"Sales.Invoices", false, false},           {"quoted_owner", u"\"Sales\".invoices", true, false},
        {"quoted_name", u"sales.\"Invoices\"", false, true}, {"one_quoted_part", u"\"Sales\"", false, true},
        {"three_parts", u"\"db\".sales.\"t\"", false, true}, {"after_a_quoted_parse", u"a.b", false, false},
    };
    SQualifiedName name;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Sets both flags first, on the same object, so a flag that Parse failed to reset would
        // show in the bare cases.
        name.Parse(u"\"x\".\"y\"");
        ASSERT_GT(name.Parse(c.text), 0);
        EXPECT_EQ(name.IsOwnerQuoted(), c.owner_quoted);
        EXPECT_EQ(name.IsNameQuoted(), c.name_quoted);
    }
}

// Quotes come off only when one pair encloses the whole text. "[a].[b]" also starts and ends with
// brackets, but its first one closes after a, so it stays as it is. In "[a]]b]" the doubled
// bracket stands for one character, which gives a]b.
TEST(QualifiedNameTest, StripIdentifierQuotes) {
    struct SCase {
        const char* name;
        const char16_t* text;
        bool stripped;
        const char16_t* result;
    };
    const SCase kCases[] = {
        {"brackets", u"[my table]", true, u"my table"},
        {"double_quotes", u"\"Mixed\"", true, u"Mixed"},
        {"backquotes", u"`t`", true, u"t"},
        {"doubled_closing_bracket", u"[a]]b]", true, u"a]b"},
        {"doubled_double_quote", u"\"a\"\"b\"", true, u"a\"b"},
        {"empty_quotes", u"[]", true, u""},
        {"two_quoted_parts", u"[a].[b]", false, u"[a].[b]"},
        {"two_strings", u"\"x\" y \"z\"", false, u"\"x\" y \"z\""},
        {"mismatched", u"[a\"", false, u"[a\""},
        {"plain", u"abc", false, u"abc"},
        {"one_character", u"[", false, u"["},
        {"empty", u"", false, u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KFixedString<256> text(c.text);
        EXPECT_EQ(StripIdentifierQuotes(text), c.stripped);
        EXPECT_EQ(Trace(text.GetText()), Trace(c.result));
        // The stored length has to shrink along with the text: "[]" strips to length 0 and still
        // returns true.
        EXPECT_EQ(text.GetLength(), static_cast<int>(std::u16string_view(c.result).size()));
    }
    // A buffer of another capacity must be accepted too.
    KFixedString<64> small(u"[x]");
    EXPECT_TRUE(StripIdentifierQuotes(small));
    EXPECT_EQ(Trace(small.GetText()), "x");
}

// The name around a caret position, and that Parse reads what it finds.
TEST(QualifiedNameTest, FindQualifiedNameAt) {
    const struct {
        const char* name;
        std::u16string_view line;
        // Zero-based offset; it may equal the line's length, as 11 does in "FROM orders", where
        // the caret stands right after the last character.
        int pos;
        std::u16string_view found; // empty: no name there
        // Null beside a non-empty `found` means that the text is located but Parse must refuse it,
        // as with a quote left open.
        const char16_t* object;    // what Parse makes the object's name
    } kCases[] = {
        {"plain_word", u"SELECT * FROM orders o", 16, u"orders", u"orders"},
        {"caret_right_after", u"FROM orders", 11, u"orders", u"orders"},
        {"blank_inside_quotes", u"FROM \"Mixed Case\" m", 13, u"\"Mixed Case\"", u"Mixed Case"},
        {"doubled_quote", u"FROM \"a\"\"b\"", 8, u"\"a\"\"b\"", u"a\"b"},
        {"dot_inside_quotes", u"FROM \"a.b\".c", 7, u"\"a.b\".c", u"c"},
        {"qualified_caret_on_owner", u"FROM sales.\"Order Items\" oi", 6, u"sales.\"Order Items\"", u"Order Items"},
        {"bracketed", u"FROM [dbo].[My Table]", 17, u"[dbo].[My Table]", u"My Table"},
        {"backquoted", u"FROM `my db`.`t`", 8, u"`my db`.`t`", u"t"},
        {"non_ascii", u"FROM \u00e9t\u00e9", 7, u"\u00e9t\u00e9", u"\u00e9t\u00e9"},
        {"inside_a_string", u"SELECT 'Mixed Case' FROM t", 10, u"", nullptr},
        {"quote_in_a_string", u"SELECT '\"' , x", 13, u"x", u"x"},
        {"in_a_comment", u"SELECT 1 -- orders", 14, u"", nullptr},
        {"right_after_a_word", u"SELECT  1", 6, u"SELECT", u"SELECT"},
        {"on_a_blank", u"SELECT  1", 7, u"", nullptr},
        {"between_operators", u"1 + 2", 2, u"", nullptr},
        {"quote_left_open", u"FROM \"Mixed Ca", 8, u"\"Mixed Ca", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        int first = -1;
        int last = -1;
        const bool found = FindQualifiedNameAt(c.line.data(), static_cast<int>(c.line.size()), c.pos, first, last);
        ASSERT_EQ(found, !c.found.empty());
        if (!found) {
            continue;
        }
        // `last` is exclusive: "FROM orders" gives 5 and 11, six characters. The copy is needed
        // because Parse takes a pointer without a length and would otherwise read on into the rest
        // of the line.
        const std::u16string text(c.line.substr(first, last - first));
        EXPECT_EQ(Utf16ToUtf8(text), Utf16ToUtf8(c.found));
        SQualifiedName name;
        EXPECT_EQ(name.Parse(text.c_str()) > 0, c.object != nullptr);
        if (c.object != nullptr) {
            EXPECT_EQ(Trace(name.name), Trace(c.object));
        }
    }
}

} // namespace
