// Object script benchmark: a schema of 2,000 tables (10 columns, a primary
// key, a foreign key to the table before and an index each) on PostgreSQL
// and MariaDB, and the two things the object tree does with it:
//
//   1. Loading the object cache: the dialect (CPostgreSqlScriptor, DBMS type
//      11; CMySqlScriptor, type 5) opens a session as the connection
//      handler's worker does (Connect, DetectServerVersion, InitSession with
//      the types' default connection options, SetCurrentDatabase) and runs
//      LoadObjectCache for the schema. Its peer is the server's client
//      listing the same tables: psql -X -At -c "\dt schema.*"; on MariaDB
//      the cache is loaded twice, with the row counts (and dates) of the
//      types' default options beside mariadb -B -e "SHOW TABLE STATUS FROM
//      db", which gives them too, and without them beside "SHOW FULL TABLES
//      FROM db": for the counts the server opens every table, which costs
//      the most once the schema has more tables than its table cache holds.
//      The client's time is its whole process (start, connect, query), so
//      the ratio compares it with the back end's connect plus the cache
//      load; the cache load alone and each side's fixed cost (the ODBC
//      connect; the client running SELECT 1) are printed beside it.
//   2. Scripting every table: BuildObjectScript with the program's default
//      script options (drop, terminator, owner, physical options, with the
//      CREATE part) for each of the tables in the cache, on that session.
//      Its peer is the server's dump tool writing the schema's definitions:
//      pg_dump -s -n schema and mariadb-dump --no-data db, written to a file.
//      The ratio compares the scripts alone with the dump tool's whole
//      process; the same with the connect and the cache load added is
//      printed beside it. Statements per table counts every Execute the
//      dialect sent through the command while it scripted (a command that
//      counts its calls, derived from the ODBC back end's, used here only).
//
// Each round runs the back end's work in a child process of its own (a fresh
// process, as the clients are), then the listing, the client's SELECT 1 and
// the dump tool; the figures are the medians of the rounds (3 by default). A
// table that the dialect could not script counts as failed and the first
// round prints the first such table's messages; the bytes written are those
// of the scripts that came back.
//
// The servers are throw-away ones started here with tests/support/*_server.sh
// (from the source tree this was built from, or $TW_SOURCE_DIR) in a temporary
// folder, and stopped at the end; a server that cannot start, and a client
// or dump tool that is not installed, are skipped with a message. The schema
// is loaded through the server's own client from one generated script.
//
// Run by hand: script_gen_bench [tables] [kinds] [--runs=N] [--verbose]
// [--options=N], kinds a comma list of pg and mariadb (both by default).
// --options gives the session other connection options than the types'
// default (0x8000: MySQL table scripts from SHOW CREATE TABLE). --verbose prints
// the first table's script, the dump tool's first table, and the
// dialect's statements of the cache load and of the scripts by their time.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "bench/bench_servers.h"
#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dialects/mysql/dialect_mysql.h"
#include "dialects/object_script.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/sql_scriptor.h"
#include "platform/core/text_convert.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultTables = 2000;
constexpr int kDefaultRuns = 3;
constexpr double kMs = 1000.0;
constexpr const char* kSchema = "gen_bench";
constexpr double kCacheGoal = 1.5;
constexpr double kScriptGoal = 3.0;
constexpr int kDumpSampleLines = 20;
constexpr std::size_t kStatementKinds = 6;

// The MySQL and PostgreSQL types' default "ConnectionOptions": row counts
// are loaded with the object list.
constexpr std::int32_t kDefaultConnectionOptions = static_cast<std::int32_t>(EXEC_DISPLAY_ROW_COUNT);

// The program's default "Scripting" options (IncludeDrop, IncludeDropProc,
// IncludeAlterProc, IncludeOwner, IncludePhysicalProps), with the CREATE
// part a table script asks for.
constexpr DWORD kDefaultScriptFlags = SCRIPT_CREATE | SCRIPT_DROP | SCRIPT_TERMINATOR | SCRIPT_DROP_BEFORE_CREATE |
                                      SCRIPT_ALTER | SCRIPT_WITH_OWNER | SCRIPT_PHYSICAL;
constexpr DWORD kDefaultLayoutFlags = 0;

// The ODBC back end's command, counting the statements and control requests
// the dialect sends through it. It also times each statement, from its
// Execute to the next one or the end of the phase (so that the reading of its
// rows counts, whether the driver fetched them at Execute or later), summed
// by the statement's first line without digits: the per-table queries of
// one kind fall together.
class CCountingCommand final : public CODBCDynamic {
public:
    using CODBCDynamic::CODBCDynamic;

    bool Execute(const char16_t* text, int flags) override {
        ++m_executes;
        EndStatement();
        m_current_key = StatementKey(text);
        m_current_start = Clock::now();
        return CODBCDynamic::Execute(text, flags);
    }

    const char16_t* Control(int code, int option, const char16_t* text1, const char16_t* text2,
                            const char16_t* text3) override {
        ++m_controls;
        return CODBCDynamic::Control(code, option, text1, text2, text3);
    }

    long Executes() const {
        return m_executes;
    }
    long Controls() const {
        return m_controls;
    }

    // Starts a new phase: the statement times gathered so far are dropped.
    void StartPhase() {
        EndStatement();
        m_times.clear();
    }

    // The statement kinds of the phase by their total time, largest first.
    void PrintPhase(const char* title, std::size_t kinds) {
        EndStatement();
        std::vector<std::pair<std::string, SStatementTime>> sorted(m_times.begin(), m_times.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
        std::printf("--- %s: statements by time ---\n", title);
        for (std::size_t kind_idx = 0; kind_idx < std::min(kinds, sorted.size()); ++kind_idx) {
            const SStatementTime& time = sorted[kind_idx].second;
            std::printf("%10.1f ms %6ld x  %s\n", time.seconds * kMs, time.count, sorted[kind_idx].first.c_str());
        }
    }

private:
    struct SStatementTime {
        double seconds = 0.0;
        long count = 0;
    };

    static std::string StatementKey(const char16_t* text) {
        constexpr std::size_t kKeyLength = 100;
        std::string key;
        for (const char16_t* at = text; at != nullptr && *at != u'\0' && *at != u'\n' && key.size() < kKeyLength;
             ++at) {
            if (*at < u'0' || *at > u'9') {
                key += *at < 0x80 ? static_cast<char>(*at) : '?';
            }
        }
        return key;
    }

    void EndStatement() {
        if (m_current_key.empty()) {
            return;
        }
        SStatementTime& time = m_times[m_current_key];
        time.seconds += std::chrono::duration<double>(Clock::now() - m_current_start).count();
        ++time.count;
        m_current_key.clear();
    }

    long m_executes = 0;
    long m_controls = 0;
    std::string m_current_key;
    Clock::time_point m_current_start;
    std::map<std::string, SStatementTime> m_times;
};

// One round of the back end, measured in a child and sent back whole through
// a pipe (plain data only).
struct SBackendRun {
    bool ok = false;
    double connect_s = 0.0;
    double cache_s = 0.0;
    double scripts_s = 0.0;
    long cache_objects = 0;  // every cached object, system ones included
    long cache_tables = 0;   // tables of the schema in the cache
    long cache_executes = 0; // statements the cache load sent
    long scripted = 0;
    long failed = 0;
    long script_bytes = 0; // UTF-8 bytes of the scripts that came back
    long script_executes = 0;
    long script_controls = 0;
};

// One run of a peer program: wall time, exit status, and the lines and
// bytes it wrote.
struct SPeerRun {
    bool ok = false;
    double seconds = 0.0;
    long lines = 0;
    long bytes = 0;
};

std::string TableName(int table_no) {
    char name[32];
    std::snprintf(name, sizeof name, "gt_%04d", table_no);
    return name;
}

// The schema as one script for the server's client. Each table references
// the one before it (the first one itself), so every table has a foreign
// key; the index is on two columns. PostgreSQL runs it statement by
// statement: one transaction would hold more locks than the server has
// slots for.
std::string SchemaScript(const std::string& kind, int tables) {
    std::ostringstream sql;
    const bool pg = kind == "pg";
    const std::string prefix = pg ? std::string(kSchema) + "." : std::string();
    if (pg) {
        sql << "DROP SCHEMA IF EXISTS " << kSchema << " CASCADE;\nCREATE SCHEMA " << kSchema << ";\n";
    } else {
        sql << "DROP DATABASE IF EXISTS " << kSchema << ";\nCREATE DATABASE " << kSchema
            << " CHARACTER SET utf8mb4;\nUSE " << kSchema << ";\n";
    }
    for (int table_no = 1; table_no <= tables; ++table_no) {
        const std::string name = TableName(table_no);
        const std::string parent = TableName(std::max(1, table_no - 1));
        sql << "CREATE TABLE " << prefix << name << " (\n"
            << "  id INTEGER NOT NULL,\n"
            << "  parent_id INTEGER,\n"
            << "  name VARCHAR(40) NOT NULL,\n"
            << "  code CHAR(8),\n"
            << "  amount DECIMAL(12,2) DEFAULT 0,\n"
            << (pg ? "  ratio DOUBLE PRECISION,\n" : "  ratio DOUBLE,\n")
            << (pg ? "  created TIMESTAMP DEFAULT now(),\n" : "  created DATETIME DEFAULT CURRENT_TIMESTAMP,\n")
            << (pg ? "  active BOOLEAN DEFAULT true,\n" : "  active TINYINT(1) DEFAULT 1,\n") << "  note TEXT,\n"
            << "  qty SMALLINT,\n"
            << "  CONSTRAINT pk_" << name << " PRIMARY KEY (id),\n"
            << "  CONSTRAINT fk_" << name << "_parent FOREIGN KEY (parent_id) REFERENCES " << prefix << parent
            << " (id)\n"
            << (pg ? ");\n" : ") ENGINE=InnoDB;\n");
        sql << "CREATE INDEX ix_" << name << "_name ON " << prefix << name << " (name, code);\n";
    }
    if (pg) {
        sql << "ANALYZE;\n";
    }
    return sql.str();
}

std::vector<std::string> ClientArgs(const SServer& server, const std::vector<std::string>& tail) {
    std::vector<std::string> args;
    if (server.kind == "pg") {
        args = {server.Get("CLIENT"), "-X", "-h", server.Get("HOST"), "-p", server.Get("PORT"), "-U",
                server.Get("USER")};
    } else {
        args = {server.Get("CLIENT"), "--no-defaults", "-h", server.Get("HOST"), "-P", server.Get("PORT"), "-u",
                server.Get("USER")};
    }
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

std::vector<std::string> PasswordEnv(const SServer& server) {
    return {(server.kind == "pg" ? "PGPASSWORD=" : "MYSQL_PWD=") + server.Get("PASSWORD")};
}

bool LoadSchema(const SServer& server, const std::string& root, int tables) {
    const std::string path = root + "/" + server.kind + "_schema.sql";
    std::ofstream(path) << SchemaScript(server.kind, tables);
    if (server.kind == "pg") {
        return RunCommand(ClientArgs(server, {"-q", "-v", "ON_ERROR_STOP=1", "-f", path, server.Get("DATABASE")}),
                          PasswordEnv(server)) == 0;
    }
    return RunCommand(ClientArgs(server, {server.Get("DATABASE")}), PasswordEnv(server), {.stdin_path = path}) == 0;
}

// The dump tool beside the server's client (the same version), else the
// first one on the path.
std::string DumpTool(const SServer& server) {
    const std::filesystem::path bin = std::filesystem::path(server.Get("CLIENT")).parent_path();
    const std::vector<std::string> names = server.kind == "pg" ? std::vector<std::string>{"pg_dump"}
                                                               : std::vector<std::string>{"mariadb-dump", "mysqldump"};
    for (const std::string& name : names) {
        const std::filesystem::path beside = bin / name;
        if (access(beside.c_str(), X_OK) == 0) {
            return beside.string();
        }
    }
    for (const std::string& name : names) {
        if (RunCommand({name, "--version"}, {}, {.quiet = true}) == 0) {
            return name;
        }
    }
    return std::string();
}

// The client's listing of the schema's tables. MariaDB's SHOW FULL TABLES
// gives names and types only; SHOW TABLE STATUS gives the row counts and
// dates too, for which the server opens every table as the dialect's list
// with row counts makes it do.
std::vector<std::string> ListingArgs(const SServer& server, bool row_counts) {
    if (server.kind == "pg") {
        return ClientArgs(server, {"-At", "-c", std::string("\\dt ") + kSchema + ".*", server.Get("DATABASE")});
    }
    return ClientArgs(
        server, {"-B", "-e", std::string(row_counts ? "SHOW TABLE STATUS FROM " : "SHOW FULL TABLES FROM ") + kSchema});
}

std::string ListingName(const SServer& server, bool row_counts) {
    if (server.kind == "pg") {
        return "psql \\dt";
    }
    return row_counts ? "SHOW TABLE STATUS" : "SHOW FULL TABLES";
}

std::vector<std::string> SelectOneArgs(const SServer& server) {
    if (server.kind == "pg") {
        return ClientArgs(server, {"-At", "-c", "SELECT 1", server.Get("DATABASE")});
    }
    return ClientArgs(server, {"-B", "-e", "SELECT 1"});
}

std::vector<std::string> DumpArgs(const SServer& server, const std::string& tool) {
    if (server.kind == "pg") {
        return {tool,
                "-s",
                "-n",
                kSchema,
                "-h",
                server.Get("HOST"),
                "-p",
                server.Get("PORT"),
                "-U",
                server.Get("USER"),
                server.Get("DATABASE")};
    }
    return {tool, "--no-defaults",    "--no-data", "-h", server.Get("HOST"), "-P", server.Get("PORT"),
            "-u", server.Get("USER"), kSchema};
}

// Counts the lines and bytes of a file the peer wrote.
void CountOutput(const std::string& path, SPeerRun& run) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        ++run.lines;
        run.bytes += static_cast<long>(line.size()) + 1;
    }
}

SPeerRun RunPeer(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& output_path) {
    SPeerRun run;
    const Clock::time_point start = Clock::now();
    run.ok = RunCommand(args, env, {.stdout_path = output_path}) == 0;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    CountOutput(output_path, run);
    return run;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// One round of the back end: connect and open the session as the handler's
// worker does, load the cache, then (unless `cache_only`) script every table
// of the schema in it.
// The first round tells why the first table that failed did; `verbose`
// prints the first table's script and the statements by time (the child's
// output is flushed before it ends).
SBackendRun RunBackend(const SServer& server, std::int32_t connection_options, bool first_round, bool verbose,
                       bool cache_only) {
    SBackendRun run;
    const bool pg = server.kind == "pg";
    std::unique_ptr<CSQLScriptor> dialect;
    if (pg) {
        dialect = std::make_unique<CPostgreSqlScriptor>();
    } else {
        dialect = std::make_unique<CMySqlScriptor>();
    }
    CCountingCommand command(pg ? DBMS_POSTGRESQL : DBMS_MYSQL,
                             CString(pg ? u"PostgreSQL Unicode;psqlodbcw.so" : u"MariaDB Unicode;libmaodbc.so"));
    const std::u16string host = Utf8ToUtf16(server.Get("HOST") + ":" + server.Get("PORT"));
    const std::u16string database = Utf8ToUtf16(server.Get("DATABASE"));
    const std::u16string user = Utf8ToUtf16(server.Get("USER"));
    const std::u16string schema = Utf8ToUtf16(kSchema);
    CString password(Utf8ToUtf16(server.Get("PASSWORD")));

    const Clock::time_point connect_start = Clock::now();
    std::int32_t session_id = 0;
    if (!command.Connect(host.c_str(), database.c_str(), user.c_str(), password, u"script_gen_bench", u"") ||
        !dialect->DetectServerVersion(&command, u"", user.c_str(), session_id)) {
        std::fprintf(stderr, "%s: connect failed: %s\n", server.kind.c_str(),
                     Utf16ToUtf8(command.GetMessagesText().View()).c_str());
        return run;
    }
    dialect->InitSession(&command, connection_options, u"");
    if (!dialect->SetCurrentDatabase(&command, schema.c_str())) {
        std::fprintf(stderr, "%s: switching to %s failed: %s\n", server.kind.c_str(), kSchema,
                     Utf16ToUtf8(command.GetMessagesText().View()).c_str());
        return run;
    }
    run.connect_s = Seconds(connect_start);

    const long executes_before_cache = command.Executes();
    command.StartPhase();
    const Clock::time_point cache_start = Clock::now();
    SDBDataSet data_set;
    if (!dialect->LoadObjectCache(&command, schema.c_str(), nullptr, data_set, 0)) {
        std::fprintf(stderr, "%s: the object cache did not load: %s\n", server.kind.c_str(),
                     Utf16ToUtf8(command.GetMessagesText().View()).c_str());
        return run;
    }
    run.cache_s = Seconds(cache_start);
    run.cache_executes = command.Executes() - executes_before_cache;
    if (verbose) {
        command.PrintPhase((server.kind + " cache").c_str(), kStatementKinds);
    }

    // The cache does not change while scripts are built, so its entries stay
    // where they are.
    std::vector<const SDbObject*> tables;
    for (const SDbObject& object : dialect->Objects) {
        ++run.cache_objects;
        if (object.GetObjectType() == OBJ_TABLE && !object.IsSystem() &&
            Utf16ToUtf8(object.owner != nullptr ? object.owner : u"") == kSchema) {
            tables.push_back(&object);
        }
    }
    run.cache_objects += static_cast<long>(dialect->MoreObjects.GetCount());
    run.cache_tables = static_cast<long>(tables.size());
    if (cache_only) {
        command.Disconnect(/*final=*/true);
        run.ok = true;
        return run;
    }

    const long executes_before_scripts = command.Executes();
    const long controls_before_scripts = command.Controls();
    std::string first_error;
    command.StartPhase();
    const Clock::time_point scripts_start = Clock::now();
    for (const SDbObject* table : tables) {
        const char16_t* script =
            dialect->BuildObjectScript(&command, *table, data_set, kDefaultScriptFlags, kDefaultLayoutFlags);
        if (script == nullptr) {
            ++run.failed;
            if (first_error.empty()) {
                first_error = Utf16ToUtf8(table->name) + ": " + Utf16ToUtf8(command.GetMessagesText().View());
                if (command.messages.empty()) {
                    first_error += "(the dialect gave no message)";
                }
            }
            continue;
        }
        ++run.scripted;
        const std::string text = Utf16ToUtf8(script);
        run.script_bytes += static_cast<long>(text.size());
        if (verbose && run.scripted == 1) {
            std::printf("--- %s: the script of %s ---\n%s\n---\n", server.kind.c_str(),
                        Utf16ToUtf8(table->name).c_str(), text.c_str());
        }
    }
    run.scripts_s = Seconds(scripts_start);
    run.script_executes = command.Executes() - executes_before_scripts;
    run.script_controls = command.Controls() - controls_before_scripts;
    if (verbose) {
        command.PrintPhase((server.kind + " scripts").c_str(), kStatementKinds);
    }
    if (!first_error.empty() && first_round) {
        std::printf("%s: %ld tables not scripted; the first: %s\n", server.kind.c_str(), run.failed,
                    first_error.c_str());
    }
    std::fflush(stdout);
    command.Disconnect(/*final=*/true);
    run.ok = true;
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

template <class Run> double MedianOf(const std::vector<Run>& runs, double Run::*field) {
    std::vector<double> values;
    for (const Run& run : runs) {
        values.push_back(run.*field);
    }
    return Median(values);
}

// The dump tool's output from its first CREATE TABLE on.
void PrintDumpSample(const std::string& kind, const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::printf("--- %s: the dump tool's first table ---\n", kind.c_str());
    while (std::getline(in, line) && line.find("CREATE TABLE") == std::string::npos) {
    }
    for (int line_no = 0; line_no < kDumpSampleLines && !in.fail(); ++line_no) {
        std::printf("%s\n", line.c_str());
        std::getline(in, line);
    }
    std::printf("---\n");
}

// One way of loading the cache (the session's connection options) and the
// client listing it is set beside.
struct SCacheFigures {
    std::string label;
    std::string listing_name;
    std::int32_t options = 0;
    bool backend_ok = true;
    bool listing_ok = true;
    SBackendRun last; // counts (the same in every round)
    double connect_s = 0.0;
    double cache_s = 0.0;
    double listing_s = 0.0;
    long listing_lines = 0;
};

struct SServerFigures {
    std::string kind;
    bool dump_ok = false;
    std::vector<SCacheFigures> caches; // the first one's rounds also script every table
    double scripts_s = 0.0;
    double select_one_s = 0.0;
    double dump_s = 0.0;
    long dump_bytes = 0;
    std::string dump_name;
};

// The ways the cache is loaded: with the options asked for, and on MariaDB
// also with row counts the other way round, since they decide whether the
// server opens every table. Each is set beside the listing that gives the
// same columns.
std::vector<SCacheFigures> CacheVariants(const SServer& server, std::int32_t connection_options) {
    std::vector<std::int32_t> options = {connection_options};
    if (server.kind != "pg") {
        options.push_back(connection_options ^ static_cast<std::int32_t>(EXEC_DISPLAY_ROW_COUNT));
    }
    std::vector<SCacheFigures> variants;
    for (const std::int32_t option : options) {
        const bool row_counts = (option & static_cast<std::int32_t>(EXEC_DISPLAY_ROW_COUNT)) != 0;
        SCacheFigures variant;
        variant.options = option;
        variant.label = server.kind + (server.kind == "pg" ? "" : row_counts ? " rows" : " names");
        variant.listing_name = ListingName(server, row_counts);
        variants.push_back(variant);
    }
    return variants;
}

// Rounds of the back end, the listings, the client's SELECT 1 and the dump
// tool, one after the other, so that load from the machine falls on all.
SServerFigures Measure(const SServer& server, const std::string& root, int runs, std::int32_t connection_options,
                       bool verbose) {
    SServerFigures figures;
    figures.kind = server.kind;
    figures.caches = CacheVariants(server, connection_options);
    const std::string dump_tool = DumpTool(server);
    figures.dump_name =
        dump_tool.empty() ? std::string("(no dump tool)") : std::filesystem::path(dump_tool).filename().string();
    if (dump_tool.empty()) {
        std::fprintf(stderr, "%s: no dump tool installed; its figures are skipped\n", server.kind.c_str());
    }
    const std::string listing_path = root + "/" + server.kind + "_listing.txt";
    const std::string dump_path = root + "/" + server.kind + "_dump.sql";
    std::vector<std::vector<SBackendRun>> backend_runs(figures.caches.size());
    std::vector<std::vector<SPeerRun>> listing_runs(figures.caches.size());
    std::vector<SPeerRun> select_runs;
    std::vector<SPeerRun> dump_runs;
    bool dump_ok = !dump_tool.empty();
    for (int run_idx = 0; run_idx < runs; ++run_idx) {
        const bool first_round = run_idx == 0;
        const bool print_sample = verbose && first_round;
        for (std::size_t variant_idx = 0; variant_idx < figures.caches.size(); ++variant_idx) {
            SCacheFigures& variant = figures.caches[variant_idx];
            const bool cache_only = variant_idx > 0;
            std::fflush(stdout);
            const SBackendRun backend =
                RunInChild<SBackendRun>([&server, &variant, first_round, print_sample, cache_only] {
                    return RunBackend(server, variant.options, first_round, print_sample, cache_only);
                });
            variant.backend_ok = variant.backend_ok && backend.ok;
            backend_runs[variant_idx].push_back(backend);
            const bool row_counts = (variant.options & static_cast<std::int32_t>(EXEC_DISPLAY_ROW_COUNT)) != 0;
            const SPeerRun listing = RunPeer(ListingArgs(server, row_counts), PasswordEnv(server), listing_path);
            variant.listing_ok = variant.listing_ok && listing.ok;
            listing_runs[variant_idx].push_back(listing);
        }
        select_runs.push_back(RunPeer(SelectOneArgs(server), PasswordEnv(server), listing_path + ".one"));
        if (dump_ok) {
            const SPeerRun dump = RunPeer(DumpArgs(server, dump_tool), PasswordEnv(server), dump_path);
            dump_ok = dump.ok;
            dump_runs.push_back(dump);
            if (print_sample && dump.ok) {
                PrintDumpSample(server.kind, dump_path);
            }
        }
    }
    for (std::size_t variant_idx = 0; variant_idx < figures.caches.size(); ++variant_idx) {
        SCacheFigures& variant = figures.caches[variant_idx];
        if (variant.backend_ok) {
            variant.last = backend_runs[variant_idx].back();
            variant.connect_s = MedianOf(backend_runs[variant_idx], &SBackendRun::connect_s);
            variant.cache_s = MedianOf(backend_runs[variant_idx], &SBackendRun::cache_s);
        }
        if (variant.listing_ok) {
            variant.listing_s = MedianOf(listing_runs[variant_idx], &SPeerRun::seconds);
            variant.listing_lines = listing_runs[variant_idx].back().lines;
        }
    }
    if (figures.caches.front().backend_ok) {
        figures.scripts_s = MedianOf(backend_runs.front(), &SBackendRun::scripts_s);
    }
    figures.select_one_s = MedianOf(select_runs, &SPeerRun::seconds);
    figures.dump_ok = dump_ok;
    if (dump_ok) {
        figures.dump_s = MedianOf(dump_runs, &SPeerRun::seconds);
        figures.dump_bytes = dump_runs.back().bytes;
    }
    return figures;
}

void PrintCacheTable(const std::vector<SServerFigures>& all) {
    std::printf("\nLoading the object cache (ms)\n");
    std::printf("%-13s %8s %8s %8s %8s %10s %9s | %-17s %8s %6s %8s | %7s %5s\n", "server", "objects", "tables",
                "queries", "connect", "cache", "conn+cache", "client listing", "ms", "rows", "SELECT 1", "ratio",
                "goal");
    for (const SServerFigures& f : all) {
        for (const SCacheFigures& c : f.caches) {
            if (!c.backend_ok) {
                std::printf("%-13s back end failed\n", c.label.c_str());
                continue;
            }
            const double total = c.connect_s + c.cache_s;
            std::printf("%-13s %8ld %8ld %8ld %8.1f %10.1f %9.1f | ", c.label.c_str(), c.last.cache_objects,
                        c.last.cache_tables, c.last.cache_executes, c.connect_s * kMs, c.cache_s * kMs, total * kMs);
            if (!c.listing_ok) {
                std::printf("%-17s failed\n", c.listing_name.c_str());
                continue;
            }
            const double ratio = total / c.listing_s;
            std::printf("%-17s %8.1f %6ld %8.1f | %6.2fx %s\n", c.listing_name.c_str(), c.listing_s * kMs,
                        c.listing_lines, f.select_one_s * kMs, ratio, ratio <= kCacheGoal ? "met" : "missed");
        }
    }
    std::printf("ratio: (connect + cache) / client listing, both from a fresh process; goal %.1fx\n", kCacheGoal);
    std::printf("mariadb rows: the list with row counts and dates, beside SHOW TABLE STATUS (the server opens every\n"
                "table for both); mariadb names: without them, beside SHOW FULL TABLES\n");
}

void PrintScriptTable(const std::vector<SServerFigures>& all) {
    std::printf("\nScripting every table (ms)\n");
    std::printf("%-8s %8s %6s %9s %9s %10s %9s | %-12s %9s %10s | %7s %5s %10s\n", "server", "scripted", "failed",
                "scripts", "per table", "bytes", "stmts/tbl", "dump tool", "ms", "bytes", "ratio", "goal",
                "with cache");
    for (const SServerFigures& f : all) {
        const SCacheFigures& c = f.caches.front();
        if (!c.backend_ok) {
            std::printf("%-8s back end failed\n", f.kind.c_str());
            continue;
        }
        const double tables = static_cast<double>(std::max(1L, c.last.cache_tables));
        std::printf("%-8s %8ld %6ld %9.1f %9.3f %10ld %9.2f | ", f.kind.c_str(), c.last.scripted, c.last.failed,
                    f.scripts_s * kMs, f.scripts_s * kMs / tables, c.last.script_bytes,
                    static_cast<double>(c.last.script_executes) / tables);
        if (!f.dump_ok) {
            std::printf("%-12s failed\n", f.dump_name.c_str());
            continue;
        }
        if (c.last.scripted == 0) {
            std::printf("%-12s %9.1f %10ld | %7s %5s (no table scripted)\n", f.dump_name.c_str(), f.dump_s * kMs,
                        f.dump_bytes, "-", "n/a");
            continue;
        }
        const double ratio = f.scripts_s / f.dump_s;
        const double with_cache = (c.connect_s + c.cache_s + f.scripts_s) / f.dump_s;
        std::printf("%-12s %9.1f %10ld | %6.2fx %5s %9.2fx\n", f.dump_name.c_str(), f.dump_s * kMs, f.dump_bytes, ratio,
                    ratio <= kScriptGoal ? "met" : "missed", with_cache);
        if (c.last.script_controls > 0) {
            std::printf("%-8s %ld control requests while scripting\n", "", c.last.script_controls);
        }
    }
    std::printf("ratio: scripts alone / the dump tool's process; with cache: connect + cache + scripts / the same;"
                " goal %.1fx\n",
                kScriptGoal);
}

} // namespace

int main(int argc, char** argv) {
    int tables = kDefaultTables;
    int runs = kDefaultRuns;
    std::string kinds = "pg,mariadb";
    bool verbose = false;
    std::int32_t connection_options = kDefaultConnectionOptions;
    int positional = 0;
    for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
        const std::string arg = argv[arg_idx];
        if (arg == "--verbose" || arg == "-v") {
            verbose = true;
        } else if (arg.rfind("--options=", 0) == 0) {
            connection_options = static_cast<std::int32_t>(std::strtol(arg.c_str() + 10, nullptr, 0));
        } else if (arg.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::atoi(arg.c_str() + 7));
        } else if (positional++ == 0) {
            tables = std::max(1, std::atoi(arg.c_str()));
        } else {
            kinds = arg;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    char root_pattern[] = "/tmp/tw_script_gen_bench_XXXXXX";
    if (mkdtemp(root_pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = root_pattern;
    // The ODBC back end reads the driver entries from here, not the machine's,
    // and the program's settings are a fresh store.
    std::ofstream(root + "/odbcinst.ini") << "[PostgreSQL Unicode]\nDriver = psqlodbcw.so\n\n"
                                             "[MariaDB Unicode]\nDriver = libmaodbc.so\n";
    setenv("ODBCSYSINI", root.c_str(), 1);
    setenv("ODBCINI", (root + "/odbc.ini").c_str(), 1);
    unsetenv("ODBCINSTINI");
    setenv("TARVON_CONFIG_HOME", (root + "/config").c_str(), 1);

    std::printf("script_gen_bench: %d tables of 10 columns (primary key, foreign key, index) in one schema; "
                "median of %d rounds; connection options 0x%x\n",
                tables, runs, static_cast<unsigned>(connection_options));
    std::vector<SServer> servers(2);
    servers[0].kind = "pg";
    servers[1].kind = "mariadb";
    std::vector<SServerFigures> figures;
    for (SServer& server : servers) {
        if (!Wanted(kinds, server.kind) || !StartServer(server, root)) {
            continue;
        }
        const Clock::time_point load_start = Clock::now();
        if (!LoadSchema(server, root, tables)) {
            std::fprintf(stderr, "%s: loading the schema failed; skipped\n", server.kind.c_str());
            continue;
        }
        std::printf("%s: schema loaded through the client in %.1f s\n", server.kind.c_str(), Seconds(load_start));
        figures.push_back(Measure(server, root, runs, connection_options, verbose));
        std::fflush(stdout);
    }
    if (!figures.empty()) {
        PrintCacheTable(figures);
        PrintScriptTable(figures);
    }
    for (SServer& server : servers) {
        StopServer(server);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
