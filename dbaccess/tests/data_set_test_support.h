#pragma once
// Small helpers shared by the result-set tests.

#include <string>

#include "dbaccess/data_set.h"
#include "foundation/fixed_string.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

// Sets the program's separators for one test and restores '.' and ','.
struct SeparatorGuard {
    SeparatorGuard(char16_t decimal, char16_t thousands) {
        SetSeparatorChars(decimal, thousands);
    }
    ~SeparatorGuard() {
        SetSeparatorChars(u'.', u',');
    }
};

// A set with one column of the type and one row per value; a null text is a
// NULL cell (texts are set with SetCellFromText's sibling SetText).
inline void AddTextRows(SDBDataSet& set, std::initializer_list<const char16_t*> values) {
    for (const char16_t* value : values) {
        const int row = set.AddRow();
        if (value) {
            set.SetText(row, 0, value);
        }
    }
}

// The values of one column in row order, as GetValueText gives them, "NULL"
// for NULL.
inline std::string ColumnTexts(SDBDataSet& set, int column) {
    std::string result;
    for (int row = 0; row < set.GetRowCount(); ++row) {
        if (row > 0) {
            result += " ";
        }
        result += set.IsNull(row, column) ? std::string("NULL") : U8(set.GetValueText(row, column));
    }
    return result;
}
