// The favourites store against real files in a private folder: round trips,
// the older file form, file names of awkward keys, and an add before the key
// was ever loaded.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "platform/core/text_convert.h"
#include "tests/support/temp_folder.h"
#include "windows/favorites_store.h"

namespace {

// Tests the favourites store through real files: one store is filled and saved, and a second one,
// built by MakeStore on the same folder, reads the result back, so the values compared have been
// on disk. Some tests put a hand-written file there first, or look at the raw text the store
// wrote. A log listener collects events under a lock for the test of a failing write; it registers
// itself for exactly its own lifetime, since the log keeps a pointer to it.
class KLogCapture : public IDelegator<LOG_EVENT> {
public:
    KLogCapture() {
        KLog::AddListener(this);
    }
    ~KLogCapture() override {
        KLog::RemoveListener(this);
    }
    bool Invoke(const LOG_EVENT& event) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        return true;
    }
    std::vector<LOG_EVENT> Events() {
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, so the caller can walk through it while further
        // events arrive.
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::vector<LOG_EVENT> m_events;
};

// Set takes no id, so it is assigned afterwards; 0 stands for an object without one.
SDbObject MakeObject(const char16_t* schema, const char16_t* owner, const char16_t* name, std::uint32_t type, int id) {
    SDbObject object;
    object.Set(schema, owner, name, nullptr, type, 0);
    object.id = id;
    return object;
}

class FavoritesStoreTest : public ::testing::Test {
protected:
    KFavoritesStore MakeStore() {
        // The path function captures the fixture, so a store made here must not outlive the test.
        return KFavoritesStore([this](const char16_t* file_name) {
            CString path = CStringFromUtf8(m_folder.Root());
            path += u'/';
            path += file_name;
            return path;
        });
    }
    // Takes the key as it appears in the file name, after replacement: "host_5432", not
    // "host:5432".
    std::string FileOf(const std::string& safe_key) const {
        return m_folder.Read(safe_key + "_Favorites.xml");
    }
    static std::string Utf16FileText(const std::string& bytes) {
        // The files are UTF-16LE with a byte-order mark.
        std::u16string text;
        // Starts behind the two bytes of the mark and joins pairs low byte first: 3C 00 becomes
        // 0x003C, "<". The casts to unsigned char keep bytes above 7F from being sign-extended
        // into the high half. An odd last byte is dropped, and an empty file gives empty text.
        for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                          (static_cast<unsigned char>(bytes[at + 1]) << 8));
        }
        return Utf16ToUtf8(text);
    }

    STempFolder m_folder{"tw_favorites_"};
};

TEST_F(FavoritesStoreTest, RoundTripKeepsSystemBitIdsAndFiltersWithText) {
    {
        KFavoritesStore store = MakeStore();
        store.UpdateFavoriteObject(MakeObject(u"db", u"dbo", u"orders", OBJ_TABLE, 42), u"srv", true, nullptr);
        store.UpdateFavoriteObject(MakeObject(u"db", u"sys", u"objects", OBJ_VIEW | OBJ_SYSTEM, 0), u"srv", true,
                                   nullptr);
        SFavorites& favorites = store.FindFavorites(u"srv");
        favorites.GetFilter(OBJ_TABLE) = KNameFilter(OBJ_TABLE, u"ORD*", u"");
        favorites.GetFilter(OBJ_VIEW) = KNameFilter(OBJ_VIEW, u"", u"");
        favorites.GetFilter(kFavoritesDatabaseFilter) = KNameFilter(kFavoritesDatabaseFilter, u"", u"tmp*");
        ASSERT_TRUE(store.SaveFavorites());
        // Saving also empties the store's memory, so a later request for the key has to read the
        // file again.
        EXPECT_EQ(store.GetCount(), 0u);
    }
    const std::string text = Utf16FileText(FileOf("srv"));
    EXPECT_NE(text.find("<FAVORITES ver=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("id=\"42\""), std::string::npos) << text;
    EXPECT_EQ(text.find("id=\"0\""), std::string::npos) << "no id for an object without one: " << text;
    EXPECT_NE(text.find("system=\"1\""), std::string::npos) << text;
    // With bit 31 set, a view's type 4 would be written as 2147483652. The system mark has an
    // attribute of its own instead, checked above.
    EXPECT_EQ(text.find("type=\"2147"), std::string::npos) << "the type is written without the top byte";

    KFavoritesStore store = MakeStore();
    // Without create only what is already in memory is returned, so the answer is null although
    // the file exists. The next call, with create, loads it.
    EXPECT_EQ(store.GetFavorites(u"srv", /*create=*/false), nullptr);
    SFavorites* favorites = store.GetFavorites(u"srv", /*create=*/true);
    ASSERT_NE(favorites, nullptr);
    ASSERT_EQ(favorites->objects.GetCount(), 2u);
    const SDbObject* table = favorites->objects.FindByName(u"orders");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->type, OBJ_TABLE);
    EXPECT_EQ(table->id, 42);
    EXPECT_EQ(CString(table->schema), CString(u"db"));
    const SDbObject* view = favorites->objects.FindByName(u"objects");
    ASSERT_NE(view, nullptr);
    // The bit left out of the type attribute is put back from the system attribute.
    EXPECT_EQ(view->type, OBJ_VIEW | OBJ_SYSTEM);
    EXPECT_EQ(view->id, 0);
    // The filter without texts was neither written nor read.
    ASSERT_EQ(favorites->filters.size(), 2u);
    EXPECT_EQ(favorites->FindFilter(OBJ_VIEW), nullptr);
    EXPECT_EQ(favorites->FindFilter(OBJ_TABLE)->include, CString(u"ORD*"));
    EXPECT_EQ(favorites->FindFilter(kFavoritesDatabaseFilter)->exclude, CString(u"tmp*"));
    EXPECT_FALSE(favorites->modified);
}

TEST_F(FavoritesStoreTest, EmptyFiltersInAFileAreNotRead) {
    // The first filter has two empty texts and is dropped. The second has no exclude attribute at
    // all but does have an include text, which is enough to keep it.
    m_folder.Put("srv_Favorites.xml", "<FAVORITES ver=\"1\"><OBJECTS/><FILTERS>"
                                      "<FILTER type=\"2\" include=\"\" exclude=\"\"/>"
                                      "<FILTER type=\"4\" include=\"V*\"/></FILTERS></FAVORITES>");
    KFavoritesStore store = MakeStore();
    SFavorites* favorites = store.GetFavorites(u"srv", true);
    ASSERT_EQ(favorites->filters.size(), 1u);
    EXPECT_EQ(favorites->filters[0].object_type, OBJ_VIEW);
    EXPECT_EQ(favorites->filters[0].include, CString(u"V*"));
}

TEST_F(FavoritesStoreTest, OlderFormIsReadAndWrittenBackInTheCurrentForm) {
    // In this form the objects stand directly under the root, with no OBJECTS element and no
    // version. The second object also lacks schema and id, which must not stop it from being read.
    m_folder.Put("old_Favorites.xml", "<FAVORITES path=\"C:\\work\">"
                                      "<OBJECT schema=\"db\" owner=\"dbo\" name=\"t1\" type=\"2\" id=\"7\"/>"
                                      "<OBJECT owner=\"dbo\" name=\"p1\" type=\"1024\" system=\"0\"/>"
                                      "</FAVORITES>");
    {
        KFavoritesStore store = MakeStore();
        SFavorites* favorites = store.GetFavorites(u"old", true);
        ASSERT_EQ(favorites->objects.GetCount(), 2u);
        EXPECT_EQ(favorites->path, CString(u"C:\\work"));
        // "system" of any value sets the bit.
        EXPECT_EQ(favorites->objects.FindByName(u"p1")->type, OBJ_PROCEDURE | OBJ_SYSTEM);
        EXPECT_EQ(CString(favorites->objects.FindByName(u"p1")->schema), CString(u""));
        // The update marks the key as modified, so the save below has a reason to rewrite the
        // file.
        store.UpdateFavoriteObject(MakeObject(u"db", u"dbo", u"t2", OBJ_TABLE, 0), u"old", true, nullptr);
        ASSERT_TRUE(store.SaveFavorites());
    }
    const std::string text = Utf16FileText(FileOf("old"));
    EXPECT_NE(text.find("path=\"C:\\work\""), std::string::npos) << text;
    // This element was not in the file put there above, so finding it shows that the new form was
    // written.
    EXPECT_NE(text.find("<OBJECTS>"), std::string::npos) << text;
    KFavoritesStore store = MakeStore();
    SFavorites* favorites = store.GetFavorites(u"old", true);
    // The two objects of the older file and the added t2.
    EXPECT_EQ(favorites->objects.GetCount(), 3u);
    EXPECT_EQ(favorites->objects.FindByName(u"t1")->id, 7);
}

TEST_F(FavoritesStoreTest, KeysWithColonsAndBackslashesUseOneSafeName) {
    struct Case {
        const char16_t* key;
        const char* file;
    };
    // Each replaced character becomes one underscore, so the name keeps the key's length. The
    // third key covers seven more characters besides the colon and the backslash.
    const Case cases[] = {
        {u"host:5432", "host_5432"},
        {u"SERVER\\INSTANCE", "SERVER_INSTANCE"},
        {u"a*b?c<d>e|f\"g/h", "a_b_c_d_e_f_g_h"},
    };
    for (const Case& item : cases) {
        {
            KFavoritesStore store = MakeStore();
            store.UpdateFavoriteObject(MakeObject(u"", u"o", u"t", OBJ_TABLE, 0), item.key, true, nullptr);
            ASSERT_TRUE(store.SaveFavorites());
        }
        EXPECT_FALSE(FileOf(item.file).empty()) << item.file;
        KFavoritesStore store = MakeStore();
        // Loads by the original key, while the check above used the safe name: reading and writing
        // must turn the key into the same file name.
        EXPECT_EQ(store.GetFavorites(item.key, true)->objects.GetCount(), 1u) << item.file;
    }
}

TEST_F(FavoritesStoreTest, AddOrRemoveBeforeTheKeyWasLoadedKeepsTheStoredFavourites) {
    {
        KFavoritesStore store = MakeStore();
        store.UpdateFavoriteObject(MakeObject(u"", u"o", u"kept", OBJ_TABLE, 0), u"srv", true, nullptr);
        store.UpdateFavoriteObject(MakeObject(u"", u"o", u"gone", OBJ_TABLE, 0), u"srv", true, nullptr);
        ASSERT_TRUE(store.SaveFavorites());
    }
    {
        // A new run: the first thing is an add and a remove, no window loaded the key.
        KFavoritesStore store = MakeStore();
        // The update has to load the stored file before it changes anything. Otherwise the save
        // would write "new" alone and "kept" would be lost.
        store.UpdateFavoriteObject(MakeObject(u"", u"o", u"new", OBJ_VIEW, 0), u"srv", true, nullptr);
        // The object to remove is built afresh, so it is matched by its values and not by its
        // address.
        store.UpdateFavoriteObject(MakeObject(u"", u"o", u"gone", OBJ_TABLE, 0), u"srv", false, nullptr);
        ASSERT_TRUE(store.SaveFavorites());
    }
    KFavoritesStore store = MakeStore();
    const SFavorites* favorites = store.GetFavorites(u"srv", true);
    EXPECT_NE(favorites->objects.FindByName(u"kept"), nullptr);
    EXPECT_NE(favorites->objects.FindByName(u"new"), nullptr);
    EXPECT_EQ(favorites->objects.FindByName(u"gone"), nullptr);
}

TEST_F(FavoritesStoreTest, WindowsAreToldWhileTheRemovedObjectStillExists) {
    KFavoritesStore store = MakeStore();
    const SDbObject table = MakeObject(u"", u"o", u"t", OBJ_TABLE, 3);
    std::vector<std::pair<CString, bool>> told;
    const auto notify = [&](const CString& key, const SDbObject& object, bool add) {
        // Still stored while the windows hear of it.
        EXPECT_EQ(store.GetFavorites(key, false)->objects.Find(object, false), &object);
        told.emplace_back(object.name, add);
    };
    store.UpdateFavoriteObject(table, u"srv", true, notify);
    store.UpdateFavoriteObject(table, u"srv", true, notify); // already there: nobody is told
    // Cleared so that the flag checked below can come only from the removal that finds no match.
    store.FindFavorites(u"srv").modified = false;
    // Same owner, name and type, but id 4 against the stored 3: the object stays and nobody is
    // told.
    store.UpdateFavoriteObject(MakeObject(u"", u"o", u"t", OBJ_TABLE, 4), u"srv", false, notify); // other id
    EXPECT_TRUE(store.FindFavorites(u"srv").modified) << "an update that changes nothing still rewrites the file";
    store.UpdateFavoriteObject(table, u"srv", false, notify);
    // Four updates give two calls: the first add and the last removal.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].second);
    EXPECT_FALSE(told[1].second);
    EXPECT_EQ(store.FindFavorites(u"srv").objects.GetCount(), 0u);
}

TEST_F(FavoritesStoreTest, FailedWriteIsLoggedAsAnError) {
    // The configuration folder went away during the run.
    KFavoritesStore store([this](const char16_t* file_name) {
        // The subfolder is never created, so the store gets a path it cannot write to.
        CString path = CStringFromUtf8(m_folder.Native("gone"));
        path += u'/';
        path += file_name;
        return path;
    });
    store.UpdateFavoriteObject(MakeObject(u"", u"o", u"t", OBJ_TABLE, 0), u"srv", true, nullptr);
    // Starts after the update, so only events from the save onwards are collected.
    KLogCapture capture;
    EXPECT_FALSE(store.SaveFavorites());
    bool logged = false;
    for (const LOG_EVENT& event : capture.Events()) {
        // The error must also name the key, so that a reader of the log can tell whose favourites
        // were not saved. Find gives a negative value when the text is absent.
        logged = logged || (event.level == kLogError && event.text.Find(u"srv") >= 0);
    }
    EXPECT_TRUE(logged);
    // The failed save must leave nothing behind, neither the missing folder nor a partial file.
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{});
}

} // namespace
