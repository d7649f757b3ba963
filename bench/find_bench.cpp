// Find All and Replace All over a 1,000,000-line script with 100,000
// matching lines, on the offscreen platform, beside the system's grep -n and
// sed over the same text written to a file, in the same run:
//   - Find All as the find dialog lists hits (ListFindHits on a script view:
//     one hit per matching line, with its location and line text), for a
//     plain text, a whole word and a wildcard pattern; the peer is grep -n
//     with the same pattern (-w for the whole word, '.' for '?'), its output
//     read through a pipe;
//   - Replace All of each pattern through the view's ISearchable (one undo
//     group) while the keyboard focus is in another window (as it is in the
//     Replace dialog), then its undo and its redo with the focus back in the
//     script (as Ctrl+Z and Ctrl+Y run there); the peer is sed 's/../../g'
//     to a file.
// Every figure is the median of the runs (default 3). Usage:
//   find_bench [lines] [runs]
// The goals: Find All within 3x of grep -n; Replace All, undo and redo each
// under one second.

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialects/create_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "framework/search_source.h"
#include "platform/gui/qt_key_state.h"
#include "shell/find_text_dlg.h"

namespace {

constexpr int kDefaultLines = 1'000'000;
constexpr int kDefaultRuns = 3;
// One line in ten holds the word.
constexpr int kMatchEvery = 10;

const char* const kFillerLines[] = {
    "SELECT o.id, o.name, count(*) AS total -- orders per customer",
    "  FROM orders o JOIN customers c ON c.id = o.customer_id",
    " WHERE o.created > '2024-01-01' AND o.state <> 'closed'",
    "   AND c.region IN ('north', 'south')",
    " GROUP BY o.id, o.name ORDER BY 3 DESC;",
};
const char kMatchLine[] = "   AND c.needle = o.thread -- one match per line";

// The script's lines; one in ten holds "needle", once, as a word.
std::vector<std::string> ScriptLines(int lines) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(lines));
    for (int line = 0; line < lines; ++line) {
        out.emplace_back(line % kMatchEvery == kMatchEvery - 1 ? kMatchLine : kFillerLines[line % 5]);
    }
    return out;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs a shell command, reads its output whole; the time and the number of
// output lines.
double RunPeer(const std::string& command, long& lines_out) {
    const auto start = std::chrono::steady_clock::now();
    lines_out = 0;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[1 << 16];
    std::size_t read = 0;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        lines_out += std::count(buffer, buffer + read, '\n');
    }
    if (pclose(pipe) != 0) {
        return -1;
    }
    return MillisecondsSince(start);
}

void FocusWindow(QWidget& widget) {
    widget.activateWindow();
    QApplication::setActiveWindow(&widget);
    widget.setFocus();
    QApplication::processEvents();
}

// A search source of one script view, as the query window is for its tabs.
class CBenchSource : public ISearchSource {
public:
    explicit CBenchSource(CEditObjView& view) : m_view(view) {
    }
    ISearchable* GetNextSearchable(ISearchable* after) override {
        return after == nullptr ? &m_view : nullptr;
    }
    ISearchable* GetSearchableOf(QWidget* /*window*/) override {
        return &m_view;
    }
    void ActivateSearchHit(ISearchable* /*part*/, int /*line*/, int /*position*/) override {
    }
    CString GetSearchCaption() override {
        return CString(u"bench");
    }

private:
    CEditObjView& m_view;
};

struct SPattern {
    const char* name;
    const char16_t* text;
    unsigned flags;
    const char* grep;
    const char* sed;
};

const SPattern kPatterns[] = {
    {"plain", u"needle", 0, "grep -n 'needle'", "sed 's/needle/pin/g'"},
    {"whole word", u"needle", kFindWholeWord, "grep -nw 'needle'", "sed 's/\\<needle\\>/pin/g'"},
    {"wildcards", u"ne?dle", kFindWildcards, "grep -n 'ne.dle'", "sed 's/ne.dle/pin/g'"},
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    QApplication app(argc, argv);
    InstallQtKeyStateProvider();
    const int lines = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : kDefaultLines;
    const int runs = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : kDefaultRuns;

    const std::vector<std::string> script = ScriptLines(lines);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tw_find_bench";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "script.sql").string();
    {
        std::ofstream out(file, std::ios::binary);
        for (const std::string& line : script) {
            out << line << '\n';
        }
    }

    std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(DBMS_SQLITE);
    CSQLScriptor* dialect_ptr = dialect.get();
    CEditObjView view;
    view.SetConnection(nullptr, [dialect_ptr] { return dialect_ptr; });
    {
        CTextBuffer source;
        source.ReserveLines(lines);
        for (const std::string& line : script) {
            const std::u16string text(line.begin(), line.end());
            source.AppendLine(text.data(), static_cast<int>(text.size()));
        }
        CTextBuffer& buffer = *view.GetTextBuffer();
        buffer.TakeText(source);
        buffer.FinishLoad();
    }
    view.resize(1000, 800);
    view.show();
    // The keyboard focus is in a window of its own, as it is in the Replace
    // dialog while Replace All runs.
    QLineEdit dialog_edit;
    dialog_edit.show();
    FocusWindow(dialog_edit);
    CBenchSource source(view);
    ISearchable& searchable = view;

    std::printf("find_bench: %d lines, %d matching, %d runs (medians)\n", lines, lines / kMatchEvery, runs);
    std::printf("%-11s %10s %10s %7s %10s %8s %8s %10s %7s\n", "pattern", "FindAll", "grep -n", "ratio", "Replace",
                "undo", "redo", "sed", "hits");
    for (const SPattern& pattern : kPatterns) {
        std::vector<double> find_ms, grep_ms, replace_ms, undo_ms, redo_ms, sed_ms;
        std::size_t hits_found = 0;
        long grep_lines = 0;
        int replaced = 0;
        for (int run = 0; run < runs; ++run) {
            std::vector<SFindHit> hits;
            auto start = std::chrono::steady_clock::now();
            ListFindHits(source, searchable, CString(pattern.text), pattern.flags, kFindModeScript, hits);
            find_ms.push_back(MillisecondsSince(start));
            hits_found = hits.size();

            grep_ms.push_back(RunPeer(std::string(pattern.grep) + " '" + file + "'", grep_lines));
            long sed_lines = 0;
            sed_ms.push_back(
                RunPeer(std::string(pattern.sed) + " '" + file + "' > '" + file + ".out'; echo", sed_lines));

            view.SetSelectionRange(STextPos{0, 0}, STextPos{0, 0}, /*caret_at_start=*/false);
            POINT from{0, 0};
            POINT hit{0, 0};
            start = std::chrono::steady_clock::now();
            replaced = searchable.Find(CString(pattern.text), CString(u"pin"), from,
                                       pattern.flags | kFindReplaceAll | kFindFromCaret, hit);
            replace_ms.push_back(MillisecondsSince(start));
            // Undo and redo are keys of the script: the focus goes back to it.
            FocusWindow(view);
            start = std::chrono::steady_clock::now();
            view.OnUndo();
            undo_ms.push_back(MillisecondsSince(start));
            start = std::chrono::steady_clock::now();
            view.OnRedo();
            redo_ms.push_back(MillisecondsSince(start));
            // Back to the original text for the next pattern and run.
            view.OnUndo();
            FocusWindow(dialog_edit);
        }
        const double find = Median(find_ms);
        const double grep = Median(grep_ms);
        std::printf("%-11s %8.1fms %8.1fms %6.2fx %8.1fms %6.1fms %6.1fms %8.1fms %7zu (grep %ld, replaced %d)\n",
                    pattern.name, find, grep, find / grep, Median(replace_ms), Median(undo_ms), Median(redo_ms),
                    Median(sed_ms), hits_found, grep_lines, replaced);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
