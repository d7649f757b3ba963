#pragma once
// What the ODBC tests share: private driver-manager configuration files (the
// machine's own odbcinst.ini is never read; only the driver libraries must be
// installed), a command connected through a driver list, and short ways to
// run a statement and read what came back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_command.h"
#include "platform/core/text_convert.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf_text.h"

// The drivers of the test machine by the names the DBMS types' default
// driver lists use; relative files resolve in the driver folder. The driver
// manager is asked to keep the drivers it loads, so that a leak checker can
// name the driver a leak of its own comes from.
inline constexpr const char* kTestOdbcInst = "[PostgreSQL Unicode]\n"
                                             "Description = test entry\n"
                                             "Driver = psqlodbcw.so\n"
                                             "DontDLClose = 1\n"
                                             "\n"
                                             "[MariaDB Unicode]\n"
                                             "Driver = libmaodbc.so\n"
                                             "DontDLClose = 1\n"
                                             "\n"
                                             "[SQLite3]\n"
                                             "Driver = libsqlite3odbc.so\n"
                                             "DontDLClose = 1\n";

// Sets ODBCSYSINI and ODBCINI to private files for its life, and restores the
// variables after. The driver manager keeps the folders it first read for the
// rest of the process, so every configuration of one test process lives in
// the same folder, its files rewritten by each; Folder() is a fresh folder
// of the test's own for anything else.
class SOdbcTestConfig {
public:
    explicit SOdbcTestConfig(const std::string& odbcinst = kTestOdbcInst, const std::string& odbc_ini = "")
        : m_folder("tw_odbc_") {
        const STempFolder& shared = SharedFolder();
        WriteBytes(shared.Native("odbcinst.ini"), odbcinst);
        WriteBytes(shared.Native("odbc.ini"), "");
        WriteBytes(shared.Native("user_odbc.ini"), odbc_ini);
        m_environment.Set("ODBCSYSINI", shared.Root());
        m_environment.Set("ODBCINI", shared.Native("user_odbc.ini"));
        m_environment.Unset("ODBCINSTINI");
    }
    SOdbcTestConfig(const SOdbcTestConfig&) = delete;
    SOdbcTestConfig& operator=(const SOdbcTestConfig&) = delete;

    // The test's own folder.
    STempFolder& Folder() {
        return m_folder;
    }
    // Replaces one of the configuration files: "odbcinst.ini", "odbc.ini"
    // (the system's data sources) or "user_odbc.ini".
    void Put(const std::string& name, const std::string& text) {
        WriteBytes(SharedFolder().Native(name), text);
    }

private:
    static const STempFolder& SharedFolder() {
        static const STempFolder folder("tw_odbc_config_");
        return folder;
    }

    STempFolder m_folder;
    SScopedEnvironment m_environment;
};

// While one lives, allocations are not checked for leaks: the driver
// manager's configuration reader keeps caches it never frees, in a library
// the SQLite3 driver unloads again, where a leak report could not even name
// it.
class SThirdPartyLeaksIgnored {
public:
    SThirdPartyLeaksIgnored() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~SThirdPartyLeaksIgnored() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    SThirdPartyLeaksIgnored(const SThirdPartyLeaksIgnored&) = delete;
    SThirdPartyLeaksIgnored& operator=(const SThirdPartyLeaksIgnored&) = delete;
};

// Every message of the command, one per line, for failure output.
inline std::string MessagesOf(CDbCommand& command) {
    return U8(command.GetMessagesText());
}

// True when some message contains the text.
inline bool HasMessage(const CDbCommand& command, std::u16string_view part) {
    for (const SDbMessage& message : command.messages) {
        if (message.text.View().find(part) != std::u16string_view::npos) {
            return true;
        }
    }
    return false;
}

// Runs a statement and fetches its first result (every row) into `data_set`;
// false when either step fails.
inline bool RunQuery(CDbCommand& command, const char16_t* sql, SDBDataSet& data_set) {
    if (!command.Execute(sql, DBEXEC_KEEP_ON_ERROR)) {
        return false;
    }
    return command.Fetch(data_set, 0, 0);
}

// Runs a statement to its end, every result read and dropped; false when it
// fails.
inline bool RunStatement(CDbCommand& command, const char16_t* sql) {
    if (!command.Execute(sql, DBEXEC_KEEP_ON_ERROR)) {
        command.CloseCursor();
        return false;
    }
    SDBDataSet ignored;
    bool fetched = command.Fetch(ignored, 0, 0);
    while (fetched && command.MoreResults()) {
        fetched = command.Fetch(ignored, 0, 0);
    }
    command.CloseCursor();
    return fetched;
}

inline std::string TextAt(SDBDataSet& data_set, int row, int column) {
    return U8(data_set.GetValueText(row, column));
}
