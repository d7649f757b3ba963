// The script editor's completion list beside a QCompleter, both shown on the
// offscreen platform and measured in the same run:
//   - BM_TypePrefix: a four-letter prefix typed a key at a time after a blank
//     in a 100-line statement, with 50,000 tables in the connection's object
//     cache: each key from its key event to the narrowed list shown (events
//     processed, the list painted). ms_per_key is the time of one key.
//   - BM_CompleterPrefix: a QCompleter over a QStringListModel of the same
//     50,000 names narrowed by the same prefixes, one at a time, its popup
//     shown (the peer).
//   - BM_MemberList: "o." typed where the statement's FROM names "orders o":
//     the '.' key to the column list shown.
//   - BM_TypePrefixLongScript: the same keys at the end of a script of
//     1,000,000 lines (the scans read a bounded number of lines around the
//     caret, so the figure must match BM_TypePrefix).
// TW_COMPLETION_BENCH_OBJECTS and TW_COMPLETION_BENCH_LINES shrink the data
// for quick runs.

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QStringListModel>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "bench/qt_bench_main.h"
#include "dialects/create_scriptor.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/gui/intelli_popups.h"
#include "foundation/settings.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kDefaultObjects = 50'000;
constexpr int kDefaultLongLines = 1'000'000;
constexpr int kStatementLines = 100;
// Lines of the statement above the caret; its FROM clause lies within the
// 50 lines below that the context scan reads.
constexpr int kLinesAbove = 70;
constexpr QSize kViewSize(1000, 800);
// The prefixes typed: each names a run of the cache's names.
const char* const kPrefixes[] = {"cust", "ordr", "prod", "ship"};
const char16_t* const kStems[] = {u"cust", u"ordr", u"prod", u"ship", u"invc", u"empl", u"dept", u"acct"};

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

int ObjectCount() {
    return EnvInt("TW_COMPLETION_BENCH_OBJECTS", kDefaultObjects);
}

// The names of the cache: a stem and a spread number, so every prefix
// finds a run of a few thousand names.
QString ObjectName(int index) {
    const int stem = index % 8;
    return QString::fromUtf16(kStems[stem]) + QStringLiteral("_%1").arg((index * 7919) % 1'000'003, 7, 10, QChar('0'));
}

struct SSetup {
    STempFolder folder{"tw_completion_bench_"};
    std::optional<SSettingsSandbox> store;
    std::unique_ptr<CSQLScriptor> dialect;
    QStringList names;
};

SSetup& Setup() {
    static SSetup* setup = [] {
        auto* made = new SSetup();
        made->store.emplace(made->folder.Root());
        for (const SIntSetting* setting :
             {&kEditorEnableIntelliSense, &kEditorIntelliSenseAutoComplete, &kEditorAutoCompleteKeyword,
              &kEditorAutoCompleteUser, &kEditorAutoCompleteSystem}) {
            WriteSetting(*setting, 1);
        }
        made->dialect = CreateScriptor(DBMS_POSTGRESQL);
        // The objects are those of the current schema, as after connecting.
        made->dialect->CurrentDatabase.Append(u"public");
        SDbObject orders;
        orders.Set(u"", u"public", u"orders", u"", OBJ_TABLE, 0);
        orders.SetSignature(u"id|int!customer_id|int!ordered_at|timestamp!status|text!note|text");
        made->dialect->Objects.Insert(orders);
        for (int index = 0; index < ObjectCount(); ++index) {
            const QString name = ObjectName(index);
            made->names.append(name);
            SDbObject object;
            object.Set(u"", u"public", reinterpret_cast<const char16_t*>(name.utf16()), u"", OBJ_TABLE, 0);
            made->dialect->Objects.Insert(object);
        }
        made->names.sort(Qt::CaseInsensitive);
        return made;
    }();
    return *setup;
}

// A statement of 100 lines with an empty line for the caret, 70 lines
// below its SELECT, after `before` lines of other statements.
CString Script(int before) {
    CString text;
    for (int line = 0; line < before; ++line) {
        text += u"SELECT a, b FROM other_table WHERE a = 1;\n";
    }
    text += u"SELECT o.id,\n";
    for (int line = 0; line < kLinesAbove; ++line) {
        text += u"  o.status, o.note,\n";
    }
    text += u"  \n";
    for (int line = 0; line < kStatementLines - kLinesAbove; ++line) {
        text += u"  o.customer_id,\n";
    }
    text += u"  o.id\nFROM orders o\nWHERE o.status = 'new';";
    return text;
}

std::unique_ptr<CEditObjView> MakeView(int before) {
    SSetup& setup = Setup();
    auto view = std::make_unique<CEditObjView>();
    view->SetConnection(nullptr, [&setup] { return setup.dialect.get(); });
    view->ConnectBuffer();
    view->OnSettingsChanged(1);
    view->resize(kViewSize);
    view->show();
    view->setFocus();
    view->InsertText(Script(before), INS_NO_UNDO);
    // The caret on the statement's empty line, after its indent.
    view->MoveCaretClamped(STextPos{2, before + 1 + kLinesAbove});
    QApplication::processEvents();
    return view;
}

void Key(QWidget* widget, Qt::Key key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(widget, &release);
}

// Each key to the list shown and painted.
void TypeAndShow(QWidget* view, char ch) {
    Key(view, static_cast<Qt::Key>(QChar(ch).toUpper().unicode()), QString(QChar(ch)));
    QApplication::processEvents();
    if (QWidget* list = theEditorIntelliList.GetWindow(); list != nullptr && list->isVisible()) {
        list->repaint();
    }
}

void Undo(QWidget* view, int keys) {
    Key(view, Qt::Key_Escape);
    for (int key = 0; key < keys; ++key) {
        Key(view, Qt::Key_Backspace);
    }
    Key(view, Qt::Key_Escape);
    QApplication::processEvents();
}

void RunPrefixes(benchmark::State& state, int before) {
    std::unique_ptr<CEditObjView> view = MakeView(before);
    std::int64_t keys = 0;
    int shown = 0;
    double total_ms = 0;
    for (auto _ : state) {
        for (const char* prefix : kPrefixes) {
            for (const char* ch = prefix; *ch != '\0'; ++ch) {
                const auto start = std::chrono::steady_clock::now();
                TypeAndShow(view.get(), *ch);
                total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                ++keys;
            }
            shown += theEditorIntelliList.IsVisible() ? 1 : 0;
            state.PauseTiming();
            Undo(view.get(), 4);
            state.ResumeTiming();
        }
    }
    state.counters["ms_per_key"] = keys > 0 ? total_ms / static_cast<double>(keys) : 0.0;
    state.counters["lists_shown"] = shown;
}

void BM_TypePrefix(benchmark::State& state) {
    RunPrefixes(state, 0);
}

void BM_TypePrefixLongScript(benchmark::State& state) {
    RunPrefixes(state, EnvInt("TW_COMPLETION_BENCH_LINES", kDefaultLongLines));
}

void BM_CompleterPrefix(benchmark::State& state) {
    SSetup& setup = Setup();
    QStringListModel model(setup.names);
    QWidget host;
    host.resize(kViewSize);
    host.show();
    QCompleter completer(&model);
    completer.setWidget(&host);
    completer.setCaseSensitivity(Qt::CaseInsensitive);
    completer.setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer.setMaxVisibleItems(10);
    std::int64_t keys = 0;
    double total_ms = 0;
    for (auto _ : state) {
        for (const char* prefix : kPrefixes) {
            for (int length = 1; length <= 4; ++length) {
                const auto start = std::chrono::steady_clock::now();
                completer.setCompletionPrefix(QString::fromLatin1(prefix, length));
                completer.complete(QRect(10, 10, 200, 20));
                QApplication::processEvents();
                completer.popup()->repaint();
                total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                ++keys;
            }
            state.PauseTiming();
            completer.popup()->hide();
            state.ResumeTiming();
        }
    }
    state.counters["ms_per_key"] = keys > 0 ? total_ms / static_cast<double>(keys) : 0.0;
}

void BM_MemberList(benchmark::State& state) {
    std::unique_ptr<CEditObjView> view = MakeView(0);
    Key(view.get(), Qt::Key_O, QStringLiteral("o"));
    Key(view.get(), Qt::Key_Escape);
    QApplication::processEvents();
    int shown = 0;
    for (auto _ : state) {
        TypeAndShow(view.get(), '.');
        shown += theEditorIntelliList.IsVisible() ? 1 : 0;
        state.PauseTiming();
        Undo(view.get(), 1);
        state.ResumeTiming();
    }
    state.counters["lists_shown"] = shown;
}

BENCHMARK(BM_TypePrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompleterPrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypePrefixLongScript)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
