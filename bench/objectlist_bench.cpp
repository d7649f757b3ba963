// The object list beside a bare QTreeWidget, in the same run (offscreen):
//
// - fill: CObjectListView::Refresh over a connection whose object cache holds
//   100,000 tables (a SQLite file's connection, the cache filled with
//   generated objects): the Tables folder takes every one of them, named as
//   the dialect writes them, ordered, with their row counts;
// - refresh with keepSelection: the same with an item in the middle selected
//   and scrolled to; the list is filled anew, the item found and selected
//   again and the scroll position restored;
// - bare tree: the same 100,000 names made into items of a plain QTreeWidget
//   (cleared first), as the cheapest way Qt shows them.
//
// Each view is shown at the same size and its layout and first paint are
// part of the time (the event loop runs once after the work). Each benchmark
// first fills a view of its own kind once, untimed: the run's first fill
// grows the heap, lays out fonts and makes the shared images, which would
// otherwise be charged to whichever benchmark happens to run first.
//
// Run by hand: objectlist_bench [--benchmark_filter=...]. Goal: each under 1
// second and within 2x of the bare tree.

#include <QApplication>
#include <QScrollBar>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/qt_bench_main.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "platform/core/text_convert.h"
#include "platform/gui/qt_text.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "windows/object_list_view.h"

namespace {

constexpr int kObjects = 100'000;
constexpr int kWidth = 300;
constexpr int kHeight = 900;

const std::string& Folder() {
    static const std::string folder = [] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tw_objectlist_bench_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made != nullptr ? made : "");
    }();
    return folder;
}

// The window's side of the list: no favourites, nothing else to ask.
class KBenchOwner final : public IObjectListOwner {
public:
    SFavorites* GetObjectListFavorites(bool) override {
        return nullptr;
    }
    bool CheckObjectListConnected() override {
        return true;
    }
    int OnObjectListMenu(CTreeServerCtrl&, QTreeWidgetItem*, const QPoint&) override {
        return 0;
    }
};

// One connection whose cache holds the generated tables, made once.
struct SBenchConnection {
    SBenchConnection() {
        const std::string database = Folder() + "/bench.db";
        ok = handler.Connect(DBMS_SQLITE, u"lite", Utf8ToUtf16(database).c_str(), u"", u"", u"", true, false);
        CSQLScriptor* dialect = ok ? handler.GetDialect() : nullptr;
        if (dialect == nullptr) {
            ok = false;
            return;
        }
        char name[32];
        for (int index = 0; index < kObjects; ++index) {
            // Not in name order, so that the ordering is part of the work.
            std::snprintf(name, sizeof name, "table_%06d", (index * 7919) % kObjects);
            SDbObject object;
            object.Set(u"", u"", Utf8ToUtf16(name).c_str(), nullptr, OBJ_TABLE, 0);
            object.number = index * 13.0;
            dialect->Objects.Insert(object);
        }
    }
    ~SBenchConnection() {
        handler.Stop(/*keep_command=*/false);
    }
    KConnectionHandler handler;
    bool ok = false;
};

SBenchConnection* g_connection = nullptr;

SBenchConnection& Connection() {
    if (g_connection == nullptr) {
        g_connection = new SBenchConnection();
    }
    return *g_connection;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

CTreeServerCtrl& TablesTree(CObjectListView& view) {
    return *view.GetFolderTree(view.FindFolderIndex(OBJ_TABLE));
}

void BM_ObjectListFill(benchmark::State& state) {
    SBenchConnection& connection = Connection();
    if (!connection.ok) {
        state.SkipWithError("no connection");
        return;
    }
    KBenchOwner owner;
    {
        CObjectListView warm_up(connection.handler, owner);
        warm_up.resize(kWidth, kHeight);
        warm_up.show();
        warm_up.Refresh(/*keep_selection=*/false, CString());
        QApplication::processEvents();
    }
    CObjectListView view(connection.handler, owner);
    view.resize(kWidth, kHeight);
    view.show();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.Refresh(/*keep_selection=*/false, CString());
        QApplication::processEvents();
        state.SetIterationTime(Seconds(start));
    }
    if (TablesTree(view).topLevelItemCount() != kObjects) {
        state.SkipWithError("the Tables folder does not hold every table");
    }
}

void BM_ObjectListRefreshKeepSelection(benchmark::State& state) {
    SBenchConnection& connection = Connection();
    if (!connection.ok) {
        state.SkipWithError("no connection");
        return;
    }
    KBenchOwner owner;
    CObjectListView view(connection.handler, owner);
    view.resize(kWidth, kHeight);
    view.show();
    view.Refresh(/*keep_selection=*/false, CString());
    QApplication::processEvents();
    CTreeServerCtrl& tree = TablesTree(view);
    for (auto _ : state) {
        tree.setCurrentItem(tree.topLevelItem(kObjects / 2));
        tree.scrollToItem(tree.currentItem());
        QApplication::processEvents();
        const int scroll = tree.verticalScrollBar()->value();
        const QString selected = tree.currentItem()->text(0);
        const auto start = std::chrono::steady_clock::now();
        view.Refresh(/*keep_selection=*/true, CString());
        QApplication::processEvents();
        state.SetIterationTime(Seconds(start));
        if (tree.currentItem() == nullptr || tree.currentItem()->text(0) != selected ||
            tree.verticalScrollBar()->value() != scroll) {
            state.SkipWithError("the selection or the scroll position was lost");
            return;
        }
    }
}

void BM_BareTreeWidget(benchmark::State& state) {
    SBenchConnection& connection = Connection();
    if (!connection.ok) {
        state.SkipWithError("no connection");
        return;
    }
    const KObjectCache& objects = connection.handler.GetDialect()->Objects;
    const auto fill = [&objects](QTreeWidget& tree) {
        tree.clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(kObjects);
        for (const SDbObject& object : objects) {
            items.append(new QTreeWidgetItem(QStringList(ToQString(CString(object.name)))));
        }
        tree.addTopLevelItems(items);
        QApplication::processEvents();
    };
    const auto make_tree = [](QTreeWidget& tree) {
        tree.setHeaderHidden(true);
        tree.resize(kWidth, kHeight);
        tree.show();
    };
    {
        QTreeWidget warm_up;
        make_tree(warm_up);
        fill(warm_up);
    }
    QTreeWidget tree;
    make_tree(tree);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fill(tree);
        state.SetIterationTime(Seconds(start));
    }
}

BENCHMARK(BM_ObjectListFill)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectListRefreshKeepSelection)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTreeWidget)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int result = 0;
    {
        const SSettingsSandbox settings(Folder());
        const SScopedServices services;
        LoadBuiltInLanguageText();
        WriteDefaultSettings();
        result = RunQtBenchmarks(argc, argv, [] {
            delete g_connection;
            g_connection = nullptr;
        });
    }
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return result;
}
