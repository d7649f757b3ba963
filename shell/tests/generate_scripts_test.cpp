// Generate Scripts: the names that go into paths (a table of names, the
// variables, the inside-the-folder check), and the dialog on a database of
// its own on the PostgreSQL and MariaDB test servers: a single file named
// from variables whose script re-runs on an empty database to the same
// tables, keys and views; a file per object and a folder per type; the DROP
// pass; a since-date in the future; Stop; a table named "../evil".

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app_test_support.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "platform/core/system_time.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "shell/generate_script_options_dlg.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kIncPermissionsCheckId = 1063;
constexpr int kIncSchemaCheckId = 1065;
constexpr int kScriptUseDbCheckId = 1067;
constexpr int kIncPhysicalCheckId = 1175;

// ---- Names -----------------------------------------------------------------------------------

TEST(GenerateScriptNames, NamesFromTheServerBecomeOnePathComponent) {
    const struct {
        const char* name;
        const char16_t* in;
        const char16_t* out;
    } kCases[] = {
        {"plain", u"orders", u"orders"},
        {"parent_folder", u"../evil", u".._evil"},
        {"dot_dot", u"..", u"__"},
        {"dot", u".", u"_"},
        {"backslash", u"a\\b", u"a_b"},
        {"control_characters", u"a\tb\nc\x7f", u"a_b_c_"},
        {"dots_inside_stay", u"v1.2", u"v1.2"},
        {"absolute", u"/etc/passwd", u"_etc_passwd"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(SafePathName(CString(c.in))), U8(c.out));
    }
}

TEST(GenerateScriptNames, VariablesExpandAndTellWhichOccurred) {
    SYSTEMTIME day{};
    day.wYear = 2026;
    day.wMonth = 3;
    day.wDay = 7;
    SDbObject object;
    object.Set(u"shop", u"sales/..", u"../evil", nullptr, OBJ_TABLE, 0);
    const struct {
        const char* name;
        const SDbObject* object;
        const char16_t* server;
        const char16_t* text;
        const char16_t* expanded;
        int found;
    } kCases[] = {
        {"single_file", nullptr, u"Local (127.0.0.1:5432)", u"$(SERVER)_$(SCHEMA)_$(DATE).sql",
         u"127.0.0.1:5432_SCHEMA_2026-03-07.sql", kScriptVarServer | kScriptVarSchema | kScriptVarDate},
        {"no_object_words", nullptr, u"srv", u"$(OWNER)-$(NAME)", u"OWNER-NAME", kScriptVarOwner | kScriptVarName},
        {"object_names_made_safe", &object, u"a/b", u"$(SERVER)/$(OWNER)/$(NAME)", u"a_b/sales_../.._evil",
         kScriptVarServer | kScriptVarOwner | kScriptVarName},
        {"nothing", &object, u"srv", u"x", u"x", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CString text(c.text);
        EXPECT_EQ(ExpandScriptVariables(text, ScriptVariablesFor(CString(c.server), c.object, day)), c.found);
        EXPECT_EQ(U8(text), U8(c.expanded));
    }
}

TEST(GenerateScriptNames, PathsOutsideTheFolderAreTold) {
    const struct {
        const char* name;
        const char16_t* path;
        bool inside;
    } kCases[] = {
        {"file_in_folder", u"/tmp/out/x.sql", true},
        {"sub_folder", u"/tmp/out/TABLE/x.sql", true},
        {"dot_dot_name_is_a_name", u"/tmp/out/x.._evil", true},
        {"parent", u"/tmp/out/../x.sql", false},
        {"sibling_prefix", u"/tmp/outer/x.sql", false},
        {"climbs_back_in", u"/tmp/out/a/../b.sql", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPathInside(CString(c.path), CString(u"/tmp/out")), c.inside);
    }
}

// ---- The dialog on the servers -------------------------------------------------------------

// A file the dialog wrote as UTF-8 text: UTF-16LE and UTF-8 files with a
// signature are read by it, any other file is taken as UTF-8.
std::string ReadScriptFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        return bytes.substr(3);
    }
    if (bytes.rfind("\xFF\xFE", 0) != 0) {
        return bytes;
    }
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    for (std::size_t unit = 0; unit < text.size(); ++unit) {
        text[unit] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * unit]) |
                                           (static_cast<unsigned char>(bytes[3 + 2 * unit]) << 8));
    }
    return Utf16ToUtf8(text);
}

std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++count;
    }
    return count;
}

std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.insert(entry.path().lexically_relative(folder).string());
        }
    }
    return files;
}

struct SServerKind {
    DBMS_TYPE dbms_type;
    bool pg;
};

class GenerateScriptsBase : public CAppTest {
protected:
    explicit GenerateScriptsBase(SServerKind kind) : m_kind(kind) {
    }

    void SetUp() override {
        CAppTest::SetUp();
        LoadBuiltInLanguageText();
        WriteDefaultSettings(); // the driver lists
        m_hook.emplace([this](const SMessageBoxRequest& request) {
            m_boxes.push_back(U8(request.text));
            return (request.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
        });
        m_database = std::string("tw_gen_") + (m_kind.pg ? "pg_" : "my_") + std::to_string(getpid()) + "_" +
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 24);
        for (char& ch : m_database) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        m_out = fs::path(m_folder.Root()) / "out";
    }

    void TearDown() override {
        m_dialog.reset();
        m_source.Stop(/*keep_command=*/false);
        for (const std::string& database : m_created) {
            Client(m_env.database, "DROP DATABASE IF EXISTS " + database);
        }
        m_hook.reset();
        CAppTest::TearDown();
    }

    // Runs SQL through the server's own client; false when it failed.
    bool Client(const std::string& database, const std::string& sql, std::string* output = nullptr) {
        const fs::path script = fs::path(m_folder.Root()) / "client.sql";
        std::ofstream(script) << sql << "\n";
        return ClientFile(database, script, output);
    }

    // Runs a script file as it lies on disk through the server's own client,
    // which reads it as UTF-8 (as a user's UTF-8 locale has it); the client
    // stops at the first error, which fails the test unless `must_succeed`
    // is false.
    bool ClientFile(const std::string& database, const fs::path& script, std::string* output = nullptr,
                    bool must_succeed = true) {
        const fs::path out = fs::path(m_folder.Root()) / "client.out";
        std::string command;
        if (m_kind.pg) {
            command = "PGPASSWORD='" + m_env.password + "' '" + m_env.client + "' -X -q -At -v ON_ERROR_STOP=1 -h " +
                      m_env.host + " -p " + std::to_string(m_env.port) + " -U " + m_env.user + " -d " + database +
                      " -f '" + script.string() + "'";
        } else {
            command = "MYSQL_PWD='" + m_env.password + "' '" + m_env.client +
                      "' -N -B --default-character-set=utf8mb4 -h " + m_env.host + " -P " + std::to_string(m_env.port) +
                      " -u " + m_env.user + " " + database + " < '" + script.string() + "'";
        }
        command += " > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (output != nullptr) {
            *output = text;
        }
        if (must_succeed) {
            EXPECT_EQ(status, 0) << ReadScriptFile(script).substr(0, 4000) << "\n" << text;
        }
        return status == 0;
    }

    bool CreateDatabase(const std::string& name) {
        m_created.push_back(name);
        return Client(m_env.database, "DROP DATABASE IF EXISTS " + name + ";\nCREATE DATABASE " + name);
    }

    // A database with two tables joined by a foreign key, an index, a view,
    // a function (PostgreSQL) and a table whose name holds "../".
    void CreateSchema() {
        ASSERT_TRUE(CreateDatabase(m_database));
        const char* evil = m_kind.pg ? "\"../evil\"" : "`../evil`";
        std::string sql =
            "CREATE TABLE gs_customers (id int PRIMARY KEY, name varchar(40) NOT NULL);\n"
            "CREATE TABLE gs_orders (id int PRIMARY KEY, customer_id int NOT NULL, amount numeric(10,2),\n"
            "  CONSTRAINT gs_orders_customer_fk FOREIGN KEY (customer_id) REFERENCES gs_customers (id));\n"
            "CREATE INDEX gs_orders_amount ON gs_orders (amount);\n"
            "CREATE VIEW gs_big_orders AS SELECT id, amount FROM gs_orders WHERE amount > 100;\n";
        sql += std::string("CREATE TABLE ") + evil + " (id int PRIMARY KEY);\n";
        if (m_kind.pg) {
            sql += "CREATE FUNCTION gs_tax(x numeric) RETURNS numeric AS 'SELECT x * 0.2' LANGUAGE sql;\n";
        }
        ASSERT_TRUE(Client(m_database, sql));
    }

    // The dialog on the test's database (on PostgreSQL the schema `schema`
    // of it, when given), shown without its modal loop.
    void OpenDialog(const char16_t* schema = nullptr) {
        const std::u16string server = Utf8ToUtf16(m_env.host + ":" + std::to_string(m_env.port));
        ASSERT_TRUE(m_source.Connect(m_kind.dbms_type, server.c_str(), Utf8ToUtf16(m_database).c_str(),
                                     Utf8ToUtf16(m_env.user).c_str(), Utf8ToUtf16(m_env.password).c_str(), u"",
                                     /*start_thread=*/true, /*production=*/false))
            << U8(m_source.GetResultText());
        if (schema != nullptr) {
            ASSERT_TRUE(m_source.SetCurrentDatabase(schema)) << U8(m_source.GetResultText());
        }
        ASSERT_NO_FATAL_FAILURE(ReopenDialog());
    }

    // A new dialog on the connection open already, loaded from the settings.
    void ReopenDialog() {
        m_dialog = std::make_unique<CGenerateScriptOptionsDlg>(nullptr);
        // As the query window passes it: the current database, which is the
        // current schema on PostgreSQL.
        ASSERT_TRUE(m_dialog->Prepare(&m_source, m_source.GetCurrentDatabase(), nullptr));
        m_dialog->show();
        QApplication::processEvents();
    }

    void SetCheck(int id, bool checked) {
        m_dialog->ControlAs<QAbstractButton>(id)->setChecked(checked);
    }
    void SetOutput(const std::string& file_name, DWORD options, bool inc_drop = false,
                   const std::string& folder_suffix = std::string()) {
        m_dialog->ControlAs<QComboBox>(kGenScriptDirectoryId)
            ->setEditText(QString::fromStdString(m_out.string() + folder_suffix));
        m_dialog->ControlAs<QComboBox>(kGenScriptFileNameId)->setEditText(QString::fromStdString(file_name));
        SetCheck(kGenScriptFilePerObjectId, (options & kGenScriptFilePerObject) != 0);
        SetCheck(kGenScriptDirPerTypeId, (options & kGenScriptDirPerType) != 0);
        SetCheck(kGenScriptIncDropId, inc_drop);
        // Names without their database or schema, and no USE line: a script
        // that builds its objects wherever it runs.
        SetCheck(kIncSchemaCheckId, false);
        SetCheck(kScriptUseDbCheckId, false);
    }

    // Clicks Start and waits until the run has ended.
    void RunToEnd(bool stop_at_once = false) {
        m_dialog->ControlAs<QPushButton>(kGenScriptStartId)->click();
        if (stop_at_once) {
            ASSERT_TRUE(m_dialog->IsWorking());
            m_dialog->ControlAs<QPushButton>(kGenScriptStopId)->click();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_dialog->IsWorking() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_FALSE(m_dialog->IsWorking()) << "the run did not end";
    }

    // Tables, their constraints by kind and the views of a database.
    std::string Shape(const std::string& database) {
        const std::string schema = m_kind.pg ? "'public'" : "DATABASE()";
        std::string out;
        Client(database,
               "SELECT table_name, table_type FROM information_schema.tables WHERE table_schema = " + schema +
                   " ORDER BY 1;\n"
                   "SELECT table_name, constraint_type, COUNT(*) FROM information_schema.table_constraints "
                   "WHERE table_schema = " +
                   schema + " AND constraint_type <> 'CHECK' GROUP BY 1, 2 ORDER BY 1, 2;",
               &out);
        return out;
    }

    std::string Today() {
        SYSTEMTIME today{};
        GetLocalTime(&today);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", today.wYear, today.wMonth, today.wDay);
        return text;
    }

    SServerKind m_kind;
    SServerEnv m_env;
    std::string m_database;
    std::vector<std::string> m_created;
    fs::path m_out;
    KConnectionHandler m_source;
    std::unique_ptr<CGenerateScriptOptionsDlg> m_dialog;
    std::optional<KMessageBoxHookScope> m_hook;
    std::vector<std::string> m_boxes;
};

class GenerateScriptsPg : public GenerateScriptsBase {
protected:
    GenerateScriptsPg() : GenerateScriptsBase({DBMS_POSTGRESQL, true}) {
    }
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_env);
        GenerateScriptsBase::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateSchema());
        ASSERT_NO_FATAL_FAILURE(OpenDialog());
    }
};

class GenerateScriptsMariaDb : public GenerateScriptsBase {
protected:
    GenerateScriptsMariaDb() : GenerateScriptsBase({DBMS_MYSQL, false}) {
    }
    void SetUp() override {
        TW_MARIADB_SERVER_OR_SKIP(m_env);
        GenerateScriptsBase::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateSchema());
        ASSERT_NO_FATAL_FAILURE(OpenDialog());
    }
};

// The type list's entries as the user reads them.
std::vector<std::string> TypeEntries(const CGenerateScriptOptionsDlg& dialog) {
    std::vector<std::string> entries;
    for (int row = 0; row < dialog.GetTypeList()->count(); ++row) {
        entries.push_back(dialog.GetTypeList()->item(row)->text().toStdString());
    }
    return entries;
}

std::string Entry(const std::vector<std::string>& entries, const std::string& type) {
    for (const std::string& entry : entries) {
        if (entry.rfind(type + " (", 0) == 0) {
            return entry;
        }
    }
    return "no " + type;
}

TEST_F(GenerateScriptsPg, SingleFileNamedFromVariablesRunsAgainToTheSameSchema) {
    const std::vector<std::string> entries = TypeEntries(*m_dialog);
    EXPECT_EQ(Entry(entries, "TABLE"), "TABLE (3)");
    EXPECT_EQ(Entry(entries, "VIEW"), "VIEW (1)");
    EXPECT_EQ(Entry(entries, "FUNCTION"), "FUNCTION (1)");

    SetOutput("$(SERVER)_$(SCHEMA)_$(DATE).sql", 0);
    ASSERT_NO_FATAL_FAILURE(RunToEnd());
    // One file holds the schema scripted: its name fills $(SCHEMA).
    const fs::path file = m_out / (m_env.host + ":" + std::to_string(m_env.port) + "_public_" + Today() + ".sql");
    ASSERT_TRUE(fs::exists(file)) << "files: " << ::testing::PrintToString(FilesBelow(m_out));
    EXPECT_EQ(FilesBelow(m_out).size(), 1u);
    EXPECT_EQ(U8(m_dialog->GetOutputPath()), file.string());
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back(), "5 Objects scripted.");
    const std::string script = ReadScriptFile(file);
    EXPECT_EQ(Count(script, "CREATE TABLE"), 3u) << script;
    EXPECT_EQ(Count(script, "CREATE INDEX"), 1u) << script;
    EXPECT_EQ(Count(script, "FOREIGN KEY"), 1u) << script;
    EXPECT_NE(script.find("gs_big_orders"), std::string::npos) << script;
    EXPECT_NE(script.find("gs_tax"), std::string::npos) << script;

    // The script builds the same tables, keys and views on an empty database.
    const std::string copy = m_database + "_copy";
    ASSERT_TRUE(CreateDatabase(copy));
    ASSERT_TRUE(ClientFile(copy, file));
    EXPECT_EQ(Shape(copy), Shape(m_database));
}

TEST_F(GenerateScriptsMariaDb, SingleFileRunsAgainToTheSameSchema) {
    EXPECT_EQ(Entry(TypeEntries(*m_dialog), "TABLE"), "TABLE (3)");
    EXPECT_EQ(Entry(TypeEntries(*m_dialog), "VIEW"), "VIEW (1)");
    // One file holds the database scripted: its name fills $(NAME).
    SetOutput("$(NAME).sql", 0);
    ASSERT_NO_FATAL_FAILURE(RunToEnd());
    EXPECT_EQ(FilesBelow(m_out), std::set<std::string>{m_database + ".sql"});
    const std::string script = ReadScriptFile(m_out / (m_database + ".sql"));
    EXPECT_EQ(Count(script, "CREATE TABLE"), 3u) << script;
    const std::string copy = m_database + "_copy";
    ASSERT_TRUE(CreateDatabase(copy));
    ASSERT_TRUE(ClientFile(copy, m_out / (m_database + ".sql")));
    EXPECT_EQ(Shape(copy), Shape(m_database));
}

// The files are UTF-8, which the servers' clients read, unless the user
// chose another encoding in the dialog's list; the settings keep the choice.
TEST_F(GenerateScriptsPg, FilesAreUtf8UnlessTheUserChoseAnotherEncoding) {
    ASSERT_TRUE(Client(m_database, "CREATE TABLE \"Caf\xC3\xA9\" (id int PRIMARY KEY);"));
    const struct {
        const char* name;
        int stored; // "FileEncoding", or -1 for none
        const char* shown;
        std::string signature;
    } kCases[] = {
        {"default", -1, "UTF-8", ""},
        {"stored_utf16", 1, "UNICODE", "\xFF\xFE"},
        {"stored_utf8_signature", 3, "UTF-8+bom", "\xEF\xBB\xBF"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.stored >= 0) {
            WriteSetting(kScriptingDlgFileEncoding, c.stored);
        }
        ASSERT_NO_FATAL_FAILURE(ReopenDialog());
        EXPECT_EQ(m_dialog->ControlAs<QComboBox>(kGenScriptEncodingId)->currentText().toStdString(), c.shown);
        fs::remove_all(m_out);
        SetOutput("all.sql", 0);
        ASSERT_NO_FATAL_FAILURE(RunToEnd());
        std::ifstream in(m_out / "all.sql", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, c.signature.size()), c.signature);
        if (c.signature.empty()) {
            // UTF-8 without a signature: no byte-order mark, the name's é as C3 A9.
            EXPECT_NE(bytes.substr(0, 2), "\xFF\xFE");
            EXPECT_NE(bytes.find("Caf\xC3\xA9"), std::string::npos) << bytes.substr(0, 400);
        }
        EXPECT_NE(ReadScriptFile(m_out / "all.sql").find("Caf\xC3\xA9"), std::string::npos);
    }
}

TEST_F(GenerateScriptsPg, FilePerObjectAndFolderPerTypeStayInsideTheChosenFolder) {
    const struct {
        const char* name;
        DWORD options;
        std::string folder_suffix;
        std::set<std::string> files;
    } kCases[] = {
        {"file_per_object",
         kGenScriptFilePerObject,
         "",
         {"xgs_customers.sql", "xgs_orders.sql", "xgs_orders (foreign keys).sql", "x.._evil", "xgs_big_orders.sql",
          "xgs_tax.sql", "run_order.txt"}},
        {"folder_per_type",
         kGenScriptDirPerType,
         "",
         {"TABLE/xgs_customers.sql", "TABLE/xgs_orders.sql", "FOREIGN KEY/xgs_orders (foreign keys).sql",
          "TABLE/x.._evil", "VIEW/xgs_big_orders.sql", "FUNCTION/xgs_tax.sql", "run_order.txt"}},
        {"owner_in_the_folder",
         kGenScriptFilePerObject,
         "/$(OWNER)",
         {"public/xgs_customers.sql", "public/xgs_orders.sql", "public/xgs_orders (foreign keys).sql",
          "public/x.._evil", "public/xgs_big_orders.sql", "public/xgs_tax.sql", "public/run_order.txt"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_out);
        SetOutput("x", c.options, /*inc_drop=*/false, c.folder_suffix);
        ASSERT_NO_FATAL_FAILURE(RunToEnd());
        EXPECT_EQ(FilesBelow(m_out), c.files);
        for (const std::string& file : c.files) {
            if (file.ends_with("gs_customers.sql")) {
                EXPECT_NE(ReadScriptFile(m_out / file).find("CREATE"), std::string::npos);
            }
        }
        // Nothing beside the chosen folder.
        for (const auto& entry : fs::directory_iterator(fs::path(m_folder.Root()))) {
            EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
        }
        EXPECT_TRUE(m_dialog->GetOutputPath().IsEmpty());
    }
}

TEST_F(GenerateScriptsMariaDb, FilePerObjectKeepsTheParentFolderNameInside) {
    SetOutput("x", kGenScriptFilePerObject);
    ASSERT_NO_FATAL_FAILURE(RunToEnd());
    EXPECT_EQ(FilesBelow(m_out),
              (std::set<std::string>{"xgs_customers.sql", "xgs_orders.sql", "xgs_orders (foreign keys).sql", "x.._evil",
                                     "xgs_big_orders.sql", "run_order.txt"}));
}

TEST_F(GenerateScriptsPg, IncDropInOneFileDropsEverythingFirst) {
    SetOutput("drop.sql", 0, /*inc_drop=*/true);
    ASSERT_NO_FATAL_FAILURE(RunToEnd());
    const std::string script = ReadScriptFile(m_out / "drop.sql");
    const std::size_t first_create = script.find("CREATE");
    ASSERT_NE(first_create, std::string::npos) << script;
    EXPECT_EQ(Count(script.substr(0, first_create), "DROP "), 5u) << script;
    EXPECT_EQ(script.find("DROP ", first_create), std::string::npos) << script;
    // The settings keep the box for the next dialog.
    EXPECT_EQ(static_cast<DWORD>(ReadSetting(kScriptingDlgScriptInclude)) & 0x200001u, 0x200001u);
}

TEST_F(GenerateScriptsPg, ASinceDateInTheFutureCountsNothingAndScriptsNothing) {
    m_dialog->ControlAs<QLineEdit>(kGenScriptSinceId)->setText(QStringLiteral("2999-12-31"));
    for (const std::string& entry : TypeEntries(*m_dialog)) {
        EXPECT_NE(entry.find(" (0)"), std::string::npos) << entry;
    }
    SetOutput("none.sql", 0);
    ASSERT_NO_FATAL_FAILURE(RunToEnd());
    EXPECT_EQ(m_dialog->GetCollectedCount(), 0);
    EXPECT_FALSE(fs::exists(m_out / "none.sql"));
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back(), "There is nothing to script: no object of a ticked type.");
    // An empty text lifts the restriction again.
    m_dialog->ControlAs<QLineEdit>(kGenScriptSinceId)->setText(QString());
    EXPECT_EQ(Entry(TypeEntries(*m_dialog), "TABLE"), "TABLE (3)");
}

// Stop cancels the running request and ends the run at once: a partial
// script is no file's replacement, so an earlier file stays whole (here no
// file is made), and the box says the run was stopped.
TEST_F(GenerateScriptsPg, StopEndsTheRunAtOnceAndKeepsTheEarlierFile) {
    SetOutput("stopped.sql", 0);
    ASSERT_NO_FATAL_FAILURE(RunToEnd(/*stop_at_once=*/true));
    EXPECT_EQ(m_dialog->GetHandledCount(), 0);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().rfind("The scripting was stopped before its end.\r\n0 Objects scripted.", 0), 0u)
        << m_boxes.back();
    EXPECT_FALSE(fs::exists(m_out / "stopped.sql"));
    EXPECT_TRUE(m_dialog->GetOutputPath().IsEmpty());
    EXPECT_TRUE(m_dialog->ControlAs<QPushButton>(kGenScriptStartId)->isEnabled());
    EXPECT_FALSE(m_dialog->ControlAs<QPushButton>(kGenScriptStopId)->isEnabled());
}

// ---- Round trips ---------------------------------------------------------------------------
//
// A schema of more than 200 objects made the way users make them (each
// object after what it needs) but named so that name order is the wrong
// order: tables whose foreign keys point at later names and round in a
// cycle, views over later-named views, a view over a routine, SERIAL or
// AUTO_INCREMENT columns, sequences of their own, CHECKs on columns and
// tables, overloaded functions (PostgreSQL), triggers, mixed-case names. It
// is scripted to one file and to a file per object, run by the server's own
// client into an empty database, and the server's dump of the copy must
// equal the original's.

constexpr int kRoundTripTables = 60;
constexpr int kRoundTripViews = 60;
constexpr int kRoundTripOverloads = 30;
constexpr int kRoundTripTriggers = 20;

std::string Numbered(const char* prefix, int number) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%03d", prefix, number);
    return text;
}

// Every third table and every seventh view has capitals in its name.
std::string TableName(int number) {
    return Numbered(number % 3 == 1 ? "Tab_" : "tab_", number);
}
std::string ViewName(int number) {
    return Numbered(number % 7 == 2 ? "View_" : "view_", number);
}

// The first line where two texts differ, with the lines around it, for a
// failure message that a long dump would otherwise bury.
std::string FirstDifference(const std::string& copy, const std::string& original) {
    std::istringstream copy_lines(copy);
    std::istringstream original_lines(original);
    std::vector<std::string> before;
    std::string copy_line;
    std::string original_line;
    for (int line = 1;; ++line) {
        const bool copy_more = static_cast<bool>(std::getline(copy_lines, copy_line));
        const bool original_more = static_cast<bool>(std::getline(original_lines, original_line));
        if (!copy_more && !original_more) {
            return "no difference";
        }
        if (copy_more != original_more || copy_line != original_line) {
            std::string text = "line " + std::to_string(line) + " after:\n";
            for (const std::string& earlier : before) {
                text += "  " + earlier + "\n";
            }
            return text + "copy:     " + (copy_more ? copy_line : "<end>") +
                   "\noriginal: " + (original_more ? original_line : "<end>");
        }
        before.push_back(copy_line);
        if (before.size() > 6) {
            before.erase(before.begin());
        }
    }
}

class GenerateScriptsRoundTrip : public GenerateScriptsBase {
protected:
    using GenerateScriptsBase::GenerateScriptsBase;

    std::string Quote(const std::string& name) const {
        return m_kind.pg ? "\"" + name + "\"" : "`" + name + "`";
    }

    // The database's definitions as the server's dump tool writes them,
    // without its comments (the header names the database and the time)
    // and blank lines, and without the one-time keys of a dump's session.
    std::string Dump(const std::string& database) {
        const fs::path out = fs::path(m_folder.Root()) / "dump.out";
        std::string tool = m_env.client;
        const auto slash = tool.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : tool.substr(0, slash + 1);
        std::string command;
        if (m_kind.pg) {
            command = "PGPASSWORD='" + m_env.password + "' '" + folder + "pg_dump' -s -h " + m_env.host + " -p " +
                      std::to_string(m_env.port) + " -U " + m_env.user + " " + database;
        } else {
            command = "MYSQL_PWD='" + m_env.password + "' '" + folder +
                      "mariadb-dump' --no-data --routines --triggers --events -h " + m_env.host + " -P " +
                      std::to_string(m_env.port) + " -u " + m_env.user + " " + database;
        }
        command += " > '" + out.string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out);
        std::string dump;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.rfind("--", 0) == 0 || line.rfind("\\restrict", 0) == 0 ||
                line.rfind("\\unrestrict", 0) == 0) {
                continue;
            }
            dump += line + "\n";
        }
        return dump;
    }

    void CreateRoundTripSchema() {
        ASSERT_TRUE(CreateDatabase(m_database));
        ASSERT_TRUE(Client(m_database, m_kind.pg ? PgSchema() : MariaDbSchema()));
    }

    std::string PgSchema() const {
        std::string sql = "CREATE SCHEMA \"Mixed Shop\";\nSET search_path = \"Mixed Shop\";\n"
                          "CREATE SEQUENCE \"zz_Ticket\" INCREMENT BY 5 START WITH 100;\n"
                          "CREATE SEQUENCE zz_plain;\n"
                          "CREATE TABLE \"Caf\xC3\xA9\" (id int PRIMARY KEY, \"Cr\xC3\xA8me\" text DEFAULT "
                          "'br\xC3\xBBl\xC3\xA9"
                          "e');\n";
        // Tables first, each with a SERIAL, a CHECK on its column and one on
        // the table; then the keys, each to the next name, the last to the
        // first.
        for (int table = 0; table < kRoundTripTables; ++table) {
            sql += "CREATE TABLE " + Quote(TableName(table)) + " (id serial PRIMARY KEY, next_id int, " +
                   "qty int CONSTRAINT " + Quote("Qty Positive " + std::to_string(table)) + " CHECK (qty >= 0), " +
                   "note text DEFAULT 'none'" +
                   (table % 20 == 0 ? ", ticket int DEFAULT nextval('\"zz_Ticket\"')" : "") +
                   ", CHECK (qty < 1000000));\n";
        }
        for (int table = 0; table < kRoundTripTables; ++table) {
            sql += "ALTER TABLE " + Quote(TableName(table)) + " ADD CONSTRAINT " + Quote(TableName(table) + "_next") +
                   " FOREIGN KEY (next_id) REFERENCES " + Quote(TableName((table + 1) % kRoundTripTables)) + " (id);\n";
        }
        // Functions that share their names, and a trigger function.
        for (int name = 0; name < kRoundTripOverloads; ++name) {
            const std::string function = Quote(Numbered("Fn_", name));
            sql += "CREATE FUNCTION " + function + "(a int) RETURNS bigint LANGUAGE sql AS " +
                   "'SELECT a + count(*) FROM " + Quote(TableName(name)) + "';\n";
            sql += "CREATE FUNCTION " + function + "(a int, b int) RETURNS int LANGUAGE sql AS 'SELECT a + b';\n";
        }
        sql += "CREATE FUNCTION touch_row() RETURNS trigger LANGUAGE plpgsql AS "
               "$$ BEGIN NEW.note := coalesce(NEW.note, 'none'); RETURN NEW; END $$;\n";
        // Views, each over the view of the next name; the last over tables,
        // and one, named before every routine, over a routine.
        sql += ViewChain();
        sql += "CREATE VIEW \"A fn view\" AS SELECT \"Fn_000\"(1, 2) AS total;\n";
        for (int trigger = 0; trigger < kRoundTripTriggers; ++trigger) {
            sql += "CREATE TRIGGER " + Quote(Numbered("Trg_", trigger)) + " BEFORE INSERT ON " +
                   Quote(TableName(trigger)) + " FOR EACH ROW EXECUTE FUNCTION touch_row();\n";
        }
        return sql;
    }

    // Views, each over the view of the next name; the last over tables.
    std::string ViewChain() const {
        std::string sql;
        for (int view = kRoundTripViews - 1; view >= 0; --view) {
            const std::string source = view + 1 < kRoundTripViews
                                           ? "SELECT id, qty FROM " + Quote(ViewName(view + 1))
                                           : "SELECT t.id, t.qty FROM " + Quote(TableName(0)) + " t JOIN " +
                                                 Quote(TableName(kRoundTripTables - 1)) + " u ON u.id = t.next_id";
            sql += "CREATE VIEW " + Quote(ViewName(view)) + " AS " + source + " WHERE " +
                   (view + 1 < kRoundTripViews ? "qty" : "t.qty") + " > " + std::to_string(view) + ";\n";
        }
        return sql;
    }

    std::string MariaDbSchema() const {
        std::string sql = "CREATE TABLE `Caf\xC3\xA9` (id int PRIMARY KEY, `Cr\xC3\xA8me` varchar(20) DEFAULT "
                          "'br\xC3\xBBl\xC3\xA9"
                          "e');\n";
        // Made from the last name to the first, so that each key points at a
        // table made before it; the key that closes the cycle comes last.
        for (int table = kRoundTripTables - 1; table >= 0; --table) {
            sql += "CREATE TABLE " + Quote(TableName(table)) +
                   " (id int AUTO_INCREMENT PRIMARY KEY, next_id int, qty int CHECK (qty >= 0), "
                   "price decimal(10,2) NOT NULL DEFAULT 0, CONSTRAINT " +
                   Quote(TableName(table) + "_range") + " CHECK (qty < 1000000), CONSTRAINT " +
                   Quote(TableName(table) + "_covers") + " CHECK (price >= qty)";
            if (table + 1 < kRoundTripTables) {
                sql += ", CONSTRAINT " + Quote(TableName(table) + "_next") + " FOREIGN KEY (next_id) REFERENCES " +
                       Quote(TableName(table + 1)) + " (id)";
            }
            sql += ");\n";
        }
        sql += "ALTER TABLE " + Quote(TableName(kRoundTripTables - 1)) + " ADD CONSTRAINT " +
               Quote(TableName(kRoundTripTables - 1) + "_next") + " FOREIGN KEY (next_id) REFERENCES " +
               Quote(TableName(0)) + " (id);\n";
        for (int function = 0; function < 2 * kRoundTripOverloads; ++function) {
            sql += "CREATE FUNCTION " + Quote(Numbered("Fn_", function)) +
                   "(a int) RETURNS int DETERMINISTIC RETURN a + " + std::to_string(function) + ";\n";
        }
        sql += ViewChain();
        sql += "CREATE VIEW `A fn view` AS SELECT `Fn_000`(1) AS total;\n";
        for (int trigger = 0; trigger < kRoundTripTriggers; ++trigger) {
            sql += "CREATE TRIGGER " + Quote(Numbered("Trg_", trigger)) + " BEFORE INSERT ON " +
                   Quote(TableName(trigger)) + " FOR EACH ROW SET NEW.qty = COALESCE(NEW.qty, 0);\n";
        }
        // Bodies of several statements, each ending in ";": the client
        // needs another delimiter around them. One body holds "$$" in a
        // string, one ends in a comment.
        sql += "DELIMITER //\n"
               "CREATE PROCEDURE `Restock Items`(IN amount int, OUT total int)\n"
               "BEGIN\n"
               "  DECLARE n int DEFAULT 0;\n"
               "  UPDATE `tab_000` SET qty = qty + amount WHERE qty < 10;\n"
               "  SELECT COUNT(*) INTO n FROM `tab_000`;\n"
               "  SET total = n; -- not the END; yet\n"
               "END//\n"
               "CREATE FUNCTION `Cost Label`(a int) RETURNS varchar(40) DETERMINISTIC\n"
               "BEGIN\n"
               "  DECLARE s varchar(40);\n"
               "  SET s = CONCAT('$$', a, ';');\n"
               "  RETURN s;\n"
               "END//\n"
               "CREATE TRIGGER `Trg Audit` BEFORE UPDATE ON `Tab_001` FOR EACH ROW\n"
               "BEGIN\n"
               "  IF NEW.qty < 0 THEN SET NEW.qty = 0; END IF;\n"
               "  SET NEW.price = GREATEST(NEW.price, NEW.qty);\n"
               "END -- audited\n"
               "//\n"
               "DELIMITER ;\n";
        return sql;
    }

    // The script of a single-file run, or the files of a file-per-object
    // run joined in the order of their list.
    std::string RunOutput(bool per_object) {
        if (!per_object) {
            return ReadScriptFile(m_out / "all.sql");
        }
        std::ifstream list(m_out / "run_order.txt");
        EXPECT_TRUE(list.good()) << "no run order list; files: " << ::testing::PrintToString(FilesBelow(m_out));
        std::string script;
        std::size_t files = 0;
        for (std::string line; std::getline(list, line); ++files) {
            script += ReadScriptFile(m_out / line);
            script += "\n";
        }
        EXPECT_EQ(files + 1, FilesBelow(m_out).size()) << "the list names every file once";
        return script;
    }

    // Scripts the database both ways and runs each output into an empty
    // database, whose dump must equal the original's.
    void CheckRoundTrips(const std::string& database) {
        const std::string original = Dump(m_database);
        ASSERT_NE(original.find(m_kind.pg ? "Fn_000" : "Fn_000"), std::string::npos) << original;
        const struct {
            const char* name;
            DWORD options;
            const char* file_name;
        } kOutputs[] = {
            {"one_file", 0, "all.sql"},
            {"file_per_object", kGenScriptFilePerObject, "$(NAME).sql"},
        };
        int copy_number = 0;
        for (const auto& output : kOutputs) {
            SCOPED_TRACE(output.name);
            fs::remove_all(m_out);
            SetOutput(output.file_name, output.options);
            ASSERT_NO_FATAL_FAILURE(RunToEnd());
            const std::string copy = database + "_c" + std::to_string(++copy_number);
            ASSERT_TRUE(CreateDatabase(copy));
            if (output.options == 0) {
                // The file as the dialog wrote it, read by the client itself.
                ASSERT_TRUE(ClientFile(copy, m_out / "all.sql"));
            } else {
                ASSERT_TRUE(Client(copy, RunOutput(/*per_object=*/true)));
            }
            const std::string copied = Dump(copy);
            EXPECT_TRUE(copied == original) << FirstDifference(copied, original);
        }
    }
};

class GenerateScriptsRoundTripPg : public GenerateScriptsRoundTrip {
protected:
    GenerateScriptsRoundTripPg() : GenerateScriptsRoundTrip({DBMS_POSTGRESQL, true}) {
    }
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_env);
        GenerateScriptsRoundTrip::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateRoundTripSchema());
        ASSERT_NO_FATAL_FAILURE(OpenDialog(u"Mixed Shop"));
    }
};

class GenerateScriptsRoundTripMariaDb : public GenerateScriptsRoundTrip {
protected:
    GenerateScriptsRoundTripMariaDb() : GenerateScriptsRoundTrip({DBMS_MYSQL, false}) {
    }
    void SetUp() override {
        TW_MARIADB_SERVER_OR_SKIP(m_env);
        GenerateScriptsRoundTrip::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateRoundTripSchema());
        ASSERT_NO_FATAL_FAILURE(OpenDialog());
    }
};

TEST_F(GenerateScriptsRoundTripPg, OneFileAndFilesPerObjectRebuildTheSchema) {
    ASSERT_GE(m_dialog->GetTypeList()->count(), 4);
    ASSERT_NO_FATAL_FAILURE(CheckRoundTrips(m_database));
    EXPECT_GE(m_dialog->GetHandledCount(), 200);
    // The last run was the file per object one: overloads apart, the
    // pattern filled, a table's keys in a file of their own.
    const std::set<std::string> files = FilesBelow(m_out);
    for (const char* name : {"Fn_000(a integer).sql", "Fn_000(a integer, b integer).sql", "tab_000.sql",
                             "tab_000 (foreign keys).sql", "zz_Ticket.sql", "run_order.txt"}) {
        EXPECT_EQ(files.count(name), 1u) << name << " in " << ::testing::PrintToString(files);
    }
    EXPECT_EQ(files.count("NAME.sql"), 0u);
    EXPECT_EQ(files.count("tab_000_id_seq.sql"), 0u) << "a SERIAL's sequence is the table's";
}

TEST_F(GenerateScriptsRoundTripMariaDb, OneFileAndFilesPerObjectRebuildTheSchema) {
    ASSERT_NO_FATAL_FAILURE(CheckRoundTrips(m_database));
    const std::string original = Dump(m_database);
    for (const char* body : {"Restock Items", "Cost Label", "Trg Audit", "SET NEW.price"}) {
        EXPECT_NE(original.find(body), std::string::npos) << body << " is not in the original's dump";
    }
    EXPECT_GE(m_dialog->GetHandledCount(), 200);
    const std::set<std::string> files = FilesBelow(m_out);
    for (const char* name : {"Tab_001.sql", "Tab_001 (foreign keys).sql", "View_002.sql", "run_order.txt"}) {
        EXPECT_EQ(files.count(name), 1u) << name << " in " << ::testing::PrintToString(files);
    }
}

// ---- Every kind and column feature ----------------------------------------------------------
//
// One object of each kind the list offers and a table with each column
// feature the servers have, with comments and names that need quotes. The
// whole database is scripted to one file, with and without the DROP pass,
// and run back by the server's own client into an empty database (the
// script with the DROP pass twice, so that its drops meet every object);
// the dump of the copy must equal the original's.

class GenerateScriptsFeatures : public GenerateScriptsRoundTrip {
protected:
    using GenerateScriptsRoundTrip::GenerateScriptsRoundTrip;

    void CheckOneFileRoundTrips() {
        const std::string original = Dump(m_database);
        const struct {
            const char* name;
            bool inc_drop;
        } kRuns[] = {
            {"create_only", false},
            {"drop_first", true},
        };
        for (const auto& run : kRuns) {
            SCOPED_TRACE(run.name);
            fs::remove_all(m_out);
            SetOutput("all.sql", 0, run.inc_drop);
            ASSERT_NO_FATAL_FAILURE(RunToEnd());
            ASSERT_FALSE(m_boxes.empty());
            EXPECT_TRUE(m_boxes.back().ends_with(" Objects scripted.")) << m_boxes.back();
            const std::string copy = m_database + "_" + run.name;
            ASSERT_TRUE(CreateDatabase(copy));
            ASSERT_TRUE(ClientFile(copy, m_out / "all.sql"));
            if (run.inc_drop) {
                ASSERT_TRUE(ClientFile(copy, m_out / "all.sql"));
            }
            const std::string copied = Dump(copy);
            EXPECT_TRUE(copied == original) << FirstDifference(copied, original) << "\n"
                                            << ReadScriptFile(m_out / "all.sql");
        }
    }
};

class GenerateScriptsFeaturesPg : public GenerateScriptsFeatures {
protected:
    GenerateScriptsFeaturesPg() : GenerateScriptsFeatures({DBMS_POSTGRESQL, true}) {
    }
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_env);
        GenerateScriptsFeatures::SetUp();
        ASSERT_TRUE(CreateDatabase(m_database));
        ASSERT_TRUE(Client(m_database, Schema()));
        ASSERT_NO_FATAL_FAILURE(OpenDialog(u"Shop #1"));
    }

    static std::string Schema() {
        return "CREATE SCHEMA \"Shop #1\";\n"
               "SET search_path = \"Shop #1\";\n"
               "CREATE TYPE \"Mood\" AS ENUM ('sad', 'ok', 'it''s fine');\n"
               "CREATE TYPE point_pair AS (x integer, y numeric(10,2), label text COLLATE \"C\");\n"
               "CREATE DOMAIN positive_int AS integer DEFAULT 1 NOT NULL CONSTRAINT positive_check CHECK (VALUE > 0);\n"
               "CREATE DOMAIN cheerful AS \"Mood\" CHECK (VALUE <> 'sad');\n"
               "CREATE TYPE float_span AS RANGE (SUBTYPE = float8, SUBTYPE_DIFF = float8mi);\n"
               "COMMENT ON TYPE \"Mood\" IS 'How it went';\n"
               "COMMENT ON DOMAIN positive_int IS 'Above zero';\n"
               "CREATE TABLE \"Items\" (\n"
               "  id serial PRIMARY KEY,\n"
               "  code int GENERATED ALWAYS AS IDENTITY (START WITH 10 INCREMENT BY 5) UNIQUE,\n"
               "  \"Name\" text NOT NULL DEFAULT 'none',\n"
               "  price numeric(10,2) CHECK (price >= 0),\n"
               "  qty positive_int,\n"
               "  total numeric GENERATED ALWAYS AS (price * qty) STORED,\n"
               "  tags text[] DEFAULT '{}',\n"
               "  grid int[][],\n"
               "  feeling \"Mood\" DEFAULT 'ok',\n"
               "  spot point_pair,\n"
               "  cheer cheerful,\n"
               "  span float_span,\n"
               "  CONSTRAINT items_qty_price CHECK (qty < 1000 OR price < 10)\n"
               ");\n"
               "COMMENT ON TABLE \"Items\" IS 'Things we sell; it''s a table';\n"
               "COMMENT ON COLUMN \"Items\".\"Name\" IS 'The name';\n"
               "COMMENT ON COLUMN \"Items\".total IS 'price \xC3\x97 qty';\n"
               "CREATE TABLE lines (id int PRIMARY KEY, item_id int REFERENCES \"Items\" (id) ON DELETE CASCADE,\n"
               "  amount int);\n"
               "CREATE INDEX lines_amount ON lines (amount DESC) WHERE amount > 0;\n"
               "CREATE VIEW big_items AS SELECT id, \"Name\", total FROM \"Items\" WHERE total > 100;\n"
               "COMMENT ON VIEW big_items IS 'Expensive rows';\n"
               "CREATE FUNCTION item_count(min_qty int) RETURNS bigint LANGUAGE sql STABLE\n"
               "BEGIN ATOMIC\n"
               "  SELECT count(*) FROM \"Items\" WHERE qty >= min_qty;\n"
               "END;\n"
               "CREATE FUNCTION add_one(a int) RETURNS int LANGUAGE sql IMMUTABLE RETURN a + 1;\n"
               "COMMENT ON FUNCTION add_one(int) IS 'One more';\n"
               "CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS\n"
               "$$ BEGIN NEW.amount := coalesce(NEW.amount, 0); RETURN NEW; END $$;\n"
               "CREATE PROCEDURE restock(n int) LANGUAGE plpgsql AS $$ BEGIN UPDATE lines SET amount = amount + n; END "
               "$$;\n"
               "CREATE FUNCTION sum_sq_step(s bigint, v int) RETURNS bigint LANGUAGE sql IMMUTABLE AS 'SELECT s + v * "
               "v';\n"
               "CREATE AGGREGATE sum_sq(int) (SFUNC = sum_sq_step, STYPE = bigint, INITCOND = '0');\n"
               "COMMENT ON AGGREGATE sum_sq(int) IS 'Squares summed';\n"
               "CREATE TRIGGER lines_touch BEFORE INSERT OR UPDATE ON lines FOR EACH ROW EXECUTE FUNCTION touch();\n";
    }
};

TEST_F(GenerateScriptsFeaturesPg, EveryKindAndColumnFeatureComesBack) {
    const std::vector<std::string> entries = TypeEntries(*m_dialog);
    EXPECT_EQ(Entry(entries, "TYPE"), "TYPE (5)");
    EXPECT_EQ(Entry(entries, "TABLE"), "TABLE (2)");
    ASSERT_NO_FATAL_FAILURE(CheckOneFileRoundTrips());
    // The copy's routines run: a SQL-standard body came back whole, the
    // aggregate is one.
    std::string out;
    ASSERT_TRUE(Client(m_database + "_create_only",
                       "SET search_path = \"Shop #1\";\n"
                       "INSERT INTO \"Items\" (price, qty) VALUES (1, 2), (3, 4);\n"
                       "SELECT item_count(3), add_one(1), sum_sq(qty) FROM \"Items\";",
                       &out));
    EXPECT_EQ(out, "1|2|20\n");
}

class GenerateScriptsFeaturesMariaDb : public GenerateScriptsFeatures {
protected:
    GenerateScriptsFeaturesMariaDb() : GenerateScriptsFeatures({DBMS_MYSQL, false}) {
    }
    void SetUp() override {
        TW_MARIADB_SERVER_OR_SKIP(m_env);
        GenerateScriptsFeatures::SetUp();
        ASSERT_TRUE(CreateDatabase(m_database));
        ASSERT_TRUE(Client(m_database, Schema()));
        ASSERT_NO_FATAL_FAILURE(OpenDialog());
    }

    static std::string Schema() {
        return "CREATE TABLE `Items #1` (\n"
               "  id int AUTO_INCREMENT PRIMARY KEY COMMENT 'Row id',\n"
               "  name varchar(40) NOT NULL DEFAULT 'none' COMMENT 'It''s the \\\\ name',\n"
               "  price decimal(10,2) NOT NULL DEFAULT 0 CHECK (price >= 0),\n"
               "  qty int DEFAULT 1,\n"
               "  total decimal(12,2) AS (price * qty) VIRTUAL COMMENT 'price \xC3\x97 qty',\n"
               "  kept decimal(12,2) AS (price * qty) PERSISTENT,\n"
               "  label varchar(60) GENERATED ALWAYS AS (CONCAT(name, '!')) STORED,\n"
               "  made timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,\n"
               "  KEY items_kept (kept),\n"
               "  KEY items_name_price (name(10), price DESC),\n"
               "  FULLTEXT KEY items_words (name),\n"
               "  CONSTRAINT items_qty CHECK (qty >= 0)\n"
               ") COMMENT = 'Things we sell; it''s a table';\n"
               "CREATE TABLE item_lines (id int PRIMARY KEY, item_id int, amount int,\n"
               "  CONSTRAINT lines_item FOREIGN KEY (item_id) REFERENCES `Items #1` (id) ON DELETE CASCADE);\n"
               "CREATE INDEX lines_amount ON item_lines (amount DESC);\n"
               "CREATE VIEW big_items AS SELECT id, name, total, label FROM `Items #1` WHERE total > 100;\n"
               "CREATE FUNCTION add_one(a int) RETURNS int DETERMINISTIC COMMENT 'One more' RETURN a + 1;\n"
               "CREATE PROCEDURE restock(n int) UPDATE item_lines SET amount = amount + n;\n"
               "CREATE TRIGGER items_touch BEFORE INSERT ON `Items #1` FOR EACH ROW SET NEW.qty = COALESCE(NEW.qty, "
               "0);\n";
    }
};

TEST_F(GenerateScriptsFeaturesMariaDb, EveryKindAndColumnFeatureComesBack) {
    const std::vector<std::string> entries = TypeEntries(*m_dialog);
    EXPECT_EQ(Entry(entries, "TABLE"), "TABLE (2)");
    ASSERT_NO_FATAL_FAILURE(CheckOneFileRoundTrips());
    std::string out;
    ASSERT_TRUE(Client(m_database + "_create_only",
                       "INSERT INTO `Items #1` (name, price, qty) VALUES ('a', 60, 2);\n"
                       "SELECT i.total, i.kept, i.label, add_one(i.qty), COUNT(b.id) FROM `Items #1` i\n"
                       "LEFT JOIN big_items b ON b.id = i.id GROUP BY i.id;",
                       &out));
    EXPECT_EQ(out, "120.00\t120.00\ta!\t3\t1\n");
}

// ---- Kinds without an object type of their own ----------------------------------------------
//
// The objects a server has beside the kinds of the type list: each kind the
// dialect scripts is offered with its count and comes back through the
// server's own client as the dump shows it; a kind it cannot script is named
// as such and cannot be ticked.

class GenerateScriptsKindsPg : public GenerateScriptsFeatures {
protected:
    GenerateScriptsKindsPg() : GenerateScriptsFeatures({DBMS_POSTGRESQL, true}) {
    }
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_env);
        GenerateScriptsFeatures::SetUp();
        ASSERT_TRUE(CreateDatabase(m_database));
        ASSERT_TRUE(Client(m_database, Schema() + PlainContrib()));
        ASSERT_NO_FATAL_FAILURE(OpenDialog(u"app"));
    }

    // hstore and ltree made by their own scripts as plain SQL, not as
    // extensions: C base types with their shells, operators, operator
    // classes and families, casts.
    std::string PlainContrib() {
        std::string folder;
        EXPECT_TRUE(
            Client(m_env.database, "SELECT setting FROM pg_catalog.pg_config WHERE name = 'SHAREDIR'", &folder));
        while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) {
            folder.pop_back();
        }
        std::string sql = "SET search_path = app;\n";
        for (const char* file :
             {"hstore--1.4.sql", "hstore--1.4--1.5.sql", "hstore--1.5--1.6.sql", "hstore--1.6--1.7.sql",
              "hstore--1.7--1.8.sql", "ltree--1.1.sql", "ltree--1.1--1.2.sql"}) {
            std::ifstream in(fs::path(folder) / "extension" / file);
            EXPECT_TRUE(in.good()) << folder << "/extension/" << file;
            const std::string module = std::string(file).substr(0, std::string(file).find("--"));
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("\\echo", 0) == 0) {
                    continue;
                }
                for (std::size_t at = line.find("MODULE_PATHNAME"); at != std::string::npos;
                     at = line.find("MODULE_PATHNAME")) {
                    line.replace(at, std::strlen("MODULE_PATHNAME"), "$libdir/" + module);
                }
                sql += line + "\n";
            }
        }
        return sql + "CREATE TABLE app.docs_meta (id int PRIMARY KEY, attrs hstore, path ltree);\n"
                     "CREATE INDEX docs_meta_attrs ON app.docs_meta USING gist (attrs);\n"
                     "CREATE INDEX docs_meta_path ON app.docs_meta USING gist (path);\n"
                     "CREATE VIEW app.docs_paths AS SELECT id, attrs -> 'title' AS title FROM app.docs_meta "
                     "WHERE path <@ 'top';\n";
    }

    static std::string Schema() {
        return "CREATE SCHEMA app;\n"
               "SET search_path = app;\n"
               // An extension, whose functions and type come back with it.
               "CREATE EXTENSION citext SCHEMA app;\n"
               "CREATE COLLATION ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false);\n"
               "CREATE COLLATION \"Plain C\" (provider = libc, locale = 'C');\n"
               "COMMENT ON COLLATION ci IS 'Case blind';\n"
               "CREATE CONVERSION latin_to_utf8 FOR 'LATIN1' TO 'UTF8' FROM iso8859_1_to_utf8;\n"
               // A base type of our own over the text functions, with its
               // operators, a family, two classes and a cast.
               "CREATE TYPE label;\n"
               "CREATE FUNCTION label_in(cstring) RETURNS label LANGUAGE internal IMMUTABLE STRICT AS 'textin';\n"
               "CREATE FUNCTION label_out(label) RETURNS cstring LANGUAGE internal IMMUTABLE STRICT AS 'textout';\n"
               "CREATE TYPE label (INPUT = label_in, OUTPUT = label_out, INTERNALLENGTH = VARIABLE, "
               "CATEGORY = 'S', COLLATABLE = true);\n"
               "COMMENT ON TYPE label IS 'A text of our own';\n"
               "CREATE FUNCTION label_eq(label, label) RETURNS boolean LANGUAGE sql IMMUTABLE "
               "AS 'SELECT $1::text = $2::text';\n"
               "CREATE FUNCTION label_lt(label, label) RETURNS boolean LANGUAGE sql IMMUTABLE "
               "AS 'SELECT $1::text < $2::text';\n"
               "CREATE FUNCTION label_cmp(label, label) RETURNS integer LANGUAGE sql IMMUTABLE "
               "AS 'SELECT CASE WHEN $1::text < $2::text THEN -1 WHEN $1::text > $2::text THEN 1 ELSE 0 END';\n"
               "CREATE CAST (label AS text) WITHOUT FUNCTION;\n"
               "CREATE OPERATOR = (FUNCTION = label_eq, LEFTARG = label, RIGHTARG = label, "
               "COMMUTATOR = OPERATOR(app.=), RESTRICT = eqsel, JOIN = eqjoinsel, MERGES);\n"
               "CREATE OPERATOR < (FUNCTION = label_lt, LEFTARG = label, RIGHTARG = label);\n"
               "COMMENT ON OPERATOR = (label, label) IS 'Same label';\n"
               "CREATE OPERATOR FAMILY label_fam USING btree;\n"
               "CREATE OPERATOR CLASS label_ops DEFAULT FOR TYPE label USING btree FAMILY label_fam AS\n"
               "  OPERATOR 1 <, OPERATOR 3 =, FUNCTION 1 label_cmp(label, label);\n"
               "CREATE OPERATOR CLASS \"Label Ops 2\" FOR TYPE label USING btree AS\n"
               "  OPERATOR 1 <, OPERATOR 3 =, FUNCTION 1 label_cmp(label, label);\n"
               "CREATE TEXT SEARCH DICTIONARY simple_en (TEMPLATE = pg_catalog.simple, STOPWORDS = english);\n"
               "CREATE TEXT SEARCH CONFIGURATION docs (PARSER = pg_catalog.\"default\");\n"
               "ALTER TEXT SEARCH CONFIGURATION docs ADD MAPPING FOR asciiword, word WITH simple_en, simple;\n"
               "COMMENT ON TEXT SEARCH CONFIGURATION docs IS 'Docs';\n"
               // The table of the report: a column with the collation, and
               // the index, key, comment and view that fell with it.
               "CREATE TABLE people (id int PRIMARY KEY, name text COLLATE ci NOT NULL UNIQUE, tag label, city text,\n"
               "  zip text, body tsvector GENERATED ALWAYS AS (to_tsvector('app.docs'::regconfig, name)) STORED,\n"
               "  email citext);\n"
               "CREATE INDEX people_tag ON people (tag \"Label Ops 2\");\n"
               "COMMENT ON COLUMN people.name IS 'Name';\n"
               "CREATE VIEW people_v AS SELECT id, name FROM people WHERE tag = 'x';\n"
               "CREATE TABLE audit (id serial PRIMARY KEY, what text);\n"
               "CREATE STATISTICS people_city_zip (dependencies, ndistinct) ON city, zip FROM people;\n"
               "COMMENT ON STATISTICS people_city_zip IS 'City and zip';\n"
               "CREATE RULE \"log insert\" AS ON INSERT TO people DO ALSO\n"
               "  INSERT INTO audit (what) VALUES ('insert ' || NEW.name);\n"
               "COMMENT ON RULE \"log insert\" ON people IS 'Logs';\n"
               "ALTER TABLE people ENABLE ROW LEVEL SECURITY;\n"
               "ALTER TABLE audit ENABLE ROW LEVEL SECURITY;\n"
               "ALTER TABLE audit FORCE ROW LEVEL SECURITY;\n"
               "CREATE POLICY \"own rows\" ON people FOR SELECT TO PUBLIC USING (name <> 'hidden');\n"
               "CREATE POLICY strict_ins ON people AS RESTRICTIVE FOR INSERT WITH CHECK (id > 0);\n"
               "CREATE POLICY all_rows ON audit USING (true) WITH CHECK (what IS NOT NULL);\n"
               "COMMENT ON POLICY strict_ins ON people IS 'Positive ids';\n"
               "CREATE FUNCTION note_ddl() RETURNS event_trigger LANGUAGE plpgsql AS\n"
               "  $$ BEGIN RAISE NOTICE 'ddl %', tg_tag; END $$;\n"
               "CREATE EVENT TRIGGER app_note_ddl ON ddl_command_end WHEN TAG IN ('CREATE TABLE', 'DROP TABLE')\n"
               "  EXECUTE FUNCTION note_ddl();\n"
               "ALTER EVENT TRIGGER app_note_ddl DISABLE;\n"
               "COMMENT ON EVENT TRIGGER app_note_ddl IS 'Notes DDL';\n";
    }
};

TEST_F(GenerateScriptsKindsPg, EveryKindComesBackOrIsNamedAsNotScripted) {
    const std::vector<std::string> entries = TypeEntries(*m_dialog);
    for (const char* entry :
         {"EXTENSION (1)", "COLLATION (2)", "TEXT SEARCH DICTIONARY (1)", "TEXT SEARCH CONFIGURATION (1)",
          "STATISTICS (1)", "ROW LEVEL SECURITY (2)", "POLICY (3)", "RULE (1)", "EVENT TRIGGER (1)"}) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end())
            << entry << " in " << ::testing::PrintToString(entries);
    }
    // Counted once each, though a base type's shell goes ahead of it.
    for (const char* kind : {"BASE TYPE", "OPERATOR", "OPERATOR FAMILY", "OPERATOR CLASS", "CAST"}) {
        EXPECT_NE(Entry(entries, kind).find(" ("), std::string::npos) << kind;
        EXPECT_EQ(Entry(entries, kind).find(" (0)"), std::string::npos) << kind;
    }
    EXPECT_EQ(Entry(entries, "BASE TYPE").rfind("BASE TYPE (", 0), 0u);
    const auto row = std::find(entries.begin(), entries.end(), "CONVERSION (1) - not scripted on this server");
    ASSERT_NE(row, entries.end()) << ::testing::PrintToString(entries);
    const QListWidgetItem* conversion = m_dialog->GetTypeList()->item(static_cast<int>(row - entries.begin()));
    EXPECT_FALSE(conversion->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(conversion->flags() & Qt::ItemIsEnabled);
    // The round trip compares what the scripts can bring back.
    ASSERT_TRUE(Client(m_database, "DROP CONVERSION app.latin_to_utf8"));
    ASSERT_NO_FATAL_FAILURE(CheckOneFileRoundTrips());
    const std::string script = ReadScriptFile(m_out / "all.sql");
    EXPECT_NE(script.find("CREATE EXTENSION IF NOT EXISTS citext SCHEMA app;"), std::string::npos) << script;
    EXPECT_EQ(script.find("citextin"), std::string::npos) << "an extension's function was scripted apart from it";
    // The copy's objects work: the collation compares without case, the
    // operator class orders, the policy holds.
    std::string out;
    ASSERT_TRUE(Client(m_database + "_create_only",
                       "SET search_path = app;\n"
                       "INSERT INTO people (id, name, tag) VALUES (1, 'Ann', 'b'), (2, 'bob', 'a');\n"
                       "SELECT count(*) FROM people WHERE name = 'ANN';\n"
                       "SELECT string_agg(what, ',' ORDER BY id) FROM audit;\n"
                       "SELECT ('a=>1'::hstore -> 'a'), 'top.a'::ltree <@ 'top';\n"
                       "SELECT 'Ann@Example.org'::citext = 'ann@example.org';",
                       &out));
    EXPECT_EQ(out, "1\ninsert Ann,insert bob\n1|t\nt\n");
}

// ---- What an object is beyond its definition ------------------------------------------------
//
// A schema whose objects carry settings, options, rights, storage choices
// and comments that a bare CREATE does not give: scripted with permissions
// and physical properties asked for, each comes back in the copy (the dump
// holds them all, rights and comments included).

class GenerateScriptsAttributesPg : public GenerateScriptsFeatures {
protected:
    GenerateScriptsAttributesPg() : GenerateScriptsFeatures({DBMS_POSTGRESQL, true}) {
    }
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_env);
        GenerateScriptsFeatures::SetUp();
        m_reader = "tw_reader_" + std::to_string(getpid());
        ASSERT_TRUE(Client(m_env.database, "DROP ROLE IF EXISTS " + m_reader + ";\nCREATE ROLE " + m_reader));
        ASSERT_TRUE(CreateDatabase(m_database));
        ASSERT_TRUE(Client(m_database, Schema()));
        ASSERT_NO_FATAL_FAILURE(OpenDialog(u"app"));
    }
    void TearDown() override {
        // The role goes once no database holds its rights.
        m_dialog.reset();
        m_source.Stop(/*keep_command=*/false);
        for (const std::string& database : m_created) {
            Client(m_env.database, "DROP DATABASE IF EXISTS " + database);
        }
        m_created.clear();
        Client(m_env.database, "DROP ROLE IF EXISTS " + m_reader);
        GenerateScriptsFeatures::TearDown();
    }

    std::string Schema() const {
        std::string sql =
            "CREATE SCHEMA app;\n"
            "COMMENT ON SCHEMA app IS 'The app';\n"
            "GRANT USAGE ON SCHEMA app TO @R;\n"
            "SET search_path = app;\n"
            "CREATE FUNCTION secret() RETURNS text LANGUAGE sql SECURITY DEFINER SET search_path = app\n"
            "  AS $$ SELECT 'x' $$;\n"
            "REVOKE EXECUTE ON FUNCTION secret() FROM PUBLIC;\n"
            "GRANT EXECUTE ON FUNCTION secret() TO @R;\n"
            "CREATE TABLE bookings (id int PRIMARY KEY, during tsrange, EXCLUDE USING gist (during WITH &&))\n"
            "  WITH (fillfactor = 70);\n"
            "CREATE TABLE parents (id int PRIMARY KEY, code text,\n"
            "  CONSTRAINT parents_code UNIQUE (code) DEFERRABLE INITIALLY DEFERRED);\n"
            "COMMENT ON CONSTRAINT parents_code ON parents IS 'One code each';\n"
            "CREATE TABLE kids (id int PRIMARY KEY, note text,\n"
            "  parent_id int CONSTRAINT kids_parent REFERENCES parents (id) DEFERRABLE INITIALLY DEFERRED);\n"
            "COMMENT ON CONSTRAINT kids_parent ON kids IS 'Its parent';\n"
            "ALTER TABLE kids ALTER COLUMN note SET STORAGE EXTERNAL;\n"
            "ALTER TABLE kids ALTER COLUMN note SET STATISTICS 300;\n"
            "ALTER TABLE kids ALTER COLUMN note SET COMPRESSION pglz;\n"
            "ALTER TABLE kids REPLICA IDENTITY FULL;\n"
            "CREATE INDEX kids_by_parent ON kids (parent_id);\n"
            "ALTER TABLE kids CLUSTER ON kids_by_parent;\n"
            "COMMENT ON INDEX kids_by_parent IS 'By parent';\n"
            "GRANT SELECT, UPDATE (note) ON kids TO @R;\n"
            "CREATE UNLOGGED TABLE scratch (id int);\n"
            "CREATE SEQUENCE kid_numbers;\n"
            "COMMENT ON SEQUENCE kid_numbers IS 'Numbers';\n"
            "GRANT USAGE, SELECT ON SEQUENCE kid_numbers TO @R;\n"
            "ALTER SEQUENCE kid_numbers OWNED BY kids.id;\n"
            "CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$;\n"
            "CREATE TRIGGER kids_touch BEFORE INSERT ON kids FOR EACH ROW EXECUTE FUNCTION touch();\n"
            "ALTER TABLE kids DISABLE TRIGGER kids_touch;\n"
            "COMMENT ON TRIGGER kids_touch ON kids IS 'Touches';\n"
            "CREATE VIEW kid_notes WITH (security_barrier = true) AS SELECT id, note FROM kids WHERE note <> ''\n"
            "  WITH LOCAL CHECK OPTION;\n"
            "GRANT SELECT ON kid_notes TO @R;\n";
        for (std::size_t at = sql.find("@R"); at != std::string::npos; at = sql.find("@R", at)) {
            sql.replace(at, 2, m_reader);
        }
        return sql;
    }

    std::string m_reader;
};

TEST_F(GenerateScriptsAttributesPg, SettingsOptionsRightsStorageAndCommentsComeBack) {
    SetCheck(kIncPermissionsCheckId, true);
    SetCheck(kIncPhysicalCheckId, true);
    ASSERT_NO_FATAL_FAILURE(CheckOneFileRoundTrips());
    // The copy's function resolves names in its own schema and only the
    // reader may call it; the view keeps its barrier and its check.
    std::string out;
    ASSERT_TRUE(
        Client(m_database + "_create_only",
               "SELECT p.proconfig, p.prosecdef, p.proacl::text LIKE '%=X/%' AND p.proacl::text NOT LIKE '{=X%'\n"
               "FROM pg_proc p WHERE p.oid = 'app.secret'::regproc;\n"
               "SELECT c.reloptions FROM pg_class c WHERE c.oid = 'app.kid_notes'::regclass;",
               &out));
    EXPECT_EQ(out, "{search_path=app}|t|t\n{security_barrier=true,check_option=local}\n");
}

// ---- The DROP pass of a schema ---------------------------------------------------------------
//
// A schema's script with its DROP pass names every object with the schema
// and drops each by its own kind: run into a database where the schema is
// missing and the public schema has objects of the same names, it leaves
// those as they were; run over the schema itself, a drop that would cascade
// into another schema's object stops the script and drops nothing. An
// extension of another schema that the tables use is made where it lives.

class GenerateScriptsDropPassPg : public GenerateScriptsFeatures {
protected:
    GenerateScriptsDropPassPg() : GenerateScriptsFeatures({DBMS_POSTGRESQL, true}) {
    }
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_env);
        GenerateScriptsFeatures::SetUp();
        ASSERT_TRUE(CreateDatabase(m_database));
        ASSERT_TRUE(Client(m_database, "CREATE SCHEMA ext;\nCREATE EXTENSION hstore SCHEMA ext;\n"
                                       "CREATE SCHEMA app;\n" +
                                           TypeOf("app") +
                                           "SET search_path = app;\n"
                                           "CREATE TEXT SEARCH CONFIGURATION my_ts (PARSER = pg_catalog.\"default\");\n"
                                           "CREATE SEQUENCE doc_numbers;\n"
                                           "CREATE TABLE docs (id int PRIMARY KEY DEFAULT nextval('doc_numbers'),\n"
                                           "  body mytext, attrs ext.hstore);\n"
                                           "CREATE TABLE log (id int, who text);\n"
                                           "ALTER TABLE log ENABLE ROW LEVEL SECURITY;\n"
                                           "CREATE POLICY log_own ON log USING (who = current_user);\n"
                                           "CREATE TABLE people (id int PRIMARY KEY, name text, tag mytext);\n"
                                           "CREATE INDEX people_tag ON people (tag);\n"
                                           "CREATE MATERIALIZED VIEW people_names AS SELECT id, name FROM people;\n"
                                           "CREATE INDEX people_names_name ON people_names (name);\n"
                                           "COMMENT ON MATERIALIZED VIEW people_names IS 'Names';\n"));
        ASSERT_NO_FATAL_FAILURE(OpenDialog(u"app"));
    }

    // A base type over the text functions with a default operator class,
    // made in `schema`.
    static std::string TypeOf(const std::string& schema) {
        return "SET search_path = " + schema +
               ";\n"
               "CREATE TYPE mytext;\n"
               "CREATE FUNCTION mytext_in(cstring) RETURNS mytext LANGUAGE internal IMMUTABLE STRICT AS 'textin';\n"
               "CREATE FUNCTION mytext_out(mytext) RETURNS cstring LANGUAGE internal IMMUTABLE STRICT AS 'textout';\n"
               "CREATE TYPE mytext (INPUT = mytext_in, OUTPUT = mytext_out, INTERNALLENGTH = VARIABLE);\n"
               "CREATE FUNCTION mytext_lt(mytext, mytext) RETURNS boolean LANGUAGE sql IMMUTABLE\n"
               "  AS 'SELECT $1::text < $2::text';\n"
               "CREATE FUNCTION mytext_eq(mytext, mytext) RETURNS boolean LANGUAGE sql IMMUTABLE\n"
               "  AS 'SELECT $1::text = $2::text';\n"
               "CREATE FUNCTION mytext_cmp(mytext, mytext) RETURNS integer LANGUAGE sql IMMUTABLE\n"
               "  AS 'SELECT CASE WHEN $1::text < $2::text THEN -1 WHEN $1::text > $2::text THEN 1 ELSE 0 END';\n"
               "CREATE OPERATOR < (FUNCTION = mytext_lt, LEFTARG = mytext, RIGHTARG = mytext);\n"
               "CREATE OPERATOR = (FUNCTION = mytext_eq, LEFTARG = mytext, RIGHTARG = mytext);\n"
               "CREATE OPERATOR CLASS mytext_ops DEFAULT FOR TYPE mytext USING btree AS\n"
               "  OPERATOR 1 <, OPERATOR 3 =, FUNCTION 1 mytext_cmp(mytext, mytext);\n";
    }

    // The schema's script with its DROP pass, in one file.
    fs::path WriteDropFirstScript() {
        SetOutput("all.sql", 0, /*inc_drop=*/true);
        RunToEnd();
        return m_out / "all.sql";
    }
};

TEST_F(GenerateScriptsDropPassPg, AnotherSchemasExtensionIsMadeAndEveryKindDropsAndComesBack) {
    EXPECT_EQ(Entry(TypeEntries(*m_dialog), "EXTENSION"), "EXTENSION (1)");
    // The script alone builds the schema on an empty database, and runs
    // twice over it (the second time its drops meet every object, the
    // materialized view among them).
    ASSERT_NO_FATAL_FAILURE(CheckOneFileRoundTrips());
}

TEST_F(GenerateScriptsDropPassPg, ObjectsOfTheSameNameInTheSearchPathAreNotTouched) {
    const fs::path script = WriteDropFirstScript();
    const std::string other = m_database + "_other";
    ASSERT_TRUE(CreateDatabase(other));
    ASSERT_TRUE(Client(other, TypeOf("public") +
                                  "CREATE TEXT SEARCH CONFIGURATION my_ts (PARSER = pg_catalog.\"default\");\n"
                                  "CREATE TABLE docs (id int, body mytext);\n"
                                  "INSERT INTO docs VALUES (1, 'kept');\n"
                                  "CREATE TABLE log (id int, who text);\n"
                                  "ALTER TABLE log ENABLE ROW LEVEL SECURITY;\n"
                                  "CREATE POLICY log_own ON log USING (who = current_user);\n"
                                  "CREATE TABLE people (id int);\n"
                                  "CREATE VIEW people_names AS SELECT id FROM people;\n"));
    ASSERT_TRUE(ClientFile(other, script));
    std::string out;
    ASSERT_TRUE(Client(other,
                       "SELECT body::text FROM public.docs;\n"
                       "SELECT count(*) FROM pg_ts_config WHERE cfgname = 'my_ts';\n"
                       "SELECT relrowsecurity, (SELECT count(*) FROM pg_policy WHERE polrelid = c.oid)\n"
                       "FROM pg_class c WHERE c.oid = 'public.log'::regclass;\n"
                       "SELECT count(*) FROM public.people_names;",
                       &out));
    EXPECT_EQ(out, "kept\n2\nt|1\n0\n");
}

// A cascade that would take a column with its data, of another schema or of
// a table the script does not drop first, stops the script at the drop,
// which drops nothing; the message names the column.
TEST_F(GenerateScriptsDropPassPg, ADropThatWouldCascadeIntoDataStopsTheScript) {
    const struct {
        const char* name;
        const char* rows;
        bool base_types_only;
        const char* column;
        const char* kept;
    } kCases[] = {
        // First: the whole script's drop pass takes the schema's tables.
        {"a_table_left_out", "INSERT INTO app.people VALUES (1, 'Ann', 'kept');", true, "app.people.tag",
         "SELECT tag::text FROM app.people;"},
        {"another_schemas_table",
         "CREATE TABLE public.keepme (id int, note app.mytext);\nINSERT INTO public.keepme VALUES (1, 'kept');", false,
         "public.keepme.note", "SELECT note::text FROM public.keepme;"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Client(m_database, c.rows));
        for (int row = 0; row < m_dialog->GetTypeList()->count(); ++row) {
            QListWidgetItem* item = m_dialog->GetTypeList()->item(row);
            if ((item->flags() & Qt::ItemIsUserCheckable) != 0) {
                const bool wanted = !c.base_types_only || item->text().startsWith(QStringLiteral("BASE TYPE ("));
                item->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
            }
        }
        fs::remove_all(m_out);
        const fs::path script = WriteDropFirstScript();
        std::string out;
        EXPECT_FALSE(ClientFile(m_database, script, &out, /*must_succeed=*/false));
        EXPECT_NE(out.find(c.column), std::string::npos) << out;
        ASSERT_TRUE(Client(m_database, c.kept, &out));
        EXPECT_EQ(out, "kept\n");
    }
}

class GenerateScriptsKindsMariaDb : public GenerateScriptsFeatures {
protected:
    GenerateScriptsKindsMariaDb() : GenerateScriptsFeatures({DBMS_MYSQL, false}) {
    }
    void SetUp() override {
        TW_MARIADB_SERVER_OR_SKIP(m_env);
        GenerateScriptsFeatures::SetUp();
        ASSERT_TRUE(CreateDatabase(m_database));
        ASSERT_TRUE(Client(m_database, Schema()));
        ASSERT_NO_FATAL_FAILURE(OpenDialog());
    }

    static std::string Schema() {
        return "CREATE SEQUENCE `Ticket No` START WITH 100 INCREMENT BY 5 MAXVALUE 100000 CYCLE;\n"
               "CREATE SEQUENCE plain_seq;\n"
               "CREATE TABLE tickets (id int PRIMARY KEY, note varchar(20));\n"
               "DELIMITER //\n"
               "CREATE EVENT `Nightly Sweep` ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 00:00:00' DISABLE\n"
               "  COMMENT 'It''s the sweep' DO\n"
               "BEGIN\n"
               "  DELETE FROM tickets WHERE note IS NULL;\n"
               "  UPDATE tickets SET note = 'x;y' WHERE note = '';\n"
               "END//\n"
               "DELIMITER ;\n"
               "CREATE EVENT once_only ON SCHEDULE AT '2031-06-01 12:00:00' ON COMPLETION PRESERVE DISABLE\n"
               "  DO DELETE FROM tickets;\n";
    }
};

TEST_F(GenerateScriptsKindsMariaDb, SequencesAndEventsComeBack) {
    const std::vector<std::string> entries = TypeEntries(*m_dialog);
    EXPECT_EQ(Entry(entries, "SEQUENCE"), "SEQUENCE (2)");
    EXPECT_EQ(Entry(entries, "EVENT"), "EVENT (2)");
    ASSERT_NO_FATAL_FAILURE(CheckOneFileRoundTrips());
    std::string out;
    ASSERT_TRUE(Client(m_database + "_create_only",
                       "SELECT NEXT VALUE FOR `Ticket No`, NEXT VALUE FOR `Ticket No`, NEXT VALUE FOR plain_seq;",
                       &out));
    EXPECT_EQ(out, "100\t105\t1\n");
}

} // namespace
