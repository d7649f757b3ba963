#pragma once
// KRecentFileList: a most-recent-first list of file paths kept in a section
// of the settings store ("File1", "File2", ... by the entry format), as the
// recent-session list of the application keeps its sessions.

#include <vector>

#include "platform/core/c_string.h"

class KRecentFileList {
public:
    // `entry_format` holds one "%d", numbered from 1.
    KRecentFileList(const char16_t* section, const char16_t* entry_format, int size);

    // Replaces the list by the store's entries (empty entries skipped).
    void ReadList();
    // Writes every entry, and empties the keys of the places the list does
    // not fill.
    void WriteList() const;

    // Puts the path first; an entry of the same path moves up instead of
    // being repeated; the last entry drops off a full list.
    void Add(const CString& path);
    void Remove(int index);

    int GetSize() const {
        return static_cast<int>(m_paths.size());
    }
    int GetMaxSize() const {
        return m_size;
    }
    const CString& GetPath(int index) const {
        return m_paths[static_cast<std::size_t>(index)];
    }
    // The menu text of an entry: its number ("%2.2d. ") and its full path,
    // every '&' doubled so that none becomes a mnemonic.
    CString GetMenuText(int index) const;

private:
    CString EntryKey(int number) const;

    CString m_section;
    CString m_entry_format;
    int m_size;
    std::vector<CString> m_paths;
};
