/*
 * Tucks docked bars into a strip at an edge of the main window and slides their windows out again
 * when the mouse is over their buttons. A click on a bar's pin posts WM_PINDOCKBAR to the frame,
 * where HandlePinDockMessage checks the bar and hands it to the handler. AddBar moves the bar's
 * child window into a CDrawFrame and adds a button for it. Hovering that button sends the frame
 * WM_DRAWFRAME_SLIDEOUT, and losing the focus hides it again. The frame's pin posts
 * WM_DRAWFRAME_DOCK to the strip, and DockAgain returns the child to its bar.
 */
#include "framework/auto_hide_bar.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>

#include <algorithm>

#include "platform/core/system_colors.h"
#include "platform/gui/font_substitution.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

// 8.5 points at 96 dots per inch.
constexpr int kCaptionFontPixels = 11;

// The top and left lines stop one pixel short, so the top-right and bottom-left corners take the
// bottom-right colour.
void Draw3dRect(QPainter& painter, const QRect& rect, const QColor& top_left, const QColor& bottom_right) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width() - 1, 1), top_left);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height() - 1), top_left);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottom_right);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottom_right);
}

// A caption's gradient: `bands` bands of equal length from `from` to `to`,
// left to right, or bottom to top along a vertical strip.
void FillCaptionGradient(QPainter& painter, const QRect& strip, const QColor& from, const QColor& to, bool vertical,
                         int bands) {
    const int length = vertical ? strip.height() : strip.width();
    for (int band = 0; band < bands; ++band) {
        // Dividing the running product spreads the remainder without gaps: 10 pixels in 4 bands
        // start at 0, 2, 5 and 7, and each band ends where the next one starts.
        const int start = length * band / bands;
        const int end = length * (band + 1) / bands;
        // A strip shorter than the number of bands leaves some of them empty.
        if (end <= start) {
            continue;
        }
        // Dividing by bands - 1 lets the last band reach `to` exactly: 0 to 90 in 4 bands gives 0,
        // 30, 60, 90. It needs at least two bands.
        const auto mix = [band, bands](int a, int b) { return a + (b - a) * band / (bands - 1); };
        const QColor color(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
        if (vertical) {
            // Band 0 lies at the bottom. bottom() is the last pixel row inside the strip, hence
            // the + 1.
            painter.fillRect(QRect(strip.left(), strip.bottom() + 1 - end, strip.width(), end - start), color);
        } else {
            painter.fillRect(QRect(strip.left() + start, strip.top(), end - start, strip.height()), color);
        }
    }
}

// The pin: a head, a needle and a foot bar, with the button's pushed or hot
// edge around it.
void DrawPinBox(QPainter& painter, const QRect& box, bool pushed, bool hot) {
    if (box.isEmpty()) {
        return;
    }
    // Pushed wins over hot; the swapped colours make the box look sunk instead of raised.
    if (pushed) {
        Draw3dRect(painter, box, QSysColor(COLOR_BTNSHADOW), QSysColor(COLOR_BTNHIGHLIGHT));
    } else if (hot) {
        Draw3dRect(painter, box, QSysColor(COLOR_BTNHIGHLIGHT), QSysColor(COLOR_BTNSHADOW));
    }
    const QColor ink = QSysColor(COLOR_BTNTEXT);
    const int middle = box.left() + box.width() / 2;
    painter.fillRect(QRect(middle - 2, box.top() + 2, 4, 4), ink);
    painter.fillRect(QRect(middle - 3, box.top() + 6, 7, 1), ink);
    painter.fillRect(QRect(middle, box.top() + 7, 1, 3), ink);
}

QFont CaptionFont(const CString& face) {
    QFont font(SubstituteFontFamily(ToQString(face)));
    // Set in pixels, so the text height doesn't follow the screen's resolution while the captions
    // keep their fixed size.
    font.setPixelSize(kCaptionFontPixels);
    return font;
}

Qt::ToolBarArea AreaOfSide(EAutoHideSide side) {
    switch (side) {
    case EAutoHideSide::Top:
        return Qt::TopToolBarArea;
    case EAutoHideSide::Left:
        return Qt::LeftToolBarArea;
    case EAutoHideSide::Right:
        return Qt::RightToolBarArea;
    case EAutoHideSide::Bottom:
        return Qt::BottomToolBarArea;
    }
    return Qt::LeftToolBarArea;
}

bool IsVerticalSide(EAutoHideSide side) {
    return side == EAutoHideSide::Left || side == EAutoHideSide::Right;
}

} // namespace

// ---- CPinDockBar ----------------------------------------------------------------

CPinDockBar::CPinDockBar(QWidget* parent) : CSizingControlBarCF(parent) {
    m_title_font = CaptionFont(GetCaptionFace());
    // The caption handles the close box; the pin's presses are taken before
    // they reach it.
    titleBarWidget()->installEventFilter(this);
}

CPinDockBar::~CPinDockBar() = default;

QRect CPinDockBar::PinBoxRect(const QRect& area, bool vertical) const {
    const QRect close = CloseBoxRect(area, vertical);
    // The pin box is the close box moved along the caption, down in a vertical one and left in a
    // horizontal one, so both have the same size.
    if (vertical) {
        return close.translated(0, kPinRoomVertical);
    }
    return close.translated(-kPinRoomHorizontal, 0);
}

QRect CPinDockBar::PinCaptionStripRect(const QRect& area, bool vertical) const {
    const QRect strip = CaptionStripRect(area, vertical);
    // Gives up the same room by which the pin box was moved, so the gradient and the title end
    // before the pin.
    if (vertical) {
        return strip.adjusted(0, kPinRoomVertical, 0, 0);
    }
    return strip.adjusted(0, 0, -kPinRoomHorizontal, 0);
}

QRect CPinDockBar::PinBox() const {
    const QWidget* caption = titleBarWidget();
    // In the caption widget's own coordinates, the same as those of the mouse events that
    // eventFilter sees.
    return PinBoxRect(caption->rect(), features().testFlag(QDockWidget::DockWidgetVerticalTitleBar));
}

EAutoHideHit CPinDockBar::HitTest(QPoint point) const {
    const QWidget* caption = titleBarWidget();
    const bool vertical = features().testFlag(QDockWidget::DockWidgetVerticalTitleBar);
    // The boxes lie inside the caption, so they are tested before it.
    if (CloseBoxRect(caption->rect(), vertical).contains(point)) {
        return EAutoHideHit::Close;
    }
    if (PinBoxRect(caption->rect(), vertical).contains(point)) {
        return EAutoHideHit::Pin;
    }
    return caption->rect().contains(point) ? EAutoHideHit::Caption : EAutoHideHit::Nowhere;
}

EAutoHideSide CPinDockBar::DockedSide() const {
    switch (GetDockBarId()) {
    case AFX_IDW_DOCKBAR_TOP:
        return EAutoHideSide::Top;
    case AFX_IDW_DOCKBAR_RIGHT:
        return EAutoHideSide::Right;
    case AFX_IDW_DOCKBAR_BOTTOM:
        return EAutoHideSide::Bottom;
    // Any other id, 0 for a bar that isn't docked included, reads as Left, so this answer alone
    // doesn't prove that the bar is docked.
    default:
        return EAutoHideSide::Left;
    }
}

void CPinDockBar::PaintCaptionArea(QPainter& painter, const QRect& area, bool vertical) {
    const QRect strip = PinCaptionStripRect(area, vertical);
    const bool active = IsActive();
    const QColor from = QSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    const QColor to = QSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
    FillCaptionGradient(painter, strip, from, to, vertical, kGradientBands);

    painter.save();
    painter.setClipRect(strip);
    painter.setFont(m_title_font);
    painter.setPen(QSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    const int ascent = QFontMetrics(m_title_font).ascent();
    if (vertical) {
        // After the turn by -90 degrees x runs up and y runs right. The text starts 3 pixels above
        // the strip's lower end, with its baseline `ascent` pixels to the right of this origin.
        painter.translate(strip.left() - 1, strip.bottom() + 1 - 3);
        painter.rotate(-90);
        painter.drawText(QPoint(0, ascent), windowTitle());
    } else {
        painter.drawText(QPoint(strip.left() + 3, strip.top() - 1 + ascent), windowTitle());
    }
    // Also lifts the clip, which would cut off the two boxes outside the strip.
    painter.restore();
    DrawCloseBox(painter, CloseBoxRect(area, vertical));
    DrawPinBox(painter, PinBoxRect(area, vertical), m_pin_pushed, m_pin_hot);
}

void CPinDockBar::SetPinState(bool pushed, bool hot) {
    // Mouse moves arrive here in numbers; without this test each would repaint the caption.
    if (m_pin_pushed == pushed && m_pin_hot == hot) {
        return;
    }
    m_pin_pushed = pushed;
    m_pin_hot = hot;
    UpdateCaption();
}

bool CPinDockBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != titleBarWidget()) {
        return CSizingControlBarCF::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so a quick second click on the pin has
    // to be caught here as well.
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !PinBox().contains(mouse->position().toPoint())) {
            // False lets the caption handle the press itself, for its close box or a drag.
            return false;
        }
        m_pin_pressing = true;
        SetPinState(/*pushed=*/true, /*hot=*/false);
        return true;
    }
    case QEvent::MouseMove: {
        const bool inside = PinBox().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (m_pin_pressing) {
            // Dragging off the pin lifts it and coming back pushes it again, while the caption
            // sees none of these moves.
            SetPinState(inside, /*hot=*/false);
            return true;
        }
        SetPinState(/*pushed=*/false, inside);
        // A plain hover goes on to the caption too.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pin_pressing) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Cleared before the click is handled, so that the press is over whatever button was
        // released and wherever.
        m_pin_pressing = false;
        const bool inside = PinBox().contains(mouse->position().toPoint());
        SetPinState(/*pushed=*/false, inside);
        // Releasing outside the pin cancels the click.
        if (inside && mouse->button() == Qt::LeftButton) {
            OnPinClicked();
        }
        return true;
    }
    case QEvent::Leave:
        // During a press the moves keep coming from outside the caption and set the state
        // themselves.
        if (!m_pin_pressing) {
            SetPinState(/*pushed=*/false, /*hot=*/false);
        }
        return false;
    default:
        return false;
    }
}

void CPinDockBar::OnPinClicked() {
    // A floating bar has no frame edge to be tucked into.
    if (IsFloating() || GetDockBarId() == 0) {
        return;
    }
    auto* frame = dynamic_cast<KQtMessageTarget*>(parentWidget());
    if (frame == nullptr) {
        return;
    }
    // Posted, not sent: the frame takes the bar apart, and the caption whose
    // release handler runs now is part of it.
    PostMessage(frame->GetHwnd(), WM_PINDOCKBAR, 0, reinterpret_cast<LPARAM>(this));
}

bool HandlePinDockMessage(QWidget& frame, IPinDockHandler& handler, UINT message, LPARAM lParam) {
    if (message != WM_PINDOCKBAR) {
        return false;
    }
    // The pointer is only compared until it is found among the frame's live
    // children.
    for (CPinDockBar* bar : frame.findChildren<CPinDockBar*>()) {
        if (reinterpret_cast<LPARAM>(bar) != lParam) {
            continue;
        }
        // The message was posted, so the bar may have been hidden, floated or undocked since the
        // click; the state is checked again.
        if (!bar->isHidden() && !bar->IsFloating() && bar->GetDockBarId() != 0) {
            handler.OnPinDockBar(*bar);
        }
        break;
    }
    // True even if no bar matched: the message is dealt with, and a bar that is gone needs nothing
    // more.
    return true;
}

// ---- button layout ------------------------------------------------------------

std::vector<QRect> LayoutAutoHideButtons(EAutoHideSide side, int thickness,
                                         const std::vector<SAutoHideButtonShape>& shapes, int hot) {
    // Works in two passes: the first picks the one button per group that shows its text, the
    // second lays the buttons out one after another along the strip.
    const int count = static_cast<int>(shapes.size());
    // The button of each group that shows its text.
    std::vector<bool> expanded(shapes.size(), false);
    for (int first = 0; first < count;) {
        if (shapes[first].separator) {
            ++first;
            continue;
        }
        int end = first;
        while (end < count && !shapes[end].separator) {
            ++end;
        }
        // The hot button opens in its own group; the others open their first. With buttons 0 and
        // 1, a separator at 2 and buttons 3 and 4, hot 4 opens 0 and 4, and hot -1 opens 0 and 3.
        const int shown = hot >= first && hot < end ? hot : first;
        expanded[shown] = true;
        first = end;
    }

    const bool vertical = IsVerticalSide(side);
    std::vector<QRect> rects;
    rects.reserve(shapes.size());
    int offset = CAutoHideBar::kFirstButtonOffset;
    for (int index = 0; index < count; ++index) {
        const SAutoHideButtonShape& shape = shapes[index];
        if (shape.separator) {
            // An empty rectangle keeps the result parallel to `shapes`; Relayout copies it back by
            // index.
            rects.emplace_back();
            offset += CAutoHideBar::kSeparatorAdvance;
            continue;
        }
        // A button without an image shows its text even when it is not the open one, or it would
        // be blank.
        const bool with_text = expanded[index] || !shape.has_image;
        const int length =
            with_text ? shape.text_width + CAutoHideBar::kTextButtonExtra : CAutoHideBar::kImageButtonLength;
        rects.push_back(vertical ? QRect(0, offset, thickness, length) : QRect(offset, 0, length, thickness));
        offset += length;
    }
    return rects;
}

// ---- CAutoHideBar ---------------------------------------------------------------

CAutoHideBar::CAutoHideBar(QMainWindow& frame, EAutoHideSide side) : m_frame(frame), m_side(side) {
    m_font = MakeFont(QStringLiteral("MS Sans Serif"), 8);
    // The strip reacts to hovering, so it needs moves without a pressed button.
    setMouseTracking(true);
    // Fixed across the edge and expanding along it.
    setSizePolicy(IsVerticalStrip() ? QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding)
                                    : QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
    // A toolbar row of its own keeps the strip outside the docked bars, at
    // the very edge of the frame.
    m_host = new QToolBar(&frame);
    // The main window's saved state tells toolbars apart by object name, so each side gets its
    // own.
    m_host->setObjectName(QStringLiteral("AutoHideStrip%1").arg(static_cast<int>(side)));
    m_host->setMovable(false);
    m_host->setFloatable(false);
    // Keeps the strip out of the main window's menu of toolbars, where a user could hide it.
    m_host->toggleViewAction()->setVisible(false);
    m_host->setContextMenuPolicy(Qt::PreventContextMenu);
    m_host->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; margin: 0px; spacing: 0px; }"));
    m_host->layout()->setContentsMargins(0, 0, 0, 0);
    // The toolbar takes ownership, so the strip goes with its host, which is a child of the frame.
    m_host->addWidget(this);
    frame.addToolBar(AreaOfSide(side), m_host);
    // UpdateVisibility shows it once there is a button other than a separator.
    m_host->hide();
}

CAutoHideBar::~CAutoHideBar() {
    for (CDrawButtonInfo& button : m_buttons) {
        // The draw frames are children of the main window, not of the strip, so they have to be
        // deleted here. The guarded pointer is null for one that is already gone, and for a
        // separator.
        delete button.frame.data();
    }
}

void CAutoHideBar::SetImageList(std::vector<QPixmap> images) {
    m_images = std::move(images);
    // The number of images decides which buttons have one, and so how long they are.
    Relayout();
}

const CDrawButtonInfo& CAutoHideBar::GetButton(int index) const {
    assert(index >= 0 && index < GetButtonCount() && "button index out of range");
    return m_buttons[index];
}

bool CAutoHideBar::AddBar(CPinDockBar& bar, int image) {
    QWidget* child = bar.GetChild();
    if (child == nullptr || child->parentWidget() == nullptr) {
        return false;
    }
    for (const CDrawButtonInfo& button : m_buttons) {
        // A bar gets one button at most, since FindFrame and DockAgain go by the first match.
        if (button.bar == &bar) {
            return false;
        }
    }
    // The bar's extent away from the edge, width for a side strip and height otherwise. Read
    // before the child is taken out of the bar.
    const int wanted = IsVerticalStrip() ? bar.width() : bar.height();
    auto* frame = new CDrawFrame(*this, FromQString(bar.windowTitle()), wanted);
    frame->SetChild(child);
    // Hidden but kept, for DockAgain to fill and show it again.
    bar.hide();

    CDrawButtonInfo button;
    button.text = FromQString(bar.windowTitle());
    button.image = image;
    button.bar = &bar;
    button.frame = frame;
    m_buttons.push_back(std::move(button));
    Relayout();
    UpdateVisibility();
    return true;
}

void CAutoHideBar::AddSeparator() {
    CDrawButtonInfo button;
    button.flags = kDrawButtonSeparator;
    m_buttons.push_back(std::move(button));
    // No UpdateVisibility here: a separator alone doesn't make the strip show.
    Relayout();
}

bool CAutoHideBar::DockAgain(CDrawFrame& frame) {
    const auto found = std::find_if(m_buttons.begin(), m_buttons.end(),
                                    [&frame](const CDrawButtonInfo& button) { return button.frame == &frame; });
    if (found == m_buttons.end()) {
        return false;
    }
    frame.hide();
    // Taken out before the frame is deleted, because Qt deletes a widget's children with it.
    QWidget* child = frame.TakeChild();
    if (CPinDockBar* bar = found->bar.data()) {
        bar->SetChild(child);
        bar->show();
    } else {
        // The bar went while its window was tucked here; the window goes
        // with the frame.
        delete child;
    }
    m_buttons.erase(found);
    // Erasing shifts the indices after the button, so a kept hot index could mean another button
    // or lie past the end.
    m_hot = -1;
    // Deferred, so `frame` stays valid for the rest of this call and for its caller.
    frame.deleteLater();
    Relayout();
    UpdateVisibility();
    return true;
}

int CAutoHideBar::HitTestButton(QPoint point) const {
    for (int index = 0; index < GetButtonCount(); ++index) {
        const CDrawButtonInfo& button = m_buttons[index];
        if ((button.flags & kDrawButtonSeparator) == 0 && button.rect.contains(point)) {
            return index;
        }
    }
    return -1;
}

CDrawFrame* CAutoHideBar::FindFrame(const CPinDockBar& bar) const {
    for (const CDrawButtonInfo& button : m_buttons) {
        if (button.bar == &bar) {
            return button.frame;
        }
    }
    return nullptr;
}

QSize CAutoHideBar::sizeHint() const {
    // The value along the edge hardly matters, as the size policy expands the strip that way.
    return {kThickness, kThickness};
}

QSize CAutoHideBar::minimumSizeHint() const {
    return {kThickness, kThickness};
}

LRESULT CAutoHideBar::OnMessage(UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_DRAWFRAME_DOCK) {
        return 0;
    }
    for (const CDrawButtonInfo& button : m_buttons) {
        // The pointer from the message is compared with the frames still held here before it is
        // used, since a frame may go while the message waits.
        if (button.frame != nullptr && reinterpret_cast<LPARAM>(button.frame.data()) == lParam) {
            // Has to return at once: DockAgain erases from m_buttons, which ends the validity of
            // this loop's iterators.
            return DockAgain(*button.frame) ? 1 : 0;
        }
    }
    return 0;
}

void CAutoHideBar::Relayout() {
    const QFontMetrics metrics(m_font);
    std::vector<SAutoHideButtonShape> shapes;
    shapes.reserve(m_buttons.size());
    for (const CDrawButtonInfo& button : m_buttons) {
        SAutoHideButtonShape shape;
        shape.separator = (button.flags & kDrawButtonSeparator) != 0;
        shape.text_width = metrics.horizontalAdvance(ToQString(button.text));
        // An index outside the images, such as -1, makes a text button.
        shape.has_image = button.image >= 0 && button.image < static_cast<int>(m_images.size());
        shapes.push_back(shape);
    }
    // Depends on m_hot, the images and the texts, so whoever changes one of them has to call
    // Relayout again.
    const std::vector<QRect> rects = LayoutAutoHideButtons(m_side, kThickness, shapes, m_hot);
    for (size_t index = 0; index < rects.size(); ++index) {
        m_buttons[index].rect = rects[index];
    }
    update();
}

void CAutoHideBar::UpdateVisibility() {
    const bool any = std::any_of(m_buttons.begin(), m_buttons.end(), [](const CDrawButtonInfo& button) {
        return (button.flags & kDrawButtonSeparator) == 0;
    });
    m_host->setVisible(any);
}

void CAutoHideBar::SetHot(int index) {
    if (index == m_hot) {
        return;
    }
    // Set before the layout, which opens the hot button's text.
    m_hot = index;
    Relayout();
    // Leaving the strip hides nothing; a frame that is out stays until it loses the focus.
    if (index < 0) {
        return;
    }
    // Null if the main window has already deleted the frame.
    if (CDrawFrame* frame = m_buttons[index].frame.data()) {
        SendMessage(frame->GetHwnd(), WM_DRAWFRAME_SLIDEOUT, 0, 0);
    }
}

void CAutoHideBar::mouseMoveEvent(QMouseEvent* event) {
    // A point between or beyond the buttons gives -1 and closes the hot one.
    SetHot(HitTestButton(event->position().toPoint()));
}

void CAutoHideBar::leaveEvent(QEvent*) {
    SetHot(-1);
}

void CAutoHideBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void CAutoHideBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColorFromColorRef(kStripColor));
    painter.setFont(m_font);
    const QFontMetrics metrics(m_font);
    for (const CDrawButtonInfo& button : m_buttons) {
        if ((button.flags & kDrawButtonSeparator) != 0 || button.rect.isEmpty()) {
            continue;
        }
        const QRect face = button.rect.adjusted(1, 1, -1, -1);
        painter.fillRect(face, QColorFromColorRef(kButtonColor));
        painter.setPen(QSysColor(COLOR_BTNSHADOW));
        painter.drawRect(face.adjusted(0, 0, -1, -1));
        const bool has_image = button.image >= 0 && button.image < static_cast<int>(m_images.size());
        if (has_image) {
            const QPixmap& image = m_images[button.image];
            const QPoint at = IsVerticalStrip() ? QPoint((width() - image.width()) / 2, face.top() + kImageInset)
                                                : QPoint(face.left() + kImageInset, (height() - image.height()) / 2);
            painter.drawPixmap(at, image);
        }
        // With an image the text starts behind it, otherwise after half of the extra length, which
        // centres it.
        const int text_start = has_image ? kImageInset + kImageSize : kTextButtonExtra / 2;
        const int text_length = metrics.horizontalAdvance(ToQString(button.text));
        // The buttons don't record which one of a group is open, so the length tells: a closed one
        // is too short for its text.
        if (button.rect.height() < text_length + text_start && IsVerticalStrip()) {
            continue; // an image-only button of a group
        }
        if (button.rect.width() < text_length + text_start && !IsVerticalStrip()) {
            continue;
        }
        painter.setPen(QSysColor(COLOR_BTNTEXT));
        painter.save();
        // The text ends where the button does; it never runs over the frame.
        painter.setClipRect(face.adjusted(1, 1, -1, -1));
        if (IsVerticalStrip()) {
            // Reads downward, as the text of a side strip does.
            painter.translate(QPoint(button.rect.left() + (button.rect.width() - metrics.height()) / 2,
                                     button.rect.top() + text_start));
            // After this turn x runs down and y runs left, so a y of -descent puts the baseline to
            // the right of the origin and centres the line across the strip.
            painter.rotate(90);
            painter.drawText(QPoint(0, -metrics.descent()), ToQString(button.text));
        } else {
            painter.drawText(QPoint(button.rect.left() + text_start,
                                    button.rect.top() + (button.rect.height() + metrics.ascent()) / 2 - 1),
                             ToQString(button.text));
        }
        painter.restore();
    }
}

// ---- CDrawFrame -----------------------------------------------------------------

CDrawFrame::CDrawFrame(CAutoHideBar& strip, const CString& title, int wanted_size)
    : TMessageReceiver<QWidget>(&strip.GetFrameWindow()), m_strip(strip), m_title(title),
      m_wanted(std::max(wanted_size, kMinLength)) {
    // The family is looked for after substitution, so it is the font that would really be used
    // that must be installed.
    m_caption_font = CaptionFont(QFontDatabase::families().contains(SubstituteFontFamily(QStringLiteral("Tahoma")))
                                     ? CString(u"Tahoma")
                                     : CString(u"Arial"));
    setAutoFillBackground(false);
    setMouseTracking(true);
    // Lets the frame take the focus itself when its child can't; hiding depends on the focus
    // leaving it.
    setFocusPolicy(Qt::StrongFocus);
    // An explicit hide keeps the frame hidden when the main window is shown.
    hide();
    m_slide_timer.setInterval(kSlideIntervalMs);
    connect(&m_slide_timer, &QTimer::timeout, this, [this] { SlideStep(); });
    // Listens application-wide, because focus moves between widgets inside the child don't reach
    // the frame's own focus events.
    m_focus_connection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

CDrawFrame::~CDrawFrame() {
    // Cut first: destroying a widget can move the focus, and the handler would then run on members
    // already gone.
    disconnect(m_focus_connection);
}

void CDrawFrame::SetChild(QWidget* child) {
    m_child = child;
    if (child == nullptr) {
        return;
    }
    // setParent hides the widget, so the show() below is needed even for a child that was visible
    // before.
    child->setParent(this);
    child->setGeometry(ClientRect());
    child->show();
}

QWidget* CDrawFrame::TakeChild() {
    QWidget* child = m_child.data();
    m_child = nullptr;
    if (child != nullptr) {
        // Without a parent nobody owns the child; the caller has to give it a new parent or delete
        // it.
        child->setParent(nullptr);
    }
    return child;
}

void CDrawFrame::SetWantedSize(int size) {
    // Takes effect with the next slide step or slide-out; a frame already fully out is not resized
    // here.
    m_wanted = std::max(size, kMinLength);
}

int CDrawFrame::GetLength() const {
    return m_strip.IsVerticalStrip() ? width() : height();
}

QRect CDrawFrame::CaptionRect() const {
    // The sizing edge lies on the side away from the strip: on the left for a right strip, on top
    // for a bottom one.
    const QRect inner = rect().marginsRemoved(QMargins(m_strip.GetSide() == EAutoHideSide::Right ? kSizingEdge : 0,
                                                       m_strip.GetSide() == EAutoHideSide::Bottom ? kSizingEdge : 0,
                                                       m_strip.GetSide() == EAutoHideSide::Left ? kSizingEdge : 0,
                                                       m_strip.GetSide() == EAutoHideSide::Top ? kSizingEdge : 0));
    return {inner.left(), inner.top(), inner.width(), kCaptionHeight};
}

QRect CDrawFrame::PinBoxRect() const {
    const QRect caption = CaptionRect();
    // right() is the last pixel inside, so + 1 - 3 leaves a gap of 3 pixels at the right end.
    return {caption.right() + 1 - 3 - kPinBoxSize, caption.top() + (kCaptionHeight - kPinBoxSize) / 2, kPinBoxSize,
            kPinBoxSize};
}

QRect CDrawFrame::ClientRect() const {
    const QRect caption = CaptionRect();
    // Just the top strip's sizing edge is taken off here; for the other sides it is already
    // outside the caption's rectangle.
    const int bottom = height() - (m_strip.GetSide() == EAutoHideSide::Top ? kSizingEdge : 0);
    // Early in a slide the frame can be lower than its caption, hence the 0.
    return {caption.left(), caption.bottom() + 1, caption.width(), std::max(0, bottom - caption.bottom() - 1)};
}

EAutoHideHit CDrawFrame::SizingHit() const {
    switch (m_strip.GetSide()) {
    case EAutoHideSide::Left:
        return EAutoHideHit::Right;
    case EAutoHideSide::Right:
        return EAutoHideHit::Left;
    case EAutoHideSide::Top:
        return EAutoHideHit::Bottom;
    case EAutoHideSide::Bottom:
        return EAutoHideHit::Top;
    }
    return EAutoHideHit::Right;
}

EAutoHideHit CDrawFrame::HitTest(QPoint point) const {
    if (!rect().contains(point)) {
        return EAutoHideHit::Nowhere;
    }
    if (PinBoxRect().contains(point)) {
        return EAutoHideHit::Pin;
    }
    if (CaptionRect().contains(point)) {
        return EAutoHideHit::Caption;
    }
    if (ClientRect().contains(point)) {
        return EAutoHideHit::Client;
    }
    // What is neither caption nor client can only be the sizing edge.
    return SizingHit();
}

void CDrawFrame::Place(int length) {
    const QWidget& strip = m_strip;
    // The frame is a child of the main window, so the strip's position is mapped into that window.
    const QRect along(strip.mapTo(&m_strip.GetFrameWindow(), QPoint(0, 0)), strip.size());
    QRect placed;
    switch (m_strip.GetSide()) {
    case EAutoHideSide::Left:
        // right() is the last pixel: a strip 20 wide at 0 has right() 19, and the frame starts at
        // 20.
        placed = QRect(along.right() + 1, along.top(), length, along.height());
        break;
    case EAutoHideSide::Right:
        // The edge at the strip stays put while the other one moves: with the strip at 780,
        // lengths of 50 and 100 start at 730 and 680.
        placed = QRect(along.left() - length, along.top(), length, along.height());
        break;
    case EAutoHideSide::Top:
        placed = QRect(along.left(), along.bottom() + 1, along.width(), length);
        break;
    case EAutoHideSide::Bottom:
        placed = QRect(along.left(), along.top() - length, along.width(), length);
        break;
    }
    setGeometry(placed);
    m_slide_lengths.push_back(length);
}

void CDrawFrame::SlideOut() {
    // Hovering again while the frame is out must not restart the slide.
    if (isVisible()) {
        return;
    }
    m_slide_lengths.clear();
    // Placed before it is shown, so the frame doesn't appear at its last size first.
    Place(std::min(kSlideStep, m_wanted));
    show();
    raise();
    activateWindow();
    // The frame must hold the focus one way or the other, or OnFocusChanged would get no loss of
    // focus to hide it on.
    if (m_child != nullptr && m_child->focusPolicy() != Qt::NoFocus) {
        m_child->setFocus(Qt::ActiveWindowFocusReason);
    } else {
        setFocus(Qt::ActiveWindowFocusReason);
    }
    // False if the first step already reached the wanted length, and then no timer runs.
    m_sliding = GetLength() < m_wanted;
    if (m_sliding) {
        m_slide_timer.start();
    }
}

void CDrawFrame::SlideStep() {
    if (!m_sliding) {
        m_slide_timer.stop();
        return;
    }
    // Grows from the present length and stops exactly at the target: with a step of 20 and a
    // wanted 50 the lengths would be 20, 40, 50.
    Place(std::min(GetLength() + kSlideStep, m_wanted));
    if (GetLength() >= m_wanted) {
        m_sliding = false;
        m_slide_timer.stop();
    }
}

LRESULT CDrawFrame::OnMessage(UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_DRAWFRAME_SLIDEOUT:
        SlideOut();
        return 1;
    case WM_DRAWFRAME_HIDE:
        // Ends a slide under way, or the timer would go on resizing the hidden frame.
        m_sliding = false;
        m_slide_timer.stop();
        hide();
        return 1;
    default:
        return 0;
    }
}

void CDrawFrame::OnFocusChanged(QWidget* now) {
    // A null `now`, as when the application loses the focus, counts as leaving.
    const bool active = now != nullptr && (now == this || isAncestorOf(now));
    if (active != m_active) {
        m_active = active;
        update(CaptionRect());
    }
    if (!active && isVisible()) {
        // Posted, so the frame hides after Qt has finished the focus change.
        PostMessage(GetHwnd(), WM_DRAWFRAME_HIDE, 0, 0);
    }
}

void CDrawFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_child != nullptr) {
        // Runs for each slide step and each move of a sizing drag, so the child follows the frame.
        m_child->setGeometry(ClientRect());
    }
}

void CDrawFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QSysColor(COLOR_BTNFACE));
    painter.fillRect(ClientRect(), Qt::white);
    const QRect caption = CaptionRect();
    const QColor from = QSysColor(m_active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    const QColor to = QSysColor(m_active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
    FillCaptionGradient(painter, caption, from, to, /*vertical=*/false, kGradientBands);
    painter.save();
    // The pin box with 3 pixels on either side stays free of the title.
    painter.setClipRect(caption.adjusted(0, 0, -(kPinBoxSize + 6), 0));
    painter.setFont(m_caption_font);
    painter.setPen(QSysColor(COLOR_CAPTIONTEXT));
    const QFontMetrics metrics(m_caption_font);
    painter.drawText(QPoint(caption.left() + 4, caption.top() + (kCaptionHeight + metrics.ascent()) / 2 - 1),
                     ToQString(m_title));
    painter.restore();
    painter.fillRect(PinBoxRect(), QSysColor(COLOR_BTNFACE));
    DrawPinBox(painter, PinBoxRect(), m_pin_pushed, m_pin_hot);
}

void CDrawFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    const EAutoHideHit hit = HitTest(at);
    if (hit == EAutoHideHit::Pin) {
        m_pin_pushed = true;
        update(PinBoxRect());
        return;
    }
    if (hit == SizingHit()) {
        m_sizing = true;
        // Global, because with a right or bottom strip the frame itself moves during the drag and
        // local positions would move with it.
        m_sizing_origin = event->globalPosition().toPoint();
        m_sizing_start_length = GetLength();
    }
}

void CDrawFrame::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_sizing) {
        const QPoint delta = event->globalPosition().toPoint() - m_sizing_origin;
        int change = 0;
        switch (m_strip.GetSide()) {
        case EAutoHideSide::Left:
            change = delta.x();
            break;
        case EAutoHideSide::Right:
            // Moving left widens a frame at the right edge: a start length of 200 and a delta of
            // -30 give 230.
            change = -delta.x();
            break;
        case EAutoHideSide::Top:
            change = delta.y();
            break;
        case EAutoHideSide::Bottom:
            change = -delta.y();
            break;
        }
        // Kept as the wanted length, so the next slide-out goes to the dragged size.
        m_wanted = std::max(kMinLength, m_sizing_start_length + change);
        // Stops a slide still running, which would otherwise set lengths of its own during the
        // drag.
        m_sliding = false;
        m_slide_timer.stop();
        Place(m_wanted);
        return;
    }
    const bool hot = PinBoxRect().contains(at);
    if (hot != m_pin_hot) {
        m_pin_hot = hot;
        update(PinBoxRect());
    }
    const EAutoHideHit hit = HitTest(at);
    if (hit == EAutoHideHit::Left || hit == EAutoHideHit::Right) {
        setCursor(Qt::SizeHorCursor);
    } else if (hit == EAutoHideHit::Top || hit == EAutoHideHit::Bottom) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
}

void CDrawFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (m_sizing) {
        m_sizing = false;
        // A sizing drag never pushed the pin, so nothing is left to do.
        return;
    }
    if (!m_pin_pushed) {
        return;
    }
    m_pin_pushed = false;
    update(PinBoxRect());
    if (event->button() == Qt::LeftButton && PinBoxRect().contains(event->position().toPoint())) {
        // Posted, because DockAgain hides this frame, takes its child and schedules its deletion,
        // which must wait until this handler has returned.
        PostMessage(m_strip.GetHwnd(), WM_DRAWFRAME_DOCK, 0, reinterpret_cast<LPARAM>(this));
    }
}
