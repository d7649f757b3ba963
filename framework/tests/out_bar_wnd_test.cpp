// The outlook bar: its layout and hit test as numbers, folders opened by a
// click on their header, the button zone of the active header, hover marks
// and the folders' windows.

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "foundation/theme_colors.h"
#include "framework/out_bar_wnd.h"
#include "platform/gui/qt_color.h"

namespace {

// Header height for the tests that work on plain geometry. Tests with a real bar ask it for
// GetHeaderHeight() instead, because that height follows from the text height.
constexpr int kH = 20;
constexpr int kWidth = 200;
constexpr int kHeight = 300;

// Keeps the button clicks instead of showing a menu.
class CRecordingOutBar : public COutBarWnd {
public:
    // Both lists grow together, so the same index in each describes one button press.
    std::vector<int> button_keys;
    std::vector<QPoint> button_points;

protected:
    void OnFolderButton(SOutBarFolder& folder, const QPoint& screen_point) override {
        button_keys.push_back(folder.key);
        button_points.push_back(screen_point);
    }
};

// Three folders, keys 10, 20 and 30; the second has a button image.
struct SBarFixture {
    CRecordingOutBar bar;
    std::vector<QPointer<QWidget>> windows;

    // The bar is shown and its events are processed before a test starts, since isVisible() on a
    // folder window stays false as long as its parent is hidden.
    SBarFixture() {
        bar.resize(kWidth, kHeight);
        const char16_t* captions[] = {u"Tables", u"Views", u"Procedures"};
        for (int folder_idx = 0; folder_idx < 3; ++folder_idx) {
            auto* window = new QWidget;
            windows.emplace_back(window);
            // Index 1, the folder with key 20, gets a button; -1 stands for no image.
            const int button_image = folder_idx == 1 ? 0 : -1;
            bar.AddFolder(captions[folder_idx], window, -1, button_image, (folder_idx + 1) * 10,
                          /*owns_window=*/true);
        }
        bar.show();
        QApplication::processEvents();
    }

    QPoint HeaderPoint(int index, int x) const {
        // The rectangle comes from the current geometry, so a point is valid just until another
        // folder opens: with 20 pixel headers, header 1 is at y 260 while folder 0 is open and at
        // y 20 once folder 1 is.
        const RECT rect = OutBarHeaderRect(bar.Geometry(), index);
        return QPoint(x, (rect.top + rect.bottom) / 2);
    }
};

QRect Q(const RECT& rect) {
    // RECT holds exclusive right and bottom edges while QRect takes a width and height, so the
    // differences carry over without a correction by one.
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace

// Headers up to the active one stack from the top, at index * 20; the later ones stack against the
// bottom, at 300 - (3 - index) * 20. The window gets what remains, 300 - 3 * 20 = 240, below the
// active header. With a height of 50 the remainder would be -10 and is cut to 0.
TEST(OutBarWndTest, LayoutAroundTheActiveFolder) {
    struct SCase {
        const char* name;
        int active;
        std::vector<int> header_tops;
        QRect window;
    };
    const SCase kCases[] = {
        {"first_open", 0, {0, 260, 280}, QRect(0, 20, kWidth, 240)},
        {"middle_open", 1, {0, 20, 280}, QRect(0, 40, kWidth, 240)},
        {"last_open", 2, {0, 20, 40}, QRect(0, 60, kWidth, 240)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const SOutBarGeometry geometry{3, c.active, kH, kWidth, kHeight};
        for (int index = 0; index < 3; ++index) {
            EXPECT_EQ(Q(OutBarHeaderRect(geometry, index)),
                      QRect(0, c.header_tops[static_cast<size_t>(index)], kWidth, kH))
                << "header " << index;
        }
        EXPECT_EQ(Q(OutBarWindowRect(geometry)), c.window);
    }
    // Too small for the headers: the window gets no height, never a negative one.
    EXPECT_EQ(Q(OutBarWindowRect(SOutBarGeometry{3, 0, kH, kWidth, 50})), QRect(0, 20, kWidth, 0));
}

// Header rows include the top edge and exclude the bottom one: with folder 1 open, y 39 is still
// its header and y 40 is the window, which gives -1 like any place without a header.
TEST(OutBarWndTest, HitTestAndButtonZone) {
    struct SCase {
        const char* name;
        int active;
        int y;
        int expected;
    };
    const SCase kCases[] = {
        {"top_header_above_open", 1, 5, 0}, {"open_header_last_row", 1, 39, 1}, {"window_top", 1, 40, -1},
        {"window_middle", 1, 150, -1},      {"bottom_header", 1, 285, 2},       {"bottom_edge_row", 1, 299, 2},
        {"below_client", 1, 300, -1},       {"first_open_header", 0, 19, 0},    {"first_open_window", 0, 20, -1},
        {"below_open_first", 0, 265, 1},    {"below_open_second", 0, 285, 2},   {"last_open_all_on_top", 2, 45, 2},
        {"last_open_window", 2, 200, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutBarHitTest(SOutBarGeometry{3, c.active, kH, kWidth, kHeight}, c.y), c.expected);
    }
    // An empty bar has no active folder, index -1, and must still answer without a hit.
    EXPECT_EQ(OutBarHitTest(SOutBarGeometry{0, -1, kH, kWidth, kHeight}, 5), -1);

    struct SZoneCase {
        int x;
        bool inside;
    };
    // Strictly between width - 17 and width - 1.
    const SZoneCase kZone[] = {{182, false}, {183, false}, {184, true}, {198, true}, {199, false}};
    // For a width of 200 the limits are 183 and 199, both outside, so x 184 to 198 counts.
    for (const auto& c : kZone) {
        EXPECT_EQ(OutBarInButtonZone(c.x, kWidth), c.inside) << "x " << c.x;
    }

    struct SHeightCase {
        int text_height;
        int header_height;
    };
    // The height is the text height plus 4, but at least 20: 15 would give 19 and is raised, 18
    // gives 22.
    const SHeightCase kHeights[] = {{13, 20}, {15, 20}, {16, 20}, {18, 22}};
    for (const auto& c : kHeights) {
        EXPECT_EQ(OutBarHeaderHeight(c.text_height), c.header_height) << "text " << c.text_height;
    }
}

TEST(OutBarWndTest, FoldersAndTheirWindows) {
    SBarFixture f;
    // No folder was selected by the fixture; the first one added opens by itself.
    EXPECT_EQ(f.bar.GetActiveIndex(), 0);
    EXPECT_TRUE(f.windows[0]->isVisible());
    EXPECT_FALSE(f.windows[1]->isVisible());
    const int h = f.bar.GetHeaderHeight();
    EXPECT_EQ(f.windows[0]->geometry(), QRect(0, h, kWidth, kHeight - 3 * h));

    f.bar.SelectFolderAt(1);
    EXPECT_FALSE(f.windows[0]->isVisible());
    EXPECT_TRUE(f.windows[1]->isVisible());
    // The third header sits on the bottom edge, the window fills the space
    // between the second and third headers.
    EXPECT_EQ(Q(OutBarHeaderRect(f.bar.Geometry(), 2)).bottom(), kHeight - 1);
    EXPECT_EQ(f.windows[1]->geometry(), QRect(0, 2 * h, kWidth, kHeight - 3 * h));

    f.bar.resize(kWidth, kHeight + 40);
    // A resize lays out the open window again without a new selection.
    EXPECT_EQ(f.windows[1]->geometry(), QRect(0, 2 * h, kWidth, kHeight + 40 - 3 * h));

    f.bar.SelectFolderByWindow(f.windows[2]);
    EXPECT_EQ(f.bar.GetActiveIndex(), 2);
    // Index -1 means the active folder here, so this is the third one with key 30.
    EXPECT_EQ(f.bar.GetFolder(-1)->key, 30);
    EXPECT_EQ(f.bar.FindFolder(20), f.bar.GetFolder(1));
    EXPECT_EQ(f.bar.FindFolder(99), nullptr);
    // An index past the end gives null rather than the last folder.
    EXPECT_EQ(f.bar.GetFolder(3), nullptr);
    EXPECT_EQ(f.bar.GetFolderWindow(-1), nullptr);
    EXPECT_EQ(f.bar.GetFolder(0)->value, -1);

    const std::u16string long_caption(70, u'x');
    SOutBarFolder* added = f.bar.AddFolder(long_caption.c_str(), nullptr);
    // A caption that is too long is cut, not refused, and a folder may have no window.
    EXPECT_EQ(added->caption.GetLength(), kOutBarCaptionCapacity - 1);
    // Adding to a bar that already has an open folder leaves the active one unchanged.
    EXPECT_EQ(f.bar.GetActiveIndex(), 2);
}

TEST(OutBarWndTest, BarDeletesOnlyTheWindowsItOwns) {
    QPointer<QWidget> owned = new QWidget;
    // The unique_ptr lives outside the inner scope, so this widget must survive the bar.
    auto kept = std::make_unique<QWidget>();
    {
        COutBarWnd bar;
        bar.AddFolder(u"Owned", owned, -1, -1, 1, /*owns_window=*/true);
        bar.AddFolder(u"Kept", kept.get(), -1, -1, 2, /*owns_window=*/false);
    }
    EXPECT_TRUE(owned.isNull());
    // The bar has to release the window from its parent before it goes away. A Qt parent deletes
    // its children, so a window left inside would be destroyed there and once more by the
    // unique_ptr.
    EXPECT_EQ(kept->parentWidget(), nullptr);
}

// What a click does depends on the folder that was active before it. A click on an inactive header
// opens its folder even inside the button zone, and a button press needs the header to be active
// already, to have a button image, and the click to be in the zone. Here zone_x is 192, inside 184
// to 198, while kWidth - 17 is 183, just outside.
TEST(OutBarWndTest, ClicksOpenFoldersAndPressTheButton) {
    struct SCase {
        const char* name;
        int start_active;
        int click_header;
        int x;
        int active_after;
        std::vector<int> button_keys;
    };
    const int zone_x = kWidth - 8;
    const SCase kCases[] = {
        {"click_opens_bottom_folder", 0, 2, 50, 2, {}},
        {"zone_of_inactive_header_only_opens", 0, 1, zone_x, 1, {}},
        {"zone_of_active_header_presses_button", 1, 1, zone_x, 1, {20}},
        {"outside_zone_of_active_header", 1, 1, kWidth - 17, 1, {}},
        {"active_header_without_button", 2, 2, zone_x, 2, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh bar for each case keeps the recorded presses and the active folder from carrying
        // over.
        SBarFixture f;
        f.bar.SelectFolderAt(c.start_active);
        const QPoint point = f.HeaderPoint(c.click_header, c.x);
        QTest::mouseClick(&f.bar, Qt::LeftButton, {}, point);
        EXPECT_EQ(f.bar.GetActiveIndex(), c.active_after);
        EXPECT_TRUE(f.windows[static_cast<size_t>(c.active_after)]->isVisible());
        EXPECT_EQ(f.bar.button_keys, c.button_keys);
        // The guard keeps front() off an empty list. The handler receives screen coordinates, so
        // the clicked point is mapped before comparing.
        if (!c.button_keys.empty()) {
            EXPECT_EQ(f.bar.button_points.front(), f.bar.mapToGlobal(point));
        }
    }
}

TEST(OutBarWndTest, HoverMarksTheHeaderUnderTheMouse) {
    SBarFixture f;
    // The colour is read from a new grab of the bar at each call, so it shows the state after the
    // latest mouse move. The sample at x 170 lies left of the button zone.
    const auto header_color = [&f](int index) {
        const QImage picture = f.bar.grab().toImage();
        return picture.pixelColor(f.HeaderPoint(index, kWidth - 30));
    };
    const QColor hot = QColorFromColorRef(ThemeColorByIndex(CLR_T_HOT_BACK));
    const QColor active = QColorFromColorRef(ThemeColorByIndex(CLR_T_CTRL_BACK_ACTIVE));
    // If the theme gave both states the same colour, the comparisons below could not tell them
    // apart.
    ASSERT_NE(hot, active);

    QTest::mouseMove(&f.bar, f.HeaderPoint(2, 50));
    EXPECT_EQ(f.bar.GetHoverIndex(), 2);
    EXPECT_EQ(header_color(2), hot);

    // Hover wins over active.
    QTest::mouseMove(&f.bar, f.HeaderPoint(0, 50));
    EXPECT_EQ(f.bar.GetHoverIndex(), 0);
    EXPECT_EQ(header_color(0), hot);
    // The header that was left must be repainted too, not just the new one.
    EXPECT_NE(header_color(2), hot);

    QTest::mouseMove(&f.bar, QPoint(50, kHeight / 2));
    EXPECT_EQ(f.bar.GetHoverIndex(), -1);
    // Folder 0 is still open, so its header falls back to the active colour once the hover ends.
    EXPECT_EQ(header_color(0), active);

    QTest::mouseMove(&f.bar, f.HeaderPoint(1, 50));
    QEvent leave(QEvent::Leave);
    // The leave event is sent directly: the mark must go away even though no further mouse move
    // reaches the bar.
    QApplication::sendEvent(&f.bar, &leave);
    EXPECT_EQ(f.bar.GetHoverIndex(), -1);
}
