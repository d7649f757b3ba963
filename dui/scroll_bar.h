#pragma once
// CScrollBarUI: the scroll bar that containers and the list box own. It
// scrolls its owner container, or without one moves its own position and
// tells its parent (event 24). A held button or track repeats on the
// manager's 50 ms timer from the sixth tick on.

#include "dui/control.h"

class CContainerUI;

class CScrollBarUI : public CControlUI {
public:
    // The timer a held bar runs on (the control's own timer id).
    static constexpr int kTimerId = 123;

    explicit CScrollBarUI(CControlUI* parent);

    void* GetInterface(std::u16string_view name) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
    void Event(TEventUI& event) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;
    void SetFocus() override;

    // Clamped to 0..range; the parts are laid out again.
    void SetScrollPos(int position);
    // Not below 0; the position is cut down to it.
    void SetScrollRange(int range);
    void SetHorizontal(bool horizontal);
    bool IsHorizontal() const {
        return m_horizontal;
    }
    // Places the bar and lays its parts out; a plain SetPos leaves them.
    void SetBarPos(const RECT& rect);
    void SetOwner(CContainerUI* owner) {
        m_owner = owner;
    }
    void SetLineSize(int size) {
        m_line_size = size;
    }
    int GetLineSize() const {
        return m_line_size;
    }
    int GetScrollPos() const {
        return m_position;
    }
    int GetScrollRange() const {
        return m_range;
    }
    const RECT& GetFirstButtonRect() const {
        return m_first.rect;
    }
    const RECT& GetSecondButtonRect() const {
        return m_second.rect;
    }
    const RECT& GetThumbRect() const {
        return m_thumb.rect;
    }
    UINT GetFirstButtonState() const {
        return m_first.state;
    }
    UINT GetThumbState() const {
        return m_thumb.state;
    }

private:
    struct SPart {
        RECT rect{0, 0, 0, 0};
        UINT state = 0;
    };

    void LayoutParts();
    void ApplyPosition(int position);
    void StepBack(bool page);
    void StepForward(bool page);
    void PageTowards(POINT point);
    void SendScrollToParent(WPARAM code, LPARAM value);

    int m_timer_id = kTimerId;
    CContainerUI* m_owner = nullptr;
    bool m_horizontal = false;
    int m_range = 0;
    int m_position = 0;
    int m_line_size = 1;
    POINT m_drag_start{0, 0};
    int m_drag_start_position = 0;
    int m_drag_offset = 0;
    int m_repeat_count = 0;
    SPart m_first;
    SPart m_second;
    SPart m_thumb;
};

// The width of a vertical system scroll bar (and height of a horizontal one).
int UiScrollBarWidth();
