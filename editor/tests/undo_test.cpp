/*
 * Drives a CTextBuffer through its undo history and compares text, modified mark, saved position,
 * caret and selection with expected values. Every test builds its own SUndoFixture, so no state
 * passes from one test to the next. Where several edits belong together they run between
 * BeginUndoGroup and FlushUndoGroup, or under a KUndoGroupGuard, and Undo and Redo then treat them
 * as one step. The random test repeats its edits on a plain string and checks the buffer against
 * it after every step; the other tests use small inputs worked out by hand.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/tests/plain_buffer.h"
#include "editor/text_buffer.h"

namespace {

// A view whose caret and selection the tests set, and which remembers the
// column-block mode undo gives back.
class CFakeView : public ITextViewSink {
public:
    // The tests read their results from the buffer, so update notices are dropped.
    void OnTextUpdate(CUpdateContext*, DWORD, int) override {
    }
    STextPos GetUndoCaret() const override {
        return caret;
    }
    RECT GetUndoSelection() const override {
        return selection;
    }
    bool HasUndoSelection() const override {
        return has_selection;
    }
    bool IsColumnSelection() const override {
        return column;
    }
    void SetColumnSelection(bool value) override {
        column = value;
    }
    STextPos caret;
    RECT selection{0, 0, 0, 0};
    bool has_selection = false;
    bool column = false;
};

struct SUndoFixture {
    SUndoFixture() {
        // The handler goes in before InitNew, because InitNew ends in UpdateViews, which parses
        // the first line only if a handler is already set.
        buffer.SetSyntaxHandler(&handler);
        buffer.InitNew();
    }
    // Each call is a group of its own, so one Undo takes back exactly one Type. A failed
    // ASSERT_TRUE leaves only this helper: the flush is then skipped and the calling test runs on.
    void Type(int line, int column, std::u16string_view text) {
        STextPos end;
        buffer.BeginUndoGroup();
        ASSERT_TRUE(
            buffer.InsertTextWithUndo(&view, line, column, text.data(), static_cast<int>(text.size()), false, end));
        buffer.FlushUndoGroup();
    }
    // Drops the caret and selection that come back; a test that checks them calls buffer.Undo
    // directly.
    bool Undo() {
        STextPos caret, sel_start, sel_end;
        return buffer.Undo(&view, caret, sel_start, sel_end);
    }
    bool Redo() {
        STextPos caret, sel_start, sel_end;
        return buffer.Redo(&view, caret, sel_start, sel_end);
    }
    CNullHandler handler;
    CFakeView view;
    // Declared last and so destroyed first, while the handler it was given still exists.
    CTextBuffer buffer;
};

// ---- Randomised edits against a plain string ----------------------------------

int Offset(const std::u16string& text, int line, int ch) {
    std::size_t pos = 0;
    for (int idx = 0; idx < line; ++idx) {
        pos = text.find(u'\n', pos) + 1;
    }
    return static_cast<int>(pos) + ch;
}

std::vector<int> LineLengths(const std::u16string& text) {
    // Starts with one line, since an empty text still has a line of length 0. "ab\n" gives {2, 0}:
    // a trailing break opens a last, empty line, as it does in the buffer.
    std::vector<int> lengths{0};
    for (char16_t ch : text) {
        if (ch == u'\n') {
            lengths.push_back(0);
        } else {
            ++lengths.back();
        }
    }
    return lengths;
}

// The model is the list of texts after each undo step, an index into it, and
// the index of the saved text (-1 once no step leads back to it).
struct SModel {
    std::vector<std::u16string> states{u""};
    int pos = 0;
    int saved = 0;
    // Kept apart from the states, because the saved text may be cut off or trimmed from them and
    // is still needed for comparison.
    std::u16string saved_text;
};

int CountGroups(const CTextBuffer& buffer) {
    int groups = 0;
    for (int idx = 0; idx < buffer.GetUndoRecordCount(); ++idx) {
        groups += (buffer.GetUndoRecord(idx).flags & UNDO_GROUP_START) ? 1 : 0;
    }
    return groups;
}

// Each step picks 0 to 9: 0 to 4 edits, 5 and 6 undo, 7 and 8 redo, 9 saves. The same change is
// made to the buffer and to the model, and the two are compared at the end of the step. The text
// holds only letters, blanks and breaks, never tabs, so a column and a character index are the
// same number throughout.
void RunRandomEdits(unsigned seed, int steps, int undo_limit) {
    SUndoFixture fx;
    fx.buffer.SetUndoLimit(undo_limit);
    std::mt19937 rng(seed);
    // The standard does not fix the numbers uniform_int_distribution draws from an engine, so a
    // seed repeats the same edits only with the same library.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    SModel model;
    std::u16string text;

    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        const int action = pick(0, 9);
        if (action <= 4) {
            // One group of one to three edits.
            fx.buffer.BeginUndoGroup();
            const int edits = pick(1, 3);
            for (int edit = 0; edit < edits; ++edit) {
                const std::vector<int> lengths = LineLengths(text);
                const int line = pick(0, static_cast<int>(lengths.size()) - 1);
                const int kind = pick(0, 3);
                // Deleting needs some text. In an empty buffer kind 3 falls through and inserts a
                // single run of up to 12 letters instead.
                if (kind == 3 && (lengths.size() > 1 || lengths[0] > 0)) {
                    const int start_ch = pick(0, lengths[line]);
                    const int end_line = pick(line, std::min<int>(line + 3, static_cast<int>(lengths.size()) - 1));
                    // On a single line the end is drawn from start_ch upwards, so the range never
                    // runs backwards; on a later line any character will do.
                    const int end_ch = pick(end_line == line ? start_ch : 0, lengths[end_line]);
                    if (end_line == line && end_ch == start_ch) {
                        continue;
                    }
                    ASSERT_TRUE(fx.buffer.DeleteRangeWithUndo(&fx.view, {start_ch, line}, {end_ch, end_line}, nullptr,
                                                              {start_ch, line}));
                    const int from = Offset(text, line, start_ch);
                    text.erase(from, Offset(text, end_line, end_ch) - from);
                    continue;
                }
                std::u16string insert;
                // Kind 2 builds 2 to 40 lines, some of them possibly empty; the other kinds stay
                // on one line.
                const int pieces = kind == 2 ? pick(2, 40) : 1;
                for (int piece = 0; piece < pieces; ++piece) {
                    if (piece > 0) {
                        insert += u'\n';
                    }
                    insert.append(pick(kind == 0 ? 1 : 0, kind == 0 ? 1 : 12),
                                  static_cast<char16_t>(u'a' + pick(0, 25)));
                }
                if (insert.empty()) {
                    insert = u"z";
                }
                // Sometimes beyond the end of the line: the gap fills with spaces.
                const int column = pick(0, lengths[line] + (kind == 1 ? 3 : 0));
                STextPos end;
                ASSERT_TRUE(fx.buffer.InsertTextWithUndo(&fx.view, line, column, insert.data(),
                                                         static_cast<int>(insert.size()), false, end));
                // Repeats the buffer's fill: column 5 on a line of 3 characters puts two blanks
                // before the new text, at offset 3. Only kind 1 goes past the line end and it
                // holds no break, so the model needs no case for a break, which would add no fill.
                std::u16string padded(std::max(0, column - lengths[line]), u' ');
                padded += insert;
                text.insert(Offset(text, line, std::min(column, lengths[line])), padded);
            }
            fx.buffer.FlushUndoGroup();
            // A group whose edits were all skipped leaves the text as it was and must not become a
            // step.
            if (text != model.states[model.pos]) {
                // A new edit after an undo cuts off the steps that could have been redone. If the
                // saved text was among them, no undo or redo can reach it again, hence -1.
                model.states.resize(model.pos + 1);
                if (model.saved > model.pos) {
                    model.saved = -1;
                }
                model.states.push_back(text);
                model.pos = static_cast<int>(model.states.size()) - 1;
            }
            // Trimmed groups leave the front of the model.
            while (static_cast<int>(model.states.size()) - 1 > CountGroups(fx.buffer)) {
                // There is one text more than there are groups: 4 groups join 5 texts. When the
                // buffer drops its oldest group, the oldest text can no longer be reached.
                model.states.erase(model.states.begin());
                --model.pos;
                // All indexes move down by one with the erased front. A saved index of 3 becomes
                // 2, while 0 was the erased text itself and becomes -1.
                model.saved = model.saved > 0 ? model.saved - 1 : -1;
            }
        } else if (action <= 6) {
            EXPECT_EQ(fx.Undo(), model.pos > 0);
            model.pos = std::max(0, model.pos - 1);
            text = model.states[model.pos];
        } else if (action <= 8) {
            EXPECT_EQ(fx.Redo(), model.pos + 1 < static_cast<int>(model.states.size()));
            model.pos = std::min(model.pos + 1, static_cast<int>(model.states.size()) - 1);
            text = model.states[model.pos];
        } else {
            fx.buffer.MarkSaved();
            model.saved = model.pos;
            model.saved_text = text;
        }
        ASSERT_EQ(fx.buffer.GetAllText(), text);
        ASSERT_EQ(fx.buffer.IsModified(), model.saved != model.pos);
        // Checked in this direction only. Typing a letter and deleting it again gives the saved
        // text at another position, and the mark then stays set although the texts are equal.
        if (!fx.buffer.IsModified()) {
            ASSERT_EQ(text, model.saved_text) << "a clear mark must mean the saved text";
        }
        if (text != model.saved_text) {
            ASSERT_TRUE(fx.buffer.IsModified());
        }
    }

    const std::u16string final_text = text;
    // Runs the history to both ends. With a small limit the front state is the oldest text that
    // survived trimming, not the empty text the run began with.
    while (fx.Undo()) {
    }
    EXPECT_EQ(fx.buffer.GetAllText(), model.states.front());
    while (fx.Redo()) {
    }
    EXPECT_EQ(fx.buffer.GetAllText(), model.states.back());
    if (model.pos == static_cast<int>(model.states.size()) - 1) {
        EXPECT_EQ(fx.buffer.GetAllText(), final_text);
    }
}

TEST(UndoHistory, RandomEditsAgreeWithAPlainString) {
    struct Case {
        const char* name;
        unsigned seed;
        int steps;
        int undo_limit;
    };
    // The two small limits make trimming happen during the run, which moves the saved index and
    // drops states from the front of the model.
    const Case kCases[] = {
        {"seed_1", 1, 3000, CTextBuffer::kDefaultUndoLimit},
        {"seed_42", 42, 3000, CTextBuffer::kDefaultUndoLimit},
        {"seed_7_trimming", 7, 3000, 24},
        {"seed_99_tight_trimming", 99, 2000, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // An ASSERT that fails in RunRandomEdits ends that run only; the next case is still tried,
        // and the trace tells which one failed.
        RunRandomEdits(c.seed, c.steps, c.undo_limit);
    }
}

// ---- Saved position and the modified mark --------------------------------------

TEST(UndoHistory, ModifiedMarkFollowsTheSavedText) {
    struct Case {
        const char* name;
        std::u16string script; // t type a letter, s save, u undo, r redo
        bool modified;
    };
    // In "ttsutr" the save is at step 2, the undo goes back to step 1 and the new letter replaces
    // the saved step. The redo then finds nothing, so the mark stays set. In "tsur" the redo leads
    // back to the saved step and clears it.
    const Case kCases[] = {
        {"undo_to_saved",
         u"tstu"
         u"r"
         u"u",
         false},
        {"redo_past_saved", u"tsur", false},
        {"undo_before_saved", u"ttsu", true},
        {"save_undo_type_redo", u"ttsutr", true},
        {"save_undo_type_undo_redo", u"ttsutur", true},
        {"save_undo_type", u"ttsut", true},
        {"save_undo_type_undo", u"ttsutu", true},
        {"type_after_saved_then_back", u"tstu", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SUndoFixture fx;
        std::u16string saved_text = fx.buffer.GetAllText();
        // Every typed letter differs, so a replaced branch has a different text: "ttsut" saves
        // "ab" and ends with "ac". With equal letters the text would match the saved one although
        // the mark is set, and the last check would fail.
        char16_t letter = u'a';
        for (char16_t op : c.script) {
            if (op == u't') {
                fx.Type(0, fx.buffer.GetLineLength(0), std::u16string(1, letter++));
            } else if (op == u's') {
                fx.buffer.MarkSaved();
                saved_text = fx.buffer.GetAllText();
            } else if (op == u'u') {
                fx.Undo();
            } else {
                fx.Redo();
            }
        }
        EXPECT_EQ(fx.buffer.IsModified(), c.modified);
        EXPECT_EQ(fx.buffer.IsModified(), fx.buffer.GetAllText() != saved_text);
    }
}

// Every Type call adds one record. Three groups before the save put it at position 3; two more
// make five, the oldest is trimmed and the saved position becomes 2. Saving at 0 and then typing
// five times trims the group that led back to the saved text.
TEST(UndoHistory, TrimmingShiftsOrDropsTheSavedPosition) {
    struct Case {
        const char* name;
        int groups_before_save;
        int groups_after_save;
        int expected_saved;
    };
    // Limit 4: the fifth record trims the first group.
    const Case kCases[] = {
        {"saved_survives_shift", 3, 2, 2},
        {"saved_trimmed_away", 0, 5, CTextBuffer::kSavedUnreachable},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SUndoFixture fx;
        fx.buffer.SetUndoLimit(4);
        for (int idx = 0; idx < c.groups_before_save; ++idx) {
            fx.Type(0, idx, u"x");
        }
        fx.buffer.MarkSaved();
        for (int idx = 0; idx < c.groups_after_save; ++idx) {
            fx.Type(0, 0, u"y");
        }
        EXPECT_EQ(fx.buffer.GetSavedPosition(), c.expected_saved);
        while (fx.Undo()) {
            EXPECT_TRUE(fx.buffer.IsModified() || fx.buffer.GetUndoPosition() == fx.buffer.GetSavedPosition());
        }
        EXPECT_TRUE(fx.buffer.IsModified()) << "every group before the save, or the saved text, was trimmed";
    }
}

// Five records in one group and three single ones reach the limit of 8. The ninth record removes
// the oldest group entirely, leaving 9 - 5 = 4. Dropping just one record would leave a history
// that begins in the middle of a group.
TEST(UndoHistory, LimitRemovesTheWholeOldestGroup) {
    SUndoFixture fx;
    fx.buffer.SetUndoLimit(8);
    fx.buffer.BeginUndoGroup();
    for (int idx = 0; idx < 5; ++idx) {
        STextPos end;
        fx.buffer.InsertTextWithUndo(&fx.view, 0, idx, u"a", 1, false, end);
    }
    fx.buffer.FlushUndoGroup();
    for (int idx = 0; idx < 3; ++idx) {
        fx.Type(0, 0, u"b");
    }
    EXPECT_EQ(fx.buffer.GetUndoRecordCount(), 8);
    fx.Type(0, 0, u"c");
    EXPECT_EQ(fx.buffer.GetUndoRecordCount(), 4) << "the five-record group goes whole";
    EXPECT_TRUE(fx.buffer.GetUndoRecord(0).flags & UNDO_GROUP_START);
}

// An open group is not cut, however long it grows, since undo would otherwise restore only part of
// it. The earlier "start " group goes instead, so one undo empties the history, and after the redo
// the line holds the replacements plus those 6 characters.
TEST(UndoHistory, OpenGroupLongerThanTheLimitUndoesInOneStep) {
    SUndoFixture fx;
    fx.Type(0, 0, u"start ");
    const std::u16string before = fx.buffer.GetAllText();
    constexpr int kReplacements = CTextBuffer::kDefaultUndoLimit + 500;
    fx.buffer.BeginUndoGroup();
    for (int idx = 0; idx < kReplacements; ++idx) {
        STextPos end;
        fx.buffer.InsertTextWithUndo(&fx.view, 0, 0, u"r", 1, false, end);
    }
    fx.buffer.FlushUndoGroup();
    EXPECT_EQ(fx.buffer.GetUndoRecordCount(), kReplacements) << "only the earlier group was trimmed";
    ASSERT_TRUE(fx.Undo());
    EXPECT_EQ(fx.buffer.GetAllText(), before);
    EXPECT_FALSE(fx.buffer.CanUndo());
    ASSERT_TRUE(fx.Redo());
    EXPECT_EQ(fx.buffer.GetLineLength(0), kReplacements + 6);
}

// ---- Caret, selection and fill -------------------------------------------------

TEST(UndoHistory, CaretAndSelectionComeBack) {
    SUndoFixture fx;
    fx.Type(0, 0, u"abcdef\nghijkl");
    // Sets up a block over columns 1 to 4 of both lines, with the caret at its lower right corner.
    fx.view.caret = {4, 1};
    fx.view.selection = {1, 0, 4, 1};
    fx.view.has_selection = true;
    fx.view.column = true;
    fx.buffer.BeginUndoGroup();
    // Recorded before the deletions, so that undoing the group ends with the caret and selection
    // as they were before the first edit.
    fx.buffer.AddCaretUndoRecord(&fx.view);
    fx.buffer.DeleteRangeWithUndo(&fx.view, {1, 0}, {4, 0}, nullptr, fx.view.caret);
    fx.buffer.DeleteRangeWithUndo(&fx.view, {1, 1}, {4, 1}, nullptr, fx.view.caret);
    fx.buffer.FlushUndoGroup();
    // Switched off here so that a true value after the undo can only have come from the buffer.
    fx.view.column = false;
    STextPos caret, sel_start, sel_end;
    ASSERT_TRUE(fx.buffer.Undo(&fx.view, caret, sel_start, sel_end));
    EXPECT_EQ(fx.buffer.GetAllText(), u"abcdef\nghijkl");
    EXPECT_EQ(caret, (STextPos{4, 1}));
    EXPECT_EQ(sel_start, (STextPos{1, 0}));
    EXPECT_EQ(sel_end, (STextPos{4, 1}));
    EXPECT_TRUE(fx.view.column) << "the column block is back";
}

// The line "  ab" has 4 characters and the insertion is at column 7, so ordinary text first gets 3
// blanks. A leading break ends the line where it stands, and automatic indentation repeats the two
// blanks on the new line.
TEST(UndoHistory, InsertBeyondTheLineEnd) {
    struct Case {
        const char* name;
        std::u16string insert;
        DWORD flags;
        std::u16string expected;
    };
    const Case kCases[] = {
        {"text_fills_with_spaces", u"x", 0, u"  ab   x"},
        {"line_break_adds_no_fill", u"\n", 0, u"  ab\n"},
        {"backspace_only_fills", u"\b", 0, u"  ab   "},
        {"auto_indent_repeats_blanks", u"\nz", INSERT_AUTO_INDENT, u"  ab\n  z"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SUndoFixture fx;
        fx.Type(0, 0, u"  ab");
        STextPos end;
        fx.buffer.InsertTextWithUndo(&fx.view, 0, 7, c.insert.data(), static_cast<int>(c.insert.size()), true, end,
                                     true, c.flags);
        EXPECT_EQ(fx.buffer.GetAllText(), c.expected);
        // No group was opened by hand, yet a single undo takes back the text together with its
        // fill.
        fx.Undo();
        EXPECT_EQ(fx.buffer.GetAllText(), u"  ab");
    }
}

TEST(UndoHistory, MoveLineAndTrimBlanksUndo) {
    SUndoFixture fx;
    fx.Type(0, 0, u"one  \ntwo\t\nthree\nfour");
    STextPos caret{0, 1};
    ASSERT_TRUE(fx.buffer.MoveLine(caret, /*up=*/true, &fx.view));
    EXPECT_EQ(fx.buffer.GetAllText(), u"two\t\none  \nthree\nfour");
    fx.buffer.BeginUndoGroup();
    EXPECT_TRUE(fx.buffer.TrimTrailingBlanks());
    fx.buffer.FlushUndoGroup();
    EXPECT_EQ(fx.buffer.GetAllText(), u"two\none\nthree\nfour");
    // The first undo brings back the trimmed blanks, the second the line order. MoveLine was
    // called outside a group and is still a step of its own.
    fx.Undo();
    fx.Undo();
    EXPECT_EQ(fx.buffer.GetAllText(), u"one  \ntwo\t\nthree\nfour");
    STextPos last{0, 3};
    EXPECT_FALSE(fx.buffer.MoveLine(last, /*up=*/true, &fx.view));
}

// With four columns to a tab stop, six blanks become two, while "  b" and a tab lose all they
// have. A stream selection that ends at column 0 leaves its last line alone. In the block case "b"
// itself stands at column 2, so that line has nothing to remove.
TEST(UndoHistory, UnindentColumns) {
    struct Case {
        const char* name;
        bool column;
        STextPos start;
        STextPos end;
        std::u16string expected;
        STextPos new_start;
        STextPos new_end;
    };
    // Text: "      a" / "  b" / "\tc" / "d".
    const Case kCases[] = {
        {"stream_one_stop", false, {6, 0}, {2, 2}, u"  a\nb\nc\nd", {2, 0}, {0, 2}},
        {"stream_ending_at_column_0", false, {0, 0}, {0, 2}, u"  a\nb\n\tc\nd", {0, 0}, {0, 2}},
        {"column_block_at_2", true, {2, 0}, {2, 1}, u"  a\n  b\n\tc\nd", {0, 0}, {2, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SUndoFixture fx;
        fx.Type(0, 0, u"      a\n  b\n\tc\nd");
        fx.view.column = c.column;
        STextPos start = c.start;
        STextPos end = c.end;
        fx.buffer.UnindentColumns(&fx.view, start, end);
        EXPECT_EQ(fx.buffer.GetAllText(), c.expected);
        EXPECT_EQ(start, c.new_start);
        EXPECT_EQ(end, c.new_end);
        ASSERT_TRUE(fx.Undo());
        EXPECT_EQ(fx.buffer.GetAllText(), u"      a\n  b\n\tc\nd") << "one undo step";
    }
}

// The inner guard finds a group open and neither starts nor ends one, so all three letters belong
// to the outer group and one undo empties the text.
TEST(UndoHistory, GroupGuardJoinsTheOuterGroup) {
    SUndoFixture fx;
    {
        KUndoGroupGuard outer(fx.buffer);
        STextPos end;
        fx.buffer.InsertTextWithUndo(&fx.view, 0, 0, u"a", 1, false, end);
        {
            KUndoGroupGuard inner(fx.buffer);
            fx.buffer.InsertTextWithUndo(&fx.view, 0, 1, u"b", 1, false, end);
        }
        EXPECT_TRUE(fx.buffer.IsUndoGroupOpen()) << "the inner guard leaves the outer group open";
        fx.buffer.InsertTextWithUndo(&fx.view, 0, 2, u"c", 1, false, end);
    }
    EXPECT_FALSE(fx.buffer.IsUndoGroupOpen());
    ASSERT_TRUE(fx.Undo());
    EXPECT_EQ(fx.buffer.GetAllText(), u"");
}

TEST(UndoHistory, OneCharacterRecordsStayInline) {
    SUndoFixture fx;
    fx.Type(0, 0, u"q");
    const std::u16string& text = fx.buffer.GetUndoRecord(0).text;
    // The addresses of this string object and of the one after it bound its own storage. Data that
    // starts between them lies in the string's internal buffer, not on the heap.
    const char16_t* inline_start = reinterpret_cast<const char16_t*>(&text);
    const char16_t* inline_end = reinterpret_cast<const char16_t*>(&text + 1);
    EXPECT_TRUE(text.data() >= inline_start && text.data() < inline_end) << "no heap block for one character";
}

} // namespace
