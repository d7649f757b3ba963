// Text primitives against the C library and C++ standard library baselines,
// measured in the same run over the same text:
//   UTF-8 -> UTF-16: Utf8ToUtf16 (buffer and std::u16string forms) beside
//     glibc iconv ("UTF-16LE" from "UTF-8") and std::wstring_convert with
//     std::codecvt_utf8_utf16<char16_t>;
//   case-insensitive compare: CompareNoCase beside strcasecmp on the UTF-8
//     form and std::lexicographical_compare with std::towlower on wchar_t.
// The baselines appear only here; the program itself never uses them.
//
// The text is 10 MB or more of SQL-like lines, mostly ASCII with some
// Latin-1, Cyrillic, CJK and emoji in string literals, generated from a fixed
// seed so every run measures the same bytes. Throughput is reported in bytes
// of the UTF-8 form per second for every contender.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <clocale>
#include <codecvt>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

constexpr std::size_t kCorpusBytes = 10 * 1024 * 1024 + 512 * 1024;
constexpr std::uint32_t kSeed = 0x7A12'50C1;
constexpr std::size_t kComparePairs = 200000;

const char* const kAsciiWords[] = {
    "SELECT",     "FROM",           "WHERE",       "AND",     "OR",         "ORDER", "BY",
    "GROUP",      "HAVING",         "JOIN",        "LEFT",    "INNER",      "ON",    "customer_id",
    "order_date", "amount",         "name",        "city",    "status",     "o",     "c",
    "p",          "invoice_line",   "qty",         "price",   "created_at", "IS",    "NOT",
    "NULL",       "COUNT(*)",       "SUM(amount)", "=",       ">",          "<=",    "IN",
    "(1, 2, 3)",  "LIKE",           "'%abc%'",     "BETWEEN", "10",         "4711",  "2024",
    "dbo.orders", "sales.customers"};

// Non-ASCII words by script, drawn with the weights in NonAsciiWord.
const char* const kLatin1Words[] = {"München", "café", "Straße", "Ærøskøbing", "naïve", "Señor", "Zürich"};
const char* const kCyrillicWords[] = {"Привет", "пользователь", "Москва", "заказ", "ЦЕНА"};
const char* const kCjkWords[] = {"数据库", "表格", "東京", "注文", "고객"};
const char* const kEmojiWords[] = {"😀", "🚀", "✅", "📦"};

template <std::size_t N> const char* Pick(std::mt19937& random, const char* const (&words)[N]) {
    return words[random() % N];
}

const char* NonAsciiWord(std::mt19937& random) {
    const std::uint32_t roll = random() % 100;
    if (roll < 50)
        return Pick(random, kLatin1Words);
    if (roll < 75)
        return Pick(random, kCyrillicWords);
    if (roll < 90)
        return Pick(random, kCjkWords);
    return Pick(random, kEmojiWords);
}

struct SCorpus {
    std::string utf8;
    std::vector<std::string> lines;
    std::vector<std::string> words;
};

SCorpus MakeCorpus() {
    SCorpus corpus;
    std::mt19937 random(kSeed);
    corpus.utf8.reserve(kCorpusBytes + 256);
    while (corpus.utf8.size() < kCorpusBytes) {
        std::string line;
        const int word_count = 6 + static_cast<int>(random() % 14);
        for (int word_idx = 0; word_idx < word_count; ++word_idx) {
            std::string word = Pick(random, kAsciiWords);
            if (random() % 20 == 0)
                word = std::string("'") + NonAsciiWord(random) + "'";
            corpus.words.push_back(word);
            if (!line.empty())
                line.push_back(' ');
            line += word;
        }
        line += ";";
        corpus.lines.push_back(line);
        corpus.utf8 += line;
        corpus.utf8 += '\n';
    }
    return corpus;
}

const SCorpus& Corpus() {
    static const SCorpus corpus = MakeCorpus();
    return corpus;
}

// Flips the case of ASCII letters at a few places, so that pairs compared
// ignoring case are equal but not identical.
std::string VaryCase(const std::string& text, std::mt19937& random) {
    std::string varied = text;
    for (char& ch : varied) {
        if (random() % 3 != 0)
            continue;
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 32);
        else if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + 32);
    }
    return varied;
}

std::wstring ToWide(const std::string& utf8) {
    const std::u16string utf16 = Utf8ToUtf16(utf8);
    std::wstring wide;
    for (std::size_t pos = 0; pos < utf16.size(); ++pos) {
        char32_t code = utf16[pos];
        if (code >= 0xD800 && code <= 0xDBFF && pos + 1 < utf16.size()) {
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[pos + 1] - 0xDC00);
            ++pos;
        }
        wide.push_back(static_cast<wchar_t>(code));
    }
    return wide;
}

// The same pairs in three forms, each form's texts packed one after another
// (NUL-terminated) in one arena, so that every contender reads its text in the
// same order and none pays for where a string class put it. Half the pairs
// are equal ignoring case (the compare runs to the end), half are
// neighbouring words or lines.
template <typename Char> struct SArena {
    std::basic_string<Char> text;
    std::vector<std::pair<std::size_t, std::size_t>> spans; // {offset, length}

    void Add(const std::basic_string<Char>& item) {
        spans.emplace_back(text.size(), item.size());
        text += item;
        text.push_back(Char());
    }
    const Char* At(std::size_t idx) const {
        return text.data() + spans[idx].first;
    }
    std::basic_string_view<Char> View(std::size_t idx) const {
        return {At(idx), spans[idx].second};
    }
};

struct SPairs {
    SArena<char> utf8; // pair n is items 2n and 2n+1
    SArena<char16_t> utf16;
    SArena<wchar_t> wide;
    std::size_t count = 0;
    std::size_t utf8_bytes = 0;
};

SPairs MakePairs(const std::vector<std::string>& items) {
    SPairs pairs;
    std::mt19937 random(kSeed + 1);
    for (std::size_t pair_idx = 0; pair_idx < kComparePairs && pair_idx + 1 < items.size(); ++pair_idx) {
        const std::string& first = items[pair_idx];
        const std::string second = pair_idx % 2 == 0 ? VaryCase(first, random) : items[pair_idx + 1];
        for (const std::string* item : {&first, &second}) {
            pairs.utf8.Add(*item);
            pairs.utf16.Add(Utf8ToUtf16(*item));
            pairs.wide.Add(ToWide(*item));
        }
        pairs.utf8_bytes += first.size() + second.size();
        ++pairs.count;
    }
    return pairs;
}

const SPairs& WordPairs() {
    static const SPairs pairs = MakePairs(Corpus().words);
    return pairs;
}

const SPairs& LinePairs() {
    static const SPairs pairs = MakePairs(Corpus().lines);
    return pairs;
}

// ---------------------------------------------------------------------------
// UTF-8 -> UTF-16

void BM_Utf8ToUtf16_Tarvon(benchmark::State& state) {
    const std::string& text = Corpus().utf8;
    std::vector<char16_t> out(text.size());
    for (auto _ : state) {
        const std::size_t written = Utf8ToUtf16(text, out.data());
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16_Tarvon)->Unit(benchmark::kMillisecond);

void BM_Utf8ToUtf16_TarvonString(benchmark::State& state) {
    const std::string& text = Corpus().utf8;
    for (auto _ : state) {
        std::u16string out = Utf8ToUtf16(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16_TarvonString)->Unit(benchmark::kMillisecond);

void BM_Utf8ToUtf16_Iconv(benchmark::State& state) {
    const std::string& text = Corpus().utf8;
    std::vector<char16_t> out(text.size() + 1);
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state) {
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char* in_pos = const_cast<char*>(text.data());
        std::size_t in_left = text.size();
        char* out_pos = reinterpret_cast<char*>(out.data());
        std::size_t out_left = out.size() * sizeof(char16_t);
        const std::size_t result = iconv(converter, &in_pos, &in_left, &out_pos, &out_left);
        if (result == static_cast<std::size_t>(-1) || in_left != 0) {
            state.SkipWithError("iconv failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16_Iconv)->Unit(benchmark::kMillisecond);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BM_Utf8ToUtf16_Codecvt(benchmark::State& state) {
    const std::string& text = Corpus().utf8;
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> converter;
    for (auto _ : state) {
        std::u16string out = converter.from_bytes(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
#pragma GCC diagnostic pop
BENCHMARK(BM_Utf8ToUtf16_Codecvt)->Unit(benchmark::kMillisecond);

// The reverse direction, ours only, for reference.
void BM_Utf16ToUtf8_Tarvon(benchmark::State& state) {
    const std::u16string text = Utf8ToUtf16(Corpus().utf8);
    std::vector<char> out(text.size() * 3);
    for (auto _ : state) {
        const std::size_t written = Utf16ToUtf8(text, out.data());
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Corpus().utf8.size()));
}
BENCHMARK(BM_Utf16ToUtf8_Tarvon)->Unit(benchmark::kMillisecond);

void BM_IsValidUtf8_Tarvon(benchmark::State& state) {
    const std::string& text = Corpus().utf8;
    for (auto _ : state)
        benchmark::DoNotOptimize(IsValidUtf8(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_IsValidUtf8_Tarvon)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Case-insensitive comparison. Argument 0: word pairs; 1: line pairs.

const SPairs& PairsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? WordPairs() : LinePairs();
}

void BM_CompareNoCase_Tarvon(benchmark::State& state) {
    const SPairs& pairs = PairsOf(state);
    for (auto _ : state) {
        int sum = 0;
        for (std::size_t pair_idx = 0; pair_idx < pairs.count; ++pair_idx)
            sum += CompareNoCase(pairs.utf16.View(2 * pair_idx), pairs.utf16.View(2 * pair_idx + 1)) < 0;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pairs.utf8_bytes));
}
BENCHMARK(BM_CompareNoCase_Tarvon)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CompareNoCase_Strcasecmp(benchmark::State& state) {
    const SPairs& pairs = PairsOf(state);
    for (auto _ : state) {
        int sum = 0;
        for (std::size_t pair_idx = 0; pair_idx < pairs.count; ++pair_idx)
            sum += strcasecmp(pairs.utf8.At(2 * pair_idx), pairs.utf8.At(2 * pair_idx + 1)) < 0;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pairs.utf8_bytes));
}
BENCHMARK(BM_CompareNoCase_Strcasecmp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CompareNoCase_Towlower(benchmark::State& state) {
    const SPairs& pairs = PairsOf(state);
    auto less = [](wchar_t a, wchar_t b) { return std::towlower(a) < std::towlower(b); };
    for (auto _ : state) {
        int sum = 0;
        for (std::size_t pair_idx = 0; pair_idx < pairs.count; ++pair_idx) {
            const std::wstring_view first = pairs.wide.View(2 * pair_idx);
            const std::wstring_view second = pairs.wide.View(2 * pair_idx + 1);
            sum += std::lexicographical_compare(first.begin(), first.end(), second.begin(), second.end(), less);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pairs.utf8_bytes));
}
BENCHMARK(BM_CompareNoCase_Towlower)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Our results agree with the towlower baseline on these pairs: same sign of
// every comparison. Printed before the figures, so a fast but wrong compare
// would show.
void CheckAgreement() {
    for (const SPairs* pairs : {&WordPairs(), &LinePairs()}) {
        std::size_t disagreements = 0;
        for (std::size_t pair_idx = 0; pair_idx < pairs->count; ++pair_idx) {
            const bool ours = CompareNoCase(pairs->utf16.View(2 * pair_idx), pairs->utf16.View(2 * pair_idx + 1)) < 0;
            const std::wstring_view first = pairs->wide.View(2 * pair_idx);
            const std::wstring_view second = pairs->wide.View(2 * pair_idx + 1);
            const bool theirs =
                std::lexicographical_compare(first.begin(), first.end(), second.begin(), second.end(),
                                             [](wchar_t a, wchar_t b) { return std::towlower(a) < std::towlower(b); });
            disagreements += ours != theirs;
        }
        std::printf("%s pairs: %zu, %zu UTF-8 bytes, %zu disagreements with towlower\n",
                    pairs == &WordPairs() ? "word" : "line", pairs->count, pairs->utf8_bytes, disagreements);
    }
    std::size_t non_ascii = 0;
    for (unsigned char byte : Corpus().utf8)
        non_ascii += byte >= 0x80;
    std::printf("corpus: %zu bytes, %zu lines, %.1f%% non-ASCII bytes\n", Corpus().utf8.size(), Corpus().lines.size(),
                100.0 * static_cast<double>(non_ascii) / static_cast<double>(Corpus().utf8.size()));
}

} // namespace

int main(int argc, char** argv) {
    // The towlower baseline needs a UTF-8 locale to fold more than ASCII.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        std::printf("warning: no C.UTF-8 locale; towlower folds ASCII only\n");
    CheckAgreement();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
