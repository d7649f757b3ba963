/*
 * Reads facts about the process, its user and its host, and returns each as UTF-16, empty on
 * failure. The folder is cut from the program path, so it is empty whenever that path is.
 */
#include "platform/core/process_info.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/text_convert.h"

std::u16string GetProgramPath() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no NUL and cuts a long path silently, so a result filling all 4096 bytes may
    // be truncated and is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return Utf8ToUtf16(path);
}

std::u16string GetProgramFolder() {
    std::u16string path = GetProgramPath();
    const std::size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos) {
        return {};
    }
    path.resize(slash + 1);
    return path;
}

std::u16string GetCurrentUserName() {
    // getpwuid_r, not getenv first: $USER can be stale under su or sudo.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    // A return of 0 with a null result means no entry for this user; pw_name points into buffer.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name) {
        return Utf8ToUtf16(result->pw_name);
    }
    const char* user = std::getenv("USER");
    return user ? Utf8ToUtf16(user) : std::u16string();
}

std::u16string GetComputerName() {
    char name[256] = {};
    // The last byte stays zero, so even a truncated name is terminated.
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return {};
    }
    return Utf8ToUtf16(name);
}

void OutputDebugText(const char16_t* text) {
    if (!text || !std::getenv("TARVON_DEBUG_OUTPUT")) {
        return;
    }
    const std::string utf8 = Utf16ToUtf8(text);
    std::fprintf(stderr, "%s\n", utf8.c_str());
}
