/*
 * Pins down how cell values and evaluator stack values store, convert, compare and fail. Each test
 * builds its own values, and a sheet where a row reference is needed, so the tests can run in any
 * order. Failing reads go through ThrownText, which turns an exception into a text and a code that
 * can be compared.
 */
#include "forms/compiler/formula_value.h"

#include <gtest/gtest.h>

#include "forms/compiler/tests/formula_fixture.h"

namespace {

using formula_test::KTestRow;
using formula_test::KTestSheet;

// Catches KException and lets other exceptions through to the test framework. When nothing is
// thrown it returns a marker text and code -1, so a missing exception fails the comparison. The
// code pointer is written on both paths and must not be null.
std::u16string ThrownText(const std::function<void()>& action, int* code) {
    try {
        action();
    } catch (const KException& error) {
        *code = error.code;
        return error.message.ToStdString();
    }
    *code = -1;
    return u"(nothing thrown)";
}

TEST(FormulaValueTest, AccessorsOfEachTypeAndTheirMismatches) {
    KValue number;
    number.SetNumber(2.5);
    KValue date;
    date.SetDate(45000);
    KValue text;
    text.SetText(u"abc");
    KValue null_text;
    null_text.SetText(nullptr);
    // Storing 7 first shows that SetNull takes away the number type as well as the value.
    KValue null_number;
    null_number.SetNumber(7);
    null_number.SetNull();

    EXPECT_EQ(number.Double(), 2.5);
    EXPECT_EQ(date.Double(), 45000);
    EXPECT_EQ(std::u16string(text.String()), u"abc");
    EXPECT_TRUE(null_text.IsNull());
    EXPECT_EQ(null_text.GetType(), kValueText);
    EXPECT_EQ(std::u16string(null_text.String()), u"");
    // A NULL value has type 0: it reads as a number only through its nibble.
    int code = 0;
    EXPECT_EQ(ThrownText([&] { (void)null_number.Double(); }, &code), u"KValue::Double (). Type mismatch. ");
    EXPECT_EQ(code, 4);
    EXPECT_EQ(ThrownText([&] { (void)number.String(); }, &code), u"KValue::String (). Type mismatch. ");
    EXPECT_EQ(code, 4);
    // This failure carries code 0, unlike the mismatches above, which carry 4.
    EXPECT_EQ(ThrownText([&] { (void)text.GetRefRow(); }, &code), u"KValue::GetRefRow (). Value is NULL or not a Ref");
    EXPECT_EQ(code, 0);

    // Texts are pooled: equal texts share one pointer and outlive the value.
    KValue again;
    again.SetText(u"abc");
    // Compares the two addresses, not the characters, which is what proves the sharing.
    EXPECT_EQ(again.String(), text.String());
}

TEST(FormulaValueTest, FlagsKeptAndClearedByStores) {
    KValue value;
    value.SetFlags(static_cast<std::uint16_t>(kValueKept | kValueEdited | 0x0100));
    value.SetNumber(1);
    // The changed flag was not among those set above, so the store itself must have added it.
    EXPECT_EQ(value.GetFlags() & (kValueKept | kValueChanged | kValueEdited),
              kValueKept | kValueChanged | kValueEdited);
    value.SetNull();
    // An exact comparison: the changed and edited flags and the extra 0x0100 bit must all be gone,
    // with the kept flag surviving.
    EXPECT_EQ(value.GetFlags(), kValueKept | kValueNull);
    value.SetDate(3);
    EXPECT_EQ(value.GetType(), kValueDate);
    EXPECT_FALSE(value.IsNull());
}

TEST(FormulaValueTest, RowReferenceReadsTheReferencedCell) {
    KTestSheet sheet;
    KTestRow& row = sheet.AddRow();
    row.cells = {formula_test::Text(u"x"), formula_test::Number(42)};
    KValue reference;
    // Column 1 is the second cell, so the reference reads 42.
    reference.SetRef(&row, 1);
    EXPECT_EQ(reference.GetRefRow(), &row);
    EXPECT_EQ(reference.GetRefValue().Double(), 42);
    // A column the row does not have reads as the shared NULL value.
    reference.SetRef(&row, 9);
    EXPECT_TRUE(reference.GetRefValue().IsNull());
}

TEST(FormulaValueTest, StackValueErrorsEqualityAndStores) {
    struct ErrorCase {
        int code;
        const char16_t* text;
    };
    // Codes 9 and 0 have no text of their own and show the fallback.
    const ErrorCase kErrors[] = {{1, u"#N/A"},    {2, u"#REF!"},          {3, u"#VALUE!"},
                                 {4, u"#NULL!"},  {5, u"#TYPE!"},         {6, u"#NAME?"},
                                 {7, u"#DIV/0!"}, {9, u"#Unknown Error"}, {0, u"#Unknown Error"}};
    for (const ErrorCase& error : kErrors) {
        KStackValue value;
        value.SetError(error.code);
        EXPECT_EQ(value.GetType(), kValueError);
        // The error code stays readable as the value's number, next to its text.
        EXPECT_EQ(value.GetNumber(), error.code);
        EXPECT_EQ(value.GetText().ToStdString(), error.text);
    }

    KStackValue one;
    one.SetNumber(1);
    KStackValue date_one;
    date_one.SetDate(1.0);
    KStackValue lower;
    lower.SetText(u"abc");
    KStackValue upper;
    upper.SetText(u"ABC");
    KStackValue error_text;
    error_text.SetError(kErrorNA);
    KStackValue na_text;
    na_text.SetText(u"#n/a");
    // Number 1 equals date 1 because the numbers match whatever the type, and texts match without
    // regard to case. A number and a text are unequal.
    EXPECT_TRUE(one.Equals(date_one));
    EXPECT_TRUE(lower.Equals(upper));
    EXPECT_FALSE(one.Equals(lower));
    EXPECT_TRUE(error_text.Equals(na_text)); // both carry a text
    KStackValue null_value;
    null_value.SetNull();
    // Unlike a cell value, whose type becomes 0, a stack value set to NULL reports the number
    // type.
    EXPECT_EQ(null_value.GetType(), kValueNumber);
    EXPECT_TRUE(null_value.IsNull());

    KStackValue fresh;
    fresh.Reset();
    // Reset leaves an error with code 1, which is #N/A in the table above, rather than a NULL or a
    // zero.
    EXPECT_EQ(fresh.GetType(), kValueError);
    EXPECT_EQ(fresh.GetNumber(), 1.0);

    // An error stored into a cell becomes a text holding its error text.
    KValue cell;
    error_text.StoreInto(cell);
    EXPECT_EQ(cell.GetType(), kValueText);
    EXPECT_EQ(std::u16string(cell.String()), u"#N/A");
    // Stored over the text from the previous step, so the cell's type must follow the new value.
    date_one.StoreInto(cell);
    EXPECT_EQ(cell.GetType(), kValueDate);

    // Assigning a stored row reference reads through String and throws.
    KTestSheet sheet;
    KValue reference;
    reference.SetRef(&sheet.AddRow(), 0);
    int code = 0;
    // The row has no cells, but that plays no part: the throw comes from the reference's type,
    // before a cell is looked up.
    EXPECT_EQ(ThrownText([&] { fresh.AssignValue(reference); }, &code), u"KValue::String (). Type mismatch. ");
}

TEST(FormulaValueTest, SignatureLetters) {
    EXPECT_EQ(TypeFromSignatureChar(u'N'), kValueNumber);
    EXPECT_EQ(TypeFromSignatureChar(u'S'), kValueText);
    EXPECT_EQ(TypeFromSignatureChar(u'D'), kValueDate);
    // Letters are case-sensitive: a small n is as unknown as X, and both give the none type.
    EXPECT_EQ(TypeFromSignatureChar(u'n'), kValueNone);
    EXPECT_EQ(TypeFromSignatureChar(u'X'), kValueNone);
}

} // namespace
