// The column combo: columns cut from comma-separated entries, lookups by
// key column, measured column widths (through an item source, with its bold
// font), and a drop-down list widened to its columns.

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <string>

#include "foundation/theme_colors.h"
#include "framework/combo_column_box.h"
#include "platform/gui/qt_color.h"

namespace {

// Marks entry data 2 bold and gives entry data 3 a text of its own.
class KTestSource : public ITextDisplay {
public:
    void GetItemDisplay(SComboItemInfo* info) override {
        ++questions;
        if (info->item_data == 2) {
            info->bold = 1;
        }
        // The replacement is cut at its comma like an entry's own text: "override" is measured as
        // column 0 and the rest as column 1, in place of "b" and "c".
        if (info->item_data == 3) {
            info->text = u"override,wide text from the source";
        }
        info->item_data = 99; // may not stick
    }
    int questions = 0;
};

} // namespace

// ExtractColumn works in place: the text passed in is replaced by the piece asked for, counted
// from 0. An index past the last column falls back to the first piece, so column 5 of "a,b,c"
// gives "a", while an empty piece that does exist stays empty.
TEST(ComboColumnTest, ExtractColumnCutsOnePiece) {
    struct ExtractCase {
        const char* name;
        std::u16string text;
        int column;
        std::u16string expected;
    };
    const ExtractCase kCases[] = {
        {"second_of_three", u"a,b,c", 1, u"b"},
        {"last_of_three", u"a,b,c", 2, u"c"},
        {"beyond_the_columns_gives_the_first", u"a,b,c", 5, u"a"},
        {"empty_piece", u"a,,c", 1, u""},
        {"single_column", u"abc", 0, u"abc"},
        {"single_column_asked_for_more", u"abc", 2, u"abc"},
        {"trailing_empty_piece", u"a,", 1, u""},
    };
    for (const ExtractCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CString text(c.text);
        CComboColumnBox::ExtractColumn(c.column, text);
        EXPECT_EQ(std::u16string(text.GetString()), c.expected);
    }
}

// A lookup compares the key column alone and ignores case, so "BETA" with key column 1 finds
// "2,beta,second" at index 1. No match gives -1.
TEST(ComboColumnTest, FindsByKeyColumnAndAddsUniqueStrings) {
    CComboColumnBox combo;
    combo.addItems({QStringLiteral("1,Alpha,first"), QStringLiteral("2,beta,second"), QStringLiteral("3,Gamma,third")});
    combo.SetKeyColumn(1);
    EXPECT_EQ(combo.FindItemByKey(QStringLiteral("BETA")), 1);
    EXPECT_EQ(combo.FindItemByKey(QStringLiteral("gamma")), 2);
    EXPECT_EQ(combo.FindItemByKey(QStringLiteral("delta")), -1);
    // Changing the key column needs no refill; the next lookup already reads the new column.
    combo.SetKeyColumn(0);
    EXPECT_EQ(combo.FindItemByKey(QStringLiteral("3")), 2);

    // A text differing from an entry only in case counts as present and is refused with -1. An
    // accepted one returns its new index, 3 here, so the list ends at four entries.
    EXPECT_EQ(combo.AddUniqueString(QStringLiteral("1,ALPHA,FIRST")), -1);
    EXPECT_EQ(combo.AddUniqueString(QStringLiteral("4,Delta,fourth")), 3);
    EXPECT_EQ(combo.count(), 4);
}

TEST(ComboColumnTest, MeasuresColumnsThroughTheItemSource) {
    CComboColumnBox combo;
    QFont normal = combo.font();
    QFont bold = normal;
    bold.setBold(true);
    // The larger size keeps bold and normal widths clearly apart, so measuring with the wrong font
    // would show.
    bold.setPointSize(normal.pointSize() + 6);
    combo.SetNormalFont(normal);
    combo.addItem(QStringLiteral("  \"id\" ,short"));
    combo.addItem(QStringLiteral("a,Bold Column Text"));
    combo.addItem(QStringLiteral("b,c"));
    // These are the values the source looks at later: 2 turns the second entry bold and 3 replaces
    // the third entry's text.
    combo.SetItemData(0, 1);
    combo.SetItemData(1, 2);
    combo.SetItemData(2, 3);

    // Without a bold font the bold entry is measured with the normal one.
    combo.RecalcColumnWidths();
    const QFontMetrics normal_metrics(normal);
    // A column is as wide as its widest text plus 10.
    EXPECT_EQ(combo.GetColumnWidth(1), normal_metrics.horizontalAdvance(QStringLiteral("Bold Column Text")) + 10);

    KTestSource source;
    combo.SetItemSource(&source);
    combo.SetBoldFont(bold);
    combo.RecalcColumnWidths();
    // One question per entry. The source was attached after the first measuring, so the three come
    // from the second.
    EXPECT_EQ(source.questions, 3);
    const QFontMetrics bold_metrics(bold);
    // Each entry is measured in its own font, and the widest wins: "a" belongs to the bold entry,
    // "override" to a normal one.
    EXPECT_EQ(combo.GetColumnWidth(0), std::max(normal_metrics.horizontalAdvance(QStringLiteral("override")),
                                                bold_metrics.horizontalAdvance(QStringLiteral("a"))) +
                                           10);
    EXPECT_EQ(combo.GetColumnWidth(1),
              std::max(bold_metrics.horizontalAdvance(QStringLiteral("Bold Column Text")),
                       normal_metrics.horizontalAdvance(QStringLiteral("wide text from the source"))) +
                  10);
    // No entry has a third piece, so the column stays at 0 and does not even get the margin of 10.
    EXPECT_EQ(combo.GetColumnWidth(2), 0);
    // The source cannot change the entries' data.
    EXPECT_EQ(combo.GetItemData(1), 2);
}

TEST(ComboColumnTest, DropDownWidensToItsColumns) {
    struct WidenCase {
        const char* name;
        int combo_width;
        bool icon;
        int expected_list_width; // 0: at least the combo's width
    };
    // The columns add up to 100 + 100 + 80 = 280 and the list comes out at 300, 20 more. The 16
    // pixel icon adds another 20, giving 320. A combo of 400 is already wider than that, so only a
    // lower bound is checked.
    const WidenCase kCases[] = {
        {"narrow_combo", 200, false, 300},
        {"narrow_combo_with_icon", 200, true, 320},
        {"wide_combo_keeps_its_width", 400, false, 0},
    };
    for (const WidenCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CComboColumnBox combo;
        combo.addItems({QStringLiteral("one,two,three"), QStringLiteral("four,five,six")});
        combo.SetColumnWidth(0, 100);
        combo.SetColumnWidth(1, 100);
        combo.SetColumnWidth(2, 80);
        if (c.icon) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::red);
            combo.SetIcon(QIcon(pixmap));
        }
        combo.resize(c.combo_width, 24);
        combo.show();
        combo.showPopup();
        // The view sits inside a popup window of its own, so window() is the drop-down and not the
        // combo. The width is read while the popup is open.
        const int list_width = combo.view()->window()->width();
        if (c.expected_list_width > 0) {
            EXPECT_EQ(list_width, c.expected_list_width);
        } else {
            EXPECT_GE(list_width, c.combo_width);
        }
        combo.hidePopup();
    }
}

TEST(ComboColumnTest, ListEntryDrawsColumnsAtTheirWidths) {
    CComboColumnBox combo;
    combo.addItem(QStringLiteral("left,right"));
    combo.SetColumnWidth(0, 60);
    combo.SetColumnWidth(1, 60);
    combo.SetGridLines(true);
    QImage image(150, 20, QImage::Format_RGB32);
    // Magenta marks pixels that were never painted; a gap in the background would fail the
    // comparison below.
    image.fill(Qt::magenta);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 150, 20);
    option.state = QStyle::State_Enabled;
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        combo.DrawListItem(painter, option, 0);
    }
    // Background, the grid line at the first column's right edge - 2 (x
    // starts at 4), and grid lines along the top and bottom.
    EXPECT_EQ(ColorRefFromQColor(image.pixelColor(140, 10)), ThemeColorByIndex(CLR_T_BACKGROUND));
    EXPECT_EQ(ColorRefFromQColor(image.pixelColor(4 + 60 - 2, 10)), 0xC0C0C0u);
    EXPECT_EQ(ColorRefFromQColor(image.pixelColor(100, 0)), 0xC0C0C0u);
    EXPECT_EQ(ColorRefFromQColor(image.pixelColor(100, 19)), 0xC0C0C0u);
    // Some text of each column lands inside its own column.
    const auto column_has_ink = [&image](int from, int to) {
        // Rows 2 to 17 keep clear of the grid lines at rows 0 and 19. One pixel of exactly the
        // text colour is enough; blended glyph edges do not count.
        for (int x = from; x < to; ++x) {
            for (int y = 2; y < 18; ++y) {
                if (ColorRefFromQColor(image.pixelColor(x, y)) == ThemeColorByIndex(CLR_T_TEXT)) {
                    return true;
                }
            }
        }
        return false;
    };
    // The second range starts at 4 + 60 = 64, past the grid line at 62, so text spilling over from
    // neither side is needed to explain a hit.
    EXPECT_TRUE(column_has_ink(4, 60));
    EXPECT_TRUE(column_has_ink(64, 120));
}
