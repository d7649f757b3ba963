// Text buffer figures: a large paste, single keystrokes in a large script (and
// how many lines each re-parses), a Replace All of 100k matches with its undo
// and redo as one step, and loading a 100 MB script (time and peak memory,
// measured in a child process so the other cases do not count).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "editor/text_buffer.h"

namespace {

constexpr int kBigLineCount = 1'000'000;
constexpr int kPasteLineCount = 100'000;
constexpr int kMatchEvery = 10; // 1M lines, a match on every tenth: 100k matches

// Block comments and quoted strings, as the script view's scanner tracks them.
class CStateHandler : public ISyntaxHandler {
public:
    DWORD ParseLine(DWORD cookie, const char16_t* text, int, int length, std::vector<SColorRun>*, int, int) override {
        for (int idx = 0; idx < length; ++idx) {
            const char16_t ch = text[idx];
            if (cookie == 0 && ch == u'\'') {
                cookie = 2;
            } else if (cookie == 2 && ch == u'\'') {
                cookie = 0;
            } else if (cookie == 0 && ch == u'/' && idx + 1 < length && text[idx + 1] == u'*') {
                cookie = 1;
                ++idx;
            } else if (cookie == 1 && ch == u'*' && idx + 1 < length && text[idx + 1] == u'/') {
                cookie = 0;
                ++idx;
            }
        }
        return cookie;
    }
};

std::u16string ScriptLine(int idx) {
    std::string line = "SELECT col_" + std::to_string(idx) + ", 'text' FROM tab_" + std::to_string(idx % 97);
    if (idx % kMatchEvery == 0) {
        line += " WHERE foo = 1;";
    } else {
        line += " WHERE bar = 2;";
    }
    return std::u16string(line.begin(), line.end());
}

std::u16string ScriptText(int lines) {
    std::u16string text;
    for (int idx = 0; idx < lines; ++idx) {
        if (idx > 0) {
            text += u'\n';
        }
        text += ScriptLine(idx);
    }
    return text;
}

struct SBigBuffer {
    SBigBuffer() {
        buffer.SetSyntaxHandler(&handler);
        for (int idx = 0; idx < kBigLineCount; ++idx) {
            const std::u16string line = ScriptLine(idx);
            buffer.AppendLine(line.data(), static_cast<int>(line.size()));
        }
        buffer.FinishLoad();
    }
    CStateHandler handler;
    CTextBuffer buffer;
};

SBigBuffer& BigBuffer() {
    static SBigBuffer big;
    return big;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_Paste100kLinesAtTopOf1M(benchmark::State& state) {
    CTextBuffer& buffer = BigBuffer().buffer;
    const std::u16string paste = ScriptText(kPasteLineCount) + u"\n";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        STextPos end;
        buffer.BeginUndoGroup();
        buffer.InsertTextWithUndo(nullptr, 0, 0, paste.data(), static_cast<int>(paste.size()), false, end);
        buffer.FlushUndoGroup();
        state.SetIterationTime(Seconds(start));
        STextPos caret, sel_start, sel_end;
        buffer.Undo(nullptr, caret, sel_start, sel_end);
    }
    state.counters["lines_after"] = kBigLineCount + kPasteLineCount;
}

// One keystroke as the edit view makes it: a caret record and the insertion
// (or deletion) in one group. Returns the lines it re-parsed.
enum class EKey { Char, Enter, Backspace };

long long Keystroke(CTextBuffer& buffer, EKey key) {
    constexpr int kColumn = 5;
    STextPos end;
    buffer.ResetParseCount();
    buffer.BeginUndoGroup();
    buffer.AddCaretUndoRecord(nullptr);
    if (key == EKey::Char) {
        buffer.InsertTextWithUndo(nullptr, 0, kColumn, u"x", 1, false, end);
    } else if (key == EKey::Enter) {
        buffer.InsertTextWithUndo(nullptr, 0, kColumn, u"\n", 1, false, end);
    } else {
        // Backspace at the start of line 1 after Enter, or over the typed
        // character: the previous keystroke is taken back.
        const bool joins = buffer.GetLineLength(0) == kColumn;
        const STextPos from{kColumn, 0};
        const STextPos to = joins ? STextPos{0, 1} : STextPos{kColumn + 1, 0};
        buffer.DeleteRangeWithUndo(nullptr, from, to, nullptr, to);
    }
    buffer.FlushUndoGroup();
    return buffer.GetParseCount();
}

// Each iteration is two keystrokes (the key, then Backspace), so the script
// stays as it was.
void BM_TypeCharAtTopOf1M(benchmark::State& state) {
    CTextBuffer& buffer = BigBuffer().buffer;
    long long reparsed = 0;
    for (auto _ : state) {
        reparsed = Keystroke(buffer, EKey::Char);
        Keystroke(buffer, EKey::Backspace);
    }
    state.counters["lines_reparsed"] = static_cast<double>(reparsed);
    state.SetLabel("type + backspace");
}

void BM_EnterAtTopOf1M(benchmark::State& state) {
    CTextBuffer& buffer = BigBuffer().buffer;
    long long reparsed = 0;
    for (auto _ : state) {
        reparsed = Keystroke(buffer, EKey::Enter);
        Keystroke(buffer, EKey::Backspace);
    }
    state.counters["lines_reparsed"] = static_cast<double>(reparsed);
    state.SetLabel("enter + backspace");
}

// Replace All as the view drives it: one group, each match deleted and the
// replacement inserted.
void BM_ReplaceAll100kUndoRedo(benchmark::State& state) {
    CTextBuffer& buffer = BigBuffer().buffer;
    double replace_s = 0;
    double undo_s = 0;
    double redo_s = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        buffer.BeginUndoGroup();
        int replaced = 0;
        for (int line = 0; line < buffer.GetLineCount(); ++line) {
            const std::u16string_view text(buffer.GetLineText(line), buffer.GetLineLength(line));
            const std::size_t at = text.find(u"foo");
            if (at == std::u16string_view::npos) {
                continue;
            }
            const int column = static_cast<int>(at);
            buffer.DeleteRangeWithUndo(nullptr, {column, line}, {column + 3, line}, nullptr, {column, line});
            STextPos end;
            buffer.InsertTextWithUndo(nullptr, line, column, u"quux", 4, false, end);
            ++replaced;
        }
        buffer.FlushUndoGroup();
        replace_s = Seconds(start);
        STextPos caret, sel_start, sel_end;
        start = std::chrono::steady_clock::now();
        buffer.Undo(nullptr, caret, sel_start, sel_end);
        undo_s = Seconds(start);
        start = std::chrono::steady_clock::now();
        buffer.Redo(nullptr, caret, sel_start, sel_end);
        redo_s = Seconds(start);
        state.SetIterationTime(replace_s + undo_s + redo_s);
        state.counters["matches"] = replaced;
        buffer.Undo(nullptr, caret, sel_start, sel_end);
    }
    state.counters["replace_ms"] = replace_s * 1e3;
    state.counters["undo_ms"] = undo_s * 1e3;
    state.counters["redo_ms"] = redo_s * 1e3;
}

// Writes a UTF-8 script of about 100 MB once.
std::string ScriptFile() {
    static const std::string path = [] {
        const std::string name = "/tmp/tw_buffer_bench_" + std::to_string(getpid()) + ".sql";
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name.c_str(), "wb"), &std::fclose);
        long long written = 0;
        for (int idx = 0; written < 100LL * 1000 * 1000; ++idx) {
            const std::u16string line = ScriptLine(idx);
            std::string bytes(line.begin(), line.end());
            bytes += "\r\n";
            std::fwrite(bytes.data(), 1, bytes.size(), file.get());
            written += static_cast<long long>(bytes.size());
        }
        return name;
    }();
    return path;
}

// The load runs in a child process so that its peak resident size is the
// load's alone; the child reports its time through a pipe.
void BM_Load100MBScript(benchmark::State& state) {
    const std::string path = ScriptFile();
    const std::u16string wide_path(path.begin(), path.end());
    FILE* probe = std::fopen(path.c_str(), "rb");
    std::fseek(probe, 0, SEEK_END);
    const double file_bytes = static_cast<double>(std::ftell(probe));
    std::fclose(probe);
    double seconds = 0;
    long peak_kb = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            CStateHandler handler;
            CTextBuffer buffer;
            buffer.SetSyntaxHandler(&handler);
            const auto start = std::chrono::steady_clock::now();
            const bool loaded = buffer.LoadFromFile(wide_path.c_str());
            const double took = loaded ? Seconds(start) : -1;
            (void)!write(fds[1], &took, sizeof(took));
            _exit(0);
        }
        close(fds[1]);
        (void)!read(fds[0], &seconds, sizeof(seconds));
        close(fds[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        peak_kb = usage.ru_maxrss;
        if (seconds < 0) {
            state.SkipWithError("load failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["file_MB"] = file_bytes / 1e6;
    state.counters["MB_per_s"] = file_bytes / 1e6 / seconds;
    state.counters["peak_MB"] = static_cast<double>(peak_kb) * 1024 / 1e6;
    state.counters["peak_x_file"] = static_cast<double>(peak_kb) * 1024 / file_bytes;
    std::remove(path.c_str());
}

// The load first: its child process must not inherit the 1M-line buffer.
BENCHMARK(BM_Load100MBScript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Paste100kLinesAtTopOf1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TypeCharAtTopOf1M)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnterAtTopOf1M)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceAll100kUndoRedo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
