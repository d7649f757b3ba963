// A connect to a server whose port refuses, through the login dialog and
// through a -S command line, for the families that reach their servers at a
// host and port: what the user is told names the server as the user wrote it.
// The port is a loopback socket bound and never listening, so no server is
// needed, only the drivers.

#include "tests/support/program_fixture.h"

#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "dbaccess/dbms_info.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"
#include "tests/program/login_drive.h"
#include "tests/support/utf_text.h"

namespace {

class RefusedServerProgram : public CProgramTest {
protected:
    void SetUp() override {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(m_socket, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        CProgramTest::SetUp();
    }
    void TearDown() override {
        m_login_closer.stop();
        CProgramTest::TearDown();
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    // A login dialog left open by the failed connect is cancelled once the
    // connect has ended, as the user gives up.
    void CancelLoginDialogsWhenIdle() {
        m_login_closer.setInterval(kCloserMs);
        QObject::connect(&m_login_closer, &QTimer::timeout, [] {
            auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget());
            if (login != nullptr && !login->IsConnecting()) {
                login->reject();
            }
        });
        m_login_closer.start();
    }
    std::string Boxes() const {
        std::string text;
        for (const CString& box : m_boxes) {
            text += U8(box) + "\n--\n";
        }
        return text;
    }

    static constexpr int kCloserMs = 20;
    int m_socket = -1;
    std::string m_server;
    QTimer m_login_closer;
};

TEST_F(RefusedServerProgram, TheRefusedServerIsNamedAsTheUserWroteIt) {
    struct SCase {
        const char* name;
        DBMS_TYPE type;
        const char* type_key;
        bool command_line;
    };
    const SCase kCases[] = {
        {"postgresql_login", DBMS_POSTGRESQL, "PostgreSQL", false},
        {"postgresql_command_line", DBMS_POSTGRESQL, "PostgreSQL", true},
        {"mariadb_login", DBMS_MYSQL, "MySQL", false},
        {"mariadb_command_line", DBMS_MYSQL, "MySQL", true},
    };
    QMdiSubWindow* demo = ActiveChild();
    CancelLoginDialogsWhenIdle();
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        if (c.command_line) {
            App().RunCommandLine(
                CString(U16("-S " + m_server + " -T " + c.type_key + " -D sales -U someone -P secret")));
        } else {
            LoginWithFields(c.type, m_server, "sales", "someone", "secret");
            RunCommand(ID_NEW_CONNECTION);
        }
        Pump();
        ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
        EXPECT_NE(U8(m_boxes[0]).find(m_server), std::string::npos) << Boxes();
        EXPECT_EQ(Frame().GetMdiArea().subWindowList().size(), 1) << "a window opened on a refused server";
    }
    Frame().GetMdiArea().setActiveSubWindow(demo);
    EXPECT_EQ(ActiveChild(), demo);
}

} // namespace
