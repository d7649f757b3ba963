#include "platform/core/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

bool PathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` whose name equals `name` ignoring case; empty when
// there is none. Names are compared as UTF-16 with the program's own case
// table, so the answer is the same under every locale.
std::string FindNameNoCase(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return {};
    }
    const std::u16string wanted = Utf8ToUtf16(name);
    std::string best;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") {
            continue;
        }
        if (!EqualsNoCaseView(Utf8ToUtf16(candidate), wanted)) {
            continue;
        }
        if (best.empty() || candidate < best) {
            best = candidate;
        }
    }
    closedir(dir);
    return best;
}

} // namespace

std::string ToFileSystemPath(std::u16string_view path) {
    return Utf16ToUtf8(path);
}

std::string ResolvePathCase(const std::string& path) {
    if (path.empty() || PathExists(path)) {
        return path;
    }
    // `resolved` is the part settled so far, always ending at a '/' (or empty
    // for a relative path), so each component is looked up in it.
    std::string resolved;
    std::size_t pos = 0;
    while (pos < path.size() && path[pos] == '/') {
        resolved += '/';
        ++pos;
    }
    while (pos < path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string component = path.substr(pos, slash - pos);
        if (!component.empty() && component != "." && component != ".." && !PathExists(resolved + component)) {
            const std::string match = FindNameNoCase(resolved, component);
            if (match.empty()) {
                return path;
            }
            resolved += match;
        } else {
            resolved += component;
        }
        if (slash < path.size()) {
            resolved += '/';
        }
        pos = slash + 1;
    }
    return resolved;
}
