// The script editor against QPlainTextEdit with a QSyntaxHighlighter, both
// shown on the offscreen platform and measured in the same run:
//   - paint of a full viewport at the top of a 1,000,000-line script;
//   - one keystroke at the top of that script, from the key event to the
//     repaint done (pending events processed, viewport repainted);
//   - "/*" typed at the top of that script (the comment then runs to the
//     end of the file: the worst case for the colour state);
//   - the caret moved across one 10,000,000-character INSERT statement
//     (End from its start, and one Right step in its middle);
//   - Down and Up in the middle of a 100,000-line and a 1,000,000-line
//     script with the default editor options (statement highlighting on):
//     Down lands on a SELECT, whose statement the view marks. ms_per_key is
//     the time of one key; first_mark_ms the first mark after loading,
//     which splits the script down to the caret once;
//   - Space and Backspace at the start of a SELECT line there: each key
//     edits the script and marks the statement again.
// TW_EDITOR_BENCH_LINES and TW_EDITOR_BENCH_LONG_CHARS shrink the texts for
// quick runs (e.g. under callgrind).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/qt_bench_main.h"
#include "dialects/create_scriptor.h"
#include "editor/gui/edit_obj_view.h"

namespace {

constexpr int kDefaultLines = 1'000'000;
constexpr int kDefaultLongChars = 10'000'000;
constexpr QSize kViewSize(1000, 800);

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

int ScriptLines() {
    return EnvInt("TW_EDITOR_BENCH_LINES", kDefaultLines);
}

int LongChars() {
    return EnvInt("TW_EDITOR_BENCH_LONG_CHARS", kDefaultLongChars);
}

// No block comments: a "/*" typed at the top colours everything below it.
const char16_t* const kScriptLines[] = {
    u"SELECT o.id, o.name, count(*) AS total -- orders per customer",
    u"  FROM orders o JOIN customers c ON c.id = o.customer_id",
    u" WHERE o.created > '2024-01-01' AND o.state <> 'closed'",
    u"   AND c.region IN ('north', 'south')",
    u" GROUP BY o.id, o.name ORDER BY 3 DESC;",
};

std::u16string LongInsert(int chars) {
    std::u16string text = u"INSERT INTO orders (id, name, state) VALUES ";
    text.reserve(static_cast<size_t>(chars) + 64);
    for (int row = 1; static_cast<int>(text.size()) < chars; ++row) {
        text += u"(" + std::u16string(1, u'0' + row % 10) + u", 'customer name', 'open'), ";
    }
    text.resize(static_cast<size_t>(chars));
    return text;
}

// The peer's colouring: keywords, '...' strings, -- comments and /* */
// comments carried from block to block, as a simple SQL highlighter does.
class CPeerHighlighter : public QSyntaxHighlighter {
public:
    explicit CPeerHighlighter(QTextDocument* document)
        : QSyntaxHighlighter(document),
          m_keywords(QStringLiteral("\\b(SELECT|FROM|WHERE|AND|OR|IN|AS|JOIN|ON|GROUP|ORDER|BY|DESC|INSERT|INTO|"
                                    "VALUES|UPDATE|DELETE|CREATE|TABLE)\\b"),
                     QRegularExpression::CaseInsensitiveOption),
          m_string(QStringLiteral("'[^']*'")), m_line_comment(QStringLiteral("--[^\\n]*")) {
        m_keyword_format.setForeground(Qt::blue);
        m_string_format.setForeground(Qt::darkRed);
        m_comment_format.setForeground(Qt::darkGreen);
    }

protected:
    void highlightBlock(const QString& text) override {
        for (auto it = m_keywords.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()),
                      m_keyword_format);
        }
        for (auto it = m_string.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()),
                      m_string_format);
        }
        for (auto it = m_line_comment.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()),
                      m_comment_format);
        }
        setCurrentBlockState(0);
        qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf(QStringLiteral("/*"));
        while (start >= 0) {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), start);
            if (end < 0) {
                setCurrentBlockState(1);
                setFormat(static_cast<int>(start), static_cast<int>(text.size() - start), m_comment_format);
                break;
            }
            setFormat(static_cast<int>(start), static_cast<int>(end + 2 - start), m_comment_format);
            start = text.indexOf(QStringLiteral("/*"), end + 2);
        }
    }

private:
    QRegularExpression m_keywords;
    QRegularExpression m_string;
    QRegularExpression m_line_comment;
    QTextCharFormat m_keyword_format;
    QTextCharFormat m_string_format;
    QTextCharFormat m_comment_format;
};

// The two editors over the same text.
struct SEditors {
    std::unique_ptr<CSQLScriptor> dialect;
    std::unique_ptr<CEditObjView> ours;
    std::unique_ptr<QPlainTextEdit> peer;
    std::unique_ptr<CPeerHighlighter> highlighter;
    double ours_load_ms = 0;
    double peer_load_ms = 0;
    // The first statement mark after loading; -1 until measured.
    double first_mark_ms = -1;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<SEditors> MakeEditors(bool long_line, int lines) {
    auto editors = std::make_unique<SEditors>();
    editors->dialect = CreateScriptor(DBMS_SQLITE);
    CSQLScriptor* dialect = editors->dialect.get();

    auto start = std::chrono::steady_clock::now();
    editors->ours = std::make_unique<CEditObjView>();
    editors->ours->SetConnection(nullptr, [dialect] { return dialect; });
    CTextBuffer source;
    QString peer_text;
    if (long_line) {
        const std::u16string text = LongInsert(LongChars());
        source.AppendLine(text.data(), static_cast<int>(text.size()));
        peer_text = QString::fromStdU16String(text);
    } else {
        source.ReserveLines(lines);
        for (int line = 0; line < lines; ++line) {
            const std::u16string_view text = kScriptLines[line % 5];
            source.AppendLine(text.data(), static_cast<int>(text.size()));
        }
    }
    CTextBuffer& buffer = *editors->ours->GetTextBuffer();
    buffer.TakeText(source);
    buffer.FinishLoad();
    editors->ours->resize(kViewSize);
    editors->ours->show();
    editors->ours->setFocus();
    QApplication::processEvents();
    editors->ours_load_ms = MillisecondsSince(start);

    if (!long_line) {
        peer_text.reserve(static_cast<qsizetype>(lines) * 56);
        for (int line = 0; line < lines; ++line) {
            if (line > 0) {
                peer_text += QLatin1Char('\n');
            }
            peer_text += QString::fromUtf16(kScriptLines[line % 5]);
        }
    }
    start = std::chrono::steady_clock::now();
    editors->peer = std::make_unique<QPlainTextEdit>();
    editors->peer->setLineWrapMode(QPlainTextEdit::NoWrap);
    editors->peer->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    editors->peer->setPlainText(peer_text);
    editors->highlighter = std::make_unique<CPeerHighlighter>(editors->peer->document());
    editors->highlighter->rehighlight();
    editors->peer->resize(kViewSize);
    editors->peer->show();
    QApplication::processEvents();
    editors->peer_load_ms = MillisecondsSince(start);
    return editors;
}

// One set of editors at a time: the 1M-line pair and the long-line pair
// together would need several gigabytes.
std::unique_ptr<SEditors> g_editors;
bool g_long_line = false;
int g_lines = 0;

SEditors& Editors(bool long_line, int lines = ScriptLines()) {
    if (!g_editors || g_long_line != long_line || g_lines != lines) {
        g_editors.reset();
        g_long_line = long_line;
        g_lines = lines;
        g_editors = MakeEditors(long_line, lines);
    }
    return *g_editors;
}

QWidget* Target(SEditors& editors, bool ours) {
    return ours ? static_cast<QWidget*>(editors.ours.get()) : editors.peer.get();
}

QWidget* Viewport(SEditors& editors, bool ours) {
    return ours ? editors.ours->viewport() : editors.peer->viewport();
}

void SendKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// What the user waits for after an input: the posted work done and the
// viewport painted.
void Settle(QWidget* viewport) {
    QApplication::processEvents();
    viewport->repaint();
}

void CaretToStart(SEditors& editors, bool ours) {
    if (ours) {
        editors.ours->CollapseSelection({0, 0});
        editors.ours->SetTopLine(0);
    } else {
        QTextCursor cursor = editors.peer->textCursor();
        cursor.movePosition(QTextCursor::Start);
        editors.peer->setTextCursor(cursor);
    }
    Settle(Viewport(editors, ours));
}

void AddLoadCounters(benchmark::State& state, SEditors& editors, bool ours) {
    state.counters["load_ms"] = ours ? editors.ours_load_ms : editors.peer_load_ms;
}

void BM_PaintViewport(benchmark::State& state) {
    const bool ours = state.range(0) == 0;
    SEditors& editors = Editors(/*long_line=*/false);
    CaretToStart(editors, ours);
    QWidget* viewport = Viewport(editors, ours);
    for (auto _ : state) {
        viewport->repaint();
    }
    AddLoadCounters(state, editors, ours);
}

void BM_KeystrokeAtTop(benchmark::State& state) {
    const bool ours = state.range(0) == 0;
    SEditors& editors = Editors(/*long_line=*/false);
    CaretToStart(editors, ours);
    QWidget* target = Target(editors, ours);
    QWidget* viewport = Viewport(editors, ours);
    for (auto _ : state) {
        SendKey(target, Qt::Key_X, QStringLiteral("x"));
        Settle(viewport);
        state.PauseTiming();
        SendKey(target, Qt::Key_Backspace);
        Settle(viewport);
        state.ResumeTiming();
    }
}

void BM_OpenCommentAtTop(benchmark::State& state) {
    const bool ours = state.range(0) == 0;
    SEditors& editors = Editors(/*long_line=*/false);
    CaretToStart(editors, ours);
    QWidget* target = Target(editors, ours);
    QWidget* viewport = Viewport(editors, ours);
    long long parsed = 0;
    for (auto _ : state) {
        if (ours) {
            editors.ours->GetTextBuffer()->ResetParseCount();
        }
        SendKey(target, Qt::Key_Slash, QStringLiteral("/"));
        SendKey(target, Qt::Key_Asterisk, QStringLiteral("*"));
        Settle(viewport);
        state.PauseTiming();
        if (ours) {
            parsed = editors.ours->GetTextBuffer()->GetParseCount();
        }
        SendKey(target, Qt::Key_Backspace);
        SendKey(target, Qt::Key_Backspace);
        Settle(viewport);
        state.ResumeTiming();
    }
    if (ours) {
        state.counters["lines_parsed"] = static_cast<double>(parsed);
    }
}

void LongLineCaretToStart(SEditors& editors, bool ours) {
    if (ours) {
        editors.ours->CollapseSelection({0, 0});
        editors.ours->EnsureVisible(0, 0);
    } else {
        QTextCursor cursor = editors.peer->textCursor();
        cursor.movePosition(QTextCursor::Start);
        editors.peer->setTextCursor(cursor);
        editors.peer->ensureCursorVisible();
    }
    Settle(Viewport(editors, ours));
}

void BM_LongLineEnd(benchmark::State& state) {
    const bool ours = state.range(0) == 0;
    SEditors& editors = Editors(/*long_line=*/true);
    QWidget* target = Target(editors, ours);
    QWidget* viewport = Viewport(editors, ours);
    for (auto _ : state) {
        state.PauseTiming();
        LongLineCaretToStart(editors, ours);
        state.ResumeTiming();
        SendKey(target, Qt::Key_End);
        Settle(viewport);
    }
    AddLoadCounters(state, editors, ours);
}

void BM_LongLineRightInMiddle(benchmark::State& state) {
    const bool ours = state.range(0) == 0;
    SEditors& editors = Editors(/*long_line=*/true);
    QWidget* target = Target(editors, ours);
    QWidget* viewport = Viewport(editors, ours);
    const int middle = LongChars() / 2;
    if (ours) {
        editors.ours->CollapseSelection({middle, 0});
        editors.ours->EnsureVisible(middle, 0);
    } else {
        QTextCursor cursor = editors.peer->textCursor();
        cursor.setPosition(middle);
        editors.peer->setTextCursor(cursor);
        editors.peer->ensureCursorVisible();
    }
    Settle(viewport);
    for (auto _ : state) {
        SendKey(target, Qt::Key_Right);
        Settle(viewport);
    }
}

// The default "Options" of section "Editor": bracket, block and statement
// matching on.
constexpr int kDefaultEditorOptions = 2555;

void BM_StatementHighlightDownUp(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool ours = state.range(1) == 0;
    SEditors& editors = Editors(/*long_line=*/false, lines);
    QWidget* target = Target(editors, ours);
    QWidget* viewport = Viewport(editors, ours);
    // Column 0 of the line above a SELECT (a line that begins with a blank).
    const int above = (lines / 2) / 5 * 5 - 1;
    if (ours) {
        editors.ours->SetEditorOptions(kDefaultEditorOptions);
        editors.ours->CollapseSelection({0, above});
        editors.ours->EnsureVisible(0, above);
        Settle(viewport);
        // The benchmark runs this function more than once on the same
        // editors: only the first Down after loading splits the script.
        const auto start = std::chrono::steady_clock::now();
        SendKey(target, Qt::Key_Down);
        Settle(viewport);
        if (editors.first_mark_ms < 0) {
            editors.first_mark_ms = MillisecondsSince(start);
        }
        state.counters["first_mark_ms"] = editors.first_mark_ms;
        state.counters["marked"] = editors.ours->GetColorizer().GetRange().IsSet() ? 1 : 0;
        state.counters["kept"] = editors.ours->GetStatementMap().GetKeptCount();
        state.counters["split_lines"] = static_cast<double>(editors.ours->GetStatementMap().GetSplitLineCount());
        SendKey(target, Qt::Key_Up);
        Settle(viewport);
    } else {
        QTextCursor cursor(editors.peer->document()->findBlockByNumber(above));
        editors.peer->setTextCursor(cursor);
        editors.peer->ensureCursorVisible();
        Settle(viewport);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SendKey(target, Qt::Key_Down);
        Settle(viewport);
        SendKey(target, Qt::Key_Up);
        Settle(viewport);
    }
    state.counters["ms_per_key"] = MillisecondsSince(start) / (static_cast<double>(state.iterations()) * 2);
}

// Space and Backspace at the start of a SELECT line in the middle of the
// script: each key edits the text and moves the caret onto the SELECT, so
// each one marks the statement again after an edit.
void BM_StatementHighlightTyping(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool ours = state.range(1) == 0;
    SEditors& editors = Editors(/*long_line=*/false, lines);
    QWidget* target = Target(editors, ours);
    QWidget* viewport = Viewport(editors, ours);
    const int select_line = (lines / 2) / 5 * 5;
    if (ours) {
        // The last statement marked first: the kept split then holds the
        // whole script, and every edit has all of it below to take back.
        editors.ours->SetEditorOptions(kDefaultEditorOptions);
        editors.ours->SetCaret({0, (lines - 1) / 5 * 5}, /*notify=*/true);
        editors.ours->CollapseSelection({0, select_line});
        editors.ours->EnsureVisible(0, select_line);
    } else {
        QTextCursor cursor(editors.peer->document()->findBlockByNumber(select_line));
        editors.peer->setTextCursor(cursor);
        editors.peer->ensureCursorVisible();
    }
    Settle(viewport);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SendKey(target, Qt::Key_Space, QStringLiteral(" "));
        Settle(viewport);
        SendKey(target, Qt::Key_Backspace);
        Settle(viewport);
    }
    state.counters["ms_per_key"] = MillisecondsSince(start) / (static_cast<double>(state.iterations()) * 2);
    if (ours) {
        state.counters["marked"] = editors.ours->GetColorizer().GetRange().IsSet() ? 1 : 0;
        state.counters["kept"] = editors.ours->GetStatementMap().GetKeptCount();
    }
}

// Arg 0: the script editor; arg 1: QPlainTextEdit.
void Sides(benchmark::internal::Benchmark* bench) {
    bench->ArgName("peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PaintViewport)->Apply(Sides);
BENCHMARK(BM_KeystrokeAtTop)->Apply(Sides);
BENCHMARK(BM_OpenCommentAtTop)->Apply(Sides)->Iterations(3);
BENCHMARK(BM_LongLineEnd)->Apply(Sides)->Iterations(3);
BENCHMARK(BM_LongLineRightInMiddle)->Apply(Sides)->Iterations(5);
BENCHMARK(BM_StatementHighlightDownUp)
    ->ArgNames({"lines", "peer"})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementHighlightTyping)
    ->ArgNames({"lines", "peer"})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv, [] { g_editors.reset(); });
}
