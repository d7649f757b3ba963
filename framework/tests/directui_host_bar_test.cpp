#include "framework/directui_host_bar.h"

#include <QLayout>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "dui/container.h"
#include "dui/host_wnd.h"

namespace {

// The control window stays at the bar's client rectangle as the bar is
// docked and resized, and the tree inside is laid out to it.
TEST(DirectUIHostBarTest, TheControlWindowFillsTheClientAreaThroughResizes) {
    QMainWindow frame;
    frame.setCentralWidget(new QWidget);
    CUiHostWnd host;
    auto* bar = new CDirectUIHostBar(&host);
    ASSERT_TRUE(bar->Create(u"Controls", &frame, 0xE901));
    host.GetManager().AttachWindow(host.GetHWND());
    auto* root = new CVerticalLayoutUI(nullptr);
    ASSERT_TRUE(host.GetManager().AttachRoot(root));
    frame.addDockWidget(Qt::LeftDockWidgetArea, bar);
    frame.resize(640, 420);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    QWidget* window = host.GetHWND();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(bar->GetChild(), window);
    EXPECT_TRUE(window->isVisible());
    const auto fills = [&] {
        return window->geometry() == window->parentWidget()->layout()->contentsRect() &&
               root->GetPos().right - root->GetPos().left == window->width() &&
               root->GetPos().bottom - root->GetPos().top == window->height();
    };
    EXPECT_TRUE(QTest::qWaitFor(fills));
    frame.resizeDocks({bar}, {260}, Qt::Horizontal);
    frame.resize(700, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->width() > 200 && fills(); }));
}

// Without a frame the bar is not made, and neither is the control window.
TEST(DirectUIHostBarTest, NoFrameMakesNoWindow) {
    CUiHostWnd host;
    CDirectUIHostBar bar(&host);
    EXPECT_FALSE(bar.Create(u"Controls", nullptr, 0xE902));
    EXPECT_EQ(host.GetHWND(), nullptr);
}

} // namespace
