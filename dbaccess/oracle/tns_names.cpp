#include "dbaccess/oracle/tns_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "dbaccess/oracle/oracle_env.h"
#include "foundation/file.h"
#include "foundation/file_reader.h"
#include "foundation/log.h"
#include "platform/core/dynamic_library.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

constexpr const char16_t* kTnsFile = u"tnsnames.ora";
constexpr const char16_t* kTnsAdmin = u"TNS_ADMIN";
constexpr const char16_t* kOracleHome = u"ORACLE_HOME";
constexpr const char16_t* kOracleKey = u"SOFTWARE\\ORACLE";
constexpr const char16_t* kNotLocated =
    u"Failed to locate TNSNAMES.ORA file.\r\n You still might be able to connect in case of LDAP or NAMESERVER.";
// Far beyond any alias list a person keeps, and small enough to read at once.
constexpr std::int64_t kTnsFileSizeLimit = std::int64_t{4} * 1024 * 1024;

bool IsSeparator(char16_t ch) {
    return ch == u'/' || ch == u'\\';
}

// `folder` and `name` joined by one '/'.
CString JoinPath(const CString& folder, const char16_t* name) {
    CString path = folder;
    if (!path.IsEmpty() && !IsSeparator(path[path.GetLength() - 1])) {
        path += u'/';
    }
    path += name;
    return path;
}

// The index of the last '/' or '\', or -1.
int LastSeparator(const CString& path) {
    for (int index = path.GetLength() - 1; index >= 0; --index) {
        if (IsSeparator(path[index])) {
            return index;
        }
    }
    return -1;
}

// The variable's value; empty when it is unset or set to nothing, which the
// search treats alike.
CString GetEnvironmentText(const char16_t* name) {
    const char* value = std::getenv(Utf16ToUtf8(std::u16string_view(name)).c_str());
    return value != nullptr ? CStringFromUtf8(value) : CString();
}

void LogInfo(const CString& text) {
    KLog(kLogInformation) << text;
}

// The search of LoadTnsNames, one candidate after the other. Each Try*
// step answers true when it found a file; the file is then read and the
// search is over, whatever the read gives.
class KTnsSearch {
public:
    KTnsSearch(std::vector<SDataSourceEntry>& entries, CString& text) : m_entries(entries), m_text(text) {
    }

    bool Run(const CString& home) {
        LogInfo(CString(u"Looking for ") + kTnsFile);
        if (TryEnvironmentAdmin() || TryRegistry(kTnsAdmin, u"Trying Registry key ")) {
            return m_result;
        }
        CString folder;
        if (!FindClientFolder(home, folder)) {
            return NotFound();
        }
        TryOracleKey(folder);
        // The client library normally sits in bin/ or lib/ of the home, so
        // the configuration is looked for beside that folder.
        const CString parent = folder.Left(LastSeparator(folder) + 1);
        if (TryAdminFolder(parent, u"network/admin/") || TryAdminFolder(parent, u"net80/admin/") ||
            TryEnvironmentHome() || TryRegistry(kOracleHome, u"Trying registry ")) {
            return m_result;
        }
        return NotFound();
    }

private:
    bool TryEnvironmentAdmin() {
        LogInfo(CString(u"Trying environment variable ") + kTnsAdmin);
        const CString value = GetEnvironmentText(kTnsAdmin);
        if (value.IsEmpty()) {
            LogInfo(CString(kTnsAdmin) + u" not set");
            return false;
        }
        return TryFile(JoinPath(value, kTnsFile), u"File referenced by TNS_ADMIN environment variable not found: ");
    }

    bool TryEnvironmentHome() {
        LogInfo(u"Trying ORACLE_HOME environment variable");
        const CString value = GetEnvironmentText(kOracleHome);
        if (value.IsEmpty()) {
            return false;
        }
        const CString candidate = JoinPath(JoinPath(value, u"network/admin/"), kTnsFile);
        return TryFile(candidate, u"File referenced by ORACLE_HOME environment variable not found: ");
    }

    // There is no registry on this system: the step is logged as a value
    // that is not set, so the log still shows every place of the search.
    static bool TryRegistry(const char16_t* value_name, const char16_t* intro) {
        LogInfo(CString(intro) + kOracleKey + u" for " + value_name);
        LogInfo(CString(value_name) + u" not set in Registry");
        return false;
    }

    // The folder that holds the client library: the home itself, or the
    // folder of the file the loader would open. False, logged, when the
    // library is not there: the places that remain are all relative to it.
    static bool FindClientFolder(const CString& home, CString& folder) {
        const CString library = COracleEnv::GetClientLibraryName();
        if (!home.IsEmpty()) {
            CString trimmed = home;
            while (trimmed.GetLength() > 1 && IsSeparator(trimmed[trimmed.GetLength() - 1])) {
                trimmed.Delete(trimmed.GetLength() - 1);
            }
            const CString path = JoinPath(trimmed, library);
            LogInfo(CString(u"Trying Oracle Home: ") + home + u" " + path);
            if (FileExists(path)) {
                folder = trimmed;
                return true;
            }
            LogMissingLibrary(library, JoinPath(trimmed, u""));
            return false;
        }
        LogInfo(u"Trying default Oracle Home");
        const CString path = FindLibraryFile(library);
        if (path.IsEmpty()) {
            LogMissingLibrary(library, path);
            return false;
        }
        const int separator = LastSeparator(path);
        folder = separator > 0 ? path.Left(separator) : CString(separator == 0 ? u"/" : u".");
        return true;
    }

    static void LogMissingLibrary(const CString& library, const CString& where) {
        LogInfo(CString(u"Oracle Client Library (") + library + u") not found in  " + where + u" while resolving " +
                kTnsFile);
    }

    // oracle.key names the registry key of a client installed beside others;
    // without a registry its TNS_ADMIN value cannot be read.
    static void TryOracleKey(const CString& folder) {
        const CString key_file = JoinPath(folder, u"oracle.key");
        LogInfo(CString(u"Trying ") + kTnsAdmin + u" from: " + key_file);
        SFileReader reader;
        if (reader.Open(key_file.GetString(), /*log_errors=*/false)) {
            LogInfo(CString(kTnsAdmin) + u" not set in Registry");
        }
    }

    bool TryAdminFolder(const CString& parent, const char16_t* admin) {
        const CString candidate = parent + admin + kTnsFile;
        LogInfo(CString(u"Trying ") + candidate + u" directory");
        CString not_found = u"File not found in ";
        not_found += CString(admin).Left(CString(admin).GetLength() - 1);
        not_found += u" directory: ";
        return TryFile(candidate, not_found);
    }

    bool TryFile(const CString& candidate, const CString& not_found) {
        if (!FileExists(candidate)) {
            LogInfo(not_found + candidate);
            return false;
        }
        m_result = LoadTnsNamesFile(candidate, m_entries, m_text);
        return true;
    }

    bool NotFound() {
        m_text = kNotLocated;
        return false;
    }

    std::vector<SDataSourceEntry>& m_entries;
    CString& m_text;
    bool m_result = false;
};

// The alias of an entry: its text before the first '='. Empty when the
// entry has none, or when what precedes the '=' is itself a parenthesis
// (text that is no alias definition).
CString EntryName(const CString& entry) {
    const int equals = entry.Find(u'=');
    CString name = equals >= 0 ? entry.Left(equals) : entry;
    name.Trim();
    if (name.FindOneOf(u"()") >= 0) {
        return CString();
    }
    return name;
}

CString EntryDescription(const CString& entry) {
    CString description;
    ExtractTnsValue(entry, description, u"HOST");
    description += u':';
    ExtractTnsValue(entry, description, u"PORT");
    description += u", ";
    ExtractTnsValue(entry, description, u"SERVICE_NAME");
    ExtractTnsValue(entry, description, u"SID");
    return description;
}

bool FailedToLoad(const CString& path, CString& text, const char16_t* reason = nullptr) {
    text = CString(u"Failed to load file: ") + path;
    if (reason != nullptr && reason[0] != u'\0') {
        text += u" (";
        text += reason;
        text += u')';
    }
    KLog(kLogError) << text;
    return false;
}

// Closes the descriptor it holds.
class KOwnedFd {
public:
    explicit KOwnedFd(int fd) : m_fd(fd) {
    }
    ~KOwnedFd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    KOwnedFd(const KOwnedFd&) = delete;
    KOwnedFd& operator=(const KOwnedFd&) = delete;
    int Get() const {
        return m_fd;
    }

private:
    int m_fd;
};

// Opens the file without waiting on it (a FIFO would wait for a writer) and
// takes it only when it is a regular file of bounded size: a link to a
// device that never ends or a pipe nobody writes to would hold the reader for
// good. The reader then opens that same file through the descriptor. Null
// when the file is fit to read, else why not (empty when it cannot be opened).
const char16_t* OpenTnsFile(SFileReader& reader, const KOwnedFd& fd) {
    if (fd.Get() < 0) {
        return u"";
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return u"not a regular file";
    }
    if (status.st_size > kTnsFileSizeLimit) {
        return u"larger than 4 MB";
    }
    const std::string opened = "/proc/self/fd/" + std::to_string(fd.Get());
    if (!reader.Open(CStringFromUtf8(opened).GetString(), /*log_errors=*/false)) {
        return u"";
    }
    return nullptr;
}

// A line that starts a new entry: an alias in the first column. Lines of an
// entry's description start with blanks or a parenthesis.
bool StartsEntry(const CString& raw_line) {
    if (raw_line.IsEmpty()) {
        return false;
    }
    const char16_t first = raw_line[0];
    return !IsWhiteSpace(first) && first != u'(' && first != u')' && first != u'#';
}

// One entry per alias of "A.WORLD, ALIAS2 = (...)": every name the entry's
// aliases list shares its description.
void AddEntry(const CString& entry, std::vector<SDataSourceEntry>& entries) {
    const CString names = EntryName(entry);
    if (names.IsEmpty()) {
        return;
    }
    const CString description = EntryDescription(entry);
    int start = 0;
    while (start <= names.GetLength()) {
        int comma = names.Find(u',', start);
        if (comma < 0) {
            comma = names.GetLength();
        }
        CString name = names.Mid(start, comma - start);
        name.Trim();
        if (!name.IsEmpty()) {
            entries.push_back(SDataSourceEntry{name, description, false});
        }
        start = comma + 1;
    }
}

// The position where `key` stands as a key: a whole word (no identifier
// character on either side) followed, after optional blanks, by '='. The
// position just after the '=', or -1.
int FindKeyValue(std::u16string_view entry, std::u16string_view key) {
    if (key.empty()) {
        return -1;
    }
    for (std::size_t start = 0; start + key.size() <= entry.size(); ++start) {
        if (CompareNoCase(entry.substr(start, key.size()), key) != 0) {
            continue;
        }
        if (start > 0 && IsIdentifierChar(entry[start - 1])) {
            continue;
        }
        std::size_t after = start + key.size();
        if (after < entry.size() && IsIdentifierChar(entry[after])) {
            continue;
        }
        while (after < entry.size() && IsWhiteSpace(entry[after])) {
            ++after;
        }
        if (after < entry.size() && entry[after] == u'=') {
            return static_cast<int>(after + 1);
        }
    }
    return -1;
}

} // namespace

void ExtractTnsValue(const CString& entry, CString& summary, const char16_t* key) {
    const std::u16string_view text = entry.View();
    const int value = FindKeyValue(text, key != nullptr ? std::u16string_view(key) : std::u16string_view());
    if (value < 0) {
        return;
    }
    for (std::size_t index = static_cast<std::size_t>(value); index < text.size() && text[index] != u')'; ++index) {
        if (text[index] != u'=' && !IsWhiteSpace(text[index])) {
            summary += text[index];
        }
    }
}

// The file is read line by line and each entry gathered until its
// parentheses balance, which is all the structure an alias list needs: an
// entry may spread over any number of lines and nest as deep as it likes.
// A line that closes more than was opened cannot belong to a well-formed
// entry; the entry is dropped there rather than swallowing every entry after
// it. An entry still open when an alias starts in the first column is
// dropped too, so that one unbalanced entry costs only itself.
bool LoadTnsNamesFile(const CString& path, std::vector<SDataSourceEntry>& entries, CString& text) {
    SFileReader reader;
    KOwnedFd fd(::open(Utf16ToUtf8(path.View()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (const char16_t* reason = OpenTnsFile(reader, fd); reason != nullptr) {
        return FailedToLoad(path, text, reason);
    }
    // The size the status gave holds for a regular file on disk, not for one
    // of /proc, which reads as empty and may never end: the limit holds
    // while reading too.
    reader.SetByteLimit(kTnsFileSizeLimit);
    LogInfo(CString(u"Loading: ") + path);
    CString entry;
    int opened = 0;
    int closed = 0;
    CString line;
    try {
        while (reader.ReadLine(line)) {
            if (opened > 0 && StartsEntry(line)) {
                entry.Empty();
                opened = closed = 0;
            }
            line.Trim();
            if (line.IsEmpty() || line[0] == u'#') {
                continue;
            }
            entry += line;
            for (int index = 0; index < line.GetLength(); ++index) {
                opened += line[index] == u'(' ? 1 : 0;
                closed += line[index] == u')' ? 1 : 0;
            }
            if (closed > opened) {
                entry.Empty();
                opened = closed = 0;
                continue;
            }
            if (opened == 0 || opened != closed) {
                continue;
            }
            AddEntry(entry, entries);
            entry.Empty();
            opened = closed = 0;
        }
    } catch (const SFileException& failure) {
        if (failure.code == SFileException::kTooLarge) {
            return FailedToLoad(path, text, u"larger than 4 MB");
        }
        return FailedToLoad(path, text);
    }
    text = path;
    return true;
}

bool LoadTnsNames(const CString& home, std::vector<SDataSourceEntry>& entries, CString& text) {
    KTnsSearch search(entries, text);
    return search.Run(home);
}
