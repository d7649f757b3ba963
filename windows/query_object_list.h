#pragma once
// The query window's object list: the left pane's CObjectListView filled
// from the dialect's object cache, the object menus of its items, Find
// Object, its quick filters, Refresh and the favourites. Made with the
// window; the list itself is built by Create, once the window's panes are.
//
// While an item's menu is open (and while the command chosen in it runs)
// the list remembers that menu's object: the object commands and the import
// work on it, and their menu items show enabled for it.

#include <QPoint>

#include <optional>

#include "dbaccess/db_object.h"
#include "platform/core/c_string.h"
#include "windows/object_list_view.h"

class CChildFrame;
class KCommandTable;
class CTreeServerCtrl;
class QTreeWidgetItem;

class KQueryObjectList final : public IObjectListOwner {
public:
    explicit KQueryObjectList(CChildFrame& frame);
    ~KQueryObjectList() override;
    KQueryObjectList(const KQueryObjectList&) = delete;
    KQueryObjectList& operator=(const KQueryObjectList&) = delete;

    // FindObject (31123), AddToFavorites (31125), RefreshObjectList and the
    // quick filters (33376-33381).
    void RegisterCommands(KCommandTable& table);
    // Builds the list in the window's objects pane.
    void Create();

    // The list; null before Create.
    CObjectListView* GetView() const {
        return m_view;
    }
    // Fills the list again; with `reload` the dialect's object cache is read
    // from the server first (connected only). False when the cache could not
    // be read, or before Create.
    bool Refresh(bool reload, bool keep_selection);
    // A run made, dropped or altered objects: the next item menu reads the
    // objects again first, so that its command finds the object the item
    // names (a routine made again is another object to the server). Nothing
    // is asked of the server until then.
    void OnObjectsChanged() {
        m_objects_changed = true;
    }
    // The favourites of a connection key changed: the Favorites folder
    // follows when the key is this window's.
    void OnFavoriteChanged(const CString& key, const SDbObject& object, bool add);
    // AddToFavorites: the object of the open menu (or the focused one) joins
    // the favourites, or leaves them when it was chosen in the Favorites
    // folder. False when there is no object.
    bool ToggleFavorite();

    // The object of the item whose menu is open; none otherwise.
    const std::optional<SDbObject>& GetMenuObject() const {
        return m_menu_object;
    }
    // The open menu's item is in the Favorites folder.
    bool IsMenuInFavorites() const {
        return m_menu_in_favorites;
    }
    // How many objects the open menu's command works on: the selected ones
    // of the clicked one's type (1 for a column's menu).
    int GetMenuSelectionCount() const {
        return m_menu_selection_count;
    }
    // The names of the objects the menu's command works on, ", " between
    // them and a line break after every fourth (the DROP and TRUNCATE
    // question lists them).
    const CString& GetMenuNames() const {
        return m_menu_names;
    }

    // IObjectListOwner. The menu returns how many objects its command
    // removed from the tree.
    SFavorites* GetObjectListFavorites(bool create) override;
    bool CheckObjectListConnected() override;
    int OnObjectListMenu(CTreeServerCtrl& tree, QTreeWidgetItem* item, const QPoint& screen_point) override;

private:
    CChildFrame& m_frame;
    // A child of the objects pane, deleted with the window.
    CObjectListView* m_view = nullptr;
    std::optional<SDbObject> m_menu_object;
    bool m_objects_changed = false;
    bool m_menu_in_favorites = false;
    int m_menu_selection_count = 0;
    CString m_menu_names;
};
