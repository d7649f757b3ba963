#include "foundation/settings.h"

#include <cassert>
#include <cstdlib>
#include <mutex>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/log.h"
#include "foundation/settings_detail.h"
#include "foundation/shared_string_pool.h"
#include "platform/core/file_names.h"
#include "platform/core/number_text.h"
#include "platform/core/process_info.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

// The chosen store lives in one process-wide state object that is replaced
// whole when the store is chosen again; each call takes its own reference,
// so a reader on another thread finishes with the store it started with.

struct SRegKeyHandle {
    std::shared_ptr<KSettingsStore> store; // null for a predefined root
    std::u16string path;                   // section path below the store's root
    int root_id = 0;                       // the predefined roots only
};

namespace {

constexpr char16_t kUnnamedIniEntry[] = u"@";
constexpr char16_t kOptionsPrefix[] = u"Options\\";
constexpr char16_t kMainSection[] = u"Main";
constexpr char16_t kWindowsPrefix[] = u"Windows\\";
constexpr char16_t kLastServerTypeKey[] = u"LastServerType";

SRegKeyHandle g_classes_root{nullptr, {}, 1};
SRegKeyHandle g_current_user{nullptr, {}, 2};
SRegKeyHandle g_local_machine{nullptr, {}, 3};

struct SSettingsState {
    bool ini_mode = false;
    std::shared_ptr<KSettingsStore> profile;
    std::shared_ptr<KSettingsStore> registry; // in INI mode made on first use
};

std::mutex g_state_lock;
std::shared_ptr<SSettingsState> g_state;

thread_local std::u16string t_last_error;

std::u16string EnvironmentFolder(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? Utf8ToUtf16(value) : std::u16string();
}

std::u16string WithSlash(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'/') {
        folder += u'/';
    }
    return folder;
}

std::u16string HomeFolder() {
    std::u16string home = EnvironmentFolder("HOME");
    if (!home.empty()) {
        return home;
    }
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? Utf8ToUtf16(entry->pw_dir) : std::u16string();
}

void LogWarning(std::u16string_view message) {
    KLog(kLogWarning) << CString(message);
}

std::shared_ptr<KSettingsStore> MakeRegistryStore() {
    const std::u16string path = GetSettingsConfigFolder().ToStdString() + KSettingsStore::kRegistryFileName;
    return std::make_shared<KSettingsStore>(KSettingsStore::EKind::Registry, path, LogWarning);
}

std::shared_ptr<SSettingsState> ChooseState() {
    auto state = std::make_shared<SSettingsState>();
    const std::u16string wanted = GetSettingsProgramFolder().ToStdString() + kSettingsIniFileName;
    const std::string found = ResolvePathCase(ToFileSystemPath(wanted));
    struct stat info {};
    if (::stat(found.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        state->ini_mode = true;
        state->profile = std::make_shared<KSettingsStore>(KSettingsStore::EKind::Ini, Utf8ToUtf16(found), LogWarning);
        return state;
    }
    state->profile = MakeRegistryStore();
    state->registry = state->profile;
    return state;
}

std::shared_ptr<SSettingsState> CurrentState() {
    std::lock_guard lock(g_state_lock);
    if (!g_state) {
        g_state = ChooseState();
    }
    return g_state;
}

std::u16string_view View(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// The store's name for a key: in the INI store the unnamed value is "@".
std::u16string_view EntryName(const SSettingsState& state, const char16_t* key) {
    const std::u16string_view name = View(key);
    return name.empty() && state.ini_mode ? std::u16string_view(kUnnamedIniEntry) : name;
}

bool ReportWrite(bool written, const std::u16string& error) {
    if (written) {
        t_last_error.clear();
        return true;
    }
    t_last_error = error;
    KLog(kLogError) << u"Failed to save settings: " << CString(error);
    return false;
}

bool WriteValue(const char16_t* section, const char16_t* key, const SSettingsValue& value) {
    const auto state = CurrentState();
    std::u16string error;
    return ReportWrite(state->profile->SetValue(View(section), EntryName(*state, key), value, &error), error);
}

std::u16string OptionSection(const char16_t* section) {
    return kOptionsPrefix + std::u16string(View(section));
}

std::u16string OptionStringSection(const char16_t* section) {
    return section == nullptr ? std::u16string(kMainSection) : OptionSection(section);
}

// The integer a stored value stands for, if any.
std::optional<int> IntOf(const SSettingsValue& value) {
    if (value.type == ESettingsValueType::Dword) {
        return static_cast<int>(value.number);
    }
    if (value.type != ESettingsValueType::String) {
        return std::nullopt;
    }
    std::size_t consumed = 0;
    const std::int64_t number = ParseLeadingInt64(value.text, &consumed);
    if (consumed == 0) {
        return std::nullopt;
    }
    // Keeps the low 32 bits, so a DWORD kept as unsigned text reads back as
    // the same bits.
    return static_cast<int>(static_cast<std::uint32_t>(number));
}

CString TextOf(const std::optional<SSettingsValue>& value) {
    if (!value) {
        return CString();
    }
    if (value->type == ESettingsValueType::Dword) {
        return CString(IntToString(static_cast<int>(value->number)));
    }
    return value->type == ESettingsValueType::String ? CString(value->text) : CString();
}

// Splits a backslash path below HKEY_CURRENT_USER into the part naming the
// store's root and the section path after it; false when the path lies
// outside "Software\Tarvon".
bool SectionBelowRoot(std::u16string_view path, std::u16string& section) {
    std::u16string_view rest = path;
    for (const std::u16string_view part : {std::u16string_view(u"Software"), std::u16string_view(u"Tarvon")}) {
        while (rest.starts_with(u'\\')) {
            rest.remove_prefix(1);
        }
        const std::size_t end = std::min(rest.find(u'\\'), rest.size());
        if (!EqualsNoCaseView(rest.substr(0, end), part)) {
            return false;
        }
        rest.remove_prefix(end);
    }
    section = rest;
    return true;
}

// The store and section a root handle and a path address; false when they
// address nothing that exists on this platform.
bool Resolve(HKEY root, const char16_t* path, std::shared_ptr<KSettingsStore>& store, std::u16string& section) {
    if (root == nullptr) {
        return false;
    }
    if (root->store) {
        store = root->store;
        section = root->path + u"\\" + std::u16string(View(path));
        return true;
    }
    if (root != HKEY_CURRENT_USER || !SectionBelowRoot(View(path), section)) {
        return false;
    }
    store = GetRegistryStore();
    return true;
}

} // namespace

const HKEY HKEY_CLASSES_ROOT = &g_classes_root;
const HKEY HKEY_CURRENT_USER = &g_current_user;
const HKEY HKEY_LOCAL_MACHINE = &g_local_machine;

// ---- The store choice --------------------------------------------------------

CString GetSettingsProgramFolder() {
    std::u16string folder = EnvironmentFolder("TARVON_PROGRAM_DIR");
    if (folder.empty()) {
        folder = GetProgramFolder();
    }
    return CString(WithSlash(std::move(folder)));
}

CString GetSettingsConfigFolder() {
    const std::u16string own = EnvironmentFolder("TARVON_CONFIG_HOME");
    if (!own.empty()) {
        return CString(WithSlash(own));
    }
    const std::u16string xdg = EnvironmentFolder("XDG_CONFIG_HOME");
    if (xdg.starts_with(u'/')) {
        return CString(WithSlash(xdg) + u"Tarvon/");
    }
    return CString(WithSlash(HomeFolder()) + u".config/Tarvon/");
}

void ChooseSettingsStore() {
    auto state = ChooseState();
    std::lock_guard lock(g_state_lock);
    g_state = std::move(state);
}

bool IsIniMode() {
    return CurrentState()->ini_mode;
}

std::shared_ptr<KSettingsStore> GetProfileStore() {
    return CurrentState()->profile;
}

std::shared_ptr<KSettingsStore> GetRegistryStore() {
    const auto state = CurrentState();
    std::lock_guard lock(g_state_lock);
    if (!state->registry) {
        state->registry = MakeRegistryStore();
    }
    return state->registry;
}

CString GetLastSettingsError() {
    return CString(t_last_error);
}

KSettingsWriteBatch::KSettingsWriteBatch() : m_store(GetProfileStore()) {
    m_store->BeginBatch();
}

KSettingsWriteBatch::~KSettingsWriteBatch() {
    Commit();
}

bool KSettingsWriteBatch::Commit() {
    if (!m_store) {
        return true;
    }
    std::u16string error;
    const bool saved = m_store->EndBatch(&error);
    m_store.reset();
    return ReportWrite(saved, error);
}

// ---- Raw profile functions ---------------------------------------------------

int ReadProfileInt(const char16_t* section, const char16_t* key, int default_value) {
    const auto state = CurrentState();
    const auto value = state->profile->GetValue(View(section), EntryName(*state, key));
    if (!value) {
        return default_value;
    }
    return IntOf(*value).value_or(default_value);
}

bool WriteProfileInt(const char16_t* section, const char16_t* key, int value) {
    return WriteValue(section, key, SSettingsValue::Dword(static_cast<DWORD>(value)));
}

CString ReadProfileString(const char16_t* section, const char16_t* key) {
    const auto state = CurrentState();
    return TextOf(state->profile->GetValue(View(section), EntryName(*state, key)));
}

bool WriteProfileValue(const char16_t* section, const char16_t* key, const char16_t* text) {
    return WriteValue(section, key, SSettingsValue::String(View(text)));
}

bool DeleteProfileValue(const char16_t* section, const char16_t* key) {
    if (IsIniMode()) {
        return WriteProfileValue(section, key, u"");
    }
    KRegKey reg_key;
    const std::u16string path = kSettingsRegistryPath + std::u16string(u"\\") + std::u16string(View(section));
    if (!reg_key.Create(HKEY_CURRENT_USER, path.c_str())) {
        return false;
    }
    return reg_key.DeleteValue(key);
}

bool ListProfileValueNames(const char16_t* section, KArray<const char16_t*>& names) {
    names.RemoveAll();
    const auto state = CurrentState();
    if (!state->ini_mode) {
        CreateProfileSection(section);
    }
    for (const std::u16string& name : state->profile->ListValueNames(View(section))) {
        if (state->ini_mode && name.starts_with(u'@')) {
            continue;
        }
        names.Add(InternString(name.c_str()));
    }
    return true;
}

void CreateProfileSection(const char16_t* section) {
    const auto state = CurrentState();
    if (state->ini_mode) {
        return;
    }
    std::u16string error;
    ReportWrite(state->profile->CreateSection(View(section), &error), error);
}

bool ReadLastServerType(int& server_type) {
    server_type = ReadProfileInt(kMainSection, kLastServerTypeKey, -1);
    return server_type != -1;
}

void WriteLastServerType(const char16_t* section, int server_type) {
    WriteProfileInt(section, kLastServerTypeKey, server_type);
}

// ---- Option functions --------------------------------------------------------

namespace settings_detail {

int ReadOptionInt(const char16_t* section, const char16_t* key, int default_value) {
    return ReadProfileInt(OptionSection(section).c_str(), key, default_value);
}

bool WriteOptionInt(const char16_t* section, const char16_t* key, int value) {
    return WriteProfileInt(OptionSection(section).c_str(), key, value);
}

CString ReadOptionString(const char16_t* section, const char16_t* key) {
    return ReadProfileString(OptionStringSection(section).c_str(), key);
}

bool WriteOptionString(const char16_t* section, const char16_t* key, const char16_t* text) {
    return WriteProfileValue(OptionStringSection(section).c_str(), key, text);
}

void DefaultOptionInt(const char16_t* section, const char16_t* key, int value) {
    if (ReadOptionInt(section, key, -1) == -1) {
        WriteOptionInt(section, key, value);
    }
}

void DefaultOptionString(const char16_t* section, const char16_t* key, const char16_t* text) {
    if (ReadOptionString(section, key).IsEmpty()) {
        WriteOptionString(section, key, text);
    }
}

} // namespace settings_detail

// ---- Options of the schema ---------------------------------------------------

int ReadSetting(const SIntSetting& setting) {
    return settings_detail::ReadOptionInt(setting.section, setting.key, setting.default_value);
}

CString ReadSetting(const SStringSetting& setting) {
    const auto state = CurrentState();
    const std::u16string section = OptionStringSection(setting.section);
    const auto value = state->profile->GetValue(section, EntryName(*state, setting.key));
    return value ? TextOf(value) : CString(setting.default_value);
}

bool WriteSetting(const SIntSetting& setting, int value) {
    return settings_detail::WriteOptionInt(setting.section, setting.key, value);
}

bool WriteSetting(const SStringSetting& setting, const char16_t* text) {
    return settings_detail::WriteOptionString(setting.section, setting.key, text);
}

namespace {

std::u16string NumberedKey(const SNumberedStringSetting& setting, int index) {
    assert(index >= 0 && index < setting.count && "numbered setting out of range");
    return std::u16string(setting.key_prefix) + Utf8ToUtf16(std::to_string(index + 1));
}

} // namespace

CString ReadSetting(const SNumberedStringSetting& setting, int index) {
    return settings_detail::ReadOptionString(setting.section, NumberedKey(setting, index).c_str());
}

bool WriteSetting(const SNumberedStringSetting& setting, int index, const char16_t* text) {
    return settings_detail::WriteOptionString(setting.section, NumberedKey(setting, index).c_str(), text);
}

// ---- Window placement ------------------------------------------------------------

bool RestoreMainFramePlacement(WINDOWPLACEMENT& placement) {
    const std::u16string section = kWindowsPrefix + std::u16string(kMainFramePlacementName);
    const RECT stored{ReadProfileInt(section.c_str(), u"Left", 0), ReadProfileInt(section.c_str(), u"Top", 0),
                      ReadProfileInt(section.c_str(), u"Right", 0), ReadProfileInt(section.c_str(), u"Bottom", 0)};
    const int state = ReadProfileInt(section.c_str(), u"State", 0);
    if (stored.left == 0 && stored.top == 0 && stored.right == 0 && stored.bottom == 0) {
        return false;
    }
    placement.rcNormalPosition = stored;
    placement.showCmd = static_cast<UINT>(state);
    if (placement.showCmd == SW_SHOWMAXIMIZED) {
        placement.flags |= WPF_RESTORETOMAXIMIZED;
    }
    return true;
}

bool SaveWindowPlacement(const WINDOWPLACEMENT& placement, const char16_t* name) {
    const std::u16string section = kWindowsPrefix + std::u16string(View(name));
    KSettingsWriteBatch batch;
    const bool written = WriteProfileInt(section.c_str(), u"Left", placement.rcNormalPosition.left) &&
                         WriteProfileInt(section.c_str(), u"Top", placement.rcNormalPosition.top) &&
                         WriteProfileInt(section.c_str(), u"Right", placement.rcNormalPosition.right) &&
                         WriteProfileInt(section.c_str(), u"Bottom", placement.rcNormalPosition.bottom) &&
                         WriteProfileInt(section.c_str(), u"State", static_cast<int>(placement.showCmd));
    return batch.Commit() && written;
}

// ---- KRegKey -----------------------------------------------------------------------

KRegKey::~KRegKey() {
    Close();
}

bool KRegKey::Create(HKEY root, const char16_t* path) {
    std::shared_ptr<KSettingsStore> store;
    std::u16string section;
    const bool found = Resolve(root, path, store, section);
    Close();
    if (!found) {
        return false;
    }
    std::u16string error;
    if (!ReportWrite(store->CreateSection(section, &error), error)) {
        return false;
    }
    m_hKey = new SRegKeyHandle{std::move(store), std::move(section), 0};
    return true;
}

bool KRegKey::Open(HKEY root, const char16_t* path) {
    std::shared_ptr<KSettingsStore> store;
    std::u16string section;
    const bool found = Resolve(root, path, store, section);
    Close();
    if (!found || !store->SectionExists(section)) {
        return false;
    }
    m_hKey = new SRegKeyHandle{std::move(store), std::move(section), 0};
    return true;
}

bool KRegKey::OpenSub(const KRegKey& other, const char16_t* path) {
    if (other.m_hKey == nullptr) {
        return false;
    }
    return Open(other.m_hKey, path);
}

void KRegKey::Close() {
    delete m_hKey;
    m_hKey = nullptr;
}

bool KRegKey::SetDefaultString(const char16_t* text) {
    if (m_hKey == nullptr) {
        return false;
    }
    std::u16string error;
    return ReportWrite(m_hKey->store->SetValue(m_hKey->path, u"", SSettingsValue::String(View(text)), &error), error);
}

bool KRegKey::DeleteValue(const char16_t* name) {
    if (m_hKey == nullptr) {
        return false;
    }
    std::u16string error;
    return ReportWrite(m_hKey->store->DeleteValue(m_hKey->path, View(name), &error), error);
}

bool KRegKey::QueryString(const char16_t* name, char16_t* buffer, DWORD byte_size) const {
    if (m_hKey == nullptr || buffer == nullptr) {
        return false;
    }
    const auto value = m_hKey->store->GetValue(m_hKey->path, View(name));
    if (!value || value->type != ESettingsValueType::String) {
        return false;
    }
    const std::size_t units = value->text.size() + 1;
    if (units * sizeof(char16_t) > byte_size) {
        return false;
    }
    std::copy(value->text.begin(), value->text.end(), buffer);
    buffer[units - 1] = u'\0';
    return true;
}

bool KRegKey::QueryStringValue(const char16_t* name, CString& value) const {
    value.Empty();
    if (m_hKey == nullptr) {
        return false;
    }
    const auto stored = m_hKey->store->GetValue(m_hKey->path, View(name));
    if (!stored || stored->type != ESettingsValueType::String) {
        return false;
    }
    value = stored->text;
    return true;
}

const char16_t* KRegKey::EnumValueName(int& index) const {
    if (m_hKey == nullptr || index < 0) {
        return nullptr;
    }
    const std::vector<std::u16string> names = m_hKey->store->ListValueNames(m_hKey->path);
    if (static_cast<std::size_t>(index) >= names.size()) {
        return nullptr;
    }
    return InternString(names[static_cast<std::size_t>(index++)].c_str());
}

bool KRegKey::EnumKey(char16_t* buffer, int size, int index) const {
    if (m_hKey == nullptr || buffer == nullptr || index < 0) {
        return false;
    }
    const std::vector<std::u16string> names = m_hKey->store->ListSubSections(m_hKey->path);
    if (static_cast<std::size_t>(index) >= names.size()) {
        return false;
    }
    const std::u16string& name = names[static_cast<std::size_t>(index)];
    if (size < 0 || name.size() + 1 > static_cast<std::size_t>(size)) {
        return false;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = u'\0';
    return true;
}
