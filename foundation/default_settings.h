#pragma once
// The defaults of every option, written at each start before the settings
// are first read, so that every later read finds a value and the options
// dialog shows it.

#include "platform/core/c_string.h"

// The settings version recorded as "Setup" "Version".
inline constexpr int kSettingsVersion = 60000;

// Writes the default of every option the store does not hold yet (an integer
// counts as missing when it reads -1, a text when it is empty) and records
// the settings version. Stored values are kept, except that the version is
// set to kSettingsVersion, a store older than version 343 gets the completion
// options 0x600 added, a missing "Editor" "AutoCompleteKeyword" sets all
// three auto-complete keys, and a missing "Theme" "Current" writes the
// colours of every theme. With the registry store it also fills in and
// creates the user's folders (scripts, results, backups and templates under
// the documents folder, the configuration folder under the local application
// data folder); with the INI store no folder is written or created.
//
// When the store's file exists but cannot be read, nothing is written or
// created and the failure is logged. A second start changes nothing. Everything goes to the store in one file
// write; when that write fails the store keeps its old contents, the failure
// is logged, and the next start tries again. Folders that cannot be created
// are left for the next start as well.
void WriteDefaultSettings();

// $XDG_DOCUMENTS_DIR when it is an absolute path, else ~/Documents; no
// trailing '/'. Empty when the home folder is unknown.
CString GetUserDocumentsFolder();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; no
// trailing '/'. Empty when the home folder is unknown.
CString GetLocalAppDataFolder();
