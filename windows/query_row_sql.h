#pragma once
// The query window's SQL from result rows: the Generate SQL commands of the
// result grid's menu (SELECT, INSERT, UPDATE, DELETE, WHERE IN, CREATE TABLE,
// ORDER BY, GROUP BY), INSERT statements of the shown result into a file,
// and the child and parent rows of the tables a foreign key relates to the
// selected rows. The texts themselves are row_sql.h's; this part chooses
// the rows, the table and the place the text goes. Made with the window,
// whose result view, connection and script tabs it works on.

#include <optional>
#include <vector>

#include "dbaccess/db_object.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "windows/row_sql.h"

class CChildFrame;
class CNewMenu;
class IBufferedOutput;
class KCommandTable;
class SDBDataSet;

class KQueryRowSql {
public:
    explicit KQueryRowSql(CChildFrame& frame);
    KQueryRowSql(const KQueryRowSql&) = delete;
    KQueryRowSql& operator=(const KQueryRowSql&) = delete;

    // The Generate SQL commands, Result to File as INSERT and the child and
    // parent rows items (ID_CHILD_PARENT_ROWS_FIRST..LAST).
    void RegisterCommands(KCommandTable& table);

    // Where generated text goes: the caret of the active script view, the
    // end of its script, a new script tab, or the clipboard.
    enum class ERowSqlTarget { Caret, ScriptEnd, NewTab, Clipboard };
    // The table the shown result's SQL selects from: the one the server
    // described its columns from, else (PostgreSQL, `allow_load`) the one the
    // session's search path resolves the name after FROM to, taken from the
    // dialect's object cache when listed there under exactly that name and
    // owner (the cache read once more when `allow_load`); else the name
    // after FROM looked up in the cache. None for a join, a subquery, or a
    // name neither the server nor the cache knows.
    std::optional<SDbObject> ResultTableObject(bool allow_load = true);
    // A table as the server names it: its schema (or database) and name.
    struct SBaseTable {
        CString owner;
        CString name;
    };
    // The one table the set's columns come from as the driver described
    // them (empty when no column names one); false, `base` empty, when the
    // columns come from two tables.
    static bool ResultBaseTable(const SDBDataSet& set, SBaseTable& base);
    // PostgreSQL: the schema and name of the table the session resolves a
    // name as written to; false when not connected or no table has that name.
    bool ResolveTableOnServer(const CString& name, SBaseTable& base);
    // The cached object of exactly that owner and name (the cache read
    // again once when `allow_load`), else a table object made of the names.
    SDbObject CachedBaseTable(const SBaseTable& base, bool allow_load);
    // The table as generated statements name it: quoted, with its owner;
    // "<table_name>" without one.
    CString ResultTableText(const SDbObject* table);
    // SELECT (1), INSERT (2) or DELETE (4) statements of the selected rows
    // into the script view (or `file`: INSERT of the whole result).
    bool GenerateRowStatements(IBufferedOutput* file, ERowSqlTarget target, int kind);
    // UPDATE (3) or DELETE (4) of each selected row by the table's unique key.
    bool GenerateKeyedStatements(int kind);
    bool GenerateWhereIn();
    bool GenerateCreateTable();
    // INSERT statements of the whole shown result into a file, written
    // through a temporary beside it. False with the reason in `error`.
    bool ExportResultInserts(const CString& path, ETextEncoding encoding, CString& error);
    // The child and parent rows popup of the grid menu, built afresh.
    void FillRelatedRowsMenu(CNewMenu& grid_popup);
    // Runs the related rows query of item `id` (34110 upward) in a new
    // result tab.
    bool RunChildParentRows(UINT id);

private:
    bool MakeRowSqlContext(SRowSqlContext& context, bool allow_load, std::optional<SDbObject>* table_object = nullptr);
    std::vector<SRowSqlRect> RowSqlRects(bool whole_result);
    void PutRowSql(const CString& text, ERowSqlTarget target);
    ERowSqlTarget RowSqlTargetFromKeys(bool ctrl_to_end) const;
    // One result in the grid, untransposed and ungrouped, with columns (and
    // rows when `rows_needed`), on a connection with a dialect.
    bool HasRowSqlSource(bool rows_needed);
    void GenerateColumnList(UINT id);
    void ExportResultInsertsFromDialog();

    CChildFrame& m_frame;
    // The child and parent rows items of the grid menu as last built.
    struct SRelatedRowsItem {
        CString caption;
        CString other_table;
        std::vector<std::pair<CString, CString>> columns; // (other table's column, result column)
    };
    std::vector<SRelatedRowsItem> m_related_rows;
    // The query whose table the menu last read the object cache again for:
    // a name the cache does not know is looked up once, not at every menu.
    CString m_related_rows_reloaded_for;
};
