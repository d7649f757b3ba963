// The menu bar: Alt and F10 keyboard mode, mnemonics, the hot look, and the
// maximised MDI child's buttons.

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "framework/menu_bar.h"
#include "framework/menu_style.h"
#include "framework/menu_theme.h"
#include "framework/new_menu.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

namespace {

constexpr UINT kBarCommand = 4301;

// Sets up a bar with three popups and one plain command above a line edit that holds the focus.
// The keys are sent to the edit and not to the bar, so these tests also show that the bar notices
// keys meant for another widget in its window. Each test starts with a fresh window, an empty edit
// and the bar in kModeIdle.
class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitUiFonts();
        // Has to run before LoadMenu(), which looks the captions up by these keys. The ampersands
        // make F, E, V and G the mnemonics; the tests use E and V.
        ParseLanguageText(u"MenuBarTestFile = &File\nMenuBarTestEdit = &Edit\nMenuBarTestView = &View\n"
                          u"MenuBarTestGo = &Go\nMenuBarTestItem = &Item\n");
        SMenuTemplate description;
        std::string error;
        ASSERT_TRUE(ParseMenuTemplate("POPUP MenuBarTestFile\n ITEM 4302 MenuBarTestItem\nEND\n"
                                      "POPUP MenuBarTestEdit\n ITEM 4303 MenuBarTestItem\nEND\n"
                                      "POPUP MenuBarTestView\n ITEM 4304 MenuBarTestItem\nEND\n"
                                      "ITEM 4301 MenuBarTestGo\n",
                                      description, error))
            << error;
        ASSERT_TRUE(m_menu.LoadMenu(description, /*registry=*/nullptr));
        auto* layout = new QVBoxLayout(&m_window);
        // The window is the parent of the bar and the edit and deletes them; the fixture keeps
        // plain pointers.
        m_bar = new CNewMenuBar(&m_window);
        m_edit = new QLineEdit(&m_window);
        layout->setMenuBar(m_bar);
        layout->addWidget(m_edit);
        m_bar->SetMenu(&m_menu);
        m_window.resize(400, 120);
        m_window.show();
        // The edit gets the focus only in an active window, so this comes before setFocus().
        QApplication::setActiveWindow(&m_window);
        m_edit->setFocus();
        QApplication::processEvents();
    }
    // A failed ASSERT leaves the test body at once and may leave a popup open. Hiding the popups
    // here closes them while the bar and the menu still exist.
    void TearDown() override {
        for (QAction* action : m_bar->actions()) {
            if (action->menu() != nullptr) {
                action->menu()->hide();
            }
        }
    }

    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_edit, static_cast<Qt::Key>(key), modifiers);
        // Lets queued events run, so that the caller sees the bar's state after the key has had
        // its full effect.
        QApplication::processEvents();
    }
    QMenu* OpenPopup() const {
        for (QAction* action : m_bar->actions()) {
            // An action without a popup, such as the fourth one, has a null menu() and is passed
            // over.
            if (action->menu() != nullptr && action->menu()->isVisible()) {
                return action->menu();
            }
        }
        return nullptr;
    }
    // Gives an image of exactly the bar's size, so two renderings can be compared pixel by pixel
    // as long as the bar is not resized between them.
    QImage Render() {
        QImage image(m_bar->size(), QImage::Format_RGB32);
        m_bar->render(&image);
        return image;
    }

    // Declared before the window and so destroyed after it: the bar, a child of the window, goes
    // before the menu it was given.
    CNewMenu m_menu;
    QWidget m_window;
    CNewMenuBar* m_bar = nullptr;
    QLineEdit* m_edit = nullptr;
};

} // namespace

TEST_F(MenuBarTest, AltAndF10EnterAndLeaveKeyboardMode) {
    ASSERT_EQ(m_bar->actions().size(), 4);
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeIdle);
    EXPECT_FALSE(m_bar->ShowsAccelerators());

    Press(Qt::Key_Alt);
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeHot);
    EXPECT_EQ(m_bar->GetHotItem(), 0);
    EXPECT_TRUE(m_bar->ShowsAccelerators());
    EXPECT_EQ(OpenPopup(), nullptr);

    Press(Qt::Key_Alt);
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeIdle);
    EXPECT_EQ(m_bar->GetHotItem(), -1);

    Press(Qt::Key_F10);
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeHot);
    Press(Qt::Key_Right);
    EXPECT_EQ(m_bar->GetHotItem(), 1);
    Press(Qt::Key_Left);
    // From item 1 the first Left leads to 0, and this one goes past the start to 3, the last of
    // the four items.
    Press(Qt::Key_Left);
    EXPECT_EQ(m_bar->GetHotItem(), 3); // wraps round
    Press(Qt::Key_Escape);
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeIdle);

    // Shift+F10 and Ctrl+F10 are not the menu key.
    Press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeIdle);

    // Alt held through a click is no menu key either.
    QTest::keyPress(m_edit, Qt::Key_Alt);
    QTest::mouseClick(m_edit, Qt::LeftButton, Qt::AltModifier);
    QTest::keyRelease(m_edit, Qt::Key_Alt);
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeIdle);

    // Typing goes where it always went.
    Press(Qt::Key_A);
    // The exact match also shows that none of the keys sent earlier left a character in the edit.
    EXPECT_EQ(m_edit->text(), QStringLiteral("a"));
}

TEST_F(MenuBarTest, KeyboardModeOpensPopupsAndRunsCommands) {
    int runs = 0;
    QObject::connect(m_bar->actions()[3], &QAction::triggered, [&runs] { ++runs; });

    Press(Qt::Key_Alt);
    Press(Qt::Key_Down);
    ASSERT_NE(OpenPopup(), nullptr);
    EXPECT_EQ(OpenPopup(), m_bar->actions()[0]->menu());
    EXPECT_EQ(OpenPopup()->activeAction(), OpenPopup()->actions()[0]);
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeMenu);
    // Closing the popup without a choice has to bring the bar from kModeMenu back to idle, not to
    // the hot state it had before.
    OpenPopup()->hide();
    QApplication::processEvents();
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeIdle);

    // A mnemonic in keyboard mode opens its item.
    Press(Qt::Key_F10);
    Press(Qt::Key_V);
    ASSERT_NE(OpenPopup(), nullptr);
    EXPECT_EQ(OpenPopup(), m_bar->actions()[2]->menu());
    OpenPopup()->hide();
    QApplication::processEvents();

    // Enter on an item without popup runs its command and leaves the mode.
    Press(Qt::Key_F10);
    // F10 makes item 0 hot, so a single Left wraps to item 3, the command without a popup.
    Press(Qt::Key_Left);
    ASSERT_EQ(m_bar->GetHotItem(), 3);
    Press(Qt::Key_Return);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeIdle);
    // The V and the Return were used up by the bar; had they reached the edit as well, the V would
    // stand here.
    EXPECT_EQ(m_edit->text(), QString());
}

TEST_F(MenuBarTest, AltWithALetterOpensThatItemAndItsReleaseIsNoLoneAlt) {
    QTest::keyPress(m_edit, Qt::Key_Alt);
    QTest::keyClick(m_edit, Qt::Key_E, Qt::AltModifier);
    QApplication::processEvents();
    ASSERT_NE(OpenPopup(), nullptr);
    EXPECT_EQ(OpenPopup(), m_bar->actions()[1]->menu());
    OpenPopup()->hide();
    QApplication::processEvents();
    // Alt comes up only after its popup has closed. Taken for a lone Alt, this release would put
    // the bar into kModeHot.
    QTest::keyRelease(m_edit, Qt::Key_Alt);
    QApplication::processEvents();
    EXPECT_EQ(m_bar->GetMode(), CNewMenuBar::kModeIdle);
}

TEST_F(MenuBarTest, HotItemAndUnderlinesShowOnlyInKeyboardMode) {
    const QRect first = m_bar->actionGeometry(m_bar->actions()[0]);
    const QRect second = m_bar->actionGeometry(m_bar->actions()[1]);
    // Has to be drawn before Alt is pressed, as the picture the hot one is compared with.
    const QImage idle = Render();
    Press(Qt::Key_Alt);
    const QImage hot = Render();

    // The hot item: orange inside a blue frame, 4 pixels short at the right.
    EXPECT_EQ(hot.pixelColor(first.left() + 2, first.top() + 2), QColorFromColorRef(0x6FC0FF));
    EXPECT_EQ(hot.pixelColor(first.left(), first.top() + 2), QColorFromColorRef(0xCEA27D));
    EXPECT_NE(idle.pixelColor(first.left() + 2, first.top() + 2), QColorFromColorRef(0x6FC0FF));

    // The other items only gain their mnemonic underline, in the text colour.
    int changed = 0;
    for (int y = second.top(); y <= second.bottom(); ++y) {
        for (int x = second.left(); x <= second.right(); ++x) {
            if (idle.pixelColor(x, y) != hot.pixelColor(x, y)) {
                ++changed;
                // Each pixel that differs must have the text colour, so a changed background or a
                // shifted caption in the second item would fail here.
                EXPECT_EQ(hot.pixelColor(x, y), QSysColor(COLOR_MENUTEXT));
            }
        }
    }
    EXPECT_GT(changed, 2);
}

TEST(MenuBarMdiTest, MaximisedChildShowsItsButtonsOnTheBar) {
    InitUiFonts();
    QMainWindow frame;
    auto* bar = new CNewMenuBar(&frame);
    frame.setMenuBar(bar);
    auto* area = new QMdiArea(&frame);
    frame.setCentralWidget(area);
    QMdiSubWindow* child = area->addSubWindow(new QWidget);
    frame.resize(500, 300);
    frame.show();
    child->show();
    QApplication::processEvents();
    // The corner widget may be absent or merely hidden; both count as showing no buttons.
    EXPECT_TRUE(bar->cornerWidget(Qt::TopRightCorner) == nullptr ||
                !bar->cornerWidget(Qt::TopRightCorner)->isVisible());

    child->showMaximized();
    QApplication::processEvents();
    QWidget* buttons = bar->cornerWidget(Qt::TopRightCorner);
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(buttons->isVisible());
    // Compares addresses, so the buttons must use the one shared style object and not another of
    // the same type.
    EXPECT_EQ(buttons->style(), &KMenuStyle::Instance());
    QWidget* icon = bar->cornerWidget(Qt::TopLeftCorner);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());

    // Minimise, restore and close glyphs in the menu text colour.
    QImage image(buttons->size(), QImage::Format_RGB32);
    buttons->render(&image);
    int glyph_pixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison adds 0 or 1. Only exact matches count, and more than ten are needed,
            // so a few stray pixels do not pass for glyphs.
            glyph_pixels += image.pixelColor(x, y) == QSysColor(COLOR_MENUTEXT);
        }
    }
    EXPECT_GT(glyph_pixels, 10);

    child->showNormal();
    QApplication::processEvents();
    QWidget* after = bar->cornerWidget(Qt::TopRightCorner);
    EXPECT_TRUE(after == nullptr || !after->isVisible());
}
