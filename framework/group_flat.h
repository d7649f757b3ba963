#pragma once
// Two flat controls that only paint: CGroupFlat, a group box with a
// one-pixel frame and its title on the frame's top edge in the theme's
// colours, and CFlatFrameWnd, a plain window framed as CEditFlat is.
//
// Threads: the window thread only.

#include <QGroupBox>
#include <QWidget>

#include "framework/flat_controls.h"
#include "platform/core/win_types.h"

class CGroupFlat : public QGroupBox {
public:
    // The frame starts this far below the top; the title starts this far in.
    static constexpr int kFrameTop = 6;
    static constexpr int kTitleIndent = 6;
    // The title's background box is this much wider than its text.
    static constexpr int kTitleBoxExtra = 3;

    explicit CGroupFlat(QWidget* parent = nullptr);
    ~CGroupFlat() override;

    // Where the title's background box lies.
    QRect TitleBoxRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CFlatFrameWnd : public QWidget {
public:
    explicit CFlatFrameWnd(QWidget* parent = nullptr);
    ~CFlatFrameWnd() override;

    void SetFrameColor(COLORREF color);
    COLORREF GetFrameColor() const {
        return m_frame_color;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_frame_color = kFlatFrameColor;
};
