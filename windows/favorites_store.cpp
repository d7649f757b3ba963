/*
 * Keeps per-key sets of objects and name filters in memory and moves them to and from XML files. A
 * request for a key searches the loaded entries first; on a miss with creation allowed, the file
 * path is built from the key, the file is read and the entry is kept. Adds and removes work on the
 * loaded entry and mark it modified; saving writes the marked entries and then drops all of them.
 * Reader and writer share the element and attribute names below, so renaming one also affects
 * files already on disk.
 */
#include "windows/favorites_store.h"

#include <utility>

#include "foundation/log.h"

namespace {

constexpr char16_t kUnsafeFileNameCharacters[] = u"\"*/:<>?\\|";

constexpr char16_t kRootName[] = u"FAVORITES";
constexpr char16_t kObjectsName[] = u"OBJECTS";
constexpr char16_t kObjectName[] = u"OBJECT";
constexpr char16_t kFiltersName[] = u"FILTERS";
constexpr char16_t kFilterName[] = u"FILTER";
constexpr char16_t kVersionAttribute[] = u"ver";
constexpr char16_t kPathAttribute[] = u"path";
constexpr char16_t kSchemaAttribute[] = u"schema";
constexpr char16_t kOwnerAttribute[] = u"owner";
constexpr char16_t kNameAttribute[] = u"name";
constexpr char16_t kTypeAttribute[] = u"type";
constexpr char16_t kIdAttribute[] = u"id";
constexpr char16_t kSystemAttribute[] = u"system";
constexpr char16_t kIncludeAttribute[] = u"include";
constexpr char16_t kExcludeAttribute[] = u"exclude";
constexpr int kFileVersion = 1;
// The type word as written: the object-type bits without the top byte.
constexpr std::uint32_t kWrittenTypeMask = 0x00FFFFFFu;

// A missing attribute reads as an empty string, not null, so callers hand the result on without a
// test.
const char16_t* AttributeText(SXMLNodeRef element, const char16_t* name) {
    const SXMLNodeRef attribute = element.FindAttribute(name);
    return attribute.IsNull() ? u"" : attribute.GetValue();
}

// The caller picks what a missing attribute means: a root without "ver" reads as version 0, which
// sends ReadFavoritesFile down the older-form path.
int AttributeInt(SXMLNodeRef element, const char16_t* name, int fallback) {
    const SXMLNodeRef attribute = element.FindAttribute(name);
    return attribute.IsNull() ? fallback : attribute.GetNode().payload.ValueAsInt();
}

void AddText(SXMLNodeRef element, const char16_t* name, const char16_t* text) {
    element.AddAttribute(name).SetValue(text != nullptr ? text : u"");
}

void AddInt(SXMLNodeRef element, const char16_t* name, int value) {
    element.AddAttribute(name).GetNode().payload.SetValueInt(value);
}

// Applied on reading and on writing alike, so a filter that GetFilter appended and that was left
// empty does not reach the file.
bool HasText(const KNameFilter& filter) {
    return !filter.include.IsEmpty() || !filter.exclude.IsEmpty();
}

} // namespace

// Characters are replaced one for one, so the length stays the same: "db\one:5" becomes
// "db_one_5".
CString MakeFileNameSafe(const CString& text) {
    CString safe = text;
    for (const char16_t* unsafe = kUnsafeFileNameCharacters; *unsafe != 0; ++unsafe) {
        safe.Replace(*unsafe, u'_');
    }
    return safe;
}

// The first match wins. The pointer leads into the vector, so it is good only until filters are
// added or removed.
KNameFilter* SFavorites::FindFilter(int type) {
    for (KNameFilter& filter : filters) {
        if (filter.object_type == type) {
            return &filter;
        }
    }
    return nullptr;
}

// Appending may move the vector's storage: a reference kept from an earlier call can dangle after
// a call for a type that was not there yet.
KNameFilter& SFavorites::GetFilter(int type) {
    if (KNameFilter* filter = FindFilter(type)) {
        return *filter;
    }
    filters.emplace_back(type, CString(), CString());
    return filters.back();
}

void ReadFavoriteObjects(SXMLNodeRef parent, KObjectCache& objects) {
    for (SXMLNodeRef element = parent.FirstChild(); !element.IsNull(); element = element.NextSibling()) {
        std::uint32_t type = static_cast<std::uint32_t>(AttributeInt(element, kTypeAttribute, 0));
        // The presence of the attribute decides, whatever its value, because the writer adds it
        // for system objects only.
        if (!element.FindAttribute(kSystemAttribute).IsNull()) {
            type |= OBJ_SYSTEM;
        }
        SDbObject object;
        object.Set(AttributeText(element, kSchemaAttribute), AttributeText(element, kOwnerAttribute),
                   AttributeText(element, kNameAttribute), nullptr, type, 0);
        // The writer leaves out ids below 1; for those the object keeps the id it has after Set.
        object.id = AttributeInt(element, kIdAttribute, object.id);
        objects.Insert(object);
    }
}

bool ReadFavoritesFile(const CString& path, SFavorites& favorites) {
    SXMLParser document;
    if (!document.LoadFile(path.GetString(), /*log_errors=*/false)) {
        return false;
    }
    SXMLNodeRef root = document.GetRoot();
    if (const SXMLNodeRef path_attribute = root.FindAttribute(kPathAttribute); !path_attribute.IsNull()) {
        favorites.path = path_attribute.GetValue();
    }
    const bool current_form = AttributeInt(root, kVersionAttribute, 0) == kFileVersion;
    ReadFavoriteObjects(current_form ? root.FindChild(kObjectsName) : root, favorites.objects);
    const SXMLNodeRef filters = root.FindChild(kFiltersName);
    // Without a FILTERS element the loop starts from a null reference and runs zero times.
    for (SXMLNodeRef element = filters.IsNull() ? SXMLNodeRef() : filters.FirstChild(); !element.IsNull();
         element = element.NextSibling()) {
        KNameFilter filter(AttributeInt(element, kTypeAttribute, 0), AttributeText(element, kIncludeAttribute),
                           AttributeText(element, kExcludeAttribute));
        if (HasText(filter)) {
            favorites.filters.push_back(std::move(filter));
        }
    }
    return true;
}

bool WriteFavoritesFile(const CString& path, const SFavorites& favorites, CString& error) {
    SXMLParser document;
    SXMLNodeRef root = document.GetRoot(kRootName);
    AddInt(root, kVersionAttribute, kFileVersion);
    if (!favorites.path.IsEmpty()) {
        AddText(root, kPathAttribute, favorites.path.GetString());
    }
    SXMLNodeRef objects = root.AddChild(kObjectsName);
    for (const SDbObject& object : favorites.objects) {
        SXMLNodeRef element = objects.AddChild(kObjectName);
        AddText(element, kSchemaAttribute, object.schema);
        AddText(element, kOwnerAttribute, object.owner);
        AddText(element, kNameAttribute, object.name);
        // The mask drops the top byte, so 0x80000004 is written as 4. The system mark travels in
        // its own attribute, from which ReadFavoriteObjects sets the bit again.
        AddInt(element, kTypeAttribute, static_cast<int>(object.type & kWrittenTypeMask));
        if (object.id >= 1) {
            AddInt(element, kIdAttribute, object.id);
        }
        if (object.IsSystem()) {
            AddInt(element, kSystemAttribute, 1);
        }
    }
    SXMLNodeRef filters = root.AddChild(kFiltersName);
    for (const KNameFilter& filter : favorites.filters) {
        if (!HasText(filter)) {
            continue;
        }
        SXMLNodeRef element = filters.AddChild(kFilterName);
        AddInt(element, kTypeAttribute, filter.object_type);
        AddText(element, kIncludeAttribute, filter.include.GetString());
        AddText(element, kExcludeAttribute, filter.exclude.GetString());
    }
    if (!document.Save(path.GetString())) {
        error = document.GetErrorText();
        return false;
    }
    return true;
}

KFavoritesStore::KFavoritesStore(FBuildPath build_path) : m_build_path(std::move(build_path)) {
}

KFavoritesStore::~KFavoritesStore() = default;

// The builder is tested first because calling an empty std::function throws. An empty result tells
// GetFavorites to skip reading and SaveFavorites to report a failure.
CString KFavoritesStore::GetFilePath(const CString& key) const {
    if (!m_build_path) {
        return CString();
    }
    CString file_name = MakeFileNameSafe(key);
    file_name += kFavoritesFileSuffix;
    return m_build_path(file_name.GetString());
}

// Entries are held through unique_ptr, so an address handed out stays valid while the vector
// grows, up to the next SaveFavorites.
SFavorites* KFavoritesStore::GetFavorites(const CString& key, bool create) {
    for (const std::unique_ptr<SFavorites>& entry : m_entries) {
        if (entry->key == key) {
            return entry.get();
        }
    }
    if (!create) {
        return nullptr;
    }
    auto entry = std::make_unique<SFavorites>();
    entry->key = key;
    const CString path = GetFilePath(key);
    if (!path.IsEmpty()) {
        // A missing or unreadable file is an empty entry, without a word.
        ReadFavoritesFile(path, *entry);
    }
    // The entry is kept even when nothing could be read, so later requests for the key find it
    // here and do not try the file again.
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

SFavorites& KFavoritesStore::FindFavorites(const CString& key) {
    return *GetFavorites(key, /*create=*/true);
}

// The lookup comes first, so adding an object already present or removing an absent one ends
// without a notification. Otherwise the callback receives the stored copy, not the caller's
// object. On a removal that same pointer is used again for Erase, so the callback must leave this
// object in place.
void KFavoritesStore::UpdateFavoriteObject(const SDbObject& object, const CString& key, bool add,
                                           const FNotify& notify) {
    SFavorites& favorites = FindFavorites(key);
    favorites.modified = true;
    const SDbObject* stored = favorites.objects.Find(object, /*ignore_type_and_id=*/false);
    if (add) {
        if (stored != nullptr) {
            return;
        }
        stored = &favorites.objects.Insert(object);
    } else if (stored == nullptr) {
        return;
    }
    if (notify) {
        notify(key, *stored, add);
    }
    // The windows were told while the object still existed.
    if (!add) {
        favorites.objects.Erase(stored);
    }
}

// A failed write is logged and the loop goes on, so one bad file does not keep the other entries
// from being written.
bool KFavoritesStore::SaveFavorites() {
    bool all_written = true;
    for (const std::unique_ptr<SFavorites>& entry : m_entries) {
        if (!entry->modified) {
            continue;
        }
        const CString path = GetFilePath(entry->key);
        CString error;
        if (path.IsEmpty() || !WriteFavoritesFile(path, *entry, error)) {
            all_written = false;
            KLog(kLogError) << u"Failed to save favorites of " << entry->key << u": "
                            << (path.IsEmpty() ? CString(u"no configuration folder") : error);
        }
    }
    // Unmodified entries go as well. Pointers and references from GetFavorites and FindFavorites
    // are dead from here on, and a later request reads the file again.
    m_entries.clear();
    return all_written;
}
