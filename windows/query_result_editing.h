#pragma once
// The query window's editing of result data: Modify Data on a shown result,
// Modify Table Data on a table (its rows run into the grid, then edited),
// the UPDATE statement of each edited cell, and the option that only copies
// those statements into the script. Made with the window; the table editor
// it owns takes the result grid over while rows are edited.

#include <cstdint>
#include <optional>
#include <string_view>

#include "dbaccess/db_object.h"
#include "foundation/array.h"
#include "windows/table_edit_helper.h"

class CChildFrame;
class KCommandTable;
class SDBDataSet;

class KQueryResultEditing {
public:
    explicit KQueryResultEditing(CChildFrame& frame);
    // Hands the grid back when it still shows the table editor.
    ~KQueryResultEditing();
    KQueryResultEditing(const KQueryResultEditing&) = delete;
    KQueryResultEditing& operator=(const KQueryResultEditing&) = delete;

    // ModifyResultData (34027) and OnlyCopyUpdate (34028).
    void RegisterCommands(KCommandTable& table);

    // ModifyResultData: the table the shown result came from (a table or
    // view of the dialect's object cache, named after the first FROM of its
    // SQL text) is edited in the grid: the results bar's status field names
    // it, and the table editor takes the grid over. False when the result
    // has no such table or rows, or the editor did not start (the user was
    // told why).
    bool ModifyResultData();
    // The shown result's rows of `table` are edited in the grid: the status
    // field names the table, the table editor takes the grid over. False
    // without rows, or when the editor did not start.
    bool BeginTableEdit(const SDbObject& table);
    // ModifyTableData (31113): the table's SELECT runs with its results in
    // the grid; when the run ends with rows shown, the grid edits them (the
    // window's run asks TakeTableToEdit). False when no run started.
    bool ModifyTableData(const SDbObject& table);
    // The table whose rows the running SELECT of Modify Table Data fetches,
    // handed over once (at the end of the run); none for any other run.
    std::optional<SDbObject> TakeTableToEdit();
    KTableEditHelper& GetTableEditor() {
        return m_table_editor;
    }
    // OnlyCopyUpdate: edited cells give UPDATE statements in the script
    // instead of running them.
    bool IsOnlyCopyUpdates() const {
        return m_only_copy_updates;
    }
    // One edited cell of `set`: the UPDATE of its row (the WHERE clause from
    // the key columns' values before the edit, every column when
    // `key_columns` is empty) is inserted into the active script with the
    // dialect's terminator (only copy UPDATE statements), or else run on the
    // connection and logged; an UPDATE that changed other than one row is
    // reported. False, the cell as it was, when the text is no value of the
    // column's type; false, the new value kept, when the UPDATE failed (the
    // user is told the grid and the table may now differ).
    bool UpdateEditedCell(SDBDataSet& set, const SDbObject& table, const KArray<std::int32_t>& key_columns, int row,
                          int column, std::u16string_view text);

private:
    CChildFrame& m_frame;
    bool m_only_copy_updates = false;
    std::optional<SDbObject> m_table_to_edit;
    // The grid's data and edit handler in modify mode.
    KTableEditHelper m_table_editor;
};
