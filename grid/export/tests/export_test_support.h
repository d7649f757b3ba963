#pragma once
// What the export tests share: the fixture result set, real connections
// (SQLite files, and the throw-away PostgreSQL and MariaDB servers of the
// CTest fixtures) made the way the program makes them, a connection
// handler whose command is the ODBC back end, and a small reader for what
// the Python scripts under tests/data print.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/odbc/odbc_command.h"
#include "platform/core/text_convert.h"
#include "tests/support/server_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

// One cell as compared after a round trip: nullopt for NULL.
using SCellText = std::optional<std::string>;
using STableText = std::vector<std::vector<SCellText>>;

// Runs a command and returns its standard output; `status` gets the exit
// status (-1 when it could not run).
inline std::string RunAndRead(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// The reader scripts print one line per row, cells separated by blanks, each
// cell "N" for NULL or "x" and the hexadecimal digits of its UTF-8 bytes.
inline STableText ParseHexTable(const std::string& printed) {
    STableText table;
    std::size_t line_start = 0;
    while (line_start < printed.size()) {
        std::size_t line_end = printed.find('\n', line_start);
        if (line_end == std::string::npos) {
            line_end = printed.size();
        }
        std::vector<SCellText> row;
        std::size_t pos = line_start;
        while (pos < line_end) {
            std::size_t cell_end = printed.find(' ', pos);
            if (cell_end == std::string::npos || cell_end > line_end) {
                cell_end = line_end;
            }
            const std::string cell = printed.substr(pos, cell_end - pos);
            if (cell == "N") {
                row.emplace_back(std::nullopt);
            } else {
                std::string bytes;
                for (std::size_t hex = 1; hex + 2 <= cell.size(); hex += 2) {
                    bytes.push_back(static_cast<char>(std::stoi(cell.substr(hex, 2), nullptr, 16)));
                }
                row.emplace_back(bytes);
            }
            pos = cell_end + 1;
        }
        table.push_back(row);
        line_start = line_end + 1;
    }
    return table;
}

// Runs tests/data/read_export.py on a file; the table it read, or a failure.
inline STableText ReadWithPython(const std::string& kind, const std::string& path, const std::string& extra = "") {
    const char* data = std::getenv("TW_TEST_DATA");
    const std::string folder =
        data != nullptr ? std::string(data) : std::filesystem::path(__FILE__).parent_path().string() + "/data";
    int status = 0;
    const std::string printed =
        RunAndRead("python3 '" + folder + "/read_export.py' " + kind + " '" + path + "' " + extra, status);
    EXPECT_EQ(status, 0) << "python3 read_export.py " << kind << " failed on " << path;
    return ParseHexTable(printed);
}

// A cell's text as a program reading the set would see it.
inline SCellText CellText(SDBDataSet& data_set, int row, int column, unsigned flags = 0) {
    if (data_set.IsNull(row, column)) {
        return std::nullopt;
    }
    return U8(data_set.GetValueText(row, column, flags));
}

inline void PrintTo(const SCellText& cell, std::ostream* out) {
    *out << (cell ? "\"" + *cell + "\"" : std::string("NULL"));
}

// Private driver-manager files naming the three drivers by their files; the
// machine's own odbcinst.ini is never read. One per process: the driver
// manager keeps the folders it read first.
inline void UsePrivateOdbcConfig() {
    static const STempFolder folder("tw_export_odbc_");
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    folder.Put("odbcinst.ini", "[PostgreSQL Unicode]\nDriver = psqlodbcw.so\n\n"
                               "[MariaDB Unicode]\nDriver = libmaodbc.so\n\n"
                               "[SQLite3]\nDriver = libsqlite3odbc.so\n");
    folder.Put("odbc.ini", "");
    setenv("ODBCSYSINI", folder.Root().c_str(), 1);
    setenv("ODBCINI", folder.Native("odbc.ini").c_str(), 1);
    unsetenv("ODBCINSTINI");
}

// Where a connection goes.
struct SExportTarget {
    DBMS_TYPE dbms_type = DBMS_SQLITE;
    std::u16string driver_list;
    std::string server; // "host:port"; empty for SQLite
    std::string database;
    std::string user;
    std::string password;
};

inline SExportTarget SqliteTarget(const std::string& file) {
    return {DBMS_SQLITE, u"SQLite3;libsqlite3odbc.so", "", file, "", ""};
}

inline SExportTarget ServerTarget(const SServerEnv& env, bool scratch) {
    SExportTarget target;
    if (env.kind == "pg") {
        target.dbms_type = DBMS_POSTGRESQL;
        target.driver_list = u"PostgreSQL Unicode;psqlodbcw.so";
    } else {
        target.dbms_type = DBMS_MYSQL;
        target.driver_list = u"MariaDB Unicode;libmaodbc.so";
    }
    target.server = env.host + ":" + std::to_string(env.port);
    target.database = scratch ? env.scratch_database : env.database;
    target.user = env.user;
    target.password = env.password;
    return target;
}

// A command of the ODBC back end, connected; statements run to their end.
struct SOdbcSession {
    explicit SOdbcSession(const SExportTarget& target) : command(target.dbms_type, CString(target.driver_list)) {
        UsePrivateOdbcConfig();
        CString password(U16(target.password));
        connected = command.Connect(U16(target.server).c_str(), U16(target.database).c_str(), U16(target.user).c_str(),
                                    password, u"tarvon export tests", u"");
    }

    std::string Messages() {
        return U8(command.GetMessagesText().View());
    }

    bool Run(const std::u16string& sql) {
        const bool ok = command.Execute(sql.c_str(), DBEXEC_KEEP_ON_ERROR);
        if (ok) {
            SDBDataSet ignored;
            command.Fetch(ignored, 0, 0);
        }
        command.CloseCursor();
        return ok;
    }

    bool Query(const std::u16string& sql, SDBDataSet& data_set) {
        const bool ok = command.Execute(sql.c_str(), DBEXEC_KEEP_ON_ERROR) && command.Fetch(data_set, 0, 0);
        command.CloseCursor();
        return ok;
    }

    CODBCDynamic command;
    bool connected = false;
};

// While one lives, connection handlers get the ODBC back end with the
// target's driver list, as the program's settings would give them.
class SOdbcHandlerFactory {
public:
    explicit SOdbcHandlerFactory(std::u16string driver_list) {
        UsePrivateOdbcConfig();
        SetDbCommandFactoryForTesting(
            [driver_list](DBMS_TYPE dbms_type, const char16_t*, int) -> std::unique_ptr<CDbCommand> {
                return std::make_unique<CODBCDynamic>(dbms_type, CString(driver_list));
            });
    }
    ~SOdbcHandlerFactory() {
        SetDbCommandFactoryForTesting({});
    }
    SOdbcHandlerFactory(const SOdbcHandlerFactory&) = delete;
    SOdbcHandlerFactory& operator=(const SOdbcHandlerFactory&) = delete;
};

// Connects a handler to the target on its worker thread.
inline bool ConnectHandler(KConnectionHandler& handler, const SExportTarget& target) {
    const std::u16string server = U16(target.server);
    const std::u16string database = U16(target.database);
    const std::u16string user = U16(target.user);
    const std::u16string password = target.password.empty() ? u"-+-+-" : U16(target.password);
    return handler.Connect(target.dbms_type, server.c_str(), database.c_str(), user.c_str(), password.c_str(), u"",
                           /*start_thread=*/true, /*production=*/false);
}

// Every row of a query as texts, NULLs kept apart.
inline STableText QueryTable(SOdbcSession& session, const std::u16string& sql) {
    SDBDataSet data_set;
    EXPECT_TRUE(session.Query(sql, data_set)) << session.Messages();
    STableText table;
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        std::vector<SCellText> cells;
        for (int column = 0; column < data_set.GetColumnCount(); ++column) {
            cells.push_back(CellText(data_set, row, column));
        }
        table.push_back(cells);
    }
    return table;
}
