/*
 * Keeps one settings file in memory as a model and carries changes to it through to disk. Reads
 * search the published model. A change goes through Write, which takes the write lock and lets
 * WriteLocked pick up a file altered on disk, apply the caller's lambda to a clone, save it and
 * publish it. Problems met on the way are queued in m_pending_warnings and reach the sink after
 * the lock is released. A batch follows the same path but leaves the saving to the outermost
 * EndBatch, which puts back the model from before the batch when that save fails.
 */
#include "platform/core/settings_store.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/atomic_file.h"
#include "platform/core/bounded_read.h"
#include "platform/core/settings_models.h"
#include "platform/core/text_convert.h"

// A published model is never changed. A writer (writers take turns on the
// write lock) copies the current model, changes the copy, writes the file
// and only then publishes the copy, so a failed write changes neither the
// file nor what readers see. A reader takes a reference to the current model
// under a lock held for a pointer copy and searches it without any lock, so
// readers never wait for a file to be written and never hold up a writer.

namespace settings_detail {

bool IsBlankOrTab(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

// Returns a view into the caller's text, so it must not outlive that text. A carriage return is
// dropped at the end but not at the front: u" a \r" gives u"a".
std::u16string_view TrimBlanks(std::u16string_view text) {
    while (!text.empty() && IsBlankOrTab(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlankOrTab(text.back()) || text.back() == u'\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A line end closes a line and does not open another: u"a\r\n\nb\n" gives "a", "" and "b", and
// empty text gives no lines. The views point into `text`.
std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        const std::size_t next = end == std::u16string_view::npos ? text.size() : end + 1;
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        std::u16string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = next;
    }
    return lines;
}

void SetError(std::u16string* error, std::u16string_view message) {
    if (error != nullptr) {
        *error = message;
    }
}

// High half of the byte first, so 0x0F becomes "0f".
std::u16string HexBytes(const std::vector<std::uint8_t>& bytes) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

} // namespace settings_detail

using settings_detail::SetError;

namespace {

// A settings file larger than this is refused as unreadable (EFBIG): the
// store keeps its defaults and reports the file.
constexpr std::int64_t kSettingsFileByteLimit = std::int64_t{64} * 1024 * 1024;

std::u16string SystemErrorText(int error_number) {
    char buffer[256];
    // This form of strerror_r may return a fixed string and leave `buffer` untouched, so the
    // returned pointer is what counts.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return Utf8ToUtf16(text != nullptr ? text : "unknown error");
}

// "conf/settings.txt" gives "conf". A bare file name or a file directly under "/" gives an empty
// string, which Save takes as no folder to create.
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos || slash == 0 ? std::u16string() : path.substr(0, slash);
}

// mkdir -p: the folder and every missing parent, new ones with `mode`.
bool MakeFolders(const std::u16string& folder, int mode, std::u16string* error) {
    const std::string path = Utf16ToUtf8(folder);
    // The search starts at index 1 so that a leading '/' is not cut off as an empty part: "/a/b"
    // tries "/a", then "/a/b".
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            SetError(error, u"Failed to create the settings folder " + Utf8ToUtf16(part) + u" with error: " +
                                SystemErrorText(errno));
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST above does not say what is there, so a plain file would have passed as a folder. stat
    // follows links, so a link to a folder is accepted.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetError(error, u"Failed to create the settings folder " + folder + u": a file of that name is in the way");
        return false;
    }
    return true;
}

// What tells one version of a file from another: a replacement by rename is a
// new inode, an edit in place changes the size or the modification time.
template <typename Identity> Identity IdentityOf(const struct stat& info) {
    constexpr std::int64_t kNanoseconds = 1000000000;
    return Identity{info.st_dev, info.st_ino, info.st_size,
                    static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanoseconds + info.st_mtim.tv_nsec, true};
}

} // namespace

// The three makers fill just the field their type selects. The others keep their defaults, which
// matters because operator== compares all fields, whatever the type.
SSettingsValue SSettingsValue::String(std::u16string_view text) {
    SSettingsValue value;
    value.type = ESettingsValueType::String;
    value.text = text;
    return value;
}

SSettingsValue SSettingsValue::Dword(DWORD number) {
    SSettingsValue value;
    value.type = ESettingsValueType::Dword;
    value.number = number;
    return value;
}

SSettingsValue SSettingsValue::Binary(std::span<const std::uint8_t> bytes) {
    SSettingsValue value;
    value.type = ESettingsValueType::Binary;
    value.bytes.assign(bytes.begin(), bytes.end());
    return value;
}

// No lock is needed here, as no other thread can know the object yet. A failed Load does not stop
// construction: the store starts empty, with m_load_error set.
KSettingsStore::KSettingsStore(EKind kind, std::u16string path, SettingsWarningSink warnings)
    : m_kind(kind), m_path(std::move(path)), m_warnings(std::move(warnings)) {
    Load();
    DeliverWarnings(std::move(m_pending_warnings));
}

// Call this without the write lock: a sink that writes to the store would otherwise wait for a
// lock its own thread holds.
void KSettingsStore::DeliverWarnings(std::vector<std::u16string> warnings) const {
    if (!m_warnings) {
        return;
    }
    for (const std::u16string& warning : warnings) {
        m_warnings(warning);
    }
}

KSettingsStore::~KSettingsStore() = default;

std::unique_ptr<KSettingsModel> KSettingsStore::NewModel() const {
    return m_kind == EKind::Ini ? NewIniSettingsModel() : NewRegistrySettingsModel();
}

// The returned reference keeps its model alive even when a newer one is published meanwhile.
std::shared_ptr<const KSettingsModel> KSettingsStore::Snapshot() const {
    std::lock_guard lock(m_publish_lock);
    return m_model;
}

void KSettingsStore::Publish(std::shared_ptr<const KSettingsModel> model) {
    std::lock_guard lock(m_publish_lock);
    m_model = std::move(model);
}

bool KSettingsStore::Load() {
    m_load_error.clear();
    m_identity = SFileIdentity{};
    std::unique_ptr<KSettingsModel> model = NewModel();
    const std::string path = Utf16ToUtf8(m_path);
    // Opened without waiting: a FIFO in the file's place would hold the
    // open, and with it the start, until some process wrote to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A folder missing from the path, or a file standing where one should
    // be, means there is no store file yet; creating it reports the problem.
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // m_identity still says the file does not exist, so ReloadIfChanged sees no change until
        // one appears.
        Publish(std::move(model));
        return true;
    }
    // Publishing an empty model also takes away values read earlier. The error number comes in as
    // an argument, so the close cannot alter it.
    auto fail = [&](int error_number) {
        m_load_error = u"The settings file " + m_path + u" cannot be read: " + SystemErrorText(error_number);
        if (fd >= 0) {
            ::close(fd);
        }
        m_pending_warnings.push_back(m_load_error);
        Publish(NewModel());
        return false;
    };
    if (fd < 0) {
        return fail(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return fail(errno);
    }
    // A folder can be opened for reading without an error, so it has to be caught here.
    if (!S_ISREG(info.st_mode)) {
        return fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    std::string bytes;
    int read_error = 0;
    if (!ReadToEndBounded(fd, kSettingsFileByteLimit, bytes, read_error)) {
        return fail(read_error);
    }
    ::close(fd);
    // Taken from the open descriptor before the read, so a file replaced or edited during the read
    // differs from this identity at the next check and is read again.
    m_identity = IdentityOf<SFileIdentity>(info);
    model->Parse(bytes, [this](int line, std::u16string_view problem) {
        m_pending_warnings.push_back(u"Settings file " + m_path + u", line " + Utf8ToUtf16(std::to_string(line)) +
                                     u" skipped: " + std::u16string(problem));
    });
    // Must come before Publish, which gives the model away as const.
    TakeNotes(*model);
    Publish(std::move(model));
    return true;
}

// A failed stat leaves `current` at its defaults, so deleting a file that had been read counts as
// a change and empties the store. After a load error the file is tried again on each call, so a
// repaired file is picked up, while one still unreadable queues another warning.
bool KSettingsStore::ReloadIfChanged(std::u16string* error) {
    SFileIdentity current;
    struct stat info {};
    if (::stat(Utf16ToUtf8(m_path).c_str(), &info) == 0) {
        current = IdentityOf<SFileIdentity>(info);
    }
    if (m_load_error.empty() && current == m_identity) {
        return true;
    }
    if (Load()) {
        return true;
    }
    RefuseUnreadable(error);
    return false;
}

void KSettingsStore::TakeNotes(KSettingsModel& model) {
    for (const std::u16string& note : model.TakeNotes()) {
        m_pending_warnings.push_back(u"Settings file " + m_path + u": " + note);
    }
}

void KSettingsStore::RefuseUnreadable(std::u16string* error) const {
    SetError(error, m_load_error + u"; the settings are not saved, so as not to replace it");
}

// Leaves publishing to the caller. On failure m_identity is untouched, so it still describes the
// file last read or written.
bool KSettingsStore::Save(const KSettingsModel& model, std::u16string* error) {
    if (m_kind == EKind::Registry) {
        const std::u16string folder = FolderOf(m_path);
        if (!folder.empty() && !MakeFolders(folder, kFolderMode, error)) {
            return false;
        }
    }
    const std::string bytes = model.Serialize();
    std::u16string message;
    if (!WriteFileAtomically(m_path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, kFileMode,
                             &message)) {
        SetError(error, message);
        return false;
    }
    // Without the new identity the next write would take the store's own file for another
    // process's change and read it again. If stat fails, the default identity brings about just
    // that re-read.
    struct stat info {};
    m_identity = SFileIdentity{};
    if (::stat(Utf16ToUtf8(m_path).c_str(), &info) == 0) {
        m_identity = IdentityOf<SFileIdentity>(info);
    }
    return true;
}

// `change` gets the model to alter, a flag to set when it altered something, and the error text;
// it returns false to refuse. Warnings are delivered even when the write fails, since the reload
// may have queued some.
template <typename Change> bool KSettingsStore::Write(Change&& change, std::u16string* error) {
    std::vector<std::u16string> warnings;
    bool written = false;
    {
        std::lock_guard lock(m_write_lock);
        written = WriteLocked(change, error);
        warnings.swap(m_pending_warnings);
    }
    DeliverWarnings(std::move(warnings));
    return written;
}

template <typename Change> bool KSettingsStore::WriteLocked(Change& change, std::u16string* error) {
    // Inside a batch the published model holds changes not yet on disk, and a reload would throw
    // them away.
    if (m_batch_depth == 0 && !ReloadIfChanged(error)) {
        return false;
    }
    // Matters inside a batch, where the reload is skipped: an error found by BeginBatch still
    // refuses the write.
    if (!m_load_error.empty()) {
        RefuseUnreadable(error);
        return false;
    }
    // A refused change or failed save simply drops the clone.
    std::unique_ptr<KSettingsModel> next = Snapshot()->Clone();
    bool changed = false;
    if (!change(*next, changed, error)) {
        return false;
    }
    if (!changed) {
        return true;
    }
    if (m_batch_depth > 0) {
        m_batch_dirty = true;
    } else if (!Save(*next, error)) {
        return false;
    }
    // Reached after a successful save or inside a batch, so a write that failed passes on no
    // notes.
    TakeNotes(*next);
    Publish(std::move(next));
    return true;
}

// Waits for a running write, file work included, because m_load_error belongs to the write lock.
std::u16string KSettingsStore::GetLoadError() const {
    std::lock_guard lock(m_write_lock);
    return m_load_error;
}

std::optional<SSettingsValue> KSettingsStore::GetValue(std::u16string_view section, std::u16string_view name) const {
    // The temporary reference lives until the end of the statement, so the model cannot go away
    // during the search.
    return Snapshot()->Get(section, name);
}

std::vector<std::u16string> KSettingsStore::ListValueNames(std::u16string_view section) const {
    return Snapshot()->ValueNames(section);
}

std::vector<std::u16string> KSettingsStore::ListSubSections(std::u16string_view section) const {
    return Snapshot()->SubSections(section);
}

bool KSettingsStore::SectionExists(std::u16string_view section) const {
    return Snapshot()->HasSection(section);
}

bool KSettingsStore::SetValue(std::u16string_view section, std::u16string_view name, const SSettingsValue& value,
                              std::u16string* error) {
    return Write([&](KSettingsModel& model, bool& changed,
                     std::u16string* message) { return model.Set(section, name, value, changed, message); },
                 error);
}

bool KSettingsStore::DeleteValue(std::u16string_view section, std::u16string_view name, std::u16string* error) {
    return Write([&](KSettingsModel& model, bool& changed,
                     std::u16string* message) { return model.Delete(section, name, changed, message); },
                 error);
}

bool KSettingsStore::CreateSection(std::u16string_view section, std::u16string* error) {
    return Write([&](KSettingsModel& model, bool& changed,
                     std::u16string* message) { return model.AddSection(section, changed, message); },
                 error);
}

void KSettingsStore::BeginBatch() {
    std::vector<std::u16string> warnings;
    {
        std::lock_guard lock(m_write_lock);
        // Nested calls just raise the depth; the model to return to is the one from the outermost
        // call.
        if (m_batch_depth++ == 0) {
            ReloadIfChanged(nullptr); // an unreadable file refuses the batch's writes
            // Costs a pointer copy, as writes in the batch publish clones and leave this model
            // alone.
            m_batch_snapshot = Snapshot();
            m_batch_dirty = false;
        }
        warnings.swap(m_pending_warnings);
    }
    DeliverWarnings(std::move(warnings));
}

// True from an inner call does not mean the file was written. After two BeginBatch calls, the
// first EndBatch lowers the depth to 1 and returns; the second reaches 0 and saves. A call without
// an open batch does nothing and succeeds.
bool KSettingsStore::EndBatch(std::u16string* error) {
    std::lock_guard lock(m_write_lock);
    if (m_batch_depth == 0) {
        return true;
    }
    if (--m_batch_depth > 0) {
        return true;
    }
    // Moved out so that the store does not keep the old model alive once the batch is over.
    std::shared_ptr<const KSettingsModel> snapshot = std::move(m_batch_snapshot);
    if (!m_batch_dirty) {
        return true;
    }
    m_batch_dirty = false;
    if (Save(*Snapshot(), error)) {
        return true;
    }
    // Takes back writes of other threads that joined the batch too, although their calls returned
    // true and readers may have seen the values.
    Publish(std::move(snapshot));
    return false;
}
