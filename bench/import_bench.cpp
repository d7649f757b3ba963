// Data import: 100,000 CSV rows (integer, text, decimal, date, nullable text)
// imported through the import dialog into SQLite, PostgreSQL and MariaDB,
// one INSERT per row on the connection's worker, in rows per second. Beside
// it, in the same run: the servers' shells running the same INSERT
// statements (sqlite3 <, psql -f, mariadb <), and their bulk loaders reading
// the same file (.import, \copy, mariadb-import --local).
//
//   build/bench/import_bench [rows] [kinds] [rounds]   kinds: sqlite,pg,mariadb;
//   rounds (default 2): turns of the dialog and the shell, in swapped order
//   TW_BENCH_PG_ENV=<dir>/server.env: on a server started with
//   tests/support/pg_server.sh instead of a throw-away one (MARIADB alike)

#include <QApplication>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "bench/bench_servers.h"
#include "dbaccess/db_object.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "platform/core/text_convert.h"
#include "platform/gui/qt_key_state.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "windows/import_data_dlg.h"

namespace {

using Clock = std::chrono::steady_clock;

// ImportThroughDialog spells the same name as a UTF-16 literal; change both together.
constexpr char kTable[] = "imp_bench";

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process id keeps two runs at the same time out of each other's files. The directory is
// created on the first call, and main deletes it at the end.
std::string Folder() {
    static const std::string folder = [] {
        const std::string path =
            std::filesystem::temp_directory_path().string() + "/tw_import_bench_" + std::to_string(getpid());
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// Dropping first lets the same call serve as a reset: main runs it before every timed load, so
// each one starts on an empty table.
std::string CreateTable(const std::string& kind) {
    const std::string amount = kind == "pg" ? "numeric(12,2)" : "decimal(12,2)";
    return std::string("DROP TABLE IF EXISTS ") + kTable + "; CREATE TABLE " + kTable +
           " (id integer, name varchar(60), amount " + amount + ", born date, note varchar(60) NULL);";
}

// The CSV file and the INSERT script of the same rows.
void WriteInputs(int rows, const std::string& csv_path, const std::string& sql_path) {
    std::ofstream csv(csv_path, std::ios::binary);
    std::ofstream sql(sql_path, std::ios::binary);
    csv << "id,name,amount,born,note\r\n";
    char amount[32];
    char born[16];
    for (int row = 1; row <= rows; ++row) {
        std::snprintf(amount, sizeof amount, "%d.%02d", row / 100, row % 100);
        // Days stay within 1 to 28, so every month gets a valid date. Row 10 gives amount 0.10 and
        // born 2024-11-11.
        std::snprintf(born, sizeof born, "2024-%02d-%02d", 1 + row % 12, 1 + row % 28);
        const std::string name = "name " + std::to_string(row);
        // Every third row has no note: an empty last field in the CSV, NULL in the script.
        const bool has_note = row % 3 != 0;
        const std::string note = row % 10 == 0 ? "O'Brien, Jr" : "note";
        csv << row << ',' << name << ',' << amount << ',' << born << ',';
        if (has_note) {
            // Only a text with a comma needs the enclosing quotes; without them, "O'Brien, Jr"
            // would split into two fields. Row 10 is such a row, while row 30 has no note at all.
            csv << (note.find(',') != std::string::npos ? "\"" + note + "\"" : note);
        }
        csv << "\r\n";
        std::string quoted_note = "NULL";
        if (has_note) {
            // The apostrophe is doubled for the SQL literal, so both files describe the same
            // value.
            quoted_note = "'" + (row % 10 == 0 ? std::string("O''Brien, Jr") : note) + "'";
        }
        sql << "INSERT INTO " << kTable << " (id, name, amount, born, note) VALUES (" << row << ", '" << name << "', "
            << amount << ", '" << born << "', " << quoted_note << ");\n";
    }
}

// For the two servers only; SQLite's shell takes a file instead of a connection. The connection
// options come first and the caller's tail after them. -X and --no-defaults keep the user's own
// client configuration out of the measurement, and the MariaDB tools accept --no-defaults only as
// the first option.
std::vector<std::string> ClientArgs(const SServer& server, const std::vector<std::string>& tail) {
    std::vector<std::string> args;
    if (server.kind == "pg") {
        args = {server.Get("CLIENT"), "-X", "-q", "-h", server.Get("HOST"), "-p", server.Get("PORT"), "-U",
                server.Get("USER")};
    } else {
        args = {server.Get("CLIENT"), "--no-defaults", "-h", server.Get("HOST"), "-P", server.Get("PORT"), "-u",
                server.Get("USER")};
    }
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

// Handing the password over in the variable each client reads by itself avoids a prompt, which
// would stall an unattended run.
std::vector<std::string> PasswordEnv(const SServer& server) {
    if (server.kind == "sqlite") {
        return {};
    }
    return {(server.kind == "pg" ? "PGPASSWORD=" : "MYSQL_PWD=") + server.Get("PASSWORD")};
}

// In memory-backed storage when there is one: the disk's flush per commit
// would otherwise be all the figures show, for the shell and for us alike.
std::string SqliteFile() {
    // Decided once, so every shell call and the dialog's connection open the same database. The
    // file may lie outside Folder(), which is why main removes it separately.
    static const std::string path = [] {
        const std::string shm = "/dev/shm";
        if (access(shm.c_str(), W_OK) == 0) {
            return shm + "/tw_import_bench_" + std::to_string(getpid()) + ".db";
        }
        return Folder() + "/import.db";
    }();
    return path;
}

// True when the client exits with status 0. The SQL travels as one argument, so it may hold
// several statements, as CreateTable's text does.
bool RunSql(const SServer& server, const std::string& sql) {
    if (server.kind == "sqlite") {
        return RunCommand({"sqlite3", SqliteFile(), sql}, {}) == 0;
    }
    if (server.kind == "pg") {
        return RunCommand(ClientArgs(server, {"-v", "ON_ERROR_STOP=1", "-c", sql, server.Get("DATABASE")}),
                          PasswordEnv(server)) == 0;
    }
    return RunCommand(ClientArgs(server, {"-e", sql, server.Get("DATABASE")}), PasswordEnv(server)) == 0;
}

// Asks through the command-line client, independently of the dialog's own count. -At and -N -B
// drop headers and alignment, so the output file holds just the number. The result stays -1 if
// that file is empty or can't be opened.
int CountRows(const SServer& server) {
    const std::string out = Folder() + "/count.txt";
    const std::string sql = std::string("SELECT count(*) FROM ") + kTable;
    if (server.kind == "sqlite") {
        RunCommand({"sqlite3", SqliteFile(), sql}, {}, {.stdout_path = out});
    } else if (server.kind == "pg") {
        RunCommand(ClientArgs(server, {"-At", "-c", sql, server.Get("DATABASE")}), PasswordEnv(server),
                   {.stdout_path = out});
    } else {
        RunCommand(ClientArgs(server, {"-N", "-B", "-e", sql, server.Get("DATABASE")}), PasswordEnv(server),
                   {.stdout_path = out});
    }
    std::ifstream in(out);
    int count = -1;
    in >> count;
    return count;
}

// The import dialog on its own connection, Start pressed, until done.
double ImportThroughDialog(const SServer& server, const std::string& csv_path, int rows, std::string& error) {
    // Returns the seconds from Start to completion, or -1 with the reason in error. Connecting and
    // preparing the dialog come before the clock starts, so they aren't part of the figure.
    KConnectionHandler handler;
    bool connected = false;
    SDbObject table;
    if (server.kind == "sqlite") {
        connected =
            handler.Connect(DBMS_SQLITE, u"lite", Utf8ToUtf16(SqliteFile()).c_str(), u"", u"", u"", true, false);
        table.Set(u"", u"main", u"imp_bench", u"", OBJ_TABLE, 0);
    } else {
        const std::u16string host = Utf8ToUtf16(server.Get("HOST") + ":" + server.Get("PORT"));
        const std::u16string database = Utf8ToUtf16(server.Get("DATABASE"));
        connected = handler.Connect(server.kind == "pg" ? DBMS_POSTGRESQL : DBMS_MYSQL, host.c_str(), database.c_str(),
                                    Utf8ToUtf16(server.Get("USER")).c_str(),
                                    Utf8ToUtf16(server.Get("PASSWORD")).c_str(), u"", true, false);
        // The second name is the level that holds the table: public in PostgreSQL, main in SQLite
        // above, and for MariaDB the database itself, since it has no separate schemas.
        table.Set(database.c_str(), server.kind == "pg" ? u"public" : database.c_str(), u"imp_bench", u"", OBJ_TABLE,
                  0);
    }
    if (!connected) {
        error = "connect failed: " + Utf16ToUtf8(handler.GetResultText().View());
        return -1;
    }
    double seconds = -1;
    {
        CImportDataDlg dialog(handler, nullptr, table);
        if (!dialog.Prepare(CString(Utf8ToUtf16(csv_path).c_str()))) {
            error = "prepare failed";
            handler.Stop(false);
            return -1;
        }
        dialog.show();
        const Clock::time_point start = Clock::now();
        dialog.OnStart();
        // Also ends when the dialog is closed without completing. WaitForMoreEvents sleeps until
        // something arrives instead of spinning, so the waiting takes no processor time from the
        // import; the condition is tested again only after an event.
        while (dialog.isVisible() && !dialog.IsCompleted()) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        seconds = Seconds(start);
        // A partial import must not pass for a fast one: with 99,999 of 100,000 rows processed,
        // the time is thrown away and the count reported.
        if (dialog.GetProcessedCount() != rows) {
            error = "imported " + std::to_string(dialog.GetProcessedCount()) + " rows";
            seconds = -1;
        }
    }
    handler.Stop(false);
    return seconds;
}

// The time includes starting the client and its connecting to the server, which the dialog's
// figure leaves out. Any exit status but 0 gives -1.
double RunShell(const SServer& server, const std::string& sql_path) {
    const Clock::time_point start = Clock::now();
    int status = 0;
    if (server.kind == "sqlite") {
        status = RunCommand({"sqlite3", SqliteFile()}, {}, {.stdin_path = sql_path});
    } else if (server.kind == "pg") {
        // Without ON_ERROR_STOP psql carries on after a failed INSERT and still exits with 0, so a
        // broken run would yield a time.
        status = RunCommand(ClientArgs(server, {"-v", "ON_ERROR_STOP=1", "-f", sql_path, server.Get("DATABASE")}),
                            PasswordEnv(server));
    } else {
        status =
            RunCommand(ClientArgs(server, {server.Get("DATABASE")}), PasswordEnv(server), {.stdin_path = sql_path});
    }
    return status == 0 ? Seconds(start) : -1;
}

double RunBulkLoader(const SServer& server, const std::string& csv_path) {
    const Clock::time_point start = Clock::now();
    int status = 0;
    if (server.kind == "sqlite") {
        // The table already exists, so the shell would take the header line for data; --skip 1
        // passes over it.
        status = RunCommand({"sqlite3", SqliteFile(), ".import --csv --skip 1 " + csv_path + " " + kTable}, {});
    } else if (server.kind == "pg") {
        // \copy reads the file in the client and sends it over the connection, so the server needs
        // no access to the path.
        status = RunCommand(ClientArgs(server, {"-v", "ON_ERROR_STOP=1", "-c",
                                                std::string("\\copy ") + kTable + " FROM '" + csv_path + "' CSV HEADER",
                                                server.Get("DATABASE")}),
                            PasswordEnv(server));
    } else {
        // Prefers the loader that sits beside the configured client, and falls back to the bare
        // name when there is no executable there.
        const std::filesystem::path bin = std::filesystem::path(server.Get("CLIENT")).parent_path();
        std::string tool = (bin / "mariadb-import").string();
        if (access(tool.c_str(), X_OK) != 0) {
            tool = "mariadb-import";
        }
        // The loader takes the table's name from the file's base name, so the CSV must be called
        // after kTable. The separators repeat what WriteInputs writes; with a plain line feed as
        // terminator, the carriage return would end up in the note column.
        status = RunCommand({tool, "--no-defaults", "--local", "-h", server.Get("HOST"), "-P", server.Get("PORT"), "-u",
                             server.Get("USER"), "--fields-terminated-by=,", "--fields-optionally-enclosed-by=\"",
                             "--lines-terminated-by=\r\n", "--ignore-lines=1", server.Get("DATABASE"), csv_path},
                            PasswordEnv(server));
    }
    return status == 0 ? Seconds(start) : -1;
}

// Zero and negative times count as failures, which also protects the division. 100,000 rows in 4 s
// print as 25000 rows/s. The rows are counted at this moment, so call it before the table is
// created anew.
void PrintFigure(const char* what, const SServer& server, double seconds, int rows) {
    if (seconds <= 0) {
        std::printf("  %-28s %-8s failed\n", what, server.kind.c_str());
        return;
    }
    std::printf("  %-28s %-8s %8.2f s %10.0f rows/s  (%d rows in the table)\n", what, server.kind.c_str(), seconds,
                rows / seconds, CountRows(server));
}

} // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform when constructed. A platform already
    // set in the environment is kept.
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string kinds = argc > 2 ? argv[2] : "sqlite,pg,mariadb";
    // Text that isn't a number reads as 0 and is raised to one round.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    // Qt sees only the program name, not the benchmark's own arguments. QApplication keeps a
    // reference to this variable, so it has to outlive app.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    InstallQtKeyStateProvider();
    const std::string root = Folder();
    {
        // The enclosing block ends the sandbox and the services before the folder they work in is
        // deleted.
        const SSettingsSandbox settings(root + "/config");
        const SScopedServices services;
        LoadBuiltInLanguageText();
        WriteDefaultSettings();
        // Named after the table because mariadb-import derives the table from it.
        const std::string csv_path = root + "/" + kTable + ".csv";
        const std::string sql_path = root + "/inserts.sql";
        WriteInputs(rows, csv_path, sql_path);
        std::printf("import_bench: %d rows (id, name, amount, born, note), one INSERT per row, autocommit, %d rounds\n",
                    rows, rounds);
        std::vector<SServer> servers(3);
        servers[0].kind = "sqlite";
        servers[1].kind = "pg";
        servers[2].kind = "mariadb";
        for (SServer& server : servers) {
            if (!Wanted(kinds, server.kind)) {
                continue;
            }
            // A server already running (TW_BENCH_PG_ENV, TW_BENCH_MARIADB_ENV:
            // its server.env) lets the server's own logs and tools watch the
            // import; otherwise a throw-away one.
            std::string env_name = "TW_BENCH_" + server.kind + "_ENV";
            // "TW_BENCH_pg_ENV" becomes "TW_BENCH_PG_ENV". The cast matters because toupper is
            // undefined for negative char values.
            for (char& ch : env_name) {
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
            // A variable that is set but empty counts as unset. SQLite needs no server, and a
            // server that fails to start is skipped while the other kinds still run.
            if (const char* env_file = std::getenv(env_name.c_str()); env_file != nullptr && *env_file != '\0') {
                server.env = ReadEnvFile(env_file);
            } else if (server.kind != "sqlite" && !StartServer(server, root)) {
                continue;
            }
            // The dialog and the shell take turns, the order swapped every
            // round, so that neither is always the one that meets a fresh
            // server or a busier moment of a shared machine; each side's
            // best round is compared.
            const char* shell_name = server.kind == "pg" ? "psql -f (same INSERTs)"
                                                         : (server.kind == "sqlite" ? "sqlite3 < (same INSERTs)"
                                                                                    : "mariadb < (same INSERTs)");
            double best_ours = -1;
            double best_shell = -1;
            // Ignores failed turns: 4.0, -1 and 3.5 leave 3.5.
            const auto keep_best = [](double& best, double seconds) {
                if (seconds > 0 && (best < 0 || seconds < best)) {
                    best = seconds;
                }
            };
            for (int round = 0; round < rounds; ++round) {
                for (int turn = 0; turn < 2; ++turn) {
                    RunSql(server, CreateTable(server.kind));
                    // Round 0 runs the dialog and then the shell, round 1 the shell and then the
                    // dialog.
                    if ((turn + round) % 2 == 0) {
                        std::string error;
                        const double ours = ImportThroughDialog(server, csv_path, rows, error);
                        if (ours < 0) {
                            std::printf("  %s: import failed: %s\n", server.kind.c_str(), error.c_str());
                        }
                        PrintFigure("import dialog", server, ours, rows);
                        keep_best(best_ours, ours);
                    } else {
                        const double shell = RunShell(server, sql_path);
                        PrintFigure(shell_name, server, shell, rows);
                        keep_best(best_shell, shell);
                    }
                }
            }
            if (best_ours > 0 && best_shell > 0) {
                // The ratio divides times, not rates: 5 s for the dialog beside 4 s for the shell
                // print 1.25x, and a value below 1 means the dialog was faster.
                std::printf("  %-28s %-8s %8.0f rows/s beside %.0f rows/s: %.2fx the shell's time\n", "best of each",
                            server.kind.c_str(), rows / best_ours, rows / best_shell, best_ours / best_shell);
            }
            // The bulk loader runs once per server, after the rounds, and has no part in the
            // best-of comparison.
            RunSql(server, CreateTable(server.kind));
            PrintFigure(server.kind == "pg"
                            ? "\\copy (bulk loader)"
                            : (server.kind == "sqlite" ? ".import (bulk loader)" : "mariadb-import --local"),
                        server, RunBulkLoader(server, csv_path), rows);
            // Output to a pipe or file is buffered in full, so without this a finished server's
            // figures could stay unseen while the next one runs.
            std::fflush(stdout);
            StopServer(server);
        }
    }
    // The overloads taking an error code don't throw, so a file that is absent or can't be removed
    // doesn't end the run with an exception.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::remove(SqliteFile(), ignored);
    return 0;
}
