#include "dialects/dialect_scaffold.h"

#include <utility>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/password_change_prompt.h"
#include "dialects/catalog_operations.h"
#include "dialects/catalog_values.h"

namespace {

// Rows of the dependency queries, counting from 1, and the columns of the
// dependency layout they fill.
namespace dependency_rows {
constexpr int kDirection = 1, kSchema = 2, kName = 3, kKind = 4, kColumns = 5;
constexpr int kNameColumn = 0, kKindColumn = 1, kColumnsColumn = 2;
} // namespace dependency_rows

} // namespace

const SOperationRow* CScaffoldScriptor::GetOperationTable() {
    return nullptr;
}

bool CScaffoldScriptor::BuildActionScript(CString& /*out*/, CDbCommand* /*command*/, const SDbObject& /*object*/,
                                          DWORD /*script_flags*/) {
    return false;
}

DWORD CScaffoldScriptor::GetSupportedObjectTypes() {
    return 0;
}

bool CScaffoldScriptor::LoadObjectCache(CDbCommand* /*command*/, const char16_t* /*database*/,
                                        const std::vector<KNameFilter>* /*filters*/, SDBDataSet& /*data_set*/,
                                        DWORD /*flags*/) {
    Objects.Clear();
    MoreObjects.Clear();
    return false;
}

void CScaffoldScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

bool CScaffoldScriptor::ExecuteStatement(CDbCommand* /*command*/, SDBDataSet& /*data_set*/,
                                         const char16_t* /*statement*/) {
    return false;
}

bool CScaffoldScriptor::RunCatalogOperation(CDbCommand* /*command*/, const SDbObject& /*object*/,
                                            SDBDataSet& /*data_set*/, int /*operation*/, DWORD /*flags*/) {
    return false;
}

bool CScaffoldScriptor::DetectServerVersion(CDbCommand* /*command*/, const char16_t* /*server*/,
                                            const char16_t* /*user*/, std::int32_t& /*session_id*/) {
    return false;
}

bool CScaffoldScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    if (command != nullptr) {
        return false;
    }
    CurrentDatabase.Assign(name != nullptr ? name : u"");
    return true;
}

const char16_t* CScaffoldScriptor::GetCurrentDatabase(CDbCommand* /*command*/) {
    return CurrentDatabase.GetText();
}

const char16_t* CScaffoldScriptor::GetCatalogQuery(int /*query_number*/) {
    return nullptr;
}

const char16_t* CScaffoldScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    return WriteQualifiedName(out, object.owner, object.name, flags);
}

const SServerInfoItem* CScaffoldScriptor::GetServerInfoItems() {
    return nullptr;
}

CString& CScaffoldScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return out;
}

void CScaffoldScriptor::InitSession(CDbCommand* /*command*/, std::int32_t options, const char16_t* /*plan_table*/) {
    ExecFlags = static_cast<DWORD>(options);
}

DWORD CScaffoldScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

bool CScaffoldScriptor::IsIdentifierChar(char16_t ch, bool /*first_position*/) {
    return ch == u'_';
}

bool CScaffoldScriptor::GenerateDDL(CDbCommand* /*command*/, const SDbObject& /*object*/, SDBDataSet& /*data_set*/,
                                    DWORD /*script_flags*/, DWORD /*layout_flags*/) {
    return false;
}

bool CScaffoldScriptor::GenerateExecScript(CString& /*out*/, CDbCommand* /*command*/, const SDbObject& /*object*/,
                                           SDBDataSet& /*data_set*/, DWORD /*script_flags*/, DWORD /*layout_flags*/) {
    return false;
}

void CScaffoldScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& /*text*/,
                                                      int /*operation*/) {
}

void CScaffoldScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CScaffoldScriptor::LoadObjectRows(CDbCommand* /*command*/, KObjectCache& /*cache*/, DWORD /*type_mask*/) {
    return false;
}

// ---- Shared by the families --------------------------------------------------------------------------------

bool CScaffoldScriptor::StartCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                              int operation, bool& runs) {
    runs = false;
    const char16_t* query = PrepareOperationResult(object, data_set, operation);
    if (query == nullptr) {
        ReportUnsupportedOperation(command, operation);
        return false;
    }
    runs = query[0] != u'\0';
    return !runs || (command != nullptr && ExecuteCatalogQuery(command, query, 0));
}

bool CScaffoldScriptor::ExecuteCatalogQuery(CDbCommand* command, const char16_t* query, int flags) {
    return command->Execute(query, flags);
}

void CScaffoldScriptor::EndCatalogQuery(CDbCommand* command) {
    command->CloseCursor();
}

bool CScaffoldScriptor::RunQueriedOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                            int operation) {
    bool runs = false;
    if (!StartCatalogOperation(command, object, data_set, operation, runs)) {
        return false;
    }
    switch (operation) {
    case OP_BEGIN_TRANSACTION:
    case OP_COMMIT:
    case OP_ROLLBACK:
        return true;
    default:
        return ReadOperationResult(command, object, data_set, operation, runs);
    }
}

bool CScaffoldScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& /*object*/, SDBDataSet& data_set,
                                            int operation, bool runs) {
    if (operation == OP_PERMISSIONS) {
        return ReadPermissionRows(command, data_set);
    }
    if (operation == OP_DEPENDENCIES) {
        return !runs || ReadDependencyRows(command, data_set);
    }
    return !runs || command->Fetch(data_set, 0, 0);
}

bool CScaffoldScriptor::ReadDependencyRows(CDbCommand* command, SDBDataSet& data_set) {
    int direction = -1;
    while (command->FetchRow(/*trim=*/true)) {
        const int row_direction = catalog_values::WholeNumber(*command, dependency_rows::kDirection, 0) != 0 ? 1 : 0;
        if (row_direction != direction) {
            direction = row_direction;
            data_set.AddRow();
            data_set.SetText(data_set.AddRow(), dependency_rows::kNameColumn,
                             direction == 0 ? u"References" : u"Dependents");
            data_set.AddRow();
        }
        CString name = catalog_values::Text(*command, dependency_rows::kSchema);
        if (!name.IsEmpty()) {
            name += u'.';
        }
        name += catalog_values::Text(*command, dependency_rows::kName);
        const int row = data_set.AddRow();
        data_set.SetText(row, dependency_rows::kNameColumn, name);
        data_set.SetText(row, dependency_rows::kKindColumn, catalog_values::Text(*command, dependency_rows::kKind));
        data_set.SetText(row, dependency_rows::kColumnsColumn,
                         catalog_values::Text(*command, dependency_rows::kColumns));
    }
    EndCatalogQuery(command);
    return true;
}

bool CScaffoldScriptor::StartObjectCacheLoad(CDbCommand* command) {
    Objects.Clear();
    MoreObjects.Clear();
    ClearForeignKeys();
    return command != nullptr;
}

OBJECT_TYPE CScaffoldScriptor::ObjectTypeOfKind(char16_t kind) {
    switch (kind) {
    case u'B':
        return OBJ_TABLE;
    case u'F':
        return OBJ_FUNCTION;
    case u'V':
        return OBJ_VIEW;
    case u'T':
        return OBJ_TRIGGER;
    default:
        return 0;
    }
}

bool CScaffoldScriptor::SendDatabaseSwitch(CDbCommand* command, const char16_t* name, const char16_t* prefix,
                                           const CString& tail) {
    const CString quoted = QuoteIdentifier(TextOrEmpty(name), u'\0');
    if (quoted.IsEmpty() && !IsEmptyText(name)) {
        ReportNameFault(command);
        ClearNameFault();
        return false;
    }
    PartText = prefix;
    PartText += quoted;
    PartText += tail;
    if (!command->Execute(PartText, DBEXEC_QUIET)) {
        return false;
    }
    command->CloseCursor();
    CurrentDatabase.Assign(name);
    return true;
}

bool CScaffoldScriptor::RunPasswordChange(CDbCommand* command, CString& password,
                                          const std::function<CString(const CString& new_password)>& statement_for) {
    if (command == nullptr) {
        return false;
    }
    CString new_password;
    if (!PromptPasswordChange(*command, password, new_password, 0)) {
        return true;
    }
    PartText = statement_for(new_password);
    const bool changed = command->Execute(PartText, DBEXEC_CLOSE);
    PartText.Empty();
    if (changed) {
        password = new_password;
    }
    return changed;
}

void CScaffoldScriptor::LoadObjectLists(CDbCommand* command, const SDbObject& pattern, int list_operation,
                                        DWORD schema_mask, DWORD system_mask, const std::vector<KNameFilter>* filters) {
    LoadObjectList(command, pattern, list_operation, schema_mask);
    LoadObjectList(command, pattern, OP_SYSTEM_OBJECTS, system_mask);
    DeferForeignKeys(pattern, /*detailed=*/false);
    LoadSchemaEntries(command, pattern, filters);
}

void CScaffoldScriptor::LoadObjectList(CDbCommand* command, const SDbObject& pattern, int operation, DWORD mask) {
    try {
        const char16_t* query = GetObjectQuery(pattern, operation);
        if (query != nullptr && query[0] != u'\0' && command->Execute(query, 0)) {
            LoadObjectRows(command, Objects, mask);
        }
    } catch (const DBException&) {
    }
}

const char16_t* CScaffoldScriptor::WriteSchemaQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    bool with_schema = false;
    if (object.owner != nullptr && object.owner[0] != u'\0') {
        // Schemas whose names differ by case alone are two schemas: writing
        // the schema when it was not needed costs nothing, leaving it out
        // names the other one.
        with_schema = (flags & NAME_WITH_OWNER) != 0 || ((flags & NAME_OWNER_IF_OTHER) != 0 &&
                                                         CurrentDatabase.View() != std::u16string_view(object.owner));
    }
    return WriteQualifiedName(out, with_schema ? object.owner : nullptr, object.name, flags);
}

bool CScaffoldScriptor::MarkQuestionParameter(CDbCommand* command, const char16_t* token_text) {
    if (VariablesEnabled && command != nullptr && token_text[0] == u'?' && token_text[1] != u'\0' &&
        token_text[2] != u'\0') {
        command->SetParameter(token_text);
    }
    return true;
}
