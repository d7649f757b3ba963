/*
 * Keeps a list of paths in numbered settings slots: a read collects the non-empty slots in slot
 * order, and an add reads them afresh, edits the list in memory and writes every slot back, so
 * nothing is cached between calls.
 */
#include "windows/recent_files.h"

#include <algorithm>

#include "foundation/settings.h"

static_assert(kRecentFiles.count == kRecentFileCount, "the settings keep every recent file");

std::vector<CString> ReadRecentFiles() {
    std::vector<CString> files;
    for (int index = 0; index < kRecentFileCount; ++index) {
        const CString path = ReadSetting(kRecentFiles, index);
        if (!path.IsEmpty()) {
            files.push_back(path);
        }
    }
    return files;
}

void AddRecentFile(const CString& path) {
    if (path.IsEmpty()) {
        return;
    }
    std::vector<CString> files = ReadRecentFiles();
    // File names differ by case on this system: only the same path is the
    // same entry.
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    files.resize(std::min<size_t>(files.size(), kRecentFileCount));
    // Slots past the list's end are written empty, so a list that got shorter leaves no stale path
    // behind.
    for (int index = 0; index < kRecentFileCount; ++index) {
        const CString text = index < static_cast<int>(files.size()) ? files[static_cast<size_t>(index)] : CString();
        WriteSetting(kRecentFiles, index, text.GetString());
    }
}
