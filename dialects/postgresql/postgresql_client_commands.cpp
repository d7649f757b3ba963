#include "dialects/postgresql/postgresql_client_commands.h"

#include "dbaccess/db_command.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

using namespace std::string_view_literals;

constexpr char16_t kBackslash = u'\\';
constexpr int kOctalDigitsMost = 3;
constexpr int kHexDigitsMost = 2;
constexpr int kOctalBase = 8;
constexpr int kHexBase = 16;
// About this many characters of INSERT text per statement: a table of a
// few thousand rows loads whole in one, as COPY would load it.
constexpr std::size_t kCopyBatchChars = 4 * 1024 * 1024;

bool IsWordChar(char16_t ch) {
    return IsIdentifierChar(ch) || ch == u'$';
}

// The words, quoted names, literals and signs of a statement's head, one at
// a time, with comments and blanks passed over.
class CHeadReader {
public:
    explicit CHeadReader(std::u16string_view text) : m_text(text) {
    }

    // The next token (empty at the end); `m_start` is where it begins.
    std::u16string_view Next() {
        SkipBlanksAndComments();
        m_start = m_pos;
        if (m_pos >= m_text.size()) {
            return {};
        }
        const char16_t ch = m_text[m_pos];
        if (ch == u'"' || ch == u'\'') {
            SkipQuoted(ch);
        } else if (IsWordChar(ch)) {
            while (m_pos < m_text.size() && IsWordChar(m_text[m_pos])) {
                ++m_pos;
            }
        } else {
            ++m_pos;
        }
        return m_text.substr(m_start, m_pos - m_start);
    }

    std::size_t Start() const {
        return m_start;
    }
    std::size_t Position() const {
        return m_pos;
    }

private:
    void SkipBlanksAndComments() {
        while (m_pos < m_text.size()) {
            if (IsWhiteSpace(m_text[m_pos])) {
                ++m_pos;
            } else if (m_text.substr(m_pos, 2) == u"--"sv) {
                const std::size_t end = m_text.find(u'\n', m_pos);
                m_pos = end == std::u16string_view::npos ? m_text.size() : end;
            } else if (m_text.substr(m_pos, 2) == u"/*"sv) {
                const std::size_t end = m_text.find(u"*/", m_pos + 2);
                m_pos = end == std::u16string_view::npos ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }

    void SkipQuoted(char16_t quote) {
        ++m_pos;
        while (m_pos < m_text.size()) {
            if (m_text[m_pos] != quote) {
                ++m_pos;
            } else if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == quote) {
                m_pos += 2;
            } else {
                ++m_pos;
                return;
            }
        }
    }

    std::u16string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_start = 0;
};

std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::u16string_view Unquoted(std::u16string_view text) {
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front()) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// The dbname of a connection text "dbname=x user=y" (the value may be quoted).
std::u16string_view DatabaseOfConnectionText(std::u16string_view text) {
    const std::size_t key = text.find(u"dbname=");
    if (key == std::u16string_view::npos) {
        return {};
    }
    std::u16string_view value = text.substr(key + 7);
    if (!value.empty() && value.front() == u'\'') {
        const std::size_t end = value.find(u'\'', 1);
        return value.substr(1, end == std::u16string_view::npos ? value.size() - 1 : end - 1);
    }
    const std::size_t end = value.find(u' ');
    return end == std::u16string_view::npos ? value : value.substr(0, end);
}

// The first argument of a backslash command, with psql's quotes: '...' or "..." with the quote doubled.
std::u16string_view FirstArgument(std::u16string_view rest, bool& quoted) {
    rest = Trimmed(rest);
    quoted = !rest.empty() && (rest.front() == u'\'' || rest.front() == u'"');
    if (quoted) {
        const std::size_t end = rest.find(rest.front(), 1);
        return end == std::u16string_view::npos ? rest : rest.substr(0, end + 1);
    }
    std::size_t end = 0;
    while (end < rest.size() && !IsWhiteSpace(rest[end])) {
        ++end;
    }
    return rest.substr(0, end);
}

int DigitValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') {
        return ch - u'0';
    }
    if (ch >= u'a' && ch <= u'f') {
        return ch - u'a' + 10;
    }
    if (ch >= u'A' && ch <= u'F') {
        return ch - u'A' + 10;
    }
    return kHexBase;
}

// One backslash escape of COPY's text format, at `pos` just after the
// backslash: its character, with `pos` moved past it.
char16_t DecodeEscape(std::u16string_view field, std::size_t& pos) {
    const char16_t ch = field[pos++];
    switch (ch) {
    case u'b':
        return u'\b';
    case u'f':
        return u'\f';
    case u'n':
        return u'\n';
    case u'r':
        return u'\r';
    case u't':
        return u'\t';
    case u'v':
        return u'\v';
    default:
        break;
    }
    const bool hex = ch == u'x' && pos < field.size() && DigitValue(field[pos]) < kHexBase;
    const bool octal = ch >= u'0' && ch <= u'7';
    if (!hex && !octal) {
        return ch;
    }
    const int base = hex ? kHexBase : kOctalBase;
    const int most = hex ? kHexDigitsMost : kOctalDigitsMost - 1;
    int value = hex ? 0 : ch - u'0';
    for (int digits = 0; digits < most && pos < field.size() && DigitValue(field[pos]) < base; ++digits) {
        value = value * base + DigitValue(field[pos++]);
    }
    return static_cast<char16_t>(value);
}

// A field of COPY text as an E'...' literal, or NULL for \N.
void AppendField(CString& out, std::u16string_view field) {
    if (field == u"\\N"sv) {
        out += u"NULL";
        return;
    }
    out += u"E'";
    for (std::size_t pos = 0; pos < field.size();) {
        char16_t ch = field[pos++];
        if (ch == kBackslash && pos < field.size()) {
            ch = DecodeEscape(field, pos);
        }
        if (ch == kBackslash) {
            out += u"\\\\";
        } else if (ch == u'\'') {
            out += u"''";
        } else {
            out += ch;
        }
    }
    out += u"'";
}

void AppendRow(CString& out, std::u16string_view line) {
    out += u"(";
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find(u'\t', start);
        AppendField(out, line.substr(start, tab == std::u16string_view::npos ? line.size() - start : tab - start));
        if (tab == std::u16string_view::npos) {
            break;
        }
        out += u", ";
        start = tab + 1;
    }
    out += u")";
}

} // namespace

bool IsPsqlCommand(std::u16string_view statement) {
    return !statement.empty() && statement.front() == kBackslash;
}

std::optional<CString> PsqlConnectTarget(std::u16string_view statement) {
    if (!IsPsqlCommand(statement)) {
        return std::nullopt;
    }
    std::size_t end = 1;
    while (end < statement.size() && IsAlphaChar(statement[end])) {
        ++end;
    }
    const std::u16string_view command = statement.substr(1, end - 1);
    if (command != u"c"sv && command != u"connect"sv) {
        return std::nullopt;
    }
    std::u16string_view rest = statement.substr(end);
    bool quoted = false;
    std::u16string_view argument = FirstArgument(rest, quoted);
    if (!quoted && argument.starts_with(u"-reuse-previous")) {
        rest = Trimmed(rest).substr(argument.size());
        argument = FirstArgument(rest, quoted);
    }
    argument = Unquoted(argument);
    if (argument.find(u'=') != std::u16string_view::npos) {
        argument = DatabaseOfConnectionText(argument);
    }
    if (argument == u"-"sv) {
        return CString();
    }
    return CString(argument);
}

std::optional<SPgCopyFromStdin> ReadCopyFromStdin(std::u16string_view statement) {
    CHeadReader reader(statement);
    if (!EqualsNoCaseView(reader.Next(), u"COPY")) {
        return std::nullopt;
    }
    const std::size_t target_start = reader.Position();
    std::size_t target_end = target_start;
    int depth = 0;
    for (std::u16string_view token = reader.Next();; token = reader.Next()) {
        if (token.empty() || token == u";"sv) {
            return std::nullopt;
        }
        depth += token == u"("sv ? 1 : (token == u")"sv ? -1 : 0);
        if (depth == 0 && EqualsNoCaseView(token, u"FROM")) {
            target_end = reader.Start();
            break;
        }
    }
    if (!EqualsNoCaseView(reader.Next(), u"STDIN")) {
        return std::nullopt;
    }
    SPgCopyFromStdin copy;
    copy.target = CString(Trimmed(statement.substr(target_start, target_end - target_start)));
    std::u16string_view token = reader.Next();
    copy.plain_text = token.empty() || token == u";"sv;
    while (!token.empty() && token != u";"sv) {
        token = reader.Next();
    }
    const std::size_t line_end = statement.find(u'\n', reader.Position());
    if (line_end == std::u16string_view::npos) {
        return copy;
    }
    std::u16string_view data = statement.substr(line_end + 1);
    if (data == u"\\."sv || data == u"\\.\r"sv) {
        data = {};
    } else if (data.ends_with(u"\n\\.")) {
        data.remove_suffix(2);
    } else if (data.ends_with(u"\n\\.\r")) {
        data.remove_suffix(3);
    }
    copy.data = data;
    return copy;
}

std::vector<SPgInsertBatch> CopyDataAsInserts(const SPgCopyFromStdin& copy, bool overriding, std::size_t batch_chars) {
    CString head(u"INSERT INTO ");
    head += copy.target;
    head += overriding ? u" OVERRIDING SYSTEM VALUE VALUES\n" : u" VALUES\n";
    std::vector<SPgInsertBatch> batches;
    SPgInsertBatch batch;
    std::u16string_view data = copy.data;
    while (!data.empty()) {
        const std::size_t end = data.find(u'\n');
        std::u16string_view line = data.substr(0, end);
        data = end == std::u16string_view::npos ? std::u16string_view() : data.substr(end + 1);
        if (line.ends_with(u'\r')) {
            line.remove_suffix(1);
        }
        batch.sql += batch.rows == 0 ? head.View() : std::u16string_view(u",\n");
        AppendRow(batch.sql, line);
        ++batch.rows;
        if (static_cast<std::size_t>(batch.sql.GetLength()) >= batch_chars) {
            batches.push_back(std::move(batch));
            batch = SPgInsertBatch();
        }
    }
    if (batch.rows > 0) {
        batches.push_back(std::move(batch));
    }
    return batches;
}

bool RunPsqlCommand(CDbCommand& command, std::u16string_view statement) {
    command.CloseCursor();
    command.messages.clear();
    const std::optional<CString> target = PsqlConnectTarget(statement);
    if (target.has_value() && !target->IsEmpty()) {
        CString current;
        if (command.Execute(u"SELECT pg_catalog.current_database()", DBEXEC_QUIET) &&
            command.FetchRow(/*trim=*/false)) {
            current = command.GetAsString(1);
        }
        command.CloseCursor();
        if (current != *target) {
            CString reason(u"The script connects to the database ");
            reason += *target;
            reason += u" (";
            reason += statement;
            reason += u"), but this window's session is on ";
            reason += current;
            reason += u": connect a window to ";
            reason += *target;
            reason += u" and run the rest of the script there.";
            command.AddMessage(reason, u"", 1, 0);
            return false;
        }
    }
    CString note(u"Skipped the psql command ");
    note += statement;
    // Line 1 of the statement: the note points at the command it skipped.
    command.AddMessage(note, u"", 0, 1);
    return true;
}

bool LoadCopyFromStdin(CDbCommand& command, const SPgCopyFromStdin& copy, bool overriding) {
    command.CloseCursor();
    command.messages.clear();
    if (!copy.plain_text) {
        command.AddMessage(u"Only COPY ... FROM STDIN in the text format without options (as pg_dump writes it) is "
                           u"loaded here; the data lines of this COPY were skipped.",
                           u"", 1, 0);
        return false;
    }
    int loaded = 0;
    for (const SPgInsertBatch& batch : CopyDataAsInserts(copy, overriding, kCopyBatchChars)) {
        command.CloseCursor();
        if (!command.Execute(batch.sql, DBEXEC_KEEP_ON_ERROR)) {
            if (loaded > 0) {
                CString note;
                AppendInt(note, loaded);
                note += u" rows of this COPY were loaded before the error.";
                command.AddMessage(note, u"", 0, 0);
            }
            return false;
        }
        loaded += batch.rows;
    }
    CString done(u"COPY ");
    AppendInt(done, loaded);
    command.AddMessage(done, u"", 0, 0);
    return true;
}
