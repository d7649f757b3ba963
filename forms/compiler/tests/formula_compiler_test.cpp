/*
 * Follows formulas from text to instruction words to the value Run gives, including what a failed
 * compile leaves behind. Tables pair a formula with an expected instruction list, a value or the
 * start of an error message, and loops compile and check them row by row. WordsOf writes out a
 * unit's code word by word, with jump targets as positions counted from 0, so the emitted layout
 * is fixed exactly. Separate tests cover the limits on token length, nesting and stack, the
 * recording of dependencies, and host objects, for which KTestScript answers lookups, property
 * access and calls.
 */
#include "forms/compiler/formula_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "forms/compiler/tests/formula_fixture.h"
#include "forms/compiler/tests/formula_test_support.h"

namespace {

using formula_test::Describe;
using formula_test::Disassemble;
using formula_test::SFormulaFixture;

// A formula that compiles, its instructions as Disassemble writes them and the value it gives. The
// tests on name shapes and script members reuse the type and leave code empty, since they look at
// the value alone.
struct CodeCase {
    const char* name;
    const char16_t* formula;
    const char* code; // empty: not checked
    const char* result;
};

// Fixes how operators group. Powers go from left to right, so 2^3^2 is 8^2 = 64, and a sign binds
// tighter than a power, so -2^2 is 4. NOT applies before a comparison, which makes NOT 0 = 1 true,
// and 3 > 2 > 1 compares the first outcome, 1, with 1 and gives 0.
TEST(FormulaCompilerTest, FormulasCompileToCodeAndResults) {
    // Jump operands are word positions. In 0 AND 1/0 the first 104 fills words 0 to 2 and 108 12
    // words 3 and 4; the division follows in 5 to 11, so the jump lands on the 128 at word 12 and
    // the division is not run. A macro is spliced in as text without brackets: $two * 3 reads as 1
    // + 1 * 3 and gives 4, not 6.
    const CodeCase kCases[] = {
        {"precedence", u"=1+2*3", "104 1, 104 2, 104 3, 117, 114, 102", "N:7"},
        {"power_left_assoc", u"=2^3^2", "104 2, 104 3, 120, 104 2, 120, 102", "N:64"},
        {"unary_tighter_than_power", u"=-2^2", "104 2, 110, 104 2, 120, 102", "N:4"},
        {"two_statements", u"1; 2", "104 1, 102, 104 2, 102", "N:2"},
        {"many_semicolons", u"1;;; 2;", "", "N:2"},
        {"double_no_initialiser", u"DOUBLE x; x + 1", "104 0, 112 0, 102, 113 0, 104 1, 114, 102", "N:1"},
        {"string_no_initialiser", u"STRING s; s & \"tail\"", "103 '', 112 0, 102, 113 0, 103 'tail', 115, 102",
         "T:tail"},
        {"declared_then_assigned", u"date d = 3; d = d * 2; d", "", "N:6"},
        {"variable_names_case_sensitive", u"DOUBLE x = 1; DOUBLE X = 2; x - X", "", "N:-1"},
        {"comments_around_number", u"/* lead */ 1 // trail", "104 1, 102", "N:1"},
        {"unterminated_block_comment", u"2 /* open", "", "N:2"},
        {"or_chain", u"=0 OR 0 OR 3", "104 0, 109 8, 104 0, 109 13, 104 3, 129, 102", "N:1"},
        {"and_short_circuit", u"=0 AND 1/0", "104 0, 108 12, 104 1, 104 0, 118, 128, 102", "N:0"},
        {"not_binds_tight", u"=NOT 0 = 1", "104 0, 111, 104 1, 121, 102", "N:1"},
        {"comparisons_chain", u"=3 > 2 > 1", "", "N:0"},
        {"true_false_any_case", u"=tRuE + False", "104 1, 104 0, 114, 102", "N:1"},
        {"quoted_both_ways", u"='say \"hi\"' & \"it's\"", "", "T:say \"hi\"it's"},
        {"bracketed_symbol", u"=[N] * 2", "133 ptr, 104 2, 117, 102", "N:20"},
        {"symbol_any_case", u"=label & n", "", "T:abc10"},
        {"macro", u"=$two * 3", "104 1, 104 1, 104 3, 117, 114, 102", "N:4"},
        {"macro_nested", u"=$nested", "", "N:11"},
        {"unknown_function", u"=NOSUCH(1, \"a\")", "104 1, 103 'a', 79 2, 102", "E:#NAME?"},
        {"unknown_function_no_args", u"=nosuch()", "79 0, 102", "E:#NAME?"},
        {"operator_row_not_callable", u"=AND(1, 2)", "", "E:#NAME?"},
        {"assignment_is_value", u"DOUBLE a; (a = 4) + a", "", "N:8"},
        {"return_ends_run", u"1; RETURN(5); 7", "", "N:5"},
        {"return_mid_expression", u"=1 + IF(1, RETURN(9), 0)", "", "N:9"},
        {"empty_text", u"   ", "", "NULL"},
        {"print_is_invalid", u"=print 1", "", "E:#N/A"},
    };
    for (const CodeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SFormulaFixture fixture;
        KCompiledUnit unit;
        CString error;
        // EXPECT is enough here, because a failed compile also leaves a unit that can be run; the
        // lines below then show which error it holds.
        EXPECT_TRUE(fixture.compiler.Compile(c.formula, unit, &fixture.context, &fixture.cell, &error, false))
            << error.ToStdString().size();
        if (c.code[0] != '\0') {
            EXPECT_EQ(Disassemble(unit), c.code);
        }
        EXPECT_EQ(Describe(*fixture.compiler.Run(unit)), c.result);
        // The unit keeps the text exactly as given, with comments, blanks and the leading =.
        EXPECT_EQ(unit.source.ToStdString(), c.formula);
    }
}

// A formula that must not compile, with the value and the message it leaves.
struct ErrorCase {
    const char* name;
    const char16_t* formula;
    const char* result;           // the value the failed unit yields
    const char16_t* message_part; // the start of the message
};

// A fault must leave three things in step: a false return, a unit that runs to an error value, and
// a message followed by the formula with a mark in it.
TEST(FormulaCompilerTest, FaultsCompileToErrorUnitsWithTheirMessage) {
    // Five table functions inside one another are refused here, while the function tests run four
    // levels with success, so the limit lies between them. A macro that refers to itself ends in
    // the same message as a missing one.
    const ErrorCase kCases[] = {
        {"missing_semicolon", u"1 2", "E:#N/A", u"Missing semicolon"},
        {"declared_twice", u"DOUBLE x; STRING x", "E:#N/A", u"x"},
        {"declaration_without_name", u"DOUBLE 5", "E:#N/A", u"5"},
        {"unknown_name_assigned", u"zz = 5", "E:#REF!", u"zz"},
        {"unknown_name_read", u"=1 + Nowhere", "E:#REF!", u"Nowhere"},
        {"own_cell_read", u"=Cell + 1", "E:#VALUE!", u""},
        {"trailing_operator", u"=1+", "E:#N/A", u""},
        {"only_equals", u"=", "E:#N/A", u""},
        {"missing_paren", u"=(1 + 2", "E:#VALUE!", u""},
        {"missing_macro", u"=$nomacro + 1", "E:#N/A", u"$nomacro - Macro not found."},
        {"macro_recursion_stops", u"=$self", "E:#N/A", u"$self - Macro not found."},
        {"unterminated_quote", u"=\"abc", "E:#N/A", u"abc"},
        {"lone_bang", u"=1 ! 2", "E:#N/A", u"Missing semicolon"},
        {"brace", u"={1}", "E:#N/A", u"{"},
        {"shift_token", u"=>> 2", "E:#N/A", u">>"},
        {"min_one_argument", u"=MIN(1)", "E:#VALUE!", u""},
        {"today_with_argument", u"=TODAY(1)", "E:#VALUE!", u"1"},
        {"too_many_arguments", u"=ABS(1, 2)", "E:#VALUE!", u""},
        {"deep_nesting", nullptr, "E:#N/A", u"Formula nested too deeply"},
        {"deep_unary", u"DEEP_UNARY", "E:#N/A", u"Formula nested too deeply"},
        {"table_functions_nested_too_deeply", u"=SUM(Items, SUM(Items, SUM(Items, SUM(Items, SUM(Items, 1)))))",
         "E:#N/A", u"Table functions nested too deeply"},
    };
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SFormulaFixture fixture;
        // Both long texts live until the end of the loop body, because formula below points into
        // their buffers and is used by Compile.
        const std::u16string deep = u"=" + std::u16string(5000, u'(') + u"1" + std::u16string(5000, u')');
        const std::u16string unary = u"=" + std::u16string(5000, u'-') + u"1";
        const char16_t* formula = c.formula == nullptr                         ? deep.c_str()
                                  : std::u16string(c.formula) == u"DEEP_UNARY" ? unary.c_str()
                                                                               : c.formula;
        KCompiledUnit unit;
        CString error;
        EXPECT_FALSE(fixture.compiler.Compile(formula, unit, &fixture.context, &fixture.cell, &error, false));
        EXPECT_EQ(fixture.compiler.GetResultType(), kValueError);
        // A failed compile reports a depth of 1 whatever it had read, even for the 5000 nested
        // brackets.
        EXPECT_EQ(fixture.compiler.GetMaxDepth(), 1);
        EXPECT_EQ(Describe(*fixture.compiler.Run(unit)), c.result);
        // rfind with position 0 asks whether the message starts with the given text without
        // searching further. An empty message_part therefore matches any message.
        EXPECT_EQ(error.ToStdString().rfind(c.message_part, 0), 0u) << error.ToStdString().size();
        EXPECT_NE(error.Find(u"\r\n\r\n"), -1);
        // The mark is there for each fault in the table, so a reader of the message can see how
        // far the compiler got.
        EXPECT_NE(error.Find(u" >>?<< "), -1);
    }
}

// Names the tokenizer must keep whole: non-ASCII letters, a sheet prefix, an
// apostrophe inside brackets, words a number parser would take.
TEST(FormulaCompilerTest, NamesOfEveryShape) {
    SFormulaFixture fixture;
    const char16_t* kNames[] = {u"Gr\u00f6\u00dfe", u"Sheet1!A1", u"O'Brien", u"inf", u"nan", u"a.b_c-d"};
    // The context is given raw pointers to these symbols. Holding them through unique_ptr keeps
    // their addresses fixed while the vector grows; symbols stored by value would move.
    std::vector<std::unique_ptr<KSymbol>> symbols;
    for (int index = 0; index < static_cast<int>(std::size(kNames)); ++index) {
        symbols.push_back(std::make_unique<KSymbol>(CString(kNames[index])));
        // Each symbol holds its position in kNames plus one, so a result tells which name was
        // found: O'Brien is third and gives 3.
        symbols.back()->GetValue()->SetNumber(index + 1);
        ASSERT_TRUE(fixture.context.AddSymbol(symbols.back().get()));
    }
    // Brackets decide where a name ends. [a.b_c-d] is one name and gives 6, but without them the
    // dash is a minus and the parts are unknown names, hence #REF!. In the same way a bare
    // apostrophe no longer belongs to the name, so O'Brien fails outside brackets. The first row
    // also shows that letters beyond ASCII match in either case.
    const CodeCase kCases[] = {
        {"non_ascii", u"=GR\u00d6\u00dfE * 10", "", "N:10"},
        {"sheet_prefix", u"=Sheet1!A1 + 1", "", "N:3"},
        {"apostrophe_in_brackets", u"=[O'Brien]", "", "N:3"},
        {"apostrophe_bare", u"=O'Brien", "", "E:#N/A"},
        {"inf_is_a_name", u"=inf", "", "N:4"},
        {"nan_is_a_name", u"=NaN", "", "N:5"},
        {"dots_dashes_in_brackets", u"=[a.b_c-d]", "", "N:6"},
        {"dash_is_minus_outside_brackets", u"=a.b_c-d", "", "E:#REF!"},
    };
    for (const CodeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(fixture.Eval(c.formula)), c.result);
    }
}

// Compares whole messages, so the place of the mark counts and not just its presence. Unit and
// error are used twice, which also shows that the second message replaces the first instead of
// being added to it.
TEST(FormulaCompilerTest, ErrorMarksWhereReadingStopped) {
    SFormulaFixture fixture;
    KCompiledUnit unit;
    CString error;
    ASSERT_FALSE(fixture.compiler.Compile(u"=1+", unit, &fixture.context, &fixture.cell, &error, false));
    // There is no message of its own for this fault, so the text opens with the line breaks.
    // Reading had reached the end, and the mark follows the whole formula.
    EXPECT_EQ(error.ToStdString(), u"\r\n\r\n=1+ >>?<< ");
    ASSERT_FALSE(fixture.compiler.Compile(u"=1 2 + 3", unit, &fixture.context, &fixture.cell, &error, false));
    // The 2 had to be read before the missing semicolon was noticed, so the mark comes after it.
    // The mark ends in a blank and the rest of the formula starts with one, which explains the two
    // blanks before the plus.
    EXPECT_EQ(error.ToStdString(), u"Missing semicolon\r\n\r\n=1 2 >>?<<  + 3");
}

TEST(FormulaCompilerTest, LongTokensAreCutTo255Characters) {
    SFormulaFixture fixture;
    // The repeated letter is a single UTF-16 unit but two bytes in UTF-8, so the limit is seen to
    // count characters and not bytes.
    const std::u16string long_text(300, u'\u00e9');
    const std::u16string formula = u"=\"" + long_text + u"\"";
    const KStackValue result = fixture.Eval(formula.c_str());
    ASSERT_EQ(result.GetType(), kValueText);
    // Exceeding the limit inside quotes is no error: the text is shortened to 255 characters and
    // the closing quote is still found.
    EXPECT_EQ(result.GetText().ToStdString(), long_text.substr(0, 255));
    // A 300-character name is cut as well: the cut name is unknown.
    const std::u16string name(300, u'q');
    CString error;
    fixture.Eval((u"=" + name).c_str(), &error);
    // Takes 256 characters on purpose. After 255 letters the next one must be the carriage return
    // that ends the message, so a name cut one character later would fail.
    EXPECT_EQ(error.ToStdString().substr(0, 256), name.substr(0, 255) + u"\r");
}

// Separates the limit on the run-time stack from the one on nesting in the compiler: 70 levels
// compile without complaint and fail when run.
TEST(FormulaCompilerTest, SeventyNestedAdditionsRunOutOfStack) {
    SFormulaFixture fixture;
    std::u16string formula = u"=";
    for (int level = 0; level < 70; ++level) {
        // Each level leaves its 1 on the stack until the bracket to its right is done. With 70
        // levels the innermost 1 is the 71st value waiting there.
        formula += u"1+(";
    }
    formula += u"1" + std::u16string(70, u')');
    bool compiled = false;
    EXPECT_EQ(Describe(fixture.Eval(formula.c_str(), nullptr, &compiled)), "E:#N/A");
    // Compilation succeeded, so the #N/A above came from running the code.
    EXPECT_TRUE(compiled);
    // The stack is whole again: the next formula runs as usual.
    EXPECT_EQ(Describe(fixture.Eval(u"=1+2")), "N:3");
    std::u16string shallow = u"=";
    for (int level = 0; level < 30; ++level) {
        shallow += u"1+(";
    }
    shallow += u"1" + std::u16string(30, u')');
    // With 30 levels 31 values wait at the deepest point, which fits, and they add up to 31.
    EXPECT_EQ(Describe(fixture.Eval(shallow.c_str())), "N:31");
}

// Passing true as the last argument of Compile records which symbols the owning cell reads.
// Compiling again for the same cell must drop the old entries, or a change to N would go on
// marking a cell that no longer uses it.
TEST(FormulaCompilerTest, DependenciesAreRecordedAndReplaced) {
    SFormulaFixture fixture;
    KCompiledUnit unit;
    ASSERT_TRUE(fixture.compiler.Compile(u"=N + 1", unit, &fixture.context, &fixture.cell, nullptr, true));
    fixture.context.AddDependency(nullptr, &fixture.cell);
    std::vector<IDANode*> order = fixture.context.GetEvaluationOrder();
    // Captures order by reference, so the same helper works on the list fetched again further
    // down. A node that is not in the list gets the list's length as its place, so a missing N
    // cannot come out before the cell.
    auto place = [&order](IDANode* node) { return std::find(order.begin(), order.end(), node) - order.begin(); };
    EXPECT_LT(place(&fixture.number), place(&fixture.cell));
    // Recompiling without the name drops the old dependency.
    ASSERT_TRUE(fixture.compiler.Compile(u"=Label", unit, &fixture.context, &fixture.cell, nullptr, true));
    order = fixture.context.GetEvaluationOrder();
    EXPECT_LT(place(&fixture.label), place(&fixture.cell));
    // Brings the cell up to date first, so that a dirty flag seen afterwards can come from nothing
    // but the two calls below.
    fixture.cell.Update(/*force=*/true);
    fixture.context.Recalculate(&fixture.number, kRecalcMarkOnly);
    EXPECT_FALSE(fixture.cell.IsDirty()); // no longer a reader of N
    fixture.context.Recalculate(&fixture.label, kRecalcMarkOnly);
    // Marking from Label reaches the cell, which proves that the clean flag after marking from N
    // was no accident of marking not working at all.
    EXPECT_TRUE(fixture.cell.IsDirty());
}

// A host object with one property and one method, as a dialog offers them.
class KTestScript : public IScriptObject {
public:
    // Called to resolve a name of the wanted kind. On a match it fills in member and returns true;
    // false tells that this object has no such member. Names are compared without regard to case,
    // so OBJ.NAME and twice are found too.
    bool FindMember(const char16_t* name, int kind, SScriptMember& member) override {
        if (kind == kScriptProperty && CompareNoCase(name, u"obj.name") == 0) {
            // The letters give the types: S is a text property.
            member = {1, u"obj.name", u"S", kScriptProperty, this};
            return true;
        }
        if (kind == kScriptMethod && CompareNoCase(name, u"Twice") == 0) {
            // NN describes a method with one number argument and a number result, which is why
            // Twice(1, 2) is refused and Twice("a") gives #VALUE!.
            member = {100, u"Twice", u"NN", kScriptMethod, this};
            return true;
        }
        return false;
    }
    // Serves both directions through the same value: it is read when set is true and filled in
    // otherwise. The id is ignored because there is a single property. The type of value is not
    // looked at; the test that assigns 5 expects the name to stay as it was.
    bool GetSetProperty(int, bool set, KStackValue& value) override {
        if (set) {
            name = value.GetText();
            return true;
        }
        value.SetText(name);
        return true;
    }
    bool CallMethod(int, KStackValue* arguments, KStackValue* result) override {
        // Reads the first argument as a number and writes the answer through result; the return
        // value only reports that the call worked.
        result->SetNumber(arguments[0].GetNumber() * 2);
        return true;
    }
    // Outlives a single formula: what one formula assigns, the next one reads.
    CString name = u"T1";
};

TEST(FormulaCompilerTest, ScriptPropertiesAndMethods) {
    SFormulaFixture fixture;
    KTestScript script;
    // The compiler gets a pointer to the object on this test's stack, so the object has to stay
    // alive while formulas are evaluated.
    fixture.compiler.AddScriptObject(&script);
    // The order of the rows matters, since they share one script object. The first reads the
    // initial T1, the second writes T2, and the third needs that T2 to show that assigning a
    // number changed nothing.
    const CodeCase kCases[] = {
        {"property_read", u"=OBJ.NAME & \"!\"", "", "T:T1!"},
        {"property_write", u"obj.name = \"T2\"; obj.name", "", "T:T2"},
        {"property_wrong_type_ignored", u"obj.name = 5; obj.name", "", "T:T2"},
        {"method", u"=twice(21)", "", "N:42"},
        {"method_wrong_type", u"=Twice(\"a\")", "", "E:#VALUE!"},
    };
    for (const CodeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(fixture.Eval(c.formula)), c.result);
    }
    CString error;
    EXPECT_EQ(Describe(fixture.Eval(u"=Twice(1, 2)", &error)), "E:#VALUE!");
    // A wrong number of arguments is found at compile time and leaves a message, here checked by
    // its opening words.
    EXPECT_EQ(error.ToStdString().rfind(u"Wrong number arguments for user defined function", 0), 0u);
}

// The code a formula compiles to, word by word: texts and numbers written
// out, and pointer operands (tables, symbols) as "ptr" or "null" since their
// bits differ from run to run. Deliberately independent of the compiler's own
// opcode names, so a renaming cannot move a number unnoticed.
std::string WordsOf(const KCompiledUnit& unit) {
    // Opcodes whose first two operand words hold a pointer.
    static constexpr int kPointerFirst[] = {17, 18, 20, 21, 43, 58, 80, 100, 101, 131, 133};
    // An opcode whose first operand is a pointer has to be in the list above. If it were left out,
    // the two halves of the address would be printed as numbers and the text would change between
    // runs.
    std::string out;
    const std::int32_t* code = unit.code.GetData();
    const int count = unit.code.GetCount();
    // The step is made at the end of the body, since an instruction's length depends on its
    // opcode.
    for (int position = 0; position < count;) {
        const int opcode = code[position];
        // Clamping to 0 turns a negative answer into no operands, so the loop still moves forward
        // by at least one word.
        const int words = std::max(KFormulaCompiler::OperandWords(opcode), 0);
        out += (out.empty() ? "" : ", ") + std::to_string(opcode);
        int word = 0;
        if (opcode == 103 || opcode == 104) {
            // Copies the one instruction into a unit of its own and lets Disassemble write it,
            // then cuts off the opcode, which is already in the output. For 104 1.5 this leaves a
            // blank and 1.5.
            KCompiledUnit single;
            single.code.Add(code[position]);
            single.code.Add(code[position + 1]);
            single.code.Add(code[position + 2]);
            out += Disassemble(single).substr(std::to_string(opcode).size());
            word = 2;
        } else if (std::find(std::begin(kPointerFirst), std::end(kPointerFirst), opcode) != std::end(kPointerFirst)) {
            // An address is spread over two words, so it counts as null just when both are zero.
            out += code[position + 1] == 0 && code[position + 2] == 0 ? " null" : " ptr";
            word = 2;
        }
        // Writes what follows the constant or pointer as plain numbers: columns, counts and jump
        // targets. In 18 ptr 14 the 14 is such a target.
        for (; word < words; ++word) {
            out += " " + std::to_string(code[position + 1 + word]);
        }
        position += 1 + words;
    }
    return out;
}

struct WordsCase {
    const char* name;
    const char16_t* formula;
    const char* words;
};

// Targets can be checked by counting words. In the choices row 104 1 fills words 0 to 2, 6 11 14
// fills 3 to 5, 104 2 fills 6 to 8 and 107 14 fills 9 and 10. The value for a false condition
// therefore starts at 11 and the IF ends before 14, which are the two operands of opcode 6. A
// change in the length of one instruction shifts the targets after it.
TEST(FormulaCompilerTest, EveryConstructCompilesToItsKnownWords) {
    // CASE links its items through the operands of the jumps between them. In 42 3 23 12 the 3
    // counts the items, 23 is the end and 12 is the word holding the operand of the first 107.
    // Word 12 holds 18, the place of the next such operand, and word 18 holds 23. Opcode 132
    // closes each separately run piece, such as an item or the body of SUM. REF without a default
    // pushes an error, 106 2, in its place.
    const WordsCase kCases[] = {
        {"arithmetic", u"=1 + 2 - 3 * 4 / 5 % 6 ^ 7",
         "104 1, 104 2, 114, 104 3, 104 4, 117, 104 5, 118, 104 6, 104 7, 120, 119, 116, 102"},
        {"unary_and_concat", u"=-1 & \"a\"", "104 1, 110, 103 'a', 115, 102"},
        {"comparisons", u"=(1 = 2) + (1 <> 2) + (1 < 2) + (1 > 2) + (1 <= 2) + (1 >= 2) + (\"a\" LIKE \"b\")",
         "104 1, 104 2, 121, 104 1, 104 2, 122, 114, 104 1, 104 2, 123, 114, 104 1, 104 2, 125, 114, 104 1, 104 2, "
         "124, 114, 104 1, 104 2, 126, 114, 103 'a', 103 'b', 127, 114, 102"},
        {"logic", u"=NOT 1 AND 0 OR 1", "104 1, 111, 108 9, 104 0, 128, 109 15, 104 1, 129, 102"},
        {"locals", u"DOUBLE x = 2; STRING s; date d; x = x + 1; s & d",
         "104 2, 112 0, 102, 103 '', 112 1, 102, 104 0, 112 2, 102, 113 0, 104 1, 114, 112 0, 102, 113 1, 113 2, 115, "
         "102"},
        {"true_false_symbol", u"=TRUE + FALSE + N & label", "104 1, 104 0, 114, 133 ptr, 114, 133 ptr, 115, 102"},
        {"math", u"=ABS(-1) + CEIL(1.2) + TRUNC(1.5) + TRUNC(1.55, 1) + INT(2.5) + MIN(1, 2) + MAX(1, 2, 3)",
         "104 1, 110, 1, 104 1.2, 2, 114, 104 1.5, 104 0, 32, 114, 104 1.55, 104 1, 32, 114, 104 2.5, 7, 114, 104 1, "
         "104 2, 9 2, 114, 104 1, 104 2, 104 3, 8 3, 114, 102"},
        {"text",
         u"=LEFT(\"ab\", 1) & RIGHT(\"ab\", 1) & MID(\"abc\", 2, 1) & RTRIM(\"a \") & RTRIM(\"ax\", \"x\") & "
         u"UPPER(\"a\") & LOWER(\"B\") & TEXT(1) & TEXT(1, 2)",
         "103 'ab', 104 1, 10, 103 'ab', 104 1, 11, 115, 103 'abc', 104 2, 104 1, 12, 115, 103 'a ', 103 '', 13, 115, "
         "103 'ax', 103 'x', 13, 115, 103 'a', 15, 115, 103 'B', 16, 115, 104 1, 104 0, 36, 115, 104 1, 104 2, 36, "
         "115, 102"},
        {"text_tests",
         u"=STARTSWITH(\"ab\", \"a\") + ENDSWITH(\"ab\", \"b\") + FIND(\"b\", \"ab\") + "
         u"FIND(\"b\", \"ab\", 1) + LEN(\"ab\") + TONUMBER(\"1\")",
         "103 'ab', 103 'a', 88, 103 'ab', 103 'b', 89, 114, 103 'b', 103 'ab', 104 0, 98, 114, 103 'b', 103 'ab', 104 "
         "1, 98, 114, 103 'ab', 14, 114, 103 '1', 50, 114, 102"},
        {"dates", u"=FORMATDATE(TODATE(1)) & FORMATDATE(TODAY(), \"yyyy\") & NOW()",
         "104 1, 49, 103 'mm/dd/yy', 48, 22, 103 'yyyy', 48, 115, 23, 115, 102"},
        {"information", u"=ISERROR(1) + ISBLANK(\"\") + ISNUMBER(1) + ISTEXT(\"a\") + ISDATE(1) + ISERROR(NA())",
         "104 1, 29, 103 '', 38, 114, 104 1, 39, 114, 103 'a', 37, 114, 104 1, 54, 114, 63, 29, 114, 102"},
        {"choices", u"=IF(1, 2, 3) + IFERROR(1, 2) + CHOOSE(0, 1, 2) + IN(1, 1, 2)",
         "104 1, 6 11 14, 104 2, 107 14, 104 3, 104 1, 30 22, 104 2, 114, 104 0, 104 1, 104 2, 40 3, 114, 104 1, 104 "
         "1, 104 2, 41 3, 114, 102"},
        {"case_select", u"=CASE(1, 1, 2, 3) + SELECT(1, 2, 3) + CASE(1, 1, 2, 3, 4, 5) + SELECT(0, 1, 0, 2, 3)",
         "104 1, 42 3 23 12, 104 1, 132, 107 18, 104 2, 132, 107 23, 104 3, 132, 52 3 43 32, 104 1, 132, 107 38, 104 "
         "2, 132, 107 43, 104 3, 132, 114, 104 1, 42 5 79 56, 104 1, 132, 107 62, 104 2, 132, 107 68, 104 3, 132, 107 "
         "74, 104 4, 132, 107 79, 104 5, 132, 114, 52 5 112 89, 104 0, 132, 107 95, 104 1, 132, 107 101, 104 0, 132, "
         "107 107, 104 2, 132, 107 112, 104 3, 132, 114, 102"},
        {"return", u"1; RETURN(2); 3", "104 1, 102, 104 2, 136, 102, 104 3, 102"},
        {"row_property", u"=SET_ROW_PROPERTY(1, 0)", "104 1, 104 0, 99, 102"},
        {"unknown_function", u"=NOSUCH(1)", "104 1, 79 1, 102"},
        {"print", u"=print 1", "104 1, 51, 102"},
        {"aggregates", u"=SUM(Items, Qty * Price) + COUNTIF(Items, Price > 1) + SUMIF(Items, Qty, Price >= 2)",
         "18 ptr 14, 131 ptr 1, 131 ptr 2, 117, 132, 58 ptr 27, 131 ptr 2, 104 1, 125, 132, 114, 17 ptr 1 42, 131 ptr "
         "2, 104 2, 126, 132, 114, 102"},
        {"row_functions", u"=SUM(Items, IFNULL(Qty, Qty, 100) + ISNULL(Qty) + ROWCOLVALUE(Price, -1))",
         "18 ptr 24, 31 1 13, 131 ptr 1, 107 16, 104 100, 57 1, 114, 64 2 -1, 114, 132, 102"},
        {"rowcount_findrow", u"=ROWCOUNT(Items) + FINDROW(Items, 0, Name = \"pear\") + SUM(Items, FINDROW(, 0, Qty))",
         "100 ptr, 101 ptr 12 21, 104 0, 132, 131 ptr 0, 103 'pear', 121, 132, 114, 18 ptr 41, 101 ptr 35 40, 104 0, "
         "132, 131 ptr 1, 132, 132, 114, 102"},
        {"lookups",
         u"=LOOKUP(Items, Name, Price, \"plum\", -1) & LOOKUPEX(Items, Name, \"fig\", \"price\", 0) & "
         u"REF(Items, Name, Price, \"pear\") & REF(Items, Name, Price, \"kiwi\", 0)",
         "20 ptr 0 2 11 15, 103 'plum', 132, 104 1, 110, 21 ptr 0 26 30 33, 103 'fig', 132, 103 'price', 132, 104 0, "
         "115, 103 'pear', 106 2, 43 ptr 0 2, 115, 103 'kiwi', 104 0, 43 ptr 0 2, 115, 102"},
        {"sum_range", u"=SUM_RANGE(Items, Qty, 2, 3, Price)",
         "80 ptr 1 11 15 20, 104 2, 132, 104 3, 132, 131 ptr 2, 132, 102"},
        {"script_members", u"obj.name = \"T2\"; obj.name & twice(21)",
         "103 'T2', 135 0, 102, 134 0, 104 21, 130 1 1, 115, 102"},
    };
    // One fixture and one script object serve the whole table, so local variables must be numbered
    // from 0 again for a new formula, as the locals row expects.
    SFormulaFixture fixture;
    KTestScript script;
    fixture.compiler.AddScriptObject(&script);
    for (const WordsCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KCompiledUnit unit;
        CString error;
        EXPECT_TRUE(fixture.compiler.Compile(c.formula, unit, &fixture.context, &fixture.cell, &error, false))
            << error.ToStdString().size();
        // Compares the code without running it, so a row can cover constructs whose value changes
        // with the clock, such as NOW().
        EXPECT_EQ(WordsOf(unit), c.words);
    }
}

} // namespace
