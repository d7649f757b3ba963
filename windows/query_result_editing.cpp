// The query window's editing of result data: Modify Data on a shown result,
// the UPDATE statement of each edited cell, and the option that only copies
// those statements into the script.

#include "windows/query_result_editing.h"

#include <optional>
#include <utility>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/qualified_name.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "foundation/lang_text.h"
#include "foundation/string_functions.h"
#include "grid/data_set_view.h"
#include "grid/export/cell_sql_literal.h"
#include "grid/grid_wnd.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/query_row_sql.h"
#include "windows/result_view.h"
#include "windows/row_sql.h"
#include "windows/script_runner.h"
#include "windows/tab_bar_view.h"

namespace {

// The qualified name of an edited table: quoted parts, the owner always.
constexpr DWORD kEditTableNameFlags = NAME_QUOTED | NAME_WITH_OWNER;
// The status field's name of the table in edit mode.
constexpr DWORD kEditStatusNameFlags = NAME_WITH_OWNER;
// Statements the window runs for the user are logged as a user script's.
constexpr DWORD kEditLogFlags = kChildFlagUserScript;
// Inserted UPDATE statements: the caret after them, tabs as the buffer keeps them.
constexpr DWORD kEditInsertFlags = INS_CARET_AFTER | INS_EXPAND_TABS;

void AppendQuotedColumn(CSQLScriptor& dialect, const SDBDataSet& set, int column, CString& out) {
    out += dialect.QuoteIdentifier(TextOrEmpty(set.GetColumnName(column)), u'\0');
}

// A WHERE term per key column (every column without keys), joined by AND.
void AppendKeyCondition(CSQLScriptor& dialect, SDBDataSet& set, const KArray<std::int32_t>& key_columns, int row,
                        const char16_t* single_float_type, CString& out) {
    out += u"\nWHERE ";
    const int count = key_columns.IsEmpty() ? set.GetColumnCount() : key_columns.GetCount();
    for (int index = 0; index < count; ++index) {
        const int column = key_columns.IsEmpty() ? index : key_columns[index];
        if (index > 0) {
            out += u" AND ";
        }
        AppendCellCondition(dialect, set, row, column, single_float_type, out);
    }
}

// A one-row set of the column alone, for the new value before the server
// has it: the grid's own cell changes only once the UPDATE changed its row.
SDBDataSet OneCellSet(const SDBDataSet& set, int column) {
    SDBDataSet cell;
    const SDbColumn* described = set.GetColumn(column);
    const bool variant = described != nullptr && described->value_type == DSV_VARIANT;
    const DSV_TYPE type = variant ? static_cast<DSV_TYPE>(described->held_type) : set.GetColumnType(column);
    const int copy = cell.AddColumn(type, set.GetColumnName(column));
    cell.AddColumnFlags(copy, set.GetColumnFlags(column));
    cell.SetColumnDecimals(copy, set.GetColumnDecimals(column));
    cell.SetColumnTypeName(copy, set.GetColumnTypeName(column));
    if (variant) {
        // A value typed takes the type it reads as, as in the grid's column.
        cell.MakeVariantColumn(copy);
    }
    cell.AddRow();
    return cell;
}

// True when the edited value is the one the row holds: both are written
// as the literal the UPDATE would send.
bool IsHeldValue(CSQLScriptor& dialect, SDBDataSet& set, int row, int column, SDBDataSet& edited) {
    CString held;
    CString typed;
    AppendCellSqlLiteral(dialect, set, row, column, held);
    AppendCellSqlLiteral(dialect, edited, 0, 0, typed);
    return held == typed;
}

bool IsNumberColumn(const SDBDataSet& set, int column) {
    switch (set.GetColumnType(column)) {
    case DSV_INT:
    case DSV_INT64:
    case DSV_DOUBLE:
        return true;
    case DSV_TEXT:
        return (set.GetColumnFlags(column) & kColumnNumericText) != 0;
    default:
        return false;
    }
}

// An edit names one row; a key that is no key, or a keyless table with equal
// rows, would let it change several. So its UPDATE runs inside a fence
// that is undone when it changed other than one row: a savepoint inside
// the user's own open transaction (which is neither committed nor rolled
// back), else a transaction of the edit's own. `open_probe` answers 'open'
// while the session is in a transaction; without one, savepoints work
// either way (SQLite begins a transaction at a savepoint and ends it at its
// release).
struct SEditFence {
    DBMS_TYPE dbms_type;
    const char16_t* open_probe;
    const char16_t* begin;
};
// PostgreSQL: inside a transaction block now() is the block's start, which
// a later statement's own start time follows.
const SEditFence kEditFences[] = {
    {DBMS_POSTGRESQL,
     u"SELECT CASE WHEN pg_catalog.now() <> pg_catalog.statement_timestamp() THEN 'open' ELSE 'none' END", u"BEGIN"},
    {DBMS_MYSQL, u"SELECT CASE WHEN @@in_transaction = 1 OR @@autocommit = 0 THEN 'open' ELSE 'none' END",
     u"START TRANSACTION"},
    {DBMS_SQLITE, nullptr, nullptr},
};
constexpr const char16_t* kEditSavepoint = u"SAVEPOINT tarvon_edit";
constexpr const char16_t* kEditRollbackToSavepoint = u"ROLLBACK TO SAVEPOINT tarvon_edit";
constexpr const char16_t* kEditReleaseSavepoint = u"RELEASE SAVEPOINT tarvon_edit";

enum class EEditFence { None, Savepoint, OwnTransaction };

const SEditFence* FindEditFence(DBMS_TYPE dbms_type) {
    for (const SEditFence& fence : kEditFences) {
        if (fence.dbms_type == dbms_type) {
            return &fence;
        }
    }
    return nullptr;
}

// One statement of the fence; false when it failed (the reason in the
// handler's result text).
bool RunFenceStatement(KConnectionHandler& connection, const char16_t* text) {
    try {
        connection.SetSynchronous();
        return connection.Execute(text, kFetchModeDefault);
    } catch (const CAsyncDBException&) {
        return false;
    }
}

// Opens the fence the server allows; nullopt when it could not be opened.
std::optional<EEditFence> OpenEditFence(KConnectionHandler& connection) {
    const SEditFence* fence = FindEditFence(connection.GetDbmsType());
    if (fence == nullptr) {
        return EEditFence::None;
    }
    bool in_transaction = true;
    if (fence->open_probe != nullptr) {
        if (!RunFenceStatement(connection, fence->open_probe)) {
            return std::nullopt;
        }
        SDBDataSet& answer = connection.GetResultSet();
        if (answer.GetRowCount() != 1 || answer.GetColumnCount() != 1) {
            return std::nullopt;
        }
        in_transaction = CString(answer.GetValueText(0, 0)) == u"open";
    }
    if (in_transaction) {
        return RunFenceStatement(connection, kEditSavepoint) ? std::optional(EEditFence::Savepoint) : std::nullopt;
    }
    return RunFenceStatement(connection, fence->begin) ? std::optional(EEditFence::OwnTransaction) : std::nullopt;
}

// Keeps or undoes what ran inside the fence; false when keeping it failed.
bool CloseEditFence(KConnectionHandler& connection, EEditFence fence, bool keep) {
    switch (fence) {
    case EEditFence::None:
        return true;
    case EEditFence::Savepoint: {
        const bool undone = keep || RunFenceStatement(connection, kEditRollbackToSavepoint);
        return RunFenceStatement(connection, kEditReleaseSavepoint) && undone;
    }
    case EEditFence::OwnTransaction:
        return RunFenceStatement(connection, keep ? u"COMMIT" : u"ROLLBACK");
    }
    return false;
}

} // namespace

bool KQueryResultEditing::ModifyResultData() {
    CResultView& results = m_frame.GetResults();
    if (!m_frame.CheckConnected(/*silent=*/false) || !results.IsResultsInGrid()) {
        return false;
    }
    VDataSet* view = results.GetShownResultView();
    SDBDataSet* set = view->GetResultSet(0);
    const std::optional<SDbObject> table = m_frame.GetRowSql().ResultTableObject(/*allow_load=*/true);
    if (!table) {
        CString text(LangText(u"NoResultTable"));
        if (set != nullptr && set->GetSqlText() != nullptr) {
            text += u"\n";
            text += set->GetSqlText();
        }
        TwMessageBox(&m_frame, text, CString(), MB_ICONEXCLAMATION);
        return false;
    }
    return BeginTableEdit(*table);
}

bool KQueryResultEditing::BeginTableEdit(const SDbObject& table) {
    CResultView& results = m_frame.GetResults();
    VDataSet* view = results.GetShownResultView();
    SDBDataSet* set = view != nullptr ? view->GetResultSet(0) : nullptr;
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    if (set == nullptr || set->GetRowCount() == 0 || dialect == nullptr || !results.IsResultsInGrid()) {
        return false;
    }
    CString name;
    CString status(dialect->FormatQualifiedName(table, name, kEditStatusNameFlags));
    status += u" ";
    status += LangText(u"TableInEditMode");
    // The status names the table while the user is asked about its key; a
    // refusal puts back what it said before.
    CTabBarView& tabs = m_frame.GetResultTabs();
    const CString status_before = tabs.GetInfoFieldText(kInfoFieldStatus);
    tabs.SetInfoField(kInfoFieldStatus, status);
    if (!m_table_editor.Begin(view, &m_frame, table, results.GetGrid())) {
        tabs.SetInfoField(kInfoFieldStatus, status_before);
        return false;
    }
    return true;
}

bool KQueryResultEditing::ModifyTableData(const SDbObject& table) {
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    if (dialect == nullptr || !m_frame.CheckConnected(/*silent=*/false)) {
        return false;
    }
    m_frame.GetResultTabs().SetInfoField(kInfoFieldStatus, CString());
    m_frame.GetResults().SetResultsInGrid(true);
    CString text;
    if (!dialect->BuildSelectScript(text, table)) {
        return false;
    }
    // The rows are edited once the run has shown them (the run's end takes
    // the table); a run refused before it started ends here with nothing to
    // edit.
    m_table_to_edit = table;
    const bool started = m_frame.StartExecution(text, -1, kRunNoTimer | kRunPlainExecute);
    if (!m_frame.IsQueryRunning()) {
        m_table_to_edit.reset();
    }
    return started;
}

bool KQueryResultEditing::UpdateEditedCell(SDBDataSet& set, const SDbObject& table,
                                           const KArray<std::int32_t>& key_columns, int row, int column,
                                           std::u16string_view text) {
    KConnectionHandler& connection = m_frame.GetConnection();
    CSQLScriptor* dialect = connection.GetDialect();
    if (dialect == nullptr || row < 0 || row >= set.GetRowCount() || column < 0 || column >= set.GetColumnCount()) {
        return false;
    }
    CString table_name;
    CString statement(u"UPDATE ");
    statement += dialect->FormatQualifiedName(table, table_name, kEditTableNameFlags);
    statement += u"\nSET ";
    AppendQuotedColumn(*dialect, set, column, statement);
    statement += u" = ";

    SDBDataSet new_value = OneCellSet(set, column);
    if (!new_value.SetCellFromText(0, 0, text)) {
        const DSV_TYPE type = set.GetColumnType(column);
        const bool date = type == DSV_DATETIME || set.HasColumnFlag(column, kColumnDateTimeText);
        const char16_t* key = date                          ? u"UnableConvertToDate"
                              : IsNumberColumn(set, column) ? u"UnableConvertToNumber"
                                                            : u"UnableConvertValue";
        TwMessageBox(&m_frame, CString(LangText(key)), CString(), MB_ICONERROR);
        return false;
    }
    // Enter on an editor left as it opened changes nothing, and sends nothing.
    if (IsHeldValue(*dialect, set, row, column, new_value)) {
        return true;
    }
    AppendCellSqlLiteral(*dialect, new_value, 0, 0, statement);
    // The condition names the row as it was before the edit.
    AppendKeyCondition(*dialect, set, key_columns, row, RowSqlSingleFloatType(connection.GetDbmsType()), statement);

    if (m_only_copy_updates) {
        CEditObjView* view = m_frame.GetActiveScriptView();
        if (view == nullptr) {
            return false;
        }
        view->InsertText(statement + dialect->GetDialectString(DIALECT_PART_END), kEditInsertFlags);
        return set.SetCellFromText(row, column, text);
    }

    const auto fail = [&](const CString& reason) {
        CString message(LangText(u"UpdateError"));
        message += u"\r\n";
        message += reason;
        message += u"\r\n";
        message += statement;
        TwMessageBox(&m_frame, message, CString(), MB_ICONERROR);
        return false;
    };
    const std::optional<EEditFence> fence = OpenEditFence(connection);
    if (!fence) {
        return fail(connection.GetResultText());
    }
    int rows_affected = 0;
    if (!RunFenceStatement(connection, statement)) {
        const CString reason = connection.GetResultText();
        CloseEditFence(connection, *fence, /*keep=*/false);
        return fail(reason);
    }
    rows_affected = connection.GetRowsAffected();
    const bool undo = rows_affected > 1 && *fence != EEditFence::None;
    if (!CloseEditFence(connection, *fence, /*keep=*/rows_affected == 1)) {
        return fail(connection.GetResultText());
    }
    m_frame.GetStatementLog().LogStatement(statement, undo ? 0 : rows_affected, 0, kEditLogFlags, nullptr);
    if (rows_affected == 1) {
        return set.SetCellFromText(row, column, text);
    }
    // The grid keeps showing what the server holds: the old value when no
    // row changed or the change was undone.
    CString message(LangText(rows_affected == 0 ? u"UpdateNoRow" : undo ? u"UpdateUndone" : u"UpdateWarning"));
    if (rows_affected != 0) {
        message.AppendFormat(u" %d", rows_affected);
    }
    TwMessageBox(&m_frame, message, CString(), MB_ICONEXCLAMATION);
    return rows_affected > 1 && !undo && set.SetCellFromText(row, column, text);
}

KQueryResultEditing::KQueryResultEditing(CChildFrame& frame) : m_frame(frame) {
}

KQueryResultEditing::~KQueryResultEditing() {
    // The window's parts outlive this one: the grid must not keep asking a
    // table editor that is gone.
    if (m_table_editor.GetView() == nullptr) {
        return;
    }
    CGridWnd& grid = m_frame.GetResults().GetGrid();
    if (m_table_editor.IsActiveOn(grid)) {
        grid.SetEditHandler(nullptr);
        grid.SetDataSource(nullptr, /*auto_fit=*/false);
    }
}

std::optional<SDbObject> KQueryResultEditing::TakeTableToEdit() {
    return std::exchange(m_table_to_edit, std::nullopt);
}

void KQueryResultEditing::RegisterCommands(KCommandTable& table) {
    table.SetOwner("result editing");
    table.Add(
        {ID_MODIFY_RESULT_DATA}, [this](UINT) { ModifyResultData(); },
        [this](UINT, SCommandState& state) {
            CResultView& results = m_frame.GetResults();
            KConnectionHandler& connection = m_frame.GetConnection();
            const SDBDataSet* set = results.GetShownResultView()->GetResultSet(0);
            // A table created since the object cache was read is found
            // when the command loads the cache again: a name after FROM
            // is enough here.
            state.enabled = results.IsResultsInGrid() && !m_frame.IsQueryRunning() && connection.IsIdle() &&
                            set != nullptr && set->GetRowCount() > 0 && set->GetColumnCount() > 0 &&
                            !FindQueryTableName(set->GetSqlText(), connection.GetDialect()).IsEmpty();
            return true;
        });
    table.Add(
        {ID_ONLY_COPY_UPDATE}, [this](UINT) { m_only_copy_updates = !m_only_copy_updates; },
        [this](UINT, SCommandState& state) {
            state.enabled = true;
            state.checked = m_only_copy_updates;
            return true;
        });
}
