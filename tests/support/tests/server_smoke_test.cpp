// Proves the server fixtures: each server answers on 127.0.0.1 and on its own
// socket as the test user, in both databases, and listens nowhere else; and
// the env file reader skips and fails where it should.

#include "tests/support/server_env.h"

#include "tests/support/scoped_environment.h"

#include <gtest/gtest-spi.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds client and script command lines, runs them through the shell and compares what comes back
// with what a server described by an SServerEnv should say. Psql and MariaDb turn one query into a
// list of words, Run quotes those words with ShellQuote and returns exit status and output, and
// the tests check the status before the Trimmed text. The env file tests need no server: they
// write a small file with WriteEnvFile, read it back and remove it. Tests that do need one begin
// with an OR_SKIP macro, which has to fill the SServerEnv before anything else uses it.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the string is closed, an escaped
            // quote is added and the string is opened again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

struct SRunResult {
    // Stays -1 when popen fails, and Run also sets -1 when the shell did not exit normally;
    // neither can be mistaken for an exit code, which is 0 to 255.
    int status = -1;
    std::string output; // stdout and stderr together, for failure messages
};

SRunResult Run(const std::vector<std::string>& words) {
    std::string command;
    for (const auto& word : words) {
        command += ShellQuote(word) + " ";
    }
    // Errors join the same pipe as normal output, and a command that reads standard input meets
    // end of file at once instead of waiting.
    command += "2>&1 </dev/null";
    SRunResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        result.output = "popen failed";
        return result;
    }
    char buffer[4096];
    size_t n;
    // Reads to end of file before pclose, so a command with much output is not stuck on a full
    // pipe. The buffer has no terminating zero, hence the append by length.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not the exit code: on Linux an exit with 77 arrives as 19712 and
    // WEXITSTATUS turns it back into 77.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Trimmed(std::string text) {
    // Cuts only at the end, so the "1\n" a client prints becomes "1" while leading blanks and
    // separators between columns stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// One query through psql; over the socket when `socket` is set.
SRunResult Psql(const SServerEnv& env, const std::string& database, const std::string& sql, bool socket = false) {
    // The password travels in PGPASSWORD because psql has no option that takes one; env sets it
    // for this one command, leaving the test's own environment alone.
    std::vector<std::string> words = {"env", "PGPASSWORD=" + env.password, "PGCONNECT_TIMEOUT=10"};
    words.push_back(env.client.empty() ? "psql" : env.client);
    // -X keeps a personal psqlrc from changing the output, and -A, -t and -q strip alignment,
    // headers and notices, so SELECT 1 prints just "1".
    words.insert(words.end(), {"-X", "-A", "-t", "-q", "-v", "ON_ERROR_STOP=1"});
    // psql takes a host that begins with a slash as the folder of the Unix socket. The port is
    // needed there too, since it is part of the socket's file name, as in .s.PGSQL.15432.
    words.insert(words.end(), {"-h", socket ? env.socket_dir : env.host, "-p", std::to_string(env.port)});
    words.insert(words.end(), {"-U", env.user, "-d", database, "-c", sql});
    return Run(words);
}

SRunResult MariaDb(const SServerEnv& env, const std::string& database, const std::string& sql, bool socket = false) {
    // The client accepts --no-defaults only as its first option, so new options go after it.
    std::vector<std::string> words = {env.client.empty() ? "mariadb" : env.client, "--no-defaults"};
    // -N drops the column names and -B prints plain rows with tabs between columns, which the
    // tests compare exactly.
    words.insert(words.end(), {"--connect-timeout=10", "-u", env.user, "--password=" + env.password, "-N", "-B"});
    if (socket) {
        words.insert(words.end(), {"--protocol=SOCKET", "--socket=" + env.socket});
    } else {
        // Both branches name the protocol, so the client cannot choose TCP or the socket by itself
        // and a test exercises the path it asked for.
        words.insert(words.end(), {"--protocol=TCP", "-h", env.host, "-P", std::to_string(env.port)});
    }
    words.insert(words.end(), {"-e", sql, database});
    return Run(words);
}

bool AcceptsTcp(const std::string& host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton returns 1 only for a numeric IPv4 address, so a name such as "localhost" gives
    // false without a connection attempt.
    const bool ok = ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1 &&
                    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string WriteEnvFile(const std::string& name, const std::string& text) {
    // The process id keeps test processes that run at the same time apart; within one process, the
    // same name overwrites the earlier file.
    const std::string path = ::testing::TempDir() + "tw_server_env_" + std::to_string(::getpid()) + "_" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller reads it.
    std::ofstream(path) << text;
    return path;
}

// EXPECT_FATAL_FAILURE cannot use local variables of the test around it, so the SServerEnv and the
// macro live in a function of their own.
void ReadPgServerEnv() {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
}

} // namespace

TEST(ServerEnvFileTest, ReadsEveryKey) {
    // The text also holds a comment line, an unknown key and a password with "=" inside and "\r"
    // behind it: PASSWORD=a=b\r\n must read as "a=b", so only the first "=" splits a line.
    const std::string path =
        WriteEnvFile("full", "# comment\n"
                             "KIND=pg\nHOST=127.0.0.1\nPORT=15432\nUSER=tarvon\n"
                             "PASSWORD=a=b\r\nDATABASE=tarvon_test\nSCRATCH_DATABASE=tarvon_scratch\n"
                             "SOCKET=/s/.s.PGSQL.15432\nSOCKET_DIR=/s\nCLIENT=/bin/psql\n"
                             "LOG=/s/server.log\nUNKNOWN=ignored\n");
    SServerEnv env;
    std::string problem;
    ASSERT_EQ(ReadServerEnvFile(path, env, problem), EServerEnvStatus::kOk) << problem;
    EXPECT_EQ(env.kind, "pg");
    EXPECT_EQ(env.host, "127.0.0.1");
    EXPECT_EQ(env.port, 15432);
    EXPECT_EQ(env.user, "tarvon");
    EXPECT_EQ(env.password, "a=b");
    EXPECT_EQ(env.database, "tarvon_test");
    EXPECT_EQ(env.scratch_database, "tarvon_scratch");
    EXPECT_EQ(env.socket, "/s/.s.PGSQL.15432");
    EXPECT_EQ(env.socket_dir, "/s");
    EXPECT_EQ(env.client, "/bin/psql");
    EXPECT_EQ(env.log, "/s/server.log");
    EXPECT_EQ(env.file, path);
    std::filesystem::remove(path);
}

TEST(ServerEnvFileTest, MissingFileOrVariableMeansNoServer) {
    SServerEnv env;
    std::string problem;
    EXPECT_EQ(ReadServerEnvFile("/nonexistent/server.env", env, problem), EServerEnvStatus::kMissing);
    // The message has to name the path or variable that was looked up, so that a skipped or failed
    // test tells where to look.
    EXPECT_NE(problem.find("/nonexistent/server.env"), std::string::npos);
    ::unsetenv("TW_SMOKE_UNSET_ENV");
    EXPECT_EQ(LoadServerEnv("TW_SMOKE_UNSET_ENV", env, problem), EServerEnvStatus::kMissing);
    EXPECT_NE(problem.find("TW_SMOKE_UNSET_ENV"), std::string::npos);
}

// A server test that finds no server passes a CI run that tested nothing, so
// there it fails.
TEST(ServerEnvFileTest, NoServerFailsUnderCi) {
    for (const char* ci : {"true", "1", "yes"}) {
        SScopedEnvironment environment;
        environment.Set("CI", ci);
        // The variable may be set by whoever started the tests, so it is removed for each round;
        // the scoped object ends with the round and puts both variables back.
        environment.Unset(TW_PG_ENV_VARIABLE);
        EXPECT_FATAL_FAILURE(ReadPgServerEnv(), "TW_PG_ENV is not set");
    }
}

// Missing server software skips the fixture on a developer's machine and
// fails it under CI.
TEST(ServerScriptTest, MissingServerSkipsByHandAndFailsUnderCi) {
    struct SCase {
        const char* name;
        // A list, because unsetting takes two words, -u and CI, while setting takes one, such as
        // CI=0.
        std::vector<std::string> ci; // what `env` does to CI
        int status;
    };
    const SCase cases[] = {
        {"CI unset", {"-u", "CI"}, 77}, {"CI=false", {"CI=false"}, 77}, {"CI=0", {"CI=0"}, 77},
        {"CI=true", {"CI=true"}, 1},    {"CI=1", {"CI=1"}, 1},
    };
    const std::string dir = ::testing::TempDir() + "tw_server_missing_" + std::to_string(::getpid());
    for (const SCase& c : cases) {
        std::vector<std::string> words = {"env"};
        words.insert(words.end(), c.ci.begin(), c.ci.end());
        // The words for CI come first, as env takes options only ahead of assignments. The folder
        // that does not exist makes the server count as missing even on a machine that has it.
        words.insert(words.end(), {"TW_PG_BINDIR=/nonexistent", "bash", TW_PG_SERVER_SCRIPT, "start", dir});
        // The leading :: is needed: inside a TEST body a plain Run would find the member of
        // testing::Test instead of the helper above.
        const SRunResult result = ::Run(words);
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.output;
    }
    std::filesystem::remove_all(dir);
}

TEST(ServerEnvFileTest, FileWithoutUsablePortIsBroken) {
    // In turn: no PORT line, an empty value, zero, a number above 65535, and digits followed by
    // letters, which must not pass as 12.
    for (const std::string port : {"", "PORT=\n", "PORT=0\n", "PORT=70000\n", "PORT=12ab\n"}) {
        // The other lines are usable in every round, so the port alone decides the result.
        const std::string path = WriteEnvFile("port", "HOST=127.0.0.1\nUSER=u\nDATABASE=d\n" + port);
        SServerEnv env;
        std::string problem;
        EXPECT_EQ(ReadServerEnvFile(path, env, problem), EServerEnvStatus::kBroken) << port;
        std::filesystem::remove(path);
    }
}

TEST(ServerEnvFileTest, FileWithoutUserIsBroken) {
    const std::string path = WriteEnvFile("user", "HOST=127.0.0.1\nPORT=5\nDATABASE=d\n");
    SServerEnv env;
    std::string problem;
    EXPECT_EQ(ReadServerEnvFile(path, env, problem), EServerEnvStatus::kBroken);
    std::filesystem::remove(path);
}

// tw_discover_tests gives every group the whole ENVIRONMENT list given to it,
// not only its first variable.
TEST(ServerEnvFileTest, EveryVariableOfTheEnvironmentArrives) {
    const char* first = std::getenv("TW_SMOKE_FIRST");
    const char* second = std::getenv("TW_SMOKE_SECOND");
    // Only when both are absent does this count as a run by hand. With just one present the test
    // goes on, and EXPECT_STREQ reports the null one as a failure.
    if (first == nullptr && second == nullptr) {
        GTEST_SKIP() << "run by hand, without ctest's environment";
    }
    EXPECT_STREQ(first, "1");
    EXPECT_STREQ(second, "2");
    // A test without a server gets no server variables.
    EXPECT_EQ(std::getenv(TW_PG_ENV_VARIABLE), nullptr);
    EXPECT_EQ(std::getenv(TW_MARIADB_ENV_VARIABLE), nullptr);
}

TEST(ServerSmokePg, AnswersOverTcpInBothDatabases) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    EXPECT_EQ(pg.kind, "pg");
    EXPECT_EQ(pg.host, "127.0.0.1");
    EXPECT_TRUE(AcceptsTcp(pg.host, pg.port));
    for (const auto& database : {pg.database, pg.scratch_database}) {
        // Joined into one column, so the answer is a single text such as "tarvon tarvon_test" and
        // proves both the login and the database.
        const SRunResult result = Psql(pg, database, "SELECT current_user || ' ' || current_database()");
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(Trimmed(result.output), pg.user + " " + database);
    }
    EXPECT_STREQ(std::getenv("TW_SMOKE_FIRST"), "1");
    EXPECT_STREQ(std::getenv("TW_SMOKE_SECOND"), "2");
}

TEST(ServerSmokePg, AnswersOverItsOwnSocket) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    // Checked before the query, so a missing socket file is reported by its path and not as a
    // client error.
    ASSERT_TRUE(std::filesystem::exists(pg.socket)) << pg.socket;
    const SRunResult result = Psql(pg, pg.database, "SELECT 1", true);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(Trimmed(result.output), "1");
}

TEST(ServerSmokePg, ListensOnLoopbackOnly) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    const SRunResult result = Psql(pg, pg.database, "SHOW listen_addresses");
    ASSERT_EQ(result.status, 0) << result.output;
    // Compared as a whole, so a "*" or a second address in the list fails.
    EXPECT_EQ(Trimmed(result.output), "127.0.0.1");
}

TEST(ServerSmokePg, RejectsAWrongPassword) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    // Changes this test's own copy; host, port and user stay as in the queries that must succeed.
    pg.password += "-wrong";
    const SRunResult result = Psql(pg, pg.database, "SELECT 1");
    EXPECT_NE(result.status, 0) << result.output;
}

TEST(ServerSmokeMariaDb, AnswersOverTcpInBothDatabases) {
    SServerEnv maria;
    TW_MARIADB_SERVER_OR_SKIP(maria);
    EXPECT_EQ(maria.kind, "mariadb");
    EXPECT_EQ(maria.host, "127.0.0.1");
    EXPECT_TRUE(AcceptsTcp(maria.host, maria.port));
    for (const auto& database : {maria.database, maria.scratch_database}) {
        const SRunResult result = MariaDb(maria, database, "SELECT CONCAT(CURRENT_USER(), ' ', DATABASE())");
        ASSERT_EQ(result.status, 0) << result.output;
        // CURRENT_USER() names the account the server matched, with its host part. Over TCP that
        // is the "%" account, over the socket the "localhost" one, so the two tests expect
        // different endings.
        EXPECT_EQ(Trimmed(result.output), maria.user + "@% " + database);
    }
}

TEST(ServerSmokeMariaDb, AnswersOverItsOwnSocket) {
    SServerEnv maria;
    TW_MARIADB_SERVER_OR_SKIP(maria);
    ASSERT_TRUE(std::filesystem::exists(maria.socket)) << maria.socket;
    const SRunResult result = MariaDb(maria, maria.database, "SELECT CURRENT_USER()", true);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(Trimmed(result.output), maria.user + "@localhost");
}

TEST(ServerSmokeMariaDb, ListensOnLoopbackOnlyWithUtf8) {
    SServerEnv maria;
    TW_MARIADB_SERVER_OR_SKIP(maria);
    const SRunResult result = MariaDb(maria, maria.database, "SELECT @@bind_address, @@character_set_server");
    ASSERT_EQ(result.status, 0) << result.output;
    // The tab is what -B puts between the two columns.
    EXPECT_EQ(Trimmed(result.output), "127.0.0.1\tutf8mb4");
}

TEST(ServerSmokeMariaDb, RejectsAWrongPassword) {
    SServerEnv maria;
    TW_MARIADB_SERVER_OR_SKIP(maria);
    maria.password += "-wrong";
    const SRunResult result = MariaDb(maria, maria.database, "SELECT 1");
    EXPECT_NE(result.status, 0) << result.output;
}

TEST(ServerSmokeServers, BothAnswerSideBySide) {
    SServerEnv pg;
    SServerEnv maria;
    TW_PG_SERVER_OR_SKIP(pg);
    TW_MARIADB_SERVER_OR_SKIP(maria);
    EXPECT_NE(pg.port, maria.port);
    const SRunResult from_pg = Psql(pg, pg.database, "SELECT 40 + 2");
    const SRunResult from_maria = MariaDb(maria, maria.database, "SELECT 40 + 2");
    ASSERT_EQ(from_pg.status, 0) << from_pg.output;
    ASSERT_EQ(from_maria.status, 0) << from_maria.output;
    EXPECT_EQ(Trimmed(from_pg.output), "42");
    EXPECT_EQ(Trimmed(from_maria.output), "42");
}
