/*
 * Loads one of two pairs of Sybase Open Client libraries at run time, keeps one shared client
 * context, and lists the servers named in the directory service. Load tries the newer pair in each
 * folder before the older one, resolves the entry points into a table, then allocates and
 * initializes a context from it. EnumServers goes through Load first, then runs a directory lookup
 * whose callback fills the caller's list. The context pointer marks the client as ready, and a
 * mutex guards loading, exit and the lookup. The free functions at the end forward to the
 * process-wide object.
 */
#include "dbaccess/sybase/sybase_client.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "foundation/log.h"
#include "platform/core/text_convert.h"

using namespace ct;

namespace {

// The context versions each pair is asked for, newest first.
constexpr CS_INT kNewPairVersions[] = {CS_VERSION_157_NEW, CS_VERSION_155_NEW, CS_VERSION_150_NEW};
// Order matters: AllocateContext stops at the first version accepted, so an older library refuses
// 12501 and may still take 12500, 1100 or 112.
constexpr CS_INT kOldPairVersions[] = {CS_VERSION_125_NEW, CS_VERSION_125, CS_VERSION_110, CS_VERSION_100};

// The object class of a server entry in the directory, and the attribute
// that holds the server's name.
constexpr char kServerObjectClass[] = "1.3.6.1.4.1.897.4.1.1";
// Compared as text with the attribute's identifier, so it must match character for character.
constexpr char kServerNameAttribute[] = "1.3.6.1.4.1.897.4.2.2";

// An empty folder gives the bare file name, which leaves the search to the loader. Otherwise
// exactly one slash is ensured: "/a/lib" and "/a/lib/" both give "/a/lib/x.so" for "x.so".
CString JoinPath(const CString& folder, const char16_t* file) {
    if (folder.IsEmpty()) {
        return CString(file);
    }
    CString path = folder;
    if (path[path.GetLength() - 1] != u'/') {
        path += u'/';
    }
    path += file;
    return path;
}

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

CS_RETCODE OnDirectoryLookup(CS_CONNECTION*, CS_INT, CS_RETCODE status, CS_INT entries, CS_DS_OBJECT* object,
                             CS_VOID* user_data);

// What a directory lookup callback needs besides its arguments: the library
// that called it (its ct_ds_objinfo) and the list.
struct SLookupTarget {
    // Borrowed from the client object, which must outlive the lookup.
    const SCtEntryPoints* api = nullptr;
    // The caller's list; entries are appended and what it already held stays.
    std::vector<SDataSourceEntry>* list = nullptr;
};

// Called by the library with the results of a lookup. It walks the entry's attributes to find the
// server's name and adds at most one list entry per call. Each path returns CS_CONTINUE, so an
// entry that cannot be read is skipped without ending the lookup.
CS_RETCODE OnDirectoryLookup(CS_CONNECTION*, CS_INT, CS_RETCODE status, CS_INT entries, CS_DS_OBJECT* object,
                             CS_VOID* user_data) {
    auto* target = static_cast<SLookupTarget*>(user_data);
    if (status != CS_SUCCEED || entries < 1 || target == nullptr || object == nullptr ||
        target->api->ct_ds_objinfo == nullptr) {
        return CS_CONTINUE;
    }
    const SCtEntryPoints& api = *target->api;
    CS_INT attributes = 0;
    if (api.ct_ds_objinfo(object, CS_GET, CS_DS_NUMATTR, CS_UNUSED, &attributes, sizeof attributes, nullptr) !=
        CS_SUCCEED) {
        return CS_CONTINUE;
    }
    // Attributes are numbered from 1, so the last index equals the count.
    for (CS_INT i = 1; i <= attributes; ++i) {
        CS_ATTRIBUTE attribute{};
        if (api.ct_ds_objinfo(object, CS_GET, CS_DS_ATTRIBUTE, i, &attribute, sizeof attribute, nullptr) !=
            CS_SUCCEED) {
            continue;
        }
        // The length comes from the library: a negative one becomes 0 and one above 512 becomes
        // 512, so the string never reads past the fixed buffer.
        const int oid_length = std::min<int>(std::max<int>(attribute.attr_type.oid_length, 0), CS_MAX_DS_STRING);
        // Only a single-valued attribute is taken, because the buffer below has room for one
        // CS_ATTRVALUE.
        if (std::string(attribute.attr_type.oid_buffer, static_cast<std::size_t>(oid_length)) != kServerNameAttribute ||
            attribute.attr_numvals != 1) {
            continue;
        }
        CS_ATTRVALUE value{};
        if (api.ct_ds_objinfo(object, CS_GET, CS_DS_ATTRVALS, i, &value, sizeof value, nullptr) != CS_SUCCEED) {
            break;
        }
        const int length = std::min<int>(std::max<int>(value.value_string.str_length, 0), CS_MAX_DS_STRING);
        target->list->push_back(
            {CStringFromUtf8(std::string_view(value.value_string.str_buffer, static_cast<std::size_t>(length))),
             CString(), false});
        break;
    }
    return CS_CONTINUE;
}

} // namespace

// Gives the folders in search order, the release's own folder first. With "/opt/sybase/" and
// "OCS-15_0" the result is "/opt/sybase/OCS-15_0/lib", then "/opt/sybase/lib". Without the first
// value the list is empty, whatever the second holds.
std::vector<CString> SybaseLibraryFolders(const char* sybase, const char* sybase_ocs) {
    std::vector<CString> folders;
    if (!IsSet(sybase)) {
        return folders;
    }
    CString root = CStringFromUtf8(sybase);
    // The length test keeps a root of "/" from being cut down to nothing.
    if (root.GetLength() > 1 && root[root.GetLength() - 1] == u'/') {
        root = root.Left(root.GetLength() - 1);
    }
    if (IsSet(sybase_ocs)) {
        folders.push_back(root + u"/" + CStringFromUtf8(sybase_ocs) + u"/lib");
    }
    folders.push_back(root + u"/lib");
    return folders;
}

CSybaseClient::CSybaseClient() = default;

// Searches the given folders instead of those from the environment.
CSybaseClient::CSybaseClient(std::vector<CString> folders, bool use_loader)
    : m_from_environment(false), m_folders(std::move(folders)), m_use_loader(use_loader) {
}

CSybaseClient::CSybaseClient(bool use_loader) : m_use_loader(use_loader) {
}

CSybaseClient::~CSybaseClient() {
    Exit();
}

CSybaseClient& CSybaseClient::Instance() {
    static CSybaseClient client;
    return client;
}

// The environment is read at each call, so a new load attempt sees changed variables. The empty
// folder goes last, which makes the loader's own search the final resort.
std::vector<CString> CSybaseClient::SearchFolders() const {
    std::vector<CString> folders =
        m_from_environment ? SybaseLibraryFolders(std::getenv("SYBASE"), std::getenv("SYBASE_OCS")) : m_folders;
    if (m_use_loader) {
        folders.emplace_back(); // the plain name, through the loader
    }
    return folders;
}

// Returns a copy made under the lock, since a Load on another thread may rewrite the text.
CString CSybaseClient::GetLoadFailure() const {
    std::lock_guard lock(m_mutex);
    return m_load_failure;
}

// Can be called repeatedly: once a context exists it returns at once. After a failure the next
// call tries again.
bool CSybaseClient::Load() {
    std::lock_guard lock(m_mutex);
    if (m_context != nullptr) {
        return true;
    }
    m_load_failure.Empty();
    // The libraries can be loaded while no context exists, after Exit or after a failed
    // allocation. The search is then skipped and only the context is made anew.
    if (!m_ct.IsLoaded()) {
        const std::vector<CString> folders = SearchFolders();
        if (!LoadPair(true, folders) && !LoadPair(false, folders)) {
            // A text already set by LoadPair names a more precise cause, such as a missing
            // companion library, and is kept over this general one.
            if (m_load_failure.IsEmpty()) {
                m_load_failure = CString(u"Unable to load Sybase Open Client libraries (") + kSybaseNewCtLibrary +
                                 u" or " + kSybaseOldLibrary + u")";
                CString places;
                for (const CString& folder : folders) {
                    places += u"\r\nfrom: ";
                    places += folder.IsEmpty() ? CString(u"the loader's search path") : folder;
                }
                m_load_failure += places;
            }
            return false;
        }
    }
    return AllocateContext();
}

// Takes the first folder holding the pair's Client-Library. If none does, it returns false with
// the failure text untouched. If one does but its companion or an entry point is missing, it sets
// the text and returns false without trying the remaining folders.
bool CSybaseClient::LoadPair(bool new_pair, const std::vector<CString>& folders) {
    const char16_t* ct_file = new_pair ? kSybaseNewCtLibrary : kSybaseOldLibrary;
    const char16_t* cs_file = new_pair ? kSybaseNewCsLibrary : kSybaseOldLibrary;
    for (const CString& folder : folders) {
        // A missing Client-Library is expected (the other pair may be there):
        // logged as information. A missing CS-Library beside it is an error.
        if (!m_ct.Load(JoinPath(folder, ct_file).GetString(), /*report_as_error=*/false)) {
            continue;
        }
        bool cs_loaded = m_cs.Load(JoinPath(folder, cs_file).GetString(), /*report_as_error=*/true);
        // Falls back to the plain name through the loader. For an empty folder this would repeat
        // the attempt just made.
        if (!cs_loaded && !folder.IsEmpty() && m_use_loader) {
            cs_loaded = m_cs.Load(cs_file, /*report_as_error=*/true);
        }
        if (!cs_loaded) {
            m_load_failure = CString(u"Unable to load Sybase Open Client libraries (") + cs_file +
                             u" is missing beside " + m_ct.GetModulePath() + u")";
            // Unloading makes IsLoaded false again, so a later Load searches afresh instead of
            // going on with half a pair.
            m_ct.Unload();
            return false;
        }
        // AllocateContext chooses its version list by this flag, so it must describe the pair now
        // loaded.
        m_wide_names = new_pair;
        if (!ResolveEntryPoints()) {
            Forget();
            return false;
        }
        return true;
    }
    return false;
}

// Fills a local table and copies it to m_api only when each required entry point was found, so a
// failed attempt never leaves a partial table. The macros use one name for both the field and the
// symbol, which keeps the two in step.
bool CSybaseClient::ResolveEntryPoints() {
    SCtEntryPoints api;
    KEntryPointResolver ct_resolver(m_ct);
    KEntryPointResolver cs_resolver(m_cs);
#define TW_CT_REQUIRE(name) ct_resolver.Require(api.name, #name)
#define TW_CS_REQUIRE(name) cs_resolver.Require(api.name, #name)
    TW_CS_REQUIRE(cs_ctx_alloc);
    TW_CS_REQUIRE(cs_ctx_drop);
    TW_CS_REQUIRE(cs_config);
    TW_CS_REQUIRE(cs_loc_alloc);
    TW_CS_REQUIRE(cs_locale);
    TW_CS_REQUIRE(cs_dt_crack);
    TW_CT_REQUIRE(ct_bind);
    TW_CT_REQUIRE(ct_callback);
    TW_CT_REQUIRE(ct_cancel);
    TW_CT_REQUIRE(ct_close);
    TW_CT_REQUIRE(ct_cmd_alloc);
    TW_CT_REQUIRE(ct_cmd_drop);
    TW_CT_REQUIRE(ct_command);
    TW_CT_REQUIRE(ct_con_alloc);
    TW_CT_REQUIRE(ct_con_drop);
    TW_CT_REQUIRE(ct_con_props);
    TW_CT_REQUIRE(ct_config);
    TW_CT_REQUIRE(ct_connect);
    TW_CT_REQUIRE(ct_describe);
    TW_CT_REQUIRE(ct_exit);
    TW_CT_REQUIRE(ct_fetch);
    TW_CT_REQUIRE(ct_init);
    TW_CT_REQUIRE(ct_options);
    TW_CT_REQUIRE(ct_poll);
    TW_CT_REQUIRE(ct_res_info);
    TW_CT_REQUIRE(ct_results);
    TW_CT_REQUIRE(ct_send);
    cs_resolver.Optional(api.cs_loc_drop, "cs_loc_drop");
    ct_resolver.Optional(api.ct_ds_lookup, "ct_ds_lookup");
    ct_resolver.Optional(api.ct_ds_objinfo, "ct_ds_objinfo");
#undef TW_CS_REQUIRE
#undef TW_CT_REQUIRE
    // Both resolvers finish before either result is tested, so the message can report what is
    // missing from both libraries.
    const bool ct_ok = ct_resolver.Finish();
    const bool cs_ok = cs_resolver.Finish();
    if (!ct_ok || !cs_ok) {
        m_load_failure = !ct_ok ? ct_resolver.GetMessage() : cs_resolver.GetMessage();
        if (!ct_ok && !cs_ok) {
            m_load_failure += u"\r\n";
            m_load_failure += cs_resolver.GetMessage();
        }
        return false;
    }
    // The directory functions are kept both or not at all: EnumServers tests only ct_ds_lookup,
    // yet its callback needs ct_ds_objinfo too.
    if (api.ct_ds_lookup == nullptr || api.ct_ds_objinfo == nullptr) {
        api.ct_ds_lookup = nullptr;
        api.ct_ds_objinfo = nullptr;
    }
    m_api = api;
    return true;
}

void CSybaseClient::Forget() {
    // Nothing of the libraries has run: unloading lets the next attempt look
    // again, in folders the user may have fixed meanwhile.
    m_api = SCtEntryPoints{};
    m_cs.Unload();
    m_ct.Unload();
}

// Called by Load with the mutex held and the entry points resolved. Members describing the context
// are set only at the end, so each failure return leaves m_context null.
bool CSybaseClient::AllocateContext() {
    CS_CONTEXT* context = nullptr;
    CS_INT version = 0;
    const CS_INT* versions = m_wide_names ? kNewPairVersions : kOldPairVersions;
    const std::size_t count = m_wide_names ? std::size(kNewPairVersions) : std::size(kOldPairVersions);
    for (std::size_t i = 0; i < count; ++i) {
        context = nullptr;
        if (m_api.cs_ctx_alloc(versions[i], &context) == CS_SUCCEED && context != nullptr) {
            version = versions[i];
            break;
        }
        context = nullptr;
    }
    if (context == nullptr) {
        m_load_failure = CString(u"Unable to allocate an Open Client context (") + m_ct.GetModulePath() + u")";
        KLog(kLogError) << m_load_failure;
        return false;
    }

    CS_LOCALE* locale = nullptr;
    if (m_api.cs_loc_alloc(context, &locale) == CS_SUCCEED && locale != nullptr) {
        // A writable array, because cs_locale takes a non-const pointer. The character set is set
        // after CS_LC_ALL so that the general setting does not replace it.
        char charset[] = "UTF8";
        m_api.cs_locale(context, CS_SET, locale, CS_LC_ALL, nullptr, CS_UNUSED, nullptr);
        m_api.cs_locale(context, CS_SET, locale, CS_SYB_CHARSET, charset, CS_NULLTERM, nullptr);
        if (m_api.cs_config(context, CS_SET, CS_LOC_PROP, locale, CS_UNUSED, nullptr) != CS_SUCCEED) {
            KLog(kLogInformation) << u"Open Client: the UTF-8 locale was not accepted by the context";
        }
        // The context keeps a copy of what it was given.
        if (m_api.cs_loc_drop != nullptr) {
            m_api.cs_loc_drop(context, locale);
        }
    }

    // The older pair's Client-Library knows the 12.5 behaviour under its
    // plain number only.
    CS_INT init_version = version;
    // For example, 12501 is passed to ct_init as 12500, while 1100 and 112 go through unchanged.
    // m_context_version still records the number the context was allocated with.
    if (!m_wide_names && (version == CS_VERSION_125_NEW || version == CS_VERSION_125)) {
        init_version = CS_VERSION_125;
    }
    if (m_api.ct_init(context, init_version) != CS_SUCCEED) {
        m_api.cs_ctx_drop(context);
        m_load_failure =
            CString(u"Unable to initialize Sybase Open Client Client-Library (") + m_ct.GetModulePath() + u")";
        KLog(kLogError) << m_load_failure;
        return false;
    }

    // The library is offered 256 of the 257 bytes, which leaves room for a terminator even when
    // the text fills the buffer.
    char line[257] = {};
    CS_INT length = 0;
    if (m_api.ct_config(context, CS_GET, CS_VER_STRING, line, 256, &length) == CS_SUCCEED) {
        line[256] = '\0';
        m_version_line = CStringFromUtf8(line);
        KLog(kLogSuccess) << m_version_line;
    }
    m_context_version = version;
    m_context = context;
    return true;
}

// Client-Library is shut down before the context it was initialized on is dropped. The libraries
// and entry points stay loaded, so a later Load can allocate a new context. A second call finds a
// null context and does nothing, which lets the destructor follow an explicit exit.
void CSybaseClient::Exit() {
    std::lock_guard lock(m_mutex);
    // No log line here: the process-wide object goes at exit, after the log
    // may have gone.
    if (m_context == nullptr) {
        return;
    }
    m_api.ct_exit(m_context, CS_FORCE_EXIT);
    m_api.cs_ctx_drop(m_context);
    m_context = nullptr;
}

// Appends to the list without clearing it. When the lookup itself fails, entries gathered before
// the failure may remain in the list.
bool CSybaseClient::EnumServers(std::vector<SDataSourceEntry>& list, CString& error) {
    if (!Load()) {
        error = GetLoadFailure();
        return false;
    }
    if (m_api.ct_ds_lookup == nullptr) {
        error = CString(u"The Open Client library has no directory service (") + m_ct.GetModulePath() + u")";
        return false;
    }
    CS_CONNECTION* connection = nullptr;
    if (m_api.ct_con_alloc(m_context, &connection) != CS_SUCCEED || connection == nullptr) {
        error = u"Unable to allocate an Open Client connection";
        return false;
    }
    // The lookup callback belongs to the context: the one installed before
    // is put back, so that the lookup of one list never changes another's.
    // The lock keeps two lists from being gathered through one callback.
    std::lock_guard lock(m_mutex);
    CS_VOID* previous = nullptr;
    m_api.ct_callback(m_context, nullptr, CS_GET, CS_DS_LOOKUP_CB, &previous);
    m_api.ct_callback(m_context, nullptr, CS_SET, CS_DS_LOOKUP_CB, reinterpret_cast<CS_VOID*>(&OnDirectoryLookup));

    CS_OID object_class{};
    // The length leaves out the terminator: 21 for this identifier, although the copy below takes
    // all 22 characters.
    object_class.oid_length = static_cast<CS_INT>(sizeof kServerObjectClass - 1);
    std::copy(std::begin(kServerObjectClass), std::end(kServerObjectClass), object_class.oid_buffer);
    CS_DS_LOOKUP_INFO info{};
    info.objclass = &object_class;
    info.path = nullptr;
    info.pathlen = 0;
    // Lives on this stack frame, so the lookup must have finished with it before the function
    // returns.
    SLookupTarget target{&m_api, &list};
    CS_INT request = 0;
    const CS_RETCODE status = m_api.ct_ds_lookup(connection, CS_SET, &request, &info, &target);

    // Restoring the callback and releasing the connection come before the status test, so a failed
    // lookup cleans up as well.
    m_api.ct_callback(m_context, nullptr, CS_SET, CS_DS_LOOKUP_CB, previous);
    m_api.ct_close(connection, CS_FORCE_CLOSE);
    m_api.ct_con_drop(connection);
    if (status != CS_SUCCEED) {
        error = u"The Open Client directory lookup failed";
        return false;
    }
    return true;
}

bool LoadOpenClient() {
    return CSybaseClient::Instance().Load();
}

// Without an earlier load this only creates the shared object and returns, as there is no context
// to end.
void ExitOpenClient() {
    CSybaseClient::Instance().Exit();
}

bool EnumSybaseServers(std::vector<SDataSourceEntry>& list, CString& error) {
    return CSybaseClient::Instance().EnumServers(list, error);
}
