// The SQL lexer over a 50 MB script of mixed SQL: table and index DDL, INSERT,
// SELECT, UPDATE and DELETE statements, procedures with block and line
// comments, strings with doubled quotes and non-ASCII text, bracketed,
// double-quoted and backquoted names, Oracle q-quotes, numbers, "GO" and "/"
// separators. The script is generated from a fixed seed, so every run reads
// the same text.
//
//   lexer_bench [megabytes [pass]]     (default 50; a pass name part runs only
//                                       the passes that contain it, for profiling)
//
// Passes, each the best of three:
//   string source, no handler          the bare tokenizer
//   string source, dialect handler     what statement splitting runs
//   same, keeping string texts         what the formatter and completion run
//   plain ITextSource, handler         a source behind the virtual functions,
//                                      read a run (a line) at a time and told
//                                      of every token through SkipInRun
//   editor text source, handler        the editor's own source over a text
//                                      buffer holding the script, which the
//                                      lexer moves through its cursor: what
//                                      block matching and taking a statement
//                                      from the editor run (when built with
//                                      the editor)
// Figures are tokens per second and MB/s, MB being 10^6 bytes of the script
// as UTF-8 (the lexer reads it as UTF-16, twice as many bytes for the ASCII
// part).
//
// Peer, in the same run over the same UTF-8 text: SQLite's statement
// completeness scanner (sqlite3_complete from libsqlite3.so.0, loaded at run
// time), the tokenizer the sqlite3 shell runs over its input to find where a
// statement ends. It walks every character through strings, comments and
// identifiers but keeps no token text and looks up no keywords beyond a
// handful, so it is the floor of what any SQL tokenizer must do. The shell
// itself has no way to read a script without running it, so it is not timed.

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "dialects/sql_lexer.h"
#include "dialects/tests/plain_text_source.h"
#if TW_LEXER_BENCH_EDITOR
#include "editor/gui/edit_text_source.h"
#include "editor/text_buffer.h"
#endif
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBytesPerMB = 1e6;
constexpr std::uint32_t kSeed = 0x5EED'1E55;
constexpr int kRuns = 3;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- The script. ---

const char* const kNames[] = {"customer", "orders", "invoice_line", "product", "stock", "price_list", "region"};
const char* const kColumns[] = {"id", "name", "city", "amount", "created_at", "status", "qty", "note"};
const char* const kTexts[] = {"O''Brien", "it''s done",      "Zürich",         "naïve café",       "数据库",
                              "a;b;c",    "--not a comment", "/* nor this */", "plain text value", "Ærøskøbing"};

class CScriptWriter {
public:
    explicit CScriptWriter(std::size_t target) : m_random(kSeed) {
        m_text.reserve(target + 4096);
        while (m_text.size() < target) {
            AddUnit();
        }
    }
    const std::string& GetText() const {
        return m_text;
    }

private:
    unsigned Roll(unsigned range) {
        return static_cast<unsigned>(m_random() % range);
    }
    template <std::size_t N> const char* Pick(const char* const (&items)[N]) {
        return items[Roll(N)];
    }
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[1024];
        va_list args;
        va_start(args, format);
        const int length = std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        m_text.append(line, static_cast<std::size_t>(std::min<int>(length, sizeof line - 1)));
    }

    void AddUnit() {
        const unsigned roll = Roll(100);
        if (roll < 8) {
            AddTable();
        } else if (roll < 40) {
            AddInsert();
        } else if (roll < 65) {
            AddSelect();
        } else if (roll < 75) {
            AddUpdateDelete();
        } else if (roll < 92) {
            AddProcedure();
        } else {
            AddOracleBlock();
        }
    }

    void AddTable() {
        const unsigned n = Roll(1000);
        Add("CREATE TABLE [dbo].[%s_%u] (\n", Pick(kNames), n);
        Add("    [id] INT NOT NULL IDENTITY(1, 1),\n    \"Name\" VARCHAR(100) NULL,\n");
        Add("    `price` DECIMAL(10, 2) DEFAULT 0.00, qty INT CHECK (qty >= 0),\n");
        Add("    created_at DATETIME DEFAULT GETDATE(), CONSTRAINT pk_%u PRIMARY KEY ([id])\n);\n", n);
        Add("CREATE INDEX ix_%s_%u ON %s (%s, %s);\nGO\n", Pick(kNames), n, Pick(kNames), Pick(kColumns),
            Pick(kColumns));
    }
    void AddInsert() {
        Add("INSERT INTO %s (id, name, amount, created_at) VALUES ", Pick(kNames));
        const unsigned rows = 1 + Roll(4);
        for (unsigned row = 0; row < rows; ++row) {
            Add("%s(%u, N'%s', %u.%02u, '2024-%02u-%02u'), ", row ? "\n    " : "", static_cast<unsigned>(m_random()),
                Pick(kTexts), Roll(100000), Roll(100), 1 + Roll(12), 1 + Roll(28));
        }
        Add("(0, NULL, -1.5e3, NULL);\n");
    }
    void AddSelect() {
        Add("SELECT o.%s, c.%s, SUM(o.amount) AS total, COUNT(*) AS n\n", Pick(kColumns), Pick(kColumns));
        Add("  FROM sales.%s o INNER JOIN [%s] c ON c.id = o.customer_id -- join on the key\n", Pick(kNames),
            Pick(kNames));
        Add(" WHERE o.amount >= %u AND c.name LIKE '%%%s%%' AND o.status IN (1, 2, 3)\n", Roll(5000), Pick(kTexts));
        Add(" GROUP BY o.%s, c.%s HAVING COUNT(*) > %u ORDER BY 3 DESC;\n", Pick(kColumns), Pick(kColumns), Roll(9));
    }
    void AddUpdateDelete() {
        if (Roll(2) == 0) {
            Add("UPDATE %s SET amount = amount * 1.05, note = '%s' WHERE id = %u;\n", Pick(kNames), Pick(kTexts),
                Roll(1000000));
        } else {
            Add("DELETE FROM \"%s\" WHERE created_at < '2020-01-01' AND @@ROWCOUNT > 0;\n", Pick(kNames));
        }
    }
    void AddProcedure() {
        const unsigned n = Roll(100000);
        Add("/*\n * Procedure p_%u: recalculates the totals of one region.\n * Written for the nightly run.\n */\n", n);
        Add("CREATE PROCEDURE dbo.p_%u @region INT, @since DATETIME = NULL AS\nBEGIN\n", n);
        Add("    SET NOCOUNT ON; -- no row counts\n    DECLARE @total DECIMAL(18, 2) = 0, @msg NVARCHAR(200);\n");
        Add("    IF @since IS NULL SET @since = DATEADD(day, -%u, GETDATE());\n", 1 + Roll(90));
        Add("    SELECT @total = SUM(amount) FROM %s WHERE region_id = @region AND created_at >= @since;\n",
            Pick(kNames));
        Add("    IF @total > %u BEGIN\n        SET @msg = 'Region ' + CAST(@region AS VARCHAR(10)) + ' is over';\n",
            Roll(100000));
        Add("        RAISERROR(@msg, 10, 1); -- just a message\n    END\n    ELSE\n        PRINT 'ok';\nEND\nGO\n");
    }
    void AddOracleBlock() {
        Add("BEGIN\n  UPDATE %s SET note = q'[%s, it's]' WHERE id = :id_%u;\n", Pick(kNames), Pick(kTexts), Roll(100));
        Add("  COMMIT;\nEXCEPTION WHEN OTHERS THEN ROLLBACK; RAISE;\nEND;\n/\n");
    }

    std::mt19937 m_random;
    std::string m_text;
};

// --- The lexer's side. ---

// What a dialect does at lexing time: "--" comments, "GO" batches, every
// word accepted; with `rules`, the string and comment rules of a dialect.
class CBenchHandler : public IParseHandler {
public:
    explicit CBenchHandler(unsigned rules = 0) : m_rules(rules) {
    }
    unsigned GetLexRules() override {
        return m_rules;
    }
    bool OnWord(const char16_t*) override {
        return true;
    }
    bool IsScriptCommand(const char16_t*) override {
        return false;
    }
    bool IsBatchSeparator(const char16_t* token_text) override {
        return (token_text[0] == u'G' || token_text[0] == u'g') && EqualsNoCaseView(token_text, u"GO");
    }
    bool IsCommentStart(const char16_t* text) override {
        return text[0] == u'-' && text[1] == u'-';
    }
    bool IsStatementStartKeyword(int) override {
        return true;
    }
    void CollectVariable(const char16_t*) override {
    }

private:
    unsigned m_rules;
};

struct SPass {
    double seconds = 1e300;
    std::int64_t tokens = 0;
    std::int64_t check = 0; // keeps the work observable
};

enum class Mode { kBare, kHandler, kKeepStrings, kPlainSource, kEditorSource, kMySqlRules, kPostgresRules };

#if TW_LEXER_BENCH_EDITOR
// The script as the editor holds it: one buffer line per line of text.
std::unique_ptr<CTextBuffer> LoadBuffer(const std::u16string& text) {
    auto buffer = std::make_unique<CTextBuffer>();
    std::size_t line_start = 0;
    for (;;) {
        const std::size_t line_end = std::min(text.find(u'\n', line_start), text.size());
        buffer->AppendLine(text.c_str() + line_start, static_cast<int>(line_end - line_start));
        if (line_end == text.size()) {
            break;
        }
        line_start = line_end + 1;
    }
    buffer->FinishLoad();
    return buffer;
}
#else
// Without the editor the pass is skipped; this stands in so the code builds.
struct CTextBuffer {};
#endif

SPass RunLexer(const std::u16string& text, const CTextBuffer* buffer, Mode mode) {
    SPass best;
    for (int run = 0; run < kRuns; ++run) {
        const unsigned rules = mode == Mode::kMySqlRules ? SQL_LEX_BACKSLASH_ESCAPES | SQL_LEX_EXECUTABLE_COMMENTS
                               : mode == Mode::kPostgresRules
                                   ? SQL_LEX_ESCAPE_STRINGS | SQL_LEX_NESTED_COMMENTS | SQL_LEX_DOLLAR_QUOTES
                                   : 0u;
        CBenchHandler handler(rules);
        KSqlLexer lexer;
        CStringSource string_source(text.c_str());
        CPlainSource plain_source(text);
        ITextSource* source = mode == Mode::kPlainSource ? static_cast<ITextSource*>(&plain_source) : &string_source;
#if TW_LEXER_BENCH_EDITOR
        std::optional<CEditTextSource> editor_source;
        if (mode == Mode::kEditorSource) {
            source = &editor_source.emplace(*buffer, /*line=*/0, /*char_index=*/0);
        }
#else
        (void)buffer;
#endif
        lexer.Start(source, mode == Mode::kBare ? nullptr : &handler);
        const bool keep = mode == Mode::kKeepStrings;
        std::int64_t tokens = 0;
        std::int64_t check = 0;
        const Clock::time_point start = Clock::now();
        for (int kind = lexer.NextToken(keep); kind != TK_END; kind = lexer.NextToken(keep)) {
            ++tokens;
            check += kind + lexer.GetTokenText().GetLength();
        }
        const double seconds = SecondsSince(start);
        check += lexer.GetLineCount();
        if (seconds < best.seconds) {
            best = {seconds, tokens, check};
        }
    }
    return best;
}

// SQLite's completeness scanner, when libsqlite3 is installed.
using CompleteFunction = int (*)(const char*);

CompleteFunction LoadSqliteComplete() {
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return nullptr;
    }
    return reinterpret_cast<CompleteFunction>(dlsym(library, "sqlite3_complete"));
}

SPass RunSqliteComplete(CompleteFunction complete, const std::string& text) {
    SPass best;
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point start = Clock::now();
        const int result = complete(text.c_str());
        const double seconds = SecondsSince(start);
        if (seconds < best.seconds) {
            best = {seconds, 0, result};
        }
    }
    return best;
}

void Report(const char* name, const SPass& pass, std::size_t utf8_bytes) {
    const double mb = static_cast<double>(utf8_bytes) / kBytesPerMB;
    if (pass.tokens > 0) {
        std::printf("%-34s %8.1f ms  %7.1f MB/s  %7.1f M tokens/s  (%lld tokens)\n", name, pass.seconds * 1e3,
                    mb / pass.seconds, static_cast<double>(pass.tokens) / pass.seconds / 1e6,
                    static_cast<long long>(pass.tokens));
    } else {
        std::printf("%-34s %8.1f ms  %7.1f MB/s\n", name, pass.seconds * 1e3, mb / pass.seconds);
    }
}

} // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 50.0;
    if (!(megabytes > 0)) {
        std::fprintf(stderr, "usage: lexer_bench [megabytes [pass]]\n");
        return 2;
    }
    const CScriptWriter writer(static_cast<std::size_t>(megabytes * kBytesPerMB));
    const std::string& utf8 = writer.GetText();
    const std::u16string text = Utf8ToUtf16(utf8);
    std::printf("script: %.1f MB UTF-8, %zu UTF-16 units, %lld lines\n", static_cast<double>(utf8.size()) / kBytesPerMB,
                text.size(), static_cast<long long>(std::count(utf8.begin(), utf8.end(), '\n')));

    std::int64_t check = 0;
    const struct {
        const char* name;
        Mode mode;
    } kPasses[] = {
        {"string source, no handler", Mode::kBare},
        {"string source, dialect handler", Mode::kHandler},
        {"string source, handler, keep text", Mode::kKeepStrings},
        {"plain ITextSource, handler", Mode::kPlainSource},
        {"editor text source, handler", Mode::kEditorSource},
        {"string source, MySQL rules", Mode::kMySqlRules},
        {"string source, PostgreSQL rules", Mode::kPostgresRules},
    };
    const char* only = argc > 2 ? argv[2] : nullptr;
#if TW_LEXER_BENCH_EDITOR
    const std::unique_ptr<CTextBuffer> loaded = LoadBuffer(text);
    const CTextBuffer* buffer = loaded.get();
#else
    const CTextBuffer* buffer = nullptr;
#endif
    for (const auto& pass : kPasses) {
        if (only && !std::strstr(pass.name, only)) {
            continue;
        }
        if (pass.mode == Mode::kEditorSource && !buffer) {
            std::printf("%-34s built without the editor, no figure\n", pass.name);
            continue;
        }
        const SPass result = RunLexer(text, buffer, pass.mode);
        Report(pass.name, result, utf8.size());
        check += result.check;
    }

    if (only) {
        return 0;
    }
    if (const CompleteFunction complete = LoadSqliteComplete()) {
        const SPass result = RunSqliteComplete(complete, utf8);
        Report("peer: sqlite3_complete (UTF-8)", result, utf8.size());
        check += result.check;
    } else {
        std::printf("peer: libsqlite3.so.0 not found, no peer figure\n");
    }
    std::printf("(check %lld)\n", static_cast<long long>(check));
    return 0;
}
