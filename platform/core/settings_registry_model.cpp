// The registry store's model: keys in the order they were created, each with
// its values in the order they were created. Key paths are kept normalised
// (no empty components), so "Windows\" and "Windows" are one key. A settings
// file holds a few hundred values, so lookups are linear scans.
//
// The value-line grammar, parsed by hand (one line at a time):
//     line   := name blanks '=' blanks type ':' data
//     name   := '@' | quoted
//     type   := "sz" (data: quoted) | "dword" (1-8 hex digits) | "binary" (hex pairs)

#include <algorithm>
#include <utility>

#include "platform/core/settings_models.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

using namespace settings_detail;

namespace {

// Keeps typed settings in a flat list of keys and converts that list to and from line-based text.
// Parse sends header lines through NormalisePath and value lines through ParseValueLine,
// ReadQuoted and ParseData; Serialize goes the other way through ValueLine and Quote, so a change
// to one direction needs its counterpart in the other. Lookups and edits normalise the caller's
// path first, then compare paths and names without regard to case. The key tree exists only in the
// path text: a parent can be implied by a deeper key without having an entry of its own.
constexpr char16_t kHexDigits[] = u"0123456789abcdef";

struct SRegValue {
    // Keeps the spelling it was first stored with; later writes under another case replace only
    // the value.
    std::u16string name; // empty: the key's unnamed value
    SSettingsValue value;
};

struct SRegKey {
    // Normalised path, written unescaped between the brackets of the header line. Empty is the
    // root key, which is written as "[]" and read back as such.
    std::u16string path;
    std::vector<SRegValue> values;
};

bool IsHighSurrogate(char16_t ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}
bool IsLowSurrogate(char16_t ch) {
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

// Takes both cases, as AppendEscapedUnit writes upper-case digits and DwordText lower-case ones.
// The -1 for any other character must be tested before the result is used in arithmetic.
int HexValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') {
        return ch - u'0';
    }
    if (ch >= u'a' && ch <= u'f') {
        return ch - u'a' + 10;
    }
    if (ch >= u'A' && ch <= u'F') {
        return ch - u'A' + 10;
    }
    return -1;
}

void AppendEscapedUnit(std::u16string& out, char16_t ch) {
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += static_cast<char16_t>(u"0123456789ABCDEF"[(ch >> shift) & 0xF]);
    }
}

// Escapes whatever would end the string or the line early, since Parse splits the text into lines
// before it looks at quotes. Each escape written here needs a matching case in ReadQuoted.
std::u16string Quote(std::u16string_view text) {
    std::u16string out = u"\"";
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t ch = text[index];
        switch (ch) {
        case u'\\':
            out += u"\\\\";
            continue;
        case u'"':
            out += u"\\\"";
            continue;
        case u'\n':
            out += u"\\n";
            continue;
        case u'\r':
            out += u"\\r";
            continue;
        case u'\t':
            out += u"\\t";
            continue;
        default:
            break;
        }
        if (ch < 0x20 || ch == 0x7F) {
            AppendEscapedUnit(out, ch);
        } else if (IsHighSurrogate(ch) && index + 1 < text.size() && IsLowSurrogate(text[index + 1])) {
            out += ch;
            // Steps over the low half as well; otherwise the next pass would take it for an
            // unpaired surrogate and escape it.
            out += text[++index];
        } else if (IsHighSurrogate(ch) || IsLowSurrogate(ch)) {
            // UTF-8 cannot carry an unpaired surrogate; the escape keeps it.
            AppendEscapedUnit(out, ch);
        } else {
            out += ch;
        }
    }
    out += u'"';
    return out;
}

// Reads a quoted string at text[pos]; on success stores it and moves pos past
// the closing quote.
bool ReadQuoted(std::u16string_view text, std::size_t& pos, std::u16string& out) {
    // On failure pos stays where it was, but out may already hold part of the string, so callers
    // must discard it.
    if (pos >= text.size() || text[pos] != u'"') {
        return false;
    }
    out.clear();
    for (std::size_t index = pos + 1; index < text.size(); ++index) {
        const char16_t ch = text[index];
        if (ch == u'"') {
            pos = index + 1;
            return true;
        }
        if (ch != u'\\') {
            out += ch;
            continue;
        }
        // A backslash as the last character has nothing to escape, and the string is then
        // unterminated anyway.
        if (++index >= text.size()) {
            return false;
        }
        switch (text[index]) {
        case u'\\':
            out += u'\\';
            break;
        case u'"':
            out += u'"';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'u': {
            if (index + 4 >= text.size()) {
                return false;
            }
            int unit = 0;
            for (std::size_t digit = index + 1; digit <= index + 4; ++digit) {
                const int value = HexValue(text[digit]);
                if (value < 0) {
                    return false;
                }
                unit = unit * 16 + value;
            }
            out += static_cast<char16_t>(unit);
            index += 4;
            break;
        }
        default:
            // An unknown escape fails the whole string instead of being kept literally, so Parse
            // reports the line and skips it.
            return false;
        }
    }
    return false;
}

void SkipBlanks(std::u16string_view text, std::size_t& pos) {
    while (pos < text.size() && IsBlankOrTab(text[pos])) {
        ++pos;
    }
}

// Type names match exactly, in lower case, and value is assigned only once all of the data has
// proved valid. Blanks after the colon are not skipped, so "dword: 2a" fails on the blank.
bool ParseData(std::u16string_view type, std::u16string_view data, SSettingsValue& value) {
    if (type == u"sz") {
        std::size_t pos = 0;
        std::u16string text;
        // The closing quote must be the last character; text after it makes the line invalid.
        if (!ReadQuoted(data, pos, text) || pos != data.size()) {
            return false;
        }
        value = SSettingsValue::String(text);
        return true;
    }
    if (type == u"dword") {
        // At least one digit is needed, and eight fill the 32 bits of a DWORD, so the sum below
        // cannot overflow.
        if (data.empty() || data.size() > 8) {
            return false;
        }
        DWORD number = 0;
        for (const char16_t ch : data) {
            const int digit = HexValue(ch);
            if (digit < 0) {
                return false;
            }
            number = number * 16 + static_cast<DWORD>(digit);
        }
        value = SSettingsValue::Dword(number);
        return true;
    }
    if (type == u"binary") {
        // An even length makes data[index + 1] below always exist. Empty data passes and gives a
        // value of zero bytes.
        if (data.size() % 2 != 0) {
            return false;
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t index = 0; index < data.size(); index += 2) {
            const int high = HexValue(data[index]);
            const int low = HexValue(data[index + 1]);
            if (high < 0 || low < 0) {
                return false;
            }
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        value = SSettingsValue::Binary(bytes);
        return true;
    }
    return false;
}

// Expects a line already trimmed by the caller. On failure name may have been changed, which is
// why Parse uses fresh variables for each line. A quoted empty name means the same as @, and
// ValueLine writes it back as @.
bool ParseValueLine(std::u16string_view line, std::u16string& name, SSettingsValue& value) {
    std::size_t pos = 0;
    if (line.starts_with(u'@')) {
        name.clear();
        pos = 1;
    } else if (!ReadQuoted(line, pos, name)) {
        return false;
    }
    SkipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != u'=') {
        return false;
    }
    ++pos;
    SkipBlanks(line, pos);
    // The search starts after the equals sign, so a colon inside the quoted name is not mistaken
    // for the separator. The first one found ends the type, and later colons belong to the data. A
    // blank before the colon would become part of the type and fail to match.
    const std::size_t colon = line.find(u':', pos);
    if (colon == std::u16string_view::npos) {
        return false;
    }
    return ParseData(line.substr(pos, colon - pos), line.substr(colon + 1), value);
}

// Fills from the right, one hex digit per step, over a string of zeros: 42 puts "a" at index 7 and
// "2" at index 6, giving "0000002a".
std::u16string DwordText(DWORD number) {
    std::u16string text(8, u'0');
    for (int index = 7; index >= 0; --index) {
        text[static_cast<std::size_t>(index)] = kHexDigits[number & 0xF];
        number >>= 4;
    }
    return text;
}

std::u16string ValueLine(const SRegValue& entry) {
    std::u16string line = entry.name.empty() ? std::u16string(u"@") : Quote(entry.name);
    line += u" = ";
    // A further value type needs a case here and a branch in ParseData; without one the line would
    // end after the equals sign and be rejected on the next read.
    switch (entry.value.type) {
    case ESettingsValueType::String:
        line += u"sz:" + Quote(entry.value.text);
        break;
    case ESettingsValueType::Dword:
        line += u"dword:" + DwordText(entry.value.number);
        break;
    case ESettingsValueType::Binary:
        line += u"binary:" + HexBytes(entry.value.bytes);
        break;
    }
    return line;
}

// Splits at backslashes and drops empty components.
bool NormalisePath(std::u16string_view section, std::u16string& path, std::u16string* error) {
    path.clear();
    std::size_t start = 0;
    // The bound includes size() so that the piece after the last backslash gets its turn; when
    // that piece is empty it is dropped, and start then passes the end and stops the loop.
    while (start <= section.size()) {
        std::size_t end = section.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = section.size();
        }
        if (end > start) {
            if (!path.empty()) {
                path += u'\\';
            }
            path += section.substr(start, end - start);
        }
        start = end + 1;
    }
    // Key names have no escapes in the file, so a line feed in one would split its header line in
    // two.
    const bool has_control = std::any_of(path.begin(), path.end(), [](char16_t ch) { return ch < 0x20; });
    if (has_control) {
        SetError(error, u"A settings key name cannot hold control characters");
        return false;
    }
    return true;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCaseView(text.substr(0, prefix.size()), prefix);
}

// A template so that a const key yields a const iterator and a mutable key one that SetInKey can
// write through. An empty name finds the key's unnamed value.
template <typename Key> auto FindValue(Key& key, std::u16string_view name) {
    return std::find_if(key.values.begin(), key.values.end(),
                        [&](const SRegValue& entry) { return EqualsNoCaseView(entry.name, name); });
}

// Keeps names unique within a key: an existing entry is overwritten in place, retaining its
// position and spelling. changed is assigned in every case, so an equal value sets it to false.
void SetInKey(SRegKey& key, std::u16string_view name, SSettingsValue value, bool& changed) {
    const auto entry = FindValue(key, name);
    if (entry == key.values.end()) {
        key.values.push_back(SRegValue{std::u16string(name), std::move(value)});
        changed = true;
        return;
    }
    // The comparison must come before the move, which replaces the old value.
    changed = !(entry->value == value);
    entry->value = std::move(value);
}

class KRegistryModel final : public KSettingsModel {
public:
    std::unique_ptr<KSettingsModel> Clone() const override {
        return std::make_unique<KRegistryModel>(*this);
    }

    // Repeated headers for one key merge into its first entry, and of repeated value names the
    // last one wins.
    void Parse(std::string_view bytes, const SettingsLineWarning& warn) override {
        m_keys.clear();
        const std::u16string text = Utf8ToUtf16(bytes);
        // Points into m_keys, whose growth can move the elements. That is harmless here because
        // only FindOrAddKey adds keys and its result replaces this pointer at once.
        SRegKey* current = nullptr;
        int line_number = 0;
        for (const std::u16string_view raw : SplitLines(text)) {
            ++line_number;
            const std::u16string_view line = TrimBlanks(raw);
            if (line.empty() || line.front() == u'#') {
                continue;
            }
            // A single character cannot be both brackets, so the line has at least two and size()
            // - 2 cannot wrap round. Value lines start with a quote or @ and never get here.
            if (line.front() == u'[' && line.back() == u']') {
                std::u16string path;
                if (!NormalisePath(line.substr(1, line.size() - 2), path, nullptr)) {
                    warn(line_number, u"a key name with control characters");
                    // Without this reset the values under the rejected header would land in the
                    // key before it; now each is reported and dropped.
                    current = nullptr;
                    continue;
                }
                current = &FindOrAddKey(path);
                continue;
            }
            std::u16string name;
            SSettingsValue value;
            if (!ParseValueLine(line, name, value)) {
                warn(line_number, u"not a key, a value or a comment");
                continue;
            }
            if (current == nullptr) {
                warn(line_number, u"a value before the first key");
                continue;
            }
            bool changed = false;
            SetInKey(*current, name, std::move(value), changed);
        }
    }

    // Writes only what m_keys holds, so comments and skipped lines of the parsed file do not
    // reappear. The heading lines start with # and the blank line before each key is empty, so
    // Parse passes over both.
    std::string Serialize() const override {
        std::u16string text =
            u"# Tarvon settings: [key] lines, each followed by its values as\n"
            u"# \"name\" = sz:\"text\", dword:0000002a or binary:00ff; @ is the key's unnamed value.\n";
        for (const SRegKey& key : m_keys) {
            text += u"\n[" + key.path + u"]\n";
            for (const SRegValue& entry : key.values) {
                text += ValueLine(entry);
                text += u'\n';
            }
        }
        return Utf16ToUtf8(text);
    }

    std::optional<SSettingsValue> Get(std::u16string_view section, std::u16string_view name) const override {
        const SRegKey* key = FindKey(section);
        if (key == nullptr) {
            return std::nullopt;
        }
        const auto entry = FindValue(*key, name);
        if (entry == key->values.end()) {
            return std::nullopt;
        }
        return entry->value;
    }

    std::vector<std::u16string> ValueNames(std::u16string_view section) const override {
        std::vector<std::u16string> names;
        if (const SRegKey* key = FindKey(section)) {
            for (const SRegValue& entry : key->values) {
                // The unnamed value is left out of the list; Get and Delete reach it with an empty
                // name.
                if (!entry.name.empty()) {
                    names.push_back(entry.name);
                }
            }
        }
        return names;
    }

    // Lists direct children in order of first appearance, including those only implied by deeper
    // keys: with "App\UI\Font" stored, "App" yields "UI".
    std::vector<std::u16string> SubSections(std::u16string_view section) const override {
        std::vector<std::u16string> names;
        std::u16string prefix;
        if (!NormalisePath(section, prefix, nullptr)) {
            return names;
        }
        if (!prefix.empty()) {
            prefix += u'\\';
        }
        for (const SRegKey& key : m_keys) {
            // The length test also skips the root key when the prefix is empty; its path would
            // otherwise give a child with an empty name.
            if (key.path.size() <= prefix.size() || !StartsWithNoCase(key.path, prefix)) {
                continue;
            }
            const std::u16string_view rest = std::u16string_view(key.path).substr(prefix.size());
            // When no backslash follows, find returns npos and substr takes the whole rest.
            const std::u16string_view child = rest.substr(0, rest.find(u'\\'));
            const auto same = [&](const std::u16string& name) { return EqualsNoCaseView(name, child); };
            if (std::none_of(names.begin(), names.end(), same)) {
                names.emplace_back(child);
            }
        }
        return names;
    }

    bool HasSection(std::u16string_view section) const override {
        std::u16string path;
        if (!NormalisePath(section, path, nullptr)) {
            return false;
        }
        // The root counts as present as soon as any key is stored.
        if (path.empty()) {
            return !m_keys.empty();
        }
        // The trailing backslash keeps "App" from matching "Apple" while still matching "App\UI",
        // so a parent exists through its children.
        const std::u16string below = path + u'\\';
        return std::any_of(m_keys.begin(), m_keys.end(), [&](const SRegKey& key) {
            return EqualsNoCaseView(key.path, path) || StartsWithNoCase(key.path, below);
        });
    }

    // Creates the key when needed. The value name is not checked, because Quote can escape its
    // control characters, whereas a path has no such escape.
    bool Set(std::u16string_view section, std::u16string_view name, const SSettingsValue& value, bool& changed,
             std::u16string* error) override {
        changed = false;
        std::u16string path;
        if (!NormalisePath(section, path, error)) {
            return false;
        }
        SRegKey* key = FindKey(section);
        // The path has already passed NormalisePath, so null can only mean that the key is absent.
        if (key == nullptr) {
            key = &FindOrAddKey(path);
            changed = true;
        }
        bool value_changed = false;
        SetInKey(*key, name, value, value_changed);
        changed = changed || value_changed;
        return true;
    }

    // A missing key or value counts as success with changed left false. The key stays, even when
    // its last value goes.
    bool Delete(std::u16string_view section, std::u16string_view name, bool& changed, std::u16string*) override {
        changed = false;
        SRegKey* key = FindKey(section);
        if (key == nullptr) {
            return true;
        }
        const auto entry = FindValue(*key, name);
        if (entry != key->values.end()) {
            key->values.erase(entry);
            changed = true;
        }
        return true;
    }

    bool AddSection(std::u16string_view section, bool& changed, std::u16string* error) override {
        changed = false;
        std::u16string path;
        if (!NormalisePath(section, path, error)) {
            return false;
        }
        // A key implied by a deeper one already counts as present: with "A\B" stored, adding "A"
        // changes nothing and creates no entry.
        if (!HasSection(path)) {
            FindOrAddKey(path);
            changed = true;
        }
        return true;
    }

private:
    SRegKey* FindKey(std::u16string_view section) {
        // as_const selects the const overload, without which this would call itself forever.
        // Casting the const away is sound because this object is not const here.
        return const_cast<SRegKey*>(std::as_const(*this).FindKey(section));
    }

    // Returns null for an absent key and also for a path NormalisePath rejects. Only stored keys
    // are found, not parents that HasSection would report. The pointer holds until m_keys next
    // grows or is cleared.
    const SRegKey* FindKey(std::u16string_view section) const {
        std::u16string path;
        if (!NormalisePath(section, path, nullptr)) {
            return nullptr;
        }
        const auto found = std::find_if(m_keys.begin(), m_keys.end(),
                                        [&](const SRegKey& key) { return EqualsNoCaseView(key.path, path); });
        return found == m_keys.end() ? nullptr : &*found;
    }

    // Needs a path that NormalisePath has accepted: it is stored as given, and a rejected one
    // would never be found again, so each call would add another entry.
    SRegKey& FindOrAddKey(const std::u16string& path) {
        if (SRegKey* key = FindKey(path)) {
            return *key;
        }
        m_keys.push_back(SRegKey{path, {}});
        return m_keys.back();
    }

    // The model's only state, which Clone copies. No two paths in it are equal ignoring case,
    // since keys are added only through FindOrAddKey.
    std::vector<SRegKey> m_keys;
};

} // namespace

std::unique_ptr<KSettingsModel> NewRegistrySettingsModel() {
    return std::make_unique<KRegistryModel>();
}
