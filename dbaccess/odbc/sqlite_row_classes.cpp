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
using FnColumnDouble = double (*)(void*, int);

struct SLibrary {
    FnTrace trace = nullptr;
    FnColumnCount column_count = nullptr;
    FnColumnType column_type = nullptr;
    FnColumnDouble column_double = nullptr;
};
SLibrary g_library;

// The catch of the fetching thread: open while not null.
thread_local KSteppedRows* t_rows = nullptr;

int OnTrace(unsigned type, void* /*context*/, void* statement, void* /*unused*/) {
    KSteppedRows* rows = t_rows;
    if (type == kTraceRow && rows != nullptr) {
        rows->AddRow(statement);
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
    g_library.column_double = reinterpret_cast<FnColumnDouble>(library.GetSymbol("sqlite3_column_double"));
    if (auto_extension == nullptr || g_library.trace == nullptr || g_library.column_count == nullptr ||
        g_library.column_type == nullptr || g_library.column_double == nullptr) {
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

void BeginRows(KSteppedRows& rows) {
    rows.Clear();
    t_rows = &rows;
}

void EndRows() {
    t_rows = nullptr;
}

// Only a REAL's double is read: asking SQLite for the double of a text or a
// blob would convert it, and the driver reads the value after the trace.
void KSteppedRows::AddRow(void* statement) {
    if (m_rows > 0 && statement != m_statement) {
        return;
    }
    const int count = g_library.column_count(statement);
    if (m_rows == 0) {
        m_statement = statement;
        m_columns = count;
    }
    const std::size_t start = Index(m_rows, 0);
    const std::size_t end = start + static_cast<std::size_t>(m_columns);
    if (m_classes.size() < end) {
        m_classes.resize(end);
        m_reals.resize(end);
    }
    for (int column = 0; column < m_columns; ++column) {
        const int type_code = g_library.column_type(statement, column);
        const bool known =
            type_code >= static_cast<int>(EStorageClass::Integer) && type_code <= static_cast<int>(EStorageClass::Null);
        const EStorageClass storage_class = known ? static_cast<EStorageClass>(type_code) : EStorageClass::Unknown;
        m_classes[start + static_cast<std::size_t>(column)] = storage_class;
        if (storage_class == EStorageClass::Float) {
            m_reals[start + static_cast<std::size_t>(column)] = g_library.column_double(statement, column);
        }
    }
    ++m_rows;
}

} // namespace sqlite_rows
