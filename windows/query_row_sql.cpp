// The query window's SQL from result rows: the Generate SQL commands of the
// result grid's menu, INSERT statements of a result into a file, and the
// rows of the tables a foreign key relates to the selected rows. The texts
// themselves are row_sql.cpp's; here the rows, the table and the place the
// text goes are chosen.

#include "windows/query_row_sql.h"

#include <QPointer>

#include <algorithm>
#include <optional>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/catalog_operations.h"
#include "dialects/qualified_name.h"
#include "dialects/sql_formatter.h"
#include "dialects/sql_scriptor.h"
#include "dialects/string_literal.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "framework/new_menu.h"
#include "grid/export/export_text.h"
#include "grid/file_dialog.h"
#include "grid/grid_wnd.h"
#include "platform/core/key_state.h"
#include "platform/core/text_case.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/tab_bar_view.h"

namespace {

// Every command here starts with MakeRowSqlContext, which checks that the shown result can be used
// and gathers dialect, table name, layout and columns. RowSqlRects then turns the grid selection
// into data rows and columns, a text builder appends the SQL, and PutRowSql or a file writer
// delivers it. The keyed statements ask the server for the table's key in between.
// FillRelatedRowsMenu leaves its entries in m_related_rows, and RunChildParentRows later finds
// them by command id, so the menu must have been filled before one of its items can run.
constexpr int kKindSelect = 1;
constexpr int kKindInsert = 2;
constexpr int kKindUpdate = 3;
constexpr int kKindDelete = 4;

// Used wherever a table name goes into generated text, so that the session's search path has no
// say in which table is meant.
constexpr DWORD kNameFlagsWithOwner = NAME_QUOTED | NAME_WITH_OWNER;

// Decides whether GenerateKeyedStatements asks the server for key columns. For any other type the
// key list stays empty and the statement is built as for a table without a key.
bool IsTableLike(const SDbObject& object) {
    const OBJECT_TYPE type = object.GetObjectType();
    return type == OBJ_TABLE || type == OBJ_VIEW || type == OBJ_SYNONYM;
}

// Only name and owner count, both ignoring case; the database is not compared. FillRelatedRowsMenu
// uses it to find which end of a foreign key the result's table is.
bool SameObject(const SDbObject& one, const SDbObject& other) {
    return CompareNoCase(one.name, other.name) == 0 && CompareNoCase(one.owner, other.owner) == 0;
}

// The result set's data column of that name (ignoring case); -1 when none.
int FindResultColumn(const SDBDataSet& set, const char16_t* name) {
    // Names cut out of a joined list or read from a catalog may carry blanks, so the wanted name
    // is trimmed before comparing. When two result columns share a name, the first one wins.
    CString wanted(name);
    wanted.Trim();
    for (int column = 0; column < set.GetColumnCount(); ++column) {
        if (CompareNoCase(set.GetColumnName(column), wanted) == 0) {
            return column;
        }
    }
    return -1;
}

// Splits a foreign key's comma separated column list: "a, b" gives {"a", "b"}. A null list gives
// no names, and pieces that are blank after trimming are dropped. The order is kept, since the
// caller pairs two such lists by position.
std::vector<CString> SplitColumns(const char16_t* joined) {
    std::vector<CString> names;
    const CString text(joined != nullptr ? joined : u"");
    int at = 0;
    // Tokenize moves `at` forward and makes it negative once no token is left, so the test on
    // `at`, not on the name, ends the loop.
    for (CString name = text.Tokenize(u",", at); at >= 0; name = text.Tokenize(u",", at)) {
        name.Trim();
        if (!name.IsEmpty()) {
            names.push_back(name);
        }
    }
    return names;
}

// The popup of the grid menu that holds the child and parent rows item.
CNewMenu* FindRelatedRowsPopup(CNewMenu& menu) {
    // Looks one level deep only. The popup is known by the first id of the child and parent range,
    // so that id has to stay in it for the next search to succeed.
    for (int position = 0; position < menu.GetMenuItemCount(); ++position) {
        CNewMenu* sub = menu.GetSubMenu(position);
        if (sub == nullptr) {
            continue;
        }
        for (int item = 0; item < sub->GetMenuItemCount(); ++item) {
            const CNewMenuItemData* data = sub->GetItemData(item);
            if (data != nullptr && data->m_command_id == static_cast<UINT>(ID_CHILD_PARENT_ROWS_FIRST)) {
                return sub;
            }
        }
    }
    return nullptr;
}

} // namespace

KQueryRowSql::KQueryRowSql(CChildFrame& frame) : m_frame(frame) {
}

// ---- The table and the source rows ---------------------------------------------------------

std::optional<SDbObject> KQueryRowSql::ResultTableObject(bool allow_load) {
    // The steps run from the surest source to the weakest: the table the server named for the
    // columns, then the server's reading of the written name, then a cache lookup by that name.
    // Without allow_load the server is not asked and only what is already at hand counts. Several
    // result sets, no dialect or no table in the SQL text give nothing.
    VDataSet* view = m_frame.GetResults().GetShownResultView();
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    if (view == nullptr || view->GetResultSetCount() != 1 || dialect == nullptr) {
        return std::nullopt;
    }
    const SDBDataSet& set = *view->GetResultSet(0);
    const CString name = FindQueryTableName(set.GetSqlText(), dialect);
    SQualifiedName pattern;
    if (name.IsEmpty() || pattern.Parse(name) == 0) {
        return std::nullopt;
    }
    // The name as written is read by the session's search path, which the
    // object cache knows nothing of: the table the server described the
    // columns from, else the one the server resolves the name to, is the
    // one edited.
    SBaseTable base;
    // False means that the columns come from more than one table. No single table can then stand
    // for the rows, even though the SQL text does have a first FROM name.
    if (!ResultBaseTable(set, base)) {
        return std::nullopt;
    }
    if (base.name.IsEmpty() && allow_load) {
        ResolveTableOnServer(name, base);
    }
    // Still empty here means that neither the column descriptions nor the server gave a table, so
    // the cache is searched by the name as it was written.
    if (!base.name.IsEmpty()) {
        return CachedBaseTable(base, allow_load);
    }
    return m_frame.FindCachedObject(pattern, allow_load);
}

// Finds the one table that all described columns share. Columns without a base table, such as
// computed ones, are passed over: t, computed, t gives t, while t, u gives false. When no column
// has a base table the answer is true with an empty name, which callers must read as unknown, not
// as a join.
bool KQueryRowSql::ResultBaseTable(const SDBDataSet& set, SBaseTable& base) {
    base = SBaseTable{};
    for (int column = 0; column < set.GetColumnCount(); ++column) {
        const CString table(set.GetColumnBaseTable(column));
        if (table.IsEmpty()) {
            continue;
        }
        const CString owner(set.GetColumnBaseOwner(column));
        if (base.name.IsEmpty()) {
            base.name = table;
            base.owner = owner;
            continue;
        }
        // Columns of two tables: a join, whichever way it was written.
        if (base.name != table || base.owner != owner) {
            // Cleared so that the caller is not left with the first of the two tables.
            base = SBaseTable{};
            return false;
        }
    }
    return true;
}

// Asks PostgreSQL which table an unqualified or qualified name means in this session. The base is
// written only on success; on another server, without a connection or after an error it stays as
// it was. The query's rows become the connection's current result set.
bool KQueryRowSql::ResolveTableOnServer(const CString& name, SBaseTable& base) {
    if (m_frame.GetConnection().GetDbmsType() != DBMS_POSTGRESQL || !m_frame.CheckConnected(/*silent=*/true)) {
        return false;
    }
    CString query(u"SELECT n.nspname, c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                  u"ON n.oid = c.relnamespace WHERE c.oid = pg_catalog.to_regclass(");
    // E'...' where the name holds a backslash: read the same whatever the
    // session's standard_conforming_strings.
    AppendStringLiteral(query, name.View(), SStringLiteralForm{EStringEscapes::EscapeString});
    query += u")";
    try {
        // The rows are read right after Execute, so the query has to be finished by then.
        m_frame.GetConnection().SetSynchronous();
        if (!m_frame.GetConnection().Execute(query, kFetchModeDefault)) {
            return false;
        }
    } catch (const CAsyncDBException&) {
        return false;
    }
    SDBDataSet& rows = m_frame.GetConnection().GetResultSet();
    // to_regclass gives null for a name it cannot resolve; the comparison then matches no row and
    // the count is 0. An oid is unique in pg_class, so a name that resolves gives one row.
    if (rows.GetRowCount() != 1 || rows.GetColumnCount() < 2 || rows.IsNull(0, 0) || rows.IsNull(0, 1)) {
        return false;
    }
    base.owner = rows.GetValueText(0, 0);
    base.name = rows.GetValueText(0, 1);
    return true;
}

// Turns the server's names into an object and does not come back empty-handed: first the published
// cache, then, if allowed and connected, the cache after a load, and last an object made from the
// names alone. That last one is typed as a table, so IsTableLike accepts it and its keys can still
// be asked for.
SDbObject KQueryRowSql::CachedBaseTable(const SBaseTable& base, bool allow_load) {
    KConnectionHandler& connection = m_frame.GetConnection();
    SDbObject pattern;
    pattern.Set(nullptr, base.owner, base.name, nullptr, 0, 0);
    // The cache (as the worker published it) matches names ignoring case;
    // servers that keep "T" and "t" apart name exactly one of them.
    const auto find = [&]() -> std::optional<SDbObject> {
        std::optional<SDbObject> object = connection.FindPublishedObject(pattern);
        // The exact comparison undoes the cache's loose match: for a base named "orders" a cached
        // "Orders" is refused. An empty base owner accepts whatever owner the cache gives.
        if (!object || CString(object->name) != base.name ||
            (!base.owner.IsEmpty() && CString(object->owner) != base.owner)) {
            return std::nullopt;
        }
        return object;
    };
    std::optional<SDbObject> object = find();
    if (!object && allow_load && m_frame.CheckConnected(/*silent=*/true)) {
        try {
            if (connection.LoadObjects(connection.GetCurrentDatabase(), nullptr)) {
                object = find();
            }
        } catch (const CAsyncDBException&) {
            // A failed load is not reported; the object made from the server's names below serves
            // instead.
            object.reset();
        }
    }
    if (object) {
        return *object;
    }
    // Not listed (another database, or listed under another owner form):
    // the server's own names still say which table it is.
    SDbObject table;
    table.Set(base.owner, base.owner, base.name, nullptr, OBJ_TABLE, 0);
    return table;
}

// Gives the table name as it stands in the generated SQL. Without a table or a dialect it is a
// placeholder, so statements can still be made from results whose table is not known.
CString KQueryRowSql::ResultTableText(const SDbObject* table) {
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    if (table == nullptr || dialect == nullptr) {
        return CString(kUnknownTableName);
    }
    // With its owner always: an unqualified name is read by the session's
    // search path, which may find another table of that name.
    CString text;
    dialect->FormatQualifiedName(*table, text, kNameFlagsWithOwner);
    return text;
}

// Says whether grid cells can be read as cells of one data set. RowSqlRects takes grid row numbers
// as data row numbers, which would not hold in a transposed or grouped view or with several
// results in one layout. The command states use it too, so it neither loads anything nor asks the
// server.
bool KQueryRowSql::HasRowSqlSource(bool rows_needed) {
    VDataSet* view = m_frame.GetResults().GetShownResultView();
    if (view == nullptr || view->GetResultSetCount() != 1 || !view->IsSingleLayout() || view->IsTransposed() ||
        view->IsGrouped() || m_frame.GetConnection().GetDialect() == nullptr ||
        !m_frame.GetResults().IsResultsInGrid()) {
        return false;
    }
    const SDBDataSet* set = view->GetResultSet(0);
    return set->GetColumnCount() > 0 && (!rows_needed || set->GetRowCount() > 0);
}

// Fills what the text builders need. An unknown table is no failure: the context then holds the
// placeholder name, and *table_object, when asked for, is empty. Only an unusable result gives
// false. context.data points into the shown view and is valid only as long as that view keeps its
// result set.
bool KQueryRowSql::MakeRowSqlContext(SRowSqlContext& context, bool allow_load, std::optional<SDbObject>* table_object) {
    if (!HasRowSqlSource(/*rows_needed=*/false)) {
        return false;
    }
    context.dialect = m_frame.GetConnection().GetDialect();
    context.data = m_frame.GetResults().GetShownResultView()->GetResultSet(0);
    const std::optional<SDbObject> table = ResultTableObject(allow_load);
    context.table = ResultTableText(table ? &*table : nullptr);
    if (table_object != nullptr) {
        *table_object = table;
    }
    // The host's formatter flags come first; the stored settings are read only when the host has
    // none.
    context.layout = m_frame.GetHost().GetFormatterFlags().value_or(ReadFormatterOptions());
    context.script_options = static_cast<DWORD>(ReadSetting(kScriptingScriptOptions));
    context.date_style = -1;
    context.single_float_type = RowSqlSingleFloatType(m_frame.GetConnection().GetDbmsType());
    context.grid_columns.clear();
    CGridWnd& grid = m_frame.GetResults().GetGrid();
    // Columns are taken in the order shown and stored as data column numbers. With data columns 2
    // and 0 shown in that order and 1 hidden, the list is {2, 0}. Grid columns with no data column
    // behind them are left out.
    for (int visible = 0; visible < grid.GetVisibleColumnCount(); ++visible) {
        const int column = grid.GetDataColumn(visible);
        if (column >= 0 && column < context.data->GetColumnCount()) {
            context.grid_columns.push_back(column);
        }
    }
    return true;
}

// Turns grid areas into lists of data columns and data rows. Areas are kept apart and may overlap,
// so a caller that needs distinct rows must remove duplicates itself, as RunChildParentRows does.
// With whole_result there is at most one rect, and rows hidden by a filter are included.
std::vector<SRowSqlRect> KQueryRowSql::RowSqlRects(bool whole_result) {
    std::vector<SRowSqlRect> rects;
    VDataSet* view = m_frame.GetResults().GetShownResultView();
    if (view == nullptr || view->GetResultSetCount() != 1) {
        return rects;
    }
    const SDBDataSet* set = view->GetResultSet(0);
    CGridWnd& grid = m_frame.GetResults().GetGrid();
    std::vector<SCellRect> areas;
    if (whole_result) {
        areas.push_back({0, 0, grid.GetVisibleColumnCount() - 1, set->GetRowCount() - 1});
    } else {
        for (int index = 0; index < grid.GetSelectionCount(); ++index) {
            const SCellRect area = grid.GetSelection(index);
            // An area with a negative left or top is not a range of data cells and is skipped.
            if (area.left >= 0 && area.top >= 0) {
                areas.push_back(area);
            }
        }
        // With no usable area, the current cell serves as an area of one cell, so the commands
        // also work when nothing is selected.
        if (areas.empty() && grid.GetCurrent().row >= 0 && grid.GetCurrent().column >= 0) {
            const SGridCell current = grid.GetCurrent();
            areas.push_back({current.column, current.row, current.column, current.row});
        }
    }
    for (const SCellRect& area : areas) {
        SRowSqlRect rect;
        // An area may have been dragged backwards, so its ends are put in order first. The visible
        // columns are then mapped to data columns, which keeps the order the user sees.
        for (int visible = std::min(area.left, area.right); visible <= std::max(area.left, area.right); ++visible) {
            const int column = grid.GetDataColumn(visible);
            if (column >= 0 && column < set->GetColumnCount()) {
                rect.columns.push_back(column);
            }
        }
        // The last row is held within the data: an area from row 7 up to row 3 over 6 data rows
        // gives last = min(7, 5) = 5, hence rows 3, 4 and 5.
        const int last = std::min(std::max(area.top, area.bottom), set->GetRowCount() - 1);
        for (int row = std::min(area.top, area.bottom); row <= last; ++row) {
            // A row of height 0 is one a filter hides.
            if (whole_result || grid.GetRowHeight(row) != 0) {
                rect.rows.push_back(row);
            }
        }
        // A rect without rows is kept on purpose: the column list and CREATE TABLE need only its
        // columns. Callers that need rows must check for them.
        if (!rect.columns.empty()) {
            rects.push_back(std::move(rect));
        }
    }
    return rects;
}

// ---- Where the text goes -------------------------------------------------------------------

KQueryRowSql::ERowSqlTarget KQueryRowSql::RowSqlTargetFromKeys(bool ctrl_to_end) const {
    // Control is tested first, so it wins when Shift is held as well. Its meaning depends on the
    // command: the end of the script with ctrl_to_end, otherwise the clipboard.
    if (IsKeyDown(VK_CONTROL)) {
        return ctrl_to_end ? ERowSqlTarget::ScriptEnd : ERowSqlTarget::Clipboard;
    }
    return IsKeyDown(VK_SHIFT) ? ERowSqlTarget::NewTab : ERowSqlTarget::Caret;
}

void KQueryRowSql::PutRowSql(const CString& text, ERowSqlTarget target) {
    // Nothing to put means no empty tab is opened and the clipboard keeps what it had.
    if (text.IsEmpty()) {
        return;
    }
    CEditObjView* view = m_frame.GetActiveScriptView();
    switch (target) {
    case ERowSqlTarget::Clipboard:
        if (view != nullptr) {
            // The copy goes through the script view, so without an active view nothing reaches the
            // clipboard.
            view->PutToClipboard(text);
        }
        return;
    case ERowSqlTarget::NewTab:
        view = m_frame.NewScriptTab(CString(), -1);
        if (view != nullptr) {
            view->InsertText(text, INS_CARET_AFTER);
            view->setFocus();
        }
        return;
    case ERowSqlTarget::ScriptEnd:
        if (view != nullptr) {
            view->InsertText(text, INS_AT_END | INS_CARET_AFTER);
            view->setFocus();
        }
        return;
    case ERowSqlTarget::Caret:
        if (view != nullptr) {
            // The caret ends up behind the inserted text. Inserts that arrive in several pieces
            // rely on this to follow one another in order.
            view->InsertText(text, INS_CARET_AFTER);
            view->setFocus();
        }
        return;
    }
}

// ---- The commands --------------------------------------------------------------------------

bool KQueryRowSql::GenerateRowStatements(IBufferedOutput* file, ERowSqlTarget target, int kind) {
    SRowSqlContext context;
    if (!MakeRowSqlContext(context, /*allow_load=*/true)) {
        return false;
    }
    const std::vector<SRowSqlRect> rects = RowSqlRects(/*whole_result=*/file != nullptr);
    if (file != nullptr) {
        for (const SRowSqlRect& rect : rects) {
            // The writer hands over its buffer piece by piece and goes on filling the same one, so
            // the callback must empty it after writing or the rows would be written again.
            WriteRowInserts(context, rect, [file](CString& text) {
                file->Write(text);
                ResetText(text);
            });
        }
        file->Flush();
        return true;
    }
    if (kind == kKindInsert) {
        // A long selection reaches the script a hundred rows at a time; the
        // clipboard takes it whole.
        if (target == ERowSqlTarget::NewTab) {
            if (m_frame.NewScriptTab(CString(), -1) == nullptr) {
                return false;
            }
            // The tab is opened once, here. If the target stayed NewTab, PutRowSql would open
            // another tab for each piece; as Caret, the pieces go into the active script view one
            // after another.
            target = ERowSqlTarget::Caret;
        }
        CString whole;
        for (const SRowSqlRect& rect : rects) {
            WriteRowInserts(context, rect, [&](CString& text) {
                if (target == ERowSqlTarget::Clipboard) {
                    // Each copy to the clipboard replaces the one before, so the pieces are
                    // gathered and put there once, after the last area.
                    whole += text;
                } else {
                    PutRowSql(text, target);
                }
                text.Empty();
            });
        }
        if (target == ERowSqlTarget::Clipboard) {
            PutRowSql(whole, target);
        }
        return true;
    }
    CString text;
    for (const SRowSqlRect& rect : rects) {
        // An area whose rows are all hidden has no values to build a condition from.
        if (rect.rows.empty()) {
            continue;
        }
        if (kind == kKindSelect) {
            AppendRowSelect(context, rect, text);
        } else {
            AppendRowDelete(context, rect, text);
        }
    }
    PutRowSql(text, target);
    return true;
}

// Builds UPDATE or DELETE statements whose conditions come from the table's key. The key is read
// from the server, so a connection is required even though the rows are already here. Nothing is
// put anywhere until all key columns have been found in the result.
bool KQueryRowSql::GenerateKeyedStatements(int kind) {
    if (!m_frame.CheckConnected(/*silent=*/false)) {
        return false;
    }
    SRowSqlContext context;
    std::optional<SDbObject> table;
    if (!MakeRowSqlContext(context, /*allow_load=*/true, &table)) {
        return false;
    }
    std::vector<CString> key_names;
    // When the table is not known or has no fitting type, key_names stays empty and the code goes
    // on as for a table without a key.
    if (table && IsTableLike(*table)) {
        try {
            m_frame.GetConnection().SetSynchronous();
            m_frame.GetConnection().RunCatalogOperation(*table, OP_KEY_COLUMNS);
        } catch (const CAsyncDBException&) {
            TwMessageBox(&m_frame, m_frame.GetConnection().GetResultText(), CString(), MB_ICONEXCLAMATION);
            return false;
        }
        SDBDataSet& keys = m_frame.GetConnection().GetResultSet();
        for (int row = 0; row < keys.GetRowCount(); ++row) {
            if (const char16_t* name = keys.GetText(row, 0)) {
                key_names.emplace_back(name);
            }
        }
    }
    std::vector<int> key_columns;
    if (key_names.empty()) {
        // DELETE without a key is left to GenerateRowStatements. The target is worked out anew for
        // it, and Control there means the clipboard, not the end of the script as for the keyed
        // statements.
        if (kind == kKindDelete) {
            return GenerateRowStatements(nullptr, RowSqlTargetFromKeys(/*ctrl_to_end=*/false), kKindDelete);
        }
        // Without a unique key the whole row names itself.
        for (int column = 0; column < context.data->GetColumnCount(); ++column) {
            key_columns.push_back(column);
        }
    } else {
        // Each key column must be in the result. With a key of (id, line) and a result that shows
        // only id, the message names line and nothing is generated, because a condition on id
        // alone could match further rows.
        CString missing;
        for (const CString& name : key_names) {
            const int column = FindResultColumn(*context.data, name);
            if (column < 0) {
                missing += u" ";
                missing += name;
            } else {
                key_columns.push_back(column);
            }
        }
        if (!missing.IsEmpty()) {
            TwMessageBox(&m_frame, CString(LangText(u"NoKeyColumns")) + missing, CString(), MB_ICONEXCLAMATION);
            return false;
        }
    }
    if (key_columns.empty()) {
        TwMessageBox(&m_frame, CString(LangText(u"UniqueColNotFound")), CString(), MB_ICONEXCLAMATION);
        return false;
    }
    const ERowSqlTarget target = RowSqlTargetFromKeys(/*ctrl_to_end=*/true);
    CString text;
    for (const SRowSqlRect& rect : RowSqlRects(/*whole_result=*/false)) {
        AppendKeyedStatements(context, rect, key_columns, kind == kKindUpdate, text);
    }
    PutRowSql(text, target);
    return true;
}

bool KQueryRowSql::GenerateWhereIn() {
    SRowSqlContext context;
    if (!MakeRowSqlContext(context, /*allow_load=*/false)) {
        return false;
    }
    CString text;
    // Each area gives a clause of its own, on its own line. An area that no clause can be made
    // from is reported and skipped, and the others still reach the script.
    for (const SRowSqlRect& rect : RowSqlRects(/*whole_result=*/false)) {
        CString clause;
        if (!AppendWhereIn(context, rect, clause)) {
            TwMessageBox(&m_frame, CString(LangText(u"GenWhereIn")), CString(), MB_ICONINFORMATION);
            continue;
        }
        if (!text.IsEmpty()) {
            text += u"\n";
        }
        text += clause;
    }
    PutRowSql(text, ERowSqlTarget::Caret);
    return true;
}

bool KQueryRowSql::GenerateCreateTable() {
    SRowSqlContext context;
    if (!MakeRowSqlContext(context, /*allow_load=*/false)) {
        return false;
    }
    std::vector<int> columns;
    const std::vector<SRowSqlRect> rects = RowSqlRects(/*whole_result=*/false);
    // Only the first area's columns count. With no area, or one without data columns, all shown
    // columns are used in grid order.
    if (!rects.empty()) {
        columns = rects.front().columns;
    }
    if (columns.empty()) {
        columns = context.grid_columns;
    }
    CString text;
    AppendCreateTable(context, columns, text);
    // Control puts the text at the end of the script. Everything else, Shift included, means the
    // caret, so this command opens no new tab.
    PutRowSql(text, RowSqlTargetFromKeys(/*ctrl_to_end=*/true) == ERowSqlTarget::ScriptEnd ? ERowSqlTarget::ScriptEnd
                                                                                           : ERowSqlTarget::Caret);
    return true;
}

// Writes the whole result, whatever is selected. On false the message is in `error`, and showing
// it is left to the caller.
bool KQueryRowSql::ExportResultInserts(const CString& path, ETextEncoding encoding, CString& error) {
    SRowSqlContext context;
    if (!MakeRowSqlContext(context, /*allow_load=*/true)) {
        error = u"No single result to export.";
        return false;
    }
    const std::vector<SRowSqlRect> rects = RowSqlRects(/*whole_result=*/true);
    if (rects.empty()) {
        error = u"No single result to export.";
        return false;
    }
    // A whole result is a single area, so the first rect holds everything.
    return WriteRowInsertsToFile(context, rects.front(), path, encoding, error);
}

// ---- Child and parent rows -----------------------------------------------------------------

void KQueryRowSql::FillRelatedRowsMenu(CNewMenu& grid_popup) {
    CNewMenu* popup = FindRelatedRowsPopup(grid_popup);
    if (popup == nullptr) {
        return;
    }
    m_related_rows.clear();
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    std::optional<SDbObject> table;
    if (dialect != nullptr && m_frame.CheckConnected(/*silent=*/true) && HasRowSqlSource(/*rows_needed=*/true) &&
        m_frame.GetResults().GetGrid().GetCurrent().row >= 0) {
        const CString sql(m_frame.GetResults().GetShownResultView()->GetResultSet(0)->GetSqlText());
        // Allows the server and the cache load to be used, unless this same SQL text already
        // failed to give a table. Opening the menu again on such a result then does not repeat the
        // search on the server.
        const bool reload = sql != m_related_rows_reloaded_for;
        table = ResultTableObject(reload);
        if (reload && !table) {
            m_related_rows_reloaded_for = sql;
        }
    }
    if (table && (table->GetObjectType() == OBJ_TABLE || table->GetObjectType() == OBJ_VIEW)) {
        std::vector<SRelatedRowsItem> children;
        std::vector<SRelatedRowsItem> parents;
        // A cache load may leave the keys for their first use: this is it.
        if (dialect->AreForeignKeysDeferred()) {
            m_frame.GetConnection().LoadForeignKeys();
        }
        for (const SForeignKey& key : dialect->GetForeignKeys(nullptr)) {
            // A key with an end that is not known can be neither matched nor named in the menu.
            if (key.first == nullptr || key.second == nullptr) {
                continue;
            }
            // The first object of a key is the referencing table, the second the referenced one. A
            // table that refers to itself matches both ways and gets a child entry and a parent
            // entry.
            const bool child = SameObject(*key.second, *table);
            const bool parent = SameObject(*key.first, *table);
            if (!child && !parent) {
                continue;
            }
            // The referencing table's columns, and the referenced ones.
            const std::vector<CString> columns = SplitColumns(key.columns);
            const std::vector<CString> referenced = SplitColumns(key.referencedColumns);
            auto add = [&](std::vector<SRelatedRowsItem>& list, const SDbObject& other, const char16_t* kind,
                           const std::vector<CString>& other_columns, const std::vector<CString>& own_columns) {
                SRelatedRowsItem item;
                item.caption = other.name;
                item.caption += kind;
                item.caption += u" ";
                item.caption += key.columns;
                item.other_table = ResultTableText(&other);
                // Pairs the other table's column with the result's own by position, up to the
                // shorter list. For items.order_id referring to orders.id and a result from
                // orders, the child entry holds the pair (order_id, id).
                for (std::size_t index = 0; index < std::min(other_columns.size(), own_columns.size()); ++index) {
                    item.columns.emplace_back(other_columns[index], own_columns[index]);
                }
                list.push_back(std::move(item));
            };
            if (child) {
                add(children, *key.first, u" (child)", columns, referenced);
            }
            if (parent) {
                add(parents, *key.second, u" (parent)", referenced, columns);
            }
        }
        m_related_rows = std::move(children);
        // Taken before the parents are added: it is the index of the first parent, where the
        // separator goes.
        const std::size_t child_count = m_related_rows.size();
        for (SRelatedRowsItem& item : parents) {
            m_related_rows.push_back(std::move(item));
        }
        const std::size_t room = ID_CHILD_PARENT_ROWS_LAST - ID_CHILD_PARENT_ROWS_FIRST + 1;
        // Command ids exist only for this many entries. Children come first, so the parents at the
        // end are cut first.
        if (m_related_rows.size() > room) {
            m_related_rows.resize(room);
        }
        // With no entries the popup keeps the items it has, and the command state below shows them
        // as disabled.
        if (!m_related_rows.empty()) {
            while (popup->GetMenuItemCount() > 0) {
                popup->DeleteMenu(0, MF_BYPOSITION);
            }
            for (std::size_t index = 0; index < m_related_rows.size(); ++index) {
                // The separator stands only between the two groups: with parents alone child_count
                // is 0, and no line is put at the top. It has no id from the range, so the
                // numbering of the entries goes on undisturbed.
                if (index == child_count && index > 0) {
                    popup->AppendODMenu(CString(), MF_SEPARATOR, 0);
                }
                // Index 0 takes the first id of the range, which is what FindRelatedRowsPopup
                // looks for when the menu is filled the next time.
                popup->AppendODMenu(CString(u":") + m_related_rows[index].caption, 0,
                                    static_cast<UINT>(ID_CHILD_PARENT_ROWS_FIRST + static_cast<int>(index)));
            }
        }
    }
}

// Runs the query for one menu entry in a new result tab. The id must fall on an entry of the last
// fill; the selected rows supply the values to look for.
bool KQueryRowSql::RunChildParentRows(UINT id) {
    const int index = static_cast<int>(id) - ID_CHILD_PARENT_ROWS_FIRST;
    if (index < 0 || index >= static_cast<int>(m_related_rows.size()) || !m_frame.CheckConnected(/*silent=*/false)) {
        return false;
    }
    SRowSqlContext context;
    if (!MakeRowSqlContext(context, /*allow_load=*/false)) {
        return false;
    }
    // A copy, so that a new fill of m_related_rows cannot take the entry away while this command
    // still uses it.
    const SRelatedRowsItem item = m_related_rows[static_cast<std::size_t>(index)];
    std::vector<SRelatedColumn> pairs;
    for (const auto& [other_column, own_column] : item.columns) {
        const int column = FindResultColumn(*context.data, own_column);
        // All of the entry's columns must be in the result. Leaving one out would loosen the
        // condition and fetch rows that are not related.
        if (column < 0) {
            TwMessageBox(&m_frame, CString(LangText(u"ReqColNotFound")) + u": " + own_column, CString(),
                         MB_ICONEXCLAMATION);
            return false;
        }
        pairs.push_back({other_column, column});
    }
    std::vector<int> rows;
    for (const SRowSqlRect& rect : RowSqlRects(/*whole_result=*/false)) {
        for (int row : rect.rows) {
            // Areas may overlap: rows 2 to 4 and 3 to 5 give 2, 3, 4, 5, each row once and in the
            // order first met.
            if (std::find(rows.begin(), rows.end(), row) == rows.end()) {
                rows.push_back(row);
            }
        }
    }
    if (rows.empty() || pairs.empty()) {
        return false;
    }
    CString query;
    AppendRelatedRowsQuery(context, item.other_table, pairs, rows, query);
    // The query text is finished before the new tab is opened, because context.data belongs to the
    // view shown until then.
    m_frame.GetResults().NewResultTab(TAB_ACTIVE);
    return m_frame.StartExecution(query, /*first_line=*/-1, kChildRunUserScript | kRunPlainExecute);
}

// ---- The commands' rows --------------------------------------------------------------------

void KQueryRowSql::GenerateColumnList(UINT id) {
    SRowSqlContext context;
    if (!MakeRowSqlContext(context, /*allow_load=*/false)) {
        return;
    }
    const std::vector<SRowSqlRect> rects = RowSqlRects(/*whole_result=*/false);
    if (rects.empty()) {
        return;
    }
    CString text;
    // Only the first area's columns are listed. Any id other than the ORDER BY one gives GROUP BY.
    AppendColumnList(context, rects.front().columns, id == ID_GENERATE_ORDER_BY ? u"ORDER BY " : u"GROUP BY ", text);
    PutRowSql(text, ERowSqlTarget::Caret);
}

void KQueryRowSql::ExportResultInsertsFromDialog() {
    IChildFrameHost& host = m_frame.GetHost();
    KFileDialog dialog(/*open=*/false, u"sql", u"Results.sql", host.GetScriptFileFilter().GetString(), &m_frame);
    const CString folder = host.GetScriptFolder();
    if (!folder.IsEmpty()) {
        dialog.setDirectory(ToQString(folder));
    }
    // The dialog runs its own event loop, in which the window may be closed. The pointer turns
    // null when the window is destroyed, and it is checked before m_frame is touched again.
    const QPointer<CChildFrame> alive(&m_frame);
    if (dialog.Run() != QDialog::Accepted || alive.isNull()) {
        return;
    }
    const CString path = dialog.GetPathName();
    if (path.IsEmpty()) {
        return;
    }
    CString error;
    if (!ExportResultInserts(path, static_cast<ETextEncoding>(KFileDialog::GetEncoding()), error)) {
        TwMessageBox(&m_frame, error, CString(), MB_ICONERROR);
        return;
    }
    // The host hears of the file only after it was written in full; a cancelled dialog or a failed
    // export returns earlier.
    host.OnScriptFileChosen(path);
    host.BroadcastFileChanges();
}

void KQueryRowSql::RegisterCommands(KCommandTable& table) {
    table.SetOwner("row SQL");
    // The statements go into the script: they want rows and a script view.
    const auto rows_and_script = [this](UINT, SCommandState& state) {
        state.enabled = HasRowSqlSource(/*rows_needed=*/true) && m_frame.GetActiveScriptView() != nullptr;
        return true;
    };
    table.Add(
        {ID_GENERATE_SELECT, ID_GENERATE_SELECT_ALL},
        [this](UINT) { GenerateRowStatements(nullptr, RowSqlTargetFromKeys(/*ctrl_to_end=*/false), kKindSelect); },
        rows_and_script);
    table.Add(
        {ID_GENERATE_INSERT},
        [this](UINT) { GenerateRowStatements(nullptr, RowSqlTargetFromKeys(/*ctrl_to_end=*/false), kKindInsert); },
        rows_and_script);
    table.Add(
        {ID_GENERATE_DELETE}, [this](UINT) { GenerateKeyedStatements(kKindDelete); }, rows_and_script);
    table.Add(
        {ID_GENERATE_WHERE_IN}, [this](UINT) { GenerateWhereIn(); }, rows_and_script);
    table.Add(
        {ID_GENERATE_ORDER_BY, ID_GENERATE_GROUP_BY}, [this](UINT id) { GenerateColumnList(id); }, rows_and_script);
    // UPDATE reads the table's unique key from the server.
    table.Add(
        {ID_GENERATE_UPDATE}, [this](UINT) { GenerateKeyedStatements(kKindUpdate); },
        [this](UINT, SCommandState& state) {
            // The connection check is silent here, because a state request must not bring up a
            // message; the command itself checks again and tells the user.
            state.enabled = HasRowSqlSource(/*rows_needed=*/true) && m_frame.GetActiveScriptView() != nullptr &&
                            m_frame.CheckConnected(/*silent=*/true);
            return true;
        });
    // The columns make the table; rows are not needed.
    table.Add(
        {ID_GENERATE_CREATE_TABLE}, [this](UINT) { GenerateCreateTable(); },
        [this](UINT, SCommandState& state) {
            state.enabled = HasRowSqlSource(/*rows_needed=*/false) && m_frame.GetActiveScriptView() != nullptr;
            return true;
        });
    table.Add(
        {ID_RESULT_TO_FILE_INSERT}, [this](UINT) { ExportResultInsertsFromDialog(); },
        [this](UINT, SCommandState& state) {
            state.enabled = HasRowSqlSource(/*rows_needed=*/true);
            return true;
        });
    table.AddRange(
        ID_CHILD_PARENT_ROWS_FIRST, ID_CHILD_PARENT_ROWS_LAST, [this](UINT id) { RunChildParentRows(id); },
        [this](UINT id, SCommandState& state) {
            // The range starts at the first id, so the subtraction cannot wrap below zero. An id
            // past the end of the list is disabled and shows the text for no references.
            const std::size_t index = id - static_cast<UINT>(ID_CHILD_PARENT_ROWS_FIRST);
            state.enabled = index < m_related_rows.size() && m_frame.CheckConnected(/*silent=*/true);
            state.text =
                index < m_related_rows.size() ? m_related_rows[index].caption : CString(LangText(u"NoReferences"));
            return true;
        });
}
