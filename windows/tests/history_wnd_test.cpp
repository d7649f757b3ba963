// The execution history on the offscreen platform: the ring of 256 items as
// the grid shows it, the history file written and read back, a file longer
// than the ring, items with attributes missing, and the keys of the window.

#include "windows/history_wnd.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "grid/format/cell_format.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/support/temp_folder.h"
#include "windows/child_frame.h"

namespace {

// A clock that moves on by `step_seconds` at every item, from 2025-03-03
// 09:00:00 (a step of 0 stamps every item with the same second).
CHistoryWnd::Clock SteppingClock(int step_seconds) {
    // The counter lives in the closure, hence mutable, so a new SteppingClock begins again at
    // 09:00:00. With a step of 1 the 300th call has tick 299 and gives 9:04:59.
    return [step_seconds, tick = 0]() mutable {
        const int seconds = tick++ * step_seconds;
        return SDateTime::Make(2025, 3, 3, 9 + seconds / 3600, seconds / 60 % 60, seconds % 60);
    };
}

// The number makes the text of each item its own, and the line break gives the grid a two-line
// cell, which the row height check relies on.
CString Statement(int number) {
    CString text;
    text.Format(u"SELECT %d AS n\r\nFROM t", number);
    return text;
}

class HistoryWndTest : public ::testing::Test {
protected:
    // The middle call delivers events that were posted rather than received from the platform; the
    // last pass handles what those deliveries set off, such as a layout or a repaint.
    void Pump() {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // Reads the cell from the grid and not from the item, so a comparison covers the formatting
    // and the row order that the user sees.
    CString GridText(int row, int column) {
        return m_history.GetGrid().GetCellText(row, column);
    }
    CString PathOf(const char* name) {
        return CString(m_folder.Path(name).c_str());
    }

    STempFolder m_folder{"tw_history_"};
    CHistoryWnd m_history;
};

// Of 300 items the ring keeps 256, so the first 44 fall out: row 0 shows number 300 and row 255
// shows number 45.
TEST_F(HistoryWndTest, ThreeHundredAdditionsShowTheNewest256NewestFirst) {
    m_history.SetClock(SteppingClock(1));
    for (int number = 1; number <= 300; ++number) {
        // The last item gets -5 rows to show how a negative count is stored. The time is ten times
        // the number, so item 299 carries 2990, shown as "2.990 s".
        m_history.AddItem(Statement(number), number == 300 ? -5 : number, number * 10);
    }
    m_history.ShowAt(QPoint(10, 10));
    Pump();
    ASSERT_EQ(m_history.GetItemCount(), CHistoryWnd::kCapacity);
    ASSERT_EQ(m_history.GetGrid().GetRowCount(), CHistoryWnd::kCapacity);
    for (int row = 0; row < CHistoryWnd::kCapacity; ++row) {
        SCOPED_TRACE(row);
        const int number = 300 - row;
        ASSERT_EQ(GridText(row, kHistoryColumnSql), Statement(number));
    }
    // Negative rows are kept as 0; the time reads as the query window's.
    EXPECT_EQ(GridText(0, kHistoryColumnRows), CString(u"0"));
    EXPECT_EQ(GridText(1, kHistoryColumnRows), CString(u"299"));
    EXPECT_EQ(GridText(1, kHistoryColumnTime), CString(u"2.990 s"));
    EXPECT_EQ(GridText(0, kHistoryColumnDate), CString(u"3/3/2025 9:04:59 AM"));
    // The SQL wraps: its two lines make its row taller than a one-line row.
    EXPECT_GT(m_history.GetGrid().GetRowHeight(0), SHistoryItem::kDefaultRowHeight);
    // No cell was chosen before this, so the selection after ShowAt is the newest item.
    EXPECT_EQ(m_history.GetSelectedSql(), Statement(300));
}

// Writes from one window and reads into a fresh one, so nothing can match merely because it was
// still in memory. With a step of 0 the dates are all equal and cannot order the items, so the
// order has to survive the file and the sort on loading.
TEST_F(HistoryWndTest, SavingAfterTheRingWrappedAndLoadingGivesTheSameItems) {
    const struct {
        const char* name;
        int step_seconds;
    } kCases[] = {
        {"one_second_apart", 1},
        {"all_in_one_second", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CHistoryWnd written;
        written.SetClock(SteppingClock(c.step_seconds));
        for (int number = 1; number <= 300; ++number) {
            // The suffix holds the five characters that XML reserves, which must be escaped on
            // writing and restored on reading.
            written.AddItem(Statement(number) + u" <&\"'>", number, number + 1);
        }
        const CString path = PathOf(c.name);
        CString error;
        ASSERT_TRUE(written.ReadWriteHistoryFile(path, /*save=*/true, &error))
            << QString::fromUtf16(error.GetString()).toStdString();

        CHistoryWnd read;
        ASSERT_TRUE(read.ReadWriteHistoryFile(path, /*save=*/false, &error));
        ASSERT_EQ(read.GetItemCount(), written.GetItemCount());
        for (int row = 0; row < read.GetItemCount(); ++row) {
            SCOPED_TRACE(row);
            const SHistoryItem& before = written.GetItem(row);
            const SHistoryItem& after = read.GetItem(row);
            ASSERT_EQ(after.sql, before.sql);
            ASSERT_EQ(after.rows, before.rows);
            ASSERT_EQ(after.time, before.time);
            ASSERT_EQ(after.dtm, before.dtm);
            ASSERT_EQ(after.row_height, SHistoryItem::kDefaultRowHeight);
        }
    }
}

TEST_F(HistoryWndTest, AFileOf400ItemsLoadsItsFirst256Sorted) {
    // Element n is stamped (n * 37) % 400 minutes after 08:00, so the file is
    // in no order; its first 256 elements are the ones that load.
    std::string xml = "<?xml version=\"1.0\"?>\r\n<SQLHISTORY>\r\n";
    for (int number = 0; number < 400; ++number) {
        // 37 and 400 share no factor, so the 400 elements get 400 different minutes and the sort
        // has no ties. Element 11 gives 407 % 400 = 7, that is 8:07; the largest value, 399, gives
        // 14:39.
        const int minutes = number * 37 % 400;
        // The rows attribute holds the element's own number, which is how the loop below tells
        // which elements were loaded.
        xml += "<ITEM dtm=\"1/2/2025 " + std::to_string(8 + minutes / 60) + ":" + (minutes % 60 < 10 ? "0" : "") +
               std::to_string(minutes % 60) + ":00\" rows=\"" + std::to_string(number) + "\" time=\"5\">SELECT " +
               std::to_string(number) + "</ITEM>\r\n";
    }
    xml += "</SQLHISTORY>";
    WriteBytes(m_folder.Root() + "/long.xml", xml);

    ASSERT_TRUE(m_history.ReadWriteHistoryFile(PathOf("long.xml"), /*save=*/false));
    ASSERT_EQ(m_history.GetItemCount(), CHistoryWnd::kCapacity);
    std::vector<bool> seen(400, false);
    for (int row = 0; row < m_history.GetItemCount(); ++row) {
        const SHistoryItem& item = m_history.GetItem(row);
        // Has to come before the number is used as an index into seen, and has to be fatal, since
        // a larger number could fall outside the vector.
        ASSERT_LT(item.rows, CHistoryWnd::kCapacity) << "an element after the 256th was loaded";
        seen[static_cast<size_t>(item.rows)] = true;
        if (row > 0) {
            ASSERT_FALSE(m_history.GetItem(row - 1).dtm.Less(item.dtm)) << "not newest first at row " << row;
        }
    }
    // 256 items with 256 different numbers, each below 256, means that the first 256 elements
    // arrived once each.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), CHistoryWnd::kCapacity);
}

TEST_F(HistoryWndTest, MissingAttributesLoadAsTheNewItemsZeros) {
    // The three elements lack rows, then date and time, then time and text. The third has the
    // later date and so comes first in the list, and the -3 of the second is loaded as 0.
    WriteBytes(m_folder.Root() + "/sparse.xml", "<SQLHISTORY>"
                                                "<ITEM dtm=\"3/4/2025 1:15:00 PM\" time=\"7\">SELECT 1</ITEM>"
                                                "<ITEM rows=\"-3\">SELECT 2</ITEM>"
                                                "<ITEM dtm=\"3/4/2025 1:16:00 PM\" rows=\"4\"/>"
                                                "</SQLHISTORY>");
    ASSERT_TRUE(m_history.ReadWriteHistoryFile(PathOf("sparse.xml"), /*save=*/false));
    ASSERT_EQ(m_history.GetItemCount(), 3);
    // Newest first; the item without a date sorts last.
    const struct {
        const char* sql;
        int rows;
        int time;
        bool has_date;
    } kExpected[] = {{"", 4, 0, true}, {"SELECT 1", 0, 7, true}, {"SELECT 2", 0, 0, false}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const SHistoryItem& item = m_history.GetItem(row);
        EXPECT_EQ(item.sql, CString(Utf8ToUtf16(kExpected[row].sql).c_str()));
        EXPECT_EQ(item.rows, kExpected[row].rows);
        EXPECT_EQ(item.time, kExpected[row].time);
        EXPECT_EQ(item.dtm.HasDate(), kExpected[row].has_date);
    }

    // A file that cannot be read leaves the list empty.
    EXPECT_FALSE(m_history.ReadWriteHistoryFile(PathOf("missing.xml"), /*save=*/false));
    // The three items loaded above are gone as well: a failed load empties the list and does not
    // keep the old content.
    EXPECT_EQ(m_history.GetItemCount(), 0);
}

TEST_F(HistoryWndTest, KeysOfTheWindowSendTheCurrentStatementOrHide) {
    std::vector<std::pair<WPARAM, CString>> sent;
    // Stands in for the query window: it records the code and the SQL that would be sent, so no
    // frame or connection is needed.
    m_history.SetFrameCommandSender([&sent](WPARAM code, const CString& sql) { sent.emplace_back(code, sql); });
    m_history.SetClock(SteppingClock(1));
    m_history.AddItem(CString(u"SELECT 'old'"), 1, 1);
    m_history.AddItem(CString(u"SELECT 'new'"), 1, 1);
    m_history.ShowAt(QPoint(20, 20));
    Pump();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_history));
    // Row 1 is the older statement. Choosing it shows that the keys send the current row, which
    // row 0 could not tell apart from always sending the newest.
    m_history.GetGrid().SetCurrentCell(1, kHistoryColumnSql, /*ensure_visible=*/true);

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        WPARAM code;
    } kCases[] = {
        {"f5_runs", Qt::Key_F5, Qt::NoModifier, kChildFrameCodeRunHistory},
        {"ctrl_e_runs", Qt::Key_E, Qt::ControlModifier, kChildFrameCodeRunHistory},
        {"ctrl_v_pastes", Qt::Key_V, Qt::ControlModifier, kChildFrameCodeInsertHistory},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        // The key goes to the native window and not to a chosen widget, so Qt's own focus and
        // shortcut handling finds the receiver as it does for a real key press. That is why the
        // window had to be exposed first.
        QTest::keyClick(m_history.windowHandle(), c.key, c.modifiers);
        Pump();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, c.code);
        EXPECT_EQ(sent[0].second, CString(u"SELECT 'old'"));
    }
    QTest::keyClick(m_history.windowHandle(), Qt::Key_Escape);
    Pump();
    EXPECT_FALSE(m_history.isVisible());
    EXPECT_EQ(m_history.GetItemCount(), 2) << "hiding keeps the items";

    // True means that the command was handled. Afterwards there is no current row, so the run
    // command below has to report false and send nothing.
    EXPECT_TRUE(m_history.OnCommand(ID_CLEAR_HISTORY));
    EXPECT_EQ(m_history.GetItemCount(), 0);
    sent.clear();
    EXPECT_FALSE(m_history.OnCommand(ID_EXECUTE)) << "no current row, nothing to run";
    EXPECT_TRUE(sent.empty());
}

} // namespace
