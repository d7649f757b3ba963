/*
 * Chooses, loads and prepares the library through which DB2 is reached. ModeOf turns the server
 * type and options into a mode, LibraryFile turns the mode into a file, and Load must succeed
 * before Init allocates the environment. EnumDB2DataSources runs through the same steps with a
 * CDB2Env of its own.
 */
#include "dbaccess/db2/db2_env.h"

#include <mutex>

#include "platform/core/dynamic_library.h"

namespace {

// The libraries in the design's own terms; the library-name table turns
// them into the Linux files.
constexpr const char16_t* kClientName = u"db2cli.dll";
constexpr const char16_t* kDriverManagerName = u"odbc32.dll";

// Guards g_test_library, which is read and replaced from different threads.
std::mutex g_test_library_mutex;
CString g_test_library;

// Takes the first mapped file; a name without a mapping is used as it stands.
CString LinuxFile(const char16_t* windows_name) {
    const std::vector<CString> files = MapLibraryName(windows_name);
    return files.empty() ? CString(windows_name) : files.front();
}

} // namespace

void SetDB2LibraryForTesting(const char16_t* file) {
    std::lock_guard lock(g_test_library_mutex);
    g_test_library = file != nullptr ? CString(file) : CString();
}

int CDB2Env::ModeOf(DBMS_TYPE dbms_type, int connection_options) {
    // The option bit counts only for iSeries; with another server type it is ignored and the mode
    // is 0.
    return dbms_type == DBMS_DB2_ISERIES && (connection_options & kDB2OptionUseiAccess) != 0 ? 1 : 0;
}

CString CDB2Env::LibraryFile() const {
    {
        // The lock ends with this block, after the name has been copied out.
        std::lock_guard lock(g_test_library_mutex);
        if (!g_test_library.IsEmpty()) {
            return g_test_library;
        }
    }
    return LinuxFile(m_mode == 1 ? kDriverManagerName : kClientName);
}

CString CDB2Env::LoadFailureText() {
    return CString(u"Unable to load x86 DB2 Client library (") + LinuxFile(kClientName) + u" or " +
           LinuxFile(kDriverManagerName) + u")";
}

bool CDB2Env::Load(CString& error) {
    error.Empty();
    if (IsResolved()) {
        return true;
    }
    const CString file = LibraryFile();
    // The base class logs the loader's text and whether the file exists.
    if (!CDynamicLinkBase::Load(file.GetString(), /*report_as_error=*/true)) {
        error = LoadFailureText();
        if (!GetLoadError().IsEmpty()) {
            error += u"\r\n";
            error += GetLoadError();
        }
        return false;
    }
    if (!ResolveEntryPoints(error)) {
        // Nothing of it has run: the next connect may find another file.
        Release();
        return false;
    }
    return true;
}

bool CDB2Env::Init() {
    // Must be read before AllocEnv, which sets the handle; otherwise the attribute below would
    // never be set.
    const bool fresh = GetEnv() == nullptr;
    if (!AllocEnv()) {
        return false;
    }
    if (fresh && m_mode == 1) {
        SetEnvAttr(kDB2iSeriesEnvAttribute, reinterpret_cast<SQLPOINTER>(1), 0);
    }
    return true;
}

bool EnumDB2DataSources(std::vector<SDataSourceEntry>& list, DBMS_TYPE dbms_type, CString& error,
                        int connection_options) {
    error.Empty();
    CDB2Env env(CDB2Env::ModeOf(dbms_type, connection_options));
    if (!env.Load(error)) {
        return false;
    }
    if (!env.Init()) {
        error = u"Unable to allocate Environment handle";
        return false;
    }
    // Load and Init come first, so mode 1 still reports a library that is not available.
    if (env.GetMode() == 1) {
        return true;
    }
    CString name;
    CString description;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        // The end of the list and a failure both stop here; the entries found so far are kept.
        if (!odbc::Succeeded(env.DataSource(direction, name, description))) {
            break;
        }
        name.Trim();
        list.push_back(SDataSourceEntry{name, description, false});
    }
    return true;
}
