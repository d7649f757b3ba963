/*
 * Wraps dlopen, dlsym and dlclose behind an object that holds at most one library, and turns
 * library names into files to load. Open stores the handle that GetSymbol and Unload then work on,
 * and a failed Open or GetSymbol leaves its text in m_error. The name functions do not touch the
 * object: one translates a Windows name into candidate files, the other looks on disk without
 * loading anything.
 */
#include "platform/core/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

CString TakeLoaderError(const char* fallback) {
    // dlerror clears its text as it returns it, so it is called once and the pointer kept. It
    // gives null when no error is pending, and then the fallback is used.
    const char* text = dlerror();
    return CStringFromUtf8(text != nullptr ? text : fallback);
}

} // namespace

KDynamicLibrary::KDynamicLibrary(KDynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error)) {
}

KDynamicLibrary& KDynamicLibrary::operator=(KDynamicLibrary&& other) noexcept {
    if (this != &other) {
        // The handle held before is dropped without dlclose, in line with the destructor; call
        // Unload first if the old library should go.
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool KDynamicLibrary::Open(const std::string& file) {
    if (m_handle != nullptr) {
        // The name is not compared: while a library is loaded, asking for a different file also
        // gives true and the first library stays.
        return true;
    }
    m_error.Empty();
    // c_str() would end at an embedded zero, so dlopen would be given a shorter name than the
    // caller passed.
    if (file.empty() || file.find('\0') != std::string::npos) {
        m_error = u"Invalid library name";
        return false;
    }
    // Discards an error left by an earlier dl call, so the text read below belongs to this load.
    dlerror();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        m_error = TakeLoaderError("The library could not be loaded");
        return false;
    }
    m_handle = handle;
    // The loader's link map gives the file it actually chose for a bare name. The loaded file
    // counts as open even when this query fails; the given name then serves as the path.
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0') {
        m_path = CStringFromUtf8(map->l_name);
    } else {
        m_path = CStringFromUtf8(file);
    }
    return true;
}

bool KDynamicLibrary::Open(const char16_t* file) {
    if (m_handle != nullptr) {
        return true;
    }
    // The string_view below measures the length up to the terminator, so null must be turned away
    // first.
    if (file == nullptr) {
        m_error = u"Invalid library name";
        return false;
    }
    return Open(Utf16ToUtf8(std::u16string_view(file)));
}

void KDynamicLibrary::Unload() {
    if (m_handle == nullptr) {
        return;
    }
    dlclose(m_handle);
    m_handle = nullptr;
    m_path.Empty();
}

void* KDynamicLibrary::GetSymbol(const char* name) {
    m_error.Empty();
    if (m_handle == nullptr) {
        m_error = u"The library is not loaded";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(m_handle, name);
    // A symbol whose value is null counts as missing too. dlerror then has nothing to report, and
    // the fallback text is stored.
    if (address == nullptr) {
        m_error = TakeLoaderError("undefined symbol");
    }
    return address;
}

// ---- Library names ----------------------------------------------------------------

namespace {

struct SLibraryName {
    const char16_t* windows;
    // Tried in order; null marks an unused slot and is skipped.
    const char16_t* linux_files[2];
};

// The client libraries by their Windows names, which settings and options
// carry, and the files that provide the same API here. FreeTDS's libct
// carries both CT-Lib and CS-Lib.
// clang-format off
constexpr SLibraryName kLibraryNames[] = {
    {u"odbc32.dll",   {u"libodbc.so.2",  nullptr}},
    {u"oci.dll",      {u"libclntsh.so",  nullptr}},
    {u"db2cli.dll",   {u"libdb2.so",     nullptr}},
    {u"libsybct.dll", {u"libsybct64.so", u"libct.so.4"}},
    {u"libct.dll",    {u"libsybct64.so", u"libct.so.4"}},
    {u"libsybcs.dll", {u"libsybcs64.so", u"libct.so.4"}},
    {u"libcs.dll",    {u"libsybcs64.so", u"libct.so.4"}},
};
// clang-format on

int FileNameStart(std::u16string_view path) {
    const std::size_t cut = path.find_last_of(u"/\\");
    // Both separators count, since the names may be Windows paths: for "C:\lib\oci.dll" the last
    // one is at 6 and the result is 7. A bare name gives 0.
    return cut == std::u16string_view::npos ? 0 : static_cast<int>(cut + 1);
}

bool FileExists(const std::string& path) {
    // Tests existence alone, not whether the file can be read or loaded; a folder passes as well.
    return access(path.c_str(), F_OK) == 0;
}

} // namespace

// The result has at least one element, even for null, which gives one empty string.
// "/opt/x/LIBCT.DLL" has its file name at 7, matches "libct.dll" and gives "/opt/x/libsybct64.so",
// then "/opt/x/libct.so.4".
std::vector<CString> MapLibraryName(const char16_t* name) {
    if (name == nullptr) {
        return {CString()};
    }
    const std::u16string_view path(name);
    const int file_start = FileNameStart(path);
    const std::u16string_view file = path.substr(file_start);
    for (const SLibraryName& entry : kLibraryNames) {
        if (!EqualsNoCaseView(file, entry.windows)) {
            continue;
        }
        std::vector<CString> files;
        for (const char16_t* linux_file : entry.linux_files) {
            if (linux_file != nullptr) {
                CString candidate(path.substr(0, file_start));
                candidate += linux_file;
                files.push_back(candidate);
            }
        }
        return files;
    }
    return {CString(name)};
}

CString FindLibraryFile(const char16_t* name) {
    if (name == nullptr || *name == u'\0') {
        return CString();
    }
    const std::string file = Utf16ToUtf8(std::u16string_view(name));
    // A name with a slash is a path to the loader, so the folders are not searched for it.
    if (file.find('/') != std::string::npos) {
        return FileExists(file) ? CString(name) : CString();
    }
    std::vector<std::string> folders;
    if (const char* library_path = std::getenv("LD_LIBRARY_PATH"); library_path != nullptr) {
        std::string_view rest(library_path);
        // Splits at colons: "/a::/b" gives "/a", "." and "/b". After the last entry no colon is
        // left, substr has taken the whole rest, and the loop ends.
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            // An empty entry means the current folder, as the loader reads it.
            folders.emplace_back(folder.empty() ? "." : std::string(folder));
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
#if defined(__x86_64__)
    folders.emplace_back("/lib/x86_64-linux-gnu");
    folders.emplace_back("/usr/lib/x86_64-linux-gnu");
#elif defined(__aarch64__)
    folders.emplace_back("/lib/aarch64-linux-gnu");
    folders.emplace_back("/usr/lib/aarch64-linux-gnu");
#endif
    for (const char* folder : {"/usr/local/lib", "/lib64", "/usr/lib64", "/lib", "/usr/lib"}) {
        folders.emplace_back(folder);
    }
    // The first hit wins, so a file in LD_LIBRARY_PATH hides one of the same name in a system
    // folder.
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + file;
        if (FileExists(candidate)) {
            return CStringFromUtf8(candidate);
        }
    }
    return CString();
}
