/*
 * Runs the editor's source-literal, character-boundary, tab-stop, prefix and paragraph functions
 * on small inputs whose results can be worked out by hand. The paragraph search is the one that
 * needs a live text buffer, which its test fills with a single insert after giving it a syntax
 * handler that does nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/edit_transforms.h"
#include "editor/tests/plain_buffer.h"
#include "editor/text_buffer.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

struct SCopyCase {
    const char* name;
    int kind;
    std::u16string_view text;
    std::u16string_view expected;
};

TEST(CopyAsSource, EscapesEachLanguageAndKeepsLineBreaks) {
    const SCopyCase kCases[] = {
        {"plain_unchanged", kCopyPlain, u"  a \"b\" \\n  ", u"  a \"b\" \\n  "},
        {"cpp_quote_and_backslash", kCopyCpp, u"SELECT '\\' AS \"x\"",
         u"static const TCHAR szSQL[] = _T(\"SELECT '\\\\' AS \\\"x\\\"\");"},
        {"cpp_two_lines_trimmed", kCopyCpp, u"  SELECT a\r\nFROM t  ",
         u"static const TCHAR szSQL[] = _T(\"SELECT a\\n\")\r\n\t_T(\"FROM t\");"},
        {"csharp_verbatim_doubles_quotes", kCopyCSharp, u"SELECT \"x\" FROM c:\\dir",
         u"const string szSQL = @\"SELECT \"\"x\"\" FROM c:\\dir\";"},
        {"csharp_two_lines", kCopyCSharp, u"SELECT a -- note\r\nFROM t",
         u"const string szSQL = @\"SELECT a -- note\" + \"\\n\" +\r\n\t@\"FROM t\";"},
        {"java_quote_and_backslash", kCopyJava, u"WHERE a LIKE '%\\_%' AND b = \"q\"",
         u"String szSQL = \"WHERE a LIKE '%\\\\_%' AND b = \\\"q\\\"\";"},
        {"java_two_lines", kCopyJava, u"SELECT a\r\nFROM t", u"String szSQL = \"SELECT a\\n\" +\r\n\t\"FROM t\";"},
        {"lf_only_lines", kCopyJava, u"a\nb", u"String szSQL = \"a\\n\" +\r\n\t\"b\";"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(FormatAsSourceLiteral(c.text, c.kind)), U8(CString(c.expected)));
    }
}

TEST(CharBoundaries, SurrogatePairIsOneCharacter) {
    const std::u16string text = u"a\U0001F600b";
    const int length = static_cast<int>(text.size());
    // The emoji lies above U+FFFF and takes two UTF-16 units, so a is unit 0, the pair is units 1
    // and 2, and b is unit 3.
    ASSERT_EQ(length, 4);
    EXPECT_EQ(PrevCharBoundary(text.data(), length, 3), 1); // before b: the whole pair
    EXPECT_EQ(PrevCharBoundary(text.data(), length, 1), 0);
    // Both directions clamp at the ends of the text: 0 stays 0 here, and the length, 4, stays 4
    // below.
    EXPECT_EQ(PrevCharBoundary(text.data(), length, 0), 0);
    EXPECT_EQ(NextCharBoundary(text.data(), length, 1), 3);
    EXPECT_EQ(NextCharBoundary(text.data(), length, 3), 4);
    EXPECT_EQ(NextCharBoundary(text.data(), length, 4), 4);
    // A lone surrogate is one unit on its own.
    const std::u16string lone = u"\xD800x";
    // The hex escape in the literal stops at x, which is no hex digit, so the text is two units
    // long.
    EXPECT_EQ(NextCharBoundary(lone.data(), 2, 0), 1);
}

TEST(TabStops, WidthAndPreviousStop) {
    // With stops every 4 columns, a tab at column 6 reaches 8 and is 2 wide; one that starts on a
    // stop takes the full 4.
    EXPECT_EQ(TabWidthAt(6, 4), 2);
    EXPECT_EQ(TabWidthAt(8, 4), 4);
    EXPECT_EQ(PrevTabStop(9, 4), 8);
    // From a stop the step goes to the stop before it, not to itself.
    EXPECT_EQ(PrevTabStop(8, 4), 4);
    EXPECT_EQ(PrevTabStop(2, 4), 0);
    EXPECT_EQ(PrevTabStop(0, 4), 0);
}

TEST(LineComment, PrefixIgnoresCase) {
    const std::u16string line = u"REM x";
    EXPECT_TRUE(StartsWithNoCase(line.data(), 5, u"rem"));
    // The length bounds the compare: with 2 the text is RE, too short for the prefix.
    EXPECT_FALSE(StartsWithNoCase(line.data(), 2, u"rem"));
    const std::u16string indented = u" -- x";
    EXPECT_FALSE(StartsWithNoCase(indented.data(), 5, u"--"));
}

TEST(BlockAtLine, ParagraphBetweenBlankLines) {
    CNullHandler handler;
    CTextBuffer buffer;
    buffer.SetSyntaxHandler(&handler);
    buffer.InitNew();
    STextPos end;
    const std::u16string text = u"a\nb\n  \nc\nd";
    buffer.InsertText(0, 0, 0, text.data(), static_cast<int>(text.size()), end);
    struct SCase {
        const char* name;
        int line;
        int first;
        int blank_after;
    };
    const SCase kCases[] = {
        {"first_paragraph", 1, 0, 2},
        {"blank_line_alone", 2, 2, 2},
        {"last_paragraph_to_end", 3, 3, 5},
        {"beyond_text_clamped", 9, 3, 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const SLineBlock block = FindBlockAtLine(buffer, c.line);
        EXPECT_EQ(block.first, c.first);
        EXPECT_EQ(block.blank_after, c.blank_after);
    }
}

} // namespace
