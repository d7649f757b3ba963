#include "dbaccess/odbc/sqlite_row_classes.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/core/dynamic_library.h"
#include "platform/core/nul_scan.h"

namespace sqlite_rows {
namespace {

// From SQLite's interface, which is not included: the library is the one the
// driver loads, reached by name.
constexpr unsigned kTraceRow = 0x04; // SQLITE_TRACE_ROW: the statement is the callback's third argument
constexpr int kSqliteOk = 0;

using FnAutoExtension = int (*)(void (*)());
using FnTrace = int (*)(void*, unsigned, int (*)(unsigned, void*, void*, void*), void*);
using FnColumnCount = int (*)(void*);
using FnColumnDouble = double (*)(void*, int);
using FnColumnType = int (*)(void*, int);
using FnColumnValue = void* (*)(void*, int);
using FnValueType = int (*)(void*);
using FnValueDouble = double (*)(void*);
using FnColumnInt64 = long long (*)(void*, int);
using FnColumnBlob = const void* (*)(void*, int);
using FnValueBytes = int (*)(void*);
using FnValueText = const unsigned char* (*)(void*);
using FnColumnBytes = int (*)(void*, int);

struct SLibrary {
    FnTrace trace = nullptr;
    FnColumnCount column_count = nullptr;
    FnColumnDouble column_double = nullptr;
    FnColumnType column_type = nullptr;
    FnColumnValue column_value = nullptr;
    FnValueType value_type = nullptr;
    FnValueDouble value_double = nullptr;
    FnColumnInt64 column_int64 = nullptr;
    FnColumnBlob column_blob = nullptr;
    FnValueBytes value_bytes = nullptr;
    FnValueText value_text = nullptr;
    FnColumnBytes column_bytes = nullptr;
};
SLibrary g_library;

int OnTrace(unsigned type, void* /*context*/, void* statement, void* /*unused*/) {
    KSteppedRows* rows = t_catch;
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
    g_library.column_double = reinterpret_cast<FnColumnDouble>(library.GetSymbol("sqlite3_column_double"));
    g_library.column_type = reinterpret_cast<FnColumnType>(library.GetSymbol("sqlite3_column_type"));
    g_library.column_value = reinterpret_cast<FnColumnValue>(library.GetSymbol("sqlite3_column_value"));
    g_library.value_type = reinterpret_cast<FnValueType>(library.GetSymbol("sqlite3_value_type"));
    g_library.value_double = reinterpret_cast<FnValueDouble>(library.GetSymbol("sqlite3_value_double"));
    g_library.column_int64 = reinterpret_cast<FnColumnInt64>(library.GetSymbol("sqlite3_column_int64"));
    g_library.column_blob = reinterpret_cast<FnColumnBlob>(library.GetSymbol("sqlite3_column_blob"));
    g_library.column_bytes = reinterpret_cast<FnColumnBytes>(library.GetSymbol("sqlite3_column_bytes"));
    g_library.value_bytes = reinterpret_cast<FnValueBytes>(library.GetSymbol("sqlite3_value_bytes"));
    g_library.value_text = reinterpret_cast<FnValueText>(library.GetSymbol("sqlite3_value_text"));
    if (auto_extension == nullptr || g_library.trace == nullptr || g_library.column_count == nullptr ||
        g_library.column_type == nullptr || g_library.column_double == nullptr || g_library.column_value == nullptr ||
        g_library.value_type == nullptr || g_library.value_double == nullptr || g_library.column_int64 == nullptr ||
        g_library.column_blob == nullptr || g_library.column_bytes == nullptr || g_library.value_bytes == nullptr ||
        g_library.value_text == nullptr) {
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

bool KSteppedRows::Watch(const std::vector<EWatch>& columns) {
    m_watched.clear();
    bool live = false;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        if (columns[column] == EWatch::Live) {
            live = true;
        } else if (columns[column] != EWatch::None) {
            m_watched.push_back({static_cast<int>(column), columns[column]});
        }
    }
    m_asked_statement = nullptr;
    m_result_statement = nullptr;
    // A slot no row writes must read Unknown, whatever an earlier statement
    // left there.
    std::fill(m_classes.begin(), m_classes.end(), EStorageClass::Unknown);
    return live || !m_watched.empty();
}

EStorageClass KSteppedRows::LiveClassAt(int row, int column, double& real, long long& integer) const {
    if (m_statement == nullptr || row != m_rows - 1 || column < 0 || column >= m_columns) {
        return EStorageClass::Unknown;
    }
    const int type_code = g_library.column_type(m_statement, column);
    if (type_code < static_cast<int>(EStorageClass::Integer) || type_code > static_cast<int>(EStorageClass::Null)) {
        return EStorageClass::Unknown;
    }
    const auto storage_class = static_cast<EStorageClass>(type_code);
    // Asked only of the class it is in: no conversion of the value.
    if (storage_class == EStorageClass::Float) {
        real = g_library.column_double(m_statement, column);
    } else if (storage_class == EStorageClass::Integer) {
        integer = g_library.column_int64(m_statement, column);
    }
    return storage_class;
}

bool KSteppedRows::LiveBytesAt(int row, int column, std::vector<std::byte>& bytes) const {
    if (m_statement == nullptr || row != m_rows - 1 || column < 0 || column >= m_columns) {
        return false;
    }
    // The bytes first, then their count, as SQLite asks.
    const auto* first = static_cast<const std::byte*>(g_library.column_blob(m_statement, column));
    const int count = g_library.column_bytes(m_statement, column);
    bytes.assign(first, first + (first != nullptr ? std::max(count, 0) : 0));
    return true;
}

bool KSteppedRows::Watches(int column) const {
    return std::any_of(m_watched.begin(), m_watched.end(),
                       [column](const SWatched& watched) { return watched.column == column; });
}

// Of a watched Class column only a REAL's double is read: asking SQLite for
// the double of a text or a blob would convert it, and the driver reads the
// value after the trace. The class and the double are read from the value
// itself, which takes no lock: each question of the statement takes the
// connection's lock (a second entry, the step holds it), so a row takes one.
// A Double column is bound as a double, which the driver converts to in any
// case. The columns not watched keep Unknown.
// A text's bytes are read only where its class is text, which SQLite then
// hands over as held: the driver reads the same bytes next.
// A row's values are an array: the value of each column lies a fixed stride
// from the one before. Where the first row stepped shows that for every
// asked column, a later row of the result's statement asks for its first
// asked column's value alone and reaches the others by the stride; a row of
// any other statement asks for each, which SQLite answers for any column.
void KSteppedRows::AskStatement(void* statement) {
    m_asked_columns = g_library.column_count(statement);
    m_asked.clear();
    for (const SWatched& watched : m_watched) {
        if (watched.column < m_asked_columns) {
            m_asked.push_back(watched);
        }
    }
    m_asked_statement = statement;
    m_stride = 0;
    if (m_asked.size() < 2) {
        return;
    }
    const auto* first = static_cast<const unsigned char*>(g_library.column_value(statement, m_asked.front().column));
    const auto* second = static_cast<const unsigned char*>(g_library.column_value(statement, m_asked[1].column));
    const std::ptrdiff_t span = second - first;
    const int apart = m_asked[1].column - m_asked.front().column;
    if (span <= 0 || span % apart != 0) {
        return;
    }
    const std::ptrdiff_t stride = span / apart;
    for (const SWatched& watched : m_asked) {
        const auto* value = static_cast<const unsigned char*>(g_library.column_value(statement, watched.column));
        if (value != first + stride * (watched.column - m_asked.front().column)) {
            return;
        }
    }
    m_stride = stride;
}

void KSteppedRows::KeepAskedValues(void* statement) {
    const std::size_t start = Index(m_rows, 0);
    const std::size_t end = start + static_cast<std::size_t>(m_columns);
    if (m_classes.size() < end) {
        // Grown by whole rows of Unknown; the watched slots are written below.
        m_classes.resize(end, EStorageClass::Unknown);
        m_reals.resize(end);
    }
    EStorageClass* const classes = m_classes.data() + start;
    double* const reals = m_reals.data() + start;
    const int first_column = m_asked.front().column;
    auto* const first = m_stride != 0 && statement == m_result_statement
                            ? static_cast<unsigned char*>(g_library.column_value(statement, first_column))
                            : nullptr;
    for (const SWatched& watched : m_asked) {
        const int column = watched.column;
        void* const value =
            first != nullptr ? first + m_stride * (column - first_column) : g_library.column_value(statement, column);
        if (watched.watch == EWatch::Text) {
            if (g_library.value_type(value) == static_cast<int>(EStorageClass::Text)) {
                KeepTextWithNul(value, column);
            }
            continue;
        }
        if (watched.watch == EWatch::Double) {
            classes[column] = EStorageClass::Float;
            reals[column] = g_library.value_double(value);
            continue;
        }
        const int type_code = g_library.value_type(value);
        const bool known =
            type_code >= static_cast<int>(EStorageClass::Integer) && type_code <= static_cast<int>(EStorageClass::Null);
        const EStorageClass storage_class = known ? static_cast<EStorageClass>(type_code) : EStorageClass::Unknown;
        classes[column] = storage_class;
        if (storage_class == EStorageClass::Float) {
            reals[column] = g_library.value_double(value);
        } else if (storage_class == EStorageClass::Text) {
            KeepTextWithNul(value, column);
        }
    }
}

// The value is read as the step holds the connection's lock, which makes
// it as safe to read as a protected one.
void KSteppedRows::KeepTextWithNul(void* value, int column) {
    // The text first, then its count, as SQLite asks.
    const unsigned char* text = g_library.value_text(value);
    const int bytes = g_library.value_bytes(value);
    if (text == nullptr || !HoldsNul(text, bytes)) {
        return;
    }
    m_nul_texts.push_back(
        {m_rows, column, std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes))});
}

} // namespace sqlite_rows
