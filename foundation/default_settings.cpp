#include "foundation/default_settings.h"

#include <cstdlib>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

#include "foundation/file.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/settings_detail.h"
#include "foundation/theme_colors.h"
#include "platform/core/process_info.h"
#include "platform/core/text_convert.h"

namespace {

using settings_detail::DefaultOptionInt;
using settings_detail::DefaultOptionString;

// Stores older than this lack the completion options 0x600.
constexpr int kCompletionOptionsVersion = 343;
constexpr int kNewCompletionOptions = 0x600;

constexpr char16_t kProgramFolderName[] = u"Tarvon";

// Writes the default of every entry of the section that the writer owns and
// the store lacks, in the schema's order.
void WriteDefaults(const char16_t* section) {
    for (const SSettingRef& entry : AllSettings()) {
        if (entry.Start() != ESettingStart::Written ||
            std::u16string_view(entry.Section()) != std::u16string_view(section)) {
            continue;
        }
        if (entry.int_setting != nullptr) {
            DefaultOptionInt(section, entry.Key(), entry.int_setting->default_value);
        } else {
            DefaultOptionString(section, entry.Key(), entry.text_setting->default_value);
        }
    }
}

bool IsSettingEmpty(const SStringSetting& setting) {
    return settings_detail::ReadOptionString(setting.section, setting.key).IsEmpty();
}

bool IsSettingMissing(const SIntSetting& setting) {
    return settings_detail::ReadOptionInt(setting.section, setting.key, -1) == -1;
}

CString EnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return CString();
    }
    CString path(Utf8ToUtf16(value));
    path.TrimRight(u'/');
    return path;
}

CString HomeFolder() {
    CString home = EnvironmentPath("HOME");
    if (home.IsEmpty()) {
        const passwd* entry = getpwuid(getuid());
        if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
            home = Utf8ToUtf16(entry->pw_dir);
            home.TrimRight(u'/');
        }
    }
    return home;
}

CString FolderBelowHome(const char* variable, const char16_t* below_home) {
    CString folder = EnvironmentPath(variable);
    if (!folder.IsEmpty()) {
        return folder;
    }
    const CString home = HomeFolder();
    return home.IsEmpty() ? CString() : home + below_home;
}

void WriteFolderOption(const SStringSetting& setting, const CString& path, bool create) {
    WriteSetting(setting, path);
    if (create) {
        CreateFolderPath(path);
    }
}

// The user's working folders. Only the registry store gets them: a portable
// installation keeps its files relative to the program.
void WriteFolderDefaults() {
    if (IsIniMode()) {
        if (IsSettingEmpty(kGeneralSpeedTypingFile)) {
            WriteSetting(kGeneralSpeedTypingFile, u"SpeedType.xml");
        }
        return;
    }

    const CString documents = GetUserDocumentsFolder();
    if (!documents.IsEmpty()) {
        const CString base = documents + u"/" + kProgramFolderName + u"/";
        if (IsSettingEmpty(kGeneralQueryFileDir)) {
            WriteFolderOption(kGeneralQueryFileDir, base + u"Scripts", /*create=*/true);
            WriteFolderOption(kGeneralResultsDir, base + u"Results", /*create=*/true);
            WriteFolderOption(kGeneralBackupDir, base + u"Backup", /*create=*/true);
        }
    }

    const CString app_data = GetLocalAppDataFolder();
    if (!app_data.IsEmpty()) {
        const CString config = app_data + u"/" + kProgramFolderName;
        if (IsSettingEmpty(kGeneralConfigDir)) {
            WriteFolderOption(kGeneralConfigDir, config, /*create=*/false);
        }
        if (IsSettingEmpty(kGeneralSpeedTypingFile)) {
            WriteFolderOption(kGeneralSpeedTypingFile, config + u"/SpeedType.xml", /*create=*/false);
        }
    }
    const CString config_dir = ReadSetting(kGeneralConfigDir);
    if (!config_dir.IsEmpty()) {
        CreateFolderPath(config_dir);
    }

    if (!documents.IsEmpty() && IsSettingEmpty(kGeneralTemplateDir)) {
        WriteFolderOption(kGeneralTemplateDir, documents + u"/" + kProgramFolderName + u"/Templates", /*create=*/true);
    }
}

bool EndsWithSeparator(const CString& path) {
    return !path.IsEmpty() && (path[path.GetLength() - 1] == u'/' || path[path.GetLength() - 1] == u'\\');
}

// The scripting dialog's folder history: the script folder as the current
// choice and first entry, then three folders below it named by server, date
// and schema. The whole list is written however long the folder is; a list
// cut at a fixed length would end in a truncated path.
void WriteScriptDirectoryDefault() {
    if (!IsSettingEmpty(kScriptingDlgScriptDirectory)) {
        return;
    }
    CString folder = ReadSetting(kGeneralQueryFileDir);
    if (folder.IsEmpty()) {
        folder = GetProgramFolder();
    }
    if (!folder.IsEmpty() && !EndsWithSeparator(folder)) {
        folder += u'/';
    }
    const CString choices = folder + u"\t" + folder + u"\t" + folder + u"$(SERVER)/$(DATE)\t" + folder +
                            u"$(SERVER)_$(DATE)\t" + folder + u"$(SERVER)/$(DATE)/$(SCHEMA)";
    WriteSetting(kScriptingDlgScriptDirectory, choices);
}

} // namespace

CString GetUserDocumentsFolder() {
    return FolderBelowHome("XDG_DOCUMENTS_DIR", u"/Documents");
}

CString GetLocalAppDataFolder() {
    return FolderBelowHome("XDG_DATA_HOME", u"/.local/share");
}

void WriteDefaultSettings() {
    // Settings that cannot be read are never replaced; one message says so
    // instead of one refused write per option.
    const std::u16string load_error = GetProfileStore()->GetLoadError();
    if (!load_error.empty()) {
        KLog(kLogError) << u"The default settings are not written: " << CString(load_error);
        return;
    }
    // One file write for the whole run, and none at all when nothing is
    // missing.
    KSettingsWriteBatch batch;

    WriteDefaults(kResultsSection);

    WriteDefaults(kSetupSection);
    const int previous_version = ReadSetting(kSetupVersion);
    if (previous_version != kSettingsVersion) {
        WriteSetting(kSetupVersion, kSettingsVersion);
    }

    WriteFolderDefaults();
    WriteDefaults(kGeneralSection);

    WriteDefaults(kEditorSection);
    if (previous_version < kCompletionOptionsVersion) {
        const int options = ReadSetting(kEditorCompletionOptions);
        WriteSetting(kEditorCompletionOptions, options | kNewCompletionOptions);
    }
    if (IsSettingMissing(kEditorAutoCompleteKeyword)) {
        WriteSetting(kEditorAutoCompleteKeyword, kEditorAutoCompleteKeyword.default_value);
        WriteSetting(kEditorAutoCompleteUser, kEditorAutoCompleteUser.default_value);
        WriteSetting(kEditorAutoCompleteSystem, kEditorAutoCompleteSystem.default_value);
    }

    if (IsSettingMissing(kThemeCurrent)) {
        WriteSetting(kThemeCurrent, kThemeCurrent.default_value);
        SaveThemeDefaults();
    }

    WriteDefaults(kServersSection);
    WriteDefaults(kScriptingSection);

    WriteScriptDirectoryDefault();
    WriteDefaults(kScriptingDlgSection);

    for (const SDbmsDefault& row : DbmsDefaults()) {
        if (row.int_setting != nullptr) {
            DefaultOptionInt(row.dbms_section, row.int_setting->key, row.number);
        } else {
            DefaultOptionString(row.dbms_section, row.text_setting->key, row.text);
        }
    }

    batch.Commit();
}
