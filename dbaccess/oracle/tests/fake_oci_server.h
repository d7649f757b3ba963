/*
 * Lets tests of the Oracle command run without a database. A test scripts statements, columns,
 * rows and failures through function pointers looked up in the fake client library, runs a real
 * command against that library, then reads back call counts, arguments and messages. The script
 * lives in the library and not in the wrapper object, so both sides see it only because they open
 * the same file. The fixture ties the two together: it checks that the fake is ready, builds the
 * command on the fake's folder, and destroys the command before asking the fake what went wrong.
 */
#pragma once
// The scripted server of the fake client library (tests/support/fake_oci/),
// reached through the same library the code under test loads, and a
// COracleCommand that loads it. Resets the fake when made and when gone.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/oracle/oracle_command.h"
#include "dbaccess/oracle/oracle_env.h"
#include "platform/core/dynamic_library.h"
#include "platform/core/text_convert.h"
#include "tests/support/fake_oci/fake_oci_control.h"

// Statement types a scripted statement reports (the client's statement-type
// numbers).
inline constexpr int kOciSelect = 1;
inline constexpr int kOciUpdate = 2;
inline constexpr int kOciCreate = 5;
inline constexpr int kOciBegin = 8;

// Thin typed front for the fake's exported functions. The forwarding methods are const because
// they change the library's state, never this object's. They call through their pointer without
// testing it, so use them only once IsReady has returned true. The int that AddStatement returns
// is the statement number the other scripting calls take.
class SFakeOciServer {
public:
    // The path is built the way COracleEnv::Load builds it from a home: folder, slash, file name.
    // If the library does not open, every pointer stays null and IsReady stays false, leaving the
    // caller to report it.
    explicit SFakeOciServer(const std::string& folder = TW_FAKE_OCI_COMMON) : m_folder(folder) {
        if (!m_library.Open(folder + "/libclntsh.so")) {
            return;
        }
        Resolve(m_reset, kFakeOciReset);
        Resolve(m_calls, kFakeOciCallCount);
        Resolve(m_argument, kFakeOciArgument);
        Resolve(m_set_status, kFakeOciSetStatus);
        Resolve(m_fail_call, kFakeOciFailCall);
        Resolve(m_add_statement, kFakeOciAddStatement);
        Resolve(m_add_column, kFakeOciAddColumn);
        Resolve(m_add_row, kFakeOciAddRow);
        Resolve(m_set_affected, kFakeOciSetAffectedRows);
        Resolve(m_add_error, kFakeOciAddError);
        Resolve(m_set_output, kFakeOciSetOutput);
        Resolve(m_block, kFakeOciBlockUntilBreak);
        Resolve(m_block_fetch, kFakeOciBlockFetchUntilBreak);
        Resolve(m_fail_fetch, kFakeOciFailFetchAt);
        Resolve(m_repeat_rows, kFakeOciRepeatRows);
        Resolve(m_wait_blocked, kFakeOciWaitUntilBlocked);
        Resolve(m_add_output_line, kFakeOciAddOutputLine);
        Resolve(m_text, kFakeOciText);
        Resolve(m_live, kFakeOciLiveHandles);
        // m_reset has to be part of this test, since it is called right below and again in the
        // destructor.
        m_ready = m_reset != nullptr && m_live != nullptr && m_text != nullptr && m_block_fetch != nullptr &&
                  m_fail_fetch != nullptr && m_repeat_rows != nullptr;
        if (m_ready) {
            m_reset();
        }
    }
    // The body runs before the members are destroyed, so m_library still exists while m_reset is
    // called through it.
    ~SFakeOciServer() {
        if (m_ready) {
            m_reset();
        }
    }

    bool IsReady() const {
        return m_ready;
    }
    // Forgets the script and what was recorded; handles stay valid.
    void Reset() const {
        m_reset();
    }
    CString Home() const {
        return CStringFromUtf8(m_folder);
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
    void FailCall(const char* entry, int status, int code, const char* text) const {
        m_fail_call(entry, status, code, text);
    }
    int AddStatement(const std::string& text, int type) const {
        return m_add_statement(text.c_str(), type);
    }
    void AddColumn(int statement, const char* name, int type, int size, int precision = 0, int scale = 0,
                   const char* type_name = nullptr) const {
        m_add_column(statement, name, type, size, precision, scale, type_name);
    }
    // An empty optional becomes a null pointer, while an empty string stays a valid pointer to "":
    // {"7", nullopt} is passed as a pointer to "7" followed by null. No count goes along, so the
    // number of values must match what the fake expects for that statement. The pointer array ends
    // with this call.
    void AddRow(int statement, const std::vector<std::optional<std::string>>& values) const {
        std::vector<const char*> pointers;
        for (const auto& value : values) {
            pointers.push_back(value ? value->c_str() : nullptr);
        }
        m_add_row(statement, pointers.data());
    }
    void SetAffectedRows(int statement, int rows) const {
        m_set_affected(statement, rows);
    }
    void AddError(int statement, int status, int code, const std::string& text) const {
        m_add_error(statement, status, code, text.c_str());
    }
    void SetOutput(int statement, const char* bind_name, const char* value) const {
        m_set_output(statement, bind_name, value);
    }
    void BlockUntilBreak(int statement) const {
        m_block(statement);
    }
    void BlockFetchUntilBreak(int statement, long long row) const {
        m_block_fetch(statement, row);
    }
    void FailFetchAt(int statement, long long row, int code, const char* text) const {
        m_fail_fetch(statement, row, code, text);
    }
    void RepeatRows(int statement, long long total) const {
        m_repeat_rows(statement, total);
    }
    bool WaitUntilBlocked(int milliseconds) const {
        return m_wait_blocked(milliseconds) != 0;
    }
    void AddOutputLine(const char* line) const {
        m_add_output_line(line);
    }
    std::string Text(const char* key) const {
        return m_text(key);
    }
    int LiveHandles() const {
        return m_live();
    }

private:
    // T is deduced as the function type from the field, so the cast follows the field's
    // declaration. Nothing checks that the exported function really has that signature; the two
    // must be kept in step by hand.
    template <typename T> void Resolve(T*& target, const char* name) {
        target = reinterpret_cast<T*>(m_library.GetSymbol(name));
    }

    std::string m_folder;
    KDynamicLibrary m_library;
    bool m_ready = false;
    FnFakeOciReset* m_reset = nullptr;
    FnFakeOciCallCount* m_calls = nullptr;
    FnFakeOciArgument* m_argument = nullptr;
    FnFakeOciSetStatus* m_set_status = nullptr;
    FnFakeOciFailCall* m_fail_call = nullptr;
    FnFakeOciAddStatement* m_add_statement = nullptr;
    FnFakeOciAddColumn* m_add_column = nullptr;
    FnFakeOciAddRow* m_add_row = nullptr;
    FnFakeOciSetAffectedRows* m_set_affected = nullptr;
    FnFakeOciAddError* m_add_error = nullptr;
    FnFakeOciSetOutput* m_set_output = nullptr;
    FnFakeOciBlockUntilBreak* m_block = nullptr;
    FnFakeOciBlockFetchUntilBreak* m_block_fetch = nullptr;
    FnFakeOciFailFetchAt* m_fail_fetch = nullptr;
    FnFakeOciRepeatRows* m_repeat_rows = nullptr;
    FnFakeOciWaitUntilBlocked* m_wait_blocked = nullptr;
    FnFakeOciAddOutputLine* m_add_output_line = nullptr;
    FnFakeOciText* m_text = nullptr;
    FnFakeOciLiveHandles* m_live = nullptr;
};

// Each test's own client environment and a command on it, connected when
// Connect is called.
class COracleCommandTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fake.IsReady());
        m_command = std::make_unique<COracleCommand>(m_env, m_fake.Home());
    }
    // The command goes first so that whatever its destructor does wrong is already in the
    // "problems" text. m_env is still alive here, so its environment handle has not been freed
    // yet.
    void TearDown() override {
        m_command.reset();
        EXPECT_EQ("", m_fake.Text("problems"));
    }

    bool Connect(const char16_t* user = u"scott", const char16_t* options = nullptr) {
        CString password(u"tiger");
        return m_command->Connect(u"orcl", nullptr, user, password, nullptr, options);
    }
    // Every message as "text|line|error", one per line.
    std::string Messages() const {
        std::string out;
        for (const SDbMessage& message : m_command->messages) {
            out += Utf16ToUtf8(message.text.View()) + "|" + std::to_string(message.line) + "|" +
                   std::to_string(message.error) + "\n";
        }
        return out;
    }

    // Declaration order matters, as members are destroyed in reverse: the environment frees its
    // handle through the client first, and only then does m_fake reset the script and let go of
    // the library.
    SFakeOciServer m_fake;
    // An own object rather than Instance(), because an environment that has loaded ignores later
    // changes of the home and would carry one test's library into the next.
    COracleEnv m_env;
    std::unique_ptr<COracleCommand> m_command;
};
