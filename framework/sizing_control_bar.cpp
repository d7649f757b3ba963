/*
 * Implements a resizable dock bar that remembers separate sizes for horizontal docking, vertical
 * docking and floating. A change of side goes through OnDockSideChanged, which turns the caption,
 * sets the margins and lets ApplySideSize put the matching size into effect; resizeEvent carries
 * later size changes back into that same slot. The caption widget handles the close box and asks
 * the bar, through virtual methods, for its thickness, box position and painting. Two derived bars
 * build on this, one with a gripper and one with a gradient title that follows the focus.
 * CreateBar has to set the id before sizes are loaded or saved.
 */
#include "framework/sizing_control_bar.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/settings.h"
#include "platform/core/system_colors.h"
#include "platform/gui/font_substitution.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

// The caption is a title-bar widget of the dock widget. It paints through
// the bar's PaintCaptionArea, so each flavour only decides what the caption
// looks like, and it handles the close box. Presses elsewhere are ignored and
// so reach the dock widget, which moves, floats and docks the bar.
class KSizingBarCaption : public QWidget {
public:
    explicit KSizingBarCaption(CSizingControlBar& bar) : QWidget(&bar), m_bar(bar) {
        // Moves must arrive with no button held, or the close box would never become hot.
        setMouseTracking(true);
    }

    // Reads the flag that OnDockSideChanged sets, so painting and hit testing use the same
    // orientation. Vertical refers to the caption: it is true for a bar docked at the top or
    // bottom.
    bool IsVertical() const {
        return m_bar.features().testFlag(QDockWidget::DockWidgetVerticalTitleBar);
    }
    // Computed from the current rectangle at each call, so it needs no refresh after a resize. The
    // base bar returns an empty box, which contains no point, and all presses then go to the dock
    // widget.
    QRect CloseBox() const {
        return m_bar.CloseBoxRect(rect(), IsVertical());
    }

    // The bar reads these two flags when it draws the box. SetState changes them, and its callers
    // never set both at once.
    bool pushed = false;
    bool hot = false;

protected:
    QSize sizeHint() const override {
        const int thickness = m_bar.CaptionThickness();
        // The same value serves both orientations: the layout uses the one across the caption and
        // stretches the other along the bar.
        return {thickness, thickness};
    }
    QSize minimumSizeHint() const override {
        return sizeHint();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QSysColor(COLOR_BTNFACE));
        m_bar.PaintCaptionArea(painter, rect(), IsVertical());
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !CloseBox().contains(event->position().toPoint())) {
            event->ignore();
            return;
        }
        // The press is accepted, so Qt sends the following moves and the release here, even from
        // outside the box.
        m_pressing = true;
        SetState(/*new_pushed=*/true, /*new_hot=*/false);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const bool inside = CloseBox().contains(event->position().toPoint());
        if (m_pressing) {
            // Dragging off the box releases it visually and dragging back pushes it again; nothing
            // is decided before the release.
            SetState(inside, /*new_hot=*/false);
            return;
        }
        SetState(/*new_pushed=*/false, inside);
        // Passed on so that the dock widget can follow a drag that began outside the box.
        event->ignore();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_pressing) {
            event->ignore();
            return;
        }
        // Releasing any button ends the press, but only the left one released inside the box
        // closes the bar. Dragging out before letting go cancels it.
        m_pressing = false;
        const bool inside = CloseBox().contains(event->position().toPoint());
        SetState(/*new_pushed=*/false, inside);
        if (inside && event->button() == Qt::LeftButton) {
            m_bar.OnCloseBox();
        }
    }

    void leaveEvent(QEvent*) override {
        // During a press the box state follows the move events instead, so leaving must not reset
        // it.
        if (!m_pressing) {
            SetState(/*new_pushed=*/false, /*new_hot=*/false);
        }
    }

private:
    void SetState(bool new_pushed, bool new_hot) {
        // Moves come in constantly; without this test each one would repaint the caption.
        if (pushed == new_pushed && hot == new_hot) {
            return;
        }
        pushed = new_pushed;
        hot = new_hot;
        update();
    }

    CSizingControlBar& m_bar;
    bool m_pressing = false;
};

namespace {

// The edge the bar keeps around its client area while docked, and the
// narrower frame of a floating bar.
constexpr int kFloatingEdge = 3;

// One 3-D rectangle of the classic look: highlight on the top and left,
// shadow on the bottom and right.
void Draw3dRect(QPainter& painter, const QRect& rect, const QColor& top_left, const QColor& bottom_right) {
    // The light strips stop one pixel short, which gives the top right and bottom left corners to
    // the shadow. For a 10 by 10 rectangle at 0 the top line covers x = 0 to 8 and the right line
    // x = 9.
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width() - 1, 1), top_left);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height() - 1), top_left);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottom_right);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottom_right);
}

int SizeExtent(SIZE size, bool along_cx) {
    return along_cx ? size.cx : size.cy;
}

// Works on each dimension separately: 50 by 200 with a minimum of 80 by 100 becomes 80 by 200.
SIZE AtLeast(SIZE size, SIZE minimum) {
    return {std::max(size.cx, minimum.cx), std::max(size.cy, minimum.cy)};
}

} // namespace

// ---- CSizingControlBar --------------------------------------------------------

CSizingControlBar::CSizingControlBar(QWidget* parent) : QDockWidget(parent) {
    // The caption, the body and its layout must exist before OnDockSideChanged runs at the end,
    // because it uses them all.
    m_caption = new KSizingBarCaption(*this);
    setTitleBarWidget(m_caption);
    m_body = new QWidget(this);
    m_body_layout = new QVBoxLayout(m_body);
    m_body_layout->setSpacing(0);
    setWidget(m_body);
    // Both signals are needed: one reports a move to another dock area, the other a change between
    // docked and floating.
    connect(this, &QDockWidget::dockLocationChanged, this, [this] { OnDockSideChanged(); });
    connect(this, &QDockWidget::topLevelChanged, this, [this] { OnDockSideChanged(); });
    OnDockSideChanged();
}

CSizingControlBar::~CSizingControlBar() = default;

// Gives the bar its parent, title and identity, but does not dock it: placing it in a dock area is
// up to the caller. A null parent is refused before anything is changed here.
bool CSizingControlBar::CreateBar(const CString& title, QMainWindow* parent, UINT id, DWORD style) {
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setWindowTitle(ToQString(title));
    // QMainWindow recognises dock widgets by object name when it saves and restores its layout, so
    // ids must differ between the bars of one window.
    setObjectName(QStringLiteral("SCBar-%1").arg(id));
    m_id = id;
    SetSCBStyle(style);
    return true;
}

bool CSizingControlBar::CreateSized(const CString& title, QMainWindow* parent, SIZE size, UINT id, DWORD style) {
    // Set before CreateBar, whose style step already applies the size.
    m_size_horz = m_size_vert = m_size_float = size;
    return CreateBar(title, parent, id, style);
}

void CSizingControlBar::SetSCBStyle(DWORD style) {
    m_style = style;
    if (m_child != nullptr) {
        // Runs the child through SetChild again, since the new style may move it into the layout
        // or out of it.
        SetChild(m_child);
    }
    OnDockSideChanged();
}

void CSizingControlBar::SetChild(QWidget* child) {
    m_child = child;
    if (child == nullptr) {
        return;
    }
    child->setParent(m_body);
    // With SCBS_SIZECHILD the layout stretches the child over the body; without it the child keeps
    // the geometry its owner gives it. Removing it matters when the style has just lost that flag.
    if ((m_style & SCBS_SIZECHILD) != 0) {
        m_body_layout->addWidget(child);
    } else {
        m_body_layout->removeWidget(child);
    }
    child->show();
}

// Translates Qt's dock state into the AFX_IDW_DOCKBAR ids. The result is 0 for a bar that is
// neither floating nor in a dock area of a main window, and IsHorzDocked and IsVertDocked are then
// both false.
int CSizingControlBar::GetDockBarId() const {
    if (isFloating()) {
        return AFX_IDW_DOCKBAR_FLOAT;
    }
    const auto* frame = qobject_cast<const QMainWindow*>(parentWidget());
    if (frame == nullptr) {
        return 0;
    }
    // dockWidgetArea only looks the bar up but takes a non-const pointer, hence the cast.
    switch (frame->dockWidgetArea(const_cast<CSizingControlBar*>(this))) {
    case Qt::TopDockWidgetArea:
        return AFX_IDW_DOCKBAR_TOP;
    case Qt::BottomDockWidgetArea:
        return AFX_IDW_DOCKBAR_BOTTOM;
    case Qt::LeftDockWidgetArea:
        return AFX_IDW_DOCKBAR_LEFT;
    case Qt::RightDockWidgetArea:
        return AFX_IDW_DOCKBAR_RIGHT;
    default:
        return 0;
    }
}

bool CSizingControlBar::IsFloating() const {
    return isFloating();
}

bool CSizingControlBar::IsHorzDocked() const {
    const int side = GetDockBarId();
    return side == AFX_IDW_DOCKBAR_TOP || side == AFX_IDW_DOCKBAR_BOTTOM;
}

bool CSizingControlBar::IsVertDocked() const {
    const int side = GetDockBarId();
    return side == AFX_IDW_DOCKBAR_LEFT || side == AFX_IDW_DOCKBAR_RIGHT;
}

void CSizingControlBar::SetHorzSize(SIZE size) {
    // The size is stored whatever the current side is. ApplySideSize uses the slot of the present
    // state, so a horizontal size set while floating waits until the bar is docked that way.
    m_size_horz = AtLeast(size, m_min_horz);
    ApplySideSize();
}

void CSizingControlBar::SetVertSize(SIZE size) {
    m_size_vert = AtLeast(size, m_min_vert);
    ApplySideSize();
}

void CSizingControlBar::SetFloatSize(SIZE size) {
    m_size_float = AtLeast(size, m_min_float);
    ApplySideSize();
}

void CSizingControlBar::SetMinSizes(SIZE min_horz, SIZE min_vert, SIZE min_float) {
    m_min_horz = min_horz;
    m_min_vert = min_vert;
    m_min_float = min_float;
    // Sizes stored earlier may lie below the new minimums, so all three are raised again.
    m_size_horz = AtLeast(m_size_horz, m_min_horz);
    m_size_vert = AtLeast(m_size_vert, m_min_vert);
    m_size_float = AtLeast(m_size_float, m_min_float);
    ApplySideSize();
}

// Loading and saving both build the name here, so they meet in the same section. Profile "Main"
// and id 5 give "Main-SCBar-5", cut if it exceeds kMaxProfileSectionLength.
CString CSizingControlBar::ProfileSection(const CString& profile_name, UINT id) {
    CString section;
    section.Format(u"%s-SCBar-%d", profile_name.GetString(), static_cast<int>(id));
    return section.Left(kMaxProfileSectionLength);
}

void CSizingControlBar::LoadState(const CString& profile_name) {
    const CString section = ProfileSection(profile_name, m_id);
    const auto read = [&section](const char16_t* key, LONG current, LONG minimum) {
        // A stored value below the minimum is raised: 40 with a minimum of 60 is taken as 60. For
        // this to work SetMinSizes has to come before LoadState.
        return std::max<LONG>(ReadProfileInt(section, key, current), minimum);
    };
    m_size_horz = {read(u"sizeHorzCX", m_size_horz.cx, m_min_horz.cx),
                   read(u"sizeHorzCY", m_size_horz.cy, m_min_horz.cy)};
    m_size_vert = {read(u"sizeVertCX", m_size_vert.cx, m_min_vert.cx),
                   read(u"sizeVertCY", m_size_vert.cy, m_min_vert.cy)};
    m_size_float = {read(u"sizeFloatCX", m_size_float.cx, m_min_float.cx),
                    read(u"sizeFloatCY", m_size_float.cy, m_min_float.cy)};
    ApplySideSize();
}

bool CSizingControlBar::SaveState(const CString& profile_name) const {
    const CString section = ProfileSection(profile_name, m_id);
    bool saved = WriteProfileInt(section, u"sizeHorzCX", m_size_horz.cx);
    // The write stands left of && so that it runs even after an earlier one failed. The other way
    // round, the first failure would skip all remaining values.
    saved = WriteProfileInt(section, u"sizeHorzCY", m_size_horz.cy) && saved;
    saved = WriteProfileInt(section, u"sizeVertCX", m_size_vert.cx) && saved;
    saved = WriteProfileInt(section, u"sizeVertCY", m_size_vert.cy) && saved;
    saved = WriteProfileInt(section, u"sizeFloatCX", m_size_float.cx) && saved;
    saved = WriteProfileInt(section, u"sizeFloatCY", m_size_float.cy) && saved;
    return saved;
}

void CSizingControlBar::OnCloseBox() {
    // Hidden, not closed: the owner shows the same bar again later.
    hide();
}

// These three defaults describe a plain caption: as thick as the edge, nothing painted and no
// close box. Derived bars override them together, since the box and the drawing must fit the
// thickness.
int CSizingControlBar::CaptionThickness() const {
    return kEdgeWidth;
}

void CSizingControlBar::PaintCaptionArea(QPainter&, const QRect&, bool) {
}

QRect CSizingControlBar::CloseBoxRect(const QRect&, bool) const {
    return {};
}

void CSizingControlBar::UpdateCaption() {
    m_caption->update();
}

bool CSizingControlBar::IsCloseBoxPushed() const {
    return m_caption->pushed;
}

bool CSizingControlBar::IsCloseBoxHot() const {
    return m_caption->hot;
}

void CSizingControlBar::OnDockSideChanged() {
    // A bar docked at the top or bottom carries its caption down its left
    // side, so that the row keeps its height for the child.
    const bool horz = IsHorzDocked();
    // Starts from the present features so that the other flags, such as closable or movable,
    // survive.
    QDockWidget::DockWidgetFeatures bar_features = features();
    bar_features.setFlag(QDockWidget::DockWidgetVerticalTitleBar, horz);
    setFeatures(bar_features);
    const int edge = isFloating() ? kFloatingEdge : kEdgeWidth;
    if (horz) {
        // The margin is 0 on the side where the caption sits, because the caption's own thickness
        // already includes the edge there.
        m_body_layout->setContentsMargins(0, edge, edge, edge);
    } else {
        m_body_layout->setContentsMargins(edge, 0, edge, edge);
    }
    ApplySideSize();
    UpdateCaption();
}

void CSizingControlBar::ApplySideSize() {
    auto* frame = qobject_cast<QMainWindow*>(parentWidget());
    // Resize events caused by the calls below must not be taken for new sizes, or applying a size
    // could overwrite the remembered one. resizeEvent checks this flag.
    m_applying_size = true;
    if (isFloating()) {
        setMinimumSize(m_min_float.cx, m_min_float.cy);
        resize(m_size_float.cx, m_size_float.cy);
    } else if (IsHorzDocked() && frame != nullptr) {
        setMinimumSize(m_min_horz.cx, m_min_horz.cy);
        // In a row the bar controls just its height, so a horizontal size of 300 by 120 asks for
        // 120 and the width follows from the dock layout. For a vertical side it is the width
        // instead.
        frame->resizeDocks({this}, {SizeExtent(m_size_horz, /*along_cx=*/false)}, Qt::Vertical);
    } else if (IsVertDocked() && frame != nullptr) {
        setMinimumSize(m_min_vert.cx, m_min_vert.cy);
        frame->resizeDocks({this}, {SizeExtent(m_size_vert, /*along_cx=*/true)}, Qt::Horizontal);
    }
    m_applying_size = false;
}

void CSizingControlBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    // Sizes a hidden bar gets are not recorded either, so hiding and showing it again keeps the
    // remembered ones.
    if (m_applying_size || !isVisible()) {
        return;
    }
    const SIZE now{width(), height()};
    if (isFloating()) {
        m_size_float = AtLeast(now, m_min_float);
    } else if (IsHorzDocked()) {
        m_size_horz = AtLeast(now, m_min_horz);
    } else if (IsVertDocked()) {
        m_size_vert = AtLeast(now, m_min_vert);
    }
}

bool CSizingControlBar::event(QEvent* event) {
    const bool result = QDockWidget::event(event);
    // The caption is a widget of its own and may draw the title, so it has to be told to repaint.
    // The base class has handled the event by now.
    if (event->type() == QEvent::WindowTitleChange) {
        UpdateCaption();
    }
    return result;
}

// ---- CSizingControlBarG -------------------------------------------------------

CSizingControlBarG::CSizingControlBarG(QWidget* parent) : CSizingControlBar(parent) {
}

// PaintCaptionArea asks this before drawing the grip lines; while floating it draws the close box
// alone.
bool CSizingControlBarG::ShowsGripper() const {
    return !isFloating();
}

int CSizingControlBarG::CaptionThickness() const {
    // Must match CloseBoxRect, which measures the box from this same sum of edge and gripper.
    return kEdgeWidth + kGripperSize;
}

QRect CSizingControlBarG::CloseBoxRect(const QRect& area, bool vertical) const {
    // A floating bar keeps its close box: its floating window has no other
    // to close it by.
    // Horizontal caption: the box ends 6 pixels before the right edge, one
    // pixel above the client area's gripper strip. Vertical caption: it sits
    // at the top of the strip down the left side.
    if (vertical) {
        return {area.left() + kEdgeWidth + kGripperSize - 13, area.top() + kEdgeWidth, kCloseBoxSize, kCloseBoxSize};
    }
    // Across the caption the box starts 13 pixels before its inner side, in both orientations.
    // QRect::right() is the last pixel inside, so right() + 1 is the true edge: 200 for an area
    // 200 wide at 0.
    return {area.right() + 1 - kEdgeWidth - kGripperSize, area.top() + kEdgeWidth + kGripperSize - 13, kCloseBoxSize,
            kCloseBoxSize};
}

void CSizingControlBarG::PaintCaptionArea(QPainter& painter, const QRect& area, bool vertical) {
    const QRect box = CloseBoxRect(area, vertical);
    if (!ShowsGripper()) {
        DrawCloseBox(painter, box);
        return;
    }
    const QColor light = QSysColor(COLOR_BTNHIGHLIGHT);
    const QColor shadow = QSysColor(COLOR_BTNSHADOW);
    constexpr int kGripLine = 3;
    if (vertical) {
        // bottom() is the last row of the box, so + 1 steps past it and + 3 leaves the gap. The
        // row layout below keeps the same 3 pixels between grip and box.
        const int top = box.bottom() + 1 + 3;
        const int bottom = area.bottom() + 1 - kEdgeWidth;
        for (int line = 0; line < 2; ++line) {
            // The two lines are 3 pixels thick and lie side by side at offsets 1 and 4 from the
            // box's left, so together they take up 6 pixels.
            Draw3dRect(painter, QRect(box.left() + 1 + line * kGripLine, top, kGripLine, bottom - top), light, shadow);
        }
    } else {
        const int left = area.left() + kEdgeWidth;
        const int right = box.left() - 3;
        for (int line = 0; line < 2; ++line) {
            Draw3dRect(painter, QRect(left, box.top() + 1 + line * kGripLine, right - left, kGripLine), light, shadow);
        }
    }
    DrawCloseBox(painter, box);
}

void CSizingControlBarG::DrawCloseBox(QPainter& painter, const QRect& box) const {
    if (box.isEmpty()) {
        return;
    }
    if (IsCloseBoxPushed()) {
        // Dark on the top and left makes the box look sunken; the hot state swaps the colours and
        // looks raised. With neither flag the cross stands without a frame.
        Draw3dRect(painter, box, QSysColor(COLOR_BTNSHADOW), QSysColor(COLOR_BTNHIGHLIGHT));
    } else if (IsCloseBoxHot()) {
        Draw3dRect(painter, box, QSysColor(COLOR_BTNHIGHLIGHT), QSysColor(COLOR_BTNSHADOW));
    }
    // The close cross, drawn as two strokes two pixels thick in the glyph's
    // place two pixels inside the box.
    const QRect glyph = box.adjusted(3, 3, -3, -3);
    // The pen and the render hint are changed below; saving them keeps the caller's painter as it
    // was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QSysColor(COLOR_BTNTEXT));
    pen.setWidth(1);
    painter.setPen(pen);
    // The second line of a stroke is the first moved sideways by one pixel, and both stay inside
    // the glyph. With columns 0 to 6 the falling stroke runs from 0 to 5 and from 1 to 6, the
    // rising one from 6 to 1 and from 5 to 0.
    for (int shift = 0; shift < 2; ++shift) {
        painter.drawLine(glyph.left() + shift, glyph.top(), glyph.right() + shift - 1, glyph.bottom());
        painter.drawLine(glyph.right() - shift, glyph.top(), glyph.left() - shift + 1, glyph.bottom());
    }
    painter.restore();
}

// ---- CSizingControlBarCF ------------------------------------------------------

namespace {

CString PickCaptionFace() {
    const QString tahoma = SubstituteFontFamily(QStringLiteral("Tahoma"));
    // The test is made on the substituted family, but the original name is returned, so the caller
    // has to apply the substitution itself before making a font.
    return QFontDatabase::families().contains(tahoma, Qt::CaseInsensitive) ? CString(u"Tahoma") : CString(u"Arial");
}

// 8.5 points at 96 dots per inch.
constexpr int kCaptionFontPixels = 11;

// Fills `strip` with a gradient from `from` to `to` in kGradientBands bands
// of equal width, the way caption bars are banded; `reverse` runs it from
// the bottom (or the right) instead.
void FillBandedGradient(QPainter& painter, const QRect& strip, const QColor& from, const QColor& to, bool along_y,
                        bool reverse, int bands) {
    const int length = along_y ? strip.height() : strip.width();
    for (int band = 0; band < bands; ++band) {
        // Neighbouring bands share a boundary, so rounding leaves no gaps: a length of 100 in 64
        // bands gives 0 to 1, then 1 to 3, and the last band ends at 100.
        const int start = length * band / bands;
        const int end = length * (band + 1) / bands;
        // A strip shorter than the number of bands makes some of them empty, and an empty strip
        // makes all of them so.
        if (end <= start) {
            continue;
        }
        // Dividing by bands - 1 lets the last band reach `to` exactly: from 0 to 255 in 64 bands,
        // band 0 is 0 and band 63 is 255. It also means that bands must be at least 2.
        const auto mix = [band, bands](int a, int b) { return a + (b - a) * band / (bands - 1); };
        const QColor color(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
        QRect part;
        if (along_y) {
            // Reversed bands are measured back from the far edge: in a strip of rows 0 to 99, a
            // first band one pixel high lands on row 99.
            const int top = reverse ? strip.bottom() + 1 - end : strip.top() + start;
            part = QRect(strip.left(), top, strip.width(), end - start);
        } else {
            const int left = reverse ? strip.right() + 1 - end : strip.left() + start;
            part = QRect(left, strip.top(), end - start, strip.height());
        }
        painter.fillRect(part, color);
    }
}

} // namespace

CSizingControlBarCF::CSizingControlBarCF(QWidget* parent) : CSizingControlBarG(parent) {
    m_caption_face = PickCaptionFace();
    m_caption_font = QFont(SubstituteFontFamily(m_caption_face));
    // 8.5 * 96 / 72 is about 11.3. A pixel size keeps the text from growing with the screen
    // resolution.
    m_caption_font.setPixelSize(kCaptionFontPixels);
    m_focus_connection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

CSizingControlBarCF::~CSizingControlBarCF() {
    // Closed before the base destructors run, because destroying the child widgets can still move
    // the focus and OnFocusChanged would then work on a half-destroyed bar.
    disconnect(m_focus_connection);
}

bool CSizingControlBarCF::ShowsGripper() const {
    return true;
}

void CSizingControlBarCF::OnFocusChanged(QWidget* now) {
    // now is null when no widget of the application has the focus, which makes the caption
    // inactive as well.
    const bool active = now != nullptr && (now == this || isAncestorOf(now));
    // Focus moving between widgets inside the bar changes nothing and needs no repaint.
    if (active == m_active) {
        return;
    }
    m_active = active;
    UpdateCaption();
}

QRect CSizingControlBarCF::CaptionStripRect(const QRect& area, bool vertical) const {
    const QRect box = CloseBoxRect(area, vertical);
    if (vertical) {
        const int top = box.top() + 14;
        const int bottom = area.bottom() + 1 - kEdgeWidth;
        // The strip starts one pixel outside the box on the side across the caption. On a very
        // short bar bottom - top goes negative; the limit of 0 gives an empty strip instead.
        return {box.left() - 1, top, kCaptionStripThickness, std::max(0, bottom - top)};
    }
    const int left = area.left() + kEdgeWidth;
    const int right = box.left() - 3;
    return {left, box.top() - 1, std::max(0, right - left), kCaptionStripThickness};
}

void CSizingControlBarCF::PaintCaptionArea(QPainter& painter, const QRect& area, bool vertical) {
    const QRect strip = CaptionStripRect(area, vertical);
    const QColor from = QSysColor(m_active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    const QColor to = QSysColor(m_active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
    // The gradient starts where the text starts: at the left of a row, at
    // the bottom of a column.
    FillBandedGradient(painter, strip, from, to, /*along_y=*/vertical, /*reverse=*/vertical, kGradientBands);

    painter.save();
    // A title longer than the strip is cut at its end and cannot run into the close box.
    painter.setClipRect(strip);
    painter.setFont(m_caption_font);
    painter.setPen(QSysColor(m_active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    const QString text = windowTitle();
    const int ascent = QFontMetrics(m_caption_font).ascent();
    if (vertical) {
        // Reads upward from the bottom of the strip.
        painter.translate(strip.left() - 1, strip.bottom() + 1 - 3);
        // After the turn x runs up the screen and y to the right, so the ascent moves the baseline
        // away from the strip's left side. With an ascent of 10 it lies 9 pixels right of
        // strip.left(), matching the row case, where it lies 9 below strip.top().
        painter.rotate(-90);
        painter.drawText(QPoint(0, ascent), text);
    } else {
        painter.drawText(QPoint(strip.left() + 3, strip.top() - 1 + ascent), text);
    }
    painter.restore();
    // Drawn after restore(), since the clip to the strip would otherwise cut the box away.
    DrawCloseBox(painter, CloseBoxRect(area, vertical));
}
