#pragma once
// CServerFrm: the server explorer, the MDI child frame of a "Server"
// document. An outlook bar on the left holds one folder per kind of server
// that has registered servers, each a tree of those servers; a grid on the
// right shows the rows of the last catalog request.
//
// Expanding a server connects to it on a connection of the explorer's own
// (through the login dialog) and builds a fixed tree of catalog nodes under
// it: the databases (each with its kinds of objects), "Security" with the
// logins and roles, and "Server Info" with processes, locks, version and
// configuration, each only where the server's dialect has a query for it.
// Selecting or expanding a node runs its catalog operation synchronously and
// shows the result in the grid.
//
// Tree item data, by level:
//   server (root)   the DBMS type while not connected (1..21), the
//                   KConnectionHandler while connected
//   other nodes     the catalog operation the node runs; 0 for "Security"
//                   (it runs nothing), kServerNodeDatabase for a database
//
// Threads: the window thread only.

#include <QPointer>

#include <memory>
#include <vector>

#include "dbaccess/db_object.h"
#include "dbaccess/dbms_info.h"
#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "framework/tree_server_ctrl.h"
#include "grid/data_set_view.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/program_services.h"

class CDlg_ObjectProperties;
class CGridWnd;
class CISplitWnd;
class CNewToolBar;
class COutBarWnd;
class KConnectionHandler;
class KDocTemplateRegistry;

// The data of a node that stands for a database. It is also the catalog
// operation its selection runs (the databases with their files).
inline constexpr quintptr kServerNodeDatabase = 13;
// The data of the "Security" node: it runs nothing.
inline constexpr quintptr kServerNodeSecurity = 0;
// Root item data at or below this is a DBMS type; above it, a connection.
inline constexpr quintptr kServerNodeMaxDbmsType = 21;

// Tree images of the explorer's nodes (the shared image strip).
inline constexpr int kServerImageServer = 20;
inline constexpr int kServerImageConnected = 21;
inline constexpr int kServerImageDatabase = 22;
inline constexpr int kServerImageSecurity = 24;

// Child ids of the frame's parts.
inline constexpr int kServerBarId = 101;
inline constexpr int kServerGridId = 102;
inline constexpr int kServerTreeId = 13;

// Shared context menus the explorer shows.
inline constexpr int kServerTablesPopup = 6;
inline constexpr int kServerItemPopup = 7;
inline constexpr int kServerProceduresPopup = 8;
inline constexpr int kServerObjectPopup = 13;
inline constexpr int kServerDatabasePopup = 14;

// The window placement is kept under this name.
inline constexpr char16_t kServerExplorerPlacement[] = u"ServerExplorer";

class CServerFrm : public CMDIChildBaseWnd, public ITreeEvtHandler {
public:
    // The toolbar shows the actions of `services.commands`; new query
    // windows open through `services.app`.
    explicit CServerFrm(const SProgramServices& services, QWidget* parent = nullptr);
    ~CServerFrm() override;

    // Builds the toolbar, the splitter with the bar and the grid, and one
    // folder per kind of server with registrations; false when the toolbar
    // cannot be made.
    bool Create();

    // ---- Parts, for the program's tests -----------------------------------------------------
    COutBarWnd& GetOutBar() const {
        return *m_bar;
    }
    CGridWnd& GetGrid() const {
        return *m_grid;
    }
    VDataSet& GetData() {
        return m_data;
    }
    CNewToolBar* GetToolBar() const {
        return m_toolbar;
    }
    // The tree of the active folder; null without folders.
    CTreeServerCtrl* GetActiveTree() const;
    // The tree of the folder of that DBMS type; null when there is none.
    CTreeServerCtrl* FindTree(DBMS_TYPE dbms_type) const;
    // The connection of the server the item belongs to; null while that
    // server is not connected.
    static KConnectionHandler* ServerConnection(const QTreeWidgetItem* item);
    static QTreeWidgetItem* ServerItem(QTreeWidgetItem* item);
    int GetConnectionCount() const {
        return static_cast<int>(m_connections.size());
    }

    // ---- Commands ------------------------------------------------------------------------
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;

    // ---- ITreeEvtHandler -----------------------------------------------------------------
    void OnItemExpanding(CTreeServerCtrl& tree, QTreeWidgetItem* item) override;
    void OnItemReserved(CTreeServerCtrl& tree, QTreeWidgetItem* item) override;
    void OnSelChanged(CTreeServerCtrl& tree, QTreeWidgetItem* item) override;
    void OnSelChanging(CTreeServerCtrl& tree, QTreeWidgetItem* item) override;
    void OnItemDblClick(CTreeServerCtrl& tree, QTreeWidgetItem* caret) override;
    void OnItemContextMenu(CTreeServerCtrl& tree, QTreeWidgetItem* item, const QPoint& screen_point) override;
    bool GetItemColors(CTreeServerCtrl& tree, QTreeWidgetItem* item, COLORREF& back, COLORREF& text) override;
    bool GetItemText(CTreeServerCtrl& tree, QTreeWidgetItem* item, CString& text) override;
    int CompareItems(CTreeServerCtrl& tree, quintptr data1, quintptr data2) override;
    int GetItemState(CTreeServerCtrl& tree, QTreeWidgetItem* item) override;
    bool OnItemKey(int virtual_key, int count) override;
    bool GetItemTipText(CTreeServerCtrl& tree, QTreeWidgetItem* item, CString& text) override;
    void DrawItem(CTreeServerCtrl& tree, QPainter& painter, QTreeWidgetItem* item, const QRect& text_rect,
                  bool selected) override;

    // ---- What the commands do --------------------------------------------------------------
    // Connects the server of a root item through the login dialog and builds
    // its nodes; false (the item unchanged) when it does not connect.
    bool ConnectServer(CTreeServerCtrl& tree, QTreeWidgetItem* server);
    // Runs the node's catalog operation and shows its rows; false when it
    // ran nothing or failed (the failure is shown).
    bool RunNode(CTreeServerCtrl& tree, QTreeWidgetItem* item);
    // Closes the connection of the selected item's server and folds it up.
    void CloseConnection();
    // Opens the property dialog of the grid's current row; null when the
    // node does not list objects that have properties.
    CDlg_ObjectProperties* ShowObjectProperties();
    // Asks, then deletes the selected server's registration and its item.
    void UnregisterServer();
    // Registers and connects a new server of the active folder's kind.
    void RegisterServer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidgetItem* SelectedItem() const;
    bool IsServerConnected(const QTreeWidgetItem* item) const;
    CTreeServerCtrl* AddServerFolder(DBMS_TYPE dbms_type);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int image, quintptr data,
                             bool has_children = false);
    void FillServerNode(KConnectionHandler& connection, QTreeWidgetItem* server);
    void FillDatabases(KConnectionHandler& connection, QTreeWidgetItem* databases);
    void ShowResult(KConnectionHandler& connection);
    void ClearGrid();
    void ExportToExcel();
    void GenerateScripts();
    void NewQueryWindow();
    // The node's database item (it or an ancestor); null when none.
    static QTreeWidgetItem* DatabaseItem(QTreeWidgetItem* item);
    // The object-type row the node lists when its objects have properties;
    // null otherwise.
    const SObjectTypeInfo* ScriptableNodeType() const;
    bool OnGridEvent(const KGuiEvent& event);

    QWidget* m_body = nullptr;
    CNewToolBar* m_toolbar = nullptr;
    CISplitWnd* m_splitter = nullptr;
    COutBarWnd* m_bar = nullptr;
    CGridWnd* m_grid = nullptr;
    VDataSet m_data;
    std::vector<std::unique_ptr<KConnectionHandler>> m_connections;
    std::vector<QPointer<CTreeServerCtrl>> m_trees;
    SProgramServices m_services;
    KDelegator<CServerFrm, KGuiEvent> m_grid_events;
    bool m_panes_placed = false;
};

// Makes the "Server" template open CServerFrm frames; false when the
// registry has no such template.
bool InstallServerExplorerFactory(KDocTemplateRegistry& registry, const SProgramServices& services);
