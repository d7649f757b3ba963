#include "platform/gui/server_wait.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/gui/command_registry.h"
#include "platform/gui/race_detector_hand_over.h"
#include "platform/gui/window_thread.h"
#include "resources/resource_ids.h"

// Qt's own entry for a key from the window system, delivered at once (what
// QTest types with): a kept key goes through it again with its shortcuts.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text, bool autorepeat, ushort count);

namespace {

// How long the helper thread blocks at a time, so that a wait given up
// lets it go within this.
constexpr int kWakerSliceMs = 50;
constexpr int kPanelMargin = 10;

// The input a user gives; everything else (painting, timers, queued calls,
// focus and activation changes) goes on during a wait.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

QWindow* TopWindowOf(QWindow* window) {
    while (window != nullptr && window->parent() != nullptr) {
        window = window->parent();
    }
    return window;
}

QWidget* WidgetOfWindow(const QWindow* window) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window) {
            return top;
        }
    }
    return nullptr;
}

// A toolbar button of the Stop command (the query window's Cancel), found
// by the action it shows, whether or not the action is enabled right now.
bool IsStopButton(QWidget* widget) {
    for (int depth = 0; widget != nullptr && depth < 2; ++depth, widget = widget->parentWidget()) {
        auto* button = qobject_cast<QToolButton*>(widget);
        if (button == nullptr || button->defaultAction() == nullptr) {
            continue;
        }
        const KCommandRegistry* registry = KCommandRegistry::ForWidget(button);
        return registry != nullptr && registry->FindCommandId(button->defaultAction()) == ID_CANCEL_QUERY;
    }
    return false;
}

// The window a wait's panel stands over: the active one, unless that is a
// splash (whose panel would go with it) or there is none yet, as in a
// connect at start-up; then the program's main window that is shown.
QWidget* PanelOwner() {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active->windowType() != Qt::SplashScreen) {
        return active;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(top) != nullptr && top->isVisible()) {
            return top;
        }
    }
    return nullptr;
}

// One wait on the window thread: the input gate, the busy cursor, the
// status text and the waiting window, and the stop.
class KServerWaitGate final : public QObject {
public:
    KServerWaitGate(const SServerWait& wait, QEventLoop& loop) : m_wait(wait), m_loop(loop) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            m_old_windows.insert(window);
        }
        m_owner = PanelOwner();
        qApp->installEventFilter(this);
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        m_show_timer.setSingleShot(true);
        QObject::connect(&m_show_timer, &QTimer::timeout, this, [this] { Show(); });
        m_show_timer.start(kServerWaitShowAfterMs);
        m_grace_timer.setSingleShot(true);
        QObject::connect(&m_grace_timer, &QTimer::timeout, this, [this] { GiveUp(EServerWaitEnd::kStopped); });
        if (m_wait.bound_ms > 0) {
            // Never before the bound: a coarse timer may fire a little early,
            // and the sender tells a timeout from a stop by the time passed.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_wait.bound_ms);
            m_bound_timer.setSingleShot(true);
            m_bound_timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&m_bound_timer, &QTimer::timeout, this, [this, deadline] {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() > 0) {
                    m_bound_timer.start(static_cast<int>(left.count()) + 1);
                    return;
                }
                GiveUp(EServerWaitEnd::kTimedOut);
            });
            m_bound_timer.start(m_wait.bound_ms);
        }
    }
    ~KServerWaitGate() override {
        qApp->removeEventFilter(this);
        QGuiApplication::restoreOverrideCursor();
        delete m_panel.data();
        if (m_status != nullptr && m_status->currentMessage() == m_status_text) {
            m_status->clearMessage();
        }
    }
    KServerWaitGate(const KServerWaitGate&) = delete;
    KServerWaitGate& operator=(const KServerWaitGate&) = delete;

    std::optional<EServerWaitEnd> GetEnd() const {
        return m_end;
    }

    // Esc, the waiting window's Stop or the toolbar's: the server is asked to
    // stop, and a second stop, or the grace running out, gives the request up.
    void Stop() {
        if (m_end.has_value()) {
            return;
        }
        if (m_stopping || !m_wait.cancel) {
            GiveUp(EServerWaitEnd::kStopped);
            return;
        }
        m_stopping = true;
        m_wait.cancel();
        Show();
        SetText(m_wait.stopping_text);
        m_grace_timer.start(kServerWaitStopGraceMs);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed last, this filter reads every event first, also one a
        // waker thread had Qt make (the wait loop's quit).
        TakeLockedHandOver();
        if (event->spontaneous() && event->type() == QEvent::KeyPress && IsPanel(watched) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            Stop();
            return true;
        }
        if (!event->spontaneous() || !IsUserInput(event->type()) || !IsOldWindow(watched)) {
            return false;
        }
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken by the focus widget, so that no shortcut runs; the key
            // itself is dropped below.
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                Stop();
            }
            return true;
        case QEvent::MouseButtonPress:
            if (IsStopButton(HitWidget(watched, static_cast<QMouseEvent*>(event)))) {
                Stop();
            }
            return true;
        case QEvent::Close:
            // A close the filter takes would else count as accepted.
            event->ignore();
            return true;
        default:
            return true;
        }
    }

private:
    bool IsPanel(QObject* receiver) const {
        if (m_panel == nullptr) {
            return false;
        }
        if (receiver->isWindowType()) {
            return receiver == m_panel->windowHandle();
        }
        return receiver->isWidgetType() && static_cast<QWidget*>(receiver)->window() == m_panel;
    }

    bool IsOldWindow(QObject* receiver) const {
        QWindow* window = nullptr;
        if (receiver->isWindowType()) {
            window = static_cast<QWindow*>(receiver);
        } else if (receiver->isWidgetType()) {
            window = static_cast<QWidget*>(receiver)->window()->windowHandle();
        }
        window = TopWindowOf(window);
        return window != nullptr && m_old_windows.count(window) != 0;
    }

    static QWidget* HitWidget(QObject* receiver, const QMouseEvent* event) {
        if (receiver->isWidgetType()) {
            return static_cast<QWidget*>(receiver);
        }
        QWidget* top = WidgetOfWindow(static_cast<QWindow*>(receiver));
        if (top == nullptr) {
            return nullptr;
        }
        QWidget* hit = top->childAt(event->position().toPoint());
        return hit != nullptr ? hit : top;
    }

    void GiveUp(EServerWaitEnd end) {
        if (m_end.has_value()) {
            return;
        }
        m_end = end;
        m_loop.quit();
    }

    void Show() {
        m_show_timer.stop();
        if (m_panel != nullptr) {
            return;
        }
        QWidget* owner = m_owner;
        if (m_status == nullptr) {
            for (QWidget* top = owner; top != nullptr; top = top->parentWidget()) {
                if (auto* main_window = qobject_cast<QMainWindow*>(top->window())) {
                    m_status = main_window->findChild<QStatusBar*>();
                    break;
                }
            }
        }
        // A small tool window beside the busy window, shown without taking
        // the focus from it (Esc there stops the wait too).
        auto* panel = new QFrame(owner, Qt::Tool | Qt::FramelessWindowHint);
        panel->setObjectName(QStringLiteral("ServerWaitPanel"));
        panel->setFrameShape(QFrame::Box);
        // With no window of the program in front (the quit's wait, once the
        // main window is gone) the panel takes the keys, so that Esc reaches it.
        panel->setAttribute(Qt::WA_ShowWithoutActivating, owner != nullptr);
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
        m_label = new QLabel(panel);
        auto* stop = new QPushButton(m_wait.stop_caption, panel);
        stop->setObjectName(QStringLiteral("ServerWaitStop"));
        stop->setFocusPolicy(Qt::NoFocus);
        QObject::connect(stop, &QPushButton::clicked, this, [this] { Stop(); });
        layout->addWidget(m_label);
        layout->addWidget(stop);
        m_panel = panel;
        SetText(m_stopping ? m_wait.stopping_text : m_wait.waiting_text);
        panel->adjustSize();
        // With no window to stand over, the middle of the screen, never its
        // corner.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area =
            owner != nullptr ? owner->frameGeometry() : (screen != nullptr ? screen->availableGeometry() : QRect());
        if (area.isValid()) {
            panel->move(area.center() - QPoint(panel->width() / 2, panel->height() / 2));
        }
        panel->show();
        if (owner == nullptr) {
            panel->activateWindow();
        }
    }

    void SetText(const QString& text) {
        if (m_label != nullptr) {
            m_label->setText(text);
        }
        if (m_status != nullptr) {
            m_status_text = text;
            m_status->showMessage(text);
        }
    }

    const SServerWait& m_wait;
    QEventLoop& m_loop;
    std::unordered_set<const QWindow*> m_old_windows;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_panel;
    QLabel* m_label = nullptr; // the panel's
    QPointer<QStatusBar> m_status;
    QString m_status_text;
    QTimer m_show_timer;
    QTimer m_grace_timer;
    QTimer m_bound_timer;
    bool m_stopping = false;
    std::optional<EServerWaitEnd> m_end;
};

// ---- Lookups made while the user types ----------------------------------------------------------
//
// Such a wait runs a local loop that leaves the window system's input in
// Qt's queue, where it waits, in order, until the loop is over. Input Qt
// hands over at once all the same (delivered synchronously, as a test's
// keys are) is taken by a filter: the keys are kept and given again once the
// code that waited has returned, the same way, so that their shortcuts run
// too; anything else is dropped, as a wait drops it.

struct STypedKey {
    QPointer<QWindow> window;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool autorepeat;
    ushort count;
};

std::vector<STypedKey>& KeptKeys() {
    static std::vector<STypedKey> keys;
    return keys;
}

int& TypingLookupDepth() {
    static int depth = 0;
    return depth;
}

void GiveKeptKeys() {
    std::vector<STypedKey> keys;
    keys.swap(KeptKeys());
    for (const STypedKey& typed : keys) {
        if (typed.window != nullptr) {
            qt_handleKeyEvent(typed.window, typed.type, typed.key, typed.modifiers, typed.text, typed.autorepeat,
                              typed.count);
        }
    }
}

class KTypingKeeper final : public QObject {
public:
    KTypingKeeper() {
        qApp->installEventFilter(this);
    }
    ~KTypingKeeper() override {
        qApp->removeEventFilter(this);
        if (!KeptKeys().empty()) {
            // After the code that waited has returned to its event loop.
            QMetaObject::invokeMethod(
                qApp, [] { GiveKeptKeys(); }, Qt::QueuedConnection);
        }
    }
    KTypingKeeper(const KTypingKeeper&) = delete;
    KTypingKeeper& operator=(const KTypingKeeper&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        TakeLockedHandOver();
        if (!event->spontaneous() || !IsUserInput(event->type())) {
            return false;
        }
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // No shortcut now: the key comes again, shortcut and all.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (watched->isWindowType()) {
                const auto* key = static_cast<QKeyEvent*>(event);
                KeptKeys().push_back(STypedKey{static_cast<QWindow*>(watched), event->type(), key->key(),
                                               key->modifiers(), key->text(), key->isAutoRepeat(),
                                               static_cast<ushort>(key->count())});
            }
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            return true;
        }
    }
};

EServerWaitEnd WaitKeepingTyping(const SServerWait& wait) {
    QEventLoop loop;
    std::atomic<bool> waker_released{false};
    std::thread waker([&] {
        while (!waker_released.load(std::memory_order_acquire) && !wait.wait_done(kWakerSliceMs)) {
        }
        MarkHandOver(&loop);
        PostHoldingHandOverLock([&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
    });
    bool timed_out = false;
    {
        const KTypingKeeper keeper;
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, [&loop, &timed_out] {
            timed_out = true;
            loop.quit();
        });
        bound.start(wait.bound_ms > 0 ? wait.bound_ms : kTypingLookupBoundMs);
        // A loop nested inside this one may swallow the quit: check again
        // after every return.
        while (!wait.is_done() && !timed_out) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            TakeHandOver(&loop);
        }
        QGuiApplication::restoreOverrideCursor();
    }
    waker_released.store(true, std::memory_order_release);
    waker.join();
    return wait.is_done() ? EServerWaitEnd::kDone : EServerWaitEnd::kTimedOut;
}

// The waits under way on the window thread, the innermost last.
std::vector<KServerWaitGate*>& Waits() {
    static std::vector<KServerWaitGate*> waits;
    return waits;
}

EServerWaitEnd WaitOffWindowThread(const SServerWait& wait) {
    if (wait.bound_ms > 0) {
        return wait.wait_done(wait.bound_ms) ? EServerWaitEnd::kDone : EServerWaitEnd::kTimedOut;
    }
    while (!wait.wait_done(kWakerSliceMs)) {
    }
    return EServerWaitEnd::kDone;
}

} // namespace

EServerWaitEnd WaitForServer(const SServerWait& wait) {
    if (wait.is_done()) {
        return EServerWaitEnd::kDone;
    }
    if (!IsWindowThread()) {
        return WaitOffWindowThread(wait);
    }
    if (wait.keeps_typing) {
        return WaitKeepingTyping(wait);
    }
    QEventLoop loop;
    std::atomic<bool> waker_released{false};
    std::thread waker([&] {
        while (!waker_released.load(std::memory_order_acquire) && !wait.wait_done(kWakerSliceMs)) {
        }
        // What the wait ended on is the window thread's to read once its
        // loop quits; the quit reaches it through Qt's queue.
        MarkHandOver(&loop);
        PostHoldingHandOverLock([&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
    });
    std::optional<EServerWaitEnd> end;
    {
        KServerWaitGate gate(wait, loop);
        Waits().push_back(&gate);
        // A loop nested inside this one (a dialog run by a queued call) may
        // swallow the quit: check again after every return.
        while (!wait.is_done() && !gate.GetEnd().has_value()) {
            loop.exec();
            TakeHandOver(&loop);
        }
        end = gate.GetEnd();
        Waits().pop_back();
    }
    waker_released.store(true, std::memory_order_release);
    waker.join();
    if (wait.is_done()) {
        return EServerWaitEnd::kDone;
    }
    return end.value_or(EServerWaitEnd::kDone);
}

KTypingLookupScope::KTypingLookupScope() {
    ++TypingLookupDepth();
}

KTypingLookupScope::~KTypingLookupScope() {
    --TypingLookupDepth();
}

bool IsTypingLookup() {
    return IsWindowThread() && TypingLookupDepth() > 0;
}

bool IsWaitingForServer() {
    return IsWindowThread() && !Waits().empty();
}

bool StopServerWait() {
    if (!IsWaitingForServer()) {
        return false;
    }
    Waits().back()->Stop();
    return true;
}
