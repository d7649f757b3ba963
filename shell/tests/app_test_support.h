#pragma once
// What the application's tests share: a fixture that points every place the
// program reads or writes into a fresh temporary folder (SSettingsSandbox),
// and replaces the login dialog with a counter that answers "cancelled".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dbaccess/handler/connection_requests.h"
#include "foundation/settings.h"
#include "shell/tarvon_doc.h"
#include "tests/support/scoped_services.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

// Connection workers of this process right now: the threads that carry
// their name (other threads, of Qt or of a sanitizer, come and go as they
// please).
inline int CountConnectionWorkers() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == kConnectionThreadName ? 1 : 0;
    }
    return count;
}

class CAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        m_sandbox.emplace(m_folder.Root());
        CTarvonDoc::SetLoginConnectForTesting([this](KConnectionHandler&, DBMS_TYPE, const char16_t*, UINT, QWidget*) {
            ++m_login_count;
            return false;
        });
    }
    void TearDown() override {
        CTarvonDoc::SetLoginConnectForTesting(nullptr);
        m_sandbox.reset();
    }

    SScopedServices m_services; // what the application installs, for tests without one
    STempFolder m_folder{"tw_app_"};
    std::optional<SSettingsSandbox> m_sandbox;
    int m_login_count = 0;
    int m_argc = 1;
    char m_arg0[8] = "tarvon";
    char* m_argv[2] = {m_arg0, nullptr};
};
