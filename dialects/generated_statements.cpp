/*
 * Cuts a generated script into statements with the dialect's own splitter, keeping the pieces in
 * script order.
 */
#include "dialects/generated_statements.h"

#include "dialects/remaining_script.h"
#include "dialects/sql_scriptor.h"
#include "foundation/exception.h"
#include "foundation/string_functions.h"

std::vector<CString> SplitGeneratedScript(CSQLScriptor& dialect, const CString& script) {
    std::vector<CString> statements;
    const CString state = dialect.GetSplitState();
    dialect.SetSplitState(CString());
    KRemainingScript remaining(script);
    CString statement;
    try {
        while (dialect.GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/false)) {
            if (!IsBlankText(statement.GetString())) {
                statements.push_back(statement);
            }
        }
    } catch (const KException&) {
        // A generated script holds no declaration lines; should the split
        // fail, the rest goes whole below.
    }
    // Reached after a caught KException as well, so the caller gets its split state back either
    // way.
    dialect.SetSplitState(state);
    // Text the splitter left unread becomes one last statement, joining those already split off.
    if (!remaining.IsBlank()) {
        CString rest(remaining.GetText());
        statements.push_back(rest.Trim());
    }
    return statements;
}
