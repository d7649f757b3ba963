// The text of double values as the grid, the exports and the editors write
// it, beside the standard library's shortest form in the same run:
//   FormatDoubleText in the shortest form (decimals -1) and with two
//     decimals, over ordinary values (prices, counts, measures between
//     1e-3 and 1e9) and over extreme ones (beyond 1e21 and below 1e-7,
//     written with an exponent);
//   SDBDataSet::GetValueText of a column of those values, as the grid asks
//     for each cell it paints;
//   std::to_chars (shortest) into a char buffer and snprintf("%.17g"), the
//     peers: neither groups digits nor writes UTF-16.
// Values per second for every contender. Before the first benchmark each
// ordinary and extreme value's text is read back and checked to be the same
// double; a mismatch is printed and the program fails.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "dbaccess/data_set.h"
#include "grid/format/value_format.h"

namespace {

constexpr std::size_t kValueCount = 100000;
constexpr std::uint32_t kSeed = 0x5EED'0D0B;

std::vector<double> MakeOrdinaryValues() {
    std::mt19937 random(kSeed);
    std::vector<double> values;
    values.reserve(kValueCount);
    for (std::size_t index = 0; index < kValueCount; ++index) {
        switch (index % 4) {
        case 0: // a price in cents
            values.push_back(static_cast<double>(random() % 10000000) / 100.0);
            break;
        case 1: // a count
            values.push_back(static_cast<double>(random() % 1000000));
            break;
        case 2: // a measure
            values.push_back(std::ldexp(static_cast<double>(random()), -static_cast<int>(random() % 40)));
            break;
        default: // a sum of tenths, with its binary tail
            values.push_back(0.1 * static_cast<double>(random() % 100000));
            break;
        }
    }
    return values;
}

std::vector<double> MakeExtremeValues() {
    std::mt19937 random(kSeed + 1);
    std::vector<double> values;
    values.reserve(kValueCount);
    for (std::size_t index = 0; index < kValueCount; ++index) {
        const int exponent = static_cast<int>(random() % 280) + 22;
        const double mantissa = 1.0 + static_cast<double>(random() % 1000000) / 1000000.0;
        values.push_back(index % 2 == 0 ? mantissa * std::pow(10.0, exponent) : mantissa * std::pow(10.0, -exponent));
    }
    values[0] = std::numeric_limits<double>::max();
    values[1] = std::numeric_limits<double>::denorm_min();
    return values;
}

const std::vector<double>& OrdinaryValues() {
    static const std::vector<double> values = MakeOrdinaryValues();
    return values;
}

const std::vector<double>& ExtremeValues() {
    static const std::vector<double> values = MakeExtremeValues();
    return values;
}

const std::vector<double>& ValuesOf(const benchmark::State& state) {
    return state.range(0) == 0 ? OrdinaryValues() : ExtremeValues();
}

void SetLabel(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "ordinary" : "extreme");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kValueCount));
}

void BM_FormatDoubleTextShortest(benchmark::State& state) {
    const std::vector<double>& values = ValuesOf(state);
    KFixedString<256> text;
    for (auto _ : state) {
        for (const double value : values) {
            FormatDoubleText(-1, 0, text, value);
            benchmark::DoNotOptimize(text.GetText());
        }
    }
    SetLabel(state);
}
BENCHMARK(BM_FormatDoubleTextShortest)->Arg(0)->Arg(1);

void BM_FormatDoubleTextTwoDecimals(benchmark::State& state) {
    const std::vector<double>& values = ValuesOf(state);
    KFixedString<256> text;
    for (auto _ : state) {
        for (const double value : values) {
            FormatDoubleText(2, kNumberGroupThousands, text, value);
            benchmark::DoNotOptimize(text.GetText());
        }
    }
    SetLabel(state);
}
BENCHMARK(BM_FormatDoubleTextTwoDecimals)->Arg(0)->Arg(1);

void BM_DataSetValueText(benchmark::State& state) {
    const std::vector<double>& values = ValuesOf(state);
    SDBDataSet set;
    const int column = set.AddColumn(DSV_DOUBLE, u"value");
    for (const double value : values) {
        set.SetDouble(set.AddRow(), column, value);
    }
    for (auto _ : state) {
        for (int row = 0; row < set.GetRowCount(); ++row) {
            benchmark::DoNotOptimize(set.GetValueText(row, column, kValueTextDisplay));
        }
    }
    SetLabel(state);
}
BENCHMARK(BM_DataSetValueText)->Arg(0)->Arg(1);

void BM_PeerToChars(benchmark::State& state) {
    const std::vector<double>& values = ValuesOf(state);
    char buffer[64];
    for (auto _ : state) {
        for (const double value : values) {
            const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
            benchmark::DoNotOptimize(result.ptr);
        }
    }
    SetLabel(state);
}
BENCHMARK(BM_PeerToChars)->Arg(0)->Arg(1);

void BM_PeerSnprintf(benchmark::State& state) {
    const std::vector<double>& values = ValuesOf(state);
    char buffer[64];
    for (auto _ : state) {
        for (const double value : values) {
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof(buffer), "%.17g", value));
        }
    }
    SetLabel(state);
}
BENCHMARK(BM_PeerSnprintf)->Arg(0)->Arg(1);

// Every text reads back as its double.
bool CheckReadBack() {
    std::size_t mismatches = 0;
    KFixedString<256> text;
    for (const std::vector<double>* values : {&OrdinaryValues(), &ExtremeValues()}) {
        for (const double value : *values) {
            FormatDoubleText(-1, kNumberGroupThousands, text, value);
            double read_back = 0.0;
            if (!ParseNumberText(text.GetText(), read_back) || read_back != value) {
                if (++mismatches <= 5) {
                    std::printf("mismatch: %.17g\n", value);
                }
            }
        }
    }
    std::printf("%zu values read back, %zu mismatches\n", 2 * kValueCount, mismatches);
    return mismatches == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!CheckReadBack()) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
