#pragma once
// The recent-file list of script files: the files the user opened last, the
// newest first, kept in the settings ("Recent File List", "File1" upward)
// so the list outlives the program. The File menu and the Open button's
// drop-down show it; choosing an entry opens the file again.
//
// Threads: the window thread only.

#include <vector>

#include "platform/core/c_string.h"

// How many files the list keeps.
inline constexpr int kRecentFileCount = 16;

// The list as stored, newest first; entries that are empty are left out.
std::vector<CString> ReadRecentFiles();
// Puts `path` first, removing an entry of the same path further down, and
// cuts the list to kRecentFileCount.
void AddRecentFile(const CString& path);
