/*
 * Drives an autocompleting edit and its drop-down list with synthetic keys and mouse clicks sent
 * to real windows. Typed characters change the edit's text, the edit asks a prefix source for
 * matches and fills the list, and the host dialog records the notifications that come back. Most
 * tests build a fresh AcFixture per case and then compare list geometry, selection, text and
 * recorded notices. The host must be active and the edit focused before keys are sent, or they
 * would not reach the edit. The last test attaches the edit to a combo box instead.
 */
#include "framework/ac_edit.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/qt_text.h"

namespace {

// Longest wait in milliseconds for something that happens on a timer. The wait ends as soon as its
// condition holds, so a passing run does not spend it.
constexpr int kAcWaitMs = 5000;
constexpr int kControlId = 1042;

// Entries whose text starts with the typed text, ignoring case; counts the
// questions.
class KPrefixSource : public IACSource {
public:
    std::vector<CString> entries;
    int asked = 0;

    std::vector<CString> GetMatches(const CString& text) override {
        // Counted before any matching, so a question that finds nothing still counts.
        ++asked;
        std::vector<CString> matches;
        const QString typed = ToQString(text);
        for (const CString& entry : entries) {
            // Every string starts with the empty string, so without the first test an emptied edit
            // would match all entries. The whole entry is compared, tabs included: "TAB" finds
            // "tab_00\tTable\tdbo", while "dbo" would not.
            if (!typed.isEmpty() && ToQString(entry).startsWith(typed, Qt::CaseInsensitive)) {
                matches.push_back(entry);
            }
        }
        return matches;
    }
};

struct SNotice {
    WPARAM code;
    LPARAM id;
    // Lets the tests compare a whole notice, or a vector of them, in one expectation that covers
    // both code and control id.
    bool operator==(const SNotice&) const = default;
};

// The dialog holding the edit, which hears its notifications. The edit sits
// in a panel of its own, the edit's parent.
class KAcHost : public TMessageReceiver<QWidget> {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_AC_NOTIFY) {
            notices.push_back({wParam, lParam});
        }
        return 0;
    }
    std::vector<SNotice> notices;
};

// The panel and the edit are created without a parent; the layouts hand them to the host and the
// panel, so destroying the host destroys them too.
struct AcFixture {
    KAcHost host;
    QWidget* panel = new QWidget;
    CACEdit* edit = new CACEdit;
    KPrefixSource source;

    explicit AcFixture(int entry_count) {
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(panel);
        auto* panel_layout = new QVBoxLayout(panel);
        panel_layout->addWidget(edit);
        panel_layout->addStretch();
        // Numbers are padded to two digits, giving "tab_00" to "tab_39" for forty entries, so each
        // index maps to a text of the same length.
        for (int index = 0; index < entry_count; ++index) {
            source.entries.push_back(
                FromQString(QStringLiteral("tab_%1\tTable\tdbo").arg(index, 2, 10, QLatin1Char('0'))));
        }
        // The edit gets the source's address, so entries a test changes afterwards are seen by the
        // next question.
        edit->SetSource(&source);
        edit->SetDlgCtrlID(kControlId);
        // The three columns add up to 240 pixels, the number the list width is checked against.
        edit->SetColumnWidth(0, 120);
        edit->SetColumnWidth(1, 60);
        edit->SetColumnWidth(2, 60);
        host.resize(400, 200);
        host.move(100, 100);
        host.show();
        host.activateWindow();
        // Focus is set after the window has become active, so that the edit really has the
        // keyboard before the first key is sent.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        edit->setFocus();
    }

    // Keys go to the window and not to the edit, so Qt routes them to whichever widget has the
    // focus, as it would for a user.
    QWindow* Window() {
        return host.windowHandle();
    }
    void Press(Qt::Key key) {
        QTest::keyClick(Window(), key);
    }
    // One click per character, so each character is a separate text change: "tab" makes the edit
    // ask three times.
    void Type(const char* text) {
        for (const char* ch = text; *ch != '\0'; ++ch) {
            QTest::keyClick(Window(), *ch);
        }
    }
    CACListWnd& List() {
        return edit->GetListWnd();
    }
};

} // namespace

// Checks both sides of the row limit: 16 entries fit exactly without a scroll bar, while 17 still
// give 16 rows and add one, which also widens the list by kScrollBarWidth.
TEST(AcEditTest, ListShowsBelowTheEditWithAtMostSixteenRows) {
    struct Case {
        const char* name;
        int entries;
        int rows;
        bool scroll_bar;
    };
    const Case cases[] = {
        {"three", 3, 3, false},
        {"sixteen", 16, 16, false},
        {"seventeen", 17, 16, true},
        {"forty", 40, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcFixture fixture(c.entries);
        // Upper case against lower-case entries, so the match depends on case being ignored.
        fixture.Type("TAB");
        ASSERT_TRUE(fixture.edit->IsListVisible());
        CACListWnd& list = fixture.List();
        EXPECT_EQ(list.GetItemCount(), c.entries);
        EXPECT_EQ(list.GetVisibleRows(), c.rows);
        EXPECT_EQ(list.height(), c.rows * list.GetItemHeight() + 2 * CACListWnd::kBorder);
        EXPECT_EQ(list.IsScrollBarShown(), c.scroll_bar);
        // Its width is the columns' and it hangs from the edit's bottom edge.
        EXPECT_EQ(list.width(), 240 + 2 * CACListWnd::kBorder + (c.scroll_bar ? CACListWnd::kScrollBarWidth : 0));
        // The list is a window of its own, so its position is in screen coordinates and the edit's
        // bottom left corner has to be mapped to them.
        EXPECT_EQ(list.pos(), fixture.edit->mapToGlobal(QPoint(0, fixture.edit->height())));
        EXPECT_EQ(list.GetSelected(), -1);
        // Every change asked again and told the parent the list is shown.
        EXPECT_EQ(fixture.source.asked, 3);
        ASSERT_FALSE(fixture.host.notices.empty());
        EXPECT_EQ(fixture.host.notices.back(), (SNotice{kAcShown, kControlId}));
        // The keyboard stays with the edit.
        EXPECT_TRUE(fixture.edit->hasFocus());
    }
}

// Walks the selection through 40 entries with 16 rows in view, then takes one with Enter. The
// steps build on each other, so their order matters.
TEST(AcEditTest, KeysMoveTheSelectionAndEnterTakesTheEntryUpToItsFirstTab) {
    AcFixture fixture(40);
    // Enter with nothing selected takes nothing and hides the list.
    fixture.Type("t");
    ASSERT_TRUE(fixture.edit->IsListVisible());
    fixture.Press(Qt::Key_Return);
    EXPECT_FALSE(fixture.edit->IsListVisible());
    EXPECT_EQ(fixture.edit->text(), QStringLiteral("t"));
    // The text is already "t", so it is emptied and typed again to produce the change that brings
    // the list back.
    fixture.Press(Qt::Key_Backspace);
    fixture.Type("t");
    ASSERT_TRUE(fixture.edit->IsListVisible());
    struct Step {
        const char* name;
        Qt::Key key;
        int selected;
        int first_visible;
    };
    // The view scrolls just far enough to show the selection. Page down moves 16 entries: from 0
    // to 16, which as the last of 16 rows makes row 1 the first; from 32 it would reach 48 and
    // stops at 39, with 40 - 16 = 24 first. Page up gives 39 - 16 = 23, one above the view, so 23
    // becomes the first. Up from 39 to 38 stays in view and scrolls nothing.
    const Step steps[] = {
        {"down_from_none", Qt::Key_Down, 0, 0},
        {"page_down", Qt::Key_PageDown, 16, 1},
        {"page_down_again", Qt::Key_PageDown, 32, 17},
        {"page_down_clamps", Qt::Key_PageDown, 39, 24},
        {"page_up", Qt::Key_PageUp, 23, 23},
        {"home", Qt::Key_Home, 0, 0},
        {"up_at_top_stays", Qt::Key_Up, 0, 0},
        {"end", Qt::Key_End, 39, 24},
        {"up", Qt::Key_Up, 38, 24},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        fixture.Press(step.key);
        EXPECT_EQ(fixture.List().GetSelected(), step.selected);
        EXPECT_EQ(fixture.List().GetFirstVisible(), step.first_visible);
        EXPECT_EQ(fixture.edit->text(), QStringLiteral("t"));
    }
    const int asked = fixture.source.asked;
    fixture.host.notices.clear();
    // Typing had already set the flag; clearing it makes the later check show that taking an entry
    // sets it as well.
    fixture.edit->setModified(false);
    fixture.Press(Qt::Key_Return);
    EXPECT_EQ(fixture.edit->text(), QStringLiteral("tab_38"));
    EXPECT_EQ(fixture.edit->cursorPosition(), 6);
    EXPECT_TRUE(fixture.edit->isModified());
    EXPECT_FALSE(fixture.edit->IsListVisible());
    EXPECT_EQ(fixture.source.asked, asked) << "the edit's own text change asks nothing";
    // The notices were cleared before Enter, so comparing the whole vector proves that exactly one
    // was sent.
    EXPECT_EQ(fixture.host.notices, (std::vector<SNotice>{{kAcTaken, kControlId}}));
}

TEST(AcEditTest, EntriesAreTakenUpToTheirFirstTabByKeyAndByClick) {
    struct Case {
        const char* name;
        CString entry;
        QString taken;
    };
    // The 600-character entry would show a cut at some fixed buffer length, and "O\t" has its tab
    // as the last character, with nothing after it.
    const Case cases[] = {
        {"columns", u"orders\tTable\tdbo", QStringLiteral("orders")},
        {"apostrophe_and_space", u"O'Brien's view\tView", QStringLiteral("O'Brien's view")},
        {"no_tab_non_ascii", u"Oñate_naïve", QStringLiteral("Oñate_naïve")},
        {"empty_first_column", u"O\t", QStringLiteral("O")},
        {"long", CString(std::u16string(600, u'o').c_str()) + u"\tx", QString(600, QLatin1Char('o'))},
    };
    for (const bool by_click : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (by_click ? " click" : " key"));
            AcFixture fixture(0);
            // Both entries start with an o in either case, so typing "o" lists both and the one
            // under test is always the second, never the default first.
            fixture.source.entries = {u"other\tx", c.entry};
            fixture.Type("o");
            ASSERT_EQ(fixture.List().GetItemCount(), 2);
            if (by_click) {
                CACListWnd& list = fixture.List();
                // Skips the border and the whole first row, then goes half a row further, which is
                // the middle of row 1.
                const QPoint second(20, CACListWnd::kBorder + list.GetItemHeight() + list.GetItemHeight() / 2);
                ASSERT_EQ(list.ItemAt(second), 1);
                QTest::mouseClick(list.windowHandle(), Qt::LeftButton, {}, second);
            } else {
                // Nothing is selected at first, so the first Down selects row 0 and the second row
                // 1. Key_Enter is the keypad's key; the other tests use Key_Return.
                fixture.Press(Qt::Key_Down);
                fixture.Press(Qt::Key_Down);
                fixture.Press(Qt::Key_Enter);
            }
            EXPECT_EQ(fixture.edit->text(), c.taken);
            EXPECT_EQ(fixture.edit->cursorPosition(), c.taken.size());
            EXPECT_FALSE(fixture.edit->IsListVisible());
            ASSERT_FALSE(fixture.host.notices.empty());
            EXPECT_EQ(fixture.host.notices.back(), (SNotice{kAcTaken, kControlId}));
        }
    }
}

// Each way of dismissing the list must leave the typed text as it was. The last part checks the
// opposite: a click on the list's empty area keeps it open.
TEST(AcEditTest, ListHidesOnEscapeFocusLossRightClickAndWhenTheParentMoves) {
    struct Case {
        const char* name;
        std::function<void(AcFixture&)> act;
    };
    const Case cases[] = {
        {"escape", [](AcFixture& f) { f.Press(Qt::Key_Escape); }},
        {"right_click",
         [](AcFixture& f) { QTest::mouseClick(f.List().windowHandle(), Qt::RightButton, {}, QPoint(10, 5)); }},
        {"focus_leaves", [](AcFixture& f) { f.host.setFocus(); }},
        {"window_moves", [](AcFixture& f) { f.host.move(f.host.pos() + QPoint(30, 0)); }},
        {"parent_moves_inside_the_window", [](AcFixture& f) { f.panel->move(f.panel->pos() + QPoint(0, 7)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcFixture fixture(5);
        fixture.host.setFocusPolicy(Qt::StrongFocus);
        fixture.Type("tab");
        ASSERT_TRUE(fixture.edit->IsListVisible());
        EXPECT_FALSE(fixture.List().CheckParentMoved()) << "nothing moved yet";
        c.act(fixture);
        // The parent is watched on a timer: wait for it, with a deadline.
        EXPECT_TRUE(QTest::qWaitFor([&fixture] { return !fixture.edit->IsListVisible(); }, kAcWaitMs));
        EXPECT_EQ(fixture.edit->text(), QStringLiteral("tab"));
    }
    // A left click below the entries, inside the list, does nothing.
    AcFixture fixture(1);
    fixture.Type("tab");
    CACListWnd& list = fixture.List();
    // Three rows of height are added under the single entry, so a click 5 pixels above the bottom
    // falls on no entry.
    list.resize(list.width(), list.height() + 3 * list.GetItemHeight());
    QTest::mouseClick(list.windowHandle(), Qt::LeftButton, {}, QPoint(10, list.height() - 5));
    EXPECT_TRUE(fixture.edit->IsListVisible());
    EXPECT_EQ(fixture.edit->text(), QStringLiteral("tab"));
}

TEST(AcEditTest, SizeGripResizesTheListDownToItsMinimumAndTheListKeepsItsSize) {
    AcFixture fixture(30);
    fixture.Type("t");
    CACListWnd& list = fixture.List();
    ASSERT_TRUE(list.isVisible());
    const QSize start = list.size();
    struct Step {
        const char* name;
        QPoint drag;
        QSize size;
    };
    // Smallest size the list may be dragged to: inside the borders, four scroll bar widths across
    // and one down.
    const QSize minimum(4 * CACListWnd::kScrollBarWidth + 2 * CACListWnd::kBorder,
                        CACListWnd::kScrollBarWidth + 2 * CACListWnd::kBorder);
    const Step steps[] = {
        {"larger", QPoint(50, 40), start + QSize(50, 40)},
        {"down_to_the_minimum", QPoint(-5000, -5000), minimum},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Read again for each step, because the grip moves with the corner it resizes.
        const QPoint grip = list.GripRect().center();
        QTest::mousePress(list.windowHandle(), Qt::LeftButton, {}, grip);
        QTest::mouseMove(list.windowHandle(), grip + step.drag);
        QTest::mouseRelease(list.windowHandle(), Qt::LeftButton, {}, grip + step.drag);
        EXPECT_EQ(list.size(), step.size);
        EXPECT_TRUE(list.HasOwnSize());
        EXPECT_TRUE(list.isVisible());
    }
    // The next change shows the list at the size the user gave it.
    fixture.Type("a");
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(list.size(), minimum);
    // At the minimum height a single row counts as visible, so End has to scroll the last of the
    // 30 entries to the top.
    EXPECT_EQ(list.GetVisibleRows(), 1);
    fixture.Press(Qt::Key_End);
    EXPECT_EQ(list.GetFirstVisible(), list.GetItemCount() - 1);
}

TEST(AcEditTest, ComboModeHidesTheListWhenTheComboDropsDown) {
    KAcHost host;
    auto* combo = new QComboBox(&host);
    combo->addItems({QStringLiteral("alpha"), QStringLiteral("beta")});
    auto* edit = new CACEdit;
    edit->AttachToCombo(*combo);
    KPrefixSource source;
    source.entries = {u"alpha", u"alps"};
    edit->SetSource(&source);
    // The test never sets a mode itself; attaching to the combo is what switches it.
    EXPECT_EQ(edit->GetMode(), kAcComboMode);
    host.resize(300, 100);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // Empties whatever text the combo put into the edit, so the typed "a" is the whole text and
    // both entries match.
    combo->clearEditText();
    edit->setFocus();
    QTest::keyClick(host.windowHandle(), 'a');
    ASSERT_TRUE(edit->IsListVisible());
    combo->showPopup();
    // Checked without waiting: the list must be gone by the time showPopup returns.
    EXPECT_FALSE(edit->IsListVisible());
    combo->hidePopup();
}
