#pragma once

#include "dbaccess/data_set.h"
#include "foundation/string_functions.h"
#include "platform/core/c_string.h"

// Appends "ALTER TABLE <table> ADD <definition><part_end>" for each row of a
// table's key layout whose order column holds `foreign_order`: the foreign
// keys a script adds once every table exists, so that a key may point to a
// table written after its own.
inline void AppendForeignKeyStatements(CString& script, const CString& table, const SDBDataSet& layout,
                                       int order_column, int foreign_order, int definition_column,
                                       const char16_t* part_end) {
    for (int row = 0; row < layout.GetRowCount(); ++row) {
        const char16_t* definition = layout.GetText(row, definition_column);
        if (layout.GetIntOrZero(row, order_column) != foreign_order || IsEmptyText(definition)) {
            continue;
        }
        AppendKeyword(script, u"ALTER TABLE ");
        script += table;
        AppendKeyword(script, u" ADD ");
        script += definition;
        script += part_end;
    }
}
