// What the script view's completion list offers, from the connection's
// dialect: keywords and objects while a word is typed, the objects after
// FROM and its kin, an object's members after its name and a dot, the lists
// of the List commands, and the parameter tip of a function.

#include <algorithm>
#include <vector>

#include "dialects/dialect_traits.h"
#include "dialects/qualified_name.h"
#include "dialects/sql_lexer.h"
#include "dialects/sql_scriptor.h"
#include "dialects/text_source.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/speed_typing.h"
#include "foundation/fixed_string.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// Completion modes (see ISyntaxHandler::FillCompletionList).
constexpr int kModeTyping = 1;
constexpr int kModeCompleteWord = 2;

// Item data: a column, a substitution variable; larger values are cached
// objects.
constexpr IntelliData kDataAlias = 0;
constexpr IntelliData kDataColumn = 16;
constexpr IntelliData kDataVariable = 26;
constexpr IntelliData kLargestKind = 26;

// Images of the items (the shared image strip).
constexpr int kImageSystemTable = 0;
constexpr int kImageTable = 1;
constexpr int kImageView = 2;
constexpr int kImageJoin = 5;
constexpr int kImageSequence = 7;
constexpr int kImageProcedure = 10;
constexpr int kImageFunction = 11;
constexpr int kImageTrigger = 12;
constexpr int kImagePackage = 13;
constexpr int kImageSynonym = 15;
constexpr int kImageType = 16;
constexpr int kImageSchema = 18;
constexpr int kImageColumn = 23;
constexpr int kImageOwner = 42;
constexpr int kImageOther = 38;
constexpr int kImageKeyword = 39;
constexpr int kImageSpeedTyping = 41;

// Object type sets of the lists.
constexpr DWORD kTableTypes = 0x188006;     // tables, views, synonyms, aliases, owner entries
constexpr DWORD kProcedureTypes = 0x82400;  // procedures, packages, owner entries
constexpr DWORD kFromTypes = 0x108006;      // tables, views, synonyms, aliases
constexpr DWORD kSchemaAndOwners = 0xC0000; // schemas and owner entries
constexpr DWORD kTypedObjects = 0x3DAC86;   // what a typed word may name
constexpr DWORD kWithMembers = 0x10A006;    // objects that have columns or parameters
constexpr DWORD kChildTypesListed = 0x308C00;
constexpr DWORD kSystemTableTypes = 0x108006;
constexpr DWORD kSystemRoutineTypes = 0x202C00;
constexpr DWORD kOwnerEntry = 0x80000;
constexpr DWORD kPackagesAndOwners = 0x82000;
constexpr DWORD kOwnedTypes = 0x30AC06; // what an owner's name before a dot lists
// Keyword kinds: functions and global names.
constexpr DWORD kFunctionKinds = 0x60000;
constexpr DWORD kKindMask = 0x1FF0000;
// Fill flag: system objects only when their flags word marks them listed.
constexpr DWORD kFillSystemFlagged = 4;
constexpr std::int32_t kListedSystemFlags = 0x10010;
// Fill flag: where a table is expected; and the flag of a table-valued
// function.
constexpr DWORD kFillTableFunctions = 8;
constexpr std::int32_t kTableFunctionFlag = 8;
// Bits of the "CompletionOptions" setting: the keys that accept an item.
constexpr int kAcceptEnter = 1;
constexpr int kAcceptBlank = 2;
constexpr int kAcceptTab = 4;
constexpr int kAcceptDot = 8;
constexpr int kAcceptComma = 16;
constexpr int kAcceptParen = 32;
constexpr int kAcceptBracket = 64;
constexpr int kAcceptOther = 128;

bool StartsWithNoCase(const char16_t* text, const CString& prefix) {
    const std::u16string_view view(text != nullptr ? text : u"");
    return view.size() >= static_cast<std::size_t>(prefix.GetLength()) &&
           CompareNoCase(view.substr(0, static_cast<std::size_t>(prefix.GetLength())), prefix.View()) == 0;
}

// The speed-typing entries (those the word begins, when given): the
// shortcut with its parameter list, the expansion as detail.
int AddSpeedTypingItems(IIntelliSenseSink& sink, const CString* word) {
    int added = 0;
    for (const SDbObject& entry : theSpeedTypingMap) {
        if (word != nullptr && !StartsWithNoCase(entry.name, *word)) {
            continue;
        }
        const CString text = FormatSpeedTypingShortcut(entry);
        sink.AddItem(text.GetString(), entry.owner, kImageSpeedTyping, reinterpret_cast<IntelliData>(&entry), true);
        ++added;
    }
    return added;
}

int ObjectImage(const SDbObject& object) {
    switch (object.GetObjectType()) {
    case OBJ_TABLE:
        return object.IsSystem() ? kImageSystemTable : kImageTable;
    case OBJ_VIEW:
        return kImageView;
    case OBJ_SEQUENCE:
        return kImageSequence;
    case OBJ_PROCEDURE:
        return kImageProcedure;
    case OBJ_FUNCTION:
        return kImageFunction;
    case OBJ_TRIGGER:
        return kImageTrigger;
    case OBJ_PACKAGE:
    case OBJ_MACRO:
        return kImagePackage;
    case OBJ_SYNONYM:
    case OBJ_ALIAS:
        return kImageSynonym;
    case OBJ_TYPE:
        return kImageType;
    case OBJ_SCHEMA:
        return kImageSchema;
    case kOwnerEntry:
        return kImageOwner;
    default:
        return kImageOther;
    }
}

// The item data of a keyword: its colour kind, a function's being the
// routine kind.
IntelliData KeywordData(DWORD flags) {
    if (flags & KW_FUNCTION) {
        return EK_FUNCTION;
    }
    return CSqlSyntaxColorizer::KeywordColorKind(flags, false);
}

int KeywordImage(DWORD flags) {
    if (flags & KW_RESERVED) {
        return kImageKeyword;
    }
    if (flags & KW_BUILTIN_VARIABLE) {
        return kImageColumn;
    }
    return (flags & kFunctionKinds) ? kImageFunction : kImageKeyword;
}

// Splits a signature ("name|type" entries joined by '!') into items.
int AddSignatureItems(IIntelliSenseSink& sink, const char16_t* signature, bool table_like, bool package = false) {
    const CString text(signature);
    int added = 0;
    int start = 0;
    while (start <= text.GetLength()) {
        int end = text.Find(u'!', start);
        if (end < 0) {
            end = text.GetLength();
        }
        const CString entry = text.Mid(start, end - start);
        start = end + 1;
        if (entry.IsEmpty() || entry == CString(u" ")) {
            continue;
        }
        const int bar = entry.Find(u'|');
        if (table_like && bar > 0) {
            const CString name = entry.Left(bar);
            const CString type = entry.Mid(bar + 1);
            sink.AddItem(name.GetString(), type.GetString(), kImageColumn, kDataColumn, false);
        } else if (table_like && bar < 0) {
            sink.AddItem(entry.GetString(), entry.GetString(), kImageColumn, kDataColumn, false);
        } else {
            sink.AddItem(entry.GetString(), nullptr, package ? kImageProcedure : kImageColumn,
                         package ? kDataAlias : kDataColumn, false);
        }
        ++added;
    }
    return added;
}

// One table of the statement around the caret: its text as written and its
// alias (empty when none).
struct SContextTable {
    CString table;
    CString alias;
};

// Whether the table text of the statement (possibly qualified or quoted)
// names the object.
bool SameTableName(const CString& written, const SDbObject& object) {
    SQualifiedName name;
    return name.Parse(written.GetString()) > 0 && CompareNoCase(name.name, object.name) == 0;
}

// Whether a name part as written reads as the catalog's name. A server that
// folds bare names to lower case (its quoting rule quotes the names in upper
// and mixed case) reads Sales written bare as sales and keeps the case of a
// quoted "Sales": schemas sales and "Sales" are two, told apart as the server
// tells them (it folds ASCII letters only). Other servers' names compare
// ignoring case.
bool ReadsAsName(CSQLScriptor& dialect, const char16_t* catalog_name, const char16_t* written, bool quoted) {
    constexpr int kFoldsToLowerCase = QUOTE_MIXED_CASE | QUOTE_UPPER_CASE;
    if ((dialect.GetQuotingRule() & kFoldsToLowerCase) != kFoldsToLowerCase) {
        return CompareNoCase(catalog_name, written) == 0;
    }
    const std::u16string_view name(TextOrEmpty(catalog_name));
    const std::u16string_view text(TextOrEmpty(written));
    if (quoted) {
        return name == text;
    }
    if (name.size() != text.size()) {
        return false;
    }
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t ch = text[index];
        if ((ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch) != name[index]) {
            return false;
        }
    }
    return true;
}

// Whether the object is in the schema (or of the owner) a qualified table
// name writes. The cache's scoped find takes a table of the same name from
// any owner, as a name written without its schema means; written with it
// ("sales.invoices"), a same-named table of the schema on the search path
// ("public.invoices") is another table. An object the cache keeps without
// an owner stands for whatever owner is written.
bool InWrittenSchema(CSQLScriptor& dialect, const SDbObject& object, const SQualifiedName& table) {
    if (table.GetPartCount() < 2 || IsEmptyText(object.owner)) {
        return true;
    }
    return ReadsAsName(dialect, object.owner, table.owner, table.IsOwnerQuoted()) ||
           ReadsAsName(dialect, object.schema, table.owner, table.IsOwnerQuoted());
}

// Whether the token the lexer stands on may be a table's name: a word, a
// bracketed or backquoted name, or a double-quoted one (which the lexer
// reads as a string, as some dialects write strings so). The token's text
// must have been kept.
bool IsNameToken(const KSqlLexer& lexer, int kind) {
    if (kind == TK_WORD || kind == TK_QUOTED_NAME) {
        return lexer.GetTokenText().GetLength() > 0;
    }
    return kind == TK_STRING && lexer.GetTokenText().GetLength() > 1 && lexer.GetTokenText()[0] == u'"';
}

// The context scan reads at most this many lines above and below the caret.
constexpr int kContextLines = 50;

// The tables of the statement around the caret, from its FROM, JOIN,
// UPDATE, INTO and DELETE clauses. The statement starts at the nearest line
// above (at most 49) that begins with SELECT, UPDATE, INSERT, DELETE or WITH,
// or after a line ending the statement before; the scan stops at the next
// statement, at most 50 lines below the caret. Where the statements part is
// told by the caret's place in its line: the caret's statement may end on
// that line ("... WHERE i.|;") or begin there ("SELECT 1; SELECT ...|").
std::vector<SContextTable> CollectContextTables(const CTextBuffer& buffer, CSQLScriptor& dialect, STextPos caret) {
    std::vector<SContextTable> tables;
    const int count = buffer.GetLineCount();
    const int caret_line = caret.y;
    if (caret_line < 0 || caret_line >= count) {
        return tables;
    }
    KSqlLexer lexer;
    int first = caret_line;
    for (int line = caret_line; line >= std::max(0, caret_line - kContextLines + 1); --line) {
        const CString text(buffer.GetLineText(line), buffer.GetLineLength(line));
        CStringSource source(text.GetString());
        lexer.Start(&source, &dialect);
        int kind = lexer.NextToken(false);
        while (kind == TK_COMMENT) {
            kind = lexer.NextToken(false);
        }
        if (kind == TK_KW_SELECT || kind == TK_KW_UPDATE || kind == TK_KW_DELETE ||
            GetKeywordTokenKind(u"INSERT", 6) == kind || GetKeywordTokenKind(u"WITH", 4) == kind) {
            first = line;
            break;
        }
        if (line < caret_line) {
            int last_kind = kind;
            while (kind != TK_END) {
                if (kind != TK_COMMENT) {
                    last_kind = kind;
                }
                kind = lexer.NextToken(false);
            }
            if (last_kind == TK_SEMICOLON || last_kind == TK_BATCH_SEPARATOR) {
                break;
            }
        }
        first = line;
    }
    const int last = std::min(count - 1, caret_line + kContextLines);
    CString text;
    int caret_offset = 0;
    for (int line = first; line <= last; ++line) {
        if (line == caret_line) {
            caret_offset = text.GetLength() + std::min(buffer.ColumnToChar(line, caret.x), buffer.GetLineLength(line));
        }
        text.Append(buffer.GetLineText(line), buffer.GetLineLength(line));
        text += u'\n';
    }
    CStringSource source(text.GetString());
    lexer.Start(&source, &dialect);
    int selects = 0;
    bool after_operator = false;
    int kind = lexer.NextToken(true);
    while (kind != TK_END) {
        const bool past_caret = source.GetTokenStart() >= caret_offset;
        if (kind == TK_SEMICOLON || kind == TK_BATCH_SEPARATOR) {
            if (past_caret) {
                break;
            }
            tables.clear();
            selects = 0;
        } else if (kind == TK_KW_SELECT) {
            if (selects > 0 && !after_operator) {
                if (past_caret) {
                    break;
                }
                tables.clear();
            }
            ++selects;
        } else if (kind == TK_KW_FROM || kind == TK_KW_JOIN || kind == TK_KW_UPDATE || kind == TK_KW_INTO ||
                   kind == TK_KW_DELETE) {
            kind = lexer.NextToken(true);
            while (kind == TK_KW_INTO || kind == TK_COMMENT || lexer.IsOperator(u'(')) {
                kind = lexer.NextToken(true);
            }
            while (IsNameToken(lexer, kind)) {
                SContextTable entry;
                entry.table = lexer.GetTokenText().GetText();
                kind = lexer.NextToken(true);
                // The further parts of a qualified name ("sales"."invoices").
                while (IsNameToken(lexer, kind) &&
                       (lexer.GetTokenText()[0] == u'.' || entry.table.Right(1) == CString(u"."))) {
                    entry.table += lexer.GetTokenText().GetText();
                    kind = lexer.NextToken(true);
                }
                if (kind == TK_KW_AS) {
                    kind = lexer.NextToken(true);
                }
                if (kind == TK_WORD) {
                    entry.alias = lexer.GetTokenText().GetText();
                    kind = lexer.NextToken(true);
                }
                tables.push_back(entry);
                if (!lexer.IsOperator(u',')) {
                    break;
                }
                kind = lexer.NextToken(true);
            }
            after_operator = false;
            continue;
        }
        after_operator = kind == TK_OPERATOR;
        kind = lexer.NextToken(true);
    }
    return tables;
}

// What the clause before the caret is about, from the nearest of the 20
// lines up to the caret (on the caret line only the tokens before it) that
// holds one of FROM, INTO, WHERE, BY, SELECT, DELETE, EXEC or CALL: its last
// such word (EXECUTE PROCEDURE is EXEC, EXECUTE FUNCTION CALL). A
// statement's end, or a word that begins a block or a declaration, gives 0;
// FROM, INTO, DELETE and nothing found give FROM.
int StatementKindBefore(const CTextBuffer& buffer, CSQLScriptor& dialect, STextPos caret) {
    constexpr int kKindLines = 20;
    KSqlLexer lexer;
    for (int line = caret.y; line >= 0 && line > caret.y - kKindLines; --line) {
        const int length = line == caret.y ? std::min(buffer.ColumnToChar(line, caret.x), buffer.GetLineLength(line))
                                           : buffer.GetLineLength(line);
        const CString text(buffer.GetLineText(line), length);
        CStringSource source(text.GetString());
        lexer.Start(&source, &dialect);
        int found = -1;
        int previous = TK_END;
        for (int kind = lexer.NextToken(false); kind != TK_END; kind = lexer.NextToken(false)) {
            switch (kind) {
            case TK_KW_FROM:
            case TK_KW_INTO:
            case TK_KW_WHERE:
            case TK_KW_BY:
            case TK_KW_SELECT:
            case TK_KW_DELETE:
            case TK_KW_EXECUTE:
            case TK_KW_CALL:
                found = kind;
                break;
            case TK_KW_FUNCTION:
                if (previous == TK_KW_EXECUTE) {
                    found = TK_KW_CALL;
                }
                break;
            case TK_SEMICOLON:
            case TK_BATCH_SEPARATOR:
            case TK_KW_END:
            case TK_KW_CREATE:
            case TK_KW_BEGIN:
            case TK_KW_CASE:
            case TK_KW_ELSE:
            case TK_KW_IF:
            case TK_KW_DECLARE:
                found = 0;
                break;
            default:
                break;
            }
            if (kind != TK_COMMENT) {
                previous = kind;
            }
        }
        if (found == 0) {
            return 0;
        }
        if (found > 0) {
            switch (found) {
            case TK_KW_WHERE:
            case TK_KW_BY:
            case TK_KW_SELECT:
            case TK_KW_EXECUTE:
            case TK_KW_CALL:
                return found;
            default:
                return TK_KW_FROM;
            }
        }
    }
    return TK_KW_FROM;
}

// The statement kind of the word before a typed blank: its keyword kind,
// except that "EXECUTE PROCEDURE" (the first word in capitals, as the
// dialects that write it do) asks for procedures and "EXECUTE FUNCTION" or
// "EXECUTE PROC" for functions.
int StatementKindOfWord(const CTextBuffer& buffer, CSQLScriptor& dialect, STextPos word_start, const CString& word) {
    const int kind = GetKeywordTokenKind(word.GetString(), word.GetLength());
    if (!dialect.IsProcedureKeyword(kind) && kind != TK_KW_FUNCTION) {
        return kind;
    }
    if (word_start.y < 0 || word_start.y >= buffer.GetLineCount()) {
        return kind;
    }
    const char16_t* text = buffer.GetLineText(word_start.y);
    int end = std::min(buffer.ColumnToChar(word_start.y, word_start.x), buffer.GetLineLength(word_start.y));
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
        --end;
    }
    int start = end;
    while (start > 0 && IsIdentifierChar(text[start - 1])) {
        --start;
    }
    if (std::u16string_view(text + start, static_cast<std::size_t>(end - start)) != std::u16string_view(u"EXECUTE")) {
        return kind;
    }
    return kind == TK_KW_PROCEDURE ? TK_KW_EXECUTE : TK_KW_CALL;
}

// Whether the word that begins at `word_end` names something new, which no
// list can offer: an alias after AS (not the query of a CREATE ... AS), a table's alias after its name in a FROM list
// or after JOIN, and a common table expression's name after WITH (RECURSIVE) or a comma of the WITH list. A list
// opening there would only wait for the Enter that ends the line to replace the user's name.
//
// The statement's tokens up to the word (at most 20 lines above) are read
// once, keeping:
//   - the last two significant tokens, a dotted or quoted name ("s"."t") and
//     a parenthesised derived table after FROM counting as one name;
//   - for each open parenthesis, the token before it and whether it stands
//     where a table does;
//   - the depth of the WITH list, until the statement's own SELECT, INSERT,
//     UPDATE or DELETE at that depth;
//   - the depth of the FROM list, from FROM to the next keyword at that depth
//     other than JOIN and AS, in which a comma begins another table.
bool TypesNewName(const CTextBuffer& buffer, CSQLScriptor& dialect, STextPos word_end) {
    constexpr int kNameLines = 20;
    struct SToken {
        int kind = TK_END;
        CString text;
        bool name = false; // a table or column name as written, or a derived table
    };
    struct SParen {
        SToken before; // the token before the parenthesis
        bool table_slot = false;
    };
    if (word_end.y < 0 || word_end.y >= buffer.GetLineCount()) {
        return false;
    }
    CString text;
    for (int line = std::max(0, word_end.y - kNameLines + 1); line <= word_end.y; ++line) {
        const int length = line == word_end.y
                               ? std::min(buffer.ColumnToChar(line, word_end.x), buffer.GetLineLength(line))
                               : buffer.GetLineLength(line);
        text.Append(buffer.GetLineText(line), length);
        text += u'\n';
    }
    SToken last;
    SToken before_last;
    std::vector<SParen> parens;
    int tokens = 0;
    int with_depth = -1;
    int from_depth = -1;
    bool create = false;
    bool selected = false;
    auto depth = [&parens] { return static_cast<int>(parens.size()); };
    auto push = [&](SToken token) {
        before_last = std::move(last);
        last = std::move(token);
        ++tokens;
    };
    KSqlLexer lexer;
    CStringSource source(text.GetString());
    lexer.Start(&source, &dialect);
    for (int kind = lexer.NextToken(true); kind != TK_END; kind = lexer.NextToken(true)) {
        if (kind == TK_COMMENT) {
            continue;
        }
        SToken token;
        token.kind = kind;
        token.text = lexer.GetTokenText().GetText();
        if (kind == TK_SEMICOLON || kind == TK_BATCH_SEPARATOR) {
            last = before_last = SToken();
            parens.clear();
            tokens = 0;
            with_depth = from_depth = -1;
            create = selected = false;
            continue;
        }
        const bool quoted_name = kind == TK_QUOTED_NAME || (kind == TK_STRING && token.text.Left(1) == CString(u"\""));
        token.name = quoted_name || (kind == TK_WORD && !token.text.IsEmpty() && token.text[0] != u'.');
        // The parts of a qualified name stay one token.
        const bool part_follows = last.name && (kind == TK_WORD || quoted_name) &&
                                  (token.text.Left(1) == CString(u".") || last.text.Right(1) == CString(u"."));
        if (part_follows) {
            last.text += token.text;
            continue;
        }
        if (tokens == 0) {
            create = kind == TK_KW_CREATE || kind == TK_KW_ALTER;
        }
        if (lexer.IsOperator(u'(')) {
            const bool after_from = from_depth == depth() && (last.kind == TK_KW_FROM || last.kind == TK_KW_JOIN ||
                                                              (last.kind == TK_OPERATOR && last.text == CString(u",")));
            parens.push_back({last, after_from});
        } else if (lexer.IsOperator(u')')) {
            SParen closed;
            if (!parens.empty()) {
                closed = std::move(parens.back());
                parens.pop_back();
            }
            if (with_depth > depth()) {
                with_depth = -1;
            }
            if (from_depth > depth()) {
                from_depth = -1;
            }
            if (closed.table_slot) {
                // A derived table: one name where the FROM, JOIN or comma
                // before it put it.
                token.name = true;
                last = std::move(closed.before);
            }
        } else if (kind == TK_KW_WITH && (tokens == 0 || (last.kind == TK_OPERATOR && last.text == CString(u"(")))) {
            with_depth = depth();
        } else if (kind == TK_KW_SELECT || kind == TK_KW_INSERT || kind == TK_KW_UPDATE || kind == TK_KW_DELETE) {
            selected = true;
            if (with_depth == depth()) {
                with_depth = -1;
            }
        }
        if (kind == TK_KW_FROM || kind == TK_KW_JOIN) {
            from_depth = depth();
        } else if (kind >= TK_KW_FROM && kind != TK_KW_AS && from_depth == depth()) {
            from_depth = -1;
        }
        push(std::move(token));
    }
    if (last.kind == TK_KW_AS) {
        return !create || selected;
    }
    const bool comma = last.kind == TK_OPERATOR && last.text == CString(u",");
    if (comma) {
        return with_depth >= 0 && with_depth == depth();
    }
    if (last.kind == TK_KW_WITH) {
        return with_depth == depth();
    }
    if (last.kind == TK_WORD && last.text.CompareNoCase(u"RECURSIVE") == 0 && before_last.kind == TK_KW_WITH) {
        return with_depth == depth();
    }
    if (!last.name || from_depth != depth()) {
        return false;
    }
    const bool after_from = before_last.kind == TK_KW_FROM || before_last.kind == TK_KW_JOIN;
    const bool after_comma = before_last.kind == TK_OPERATOR && before_last.text == CString(u",");
    return after_from || after_comma;
}

// The table's name as the statement writes it: its alias, else its name.
CString WrittenName(CSQLScriptor& dialect, const SDbObject& table, const std::vector<SContextTable>& tables) {
    for (const SContextTable& entry : tables) {
        if (!entry.alias.IsEmpty() && SameTableName(entry.table, table)) {
            return entry.alias;
        }
    }
    return dialect.QuoteIdentifier(table.name, u'\0');
}

// The join conditions of the foreign keys between the pair's table and
// another: " partner ON partner.column = table.column AND ..." after JOIN
// (`with_partner`), else the conditions alone. The leading blank sorts
// them first.
int AddJoinConditions(IIntelliSenseSink& sink, CSQLScriptor& dialect, const std::vector<SContextTable>& tables,
                      const SContextTable& pair, bool with_partner) {
    int added = 0;
    for (const SForeignKey& key : dialect.GetForeignKeys(nullptr)) {
        if (key.first == nullptr || key.second == nullptr) {
            continue;
        }
        const bool first = SameTableName(pair.table, *key.first);
        if (!first && !SameTableName(pair.table, *key.second)) {
            continue;
        }
        const SDbObject& partner = first ? *key.second : *key.first;
        const CString partner_name = WrittenName(dialect, partner, tables);
        const CString this_name =
            pair.alias.IsEmpty() ? WrittenName(dialect, first ? *key.first : *key.second, tables) : pair.alias;
        const CString this_columns(first ? key.columns : key.referencedColumns);
        const CString partner_columns(first ? key.referencedColumns : key.columns);
        CString text(u" ");
        if (with_partner) {
            text += partner_name;
            text += u" ON ";
        }
        int this_at = 0;
        int partner_at = 0;
        bool any = false;
        for (;;) {
            CString this_column = this_columns.Tokenize(u",", this_at);
            CString partner_column = partner_columns.Tokenize(u",", partner_at);
            if (this_column.IsEmpty() || partner_column.IsEmpty()) {
                break;
            }
            this_column.Trim();
            partner_column.Trim();
            if (any) {
                text += u" AND ";
            }
            text += partner_name + u"." + partner_column + u" = " + this_name + u"." + this_column;
            any = true;
        }
        if (any) {
            sink.AddItem(text.GetString(), nullptr, kImageJoin, kDataAlias, false);
            ++added;
        }
    }
    return added;
}

} // namespace

bool CEditObjView::FindSpeedTyping(const CString& word, CString& text) {
    return FindSpeedTypingText(word, nullptr, text);
}

bool CEditObjView::ExpandSpeedTypingCall(const CString& call, char16_t ch, CString& text) {
    (void)ch;
    return ExpandSpeedTypingCallText(call, text);
}

bool CEditObjView::IsCompletionTrigger(char16_t ch) {
    const int options = m_completion_options;
    switch (ch) {
    case u'\t':
        return (options & kAcceptTab) != 0;
    case u'\r':
    case u'\n':
        return (options & kAcceptEnter) != 0;
    case u' ':
        return (options & kAcceptBlank) != 0;
    case u'(':
    case u')':
        return (options & kAcceptParen) != 0;
    case u',':
        return (options & kAcceptComma) != 0;
    case u'.':
        return (options & kAcceptDot) != 0;
    case u'[':
    case u']':
        return (options & kAcceptBracket) != 0;
    default:
        return !IsIdentifierChar(ch) && (options & kAcceptOther) != 0;
    }
}

COLORREF CEditObjView::GetItemColor(int column, IntelliData data) {
    if (data > kLargestKind) {
        const auto* object = reinterpret_cast<const SDbObject*>(data);
        switch (object->GetObjectType()) {
        case OBJ_TABLE:
            return GetColor(object->IsSystem() ? EK_SYSTEM_TABLE : EK_TABLE);
        case OBJ_VIEW:
            return GetColor(object->IsSystem() ? EK_SYSTEM_TABLE : EK_VIEW);
        case OBJ_PROCEDURE:
            return GetColor(EK_PROCEDURE);
        case OBJ_FUNCTION:
        case OBJ_MACRO:
            return GetColor(EK_FUNCTION);
        case OBJ_TYPE:
            return GetColor(EK_KEYWORD);
        default:
            return GetColor(EK_TEXT);
        }
    }
    if (column == 1 && data == kDataColumn) {
        return GetColor(EK_KEYWORD);
    }
    return GetColor(static_cast<int>(data));
}

void CEditObjView::FormatCompletionItem(CString& text, IntelliData data, bool after_dot) {
    CSQLScriptor* dialect = GetDialect();
    if (dialect == nullptr) {
        return;
    }
    if (data == kDataVariable) {
        text = CString(u"$(") + text + u")";
        return;
    }
    if (data == kDataColumn) {
        text = dialect->QuoteIdentifier(text.View(), u'\0');
        return;
    }
    if (data <= kLargestKind) {
        return;
    }
    const auto* object = reinterpret_cast<const SDbObject*>(data);
    CString name;
    if (dialect->HasCapability(CAP_QUALIFIED_NAMES) && !after_dot) {
        dialect->FormatQualifiedName(*object, name, dialect->IsCurrentDatabase(*object) ? 0x80000 : 0xA0000);
    } else {
        name = dialect->QuoteIdentifier(object->name, u'\0');
    }
    text = name;
}

bool CEditObjView::EnsureObjectDescribed(const SDbObject& object) {
    CSQLScriptor* dialect = GetDialect();
    if ((object.GetObjectType() & (OBJ_SCHEMA | kOwnerEntry)) != 0 && GetIntelliSwitch(EIntelliSwitch::Schemas)) {
        // The objects of the current database are in the cache; those of
        // another are loaded once (into MoreObjects), marked by the id -1.
        if (object.id != 0 || dialect == nullptr || IsInCurrentDatabase(*dialect, object)) {
            return true;
        }
        // A busy or closed connection answers false: the schema is asked
        // for again at its next use.
        if (m_catalog.describe_object && m_catalog.describe_object(object)) {
            const_cast<SDbObject&>(object).id = -1;
            TakeCompletionObjects(*dialect);
            viewport()->update();
        }
        return true;
    }
    if ((object.GetObjectType() & kWithMembers) == 0) {
        return false;
    }
    if (object.signature != nullptr && object.signature[0] != u'\0') {
        return true;
    }
    if (dialect == nullptr || !m_catalog.describe_object) {
        return false;
    }
    const bool described = m_catalog.describe_object(object);
    // The signature belongs to the object of the published copy (ordered by
    // name alone, so it may change in place): the server is asked once for
    // as long as that copy stands.
    auto& cached = const_cast<SDbObject&>(object);
    if (described && !dialect->ScriptText.IsEmpty()) {
        cached.SetSignature(dialect->ScriptText.GetString());
    } else if ((object.flags & 1) == 0) {
        cached.SetSignature(u" ");
    }
    return true;
}

void CEditObjView::TakeCompletionObjects(CSQLScriptor& dialect) {
    auto take = [this](std::shared_ptr<const KObjectSnapshot>& taken, const KObjectCache& cache) {
        std::shared_ptr<const KObjectSnapshot> published = cache.GetPublished();
        if (published == taken) {
            return;
        }
        if (taken != nullptr) {
            m_completion_retired.push_back(std::move(taken));
        }
        taken = std::move(published);
    };
    take(m_completion_objects, dialect.Objects);
    take(m_completion_more, dialect.MoreObjects);
}

const KObjectSnapshot& CEditObjView::GetCompletionObjects(bool more_objects) const {
    static const KObjectSnapshot kNone{{}};
    const std::shared_ptr<const KObjectSnapshot>& taken = more_objects ? m_completion_more : m_completion_objects;
    return taken != nullptr ? *taken : kNone;
}

const SDbObject* CEditObjView::FindCompletionObject(CSQLScriptor& dialect, const SDbObject& pattern) const {
    if (const SDbObject* found = GetCompletionObjects(false).FindScoped(pattern)) {
        return found;
    }
    if (const SDbObject* found = GetCompletionObjects(true).Find(pattern, /*ignore_type_and_id=*/true)) {
        return found;
    }
    const std::optional<SDbObject> temp = dialect.TempObjectEntry(pattern.name);
    if (!temp) {
        return nullptr;
    }
    for (const SDbObject& made : m_temp_objects) {
        if (CompareNoCase(made.name, temp->name) == 0) {
            return &made;
        }
    }
    return &m_temp_objects.emplace_back(*temp);
}

int CEditObjView::FillObjectList(IIntelliSenseSink& sink, const KObjectSnapshot& cache, const SDbObject* scope,
                                 DWORD type_mask, DWORD flags) {
    CSQLScriptor* dialect = GetDialect();
    if (dialect == nullptr) {
        return 0;
    }
    sink.BeginFill(this, /*sorted=*/true);
    int added = 0;
    for (const SDbObject& object : cache) {
        const DWORD type = object.GetObjectType();
        if ((type & type_mask) == 0) {
            continue;
        }
        if (object.parent != nullptr && object.parent[0] != u'\0' && (type & kChildTypesListed) == 0) {
            continue;
        }
        if (object.IsSystem()) {
            const bool tables = (type & kSystemTableTypes) != 0;
            const bool routines = (type & kSystemRoutineTypes) != 0;
            if ((tables && !GetIntelliSwitch(EIntelliSwitch::SystemTables)) ||
                (routines && !GetIntelliSwitch(EIntelliSwitch::SystemProcedures))) {
                continue;
            }
            if ((flags & kFillSystemFlagged) ? (object.flags & kListedSystemFlags) == 0 : scope == nullptr) {
                continue;
            }
        }
        if (type == OBJ_SCHEMA && !GetIntelliSwitch(EIntelliSwitch::Schemas)) {
            continue;
        }
        if (!(type == OBJ_SCHEMA && GetIntelliSwitch(EIntelliSwitch::Schemas))) {
            // Where functions are told apart, table-valued ones (flag 8)
            // stand where a table is expected (fill flag 8), scalar ones
            // elsewhere.
            if (type == OBJ_FUNCTION && dialect->HasCapability(CAP_TABLE_FUNCTIONS)) {
                if (((object.flags & kTableFunctionFlag) != 0) != ((flags & kFillTableFunctions) != 0)) {
                    continue;
                }
            } else if (!dialect->MatchesOwnerFilter(object, scope, flags)) {
                continue;
            }
        }
        sink.AddItem(object.name, nullptr, ObjectImage(object), reinterpret_cast<IntelliData>(&object), false);
        ++added;
    }
    sink.EndFill();
    return added;
}

int CEditObjView::FillKeywordList(IIntelliSenseSink& sink, CSQLScriptor& dialect, DWORD kinds) {
    sink.BeginFill(this, /*sorted=*/true);
    int added = 0;
    auto add_table = [&](std::span<const SKeywordInfo> table) {
        for (const SKeywordInfo& keyword : table) {
            if ((keyword.Flags & kinds & kKindMask) != 0) {
                sink.AddItem(keyword.Text, nullptr, KeywordImage(keyword.Flags), KeywordData(keyword.Flags), false);
                ++added;
            }
        }
    };
    int count = 0;
    const SKeywordInfo* own = dialect.GetKeywordTable(count);
    if (own != nullptr) {
        add_table(std::span<const SKeywordInfo>(own, static_cast<std::size_t>(count)));
    }
    add_table(GetCommonKeywordTable());
    sink.EndFill();
    return added;
}

int CEditObjView::FillCompletionList(STextPos position, const CString& word, char16_t trigger, int mode,
                                     IIntelliSenseSink& sink) {
    (void)position;
    CSQLScriptor* dialect = GetDialect();
    if (dialect == nullptr || !GetIntelliSwitch(EIntelliSwitch::Enabled)) {
        return 0;
    }
    sink.Clear();
    // The items of the list before are gone: so may be what they pointed to.
    m_completion_retired.clear();
    TakeCompletionObjects(*dialect);
    // The object cache of the current database is read when first needed.
    if (((GetCompletionObjects(false).IsEmpty() && !m_objects_requested) || m_objects_stale) &&
        m_catalog.load_objects) {
        m_objects_requested = true;
        m_objects_stale = false;
        m_catalog.load_objects();
        TakeCompletionObjects(*dialect);
    }
    if (trigger == 0) {
        if (word == CString(u"show_tables")) {
            return FillObjectList(sink, GetCompletionObjects(false), nullptr, kTableTypes, 5);
        }
        if (word == CString(u"show_functions")) {
            return FillKeywordList(sink, *dialect, kFunctionKinds);
        }
        if (word == CString(u"show_procedures")) {
            // A server whose catalog keeps its procedures among its functions
            // (the dialect names no procedure type, as PostgreSQL's) has
            // them listed with the functions.
            const DWORD supported = dialect->GetSupportedObjectTypes();
            const bool procedures_are_functions = (supported & OBJ_PROCEDURE) == 0 && (supported & OBJ_FUNCTION) != 0;
            return FillObjectList(sink, GetCompletionObjects(false), nullptr,
                                  kProcedureTypes | (procedures_are_functions ? OBJ_FUNCTION : 0), 5);
        }
    }
    // The statement kind: the keyword before a blank, or the clause a
    // qualifier or a comma stands in.
    const bool comma = word == CString(u",");
    int kind = 0;
    if (trigger == u'.' || comma) {
        kind = StatementKindBefore(m_text_buffer, *dialect, position);
    } else if (trigger == u' ') {
        kind = StatementKindOfWord(m_text_buffer, *dialect, position, word);
    }
    const bool complete_word = mode == kModeCompleteWord;
    if (mode == kModeTyping && (trigger == 0 || comma)) {
        // Nothing opens by itself where the user names something new; after
        // a comma the name would follow it.
        const STextPos name_start{comma ? position.x + 1 : position.x, position.y};
        if (TypesNewName(m_text_buffer, *dialect, name_start)) {
            return 0;
        }
    }
    if (trigger == u' ') {
        int added = 0;
        if (kind == TK_KW_SELECT || kind == TK_KW_JOIN || kind == TK_KW_ON) {
            // After JOIN and ON: the aliases and the join conditions of
            // the foreign keys, sorted (conditions first); after JOIN
            // they name the table to join.
            const DWORD context_flags = kind == TK_KW_SELECT ? 3 : kind == TK_KW_JOIN ? 0x3A : 0x1A;
            added = FillContextList(position, word, sink, context_flags);
            if (added > 0 || kind == TK_KW_ON) {
                return added;
            }
        }
        switch (kind) {
        case TK_KW_FROM:
        case TK_KW_INTO:
        case TK_KW_UPDATE:
        case TK_KW_DELETE:
        case TK_KW_SELECT:
        case TK_KW_JOIN: {
            DWORD mask = kFromTypes;
            if (complete_word || kind == TK_KW_FROM || kind == TK_KW_SELECT) {
                mask |= dialect->RoutineKindToObjectType(kind);
            }
            // Where a function call is likely, the functions and global
            // names of the keyword table (and the speed-typing entries) too.
            if ((mask & OBJ_FUNCTION) != 0 && !complete_word && kind != TK_KW_FROM) {
                added += AddSpeedTypingItems(sink, nullptr);
                added += FillKeywordList(sink, *dialect, kFunctionKinds);
            }
            added += FillObjectList(sink, GetCompletionObjects(false), nullptr, mask | kSchemaAndOwners,
                                    kind == TK_KW_FROM ? 12 : 4);
            break;
        }
        case TK_KW_USE:
            added = FillObjectList(sink, GetCompletionObjects(false), nullptr, OBJ_SCHEMA, 4);
            break;
        default:
            break;
        }
        if (added > 0) {
            return added;
        }
        if (kind == TK_KW_EXECUTE || kind == TK_KW_CALL) {
            return FillObjectList(sink, GetCompletionObjects(false), nullptr,
                                  dialect->RoutineKindToObjectType(kind) | kPackagesAndOwners, 5);
        }
        if (complete_word) {
            kind = TK_KW_SELECT;
        }
    }
    // A condition, a SET list, an ORDER or GROUP BY list, a select list: the
    // columns and aliases of the statement's tables, and the speed-typing
    // entries. Not after a qualifier's dot, asked for by Ctrl+Space too:
    // that lists the qualifier's members.
    if ((trigger == u' ' || (complete_word && trigger != u'.')) &&
        (kind == TK_KW_WHERE || kind == TK_KW_HAVING || kind == TK_KW_SET || kind == TK_KW_AND || kind == TK_KW_OR ||
         kind == TK_KW_BY || kind == TK_KW_SELECT)) {
        int added = FillContextList(position, word, sink, GetIntelliSortColumns() ? 11 : 3);
        if (added > 0) {
            added += AddSpeedTypingItems(sink, nullptr);
            return added;
        }
    }
    if (trigger == u' ' && !complete_word) {
        return 0;
    }
    if (trigger == u'.') {
        return FillMemberList(sink, *dialect, position, word, kind);
    }
    // Keywords and names starting with the word while it is typed.
    if (!GetIntelliSwitch(EIntelliSwitch::AutoComplete) || word.IsEmpty()) {
        return 0;
    }
    const bool keywords = GetIntelliSwitch(EIntelliSwitch::AutoCompleteKeywords);
    sink.BeginFill(this, /*sorted=*/true);
    int added = 0;
    bool stopped = false;
    // The statement's aliases that the word begins, unless the word is the
    // beginning of WHERE or a keyword that may not stand for a table.
    if (!StartsWithNoCase(u"WHERE", word) && GetKeywordTokenKind(word.GetString(), word.GetLength()) < 13) {
        for (const SContextTable& entry : CollectContextTables(m_text_buffer, *dialect, position)) {
            if (!entry.alias.IsEmpty() && StartsWithNoCase(entry.alias.GetString(), word)) {
                sink.AddItem(entry.alias.GetString(), entry.table.GetString(), kImageTable, kDataAlias, true);
                ++added;
            }
        }
    }
    auto add_keywords = [&](std::span<const SKeywordInfo> table) {
        const auto first =
            std::lower_bound(table.begin(), table.end(), word, [](const SKeywordInfo& row, const CString& key) {
                return CompareNoCase(std::u16string_view(row.Text, static_cast<std::size_t>(KeywordLength(row))),
                                     key.View()) < 0;
            });
        // A short keyword that the word begins (AS, BY, IN, OR) is typed
        // whole more often than chosen: nothing is offered for it.
        if (added == 0 && word.GetLength() < 3 && first != table.end() && KeywordLength(*first) < 3 &&
            StartsWithNoCase(first->Text, word)) {
            stopped = true;
            return;
        }
        for (auto row = first; row != table.end() && StartsWithNoCase(row->Text, word); ++row) {
            if ((row->Flags & KW_RESERVED) && !keywords) {
                continue;
            }
            sink.AddItem(row->Text, nullptr, KeywordImage(row->Flags), KeywordData(row->Flags), true);
            ++added;
        }
    };
    add_keywords(GetCommonKeywordTable());
    if (!stopped) {
        int count = 0;
        const SKeywordInfo* own = dialect->GetKeywordTable(count);
        if (own != nullptr) {
            add_keywords(std::span<const SKeywordInfo>(own, static_cast<std::size_t>(count)));
        }
    }
    if (stopped) {
        sink.EndFill();
        sink.Clear();
        return 0;
    }
    const bool user = GetIntelliSwitch(EIntelliSwitch::AutoCompleteUser);
    const bool system = GetIntelliSwitch(EIntelliSwitch::AutoCompleteSystem);
    bool matched = false;
    for (const SDbObject& object : GetCompletionObjects(false)) {
        if (!StartsWithNoCase(object.name, word)) {
            if (matched) {
                break; // the cache is ordered by name: the run is over
            }
            continue;
        }
        matched = true;
        if ((object.GetObjectType() & kTypedObjects) == 0 || (object.IsSystem() ? !system : !user)) {
            continue;
        }
        if (!dialect->MatchesOwnerFilter(object, nullptr, 5)) {
            continue;
        }
        sink.AddItem(object.name, nullptr, ObjectImage(object), reinterpret_cast<IntelliData>(&object), false);
        ++added;
    }
    added += AddSpeedTypingItems(sink, &word);
    for (const SSubstVariable& variable : dialect->Variables) {
        if (!variable.BuiltIn && StartsWithNoCase(variable.Name, word)) {
            sink.AddItem(variable.Name, variable.Value, kImageColumn, kDataVariable, false);
            ++added;
        }
    }
    sink.EndFill();
    return added;
}

int CEditObjView::FillMemberList(IIntelliSenseSink& sink, CSQLScriptor& dialect, STextPos position, const CString& word,
                                 int kind) {
    SQualifiedName qualifier;
    if (qualifier.Parse(word.GetString()) == 0) {
        return 0;
    }
    // The kinds of object the clause takes: routines of its kind, and
    // tables and their kin except after EXEC and CALL.
    const bool routine_call = kind == TK_KW_EXECUTE || kind == TK_KW_CALL;
    DWORD mask = 0;
    if (kind == 0 || kind == TK_KW_FROM || kind == TK_KW_SELECT || routine_call) {
        mask = dialect.RoutineKindToObjectType(kind);
    }
    if (!routine_call) {
        mask |= kFromTypes;
    }
    const DWORD fill_flags = kind == TK_KW_FROM ? 10 : 2;
    const bool one_part = qualifier.GetPartCount() == 1;
    const auto find_qualifier = [this, &dialect, &qualifier, one_part] {
        const SDbObject* found = FindCompletionObject(dialect, qualifier);
        const auto is_schema = [](const SDbObject& object) {
            return (object.GetObjectType() & (OBJ_SCHEMA | kOwnerEntry)) != 0;
        };
        if (found != nullptr && one_part && is_schema(*found) &&
            !ReadsAsName(dialect, found->name, qualifier.name, qualifier.IsNameQuoted())) {
            // The cache's find ignores case: the schema the server reads the
            // name as, where there is one.
            const DWORD kind = found->GetObjectType();
            found = nullptr;
            for (const SDbObject& entry : GetCompletionObjects(false)) {
                if (entry.GetObjectType() == kind &&
                    ReadsAsName(dialect, entry.name, qualifier.name, qualifier.IsNameQuoted())) {
                    found = &entry;
                    break;
                }
            }
        }
        return found == nullptr || InWrittenSchema(dialect, *found, qualifier) ? found
                                                                               : FindStatementTable(dialect, qualifier);
    };
    const SDbObject* object = find_qualifier();
    bool aliased = false;
    if (object == nullptr && one_part) {
        // An alias of the statement's tables stands for its table.
        for (const SContextTable& entry : CollectContextTables(m_text_buffer, dialect, position)) {
            SQualifiedName table;
            if (entry.alias.CompareNoCase(word) == 0 && table.Parse(entry.table.GetString()) > 0) {
                object = FindStatementTable(dialect, table);
                aliased = true;
                break;
            }
        }
    }
    if (object == nullptr && !aliased && m_catalog.load_objects &&
        m_reloaded_for.CompareNoCase(word.GetString()) != 0) {
        // Made by a script since the cache was read (a CREATE TABLE run
        // from this window): read the cache again, once for this name.
        m_reloaded_for = word;
        m_catalog.load_objects();
        TakeCompletionObjects(dialect);
        object = find_qualifier();
    }
    if (object != nullptr) {
        const DWORD type = object->GetObjectType();
        const bool schema_or_owner = (type & (OBJ_SCHEMA | kOwnerEntry)) != 0;
        if (one_part && type == kOwnerEntry &&
            (dialect.HasCapability(CAP_DATABASE_QUALIFIER) || IsInCurrentDatabase(dialect, *object))) {
            return FillObjectList(sink, GetCompletionObjects(false), object, mask, fill_flags);
        }
        if (schema_or_owner && GetIntelliSwitch(EIntelliSwitch::Schemas)) {
            if (!EnsureObjectDescribed(*object)) {
                return 0;
            }
            return FillObjectList(sink, GetCompletionObjects(!IsInCurrentDatabase(dialect, *object)), object,
                                  mask | kPackagesAndOwners, IsEmptyText(object->owner) ? 6 : fill_flags);
        }
        if (schema_or_owner && one_part) {
            // Without schema entries in the lists a schema's name still
            // stands for the owner of the objects the cache holds.
            return FillOwnerObjects(sink, word);
        }
    } else if (one_part && !aliased) {
        // A word that names neither an object nor an alias is taken as an
        // owner: its tables, views, routines, packages, synonyms and macros.
        return FillOwnerObjects(sink, word);
    }
    if (object == nullptr || !EnsureObjectDescribed(*object)) {
        return 0;
    }
    const DWORD type = object->GetObjectType();
    const bool table_like = (type & kFromTypes) != 0;
    const bool sorted = !table_like || GetIntelliSortColumns();
    sink.BeginFill(this, sorted);
    const int added = AddSignatureItems(sink, object->signature, table_like, type == OBJ_PACKAGE);
    sink.EndFill();
    return added;
}

const SDbObject* CEditObjView::FindStatementTable(CSQLScriptor& dialect, const SQualifiedName& table) {
    const auto find_written = [this, &dialect, &table]() -> const SDbObject* {
        const SDbObject* object = FindCompletionObject(dialect, table);
        return object != nullptr && InWrittenSchema(dialect, *object, table) ? object : nullptr;
    };
    if (const SDbObject* object = find_written()) {
        return object;
    }
    if (table.GetPartCount() < 2 || !m_catalog.describe_object) {
        return nullptr;
    }
    // The table's schema (or owner) has its entry in the cache; its objects
    // are read into MoreObjects once, marked by the id -1.
    for (const SDbObject& entry : GetCompletionObjects(false)) {
        if ((entry.GetObjectType() & (OBJ_SCHEMA | kOwnerEntry)) == 0 ||
            !ReadsAsName(dialect, entry.name, table.owner, table.IsOwnerQuoted())) {
            continue;
        }
        if (entry.id == 0 && !IsInCurrentDatabase(dialect, entry) && m_catalog.describe_object(entry)) {
            const_cast<SDbObject&>(entry).id = -1;
            TakeCompletionObjects(dialect);
        }
        break;
    }
    if (const SDbObject* object = find_written()) {
        return object;
    }
    // A two-part name's first part is the schema where the cache keeps it
    // as the object's schema rather than its owner.
    for (const SDbObject& object : GetCompletionObjects(true)) {
        if (ReadsAsName(dialect, object.name, table.name, table.IsNameQuoted()) &&
            (ReadsAsName(dialect, object.owner, table.owner, table.IsOwnerQuoted()) ||
             ReadsAsName(dialect, object.schema, table.owner, table.IsOwnerQuoted()))) {
            return &object;
        }
    }
    return nullptr;
}

bool CEditObjView::IsInCurrentDatabase(CSQLScriptor& dialect, const SDbObject& object) const {
    const bool by_schema = dialect.HasCapability(CAP_DATABASE_QUALIFIER);
    const char16_t* home = TextOrEmpty(by_schema ? object.schema : object.owner);
    if (!dialect.CurrentDatabase.IsEmpty()) {
        return EqualsNoCase(dialect.CurrentDatabase.GetText(), home);
    }
    // Not learned yet (the server's own default schema was loaded): the
    // cache of the current database holds that schema's objects.
    for (const SDbObject& cached : GetCompletionObjects(false)) {
        if ((cached.GetObjectType() & (OBJ_SCHEMA | kOwnerEntry)) == 0 &&
            EqualsNoCase(TextOrEmpty(by_schema ? cached.schema : cached.owner), home)) {
            return true;
        }
    }
    return false;
}

int CEditObjView::FillOwnerObjects(IIntelliSenseSink& sink, const CString& owner) {
    sink.BeginFill(this, /*sorted=*/true);
    int added = 0;
    for (const SDbObject& object : GetCompletionObjects(false)) {
        if ((object.GetObjectType() & kOwnedTypes) == 0 || CompareNoCase(object.owner, owner.GetString()) != 0 ||
            (object.parent != nullptr && object.parent[0] != u'\0' &&
             (object.GetObjectType() & kChildTypesListed) == 0)) {
            continue;
        }
        sink.AddItem(object.name, nullptr, ObjectImage(object), reinterpret_cast<IntelliData>(&object), false);
        ++added;
    }
    sink.EndFill();
    return added;
}

int CEditObjView::FillContextList(STextPos at, const CString& word, IIntelliSenseSink& sink, DWORD flags) {
    CSQLScriptor* dialect = GetDialect();
    if (dialect == nullptr) {
        return 0;
    }
    const std::vector<SContextTable> tables = CollectContextTables(m_text_buffer, *dialect, at);
    if (tables.empty()) {
        return 0;
    }
    if ((flags & 0x10) != 0 && dialect->AreForeignKeysDeferred() && m_catalog.load_foreign_keys) {
        // The cache load left the foreign keys for their first use.
        m_catalog.load_foreign_keys();
        TakeCompletionObjects(*dialect);
    }
    sink.BeginFill(this, (flags & 8) != 0);
    int added = 0;
    for (const SContextTable& entry : tables) {
        if ((flags & 1) && entry.alias.IsEmpty()) {
            SQualifiedName name;
            const SDbObject* object =
                name.Parse(entry.table.GetString()) > 0 ? FindCompletionObject(*dialect, name) : nullptr;
            if (object != nullptr && EnsureObjectDescribed(*object)) {
                added += AddSignatureItems(sink, object->signature, /*table_like=*/true);
            }
        }
        if (((flags & 2) || ((flags & 4) && StartsWithNoCase(entry.alias.GetString(), word))) &&
            !entry.alias.IsEmpty()) {
            sink.AddItem(entry.alias.GetString(), entry.table.GetString(), kImageTable, kDataAlias, false);
            ++added;
        }
        if (flags & 0x10) {
            added += AddJoinConditions(sink, *dialect, tables, entry, (flags & 0x20) != 0);
        }
    }
    sink.EndFill();
    return added;
}

bool CEditObjView::GetParameterTip(CString& word, char16_t trigger, CString& signature) {
    CSQLScriptor* dialect = GetDialect();
    if (dialect == nullptr || !GetIntelliSwitch(EIntelliSwitch::Enabled) || word.IsEmpty()) {
        return false;
    }
    const bool qualified = word.Find(u'.') >= 0;
    if (!qualified) {
        const SKeywordInfo* keyword = dialect->LookupKeyword(word.GetString(), word.GetLength());
        if (keyword != nullptr && keyword->Text != nullptr && keyword->Text[0] != u'\0') {
            if (trigger == u'(' && (keyword->Flags & KW_FUNCTION) && keyword->Help != nullptr) {
                word = keyword->Text;
                signature = keyword->Help;
                return true;
            }
            if (trigger == u' ' && (keyword->Flags & KW_SCRIPT_COMMAND) && keyword->Help != nullptr) {
                signature = keyword->Help;
                return true;
            }
            if (trigger == u' ') {
                return false;
            }
        }
        if (trigger == u'(' && GetSpeedTypingTip(word, signature)) {
            return true;
        }
    }
    SQualifiedName name;
    if (name.Parse(word.GetString()) == 0) {
        return false;
    }
    TakeCompletionObjects(*dialect);
    const SDbObject* object = FindCompletionObject(*dialect, name);
    if (object == nullptr) {
        return false;
    }
    const DWORD type = object->GetObjectType();
    const char16_t* separator = dialect->GetDialectString(DIALECT_ROUTINE_SEPARATOR);
    const bool call_with_paren = separator != nullptr && separator[0] == u'(';
    const bool routine = trigger == u'(' ? ((type & 0x200800) != 0 || (type == OBJ_PROCEDURE && call_with_paren))
                                         : (type == OBJ_PROCEDURE && separator != nullptr && separator[0] == u' ');
    if (!routine) {
        return false;
    }
    EnsureObjectDescribed(*object);
    signature = object->signature != nullptr && object->signature[0] != u'\0' && object->signature[0] != u' '
                    ? CString(object->signature)
                    : CString(u"!");
    return true;
}
