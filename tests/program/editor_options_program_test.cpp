// The Editor and Intellisense pages in the running program: Tools > Options
// from the keyboard while a script has the focus opens the Editor page; what
// the user changes there reaches every open script view at OK; the stored
// tab size and font as the views use them; IntelliSense off keeps the
// auto-completion switches off; and a colours-only change leaves the rest.

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editor/gui/sql_syntax_colorizer.h"
#include "foundation/gui/font_cache.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/color_picker_combo.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_message_target.h"
#include "resources/resource_ids.h"
#include "shell/editor_option_pages.h"
#include "shell/options_dlg.h"
#include "shell/options_result_dlg.h"
#include "shell/theme_colors_page.h"
#include "tests/support/program_fixture.h"

namespace {

// Serves both as the timer's interval and as the step the waiting time is counted in. With 10 and
// 10000 the wait is given up on tick 1001, when the count first exceeds the limit, so the limit is
// in ticks rather than measured time.
constexpr int kDialogPollMs = 10;
constexpr int kDialogWaitMs = 10000;
// "ab\tX": where the line ends shows where the first tab stop after column
// 2 is (3 for tab size 3, 4 for 4, 8 for 8).
constexpr char16_t kTabProbe[] = u"ab\tX";
// The theme row of a Production connection's editor background.
constexpr int kThemeRowEditorBackgroundAlt = 4;

// Drives the real Options dialog by keys and clicks and then reads the result from the open script
// views. WithOptionsFromToolsMenu opens the dialog and runs a test's steps inside it, the Click
// helpers work within those steps, and TwoScriptViews with TabStopAfterAb and HasFontOfPoints turn
// tab size and font into comparable numbers. The font dialog is replaced by a hook for the whole
// test, so a test fills m_font_chosen before it clicks the font button.
class EditorOptionsProgramTest : public CProgramTest {
protected:
    void SetUp() override {
        CProgramTest::SetUp();
        // The hook reads m_font_chosen when it is called, so a value set after SetUp still counts.
        // It answers with a font every time, which stands for an accepted dialog.
        m_previous_hook = COptionsResultDlg::SetFontDialogHookForTesting(
            [this](QWidget*, const SFontDescription&) -> std::optional<SFontDescription> { return m_font_chosen; });
    }
    void TearDown() override {
        // The installed lambda holds this fixture's pointer, so it has to be taken out before the
        // fixture goes away.
        COptionsResultDlg::SetFontDialogHookForTesting(m_previous_hook);
        CProgramTest::TearDown();
    }

    // Tools > Options as the keyboard reaches it, with a script focused,
    // then `inside` on the dialog once it shows; `inside` closes it. False
    // when no dialog showed.
    bool WithOptionsFromToolsMenu(const std::function<void(COptionsDlg&)>& inside) {
        // A dialog closed before may have left no window active.
        if (QApplication::activeWindow() != &Frame()) {
            Frame().activateWindow();
            QApplication::setActiveWindow(&Frame());
            Pump();
        }
        FocusScript();
        bool seen = false;
        int waited = 0;
        QTimer poll;
        poll.setInterval(kDialogPollMs);
        // The steps run from a timer because a modal dialog keeps its own event loop: the key that
        // opens it may not return until the dialog is closed, and code after that key would come
        // too late.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<COptionsDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                waited += kDialogPollMs;
                if (waited > kDialogWaitMs) {
                    poll.stop();
                }
                return;
            }
            // Stopped before the steps run, since they process events and a further tick would
            // start them a second time on the same dialog. It also ends the waiting loop below.
            poll.stop();
            seen = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            inside(*dialog);
            // A failed ASSERT in the steps leaves just their lambda, with the dialog still open.
            // Rejecting it here lets the modal loop end, so the test fails instead of hanging.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        // Has to run before the first key is sent, so that it is already ticking when the dialog
        // takes over the event loop.
        poll.start();
        QTest::keyPress(Window(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(Window(), Qt::Key_T, Qt::AltModifier);
        QTest::keyRelease(Window(), Qt::Key_Alt, Qt::NoModifier);
        Pump();
        // Without an open menu no further key is sent; the timer then runs to its limit and the
        // function returns false.
        if (auto* tools = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Up wraps to the menu's last entry, Options.
            QTest::keyClick(tools->windowHandle(), Qt::Key_Up);
            QTest::keyClick(tools->windowHandle(), Qt::Key_Return);
        }
        while (poll.isActive()) {
            Pump(kDialogPollMs);
        }
        Pump();
        return seen;
    }

    // A left click in the middle of a control of the dialog, delivered to
    // the dialog's window.
    static void ClickInDialog(COptionsDlg& dialog, QWidget* control) {
        ASSERT_NE(control, nullptr);
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          control->mapTo(&dialog, control->rect().center()));
        QApplication::processEvents();
    }
    // The tree node of the page, clicked.
    static void ClickPageNode(COptionsDlg& dialog, int page_id) {
        QTreeWidget& tree = dialog.GetTree();
        for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
            if ((*it)->data(0, Qt::UserRole).toInt() == page_id) {
                // visualItemRect gives viewport coordinates, so the mapping below starts at the
                // viewport; starting at the tree would be off by its frame and header.
                const QRect rect = tree.visualItemRect(*it);
                QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  tree.viewport()->mapTo(&dialog, rect.center()));
                QApplication::processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no node for page " << page_id;
    }
    static void ClickOk(COptionsDlg& dialog) {
        // OK is recognised by being the default button, which does not depend on its caption's
        // language.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->isDefault()) {
                ClickInDialog(dialog, button);
                return;
            }
        }
        ADD_FAILURE() << "the dialog has no OK button";
    }

    // Both script views of the window, after a second one was opened with
    // New; each holds kTabProbe.
    std::vector<CEditObjView*> TwoScriptViews() {
        // Opens a second script just when there are fewer than two, so a test can call this
        // repeatedly, as the tab size test does in its loop, and get the same two views with fresh
        // text.
        if (Query().GetScriptCount() < 2) {
            EXPECT_TRUE(RunCommand(ID_NEW_FILE));
            Pump();
        }
        std::vector<CEditObjView*> views = {Query().GetScriptView(0), Query().GetScriptView(1)};
        for (CEditObjView* view : views) {
            // Emptied without InitNew, which would put the buffer's own
            // tab size back.
            CTextBuffer& buffer = *view->GetTextBuffer();
            const int last = buffer.GetLineCount() - 1;
            buffer.DeleteText({0, 0}, {buffer.GetLineLength(last), last});
            // The old caret may lie beyond the text that is left, so it moves to the start before
            // the probe is inserted.
            view->CollapseSelection({0, 0});
            STextPos end;
            buffer.InsertText(0, 0, 0, kTabProbe, static_cast<int>(std::char_traits<char16_t>::length(kTabProbe)), end);
        }
        return views;
    }
    // Whether the view's editor font is `points` high at the screen's
    // logical resolution (10 points: 13 pixels).
    static bool HasFontOfPoints(const CEditObjView& view, int points) {
        return view.GetViewFont(0).pixelSize() == PointsToPixels(nullptr, points);
    }
    static int TabStopAfterAb(CEditObjView& view) {
        return view.GetLineEndColumn(0) - 1;
    }
    // As the application tells every window once the options changed.
    void TellEveryWindow(WPARAM reason) {
        for (QWidget* child : Frame().findChildren<QWidget*>()) {
            if (auto* target = dynamic_cast<KQtMessageTarget*>(child)) {
                SendMessage(target->GetHwnd(), WM_SETTINGS_CHANGED, reason, 0);
            }
        }
        Pump();
    }

    SFontDescription m_font_chosen;
    FontDialogHook m_previous_hook;
};

TEST_F(EditorOptionsProgramTest, OkUpdatesBothOpenScriptViewsAtOnce) {
    // A COLORREF holds blue, green, red from the high byte down, so 0x40C0A0 is red A0, green C0,
    // blue 40. The pixel check at the end therefore spells it as QColor(0xA0, 0xC0, 0x40).
    constexpr COLORREF kEditorBack = 0x40C0A0;
    constexpr int kEditorBackgroundRow = 2;
    m_font_chosen.points = 14;
    m_font_chosen.face = u"DejaVu Sans Mono";
    m_font_chosen.weight = FW_BOLD;
    const std::vector<CEditObjView*> views = TwoScriptViews();
    for (CEditObjView* view : views) {
        // Fixes the starting point: 14 points and tab stop 8 show a change only if the views begin
        // with other values.
        ASSERT_TRUE(HasFontOfPoints(*view, 10));
        ASSERT_EQ(TabStopAfterAb(*view), 4);
    }

    EXPECT_TRUE(WithOptionsFromToolsMenu([&](COptionsDlg& dialog) {
        ASSERT_EQ(dialog.GetShownPage()->GetPageId(), IDD_OPTIONS_EDITOR) << "a focused script opens the Editor page";
        COptionPageBaseDlg& page = *dialog.GetShownPage();
        ClickInDialog(dialog, page.Control(IDC_EDITOR_CHANGE_SCREEN_FONT));
        // The tab size by keyboard, as in a closed drop-down list.
        page.Control(IDC_EDITOR_TAB_SIZE)->setFocus();
        QTest::keyClick(dialog.windowHandle(), Qt::Key_8);
        EXPECT_EQ(page.ControlAs<QComboBox>(IDC_EDITOR_TAB_SIZE)->currentText(), QStringLiteral("8"));

        // Leaves the Editor page before OK, so its pending font and tab size must survive the page
        // change and be applied together with the colour.
        ClickPageNode(dialog, IDD_OPTIONS_THEME);
        auto* theme = dynamic_cast<CThemeColorsPage*>(dialog.GetShownPage());
        ASSERT_NE(theme, nullptr);
        // The row is selected first because the colour picker sets the colour of the current row.
        theme->ControlAs<QListWidget>(IDC_THEME_ROWS)->setCurrentRow(kEditorBackgroundRow);
        theme->ControlAs<CColorPickerCB>(IDC_THEME_COLOR)->SelectColor(kEditorBack);
        ClickOk(dialog);
        EXPECT_FALSE(dialog.isVisible()) << "OK closed the dialog";
    }));
    Pump();
    // The stored form is points, face and weight; FW_BOLD is 700.
    EXPECT_EQ(std::u16string(ReadSetting(kEditorFont).GetString()), u"14,DejaVu Sans Mono,700");
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        CEditObjView& view = *views[index];
        EXPECT_TRUE(HasFontOfPoints(view, 14));
        EXPECT_GE(view.GetViewFont(0).weight(), QFont::Bold);
        EXPECT_EQ(TabStopAfterAb(view), 8);
        EXPECT_EQ(view.GetColor(EK_BACKGROUND), kEditorBack);
    }
    // The sample lies 30 pixels in from the bottom right corner, far from the single line of probe
    // text at the top.
    const QImage picture = Script().grab().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() - 30, picture.height() - 30), QColor(0xA0, 0xC0, 0x40))
        << "the script shown is painted in the new background";
}

TEST_F(EditorOptionsProgramTest, AColoursOnlyChangeLeavesFontAndTabSizeAlone) {
    const std::vector<CEditObjView*> views = TwoScriptViews();
    const COLORREF normal = views[0]->GetColor(EK_BACKGROUND);
    // Makes the views take their background from the Production row. Nothing has told them yet, so
    // this change and the two settings below are all pending when the first message goes out.
    Query().GetConnection().SetProduction(true);
    WriteSetting(kEditorFont, u"16,Courier,400");
    WriteSetting(kEditorTabSize, u"3");

    TellEveryWindow(kSettingsColorsOnly);
    const COLORREF production = ThemeColorByIndex(kThemeRowEditorBackgroundAlt);
    // If the two theme colours were equal, the background checks below would pass without any
    // update.
    ASSERT_NE(production, normal);
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(views[index]->GetColor(EK_BACKGROUND), production);
        EXPECT_TRUE(HasFontOfPoints(*views[index], 10));
        EXPECT_EQ(TabStopAfterAb(*views[index]), 4);
    }

    // The full message now brings in the same stored font and tab size, which shows that the first
    // one held them back and that the values themselves were usable.
    TellEveryWindow(0);
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(views[index]->GetColor(EK_BACKGROUND), production);
        EXPECT_TRUE(HasFontOfPoints(*views[index], 16));
        EXPECT_EQ(TabStopAfterAb(*views[index]), 3);
    }
}

TEST_F(EditorOptionsProgramTest, TheStoredTabSizeSetsTheTabStopsBeforeAndAfterOk) {
    // A stored 0 or an empty text gives tab stops of 4; the other values are used as they are.
    const struct {
        const char* name;
        const char16_t* stored;
        int stop;
    } kCases[] = {
        {"zero", u"0", 4},
        {"empty", u"", 4},
        {"eight", u"8", 8},
        {"three", u"3", 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSetting(kEditorTabSize, c.stored);
        App().ApplyOptions(/*refresh_frame=*/false);
        Pump();
        // Fetched after the options are applied: the helper replaces the text without resetting
        // the buffer, so the tab size under test stays in force.
        CEditObjView& view = *TwoScriptViews()[0];
        EXPECT_EQ(TabStopAfterAb(view), c.stop);
        // Presses OK with nothing changed. The page must show a stored 0 or empty text as 4, or
        // writing its value back would move the tab stops.
        EXPECT_TRUE(WithOptionsFromToolsMenu([](COptionsDlg& dialog) { ClickOk(dialog); }));
        EXPECT_EQ(TabStopAfterAb(view), c.stop) << "OK keeps the tab stops the page showed";
    }
}

TEST_F(EditorOptionsProgramTest, TheEditorFontGoesThroughTheFontSubstitution) {
    // The order matters: the last case expects 9 points, weight 400 and DejaVu Sans because that
    // is what the Tahoma case before it left in the view. A stored weight of 0 comes out as 400.
    const struct {
        const char* name;
        const char16_t* stored;
        int points;
        int weight;
        const char* family;
    } kCases[] = {
        {"default", u"10,Courier,400", 10, 400, "DejaVu Sans Mono"},
        {"courier_new_bold_charset", u"12,Courier New,700,0", 12, 700, "DejaVu Sans Mono"},
        {"tahoma_weight_zero", u"9,Tahoma,0", 9, 400, "DejaVu Sans"},
        // Without a size the text is no font: the view keeps the one it has.
        {"no_size", u",Courier", 9, 400, "DejaVu Sans"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSetting(kEditorFont, c.stored);
        App().ApplyOptions(/*refresh_frame=*/false);
        Pump();
        const QFont font = Script().GetViewFont(0);
        EXPECT_TRUE(HasFontOfPoints(Script(), c.points));
        EXPECT_EQ(static_cast<int>(font.weight()), c.weight);
        // QFontInfo names the font really in use, while QFont's own family is just the name asked
        // for.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), c.family);
    }
}

TEST_F(EditorOptionsProgramTest, TheFontDialogOpensOnTheUprightStyleOfTheEditorFont) {
    // The real dialog, not the test's answer.
    COptionsResultDlg::SetFontDialogHookForTesting(nullptr);
    bool seen = false;
    QFont shown;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Until the font dialog opens, the active modal widget is the Options dialog, the cast
        // gives null and the timer waits for its next tick.
        auto* font_dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        if (font_dialog == nullptr) {
            return;
        }
        poll.stop();
        seen = true;
        // Copied before the dialog is rejected, while it still shows the font it opened with.
        shown = font_dialog->currentFont();
        font_dialog->reject();
    });
    EXPECT_TRUE(WithOptionsFromToolsMenu([&](COptionsDlg& dialog) {
        ASSERT_EQ(dialog.GetShownPage()->GetPageId(), IDD_OPTIONS_EDITOR);
        // Started before the click, because the click opens the font dialog modally and returns
        // after this timer has closed it.
        poll.start();
        ClickInDialog(dialog, dialog.GetShownPage()->Control(IDC_EDITOR_CHANGE_SCREEN_FONT));
        // Ends the polling also when no font dialog came up.
        poll.stop();
        dialog.reject();
    }));
    // Stops here if the dialog did not show, since the font would then be a default one and the
    // checks below would say nothing.
    ASSERT_TRUE(seen) << "the font dialog showed";
    EXPECT_EQ(shown.style(), QFont::StyleNormal) << "style " << shown.styleName().toStdString();
    EXPECT_EQ(static_cast<int>(shown.weight()), static_cast<int>(QFont::Normal));
    EXPECT_EQ(QFontInfo(shown).family().toStdString(), "DejaVu Sans Mono");
}

TEST_F(EditorOptionsProgramTest, WithIntelliSenseOffTheAutoCompletionSwitchesStayOff) {
    using EIS = EIntelliSwitch;
    // The last field lists the switches expected on; each one not listed must be off. With
    // IntelliSense at 0 the list is empty even though auto-completion is stored as 1.
    const struct {
        const char* name;
        int enabled;
        int auto_complete;
        std::vector<EIS> on;
    } kCases[] = {
        {"all_on",
         1,
         1,
         {EIS::Enabled, EIS::AutoComplete, EIS::AutoCompleteKeywords, EIS::AutoCompleteUser, EIS::AutoCompleteSystem}},
        {"auto_complete_off", 1, 0, {EIS::Enabled}},
        {"intellisense_off", 0, 1, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSetting(kEditorEnableIntelliSense, c.enabled);
        WriteSetting(kEditorIntelliSenseAutoComplete, c.auto_complete);
        // The three kinds are stored as 1 in every case, so a switch found off was turned off by
        // one of the two settings above.
        for (const SIntSetting* setting :
             {&kEditorAutoCompleteKeyword, &kEditorAutoCompleteUser, &kEditorAutoCompleteSystem}) {
            WriteSetting(*setting, 1);
        }
        App().ApplyOptions(/*refresh_frame=*/false);
        Pump();
        for (const EIS which : {EIS::Enabled, EIS::AutoComplete, EIS::AutoCompleteKeywords, EIS::AutoCompleteUser,
                                EIS::AutoCompleteSystem}) {
            const bool expected = std::find(c.on.begin(), c.on.end(), which) != c.on.end();
            EXPECT_EQ(Script().GetIntelliSwitch(which), expected) << static_cast<int>(which);
        }
    }

    // The same through the dialog, for both open views: IntelliSense
    // unchecked on its page, the stored kinds left as they are.
    WriteSetting(kEditorEnableIntelliSense, 1);
    WriteSetting(kEditorIntelliSenseAutoComplete, 1);
    const std::vector<CEditObjView*> views = TwoScriptViews();
    EXPECT_TRUE(WithOptionsFromToolsMenu([&](COptionsDlg& dialog) {
        ClickPageNode(dialog, IDD_OPTIONS_INTELLISENSE);
        COptionPageBaseDlg& page = *dialog.GetShownPage();
        ASSERT_EQ(page.GetPageId(), IDD_OPTIONS_INTELLISENSE);
        // A click toggles the box, so it must start checked. The loop's last case stored 0, which
        // is why IntelliSense is set back to 1 before the dialog opens.
        ClickInDialog(dialog, page.Control(IDC_INTELLI_ENABLE));
        EXPECT_FALSE(page.Control(IDC_INTELLI_AC_KEYWORDS)->isEnabled());
        ClickOk(dialog);
    }));
    // The stored kind is still 1 while the views have it off: the dependency is worked out when
    // options are applied and is not written into the settings.
    EXPECT_EQ(ReadSetting(kEditorAutoCompleteKeyword), 1);
    for (CEditObjView* view : views) {
        EXPECT_FALSE(view->GetIntelliSwitch(EIS::Enabled));
        EXPECT_FALSE(view->GetIntelliSwitch(EIS::AutoCompleteKeywords));
        EXPECT_FALSE(view->GetIntelliSwitch(EIS::AutoCompleteSystem));
    }
}

TEST_F(EditorOptionsProgramTest, UncheckingTheSelectionMarginDisablesLineNumbersAndOkHidesTheMargin) {
    // The margin must be visible at the start, or the first click would check the box instead of
    // unchecking it.
    ASSERT_NE(Script().GetViewFlags() & VF_SELECTION_MARGIN, 0u);
    EXPECT_TRUE(WithOptionsFromToolsMenu([&](COptionsDlg& dialog) {
        COptionPageBaseDlg& page = *dialog.GetShownPage();
        ASSERT_EQ(page.GetPageId(), IDD_OPTIONS_EDITOR);
        ASSERT_TRUE(page.Control(IDC_EDITOR_LINE_NUMBERS)->isEnabled());
        ClickInDialog(dialog, page.Control(IDC_EDITOR_SELECTION_MARGIN));
        EXPECT_FALSE(page.Control(IDC_EDITOR_LINE_NUMBERS)->isEnabled());
        ClickInDialog(dialog, page.Control(IDC_EDITOR_SELECTION_MARGIN));
        EXPECT_TRUE(page.Control(IDC_EDITOR_LINE_NUMBERS)->isEnabled()) << "checked again, enabled again";
        // The third click leaves the box unchecked, and that is the state OK stores as 0 and takes
        // out of the view's flags.
        ClickInDialog(dialog, page.Control(IDC_EDITOR_SELECTION_MARGIN));
        ClickOk(dialog);
    }));
    EXPECT_EQ(ReadSetting(kEditorSelectionMargin), 0);
    EXPECT_EQ(Script().GetViewFlags() & VF_SELECTION_MARGIN, 0u);
}

} // namespace
