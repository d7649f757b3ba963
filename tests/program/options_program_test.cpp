// The Options dialog in the running program: opened from the Tools menu by
// its keys at the page that fits the focus, Apply reaching the open query
// window, Cancel keeping what Apply wrote, and OK after a colour change
// repainting the main window in it.

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <functional>

#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/color_picker_combo.h"
#include "grid/format/cell_format.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "shell/options_dlg.h"
#include "shell/options_result_dlg.h"
#include "shell/theme_colors_page.h"
#include "tests/support/program_fixture.h"

namespace {

// Both the tick of the timer that looks for the dialog and the slice of each wait in the loop that
// follows open().
constexpr int kDialogPollMs = 10;
// The limit is added up in ticks, not read from a clock: with 10 ms a tick the search gives up on
// tick 1001, when the sum reaches 10010, and a busy event loop makes that longer in real time.
constexpr int kDialogWaitMs = 10000;

class OptionsProgramTest : public CProgramTest {
protected:
    // Runs `open`, which is to open the Options dialog modally, and `inside`
    // on the dialog once it shows; `inside` closes it. False when no dialog
    // showed.
    bool WithOptionsDialog(const std::function<void()>& open, const std::function<void(COptionsDlg&)>& inside) {
        // The timer's lambda holds these locals by reference, so the function must not return
        // while the timer is still active.
        bool seen = false;
        int waited = 0;
        QTimer poll;
        poll.setInterval(kDialogPollMs);
        // Connected and started before open() is called, because a modal dialog keeps open() from
        // returning; the ticks then arrive from the dialog's own event loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Another modal widget, such as a message box, fails the cast and counts as time
            // waited, just like no dialog at all.
            auto* dialog = dynamic_cast<COptionsDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                waited += kDialogPollMs;
                if (waited > kDialogWaitMs) {
                    poll.stop();
                }
                return;
            }
            // Stopped before `inside` runs: `inside` may process events, and a further tick would
            // otherwise call it a second time on the same dialog.
            poll.stop();
            seen = true;
            inside(*dialog);
            // A failed ASSERT in `inside` leaves only that lambda, before its own reject() or
            // accept(). Closing the dialog here lets open() return instead of hanging the test.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        poll.start();
        open();
        // When open() comes back without having shown the dialog, this keeps events running until
        // a tick finds it or the limit is passed.
        while (poll.isActive()) {
            Pump(kDialogPollMs);
        }
        Pump();
        return seen;
    }

    // Tools > Options as the keyboard reaches it: Alt+T opens the menu, Up
    // wraps to its last entry, Options, and Return runs it.
    void OpenFromToolsMenu() {
        // A dialog closed before may have left no window active.
        if (QApplication::activeWindow() != &Frame()) {
            Frame().activateWindow();
            QApplication::setActiveWindow(&Frame());
            Pump();
        }
        QTest::keyPress(Window(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(Window(), Qt::Key_T, Qt::AltModifier);
        // Released with no modifier, so that Alt does not count as held for the keys sent to the
        // menu.
        QTest::keyRelease(Window(), Qt::Key_Alt, Qt::NoModifier);
        Pump();
        // The open menu is a popup with its own window, so the Up and Return keys go to that
        // window and not to the main one.
        auto* tools = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(tools, nullptr) << "Alt+T opens the Tools menu";
        QTest::keyClick(tools->windowHandle(), Qt::Key_Up);
        ASSERT_NE(tools->activeAction(), nullptr);
        // Checked before Return is sent, so that a different last entry fails here rather than
        // running some other command.
        ASSERT_EQ(Frame().GetCommandRegistry().FindCommandId(tools->activeAction()), static_cast<UINT>(ID_OPTIONS));
        QTest::keyClick(tools->windowHandle(), Qt::Key_Return);
    }

    // Needs a result already in the grid, since it makes the first cell current; the caller
    // executes the script beforehand.
    void FocusGrid() {
        CGridWnd& grid = Query().GetResults().GetGrid();
        grid.setFocus(Qt::MouseFocusReason);
        grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
        Pump();
    }
};

TEST_F(OptionsProgramTest, ToolsOptionsOpensAtThePageOfTheFocus) {
    FocusScript();
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    const struct {
        const char* name;
        std::function<void()> focus;
        int shown;
    } kCases[] = {
        {"script_view", [this] { FocusScript(); }, IDD_OPTIONS_EDITOR},
        {"result_grid", [this] { FocusGrid(); }, IDD_OPTIONS_RESULTS},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.focus();
        // Starts anew for each case, so a page id left by the case before cannot satisfy the
        // check.
        int shown = 0;
        EXPECT_TRUE(WithOptionsDialog([this] { OpenFromToolsMenu(); },
                                      [&shown](COptionsDlg& dialog) {
                                          shown = dialog.GetShownPage()->GetPageId();
                                          dialog.reject();
                                      }));
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(OptionsProgramTest, ScriptingOptionsOfTheQueryWindowOpensTheScriptingPage) {
    FocusScript();
    int shown = 0;
    EXPECT_TRUE(WithOptionsDialog([this] { RunCommand(ID_SCRIPTING_OPTIONS); },
                                  [&shown](COptionsDlg& dialog) {
                                      shown = dialog.GetShownPage()->GetPageId();
                                      dialog.reject();
                                  }));
    EXPECT_EQ(shown, IDD_OPTIONS_SCRIPTING);
}

TEST_F(OptionsProgramTest, ApplyReachesTheOpenQueryWindowAndCancelKeepsIt) {
    SFontDescription font;
    font.points = 15;
    font.face = u"DejaVu Sans Mono";
    font.weight = FW_BOLD;
    // The hook answers in place of the font dialog, which would otherwise wait for a user. It
    // refers to the local `font`, so it must be taken out again before this test returns.
    const FontDialogHook previous =
        COptionsResultDlg::SetFontDialogHookForTesting([&font](QWidget*, const SFontDescription&) { return font; });
    CGridWnd& grid = Query().GetResults().GetGrid();
    // If the grid already had this font, the equal comparisons further down would prove nothing.
    ASSERT_NE(grid.GetGridFont(), InternCellFont(font));

    EXPECT_TRUE(WithOptionsDialog([this] { RunCommand(ID_OPTIONS); },
                                  [&](COptionsDlg& dialog) {
                                      ASSERT_TRUE(dialog.SelectPage(IDD_OPTIONS_RESULTS));
                                      auto& page = dynamic_cast<COptionsResultDlg&>(*dialog.GetShownPage());
                                      page.ControlAs<QAbstractButton>(IDC_RESULTS_CHANGE_FONT)->click();
                                      page.ControlAs<QAbstractButton>(IDC_RESULTS_TABS_ON_TOP)->setChecked(true);
                                      dialog.findChild<QAbstractButton*>(QStringLiteral("1062"))->click();
                                      // Compared while the dialog is still open, so the font
                                      // cannot have come from closing it.
                                      EXPECT_EQ(grid.GetGridFont(), InternCellFont(font))
                                          << "the query window took the applied font";
                                      dialog.reject();
                                  }));
    COptionsResultDlg::SetFontDialogHookForTesting(previous);
    // The stored form is points, face and weight joined by commas; FW_BOLD is 700.
    EXPECT_EQ(std::u16string(ReadSetting(kResultGridFont).GetString()), u"15,DejaVu Sans Mono,700");
    EXPECT_EQ(ReadSetting(kResultsTabsOnTop), 1);
    EXPECT_EQ(grid.GetGridFont(), InternCellFont(font));
}

TEST_F(OptionsProgramTest, OkAfterAColourChangeRepaintsTheMainWindowInIt) {
    // A COLORREF holds blue, green, red from the high byte down, so 0x40C0A0 is red A0, green C0,
    // blue 40, the order in which QColor takes them below.
    constexpr COLORREF kEditorBack = 0x40C0A0;
    // Serves both as the row in the page's list and as the index given to ResolveThemeColor, so
    // the two orders have to agree.
    constexpr int kEditorBackgroundRow = 2;
    SetScriptText(CString(u"SELECT 1"));
    EXPECT_TRUE(WithOptionsDialog([this] { RunCommand(ID_OPTIONS); },
                                  [&](COptionsDlg& dialog) {
                                      ASSERT_TRUE(dialog.SelectPage(IDD_OPTIONS_THEME));
                                      auto& page = dynamic_cast<CThemeColorsPage&>(*dialog.GetShownPage());
                                      page.ControlAs<QListWidget>(IDC_THEME_ROWS)->setCurrentRow(kEditorBackgroundRow);
                                      page.ControlAs<CColorPickerCB>(IDC_THEME_COLOR)->SelectColor(kEditorBack);
                                      dialog.accept();
                                  }));
    Pump();
    ASSERT_TRUE(Frame().isVisible());
    const QImage picture = Script().grab().toImage();
    // Thirty pixels in from the bottom right corner, far from the one short line of text, so the
    // pixel shows plain background.
    const QColor corner = picture.pixelColor(picture.width() - 30, picture.height() - 30);
    EXPECT_EQ(corner, QColor(0xA0, 0xC0, 0x40)) << "the script view is painted in the new background";
    EXPECT_EQ(ResolveThemeColor(kEditorBackgroundRow, CurrentTheme()), kEditorBack);
}

TEST_F(OptionsProgramTest, ChoosingAnotherThemeRepaintsTheMainWindowWhereItStands) {
    // Counts the times the main window is hidden: a hidden frame is placed
    // anew by the window manager when it shows again.
    struct SHideCounter : QObject {
        int hidden = 0;
        // Only counts: the base class returns false, so the frame still receives each event.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Hide) {
                ++hidden;
            }
            return QObject::eventFilter(watched, event);
        }
    } counter;
    // Moved to a chosen place first, so that a frame placed anew would show up as a changed
    // geometry.
    Frame().move(40, 30);
    Pump();
    const QRect placed = Frame().geometry();
    Frame().installEventFilter(&counter);
    EXPECT_TRUE(WithOptionsDialog([this] { RunCommand(ID_OPTIONS); },
                                  [&](COptionsDlg& dialog) {
                                      ASSERT_TRUE(dialog.SelectPage(IDD_OPTIONS_THEME));
                                      auto& page = dynamic_cast<CThemeColorsPage&>(*dialog.GetShownPage());
                                      // The theme's constant is used as the combo box index; the
                                      // CurrentTheme() check below confirms that the entry was the
                                      // right one.
                                      page.ControlAs<QComboBox>(IDC_THEME_CURRENT)->setCurrentIndex(kThemeDark);
                                      dialog.accept();
                                  }));
    Pump();
    // Taken off before the checks, so that hiding the window at the end of the test is not
    // counted.
    Frame().removeEventFilter(&counter);
    EXPECT_EQ(CurrentTheme(), kThemeDark);
    EXPECT_EQ(counter.hidden, 0) << "the main window was hidden to repaint it";
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_EQ(Frame().geometry(), placed);
    const QImage picture = Script().grab().toImage();
    // Read after the dialog has closed, when the Dark theme is already current; index 2 is the row
    // the colour test above changes.
    const COLORREF dark_back = ThemeColorByIndex(2);
    EXPECT_EQ(picture.pixelColor(picture.width() - 30, picture.height() - 30),
              QColor(GetRValue(dark_back), GetGValue(dark_back), GetBValue(dark_back)))
        << "the script view is painted in the Dark theme";
}

} // namespace
