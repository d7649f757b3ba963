// The split windows as widgets: panes placed by the layout, bars dragged with
// the mouse, floating panes, and the "WND_SPLIT" session state written and
// read back (and read from damaged files).

#include <QCoreApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/theme_colors.h"
#include "foundation/xml_parser.h"
#include "framework/split_wnd.h"
#include "platform/gui/qt_color.h"
#include "tests/support/temp_folder.h"

namespace {

// Owns the split window only. The panes are handed over through SetPanes, and while docked they
// are children of the split window, which deletes them as Qt parents do.
struct STSplitFixture {
    std::unique_ptr<CTSplitWnd> split = std::make_unique<CTSplitWnd>();
    QWidget* objects = new QWidget;
    QWidget* editor = new QWidget;
    QWidget* results = new QWidget;

    explicit STSplitFixture(int width = 800, int height = 600) {
        // The titles matter once the panes float: each frame takes over the title of its pane.
        objects->setWindowTitle(QStringLiteral("Objects"));
        editor->setWindowTitle(QStringLiteral("Scripts"));
        results->setWindowTitle(QStringLiteral("Results"));
        // Sized before the panes are set and shown, so that the first layout already works with
        // the size the test asked for.
        split->resize(width, height);
        split->SetPanes(objects, editor, results);
        split->show();
    }
};

// Turns a RECT, whose right and bottom lie just outside, into a QRect that can be compared with a
// widget's geometry.
QRect Q(const RECT& rect) {
    return QRectFromRect(rect);
}

// Parses the text, failing the test when it does not parse.
void LoadXml(SXMLParser& parser, const char16_t* text) {
    // A failed ASSERT returns from this helper only. The test that called it is marked as failed
    // but carries on with its next line.
    ASSERT_TRUE(parser.LoadText(text)) << Utf16ToUtf8(std::u16string_view(parser.GetErrorText().GetString()));
}

// Compares the ratio as a double, within rounding, and the rest exactly. The full-width flag is
// not among the fields compared.
void ExpectSameState(const STSplitState& actual, const STSplitState& expected) {
    EXPECT_DOUBLE_EQ(actual.split_ratio, expected.split_ratio);
    EXPECT_EQ(actual.objects_width, expected.objects_width);
    EXPECT_EQ(actual.objects_hidden, expected.objects_hidden);
    EXPECT_EQ(actual.editor_maximised, expected.editor_maximised);
    EXPECT_EQ(actual.results_maximised, expected.results_maximised);
    EXPECT_EQ(actual.floating, expected.floating);
}

} // namespace

TEST(SplitWndTest, PanesFollowLayoutAndToggles) {
    STSplitFixture f(800, 300);
    // The same numbers as the plain layout, written as position and size: the editor runs from 202
    // to 800, which is 598 wide.
    EXPECT_EQ(f.objects->geometry(), QRect(0, 0, 200, 300));
    EXPECT_EQ(f.editor->geometry(), QRect(202, 0, 598, 200));
    EXPECT_EQ(f.results->geometry(), QRect(202, 202, 598, 98));

    EXPECT_TRUE(f.split->ToggleMaxEditor());
    EXPECT_EQ(f.editor->geometry(), QRect(0, 0, 800, 300));
    EXPECT_EQ(f.objects->width(), 0);
    EXPECT_EQ(f.results->height(), 0);
    // Hidden panes stay visible widgets of no size.
    EXPECT_TRUE(f.objects->isVisible());

    // Goes straight from one maximised pane to the other, without restoring the first; the
    // editor's flag must drop by itself.
    EXPECT_TRUE(f.split->ToggleMaxResults());
    EXPECT_FALSE(f.split->GetState().editor_maximised);
    EXPECT_EQ(f.results->geometry(), QRect(0, 0, 800, 300));

    f.split->ToggleMaxResults();
    f.split->SetResultsFullWidth(true);
    EXPECT_EQ(f.results->geometry().left(), 0);

    // The resize alone has to lay out the panes again.
    f.split->resize(400, 300);
    // QRect::right() is the last column inside, one less than the edge, hence the plus one here
    // and in similar checks.
    EXPECT_EQ(f.editor->geometry().right() + 1, 400);
}

TEST(SplitWndTest, MouseDragsMoveBarsAndPaintThem) {
    STSplitFixture f(800, 300);
    // Column 201 is the second pixel of the bar. Moving to 300 makes the objects exactly 300 wide,
    // not 299, so the pointer's position sets the edge and the spot where the bar was gripped does
    // not count.
    QTest::mousePress(f.split.get(), Qt::LeftButton, {}, QPoint(201, 100));
    QTest::mouseMove(f.split.get(), QPoint(300, 100));
    QTest::mouseRelease(f.split.get(), Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(f.objects->width(), 300);
    EXPECT_EQ(f.editor->x(), 302);
    EXPECT_EQ(f.split->GetState().objects_width, 300);

    QTest::mousePress(f.split.get(), Qt::LeftButton, {}, QPoint(500, 201));
    // Far below the window: the bar stops at 300 - 2 = 298, and the results, starting at 300, have
    // no height left.
    QTest::mouseMove(f.split.get(), QPoint(500, 9000));
    QTest::mouseRelease(f.split.get(), Qt::LeftButton, {}, QPoint(500, 9000));
    EXPECT_EQ(f.editor->geometry().bottom() + 1, 298);
    EXPECT_EQ(f.results->y(), 300);

    // Moves without a button only change the cursor. Sent directly: the
    // window system drops a move to where the cursor already was, which a
    // repeated run of this test would hit.
    QMouseEvent hover(QEvent::MouseMove, QPointF(301, 50), f.split->mapToGlobal(QPointF(301, 50)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.split.get(), &hover);
    EXPECT_EQ(f.split->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(f.objects->width(), 300);

    QImage image(f.split->size(), QImage::Format_RGB32);
    f.split->render(&image);
    // The bars are painted in the theme's text colour. The samples cover both columns of the
    // vertical bar, 300 and 301, and the first row of the horizontal one, 298.
    const QColor bar = QColorFromColorRef(ThemeColorByIndex(CLR_T_TEXT));
    EXPECT_EQ(image.pixelColor(300, 100), bar);
    EXPECT_EQ(image.pixelColor(301, 100), bar);
    EXPECT_EQ(image.pixelColor(500, 298), bar);
}

TEST(SplitWndTest, SavedStateRestoresEqual) {
    STempFolder folder("tw_split_");
    // Without a folder the file steps below would mean nothing, so the test stops here.
    ASSERT_FALSE(folder.Root().empty());
    STSplitFixture saved(800, 600);
    // The two drags set an objects width of 260 and, from the bar at 400 of 600, a ratio of 333 /
    // 600 = 0.555. Together with the toggles below, the saved state then differs from the
    // defaults, which a load that does nothing would leave.
    QTest::mousePress(saved.split.get(), Qt::LeftButton, {}, QPoint(201, 100));
    QTest::mouseMove(saved.split.get(), QPoint(260, 100));
    QTest::mouseRelease(saved.split.get(), Qt::LeftButton, {}, QPoint(260, 100));
    QTest::mousePress(saved.split.get(), Qt::LeftButton, {}, QPoint(500, 401));
    QTest::mouseMove(saved.split.get(), QPoint(500, 333));
    QTest::mouseRelease(saved.split.get(), Qt::LeftButton, {}, QPoint(500, 333));
    saved.split->ShowHideObjects();
    saved.split->ToggleMaxResults();

    SXMLParser document;
    saved.split->SaveState(document.GetRoot(u"DOCUMENT"));
    const std::u16string path = folder.Path("session.state");
    ASSERT_TRUE(document.Save(path.c_str()));

    // A second parser reads the file, so what is restored comes from the disk and not from the
    // document still in memory.
    SXMLParser reread;
    ASSERT_TRUE(reread.LoadFile(path.c_str()));
    const SXMLNodeRef element = reread.GetRoot().FindChild(kTSplitStateElement);
    ASSERT_FALSE(element.IsNull());
    std::u16string names;
    for (SXMLNodeRef attribute = element.FirstAttribute(); !attribute.IsNull(); attribute = attribute.NextSibling()) {
        names += attribute.GetName();
    }
    // Pins both the set of attributes and their order. There is no "f" here, because the panes are
    // docked.
    EXPECT_EQ(names, u"yxlbr");

    STSplitFixture restored(800, 600);
    restored.split->LoadState(reread.GetRoot());
    ExpectSameState(restored.split->GetState(), saved.split->GetState());
    EXPECT_EQ(restored.results->geometry(), saved.results->geometry());
    // With the results maximised both windows look alike whatever the ratio. Leaving that mode in
    // both makes the editor's place depend on the restored values.
    restored.split->ToggleMaxResults();
    saved.split->ToggleMaxResults();
    EXPECT_EQ(restored.editor->geometry(), saved.editor->geometry());
}

TEST(SplitWndTest, FloatingPanesRoundTripAndDockAgain) {
    STSplitFixture saved(800, 600);
    saved.split->ToggleFloatingPanes();
    ASSERT_TRUE(saved.split->IsFloating());
    QMdiSubWindow* frame = saved.split->GetFloatingFrame(kTSplitPaneEditor);
    // The frame is dereferenced right below, and GetFloatingFrame gives null while the panes are
    // docked.
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->widget(), saved.editor);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Scripts"));
    // Each frame gets a place and size of its own, so placements swapped between panes on loading
    // would show.
    saved.split->GetFloatingFrame(kTSplitPaneObjects)->setGeometry(10, 20, 200, 150);
    frame->setGeometry(50, 60, 300, 250);
    saved.split->GetFloatingFrame(kTSplitPaneResults)->setGeometry(100, 300, 400, 200);

    SXMLParser document;
    const SXMLNodeRef root = document.GetRoot(u"DOCUMENT");
    saved.split->SaveState(root);
    const SXMLNodeRef element = root.FindChild(kTSplitStateElement);
    // A floating state is marked by "f" ahead of the other attributes, and each pane's placement
    // sits in a child element of its own.
    EXPECT_EQ(std::u16string(element.FirstAttribute().GetName()), u"f");
    EXPECT_FALSE(element.FindChild(u"R").FindChild(u"WND_POS").IsNull());

    STSplitFixture restored(800, 600);
    restored.split->LoadState(root);
    ASSERT_TRUE(restored.split->IsFloating());
    // Relies on the pane constants following one another from objects to results.
    for (int pane = kTSplitPaneObjects; pane <= kTSplitPaneResults; ++pane) {
        SCOPED_TRACE(pane);
        EXPECT_EQ(restored.split->GetFloatingFrame(pane)->geometry(), saved.split->GetFloatingFrame(pane)->geometry());
    }

    // The pane last brought up, or clicked, is on top of the others.
    const auto top_frame = [&restored] {
        // In stacking order the list runs from the bottom window to the top one, so the last entry
        // is the topmost.
        return restored.split->findChild<QMdiArea*>()->subWindowList(QMdiArea::StackingOrder).last();
    };
    restored.split->BringPaneToTop(kTSplitPaneObjects);
    EXPECT_EQ(top_frame(), restored.split->GetFloatingFrame(kTSplitPaneObjects));
    restored.split->BringPaneToTop(kTSplitPaneResults);
    EXPECT_EQ(top_frame(), restored.split->GetFloatingFrame(kTSplitPaneResults));
    // The click goes to the pane inside the frame, and with the right button: it must still bring
    // the frame to the top.
    QTest::mouseClick(restored.editor, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(top_frame(), restored.split->GetFloatingFrame(kTSplitPaneEditor));
    // No pane has this number; the call must change nothing, so the editor stays on top.
    restored.split->BringPaneToTop(7);
    EXPECT_EQ(top_frame(), restored.split->GetFloatingFrame(kTSplitPaneEditor));

    restored.split->ToggleFloatingPanes();
    EXPECT_FALSE(restored.split->IsFloating());
    EXPECT_EQ(restored.split->GetFloatingFrame(kTSplitPaneObjects), nullptr);
    // Docking gives the pane back to the split window before its frame is gone for good, and the
    // layout sets its geometry again.
    EXPECT_EQ(restored.editor->parentWidget(), restored.split.get());
    EXPECT_EQ(restored.editor->geometry(), Q(restored.split->GetPaneRects().editor));
    EXPECT_EQ(restored.objects->geometry(), QRect(0, 0, 200, 600));
}

TEST(SplitWndTest, DamagedStateFallsBackToDefaults) {
    // Pairs a piece of session text with the state it must load as. -1.0 and -1 are the unset
    // values, which lay out as the defaults.
    struct DamageCase {
        const char* name;
        const char16_t* xml;
        double ratio;
        int objects_width;
        bool hidden;
        bool editor_max;
        bool results_max;
    };
    // Attributes are judged one by one: with a ratio of "nan" and a width too big for an int,
    // l="1" still hides the objects. Trailing text as in "12px", a ratio of 7.5, a negative width,
    // a width of 40000 and digits outside ASCII all fall back to unset. When both panes claim to
    // be maximised the editor wins, which keeps the rule that only one can be.
    const DamageCase kCases[] = {
        {"garbage_texts", u"<D><WND_SPLIT y=\"abc\" x=\"12px\" l=\"yes\" b=\"\" r=\"zz\"/></D>", -1.0, -1, false, false,
         false},
        {"out_of_range_sizes", u"<D><WND_SPLIT y=\"7.5\" x=\"-40\" l=\"0\" b=\"0\"/></D>", -1.0, -1, false, false,
         false},
        {"huge_and_not_finite", u"<D><WND_SPLIT y=\"nan\" x=\"99999999999\" l=\"1\" b=\"0\"/></D>", -1.0, -1, true,
         false, false},
        {"infinite_ratio", u"<D><WND_SPLIT y=\"inf\" x=\"40000\" l=\"0\" b=\"0\"/></D>", -1.0, -1, false, false, false},
        {"missing_attributes", u"<D><WND_SPLIT/></D>", -1.0, -1, false, false, false},
        {"both_maximised", u"<D><WND_SPLIT y=\"0.5\" x=\"100\" l=\"1\" b=\"1\" r=\"1\"/></D>", 0.5, 100, true, true,
         false},
        {"valid_values", u"<D><WND_SPLIT y=\"0.25\" x=\"120\" l=\"0\" b=\"0\" r=\"1\"/></D>", 0.25, 120, false, false,
         true},
        {"non_ascii", u"<D><WND_SPLIT y=\"\u0660.5\" x=\"\u0661\" l=\"0\" b=\"0\"/></D>", -1.0, -1, false, false,
         false},
    };
    for (const DamageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        STSplitFixture f(800, 600);
        SXMLParser parser;
        LoadXml(parser, c.xml);
        f.split->LoadState(parser.GetRoot());
        const STSplitState& state = f.split->GetState();
        EXPECT_DOUBLE_EQ(state.split_ratio, c.ratio);
        EXPECT_EQ(state.objects_width, c.objects_width);
        EXPECT_EQ(state.objects_hidden, c.hidden);
        EXPECT_EQ(state.editor_maximised, c.editor_max);
        EXPECT_EQ(state.results_maximised, c.results_max);
        // Whatever was read, the panes cover the window.
        EXPECT_EQ(Q(f.split->GetPaneRects().results).bottom() + 1, 600);
    }
}

TEST(SplitWndTest, StateWithoutResultsFlagOrElementLeavesModes) {
    STSplitFixture f(800, 600);
    // Starts from a mode that is not the default, so a load that leaves the flag alone can be told
    // from one that resets it.
    f.split->ToggleMaxResults();
    SXMLParser no_element;
    LoadXml(no_element, u"<D><OTHER/></D>");
    f.split->LoadState(no_element.GetRoot());
    EXPECT_TRUE(f.split->GetState().results_maximised);

    SXMLParser without_r;
    LoadXml(without_r, u"<D><WND_SPLIT y=\"-1\" x=\"-1\" l=\"0\" b=\"0\"/></D>");
    // An element without "r" clears the flag, unlike a document without the element, which leaves
    // the state as it was.
    f.split->LoadState(without_r.GetRoot());
    EXPECT_FALSE(f.split->GetState().results_maximised);
    EXPECT_EQ(f.objects->geometry(), QRect(0, 0, 200, 600));
}

TEST(SplitWndTest, DamagedPanePlacementsLeavePanesInPlace) {
    STSplitFixture f(800, 600);
    // Taken while docked, as the place the objects must still have after floating with a useless
    // placement.
    const QRect objects_before = f.objects->geometry();
    SXMLParser parser;
    // Three kinds of damage: a rectangle of no width, one whose right edge (100) lies left of its
    // left edge (500), and one millions of pixels away.
    LoadXml(parser, u"<D><WND_SPLIT f=\"1\" y=\"-1\" x=\"-1\" l=\"0\" b=\"0\">"
                    u"<L><WND_POS l=\"0\" t=\"0\" r=\"0\" b=\"300\"/></L>"
                    u"<R><WND_POS l=\"500\" t=\"10\" r=\"100\" b=\"300\"/></R>"
                    u"<B><WND_POS l=\"9999999\" t=\"10\" r=\"99999999\" b=\"300\"/></B>"
                    u"</WND_SPLIT></D>");
    f.split->LoadState(parser.GetRoot());
    // Bad placements do not cancel floating; each pane falls back separately.
    ASSERT_TRUE(f.split->IsFloating());
    EXPECT_EQ(f.split->GetFloatingFrame(kTSplitPaneObjects)->geometry(), objects_before);
    EXPECT_GT(f.split->GetFloatingFrame(kTSplitPaneEditor)->width(), 0);
    // The stored left edge was 9999999, so a frame that starts within the window's 800 columns
    // shows the placement was not used.
    EXPECT_LT(f.split->GetFloatingFrame(kTSplitPaneResults)->x(), 800);
}

TEST(SplitWndTest, ExplorerSplitDragsAndRelayouts) {
    CISplitWnd split;
    QWidget* left = new QWidget;
    QWidget* right = new QWidget;
    split.resize(500, 300);
    split.SetPanes(left, right);
    split.show();
    EXPECT_EQ(left->geometry(), QRect(0, 0, 100, 300));
    EXPECT_EQ(right->geometry(), QRect(104, 0, 396, 300));

    // Column 101 lies on the bar, which covers 100 to 103. As with the other split window, the
    // pointer's position becomes the edge: 220, with the right pane at 224.
    QTest::mousePress(&split, Qt::LeftButton, {}, QPoint(101, 50));
    QTest::mouseMove(&split, QPoint(220, 50));
    QTest::mouseRelease(&split, Qt::LeftButton, {}, QPoint(220, 50));
    EXPECT_EQ(left->width(), 220);
    EXPECT_EQ(right->x(), 224);
    // The left pane keeps its dragged width, and the right one takes the rest: 700 - 224 = 476.
    split.resize(700, 300);
    EXPECT_EQ(left->width(), 220);
    EXPECT_EQ(right->geometry(), QRect(224, 0, 476, 300));

    QTest::mousePress(&split, Qt::LeftButton, {}, QPoint(221, 50));
    QTest::mouseMove(&split, QPoint(-30, 50));
    QTest::mouseRelease(&split, Qt::LeftButton, {}, QPoint(-30, 50));
    // After a drag past the left edge no usable width is left, so the next layout starts again at
    // a fifth: 500 / 5 = 100.
    split.resize(500, 300);
    EXPECT_EQ(left->geometry(), QRect(0, 0, 100, 300));
}

TEST(SplitWndTest, SplitterBarMovesAttachedGridsWithinMinimum) {
    QWidget form;
    form.resize(400, 200);
    QWidget* left_grid = new QWidget(&form);
    // The three widgets tile the form without gaps: the grid to 100, the bar to 104, the other
    // grid to 400. The checks below depend on that.
    left_grid->setGeometry(0, 0, 100, 200);
    CSplitCtrl* bar = new CSplitCtrl(&form);
    bar->setGeometry(100, 0, 4, 200);
    QWidget* right_grid = new QWidget(&form);
    right_grid->setGeometry(104, 0, 296, 200);
    bar->SetDefaults();
    // The grid before the bar follows it with its right edge, the one after it with its left edge,
    // so their outer edges stay put.
    bar->AddControl(left_grid, kSplitAttachBefore);
    bar->AddControl(right_grid, kSplitAttachAfter);
    int drag_ends = 0;
    bar->SetDragEndHandler([&drag_ends] { ++drag_ends; });
    form.show();
    EXPECT_EQ(bar->cursor().shape(), Qt::SizeHorCursor);

    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(2, 100));
    // Positions are relative to the bar, so this asks for a move of -80. The left grid may not go
    // below 40, which cuts it to -60: the bar lands at 40, and the right grid starts at 44 and
    // grows from 296 to 356.
    QTest::mouseMove(bar, QPoint(2 - 80, 100));
    EXPECT_EQ(left_grid->geometry(), QRect(0, 0, 40, 200));
    EXPECT_EQ(bar->x(), 40);
    EXPECT_EQ(right_grid->geometry(), QRect(44, 0, 356, 200));
    // The grids follow during the drag, but the handler has to wait for the release.
    EXPECT_EQ(drag_ends, 0);
    // The bar has moved, so the same local point is now the spot on the bar where it was first
    // gripped.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(2, 100));
    EXPECT_EQ(drag_ends, 1);
}
