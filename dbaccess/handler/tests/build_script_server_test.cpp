// The object-script request on real connections: a handler connected as a
// query window connects it (its own command and its type's dialect) builds
// the script of a small table through the dialect, and the script reads the
// table's columns back from the server. SQLite on a fresh file; MariaDB and
// PostgreSQL on the throw-away servers of the CTest fixtures. Also the
// SQLite connect of a window, which never makes a missing file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/catalog_query_store.h"
#include "dialects/object_script.h"
#include "dialects/sql_scriptor.h"
#include "foundation/default_settings.h"
#include "foundation/lang_text.h"
#include "platform/core/text_convert.h"
#include "tests/support/scoped_services.h"
#include "tests/support/server_env.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

namespace {

using ::testing::HasSubstr;

constexpr char16_t kCreateOrders[] = u"CREATE TABLE tw_script_orders (order_id INT NOT NULL PRIMARY KEY, "
                                     u"customer VARCHAR(40), amount DECIMAL(10,2))";

class BuildScriptBase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadBuiltInLanguageText();
        LoadCatalogQueryTemplates();
    }
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        m_store.emplace(m_folder.Root());
        WriteDefaultSettings();
    }
    void TearDown() override {
        m_handler.Stop(/*keep_command=*/false);
        m_store.reset();
    }

    bool ConnectServer(DBMS_TYPE type, const SServerEnv& env) {
        const std::u16string server = U16(env.host + ":" + std::to_string(env.port));
        return m_handler.Connect(type, server.c_str(), U16(env.database).c_str(), U16(env.user).c_str(),
                                 U16(env.password).c_str(), u"", /*start_thread=*/true, /*production=*/false);
    }

    // A statement run to its end through the handler; false with the
    // messages in the result text when it fails.
    bool Run(const char16_t* sql) {
        m_handler.SetSynchronous();
        try {
            return m_handler.Execute(sql, kFetchModeDefault);
        } catch (const CAsyncDBException&) {
            return false;
        }
    }

    // The request the object list sends, waited for: the dialect's script,
    // or nothing when the request failed.
    std::optional<std::string> BuildScript(const SDbObject& object, DWORD script_flags) {
        m_handler.SetSynchronous();
        try {
            if (!m_handler.BuildScript(object, script_flags, /*layout_flags=*/0)) {
                return std::nullopt;
            }
        } catch (const CAsyncDBException&) {
            return std::nullopt;
        }
        return U8(m_handler.GetDialect()->ScriptText);
    }

    static SDbObject Table(const char16_t* owner, const char16_t* name) {
        SDbObject object;
        object.Set(owner, owner, name, u"", OBJ_TABLE, 0);
        return object;
    }

    STempFolder m_folder{"tw_build_script_"};
    std::optional<SSettingsSandbox> m_store;
    SScopedServices m_services; // outlives the handler
    KConnectionHandler m_handler;
};

// Every column of the table is in the script, in its order.
void ExpectColumnsInOrder(const std::string& script) {
    const auto order_id = script.find("order_id");
    const auto customer = script.find("customer");
    const auto amount = script.find("amount");
    ASSERT_NE(order_id, std::string::npos) << script;
    ASSERT_NE(customer, std::string::npos) << script;
    ASSERT_NE(amount, std::string::npos) << script;
    EXPECT_LT(order_id, customer) << script;
    EXPECT_LT(customer, amount) << script;
}

class BuildScriptSqlite : public BuildScriptBase {};

TEST_F(BuildScriptSqlite, CreateScriptOfATable) {
    const std::u16string database = m_folder.Path("orders.db");
    ASSERT_TRUE(m_handler.Connect(DBMS_SQLITE, u"lite", database.c_str(), u"", u"", u"", true, false))
        << U8(m_handler.GetResultText());
    ASSERT_TRUE(Run(kCreateOrders)) << U8(m_handler.GetResultText());

    const std::optional<std::string> script = BuildScript(Table(u"", u"tw_script_orders"), SCRIPT_CREATE);
    ASSERT_TRUE(script) << U8(m_handler.GetResultText());
    EXPECT_THAT(*script, HasSubstr("CREATE TABLE"));
    EXPECT_THAT(*script, HasSubstr("tw_script_orders"));
    ExpectColumnsInOrder(*script);
    EXPECT_TRUE(m_handler.IsIdle());
}

class SqliteConnect : public BuildScriptBase {};

// A window's connect may not make its file: a missing one stays missing and
// is named, whether the path says where it is or the driver looks for it in
// the folder the program runs in. The login dialog's connect, which makes
// the file the user asked for, may.
TEST_F(SqliteConnect, AWindowsConnectMakesNoMissingFile) {
    const std::filesystem::path started_in = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.Root());
    const std::u16string by_path = m_folder.Path("missing.db");
    const std::u16string relative = u"relative missing.db";
    m_handler.SetCreatesMissingFile(false);
    for (const std::u16string& database : {by_path, relative}) {
        EXPECT_FALSE(m_handler.Connect(DBMS_SQLITE, u"lite", database.c_str(), u"", u"", u"", true, false));
        EXPECT_THAT(U8(m_handler.GetResultText()), HasSubstr("The database file " + U8(database) + " does not exist."));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(U8(database)))) << U8(database);
        m_handler.Stop(/*keep_command=*/false);
    }
    m_handler.SetCreatesMissingFile(true);
    EXPECT_TRUE(m_handler.Connect(DBMS_SQLITE, u"lite", relative.c_str(), u"", u"", u"", true, false))
        << U8(m_handler.GetResultText());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(U8(relative))));
    m_handler.Stop(/*keep_command=*/false);
    std::filesystem::current_path(started_in);
}

class BuildScriptMariaDb : public BuildScriptBase {};

TEST_F(BuildScriptMariaDb, CreateScriptOfATable) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_TRUE(ConnectServer(DBMS_MYSQL, mariadb)) << U8(m_handler.GetResultText());
    Run(u"DROP TABLE IF EXISTS tw_script_orders");
    ASSERT_TRUE(Run(kCreateOrders)) << U8(m_handler.GetResultText());

    const std::optional<std::string> script =
        BuildScript(Table(U16(mariadb.database).c_str(), u"tw_script_orders"), SCRIPT_CREATE);
    ASSERT_TRUE(script) << U8(m_handler.GetResultText());
    EXPECT_THAT(*script, HasSubstr("CREATE TABLE"));
    ExpectColumnsInOrder(*script);
    Run(u"DROP TABLE tw_script_orders");
}

class BuildScriptPg : public BuildScriptBase {};

TEST_F(BuildScriptPg, CreateScriptOfATable) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_TRUE(ConnectServer(DBMS_POSTGRESQL, pg)) << U8(m_handler.GetResultText());
    Run(u"DROP TABLE IF EXISTS tw_script_orders");
    ASSERT_TRUE(Run(kCreateOrders)) << U8(m_handler.GetResultText());

    const std::optional<std::string> script = BuildScript(Table(u"public", u"tw_script_orders"), SCRIPT_CREATE);
    ASSERT_TRUE(script) << U8(m_handler.GetResultText());
    EXPECT_THAT(*script, HasSubstr("CREATE TABLE"));
    EXPECT_THAT(*script, HasSubstr("PRIMARY KEY (order_id)"));
    ExpectColumnsInOrder(*script);
    EXPECT_TRUE(m_handler.IsIdle());
    EXPECT_TRUE(Run(u"DROP TABLE tw_script_orders")) << "the connection works on";
}

} // namespace
