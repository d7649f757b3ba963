#pragma once
// CObjectListView: the left pane of the query window. An outlook bar with one
// folder per kind of object the connection's dialect lists ("Tables",
// "Views", "Procedures", ...), a "Favorites" folder and, when the user asks
// for system objects, a "System Objects" folder. Each folder holds a
// CTreeServerCtrl whose items are the objects of the connection's object
// cache; a table or view opens into its columns with key marks and types, a
// routine into its parameters. The view handles every tree's events.
//
// Quick filters per folder (changed today, since yesterday, in 10 or 30 days,
// or a custom include/exclude name filter kept in the favourites), the
// favourites folder, an incremental Find Object box (CQuickFindDlg) and copy
// or drag of qualified names come with it.
//
// Items never point into the object cache: the cache drops objects while the
// list still shows them (a DROP from a script, a reload during a synchronous
// request that lets the tree repaint). Each object item carries its own copy
// of the object it lists and dies with it; an object's texts are interned and
// never freed, so a copy is a complete key for looking the object up again.
//
// Threads: the window thread only.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

#include "dbaccess/db_object.h"
#include "foundation/date_time.h"
#include "foundation/fixed_string.h"
#include "foundation/xml_parser.h"
#include "framework/out_bar_wnd.h"
#include "framework/tree_server_ctrl.h"
#include "platform/core/c_string.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/qt_message_target.h"
#include "resources/resource_ids.h"

class CSQLScriptor;
class KConnectionHandler;
class KToolTip;
class QLineEdit;
struct SFavorites;

// Folder keys besides the object-type masks.
inline constexpr int kFavoritesFolderKey = 255;
inline constexpr int kSystemFolderKey = 4095;
// Button images of a folder without and with a filter.
inline constexpr int kFolderButtonNoFilter = 43;
inline constexpr int kFolderButtonFilter = 44;
// Folder filters besides a day number.
inline constexpr int kFolderFilterNone = -1;
inline constexpr int kFolderFilterCustom = -2;
// The object types that get a folder when the dialect lists them.
inline constexpr DWORD kListedObjectTypes = 0x31BF86;
// Types whose items open (tables too).
inline constexpr DWORD kExpandableObjectTypes = 0x10AC04;
// The second text column of a column item never starts further right.
inline constexpr int kMaxColumnPosition = 511;
// Item data of a parameter item without a value of its own.
inline constexpr quintptr kParameterItemData = 128;
// Data above this is an object; at or below it, a group, column or parameter.
inline constexpr quintptr kObjectItemDataMin = 0x10000;

inline constexpr int kQuickFilterPopup = 27;

// Session element of the custom filters.
inline constexpr char16_t kSessionCustomFilters[] = u"CUSTOM_FILTERS";
inline constexpr char16_t kSessionCustomFilterType[] = u"TYPE";

// ---- Pure parts ---------------------------------------------------------------------------------

// The key flags an index of that type text gives its columns: "P..." 0x1,
// "U..." 0x2, "F..." 0x8, "ID..."/"KD..." 0x20, other "I..."/"K..." 0x40,
// else 0.
int IndexTypeKeyFlags(const char16_t* index_type);
// The mark bits of an object item (the first flag of the object's flags word
// that maps wins; 0 when none).
int ObjectItemState(const SDbObject& object);
// The mark bits of a column or parameter item from its data.
int ColumnItemState(quintptr data);
// Where the second text column of a table's column items starts for the
// widest name's width in pixels.
int ColumnTextPosition(int widest_name_pixels);
// The name a column, parameter or favourites item stands for: its text
// without a leading "IN ", "OUT " or "INOUT ", trimmed; a quoted name
// ("[..]", "\"..\"", "`..`") ends at its closing quote; a text with "|" is
// cut there and quoted by the dialect (when given); else cut at the first
// blank.
CString ItemNameFromText(const CString& text, CSQLScriptor* dialect);
// The day number of a quick filter command for today's day number `today`;
// kFolderFilterNone for RemoveFilter, kFolderFilterCustom for Custom.
int QuickFilterValue(UINT command, int today);
// The folder admits the object under the day filter (the altered day when
// set, else the created day, at least `filter`; -1 admits everything).
bool PassesDayFilter(const SDbObject& object, int filter);
// The row-count suffix of a table ("  (1,234)" with the locale's grouping);
// empty for a negative count.
CString RowCountSuffix(double rows);

// ---- What the view asks of its window -----------------------------------------------------------

class IObjectListOwner {
public:
    virtual ~IObjectListOwner() = default;
    // The favourites of the connection's key, with `create` loaded first;
    // null when the program keeps none.
    virtual SFavorites* GetObjectListFavorites(bool create) = 0;
    // Connected and idle; otherwise the user is told (unless silent).
    virtual bool CheckObjectListConnected() = 0;
    // The context menu of an item; returns how many objects the command run
    // from it removed from the tree.
    virtual int OnObjectListMenu(CTreeServerCtrl& tree, QTreeWidgetItem* item, const QPoint& screen_point) = 0;
    // The favourites' filters changed (they are written at exit).
    virtual void OnObjectListFavoritesChanged() {
    }
};

// ---- The quick-find box -------------------------------------------------------------------------

class CQuickFindDlg : public QWidget {

public:
    static constexpr int kEditId = 1015;

    explicit CQuickFindDlg(QWidget* parent);
    // Places the box over the top of `tree_rect` (coordinates of the parent),
    // as wide as it, clears it and focuses the edit. Escape closes it and
    // gives the focus back to the widget that had it (the script view the
    // command came from), else to the tree.
    void ShowAt(const QRect& tree_rect, CTreeServerCtrl* searchable);
    QLineEdit* GetEdit() const {
        return m_edit;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTextChanged();
    void FindNext();
    void Close(bool focus_back);

    QLineEdit* m_edit = nullptr;
    CTreeServerCtrl* m_tree = nullptr;
    QPointer<QWidget> m_return_focus;
    POINT m_position{0, 0};
    bool m_has_hit = false;
};

// ---- The custom filter dialog -------------------------------------------------------------------

class CCustomFilterDlg : public QDialog {

public:
    static constexpr int kIncludeId = 1297;
    static constexpr int kExcludeId = 1298;

    CCustomFilterDlg(QWidget* parent, const CString& include, const CString& exclude);
    CString GetInclude() const;
    CString GetExclude() const;

private:
    QLineEdit* m_include = nullptr;
    QLineEdit* m_exclude = nullptr;
};

// ---- The view -----------------------------------------------------------------------------------

class CObjectListView : public TMessageReceiver<COutBarWnd>, public ITreeEvtHandler, public ICommandTarget {

public:
    CObjectListView(KConnectionHandler& connection, IObjectListOwner& owner, QWidget* parent = nullptr);
    ~CObjectListView() override;

    // Rebuilds every folder from the connection's object cache. With
    // `keep_selection` the first top item whose text holds the selected
    // item's text (up to its first blank) is selected again and the scroll
    // position kept. A non-empty `owner_filter` not starting with a blank
    // lists only that owner's objects.
    void Refresh(bool keep_selection, const CString& owner_filter);
    // Activates the object's folder and selects its item; false when none.
    bool SelectObject(const SDbObject& object);
    // The object of the selected item when the active tree has the focus.
    const SDbObject* GetFocusedObject();
    int GetSelectedCount();
    // Adds the object to the Favorites tree or removes it.
    void UpdateFavorite(const SDbObject& object, bool add);
    bool SaveSessionState(SXMLNodeRef element);
    bool LoadSessionState(SXMLNodeRef element);
    // A table item's object gets the row count, and the item's caption
    // becomes its listed name followed by " (count)" (after a TRUNCATE).
    void SetItemRowCount(QTreeWidgetItem* item, double rows);
    // The name copied, dragged and used in generated SQL for an item.
    CString GetItemName(QTreeWidgetItem* item);
    // FindObject: the quick-find box over the active folder; false without one.
    bool ShowQuickFind();
    // A quick-filter command on the active folder (the custom one asks).
    void ApplyQuickFilter(UINT command);
    // Today's day number; the clock may be replaced (tests).
    int Today() const;
    void SetClock(std::function<SDateTime()> clock) {
        m_clock = std::move(clock);
    }

    CTreeServerCtrl* GetFolderTree(int index);
    CTreeServerCtrl* GetActiveTree();
    // The folder of that key; null when none.
    int FindFolderIndex(int key);
    CQuickFindDlg* GetQuickFind() const {
        return m_quick_find;
    }
    // The state images of the trees' key marks, the type images of items and
    // the bar's button images (shared by every view).
    static const std::vector<QIcon>& Images();
    // The shared hover tip; null shows none.
    void SetToolTipWnd(KToolTip* tip);

    // ICommandTarget: FindObject and the quick filters.
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ITreeEvtHandler.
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

    // The object an item stands for; null for groups, columns and parameters.
    static const SDbObject* ItemObject(const QTreeWidgetItem* item);

protected:
    void OnFolderButton(SOutBarFolder& folder, const QPoint& screen_point) override;
    // The focus goes on to the active folder's tree.
    void focusInEvent(QFocusEvent* event) override;

private:
    CTreeServerCtrl* AddFolderTree(const char16_t* caption, int key, int button_image, bool expandable,
                                   std::int16_t tag);
    // Filling a folder: BeginFill empties it, AddToFill takes each of the
    // cache's objects of the row's type in cache order, EndFill lists them.
    // Refresh fills every folder in one pass over the cache.
    struct SFolderFill;
    void BeginFill(SFolderFill& fill, SOutBarFolder& folder, int filter, const SObjectTypeInfo& row,
                   const CString& owner_filter);
    void AddToFill(SFolderFill& fill, const SDbObject& object);
    void EndFill(SFolderFill& fill);
    // Fills the folder with the cache's objects of the row's type.
    void FillFolder(SOutBarFolder& folder, int filter, const SObjectTypeInfo& row, const CString& owner_filter);
    // The system objects of the cache, in cache order, under their groups.
    void FillSystemFolder(SOutBarFolder& folder, const std::vector<const SDbObject*>& objects);
    void LoadFavorites();
    void ClearTree(CTreeServerCtrl& tree);
    void ListColumns(CTreeServerCtrl& tree, QTreeWidgetItem* item, const SDbObject& object, bool table);
    void ListParameters(QTreeWidgetItem* item, int operation, bool package);
    void ApplySettings();
    CString FolderCaption(const SObjectTypeInfo& row, int count) const;
    CSQLScriptor* Dialect();
    // The object's name as its folder lists it, in `name`; returns its text.
    const char16_t* QualifiedListName(const SDbObject& object, CString& name);

    KConnectionHandler& m_connection;
    IObjectListOwner& m_owner;
    bool m_show_system = false;
    bool m_hover_tips = false;
    KToolTip* m_tip = nullptr;
    KToolTip* m_own_tip = nullptr; // a child of the view
    CQuickFindDlg* m_quick_find = nullptr;
    std::function<SDateTime()> m_clock;
};
