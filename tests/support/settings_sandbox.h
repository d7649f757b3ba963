#pragma once
// SSettingsSandbox: for the life of the object, every place the program reads
// or writes lies in a private folder, and the settings store is chosen there:
//
//   program/    TARVON_PROGRAM_DIR  where a portable Tarvon.ini is looked for
//   config/     TARVON_CONFIG_HOME  the file store (settings.txt)
//   home/       HOME                what the program finds below the home
//   documents/  XDG_DOCUMENTS_DIR   where scripts are opened and saved
//   data/       XDG_DATA_HOME       the program's local data
//   runtime/    XDG_RUNTIME_DIR     the single-instance channels (mode 0700)
//
// At the end every variable is as it was and the store is chosen again.
// Qt-free and without GoogleTest, so any test binary or bench can use it.

#include <cassert>
#include <filesystem>
#include <string>
#include <utility>

#include "foundation/settings.h"
#include "tests/support/scoped_environment.h"

class SSettingsSandbox {
public:
    // The root must exist or be creatable; the sub-folders are made in it.
    explicit SSettingsSandbox(const std::string& root) : m_root(root) {
        assert(!root.empty() && "the settings sandbox needs a folder (did the temporary folder fail?)");
        for (const auto& [variable, folder] : kFolders) {
            std::filesystem::create_directories(Folder(folder));
            m_environment.Set(variable, Folder(folder));
        }
        std::filesystem::permissions(Folder("runtime"), std::filesystem::perms::owner_all);
        ChooseSettingsStore();
    }
    ~SSettingsSandbox() {
        m_environment.Restore();
        ChooseSettingsStore();
    }
    SSettingsSandbox(const SSettingsSandbox&) = delete;
    SSettingsSandbox& operator=(const SSettingsSandbox&) = delete;

    std::string ProgramDir() const {
        return Folder("program");
    }
    std::string ConfigHome() const {
        return Folder("config");
    }
    std::string HomeDir() const {
        return Folder("home");
    }
    std::string DocumentsDir() const {
        return Folder("documents");
    }
    std::string DataHome() const {
        return Folder("data");
    }
    std::string RuntimeDir() const {
        return Folder("runtime");
    }
    // Further variables a test changes for the sandbox's life, restored with
    // the sandbox's own.
    SScopedEnvironment& Environment() {
        return m_environment;
    }

private:
    static constexpr std::pair<const char*, const char*> kFolders[] = {
        {"TARVON_PROGRAM_DIR", "program"},  {"TARVON_CONFIG_HOME", "config"}, {"HOME", "home"},
        {"XDG_DOCUMENTS_DIR", "documents"}, {"XDG_DATA_HOME", "data"},        {"XDG_RUNTIME_DIR", "runtime"},
    };

    std::string Folder(const char* name) const {
        return (std::filesystem::path(m_root) / name).string();
    }

    std::string m_root;
    SScopedEnvironment m_environment;
};
