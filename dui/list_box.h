#pragma once
// CListBoxUI: a self-drawn list of text items with a scroll bar of its own
// (one row a line), the list of the drop-down list box.

#include <vector>

#include "dui/control.h"
#include "dui/scroll_bar.h"

// One item of a list box. Kind 1 draws a tick box before its text.
class CListBoxItem : public CControlUI {
public:
    static constexpr int kKindCheck = 1;

    explicit CListBoxItem(CControlUI* parent);
    // Draws the item in its row: `fill_index` 100 fills nothing.
    void DrawRow(QPainter& dc, const RECT& row, int text_color, int fill_index) const;
    // The item's size for a popup: its text width and text height + 6.
    SIZE Measure() const;

    int text_hidden = 0;
    int kind = 0;
};

class CListBoxUI : public CControlUI {
public:
    explicit CListBoxUI(CControlUI* parent);
    ~CListBoxUI() override;

    UINT GetControlFlags() const override;
    void* GetInterface(std::u16string_view name) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
    void Event(TEventUI& event) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;
    CControlUI* HitTest(POINT point) override;
    void Init() override;
    void Shutdown() override;
    void SetPos(const RECT& rect) override;

    // Appends a check item; returns its index.
    int AddItem(const CString& text);
    void RemoveAll();
    // Null outside 0..count-1.
    const CListBoxItem* GetItem(int index) const;
    int GetCount() const {
        return static_cast<int>(m_items.size());
    }
    // Clamps the index; true when unchanged or selected.
    bool SelectItem(int index);
    int GetCurSel() const {
        return m_cursel;
    }
    int GetHotItem() const {
        return m_hot_item;
    }
    int GetItemHeight() const {
        return m_item_height;
    }
    void EnsureVisible(int index);
    // The item row under the point (may be past the last item); -1 outside
    // the item area.
    int ItemFromPoint(POINT point) const;
    CScrollBarUI& GetScrollBar() {
        return m_bar;
    }

private:
    RECT ItemArea() const;
    void PassToParent(int type);

    std::vector<CListBoxItem> m_items;
    CScrollBarUI m_bar;
    int m_cursel = -1;
    int m_hot_item = -1;
    int m_item_height = 0;
};
