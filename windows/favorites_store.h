#pragma once
// The favourites: per connection key (the server text of a connection) a set
// of favourite database objects and a list of include/exclude name filters,
// one per object type (0x40000 for the database list). The object list shows
// the favourites in its "Favorites" folder and applies the filters to its
// folders. The application owns one KFavoritesStore for the whole run: an
// entry is read from its file on first use and written back at exit when it
// was changed.
//
// File: "<key made file-name safe>_Favorites.xml" in the configuration
// folder, root FAVORITES ver="1" [path], OBJECTS/OBJECT (schema, owner, name,
// type without the top 8 bits, id when 1 or more, system="1" for system
// objects) and FILTERS/FILTER (type, include, exclude; only filters with a
// text). Files of the older form hold their OBJECT elements directly under
// FAVORITES; they are read, and written back in the current form.
//
// Threads: the window thread only.

#include <functional>
#include <memory>
#include <vector>

#include "dbaccess/db_object.h"
#include "dialects/object_cache.h"
#include "foundation/name_filter.h"
#include "foundation/xml_parser.h"
#include "platform/core/c_string.h"

// The filter type of the query window's database list.
inline constexpr int kFavoritesDatabaseFilter = 0x40000;
inline constexpr char16_t kFavoritesFileSuffix[] = u"_Favorites.xml";

// The text with each of " * / : < > ? \ | replaced by '_': the file-name part
// of a server or connection key (the SQL log files and the favourites).
CString MakeFileNameSafe(const CString& text);

// One connection key's favourites.
struct SFavorites {
    CString key;  // compared exactly
    CString path; // the file's "path" attribute, written back unchanged
    KObjectCache objects;
    std::vector<KNameFilter> filters; // KNameFilter::object_type is the type mask
    bool modified = false;

    // The filter of the type, null when there is none.
    KNameFilter* FindFilter(int type);
    // The filter of the type, appended empty when missing.
    KNameFilter& GetFilter(int type);
};

// Reads the child elements of `parent` as objects into `objects`.
void ReadFavoriteObjects(SXMLNodeRef parent, KObjectCache& objects);
// Fills the entry from the file; false (the entry untouched) when the file
// cannot be read or does not parse.
bool ReadFavoritesFile(const CString& path, SFavorites& favorites);
// Writes the entry in the current form through a temporary file that
// replaces the old one; false, the old file untouched and `error` saying
// why, when it cannot be written.
bool WriteFavoritesFile(const CString& path, const SFavorites& favorites, CString& error);

class KFavoritesStore {
public:
    // `build_path` gives the path of a file name in the configuration folder,
    // empty when there is none.
    using FBuildPath = std::function<CString(const char16_t* file_name)>;
    // Told of every add or remove, while the object is still stored.
    using FNotify = std::function<void(const CString& key, const SDbObject& object, bool add)>;

    explicit KFavoritesStore(FBuildPath build_path);
    ~KFavoritesStore();
    KFavoritesStore(const KFavoritesStore&) = delete;
    KFavoritesStore& operator=(const KFavoritesStore&) = delete;

    // The entry of the key; when there is none, null, or with `create` a new
    // entry read from its file (empty when the file is missing or unreadable).
    SFavorites* GetFavorites(const CString& key, bool create);
    // The entry of the key, made as GetFavorites with `create` does: an entry
    // starts from its file, so that what an add or remove writes at exit
    // keeps the favourites stored before.
    SFavorites& FindFavorites(const CString& key);
    // Adds a copy of the object to, or removes it from, the key's favourites
    // (matched by name, owner and schema ignoring case, type and id exactly);
    // the entry is marked modified in every case. `notify` hears of an actual
    // change before a removed object is freed.
    void UpdateFavoriteObject(const SDbObject& object, const CString& key, bool add, const FNotify& notify);
    // Writes every modified entry's file and frees every entry. A file that
    // cannot be written is logged at level 3; false when any failed.
    bool SaveFavorites();
    // The file of a key; empty when there is no configuration folder.
    CString GetFilePath(const CString& key) const;
    std::size_t GetCount() const {
        return m_entries.size();
    }

private:
    FBuildPath m_build_path;
    std::vector<std::unique_ptr<SFavorites>> m_entries; // in creation order
};
