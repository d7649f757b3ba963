/*
 * Checks that IsKeyDown, once the Qt provider is installed, answers from the modifiers of the
 * input Qt is handling. The fixture installs the provider and shows a window, and the tests send
 * it simulated key presses and read the state back on the window thread. A worker thread must see
 * no key down.
 */
#include "platform/gui/qt_key_state.h"

#include <QTest>
#include <QWindow>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/key_state.h"
#include "platform/core/virtual_keys.h"

namespace {

class QtKeyStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallQtKeyStateProvider();
        window.show();
    }
    void TearDown() override {
        // Release whatever a test left held, so the next one starts clean.
        QTest::keyRelease(&window, Qt::Key_Shift, Qt::NoModifier);
    }

    QWindow window;
};

TEST_F(QtKeyStateTest, ModifiersOfTheCurrentInputReadAsDown) {
    struct HeldCase {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers held;
        bool shift;
        bool control;
        bool alt;
    };
    const HeldCase kCases[] = {
        {"nothing", Qt::Key_A, Qt::NoModifier, false, false, false},
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, true, false, false},
        {"Ctrl+Alt", Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, false, true, true},
        {"Ctrl+Shift with a letter", Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, true, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // No case releases its keys, so the Ctrl+Alt case expects Shift up right after a Shift
        // press: the latest event's modifiers replace the earlier ones.
        QTest::keyPress(&window, c.key, c.held);
        EXPECT_EQ(IsKeyDown(VK_SHIFT), c.shift);
        EXPECT_EQ(IsKeyDown(VK_CONTROL), c.control);
        EXPECT_EQ(IsKeyDown(VK_MENU), c.alt);
        // Holds even in the last case, which presses Key_F: letters do not read as down.
        EXPECT_FALSE(IsKeyDown('F'));
    }
}

TEST_F(QtKeyStateTest, OtherThreadsSeeNoKeyDown) {
    QTest::keyPress(&window, Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(IsKeyDown(VK_SHIFT));
    // Starts true so that false can only come from the worker.
    std::atomic<bool> seen_down{true};
    std::thread worker([&] { seen_down = IsKeyDown(VK_SHIFT); });
    worker.join();
    EXPECT_FALSE(seen_down);
}

} // namespace
