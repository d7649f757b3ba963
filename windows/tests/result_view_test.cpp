// The result presentation of a query window on the offscreen platform:
// stacked results and per-statement result tabs, text mode with its table
// and counters line, the row limit, copying as text and as HTML, and large
// results that cost only the rows on screen.

#include "windows/result_view.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/buffered_output.h"
#include "foundation/html_clipboard.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/tab_bar_view.h"

namespace {

// A result set of `rows` rows: name (text), n (int32), note (text, NULL on
// odd rows).
SDBDataSet MakeSet(int rows, const char16_t* sql = u"SELECT name, n, note FROM t") {
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"name");
    set.AddColumn(DSV_INT, u"n");
    set.AddColumn(DSV_TEXT, u"note");
    for (int row = 0; row < rows; ++row) {
        // Rows are filled through the index AddRow returns, not through the loop counter, so the
        // set itself decides where a row goes.
        const int index = set.AddRow();
        CString name;
        name.Format(u"row%d", row);
        set.SetText(index, 0, name);
        set.SetInt(index, 1, row * 10);
        if (row % 2 == 0) {
            // Odd rows get no third value, and an unset cell is NULL: text mode prints it as
            // "NULL", the file export as an empty field. Tests that expect either rely on row 1
            // staying unset.
            set.SetText(index, 2, u"even");
        }
    }
    set.SetSqlText(sql);
    return set;
}

// Forwards a grid's questions to a source and counts the cell texts asked.
class KCountingSource : public IGridData {
public:
    // The source is kept by reference, so it has to outlive this wrapper, and the wrapper has to
    // outlive its use by a grid.
    explicit KCountingSource(IGridData& inner) : m_inner(inner) {
    }
    int GetRowCount() const override {
        return m_inner.GetRowCount();
    }
    int GetColumnCount() const override {
        return m_inner.GetColumnCount();
    }
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override {
        return m_inner.GetColumnTitle(column, format);
    }
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override {
        ++cell_texts;
        return m_inner.GetCellText(row, column, format);
    }
    bool GetCellValue(int row, int column, SCellValue& value) override {
        // A typed value counts like a text, so a grid that reads cells this way cannot slip past
        // the limit a test puts on the total.
        ++cell_texts;
        return m_inner.GetCellValue(row, column, value);
    }
    int GetColumnWidth(int column) const override {
        return m_inner.GetColumnWidth(column);
    }
    int GetRowHeight(int row, int default_height) const override {
        return m_inner.GetRowHeight(row, default_height);
    }
    long cell_texts = 0;

private:
    IGridData& m_inner;
};

// Builds a result view on a bare tab bar, without a query window around it. SetUp makes the
// widgets; each test then calls Make to choose tabs and grid or text mode before it touches
// results. The bar and the messages widget are children of host, which deletes them, while results
// is owned on its own.
class ResultViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadBuiltInLanguageText();
        host = std::make_unique<QWidget>();
        host->resize(700, 400);
        bar = new CTabBarView(host.get());
        bar->setGeometry(0, 0, 700, 400);
        messages = new QWidget(host.get());
        // The default formats are shared by all result views in the process, and one test below
        // changes them. Plain formats are put back here so that the order of the tests does not
        // matter.
        SetDefaultColumnFormats(SCellFormat(), SCellFormat());
    }
    void TearDown() override {
        // The result view was created on the tab bar, which dies with host, so it goes first,
        // while the bar still exists.
        results.reset();
        host.reset();
        // The clipboard belongs to the application and outlives the fixture. Emptied, it cannot
        // let a later copy test pass on text left by an earlier one.
        QGuiApplication::clipboard()->clear();
    }
    // Creates the view in the wanted mode and connects its row limit to the fixture. The options
    // go in with Create, since the first tab's window depends on them; a test may still change
    // some later through Options().
    void Make(bool per_statement_tabs, bool in_grid = true) {
        CResultView::SOptions options;
        options.per_statement_tabs = per_statement_tabs;
        options.results_in_grid = in_grid;
        results = std::make_unique<CResultView>();
        results->Create(*bar, messages, options);
        SResultViewHooks hooks;
        // Both hooks work on the fixture's own field, so a test can set a limit behind the view's
        // back and read what a command made of it.
        hooks.get_row_limit = [this] { return row_limit; };
        hooks.set_row_limit = [this](int limit) { row_limit = limit; };
        results->SetHooks(std::move(hooks));
        host->show();
    }

    std::unique_ptr<QWidget> host;
    CTabBarView* bar = nullptr;
    QWidget* messages = nullptr;
    std::unique_ptr<CResultView> results;
    // The limit in rows; 0 means that none is set.
    int row_limit = 0;
};

TEST_F(ResultViewTest, ResultsOfOneRunStackInOneTabOrOpenTabsOfTheirOwn) {
    // Per-statement tabs off: both sets stack in the run view, rows add up.
    Make(/*per_statement_tabs=*/false);
    ASSERT_EQ(bar->GetTabCount(), 2);
    EXPECT_EQ(U8(bar->GetTabText(0)), "Results");
    EXPECT_EQ(U8(bar->GetTabText(1)), "Messages");
    // With per-statement tabs off, asking for another result tab gives null instead of a view, so
    // a caller has to check.
    EXPECT_EQ(results->NewResultTab(TAB_ACTIVE), nullptr);
    results->PrepareRun();
    SDBDataSet first = MakeSet(3, u"SELECT 1");
    SDBDataSet second = MakeSet(2, u"SELECT 2");
    results->ShowResultSet(first, 3, 1, 0, 20);
    results->ShowResultSet(second, 2, 2, 0, 35);
    VDataSet* view = results->GetShownResultView();
    EXPECT_EQ(bar->GetTabCount(), 2);
    EXPECT_EQ(view->GetResultSetCount(), 2);
    EXPECT_EQ(view->rows_affected, 5);
    EXPECT_EQ(results->GetGrid().GetDataSource(), view);
    results->ShowResultCounters(view);
    EXPECT_EQ(U8(bar->GetInfoFieldText(kInfoFieldRows)), "5");
    EXPECT_EQ(U8(bar->GetInfoFieldText(kInfoFieldStatement)), "2");
    // Rows add up over the stacked sets, 3 + 2 = 5, but the time is that of the last set: 35 ms,
    // not the total of 55.
    EXPECT_EQ(U8(bar->GetInfoFieldText(kInfoFieldElapsed)), "0.035 s");
    EXPECT_EQ(U8(bar->GetInfoFieldText(kInfoFieldReturnStatus)), "    ");

    // Per-statement tabs with results in new tabs: each set its own tab and
    // counters, before "Messages"; choosing a tab shows its view.
    results.reset();
    // The second half needs a fresh fixture, so the steps of TearDown are taken by hand in the
    // same order, results before host, and SetUp builds a new host and bar. The pointers to the
    // old bar and view are dead from here on.
    host.reset();
    SetUp();
    Make(/*per_statement_tabs=*/true);
    EXPECT_EQ(U8(bar->GetTabText(0)), "Result 1");
    results->SetNewTabPerResult(true);
    results->PrepareRun();
    // The same two sets are shown a second time: they still carry their rows and SQL after the
    // first showing. "Result 1" exists before the run and stays empty, so this set opens "Result
    // 2" at index 1.
    results->ShowResultSet(first, 3, 1, 0, 20);
    results->ShowResultSet(second, 2, 2, 7, 35);
    ASSERT_EQ(bar->GetTabCount(), 4);
    EXPECT_EQ(U8(bar->GetTabText(1)), "Result 2");
    EXPECT_EQ(U8(bar->GetTabText(2)), "Result 3");
    EXPECT_EQ(U8(bar->GetTabText(3)), "Messages");
    VDataSet* tab2 = results->GetTabView(1);
    VDataSet* tab3 = results->GetTabView(2);
    ASSERT_NE(tab2, nullptr);
    ASSERT_NE(tab3, nullptr);
    EXPECT_EQ(tab2->GetResultSetCount(), 1);
    EXPECT_EQ(tab2->rows_affected, 3);
    EXPECT_EQ(tab3->rows_affected, 2);
    // The call passed 2 as its third argument, yet the number here is 1. It fits the one set in
    // this view, just as the stacked view above reached 2 after two sets.
    EXPECT_EQ(tab3->statement_number, 1);
    EXPECT_EQ(results->GetGrid().GetDataSource(), tab3);
    // Selecting a tab on the bar is enough: the view follows and moves both the shared grid's data
    // source and the counter fields to the chosen tab.
    bar->SelectTab(1, false);
    EXPECT_EQ(results->GetGrid().GetDataSource(), tab2);
    EXPECT_EQ(U8(bar->GetInfoFieldText(kInfoFieldStatus)), "SELECT 1");
    EXPECT_EQ(U8(bar->GetInfoFieldText(kInfoFieldRows)), "3");
    const std::vector<CString> list = results->GetResultTabListTexts();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(U8(list[0]), "Result 1: Empty");
    EXPECT_EQ(U8(list[2]), "Result 3: SELECT 2");

    // The tab-list button lists the result tabs with their SQL; choosing one
    // selects it.
    QStringList items;
    // The click below returns after the menu has closed, so the keys must come from inside the
    // menu's own event loop. The timer is therefore queued before the click, and items is filled
    // by the time the click returns.
    QTimer::singleShot(0, [&items] {
        QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        for (QAction* action : popup->actions()) {
            items << action->text();
        }
        // The menu opens with nothing highlighted, so the first Down reaches the first entry and
        // the third Down reaches "Result 3", the tab at index 2.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, bar->GetStripRect().top + 5));
    EXPECT_EQ(items, (QStringList{QStringLiteral("Result 1: Empty"), QStringLiteral("Result 2: SELECT 1"),
                                  QStringLiteral("Result 3: SELECT 2")}));
    EXPECT_EQ(bar->GetActiveIndex(), 2);
    EXPECT_EQ(results->GetGrid().GetDataSource(), tab3);
    // "Result 2" is made current again because the close command acts on the current tab, and tab2
    // is the view whose removal is checked.
    bar->SelectTab(1, false);

    // Closing the current tab removes its view; the grid never keeps it.
    SCommandState state;
    ASSERT_TRUE(results->OnUpdateCommand(ID_CLOSE_RESULT_TAB, state));
    EXPECT_TRUE(state.enabled);
    const int views = results->GetResultViewCount();
    ASSERT_TRUE(results->OnCommand(ID_CLOSE_RESULT_TAB));
    // Of the four tabs, "Result 1", "Result 3" and "Messages" remain. From here tab2 may only be
    // compared as an address, not followed, since its view has been removed.
    EXPECT_EQ(bar->GetTabCount(), 3);
    EXPECT_EQ(results->GetResultViewCount(), views - 1);
    EXPECT_NE(results->GetGrid().GetDataSource(), tab2);
    results->OnCommand(ID_CLOSE_OTHER_RESULT_TABS);
    EXPECT_EQ(bar->GetTabCount(), 2);
    results->OnUpdateCommand(ID_CLOSE_RESULT_TAB, state);
    // One result tab and "Messages" are left, and the last result tab cannot be closed.
    EXPECT_FALSE(state.enabled);
}

TEST_F(ResultViewTest, TextModeWritesAlignedTablesAndTheCountersLine) {
    Make(/*per_statement_tabs=*/false, /*in_grid=*/false);
    EXPECT_EQ(bar->GetTabWindow(0), &results->GetTextPane());
    results->PrepareRun();
    SDBDataSet set = MakeSet(3);
    // This name is 18 characters long and the widest in its column, so it sets the 18 dashes and
    // the padding of the whole column. The numbers are aligned to the right in a width of 2, taken
    // from "10" and "20".
    set.SetText(1, 0, u"a much longer name");
    results->ShowResultSet(set, 3, 1, 0, 15);
    // The counters line prints the figures it is given and does not count the set: 1,024 rows are
    // reported below a table of three.
    results->ShowCountersLine(1024, 15);
    SDBDataSet empty;
    // A set without columns writes no title, no dashes and no blank line, so the second counters
    // line follows the first directly in the expected text.
    results->ShowResultSet(empty, 0, 2, 0, 1);
    results->ShowCountersLine(0, 0);
    const std::string expected = "name               n  note\r\n"
                                 "------------------ -- ----\r\n"
                                 "row0                0 even\r\n"
                                 "a much longer name 10 NULL\r\n"
                                 "row2               20 even\r\n"
                                 "\r\n"
                                 "Rows affected (1,024) Time (0.015 s)\r\n\r\n"
                                 "Rows affected (0) Time (0.000 s)\r\n\r\n";
    EXPECT_EQ(U8(results->GetTextPane().GetText()), expected);

    // The lazily composed table reads as the result set writes itself.
    CString written;
    KBufferedOutput<CString, 4096> writer(written);
    set.WriteFixedWidthText(writer, /*comment_lines=*/false);
    EXPECT_EQ(expected.rfind(U8(written), 0), 0u);

    // "Result text only" drops the counters line; messages keep their lines.
    results->Options().result_text_only = true;
    results->PrepareRun();
    results->ShowCountersLine(5, 10);
    EXPECT_TRUE(results->AddMessageText(u"first\nsecond", /*error=*/true));
    EXPECT_EQ(U8(results->GetTextPane().GetText()), "first\r\nsecond\r\n");

    // Source text of a routine is written as it is, below its title.
    results->PrepareRun();
    SDBDataSet source;
    source.AddColumn(DSV_TEXT, u"Text");
    // Each row brings its own line feed. It comes out as CR LF, and no second line end is added,
    // so the two rows stay adjacent lines.
    source.SetText(source.AddRow(), 0, u"create proc p\n");
    source.SetText(source.AddRow(), 0, u"as select 1\n");
    source.SetSqlText(u"SP_HELPTEXT p");
    results->ShowResultSet(source, 2, 1, 0, 1);
    EXPECT_EQ(U8(results->GetTextPane().GetText()), "Text\r\n----\r\ncreate proc p\r\nas select 1\r\n\r\n\r\n");

    // Back to grid mode: the first tab shows the grid again.
    results->OnCommand(ID_RESULTS_IN_GRID);
    EXPECT_TRUE(results->IsResultsInGrid());
    EXPECT_EQ(bar->GetTabWindow(0), &results->GetGridView());
    EXPECT_TRUE(results->GetGridView().isVisible());
    EXPECT_FALSE(results->GetTextPane().isVisible());
}

TEST(ResultViewTexts, ElapsedTimesAndGroupedNumbers) {
    struct SCase {
        const char* name;
        std::int64_t ms;
        bool fraction;
        const char* text;
    };
    // 61500 ms is 1 minute and 1.5 seconds; 3723004 ms is 1 hour, 2 minutes, 3 seconds and 4 ms.
    // Without the fraction 5400 ms loses its 400 ms, yet zero keeps its three decimals. Hours are
    // taken modulo 32, so 33 hours read as 1.
    const SCase kCases[] = {
        {"zero", 0, true, "0.000 s"},
        {"zero_without_fraction", 0, false, "0.000 s"},
        {"milliseconds", 15, true, "0.015 s"},
        {"seconds_without_fraction", 5400, false, "5 s"},
        {"minute", 61500, true, "1:01.500 s"},
        {"hour", 3723004, true, "1:02:03.004 s"},
        {"hours_wrap_at_32", 33LL * 3600 * 1000, true, "1:00:00.000 s"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(FormatElapsedTime(c.ms, c.fraction)), c.text);
    }
    EXPECT_EQ(U8(FormatGroupedNumber(1234567)), "1,234,567");
}

TEST_F(ResultViewTest, RowLimitChoicesAndTheToolbarToggle) {
    Make(/*per_statement_tabs=*/false);
    results->SetRowLimitChoices({100, 1000, 5000});
    // The limit is set after the choices and without telling the view. The items still show it as
    // checked, because the view asks its hook for the limit when it builds them.
    row_limit = 1000;
    std::vector<SRowLimitItem> items = results->GetRowLimitItems();
    ASSERT_EQ(items.size(), 3u);
    // A choice has no id of its own: its command is ID_ROW_LIMIT_FIRST plus its position in the
    // list, so 1000, the second choice, is FIRST + 1.
    EXPECT_EQ(items[1].id, static_cast<UINT>(ID_ROW_LIMIT_FIRST + 1));
    EXPECT_EQ(U8(items[1].caption), "1000");
    EXPECT_TRUE(items[1].checked);
    EXPECT_FALSE(items[0].checked);

    // The checked choice turns the limit off; the button brings it back.
    results->OnCommand(ID_ROW_LIMIT_FIRST + 1);
    EXPECT_EQ(row_limit, 0);
    SCommandState state;
    results->OnUpdateCommand(ID_ROW_LIMIT, state);
    EXPECT_FALSE(state.checked);
    // The hook now reports 0, so the 1000 that comes back is a value the view remembered when the
    // limit was turned off.
    results->OnCommand(ID_ROW_LIMIT);
    EXPECT_EQ(row_limit, 1000);
    results->OnUpdateCommand(ID_ROW_LIMIT, state);
    EXPECT_TRUE(state.checked);

    // Another choice replaces the limit; with none set a choice sets it.
    results->OnCommand(ID_ROW_LIMIT_FIRST + 2);
    EXPECT_EQ(row_limit, 5000);
    results->OnCommand(ID_ROW_LIMIT);
    EXPECT_EQ(row_limit, 0);
    // The toggle has just switched 5000 off. A choice made in that state sets its own value, 100,
    // and does not bring back the remembered one.
    results->OnCommand(ID_ROW_LIMIT_FIRST);
    EXPECT_EQ(row_limit, 100);
    results->OnUpdateCommand(ID_ROW_LIMIT_FIRST, state);
    EXPECT_TRUE(state.checked);
}

TEST_F(ResultViewTest, CopyAsTextAndAsEscapedHtml) {
    Make(/*per_statement_tabs=*/false);
    results->PrepareRun();
    SDBDataSet set;
    // The column titles need escaping as much as the cells do, so they carry markup characters
    // too.
    set.AddColumn(DSV_TEXT, u"a<b");
    set.AddColumn(DSV_TEXT, u"c&\"d\"");
    const int row = set.AddRow();
    set.SetText(row, 0, u"<b>bold</b> & \"quoted\"");
    set.SetText(row, 1, u"x > y 'z' \u00e9t\u00e9");
    set.SetText(set.AddRow(), 0, u"plain");
    set.SetSqlText(u"SELECT 1");
    results->ShowResultSet(set, 2, 1, 0, 1);
    CGridWnd& grid = results->GetGrid();
    // The copies take the cells selected in the grid, so all of them are selected first; the
    // expected text is written with the same grid as its selection.
    grid.SelectAll();

    ASSERT_TRUE(results->CopyAs(ID_COPY_AS_TEXT));
    CString expected;
    {
        KBufferedOutput<CString, 4096> writer(expected);
        results->GetShownResultView()->WriteFixedWidthText(writer, &grid);
    }
    // Other programs take the text with LF line ends.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              ToQString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("<b>bold</b> & \"quoted\"")));

    ASSERT_TRUE(results->CopyAs(ID_COPY_AS_HTML));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    ASSERT_TRUE(mime->hasHtml());
    const QString html = mime->html();
    // The plain text beside the HTML is the HTML source itself, differing in its line ends, so a
    // paste into a text editor shows the markup.
    EXPECT_EQ(mime->text(), QString(html).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>bold")));
    EXPECT_FALSE(html.contains(QStringLiteral("a<b")));
    // Parsing the HTML and reading it back as plain text proves the escaping from the other side:
    // each original string must come out as it went in, neither lost as a tag nor escaped twice.
    QTextDocument document;
    document.setHtml(html);
    const QString shown = document.toPlainText();
    for (const char16_t* original :
         {u"a<b", u"c&\"d\"", u"<b>bold</b> & \"quoted\"", u"x > y 'z' \u00e9t\u00e9", u"plain"}) {
        SCOPED_TRACE(QString::fromUtf16(original).toStdString());
        EXPECT_TRUE(shown.contains(QString::fromUtf16(original)));
    }

    // The header form counts bytes of the UTF-8 data, past the non-ASCII text.
    const std::u16string html16 = html.toStdU16String();
    const std::string data = BuildHtmlClipboardData(html16);
    // The label "EndHTML:" is 8 characters long and is followed by an offset of 8 digits;
    // "EndFragment:" below is 12 characters long.
    const std::size_t end_html = std::stoul(data.substr(data.find("EndHTML:") + 8, 8));
    const std::size_t end_fragment = std::stoul(data.substr(data.find("EndFragment:") + 12, 8));
    EXPECT_EQ(end_html, data.size());
    // Each accented letter takes two bytes in UTF-8 but one UTF-16 unit. Offsets counted in units
    // would fall two short here and would not land on the closing tag.
    EXPECT_EQ(data.compare(end_fragment, 7, "</body>"), 0);

    // Several result sets in the view: no copy as HTML of a single set.
    SDBDataSet other = MakeSet(1);
    results->ShowResultSet(other, 1, 2, 0, 1);
    EXPECT_FALSE(results->CopyAs(ID_COPY_AS_HTML));
}

TEST_F(ResultViewTest, FilterByCellColumnFormatsAndTheStatusPanes) {
    Make(/*per_statement_tabs=*/false);
    results->PrepareRun();
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"name");
    set.AddColumn(DSV_INT, u"n");
    set.AddColumn(DSV_DOUBLE, u"amount");
    const int kN[] = {10, 20, 10, 30};
    const double kAmount[] = {1.5, 2.25, 0.0, 1000000.1};
    for (int row = 0; row < 4; ++row) {
        set.AddRow();
        set.SetText(row, 0, u"r");
        set.SetInt(row, 1, kN[row]);
        // Row 2 gets no amount, so its cell is NULL and the 0.0 in the array is never stored. That
        // makes the counts below tell a NULL from a zero.
        if (row != 2) {
            set.SetDouble(row, 2, kAmount[row]);
        }
    }
    results->ShowResultSet(set, 4, 1, 0, 1);
    CGridWnd& grid = results->GetGrid();
    SDBDataSet* shown = results->GetShownResultView()->GetResultSet(0);
    ASSERT_NE(shown, nullptr);

    grid.SetCurrentCell(0, 1, false);
    // The pane counts from 1 while the grid counts from 0, so cell (0, 1) is row 1, column 2.
    EXPECT_EQ(U8(results->GetCellPaneText()), "Row: 1 Col: 2");
    EXPECT_EQ(U8(results->GetFilterCaption(ID_FILTER_EQUAL)), "n = 10");
    SCommandState state;
    ASSERT_TRUE(results->OnUpdateCommand(ID_FILTER_EQUAL, state));
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(U8(state.text), "n = 10");

    grid.SelectAll();
    EXPECT_EQ(U8(results->GetSelectionPaneText()), "[4x3]");
    // Numbers from both numeric columns go into one sum: 70 from n and 1,000,003.85 from amount.
    // The count is 7, four and three, because text cells and the NULL are left out of it and of
    // the average.
    EXPECT_EQ(U8(results->ComputeSumPaneText()), "Sum: 1,000,073.85 Avg: 142,867.6929 Count: 7");

    // Keeping the rows equal to the current cell hides the others from the
    // grid and from the sum.
    grid.SetCurrentCell(0, 1, false);
    results->OnCommand(ID_FILTER_EQUAL);
    EXPECT_EQ(shown->GetRowMark(1), kRowMarkHidden);
    EXPECT_EQ(shown->GetRowMark(3), kRowMarkHidden);
    EXPECT_NE(shown->GetRowMark(2), kRowMarkHidden);
    EXPECT_TRUE(grid.HasStyle(kGridVariableRows));
    // A hidden row keeps its index and gets a height of 0, which is why the grid needs the
    // variable row style. Indexes into the set therefore stay valid under a filter.
    EXPECT_EQ(grid.GetRowHeight(1), 0);
    grid.SelectAll();
    // Rows 0 and 2 are left: 10 + 10 + 1.5 = 21.5 over three numbers, as row 2 has no amount.
    EXPECT_EQ(U8(results->ComputeSumPaneText()), "Sum: 21.5 Avg: 7.1667 Count: 3");
    results->OnCommand(ID_REMOVE_FILTER);
    EXPECT_NE(shown->GetRowMark(1), kRowMarkHidden);

    // Two decimals on the floating column; a date format is not offered there.
    grid.SetCurrentCell(0, 2, false);
    constexpr UINT kFmt2 = 33163;
    constexpr UINT kIsoDate = 33157;
    results->OnUpdateCommand(kIsoDate, state);
    EXPECT_FALSE(state.enabled);
    results->OnUpdateCommand(kFmt2, state);
    EXPECT_TRUE(state.enabled);
    results->OnCommand(kFmt2);
    EXPECT_EQ(U8(grid.GetCellText(0, 2)), "1.50");
    // The format is stored with the column, not with the cell, so the command changes the whole
    // column of the current cell.
    EXPECT_EQ(shown->GetColumn(2)->format.number_format, 0x300u);

    // No numeric cell selected: an empty pane.
    grid.SetSelection(0, 0, 0, 3);
    EXPECT_EQ(U8(results->ComputeSumPaneText()), "");
}

TEST_F(ResultViewTest, MessagesAndTheCountersLineGoIntoTheGridWhenAsked) {
    Make(/*per_statement_tabs=*/false);
    results->PrepareRun();
    // By default messages belong to the messages view and rows to field 5.
    EXPECT_FALSE(results->AddMessageText(u"note", /*error=*/false));
    results->ShowCountersLine(1234, 5);
    EXPECT_EQ(U8(bar->GetInfoFieldText(kInfoFieldRows)), "1,234");

    results->Options().messages_in_grid = true;
    SDBDataSet set = MakeSet(2);
    results->ShowResultSet(set, 2, 1, 0, 1);
    results->ShowCountersLine(2, 5);
    EXPECT_TRUE(results->AddMessageText(u"boom\r\nat line 3", /*error=*/true));
    VDataSet* view = results->GetShownResultView();
    // Four blocks: the set, the counters line, and one for each of the two lines of the message. A
    // line break starts a new block, because a caption holds a single line.
    ASSERT_EQ(view->GetBlockCount(), 4);
    EXPECT_EQ(U8(CString(view->GetBlock(1).caption)), "Rows affected (2) Time (0.005 s)");
    EXPECT_EQ(U8(CString(view->GetBlock(2).caption)), "boom");
    EXPECT_EQ(view->GetBlock(2).caption_color, RGB(255, 0, 0));
    EXPECT_EQ(U8(CString(view->GetBlock(3).caption)), "at line 3");
    // The grid has to follow the view's row count after each added caption; with a stale count the
    // last rows could not be reached.
    EXPECT_EQ(results->GetGrid().GetRowCount(), view->GetRowCount());

    // With caption rows the grid's cells are not the set's own: only the
    // view's text copy reads them right, the exporter copies stay off.
    results->GetGrid().SelectAll();
    EXPECT_FALSE(results->CopyAs(ID_COPY_AS_HTML));
    EXPECT_TRUE(results->CopyAs(ID_COPY_AS_TEXT));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("row1")));
}

TEST_F(ResultViewTest, ExportToFileAndTheCommandsHandedToTheWindow) {
    Make(/*per_statement_tabs=*/false);
    CString rerun;
    CString script_text;
    CString script_title;
    CString diff_title;
    SResultViewHooks hooks;
    // The hooks hold references to locals of this test, so they may be called only while its body
    // runs.
    hooks.rerun_query = [&](const CString& sql) { rerun = sql; };
    hooks.new_script_tab = [&](const CString& text, const CString& title) {
        script_text = text;
        script_title = title;
    };
    hooks.add_to_quick_diff = [&](const SDBDataSet&, ISelectionRange*, const CString& title) { diff_title = title; };
    results->SetHooks(std::move(hooks));
    results->PrepareRun();
    SDBDataSet set = MakeSet(2, u"SELECT name, n, note FROM t");
    results->ShowResultSet(set, 2, 1, 0, 1);
    CGridWnd& grid = results->GetGrid();
    // With nothing selected, the export writes the whole set with its column titles.
    grid.ClearSelection();

    // The export reads its delimiters from a private settings store.
    const STempFolder folder;
    // The optional lets the test end the private store early, before the later commands. The
    // folder is declared first, so it outlives the store that lives in it.
    std::optional<SSettingsSandbox> store(std::in_place, folder.Root());
    WriteSetting(kScriptingFieldDelimiter, u",");
    // The setting holds the escape sequence as four visible characters; the export turns it into a
    // real CR LF, as the file contents below show.
    WriteSetting(kScriptingRowDelimiter, u"\\r\\n");
    CString error;
    const CString path = FromQString(QString::fromStdString(folder.Root() + "/rows.csv"));
    ASSERT_TRUE(results->ExportToPath(path, ETextEncoding::Utf8, error)) << U8(error);
    EXPECT_EQ(ReadBytes(folder.Root() + "/rows.csv"), "name,n,note\r\nrow0,0,even\r\nrow1,10,\r\n");
    // The folder "missing" does not exist, so the file cannot be created. The failure has to come
    // back as false together with a text for the user.
    const CString bad = FromQString(QString::fromStdString(folder.Root() + "/missing/rows.csv"));
    EXPECT_FALSE(results->ExportToPath(bad, ETextEncoding::Utf8, error));
    EXPECT_FALSE(error.IsEmpty());
    store.reset();

    results->OnCommand(ID_RERUN_QUERY);
    EXPECT_EQ(U8(rerun), "SELECT name, n, note FROM t");
    results->OnCommand(ID_DIFF_RESULTS);
    EXPECT_EQ(U8(diff_title), "Results");

    // A byte-string cell opens as a hex dump in a new script tab.
    constexpr UINT kViewColBlob = 34001;
    SCommandState state;
    grid.SetCurrentCell(0, 0, false);
    results->OnUpdateCommand(kViewColBlob, state);
    EXPECT_FALSE(state.enabled);
    SDBDataSet blob;
    blob.AddColumn(DSV_BINARY, u"b");
    blob.AddRow();
    const BYTE bytes[] = {'A', 'B', 'C', '\n'};
    // The cell is set up as binary before bytes are appended to it, and both steps report failure.
    ASSERT_TRUE(blob.InitBinary(0, 0));
    ASSERT_TRUE(blob.AppendBinary(0, 0, bytes, 4));
    results->PrepareRun();
    results->ShowResultSet(blob, 1, 1, 0, 1);
    grid.SetCurrentCell(0, 0, false);
    results->OnUpdateCommand(kViewColBlob, state);
    EXPECT_TRUE(state.enabled);
    results->OnCommand(kViewColBlob);
    EXPECT_EQ(U8(script_title), "BLOB");
    // The dump starts with the offset in eight digits, then the bytes in hex: A, B, C and the line
    // feed become 41 42 43 0A. Only this beginning is compared.
    EXPECT_EQ(U8(script_text).rfind("00000000 41 42 43 0A ", 0), 0u);
}

TEST_F(ResultViewTest, TextPanePaintsSelectsAndCopiesLines) {
    Make(/*per_statement_tabs=*/false, /*in_grid=*/false);
    results->PrepareRun();
    SDBDataSet set = MakeSet(3);
    results->ShowResultSet(set, 3, 1, 0, 1);
    CEditBuf& text = results->GetTextPane();
    text.MoveToTop();
    QImage image(text.viewport()->size(), QImage::Format_ARGB32);
    auto dark_pixels_in_line = [&](int line) {
        const int height = text.fontMetrics().lineSpacing();
        int dark = 0;
        // The text starts 2 pixels below the top of the viewport, and each line is one line
        // spacing high; the mouse positions below use the same geometry.
        for (int y = 2 + line * height; y < 2 + (line + 1) * height && y < image.height(); ++y) {
            for (int x = 0; x < 200 && x < image.width(); ++x) {
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
            }
        }
        return dark;
    };
    text.viewport()->render(&image);
    EXPECT_GT(dark_pixels_in_line(0), 0);
    EXPECT_EQ(dark_pixels_in_line(8), 0);

    // A click selects a line, Shift+click extends; Ctrl+C copies the lines.
    const int height = text.fontMetrics().lineSpacing();
    QTest::mouseClick(text.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 2 + 2 * height + 2));
    QTest::mouseClick(text.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 2 + 3 * height + 2));
    EXPECT_EQ(text.GetSelectionFirst(), 2);
    EXPECT_EQ(text.GetSelectionLast(), 3);
    QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("row0  0 even\nrow1 10 NULL\n"));
    text.viewport()->render(&image);
    const QRgb highlight = text.palette().color(QPalette::Highlight).rgb();
    // The sample is taken near the right edge, past the end of the text, so no letter can cover
    // it. It also shows that the highlight runs across the full width.
    EXPECT_EQ(image.pixel(image.width() - 3, 2 + 2 * height + 1), highlight);
    EXPECT_NE(image.pixel(image.width() - 3, 2 + 5 * height + 1), highlight);
}

TEST_F(ResultViewTest, GroupingByTheCurrentColumnAndClickingAGroupRow) {
    Make(/*per_statement_tabs=*/false);
    results->PrepareRun();
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"region");
    set.AddColumn(DSV_INT, u"n");
    const char16_t* kRegions[] = {u"north", u"south", u"north", u"south", u"north"};
    for (int row = 0; row < 5; ++row) {
        set.AddRow();
        set.SetText(row, 0, kRegions[row]);
        set.SetInt(row, 1, row);
    }
    results->ShowResultSet(set, 5, 1, 0, 1);
    CGridWnd& grid = results->GetGrid();
    grid.resize(500, 300);
    grid.SetCurrentCell(0, 0, false);
    SCommandState state;
    results->OnUpdateCommand(ID_ADD_REMOVE_GROUP, state);
    EXPECT_TRUE(state.enabled);
    results->OnCommand(ID_ADD_REMOVE_GROUP);
    VDataSet* view = results->GetShownResultView();
    ASSERT_TRUE(view->IsGrouped());
    // The number of rows with all groups closed; the clicks below are judged against it.
    const int closed_rows = grid.GetRowCount();
    EXPECT_EQ(closed_rows, view->GetRowCount());

    // A click on the first group row's header opens it; another closes it.
    QApplication::processEvents();
    const RECT cell = grid.GetCellRect(0, 0);
    ASSERT_LT(cell.top, cell.bottom);
    const QPoint header(grid.GetRowHeaderWidth() / 2, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, header);
    EXPECT_GT(grid.GetRowCount(), closed_rows);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, header);
    EXPECT_EQ(grid.GetRowCount(), closed_rows);

    // Grouping by the same column again ungroups.
    grid.SetCurrentCell(0, 0, false);
    results->OnCommand(ID_ADD_REMOVE_GROUP);
    EXPECT_FALSE(view->IsGrouped());
    EXPECT_EQ(grid.GetRowCount(), 5);
}

TEST_F(ResultViewTest, ContextMenusOfTheGridAndTheResultTabs) {
    Make(/*per_statement_tabs=*/true);
    results->PrepareRun();
    SDBDataSet set = MakeSet(3);
    results->ShowResultSet(set, 3, 1, 0, 1);
    CGridWnd& grid = results->GetGrid();
    QApplication::processEvents();
    auto popup_items = [](QStringList& items) {
        // Queued before the mouse press, because the menu holds up the press until it closes. The
        // timer reads the entries from inside the menu's loop and closes it, without which the
        // test would hang. The list is captured by reference and must live until then.
        QTimer::singleShot(0, [&items] {
            QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(popup, nullptr);
            for (QAction* action : popup->actions()) {
                if (!action->isSeparator()) {
                    items << action->text();
                }
            }
            popup->close();
        });
    };
    QStringList grid_items;
    popup_items(grid_items);
    const RECT cell = grid.GetCellRect(1, 1);
    QTest::mousePress(grid.viewport(), Qt::RightButton, {}, QPoint(cell.left + 2, cell.top + 2));
    QTest::mouseRelease(grid.viewport(), Qt::RightButton, {}, QPoint(cell.left + 2, cell.top + 2));
    // Checked before first() is used below, which needs a list that is not empty.
    ASSERT_FALSE(grid_items.isEmpty());
    EXPECT_TRUE(grid_items.first().startsWith(QStringLiteral("&Copy"))) << grid_items.join(u'|').toStdString();
    EXPECT_TRUE(grid_items.contains(QStringLiteral("Trans&pose"))) << grid_items.join(u'|').toStdString();

    QStringList tab_items;
    popup_items(tab_items);
    RECT tab{};
    ASSERT_TRUE(bar->GetTabRect(0, &tab));
    QTest::mousePress(bar, Qt::RightButton, {}, QPoint((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
    ASSERT_FALSE(tab_items.isEmpty());
    EXPECT_EQ(tab_items.size(), 5) << tab_items.join(u'|').toStdString();
}

TEST_F(ResultViewTest, DefaultColumnFormatsByColumnKind) {
    SCellFormat number;
    number.number_format = kNumberGroupThousands | 0x300;
    SCellFormat date;
    date.flags = kCellHorzAlignSet | kCellAlignCenter;
    date.number_format = 0x154000;
    // This changes the shared defaults, not a view; the next SetUp puts plain ones back.
    SetDefaultColumnFormats(number, date);

    SDBDataSet set;
    set.AddColumn(DSV_DATETIME, u"when");
    set.AddColumn(DSV_INT, u"i");
    set.AddColumn(DSV_DOUBLE, u"d");
    set.AddColumn(DSV_TEXT, u"t");
    set.AddColumn(DSV_TEXT, u"stamp");
    // The column type stays text; the flag is what tells the defaults that these texts are
    // timestamps. The next column is marked as holding numbers in the same way.
    set.AddColumnFlags(4, kColumnTimestamp);
    set.AddColumn(DSV_TEXT, u"decimal");
    set.AddColumnFlags(5, kColumnNumericText);
    ApplyDefaultColumnFormats(set);
    struct SCase {
        const char* name;
        int column;
        DWORD flags;
        DWORD number_format;
    };
    // The flag decides more than the type. A timestamp kept as text takes the date's alignment but
    // not its number format, and it keeps the ellipsis of text. A number kept as text is treated
    // like a real number and gets no ellipsis.
    const SCase kCases[] = {
        {"date_time", 0, date.flags, date.number_format},
        {"int32", 1, 0, number.number_format},
        {"double", 2, 0, number.number_format},
        {"text", 3, kCellEllipsis, 0},
        {"timestamp_text_takes_the_date_alignment", 4, kCellEllipsis | date.flags, 0},
        {"number_kept_as_text", 5, 0, number.number_format},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set.GetColumn(c.column)->format.flags, c.flags);
        EXPECT_EQ(set.GetColumn(c.column)->format.number_format, c.number_format);
    }

    // After the options change every shown set takes the new defaults.
    Make(/*per_statement_tabs=*/false);
    results->PrepareRun();
    SDBDataSet rows = MakeSet(1);
    results->ShowResultSet(rows, 1, 1, 0, 1);
    number.number_format = 0x500;
    SetDefaultColumnFormats(number, date);
    // This carries the new defaults to sets that are already on show; column 1 is the integer
    // column, so it takes the number format.
    results->ApplyDefaultFormatsToAllViews();
    EXPECT_EQ(results->GetShownResultView()->GetResultSet(0)->GetColumn(1)->format.number_format, 0x500u);
}

TEST_F(ResultViewTest, LargeResultsFormatOnlyTheRowsOnScreen) {
    constexpr int kRows = 100000;
    SDBDataSet big = MakeSet(kRows);

    // Text mode: a hundred thousand lines, composed only where painted.
    Make(/*per_statement_tabs=*/false, /*in_grid=*/false);
    results->PrepareRun();
    results->ShowResultSet(big, kRows, 1, 0, 1);
    CEditBuf& text = results->GetTextPane();
    // Three lines more than rows: the titles, the dashes and the blank line after the table. The
    // count is known without composing the rows.
    EXPECT_EQ(text.GetLineCount(), kRows + 3);
    text.MoveToTop();
    QImage image(text.size(), QImage::Format_ARGB32);
    text.render(&image);
    // The counter runs on over repaints, so the second check has to subtract this first value to
    // get the cost of the jump alone.
    const std::int64_t after_top = text.GetComposedRowCount();
    EXPECT_GT(after_top, 0);
    EXPECT_LT(after_top, 100);
    text.verticalScrollBar()->setValue(kRows / 2);
    text.render(&image);
    EXPECT_LT(text.GetComposedRowCount() - after_top, 100);
    EXPECT_EQ(U8(text.GetLineText(2 + kRows / 2)), "row50000 500000 even");

    // Grid mode: showing the result and painting it asks for the cells of a
    // screenful and of the rows measured for the column widths, no more.
    results->SetResultsInGrid(true);
    results->PrepareRun();
    results->ShowResultSet(big, kRows, 1, 0, 1);
    CGridWnd& grid = results->GetGrid();
    KCountingSource counting(*results->GetShownResultView());
    // Setting the source with auto_fit makes the grid measure its column widths, so that cost is
    // counted together with the painting.
    grid.SetDataSource(&counting, /*auto_fit=*/true);
    QImage grid_image(grid.size(), QImage::Format_ARGB32);
    grid.render(&grid_image);
    EXPECT_EQ(grid.GetRowCount(), kRows);
    EXPECT_GT(counting.cell_texts, 0);
    // Three columns of 2000 rows make 6000 requests at most, against the 300,000 cells of the
    // whole result.
    EXPECT_LT(counting.cell_texts, 3 * 2000);
    // The counting source is a local and dies at the end of this test, while the grid lives until
    // TearDown. The view is put back so that the grid does not keep a dangling pointer.
    grid.SetDataSource(results->GetShownResultView(), /*auto_fit=*/false);
}

} // namespace
