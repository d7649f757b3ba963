/*
 * Pins down the edges of the fixed-capacity UTF-16 string: clipping, rejected positions, null and
 * empty arguments, and number formatting. A KFixedString<N> holds at most N - 1 characters plus
 * the terminator, and many expected values follow from that. Results are compared through the Text
 * helpers, and the one for fixed strings also checks the terminator each time. Keyword case is a
 * global setting, so tests that depend on it change it through a guard that restores the previous
 * value.
 */
#include "foundation/fixed_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Text(const char16_t* text) {
    return std::u16string(text);
}

template <int N> std::u16string Text(const KFixedString<N>& text) {
    EXPECT_EQ(text.GetText()[text.GetLength()], u'\0') << "fixed string lost its terminator";
    return std::u16string(text.View());
}

class KeywordCaseGuard {
public:
    // The old setting is read in the initializer, before the body changes it, so guards can be
    // nested and unwind in reverse order.
    explicit KeywordCaseGuard(bool lower) : m_old(IsKeywordLowerCase()) {
        SetKeywordLowerCase(lower);
    }
    ~KeywordCaseGuard() {
        SetKeywordLowerCase(m_old);
    }

private:
    bool m_old;
};

TEST(FixedString, AppendsClipAtCapacityAndReportTheCount) {
    KFixedString<64> text;
    text.AppendCharRepeat(u'x', 60);
    // Of the 63 usable places 60 are taken, so three of the ten characters fit, and the return
    // value says so.
    EXPECT_EQ(text.AppendText(u"0123456789"), 3);
    EXPECT_EQ(text.GetLength(), 63);
    // On a full string every append does nothing, and the chain simply goes on.
    text.AppendChar(u'y').Append(u"more").AppendInt(42).AppendCharRepeat(u'z', 5);
    EXPECT_EQ(Text(text), std::u16string(60, u'x') + u"012");

    KFixedString<64> counted;
    EXPECT_EQ(counted.AppendText(u"abcdef", 3), 3);
    EXPECT_EQ(counted.AppendText(u""), 0);
    EXPECT_EQ(counted.AppendText(nullptr), 0);
    // Repeating the null character adds nothing; otherwise the length and the terminator would
    // disagree.
    counted.AppendCharRepeat(u'\0', 4);
    EXPECT_EQ(Text(counted), u"abc");

    KFixedString<8> assigned(u"something long");
    EXPECT_EQ(Text(assigned), u"somethi");
    assigned.Assign(nullptr);
    EXPECT_EQ(Text(assigned), u"");
}

TEST(FixedString, NumbersAndSizes) {
    KFixedString<64> text;
    // Written as a subtraction because 2147483648 does not fit in an int, so the minimum cannot be
    // written as one plain int literal.
    text.AppendInt(-2147483647 - 1).AppendChar(u' ').AppendUInt(4294967295u);
    EXPECT_EQ(Text(text), u"-2147483648 4294967295");

    struct SizeCase {
        std::uint32_t bytes;
        const char16_t* expected;
    };
    // A unit is used only when the size divides evenly: 8192 is 8K, but 8193 is written out. The
    // exception is 0x7FFFFFFF, shown as 2G although it is one byte short. Values from 0x80000000
    // up must be treated as unsigned.
    const SizeCase kCases[] = {
        {0, u"0"},
        {1023, u"1023"},
        {1024, u"1K"},
        {8192, u"8K"},
        {8193, u"8193"},
        {1048576, u"1M"},
        {3145728, u"3M"},
        {1048577, u"1048577"},
        {0x7FFFFFFF, u"2G"},
        {0x80000000, u"2G"},
        {0xC0000000, u"3G"},
        {0xC0000001, u"3221225473"},
        {0xFFFFFFFF, u"4294967295"},
    };
    for (const SizeCase& c : kCases) {
        SCOPED_TRACE(c.bytes);
        KFixedString<64> size;
        size.AppendSize(c.bytes);
        EXPECT_EQ(Text(size), Text(c.expected));
    }
}

TEST(FixedString, AssignDoubleWritesEveryDigitWithoutExponent) {
    struct DoubleCase {
        const char* name;
        double value;
        const char16_t* expected;
    };
    // The digits are the exact decimal value of the binary number, not the shortest form that
    // reads back, hence the long result for 0.1. Negative zero loses its sign.
    const DoubleCase kCases[] = {
        {"zero", 0.0, u"0"},
        {"negative_zero", -0.0, u"0"},
        {"half", 2.5, u"2.5"},
        {"negative_quarter", -0.25, u"-0.25"},
        {"integer", 300.0, u"300"},
        {"one_tenth", 0.1, u"0.1000000000000000055511151231257827021181583404541015625"},
        // 1e70 is not exact in binary: its exact value's first 60 digits, then zeros up to the point.
        {"1e70", 1e70, u"10000000000000000725314363815292351261583744096465219555182100000000000"},
        {"0.001", 0.001, u"0.001000000000000000020816681711721685132943093776702880859375"},
    };
    for (const DoubleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KFixedString<256> text(u"old");
        text.AssignDouble(c.value);
        EXPECT_EQ(Text(text), Text(c.expected));
    }

    KFixedString<1024> huge;
    huge.AssignDouble(-1.7976931348623157e308);
    // The largest double has 309 digits before the point, and the minus sign makes 310.
    EXPECT_EQ(huge.GetLength(), 310);
    EXPECT_EQ(huge.GetText()[0], u'-');
    KFixedString<1024> tiny;
    tiny.AssignDouble(5e-324);
    EXPECT_TRUE(tiny.StartsWithNoCase(u"0.000000"));
    // "0." is followed by 323 zeros and then by 60 significant digits, the limit, 385 characters
    // in all.
    EXPECT_EQ(tiny.GetLength(), 2 + 323 + 60);

    KFixedString<16> clipped;
    clipped.AssignDouble(1e70);
    EXPECT_EQ(Text(clipped), u"100000000000000");
}

TEST(FixedString, InsertIsAllOrNothing) {
    KFixedString<64> full;
    full.AppendCharRepeat(u'a', 60);
    // Five more characters would make 65, above the limit of 63, so nothing is inserted. This
    // differs from the appends, which take what fits.
    full.Insert(10, u"12345");
    EXPECT_EQ(full.GetLength(), 60);
    full.Insert(60, u"12");
    EXPECT_EQ(Text(full), std::u16string(60, u'a') + u"12");
    full.InsertChar(0, u'x');
    EXPECT_EQ(full.GetLength(), 63);
    full.InsertChar(0, u'y');
    EXPECT_EQ(full.GetText()[0], u'x');

    KFixedString<64> text(u"hello");
    // For a text of length 5 the valid positions are 0 to 5, so -1, 6 and 9 are all ignored.
    // Inserting at the length itself appends, as the next call does at 8.
    text.Insert(-1, u"x").Insert(6, u"x").InsertChar(9, u'x');
    EXPECT_EQ(Text(text), u"hello");
    text.Insert(0, u">> ").InsertCharRepeat(8, u'!', 2);
    EXPECT_EQ(Text(text), u">> hello!!");
}

TEST(FixedString, DeleteRemoveAndReplace) {
    KFixedString<64> text(u"0123456789");
    text.Delete(2, 3);
    EXPECT_EQ(Text(text), u"0156789");
    // A count that runs past the end is cut to what is there, while a start at the length or below
    // zero deletes nothing.
    text.Delete(4, 100);
    EXPECT_EQ(Text(text), u"0156");
    text.Delete(4, 1).Delete(-1, 1);
    EXPECT_EQ(Text(text), u"0156");

    KFixedString<64> banana(u"banana");
    // Inserted text is not searched again; otherwise replacing "a" with "aa" would never finish.
    banana.ReplaceAll(u"a", u"aa");
    EXPECT_EQ(Text(banana), u"baanaanaa");
    // An empty search text matches nothing, and matching ignores case, so "AA" finds each "aa".
    banana.ReplaceAll(u"", u"x").ReplaceAll(u"AA", u"o");
    EXPECT_EQ(Text(banana), u"bonono");
    banana.ReplaceAll(u"o", u"");
    EXPECT_EQ(Text(banana), u"bnn");

    // A replacement that no longer fits drops the occurrence rather than clip.
    KFixedString<8> tight(u"a-b-c");
    // The result has exactly seven characters, the full capacity. The next replacement would need
    // eight, so its "c" disappears.
    tight.ReplaceAll(u"-", u"--");
    EXPECT_EQ(Text(tight), u"a--b--c");
    tight.ReplaceAll(u"c", u"cc");
    EXPECT_EQ(Text(tight), u"a--b--");

    KFixedString<64> remove(u"SELECT Top 10 *");
    remove.Remove(u"top ");
    EXPECT_EQ(Text(remove), u"SELECT 10 *");
    remove.RemoveChar(u' ');
    EXPECT_EQ(Text(remove), u"SELECT10*");

    KFixedString<64> message(u"line one\r\n\tline two\n");
    message.StripLineBreaks();
    EXPECT_EQ(Text(message), u"line one  line two ");
}

TEST(FixedString, SetAtNeverOverwritesTheTerminator) {
    KFixedString<8> text(u"abc");
    // Only index 1 lies inside the text. Index 3 is the terminator's place, and writing there
    // would leave the text without its end.
    text.SetAt(1, u'X').SetAt(3, u'Z').SetAt(7, u'Z').SetAt(-1, u'Z');
    EXPECT_EQ(Text(text), u"aXc");
    text.Truncate(1);
    EXPECT_EQ(Text(text), u"a");
}

TEST(FixedString, TrimsOnlyTheFourWhiteSpaceCharacters) {
    // The no-break space is not among the trimmed characters. It stops the trimming from the
    // right, so the blank before it stays.
    KFixedString<64> text(u" \t\r\n value \u00a0\n ");
    text.Trim();
    EXPECT_EQ(Text(text), u"value \u00a0");
    KFixedString<64> blank(u" \t ");
    blank.Trim();
    EXPECT_EQ(Text(blank), u"");
    KFixedString<64> commas(u"a,b,,,");
    commas.TrimRightChar(u',');
    EXPECT_EQ(Text(commas), u"a,b");
}

TEST(FixedString, SearchesAndComparisons) {
    const KFixedString<64> text(u"select * from Orders");
    EXPECT_EQ(text.FindChar(7, u'*'), 7);
    EXPECT_EQ(text.FindChar(8, u'*'), -1);
    EXPECT_EQ(text.ReverseFindChar(u'r'), 18);
    EXPECT_EQ(text.Find(u"from"), 9);
    EXPECT_EQ(text.Find(u"FROM"), -1);
    // An empty search text is never found, and an empty prefix never matches, unlike with
    // std::u16string.
    EXPECT_EQ(text.Find(u""), -1);
    EXPECT_EQ(text.FindNoCase(0, u"ORDERS"), 14);
    EXPECT_EQ(text.FindNoCase(15, u"ORDERS"), -1);
    EXPECT_EQ(text.FindNoCase(20, u"s"), -1);
    EXPECT_EQ(text.FindNoCase(0, u""), -1);
    EXPECT_TRUE(text.StartsWithNoCase(u"SELECT"));
    EXPECT_FALSE(text.StartsWithNoCase(u""));
    EXPECT_TRUE(text.EndsWithNoCase(u"orders"));
    EXPECT_FALSE(text.EndsWithNoCase(u"x select * from Orders"));
    EXPECT_TRUE(text.EqualsNoCase(u"SELECT * FROM ORDERS"));
    EXPECT_FALSE(text.EqualsNoCase(nullptr));

    const KFixedString<64> needle(u"FROM");
    // The roles are reversed here: the object is the text searched for, and the argument is
    // searched.
    EXPECT_EQ(needle.FindInNoCase(u"select 1 from dual"), 9);
    EXPECT_EQ(needle.FindInNoCase(u""), -1);

    EXPECT_EQ(KFixedString<64>(u"@id int").LastWordStart(), 4);
    EXPECT_EQ(KFixedString<64>(u"@id\tvarchar(10)").LastWordStart(), 4);
    // A blank at index 0 does not count as a word break, so the result is 0 and not 1.
    EXPECT_EQ(KFixedString<64>(u" word").LastWordStart(), 0);
}

TEST(FixedString, SpecialItems) {
    KFixedString<64> text(u"a");
    text.AppendSpecial(4).AppendSpecial(5).AppendSpecial(2).AppendSpecial(3).AppendSpecial(12);
    EXPECT_EQ(Text(text), u"a\r\n\t\r\n");
    // Code 0 clears the whole text instead of adding to it.
    text.AppendSpecial(0);
    EXPECT_EQ(Text(text), u"");
    text.AppendSpecial(8);
    EXPECT_EQ(Text(text), u"/");
    KFixedString<64> folder(u"/data");
    // Code 8 adds a slash only if the text does not already end in a slash or backslash, so the
    // second call changes nothing.
    folder.AppendSpecial(8).AppendSpecial(8);
    EXPECT_EQ(Text(folder), u"/data/");
    KFixedString<64> windows_folder(u"C:\\data\\");
    windows_folder.AppendSpecial(8);
    EXPECT_EQ(Text(windows_folder), u"C:\\data\\");

    // The real paths depend on where the test runs, so only their relation is checked: the folder
    // from code 7 must be a shorter prefix of the path from code 6.
    KFixedString<256> program;
    program.AppendSpecial(6);
    KFixedString<256> program_folder;
    program_folder.AppendSpecial(7);
    EXPECT_TRUE(program_folder.EndsWithNoCase(u"/"));
    EXPECT_TRUE(program.StartsWithNoCase(program_folder.GetText()));
    EXPECT_GT(program.GetLength(), program_folder.GetLength());

    KFixedString<64> stamp;
    stamp.AppendSpecial(10);
    ASSERT_EQ(stamp.GetLength(), 16); // MM/DD/YYYY HH:MM
    EXPECT_EQ(stamp[2], u'/');
    EXPECT_EQ(stamp[13], u':');
}

TEST(FixedString, KeywordCase) {
    {
        KeywordCaseGuard lower(true);
        KFixedString<64> text(u"Name ");
        // In lower-case mode only the appended piece is converted, so "Name" keeps its capital
        // until ApplyKeywordCase treats the whole text.
        text.AppendKeyword(u"NOT NULL");
        EXPECT_EQ(Text(text), u"Name not null");
        text.ApplyKeywordCase();
        EXPECT_EQ(Text(text), u"name not null");
    }
    KeywordCaseGuard upper(false);
    KFixedString<64> text(u"create ");
    // With lower case off, AppendKeyword leaves the spelling as passed, and only ApplyKeywordCase
    // makes it upper case. A null keyword adds nothing.
    text.AppendKeyword(u"Table").AppendKeyword(nullptr);
    EXPECT_EQ(Text(text), u"create Table");
    text.ApplyKeywordCase();
    EXPECT_EQ(Text(text), u"CREATE TABLE");
}

TEST(FixedString, JoinerSeparatesItems) {
    KeywordCaseGuard upper(false);
    KFixedString<256> list;
    KJoiner joiner(list);
    // A separator goes before its own item. The first one is dropped, and the null one joins "b"
    // directly to "a".
    joiner.Add(u"a", u", ");
    joiner.Add(u"b", nullptr);
    joiner.Add(u"c", u", ");
    EXPECT_EQ(Text(list), u"ab, c");
}

TEST(FixedString, BufferReleaseMeasuresOnce) {
    KFixedString<8> text(u"old");
    {
        KFixedStringBuffer buffer = text.GetBuffer();
        EXPECT_EQ(buffer.GetMaxChars(), 7);
        std::u16string written = u"new";
        std::copy(written.begin(), written.end() + 1, buffer.GetData());
        EXPECT_EQ(buffer.Release(), 3);
        // A second release measures nothing, returns 0 and leaves the text as it was.
        EXPECT_EQ(buffer.Release(), 0);
    }
    EXPECT_EQ(Text(text), u"new");
    {
        // A writer that fills the room without a terminator is cut at the room.
        KFixedStringBuffer buffer = text.GetBuffer();
        // Fills all eight places, including the terminator's. Release is not called, so leaving
        // the scope has to finish the text before it is read below.
        std::fill_n(buffer.GetData(), 8, u'z');
    }
    EXPECT_EQ(Text(text), u"zzzzzzz");
}

} // namespace
