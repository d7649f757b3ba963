// FreeTDS's ODBC driver (package tdsodbc) standing for the SQL Server
// driver where a connection fails: registered by name in a private
// odbcinst.ini, it is found through the SQL Server type's driver list and
// asked for a server on a loopback port where nothing listens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dbaccess/odbc/tests/odbc_test_support.h"
#include "tests/support/fake_server_odbc.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* kFreeTdsDriver = TW_FREETDS_ODBC_DRIVER;

// A loopback port bound but not listening for the object's life: a connect
// there is refused at once, and no other process can take the port.
class SDeafPort {
public:
    SDeafPort() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~SDeafPort() {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    SDeafPort(const SDeafPort&) = delete;
    SDeafPort& operator=(const SDeafPort&) = delete;

    int Port() const {
        return m_port;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

class OdbcFreeTdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(kFreeTdsDriver).empty()) {
            GTEST_SKIP() << "FreeTDS's ODBC driver is not installed (package tdsodbc)";
        }
        // No freetds.conf of the machine is read; the login gives up after
        // a few seconds should a connect ever hang rather than be refused.
        m_odbc.Folder().Put("freetds.conf", "[global]\n\tconnect timeout = 5\n\tlogin timeout = 5\n");
        m_environment.Set("FREETDSCONF", m_odbc.Folder().Native("freetds.conf"));
        ASSERT_NE(m_port.Port(), 0) << "no loopback port could be bound";
    }

    KFakeServerOdbc m_odbc{std::vector<SOdbcDriverEntry>{{"SQL Server", kFreeTdsDriver}}};
    SScopedEnvironment m_environment;
    SDeafPort m_port;
};

// The connect fails with the driver's own message, and the same command
// tries again and fails the same way: nothing is left half connected.
TEST_F(OdbcFreeTdsTest, RefusedConnectFailsAndCanBeRetried) {
    CODBCDynamic command(DBMS_SQL_SERVER, CString(u"SQL Server Native Client, SQL Server"));
    const std::u16string server = u"127.0.0.1:" + U16(std::to_string(m_port.Port()));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        command.messages.clear();
        CString password(u"secret");
        EXPECT_FALSE(command.Connect(server.c_str(), u"master", u"sa", password, u"tests", u""));
        EXPECT_TRUE(command.IsDriverLoadedDirectly());
        const std::string messages = MessagesOf(command);
        EXPECT_THAT(messages, HasSubstr("SQLSTATE 08001")) << messages;
        EXPECT_THAT(messages, HasSubstr("Unable to connect")) << messages;
        EXPECT_THAT(messages, ::testing::Not(HasSubstr("Already connected")));
        EXPECT_FALSE(command.Execute(u"SELECT 1", 0));
        EXPECT_THAT(MessagesOf(command), HasSubstr("Not connected"));
    }
    EXPECT_THAT(U8(command.GetLoggedConnectionText()),
                HasSubstr("SERVER=127.0.0.1;PORT=" + std::to_string(m_port.Port()) + ";"));
    EXPECT_THAT(U8(command.GetLoggedConnectionText()), HasSubstr("PWD=******"));
}

} // namespace
