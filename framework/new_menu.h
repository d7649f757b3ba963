#pragma once
// Every menu of the program, the frame menus, the template menus and every
// context menu, is a CNewMenu: a QMenu whose items each carry a record with
// the translated caption, the menu flags, the command id and an optional icon
// from an icon set. Menu descriptions (resources/menus/) hold language keys,
// not texts: the menu turns a key into the caption when it converts its
// items, and again each time the popup opens, so items added since with
// plain QMenu calls are picked up translated. The shortcut text beside an
// item comes from the editor key table, and is shown through Qt's own
// convention: the action's text is the caption, a tab and the shortcut.
// How items look is decided by the menu theme (menu_theme.h), painted by
// KMenuStyle (menu_style.h), which every CNewMenu's QMenu uses.
//
// A command item shows the command registry's one QAction for its id when the
// menu is loaded or created with a registry, else an action of the menu's own.
// No registry is assumed: each menu names the one of the window it serves
// (KCommandRegistry::ForWidget finds that of a widget's window).
// Icons are not put on the actions (toolbars own those): the style finds
// the item's record and draws its icon set image.
//
// Threads: the window thread only.

#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/menu_theme.h"
#include "platform/core/c_string.h"

class CNewMenu;
class KCommandRegistry;
class QAction;
class QMenu;
class QWidget;
struct SEditorKeyBinding;

// ---- Menu descriptions ----------------------------------------------------------

// One item of a menu description: a command, a separator (id 0, no key) or
// a popup with items of its own.
struct SMenuTemplateItem {
    enum class EKind { Command, Separator, Popup };
    EKind kind = EKind::Command;
    UINT command_id = 0;
    std::u16string key; // language key of the caption
    UINT flags = 0;     // MF_GRAYED, MF_CHECKED
    std::vector<SMenuTemplateItem> items;
};

struct SMenuTemplate {
    std::vector<SMenuTemplateItem> items;
};

// Parses a menu description. Lines: "POPUP key" opens a popup closed by
// "END"; "ITEM id key [GRAYED] [CHECKED]" is a command; "SEPARATOR" a
// separator; '#' starts a comment line; blank lines are skipped. A key is
// the rest of its line (a literal caption ":Auto Commit" keeps its blank). Returns
// false with `error` naming the line and what was expected, leaving
// `result` empty.
bool ParseMenuTemplate(std::string_view text, SMenuTemplate& result, std::string& error);

// The menu description with this resource id (resource type "MENU"); false
// with `error` when the resource is missing or malformed.
bool LoadMenuTemplate(int resource_id, SMenuTemplate& result, std::string& error);

// Every language key a menu description uses, popups' keys included, each
// without a leading ".".
std::vector<std::u16string> MenuTemplateKeys(const SMenuTemplate& menu);

// ---- Icon sets --------------------------------------------------------------------

// One entry of a menu icon table: a command and its picture, an image spec
// of the toolbar image lists ("S12", foundation/gui/ui_resources.h).
struct SMenuIconEntry {
    UINT command_id = 0;
    std::u16string image_spec;
};

// Parses a menu icon table: one "id spec" pair a line, '#' comments; a line
// with id 0 is a separator and dropped. False with `error` for a bad line.
bool ParseMenuIconTable(std::string_view text, std::vector<SMenuIconEntry>& entries, std::string& error);

// One icon set: three images per command, in the order of its command ids:
// image 3*i is the normal image of command i, 3*i+1 its darkened image and
// 3*i+2 its disabled image. Shared by the item records that show its
// images; the last record to let go frees it.
class CNewMenuIcons {
public:
    static constexpr COLORREF kMaskColor = 0xFF00FF;

    CNewMenuIcons() = default;

    // 3 * the command's position, or -1.
    int FindImage(UINT command_id) const;
    // Loads the images of a table; false, leaving the set empty, when no
    // image of the table can be had (no toolbar images loaded).
    bool LoadToolBarTable(int table_id, const std::vector<SMenuIconEntry>& table, COLORREF mask);
    // Same table id, same mask, same commands in the same order.
    bool MatchesTable(int table_id, const std::vector<SMenuIconEntry>& table, COLORREF mask) const;
    // Makes the darkened and disabled images again from the normal ones, so
    // that the disabled images follow changed colours.
    void RefreshImages();

    // The image at an index (normal, darkened or disabled); a null image for
    // an index outside the set.
    const QImage& ImageAt(int index) const;
    // The three images of the command at 3*position as one icon: Normal,
    // Selected (darkened) and Disabled modes.
    QIcon IconAt(int index) const;
    QSize ImageSize() const {
        return m_image_size;
    }
    int CommandCount() const {
        return static_cast<int>(m_command_ids.size());
    }
    const std::vector<UINT>& CommandIds() const {
        return m_command_ids;
    }

    // Each channel * (255 - 50) / 255; the alpha stays.
    static QImage MakeDarkImage(const QImage& image);
    // Greyed towards the theme's lightened base colour.
    static QImage MakeDisabledImage(const QImage& image);

private:
    void RebuildImageList();

    int m_table_id = 0;
    COLORREF m_mask = kMaskColor;
    std::vector<SMenuIconEntry> m_table;
    std::vector<UINT> m_command_ids;
    std::vector<QImage> m_sources;
    std::vector<QImage> m_images;
    QSize m_image_size;
};

// The program's menu icon table (IDR_MENU_ICONS), loaded once and shared
// while any item shows one of its images; null when it cannot be loaded.
std::shared_ptr<CNewMenuIcons> MenuIconTableSet();

// ---- Item records ------------------------------------------------------------------

class CNewMenuItemData {
public:
    // Sets the caption from a language key, or from the item's current text
    // (which begins with the caption once converted, and is then kept).
    void SetString(const CString& text);
    // The caption and, when `shortcut_switch` is non-zero and the item is
    // not a popup, a tab and the command's shortcut texts.
    CString GetDisplayText(int shortcut_switch) const;
    bool IsSeparator() const {
        return (m_menu_flags & MF_SEPARATOR) != 0;
    }
    bool IsPopup() const {
        return (m_menu_flags & MF_POPUP) != 0;
    }

    UINT m_item_kind = 0; // bit 0 title, bit 1 vertical title: never set here
    UINT m_menu_flags = 0;
    bool m_matched = false;
    std::shared_ptr<CNewMenuIcons> m_icon_set;
    int m_image_index = -1;
    CString m_caption;
    UINT m_command_id = 0;
    // The action that shows the item, and for a popup its menu.
    QPointer<QAction> m_action;
    QPointer<QMenu> m_popup;
};

// Builds the shortcut text of a command from the configured key table;
// false with an empty text when the command has no key.
bool GetAcceleratorText(UINT command_id, CString& text);

// ---- The menu --------------------------------------------------------------------------

class CNewMenu {
public:
    explicit CNewMenu(CNewMenu* parent = nullptr);
    ~CNewMenu();
    CNewMenu(const CNewMenu&) = delete;
    CNewMenu& operator=(const CNewMenu&) = delete;

    // The menu's QMenu; null before it is loaded or created.
    QMenu* GetMenu() const {
        return m_menu.get();
    }
    // The CNewMenu whose QMenu this is; null for other widgets.
    static CNewMenu* FromMenu(const QWidget* menu);

    // Loads the menu description with this id (resource type "MENU") as a
    // whole menu (is-popup flag cleared), one CNewMenu per popup below it.
    // Its command items show the actions of `registry`, or actions of the
    // menu's own when it is null. False, leaving the menu empty, when the
    // resource is missing or bad.
    bool LoadMenu(int resource_id, KCommandRegistry* registry);
    bool LoadMenu(const SMenuTemplate& menu, KCommandRegistry* registry);
    // An empty popup menu, for context menus filled with AppendODMenu; its
    // items are actions of `registry` as with LoadMenu.
    bool CreatePopupMenu(KCommandRegistry* registry);
    // The registry the menu was loaded or created with; null for own actions.
    KCommandRegistry* GetCommandRegistry() const {
        return m_registry;
    }
    // Drops the submenus, the records and the QMenu.
    void DestroyMenu();

    // Brings the records in line with the QMenu's actions: new actions get
    // records with translated captions, vanished ones lose theirs, and every
    // action's text becomes its record's display text.
    void ConvertToOwnerDraw();
    // What happens when the popup opens: it is a popup, converted again.
    void OnInitMenuPopup();

    // Appends an item: a separator for command 0, else a command (or, with
    // MF_POPUP, the popup `submenu`). False when there is no QMenu.
    bool AppendODMenu(const CString& key, UINT flags, UINT command_id,
                      const std::shared_ptr<CNewMenuIcons>& icons = nullptr, int image_index = -1,
                      CNewMenu* submenu = nullptr);
    // With MF_BYPOSITION inserts at the position (-1 = the end); otherwise
    // before the item of the command `position`, wherever it is below this
    // menu. False when there is no such place.
    bool InsertODMenu(int position, const CString& key, UINT flags, UINT command_id,
                      const std::shared_ptr<CNewMenuIcons>& icons = nullptr, int image_index = -1);
    // With MF_BYPOSITION removes the item at the position (a popup takes its
    // submenu object with it); otherwise every item of the command below
    // this menu. False when nothing was removed.
    bool DeleteMenu(UINT position, UINT flags);

    // Shows popup number `index` at the screen point. With `return_command`
    // returns the chosen command (0 when none); otherwise the chosen command
    // runs as usual and 0 is returned. 0 when there is no popup there.
    UINT TrackSubMenu(int index, const QPoint& screen_point, QWidget* window, bool return_command);
    // Shows popup `index` of menu `resource_id`, its items the actions of the
    // command registry of `owner`'s window, so their states come from that
    // window. Where the owner has no registry of its own (a view alone), the
    // chosen command comes back for the owner to run; otherwise it runs as
    // usual and 0 comes back. 0 as well when the menu cannot be loaded.
    static UINT TrackOwnedSubMenu(int resource_id, int index, const QPoint& screen_point, QWidget* owner,
                                  QWidget* window);

    // Loads the menu icon table and gives every item of a listed command its
    // icon. False when the table cannot be loaded.
    bool LoadToolBar();
    // Gives every item of a command of the set its image, last command first.
    void AddIconSet(const std::shared_ptr<CNewMenuIcons>& icons);
    // Every occurrence of the command below this menu gets the image; false
    // when none exists.
    bool ModifyODMenu(UINT command_id, const std::shared_ptr<CNewMenuIcons>& icons, int image_index);

    // The position of the first item whose display text holds "&" and the
    // character (ignoring case), or -1.
    int FindKeyboardShortcut(QChar character);

    // Rebuilds the darkened and disabled images of every icon set, at most
    // once in two seconds. Returns true when it rebuilt.
    static bool RefreshIcons();

    // ---- Items ----
    int GetMenuItemCount() const {
        return static_cast<int>(m_items.size());
    }
    CNewMenuItemData* GetItemData(int position) const;
    CNewMenuItemData* FindItemData(const QAction* action) const;
    // The submenu object at a position, or null.
    CNewMenu* GetSubMenu(int position) const;
    CNewMenu* GetParent() const {
        return m_parent;
    }
    bool IsPopup() const {
        return m_is_popup;
    }
    // A root menu stands on a window's menu bar.
    bool IsRootMenu() const {
        return m_parent == nullptr && !m_is_popup;
    }
    QSize GetIconSize() const {
        return {m_icon_width, m_icon_height};
    }
    int GetShortcutSwitch() const {
        return s_show_shortcut_texts ? m_shortcut_switch : 0;
    }
    int GetWidestItem() const {
        return m_widest_item;
    }
    // The theme's measure for an item of this menu; records the widest.
    QSize MeasureItem(const CNewMenuItemData& item, bool on_bar);

    // ---- Process-wide options ----
    static void SetShowShortcutTexts(bool on) {
        s_show_shortcut_texts = on;
    }
    static void SetSelectDisabled(bool on) {
        s_select_disabled = on;
    }
    static void SetFadedIcons(bool on) {
        s_faded_icons = on;
    }
    static bool GetSelectDisabled() {
        return s_select_disabled;
    }
    static bool GetFadedIcons() {
        return s_faded_icons;
    }
    // The key table shortcut texts come from (theEditorKeyTable at start-up).
    static void SetAcceleratorTable(const SEditorKeyBinding* table);
    static const SEditorKeyBinding* GetAcceleratorTable();

private:
    bool BuildFrom(const std::vector<SMenuTemplateItem>& items);
    std::unique_ptr<QMenu> MakeQMenu();
    QAction* MakeCommandAction(UINT command_id, const CString& caption);
    std::unique_ptr<CNewMenuItemData> MakeRecord(QAction* action, UINT command_id, UINT flags, const CString& text);
    void ApplyDisplayText(const CNewMenuItemData& record);
    // Every command item below this menu shows its own record's text.
    void ApplyDisplayTexts();
    void GrowIconSize(const std::shared_ptr<CNewMenuIcons>& icons);
    CNewMenu* FindSubMenuObject(const QMenu* popup) const;
    bool FindCommand(UINT command_id, CNewMenu*& owner, int& position);
    void CollectCommand(UINT command_id, std::vector<std::pair<CNewMenu*, int>>& places);

    std::unique_ptr<QMenu> m_menu;
    // Not owned; a submenu has its parent's.
    KCommandRegistry* m_registry = nullptr;
    std::vector<std::unique_ptr<CNewMenuItemData>> m_items;
    std::vector<std::unique_ptr<CNewMenu>> m_submenus;
    int m_icon_width = kMenuDefaultIconWidth;
    int m_icon_height = kMenuDefaultIconHeight;
    QPointer<QWidget> m_owner_window;
    COLORREF m_mask_color = 0xFF000000;
    CNewMenu* m_parent = nullptr;
    bool m_is_popup = true;
    QRect m_popup_rect;
    int m_open_counter = 0;
    int m_shortcut_switch = -1;
    int m_widest_item = 0;

    static bool s_show_shortcut_texts;
    static bool s_select_disabled;
    static bool s_faded_icons;
};
