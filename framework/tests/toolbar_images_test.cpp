// The toolbar image strips against the toolbar descriptions that use them:
// every button has its picture, the pictures of one bar differ, and a command
// looks the same on every bar and in the menus.

#include <QImage>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gui/ui_resources.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "platform/core/resources.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

struct SBarStrip {
    int toolbar_id;
    int bitmap_id;
    // Images beyond those of the buttons: the query window's running Cancel
    // button cycles through images 21 to 24 of its strip.
    int images_needed_at_least;
};

constexpr SBarStrip kBars[] = {
    {128, IDB_TOOLBAR_MAINFRAME, 0},
    {129, IDB_TOOLBAR_EDITOR, 25},
    {151, IDB_TOOLBAR_SERVER, 0},
    {257, IDB_TOOLBAR_DATAC, 0},
};

SToolBarDescription LoadDescription(int toolbar_id) {
    SToolBarDescription description;
    CString error;
    const std::string_view text = LoadResourceText(FindResource(kResourceTypeToolBar, toolbar_id));
    EXPECT_TRUE(ParseToolBarDescription(text, description, error)) << ToQString(error).toStdString();
    return description;
}

int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return count;
}

// The image of every command button of every bar, by command id.
std::multimap<UINT, QImage> ButtonImages() {
    std::multimap<UINT, QImage> images;
    for (const SBarStrip& bar_strip : kBars) {
        CNewToolBar bar;
        EXPECT_TRUE(bar.LoadToolBar(bar_strip.toolbar_id));
        for (const SToolBarButton& button : LoadDescription(bar_strip.toolbar_id).buttons) {
            if (button.id != 0) {
                images.emplace(button.id, bar.GetNormalImage(button.image));
            }
        }
    }
    return images;
}

TEST(ToolBarImagesTest, EveryStripHoldsOnePictureForEachButton) {
    for (const SBarStrip& bar_strip : kBars) {
        SCOPED_TRACE(bar_strip.toolbar_id);
        const SToolBarDescription description = LoadDescription(bar_strip.toolbar_id);
        EXPECT_EQ(description.bitmap_id, bar_strip.bitmap_id);
        int buttons = 0;
        for (const SToolBarButton& button : description.buttons) {
            buttons += button.id != 0 ? 1 : 0;
        }
        const int needed = std::max(buttons, bar_strip.images_needed_at_least);

        // The strip itself: exactly the images needed, with transparency.
        const QImage strip = LoadPngResource(bar_strip.bitmap_id);
        ASSERT_FALSE(strip.isNull());
        EXPECT_TRUE(strip.hasAlphaChannel());
        EXPECT_EQ(strip.height(), description.image_size.height());
        EXPECT_EQ(strip.width(), needed * description.image_size.width());

        // As the bar sees it.
        CNewToolBar bar;
        ASSERT_TRUE(bar.LoadToolBar(bar_strip.toolbar_id));
        ASSERT_EQ(bar.GetImageCount(), needed);
        for (int index = 0; index < needed; ++index) {
            SCOPED_TRACE(index);
            const QImage image = bar.GetNormalImage(index);
            EXPECT_EQ(image.size(), description.image_size);
            // A real picture: a good part of it drawn, the rest transparent.
            const int opaque = OpaquePixels(image);
            EXPECT_GE(opaque, 24);
            EXPECT_LT(opaque, image.width() * image.height());
            // Two images of one bar never look the same.
            for (int other = 0; other < index; ++other) {
                EXPECT_NE(image, bar.GetNormalImage(other)) << "same as image " << other;
            }
        }
        for (const SToolBarButton& button : description.buttons) {
            if (button.id != 0 && button.control_width == 0) {
                const KNewToolButton* tool_button = bar.FindButton(button.id);
                ASSERT_NE(tool_button, nullptr);
                EXPECT_FALSE(bar.GetNormalImage(tool_button->GetImage()).isNull()) << button.id;
            }
        }
    }
}

TEST(ToolBarImagesTest, ACommandLooksTheSameOnEveryBarAndInTheMenus) {
    const std::multimap<UINT, QImage> images = ButtonImages();
    // Across the bars.
    int shared = 0;
    for (auto it = images.begin(); it != images.end(); ++it) {
        const auto first = images.find(it->first);
        if (first != it) {
            ++shared;
            EXPECT_EQ(it->second, first->second) << it->first;
        }
    }
    EXPECT_GE(shared, 4); // New Connection, Templates, SQL History, Export

    // Against the menu icons, which come from the shared strip.
    std::vector<SMenuIconEntry> table;
    std::string error;
    ASSERT_TRUE(
        ParseMenuIconTable(LoadResourceText(FindResource(kResourceTypeMenuIcons, IDR_MENU_ICONS)), table, error))
        << error;
    const QImage shared_strip = LoadPngResource(IDB_TOOLBAR_IMAGES).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(shared_strip.isNull());
    int matched = 0;
    for (const SMenuIconEntry& entry : table) {
        if (entry.image_spec.size() < 2 || entry.image_spec[0] != u'S') {
            continue;
        }
        const int index = QString::fromStdU16String(entry.image_spec.substr(1)).toInt();
        const QImage menu_image = shared_strip.copy(index * 16, 0, 16, 16);
        const auto [begin, end] = images.equal_range(entry.command_id);
        for (auto it = begin; it != end; ++it) {
            ++matched;
            EXPECT_EQ(it->second, menu_image) << entry.command_id;
        }
    }
    EXPECT_GE(matched, 15);
}

} // namespace
