/*
 * Lists one folder at a time and hands each matching entry to a target. Walk clears the record of
 * open folders and starts WalkFolder, which collects the matching names, closes the folder, sorts
 * the names, then reports them and calls itself for sub-folders when recursion is on. One m_entry
 * object is refilled for each report, so its contents hold only until the next one. A false from
 * the target ends the loop at every level and comes back as Walk's result.
 */
#include "foundation/dir_walker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "foundation/string_functions.h"
#include "platform/core/file_names.h"
#include "platform/core/text_convert.h"

namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000LL;
constexpr long kNanosecondsPerFileTimeUnit = 100;
constexpr std::uint64_t kBytesPerBlock = 512; // st_blocks counts 512-byte units everywhere

// Shifts the Unix epoch to 1601 and splits the count into two 32-bit halves. Second 0 with 250 ns
// gives 11644473600 * 10000000 + 2 = 116444736000000002 units. A time before 1601 would be
// negative and becomes 0.
FILETIME ToFileTime(const timespec& time) {
    const std::int64_t seconds = static_cast<std::int64_t>(time.tv_sec) + kSecondsFrom1601To1970;
    const std::uint64_t units = seconds < 0
                                    ? 0
                                    : static_cast<std::uint64_t>(seconds) * kFileTimeUnitsPerSecond +
                                          static_cast<std::uint64_t>(time.tv_nsec / kNanosecondsPerFileTimeUnit);
    return FILETIME{static_cast<DWORD>(units & 0xFFFFFFFFu), static_cast<DWORD>(units >> 32)};
}

CString WithTrailingSlash(const char16_t* folder) {
    CString result(folder);
    if (result.IsEmpty() || result[result.GetLength() - 1] != u'/') {
        result += u'/';
    }
    return result;
}

} // namespace

KDirWalker::KDirWalker(const char16_t* base, const char16_t* pattern, bool recursive, KDirWalkTarget* target)
    : m_base(WithTrailingSlash(base)), m_pattern(pattern), m_recursive(recursive), m_target(target) {
}

bool KDirWalker::Walk(const char16_t* sub_folder) {
    m_open_folders.clear();
    return WalkFolder(CString(sub_folder));
}

bool KDirWalker::WalkFolder(const CString& sub_folder) {
    std::string folder = ResolvePathCase(ToFileSystemPath((m_base + sub_folder).View()));
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return true;
    }
    bool entered = false;
    struct stat folder_info;
    // Device and inode identify the folder whatever path led to it, so a link back to a parent is
    // recognised. If fstat fails, the folder is still walked, but `entered` stays false so that
    // the pop at the end removes nobody else's id.
    if (fstat(dirfd(dir), &folder_info) == 0) {
        const std::pair<std::uint64_t, std::uint64_t> id(folder_info.st_dev, folder_info.st_ino);
        if (std::find(m_open_folders.begin(), m_open_folders.end(), id) != m_open_folders.end()) {
            closedir(dir);
            return true;
        }
        m_open_folders.push_back(id);
        entered = true;
    }
    // All names are gathered before the first report, so no directory handle stays open while the
    // target runs or sub-folders are walked.
    std::vector<std::string> names;
    while (const dirent* item = readdir(dir)) {
        if (item->d_name[0] == '.') {
            continue;
        }
        const std::u16string name = Utf8ToUtf16(item->d_name);
        if (WildcardMatch(m_pattern.IsEmpty() ? u"*" : m_pattern.GetString(), name.c_str())) {
            names.emplace_back(item->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());

    bool completed = true;
    for (const std::string& name : names) {
        struct stat info;
        if (::stat((folder + name).c_str(), &info) != 0) {
            continue; // gone since it was listed, or a link to nothing
        }
        // The inner walk overwrites m_entry, so code after the recursion must rely on `name` and
        // `sub_folder` instead.
        m_entry.name = CStringFromUtf8(name);
        m_entry.sub_folder = sub_folder;
        m_entry.last_write = ToFileTime(info.st_mtim);
        m_entry.is_file = !S_ISDIR(info.st_mode);
        m_entry.size = m_entry.is_file ? static_cast<std::uint64_t>(info.st_size) : 0;
        m_entry.compressed_size = static_cast<std::uint64_t>(info.st_blocks) * kBytesPerBlock;
        if (!m_target->Entry(m_entry)) {
            completed = false;
            break;
        }
        if (!m_entry.is_file && m_recursive) {
            const CString inner =
                sub_folder.IsEmpty() ? CStringFromUtf8(name) : sub_folder + u"/" + CStringFromUtf8(name);
            if (!WalkFolder(inner)) {
                completed = false;
                break;
            }
        }
    }
    // Runs after a stop as well as after a full pass. The list therefore holds ancestors only, and
    // a folder reached through two sibling links is walked both times.
    if (entered) {
        m_open_folders.pop_back();
    }
    return completed;
}

bool KDirWalker::FindLanguageFiles(const char16_t* folder, KDirWalkTarget* target) {
    KDirWalker walker(folder, u"*.lng", /*recursive=*/false, target);
    // End follows Begin even when the folder cannot be read or the target stops the walk, since
    // Walk's result is not looked at.
    target->Begin();
    walker.Walk(nullptr);
    target->End();
    return true;
}
