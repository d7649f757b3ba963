// The INI store's model: the file kept as its lines, each classified once as a
// section header, a key=value entry or something else (blank, comment, text
// this format does not understand). Lookups scan the lines, which is cheap
// for a settings file and lets a write replace exactly one line, so the rest
// of a hand-edited file stays as its author left it.

#include <algorithm>
#include <utility>

#include "platform/core/number_text.h"
#include "platform/core/settings_models.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

using namespace settings_detail;

namespace {

enum class EIniEncoding : std::uint8_t { Utf8, Utf8Bom, Utf16Le, Utf16Be, Ansi };

enum class ELineKind : std::uint8_t { Other, Section, Entry };

struct SIniLine {
    std::u16string raw;
    ELineKind kind = ELineKind::Other;
    std::u16string name; // trimmed section name or key
    // The line's bytes as read, its line end included; written back as they
    // are until the line is edited, so an unchanged line (even one holding a
    // byte that did not decode) leaves the file as it was.
    std::string bytes;
    bool has_bytes = false;
};

// The length of the well-formed UTF-8 sequence at `pos` (which holds a byte
// above 0x7F), or 0 when it is not one.
std::size_t WellFormedUtf8Length(std::string_view bytes, std::size_t pos) {
    const auto at = [&](std::size_t offset) {
        return pos + offset < bytes.size() ? static_cast<unsigned char>(bytes[pos + offset]) : 0u;
    };
    const unsigned lead = at(0);
    const auto cont = [&](std::size_t offset, unsigned low = 0x80, unsigned high = 0xBF) {
        return at(offset) >= low && at(offset) <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const bool second = lead == 0xE0 ? cont(1, 0xA0) : lead == 0xED ? cont(1, 0x80, 0x9F) : cont(1);
        return second && cont(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const bool second = lead == 0xF0 ? cont(1, 0x90) : lead == 0xF4 ? cont(1, 0x80, 0x8F) : cont(1);
        return second && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// A file without a signature is UTF-8 when its non-ASCII bytes are "mostly
// UTF-8": at least as many well-formed multi-byte sequences as bytes that
// fit none (and at least one sequence when there is any such byte). Text in
// Windows-1252 practically never forms a UTF-8 sequence (a lead byte such as
// "\u00C3" followed by one from 80-BF), so one accented letter of it already
// tips the count, while a UTF-8 file with a stray byte or two keeps its
// UTF-8 values.
bool IsMostlyUtf8(std::string_view bytes) {
    std::size_t sequences = 0;
    std::size_t strays = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = WellFormedUtf8Length(bytes, pos);
        if (length == 0) {
            ++strays;
            ++pos;
        } else {
            ++sequences;
            pos += length;
        }
    }
    return strays == 0 || (sequences > 0 && sequences >= strays);
}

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

    // The encoding is decided once for the whole file: a signature (FF FE,
    // FE FF, EF BB BF), else UTF-8 when the bytes are mostly UTF-8, else
    // Windows-1252. Each line is then decoded on its own and keeps its bytes.
    void Parse(std::string_view bytes, const SettingsLineWarning&) override {
        m_lines.clear();
        m_notes.clear();
        m_line_end = u"\n";
        m_signature.clear();
        const auto starts = [&](std::string_view prefix) { return bytes.starts_with(prefix); };
        if (starts("\xFF\xFE")) {
            m_encoding = EIniEncoding::Utf16Le;
        } else if (starts("\xFE\xFF")) {
            m_encoding = EIniEncoding::Utf16Be;
        } else if (starts("\xEF\xBB\xBF")) {
            m_encoding = EIniEncoding::Utf8Bom;
        } else {
            m_encoding = IsMostlyUtf8(bytes) ? EIniEncoding::Utf8 : EIniEncoding::Ansi;
        }
        const std::size_t signature = m_encoding == EIniEncoding::Utf8Bom ? 3 : IsWide() ? 2 : 0;
        m_signature = std::string(bytes.substr(0, signature));
        bytes.remove_prefix(signature);

        const std::size_t unit = IsWide() ? 2 : 1;
        int bad_lines = 0;
        int first_bad = 0;
        for (std::size_t start = 0; start < bytes.size();) {
            std::size_t end = start;
            while (end + unit <= bytes.size() && UnitAt(bytes, end) != u'\n') {
                end += unit;
            }
            const bool has_break = end + unit <= bytes.size();
            const std::size_t next = has_break ? end + unit : bytes.size();
            bool malformed = false;
            std::u16string text = DecodeBytes(bytes.substr(start, end - start), malformed);
            if (end < bytes.size() && !has_break) {
                // Half a UTF-16 unit at the end of the file.
                text += u'\xFFFD';
                malformed = true;
            }
            if (has_break && !text.empty() && text.back() == u'\r') {
                text.pop_back();
                if (m_lines.empty()) {
                    m_line_end = u"\r\n";
                }
            }
            SIniLine line = ClassifyLine(std::move(text));
            // Half a unit is not kept: a line written after it would be out
            // of step.
            line.has_bytes = has_break || end == bytes.size();
            if (line.has_bytes) {
                line.bytes = std::string(bytes.substr(start, next - start));
            }
            m_lines.push_back(std::move(line));
            if (malformed && bad_lines++ == 0) {
                first_bad = static_cast<int>(m_lines.size());
            }
            start = next;
        }
        if (bad_lines > 0) {
            m_notes.push_back(u"line " + IntToString(first_bad) + (bad_lines > 1 ? u" and " : u"") +
                              (bad_lines > 1 ? IntToString(bad_lines - 1) + u" more" : u"") + u": bytes that are not " +
                              std::u16string(EncodingName()) +
                              u" are read as U+FFFD; the rest of the file keeps its encoding");
        }
    }

    std::string Serialize() const override {
        std::string bytes = m_signature;
        if (bytes.empty()) {
            bytes = m_encoding == EIniEncoding::Utf8Bom   ? "\xEF\xBB\xBF"
                    : m_encoding == EIniEncoding::Utf16Le ? "\xFF\xFE"
                    : m_encoding == EIniEncoding::Utf16Be ? "\xFE\xFF"
                                                          : "";
        }
        const std::string line_end = Encode(m_line_end);
        for (std::size_t index = 0; index < m_lines.size(); ++index) {
            const SIniLine& line = m_lines[index];
            if (!line.has_bytes) {
                bytes += Encode(line.raw);
                bytes += line_end;
                continue;
            }
            bytes += line.bytes;
            const bool ended = EndsWithBreak(line.bytes);
            if (!ended && index + 1 < m_lines.size()) {
                bytes += line_end;
            }
        }
        return bytes;
    }

    std::vector<std::u16string> TakeNotes() override {
        return std::exchange(m_notes, {});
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
            KeepEncodable(m_lines.back().raw);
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
            if (changed) {
                raw = std::move(replaced);
                m_lines[entry].has_bytes = false;
                KeepEncodable(raw);
                Settle();
            }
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
        KeepEncodable(m_lines[insert_at].raw);
        Settle();
        changed = true;
        return true;
    }

    bool Delete(std::u16string_view section, std::u16string_view name, bool& changed, std::u16string*) override {
        const std::size_t entry = FindEntry(FindSection(section), name);
        changed = entry != kNone;
        if (changed) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(entry));
            Settle();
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
            KeepEncodable(m_lines.back().raw);
            Settle();
            changed = true;
        }
        return true;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    bool IsWide() const {
        return m_encoding == EIniEncoding::Utf16Le || m_encoding == EIniEncoding::Utf16Be;
    }

    const char16_t* EncodingName() const {
        switch (m_encoding) {
        case EIniEncoding::Utf16Le:
            return u"UTF-16LE";
        case EIniEncoding::Utf16Be:
            return u"UTF-16BE";
        case EIniEncoding::Ansi:
            return u"Windows-1252";
        case EIniEncoding::Utf8:
        case EIniEncoding::Utf8Bom:
            break;
        }
        return u"UTF-8";
    }

    // The code unit at `pos`: a byte, or a UTF-16 unit in the file's order.
    char16_t UnitAt(std::string_view bytes, std::size_t pos) const {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
        switch (m_encoding) {
        case EIniEncoding::Utf16Le:
            return static_cast<char16_t>(byte(pos) | byte(pos + 1) << 8);
        case EIniEncoding::Utf16Be:
            return static_cast<char16_t>(byte(pos) << 8 | byte(pos + 1));
        default:
            return byte(pos);
        }
    }

    bool EndsWithBreak(std::string_view bytes) const {
        const std::size_t unit = IsWide() ? 2 : 1;
        return bytes.size() >= unit && UnitAt(bytes, bytes.size() - unit) == u'\n';
    }

    std::u16string DecodeBytes(std::string_view bytes, bool& malformed) const {
        switch (m_encoding) {
        case EIniEncoding::Utf16Le:
        case EIniEncoding::Utf16Be: {
            std::u16string text;
            text.reserve(bytes.size() / 2);
            for (std::size_t pos = 0; pos + 1 < bytes.size(); pos += 2) {
                text += UnitAt(bytes, pos);
            }
            return text;
        }
        case EIniEncoding::Ansi:
            return AnsiToUtf16(bytes);
        case EIniEncoding::Utf8:
        case EIniEncoding::Utf8Bom:
            break;
        }
        malformed = !IsValidUtf8(bytes);
        return Utf8ToUtf16(bytes);
    }

    std::string Encode(std::u16string_view text) const {
        switch (m_encoding) {
        case EIniEncoding::Utf16Le:
        case EIniEncoding::Utf16Be: {
            const bool little = m_encoding == EIniEncoding::Utf16Le;
            std::string bytes;
            bytes.reserve(text.size() * 2);
            for (const char16_t unit : text) {
                bytes += static_cast<char>(little ? unit & 0xFF : unit >> 8);
                bytes += static_cast<char>(little ? unit >> 8 : unit & 0xFF);
            }
            return bytes;
        }
        case EIniEncoding::Ansi:
            return Utf16ToAnsi(text);
        case EIniEncoding::Utf8:
        case EIniEncoding::Utf8Bom:
            break;
        }
        return Utf16ToUtf8(text);
    }

    // A Windows-1252 file stays so while it can hold every character; a
    // text it cannot hold turns the whole file into UTF-8 (which holds every
    // value it had) rather than into question marks.
    void KeepEncodable(std::u16string_view text) {
        if (m_encoding != EIniEncoding::Ansi) {
            return;
        }
        bool lost = false;
        (void)Utf16ToAnsi(text, '?', &lost);
        if (!lost) {
            return;
        }
        m_encoding = EIniEncoding::Utf8;
        for (SIniLine& line : m_lines) {
            line.has_bytes = false;
        }
        m_notes.push_back(u"a value holds characters that Windows-1252 cannot hold; the file is now written as UTF-8");
    }

    // A file without a signature must read back in the encoding it is
    // written in. Kept bytes can tip the count of IsMostlyUtf8 once lines
    // around them change (a stray byte outnumbering the UTF-8 that is left,
    // or Windows-1252 bytes that now look like UTF-8); the file is then
    // written whole as UTF-8, which reads back as the same values.
    void Settle() {
        if (m_encoding != EIniEncoding::Utf8 && m_encoding != EIniEncoding::Ansi) {
            return;
        }
        if (IsMostlyUtf8(Serialize()) == (m_encoding == EIniEncoding::Utf8)) {
            return;
        }
        if (m_encoding == EIniEncoding::Ansi) {
            m_notes.push_back(u"its Windows-1252 text would read back as UTF-8; the file is now written as UTF-8");
        } else {
            m_notes.push_back(u"bytes that are not UTF-8 are now written as U+FFFD");
        }
        m_encoding = EIniEncoding::Utf8;
        for (SIniLine& line : m_lines) {
            line.has_bytes = false;
        }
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
    std::string m_signature; // as read
    std::u16string m_line_end = u"\n";
    std::vector<std::u16string> m_notes;
};

} // namespace

std::unique_ptr<KSettingsModel> NewIniSettingsModel() {
    return std::make_unique<KIniModel>();
}
