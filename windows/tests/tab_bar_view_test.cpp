// The tab bar on the offscreen platform: its painted strip, clicks, renaming,
// dragging, the drop-down list, scrolling and the owner's notifications.

#include "windows/tab_bar_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/gui/edit_obj_view.h"
#include "foundation/gui/font_cache.h"
#include "foundation/theme_colors.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr COLORREF kCtrlBack = RGB(200, 210, 250);
constexpr COLORREF kCtrlBackActive = RGB(250, 240, 180);
constexpr COLORREF kThemeBack = RGB(20, 120, 20);
constexpr COLORREF kOwnBack = RGB(230, 30, 30);
constexpr COLORREF kDarkGrey = RGB(79, 79, 79);
constexpr COLORREF kBorderDark = RGB(90, 10, 160);

QRgb Rgb(COLORREF color) {
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

// One notification as the owner saw it.
struct SSeen {
    int code;
    int sub_code;
    int row;
    int column;
    QString text;
    bool operator==(const SSeen& other) const {
        return code == other.code && sub_code == other.sub_code && row == other.row && column == other.column &&
               text == other.text;
    }
};

void PrintTo(const SSeen& seen, std::ostream* out) {
    *out << "{code " << seen.code << ", sub " << seen.sub_code << ", row " << seen.row << ", column " << seen.column
         << ", \"" << seen.text.toStdString() << "\"}";
}

// The bar's owner: records every notification and sets `handled` for the
// sub-codes it is told to take over.
class KOwner {
public:
    bool OnGuiEvent(const KGuiEvent& event) {
        seen.push_back({event.code, event.DataColumn(), event.Row(), event.Column(), QString::fromUtf16(event.text)});
        for (int sub_code : take_over) {
            if (event.code == kTabBarEvent && event.DataColumn() == sub_code) {
                event.handled = true;
            }
        }
        return true;
    }
    std::vector<SSeen> seen;
    std::vector<int> take_over;
    KDelegator<KOwner, KGuiEvent> delegator{this, &KOwner::OnGuiEvent};
};

class TabBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetThemeColor(CLR_T_CTRL_BACK, CurrentTheme(), kCtrlBack);
        SetThemeColor(CLR_T_CTRL_BACK_ACTIVE, CurrentTheme(), kCtrlBackActive);
        SetThemeColor(CLR_T_BACKGROUND, CurrentTheme(), kThemeBack);
        SetThemeColor(CLR_T_CTRL_BORDER_DARK, CurrentTheme(), kBorderDark);
    }
    void TearDown() override {
        bar.reset();
        ResetThemeColors();
    }

    // A shown bar with `captions.size()` tabs, each with a window of its own.
    CTabBarView& MakeBar(int flags, const std::vector<const char16_t*>& captions, int width = 600) {
        bar = std::make_unique<CTabBarView>(nullptr, flags);
        bar->resize(width, 200);
        bar->show();
        for (const char16_t* caption : captions) {
            auto* window = new QWidget(bar.get());
            windows.push_back(window);
            bar->InsertTab(-1, CString(caption), window);
        }
        bar->SelectTab(0, false);
        bar->GetListeners().Subscribe(&owner.delegator);
        return *bar;
    }

    QPoint TabCentre(int index) const {
        RECT rect{};
        EXPECT_TRUE(bar->GetTabRect(index, &rect)) << "tab " << index << " is not shown";
        return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }

    QImage Render() const {
        QImage image(bar->size(), QImage::Format_RGB32);
        bar->render(&image);
        return image;
    }

    std::vector<CString> Captions() const {
        std::vector<CString> captions;
        for (int index = 0; index < bar->GetTabCount(); ++index) {
            captions.push_back(bar->GetTabText(index));
        }
        return captions;
    }

    std::vector<QWidget*> VisibleWindows() const {
        std::vector<QWidget*> visible;
        for (QWidget* window : windows) {
            if (window->isVisible()) {
                visible.push_back(window);
            }
        }
        return visible;
    }

    KOwner owner;
    std::unique_ptr<CTabBarView> bar;
    std::vector<QWidget*> windows;
};

std::vector<CString> Strings(std::initializer_list<const char16_t*> texts) {
    std::vector<CString> strings;
    for (const char16_t* text : texts) {
        strings.emplace_back(text);
    }
    return strings;
}

// ---- Tabs and indices ----------------------------------------------------------------

TEST_F(TabBarTest, NewTabButtonStaysLastAndIsNeverCounted) {
    CTabBarView& tabs = MakeBar(TABBAR_NEWTAB, {u"A", u"B"});
    auto* window = new QWidget(&tabs);
    tabs.InsertTab(-1, CString(u"C"), window);
    EXPECT_EQ(tabs.GetTabCount(), 3);
    EXPECT_EQ(tabs.FindTabByWindow(window), 2);
    EXPECT_EQ(tabs.GetTabText(3), CString()); // the button
    EXPECT_EQ(tabs.GetTabWindow(3), nullptr);
    // Inserting far past the end still lands before the button.
    tabs.InsertTab(99, CString(u"D"), new QWidget(&tabs));
    EXPECT_EQ(tabs.GetTabText(3), CString(u"D"));
    EXPECT_EQ(tabs.GetTabCount(), 4);
    EXPECT_TRUE(tabs.IsLastTabActive());

    struct SResolveCase {
        const char* name;
        int index;
        int expected;
    };
    tabs.SelectTab(1, false);
    const SResolveCase kCases[] = {
        {"first", TAB_FIRST, 0}, {"active", TAB_ACTIVE, 1}, {"next", TAB_NEXT, 2},
        {"prev", TAB_PREV, 0},   {"last", TAB_LAST, 3},     {"plain", 7, 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tabs.ResolveTabIndex(c.index), c.expected);
    }
    // The button can not be removed, so the last real tab never becomes one.
    tabs.RemoveTab(4, /*destroy_window=*/false);
    EXPECT_EQ(tabs.GetTabCount(), 4);
}

TEST_F(TabBarTest, RemovingSelectsTheTabLeftOfItAndKeepsOneWindowShown) {
    CTabBarView& tabs = MakeBar(0, {u"A", u"B", u"C"});
    tabs.SelectTab(2, false);
    tabs.RemoveTab(0, /*destroy_window=*/false);
    EXPECT_EQ(Captions(), Strings({u"B", u"C"}));
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
    EXPECT_EQ(VisibleWindows(), std::vector<QWidget*>{windows[1]});
    EXPECT_FALSE(windows[0]->isVisible());

    tabs.RemoveTab(TAB_ACTIVE, /*destroy_window=*/true);
    EXPECT_EQ(Captions(), Strings({u"C"}));
    EXPECT_EQ(tabs.GetActiveTabWindow(), windows[2]);
    // A single tab stays.
    tabs.RemoveTab(0, /*destroy_window=*/true);
    EXPECT_EQ(tabs.GetTabCount(), 1);
    // Bad indices give neutral values.
    EXPECT_EQ(tabs.GetTabText(5), CString());
    EXPECT_EQ(tabs.GetTabData(-7), nullptr);
    EXPECT_EQ(tabs.FindTabByWindow(nullptr), -1);
}

TEST_F(TabBarTest, OwnerDataWindowsAndLookups) {
    CTabBarView& tabs = MakeBar(0, {u"Result 1", u"Messages"});
    int payload = 0;
    tabs.SetTabData(1, 0, &payload);
    tabs.SetTabData(1, 2, &payload); // no such slot
    EXPECT_EQ(tabs.GetTabData(1), &payload);
    EXPECT_EQ(tabs.FindTabByText(CString(u"messages")), 1);
    EXPECT_EQ(tabs.FindTabByText(CString(u"Result")), -1);

    // The active tab's new window is shown in place of the old one.
    auto* replacement = new QWidget(&tabs);
    tabs.SetTabWindow(0, replacement);
    EXPECT_TRUE(replacement->isVisible());
    EXPECT_FALSE(windows[0]->isVisible());
    const RECT area = tabs.GetWindowArea();
    EXPECT_EQ(replacement->geometry(), QRect(0, 0, 600, 200 - tabs.GetStripHeight()));
    EXPECT_EQ(area.bottom, 200 - tabs.GetStripHeight());

    tabs.SelectTabByWindow(windows[1]);
    EXPECT_EQ(tabs.GetActiveIndex(), 1);
    EXPECT_FALSE(replacement->isVisible());

    // The strip along the top moves the windows below it.
    tabs.SetStyleFlags(TABBAR_TOP, true);
    EXPECT_EQ(windows[1]->geometry().top(), tabs.GetStripHeight());
}

// ---- Clicks and notifications ---------------------------------------------------------

TEST_F(TabBarTest, ClickingSelectsAndNotifiesInOrder) {
    CTabBarView& tabs = MakeBar(TABBAR_NEWTAB, {u"A", u"B", u"C"});
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, TabCentre(2));
    // A click on the active tab only focuses its window; selecting it again in code reports it.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, TabCentre(2));
    tabs.SelectTab(TAB_ACTIVE, false);
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, TabCentre(1));
    EXPECT_EQ(tabs.GetActiveIndex(), 1);
    EXPECT_EQ(VisibleWindows(), std::vector<QWidget*>{windows[1]});

    // The new-tab button only tells the owner.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, TabCentre(3));
    EXPECT_EQ(tabs.GetActiveIndex(), 1);
    EXPECT_EQ(VisibleWindows(), std::vector<QWidget*>{windows[1]});

    // A right press over another tab selects it, then asks for the context menu.
    QTest::mousePress(&tabs, Qt::RightButton, {}, TabCentre(0));
    QTest::mouseRelease(&tabs, Qt::RightButton, {}, TabCentre(0));
    // Nothing is hit below the strip or over the windows.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(10, 10));

    const std::vector<SSeen> expected = {
        {kTabBarEvent, kTabBarSelChanged, 0, 2, {}}, {kTabBarEvent, kTabBarSelChanged, 2, 2, {}}, // the same tab again
        {kTabBarEvent, kTabBarSelChanged, 2, 1, {}}, {kTabBarEvent, kTabBarNewTab, 1, 0, {}},
        {kTabBarEvent, kTabBarSelChanged, 1, 0, {}}, {kTabBarEventContextMenu, -1, 0, 0, {}},
    };
    EXPECT_EQ(owner.seen, expected);
}

TEST_F(TabBarTest, TabWithoutWindowIsNeverMadeActiveButStillNotifies) {
    CTabBarView& tabs = MakeBar(0, {u"A"});
    tabs.InsertTab(-1, CString(u"empty"), nullptr);
    owner.seen.clear();
    tabs.SelectTab(0, false);
    tabs.SelectTab(1, false);
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
    ASSERT_EQ(owner.seen.size(), 2u);
    EXPECT_EQ(owner.seen[1], (SSeen{kTabBarEvent, kTabBarSelChanged, 0, 0, {}}));
}

// ---- Painting -----------------------------------------------------------------------------

TEST_F(TabBarTest, ActiveAndInactiveTabsTakeTheirThemeColours) {
    for (int flags : {0, TABBAR_TOP}) {
        SCOPED_TRACE(flags == 0 ? "strip at the bottom" : "strip at the top");
        windows.clear();
        // Blank captions leave the tab faces free of glyphs.
        CTabBarView& tabs = MakeBar(flags, {u"    ", u"    ", u"    "});
        tabs.SetTabColors(2, kOwnBack, kDefaultColor);
        const RECT strip = tabs.GetStripRect();
        const bool top = flags != 0;
        // The middle row of the tab faces, where a tab's slanted edge ends at its neighbour.
        const int face_y = top ? (strip.top + 1 + strip.bottom) / 2 : (strip.top + strip.bottom - 2) / 2;
        RECT active{}, inactive{}, own{};
        ASSERT_TRUE(tabs.GetTabRect(0, &active));
        ASSERT_TRUE(tabs.GetTabRect(1, &inactive));
        ASSERT_TRUE(tabs.GetTabRect(2, &own));
        QImage image = Render();
        EXPECT_EQ(image.pixel(active.left + 4, face_y), Rgb(kCtrlBackActive));
        EXPECT_EQ(image.pixel(inactive.left + 4, face_y), Rgb(kCtrlBack));
        EXPECT_EQ(image.pixel(own.left + 4, face_y), Rgb(kOwnBack));
        // Along the windows: the theme background row, then dark grey except under the active tab.
        const int outer_row = top ? strip.bottom - 1 : strip.top;
        const int inner_row = top ? strip.bottom - 2 : strip.top + 1;
        EXPECT_EQ(image.pixel(inactive.left + 4, outer_row), Rgb(kThemeBack));
        // (The opening reaches half the strip into the next tab, where the active tab's edge slants.)
        EXPECT_EQ(image.pixel(inactive.right - 2, inner_row), Rgb(kDarkGrey));
        EXPECT_EQ(image.pixel(active.left + 4, inner_row), Rgb(kCtrlBackActive));
        // Empty strip right of the tabs.
        EXPECT_EQ(image.pixel(590, face_y), Rgb(kCtrlBack));

        // The active tab keeps the active face and shows its own colour as a band on the outer edge.
        tabs.SelectTab(2, false);
        image = Render();
        EXPECT_EQ(image.pixel(own.left + 4, face_y), Rgb(kCtrlBackActive));
        const int band_row = top ? strip.top + 2 : strip.bottom - 3;
        EXPECT_EQ(image.pixel(own.left + 4, band_row), Rgb(kOwnBack));
    }
}

TEST_F(TabBarTest, ModifiedMarkWidensTheTabAndIsDrawn) {
    CTabBarView& tabs = MakeBar(0, {u"    ", u"B"});
    RECT span{};
    ASSERT_TRUE(tabs.GetTabRect(0, &span));
    const int plain_width = tabs.GetTabWidth(0);
    const QFontMetrics bold(GetFontCache().GetBoldFont(GetFontCache().GetFont(nullptr, 8, u"Tahoma")).font);
    const RECT strip = tabs.GetStripRect();
    // Counts the pixels of the tab's face that are neither face nor outline.
    auto ink = [&](const QImage& image) {
        int count = 0;
        for (int y = strip.top + 3; y < strip.bottom - 3; ++y) {
            for (int x = span.left + 6; x < span.left + tabs.GetTabWidth(0); ++x) {
                const QRgb pixel = image.pixel(x, y);
                count += pixel != Rgb(kCtrlBackActive) && pixel != Rgb(kCtrlBack) && pixel != Rgb(kDarkGrey) ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(ink(Render()), 0);

    tabs.OnMessage(WM_SCRIPT_MODIFIED, reinterpret_cast<WPARAM>(windows[0]), 1);
    EXPECT_TRUE(tabs.IsTabModified(0));
    EXPECT_EQ(tabs.GetTabWidth(0), plain_width + bold.horizontalAdvance(QStringLiteral("    *")) -
                                       bold.horizontalAdvance(QStringLiteral("    ")));
    EXPECT_GT(ink(Render()), 0);

    tabs.OnMessage(WM_SCRIPT_MODIFIED, reinterpret_cast<WPARAM>(windows[0]), 0);
    EXPECT_FALSE(tabs.IsTabModified(0));
    EXPECT_EQ(tabs.GetTabWidth(0), plain_width);
}

TEST_F(TabBarTest, ScriptViewMarksItsTabWhenEdited) {
    CTabBarView& tabs = MakeBar(0, {u"A"});
    auto* view = new CEditObjView(&tabs);
    tabs.InsertTab(-1, CString(u"Script"), view);
    view->ConnectBuffer();
    view->OnChar(u'x');
    EXPECT_TRUE(tabs.IsTabModified(1));
    EXPECT_FALSE(tabs.IsTabModified(0));
}

TEST_F(TabBarTest, InfoFieldsShowLineBreaksAsBlanksAndAreSeparated) {
    CTabBarView& tabs = MakeBar(0, {u"A"});
    tabs.AddInfoField(CString(u""));
    tabs.AddInfoField(CString(u"    "));
    tabs.SetInfoField(1, CString(u"a\r\nb"));
    tabs.SetInfoField(9, CString(u"nothing"));
    EXPECT_EQ(tabs.GetInfoFieldText(1), CString(u"a  b"));
    EXPECT_EQ(tabs.GetInfoFieldCount(), 2);
    tabs.SetInfoField(1, CString(u"    "));
    const QFontMetrics normal(GetFontCache().GetFont(nullptr, 8, u"Tahoma").font);
    const RECT strip = tabs.GetStripRect();
    const int separator_x = strip.right - 2 - (normal.horizontalAdvance(QStringLiteral("    ")) + 4);
    const QImage image = Render();
    EXPECT_EQ(image.pixel(separator_x, strip.top + 5), Rgb(kBorderDark));
    EXPECT_NE(image.pixel(separator_x + 1, strip.top + 5), Rgb(kBorderDark));
}

// ---- Renaming -------------------------------------------------------------------------------

TEST_F(TabBarTest, RenamingInPlace) {
    CTabBarView& tabs = MakeBar(TABBAR_NAVIGATION | TABBAR_RENAME, {u"A", u"Script 2"});
    QTest::mouseDClick(&tabs, Qt::LeftButton, {}, TabCentre(1));
    CNameEdit* edit = tabs.GetNameEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Script 2"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Script 2"));
    // The tab follows the typing.
    QTest::keyClicks(edit, QStringLiteral("Totals"));
    EXPECT_EQ(tabs.GetTabText(1), CString(u"Totals"));
    EXPECT_GT(edit->width(), QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("Totals")));
    owner.seen.clear();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(tabs.GetNameEdit(), nullptr);
    EXPECT_EQ(owner.seen, (std::vector<SSeen>{{kTabBarEvent, kTabBarRenamed, 1, 0, QStringLiteral("Totals")}}));
    owner.seen.clear();

    // Escape puts the old caption back and reports nothing.
    ASSERT_TRUE(tabs.BeginRename());
    QTest::keyClicks(tabs.GetNameEdit(), QStringLiteral("zz"));
    QTest::keyClick(tabs.GetNameEdit(), Qt::Key_Escape);
    EXPECT_EQ(tabs.GetTabText(1), CString(u"Totals"));
    EXPECT_EQ(tabs.GetNameEdit(), nullptr);

    // Enter alone still reports, with the caption unchanged.
    ASSERT_TRUE(tabs.BeginRename());
    QTest::keyClick(tabs.GetNameEdit(), Qt::Key_Return);

    // A click elsewhere on the bar ends a rename as the focus leaving it does.
    ASSERT_TRUE(tabs.BeginRename());
    QTest::keyClicks(tabs.GetNameEdit(), QStringLiteral("Q"));
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, TabCentre(0));
    EXPECT_EQ(tabs.GetNameEdit(), nullptr);

    const std::vector<SSeen> expected = {
        {kTabBarEvent, kTabBarBeginRename, 1, 0, {}},
        {kTabBarEvent, kTabBarBeginRename, 1, 0, {}},
        {kTabBarEvent, kTabBarRenamed, 1, 0, QStringLiteral("Totals")},
        {kTabBarEvent, kTabBarBeginRename, 1, 0, {}},
        {kTabBarEvent, kTabBarRenamed, 1, 0, QStringLiteral("Q")},
        {kTabBarEvent, kTabBarSelChanged, 1, 0, {}},
    };
    EXPECT_EQ(owner.seen, expected);

    // A tab inserted before the one being renamed leaves the rename on its own tab.
    tabs.SelectTab(1, false);
    ASSERT_TRUE(tabs.BeginRename());
    tabs.InsertTab(0, CString(u"Z"), nullptr);
    QTest::keyClicks(tabs.GetNameEdit(), QStringLiteral("Sum"));
    EXPECT_EQ(Captions(), Strings({u"Z", u"A", u"Sum"}));
    QTest::keyClick(tabs.GetNameEdit(), Qt::Key_Escape);
    EXPECT_EQ(Captions(), Strings({u"Z", u"A", u"Q"}));
}

TEST_F(TabBarTest, RenameEndsWhenTheFocusGoesElsewhere) {
    CTabBarView& tabs = MakeBar(TABBAR_RENAME, {u"A", u"B"});
    windows[0]->setFocusPolicy(Qt::StrongFocus);
    QApplication::setActiveWindow(&tabs);
    if (!QTest::qWaitForWindowActive(&tabs)) {
        GTEST_SKIP() << "the platform activates no window";
    }
    ASSERT_TRUE(tabs.BeginRename());
    CNameEdit* edit = tabs.GetNameEdit();
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("New"));
    windows[0]->setFocus();
    EXPECT_EQ(tabs.GetNameEdit(), nullptr);
    EXPECT_EQ(owner.seen.back(), (SSeen{kTabBarEvent, kTabBarRenamed, 0, 0, QStringLiteral("New")}));
    EXPECT_EQ(tabs.GetTabText(0), CString(u"New"));
}

TEST_F(TabBarTest, RenameIsRefusedByTheOwnerOrWithoutTheStyle) {
    CTabBarView& tabs = MakeBar(TABBAR_NAVIGATION, {u"A"});
    EXPECT_FALSE(tabs.BeginRename());
    QTest::mouseDClick(&tabs, Qt::LeftButton, {}, TabCentre(0));
    EXPECT_EQ(tabs.GetNameEdit(), nullptr);

    tabs.SetStyleFlags(TABBAR_RENAME, true);
    owner.take_over = {kTabBarBeginRename};
    EXPECT_FALSE(tabs.BeginRename());
    EXPECT_EQ(tabs.GetNameEdit(), nullptr);
    EXPECT_EQ(owner.seen.back(), (SSeen{kTabBarEvent, kTabBarBeginRename, 0, 0, {}}));
}

// ---- Dragging ---------------------------------------------------------------------------------

TEST_F(TabBarTest, DraggingATabReordersTheTabs) {
    CTabBarView& tabs = MakeBar(TABBAR_DRAG | TABBAR_NEWTAB, {u"AAAA", u"BBBB", u"CCCC"});
    RECT last{};
    ASSERT_TRUE(tabs.GetTabRect(2, &last));
    const QPoint drop(last.right - 3, TabCentre(2).y());

    tabs.SelectTab(1, false);
    owner.seen.clear();
    QTest::mousePress(&tabs, Qt::LeftButton, {}, TabCentre(0));
    QTest::mouseMove(&tabs, TabCentre(1));
    ASSERT_TRUE(tabs.IsDragging());
    ASSERT_NE(tabs.GetDragImage(), nullptr);
    EXPECT_TRUE(tabs.GetDragImage()->isVisible());
    EXPECT_FALSE(tabs.GetDropMarker()->isVisible()); // the middle of a tab marks no edge
    QTest::mouseMove(&tabs, drop);
    EXPECT_TRUE(tabs.GetDropMarker()->isVisible());
    const QPoint marker_middle = tabs.GetDropMarker()->geometry().center();
    EXPECT_NEAR(marker_middle.x(), tabs.mapToGlobal(QPoint(last.right, 0)).x(), 1);
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, drop);

    EXPECT_FALSE(tabs.IsDragging());
    EXPECT_EQ(tabs.GetDragImage(), nullptr);
    EXPECT_EQ(Captions(), Strings({u"BBBB", u"CCCC", u"AAAA"}));
    EXPECT_EQ(tabs.GetActiveIndex(), 2);
    EXPECT_EQ(tabs.GetActiveTabWindow(), windows[0]);
    EXPECT_EQ(VisibleWindows(), std::vector<QWidget*>{windows[0]});
    EXPECT_EQ(tabs.GetTabWindow(3), nullptr); // the button stays last
    // Only the press notified: it selected the dragged tab.
    EXPECT_EQ(owner.seen, (std::vector<SSeen>{{kTabBarEvent, kTabBarSelChanged, 1, 0, {}}}));

    // Left of the first tab's edge: the dragged tab goes first.
    QTest::mousePress(&tabs, Qt::LeftButton, {}, TabCentre(2));
    RECT first{};
    ASSERT_TRUE(tabs.GetTabRect(0, &first));
    QTest::mouseMove(&tabs, TabCentre(1));
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, QPoint(first.left + 2, TabCentre(0).y()));
    EXPECT_EQ(Captions(), Strings({u"AAAA", u"BBBB", u"CCCC"}));
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
}

TEST_F(TabBarTest, DragThatChangesNothing) {
    CTabBarView& tabs = MakeBar(TABBAR_DRAG, {u"AAAA", u"BBBB", u"CCCC"});
    // Dropped on itself.
    QTest::mousePress(&tabs, Qt::LeftButton, {}, TabCentre(1));
    QTest::mouseMove(&tabs, TabCentre(1) + QPoint(8, 0));
    ASSERT_TRUE(tabs.IsDragging());
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, TabCentre(1) + QPoint(8, 0));
    EXPECT_EQ(Captions(), Strings({u"AAAA", u"BBBB", u"CCCC"}));
    // A right press ends the drag without a move.
    QTest::mousePress(&tabs, Qt::LeftButton, {}, TabCentre(0));
    QTest::mouseMove(&tabs, TabCentre(2));
    ASSERT_TRUE(tabs.IsDragging());
    QTest::mousePress(&tabs, Qt::RightButton, {}, TabCentre(2));
    EXPECT_FALSE(tabs.IsDragging());
    QTest::mouseRelease(&tabs, Qt::RightButton, {}, TabCentre(2));
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, TabCentre(2));
    EXPECT_EQ(Captions()[0], CString(u"AAAA"));
    // Without the style nothing drags.
    tabs.SetStyleFlags(TABBAR_DRAG, false);
    QTest::mousePress(&tabs, Qt::LeftButton, {}, TabCentre(0));
    QTest::mouseMove(&tabs, TabCentre(2));
    EXPECT_FALSE(tabs.IsDragging());
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, TabCentre(2));
    EXPECT_EQ(Captions()[0], CString(u"AAAA"));
}

// ---- Navigation: drop-down list and scrolling ------------------------------------------------

TEST_F(TabBarTest, DropDownButtonListsTheTabs) {
    CTabBarView& tabs = MakeBar(TABBAR_NAVIGATION | TABBAR_NEWTAB, {u"A", u"B&C", u"D"});
    const QPoint button(5, tabs.GetStripRect().top + 5);

    // The owner shows its own list.
    owner.take_over = {kTabBarDropDown};
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, button);
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(owner.seen[0].sub_code, kTabBarDropDown);
    EXPECT_EQ(QPoint(owner.seen[0].column, owner.seen[0].row), tabs.mapToGlobal(button));

    // The bar's own list: one item per real tab; choosing the second selects it.
    owner.take_over.clear();
    owner.seen.clear();
    QStringList items;
    QTimer::singleShot(0, [&items] {
        QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        for (QAction* action : popup->actions()) {
            items << action->text();
        }
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, button);
    EXPECT_EQ(items, (QStringList{QStringLiteral("A"), QStringLiteral("B&&C"), QStringLiteral("D")}));
    EXPECT_EQ(tabs.GetActiveIndex(), 1);
    const std::vector<SSeen> expected = {
        {kTabBarEvent, kTabBarDropDown, tabs.mapToGlobal(button).y(), tabs.mapToGlobal(button).x(), {}},
        {kTabBarEvent, kTabBarListChoice, 1, 0, {}},
        {kTabBarEvent, kTabBarSelChanged, 0, 1, {}},
    };
    EXPECT_EQ(owner.seen, expected);

    // The owner selects by itself.
    owner.take_over = {kTabBarListChoice};
    QTimer::singleShot(0, [] {
        QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, button);
    EXPECT_EQ(tabs.GetActiveIndex(), 1);
    EXPECT_EQ(owner.seen.back().sub_code, kTabBarListChoice);
}

TEST_F(TabBarTest, ManyTabsScrollToKeepTheActiveOneShown) {
    std::vector<const char16_t*> captions(20, u"Script");
    CTabBarView& tabs = MakeBar(TABBAR_NAVIGATION, captions, 300);
    const int strip_y = tabs.GetStripRect().top + 5;
    tabs.SelectTab(19, false);
    const int first = tabs.GetFirstVisible();
    EXPECT_GT(first, 0);
    RECT last{};
    ASSERT_TRUE(tabs.GetTabRect(19, &last));
    EXPECT_LT(last.right + tabs.GetStripHeight() / 2, 300);
    RECT hidden{};
    EXPECT_FALSE(tabs.GetTabRect(first - 1, &hidden));
    // The tab right after the buttons is the first visible one; nothing before it is hit.
    EXPECT_EQ(tabs.HitTest(POINT{28, strip_y}), first);
    EXPECT_EQ(tabs.HitTest(POINT{20, strip_y}), -1);

    // Scroll right stops at the last real tab, scroll left at 0.
    for (int click = 0; click < 25; ++click) {
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(22, strip_y));
    }
    EXPECT_EQ(tabs.GetFirstVisible(), 19);
    for (int click = 0; click < 25; ++click) {
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(14, strip_y));
    }
    EXPECT_EQ(tabs.GetFirstVisible(), 0);
    // Selecting a tab before the first visible one brings it back.
    for (int click = 0; click < 5; ++click) {
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(22, strip_y));
    }
    tabs.SelectTab(2, false);
    EXPECT_EQ(tabs.GetFirstVisible(), 2);
}

} // namespace
