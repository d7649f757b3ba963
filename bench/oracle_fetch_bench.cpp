// Oracle fetch benchmark: 1,000,000 rows of NUMBER(10), VARCHAR2(40),
// BINARY_DOUBLE and DATE fetched into a result set through the Oracle back
// end (COracleCommand: describe, array defines, an OCIStmtFetch per array
// of rows, each cell stored), served from memory by the fake client library
// (tests/support/fake_oci/, its common variant, loaded as the back end loads
// a client: from the Oracle home). Beside it, in the same run, the same
// values stored into a result set of the same column types directly (the
// result-set benchmark's loop: AddRow and one setter per cell), so the ratio
// is the back end's own cost per row over the storage's.
//
// The fake serves 4,096 distinct rows in turn (FakeOciRepeatRows), each cell
// converted into its define's type once and copied from then on, so what it
// adds is a lock, a handle check and a look-up of the defines per call and
// a copy per cell (and it keeps no call log: FakeOciSetQuiet): counted in
// the back end's figure, it makes that figure an upper bound.
//
// A third figure walks the same rows through the back end's row getter
// (FetchRow) storing nothing: the fetch calls and the fake's serving alone.
//
// The peer: a plain client loop on the same library, in a session of its
// own, with the statement and the defines the back end makes (asked of it:
// the same external types, buffer sizes and rows per fetch call), fetching
// until the end and touching a byte of each value, storing nothing. What
// that costs is the client's (here the fake's); the back end's own cost is
// what it takes beyond the loop, set beside the direct build.
//
// Run by hand: oracle_fetch_bench [rows] [runs]. Timings are the best of the
// runs (default 3), the loops taking turns.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/oracle/oracle_command.h"
#include "dbaccess/oracle/oracle_env.h"
#include "platform/core/dynamic_library.h"
#include "platform/core/text_convert.h"
#include "tests/support/fake_oci/fake_oci_control.h"

#ifndef TW_FAKE_OCI_COMMON
#error "TW_FAKE_OCI_COMMON names the fake client's folder; bench/CMakeLists.txt defines it"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRows = 1000000;
constexpr int kDistinctRows = 4096;
constexpr const char16_t* kQuery = u"SELECT id, name, ratio, born FROM bench_rows";

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One distinct row: the texts as the fake is given them, and the values a
// direct build stores.
struct SRowValues {
    std::string id;
    std::string name;
    std::string ratio;
    std::string born;
    std::u16string id16;
    std::u16string name16;
    double ratio_value = 0;
    SDateTime born_value;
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
        row.id = std::to_string(1000000000 + static_cast<int>(r % 1000000000));
        const int length = 8 + static_cast<int>((r >> 30) % 33);
        for (int pos = 0; pos < length; ++pos) {
            row.name += kLetters[next() % 63];
        }
        row.ratio_value = static_cast<double>(static_cast<int>((r >> 11) % 2000000) - 1000000) / 64.0;
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", row.ratio_value);
        row.ratio = text;
        const unsigned year = 1990 + (r >> 20) % 35;
        const unsigned month = 1 + (r >> 26) % 12;
        const unsigned day = 1 + (r >> 30) % 28;
        const unsigned hour = (r >> 35) % 24;
        const unsigned minute = (r >> 40) % 60;
        const unsigned second = (r >> 46) % 60;
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute, second);
        row.born = text;
        row.born_value = SDateTime::Make(year, month, day, hour, minute, second);
        row.id16 = Utf8ToUtf16(row.id);
        row.name16 = Utf8ToUtf16(row.name);
    }
    return rows;
}

// The same cells as the back end stores them: NUMBER(10) as its text, the
// VARCHAR2 as text, BINARY_DOUBLE as a double, DATE as a date-time.
void BuildDirect(SDBDataSet& set, int rows, const std::vector<SRowValues>& values) {
    set.Clear();
    set.AddColumn(DSV_TEXT, u"ID");
    set.AddColumn(DSV_TEXT, u"NAME");
    set.AddColumn(DSV_DOUBLE, u"RATIO");
    set.AddColumn(DSV_DATETIME, u"BORN");
    for (int row = 0; row < rows; ++row) {
        const SRowValues& value = values[static_cast<std::size_t>(row % kDistinctRows)];
        set.AddRow();
        // Back ends hand over the length plus the terminator.
        set.SetTextN(row, 0, value.id16.c_str(), static_cast<int>(value.id16.size()) + 1);
        set.SetTextN(row, 1, value.name16.c_str(), static_cast<int>(value.name16.size()) + 1);
        set.SetDouble(row, 2, value.ratio_value);
        set.SetDateTime(row, 3, value.born_value);
    }
}

// The defines of the back end's statement, as it reports them.
struct SDefineShape {
    oci::ub2 type = 0;
    std::int32_t bytes = 0;
};

const oci::OraText* Ora(const CString& text) {
    return reinterpret_cast<const oci::OraText*>(text.GetString());
}

oci::ub4 Bytes(const CString& text) {
    return static_cast<oci::ub4>(text.GetLength()) * 2;
}

// A client program's own fetch loop: a session, the statement, one array
// define per column, fetch calls until the data ends.
class CPlainClient {
public:
    explicit CPlainClient(COracleEnv& env) : m_env(env), m_api(env.Api()) {
    }
    CPlainClient(const CPlainClient&) = delete;
    CPlainClient& operator=(const CPlainClient&) = delete;

    ~CPlainClient() {
        if (m_statement != nullptr) {
            m_api.OCIHandleFree(m_statement, oci::OCI_HTYPE_STMT);
        }
        if (m_begun) {
            m_api.OCISessionEnd(m_service, m_error, m_session, oci::OCI_DEFAULT);
        }
        if (m_attached) {
            m_api.OCIServerDetach(m_server, m_error, oci::OCI_DEFAULT);
        }
        for (auto [handle, type] : {std::pair<void*, oci::ub4>{m_session, oci::OCI_HTYPE_SESSION},
                                    {m_service, oci::OCI_HTYPE_SVCCTX},
                                    {m_error, oci::OCI_HTYPE_ERROR},
                                    {m_server, oci::OCI_HTYPE_SERVER}}) {
            if (handle != nullptr) {
                m_api.OCIHandleFree(handle, type);
            }
        }
    }

    bool Connect(const CString& link, const CString& user, const CString& password) {
        oci::OCIEnv* env = m_env.GetEnvironment();
        if (env == nullptr || !Allocate(env, m_server, oci::OCI_HTYPE_SERVER) ||
            !Allocate(env, m_error, oci::OCI_HTYPE_ERROR) || !Allocate(env, m_service, oci::OCI_HTYPE_SVCCTX) ||
            !Allocate(env, m_session, oci::OCI_HTYPE_SESSION) || !Allocate(env, m_statement, oci::OCI_HTYPE_STMT)) {
            return false;
        }
        m_attached = m_api.OCIServerAttach(m_server, m_error, Ora(link), static_cast<oci::sb4>(Bytes(link)),
                                           oci::OCI_DEFAULT) == oci::OCI_SUCCESS;
        if (!m_attached ||
            m_api.OCIAttrSet(m_service, oci::OCI_HTYPE_SVCCTX, m_server, 4, kAttrServer, m_error) != oci::OCI_SUCCESS ||
            m_api.OCIAttrSet(m_session, oci::OCI_HTYPE_SESSION, const_cast<char16_t*>(user.GetString()), Bytes(user),
                             kAttrUsername, m_error) != oci::OCI_SUCCESS ||
            m_api.OCIAttrSet(m_session, oci::OCI_HTYPE_SESSION, const_cast<char16_t*>(password.GetString()),
                             Bytes(password), kAttrPassword, m_error) != oci::OCI_SUCCESS ||
            m_api.OCIAttrSet(m_service, oci::OCI_HTYPE_SVCCTX, m_session, 4, kAttrSession, m_error) !=
                oci::OCI_SUCCESS) {
            return false;
        }
        m_begun =
            m_api.OCISessionBegin(m_service, m_error, m_session, kCredRdbms, oci::OCI_DEFAULT) == oci::OCI_SUCCESS;
        oci::ub4 prefetch = 256;
        return m_begun && m_api.OCIAttrSet(m_statement, oci::OCI_HTYPE_STMT, &prefetch, 4, kAttrPrefetchRows,
                                           m_error) == oci::OCI_SUCCESS;
    }

    // Runs `query` with `defines`, `array_rows` rows a call: the rows seen,
    // -1 on a failure. `touched` sums a byte of every value.
    long long Run(const CString& query, const std::vector<SDefineShape>& defines, oci::ub4 array_rows,
                  unsigned long long& touched) {
        if (m_api.OCIStmtPrepare(m_statement, m_error, Ora(query), Bytes(query), kNativeSyntax, oci::OCI_DEFAULT) !=
                oci::OCI_SUCCESS ||
            m_api.OCIStmtExecute(m_service, m_statement, m_error, 0, 0, nullptr, nullptr, oci::OCI_DEFAULT) !=
                oci::OCI_SUCCESS) {
            return -1;
        }
        m_values.resize(defines.size());
        m_indicators.resize(defines.size());
        m_lengths.resize(defines.size());
        for (std::size_t i = 0; i < defines.size(); ++i) {
            m_values[i].assign(static_cast<std::size_t>(defines[i].bytes) * array_rows, 0);
            m_indicators[i].assign(array_rows, -1);
            m_lengths[i].assign(array_rows, 0);
            oci::OCIDefine* define = nullptr;
            if (m_api.OCIDefineByPos(m_statement, &define, m_error, static_cast<oci::ub4>(i + 1), m_values[i].data(),
                                     defines[i].bytes, defines[i].type, m_indicators[i].data(), m_lengths[i].data(),
                                     nullptr, oci::OCI_DEFAULT) != oci::OCI_SUCCESS) {
                return -1;
            }
        }
        long long seen = 0;
        for (;;) {
            const oci::sword status =
                m_env.HasStmtFetch2()
                    ? m_api.OCIStmtFetch2(m_statement, m_error, array_rows, 0, 0, oci::OCI_DEFAULT)
                    : m_api.OCIStmtFetch(m_statement, m_error, array_rows, kFetchNext, oci::OCI_DEFAULT);
            if (status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO && status != oci::OCI_NO_DATA) {
                return -1;
            }
            oci::ub4 rows = 0;
            if (m_api.OCIAttrGet(m_statement, oci::OCI_HTYPE_STMT, &rows, nullptr, kAttrRowsFetched, m_error) !=
                oci::OCI_SUCCESS) {
                return -1;
            }
            for (oci::ub4 row = 0; row < rows; ++row) {
                for (std::size_t i = 0; i < defines.size(); ++i) {
                    if (m_indicators[i][row] != -1) {
                        touched += m_values[i][row * static_cast<std::size_t>(defines[i].bytes)];
                    }
                }
            }
            seen += rows;
            if (status == oci::OCI_NO_DATA || rows == 0) {
                return seen;
            }
        }
    }

private:
    static constexpr oci::ub4 kAttrServer = 6;
    static constexpr oci::ub4 kAttrSession = 7;
    static constexpr oci::ub4 kAttrPrefetchRows = 11;
    static constexpr oci::ub4 kAttrUsername = 22;
    static constexpr oci::ub4 kAttrPassword = 23;
    static constexpr oci::ub4 kAttrRowsFetched = 197;
    static constexpr oci::ub4 kCredRdbms = 1;
    static constexpr oci::ub4 kNativeSyntax = 1;
    static constexpr oci::ub2 kFetchNext = 2;

    template <typename T> bool Allocate(oci::OCIEnv* env, T*& handle, oci::ub4 type) {
        void* made = nullptr;
        if (m_api.OCIHandleAlloc(env, &made, type, 0, nullptr) != oci::OCI_SUCCESS || made == nullptr) {
            return false;
        }
        handle = static_cast<T*>(made);
        return true;
    }

    COracleEnv& m_env;
    const SOciEntryPoints& m_api;
    oci::OCIServer* m_server = nullptr;
    oci::OCIError* m_error = nullptr;
    oci::OCISvcCtx* m_service = nullptr;
    oci::OCISession* m_session = nullptr;
    oci::OCIStmt* m_statement = nullptr;
    bool m_attached = false;
    bool m_begun = false;
    std::vector<std::vector<unsigned char>> m_values;
    std::vector<std::vector<oci::sb2>> m_indicators;
    std::vector<std::vector<oci::ub2>> m_lengths;
};

template <typename T> T* Resolve(KDynamicLibrary& library, const char* name) {
    return reinterpret_cast<T*>(library.GetSymbol(name));
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string folder = TW_FAKE_OCI_COMMON;

    KDynamicLibrary fake;
    if (!fake.Open(folder + "/libclntsh.so")) {
        std::fprintf(stderr, "the fake client library does not load from %s\n", folder.c_str());
        return 1;
    }
    auto* reset = Resolve<FnFakeOciReset>(fake, kFakeOciReset);
    auto* add_statement = Resolve<FnFakeOciAddStatement>(fake, kFakeOciAddStatement);
    auto* add_column = Resolve<FnFakeOciAddColumn>(fake, kFakeOciAddColumn);
    auto* add_row = Resolve<FnFakeOciAddRow>(fake, kFakeOciAddRow);
    auto* repeat_rows = Resolve<FnFakeOciRepeatRows>(fake, kFakeOciRepeatRows);
    auto* text = Resolve<FnFakeOciText>(fake, kFakeOciText);
    auto* set_quiet = Resolve<FnFakeOciSetQuiet>(fake, kFakeOciSetQuiet);
    if (reset == nullptr || add_statement == nullptr || add_column == nullptr || add_row == nullptr ||
        repeat_rows == nullptr || text == nullptr || set_quiet == nullptr) {
        std::fprintf(stderr, "the fake client library lacks its controls\n");
        return 1;
    }
    reset();
    const std::vector<SRowValues> values = MakeRows();
    const int query = add_statement(Utf16ToUtf8(kQuery).c_str(), 1);
    add_column(query, "ID", 2, 22, 10, 0, nullptr);
    add_column(query, "NAME", 1, 40, 0, 0, nullptr);
    add_column(query, "RATIO", 101, 8, 0, 0, nullptr);
    add_column(query, "BORN", 12, 7, 0, 0, nullptr);
    for (const SRowValues& row : values) {
        const char* cells[] = {row.id.c_str(), row.name.c_str(), row.ratio.c_str(), row.born.c_str()};
        add_row(query, cells);
    }
    repeat_rows(query, rows);
    set_quiet(1);

    COracleEnv env;
    COracleCommand command(env, CStringFromUtf8(folder));
    CString password(u"tiger");
    if (!command.Connect(u"orcl", nullptr, u"scott", password, nullptr, nullptr)) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }

    // The back end's defines for the statement, for the plain loop.
    std::vector<SDefineShape> defines;
    oci::ub4 array_rows = 0;
    if (command.Execute(kQuery, 0)) {
        array_rows = command.GetFetchArrayRows();
        SDefineShape shape;
        while (command.GetColumnDefine(static_cast<int>(defines.size()), shape.type, shape.bytes)) {
            defines.push_back(shape);
        }
    }
    command.CloseCursor();
    CPlainClient plain(env);
    if (defines.size() != 4 || array_rows == 0 || !plain.Connect(MakeOracleConnectText(u"orcl"), u"scott", password)) {
        std::fprintf(stderr, "the plain client loop could not be set up\n");
        return 1;
    }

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
            const bool fetched = command.Execute(kQuery, 0) && command.Fetch(set, 0, 0);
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
                    for (int column = 0; column < 4; ++column) {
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
            // The rows walked through the back end's row getter, nothing
            // stored: the fetch calls, the fake's serving and the texts'
            // lengths, without the result set.
            const Clock::time_point start = Clock::now();
            int walked = 0;
            if (command.Execute(kQuery, 0)) {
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
            const long long seen = plain.Run(CString(kQuery), defines, array_rows, touched);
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

    std::printf("oracle_fetch_bench: %d rows of NUMBER(10), VARCHAR2(40), BINARY_DOUBLE, DATE (best of %d)\n", rows,
                runs);
    std::printf("  back end (fake client)  %8.3f s  %7.1f ns/row\n", best_backend, best_backend * 1e9 / rows);
    std::printf("  direct build            %8.3f s  %7.1f ns/row\n", best_direct, best_direct * 1e9 / rows);
    std::printf("  rows walked, not stored %8.3f s  %7.1f ns/row\n", best_walk, best_walk * 1e9 / rows);
    std::printf("  ratio back end / direct %8.2fx (goal: within 2x)\n", best_backend / best_direct);
    std::printf("  plain client loop       %8.3f s  %7.1f ns/row  (%u rows a call; touched %llu)\n", best_loop,
                best_loop * 1e9 / rows, array_rows, touched % 1000);
    std::printf("  back end - loop         %8.3f s  %7.1f ns/row  beside direct build %.1f ns/row\n",
                best_backend - best_loop, (best_backend - best_loop) * 1e9 / rows, best_direct * 1e9 / rows);
    std::printf("  ratio back end / (loop + direct) %5.2fx\n", best_backend / (best_loop + best_direct));
    std::printf("  values %s\n", same ? "match the direct build" : "DIFFER from the direct build");
    return same && problems.empty() ? 0 : 1;
}
