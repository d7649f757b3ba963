// The query window's editing of result data: Modify Data on a shown result,
// the UPDATE statement of each edited cell, and the option that only copies
// those statements into the script.

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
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
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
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
                        CString& out) {
    out += u"\nWHERE ";
    const int count = key_columns.IsEmpty() ? set.GetColumnCount() : key_columns.GetCount();
    for (int index = 0; index < count; ++index) {
        const int column = key_columns.IsEmpty() ? index : key_columns[index];
        if (index > 0) {
            out += u" AND ";
        }
        AppendQuotedColumn(dialect, set, column, out);
        if (set.IsNull(row, column)) {
            out += u" IS NULL";
        } else {
            out += u" = ";
            AppendCellSqlLiteral(dialect, set, row, column, out);
        }
    }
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

} // namespace

bool CChildFrame::ModifyResultData() {
    if (!CheckConnected(/*silent=*/false) || !m_results.IsResultsInGrid()) {
        return false;
    }
    m_result_tabs->SetInfoField(kInfoFieldStatus, CString());
    VDataSet* view = m_results.GetShownResultView();
    SDBDataSet* set = view->GetResultSet(0);
    const std::optional<SDbObject> table = ResultTableObject(/*allow_load=*/true);
    if (!table) {
        CString text(LangText(u"NoResultTable"));
        if (set != nullptr && set->GetSqlText() != nullptr) {
            text += u"\n";
            text += set->GetSqlText();
        }
        TwMessageBox(this, text, CString(), MB_ICONEXCLAMATION);
        return false;
    }
    return BeginTableEdit(*table);
}

bool CChildFrame::BeginTableEdit(const SDbObject& table) {
    VDataSet* view = m_results.GetShownResultView();
    SDBDataSet* set = view != nullptr ? view->GetResultSet(0) : nullptr;
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (set == nullptr || set->GetRowCount() == 0 || dialect == nullptr || !m_results.IsResultsInGrid()) {
        return false;
    }
    CString name;
    CString status(dialect->FormatQualifiedName(table, name, kEditStatusNameFlags));
    status += u" ";
    status += LangText(u"TableInEditMode");
    m_result_tabs->SetInfoField(kInfoFieldStatus, status);
    if (!m_table_editor.Begin(view, this, table, m_results.GetGrid())) {
        m_result_tabs->SetInfoField(kInfoFieldStatus, CString(set->GetSqlText()));
        return false;
    }
    return true;
}

bool CChildFrame::ModifyTableData(const SDbObject& table) {
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (dialect == nullptr || !CheckConnected(/*silent=*/false)) {
        return false;
    }
    m_result_tabs->SetInfoField(kInfoFieldStatus, CString());
    m_results.SetResultsInGrid(true);
    m_remaining_script.Empty();
    if (!dialect->BuildSelectScript(m_remaining_script, table)) {
        return false;
    }
    // The rows are edited once the run has shown them (OnRunEnded); a run
    // refused before it started ends here with nothing to edit.
    m_table_to_edit = table;
    const CString text = m_remaining_script;
    const bool started = StartExecution(text, -1, kRunNoTimer | kRunPlainExecute);
    if (!IsQueryRunning()) {
        m_table_to_edit.reset();
    }
    return started;
}

bool CChildFrame::UpdateEditedCell(SDBDataSet& set, const SDbObject& table, const KArray<std::int32_t>& key_columns,
                                   int row, int column, const char16_t* text) {
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (dialect == nullptr || row < 0 || row >= set.GetRowCount() || column < 0 || column >= set.GetColumnCount()) {
        return false;
    }
    CString table_name;
    CString statement(u"UPDATE ");
    statement += dialect->FormatQualifiedName(table, table_name, kEditTableNameFlags);
    statement += u"\nSET ";
    AppendQuotedColumn(*dialect, set, column, statement);
    statement += u" = ";
    // The condition names the row as it was before the edit.
    CString condition;
    AppendKeyCondition(*dialect, set, key_columns, row, condition);

    if (!set.SetCellFromText(row, column, text)) {
        const DSV_TYPE type = set.GetColumnType(column);
        const char16_t* key = type == DSV_DATETIME          ? u"UnableConvertToDate"
                              : IsNumberColumn(set, column) ? u"UnableConvertToNumber"
                                                            : u"UnableConvertValue";
        TwMessageBox(this, CString(LangText(key)), CString(), MB_ICONERROR);
        return false;
    }
    AppendCellSqlLiteral(*dialect, set, row, column, statement);
    statement += condition;

    if (m_only_copy_updates) {
        CEditObjView* view = GetActiveScriptView();
        if (view == nullptr) {
            return false;
        }
        view->InsertText(statement + dialect->GetDialectString(DIALECT_PART_END), kEditInsertFlags);
        return true;
    }

    int rows_affected = 0;
    try {
        m_connection.SetSynchronous();
        if (!m_connection.Execute(statement, kFetchModeDefault)) {
            throw CAsyncDBException();
        }
        rows_affected = m_connection.GetRowsAffected();
    } catch (const CAsyncDBException&) {
        CString message(LangText(u"UpdateError"));
        message += u"\r\n";
        message += m_connection.GetResultText();
        message += u"\r\n";
        message += statement;
        TwMessageBox(this, message, CString(), MB_ICONERROR);
        return false;
    }
    LogStatement(statement, rows_affected, 0, kEditLogFlags, nullptr);
    if (rows_affected != 1) {
        CString message(LangText(u"UpdateWarning"));
        message.AppendFormat(u" %d", rows_affected);
        TwMessageBox(this, message, CString(), MB_ICONEXCLAMATION);
    }
    return true;
}

bool CChildFrame::OnEditDataCommand(UINT id) {
    switch (id) {
    case ID_MODIFY_RESULT_DATA:
        ModifyResultData();
        return true;
    case ID_ONLY_COPY_UPDATE:
        m_only_copy_updates = !m_only_copy_updates;
        return true;
    default:
        return false;
    }
}

bool CChildFrame::OnUpdateEditDataCommand(UINT id, SCommandState& state) {
    switch (id) {
    case ID_MODIFY_RESULT_DATA: {
        const SDBDataSet* set = m_results.GetShownResultView()->GetResultSet(0);
        // A table created since the object cache was read is found when
        // the command loads the cache again: a name after FROM is enough here.
        state.enabled = m_results.IsResultsInGrid() && !IsQueryRunning() && m_connection.IsIdle() && set != nullptr &&
                        set->GetRowCount() > 0 && set->GetColumnCount() > 0 &&
                        !FindQueryTableName(set->GetSqlText(), m_connection.GetDialect()).IsEmpty();
        return true;
    }
    case ID_ONLY_COPY_UPDATE:
        state.enabled = true;
        state.checked = m_only_copy_updates;
        return true;
    default:
        return false;
    }
}
