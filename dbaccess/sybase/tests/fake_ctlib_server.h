/*
 * Lets a test hand a scripted server to the fake library, run the real command against it and read
 * back what the fake recorded. SFakeCtlib opens the library file and forwards each call to a
 * control entry found in it by name. CSybaseFakeTestBase puts a client and a command beside it,
 * and FakeCtCell turns stored cells into text to compare. Script, delays and counters live inside
 * the library, so the control object and the client must open the same file. A test sets its
 * script before it runs the statement, and the teardown looks for leaks after command and client
 * are gone.
 */
#pragma once
// The scripted server of the fake Open Client libraries
// (tests/support/fake_ctlib/), reached through the same library file the
// code under test loads, and a SybOC_Connection on a client of its own that
// loads the fake from its folder. Resets the fake when made and when gone.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/sybase/sybase_client.h"
#include "dbaccess/sybase/sybase_command.h"
#include "platform/core/dynamic_library.h"
#include "platform/core/text_convert.h"
#include "tests/support/fake_ctlib/fake_ctlib_control.h"

#if !defined(TW_FAKE_CTLIB_NEW) || !defined(TW_FAKE_CTLIB_OLD)
#error "TW_FAKE_CTLIB_NEW and TW_FAKE_CTLIB_OLD name the fake's folders; dbaccess/sybase/CMakeLists.txt defines them"
#endif

// The library folders of the two builds: the newer pair, and the older
// single library.
inline std::string FakeCtlibNewFolder() {
    // The macro has to be a string literal: the compiler joins it with "/lib" before std::string
    // sees it.
    return TW_FAKE_CTLIB_NEW "/lib";
}
inline std::string FakeCtlibOldFolder() {
    return TW_FAKE_CTLIB_OLD "/lib";
}

class SFakeCtlib {
public:
    // Folder and file belong together: the older folder is opened with "libct.so.4" in place of
    // the default name.
    explicit SFakeCtlib(const std::string& folder = FakeCtlibNewFolder(), const char* file = "libsybct64.so")
        : m_folder(folder) {
        // A constructor cannot fail a test, so a library that does not open just leaves m_ready
        // false; the fixture asks IsReady before it goes on.
        if (!m_library.Open(folder + "/" + file)) {
            return;
        }
        Resolve(m_reset, kFakeCtReset);
        Resolve(m_calls, kFakeCtCallCount);
        Resolve(m_argument, kFakeCtArgument);
        Resolve(m_set_status, kFakeCtSetStatus);
        Resolve(m_clear_status, kFakeCtClearStatus);
        Resolve(m_script, kFakeCtScript);
        Resolve(m_accept, kFakeCtAcceptVersions);
        Resolve(m_delay, kFakeCtSetDelay);
        Resolve(m_login_message, kFakeCtAddLoginMessage);
        Resolve(m_client_message, kFakeCtAddClientMessage);
        Resolve(m_directory_object, kFakeCtAddDirectoryObject);
        Resolve(m_directory_server, kFakeCtAddDirectoryServer);
        Resolve(m_repeat, kFakeCtRepeatRows);
        Resolve(m_quiet, kFakeCtSetQuiet);
        Resolve(m_external, kFakeCtSetExternalConfig);
        Resolve(m_running, kFakeCtWaitUntilRunning);
        Resolve(m_text, kFakeCtText);
        Resolve(m_live, kFakeCtLiveHandles);
        // All or nothing: one entry not found makes the object unready. An entry added above has
        // to be added here too, because the forwarding methods call their pointers without a
        // check.
        m_ready = m_reset != nullptr && m_calls != nullptr && m_argument != nullptr && m_set_status != nullptr &&
                  m_clear_status != nullptr && m_script != nullptr && m_accept != nullptr && m_delay != nullptr &&
                  m_login_message != nullptr && m_client_message != nullptr && m_directory_object != nullptr &&
                  m_directory_server != nullptr && m_repeat != nullptr && m_quiet != nullptr && m_external != nullptr &&
                  m_running != nullptr && m_text != nullptr && m_live != nullptr;
        if (m_ready) {
            m_reset();
        }
    }
    // The body runs before the members are destroyed, so the library is still open when its reset
    // entry is called.
    ~SFakeCtlib() {
        if (m_ready) {
            m_reset();
        }
    }
    // A copy going out of scope would reset the fake under the object still in use.
    SFakeCtlib(const SFakeCtlib&) = delete;
    SFakeCtlib& operator=(const SFakeCtlib&) = delete;

    bool IsReady() const {
        return m_ready;
    }
    const std::string& Folder() const {
        return m_folder;
    }
    void Reset() const {
        m_reset();
    }
    int Calls(const char* entry) const {
        return m_calls(entry);
    }
    long long Argument(const char* entry, int index) const {
        return m_argument(entry, index);
    }
    void SetStatus(const char* entry, int status) const {
        m_set_status(entry, status);
    }
    void ClearStatus(const char* entry) const {
        m_clear_status(entry);
    }
    // The parser's complaint, "" when the fixture text is good.
    std::string Script(const std::string& fixture) const {
        return m_script(fixture.c_str());
    }
    // Takes version numbers with commas between them, such as "12501,12500".
    void AcceptVersions(const char* versions) const {
        m_accept(versions);
    }
    // Holds for every later call of that entry until it is set again; 0 takes the delay away.
    void SetDelay(const char* entry, int milliseconds) const {
        m_delay(entry, milliseconds);
    }
    void AddLoginMessage(int number, int severity, const char* text) const {
        m_login_message(number, severity, text);
    }
    void AddClientMessage(const char* entry, int number, int severity, const char* text) const {
        m_client_message(entry, number, severity, text);
    }
    void AddDirectoryObject(const char* attributes) const {
        m_directory_object(attributes);
    }
    void AddDirectoryServer(const char* name) const {
        m_directory_server(name);
    }
    // `total` counts the rows in all, not the rounds: three scripted rows with a total of 2500
    // give 2500 rows, repeated in turn.
    void RepeatRows(const std::string& statement, long long total) const {
        m_repeat(statement.c_str(), total);
    }
    void SetExternalConfig(int mode) const {
        m_external(mode);
    }
    void SetQuiet(bool quiet) const {
        m_quiet(quiet ? 1 : 0);
    }
    // Called before a cancel, so that the cancel meets a statement that has really started.
    bool WaitUntilRunning(int milliseconds) const {
        return m_running(milliseconds) != 0;
    }
    std::string Text(const char* key) const {
        return m_text(key);
    }
    int LiveHandles() const {
        return m_live();
    }

private:
    // T comes from the member's own type, so the cast follows the declaration by itself. Nothing
    // checks that `name` belongs to that type: a mixed-up pair compiles.
    template <typename T> void Resolve(T*& target, const char* name) {
        target = reinterpret_cast<T*>(m_library.GetSymbol(name));
    }

    std::string m_folder;
    // The pointers below lead into this library and are good only while it stays open.
    KDynamicLibrary m_library;
    bool m_ready = false;
    FnFakeCtReset* m_reset = nullptr;
    FnFakeCtCallCount* m_calls = nullptr;
    FnFakeCtArgument* m_argument = nullptr;
    FnFakeCtSetStatus* m_set_status = nullptr;
    FnFakeCtClearStatus* m_clear_status = nullptr;
    FnFakeCtScript* m_script = nullptr;
    FnFakeCtAcceptVersions* m_accept = nullptr;
    FnFakeCtSetDelay* m_delay = nullptr;
    FnFakeCtAddLoginMessage* m_login_message = nullptr;
    FnFakeCtAddClientMessage* m_client_message = nullptr;
    FnFakeCtAddDirectoryObject* m_directory_object = nullptr;
    FnFakeCtAddDirectoryServer* m_directory_server = nullptr;
    FnFakeCtRepeatRows* m_repeat = nullptr;
    FnFakeCtSetQuiet* m_quiet = nullptr;
    FnFakeCtSetExternalConfig* m_external = nullptr;
    FnFakeCtWaitUntilRunning* m_running = nullptr;
    FnFakeCtText* m_text = nullptr;
    FnFakeCtLiveHandles* m_live = nullptr;
};

// A cell of a data set as text: NULL, numbers in decimal, dates as
// "YYYY-MM-DD HH:MM:SS.micros", bytes in hex, texts as they are (UTF-8).
inline std::string FakeCtCell(const SDBDataSet& set, int row, int column) {
    // Asked before any getter. A text value that reads NULL gives the same string, so a test that
    // has to tell them apart must ask IsNull itself.
    if (set.IsNull(row, column)) {
        return "NULL";
    }
    switch (set.GetColumnType(column)) {
    case DSV_INT:
        return std::to_string(set.GetInt(row, column));
    case DSV_INT64:
        return std::to_string(set.GetInt64(row, column));
    case DSV_DOUBLE: {
        char text[64];
        // 17 significant digits tell any two doubles apart, while short values stay short: 0.5
        // gives "0.5" and -2.5e20 gives "-2.5e+20".
        std::snprintf(text, sizeof text, "%.17g", set.GetDouble(row, column));
        return text;
    }
    case DSV_DATETIME: {
        const SDateTime value = set.GetDateTime(row, column);
        char text[64];
        // A time without a date has zeros in the date part, so 23:59:59.5 gives "0000-00-00
        // 23:59:59.500000".
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%06u", value.Year(), value.Month(), value.Day(),
                      value.Hour(), value.Minute(), value.Second(), value.Microsecond());
        return text;
    }
    case DSV_BINARY: {
        int count = 0;
        // GetBinary sets `count`; a value of no bytes leaves the bare "0x", which differs from
        // NULL.
        const BYTE* bytes = set.GetBinary(row, column, count);
        std::string out = "0x";
        char digits[3];
        for (int i = 0; i < count; ++i) {
            std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
            out += digits;
        }
        return out;
    }
    default:
        return Utf16ToUtf8(std::u16string_view(set.GetText(row, column)));
    }
}

// Each test's own client, loading the fake from its folder and nowhere
// else, and a command on it, connected when Connect is called.
class CSybaseFakeTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fake.IsReady()) << "the fake does not load from " << m_fake.Folder();
        MakeCommand(DBMS_SYBASE_ASE);
    }
    void TearDown() override {
        // The command holds a reference to the client and has to go first. The handle count below
        // can be zero only after both have let go of theirs.
        m_command.reset();
        m_client.reset();
        EXPECT_EQ("", m_fake.Text("problems"));
        EXPECT_EQ(0, m_fake.LiveHandles());
    }

    void MakeCommand(DBMS_TYPE type, const std::string& folder = FakeCtlibNewFolder()) {
        // The old command goes before its client is replaced, since it refers to that client.
        m_command.reset();
        m_client = std::make_unique<CSybaseClient>(std::vector<CString>{CStringFromUtf8(folder)}, false);
        m_command = std::make_unique<SybOC_Connection>(*m_client, type);
    }

    // The password is a member because the command takes it by non-const reference.
    bool Connect(const char16_t* server = u"FAKE", const char16_t* database = nullptr,
                 const char16_t* options = nullptr, const char16_t* application = nullptr) {
        return m_command->Connect(server, database, u"sa", m_password, application, options);
    }
    // Execute and fetch the first result.
    bool Query(const char16_t* text, SDBDataSet& set, int row_limit = 0) {
        // A failed Execute ends the query without a fetch; a row limit of 0 reads every row.
        return m_command->Execute(text, 0) && m_command->Fetch(set, row_limit, 0);
    }
    // Every message as "text|line|error", one a line.
    std::string Messages() const {
        std::string out;
        for (const SDbMessage& message : m_command->messages) {
            out += Utf16ToUtf8(message.text.View()) + "|" + std::to_string(message.line) + "|" +
                   std::to_string(message.error) + "\n";
        }
        return out;
    }

    // Declared first and so destroyed last, after the client and the command that call into the
    // library.
    SFakeCtlib m_fake;
    std::unique_ptr<CSybaseClient> m_client;
    std::unique_ptr<SybOC_Connection> m_command;
    CString m_password{u"secret"};
};
