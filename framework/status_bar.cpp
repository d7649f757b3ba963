/*
 * Draws a status bar as a row of panes that it lays out and paints itself, in place of the items a
 * QStatusBar normally shows. The setters change the pane list and ask for a repaint; pane
 * positions aren't stored, since LayoutPanes works them out afresh for painting, hit tests and
 * GetItemRect. Painting has two looks: flat colours when the menu theme has no background brush,
 * otherwise the brush with size grip dots. An invisible grip widget does the actual resizing, and
 * an event filter on the top-level window keeps it in step when that window is maximised or
 * restored.
 */
#include "framework/status_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>

#include <algorithm>

#include "foundation/theme_colors.h"
#include "framework/menu_theme.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

// The grip that resizes the window is Qt's; the dots the user sees are
// painted by the bar, so the grip itself draws nothing.
class KStatusSizeGrip : public QSizeGrip {
public:
    using QSizeGrip::QSizeGrip;

protected:
    void paintEvent(QPaintEvent*) override {
    }
};

// The size grip's dots: 2 x 2 pixels, 4 pixels apart, each over a white
// dot one pixel to the right and below.
constexpr int kGripDotPitch = 4;

} // namespace

CNewStatusBar::CNewStatusBar(QWidget* parent) : QStatusBar(parent) {
    // Qt's own grip would paint its own look; ours paints nothing and the
    // bar paints the dots.
    QStatusBar::setSizeGripEnabled(false);
    m_grip = new KStatusSizeGrip(this);
    // SetIndicators measures pane widths with this font and DrawPanes paints with it, so it must
    // be set before the indicators are.
    setFont(MenuSystemFont());
    // The temporary message is painted by DrawPanes in place of the first pane's text, so a change
    // of message needs a repaint of the bar.
    connect(this, &QStatusBar::messageChanged, this, [this] { update(); });
}

CNewStatusBar::~CNewStatusBar() {
    if (m_watched_window != nullptr) {
        m_watched_window->removeEventFilter(this);
    }
}

// Replaces the whole pane list, dropping texts and icons set earlier. Each width comes from the
// sizing text in the current font and stays fixed afterwards; a separator entry becomes a
// borderless pane that stretches.
void CNewStatusBar::SetIndicators(std::span<const SStatusIndicator> indicators) {
    m_panes.clear();
    const QFontMetrics metrics(font());
    for (const SStatusIndicator& indicator : indicators) {
        SPane pane;
        pane.id = indicator.id;
        pane.width = metrics.horizontalAdvance(ToQString(indicator.sizing_text));
        if (indicator.id == ID_SEPARATOR) {
            pane.style = SBPS_NOBORDERS | SBPS_STRETCH;
        }
        m_panes.push_back(std::move(pane));
    }
    update();
}

// Returns the first pane with this id, or -1. With several separators only the first can be found
// this way.
int CNewStatusBar::CommandToIndex(UINT id) const {
    for (size_t index = 0; index < m_panes.size(); ++index) {
        if (m_panes[index].id == id) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// A bad index gives ID_SEPARATOR, the same answer as for a real separator pane.
UINT CNewStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[index].id : ID_SEPARATOR;
}

// Doesn't change the pane's width: a text longer than the sizing text is clipped when painted. The
// result tells whether the index was valid, not whether the text changed.
bool CNewStatusBar::SetPaneText(int index, const CString& text) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    if (m_panes[index].text != text) {
        m_panes[index].text = text;
        update();
    }
    return true;
}

CString CNewStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[index].text : CString();
}

bool CNewStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    m_panes[index].id = id;
    m_panes[index].style = style;
    m_panes[index].width = std::max(0, width);
    update();
    return true;
}

// On a bad index the three output arguments are left untouched.
bool CNewStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    id = m_panes[index].id;
    style = m_panes[index].style;
    width = m_panes[index].width;
    return true;
}

bool CNewStatusBar::SetPaneStyle(int index, UINT style) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    m_panes[index].style = style;
    update();
    return true;
}

UINT CNewStatusBar::GetPaneStyle(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[index].style : 0;
}

// The icon takes its room from the pane's text, as the pane isn't widened for it. A null pixmap
// removes the icon.
bool CNewStatusBar::SetPaneIcon(int index, const QPixmap& icon) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    m_panes[index].icon = icon;
    update();
    return true;
}

// The rectangle holds for the bar's present size and panes only; a bad index gives a null
// rectangle.
QRect CNewStatusBar::GetItemRect(int index) const {
    const std::vector<QRect> rects = LayoutPanes();
    return index >= 0 && index < static_cast<int>(rects.size()) ? rects[index] : QRect();
}

void CNewStatusBar::SetSizeGrip(bool enabled) {
    m_size_grip_enabled = enabled;
    PlaceSizeGrip();
    update();
}

bool CNewStatusBar::ShowsSizeGrip() const {
    return m_size_grip_enabled && !window()->isMaximized();
}

QRect CNewStatusBar::SizeGripRect() const {
    if (!ShowsSizeGrip()) {
        return {};
    }
    // The grip area starts a scroll bar's width (and two pixels) from the
    // right; the dots are drawn two pixels further left, moved one pixel
    // left and two up, so they clear the window's frame.
    QRect grip = rect();
    grip.setLeft(grip.right() + 1 - kScrollBarWidth - 2 - 2);
    return grip.translated(-1, -2);
}

std::vector<QRect> CNewStatusBar::LayoutPanes() const {
    std::vector<QRect> rects(m_panes.size());
    const int top = kTopBorder;
    const int bottom = height();
    int right_limit = width();
    // Tests the setting rather than ShowsSizeGrip, so the room stays reserved in a maximised
    // window and the panes keep the same right limit.
    if (m_size_grip_enabled) {
        right_limit -= kSmallIconWidth + kEdgeWidth;
    }
    int fixed_total = 0;
    int stretch_count = 0;
    for (const SPane& pane : m_panes) {
        if ((pane.style & SBPS_STRETCH) != 0) {
            ++stretch_count;
        } else {
            fixed_total += pane.width + kPanePadding;
        }
    }
    const int gaps = m_panes.empty() ? 0 : (static_cast<int>(m_panes.size()) - 1) * kPaneGap;
    // When the fixed panes alone need more than the bar has, this is 0: stretching panes get no
    // width and the fixed ones run on past the limit.
    const int left_over = std::max(0, right_limit - fixed_total - gaps);
    int x = 0;
    int stretch_seen = 0;
    for (size_t index = 0; index < m_panes.size(); ++index) {
        const SPane& pane = m_panes[index];
        int extent = pane.width + kPanePadding;
        if ((pane.style & SBPS_STRETCH) != 0) {
            // Share what is left; the first stretching panes get the odd
            // pixels.
            extent = left_over / stretch_count + (stretch_seen < left_over % stretch_count ? 1 : 0);
            ++stretch_seen;
        }
        rects[index] = QRect(x, top, extent, std::max(0, bottom - top));
        x += extent + kPaneGap;
    }
    // The last pane reaches the grip (stretching) or shows its whole width.
    if (!rects.empty()) {
        QRect& last = rects.back();
        const SPane& pane = m_panes.back();
        if ((pane.style & SBPS_STRETCH) != 0) {
            last.setRight(right_limit - 1);
        } else {
            last.setWidth(3 * kEdgeWidth + pane.width);
        }
    }
    return rects;
}

void CNewStatusBar::DrawPanes(QPainter& painter, const QColor* text_color) const {
    const QColor separator = QColorFromColorRef(ThemeColorByIndex(CLR_T_CTRL_BORDER_LIGHT));
    painter.setFont(font());
    painter.setPen(text_color != nullptr ? *text_color : QSysColor(COLOR_BTNTEXT));
    const QString message = currentMessage();
    const std::vector<QRect> rects = LayoutPanes();
    const int ascent = painter.fontMetrics().ascent();
    for (size_t index = 0; index < m_panes.size(); ++index) {
        const SPane& pane = m_panes[index];
        const QRect& pane_rect = rects[index];
        QRect text_rect = pane_rect.adjusted(0, -1, 0, 0);
        if (!pane.icon.isNull()) {
            // Uses the size in logical pixels, so that the text starts right beside a
            // high-resolution icon too.
            const QSize icon_size = pane.icon.deviceIndependentSize().toSize();
            painter.drawPixmap(pane_rect.left() + 2, pane_rect.top(), pane.icon);
            text_rect.setLeft(text_rect.left() + icon_size.width() + 1);
        }
        // The message only hides the first pane's own text, which shows again once the message is
        // cleared. With no panes the message isn't drawn at all.
        const QString text = index == 0 && !message.isEmpty() ? message : ToQString(pane.text);
        painter.save();
        // Keeps a long text from running into the next pane; the restore below lifts the clip
        // before the separator line is drawn.
        painter.setClipRect(text_rect);
        painter.drawText(QPoint(text_rect.left() + 2, text_rect.top() + 2 + ascent), text);
        painter.restore();
        if (pane.id != ID_SEPARATOR) {
            painter.fillRect(QRect(pane_rect.right() - 1, pane_rect.top(), 1, std::max(0, pane_rect.height() - 2)),
                             separator);
        }
    }
}

void CNewStatusBar::DrawSizeGrip(QPainter& painter, QRect grip) const {
    const QColor dark = QColorFromColorRef(MenuDarkenColor(10, GetSysColor(COLOR_ACTIVECAPTION)));
    const QColor white(255, 255, 255);
    // The dots form a triangle in the bottom-right corner. A grip of 20 x 22 pixels gives min(5,
    // 5) - 1 = 4, so the columns hold 4, 3, 2 and 1 dots from right to left. Below 8 pixels either
    // way nothing is drawn.
    const int count = std::min(grip.width() / kGripDotPitch, grip.height() / kGripDotPitch) - 1;
    // The bottom-right white dot covers the two pixels before the right and
    // bottom edges (counted exclusively) and its dark dot sits one pixel up
    // and left of it.
    const int white_x = grip.right() + 1 - 3;
    const int white_y = grip.bottom() + 1 - 2;
    for (int column = 0; column < count; ++column) {
        for (int row = 0; row < count - column; ++row) {
            const int x = white_x - column * kGripDotPitch;
            const int y = white_y - row * kGripDotPitch;
            painter.fillRect(QRect(x, y, 2, 2), white);
            painter.fillRect(QRect(x - 1, y - 1, 2, 2), dark);
        }
    }
}

void CNewStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    if (!GetMenuBackgroundBrush()) {
        // The Light and Dark themes: a flat bar in the theme's colours with
        // a grey line on top and no grip.
        painter.fillRect(client, QColorFromColorRef(MenuBackColor()));
        const QColor text_color = QColorFromColorRef(ThemeColorByIndex(CLR_T_TEXT));
        DrawPanes(painter, &text_color);
        // Drawn after the panes so that their icons and separators can't cover the line.
        painter.fillRect(QRect(client.left(), client.top(), client.width(), 1), QColorFromColorRef(kFlatTopLine));
        return;
    }
    FillMenuBackground(painter, client, client.topLeft());
    DrawPanes(painter, nullptr);
    if (ShowsSizeGrip()) {
        QRect grip = client;
        grip.setLeft(grip.right() + 1 - kScrollBarWidth - 2);
        // Wipes whatever the panes painted in the grip's area, as a last pane of fixed width can
        // reach into it, before the dots go on top.
        FillMenuBackground(painter, grip, client.topLeft());
        DrawSizeGrip(painter, SizeGripRect());
    }
}

// Follows the bar to its present top-level window, moving the event filter if that has changed,
// then places the grip. A bar without a parent is its own window and installs no filter on itself.
void CNewStatusBar::PlaceSizeGrip() {
    QWidget* top = window();
    if (top != m_watched_window) {
        if (m_watched_window != nullptr) {
            m_watched_window->removeEventFilter(this);
        }
        m_watched_window = top;
        if (top != nullptr && top != this) {
            top->installEventFilter(this);
        }
    }
    // The same two conditions under which paintEvent draws the dots, so that the grip can be
    // dragged where dots are seen.
    const bool shown = ShowsSizeGrip() && GetMenuBackgroundBrush().has_value();
    m_grip->setGeometry(rect().right() + 1 - kScrollBarWidth - 2, 0, kScrollBarWidth + 2, height());
    m_grip->setVisible(shown);
}

void CNewStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    PlaceSizeGrip();
}

// Maximising or restoring changes what ShowsSizeGrip returns, so the grip and the dots are both
// refreshed. The event is only observed and goes on to the base class.
bool CNewStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched_window && event->type() == QEvent::WindowStateChange) {
        PlaceSizeGrip();
        update();
    }
    return QStatusBar::eventFilter(watched, event);
}

// Passes the pane's id, not its index, to the handler. A double click on a pane is used up even
// when no handler is set; one in a gap between panes goes to the base class.
void CNewStatusBar::mouseDoubleClickEvent(QMouseEvent* event) {
    const std::vector<QRect> rects = LayoutPanes();
    for (size_t index = 0; index < rects.size(); ++index) {
        if (rects[index].contains(event->position().toPoint())) {
            if (m_on_double_click) {
                m_on_double_click(m_panes[index].id);
            }
            return;
        }
    }
    QStatusBar::mouseDoubleClickEvent(event);
}

QSize CNewStatusBar::sizeHint() const {
    int width = 0;
    for (const SPane& pane : m_panes) {
        width += pane.width + kPanePadding + kPaneGap;
    }
    return {width, fontMetrics().height() + 2 * kTopBorder + 4};
}

// The zero width lets the window be made narrower than the panes need; only the height is insisted
// on.
QSize CNewStatusBar::minimumSizeHint() const {
    return {0, sizeHint().height()};
}
