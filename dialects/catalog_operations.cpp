// The catalog side of CSQLScriptor shared by every dialect: operation lookup
// by version level, placeholder filling, the fixed result layouts, and the
// object cache steps that read the same columns in every dialect.

#include "dialects/catalog_operations.h"

#include <algorithm>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_query_store.h"
#include "dialects/sql_scriptor.h"
#include "foundation/string_functions.h"

namespace {

// The longest placeholder name the common pass looks at ("[owner.object]").
constexpr int kMaxPlaceholderName = 32;

// Placeholder values go through this rewriter, which reads the text once,
// left to right, knowing at every character whether it stands inside a
// '...' literal or a "..." name. A value that lands in one is written so
// that it stays one literal or one name whatever it holds: the quote doubled
// (or, where the server joins adjacent literals, escaped with a backslash),
// and its backslashes inside a literal doubled for servers that read them as
// escapes. Where the form writes escape strings, a value holding a backslash
// turns its literal into E'...' (the template's own backslashes in it
// doubled too), which reads the same whatever the session's
// standard_conforming_strings. Quotes are counted in comments too: dialects
// turn commented template lines into SQL after the substitution, so their
// values must already be escaped for that.
//
// `match` is asked at each position whether a placeholder starts there; it
// returns the number of characters it covers (0: none) and sets the value.
//
// The text between placeholders is copied as it stands, a run at a time:
// catalog queries are rewritten for every object a script or a list asks
// about.
template <class Match> CString RewritePlaceholders(const CString& text, SStringLiteralForm form, Match match) {
    const bool backslash_escapes =
        form.escapes == EStringEscapes::Backslashes || form.escapes == EStringEscapes::BackslashQuote;
    const bool escape_strings = form.escapes == EStringEscapes::EscapeString;
    const char16_t quote_escape = form.escapes == EStringEscapes::BackslashQuote ? u'\\' : u'\0';
    CString out;
    out.Preallocate(text.GetLength());
    const char16_t* chars = text.GetString();
    const int length = text.GetLength();
    char16_t quote = 0; // the quote of the literal or name being read; 0 outside
    // With escape strings: where the literal being read opens in `out`,
    // whether the template wrote it E'...', and whether a value made it so.
    int literal_start = -1;
    bool escape_literal = false;
    bool made_escape = false;
    CString value;
    int copied = 0; // the text before this is in `out`
    for (int index = 0; index < length;) {
        const int covered = match(chars + index, length - index, value);
        if (covered > 0) {
            out.Append(chars + copied, index - copied);
            const bool in_literal = quote == u'\'';
            if (in_literal && escape_strings && !escape_literal && !made_escape && value.Find(u'\\') >= 0) {
                // The template's own backslashes before the value now stand
                // in an escape string: doubled, they read as they did.
                CString before = out.Mid(literal_start);
                before.Replace(u"\\", u"\\\\");
                out = out.Left(literal_start);
                out.AppendChar(u'E');
                out += before;
                made_escape = true;
            }
            const bool double_backslashes = backslash_escapes || escape_literal || made_escape;
            for (const char16_t ch : value.View()) {
                if (quote != 0 && ch == quote) {
                    out.AppendChar(in_literal && quote_escape != 0 ? quote_escape : ch);
                } else if (in_literal && double_backslashes && ch == u'\\') {
                    out.AppendChar(ch);
                }
                out.AppendChar(ch);
            }
            index += covered;
            copied = index;
            continue;
        }
        const char16_t ch = chars[index];
        ++index;
        if (quote == 0) {
            if (ch == u'\'' || ch == u'"') {
                quote = ch;
            }
            if (escape_strings && ch == u'\'') {
                // Copied up to the quote, so that its place in `out` is known.
                out.Append(chars + copied, index - copied);
                copied = index;
                literal_start = out.GetLength() - 1;
                const char16_t before = literal_start > 0 ? out[literal_start - 1] : u'\0';
                escape_literal = before == u'E' || before == u'e';
                made_escape = false;
            }
        } else if (quote == u'\'' && made_escape && ch == u'\\') {
            // Plain in the template, now inside an escape string.
            out.Append(chars + copied, index - copied);
            out.AppendChar(u'\\');
            copied = index;
        } else if (quote == u'\'' && (backslash_escapes || escape_literal) && ch == u'\\' && index < length) {
            ++index;
        } else if (ch == quote) {
            if (index < length && chars[index] == quote) {
                ++index;
            } else {
                quote = 0;
            }
        }
    }
    out.Append(chars + copied, length - copied);
    return out;
}

// The name of a "<:name:>" placeholder at `at`, or an empty view.
std::u16string_view PlaceholderName(const char16_t* at, int available) {
    if (available < 4 || at[0] != u'<' || at[1] != u':') {
        return {};
    }
    const int limit = std::min(available - 1, kMaxPlaceholderName + 2);
    for (int index = 2; index < limit; ++index) {
        if (at[index] == u':' && at[index + 1] == u'>') {
            return std::u16string_view(at + 2, static_cast<std::size_t>(index - 2));
        }
        if (at[index] == u'<' || at[index] == u'\n') {
            return {};
        }
    }
    return {};
}

// The permission's kind or action in the keyword case of generated SQL.
CString KeywordCased(const CString& text) {
    CString cased(text);
    return IsKeywordLowerCase() ? cased.MakeLower() : cased.MakeUpper();
}

} // namespace

// ---- Operation lookup ----------------------------------------------------------------------------------

const SOperationRow* CSQLScriptor::FindOperationRow(int operation) {
    const SOperationRow* row = GetOperationTable();
    if (row == nullptr) {
        return nullptr;
    }
    while (row->id != operation && row->id != OP_TABLE_END) {
        ++row;
    }
    return row;
}

const char16_t* CSQLScriptor::GetOperationQuery(int operation) {
    const SOperationRow* row = FindOperationRow(operation);
    if (row == nullptr || row->id == OP_TABLE_END) {
        return nullptr;
    }
    if ((row->flags & OPERATION_COMPUTED) != 0) {
        return u"";
    }
    if (VersionLevel < 0 || VersionLevel >= kVersionLevelCount) {
        return nullptr;
    }
    const int number = row->queries[VersionLevel];
    if (number == QUERY_EMPTY) {
        return u"";
    }
    if (number <= QUERY_NOT_SUPPORTED) {
        return nullptr;
    }
    if (const char16_t* text = GetCatalogQuery(number)) {
        return text;
    }
    return FindBuiltinQuery(number);
}

bool CSQLScriptor::IsOperationSupported(int operation) {
    const SOperationRow* row = FindOperationRow(operation);
    if (row == nullptr || VersionLevel < 0 || VersionLevel >= kVersionLevelCount) {
        return false;
    }
    return row->queries[VersionLevel] > 0;
}

const char16_t* CSQLScriptor::GetObjectQuery(const SDbObject& object, int operation) {
    const char16_t* query = GetOperationQuery(operation);
    if (query == nullptr) {
        return nullptr;
    }
    QueryText = query;
    // The operation goes along so that dialects can switch template lines
    // on for the operations that need them.
    SubstitutePlaceholders(object, QueryText, operation, NAME_WITH_OWNER);
    return QueryText.GetString();
}

// ---- Placeholders ------------------------------------------------------------------------------------------

void CSQLScriptor::SubstitutePlaceholders(const SDbObject& object, CString& text, int operation, DWORD flags) {
    if (text.IsEmpty()) {
        return;
    }
    const bool has_schema = !IsEmptyText(object.schema);
    const bool has_owner = !IsEmptyText(object.owner);
    const bool has_name = !IsEmptyText(object.name);
    CString work;
    auto value_of = [&](std::u16string_view name, CString& value) -> bool {
        if (has_schema && name == u"[schema]") {
            value = QuoteIdentifier(object.schema, u'\0');
        } else if (has_schema && name == u"schema") {
            value = object.schema;
        } else if (has_owner && name == u"owner") {
            value = object.owner;
        } else if (has_name && name == u"[object]") {
            value = QuoteIdentifier(object.name, u'\0');
        } else if (has_name && name == u"[owner.object]") {
            const DWORD name_flags = (flags & NAME_WITH_OWNER) != 0 ? (NAME_WITH_OWNER | NAME_QUOTED) : NAME_QUOTED;
            value = FormatQualifiedName(object, work, name_flags);
        } else if (has_name && name == u"owner.object") {
            value = FormatQualifiedName(object, work, flags & NAME_WITH_OWNER);
        } else if (has_name && name == u"object") {
            value = object.name;
        } else if (has_name && has_schema && name == u"s.o.n") {
            value = object.schema;
            value += u'.';
            value += FormatQualifiedName(object, work, NAME_WITH_OWNER);
        } else if (has_name && name == u"[s.o.n]") {
            value = QuotedFullName(object);
        } else if (object.id >= 0 && name == u"object_id") {
            value.Empty();
            AppendInt(value, object.id);
        } else if (name == u"object_type") {
            value = FindObjectTypeInfo(object.GetObjectType()).name;
        } else if (!IsEmptyText(object.parent) && name == u"object_parent") {
            value = object.parent;
        } else {
            return false;
        }
        return true;
    };
    text = RewritePlaceholders(text, GetStringLiteralForm(),
                               [&](const char16_t* at, int available, CString& value) -> int {
                                   const std::u16string_view name = PlaceholderName(at, available);
                                   if (name.empty() || !value_of(name, value)) {
                                       return 0;
                                   }
                                   return static_cast<int>(name.size()) + 4;
                               });
    SubstituteDialectPlaceholders(object, text, operation);
}

CString CSQLScriptor::QuotedFullName(const SDbObject& object) {
    CString full;
    if (!IsEmptyText(object.schema)) {
        full = QuoteIdentifier(object.schema, u'\0');
        full += u'.';
    }
    if (!IsEmptyText(object.owner)) {
        full += QuoteIdentifier(object.owner, u'\0');
    }
    if (!full.IsEmpty()) {
        full += u'.';
    }
    full += QuoteIdentifier(TextOrEmpty(object.name), u'\0');
    return full;
}

int CSQLScriptor::ReplacePlaceholder(CString& text, const char16_t* placeholder, const char16_t* value) {
    if (IsEmptyText(placeholder) || text.Find(placeholder) < 0) {
        return 0;
    }
    const std::u16string_view wanted(placeholder);
    const CString replacement(value);
    int count = 0;
    text = RewritePlaceholders(text, GetStringLiteralForm(),
                               [&](const char16_t* at, int available, CString& out_value) -> int {
                                   if (at[0] != wanted[0] || static_cast<std::size_t>(available) < wanted.size() ||
                                       std::u16string_view(at, wanted.size()) != wanted) {
                                       return 0;
                                   }
                                   out_value = replacement;
                                   ++count;
                                   return static_cast<int>(wanted.size());
                               });
    return count;
}

// ---- Result layouts -----------------------------------------------------------------------------------------

void AddColumnDescriptionLayout(SDBDataSet& data_set) {
    for (int column = 0; column < kColumnDescriptionColumns; ++column) {
        const bool integer = column == COLDESC_LENGTH || column == COLDESC_SCALE || column == COLDESC_FLAGS ||
                             column == 14 || column == COLDESC_NUMBER;
        data_set.AddNumberedColumn(integer ? DSV_INT : DSV_TEXT, column);
    }
}

void AddPermissionLayout(SDBDataSet& data_set) {
    for (int column = 0; column < kPermissionColumns; ++column) {
        data_set.AddNumberedColumn(column == PERM_GRANT_OPTION ? DSV_INT : DSV_TEXT, column);
    }
}

void AddIndexLayout(SDBDataSet& data_set) {
    for (int column = 0; column < kIndexLayoutColumns; ++column) {
        // Three text columns, then groups of (text, text, int).
        const bool integer = column >= 3 && (column - 3) % 3 == 2;
        data_set.AddNumberedColumn(integer ? DSV_INT : DSV_TEXT, column);
    }
}

void SetKeyColumnRows(SDBDataSet& data_set, const CString& columns) {
    data_set.Clear();
    data_set.AddColumn(DSV_TEXT, u"Column");
    int start = 0;
    while (start <= columns.GetLength()) {
        int comma = columns.Find(u',', start);
        if (comma < 0) {
            comma = columns.GetLength();
        }
        CString part = columns.Mid(start, comma - start);
        part.Replace(u" DESC", u"");
        part.Trim();
        if (!part.IsEmpty()) {
            data_set.SetText(data_set.AddRow(), 0, part);
        }
        start = comma + 1;
    }
}

// ---- Operation results -----------------------------------------------------------------------------------------

const char16_t* CSQLScriptor::PrepareOperationResult(const SDbObject& object, SDBDataSet& data_set, int operation) {
    data_set.Clear();
    switch (operation) {
    case OP_COLUMNS:
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
    case OP_MACRO_PARAMETERS:
    case OP_PACKAGE_PARAMETERS:
        AddColumnDescriptionLayout(data_set);
        break;
    case OP_PERMISSIONS:
        AddPermissionLayout(data_set);
        break;
    case OP_INDEX_LAYOUT:
        AddIndexLayout(data_set);
        break;
    case OP_DEPENDENCIES:
        for (const char16_t* name : {u"Name", u"Type", u"Column", u"Type"}) {
            data_set.AddColumn(DSV_TEXT, name);
        }
        break;
    case OP_KEY_COLUMNS:
        data_set.AddColumn(DSV_TEXT, u"Column");
        data_set.AddColumn(DSV_TEXT, u"Type");
        break;
    default:
        break;
    }
    return GetObjectQuery(object, operation);
}

bool CSQLScriptor::RunServerInfoItem(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int index) {
    const SServerInfoItem* items = GetServerInfoItems();
    if (items == nullptr || index < 0) {
        return false;
    }
    for (int item_idx = 0; item_idx < index; ++item_idx) {
        if (items[item_idx].Caption == nullptr) {
            return false;
        }
    }
    if (items[index].Caption == nullptr) {
        return false;
    }
    return RunCatalogOperation(command, object, data_set, items[index].Operation, NAME_WITH_OWNER);
}

void CSQLScriptor::ReportUnsupportedOperation(CDbCommand* command, int operation) {
    if (command == nullptr) {
        return;
    }
    CString text(u"This operation is not supported. Index: ");
    AppendInt(text, operation);
    command->AddMessage(text, nullptr, 1, 0);
}

// Rows of one grant arrive together; a row repeating the kind, permission
// and grantee of the row before (ignoring case) only names another column.
bool CSQLScriptor::ReadPermissionRows(CDbCommand* command, SDBDataSet& data_set) {
    if (data_set.GetColumnCount() < kPermissionColumns) {
        data_set.Clear();
        AddPermissionLayout(data_set);
    }
    if (command == nullptr) {
        return true;
    }
    const bool has_grant_option = command->GetColumnCount() >= 6;
    int last_row = -1;
    while (command->FetchRow(/*trim=*/true)) {
        const CString kind = command->GetAsString(1);
        const bool no_permission = command->IsNull(2);
        const CString permission = command->GetAsString(2);
        const CString grantee = command->GetAsString(3);
        // The server names one column: a dot in it is part of the name.
        CString column = command->GetAsString(4);
        if (!column.IsEmpty()) {
            column = QuoteIdentifier(column.View(), u'\0');
        }
        // A grant on the whole object never absorbs a column grant.
        if (last_row >= 0 && !column.IsEmpty() && !IsEmptyText(data_set.GetText(last_row, PERM_COLUMNS)) &&
            EqualsNoCase(data_set.GetText(last_row, PERM_KIND), kind) && !data_set.IsNull(last_row, PERM_ACTION) &&
            !no_permission && EqualsNoCase(data_set.GetText(last_row, PERM_ACTION), permission) &&
            EqualsNoCase(data_set.GetText(last_row, PERM_GRANTEE), grantee)) {
            CString columns(data_set.GetText(last_row, PERM_COLUMNS));
            columns += u", ";
            columns += column;
            data_set.SetText(last_row, PERM_COLUMNS, columns);
            continue;
        }
        last_row = data_set.AddRow();
        data_set.SetText(last_row, PERM_KIND, KeywordCased(kind));
        if (!no_permission) {
            data_set.SetText(last_row, PERM_ACTION, KeywordCased(permission));
        }
        data_set.SetText(last_row, PERM_GRANTEE, grantee);
        data_set.SetText(last_row, PERM_COLUMNS, column);
        data_set.SetText(last_row, PERM_GRANTOR, command->GetAsString(5));
        const bool with_grant =
            has_grant_option && !command->IsNull(6) && ToUpperChar(command->GetAsString(6).GetString()[0]) == u'Y';
        data_set.SetInt(last_row, PERM_GRANT_OPTION, with_grant ? 1 : 0);
    }
    return true;
}

// ---- Object cache steps -----------------------------------------------------------------------------------

bool CSQLScriptor::LoadRowCounts(CDbCommand* command, const SDbObject& pattern) {
    if ((ExecFlags & EXEC_DISPLAY_ROW_COUNT) == 0 || command == nullptr) {
        return true;
    }
    const char16_t* query = GetObjectQuery(pattern, OP_TABLES);
    if (IsEmptyText(query)) {
        return true;
    }
    try {
        if (!command->Execute(query, 0)) {
            return false;
        }
        while (command->FetchRow(/*trim=*/true)) {
            if (command->IsNull(3)) {
                continue;
            }
            const CString name = command->GetAsString(1);
            const CString owner = command->GetAsString(2);
            SDbObject key;
            key.name = name.GetString();
            key.owner = owner.GetString();
            const SDbObject* found = Objects.FindScoped(key);
            if (found != nullptr && EqualsNoCase(found->owner, owner)) {
                // The number is no part of the cache's order, so it may
                // change in place.
                const_cast<SDbObject*>(found)->number = command->GetAsDouble(3);
            }
        }
    } catch (const DBException&) {
        return false;
    }
    return true;
}

void CSQLScriptor::DeferForeignKeys(const SDbObject& pattern, bool detailed) {
    ForeignKeys.RemoveAll();
    m_deferred_keys_pattern = pattern;
    m_deferred_keys_detailed = detailed;
    m_foreign_keys_deferred = true;
}

const KArray<SForeignKey>& CSQLScriptor::GetForeignKeys(CDbCommand* command) {
    if (m_foreign_keys_deferred && command != nullptr) {
        // A copy: the load forgets the deferred pattern as it starts.
        const SDbObject pattern = m_deferred_keys_pattern;
        LoadForeignKeys(command, pattern, m_deferred_keys_detailed);
    }
    return ForeignKeys;
}

void CSQLScriptor::ClearForeignKeys() {
    ForeignKeys.RemoveAll();
    m_foreign_keys_deferred = false;
}

bool CSQLScriptor::LoadForeignKeys(CDbCommand* command, const SDbObject& pattern, bool detailed) {
    ClearForeignKeys();
    const char16_t* query = GetObjectQuery(pattern, OP_FOREIGN_KEY_LIST);
    if (IsEmptyText(query) || command == nullptr) {
        return true;
    }
    auto find_table = [this](const CString& owner, const CString& name) -> const SDbObject* {
        SDbObject key;
        key.name = name.GetString();
        key.owner = owner.GetString();
        return Objects.FindScoped(key);
    };
    // Column `first` and the following ones up to the first NULL, joined.
    auto join_columns = [command](int first, int last) {
        CString joined = command->GetAsString(first);
        for (int column = first + 1; column <= last && !command->IsNull(column); ++column) {
            joined += u',';
            joined += command->GetAsString(column);
        }
        return joined;
    };
    try {
        if (!command->Execute(query, 0)) {
            return false;
        }
        if (detailed) {
            while (command->FetchRow(/*trim=*/true)) {
                const SDbObject* table = find_table(command->GetAsString(2), command->GetAsString(3));
                const SDbObject* referenced = find_table(command->GetAsString(14), command->GetAsString(15));
                if (table == nullptr || referenced == nullptr) {
                    continue;
                }
                SForeignKey& key = AddForeignKey(ForeignKeys, command->GetAsString(1), table, referenced);
                key.SetColumns(join_columns(4, 13));
                key.SetReferencedColumns(join_columns(16, 25));
            }
            return true;
        }
        // One row per column pair; the rows of one key are neighbours. Two
        // tables may each have a key of the same name, so a row continues
        // the key only when it names the same table too.
        CString key_name;
        CString table_name;
        CString columns;
        CString referenced_columns;
        const SDbObject* table = nullptr;
        const SDbObject* referenced = nullptr;
        auto flush = [&]() {
            if (table != nullptr && referenced != nullptr) {
                SForeignKey& key = AddForeignKey(ForeignKeys, key_name, table, referenced);
                key.SetColumns(columns);
                key.SetReferencedColumns(referenced_columns);
            }
        };
        bool any = false;
        while (command->FetchRow(/*trim=*/true)) {
            const CString name = command->GetAsString(1);
            const CString table_text = command->GetAsString(3);
            if (any && name.CompareNoCase(key_name) == 0 && table_text == table_name) {
                columns += u',';
                columns += command->GetAsString(5);
                referenced_columns += u',';
                referenced_columns += command->GetAsString(9);
                continue;
            }
            if (any) {
                flush();
            }
            any = true;
            key_name = name;
            table_name = table_text;
            table = find_table(CString(), table_text);
            referenced = find_table(CString(), command->GetAsString(8));
            columns = command->GetAsString(5);
            referenced_columns = command->GetAsString(9);
        }
        if (any) {
            flush();
        }
    } catch (const DBException&) {
        return false;
    }
    return true;
}

bool CSQLScriptor::LoadSchemaEntries(CDbCommand* command, const SDbObject& pattern,
                                     const std::vector<KNameFilter>* filters) {
    const char16_t* query = GetObjectQuery(pattern, OP_DATABASES);
    if (IsEmptyText(query) || command == nullptr) {
        return true;
    }
    const KNameFilter* filter = nullptr;
    if (filters != nullptr) {
        for (const KNameFilter& candidate : *filters) {
            if (static_cast<OBJECT_TYPE>(candidate.object_type) == OBJ_SCHEMA) {
                filter = &candidate;
                break;
            }
        }
    }
    try {
        if (!command->Execute(query, 0)) {
            return false;
        }
        while (command->FetchRow(/*trim=*/true)) {
            const CString name = command->GetAsString(1);
            if (filter != nullptr && !filter->Matches(name)) {
                continue;
            }
            SDbObject entry;
            entry.Set(name, name, name, nullptr, OBJ_SCHEMA, 0);
            Objects.Insert(entry);
        }
    } catch (const DBException&) {
        return false;
    }
    return true;
}

void CSQLScriptor::AddOwnerEntries(KObjectCache& cache, const char16_t* database) {
    const bool by_database = !IsEmptyText(database);
    std::vector<const char16_t*> owners;
    auto known = [&owners](const char16_t* owner) {
        for (const char16_t* seen : owners) {
            if (EqualsNoCase(seen, owner)) {
                return true;
            }
        }
        return false;
    };
    // Owners that already have an entry are not added again.
    std::vector<const char16_t*> existing;
    for (const SDbObject& object : cache) {
        if (object.GetObjectType() == OBJ_OWNER_ENTRY) {
            existing.push_back(object.name);
        }
    }
    for (const SDbObject& object : cache) {
        const OBJECT_TYPE type = object.GetObjectType();
        if ((type & (OBJ_SCHEMA | OBJ_OWNER_ENTRY)) != 0 || IsEmptyText(object.owner)) {
            continue;
        }
        if (by_database && !EqualsNoCase(object.schema, database)) {
            continue;
        }
        if (!known(object.owner)) {
            owners.push_back(object.owner);
        }
    }
    for (const char16_t* owner : owners) {
        bool has_entry = false;
        for (const char16_t* seen : existing) {
            has_entry = has_entry || EqualsNoCase(seen, owner);
        }
        if (has_entry) {
            continue;
        }
        SDbObject entry;
        entry.Set(by_database ? database : nullptr, owner, owner, nullptr, OBJ_OWNER_ENTRY, 0);
        cache.Insert(entry);
    }
}
