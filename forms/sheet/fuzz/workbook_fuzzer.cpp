// Fuzz target of the workbook loader and the spreadsheet behind it: the
// input bytes, read as UTF-8, are loaded as a workbook (every worksheet).
// Then:
//   - a refused workbook leaves a message and no sheet;
//   - a loaded one recalculates, shows every cell of its first rows, takes
//     a value and a formula typed into its first cell, and recalculates
//     again, all without a crash, a hang or a stray access.
// Formulas may call obj.name and db.istype as the form's host offers them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "forms/compiler/script_object.h"
#include "forms/sheet/spreadsheet.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

class KFuzzHost : public IScriptObject {
public:
    bool FindMember(const char16_t* name, int kind, SScriptMember& member) override {
        if (kind == kScriptProperty && CompareNoCase(name, u"obj.name") == 0) {
            member = SScriptMember{1, u"obj.name", u"S", kScriptProperty, this};
            return true;
        }
        if (kind == kScriptMethod && CompareNoCase(name, u"db.istype") == 0) {
            member = SScriptMember{2, u"db.istype", u"NS", kScriptMethod, this};
            return true;
        }
        return false;
    }
    bool GetSetProperty(int id, bool set, KStackValue& value) override {
        if (id != 1 || set) {
            return false;
        }
        value.SetText(CString(u"t"));
        return true;
    }
    bool CallMethod(int id, KStackValue*, KStackValue* result) override {
        if (id != 2) {
            return false;
        }
        result->SetNumber(1);
        return true;
    }
};

constexpr int kShownRows = 64;
constexpr int kShownColumns = 32;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) {
        return 0;
    }
    static KFuzzHost* host = new KFuzzHost();
    const std::u16string text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    KTable table;
    table.GetCompiler().AddScriptObject(host);
    if (!table.LoadTemplate(text, u"")) {
        if (table.GetSheetCount() != 0 || table.GetLoadError().IsEmpty()) {
            std::abort();
        }
        return 0;
    }
    table.RecalculateAll();
    const int rows = table.GetRowCount() < kShownRows ? table.GetRowCount() : kShownRows;
    const int columns = table.GetColumnCount() < kShownColumns ? table.GetColumnCount() : kShownColumns;
    for (int row_idx = 0; row_idx < rows; ++row_idx) {
        for (int col_idx = 0; col_idx < columns; ++col_idx) {
            SCellFormat format;
            table.GetCellText(row_idx, col_idx, format);
            table.GetCellEditText(nullptr, row_idx, col_idx);
            SCellRect merged;
            table.GetMergedRange(row_idx, col_idx, merged);
        }
    }
    if (rows > 0) {
        table.SetCellText(nullptr, 0, 0, u"12");
        table.SetCellText(nullptr, 0, 0, u"=R[1]C & \"x\"");
        table.RecalculateAll();
    }
    return 0;
}
