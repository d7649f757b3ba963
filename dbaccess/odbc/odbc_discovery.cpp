#include "dbaccess/odbc/odbc_discovery.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "foundation/log.h"
#include "foundation/string_functions.h"
#include "platform/core/bounded_read.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

// Sections of the two files that hold settings rather than a driver or a
// data source.
constexpr const char16_t* kNonEntrySections[] = {u"ODBC", u"ODBC Drivers", u"ODBC Data Sources"};

// The driver manager's files hold a few entries; one larger than this is
// not read. The limit holds while reading: a file linked to one of /proc or
// to a device that never ends stops there.
constexpr std::int64_t kIniFileByteLimit = std::int64_t{4} * 1024 * 1024;

struct SIniSection {
    CString name;
    std::vector<std::pair<CString, CString>> values;

    // The value of the key (ignoring case); null when absent.
    const CString* Find(const char16_t* key) const {
        for (const auto& [name_of_key, value] : values) {
            if (name_of_key.CompareNoCase(key) == 0) {
                return &value;
            }
        }
        return nullptr;
    }
};

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = EnvironmentText("HOME");
    if (!home.empty()) {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return std::string();
}

std::u16string_view TrimView(std::u16string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Why a file could not be read, as the data-source list tells the user.
CString ReadFailureReason(int error_number) {
    switch (error_number) {
    case EFBIG:
        return u"larger than 4 MB";
    case EINVAL:
        return u"not a regular file";
    case EISDIR:
        return u"a folder";
    default:
        return CStringFromUtf8(std::strerror(error_number));
    }
}

// The driver manager's INI syntax: "[section]" lines, "key = value" lines,
// comment lines starting with '#' or ';'. Keys and values are trimmed; a
// line before the first section, or without '=', is ignored.
//
// A missing file has no sections. A file that cannot be read has none
// either; `failure` (when given) then says which and why. With `stop` the
// caller is off the window thread and may wait: a pipe in the file's place
// is read as its writer writes, until `stop` is set (then nothing is said).
std::vector<SIniSection> ReadIniFile(const CString& path, const std::atomic<bool>* stop = nullptr,
                                     CString* failure = nullptr) {
    std::vector<SIniSection> sections;
    if (path.IsEmpty()) {
        return sections;
    }
    std::string bytes;
    int read_error = 0;
    const std::string native = Utf16ToUtf8(path.View());
    const bool read = stop != nullptr ? ReadFileOrPipeBounded(native, kIniFileByteLimit, *stop, bytes, read_error)
                                      : ReadFileBounded(native, kIniFileByteLimit, bytes, read_error);
    if (!read) {
        if (read_error == ENOENT || read_error == ECANCELED) {
            return sections;
        }
        const CString text = CString(u"Failed to load file: ") + path + u" (" + ReadFailureReason(read_error) + u")";
        KLog(kLogError) << text;
        if (failure != nullptr) {
            if (!failure->IsEmpty()) {
                *failure += u'\n';
            }
            *failure += text;
        }
        return sections;
    }
    std::u16string text = Utf8ToUtf16(bytes);
    if (!text.empty() && text.front() == u'\xFEFF') {
        text.erase(0, 1);
    }
    std::u16string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find(u'\n');
        std::u16string_view line = TrimView(rest.substr(0, end));
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == u'#' || line.front() == u';') {
            continue;
        }
        if (line.front() == u'[') {
            const std::size_t close = line.find(u']');
            if (close != std::u16string_view::npos) {
                sections.push_back(SIniSection{CString(TrimView(line.substr(1, close - 1))), {}});
            }
            continue;
        }
        const std::size_t equals = line.find(u'=');
        if (equals == std::u16string_view::npos || sections.empty()) {
            continue;
        }
        sections.back().values.emplace_back(CString(TrimView(line.substr(0, equals))),
                                            CString(TrimView(line.substr(equals + 1))));
    }
    return sections;
}

bool IsEntrySection(const SIniSection& section) {
    if (section.name.IsEmpty()) {
        return false;
    }
    return std::none_of(std::begin(kNonEntrySections), std::end(kNonEntrySections),
                        [&](const char16_t* name) { return section.name.CompareNoCase(name) == 0; });
}

const SIniSection* FindSection(const std::vector<SIniSection>& sections, const char16_t* name) {
    for (const SIniSection& section : sections) {
        if (IsEntrySection(section) && section.name.CompareNoCase(name) == 0) {
            return &section;
        }
    }
    return nullptr;
}

// The entries of a driver list, trimmed, empty ones left out.
std::vector<CString> SplitDriverList(const char16_t* driver_list) {
    std::vector<CString> entries;
    if (driver_list == nullptr) {
        return entries;
    }
    const CString list(driver_list);
    int position = 0;
    while (position >= 0) {
        // The options page keeps the list one driver a line.
        CString entry = list.Tokenize(u";,\r\n", position);
        entry.Trim();
        if (!entry.IsEmpty()) {
            entries.push_back(entry);
        }
    }
    return entries;
}

bool EndsWithNoCase(const CString& text, const char16_t* suffix) {
    const int length = static_cast<int>(TextLength(suffix));
    return text.GetLength() >= length && text.Right(length).CompareNoCase(suffix) == 0;
}

// The file name of a driver path, without its folder.
CString DriverFileName(const CString& path) {
    const int slash = path.ReverseFind(u'/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

bool DriverNameMatchesList(const CString& driver, const char16_t* driver_list);

// A data source whose Driver= names the driver's library file rather than
// an installed driver: it is of the list's family when an installed driver
// of the list uses a library of the same file name.
bool DriverFileMatchesList(const CString& driver_file, const char16_t* driver_list) {
    const CString name = DriverFileName(driver_file);
    for (const CString& installed : GetInstalledDrivers()) {
        if (!DriverNameMatchesList(installed, driver_list)) {
            continue;
        }
        if (DriverFileName(GetInstalledDriverFile(installed.GetString())).CompareNoCase(name) == 0) {
            return true;
        }
    }
    return false;
}

// Whether a data source's driver value matches the list (see
// IsDataSourceOfDrivers).
bool DriverMatchesList(const CString& driver, const char16_t* driver_list) {
    if (DriverNameMatchesList(driver, driver_list)) {
        return true;
    }
    return IsDriverFileEntry(driver.GetString()) && DriverFileMatchesList(driver, driver_list);
}

bool DriverNameMatchesList(const CString& driver, const char16_t* driver_list) {
    if (driver.IsEmpty()) {
        return false;
    }
    for (const CString& entry : SplitDriverList(driver_list)) {
        if (EndsWithNoCase(entry, u".dll")) {
            return false;
        }
        if (IndexOfNoCase(driver, entry) >= 0) {
            return true;
        }
    }
    return false;
}

std::vector<SIniSection> ReadDataSources(const SOdbcIniFiles& files, const std::atomic<bool>* stop = nullptr,
                                         CString* failure = nullptr) {
    std::vector<SIniSection> sources = ReadIniFile(files.user_sources, stop, failure);
    for (SIniSection& section : ReadIniFile(files.system_sources, stop, failure)) {
        sources.push_back(std::move(section));
    }
    return sources;
}

} // namespace

SOdbcIniFiles GetOdbcIniFiles() {
    SOdbcIniFiles files;
    std::string system_folder = EnvironmentText("ODBCSYSINI");
    if (system_folder.empty()) {
        system_folder = "/etc";
    }
    std::string drivers = EnvironmentText("ODBCINSTINI");
    if (drivers.empty()) {
        drivers = "odbcinst.ini";
    }
    if (drivers.front() != '/') {
        drivers = system_folder + "/" + drivers;
    }
    files.drivers = CStringFromUtf8(drivers);
    files.system_sources = CStringFromUtf8(system_folder + "/odbc.ini");
    std::string user = EnvironmentText("ODBCINI");
    if (user.empty()) {
        const std::string home = HomeFolder();
        if (!home.empty()) {
            user = home + "/.odbc.ini";
        }
    }
    files.user_sources = CStringFromUtf8(user);
    return files;
}

CString GetOdbcDriverFolder() {
#if defined(__x86_64__)
    return u"/usr/lib/x86_64-linux-gnu/odbc";
#elif defined(__aarch64__)
    return u"/usr/lib/aarch64-linux-gnu/odbc";
#else
    return u"/usr/lib/odbc";
#endif
}

CString ResolveDriverFile(const char16_t* file) {
    CString path(file);
    path.Trim();
    if (path.IsEmpty() || path[0] == u'/') {
        return path;
    }
    CString candidate = GetOdbcDriverFolder();
    candidate += u'/';
    candidate += path;
    if (access(Utf16ToUtf8(candidate.View()).c_str(), F_OK) == 0) {
        return candidate;
    }
    return path;
}

bool IsDriverFileEntry(const char16_t* entry) {
    const CString text(entry);
    return EndsWithNoCase(text, u".dll") || EndsWithNoCase(text, u".so") || IndexOfNoCase(text, u".so.") >= 0;
}

std::vector<CString> GetInstalledDrivers() {
    std::vector<CString> names;
    for (const SIniSection& section : ReadIniFile(GetOdbcIniFiles().drivers)) {
        if (IsEntrySection(section) &&
            std::none_of(names.begin(), names.end(), [&](const CString& name) { return name == section.name; })) {
            names.push_back(section.name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

CString FindInstalledDriver(const char16_t* driver_list) {
    const std::vector<CString> drivers = GetInstalledDrivers();
    for (const CString& entry : SplitDriverList(driver_list)) {
        for (const CString& driver : drivers) {
            if (HasPrefixNoCase(entry, driver)) {
                return driver;
            }
        }
    }
    return CString();
}

CString GetInstalledDriverFile(const char16_t* driver_name) {
    if (driver_name == nullptr || *driver_name == u'\0') {
        return CString();
    }
    const std::vector<SIniSection> sections = ReadIniFile(GetOdbcIniFiles().drivers);
    const SIniSection* section = FindSection(sections, driver_name);
    if (section == nullptr) {
        return CString();
    }
    // 64-bit programs take "Driver64" first, as the driver manager does.
    for (const char16_t* key : {u"Driver64", u"Driver"}) {
        const CString* file = section->Find(key);
        if (file != nullptr && !file->IsEmpty()) {
            return ResolveDriverFile(*file);
        }
    }
    return CString();
}

namespace {

CString GetDataSourceValue(const char16_t* data_source, const char16_t* key) {
    if (data_source == nullptr || *data_source == u'\0') {
        return CString();
    }
    const std::vector<SIniSection> sources = ReadDataSources(GetOdbcIniFiles());
    const SIniSection* section = FindSection(sources, data_source);
    if (section == nullptr) {
        return CString();
    }
    const CString* value = section->Find(key);
    return value != nullptr ? *value : CString();
}

} // namespace

CString GetDataSourceDriver(const char16_t* data_source) {
    return GetDataSourceValue(data_source, u"Driver");
}

CString GetSqliteConnectFile(const CString& server, const CString& database) {
    if (!database.IsEmpty()) {
        return database;
    }
    if (server.Find(u'/') >= 0) {
        return server;
    }
    return GetDataSourceValue(server.GetString(), u"Database");
}

bool IsDataSourceOfDrivers(const char16_t* server, const char16_t* driver_list) {
    if (driver_list == nullptr || *driver_list == u'\0') {
        return false;
    }
    return DriverMatchesList(GetDataSourceDriver(server), driver_list);
}

bool EnumOdbcDataSources(std::vector<SDataSourceEntry>& list, const char16_t* driver_list, CString& error,
                         const std::atomic<bool>* stop) {
    error.Empty();
    const bool filtered = driver_list != nullptr && *driver_list != u'\0';
    std::vector<CString> seen;
    for (const SIniSection& section : ReadDataSources(GetOdbcIniFiles(), stop, &error)) {
        if (!IsEntrySection(section) || std::any_of(seen.begin(), seen.end(), [&](const CString& name) {
                return name.CompareNoCase(section.name) == 0;
            })) {
            continue;
        }
        seen.push_back(section.name);
        const CString* driver = section.Find(u"Driver");
        if (filtered && (driver == nullptr || !DriverMatchesList(*driver, driver_list))) {
            continue;
        }
        const CString* description = section.Find(u"Description");
        list.push_back(SDataSourceEntry{section.name, description != nullptr ? *description : CString(), filtered});
    }
    return error.IsEmpty();
}

bool EnumSqlServers(std::vector<SDataSourceEntry>&, CString& error, const char16_t*) {
    error.Empty();
    return true;
}

bool EnumInformixSqlHosts(std::vector<SDataSourceEntry>&) {
    return true;
}
