#include "dialects/dialect_scaffold.h"

bool CScaffoldScriptor::OnWord(const char16_t* /*token_text*/) {
    return true;
}

bool CScaffoldScriptor::IsScriptCommand(const char16_t* /*token_text*/) {
    return false;
}

bool CScaffoldScriptor::IsBatchSeparator(const char16_t* /*token_text*/) {
    return false;
}

void CScaffoldScriptor::CollectVariable(const char16_t* /*text*/) {
}

const SOperationRow* CScaffoldScriptor::GetOperationTable() {
    return nullptr;
}

bool CScaffoldScriptor::GetNextStatement(ITextSource* /*source*/, CDbCommand* /*command*/, CString& statement,
                                         KRemainingScript& /*remaining*/, bool /*enable_variables*/) {
    statement.Empty();
    return false;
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

const char16_t* CScaffoldScriptor::FormatQualifiedName(const SDbObject& object, KFixedString256& out, DWORD flags) {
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

bool CScaffoldScriptor::MatchesOwnerFilter(const SDbObject& /*object*/, const SDbObject* /*scope*/, DWORD /*flags*/) {
    return true;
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
