// Server discovery for the login dialog: local server sockets found in a
// folder (real Unix sockets bound by the test), and the list dialog that
// offers what was found.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTreeWidget>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "dbaccess/db2/db2_env.h"
#include "platform/core/dynamic_library.h"
#include "platform/gui/qt_text.h"
#include "shell/server_enum.h"
#include "tests/support/private_odbc_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

#ifdef TW_FAKE_CTLIB_NEW
#include "tests/support/fake_ctlib/fake_ctlib_control.h"
#endif

namespace {

// A Unix socket bound at `path` for the life of the object.
class CBoundSocket {
public:
    // Does not throw on failure; the caller asks IsBound. The address starts zeroed and the copy
    // leaves its last byte alone, so the path stays null-terminated.
    explicit CBoundSocket(const std::string& path) : m_fd(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        // Binding is enough to create the socket's file in the folder; the test never listens or
        // accepts on it.
        m_bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    // Closes the descriptor only. The file that bind made stays until the folder is removed.
    ~CBoundSocket() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    CBoundSocket(const CBoundSocket&) = delete;
    CBoundSocket& operator=(const CBoundSocket&) = delete;
    bool IsBound() const {
        return m_bound;
    }

private:
    // Negative when socket() failed; then there is nothing to bind or close.
    int m_fd;
    bool m_bound = false;
};

// Keeps the order of the servers, so the result can be compared with an expected list directly.
std::vector<std::string> Names(const std::vector<SDiscoveredServer>& servers) {
    std::vector<std::string> names;
    for (const SDiscoveredServer& server : servers) {
        names.push_back(U8(server.name));
    }
    return names;
}

TEST(ServerEnumTest, LocalSocketsOfTheTypeAreOfferedOnce) {
    STempFolder pg_folder("tw_sock_pg_");
    STempFolder my_folder("tw_sock_my_");
    ASSERT_FALSE(pg_folder.Root().empty());
    ASSERT_FALSE(my_folder.Root().empty());
    // Held by pointer because the class can be neither copied nor moved; the vector keeps the
    // sockets open to the end of the test.
    std::vector<std::unique_ptr<CBoundSocket>> sockets;
    // Each folder gets one socket that counts and one that does not: "12x" is no port number, and
    // other.sock is not a name the MySQL search takes.
    for (const std::string& path : {pg_folder.Root() + "/.s.PGSQL.5999", pg_folder.Root() + "/.s.PGSQL.12x",
                                    my_folder.Root() + "/mysqld.sock", my_folder.Root() + "/other.sock"}) {
        sockets.push_back(std::make_unique<CBoundSocket>(path));
        ASSERT_TRUE(sockets.back()->IsBound()) << path;
    }
    // A plain file with a socket's name is no server.
    std::ofstream(pg_folder.Root() + "/.s.PGSQL.6001") << "not a socket";
    // The PostgreSQL folder is listed twice to show that its server is still offered once, and the
    // folder that does not exist must simply be passed over.
    const std::vector<std::string> folders = {pg_folder.Root(), my_folder.Root(), pg_folder.Root(), "/no/such/folder"};

    const struct {
        const char* name;
        DBMS_TYPE type;
        // The port comes from the end of the PostgreSQL socket's name, so .s.PGSQL.5999 gives
        // localhost:5999. The name mysqld.sock carries no port and gives plain localhost. Oracle
        // takes neither.
        std::vector<std::string> expected;
    } cases[] = {
        {"PostgreSQL", DBMS_POSTGRESQL, {"localhost:5999"}},
        {"MySQL", DBMS_MYSQL, {"localhost"}},
        {"Oracle", DBMS_ORACLE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SDiscoveredServer> found = FindLocalSocketServers(c.type, folders);
        EXPECT_EQ(Names(found), c.expected);
        for (const SDiscoveredServer& server : found) {
            EXPECT_FALSE(server.is_odbc);
            EXPECT_NE(U8(server.description).find("local server ("), std::string::npos);
        }
    }
}

// The DB2 types list the DB2 client's databases first, as servers, then the
// ODBC data sources of their drivers. The driver manager stands in for the
// DB2 client here: its data sources are what the client would list.
TEST(ServerEnumTest, TheDB2TypesListTheClientsDatabasesFirst) {
    KPrivateOdbcFiles files("tw_server_enum_db2_");
    files.Folder().Put("odbc.ini", "[TwSample]\nDriver = /nonexistent/driver.so\nDescription = sample database\n");
    SetDB2LibraryForTesting(u"libodbc.so.2");
    CString error;
    const std::vector<SDiscoveredServer> found =
        DiscoverServers(DBMS_DB2_LUW, ReadDataSourceSettings(DBMS_DB2_LUW), /*use_odbc=*/false, error);
    // Put back before the first ASSERT, which returns from the test when it fails and would leave
    // the replacement library set for later tests.
    SetDB2LibraryForTesting(nullptr);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ("TwSample", U8(found[0].name));
    EXPECT_FALSE(found[0].is_odbc) << "a database of the client, not an ODBC data source";
    // The entry's driver is not one of DB2's, so the ODBC part of the list must leave it out. A
    // count of two would mean that the driver filter let it through.
    EXPECT_EQ(1, std::count_if(found.begin(), found.end(),
                               [](const SDiscoveredServer& server) { return U8(server.name) == "TwSample"; }))
        << "the ODBC list keeps to the type's drivers";
}

TEST(ServerEnumTest, TheListShowsNamedServersAndOkTakesTheSelectedOne) {
    std::vector<SDiscoveredServer> servers = {
        {CString(u"Sales"), CString(u"PostgreSQL Unicode"), true},
        {CString(), CString(u"nameless"), false},
        {CString(u"localhost:5432"), CString(u"local server"), false},
    };
    CServerEnum dialog(servers, CString());
    QTreeWidget* list = dialog.GetList();
    // Three servers go in and two rows come out, since the one without a name is skipped. Row 1 is
    // therefore the third server, and a row number is not an index into the vector.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("(ODBC DSN) PostgreSQL Unicode"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("localhost:5432"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("local server"));

    // OK with nothing selected does nothing.
    dialog.accept();
    // A dialog's result is Rejected until it is accepted, so this shows that accept() returned
    // without closing it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.GetChosen().IsEmpty());

    list->setCurrentItem(list->topLevelItem(1));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(U8(dialog.GetChosen()), "localhost:5432");
}

#ifdef TW_FAKE_CTLIB_NEW
// Sybase ASE offers the servers of the Open Client directory (here the fake
// client's, found through $SYBASE); other types do not ask it.
TEST(ServerEnumTest, SybaseAseOffersTheOpenClientDirectorysServers) {
    // Opens the same library file that $SYBASE leads the client to below, so the servers added
    // here are in the copy the client asks.
    KDynamicLibrary fake;
    ASSERT_TRUE(fake.Open(std::string(TW_FAKE_CTLIB_NEW) + "/lib/libsybct64.so"));
    auto* reset = reinterpret_cast<FnFakeCtReset*>(fake.GetSymbol(kFakeCtReset));
    auto* add_server = reinterpret_cast<FnFakeCtAddDirectoryServer*>(fake.GetSymbol(kFakeCtAddDirectoryServer));
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(add_server, nullptr);
    SScopedEnvironment environment;
    environment.Set("SYBASE", TW_FAKE_CTLIB_NEW);
    // A value set on the machine running the test must not steer the client to another folder.
    environment.Unset("SYBASE_OCS");
    reset();
    add_server("SYB_ONE");
    // UTF-8 bytes of a name with an umlaut, a sharp s, a blank and quotes. The literal is split
    // after \x9F because a hex escape takes in every hex digit that follows, and the "e" would
    // become part of it.
    add_server("Gr\xC3\xB6\xC3\x9F"
               "e 'two'");

    CString error;
    const std::vector<SDiscoveredServer> found =
        DiscoverServers(DBMS_SYBASE_ASE, ReadDataSourceSettings(DBMS_SYBASE_ASE), /*use_odbc=*/false, error);
    // At least two, not exactly two: ODBC data sources of the machine may follow the directory's
    // servers.
    ASSERT_GE(found.size(), 2U);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<std::string>{"SYB_ONE", "Gr\xC3\xB6\xC3\x9F"
                                                   "e 'two'"}),
              (std::vector<std::string>{U8(found[0].name), U8(found[1].name)}));
    EXPECT_FALSE(found[0].is_odbc);
    EXPECT_FALSE(found[1].is_odbc);

    for (const std::string& name :
         Names(DiscoverServers(DBMS_POSTGRESQL, ReadDataSourceSettings(DBMS_POSTGRESQL), /*use_odbc=*/false, error))) {
        EXPECT_NE(name, "SYB_ONE");
    }
    // The fake library's state outlives this test while the library stays loaded, so the added
    // servers are cleared again.
    reset();
}
#endif

} // namespace
