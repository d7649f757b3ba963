#include "dbaccess/oracle/oracle_env.h"

#include <vector>

#include "foundation/log.h"
#include "platform/core/dynamic_library.h"

namespace {

// The client library's name in the design's own terms; the library-name
// table turns it into the Linux file.
constexpr const char16_t* kWindowsClientName = u"oci.dll";

} // namespace

COracleEnv::~COracleEnv() {
    // No log line here: the process-wide object goes at exit, after the log
    // may have gone.
    if (m_env == nullptr) {
        return;
    }
    m_api.OCIHandleFree(m_env, oci::OCI_HTYPE_ENV);
    m_env = nullptr;
    if (m_api.OCIEnvCreate != nullptr && m_api.OCITerminate != nullptr) {
        m_api.OCITerminate(oci::OCI_DEFAULT);
    }
}

COracleEnv& COracleEnv::Instance() {
    static COracleEnv env;
    return env;
}

CString COracleEnv::GetClientLibraryName() {
    const std::vector<CString> files = MapLibraryName(kWindowsClientName);
    return files.empty() ? CString(kWindowsClientName) : files.front();
}

void COracleEnv::SetHome(const CString& home) {
    std::lock_guard lock(m_mutex);
    m_home = home;
}

CString COracleEnv::GetHome() const {
    std::lock_guard lock(m_mutex);
    return m_home;
}

CString COracleEnv::GetLoadFailure() const {
    std::lock_guard lock(m_mutex);
    return m_load_failure;
}

CString COracleEnv::GetEnvironmentFailure() {
    return CString(u"Failed to initialize Oracle Client Library (") + GetClientLibraryName() + u")";
}

bool COracleEnv::Load() {
    std::lock_guard lock(m_mutex);
    if (m_ready) {
        return true;
    }
    m_load_failure.Empty();
    const CString file = GetClientLibraryName();
    CString path = m_home;
    if (!path.IsEmpty()) {
        if (path[path.GetLength() - 1] != u'/') {
            path += u'/';
        }
        path += file;
    } else {
        path = file;
    }
    // The base class logs the loader's text and whether the file exists.
    if (!CDynamicLinkBase::Load(path.GetString(), /*report_as_error=*/true)) {
        m_load_failure = u"Failed to load x86 Oracle Client library (";
        m_load_failure += file;
        m_load_failure += u")\r\nfrom: ";
        m_load_failure += m_home.IsEmpty() ? CString(u"PATH") : m_home;
        if (!GetLoadError().IsEmpty()) {
            m_load_failure += u"\r\n";
            m_load_failure += GetLoadError();
        }
        return false;
    }
    if (!ResolveEntryPoints()) {
        ForgetLibrary();
        return false;
    }
    m_ready = true;
    return true;
}

bool COracleEnv::ResolveEntryPoints() {
    SOciEntryPoints api;
    KEntryPointResolver resolver(*this);
    // The field and the exported name are one word, written once.
#define TW_OCI_REQUIRE(name) resolver.Require(api.name, #name)
#define TW_OCI_OPTIONAL(name) resolver.Optional(api.name, #name)
    TW_OCI_OPTIONAL(OCIEnvCreate);
    TW_OCI_REQUIRE(OCIEnvNlsCreate);
    TW_OCI_OPTIONAL(OCITerminate);
    TW_OCI_REQUIRE(OCIHandleAlloc);
    TW_OCI_REQUIRE(OCIHandleFree);
    TW_OCI_REQUIRE(OCIDescriptorAlloc);
    TW_OCI_REQUIRE(OCIDescriptorFree);
    TW_OCI_REQUIRE(OCIAttrSet);
    TW_OCI_REQUIRE(OCIAttrGet);
    TW_OCI_REQUIRE(OCIParamGet);
    TW_OCI_REQUIRE(OCIErrorGet);
    TW_OCI_REQUIRE(OCIServerAttach);
    TW_OCI_REQUIRE(OCIServerDetach);
    TW_OCI_REQUIRE(OCISessionBegin);
    TW_OCI_REQUIRE(OCISessionEnd);
    TW_OCI_REQUIRE(OCIPasswordChange);
    TW_OCI_REQUIRE(OCIServerVersion);
    TW_OCI_REQUIRE(OCIBreak);
    TW_OCI_REQUIRE(OCIReset);
    TW_OCI_REQUIRE(OCITransRollback);
    TW_OCI_REQUIRE(OCIStmtPrepare);
    TW_OCI_REQUIRE(OCIStmtExecute);
    TW_OCI_REQUIRE(OCIStmtFetch);
    TW_OCI_OPTIONAL(OCIStmtFetch2);
    TW_OCI_REQUIRE(OCIBindByName);
    TW_OCI_REQUIRE(OCIDefineByPos);
    TW_OCI_REQUIRE(OCIDefineDynamic);
    TW_OCI_REQUIRE(OCIDefineObject);
    TW_OCI_REQUIRE(OCINumberToReal);
    TW_OCI_REQUIRE(OCINumberToInt);
    TW_OCI_REQUIRE(OCILobGetLength);
    TW_OCI_REQUIRE(OCILobRead);
    TW_OCI_REQUIRE(OCIDateTimeGetDate);
    TW_OCI_REQUIRE(OCIDateTimeGetTime);
    TW_OCI_REQUIRE(OCITypeByName);
    TW_OCI_REQUIRE(OCIObjectUnpin);
    TW_OCI_REQUIRE(OCIObjectFree);
    TW_OCI_OPTIONAL(OCIXmlDbInitXmlCtx);
    TW_OCI_OPTIONAL(OCIXmlDbFreeXmlCtx);
    // The XML serialiser's library has no settled name on this platform; the
    // client library is asked for it. Without it XMLTYPE support is absent.
    TW_OCI_OPTIONAL(XmlSaveDom);
#undef TW_OCI_OPTIONAL
#undef TW_OCI_REQUIRE
    if (!resolver.Finish()) {
        m_load_failure = resolver.GetMessage();
        return false;
    }
    // A context can be neither made nor freed without the other two calls, so
    // the serialiser alone is of no use.
    if (api.OCIXmlDbInitXmlCtx == nullptr || api.OCIXmlDbFreeXmlCtx == nullptr) {
        api.XmlSaveDom = nullptr;
    }
    m_api = api;
    return true;
}

void COracleEnv::ForgetLibrary() {
    // The library lacks what the back end calls, so nothing of it has run;
    // unloading it lets the next connect try the folder the home names then.
    m_api = SOciEntryPoints{};
    Unload();
}

oci::OCIEnv* COracleEnv::GetEnvironment() {
    std::lock_guard lock(m_mutex);
    if (m_env != nullptr || !m_ready) {
        return m_env;
    }
    oci::OCIEnv* env = nullptr;
    const oci::sword status =
        m_api.OCIEnvNlsCreate(&env, oci::OCI_THREADED | oci::OCI_OBJECT, /*context=*/nullptr, /*malloc_fn=*/nullptr,
                              /*realloc_fn=*/nullptr, /*free_fn=*/nullptr, /*extra_memory=*/0,
                              /*user_memory=*/nullptr, oci::OCI_UTF16ID, oci::OCI_UTF16ID);
    if (status != oci::OCI_SUCCESS || env == nullptr) {
        KLog(kLogError) << u"OCIEnvNlsCreate failed with status " << status;
        // A client that fails may still have handed out a handle; it is of no
        // use, and only the client can release what it holds.
        if (env != nullptr) {
            m_api.OCIHandleFree(env, oci::OCI_HTYPE_ENV);
        }
        return nullptr;
    }
    m_env = env;
    return m_env;
}
