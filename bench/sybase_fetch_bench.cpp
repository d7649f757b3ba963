// Sybase fetch benchmark: 1,000,000 rows of INT, VARCHAR(40), FLOAT,
// DATETIME and MONEY fetched into a result set through the Sybase back end
// (SybOC_Connection: describe, one bind a column for an array of rows, a
// ct_fetch an array completed by ct_poll under deferred I/O, each cell
// stored), served from memory by
// the fake Open Client (tests/support/fake_ctlib/, the newer pair, loaded
// from its folder as the back end loads a client). Beside it, in the same
// run, the same values stored into a result set of the same column types
// directly (AddRow and one setter a cell: the MONEY cells as the text the
// back end makes of them), so the ratio is the back end's own cost a row
// over the storage's.
//
// The fake serves 4,096 distinct rows in turn (FakeCtRepeatRows), each cell
// converted into its bound form once and copied from then on, so what it
// adds is a lock, a handle look-up and a copy a cell for each ct_fetch and
// each ct_poll (and it keeps no call log: FakeCtSetQuiet): counted in the
// back end's figure, it makes that figure an upper bound.
//
// A third figure walks the same rows through the back end's row getter
// (FetchRow) storing nothing. The peer: a plain client loop on the same
// library, a connection of its own with deferred I/O, binds of the back
// end's datatypes, formats and buffer sizes but for one row a fetch (as the
// back end bound before it took arrays), ct_fetch and ct_poll until the
// data ends, a byte of each value touched, nothing stored. What the back
// end takes beyond that loop, set beside the direct build, now leaves out
// the calls the arrays save, so it understates the back end's own cost.
//
// Run by hand: sybase_fetch_bench [rows] [runs] [columns]. Timings are the
// best of the runs (default 3), the loops taking turns. `columns`, a comma
// list of id, name, ratio, born and price (default all five), narrows the
// rows to those columns, to see what each type costs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/sybase/sybase_client.h"
#include "dbaccess/sybase/sybase_command.h"
#include "platform/core/dynamic_library.h"
#include "platform/core/text_convert.h"
#include "tests/support/fake_ctlib/fake_ctlib_control.h"

#ifndef TW_FAKE_CTLIB_DIR
#error "TW_FAKE_CTLIB_DIR names the fake client's folder; bench/CMakeLists.txt defines it"
#endif

namespace {

using namespace ct;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRows = 1000000;
constexpr int kDistinctRows = 4096;

// The five columns: name, fixture type, the direct build's kind, the type
// the plain loop binds (as the back end does).
struct SColumnSpec {
    const char* name;
    const char* type;
    DSV_TYPE kind;
    CS_INT bound;
};
constexpr SColumnSpec kColumns[] = {
    {"id", "int", DSV_INT, CS_INT_TYPE},           {"name", "varchar(40)", DSV_TEXT, CS_UNICHAR_TYPE},
    {"ratio", "float", DSV_DOUBLE, CS_FLOAT_TYPE}, {"born", "datetime", DSV_DATETIME, CS_DATETIME_TYPE},
    {"price", "money", DSV_TEXT, CS_MONEY_TYPE},
};

// The columns of this run, by their index in kColumns.
std::vector<int>& Chosen() {
    static std::vector<int> chosen;
    return chosen;
}

std::string Query() {
    std::string query = "SELECT ";
    for (std::size_t i = 0; i < Chosen().size(); ++i) {
        query += std::string(i ? ", " : "") + kColumns[Chosen()[i]].name;
    }
    return query + " FROM bench_rows";
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One distinct row: the fixture's texts and the values a direct build
// stores.
struct SRowValues {
    std::int32_t id = 0;
    std::string name;
    std::u16string name16;
    double ratio = 0;
    std::string ratio_text;
    SDateTime born;
    std::string born_text;
    std::string price_text;
    CString price16;
};

std::vector<SRowValues> MakeRows() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    std::vector<SRowValues> rows(kDistinctRows);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int index = 0; index < kDistinctRows; ++index) {
        SRowValues& row = rows[static_cast<std::size_t>(index)];
        const std::uint64_t r = next();
        row.id = static_cast<std::int32_t>(r % 2000000000) - 1000000000;
        const int length = 8 + static_cast<int>((r >> 30) % 33);
        for (int pos = 0; pos < length; ++pos) {
            row.name += kLetters[next() % 62]; // no blank: CHAR-like trimming must not matter
        }
        row.name16 = Utf8ToUtf16(row.name);
        row.ratio = static_cast<double>(static_cast<int>((r >> 11) % 2000000) - 1000000) / 64.0;
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", row.ratio);
        row.ratio_text = text;
        const unsigned year = 1990 + (r >> 20) % 35;
        const unsigned month = 1 + (r >> 26) % 12;
        const unsigned day = 1 + (r >> 30) % 28;
        const unsigned hour = (r >> 35) % 24;
        const unsigned minute = (r >> 40) % 60;
        const unsigned second = (r >> 46) % 60;
        std::snprintf(text, sizeof text, "'%04u-%02u-%02u %02u:%02u:%02u'", year, month, day, hour, minute, second);
        row.born_text = text;
        row.born = SDateTime::Make(year, month, day, hour, minute, second);
        const long long amount = static_cast<long long>(next() % 2000000000000ULL) - 1000000000000LL;
        row.price16 = SybaseMoneyText(amount);
        std::snprintf(text, sizeof text, "%s%lld.%04lld", amount < 0 ? "-" : "", std::llabs(amount) / 10000,
                      std::llabs(amount) % 10000);
        row.price_text = text;
    }
    return rows;
}

std::string Fixture(const std::vector<SRowValues>& rows) {
    std::string text = "exact " + Query() + "\nresult\n";
    for (const int column : Chosen()) {
        text += std::string("column ") + kColumns[column].name + " " + kColumns[column].type + "\n";
    }
    for (const SRowValues& row : rows) {
        const std::string cells[] = {std::to_string(row.id), row.name, row.ratio_text, row.born_text, row.price_text};
        text += "row";
        for (const int column : Chosen()) {
            text += " " + cells[column];
        }
        text += "\n";
    }
    return text;
}

// The same cells as the back end stores them.
void BuildDirect(SDBDataSet& set, int rows, const std::vector<SRowValues>& values) {
    set.Clear();
    for (const int column : Chosen()) {
        set.AddColumn(kColumns[column].kind, CStringFromUtf8(kColumns[column].name).GetString());
    }
    for (int row = 0; row < rows; ++row) {
        const SRowValues& value = values[static_cast<std::size_t>(row % kDistinctRows)];
        set.AddRow();
        for (int index = 0; index < static_cast<int>(Chosen().size()); ++index) {
            switch (Chosen()[static_cast<std::size_t>(index)]) {
            case 0:
                set.SetInt(row, index, value.id);
                break;
            case 1:
                set.SetTextN(row, index, value.name16.c_str(), static_cast<int>(value.name16.size()) + 1);
                break;
            case 2:
                set.SetDouble(row, index, value.ratio);
                break;
            case 3:
                set.SetDateTime(row, index, value.born);
                break;
            default:
                set.SetText(row, index, value.price16.GetString());
                break;
            }
        }
    }
}

// A client program's own loop on the library the back end loaded.
class CPlainClient {
public:
    explicit CPlainClient(CSybaseClient& client) : m_client(client), m_api(client.Api()) {
    }
    CPlainClient(const CPlainClient&) = delete;
    CPlainClient& operator=(const CPlainClient&) = delete;
    ~CPlainClient() {
        if (m_command != nullptr) {
            Wait(m_api.ct_cancel(m_connection, nullptr, CS_CANCEL_ALL));
            m_api.ct_cmd_drop(m_command);
        }
        if (m_connection != nullptr) {
            Wait(m_api.ct_close(m_connection, CS_UNUSED));
            m_api.ct_con_drop(m_connection);
        }
    }

    bool Connect() {
        if (m_api.ct_con_alloc(m_client.Context(), &m_connection) != CS_SUCCEED) {
            return false;
        }
        char user[] = "sa";
        char password[] = "secret";
        CS_INT netio = CS_DEFER_IO;
        m_api.ct_con_props(m_connection, CS_SET, CS_USERNAME, user, CS_NULLTERM, nullptr);
        m_api.ct_con_props(m_connection, CS_SET, CS_PASSWORD, password, CS_NULLTERM, nullptr);
        m_api.ct_con_props(m_connection, CS_SET, CS_NETIO, &netio, CS_UNUSED, nullptr);
        char server[] = "FAKE";
        return Wait(m_api.ct_connect(m_connection, server, CS_NULLTERM)) == CS_SUCCEED &&
               m_api.ct_cmd_alloc(m_connection, &m_command) == CS_SUCCEED;
    }

    // Runs the query with the back end's binds: the rows seen, -1 on a
    // failure. `touched` sums a byte of every value.
    long long Run(unsigned long long& touched) {
        std::string query = Query();
        if (m_api.ct_command(m_command, CS_LANG_CMD, query.data(), CS_NULLTERM, CS_UNUSED) != CS_SUCCEED ||
            Wait(m_api.ct_send(m_command)) != CS_SUCCEED) {
            return -1;
        }
        CS_INT type = 0;
        if (Wait(m_api.ct_results(m_command, &type)) != CS_SUCCEED || type != CS_ROW_RESULT) {
            return -1;
        }
        // As SybOC_Connection binds: INT, UNICHAR null-terminated into 4,096
        // bytes, FLOAT, DATETIME, MONEY.
        const auto columns = static_cast<CS_INT>(Chosen().size());
        for (CS_INT item = 1; item <= columns; ++item) {
            CS_DATAFMT_NEW format{};
            if (m_api.ct_describe(m_command, item, &format) != CS_SUCCEED) {
                return -1;
            }
            format.datatype = kColumns[Chosen()[static_cast<std::size_t>(item - 1)]].bound;
            format.format = format.datatype == CS_UNICHAR_TYPE ? CS_FMT_NULLTERM : CS_FMT_UNUSED;
            format.maxlength = kBufferBytes;
            if (m_api.ct_bind(m_command, item, &format, m_buffers[item - 1], &m_copied[item - 1],
                              &m_indicators[item - 1]) != CS_SUCCEED) {
                return -1;
            }
        }
        long long seen = 0;
        for (;;) {
            CS_INT rows_read = 0;
            const CS_RETCODE fetched = Wait(m_api.ct_fetch(m_command, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows_read));
            if (fetched == CS_END_DATA) {
                break;
            }
            if (fetched != CS_SUCCEED) {
                return -1;
            }
            for (std::size_t column = 0; column < Chosen().size(); ++column) {
                if (m_indicators[column] != -1) {
                    touched += m_buffers[column][0];
                }
            }
            ++seen;
        }
        while (Wait(m_api.ct_results(m_command, &type)) == CS_SUCCEED) {
        }
        return seen;
    }

private:
    static constexpr int kBufferBytes = 4096;

    CS_RETCODE Wait(CS_RETCODE code) {
        if (code != CS_PENDING) {
            return code;
        }
        for (;;) {
            CS_CONNECTION* done_connection = nullptr;
            CS_COMMAND* done_command = nullptr;
            CS_INT id = 0;
            CS_INT status = CS_FAIL;
            const CS_RETCODE polled =
                m_api.ct_poll(nullptr, m_connection, 50, &done_connection, &done_command, &id, &status);
            if (polled == CS_SUCCEED) {
                return status;
            }
            if (polled != CS_TIMED_OUT) {
                return CS_FAIL;
            }
        }
    }

    CSybaseClient& m_client;
    const SCtEntryPoints& m_api;
    CS_CONNECTION* m_connection = nullptr;
    CS_COMMAND* m_command = nullptr;
    alignas(8) unsigned char m_buffers[5][kBufferBytes] = {};
    CS_INT m_copied[5] = {};
    CS_SMALLINT m_indicators[5] = {};
};

template <typename T> T* Resolve(KDynamicLibrary& library, const char* name) {
    return reinterpret_cast<T*>(library.GetSymbol(name));
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string names = argc > 3 ? argv[3] : "id,name,ratio,born,price";
    for (std::size_t start = 0; start <= names.size();) {
        const std::size_t comma = std::min(names.find(',', start), names.size());
        const std::string name = names.substr(start, comma - start);
        const auto found = std::find_if(std::begin(kColumns), std::end(kColumns),
                                        [&](const SColumnSpec& spec) { return name == spec.name; });
        if (found == std::end(kColumns)) {
            std::fprintf(stderr, "no column '%s' (id, name, ratio, born, price)\n", name.c_str());
            return 1;
        }
        Chosen().push_back(static_cast<int>(found - std::begin(kColumns)));
        start = comma + 1;
    }
    const std::string folder = TW_FAKE_CTLIB_DIR;

    KDynamicLibrary fake;
    if (!fake.Open(folder + "/libsybct64.so")) {
        std::fprintf(stderr, "the fake client library does not load from %s\n", folder.c_str());
        return 1;
    }
    auto* reset = Resolve<FnFakeCtReset>(fake, kFakeCtReset);
    auto* script = Resolve<FnFakeCtScript>(fake, kFakeCtScript);
    auto* repeat_rows = Resolve<FnFakeCtRepeatRows>(fake, kFakeCtRepeatRows);
    auto* set_quiet = Resolve<FnFakeCtSetQuiet>(fake, kFakeCtSetQuiet);
    auto* text = Resolve<FnFakeCtText>(fake, kFakeCtText);
    if (reset == nullptr || script == nullptr || repeat_rows == nullptr || set_quiet == nullptr || text == nullptr) {
        std::fprintf(stderr, "the fake client library lacks its controls\n");
        return 1;
    }
    reset();
    const std::vector<SRowValues> values = MakeRows();
    const std::string fault = script(Fixture(values).c_str());
    if (!fault.empty()) {
        std::fprintf(stderr, "the fixture does not parse: %s\n", fault.c_str());
        return 1;
    }
    repeat_rows(Query().c_str(), rows);
    set_quiet(1);

    CSybaseClient client({CStringFromUtf8(folder)}, false);
    SybOC_Connection command(client, DBMS_SYBASE_ASE);
    CString password(u"secret");
    if (!command.Connect(u"FAKE", nullptr, u"sa", password, nullptr, nullptr)) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }
    CPlainClient plain(client);
    if (!plain.Connect()) {
        std::fprintf(stderr, "the plain client loop could not connect\n");
        return 1;
    }
    const CString query = CStringFromUtf8(Query());

    double best_backend = 1e300;
    double best_direct = 1e300;
    double best_walk = 1e300;
    double best_loop = 1e300;
    unsigned long long touched = 0;
    bool same = true;
    for (int run = 0; run < runs; ++run) {
        {
            SDBDataSet set;
            const Clock::time_point start = Clock::now();
            const bool fetched = command.Execute(query.GetString(), 0) && command.Fetch(set, 0, 0);
            const double seconds = Seconds(start);
            if (!fetched || set.GetRowCount() != rows) {
                std::fprintf(stderr, "the back end fetched %d of %d rows\n", set.GetRowCount(), rows);
                return 1;
            }
            best_backend = std::min(best_backend, seconds);
            if (run == 0) {
                SDBDataSet direct;
                BuildDirect(direct, std::min(rows, kDistinctRows), values);
                for (int row = 0; row < direct.GetRowCount() && same; ++row) {
                    for (int column = 0; column < static_cast<int>(Chosen().size()); ++column) {
                        if (CString(set.GetValueText(row, column)) != CString(direct.GetValueText(row, column))) {
                            std::fprintf(stderr, "row %d column %d differs: %s / %s\n", row, column,
                                         Utf16ToUtf8(set.GetValueText(row, column)).c_str(),
                                         Utf16ToUtf8(direct.GetValueText(row, column)).c_str());
                            same = false;
                            break;
                        }
                    }
                }
            }
        }
        {
            SDBDataSet set;
            const Clock::time_point start = Clock::now();
            BuildDirect(set, rows, values);
            best_direct = std::min(best_direct, Seconds(start));
        }
        {
            const Clock::time_point start = Clock::now();
            int walked = 0;
            if (command.Execute(query.GetString(), 0)) {
                while (command.FetchRow(true)) {
                    ++walked;
                }
            }
            command.CloseCursor();
            best_walk = std::min(best_walk, Seconds(start));
            if (walked != rows) {
                std::fprintf(stderr, "the row walk saw %d of %d rows\n", walked, rows);
                return 1;
            }
        }
        {
            const Clock::time_point start = Clock::now();
            const long long seen = plain.Run(touched);
            best_loop = std::min(best_loop, Seconds(start));
            if (seen != rows) {
                std::fprintf(stderr, "the plain client loop saw %lld of %d rows\n", seen, rows);
                return 1;
            }
        }
    }
    command.Disconnect(true);
    const std::string problems = text("problems");
    if (!problems.empty()) {
        std::fprintf(stderr, "the fake saw broken rules:\n%s", problems.c_str());
    }

    std::printf("sybase_fetch_bench: %d rows of %s (best of %d)\n", rows, names.c_str(), runs);
    std::printf("  back end (fake client)  %8.3f s  %7.1f ns/row\n", best_backend, best_backend * 1e9 / rows);
    std::printf("  direct build            %8.3f s  %7.1f ns/row\n", best_direct, best_direct * 1e9 / rows);
    std::printf("  rows walked, not stored %8.3f s  %7.1f ns/row\n", best_walk, best_walk * 1e9 / rows);
    std::printf("  ratio back end / direct %8.2fx (goal: within 2x)\n", best_backend / best_direct);
    std::printf("  plain client loop       %8.3f s  %7.1f ns/row  (touched %llu)\n", best_loop, best_loop * 1e9 / rows,
                touched % 1000);
    std::printf("  back end - loop         %8.3f s  %7.1f ns/row  beside direct build %.1f ns/row\n",
                best_backend - best_loop, (best_backend - best_loop) * 1e9 / rows, best_direct * 1e9 / rows);
    std::printf("  ratio back end / (loop + direct) %5.2fx\n", best_backend / (best_loop + best_direct));
    std::printf("  values %s\n", same ? "match the direct build" : "DIFFER from the direct build");
    return same && problems.empty() ? 0 : 1;
}
