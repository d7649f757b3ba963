// CStringSource: stepping, the end of the text, marks, token positions and the
// clamping of positions that would leave the text.

#include "dialects/text_source.h"

#include <gtest/gtest.h>

namespace {

// Next returns the character it lands on, not the one it leaves, so the first call over "ab" gives
// 'b'. On the NUL it returns 0 and does not move, which keeps the position at 2.
TEST(StringSourceTest, StepsAndStopsAtTheEnd) {
    CStringSource source(u"ab");
    EXPECT_EQ(source.Peek(), u'a');
    EXPECT_EQ(source.Next(), u'b');
    EXPECT_EQ(source.Next(), u'\0');
    EXPECT_EQ(source.GetPosition(), 2);
    EXPECT_EQ(source.Next(), u'\0');
    EXPECT_EQ(source.GetPosition(), 2);
    EXPECT_EQ(source.PeekAt(1), u'\0');
}

TEST(StringSourceTest, NullTextIsEmpty) {
    CStringSource source(nullptr);
    EXPECT_EQ(source.Peek(), u'\0');
    EXPECT_EQ(source.Next(), u'\0');
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.GetCurrentText()[0], u'\0');
}

TEST(StringSourceTest, IsEmptyMeansOnlyWhiteSpace) {
    EXPECT_TRUE(CStringSource(u" \t\r\n").IsEmpty());
    EXPECT_FALSE(CStringSource(u" \n x").IsEmpty());
    // The text ends at its first NUL.
    const char16_t text[] = {u' ', u'\0', u'x', u'\0'};
    EXPECT_TRUE(CStringSource(text).IsEmpty());
}

TEST(StringSourceTest, MarkAndTokenPositions) {
    // Token start and mark are both set at position 1 and two more steps lead to 3, so the token
    // has length 2. PeekAt counts from the current position: 3 + 2 = 5 is the 't' of "select".
    CStringSource source(u"select x");
    source.Next();
    source.BeginToken();
    source.SaveMark();
    source.Next();
    source.Next();
    EXPECT_EQ(source.GetTokenStart(), 1);
    EXPECT_EQ(source.GetTokenLength(), 2);
    EXPECT_EQ(source.GetTokenText()[0], u'e');
    EXPECT_EQ(source.GetCurrentText()[0], u'e');
    EXPECT_EQ(source.PeekAt(2), u't');
    source.RestoreMark();
    EXPECT_EQ(source.GetPosition(), 1);
}

TEST(StringSourceTest, SetPositionStaysInsideTheText) {
    const char16_t text[] = {u'a', u'b', u'c', u'\0', u'z', u'\0'};
    CStringSource source(text);
    source.SetPosition(2);
    EXPECT_EQ(source.Peek(), u'c');
    source.SetPosition(-5);
    EXPECT_EQ(source.GetPosition(), 0);
    // Past the first NUL: the end, never the characters behind it.
    source.SetPosition(5);
    // The walk towards 5 stops at the NUL at index 3, and that end is remembered as checked.
    EXPECT_EQ(source.GetPosition(), 3);
    EXPECT_EQ(source.Peek(), u'\0');
    source.SetPosition(1);
    // Back at 1, position 3 is ahead again but not beyond the checked end, so it is taken without
    // another scan.
    source.SetPosition(3);
    EXPECT_EQ(source.Peek(), u'\0');
    source.SetText(u"xy");
    EXPECT_EQ(source.GetPosition(), 0);
    EXPECT_EQ(source.Peek(), u'x');
}

} // namespace
