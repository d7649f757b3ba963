// The query window's object list: the left pane's CObjectListView, its
// filling from the dialect's object cache, the object menus of its items,
// Find Object and the favourites.
//
// An item's menu returns the chosen command without running it: the command
// runs here once per selected object of the clicked one's type, through the
// object commands, and what each run reports (dropped, truncated, cancelled)
// is applied to its item.

#include "windows/query_object_list.h"

#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/favorites_store.h"
#include "windows/object_list_view.h"
#include "windows/query_object_commands.h"

namespace {

// Names in the DROP and TRUNCATE question: a line break after every fourth.
constexpr int kNamesPerLine = 4;

} // namespace

KQueryObjectList::KQueryObjectList(CChildFrame& frame) : m_frame(frame) {
}

KQueryObjectList::~KQueryObjectList() = default;

void KQueryObjectList::Create() {
    QWidget& pane = m_frame.GetObjectsPane();
    m_view = new CObjectListView(m_frame.GetConnection(), *this, &pane);
    m_view->setObjectName(QStringLiteral("ObjectList"));
    auto* layout = new QVBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    pane.setFocusProxy(m_view);
}

SFavorites* KQueryObjectList::GetObjectListFavorites(bool create) {
    return m_frame.GetHost().GetFavorites(m_frame.GetConnectionKey(), create);
}

bool KQueryObjectList::CheckObjectListConnected() {
    return m_frame.CheckConnected(/*silent=*/false);
}

bool KQueryObjectList::Refresh(bool reload, bool keep_selection) {
    if (m_view == nullptr) {
        return false;
    }
    KConnectionHandler& connection = m_frame.GetConnection();
    bool loaded = true;
    if (reload && !connection.IsDisconnected() && connection.IsIdle()) {
        m_objects_changed = false;
        try {
            loaded = connection.LoadObjects(connection.GetCurrentDatabase(), nullptr);
        } catch (const CAsyncDBException&) {
            loaded = false;
        }
    }
    CString owner_filter;
    CSQLScriptor* dialect = connection.GetDialect();
    if (dialect != nullptr && (dialect->ExecFlags & EXEC_LOAD_ALL_SCHEMAS) != 0) {
        owner_filter = connection.GetCurrentDatabase();
    }
    m_view->Refresh(keep_selection, owner_filter);
    return loaded;
}

void KQueryObjectList::OnFavoriteChanged(const CString& key, const SDbObject& object, bool add) {
    if (m_view != nullptr && key == m_frame.GetConnectionKey()) {
        m_view->UpdateFavorite(object, add);
    }
}

int KQueryObjectList::OnObjectListMenu(CTreeServerCtrl& shown_tree, QTreeWidgetItem* item, const QPoint& screen_point) {
    if (item == nullptr || m_view == nullptr) {
        return 0;
    }
    CTreeServerCtrl* tree_now = &shown_tree;
    // Objects changed since the list was read: it is read again, and the
    // menu opens on the item of the clicked object's name as it is now; an
    // object no longer there has no menu.
    if (m_objects_changed && CObjectListView::ItemObject(item) != nullptr && m_frame.CheckConnected(/*silent=*/true)) {
        const SDbObject before = *CObjectListView::ItemObject(item);
        Refresh(/*reload=*/true, /*keep_selection=*/false);
        if (!m_view->SelectObject(before)) {
            return 0;
        }
        tree_now = m_view->GetActiveTree();
        item = tree_now != nullptr ? tree_now->currentItem() : nullptr;
        if (item == nullptr) {
            return 0;
        }
    }
    CTreeServerCtrl& tree = *tree_now;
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
    KQueryObjectCommands& commands = m_frame.GetObjectCommands();
    const QPointer<QTreeWidget> alive(&tree);
    const UINT id = commands.TrackObjectMenu(clicked, columns, screen_point);
    commands.SetObjectCommandKeys(QGuiApplication::keyboardModifiers());
    if (id == 0 || alive == nullptr) {
        m_menu_object.reset();
        return 0;
    }
    if (id == ID_FIND_OBJECT || id == ID_SCRIPTING_OPTIONS) {
        m_menu_object.reset();
        m_frame.OnCommand(id);
        return 0;
    }
    if (columns && id != ID_OBJECT_PROPERTIES) {
        m_menu_object.reset();
        commands.InsertColumnScript(id, clicked, object_item, selection);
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
    m_menu_names.Empty();
    for (size_t index = 0; index < items.size(); ++index) {
        if (index > 0) {
            m_menu_names += u", ";
            if (index % kNamesPerLine == 0) {
                m_menu_names += u"\r\n";
            }
        }
        m_menu_names += CObjectListView::ItemObject(items[index])->name;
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
        const DWORD result = commands.RunObjectCommand(target_object, id, list_flags);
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
            m_view->SetItemRowCount(target, 0);
        }
    }
    m_menu_object.reset();
    return deleted;
}

bool KQueryObjectList::ToggleFavorite() {
    std::optional<SDbObject> object = m_menu_object;
    bool in_favorites = m_menu_in_favorites;
    if (!object && m_view != nullptr) {
        if (const SDbObject* focused = m_view->GetFocusedObject()) {
            object = *focused;
            in_favorites =
                m_view->GetActiveTree() != nullptr && m_view->GetActiveTree()->GetTag() == kFavoritesFolderKey;
        }
    }
    if (!object) {
        return false;
    }
    m_menu_object.reset();
    m_frame.GetHost().UpdateFavoriteObject(*object, m_frame.GetConnectionKey(), /*add=*/!in_favorites);
    return true;
}

void KQueryObjectList::RegisterCommands(KCommandTable& table) {
    table.SetOwner("object list");
    // Find Object's row is the find part's: it knows whether the result
    // grid (the column picker) or the list (its quick find) is meant.
    table.Add(
        {ID_ADD_TO_FAVORITES}, [this](UINT) { ToggleFavorite(); },
        [this](UINT, SCommandState& state) {
            state.enabled = m_menu_object.has_value() || (m_view != nullptr && m_view->GetFocusedObject() != nullptr);
            return true;
        });
    table.Add(
        {ID_REFRESH_OBJECT_LIST},
        [this](UINT) {
            if (!m_frame.CheckConnected(/*silent=*/false) || Refresh(/*reload=*/true, /*keep_selection=*/true)) {
                return;
            }
            // A load the user stopped says how it ended; the list keeps what
            // it showed.
            const KConnectionHandler& connection = m_frame.GetConnection();
            if (connection.WasCancelled() && !connection.GetResultText().IsEmpty()) {
                TwMessageBox(&m_frame, connection.GetResultText(), CString(), MB_ICONEXCLAMATION);
            }
        },
        [this](UINT, SCommandState& state) {
            // What the command checks before it asks the server, without its box.
            state.enabled = m_frame.CheckConnected(/*silent=*/true);
            return true;
        });
    table.AddRange(
        ID_FILTER_CHANGED_TODAY, ID_FILTER_REMOVE, [this](UINT id) { m_view->OnCommand(id); },
        [this](UINT id, SCommandState& state) { return m_view != nullptr && m_view->OnUpdateCommand(id, state); });
}
