// Painting a full viewport of a result grid over a million rows, scrolled to
// the top, the middle and the bottom. The cost of a paint must not depend on
// where the grid is scrolled or on how many rows the table has: compare the
// three positions, and the 1,000-row table beside them.
//
// Scrolling by one line through the widget as the user does it (the scroll
// bar's arrow, the wheel, the Down key on the last visible row), each
// followed by the paint the window system would ask for, beside a repaint of
// the whole viewport through the same road: a one-line scroll moves the
// painted pixels and paints only the uncovered strip, so it must cost a
// fraction of the whole repaint, at 1M and 10M rows alike.
//
// Runs on the offscreen platform; prints Google Benchmark's table.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/qt_bench_main.h"
#include "grid/grid_wnd.h"

namespace {

// Texts made on demand, as a result set hands them out: no table in memory.
class KGeneratedTable : public IGridData {
public:
    explicit KGeneratedTable(int rows) : m_rows(rows) {
    }
    int GetRowCount() const override {
        return m_rows;
    }
    int GetColumnCount() const override {
        return 8;
    }
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override {
        (void)format;
        m_scratch.Format(u"COLUMN_%d", column);
        return m_scratch.GetString();
    }
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override {
        if (column % 3 == 1) {
            format.SetHorzAlign(kCellAlignRight);
            m_scratch.Format(u"%d.%02d", row * 7 + column, row % 100);
        } else {
            m_scratch.Format(u"row %d, column %d", row, column);
        }
        return m_scratch.GetString();
    }

private:
    int m_rows;
    CString m_scratch;
};

enum EPosition { kTop = 0, kMiddle = 1, kBottom = 2 };

void PaintViewport(benchmark::State& state, int rows) {
    KGeneratedTable table(rows);
    CGridWnd grid;
    grid.resize(1200, 800);
    grid.SetDataSource(&table, true);
    grid.show();
    QApplication::processEvents();
    switch (state.range(0)) {
    case kTop:
        grid.SetTopRow(0);
        break;
    case kMiddle:
        grid.SetTopRow(rows / 2);
        break;
    default:
        grid.SetTopRow(rows);
        break;
    }
    QImage image(grid.viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        grid.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["top_row"] = grid.GetTopRow();
    state.counters["rows"] = rows;
}

void BM_PaintMillionRows(benchmark::State& state) {
    PaintViewport(state, 1'000'000);
}
BENCHMARK(BM_PaintMillionRows)->Arg(kTop)->Arg(kMiddle)->Arg(kBottom)->Unit(benchmark::kMicrosecond);

void BM_PaintTenMillionRows(benchmark::State& state) {
    PaintViewport(state, 10'000'000);
}
BENCHMARK(BM_PaintTenMillionRows)->Arg(kTop)->Arg(kMiddle)->Arg(kBottom)->Unit(benchmark::kMicrosecond);

void BM_PaintThousandRows(benchmark::State& state) {
    PaintViewport(state, 1'000);
}
BENCHMARK(BM_PaintThousandRows)->Arg(kTop)->Arg(kMiddle)->Arg(kBottom)->Unit(benchmark::kMicrosecond);

// Scrolling: one line down and back up, each followed by a paint.
void BM_ScrollAndPaintMillionRows(benchmark::State& state) {
    KGeneratedTable table(1'000'000);
    CGridWnd grid;
    grid.resize(1200, 800);
    grid.SetDataSource(&table, true);
    grid.show();
    QApplication::processEvents();
    grid.SetTopRow(500'000);
    QImage image(grid.viewport()->size(), QImage::Format_RGB32);
    int step = 1;
    for (auto _ : state) {
        grid.SetTopRow(grid.GetTopRow() + step);
        step = -step;
        grid.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ScrollAndPaintMillionRows)->Unit(benchmark::kMicrosecond);

// How a line scroll reaches the grid.
enum EScrollBy { kRepaintOnly = 0, kScrollBarArrow = 1, kWheel = 2, kDownKey = 3 };

// One step through the real widget, then the events that paint it: the
// window's update request paints what the step left to paint and flushes
// the backing store, as on screen.
void ScrollOneLine(CGridWnd& grid, EScrollBy by) {
    switch (by) {
    case kRepaintOnly:
        grid.viewport()->update();
        break;
    case kScrollBarArrow:
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case kWheel: {
        const QPointF at(grid.viewport()->width() / 2.0, grid.viewport()->height() / 2.0);
        QWheelEvent wheel(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, /*inverted=*/false);
        QApplication::sendEvent(grid.viewport(), &wheel);
        break;
    }
    default: {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&grid, &down);
        break;
    }
    }
    QApplication::processEvents();
}

void ScrollLineThroughWidget(benchmark::State& state, int rows) {
    KGeneratedTable table(rows);
    CGridWnd grid;
    grid.resize(1200, 800);
    grid.SetDataSource(&table, true);
    grid.show();
    QApplication::processEvents();
    const auto by = static_cast<EScrollBy>(state.range(0));
    // A quarter down, so that every iteration has a line left to scroll to;
    // the current cell on the last whole row, where Down scrolls.
    grid.SetTopRow(rows / 4);
    const int area = grid.viewport()->height() - grid.GetHeaderHeight();
    const int last_whole = grid.GetTopRow() + area / grid.GetDefaultRowHeight() - 1;
    grid.SetCurrentCell(last_whole, 1, /*ensure_visible=*/true);
    QApplication::processEvents();
    const int first_top = grid.GetTopRow();
    for (auto _ : state) {
        ScrollOneLine(grid, by);
    }
    state.counters["lines"] = grid.GetTopRow() - first_top;
    state.counters["rows"] = rows;
}

void BM_ScrollLineMillionRows(benchmark::State& state) {
    ScrollLineThroughWidget(state, 1'000'000);
}
BENCHMARK(BM_ScrollLineMillionRows)
    ->ArgName("by")
    ->Arg(kRepaintOnly)
    ->Arg(kScrollBarArrow)
    ->Arg(kWheel)
    ->Arg(kDownKey)
    ->Unit(benchmark::kMicrosecond);

void BM_ScrollLineTenMillionRows(benchmark::State& state) {
    ScrollLineThroughWidget(state, 10'000'000);
}
BENCHMARK(BM_ScrollLineTenMillionRows)
    ->ArgName("by")
    ->Arg(kRepaintOnly)
    ->Arg(kScrollBarArrow)
    ->Arg(kWheel)
    ->Arg(kDownKey)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
