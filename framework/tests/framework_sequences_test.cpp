// A frame as the user meets it: its menu shows translated captions with their
// shortcut texts and icons, and Alt with a mnemonic opens a menu.

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "editor/editor_key_table.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "framework/menu_bar.h"
#include "framework/menu_theme.h"
#include "framework/new_frame.h"
#include "framework/new_menu.h"
#include "platform/gui/qt_color.h"
#include "resources/resource_ids.h"

namespace {

// Builds a shown, active frame with a loaded menu and a focused line edit for each test. The line
// edit gives key presses a normal starting point outside the menu bar.
class FrameSequenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Done once for the suite, before any frame is loaded, since both tests use the same texts
        // and images.
        LoadBuiltInLanguageText();
        // The menu icons are images of the toolbar image lists.
        LoadToolbarImages();
    }
    void SetUp() override {
        InitUiFonts();
        CMenuTheme::EnsureCurrent();
        // These two are static settings of CNewMenu, shared by all menus, and are set before the
        // frame loads its own.
        CNewMenu::SetShowShortcutTexts(true);
        CNewMenu::SetAcceleratorTable(theEditorKeyTable);
        m_frame = std::make_unique<CNewFrameWnd>();
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MENU_MAINFRAME, u"Tarvon"));
        ASSERT_TRUE(m_frame->GetFrameMenu().LoadToolBar());
        m_edit = new QLineEdit(m_frame.get());
        m_frame->setCentralWidget(m_edit);
        m_frame->resize(600, 300);
        m_frame->show();
        QApplication::setActiveWindow(m_frame.get());
        m_edit->setFocus();
        QApplication::processEvents();
        m_bar = dynamic_cast<CNewMenuBar*>(m_frame->menuWidget());
        ASSERT_NE(m_bar, nullptr);
    }
    // GoogleTest runs this even when an assertion in SetUp failed, so m_bar may still be null. A
    // test that stopped early can also leave a popup open, which is hidden before its frame goes
    // away.
    void TearDown() override {
        if (m_bar != nullptr) {
            for (QAction* action : m_bar->actions()) {
                if (action->menu() != nullptr) {
                    action->menu()->hide();
                }
            }
        }
        // The frame owns the line edit and the menu bar, so m_edit and m_bar must not be used
        // after this.
        m_frame.reset();
    }

    // Returns the first visible popup among the bar's items, or null when none is open.
    QMenu* OpenPopup() const {
        for (QAction* action : m_bar->actions()) {
            if (action->menu() != nullptr && action->menu()->isVisible()) {
                return action->menu();
            }
        }
        return nullptr;
    }

    std::unique_ptr<CNewFrameWnd> m_frame;
    QLineEdit* m_edit = nullptr;
    CNewMenuBar* m_bar = nullptr;
};

} // namespace

TEST_F(FrameSequenceTest, MenuShowsTranslatedCaptionsShortcutsAndIcons) {
    const QList<QAction*> bar_items = m_bar->actions();
    ASSERT_GE(bar_items.size(), 3);
    EXPECT_EQ(bar_items[0]->text(), QStringLiteral("&File"));
    QMenu* file = bar_items[0]->menu();
    ASSERT_NE(file, nullptr);
    // Emits the signal without opening the popup, so whatever is connected to it has run before
    // the items are read.
    QMetaObject::invokeMethod(file, "aboutToShow");
    const QList<QAction*> items = file->actions();
    ASSERT_GE(items.size(), 7);

    // A caption key, its shortcut from the key table after a tab, its icon
    // from the menu icon table.
    struct ItemCase {
        // Used both for the popup's actions and for the menu's item records, so the two must be
        // numbered alike.
        int position;
        QString text;
        bool icon;
    };
    const ItemCase kCases[] = {
        {0, QStringLiteral("&New Connection...\tCtrl+Q"), true},
        // A key with a leading "." gets " ..." appended.
        {1, QStringLiteral("New &Server Explorer ..."), true},
        {6, QStringLiteral("Sa&ve Session ..."), false},
    };
    for (const ItemCase& c : kCases) {
        SCOPED_TRACE(c.position);
        QAction* item = items[c.position];
        // Compares only the beginning, so a shortcut text after the caption does not matter; item
        // 0 is compared in full after the loop.
        EXPECT_EQ(item->text().left(c.text.size()), c.text);
        const CNewMenuItemData* record = m_frame->GetFrameMenu().GetSubMenu(0)->GetItemData(c.position);
        ASSERT_NE(record, nullptr);
        // An icon counts as present only with both an image set and an index that is not negative.
        EXPECT_EQ(record->m_icon_set != nullptr && record->m_image_index >= 0, c.icon);
    }
    EXPECT_EQ(items[0]->text(), kCases[0].text);

    // Drawn: the icon in the icon column, the shortcut right-aligned.
    file->ensurePolished();
    file->adjustSize();
    QImage image(file->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    file->render(&image);
    const QRect row = file->actionGeometry(items[0]);
    ASSERT_TRUE(row.isValid());
    // Counts pixels that differ from a background sample near the top right corner. The upper and
    // lower edges are left out: a row 23 pixels high starting at 0 is scanned from y 2 to 20.
    const auto ink = [&image](const QRect& rect) {
        const QColor back = image.pixelColor(rect.right(), rect.top() + 1);
        int count = 0;
        for (int y = rect.top() + 2; y < rect.bottom() - 1; ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                count += image.pixelColor(x, y) != back;
            }
        }
        return count;
    };
    // The icon column is a gradient: compare against its own column pixel.
    int icon_pixels = 0;
    for (int y = row.top() + 4; y < row.bottom() - 3; ++y) {
        const QColor band = image.pixelColor(row.left() + 1, y);
        for (int x = row.left() + 4; x < row.left() + 20; ++x) {
            // The reference is taken from the same scan line, and a red difference of up to 24 is
            // put down to the gradient.
            icon_pixels += std::abs(image.pixelColor(x, y).red() - band.red()) > 24;
        }
    }
    EXPECT_GT(icon_pixels, 10);
    // The strip covers 44 columns and stops 17 short of the row's right edge, where the
    // right-aligned shortcut is expected.
    EXPECT_GT(ink(QRect(row.right() - 60, row.top(), 44, row.height())), 10);
}

TEST_F(FrameSequenceTest, AltWithTheFirstMnemonicOpensTheFirstMenu) {
    // Alt is held down, not clicked, so that F arrives while it is pressed; the release comes only
    // after the popup is closed.
    QTest::keyPress(m_edit, Qt::Key_Alt);
    QTest::keyClick(m_edit, Qt::Key_F, Qt::AltModifier);
    QApplication::processEvents();
    QMenu* open = OpenPopup();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open, m_bar->actions()[0]->menu());
    EXPECT_EQ(open->actions()[0]->text(), QStringLiteral("&New Connection...\tCtrl+Q"));
    open->hide();
    QApplication::processEvents();
    QTest::keyRelease(m_edit, Qt::Key_Alt);
    QApplication::processEvents();
    // After the release the bar must be idle again, neither waiting for a mnemonic nor showing a
    // popup.
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeIdle);
    EXPECT_EQ(OpenPopup(), nullptr);
}
