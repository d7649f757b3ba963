/*
 * Stands in for a dialect's server operations so that the offline parts can run without them. Most
 * methods ignore the command and report failure or do nothing, leaving the caller's output
 * arguments as they were. The state it does keep is the current database name, the session flags
 * and the two object lists, which a load request empties. Derived dialects read the flags that
 * InitSession stored.
 */
#include "dialects/dialect_scaffold.h"

#include "dbaccess/db_command.h"

bool CScaffoldScriptor::BuildActionScript(CString& /*out*/, CDbCommand* /*command*/, const SDbObject& /*object*/,
                                          DWORD /*script_flags*/) {
    return false;
}

bool CScaffoldScriptor::LoadObjectCache(CDbCommand* /*command*/, const char16_t* /*database*/,
                                        const std::vector<KNameFilter>* /*filters*/, SDBDataSet& /*data_set*/,
                                        DWORD /*flags*/) {
    // Both lists are emptied before the failure is reported, so objects from an earlier load
    // cannot be taken for the result of this one.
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
    // session_id is not written, so the caller must set it beforehand if it reads it after a
    // failure.
    return false;
}

bool CScaffoldScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    // With a command the server would have to switch too, so the call fails and the stored name
    // stays as it was.
    if (command != nullptr) {
        return false;
    }
    // A null name is stored as empty text.
    CurrentDatabase.Assign(name != nullptr ? name : u"");
    return true;
}

const char16_t* CScaffoldScriptor::GetCurrentDatabase(CDbCommand* /*command*/) {
    return CurrentDatabase.GetText();
}

const char16_t* CScaffoldScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    // Only the owner and the name are passed on, so a database held by the object does not appear
    // in the result.
    return WriteQualifiedName(out, object.owner, object.name, flags);
}

CString& CScaffoldScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    // Nothing is appended or cleared: text already in out comes back unchanged.
    return out;
}

void CScaffoldScriptor::InitSession(CDbCommand* /*command*/, std::int32_t options, const char16_t* /*plan_table*/) {
    // Replaces the whole flag set instead of adding to it, so options must carry every flag that
    // is to stay on.
    ExecFlags = static_cast<DWORD>(options);
}

DWORD CScaffoldScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

bool CScaffoldScriptor::IsIdentifierChar(char16_t ch, bool /*first_position*/) {
    // Speaks for the underscore alone: a letter or digit gives false here.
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
