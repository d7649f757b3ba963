#include "windows/compare_panes.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/connection_requests.h"
#include "dialects/catalog_operations.h"
#include "dialects/sql_scriptor.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/lang_text.h"
#include "foundation/string_functions.h"
#include "grid/wait_cursor.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/server_wait.h"
#include "windows/diff/diff_data.h"
#include "windows/diff/diff_text.h"
#include "windows/object_properties_dlg.h"

namespace {

// File names are read up to this many characters, as the edits hold them.
constexpr int kFileNameLength = 255;

QString Caption(const char16_t* key) {
    return ToQString(TranslateCaption(key));
}

// A label's text: the caption without its access-key marks.
QString LabelText(const char16_t* key) {
    return Caption(key).remove(QLatin1Char('&'));
}

template <class TWidget> TWidget* Named(TWidget* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// One side of a pane with its own connection: the side's group, its
// Connect button and server text in the first row, `body` under them across
// both columns.
struct SSideControls {
    QGroupBox* group;
    QPushButton* connect;
    QLabel* server;
};
SSideControls BuildSide(QWidget* pane, int side, QWidget* body) {
    static const struct {
        const char16_t* group;
        int connect;
        int server;
    } kSides[] = {
        {u"RefDataSource", kCompareRefConnectId, kCompareRefServerId},
        {u"TargetDataSource", kCompareTargetConnectId, kCompareTargetServerId},
    };
    auto* group = new QGroupBox(Caption(kSides[side].group), pane);
    auto* inner = new QGridLayout(group);
    auto* connect = Named(new QPushButton(Caption(u"Connect"), group), kSides[side].connect);
    auto* server = Named(new QLabel(group), kSides[side].server);
    inner->addWidget(connect, 0, 0);
    inner->addWidget(server, 0, 1);
    inner->addWidget(body, 1, 0, 1, 2);
    inner->setColumnStretch(1, 1);
    return {group, connect, server};
}

CString ReadFileName(const QLineEdit* edit) {
    return FromQString(edit->text().left(kFileNameLength).trimmed());
}

// "server, database" or "server" of a connected side.
CString ServerText(KConnectionHandler& connection, bool with_database) {
    CString text = connection.GetServer();
    if (with_database) {
        text += u", ";
        text += connection.GetCurrentDatabase();
    }
    return text;
}

CString TypeName(OBJECT_TYPE type) {
    CString name = FindObjectTypeInfo(type & OBJ_TYPE_MASK).name;
    name.MakeUpper();
    return name;
}

// The folder either browse button used last, for the program's run.
CString& LastBrowseFolder() {
    static CString folder;
    return folder;
}

// How long a closing pane lets an idle connection say goodbye to its server.
constexpr DWORD kCloseWaitMs = 1000;
// How often a side looks whether a stopped switch has ended.
constexpr int kStoppedSwitchWatchMs = 200;

// The connections end before their pane: no completion may reach it. A
// request still with its server is not waited for (the server may be
// silent for as long as it likes): its worker is let go to end on its own.
void EndConnections(std::unique_ptr<KConnectionHandler> (&connections)[2]) {
    for (auto& connection : connections) {
        connection->SetOwnerWindow(nullptr);
        connection->Stop(/*keep_command=*/false, connection->IsBusy() ? 0 : kCloseWaitMs);
    }
}

// Stops a side before it connects again, unless a run still uses it: then
// the user is told and nothing changes.
bool StopForReconnect(QWidget* pane, KConnectionHandler& connection, bool running) {
    if (running) {
        TwMessageBox(pane, LangText(u"QueryIsRunning"), CString(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    const KWaitCursor wait;
    // A request a stopped run left with a silent server is not waited for.
    connection.Stop(/*keep_command=*/false, connection.IsBusy() ? 0 : kStopWaitMs);
    return true;
}

} // namespace

// ---- Files -------------------------------------------------------------------------------------

CCompareFilesDlg::CCompareFilesDlg(const SCompareHost& host, QWidget* parent) : QWidget(parent), m_host(host) {
    setObjectName(QString::number(IDD_COMPARE_FILES));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    m_left = Named(new QLineEdit(this), kCompareLeftFileId);
    m_right = Named(new QLineEdit(this), kCompareRightFileId);
    auto* left_browse = Named(new QPushButton(QStringLiteral("..."), this), kCompareLeftBrowseId);
    auto* right_browse = Named(new QPushButton(QStringLiteral("..."), this), kCompareRightBrowseId);
    for (QLineEdit* edit : {m_left, m_right}) {
        edit->setMaxLength(kFileNameLength);
    }
    layout->addWidget(new QLabel(LabelText(u"CompareFiles"), this), 0, 0);
    layout->addWidget(m_left, 0, 1);
    layout->addWidget(left_browse, 0, 2);
    layout->addWidget(new QLabel(LabelText(u"CompareFiles"), this), 0, 3);
    layout->addWidget(m_right, 0, 4);
    layout->addWidget(right_browse, 0, 5);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(4, 1);
    connect(left_browse, &QPushButton::clicked, this, [this] { Browse(m_left); });
    connect(right_browse, &QPushButton::clicked, this, [this] { Browse(m_right); });
}

void CCompareFilesDlg::Browse(QLineEdit* edit) {
    const CString filter = m_host.script_file_filter ? m_host.script_file_filter() : CString();
    const CString name = ReadFileName(edit);
    KFileDialog dialog(/*open=*/true, u"sql", name.GetString(), filter.GetString(), this);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!LastBrowseFolder().IsEmpty()) {
        dialog.setDirectory(ToQString(LastBrowseFolder()));
    }
    if (dialog.Run() != QDialog::Accepted) {
        return;
    }
    const CString path = dialog.GetPathName();
    if (path.IsEmpty()) {
        return;
    }
    edit->setText(ToQString(path));
    LastBrowseFolder() = FromQString(QFileInfo(ToQString(path)).absolutePath());
}

bool CCompareFilesDlg::CanRunDiff() const {
    return !m_left->text().trimmed().isEmpty() && !m_right->text().trimmed().isEmpty();
}

bool CCompareFilesDlg::TakeFileNames(CString& left, CString& right) {
    left = ReadFileName(m_left);
    right = ReadFileName(m_right);
    if (left.IsEmpty() || right.IsEmpty()) {
        TwMessageBox(this, LangText(u"File name can not be blank"), CString(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

// ---- Data --------------------------------------------------------------------------------------

CDataCompareDlg::CDataCompareDlg(const SCompareHost& host, QWidget* parent)
    : TMessageReceiver<QWidget>(parent), m_host(host) {
    setObjectName(QString::number(IDD_DATA_COMPARE));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    const int kQueryIds[] = {kCompareRefQueryId, kCompareTargetQueryId};
    for (int side = 0; side < 2; ++side) {
        m_connections[side] = std::make_unique<KConnectionHandler>();
        m_connections[side]->SetCreatesMissingFile(false);
        m_queries[side] = Named(new QPlainTextEdit(this), kQueryIds[side]);
        m_queries[side]->setEnabled(false);
        m_queries[side]->setMaximumHeight(90);
        const SSideControls controls = BuildSide(this, side, m_queries[side]);
        m_connect[side] = controls.connect;
        m_servers[side] = controls.server;
        layout->addWidget(controls.group, 0, side);
        connect(m_connect[side], &QPushButton::clicked, this, [this, side] { Connect(side); });
    }
}

CDataCompareDlg::~CDataCompareDlg() {
    EndConnections(m_connections);
}

void CDataCompareDlg::Connect(int side) {
    KConnectionHandler& connection = *m_connections[side];
    // Reconnecting would end the side's query without its completion.
    if (!StopForReconnect(this, connection, m_running)) {
        return;
    }
    m_servers[side]->clear();
    m_queries[side]->setEnabled(false);
    if (!m_host.connect || !m_host.connect(connection, this)) {
        return;
    }
    m_queries[side]->setEnabled(true);
    m_servers[side]->setText(ToQString(ServerText(connection, /*with_database=*/true)));
}

bool CDataCompareDlg::CanRunDiff() const {
    for (int side = 0; side < 2; ++side) {
        if (!m_queries[side]->isEnabled() || m_queries[side]->toPlainText().isEmpty()) {
            return false;
        }
    }
    return true;
}

// A run: Run posts both queries, each fetching its first block -> each
// block's completion asks for that side's next block at once and then
// appends and hashes the rows it brought, so the side's connection fetches
// while the window hashes -> a side's last block ends the side; its failure
// fails the run and cancels the other side -> both ended: `done`.
//
// A side whose rows are no longer wanted before its last block (Stop, the
// other side's failure, the row limit reached) closes its statement rather
// than leave it open on its connection (an open read holds a lock on a file
// database): it asks for the next block with a cancel on its way, again
// until the connection says no more rows are pending.
bool CDataCompareDlg::Run(CDiffData& left, CDiffData& right, std::function<void(bool fetched)> done) {
    const char16_t* const kLoginFirst[] = {u"Login to reference database first", u"Login to target database first"};
    const char16_t* const kEnterQuery[] = {u"Enter Reference Query text", u"Enter Target Query text"};
    if (m_running) {
        return false;
    }
    left.Clear();
    right.Clear();
    for (int side = 0; side < 2; ++side) {
        if (!m_queries[side]->isEnabled()) {
            TwMessageBox(this, LangText(kLoginFirst[side]), CString(), MB_OK | MB_ICONINFORMATION);
            return false;
        }
        if (m_queries[side]->toPlainText().isEmpty()) {
            TwMessageBox(this, LangText(kEnterQuery[side]), CString(), MB_OK | MB_ICONINFORMATION);
            m_queries[side]->setFocus();
            return false;
        }
    }
    m_targets[0] = &left;
    m_targets[1] = &right;
    m_running = true;
    m_stopped = false;
    m_error.Empty();
    m_done = std::move(done);
    for (int side = 0; side < 2; ++side) {
        KConnectionHandler& connection = *m_connections[side];
        const CSQLScriptor* dialect = connection.GetDialect();
        m_row_limits[side] = dialect != nullptr ? dialect->RowLimit.load() : 0;
        m_ending[side] = false;
        // The connection's set and m_blocks trade their storage block after
        // block; kept, it is filled again instead of mapped afresh. (A busy
        // connection refuses the query below.)
        if (!connection.IsBusy()) {
            connection.GetResultSet().SetKeepStorage(true);
        }
    }
    for (int side = 0; side < 2; ++side) {
        KConnectionHandler& connection = *m_connections[side];
        const CString query = FromQString(m_queries[side]->toPlainText());
        connection.SetOwnerWindow(GetHwnd());
        try {
            m_pending[side] = connection.Execute(query.GetString(), kFetchModeBlocks);
        } catch (const CAsyncDBException&) {
            m_pending[side] = false;
        } catch (const DBException&) {
            m_pending[side] = false;
        }
        if (!m_pending[side]) {
            // Refused: the other side need not finish.
            Fail(connection.GetResultText());
            break;
        }
    }
    if (!m_pending[0] && !m_pending[1]) {
        // Nothing was posted: the run ends here, as after both completions.
        Finish();
    }
    return true;
}

void CDataCompareDlg::Stop() {
    if (!m_running) {
        return;
    }
    m_stopped = true;
    for (int side = 0; side < 2; ++side) {
        if (m_pending[side]) {
            m_connections[side]->Cancel();
        }
    }
}

void CDataCompareDlg::Fail(const CString& error) {
    if (!m_error.IsEmpty() || m_stopped) {
        return;
    }
    m_error = error;
    // The other side's rows are of no use now.
    Stop();
    m_stopped = false;
}

LRESULT CDataCompareDlg::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    if (message != WM_DB_REQUEST_DONE || !m_running) {
        return 0;
    }
    for (int side = 0; side < 2; ++side) {
        if (reinterpret_cast<KConnectionHandler*>(lParam) == m_connections[side].get() && m_pending[side]) {
            OnBlockDone(side);
            break;
        }
    }
    return 0;
}

void CDataCompareDlg::RequestBlock(int side, bool end) {
    KConnectionHandler& connection = *m_connections[side];
    try {
        m_pending[side] = connection.FetchMore();
    } catch (const CAsyncDBException&) {
        m_pending[side] = false;
    } catch (const DBException&) {
        m_pending[side] = false;
    }
    if (!m_pending[side]) {
        if (!end) {
            Fail(connection.GetResultText());
        }
        return;
    }
    if (end) {
        connection.Cancel();
    }
}

void CDataCompareDlg::OnBlockDone(int side) {
    m_pending[side] = false;
    KConnectionHandler& connection = *m_connections[side];
    const bool wanted = m_error.IsEmpty() && !m_stopped && !m_ending[side];
    if (!connection.GetResult()) {
        // A cancelled block of a side that was ending closed its statement.
        if (wanted) {
            Fail(connection.GetResultText());
        }
    } else if (!wanted) {
        if (connection.IsMorePending()) {
            RequestBlock(side, /*end=*/true);
        }
    } else {
        // Taken out before the next request, which empties the connection's set.
        m_blocks[side].Swap(connection.GetResultSet());
        CDiffData& target = *m_targets[side];
        const int limit = m_row_limits[side];
        const bool full = limit > 0 && target.GetDataSet().GetRowCount() + m_blocks[side].GetRowCount() >= limit;
        if (connection.IsMorePending()) {
            m_ending[side] = full;
            RequestBlock(side, /*end=*/full);
        }
        if (m_error.IsEmpty()) {
            target.AppendRows(m_blocks[side], limit);
        }
    }
    if (m_pending[0] || m_pending[1]) {
        return;
    }
    Finish();
}

void CDataCompareDlg::Finish() {
    for (int side = 0; side < 2; ++side) {
        if (!m_connections[side]->IsBusy()) {
            SDBDataSet& fetched_rows = m_connections[side]->GetResultSet();
            fetched_rows.SetKeepStorage(false);
            fetched_rows.Clear();
        }
        m_blocks[side].Clear();
    }
    const bool fetched = m_error.IsEmpty() && !m_stopped;
    if (!fetched) {
        m_targets[0]->Clear();
        m_targets[1]->Clear();
    }
    const CString error = m_error;
    std::function<void(bool)> done = std::move(m_done);
    m_running = false;
    m_done = nullptr;
    // The window leaves its busy state before the box shows.
    if (done) {
        done(fetched);
    }
    if (!error.IsEmpty()) {
        TwMessageBox(this, error, CString(), MB_OK | MB_ICONERROR);
    }
}

// ---- Schema ------------------------------------------------------------------------------------

CCompareSchemaDlg::CCompareSchemaDlg(const SCompareHost& host, QWidget* parent)
    : TMessageReceiver<QWidget>(parent), m_host(host) {
    setObjectName(QString::number(IDD_COMPARE_SCHEMA));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    const int kDatabaseIds[] = {kCompareRefDatabaseId, kCompareTargetDatabaseId};
    for (int side = 0; side < 2; ++side) {
        m_connections[side] = std::make_unique<KConnectionHandler>();
        m_connections[side]->SetCreatesMissingFile(false);
        m_databases[side] = Named(new QComboBox(this), kDatabaseIds[side]);
        const SSideControls controls = BuildSide(this, side, m_databases[side]);
        m_connect[side] = controls.connect;
        m_servers[side] = controls.server;
        layout->addWidget(controls.group, 0, side);
        connect(m_connect[side], &QPushButton::clicked, this, [this, side] { Connect(side); });
        connect(m_databases[side], &QComboBox::activated, this, [this, side] { OnDatabaseChanged(side); });
    }
    m_types = Named(new QListWidget(this), kCompareTypeListId);
    m_types->setMaximumHeight(90);
    layout->addWidget(m_types, 0, 2);
    m_status = Named(new QLabel(this), kCompareStatusId);
    layout->addWidget(m_status, 1, 0, 1, 3);
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(1, 2);
    layout->setColumnStretch(2, 1);
    m_wait_watch = new QTimer(this);
    m_wait_watch->setInterval(kServerWaitShowAfterMs);
    connect(m_wait_watch, &QTimer::timeout, this, [this] { OnWaitWatch(); });
}

CCompareSchemaDlg::~CCompareSchemaDlg() {
    EndConnections(m_connections);
}

void CCompareSchemaDlg::Connect(int side) {
    KConnectionHandler& connection = *m_connections[side];
    // A run scripts the objects of both connections' caches: reconnecting a
    // side would end its requests and refill the cache under the run.
    if (!StopForReconnect(this, connection, m_running)) {
        return;
    }
    m_servers[side]->clear();
    m_databases[side]->clear();
    if (!m_host.connect || !m_host.connect(connection, this)) {
        return;
    }
    // The object cache holds the chosen database's (schema's) objects only,
    // so the two sides' lists hold what each database has.
    if (CSQLScriptor* dialect = connection.GetDialect()) {
        dialect->ExecFlags &= ~EXEC_LOAD_ALL_SCHEMAS;
    }
    m_servers[side]->setText(ToQString(connection.GetServer()));
    FillDatabases(side);
}

void CCompareSchemaDlg::FillDatabases(int side) {
    KConnectionHandler& connection = *m_connections[side];
    QComboBox& combo = *m_databases[side];
    combo.clear();
    try {
        connection.SetSynchronous();
        connection.RunCatalogOperation(SDbObject(), OP_DATABASES);
    } catch (const CAsyncDBException&) {
        TwMessageBox(this, connection.GetResultText(), CString(), MB_OK | MB_ICONERROR);
        return;
    }
    SDBDataSet& databases = connection.GetResultSet();
    for (int row = 0; row < databases.GetRowCount(); ++row) {
        if (databases.GetColumnCount() > 0 && !databases.IsNull(row, 0)) {
            combo.addItem(ToQString(CString(databases.GetValueText(row, 0))));
        }
    }
    ShowConnectDatabase(side);
    if (combo.count() > 0) {
        const int current = combo.findText(ToQString(connection.GetCurrentDatabase()), Qt::MatchExactly);
        if (current >= 0) {
            combo.setCurrentIndex(current);
        }
    }
    OnDatabaseChanged(side);
}

// Both sides may be on one server, and the list may hold the schemas of the
// database connected to (PostgreSQL) or nothing (a database file): the label
// then names that database (the file) beside the server, so each side shows
// where it is.
void CCompareSchemaDlg::ShowConnectDatabase(int side) {
    KConnectionHandler& connection = *m_connections[side];
    // A file database's connection names no database: it is on its file.
    CString database = connection.GetConnectDatabase();
    if (database.IsEmpty()) {
        database = connection.GetCurrentDatabase();
    }
    CString text = connection.GetServer();
    if (!database.IsEmpty() && m_databases[side]->findText(ToQString(database), Qt::MatchFixedString) < 0) {
        text += u", ";
        text += database;
    }
    m_servers[side]->setText(ToQString(text));
}

void CCompareSchemaDlg::OnDatabaseChanged(int side) {
    KConnectionHandler& connection = *m_connections[side];
    CSQLScriptor* dialect = connection.GetDialect();
    if (dialect == nullptr || connection.IsDisconnected()) {
        return;
    }
    const KWaitCursor wait;
    const CString database = FromQString(m_databases[side]->currentText());
    try {
        if (!database.IsEmpty()) {
            connection.SetCurrentDatabase(database.GetString());
        }
        connection.LoadObjects(connection.GetCurrentDatabase().GetString(), nullptr);
    } catch (const CAsyncDBException&) {
        TwMessageBox(this, connection.GetResultText(), CString(), MB_OK | MB_ICONERROR);
        ShowSessionDatabase(side);
        if (connection.IsBusy()) {
            WatchStoppedSwitch(side);
        }
        return;
    }
    const DWORD supported = dialect->GetSupportedObjectTypes();
    for (const SObjectTypeInfo& row : OBJECT_TYPE_TABLE) {
        if (row.mask == 0 || (row.mask & kCompareNeverOfferedTypes) != 0 || (row.mask & supported) == 0) {
            continue;
        }
        const QString name = ToQString(TypeName(row.mask));
        if (!m_types->findItems(name, Qt::MatchExactly).isEmpty()) {
            continue;
        }
        auto* item = new QListWidgetItem(name, m_types);
        item->setData(Qt::UserRole, static_cast<uint>(row.mask));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void CCompareSchemaDlg::ShowSessionDatabase(int side) {
    QComboBox& combo = *m_databases[side];
    const QString current = ToQString(m_connections[side]->GetCurrentDatabase());
    const QSignalBlocker quiet(&combo);
    // Exactly as the server names it: "sales" and "Sales" are two schemas.
    int index = combo.findText(current, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0 && !current.isEmpty()) {
        combo.addItem(current);
        index = combo.count() - 1;
    }
    combo.setCurrentIndex(index);
}

void CCompareSchemaDlg::WatchStoppedSwitch(int side) {
    m_switch_shown[side] = m_connections[side]->GetCurrentDatabase();
    if (m_switch_watch[side] == nullptr) {
        m_switch_watch[side] = new QTimer(this);
        m_switch_watch[side]->setInterval(kStoppedSwitchWatchMs);
        connect(m_switch_watch[side], &QTimer::timeout, this, [this, side] { OnStoppedSwitchWatch(side); });
    }
    m_switch_watch[side]->start();
}

// The worker learns the session's database as a switch ends, also a stopped
// one: where that is not the one the box showed, the switch was made after
// all, and the side goes there too, its objects with it, before a run
// compares them.
void CCompareSchemaDlg::OnStoppedSwitchWatch(int side) {
    KConnectionHandler& connection = *m_connections[side];
    if (connection.IsBusy()) {
        return;
    }
    m_switch_watch[side]->stop();
    if (connection.IsDisconnected()) {
        return;
    }
    const CString current = connection.GetCurrentDatabase();
    if (current.IsEmpty() || current == m_switch_shown[side]) {
        return;
    }
    ShowSessionDatabase(side);
    CString text;
    text.Format(u"The server has answered the database switch that was stopped, and made it: the session is in %s "
                u"now, and the box shows it.",
                current.GetString());
    m_status->setText(ToQString(text));
    OnDatabaseChanged(side);
}

bool CCompareSchemaDlg::CanRunDiff() const {
    return !m_running && !m_connections[0]->IsBusy() && !m_connections[1]->IsBusy();
}

// ---- A schema run ------------------------------------------------------------------------------
//
// Idle -> Run -> one script request per connection at a time, each
// completion appending the script to its side and asking for that side's
// next object -> both sides done: the two scripts to the runner -> idle.

void CCompareSchemaDlg::Run(IDiffRunner& runner) {
    if (m_running) {
        return;
    }
    for (int side = 0; side < 2; ++side) {
        KConnectionHandler& connection = *m_connections[side];
        m_titles[side] = connection.GetServer();
        m_titles[side] += u" ";
        m_titles[side] += connection.GetCurrentDatabase();
        m_sides[side] = SSide{};
    }
    m_script_flags = kCompareScriptFlags;
    m_app_script_flags = m_host.script_flags ? m_host.script_flags() : 0;
    for (int row = 0; row < m_types->count(); ++row) {
        const QListWidgetItem* item = m_types->item(row);
        if (item->checkState() != Qt::Checked) {
            continue;
        }
        const OBJECT_TYPE type = item->data(Qt::UserRole).toUInt();
        for (int side = 0; side < 2; ++side) {
            KConnectionHandler& connection = *m_connections[side];
            if (connection.GetDialect() == nullptr || connection.IsDisconnected()) {
                continue;
            }
            if (m_sides[side].published == nullptr) {
                m_sides[side].published = connection.GetPublishedObjects();
            }
            if (m_sides[side].published == nullptr) {
                continue;
            }
            for (const SDbObject& object : *m_sides[side].published) {
                // The server's own objects are the same on both sides.
                if (object.GetObjectType() == type && object.flags >= 0 && !object.IsSystem()) {
                    m_sides[side].objects.push_back(&object);
                }
            }
        }
    }
    for (SSide& side : m_sides) {
        std::stable_sort(side.objects.begin(), side.objects.end(), [](const SDbObject* a, const SDbObject* b) {
            // The schema run sorts by owner '.' name, or the name.
            return CompareNoCase(ObjectDisplayName(*a).GetString(), ObjectDisplayName(*b).GetString()) < 0;
        });
    }
    m_runner = &runner;
    m_running = true;
    m_status->clear();
    m_completions = 0;
    m_watched_completions = -1;
    m_wait_watch->start();
    bool asked = false;
    for (int side = 0; side < 2; ++side) {
        m_connections[side]->SetOwnerWindow(GetHwnd());
        if (!m_sides[side].objects.empty()) {
            if (RequestNext(side, m_script_flags | kCompareFirstScriptFlag)) {
                asked = true;
            } else {
                m_sides[side].done = m_sides[side].objects.size();
            }
        }
    }
    if (!asked) {
        // Nothing to script on either side: the run ends as a finished one.
        Finish();
    }
}

bool CCompareSchemaDlg::RequestNext(int side, DWORD flags) {
    SSide& state = m_sides[side];
    KConnectionHandler& connection = *m_connections[side];
    try {
        if (connection.BuildScript(*state.objects[state.done], flags, m_app_script_flags)) {
            return true;
        }
    } catch (const CAsyncDBException&) {
    }
    TwMessageBox(this, connection.GetResultText(), CString(), MB_OK | MB_ICONERROR);
    return false;
}

LRESULT CCompareSchemaDlg::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    if (message != WM_DB_REQUEST_DONE || !m_running) {
        return 0;
    }
    for (int side = 0; side < 2; ++side) {
        if (reinterpret_cast<KConnectionHandler*>(lParam) == m_connections[side].get()) {
            OnRequestDone(side);
            break;
        }
    }
    return 0;
}

void CCompareSchemaDlg::OnRequestDone(int side) {
    ++m_completions;
    SSide& state = m_sides[side];
    KConnectionHandler& connection = *m_connections[side];
    if (state.done >= state.objects.size()) {
        return;
    }
    const SDbObject& object = *state.objects[state.done];
    if (connection.GetResult()) {
        if (CSQLScriptor* dialect = connection.GetDialect()) {
            state.script += dialect->ScriptText;
        }
        const std::size_t total = m_sides[0].objects.size() + m_sides[1].objects.size();
        const std::size_t done = m_sides[0].done + m_sides[1].done + 1;
        const int percent =
            static_cast<int>(std::lround(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
        CString status;
        status.Format(u" (%d%%) %d/%d   Scripted %s %s", percent, static_cast<int>(done), static_cast<int>(total),
                      TypeName(object.type).GetString(), object.name);
        m_status->setText(ToQString(status));
    } else {
        TwMessageBox(this, connection.GetResultText(), CString(), MB_OK | MB_ICONERROR);
    }
    ++state.done;
    // A request refused on the way (said once, by RequestNext) skips the
    // rest of that side: the connection refuses the next object for the
    // same reason.
    if (m_running && state.done < state.objects.size()) {
        if (RequestNext(side, m_script_flags)) {
            return;
        }
        state.done = state.objects.size();
    }
    if (m_sides[0].done >= m_sides[0].objects.size() && m_sides[1].done >= m_sides[1].objects.size()) {
        Finish();
    }
}

// A side's server that leaves its request unanswered for a whole watch
// shows as a wait; the next completion's progress text replaces it.
void CCompareSchemaDlg::OnWaitWatch() {
    if (!m_running) {
        m_wait_watch->stop();
        return;
    }
    if (m_completions != m_watched_completions) {
        m_watched_completions = m_completions;
        return;
    }
    m_status->setText(ToQString(CString(LangText(u"ServerWaiting"))));
}

void CCompareSchemaDlg::Stop() {
    if (!m_running) {
        return;
    }
    m_running = false;
    m_wait_watch->stop();
    for (auto& connection : m_connections) {
        connection->Cancel();
    }
    m_status->setText(QStringLiteral("Stopped: the objects were not compared."));
    IDiffRunner* runner = std::exchange(m_runner, nullptr);
    if (runner != nullptr) {
        runner->OnRunStopped();
    }
}

void CCompareSchemaDlg::Finish() {
    m_wait_watch->stop();
    m_running = false;
    IDiffRunner* runner = m_runner;
    m_runner = nullptr;
    if (runner != nullptr) {
        runner->RunDiff(m_sides[0].script, m_sides[1].script);
    }
}
