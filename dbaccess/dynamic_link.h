#pragma once
// CDynamicLinkBase: the base of every object that loads a client library by
// file name at run time and reaches its entry points by name. Nothing here
// links a client library.
//
// A back end resolves every entry point it needs right after the library
// loads (KEntryPointResolver), so a library without one of them fails the
// connect with a message naming the missing functions instead of failing
// later in the middle of a statement. A library, once loaded, stays loaded
// unless its owner unloads it explicitly.

#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/dynamic_library.h"

class CDynamicLinkBase {
public:
    CDynamicLinkBase() = default;
    virtual ~CDynamicLinkBase();
    CDynamicLinkBase(const CDynamicLinkBase&) = delete;
    CDynamicLinkBase& operator=(const CDynamicLinkBase&) = delete;

    // Loads the library once; true at once when already loaded. A Windows
    // library name is mapped to its Linux files, tried in order. Success logs
    // "Loaded Driver dll: " + path at level 1. Failure logs
    // "Unable to Load driver dll: " + name + " with error: " + the loader's
    // text, at level 3 when `report_as_error`, else 0; then, at level 0,
    // "Driver dll found but failed to load. Possible x86/x64 architecture
    // mismatch" when the file exists, or "Driver dll not found in PATH: " +
    // name when a bare name was not found. False leaves the object unloaded
    // and GetLoadError holds the loader's text.
    bool Load(const char16_t* name, bool report_as_error);
    // Unloads the library (a driver found unsuitable); nothing when unloaded.
    void Unload();
    bool IsLoaded() const {
        return m_module.IsLoaded();
    }
    const CString& GetModulePath() const {
        return m_module.GetPath();
    }
    const CString& GetLoadError() const {
        return m_load_error;
    }

    // The address of an entry point; null when the library is not loaded or
    // does not export it. Never ends the process.
    void* GetProc(const char* name);

protected:
    KDynamicLibrary m_module;
    CString m_load_error;
};

// Fills the function-pointer fields of a library object in one pass and says
// which required entry points are missing:
//
//   KEntryPointResolver resolver(m_driver);
//   resolver.Require(m_SQLFetch, "SQLFetch");
//   resolver.Optional(m_SQLSetEnvAttr, "SQLSetEnvAttr");
//   if (!resolver.Finish()) { AddMessage(resolver.GetMessage(), nullptr, 1, 0); return false; }
class KEntryPointResolver {
public:
    explicit KEntryPointResolver(CDynamicLinkBase& library) : m_library(library) {
    }

    // Looks the entry point up; a missing one is remembered and the field
    // set to null.
    template <typename Function> void Require(Function*& field, const char* name) {
        field = reinterpret_cast<Function*>(Lookup(name, /*required=*/true));
    }
    // Looks the entry point up; the field is null when it is missing.
    template <typename Function> void Optional(Function*& field, const char* name) {
        field = reinterpret_cast<Function*>(Lookup(name, /*required=*/false));
    }

    // True when every required entry point was found. Otherwise builds the
    // message "Dynamic linking failed for function: " + the missing names
    // joined by ", " + " (" + library path + ")" and logs it at level 3.
    bool Finish();
    const CString& GetMessage() const {
        return m_message;
    }
    const std::vector<CString>& GetMissing() const {
        return m_missing;
    }

private:
    void* Lookup(const char* name, bool required);

    CDynamicLinkBase& m_library;
    std::vector<CString> m_missing;
    CString m_message;
};
