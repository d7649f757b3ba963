#pragma once
// A private world for tests that start the program's settings: the program
// folder (where "Tarvon.ini" is looked for), the configuration folder, the
// home, documents and data folders all lie in one temporary folder, and the
// environment is put back afterwards.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "tests/support/temp_folder.h"

class SettingsSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        for (const char* folder : {"program", "config", "home", "documents", "data"}) {
            std::filesystem::create_directories(m_folder.Native(folder));
        }
        SetVariable("TARVON_PROGRAM_DIR", m_folder.Native("program"));
        SetVariable("TARVON_CONFIG_HOME", m_folder.Native("config"));
        SetVariable("HOME", m_folder.Native("home"));
        SetVariable("XDG_DOCUMENTS_DIR", m_folder.Native("documents"));
        SetVariable("XDG_DATA_HOME", m_folder.Native("data"));
    }
    void TearDown() override {
        for (auto& [name, value] : m_saved) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

    // Starts afresh on the INI store or on the registry store, both empty,
    // with no folders of an earlier start left behind.
    void StartEmpty(bool ini) {
        for (const char* folder : {"documents", "data"}) {
            std::filesystem::remove_all(m_folder.Native(folder));
            std::filesystem::create_directories(m_folder.Native(folder));
        }
        std::filesystem::remove(m_folder.Native("config/settings.txt"));
        std::filesystem::remove(m_folder.Native("program/Tarvon.ini"));
        if (ini) {
            WriteBytes(m_folder.Native("program/Tarvon.ini"), "");
        }
        ChooseSettingsStore();
        ASSERT_EQ(IsIniMode(), ini);
    }
    // A new start on the store as it is on disk.
    void Restart() {
        ChooseSettingsStore();
    }
    std::string StorePath() const {
        return IsIniMode() ? m_folder.Native("program/Tarvon.ini") : m_folder.Native("config/settings.txt");
    }

    STempFolder m_folder;

private:
    void SetVariable(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
