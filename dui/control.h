#pragma once
// CControlUI: one rectangle of a windowless control tree, with a name, a
// text, a tooltip, sizing wishes, a state word and a background colour,
// driven by the events of its paint manager. Every control class has a
// constructor taking its parent; a tree is deleted control by control with
// ReleaseControl.

#include <string_view>

#include "dui/ui_defs.h"
#include "platform/core/c_string.h"

class QPainter;

class CControlUI {
public:
    explicit CControlUI(CControlUI* parent);
    CControlUI(const CControlUI& other);
    CControlUI& operator=(const CControlUI&) = delete;
    virtual ~CControlUI();

    virtual UINT GetControlFlags() const;
    // The object answering the interface name, or null.
    virtual void* GetInterface(std::u16string_view name);
    // True when visible and enabled.
    virtual bool Activate();
    virtual SIZE EstimateSize(SIZE available);
    // `dc` is null when nothing is to be drawn (a measuring pass).
    virtual void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint);
    virtual void Move(int dx, int dy);
    virtual void Event(TEventUI& event);
    virtual bool Add(CControlUI* control);
    virtual bool Remove(CControlUI* control);
    virtual void SetAttribute(std::u16string_view name, std::u16string_view value);
    virtual CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags);
    virtual CControlUI* HitTest(POINT point);
    virtual void Init();
    virtual void Shutdown();
    virtual CPaintManagerUI* GetManager() const;
    virtual void SetFocus();
    virtual void SetPos(const RECT& rect);

    CControlUI* GetParent() const {
        return m_parent;
    }
    void SetParent(CControlUI* parent) {
        m_parent = parent;
    }
    const RECT& GetPos() const {
        return m_pos;
    }
    const CString& GetName() const {
        return m_name;
    }
    void SetName(const CString& name) {
        m_name = name;
    }
    const CString& GetText() const {
        return m_text;
    }
    void SetText(const CString& text);
    const CString& GetToolTip() const {
        return m_tooltip;
    }
    void SetToolTip(const CString& text) {
        m_tooltip = text;
    }
    UINT GetState() const {
        return m_state;
    }
    void SetState(UINT state) {
        m_state = state;
    }
    int GetId() const {
        return m_id;
    }
    char16_t GetShortcut() const {
        return m_shortcut;
    }
    COLORREF GetBackColor() const {
        return m_back_color;
    }
    void SetBackColor(COLORREF color) {
        m_back_color = color;
    }

    // Sends event 27 when it differs from the visible bit.
    void SetVisible(bool visible);
    // Sends event 28 always.
    void SetEnabled(bool enabled);
    bool IsVisible() const {
        return (m_state & UISTATE_VISIBLE) != 0;
    }
    bool IsEnabled() const {
        return (m_state & UISTATE_DISABLED) == 0;
    }
    bool IsFocused() const {
        return (m_state & UISTATE_FOCUSED) != 0;
    }

    void Invalidate();
    void InvalidateVisible();
    void RequestLayout();
    void SendNotify(int code, WPARAM wParam = 0);

    // Negative values are ignored.
    void SetFixedWidth(int width);
    void SetFixedHeight(int height);
    int GetFixedWidth() const {
        return m_fixed_width;
    }
    int GetFixedHeight() const {
        return m_fixed_height;
    }
    void SetMinWidth(int width) {
        m_min_width = width;
    }
    void SetMinHeight(int height) {
        m_min_height = height;
    }
    void SetMaxWidth(int width) {
        m_max_width = width;
    }
    void SetMaxHeight(int height) {
        m_max_height = height;
    }
    int GetMinWidth() const {
        return m_min_width;
    }
    int GetMinHeight() const {
        return m_min_height;
    }
    int GetMaxWidth() const {
        return m_max_width;
    }
    int GetMaxHeight() const {
        return m_max_height;
    }

    // The manager forgets the control, it is shut down, then deleted.
    static void ReleaseControl(CControlUI* control);

protected:
    CControlUI* m_parent;
    RECT m_pos{0, 0, 0, 0};
    CString m_name;
    CString m_text;
    CString m_tooltip;
    int m_fixed_width = 0;
    int m_fixed_height = 0;
    int m_min_width = 0;
    int m_min_height = 0;
    int m_max_width = 9999;
    int m_max_height = 9999;
    UINT m_state = UISTATE_VISIBLE;
    UINT m_flags = 0;
    int m_id = 0;
    COLORREF m_back_color = UICOLOR_NONE;
    char16_t m_shortcut = 0;
};

// Attribute values: "true" ignoring case, and a leading decimal number (0
// when there is none).
bool UiIsTrue(std::u16string_view value);
int UiParseInt(std::u16string_view value);
