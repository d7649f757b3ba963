#include "dbaccess/odbc/sqlite_row_classes.h"

#include <mutex>
#include <string>

#include "platform/core/dynamic_library.h"

namespace sqlite_rows {
namespace {

// From SQLite's interface, which is not included: the library is the one the
// driver loads, reached by name.
constexpr unsigned kTraceRow = 0x04; // SQLITE_TRACE_ROW: the statement is the callback's third argument
constexpr int kSqliteOk = 0;

using FnAutoExtension = int (*)(void (*)());
using FnTrace = int (*)(void*, unsigned, int (*)(unsigned, void*, void*, void*), void*);
using FnColumnCount = int (*)(void*);
using FnColumnType = int (*)(void*, int);

struct SLibrary {
    FnTrace trace = nullptr;
    FnColumnCount column_count = nullptr;
    FnColumnType column_type = nullptr;
};
SLibrary g_library;

// The catch of the fetching thread: open while `catching`, the first row's
// classes once `caught`.
struct SCatch {
    bool catching = false;
    bool caught = false;
    std::vector<EStorageClass> classes;
};
thread_local SCatch t_catch;

int OnTrace(unsigned type, void* /*context*/, void* statement, void* /*unused*/) {
    SCatch& current = t_catch;
    if (type != kTraceRow || !current.catching || current.caught) {
        return 0;
    }
    current.caught = true;
    const int count = g_library.column_count(statement);
    current.classes.clear();
    for (int column = 0; column < count; ++column) {
        const int type_code = g_library.column_type(statement, column);
        const bool known =
            type_code >= static_cast<int>(EStorageClass::Integer) && type_code <= static_cast<int>(EStorageClass::Null);
        current.classes.push_back(known ? static_cast<EStorageClass>(type_code) : EStorageClass::Unknown);
    }
    return 0;
}

// The entry point of an automatic extension, run as each connection opens.
int OnOpen(void* connection, const char** /*error*/, const void* /*routines*/) {
    g_library.trace(connection, kTraceRow, OnTrace, nullptr);
    return kSqliteOk;
}

bool Register() {
    // Kept loaded: it is the library the driver binds to.
    static KDynamicLibrary library;
    if (!library.Open(std::string("libsqlite3.so.0"))) {
        return false;
    }
    auto* auto_extension = reinterpret_cast<FnAutoExtension>(library.GetSymbol("sqlite3_auto_extension"));
    g_library.trace = reinterpret_cast<FnTrace>(library.GetSymbol("sqlite3_trace_v2"));
    g_library.column_count = reinterpret_cast<FnColumnCount>(library.GetSymbol("sqlite3_column_count"));
    g_library.column_type = reinterpret_cast<FnColumnType>(library.GetSymbol("sqlite3_column_type"));
    if (auto_extension == nullptr || g_library.trace == nullptr || g_library.column_count == nullptr ||
        g_library.column_type == nullptr) {
        return false;
    }
    return auto_extension(reinterpret_cast<void (*)()>(&OnOpen)) == kSqliteOk;
}

} // namespace

bool WatchConnections() {
    static std::once_flag once;
    static bool watching = false;
    std::call_once(once, [] { watching = Register(); });
    return watching;
}

void BeginFirstRow() {
    t_catch = SCatch{};
    t_catch.catching = true;
}

std::vector<EStorageClass> EndFirstRow() {
    SCatch finished = std::move(t_catch);
    t_catch = SCatch{};
    return finished.caught ? std::move(finished.classes) : std::vector<EStorageClass>();
}

} // namespace sqlite_rows
