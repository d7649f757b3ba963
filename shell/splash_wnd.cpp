/*
 * Shows the start-up picture, the About box that reuses it, and the painter state the picture's
 * text is drawn with. CSplashWnd::Create loads the picture, watches the whole application for
 * windows being shown, paints itself at once and starts a clock. Both ways to end it, the time
 * limit in CloseWhenShownFor and a window that needs the user in eventFilter, lead to Dismiss,
 * which stops the watching, hides the window and deletes it later. The splash must therefore be
 * made with new and not be deleted again after Dismiss.
 */
#include "shell/splash_wnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "foundation/gui/font_cache.h"
#include "foundation/gui/hyperlink.h"
#include "foundation/gui/ui_resources.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

// ---- KDCTextState ---------------------------------------------------------------------------

KDCTextState::KDCTextState(QPainter& painter, COLORREF text_color, COLORREF back_color, const QFont* font)
    : m_painter(&painter), m_old_mode(painter.backgroundMode()) {
    // Only a part that is changed is saved. An empty optional later tells Restore to leave that
    // part alone.
    if (text_color != kDefaultColor) {
        // The whole pen is kept, not just its colour, because setting a colour also resets the
        // pen's width and style.
        m_old_pen = painter.pen();
        painter.setPen(QColorFromColorRef(text_color));
    }
    if (back_color != kDefaultColor) {
        m_old_background = painter.background();
        painter.setBackground(QColorFromColorRef(back_color));
    }
    if (font != nullptr) {
        m_old_font = painter.font();
        painter.setFont(*font);
    }
    painter.setBackgroundMode(Qt::TransparentMode);
}

// The painter is held by pointer and written to here, so it must outlive this object. Declaring
// the state after the painter in the same scope ensures that.
KDCTextState::~KDCTextState() {
    Restore();
}

void KDCTextState::Restore() {
    // A second call, such as the destructor's after an explicit Restore, must not overwrite what
    // the caller has set in the painter since.
    if (m_restored) {
        return;
    }
    m_restored = true;
    if (m_old_pen) {
        m_painter->setPen(*m_old_pen);
    }
    if (m_old_background) {
        m_painter->setBackground(*m_old_background);
    }
    if (m_old_font) {
        m_painter->setFont(*m_old_font);
    }
    m_painter->setBackgroundMode(m_old_mode);
}

// ---- CSplashWnd -----------------------------------------------------------------------------

CSplashWnd::CSplashWnd(int bitmap_id, const CString& text)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_bitmap_id(bitmap_id),
      m_text(text) {
    // Qt then skips clearing the background before paintEvent, which draws the picture over the
    // whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSplashWnd::~CSplashWnd() = default;

// On failure nothing has been shown, no filter is installed and the clock is not started, so a
// later CloseWhenShownFor dismisses the object at once.
bool CSplashWnd::Create() {
    m_picture = LoadPngResource(m_bitmap_id);
    if (m_picture.isNull()) {
        return false;
    }
    setFixedSize(m_picture.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(0, 0), m_picture.size());
        // The available area leaves out panels and docks. With 1920 x 1080 available and a 400 x
        // 300 picture, the centre is (959, 539) and the window's corner lands at (760, 390).
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    // Every window shown from here on passes by, so that one that asks
    // something is never under the splash.
    qApp->installEventFilter(this);
    show();
    // The start-up that follows keeps the event loop from running.
    repaint();
    // Started only after the picture is painted, so loading it does not count as time on the
    // screen.
    m_shown.start();
    return true;
}

// With `ms` 1500 and 600 ms gone, a timer runs for the remaining 900; with 1700 gone the result is
// -200 and the window goes at once.
void CSplashWnd::CloseWhenShownFor(int ms) {
    const qint64 left = m_shown.isValid() ? ms - m_shown.elapsed() : 0;
    if (left <= 0) {
        Dismiss();
        return;
    }
    // The timer is tied to this object, so it does not fire if the window has been deleted before
    // then.
    QTimer::singleShot(static_cast<int>(left), this, &CSplashWnd::Dismiss);
}

namespace {

// A window the user must reach: it waits for an answer (modal, a menu) or
// offers a button (a wait's Cancel panel). The main window, which the
// splash stays over for its moment, is none.
bool AsksTheUser(const QWidget& window) {
    // Comes first because a main window can hold tool buttons, which the child search below would
    // match.
    if (qobject_cast<const QMainWindow*>(&window) != nullptr) {
        return false;
    }
    // The search goes through all levels of children and accepts anything derived from
    // QAbstractButton, check boxes and radio buttons included.
    return window.isModal() || window.windowType() == Qt::Popup || window.findChild<QAbstractButton*>() != nullptr;
}

} // namespace

// Returns false on every path: it only watches, and the event must still reach its receiver.
bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
    // As an application filter this sees the events of every object, so the cheap tests come
    // first. isWidgetType also makes the cast below valid.
    if (event->type() != QEvent::Show || !watched->isWidgetType() || watched == this) {
        return false;
    }
    const auto* shown = static_cast<QWidget*>(watched);
    // Child widgets get show events too, so only top-level windows count. A splash already hidden
    // needs no second dismissal.
    if (shown->isWindow() && isVisible() && AsksTheUser(*shown)) {
        Dismiss();
    }
    return false;
}

void CSplashWnd::Dismiss() {
    qApp->removeEventFilter(this);
    // Hidden rather than closed: a wait for a server under way takes the
    // close request the window system makes of a close() and drops it, and
    // the splash would stay on top for good.
    hide();
    // Deletion is put off because Dismiss can be called from this object's own eventFilter, which
    // still has to return.
    deleteLater();
}

void CSplashWnd::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
    if (m_text.IsEmpty()) {
        return;
    }
    const SFontEntry& font = GetFontCache().GetFont(this, 8, u"Tahoma", FW_NORMAL);
    // The background colour is left as it is. The state is declared after the painter, so it is
    // restored before the painter ends.
    KDCTextState state(painter, kTextColor, kDefaultColor, &font.font);
    const QFontMetrics metrics(font.font);
    // drawText places the baseline, so the ascent is added to put the text's top 20 pixels above
    // the bottom edge. With a height of 300 and an ascent of 11, y is 300 - 20 + 11 = 291.
    painter.drawText(QPoint(kTextLeft, m_picture.height() - kTextRise + metrics.ascent()), ToQString(m_text));
}

void CSplashWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The window system moves the window with the mouse where it can;
    // elsewhere the window follows the mouse itself.
    if (windowHandle() == nullptr || !windowHandle()->startSystemMove()) {
        // Keeps where in the window the mouse took hold. A press at (500, 400) on a window at
        // (450, 380) stores (50, 20), and moving to (510, 405) puts the window at (460, 385).
        m_drag_offset = event->globalPosition().toPoint() - pos();
    }
}

void CSplashWnd::mouseMoveEvent(QMouseEvent* event) {
    // The offset is empty while the window system does the moving, so the two ways of dragging
    // never act together.
    if (m_drag_offset && (event->buttons() & Qt::LeftButton) != 0) {
        move(event->globalPosition().toPoint() - *m_drag_offset);
    }
}

void CSplashWnd::mouseReleaseEvent(QMouseEvent* /*event*/) {
    m_drag_offset.reset();
}

// ---- CAboutDlg ------------------------------------------------------------------------------

CAboutDlg::CAboutDlg(const CString& version, QWidget* parent) : QDialog(parent) {
    // The dialog and its main controls are named by their numeric ids, here "110", so that
    // findChild can reach them by id.
    setObjectName(QString::number(IDD_ABOUTBOX));
    setWindowTitle(QStringLiteral(" About Tarvon"));
    auto* layout = new QVBoxLayout(this);

    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(LoadPngResource(IDB_SPLASH)));
    layout->addWidget(picture, 0, Qt::AlignHCenter);

    auto* version_text = new QLabel(ToQString(version), this);
    version_text->setObjectName(QString::number(IDC_ABOUT_VERSION));
    layout->addWidget(version_text);

    auto* links = new QGridLayout();
    links->addWidget(new QLabel(QStringLiteral("Web Site:"), this), 0, 0);
    m_web_site = new CHyperLink(this);
    m_web_site->setObjectName(QString::number(IDC_ABOUT_WEB_SITE));
    links->addWidget(m_web_site, 0, 1);
    links->addWidget(new QLabel(QStringLiteral("Email:"), this), 1, 0);
    m_email = new CHyperLink(this);
    m_email->setObjectName(QString::number(IDC_ABOUT_EMAIL));
    links->addWidget(m_email, 1, 1);
    links->setColumnStretch(1, 1);
    layout->addLayout(links);
    for (CHyperLink* link : {m_web_site, m_email}) {
        link->SetHoverUnderline(CHyperLink::kUnderlineHover);
    }
    m_web_site->SetURL(QString::fromUtf16(kWebSite));
    // The address shows without its scheme.
    const QString email = QString::fromUtf16(kSupportAddress);
    // The colon of "mailto:" is at index 6, so the shown text starts at 7. Without a colon indexOf
    // gives -1 and the whole string would show.
    m_email->SetText(email.mid(email.indexOf(QLatin1Char(':')) + 1));
    m_email->SetURL(email);

    auto* notice = new QLabel(QStringLiteral("This program is protected by copyright law. Use and distribution are "
                                             "governed by the licence it came with."),
                              this);
    // Without wrapping, the notice would be one long line and set the width of the whole box.
    notice->setWordWrap(true);
    layout->addWidget(notice);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Keeps the dialog at the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
