/*
 * Exercises a cursor that walks through a text and hands out tokens, numbers, fields, lines and
 * values by key. Reads start at the cursor's position and move it on, so several tests call one
 * method in a loop until it returns false. They then check what was collected and what the failing
 * call leaves behind, such as an emptied output or the position. FindValue and SkipPast search
 * ahead instead, and NextLine changes the text itself.
 */
#include "foundation/text_cursor.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

std::u16string Text(const KFixedString<256>& text) {
    return std::u16string(text.View());
}

TEST(TextCursor, ReadTokenSplitsAtDelimitersAndTrimsOnlyTheLast) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> tokens;
    };
    // Leading blanks are skipped, but trailing ones are removed only where the end of the text
    // ends the token: "a; b ;c" gives "b " with its blank. A delimiter at the very end adds no
    // empty token.
    const Case kCases[] = {
        {"blank_before_delimiter_kept", u"a; b ;c", {u"a", u"b ", u"c"}},
        {"either_delimiter", u"x,y;z", {u"x", u"y", u"z"}},
        {"empty_between_delimiters", u"a;;b", {u"a", u"", u"b"}},
        {"trailing_delimiter", u"a;", {u"a"}},
        {"last_token_trimmed", u" \t\r\nq \n", {u"q"}},
        {"only_white_space", u" \t\r\n", {}},
        {"empty", u"", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KTextCursor cursor(c.text.c_str());
        KFixedString<256> token;
        std::vector<std::u16string> tokens;
        while (cursor.ReadToken(token, u";,")) {
            tokens.push_back(Text(token));
        }
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_TRUE(token.IsEmpty());
    }
}

TEST(TextCursor, LongPiecesAreClippedButPassedWhole) {
    const std::u16string text = std::u16string(300, u'x') + u";y";
    KTextCursor cursor(text.c_str());
    KFixedString<256> token;
    ASSERT_TRUE(cursor.ReadToken(token, u";"));
    // The buffer holds 255 units and a terminator. The cursor still moves past the 300 units and
    // the delimiter, or the next read would return the clipped rest instead of y.
    EXPECT_EQ(token.GetLength(), 255);
    ASSERT_TRUE(cursor.ReadToken(token, u";"));
    EXPECT_EQ(Text(token), u"y");
}

TEST(TextCursor, ReadIntReadsCommaSeparatedFields) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<int> values; // read until the first false
        int end_position;        // where the failing read leaves the position
    };
    const std::u16string long_field = std::u16string(200, u'1');
    // The end positions tell the ways of failing apart. In "12, 7,,3" the comma at 5 closes the 7,
    // and the empty field at 6 leaves the position there, so a further read fails again. Blanks
    // are consumed before the failure, and an overlong field is left at 128. What follows a blank
    // inside a field is ignored, and values out of range stop at the int limits.
    const Case kCases[] = {
        {"empty_field_stops_without_moving", u"12, 7,,3", {12, 7}, 6},
        {"blanks_around", u" 42 ", {42}, 4},
        {"blank_ends_number", u"1 2", {1}, 3},
        {"signs", u"-5,+6", {-5, 6}, 5},
        {"not_a_number_reads_zero", u"x1,3", {0, 3}, 4},
        {"saturates", u"99999999999,-99999999999", {INT_MAX, INT_MIN}, 24},
        {"only_blanks", u"   ", {}, 3},
        {"field_too_long", long_field, {}, 128},
        {"leading_comma", u",1", {}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KTextCursor cursor(c.text.c_str());
        std::vector<int> values;
        int value = 0;
        while (cursor.ReadInt(value)) {
            values.push_back(value);
        }
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(cursor.GetPos(), c.end_position);
    }
}

TEST(TextCursor, NextTokenHonoursGroupsLineFeedsAndBlankDelimiters) {
    struct Token {
        std::u16string text;
        char16_t delimiter;
        bool operator==(const Token&) const = default;
    };
    struct Case {
        const char* name;
        std::u16string text;
        const char16_t* delimiters;
        bool parentheses;
        std::vector<Token> tokens;
    };
    // A delimiter of 0 means that the end of the text ended the token. A line feed ends a token
    // even when it is not among the delimiters. Leading blanks are skipped unless the blank is
    // itself a delimiter, as in " a", which gives an empty token first.
    const Case kCases[] = {
        {"group_keeps_its_comma", u"f(a,b),c", u",", true, {{u"f(a,b)", u','}, {u"c", 0}}},
        {"without_groups", u"f(a,b),c", u",", false, {{u"f(a", u','}, {u"b)", u','}, {u"c", 0}}},
        {"adjacent_groups", u"t(1)(2,3),x", u",", true, {{u"t(1)(2,3)", u','}, {u"x", 0}}},
        {"open_group_runs_to_end", u"f(a,b", u",", true, {{u"f(a,b", 0}}},
        {"line_feed_ends_a_line", u"a\n\nb", u",\n", false, {{u"a", u'\n'}, {u"", u'\n'}, {u"b", 0}}},
        {"line_feed_first", u"\nb", u",", false, {{u"", u'\n'}, {u"b", 0}}},
        {"tabs_and_returns_skipped", u"\t\r x;y", u";", false, {{u"x", u';'}, {u"y", 0}}},
        {"blank_as_delimiter", u"a b", u" ", false, {{u"a", u' '}, {u"b", 0}}},
        {"blank_first_is_not_skipped", u" a", u" ", false, {{u"", u' '}, {u"a", 0}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KTextCursor cursor(c.text.c_str());
        KFixedString<256> token;
        // Starts as a value that no case expects, so a call that leaves the delimiter unset shows
        // up.
        char16_t delimiter = u'?';
        std::vector<Token> tokens;
        while (cursor.NextToken(token, c.delimiters, delimiter, c.parentheses)) {
            tokens.push_back({Text(token), delimiter});
        }
        EXPECT_EQ(tokens, c.tokens);
    }
}

TEST(TextCursor, SetPosStaysInsideTheText) {
    struct Case {
        const char* name;
        const char16_t* text;
        int requested;
        int expected;
    };
    // The highest position is the last unit, not the terminator: for ten digits both 10 and 1000
    // become 9.
    const Case kCases[] = {
        {"past_end", u"0123456789", 1000, 9}, {"at_end", u"0123456789", 10, 9}, {"negative", u"0123456789", -5, 0},
        {"inside", u"0123456789", 5, 5},      {"empty_text", u"", 3, 0},        {"null_text", nullptr, 3, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KTextCursor cursor(c.text);
        cursor.SetPos(c.requested);
        EXPECT_EQ(cursor.GetPos(), c.expected);
    }
}

TEST(TextCursor, NextLineCutsLinesInPlace) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    // A line feed at the end adds no empty line. A lone return ends the line's text, but the
    // cursor still goes on after the next line feed, so the b in the fourth case is lost.
    const Case kCases[] = {
        {"crlf", u"a\r\nb", {u"a", u"b"}},
        {"empty_lines", u"\n\nx\n", {u"", u"", u"x"}},
        {"no_line_feed", u"abc", {u"abc"}},
        {"lone_return_cuts_the_rest_of_the_line", u"a\rb\nc", {u"a", u"c"}},
        {"empty", u"", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // NextLine ends lines by writing into the text it walks, so it needs a writable copy of
        // the constant case.
        std::u16string buffer = c.text;
        KTextCursor cursor(buffer.data());
        std::vector<std::u16string> lines;
        while (const char16_t* line = cursor.NextLine()) {
            lines.emplace_back(line);
        }
        EXPECT_EQ(lines, c.lines);
    }
    KTextCursor null_cursor(static_cast<char16_t*>(nullptr));
    EXPECT_EQ(null_cursor.NextLine(), nullptr);
}

TEST(TextCursor, FindValueReadsConnectionStringValues) {
    struct Case {
        const char* name;
        const char16_t* key;
        bool found;
        std::u16string value;
    };
    const std::u16string text = u"Server=x; driver = abc.dll ;UID=u;Flag";
    const Case kCases[] = {
        {"trimmed_ignoring_case", u"DRIVER", true, u"abc.dll"},
        {"last_value", u"UID", true, u"u"},
        {"missing_key", u"PWD", false, u""},
        {"key_without_equals", u"Flag", false, u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each key gets a new cursor, because a successful search moves the position.
        KTextCursor cursor(text.c_str());
        KFixedString<256> value;
        EXPECT_EQ(cursor.FindValue(c.key, value), c.found);
        EXPECT_EQ(Text(value), c.value);
    }
    KTextCursor cursor(text.c_str());
    KFixedString<256> value;
    ASSERT_TRUE(cursor.FindValue(u"driver", value));
    EXPECT_EQ(cursor.GetPos(), 16); // just past the key, not the value
}

TEST(TextCursor, FieldsAndRunsUpToAStopCharacter) {
    const std::u16string quoted = u"a\"b\"c,  \" x y \"  ,";
    KTextCursor fields(quoted.c_str());
    KFixedString<256> field;
    ASSERT_TRUE(fields.ReadField(field, u',', /*skip_and_trim=*/false));
    EXPECT_EQ(Text(field), u"abc");
    // Quotes are dropped, and trimming reaches inside them: " x y " becomes "x y". The final comma
    // leaves no empty field behind it, so the third read fails.
    ASSERT_TRUE(fields.ReadField(field, u',', /*skip_and_trim=*/true));
    EXPECT_EQ(Text(field), u"x y");
    EXPECT_FALSE(fields.ReadField(field, u',', /*skip_and_trim=*/true));
    EXPECT_TRUE(field.IsEmpty());

    // ReadUntil trims with the C library's white space, vertical tab included.
    const std::u16string runs = u"  a b \v;c";
    KTextCursor trimmed(runs.c_str());
    CString run;
    ASSERT_TRUE(trimmed.ReadUntil(run, u';', /*trim=*/true));
    EXPECT_EQ(std::u16string(run.View()), u"a b");
    // The end of the text closes a run just as the stop character does.
    ASSERT_TRUE(trimmed.ReadUntil(run, u';', /*trim=*/true));
    EXPECT_EQ(std::u16string(run.View()), u"c");
    EXPECT_FALSE(trimmed.ReadUntil(run, u';', /*trim=*/true));
    EXPECT_TRUE(run.IsEmpty());

    KTextCursor untrimmed(runs.c_str());
    ASSERT_TRUE(untrimmed.ReadUntil(run, u';', /*trim=*/false));
    EXPECT_EQ(std::u16string(run.View()), u"  a b \v");
}

TEST(TextCursor, SkipPastIgnoresCaseAndKeepsThePositionWhenNotFound) {
    const std::u16string text = u"Font=Arial;Size=10";
    KTextCursor cursor(text.c_str());
    EXPECT_FALSE(cursor.SkipPast(u"weight"));
    EXPECT_EQ(cursor.GetPos(), 0);
    EXPECT_FALSE(cursor.SkipPast(u""));
    EXPECT_TRUE(cursor.SkipPast(u"SIZE="));
    // "Font=Arial;" takes 11 units and "Size=" 5, so the position is 16 and ReadInt can start
    // right at the digits.
    EXPECT_EQ(cursor.GetPos(), 16);
    int size = 0;
    ASSERT_TRUE(cursor.ReadInt(size));
    EXPECT_EQ(size, 10);
    EXPECT_FALSE(cursor.SkipPast(u"Font")); // only ahead of the position
}

} // namespace
