#pragma once
// KDynamicLibrary: a shared library loaded by name at run time
// (dlopen with RTLD_NOW | RTLD_LOCAL) and its entry points looked up by name.
// RTLD_NOW makes a library with unresolved references fail here, with a
// message, rather than later inside a call; RTLD_LOCAL keeps one client
// library's symbols from binding another's (an ODBC driver must not bind to
// the driver manager's functions).
//
// The error text of a failed load or lookup is captured at once (dlerror is
// cleared by the next dl call) and kept until the next call.
//
// The Windows names of the client libraries map to their Linux files through
// one table (MapLibraryName).

#include <string>
#include <vector>

#include "platform/core/c_string.h"

class KDynamicLibrary {
public:
    KDynamicLibrary() = default;
    // Does not unload: client libraries start threads and register exit
    // handlers that must not outlive their code. Call Unload to unload.
    ~KDynamicLibrary() = default;
    KDynamicLibrary(const KDynamicLibrary&) = delete;
    KDynamicLibrary& operator=(const KDynamicLibrary&) = delete;
    KDynamicLibrary(KDynamicLibrary&& other) noexcept;
    KDynamicLibrary& operator=(KDynamicLibrary&& other) noexcept;

    // Loads the file (a path, or a bare name searched the system's way).
    // True at once when a library is already loaded. False with the error
    // text kept when the load fails; the object stays unloaded.
    bool Open(const std::string& file);
    bool Open(const char16_t* file);
    // Unloads the library; nothing when none is loaded.
    void Unload();

    bool IsLoaded() const {
        return m_handle != nullptr;
    }
    void* GetHandle() const {
        return m_handle;
    }
    // The full path the system loaded (the file as given when the system
    // does not say); empty when unloaded.
    const CString& GetPath() const {
        return m_path;
    }

    // The address of the entry point; null with the error text kept when
    // the library is not loaded or has no such symbol.
    void* GetSymbol(const char* name);

    // The text of the last failure of Open or GetSymbol.
    const CString& GetLastError() const {
        return m_error;
    }

private:
    void* m_handle = nullptr;
    CString m_path;
    CString m_error;
};

// The Linux files to try, in order, for a client library named by its
// Windows file ("odbc32.dll" -> "libodbc.so.2", "libsybct.dll" ->
// "libsybct64.so" then "libct.so.4", ...). The name's folder, if any, is kept
// before each file and the name is matched ignoring case. A name that is
// not in the table is returned alone, unchanged.
std::vector<CString> MapLibraryName(const char16_t* name);

// Looks for a bare library name in the folders the dynamic loader searches
// ($LD_LIBRARY_PATH, then the system's library folders), or checks that a
// path exists. The found path, or empty.
CString FindLibraryFile(const char16_t* name);
