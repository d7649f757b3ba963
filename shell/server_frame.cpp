/*
 * Runs the server explorer: trees of servers, one per kind, beside a grid with the result of the
 * node last run. The data word of a tree item steers it: a server holds its kind until login and a
 * connection pointer afterwards, a lower node holds a catalog operation or a marker. Expanding a
 * server logs in and fills its nodes; expanding or selecting a lower node goes through RunNode,
 * whose result reaches the grid by way of m_data. m_connections owns the connections, so items and
 * property dialogs that point at one must be reset or deleted before it goes.
 */
#include "shell/server_frame.h"

#include <QApplication>
#include <QVBoxLayout>

#include <algorithm>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/catalog_operations.h"
#include "dialects/sql_scriptor.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "framework/out_bar_wnd.h"
#include "framework/split_wnd.h"
#include "grid/export/excel_automation.h"
#include "grid/grid_wnd.h"
#include "grid/wait_cursor.h"
#include "platform/core/text_convert.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/generate_script_options_dlg.h"
#include "shell/login_dialog.h"
#include "shell/registered_servers.h"
#include "shell/session_files.h"
#include "shell/tarvon_app.h"
#include "windows/object_properties_dlg.h"
#include "windows/result_view.h"

namespace {

constexpr char16_t kWindowText[] = u"Server Explorer";
// The splitter lays its panes out first at this width or more, so that the
// bar starts at a fifth of a real window rather than of a widget not yet
// placed.
constexpr int kMinimumSplitWidth = 200;

// The fixed nodes under "Security" and "Server Info": text, image, operation.
struct SFixedNode {
    const char16_t* text;
    int image;
    int operation;
};
// The image numbers are positions in the strip ExplorerImages loads. FillServerNode adds a node
// only where the dialect has a query for its operation.
constexpr SFixedNode kSecurityNodes[] = {
    {u"Logins", 27, OP_LOGINS},
    {u"Roles", 25, OP_ROLES},
};
constexpr SFixedNode kServerInfoNode = {u"Server Info", 33, OP_SERVER_INFO};
constexpr SFixedNode kServerInfoNodes[] = {
    {u"Processes", 34, OP_PROCESSES},
    {u"Locks", 26, OP_LOCKS},
    {u"Version", 29, OP_SERVER_VERSION},
    {u"Configuration", 35, OP_SERVER_CONFIG},
};

// The shared image strip as icons, for the bar and the trees.
const std::vector<QIcon>& ExplorerImages() {
    // Built at the first call, since pictures need the running application, and kept until the
    // program ends: the bar is given the address of this vector.
    static const std::vector<QIcon> images = [] {
        std::vector<QIcon> made;
        const int count = ToolbarImageCount();
        for (int index = 0; index < count; ++index) {
            const std::u16string spec = u"S" + Utf8ToUtf16(std::to_string(index));
            const SIconPair* pair = ImageFromSpec(spec);
            // A picture that cannot be had still takes its place as an empty icon; otherwise the
            // later ones would move down and no longer match their image numbers.
            made.push_back(pair != nullptr ? QIcon(pair->icon) : QIcon());
        }
        return made;
    }();
    return images;
}

// A number outside the strip gives an empty icon, so a caller need not check the range.
QIcon ExplorerIcon(int image) {
    const std::vector<QIcon>& images = ExplorerImages();
    return image >= 0 && image < static_cast<int>(images.size()) ? images[static_cast<size_t>(image)] : QIcon();
}

// The test for what a server can show: nodes are left out, or emptied when run, where this is
// false.
bool HasQuery(CSQLScriptor& dialect, int operation) {
    return dialect.GetOperationQuery(operation) != nullptr;
}

// The grid row's text in the named column; empty when there is no such
// column.
CString RowText(VDataSet& data, int row, const char16_t* column) {
    const int index = data.FindColumn(column);
    if (index < 0) {
        return CString();
    }
    SCellFormat format;
    // The format is filled in by the call but not used here; a null text is turned into an empty
    // string.
    const char16_t* text = data.GetCellText(row, index, format);
    return text != nullptr ? CString(text) : CString();
}

} // namespace

// The frame's widget: the main frame routes commands to the active child's
// widget, so the explorer's commands are answered here, by the frame.
class CServerFrmBody : public QWidget, public ICommandTarget {
public:
    // Holds the frame by reference, which is sound because the frame deletes its body in its own
    // destructor.
    explicit CServerFrmBody(CServerFrm& frame) : QWidget(&frame), m_frame(frame) {
    }
    bool OnCommand(UINT id) override {
        return m_frame.OnCommand(id);
    }
    bool OnUpdateCommand(UINT id, SCommandState& state) override {
        return m_frame.OnUpdateCommand(id, state);
    }

private:
    CServerFrm& m_frame;
};

// Builds none of the window's parts. Create does that and can report failure, so it has to be
// called before the frame is used.
CServerFrm::CServerFrm(const SProgramServices& services, QWidget* parent)
    : CMDIChildBaseWnd(parent), m_services(services), m_grid_events(this, &CServerFrm::OnGridEvent) {
}

// Takes things down in order of dependence: the grid lets go of this frame's members, the property
// dialogs go, then the trees, and the connections they all point at come last.
CServerFrm::~CServerFrm() {
    SaveWindowPlacement(GetWidgetPlacement(*this), kServerExplorerPlacement);
    // Null when Create gave up at the toolbar. Otherwise the grid holds plain pointers to
    // m_grid_events and m_data, which are taken back before anything is destroyed.
    if (m_grid != nullptr) {
        m_grid->GetListeners().Unsubscribe(&m_grid_events);
        m_grid->SetDataSource(nullptr, /*auto_fit=*/false);
        m_grid->SetExportFormatter(nullptr);
    }
    // Property dialogs read the connections they were opened on.
    for (CDlg_ObjectProperties* dialog : findChildren<CDlg_ObjectProperties*>()) {
        delete dialog;
    }
    // The trees hold connection pointers as item data: they go first.
    delete m_body;
    m_body = nullptr;
    for (const auto& connection : m_connections) {
        // Takes back the window handle given at login before the connection is stopped, as the
        // window behind it is on its way out.
        connection->SetOwnerWindow(HWND());
        connection->Stop(/*keep_command=*/false);
    }
    m_connections.clear();
}

// Builds the window from the toolbar down and then lists the registered servers without connecting
// to them. On false the frame is only partly built, and the caller has to delete it, as the
// factory does.
bool CServerFrm::Create() {
    m_body = new CServerFrmBody(*this);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new CNewToolBar(m_body);
    m_toolbar->setObjectName(QString::number(IDR_TOOLBAR_SERVER));
    m_toolbar->SetCommandRegistry(m_services.commands);
    if (!m_toolbar->LoadToolBar(IDR_TOOLBAR_SERVER)) {
        return false;
    }
    m_toolbar->SetSizes(QSize(24, 24), QSize(16, 16));
    layout->addWidget(m_toolbar);
    m_splitter = new CISplitWnd(m_body);
    layout->addWidget(m_splitter, 1);
    setWindowTitle(ToQString(CString(kWindowText)));

    m_bar = new COutBarWnd(m_splitter);
    m_bar->setObjectName(QString::number(kServerBarId));
    m_bar->SetImageList(&ExplorerImages());
    m_grid = new CGridWnd(m_splitter);
    m_grid->setObjectName(QString::number(kServerGridId));
    // Whole rows are selected because a row stands for one object, which ShowObjectProperties
    // reads from several of its columns.
    m_grid->SetStyleFlags(kGridRowSelect, true);
    m_grid->GetListeners().Subscribe(&m_grid_events);
    // The grid stays bound to this one m_data for the life of the frame; ShowResult and ClearGrid
    // change what is in it.
    m_grid->SetDataSource(&m_data, /*auto_fit=*/true);
    m_grid->SetExportFormatter(&m_data);
    // The splitter keeps the left pane's width once it has laid the panes
    // out: they go in when it first has a size of its own (eventFilter).
    m_splitter->installEventFilter(this);
    setWidget(m_body);

    for (int row = 0; row < kDbmsInfoCount; ++row) {
        const SDbmsInfo& info = DBMS_INFO_TABLE[row];
        if (info.HasFlag(DBMSF_NO_EXPLORER_GROUP)) {
            continue;
        }
        const std::vector<CString> servers = ListRegisteredServers(info.type);
        // A kind without registered servers gets no folder; RegisterServer adds it when its first
        // server comes.
        if (servers.empty()) {
            continue;
        }
        // Has to come before the loop: AddNode without a parent puts its item into the tree added
        // last, which must be the one for this kind.
        AddServerFolder(info.type);
        for (const CString& server : servers) {
            // The kind as data word marks the server as not connected. The expander is shown
            // although there are no children yet, because expanding is what starts the login.
            AddNode(nullptr, ToQString(server), kServerImageServer, static_cast<quintptr>(info.type),
                    /*has_children=*/true);
        }
    }
    m_bar->SelectFolderAt(0);
    return true;
}

// Waits for the first splitter width of 200 or more: a resize to 150 is let pass, one to 800
// places the panes, and later ones change nothing here. The event goes on to the base class in
// each case.
bool CServerFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_splitter && event->type() == QEvent::Resize && !m_panes_placed &&
        m_splitter->width() >= kMinimumSplitWidth) {
        // Set before the call, so that a resize raised while the panes go in does not place them a
        // second time.
        m_panes_placed = true;
        m_splitter->SetPanes(m_bar, m_grid);
    }
    return CMDIChildBaseWnd::eventFilter(watched, event);
}

// Gives the tree and its folder the same kind: commands read it back from the tree's tag, and
// FindTree looks the folder up by it. The tree is made without a parent and handed to the bar,
// which owns it from then on.
CTreeServerCtrl* CServerFrm::AddServerFolder(DBMS_TYPE dbms_type) {
    auto* tree = new CTreeServerCtrl();
    tree->setObjectName(QString::number(kServerTreeId));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    tree->SetEventHandler(this);
    tree->SetTag(dbms_type);
    tree->ApplyThemeColors();
    m_trees.emplace_back(tree);
    // The header shows the server picture: the strip has no picture per
    // kind of server.
    m_bar->AddFolder(FindDbmsInfo(dbms_type).name, tree, kServerImageServer, /*button_image=*/-1, dbms_type,
                     /*owns_window=*/true);
    return tree;
}

// Without a parent the item becomes a server in the most recently added tree, not in the one on
// show. `has_children` asks for an expander on an item that is still empty and will be filled when
// it is expanded.
QTreeWidgetItem* CServerFrm::AddNode(QTreeWidgetItem* parent, const QString& text, int image, quintptr data,
                                     bool has_children) {
    auto* item = new QTreeWidgetItem(QStringList(text));
    item->setIcon(0, ExplorerIcon(image));
    CTreeServerCtrl::SetItemData(item, data);
    if (has_children) {
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    if (parent != nullptr) {
        parent->addChild(item);
    } else if (!m_trees.empty() && !m_trees.back().isNull()) {
        m_trees.back()->addTopLevelItem(item);
    }
    return item;
}

// Null before the bar is built, when there is no folder, and when the folder's window is gone or
// is not a server tree; callers have to allow for that.
CTreeServerCtrl* CServerFrm::GetActiveTree() const {
    SOutBarFolder* folder = m_bar != nullptr ? m_bar->GetFolder(-1) : nullptr;
    return folder != nullptr ? qobject_cast<CTreeServerCtrl*>(folder->window.data()) : nullptr;
}

// Null means that no folder for this kind exists yet, which RegisterServer takes as the sign to
// add one.
CTreeServerCtrl* CServerFrm::FindTree(DBMS_TYPE dbms_type) const {
    SOutBarFolder* folder = m_bar != nullptr ? m_bar->FindFolder(dbms_type) : nullptr;
    return folder != nullptr ? qobject_cast<CTreeServerCtrl*>(folder->window.data()) : nullptr;
}

// Climbs to the top-level item above the given one, which may be that item itself; null stays
// null.
QTreeWidgetItem* CServerFrm::ServerItem(QTreeWidgetItem* item) {
    while (item != nullptr && item->parent() != nullptr) {
        item = item->parent();
    }
    return item;
}

// Works from any item of a server, as the word is read from its top-level item. The cast only lets
// the climb be reused; nothing is changed.
KConnectionHandler* CServerFrm::ServerConnection(const QTreeWidgetItem* item) {
    const QTreeWidgetItem* server = ServerItem(const_cast<QTreeWidgetItem*>(item));
    if (server == nullptr) {
        return nullptr;
    }
    const quintptr data = CTreeServerCtrl::ItemData(server);
    // One word holds either a kind or a pointer, told apart by size: values up to
    // kServerNodeMaxDbmsType are kinds, larger ones are addresses. A new kind must stay within
    // that limit, or its number would be taken for a pointer.
    return data > kServerNodeMaxDbmsType ? reinterpret_cast<KConnectionHandler*>(data) : nullptr;
}

QTreeWidgetItem* CServerFrm::SelectedItem() const {
    CTreeServerCtrl* tree = GetActiveTree();
    return tree != nullptr ? tree->currentItem() : nullptr;
}

bool CServerFrm::IsServerConnected(const QTreeWidgetItem* item) const {
    return ServerConnection(item) != nullptr;
}

QTreeWidgetItem* CServerFrm::DatabaseItem(QTreeWidgetItem* item) {
    // The given item counts too: a database node returns itself, its list of tables returns the
    // database above, and "Logins" ends in null. The loop stops short of the top-level item, whose
    // word is a kind or a pointer and must not be compared with the marker.
    for (; item != nullptr && item->parent() != nullptr; item = item->parent()) {
        if (CTreeServerCtrl::ItemData(item) == kServerNodeDatabase) {
            return item;
        }
    }
    return nullptr;
}

// ---- Connecting ---------------------------------------------------------------------------------

bool CServerFrm::ConnectServer(CTreeServerCtrl& tree, QTreeWidgetItem* server) {
    const quintptr data = CTreeServerCtrl::ItemData(server);
    // Only a server that is not connected yet may log in; a second login would overwrite the
    // pointer to the connection it has.
    if (server == nullptr || server->parent() != nullptr || data > kServerNodeMaxDbmsType) {
        return false;
    }
    // Held locally until the login succeeds, so a failed or cancelled one frees the connection on
    // return.
    auto connection = std::make_unique<KConnectionHandler>();
    connection->SetCreatesMissingFile(false);
    const CString name = FromQString(server->text(0));
    if (!ConnectWithLoginDialog(connection.get(), static_cast<DBMS_TYPE>(data), name.GetString(), LOGIN_FIXED, this)) {
        // The login dialog has said why; the server stays as it was.
        const QSignalBlocker quiet(&tree);
        // Folded up again so that the next expansion starts a new login. The blocker keeps this
        // from coming back as a tree event.
        server->setExpanded(false);
        return false;
    }
    connection->SetOwnerWindow(GetHwnd());
    // Taken before the move, which leaves `connection` empty. The object itself stays where it is
    // on the heap when the vector grows, so its address can be kept in the item.
    KConnectionHandler& connected = *connection;
    m_connections.push_back(std::move(connection));
    CTreeServerCtrl::SetItemData(server, reinterpret_cast<quintptr>(&connected));
    server->setIcon(0, ExplorerIcon(kServerImageConnected));
    FillServerNode(connected, server);
    return true;
}

void CServerFrm::FillServerNode(KConnectionHandler& connection, QTreeWidgetItem* server) {
    CSQLScriptor* dialect = connection.GetDialect();
    if (dialect == nullptr) {
        return;
    }
    // The dialect may have its own word for the folder; an empty one falls back to "Databases".
    const CString caption(dialect->GetDialectString(DIALECT_DATABASE_FOLDER));
    AddNode(server, ToQString(caption.IsEmpty() ? CString(u"Databases") : caption), kServerImageDatabase, OP_DATABASES,
            /*has_children=*/true);
    // Added even if neither logins nor roles can be listed. Its word is a marker rather than an
    // operation, and RunNode answers it by emptying the grid.
    QTreeWidgetItem* security = AddNode(server, QStringLiteral("Security"), kServerImageSecurity, kServerNodeSecurity);
    for (const SFixedNode& node : kSecurityNodes) {
        if (HasQuery(*dialect, node.operation)) {
            AddNode(security, ToQString(CString(node.text)), node.image, static_cast<quintptr>(node.operation));
        }
    }
    // Processes, locks, version and configuration hang under "Server Info"
    // where the dialect has that node, else under the server itself.
    QTreeWidgetItem* info_parent = server;
    if (HasQuery(*dialect, kServerInfoNode.operation)) {
        info_parent = AddNode(server, ToQString(CString(kServerInfoNode.text)), kServerInfoNode.image,
                              static_cast<quintptr>(kServerInfoNode.operation));
    }
    for (const SFixedNode& node : kServerInfoNodes) {
        if (HasQuery(*dialect, node.operation)) {
            AddNode(info_parent, ToQString(CString(node.text)), node.image, static_cast<quintptr>(node.operation));
        }
    }
}

// Reads the result that OP_DATABASES has just left in the connection, so nothing else may run on
// that connection in between. A node that already has children is left alone: running it again
// renews the grid without adding the databases a second time.
void CServerFrm::FillDatabases(KConnectionHandler& connection, QTreeWidgetItem* databases) {
    CSQLScriptor* dialect = connection.GetDialect();
    SDBDataSet& set = connection.GetResultSet();
    if (dialect == nullptr || databases->childCount() > 0 || set.GetColumnCount() < 1) {
        return;
    }
    // The kinds depend on the dialect alone, so they are worked out once and used for each
    // database: 3 databases and 8 kinds give 24 nodes.
    const DWORD supported = dialect->GetSupportedObjectTypes();
    std::vector<const SObjectTypeInfo*> kinds;
    for (int index = 0; index < GetObjectTypeCount(); ++index) {
        const SObjectTypeInfo& row = GetObjectTypeInfo(index);
        // A kind needs the dialect's support, an operation that lists it and a query for that
        // operation. Package bodies get no node of their own.
        if (row.mask == OBJ_PACKAGE_BODY || (row.mask & supported) == 0 || row.listOperation == 0 ||
            !HasQuery(*dialect, row.listOperation)) {
            continue;
        }
        kinds.push_back(&row);
    }
    for (int row = 0; row < set.GetRowCount(); ++row) {
        // The first column is taken as the database's name; a row without one cannot be a node.
        if (set.IsNull(row, 0)) {
            continue;
        }
        QTreeWidgetItem* database =
            AddNode(databases, ToQString(CString(set.GetText(row, 0))), kServerImageDatabase, kServerNodeDatabase);
        for (const SObjectTypeInfo* kind : kinds) {
            // The operation becomes the node's word; RunNode finds the database to run it in by
            // climbing to the parent.
            AddNode(database, ToQString(CString(LangText(kind->pluralCaption))), kind->image,
                    static_cast<quintptr>(kind->listOperation));
        }
    }
}

// ---- Running a node ---------------------------------------------------------------------------

bool CServerFrm::RunNode(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* item) {
    const KWaitCursor wait;
    KConnectionHandler* connection = ServerConnection(item);
    // Server items are never run: one without a connection has nothing to run on, and the word of
    // a connected one is a pointer, not an operation.
    if (connection == nullptr || item->parent() == nullptr) {
        return false;
    }
    const quintptr data = CTreeServerCtrl::ItemData(item);
    if (data == kServerNodeSecurity) {
        // Emptied so that the rows of the node selected before do not stay on show under this one.
        ClearGrid();
        return false;
    }
    CSQLScriptor* dialect = connection->GetDialect();
    const int operation = static_cast<int>(data);
    if (dialect == nullptr || !HasQuery(*dialect, operation)) {
        // A node the dialect has no query for (a database of a server
        // without a database-files query) shows nothing rather than an error.
        ClearGrid();
        return false;
    }
    SDbObject object;
    if (operation != OP_DATABASES) {
        // All nodes of a server share its connection, so it is switched to the node's database
        // before each run. Nodes outside a database, such as "Logins", run with whatever database
        // is current.
        if (QTreeWidgetItem* database = DatabaseItem(item)) {
            const CString name = FromQString(database->text(0));
            object.Set(name.GetString(), u"", u"", u"", 0, 0);
            try {
                connection->SetCurrentDatabase(name.GetString());
            } catch (const CAsyncDBException&) {
                TwMessageBox(this, connection->GetResultText(), CString(), MB_OK | MB_ICONSTOP);
                // Going on would list the objects of the database that was current before under
                // the name of this one.
                return false;
            }
        }
    }
    bool succeeded = false;
    try {
        // The result is read right after the call, so the operation has to be finished when it
        // returns.
        connection->SetSynchronous();
        succeeded = connection->RunCatalogOperation(object, operation);
    } catch (const DBException&) {
    } catch (const CAsyncDBException&) {
    }
    // An exception leaves `succeeded` false, so a thrown and a returned failure end in the same
    // message. The grid keeps its former rows.
    if (!succeeded) {
        TwMessageBox(this, connection->GetResultText(), CString(), MB_OK | MB_ICONSTOP);
        return false;
    }
    if (operation == OP_DATABASES) {
        // Done while the connection's result set still holds the list, before ShowResult passes
        // that set on to m_data.
        FillDatabases(*connection, item);
    }
    ShowResult(*connection);
    return true;
}

// Expects a connection whose last operation succeeded. The column formats are set first, so that
// the grid fits its columns to the text as it will be shown.
void CServerFrm::ShowResult(KConnectionHandler& connection) {
    SDBDataSet& set = connection.GetResultSet();
    ApplyDefaultColumnFormats(set);
    m_data.Clear();
    m_data.SetFirstResultSet(set);
    m_grid->SetDataSource(&m_data, /*auto_fit=*/true);
}

void CServerFrm::ClearGrid() {
    m_data.Clear();
    // The source is the same object as before; setting it again makes the grid take up the changed
    // contents.
    m_grid->SetDataSource(&m_data, /*auto_fit=*/true);
}

// ---- Commands ---------------------------------------------------------------------------------

bool CServerFrm::OnCommand(UINT id) {
    // True means that the command belongs to the explorer, even when its handler finds nothing to
    // act on; other commands go to the base class.
    switch (id) {
    case ID_CLOSE_CONNECTION:
        CloseConnection();
        return true;
    case ID_EXPORT_TO_EXCEL:
        ExportToExcel();
        return true;
    case ID_EXPLORE_SERVER:
        if (QTreeWidgetItem* item = SelectedItem()) {
            // Does not connect by itself: the expansion arrives in OnItemExpanding, which starts
            // the login.
            item->setExpanded(true);
        }
        return true;
    case ID_OBJECT_PROPERTIES:
        ShowObjectProperties();
        return true;
    case ID_NEW_CONNECTION:
        NewQueryWindow();
        return true;
    case ID_UNREGISTER_SERVER:
        UnregisterServer();
        return true;
    case ID_GENERATE_SCRIPTS:
        GenerateScripts();
        return true;
    case ID_REFRESH_OBJECT_LIST:
        if (CTreeServerCtrl* tree = GetActiveTree(); tree != nullptr && tree->currentItem() != nullptr) {
            // The same path as selecting the node. For a server item it does nothing, since
            // RunNode turns those away.
            RunNode(*tree, tree->currentItem());
        }
        return true;
    case ID_REGISTER_SERVER:
        RegisterServer();
        return true;
    default:
        return CMDIChildBaseWnd::OnCommand(id);
    }
}

bool CServerFrm::OnUpdateCommand(UINT id, SCommandState& state) {
    QTreeWidgetItem* item = SelectedItem();
    switch (id) {
    case ID_CLOSE_CONNECTION:
        // Any node below a connected server will do, as both the test and CloseConnection climb to
        // the server.
        state.enabled = item != nullptr && IsServerConnected(item);
        return true;
    case ID_EXPORT_TO_EXCEL:
        state.enabled = m_data.GetRowCount() > 0;
        return true;
    case ID_EXPLORE_SERVER:
        state.enabled = item != nullptr && !IsServerConnected(item);
        return true;
    case ID_OBJECT_PROPERTIES:
        // The grid's current row is checked against m_data at both ends, because there may be no
        // current row or no rows at all.
        state.enabled = m_grid->GetCurrent().row >= 0 && m_grid->GetCurrent().row < m_data.GetRowCount();
        return true;
    case ID_UNREGISTER_SERVER:
        state.enabled = item != nullptr && item->parent() == nullptr;
        return true;
    case ID_GENERATE_SCRIPTS:
        // Needs a node inside a database, or the database itself, since the scripts are made for
        // one database.
        state.enabled = item != nullptr && DatabaseItem(item) != nullptr && IsServerConnected(item);
        return true;
    case ID_NEW_CONNECTION:
    case ID_REFRESH_OBJECT_LIST:
    case ID_REGISTER_SERVER:
        // These need no selection; their handlers cope with having none.
        state.enabled = true;
        return true;
    default:
        return CMDIChildBaseWnd::OnUpdateCommand(id, state);
    }
}

// Takes the server of the selected node back to the state before login. The dialogs, the child
// nodes and the pointer in the server's item go first, so that nothing still refers to the
// connection when it is deleted.
void CServerFrm::CloseConnection() {
    QTreeWidgetItem* server = ServerItem(SelectedItem());
    KConnectionHandler* connection = ServerConnection(server);
    if (connection == nullptr) {
        return;
    }
    // Closes the frame's property dialogs on all servers, not just this one. The list is a copy,
    // so deleting while going through it is sound.
    for (CDlg_ObjectProperties* dialog : findChildren<CDlg_ObjectProperties*>()) {
        delete dialog;
    }
    CTreeServerCtrl* tree = qobject_cast<CTreeServerCtrl*>(server->treeWidget());
    {
        // Folding the server up selects it; nothing is to run for that.
        const QSignalBlocker quiet(tree);
        server->setExpanded(false);
        if (tree != nullptr) {
            // The current item may be one of the children about to be deleted, so the server is
            // made current first.
            tree->setCurrentItem(server);
        }
        qDeleteAll(server->takeChildren());
    }
    // The kind is read while the connection still exists. Putting it back makes ServerConnection
    // return null for this server, and expanding it starts a login again.
    CTreeServerCtrl::SetItemData(server, static_cast<quintptr>(connection->GetDbmsType()));
    server->setIcon(0, ExplorerIcon(kServerImageServer));
    // Without children the expander would disappear, and with it the way to connect again.
    server->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [connection](const auto& held) { return held.get() == connection; });
    if (it != m_connections.end()) {
        (*it)->SetOwnerWindow(HWND());
        (*it)->Stop(/*keep_command=*/false);
        // Deletes the connection, which m_connections alone owns; `connection` must not be used
        // below.
        m_connections.erase(it);
    }
    ClearGrid();
}

void CServerFrm::ExportToExcel() {
    ExportToExcelThroughDialog(this, [this](const CString& path, CString& message, CString& error) {
        // Checks columns, not rows: a result with headings and no rows passes, while a cleared
        // grid ends here with the message.
        if (m_data.GetColumnCount() == 0) {
            error = u"No result to export.";
            return false;
        }
        const KWaitCursor wait;
        return ExportToExcelFile(path.GetString(), m_grid, m_data, m_data.GetResultSet(0), kExcelCommandPlain, nullptr,
                                 message, error);
    });
}

void CServerFrm::NewQueryWindow() {
    CTarvonApp* app = m_services.app;
    if (app == nullptr) {
        return;
    }
    QTreeWidgetItem* item = SelectedItem();
    CTreeServerCtrl* tree = GetActiveTree();
    // Only a server item passes its kind and name on to the query window. With any other
    // selection, a database for instance, the window opens without a preset server.
    if (item != nullptr && item->parent() == nullptr && tree != nullptr) {
        const CString server = FromQString(item->text(0));
        app->OpenQueryWindow(tree->GetTag(), server.GetString(), u"", u"", u"", u"", /*direct=*/false,
                             /*production=*/false);
        return;
    }
    app->OpenQueryWindow(DBMS_NONE, u"", u"", u"", u"", u"", /*direct=*/false, /*production=*/false);
}

void CServerFrm::UnregisterServer() {
    QTreeWidgetItem* item = SelectedItem();
    CTreeServerCtrl* tree = GetActiveTree();
    if (item == nullptr || item->parent() != nullptr || tree == nullptr) {
        return;
    }
    const CString server = FromQString(item->text(0));
    CString question(u"Are you sure you want to Unregister ");
    question += server;
    question += u"?";
    if (TwMessageBox(this, question, CString(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    if (IsServerConnected(item)) {
        // Closes the selected server, which is this same item. It deletes the children but keeps
        // the item, so the pointer can still be used below.
        CloseConnection();
    }
    // The kind from the tree and the name from the item together say which registration to delete.
    DeleteRegistration(tree->GetTag(), server);
    delete item;
}

void CServerFrm::RegisterServer() {
    CTreeServerCtrl* tree = GetActiveTree();
    const DBMS_TYPE dbms_type = tree != nullptr ? tree->GetTag() : DBMS_NONE;
    auto connection = std::make_unique<KConnectionHandler>();
    connection->SetCreatesMissingFile(false);
    // The login comes before any change to the bar, so giving up leaves the explorer as it was.
    if (!ConnectWithLoginDialog(connection.get(), dbms_type, u"", LOGIN_FIXED, this)) {
        return;
    }
    // The first server of a kind brings its folder.
    CTreeServerCtrl* target = FindTree(connection->GetDbmsType());
    if (target == nullptr) {
        target = AddServerFolder(connection->GetDbmsType());
    }
    connection->SetOwnerWindow(GetHwnd());
    KConnectionHandler& connected = *connection;
    m_connections.push_back(std::move(connection));
    // Put together here rather than by AddNode, which would add it to the newest tree, while
    // `target` may be an older one.
    auto* server = new QTreeWidgetItem(QStringList(ToQString(connected.GetServer())));
    server->setIcon(0, ExplorerIcon(kServerImageConnected));
    // The item starts out connected: its word is the pointer before it enters the tree, so a tree
    // event about it already finds the connection.
    CTreeServerCtrl::SetItemData(server, reinterpret_cast<quintptr>(&connected));
    server->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    target->addTopLevelItem(server);
    FillServerNode(connected, server);
    // The server may belong to another folder than the open one, so its folder is brought up.
    m_bar->SelectFolderByWindow(target);
}

void CServerFrm::GenerateScripts() {
    QTreeWidgetItem* database = DatabaseItem(SelectedItem());
    KConnectionHandler* connection = ServerConnection(database);
    // Without a selected database `connection` is null as well, as climbing from null finds no
    // server.
    if (database == nullptr || connection == nullptr) {
        return;
    }
    CGenerateScriptOptionsDlg dialog(this);
    dialog.Run(connection, FromQString(database->text(0)), nullptr);
    // The dialog works on a connection of its own; this one stays the
    // explorer's.
    connection->SetOwnerWindow(GetHwnd());
}

// ---- Object properties ----------------------------------------------------------------------

const SObjectTypeInfo* CServerFrm::ScriptableNodeType() const {
    // The object kind whose list the selected node shows, or null when its objects cannot be
    // scripted. Both the grid's menu and the properties dialog depend on it.
    QTreeWidgetItem* item = SelectedItem();
    if (item == nullptr || item->parent() == nullptr) {
        return nullptr;
    }
    const int operation = static_cast<int>(CTreeServerCtrl::ItemData(item));
    int index = 0;
    const SObjectTypeInfo& row = FindObjectTypeIndex(operation, index);
    // Zero is refused because the table has room for kinds without a list operation, which it
    // could match. An index at or past the count means that no kind has this operation.
    if (operation == 0 || index >= GetObjectTypeCount() || row.scriptable == 0) {
        return nullptr;
    }
    return &row;
}

CDlg_ObjectProperties* CServerFrm::ShowObjectProperties() {
    const SObjectTypeInfo* type = ScriptableNodeType();
    QTreeWidgetItem* item = SelectedItem();
    KConnectionHandler* connection = ServerConnection(item);
    const int row = m_grid->GetCurrent().row;
    // The command can arrive without a fitting selection, so the conditions are tested again here.
    if (type == nullptr || connection == nullptr || row < 0 || row >= m_data.GetRowCount()) {
        return nullptr;
    }
    SCellFormat format;
    const char16_t* name = m_data.GetColumnCount() > 0 ? m_data.GetCellText(row, 0, format) : nullptr;
    // Result sets name the owner column either "Owner" or "Schema"; with neither, the owner stays
    // empty.
    const CString owner = RowText(m_data, row, m_data.FindColumn(u"Owner") >= 0 ? u"Owner" : u"Schema");
    CString parent;
    // The first of these columns that exists decides, even if its cell is empty; the later ones
    // are then not looked at.
    for (const char16_t* column : {u"Table", u"Specific Name", u"specific_name"}) {
        if (m_data.FindColumn(column) >= 0) {
            parent = RowText(m_data, row, column);
            break;
        }
    }
    QTreeWidgetItem* database = DatabaseItem(item);
    const CString database_name = database != nullptr ? FromQString(database->text(0)) : CString();
    SDbObject object;
    object.Set(database_name.GetString(), owner.GetString(), name, parent.GetString(), type->mask, 0);
    // A missing column or a text that is no number gives 0, which is not taken over, so the id
    // stays as Set left it. "42" gives 42.
    const int id = ToQString(RowText(m_data, row, u"ID")).toInt();
    if (id >= 1) {
        object.id = id;
    }
    SObjectTransfer& transfer = GetObjectTransfer();
    // The dialog is given only its parent, so the object reaches it through this shared record. It
    // is cleared first to leave nothing of an earlier object, and filled before the dialog is
    // created.
    transfer.Reset();
    transfer.handler = connection;
    transfer.object = object;
    // A child of the frame: it goes with the frame, before the connection
    // its pages are bound to.
    auto* dialog = new CDlg_ObjectProperties(this);
    dialog->Create();
    dialog->show();
    return dialog;
}

bool CServerFrm::OnGridEvent(const KGuiEvent& event) {
    const SObjectTypeInfo* type = ScriptableNodeType();
    // Rows of other lists, such as processes or locks, have no properties and no menu, so their
    // events are left unhandled.
    if (type == nullptr) {
        return true;
    }
    if (event.code == kGridEventCellDoubleClick) {
        ShowObjectProperties();
        event.handled = true;
        return true;
    }
    if (event.code == kGridEventContextMenu) {
        // Procedures and tables have menus of their own; other scriptable kinds share the general
        // one.
        int popup = kServerObjectPopup;
        if (type->listOperation == OP_PROCEDURES) {
            popup = kServerProceduresPopup;
        } else if (type->listOperation == OP_TABLES) {
            popup = kServerTablesPopup;
        }
        // With the menu key the event carries a point inside the grid, x in `sub_item` and y in
        // `item`, which is turned into screen coordinates. Otherwise the menu opens at the mouse.
        const QPoint at = event.value == VK_APPS ? m_grid->viewport()->mapToGlobal(QPoint(event.sub_item, event.item))
                                                 : QCursor::pos();
        TrackContextMenu(popup, at, /*return_command=*/false);
        event.handled = true;
    }
    return true;
}

// ---- ITreeEvtHandler --------------------------------------------------------------------------

void CServerFrm::OnItemExpanding(CTreeServerCtrl& tree, QTreeWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    if (item->parent() == nullptr) {
        // A server that is already connected simply unfolds; logging in again would replace its
        // connection.
        if (CTreeServerCtrl::ItemData(item) <= kServerNodeMaxDbmsType) {
            ConnectServer(tree, item);
        }
        return;
    }
    // For the databases node this is also what creates its children, through FillDatabases.
    RunNode(tree, item);
}

void CServerFrm::OnItemReserved(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/) {
}

void CServerFrm::OnSelChanged(CTreeServerCtrl& tree, QTreeWidgetItem* item) {
    if (item != nullptr) {
        // Selecting a server item leaves the grid alone, because RunNode returns at once for it.
        RunNode(tree, item);
    }
}

void CServerFrm::OnSelChanging(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/) {
}

void CServerFrm::OnItemDblClick(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*caret*/) {
}

void CServerFrm::OnItemContextMenu(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* item, const QPoint& screen_point) {
    // Empty space and server items get the server menu, a database gets its own, and the nodes in
    // between and below get none.
    if (item == nullptr || item->parent() == nullptr) {
        TrackContextMenu(kServerItemPopup, screen_point, /*return_command=*/false);
        return;
    }
    if (CTreeServerCtrl::ItemData(item) == kServerNodeDatabase) {
        TrackContextMenu(kServerDatabasePopup, screen_point, /*return_command=*/false);
    }
}

bool CServerFrm::GetItemColors(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/, COLORREF& /*back*/,
                               COLORREF& /*text*/) {
    return false;
}

bool CServerFrm::GetItemText(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/, CString& /*text*/) {
    return false;
}

int CServerFrm::CompareItems(CTreeServerCtrl& /*tree*/, quintptr data1, quintptr data2) {
    // Not a three-way comparison: the result is 1 when the first word is the smaller one and 0
    // otherwise, so 3 and 7 give 1, while 7 and 3, or two equal words, give 0.
    return static_cast<std::intptr_t>(data1) < static_cast<std::intptr_t>(data2) ? 1 : 0;
}

int CServerFrm::GetItemState(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/) {
    return 0;
}

bool CServerFrm::OnItemKey(int /*virtual_key*/, int /*count*/) {
    return false;
}

bool CServerFrm::GetItemTipText(CTreeServerCtrl& /*tree*/, QTreeWidgetItem* /*item*/, CString& /*text*/) {
    return false;
}

void CServerFrm::DrawItem(CTreeServerCtrl& /*tree*/, QPainter& /*painter*/, QTreeWidgetItem* /*item*/,
                          const QRect& /*text_rect*/, bool /*selected*/) {
}

// ---- The template -----------------------------------------------------------------------------

bool InstallServerExplorerFactory(KDocTemplateRegistry& registry, const SProgramServices& services) {
    CDocTemplate* server = registry.FindDocTemplate(kTemplateServer);
    // Without the template there is nothing to attach the factory to, and the caller learns of it
    // from the result.
    if (server == nullptr) {
        return false;
    }
    // The services are captured by value because the factory runs later, when the reference passed
    // in here may be gone.
    server->SetFrameFactory([services](CDocBase& /*document*/) -> QWidget* {
        auto* frame = new CServerFrm(services);
        if (!frame->Create()) {
            // The half-built frame has no parent that would delete it, so it is deleted here; null
            // tells the template that no frame was made.
            delete frame;
            return nullptr;
        }
        return frame;
    });
    return true;
}
