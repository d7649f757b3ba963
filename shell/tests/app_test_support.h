#pragma once
// What the application's tests share: a fixture that points every place the
// program reads or writes (settings store, documents, local data, the folder
// searched for "Tarvon.ini") into a fresh temporary folder, and replaces the
// login dialog with a counter that answers "cancelled".

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/handler/connection_requests.h"
#include "foundation/settings.h"
#include "shell/tarvon_doc.h"
#include "tests/support/scoped_services.h"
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
        for (const char* sub : {"config", "docs", "data", "program"}) {
            std::filesystem::create_directories(m_folder.Native(sub));
        }
        SetVariable("TARVON_CONFIG_HOME", m_folder.Native("config"));
        SetVariable("XDG_DOCUMENTS_DIR", m_folder.Native("docs"));
        SetVariable("XDG_DATA_HOME", m_folder.Native("data"));
        SetVariable("TARVON_PROGRAM_DIR", m_folder.Native("program"));
        ChooseSettingsStore();
        CTarvonDoc::SetLoginConnectForTesting([this](KConnectionHandler&, DBMS_TYPE, const char16_t*, UINT, QWidget*) {
            ++m_login_count;
            return false;
        });
    }
    void TearDown() override {
        CTarvonDoc::SetLoginConnectForTesting(nullptr);
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
        ChooseSettingsStore();
    }

    void SetVariable(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }

    SScopedServices m_services; // what the application installs, for tests without one
    STempFolder m_folder{"tw_app_"};
    int m_login_count = 0;
    int m_argc = 1;
    char m_arg0[8] = "tarvon";
    char* m_argv[2] = {m_arg0, nullptr};

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
