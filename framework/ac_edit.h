#pragma once
// An edit that completes from a list of suggestions. Each change of its text
// (not its own setting of it) asks the suggestion source for the entries that
// match and shows them in CACListWnd below the edit, at most 16 rows. While
// the list shows, Up, Down, Page Up, Page Down, Home and End move its
// selection in the edit, Enter takes the selected entry and Escape hides the
// list. Taking an entry puts its text up to the first tab into the edit.
// The edit's parent (the first window above it that has a message handle)
// hears WM_AC_NOTIFY: kAcShown with the control id when the list shows,
// kAcTaken when an entry was taken.
//
// An entry may hold columns separated by tabs; the list draws them at the
// edit's column widths.
//
// Threads: the window thread only.

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "platform/gui/qt_message_target.h"

inline constexpr UINT WM_AC_NOTIFY = 0x8065;
// wParam of WM_AC_NOTIFY: the list was shown.
inline constexpr WPARAM kAcShown = 1024;
// wParam of WM_AC_NOTIFY: an entry was taken into the edit.
inline constexpr WPARAM kAcTaken = 256;
// The edit of a combo box.
inline constexpr int kAcComboMode = 2;

// Where an auto-complete edit gets its suggestions.
class IACSource {
public:
    virtual ~IACSource() = default;
    // The entries for `text`, in the order to show them.
    virtual std::vector<CString> GetMatches(const CString& text) = 0;
};

class CACEdit;

// The suggestion list: a frameless window that never takes the focus.
class CACListWnd : public QWidget {
public:
    static constexpr int kMaxVisibleRows = 16;
    static constexpr int kBorder = 1;
    static constexpr int kScrollBarWidth = 17;
    static constexpr int kGripLines = 20;
    static constexpr int kParentWatchMs = 100;

    explicit CACListWnd(CACEdit& edit);
    ~CACListWnd() override;

    void SetItems(std::vector<CString> items);
    const std::vector<CString>& GetItems() const {
        return m_items;
    }
    int GetItemCount() const {
        return static_cast<int>(m_items.size());
    }
    int GetItemHeight() const {
        return m_item_height;
    }
    // Rows that fit the list as it is sized now.
    int GetVisibleRows() const;
    int GetFirstVisible() const {
        return m_first_visible;
    }
    int GetSelected() const {
        return m_selected;
    }
    // Selects `index` (clamped to the entries) and scrolls it into view.
    void SetSelected(int index);
    // Moves the selection as the key `key` does (Up, Down, Page Up, Page
    // Down, Home, End). False for any other key.
    bool MoveSelection(int key);
    // The entry under the list point `point`, -1 when none is.
    int ItemAt(QPoint point) const;
    QRect GripRect() const;
    bool IsScrollBarShown() const;
    // The list was resized by the user and keeps its size from now on.
    bool HasOwnSize() const {
        return m_own_size;
    }

    // Shows the list below the edit sized to its entries and starts
    // watching the edit's parent.
    void ShowBelowEdit();
    void HideList();
    // One tick of the parent watch: hides the list when the edit's parent
    // moved since the list was shown. True when it hid the list.
    bool CheckParentMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect ParentRect() const;
    void UpdateScrollBar();
    QSize MinimumListSize() const;

    CACEdit& m_edit;
    std::vector<CString> m_items;
    QScrollBar* m_scroll = nullptr;
    int m_first_visible = 0;
    int m_item_height = 16;
    int m_selected = -1;
    bool m_own_size = false;
    bool m_resizing = false;
    QPoint m_resize_origin;
    QSize m_resize_start;
    QRect m_parent_rect;
    QTimer m_parent_watch;
    QMetaObject::Connection m_state_connection;
};

class CACEdit : public TMessageReceiver<QLineEdit> {
public:
    static constexpr int kColumnCount = 10;

    explicit CACEdit(QWidget* parent = nullptr);
    ~CACEdit() override;

    // The source is not owned; null shows no suggestions.
    void SetSource(IACSource* source) {
        m_source = source;
    }
    void SetDlgCtrlID(int id) {
        m_control_id = id;
    }
    int GetDlgCtrlID() const {
        return m_control_id;
    }
    // Width of a tab-separated column of the entries; 0 ends the columns.
    void SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    // Becomes the edit of `combo` (which then owns it): mode 2, and opening
    // the combo's own list hides the suggestions.
    void AttachToCombo(QComboBox& combo);
    int GetMode() const {
        return m_mode;
    }

    CACListWnd& GetListWnd() {
        return *m_list;
    }
    bool IsListVisible() const;
    // Puts entry `index` of the list into the edit (its text up to the first
    // tab), the caret at the end, marks the edit modified and tells the
    // parent. False for an index outside the entries.
    bool TakeEntry(int index);

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnEditChange();
    void NotifyParent(WPARAM code);

    IACSource* m_source = nullptr;
    std::array<int, kColumnCount> m_column_widths{};
    int m_mode = 0;
    int m_control_id = 0;
    bool m_setting_text = false;
    CACListWnd* m_list = nullptr;
    QPointer<QComboBox> m_combo;
};
