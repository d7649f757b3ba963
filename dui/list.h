/*
 * Lets a list and its rows work together without knowing each other's classes. Through IListItemUI
 * a row can be numbered, marked and drawn; through IListOwnerUI the row reaches back for the
 * selection and the shared TListInfoUI. That structure lives inside the list and is handed out by
 * pointer, so its readers see one set of columns and colours. Cell text can be supplied on request
 * by an IListTextSource. The links between these objects are plain pointers, so their targets have
 * to stay alive while the links are used.
 */
#pragma once
// The list family: CListUI, a column of a header and a scrolling body of
// elements; the header and its sizable items; and the elements (plain,
// label and multi-column text). The list keeps its selection as an index
// and each element as a mark; SelectItem keeps the two in step.

#include "dui/container.h"

class CListUI;
class CListHeaderUI;
class CListBodyUI;

// Sizes TListInfoUI::rcColumn, a fixed array, so a column index must stay within 0..9 and nColumns
// must not go above 10.
inline constexpr int UILIST_MAX_COLUMNS = 10;

// One per list: the columns the header lays out and the colour rows a text
// element paints with.
struct TListInfoUI {
    int nColumns = 0;
    RECT rcColumn[UILIST_MAX_COLUMNS] = {};
    int Text = 0;
    int Background = 0;
    int SelText = 0;
    int SelBackground = 0;
    int HotText = 0;
    int HotBackground = 0;
};

// The narrow part of a list that a row needs. It asks for no header, body or text source, so a
// control without these can own rows too.
class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual const TListInfoUI* GetListInfo() const = 0;
    virtual int GetCurSel() const = 0;
    // False when the element at the index cannot be selected.
    virtual bool SelectItem(int index) = 0;
    virtual void Event(TEventUI& event) = 0;
};

// Hands out text by row and column on request and returns it by value, so the caller keeps its own
// string and the source need not hold one per cell.
class IListTextSource {
public:
    virtual ~IListTextSource() = default;
    virtual CString GetItemText(CControlUI* element, int row, int column) = 0;
};

class IListUI : public IListOwnerUI {
public:
    virtual CListHeaderUI* GetHeader() const = 0;
    virtual CContainerUI* GetList() const = 0;
    virtual IListTextSource* GetTextCallback() const = 0;
    virtual void SetTextCallback(IListTextSource* source) = 0;
};

// Drawing flags of DrawItem.
inline constexpr UINT UIDRAWITEM_FIELD = 1; // in a drop-down's field
// The drawing flags are separate bits and can be combined: a hot element drawn in a field gets 1 |
// 2 = 3.
inline constexpr UINT UIDRAWITEM_HOT = 2;

// Not a control in itself. A class that implements it also derives from CControlUI, so code
// holding only a CControlUI pointer has to convert it before using these calls.
class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int index) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    // Takes a control while GetOwner returns the interface, so an implementation has to obtain the
    // IListOwnerUI side of the control it is given.
    virtual void SetOwner(CControlUI* owner) = 0;
    virtual bool IsSelected() const = 0;
    virtual bool Select(bool select) = 0;
    // The rectangle and flags come from the caller, so an element can be drawn somewhere other
    // than its own position, such as a drop-down's field.
    virtual void DrawItem(QPainter* dc, CPaintManagerUI* manager, const RECT& item, UINT flags) = 0;
};

class CListHeaderUI : public CHorizontalLayoutUI {
public:
    explicit CListHeaderUI(CControlUI* parent);
    void* GetInterface(std::u16string_view name) override;
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
};

class CListHeaderItemUI : public CControlUI {
public:
    // Narrower than this a drag does not make an item.
    static constexpr int kMinDragWidth = 41;

    explicit CListHeaderItemUI(CControlUI* parent);
    UINT GetControlFlags() const override;
    void* GetInterface(std::u16string_view name) override;
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
    void Event(TEventUI& event) override;
    // The strip at the right edge that sizes the item.
    RECT GetThumbRect() const;

private:
    POINT m_last_drag{0, 0};
    UINT m_sizing = 0;
};

class CListBodyUI : public CVerticalLayoutUI {
public:
    CListBodyUI(CControlUI* parent, CListUI* owner);
    void Event(TEventUI& event) override;
    void SetPos(const RECT& rect) override;
    void SetScrollPos(SIZE pos) override;

protected:
    int RowWidth(int content_width) override;

private:
    CListUI* m_owner;
};

class CListUI : public CVerticalLayoutUI, public IListUI {
public:
    explicit CListUI(CControlUI* parent);

    UINT GetControlFlags() const override;
    // The result is untyped. CListUI has two bases at different addresses, so a caller must cast
    // back to exactly the type that the name stands for; casting to the other one gives a wrong
    // pointer.
    void* GetInterface(std::u16string_view name) override;
    void Event(TEventUI& event) override;
    bool Add(CControlUI* control) override;
    bool Remove(CControlUI* control) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;
    void Init() override;
    void Shutdown() override;
    void SetPos(const RECT& rect) override;

    CControlUI* GetItemAt(int index) const override;
    int GetCount() const override;
    bool RemoveAll() override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int index) override;
    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index) override;

    // Read-only view for rows, which see the list as an IListOwnerUI. It points at the member
    // itself, so later changes show through it and it ends with the list.
    const TListInfoUI* GetListInfo() const override {
        return &m_info;
    }
    // Writable view of the same structure, chosen when the call is made on a non-const CListUI; it
    // is not part of the interfaces.
    TListInfoUI* GetListInfo() {
        return &m_info;
    }
    int GetCurSel() const override {
        return m_cursel;
    }
    bool SelectItem(int index) override;
    CListHeaderUI* GetHeader() const override {
        return m_header;
    }
    CContainerUI* GetList() const override;
    IListTextSource* GetTextCallback() const override {
        return m_text_source;
    }
    // Stores the pointer and does nothing else: the list neither takes ownership nor repaints. The
    // source must outlive its use here or be replaced first.
    void SetTextCallback(IListTextSource* source) override {
        m_text_source = source;
    }
    // Scrolls the body so the element shows (only while one is selected).
    void EnsureVisible(int index);
    void Scroll(int dy);

private:
    enum class EKind { Header, HeaderItem, Element };
    static EKind KindOf(CControlUI* control);
    void UpdateColumns();
    void Reindex(int from, int to);

    CListHeaderUI* m_header = nullptr;
    CListBodyUI* m_body = nullptr;
    TListInfoUI m_info;
    // -1 means that nothing is selected, since real indexes start at 0.
    int m_cursel = -1;
    IListTextSource* m_text_source = nullptr;
};

class CListElementUI : public CControlUI, public IListItemUI {
public:
    explicit CListElementUI(CControlUI* parent);

    UINT GetControlFlags() const override;
    void* GetInterface(std::u16string_view name) override;
    bool Activate() override;
    void Event(TEventUI& event) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

    int GetIndex() const override {
        return m_index;
    }
    // Only stores the number; the element does not move. Whoever inserts, removes or moves
    // elements must renumber those behind: after index 2 of five is removed, 3 and 4 become 2 and
    // 3.
    void SetIndex(int index) override {
        m_index = index;
    }
    IListOwnerUI* GetOwner() override {
        return m_owner;
    }
    void SetOwner(CControlUI* owner) override;
    bool IsSelected() const override {
        return m_selected;
    }
    bool Select(bool select) override;
    // Empty rather than pure, so a plain element can be created as it is; elements with something
    // to draw override it.
    void DrawItem(QPainter*, CPaintManagerUI*, const RECT&, UINT) override {
    }

protected:
    int m_index = -1;
    bool m_selected = false;
    IListOwnerUI* m_owner = nullptr;
};

class CListLabelElementUI : public CListElementUI {
public:
    explicit CListLabelElementUI(CControlUI* parent);

    void* GetInterface(std::u16string_view name) override;
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
    void Event(TEventUI& event) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;
    void DrawItem(QPainter* dc, CPaintManagerUI* manager, const RECT& item, UINT flags) override;

protected:
    // DT_NOPREFIX keeps an ampersand in the text from being read as an underline mark, and
    // DT_END_ELLIPSIS shortens text that is too wide.
    UINT m_text_style = DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    UINT m_hot = 0;
};

class CListTextElementUI : public CListLabelElementUI {
public:
    // Fixed size of m_links, for the whole element and not per column, so m_link_count must stay
    // within 0..8.
    static constexpr int kMaxLinks = 8;

    explicit CListTextElementUI(CControlUI* parent);

    UINT GetControlFlags() const override;
    void* GetInterface(std::u16string_view name) override;
    SIZE EstimateSize(SIZE available) override;
    void Event(TEventUI& event) override;
    void SetOwner(CControlUI* owner) override;
    void DrawItem(QPainter* dc, CPaintManagerUI* manager, const RECT& item, UINT flags) override;

private:
    int m_text_height = 0;
    int m_link_count = 0;
    RECT m_links[kMaxLinks] = {};
    // The base class keeps its owner as IListOwnerUI, which has no GetTextCallback; this is the
    // wider view that offers it.
    IListUI* m_list = nullptr;
};
