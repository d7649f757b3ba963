/*
 * Exercises the formula run context through small graphs of test cells: recalculation order, dirty
 * marks, cycles, calculation events, symbol lookup and named ranges. Most graph tests go the same
 * way: cells are added by name, formulas are compiled against the context, Recalculate runs, and
 * values, run counts or order numbers are compared. A cell must be added before a formula that
 * names it is compiled, and a new formula shows in the values after a recalculation, not after
 * Compile alone. The expected numbers are small enough to work out by hand, except in the random
 * test, which computes its own.
 */
#include "forms/compiler/run_context.h"

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "forms/compiler/tests/formula_fixture.h"
#include "tests/support/utf_text.h"

namespace {

using formula_test::KTestCell;
using formula_test::KTestContext;

// Cells of a small sheet that recalculates through the context.
struct SGraph {
    // Registers the cell under its name before any formula is compiled, so later formulas can find
    // it. The returned reference stays good while more cells are added, because the vector moves
    // the owning pointers and not the cells.
    KTestCell& Add(const char16_t* name) {
        cells.push_back(std::make_unique<KTestCell>(CString(name), compiler));
        context.AddSymbol(cells.back().get());
        context.AddDependency(nullptr, cells.back().get());
        return *cells.back();
    }
    KFormulaCompiler compiler;
    KTestContext context;
    // Declared last, so the cells are destroyed first, while the compiler they were built with and
    // the context that knows their addresses still exist.
    std::vector<std::unique_ptr<KTestCell>> cells;
};

// A goes from 2 to 3, so B goes from 20 to 30. The order numbers prove that A ran before B, which
// the value alone would show less directly.
TEST(RunContextTest, ChangeOfAReadCellReevaluatesItThenItsReader) {
    SGraph graph;
    KTestCell& a = graph.Add(u"A");
    KTestCell& b = graph.Add(u"B");
    ASSERT_TRUE(a.Compile(u"=2", graph.context));
    ASSERT_TRUE(b.Compile(u"=A * 10", graph.context));
    ASSERT_TRUE(graph.context.Recalculate(nullptr, kRecalcAll));
    EXPECT_EQ(b.Number(), 20);

    ASSERT_TRUE(a.Compile(u"=3", graph.context));
    // Taken after the first full pass, so the final count covers just the two recalculations that
    // start at A, with one run of B in each.
    const int b_before = b.evaluations;
    ASSERT_TRUE(graph.context.Recalculate(&a, kRecalcChanged));
    EXPECT_EQ(b.Number(), 30);
    EXPECT_LT(a.order, b.order);
    // Unchanged A: B runs again all the same, since the start marks its readers.
    ASSERT_TRUE(graph.context.Recalculate(&a, kRecalcChanged));
    EXPECT_EQ(b.evaluations, b_before + 2);
}

// Each cell adds 1 to the one before it, so K0 = 1 gives K19999 = 1 + 19999 = 20000. The length
// matters: a walk that used one stack frame for each cell would go 20000 frames deep here.
TEST(RunContextTest, LongChainRecalculatesInOrder) {
    SGraph graph;
    constexpr int kCells = 20000;
    std::vector<KTestCell*> cells;
    for (int index = 0; index < kCells; ++index) {
        const std::string digits = std::to_string(index);
        cells.push_back(&graph.Add((u"K" + std::u16string(digits.begin(), digits.end())).c_str()));
    }
    ASSERT_TRUE(cells[0]->Compile(u"=1", graph.context));
    for (int index = 1; index < kCells; ++index) {
        const std::u16string formula =
            u"=" + std::u16string(cells[static_cast<std::size_t>(index - 1)]->GetName()) + u" + 1";
        ASSERT_TRUE(cells[static_cast<std::size_t>(index)]->Compile(formula.c_str(), graph.context));
    }
    ASSERT_TRUE(graph.context.Recalculate(nullptr, kRecalcAll));
    EXPECT_EQ(cells.back()->Number(), kCells);
    ASSERT_TRUE(cells[0]->Compile(u"=2", graph.context));
    // Split in two on purpose: the mark has to travel the whole chain without running it, and the
    // next call, which has no start cell, has to find the work from the marks alone. K0 = 2 then
    // gives 20001 at the end.
    ASSERT_TRUE(graph.context.Recalculate(cells[0], kRecalcMarkOnly));
    EXPECT_TRUE(cells.back()->IsDirty());
    ASSERT_TRUE(graph.context.Recalculate(nullptr, kRecalcChanged));
    EXPECT_EQ(cells.back()->Number(), kCells + 1);
}

// Goes through long long so that 20.0 reads "20" and not "20.000000"; a fraction would be cut off,
// so it suits whole results. Other values give their text, which is how a kept error such as
// "#CYCLE!" can be compared.
std::string ValueText(KTestCell& cell) {
    const KValue& value = *cell.GetValue();
    if ((value.GetType() & kValueNumericBit) != 0) {
        return std::to_string(static_cast<long long>(value.Double()));
    }
    return U8(value.String());
}

// A cycle holds only its own cells: they show the cycle error (kept as its
// text, as a cell keeps every error), a cell reading one of them sees it,
// and every other cell computes, before the cycle is broken and after; an
// edit made meanwhile is not lost.
TEST(RunContextTest, ACycleStopsOnlyItsOwnCells) {
    SGraph graph;
    KTestCell& a = graph.Add(u"A");
    KTestCell& b = graph.Add(u"B");
    KTestCell& reader = graph.Add(u"R");
    KTestCell& input = graph.Add(u"I");
    KTestCell& outside = graph.Add(u"O");
    // Both cells start with a number, so the error expected below has to replace a value that was
    // there before.
    a.SetNumber(1);
    b.SetNumber(2);
    ASSERT_TRUE(a.Compile(u"=B + 1", graph.context));
    // Closing the cycle is no compile error. Compile still succeeds, and the cycle comes out in
    // the result of Recalculate.
    ASSERT_TRUE(b.Compile(u"=A + 1", graph.context));
    ASSERT_TRUE(reader.Compile(u"=A", graph.context));
    ASSERT_TRUE(input.Compile(u"=2", graph.context));
    ASSERT_TRUE(outside.Compile(u"=I * 10", graph.context));
    EXPECT_FALSE(graph.context.Recalculate(nullptr, kRecalcAll)) << "the cycle is reported";
    EXPECT_EQ(ValueText(a), "#CYCLE!");
    EXPECT_EQ(ValueText(b), "#CYCLE!");
    EXPECT_EQ(ValueText(reader), "#CYCLE!");
    EXPECT_EQ(ValueText(outside), "20");
    EXPECT_TRUE(graph.context.IsInCycle(&a));
    EXPECT_FALSE(graph.context.IsInCycle(&reader));
    const std::vector<IDANode*> order = graph.context.GetEvaluationOrder();
    // A node missing from the order gets the end position, 5, which would still count as later
    // than the rest. The size check is therefore needed for the comparisons to mean anything.
    const auto place = [&order](IDANode* node) { return std::find(order.begin(), order.end(), node) - order.begin(); };
    // The two cells of the cycle and their reader keep their places in the order along with the
    // other two.
    EXPECT_EQ(order.size(), 5u);
    EXPECT_LT(place(&input), place(&outside));
    EXPECT_LT(place(&a), place(&reader));
    EXPECT_LT(place(&b), place(&reader));

    // An edit while the cycle stands, through either start.
    ASSERT_TRUE(input.Compile(u"=3", graph.context));
    // False tells that a cycle stands somewhere in the graph, even though the start cell is not
    // part of it; the value of O is still brought up to date, 3 * 10 = 30.
    EXPECT_FALSE(graph.context.Recalculate(&input, kRecalcChanged));
    EXPECT_EQ(ValueText(outside), "30");
    ASSERT_TRUE(a.Compile(u"=B + 2", graph.context));
    EXPECT_FALSE(graph.context.Recalculate(&a, kRecalcChanged));
    EXPECT_EQ(ValueText(a), "#CYCLE!");
    EXPECT_EQ(ValueText(b), "#CYCLE!");

    // Broken: the cells compute again, the edit above included.
    ASSERT_TRUE(b.Compile(u"=I + 1", graph.context));
    EXPECT_TRUE(graph.context.Recalculate(&b, kRecalcChanged));
    EXPECT_EQ(ValueText(b), "4");
    EXPECT_EQ(ValueText(a), "6");
    EXPECT_EQ(ValueText(reader), "6");
    EXPECT_FALSE(graph.context.HasCycle());
}

// Every member of a longer cycle, whichever cell closes it, and a cell that
// reads the cycle from outside.
TEST(RunContextTest, EveryCellOfALongerCycleHoldsTheError) {
    // The cell left out until last varies. With closing = 0, B and C first form a chain on an
    // empty A, and A = C + 1 then joins the ends.
    for (int closing = 0; closing < 3; ++closing) {
        SCOPED_TRACE(closing);
        SGraph graph;
        KTestCell* cells[3] = {&graph.Add(u"A"), &graph.Add(u"B"), &graph.Add(u"C")};
        KTestCell& tail = graph.Add(u"T");
        const char16_t* formulas[3] = {u"=C + 1", u"=A + 1", u"=B + 1"};
        ASSERT_TRUE(tail.Compile(u"=C", graph.context));
        for (int index = 0; index < 3; ++index) {
            if (index != closing) {
                ASSERT_TRUE(cells[index]->Compile(formulas[index], graph.context));
            }
        }
        // Must succeed: without the closing formula the graph is still a chain, so the error seen
        // below comes from the last compile alone.
        ASSERT_TRUE(graph.context.Recalculate(nullptr, kRecalcAll));
        ASSERT_TRUE(cells[closing]->Compile(formulas[closing], graph.context));
        EXPECT_FALSE(graph.context.Recalculate(cells[closing], kRecalcChanged));
        for (KTestCell* cell : cells) {
            EXPECT_EQ(ValueText(*cell), "#CYCLE!") << U8(cell->GetName());
        }
        EXPECT_EQ(ValueText(tail), "#CYCLE!");
    }
}

// Values go from 1, 2, 3 to 10, 11, 12. Between the two calls C is dirty and still shows 3, which
// separates marking from running.
TEST(RunContextTest, MarkOnlyThenChangedValuesOnly) {
    SGraph graph;
    KTestCell& a = graph.Add(u"A");
    KTestCell& b = graph.Add(u"B");
    KTestCell& c = graph.Add(u"C");
    ASSERT_TRUE(a.Compile(u"=1", graph.context));
    ASSERT_TRUE(b.Compile(u"=A + 1", graph.context));
    ASSERT_TRUE(c.Compile(u"=B + 1", graph.context));
    ASSERT_TRUE(graph.context.Recalculate(nullptr, kRecalcAll));
    ASSERT_EQ(c.Number(), 3);

    ASSERT_TRUE(a.Compile(u"=10", graph.context));
    // Read after Compile, so a run during compilation would not be mistaken for one caused by the
    // mark-only call.
    const int a_runs = a.evaluations;
    ASSERT_TRUE(graph.context.Recalculate(&a, kRecalcMarkOnly));
    EXPECT_TRUE(b.IsDirty());
    EXPECT_TRUE(c.IsDirty());
    EXPECT_EQ(a.evaluations, a_runs); // mark only: nothing ran
    EXPECT_EQ(c.Number(), 3);
    // With no start cell, the pass relies on the marks left by the call before it.
    ASSERT_TRUE(graph.context.Recalculate(nullptr, kRecalcChanged));
    EXPECT_EQ(c.Number(), 12);
    EXPECT_FALSE(c.IsDirty());
}

TEST(RunContextTest, CalcEventsBracketEachRecalculation) {
    struct SListener {
        bool OnCalc(const CALC_EVENT& event) {
            phases.push_back(event.phase);
            return true;
        }
        std::vector<int> phases;
    } listener;
    KDelegator<SListener, CALC_EVENT> delegator(&listener, &SListener::OnCalc);
    SGraph graph;
    KTestCell& a = graph.Add(u"A");
    ASSERT_TRUE(a.Compile(u"=1", graph.context));
    graph.context.SubscribeCalcEvents(&delegator, true);
    graph.context.Recalculate(nullptr, kRecalcAll);
    graph.context.Recalculate(&a, kRecalcMarkOnly); // marks only: no events
    graph.context.SubscribeCalcEvents(&delegator, false);
    graph.context.Recalculate(nullptr, kRecalcAll);
    // Of three recalculations the listener sees one: phase 0 at its start and phase 1 at its end.
    // The mark-only call sends nothing, and the last call comes after the subscription was ended.
    EXPECT_EQ(listener.phases, (std::vector<int>{0, 1}));
}

// Deleting a cell takes two steps, one for its name and one for its links in the graph. The
// formula of B was compiled while A existed, so its code has to give the error without being
// compiled again.
TEST(RunContextTest, DeletedSymbolReadsAsRefError) {
    SGraph graph;
    KTestCell& a = graph.Add(u"A");
    KTestCell& b = graph.Add(u"B");
    a.SetNumber(4);
    ASSERT_TRUE(b.Compile(u"=A", graph.context));
    graph.context.RemoveSymbol(&a);
    graph.context.RemoveDependencies(&a, true);
    b.MarkDirty();
    ASSERT_TRUE(graph.context.Recalculate(&b, kRecalcChanged));
    EXPECT_EQ(std::u16string(b.GetValue()->String()), u"#REF!");
    // Asked in lower case, since lookup ignores case and the name has to be gone in either form.
    EXPECT_EQ(graph.context.FindSymbol(u"a", nullptr), nullptr);
}

TEST(RunContextTest, SymbolTableIgnoresCaseAndRefusesDuplicates) {
    KRunContext context;
    KSymbol first(CString(u"Total"));
    KSymbol second(CString(u"TOTAL"));
    KSymbol unnamed(CString(u""));
    // Tests long names and case folding outside ASCII together: 300 small accented letters are
    // found again by 300 capital ones.
    KSymbol long_name(CString(std::u16string(300, u'\u00e9')));
    EXPECT_TRUE(context.AddSymbol(&first));
    EXPECT_FALSE(context.AddSymbol(&second));
    EXPECT_FALSE(context.AddSymbol(&unnamed));
    EXPECT_FALSE(context.AddSymbol(nullptr));
    EXPECT_TRUE(context.AddSymbol(&long_name));
    EXPECT_EQ(context.FindSymbol(u"tOtAl", nullptr), &first);
    EXPECT_EQ(context.FindSymbol(std::u16string(300, u'\u00c9').c_str(), nullptr), &long_name);
    // A symbol may not read itself, so the shortest possible cycle is refused when the link is
    // added.
    EXPECT_FALSE(context.AddDependency(&first, &first));
    context.Clear();
    EXPECT_EQ(context.FindSymbol(u"Total", nullptr), nullptr);
}

TEST(RunContextTest, NamedRangeColumnsRowsAndSearches) {
    formula_test::SFormulaFixture fixture;
    // A range whose first column is 1: Qty, Price, When.
    KNamedRange shifted(CString(u"Shifted"), &fixture.sheet, 1, 0, 3, 4, false);
    struct ColumnCase {
        const char16_t* name;
        int column;
    };
    // A number counts from the first column of the range and the answer is a sheet column: "2"
    // gives 1 + 2 = 3, while "3" would be column 4, past the last one. Names match without regard
    // to case, and digits too large for an integer find nothing.
    const ColumnCase kColumns[] = {{u"2", 3},     {u"0", 1},     {u"3", -1}, {u"price", 2},
                                   {u"PRICE", 2}, {u"Name", -1}, {u"", -1},  {u"99999999999999999999", -1}};
    for (const ColumnCase& c : kColumns) {
        SCOPED_TRACE(CString(c.name).ToStdString().size());
        EXPECT_EQ(shifted.FindColumn(c.name), c.column);
    }
    // Counts from the start of the range, unlike the result of FindColumn: index 1 here is sheet
    // column 2.
    EXPECT_EQ(shifted.GetColumnName(1).ToStdString(), u"Price");
    EXPECT_EQ(shifted.GetColumnName(7).ToStdString(), u"");
    EXPECT_EQ(fixture.items->GetRowCount(), 4); // the data rows under the header
    EXPECT_EQ(fixture.empty->GetRowCount(), 0);
    // A header-only range finds its last row, the header, by number.
    EXPECT_EQ(fixture.empty->FindRowByNumber(1, 0), fixture.sheet.GetRow(0));
    EXPECT_EQ(fixture.items->FindRowByNumber(1, 4), fixture.sheet.GetRow(2));
    EXPECT_EQ(fixture.items->FindRowByText(0, u"PEAR"), fixture.sheet.GetRow(2));
    EXPECT_EQ(fixture.items->FindRowByText(0, u"kiwi"), nullptr);
    EXPECT_EQ(fixture.items->GetValue(9, 0), nullptr);
    EXPECT_FALSE(fixture.items->SetValue(1, 1, KValue(), 0));
}

// Over random acyclic graphs every cell runs after every cell it reads, and
// the values come out as a direct computation gives them.
TEST(RunContextTest, RandomAcyclicGraphsEvaluateReadersAfterWhatTheyRead) {
    // A fixed seed repeats the same graphs on each run of one build, so a failing round can be run
    // again.
    std::mt19937 random(20261214);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        SGraph graph;
        const int count = 2 + static_cast<int>(random() % 30);
        std::vector<std::vector<int>> reads(static_cast<std::size_t>(count));
        std::vector<int> creation(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index) {
            creation[static_cast<std::size_t>(index)] = index;
        }
        // Cells are created in a shuffled order so the map order is not the topological one.
        std::shuffle(creation.begin(), creation.end(), random);
        std::vector<KTestCell*> cells(static_cast<std::size_t>(count));
        for (const int index : creation) {
            // Keeps names distinct past 26 cells: index 5 is "CF0" and index 27 is "CB1".
            const std::u16string name = u"C" + std::u16string(1, static_cast<char16_t>(u'A' + index % 26)) +
                                        std::u16string(1, static_cast<char16_t>(u'0' + index / 26));
            cells[static_cast<std::size_t>(index)] = &graph.Add(name.c_str());
        }
        std::vector<double> expected(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index) {
            std::u16string formula = u"=" + std::u16string(1, static_cast<char16_t>(u'0' + index % 10));
            double value = index % 10;
            // A cell reads only cells of a lower index, which rules out cycles and means their
            // expected values are already known.
            for (int other = 0; other < index; ++other) {
                if (random() % 4 == 0) {
                    reads[static_cast<std::size_t>(index)].push_back(other);
                    formula += u" + " + std::u16string(cells[static_cast<std::size_t>(other)]->GetName());
                    value += expected[static_cast<std::size_t>(other)];
                }
            }
            expected[static_cast<std::size_t>(index)] = value;
            ASSERT_TRUE(cells[static_cast<std::size_t>(index)]->Compile(formula.c_str(), graph.context));
        }
        ASSERT_TRUE(graph.context.Recalculate(nullptr, kRecalcAll));
        for (int index = 0; index < count; ++index) {
            KTestCell* cell = cells[static_cast<std::size_t>(index)];
            // Exact comparison of doubles holds because the values are whole numbers; with at most
            // 31 cells they stay far below 2 to the power 53.
            EXPECT_EQ(cell->Number(), expected[static_cast<std::size_t>(index)]);
            for (const int other : reads[static_cast<std::size_t>(index)]) {
                EXPECT_LT(cells[static_cast<std::size_t>(other)]->order, cell->order);
            }
        }
        // A change at the first cell recomputes everything downstream.
        ASSERT_TRUE(cells[0]->Compile(u"=100", graph.context));
        ASSERT_TRUE(graph.context.Recalculate(cells[0], kRecalcChanged));
        std::vector<double> again(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index) {
            // Cell 0 had the value 0 and reads nothing, so replacing its formula by 100 leaves the
            // recorded reads valid.
            double value = index == 0 ? 100 : index % 10;
            for (const int other : reads[static_cast<std::size_t>(index)]) {
                value += again[static_cast<std::size_t>(other)];
            }
            again[static_cast<std::size_t>(index)] = value;
            EXPECT_EQ(cells[static_cast<std::size_t>(index)]->Number(), value);
        }
    }
}

} // namespace
