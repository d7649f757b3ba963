// The main frame on the offscreen platform: its bars, the active-connections
// list that follows the activated child frames, the idle tick, and closing,
// which keeps every window open when one save prompt is refused.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolTip>

#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "framework/status_bar.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "resources/resource_ids.h"
#include "shell/main_frame.h"
#include "shell/mdi_child_base_wnd.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

// A child frame that answers the closing walk and the list as told.
class KTestChild : public CMDIChildBaseWnd {
public:
    // The three arguments fix the stub's answers for its whole life: the caption the list shows,
    // whether the frame may stay in a saved session, and whether its save prompt is refused.
    KTestChild(const char16_t* caption, bool session, bool refuse)
        : m_caption(caption), m_session(session), m_refuse(refuse) {
    }
    // The counter goes up before the answer is given, so a refused prompt counts too. The tests
    // compare it with exactly 1, which would catch a closing walk that asks the same window twice.
    bool SaveModifiedScripts(bool) override {
        ++asked;
        return !m_refuse;
    }
    CString GetConnectionCaption() override {
        return m_caption;
    }
    bool CanSaveInSession() override {
        return m_session;
    }
    // Records the code carried in wParam of each WM_FRAME_COMMAND, and answers 0 to whatever
    // arrives without passing it to the base class, so the stub has no other reaction to messages.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_FRAME_COMMAND) {
            frame_commands.push_back(static_cast<int>(wParam));
        }
        return 0;
    }

    int asked = 0;
    // Codes stay in order of arrival and are never cleared, so comparing the whole vector also
    // shows a message that came twice or too early.
    std::vector<int> frame_commands;

private:
    CString m_caption;
    bool m_session;
    bool m_refuse;
};

// The widget of a child frame that fills two status panes, as a query
// window's view does.
class KPaneWidget : public QWidget, public ICommandTarget {
public:
    bool OnCommand(UINT) override {
        return false;
    }
    bool OnUpdateCommand(UINT, SCommandState&) override {
        return false;
    }
    // Claims two pane ids and returns false with the text untouched for the others. That false is
    // what leaves pane 33121 to the frame in the indicator test. The two blanks between line and
    // column belong to the text compared there.
    bool OnUpdatePane(UINT id, CString& text) override {
        if (id != 37150 && id != 59140) {
            return false;
        }
        text = id == 37150 ? CString(u"Ln: 2  Col: 5") : CString(u"OVR");
        return true;
    }
};

// The tip Qt shows over the widget when the mouse rests on it.
std::string ShownToolTip(QWidget& widget) {
    // Sending the help event straight to the widget replaces the hover delay, so no real mouse or
    // waiting is needed. The event carries the same point twice, in widget and in screen
    // coordinates.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &help);
    // QToolTip is one tip shared by the whole application, so its text is copied before the tip is
    // dismissed for the next widget.
    const std::string text = QToolTip::text().toStdString();
    QToolTip::hideText();
    return text;
}

// Gives each test its own shown frame over its own settings store in a temporary folder, so a
// placement saved by one test can't be found by the next.
class MainFrameTest : public ::testing::Test {
protected:
    // The store and the language texts are in place before the frame is built, because the frame
    // is created against both. A failed ASSERT here makes GoogleTest skip the test body, so the
    // bodies may use m_frame without checking it.
    void SetUp() override {
        m_store.emplace(m_folder.Root());
        LoadBuiltInLanguageText();
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MENU_MAINFRAME, CString(u"Tarvon")));
        ASSERT_TRUE(m_frame->Create());
        // The width of 900 is read back from the saved window placement in
        // AcceptedCloseClosesFramesOutsideTheSession; change both together.
        m_frame->resize(900, 600);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    // The reverse of SetUp: the frame goes while the settings store still exists, so nothing it
    // does on destruction falls outside the sandbox.
    void TearDown() override {
        m_frame.reset();
        m_store.reset();
    }

    // Opens a child the way most tests need it: shown, activated, and with the resulting events
    // already handled, so the connection list can be checked at once. The MDI area becomes the
    // owner; the returned pointer is only for looking at the child and dies with it.
    KTestChild* AddChild(const char16_t* caption, bool session, bool refuse) {
        auto* child = new KTestChild(caption, session, refuse);
        child->setWidget(new QWidget);
        m_frame->GetMdiArea().addSubWindow(child);
        child->show();
        m_frame->GetMdiArea().setActiveSubWindow(child);
        QApplication::processEvents();
        return child;
    }

    // Gives the captions in the frame's own list order and as UTF-8, so a failed comparison prints
    // readable text.
    std::vector<std::string> ListedCaptions() {
        std::vector<std::string> captions;
        for (CMDIChildBaseWnd* window : m_frame->GetConnectionWindows()) {
            captions.push_back(U8(window->GetConnectionCaption()));
        }
        return captions;
    }

    // Members are destroyed in reverse order of declaration, so the folder stands first in order
    // to outlive the store that is built on its root.
    STempFolder m_folder{"tw_mainframe_"};
    std::optional<SSettingsSandbox> m_store;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(MainFrameTest, CreatesBarsAndPanes) {
    ASSERT_NE(m_frame->GetToolBar(), nullptr);
    // Comparing addresses shows that the list box on the toolbar is the very object
    // GetConnectionList returns, not a second one of the same kind.
    EXPECT_EQ(m_frame->GetToolBar()->GetHostedControl(ID_ACTIVE_CONNECTIONS), &m_frame->GetConnectionList());
    EXPECT_NE(m_frame->GetToolBar()->GetHostedControl(ID_QUICK_FIND), nullptr);
    ASSERT_NE(m_frame->GetStatusBar(), nullptr);
    EXPECT_EQ(m_frame->GetStatusBar()->GetCount(), 8);
    m_frame->SetStatusText(u"Ready");
    EXPECT_EQ(U8(m_frame->GetStatusBar()->GetPaneText(0)), "Ready");
    // The timer is looked up by its object name, so that name is part of what the test fixes:
    // renaming it makes the lookup return null.
    auto* timer = m_frame->findChild<QTimer*>(u"IDLE_TIMER_ID"_qs);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), kIdleTimerPeriodMs);
}

TEST_F(MainFrameTest, ConnectionListFollowsActivation) {
    KTestChild* first = AddChild(u"alpha", true, false);
    KTestChild* second = AddChild(u"", true, false); // no caption: not listed, no current item
    // The newly active window isn't in the list, so the current item has to be cleared; keeping it
    // would go on showing alpha while another window is active.
    EXPECT_EQ(m_frame->GetConnectionList().currentIndex(), -1);
    KTestChild* third = AddChild(u"gamma", true, false);
    EXPECT_EQ(ListedCaptions(), (std::vector<std::string>{"alpha", "gamma"}));
    // Activating a listed window again only moves the current item.
    m_frame->GetMdiArea().setActiveSubWindow(first);
    QApplication::processEvents();
    EXPECT_EQ(ListedCaptions(), (std::vector<std::string>{"alpha", "gamma"}));
    // The list now holds alpha at 0 and gamma at 1. The window without a caption takes no index,
    // so list positions and window positions differ from here on.
    EXPECT_EQ(m_frame->GetConnectionList().currentIndex(), 0);

    // Next and previous step through every window in the order they were
    // opened, the one without a caption (an explorer, a compare window)
    // too, and go round at either end.
    EXPECT_TRUE(m_frame->GetCommandRegistry().QueryState(ID_PREV_CONNECTION_WINDOW).enabled);
    EXPECT_TRUE(m_frame->GetCommandRegistry().QueryState(ID_NEXT_CONNECTION_WINDOW).enabled);
    // With the first of three windows active, one step back wraps to the third. Its list index is
    // 1 and not 2, because the second window isn't listed.
    m_frame->OnPrevConnectionWindow();
    EXPECT_EQ(m_frame->GetMdiArea().activeSubWindow(), third) << "previous on the first goes to the last";
    EXPECT_EQ(m_frame->GetConnectionList().currentIndex(), 1);
    m_frame->OnNextConnectionWindow();
    EXPECT_EQ(m_frame->GetMdiArea().activeSubWindow(), first) << "next on the last goes to the first";
    // From here some steps go through the command registry instead of the methods, which also
    // tests that the ids are bound to them. The path is first, second, third, second, first, and
    // the current item ends at 0 again.
    EXPECT_TRUE(m_frame->GetCommandRegistry().Execute(ID_NEXT_CONNECTION_WINDOW));
    EXPECT_EQ(m_frame->GetMdiArea().activeSubWindow(), second);
    EXPECT_EQ(m_frame->GetConnectionList().currentIndex(), -1);
    EXPECT_TRUE(m_frame->GetCommandRegistry().Execute(ID_NEXT_CONNECTION_WINDOW));
    EXPECT_EQ(m_frame->GetMdiArea().activeSubWindow(), third);
    EXPECT_TRUE(m_frame->GetCommandRegistry().Execute(ID_PREV_CONNECTION_WINDOW));
    EXPECT_EQ(m_frame->GetMdiArea().activeSubWindow(), second);
    m_frame->OnPrevConnectionWindow();
    EXPECT_EQ(m_frame->GetConnectionList().currentIndex(), 0);

    // The idle tick reaches every listed window, in list order.
    m_frame->OnIdleTick();
    // Events are run before the recorded codes are read, so the check doesn't depend on whether
    // the frame sends its messages directly or posts them.
    QApplication::processEvents();
    EXPECT_EQ(first->frame_commands, (std::vector<int>{16}));
    EXPECT_EQ(third->frame_commands, (std::vector<int>{16}));
    // A change of the system's settings reaches them too (code 18).
    QEvent theme_change(QEvent::ThemeChange);
    QApplication::sendEvent(m_frame.get(), &theme_change);
    QApplication::processEvents();
    // The earlier 16 is still at the front, so the vector shows both that 18 arrived and that no
    // further tick or second notice came between.
    EXPECT_EQ(first->frame_commands, (std::vector<int>{16, 18}));

    // A window that goes leaves the list.
    delete third;
    EXPECT_EQ(ListedCaptions(), (std::vector<std::string>{"alpha"}));

    // The list draws the entry as the window says: default colours in bold.
    SComboItemInfo info;
    // The item data of entry 0 ties the display request to alpha, the one window left in the list.
    // GetItemDisplay fills the text and the style from it.
    info.item_data = m_frame->GetConnectionList().GetItemData(0);
    m_frame->GetItemDisplay(&info);
    // Has to be fatal: building a std::u16string from a null pointer in the next check would be
    // undefined behaviour.
    ASSERT_NE(info.text, nullptr);
    EXPECT_EQ(std::u16string(info.text), u"alpha");
    EXPECT_EQ(info.bold, 1);
}

// Two main frames in one process: a child frame tells the frame whose MDI
// area holds it when it is activated and when it goes, never the other one.
TEST_F(MainFrameTest, ChildFramesReachTheFrameThatHoldsThem) {
    // A local object, so it goes at the end of the test body, before TearDown drops the settings
    // store. Its child frame goes with its MDI area.
    CMainFrame other;
    ASSERT_TRUE(other.LoadFrame(IDR_MENU_MAINFRAME, CString(u"Other")));
    ASSERT_TRUE(other.Create());
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    KTestChild* mine = AddChild(u"alpha", true, false);
    EXPECT_EQ(ListedCaptions(), (std::vector<std::string>{"alpha"}));
    EXPECT_TRUE(other.GetConnectionWindows().empty());

    // AddChild works on m_frame alone, so its steps are repeated here for the second frame.
    auto* theirs = new KTestChild(u"beta", true, false);
    theirs->setWidget(new QWidget);
    other.GetMdiArea().addSubWindow(theirs);
    theirs->show();
    other.GetMdiArea().setActiveSubWindow(theirs);
    QApplication::processEvents();
    // Checked from both sides: beta has to turn up in its own frame's list, and alpha's list must
    // stay as it was.
    EXPECT_EQ(other.GetConnectionWindows(), (std::vector<CMDIChildBaseWnd*>{theirs}));
    EXPECT_EQ(ListedCaptions(), (std::vector<std::string>{"alpha"}));

    // Closed as the user closes it: the window goes later, and leaves the
    // list of its own frame.
    mine->close();
    // With no event loop running, processEvents leaves deferred deletions pending, so they are
    // asked for by type. After this line the pointer to the closed child is dangling and must not
    // be used.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ListedCaptions().empty());
    EXPECT_EQ(other.GetConnectionWindows(), (std::vector<CMDIChildBaseWnd*>{theirs}));
}

// A new child frame takes three quarters of the MDI area; the Window menu's
// commands tile, cascade and line up the minimised ones.
// The Window menu lists the open windows after its entries, numbered, the
// current one checked, each choosing its window; the list is made anew
// each time the menu opens.
TEST_F(MainFrameTest, WindowMenuListsTheOpenWindows) {
    // The Window menu is found by what it holds, the Cascade command, so the test doesn't depend
    // on its place in the menu bar. A menu bar entry without a popup yields null and is passed
    // over.
    CNewMenu* window_menu = nullptr;
    CNewMenu& menu = m_frame->GetFrameMenu();
    for (int position = 0; position < menu.GetMenuItemCount() && window_menu == nullptr; ++position) {
        CNewMenu* popup = menu.GetSubMenu(position);
        for (int item = 0; popup != nullptr && item < popup->GetMenuItemCount(); ++item) {
            if (popup->GetItemData(item)->m_command_id == static_cast<UINT>(ID_WINDOW_CASCADE)) {
                window_menu = popup;
            }
        }
    }
    ASSERT_NE(window_menu, nullptr);
    // Emitting aboutToShow by hand makes the frame rebuild the list without a popup on screen. Ids
    // from ID_WINDOW_LIST_FIRST upwards are taken as window entries, so the menu's fixed entries
    // have to lie below it; the first call, with no window open, checks that too.
    const auto listed = [&] {
        Q_EMIT window_menu->GetMenu()->aboutToShow();
        std::vector<std::string> texts;
        for (int item = 0; item < window_menu->GetMenuItemCount(); ++item) {
            const CNewMenuItemData* record = window_menu->GetItemData(item);
            if (record->m_command_id >= static_cast<UINT>(ID_WINDOW_LIST_FIRST)) {
                texts.push_back(record->m_action->text().toStdString());
            }
        }
        return texts;
    };
    EXPECT_TRUE(listed().empty());
    KTestChild* first = AddChild(u"alpha", true, false);
    first->setWindowTitle(u"first window"_qs);
    // Without a connection caption this window stays out of the connection list, yet the Window
    // menu has to show it, by its window title.
    KTestChild* second = AddChild(u"", true, false);
    second->setWindowTitle(u"explorer"_qs);
    const std::vector<std::string> texts = listed();
    ASSERT_EQ(texts.size(), 2u);
    // Number and title are searched for within the entry, which leaves open what other characters
    // the entry text holds, a mnemonic mark for example.
    EXPECT_NE(texts[0].find("1 first window"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("2 explorer"), std::string::npos) << texts[1];
    EXPECT_EQ(listed().size(), 2u) << "made anew, not appended again";
    KCommandRegistry& commands = m_frame->GetCommandRegistry();
    // Window commands count from zero while the shown numbers count from one: ID_WINDOW_LIST_FIRST
    // + 1 is the entry "2 explorer", active because it was opened last.
    EXPECT_TRUE(commands.QueryState(ID_WINDOW_LIST_FIRST + 1).checked);
    EXPECT_FALSE(commands.QueryState(ID_WINDOW_LIST_FIRST).checked);
    EXPECT_TRUE(commands.Execute(ID_WINDOW_LIST_FIRST));
    EXPECT_EQ(m_frame->GetMdiArea().activeSubWindow(), first);
}

TEST_F(MainFrameTest, WindowMenuArrangesTheChildFrames) {
    KCommandRegistry& commands = m_frame->GetCommandRegistry();
    EXPECT_FALSE(commands.QueryState(ID_WINDOW_CASCADE).enabled) << "nothing to arrange";
    std::vector<KTestChild*> children;
    for (const char16_t* caption : {u"a", u"b", u"c", u"d"}) {
        children.push_back(AddChild(caption, true, false));
    }
    // Child frames are placed in the coordinates of the viewport, so its size is the measure for
    // all expected rectangles, not the size of the MDI area widget.
    const QSize area = m_frame->GetMdiArea().viewport()->size();
    // Dividing a QSize rounds to the nearest integer where plain int division cuts off: a width of
    // 801 gives 2403 / 4 = 600.75, so 601 and not 600. Code that computes the default size has to
    // round the same way.
    EXPECT_EQ(children[0]->size(), area * 3 / 4);
    EXPECT_TRUE(commands.QueryState(ID_WINDOW_TILE_HORZ).enabled);
    const int w = area.width();
    const int h = area.height();
    struct SCase {
        const char* name;
        UINT command;
        int windows; // the first n children shown, the others hidden
        std::vector<QRect> rects;
    };
    // Horizontal tiling stacks full-width windows, vertical tiling sets them side by side, and
    // four windows fill two rows from left to right. The second part takes the odd pixel: a height
    // of 501 is split into 250 and 251, so no gap is left at the edge.
    const SCase kCases[] = {
        {"two_tiled_horizontally", ID_WINDOW_TILE_HORZ, 2, {QRect(0, 0, w, h / 2), QRect(0, h / 2, w, h - h / 2)}},
        {"two_tiled_vertically", ID_WINDOW_TILE_VERT, 2, {QRect(0, 0, w / 2, h), QRect(w / 2, 0, w - w / 2, h)}},
        {"four_in_a_grid",
         ID_WINDOW_TILE_HORZ,
         4,
         {QRect(0, 0, w / 2, h / 2), QRect(w / 2, 0, w - w / 2, h / 2), QRect(0, h / 2, w / 2, h - h / 2),
          QRect(w / 2, h / 2, w - w / 2, h - h / 2)}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (int index = 0; index < 4; ++index) {
            // Hidden children must take no tile: with two of four shown, each still gets half of
            // the area. The last case shows all four, which is the state the cascade below starts
            // from.
            children[static_cast<size_t>(index)]->setVisible(index < c.windows);
        }
        // A maximised child would cover the others and ignore its tile, so the command has to
        // restore it first. One is maximised before each case to force that path.
        children[0]->showMaximized();
        QApplication::processEvents();
        ASSERT_TRUE(commands.Execute(c.command));
        QApplication::processEvents();
        for (int index = 0; index < c.windows; ++index) {
            EXPECT_FALSE(children[static_cast<size_t>(index)]->isMaximized());
            EXPECT_EQ(children[static_cast<size_t>(index)]->geometry(), c.rects[static_cast<size_t>(index)]) << index;
        }
    }

    // Cascade: each window at its default size, a step lower and further
    // right than the one before; the active one last, on top.
    m_frame->GetMdiArea().setActiveSubWindow(children[0]);
    ASSERT_TRUE(commands.Execute(ID_WINDOW_CASCADE));
    QApplication::processEvents();
    // The step is measured between two neighbours instead of being fixed in the test. The first
    // child is active and goes last, so the order is 1, 2, 3, 0; with a step of 25 the last window
    // would stand at (75, 75).
    const int step = children[2]->x() - children[1]->x();
    EXPECT_GT(step, 0);
    for (const KTestChild* child : children) {
        EXPECT_EQ(child->size(), area * 3 / 4);
    }
    EXPECT_EQ(children[1]->pos(), QPoint(0, 0));
    EXPECT_EQ(children[3]->pos(), QPoint(2 * step, 2 * step));
    EXPECT_EQ(children[0]->pos(), QPoint(3 * step, 3 * step));
    EXPECT_EQ(m_frame->GetMdiArea().activeSubWindow(), children[0]);

    // Arrange Icons: the minimised windows along the bottom, left to right.
    children[1]->showMinimized();
    children[2]->showMinimized();
    // Pulls one minimised window off the bottom edge, so the check below can't pass merely because
    // it was already lying in the right place.
    children[1]->move(100, 50);
    QApplication::processEvents();
    ASSERT_TRUE(commands.Execute(ID_WINDOW_ARRANGE));
    EXPECT_EQ(children[1]->geometry().topLeft(), QPoint(0, h - children[1]->height()));
    EXPECT_EQ(children[2]->geometry().topLeft(), QPoint(children[1]->width(), h - children[2]->height()));
}

TEST_F(MainFrameTest, RefusedSavePromptKeepsEveryWindowOpen) {
    // The first frame cannot be kept in a session; the second refuses its
    // save prompt. Nothing may close, the first frame included.
    QPointer<KTestChild> plain = AddChild(u"plain", /*session=*/false, /*refuse=*/false);
    // QPointer turns null when its object is deleted, so the checks below can tell a closed window
    // from an open one without touching freed memory.
    QPointer<KTestChild> refusing = AddChild(u"refusing", /*session=*/true, /*refuse=*/true);
    EXPECT_FALSE(m_frame->close());
    QApplication::processEvents();
    // Carries out any deletion that is still pending, so a window wrongly closed during the walk
    // would really be gone before the checks.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(refusing.isNull());
    EXPECT_TRUE(plain->isVisible());
    EXPECT_TRUE(refusing->isVisible());
    EXPECT_EQ(refusing->asked, 1);
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_EQ(m_frame->GetMdiArea().subWindowList().size(), 2);
    WINDOWPLACEMENT placement;
    EXPECT_FALSE(RestoreMainFramePlacement(placement)) << "a refused close saves nothing";
}

TEST_F(MainFrameTest, AcceptedCloseClosesFramesOutsideTheSession) {
    QPointer<KTestChild> plain = AddChild(u"plain", /*session=*/false, /*refuse=*/false);
    QPointer<KTestChild> session = AddChild(u"session", /*session=*/true, /*refuse=*/false);
    EXPECT_TRUE(m_frame->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome counts as closed: the child already deleted, or hidden and waiting for its
    // deletion.
    EXPECT_TRUE(plain.isNull() || !plain->isVisible());
    ASSERT_FALSE(session.isNull());
    // Being able to stay in a session doesn't spare a window its save prompt; it is asked once and
    // its object is still there afterwards.
    EXPECT_EQ(session->asked, 1);
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(RestoreMainFramePlacement(placement));
    EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, 900);
}

TEST(CloseChildFrames, RefusalSkipsRestOfItsGroupOnly) {
    std::vector<int> asked;
    // Builds the save question of one window. The id and the reply are copied because the returned
    // lambda outlives this call, while the shared log is held by reference and therefore has to be
    // declared before the entries.
    auto answer = [&asked](int id, bool agree) {
        return [&asked, id, agree](bool) {
            asked.push_back(id);
            return agree;
        };
    };
    QWidget a;
    QWidget b;
    QWidget c;
    QWidget d;
    const std::vector<SChildCloseEntry> entries = {
        {&a, 0, true, answer(1, false)},
        {&b, 0, true, answer(2, true)}, // same group as the refusal: not asked
        {&c, 1, true, answer(3, true)}, // a later group is still asked
        {&d, 1, false, nullptr},
    };
    // This is the one window that is shown, since its staying visible is the proof that a refusal
    // closes nothing. Its entry has a null question, which must not be called.
    d.show();
    bool saved = false;
    EXPECT_FALSE(CloseChildFrames(entries, false, /*session_command=*/true, [&saved] {
        saved = true;
        return ESessionSave::kSaved;
    }));
    // Window 1 refuses, so 2 in the same group is skipped; group 1 starts afresh and 3 is asked.
    // The result is still false, and the session callback must not run after a refusal.
    EXPECT_EQ(asked, (std::vector<int>{1, 3}));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(d.isVisible());
}

TEST_F(MainFrameTest, IndicatorPanesFollowTheActiveWindowOnIdle) {
    CNewStatusBar& bar = *m_frame->GetStatusBar();
    const int position = bar.CommandToIndex(37150);
    const int overwrite = bar.CommandToIndex(59140);
    const int sum = bar.CommandToIndex(33121);
    // Old text is put into a pane that KPaneWidget doesn't answer for. If the frame merely skipped
    // unanswered panes, "stale" would remain.
    bar.SetPaneText(sum, CString(u"stale"));

    // Built by hand because AddChild gives its child a plain QWidget, which couldn't answer for
    // the panes.
    auto* child = new KTestChild(u"one", true, false);
    child->setWidget(new KPaneWidget);
    m_frame->GetMdiArea().addSubWindow(child);
    child->show();
    m_frame->GetMdiArea().setActiveSubWindow(child);
    // The wait keeps events running until the idle update has come round. The other two panes are
    // read straight afterwards without a wait, so one update has to settle all of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return U8(bar.GetPaneText(position)) == "Ln: 2  Col: 5"; }))
        << "the idle update never filled the pane";
    EXPECT_EQ(U8(bar.GetPaneText(overwrite)), "OVR");
    EXPECT_EQ(U8(bar.GetPaneText(sum)), "") << "a pane no window fills is emptied by the frame";

    // With no active window every pane is empty again.
    delete child;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.GetPaneText(position).IsEmpty(); }));
    EXPECT_TRUE(bar.GetPaneText(overwrite).IsEmpty());
}

TEST_F(MainFrameTest, HighlightedMenuItemShowsItsPromptUntilTheMenuCloses) {
    m_frame->SetStatusText(u"Ready");
    // The registry hands out the same action that the File menu shows, which is what lets the
    // popup accept it as its active entry below.
    QAction* new_connection = m_frame->GetCommandRegistry().FindAction(ID_NEW_CONNECTION);
    ASSERT_NE(new_connection, nullptr);
    CNewMenu* file_menu = m_frame->GetFrameMenu().GetSubMenu(0);
    ASSERT_NE(file_menu, nullptr);
    QMenu& popup = *file_menu->GetMenu();
    // QMenu::popup returns at once, while exec would block the test until the menu closes.
    popup.popup(m_frame->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));

    popup.setActiveAction(new_connection);
    // The prompt is the status bar's temporary message and not the text of pane 0. The idle text
    // is therefore kept underneath and needs no restoring when the message is cleared.
    EXPECT_EQ(m_frame->GetStatusBar()->currentMessage().toStdString(), "Open a new connection to a server");
    popup.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->GetStatusBar()->currentMessage().isEmpty(); }));
    EXPECT_EQ(U8(m_frame->GetStatusBar()->GetPaneText(0)), "Ready") << "the idle text is back";
}

TEST_F(MainFrameTest, PromptsComeFromTheKeysOfToolbarsAndMenus) {
    struct SCase {
        const char* name;
        UINT id;
        std::string prompt;
    };
    // The cases cover a text with a prompt of its own, one whose last part serves as both tip and
    // prompt, and an id that no text describes, which must give an empty string and not a failure.
    const SCase cases[] = {
        {"toolbar_key_with_status_text", ID_NEW_CONNECTION, "Open a new connection to a server"},
        {"menu_only_key_without_status_text", ID_CLOSE_SESSION, "Close Session"},
        {"no_description_names_it", 4711, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(CMainFrame::GetMessageString(c.id)), c.prompt);
    }
}

TEST_F(MainFrameTest, ToolbarTipsCarryTheCommandsShortcut) {
    CNewToolBar& bar = *m_frame->GetToolBar();
    struct SCase {
        const char* name;
        UINT id;
        std::string tip;
    };
    // The expected tip is the command's short name, followed by its key in brackets if it has one;
    // without a key there must be no empty brackets.
    const SCase cases[] = {
        {"with_key", ID_TEMPLATES, "Templates (Ctrl+Shift+Insert)"},
        {"without_key", ID_SAVE_SESSION, "Save Session"},
        {"menu_key_with_three_parts", ID_NEW_CONNECTION, "New Connection (Ctrl+Q)"},
        {"hosted_control", ID_ACTIVE_CONNECTIONS, "Active Connections"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* widget = bar.FindButton(c.id);
        // Controls such as the connection list sit on the toolbar without being buttons, so the
        // button search finds nothing for them and the hosted control is taken instead.
        if (widget == nullptr) {
            widget = bar.GetHostedControl(c.id);
        }
        ASSERT_NE(widget, nullptr);
        // The tip is checked twice, once as Qt shows it and once as the frame computes it, so the
        // toolbar can't drift away from GetToolTipText.
        EXPECT_EQ(ShownToolTip(*widget), c.tip);
        EXPECT_EQ(U8(CMainFrame::GetToolTipText(c.id)), c.tip);
    }
}

TEST(MainFrameTexts, PromptAndToolTipRules) {
    struct SCase {
        const char* name;
        const char16_t* text;
        const char* prompt;
        const char* tip;
    };
    // Texts are split at the bars and trimmed: the prompt is the last part, the tip the second.
    // With two parts both are the same; without a bar the whole text is the tip and there is no
    // prompt. A bar in first place doesn't separate anything and stays in the tip.
    const SCase cases[] = {
        {"three_parts", u"&New... | New Connection | Open a connection ", "Open a connection", "New Connection"},
        {"no_bar", u"Plain text", "", "Plain text"},
        {"bar_first", u"|Tip only", "", "|Tip only"},
        {"two_parts", u"Caption | Tip", "Tip", "Tip"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(CMainFrame::MessagePromptOf(c.text)), c.prompt);
        // With 0 for the command the expected tips carry no shortcut, which leaves the splitting
        // rule alone to be tested.
        EXPECT_EQ(U8(CMainFrame::ToolTipOf(c.text, 0)), c.tip);
    }
}

} // namespace
