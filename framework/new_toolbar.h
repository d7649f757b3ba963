#pragma once
// The program's toolbar: a QToolBar whose buttons are the command
// registry's actions (so a click runs the command through the routing chain
// and the registry's updates enable and check the buttons), painted in the
// menu theme's bar colours with its own button faces: a blue-framed golden
// gradient when hot, a deeper one when pressed, a pale gold face when
// checked, nothing otherwise. It keeps three image lists made from one image
// strip (normal, darkened, and recoloured for disabled buttons), draws
// drop-down arrows on drop-down buttons, and hosts controls (combo boxes) in
// place of buttons; hosted controls are hidden while the bar stands
// vertically.
//
// Button descriptions come from toolbar resources (resources/toolbars/*),
// one line per button:
//   bitmap <id>              the PNG strip the images come from
//   size <bw> <bh> <iw> <ih> button and image sizes (default 24 24 16 16)
//   separator
//   <command id> <tip key> [dropdown] [check] [control <width>]
// Every line with a command id takes the next image of the strip, in order.
//
// Threads: the window thread only.

#include <QImage>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class KCommandRegistry;
class CNewToolBar;

// Button styles.
inline constexpr UINT TBSTYLE_BUTTON = 0x0000;
inline constexpr UINT TBSTYLE_SEP = 0x0001;
inline constexpr UINT TBSTYLE_CHECK = 0x0002;
inline constexpr UINT TBSTYLE_DROPDOWN = 0x0008;
// Button states.
inline constexpr UINT TBSTATE_CHECKED = 0x01;
inline constexpr UINT TBSTATE_PRESSED = 0x02;
inline constexpr UINT TBSTATE_ENABLED = 0x04;
inline constexpr UINT TBSTATE_HIDDEN = 0x08;
inline constexpr UINT TBSTATE_INDETERMINATE = 0x10;
// Item states of a button being painted.
inline constexpr UINT CDIS_SELECTED = 0x0001;
inline constexpr UINT CDIS_DISABLED = 0x0004;
inline constexpr UINT CDIS_CHECKED = 0x0008;
inline constexpr UINT CDIS_HOT = 0x0040;
inline constexpr UINT CDIS_INDETERMINATE = 0x0100;

// Resource type of toolbar descriptions.
inline constexpr char kResourceTypeToolBar[] = "TOOLBAR";

// One entry of a toolbar description.
struct SToolBarButton {
    UINT id = 0; // 0 with TBSTYLE_SEP: a separator
    UINT style = TBSTYLE_BUTTON;
    CString tip_key;       // language key of the button's text and tip
    int image = -1;        // index into the strip; -1 for separators
    int control_width = 0; // above 0: a hosted control's placeholder
};

struct SToolBarDescription {
    int bitmap_id = 0;
    QSize button_size{24, 24};
    QSize image_size{16, 16};
    std::vector<SToolBarButton> buttons;
};

// A window that words the tips of the toolbars inside it: a bar asks its
// top-level window when the window is one (the main window answers the tips
// of every bar of the program, its own and the query windows').
class IToolTipSource {
public:
    virtual ~IToolTipSource() = default;
    // The tip of the command `id` whose button names `tip_key`; empty leaves
    // the bar's own tip (the key's tooltip part).
    virtual CString GetButtonToolTip(UINT id, const CString& tip_key) = 0;
};

// Parses a description. Returns false with `error` naming the line and
// what was expected; `out` is then left as it was.
bool ParseToolBarDescription(std::string_view text, SToolBarDescription& out, CString& error);

// One button of the bar. Its face follows the bar's rules; the rightmost
// kDropDownArrowWidth pixels of a drop-down button open its drop-down.
class KNewToolButton : public QToolButton {
    // Its own meta-object, so that qobject_cast and findChildren tell it
    // from the other tool buttons of a bar (the extension arrow, say).
    Q_OBJECT

public:
    KNewToolButton(CNewToolBar& bar, UINT id, UINT style, int image);

    UINT GetId() const {
        return m_id;
    }
    UINT GetStyle() const {
        return m_style;
    }
    void SetStyle(UINT style);
    int GetImage() const {
        return m_image;
    }
    void SetImage(int image);
    void SetIndeterminate(bool indeterminate);
    // The TBSTATE_ bits of the button now.
    UINT GetState() const;
    // The CDIS_ bits it is painted with now.
    UINT ItemState() const;
    // The arrow part of a drop-down button; empty for other buttons.
    QRect ArrowRect() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CNewToolBar& m_bar;
    UINT m_id;
    UINT m_style;
    int m_image;
    bool m_indeterminate = false;
    bool m_cursor_over = false;
};

class CNewToolBar : public QToolBar {
public:
    static constexpr int kDropDownArrowWidth = 13;
    static constexpr int kSeparatorWidth = 8;
    // Darkened images: each channel scaled by 205/255 (darkened by 50).
    static constexpr int kDarkenAmount = 50;
    // Bar borders while docked.
    static constexpr int kBorderLeft = 3;
    static constexpr int kBorderTop = 1;
    static constexpr int kBorderRight = 3;
    static constexpr int kBorderBottom = 1;
    // Button face colours.
    static constexpr COLORREF kHotFrom = 0xDBEFFA;
    static constexpr COLORREF kHotTo = 0x97D4FF;
    static constexpr COLORREF kPressedFrom = 0x6B97F2;
    static constexpr COLORREF kPressedTo = 0xA3CAF9;
    static constexpr COLORREF kCheckedFace = 0xC2EEFF;
    static constexpr COLORREF kFaceBorder = 0x840204;

    explicit CNewToolBar(QWidget* parent = nullptr);
    ~CNewToolBar() override;

    // The registry whose actions the buttons show. Set before adding buttons.
    void SetCommandRegistry(KCommandRegistry* registry) {
        m_registry = registry;
    }

    // Loads the description resource `id` and then the images of its
    // bitmap. False, with the bar unchanged, when the resource is missing or
    // malformed (logged); a missing bitmap leaves the buttons without images.
    bool LoadToolBar(int id);
    // Replaces the buttons by those of the description.
    void SetButtons(const SToolBarDescription& description);

    // Rebuilds the three image lists from the PNG strip resource `bitmap_id`.
    // False, leaving the lists as they were, when it is missing or unreadable.
    bool CreateImageLists(int bitmap_id);
    // The same from a strip already in memory. A strip without an alpha
    // channel is masked with the colour of its top-left pixel.
    bool CreateImageLists(const QImage& strip);
    int GetImageCount() const {
        return static_cast<int>(m_normal.size());
    }
    // Null images for an index out of range.
    QImage GetNormalImage(int index) const;
    QImage GetDarkImage(int index) const;
    QImage GetDisabledImage(int index) const;

    void SetSizes(QSize button_size, QSize image_size);
    QSize GetButtonSize() const {
        return m_button_size;
    }
    QSize GetImageSize() const {
        return m_image_size;
    }

    // Null when no button has the command.
    KNewToolButton* FindButton(UINT id) const;
    // Adds or removes TBSTYLE_DROPDOWN; false when no button has the command.
    bool SetDropDown(UINT id, bool drop_down = true);
    // Hides or shows a button; false when no button has the command.
    bool HideButton(UINT id, bool hide);
    // Puts `control` in place of the button (or placeholder) with the
    // command id, `width` pixels wide; the bar owns it from now on. Returns
    // false (and takes the control all the same) when no entry has the id.
    bool SetHostedControl(UINT id, QWidget* control, int width);
    QWidget* GetHostedControl(UINT id) const;

    // Called with the command id and the button when a drop-down arrow is
    // pressed; the handler shows the drop-down menu under the button.
    void SetDropDownHandler(std::function<void(UINT, KNewToolButton&)> handler) {
        m_on_drop_down = std::move(handler);
    }

    // The tip shown over the button or hosted control of the command: its
    // window's wording (IToolTipSource) when the window has one, else the
    // tooltip part of the entry's language text; empty for no entry.
    QString GetToolTipText(UINT id) const;

    // The focus is inside the bar's top-level window.
    bool IsFocusInFrame() const;
    // Docked at the left or right (or floating vertically).
    bool IsVerticalBar() const {
        return orientation() == Qt::Vertical;
    }

    // Used by the buttons.
    void OnDropDown(KNewToolButton& button);
    void PaintButton(QPainter& painter, const KNewToolButton& button) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Tips over hosted controls.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SEntry {
        UINT id = 0;
        CString tip_key;
        QAction* action = nullptr; // the bar's action for this entry
        KNewToolButton* button = nullptr;
        QWidget* control = nullptr; // a hosted control, or null
        int control_width = 0;
        bool hidden = false;
    };

    void OnOrientationChanged();
    void ApplyEntryVisibility(SEntry& entry);
    // The part of the bar that shows as the bar: up to its last item.
    QRect BarRect() const;
    void PaintBackground(QPainter& painter) const;
    SEntry* FindEntry(UINT id);
    const SEntry* FindEntry(UINT id) const;

    KCommandRegistry* m_registry = nullptr;
    std::vector<SEntry> m_entries;
    std::vector<QImage> m_normal;
    std::vector<QImage> m_dark;
    std::vector<QImage> m_disabled;
    QSize m_button_size{24, 24};
    QSize m_image_size{16, 16};
    std::function<void(UINT, KNewToolButton&)> m_on_drop_down;
};
