// A session whose window was on a database that is gone by the next start:
// dropped on the server, or a SQLite file deleted. The program starts, the
// window opens disconnected with its script and says why once, and the
// session written at exit still names the database.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dbaccess/dbms_info.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "shell/registered_servers.h"
#include "shell/session_files.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

constexpr char16_t kKeptText[] = u"SELECT 'kept beside the gone database';";

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The session file's text as UTF-8 (the program writes UTF-16 with a BOM).
std::string SessionText(const std::string& bytes) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE) {
        return bytes;
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2)
        .toStdString();
}

class VanishedDatabase : public CProgramTest {
protected:
    // Where the session goes: a server registered with its password (so the
    // session connects it again), a window on `database` holding a script.
    struct STarget {
        DBMS_TYPE type = DBMS_NONE;
        std::string server;
        std::string registered_database; // the registration's, that the login connects to
        std::string database;            // the window's, that goes away
        std::string user;
        std::string password;
    };

    // The window on the target with the script typed into it, then an exit
    // that writes the session; returns the session file's bytes.
    std::string SaveSessionOn(const STarget& target) {
        SRegistration registration;
        registration.database = Utf8ToUtf16(target.registered_database).c_str();
        registration.user = Utf8ToUtf16(target.user).c_str();
        registration.password = Utf8ToUtf16(target.password).c_str();
        registration.remember_password = true;
        const CString server(Utf8ToUtf16(target.server).c_str());
        EXPECT_TRUE(WriteRegistration(target.type, server, BuildRegistrationValue(registration)));
        CMDIChildBaseWnd* opened = App().OpenQueryWindow(
            target.type, server.GetString(), Utf8ToUtf16(target.database).c_str(), Utf8ToUtf16(target.user).c_str(),
            Utf8ToUtf16(target.password).c_str(), u"", /*direct=*/true, /*production=*/false);
        auto* child = dynamic_cast<CQueryChildWnd*>(opened);
        if (child == nullptr) {
            ADD_FAILURE() << "no window on " << target.server;
            return std::string();
        }
        Frame().GetMdiArea().setActiveSubWindow(child);
        Pump();
        FocusScript();
        SetScriptText(CString(kKeptText));
        EXPECT_TRUE(ExitProgram());
        return ReadBytes(SessionPath());
    }

    // The start after the database went: the window is there, disconnected,
    // with its script; one box gives the server's reason; the exit writes the
    // database back into the session.
    void CheckStartWithoutTheDatabase(const STarget& target, const std::string& session, const char* reason) {
        {
            std::ofstream out(SessionPath(), std::ios::binary | std::ios::trunc);
            out << session;
        }
        m_boxes.clear();
        StartProgram();
        CQueryChildWnd* window = WindowOn(target.server);
        ASSERT_NE(window, nullptr) << "the window on the gone database was dropped";
        EXPECT_TRUE(window->GetQueryWindow().GetConnection().IsDisconnected());
        CEditObjView* view = window->GetQueryWindow().GetScriptView(0);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(U8(view->GetTextBuffer()->GetLineText(0)), U8(kKeptText));
        ASSERT_EQ(m_boxes.size(), 1u);
        const std::string box = U8(m_boxes[0]);
        EXPECT_NE(box.find(target.server + ": "), std::string::npos) << box;
        EXPECT_NE(box.find(reason), std::string::npos) << box;

        ASSERT_TRUE(ExitProgram());
        const std::string written = SessionText(ReadBytes(SessionPath()));
        const std::string& kept = target.database.empty() ? target.server : target.database;
        EXPECT_NE(written.find("\"" + kept + "\""), std::string::npos) << written;
        StartProgram();
    }

    // Connection > Connect on the window on `server` fails as the start did,
    // says so naming the file, and makes no file.
    void CheckConnectRefusesTheMissingFile(const std::string& server, const std::string& file) {
        CQueryChildWnd* window = WindowOn(server);
        ASSERT_NE(window, nullptr);
        Frame().GetMdiArea().setActiveSubWindow(window);
        Pump();
        m_boxes.clear();
        RunCommand(ID_CONNECT);
        Pump();
        EXPECT_TRUE(window->GetQueryWindow().GetConnection().IsDisconnected());
        EXPECT_FALSE(std::filesystem::exists(file)) << "Connect made the deleted file anew";
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(U8(m_boxes[0]).find("The database file " + file + " does not exist."), std::string::npos)
            << U8(m_boxes[0]);
    }

    CQueryChildWnd* WindowOn(const std::string& server) {
        for (QMdiSubWindow* sub_window : Frame().GetMdiArea().subWindowList()) {
            auto* child = dynamic_cast<CQueryChildWnd*>(sub_window);
            if (child != nullptr && U8(child->GetQueryWindow().GetConnection().GetServer()) == server) {
                return child;
            }
        }
        return nullptr;
    }

    static std::string SessionPath() {
        return U8(BuildConfigFilePath(kDefaultSessionFileName));
    }

    // Closes the active window, its script unsaved.
    void CloseActiveWindow() {
        m_box_answer = IDNO;
        ActiveChild()->close();
        Pump();
    }

    // Runs a statement in the active window and waits for it.
    bool Run(const std::string& statement) {
        return RunScript(statement) && !Query().GetConnection().IsDisconnected();
    }

    std::string Unique(const char* base) const {
        return base + std::to_string(getpid());
    }
};

class VanishedDatabaseServers : public VanishedDatabase {};

// MariaDB: the window had switched to a database of its own, which was
// dropped; the login still reaches the server's own database.
TEST_F(VanishedDatabaseServers, AMariaDbDatabaseDroppedSinceTheSessionOpensDisconnected) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    STarget target{DBMS_MYSQL,       mariadb.host + ":" + std::to_string(mariadb.port),
                   mariadb.database, Unique("tw_gone_"),
                   mariadb.user,     mariadb.password};
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    ASSERT_TRUE(Run("CREATE DATABASE " + target.database + ";"));
    CloseActiveWindow();
    const std::string session = SaveSessionOn(target);
    StartProgram();
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    ASSERT_TRUE(Run("DROP DATABASE " + target.database + ";"));
    ASSERT_TRUE(ExitProgram());
    CheckStartWithoutTheDatabase(target, session, target.database.c_str());
}

// PostgreSQL: the database the login connects to was dropped.
TEST_F(VanishedDatabaseServers, APostgreSqlDatabaseDroppedSinceTheSessionOpensDisconnected) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    const std::string database = Unique("tw_gone_");
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(Run("CREATE DATABASE " + database + ";"));
    CloseActiveWindow();
    STarget target{DBMS_POSTGRESQL, pg.host + ":" + std::to_string(pg.port), database, database, pg.user, pg.password};
    const std::string session = SaveSessionOn(target);
    StartProgram();
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(Run("DROP DATABASE " + database + " WITH (FORCE);"));
    ASSERT_TRUE(ExitProgram());
    CheckStartWithoutTheDatabase(target, session, "does not exist");
}

// SQLite: the database file was deleted. The start goes on, the window
// keeps its script and opens disconnected with the reason, and no empty
// database file takes the deleted one's place.
TEST_F(VanishedDatabase, ADeletedSqliteFileKeepsItsWindow) {
    const std::string file = m_sandbox.DocumentsDir() + "/gone.db";
    std::filesystem::copy_file(m_sandbox.ProgramDir() + "/demo.db", file);
    STarget target{DBMS_SQLITE, file, "", "", "", ""};
    const std::string session = SaveSessionOn(target);
    std::filesystem::remove(file);
    ASSERT_NO_FATAL_FAILURE(CheckStartWithoutTheDatabase(target, session, "does not exist"));
    EXPECT_FALSE(std::filesystem::exists(file)) << "the session's start made the deleted file anew";
}

// The demo session names its window's connection by registration ("Demo"),
// the file only in the registration: a deleted demo.db is reported the same
// way, not made anew empty.
TEST_F(VanishedDatabase, ADeletedFileBehindASqliteRegistrationKeepsItsWindow) {
    const std::string file = m_sandbox.ProgramDir() + "/demo.db";
    FocusScript();
    SetScriptText(CString(kKeptText));
    ASSERT_TRUE(ExitProgram());
    const std::string session = ReadBytes(SessionPath());
    ASSERT_NE(SessionText(session).find("\"Demo\""), std::string::npos) << "the session names no registration";
    std::filesystem::remove(file);
    STarget target{DBMS_SQLITE, "Demo", file, "", "", ""};
    ASSERT_NO_FATAL_FAILURE(CheckStartWithoutTheDatabase(target, session, "does not exist"));
    EXPECT_FALSE(std::filesystem::exists(file)) << "the session's start made the deleted file anew";

    ASSERT_NO_FATAL_FAILURE(CheckConnectRefusesTheMissingFile("Demo", file));
}

// A window on a data source whose file was deleted: the start and Connect
// refuse it as they refuse a file named by path.
TEST_F(VanishedDatabase, ADeletedFileBehindASqliteDataSourceKeepsItsWindow) {
    const std::string file = m_sandbox.DocumentsDir() + "/source shop.db";
    std::filesystem::copy_file(m_sandbox.ProgramDir() + "/demo.db", file);
    const std::string odbc_ini = m_sandbox.DocumentsDir() + "/odbc.ini";
    {
        std::ofstream out(odbc_ini, std::ios::trunc);
        out << "[TwShopSource]\nDriver = SQLite3\nDatabase = " << file << "\n";
    }
    SScopedEnvironment environment;
    environment.Set("ODBCINI", odbc_ini);
    STarget target{DBMS_SQLITE, "TwShopSource", "", "", "", ""};
    const std::string session = SaveSessionOn(target);
    ASSERT_NE(SessionText(session).find("\"TwShopSource\""), std::string::npos) << "no window on the data source";
    std::filesystem::remove(file);
    ASSERT_NO_FATAL_FAILURE(CheckStartWithoutTheDatabase(target, session, "does not exist"));
    EXPECT_FALSE(std::filesystem::exists(file)) << "the session's start made the deleted file anew";
    ASSERT_NO_FATAL_FAILURE(CheckConnectRefusesTheMissingFile("TwShopSource", file));
}

} // namespace
