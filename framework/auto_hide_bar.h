#pragma once
// Auto-hide docking. A captioned sizing bar with a pin box beside its close
// box (CPinDockBar) asks its frame to tuck it away by posting WM_PINDOCKBAR;
// the frame's handler (IPinDockHandler) gives the bar to the strip along one
// side of the frame (CAutoHideBar). The strip shows a button for each tucked
// bar; hovering a button slides the bar's window out of the strip in a
// CDrawFrame, which goes again when it loses the activation and whose own pin
// docks the bar again.
//
// The strip sits outside the docked bars, as a toolbar row of the frame that
// holds nothing but the strip, and hides itself while it has no buttons. The
// slide-out frame is a child of the frame window raised over its contents.
//
// Threads: the window thread only.

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "framework/sizing_control_bar.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "platform/gui/qt_message_target.h"

class QMainWindow;
class QToolBar;
class CAutoHideBar;
class CDrawFrame;

// Posted to the frame by the pin of a docked bar; lParam is the bar.
inline constexpr UINT WM_PINDOCKBAR = 0x414;
// Sent to a slide-out frame by its strip's button: slide out.
inline constexpr UINT WM_DRAWFRAME_SLIDEOUT = 0x401;
// Posted to a slide-out frame: hide.
inline constexpr UINT WM_DRAWFRAME_HIDE = 0x402;
// Posted to the strip by a slide-out frame's pin; lParam is the frame.
inline constexpr UINT WM_DRAWFRAME_DOCK = 0x403;

// What a point of a caption or a slide-out frame is over, with the numbers
// of the window system's hit codes.
enum class EAutoHideHit {
    Nowhere = 0,
    Client = 1,
    Caption = 2,
    Left = 10,
    Right = 11,
    Top = 12,
    Bottom = 15,
    Pin = 19,
    Close = 20,
};

// The frame side a strip runs along.
enum class EAutoHideSide {
    Top = 0,
    Left = 1,
    Right = 2,
    Bottom = 3,
};

// A caption sizing bar with a pin box. Releasing the left button on the pin
// of a docked bar posts WM_PINDOCKBAR to the parent frame (when the frame
// has a message handle); a floating bar's pin does nothing.
class CPinDockBar : public CSizingControlBarCF {
public:
    static constexpr int kPinBoxSize = 11;
    // The caption strip gives up this much for the pin: along a caption
    // running down the side of a bar docked at the top or the bottom, and
    // along the top caption of a bar docked left or right.
    static constexpr int kPinRoomVertical = 15;
    static constexpr int kPinRoomHorizontal = 16;

    explicit CPinDockBar(QWidget* parent = nullptr);
    ~CPinDockBar() override;

    // Where the pin sits in caption coordinates.
    QRect PinBoxRect(const QRect& area, bool vertical) const;
    // The caption strip without the pin's room.
    QRect PinCaptionStripRect(const QRect& area, bool vertical) const;
    // What the caption point `point` is over: the close box, then the pin,
    // else the caption.
    EAutoHideHit HitTest(QPoint point) const;
    bool IsPinPushed() const {
        return m_pin_pushed;
    }
    bool IsPinHot() const {
        return m_pin_hot;
    }
    // The strip side that matches the side the bar is docked at; Left for
    // a bar that is not docked.
    EAutoHideSide DockedSide() const;

protected:
    void PaintCaptionArea(QPainter& painter, const QRect& area, bool vertical) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect PinBox() const;
    void SetPinState(bool pushed, bool hot);
    void OnPinClicked();

    bool m_pin_pushed = false;
    bool m_pin_hot = false;
    bool m_pin_pressing = false;
    QFont m_title_font;
};

// What a frame does with a pinned bar. The frame's message handler passes
// WM_PINDOCKBAR to HandlePinDockMessage, which calls OnPinDockBar for a bar
// that is still a docked child of the frame.
class IPinDockHandler {
public:
    virtual ~IPinDockHandler() = default;
    virtual void OnPinDockBar(CPinDockBar& bar) = 0;
};

// True when `message` is WM_PINDOCKBAR. The bar in `lParam` reaches the
// handler only while it is a pin bar inside `frame` that is docked and
// shown: a post that outlived its bar, or a bar pinned twice, is dropped.
bool HandlePinDockMessage(QWidget& frame, IPinDockHandler& handler, UINT message, LPARAM lParam);

// Flags of a strip's button record.
inline constexpr UINT kDrawButtonSeparator = 8;

// One button of a strip: the tucked bar, its slide-out frame and where the
// button lies in strip coordinates.
struct CDrawButtonInfo {
    UINT flags = 0;
    CString text;
    QRect rect;
    int image = -1;
    QPointer<CPinDockBar> bar;
    QPointer<CDrawFrame> frame;
};

// What the button layout needs of a button.
struct SAutoHideButtonShape {
    bool separator = false;
    int text_width = 0;
    bool has_image = false;
};

// The rectangles of the buttons of a strip along `side`, `thickness` across,
// in strip coordinates: from 10 pixels in, a separator advancing 10 pixels
// (its rectangle is empty), a button text width + 18 long, or 20 when it
// shows its image alone. In a group of buttons between separators only one
// shows its text: the hot one, else the group's first; the others show
// their image alone (a button without an image keeps its text).
std::vector<QRect> LayoutAutoHideButtons(EAutoHideSide side, int thickness,
                                         const std::vector<SAutoHideButtonShape>& shapes, int hot);

class CAutoHideBar : public TMessageReceiver<QWidget> {
public:
    static constexpr int kThickness = 24;
    static constexpr int kFirstButtonOffset = 10;
    static constexpr int kSeparatorAdvance = 10;
    static constexpr int kTextButtonExtra = 18;
    static constexpr int kImageButtonLength = 20;
    static constexpr int kImageInset = 2;
    static constexpr int kImageSize = 16;
    static constexpr COLORREF kButtonColor = 0xD2D2D2;
    static constexpr COLORREF kStripColor = 0xE8E8E8;

    // A strip along `side` of `frame`, hidden until it gets a button.
    CAutoHideBar(QMainWindow& frame, EAutoHideSide side);
    ~CAutoHideBar() override;

    EAutoHideSide GetSide() const {
        return m_side;
    }
    bool IsVerticalStrip() const {
        return m_side == EAutoHideSide::Left || m_side == EAutoHideSide::Right;
    }
    // Button images by index (16x16).
    void SetImageList(std::vector<QPixmap> images);

    // Tucks `bar` away: its window moves into a new slide-out frame whose
    // wanted size is the bar's present size across the strip, the bar hides
    // and a button with its title (and `image`) is added. Returns false, and
    // changes nothing, when the bar has no window or is on a strip already.
    bool AddBar(CPinDockBar& bar, int image = -1);
    void AddSeparator();
    // Gives the window of `frame`'s bar back to the bar, shows the bar and
    // removes the button and the frame. False when `frame` is none of ours.
    bool DockAgain(CDrawFrame& frame);

    int GetButtonCount() const {
        return static_cast<int>(m_buttons.size());
    }
    const CDrawButtonInfo& GetButton(int index) const;
    // The index of the button under the strip point, -1 over none.
    int HitTestButton(QPoint point) const;
    int GetHotButton() const {
        return m_hot;
    }
    // The slide-out frame of the first button holding `bar`; null when none.
    CDrawFrame* FindFrame(const CPinDockBar& bar) const;
    // The toolbar row holding the strip.
    QToolBar& GetHost() const {
        return *m_host;
    }
    QMainWindow& GetFrameWindow() const {
        return m_frame;
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Relayout();
    void SetHot(int index);
    void UpdateVisibility();

    QMainWindow& m_frame;
    EAutoHideSide m_side;
    QToolBar* m_host = nullptr;
    std::vector<CDrawButtonInfo> m_buttons;
    std::vector<QPixmap> m_images;
    int m_hot = -1;
    QFont m_font;
};

// The slide-out window of a tucked bar: a caption with the bar's title and a
// pin box over a white client area that the bar's window fills. On
// WM_DRAWFRAME_SLIDEOUT it appears against its strip at most 160 pixels
// long and grows by at most 160 pixels each 100 milliseconds to its wanted
// size; it posts itself WM_DRAWFRAME_HIDE when the focus leaves it. Only the
// edge facing away from the strip resizes it, and a resize by the user
// becomes the wanted size.
class CDrawFrame : public TMessageReceiver<QWidget> {
public:
    static constexpr int kSlideStep = 160;
    static constexpr int kSlideIntervalMs = 100;
    static constexpr int kCaptionHeight = 18;
    static constexpr int kPinBoxSize = 11;
    static constexpr int kSizingEdge = 4;
    static constexpr int kGradientBands = 64;
    // A resize never makes the frame shorter than its caption and edge.
    static constexpr int kMinLength = kCaptionHeight + 2 * kSizingEdge;

    CDrawFrame(CAutoHideBar& strip, const CString& title, int wanted_size);
    ~CDrawFrame() override;

    CAutoHideBar& GetStrip() const {
        return m_strip;
    }
    // The window shown in the client area; the frame owns it until
    // TakeChild.
    void SetChild(QWidget* child);
    QWidget* TakeChild();
    QWidget* GetChild() const {
        return m_child;
    }

    int GetWantedSize() const {
        return m_wanted;
    }
    void SetWantedSize(int size);
    bool IsSliding() const {
        return m_sliding;
    }
    // The frame's extent away from the strip.
    int GetLength() const;
    // Every length the frame took since it last slid out, in order.
    const std::vector<int>& GetSlideLengths() const {
        return m_slide_lengths;
    }
    // The focus is inside the frame.
    bool IsActive() const {
        return m_active;
    }

    QRect CaptionRect() const;
    QRect PinBoxRect() const;
    QRect ClientRect() const;
    EAutoHideHit HitTest(QPoint point) const;

    // One tick of the slide timer.
    void SlideStep();

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SlideOut();
    void Place(int length);
    void OnFocusChanged(QWidget* now);
    EAutoHideHit SizingHit() const;

    CAutoHideBar& m_strip;
    CString m_title;
    int m_wanted = 0;
    bool m_sliding = false;
    bool m_active = false;
    bool m_pin_pushed = false;
    bool m_pin_hot = false;
    bool m_sizing = false;
    QPoint m_sizing_origin;
    int m_sizing_start_length = 0;
    std::vector<int> m_slide_lengths;
    QPointer<QWidget> m_child;
    QTimer m_slide_timer;
    QFont m_caption_font;
    QMetaObject::Connection m_focus_connection;
};
