/*
 * Fills the property pages: each one sends a request through the connection handler and shows the
 * answer as a list, a source text or a grid. InitPage drives this: the subclass makes its widget
 * in CreateControl, then RunRequest calls its Fill with the handler and object from
 * GetObjectTransfer. Fill makes the handler synchronous, runs the request and reads the answer at
 * once; free functions turn result sets into rows or a report. When Fill returns false or throws a
 * database exception, ShowFailure replaces the widget with a text.
 */
#include "windows/object_property_pages.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/catalog_operations.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "editor/text_buffer.h"
#include "foundation/lang_text.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_case.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

namespace {

// Index layout columns the constraints page reads beyond the generic ones.
constexpr int kIndexClusteredColumn = 3;
constexpr int kIndexGeneratedColumn = 5;
constexpr int kIndexColumnsColumn = 6;

// The permission page's privilege columns, in list order from column 1.
constexpr const char16_t* kPrivilegeColumns[] = {u"SELECT", u"UPDATE", u"DELETE", u"INSERT", u"EXECUTE"};

CString Text(SDBDataSet& data_set, int row, int column) {
    // An answer may have fewer columns than the page asks for; a missing one reads as empty text.
    if (column >= data_set.GetColumnCount()) {
        return CString();
    }
    return CString(data_set.GetValueText(row, column));
}

int Int(SDBDataSet& data_set, int row, int column) {
    // A missing column reads as 0. For column flags that means no bit set, so the page shows "Yes"
    // under Nullable and nothing under Identity.
    if (column >= data_set.GetColumnCount()) {
        return 0;
    }
    return data_set.GetIntOrZero(row, column);
}

// Column titles: the caption of each key, without the mnemonic marks a key
// shared with a menu item carries.
std::vector<CString> Titles(std::initializer_list<const char16_t*> keys) {
    std::vector<CString> titles;
    for (const char16_t* key : keys) {
        CString title = TranslateCaption(key);
        title.Replace(u"&", u"");
        titles.push_back(title);
    }
    return titles;
}

// The list column (1 to 5) of a privilege; 0 for one the page does not show.
int PrivilegeColumn(const CString& privilege) {
    // Counting starts at 1 because column 0 holds the user, which leaves 0 free to mean no match.
    // "delete" in any letter case gives 3. The order of kPrivilegeColumns must match the titles in
    // TablePermissionRows.
    int column = 1;
    for (const char16_t* name : kPrivilegeColumns) {
        if (CompareNoCase(privilege.GetString(), name) == 0) {
            return column;
        }
        ++column;
    }
    return 0;
}

} // namespace

// ---- Rows of the pages --------------------------------------------------------------------------

SPropertyRows TableColumnRows(SDBDataSet& columns) {
    SPropertyRows rows;
    rows.titles = Titles(
        {u"Column Name", u"Data Type", u"Nullable", u"Identity", u"Default", u"Bound Default", u"Check", u"Rule"});
    for (int row = 0; row < columns.GetRowCount(); ++row) {
        // The flag marks NOT NULL while the title asks for Nullable, so a set bit gives "No". The
        // cells below must keep the order of the titles.
        const int flags = Int(columns, row, COLDESC_FLAGS);
        rows.rows.push_back({Text(columns, row, COLDESC_NAME), Text(columns, row, COLDESC_DDL_TYPE),
                             CString((flags & COLUMN_FLAG_NOT_NULL) != 0 ? u"No" : u"Yes"),
                             CString((flags & COLUMN_FLAG_IDENTITY) != 0 ? u"Yes" : u""),
                             Text(columns, row, COLDESC_DEFAULT), Text(columns, row, COLDESC_DEFAULT_NAME),
                             Text(columns, row, COLDESC_CHECKS), Text(columns, row, COLDESC_RULE)});
    }
    return rows;
}

SPropertyRows TableIndexRows(SDBDataSet& indexes) {
    SPropertyRows rows;
    rows.titles = Titles({u"Name", u"Type", u"Clustered", u"Unique", u"Generated", u"Columns"});
    for (int row = 0; row < indexes.GetRowCount(); ++row) {
        // Clustered and Unique are shown as the text the answer holds; only Generated is read as a
        // number, where a nonzero value becomes "YES" and zero stays blank.
        rows.rows.push_back({Text(indexes, row, INDEX_NAME), Text(indexes, row, INDEX_KIND),
                             Text(indexes, row, kIndexClusteredColumn), Text(indexes, row, INDEX_UNIQUE),
                             CString(Int(indexes, row, kIndexGeneratedColumn) != 0 ? u"YES" : u""),
                             Text(indexes, row, kIndexColumnsColumn)});
    }
    return rows;
}

// Turns one answer row per privilege into one list row per user. SELECT and DELETE rows for the
// same user end up in one row with columns 1 and 3 filled. Users keep the order in which they
// first appear.
SPropertyRows TablePermissionRows(SDBDataSet& permissions) {
    SPropertyRows rows;
    rows.titles = Titles({u"User", u"Select", u"Update", u"Delete", u"Insert", u"Execute"});
    for (int row = 0; row < permissions.GetRowCount(); ++row) {
        const int column = PrivilegeColumn(Text(permissions, row, PERM_ACTION));
        // Skipped before the user is looked up, so a user with only such privileges gets no row.
        if (column == 0) {
            continue;
        }
        const CString user = Text(permissions, row, PERM_GRANTEE);
        // User names that differ only in letter case share a row, under the spelling met first.
        auto found = std::find_if(rows.rows.begin(), rows.rows.end(), [&user](const std::vector<CString>& cells) {
            return CompareNoCase(cells[0].GetString(), user.GetString()) == 0;
        });
        if (found == rows.rows.end()) {
            // Makes a row of six empty cells, one per title, so a privilege column from 1 to 5 is
            // always in range.
            rows.rows.emplace_back(rows.titles.size());
            rows.rows.back()[0] = user;
            // Growing the vector invalidates the iterator from the search, so it is taken again.
            found = rows.rows.end() - 1;
        }
        // A kind of "Grant" with the columns "id, name" becomes "Grant (id, name)"; without
        // columns the kind stands alone. A later row for the same user and privilege replaces the
        // cell.
        CString cell = Text(permissions, row, PERM_KIND);
        const CString grant_columns = Text(permissions, row, PERM_COLUMNS);
        if (!grant_columns.IsEmpty()) {
            cell += u" (";
            cell += grant_columns;
            cell += u")";
        }
        (*found)[column] = cell;
    }
    return rows;
}

void BuildDependencyReport(SDBDataSet& dependencies, KReportGrid& report) {
    const int columns = dependencies.GetColumnCount();
    report.Reset(columns);
    // With no columns there is nothing to span: the title's columns - 1 would be -1. The report
    // stays as Reset left it.
    if (columns == 0) {
        return;
    }
    const SCellFormat* header = KCellStyleRegistry::Instance().FindStyle(u"Header1");
    // The title takes row 0 across the full width. With three columns the third argument is 2,
    // while the single cells below pass 0.
    report.AddCell(0, 0, columns - 1, LangText(u"Object Dependencies"), header);
    for (int row = 0; row < dependencies.GetRowCount(); ++row) {
        report.AddRow();
        // The index is read back after AddRow, so the data rows follow the title.
        const int report_row = report.GetRowCount() - 1;
        for (int column = 0; column < columns; ++column) {
            report.AddCell(report_row, column, 0, dependencies.GetValueText(row, column), nullptr);
        }
    }
}

// ---- Page base ----------------------------------------------------------------------------------

CPropertyPageBase::CPropertyPageBase(QWidget* parent) : CDlgBase(parent, Qt::Widget) {
}

CPropertyPageBase::~CPropertyPageBase() = default;

// Called by the owner after construction, not from the constructor, because CreateControl and Fill
// are virtual and a base constructor would not reach the subclass. The page needs its final
// rectangle by then.
void CPropertyPageBase::InitPage() {
    m_control = CreateControl();
    m_control->setGeometry(rect());
    InitDialog();
    AddAnchorAllSides(m_control);
    SetGripper(false);
    const SObjectTransfer& transfer = GetObjectTransfer();
    // Without a handler no request is sent, but the control already exists, which ShowFailure
    // needs.
    if (transfer.handler == nullptr) {
        ShowFailure(CString(u"No connection."));
        return;
    }
    RunRequest(*transfer.handler, transfer.object);
}

bool CPropertyPageBase::RunRequest(KConnectionHandler& handler, const SDbObject& object) {
    bool filled = false;
    // Both exceptions are treated like a false result, and the text comes from the handler instead
    // of the exception. Exceptions of other types pass through.
    try {
        filled = Fill(handler, object);
    } catch (const CAsyncDBException&) {
        filled = false;
    } catch (const DBException&) {
        filled = false;
    }
    if (!filled) {
        // A page reads with several requests: after the user stopped one the
        // server did not answer, the next is refused as the session is still
        // busy, and that refusal's text would hide what happened.
        ShowFailure(handler.IsStoppedRequestRunning() ? CString(LangText(u"ServerWaitGivenUp"))
                                                      : handler.GetResultText());
    }
    return filled;
}

void CPropertyPageBase::reject() {
    // A page is a dialog itself, so a plain reject would hide just the page and leave the window
    // open. The request goes to the top-level window instead; the test against this prevents
    // endless recursion when the page is that window.
    auto* dialog = qobject_cast<QDialog*>(window());
    if (dialog != nullptr && dialog != this) {
        dialog->reject();
    }
}

void CPropertyPageBase::ShowFailure(const CString& text) {
    m_failure_text = text;
    m_failure_text.Trim();
    // Trimming comes first so that a text of blanks alone also gets the general message.
    if (m_failure_text.IsEmpty()) {
        m_failure_text = u"The request failed.";
    }
    // The control is hidden, not deleted, since subclasses keep their own pointers to it.
    m_control->hide();
    m_failure_label = new QLabel(ToQString(m_failure_text), this);
    m_failure_label->setWordWrap(true);
    m_failure_label->setAlignment(Qt::AlignCenter);
    m_failure_label->setGeometry(rect());
    m_failure_label->show();
    AddAnchorAllSides(m_failure_label);
    // Comes last, when the label is in place; the label keeps the reason readable after the box is
    // closed.
    TwMessageBox(this, m_failure_text, CString(), MB_OK | MB_ICONERROR);
}

// ---- List pages ----------------------------------------------------------------------------------

CPropertyListPage::CPropertyListPage(QWidget* parent) : CPropertyPageBase(parent) {
}

QWidget* CPropertyListPage::CreateControl() {
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(kPageListViewId));
    m_list->setRootIsDecorated(false);
    // Lets the view measure one row instead of each; it holds only while all rows have the same
    // height.
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    return m_list;
}

void CPropertyListPage::ShowRows(const SPropertyRows& rows) {
    QStringList titles;
    for (const CString& title : rows.titles) {
        titles << ToQString(title);
    }
    // Removes the rows but not the header, which is set separately below.
    m_list->clear();
    m_list->setColumnCount(titles.size());
    m_list->setHeaderLabels(titles);
    QList<QTreeWidgetItem*> items;
    for (const std::vector<CString>& cells : rows.rows) {
        QStringList texts;
        for (const CString& cell : cells) {
            texts << ToQString(cell);
        }
        items << new QTreeWidgetItem(texts);
    }
    // The rows are added in one call, so the view updates once, and the list takes ownership of
    // them.
    m_list->addTopLevelItems(items);
    // Widths depend on the contents, so this must follow the adding of the rows.
    for (int column = 0; column < m_list->columnCount(); ++column) {
        m_list->resizeColumnToContents(column);
    }
}

bool DlgPage_TableColumns::Fill(KConnectionHandler& handler, const SDbObject& object) {
    // The result set is read right after the call below, so the request has to be finished when
    // that call returns.
    handler.SetSynchronous();
    if (!handler.RunCatalogOperation(object, OP_COLUMNS)) {
        return false;
    }
    // An answer without rows is still a success: the list then shows its titles alone.
    ShowRows(TableColumnRows(handler.GetResultSet()));
    return true;
}

bool DlgPage_TableIndexes::Fill(KConnectionHandler& handler, const SDbObject& object) {
    handler.SetSynchronous();
    if (!handler.RunCatalogOperation(object, OP_INDEX_LAYOUT)) {
        return false;
    }
    // The cells are copied into strings here, so the list does not depend on the handler's result
    // set when the next page uses the same handler.
    ShowRows(TableIndexRows(handler.GetResultSet()));
    return true;
}

bool DlgPage_TablePermissions::Fill(KConnectionHandler& handler, const SDbObject& object) {
    handler.SetSynchronous();
    // A false result leads RunRequest to show the failure text in place of the list.
    if (!handler.RunCatalogOperation(object, OP_PERMISSIONS)) {
        return false;
    }
    ShowRows(TablePermissionRows(handler.GetResultSet()));
    return true;
}

// ---- Source page -----------------------------------------------------------------------------------

CDlg_ObjectPropertiesSource::CDlg_ObjectPropertiesSource(QWidget* parent, OBJECT_TYPE shown_type)
    : CPropertyPageBase(parent), m_shown_type(shown_type) {
}

QWidget* CDlg_ObjectPropertiesSource::CreateControl() {
    m_view = new CEditObjView(this);
    m_view->setObjectName(QString::number(kPageSourceViewId));
    m_view->setFrameShape(QFrame::StyledPanel);
    if (KConnectionHandler* handler = GetObjectTransfer().handler) {
        // The callback asks the handler for its dialect at each call and keeps no dialect pointer.
        // It holds the handler's address, so the handler must outlive the callback.
        m_view->SetConnection(handler, [handler] { return handler->GetDialect(); });
    }
    m_view->OnSettingsChanged(1);
    m_view->ConnectBuffer();
    return m_view;
}

bool CDlg_ObjectPropertiesSource::Fill(KConnectionHandler& handler, const SDbObject& object) {
    // Works on a copy: the transfer object is shared, and a package's Header and Body pages both
    // start from it.
    SDbObject shown = object;
    // For a package, the Body page finds a different type, so it switches the type and drops flags
    // that belonged to the original object. The Header page finds its own type and keeps them. A
    // shown type of 0 leaves the object as it is.
    if (m_shown_type != 0 && shown.GetObjectType() != m_shown_type) {
        shown.type = m_shown_type;
        shown.flags = 0;
    }
    handler.SetSynchronous();
    if (!handler.BuildScript(shown, kSourcePageScriptFlags, /*layout_flags=*/0)) {
        return false;
    }
    CSQLScriptor* dialect = handler.GetDialect();
    if (dialect != nullptr) {
        m_view->InsertText(dialect->ScriptText, INS_NO_UNDO);
        // Inserting the script counts as an edit, so the mark is cleared to keep the loaded text
        // from looking changed by the user.
        m_view->GetTextBuffer()->SetModified(false);
    }
    return true;
}

// ---- Dependencies page ------------------------------------------------------------------------------

CDlg_ObjectDependencies::CDlg_ObjectDependencies(QWidget* parent)
    : CPropertyPageBase(parent), m_grid_events(this, &CDlg_ObjectDependencies::OnGridEvent) {
}

CDlg_ObjectDependencies::~CDlg_ObjectDependencies() {
    // The grid goes with the page's children, after the report: it must not
    // paint from it meanwhile.
    if (m_grid != nullptr) {
        m_grid->SetDataSource(nullptr, /*auto_fit=*/false);
    }
}

QWidget* CDlg_ObjectDependencies::CreateControl() {
    auto* placeholder = new QWidget(this);
    placeholder->setObjectName(QString::number(kGridPlaceholderId));
    placeholder->setGeometry(rect());
    m_grid = new CGridWnd(this);
    m_grid->CreateInDialog(this);
    m_grid->SetStyleFlags(kGridRowHeader, /*on=*/false);
    // Key presses in grid cells reach OnGridEvent through this subscription.
    m_grid->GetListeners().Subscribe(&m_grid_events);
    RejectOnEscape(m_grid);
    return m_grid;
}

bool CDlg_ObjectDependencies::Fill(KConnectionHandler& handler, const SDbObject& object) {
    handler.SetSynchronous();
    if (!handler.RunCatalogOperation(object, OP_DEPENDENCIES)) {
        return false;
    }
    // The report is a member because the grid is given its address and goes on reading from it
    // after Fill returns. It is filled before the grid gets it, so that auto-fit sees the finished
    // rows.
    BuildDependencyReport(handler.GetResultSet(), m_report);
    m_grid->SetDataSource(&m_report, /*auto_fit=*/true);
    return true;
}

bool CDlg_ObjectDependencies::OnGridEvent(const KGuiEvent& event) {
    // Every other event is left unhandled for the grid and its other listeners.
    if (event.code != kGridEventCellKey || event.value != VK_ESCAPE) {
        return false;
    }
    event.handled = true;
    // Goes through the page's reject to the surrounding dialog. CDlg_ObjectProperties deletes
    // itself with deleteLater, so the grid still exists when this handler returns to it.
    reject();
    return true;
}
