#include "dbaccess/odbc/sqlite_row_classes.h"

#include <algorithm>
#include <cstring>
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
using FnColumnText = const unsigned char* (*)(void*, int);
using FnColumnBytes = int (*)(void*, int);

struct SLibrary {
    FnTrace trace = nullptr;
    FnColumnCount column_count = nullptr;
    FnColumnType column_type = nullptr;
    FnColumnDouble column_double = nullptr;
    FnColumnText column_text = nullptr;
    FnColumnBytes column_bytes = nullptr;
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
    g_library.column_text = reinterpret_cast<FnColumnText>(library.GetSymbol("sqlite3_column_text"));
    g_library.column_bytes = reinterpret_cast<FnColumnBytes>(library.GetSymbol("sqlite3_column_bytes"));
    if (auto_extension == nullptr || g_library.trace == nullptr || g_library.column_count == nullptr ||
        g_library.column_type == nullptr || g_library.column_double == nullptr || g_library.column_text == nullptr ||
        g_library.column_bytes == nullptr) {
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

bool KSteppedRows::Watch(const std::vector<EWatch>& columns) {
    m_watched.clear();
    for (std::size_t column = 0; column < columns.size(); ++column) {
        if (columns[column] != EWatch::None) {
            m_watched.push_back({static_cast<int>(column), columns[column]});
        }
    }
    // A slot no row writes must read Unknown, whatever an earlier statement
    // left there.
    std::fill(m_classes.begin(), m_classes.end(), EStorageClass::Unknown);
    return !m_watched.empty();
}

// Of a watched Class column only a REAL's double is read: asking SQLite for
// the double of a text or a blob would convert it, and the driver reads the
// value after the trace. A Double column is bound as a double, which the
// driver converts to in any case. The columns not watched keep Unknown.
// The bytes of a text are read only where its class is text, which SQLite
// then hands over as held: the driver reads the same bytes next.
void KSteppedRows::AddRow(void* statement) {
    if (m_rows > 0 && statement != m_statement) {
        return;
    }
    if (m_rows == 0) {
        m_statement = statement;
        m_columns = g_library.column_count(statement);
    }
    const std::size_t start = Index(m_rows, 0);
    const std::size_t end = start + static_cast<std::size_t>(m_columns);
    if (m_classes.size() < end) {
        // Grown by whole rows of Unknown; the watched slots are written below.
        m_classes.resize(end, EStorageClass::Unknown);
        m_reals.resize(end);
    }
    for (const SWatched& watched : m_watched) {
        if (watched.column >= m_columns) {
            continue;
        }
        const std::size_t slot = start + static_cast<std::size_t>(watched.column);
        if (watched.watch == EWatch::Text) {
            if (g_library.column_type(statement, watched.column) == static_cast<int>(EStorageClass::Text)) {
                KeepTextWithNul(statement, watched.column);
            }
            continue;
        }
        if (watched.watch == EWatch::Double) {
            m_classes[slot] = EStorageClass::Float;
            m_reals[slot] = g_library.column_double(statement, watched.column);
            continue;
        }
        const int type_code = g_library.column_type(statement, watched.column);
        const bool known =
            type_code >= static_cast<int>(EStorageClass::Integer) && type_code <= static_cast<int>(EStorageClass::Null);
        const EStorageClass storage_class = known ? static_cast<EStorageClass>(type_code) : EStorageClass::Unknown;
        m_classes[slot] = storage_class;
        if (storage_class == EStorageClass::Float) {
            m_reals[slot] = g_library.column_double(statement, watched.column);
        } else if (storage_class == EStorageClass::Text) {
            KeepTextWithNul(statement, watched.column);
        }
    }
    ++m_rows;
}

void KSteppedRows::KeepTextWithNul(void* statement, int column) {
    const unsigned char* text = g_library.column_text(statement, column);
    const int bytes = g_library.column_bytes(statement, column);
    if (text == nullptr || bytes <= 0 || std::memchr(text, 0, static_cast<std::size_t>(bytes)) == nullptr) {
        return;
    }
    m_nul_texts.push_back(
        {m_rows, column, std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes))});
}

} // namespace sqlite_rows
