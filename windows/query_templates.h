#pragma once
// The query window's script extras: client commands ("CMD" lines) with the
// exports they ask for, script variables asked for before a statement goes
// to the server, template blocks ("-- {{ title" ... "-- }}") run from the
// toolbar's combo, "$DEFINE" directives, and the template parameters of a
// selection. Made with the window, which it reads for its connection, host,
// panes and run.

#include <memory>
#include <optional>

#include "dialects/postgresql/postgresql_client_commands.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "windows/script_runner.h"

class CChildFrame;
class CComboColumnBox;
class CEditObjView;
class KCommandTable;
class KExcelAutomation;
class SDBDataSet;

class KQueryTemplates {
public:
    explicit KQueryTemplates(CChildFrame& frame);
    ~KQueryTemplates();
    KQueryTemplates(const KQueryTemplates&) = delete;
    KQueryTemplates& operator=(const KQueryTemplates&) = delete;

    // ReplaceTemplateParameters (33102) and EditScriptVariables (34041).
    void RegisterCommands(KCommandTable& table);
    // Reads the date style of the values the template dialogs fill in.
    void OnSettingsChanged();
    int GetExportDateFormat() const {
        return m_export_date_format;
    }

    // ReplaceTemplateParameters: the placeholders of the active script
    // view's selection are asked for in the template parameters dialog and,
    // on OK, the filled text replaces the selection. False when there is no
    // selection or the dialog was cancelled.
    bool ReplaceTemplateParameters();

    // The runner's hook. It is called only for the statements
    // NeedsStatementHook names (a client command, a psql \connect that
    // would leave the window's PostgreSQL database, which stops the script,
    // psql's \if, \elif, \else and \endif and the statements of a branch
    // they skip, psql's ON_ERROR_STOP lines, a statement using a named parameter that has no definition,
    // or a statement that may refer to a variable once the script has any):
    // every other statement stays on the runner's fast road, so a long
    // script without any costs nothing here.
    bool NeedsStatementHook(const CString& statement) const;
    KScriptRunner::EStatementAction OnScriptStatement(CString& statement);
    // A run begins: no psql \if of an earlier run is open.
    void OnRunStarting() {
        m_psql_conditionals.Reset();
    }

    // A "CMD" statement of a run, performed here and never sent: see
    // client_command.h. EXPORT sets the pending export, which the next
    // result with columns consumes in place of being shown.
    void RunClientCommand(const CString& statement);
    // The pending export takes the result; false when there is none or the
    // result has no columns (the result is then shown).
    bool ExportPendingResult(SDBDataSet& set);
    // The run's end: the workbook written and opened, the pending export
    // dropped.
    void FinishRunExports();
    // The workbook the last run's EXPORT excel commands wrote; empty when
    // none did.
    const CString& GetLastWorkbookPath() const {
        return m_last_workbook_path;
    }

    // Expands the statement's script variables. Those referenced without a
    // value are asked for in the template parameters dialog ("Assign values
    // to Query Variables"); their answers become their values and replace
    // the references. False when the user cancelled: the script ends and the
    // statement is not sent.
    bool PromptScriptVariables(CString& statement);
    // The statement's named parameters that have no definition (a DB2
    // "?name" without a VAR line) are asked for in the same dialog ("Assign
    // values to Query Parameters"); each answer is defined for the session as
    // a text, as a VAR line would define it, and bound when the statement
    // runs. False when the user cancelled: the script ends and the statement
    // is not sent.
    bool PromptUndefinedParameters(const CString& statement);
    // EditScriptVariables: the values of the script's variables (built-in
    // ones aside) in the same dialog; false when there is none or the user
    // cancelled.
    bool EditScriptVariables();
    bool HasEditableScriptVariables() const;

    // When the first line of `text` is a block header ("-- {{ title"),
    // registers the block and takes that line off `text`; false, `text`
    // untouched, otherwise. The toolbar's template-block combo is made with
    // the first block; a title already listed now points at `view`.
    bool AddTemplateBlock(CEditObjView* view, CString& text);
    // After a script is loaded: its "$DEFINE" lines define their variables
    // and its "-- {{" lines register their blocks.
    void ScanScriptDirectives(CEditObjView* view);
    // Runs the lines of the combo's block `index` (up to "-- }}") with run
    // flags 0; false when it could not start (not connected, busy, its
    // script tab closed, an empty block).
    bool OnTemplateBlockSelChange(int index);
    // The combo follows the connection: a block runs only while connected.
    void EnableTemplateCombo(bool connected);
    // Null until the first block is registered.
    CComboColumnBox* GetTemplateCombo() const {
        return m_template_combo;
    }

private:
    CString PsqlConnectStop(const CString& statement) const;
    std::optional<KScriptRunner::EStatementAction> FollowOnErrorStop(const CString& statement);
    bool IsPostgreSqlWindow() const;
    void ExportResultToWorkbook(SDBDataSet& set, DWORD flags, const CString& sheet_name);

    CChildFrame& m_frame;
    // The psql \if blocks the running script is in.
    KPsqlConditionals m_psql_conditionals;
    // A child of the toolbar, made with the first template block.
    CComboColumnBox* m_template_combo = nullptr;
    int m_export_date_format = 0;
    // What the last EXPORT asked for, waiting for a result with columns.
    DWORD m_pending_export = 0;
    CString m_pending_export_text;
    // The workbook of the run's EXPORT excel commands, written at its end.
    std::unique_ptr<KExcelAutomation> m_workbook;
    CString m_workbook_path;
    CString m_last_workbook_path;
};
