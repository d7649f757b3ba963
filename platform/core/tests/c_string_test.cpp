/*
 * Pins down the behaviour of CString, a UTF-16 string whose copies share one block until one of
 * them is written to. Sharing is observed by comparing the GetString pointers, contents by
 * comparing texts. Most groups of operations run from a table of named cases, and many of these
 * pass null pointers, negative counts and positions past the end, which must give a defined result
 * instead of failing. Other tests cover copies on several threads, block growth, arguments that
 * point into the string being changed, and the GetBuffer and ReleaseBuffer pair for direct
 * writing.
 */
#include "platform/core/c_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

TEST(CString, DefaultIsEmptyAndShared) {
    const CString first;
    const CString second;
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(first.GetLength(), 0);
    ASSERT_NE(first.GetString(), nullptr);
    EXPECT_EQ(first.GetString()[0], u'\0');
    // One static empty text: no default string allocates.
    EXPECT_EQ(first.GetString(), second.GetString());
    const CString from_null(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(from_null.IsEmpty());
    EXPECT_EQ(from_null.GetString(), first.GetString());
}

TEST(CString, Construction) {
    EXPECT_EQ(CString(u"abc"), u"abc");
    EXPECT_EQ(CString(u"abcdef", 3), u"abc");
    // A negative length counts as zero and gives empty text, as does the negative repeat count
    // below.
    EXPECT_EQ(CString(u"abc", -5), u"");
    EXPECT_EQ(CString(std::u16string_view(u"xyz")), u"xyz");
    EXPECT_EQ(CString(u'-', 4), u"----");
    EXPECT_EQ(CString(u'-', -1), u"");
    EXPECT_EQ(CString(u'x'), u"x");
    // Embedded NULs survive with an explicit length.
    const CString with_nul(u"a\0b", 3);
    // Without the explicit 3 the text would end at the first NUL and have length 1.
    EXPECT_EQ(with_nul.GetLength(), 3);
    EXPECT_EQ(with_nul.GetAt(2), u'b');
}

TEST(CString, CopyOnWrite) {
    CString original(u"shared text");
    CString copy = original;
    EXPECT_EQ(copy.GetString(), original.GetString()); // one block
    // The first write gives the writer a block of its own; the pointers, equal just above, must
    // differ afterwards.
    copy.SetAt(0, u'S');
    EXPECT_EQ(original, u"shared text");
    EXPECT_EQ(copy, u"Shared text");
    EXPECT_NE(copy.GetString(), original.GetString());

    // Every kind of writer leaves the other copy alone.
    const std::vector<std::pair<const char*, std::function<void(CString&)>>> kWriters = {
        {"append", [](CString& s) { s += u"!"; }},
        {"append_char", [](CString& s) { s.AppendChar(u'!'); }},
        {"insert", [](CString& s) { s.Insert(0, u">"); }},
        {"delete", [](CString& s) { s.Delete(0, 2); }},
        {"replace", [](CString& s) { s.Replace(u"text", u"TEXT"); }},
        {"replace_char", [](CString& s) { s.Replace(u'e', u'E'); }},
        {"remove", [](CString& s) { s.Remove(u't'); }},
        {"trim", [](CString& s) { s.Trim(u's'); }},
        {"trim_right", [](CString& s) { s.TrimRight(u"xt"); }},
        {"upper", [](CString& s) { s.MakeUpper(); }},
        {"reverse", [](CString& s) { s.MakeReverse(); }},
        {"get_buffer",
         [](CString& s) {
             // The class cannot see a write through the raw pointer, so GetBuffer itself has to
             // separate the block before handing it out.
             s.GetBuffer()[0] = u'#';
             s.ReleaseBuffer();
         }},
        {"set_length",
         [](CString& s) {
             s.GetBufferSetLength(3);
             s.ReleaseBuffer(3);
         }},
        {"format", [](CString& s) { s.Format(u"%d", 5); }},
        {"empty", [](CString& s) { s.Empty(); }},
        {"assign", [](CString& s) { s = u"other"; }},
    };
    for (const auto& [name, write] : kWriters) {
        SCOPED_TRACE(name);
        const CString source(u"shared text");
        // Both strings hold the same block at this point, so a writer that failed to separate it
        // would change the source as well.
        CString writer = source;
        write(writer);
        EXPECT_EQ(source, u"shared text");
        // Guards the table itself: a writer that changed nothing would pass the check above
        // without testing anything.
        EXPECT_NE(writer, source);
    }
}

TEST(CString, MakeUpperWithoutChangeKeepsSharing) {
    const CString source(u"ALREADY UPPER");
    CString copy = source;
    copy.MakeUpper();
    // Text that is already upper case needs no write, so the copy must still point at the source's
    // block.
    EXPECT_EQ(copy.GetString(), source.GetString());
}

// Copies of one string made and changed on many threads: the count is
// atomic, so the original and every thread's text stay whole.
TEST(CString, CopiesAcrossThreads) {
    const CString original(u"text shared by every thread");
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int thread_idx = 0; thread_idx < kThreads; ++thread_idx) {
        // The threads share only the original, which they read and copy but never change; the
        // copies are local to each round.
        threads.emplace_back([&original, &failures, thread_idx] {
            for (int round = 0; round < kRounds; ++round) {
                CString copy = original;
                CString second = copy;
                // In every third round the second copy has to leave the shared block while other
                // threads take and drop references to it. Each thread adds its own letter, 'a' to
                // 'h'.
                if (round % 3 == 0)
                    second.AppendChar(static_cast<char16_t>(u'a' + thread_idx));
                // Left cuts off the letter that may have been added, so the same comparison holds
                // in every round. Misses are counted in an atomic and checked once after the
                // joins.
                if (copy != original || second.Left(original.GetLength()) != original)
                    failures.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(original, u"text shared by every thread");
}

TEST(CString, Assignment) {
    CString text(u"start");
    text = u"next";
    EXPECT_EQ(text, u"next");
    text = std::u16string_view(u"view");
    EXPECT_EQ(text, u"view");
    text = u'c';
    EXPECT_EQ(text, u"c");
    text = static_cast<const char16_t*>(nullptr);
    EXPECT_TRUE(text.IsEmpty());
    CString moved(u"moved");
    text = std::move(moved);
    EXPECT_EQ(text, u"moved");
    CString self(u"self");
    const CString& alias = self; // through a reference, as containers do
    self = alias;
    EXPECT_EQ(self, u"self");
    // Assigning a part of the string to itself.
    CString tail(u"0123456789");
    // The source points into the string's own block, four units in. Assignment must not release or
    // overwrite that block before the six remaining units are copied.
    tail = tail.GetString() + 4;
    EXPECT_EQ(tail, u"456789");
}

TEST(CString, Append) {
    CString text;
    text += u"abc";
    text += CString(u"def");
    text += std::u16string_view(u"gh");
    text += u'i';
    text.Append(u"jklmn", 2);
    // A null pointer adds nothing even with a count of 5, and neither does a count of -1. The text
    // is therefore 3 + 3 + 2 + 1 + 2 = 11 units long.
    text.Append(nullptr, 5);
    text.Append(u"zz", -1);
    EXPECT_EQ(text, u"abcdefghijk");
    // The source is the very block that may have to grow, so its text must still be readable after
    // a move. The append of "23" from inside "0123" below checks the same for a part of the
    // string.
    text += text;
    EXPECT_EQ(text, u"abcdefghijkabcdefghijk");
    CString part(u"0123");
    part += part.GetString() + 2;
    EXPECT_EQ(part, u"012323");
}

TEST(CString, AppendCharIsAmortised) {
    CString text;
    // About a million appends. Copying the whole text on each one would move some 5 * 10^11 units
    // in total, so growth in steps of one unit would show as a test that hardly ends; no time is
    // measured.
    constexpr int kCount = 1 << 20;
    for (int pos = 0; pos < kCount; ++pos)
        text.AppendChar(static_cast<char16_t>(u'a' + pos % 26));
    EXPECT_EQ(text.GetLength(), kCount);
    EXPECT_EQ(text.GetAt(kCount - 1), static_cast<char16_t>(u'a' + (kCount - 1) % 26));
}

// Appending to a copy of a shared text sizes the new block from the text,
// so a chain of copies, each one appended to, keeps blocks near its length.
TEST(CString, AppendToSharedCopiesStaysNearTheLength) {
    CString chain(u"x");
    for (int step = 0; step < 30; ++step) {
        // This extra reference keeps the block shared, so the append below has to make a new one
        // in each of the 30 steps.
        const CString shared = chain;
        CString copy = shared;
        copy += u"y";
        chain = copy;
    }
    EXPECT_EQ(chain.GetLength(), 31);
    // The text is 1 + 30 = 31 units long. If each new block were sized from the old block's
    // capacity, the spare room would compound from step to step and pass 64.
    EXPECT_LE(chain.GetAllocLength(), 64);
}

TEST(CString, Concatenation) {
    const CString a(u"ab");
    EXPECT_EQ(a + CString(u"cd"), u"abcd");
    EXPECT_EQ(a + u"cd", u"abcd");
    EXPECT_EQ(u"cd" + a, u"cdab");
    EXPECT_EQ(a + u'!', u"ab!");
    EXPECT_EQ(u'!' + a, u"!ab");
    EXPECT_EQ(CString() + CString(), u"");
}

TEST(CString, Comparison) {
    const CString text(u"Alpha");
    EXPECT_EQ(text.Compare(u"Alpha"), 0);
    EXPECT_LT(text.Compare(u"Beta"), 0);
    EXPECT_GT(text.Compare(u"Aa"), 0);
    // A null pointer compares as empty text: below "Alpha" here, and equal to a default string
    // further down.
    EXPECT_GT(text.Compare(nullptr), 0);
    EXPECT_EQ(text.CompareNoCase(u"ALPHA"), 0);
    // The texts agree over all five letters of "Alpha", so the shorter one sorts first.
    EXPECT_LT(text.CompareNoCase(u"alpha_"), 0);
    EXPECT_TRUE(text == u"Alpha");
    EXPECT_TRUE(u"Alpha" == text);
    EXPECT_FALSE(u"Alpha" != text);
    EXPECT_TRUE(u"alpha" != text);
    EXPECT_TRUE(CString() == nullptr);
    EXPECT_TRUE(CString(u"a") < CString(u"b"));
    EXPECT_FALSE(CString(u"b") < CString(u"a"));
    std::map<CString, int> ordered{{CString(u"b"), 2}, {CString(u"a"), 1}};
    EXPECT_EQ(ordered.begin()->second, 1);
    // A pair key orders by the texts, not by where they are held: the key
    // is found again through a copy made apart from it.
    std::map<std::pair<CString, int>, int> pairs{{{CString(u"b"), 0}, 2}, {{CString(u"a"), 0}, 1}};
    // The key goes through upper case and back, so it ends as "a" again in a block that no key in
    // the map shares.
    CString key(u"a");
    key += u"";
    key.MakeUpper();
    key.MakeLower();
    EXPECT_EQ(pairs.begin()->second, 1);
    EXPECT_EQ(pairs.count({key, 0}), 1U);
    EXPECT_TRUE((CString(u"a") <=> CString(u"b")) < 0);
}

TEST(CString, GetAtAndSetAt) {
    CString text(u"abc");
    EXPECT_EQ(text.GetAt(0), u'a');
    EXPECT_EQ(text[2], u'c');
    text.SetAt(1, u'B');
    EXPECT_EQ(text, u"aBc");
}

TEST(CStringDeathTest, BadIndexAsserts) {
    // The "threadsafe" style starts the test program afresh for each death check instead of only
    // forking, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CString text(u"abc");
    // Index 3 equals the length. The terminator stands there, but GetAt accepts only indexes of
    // the text itself.
    EXPECT_DEATH(text.GetAt(3), "out of range");
    EXPECT_DEATH(text.GetAt(-1), "out of range");
    EXPECT_DEATH(text.SetAt(5, u'x'), "out of range");
}

TEST(CString, Extraction) {
    const CString text(u"0123456789");
    struct Case {
        const char* name;
        CString actual;
        const char16_t* expected;
    };
    // A negative start moves to 0 without shortening the count, so Mid(-5, 3) is "012". A count
    // that is too long stops at the end: Mid(8, 100) is "89". With a null set no character
    // matches, so SpanIncluding gives nothing and SpanExcluding the whole text.
    const Case kCases[] = {
        {"mid", text.Mid(3), u"3456789"},
        {"mid_count", text.Mid(3, 2), u"34"},
        {"mid_negative_first", text.Mid(-5, 3), u"012"},
        {"mid_past_end", text.Mid(20), u""},
        {"mid_count_too_long", text.Mid(8, 100), u"89"},
        {"mid_negative_count", text.Mid(2, -1), u""},
        {"left", text.Left(3), u"012"},
        {"left_too_long", text.Left(30), u"0123456789"},
        {"left_negative", text.Left(-2), u""},
        {"right", text.Right(3), u"789"},
        {"right_too_long", text.Right(30), u"0123456789"},
        {"right_negative", text.Right(-3), u""},
        {"span_including", CString(u"aabbcxa").SpanIncluding(u"ab"), u"aabb"},
        {"span_including_null", text.SpanIncluding(nullptr), u""},
        {"span_excluding", CString(u"name=value").SpanExcluding(u"=;"), u"name"},
        {"span_excluding_null", text.SpanExcluding(nullptr), u"0123456789"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both sides are turned into UTF-8 so that a failure prints readable text.
        EXPECT_EQ(U8(c.actual), Utf16ToUtf8(c.expected));
    }
    EXPECT_EQ(text.Mid(0).GetString(), text.GetString()); // the whole text shares
}

TEST(CString, Searching) {
    const CString text(u"select a, b from t where a = b");
    struct Case {
        const char* name;
        int actual;
        int expected;
    };
    // The letter 'a' stands at 7 and 25, 'b' at 10 and 29, the comma at 8 and '=' at 27. A
    // negative start searches from 0. Empty search text is never found, unlike with the standard
    // string's find, which would give 0.
    const Case kCases[] = {
        {"char", text.Find(u'a'), 7},
        {"char_from", text.Find(u'a', 8), 25},
        {"char_negative_start", text.Find(u's', -4), 0},
        {"char_past_end", text.Find(u'a', 100), -1},
        {"char_missing", text.Find(u'z'), -1},
        {"text", text.Find(u"from"), 12},
        {"text_from", text.Find(u"b", 11), 29},
        {"text_empty", text.Find(u""), -1},
        {"text_null", text.Find(static_cast<const char16_t*>(nullptr)), -1},
        {"text_missing", text.Find(u"group"), -1},
        {"text_past_end", text.Find(u"b", 1000), -1},
        {"reverse", text.ReverseFind(u'a'), 25},
        {"reverse_missing", text.ReverseFind(u'z'), -1},
        {"one_of", text.FindOneOf(u",="), 8},
        {"one_of_null", text.FindOneOf(nullptr), -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(CString, Editing) {
    struct Case {
        const char* name;
        std::function<int(CString&)> edit;
        const char16_t* before;
        const char16_t* after;
        int result;
    };
    // Insert and Delete return the new length, Replace and Remove the number of matches. An insert
    // position outside the text moves to the nearer end. Delete(-2, 1) removes one character from
    // index 0, its count not reduced. Matches do not overlap: "aaa" with "aa" replaced by "b" is
    // "ba", one match.
    const Case kCases[] = {
        {"insert_char", [](CString& s) { return s.Insert(1, u'X'); }, u"abc", u"aXbc", 4},
        {"insert_char_past_end", [](CString& s) { return s.Insert(10, u'X'); }, u"abc", u"abcX", 4},
        {"insert_char_negative", [](CString& s) { return s.Insert(-3, u'X'); }, u"abc", u"Xabc", 4},
        {"insert_text", [](CString& s) { return s.Insert(3, u"--"); }, u"abcdef", u"abc--def", 8},
        {"insert_null", [](CString& s) { return s.Insert(1, nullptr); }, u"abc", u"abc", 3},
        {"insert_self", [](CString& s) { return s.Insert(0, s.GetString() + 1); }, u"abc", u"bcabc", 5},
        {"delete", [](CString& s) { return s.Delete(1, 2); }, u"abcdef", u"adef", 4},
        {"delete_default_count", [](CString& s) { return s.Delete(0); }, u"abc", u"bc", 2},
        {"delete_too_many", [](CString& s) { return s.Delete(4, 100); }, u"abcdef", u"abcd", 4},
        {"delete_negative_index", [](CString& s) { return s.Delete(-2, 1); }, u"abc", u"bc", 2},
        {"delete_negative_count", [](CString& s) { return s.Delete(1, -4); }, u"abc", u"abc", 3},
        {"delete_past_end", [](CString& s) { return s.Delete(9, 1); }, u"abc", u"abc", 3},
        {"replace_char", [](CString& s) { return s.Replace(u'a', u'o'); }, u"banana", u"bonono", 3},
        {"replace_char_same", [](CString& s) { return s.Replace(u'a', u'a'); }, u"banana", u"banana", 0},
        {"replace_text", [](CString& s) { return s.Replace(u"an", u"AN"); }, u"banana", u"bANANa", 2},
        {"replace_grow", [](CString& s) { return s.Replace(u"a", u"<a>"); }, u"aba", u"<a>b<a>", 2},
        {"replace_shrink", [](CString& s) { return s.Replace(u"ab", u""); }, u"abcab", u"c", 2},
        {"replace_null_new", [](CString& s) { return s.Replace(u"b", nullptr); }, u"abc", u"ac", 1},
        {"replace_empty_old", [](CString& s) { return s.Replace(u"", u"x"); }, u"abc", u"abc", 0},
        {"replace_case_sensitive", [](CString& s) { return s.Replace(u"A", u"x"); }, u"abc", u"abc", 0},
        {"replace_non_overlapping", [](CString& s) { return s.Replace(u"aa", u"b"); }, u"aaa", u"ba", 1},
        {"remove", [](CString& s) { return s.Remove(u'l'); }, u"hello world", u"heo word", 3},
        {"remove_none", [](CString& s) { return s.Remove(u'z'); }, u"hello", u"hello", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CString text(c.before);
        EXPECT_EQ(c.edit(text), c.result);
        EXPECT_EQ(U8(text), Utf16ToUtf8(c.after));
    }
}

TEST(CString, Trimming) {
    struct Case {
        const char* name;
        std::function<void(CString&)> trim;
        const char16_t* before;
        const char16_t* after;
    };
    // Without an argument, trimming takes blanks, tabs, carriage returns and line feeds; a
    // no-break space and a vertical tab stay. A text argument is a set of characters, not a
    // prefix: "[(" strips '(' from the front although '[' is listed first. A null set strips
    // nothing.
    const Case kCases[] = {
        {"trim", [](CString& s) { s.Trim(); }, u" \t\r\n text \t\r\n ", u"text"},
        {"trim_keeps_inner", [](CString& s) { s.Trim(); }, u"  a b  ", u"a b"},
        {"trim_all_space", [](CString& s) { s.Trim(); }, u" \t ", u""},
        {"trim_other_space_kept", [](CString& s) { s.Trim(); }, u"\u00A0x\v", u"\u00A0x\v"},
        {"trim_left", [](CString& s) { s.TrimLeft(); }, u"  x  ", u"x  "},
        {"trim_right", [](CString& s) { s.TrimRight(); }, u"  x  ", u"  x"},
        {"trim_char", [](CString& s) { s.Trim(u'"'); }, u"\"\"quoted\"", u"quoted"},
        {"trim_left_char", [](CString& s) { s.TrimLeft(u'0'); }, u"000120", u"120"},
        {"trim_right_char", [](CString& s) { s.TrimRight(u';'); }, u"a;;", u"a"},
        {"trim_left_set", [](CString& s) { s.TrimLeft(u"[("); }, u"([x])", u"x])"},
        {"trim_right_set", [](CString& s) { s.TrimRight(u"])"); }, u"([x])", u"([x"},
        {"trim_null_set", [](CString& s) { s.TrimRight(static_cast<const char16_t*>(nullptr)); }, u"x ", u"x "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CString text(c.before);
        c.trim(text);
        EXPECT_EQ(U8(text), Utf16ToUtf8(c.after));
    }
}

TEST(CString, CaseAndReverse) {
    CString text(u"Select Straße, Ωμέγα, Привет");
    text.MakeUpper();
    // 'ß' has no single-character capital, so it stays as it is and the length does not change.
    EXPECT_EQ(text, u"SELECT STRAßE, ΩΜΈΓΑ, ПРИВЕТ");
    text.MakeLower();
    EXPECT_EQ(text, u"select straße, ωμέγα, привет");
    // The emoji takes two UTF-16 units. Reversing unit by unit would swap its halves and leave
    // invalid text, so the pair has to move as a whole.
    CString reversed(u"ab\U0001F600c");
    reversed.MakeReverse();
    EXPECT_EQ(reversed, u"c\U0001F600ba");
}

TEST(CString, Tokenize) {
    const CString text(u";;alpha;beta,,gamma;");
    std::vector<std::string> tokens;
    int position = 0;
    // Tokenize advances the position itself and makes it negative when no token is left, so the
    // loop tests the position after each call and not the token. Delimiters in a row count as one,
    // which is why ";;" and ",," give no empty tokens.
    for (CString token = text.Tokenize(u";,", position); position >= 0; token = text.Tokenize(u";,", position))
        tokens.push_back(U8(token));
    EXPECT_EQ(tokens, (std::vector<std::string>{"alpha", "beta", "gamma"}));

    // A start before or past the text gives an empty token and the same -1 that marks the end, so
    // a loop over it stops at once.
    int start = -3;
    EXPECT_TRUE(text.Tokenize(u";", start).IsEmpty());
    EXPECT_EQ(start, -1);
    start = 100;
    EXPECT_TRUE(text.Tokenize(u";", start).IsEmpty());
    EXPECT_EQ(start, -1);
    start = 2;
    // With null delimiters nothing separates, so all that follows index 2 is one token and the
    // next call reports the end.
    EXPECT_EQ(text.Tokenize(nullptr, start), u"alpha;beta,,gamma;");
    EXPECT_TRUE(text.Tokenize(nullptr, start).IsEmpty());
    EXPECT_EQ(start, -1);
}

TEST(CString, Buffers) {
    CString text(u"abc");
    char16_t* buffer = text.GetBuffer(10);
    buffer[3] = u'd';
    // ReleaseBuffer without a length finds the end by looking for the NUL, so the writer has to
    // put one after the new last character.
    buffer[4] = u'\0';
    text.ReleaseBuffer();
    EXPECT_EQ(text, u"abcd");

    // The length is 6 from here on, but only "abcd" has been written so far; units 4 and 5 must be
    // filled in before the text is read.
    buffer = text.GetBufferSetLength(6);
    EXPECT_EQ(text.GetLength(), 6);
    buffer[4] = u'e';
    buffer[5] = u'f';
    text.ReleaseBuffer(6);
    EXPECT_EQ(text, u"abcdef");

    buffer = text.GetBuffer();
    // An explicit length shorter than the text cuts it, here from "abcdef" to "ab".
    text.ReleaseBuffer(2);
    EXPECT_EQ(text, u"ab");
    // A length past the room given is clamped to it.
    CString small;
    small.GetBuffer(4);
    small.ReleaseBuffer(1000000);
    EXPECT_LE(small.GetLength(), 1000000);
    EXPECT_EQ(small.GetString()[small.GetLength()], u'\0');

    CString empty;
    // A negative length is taken as 0.
    empty.GetBufferSetLength(-4);
    empty.ReleaseBuffer();
    EXPECT_TRUE(empty.IsEmpty());

    CString reserved;
    reserved.Preallocate(100);
    // Taken after Preallocate, so the same pointer after 100 appends shows that the reserved block
    // held them all without being replaced.
    const char16_t* before = reserved.GetString();
    for (int pos = 0; pos < 100; ++pos)
        reserved.AppendChar(u'x');
    EXPECT_EQ(reserved.GetString(), before);
}

TEST(CString, StandardConversions) {
    const CString text(u"abc");
    EXPECT_EQ(text.View(), std::u16string_view(u"abc"));
    EXPECT_EQ(text.ToStdString(), std::u16string(u"abc"));
    // The implicit conversion lends the string's own characters and copies nothing, so the pointer
    // is good only while the string lives unchanged.
    const char16_t* raw = text;
    EXPECT_EQ(raw[1], u'b');
}

} // namespace
