// The query window's object list: the left pane's CObjectListView, its
// filling from the dialect's object cache, the object menus of its items,
// Find Object and the favourites.

#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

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

// Names in the DROP and TRUNCATE question: a line break after every fourth.
constexpr int kNamesPerLine = 4;

} // namespace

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
    m_object_list_owner = std::make_shared<KObjectListOwner>(*this);
    m_object_list = new CObjectListView(m_connection, *m_object_list_owner, m_objects);
    m_object_list->setObjectName(QStringLiteral("ObjectList"));
    auto* layout = new QVBoxLayout(m_objects);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_object_list);
    m_objects->setFocusProxy(m_object_list);
}

CString CChildFrame::GetConnectionKey() const {
    return m_connection.GetServer();
}

bool CChildFrame::RefreshObjectList(bool reload, bool keep_selection) {
    if (m_object_list == nullptr) {
        return false;
    }
    bool loaded = true;
    if (reload && !m_connection.IsDisconnected() && m_connection.IsIdle()) {
        try {
            loaded = m_connection.LoadObjects(m_connection.GetCurrentDatabase(), nullptr);
        } catch (const CAsyncDBException&) {
            loaded = false;
        }
    }
    CString owner_filter;
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (dialect != nullptr && (dialect->ExecFlags & EXEC_LOAD_ALL_SCHEMAS) != 0) {
        owner_filter = m_connection.GetCurrentDatabase();
    }
    m_object_list->Refresh(keep_selection, owner_filter);
    return loaded;
}

void CChildFrame::OnFavoriteChanged(const CString& key, const SDbObject& object, bool add) {
    if (m_object_list != nullptr && key == GetConnectionKey()) {
        m_object_list->UpdateFavorite(object, add);
    }
}

int CChildFrame::OnObjectListMenu(CTreeServerCtrl& tree, QTreeWidgetItem* item, const QPoint& screen_point) {
    if (item == nullptr || m_object_list == nullptr) {
        return 0;
    }
    // The selection as it was when the menu opened; a click outside it
    // works on the clicked item alone.
    std::vector<QTreeWidgetItem*> selection = tree.GetSelection();
    if (std::find(selection.begin(), selection.end(), item) == selection.end()) {
        selection.assign(1, item);
    }
    // A column works on its table: the command then scripts the columns.
    QTreeWidgetItem* object_item = item;
    const SDbObject* object = CObjectListView::ItemObject(item);
    const bool columns = object == nullptr;
    if (columns) {
        object_item = item->parent();
        object = object_item != nullptr ? CObjectListView::ItemObject(object_item) : nullptr;
        if (object == nullptr || (object->GetObjectType() != OBJ_TABLE && object->GetObjectType() != OBJ_VIEW)) {
            return 0;
        }
    }
    const SDbObject clicked = *object;
    m_menu_object = clicked;
    m_menu_in_favorites = tree.GetTag() == kFavoritesFolderKey;
    // How many objects the command would work on: the selected ones of the
    // clicked one's type (a column's menu works on its table alone).
    m_menu_selection_count = 1;
    if (!columns) {
        m_menu_selection_count =
            static_cast<int>(std::count_if(selection.begin(), selection.end(), [&](auto* selected) {
                const SDbObject* chosen = CObjectListView::ItemObject(selected);
                return chosen != nullptr && chosen->type == clicked.type;
            }));
    }
    const QPointer<QTreeWidget> alive(&tree);
    const UINT id = TrackObjectMenu(clicked, columns, screen_point);
    SetObjectCommandKeys(QGuiApplication::keyboardModifiers());
    if (id == 0 || alive == nullptr) {
        m_menu_object.reset();
        return 0;
    }
    if (id == ID_FIND_OBJECT || id == ID_SCRIPTING_OPTIONS) {
        m_menu_object.reset();
        OnCommand(id);
        return 0;
    }
    if (columns && id != ID_OBJECT_PROPERTIES) {
        m_menu_object.reset();
        InsertColumnScript(id, clicked, object_item, selection);
        return 0;
    }
    // The selected objects of the clicked one's type, in selection order.
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItem* selected : selection) {
        const SDbObject* chosen = CObjectListView::ItemObject(selected);
        if (chosen != nullptr && chosen->type == clicked.type) {
            items.push_back(selected);
        }
    }
    if (columns || items.empty()) {
        items.assign(1, object_item);
    }
    m_work_text.Empty();
    m_remaining_script.Empty();
    for (size_t index = 0; index < items.size(); ++index) {
        if (index > 0) {
            m_work_text += u", ";
            if (index % kNamesPerLine == 0) {
                m_work_text += u"\r\n";
            }
        }
        m_work_text += CObjectListView::ItemObject(items[index])->name;
    }
    int deleted = 0;
    for (size_t index = 0; index < items.size(); ++index) {
        DWORD list_flags = kObjectInSelection;
        if (index == 0) {
            list_flags |= kObjectFirstSelected;
        }
        if (index + 1 == items.size()) {
            list_flags |= kObjectLastSelected;
        }
        QTreeWidgetItem* target = items[index];
        const SDbObject target_object = *CObjectListView::ItemObject(target);
        const DWORD result = RunObjectCommand(target_object, id, list_flags);
        if (alive == nullptr) {
            break;
        }
        if ((result & kObjectCancelled) != 0) {
            break;
        }
        if ((result & kObjectDropped) != 0) {
            delete target;
            ++deleted;
        } else if ((result & kObjectTruncated) != 0) {
            m_object_list->SetItemRowCount(target, 0);
        }
    }
    m_menu_object.reset();
    return deleted;
}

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
    m_menu_object.reset();
    m_host->UpdateFavoriteObject(*object, GetConnectionKey(), /*add=*/!in_favorites);
    return true;
}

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
        state.enabled =
            m_menu_object.has_value() || (m_object_list != nullptr && m_object_list->GetFocusedObject() != nullptr);
        return true;
    case ID_REFRESH_OBJECT_LIST:
        // What the command checks before it asks the server, without its box.
        state.enabled = CheckConnected(/*silent=*/true);
        return true;
    case ID_OBJECT_PROPERTIES:
        if (!m_menu_object) {
            return false;
        }
        state.enabled = !m_connection.IsDisconnected();
        return true;
    default:
        return m_object_list != nullptr && m_object_list->OnUpdateCommand(id, state);
    }
}
