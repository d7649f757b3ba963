#pragma once
// CTreeServerCtrl: the tree of the server explorer, the object list and the
// template pane. A QTreeWidget that asks its owner (ITreeEvtHandler) whatever
// an owner may want to decide: children on expansion, selection, double
// click, context menu, item colours and owner drawing, copy and drag text,
// sort order, state marks, keys and hover tips. On top of the plain tree it
// keeps a multi-selection of its own (Ctrl and Shift with mouse and keys),
// copies the caret item's text with Ctrl+C, drags it as text, shows hover
// tips in a KToolTip and answers the find dialogs through ISearchable over
// its root items and their children.
//
// The caret is the tree's current item; the multi-selection is a separate
// list that the item delegate paints, so Qt's own selection stays off.
// Every item's owner value (its "data") lives in the item's kTreeItemDataRole.
// An item whose children the owner adds on expansion carries
// QTreeWidgetItem::ShowIndicator, so that it shows an expand button while it
// has no children yet; OnItemExpanding comes as it opens.

#include <QIcon>
#include <QPoint>
#include <QTreeWidget>

#include <vector>

#include "foundation/searchable.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CTreeServerCtrl;
class KToolTip;
class QDrag;
class QPainter;

// The role under which an item keeps the owner's value.
inline constexpr int kTreeItemDataRole = Qt::UserRole + 1;

// Options of the tree (SetOptions).
inline constexpr int kTreeOwnerDraw = 0x1;   // owner colours, state marks and owner drawing
inline constexpr int kTreeMultiSelect = 0x2; // Ctrl and Shift build a multi-selection
inline constexpr int kTreeStateColumn = 0x4; // a state-icon column in front of every item

// Item data in this range marks an item the owner draws itself (DrawItem);
// object pointers lie above it, group items carry 0.
inline constexpr quintptr kTreeOwnerDrawnDataMin = 128;
inline constexpr quintptr kTreeOwnerDrawnDataMax = 65535;

// The owner's side of the tree, in this order. `tree` is the calling control.
class ITreeEvtHandler {
public:
    virtual ~ITreeEvtHandler() = default;

    // An item is about to show its children: the owner adds them now.
    virtual void OnItemExpanding(CTreeServerCtrl& tree, QTreeWidgetItem* item) = 0;
    // Kept for the owners' table of operations; the tree never calls it.
    virtual void OnItemReserved(CTreeServerCtrl& tree, QTreeWidgetItem* item) = 0;
    virtual void OnSelChanged(CTreeServerCtrl& tree, QTreeWidgetItem* item) = 0;
    // Called before OnSelChanged; the change always happens.
    virtual void OnSelChanging(CTreeServerCtrl& tree, QTreeWidgetItem* item) = 0;
    virtual void OnItemDblClick(CTreeServerCtrl& tree, QTreeWidgetItem* caret) = 0;
    virtual void OnItemContextMenu(CTreeServerCtrl& tree, QTreeWidgetItem* item, const QPoint& screen_point) = 0;
    // May change an unselected item's colours; true when it did.
    virtual bool GetItemColors(CTreeServerCtrl& tree, QTreeWidgetItem* item, COLORREF& back, COLORREF& text) = 0;
    // The text copied or dragged for an item; false means the item's own text.
    virtual bool GetItemText(CTreeServerCtrl& tree, QTreeWidgetItem* item, CString& text) = 0;
    // Order of two children by their data: negative, 0 or positive.
    virtual int CompareItems(CTreeServerCtrl& tree, quintptr data1, quintptr data2) = 0;
    // With kTreeOwnerDraw the mark bits of an item; with kTreeStateColumn an
    // image index, negative for none.
    virtual int GetItemState(CTreeServerCtrl& tree, QTreeWidgetItem* item) = 0;
    // A key pressed with Shift held (virtual-key code, repeat count); true
    // consumes it.
    virtual bool OnItemKey(int virtual_key, int count) = 0;
    // The hover tip of an item (tip text format in tool_tip.h); true shows it.
    virtual bool GetItemTipText(CTreeServerCtrl& tree, QTreeWidgetItem* item, CString& text) = 0;
    // Paints an item whose data lies in the owner-drawn range, after the tree
    // painted its background.
    virtual void DrawItem(CTreeServerCtrl& tree, QPainter& painter, QTreeWidgetItem* item, const QRect& text_rect,
                          bool selected) = 0;
};

// The type of a CTreeServerItem (and of items derived from it, which keep it).
inline constexpr int kTreeServerItemType = QTreeWidgetItem::UserType + 1;

// An item that keeps its first column's text, icon and owner value in members
// rather than in the item's lists of role values: a tree of many thousand
// items fills without two lists and their variants per item. It reads and
// writes them through data() and setData() (text, setText, icon, setIcon,
// ItemData, SetItemData) like any other item; other columns and roles are
// the base's.
class CTreeServerItem : public QTreeWidgetItem {
public:
    explicit CTreeServerItem(const QString& text, const QIcon& icon = QIcon());
    CTreeServerItem(QTreeWidgetItem* parent, const QString& text, const QIcon& icon = QIcon());
    CTreeServerItem(const CTreeServerItem& other);
    CTreeServerItem& operator=(const CTreeServerItem&) = delete;

    quintptr Data() const {
        return m_data;
    }
    // Also tells the tree the item changed when it is in one.
    void SetData(quintptr data);

    QTreeWidgetItem* clone() const override;
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

private:
    // Tells the tree the item changed when it is in one.
    void Changed();

    quintptr m_data = 0;
    QIcon m_icon;
    QVariant m_display;
};

// The state marks drawn in front of an item's text for the mark bits, nearest
// to the text first; each value is an image index.
std::vector<int> TreeStateMarkImages(int state);
// The image drawn at the right end of the text for the mark bits, -1 for none.
int TreeStateTailImage(int state);

class CTreeServerCtrl : public QTreeWidget, public ISearchable {
    Q_OBJECT
public:
    explicit CTreeServerCtrl(QWidget* parent = nullptr);
    ~CTreeServerCtrl() override;

    void SetOptions(int options);
    int GetOptions() const {
        return m_options;
    }
    void SetEventHandler(ITreeEvtHandler* handler) {
        m_handler = handler;
    }
    ITreeEvtHandler* GetEventHandler() const {
        return m_handler;
    }
    void SetTag(int tag) {
        m_tag = tag;
    }
    int GetTag() const {
        return m_tag;
    }
    // The shared hover tip; null shows no tips. Not owned.
    void SetToolTipWnd(KToolTip* tip);
    // Images of the state marks and the state column; not owned.
    void SetStateImageList(const std::vector<QIcon>* images) {
        m_state_images = images;
    }
    const std::vector<QIcon>* GetStateImageList() const {
        return m_state_images;
    }
    // Colours of multi-selected items.
    void SetSelectionColors(COLORREF back, COLORREF text);
    COLORREF GetSelectionBackColor() const {
        return m_sel_back;
    }
    COLORREF GetSelectionTextColor() const {
        return m_sel_text;
    }
    // Takes the theme's background and text as the selection colours and as
    // the tree's own colours.
    void ApplyThemeColors();

    static quintptr ItemData(const QTreeWidgetItem* item);
    static void SetItemData(QTreeWidgetItem* item, quintptr data);

    // Sorts the parent's children (the roots for null) with the handler's
    // CompareItems; nothing without a handler.
    void SortChildren(QTreeWidgetItem* parent);
    // The first item at or after `first` among its siblings whose text (its
    // first 1023 characters) contains `text` ignoring case; null when none.
    QTreeWidgetItem* FindChildByText(QTreeWidgetItem* first, const CString& text) const;
    // The first item among `first`'s siblings (from `first` on) or their
    // direct children whose data equals `data`; null when none.
    QTreeWidgetItem* FindItemByData(QTreeWidgetItem* first, quintptr data) const;
    // The multi-selection ordered top to bottom as shown.
    std::vector<QTreeWidgetItem*> GetSelection() const;
    bool IsInSelection(const QTreeWidgetItem* item) const;
    CString GetItemTextBuffer(const QTreeWidgetItem* item) const;
    // The text Ctrl+C and dragging hand on: the handler's, else the item's.
    CString GetCopyText(QTreeWidgetItem* item);

    // ISearchable: finds the text among the root items and their children
    // after the last hit, makes the hit the caret and answers the text's
    // length; 0 when nothing is left.
    int Find(const CString& text, const CString& replacement, POINT& start, unsigned flags, POINT& hit) override;
    void SetFocus() override;

protected:
    // Runs a prepared drag; a test replaces it to see what would be dragged.
    virtual void RunDrag(QDrag& drag);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    friend class CTreeServerDelegate;

    void OnCurrentChanged(QTreeWidgetItem* current);
    void OnItemExpanded(QTreeWidgetItem* item);
    void OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void ForgetItem(const QTreeWidgetItem* item);
    Qt::KeyboardModifiers Modifiers() const;
    void MoveCaret(QTreeWidgetItem* item);
    void SetSingleSelection(QTreeWidgetItem* item);
    void Toggle(QTreeWidgetItem* item);
    void AddToSelection(QTreeWidgetItem* item);
    void SelectRange(QTreeWidgetItem* to);
    bool ShiftArrow(bool down);
    void CopyCaretText();
    void StartDrag(QTreeWidgetItem* item);
    void ShowTipFor(QTreeWidgetItem* item);
    void HideTip();
    bool OnItemLabel(QTreeWidgetItem* item, const QPoint& pos) const;
    QTreeWidgetItem* FindFrom(QTreeWidgetItem* item, const CString& text) const;

    KToolTip* m_tip = nullptr;
    ITreeEvtHandler* m_handler = nullptr;
    int m_tag = 0;
    COLORREF m_sel_back;
    COLORREF m_sel_text;
    int m_options = 0;
    bool m_moving_caret = false;
    bool m_removing_rows = false;
    const std::vector<QIcon>* m_state_images = nullptr;
    std::vector<QTreeWidgetItem*> m_selection; // in the order the items were added
    QTreeWidgetItem* m_tip_item = nullptr;
    QTreeWidgetItem* m_last_hit = nullptr;
    // Modifiers of the input event being handled, so that the caret change it
    // causes is judged by the keys held then.
    Qt::KeyboardModifiers m_event_modifiers;
    bool m_in_input_event = false;
    QPoint m_press_pos;
    QTreeWidgetItem* m_press_item = nullptr;
};
