/*
 * Drives the tree window with mouse and wheel events and checks the outcome in the layout beneath
 * it, then samples painted pixels and prints a wide tree to PDF. Two coordinate systems meet here:
 * layout boxes are in canvas pixels, while clicks, NodeRect and ExpandButtonPoint are in viewport
 * pixels, and ScrollPosition is the difference. The window tests fill the tree, set the
 * orientation, show the window and wait for its exposure before they send input.
 */
#include "grid/tree_layout_wnd.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

#include "grid/grid_print.h"
#include "grid/tests/pdf_pages.h"
#include "grid/tree_layout_view.h"

namespace {

// A plan-like tree: a collapsible sort with details over a join of two scans,
// and a sibling filter.
struct STreeNodes {
    STreeLayoutNodeRef root;
    STreeLayoutNodeRef sort;
    STreeLayoutNodeRef join;
    STreeLayoutNodeRef scan;
};

STreeNodes FillTree(CTreeLayoutWnd& wnd) {
    STreeNodes nodes;
    nodes.root = wnd.SetRoot(u"Select");
    nodes.sort = wnd.AddNode(nodes.root, u"+Sort\x01"
                                         u"Cost\x02"
                                         u"120\x01Rows\x02"
                                         u"4000\x01|Key\x02"
                                         u"id\x01");
    nodes.join = wnd.AddNode(nodes.sort, u"Hash join\x01"
                                         u"Cost\x02"
                                         u"90\x01");
    nodes.scan = wnd.AddNode(nodes.join, u"Scan orders");
    wnd.AddNode(nodes.join, u"Scan customers");
    wnd.AddNode(nodes.root, u"Filter");
    return nodes;
}

// Clicks where the test wants after scrolling the point into view, so the
// scroll position takes part in the hit test.
QPoint ScrolledIntoView(CTreeLayoutWnd& wnd, const QPoint& canvas_point) {
    // Aims to put the point at (40, 30) in the viewport. QScrollBar clamps the value to its range,
    // so the return value uses the position reached: for x = 300 the bar is asked for 260, and if
    // it stops at 200 the click goes to 100.
    wnd.horizontalScrollBar()->setValue(canvas_point.x() - 40);
    wnd.verticalScrollBar()->setValue(canvas_point.y() - 30);
    return canvas_point - wnd.ScrollPosition();
}

class TreeLayoutWnd : public ::testing::TestWithParam<bool> {};

TEST_P(TreeLayoutWnd, ClicksDoWhatTheHitTestSays) {
    CTreeLayoutWnd wnd;
    // Smaller than the tree, so both bars show and the clicks are scrolled.
    wnd.resize(160, 120);
    const STreeNodes nodes = FillTree(wnd);
    wnd.SetLayoutMode(/*horizontal=*/GetParam());
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    // Without a range on both bars the clicks would land unscrolled and the test would prove less
    // than it claims.
    ASSERT_GT(wnd.horizontalScrollBar()->maximum(), 0);
    ASSERT_GT(wnd.verticalScrollBar()->maximum(), 0);

    // The fold button folds the join's subtree and brings it back.
    const QPoint button = ScrolledIntoView(wnd, wnd.ExpandButtonPoint(nodes.join) + wnd.ScrollPosition());
    STreeLayoutNodeRef hit;
    ASSERT_EQ(wnd.HitTest(button, &hit), ETreeHit::Button);
    ASSERT_EQ(hit.GetIndex(), nodes.join.GetIndex());
    QTest::mouseClick(wnd.viewport(), Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_FALSE(wnd.Layout().GetNodeData(nodes.scan)->Has(kTreeNodeVisible));
    EXPECT_FALSE(wnd.Layout().GetNodeData(nodes.join)->Has(kTreeNodeExpanded));
    EXPECT_TRUE(wnd.hasFocus());
    // Folding can move the button, so its place is asked for again, and the hit test confirms it
    // before the click.
    const QPoint button_again = wnd.ExpandButtonPoint(nodes.join);
    ASSERT_EQ(wnd.HitTest(button_again), ETreeHit::Button);
    QTest::mouseClick(wnd.viewport(), Qt::LeftButton, Qt::NoModifier, button_again);
    EXPECT_TRUE(wnd.Layout().GetNodeData(nodes.scan)->Has(kTreeNodeVisible));

    // A click on the collapsible title shows its details: the box grows.
    const QRect before = wnd.NodeRect(nodes.sort);
    // 30 pixels in from the left lies past the arrow, and 4 down is still on the title line; the
    // hit test has to answer Title, not Arrow.
    const QPoint title = ScrolledIntoView(wnd, QPoint(before.left() + 30, before.top() + 4) + wnd.ScrollPosition());
    ASSERT_EQ(wnd.HitTest(title, &hit), ETreeHit::Title);
    ASSERT_EQ(hit.GetIndex(), nodes.sort.GetIndex());
    QTest::mouseClick(wnd.viewport(), Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_TRUE(wnd.Layout().GetNodeData(nodes.sort)->Has(kTreeNodeDetailsShown));
    const QRect after = wnd.NodeRect(nodes.sort);
    EXPECT_GT(after.height(), before.height());
    // The width may stay the same, as the title can be wider than every detail; the height has to
    // grow.
    EXPECT_GE(after.width(), before.width());

    // A click on a plain box's title changes nothing.
    const QRect scan_box = wnd.NodeRect(nodes.scan);
    const QPoint plain = ScrolledIntoView(wnd, scan_box.topLeft() + QPoint(6, 4) + wnd.ScrollPosition());
    ASSERT_EQ(wnd.HitTest(plain), ETreeHit::Box);
    // Held by value, so the comparison after the click is with the canvas as it was before.
    const RECT canvas = wnd.Layout().GetCanvas();
    QTest::mouseClick(wnd.viewport(), Qt::LeftButton, Qt::NoModifier, plain);
    EXPECT_EQ(wnd.Layout().GetCanvas(), canvas);
    EXPECT_TRUE(wnd.Layout().GetNodeData(nodes.join)->Has(kTreeNodeExpanded));
}

TEST(TreeLayoutScrolling, BarsRangeOverTheCanvasAndTheWheelMovesOneLine) {
    CTreeLayoutWnd wnd;
    FillTree(wnd);
    wnd.SetLayoutMode(/*horizontal=*/true);
    const RECT canvas = wnd.Layout().GetCanvas();
    // The spare 40 pixels leave the viewport larger than the canvas, so neither bar is needed.
    wnd.resize(canvas.right + 40, canvas.bottom + 40);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    EXPECT_FALSE(wnd.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(wnd.verticalScrollBar()->isVisible());

    // Narrower than the canvas: only the horizontal bar, over what does not fit.
    wnd.resize(canvas.right / 2, canvas.bottom + 60);
    QApplication::processEvents();
    ASSERT_TRUE(wnd.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(wnd.verticalScrollBar()->isVisible());
    // The range covers just the part that does not fit: a canvas 400 wide in a viewport of 190
    // gives a maximum of 210. The viewport is measured after the bars have taken their share.
    EXPECT_EQ(wnd.horizontalScrollBar()->maximum(), canvas.right - wnd.viewport()->width());

    wnd.resize(canvas.right / 2, canvas.bottom / 2);
    QApplication::processEvents();
    ASSERT_TRUE(wnd.verticalScrollBar()->isVisible());
    EXPECT_EQ(wnd.verticalScrollBar()->maximum(), canvas.bottom - wnd.viewport()->height());
    struct Turn {
        const char* name;
        QPoint delta;
        QPoint expected; // the scroll position after the turn
    };
    // The turns build on each other, so their order matters: y goes 10, 20, 10, then x goes 10 and
    // back to 0 while y stays at 10. A delta of 120 is one notch of a common wheel and moves 10
    // pixels; a negative one moves down or right.
    const Turn turns[] = {
        {"down", QPoint(0, -120), QPoint(0, 10)}, {"down_again", QPoint(0, -120), QPoint(0, 20)},
        {"up", QPoint(0, 120), QPoint(0, 10)},    {"right", QPoint(-120, 0), QPoint(10, 10)},
        {"left", QPoint(120, 0), QPoint(0, 10)},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.name);
        // The pixel delta is left empty, so the angle delta is the only movement the event
        // carries.
        QWheelEvent wheel(QPointF(20, 20), wnd.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), turn.delta,
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(wnd.viewport(), &wheel);
        EXPECT_EQ(wnd.ScrollPosition(), turn.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Orientations, TreeLayoutWnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Becomes the suffix of the test's name, so a failure tells which
                             // orientation broke.
                             return info.param ? "Horizontal" : "Vertical";
                         });

// The colour at a canvas point of the tree painted at scale 1.
QRgb PaintedAt(CTreeLayoutWnd& wnd, POINT point) {
    const RECT& canvas = wnd.Layout().GetCanvas();
    // As large as the canvas, so canvas points serve directly as pixel positions; the point passed
    // in has to lie inside it.
    QImage image(canvas.right, canvas.bottom, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintTreeLayout(painter, wnd.Layout(), wnd.Font());
    painter.end();
    // A pixel of an RGB32 image comes back with alpha 0xFF. The mask drops it, so the result
    // compares with plain 0xRRGGBB constants.
    return image.pixel(point.x, point.y) & 0xFFFFFF;
}

TEST(TreeLayoutPainting, FoldButtonsOnlyOnParentsAndTitleBarsInTheirColours) {
    constexpr QRgb kButtonBar = 0x00008B; // COLORREF 0x8B0000
    constexpr QRgb kDefaultTitle = 0xF0F8FF;
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        CTreeLayoutWnd wnd;
        const STreeLayoutNodeRef root = wnd.SetRoot(u"Select");
        wnd.SetLayoutMode(horizontal);
        const STreeLayoutNode& lone = *wnd.Layout().GetNodeData(root);
        EXPECT_NE(PaintedAt(wnd, wnd.Layout().ExpandButtonCentre(lone)), kButtonBar) << "a root without children";
        EXPECT_EQ(PaintedAt(wnd, POINT{lone.box.right - 3, lone.box.top + 2}), kDefaultTitle);

        const STreeLayoutNodeRef child = wnd.AddNode(root, u"Scan");
        wnd.Layout().GetNodeData(child)->title_color = RGB(190, 230, 190);
        // Places the new child before its box is read and the canvas size is used for the image.
        wnd.Relayout();
        const STreeLayoutNode& parent = *wnd.Layout().GetNodeData(root);
        EXPECT_EQ(PaintedAt(wnd, wnd.Layout().ExpandButtonCentre(parent)), kButtonBar);
        const RECT& child_box = wnd.Layout().GetNodeData(child)->box;
        EXPECT_EQ(PaintedAt(wnd, POINT{child_box.right - 3, child_box.top + 2}), qRgb(190, 230, 190) & 0xFFFFFF);
    }
}

TEST(TreeLayoutPrinting, ATreeWiderThanThePagePrintsOnOnePage) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CTreeLayoutViewEx view;
    view.resize(400, 300);
    CTreeLayoutWnd& tree = view.GetTree();
    const STreeLayoutNodeRef root = tree.SetRoot(u"Select");
    // In the vertical layout siblings stand side by side, so 60 children with wide titles make the
    // canvas far wider than it is high.
    for (int child_idx = 0; child_idx < 60; ++child_idx) {
        const STreeLayoutNodeRef child = tree.AddNode(root, u"Index scan on a wide table");
        tree.AddNode(child, u"+Filter\x01"
                            u"Rows\x02"
                            u"12\x01");
    }
    tree.SetLayoutMode(/*horizontal=*/false);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Set before the page is measured, since the pixel sizes below depend on it: A4 at 300 dpi is
    // about 2480 pixels wide.
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QString path = folder.filePath("tree.pdf");
    printer.setOutputFileName(path);
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    // The full sheet less a margin on both sides is the area the tree has to fit.
    const int printable_width = page.width() - 2 * GridPrintMargin(printer.resolution());
    const int printable_height = page.height() - 2 * GridPrintMargin(printer.resolution());
    const RECT canvas = tree.Layout().GetCanvas();
    // Wider than the page even at the printer's resolution, so it must shrink.
    ASSERT_GT(canvas.right, printable_width);

    ASSERT_TRUE(view.PrintTo(printer));
    // CountPdfPages returns -1 for a file it cannot read, so this also fails when no PDF was
    // written.
    EXPECT_EQ(CountPdfPages(path), 1);
    const double scale =
        TreePrintScale(canvas, printable_width, printable_height, tree.logicalDpiX(), printer.resolution());
    EXPECT_LE(canvas.right * scale, printable_width);
    EXPECT_LE(canvas.bottom * scale, printable_height);
    // The width is the tighter side, so the tree has to fill over 99% of it and not shrink further
    // than needed: 8000 canvas pixels on 2000 printable ones allow a scale above 0.2475 and up to
    // 0.25.
    EXPECT_GT(canvas.right * scale, printable_width * 0.99);
}

} // namespace
