/*
 * Exercises CTextBuffer through its public calls: editing, line and column queries, line flags,
 * hiding, tab expansion, and what the buffer reports to a syntax handler and to views. Most tests
 * build a fixture whose buffer already holds a small text, make a call, then read back the text, a
 * position or the list of lines that were parsed again. Positions are written as character first,
 * line second, both from zero. The block store behind the lines is checked by comparing long
 * random edit sequences with a plain vector of strings.
 */
#include "editor/text_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// End state 1 inside a block comment, 0 outside: enough to see how far a
// change re-parses.
class CCommentHandler : public ISyntaxHandler {
public:
    DWORD ParseLine(DWORD cookie, const char16_t* text, int line, int length, std::vector<SColorRun>*, int,
                    int) override {
        parsed.push_back(line);
        for (int idx = 0; idx + 1 < length; ++idx) {
            if (cookie == 0 && text[idx] == u'/' && text[idx + 1] == u'*') {
                cookie = 1;
                ++idx;
            } else if (cookie == 1 && text[idx] == u'*' && text[idx + 1] == u'/') {
                cookie = 0;
                ++idx;
            }
        }
        return cookie;
    }
    // Line numbers in the order the buffer asked for them, so a test can compare both which lines
    // were parsed and in what sequence.
    std::vector<int> parsed;
};

// Several views can write their ids to one shared vector, which shows the order in which the
// buffer calls them. The vector is held by reference and must outlive the view.
class CRecordingView : public ITextViewSink {
public:
    CRecordingView(std::vector<int>& order, int id) : m_order(order), m_id(id) {
    }
    void OnTextUpdate(CUpdateContext*, DWORD flags, int line) override {
        m_order.push_back(m_id);
        last_flags = flags;
        last_line = line;
    }
    void OnModifiedChanged(bool modified) override {
        modified_calls.push_back(modified);
    }
    // Holds the flags of the latest call alone; earlier updates can be counted through the shared
    // order.
    DWORD last_flags = 0;
    int last_line = -2;
    std::vector<bool> modified_calls;

private:
    std::vector<int>& m_order;
    int m_id;
};

// The handler is set before InitNew and the first insert, so the initial text already has its end
// states when a test begins. The handler is declared before the buffer and is therefore destroyed
// after it, which keeps the buffer's pointer valid for the buffer's whole life.
struct SBufferFixture {
    explicit SBufferFixture(std::u16string_view text = u"") {
        buffer.SetSyntaxHandler(&handler);
        buffer.InitNew();
        if (!text.empty()) {
            STextPos end;
            buffer.InsertText(0, 0, 0, text.data(), static_cast<int>(text.size()), end);
        }
        // Drops the parses caused by loading the text, so that tests see those of their own edits.
        handler.parsed.clear();
    }
    CCommentHandler handler;
    CTextBuffer buffer;
};

TEST(TextBuffer, NewAndUninitialisedBuffers) {
    CTextBuffer fresh;
    EXPECT_EQ(fresh.GetLineCount(), 0);
    fresh.AppendLine(u"loading", 7);
    EXPECT_EQ(fresh.GetLineCount(), 0) << "lines appended during a load are not counted yet";
    // InitNew makes the difference: an initialised buffer has one empty line, while the bare one
    // above has none.
    SBufferFixture fx;
    EXPECT_EQ(fx.buffer.GetLineCount(), 1);
    EXPECT_EQ(fx.buffer.GetLineLength(0), 0);
    EXPECT_FALSE(fx.buffer.IsModified());
}

TEST(TextBuffer, InsertSplitsAtEveryKindOfBreak) {
    struct Case {
        const char* name;
        std::u16string before;
        int at;
        std::u16string insert;
        std::u16string expected;
        STextPos end;
    };
    const Case kCases[] = {
        {"crlf_cr_lf", u"", 0, u"a\r\nb\rc\nd", u"a\nb\nc\nd", {1, 3}},
        {"into_middle", u"leftright", 4, u"X\nY", u"leftX\nYright", {1, 1}},
        {"trailing_break", u"ab", 0, u"Q\r\n", u"Q\nab", {0, 1}},
        {"one_line", u"ab", 0, u"xyz", u"xyzab", {3, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SBufferFixture fx(c.before);
        STextPos end;
        ASSERT_TRUE(fx.buffer.InsertText(0, c.at, c.at, c.insert.data(), static_cast<int>(c.insert.size()), end));
        EXPECT_EQ(fx.buffer.GetAllText(), c.expected);
        EXPECT_EQ(end, c.end);
    }
}

// The direct edits and the one that records undo must each return false and leave the text as it
// was.
TEST(TextBuffer, ReadOnlyRefusesEveryEdit) {
    SBufferFixture fx(u"text");
    fx.buffer.SetReadOnly(true);
    STextPos end;
    EXPECT_FALSE(fx.buffer.InsertText(0, 0, 0, u"x", 1, end));
    EXPECT_FALSE(fx.buffer.DeleteText({0, 0}, {2, 0}));
    EXPECT_FALSE(fx.buffer.InsertTextWithUndo(nullptr, 0, 0, u"x", 1, false, end));
    EXPECT_EQ(fx.buffer.GetAllText(), u"text");
}

TEST(TextBuffer, DeleteAcrossLinesJoinsThem) {
    struct Case {
        const char* name;
        STextPos start;
        STextPos end;
        std::u16string expected;
    };
    const Case kCases[] = {
        {"within_line", {1, 0}, {3, 0}, u"ad\nefgh\nijkl"},
        {"across_two", {2, 0}, {1, 1}, u"abfgh\nijkl"},
        {"whole_text", {0, 0}, {4, 2}, u""},
        {"line_break_only", {4, 0}, {0, 1}, u"abcdefgh\nijkl"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SBufferFixture fx(u"abcd\nefgh\nijkl");
        ASSERT_TRUE(fx.buffer.DeleteText(c.start, c.end));
        EXPECT_EQ(fx.buffer.GetAllText(), c.expected);
    }
}

TEST(TextBuffer, UpdateContextsMovePositions) {
    struct Case {
        const char* name;
        bool insert;
        STextPos pos;
        STextPos expected;
    };
    // Insert: (2,1) to (3,3); delete: (2,1) to (5,3).
    const Case kCases[] = {
        {"insert_before", true, {1, 1}, {1, 1}},           {"insert_at_start", true, {2, 1}, {2, 1}},
        {"insert_after_on_line", true, {4, 1}, {5, 3}},    {"insert_later_line", true, {0, 5}, {0, 7}},
        {"delete_before", false, {7, 0}, {7, 0}},          {"delete_inside", false, {0, 2}, {2, 1}},
        {"delete_on_start_before", false, {1, 1}, {1, 1}}, {"delete_end_line_after", false, {7, 3}, {4, 1}},
        {"delete_later_line", false, {3, 6}, {3, 4}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both contexts take character and line of the start, then of the end. After the insert,
        // {4, 1} lies two characters past the start, so it lands two past the end, at {5, 3}; a
        // position exactly at the start stays. After the delete, {7, 3} lies two past the end and
        // lands at {4, 1}, while a position inside the range falls back to its start.
        CTextBuffer::CInsertContext ins(2, 1, 3, 3);
        CTextBuffer::CDeleteContext del(2, 1, 5, 3);
        // AdjustPosition changes its argument in place, so it gets a copy of the table's value.
        STextPos pos = c.pos;
        if (c.insert) {
            ins.AdjustPosition(pos);
        } else {
            del.AdjustPosition(pos);
        }
        EXPECT_EQ(pos, c.expected);
    }
}

TEST(TextBuffer, ColumnsAndCharacters) {
    struct Case {
        const char* name;
        int column;
        bool want_extra;
        int expected_char;
        int expected_extra;
    };
    // "a\tb": 'a' col 0, tab cols 1-3, 'b' col 4; width 5.
    const Case kCases[] = {
        {"zero", 0, true, 0, 0},
        {"inside_tab", 2, true, 1, 1},
        {"after_tab", 4, true, 2, 0},
        {"past_end_with_extra", 7, true, 5, 0},
        {"past_end_without_extra", 7, false, 3, 0},
    };
    // The tab runs to the next multiple of four. Column 2 is inside it, so the result is the tab's
    // index 1 with one column extra.
    SBufferFixture fx(u"a\tb");
    EXPECT_EQ(fx.buffer.CharToColumn(0, 2), 4);
    EXPECT_EQ(fx.buffer.GetLineWidth(0), 5);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no case expects, so an output that was never written fails the check.
        int extra = -1;
        // Passing a pointer also changes the answer past the line end. Column 7 is two beyond the
        // width of 5: with the pointer those two are added to the length 3 and give 5, and with
        // null the result stops at 3.
        EXPECT_EQ(fx.buffer.ColumnToChar(0, c.column, c.want_extra ? &extra : nullptr), c.expected_char);
        if (c.want_extra) {
            EXPECT_EQ(extra, c.expected_extra);
        }
    }
}

TEST(TextBuffer, LineQueriesOutsideTheText) {
    SBufferFixture fx(u"one\ntwo");
    for (int line : {-1, 2, 100}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(fx.buffer.GetLineLength(line), 0);
        EXPECT_EQ(fx.buffer.GetLineText(line)[0], u'\0');
        EXPECT_EQ(fx.buffer.GetLineFlags(line), 0u);
        EXPECT_EQ(fx.buffer.CharToColumn(line, 3), 0);
    }
}

TEST(TextBuffer, Bookmarks) {
    struct Case {
        const char* name;
        std::vector<int> marks;
        int from;
        int prev;
        int next;
    };
    const Case kCases[] = {
        {"none", {}, 3, -1, -1},
        {"prev_from_first_wraps", {2, 6}, 2, 6, 6},
        {"between", {2, 6}, 4, 2, 6},
        {"next_from_last_wraps", {2, 6}, 6, 2, 2},
        {"single_on_itself", {5}, 5, 5, 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SBufferFixture fx(u"0\n1\n2\n3\n4\n5\n6\n7");
        for (int line : c.marks) {
            // With the last argument false, other lines keep the same flag, which is what lets
            // several bookmarks stand together.
            fx.buffer.SetLineFlag(line, LF_BOOKMARK, true, false);
        }
        EXPECT_EQ(fx.buffer.PrevBookmark(c.from), c.prev);
        EXPECT_EQ(fx.buffer.NextBookmark(c.from), c.next);
    }
}

TEST(TextBuffer, ExclusiveFlagMovesAndViewsHear) {
    SBufferFixture fx(u"a\nb\nc");
    std::vector<int> order;
    CRecordingView view(order, 1);
    fx.buffer.AttachView(&view);
    fx.buffer.SetLineFlag(0, LF_ERROR, true, true);
    fx.buffer.SetLineFlag(2, LF_ERROR, true, true);
    EXPECT_EQ(fx.buffer.FindLineWithFlag(LF_ERROR), 2);
    EXPECT_EQ(order.size(), 3u) << "set, clear old, set new";
    EXPECT_EQ(view.last_flags, UPDATE_LINE_FLAGS);
    EXPECT_TRUE(fx.handler.parsed.empty()) << "flag changes re-parse nothing";
}

TEST(TextBuffer, HidingAndUnhiding) {
    SBufferFixture fx(u"0\n1\n2\n3\n4\n5");
    EXPECT_EQ(fx.buffer.HideLines(1, 3, true), 4);
    EXPECT_TRUE(fx.buffer.GetLineFlags(1) & LF_HIDDEN_HEAD);
    EXPECT_FALSE(fx.buffer.IsLineHidden(1));
    EXPECT_TRUE(fx.buffer.IsLineHidden(2));
    EXPECT_TRUE(fx.buffer.IsLineHidden(3));
    EXPECT_EQ(fx.buffer.GetVisibleLine(3), 1);
    EXPECT_EQ(fx.buffer.MoveVisibleLines(1, 1), 4);
    EXPECT_EQ(fx.buffer.MoveVisibleLines(4, -1), 1);
    EXPECT_EQ(fx.buffer.CountVisibleLines(0, 6), 4);
    EXPECT_EQ(fx.buffer.CountVisibleLines(5, 0), -3);
    EXPECT_EQ(fx.buffer.HideLines(1, 5, false), 4) << "unhiding stops at the first line that was not hidden";
    EXPECT_FALSE(fx.buffer.GetLineFlags(1) & LF_HIDDEN_HEAD);
    EXPECT_FALSE(fx.buffer.IsLineHidden(2));
}

TEST(TextBuffer, ViewsAreToldInAttachOrder) {
    SBufferFixture fx(u"x");
    std::vector<int> order;
    CRecordingView first(order, 1);
    CRecordingView second(order, 2);
    CRecordingView third(order, 3);
    fx.buffer.AttachView(&first);
    fx.buffer.AttachView(&second);
    fx.buffer.AttachView(&third);
    // Taking out the middle view must not disturb the order of the remaining two.
    fx.buffer.DetachView(&second);
    STextPos end;
    fx.buffer.InsertText(0, 1, 1, u"\ny", 2, end);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_EQ(first.last_flags, UPDATE_INSERT_LINES);
}

TEST(TextBuffer, ReparseStopsWhereTheStateSettles) {
    struct Case {
        const char* name;
        STextPos at;
        std::u16string insert;
        std::vector<int> parsed;
    };
    // Lines: "a", "b", "c", "d", "e".
    const Case kCases[] = {
        {"typing_one_char", {1, 2}, u"x", {2}},
        {"opening_comment", {0, 1}, u"/*", {1, 2, 3, 4}},
        {"breaking_a_line", {0, 2}, u"\n", {2, 3}},
        {"pasting_lines", {1, 0}, u"p\nq\nr", {0, 1, 2}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SBufferFixture fx(u"a\nb\nc\nd\ne");
        STextPos end;
        fx.buffer.InsertText(c.at.y, c.at.x, c.at.x, c.insert.data(), static_cast<int>(c.insert.size()), end);
        EXPECT_EQ(fx.handler.parsed, c.parsed);
    }
}

TEST(TextBuffer, ClosingACommentReparsesUntilTheStateSettles) {
    SBufferFixture fx(u"/*\nb\nc\n*/\ne");
    EXPECT_EQ(fx.buffer.GetParseCookie(2), 1u);
    ASSERT_TRUE(fx.buffer.DeleteText({0, 0}, {2, 0}));
    EXPECT_EQ(fx.handler.parsed, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(fx.buffer.GetParseCookie(2), 0u);
    fx.handler.parsed.clear();
    ASSERT_TRUE(fx.buffer.DeleteText({0, 1}, {0, 2}));
    EXPECT_EQ(fx.handler.parsed, (std::vector<int>{1})) << "joining lines keeps the joined line's end state";
}

TEST(TextBuffer, LargePasteKeepsOrderAndFlags) {
    SBufferFixture fx(u"first\nlast");
    fx.buffer.SetLineFlag(1, LF_BOOKMARK, true, false);
    std::u16string paste;
    for (int idx = 0; idx < 1000; ++idx) {
        paste += u"line" + std::u16string(1, static_cast<char16_t>(u'0' + idx % 10)) + u"\n";
    }
    STextPos end;
    ASSERT_TRUE(fx.buffer.InsertText(1, 0, 0, paste.data(), static_cast<int>(paste.size()), end));
    EXPECT_EQ(fx.buffer.GetLineCount(), 1002);
    EXPECT_EQ(end, (STextPos{0, 1001}));
    EXPECT_EQ(std::u16string(fx.buffer.GetLineText(1000)), u"line9");
    EXPECT_EQ(fx.buffer.FindFirstBookmark(), 1) << "the split line keeps its flags";
    EXPECT_EQ(std::u16string(fx.buffer.GetLineText(1001)), u"last");
}

// Line counts well past the store's block size, so that pastes split blocks
// and deletions span, empty and merge them.
TEST(TextBuffer, ManyLinesAgreeWithAVectorOfLines) {
    struct Case {
        const char* name;
        unsigned seed;
        int max_paste;
    };
    const Case kCases[] = {
        {"small_pastes", 3, 300},
        {"block_sized_pastes", 11, 5000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SBufferFixture fx;
        // Starts with one empty line, as an initialised buffer does.
        std::vector<std::u16string> model{u""};
        // A fixed seed gives the same edits on each run with the same library, so a failing step
        // can be repeated.
        std::mt19937 rng(c.seed);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(step);
            const int count = static_cast<int>(model.size());
            const int line = pick(0, count - 1);
            // Two steps out of three insert, so the text tends to grow between deletions.
            if (pick(0, 2) > 0) {
                const int lines = pick(1, c.max_paste);
                std::u16string paste;
                for (int idx = 0; idx < lines; ++idx) {
                    paste += std::u16string(1, static_cast<char16_t>(u'a' + step % 26)) + u"\n";
                }
                STextPos end;
                ASSERT_TRUE(fx.buffer.InsertText(line, 0, 0, paste.data(), static_cast<int>(paste.size()), end));
                // The paste goes in at character 0 and ends in a break, so it adds whole lines
                // above the current one, and the model can insert whole strings.
                model.insert(model.begin() + line, lines, std::u16string(1, static_cast<char16_t>(u'a' + step % 26)));
            } else {
                // The deletion runs from the start of one line to the start of another, which
                // removes the lines from line up to, but not including, last. As last is at most
                // count - 1, one line remains at least; when last equals line, the range is empty
                // and the call must still succeed.
                const int last = pick(line, std::min(count - 1, line + pick(0, 2 * c.max_paste)));
                ASSERT_TRUE(fx.buffer.DeleteText({0, line}, {0, last}));
                model.erase(model.begin() + line, model.begin() + last);
            }
            ASSERT_EQ(fx.buffer.GetLineCount(), static_cast<int>(model.size()));
            // Comparing the whole text after each step ties a wrong line to the edit that caused
            // it, as the first mismatch ends the test.
            for (int idx = 0; idx < static_cast<int>(model.size()); ++idx) {
                ASSERT_EQ(std::u16string(fx.buffer.GetLineText(idx)), model[idx]) << "line " << idx;
            }
        }
    }
}

TEST(TextBuffer, WordsAndTextRanges) {
    SBufferFixture fx(u"select @var_1, x\nfrom t");
    CString word;
    // Returns the character where the word starts. Both "@" and "_" count as parts of a word, so
    // position 10 gives all of "@var_1" from character 7.
    EXPECT_EQ(fx.buffer.GetWordAt(0, 10, word), 7);
    EXPECT_EQ(word.ToStdString(), u"@var_1");
    CString text;
    // Here the arguments are line before character, and the end is exclusive. Lines are joined
    // with CR LF, unlike the call below, which names its own break.
    fx.buffer.GetText(0, 7, 1, 4, text);
    EXPECT_EQ(text.ToStdString(), u"@var_1, x\r\nfrom");
    fx.buffer.GetWholeText(text, u"\n");
    EXPECT_EQ(text.ToStdString(), u"select @var_1, x\nfrom t");
}

TEST(TextBuffer, ExpandTabs) {
    struct Case {
        const char* name;
        std::u16string text;
        int line;
        int column;
        bool show_blanks;
        std::u16string expected;
    };
    // Line 0 is "ab\tc": 'c' starts at column 4.
    const Case kCases[] = {
        {"plain_tab", u"x\ty", -1, 0, false, u"x   y"},
        {"shown_blanks", u"\t a", -1, 0, true, u"\u00BB   \u00B7a"},
        {"breaks_become_lf", u"a\r\nb\rc\td", -1, 0, false, u"a\nb\nc   d"},
        {"aligned_with_line", u"\tz", 0, 1, false, u"   z"},
        {"aligned_after_tab", u"\tz", 0, 3, false, u"    z"},
    };
    SBufferFixture fx(u"ab\tc");
    CString out;
    EXPECT_EQ(fx.buffer.ExpandTabs(u"\t", -1, out, -1, 0, false, false)[0], u'\t') << "kept tabs, not forced";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::u16string(fx.buffer.ExpandTabs(c.text.data(), static_cast<int>(c.text.size()), out, c.line,
                                                      c.column, c.show_blanks, true)),
                  c.expected);
    }
    fx.buffer.GetExpandedLine(0, out, false);
    EXPECT_EQ(out.ToStdString(), u"ab  c");
}

TEST(TextBuffer, TabSizeRecomputesWidths) {
    SBufferFixture fx(u"\tx");
    // Asking for the width before the tab size changes makes sure that a value kept from the first
    // call would be noticed. The tab takes 4 columns and then 8, plus one for the "x".
    EXPECT_EQ(fx.buffer.GetLineWidth(0), 5);
    fx.buffer.SetTabSize(8);
    EXPECT_EQ(fx.buffer.GetLineWidth(0), 9);
    EXPECT_EQ(fx.buffer.GetWidestLine(), 9);
}

} // namespace
