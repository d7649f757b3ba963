#include "windows/diff/diff_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "grid/format/cell_format.h"
#include "tests/support/temp_folder.h"
#include "windows/diff/diff_text.h"
#include "windows/diff/tests/diff_check.h"

namespace {

std::vector<std::u16string> Split(const std::u16string& words) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (start < words.size()) {
        std::size_t end = words.find(u'|', start);
        if (end == std::u16string::npos) {
            end = words.size();
        }
        lines.push_back(words.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Rows as "L/R" with each side its mark and element ("_" for a gap):
// "1.0/1.0 2.1/2.1 4.2/_".
std::string Rows(const KArray<SDiffMark>& left, const KArray<SDiffMark>& right) {
    auto side = [](SDiffMark mark) {
        return mark.mark == kDiffGap ? std::string("_")
                                     : std::to_string(mark.mark) + "." + std::to_string(mark.element);
    };
    std::string rows;
    for (int row = 0; row < left.GetCount() && row < right.GetCount(); ++row) {
        rows += (row ? " " : "") + side(left[row]) + "/" + side(right[row]);
    }
    return rows;
}

struct SMarksCase {
    const char* name;
    std::u16string left; // lines split at '|'; "" is no line
    std::u16string right;
    bool ignore_case;
    bool ignore_white_space;
    std::string rows;
};

class DiffMarks : public testing::TestWithParam<SMarksCase> {};

TEST_P(DiffMarks, MarksBothSides) {
    const SMarksCase& c = GetParam();
    CDiffLines left(Split(c.left), c.ignore_case, c.ignore_white_space);
    CDiffLines right(Split(c.right), c.ignore_case, c.ignore_white_space);
    KDiffEngine engine;
    KArray<SDiffMark> left_marks;
    KArray<SDiffMark> right_marks;
    ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
    EXPECT_EQ(Rows(left_marks, right_marks), c.rows);
    ASSERT_EQ(left_marks.GetCount(), right_marks.GetCount());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiffMarks,
    testing::Values(SMarksCase{"Identical", u"a|b|c", u"a|b|c", false, false, "1.0/1.0 1.1/1.1 1.2/1.2"},
                    SMarksCase{"BothEmpty", u"", u"", false, false, ""},
                    SMarksCase{"LeftEmpty", u"", u"a|b", false, false, "_/3.0 _/3.1"},
                    SMarksCase{"RightEmpty", u"a|b", u"", false, false, "4.0/_ 4.1/_"},
                    SMarksCase{"OneChangedInTheMiddle", u"a|b|c", u"a|x|c", false, false, "1.0/1.0 2.1/2.1 1.2/1.2"},
                    SMarksCase{"TwoReplacedByOne", u"a|b|c|d", u"a|x|d", false, false, "1.0/1.0 2.1/2.1 4.2/_ 1.3/1.2"},
                    SMarksCase{"OneReplacedByTwo", u"a|b|d", u"a|x|y|d", false, false, "1.0/1.0 2.1/2.1 _/3.2 1.2/1.3"},
                    SMarksCase{"Inserted", u"a|c", u"a|b|c", false, false, "1.0/1.0 _/3.1 1.1/1.2"},
                    SMarksCase{"Deleted", u"a|b|c", u"a|c", false, false, "1.0/1.0 4.1/_ 1.2/1.1"},
                    SMarksCase{"InsertedFirstAndLast", u"b", u"a|b|c", false, false, "_/3.0 1.0/1.1 _/3.2"},
                    SMarksCase{"WhollyDifferent", u"a|b", u"x|y|z", false, false, "2.0/2.0 2.1/2.1 _/3.2"},
                    // An edit inside a stretch of repeated elements, after a snake.
                    SMarksCase{"RepeatedElements", u"x|a|a|b|a|a", u"y|a|a|a|a", false, false,
                               "2.0/2.0 1.1/1.1 1.2/1.2 4.3/_ 1.4/1.3 1.5/1.4"},
                    // A part holding one edit that begins with equal elements: the edit
                    // is not at either end of the part.
                    SMarksCase{"OneEditAfterEqualElements", u"b|c|c|a|b|b|c|a", u"c|a|c|a|b|c|a", false, false,
                               "4.0/_ 1.1/1.0 _/3.1 1.2/1.2 1.3/1.3 4.4/_ 1.5/1.4 1.6/1.5 1.7/1.6"},
                    SMarksCase{"BlanksCountWithoutTheOption", u"a  b|c", u"ab|c", false, false, "2.0/2.0 1.1/1.1"},
                    SMarksCase{"BlanksIgnored", u"a  b|c", u"ab|c", false, true, "1.0/1.0 1.1/1.1"},
                    SMarksCase{"TrailingBlanksIgnored", u"ab\t |c", u" ab|c", false, true, "1.0/1.0 1.1/1.1"},
                    SMarksCase{"CaseCountsWithoutTheOption", u"SELECT 1", u"select 1", false, false, "2.0/2.0"},
                    SMarksCase{"CaseIgnored", u"SELECT 1", u"select 1", true, false, "1.0/1.0"},
                    SMarksCase{"BothOptions", u"SELECT  1", u"select1", true, true, "1.0/1.0"}),
    [](const testing::TestParamInfo<SMarksCase>& info) { return std::string(info.param.name); });

// Random pairs of sequences over a few symbols against the textbook longest
// common subsequence: every alignment is valid, applying it gives the right
// side, and its same rows are as many as the longest common subsequence is
// long, so no shorter edit script exists. Held for the greedy search, for the
// bit search taking every part (over one word and over several, with dense
// and listed masks), and for the two mixed as they come.
TEST(DiffEngine, RandomPairsAreValidAndMinimal) {
    const struct {
        const char* name;
        int bit_search_factor;
        int rounds;
        int max_length;
        int max_symbols;
    } kCases[] = {
        {"greedy_short", KDiffEngine::kBitSearchFactor, 20000, 40, 3},
        {"bits_short", 0, 20000, 40, 3},
        {"bits_several_words", 0, 400, 400, 40},
        {"mixed_long", KDiffEngine::kBitSearchFactor, 40, 1500, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(20261213);
        KDiffEngine engine; // reused, as the compare window reuses its engine
        engine.m_bit_search_factor = c.bit_search_factor;
        for (int round = 0; round < c.rounds; ++round) {
            const int symbols = 1 + static_cast<int>(random() % static_cast<unsigned>(c.max_symbols));
            auto make = [&]() {
                std::vector<std::u16string> lines(random() % static_cast<unsigned>(c.max_length + 1));
                for (std::u16string& line : lines) {
                    line = std::u16string(1, static_cast<char16_t>(u'a' + random() % symbols));
                }
                return lines;
            };
            CDiffLines left(make());
            CDiffLines right(make());
            KArray<SDiffMark> left_marks;
            KArray<SDiffMark> right_marks;
            ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
            int same = -1;
            const std::string fault = DiffCheckMarks(left, right, left_marks, right_marks, &same);
            ASSERT_EQ(fault, "") << "round " << round;
            ASSERT_EQ(same, DiffLcsLength(left, right)) << "round " << round;
        }
    }
}

// Two texts of a few repeated lines that differ everywhere: the search
// finds a longest common subsequence all the same.
TEST(DiffEngine, RepeatedLinesDifferingEverywhereGiveAMinimalResult) {
    std::mt19937 random(43);
    const std::u16string kLines[] = {u"{", u"END;", u"", u"}"};
    auto make = [&](int count) {
        std::vector<std::u16string> lines;
        for (int line = 0; line < count; ++line) {
            lines.push_back(kLines[random() % 4]);
        }
        return lines;
    };
    CDiffLines left(make(6000));
    CDiffLines right(make(5000));
    KDiffEngine engine;
    KArray<SDiffMark> left_marks;
    KArray<SDiffMark> right_marks;
    ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
    int same = -1;
    ASSERT_EQ(DiffCheckMarks(left, right, left_marks, right_marks, &same), "");
    EXPECT_EQ(same, DiffLcsLength(left, right));
}

// A stop asked for ends the comparison with the lists untouched; the engine
// then compares the next pair in full, and its progress reaches the end.
TEST(DiffEngine, StopEndsTheComparisonAndProgressReachesTheEnd) {
    std::mt19937 random(5);
    auto make = [&]() {
        std::vector<std::u16string> lines;
        for (int line = 0; line < 4000; ++line) {
            lines.push_back(random() % 2 != 0 ? u"{" : u"END;");
        }
        return lines;
    };
    CDiffLines left(make());
    CDiffLines right(make());
    for (const int factor : {KDiffEngine::kBitSearchFactor, 0}) {
        SCOPED_TRACE(factor);
        KDiffEngine engine;
        engine.m_bit_search_factor = factor;
        SDiffControl control;
        engine.SetControl(&control);
        control.stop = true;
        KArray<SDiffMark> left_marks;
        KArray<SDiffMark> right_marks;
        left_marks.Add(SDiffMark{7, kDiffSame});
        EXPECT_FALSE(engine.Compare(left, right, left_marks, right_marks));
        EXPECT_TRUE(engine.WasStopped());
        EXPECT_EQ(left_marks.GetCount(), 1);
        EXPECT_EQ(right_marks.GetCount(), 0);
        EXPECT_TRUE(engine.GetRuns().IsEmpty());

        control.stop = false;
        control.permille = 0;
        left_marks.RemoveAll();
        ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
        EXPECT_FALSE(engine.WasStopped());
        int same = -1;
        EXPECT_EQ(DiffCheckMarks(left, right, left_marks, right_marks, &same), "");
        EXPECT_EQ(control.permille.load(), 1000);
    }
}

// 100,000 lines, a fifth of them repeated ones, with 1% of them changed,
// deleted or given a repeated line before them: the result is valid, and it
// edits no more than the changes made.
TEST(DiffEngine, LargeInputWithScatteredChanges) {
    std::mt19937 random(7);
    const std::u16string repeated[] = {u"", u"}", u"END;", u"    return 0;"};
    std::vector<std::u16string> left_lines;
    for (int line = 0; line < 100000; ++line) {
        left_lines.push_back(random() % 5 == 0 ? repeated[random() % 4]
                                               : u"line " + std::u16string(1, u'a' + line % 26) +
                                                     std::u16string(1, static_cast<char16_t>(u'0' + line % 10)) +
                                                     u" of " + std::u16string(1, static_cast<char16_t>(0x100 + line)));
    }
    std::vector<std::u16string> right_lines;
    int edits = 0;
    for (std::size_t line = 0; line < left_lines.size(); ++line) {
        if (random() % 100 != 0) {
            right_lines.push_back(left_lines[line]);
            continue;
        }
        switch (random() % 3) {
        case 0:
            right_lines.push_back(u"changed " + left_lines[line]);
            edits += 2;
            break;
        case 1:
            edits += 1;
            break;
        default:
            right_lines.push_back(repeated[random() % 4]);
            right_lines.push_back(left_lines[line]);
            edits += 1;
            break;
        }
    }
    CDiffLines left(left_lines);
    CDiffLines right(right_lines);
    KDiffEngine engine;
    KArray<SDiffMark> left_marks;
    KArray<SDiffMark> right_marks;
    ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
    int same = -1;
    ASSERT_EQ(DiffCheckMarks(left, right, left_marks, right_marks, &same), "");
    const int result_edits = static_cast<int>(left_lines.size()) + static_cast<int>(right_lines.size()) - 2 * same;
    EXPECT_LE(result_edits, edits);
    EXPECT_GT(result_edits, 0);
}

// A lowered cost cap leaves the parts it stops unmatched, but the rows still
// align both sides.
TEST(DiffEngine, CostCapKeepsTheAlignmentValid) {
    CDiffLines left(Split(u"h|a|b|a|b|t"));
    CDiffLines right(Split(u"h|b|a|b|a|t"));
    KDiffEngine engine;
    engine.m_cost_cap = 1;
    KArray<SDiffMark> left_marks;
    KArray<SDiffMark> right_marks;
    ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
    int same = -1;
    EXPECT_EQ(DiffCheckMarks(left, right, left_marks, right_marks, &same), "");
    EXPECT_EQ(Rows(left_marks, right_marks), "1.0/1.0 2.1/2.1 2.2/2.2 2.3/2.3 2.4/2.4 1.5/1.5");
    engine.m_cost_cap = KDiffEngine::kNoCostCap;
    left_marks.RemoveAll();
    right_marks.RemoveAll();
    ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
    EXPECT_EQ(DiffCheckMarks(left, right, left_marks, right_marks, &same), "");
    EXPECT_EQ(same, 5);
}

// The runs are in element order, equal runs alternating with at most one
// delete run followed by at most one insert run.
TEST(DiffEngine, RunsAlternateEqualWithOneChange) {
    CDiffLines left(Split(u"a|b|c|d|e|f"));
    CDiffLines right(Split(u"x|a|c|y|z|e|f|w"));
    KDiffEngine engine;
    KArray<SDiffMark> left_marks;
    KArray<SDiffMark> right_marks;
    ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
    std::string runs;
    for (const SDiffRun& run : engine.GetRuns()) {
        runs += std::to_string(run.op) + ":" + std::to_string(run.left) + "," + std::to_string(run.right) + "x" +
                std::to_string(run.count) + " ";
    }
    EXPECT_EQ(runs, "3:0,0x1 1:0,1x1 4:1,2x1 1:2,2x1 4:3,3x1 3:4,3x2 1:4,5x2 3:6,7x1 ");
}

class DiffTextTest : public testing::Test {
protected:
    std::filesystem::path Write(const char* name, const std::string& bytes) {
        m_folder.Put(name, bytes);
        return m_folder.Dir() / name;
    }
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        m_dir = m_folder.Dir();
    }
    // A folder of its own: test processes run side by side, and one named
    // after an address collided where the sanitizer's allocator hands every
    // process the same addresses.
    STempFolder m_folder{"tw_diff_text_"};
    std::filesystem::path m_dir;
};

std::string Utf16Le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t ch : text) {
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>(ch >> 8);
    }
    return bytes;
}

TEST_F(DiffTextTest, LinesEndAtLfAndDropTheirCr) {
    struct SCase {
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    const SCase cases[] = {
        {u"", {}},
        {u"a", {u"a"}},
        {u"a\n", {u"a"}},
        {u"a\r\nb\r\n", {u"a", u"b"}},
        {u"a\n\nb", {u"a", u"", u"b"}},
        {u"a\rb\nc\r", {u"a\rb", u"c"}},
    };
    for (const SCase& c : cases) {
        CDiffText text;
        text.SetText(c.text);
        std::vector<std::u16string> lines;
        for (int line = 0; line < text.GetLineCount(); ++line) {
            lines.emplace_back(text.GetLine(line));
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(text.GetElementCount(), text.GetLineCount());
    }
}

// The same text saved as UTF-16 with CR LF and as UTF-8 with LF compares
// equal; a missing file fails and leaves the text as it was.
TEST_F(DiffTextTest, FilesInOtherEncodingsAndLineEndsCompareEqual) {
    const std::u16string text = u"SELECT \u00e9t\u00e9\nFROM t\n";
    std::u16string crlf;
    for (const char16_t ch : text) {
        crlf += ch == u'\n' ? std::u16string(u"\r\n") : std::u16string(1, ch);
    }
    const auto utf16 = Write("utf16.sql", Utf16Le(crlf));
    const auto utf8 = Write("utf8.sql", "SELECT \xC3\xA9t\xC3\xA9\nFROM t\n");
    CDiffText left;
    CDiffText right;
    ASSERT_TRUE(left.LoadFile(utf16.u16string().c_str()));
    ASSERT_TRUE(right.LoadFile(utf8.u16string().c_str()));
    KDiffEngine engine;
    KArray<SDiffMark> left_marks;
    KArray<SDiffMark> right_marks;
    ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
    EXPECT_EQ(Rows(left_marks, right_marks), "1.0/1.0 1.1/1.1");

    EXPECT_FALSE(left.LoadFile((m_dir / "missing.sql").u16string().c_str()));
    EXPECT_EQ(left.GetLineCount(), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(left.GetLine(1)), reinterpret_cast<const char*>(u"FROM t"));
}

// A NUL inside a line is a character like any other: the lines still differ
// after it, and the cell shows the whole line with the NUL made visible.
TEST_F(DiffTextTest, ANulInsideALineHidesNothing) {
    const std::string left_bytes("SELECT 1;\nab\0cd\nx\0\n", 19);
    const std::string right_bytes("SELECT 1;\nab\0ce\nx\0\n", 19);
    const std::u16string left_text(u"SELECT 1;\nab\0cd\nx\0\n", 19);
    const std::u16string right_text(u"SELECT 1;\nab\0ce\nx\0\n", 19);
    CDiffText sides[2][2];
    ASSERT_TRUE(sides[0][0].LoadFile(Write("nul_l.sql", left_bytes).u16string().c_str()));
    ASSERT_TRUE(sides[0][1].LoadFile(Write("nul_r.sql", right_bytes).u16string().c_str()));
    sides[1][0].SetText(left_text);
    sides[1][1].SetText(right_text);
    for (auto& [left, right] : sides) {
        KDiffEngine engine;
        KArray<SDiffMark> left_marks;
        KArray<SDiffMark> right_marks;
        ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
        EXPECT_EQ(Rows(left_marks, right_marks), "1.0/1.0 2.1/2.1 1.2/1.2");
        SCellFormat format;
        EXPECT_EQ(std::u16string(left.GetCellText(1, 0, format)), u"ab\u2400cd");
        EXPECT_EQ(std::u16string(right.GetCellText(2, 0, format)), u"x\u2400");
        EXPECT_EQ(std::u16string(left.GetCellText(0, 0, format)), u"SELECT 1;");
        EXPECT_EQ(left.GetLineView(1), std::u16string_view(u"ab\0cd", 5));
    }
}

// Changing the options and preparing again hashes the lines anew.
TEST_F(DiffTextTest, PrepareAgainTakesNewOptions) {
    CDiffText left;
    CDiffText right;
    left.SetText(u"Select  1\nx");
    right.SetText(u"SELECT 1\nx");
    KDiffEngine engine;
    KArray<SDiffMark> left_marks;
    KArray<SDiffMark> right_marks;
    ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
    EXPECT_EQ(Rows(left_marks, right_marks), "2.0/2.0 1.1/1.1");
    for (CDiffText* side : {&left, &right}) {
        side->m_ignore_case = 1;
        side->m_ignore_white_space = 1;
        side->Prepare();
    }
    left_marks.RemoveAll();
    right_marks.RemoveAll();
    ASSERT_TRUE(engine.Compare(left, right, left_marks, right_marks));
    EXPECT_EQ(Rows(left_marks, right_marks), "1.0/1.0 1.1/1.1");
    SCellFormat format;
    EXPECT_EQ(std::u16string(left.GetCellText(0, 0, format)), u"Select  1");
    EXPECT_NE(format.flags & kCellWrap, 0u);
    EXPECT_EQ(std::u16string(left.GetCellText(5, 0, format)), u"");
}

} // namespace
