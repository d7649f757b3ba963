// Splits every script of the corpus with the dialect of its family and
// compares the statements with those the family's own client sent to a real
// server (the .json files beside the scripts; regenerate.py writes them).
//
// Both sides are normalised before they are compared, since the clients
// differ in what they keep around a statement and the splitter is only
// answerable for where statements begin and end:
// - CR LF is read as LF (the sqlite3 shell drops every CR, psql keeps them);
// - comments are dropped (the mariadb client strips them; psql drops the
//   line comments before a statement and keeps the rest), except MySQL's
//   executable comments /*! */, /*M! */ and hints /*+ */, which are code;
// - the mariadb client's own backslash commands outside quoted text are
//   dropped (mariadb-dump's first line holds the sandbox command \-, which
//   the client consumes);
// - every run of white space outside quoted text becomes one blank, and the
//   edges are trimmed;
// - terminators (";") at either end are dropped, and so are statements left
//   empty (psql sends a lone ";" as a statement of its own).
// Quoted text (strings, quoted names, dollar-quoted bodies) is compared as it
// stands, line feeds included.
// Client commands that the real clients consume themselves: DELIMITER lines
// go to the splitter as they are, since the MySQL dialect consumes them
// too; psql's backslash lines (pg_dump writes \restrict and \unrestrict) are
// split as the program splits them and left out of the comparison, as the
// program never sends them (SentStatements).

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/split_corpus/split_corpus_support.h"

namespace {

// Scripts whose split still differs from the client's, each with why. A row
// goes when the splitter learns the construct; the test fails on a listed
// script that no longer differs, so the list stays true.
const std::map<std::string, std::string, std::less<>> kKnownDifferences = {};

struct SCorpusScript {
    std::string name; // family folder and file stem, e.g. "pg/basic"
    EFamily family;
    std::filesystem::path script;
    std::filesystem::path expected;
};

void PrintTo(const SCorpusScript& script, std::ostream* out) {
    *out << script.name;
}

std::vector<SCorpusScript> CorpusScripts() {
    const std::pair<const char*, EFamily> families[] = {
        {"pg", EFamily::kPostgres}, {"mysql", EFamily::kMySql}, {"sqlite", EFamily::kSqlite}};
    std::vector<SCorpusScript> scripts;
    for (const auto& [folder, family] : families) {
        std::vector<SCorpusScript> found;
        for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder() / folder)) {
            if (entry.path().extension() != ".sql") {
                continue;
            }
            std::filesystem::path expected = entry.path();
            expected.replace_extension(".json");
            found.push_back({std::string(folder) + "/" + entry.path().stem().string(), family, entry.path(), expected});
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        scripts.insert(scripts.end(), found.begin(), found.end());
    }
    return scripts;
}

bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The end of the quoted text that opens at `at` and closes at `close`
// (doubled, a closing quote stands for itself; a "]" does not); `backslash`
// escapes the next character.
std::size_t QuotedEnd(std::string_view text, std::size_t at, char close, bool backslash) {
    std::size_t i = at + 1;
    while (i < text.size()) {
        if (backslash && text[i] == '\\') {
            i += 2;
        } else if (text[i] == close) {
            if (i + 1 < text.size() && text[i + 1] == close && close != ']') {
                i += 2;
            } else {
                return i + 1;
            }
        } else {
            ++i;
        }
    }
    return text.size();
}

// A PostgreSQL dollar quote's opening tag at `at` ("$$" or "$name$"), or empty.
std::string_view DollarTag(std::string_view text, std::size_t at) {
    if (at > 0 && IsIdentifierChar(text[at - 1])) {
        return {};
    }
    std::size_t i = at + 1;
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        return {};
    }
    while (i < text.size() && IsIdentifierChar(text[i])) {
        ++i;
    }
    if (i < text.size() && text[i] == '$') {
        return text.substr(at, i + 1 - at);
    }
    return {};
}

// The statement as the comparison sees it; see the head of this file.
std::string Normalise(std::string_view raw, EFamily family) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) {
            text += raw[i];
        }
    }
    const bool mysql = family == EFamily::kMySql;
    std::string out;
    bool blank = false;
    auto append = [&](std::string_view piece) {
        if (blank && !out.empty()) {
            out += ' ';
        }
        blank = false;
        out += piece;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (IsSpace(c)) {
            blank = true;
            ++i;
        } else if (c == '-' && next == '-' && (!mysql || i + 2 >= text.size() || IsSpace(text[i + 2]))) {
            i = text.find('\n', i);
            i = i == std::string::npos ? text.size() : i;
            blank = true;
        } else if (c == '\\' && mysql && next != '\0') {
            // A client command (mariadb-dump's first line holds \-): the
            // client consumes it, the server never sees it.
            i += 2;
        } else if (c == '#' && mysql) {
            i = text.find('\n', i);
            i = i == std::string::npos ? text.size() : i;
            blank = true;
        } else if (c == '/' && next == '*') {
            const std::string_view rest = std::string_view(text).substr(i + 2);
            if (mysql && (rest.starts_with("!") || rest.starts_with("M!") || rest.starts_with("+"))) {
                append("/*");
                i += 2;
                continue;
            }
            int depth = 0;
            while (i < text.size()) {
                if (text.compare(i, 2, "/*") == 0 && (depth == 0 || family == EFamily::kPostgres)) {
                    ++depth;
                    i += 2;
                } else if (text.compare(i, 2, "*/") == 0) {
                    i += 2;
                    if (--depth == 0) {
                        break;
                    }
                } else {
                    ++i;
                }
            }
            // No blank: the mariadb client drops a block comment and keeps
            // what stood around it.
        } else if (c == '\'' || c == '"' || (c == '`' && family != EFamily::kPostgres) ||
                   (c == '[' && family == EFamily::kSqlite)) {
            const bool escape_string = family == EFamily::kPostgres && c == '\'' && i > 0 &&
                                       (text[i - 1] == 'E' || text[i - 1] == 'e') &&
                                       (i < 2 || !IsIdentifierChar(text[i - 2]));
            const bool backslash = (mysql && c != '`') || escape_string;
            const std::size_t end = QuotedEnd(text, i, c == '[' ? ']' : c, backslash);
            append(std::string_view(text).substr(i, end - i));
            i = end;
        } else if (c == '$' && family == EFamily::kPostgres && !DollarTag(text, i).empty()) {
            const std::string_view tag = DollarTag(text, i);
            const std::size_t close = text.find(tag, i + tag.size());
            const std::size_t end = close == std::string::npos ? text.size() : close + tag.size();
            append(std::string_view(text).substr(i, end - i));
            i = end;
        } else {
            std::size_t end = i + 1;
            while (end < text.size() && !IsSpace(text[end]) &&
                   std::string_view("'\"`[$-#/\\").find(text[end]) == std::string_view::npos) {
                ++end;
            }
            append(std::string_view(text).substr(i, end - i));
            i = end;
        }
    }
    // Terminators and blanks at either end.
    const auto is_edge = [](char ch) { return ch == ';' || ch == ' '; };
    while (!out.empty() && is_edge(out.back())) {
        out.pop_back();
    }
    const std::size_t first = out.find_first_not_of("; ");
    return first == std::string::npos ? std::string() : out.substr(first);
}

std::vector<std::string> NormaliseAll(const std::vector<std::string>& statements, EFamily family) {
    std::vector<std::string> result;
    for (const std::string& statement : statements) {
        std::string normal = Normalise(statement, family);
        if (!normal.empty()) {
            result.push_back(std::move(normal));
        }
    }
    return result;
}

// The statements the client sent, from the file regenerate.py wrote for
// `script`; a script changed since then fails, as its file is stale.
std::vector<std::string> ReadExpected(const std::filesystem::path& path, const std::filesystem::path& script) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no expected statements " << path << ": run regenerate.py";
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        ADD_FAILURE() << path << ": not the JSON regenerate.py writes (" << error.errorString().toStdString() << ")";
        return {};
    }
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(ReadFile(script)), QCryptographicHash::Sha256).toHex();
    if (document.object().value("script_sha256").toString().toLatin1() != digest) {
        ADD_FAILURE() << script << " changed since its statements were taken: run regenerate.py";
        return {};
    }
    std::vector<std::string> statements;
    for (const QJsonValue& value : document.object().value("statements").toArray()) {
        statements.push_back(value.toString().toStdString());
    }
    return statements;
}

// Where the two lists first part, for the failure message.
std::string DescribeDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    std::ostringstream text;
    text << "client: " << expected.size() << " statements, splitter: " << actual.size() << "\n";
    const std::size_t common = std::min(expected.size(), actual.size());
    std::size_t at = 0;
    while (at < common && expected[at] == actual[at]) {
        ++at;
    }
    const auto clip = [](const std::string& s) { return s.size() > 400 ? s.substr(0, 400) + "..." : s; };
    text << "first difference at statement " << at + 1 << "\n";
    text << "  client:   " << (at < expected.size() ? clip(expected[at]) : std::string("(none)")) << "\n";
    text << "  splitter: " << (at < actual.size() ? clip(actual[at]) : std::string("(none)")) << "\n";
    return text.str();
}

class SplitCorpus : public ::testing::TestWithParam<SCorpusScript> {};

TEST_P(SplitCorpus, SplitsAsTheClient) {
    const SCorpusScript& corpus = GetParam();
    const std::vector<std::string> expected = NormaliseAll(ReadExpected(corpus.expected, corpus.script), corpus.family);
    ASSERT_FALSE(expected.empty()) << corpus.expected;
    const std::vector<std::string> actual =
        NormaliseAll(SentStatements(corpus.family, SplitScript(corpus.family, ReadFile(corpus.script))), corpus.family);
    const auto known = kKnownDifferences.find(corpus.name);
    if (known == kKnownDifferences.end()) {
        EXPECT_TRUE(expected == actual) << corpus.name << " splits unlike its client\n"
                                        << DescribeDifference(expected, actual);
    } else {
        EXPECT_FALSE(expected == actual) << corpus.name << " now splits as its client: remove its known difference ("
                                         << known->second << ")";
    }
}

std::string ParamName(const ::testing::TestParamInfo<SCorpusScript>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, SplitCorpus, ::testing::ValuesIn(CorpusScripts()), ParamName);

TEST(SplitCorpusList, NamesOnlyCorpusScripts) {
    const std::vector<SCorpusScript> scripts = CorpusScripts();
    for (const auto& [name, reason] : kKnownDifferences) {
        const bool found = std::any_of(scripts.begin(), scripts.end(), [&](const auto& s) { return s.name == name; });
        EXPECT_TRUE(found) << "known difference for a script that is not in the corpus: " << name;
    }
}

TEST(SplitCorpusList, EveryFamilyHasItsScripts) {
    std::map<EFamily, int> counts;
    for (const SCorpusScript& script : CorpusScripts()) {
        ++counts[script.family];
        EXPECT_TRUE(std::filesystem::exists(script.expected)) << script.name << " has no expected statements";
    }
    EXPECT_GE(counts[EFamily::kPostgres], 20);
    EXPECT_GE(counts[EFamily::kMySql], 20);
    EXPECT_GE(counts[EFamily::kSqlite], 20);
}

// The normalisation itself: what it drops and what it must keep.
TEST(SplitCorpusNormalise, DropsCommentsAndLayoutNotQuotedText) {
    struct SCase {
        EFamily family;
        const char* raw;
        const char* normal;
    };
    const SCase cases[] = {
        {EFamily::kPostgres, "-- lead\n/* a /* nested */ b */ SELECT  1\r\n ;", "SELECT 1"},
        {EFamily::kPostgres, "SELECT 'a -- b;\r\n  c', $x$ /* $$ */ $x$", "SELECT 'a -- b;\n  c', $x$ /* $$ */ $x$"},
        {EFamily::kPostgres, "SELECT E'\\' -- x', a$b", "SELECT E'\\' -- x', a$b"},
        {EFamily::kMySql, "/*!40101 SET x=1 */;", "/*!40101 SET x=1 */"},
        {EFamily::kMySql, "SELECT 5--1 # note\n, 'it\\'s # not'", "SELECT 5--1 , 'it\\'s # not'"},
        {EFamily::kMySql, "/*M!999999\\- enable the sandbox mode */", "/*M!999999 enable the sandbox mode */"},
        {EFamily::kSqlite, "SELECT [a -- b], `c /* d`", "SELECT [a -- b], `c /* d`"},
        {EFamily::kSqlite, ";;  ;", ""},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Normalise(c.raw, c.family), c.normal) << c.raw;
    }
}

} // namespace
