// Text view figures: painting one viewport of a 1,000,000-line script at its
// top, middle and bottom (only the visible rows cost anything), connecting a
// view to that buffer, and colouring a 100,000-line script line by line with
// the SQL scanner as the drawing does (with runs and keyword lookups).
// Runs on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/qt_bench_main.h"
#include "dialects/create_scriptor.h"
#include "editor/gui/sql_syntax_colorizer.h"
#include "editor/gui/text_view.h"

namespace {

// A multiple of five, so the script ends on a whole cycle of kScriptLines (200,000 of them) and
// its last block comment is closed.
constexpr int kHugeLineCount = 1'000'000;
constexpr int kScriptLineCount = 100'000;

// The fourth entry opens a block comment that the fifth closes, so a scan has to carry its state
// from one line to the next.
const char16_t* const kScriptLines[] = {
    u"SELECT o.id, o.name, count(*) AS total -- orders per customer",
    u"  FROM orders o JOIN customers c ON c.id = o.customer_id",
    u" WHERE o.created > '2024-01-01' AND o.state <> 'closed'",
    u"/* a block comment that spans",
    u"   two lines */ GROUP BY o.id, o.name ORDER BY 3 DESC;",
};

void FillScript(CTextBuffer& buffer, int lines) {
    CTextBuffer source;
    source.ReserveLines(lines);
    for (int line = 0; line < lines; ++line) {
        const std::u16string_view text = kScriptLines[line % 5];
        source.AppendLine(text.data(), static_cast<int>(text.size()));
    }
    buffer.TakeText(source);
    buffer.FinishLoad();
}

// The buffer is a member of the derived class, so it is destroyed before the CTextView base
// destructor runs; SHugeView therefore detaches the view first.
class CBenchView : public CTextView {
public:
    CTextBuffer* GetTextBuffer() override {
        return &buffer;
    }
    CTextBuffer buffer;
};

// Members are destroyed in reverse order: the view goes first, then the colorizer that was given
// its buffer, then the dialect the colorizer was given. Keep the declarations in this order.
struct SHugeView {
    SHugeView() {
        dialect = CreateScriptor(DBMS_SQLITE);
        colorizer.SetDialect(dialect.get());
        colorizer.SetBuffer(&view.buffer);
        view.buffer.SetSyntaxHandler(&colorizer);
        FillScript(view.buffer, kHugeLineCount);
        view.ConnectBuffer();
        view.resize(1000, 800);
    }
    ~SHugeView() {
        view.DetachBuffer();
        view.buffer.SetSyntaxHandler(nullptr);
    }
    std::unique_ptr<CSQLScriptor> dialect;
    CSqlSyntaxColorizer colorizer;
    CBenchView view;
};

// Made on first use and dropped before the application goes.
std::unique_ptr<SHugeView> g_huge;

// The first call builds the million lines, so benchmarks call it ahead of their timed loop. It
// creates a widget and needs a live QApplication.
SHugeView& HugeView() {
    if (!g_huge) {
        g_huge = std::make_unique<SHugeView>();
    }
    return *g_huge;
}

void BM_PaintViewport(benchmark::State& state) {
    SHugeView& huge = HugeView();
    const int top = static_cast<int>(state.range(0) * (kHugeLineCount / 2));
    huge.view.SetTopLine(top);
    QImage image(huge.view.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        huge.view.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["rows"] = huge.view.GetScreenRows();
    state.counters["top_line"] = huge.view.GetTopLine();
}
BENCHMARK(BM_PaintViewport)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The view is shared with BM_PaintViewport and keeps whatever top line was set last.
void BM_ConnectMillionLines(benchmark::State& state) {
    SHugeView& huge = HugeView();
    QImage image(huge.view.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        huge.view.ConnectBuffer();
        huge.view.render(&image);
    }
}
BENCHMARK(BM_ConnectMillionLines)->Unit(benchmark::kMillisecond);

void BM_ScanColors100k(benchmark::State& state) {
    auto dialect = CreateScriptor(DBMS_SQLITE);
    CSqlSyntaxColorizer colorizer;
    colorizer.SetDialect(dialect.get());
    CTextBuffer buffer;
    FillScript(buffer, kScriptLineCount);
    std::vector<SColorRun> runs;
    for (auto _ : state) {
        DWORD cookie = 0;
        for (int line = 0; line < kScriptLineCount; ++line) {
            runs.clear();
            // Only the comment and string states pass to the next line; other bits of the result
            // are masked off. Clearing runs each time keeps its capacity, so later lines seldom
            // allocate.
            cookie =
                colorizer.ParseLine(cookie, buffer.GetLineText(line), line, buffer.GetLineLength(line), &runs, 0, 200) &
                (PC_IN_COMMENT | PC_IN_STRING | PC_IN_Q_STRING);
        }
        benchmark::DoNotOptimize(cookie);
    }
    // kIsRate divides the total by elapsed time: 10 iterations count as 1,000,000 lines.
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kScriptLineCount) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanColors100k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Left to static destruction, the widget in g_huge would outlive the QApplication, so the
    // callback drops it earlier.
    return RunQtBenchmarks(argc, argv, [] { g_huge.reset(); });
}
