// Owner-drawn menus: captions from language keys, shortcut texts from the
// key table, icons, conversion of items added behind the menu's back, and
// the program's own menu descriptions.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "editor/editor_key_table.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "framework/menu_theme.h"
#include "framework/new_menu.h"
#include "platform/core/system_colors.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

// Loads fonts, language text and toolbar images once for the whole suite. The key table and the
// shortcut switch are static in CNewMenu and outlive a test, so SetUp() puts them back each time;
// one test turns the switch off and relies on this.
class MenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitUiFonts();
        LoadBuiltInLanguageText();
        // A line is a key, then the caption, then optional parts after bars. MenuTestBarFirst and
        // MenuTestLoneQuote are edge cases of that form: a caption that begins with a bar, and one
        // that is a single quote.
        ParseLanguageText(u"MenuTestPlain = Plain &Caption | Its tooltip | Its status text\n"
                          u"MenuTestQuoted = \"  Quoted  \" | tip\n"
                          u"MenuTestBarFirst = |Starts with a bar\n"
                          u"MenuTestCopy = &Copy | Copy\n"
                          u"MenuTestUndo = &Undo\n"
                          u"MenuTestPopup = &Edit\n"
                          u"MenuTestLoneQuote = \"\n"
                          u"MenuTestWide = ADD COLUMN WWW\n");
        LoadToolbarImages();
    }
    void SetUp() override {
        CMenuTheme::EnsureCurrent();
        CNewMenu::SetAcceleratorTable(theEditorKeyTable);
        CNewMenu::SetShowShortcutTexts(true);
    }
};

QString CaptionOf(const char16_t* text, const CString& existing = CString()) {
    CNewMenuItemData record;
    // SetString() compares the new text with the caption already in the record, so `existing` has
    // to be in place before the call.
    record.m_caption = existing;
    record.SetString(CString(text));
    return ToQString(record.m_caption);
}

// Pixels of `image` inside `rect` whose colour is within `tolerance` of `color`.
int CountPixels(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 0) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel is compared on its own. Tolerance 0 asks for the exact colour; the
            // tests use 40 to take in smoothed glyph edges.
            if (std::abs(pixel.red() - color.red()) <= tolerance &&
                std::abs(pixel.green() - color.green()) <= tolerance &&
                std::abs(pixel.blue() - color.blue()) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// Lays the popup out and paints it without opening it. Callers read actionGeometry() after this
// call, so that the rectangles belong to the layout in the image.
QImage RenderMenu(QMenu& menu) {
    menu.ensurePolished();
    menu.adjustSize();
    QImage image(menu.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    menu.render(&image);
    return image;
}

} // namespace

TEST_F(MenuTest, CaptionsFollowTheLanguageKeyRules) {
    struct CaptionCase {
        const char* name;
        const char16_t* text;
        const char16_t* existing;
        QString caption;
    };
    // A leading dot adds " ..." to the caption. The last column but one is the caption the record
    // already holds: "Plain &Caption\tCtrl+C" matches it up to the tab and "PLAIN &CAPTION"
    // matches without regard to case, so both keep the old spelling. "Plain &Caption 2" is longer,
    // hence new text, and as it is no language key it is shown as it stands.
    const CaptionCase cases[] = {
        {"cut_at_bar", u"MenuTestPlain", u"", QStringLiteral("Plain &Caption")},
        {"dot_appends_dots", u".MenuTestPlain", u"", QStringLiteral("Plain &Caption ...")},
        {"quotes_dropped", u"MenuTestQuoted", u"", QStringLiteral("  Quoted  ")},
        {"leading_bar_not_cut", u"MenuTestBarFirst", u"", QStringLiteral("|Starts with a bar")},
        {"missing_key_shows_key", u"MenuTestNoSuchKey", u"", QStringLiteral("MenuTestNoSuchKey")},
        {"missing_dotted_key", u".MenuTestNoSuchKey", u"", QStringLiteral("MenuTestNoSuchKey ...")},
        {"read_back_text_kept", u"Plain &Caption\tCtrl+C", u"Plain &Caption", QStringLiteral("Plain &Caption")},
        {"read_back_ignores_case", u"PLAIN &CAPTION", u"Plain &Caption", QStringLiteral("Plain &Caption")},
        {"longer_text_is_new", u"Plain &Caption 2", u"Plain &Caption", QStringLiteral("Plain &Caption 2")},
        {"lone_quote", u"MenuTestLoneQuote", u"", QString()},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptionOf(c.text, CString(c.existing)), c.caption);
    }
}

TEST_F(MenuTest, ShortcutTextsComeFromTheKeyTable) {
    CNewMenuItemData copy;
    copy.m_caption = u"&Copy";
    copy.m_command_id = ID_EDIT_COPY;
    // Two bindings of one command, in table order.
    EXPECT_EQ(ToQString(copy.GetDisplayText(-1)), QStringLiteral("&Copy\tCtrl+C, Ctrl+Insert"));
    // With -1 the keys were added, as SetUp() has switched them on; 0 leaves them out even so.
    EXPECT_EQ(ToQString(copy.GetDisplayText(0)), QStringLiteral("&Copy"));

    // The records from here on are copies of `copy` with one change each, and each change alone is
    // enough to keep the table's keys out: a popup flag, a tab already in the caption, or a
    // command that has no binding.
    CNewMenuItemData popup = copy;
    popup.m_menu_flags = MF_POPUP;
    EXPECT_EQ(ToQString(popup.GetDisplayText(-1)), QStringLiteral("&Copy"));

    CNewMenuItemData own_tab = copy;
    own_tab.m_caption = u"&Copy\tmine";
    EXPECT_EQ(ToQString(own_tab.GetDisplayText(-1)), QStringLiteral("&Copy\tmine"));

    CNewMenuItemData unbound = copy;
    unbound.m_command_id = 1;
    EXPECT_EQ(ToQString(unbound.GetDisplayText(-1)), QStringLiteral("&Copy"));
}

TEST_F(MenuTest, ItemsShowCaptionAndShortcutAndFollowTheSwitch) {
    CNewMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu(/*registry=*/nullptr));
    ASSERT_TRUE(menu.AppendODMenu(CString(u"MenuTestCopy"), 0, ID_EDIT_COPY));
    // An empty text with command 0 makes a separator.
    ASSERT_TRUE(menu.AppendODMenu(CString(), 0, 0));
    // The leading dot gives the caption its dots, and they stand before the tab, so the shortcut
    // column stays apart. MF_GRAYED disables the action.
    ASSERT_TRUE(menu.AppendODMenu(CString(u".MenuTestUndo"), MF_GRAYED, ID_EDIT_UNDO));
    const QList<QAction*> actions = menu.GetMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&Copy\tCtrl+C, Ctrl+Insert"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("&Undo ...\tAlt+Backspace, Ctrl+Z"));
    EXPECT_FALSE(actions[2]->isEnabled());

    CNewMenu::SetShowShortcutTexts(false);
    // The switch is one static setting for all menus; this call, the one made for a popup about to
    // open, brings the texts of this menu in line with it.
    menu.OnInitMenuPopup();
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&Copy"));
}

TEST_F(MenuTest, ConversionPicksUpItemsAddedWithPlainCalls) {
    CNewMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu(/*registry=*/nullptr));
    ASSERT_TRUE(menu.AppendODMenu(CString(u"MenuTestCopy"), 0, ID_EDIT_COPY));
    QAction* plain = menu.GetMenu()->addAction(QStringLiteral("MenuTestPlain"));
    // An action added through Qt carries its command in this property; the conversion copies it
    // into the new record's m_command_id.
    plain->setProperty("tw_command_id", 4242U);
    // Counts the menu's records and not Qt's actions: the QMenu already has two actions here, but
    // the second has no record before the conversion.
    EXPECT_EQ(menu.GetMenuItemCount(), 1);

    menu.OnInitMenuPopup();
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    EXPECT_EQ(menu.GetItemData(1)->m_command_id, 4242U);
    EXPECT_EQ(plain->text(), QStringLiteral("Plain &Caption"));

    // A removed action loses its record at the next conversion.
    menu.GetMenu()->removeAction(plain);
    menu.OnInitMenuPopup();
    EXPECT_EQ(menu.GetMenuItemCount(), 1);
}

TEST_F(MenuTest, InsertAndDeleteFindCommandsBelowTheMenu) {
    SMenuTemplate description;
    std::string error;
    // Templates need plain numbers: 57634 is ID_EDIT_COPY and 57643 is ID_EDIT_UNDO, which the
    // calls below use by name. Undo stands in both popups on purpose.
    ASSERT_TRUE(ParseMenuTemplate("POPUP MenuTestPopup\n"
                                  "  ITEM 57634 MenuTestCopy\n"
                                  "  SEPARATOR\n"
                                  "  ITEM 57643 MenuTestUndo\n"
                                  "END\n"
                                  "POPUP MenuTestPopup\n"
                                  "  ITEM 57643 MenuTestUndo\n"
                                  "END\n",
                                  description, error))
        << error;
    CNewMenu menu;
    ASSERT_TRUE(menu.LoadMenu(description, /*registry=*/nullptr));
    EXPECT_TRUE(menu.IsRootMenu());
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    CNewMenu* edit = menu.GetSubMenu(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetParent(), &menu);
    EXPECT_EQ(menu.GetItemData(0)->m_action->text(), QStringLiteral("&Edit"));

    // By command: in front of the first Undo, wherever it stands.
    ASSERT_TRUE(menu.InsertODMenu(ID_EDIT_UNDO, CString(u"MenuTestPlain"), 0, 4243));
    // The first popup held Copy, a separator and Undo at 0 to 2. The new item takes index 2 and
    // moves Undo to 3; the second popup is left as it was.
    ASSERT_EQ(edit->GetMenuItemCount(), 4);
    EXPECT_EQ(edit->GetItemData(2)->m_command_id, 4243U);
    EXPECT_EQ(edit->GetMenu()->actions()[2]->text(), QStringLiteral("Plain &Caption"));

    // Every occurrence of a command goes.
    EXPECT_TRUE(menu.DeleteMenu(ID_EDIT_UNDO, 0));
    EXPECT_EQ(edit->GetMenuItemCount(), 3);
    EXPECT_EQ(menu.GetSubMenu(1)->GetMenuItemCount(), 0);
    EXPECT_FALSE(menu.DeleteMenu(ID_EDIT_UNDO, 0));

    // A popup deleted by position takes its submenu with it.
    EXPECT_TRUE(menu.DeleteMenu(1, MF_BYPOSITION));
    EXPECT_EQ(menu.GetMenuItemCount(), 1);
    // There is no item at position 5, so nothing opens and the result is 0, the same as for no
    // choice.
    EXPECT_EQ(menu.TrackSubMenu(5, QPoint(), nullptr, true), 0U);
}

TEST_F(MenuTest, MnemonicsAreFoundInDisplayTexts) {
    CNewMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu(/*registry=*/nullptr));
    menu.AppendODMenu(CString(u"MenuTestPlain"), 0, 4244);
    menu.AppendODMenu(CString(u"MenuTestCopy"), 0, ID_EDIT_COPY);
    // Both "Plain &Caption" and "&Copy" have C as their mnemonic; the first in menu order wins,
    // and case makes no difference.
    EXPECT_EQ(menu.FindKeyboardShortcut(QChar(u'c')), 0);
    EXPECT_EQ(menu.FindKeyboardShortcut(QChar(u'C')), 0);
    EXPECT_EQ(menu.FindKeyboardShortcut(QChar(u'x')), -1);
}

TEST_F(MenuTest, MenuTemplatesRejectBadLines) {
    struct BadCase {
        const char* name;
        const char* text;
        const char* message_part;
    };
    const BadCase cases[] = {
        {"unclosed_popup", "POPUP A\nITEM 1 B\n", "not closed"},
        {"stray_end", "END\n", "line 1"},
        {"missing_key", "ITEM 5\n", "line 1"},
        {"zero_id", "ITEM 0 Key\n", "non-zero"},
        {"id_not_a_number", "POPUP A\nITEM 7x Key\nEND\n", "line 2"},
        {"unknown_keyword", "# comment\n\nMENUITEM 7 Key\n", "line 3"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SMenuTemplate result;
        std::string error;
        EXPECT_FALSE(ParseMenuTemplate(c.text, result, error));
        EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
        // Holds even where good lines came before the error, as in unclosed_popup, so a caller
        // never gets half a menu.
        EXPECT_TRUE(result.items.empty());
    }
}

TEST_F(MenuTest, IconImagesAreDarkenedAndGreyedByTheRules) {
    // One opaque and one fully transparent pixel, to check both the colour rule and that
    // transparency survives.
    QImage source(2, 1, QImage::Format_ARGB32);
    source.setPixelColor(0, 0, QColor(255, 100, 0));
    source.setPixelColor(1, 0, QColor(10, 20, 30, 0));
    const QImage dark = CNewMenuIcons::MakeDarkImage(source);
    // channel * 205 / 255, rounded.
    EXPECT_EQ(dark.pixelColor(0, 0), QColor(205, 80, 0));
    EXPECT_EQ(dark.pixelColor(1, 0).alpha(), 0);

    const QImage disabled = CNewMenuIcons::MakeDisabledImage(source);
    const COLORREF base = MenuLightenColor(115, MenuGradientBaseColor());
    const int average = (255 + 100 + 0) / 3;
    // Mixes the source pixel's average, here 355 / 3 = 118, with a channel of the base colour. For
    // a channel of 200 that is (110 * 118 + 145 * 200) / 256 = 41980 / 256 = 163. Integer division
    // cuts the fraction off, so the test has to use the same arithmetic to match exactly.
    auto grey = [&](int channel) { return (110 * average + 145 * channel) / 256; };
    EXPECT_EQ(disabled.pixelColor(0, 0), QColor(grey(GetRValue(base)), grey(GetGValue(base)), grey(GetBValue(base))));
}

TEST_F(MenuTest, IconTableGivesEveryOccurrenceItsIcon) {
    std::shared_ptr<CNewMenuIcons> icons = MenuIconTableSet();
    ASSERT_TRUE(icons);
    ASSERT_GT(icons->CommandCount(), 0);
    // Taken from the table itself, so the test does not depend on which commands have icons. As
    // the first command it has image index 0, which is checked below.
    const UINT command = icons->CommandIds().front();
    // The set is shared while anything holds it.
    EXPECT_EQ(MenuIconTableSet(), icons);

    SMenuTemplate description;
    std::string error;
    const std::string text = "POPUP A\n ITEM " + std::to_string(command) + " MenuTestCopy\nEND\nPOPUP B\n ITEM " +
                             std::to_string(command) + " MenuTestCopy\nEND\n";
    ASSERT_TRUE(ParseMenuTemplate(text, description, error)) << error;
    CNewMenu menu;
    ASSERT_TRUE(menu.LoadMenu(description, /*registry=*/nullptr));
    // Called on the root menu only; the loop below checks that the icons reached the records in
    // both submenus.
    ASSERT_TRUE(menu.LoadToolBar());
    for (int popup = 0; popup < 2; ++popup) {
        SCOPED_TRACE(popup);
        const CNewMenuItemData* record = menu.GetSubMenu(popup)->GetItemData(0);
        EXPECT_EQ(record->m_icon_set, icons);
        EXPECT_EQ(record->m_image_index, 0);
        EXPECT_EQ(menu.GetSubMenu(popup)->GetIconSize(), QSize(16, 16));
    }
}

TEST_F(MenuTest, PaintedItemShowsIconCaptionAndShortcut) {
    std::shared_ptr<CNewMenuIcons> icons = MenuIconTableSet();
    ASSERT_TRUE(icons);
    CNewMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu(/*registry=*/nullptr));
    ASSERT_TRUE(menu.AppendODMenu(CString(u"MenuTestCopy"), 0, ID_EDIT_COPY, icons, 0));
    // Uses the same image as the item above, so the two rows differ only in being enabled or
    // greyed.
    ASSERT_TRUE(menu.AppendODMenu(CString(u"MenuTestUndo"), MF_GRAYED, ID_EDIT_UNDO, icons, 0));
    QMenu& qmenu = *menu.GetMenu();
    const QImage image = RenderMenu(qmenu);
    const QRect enabled_rect = qmenu.actionGeometry(qmenu.actions()[0]);
    const QRect disabled_rect = qmenu.actionGeometry(qmenu.actions()[1]);
    // 16 x 16 icons: a 23-pixel row.
    EXPECT_EQ(enabled_rect.height(), 23);

    // The icon sits 3 pixels into the column, vertically centred: its
    // opaque pixels show the normal image, and the disabled item's show the
    // disabled image.
    const QImage& normal = icons->ImageAt(0);
    // Index 2 holds the disabled form of image 0; IconRefreshRunsAtMostOnceInTwoSeconds relies on
    // the same layout.
    const QImage& greyed = icons->ImageAt(2);
    int normal_matches = 0;
    int greyed_matches = 0;
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Only fully opaque pixels keep their own colour on the menu; the others are blended
            // with the background and cannot be compared directly.
            if (normal.pixelColor(x, y).alpha() != 255) {
                continue;
            }
            ++opaque;
            // In a 23-pixel row the icon starts (23 - 16) / 2 = 3 pixels below the top.
            const QPoint at(enabled_rect.left() + 3 + x, enabled_rect.top() + (enabled_rect.height() - 16) / 2 + y);
            const QPoint at_disabled(disabled_rect.left() + 3 + x,
                                     disabled_rect.top() + (disabled_rect.height() - 16) / 2 + y);
            normal_matches += image.pixelColor(at).rgb() == normal.pixelColor(x, y).rgb();
            greyed_matches += image.pixelColor(at_disabled).rgb() == greyed.pixelColor(x, y).rgb();
        }
    }
    // Without this an icon with no opaque pixel would pass, since 0 matches would equal 0.
    ASSERT_GT(opaque, 10);
    EXPECT_EQ(normal_matches, opaque);
    EXPECT_EQ(greyed_matches, opaque);

    // The caption starts right of the column; the shortcut ends 15 pixels
    // short of the right edge. Both are in the menu text colour, and the
    // disabled item's text in the grey text colour.
    const int text_left = enabled_rect.left() + 16 + 8 + 4;
    const QRect caption_area(text_left, enabled_rect.top() + 2, 30, enabled_rect.height() - 4);
    // A strip 30 pixels wide that ends at the 15 pixels kept free on the right, where the end of
    // the shortcut text must fall.
    const QRect shortcut_area(enabled_rect.right() - 15 - 30, enabled_rect.top() + 2, 30, enabled_rect.height() - 4);
    const QColor text_color = QSysColor(COLOR_MENUTEXT);
    EXPECT_GT(CountPixels(image, caption_area, text_color, 40), 3);
    EXPECT_GT(CountPixels(image, shortcut_area, text_color, 40), 3);
    const QRect disabled_caption(text_left, disabled_rect.top() + 2, 30, disabled_rect.height() - 4);
    EXPECT_GT(CountPixels(image, disabled_caption, QSysColor(COLOR_GRAYTEXT), 0), 3);
    // Looks for the normal text colour where the grey text stands, so a caption painted in both
    // colours would fail.
    EXPECT_EQ(CountPixels(image, disabled_caption, text_color, 40), 0);
}

TEST_F(MenuTest, AnItemAloneInItsPopupHasRoomForItsWholeCaption) {
    std::shared_ptr<CNewMenuIcons> icons = MenuIconTableSet();
    ASSERT_TRUE(icons);
    CNewMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu(/*registry=*/nullptr));
    // A command without a key, so no shortcut column widens the popup.
    ASSERT_TRUE(menu.AppendODMenu(CString(u"MenuTestWide"), 0, ID_ADD_COLUMN, icons, -1));
    QMenu& qmenu = *menu.GetMenu();
    // Only the layout it forces is wanted here; the image is not used.
    RenderMenu(qmenu);
    const QRect item = qmenu.actionGeometry(qmenu.actions()[0]);
    // Icon column, gap, the caption, and the 15 pixels kept free at the right.
    const int needed =
        menu.GetIconSize().width() + 8 + 4 + QFontMetrics(MenuSystemFont()).horizontalAdvance("ADD COLUMN WWW") + 15;
    // The popup may be wider than its caption needs, so only the lower limit is checked.
    EXPECT_GE(item.width(), needed);
}

TEST_F(MenuTest, ProgramMenusLoadWithEveryCaptionKeyPresent) {
    const int menus[] = {IDR_MENU_MAINFRAME, IDR_MENU_EDITOR, IDR_MENU_RESULTS,  IDR_MENU_CONTEXT,
                         IDR_MENU_SERVER,    IDR_MENU_DATAC,  IDR_MENU_QUERYPLAN};
    for (int id : menus) {
        SCOPED_TRACE(id);
        SMenuTemplate description;
        std::string error;
        ASSERT_TRUE(LoadMenuTemplate(id, description, error)) << error;
        EXPECT_FALSE(description.items.empty());
        for (const std::u16string& key : MenuTemplateKeys(description)) {
            if (!key.empty() && key[0] == u':') {
                continue; // a literal caption
            }
            const std::u16string_view text = LangText(key.c_str());
            // LangText() gives back the key itself when it has no entry, so a text equal to its
            // key means that the entry is missing.
            EXPECT_NE(text, std::u16string_view(key))
                << "missing language key " << QString::fromStdU16String(key).toStdString();
        }
        CNewMenu menu;
        EXPECT_TRUE(menu.LoadMenu(id, /*registry=*/nullptr));
        // Counts top-level entries on both sides; what stands inside the popups is not part of
        // this number.
        EXPECT_EQ(menu.GetMenuItemCount(), static_cast<int>(description.items.size()));
    }
    // The icon table loads whole and names only commands some menu has.
    std::shared_ptr<CNewMenuIcons> icons = MenuIconTableSet();
    ASSERT_TRUE(icons);
    std::set<UINT> menu_commands;
    // A std::function, because the lambda calls itself by name to walk nested popups. The
    // command_id of each entry goes in, that of popup entries included, which only makes the set
    // larger.
    std::function<void(const std::vector<SMenuTemplateItem>&)> collect = [&](const auto& items) {
        for (const SMenuTemplateItem& item : items) {
            menu_commands.insert(item.command_id);
            collect(item.items);
        }
    };
    for (int id : menus) {
        SMenuTemplate description;
        std::string error;
        ASSERT_TRUE(LoadMenuTemplate(id, description, error));
        collect(description.items);
    }
    for (UINT command : icons->CommandIds()) {
        EXPECT_TRUE(menu_commands.count(command) != 0) << "icon for command " << command << " that no menu has";
    }
}

TEST_F(MenuTest, IconRefreshRunsAtMostOnceInTwoSeconds) {
    std::shared_ptr<CNewMenuIcons> icons = MenuIconTableSet();
    ASSERT_TRUE(icons);
    // The result is left unchecked: another test in the same process may have refreshed the icons
    // less than two seconds ago. Either way the next call comes too early.
    CNewMenu::RefreshIcons();
    // Straight after a refresh, a second colour change does nothing.
    EXPECT_FALSE(CNewMenu::RefreshIcons());
    EXPECT_EQ(icons->ImageAt(2), CNewMenuIcons::MakeDisabledImage(icons->ImageAt(0)));
}

TEST_F(MenuTest, TrackSubMenuReturnsTheChosenCommand) {
    SMenuTemplate description;
    std::string error;
    ASSERT_TRUE(
        ParseMenuTemplate("POPUP A\n ITEM 4250 MenuTestCopy\n ITEM 4251 MenuTestUndo\nEND\n", description, error));
    CNewMenu menu;
    ASSERT_TRUE(menu.LoadMenu(description, /*registry=*/nullptr));
    QMenu* popup = menu.GetSubMenu(0)->GetMenu();
    // The popup runs its own loop: choose the second item from inside it.
    QTimer::singleShot(0, popup, [popup] {
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    EXPECT_EQ(menu.TrackSubMenu(0, QPoint(10, 10), nullptr, /*return_command=*/true), 4251U);

    QTimer::singleShot(0, popup, [popup] { QTest::keyClick(popup, Qt::Key_Escape); });
    // Escape closes the popup without a choice, which gives 0.
    EXPECT_EQ(menu.TrackSubMenu(0, QPoint(10, 10), nullptr, /*return_command=*/true), 0U);
    // The menu has only one entry, so position 1 does not exist and the call returns without
    // opening a popup; no key needs to be queued.
    EXPECT_EQ(menu.TrackSubMenu(1, QPoint(10, 10), nullptr, /*return_command=*/true), 0U);
}

namespace {

// Runs every command but one, which it disables, and counts what it runs.
class KDisablingTarget : public ICommandTarget {
public:
    bool OnCommand(UINT id) override {
        m_runs.push_back(id);
        return true;
    }
    bool OnUpdateCommand(UINT id, SCommandState& state) override {
        // With m_disabled left at 0 no command the tests use is disabled.
        state.enabled = id != m_disabled;
        return true;
    }
    UINT m_disabled = 0;
    // Keeps the commands in the order they ran, repeats included, so a test can tell one run from
    // two.
    std::vector<UINT> m_runs;
};

} // namespace

TEST_F(MenuTest, CommandItemsShowTheRegistrysActions) {
    // Declared before the registry, whose callback refers to it, and so destroyed after it.
    KDisablingTarget target;
    target.m_disabled = ID_EDIT_UNDO;
    KCommandRegistry registry([&target] { return SCommandChain{nullptr, nullptr, nullptr, &target}; });
    SMenuTemplate description;
    std::string error;
    ASSERT_TRUE(ParseMenuTemplate("POPUP MenuTestPopup\n ITEM 57634 MenuTestCopy\n ITEM 57643 MenuTestUndo\nEND\n"
                                  "POPUP MenuTestPopup\n ITEM 57634 MenuTestCopy\nEND\n",
                                  description, error));
    CNewMenu menu;
    // With a registry the menu's items use the registry's actions, so a state or text set on an
    // action shows in each popup that has the command.
    ASSERT_TRUE(menu.LoadMenu(description, &registry));
    QAction* copy = registry.FindAction(ID_EDIT_COPY);
    ASSERT_NE(copy, nullptr);
    // One action per command, shared by both menus.
    EXPECT_EQ(menu.GetSubMenu(0)->GetItemData(0)->m_action, copy);
    EXPECT_EQ(menu.GetSubMenu(1)->GetItemData(0)->m_action, copy);
    EXPECT_EQ(copy->text(), QStringLiteral("&Copy\tCtrl+C, Ctrl+Insert"));

    // Opening the popup asks the chain: Undo is disabled there.
    QMenu* popup = menu.GetSubMenu(0)->GetMenu();
    // Calls the signal that QMenu emits before it opens, so the update runs without a popup on the
    // screen.
    QMetaObject::invokeMethod(popup, "aboutToShow");
    EXPECT_FALSE(registry.FindAction(ID_EDIT_UNDO)->isEnabled());
    EXPECT_EQ(registry.FindAction(ID_EDIT_UNDO)->text(), QStringLiteral("&Undo\tAlt+Backspace, Ctrl+Z"));
    copy->trigger();
    // Exactly one entry: the action shared by two popups must not run its command once for each of
    // them.
    EXPECT_EQ(target.m_runs, std::vector<UINT>{ID_EDIT_COPY});
}

TEST_F(MenuTest, ACommandChosenInAReturningPopupRunsOnlyWhereItComesBack) {
    KDisablingTarget target;
    KCommandRegistry registry([&target] { return SCommandChain{nullptr, nullptr, nullptr, &target}; });
    SMenuTemplate description;
    std::string error;
    // Copy comes first and a nested popup with Undo second, so that the choice can be made on
    // either level.
    ASSERT_TRUE(ParseMenuTemplate("POPUP MenuTestPopup\n ITEM 57634 MenuTestCopy\n POPUP MenuTestPopup\n"
                                  "  ITEM 57643 MenuTestUndo\n END\nEND\n",
                                  description, error));
    CNewMenu menu;
    ASSERT_TRUE(menu.LoadMenu(description, &registry));
    // The popup runs its own loop; it is found among the top-level widgets
    // and answered with keys on its window, as the window system delivers
    // them. Keys: the first item (Copy), or into the submenu's Undo.
    const auto choose = [](std::vector<Qt::Key> keys) {
        // The keys are captured by value, since the timer fires after `choose` has returned and
        // its argument is gone.
        QTimer::singleShot(0, [keys] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* popup = qobject_cast<QMenu*>(widget);
                if (popup == nullptr || !popup->isVisible() || popup->windowHandle() == nullptr) {
                    continue;
                }
                for (Qt::Key key : keys) {
                    // Asked again for each key: once Right has opened the submenu, that is the
                    // active popup and the next key has to go there.
                    QWidget* active = QApplication::activePopupWidget();
                    QTest::keyClick(active != nullptr ? active->windowHandle() : popup->windowHandle(), key);
                }
                return;
            }
        });
    };
    struct SCase {
        const char* name;
        std::vector<Qt::Key> keys;
        UINT command;
    };
    // In the second case two Downs reach the nested popup's entry, Right opens it with its first
    // item selected, and Return chooses Undo.
    const SCase kCases[] = {
        {"item", {Qt::Key_Down, Qt::Key_Return}, ID_EDIT_COPY},
        {"item_of_a_submenu", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Return}, ID_EDIT_UNDO},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        target.m_runs.clear();
        choose(c.keys);
        const UINT chosen = menu.TrackSubMenu(0, QPoint(10, 10), nullptr, /*return_command=*/true);
        // Gives a queued trigger the chance to reach the target before the test checks that
        // nothing ran.
        QApplication::processEvents();
        EXPECT_EQ(chosen, c.command);
        // The caller runs it; the registry's routing did not run it as well.
        EXPECT_TRUE(target.m_runs.empty());
    }
    // Afterwards the registry's actions run their commands again.
    registry.FindAction(ID_EDIT_COPY)->trigger();
    EXPECT_EQ(target.m_runs, std::vector<UINT>{ID_EDIT_COPY});
}

TEST_F(MenuTest, ATrackedPopupShowsItsOwnCaptionOfASharedCommand) {
    KDisablingTarget target;
    KCommandRegistry registry([&target] { return SCommandChain{nullptr, nullptr, nullptr, &target}; });
    SMenuTemplate description;
    std::string error;
    // The same command has a different caption in each popup: the text of MenuTestCopy in the
    // first, that of MenuTestUndo in the second.
    ASSERT_TRUE(ParseMenuTemplate("POPUP A\n ITEM 57634 MenuTestCopy\nEND\nPOPUP B\n ITEM 57634 MenuTestUndo\nEND\n",
                                  description, error));
    CNewMenu menu;
    ASSERT_TRUE(menu.LoadMenu(description, &registry));
    QAction* shared = registry.FindAction(ID_EDIT_COPY);
    ASSERT_NE(shared, nullptr);
    // The second popup was made last and left its caption on the action.
    EXPECT_TRUE(shared->text().startsWith(QStringLiteral("&Undo")));
    QString shown;
    QTimer::singleShot(0, [&shown, shared] {
        // Read while the popup is open, since the shared action can hold only one caption at a
        // time and the one that counts is the one on the screen.
        shown = shared->text();
        if (QWidget* popup = QApplication::activePopupWidget()) {
            QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        }
    });
    // Blocks until the Escape arrives, so `shown` is filled in when the call returns.
    menu.TrackSubMenu(0, QPoint(10, 10), nullptr, /*return_command=*/true);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("&Copy"))) << shown.toStdString();
}
