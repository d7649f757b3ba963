#include "platform/gui/server_wait.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/gui/command_registry.h"
#include "resources/resource_ids.h"

namespace {

// A request a server holds: it ends when the test (or the cancel, when the
// server honours it) ends it.
class KHeldRequest {
public:
    void End() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
    }
    bool IsDone() const {
        std::lock_guard lock(m_mutex);
        return m_done;
    }
    bool WaitDone(int timeout_ms) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return m_done; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_done = false;
};

// A window as a query window stands while it waits: an editor with the
// focus, a button, and the toolbar's Stop button (disabled, as the run's
// Stop is while no statement runs).
class ServerWait : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&m_window);
        m_editor = new QLineEdit(&m_window);
        m_button = new QPushButton(QStringLiteral("Other"), &m_window);
        m_stop = new QToolButton(&m_window);
        m_stop->setDefaultAction(&m_registry.GetAction(ID_CANCEL_QUERY, CString(u"Stop")));
        layout->addWidget(m_editor);
        layout->addWidget(m_button);
        layout->addWidget(m_stop);
        m_registry.SetWindow(&m_window);
        QObject::connect(m_button, &QPushButton::clicked, [this] { ++m_button_clicks; });
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_editor->setFocus();
    }
    void TearDown() override {
        m_registry.SetWindow(nullptr);
    }

    SServerWait MakeWait(bool server_ends_on_cancel) {
        SServerWait wait;
        wait.is_done = [this] { return m_request.IsDone(); };
        wait.wait_done = [this](int timeout_ms) { return m_request.WaitDone(timeout_ms); };
        wait.cancel = [this, server_ends_on_cancel] {
            ++m_cancels;
            if (server_ends_on_cancel) {
                m_request.End();
            }
        };
        wait.waiting_text = QStringLiteral("Waiting");
        wait.stop_caption = QStringLiteral("Stop");
        wait.stopping_text = QStringLiteral("Stopping");
        return wait;
    }

    // Runs `step` inside the wait, after a moment.
    static void During(int after_ms, std::function<void()> step) {
        QTimer::singleShot(after_ms, std::move(step));
    }

    QWindow* Window() {
        return m_window.windowHandle();
    }

    KHeldRequest m_request;
    KCommandRegistry m_registry{[] { return SCommandChain{}; }};
    QWidget m_window;
    QLineEdit* m_editor = nullptr;
    QPushButton* m_button = nullptr;
    QToolButton* m_stop = nullptr;
    int m_button_clicks = 0;
    std::atomic<int> m_cancels{0};
};

// Keys, clicks and shortcuts given while the window waits reach nothing,
// now or later; Esc cancels the request on the server, which ends it.
TEST_F(ServerWait, InputDuringTheWaitIsDroppedAndEscCancels) {
    bool waiting_seen = false;
    QAction shortcut(&m_window);
    shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    m_window.addAction(&shortcut);
    int shortcut_runs = 0;
    QObject::connect(&shortcut, &QAction::triggered, [&shortcut_runs] { ++shortcut_runs; });
    During(20, [&] {
        waiting_seen = IsWaitingForServer();
        QTest::keyClick(Window(), Qt::Key_X);
        QTest::keyClick(Window(), Qt::Key_F4, Qt::ControlModifier);
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, m_button->geometry().center());
        EXPECT_EQ(m_cancels.load(), 0);
        QTest::keyClick(Window(), Qt::Key_Escape);
    });
    EXPECT_EQ(WaitForServer(MakeWait(/*server_ends_on_cancel=*/true)), EServerWaitEnd::kDone);
    EXPECT_TRUE(waiting_seen);
    EXPECT_FALSE(IsWaitingForServer());
    EXPECT_EQ(m_cancels.load(), 1);
    // Nothing was queued to arrive once the wait is over.
    QTest::qWait(50);
    EXPECT_EQ(m_editor->text(), QString());
    EXPECT_EQ(shortcut_runs, 0);
    EXPECT_EQ(m_button_clicks, 0);
    // The window takes input again.
    QTest::keyClick(Window(), Qt::Key_Y);
    EXPECT_EQ(m_editor->text(), QStringLiteral("y"));
}

// Stop on a request the server does not end: the toolbar's Stop button
// (disabled, as it stands when no statement runs) cancels, and a second stop
// gives the request up at once; a connect's wait (nothing to cancel) gives
// up at the first stop, or at its bound.
TEST_F(ServerWait, StopGivesUpWhatTheServerDoesNotEnd) {
    m_registry.GetAction(ID_CANCEL_QUERY, CString(u"Stop")).setEnabled(false);
    During(20, [&] {
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, m_stop->geometry().center());
        EXPECT_EQ(m_cancels.load(), 1);
        QTest::keyClick(Window(), Qt::Key_Escape);
    });
    EXPECT_EQ(WaitForServer(MakeWait(/*server_ends_on_cancel=*/false)), EServerWaitEnd::kStopped);
    EXPECT_EQ(m_cancels.load(), 1);

    SServerWait connect = MakeWait(/*server_ends_on_cancel=*/false);
    connect.cancel = nullptr;
    During(20, [&] { QTest::keyClick(Window(), Qt::Key_Escape); });
    EXPECT_EQ(WaitForServer(connect), EServerWaitEnd::kStopped);

    connect.bound_ms = 50;
    EXPECT_EQ(WaitForServer(connect), EServerWaitEnd::kTimedOut);
    EXPECT_FALSE(m_request.IsDone());
}

// After a moment the wait shows itself with a Stop button of its own, which
// takes clicks; a window opened during the wait (a worker's password prompt)
// takes input as usual.
TEST_F(ServerWait, ItsOwnWindowAndWindowsOpenedMeanwhileTakeInput) {
    QLineEdit prompt;
    During(10, [&] {
        prompt.show();
        QApplication::setActiveWindow(&prompt);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
        QTest::keyClick(prompt.windowHandle(), Qt::Key_A);
        prompt.close();
    });
    During(kServerWaitShowAfterMs + 200, [&] {
        QPushButton* stop = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QStringLiteral("ServerWaitPanel") && top->isVisible()) {
                stop = top->findChild<QPushButton*>(QStringLiteral("ServerWaitStop"));
            }
        }
        ASSERT_NE(stop, nullptr) << "the waiting window shows after a moment";
        QTest::mouseClick(stop->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          stop->mapTo(stop->window(), stop->rect().center()));
    });
    EXPECT_EQ(WaitForServer(MakeWait(/*server_ends_on_cancel=*/true)), EServerWaitEnd::kDone);
    EXPECT_EQ(prompt.text(), QStringLiteral("a"));
    EXPECT_EQ(m_cancels.load(), 1);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        EXPECT_NE(top->objectName(), QStringLiteral("ServerWaitPanel")) << "the waiting window goes with the wait";
    }
}

} // namespace
