// A large result streaming in from the throw-away PostgreSQL into the query
// window (offscreen): while the rows arrive, the window goes on repainting
// and its row counter advances, without anyone forcing an update; at the end
// the grid holds every row.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "platform/gui/posted_event_hand_over.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_services.h"
#include "tests/support/server_env.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/child_frame.h"
#include "windows/result_view.h"
#include "windows/tab_bar_view.h"
#include "windows/tests/query_window_fixture.h"
#include "windows/tests/server_connect.h"

namespace {

// The number a counter field shows ("1,234,567", blanks), -1 when none.
long long FieldNumber(const CString& text) {
    long long value = -1;
    for (const char16_t c : std::u16string_view(text.GetString())) {
        if (c >= u'0' && c <= u'9') {
            value = (value < 0 ? 0 : value * 10) + (c - u'0');
        }
    }
    return value;
}

// Counts the paint events of a window and of every widget inside it.
class KPaintCounter : public QObject {
public:
    explicit KPaintCounter(QWidget& window) : m_window(window) {
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        TakePostedEventHandOver(event);
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == &m_window || m_window.isAncestorOf(static_cast<QWidget*>(watched)))) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;

private:
    QWidget& m_window;
};

class QueryStreamPg : public CQueryWindowTest {
protected:
    QueryStreamPg()
        : CQueryWindowTest({.folder_prefix = "tw_query_stream_", .language_text = true, .result_view_per_tab = true}) {
        m_host.auto_close_minutes = 0;
    }

    // What a run of one million rows showed while it went on.
    struct SObserved {
        int paints = 0;                // paint events of the window's widgets during the run
        std::vector<long long> counts; // each new value the row counter showed during the run
        int final_rows = -1;           // rows of the grid after the run
    };

    // Connects to the throw-away PostgreSQL and opens the window, shown, with
    // `script` in a new script tab.
    void OpenWithScript(const SServerEnv& pg, const char16_t* script) {
        ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_POSTGRESQL, pg)) << U8(m_handler.GetResultText());
        ASSERT_TRUE(Open().IsResultsInGrid());
        Script(script);
    }

    // Opens the window on the million-row SELECT, runs it with Execute and
    // drives the event loop until the run ends; nothing forces a repaint.
    void RunMillionRows(const SServerEnv& pg, SObserved& seen) {
        ASSERT_NO_FATAL_FAILURE(OpenWithScript(pg, u"SELECT g, md5(g::text) FROM generate_series(1,1000000) g;"));
        CChildFrame& frame = *m_frame;

        CGridWnd& grid = frame.GetResults().GetGrid();
        KPaintCounter counter(frame);
        qApp->installEventFilter(&counter);
        // Paints left over from opening the window are not the run's.
        QApplication::processEvents();
        counter.paints = 0;

        ASSERT_TRUE(frame.OnCommand(ID_EXECUTE));
        ASSERT_TRUE(frame.IsQueryRunning());
        // The bound only guards a hung test.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (frame.IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!frame.IsQueryRunning()) {
                break; // what came with the end of the run is not "during"
            }
            seen.paints = counter.paints;
            const long long shown = FieldNumber(frame.GetResultTabs().GetInfoFieldText(kInfoFieldRows));
            if (shown > 0 && (seen.counts.empty() || shown != seen.counts.back())) {
                seen.counts.push_back(shown);
            }
        }
        qApp->removeEventFilter(&counter);
        ASSERT_FALSE(frame.IsQueryRunning()) << "the run did not end";
        IGridData* data = grid.GetDataSource();
        seen.final_rows = data != nullptr ? data->GetRowCount() : -1;
        EXPECT_TRUE(U8(frame.GetStatusText()).rfind(" Query completed", 0) == 0) << U8(frame.GetStatusText());
    }
};

// One million rows: the row counter shows several growing values while they
// arrive (the last tick may already show them all), and the grid ends with
// all of them.
TEST_F(QueryStreamPg, CounterAdvancesWhileAMillionRowsArrive) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    SObserved seen;
    ASSERT_NO_FATAL_FAILURE(RunMillionRows(pg, seen));
    for (size_t i = 1; i < seen.counts.size(); ++i) {
        EXPECT_GT(seen.counts[i], seen.counts[i - 1]) << "the row counter went back at step " << i;
    }
    const auto before_end =
        std::count_if(seen.counts.begin(), seen.counts.end(), [](long long count) { return count < 1000000; });
    EXPECT_GE(before_end, 2) << "the row counter did not advance during the run";
    EXPECT_EQ(seen.final_rows, 1000000);
}

// The window is repainted several times while the rows arrive: the event
// loop is never held up by the fetch.
TEST_F(QueryStreamPg, WindowRepaintsWhileAMillionRowsArrive) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    SObserved seen;
    ASSERT_NO_FATAL_FAILURE(RunMillionRows(pg, seen));
    EXPECT_GE(seen.paints, 3) << "the window was not repainted while the rows arrived";
    EXPECT_EQ(seen.final_rows, 1000000);
}

// Cancel while the rows of a long result arrive: the run ends with errors and
// the grid keeps the rows fetched before the cancel.
TEST_F(QueryStreamPg, CancelDuringTheFetchKeepsTheRowsFetchedSoFar) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NO_FATAL_FAILURE(
        OpenWithScript(pg, u"SELECT g, md5(g::text) FROM generate_series(1,20000000) g;\nSELECT 2 AS after;"));
    CChildFrame& frame = *m_frame;
    ASSERT_TRUE(frame.OnCommand(ID_EXECUTE));
    // The bound only guards a hung test.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (frame.IsQueryRunning() && FieldNumber(frame.GetResultTabs().GetInfoFieldText(kInfoFieldRows)) <= 0 &&
           std::chrono::steady_clock::now() < guard) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(frame.IsQueryRunning()) << "the fetch ended before it could be cancelled";
    ASSERT_TRUE(frame.OnCommand(ID_CANCEL_QUERY));
    while (frame.IsQueryRunning() && std::chrono::steady_clock::now() < guard) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_FALSE(frame.IsQueryRunning());
    EXPECT_TRUE(U8(frame.GetStatusText()).rfind(" Query completed with errors", 0) == 0) << U8(frame.GetStatusText());
    IGridData* data = frame.GetResults().GetGrid().GetDataSource();
    ASSERT_NE(data, nullptr);
    EXPECT_GT(data->GetRowCount(), 0) << "the rows fetched before the cancel are shown";
    EXPECT_LT(data->GetRowCount(), 20000000);
}

} // namespace
