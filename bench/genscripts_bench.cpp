// Generate Scripts benchmark: the scripts of every table of a PostgreSQL
// database of 1,000 and of 5,000 tables (each with a primary key, a foreign
// key to the table before and an index) written to one file by the Generate
// Scripts dialog, as the user runs it: its own connection, one asynchronous
// request per object advanced on the completion message, each script
// appended to the file, the file renamed into place at the end.
//
// For each size the figures are: the dialog's preparation (its connection
// and the object cache load), the run from Start to the last object written,
// the time per object, and beside them pg_dump --schema-only of the same
// database written to a file in the same run. The goal is a time per object
// that stays the same, within 20%, from 1,000 to 5,000 tables (the run is
// linear in the objects), and the ratio to pg_dump is reported.
//
// The server is a throw-away one started with tests/support/pg_server.sh
// (from the source tree this was built from, or $TW_SOURCE_DIR) in a
// temporary folder and stopped at the end; each size gets a database of its
// own, loaded through psql from one generated script. The dialog runs on the
// offscreen platform with a fresh settings store and the program's default
// settings (so ScriptingDlg's options are the defaults).
//
// Run by hand: genscripts_bench [sizes] [--runs=N], sizes a comma list
// (default 1000,5000); figures are medians of the runs (1 by default).

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_servers.h"
#include "dbaccess/handler/connection_handler.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_key_state.h"
#include "shell/generate_script_options_dlg.h"
#include "tests/support/scoped_services.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMs = 1000.0;
constexpr double kLinearityGoal = 1.2;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

std::vector<std::string> PgArgs(const SServer& server, const std::vector<std::string>& tail) {
    std::vector<std::string> args = {server.Get("CLIENT"),
                                     "-X",
                                     "-q",
                                     "-v",
                                     "ON_ERROR_STOP=1",
                                     "-h",
                                     server.Get("HOST"),
                                     "-p",
                                     server.Get("PORT"),
                                     "-U",
                                     server.Get("USER")};
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

std::vector<std::string> PasswordEnv(const SServer& server) {
    return {"PGPASSWORD=" + server.Get("PASSWORD")};
}

bool LoadDatabase(const SServer& server, const std::string& root, const std::string& database, int tables) {
    if (RunCommand(PgArgs(server, {"-d", server.Get("DATABASE"), "-c", "DROP DATABASE IF EXISTS " + database, "-c",
                                   "CREATE DATABASE " + database}),
                   PasswordEnv(server)) != 0) {
        return false;
    }
    std::ostringstream sql;
    for (int table_no = 1; table_no <= tables; ++table_no) {
        const std::string name = "t" + std::to_string(table_no);
        const std::string parent = "t" + std::to_string(std::max(1, table_no - 1));
        sql << "CREATE TABLE " << name << " (id INTEGER NOT NULL, parent_id INTEGER, name VARCHAR(40) NOT NULL, "
            << "amount DECIMAL(12,2) DEFAULT 0, created TIMESTAMP DEFAULT now(), CONSTRAINT pk_" << name
            << " PRIMARY KEY (id), CONSTRAINT fk_" << name << " FOREIGN KEY (parent_id) REFERENCES " << parent
            << " (id));\nCREATE INDEX ix_" << name << " ON " << name << " (name);\n";
    }
    const std::string path = root + "/" + database + ".sql";
    std::ofstream(path) << sql.str();
    return RunCommand(PgArgs(server, {"-d", database, "-f", path}), PasswordEnv(server)) == 0;
}

struct SRound {
    double prepare = 0;
    double run = 0;
    int objects = 0;
    double dump = 0;
};

// One run of the dialog on `database`: false when it could not connect.
bool RunDialog(const SServer& server, const std::string& database, const std::string& out, SRound& round) {
    KConnectionHandler source;
    const std::u16string host = Utf8ToUtf16(server.Get("HOST") + ":" + server.Get("PORT"));
    if (!source.Connect(DBMS_POSTGRESQL, host.c_str(), Utf8ToUtf16(database).c_str(),
                        Utf8ToUtf16(server.Get("USER")).c_str(), Utf8ToUtf16(server.Get("PASSWORD")).c_str(), u"",
                        /*start_thread=*/true, /*production=*/false)) {
        std::fprintf(stderr, "connect failed: %s\n", Utf16ToUtf8(source.GetResultText().View()).c_str());
        return false;
    }
    const Clock::time_point prepare_start = Clock::now();
    CGenerateScriptOptionsDlg dialog(nullptr);
    if (!dialog.Prepare(&source, source.GetCurrentDatabase(), nullptr)) {
        return false;
    }
    round.prepare = Seconds(prepare_start);
    std::filesystem::remove_all(out);
    dialog.ControlAs<QComboBox>(kGenScriptDirectoryId)->setEditText(QString::fromStdString(out));
    dialog.ControlAs<QComboBox>(kGenScriptFileNameId)->setEditText(QStringLiteral("all.sql"));
    dialog.ControlAs<QAbstractButton>(kGenScriptFilePerObjectId)->setChecked(false);
    dialog.ControlAs<QAbstractButton>(kGenScriptDirPerTypeId)->setChecked(false);
    const Clock::time_point run_start = Clock::now();
    dialog.ControlAs<QPushButton>(kGenScriptStartId)->click();
    while (dialog.IsWorking()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    round.run = Seconds(run_start);
    round.objects = dialog.GetHandledCount();
    dialog.OnClose();
    source.Stop(/*keep_command=*/false);
    return true;
}

double RunDump(const SServer& server, const std::string& database, const std::string& out) {
    const std::filesystem::path client(server.Get("CLIENT"));
    std::string dump = (client.parent_path() / "pg_dump").string();
    if (!std::filesystem::exists(dump)) {
        dump = "pg_dump";
    }
    const Clock::time_point start = Clock::now();
    const int status = RunCommand({dump, "--schema-only", "-h", server.Get("HOST"), "-p", server.Get("PORT"), "-U",
                                   server.Get("USER"), "-f", out + "/dump.sql", database},
                                  PasswordEnv(server));
    const double seconds = Seconds(start);
    return status == 0 ? seconds : -1.0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 5000};
    int runs = 1;
    for (int arg_no = 1; arg_no < argc; ++arg_no) {
        const std::string arg = argv[arg_no];
        if (arg.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::atoi(arg.c_str() + 7));
        } else if (arg.rfind("-", 0) != 0) {
            sizes.clear();
            std::stringstream list(arg);
            for (std::string item; std::getline(list, item, ',');) {
                sizes.push_back(std::atoi(item.c_str()));
            }
        }
    }
    char root_pattern[] = "/tmp/tw_genscripts_bench_XXXXXX";
    if (mkdtemp(root_pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = root_pattern;
    // The ODBC back end reads the driver entries from here, and the
    // program's settings are a fresh store with the defaults.
    std::ofstream(root + "/odbcinst.ini") << "[PostgreSQL Unicode]\nDriver = psqlodbcw.so\n";
    setenv("ODBCSYSINI", root.c_str(), 1);
    setenv("ODBCINI", (root + "/odbc.ini").c_str(), 1);
    unsetenv("ODBCINSTINI");
    setenv("TARVON_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    QApplication app(argc, argv);
    InstallQtKeyStateProvider();
    SScopedServices services;
    ChooseSettingsStore();
    LoadBuiltInLanguageText();
    WriteDefaultSettings();
    KMessageBoxHookScope boxes([](const SMessageBoxRequest&) { return IDOK; });

    SServer server;
    server.kind = "pg";
    if (!StartServer(server, root)) {
        return 0;
    }
    std::printf("genscripts_bench: Generate Scripts of every table to one file (ScriptInclude 0x%x), beside "
                "pg_dump --schema-only; median of %d run(s)\n",
                static_cast<unsigned>(ReadSetting(kScriptingDlgScriptInclude)), runs);
    std::printf("%8s %8s %12s %12s %14s %12s %10s\n", "tables", "objects", "prepare s", "scripts s", "per object ms",
                "pg_dump s", "ratio");
    std::vector<double> per_object;
    for (int tables : sizes) {
        const std::string database = "gsb_" + std::to_string(tables);
        if (!LoadDatabase(server, root, database, tables)) {
            std::fprintf(stderr, "loading %d tables failed\n", tables);
            continue;
        }
        std::vector<double> prepare, run, dump;
        int objects = 0;
        for (int run_no = 0; run_no < runs; ++run_no) {
            SRound round;
            const std::string out = root + "/out_" + std::to_string(tables);
            if (!RunDialog(server, database, out, round)) {
                break;
            }
            round.dump = RunDump(server, database, out);
            prepare.push_back(round.prepare);
            run.push_back(round.run);
            dump.push_back(round.dump);
            objects = round.objects;
        }
        if (run.empty()) {
            continue;
        }
        const double ms = objects > 0 ? Median(run) * kMs / objects : 0.0;
        per_object.push_back(ms);
        std::printf("%8d %8d %12.2f %12.2f %14.3f %12.2f %9.2fx\n", tables, objects, Median(prepare), Median(run), ms,
                    Median(dump), Median(dump) > 0 ? Median(run) / Median(dump) : 0.0);
        std::fflush(stdout);
    }
    if (per_object.size() >= 2 && per_object.front() > 0) {
        const double spread = per_object.back() / per_object.front();
        std::printf("time per object, largest size / smallest: %.2f (goal at most %.1f): %s\n", spread, kLinearityGoal,
                    spread <= kLinearityGoal && spread >= 1.0 / kLinearityGoal ? "met" : "missed");
    }
    StopServer(server);
    std::filesystem::remove_all(root);
    return 0;
}
