#pragma once
// CTabBarView: the owner-painted strip of tabs a query window uses twice, for
// its script tabs (with a trailing new-tab button) and for its result tabs
// (with read-only information fields at the right end of the strip).
//
// A tab owns nothing but its caption. It points at a child window of the bar
// (the window is made a child of the bar when it is not one yet); the bar
// lays every tab's window over its client area outside the strip, shows the
// active tab's window and hides the others. The bar scrolls its tabs, lets
// the user rename a tab in place (CNameEdit), reorder tabs by dragging and
// pick a tab from a drop-down list, and tells its owner what happens through
// KGuiEvent notifications fired on GetListeners():
//
//   code kTabBarEvent (16), sub-code in `extra`:
//     1 selection changed (also on re-selecting the same tab): item = previous
//       active index, sub_item = new active index
//     2 renaming is about to start: item = tab index; handled = do not rename
//     3 renaming ended with a change: item = tab index, text = the new caption
//     4 left click on the drop-down button: sub_item, item = the screen point
//       (x, y); handled = the owner showed its own list
//     5 a tab was chosen from the bar's list: item = index; handled = the
//       owner selected it itself
//     6 the new-tab button was clicked: item = previous active index
//   code kTabBarEventContextMenu (4): right button pressed over a tab,
//     sub_item = the active index after the click, item = 0
//
// `code` and `event` both hold the code, as the grid's notifications do.
//
// Bad indices never fail loudly: they give the neutral value (an empty
// caption, a null window or data, -1) and change nothing.
//
// Threads: the window thread only.

#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "foundation/delegate.h"
#include "foundation/gui/mem_dc.h"
#include "foundation/gui_event.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "platform/gui/qt_message_target.h"

class CTabBarView;
struct SFontEntry;

// ---- Style flags (CTabBarView::SetStyleFlags) ---------------------------------

// A 27-pixel button area at the left end of the strip (drop-down list, scroll
// left, scroll right); a double click on a tab starts renaming.
inline constexpr int TABBAR_NAVIGATION = 0x1;
inline constexpr int TABBAR_RENAME = 0x2; // captions may be edited in place
inline constexpr int TABBAR_DRAG = 0x4;   // tabs may be reordered by dragging
// The last tab is a new-tab button: empty caption, no window, never
// selectable, never counted.
inline constexpr int TABBAR_NEWTAB = 0x8;
inline constexpr int TABBAR_TOP = 0x10; // the strip lies along the top, else along the bottom

// ---- Index aliases, accepted wherever a tab index is ------------------------

inline constexpr int TAB_FIRST = -100;  // 0
inline constexpr int TAB_ACTIVE = -101; // the active index
inline constexpr int TAB_NEXT = -102;   // active index + 1
inline constexpr int TAB_PREV = -103;   // active index - 1
inline constexpr int TAB_LAST = -104;   // the last real tab (the new-tab button not counted)

// ---- Notifications --------------------------------------------------------------

inline constexpr int kTabBarEvent = 16;
inline constexpr int kTabBarEventContextMenu = 4;

inline constexpr int kTabBarSelChanged = 1;
inline constexpr int kTabBarBeginRename = 2;
inline constexpr int kTabBarRenamed = 3;
inline constexpr int kTabBarDropDown = 4;
inline constexpr int kTabBarListChoice = 5;
inline constexpr int kTabBarNewTab = 6;

// Command ids of the drop-down list's items: the first plus the tab index.
inline constexpr UINT kTabBarListFirstCommand = 39000;

// One tab.
struct STabBarItem {
    CString caption;          // shown without the modified mark
    QPointer<QWidget> window; // may be null; null too once the owner deleted it
    int width = 0;            // pixels, recomputed with the caption, image and mark
    bool modified = false;    // shows as "*" after the caption
    int image = -1;           // index into the bar's image list; -1 none
    COLORREF text_color = kDefaultColor;
    COLORREF back_color = kDefaultColor;
    void* data[2] = {nullptr, nullptr}; // owner data
};

// One information field at the right end of the strip.
struct STabBarField {
    CString text;
    COLORREF back_color = kDefaultColor;
    COLORREF text_color = kDefaultColor;
};

// The in-place editor of a tab caption. The tab follows the typing; Enter
// ends the edit, Escape puts the old caption back. Ending (by Enter, by the
// focus going elsewhere, by a click on the bar or its resizing) reports the
// new caption to the bar's owner when anything was typed.
class CNameEdit : public QLineEdit {
public:
    explicit CNameEdit(CTabBarView& bar);

    bool m_changed = false;  // a character was typed (Enter included)
    int m_index = -1;        // the tab being renamed
    CTabBarView* m_bar;      // the bar whose tab follows the text
    CString m_saved_caption; // the caption before renaming

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnTextChanged(const QString& text);
};

class CTabBarView : public TMessageReceiver<QWidget> {
public:
    // `flags` are the style flags the bar starts with; with TABBAR_NEWTAB the
    // new-tab button is there from the start.
    explicit CTabBarView(QWidget* parent = nullptr, int flags = 0);
    ~CTabBarView() override;

    KDelegate<KGuiEvent>& GetListeners() {
        return m_listeners;
    }

    // ---- Tabs ----
    // Inserts a tab before `index` (-1 or past the end: appends; with the
    // new-tab button, never after it) and selects it. Returns the active
    // index afterwards.
    int InsertTab(int index, const CString& caption, QWidget* window, void* data = nullptr, bool set_focus = false);
    // Removes a tab and selects the one left of it (or the first) with
    // focus. Nothing when the bar holds at most one tab or the index names no
    // real tab. The window is deleted (later, from the event loop) with
    // `destroy_window`, else hidden.
    void RemoveTab(int index, bool destroy_window);
    void SelectTab(int index, bool set_focus);
    void SelectTabByWindow(QWidget* window);
    void SetTabText(int index, const CString& text);
    CString GetTabText(int index) const;
    void SetTabWindow(int index, QWidget* window);
    QWidget* GetTabWindow(int index) const;
    QWidget* GetActiveTabWindow() const;
    // The index of the window's tab, or -1. The argument is not resolved.
    int FindTabByWindow(const QWidget* window) const;
    // The first tab whose caption equals the text ignoring case, or -1.
    int FindTabByText(const CString& text) const;
    // Data slot 0, or null.
    void* GetTabData(int index) const;
    // Sets data slot 0 or 1; nothing for another slot.
    void SetTabData(int index, int slot, void* value);
    void SetTabImage(int index, int image);
    // -1 for either colour is the default.
    void SetTabColors(int index, COLORREF back_color, COLORREF text_color);
    // Real tabs, the new-tab button not counted.
    int GetTabCount() const;
    bool IsLastTabActive() const;
    int GetActiveIndex() const {
        return m_active;
    }
    int GetFirstVisible() const {
        return m_first_visible;
    }
    // The tab's width in pixels; 0 for a bad index.
    int GetTabWidth(int index) const;
    bool IsTabModified(int index) const;
    // The special values above resolved; any other value unchanged.
    int ResolveTabIndex(int index) const;

    // ---- Style ----
    void SetStyleFlags(int flags, bool on);
    int GetStyleFlags() const {
        return m_flags;
    }
    // The image list the tabs' images index; owned by the caller, null for none.
    void SetImageList(const std::vector<QIcon>* images);
    const std::vector<QIcon>* GetImageList() const {
        return m_images;
    }

    // ---- Information fields ----
    void AddInfoField(const CString& text);
    // Stores the text with line breaks as blanks and both colours back to the
    // default; nothing for a bad index.
    void SetInfoField(int index, const CString& text);
    CString GetInfoFieldText(int index) const;
    // While held, changed fields are stored but painted only by
    // FlushInfoFields or the release: a script of many short statements would
    // otherwise repaint the strip after each of them.
    void HoldInfoFieldPaint(bool hold);
    void FlushInfoFields();
    int GetInfoFieldCount() const {
        return static_cast<int>(m_fields.size());
    }

    // ---- Geometry ----
    int GetStripHeight() const {
        return m_strip_height;
    }
    // The strip, top inclusive and bottom exclusive, over the full width.
    RECT GetStripRect() const;
    // The tab under the point (client coordinates), or -1.
    int HitTest(POINT point) const;
    // False for a tab before the first visible one or past the end; else the
    // tab's span over the strip.
    bool GetTabRect(int index, RECT* rect) const;
    // Where every tab's window lies: the client area outside the strip.
    RECT GetWindowArea() const;

    // ---- Renaming and dragging ----
    // Starts renaming the active tab (with TABBAR_RENAME, the tab visible, and
    // the owner not refusing). False when it did not start.
    bool BeginRename();
    CNameEdit* GetNameEdit() const {
        return m_name_edit;
    }
    // Ends a pending rename: reports the caption when it changed, then drops
    // the edit.
    void EndRename();
    // Ends a drag without moving anything (what happens when the window is
    // deactivated or the right button is pressed).
    void CancelMode();
    bool IsDragging() const {
        return m_drag_index >= 0;
    }
    // The popup windows of a drag, for tests; null while no drag runs.
    QWidget* GetDragImage() const {
        return m_drag_image.get();
    }
    QWidget* GetDropMarker() const {
        return m_drop_marker.get();
    }

    // WM_SCRIPT_MODIFIED: wParam is the QWidget pointer of a tab's window,
    // lParam above 0 marks it modified, else saved.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class CNameEdit;

    bool IsValidIndex(int index) const {
        return index >= 0 && index < static_cast<int>(m_tabs.size());
    }
    bool IsNewTabButton(int index) const;
    int StartX() const;
    void ComputeTabWidth(STabBarItem& tab) const;
    void LayoutWindows();
    void PlaceWindow(QWidget* window) const;
    void ScrollToActive();
    KGuiEvent MakeEvent(int code, int sub_code) const;
    void Fire(const KGuiEvent& event);

    void DrawNavigation(QPainter& dc, const RECT& strip) const;
    void DrawInfoFields(QPainter& dc, int left, const RECT& strip) const;
    void DrawTab(QPainter& dc, int index, const RECT& strip) const;

    void OnLeftButtonDown(POINT point, QPoint global);
    void OnDropDown(QPoint global);
    void StartDrag();
    void MoveDrag(POINT point, QPoint global);
    void EndDrag(POINT point, bool drop);
    int DropEdgeAt(POINT point, int* hit) const;

    std::vector<STabBarItem> m_tabs;
    std::vector<STabBarField> m_fields;
    bool m_hold_field_paint = false;
    bool m_fields_changed = false; // a field changed while painting was held
    int m_active = -1;
    int m_first_visible = 0;
    int m_flags = 0;
    const SFontEntry* m_normal_font = nullptr;
    const SFontEntry* m_bold_font = nullptr;
    int m_strip_height = 0;
    const std::vector<QIcon>* m_images = nullptr;
    POINT m_press_point{-1, -1};
    int m_press_index = -1; // the tab pressed; a drag moves this one
    int m_drag_index = -1;
    KDelegate<KGuiEvent> m_listeners;
    CNameEdit* m_name_edit = nullptr;
    std::unique_ptr<QWidget> m_drop_marker;
    std::unique_ptr<QWidget> m_drag_image;
    KMemDC m_mem_dc;
};
