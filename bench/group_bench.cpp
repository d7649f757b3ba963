// Grouping benchmark: 1,000,000 rows grouped by one and by two columns, with
// totals, then every group of the outer level opened at once. A column of
// distinct values gives the worst case for the group tree: one group per row.
//
// Run by hand: group_bench [--benchmark_filter=...].

#include <benchmark/benchmark.h>

#include <cstdint>

#include "dbaccess/data_set.h"
#include "grid/aggregator.h"

namespace {

constexpr int kRows = 1000000;

// The values are column indexes, so their order must match the AddColumn calls in Rows().
enum Column : int {
    kId,       // distinct per row
    kRegion,   // 1000 distinct texts
    kCategory, // 16 distinct ints
    kAmount,   // double
};

// Built once, on the first call, and shared as const; every benchmark takes its own copy, so
// generating the rows stays outside all timed loops.
const SDBDataSet& Rows() {
    static const SDBDataSet rows = [] {
        SDBDataSet set;
        set.AddColumn(DSV_INT, u"id");
        set.AddColumn(DSV_TEXT, u"region");
        set.AddColumn(DSV_INT, u"category");
        set.AddColumn(DSV_DOUBLE, u"amount");
        set.ReserveRows(kRows, 48);
        // A fixed seed gives the same rows in each run, which keeps the figures comparable between
        // runs.
        std::uint32_t seed = 7;
        char16_t name[16] = u"region-";
        for (int row_idx = 0; row_idx < kRows; ++row_idx) {
            seed = seed * 1664525u + 1013904223u;
            const int row = set.AddRow();
            // The shift leaves 31 bits, so the cast to a signed integer never turns negative.
            set.SetInt(row, kId, static_cast<std::int32_t>(seed >> 1));
            // Region and category take higher bits, because the low bits of a generator modulo
            // 2^32 repeat in short cycles: the lowest four come round every 16 rows.
            const unsigned region = (seed >> 8) % 1000;
            // The prefix fills indexes 0 to 6; region 407 puts '4', '0', '7' at 7 to 9.
            name[7] = static_cast<char16_t>(u'0' + region / 100);
            name[8] = static_cast<char16_t>(u'0' + region / 10 % 10);
            name[9] = static_cast<char16_t>(u'0' + region % 10);
            name[10] = u'\0';
            set.SetText(row, kRegion, name);
            set.SetInt(row, kCategory, static_cast<std::int32_t>((seed >> 20) % 16));
            set.SetDouble(row, kAmount, static_cast<double>(seed % 100000) / 100.0);
        }
        return set;
    }();
    return rows;
}

// A new aggregator per iteration makes each one group from scratch, so its construction and
// destruction are timed too.
void GroupBy(benchmark::State& state, std::initializer_list<int> columns, bool open_outer) {
    SDBDataSet source = Rows();
    for (auto _ : state) {
        KDataSetAggregator aggregator;
        aggregator.SetSource(&source);
        for (const int column : columns) {
            aggregator.ToggleGroupColumn(column);
        }
        aggregator.Regroup();
        aggregator.AddTotals(-1);
        if (open_outer) {
            aggregator.ToggleGroupLevel(0);
        }
        benchmark::DoNotOptimize(aggregator.GetRowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GroupByRegion(benchmark::State& state) {
    GroupBy(state, {kRegion}, /*open_outer=*/false);
}
void BM_GroupByRegionOpenAll(benchmark::State& state) {
    GroupBy(state, {kRegion}, /*open_outer=*/true);
}
void BM_GroupByCategoryThenRegionOpenAll(benchmark::State& state) {
    GroupBy(state, {kCategory, kRegion}, /*open_outer=*/true);
}
void BM_GroupByDistinctIdOpenAll(benchmark::State& state) {
    GroupBy(state, {kId}, /*open_outer=*/true);
}

// Grouping and opening happen once, before the timing. The aggregator is kept, so each iteration
// after the first starts from the state the previous sort left.
void BM_SortInsideOpenGroups(benchmark::State& state) {
    SDBDataSet source = Rows();
    KDataSetAggregator aggregator;
    aggregator.SetSource(&source);
    aggregator.ToggleGroupColumn(kCategory);
    aggregator.Regroup();
    aggregator.ToggleGroupLevel(0);
    for (auto _ : state) {
        aggregator.SortByColumn(kAmount, /*add_key=*/false);
        benchmark::DoNotOptimize(aggregator.GetRowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_GroupByRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByRegionOpenAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByCategoryThenRegionOpenAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByDistinctIdOpenAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortInsideOpenGroups)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
