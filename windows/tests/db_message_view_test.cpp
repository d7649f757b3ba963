// The messages view on the offscreen platform: rows made from messages, the
// colours of error rows, the way to a script line, clearing, and the cost of
// adding many lines.

#include "windows/db_message_view.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "foundation/theme_colors.h"
#include "platform/core/window_messages.h"
#include "platform/gui/qt_text.h"

namespace {

// Theme entries that SetUp overrides. The colours given to them differ clearly from each other, so
// a single pixel tells which one was painted.
constexpr int kThemeErrorBack = 6;
constexpr int kThemeResultBack = 24;
constexpr COLORREF kErrorBack = RGB(10, 200, 30);
constexpr COLORREF kResultBack = RGB(250, 250, 240);

// COLORREF keeps red in the lowest byte and QRgb keeps it above green and blue, so the value is
// rebuilt component by component. qRgb also sets full opacity, which is what QImage::pixel returns
// for an RGB32 image.
QRgb Rgb(COLORREF color) {
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

// One row as the view shows it.
struct SRow {
    CString line;
    CString text;
    int error;
    bool operator==(const SRow& other) const {
        return line == other.line && text == other.text && error == other.error;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// SRow. Without it a failed comparison would print the rows as raw bytes.
void PrintTo(const SRow& row, std::ostream* out) {
    *out << "{\"" << ToQString(row.line).toStdString() << "\", \"" << ToQString(row.text).toStdString() << "\", "
         << row.error << "}";
}

// Line and text are read through GetCellText, the way the grid gets them. The error mark is read
// from the data set, because its column is not shown.
std::vector<SRow> Rows(CDBMessageView& view) {
    std::vector<SRow> rows;
    for (int row = 0; row < view.GetRowCount(); ++row) {
        SCellFormat format;
        CString line = view.GetCellText(row, kMessageColumnLine, format);
        CString text = view.GetCellText(row, kMessageColumnText, format);
        rows.push_back({line, text, view.GetDataSet().GetIntOrZero(row, kMessageColumnError)});
    }
    return rows;
}

// Counts every cell text the grid asks for, to show what adding rows costs.
class KCountingMessageView : public CDBMessageView {
public:
    // Counts the call and then passes it on, so the view behaves as usual while it is being
    // measured.
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override {
        ++cell_text_calls;
        return CDBMessageView::GetCellText(row, column, format);
    }
    long cell_text_calls = 0;
};

class DbMessageViewTest : public ::testing::Test {
protected:
    // The colours are set before the view is created, so it starts with them. The view is shown so
    // that the grid has a layout for cell rectangles and mouse events.
    void SetUp() override {
        SetThemeColor(kThemeErrorBack, CurrentTheme(), kErrorBack);
        SetThemeColor(kThemeResultBack, CurrentTheme(), kResultBack);
        view = std::make_unique<CDBMessageView>();
        view->resize(600, 300);
        view->show();
        // Records every request to go to a line as a pair of line number and focus flag, in the
        // order they arrive.
        view->SetGoToLineHandler([this](int line, bool focus) { lines_shown.emplace_back(line, focus); });
    }
    void TearDown() override {
        // The view goes first: its handler refers to this fixture, and it should not outlive the
        // colours it was made with.
        view.reset();
        ResetThemeColors();
    }

    QImage Render() const {
        QImage image(view->size(), QImage::Format_RGB32);
        view->render(&image);
        return image;
    }

    // A point a few pixels inside the cell's left edge, in view pixels.
    QPoint CellPoint(int row, int visible_column) const {
        // The grid gives rectangles relative to its viewport, while Render paints the whole view,
        // so the point is mapped. Message text is right-aligned, so a point near the left edge
        // hits the background and not a letter.
        CGridWnd& grid = view->GetGrid();
        const RECT rect = grid.GetCellRect(row, visible_column);
        EXPECT_LT(rect.left, rect.right) << "row " << row << " is not laid out";
        return grid.viewport()->mapTo(view.get(), QPoint(rect.left + 3, (rect.top + rect.bottom) / 2));
    }

    // Stays in viewport coordinates, unlike CellPoint, because the mouse events are sent to the
    // viewport directly.
    QPoint CellCentre(int row, int visible_column) const {
        const RECT rect = view->GetGrid().GetCellRect(row, visible_column);
        return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }

    std::unique_ptr<CDBMessageView> view;
    std::vector<std::pair<int, bool>> lines_shown;
};

TEST_F(DbMessageViewTest, AddLineMakesOneRowPerLine) {
    struct SCase {
        const char* name;
        const char16_t* text;
        int line;
        const char16_t* source;
        bool error;
        std::vector<SRow> rows;
    };
    // Line numbers are passed counting from 0 and shown counting from 1, so 4 appears as 5; -1
    // means no line. A source follows in brackets after a blank, which remains even when there is
    // no number. CR, LF and CRLF each count as one break. A break at the end adds no row, yet a
    // lone break gives one empty row, and empty or null text gives none.
    const SCase kCases[] = {
        {"two_lines_at_line_4", u"first\r\nsecond", 4, nullptr, true, {{u"5", u"first", 1}, {u"5", u"second", 1}}},
        {"source_without_line", u"in P", -1, u"P", false, {{u" (P)", u"in P", 0}}},
        {"line_of_a_source", u"a\nb", 2, u"P", true, {{u"3 (P)", u"a", 1}, {u"3 (P)", u"b", 1}}},
        {"no_line_no_source", u"plain", -1, u"", false, {{u"", u"plain", 0}}},
        {"first_line", u"x", 0, nullptr, false, {{u"1", u"x", 0}}},
        {"every_break_kind",
         u"a\rb\nc\r\n\r\nd",
         9,
         nullptr,
         false,
         {{u"10", u"a", 0}, {u"10", u"b", 0}, {u"10", u"c", 0}, {u"10", u"", 0}, {u"10", u"d", 0}}},
        {"break_at_end", u"done\r\n", -1, nullptr, false, {{u"", u"done", 0}}},
        {"only_a_break", u"\n", -1, nullptr, false, {{u"", u"", 0}}},
        {"empty_text", u"", 3, u"P", true, {}},
        {"null_text", nullptr, 3, nullptr, true, {}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases share one view, so each starts by removing the rows of the one before.
        view->Clear();
        view->AddLine(c.text, c.line, c.source, c.error);
        EXPECT_EQ(Rows(*view), c.rows);
        // The grid must know the new row count right after AddLine, without a Refresh.
        EXPECT_EQ(view->GetGrid().GetRowCount(), static_cast<int>(c.rows.size()));
    }
}

TEST_F(DbMessageViewTest, MessagesKeepTheirOrderAndTheErrorColumnStaysHidden) {
    view->AddLine(u"one", 0, nullptr, false);
    view->AddLine(u"two\nthree", 1, nullptr, true);
    view->AddLine(u"four", -1, u"PROC", false);
    const std::vector<SRow> expected = {
        {u"1", u"one", 0}, {u"2", u"two", 1}, {u"2", u"three", 1}, {u" (PROC)", u"four", 0}};
    EXPECT_EQ(Rows(*view), expected);

    CGridWnd& grid = view->GetGrid();
    // The data has three columns. The error column is left out of the grid, so visible column 1 is
    // the message text.
    ASSERT_EQ(grid.GetVisibleColumnCount(), 2);
    EXPECT_EQ(grid.GetColumnTitle(0), CString(u"Line"));
    EXPECT_EQ(grid.GetColumnTitle(1), CString(u"Text"));
    EXPECT_EQ(grid.GetCellText(3, 1), CString(u"four"));
    EXPECT_FALSE(grid.HasStyle(kGridRowNumbers));
    EXPECT_TRUE(grid.HasStyle(kGridDarkHeaderLines));
    // Messages are never reordered.
    EXPECT_FALSE(view->SortByColumn(kMessageColumnText, false));
    // The search must not find the column even though a column with this title is there.
    EXPECT_EQ(view->FindColumn(u"Text"), -1);
}

TEST_F(DbMessageViewTest, ErrorRowsShowTheirTextOnTheErrorColours) {
    view->AddLine(u"fine", 0, nullptr, false);
    view->AddLine(u"broken", 1, nullptr, true);
    view->Refresh();
    const QImage image = Render();

    // Only the text cell of an error row takes the error background; its line cell and the
    // information row above are checked to be different.
    EXPECT_EQ(image.pixel(CellPoint(1, 1)), Rgb(kErrorBack)) << "text of the error row";
    EXPECT_NE(image.pixel(CellPoint(1, 0)), Rgb(kErrorBack)) << "line of the error row";
    EXPECT_NE(image.pixel(CellPoint(0, 1)), Rgb(kErrorBack)) << "text of the information row";

    SCellFormat format;
    // GetCellText also fills in the format for the cell, which lets the colours and alignment be
    // checked without looking at pixels.
    view->GetCellText(1, kMessageColumnText, format);
    EXPECT_EQ(format.back_color, kErrorBack);
    EXPECT_EQ(format.text_color, ThemeColorByIndex(7));
    // The message text is right-aligned.
    EXPECT_EQ(format.flags & (kCellHorzAlignSet | kCellHorzAlignMask), kCellHorzAlignSet | kCellAlignRight);
}

TEST_F(DbMessageViewTest, SettingsChangedTakesTheNewThemeColours) {
    // The view has no rows, so this point, 20 pixels above the bottom edge, lies on the empty area
    // that takes the result background.
    const QPoint below_rows(view->width() / 2, view->height() - 20);
    EXPECT_EQ(Render().pixel(below_rows), Rgb(kResultBack));

    constexpr COLORREF kNewBack = RGB(30, 40, 200);
    SetThemeColor(kThemeResultBack, CurrentTheme(), kNewBack);
    // SendMessage returns only after the message has been handled, so the next rendering can be
    // checked straight away.
    SendMessage(view->GetHwnd(), WM_SETTINGS_CHANGED, 0, 0);
    EXPECT_EQ(Render().pixel(below_rows), Rgb(kNewBack));
}

// The handler gets the line counted from 0, as it was given to AddLine, not the number shown. A
// click passes false for focus and a double click passes true. A line that belongs to a named
// source is not a line of the script, so row 1 leads nowhere although it shows a number.
TEST_F(DbMessageViewTest, ChoosingAMessageShowsItsScriptLine) {
    view->AddLine(u"syntax error", 4, nullptr, true); // row 0: "5"
    view->AddLine(u"in a routine", 7, u"P", true);    // row 1: "8 (P)"
    view->AddLine(u"no line", -1, nullptr, false);    // row 2: ""
    view->AddLine(u"routine only", -1, u"P", false);  // row 3: " (P)"
    view->AddLine(u"second", 11, nullptr, false);     // row 4: "12"
    view->Refresh();
    CGridWnd& grid = view->GetGrid();

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
    ASSERT_EQ(lines_shown.size(), 1u);
    EXPECT_EQ(lines_shown.back(), std::make_pair(4, false));

    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(4, 1));
    // A simulated double click includes an ordinary click, which may be recorded as well, so only
    // the last entry is checked and not the count.
    ASSERT_FALSE(lines_shown.empty());
    EXPECT_EQ(lines_shown.back(), std::make_pair(11, true)) << "a double click also focuses the script";

    // Rows without a script line lead nowhere, whether clicked or double-clicked.
    for (int row : {1, 2, 3}) {
        SCOPED_TRACE(row);
        lines_shown.clear();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(row, 1));
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(row, 1));
        EXPECT_TRUE(lines_shown.empty());
    }

    // The keyboard moves the current cell too.
    lines_shown.clear();
    grid.SetCurrentCell(3, 1, /*ensure_visible=*/true);
    QTest::keyClick(&grid, Qt::Key_Down);
    ASSERT_EQ(lines_shown.size(), 1u);
    EXPECT_EQ(lines_shown.back(), std::make_pair(11, false));
}

TEST_F(DbMessageViewTest, ClearEmptiesTheViewAndLeavesAnEmptyOneAlone) {
    CGridWnd& grid = view->GetGrid();
    // An odd width that the view would hardly choose by itself, so it would be lost if Clear made
    // the columns again.
    grid.SetColumnWidth(1, 321);
    view->Clear();
    EXPECT_EQ(grid.GetColumnWidth(1), 321) << "clearing an empty view changed it";

    view->AddLine(u"a\nb", 0, nullptr, true);
    // Places the current cell on a row that is about to disappear; after Clear it must be back at
    // the default SGridCell and not point past the end.
    grid.SetCurrentCell(1, 1, /*ensure_visible=*/true);
    view->Clear();
    EXPECT_EQ(view->GetRowCount(), 0);
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetCurrent(), SGridCell{});
    // The columns outlive the rows: all three are still in the data, and the error column is still
    // hidden from the grid.
    ASSERT_EQ(view->GetColumnCount(), 3);
    EXPECT_EQ(grid.GetVisibleColumnCount(), 2);
    EXPECT_EQ(grid.GetColumnTitle(0), CString(u"Line"));

    view->AddLine(u"again", 2, nullptr, false);
    EXPECT_EQ(Rows(*view), (std::vector<SRow>{{u"3", u"again", 0}}));
    // The text column keeps its format after the columns were made again.
    SCellFormat format;
    view->GetCellText(0, kMessageColumnText, format);
    EXPECT_EQ(format.flags & kCellHorzAlignMask, kCellAlignRight);
}

TEST_F(DbMessageViewTest, ManyLinesAreAddedWithoutMeasuringOrPainting) {
    // Uses its own view in place of the fixture's, because the calls can be counted only in the
    // derived class.
    KCountingMessageView counting;
    counting.resize(600, 300);
    counting.show();
    constexpr int kMessages = 5000;
    for (int index = 0; index < kMessages; ++index) {
        // Each message has two lines, so 5000 messages give 10000 rows. Every seventh one is an
        // error, so both kinds of row are part of the measurement.
        counting.AddLine(u"copied 1000 rows\nbatch done", index, nullptr, (index % 7) == 0);
    }
    // This must come before Refresh, which does read cells. Reading them on every AddLine would
    // make the cost grow with the number of rows already there.
    EXPECT_EQ(counting.cell_text_calls, 0) << "adding a message asked the grid to read cells";
    EXPECT_EQ(counting.GetRowCount(), 2 * kMessages);
    EXPECT_EQ(counting.GetGrid().GetRowCount(), 2 * kMessages);

    // Fitting the columns reads a bounded sample, not every row.
    counting.Refresh();
    EXPECT_GT(counting.cell_text_calls, 0);
    // Reading even one cell in each of the 10000 rows would go far past this limit.
    EXPECT_LT(counting.cell_text_calls, 2000);

    counting.ScrollToEnd();
    CGridWnd& grid = counting.GetGrid();
    EXPECT_GT(grid.GetTopRow(), 0);
    // A row outside the visible part has an empty rectangle, so a positive height shows that
    // scrolling reached the last row.
    const RECT last = grid.GetCellRect(2 * kMessages - 1, 0);
    EXPECT_LT(last.top, last.bottom) << "the last row is not in view";
    SCellFormat format;
    EXPECT_EQ(CString(counting.GetCellText(2 * kMessages - 1, kMessageColumnLine, format)), CString(u"5000"));
}

} // namespace
