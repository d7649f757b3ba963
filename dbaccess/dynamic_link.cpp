/*
 * Opens a client library from a list of candidate file names and gathers its entry points. Load
 * walks the names MapLibraryName yields and stops at the first that opens. Lookup then asks
 * GetProc for each address and records the required names that came back null, and Finish turns
 * that record into one message, so it has to follow the last lookup.
 */
#include "dbaccess/dynamic_link.h"

#include "foundation/log.h"
#include "platform/core/text_convert.h"

CDynamicLinkBase::~CDynamicLinkBase() = default;

bool CDynamicLinkBase::Load(const char16_t* name, bool report_as_error) {
    if (m_module.IsLoaded()) {
        return true;
    }
    m_load_error.Empty();
    const std::vector<CString> files = MapLibraryName(name);
    for (const CString& file : files) {
        if (m_module.Open(file.GetString())) {
            // Drops the texts of candidates that failed before this one, so GetLoadError is empty
            // after a success.
            m_load_error.Empty();
            KLog(kLogSuccess) << u"Loaded Driver dll: " << m_module.GetPath();
            return true;
        }
        // A mapped name has several candidates; keep every loader text, each
        // names its own file.
        if (!m_load_error.IsEmpty()) {
            m_load_error += u"; ";
        }
        m_load_error += m_module.GetLastError();
    }
    KLog(report_as_error ? kLogError : kLogInformation)
        << u"Unable to Load driver dll: " << name << u" with error: " << m_load_error;

    bool found = false;
    for (const CString& file : files) {
        found = found || !FindLibraryFile(file.GetString()).IsEmpty();
    }
    if (found) {
        KLog(kLogInformation) << u"Driver dll found but failed to load. Possible x86/x64 architecture mismatch";
    } else if (name != nullptr && name[0] != u'/') {
        // Only a leading slash suppresses this hint; a relative path such as lib/x.so still gets
        // it.
        KLog(kLogInformation) << u"Driver dll not found in PATH: " << name;
    }
    return false;
}

void CDynamicLinkBase::Unload() {
    m_module.Unload();
}

void* CDynamicLinkBase::GetProc(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    return m_module.GetSymbol(name);
}

void* KEntryPointResolver::Lookup(const char* name, bool required) {
    void* address = m_library.GetProc(name);
    if (address == nullptr && required) {
        // A null name is recorded as an empty one, so it still makes Finish fail.
        m_missing.push_back(CStringFromUtf8(name != nullptr ? name : ""));
    }
    return address;
}

bool KEntryPointResolver::Finish() {
    // Only the message is rebuilt; m_missing stays, so later calls fail as well.
    m_message.Empty();
    if (m_missing.empty()) {
        return true;
    }
    // The library stays usable for nothing, but the process goes on: the
    // connect that needed it fails with this text.
    m_message = u"Dynamic linking failed for function: ";
    for (std::size_t name_idx = 0; name_idx < m_missing.size(); ++name_idx) {
        if (name_idx > 0) {
            m_message += u", ";
        }
        m_message += m_missing[name_idx];
    }
    m_message += u" (";
    m_message += m_library.IsLoaded() ? m_library.GetModulePath() : CString(u"library not loaded");
    m_message += u")";
    KLog(kLogError) << m_message;
    return false;
}
