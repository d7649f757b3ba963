// The INI store's model: the file kept as its lines, each classified once as a
// section header, a key=value entry or something else (blank, comment, text
// this format does not understand). Lookups scan the lines, which is cheap
// for a settings file and lets a write replace exactly one line, so the rest
// of a hand-edited file stays as its author left it.

#include <algorithm>

#include "platform/core/number_text.h"
#include "platform/core/settings_models.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

using namespace settings_detail;

namespace {

enum class EIniEncoding : std::uint8_t { Utf8, Utf8Bom, Utf16Le };

enum class ELineKind : std::uint8_t { Other, Section, Entry };

struct SIniLine {
    std::u16string raw;
    ELineKind kind = ELineKind::Other;
    std::u16string name; // trimmed section name or key
};

SIniLine ClassifyLine(std::u16string raw) {
    SIniLine line;
    line.raw = std::move(raw);
    const std::u16string_view text = TrimBlanks(line.raw);
    if (text.empty() || text.front() == u';') {
        return line;
    }
    if (text.front() == u'[') {
        const std::size_t close = text.find(u']');
        if (close != std::u16string_view::npos) {
            line.kind = ELineKind::Section;
            line.name = TrimBlanks(text.substr(1, close - 1));
        }
        return line;
    }
    const std::size_t equals = text.find(u'=');
    if (equals == std::u16string_view::npos) {
        return line;
    }
    const std::u16string_view key = TrimBlanks(text.substr(0, equals));
    if (!key.empty()) {
        line.kind = ELineKind::Entry;
        line.name = key;
    }
    return line;
}

// The text after the entry's '=' as stored, before unquoting.
std::u16string_view RawValue(const std::u16string& raw) {
    const std::size_t equals = raw.find(u'=');
    return TrimBlanks(std::u16string_view(raw).substr(equals + 1));
}

bool IsQuoted(std::u16string_view text) {
    return text.size() >= 2 && text.front() == u'"' && text.back() == u'"';
}

std::u16string DecodeValue(std::u16string_view stored) {
    if (!IsQuoted(stored)) {
        return std::u16string(stored);
    }
    const std::u16string_view inner = stored.substr(1, stored.size() - 2);
    std::u16string value;
    value.reserve(inner.size());
    for (std::size_t index = 0; index < inner.size(); ++index) {
        const char16_t ch = inner[index];
        if (ch == u'\\' && index + 1 < inner.size()) {
            const char16_t next = inner[index + 1];
            if (next == u'\\' || next == u'n' || next == u'r') {
                value += next == u'\\' ? u'\\' : next == u'n' ? u'\n' : u'\r';
                ++index;
                continue;
            }
        }
        value += ch;
    }
    return value;
}

// Quotes exactly the values that a reader would otherwise change.
std::u16string EncodeValue(std::u16string_view value) {
    const bool has_break = value.find_first_of(u"\r\n") != std::u16string_view::npos;
    const bool blank_edge = !value.empty() && (IsBlankOrTab(value.front()) || IsBlankOrTab(value.back()));
    if (!has_break && !blank_edge && !IsQuoted(value)) {
        return std::u16string(value);
    }
    std::u16string stored = u"\"";
    for (const char16_t ch : value) {
        switch (ch) {
        case u'\\':
            stored += u"\\\\";
            break;
        case u'\r':
            stored += u"\\r";
            break;
        case u'\n':
            stored += u"\\n";
            break;
        default:
            stored += ch;
        }
    }
    stored += u'"';
    return stored;
}

std::u16string ValueText(const SSettingsValue& value) {
    switch (value.type) {
    case ESettingsValueType::Dword:
        return IntToString(static_cast<std::int32_t>(value.number));
    case ESettingsValueType::Binary:
        return HexBytes(value.bytes);
    case ESettingsValueType::String:
        break;
    }
    return value.text;
}

bool CheckSectionName(std::u16string_view section, std::u16string* error) {
    const bool bad = section.empty() || section.find_first_of(u"]\r\n") != std::u16string_view::npos ||
                     TrimBlanks(section).size() != section.size();
    if (bad) {
        SetError(error, u"The section name \"" + std::u16string(section) + u"\" cannot be stored in an INI file");
    }
    return !bad;
}

bool CheckKeyName(std::u16string_view key, std::u16string* error) {
    const bool bad = key.empty() || key.find_first_of(u"=\r\n") != std::u16string_view::npos || key.front() == u'[' ||
                     key.front() == u';' || TrimBlanks(key).size() != key.size();
    if (bad) {
        SetError(error, u"The key name \"" + std::u16string(key) + u"\" cannot be stored in an INI file");
    }
    return !bad;
}

class KIniModel final : public KSettingsModel {
public:
    std::unique_ptr<KSettingsModel> Clone() const override {
        return std::make_unique<KIniModel>(*this);
    }

    void Parse(std::string_view bytes, const SettingsLineWarning&) override {
        m_lines.clear();
        m_encoding = EIniEncoding::Utf8;
        m_line_end = u"\n";
        const std::u16string text = Decode(bytes);
        const std::size_t first_break = text.find(u'\n');
        if (first_break != std::u16string::npos && first_break > 0 && text[first_break - 1] == u'\r') {
            m_line_end = u"\r\n";
        }
        for (const std::u16string_view line : SplitLines(text)) {
            m_lines.push_back(ClassifyLine(std::u16string(line)));
        }
    }

    std::string Serialize() const override {
        std::u16string text;
        for (const SIniLine& line : m_lines) {
            text += line.raw;
            text += m_line_end;
        }
        if (m_encoding != EIniEncoding::Utf16Le) {
            std::string bytes = m_encoding == EIniEncoding::Utf8Bom ? "\xEF\xBB\xBF" : "";
            return bytes + Utf16ToUtf8(text);
        }
        std::string bytes = "\xFF\xFE";
        bytes.reserve(2 + text.size() * 2);
        for (const char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    }

    std::optional<SSettingsValue> Get(std::u16string_view section, std::u16string_view name) const override {
        const std::size_t entry = FindEntry(FindSection(section), name);
        if (entry == kNone) {
            return std::nullopt;
        }
        return SSettingsValue::String(DecodeValue(RawValue(m_lines[entry].raw)));
    }

    std::vector<std::u16string> ValueNames(std::u16string_view section) const override {
        std::vector<std::u16string> names;
        const std::size_t header = FindSection(section);
        if (header == kNone) {
            return names;
        }
        for (std::size_t index = header + 1; index < m_lines.size(); ++index) {
            const SIniLine& line = m_lines[index];
            if (line.kind == ELineKind::Section) {
                break;
            }
            const auto same = [&](const std::u16string& name) { return EqualsNoCaseView(name, line.name); };
            if (line.kind == ELineKind::Entry && std::none_of(names.begin(), names.end(), same)) {
                names.push_back(line.name);
            }
        }
        return names;
    }

    std::vector<std::u16string> SubSections(std::u16string_view) const override {
        return {};
    }

    bool HasSection(std::u16string_view section) const override {
        return FindSection(section) != kNone;
    }

    bool Set(std::u16string_view section, std::u16string_view name, const SSettingsValue& value, bool& changed,
             std::u16string* error) override {
        changed = false;
        if (!CheckSectionName(section, error) || !CheckKeyName(name, error)) {
            return false;
        }
        const std::u16string stored = EncodeValue(ValueText(value));
        std::size_t header = FindSection(section);
        if (header == kNone) {
            m_lines.push_back(ClassifyLine(u"[" + std::u16string(section) + u"]"));
            header = m_lines.size() - 1;
        }
        const std::size_t entry = FindEntry(header, name);
        if (entry != kNone) {
            std::u16string& raw = m_lines[entry].raw;
            // Keep the key's spelling and the spacing around '='.
            std::size_t value_start = raw.find(u'=') + 1;
            while (value_start < raw.size() && IsBlankOrTab(raw[value_start])) {
                ++value_start;
            }
            std::u16string replaced = raw.substr(0, value_start) + stored;
            changed = replaced != raw;
            raw = std::move(replaced);
            return true;
        }
        // After the section's last entry, so comments and blank lines that
        // end the section stay before the next header.
        std::size_t insert_at = header + 1;
        for (std::size_t index = header + 1; index < m_lines.size(); ++index) {
            if (m_lines[index].kind == ELineKind::Section) {
                break;
            }
            if (m_lines[index].kind == ELineKind::Entry) {
                insert_at = index + 1;
            }
        }
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                       ClassifyLine(std::u16string(name) + u"=" + stored));
        changed = true;
        return true;
    }

    bool Delete(std::u16string_view section, std::u16string_view name, bool& changed, std::u16string*) override {
        const std::size_t entry = FindEntry(FindSection(section), name);
        changed = entry != kNone;
        if (changed) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(entry));
        }
        return true;
    }

    bool AddSection(std::u16string_view section, bool& changed, std::u16string* error) override {
        changed = false;
        if (!CheckSectionName(section, error)) {
            return false;
        }
        if (FindSection(section) == kNone) {
            m_lines.push_back(ClassifyLine(u"[" + std::u16string(section) + u"]"));
            changed = true;
        }
        return true;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::u16string Decode(std::string_view bytes) {
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE) {
            m_encoding = EIniEncoding::Utf16Le;
            std::u16string text;
            text.reserve(bytes.size() / 2);
            for (std::size_t index = 2; index + 1 < bytes.size(); index += 2) {
                text += static_cast<char16_t>(static_cast<unsigned char>(bytes[index]) |
                                              (static_cast<unsigned char>(bytes[index + 1]) << 8));
            }
            return text;
        }
        if (bytes.starts_with("\xEF\xBB\xBF")) {
            m_encoding = EIniEncoding::Utf8Bom;
            return Utf8ToUtf16(bytes.substr(3));
        }
        // A file that is not UTF-8 was written in the ANSI code page; it is
        // written back as UTF-8, which holds every character it had.
        return IsValidUtf8(bytes) ? Utf8ToUtf16(bytes) : AnsiToUtf16(bytes);
    }

    std::size_t FindSection(std::u16string_view section) const {
        for (std::size_t index = 0; index < m_lines.size(); ++index) {
            if (m_lines[index].kind == ELineKind::Section && EqualsNoCaseView(m_lines[index].name, section)) {
                return index;
            }
        }
        return kNone;
    }

    std::size_t FindEntry(std::size_t header, std::u16string_view name) const {
        if (header == kNone || name.empty()) {
            return kNone;
        }
        for (std::size_t index = header + 1; index < m_lines.size(); ++index) {
            const SIniLine& line = m_lines[index];
            if (line.kind == ELineKind::Section) {
                break;
            }
            if (line.kind == ELineKind::Entry && EqualsNoCaseView(line.name, name)) {
                return index;
            }
        }
        return kNone;
    }

    std::vector<SIniLine> m_lines;
    EIniEncoding m_encoding = EIniEncoding::Utf8;
    std::u16string m_line_end = u"\n";
};

} // namespace

std::unique_ptr<KSettingsModel> NewIniSettingsModel() {
    return std::make_unique<KIniModel>();
}
