/*
 * Completes a path in three steps: split the text into folder and file name, complete the folder,
 * then put the name back behind it. Joining works on the text alone; the one change made on disk
 * is the optional creation of a folder that was joined to the program's.
 */
#include "foundation/program_path.h"

#include <string>
#include <string_view>
#include <vector>

#include "foundation/file.h"
#include "platform/core/process_info.h"

namespace {

bool IsSeparator(char16_t ch) {
    return ch == u'/' || ch == u'\\';
}

// `relative` joined to the absolute `base`, with '.' and '..' resolved
// lexically (the folder need not exist yet); never climbs above the root.
std::u16string JoinAndNormalise(std::u16string_view base, std::u16string_view relative) {
    std::vector<std::u16string_view> parts;
    const auto split = [&parts](std::u16string_view text) {
        std::size_t pos = 0;
        // The bound includes text.size(), where substr still gives an empty part; the last pass
        // sets pos to size + 1 and so ends the loop. Empty parts, from doubled or trailing
        // separators, are dropped.
        while (pos <= text.size()) {
            std::size_t end = pos;
            while (end < text.size() && !IsSeparator(text[end])) {
                ++end;
            }
            const std::u16string_view part = text.substr(pos, end - pos);
            if (part == std::u16string_view(u"..")) {
                if (!parts.empty()) {
                    parts.pop_back();
                }
            } else if (!part.empty() && part != std::u16string_view(u".")) {
                parts.push_back(part);
            }
            pos = end + 1;
        }
    };
    // The base goes first so that a leading ".." in `relative` removes its last part: "/opt/app"
    // with "../data/./x" gives "/opt/data/x".
    split(base);
    split(relative);
    std::u16string result;
    for (const std::u16string_view part : parts) {
        result += u'/';
        result += part;
    }
    return result.empty() ? std::u16string(u"/") : result;
}

} // namespace

CString MakeProgramRelativePath(const char16_t* path, const char16_t* default_name, bool create) {
    const std::u16string_view text = path ? std::u16string_view(path) : std::u16string_view();
    const int separator = FindLastPathSeparator(text);
    const std::size_t dot = text.rfind(u'.');

    std::u16string folder;
    std::u16string name;
    // A '.' before the last separator belongs to a folder: "v1.2/logs" is all folder, while
    // "v1.2/run.txt" splits into "v1.2" and "run.txt".
    if (dot != std::u16string_view::npos && static_cast<int>(dot) > separator) {
        name = text.substr(static_cast<std::size_t>(separator + 1));
        // A file at the root keeps its root.
        folder = separator < 0 ? std::u16string() : std::u16string(text.substr(0, separator == 0 ? 1 : separator));
    } else {
        folder = text;
        if (default_name) {
            name = default_name;
        }
    }

    const std::u16string program_folder = GetProgramFolder();
    if (folder.empty()) {
        folder = program_folder;
    } else if (folder.front() != u'/' && !program_folder.empty()) {
        folder = JoinAndNormalise(program_folder, folder);
        if (create) {
            CreateFolderPath(folder.c_str());
        }
    }
    if (!name.empty()) {
        // The root folder already ends in a separator, so "/run.txt" comes back without a doubled
        // slash.
        if (folder.empty() || !IsSeparator(folder.back())) {
            folder += u'/';
        }
        folder += name;
    }
    return CString(folder);
}
