/*
 * Turns a line-based text description into a bar of buttons, separators and hosted controls, and
 * paints all of these itself in the menu theme's colours. Loading runs in a fixed order: the text
 * is parsed into a description, SetButtons stores the sizes and builds one entry per item, and
 * only then is the image strip cut, because cutting needs the image size. Buttons hold an image
 * index and state flags but no pictures; on each paint they hand themselves back to the bar, which
 * derives the face from their item state and looks the image up. The entry table is the shared
 * state: tips, hiding, hosting and rotation go through it by command id.
 */
#include "framework/new_toolbar.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidgetAction>

#include <algorithm>
#include <charconv>

#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "framework/description_words.h"
#include "framework/menu_theme.h"
#include "platform/core/resources.h"
#include "platform/core/system_colors.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

// ---- Description parsing ----------------------------------------------------------

bool ParseNumber(std::string_view word, int& value) {
    // The whole word must be a decimal number: "12x" stops early, an empty word or an overflowing
    // one sets ec, and "-5" parses but is refused by the sign test. In that last case value has
    // already been overwritten, so callers must not use it after false.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size() && value >= 0;
}

CString LineError(int line_number, const char16_t* expected) {
    CString error;
    error.Format(u"toolbar description, line %d: expected %s", line_number, expected);
    return error;
}

// ---- Images ---------------------------------------------------------------------------

QImage MapChannels(const QImage& source, const std::function<QRgb(QRgb)>& map) {
    // The 32-bit format makes each scan line an array of QRgb, which the cast below relies on. Its
    // colours are not premultiplied by alpha, so map sees and returns plain channel values.
    QImage result = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            line[x] = map(line[x]);
        }
    }
    return result;
}

// The tip of a button: the second part of its language text ("caption |
// tip | status text"), else the caption without its mnemonic marks.
QString TipText(const CString& key) {
    // split yields at least one part even for an empty text, so parts[0] exists. "&Open|Open a
    // file|..." gives "Open a file"; "&Open" and "&Open||..." both give "Open".
    const QStringList parts = QString::fromUtf16(LangText(key)).split(QLatin1Char('|'));
    if (parts.size() > 1 && !parts[1].trimmed().isEmpty()) {
        return parts[1].trimmed();
    }
    QString caption = parts[0].trimmed();
    return caption.remove(QLatin1Char('&'));
}

} // namespace

// Works on a local result and moves it to out only after the last line has parsed, which is how a
// failure leaves out untouched.
bool ParseToolBarDescription(std::string_view text, SToolBarDescription& out, CString& error) {
    SToolBarDescription result;
    int line_number = 0;
    int next_image = 0;
    size_t pos = 0;
    // The comparison includes text.size() so that a last line without a newline is still read. For
    // "a\nb" pos goes 0, 2, 4 and the loop ends; a text ending in a newline gives one more, empty
    // line, which is skipped.
    while (pos <= text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank and comment lines are skipped, so error messages give the line's
        // real position in the text.
        ++line_number;
        const std::vector<std::string_view> words = description_words::Split(line);
        if (words.empty() || words[0].front() == '#') {
            continue;
        }
        if (words[0] == "bitmap") {
            if (words.size() != 2 || !ParseNumber(words[1], result.bitmap_id)) {
                error = LineError(line_number, u"\"bitmap <id>\"");
                return false;
            }
            continue;
        }
        if (words[0] == "size") {
            // All four numbers are checked before either size is stored. Zero is refused here
            // although ParseNumber accepts it, since the image width later divides the strip.
            int sizes[4] = {};
            bool ok = words.size() == 5;
            for (int index = 0; ok && index < 4; ++index) {
                ok = ParseNumber(words[index + 1], sizes[index]) && sizes[index] > 0;
            }
            if (!ok) {
                error = LineError(line_number, u"\"size <button width> <height> <image width> <height>\"");
                return false;
            }
            result.button_size = QSize(sizes[0], sizes[1]);
            result.image_size = QSize(sizes[2], sizes[3]);
            continue;
        }
        if (words[0] == "separator") {
            // The image index is -1 and next_image stays put, so a separator uses up no picture of
            // the strip.
            result.buttons.push_back({0, TBSTYLE_SEP, CString(), -1, 0});
            continue;
        }
        int id = 0;
        // Id 0 is reserved for separators, and FindEntry never matches it, so a command with that
        // id could not be reached.
        if (!ParseNumber(words[0], id) || id == 0 || words.size() < 2) {
            error = LineError(line_number, u"\"<command id> <tip key> [dropdown] [check] [control <width>]\"");
            return false;
        }
        SToolBarButton button;
        button.id = static_cast<UINT>(id);
        button.tip_key = FromQString(QString::fromUtf8(words[1].data(), static_cast<qsizetype>(words[1].size())));
        // The index advances for each command line, including placeholders for hosted controls, so
        // the strip needs a cell for those too. A command, a separator and a command get images 0,
        // -1 and 1.
        button.image = next_image++;
        // Options may come in any order. "control" also consumes the word after it, hence the
        // extra step of index; without a positive width following, it falls through to the error
        // like an unknown word.
        for (size_t index = 2; index < words.size(); ++index) {
            if (words[index] == "dropdown") {
                button.style |= TBSTYLE_DROPDOWN;
            } else if (words[index] == "check") {
                button.style |= TBSTYLE_CHECK;
            } else if (words[index] == "control" && index + 1 < words.size() &&
                       ParseNumber(words[index + 1], button.control_width) && button.control_width > 0) {
                ++index;
            } else {
                error = LineError(line_number, u"\"dropdown\", \"check\" or \"control <width>\"");
                return false;
            }
        }
        result.buttons.push_back(std::move(button));
    }
    out = std::move(result);
    return true;
}

// ---- KNewToolButton ------------------------------------------------------------------------

KNewToolButton::KNewToolButton(CNewToolBar& bar, UINT id, UINT style, int image)
    : QToolButton(&bar), m_bar(bar), m_id(id), m_style(style), m_image(image) {
    // Move events are wanted without a pressed button too, since they keep m_cursor_over, and with
    // it the hot face, up to date.
    setMouseTracking(true);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
}

bool KNewToolButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Worded when shown, so a tip follows the key table as it is now.
        const QString tip = m_bar.GetToolTipText(m_id);
        // An empty tip is passed on to Qt's own tooltip handling instead of being swallowed.
        if (!tip.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
            return true;
        }
    }
    return QToolButton::event(event);
}

void KNewToolButton::SetStyle(UINT style) {
    m_style = style;
    // The drop-down bit changes sizeHint, so the layout has to ask for the size again; a repaint
    // alone would leave no room for the arrow.
    updateGeometry();
    update();
}

void KNewToolButton::SetImage(int image) {
    m_image = image;
    update();
}

void KNewToolButton::SetIndeterminate(bool indeterminate) {
    m_indeterminate = indeterminate;
    update();
}

// Collected from Qt's own flags at each call, so there is no second copy to keep in step; only the
// indeterminate mark is stored here. TBSTATE_HIDDEN is not reported.
UINT KNewToolButton::GetState() const {
    UINT state = 0;
    if (isChecked()) {
        state |= TBSTATE_CHECKED;
    }
    if (isDown()) {
        state |= TBSTATE_PRESSED;
    }
    if (isEnabled()) {
        state |= TBSTATE_ENABLED;
    }
    if (m_indeterminate) {
        state |= TBSTATE_INDETERMINATE;
    }
    return state;
}

// Translates the button state into the bits that PaintButton chooses a face by. Pressed under the
// cursor gives hot plus selected (0x41), the deeper face; pressed with the cursor dragged off
// gives hot alone (0x40), so the button still shows that it is held.
UINT KNewToolButton::ItemState() const {
    const UINT state = GetState();
    UINT item = 0;
    if ((state & TBSTATE_CHECKED) != 0) {
        item |= CDIS_CHECKED;
    }
    if ((state & TBSTATE_ENABLED) == 0) {
        item |= CDIS_DISABLED;
    }
    if ((state & TBSTATE_INDETERMINATE) != 0) {
        item |= CDIS_INDETERMINATE;
    }
    // Hot tracking only while the user works in this window: a window in
    // the background shows no hot button under a passing cursor.
    if (m_bar.IsFocusInFrame() && m_cursor_over) {
        if ((state & TBSTATE_PRESSED) != 0) {
            item |= CDIS_HOT | CDIS_SELECTED;
        } else if ((state & TBSTATE_ENABLED) != 0) {
            item |= CDIS_HOT;
        }
    } else if ((state & TBSTATE_PRESSED) != 0) {
        item |= CDIS_HOT;
    }
    return item;
}

QRect KNewToolButton::ArrowRect() const {
    if ((m_style & TBSTYLE_DROPDOWN) == 0) {
        return {};
    }
    // The same two-pixel inset as the face in PaintButton, so that arrow and face line up. right()
    // is the last pixel inside, hence the + 1: a button 37 by 24 has its inner area at 2 to 34,
    // and the arrow starts at 35 - 13 = 22 and ends at 34.
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    return {inner.right() + 1 - CNewToolBar::kDropDownArrowWidth, inner.top(), CNewToolBar::kDropDownArrowWidth,
            inner.height()};
}

QSize KNewToolButton::sizeHint() const {
    // The arrow is added beside the normal button area: a default 24 pixel button becomes 37 wide
    // with a drop-down.
    QSize size = m_bar.GetButtonSize();
    if ((m_style & TBSTYLE_DROPDOWN) != 0) {
        size.rwidth() += CNewToolBar::kDropDownArrowWidth;
    }
    return size;
}

void KNewToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_bar.PaintButton(painter, *this);
}

void KNewToolButton::mousePressEvent(QMouseEvent* event) {
    // A press on the arrow stops here. The base class never sees it, so the button does not go
    // down and its command does not run on release. For a button without a drop-down the rectangle
    // is empty and contains no point.
    if (event->button() == Qt::LeftButton && isEnabled() && ArrowRect().contains(event->position().toPoint())) {
        m_bar.OnDropDown(*this);
        return;
    }
    QToolButton::mousePressEvent(event);
}

void KNewToolButton::mouseMoveEvent(QMouseEvent* event) {
    const bool over = rect().contains(event->position().toPoint());
    // Repaints only when the cursor crosses the edge. This also covers a held button, where moves
    // keep arriving from outside the rectangle.
    if (over != m_cursor_over) {
        m_cursor_over = over;
        update();
    }
    QToolButton::mouseMoveEvent(event);
}

void KNewToolButton::enterEvent(QEnterEvent* event) {
    m_cursor_over = true;
    update();
    QToolButton::enterEvent(event);
}

void KNewToolButton::leaveEvent(QEvent* event) {
    m_cursor_over = false;
    update();
    QToolButton::leaveEvent(event);
}

// ---- Separators ------------------------------------------------------------------------

namespace {

// A separator: a line across the middle of its slot, two pixels of dark
// and light where the theme's two colours differ.
class KToolBarSeparator : public QWidget {
public:
    explicit KToolBarSeparator(CNewToolBar& bar) : QWidget(&bar), m_bar(bar) {
    }

    QSize sizeHint() const override {
        // The slot is narrow along the bar and as deep as a button across it: 8 by 24 in a
        // horizontal bar with default sizes, 24 by 8 in a vertical one. It changes with
        // orientation, so OnOrientationChanged has to refresh it.
        const QSize button = m_bar.GetButtonSize();
        return m_bar.IsVerticalBar() ? QSize(button.width(), CNewToolBar::kSeparatorWidth)
                                     : QSize(CNewToolBar::kSeparatorWidth, button.height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const COLORREF base = MenuGradientBaseColor();
        const QColor light = QColorFromColorRef(MenuLightenColor(140, base));
        const QColor dark = QColorFromColorRef(MenuDarkenColor(40, base));
        const int thickness = light == dark ? 1 : 2;
        const QRect area = rect();
        if (m_bar.IsVerticalBar()) {
            const int y = area.center().y();
            // The line stops three pixels short of both ends, 18 pixels long in a 24 pixel slot.
            // The max keeps a slot under six pixels from producing a negative width.
            const QRect line(area.left() + 3, y, std::max(0, area.width() - 6), 1);
            painter.fillRect(line, dark);
            if (thickness == 2) {
                painter.fillRect(line.translated(0, 1), light);
            }
            return;
        }
        const int x = area.center().x();
        const QRect line(x, area.top() + 3, 1, std::max(0, area.height() - 6));
        painter.fillRect(line, dark);
        if (thickness == 2) {
            painter.fillRect(line.translated(1, 0), light);
        }
    }

private:
    CNewToolBar& m_bar;
};

} // namespace

// ---- CNewToolBar ---------------------------------------------------------------------------

CNewToolBar::CNewToolBar(QWidget* parent) : QToolBar(parent) {
    setContentsMargins(kBorderLeft, kBorderTop, kBorderRight, kBorderBottom);
    // Rotation changes the separators' size hints and decides whether hosted controls may show, so
    // the entries must be gone through again.
    connect(this, &QToolBar::orientationChanged, this, [this] { OnOrientationChanged(); });
    // A floating bar's gradient runs to its window's edges.
    connect(this, &QToolBar::topLevelChanged, this, [this](bool floating) {
        if (floating) {
            setContentsMargins(0, 0, 0, 0);
        } else {
            setContentsMargins(kBorderLeft, kBorderTop, kBorderRight, kBorderBottom);
        }
    });
}

CNewToolBar::~CNewToolBar() {
    // The bar's buttons go before the bar: the bar would first hand each one
    // back to no parent, and each such step walks the focus chain of the
    // whole main window, every other window's widgets included.
    for (QAction* action : actions()) {
        // addWidget wraps each widget in a QWidgetAction, so the default widget is the button,
        // separator or control itself. The commands behind the buttons are different actions and
        // are not touched here.
        if (auto* widget_action = qobject_cast<QWidgetAction*>(action)) {
            delete widget_action->defaultWidget();
        }
    }
}

bool CNewToolBar::LoadToolBar(int id) {
    const std::string_view text = LoadResourceText(FindResource(kResourceTypeToolBar, id));
    SToolBarDescription description;
    CString error;
    // An empty resource counts as missing; it is tested first because the parser would accept it
    // as a description without buttons.
    if (text.empty()) {
        KLog(2) << u"Toolbar resource " << id << u" is missing";
        return false;
    }
    if (!ParseToolBarDescription(text, description, error)) {
        KLog(2) << u"Toolbar resource " << id << u": " << error;
        return false;
    }
    // Must come before the images: it stores the image size by which CreateImageLists cuts the
    // strip.
    SetButtons(description);
    if (description.bitmap_id != 0) {
        CreateImageLists(description.bitmap_id);
    }
    return true;
}

void CNewToolBar::SetButtons(const SToolBarDescription& description) {
    // Each entry's widget belongs to its action, which clear() deletes.
    clear();
    m_entries.clear();
    // Sizes are stored before any widget is added, because buttons and separators compute their
    // size hints from the bar's button size.
    m_button_size = description.button_size;
    m_image_size = description.image_size;
    for (const SToolBarButton& button : description.buttons) {
        SEntry entry;
        entry.id = button.id;
        entry.tip_key = button.tip_key;
        if ((button.style & TBSTYLE_SEP) != 0) {
            entry.action = addWidget(new KToolBarSeparator(*this));
            m_entries.push_back(entry);
            continue;
        }
        entry.button = new KNewToolButton(*this, button.id, button.style, button.image);
        const CString text = button.tip_key.IsEmpty() ? CString() : TranslateCaption(button.tip_key);
        QAction* command = nullptr;
        // With a registry the action is shared, so its enabling and checking reach this button.
        // Without one the bar makes a plain action and owns it as its parent.
        if (m_registry != nullptr) {
            command = &m_registry->GetAction(button.id, text);
        } else {
            command = new QAction(ToQString(text), this);
        }
        if ((button.style & TBSTYLE_CHECK) != 0) {
            command->setCheckable(true);
        }
        if (!button.tip_key.IsEmpty()) {
            command->setToolTip(TipText(button.tip_key));
        }
        // From here the button mirrors the command's text, checked and enabled state, and a click
        // triggers the command. GetState reads the result back from the button.
        entry.button->setDefaultAction(command);
        // Only recorded here: a placeholder is an ordinary button until SetHostedControl replaces
        // it.
        entry.control_width = button.control_width;
        entry.action = addWidget(entry.button);
        m_entries.push_back(entry);
    }
    // The orientation need not have changed; this applies the visibility rules and size hints for
    // the current one to the new entries.
    OnOrientationChanged();
}

bool CNewToolBar::CreateImageLists(int bitmap_id) {
    const QImage strip = LoadPngResource(bitmap_id);
    if (strip.isNull()) {
        KLog(2) << u"Toolbar bitmap " << bitmap_id << u" is missing";
        return false;
    }
    return CreateImageLists(strip);
}

bool CNewToolBar::CreateImageLists(const QImage& source) {
    // A strip narrower than one image has no complete cell. Checking the width for zero here also
    // protects the division that counts the cells below, and returning now leaves the old lists in
    // place.
    if (source.isNull() || m_image_size.width() <= 0 || source.width() < m_image_size.width()) {
        return false;
    }
    QImage strip = source.convertToFormat(QImage::Format_ARGB32);
    // Asks the source, not the converted strip: after conversion to ARGB32 the strip has an alpha
    // channel in any case, and the mask would never be applied.
    if (!source.hasAlphaChannel()) {
        // Strips without alpha mark their transparent pixels with the colour
        // of the top-left pixel.
        const QRgb mask = strip.pixel(0, 0);
        strip = MapChannels(strip, [mask](QRgb pixel) { return pixel == mask ? qRgba(0, 0, 0, 0) : pixel; });
    }
    // Scales by 205/255, so a channel of 200 becomes about 160. Alpha is carried over unchanged,
    // which keeps masked pixels transparent.
    const auto darken = [](int channel) { return MenuMulDiv(channel, 255 - kDarkenAmount, 255); };
    const QImage dark = MapChannels(strip, [&darken](QRgb pixel) {
        return qRgba(darken(qRed(pixel)), darken(qGreen(pixel)), darken(qBlue(pixel)), qAlpha(pixel));
    });
    // Disabled images: a grey of the pixel mixed with a light tint of the
    // bar's base colour, so they sit quietly on the bar.
    const COLORREF base = MenuGradientBaseColor();
    // Moves a channel 115/255 of the way to white: 155 becomes 155 + 45 = 200.
    const auto lighten = [](int channel) { return channel + MenuMulDiv(255 - channel, 115, 255); };
    const int light_r = lighten(GetRValue(base));
    const int light_g = lighten(GetGValue(base));
    const int light_b = lighten(GetBValue(base));
    const QImage disabled = MapChannels(strip, [&](QRgb pixel) {
        const int grey = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
        // The weights 110 and 145 narrow the contrast: with a tint of 200, black becomes 29000 /
        // 256 = 113 and white 57050 / 256 = 222. They add up to 255 over a divisor of 256, so the
        // result cannot exceed 254.
        const auto mix = [grey](int light) { return (110 * grey + 145 * light) / 256; };
        return qRgba(mix(light_r), mix(light_g), mix(light_b), qAlpha(pixel));
    });
    // Whole cells only: a strip 100 pixels wide with 16 pixel images gives 6, and the last 4
    // pixels are ignored. A strip lower than the image height gives lower images.
    const int count = strip.width() / m_image_size.width();
    const int height = std::min(strip.height(), m_image_size.height());
    // The three lists are rebuilt together and must keep equal lengths, because the getters check
    // an index for all of them against the size of m_normal.
    m_normal.clear();
    m_dark.clear();
    m_disabled.clear();
    for (int index = 0; index < count; ++index) {
        const QRect cell(index * m_image_size.width(), 0, m_image_size.width(), height);
        m_normal.push_back(strip.copy(cell));
        m_dark.push_back(dark.copy(cell));
        m_disabled.push_back(disabled.copy(cell));
    }
    // Buttons look their image up by index while painting, so a repaint is enough to show the new
    // pictures.
    for (QWidget* child : findChildren<KNewToolButton*>()) {
        child->update();
    }
    return true;
}

QImage CNewToolBar::GetNormalImage(int index) const {
    return index >= 0 && index < GetImageCount() ? m_normal[index] : QImage();
}

QImage CNewToolBar::GetDarkImage(int index) const {
    return index >= 0 && index < GetImageCount() ? m_dark[index] : QImage();
}

QImage CNewToolBar::GetDisabledImage(int index) const {
    return index >= 0 && index < GetImageCount() ? m_disabled[index] : QImage();
}

// Changes the layout sizes only. The image lists stay as they were cut, so a new image size takes
// effect with the next CreateImageLists.
void CNewToolBar::SetSizes(QSize button_size, QSize image_size) {
    m_button_size = button_size;
    m_image_size = image_size;
    for (KNewToolButton* button : findChildren<KNewToolButton*>()) {
        button->updateGeometry();
    }
}

// Returns a pointer into m_entries, valid only until the vector is changed. If an id occurs twice,
// the first entry wins.
CNewToolBar::SEntry* CNewToolBar::FindEntry(UINT id) {
    for (SEntry& entry : m_entries) {
        // Separators are all stored with id 0, so a search for 0 must find nothing instead of the
        // first separator.
        if (entry.id == id && id != 0) {
            return &entry;
        }
    }
    return nullptr;
}

const CNewToolBar::SEntry* CNewToolBar::FindEntry(UINT id) const {
    // Casting const away is only a way to share the search, which modifies nothing; the result
    // becomes const again on return.
    return const_cast<CNewToolBar*>(this)->FindEntry(id);
}

KNewToolButton* CNewToolBar::FindButton(UINT id) const {
    const SEntry* entry = FindEntry(id);
    // Also null for an entry whose button has given way to a hosted control.
    return entry != nullptr ? entry->button : nullptr;
}

bool CNewToolBar::SetDropDown(UINT id, bool drop_down) {
    KNewToolButton* button = FindButton(id);
    if (button == nullptr) {
        return false;
    }
    button->SetStyle(drop_down ? button->GetStyle() | TBSTYLE_DROPDOWN : button->GetStyle() & ~TBSTYLE_DROPDOWN);
    return true;
}

bool CNewToolBar::HideButton(UINT id, bool hide) {
    SEntry* entry = FindEntry(id);
    if (entry == nullptr) {
        return false;
    }
    // The wish is kept in the entry, apart from the action's visibility, so that turning the bar
    // does not bring a hidden button back.
    entry->hidden = hide;
    ApplyEntryVisibility(*entry);
    return true;
}

bool CNewToolBar::SetHostedControl(UINT id, QWidget* control, int width) {
    SEntry* entry = FindEntry(id);
    if (entry == nullptr) {
        // Even without a place in the bar the control becomes its child, so it is destroyed with
        // the bar; hiding it keeps it from floating over the buttons.
        control->setParent(this);
        control->hide();
        return false;
    }
    const int index = static_cast<int>(entry - m_entries.data());
    // The old action marks the position, so the control has to be inserted before that action is
    // deleted.
    QAction* before = entry->action;
    control->setFixedWidth(width);
    // The control takes the button's place.
    QAction* hosted = insertWidget(before, control);
    // The button goes with its action; the command itself stays in the
    // registry.
    delete before;
    SEntry& slot = m_entries[index];
    slot.action = hosted;
    // The button no longer exists, so the pointer must not outlive it. A null button together with
    // a set control is how the other methods recognise a hosted entry.
    slot.button = nullptr;
    slot.control = control;
    slot.control_width = width;
    // The new action starts out visible; this carries over an earlier HideButton and hides the
    // control if the bar stands vertically.
    ApplyEntryVisibility(slot);
    // A hosted control is not a KNewToolButton and would show its own tip; the filter lets the bar
    // answer tooltip events for it.
    control->installEventFilter(this);
    return true;
}

QString CNewToolBar::GetToolTipText(UINT id) const {
    const SEntry* entry = FindEntry(id);
    if (entry == nullptr) {
        return {};
    }
    // The window is asked at each call, so the wording can vary with its state and with the window
    // the bar sits in. An empty answer falls back to the language text.
    if (auto* source = dynamic_cast<IToolTipSource*>(window())) {
        const CString tip = source->GetButtonToolTip(id, entry->tip_key);
        if (!tip.IsEmpty()) {
            return ToQString(tip);
        }
    }
    return entry->tip_key.IsEmpty() ? QString() : TipText(entry->tip_key);
}

bool CNewToolBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        for (const SEntry& entry : m_entries) {
            if (entry.control != nullptr && entry.control == watched) {
                const QString tip = GetToolTipText(entry.id);
                if (tip.isEmpty()) {
                    // Leaves the loop so that an event without a tip takes the normal route below.
                    break;
                }
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, entry.control);
                return true;
            }
        }
    }
    return QToolBar::eventFilter(watched, event);
}

QWidget* CNewToolBar::GetHostedControl(UINT id) const {
    const SEntry* entry = FindEntry(id);
    return entry != nullptr ? entry->control : nullptr;
}

// The one place that sets an entry's visibility, joining two independent reasons to hide it.
// Callers change the flag, the control or the orientation and then call this.
void CNewToolBar::ApplyEntryVisibility(SEntry& entry) {
    if (entry.action == nullptr) {
        return;
    }
    // A hosted control does not fit a vertical bar: the control and its
    // place both go while the bar stands on its side.
    const bool hosted_hidden = entry.control != nullptr && IsVerticalBar();
    entry.action->setVisible(!entry.hidden && !hosted_hidden);
}

void CNewToolBar::OnOrientationChanged() {
    for (SEntry& entry : m_entries) {
        ApplyEntryVisibility(entry);
        // Entries without a button are separators and hosted controls. Buttons are left out
        // because their size hint does not depend on the orientation.
        if (entry.button == nullptr && entry.action != nullptr) {
            if (QWidget* widget = widgetForAction(entry.action)) {
                widget->updateGeometry();
            }
        }
    }
    update();
}

bool CNewToolBar::IsFocusInFrame() const {
    const QWidget* top = window();
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (focus == top || top->isAncestorOf(focus))) {
        return true;
    }
    // Covers an active window in which no widget has the focus, which the test above cannot see.
    return top->isActiveWindow();
}

void CNewToolBar::OnDropDown(KNewToolButton& button) {
    // Without a handler a press on the arrow does nothing, as the button has already kept the
    // event from its base class.
    if (m_on_drop_down) {
        m_on_drop_down(button.GetId(), button);
    }
}

// Paints from back to front: face, arrow, image. The face is chosen by priority, with
// indeterminate first, then hot or pressed, then checked; otherwise the bar shows through.
void CNewToolBar::PaintButton(QPainter& painter, const KNewToolButton& button) const {
    const UINT state = button.ItemState();
    const QRect face = button.rect().adjusted(2, 2, -2, -2);
    const bool drop_down = (button.GetStyle() & TBSTYLE_DROPDOWN) != 0;
    const QColor border = QColorFromColorRef(kFaceBorder);
    bool has_background = true;
    QColor arrow_border = border;
    if ((state & CDIS_INDETERMINATE) != 0) {
        const COLORREF from = MenuMixColors86(MenuDarkenColor(10, GetSysColor(COLOR_WINDOW)), MenuBarColor());
        DrawGradient(painter, face, from, MenuGradientBaseColor(), /*horizontal=*/false, /*true_color_only=*/true);
        arrow_border = QColorFromColorRef(MenuDarkenColor(128, MenuBackColor()));
        painter.fillRect(QRect(face.left(), face.top(), face.width(), 1), arrow_border);
        painter.fillRect(QRect(face.left(), face.bottom(), face.width(), 1), arrow_border);
        painter.fillRect(QRect(face.left(), face.top(), 1, face.height()), arrow_border);
        painter.fillRect(QRect(face.right(), face.top(), 1, face.height()), arrow_border);
    } else if (state == CDIS_HOT || state == (CDIS_HOT | CDIS_SELECTED)) {
        // This branch compares the whole state, so any further bit rules it out: a checked button
        // under the cursor has 0x48 and keeps the checked face.
        const bool pressed = state != CDIS_HOT;
        // Filling the whole face first and then painting one pixel further in leaves the frame.
        painter.fillRect(face, border);
        DrawGradient(painter, face.adjusted(1, 1, -1, -1), pressed ? kPressedFrom : kHotFrom,
                     pressed ? kPressedTo : kHotTo, /*horizontal=*/false);
    } else if ((state & CDIS_CHECKED) != 0) {
        painter.fillRect(face, border);
        painter.fillRect(face.adjusted(1, 1, -1, -1), QColorFromColorRef(kCheckedFace));
    } else {
        has_background = false;
    }

    const QRect arrow = button.ArrowRect();
    if (drop_down) {
        if (has_background) {
            painter.save();
            painter.setPen(arrow_border);
            painter.setBrush(Qt::NoBrush);
            // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's
            // size, so it is reduced by one to stay inside the arrow area.
            painter.drawRect(arrow.adjusted(0, 0, -1, -1));
            painter.restore();
        }
        // A downward triangle of four rows, 7, 5, 3 and 1 pixels wide.
        const QColor arrow_color = QSysColor((state & CDIS_DISABLED) != 0 ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
        // For an arrow area at 22 to 34, x is 28: the first row covers 25 to 31 and the last only
        // pixel 28.
        const int x = arrow.left() + arrow.width() / 2;
        const int y = arrow.top() + arrow.height() / 2;
        for (int row = 0; row < 4; ++row) {
            painter.fillRect(QRect(x - 3 + row, y - 2 + row, 7 - 2 * row, 1), arrow_color);
        }
    }

    // Disabled buttons show their recoloured image; the faded-icons option
    // stays off, so every other button shows the normal image.
    const QImage image =
        (state & CDIS_DISABLED) != 0 ? GetDisabledImage(button.GetImage()) : GetNormalImage(button.GetImage());
    // An index of -1, one past the end of the strip, or lists not yet made give a null image; face
    // and arrow are then all there is.
    if (image.isNull()) {
        return;
    }
    // For a 24 pixel button and a 16 pixel image the face centre is 11 and the origin 11 - 7 = 4,
    // which leaves 4 pixels on both sides.
    QPoint origin = face.center() - QPoint(image.width() / 2 - 1, image.height() / 2 - 1);
    if (drop_down) {
        // Makes up for the arrow's width: at 37 pixels the centre is 18, and 18 - 7 - 7 = 4 puts
        // the image where a plain button has it.
        origin.rx() -= 7;
    }
    painter.drawImage(origin, image);
}

QRect CNewToolBar::BarRect() const {
    // Qt stretches the last bar of a row over the rest of the row; the bar
    // the user sees ends after its last visible item, the rest being dock
    // space.
    QRect area = rect();
    if (isFloating()) {
        return area;
    }
    int end = 0;
    for (QAction* item : actions()) {
        const QWidget* widget = widgetForAction(item);
        // Hidden items are passed over because their widgets may still hold the geometry of an
        // earlier layout.
        if (item->isVisible() && widget != nullptr && !widget->isHidden()) {
            const QRect place = widget->geometry();
            end = std::max(end, IsVerticalBar() ? place.bottom() + 1 : place.right() + 1);
        }
    }
    // With no visible item there is no end to measure, so the whole widget counts as the bar.
    if (end == 0) {
        return area;
    }
    if (IsVerticalBar()) {
        area.setBottom(std::min(area.bottom(), end + kBorderRight + 1));
    } else {
        // If the last item ends at pixel 99, end is 100 and the bar's right edge 104, or the
        // widget's own edge if that comes first. The left and top edges are never moved, so the
        // area starts at 0, 0.
        area.setRight(std::min(area.right(), end + kBorderRight + 1));
    }
    return area;
}

void CNewToolBar::PaintBackground(QPainter& painter) const {
    // The negated position is the window's origin seen from the bar, such as (0, -30) for a bar 30
    // pixels down, so the background lines up with the window and not with each bar.
    if (!isFloating()) {
        // The surroundings of a docked bar continue the dock's background.
        FillMenuBackground(painter, rect(), -mapTo(window(), QPoint(0, 0)));
    }
    const QRect area = BarRect();
    const CMenuTheme& theme = CMenuTheme::EnsureCurrent();
    const SMenuBarColors colors = theme.GetBarColors();
    // Only the direction is passed on: a bar docked at the right is described as left-aligned and
    // one at the bottom as top-aligned.
    const DWORD bar_style = (isMovable() ? CBRS_GRIPPER : 0) | (isFloating() ? CBRS_FLOATING : 0) |
                            (IsVerticalBar() ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP);
    if (orientation() == Qt::Horizontal) {
        if (!isFloating()) {
            painter.fillRect(QRect(QPoint(area.left() + kBorderLeft, area.top() + 2),
                                   QPoint(area.right() - kBorderRight, area.bottom() - 2)),
                             QColorFromColorRef(colors.middle));
        } else {
            // A floating bar is one row: light to middle over its upper
            // half, middle to dark over the lower half.
            const int middle_y = area.top() + area.height() / 2;
            DrawGradient(painter, QRect(area.left(), area.top(), area.width(), middle_y - area.top()), colors.light,
                         colors.middle, /*horizontal=*/false);
            // The height is taken from what the upper half left over, so an odd height leaves no
            // gap: 25 rows split into 12 and 13.
            DrawGradient(painter, QRect(area.left(), middle_y, area.width(), area.bottom() + 1 - middle_y),
                         colors.middle, colors.dark, /*horizontal=*/false);
        }
    } else {
        // The border constants turn with the bar: the left border, where the gripper side begins,
        // is applied at the top, and the right border at the bottom.
        const int right = area.right() + 1 - kBorderRight;
        const int top = area.top() + kBorderLeft;
        const int bottom = area.bottom() + 1 - kBorderRight;
        // kDefaultColor here means that there is no edge colour to draw, so the line is left out.
        if (!isFloating() && colors.darkest != kDefaultColor) {
            painter.fillRect(QRect(right, area.top() + kBorderRight, 1, bottom - area.top() - kBorderRight),
                             QColorFromColorRef(colors.darkest));
        }
        // Can ignore area.left() because BarRect starts at 0. With a width of 30 the halves cover
        // 2 to 14 and 15 to 26.
        const int middle_x = area.width() / 2;
        const int left = area.left() + kBorderLeft - 1;
        DrawGradient(painter, QRect(left, top, middle_x - left, bottom - top), colors.light, colors.middle,
                     /*horizontal=*/true);
        DrawGradient(painter, QRect(middle_x, top, right - middle_x, bottom - top), colors.middle, colors.dark,
                     /*horizontal=*/true);
    }
    const QMargins borders(kBorderLeft, kBorderTop, kBorderRight, kBorderBottom);
    // Gripper and corners go on last, since the fills above would cover them.
    theme.DrawGripper(painter, area, borders, bar_style);
    theme.DrawBarCorners(painter, area, bar_style);
}

// QToolBar's own painting is not called, so the style adds nothing to the bar; the buttons and
// separators paint themselves as child widgets.
void CNewToolBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
}
