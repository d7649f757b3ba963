#pragma once
// The two drop-downs: CComboUI, whose popup holds a CListUI, and
// CComboBoxUI, whose popup holds a CListBoxUI. A popup is a frameless
// window that never takes the activation; while it is open it is the
// manager's open popup, so a click anywhere outside it closes it.

#include <memory>

#include "dui/list.h"
#include "dui/list_box.h"
#include "dui/paint_manager.h"
#include "dui/window_wnd.h"

class CComboUI;
class CComboBoxUI;

class CComboWnd : public CWindowWnd {
public:
    CComboWnd();
    ~CComboWnd() override;

    const char16_t* GetWindowClassName() const override;
    void Init(CComboUI* owner);
    // Hides an open popup (close or not); with `close` false shows a hidden one.
    void Show(bool close);
    bool HandleKey(int key);
    bool IsOpen() const;
    CListUI* GetList() const {
        return m_list;
    }
    CPaintManagerUI& GetManager() {
        return m_manager;
    }
    TListInfoUI* GetInfo() {
        return &m_info;
    }
    // The popup's rectangle on the screen.
    RECT PopupRect() const;
    void Destroy();

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CPaintManagerUI m_manager;
    CListUI* m_list;
    CComboUI* m_owner = nullptr;
    TListInfoUI m_info;
};

class CComboUI : public CControlUI, public IContainerUI, public IListOwnerUI {
public:
    explicit CComboUI(CControlUI* parent);
    ~CComboUI() override;

    UINT GetControlFlags() const override;
    void* GetInterface(std::u16string_view name) override;
    bool Activate() override;
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
    void Event(TEventUI& event) override;
    bool Add(CControlUI* control) override;
    bool Remove(CControlUI* control) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;
    void Shutdown() override;
    void SetPos(const RECT& rect) override;

    CControlUI* GetItemAt(int index) const override;
    int GetCount() const override;
    bool RemoveAll() override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int index) override;
    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index) override;

    const TListInfoUI* GetListInfo() const override;
    int GetCurSel() const override;
    bool SelectItem(int index) override;

    int GetDropWidth() const {
        return m_drop_width;
    }
    int GetDropHeight() const {
        return m_drop_height;
    }
    CComboWnd& GetPopup() {
        return m_popup;
    }

private:
    CComboWnd m_popup;
    int m_drop_width = 0;
    int m_drop_height = 150;
    RECT m_arrow{0, 0, 0, 0};
};

// The popup's paint manager: it hears its list box's selection (event 32)
// and clicks (event 31) and passes keys on.
class CComboBoxManager : public CPaintManagerUI {
public:
    explicit CComboBoxManager(CComboBoxUI* owner);
    void Event(TEventUI& event) override;
    void Shutdown() override;

private:
    CComboBoxUI* m_owner;
};

class CComboBoxWnd : public CWindowWnd {
public:
    // At most this many rows decide the popup's height.
    static constexpr int kMaxShownItems = 10;

    explicit CComboBoxWnd(CComboBoxUI* owner);
    ~CComboBoxWnd() override;

    const char16_t* GetWindowClassName() const override;
    void Init();
    void Show(bool close);
    bool IsOpen() const;
    CListBoxUI& GetListBox() {
        return m_list_box;
    }
    CPaintManagerUI& GetManager() {
        return m_manager;
    }
    void Destroy();

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    RECT OwnerScreenRect() const;

    CComboBoxManager m_manager;
    CListBoxUI m_list_box;
    CComboBoxUI* m_owner;
};

class CComboBoxUI : public CControlUI {
public:
    explicit CComboBoxUI(CControlUI* parent);
    ~CComboBoxUI() override;

    UINT GetControlFlags() const override;
    bool Activate() override;
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
    void Event(TEventUI& event) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;
    void Shutdown() override;
    void SetPos(const RECT& rect) override;

    CComboBoxWnd& GetPopup() {
        return m_popup;
    }
    CListBoxUI& GetListBox() {
        return m_popup.GetListBox();
    }
    // Closes an open popup.
    void ClosePopup();

private:
    CComboBoxWnd m_popup;
    RECT m_arrow{0, 0, 0, 0};
};
