/*
 * Keeps a bounded list of distinct paths in memory and moves it to and from numbered entries of
 * the settings store. Add and Remove change memory alone; a change reaches the store only through
 * WriteList.
 */
#include "shell/recent_file_list.h"

#include <algorithm>

#include "foundation/settings.h"

KRecentFileList::KRecentFileList(const char16_t* section, const char16_t* entry_format, int size)
    : m_section(section), m_entry_format(entry_format), m_size(size) {
}

CString KRecentFileList::EntryKey(int number) const {
    CString key;
    key.Format(m_entry_format.GetString(), number);
    return key;
}

void KRecentFileList::ReadList() {
    m_paths.clear();
    for (int number = 1; number <= m_size; ++number) {
        CString path = ReadProfileString(m_section.GetString(), EntryKey(number).GetString());
        path.Trim();
        // The first of two equal entries wins, and later ones close up over gaps: stored A, empty,
        // A, B reads as A, B.
        if (!path.IsEmpty() && std::find(m_paths.begin(), m_paths.end(), path) == m_paths.end()) {
            m_paths.push_back(path);
        }
    }
}

void KRecentFileList::WriteList() const {
    for (int number = 1; number <= m_size; ++number) {
        const CString key = EntryKey(number);
        if (number <= GetSize()) {
            WriteProfileValue(m_section.GetString(), key.GetString(), GetPath(number - 1).GetString());
        } else {
            DeleteProfileValue(m_section.GetString(), key.GetString());
        }
    }
}

void KRecentFileList::Add(const CString& path) {
    if (path.IsEmpty()) {
        return;
    }
    // Taking out the old place first leaves the size unchanged for a known path, so a full list
    // loses no entry.
    const auto found = std::find(m_paths.begin(), m_paths.end(), path);
    if (found != m_paths.end()) {
        m_paths.erase(found);
    }
    m_paths.insert(m_paths.begin(), path);
    if (GetSize() > m_size) {
        m_paths.resize(static_cast<std::size_t>(m_size));
    }
}

void KRecentFileList::Remove(int index) {
    if (index >= 0 && index < GetSize()) {
        m_paths.erase(m_paths.begin() + index);
    }
}

CString KRecentFileList::GetMenuText(int index) const {
    // GetPath does not check the index, so it must be 0 to GetSize() - 1. Index 0 is numbered "01.
    // ".
    CString path = GetPath(index);
    path.Replace(u"&", u"&&");
    CString text;
    text.Format(u"%2.2d. ", index + 1);
    return text + path;
}
