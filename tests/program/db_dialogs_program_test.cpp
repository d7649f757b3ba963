// Generate Scripts and Search in Database in the running program, reached
// from the Tools menu with the keyboard, on the demo database. The generate
// dialog works on a connection of its own and scripts the demo database so
// that SQLite's own shell rebuilds the same schema from the file (every
// object kind of the servers is tested in shell/tests/generate_scripts_test);
// the search borrows the window's connection and gives it back
// (windows/tests/db_search_test searches objects).

#include "tests/support/program_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <QListWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unistd.h>

#include "dbaccess/dbms_info.h"
#include "editor/text_buffer.h"
#include "framework/combo_column_box.h"
#include "resources/resource_ids.h"
#include "shell/generate_script_options_dlg.h"
#include "tests/program/shell_command.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"
#include "windows/db_search_dlg.h"

namespace {

constexpr int kPollMs = 20;
constexpr int kWaitMs = 60000;

class DbDialogsProgram : public CProgramTest {
protected:
    KConnectionHandler& WindowConnection() {
        return dynamic_cast<CTarvonDoc&>(*ActiveChild()->GetDocument()).GetConnection();
    }
    // Tools > the entry `downs` places below the first, as the keyboard
    // reaches it: Alt+T opens the menu with its first entry active.
    void OpenFromToolsMenu(int downs, UINT expected) {
        if (QApplication::activeWindow() != &Frame()) {
            Frame().activateWindow();
            QApplication::setActiveWindow(&Frame());
            Pump();
        }
        FocusScript();
        QTest::keyPress(Window(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(Window(), Qt::Key_T, Qt::AltModifier);
        QTest::keyRelease(Window(), Qt::Key_Alt, Qt::NoModifier);
        Pump();
        auto* tools = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(tools, nullptr) << "Alt+T opens the Tools menu";
        for (int step = 0; step < downs; ++step) {
            QTest::keyClick(tools->windowHandle(), Qt::Key_Down);
        }
        ASSERT_NE(tools->activeAction(), nullptr);
        ASSERT_EQ(Frame().GetCommandRegistry().FindCommandId(tools->activeAction()), expected);
        QTest::keyClick(tools->windowHandle(), Qt::Key_Return);
    }

    // Opens a modal window with `open` and plays the user in it with
    // `step`, called every few milliseconds with the window until it
    // answers true (done, the window closed).
    template <class TDialog>
    bool WithModal(const std::function<void()>& open, const std::function<bool(TDialog&)>& step) {
        bool seen = false;
        int waited = 0;
        QTimer poll;
        poll.setInterval(kPollMs);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            waited += kPollMs;
            auto* dialog = dynamic_cast<TDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                if (waited > kWaitMs) {
                    poll.stop();
                }
                return;
            }
            seen = true;
            if (step(*dialog)) {
                poll.stop();
            }
        });
        poll.start();
        open();
        while (poll.isActive()) {
            Pump(kPollMs);
        }
        Pump();
        return seen;
    }

    // Tools > Generate Scripts into `folder`/`file_name` with `setup`
    // playing the user's choices first; true when the dialog showed, ran
    // and closed. The message boxes it showed are in m_boxes.
    bool GenerateScriptsToFile(const std::string& folder, const std::string& file_name,
                               const std::function<void(CGenerateScriptOptionsDlg&)>& setup) {
        bool started = false;
        const bool seen = WithModal<CGenerateScriptOptionsDlg>(
            [this] { OpenFromToolsMenu(/*downs=*/0, ID_GENERATE_SCRIPTS); },
            [&](CGenerateScriptOptionsDlg& dialog) {
                if (dialog.IsWorking()) {
                    return false;
                }
                if (!started) {
                    started = true;
                    dialog.ControlAs<QComboBox>(kGenScriptDirectoryId)->setEditText(QString::fromStdString(folder));
                    dialog.ControlAs<QComboBox>(kGenScriptFileNameId)->setEditText(QString::fromStdString(file_name));
                    setup(dialog);
                    QTest::mouseClick(dialog.ControlAs<QPushButton>(kGenScriptStartId), Qt::LeftButton);
                    return false;
                }
                QTest::mouseClick(dialog.ControlAs<QPushButton>(kGenScriptCloseId), Qt::LeftButton);
                return true;
            });
        return seen && started;
    }
};

TEST_F(DbDialogsProgram, GenerateScriptsOpensFromTheToolsMenuOnItsOwnConnection) {
    QString title;
    bool own_connection = false;
    const bool seen = WithModal<CGenerateScriptOptionsDlg>(
        [this] { OpenFromToolsMenu(/*downs=*/0, ID_GENERATE_SCRIPTS); },
        [&](CGenerateScriptOptionsDlg& dialog) {
            title = dialog.windowTitle();
            own_connection = dialog.GetConnection() != nullptr && dialog.GetConnection()->IsIdle() &&
                             dialog.GetConnection() != &WindowConnection();
            QTest::mouseClick(dialog.ControlAs<QPushButton>(kGenScriptCloseId), Qt::LeftButton);
            return true;
        });
    ASSERT_TRUE(seen) << "Tools > Generate Scripts showed no dialog";
    EXPECT_TRUE(title.startsWith(QStringLiteral("Generate Scripts for: "))) << title.toStdString();
    EXPECT_TRUE(own_connection);
    // The window's own connection stayed free and is the window's.
    EXPECT_TRUE(WindowConnection().IsIdle());
    FocusScript();
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 0);
}

// The schema of an SQLite database as its own shell lists it, one statement
// a line in name order: the shell lists them in the order they were made,
// which a script may change. `line_feeds_only` reads each CR LF as LF.
std::string SqliteSchema(const std::filesystem::path& database, bool line_feeds_only = false) {
    const std::filesystem::path out = database.string() + ".schema";
    const std::string command = "sqlite3 '" + database.string() + "' .schema > '" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::set<std::string> statements;
    std::string listing = ReadBytes(out.string());
    for (std::size_t at = listing.find("\r\n"); line_feeds_only && at != std::string::npos;
         at = listing.find("\r\n", at)) {
        listing.erase(at, 1);
    }
    for (std::size_t end = listing.find(";\n"); end != std::string::npos; end = listing.find(";\n")) {
        statements.insert(listing.substr(0, end + 1));
        listing.erase(0, end + 2);
    }
    std::string sorted;
    for (const std::string& statement : statements) {
        sorted += statement + "\n";
    }
    return sorted + listing;
}

// The user ticks nothing but the kinds offered, writes the whole demo
// database to one file and runs it with SQLite's shell into a new database:
// the schema comes back as it was. Start with every kind unticked scripts
// nothing and says so.
TEST_F(DbDialogsProgram, GenerateScriptsRebuildsTheDemoSchema) {
    const std::filesystem::path out = std::filesystem::path(m_folder.Root()) / "scripts";
    std::vector<std::string> entries;
    bool ended = false;
    const bool seen = WithModal<CGenerateScriptOptionsDlg>(
        [this] { OpenFromToolsMenu(/*downs=*/0, ID_GENERATE_SCRIPTS); },
        [&](CGenerateScriptOptionsDlg& dialog) {
            if (dialog.IsWorking()) {
                return false;
            }
            if (entries.empty()) {
                for (int row = 0; row < dialog.GetTypeList()->count(); ++row) {
                    entries.push_back(dialog.GetTypeList()->item(row)->text().toStdString());
                }
                dialog.ControlAs<QComboBox>(kGenScriptDirectoryId)->setEditText(QString::fromStdString(out.string()));
                dialog.ControlAs<QComboBox>(kGenScriptFileNameId)->setEditText(QStringLiteral("demo.sql"));
                QTest::mouseClick(dialog.ControlAs<QPushButton>(kGenScriptStartId), Qt::LeftButton);
                return false;
            }
            if (!ended) {
                ended = true;
                // Every kind unticked: nothing to do.
                for (int row = 0; row < dialog.GetTypeList()->count(); ++row) {
                    dialog.GetTypeList()->item(row)->setCheckState(Qt::Unchecked);
                }
                QTest::mouseClick(dialog.ControlAs<QPushButton>(kGenScriptStartId), Qt::LeftButton);
                return false;
            }
            QTest::mouseClick(dialog.ControlAs<QPushButton>(kGenScriptCloseId), Qt::LeftButton);
            return true;
        });
    ASSERT_TRUE(seen) << "Tools > Generate Scripts showed no dialog";
    EXPECT_EQ(entries, (std::vector<std::string>{"TABLE (5)", "VIEW (2)"}));
    ASSERT_GE(m_boxes.size(), 2u);
    EXPECT_EQ(U8(m_boxes[m_boxes.size() - 2]), "7 Objects scripted.");
    EXPECT_EQ(U8(m_boxes.back()), "There is nothing to script: no object of a ticked type.");

    const std::filesystem::path copy = std::filesystem::path(m_folder.Root()) / "copy.db";
    const std::string rebuild = "sqlite3 -bail '" + copy.string() + "' < '" + (out / "demo.sql").string() + "' 2>&1";
    ASSERT_EQ(std::system(rebuild.c_str()), 0) << rebuild;
    const std::string original = SqliteSchema(std::filesystem::path(m_sandbox.ProgramDir()) / "demo.db");
    ASSERT_NE(original.find("CREATE VIEW customer_sales"), std::string::npos) << original;
    EXPECT_EQ(SqliteSchema(copy), original);
}

// SQLite keeps each CREATE statement as it was written, here with CR LF line
// ends, while the script joins them with its own: the files Generate Scripts
// writes, one for the database and one for each object, hold the program's
// LF alone, and SQLite's shell rebuilds the same objects from them, their
// text the same but for its line ends.
TEST_F(DbDialogsProgram, GeneratedScriptFilesHoldOneLineEndAndRebuildTheTextsWrittenWithCrLf) {
    const std::string creates =
        "CREATE TABLE crlf_notes (\r\n  id INTEGER PRIMARY KEY,\r\n  body TEXT -- said\r\n);\n"
        "CREATE TRIGGER crlf_notes_touch AFTER INSERT ON crlf_notes\r\nBEGIN\r\n  UPDATE crlf_notes SET body = "
        "trim(body)\r\n   WHERE id = NEW.id;\r\nEND;\n";
    const std::filesystem::path demo = std::filesystem::path(m_sandbox.ProgramDir()) / "demo.db";
    const std::filesystem::path create_file = std::filesystem::path(m_folder.Root()) / "crlf.sql";
    std::ofstream(create_file, std::ios::binary) << creates;
    // As an argument: the shell's reading of its input drops a CR before LF.
    const std::string create = "sqlite3 -bail '" + demo.string() + "' \"$(cat '" + create_file.string() + "')\" 2>&1";
    ASSERT_EQ(std::system(create.c_str()), 0) << create;
    const std::filesystem::path root = std::filesystem::path(m_folder.Root()) / "scripts";
    for (const bool per_object : {false, true}) {
        SCOPED_TRACE(per_object ? "file per object" : "one file");
        const std::filesystem::path out = root / (per_object ? "objects" : "whole");
        bool started = false;
        const bool seen = WithModal<CGenerateScriptOptionsDlg>(
            [this] { OpenFromToolsMenu(/*downs=*/0, ID_GENERATE_SCRIPTS); },
            [&](CGenerateScriptOptionsDlg& dialog) {
                if (dialog.IsWorking()) {
                    return false;
                }
                if (!started) {
                    started = true;
                    dialog.ControlAs<QComboBox>(kGenScriptDirectoryId)
                        ->setEditText(QString::fromStdString(out.string()));
                    dialog.ControlAs<QComboBox>(kGenScriptFileNameId)
                        ->setEditText(per_object ? QStringLiteral("obj_") : QStringLiteral("demo.sql"));
                    dialog.ControlAs<QAbstractButton>(kGenScriptFilePerObjectId)->setChecked(per_object);
                    QTest::mouseClick(dialog.ControlAs<QPushButton>(kGenScriptStartId), Qt::LeftButton);
                    return false;
                }
                QTest::mouseClick(dialog.ControlAs<QPushButton>(kGenScriptCloseId), Qt::LeftButton);
                return true;
            });
        ASSERT_TRUE(seen) << "Tools > Generate Scripts showed no dialog" << (m_boxes.empty() ? "" : U8(m_boxes.back()));
        int files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
            if (entry.is_regular_file()) {
                ++files;
                EXPECT_EQ(ReadBytes(entry.path().string()).find('\r'), std::string::npos) << entry.path();
            }
        }
        // The files in the order they run back.
        std::string script;
        if (per_object) {
            std::istringstream order(ReadBytes((out / "run_order.txt").string()));
            for (std::string line; std::getline(order, line);) {
                script += ReadBytes((out / line).string());
            }
        } else {
            script = ReadBytes((out / "demo.sql").string());
        }
        EXPECT_GT(files, per_object ? 2 : 0);
        ASSERT_NE(script.find("crlf_notes_touch"), std::string::npos) << script;
        const std::filesystem::path copy = root / (per_object ? "objects.db" : "whole.db");
        const std::filesystem::path whole = root / (per_object ? "objects_all.sql" : "whole_all.sql");
        std::ofstream(whole, std::ios::binary) << script;
        const std::string rebuild = "sqlite3 -bail '" + copy.string() + "' < '" + whole.string() + "' 2>&1";
        ASSERT_EQ(std::system(rebuild.c_str()), 0) << rebuild;
        ASSERT_NE(SqliteSchema(demo).find("\r\n   WHERE"), std::string::npos);
        EXPECT_EQ(SqliteSchema(copy), SqliteSchema(demo, /*line_feeds_only=*/true));
    }
}

// An FTS5 and an R*Tree virtual table make tables of their own for their
// data: the script makes the virtual tables, which make those again, and
// SQLite's shell runs it to the end (-bail) into the same schema.
TEST_F(DbDialogsProgram, GenerateScriptsLeavesOutTheTablesAVirtualTableMakes) {
    const std::filesystem::path demo = std::filesystem::path(m_sandbox.ProgramDir()) / "demo.db";
    const std::string create = "sqlite3 -bail '" + demo.string() +
                               "' \"CREATE VIRTUAL TABLE notes_text USING fts5(title, body); "
                               "CREATE VIRTUAL TABLE shapes USING rtree(id, min_x, max_x);\" 2>&1";
    ASSERT_EQ(std::system(create.c_str()), 0) << create;
    const std::filesystem::path out = std::filesystem::path(m_folder.Root()) / "virtual";
    ASSERT_TRUE(GenerateScriptsToFile(out.string(), "demo.sql", [](CGenerateScriptOptionsDlg&) {}));
    const std::string script = ReadBytes((out / "demo.sql").string());
    ASSERT_NE(script.find("USING fts5"), std::string::npos) << script;
    ASSERT_NE(script.find("USING rtree"), std::string::npos) << script;
    const std::filesystem::path copy = std::filesystem::path(m_folder.Root()) / "virtual.db";
    const std::string rebuild = "sqlite3 -bail '" + copy.string() + "' < '" + (out / "demo.sql").string() + "' 2>&1";
    ASSERT_EQ(std::system(rebuild.c_str()), 0) << script;
    EXPECT_EQ(SqliteSchema(copy), SqliteSchema(demo));
}

// A view goes after the dialog listed it, so its script fails and the
// user is asked whether to go on. No stops the run: the file written before
// stays whole and the box says so. Yes goes on to the end, which replaces
// the file with the run's scripts.
TEST_F(DbDialogsProgram, GenerateScriptsReplacesTheFileOnlyWhenTheRunGotThrough) {
    const std::filesystem::path demo = std::filesystem::path(m_sandbox.ProgramDir()) / "demo.db";
    const std::filesystem::path out = std::filesystem::path(m_folder.Root()) / "kept";
    std::filesystem::create_directories(out);
    const std::string earlier = "-- the earlier scripts\n";
    struct SCase {
        const char* name;
        int answer;
        bool replaced;
    };
    const SCase kCases[] = {{"no stops the run", IDNO, false}, {"yes goes on to the end", IDYES, true}};
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::ofstream((out / "demo.sql").string(), std::ios::binary) << earlier;
        const std::string make = "sqlite3 -bail '" + demo.string() + "' 'CREATE VIEW gone_soon AS SELECT 1' 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        m_boxes.clear();
        m_box_answer = c.answer;
        ASSERT_TRUE(GenerateScriptsToFile(out.string(), "demo.sql", [&demo](CGenerateScriptOptionsDlg&) {
            const std::string drop = "sqlite3 -bail '" + demo.string() + "' 'DROP VIEW gone_soon' 2>&1";
            ASSERT_EQ(std::system(drop.c_str()), 0) << drop;
        }));
        const std::string file = ReadBytes((out / "demo.sql").string());
        ASSERT_GE(m_boxes.size(), 2u);
        EXPECT_NE(U8(m_boxes.front()).find("gone_soon"), std::string::npos) << U8(m_boxes.front());
        if (!c.replaced) {
            EXPECT_EQ(file, earlier);
            EXPECT_NE(U8(m_boxes.back()).find((out / "demo.sql").string() + " was left as it was."), std::string::npos)
                << U8(m_boxes.back());
            continue;
        }
        EXPECT_NE(file.find("CREATE TABLE"), std::string::npos) << file;
        EXPECT_EQ(file.find("the earlier scripts"), std::string::npos);
        EXPECT_EQ(U8(m_boxes.back()).find("left as it was"), std::string::npos) << U8(m_boxes.back());
    }
}

// Esc closes the dialog as its Close button does, and the encoding list's
// label shows its mnemonic underlined, not as an "&".
TEST_F(DbDialogsProgram, GenerateScriptsClosesWithEscapeAndShowsItsLabelsMnemonic) {
    bool label_found = false;
    const bool seen = WithModal<CGenerateScriptOptionsDlg>(
        [this] { OpenFromToolsMenu(/*downs=*/0, ID_GENERATE_SCRIPTS); },
        [&](CGenerateScriptOptionsDlg& dialog) {
            for (const QLabel* label : dialog.findChildren<QLabel*>()) {
                if (label->text() == QStringLiteral("&Encoding:")) {
                    label_found = true;
                    EXPECT_EQ(label->buddy(), dialog.Control(kGenScriptEncodingId));
                }
            }
            QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
            return true;
        });
    ASSERT_TRUE(seen) << "Tools > Generate Scripts showed no dialog";
    EXPECT_TRUE(label_found);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Esc left the dialog open";
}

// The demo database file is deleted under the connected window: Generate
// Scripts' own connection fails saying so, shows no dialog, and makes no
// empty database in the file's place.
TEST_F(DbDialogsProgram, GenerateScriptsOnADeletedDatabaseFileMakesNoFile) {
    const std::string file = m_sandbox.ProgramDir() + "/demo.db";
    ASSERT_TRUE(std::filesystem::remove(file));
    bool shown = false;
    QTimer close_shown; // were the dialog shown, it is closed so the test goes on
    close_shown.setInterval(kPollMs);
    QObject::connect(&close_shown, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<CGenerateScriptOptionsDlg*>(QApplication::activeModalWidget())) {
            shown = true;
            QTest::mouseClick(dialog->ControlAs<QPushButton>(kGenScriptCloseId), Qt::LeftButton);
        }
    });
    close_shown.start();
    m_boxes.clear();
    OpenFromToolsMenu(/*downs=*/0, ID_GENERATE_SCRIPTS);
    Pump();
    close_shown.stop();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(std::filesystem::exists(file)) << "Generate Scripts made the deleted file anew";
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_NE(U8(m_boxes[0]).find("The database file " + file + " does not exist."), std::string::npos)
        << U8(m_boxes[0]);
}

using DbDialogsPg = DbDialogsProgram;

// A PostgreSQL session names its current schema (the program's "database")
// in the caption, though the program never chose one.
TEST_F(DbDialogsPg, GenerateScriptsNamesTheSessionsSchema) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    QString title;
    const bool seen = WithModal<CGenerateScriptOptionsDlg>(
        [this] { OpenFromToolsMenu(/*downs=*/0, ID_GENERATE_SCRIPTS); },
        [&](CGenerateScriptOptionsDlg& dialog) {
            title = dialog.windowTitle();
            QTest::mouseClick(dialog.ControlAs<QPushButton>(kGenScriptCloseId), Qt::LeftButton);
            return true;
        });
    ASSERT_TRUE(seen) << "Tools > Generate Scripts showed no dialog";
    EXPECT_EQ(title.toStdString(), "Generate Scripts for: public");
}

// A statement of the script moves the session to another schema (SET
// search_path): the window's database list follows it, and Generate Scripts
// scripts the schema the window shows, and lists its objects.
TEST_F(DbDialogsPg, GenerateScriptsScriptsTheSchemaTheWindowShows) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    const std::string other = "tw_gs_other_" + std::to_string(getpid());
    ASSERT_TRUE(RunScript("CREATE SCHEMA IF NOT EXISTS " + other + ";\nCREATE TABLE IF NOT EXISTS " + other +
                          ".only_there (id int);\nCREATE TABLE IF NOT EXISTS " + other +
                          ".also_there (id int);\nSET search_path = " + other + ";\nSELECT current_schema();"));
    ASSERT_NE(Query().GetDatabaseCombo(), nullptr);
    ASSERT_EQ(Query().GetDatabaseCombo()->currentText().toStdString(), other);
    QString title;
    std::string listed;
    const bool seen = WithModal<CGenerateScriptOptionsDlg>(
        [this] { OpenFromToolsMenu(/*downs=*/0, ID_GENERATE_SCRIPTS); },
        [&](CGenerateScriptOptionsDlg& dialog) {
            title = dialog.windowTitle();
            listed = Utf16ToUtf8(dialog.GetConnection()->GetCurrentDatabase().GetString());
            QTest::mouseClick(dialog.ControlAs<QPushButton>(kGenScriptCloseId), Qt::LeftButton);
            return true;
        });
    EXPECT_TRUE(RunScript("DROP SCHEMA " + other + " CASCADE;"));
    ASSERT_TRUE(seen) << "Tools > Generate Scripts showed no dialog";
    EXPECT_EQ(title.toStdString(), "Generate Scripts for: " + other);
    EXPECT_EQ(listed, other) << "the objects listed are those of the schema the window shows";
}

class DbDialogsMariaDb : public DbDialogsProgram {
protected:
    // After TW_MARIADB_SERVER_OR_SKIP: the server with a database of the
    // test's own.
    void UseOwnDatabase() {
        m_source = m_server;
        m_source.database = "tw_gs_source_" + std::to_string(getpid());
    }
    void TearDown() override {
        if (!m_source.database.empty()) {
            std::string output;
            RunShell(Client("mariadb") + "-e " + ShellWord("DROP DATABASE IF EXISTS " + m_source.database), output);
        }
        DbDialogsProgram::TearDown();
    }
    // The server's own program of the client's folder, logged in as the test
    // user.
    std::string Client(const std::string& program) const {
        const std::string folder = m_server.client.substr(0, m_server.client.rfind('/') + 1);
        return ShellWord(folder + program) + " --no-defaults -h " + ShellWord(m_server.host) + " -P " +
               std::to_string(m_server.port) + " -u " + ShellWord(m_server.user) + " " +
               ShellWord("-p" + m_server.password) + " --default-character-set=utf8mb4 ";
    }
    // Runs `sql` (or the file `script`) with the server's client in the
    // source database; true when the client ended well.
    bool RunClient(const std::string& sql, std::string& output) {
        return RunShell(Client("mariadb") + ShellWord(m_source.database) + " -e " + ShellWord(sql), output);
    }
    bool RunClientFile(const std::string& script, std::string& output) {
        return RunShell(Client("mariadb") + ShellWord(m_source.database) + " < " + ShellWord(script), output);
    }
    // The source database's schema as the server's dump writes it.
    std::string Dump() {
        std::string dump;
        EXPECT_TRUE(RunShell(Client("mariadb-dump") +
                                 "--no-data --routines --triggers --events --skip-dump-date --skip-comments " +
                                 ShellWord(m_source.database),
                             dump))
            << dump;
        return dump;
    }
    // The source database empty again, as the user runs a script into it.
    bool RecreateSource() {
        std::string output;
        const bool done = RunShell(Client("mariadb") + "-e " +
                                       ShellWord("DROP DATABASE " + m_source.database + "; CREATE DATABASE " +
                                                 m_source.database + " CHARACTER SET utf8mb4"),
                                   output);
        EXPECT_TRUE(done) << output;
        return done;
    }

    SServerEnv m_server;
    SServerEnv m_source; // the server with the test's own database
};

// Tables whose definition holds more than columns and keys: system
// versioning (whose hidden row end the server adds to the primary key), a
// row period of the table's own columns, range partitions, another engine
// with its row format and next AUTO_INCREMENT value, a Latin-1 table with a
// binary-collated UTF-8 column and a JSON column, key comments, a hash key
// and a key the optimizer ignores, an invisible column and a table checksum. With
// both options ticked the script the program writes, run by the server's
// client into the emptied database, makes the schema the server's dump
// shows as before; with neither, what they govern is left out, and what no
// option governs (the versioning, the comments) still comes back.
TEST_F(DbDialogsMariaDb, GenerateScriptsWritesTheTableOptionsItsOptionsAskFor) {
    TW_MARIADB_SERVER_OR_SKIP(m_server);
    UseOwnDatabase();
    const std::string tables =
        "CREATE TABLE versioned (id INT PRIMARY KEY, name VARCHAR(20)) WITH SYSTEM VERSIONING;\n"
        "CREATE TABLE periods (id INT PRIMARY KEY, rs TIMESTAMP(6) GENERATED ALWAYS AS ROW START,\n"
        "  re TIMESTAMP(6) GENERATED ALWAYS AS ROW END, PERIOD FOR SYSTEM_TIME (rs, re)) WITH SYSTEM VERSIONING;\n"
        "CREATE TABLE ranges (id INT NOT NULL PRIMARY KEY) PARTITION BY RANGE (id)\n"
        "  (PARTITION p0 VALUES LESS THAN (10), PARTITION p1 VALUES LESS THAN MAXVALUE);\n"
        "CREATE TABLE legacy (id INT AUTO_INCREMENT PRIMARY KEY COMMENT 'row id',\n"
        "  code VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, doc JSON, note VARCHAR(30),\n"
        "  UNIQUE KEY uq_code (code) COMMENT 'codes, (unique)', KEY ix_note (note) COMMENT 'for search')\n"
        "  ENGINE=MyISAM ROW_FORMAT=FIXED AUTO_INCREMENT=100 DEFAULT CHARSET=latin1 COMMENT='old table';\n"
        "CREATE TABLE details (id INT PRIMARY KEY, secret INT INVISIBLE DEFAULT 3,\n"
        "  touched TIMESTAMP DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, twice INT AS (id * 2) VIRTUAL,\n"
        "  KEY ix_hidden (secret) IGNORED, KEY ix_hash (twice) USING HASH) CHECKSUM=1;\n";
    std::string output;
    ASSERT_TRUE(RunShell(Client("mariadb") + "-e " +
                             ShellWord("CREATE DATABASE " + m_source.database + " CHARACTER SET utf8mb4"),
                         output))
        << output;
    ASSERT_TRUE(RunClient(tables, output)) << output;
    const std::string original = Dump();
    ASSERT_NE(original.find("WITH SYSTEM VERSIONING"), std::string::npos) << original;
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, m_source), nullptr);

    struct SCase {
        const char* name;
        bool physical;
        bool collations;
    };
    const SCase kCases[] = {{"both options", true, true}, {"neither option", false, false}};
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string folder = m_folder.Root() + "/mariadb_scripts";
        const std::string file = folder + "/" + (c.physical ? "all.sql" : "plain.sql");
        m_boxes.clear();
        ASSERT_TRUE(GenerateScriptsToFile(
            folder, std::filesystem::path(file).filename().string(), [&c](CGenerateScriptOptionsDlg& dialog) {
                dialog.ControlAs<QAbstractButton>(kGenScriptIncPropsId)->setChecked(c.physical);
                dialog.ControlAs<QAbstractButton>(kGenScriptIncCollationId)->setChecked(c.collations);
            }));
        ASSERT_FALSE(m_boxes.empty());
        EXPECT_EQ(U8(m_boxes.back()), "5 Objects scripted.");
        const std::string script = ReadBytes(file);
        ASSERT_TRUE(RecreateSource());
        ASSERT_TRUE(RunClientFile(file, output)) << output << "\n" << script;
        const std::string rebuilt = Dump();
        if (c.physical && c.collations) {
            EXPECT_EQ(rebuilt, original) << script;
            continue;
        }
        for (const char* governed : {"MyISAM", "ROW_FORMAT", "AUTO_INCREMENT=100", "CHECKSUM", "USING HASH",
                                     "PARTITION", "COLLATE", "latin1"}) {
            EXPECT_EQ(script.find(governed), std::string::npos) << governed << " in\n" << script;
        }
        for (const char* kept : {"WITH SYSTEM VERSIONING", "PERIOD FOR SYSTEM_TIME", "COMMENT 'for search'",
                                 "COMMENT 'codes, (unique)'", "'old table'", "(`secret`) IGNORED", "INVISIBLE"}) {
            EXPECT_NE(rebuilt.find(kept), std::string::npos) << kept << " not in\n" << rebuilt;
        }
    }
}

TEST_F(DbDialogsProgram, SearchInDatabaseOpensFromTheToolsMenuAndGivesTheConnectionBack) {
    CDbSearchDlg::SearchText() = u"customer";
    QString offered;
    const bool seen = WithModal<CDbSearchDlg>([this] { OpenFromToolsMenu(/*downs=*/1, ID_SEARCH_IN_DB); },
                                              [&](CDbSearchDlg& dialog) {
                                                  offered = dialog.GetTextEdit()->text();
                                                  QTest::mouseClick(dialog.GetStartButton(), Qt::LeftButton);
                                                  dialog.reject();
                                                  return true;
                                              });
    ASSERT_TRUE(seen) << "Tools > Search in Database showed no dialog";
    EXPECT_EQ(offered, QStringLiteral("customer"));
    // The window runs statements on its connection again.
    FocusScript();
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_GT(ShownRows(), 0);
}

} // namespace
