#include "forms/compiler/formula_compiler.h"

#include <gtest/gtest.h>

#include "forms/compiler/tests/formula_fixture.h"
#include "forms/compiler/tests/formula_test_support.h"

namespace {

using formula_test::Describe;
using formula_test::Disassemble;
using formula_test::SFormulaFixture;

struct CodeCase {
    const char* name;
    const char16_t* formula;
    const char* code; // empty: not checked
    const char* result;
};

TEST(FormulaCompilerTest, FormulasCompileToCodeAndResults) {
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
        EXPECT_TRUE(fixture.compiler.Compile(c.formula, unit, &fixture.context, &fixture.cell, &error, false))
            << error.ToStdString().size();
        if (c.code[0] != '\0') {
            EXPECT_EQ(Disassemble(unit), c.code);
        }
        EXPECT_EQ(Describe(*fixture.compiler.Run(unit)), c.result);
        EXPECT_EQ(unit.source.ToStdString(), c.formula);
    }
}

struct ErrorCase {
    const char* name;
    const char16_t* formula;
    const char* result;           // the value the failed unit yields
    const char16_t* message_part; // the start of the message
};

TEST(FormulaCompilerTest, FaultsCompileToErrorUnitsWithTheirMessage) {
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
        const std::u16string deep = u"=" + std::u16string(5000, u'(') + u"1" + std::u16string(5000, u')');
        const std::u16string unary = u"=" + std::u16string(5000, u'-') + u"1";
        const char16_t* formula = c.formula == nullptr                         ? deep.c_str()
                                  : std::u16string(c.formula) == u"DEEP_UNARY" ? unary.c_str()
                                                                               : c.formula;
        KCompiledUnit unit;
        CString error;
        EXPECT_FALSE(fixture.compiler.Compile(formula, unit, &fixture.context, &fixture.cell, &error, false));
        EXPECT_EQ(fixture.compiler.GetResultType(), kValueError);
        EXPECT_EQ(fixture.compiler.GetMaxDepth(), 1);
        EXPECT_EQ(Describe(*fixture.compiler.Run(unit)), c.result);
        EXPECT_EQ(error.ToStdString().rfind(c.message_part, 0), 0u) << error.ToStdString().size();
        EXPECT_NE(error.Find(u"\r\n\r\n"), -1);
        EXPECT_NE(error.Find(u" >>?<< "), -1);
    }
}

// Names the tokenizer must keep whole: non-ASCII letters, a sheet prefix, an
// apostrophe inside brackets, words a number parser would take.
TEST(FormulaCompilerTest, NamesOfEveryShape) {
    SFormulaFixture fixture;
    const char16_t* kNames[] = {u"Gr\u00f6\u00dfe", u"Sheet1!A1", u"O'Brien", u"inf", u"nan", u"a.b_c-d"};
    std::vector<std::unique_ptr<KSymbol>> symbols;
    for (int index = 0; index < static_cast<int>(std::size(kNames)); ++index) {
        symbols.push_back(std::make_unique<KSymbol>(CString(kNames[index])));
        symbols.back()->GetValue()->SetNumber(index + 1);
        ASSERT_TRUE(fixture.context.AddSymbol(symbols.back().get()));
    }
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

TEST(FormulaCompilerTest, ErrorMarksWhereReadingStopped) {
    SFormulaFixture fixture;
    KCompiledUnit unit;
    CString error;
    ASSERT_FALSE(fixture.compiler.Compile(u"=1+", unit, &fixture.context, &fixture.cell, &error, false));
    EXPECT_EQ(error.ToStdString(), u"\r\n\r\n=1+ >>?<< ");
    ASSERT_FALSE(fixture.compiler.Compile(u"=1 2 + 3", unit, &fixture.context, &fixture.cell, &error, false));
    EXPECT_EQ(error.ToStdString(), u"Missing semicolon\r\n\r\n=1 2 >>?<<  + 3");
}

TEST(FormulaCompilerTest, LongTokensAreCutTo255Characters) {
    SFormulaFixture fixture;
    const std::u16string long_text(300, u'\u00e9');
    const std::u16string formula = u"=\"" + long_text + u"\"";
    const KStackValue result = fixture.Eval(formula.c_str());
    ASSERT_EQ(result.GetType(), kValueText);
    EXPECT_EQ(result.GetText().ToStdString(), long_text.substr(0, 255));
    // A 300-character name is cut as well: the cut name is unknown.
    const std::u16string name(300, u'q');
    CString error;
    fixture.Eval((u"=" + name).c_str(), &error);
    EXPECT_EQ(error.ToStdString().substr(0, 256), name.substr(0, 255) + u"\r");
}

TEST(FormulaCompilerTest, SeventyNestedAdditionsRunOutOfStack) {
    SFormulaFixture fixture;
    std::u16string formula = u"=";
    for (int level = 0; level < 70; ++level) {
        formula += u"1+(";
    }
    formula += u"1" + std::u16string(70, u')');
    bool compiled = false;
    EXPECT_EQ(Describe(fixture.Eval(formula.c_str(), nullptr, &compiled)), "E:#N/A");
    EXPECT_TRUE(compiled);
    // The stack is whole again: the next formula runs as usual.
    EXPECT_EQ(Describe(fixture.Eval(u"=1+2")), "N:3");
    std::u16string shallow = u"=";
    for (int level = 0; level < 30; ++level) {
        shallow += u"1+(";
    }
    shallow += u"1" + std::u16string(30, u')');
    EXPECT_EQ(Describe(fixture.Eval(shallow.c_str())), "N:31");
}

TEST(FormulaCompilerTest, DependenciesAreRecordedAndReplaced) {
    SFormulaFixture fixture;
    KCompiledUnit unit;
    ASSERT_TRUE(fixture.compiler.Compile(u"=N + 1", unit, &fixture.context, &fixture.cell, nullptr, true));
    fixture.context.AddDependency(nullptr, &fixture.cell);
    std::vector<IDANode*> order = fixture.context.GetEvaluationOrder();
    auto place = [&order](IDANode* node) { return std::find(order.begin(), order.end(), node) - order.begin(); };
    EXPECT_LT(place(&fixture.number), place(&fixture.cell));
    // Recompiling without the name drops the old dependency.
    ASSERT_TRUE(fixture.compiler.Compile(u"=Label", unit, &fixture.context, &fixture.cell, nullptr, true));
    order = fixture.context.GetEvaluationOrder();
    EXPECT_LT(place(&fixture.label), place(&fixture.cell));
    fixture.cell.Update(/*force=*/true);
    fixture.context.Recalculate(&fixture.number, kRecalcMarkOnly);
    EXPECT_FALSE(fixture.cell.IsDirty()); // no longer a reader of N
    fixture.context.Recalculate(&fixture.label, kRecalcMarkOnly);
    EXPECT_TRUE(fixture.cell.IsDirty());
}

// A host object with one property and one method, as a dialog offers them.
class KTestScript : public IScriptObject {
public:
    bool FindMember(const char16_t* name, int kind, SScriptMember& member) override {
        if (kind == kScriptProperty && CompareNoCase(name, u"obj.name") == 0) {
            member = {1, u"obj.name", u"S", kScriptProperty, this};
            return true;
        }
        if (kind == kScriptMethod && CompareNoCase(name, u"Twice") == 0) {
            member = {100, u"Twice", u"NN", kScriptMethod, this};
            return true;
        }
        return false;
    }
    bool GetSetProperty(int, bool set, KStackValue& value) override {
        if (set) {
            name = value.GetText();
            return true;
        }
        value.SetText(name);
        return true;
    }
    bool CallMethod(int, KStackValue* arguments, KStackValue* result) override {
        result->SetNumber(arguments[0].GetNumber() * 2);
        return true;
    }
    CString name = u"T1";
};

TEST(FormulaCompilerTest, ScriptPropertiesAndMethods) {
    SFormulaFixture fixture;
    KTestScript script;
    fixture.compiler.AddScriptObject(&script);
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
    EXPECT_EQ(error.ToStdString().rfind(u"Wrong number arguments for user defined function", 0), 0u);
}

} // namespace
