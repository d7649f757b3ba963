/*
 * Searches the scripts of a connection's database objects for a wildcard text, one asynchronous
 * request at a time. OnStart collects the objects of the checked types and RequestCurrent asks for
 * the first script. Each WM_DB_REQUEST_DONE message then leads to OnRequestDone, which tests the
 * script, records a match and requests the next object. The index of the current object ties a
 * completion to its request, so it may advance only after the result is used. Finish is the common
 * end, whether the list ran out, Stop was pressed or a request could not be started.
 */
#include "windows/db_search_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/text_edit_view.h"
#include "foundation/lang_text.h"
#include "foundation/string_functions.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

namespace {

// Types the search never offers: rules, defaults, types and schemas.
constexpr OBJECT_TYPE kNeverSearchedTypes = 0xD0300;
// These positions must match the order in which OnStart adds the result columns.
constexpr int kResultNameColumn = 0;
constexpr int kResultTypeColumn = 1;

// Bits outside OBJ_TYPE_MASK are dropped before the lookup. The type list and the results both use
// this name, so they read alike.
CString TypeName(OBJECT_TYPE type) {
    CString name = FindObjectTypeInfo(type & OBJ_TYPE_MASK).name;
    name.MakeUpper();
    return name;
}

} // namespace

// Only whether a match exists counts here; the length is required by the call and then ignored.
bool DbSearchMatches(const CString& pattern, const CString& script) {
    int length = 0;
    return WildcardSearch(pattern.GetString(), script.GetString(), /*match_case=*/false, &length) != nullptr;
}

// One static text serves every dialog of the process, so a new dialog opens with the last search.
// OnRequestDone matches against it and not against the edit field, so typing during a search does
// not change the pattern.
CString& CDbSearchDlg::SearchText() {
    static CString text;
    return text;
}

// Without a view the dialog still searches, but the option to write scripts into a window is
// disabled. The widgets are children of the dialog, which deletes them.
CDbSearchDlg::CDbSearchDlg(KConnectionHandler& connection, CTextEditView* view, QWidget* parent)
    : TMessageReceiver<QDialog>(parent), m_connection(connection), m_view(view) {
    setWindowTitle(ToQString(TranslateCaption(u"SearchDBTitle")));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(ToQString(TranslateCaption(u"SearchFor")), this), 0, 0);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QString::number(kDbSearchTextId));
    m_text->setMinimumWidth(320);
    layout->addWidget(m_text, 0, 1);
    m_types = new QListWidget(this);
    m_types->setObjectName(QString::number(kDbSearchTypeListId));
    layout->addWidget(m_types, 1, 0, 1, 2);
    m_to_window = new QCheckBox(ToQString(TranslateCaption(u"ScriptToWindow")), this);
    m_to_window->setObjectName(QString::number(kDbSearchToWindowId));
    m_to_window->setEnabled(view != nullptr);
    layout->addWidget(m_to_window, 2, 0, 1, 2);
    m_current = new QLabel(this);
    m_current->setObjectName(QString::number(kDbSearchCurrentId));
    layout->addWidget(m_current, 3, 0, 1, 2);
    m_counts = new QLabel(this);
    m_counts->setObjectName(QString::number(kDbSearchCountsId));
    layout->addWidget(m_counts, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_start = new QPushButton(ToQString(TranslateCaption(u"Start")), this);
    m_stop_button = new QPushButton(ToQString(TranslateCaption(u"Stop")), this);
    m_stop_button->setObjectName(QString::number(kDbSearchStopId));
    m_close = new QPushButton(ToQString(TranslateCaption(u"Close")), this);
    m_stop_button->setEnabled(false);
    m_start->setDefault(true);
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop_button);
    buttons->addWidget(m_close);
    layout->addLayout(buttons, 5, 0, 1, 2);
    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_stop_button, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(m_close, &QPushButton::clicked, this, [this] { reject(); });

    m_text->setText(ToQString(SearchText()));
    m_text->selectAll();
    FillTypeList();
}

CDbSearchDlg::~CDbSearchDlg() {
    DetachHwnd();
}

void CDbSearchDlg::FillTypeList() {
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (dialect == nullptr) {
        return;
    }
    // A window that never listed its objects has an empty cache: it is read
    // once here, or the search would find nothing to look at.
    const std::shared_ptr<const KObjectSnapshot> objects = m_connection.GetPublishedObjects();
    // Loading is attempted only on an idle connection; a busy one leaves the cache as it is.
    if ((objects == nullptr || objects->IsEmpty()) && m_connection.IsIdle()) {
        try {
            m_connection.LoadObjects(m_connection.GetCurrentDatabase().GetString(), nullptr);
        } catch (const CAsyncDBException&) {
            // Nothing to search; the list of types still shows.
        }
    }
    const DWORD supported = dialect->GetSupportedObjectTypes();
    for (const SObjectTypeInfo& row : OBJECT_TYPE_TABLE) {
        // A type is listed only if it has a mask, is neither excluded nor marked as system, and
        // the dialect supports it.
        if (row.mask == 0 || (row.mask & (kNeverSearchedTypes | OBJ_SYSTEM)) != 0 || (row.mask & supported) == 0) {
            continue;
        }
        auto* item = new QListWidgetItem(ToQString(TypeName(row.mask)), m_types);
        // The mask travels with the item, so OnStart can compare types without parsing the
        // displayed name.
        item->setData(Qt::UserRole, static_cast<uint>(row.mask));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

// ---- A search --------------------------------------------------------------------------------
//
// Idle -> Start -> one asynchronous script request per object, each
// completion searching the script and asking for the next -> idle when the
// last object is done or Stop was pressed.

void CDbSearchDlg::OnStart() {
    if (m_working) {
        return;
    }
    // The entries point into the snapshot held by m_published, so they are dropped before that
    // snapshot is replaced below.
    m_objects.clear();
    SearchText() = FromQString(m_text->text());
    // The objects as the worker published them; the copy stays for the
    // whole search, while the worker may refill its own cache.
    m_published = m_connection.GetPublishedObjects();
    if (m_connection.GetDialect() != nullptr && m_published != nullptr) {
        // Objects are queued type by type in list order, and within a type in snapshot order. With
        // 3 objects of the first checked type and 2 of the second, indexes 0 to 2 hold the first
        // type and 3 to 4 the second.
        for (int row = 0; row < m_types->count(); ++row) {
            const QListWidgetItem* item = m_types->item(row);
            if (item->checkState() != Qt::Checked) {
                continue;
            }
            const OBJECT_TYPE type = item->data(Qt::UserRole).toUInt();
            for (const SDbObject& object : *m_published) {
                if (object.GetObjectType() == type && !object.IsSystem()) {
                    m_objects.push_back(&object);
                }
            }
        }
    }
    // Read once per search: changing the check box while it runs has no effect until the next
    // start.
    m_script_to_window = m_to_window->isChecked() && m_view != nullptr;
    // Returning here, before anything is reset, leaves the dialog idle and the results of an
    // earlier search in place.
    if (m_objects.empty()) {
        return;
    }
    m_connection.SetOwnerWindow(GetHwnd());
    SetWorking(true);
    m_stop = false;
    m_index = 0;
    m_searched = 0;
    m_results.Clear();
    m_results.AddColumn(DSV_TEXT, u"Object Name");
    m_results.AddColumn(DSV_TEXT, u"Object Type");
    m_results.SetSqlText(u"Search Results");
    // If even the first request fails, no completion will arrive to end the search, so it is ended
    // here.
    if (!RequestCurrent()) {
        Finish();
    }
}

// Needs m_index below the size of m_objects. True means that the script will arrive later through
// OnMessage. A refusal and an exception both end in the same error box and false, and the caller
// must then call Finish.
bool CDbSearchDlg::RequestCurrent() {
    try {
        if (m_connection.BuildScript(*m_objects[m_index], kDbSearchScriptFlags, /*layout_flags=*/0)) {
            return true;
        }
    } catch (const CAsyncDBException&) {
    }
    TwMessageBox(this, m_connection.GetResultText(), CString(), MB_ICONERROR);
    return false;
}

LRESULT CDbSearchDlg::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    // Completions that arrive while no search runs, or that carry another connection, are ignored;
    // m_index would not belong to them.
    if (message == WM_DB_REQUEST_DONE && m_working && reinterpret_cast<KConnectionHandler*>(lParam) == &m_connection) {
        OnRequestDone();
    }
    return 0;
}

void CDbSearchDlg::OnRequestDone() {
    const SDbObject& object = *m_objects[m_index];
    // An object whose script fails is reported but does not end the search; it still counts as
    // searched. Only a request that cannot be started ends it early.
    if (m_connection.GetResult()) {
        // This is a reference to the dialect's own text, which serves every object in turn, so
        // matching and inserting come before the next request.
        const CString& script = m_connection.GetDialect()->ScriptText;
        if (DbSearchMatches(SearchText(), script)) {
            const int row = m_results.AddRow();
            m_results.SetText(row, kResultNameColumn, object.name);
            m_results.SetText(row, kResultTypeColumn, TypeName(object.type).GetString());
            if (m_script_to_window) {
                m_view->InsertText(script, INS_CARET_AFTER | INS_EXPAND_TABS);
            }
        }
    } else {
        TwMessageBox(this, m_connection.GetResultText(), CString(), MB_ICONERROR);
    }
    ++m_searched;
    ++m_index;
    // Stop is looked at only here, after the returned script has been searched and counted. With 3
    // objects, the third completion raises m_index to 3 and the search finishes.
    if (!m_stop && m_index < m_objects.size()) {
        if (!RequestCurrent()) {
            Finish();
            return;
        }
        CString current = LangText(u"Searching:");
        current += u" ";
        // The label names the object just requested, while the counts cover those already
        // returned: after the first of 5 they show 1 searched.
        current += m_objects[m_index]->name;
        m_current->setText(ToQString(current));
        CString counts;
        counts.Format(u"%s: %d %s: %d", LangText(u"ObjectsSearched"), m_searched, LangText(u"MatchesFound"),
                      m_results.GetRowCount());
        m_counts->setText(ToQString(counts));
        return;
    }
    Finish();
}

// The counts are written once more because the last completion does not pass through the progress
// update in OnRequestDone.
void CDbSearchDlg::Finish() {
    SetWorking(false);
    m_current->clear();
    CString counts;
    counts.Format(u"%s: %d %s: %d", LangText(u"ObjectsSearched"), m_searched, LangText(u"MatchesFound"),
                  m_results.GetRowCount());
    m_counts->setText(ToQString(counts));
}

// Start and Close are enabled exactly when Stop is not. The flag also decides whether OnMessage
// accepts completions.
void CDbSearchDlg::SetWorking(bool working) {
    m_working = working;
    m_start->setEnabled(!working);
    m_close->setEnabled(!working);
    m_stop_button->setEnabled(working);
}

// Only leaves a mark; the request under way is not cancelled, and its completion ends the search.
void CDbSearchDlg::OnStop() {
    m_stop = true;
}

void CDbSearchDlg::reject() {
    // Escape or the window's close button during a search asks it to stop;
    // the dialog closes when the running request has come back.
    if (m_working) {
        m_stop = true;
        return;
    }
    QDialog::reject();
}
