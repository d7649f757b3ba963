#pragma once
// Resizable docking bars: a dock widget that holds one child window (a grid,
// a tree) and docks at any side of a main window, floats, and is resized by
// dragging its inner edge. The main window's dock layout shares a row among
// its bars and keeps each bar at least at its minimum size; the bar itself
// remembers one size per docking side (horizontal, vertical, floating), so a
// bar moved from the left side to the bottom and back comes back at the
// width it had.
//
// Three flavours, each a caption drawn by the bar itself:
//   CSizingControlBar    no caption, only the 5-pixel edge;
//   CSizingControlBarG   a gripper and a close box while docked;
//   CSizingControlBarCF  a caption strip with the bar's window title in the
//                        caption colours (active while the keyboard focus is
//                        inside the bar), and the close box.
// The close box hides the bar; it is never destroyed by it.
//
// Threads: the window thread only.

#include <QDockWidget>
#include <QFont>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class QMainWindow;
class QVBoxLayout;

// Control ids of the four dock sides and of a floating bar.
inline constexpr int AFX_IDW_DOCKBAR_TOP = 0xE81B;
inline constexpr int AFX_IDW_DOCKBAR_LEFT = 0xE81C;
inline constexpr int AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
inline constexpr int AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
inline constexpr int AFX_IDW_DOCKBAR_FLOAT = 0xE81F;

// Style bits of a sizing bar.
inline constexpr DWORD SCBS_EDGELEFT = 0x01;
inline constexpr DWORD SCBS_EDGERIGHT = 0x02;
inline constexpr DWORD SCBS_EDGETOP = 0x04;
inline constexpr DWORD SCBS_EDGEBOTTOM = 0x08;
inline constexpr DWORD SCBS_EDGEALL = 0x0F;
inline constexpr DWORD SCBS_SHOWEDGES = 0x10;
// The first child window fills the client area.
inline constexpr DWORD SCBS_SIZECHILD = 0x20;

class KSizingBarCaption;

class CSizingControlBar : public QDockWidget {
public:
    static constexpr SIZE kDefaultSize{200, 200};
    static constexpr SIZE kDefaultMinDocked{33, 32};
    static constexpr SIZE kDefaultMinFloat{37, 32};
    static constexpr int kEdgeWidth = 5;
    static constexpr int kMaxProfileSectionLength = 255;

    explicit CSizingControlBar(QWidget* parent = nullptr);
    ~CSizingControlBar() override;

    // Makes the bar a dock widget of `parent` (not yet docked) with the
    // window title `title`, object id `id` and the SCBS_ bits of `style`.
    // Returns false, leaving the bar unparented, when `parent` is null.
    bool CreateBar(const CString& title, QMainWindow* parent, UINT id, DWORD style = 0);
    // CreateBar after setting all three sizes to `size`.
    bool CreateSized(const CString& title, QMainWindow* parent, SIZE size, UINT id, DWORD style = 0);

    // The child shown in the client area, owned by the bar from now on. With
    // SCBS_SIZECHILD it fills the client area.
    void SetChild(QWidget* child);
    QWidget* GetChild() const {
        return m_child;
    }

    DWORD GetSCBStyle() const {
        return m_style;
    }
    void SetSCBStyle(DWORD style);
    UINT GetBarId() const {
        return m_id;
    }

    // The id of the side the bar is docked at, AFX_IDW_DOCKBAR_FLOAT while
    // floating, 0 before it is docked anywhere.
    int GetDockBarId() const;
    bool IsFloating() const;
    // Docked at the top or the bottom.
    bool IsHorzDocked() const;
    // Docked at the left or the right.
    bool IsVertDocked() const;

    SIZE GetHorzSize() const {
        return m_size_horz;
    }
    SIZE GetVertSize() const {
        return m_size_vert;
    }
    SIZE GetFloatSize() const {
        return m_size_float;
    }
    // Sizes below the side's minimum are raised to it.
    void SetHorzSize(SIZE size);
    void SetVertSize(SIZE size);
    void SetFloatSize(SIZE size);
    void SetMinSizes(SIZE min_horz, SIZE min_vert, SIZE min_float);
    SIZE GetMinHorzSize() const {
        return m_min_horz;
    }
    SIZE GetMinVertSize() const {
        return m_min_vert;
    }
    SIZE GetMinFloatSize() const {
        return m_min_float;
    }

    // Keep and restore the six sizes in the profile section "<profile>-SCBar-
    // <id>". Loading never goes below a minimum; a missing key keeps the
    // current size. SaveState returns false when the store refuses a value.
    void LoadState(const CString& profile_name);
    bool SaveState(const CString& profile_name) const;

    // The caption's close box was clicked: hides the bar.
    void OnCloseBox();

protected:
    // Height of the caption above the client area (its width when the
    // caption runs down the left side of a bar docked top or bottom).
    virtual int CaptionThickness() const;
    // Paints the caption area; `vertical` means the caption runs down the
    // left side. The base paints nothing.
    virtual void PaintCaptionArea(QPainter& painter, const QRect& area, bool vertical);
    // Where the close box sits in caption coordinates; an empty rectangle
    // when the bar has none.
    virtual QRect CloseBoxRect(const QRect& area, bool vertical) const;

    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

    // Repaints the caption.
    void UpdateCaption();
    bool IsCloseBoxPushed() const;
    bool IsCloseBoxHot() const;

private:
    friend class KSizingBarCaption;

    void OnDockSideChanged();
    void ApplySideSize();
    static CString ProfileSection(const CString& profile_name, UINT id);

    DWORD m_style = 0;
    UINT m_id = 0;
    SIZE m_size_horz = kDefaultSize;
    SIZE m_size_vert = kDefaultSize;
    SIZE m_size_float = kDefaultSize;
    SIZE m_min_horz = kDefaultMinDocked;
    SIZE m_min_vert = kDefaultMinDocked;
    SIZE m_min_float = kDefaultMinFloat;
    // Resizes made while the bar is being re-laid out for a new side are
    // the layout's, not the user's, and do not change the stored sizes.
    bool m_applying_size = false;
    QWidget* m_child = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_body_layout = nullptr;
    KSizingBarCaption* m_caption = nullptr;
};

// A sizing bar with a gripper while docked and a close box.
class CSizingControlBarG : public CSizingControlBar {
public:
    static constexpr int kGripperSize = 12;
    static constexpr int kCloseBoxSize = 11;

    explicit CSizingControlBarG(QWidget* parent = nullptr);

    // True unless floating.
    virtual bool ShowsGripper() const;

protected:
    int CaptionThickness() const override;
    void PaintCaptionArea(QPainter& painter, const QRect& area, bool vertical) override;
    QRect CloseBoxRect(const QRect& area, bool vertical) const override;
    void DrawCloseBox(QPainter& painter, const QRect& box) const;
};

// A sizing bar whose gripper is a caption strip with the window title.
class CSizingControlBarCF : public CSizingControlBarG {
public:
    static constexpr int kCaptionStripThickness = 13;
    // The strip's gradient is painted in this many bands.
    static constexpr int kGradientBands = 64;

    explicit CSizingControlBarCF(QWidget* parent = nullptr);
    ~CSizingControlBarCF() override;

    // The focus is on the bar or inside it.
    bool IsActive() const {
        return m_active;
    }
    // "Tahoma" when that family is installed, else "Arial".
    const CString& GetCaptionFace() const {
        return m_caption_face;
    }
    // Where the caption strip lies in caption coordinates.
    QRect CaptionStripRect(const QRect& area, bool vertical) const;

    // The floating bar shows its caption strip as well: the floating window
    // has no other title.
    bool ShowsGripper() const override;

protected:
    void PaintCaptionArea(QPainter& painter, const QRect& area, bool vertical) override;

private:
    void OnFocusChanged(QWidget* now);

    bool m_active = false;
    CString m_caption_face;
    QFont m_caption_font;
    QMetaObject::Connection m_focus_connection;
};
