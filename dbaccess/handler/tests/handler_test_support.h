#pragma once
// What the connection handler's tests share: a dialect that answers from the
// fake command, and a fixture that gives every handler a scripted command, a
// scripted user, a recording synchronous wait and a message queue as owner.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/request_wait.h"
#include "dbaccess/password_change_prompt.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/dialect_scaffold.h"
#include "foundation/lang_text.h"
#include "platform/core/message_target.h"
#include "platform/core/user_prompt.h"
#include "platform/core/window_messages.h"

inline constexpr std::int32_t kTestSessionId = 42;
inline constexpr DWORD kDispatchWaitMs = 30000; // only a guard against a hung test

// A dialect whose server round trips go straight to the command, recording
// what the handler asked of it. Written by the worker during a request, read
// by the test after the request completed.
class CTestScriptor : public CScaffoldScriptor {
public:
    const char16_t* GetDialectString(int /*index*/) override {
        return u"";
    }
    const SKeywordInfo* GetKeywordTable(int& count) override {
        count = 0;
        return nullptr;
    }
    bool HasCapability(DWORD /*capability*/) override {
        return false;
    }
    bool DetectServerVersion(CDbCommand* /*command*/, const char16_t* /*server*/, const char16_t* /*user*/,
                             std::int32_t& session_id) override {
        session_id = kTestSessionId;
        return true;
    }
    void InitSession(CDbCommand* /*command*/, std::int32_t options, const char16_t* /*plan_table*/) override {
        ExecFlags = static_cast<DWORD>(options);
        session_options.push_back(options);
    }
    void SetPlanMode(CDbCommand* /*command*/, bool off) override {
        ++(off ? plan_mode_off : plan_mode_on);
    }
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) override {
        return command->Execute(statement, 0);
    }
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override {
        if (command == nullptr) {
            return CScaffoldScriptor::SetCurrentDatabase(nullptr, name);
        }
        if (!command->Execute(CString(u"USE ") + name, DBEXEC_CLOSE)) {
            return false;
        }
        CurrentDatabase.Assign(name);
        return true;
    }
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& /*object*/, SDBDataSet& data_set, int operation,
                             DWORD flags) override {
        last_operation = operation;
        last_operation_flags = flags;
        return command->Execute(u"CATALOG", 0) && command->Fetch(data_set, 0, 0);
    }
    const SServerInfoItem* GetServerInfoItems() override {
        static const SServerInfoItem kItems[] = {{u"Users", 61}, {u"Locks", 62}, {nullptr, 0}};
        return kItems;
    }
    bool LoadObjectCache(CDbCommand* /*command*/, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& /*data_set*/, DWORD /*flags*/) override {
        loaded_database = database;
        filter_count = filters != nullptr ? static_cast<int>(filters->size()) : -1;
        // As the dialects do: the cache emptied and filled anew.
        Objects.Clear();
        SDbObject table;
        table.Set(database, database, u"orders", nullptr, OBJ_TABLE, 0);
        Objects.Insert(table);
        return true;
    }
    bool DescribeObject(CDbCommand* /*command*/, const SDbObject& object, SDBDataSet& /*data_set*/,
                        const char16_t* /*text*/) override {
        ScriptText = CString(object.name) + u"|int";
        return true;
    }
    // A CREATE part of its own for every object but "missing".
    bool GenerateDDL(CDbCommand* /*command*/, const SDbObject& object, SDBDataSet& /*data_set*/, DWORD script_flags,
                     DWORD layout_flags) override {
        last_script_flags = script_flags;
        last_layout_flags = layout_flags;
        if (CString(object.name) == u"missing") {
            return false;
        }
        ScriptText += CString(u"CREATE TABLE ") + object.name;
        return true;
    }
    bool ChangePassword(CDbCommand* command, const char16_t* /*user*/, CString& password, int /*reserved*/) override {
        CString new_password;
        if (!PromptPasswordChange(*command, password, new_password, 0)) {
            return false;
        }
        password = new_password;
        return true;
    }

    std::vector<std::int32_t> session_options;
    int plan_mode_on = 0;
    int plan_mode_off = 0;
    int last_operation = 0;
    DWORD last_operation_flags = 0;
    DWORD last_script_flags = 0;
    DWORD last_layout_flags = 0;
    CString loaded_database;
    int filter_count = -2;
};

// Records every synchronous wait, then waits plainly.
class KRecordingWait : public ISyncRequestWait {
public:
    void WaitForRequest(const KRequestCompletion& completion, int request_code) override {
        codes.push_back(request_code);
        completion.Wait(INFINITE);
    }
    std::vector<int> codes; // the test thread is the only sender
};

class HandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadBuiltInLanguageText();
    }

    void SetUp() override {
        SetDialectFactoryForTesting([](DBMS_TYPE) { return std::make_unique<CTestScriptor>(); });
        SetSyncRequestWait(m_wait);
    }
    void TearDown() override {
        SetSyncRequestWait(nullptr);
        SetDialectFactoryForTesting({});
    }

    // Scripts every command the handler makes from now on.
    void Script(std::function<void(CFakeDbCommand&)> script) {
        m_script = std::move(script);
    }

    bool ConnectHandler(KConnectionHandler& handler, const char16_t* server = u"Sales (127.0.0.1:5432)",
                        const char16_t* password = u"tiger") {
        handler.SetOwnerWindow(m_owner.GetHwnd());
        return handler.Connect(DBMS_POSTGRESQL, server, u"sales", u"scott", password, u"", /*start_thread=*/true,
                               /*production=*/false);
    }

    CFakeDbCommand& Fake() {
        return *m_factory.GetLast();
    }
    CTestScriptor& Dialect(KConnectionHandler& handler) {
        return *dynamic_cast<CTestScriptor*>(handler.GetDialect());
    }

    // Runs the owner's queue until the completion of `handler` arrives.
    ::testing::AssertionResult AwaitCompletion(const KConnectionHandler& handler) {
        if (!m_owner.DispatchUntil(WM_DB_REQUEST_DONE, kDispatchWaitMs)) {
            return ::testing::AssertionFailure() << "no completion message";
        }
        const SMessageRecord last = m_owner.GetReceived().back();
        if (last.wParam != 0 || last.lParam != reinterpret_cast<LPARAM>(&handler)) {
            return ::testing::AssertionFailure() << "completion with the wrong wParam or lParam";
        }
        return ::testing::AssertionSuccess();
    }

    int CompletionsReceived() const {
        int count = 0;
        for (const SMessageRecord& record : m_owner.GetReceived()) {
            count += record.message == WM_DB_REQUEST_DONE ? 1 : 0;
        }
        return count;
    }

    std::shared_ptr<KScriptedUserPrompt> m_prompt = std::make_shared<KScriptedUserPrompt>();
    KUserPromptScope m_prompt_scope{m_prompt};
    std::shared_ptr<KRecordingWait> m_wait = std::make_shared<KRecordingWait>();
    KMessageQueueTarget m_owner;
    std::function<void(CFakeDbCommand&)> m_script;
    KFakeDbCommandFactory m_factory{[this](CFakeDbCommand& command) {
        if (m_script) {
            m_script(command);
        }
    }};
};

// A result of `count` rows of one int column.
inline SFakeResponse FakeCountedRows(const char16_t* text, int count) {
    std::vector<std::vector<SFakeValue>> rows;
    rows.reserve(count);
    for (int row_idx = 0; row_idx < count; ++row_idx) {
        rows.push_back({row_idx});
    }
    return FakeRows(text, {{u"n", DSV_INT}}, std::move(rows));
}
