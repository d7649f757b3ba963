// The application's favourites: one store for the run, its files in the
// configuration folder, written back at exit.

#include "shell/query_window_factory.h"
#include "shell/session_files.h"
#include "shell/tarvon_app.h"
#include "windows/query_object_list.h"

namespace {

// Favourites sit in a store that GetFavorites makes on the first request with create set; until
// then lookups give null and saving succeeds with nothing to write. FindFavorites and
// UpdateFavoriteObject both go through that path, and SaveFavorites ends the store's life.
constexpr char16_t kEditorTemplateKey[] = u"Editor";

} // namespace

SFavorites* CTarvonApp::GetFavorites(const CString& key, bool create) {
    if (!m_favorites) {
        if (!create) {
            return nullptr;
        }
        m_favorites =
            std::make_unique<KFavoritesStore>([](const char16_t* file_name) { return BuildConfigFilePath(file_name); });
    }
    return m_favorites->GetFavorites(key, create);
}

SFavorites& CTarvonApp::FindFavorites(const CString& key) {
    return *GetFavorites(key, /*create=*/true);
}

void CTarvonApp::UpdateFavoriteObject(const SDbObject& object, const CString& key, bool add) {
    // Called for its side effect: it makes the store if this is the first use, so m_favorites can
    // be dereferenced below.
    FindFavorites(key);
    m_favorites->UpdateFavoriteObject(
        object, key, add, [this](const CString& changed_key, const SDbObject& stored, bool added) {
            for (CDocBase* document : m_templates.GetDocuments()) {
                if (document->GetTemplateKey().Compare(kEditorTemplateKey) != 0) {
                    continue;
                }
                // A document without a frame yields null here and is passed over.
                if (auto* frame = dynamic_cast<CQueryChildWnd*>(document->GetFrame())) {
                    frame->GetQueryWindow().GetObjectList().OnFavoriteChanged(changed_key, stored, added);
                }
            }
        });
}

bool CTarvonApp::SaveFavorites() {
    if (!m_favorites) {
        return true;
    }
    const bool written = m_favorites->SaveFavorites();
    // Dropped even when writing failed, so a second call returns true without retrying; pointers
    // and references handed out earlier dangle from here.
    m_favorites.reset();
    return written;
}
