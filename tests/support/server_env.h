#pragma once
// Where the throw-away PostgreSQL and MariaDB servers of a test run listen.
// The CTest fixtures pg_server and mariadb_server start them once per run
// (tests/support/pg_server.sh, mariadb_server.sh) and give the tests that
// need them the variables TW_PG_ENV / TW_MARIADB_ENV, naming a small
// KEY=VALUE file. A binary run by hand has neither, and its server tests
// skip instead of failing, except under CI (the variable CI set, and not to
// "false" or "0"), which must run every one of them:
//
//     TEST(CatalogPg, ListsTables) {
//         SServerEnv pg;
//         TW_PG_SERVER_OR_SKIP(pg);
//         ... connect to pg.host:pg.port as pg.user / pg.password, pg.database
//     }

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#define TW_PG_ENV_VARIABLE "TW_PG_ENV"
#define TW_MARIADB_ENV_VARIABLE "TW_MARIADB_ENV"

struct SServerEnv {
    std::string kind; // "pg" or "mariadb"
    std::string host; // always 127.0.0.1
    int port = 0;
    std::string user;
    std::string password;
    std::string database;         // for the tests' own tables
    std::string scratch_database; // for re-running generated scripts
    std::string socket;           // the unix socket file
    std::string socket_dir;       // its folder: what libpq takes as a socket "host"
    std::string client;           // the command-line client matching the server
    std::string log;              // the server's log, worth quoting when a test fails
    std::string file;             // the env file these came from
};

enum class EServerEnvStatus {
    kOk,
    kMissing, // no variable or no file: the fixture did not run
    kBroken,  // a file that is there but unusable: a real failure
};

inline EServerEnvStatus ReadServerEnvFile(const std::string& path, SServerEnv& env, std::string& problem) {
    std::ifstream in(path);
    if (!in) {
        problem = "no server env file " + path;
        return EServerEnvStatus::kMissing;
    }
    env = SServerEnv{};
    env.file = path;
    std::string port_text;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (key == "KIND") {
            env.kind = value;
        } else if (key == "HOST") {
            env.host = value;
        } else if (key == "PORT") {
            port_text = value;
        } else if (key == "USER") {
            env.user = value;
        } else if (key == "PASSWORD") {
            env.password = value;
        } else if (key == "DATABASE") {
            env.database = value;
        } else if (key == "SCRATCH_DATABASE") {
            env.scratch_database = value;
        } else if (key == "SOCKET") {
            env.socket = value;
        } else if (key == "SOCKET_DIR") {
            env.socket_dir = value;
        } else if (key == "CLIENT") {
            env.client = value;
        } else if (key == "LOG") {
            env.log = value;
        }
    }
    char* end = nullptr;
    const long port = std::strtol(port_text.c_str(), &end, 10);
    if (port_text.empty() || *end != '\0' || port < 1 || port > 65535) {
        problem = path + ": no valid PORT (\"" + port_text + "\")";
        return EServerEnvStatus::kBroken;
    }
    env.port = static_cast<int>(port);
    if (env.host.empty() || env.user.empty() || env.database.empty()) {
        problem = path + ": HOST, USER and DATABASE are required";
        return EServerEnvStatus::kBroken;
    }
    return EServerEnvStatus::kOk;
}

inline EServerEnvStatus LoadServerEnv(const char* variable, SServerEnv& env, std::string& problem) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') {
        problem = std::string(variable) + " is not set: run this test through ctest, whose fixture starts the server";
        return EServerEnvStatus::kMissing;
    }
    return ReadServerEnvFile(path, env, problem);
}

// The same rule as tw_in_ci in server_common.sh.
inline bool ServerTestsMustRun() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false" && std::string_view(ci) != "0";
}

// For a test body or SetUp (they return void): fills `env`, or skips the test
// when there is no server (fails it under CI), or fails it when the env file
// is unusable.
#define TW_SERVER_ENV_OR_SKIP(variable, env)                                                                           \
    do {                                                                                                               \
        std::string tw_server_problem_;                                                                                \
        switch (LoadServerEnv(variable, env, tw_server_problem_)) {                                                    \
        case EServerEnvStatus::kOk:                                                                                    \
            break;                                                                                                     \
        case EServerEnvStatus::kMissing:                                                                               \
            if (ServerTestsMustRun()) {                                                                                \
                FAIL() << tw_server_problem_ << " (CI runs every server test)";                                        \
            }                                                                                                          \
            GTEST_SKIP() << tw_server_problem_;                                                                        \
        case EServerEnvStatus::kBroken:                                                                                \
            FAIL() << tw_server_problem_;                                                                              \
        }                                                                                                              \
    } while (0)

#define TW_PG_SERVER_OR_SKIP(env) TW_SERVER_ENV_OR_SKIP(TW_PG_ENV_VARIABLE, env)
#define TW_MARIADB_SERVER_OR_SKIP(env) TW_SERVER_ENV_OR_SKIP(TW_MARIADB_ENV_VARIABLE, env)
