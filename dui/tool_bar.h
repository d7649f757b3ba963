#pragma once
// The tool-bar pieces (the bar, its gripper and separator) and the status
// bar of the windowless library.

#include "dui/container.h"

class CToolbarUI : public CHorizontalLayoutUI {
public:
    explicit CToolbarUI(CControlUI* parent);
    SIZE EstimateSize(SIZE available) override;
};

class CToolGripperUI : public CControlUI {
public:
    explicit CToolGripperUI(CControlUI* parent);
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
};

class CToolSeparatorUI : public CControlUI {
public:
    explicit CToolSeparatorUI(CControlUI* parent);
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
};

// Paints a frame and its text; child controls are not painted.
class CStatusbarUI : public CContainerUI {
public:
    explicit CStatusbarUI(CControlUI* parent);
    SIZE EstimateSize(SIZE available) override;
    void DoPaint(QPainter* dc, CPaintManagerUI* manager, const RECT& paint) override;
};
