#pragma once
// KDirWalker: lists the entries of a folder that match a wildcard pattern,
// optionally descending into sub-folders, and hands each one to a target.
// The options dialog finds the language files with it.
//
// Entries come in byte order of their names within each folder (the system
// lists them in no particular order). Names beginning with '.' are skipped,
// folders and files alike. Patterns use '*' and '?' and ignore case, so
// "*.lng" finds "German.LNG". Sub-folders are entered only when their own
// name matches the pattern, and never twice along one path (a link back to a
// parent folder ends there).

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

struct SDirWalkEntry {
    std::uint64_t size = 0;            // bytes; 0 for a folder
    std::uint64_t compressed_size = 0; // bytes the file takes on the disk
    CString name;                      // the entry's own name
    CString sub_folder;                // folder relative to the base, "" for the base itself
    FILETIME last_write{};             // UTC, 100-ns units since 1601
    bool is_file = false;              // false for a folder
};

class KDirWalkTarget {
public:
    virtual void Begin() = 0;
    virtual void End() = 0;
    // Returns false to stop the walk.
    virtual bool Entry(const SDirWalkEntry& entry) = 0;

protected:
    ~KDirWalkTarget() = default;
};

class KDirWalker {
public:
    // `base` is the folder to walk ('/' is added when missing).
    KDirWalker(const char16_t* base, const char16_t* pattern, bool recursive, KDirWalkTarget* target);

    // Walks `sub_folder` of the base (null or "" for the base itself).
    // Returns false when the target stopped the walk; true when every entry
    // was reported, also when the folder cannot be read (it has no entries).
    bool Walk(const char16_t* sub_folder);

    // Reports the "*.lng" files of `folder` (no recursion) between the
    // target's Begin and End; returns true.
    static bool FindLanguageFiles(const char16_t* folder, KDirWalkTarget* target);

private:
    bool WalkFolder(const CString& sub_folder);

    CString m_base;
    CString m_pattern;
    bool m_recursive;
    KDirWalkTarget* m_target;
    SDirWalkEntry m_entry;
    // Device and inode of each folder on the path being walked.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_open_folders;
};
