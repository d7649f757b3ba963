#pragma once
// CContainerUI: a control with an ordered list of children, an inset, a
// padding between children and optional scroll bars; and the two layouts
// that place their children in a row (CHorizontalLayoutUI) or a column
// (CVerticalLayoutUI). Children are owned: with auto-destroy on (the
// default) a removed child is released.

#include <vector>

#include "dui/control.h"

class CScrollBarUI;

class IContainerUI {
public:
    virtual ~IContainerUI() = default;
    // Null outside 0..count-1.
    virtual CControlUI* GetItemAt(int index) const = 0;
    virtual int GetCount() const = 0;
    virtual bool RemoveAll() = 0;
    // -1 when the control is not a child.
    virtual int GetItemIndex(CControlUI* control) const = 0;
    // False when the control is not a child.
    virtual bool SetItemIndex(CControlUI* control, int index) = 0;
    // False for null or an index outside 0..count.
    virtual bool AddAt(CControlUI* control, int index) = 0;
    virtual bool RemoveAt(int index) = 0;
};

class CContainerUI : public CControlUI, public IContainerUI {
public:
    explicit CContainerUI(CControlUI* parent);
    ~CContainerUI() override;

    void* GetInterface(std::u16string_view name) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
    void Move(int dx, int dy) override;
    void Event(TEventUI& event) override;
    bool Add(CControlUI* control) override;
    bool Remove(CControlUI* control) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;
    CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;
    CControlUI* HitTest(POINT point) override;
    void Shutdown() override;
    void SetPos(const RECT& rect) override;

    CControlUI* GetItemAt(int index) const override;
    int GetCount() const override;
    bool RemoveAll() override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int index) override;
    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index) override;

    virtual void SetAutoDestroy(bool auto_destroy);
    // The first selectable child ("ListItem", visible, enabled) from the
    // index on, or backwards (then forwards from 0); -1 when none.
    virtual int FindSelectable(int index, bool forward) const;
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual void HomeUp();
    virtual void EndDown();
    virtual void LineLeft();
    virtual void LineRight();
    virtual void PageLeft();
    virtual void PageRight();
    virtual void HomeLeft();
    virtual void EndRight();
    virtual void SetScrollPos(SIZE pos);

    void SetInset(int horizontal, int vertical);
    void SetInset(const RECT& inset) {
        m_inset = inset;
    }
    const RECT& GetInset() const {
        return m_inset;
    }
    void SetPadding(int padding) {
        m_padding = padding;
    }
    int GetPadding() const {
        return m_padding;
    }
    CScrollBarUI* GetVerticalScrollBar() const {
        return m_vertical_bar;
    }
    CScrollBarUI* GetHorizontalScrollBar() const {
        return m_horizontal_bar;
    }
    void EnableScrollBar(bool vertical, bool horizontal);
    // (horizontal, vertical), 0 for a missing or hidden bar.
    SIZE GetScrollPos() const;
    SIZE GetScrollRange() const;
    // The position shrunk by the inset and the visible bars.
    RECT GetContentRect() const;

protected:
    // The child's place in this container's own list; -1 when absent.
    int ChildIndex(CControlUI* control) const;
    // Places a visible horizontal bar below the work rectangle and shows,
    // sizes or hides the vertical bar for the needed height.
    void UpdateScrollBars(const RECT& work, int needed_height);
    bool IsBarShown(const CScrollBarUI* bar) const;

    std::vector<CControlUI*> m_items;
    RECT m_inset{0, 0, 0, 0};
    int m_padding = 0;
    bool m_auto_destroy = true;
    bool m_relayout = false;
    CScrollBarUI* m_vertical_bar = nullptr;
    CScrollBarUI* m_horizontal_bar = nullptr;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    explicit CHorizontalLayoutUI(CControlUI* parent);
    void* GetInterface(std::u16string_view name) override;
    void SetPos(const RECT& rect) override;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    explicit CVerticalLayoutUI(CControlUI* parent);
    void* GetInterface(std::u16string_view name) override;
    void SetPos(const RECT& rect) override;

protected:
    // The width every row gets; the content width unless a subclass widens
    // its rows.
    virtual int RowWidth(int content_width);
};
