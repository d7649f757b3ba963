#include "foundation/lang_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/file_reader.h"
#include "foundation/log.h"
#include "foundation/shared_string_pool.h"
#include "platform/core/bounded_read.h"
#include "platform/core/resources.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"

// Publishing. The table readers see is an immutable sorted array behind one
// atomic pointer. A writer (serialised by its own mutex) copies the current
// table, merges the new entries and stores the pointer of the result; a
// reader loads the pointer once and searches what it got. A replaced table
// is kept, never freed, because a reader on another thread may still be
// searching it; tables are small and replaced only when a language is loaded.

namespace {

// A language file is some hundred kilobytes; one larger than this is refused.
constexpr std::int64_t kLanguageFileByteLimit = std::int64_t{16} * 1024 * 1024;

// The most characters of a line that count; the rest is dropped.
constexpr std::size_t kMaxLineLength = 255;
constexpr char16_t kKeepEscapesKey[] = u"ExportCharInfo";

struct SLangEntry {
    const char16_t* key;
    const char16_t* text;
};

// Sorted by key with CompareNoCase; keys are unique ignoring case.
struct SLangTable {
    std::vector<SLangEntry> entries;
};

struct SNoCaseLess {
    bool operator()(std::u16string_view a, std::u16string_view b) const {
        return CompareNoCase(a, b) < 0;
    }
};

const SLangTable g_empty_table;
std::atomic<const SLangTable*> g_table{&g_empty_table};
std::mutex g_writer_lock;

// Every table ever published; reachable until exit, never freed before.
std::vector<std::unique_ptr<SLangTable>>& PublishedTables() {
    static auto* tables = new std::vector<std::unique_ptr<SLangTable>>();
    return *tables;
}

void Publish(std::unique_ptr<SLangTable> table) {
    g_table.store(table.get(), std::memory_order_release);
    PublishedTables().push_back(std::move(table));
}

bool IsLangWhiteSpace(char16_t ch) {
    return ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u' ';
}

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsLangWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsLangWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A line cut at the limit must not end in the first half of a surrogate
// pair, or the text would carry half a character.
std::u16string_view CutLine(std::u16string_view line) {
    if (line.size() <= kMaxLineLength) {
        return line;
    }
    std::size_t length = kMaxLineLength;
    if (line[length - 1] >= 0xD800 && line[length - 1] <= 0xDBFF) {
        --length;
    }
    const std::u16string_view cut = line.substr(0, length);
    const std::size_t equals = cut.find(u'=');
    KLog(kLogWarning) << u"Language text cut at " << static_cast<int>(kMaxLineLength) << u" characters: "
                      << CString(Trim(cut.substr(0, equals == 0 ? 0 : equals)));
    return cut;
}

std::u16string ExpandLineBreaks(std::u16string_view text) {
    std::u16string expanded;
    expanded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == u'\\' && index + 1 < text.size() && text[index + 1] == u'n') {
            expanded += u"\r\n";
            ++index;
            continue;
        }
        expanded += text[index];
    }
    return expanded;
}

// Adds one line's entry to `entries`; nothing for comments, lines without a
// key and '=', and empty texts.
void ParseLine(std::u16string_view line, std::map<std::u16string_view, const char16_t*, SNoCaseLess>& entries) {
    while (!line.empty() && IsLangWhiteSpace(line.front())) {
        line.remove_prefix(1);
    }
    if (line.empty() || line.front() == u'#') {
        return;
    }
    line = CutLine(line);
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos || equals == 0) {
        return;
    }
    const std::u16string key(Trim(line.substr(0, equals)));
    std::u16string_view raw_text = Trim(line.substr(equals + 1));
    if (raw_text.empty()) {
        return;
    }
    const std::u16string text =
        EqualsNoCaseView(key, kKeepEscapesKey) ? std::u16string(raw_text) : ExpandLineBreaks(raw_text);
    const char16_t* pooled_text = InternString(text.c_str());
    const auto found = entries.find(key);
    if (found != entries.end()) {
        found->second = pooled_text;
        return;
    }
    const char16_t* pooled_key = InternString(key.c_str());
    entries.emplace(std::u16string_view(pooled_key), pooled_text);
}

void ParseText(std::u16string_view text) {
    std::lock_guard lock(g_writer_lock);
    std::map<std::u16string_view, const char16_t*, SNoCaseLess> entries;
    for (const SLangEntry& entry : g_table.load(std::memory_order_acquire)->entries) {
        entries.emplace(entry.key, entry.text);
    }
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        ParseLine(text.substr(start, end - start), entries);
        start = end + 1;
    }
    auto table = std::make_unique<SLangTable>();
    table->entries.reserve(entries.size());
    for (const auto& [key, pooled_text] : entries) {
        table->entries.push_back(SLangEntry{key.data(), pooled_text});
    }
    Publish(std::move(table));
}

// Encoding of a language file without a signature. Valid UTF-8 wins. A file
// with bad bytes is still UTF-8 when it holds at least half as many
// well-formed multi-byte sequences as bad ones: a damaged UTF-8 file, whose
// bad bytes become U+FFFD. Otherwise it is an old single-byte file in
// Windows-1252, where an accented letter is followed by ASCII and so is
// never well-formed UTF-8, and a well-formed sequence is a rare accident.
bool LooksLikeUtf8(std::string_view bytes) {
    std::size_t valid = 0;
    std::size_t invalid = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[pos]);
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 1;
        if (length > 1 && pos + length <= bytes.size() && IsValidUtf8(bytes.substr(pos, length))) {
            ++valid;
            pos += length;
            continue;
        }
        // One bad sequence: the byte and the continuation bytes after it.
        ++invalid;
        std::size_t next = pos + 1;
        while (next < bytes.size() && next < pos + length && (static_cast<unsigned char>(bytes[next]) & 0xC0) == 0x80) {
            ++next;
        }
        pos = next;
    }
    return invalid == 0 || (valid > 0 && 2 * valid >= invalid);
}

std::u16string DecodeUtf16Le(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) {
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[index]) |
                                      (static_cast<unsigned char>(bytes[index + 1]) << 8));
    }
    return text;
}

std::u16string DecodeLanguageFile(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        return DecodeUtf16Le(bytes.substr(2));
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return Utf8ToUtf16(bytes.substr(3));
    }
    bool signature = false;
    if (IsUtf16LeText(bytes.data(), bytes.size(), &signature)) {
        return DecodeUtf16Le(bytes);
    }
    return LooksLikeUtf8(bytes) ? Utf8ToUtf16(bytes) : AnsiToUtf16(bytes);
}

} // namespace

void ParseLanguageText(const char16_t* text) {
    if (text != nullptr) {
        ParseText(text);
    }
}

bool LoadLanguageFile(const char16_t* path) {
    SFile file;
    if (!file.Open(path, /*create=*/false, /*read_only=*/true, /*log_errors=*/true)) {
        return false;
    }
    std::string bytes;
    int read_error = 0;
    if (!ReadToEndBounded(file.GetHandle(), kLanguageFileByteLimit, bytes, read_error)) {
        KLog(kLogWarning) << u"Failed to read file: " << path << (read_error == EFBIG ? u" (larger than 16 MB)" : u"");
        return false;
    }
    ParseText(DecodeLanguageFile(bytes));
    return true;
}

bool LoadBuiltInLanguageText() {
    const HRSRC resource = FindResource(kResourceTypeLanguage, IDR_LANG_ENGLISH);
    if (resource == nullptr) {
        return false;
    }
    std::string_view bytes = LoadResourceText(resource);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    ParseText(Utf8ToUtf16(bytes));
    return true;
}

const char16_t* LangText(const char16_t* key) {
    if (key == nullptr || key[0] == u'\0') {
        return key;
    }
    if (key[0] == u':') {
        return key + 1;
    }
    const SLangTable* table = g_table.load(std::memory_order_acquire);
    const std::u16string_view wanted(key);
    const auto found = std::lower_bound(
        table->entries.begin(), table->entries.end(), wanted,
        [](const SLangEntry& entry, std::u16string_view value) { return CompareNoCase(entry.key, value) < 0; });
    if (found == table->entries.end() || CompareNoCase(found->key, wanted) != 0) {
        return key;
    }
    return found->text;
}

CString TranslateCaption(const char16_t* key) {
    const char16_t* translated = LangText(key);
    std::u16string_view text = translated != nullptr ? std::u16string_view(translated) : std::u16string_view();
    text = text.substr(0, std::min(text.find(u'|'), text.size()));
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) {
        text.remove_suffix(1);
    }
    return CString(text);
}

void ResetLanguageTextForTesting() {
    std::lock_guard lock(g_writer_lock);
    Publish(std::make_unique<SLangTable>());
}
