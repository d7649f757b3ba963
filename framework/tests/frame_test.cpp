/*
 * Checks how commands travel through an MDI frame, from the active view by way of the child frame,
 * main frame and document to the application, and how frames and document templates load their
 * menus. Recording targets stand at each stop: they claim the ids in their set and log what they
 * ran, so a test can see who got a command. The routing tests activate a child, then click a
 * toolbar button or call the registry directly. The menu tests build plain frames without that
 * fixture.
 */
#include "framework/new_frame.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "framework/new_toolbar.h"

namespace {

constexpr UINT kExecute = 32601;
constexpr UINT kPrint = 57607;
constexpr UINT kOptions = 32799;
constexpr UINT kAbout = 57664;

// A node of the chain that claims the commands it is given and records
// what reached it.
struct KRecorder : ICommandTarget {
    // The same set answers both the query and the run, so a command shown as enabled is also one
    // this node will run.
    std::set<UINT> handles;
    std::vector<UINT> ran;

    bool OnCommand(UINT id) override {
        if (handles.count(id) == 0) {
            return false;
        }
        ran.push_back(id);
        return true;
    }
    bool OnUpdateCommand(UINT id, SCommandState& state) override {
        if (handles.count(id) == 0) {
            return false;
        }
        state.enabled = true;
        return true;
    }
};

// The widget is its own command target, in contrast to the holder view further down, which hands
// out a separate object.
class KView : public QPlainTextEdit, public KRecorder {};

// A child frame holding one view.
class KChildFrame : public QWidget, public KRecorder {
public:
    KView* view = new KView;
    KChildFrame() {
        view->setParent(this);
        // Views claim just kExecute by default, so kPrint, kOptions and kAbout pass them by.
        view->handles = {kExecute};
    }
};

// Both overrides answer from the recorder alone and do not call the base class, so the main
// frame's stop in the chain claims exactly what a test puts into own.handles.
class KMainFrame : public CNewMDIFrameWnd {
public:
    KRecorder own;
    bool OnCommand(UINT id) override {
        return own.OnCommand(id);
    }
    bool OnUpdateCommand(UINT id, SCommandState& state) override {
        return own.OnUpdateCommand(id, state);
    }
};

struct FrameFixture {
    KMainFrame frame;
    KChildFrame* first = new KChildFrame;
    KChildFrame* second = new KChildFrame;
    KRecorder document;
    KRecorder application;
    CNewToolBar* bar = new CNewToolBar;

    FrameFixture() {
        // Asked for through a function, so the document is looked up when the provider is called,
        // not fixed here.
        frame.SetDocumentProvider([this] { return &document; });
        frame.SetApplicationTarget(&application);
        frame.EnableDocking();
        frame.GetMdiArea().addSubWindow(first);
        frame.GetMdiArea().addSubWindow(second);
        bar->SetCommandRegistry(&frame.GetCommandRegistry());
        SToolBarDescription description;
        CString error;
        EXPECT_TRUE(
            ParseToolBarDescription("32601 Execute\n57607 Print\n32799 Options\n57664 About\n", description, error));
        bar->SetButtons(description);
        frame.addToolBar(bar);
        frame.resize(800, 600);
        frame.show();
        frame.activateWindow();
        // Focus takes effect only in an active window, and the tests rely on focus to choose the
        // view.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    }

    void Activate(KChildFrame* child) {
        for (QMdiSubWindow* window : frame.GetMdiArea().subWindowList()) {
            // The area wraps each child in a QMdiSubWindow and activates by that wrapper, so the
            // wrapper holding this child has to be found first.
            if (window->widget() == child) {
                frame.GetMdiArea().setActiveSubWindow(window);
            }
        }
        child->view->setFocus();
        QApplication::processEvents();
    }
    void Click(UINT id) {
        // A disabled button ignores the mouse, so the enabled states are brought up to date with
        // the current chain before the click.
        frame.GetCommandRegistry().UpdateActions();
        QTest::mouseClick(bar->FindButton(id), Qt::LeftButton);
    }
};

} // namespace

TEST(FrameTest, ToolbarCommandReachesTheActiveView) {
    FrameFixture fixture;
    fixture.Activate(fixture.second);
    fixture.Click(kExecute);
    EXPECT_EQ(fixture.second->view->ran, std::vector<UINT>{kExecute});
    EXPECT_TRUE(fixture.first->view->ran.empty());

    fixture.Activate(fixture.first);
    fixture.Click(kExecute);
    EXPECT_EQ(fixture.first->view->ran, std::vector<UINT>{kExecute});
    // Still the one entry from the first click: the second click did not reach the view that is no
    // longer active.
    EXPECT_EQ(fixture.second->view->ran.size(), 1u);
}

TEST(FrameTest, CommandsTheViewLeavesGoToChildFrameFrameDocumentApplication) {
    FrameFixture fixture;
    fixture.Activate(fixture.first);
    // The nodes after the view, in routing order.
    KRecorder* chain[] = {fixture.first, &fixture.frame.own, &fixture.document, &fixture.application};
    KRecorder* views[] = {fixture.first->view, fixture.second->view};
    const struct {
        const char* name;
        // Index into chain of the first node that claims the id; nodes before it do not have the
        // id in their set.
        size_t claimer;
        UINT id;
    } cases[] = {
        {"child_frame", 0, kPrint},
        {"main_frame", 1, kOptions},
        {"document", 2, kAbout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every later node claims it too, but the first one wins.
        for (size_t node = c.claimer; node < std::size(chain); ++node) {
            // For main_frame, claimer is 1, so nodes 1 to 3 get kOptions while the child frame,
            // node 0, does not. Ids stay in the sets after each case.
            chain[node]->handles.insert(c.id);
        }
        fixture.Click(c.id);
        // Each node is first claimer in just one case, so its whole log is that single id, even
        // though the logs are not cleared between cases.
        EXPECT_EQ(chain[c.claimer]->ran, std::vector<UINT>{c.id});
        for (KRecorder* view : views) {
            EXPECT_TRUE(std::find(view->ran.begin(), view->ran.end(), c.id) == view->ran.end());
        }
    }
    // The application claimed all three ids but came last each time, so it has run nothing so far.
    EXPECT_TRUE(fixture.application.ran.empty());
    // With the three nodes before it emptied, the application is the only one left that claims
    // kAbout.
    fixture.frame.own.handles.clear();
    fixture.document.handles.clear();
    fixture.first->handles.clear();
    EXPECT_TRUE(fixture.frame.GetCommandRegistry().Execute(kAbout));
    EXPECT_EQ(fixture.application.ran, std::vector<UINT>{kAbout});
}

TEST(FrameTest, ViewThatHoldsItsTargetIsTheChainsFirstNode) {
    // A view whose commands an object it holds answers, as the text views do.
    struct KHolderView : QPlainTextEdit, ICommandTargetHolder {
        KRecorder target;
        ICommandTarget& GetCommandTarget() override {
            return target;
        }
    };
    FrameFixture fixture;
    auto* holder = new KHolderView;
    holder->setParent(fixture.first);
    holder->show();
    holder->target.handles = {kPrint};
    fixture.first->handles = {kPrint};
    fixture.Activate(fixture.first);
    // Activate gives the focus to the child frame's own KView, so the holder must take it
    // afterwards to become the chain's first node.
    holder->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(fixture.frame.GetCommandRegistry().QueryState(kPrint).enabled);
    EXPECT_TRUE(fixture.frame.GetCommandRegistry().Execute(kPrint));
    EXPECT_EQ(holder->target.ran, std::vector<UINT>{kPrint});
    // The child frame claims kPrint as well, so its empty log shows that the held target was asked
    // first.
    EXPECT_TRUE(fixture.first->ran.empty());

    // What the held target does not claim goes on to the child frame; what
    // no node claims is disabled.
    holder->target.handles.clear();
    EXPECT_TRUE(fixture.frame.GetCommandRegistry().Execute(kPrint));
    EXPECT_EQ(fixture.first->ran, std::vector<UINT>{kPrint});
    fixture.first->handles.clear();
    EXPECT_FALSE(fixture.frame.GetCommandRegistry().QueryState(kPrint).enabled);
    EXPECT_FALSE(fixture.frame.GetCommandRegistry().Execute(kPrint));
}

TEST(FrameTest, FrameAndTemplatesLoadTheirMenus) {
    CNewFrameWnd frame;
    // A failed load leaves the frame without a menu, and the same frame can still load a valid one
    // afterwards.
    EXPECT_FALSE(frame.LoadFrame(4711, u"Tarvon"));
    EXPECT_EQ(frame.GetFrameMenu().GetMenu(), nullptr);
    ASSERT_TRUE(frame.LoadFrame(128, u"Tarvon"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Tarvon"));
    auto* bar = dynamic_cast<CNewMenuBar*>(frame.menuWidget());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetNewMenu(), &frame.GetFrameMenu());
    EXPECT_FALSE(bar->actions().isEmpty());
    // The menu's commands are the frame registry's actions.
    EXPECT_EQ(frame.GetFrameMenu().GetCommandRegistry(), &frame.GetCommandRegistry());

    CNewMultiDocTemplate editor(129, u"Editor", &frame.GetCommandRegistry());
    EXPECT_EQ(editor.GetKey(), CString(u"Editor"));
    EXPECT_EQ(editor.GetResourceId(), 129u);
    ASSERT_NE(editor.GetSharedMenu(), nullptr);
    EXPECT_GT(editor.GetSharedMenu()->GetMenuItemCount(), 0);
    // A template with an unknown menu id can still be constructed; callers have to expect a null
    // shared menu.
    CNewMultiDocTemplate missing(4711, u"Nothing", &frame.GetCommandRegistry());
    EXPECT_EQ(missing.GetSharedMenu(), nullptr);
}

// Each frame's menu runs through its own frame: a frame that loaded its
// menu first does not take over the menus of frames made after it.
TEST(FrameTest, EveryFramesMenuShowsItsOwnRegistrysActions) {
    CNewFrameWnd first;
    ASSERT_TRUE(first.LoadFrame(128, u"First"));
    CNewFrameWnd second;
    ASSERT_TRUE(second.LoadFrame(128, u"Second"));
    // Checked only once both frames are loaded, so an effect of the second load on the first
    // frame's menu would show as well.
    for (CNewFrameWnd* frame : {&first, &second}) {
        SCOPED_TRACE(frame->windowTitle().toStdString());
        const CNewMenuItemData* item = frame->GetFrameMenu().GetSubMenu(0)->GetItemData(0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_action, frame->GetCommandRegistry().FindAction(item->m_command_id));
    }
}
