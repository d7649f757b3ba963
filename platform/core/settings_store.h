#pragma once
// KSettingsStore: one file that holds the program's settings as sections of
// named values. There are two kinds, chosen once at start-up by the settings
// functions of foundation/settings.h:
//
// The INI store ("Tarvon.ini" beside the program, portable mode) follows the
// profile-file conventions: "[section]" lines whose names may hold
// backslashes ("[Options\Editor]"), then "key=value" lines. Section and key
// names match ignoring case; the first matching section and the first
// matching key win, as profile readers do. Every value is text: integers are
// stored as decimal text, binary values as two lower-case hex digits a byte.
// A value is read trimmed of blanks and tabs, and one pair of double quotes
// around it is removed. A value that would not read back as written (one
// with a line break, with blanks or tabs at either end, or wrapped in double
// quotes) is therefore written in double quotes, and inside a quoted value
// "\\", "\r" and "\n" stand for a backslash, carriage return and line feed;
// every other backslash is literal. Lines starting with ';' are comments.
// Writing changes only the line of the value (or adds one), so comments and
// lines this store does not understand survive. The encoding is decided once
// for the whole file: a BOM (UTF-16LE, UTF-16BE, UTF-8), else UTF-8 when the
// bytes are mostly UTF-8 (at least as many well-formed multi-byte sequences
// as bytes that fit none), else Windows-1252. A byte that does not fit a
// UTF-8 file reads as U+FFFD and is reported to the warning sink; the other
// values keep their text. The file is written back in the encoding it was
// read in, each line it had byte for byte until that line is written (so an
// unchanged file stays the same bytes), new lines with the file's first line
// end (LF for a new file). A Windows-1252 file that is given a character the
// code page cannot hold becomes UTF-8 as a whole (reported to the sink),
// never question marks. A name the format cannot
// hold (a key with '=' or a line break, or starting with '[' or ';', or with
// blanks at either end; a section with ']' or a line break) is refused with
// an error rather than written wrongly.
//
// The registry store ("settings.txt" in the configuration folder) is a
// hierarchical key store standing for the user's registry branch: each
// section is a key path below the store's root ("Options\Editor" is key
// "Editor" below key "Options"); a key exists when it was created or when a
// key below it exists. Values are typed like the registry's: string, DWORD
// (32-bit) or binary. Key paths and value names match ignoring case and keep
// the spelling they were created with. The file is UTF-8 text:
//
//     # comment lines start with '#'
//     [Options\Editor]
//     "KeepTabs" = dword:00000001
//     "EditorFont" = sz:"10,Courier,400"
//     @ = sz:"the key's unnamed value"
//     "Blob" = binary:00ff10
//
// A "[path]" line opens a key (the text between the first '[' and the last
// ']'; "[]" is the root; empty path components are ignored). A value line is
// a name, '=', a type and its data. The name is '@' for the key's unnamed
// value, otherwise a quoted string. Quoted strings escape '\\', '"', "\n",
// "\r", "\t" and "\uXXXX" (other control characters and unpaired surrogates);
// every other character is written as UTF-8. DWORDs are 1 to 8 hex digits,
// binary data is an even number of hex digits. Keys and values keep the
// order in which they were created. Lines that are none of these (or a value
// before any key) are skipped when the file is read, each reported to the
// warning sink, and dropped at the next write.
//
// Both stores: every write rewrites the whole file through a temporary file
// renamed into place (platform/core/atomic_file.h), so the file on disk is
// always either the old or the new whole store; a new file gets mode 0600 (an
// existing one keeps its mode) and a missing folder is created with mode
// 0700. Before a write the store re-reads the file when another process
// changed it since it was last read or written, so writes of two processes do
// not undo each other (changes made elsewhere become visible to readers at
// the next write or the next start). A write that fails returns false with a
// message, leaves the file as it was and the store's contents unchanged.
// When the file exists but cannot be read (no permission, an I/O error, a
// folder in its place), reads see no values and every write is refused, so
// unreadable settings are never replaced by an empty store.
//
// Threads: any thread may read or write. Writers take turns; readers never
// wait for a writer's file work, and each read sees the store before or after
// a whole write. Reads return copies.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/core/tw_types.h"

enum class ESettingsValueType : std::uint8_t { String, Dword, Binary };

struct SSettingsValue {
    ESettingsValueType type = ESettingsValueType::String;
    std::u16string text;             // String
    DWORD number = 0;                // Dword
    std::vector<std::uint8_t> bytes; // Binary

    static SSettingsValue String(std::u16string_view text);
    static SSettingsValue Dword(DWORD number);
    static SSettingsValue Binary(std::span<const std::uint8_t> bytes);

    friend bool operator==(const SSettingsValue&, const SSettingsValue&) = default;
};

// Receives one message per problem found while reading a store file (a
// skipped line, an unreadable file). Called after the store's lock is
// released, on the thread whose call read the file.
using SettingsWarningSink = std::function<void(std::u16string_view message)>;

class KSettingsModel;

class KSettingsStore {
public:
    enum class EKind { Ini, Registry };

    // The name of the registry store's file inside the configuration folder.
    static constexpr char16_t kRegistryFileName[] = u"settings.txt";
    // Mode of a new store file and of a new configuration folder.
    static constexpr int kFileMode = 0600;
    static constexpr int kFolderMode = 0700;

    // Reads the file at `path` (a missing file is an empty store; nothing is
    // created until the first write). Problems go to `warnings` when given.
    KSettingsStore(EKind kind, std::u16string path, SettingsWarningSink warnings = {});
    ~KSettingsStore();
    KSettingsStore(const KSettingsStore&) = delete;
    KSettingsStore& operator=(const KSettingsStore&) = delete;

    EKind GetKind() const {
        return m_kind;
    }
    const std::u16string& GetPath() const {
        return m_path;
    }
    // Why the file could not be read; empty when it was read (or is missing).
    std::u16string GetLoadError() const;

    // A copy of the value; nothing when the section or value is missing. An
    // empty name is the key's unnamed value in the registry store and the
    // entry with an empty name in the INI store.
    std::optional<SSettingsValue> GetValue(std::u16string_view section, std::u16string_view name) const;
    // Names of the section's values in the store's order: in the registry
    // store without the unnamed value, in the INI store each key once. Empty
    // for a missing section.
    std::vector<std::u16string> ListValueNames(std::u16string_view section) const;
    // Names of the keys directly below a key, in the store's order; the
    // empty section gives the top-level keys. The INI store's sections are
    // flat: it answers nothing.
    std::vector<std::u16string> ListSubSections(std::u16string_view section) const;
    bool SectionExists(std::u16string_view section) const;

    // Each returns false with `error` set (when given) and changes nothing
    // when the name cannot be stored or the file cannot be written. The INI
    // store writes DWORDs as signed decimal text and binary data as hex text.
    bool SetValue(std::u16string_view section, std::u16string_view name, const SSettingsValue& value,
                  std::u16string* error = nullptr);
    // Deleting a value that does not exist succeeds and writes nothing.
    bool DeleteValue(std::u16string_view section, std::u16string_view name, std::u16string* error = nullptr);
    // Makes an empty section exist (a key in the registry store; a "[section]"
    // line in the INI store). An existing section succeeds and writes nothing.
    bool CreateSection(std::u16string_view section, std::u16string* error = nullptr);

    // Between BeginBatch and the matching EndBatch (they nest), writes change
    // the store in memory only and EndBatch writes the file once; when that
    // fails, every write of the batch is undone and EndBatch returns false.
    // Meant for runs of many writes (the defaults written at start-up). While
    // a batch is open, writes of other threads join it.
    void BeginBatch();
    bool EndBatch(std::u16string* error = nullptr);

private:
    struct SFileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t mtime_ns = 0;
        bool exists = false;
        friend bool operator==(const SFileIdentity&, const SFileIdentity&) = default;
    };

    std::unique_ptr<KSettingsModel> NewModel() const;
    std::shared_ptr<const KSettingsModel> Snapshot() const;
    void Publish(std::shared_ptr<const KSettingsModel> model);
    // Reads the file into a new model and publishes it; false (with
    // m_load_error set and an empty model published) when the file exists
    // but cannot be read. Needs the write lock.
    bool Load();
    bool ReloadIfChanged(std::u16string* error);
    void RefuseUnreadable(std::u16string* error) const;
    // Passes the model's notes on as warnings of this file.
    void TakeNotes(KSettingsModel& model);
    bool Save(const KSettingsModel& model, std::u16string* error);
    template <typename Change> bool Write(Change&& change, std::u16string* error);
    template <typename Change> bool WriteLocked(Change& change, std::u16string* error);
    void DeliverWarnings(std::vector<std::u16string> warnings) const;

    const EKind m_kind;
    const std::u16string m_path;
    SettingsWarningSink m_warnings;

    // Guards only the pointer; the model it points at is immutable.
    mutable std::mutex m_publish_lock;
    std::shared_ptr<const KSettingsModel> m_model;

    // The rest belongs to whoever holds the write lock.
    mutable std::mutex m_write_lock;
    std::u16string m_load_error;
    SFileIdentity m_identity;
    int m_batch_depth = 0;
    bool m_batch_dirty = false;
    std::shared_ptr<const KSettingsModel> m_batch_snapshot;
    std::vector<std::u16string> m_pending_warnings; // delivered once the write lock is released
};
