// The query window's editing of result data: Modify Data on a shown result,
// the UPDATE statement of each edited cell, and the option that only copies
// those statements into the script.

#include <string_view>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/qualified_name.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "foundation/lang_text.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_case.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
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

// The text after the first "from" that stands as a word followed by white
// space; empty when there is none.
std::u16string_view TextAfterFrom(std::u16string_view sql) {
    constexpr std::u16string_view kFrom = u"from";
    for (std::size_t pos = 0; pos + kFrom.size() < sql.size(); ++pos) {
        if (!EqualsNoCaseView(sql.substr(pos, kFrom.size()), kFrom)) {
            continue;
        }
        const bool word_start = pos == 0 || !IsIdentifierChar(sql[pos - 1]);
        if (word_start && IsWhiteSpace(sql[pos + kFrom.size()])) {
            return sql.substr(pos + kFrom.size());
        }
    }
    return {};
}

// The name after the first FROM of a result's SQL text; false when there is
// none.
bool ParseTableName(const char16_t* sql, SQualifiedName& pattern) {
    const std::u16string_view after = TextAfterFrom(sql != nullptr ? std::u16string_view(sql) : std::u16string_view());
    if (after.empty()) {
        return false;
    }
    CString name(after.data(), static_cast<int>(after.size()));
    if (pattern.Parse(name) > 0) {
        return true;
    }
    // The name ends where a name cannot go on: a comma, a parenthesis, a
    // semicolon.
    int end = 0;
    while (end < name.GetLength() && IsWhiteSpace(name[end])) {
        ++end;
    }
    while (end < name.GetLength() && !IsWhiteSpace(name[end]) && name[end] != u',' && name[end] != u')' &&
           name[end] != u';') {
        ++end;
    }
    return pattern.Parse(name.Left(end)) > 0;
}

// The cached table or view a result's SQL text reads from; null when none.
const SDbObject* FindTableOfSql(CSQLScriptor& dialect, const char16_t* sql) {
    SQualifiedName pattern;
    if (!ParseTableName(sql, pattern)) {
        return nullptr;
    }
    const SDbObject* object = dialect.FindObject(pattern);
    if (object == nullptr) {
        return nullptr;
    }
    const OBJECT_TYPE type = object->GetObjectType();
    return type == OBJ_TABLE || type == OBJ_VIEW ? object : nullptr;
}

// Appends the cell's SQL literal: NULL, the dialect's date literal, or the
// export formatter's SQL form.
void AppendCellLiteral(CSQLScriptor& dialect, SDBDataSet& set, int row, int column, CString& out) {
    if (set.IsNull(row, column)) {
        out += u"NULL";
        return;
    }
    if (set.GetColumnType(column) == DSV_DATETIME) {
        KFixedString256 literal;
        const bool as_timestamp = (set.GetColumnFlags(column) & kColumnTimestamp) != 0;
        out += dialect.FormatDateTimeLiteral(literal, set.GetDateTime(row, column), -1, as_timestamp);
        return;
    }
    set.FormatCellForExport(row, column, kExportSqlLiteral, out);
}

void AppendQuotedColumn(CSQLScriptor& dialect, const SDBDataSet& set, int column, CString& out) {
    KFixedString256 name;
    const char16_t* text = set.GetColumnName(column);
    name.Assign(text != nullptr ? text : u"");
    out += dialect.QuoteIdentifier(name, 0).GetText();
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
            AppendCellLiteral(dialect, set, row, column, out);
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

std::optional<SDbObject> CChildFrame::ShownResultTable(bool load) {
    CSQLScriptor* dialect = m_connection.GetDialect();
    SDBDataSet* set = m_results.GetShownResultView()->GetResultSet(0);
    if (dialect == nullptr || set == nullptr || set->GetColumnCount() == 0) {
        return std::nullopt;
    }
    const char16_t* sql = set->GetSqlText();
    if (const SDbObject* table = FindTableOfSql(*dialect, sql)) {
        return *table;
    }
    SQualifiedName pattern;
    if (!load || !ParseTableName(sql, pattern)) {
        return std::nullopt;
    }
    try {
        if (!m_connection.LoadObjects(m_connection.GetCurrentDatabase(), nullptr)) {
            return std::nullopt;
        }
    } catch (const CAsyncDBException&) {
        return std::nullopt;
    }
    if (const SDbObject* table = FindTableOfSql(*dialect, sql)) {
        return *table;
    }
    return std::nullopt;
}

bool CChildFrame::ModifyResultData() {
    if (!CheckConnected(/*silent=*/false) || !m_results.IsResultsInGrid()) {
        return false;
    }
    m_result_tabs->SetInfoField(kInfoFieldStatus, CString());
    VDataSet* view = m_results.GetShownResultView();
    SDBDataSet* set = view->GetResultSet(0);
    const std::optional<SDbObject> table = ShownResultTable(/*load=*/true);
    if (!table) {
        CString text(LangText(u"NoResultTable"));
        if (set != nullptr && set->GetSqlText() != nullptr) {
            text += u"\n";
            text += set->GetSqlText();
        }
        TwMessageBox(this, text, CString(), MB_ICONEXCLAMATION);
        return false;
    }
    if (set == nullptr || set->GetRowCount() == 0) {
        return false;
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    KFixedString256 name;
    CString status(dialect->FormatQualifiedName(*table, name, kEditStatusNameFlags));
    status += u" ";
    status += LangText(u"TableInEditMode");
    m_result_tabs->SetInfoField(kInfoFieldStatus, status);
    if (!m_table_editor.Begin(view, this, *table, m_results.GetGrid())) {
        m_result_tabs->SetInfoField(kInfoFieldStatus, CString(set->GetSqlText()));
        return false;
    }
    return true;
}

bool CChildFrame::UpdateEditedCell(SDBDataSet& set, const SDbObject& table, const KArray<std::int32_t>& key_columns,
                                   int row, int column, const char16_t* text) {
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (dialect == nullptr || row < 0 || row >= set.GetRowCount() || column < 0 || column >= set.GetColumnCount()) {
        return false;
    }
    KFixedString256 table_name;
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
    AppendCellLiteral(*dialect, set, row, column, statement);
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
        SQualifiedName pattern;
        state.enabled = m_results.IsResultsInGrid() && !IsQueryRunning() && m_connection.IsIdle() && set != nullptr &&
                        set->GetRowCount() > 0 && set->GetColumnCount() > 0 &&
                        ParseTableName(set->GetSqlText(), pattern);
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
