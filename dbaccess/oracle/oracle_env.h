#pragma once
// COracleEnv: the Oracle client library of the process and its one OCI
// environment. The Oracle back end never links the client: the library
// (libclntsh.so, the Linux file of the client named "oci.dll" in the
// library-name table) is opened at the first connect, from the Oracle home
// folder when one is set, else from the loader's search path, and every entry
// point the back end calls is resolved right then (SOciEntryPoints).
//
// Connections open on their own worker threads, so two of them may reach
// Load or GetEnvironment at the same moment: both run under one lock, the
// library is opened and resolved once and one environment is created, which
// every connection shares (it is created in threaded mode). A library that
// loaded stays loaded, and a later change of the home has no effect on it.
// A failed load or environment is tried again at the next call, so a user
// who fixes the home setting need not restart.
//
// The process-wide object is Instance(); tests make objects of their own,
// each opening the library file its home names.

#include <mutex>

#include "dbaccess/dynamic_link.h"
#include "dbaccess/oracle/oci_api.h"
#include "platform/core/c_string.h"

class COracleEnv : public CDynamicLinkBase {
public:
    COracleEnv() = default;
    // The exit sequence: frees the environment (OCIHandleFree, type 1) and,
    // when the client exports OCIEnvCreate and OCITerminate, calls
    // OCITerminate(0). The library itself stays loaded.
    ~COracleEnv() override;

    // The process-wide object, destroyed at exit.
    static COracleEnv& Instance();

    // The Linux file of the client library: "libclntsh.so".
    static CString GetClientLibraryName();

    // The folder that holds the client library, empty for the loader's search
    // path. Every Oracle command sets it from the Oracle home setting when it
    // is made; it counts only until a load succeeds.
    void SetHome(const CString& home);
    CString GetHome() const;

    // Loads the client library and resolves its entry points, once. True
    // when the library is loaded with every required entry point. False
    // leaves nothing loaded and GetLoadFailure holds the connect failure text:
    //   "Failed to load x86 Oracle Client library (libclntsh.so)\r\nfrom: "
    //   + the home (or "PATH") + "\r\n" + the loader's own text
    // when the file does not load, or, when it lacks required entry points,
    //   "Dynamic linking failed for function: " + the missing names + " (" +
    //   the library path + ")".
    // Never ends the process.
    bool Load();
    CString GetLoadFailure() const;

    // The entry points, and the Has* answers below that read them: only
    // after Load returned true (they do not change after that, so no lock is
    // needed to read them).
    const SOciEntryPoints& Api() const {
        return m_api;
    }
    // The client exports OCIEnvCreate (so OCITerminate is called at exit).
    bool HasEnvCreate() const {
        return m_api.OCIEnvCreate != nullptr;
    }
    // The client exports OCIStmtFetch2 (rows are fetched with it).
    bool HasStmtFetch2() const {
        return m_api.OCIStmtFetch2 != nullptr;
    }
    // XMLTYPE values can be read: the client exports OCIXmlDbInitXmlCtx,
    // OCIXmlDbFreeXmlCtx and XmlSaveDom. Without them XMLTYPE columns show as
    // unsupported.
    bool HasXmlSupport() const {
        return m_api.XmlSaveDom != nullptr;
    }

    // The environment (threaded and object mode, UTF-16 for both character
    // sets), created at the first call after a successful Load and kept until
    // exit. Null when the library is not loaded or the client refuses to
    // create it; the next call tries again.
    oci::OCIEnv* GetEnvironment();

    // The connect failure text when GetEnvironment gives null:
    // "Failed to initialize Oracle Client Library (libclntsh.so)".
    static CString GetEnvironmentFailure();

private:
    // Both under m_mutex.
    bool ResolveEntryPoints();
    void ForgetLibrary();

    mutable std::mutex m_mutex;
    CString m_home;
    CString m_load_failure;
    bool m_ready = false; // loaded and resolved
    SOciEntryPoints m_api;
    oci::OCIEnv* m_env = nullptr;
};
