// The query window's object list: the left pane's CObjectListView, its
// filling from the dialect's object cache, the object menus of its items,
// Find Object and the favourites.

#include <QVBoxLayout>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "framework/new_menu.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/favorites_store.h"
#include "windows/object_list_view.h"
#include "windows/object_properties_dlg.h"

namespace {

// Popups of the shared context menus for the items of the object list.
constexpr int kTablePopup = 2;
constexpr int kProcedurePopup = 3;
constexpr int kCommonPopup = 4;
constexpr int kFunctionPopup = 11;
constexpr int kViewPopup = 12;
constexpr int kPackagePopup = 17;
constexpr int kSystemTablePopup = 18;
constexpr int kColumnPopup = 24;
constexpr int kSynonymPopup = 30;
constexpr int kMacroPopup = 35;

// Only tables are split by the system flag: a system table gets popup 18 and an ordinary one 2,
// while a system view still gets 12. Types without a case of their own fall back to the common
// popup.
int ObjectPopup(const SDbObject& object) {
    switch (object.GetObjectType()) {
    case OBJ_TABLE:
        return object.IsSystem() ? kSystemTablePopup : kTablePopup;
    case OBJ_VIEW:
        return kViewPopup;
    case OBJ_PROCEDURE:
        return kProcedurePopup;
    case OBJ_FUNCTION:
        return kFunctionPopup;
    case OBJ_PACKAGE:
        return kPackagePopup;
    case OBJ_SYNONYM:
    case OBJ_ALIAS:
        return kSynonymPopup;
    case OBJ_MACRO:
        return kMacroPopup;
    default:
        return kCommonPopup;
    }
}

} // namespace

// Passes the list view's callbacks on to the window. Being nested, it can reach the window's
// private members, and it holds only a reference, so the window must outlive it.
class CChildFrame::KObjectListOwner final : public IObjectListOwner {
public:
    explicit KObjectListOwner(CChildFrame& frame) : m_frame(frame) {
    }
    SFavorites* GetObjectListFavorites(bool create) override {
        return m_frame.m_host->GetFavorites(m_frame.GetConnectionKey(), create);
    }
    bool CheckObjectListConnected() override {
        return m_frame.CheckConnected(/*silent=*/false);
    }
    int OnObjectListMenu(CTreeServerCtrl& tree, QTreeWidgetItem* item, const QPoint& screen_point) override {
        return m_frame.OnObjectListMenu(tree, item, screen_point);
    }

private:
    CChildFrame& m_frame;
};

void CChildFrame::CreateObjectList() {
    // The owner has to exist before the view, whose constructor takes it by reference.
    m_object_list_owner = std::make_shared<KObjectListOwner>(*this);
    m_object_list = new CObjectListView(m_connection, *m_object_list_owner, m_objects);
    m_object_list->setObjectName(QStringLiteral("ObjectList"));
    auto* layout = new QVBoxLayout(m_objects);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_object_list);
    // Focus given to the pane goes on to the list inside it.
    m_objects->setFocusProxy(m_object_list);
}

// The key is the server alone, so windows on different databases of one server share the same
// favourites key.
CString CChildFrame::GetConnectionKey() const {
    return m_connection.GetServer();
}

// The result tells only whether a load failed or there is no list. The view is refreshed from the
// cache in either case once it exists, so a failed load still leaves a list on screen.
bool CChildFrame::RefreshObjectList(bool reload, bool keep_selection) {
    if (m_object_list == nullptr) {
        return false;
    }
    bool loaded = true;
    // A reload asked for while the connection is closed or busy is skipped, and that counts as
    // success: loaded stays true.
    if (reload && !m_connection.IsDisconnected() && m_connection.IsIdle()) {
        try {
            loaded = m_connection.LoadObjects(m_connection.GetCurrentDatabase(), nullptr);
        } catch (const CAsyncDBException&) {
            loaded = false;
        }
    }
    CString owner_filter;
    CSQLScriptor* dialect = m_connection.GetDialect();
    // Without this flag the filter stays empty; with it, the current database's name is passed as
    // the owner to filter by.
    if (dialect != nullptr && (dialect->ExecFlags & EXEC_LOAD_ALL_SCHEMAS) != 0) {
        owner_filter = m_connection.GetCurrentDatabase();
    }
    m_object_list->Refresh(keep_selection, owner_filter);
    return loaded;
}

void CChildFrame::OnFavoriteChanged(const CString& key, const SDbObject& object, bool add) {
    // Changes made under another server's key don't concern this list.
    if (m_object_list != nullptr && key == GetConnectionKey()) {
        m_object_list->UpdateFavorite(object, add);
    }
}

int CChildFrame::OnObjectListMenu(CTreeServerCtrl& tree, QTreeWidgetItem* item, const QPoint& screen_point) {
    if (item == nullptr || m_object_list == nullptr) {
        return 0;
    }
    const SDbObject* object = CObjectListView::ItemObject(item);
    // Kept for an item that has a parent but carries no object; a top-level item without an object
    // gets no menu at all.
    int popup = kColumnPopup;
    m_menu_object.reset();
    if (object != nullptr) {
        // A copy, held only while the menu is open, from which the command handlers learn which
        // object was clicked. The favourites flag below has meaning only while this is set.
        m_menu_object = *object;
        m_menu_in_favorites = tree.GetTag() == kFavoritesFolderKey;
        popup = ObjectPopup(*object);
    } else if (item->parent() == nullptr) {
        return 0; // a group item
    }
    CNewMenu menu;
    if (menu.LoadMenu(IDR_MENU_CONTEXT)) {
        // The chosen command runs before the menu returns.
        menu.TrackSubMenu(popup, screen_point, this, /*return_command=*/false);
    }
    // Left set, it would make a later key or toolbar command act on this item instead of the
    // focused one.
    m_menu_object.reset();
    // No command of these menus removes objects from the list yet.
    return 0;
}

// The menu's object goes first, then the focused one. The tree it was picked in decides the
// direction: from the favourites folder in_favorites is true, so add is false and the object is
// removed; from any other tree it is added.
bool CChildFrame::ToggleFavorite() {
    std::optional<SDbObject> object = m_menu_object;
    bool in_favorites = m_menu_in_favorites;
    if (!object && m_object_list != nullptr) {
        if (const SDbObject* focused = m_object_list->GetFocusedObject()) {
            object = *focused;
            in_favorites = m_object_list->GetActiveTree() != nullptr &&
                           m_object_list->GetActiveTree()->GetTag() == kFavoritesFolderKey;
        }
    }
    if (!object) {
        return false;
    }
    // The local copy carries the object from here on, so the member can be cleared before the host
    // is called.
    m_menu_object.reset();
    m_host->UpdateFavoriteObject(*object, GetConnectionKey(), /*add=*/!in_favorites);
    return true;
}

// True means the command was dealt with, even if there was nothing to act on, such as no list or
// no focused object. False leaves it to other handlers.
bool CChildFrame::OnObjectListCommand(UINT id) {
    switch (id) {
    case ID_FIND_OBJECT:
        if (m_object_list != nullptr) {
            m_object_list->ShowQuickFind();
        }
        return true;
    case ID_ADD_TO_FAVORITES:
        ToggleFavorite();
        return true;
    case ID_REFRESH_OBJECT_LIST:
        if (CheckConnected(/*silent=*/false)) {
            RefreshObjectList(/*reload=*/true, /*keep_selection=*/true);
        }
        return true;
    case ID_OBJECT_PROPERTIES: {
        // From an item's menu: that object, not the one at the script's caret.
        if (!m_menu_object) {
            return false;
        }
        // The dialog's constructor receives only the window, so the connection and the object
        // travel in this shared record, which is reset first to drop what an earlier use left.
        SObjectTransfer& transfer = GetObjectTransfer();
        transfer.Reset();
        transfer.handler = &m_connection;
        transfer.object = *m_menu_object;
        auto* dialog = new CDlg_ObjectProperties(this);
        dialog->Create();
        dialog->show();
        return true;
    }
    default:
        return m_object_list != nullptr && m_object_list->OnCommand(id);
    }
}

bool CChildFrame::OnUpdateObjectListCommand(UINT id, SCommandState& state) {
    switch (id) {
    case ID_FIND_OBJECT:
        state.enabled = m_object_list != nullptr;
        return true;
    case ID_ADD_TO_FAVORITES:
        // The same two sources ToggleFavorite tries, so the command is enabled only when it would
        // find an object.
        state.enabled =
            m_menu_object.has_value() || (m_object_list != nullptr && m_object_list->GetFocusedObject() != nullptr);
        return true;
    case ID_REFRESH_OBJECT_LIST:
        state.enabled = !m_connection.IsDisconnected();
        return true;
    case ID_OBJECT_PROPERTIES:
        // Must match the test in OnObjectListCommand, so that state and command are both declined
        // here when no item menu is open.
        if (!m_menu_object) {
            return false;
        }
        state.enabled = !m_connection.IsDisconnected();
        return true;
    default:
        return m_object_list != nullptr && m_object_list->OnUpdateCommand(id, state);
    }
}
