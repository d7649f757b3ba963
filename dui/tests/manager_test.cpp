// The paint manager in a real host widget on the offscreen platform: hot
// tracking and capture, timers and their ids, focus, tooltips, the
// click-outside watch, and button clicks, driven by Qt's own input events.

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dui/buttons.h"
#include "dui/container.h"
#include "dui/host_wnd.h"
#include "foundation/gui/ui_resources.h"

namespace {

// Records the events it gets as "name:type" (and the sender's name for
// leave events).
class KRecorder : public CControlUI {
public:
    // The log belongs to the caller. Recorders that share one write into a single sequence, which
    // lets a test check the order of events across controls.
    KRecorder(const char16_t* name, std::vector<std::string>* log) : CControlUI(nullptr), m_log(log) {
        SetName(name);
        // Makes the recorder reachable by the tab order, which the focus test needs.
        m_flags |= UIFLAG_TABSTOP;
    }
    // Writes mouse, timer and focus events to the log and then passes every event on to the base
    // class. "A:9>B" is A left for B, "B:10>-" is B entered with no sender, "B:8" a move, and
    // "A:23=7" a timer on A with id 7.
    void Event(TEventUI& event) override {
        if (event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE ||
            event.Type == UIEVENT_TIMER || event.Type == UIEVENT_FOCUS) {
            std::string entry =
                QString::fromUtf16(GetName().GetString()).toStdString() + ":" + std::to_string(event.Type);
            if (event.Type == UIEVENT_MOUSELEAVE || event.Type == UIEVENT_MOUSEENTER) {
                // The sender can be null, for example when the pointer goes to a place with no
                // control; that is logged as "-".
                entry += event.pSender != nullptr
                             ? ">" + QString::fromUtf16(event.pSender->GetName().GetString()).toStdString()
                             : ">-";
            }
            if (event.Type == UIEVENT_TIMER || event.Type == UIEVENT_FOCUS) {
                entry += "=" + std::to_string(event.wParam);
            }
            m_log->push_back(entry);
        }
        // Stands in for a control that holds the mouse while pressed. The manager is steered by
        // the state flag alone.
        if (event.Type == UIEVENT_BUTTONDOWN && capture_on_press) {
            m_state |= UISTATE_CAPTURED;
        }
        // Clears the flag on any release, whether or not it was set on the press.
        if (event.Type == UIEVENT_BUTTONUP) {
            m_state &= ~UISTATE_CAPTURED;
        }
        CControlUI::Event(event);
    }
    // Off by default, so a press on a plain recorder leaves tracking as it is. Set it before the
    // press.
    bool capture_on_press = false;

private:
    std::vector<std::string>* m_log;
};

class KNotifyLog : public INotifyListenerUI {
public:
    // Records the code and the sending control under the same index. The sender is a bare pointer
    // and says nothing about whether the control still exists.
    void OnNotify(const TNotifyUI& msg) override {
        codes.push_back(msg.code);
        senders.push_back(msg.pSender);
    }
    std::vector<int> codes;
    std::vector<CControlUI*> senders;
};

// A host with a row of controls 100 pixels wide each.
class ManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitUiFonts();
    }
    // The row is attached while still empty; tests add their controls to it and then call Show.
    void SetUp() override {
        ASSERT_NE(m_host.CreateHost(400, 60), nullptr);
        m_row = new CHorizontalLayoutUI(nullptr);
        m_host.GetManager().AttachRoot(m_row);
        m_host.GetManager().AddNotifier(&m_notes);
    }
    // Adds a recorder 100 pixels wide at the end of the row. The first covers x from 0 to 99 and
    // the second 100 to 199, so 50 hits the first, 150 the second, and 350 neither.
    KRecorder* AddRecorder(const char16_t* name) {
        auto* control = new KRecorder(name, &m_log);
        control->SetFixedWidth(100);
        m_row->Add(control);
        return control;
    }
    // Call it after the controls are added and before any input, since the layout it runs gives
    // them their positions.
    void Show() {
        m_host.GetHWND()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.GetHWND()));
        m_host.GetManager().UpdateLayout();
        // Drops the events caused by showing the window, such as focus, so that tests compare only
        // what they trigger.
        m_log.clear();
    }
    QWidget* Widget() {
        return m_host.GetHWND();
    }
    // For messages that a test wants at an exact moment, such as timer ticks, hover and loss of
    // focus, without waiting for the platform to produce them.
    bool Send(UINT message, WPARAM wParam, LPARAM lParam) {
        LRESULT result = 0;
        return m_host.GetManager().MessageHandler(message, wParam, lParam, result);
    }

    CUiHostWnd m_host;
    CHorizontalLayoutUI* m_row = nullptr;
    std::vector<std::string> m_log;
    KNotifyLog m_notes;
};

TEST_F(ManagerTest, MovingFromOneControlToAnotherSendsLeaveEnterMove) {
    AddRecorder(u"A");
    AddRecorder(u"B");
    Show();
    QTest::mouseMove(Widget(), QPoint(50, 20));
    QTest::mouseMove(Widget(), QPoint(150, 20));
    // The first move enters A with no control before it. The second tells A where the pointer went
    // before B is entered, and the move itself comes last. The enter event has no sender even
    // though A was left.
    const std::vector<std::string> expected = {"A:10>-", "A:8", "A:9>B", "B:10>-", "B:8"};
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(m_host.GetManager().GetHot()->GetName().View(), u"B");
    // The position is kept in the host's client coordinates, as the mouse events give it.
    EXPECT_EQ(m_host.GetManager().GetLastMousePos().x, 150);

    m_log.clear();
    // The two recorders end at x = 200, so 350 is over the bare row.
    QTest::mouseMove(Widget(), QPoint(350, 20));
    const std::vector<std::string> leaving = {"B:9>-"};
    EXPECT_EQ(m_log, leaving) << "no control under the point: leave only";
}

TEST_F(ManagerTest, ACapturedControlGetsMovesOutsideAndNoEnterOrLeave) {
    KRecorder* holder = AddRecorder(u"A");
    AddRecorder(u"B");
    holder->capture_on_press = true;
    Show();
    QTest::mouseMove(Widget(), QPoint(50, 20));
    QTest::mousePress(Widget(), Qt::LeftButton, {}, QPoint(50, 20));
    // Discards the enter and move from before the capture.
    m_log.clear();
    QTest::mouseMove(Widget(), QPoint(150, 20));
    QTest::mouseMove(Widget(), QPoint(390, 50));
    // Both moves go to A, the first although it is over B and the second over no control. B hears
    // nothing.
    const std::vector<std::string> expected = {"A:8", "A:8"};
    EXPECT_EQ(m_log, expected);
    // Released far outside A; the release still reaches A as the holder and clears its captured
    // flag.
    QTest::mouseRelease(Widget(), Qt::LeftButton, {}, QPoint(390, 50));
    m_log.clear();
    QTest::mouseMove(Widget(), QPoint(150, 20));
    // A is the one left here, not "nothing", so it stayed the hot control throughout the capture
    // and the release.
    const std::vector<std::string> after = {"A:9>B", "B:10>-", "B:8"};
    EXPECT_EQ(m_log, after) << "released: tracking resumes";
}

TEST_F(ManagerTest, TimerIdsStartAt17AndLiveTimersNeverShareOne) {
    KRecorder* first = AddRecorder(u"A");
    KRecorder* second = AddRecorder(u"B");
    CPaintManagerUI& manager = m_host.GetManager();
    // Both controls use their own id 7. The manager gives each timer a separate window id and maps
    // it back to the control and its id.
    ASSERT_TRUE(manager.SetTimer(first, 7, 100));
    ASSERT_TRUE(manager.SetTimer(second, 7, 100));
    EXPECT_EQ(manager.GetWindowTimerId(first, 7), 17u);
    EXPECT_EQ(manager.GetWindowTimerId(second, 7), 18u);

    // 300 more short-lived timers go round the ids past 17 and 18.
    std::set<UINT> seen;
    // Not part of the row and on the stack, so its timer has to be killed in every round before it
    // goes out of scope.
    KRecorder passer(u"C", &m_log);
    // 300 rounds are more than the 253 free ids, so the sequence is sure to come round and has to
    // step over 17 and 18.
    for (int round = 0; round < 300; ++round) {
        ASSERT_TRUE(manager.SetTimer(&passer, 1, 10));
        // Asked while the timer is alive; the kill below frees the id again.
        const UINT id = manager.GetWindowTimerId(&passer, 1);
        EXPECT_NE(id, 17u);
        EXPECT_NE(id, 18u);
        seen.insert(id);
        ASSERT_TRUE(manager.KillTimer(&passer, 1));
    }
    // 0 is a valid window id here and must not be read as "no timer".
    EXPECT_TRUE(seen.count(0) == 1) << "the ids wrap through 0";
    // 253 ids seen plus the two in use make 255 in all.
    EXPECT_EQ(seen.size(), 253u) << "every id but the two in use";

    // Killing one timer leaves the other ticking.
    ASSERT_TRUE(manager.KillTimer(second, 0));
    // The kill with id 0 ended the timer that was set with id 7, so 0 covers the control's timers
    // whatever their id. With none left the second call reports false.
    EXPECT_FALSE(manager.KillTimer(second, 0));
    m_log.clear();
    // Ticks for both window ids. 17 reaches A with its own id 7 in wParam; 18 was freed above, so
    // its tick goes to no control.
    Send(WM_TIMER, 17, 0);
    Send(WM_TIMER, 18, 0);
    const std::vector<std::string> expected = {"A:23=7"};
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(manager.GetTimerCount(), 1);

    // A released control takes its timers with it.
    m_row->Remove(first);
    // Without this a later tick would be sent to a control that has left the tree.
    EXPECT_EQ(manager.GetTimerCount(), 0);
}

TEST_F(ManagerTest, FocusMovesThroughTabStopsAndStaysWhenAChildWidgetTakesIt) {
    KRecorder* first = AddRecorder(u"A");
    KRecorder* second = AddRecorder(u"B");
    // Attaches the same row again, now that it holds tab stops; SetUp attached it empty.
    m_host.GetManager().AttachRoot(m_row);
    Show();
    CPaintManagerUI& manager = m_host.GetManager();
    EXPECT_EQ(manager.GetFocus(), first) << "the first tab stop has the focus";
    // Null asks for the stop after the focused one. There are two, so the second call comes back
    // to the first.
    manager.SetNextTabControl(nullptr);
    EXPECT_EQ(manager.GetFocus(), second);
    manager.SetNextTabControl(nullptr);
    EXPECT_EQ(manager.GetFocus(), first) << "round to the first";

    QWidget child(Widget());
    // In this message wParam names the window that gets the focus, here a widget pointer. Because
    // it is a child of the host, the manager keeps its focused control.
    Send(WM_KILLFOCUS, reinterpret_cast<WPARAM>(&child), 0);
    EXPECT_EQ(manager.GetFocus(), first) << "a child window of the host keeps the focus";
    // No parent, so this one counts as a foreign window and the focused control is cleared.
    QWidget other;
    Send(WM_KILLFOCUS, reinterpret_cast<WPARAM>(&other), 0);
    EXPECT_EQ(manager.GetFocus(), nullptr);
    EXPECT_TRUE(first->IsFocused() == false);
    // Covers everything recorded since SetUp, including the focus changes made above.
    for (int code : m_notes.codes) {
        EXPECT_NE(code, UINOTIFY_FOCUS) << "focus notifications are never delivered";
    }

    // The focus is already empty at this point, so the check shows that neither the disabled
    // control nor its parent takes it.
    second->SetEnabled(false);
    second->SetFocus();
    EXPECT_EQ(manager.GetFocus(), nullptr) << "a disabled control passes the request to its parent";
}

TEST_F(ManagerTest, HoverShowsTheControlsToolTip) {
    KRecorder* tipped = AddRecorder(u"A");
    AddRecorder(u"B");
    tipped->SetToolTip(u"On element and very long text here to display");
    Show();
    // The real move makes A the hot control first; the hover message is then sent by hand, so the
    // test need not wait for a hover delay.
    QTest::mouseMove(Widget(), QPoint(20, 20));
    EXPECT_TRUE(Send(WM_MOUSEHOVER, 0, MakeLParam(20, 20)));
    EXPECT_EQ(m_host.GetManager().GetShownToolTip().View(), u"On element and very long text here to display");
    QTest::mouseMove(Widget(), QPoint(150, 20));
    EXPECT_TRUE(m_host.GetManager().GetShownToolTip().IsEmpty()) << "leaving the control hides it";
    // 390 is past both recorders, so the message is reported as not handled.
    EXPECT_FALSE(Send(WM_MOUSEHOVER, 0, MakeLParam(390, 20))) << "nothing under the point";
}

TEST_F(ManagerTest, AButtonClicksOnlyWhenReleasedInside) {
    auto* button = new CButtonUI(nullptr);
    button->SetFixedWidth(100);
    button->SetText(u"Press");
    m_row->Add(button);
    Show();
    // One press at (50, 20) inside the button, which covers x from 0 to 99, followed by a drag and
    // a release.
    struct SCase {
        const char* name;
        std::vector<QPoint> path; // moves with the button held
        QPoint release;
        int clicks;
    };
    // Only the place of the release decides. Leaving the button in the third case does not cancel
    // the click, because the pointer is back inside at (60, 15).
    const SCase cases[] = {
        {"released_inside", {}, QPoint(50, 20), 1},
        {"dragged_out_released_outside", {QPoint(250, 20)}, QPoint(250, 20), 0},
        {"dragged_out_and_back", {QPoint(250, 20), QPoint(60, 15)}, QPoint(60, 15), 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_notes.codes.clear();
        QTest::mouseMove(Widget(), QPoint(50, 20));
        QTest::mousePress(Widget(), Qt::LeftButton, {}, QPoint(50, 20));
        // Masks out the other state bits, such as hot or focused, and wants both of these set
        // right after the press.
        EXPECT_EQ(button->GetState() & (UISTATE_CAPTURED | UISTATE_PUSHED), UISTATE_CAPTURED | UISTATE_PUSHED);
        for (const QPoint& point : c.path) {
            QTest::mouseMove(Widget(), point);
        }
        QTest::mouseRelease(Widget(), Qt::LeftButton, {}, c.release);
        const int clicks = static_cast<int>(std::count(m_notes.codes.begin(), m_notes.codes.end(), UINOTIFY_CLICK));
        EXPECT_EQ(clicks, c.clicks);
        // Both flags have to go on every release, also one outside, or the button would keep the
        // mouse for the next case.
        EXPECT_EQ(button->GetState() & (UISTATE_CAPTURED | UISTATE_PUSHED), 0u);
    }
    m_notes.codes.clear();
    QTest::keyClick(Widget(), Qt::Key_Space);
    // The key goes to the button because it is the focused control. Comparing the whole vector
    // also shows that no other notification comes with the click.
    EXPECT_EQ(m_notes.codes, std::vector<int>{UINOTIFY_CLICK}) << "Space clicks the focused button";
    button->SetEnabled(false);
    m_notes.codes.clear();
    QTest::mouseClick(Widget(), Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_TRUE(m_notes.codes.empty()) << "a disabled button does not click";
}

TEST_F(ManagerTest, FindsControlsByExactNameAndByShortcut) {
    KRecorder* first = AddRecorder(u"Ärger");
    // Differs from the first name only in the case of the first letter, which is not ASCII.
    KRecorder* second = AddRecorder(u"ärger");
    first->SetAttribute(u"shortcut", u"ö");
    second->SetAttribute(u"shortcut", u"x");
    CPaintManagerUI& manager = m_host.GetManager();
    EXPECT_EQ(manager.FindControlByName(u"ärger"), second) << "names compare exactly";
    EXPECT_EQ(manager.FindControlByName(u"Ärger"), first);
    // Matches neither name; a search that ignored case would find one of them.
    EXPECT_EQ(manager.FindControlByName(u"ÄRGER"), nullptr);
    // Set as lower-case "ö" and found as "Ö", so the upper-casing has to cover letters outside
    // ASCII too.
    EXPECT_EQ(manager.FindControlByShortcut(u'Ö'), first) << "shortcuts compare upper-cased";
    EXPECT_EQ(manager.FindControlByShortcut(u'X'), second);
    second->SetEnabled(false);
    // Fails because the control is disabled, not because of the letter's case, which plays no part
    // in the search.
    EXPECT_EQ(manager.FindControlByShortcut(u'x'), nullptr) << "a disabled control has no shortcut";
}

TEST_F(ManagerTest, ButtonAlignAttribute) {
    struct SCase {
        const char16_t* value;
        UINT style;
    };
    // Each recognised word adds its flag, so "center right" gives both. When no word is
    // recognised, as with "left" or the upper-case "CENTER", the style keeps its default,
    // including the vertical centring that the recognised words drop.
    const SCase cases[] = {{u"center", DT_SINGLELINE | DT_CENTER},
                           {u"right", DT_SINGLELINE | DT_RIGHT},
                           {u"center right", DT_SINGLELINE | DT_CENTER | DT_RIGHT},
                           {u"left", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
                           {u"CENTER", DT_CENTER | DT_VCENTER | DT_SINGLELINE}};
    for (const SCase& c : cases) {
        // A fresh button for each value, so a style set in one case can't carry over into the
        // next.
        CButtonUI button(nullptr);
        button.SetAttribute(u"align", c.value);
        EXPECT_EQ(button.GetTextStyle(), c.style) << QString::fromUtf16(c.value).toStdString();
    }
}

} // namespace

namespace {

// A drop-down stand-in that counts the click-outside messages it gets.
class KPopup : public CWindowWnd {
public:
    const char16_t* GetWindowClassName() const override {
        return u"TestPopup";
    }
    std::vector<POINT> outside;

protected:
    // Takes the click-outside message for itself and leaves the rest to the base class. The
    // position is unpacked from lParam, and the test compares it with screen coordinates.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_UI_CLICKOUTSIDE) {
            outside.push_back(POINT{LParamX(lParam), LParamY(lParam)});
            return 0;
        }
        return CWindowWnd::HandleMessage(message, wParam, lParam);
    }
};

TEST_F(ManagerTest, ClickOutsideTheOpenPopupIsReportedAlsoAfterAnotherHostWentAway) {
    AddRecorder(u"A");
    Show();
    KPopup popup;
    ASSERT_NE(popup.Create(Widget(), WS_POPUP, WS_EX_TOOLWINDOW, 500, 500, 80, 80), nullptr);
    popup.ShowWindow();
    // The open popup is static state, shared by all managers, and held as a plain pointer.
    CPaintManagerUI::SetOpenPopup(&popup);
    // A second host comes and goes: the watch belongs to every manager.
    {
        auto second = std::make_unique<CUiHostWnd>();
        second->CreateHost(50, 50);
    }
    // Checked after the second host is gone: its end must not remove a watch that the first host
    // still needs.
    ASSERT_TRUE(CPaintManagerUI::IsClickOutsideWatchInstalled());
    QTest::mouseClick(popup.GetHWND(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(popup.outside.empty()) << "a click inside the popup";
    QTest::mouseClick(Widget(), Qt::LeftButton, {}, QPoint(30, 20));
    ASSERT_EQ(popup.outside.size(), 1u) << "a click on the host";
    // The popup is told the screen position, so the host's (30, 20) has to be mapped before the
    // comparison.
    const QPoint global = Widget()->mapToGlobal(QPoint(30, 20));
    EXPECT_EQ(popup.outside[0].x, global.x());
    EXPECT_EQ(popup.outside[0].y, global.y());
    // Also needed for cleanup, as the popup is a local object and the static pointer would outlive
    // it.
    CPaintManagerUI::SetOpenPopup(nullptr);
    QTest::mouseClick(Widget(), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(popup.outside.size(), 1u) << "no popup open, nothing sent";
}

} // namespace

namespace {

TEST_F(ManagerTest, AClosedHostLeavesTheTreeUsableWithoutAWindow) {
    KRecorder* control = AddRecorder(u"A");
    Show();
    // A QPointer turns null when its widget is destroyed, so the test can ask about the widget
    // afterwards.
    QPointer<QWidget> widget = Widget();
    widget->close();
    // Qt does not run deferred deletions from a plain processEvents call here, so they are sent
    // explicitly. Repeating it gives events posted along the way a chance to run.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(widget.isNull()) << "WM_CLOSE destroys the window";
    EXPECT_EQ(m_host.GetHWND(), nullptr);
    CPaintManagerUI& manager = m_host.GetManager();
    // The manager has to drop its window too, not only the host, since the calls below go through
    // it.
    EXPECT_EQ(manager.GetPaintWindow(), nullptr);
    // Neither this call nor the layout has a window to work on; they are expected to return
    // quietly.
    control->Invalidate();
    manager.UpdateLayout();
    EXPECT_FALSE(manager.SetTimer(control, 1, 10)) << "no window, no timer";
    LRESULT result = 0;
    // Without a window even an ordinary mouse move is reported as not handled.
    EXPECT_FALSE(manager.MessageHandler(WM_MOUSEMOVE, 0, MakeLParam(5, 5), result));
}

} // namespace
