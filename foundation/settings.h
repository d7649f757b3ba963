#pragma once
// The settings functions: every persistent option of the program is read and
// written here, by section and key, over the one store chosen at start-up
// (platform/core/settings_store.h describes both stores):
//
//   - the INI store, when "Tarvon.ini" exists in the program's folder
//     (portable mode); found ignoring case;
//   - otherwise the registry store, the file "settings.txt" in the
//     configuration folder, standing for the user's registry branch
//     "Software\Tarvon" (one key per section).
//
// Two environment variables move these places, for tests and for portable
// installations that keep their settings apart from the program:
//   TARVON_PROGRAM_DIR   the folder searched for "Tarvon.ini" in place of the
//                        program's own folder;
//   TARVON_CONFIG_HOME   the registry store's folder in place of
//                        $XDG_CONFIG_HOME/Tarvon/ (by default ~/.config/Tarvon/).
//
// Section names: "Options\" + a topic for options (the option functions add
// the prefix), "Windows\" + a window name for placements, "Main" for the last
// server type and other values, "Main\" + a DBMS type number for registered
// servers, "Theme\Default", "Theme\Light" and "Theme\Dark" for themes. An
// empty key addresses a key's unnamed value; the INI store keeps it as the
// entry "@".
//
// Reads never fail: a missing value gives the default (an empty text for
// strings). A value stored with another type converts: an integer read from
// a text takes the number the text starts with (a text without one gives
// the default), a text read from an integer is its decimal form. Writes
// return false when the store refuses the value or its file cannot be
// written; the store and its file then keep their old contents, the failure
// is logged at level 3 and GetLastSettingsError tells the calling thread why.
//
// Threads: every function here may be called from any thread. Strings come
// back by value and names from ListProfileValueNames are interned, so
// nothing a caller holds is overwritten by another call.

#include <memory>

#include "foundation/array.h"
#include "foundation/setting_keys.h"
#include "platform/core/c_string.h"
#include "platform/core/settings_store.h"
#include "platform/core/win_types.h"

// ---- The store choice --------------------------------------------------------

inline constexpr char16_t kSettingsIniFileName[] = u"Tarvon.ini";

// The folder searched for "Tarvon.ini": $TARVON_PROGRAM_DIR when set and not
// empty, else the program's folder. Ends with '/'.
CString GetSettingsProgramFolder();
// The registry store's folder: $TARVON_CONFIG_HOME when set and not empty,
// else $XDG_CONFIG_HOME/Tarvon/ when that variable is an absolute path, else
// ~/.config/Tarvon/. Ends with '/'.
CString GetSettingsConfigFolder();

// Chooses the store from the places above. The application calls it once at
// start-up before any setting is read; a settings function called earlier
// makes the choice itself. Calling it again chooses afresh (tests switch
// stores this way); readers on other threads keep the store they started
// with until their call returns.
void ChooseSettingsStore();
// True when the settings live in "Tarvon.ini".
bool IsIniMode();
// The chosen store.
std::shared_ptr<KSettingsStore> GetProfileStore();
// The registry store, which KRegKey works on in either mode; the chosen store
// itself unless in INI mode.
std::shared_ptr<KSettingsStore> GetRegistryStore();
// Why the calling thread's last settings write failed; empty after a write
// that succeeded.
CString GetLastSettingsError();

// Defers the file writes of the chosen store for a run of writes (the
// defaults written at start-up): the writes change the store at once and its
// file is written once, when the batch ends. When that final write fails,
// every write of the batch is undone and the failure is logged.
class KSettingsWriteBatch {
public:
    KSettingsWriteBatch();
    ~KSettingsWriteBatch();
    KSettingsWriteBatch(const KSettingsWriteBatch&) = delete;
    KSettingsWriteBatch& operator=(const KSettingsWriteBatch&) = delete;

    // Ends the batch now; false when its writes could not be saved.
    bool Commit();

private:
    std::shared_ptr<KSettingsStore> m_store;
};

// ---- Raw profile functions: the section name is used unchanged ---------------

int ReadProfileInt(const char16_t* section, const char16_t* key, int default_value);
// A DWORD in the registry store, decimal text in the INI store.
bool WriteProfileInt(const char16_t* section, const char16_t* key, int value);
CString ReadProfileString(const char16_t* section, const char16_t* key);
bool WriteProfileValue(const char16_t* section, const char16_t* key, const char16_t* text);
// Registry store: deletes the value (creating the section's key when
// missing). INI store: writes an empty text, which every reader of value
// lists (the registered servers) skips as deleted.
bool DeleteProfileValue(const char16_t* section, const char16_t* key);
// Empties `names`, then appends the interned name of every value of the
// section in the store's order; the unnamed value and, in INI mode, names
// beginning with '@' are left out. In registry mode the section's key is
// created when missing. Returns true.
bool ListProfileValueNames(const char16_t* section, KArray<const char16_t*>& names);
// Registry mode: makes the section's key exist. Nothing in INI mode.
void CreateProfileSection(const char16_t* section);
// Integer "LastServerType" of section "Main" (default -1); true when stored.
bool ReadLastServerType(int& server_type);
void WriteLastServerType(const char16_t* section, int server_type);

// ---- Options: the entries of the schema (foundation/setting_keys.h) ---------

// Every option lives in "Options\" + the entry's section. A value stored with
// another type converts as above. There is no way to read an option by a key
// text: the schema names every one.

// The stored value, or the entry's default when there is none.
int ReadSetting(const SIntSetting& setting);
// The stored text (an empty one included), or the entry's default when there
// is none.
CString ReadSetting(const SStringSetting& setting);
// The text of entry `index` (0 for the first key) of the run, empty when there
// is none.
CString ReadSetting(const SNumberedStringSetting& setting, int index);
bool WriteSetting(const SIntSetting& setting, int value);
bool WriteSetting(const SStringSetting& setting, const char16_t* text);
bool WriteSetting(const SNumberedStringSetting& setting, int index, const char16_t* text);

// ---- Window placement ------------------------------------------------------------

// A window's placement as the settings keep it. The window layer converts
// between this and its widgets.
struct WINDOWPLACEMENT {
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = 0;
    POINT ptMinPosition{};
    POINT ptMaxPosition{};
    RECT rcNormalPosition{};
};
inline constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;
inline constexpr UINT SW_SHOWMAXIMIZED = 3;

inline constexpr char16_t kMainFramePlacementName[] = u"MainFrame";

// Reads Left, Top, Right, Bottom and State (default 0 each) of the section
// "Windows\MainFrame". When the four coordinates are all 0, leaves the
// placement unchanged and returns false. Otherwise the normal-position
// rectangle becomes the stored one and the show command the stored State; a
// State of 3 (maximized) also sets WPF_RESTORETOMAXIMIZED. Returns true.
bool RestoreMainFramePlacement(WINDOWPLACEMENT& placement);
// Writes the normal-position rectangle as Left, Top, Right, Bottom and the
// show command as State into "Windows\" + name (a null name gives the
// section "Windows\"), in one file write. False when that write fails.
bool SaveWindowPlacement(const WINDOWPLACEMENT& placement, const char16_t* name);

// ---- Direct registry work --------------------------------------------------------

// A handle of an open key. The predefined roots below are never closed.
struct SRegKeyHandle;
using HKEY = SRegKeyHandle*;
extern const HKEY HKEY_CLASSES_ROOT;
extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

// The path below HKEY_CURRENT_USER that is the registry store's root.
inline constexpr char16_t kSettingsRegistryPath[] = u"Software\\Tarvon";

// KRegKey: an open key of the registry store. Of the user's registry only
// the branch HKEY_CURRENT_USER "Software\Tarvon" exists on this platform (it
// is the registry store, in either settings mode); every other path, and the
// other roots, open and create nothing (their counterparts here, the ODBC
// configuration files and the desktop's file associations, have their own
// code). Paths are separated by backslashes. Destroying the object closes
// the key.
class KRegKey {
public:
    KRegKey() = default;
    ~KRegKey();
    KRegKey(const KRegKey&) = delete;
    KRegKey& operator=(const KRegKey&) = delete;

    // Closes, then opens the key, creating it (and its parents) when
    // missing. `root` may also be an open key's handle. True on success.
    bool Create(HKEY root, const char16_t* path);
    // Closes, then opens an existing key for reading. True on success.
    bool Open(HKEY root, const char16_t* path);
    // False when `other` is closed; otherwise Open below it.
    bool OpenSub(const KRegKey& other, const char16_t* path);
    void Close();

    HKEY GetHandle() const {
        return m_hKey;
    }
    bool IsOpen() const {
        return m_hKey != nullptr;
    }

    // Sets the key's unnamed value to the text (a string value). False when
    // closed or when the store cannot be written.
    bool SetDefaultString(const char16_t* text);
    // Deletes the value when the key is open; true when it is gone.
    bool DeleteValue(const char16_t* name);
    // Reads a string value, with its terminator, into the caller's buffer of
    // `byte_size` bytes. False when closed, when the value is missing or not
    // a string, or when it does not fit.
    bool QueryString(const char16_t* name, char16_t* buffer, DWORD byte_size) const;
    // Reads a string value. False, with `value` emptied, when closed, missing
    // or not a string.
    bool QueryStringValue(const char16_t* name, CString& value) const;
    // The name of the value at `index` (counting named values only) as an
    // interned text, advancing the index past it; null at the end or when
    // closed.
    const char16_t* EnumValueName(int& index) const;
    // The name of the sub-key at `index` into the caller's buffer of `size`
    // characters; false at the end, when closed, or when it does not fit.
    bool EnumKey(char16_t* buffer, int size, int index) const;

private:
    HKEY m_hKey = nullptr;
};
