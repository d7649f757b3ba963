/*
 * Sends real key presses to a frame window holding a key-recording widget and a line edit, and
 * checks whether each key ends as a command or in the focused widget. The fixture ties a registry,
 * whose chain has the recording node as its frame, to the key handler under test and gives that
 * handler a small binding table. The tests choose which commands the node accepts, press a key
 * with a given focus, then compare the commands run with the keys received.
 */
#include "framework/frame_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/gui/command_registry.h"

namespace {

constexpr UINT kCopyScript = 57634;
constexpr UINT kCopyGrid = 33302;
constexpr UINT kExecute = 32601;

// Ctrl+C is bound twice (the script's copy first), F5 once.
const SEditorKeyBinding kTable[] = {
    {u"Edit", u"Copy", {FVIRTKEY | FCONTROL, 'C', kCopyScript}},
    {u"Edit", u"Copy", {FVIRTKEY | FCONTROL, 'C', kCopyGrid}},
    {u"Misc", u"Execute", {FVIRTKEY, VK_F5, kExecute}},
    {nullptr, nullptr, {0, 0, 0}},
};

// The chain's one node: runs the commands it is told are enabled.
struct KNode : ICommandTarget {
    // Empty at first, so a test that sets nothing has its commands refused, both when queried and
    // when run.
    std::set<UINT> enabled;
    std::vector<UINT> ran;

    bool OnCommand(UINT id) override {
        if (enabled.count(id) == 0) {
            return false;
        }
        ran.push_back(id);
        return true;
    }
    bool OnUpdateCommand(UINT id, SCommandState& state) override {
        if (enabled.count(id) == 0) {
            return false;
        }
        state.enabled = true;
        return true;
    }
};

// A focusable widget that records the keys that reach it (the modifier keys
// pressed on their own left out).
class KKeyWidget : public QWidget {
public:
    KKeyWidget() {
        setFocusPolicy(Qt::StrongFocus);
    }
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt) {
            keys.push_back(key);
        }
        // Accepted, so Qt does not pass the key on to the parent frame.
        event->accept();
    }
};

struct FrameKeysFixture {
    QWidget frame;
    KKeyWidget* plain = new KKeyWidget;
    QLineEdit* edit = new QLineEdit;
    KNode node;
    // Members are built in declaration order: node and frame must come before the registry, and
    // the registry before keys. The chain is built afresh at each call.
    KCommandRegistry registry{[this] {
        SCommandChain chain;
        chain.frame = &node;
        return chain;
    }};
    KFrameKeys keys{frame, registry};

    FrameKeysFixture() {
        auto* layout = new QVBoxLayout(&frame);
        layout->addWidget(plain);
        layout->addWidget(edit);
        keys.SetKeyTable(kTable);
        frame.show();
        frame.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    }
    void Press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        focus->setFocus();
        QApplication::processEvents();
        // Sent to the window, not to the widget, so Qt itself picks the receiver from the focus
        // set above.
        QTest::keyClick(frame.windowHandle(), key, modifiers);
        QApplication::processEvents();
    }
};

TEST(FrameKeysTest, AKeyBoundTwiceRunsTheFirstCommandTheChainRuns) {
    FrameKeysFixture fixture;
    // The first Ctrl+C row, kCopyScript, is refused here, so the search has to go on to the
    // second.
    fixture.node.enabled = {kCopyGrid};
    fixture.Press(fixture.plain, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fixture.node.ran, std::vector<UINT>{kCopyGrid});
    EXPECT_TRUE(fixture.plain->keys.empty()) << "a key that ran a command is used up";

    fixture.node.enabled = {kCopyScript, kCopyGrid};
    fixture.Press(fixture.plain, Qt::Key_C, Qt::ControlModifier);
    // The list still holds the first press's command; the second press adds only kCopyScript.
    EXPECT_EQ(fixture.node.ran, (std::vector<UINT>{kCopyGrid, kCopyScript}));
}

TEST(FrameKeysTest, AKeyNoCommandTakesReachesTheFocusedWidget) {
    FrameKeysFixture fixture;
    fixture.Press(fixture.plain, Qt::Key_F5);
    EXPECT_TRUE(fixture.node.ran.empty());
    EXPECT_EQ(fixture.plain->keys, std::vector<int>{Qt::Key_F5}) << "F5 is disabled: the widget gets it";

    fixture.Press(fixture.plain, Qt::Key_F6);
    EXPECT_EQ(fixture.plain->keys, (std::vector<int>{Qt::Key_F5, Qt::Key_F6})) << "an unbound key";
}

TEST(FrameKeysTest, AKeyTheFocusedWidgetClaimsStaysWithIt) {
    FrameKeysFixture fixture;
    fixture.node.enabled = {kCopyScript, kCopyGrid, kExecute};
    fixture.edit->setText(QStringLiteral("text"));
    fixture.edit->selectAll();
    // The line edit claims Ctrl+C (its copy), not F5.
    fixture.Press(fixture.edit, Qt::Key_C, Qt::ControlModifier);
    // Both copy commands are enabled, so an empty list shows that the line edit's claim kept them
    // from running.
    EXPECT_TRUE(fixture.node.ran.empty());
    fixture.Press(fixture.edit, Qt::Key_F5);
    EXPECT_EQ(fixture.node.ran, std::vector<UINT>{kExecute});
}

} // namespace
