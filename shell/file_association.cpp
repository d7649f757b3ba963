/*
 * Registers file extensions for the current user as a MIME type that opens with this program.
 * ParseAssociationExtensions turns the text entered into a list, and AssociateExtensions merges it
 * with the extensions already in the program's own MIME package. It then writes a desktop entry
 * and the package below UserDataHome and runs the desktop's tools on them. The order matters: old
 * contents are read before anything is written, so that a failed write can be undone. Once both
 * files are written they stay, even if a tool fails afterwards.
 */
#include "shell/file_association.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/core/atomic_file.h"
#include "platform/core/bounded_read.h"
#include "platform/core/text_convert.h"

// POSIX leaves this declaration to the program; RunTool passes it on so that the tools see the
// same environment, PATH and XDG_DATA_HOME included.
extern char** environ;

namespace {

// Above the weight of the shared database's own globs (50), so that an
// extension another type claims too (".sql") opens as ours.
constexpr char kGlobWeight[] = "80";
// The desktop files and MIME packages read back are a few lines.
constexpr std::int64_t kAssociationFileByteLimit = std::int64_t{4} * 1024 * 1024;
// Shared by PackageText, which writes it, and ExtensionsInPackage, which searches for it. Both
// must use the same spelling, or extensions from earlier runs would be lost at the next rewrite.
constexpr char kGlobStart[] = "pattern=\"*.";

// The result goes into an attribute in double quotes. The quote has to be escaped for the XML and
// also because ExtensionsInPackage takes the next quote as the end of the extension.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// Undoes XmlEscaped. The ampersand entity has to come last: an escaped ampersand followed by "lt;"
// must come back as those four characters, not as a less-than sign. The search goes on one
// character after each replacement, so a restored ampersand is not read as the start of a new
// entity.
std::string XmlUnescaped(std::string text) {
    const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, std::char_traits<char>::length(entity), plain);
        }
    }
    return text;
}

// The file's bytes; nothing when it cannot be read (or is missing).
std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
    std::string bytes;
    int error_number = 0;
    if (!ReadFileBounded(path.string(), kAssociationFileByteLimit, bytes, error_number)) {
        return std::nullopt;
    }
    return bytes;
}

// The extensions an earlier association wrote into our own package.
std::vector<std::string> ExtensionsInPackage(const std::string& package) {
    std::vector<std::string> extensions;
    for (std::size_t at = package.find(kGlobStart); at != std::string::npos; at = package.find(kGlobStart, at)) {
        at += std::char_traits<char>::length(kGlobStart);
        const std::size_t end = package.find('"', at);
        // Without a closing quote the text is cut short; the extensions found so far are kept.
        if (end == std::string::npos) {
            break;
        }
        extensions.push_back(XmlUnescaped(package.substr(at, end - at)));
        // Going on from the closing quote makes each round move forward, so the loop ends.
        at = end;
    }
    return extensions;
}

// Gives the whole package, not an addition to it: an extension missing from the list is no longer
// associated once the file is written.
std::string PackageText(const std::vector<std::string>& extensions) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    text += std::string("  <mime-type type=\"") + kTarvonDocumentMimeType + "\">\n";
    text += "    <comment>Tarvon SQL script</comment>\n";
    for (const std::string& extension : extensions) {
        text +=
            std::string("    <glob ") + kGlobStart + XmlEscaped(extension) + "\" weight=\"" + kGlobWeight + "\"/>\n";
    }
    text += "  </mime-type>\n</mime-info>\n";
    return text;
}

// The type named here must be the one PackageText declares, since it is the link between the
// extensions and the program. The desktop puts the path of the opened file in place of %f.
std::string DesktopEntryText() {
    return std::string("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Tarvon\n"
                       "Comment=SQL workbench\n"
                       "Exec=tarvon -o %f\n"
                       "Terminal=false\n"
                       "MimeType=") +
           kTarvonDocumentMimeType + ";\n";
}

// Sets the error only on failure, so a caller's text is untouched after success.
bool WriteText(const std::filesystem::path& path, const std::string& text, std::string& error) {
    std::u16string why;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (WriteFileAtomically(Utf8ToUtf16(path.string()), std::span<const std::uint8_t>(bytes, text.size()),
                            kNewFileModeDefault, &why)) {
        return true;
    }
    error = Utf16ToUtf8(why);
    return false;
}

// Puts a file back as it was before this association touched it.
void Restore(const std::filesystem::path& path, const std::optional<std::string>& old_text) {
    // A failure while undoing is dropped, so that the caller still reports the write that failed
    // first.
    std::string ignored;
    if (old_text) {
        WriteText(path, *old_text, ignored);
        return;
    }
    std::error_code error;
    std::filesystem::remove(path, error);
}

// The program's full path from PATH; empty when it is not installed.
std::string FindInPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry in PATH means the current folder, as in a shell.
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Runs the program without a shell, its output dropped; false (with the
// reason) when it could not start or ended with a failure.
bool RunTool(const std::string& program, std::vector<std::string> arguments, std::string& error) {
    // Inserted before the pointers are taken, because inserting may move the strings. The program
    // is also its own first argument, as usual for argv.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // The null pointer marks the end of argv; the reserve above counts it.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0) {
        error = program + ": " + std::strerror(spawned);
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated; the child would otherwise be
    // left uncollected.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = program + ": " + std::strerror(errno);
            return false;
        }
    }
    // A child ended by a signal has no exit code and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = program + " failed";
        return false;
    }
    return true;
}

} // namespace

// Splits at semicolons and commas and keeps what follows the first point of each part: "*.sql;
// .tab, *.sql, txt" gives "sql" and "tab", as the repeat and the part without a point are skipped.
// "*.tar.gz" gives "tar.gz".
std::vector<CString> ParseAssociationExtensions(const CString& text) {
    std::vector<CString> extensions;
    int start = 0;
    while (start <= text.GetLength()) {
        int end = start;
        while (end < text.GetLength() && text[end] != u';' && text[end] != u',') {
            ++end;
        }
        CString part = text.Mid(start, end - start);
        part.Trim();
        // Moved on before the checks below, so that a skipped part cannot hold the loop in place.
        // After the last part it is one past the length, which ends the loop.
        start = end + 1;
        const int point = part.Find(u'.');
        if (point < 0) {
            continue;
        }
        const CString extension = part.Mid(point + 1);
        if (!extension.IsEmpty() && std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
            extensions.push_back(extension);
        }
    }
    return extensions;
}

std::string UserDataHome() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // Only an absolute path counts, as the XDG base directory rules ask; an empty or relative
    // value falls back to the folder below HOME.
    if (data_home != nullptr && data_home[0] == '/') {
        return data_home;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share";
}

bool AssociateExtensions(const std::vector<CString>& extensions, std::string& error) {
    const std::filesystem::path data_home = UserDataHome();
    const std::filesystem::path mime_folder = data_home / "mime";
    const std::filesystem::path package_path = mime_folder / "packages" / kTarvonMimePackageName;
    const std::filesystem::path desktop_path = data_home / "applications" / kTarvonDesktopFileName;

    // Read before any write: the texts serve Restore, and the package also supplies the extensions
    // to carry over.
    const std::optional<std::string> old_package = ReadWhole(package_path);
    const std::optional<std::string> old_desktop = ReadWhole(desktop_path);
    std::vector<std::string> all = old_package ? ExtensionsInPackage(*old_package) : std::vector<std::string>();
    for (const CString& extension : extensions) {
        const std::string utf8 = Utf16ToUtf8(std::u16string_view(extension.GetString()));
        if (std::find(all.begin(), all.end(), utf8) == all.end()) {
            all.push_back(utf8);
        }
    }

    // Folders made here are taken away again when nothing could be written.
    std::vector<std::filesystem::path> made;
    // Parents come before their subfolders, because create_directory makes one level only. Just
    // the data folder itself may need several levels.
    for (const std::filesystem::path& folder :
         {data_home, mime_folder, package_path.parent_path(), desktop_path.parent_path()}) {
        std::error_code code;
        if (std::filesystem::is_directory(folder, code)) {
            continue;
        }
        const bool created = folder == data_home ? std::filesystem::create_directories(folder, code)
                                                 : std::filesystem::create_directory(folder, code);
        if (!created) {
            error = folder.string() + ": " + code.message();
            // Backwards, because remove takes only empty folders and the inner ones must go first.
            for (auto it = made.rbegin(); it != made.rend(); ++it) {
                std::filesystem::remove(*it, code);
            }
            return false;
        }
        made.push_back(folder);
    }
    const auto undo_folders = [&made] {
        std::error_code code;
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            std::filesystem::remove(*it, code);
        }
    };
    if (!WriteText(desktop_path, DesktopEntryText(), error)) {
        undo_folders();
        return false;
    }
    if (!WriteText(package_path, PackageText(all), error)) {
        // The desktop entry is already replaced at this point, so it gets its old text back, or is
        // removed if there was none. This has to precede undo_folders, which cannot remove a
        // folder with a file in it.
        Restore(desktop_path, old_desktop);
        undo_folders();
        return false;
    }

    // A tool that is not installed is skipped without an error; one that runs and fails makes the
    // result false. The database is updated first, so that the type is known when xdg-mime makes
    // the program its default.
    if (const std::string update = FindInPath("update-mime-database"); !update.empty()) {
        if (!RunTool(update, {mime_folder.string()}, error)) {
            return false;
        }
    }
    if (const std::string xdg_mime = FindInPath("xdg-mime"); !xdg_mime.empty()) {
        if (!RunTool(xdg_mime, {"default", kTarvonDesktopFileName, kTarvonDocumentMimeType}, error)) {
            return false;
        }
    }
    return true;
}
