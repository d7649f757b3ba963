// The result grid beside Qt's own table view, on the same 1,000,000-row result
// set in the same run (offscreen):
//
// - repaint: a full repaint of a 1920x1080 viewport, about 60 rows of 40
//   columns of int, double, date-time and text cells, at the top, the middle
//   and the bottom of the set, and over a 1,000-row set (the cost of a paint
//   must not depend on the position or on the row count);
// - page down: one Page Down key press followed by the repaint it causes;
// - open: the grid taking the set and fitting its columns, beside
//   QTableView::resizeColumnsToContents;
// - grouping: 1,000,000 rows grouped by a column of 10,000 distinct values.
//   Qt has no grouping; its nearest peer is a QSortFilterProxyModel sorting
//   the same column, shown beside it.
//
// The grid shows the set through VDataSet, as a result tab does. The table
// view's model hands out the same cell texts the set formats for the grid,
// so both pay the same formatting and differ only in layout and drawing. Both
// use the grid's cell font, its row height and the same column widths.
//
// Run by hand: grid_bench [--benchmark_filter=...]. Goal: a grid repaint under
// 8 ms and no slower than the table view's.

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bench/qt_bench_main.h"
#include "dbaccess/data_set.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "platform/core/virtual_keys.h"

namespace {

constexpr int kRows = 1'000'000;
constexpr int kSmallRows = 1'000;
constexpr int kColumnsPerType = 10; // int, double, date-time, text: 40 columns
constexpr int kGroupColumn = 0;     // the first int column: 10,000 distinct values
constexpr int kGroupDistinct = 10'000;
constexpr int kColumnWidth = 46; // 40 columns fill a 1920-pixel viewport
constexpr int kViewportWidth = 1920;
constexpr int kViewportHeight = 1080;

// 40 columns: ints (the first grouped), doubles, date-times and short texts,
// from a fixed pseudo-random sequence.
std::unique_ptr<SDBDataSet> MakeSet(int rows) {
    auto set = std::make_unique<SDBDataSet>();
    const DSV_TYPE types[] = {DSV_INT, DSV_DOUBLE, DSV_DATETIME, DSV_TEXT};
    for (const DSV_TYPE type : types) {
        for (int col_idx = 0; col_idx < kColumnsPerType; ++col_idx) {
            set->AddNumberedColumn(type, static_cast<int>(type) * 100 + col_idx);
        }
    }
    set->ReserveRows(rows, 4 * kColumnsPerType * 12);
    std::uint32_t seed = 11;
    CString text;
    for (int row_idx = 0; row_idx < rows; ++row_idx) {
        const int row = set->AddRow();
        int column = 0;
        for (int col_idx = 0; col_idx < kColumnsPerType; ++col_idx, ++column) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t value = col_idx == 0 ? (seed >> 8) % kGroupDistinct : seed >> 12;
            set->SetInt(row, column, static_cast<std::int32_t>(value));
        }
        for (int col_idx = 0; col_idx < kColumnsPerType; ++col_idx, ++column) {
            seed = seed * 1664525u + 1013904223u;
            set->SetDouble(row, column, static_cast<double>(seed % 10'000'000) / 100.0);
        }
        for (int col_idx = 0; col_idx < kColumnsPerType; ++col_idx, ++column) {
            seed = seed * 1664525u + 1013904223u;
            set->SetDateTime(row, column,
                             SDateTime::Make(1990 + seed % 35, 1 + (seed >> 6) % 12, 1 + (seed >> 10) % 28,
                                             (seed >> 15) % 24, (seed >> 20) % 60, (seed >> 26) % 60));
        }
        for (int col_idx = 0; col_idx < kColumnsPerType; ++col_idx, ++column) {
            seed = seed * 1664525u + 1013904223u;
            text.Format(u"item %u", seed >> 14);
            set->SetText(row, column, text.GetString());
        }
    }
    return set;
}

const SDBDataSet& BigSet() {
    static const std::unique_ptr<SDBDataSet> set = MakeSet(kRows);
    return *set;
}

const SDBDataSet& SmallSet() {
    static const std::unique_ptr<SDBDataSet> set = MakeSet(kSmallRows);
    return *set;
}

// Qt's peer: the same texts the grid shows, from the same set.
class KSetModel : public QAbstractTableModel {
public:
    // The set hands its texts out of a scratch string, so reading is not const.
    explicit KSetModel(const SDBDataSet& set) : m_set(const_cast<SDBDataSet&>(set)) {
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : m_set.GetRowCount();
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : m_set.GetColumnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::TextAlignmentRole) {
            const DSV_TYPE type = m_set.GetColumnType(index.column());
            return type == DSV_TEXT ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        }
        if (role != Qt::DisplayRole) {
            return {};
        }
        SCellFormat format;
        return QString::fromUtf16(m_set.GetCellText(index.row(), index.column(), format));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) {
            return {};
        }
        if (orientation == Qt::Vertical) {
            return section + 1;
        }
        SCellFormat format;
        return QString::fromUtf16(m_set.GetColumnTitle(section, format));
    }

private:
    SDBDataSet& m_set;
};

struct SGridFixture {
    VDataSet view;
    CGridWnd grid;
    QImage image;

    explicit SGridFixture(const SDBDataSet& set) {
        view.AddResultSet(set);
        grid.resize(kViewportWidth, kViewportHeight);
        grid.SetDataSource(&view, /*auto_fit=*/true);
        for (int column = 0; column < grid.GetVisibleColumnCount(); ++column) {
            grid.SetColumnWidth(column, kColumnWidth);
        }
        grid.show();
        QApplication::processEvents();
        image = QImage(grid.viewport()->size(), QImage::Format_RGB32);
    }
    void Paint() {
        grid.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
};

struct STableFixture {
    KSetModel model;
    QTableView table;
    QImage image;

    STableFixture(const SDBDataSet& set, const CGridWnd& grid) : model(set) {
        table.setModel(&model);
        table.setFont(grid.GetCellFont());
        table.horizontalHeader()->setFont(grid.GetHeaderFont());
        table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table.verticalHeader()->setDefaultSectionSize(grid.GetDefaultRowHeight());
        table.horizontalHeader()->setDefaultSectionSize(kColumnWidth);
        table.resize(kViewportWidth, kViewportHeight);
        table.show();
        QApplication::processEvents();
        image = QImage(table.viewport()->size(), QImage::Format_RGB32);
    }
    void Paint() {
        table.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
};

void PressPageDown(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

enum EPosition { kTop = 0, kMiddle = 1, kBottom = 2 };

int TopRowFor(int64_t position, int rows) {
    return position == kTop ? 0 : position == kMiddle ? rows / 2 : rows;
}

void Report(benchmark::State& state, int rows, int visible_rows) {
    state.counters["rows"] = rows;
    state.counters["visible_rows"] = visible_rows;
}

void GridRepaint(benchmark::State& state, const SDBDataSet& set) {
    SGridFixture fixture(set);
    fixture.grid.SetTopRow(TopRowFor(state.range(0), set.GetRowCount()));
    for (auto _ : state) {
        fixture.Paint();
    }
    Report(state, set.GetRowCount(), fixture.grid.viewport()->height() / fixture.grid.GetDefaultRowHeight());
}

void TableRepaint(benchmark::State& state, const SDBDataSet& set) {
    SGridFixture grid(set);
    STableFixture fixture(set, grid.grid);
    const int top = TopRowFor(state.range(0), set.GetRowCount());
    fixture.table.scrollTo(fixture.model.index(std::min(top, set.GetRowCount() - 1), 0),
                           QAbstractItemView::PositionAtTop);
    for (auto _ : state) {
        fixture.Paint();
    }
    Report(state, set.GetRowCount(), fixture.table.viewport()->height() / grid.grid.GetDefaultRowHeight());
}

void BM_GridRepaint(benchmark::State& state) {
    GridRepaint(state, BigSet());
}
void BM_TableViewRepaint(benchmark::State& state) {
    TableRepaint(state, BigSet());
}
void BM_GridRepaintSmallSet(benchmark::State& state) {
    GridRepaint(state, SmallSet());
}
void BM_TableViewRepaintSmallSet(benchmark::State& state) {
    TableRepaint(state, SmallSet());
}

// One Page Down and the repaint it causes; back to the middle near the end.
void BM_GridPageDown(benchmark::State& state) {
    SGridFixture fixture(BigSet());
    fixture.grid.setFocus();
    fixture.grid.SetCurrentCell(kRows / 2, 0, /*ensure_visible=*/true);
    for (auto _ : state) {
        if (fixture.grid.GetCurrent().row > kRows - 1000) {
            state.PauseTiming();
            fixture.grid.SetCurrentCell(kRows / 2, 0, /*ensure_visible=*/true);
            state.ResumeTiming();
        }
        PressPageDown(&fixture.grid);
        fixture.Paint();
    }
}

void BM_TableViewPageDown(benchmark::State& state) {
    SGridFixture grid(BigSet());
    STableFixture fixture(BigSet(), grid.grid);
    fixture.table.setFocus();
    const QModelIndex middle = fixture.model.index(kRows / 2, 0);
    fixture.table.setCurrentIndex(middle);
    for (auto _ : state) {
        if (fixture.table.currentIndex().row() > kRows - 1000) {
            state.PauseTiming();
            fixture.table.setCurrentIndex(middle);
            state.ResumeTiming();
        }
        PressPageDown(&fixture.table);
        fixture.Paint();
    }
}

// Ctrl+Down in a column with no empty cell walks to the last row: every
// cell of the column is read on the way (no peer: QTableView has no such jump).
void BM_GridCtrlDownFullColumn(benchmark::State& state) {
    SGridFixture fixture(BigSet());
    for (auto _ : state) {
        fixture.grid.SetCurrentCell(0, 1, /*ensure_visible=*/true);
        fixture.grid.HandleKey(VK_DOWN, FCONTROL, /*from_editor=*/false);
        benchmark::DoNotOptimize(fixture.grid.GetCurrent().row);
    }
    state.counters["end_row"] = fixture.grid.GetCurrent().row;
}

// Showing a result: the grid takes the set and fits its 40 columns to the
// texts of the first rows. QTableView's peer fits its columns to their
// contents too (resizeColumnsToContents, which samples rows likewise).
void BM_GridOpenResult(benchmark::State& state) {
    VDataSet view;
    view.AddResultSet(BigSet());
    CGridWnd grid;
    grid.resize(kViewportWidth, kViewportHeight);
    for (auto _ : state) {
        grid.SetDataSource(&view, /*auto_fit=*/true);
        benchmark::DoNotOptimize(grid.GetColumnWidth(0));
    }
}

void BM_TableViewOpenResult(benchmark::State& state) {
    KSetModel model(BigSet());
    QTableView table;
    table.resize(kViewportWidth, kViewportHeight);
    for (auto _ : state) {
        table.setModel(nullptr);
        table.setModel(&model);
        table.resizeColumnsToContents();
        benchmark::DoNotOptimize(table.columnWidth(0));
    }
}

void BM_GridGroupByColumn(benchmark::State& state) {
    for (auto _ : state) {
        VDataSet view;
        view.AddResultSet(BigSet());
        view.EnableGrouping(/*reset=*/true);
        view.ToggleGroupColumn(kGroupColumn);
        view.Regroup();
        benchmark::DoNotOptimize(view.GetRowCount());
    }
    state.counters["rows"] = kRows;
    state.counters["distinct"] = kGroupDistinct;
}

void BM_ProxyModelSortByColumn(benchmark::State& state) {
    KSetModel model(BigSet());
    for (auto _ : state) {
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setSortRole(Qt::DisplayRole);
        proxy.sort(kGroupColumn);
        benchmark::DoNotOptimize(proxy.rowCount());
    }
    state.counters["rows"] = kRows;
}

BENCHMARK(BM_GridRepaint)->Arg(kTop)->Arg(kMiddle)->Arg(kBottom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewRepaint)->Arg(kTop)->Arg(kMiddle)->Arg(kBottom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridRepaintSmallSet)->Arg(kTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewRepaintSmallSet)->Arg(kTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewPageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridCtrlDownFullColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridOpenResult)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewOpenResult)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridGroupByColumn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProxyModelSortByColumn)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
