#include "shell/command_line.h"

#include <string_view>

#include "platform/core/text_convert.h"

namespace {

constexpr char16_t kValueSwitches[] = u"STDUPQWO";

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

char16_t ToUpperAscii(char16_t ch) {
    return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - u'a' + u'A') : ch;
}

bool IsAsciiLetter(char16_t ch) {
    const char16_t upper = ToUpperAscii(ch);
    return upper >= u'A' && upper <= u'Z';
}

// "-X..." or exactly "/X": the upper-case letter, else 0.
char16_t SwitchLetter(const CString& token) {
    if (token.GetLength() < 2 || !IsAsciiLetter(token[1])) {
        return 0;
    }
    if (token[0] == u'-' || (token[0] == u'/' && token.GetLength() == 2)) {
        return ToUpperAscii(token[1]);
    }
    return 0;
}

} // namespace

std::vector<CString> KCommandLine::Tokenize(const CString& line) {
    std::vector<CString> tokens;
    CString token;
    bool in_token = false;
    bool in_quotes = false;
    for (int pos = 0; pos < line.GetLength(); ++pos) {
        const char16_t ch = line[pos];
        if (ch == u'"') {
            in_quotes = !in_quotes;
            in_token = true;
            continue;
        }
        if (IsBlank(ch) && !in_quotes) {
            if (in_token) {
                tokens.push_back(token);
                token.Empty();
                in_token = false;
            }
            continue;
        }
        token += ch;
        in_token = true;
    }
    if (in_token) {
        tokens.push_back(token);
    }
    return tokens;
}

bool KCommandLine::TakesValue(char16_t letter) {
    return std::u16string_view(kValueSwitches).find(ToUpperAscii(letter)) != std::u16string_view::npos;
}

KCommandLine::KCommandLine(const CString& line) {
    const std::vector<CString> tokens = Tokenize(line);
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const CString& token = tokens[index];
        const char16_t letter = SwitchLetter(token);
        if (letter == 0) {
            continue;
        }
        if (!TakesValue(letter)) {
            // "-Rx" is no -R: a switch without value stands alone.
            if (token.GetLength() == 2) {
                m_switches.push_back({letter, CString()});
            }
            continue;
        }
        CString value;
        if (token.GetLength() > 2) {
            value = token.Mid(2);
        } else if (index + 1 < tokens.size()) {
            value = tokens[++index];
        }
        m_switches.push_back({letter, value.Left(kCommandLineValueMax)});
    }
}

const KCommandLine::SSwitch* KCommandLine::Find(char16_t letter) const {
    const char16_t upper = ToUpperAscii(letter);
    for (const SSwitch& entry : m_switches) {
        if (entry.letter == upper) {
            return &entry;
        }
    }
    return nullptr;
}

bool KCommandLine::HasSwitch(char16_t letter) const {
    return Find(letter) != nullptr;
}

CString KCommandLine::GetSwitchValue(char16_t letter, const CString& default_value) const {
    const SSwitch* entry = Find(letter);
    if (entry == nullptr || entry->value.IsEmpty()) {
        return default_value;
    }
    return entry->value;
}

CString JoinCommandLine(int argc, char** argv) {
    CString line;
    for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
        if (arg_idx > 1) {
            line += u" ";
        }
        const CString arg(Utf8ToUtf16(std::string_view(argv[arg_idx])).c_str());
        const bool quote = arg.IsEmpty() || arg.Find(u' ') >= 0 || arg.Find(u'\t') >= 0;
        line += quote ? u"\"" + arg + u"\"" : arg;
    }
    return line;
}
