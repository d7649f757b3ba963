/*
 * Exercises docking bars that can be pinned away into a strip at the frame's edge and slid out
 * again. A click on a bar's pin posts WM_PINDOCKBAR to the frame with the bar's address;
 * HandlePinDockMessage checks it and calls the frame's handler, which adds the bar to the strip of
 * its side. The strip then shows a button and holds a CDrawFrame that has taken over the bar's
 * inner window; hovering the button slides that frame out, and its own pin docks the bar again.
 * Posting and sliding finish later, so the tests wait with a deadline before they look at the
 * result. The last test checks the button layout function without any window.
 */
#include "framework/auto_hide_bar.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include <array>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Upper limit in milliseconds for posted messages and slide steps to finish; each wait returns as
// soon as its condition is true.
constexpr int kAutoHideWaitMs = 5000;

// The frame of a program that uses auto-hide bars: four strips, and a
// handler of the pin's message that tucks the bar into the strip of the side
// it was docked at.
class KAutoHideHost : public TMessageReceiver<QMainWindow>, public IPinDockHandler {
public:
    KAutoHideHost() {
        setCentralWidget(central);
        // The index doubles as the enum value, both here and in Strip(), so this relies on the
        // four sides having the values 0 to 3.
        for (int side = 0; side < 4; ++side) {
            strips[side] = new CAutoHideBar(*this, static_cast<EAutoHideSide>(side));
        }
    }

    LRESULT OnMessage(UINT message, WPARAM, LPARAM lParam) override {
        if (message == WM_PINDOCKBAR) {
            // Counted before the message is judged, so a dropped message raises pin_messages but
            // not handled. The tests tell "arrived" from "accepted" by comparing the two.
            ++pin_messages;
            last_lparam = lParam;
        }
        // The frame passes itself both as the window whose bars are meant and as the handler; an
        // accepted message comes back through OnPinDockBar during this call.
        return HandlePinDockMessage(*this, *this, message, lParam) ? 1 : 0;
    }
    void OnPinDockBar(CPinDockBar& bar) override {
        ++handled;
        // The side is read while the bar is still docked, since adding it to the strip hides it.
        Strip(bar.DockedSide()).AddBar(bar);
    }

    CAutoHideBar& Strip(EAutoHideSide side) {
        return *strips[static_cast<int>(side)];
    }

    QPlainTextEdit* central = new QPlainTextEdit;
    std::array<CAutoHideBar*, 4> strips{};
    int pin_messages = 0;
    int handled = 0;
    LPARAM last_lparam = 0;
};

// A shown, active frame with one docked bar holding a line edit. The frame owns the bar once it is
// docked, and the line edit's parent changes between the bar and the slide-out frame as the bar is
// pinned and docked. A test that deletes the bar must therefore not assume the line edit goes with
// it.
struct AutoHideFixture {
    KAutoHideHost frame;
    CPinDockBar* bar = new CPinDockBar;
    QLineEdit* inside = new QLineEdit;

    explicit AutoHideFixture(Qt::DockWidgetArea area, int bar_extent) {
        EXPECT_TRUE(bar->CreateBar(u"Object Browser", &frame, 0xE901, SCBS_SIZECHILD));
        bar->SetChild(inside);
        frame.addDockWidget(area, bar);
        frame.resize(900, 700);
        frame.show();
        frame.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
        // The extent is measured away from the frame's edge: a width for bars at the left and
        // right, a height for those at the top and bottom. resizeDocks needs the matching
        // orientation.
        const bool across_x = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
        frame.resizeDocks({bar}, {bar_extent}, across_x ? Qt::Horizontal : Qt::Vertical);
        // Lets the new layout take effect before a test computes click positions from it.
        QApplication::processEvents();
    }

    QWindow* Window() {
        return frame.windowHandle();
    }
    // Mouse events are sent to the frame's window, so points inside a child widget have to be
    // mapped to the frame first.
    QPoint InWindow(const QWidget& widget, QPoint point) {
        return widget.mapTo(&frame, point);
    }
    QPoint PinCenter() {
        const QWidget* caption = bar->titleBarWidget();
        // A bar docked at the top or bottom has its caption running vertically, hence
        // IsHorzDocked() as the flag that picks the pin's place.
        const QRect pin = bar->PinBoxRect(caption->rect(), bar->IsHorzDocked());
        return InWindow(*caption, pin.center());
    }
    void ClickPin() {
        QTest::mouseClick(Window(), Qt::LeftButton, {}, PinCenter());
    }
    // Pins the bar and lets the frame's posted message arrive.
    CAutoHideBar* PinAway(EAutoHideSide side) {
        ClickPin();
        CAutoHideBar& strip = frame.Strip(side);
        if (!QTest::qWaitFor([&strip] { return strip.GetButtonCount() == 1; }, kAutoHideWaitMs)) {
            return nullptr;
        }
        // The strip has just become visible; pending layout work is done here so that button
        // positions mapped afterwards are the final ones.
        QApplication::processEvents();
        return &strip;
    }
    void HoverButton(CAutoHideBar& strip, int index) {
        // GetButton gives a rectangle in the strip's own coordinates. Moving the pointer there is
        // enough to start the slide; no click is sent.
        QTest::mouseMove(Window(), InWindow(strip, strip.GetButton(index).rect.center()));
    }
};

} // namespace

// Follows one pin click from press to tucked-away bar for each of the four sides, and checks that
// the other three strips stay empty.
TEST(AutoHideTest, PinPostsToTheFrameAndTheHandlerMovesTheBarToTheStripOfItsSide) {
    struct Case {
        const char* name;
        Qt::DockWidgetArea area;
        EAutoHideSide side;
    };
    const Case cases[] = {
        {"left", Qt::LeftDockWidgetArea, EAutoHideSide::Left},
        {"right", Qt::RightDockWidgetArea, EAutoHideSide::Right},
        {"bottom", Qt::BottomDockWidgetArea, EAutoHideSide::Bottom},
        {"top", Qt::TopDockWidgetArea, EAutoHideSide::Top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoHideFixture fixture(c.area, 300);
        CAutoHideBar& strip = fixture.frame.Strip(c.side);
        EXPECT_FALSE(strip.GetHost().isVisible()) << "a strip without buttons hides";

        // Press and release are sent separately to show that the pin is merely drawn pushed on the
        // press and acts on the release.
        QTest::mousePress(fixture.Window(), Qt::LeftButton, {}, fixture.PinCenter());
        EXPECT_TRUE(fixture.bar->IsPinPushed());
        EXPECT_EQ(fixture.frame.pin_messages, 0) << "the press alone pins nothing";
        QTest::mouseRelease(fixture.Window(), Qt::LeftButton, {}, fixture.PinCenter());
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.frame.pin_messages == 1; }, kAutoHideWaitMs));
        // The message carries the bar's address in lParam, which is how the handler knows which
        // bar was pinned.
        EXPECT_EQ(fixture.frame.last_lparam, reinterpret_cast<LPARAM>(fixture.bar));
        EXPECT_EQ(fixture.frame.handled, 1);

        // The bar is hidden, not destroyed. Its inner window has moved into the strip's slide-out
        // frame, which stays hidden until the button is hovered.
        EXPECT_TRUE(fixture.bar->isHidden());
        ASSERT_EQ(strip.GetButtonCount(), 1);
        EXPECT_TRUE(strip.GetHost().isVisible());
        EXPECT_EQ(strip.GetButton(0).text, CString(u"Object Browser"));
        CDrawFrame* slide = strip.FindFrame(*fixture.bar);
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(slide->GetChild(), fixture.inside);
        EXPECT_EQ(fixture.inside->parentWidget(), slide);
        EXPECT_FALSE(slide->isVisible());
        for (int other = 0; other < 4; ++other) {
            if (other != static_cast<int>(c.side)) {
                EXPECT_EQ(fixture.frame.strips[other]->GetButtonCount(), 0);
            }
        }
    }
}

// Checks the slide's step lengths, its final place against the strip, and that it hides when the
// focus goes elsewhere and can be slid out again.
TEST(AutoHideTest, HoveringTheButtonSlidesTheFrameOutInStepsAndLosingActivationHidesIt) {
    struct Case {
        const char* name;
        Qt::DockWidgetArea area;
        EAutoHideSide side;
        int extent;
    };
    const Case cases[] = {
        // Three steps: 160, 320, then the rest.
        {"left_400", Qt::LeftDockWidgetArea, EAutoHideSide::Left, 400},
        {"bottom_250", Qt::BottomDockWidgetArea, EAutoHideSide::Bottom, 250},
        // Narrower than a step: shown whole at once.
        {"right_120", Qt::RightDockWidgetArea, EAutoHideSide::Right, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoHideFixture fixture(c.area, c.extent);
        // Measured before pinning and taken from the bar itself, since the frame's layout need not
        // grant exactly the extent that was asked for.
        const int wanted = fixture.bar->IsVertDocked() ? fixture.bar->width() : fixture.bar->height();
        CAutoHideBar* strip = fixture.PinAway(c.side);
        ASSERT_NE(strip, nullptr);
        CDrawFrame* slide = strip->FindFrame(*fixture.bar);
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(slide->GetWantedSize(), wanted);

        fixture.HoverButton(*strip, 0);
        EXPECT_EQ(strip->GetHotButton(), 0);
        ASSERT_TRUE(slide->isVisible());
        // The first step is shown during the hover itself, before any waiting, so at this point
        // the frame is at most one step long.
        EXPECT_LE(slide->GetLength(), CDrawFrame::kSlideStep);
        ASSERT_TRUE(QTest::qWaitFor([slide] { return !slide->IsSliding(); }, kAutoHideWaitMs));
        EXPECT_EQ(slide->GetLength(), wanted);
        const std::vector<int>& lengths = slide->GetSlideLengths();
        ASSERT_FALSE(lengths.empty());
        // A frame of 400 starts at 160, while one of 120 starts at its full 120 and needs no
        // further step.
        EXPECT_EQ(lengths.front(), std::min(wanted, CDrawFrame::kSlideStep));
        // Each recorded length must be larger than the one before by no more than a step: 160,
        // 320, 400 passes with differences of 160 and 80.
        for (size_t step = 1; step < lengths.size(); ++step) {
            EXPECT_GT(lengths[step], lengths[step - 1]);
            EXPECT_LE(lengths[step] - lengths[step - 1], CDrawFrame::kSlideStep);
        }
        // Against the strip, on the side away from the frame's edge.
        const QRect along(strip->mapTo(&fixture.frame, QPoint(0, 0)), strip->size());
        // QRect's right() and bottom() name the last pixel inside, so two rectangles that touch
        // without overlapping differ by one: a strip over columns 0 to 23 has its frame start at
        // 24.
        switch (c.side) {
        case EAutoHideSide::Left:
            EXPECT_EQ(slide->geometry().left(), along.right() + 1);
            break;
        case EAutoHideSide::Right:
            EXPECT_EQ(slide->geometry().right(), along.left() - 1);
            break;
        case EAutoHideSide::Bottom:
            EXPECT_EQ(slide->geometry().bottom(), along.top() - 1);
            break;
        case EAutoHideSide::Top:
            EXPECT_EQ(slide->geometry().top(), along.bottom() + 1);
            break;
        }
        // Sliding out also activates the frame and gives its inner window the keyboard, which is
        // what the click into the editor later takes away.
        EXPECT_TRUE(slide->IsActive());
        EXPECT_TRUE(fixture.inside->hasFocus());
        EXPECT_EQ(fixture.inside->geometry(), slide->ClientRect());

        // A click into the frame's own editor takes the activation away.
        // A point of the editor that the slid-out frame does not cover.
        QPoint in_central;
        const QRect central = fixture.frame.central->rect();
        // The slid-out frame lies over part of the editor, so two opposite corners are tried. With
        // a left frame of 400 the top left one is covered and the bottom right one is used. A null
        // point means that neither was free.
        for (const QPoint corner : {central.topLeft() + QPoint(20, 20), central.bottomRight() - QPoint(20, 20)}) {
            if (!slide->geometry().contains(fixture.InWindow(*fixture.frame.central, corner))) {
                in_central = fixture.InWindow(*fixture.frame.central, corner);
            }
        }
        ASSERT_FALSE(in_central.isNull());
        QTest::mouseMove(fixture.Window(), in_central);
        QTest::mouseClick(fixture.Window(), Qt::LeftButton, {}, in_central);
        ASSERT_TRUE(QTest::qWaitFor([slide] { return !slide->isVisible(); }, kAutoHideWaitMs));
        EXPECT_TRUE(fixture.frame.central->hasFocus());

        // And hovering slides it out again, from its first step.
        fixture.HoverButton(*strip, 0);
        EXPECT_TRUE(slide->isVisible());
        // The recorded lengths start over with each slide, so the front one is again the first
        // step and not a leftover of the earlier run.
        EXPECT_EQ(slide->GetSlideLengths().front(), std::min(wanted, CDrawFrame::kSlideStep));
    }
}

// Goes the whole way round: pinned away, slid out, docked through the frame's pin, and pinned away
// once more.
TEST(AutoHideTest, PinOfTheSlideOutFrameDocksTheBarAgain) {
    AutoHideFixture fixture(Qt::LeftDockWidgetArea, 260);
    CAutoHideBar* strip = fixture.PinAway(EAutoHideSide::Left);
    ASSERT_NE(strip, nullptr);
    // Held in a QPointer because docking destroys the frame, possibly some time after the strip
    // has dropped its button; the test waits for the pointer to become null.
    QPointer<CDrawFrame> slide = strip->FindFrame(*fixture.bar);
    fixture.HoverButton(*strip, 0);
    ASSERT_TRUE(QTest::qWaitFor([&slide] { return !slide->IsSliding(); }, kAutoHideWaitMs));
    EXPECT_EQ(slide->HitTest(slide->PinBoxRect().center()), EAutoHideHit::Pin);
    // A frame at the left strip is sized by its right edge, the one away from the strip, so the
    // last pixel column must report Right.
    EXPECT_EQ(slide->HitTest(QPoint(slide->width() - 1, slide->height() / 2)), EAutoHideHit::Right);
    EXPECT_EQ(slide->HitTest(slide->ClientRect().center()), EAutoHideHit::Client);

    const QPoint pin = fixture.InWindow(*slide, slide->PinBoxRect().center());
    QTest::mouseMove(fixture.Window(), pin);
    QTest::mouseClick(fixture.Window(), Qt::LeftButton, {}, pin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->GetButtonCount() == 0; }, kAutoHideWaitMs));
    EXPECT_TRUE(fixture.bar->isVisible());
    // The inner window does not sit directly in the bar: there is a holder widget between them,
    // hence two steps up.
    EXPECT_EQ(fixture.inside->parentWidget()->parentWidget(), fixture.bar);
    // With its last button gone the strip hides again, as it was before the first pin.
    EXPECT_FALSE(strip->GetHost().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&slide] { return slide.isNull(); }, kAutoHideWaitMs));

    // Docked again, the pin tucks it away again.
    EXPECT_NE(fixture.PinAway(EAutoHideSide::Left), nullptr);
}

// Sizes a slid-out frame by dragging the edge away from its strip and checks how the drag
// direction turns into a change of length.
TEST(AutoHideTest, DraggingTheFarEdgeBecomesTheWantedSize) {
    struct Case {
        const char* name;
        Qt::DockWidgetArea area;
        EAutoHideSide side;
        QPoint drag;
        int change;
    };
    // The drag is in window coordinates, the change in length. At the right, 45 pixels to the left
    // make the frame 45 wider; at the bottom, 30 down make it 30 lower. The -10000 of the last
    // case is just far enough below zero that the minimum is expected whatever the starting size.
    const Case cases[] = {
        {"left_wider", Qt::LeftDockWidgetArea, EAutoHideSide::Left, QPoint(60, 0), 60},
        {"right_wider", Qt::RightDockWidgetArea, EAutoHideSide::Right, QPoint(-45, 0), 45},
        {"bottom_lower", Qt::BottomDockWidgetArea, EAutoHideSide::Bottom, QPoint(0, 30), -30},
        {"top_never_below_the_caption", Qt::TopDockWidgetArea, EAutoHideSide::Top, QPoint(0, -500), -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoHideFixture fixture(c.area, 150);
        CAutoHideBar* strip = fixture.PinAway(c.side);
        ASSERT_NE(strip, nullptr);
        CDrawFrame* slide = strip->FindFrame(*fixture.bar);
        fixture.HoverButton(*strip, 0);
        ASSERT_TRUE(QTest::qWaitFor([slide] { return !slide->IsSliding(); }, kAutoHideWaitMs));
        const int before = slide->GetWantedSize();
        // The one edge that sizes: a point on it, and only there.
        QPoint edge;
        const QRect all = slide->rect();
        // One point just inside the middle of each of the four edges. Exactly one of them may
        // report a sizing hit; the loop fails on a second and the check after it on none.
        for (const QPoint candidate : {QPoint(all.right() - 1, all.center().y()), QPoint(1, all.center().y()),
                                       QPoint(all.center().x(), all.bottom() - 1), QPoint(all.center().x(), 1)}) {
            const EAutoHideHit hit = slide->HitTest(candidate);
            if (hit == EAutoHideHit::Left || hit == EAutoHideHit::Right || hit == EAutoHideHit::Top ||
                hit == EAutoHideHit::Bottom) {
                EXPECT_TRUE(edge.isNull()) << "a second sizing edge";
                edge = candidate;
            }
        }
        ASSERT_FALSE(edge.isNull());
        const QPoint from = fixture.InWindow(*slide, edge);
        QTest::mouseMove(fixture.Window(), from);
        QTest::mousePress(fixture.Window(), Qt::LeftButton, {}, from);
        QTest::mouseMove(fixture.Window(), from + c.drag);
        QTest::mouseRelease(fixture.Window(), Qt::LeftButton, {}, from + c.drag);
        // With a frame of 150, the bottom case gives 120 and the top case 150 - 10000, which is
        // raised to kMinLength.
        const int expected = std::max(CDrawFrame::kMinLength, before + c.change);
        EXPECT_EQ(slide->GetWantedSize(), expected);
        // The shown length has to follow the wanted size at once, without another slide.
        EXPECT_EQ(slide->GetLength(), expected);
    }
}

// Destroys a bar while its inner window is in the slide-out frame, then asks the strip to dock
// that frame although there is no bar left to dock into.
TEST(AutoHideTest, BarDestroyedWhileTuckedAwayLeavesAStripThatStillDocks) {
    AutoHideFixture fixture(Qt::LeftDockWidgetArea, 200);
    CAutoHideBar* strip = fixture.PinAway(EAutoHideSide::Left);
    ASSERT_NE(strip, nullptr);
    QPointer<CDrawFrame> slide = strip->FindFrame(*fixture.bar);
    // Both pointers clear themselves when their widget is destroyed, so the test can look at them
    // afterwards without touching freed memory.
    QPointer<QLineEdit> inside = fixture.inside;
    delete fixture.bar;
    // A dock request naming no frame of the strip is refused.
    EXPECT_EQ(SendMessage(strip->GetHwnd(), WM_DRAWFRAME_DOCK, 0, reinterpret_cast<LPARAM>(strip)), 0);
    EXPECT_EQ(strip->GetButtonCount(), 1);
    // The frame outlives its bar, which is what makes the next request possible.
    ASSERT_FALSE(slide.isNull());
    EXPECT_EQ(SendMessage(strip->GetHwnd(), WM_DRAWFRAME_DOCK, 0, reinterpret_cast<LPARAM>(slide.data())), 1);
    EXPECT_EQ(strip->GetButtonCount(), 0);
    EXPECT_TRUE(inside.isNull()) << "the window of a bar that is gone goes with its frame";
    EXPECT_FALSE(strip->GetHost().isVisible());
}

// A pin message carries a bare address, so it must be checked on arrival: the bar may be foreign,
// floating or already destroyed by then.
TEST(AutoHideTest, PinMessagesThatNoLongerNameADockedBarAreDropped) {
    AutoHideFixture fixture(Qt::LeftDockWidgetArea, 200);
    struct Case {
        const char* name;
        std::function<LPARAM()> prepare;
    };
    auto* stranger = new CPinDockBar;
    // This bar is never given to the frame, so the test has to own and free it.
    std::unique_ptr<CPinDockBar> owned_stranger(stranger);
    // Each prepare runs when its case comes up, so the bar is still docked for the first two cases
    // and floats from the third on.
    const Case cases[] = {
        {"not_a_child_of_the_frame", [&] { return reinterpret_cast<LPARAM>(stranger); }},
        {"not_a_bar_at_all", [&] { return reinterpret_cast<LPARAM>(fixture.inside); }},
        {"floating",
         [&] {
             fixture.bar->setFloating(true);
             return reinterpret_cast<LPARAM>(fixture.bar);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LPARAM lparam = c.prepare();
        // True means that the message was the pin's, not that a bar was tucked away. A dropped
        // message is still consumed; the other message number below gives false.
        EXPECT_TRUE(HandlePinDockMessage(fixture.frame, fixture.frame, WM_PINDOCKBAR, lparam));
        EXPECT_EQ(fixture.frame.handled, 0);
    }
    EXPECT_FALSE(HandlePinDockMessage(fixture.frame, fixture.frame, WM_PINDOCKBAR + 1, 0));

    // A bar destroyed while its message waits in the queue.
    fixture.bar->setFloating(false);
    // The bar was left floating by the last case. It is docked again so that its destruction is
    // the one thing wrong with the next message.
    fixture.frame.addDockWidget(Qt::LeftDockWidgetArea, fixture.bar);
    QApplication::processEvents();
    ASSERT_TRUE(PostMessage(fixture.frame.GetHwnd(), WM_PINDOCKBAR, 0, reinterpret_cast<LPARAM>(fixture.bar)));
    // Deleted between posting and delivery, so the address in the queue is stale when the frame
    // gets it.
    delete fixture.bar;
    // The calls above went straight to HandlePinDockMessage and not through the frame's OnMessage,
    // so this count comes from the posted message alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.frame.pin_messages == 1; }, kAutoHideWaitMs));
    EXPECT_EQ(fixture.frame.handled, 0);
    EXPECT_EQ(fixture.frame.Strip(EAutoHideSide::Left).GetButtonCount(), 0);
}

// Checks the pin's place in both caption directions, and that the close box next to it keeps its
// own behaviour.
TEST(AutoHideTest, PinSitsBesideTheCloseBoxAndShortensTheCaptionStrip) {
    struct Case {
        const char* name;
        Qt::DockWidgetArea area;
        bool vertical;
        int shortened;
    };
    const Case cases[] = {
        {"docked_left", Qt::LeftDockWidgetArea, false, CPinDockBar::kPinRoomHorizontal},
        {"docked_bottom", Qt::BottomDockWidgetArea, true, CPinDockBar::kPinRoomVertical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoHideFixture fixture(c.area, 200);
        const QWidget* caption = fixture.bar->titleBarWidget();
        const QRect area = caption->rect();
        // For a bar docked at the bottom the frame calls it horizontally docked while its caption
        // is vertical, so both flags are true together.
        ASSERT_EQ(fixture.bar->IsHorzDocked(), c.vertical);
        const QRect pin = fixture.bar->PinBoxRect(area, c.vertical);
        EXPECT_EQ(pin.size(), QSize(CPinDockBar::kPinBoxSize, CPinDockBar::kPinBoxSize));
        const QRect full = fixture.bar->CaptionStripRect(area, c.vertical);
        const QRect strip = fixture.bar->PinCaptionStripRect(area, c.vertical);
        // The room for the pin is taken off along the caption: from its height when vertical, from
        // its width when horizontal.
        EXPECT_EQ(c.vertical ? full.height() - strip.height() : full.width() - strip.width(), c.shortened);
        EXPECT_FALSE(strip.intersects(pin));

        EXPECT_EQ(fixture.bar->HitTest(pin.center()), EAutoHideHit::Pin);
        // Fixes the numeric value, so inserting an enumerator ahead of it fails here.
        EXPECT_EQ(static_cast<int>(EAutoHideHit::Pin), 19);
        EXPECT_EQ(fixture.bar->HitTest(strip.center()), EAutoHideHit::Caption);
        // The close box still hides the bar and posts nothing.
        const QRect close = fixture.bar->titleBarWidget()->rect();
        QPoint close_center;
        // Finds the close box by hit testing row by row, so the test does not depend on where it
        // is drawn. The first hit is its top left corner, and 4 pixels further in each direction
        // is a point inside it.
        for (int y = 0; y < close.height() && close_center.isNull(); ++y) {
            for (int x = 0; x < close.width(); ++x) {
                if (fixture.bar->HitTest(QPoint(x, y)) == EAutoHideHit::Close) {
                    close_center = QPoint(x + 4, y + 4);
                    break;
                }
            }
        }
        ASSERT_FALSE(close_center.isNull());
        QTest::mouseClick(fixture.Window(), Qt::LeftButton, {}, fixture.InWindow(*caption, close_center));
        QApplication::processEvents();
        EXPECT_TRUE(fixture.bar->isHidden());
        EXPECT_EQ(fixture.frame.pin_messages, 0);
    }
}

// Calls the layout function with plain shapes: a separator flag, a text length and whether there
// is an image. In a group of image buttons one shows its text, the hot one or else the first, and
// the rest shrink to 20.
TEST(AutoHideTest, ButtonLayoutExpandsOneButtonPerGroup) {
    using Shape = SAutoHideButtonShape;
    const Shape sep{true, 0, false};
    const Shape a{false, 50, true};
    const Shape b{false, 30, true};
    const Shape plain{false, 40, false};
    struct Case {
        const char* name;
        EAutoHideSide side;
        std::vector<Shape> shapes;
        int hot;
        std::vector<QRect> rects;
    };
    // The row starts at 10 and a button with text is its text length plus 18. With b hot, a
    // shrinks to 20 and covers 10 to 30, and b follows at 30 with 30 + 18 = 48. A separator gets
    // an empty rectangle but takes 10: a ends at 78 and b starts at 88, expanded as the first of
    // its own group. A button without an image keeps its text even when another is hot, 40 + 18 =
    // 58. At the left and right sides x and y change places.
    const Case cases[] = {
        {"single_text_button_top", EAutoHideSide::Top, {a}, -1, {QRect(10, 0, 68, 24)}},
        {"group_first_expanded", EAutoHideSide::Bottom, {a, b}, -1, {QRect(10, 0, 68, 24), QRect(78, 0, 20, 24)}},
        {"group_hot_expanded", EAutoHideSide::Top, {a, b}, 1, {QRect(10, 0, 20, 24), QRect(30, 0, 48, 24)}},
        {"separator_starts_a_group",
         EAutoHideSide::Left,
         {a, sep, b},
         -1,
         {QRect(0, 10, 24, 68), QRect(), QRect(0, 88, 24, 48)}},
        {"no_image_keeps_text", EAutoHideSide::Right, {a, plain}, 0, {QRect(0, 10, 24, 68), QRect(0, 78, 24, 58)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayoutAutoHideButtons(c.side, CAutoHideBar::kThickness, c.shapes, c.hot), c.rects);
    }
}
