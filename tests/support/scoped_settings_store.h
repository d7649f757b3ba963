#pragma once
// SScopedSettingsStore: for the life of the object, the settings store is a
// private one in the given folder (TARVON_CONFIG_HOME for the file store, and
// TARVON_PROGRAM_DIR, where a portable Tarvon.ini would be looked for); at the
// end the two variables are as they were and the store is chosen again.

#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/settings.h"

class SScopedSettingsStore {
public:
    explicit SScopedSettingsStore(const std::string& folder)
        : m_config_home(Saved(kConfigHome)), m_program_dir(Saved(kProgramDir)) {
        setenv(kConfigHome, folder.c_str(), /*overwrite=*/1);
        setenv(kProgramDir, folder.c_str(), /*overwrite=*/1);
        ChooseSettingsStore();
    }
    ~SScopedSettingsStore() {
        Restore(kConfigHome, m_config_home);
        Restore(kProgramDir, m_program_dir);
        ChooseSettingsStore();
    }
    SScopedSettingsStore(const SScopedSettingsStore&) = delete;
    SScopedSettingsStore& operator=(const SScopedSettingsStore&) = delete;

private:
    static constexpr const char* kConfigHome = "TARVON_CONFIG_HOME";
    static constexpr const char* kProgramDir = "TARVON_PROGRAM_DIR";

    static std::optional<std::string> Saved(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), /*overwrite=*/1);
        } else {
            unsetenv(name);
        }
    }

    std::optional<std::string> m_config_home;
    std::optional<std::string> m_program_dir;
};
