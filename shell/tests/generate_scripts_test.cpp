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

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

constexpr int kIncSchemaCheckId = 1065;
constexpr int kScriptUseDbCheckId = 1067;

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

// A file the dialog wrote (UTF-16LE with its byte-order mark) as UTF-8.
std::string ReadScriptFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE) {
        ADD_FAILURE() << path << " does not start with the UTF-16LE byte-order mark";
        return std::string();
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
        const fs::path out = fs::path(m_folder.Root()) / "client.out";
        std::string command;
        if (m_kind.pg) {
            command = "PGPASSWORD='" + m_env.password + "' '" + m_env.client + "' -X -q -At -v ON_ERROR_STOP=1 -h " +
                      m_env.host + " -p " + std::to_string(m_env.port) + " -U " + m_env.user + " -d " + database +
                      " -f '" + script.string() + "'";
        } else {
            command = "MYSQL_PWD='" + m_env.password + "' '" + m_env.client + "' -N -B -h " + m_env.host + " -P " +
                      std::to_string(m_env.port) + " -u " + m_env.user + " " + database + " < '" + script.string() +
                      "'";
        }
        command += " > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (output != nullptr) {
            *output = text;
        }
        EXPECT_EQ(status, 0) << sql << "\n" << text;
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

    // The dialog on the test's database, shown without its modal loop.
    void OpenDialog() {
        const std::u16string server = Utf8ToUtf16(m_env.host + ":" + std::to_string(m_env.port));
        ASSERT_TRUE(m_source.Connect(m_kind.dbms_type, server.c_str(), Utf8ToUtf16(m_database).c_str(),
                                     Utf8ToUtf16(m_env.user).c_str(), Utf8ToUtf16(m_env.password).c_str(), u"",
                                     /*start_thread=*/true, /*production=*/false))
            << U8(m_source.GetResultText());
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
    const fs::path file = m_out / (m_env.host + ":" + std::to_string(m_env.port) + "_SCHEMA_" + Today() + ".sql");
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
    ASSERT_TRUE(Client(copy, script)) << script;
    EXPECT_EQ(Shape(copy), Shape(m_database));
}

TEST_F(GenerateScriptsMariaDb, SingleFileRunsAgainToTheSameSchema) {
    EXPECT_EQ(Entry(TypeEntries(*m_dialog), "TABLE"), "TABLE (3)");
    EXPECT_EQ(Entry(TypeEntries(*m_dialog), "VIEW"), "VIEW (1)");
    SetOutput("all.sql", 0);
    ASSERT_NO_FATAL_FAILURE(RunToEnd());
    const std::string script = ReadScriptFile(m_out / "all.sql");
    EXPECT_EQ(Count(script, "CREATE TABLE"), 3u) << script;
    const std::string copy = m_database + "_copy";
    ASSERT_TRUE(CreateDatabase(copy));
    ASSERT_TRUE(Client(copy, script)) << script;
    EXPECT_EQ(Shape(copy), Shape(m_database));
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
         {"xgs_customers.sql", "xgs_orders.sql", "x.._evil", "xgs_big_orders.sql", "xgs_tax.sql"}},
        {"folder_per_type",
         kGenScriptDirPerType,
         "",
         {"TABLE/xgs_customers.sql", "TABLE/xgs_orders.sql", "TABLE/x.._evil", "VIEW/xgs_big_orders.sql",
          "FUNCTION/xgs_tax.sql"}},
        {"owner_in_the_folder",
         kGenScriptFilePerObject,
         "/$(OWNER)",
         {"public/xgs_customers.sql", "public/xgs_orders.sql", "public/x.._evil", "public/xgs_big_orders.sql",
          "public/xgs_tax.sql"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_out);
        SetOutput("x", c.options, /*inc_drop=*/false, c.folder_suffix);
        ASSERT_NO_FATAL_FAILURE(RunToEnd());
        EXPECT_EQ(FilesBelow(m_out), c.files);
        EXPECT_NE(ReadScriptFile(m_out / *c.files.begin()).find("CREATE"), std::string::npos);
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
              (std::set<std::string>{"xgs_customers.sql", "xgs_orders.sql", "x.._evil", "xgs_big_orders.sql"}));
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
    EXPECT_EQ(static_cast<DWORD>(ReadOptionInt(u"ScriptingDlg", u"ScriptInclude", 0)) & 0x200001u, 0x200001u);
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
    // An empty text lifts the restriction again.
    m_dialog->ControlAs<QLineEdit>(kGenScriptSinceId)->setText(QString());
    EXPECT_EQ(Entry(TypeEntries(*m_dialog), "TABLE"), "TABLE (3)");
}

TEST_F(GenerateScriptsPg, StopEndsAfterTheCurrentObjectAndReportsTheCount) {
    SetOutput("stopped.sql", 0);
    ASSERT_NO_FATAL_FAILURE(RunToEnd(/*stop_at_once=*/true));
    EXPECT_EQ(m_dialog->GetHandledCount(), 1);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back(), "1 Objects scripted.");
    // What was scripted is in the file, which is whole.
    EXPECT_EQ(Count(ReadScriptFile(m_out / "stopped.sql"), "CREATE "), 1u);
    EXPECT_TRUE(m_dialog->ControlAs<QPushButton>(kGenScriptStartId)->isEnabled());
    EXPECT_FALSE(m_dialog->ControlAs<QPushButton>(kGenScriptStopId)->isEnabled());
}

} // namespace
