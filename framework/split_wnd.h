#pragma once
// Three small splitters that lay out panes inside a window:
//
//   CTSplitWnd  the query window's three panes (objects, editor, results),
//               with hidden and maximised modes, a floating mode in which the
//               panes are free captioned windows, and a saved state;
//   CISplitWnd  the server explorer's two panes (outlook bar and object grid);
//   CSplitCtrl  a bar placed in a form that moves and resizes the controls
//               attached to it (the data compare window's two grids).
//
// The owner creates the split window, creates the panes as its children and
// hands them over; the splitter only moves them. The geometry itself is in
// split_layout.h. Window thread only.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "foundation/xml_parser.h"
#include "framework/split_layout.h"
#include "platform/core/win_types.h"

class QMdiArea;
class QMdiSubWindow;

// Pane numbers of CTSplitWnd::BringPaneToTop.
inline constexpr int kTSplitPaneObjects = 1;
inline constexpr int kTSplitPaneEditor = 2;
inline constexpr int kTSplitPaneResults = 3;

// The session element the split window keeps its state in.
inline constexpr char16_t kTSplitStateElement[] = u"WND_SPLIT";

class CTSplitWnd : public QWidget {
public:
    explicit CTSplitWnd(QWidget* parent = nullptr);
    ~CTSplitWnd() override;

    // Makes the three panes children of the split window and lays them out.
    // Their window titles are the captions they show in floating mode. Layout
    // and hit tests do nothing while the objects pane is null.
    void SetPanes(QWidget* objects, QWidget* editor, QWidget* results);
    QWidget* GetObjectsPane() const {
        return m_objects;
    }
    QWidget* GetEditorPane() const {
        return m_editor;
    }
    QWidget* GetResultsPane() const {
        return m_results;
    }

    // Lays the panes out for the current client size (nothing in floating
    // mode) and repaints.
    void RecalcLayout();
    // Flip a mode, lay out again and return the new state of the flag each is
    // named after (editor maximised, results maximised, objects hidden).
    bool ToggleMaxEditor();
    bool ToggleMaxResults();
    bool ShowHideObjects();
    // Docked <-> floating. Entering floating mode turns the panes into
    // captioned child windows at their current rectangles; leaving it puts
    // them back into the layout.
    void ToggleFloatingPanes();
    // The alternative layout in which the results span the whole width; lays
    // out again only when the value changes.
    void SetResultsFullWidth(bool full_width);
    // Floating mode only: puts pane 1 (objects), 2 (editor) or 3 (results) on
    // top of the others; any other number, or docked mode, does nothing.
    void BringPaneToTop(int pane);

    // Appends a "WND_SPLIT" child to `element` with the modes and, in
    // floating mode, the three panes' placements.
    void SaveState(SXMLNodeRef element) const;
    // Reads the "WND_SPLIT" child of `element`; nothing changes when there is
    // none. A value that is missing, not a number or out of range gives that
    // value's default, so a damaged session file never leaves the window in a
    // state the user cannot get out of. Without the floating mark the
    // floating mode is left as it is (only the toggle leaves it).
    void LoadState(SXMLNodeRef element);

    const STSplitState& GetState() const {
        return m_state;
    }
    bool IsFloating() const {
        return m_state.floating;
    }
    // The panes as last laid out or dragged.
    const STSplitPanes& GetPaneRects() const {
        return m_panes;
    }
    // The captioned frame holding a pane in floating mode; null when docked.
    QMdiSubWindow* GetFloatingFrame(int pane) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Floating mode: a button pressed anywhere in a pane brings its frame to
    // the top.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MovePanes();
    void UpdateBarCursor(POINT point);

    QPointer<QWidget> m_objects;
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_results;
    int m_drag_kind = kTSplitDragNone;
    bool m_dragging = false;
    STSplitState m_state;
    STSplitPanes m_panes{};
    // Floating mode: the area the captioned frames live in, and one frame per
    // pane in pane order.
    QMdiArea* m_float_area = nullptr;
    QMdiSubWindow* m_float_frames[3] = {nullptr, nullptr, nullptr};
};

class CISplitWnd : public QWidget {
public:
    explicit CISplitWnd(QWidget* parent = nullptr);
    ~CISplitWnd() override;

    // Makes both panes children of the split window and lays them out.
    void SetPanes(QWidget* left, QWidget* right);
    const SISplitPanes& GetPaneRects() const {
        return m_panes;
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void MovePanes();

    QPointer<QWidget> m_left;
    QPointer<QWidget> m_right;
    SISplitPanes m_panes{};
    bool m_dragging = false;
};

// A bar in a form. Dragging it moves the bar and the edges of the attached
// controls that follow it, never making a control narrower (or lower) than
// the minimum size; when the drag ends the owner's handler runs, so that it
// can tell its dialog anchors where the controls are now.
class CSplitCtrl : public QWidget {
public:
    struct SAttachment {
        QPointer<QWidget> window;
        int kind; // kSplitAttachAfter, kSplitAttachBefore or kSplitAttachMove
    };

    explicit CSplitCtrl(QWidget* parent = nullptr);
    ~CSplitCtrl() override;

    // Minimum size 40 and a vertical bar (one that moves left and right).
    void SetDefaults();
    void SetMinSize(int min_size) {
        m_min_size = min_size;
    }
    void SetVertical(bool vertical);
    bool IsVertical() const {
        return m_vertical;
    }
    // Attaches a sibling control; `kind` says which of its edges follow.
    void AddControl(QWidget* window, int kind);
    std::vector<SAttachment>& GetAttachments() {
        return m_attachments;
    }
    // Runs once at the end of every drag.
    void SetDragEndHandler(std::function<void()> handler) {
        m_on_drag_end = std::move(handler);
    }

    // The smallest width and height over the controls of `kind`; INT_MAX in
    // both when no control has that kind.
    SIZE GetSmallestSize(int kind) const;
    // The delta a drag may move the bar by (see ClampSplitDelta).
    int ClampDelta(int delta) const;
    // Moves the bar and the attached controls' following edges.
    void MoveBy(int dx, int dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_min_size = 0;
    bool m_vertical = false;
    int m_press = 0;
    bool m_dragging = false;
    std::vector<SAttachment> m_attachments;
    std::function<void()> m_on_drag_end;
};

// Converting rectangles at the widget edge. A rectangle with a negative width
// or height becomes an empty one at the same place.
QRect QRectFromRect(const RECT& rect);
RECT RectFromQRect(const QRect& rect);
