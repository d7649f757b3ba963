/*
 * Gives formulas a tiny in-memory spreadsheet, so they can be compiled and run without a real one.
 * Names in a formula are looked up through the context, which tries its map of ranges first and
 * then falls back to the base class and the symbols added to it. The ranges are built over the
 * sheet, whose rows hold the cell values. One-off formulas go through the fixture's Eval, while a
 * KTestCell keeps its compiled unit and can be evaluated again. Such cells share one static
 * counter that stamps their evaluations.
 */
#pragma once
// A small sheet for formula tests and the fuzz target: rows of cells, a named
// range over them used as the table "Items", a context that resolves that
// table and a few macros, symbols holding a number and a text, and formula
// cells that compile and evaluate through one compiler as a sheet's cells do.

#include <map>
#include <memory>
#include <vector>

#include "forms/compiler/formula_compiler.h"
#include "forms/compiler/run_context.h"

namespace formula_test {

class KTestSheet;

class KTestRow : public IDataRow {
public:
    KTestRow(KTestSheet* sheet, int index) : m_sheet(sheet), m_index(index) {
    }
    void SetValue(int, const KValue&) override {
    }
    void SetValueAlt(int, const KValue&) override {
    }
    void SetHidden(bool hidden) override {
        m_hidden = hidden;
    }
    // Returns a reference into cells, so growing or replacing that vector can leave an earlier
    // result dangling. A column outside the row reads as the shared NULL: with two cells, 0 and 1
    // are real, while 2 and -1 are not.
    const KValue& GetValue(int column) override {
        return column >= 0 && column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)]
                                                                      : KValue::NullValue();
    }
    IDataRow* GetRelativeRow(int offset) override;
    CString GetName() override {
        return CString();
    }
    int GetIndex() override {
        return m_index;
    }

    std::vector<KValue> cells;

private:
    KTestSheet* m_sheet;
    int m_index;
    bool m_hidden = false;
};

class KTestSheet : public IRangeSheet {
public:
    IDataRow* GetRow(int row) override {
        return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)].get() : nullptr;
    }
    // The index is the size before the push, so the first row gets 0 and GetRow finds it there.
    // Rows are held by pointer, so the returned reference survives later growth of the vector.
    KTestRow& AddRow() {
        rows.push_back(std::make_unique<KTestRow>(this, static_cast<int>(rows.size())));
        return *rows.back();
    }
    std::vector<std::unique_ptr<KTestRow>> rows;
};

// Defined here because it needs the complete KTestSheet. Stepping off either end gives nullptr:
// offset -1 from row 0 asks for row -1.
inline IDataRow* KTestRow::GetRelativeRow(int offset) {
    return m_sheet->GetRow(m_index + offset);
}

inline KValue Number(double value) {
    KValue cell;
    cell.SetNumber(value);
    return cell;
}
inline KValue Date(double value) {
    KValue cell;
    cell.SetDate(value);
    return cell;
}
inline KValue Text(const char16_t* text) {
    KValue cell;
    cell.SetText(text);
    return cell;
}
inline KValue Null() {
    return KValue();
}

// A context that knows named ranges and macros, as a spreadsheet does.
class KTestContext : public KRunContext {
public:
    IRange* ResolveName(const char16_t* name) override {
        const auto found = ranges.find(CString(name));
        return found == ranges.end() ? nullptr : found->second;
    }
    // Ranges are searched before the base class, so a range hides a symbol of the same name.
    IDANode* FindSymbol(const char16_t* name, IDANode* node) override {
        if (const auto found = ranges.find(CString(name)); found != ranges.end()) {
            return found->second;
        }
        return KRunContext::FindSymbol(name, node);
    }
    // Matches the range by address, not by name, and records it as a dependency of node before
    // returning it. A range that is not in the map gives nullptr and records nothing.
    IDANode* ResolveReference(IRange* range, const char16_t*, IDANode* node, int) override {
        for (const auto& [name, named] : ranges) {
            if (named == range) {
                AddDependency(named, node);
                return named;
            }
        }
        return nullptr;
    }
    const char16_t* GetMacroText(const char16_t* name) override {
        const auto found = macros.find(CString(name));
        return found == macros.end() ? nullptr : found->second.GetString();
    }

    // The pointers are not owned: whoever fills the map must keep the ranges alive while the
    // context can look them up.
    std::map<CString, KNamedRange*> ranges;
    std::map<CString, CString> macros;
};

// A symbol whose value is a formula, evaluated by the shared compiler.
class KTestCell : public KSymbol {
public:
    KTestCell(CString name, KFormulaCompiler& compiler) : KSymbol(std::move(name)), m_compiler(compiler) {
    }
    bool Compile(const char16_t* formula, IxContext& context, CString* error = nullptr) {
        MarkDirty();
        return m_compiler.Compile(formula, unit, &context, this, error, /*remove_dependencies=*/true);
    }
    void SetNumber(double value) {
        m_value.SetNumber(value);
    }
    // Returns whether the stored value changed. A change of type or of NULL is enough, so number 1
    // turning into date 1 returns true; otherwise numbers compare by value and texts by content.
    // With no code the value stays as it was and the result is false, yet the call is still
    // counted and stamped.
    bool Evaluate() override {
        ++evaluations;
        order = ++s_clock;
        if (unit.code.IsEmpty()) {
            return false;
        }
        const KStackValue result = *m_compiler.Run(unit);
        // Must be copied before StoreInto overwrites the value it is compared with.
        const KValue old = m_value;
        result.StoreInto(m_value);
        if (old.GetType() != m_value.GetType() || old.IsNull() != m_value.IsNull()) {
            return true;
        }
        if ((old.GetType() & kValueNumericBit) != 0) {
            return old.Double() != m_value.Double();
        }
        return old.GetType() == kValueText && CString(old.String()) != CString(m_value.String());
    }
    void ForgetSymbol(IDANode* symbol) override {
        KFormulaCompiler::WalkCode(unit, symbol);
    }
    double Number() {
        return m_value.Double();
    }

    KCompiledUnit unit;
    int evaluations = 0;
    int order = 0;
    // Not reset between tests, so compare stamps with each other and not with fixed numbers: 7 and
    // 8 mean that the first cell ran before the second.
    static inline int s_clock = 0;

private:
    // Held by reference, so the compiler must outlive the cell.
    KFormulaCompiler& m_compiler;
};

// The table "Items":
//   Name    Qty   Price  When
//   apple   3     1.5    45000 (a date)
//   Pear    5     2      45010
//   plum    NULL  4      NULL
//   fig     2     0.5    45020
// and the symbols N = 10 and Label = "abc".
struct SFormulaFixture {
    SFormulaFixture() {
        KTestRow& header = sheet.AddRow();
        header.cells = {Text(u"Name"), Text(u"Qty"), Text(u"Price"), Text(u"When")};
        const struct {
            const char16_t* name;
            KValue qty;
            double price;
            KValue when;
        } kRows[] = {
            {u"apple", Number(3), 1.5, Date(45000)},
            {u"Pear", Number(5), 2, Date(45010)},
            {u"plum", Null(), 4, Null()},
            {u"fig", Number(2), 0.5, Date(45020)},
        };
        for (const auto& data : kRows) {
            sheet.AddRow().cells = {Text(data.name), data.qty, Number(data.price), data.when};
        }
        // The corners are zero-based and inclusive: columns 0 to 3 and rows 0 to 4 take in the
        // header and the four data rows.
        items = std::make_unique<KNamedRange>(CString(u"Items"), &sheet, 0, 0, 3, 4, false);
        // Ends at row 0, so it has the header but no data rows.
        empty = std::make_unique<KNamedRange>(CString(u"Empty"), &sheet, 0, 0, 3, 0, false);
        context.ranges[CString(u"Items")] = items.get();
        context.ranges[CString(u"Empty")] = empty.get();
        context.macros[CString(u"two")] = u"1 + 1";
        // One macro that uses another; the next one names itself, so expanding it has no natural
        // end.
        context.macros[CString(u"nested")] = u"$two * 10";
        context.macros[CString(u"self")] = u"$self + 1";
        number.GetValue()->SetNumber(10);
        label.GetValue()->SetText(u"abc");
        context.AddSymbol(&number);
        context.AddSymbol(&label);
        context.AddSymbol(&cell);
    }

    // Compiles and runs a formula; the result is copied out.
    KStackValue Eval(const char16_t* formula, CString* error = nullptr, bool* compiled = nullptr) {
        KCompiledUnit unit;
        const bool ok = compiler.Compile(formula, unit, &context, &cell, error, false);
        if (compiled != nullptr) {
            *compiled = ok;
        }
        // Runs even when Compile failed, so a caller that must tell the two cases apart has to
        // pass compiled.
        return *compiler.Run(unit);
    }

    // Declared before the ranges, which are given its address, so it is destroyed after them.
    KTestSheet sheet;
    std::unique_ptr<KNamedRange> items;
    std::unique_ptr<KNamedRange> empty;
    KTestContext context;
    KSymbol number{CString(u"N")};
    KSymbol label{CString(u"Label")};
    KSymbol cell{CString(u"Cell")};
    KFormulaCompiler compiler;
};

} // namespace formula_test
