#pragma once
// CSybaseClient: the Open Client libraries of the process (Client-Library and
// CS-Library, opened at run time, never linked) and the one CS-Library
// context that every Sybase connection shares.
//
// Two library pairs exist. The newer (libsybct64.so + libsybcs64.so) is tried
// first; when its Client-Library is nowhere, the older single library
// (libct.so.4, both halves in one file) is. Each is looked for in the folders
// of the SYBASE installation ($SYBASE/$SYBASE_OCS/lib, then $SYBASE/lib) and
// then by its plain name through the dynamic loader. The pair that loaded
// decides the width of the name fields in the structures the library fills
// (256 bytes with the newer pair, 132 with the older) and the context versions
// tried.
//
// Connections open on their own worker threads, so two may reach Load at the
// same moment: it runs under one lock, and the libraries, the entry points
// and the context are set up once. A failed load is tried again at the next
// call. The process-wide object is Instance(); its destruction at program end
// is ExitOpenClient. Tests make objects of their own with the folders they
// want searched.

#include <mutex>
#include <vector>

#include "dbaccess/dynamic_link.h"
#include "dbaccess/odbc/odbc_discovery.h"
#include "dbaccess/sybase/ct_api.h"
#include "platform/core/c_string.h"

// The entry points the back end calls, one field each.
struct SCtEntryPoints {
    ct::FnCsCtxAlloc* cs_ctx_alloc = nullptr;
    ct::FnCsCtxDrop* cs_ctx_drop = nullptr;
    ct::FnCsConfig* cs_config = nullptr;
    ct::FnCsLocAlloc* cs_loc_alloc = nullptr;
    ct::FnCsLocale* cs_locale = nullptr;
    ct::FnCsDtCrack* cs_dt_crack = nullptr;

    ct::FnCtBind* ct_bind = nullptr;
    ct::FnCtCallback* ct_callback = nullptr;
    ct::FnCtCancel* ct_cancel = nullptr;
    ct::FnCtClose* ct_close = nullptr;
    ct::FnCtCmdAlloc* ct_cmd_alloc = nullptr;
    ct::FnCtCmdDrop* ct_cmd_drop = nullptr;
    ct::FnCtCommand* ct_command = nullptr;
    ct::FnCtConAlloc* ct_con_alloc = nullptr;
    ct::FnCtConDrop* ct_con_drop = nullptr;
    ct::FnCtConProps* ct_con_props = nullptr;
    ct::FnCtConfig* ct_config = nullptr;
    ct::FnCtConnect* ct_connect = nullptr;
    ct::FnCtDescribe* ct_describe = nullptr;
    ct::FnCtExit* ct_exit = nullptr;
    ct::FnCtFetch* ct_fetch = nullptr;
    ct::FnCtInit* ct_init = nullptr;
    ct::FnCtOptions* ct_options = nullptr;
    ct::FnCtPoll* ct_poll = nullptr;
    ct::FnCtResInfo* ct_res_info = nullptr;
    ct::FnCtResults* ct_results = nullptr;
    ct::FnCtSend* ct_send = nullptr;
    // Optional: a library without it keeps the locale until the context
    // goes.
    ct::FnCsLocDrop* cs_loc_drop = nullptr;
    // Optional: libraries without a directory service lack them, and then
    // only the server list is unavailable.
    ct::FnCtDsLookup* ct_ds_lookup = nullptr;
    ct::FnCtDsObjinfo* ct_ds_objinfo = nullptr;
};

// The folders that may hold the libraries, from the SYBASE and SYBASE_OCS
// variables (null or empty: unset): "$SYBASE/$SYBASE_OCS/lib" when both are
// set, then "$SYBASE/lib"; none without SYBASE.
std::vector<CString> SybaseLibraryFolders(const char* sybase, const char* sybase_ocs);

// The Linux files of the two pairs.
inline constexpr const char16_t* kSybaseNewCtLibrary = u"libsybct64.so";
inline constexpr const char16_t* kSybaseNewCsLibrary = u"libsybcs64.so";
inline constexpr const char16_t* kSybaseOldLibrary = u"libct.so.4";

class CSybaseClient {
public:
    // The process-wide object: folders from the environment at each load
    // attempt, then the dynamic loader.
    CSybaseClient();
    // Only these folders, in order, then the loader when `use_loader`.
    CSybaseClient(std::vector<CString> folders, bool use_loader);
    // The folders of the environment at each load attempt, then the loader
    // when `use_loader`.
    explicit CSybaseClient(bool use_loader);
    // Exit().
    ~CSybaseClient();
    CSybaseClient(const CSybaseClient&) = delete;
    CSybaseClient& operator=(const CSybaseClient&) = delete;

    static CSybaseClient& Instance();

    // Loads a pair, resolves its entry points and allocates the context,
    // once (true at once afterwards). Sets the context's locale to UTF-8 so
    // that every text crosses the client in UTF-8, calls ct_init and logs the
    // library's version line at level 1. False with GetLoadFailure set; the
    // next call tries again.
    bool Load();
    // "Unable to load Sybase Open Client libraries (libsybct64.so or
    // libct.so.4)" and, on the next lines, where they were looked for; or why
    // a library that loaded could not be used.
    CString GetLoadFailure() const;

    // ct_exit(CS_FORCE_EXIT) and cs_ctx_drop when a context exists; the
    // libraries stay loaded. Safe to call twice.
    void Exit();

    // After Load returned true (they do not change until Exit).
    const SCtEntryPoints& Api() const {
        return m_api;
    }
    ct::CS_CONTEXT* Context() const {
        return m_context;
    }
    ct::CS_INT ContextVersion() const {
        return m_context_version;
    }
    // The newer pair loaded: structures carry 256-byte names.
    bool WideNames() const {
        return m_wide_names;
    }
    const CString& VersionLine() const {
        return m_version_line;
    }
    const CString& ClientLibraryPath() const {
        return m_ct.GetModulePath();
    }

    // The server names of the directory service, each as {name, "", false}.
    // False with `error` set when the libraries do not load or the library has
    // no directory service.
    bool EnumServers(std::vector<SDataSourceEntry>& list, CString& error);

private:
    std::vector<CString> SearchFolders() const;
    bool LoadPair(bool new_pair, const std::vector<CString>& folders);
    bool ResolveEntryPoints();
    bool AllocateContext();
    void Forget();

    mutable std::mutex m_mutex;
    bool m_from_environment = true;
    std::vector<CString> m_folders;
    bool m_use_loader = true;
    CDynamicLinkBase m_ct;
    CDynamicLinkBase m_cs;
    SCtEntryPoints m_api;
    ct::CS_CONTEXT* m_context = nullptr;
    ct::CS_INT m_context_version = 0;
    bool m_wide_names = false;
    CString m_version_line;
    CString m_load_failure;
};

// The process-wide client: Load, Exit and the directory server list.
bool LoadOpenClient();
void ExitOpenClient();
bool EnumSybaseServers(std::vector<SDataSourceEntry>& list, CString& error);
