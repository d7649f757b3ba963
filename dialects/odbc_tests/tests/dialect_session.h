#pragma once
// A dialect's session on a throw-away server through the ODBC back end,
// opened as the connection handler's worker opens it: Connect, then the
// dialect's DetectServerVersion (a false result refuses the connection),
// then InitSession with the connection options.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command.h"
#include "dbaccess/testing/cell_text.h"
#include "dialects/sql_scriptor.h"
#include "platform/core/text_convert.h"
#include "tests/support/private_odbc_files.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

struct SDialectSession {
    // Logs in as the fixture's user, or as `user` with `password`.
    SDialectSession(const SServerEnv& env, DBMS_TYPE type, const char16_t* driver_file, CSQLScriptor& dialect_ref,
                    const std::string& user = {}, const std::string& password = {})
        : command(type, CString(driver_file)), dialect(dialect_ref) {
        const std::string login = user.empty() ? env.user : user;
        CString password_text(U16(user.empty() ? env.password : password));
        const std::u16string server = U16(env.host + ":" + std::to_string(env.port));
        connected = command.Connect(server.c_str(), U16(env.database).c_str(), U16(login).c_str(), password_text,
                                    u"tarvon tests", u"");
        if (connected) {
            std::int32_t session_id = 0;
            detected = dialect.DetectServerVersion(&command, u"", U16(login).c_str(), session_id);
            dialect.InitSession(&command, 0, u"");
        }
    }

    std::string Messages() {
        return U8(command.GetMessagesText());
    }

    // A statement through the dialect, every row of its first result.
    bool Run(const char16_t* sql, SDBDataSet& rows) {
        const bool ok = dialect.ExecuteStatement(&command, rows, sql) && command.Fetch(rows, 0, 0);
        command.CloseCursor();
        // As the connection's worker does once the results are read.
        dialect.FollowSession(command);
        return ok;
    }

    bool Run(const char16_t* sql) {
        SDBDataSet ignored;
        return Run(sql, ignored);
    }

    // Every statement in turn; each one the server refuses is a failure of
    // the test naming it. True when all ran.
    bool RunEach(std::initializer_list<const char16_t*> statements) {
        bool all = true;
        for (const char16_t* sql : statements) {
            if (!Run(sql)) {
                ADD_FAILURE() << Messages() << "\n" << U8(sql);
                all = false;
            }
        }
        return all;
    }

    // Column 1 of the first row of a query, "<null>" for NULL, "" without rows.
    std::string Value(const char16_t* sql) {
        SDBDataSet rows;
        if (!Run(sql, rows)) {
            ADD_FAILURE() << Messages() << "\n" << U8(sql);
            return {};
        }
        if (rows.GetRowCount() == 0) {
            return {};
        }
        return CellText(rows, 0, 0);
    }

    // The names of the result columns of a query sent straight to the
    // server; false when the server refuses it.
    bool ColumnNames(const char16_t* sql, std::vector<std::string>& names) {
        names.clear();
        if (!command.Execute(sql, 0)) {
            return false;
        }
        for (int column = 0; column < command.GetColumnCount(); ++column) {
            names.push_back(U8(command.GetColumnName(column)));
        }
        command.CloseCursor();
        return true;
    }

    KPrivateOdbcFiles files;
    CODBCDynamic command;
    CSQLScriptor& dialect;
    bool connected = false;
    bool detected = false;
};
