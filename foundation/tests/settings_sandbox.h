#pragma once
// A fixture for tests that start the program's settings: SSettingsSandbox
// (its folders named as there: program, config, home, documents, data) in a
// temporary folder for each test, and fresh starts on either store.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

class SettingsSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        m_sandbox.emplace(m_folder.Root());
    }
    void TearDown() override {
        m_sandbox.reset();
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
    std::optional<SSettingsSandbox> m_sandbox;
};
