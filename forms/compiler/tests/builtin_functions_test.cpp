/*
 * Runs formulas through the compiler and compares what comes out with written-down text: the value
 * as Describe prints it and, in one table, the instruction list as Disassemble prints it. The
 * cases sit in tables, and a loop handles the rows under a SCOPED_TRACE of their names, so a
 * failure names its row. SFormulaFixture brings the compiler, the context in which symbols and
 * tables are looked up, and the cell that owns the formula. In expected values N: marks a number,
 * T: a text, D: a date and E: an error. Compile fills a unit, which Run then executes.
 */
#include <gtest/gtest.h>

#include "forms/compiler/formula_compiler.h"
#include "forms/compiler/tests/formula_fixture.h"
#include "forms/compiler/tests/formula_test_support.h"

namespace {

using formula_test::Describe;
using formula_test::Disassemble;
using formula_test::SFormulaFixture;

// One formula and the value it must give at run time. That value may be an error, such as
// E:#DIV/0! for 1/0; whether the formula compiled is not part of the check.
struct ResultCase {
    const char* name;
    const char16_t* formula;
    const char* result;
};

// Evaluates the cases in table order on one shared fixture, so a formula that changed a symbol
// would be felt by the rows after it. EXPECT_EQ lets the loop go on after a mismatch. The count
// has to be passed because the array arrives as a bare pointer.
void ExpectResults(const ResultCase* cases, std::size_t count) {
    SFormulaFixture fixture;
    for (std::size_t index = 0; index < count; ++index) {
        const ResultCase& c = cases[index];
        SCOPED_TRACE(c.name);
        CString error;
        // The streamed part is evaluated after the comparison, and just on failure, so error has
        // been filled by then. Its text is UTF-16, which a narrow stream does not print as
        // characters; the length at least tells whether there was a compile message.
        EXPECT_EQ(Describe(fixture.Eval(c.formula, &error)), c.result) << error.ToStdString().size();
    }
}

// Opcodes are written as plain numbers, so renumbering one in the compiler fails here instead of
// passing unnoticed.
TEST(BuiltinFunctionsTest, TableLookupSkipsOperatorRows) {
    int rows = 0;
    // The table carries no length. A row with a null name ends it, and the loop depends on that
    // row being present.
    for (const BuiltinFunction* row = GetBuiltinFunctions(); row->name != nullptr; ++row) {
        ++rows;
    }
    // Counts the rows before the end marker, so adding or removing a row means changing this
    // number as well.
    EXPECT_EQ(rows, 54);
    // AND is an operator word in formulas, so looking it up as a function must fail; the compiler
    // tests expect =AND(1, 2) to give #NAME? accordingly.
    EXPECT_EQ(FindBuiltinFunction(u"and"), nullptr);
    EXPECT_EQ(FindBuiltinFunction(u"sum_range")->opcode, 80);
    // A call to an unknown name compiles to opcode 79 with its argument count, and running that
    // yields #NAME?.
    EXPECT_EQ(GetFallbackFunction().opcode, 79);
}

// Checks both the emitted code and the value. With an empty code the instruction list is not
// compared, as in the CASE row, and the value alone decides.
struct CompileCase {
    const char* name;
    const char16_t* formula;
    // Instructions separated by commas, the opcode number first and its operands after it. 104
    // pushes a number, 103 pushes a text and 102 closes a statement.
    const char* code;
    const char* result;
};

// Arguments left out at the end are filled in by the compiler as constants, so the instruction
// finds its full argument list on the stack: TRUNC(1.5) becomes 104 1.5, 104 0, 32. A function
// with a variable number of arguments carries the count as an operand instead, so MAX(1, "a", 5)
// ends in 8 3.
TEST(BuiltinFunctionsTest, DefaultArgumentsAndCounts) {
    // The filled-in values shape the results. RTRIM gets an empty set of characters and so keeps
    // the blank in "a ", and FORMATDATE gets mm/dd/yy, which turns day 45000 into 03/15/23.
    const CompileCase kCases[] = {
        {"trunc_default", u"=TRUNC(1.5)", "104 1.5, 104 0, 32, 102", "N:1"},
        {"rtrim_default", u"=RTRIM(\"a \")", "103 'a ', 103 '', 13, 102", "T:a "},
        {"find_default", u"=FIND(\"b\", \"abc\")", "103 'b', 103 'abc', 104 0, 98, 102", "N:2"},
        {"text_default", u"=TEXT(2)", "104 2, 104 0, 36, 102", "T:2"},
        {"formatdate_default", u"=FORMATDATE(45000)", "104 45000, 103 'mm/dd/yy', 48, 102", "T:03/15/23"},
        {"variadic_count", u"=MAX(1, \"a\", 5)", "104 1, 103 'a', 104 5, 8 3, 102", "N:5"},
        {"no_argument", u"=NA()", "63, 102", "E:#N/A"},
        {"case_four_items", u"=CASE(1, 1, \"a\", \"z\")", "", "T:a"},
    };
    for (const CompileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new fixture per row keeps the state one formula leaves behind from reaching the next.
        SFormulaFixture fixture;
        KCompiledUnit unit;
        // ASSERT, because the instruction list and the value below mean nothing if this fails. The
        // null pointer says that no message is wanted; the final argument is true where
        // dependencies are to be recorded.
        ASSERT_TRUE(fixture.compiler.Compile(c.formula, unit, &fixture.context, &fixture.cell, nullptr, false));
        if (c.code[0] != '\0') {
            EXPECT_EQ(Disassemble(unit), c.code);
        }
        EXPECT_EQ(Describe(*fixture.compiler.Run(unit)), c.result);
    }
}

// A call the compiler must refuse. Refusal still leaves a value: result is what evaluating the
// failed formula gives, and its kind separates the causes. For LOOKUP an unknown table gives
// #NAME?, a quoted table name #REF! and an unknown column #VALUE!.
struct FailCase {
    const char* name;
    const char16_t* formula;
    const char* result;
    const char16_t* message; // the whole message before "\r\n\r\n" and the formula
};

// Covers wrong argument counts, names that are no table or column, and columns read outside a
// table function. Messages are compared exactly, spacing and spelling included, so rewording one
// in the compiler has to be matched here.
TEST(BuiltinFunctionsTest, CallsThatDoNotCompile) {
    // CASE wants pairs and a closing default after the tested value, so the two items in CASE(1,
    // 1, "a") are refused while three would pass. SELECT has no tested value and needs an odd
    // number of items in the same way: SELECT(1, 2) lacks its default.
    const FailCase kCases[] = {
        {"today_argument", u"=TODAY(1)", "E:#VALUE!", u"1"},
        {"min_below_minimum", u"=MIN(1)", "E:#VALUE!", u""},
        {"left_one_argument", u"=LEFT(\"a\")", "E:#VALUE!", u""},
        {"trunc_three", u"=TRUNC(1, 2, 3)", "E:#VALUE!", u""},
        {"missing_close", u"=ABS(1", "E:#VALUE!", u""},
        {"case_two_items", u"=CASE(1, 1, \"a\")", "E:#VALUE!", u""},
        {"select_even_items", u"=SELECT(1, 2)", "E:#VALUE!", u""},
        {"if_two_arguments", u"=IF(1, 2)", "E:#VALUE!", u""},
        {"sumif_quoted_table", u"=SUMIF(\"Items\", Qty, 1)", "E:#REF!", u"Items"},
        {"sumif_unknown_column", u"=SUMIF(Items, Bogus, 1)", "E:#VALUE!", u"Column not found in table  : Bogus"},
        {"lookup_unknown_table", u"=LOOKUP(Nope, Name, Price, 1, 2)", "E:#NAME?",
         u"KFormulaCompiler::CompileRangeLOOKUP()\r\n\r\nTable Name : Nope not found"},
        {"lookup_unknown_column", u"=LOOKUP(Items, Name, Bogus, 1, 2)", "E:#VALUE!",
         u"KFormulaCompiler::CompileRangeLOOKUP()\r\n\r\nreturn_column not found in table : Bogus"},
        {"lookup_quoted_table", u"=LOOKUP('Items', Name, Price, 1, 2)", "E:#REF!",
         u"KFormulaCompiler::CompileRangeLOOKUP()\r\n\r\nTable Name is not a Reference or String : Items"},
        {"lookupex_short", u"=LOOKUPEX(Items, Name, 1, 2)", "E:#VALUE!",
         u"KFormulaCompiler::CompileLOOKUPEX()\r\n\r\nMissing forth argument"},
        {"rowcount_unknown", u"=ROWCOUNT(Nope)", "E:#NAME?",
         u"KFormulaCompiler::CompileROWCOUNT ()\r\n\r\nTable Name : Nope not found"},
        {"rowcount_number", u"=ROWCOUNT(5)", "E:#REF!",
         u"KFormulaCompiler::CompileROWCOUNT ()\r\n\r\nTable Name is not a Reference or String : 5"},
        {"ref_short", u"=REF(Items, Name)", "E:#VALUE!",
         u"KFormulaCompiler::CompileREF ()\r\n\r\nMissing third argument (return_column)"},
        {"sum_unknown_table", u"=SUM(Nope, 1)", "E:#NAME?",
         u"KFormulaCompiler::CompileAggregate()\r\n\r\nTable : Nope not found"},
        {"sum_no_scope", u"=SUM(, 1)", "E:#NAME?", u"KFormulaCompiler::CompileAggregate()\r\n\r\nNo current table set"},
        {"findrow_short", u"=FINDROW(Items, 0)", "E:#VALUE!",
         u"KFormulaCompiler::CompileFINDROW ()\r\n\r\nMissing comma after row_start"},
        {"sum_range_no_column", u"=SUM_RANGE(Items, Bogus, 1, 2, 3)", "E:#VALUE!",
         u"KFormulaCompiler::CompileRangeAggregateExp()\r\n\r\nColumn not found in table : Bogus"},
        {"sum_range_number_column", u"=SUM_RANGE(Items, 5, 1, 2, 3)", "E:#VALUE!",
         u"KFormulaCompiler::CompileRangeAggregateExp()\r\n\r\nInvalid column [range_column]"},
        {"isnull_outside_table", u"=ISNULL(Qty)", "E:#VALUE!", u"Qty"},
        {"column_outside_table", u"=Qty", "E:#REF!", u"Qty"},
    };
    for (const FailCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SFormulaFixture fixture;
        CString error;
        // Starts as true so that the check below proves Eval set it to false.
        bool compiled = true;
        EXPECT_EQ(Describe(fixture.Eval(c.formula, &error, &compiled)), c.result);
        EXPECT_FALSE(compiled);
        // Several messages contain the double line break themselves, between the function name and
        // the reason. Searching with the = that opens the formula skips that earlier one and finds
        // the break before the formula. This works because the formulas in the table begin with =.
        const int cut = error.Find(u"\r\n\r\n=");
        // For a row with an empty message the break stands at position 0, so the text to its left
        // is empty and the check proves that nothing was written before it.
        EXPECT_EQ(error.Left(cut).ToStdString(), c.message);
    }
}

// Compiles with neither a context nor an owning cell. Table functions need the context to find
// their table, so they fail at compile time, while a formula that looks up no names does not miss
// it.
TEST(BuiltinFunctionsTest, TableFunctionsWithoutAContext) {
    formula_test::SFormulaFixture fixture;
    // One unit takes three compilations in a row. Each has to replace what the one before left
    // there, or the last Run would not give N:2.
    KCompiledUnit unit;
    CString error;
    ASSERT_FALSE(fixture.compiler.Compile(u"=ROWCOUNT(Items)", unit, nullptr, nullptr, &error, false));
    EXPECT_EQ(error.Left(error.Find(u"\r\n\r\n=")).ToStdString(),
              u"KFormulaCompiler::CompileROWCOUNT ()\r\n\r\nContext not set : Items");
    // A failed unit can still be run and yields the error settled at compile time.
    EXPECT_EQ(Describe(*fixture.compiler.Run(unit)), "E:#VALUE!");
    ASSERT_FALSE(fixture.compiler.Compile(u"=SUMIF(Items, Qty, 1)", unit, nullptr, nullptr, &error, false));
    // The same lack of a context gives #NAME? for SUMIF but #VALUE! for ROWCOUNT. Both kinds are
    // fixed here, so unifying them would show.
    EXPECT_EQ(Describe(*fixture.compiler.Run(unit)), "E:#NAME?");
    // Without a context, plain arithmetic still compiles and runs.
    ASSERT_TRUE(fixture.compiler.Compile(u"=1+1", unit, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(Describe(*fixture.compiler.Run(unit)), "N:2");
}

// Operand types decide a good part of these results. Equality between a number and a text is
// simply false, while ordering them is #VALUE!. Adding keeps the type of the right operand, so
// TODATE(1) + 1 is the number 2 and 1 + TODATE(1) the date 2; TODATE(5) - 1 stays a date.
// Arithmetic on NA() gives #VALUE!, whereas joining spells the error out, so NA() & "!" is the
// text #N/A!.
TEST(BuiltinFunctionsTest, OperatorsAtRunTime) {
    // Two dates are equal when their whole days are: 45000.7 and 45000.2 match as dates but not as
    // numbers. Texts compare without regard to case, in LIKE patterns too. The remainder takes the
    // sign of the left operand, so -7 % 2 is -1.
    const ResultCase kCases[] = {
        {"div_zero", u"=1/0", "E:#DIV/0!"},
        {"mod_zero", u"=5 % 0", "E:#DIV/0!"},
        {"mod_negative", u"=-7 % 2", "N:-1"},
        {"mod_word", u"=7 mod 2", "N:1"},
        {"text_plus_text", u"=\"a\" + \"b\"", "T:ab"},
        {"text_plus_number", u"=\"a\" + 1", "E:#VALUE!"},
        {"number_times_text", u"=2 * \"a\"", "E:#VALUE!"},
        {"error_travels", u"=1 + NA()", "E:#VALUE!"},
        {"concat_number_right", u"=\"a\" & 5", "T:a5"},
        {"concat_number_left", u"=5 & \"a\"", "T:5a"},
        {"concat_half", u"=0.5 & \"\"", "T:0.5"},
        {"concat_fraction", u"=1/3 & \"\"", "T:0.3333333333333333"},
        {"concat_date", u"=TODATE(45000.5) & \"\"", "T:03/15/23 12:00:00"},
        {"negative_exponent_literal", u"=2.5e-3 + 0", "N:0.0025"},
        {"signed_exponent_literal", u"=1E+3-1", "N:999"},
        {"concat_huge_keeps_exponent", u"=1e300 * 10 & \"\"", "T:1e+301"},
        {"concat_tiny_keeps_exponent", u"=1 / 1e200 & \"\"", "T:1e-200"},
        {"text_huge", u"=TEXT(1e300 * 10, 2)", "T:1e+301"},
        {"concat_error", u"=NA() & \"!\"", "T:#N/A!"},
        {"texts_equal_any_case", u"=\"abc\" = \"ABC\"", "N:1"},
        {"texts_differ", u"=\"b\" <> \"B\"", "N:0"},
        {"texts_order", u"=\"a\" < \"B\"", "N:1"},
        {"number_text_equal", u"=1 = \"1\"", "N:0"},
        {"number_text_less", u"=1 < \"1\"", "E:#VALUE!"},
        {"number_na_equal", u"=1 = NA()", "E:#VALUE!"},
        {"number_not_equal", u"=1 != 2", "N:1"},
        {"dates_by_day", u"=TODATE(45000.7) = TODATE(45000.2)", "N:1"},
        {"numbers_exact", u"=45000.7 = 45000.2", "N:0"},
        {"like_star", u"=\"Hello\" LIKE \"h*O\"", "N:1"},
        {"like_question", u"=\"abc\" LIKE \"a?d\"", "N:0"},
        {"like_number", u"=1 LIKE \"1\"", "E:#VALUE!"},
        {"negate_text", u"=-\"a\"", "E:#VALUE!"},
        {"not_number", u"=NOT 5", "N:0"},
        {"date_plus_number", u"=TODATE(1) + 1", "N:2"},
        {"number_plus_date", u"=1 + TODATE(1)", "D:2"},
        {"date_minus_number", u"=TODATE(5) - 1", "D:4"},
        {"and_text", u"=\"a\" AND 1", "E:#VALUE!"},
    };
    // std::size needs the array itself, so the count is taken here, before the array turns into a
    // pointer.
    ExpectResults(kCases, std::size(kCases));
}

// Each join of a long chain starts from a copy of the text before it; the
// result must be sized by its length, not grown from the copy's block.
TEST(BuiltinFunctionsTest, LongConcatenationChains) {
    SFormulaFixture fixture;
    // The first operand is one character and each of the 150 joins adds one more, which makes 151.
    // Even joins add the number 1 and odd ones the text y, so the result begins x1y1 and both
    // kinds of right operand are exercised.
    std::u16string formula = u"=\"x\"";
    for (int join = 0; join < 150; ++join) {
        formula += join % 2 == 0 ? u" & 1" : u" & \"y\"";
    }
    const KStackValue result = fixture.Eval(formula.c_str());
    // ASSERT, because the checks below read the value as a text.
    ASSERT_EQ(result.GetType(), kValueText);
    EXPECT_EQ(result.GetText().GetLength(), 151);
    EXPECT_EQ(result.GetText().Left(4).ToStdString(), u"x1y1");
}

// Laziness shows through 1/0: IF(1, 5, 1/0) and CASE(1, 1, 7, 1/0) give numbers, so the branch not
// taken is not run. Positions differ by function. CHOOSE counts from 0, MID and the result of FIND
// from 1, while the third argument of FIND is a number of characters to skip: FIND("l", "hello",
// 3) skips the first l and returns 4. FIND gives 0 for no match and -1 when the start lies past
// the end.
TEST(BuiltinFunctionsTest, FunctionsAtRunTime) {
    // INT rounds halves upward, 2.5 to 3 and -2.5 to -2, while TRUNC cuts toward zero, -1.239 to
    // -1.23. MAX passes over a text when a number is present, and a winning date stays a date. A
    // text used as the condition of IF comes back as the result, and IFERROR replaces a text as it
    // does an error. In a FORMATDATE picture mm after the hour means minutes, though in mm/dd/yy
    // it is the month.
    const ResultCase kCases[] = {
        {"if_text_condition", u"=IF(\"x\", 1, 2)", "T:x"},
        {"if_false", u"=IF(0, 1, 2)", "N:2"},
        {"if_sequence", u"=IF(1, 1; 2, 3)", "N:2"},
        {"if_lazy", u"=IF(1, 5, 1/0)", "N:5"},
        {"iferror_text", u"=IFERROR(\"t\", 9)", "N:9"},
        {"iferror_error", u"=IFERROR(1/0, 9)", "N:9"},
        {"iferror_number", u"=IFERROR(4, 9)", "N:4"},
        {"int_half_up", u"=INT(2.5)", "N:3"},
        {"int_negative_half", u"=INT(-2.5)", "N:-2"},
        {"trunc_two", u"=TRUNC(-1.239, 2)", "N:-1.23"},
        {"trunc_negative_digits", u"=TRUNC(1.55, -1)", "N:1.5"},
        {"trunc_huge_digits", u"=TRUNC(1.5, 1e300)", "N:1.5"},
        {"abs", u"=ABS(-2)", "N:2"},
        {"ceil", u"=CEIL(1.2)", "N:2"},
        {"choose_first", u"=CHOOSE(0, \"a\", \"b\")", "T:a"},
        {"choose_second", u"=CHOOSE(1, \"a\", \"b\")", "T:b"},
        {"choose_past", u"=CHOOSE(2, \"a\", \"b\")", "E:#VALUE!"},
        {"choose_negative", u"=CHOOSE(-1, \"a\", \"b\")", "E:#VALUE!"},
        {"case_match", u"=CASE(2, 1, \"x\", 2, \"y\", \"z\")", "T:y"},
        {"case_default", u"=CASE(5, 1, \"x\", 2, \"y\", \"z\")", "T:z"},
        {"case_text_any_case", u"=CASE(\"B\", \"a\", 1, \"b\", 2, 3)", "N:2"},
        {"case_lazy", u"=CASE(1, 1, 7, 1/0)", "N:7"},
        {"select_negative_false", u"=SELECT(-1, \"x\", \"z\")", "T:z"},
        {"select_second", u"=SELECT(0, \"a\", 2, \"b\", \"c\")", "T:b"},
        {"max_mixed", u"=MAX(1, \"a\", 5)", "N:5"},
        {"max_texts", u"=MAX(\"a\", \"b\")", "E:#VALUE!"},
        {"max_keeps_date", u"=MAX(1, TODATE(3))", "D:3"},
        {"min", u"=MIN(3, 1, 2)", "N:1"},
        {"in_found", u"=IN(2, 1, 2, 3)", "N:1"},
        {"in_text_any_case", u"=IN(\"x\", \"X\")", "N:1"},
        {"in_absent", u"=IN(4, 1, 2)", "N:0"},
        {"left", u"=LEFT(\"hello\", 2)", "T:he"},
        {"left_past_end", u"=LEFT(\"hello\", 99)", "T:hello"},
        {"left_negative", u"=LEFT(\"hello\", -1)", "T:"},
        {"left_huge", u"=LEFT(\"hello\", 1e300)", "T:hello"},
        {"left_number", u"=LEFT(1, 1)", "E:#VALUE!"},
        {"right", u"=RIGHT(\"hello\", 3)", "T:llo"},
        {"right_past_end", u"=RIGHT(\"hi\", 5)", "T:hi"},
        {"right_negative", u"=RIGHT(\"hi\", -5)", "T:"},
        {"mid", u"=MID(\"hello\", 2, 3)", "T:ell"},
        {"mid_start_zero", u"=MID(\"hello\", 0, 2)", "E:#VALUE!"},
        {"mid_start_past_end", u"=MID(\"hello\", 9, 2)", "T:"},
        {"mid_count_past_end", u"=MID(\"hello\", 4, 99)", "T:lo"},
        {"mid_negative_count", u"=MID(\"hello\", 2, -1)", "T:"},
        {"mid_error_start", u"=MID(\"hello\", 0/0, 1)", "E:#VALUE!"},
        // A character beyond the BMP is one character, never half of one.
        {"left_keeps_a_pair_whole", u"=LEFT(\"\U0001F600ab\", 1)", "T:\U0001F600"},
        {"right_keeps_a_pair_whole", u"=RIGHT(\"a\U0001F600\", 1)", "T:\U0001F600"},
        {"right_counts_pairs", u"=RIGHT(\"\U0001F600\U0001F601\", 1)", "T:\U0001F601"},
        {"mid_counts_pairs", u"=MID(\"\U0001F600b\U0001F601c\", 2, 2)", "T:b\U0001F601"},
        {"mid_start_after_pairs", u"=MID(\"\U0001F600\U0001F601c\", 3, 1)", "T:c"},
        {"len_non_ascii", u"=LEN(\"h\u00e9llo\")", "N:5"},
        {"len_counts_a_pair_once", u"=LEN(\"Zo\u00eb\u2603\U0001F600\")", "N:5"},
        {"upper", u"=UPPER(\"ab\u00e9\")", "T:AB\u00c9"},
        {"lower", u"=LOWER(\"\u00c0B\")", "T:\u00e0b"},
        {"rtrim_nothing", u"=RTRIM(\"abc  \")", "T:abc  "},
        {"rtrim_set", u"=RTRIM(\"abcxyx\", \"xy\")", "T:abc"},
        {"startswith", u"=STARTSWITH(\"Hello\", \"he\")", "N:1"},
        {"startswith_empty", u"=STARTSWITH(\"a\", \"\")", "N:1"},
        {"startswith_longer", u"=STARTSWITH(\"a\", \"abc\")", "N:0"},
        {"endswith", u"=ENDSWITH(\"Hello\", \"LO\")", "N:1"},
        {"endswith_empty", u"=ENDSWITH(\"a\", \"\")", "N:0"},
        {"find", u"=FIND(\"L\", \"hello\")", "N:3"},
        {"find_absent", u"=FIND(\"z\", \"hello\")", "N:0"},
        {"find_from", u"=FIND(\"l\", \"hello\", 3)", "N:4"},
        {"find_start_past", u"=FIND(\"l\", \"hello\", 9)", "N:-1"},
        {"find_empty", u"=FIND(\"\", \"hello\")", "N:0"},
        {"find_counts_a_pair_once", u"=FIND(\"c\", \"\U0001F600b\U0001F601c\", 2)", "N:4"},
        {"find_number", u"=FIND(1, \"a\")", "E:#VALUE!"},
        {"text_decimals", u"=TEXT(1.5, 2)", "T:1.50"},
        {"text_of_text", u"=TEXT(\"a\", 1)", "E:#VALUE!"},
        {"tonumber", u"=TONUMBER(\" 12.5 \")", "N:12.5"},
        {"tonumber_bad", u"=TONUMBER(\"x\")", "E:#VALUE!"},
        {"todate_text", u"=TODATE(\"2024-01-31\")", "D:45322"},
        {"todate_bad", u"=TODATE(\"no date\")", "E:#VALUE!"},
        // Dates from 1 January 100 to 31 December 9999; beyond, an error.
        {"todate_last_day", u"=TODATE(2958465.5)", "D:2958465.5"},
        {"todate_after_9999", u"=TODATE(2958466)", "E:#VALUE!"},
        {"todate_first_day", u"=TODATE(-657434)", "D:-657434"},
        {"todate_before_100", u"=TODATE(-657435)", "E:#VALUE!"},
        {"date_plus_days_past_9999", u"=1 + TODATE(2958465)", "E:#VALUE!"},
        {"date_minus_days_before_100", u"=TODATE(-657434) - 1", "E:#VALUE!"},
        {"concat_date_past_9999", u"=(1e7 + TODATE(1)) & \"\"", "T:#VALUE!"},
        {"formatdate_picture", u"=FORMATDATE(TODATE(\"2024-01-31 13:05:09\"), \"yyyy-MM-dd HH:mm:ss\")",
         "T:2024-01-31 13:05:09"},
        {"formatdate_names", u"=FORMATDATE(TODATE(\"2024-01-31\"), \"dddd d mmmm 'of' yy\")",
         "T:Wednesday 31 January of 24"},
        {"formatdate_text", u"=FORMATDATE(\"x\")", "E:#VALUE!"},
        {"formatdate_day_zero", u"=FORMATDATE(0.25, \"yyyy-MM-dd ddd mmm H:mm\")", "T:1899-12-30 Sat Dec 6:00"},
        {"formatdate_out_of_range", u"=FORMATDATE(1e12)", "E:#VALUE!"},
        {"today_is_date", u"=ISDATE(TODAY())", "N:1"},
        {"today_not_after_now", u"=TODAY() <= NOW()", "N:1"},
        {"iserror", u"=ISERROR(NA())", "N:1"},
        {"iserror_nan", u"=ISERROR(0/0)", "N:1"},
        {"iserror_number", u"=ISERROR(1)", "N:0"},
        {"isblank", u"=ISBLANK(\"\")", "N:1"},
        {"istext", u"=ISTEXT(\"a\")", "N:1"},
        {"isnumber", u"=ISNUMBER(1)", "N:1"},
        {"isnumber_text", u"=ISNUMBER(\"1\")", "N:0"},
        {"isdate_number", u"=ISDATE(5)", "N:0"},
        {"symbol_null", u"=ISBLANK(N)", "N:0"},
        {"set_row_property", u"=SET_ROW_PROPERTY(1, 0)", "type0:0"},
    };
    ExpectResults(kCases, std::size(kCases));
    SFormulaFixture fixture;
    // Describe has no letter for this kind of value, as the type0 text in the table shows, so the
    // property is read from the returned value directly.
    EXPECT_EQ(fixture.Eval(u"=SET_ROW_PROPERTY(9, 1)").GetRowProperty(), 1);
}

// The expected values fit an Items table with four rows of Name, Qty and Price: apple 3 at 1.5,
// pear 5 at 2, plum without a Qty at 4, and fig 2 at 0.5. SUM(Items, Qty * Price) is then 4.5 + 10
// + 0 + 1 = 15.5, and SUM_RANGE over Qty 2 to 3 adds the prices of apple and fig, 1.5 + 0.5, so
// both bounds are included.
TEST(BuiltinFunctionsTest, TableFunctionsOverASmallRange) {
    // FINDROW adds its start to the index of the match instead of skipping rows: fig has index 3,
    // so a start of 10 gives 13. LOOKUP for a Qty of 4, which no row holds, returns the row with
    // 5. A match whose value is null gives the default, as for the Qty of plum. LOOKUPEX takes
    // column numbers from 0 and clamps 99 to the last column. Nested calls run the inner function
    // once per outer row, so four levels give 4 * 4 * 4 * 4 = 256.
    const ResultCase kCases[] = {
        {"rowcount", u"=ROWCOUNT(Items)", "N:4"},
        {"rowcount_quoted", u"=ROWCOUNT(\"Items\")", "N:4"},
        {"rowcount_matches_rows_visited", u"=ROWCOUNT(Items) = COUNTIF(Items, 1)", "N:1"},
        {"rowcount_header_only", u"=ROWCOUNT(Empty)", "N:0"},
        {"sum", u"=SUM(Items, Qty * Price)", "N:15.5"},
        {"sum_over_empty", u"=SUM(Empty, 1)", "N:0"},
        {"countif", u"=COUNTIF(Items, Price > 1)", "N:3"},
        {"countif_text", u"=COUNTIF(Items, Name LIKE \"p*\")", "N:2"},
        {"sumif", u"=SUMIF(Items, Qty, Price >= 2)", "N:5"},
        {"sumif_dates", u"=SUMIF(Items, When, Qty = 2)", "N:45020"},
        {"findrow", u"=FINDROW(Items, 0, Name = \"pear\")", "N:1"},
        {"findrow_counts_from_start", u"=FINDROW(Items, 10, Name = \"fig\")", "N:13"},
        {"findrow_none", u"=FINDROW(Items, 0, Qty > 100)", "N:-1"},
        {"findrow_minus_one", u"=FINDROW(Items, -1, 1)", "N:-1"},
        {"findrow_text_start", u"=FINDROW(Items, \"x\", 1)", "E:#VALUE!"},
        {"lookup_text", u"=LOOKUP(Items, Name, Price, \"PLUM\", -1)", "N:4"},
        {"lookup_null_value", u"=LOOKUP(Items, Name, Qty, \"plum\", -1)", "N:-1"},
        {"lookup_absent", u"=LOOKUP(Items, Name, Qty, \"kiwi\", \"none\")", "T:none"},
        {"lookup_number", u"=LOOKUP(Items, Qty, Name, 4, \"none\")", "T:Pear"},
        {"lookup_date", u"=LOOKUP(Items, Name, When, \"apple\", 0)", "D:45000"},
        {"lookup_error_key", u"=LOOKUP(Items, Name, Price, NA(), 7)", "N:7"},
        {"lookupex_name", u"=LOOKUPEX(Items, Name, \"fig\", \"price\", 0)", "N:0.5"},
        {"lookupex_number", u"=LOOKUPEX(Items, Name, \"fig\", 1, 0)", "N:2"},
        {"lookupex_clamped", u"=LOOKUPEX(Items, Name, \"fig\", 99, 0)", "D:45020"},
        {"lookupex_no_column", u"=LOOKUPEX(Items, Name, \"fig\", \"Nope\", \"nf\")", "T:nf"},
        {"ref_found", u"=REF(Items, Name, Price, \"pear\")", "REF"},
        {"ref_absent", u"=REF(Items, Name, Price, \"kiwi\")", "E:#REF!"},
        {"ref_absent_value", u"=REF(Items, Name, Price, \"kiwi\", 0)", "N:0"},
        {"sum_range", u"=SUM_RANGE(Items, Qty, 2, 3, Price)", "N:2"},
        {"sum_range_text_bound", u"=SUM_RANGE(Items, Qty, \"a\", 3, Price)", "E:#VALUE!"},
        {"ifnull", u"=SUM(Items, IFNULL(Qty, Qty, 100))", "N:110"},
        {"isnull", u"=COUNTIF(Items, ISNULL(Qty))", "N:1"},
        {"rowcolvalue", u"=SUM(Items, ROWCOLVALUE(Price, -1))", "N:7.5"},
        {"rowcolvalue_past_end", u"=COUNTIF(Items, ISERROR(ROWCOLVALUE(Price, 1)))", "N:1"},
        {"nested_table_functions", u"=SUM(Items, COUNTIF(Items, Price > 1) * Price)", "N:24"},
        {"four_levels_of_tables", u"=SUM(Items, SUM(Items, SUM(Items, COUNTIF(Items, 1))))", "N:256"},
        {"findrow_in_scope", u"=SUM(Items, FINDROW(, 0, Qty = 5))", "N:4"},
        {"sum_of_dates_ignored", u"=SUM(Items, When)", "N:0"},
    };
    ExpectResults(kCases, std::size(kCases));

    // A reference stored in a cell reads the referenced cell.
    SFormulaFixture fixture;
    const KStackValue reference = fixture.Eval(u"=REF(Items, Name, Price, \"pear\")");
    KValue cell;
    reference.StoreInto(cell);
    // The stored value has to stay a reference for this to work; following it leads to the price
    // of pear, 2.
    EXPECT_EQ(cell.GetRefValue().Double(), 2);
    // Aims Cell at sheet row 3, column 2. With the headers in row 0 that is the third data row,
    // plum, and its Price of 4.
    fixture.cell.GetValue()->SetRef(fixture.sheet.GetRow(3), 2);
    // A second symbol owns the formula because one that reads its own cell does not compile: with
    // fixture.cell as the owner, =Cell * 2 would be refused.
    KSymbol reader(CString(u"Reader"));
    KCompiledUnit unit;
    ASSERT_TRUE(fixture.compiler.Compile(u"=Cell * 2", unit, &fixture.context, &reader, nullptr, false));
    // Reading Cell follows the reference to 4, so doubling it gives 8.
    EXPECT_EQ(Describe(*fixture.compiler.Run(unit)), "N:8");
}

} // namespace
