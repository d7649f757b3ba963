#include "windows/recent_files.h"

#include <algorithm>

#include "foundation/settings.h"

namespace {

constexpr char16_t kRecentSection[] = u"Recent File List";

CString EntryKey(int index) {
    CString key;
    key.Format(u"File%d", index + 1);
    return key;
}

} // namespace

std::vector<CString> ReadRecentFiles() {
    std::vector<CString> files;
    for (int index = 0; index < kRecentFileCount; ++index) {
        const CString path = ReadOptionString(kRecentSection, EntryKey(index).GetString());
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
    for (int index = 0; index < kRecentFileCount; ++index) {
        const CString text = index < static_cast<int>(files.size()) ? files[static_cast<size_t>(index)] : CString();
        WriteOptionString(kRecentSection, EntryKey(index).GetString(), text.GetString());
    }
}
