#include "platform/gui/command_registry.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/qt_text.h"

namespace {

constexpr UINT kCopy = 0xE122;
constexpr UINT kWordWrap = 0x8101;
constexpr UINT kNobodyKnows = 0x8999;

// A node that runs the commands it is given and records what it ran. Its
// update answers with the state it is given, else enabled for a command it
// runs, as every node of the program claims exactly what it runs.
class KRecordingTarget : public ICommandTarget {
public:
    bool OnCommand(UINT id) override {
        if (handled.count(id) == 0) {
            return false;
        }
        ran.push_back(id);
        return true;
    }
    bool OnUpdatePane(UINT id, CString& text) override {
        const auto pane = pane_texts.find(id);
        if (pane == pane_texts.end()) {
            return false;
        }
        text = pane->second;
        return true;
    }
    bool OnUpdateCommand(UINT id, SCommandState& state) override {
        const auto found = states.find(id);
        if (found != states.end()) {
            state = found->second;
            return true;
        }
        if (handled.count(id) != 0) {
            state.enabled = true;
            return true;
        }
        return false;
    }

    std::set<UINT> handled;
    std::map<UINT, SCommandState> states;
    // What the node shows in the status pane of an id.
    std::map<UINT, CString> pane_texts;
    std::vector<UINT> ran;
};

class CommandRegistryTest : public testing::Test {
protected:
    KRecordingTarget view;
    KRecordingTarget frame;
    KRecordingTarget document;
    KRecordingTarget application;
    bool has_view = true;
    KCommandRegistry registry{[this] {
        return SCommandChain{has_view ? &view : nullptr, &frame, &document, &application};
    }};
};

TEST_F(CommandRegistryTest, ActiveViewGetsTheCommandBeforeTheFrame) {
    view.handled.insert(kCopy);
    frame.handled.insert(kCopy);
    EXPECT_TRUE(registry.Execute(kCopy));
    EXPECT_EQ(view.ran, std::vector<UINT>{kCopy});
    EXPECT_TRUE(frame.ran.empty());

    registry.GetAction(kCopy, CString(u"&Copy")).trigger();
    EXPECT_EQ(view.ran, (std::vector<UINT>{kCopy, kCopy}));
    EXPECT_TRUE(frame.ran.empty());
}

TEST_F(CommandRegistryTest, CommandFallsThroughToTheFirstNodeThatClaimsIt) {
    // Each row: which nodes claim the command, and where it must end up.
    const struct {
        const char* name;
        bool has_view;
        bool frame_handles;
        KRecordingTarget* expected;
    } kCases[] = {
        {"view_declines_frame_takes", true, true, &frame},
        {"no_active_view_frame_takes", false, true, &frame},
        {"only_application_takes", true, false, &application},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        has_view = c.has_view;
        for (KRecordingTarget* target : {&view, &frame, &document, &application}) {
            target->handled.clear();
            target->ran.clear();
        }
        if (c.frame_handles) {
            frame.handled.insert(kCopy);
        }
        application.handled.insert(kCopy);
        EXPECT_TRUE(registry.Execute(kCopy));
        for (KRecordingTarget* target : {&view, &frame, &document, &application}) {
            EXPECT_EQ(target->ran.size(), target == c.expected ? 1u : 0u);
        }
    }
    EXPECT_FALSE(registry.Execute(kNobodyKnows)) << "a command no node claims is not run";
}

TEST_F(CommandRegistryTest, DisabledCommandIsNotRun) {
    frame.handled.insert(kCopy);
    view.states[kCopy] = SCommandState{/*enabled=*/false, /*checked=*/false, CString(u"&Copy")};
    QAction& action = registry.GetAction(kCopy, CString(u"&Copy"));
    // The action still looks enabled: no update has run yet, so only the
    // chain's answer at the moment of triggering can stop the command.
    ASSERT_TRUE(action.isEnabled());

    EXPECT_FALSE(registry.Execute(kCopy));
    action.trigger();
    EXPECT_TRUE(frame.ran.empty());

    // Once the view that speaks for the command first enables it, the frame
    // that runs it gets it.
    view.states[kCopy] = SCommandState{/*enabled=*/true, /*checked=*/false, CString(u"&Copy")};
    EXPECT_TRUE(registry.Execute(kCopy));
    EXPECT_EQ(frame.ran, std::vector<UINT>{kCopy});
}

TEST_F(CommandRegistryTest, MenuShowsTheUpdateHandlersStateWhenItOpens) {
    QMenu menu;
    QAction& copy = registry.GetAction(kCopy, CString(u"&Copy"));
    QAction& wrap = registry.GetAction(kWordWrap, CString(u"&Word Wrap"));
    menu.addAction(&copy);
    menu.addSeparator();
    menu.addAction(&wrap);
    registry.HookMenu(menu);

    view.states[kCopy] = SCommandState{/*enabled=*/false, /*checked=*/false, CString(u"&Copy")};
    frame.states[kWordWrap] = SCommandState{/*enabled=*/true, /*checked=*/true, CString(u"Word &Wrap On")};
    ASSERT_TRUE(copy.isEnabled());
    ASSERT_FALSE(wrap.isChecked());

    emit menu.aboutToShow();
    EXPECT_FALSE(copy.isEnabled());
    EXPECT_TRUE(wrap.isEnabled());
    EXPECT_TRUE(wrap.isChecked());
    EXPECT_EQ(wrap.text(), QString("Word &Wrap On"));

    frame.states[kWordWrap] = SCommandState{/*enabled=*/true, /*checked=*/false, CString(u"&Word Wrap")};
    view.states.erase(kCopy);
    ASSERT_TRUE(QMetaObject::invokeMethod(&menu, "aboutToShow"));
    EXPECT_FALSE(copy.isEnabled()) << "with no node speaking for it the command is disabled";
    EXPECT_FALSE(wrap.isChecked());
    EXPECT_EQ(wrap.text(), QString("&Word Wrap"));
}

TEST_F(CommandRegistryTest, UpdateActionsReachesActionsOutsideMenusAndIdleTimerRunsIt) {
    QAction& copy = registry.GetAction(kCopy, CString(u"&Copy"));
    EXPECT_EQ(&registry.GetAction(kCopy, CString(u"other")), &copy);
    EXPECT_EQ(copy.text(), QString("&Copy"));
    EXPECT_EQ(registry.FindAction(kNobodyKnows), nullptr);

    application.states[kCopy] = SCommandState{/*enabled=*/false, /*checked=*/false, CString(u"&Copy")};
    registry.UpdateActions();
    EXPECT_FALSE(copy.isEnabled());

    EXPECT_TRUE(registry.GetIdleTimer().isActive());
    EXPECT_EQ(registry.GetIdleTimer().interval(), KCommandRegistry::kIdleUpdateIntervalMs);
}

TEST_F(CommandRegistryTest, PaneTextComesFromTheFirstNodeThatFillsThePane) {
    // The view speaks for the menu item of the id but leaves its pane to the
    // frame: the pane gets the frame's text, the menu item the view's state.
    view.states[kWordWrap] = SCommandState{/*enabled=*/true, /*checked=*/true, CString(u"&Word Wrap")};
    frame.pane_texts[kWordWrap] = CString(u"Ln: 3  Col: 7");
    application.pane_texts[kWordWrap] = CString(u"never asked");
    EXPECT_EQ(registry.QueryPaneText(kWordWrap), CString(u"Ln: 3  Col: 7"));
    EXPECT_TRUE(registry.QueryState(kWordWrap).checked);
    EXPECT_EQ(registry.QueryState(kWordWrap).text, CString(u"&Word Wrap"));

    view.pane_texts[kWordWrap] = CString(u"OVR");
    EXPECT_EQ(registry.QueryPaneText(kWordWrap), CString(u"OVR"));
    EXPECT_TRUE(registry.QueryPaneText(kNobodyKnows).IsEmpty()) << "a pane no node fills stays empty";
}

TEST_F(CommandRegistryTest, MenuReportsTheHighlightedCommandAndItsClose) {
    QMenu menu;
    QAction& copy = registry.GetAction(kCopy, CString(u"&Copy"));
    menu.addAction(&copy);
    QMenu* sub = menu.addMenu(QStringLiteral("&More"));
    QAction& wrap = registry.GetAction(kWordWrap, CString(u"&Word Wrap"));
    sub->addAction(&wrap);
    QAction* foreign = menu.addAction(QStringLiteral("Not a command"));
    registry.HookMenu(menu);
    registry.HookMenu(*sub);
    // Enabled, so the menu lets it be highlighted.
    view.states[kCopy] = SCommandState{/*enabled=*/true, /*checked=*/false, CString(u"&Copy")};
    std::vector<UINT> selected;
    registry.SetMenuSelectHandler([&selected](UINT id) { selected.push_back(id); });

    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(&copy);
    menu.setActiveAction(foreign);
    menu.setActiveAction(sub->menuAction());
    EXPECT_EQ(selected, (std::vector<UINT>{kCopy, 0, 0}));

    menu.hide();
    QApplication::processEvents();
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.back(), KCommandRegistry::kMenuClosed);
}

TEST_F(CommandRegistryTest, CommandNoNodeClaimsIsDisabledAndNotRun) {
    QAction& action = registry.GetAction(kNobodyKnows, CString(u"&Nothing"));
    registry.UpdateActions();
    EXPECT_FALSE(action.isEnabled());
    EXPECT_FALSE(registry.QueryState(kNobodyKnows).enabled);
    std::vector<UINT> unhandled;
    registry.SetUnhandledObserver([&](UINT id) { unhandled.push_back(id); });
    EXPECT_FALSE(registry.Execute(kNobodyKnows));
    EXPECT_TRUE(unhandled.empty()) << "a disabled command is no fault";

    // A node that claims a command its OnCommand does not run: enabled, and
    // the observer hears of it when it is triggered.
    frame.states[kWordWrap] = SCommandState{/*enabled=*/true, /*checked=*/false, CString(u"&Word Wrap")};
    EXPECT_FALSE(registry.Execute(kWordWrap));
    EXPECT_EQ(unhandled, std::vector<UINT>{kWordWrap});
    EXPECT_EQ(registry.FindCommandId(&action), kNobodyKnows);
    QAction stranger;
    EXPECT_EQ(registry.FindCommandId(&stranger), 0u);
}

} // namespace

// A command that changes what another command may do shows the change on
// that command's action at once: Disconnect makes Connect clickable before
// the idle timer comes round.
TEST_F(CommandRegistryTest, RunningACommandUpdatesEveryActionAtOnce) {
    view.handled.insert(kCopy);
    QAction& wrap = registry.GetAction(kWordWrap, CString(u"&Word Wrap"));
    registry.UpdateActions();
    ASSERT_FALSE(wrap.isEnabled());

    view.handled.insert(kWordWrap); // what running kCopy brings about
    EXPECT_TRUE(registry.Execute(kCopy));
    EXPECT_TRUE(wrap.isEnabled());
}

// A menu finds the registry of the window it serves; a dialog or tool window
// of a frame serves that frame, while a window with a registry of its own
// keeps it.
TEST_F(CommandRegistryTest, AWidgetFindsTheRegistryOfTheWindowItServes) {
    QWidget frame_window;
    registry.SetWindow(&frame_window);
    auto* inside = new QWidget(&frame_window);
    auto* tool = new QWidget(&frame_window, Qt::Tool);
    auto* in_tool = new QWidget(tool);
    auto* own_window = new QWidget(&frame_window, Qt::Window);
    KCommandRegistry own_registry([] { return SCommandChain{}; });
    own_registry.SetWindow(own_window);
    QWidget stranger;
    struct SCase {
        const char* name;
        const QWidget* widget;
        const KCommandRegistry* expected;
    };
    const SCase kCases[] = {
        {"frame_itself", &frame_window, &registry},
        {"child_of_the_frame", inside, &registry},
        {"inside_a_tool_window_of_the_frame", in_tool, &registry},
        {"window_with_its_own_registry", own_window, &own_registry},
        {"window_of_no_frame", &stranger, nullptr},
        {"no_widget", nullptr, nullptr},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KCommandRegistry::ForWidget(c.widget), c.expected);
    }
    own_registry.SetWindow(nullptr);
    registry.SetWindow(nullptr);
}

// A window closed before its registry goes takes its entry with it, so
// nothing later found at its address runs the old registry's commands.
TEST_F(CommandRegistryTest, AWindowGoneBeforeItsRegistryLeavesNoEntry) {
    auto window = std::make_unique<QWidget>();
    const QWidget* address = window.get();
    registry.SetWindow(window.get());
    ASSERT_EQ(KCommandRegistry::ForWidget(window.get()), &registry);
    window.reset();
    // The allocator soon hands the freed address to a new window.
    std::vector<std::unique_ptr<QWidget>> later;
    while (later.size() < 16 && (later.empty() || later.back().get() != address)) {
        later.push_back(std::make_unique<QWidget>());
    }
    for (const auto& widget : later) {
        EXPECT_EQ(KCommandRegistry::ForWidget(widget.get()), nullptr);
    }
}
