/*
 * Reads one-letter switches from a command line text, and writes such lines anew. Tokenize splits
 * the text at blanks; the KCommandLine constructor walks the tokens once and stores the switches
 * with their values in m_switches, which the queries then search. AbsoluteFileSwitches and
 * BlankPasswordArguments repeat that walk over tokens and raw arguments, so the three loops must
 * agree on what is a switch and which token is its value.
 */
#include "shell/command_line.h"

#include <cstring>
#include <string_view>

#include "platform/core/text_convert.h"

namespace {

// Upper case only, since TakesValue raises the letter it is asked about, not this list.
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
    // "-Sdb1" and "/S" give S, while "/Sdb1" gives 0, because a longer token with a slash may be a
    // path.
    if (token[0] == u'-' || (token[0] == u'/' && token.GetLength() == 2)) {
        return ToUpperAscii(token[1]);
    }
    return 0;
}

} // namespace

std::vector<CString> KCommandLine::Tokenize(const CString& line) {
    return Tokenize(line, nullptr);
}

// A quote opens a token by itself, so "" yields an empty token; in mid-token it only switches
// grouping, so -S"my db" is the one token -Smy db. For -S "my db" the starts are 0 and 3.
std::vector<CString> KCommandLine::Tokenize(const CString& line, std::vector<int>* starts) {
    std::vector<CString> tokens;
    CString token;
    bool in_token = false;
    bool in_quotes = false;
    const auto begin_token = [&](int pos) {
        if (!in_token && starts != nullptr) {
            starts->push_back(pos);
        }
        in_token = true;
    };
    for (int pos = 0; pos < line.GetLength(); ++pos) {
        const char16_t ch = line[pos];
        if (ch == u'"') {
            begin_token(pos);
            in_quotes = !in_quotes;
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
        begin_token(pos);
        token += ch;
    }
    // Ends the last token, also when its closing quote is missing.
    if (in_token) {
        tokens.push_back(token);
    }
    return tokens;
}

bool KCommandLine::TakesValue(char16_t letter) {
    return std::u16string_view(kValueSwitches).find(ToUpperAscii(letter)) != std::u16string_view::npos;
}

KCommandLine::KCommandLine(const CString& line) {
    std::vector<int> starts;
    const std::vector<CString> tokens = Tokenize(line, &starts);
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const CString& token = tokens[index];
        const char16_t letter = SwitchLetter(token);
        if (letter == 0) {
            continue;
        }
        if (!TakesValue(letter)) {
            // "-Rx" is no -R: a switch without value stands alone.
            if (token.GetLength() == 2) {
                m_switches.push_back({letter, CString(), starts[index]});
            }
            continue;
        }
        // Taken before index moves on to the value, so that it stays the position of the switch.
        const int position = starts[index];
        CString value;
        if (token.GetLength() > 2) {
            value = token.Mid(2);
        } else if (index + 1 < tokens.size()) {
            // The next token is consumed even if it looks like a switch: -S -R gives S the value
            // -R and records no R.
            value = tokens[++index];
        }
        m_switches.push_back({letter, value.Left(kCommandLineValueMax), position});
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

int KCommandLine::FindSwitch(char16_t letter) const {
    const SSwitch* entry = Find(letter);
    return entry != nullptr ? entry->position : -1;
}

bool KCommandLine::HasSwitch(char16_t letter) const {
    return Find(letter) != nullptr;
}

CString KCommandLine::GetSwitchValue(char16_t letter, const CString& default_value) const {
    const SSwitch* entry = Find(letter);
    // Later occurrences are not consulted: -S "" -Sdb1 gives the default, not db1.
    if (entry == nullptr || entry->value.IsEmpty()) {
        return default_value;
    }
    return entry->value;
}

int FindCommandLineSwitch(const CString& line, char16_t letter) {
    return KCommandLine(line).FindSwitch(letter);
}

bool CommandLineHasSwitch(const CString& line, char16_t letter) {
    return KCommandLine(line).HasSwitch(letter);
}

CString GetCommandLineSwitchValue(const CString& line, char16_t letter, const CString& default_value) {
    return KCommandLine(line).GetSwitchValue(letter, default_value);
}

namespace {

bool IsFileSwitch(char16_t letter) {
    return letter == u'Q' || letter == u'W' || letter == u'O';
}

bool IsAbsolutePath(const CString& path) {
    return !path.IsEmpty() && path[0] == u'/';
}

void AppendToken(CString& line, const CString& token) {
    if (!line.IsEmpty()) {
        line += u" ";
    }
    // An empty token needs its two quotes, or the next token would take its place on reading: -S
    // "" -R would become S with the value -R.
    const bool quote = token.IsEmpty() || token.Find(u' ') >= 0 || token.Find(u'\t') >= 0;
    line += quote ? u"\"" + token + u"\"" : token;
}

} // namespace

// With the folder /srv/in, -Qa.sql -R becomes -Q /srv/in/a.sql -R: an attached value is written as
// a token of its own. An empty folder leaves relative values as they are.
CString AbsoluteFileSwitches(const CString& line, const CString& folder) {
    const std::vector<CString> tokens = KCommandLine::Tokenize(line);
    CString base = folder;
    if (!base.IsEmpty() && base[base.GetLength() - 1] != u'/') {
        base += u"/";
    }
    CString result;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const CString& token = tokens[index];
        const char16_t letter = SwitchLetter(token);
        if (letter == 0 || !KCommandLine::TakesValue(letter)) {
            AppendToken(result, token);
            continue;
        }
        // The value as the start read it: attached, or the next token.
        CString value;
        // Tells a missing value from an empty one: a final -S is written back alone, while -S ""
        // keeps its quotes.
        bool has_value = true;
        if (token.GetLength() > 2) {
            value = token.Mid(2);
        } else if (index + 1 < tokens.size()) {
            value = tokens[++index];
        } else {
            has_value = false;
        }
        if (IsFileSwitch(letter) && !value.IsEmpty() && !IsAbsolutePath(value)) {
            value = base + value;
        }
        AppendToken(result, token.Left(2));
        if (has_value) {
            AppendToken(result, value);
        }
    }
    return result;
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

void BlankPasswordArguments(int argc, char** argv) {
    for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
        const CString token(Utf8ToUtf16(std::string_view(argv[arg_idx])).c_str());
        const char16_t letter = SwitchLetter(token);
        // Only a bare two-character value switch gets past here, to the step that skips the next
        // argument for each such letter, not just P: in -S -P x, -P is the value of S and x stays.
        if (letter == 0 || !KCommandLine::TakesValue(letter) || token.GetLength() > 2) {
            if (letter == u'P' && token.GetLength() > 2) {
                // "-Psecret": the letter's two bytes stay.
                std::memset(argv[arg_idx] + 2, 0, std::strlen(argv[arg_idx] + 2));
            }
            continue;
        }
        // "-X value": the next argument is the switch's value, whatever it
        // looks like, as KCommandLine reads it.
        if (++arg_idx < argc && letter == u'P') {
            std::memset(argv[arg_idx], 0, std::strlen(argv[arg_idx]));
        }
    }
}
