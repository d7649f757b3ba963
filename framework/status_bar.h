#pragma once
// The main window's status bar: a row of panes (a message pane that
// stretches, then fixed panes sized by a sample text) painted flat in the
// menu theme's colours: the background continues the menu background brush,
// panes are separated by a thin line instead of sunken frames, a pane may
// carry an icon before its text, and the size grip is a triangle of dots
// (shown only while the window is not maximised).
//
// Pane rules: a pane's width is the width of its sizing text in the menu
// font; its rectangle is that width plus kPanePadding; a stretching pane
// (SBPS_STRETCH, which ID_SEPARATOR panes get) takes what is left of the row
// less the size grip. A temporary message (QStatusBar::showMessage, menu
// prompts) shows in pane 0 in place of its text while it lasts.
//
// Threads: the window thread only.

#include <QPixmap>
#include <QStatusBar>

#include <functional>
#include <span>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "resources/resource_ids.h"

class QSizeGrip;

inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_NOBORDERS = 0x0100;
inline constexpr UINT SBPS_POPOUT = 0x0200;
inline constexpr UINT SBPS_DISABLED = 0x04000000;
inline constexpr UINT SBPS_STRETCH = 0x08000000;

// One pane to create: its command id (ID_SEPARATOR for the message pane)
// and the text whose width the pane takes.
struct SStatusIndicator {
    UINT id = ID_SEPARATOR;
    CString sizing_text;
};

class CNewStatusBar : public QStatusBar {
public:
    // Space around a pane's text: three edges of two pixels.
    static constexpr int kPanePadding = 6;
    // Gap between two panes.
    static constexpr int kPaneGap = 2;
    // The system metrics the size grip is measured with.
    static constexpr int kScrollBarWidth = 17; // SM_CXVSCROLL
    static constexpr int kSmallIconWidth = 16; // SM_CXSMICON
    static constexpr int kEdgeWidth = 2;       // SM_CXEDGE
    // The pane rectangles start this far below the top.
    static constexpr int kTopBorder = 2;
    // Colour of the top line of the flat bar of the Light and Dark themes.
    static constexpr COLORREF kFlatTopLine = 0xC0C0C0;

    explicit CNewStatusBar(QWidget* parent = nullptr);
    ~CNewStatusBar() override;

    // Replaces the panes, all with empty texts.
    void SetIndicators(std::span<const SStatusIndicator> indicators);
    int GetCount() const {
        return static_cast<int>(m_panes.size());
    }
    // The index of the pane with that id; -1 when none has it.
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;

    // Out-of-range indexes are ignored (the Set calls return false, the Get
    // calls give empty values).
    bool SetPaneText(int index, const CString& text);
    CString GetPaneText(int index) const;
    bool SetPaneInfo(int index, UINT id, UINT style, int width);
    bool GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    bool SetPaneStyle(int index, UINT style);
    UINT GetPaneStyle(int index) const;
    // A null pixmap removes the icon.
    bool SetPaneIcon(int index, const QPixmap& icon);
    // The pane's rectangle in the bar; empty for an index out of range.
    QRect GetItemRect(int index) const;

    // Whether the bar offers a size grip (on by default); it shows only
    // while the window is not maximised.
    void SetSizeGrip(bool enabled);
    bool HasSizeGrip() const {
        return m_size_grip_enabled;
    }
    // The rectangle the grip's dots are drawn in; empty when none shows.
    QRect SizeGripRect() const;

    // Called with the pane's id when a pane is double-clicked (the main
    // window sends it as a command).
    void SetPaneDoubleClickHandler(std::function<void(UINT)> handler) {
        m_on_double_click = std::move(handler);
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SPane {
        UINT id = ID_SEPARATOR;
        UINT style = SBPS_NORMAL;
        int width = 0;
        CString text;
        QPixmap icon;
    };

    bool ShowsSizeGrip() const;
    std::vector<QRect> LayoutPanes() const;
    void DrawPanes(QPainter& painter, const QColor* text_color) const;
    void DrawSizeGrip(QPainter& painter, QRect grip) const;
    void PlaceSizeGrip();

    std::vector<SPane> m_panes;
    bool m_size_grip_enabled = true;
    QSizeGrip* m_grip = nullptr;
    QWidget* m_watched_window = nullptr;
    std::function<void(UINT)> m_on_double_click;
};
