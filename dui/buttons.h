#pragma once
// The push button and the tool-bar button: they click (notification 1) when
// the mouse is released inside them, or on Space or Enter.

#include "dui/control.h"
#include "foundation/gui/ui_resources.h"

class CButtonUI : public CControlUI {
public:
    explicit CButtonUI(CControlUI* parent);

    UINT GetControlFlags() const override;
    bool Activate() override;
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
    void Event(TEventUI& event) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

    UINT GetTextStyle() const {
        return m_text_style;
    }
    void SetPadding(int horizontal, int vertical) {
        m_pad_horizontal = horizontal;
        m_pad_vertical = vertical;
    }

protected:
    SIconPair m_image;
    int m_pad_horizontal = 2;
    int m_pad_vertical = 2;
    UINT m_text_style = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
};

class CToolButtonUI : public CButtonUI {
public:
    explicit CToolButtonUI(CControlUI* parent);
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
};
