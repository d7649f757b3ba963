// The query window's script extras: client commands and their exports,
// script variables, template blocks and directives, template parameters.

#include "windows/query_templates.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <optional>
#include <string_view>

#include "dbaccess/handler/connection_handler.h"
#include "dialects/date_styles.h"
#include "dialects/postgresql/dialect_postgresql.h"
#include "dialects/postgresql/postgresql_client_commands.h"
#include "dialects/remaining_script.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "editor/script_file.h"
#include "editor/text_buffer.h"
#include "foundation/exception.h"
#include "foundation/fixed_string.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "foundation/shared_string_pool.h"
#include "foundation/string_functions.h"
#include "framework/combo_column_box.h"
#include "framework/new_toolbar.h"
#include "grid/export/data_exporter.h"
#include "grid/export/excel_automation.h"
#include "platform/core/text_case.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/client_command.h"
#include "windows/command_table.h"
#include "windows/db_message_view.h"
#include "windows/dlg_template_params.h"
#include "windows/query_run.h"
#include "windows/result_view.h"

namespace {

// Stands between a script and its run. OnScriptStatement sees a statement before it goes to the
// server and answers run, skip or stop, following psql lines, carrying out client commands and
// asking for variable and parameter values on the way. An export command only arms
// m_pending_export; ExportPendingResult spends it on the next result that has columns, and
// FinishRunExports drops what is left and closes the run's workbook. Apart from runs,
// ScanScriptDirectives reads a script for $DEFINE lines and block headers, and a title picked in
// the combo runs its block through OnTemplateBlockSelChange.
constexpr std::u16string_view kBlockStart = u"-- {{";
// Both markers are matched at the start of a line after its leading blanks, so an indented marker
// counts and text may follow the closing one.
constexpr std::u16string_view kBlockEnd = u"-- }}";
constexpr std::u16string_view kDefineWord = u"$DEFINE";
constexpr int kTemplateComboWidth = 200;
// A height, not a number of entries: AddTemplateBlock divides it by the font height to get the
// visible rows.
constexpr int kTemplateComboListHeight = 500;
// A "$DEFINE" with more continuation lines than this is not a definition
// the user meant: the scan stops joining there.
constexpr int kMaxDefineLines = 1000;

// The length test comes first, so a text shorter than the prefix is a plain no.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCaseView(text.substr(0, prefix.size()), prefix);
}

// The view borrows the buffer's characters and owns nothing; a caller that keeps the line or
// changes the buffer needs a CString copy.
std::u16string_view LineOf(const CTextBuffer& buffer, int line) {
    return {buffer.GetLineText(line), static_cast<std::size_t>(buffer.GetLineLength(line))};
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
    return fixed_string_detail::FindNoCase(text.data(), static_cast<int>(text.size()), 0, part.data(),
                                           static_cast<int>(part.size())) >= 0;
}

std::u16string_view WithoutLeadingBlanks(std::u16string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::u16string_view WithoutTrailingBlanks(std::u16string_view text) {
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// How a block header's title stands to the title chosen in the combo, worst
// first. The combo lists each title once; titles that differ in case are
// blocks of their own.
enum class ETitleMatch { kNone, kContains, kEqualNoCase, kEqual };

// The enumerators rise with the quality of the match, so callers can compare results with `>`.
// With "Monthly" chosen, the header text " Monthly " gives kEqual, " MONTHLY" gives kEqualNoCase
// and " Monthly report" gives kContains.
ETitleMatch MatchBlockTitle(std::u16string_view header_title, std::u16string_view chosen) {
    const std::u16string_view title = WithoutTrailingBlanks(WithoutLeadingBlanks(header_title));
    if (title == chosen) {
        return ETitleMatch::kEqual;
    }
    if (EqualsNoCaseView(title, chosen)) {
        return ETitleMatch::kEqualNoCase;
    }
    return ContainsNoCase(title, chosen) ? ETitleMatch::kContains : ETitleMatch::kNone;
}

// Either sign is enough: the flag on the variable, or a name the scriptor counts as built in even
// when the flag is not set.
bool IsBuiltInVariable(const SSubstVariable& variable) {
    return variable.BuiltIn || CSQLScriptor::IsBuiltInVariableName(std::u16string_view(variable.Name));
}

// Replaces every reference open + name + close (the name ignoring case) by
// `value`. Without a closing text the name must not go on into a longer one.
void ReplaceReference(CString& statement, const char16_t* open_text, const char16_t* name, const char16_t* close_text,
                      const CString& value) {
    // An empty opening text would be found at every position and turn each bare occurrence of the
    // name into a reference, so a delimiter pair the dialect does not have ends here.
    if (IsEmptyText(open_text) || IsEmptyText(name)) {
        return;
    }
    const std::u16string_view open(open_text);
    const std::u16string_view variable(name);
    const std::u16string_view close(close_text != nullptr ? close_text : u"");
    // All searching is done in the original text while the outcome grows in `result`. An inserted
    // value is therefore not searched again within this call, even when it looks like a reference
    // itself.
    const std::u16string_view text(statement.GetString(), static_cast<std::size_t>(statement.GetLength()));
    CString result;
    std::size_t copied = 0;
    bool replaced = false;
    // With open "${", name "a" and close "}", the text "x=${A}" is found at 2, the name starts at
    // 4 and the end is 4 + 1 + 1 = 6. "x=" and the value go to the result, and copying goes on
    // from 6.
    for (std::size_t found = text.find(open); found != std::u16string_view::npos; found = text.find(open, found + 1)) {
        const std::size_t name_start = found + open.size();
        const std::size_t end = name_start + variable.size() + close.size();
        // The search moves on by one character only, so it can meet an opening text inside a
        // reference already replaced; `found < copied` passes over it. The length test has to come
        // before the comparisons, which take the name and closing text as wholly present.
        if (found < copied || end > text.size() ||
            !EqualsNoCaseView(text.substr(name_start, variable.size()), variable) ||
            text.substr(name_start + variable.size(), close.size()) != close) {
            continue;
        }
        // Without a closing text "&id" would also match the front of "&id2" or "&id_old"; a
        // letter, digit or underscore after the name means another variable.
        if (close.empty() && end < text.size() && (IsAlphaNumericChar(text[end]) || text[end] == u'_')) {
            continue;
        }
        result.Append(text.data() + copied, static_cast<int>(found - copied));
        result += value;
        copied = end;
        replaced = true;
    }
    // A statement without a match stays untouched. The assignment is the last step because `text`
    // views the statement's old characters until then.
    if (replaced) {
        result.Append(text.data() + copied, static_cast<int>(text.size() - copied));
        statement = std::move(result);
    }
}

} // namespace

KQueryTemplates::KQueryTemplates(CChildFrame& frame) : m_frame(frame) {
}

// Defined here, where KExcelAutomation is a complete type, because the owning pointer m_workbook
// has to be able to delete it.
KQueryTemplates::~KQueryTemplates() = default;

void KQueryTemplates::RegisterCommands(KCommandTable& table) {
    table.SetOwner("templates");
    table.Add(
        {ID_REPLACE_TEMPLATE_PARAMETERS}, [this](UINT) { ReplaceTemplateParameters(); },
        [this](UINT, SCommandState& state) {
            const CEditObjView* view = m_frame.GetActiveScriptView();
            // The handler returns true whatever the state: the command stays this window's and is
            // merely disabled without a selection, the same condition ReplaceTemplateParameters
            // tests again for itself.
            state.enabled = view != nullptr && view->HasSelection();
            return true;
        });
    table.Add(
        {ID_EDIT_SCRIPT_VARIABLES}, [this](UINT) { EditScriptVariables(); },
        [this](UINT, SCommandState& state) {
            state.enabled = HasEditableScriptVariables();
            return true;
        });
}

// Keeps the date style that ReplaceTemplateParameters and PromptScriptVariables hand on, so a
// changed setting reaches them only through this call.
void KQueryTemplates::OnSettingsChanged() {
    // An index combo without a selection once stored -1 here; a negative
    // style reads as the default one.
    m_export_date_format = ReadSetting(kScriptingDateFormatExport);
    if (m_export_date_format < 0) {
        m_export_date_format = DATE_STYLE_DEFAULT;
    }
}

// ---- Template parameters ---------------------------------------------------------------------

bool KQueryTemplates::ReplaceTemplateParameters() {
    CEditObjView* view = m_frame.GetActiveScriptView();
    if (view == nullptr || !view->HasSelection()) {
        return false;
    }
    CString text;
    view->GetSelectedText(text, u"\n");
    CDlgTemplateParams dialog(&m_frame, nullptr, nullptr, nullptr, nullptr, m_frame.GetConnection().GetDialect());
    if (!dialog.Run(text, m_frame.GetConnection().GetDialect(), m_export_date_format, /*wrap=*/false)) {
        return false;
    }
    // When the parameters left the text as it was, nothing is inserted and the script gets no
    // needless edit. The method still returns true, since the dialog was not cancelled.
    if (dialog.GetResultText() != text) {
        view->InsertText(dialog.GetResultText());
    }
    view->setFocus();
    return true;
}

// ---- The runner's hook -----------------------------------------------------------------------

bool KQueryTemplates::NeedsStatementHook(const CString& statement) const {
    // The questions here mirror the steps of OnScriptStatement without changing any state, so a
    // step added there needs its test here too. Order does not matter, as every hit gives the same
    // answer.
    if (IsClientCommand(statement.GetString()) || !PsqlConnectStop(statement).IsEmpty()) {
        return true;
    }
    // While a branch is being skipped even a plain SELECT needs the hook, because the hook is what
    // drops it.
    if ((m_psql_conditionals.Skipping() || KPsqlConditionals::IsConditional(statement.View()) ||
         ReadPsqlOnErrorStop(statement.View()) != EPsqlOnErrorStop::kNotThisLine) &&
        IsPostgreSqlWindow()) {
        return true;
    }
    KConnectionHandler& connection = m_frame.GetConnection();
    CSQLScriptor* dialect = connection.GetDialect();
    if (dialect == nullptr) {
        return false;
    }
    if (!dialect->FindUndefinedParameters(connection.GetCommand(), statement).empty()) {
        return true;
    }
    if (dialect->Variables.IsEmpty()) {
        return false;
    }
    // Only the opening text is looked for, so a hit may turn out to be no reference at all.
    // PromptScriptVariables decides that when it expands the statement, and lets the statement run
    // if there is nothing to fill in.
    for (const int open : {DIALECT_SUBST_OPEN, DIALECT_SUBST_OPEN2}) {
        const char16_t* open_text = dialect->GetDialectString(open);
        if (!IsEmptyText(open_text) && statement.Find(open_text) >= 0) {
            return true;
        }
    }
    return false;
}

// The order of the steps carries meaning: conditionals first, then ON_ERROR_STOP, client commands,
// lines that stop the run, and last the values to ask for. `statement` may come back changed, with
// variable references replaced.
KScriptRunner::EStatementAction KQueryTemplates::OnScriptStatement(CString& statement) {
    if (IsPostgreSqlWindow()) {
        CString note;
        // Take has to see the line before Skipping is asked. The other way round, the line that
        // ends a skipped branch would be dropped with the branch, and the rest of the script would
        // be skipped as well.
        switch (m_psql_conditionals.Take(statement.View(), note)) {
        case KPsqlConditionals::EStep::Followed:
            m_frame.AddMessage(note, -1, CString(), /*error=*/false);
            m_frame.GetMessageView().Refresh();
            return KScriptRunner::EStatementAction::kSkip;
        case KPsqlConditionals::EStep::Stop:
            m_frame.AddMessage(note, -1, CString(), /*error=*/true);
            m_frame.GetMessageView().Refresh();
            return KScriptRunner::EStatementAction::kStop;
        case KPsqlConditionals::EStep::NotConditional:
            break;
        }
        // psql skips every line of the branch, its own lines too.
        if (m_psql_conditionals.Skipping()) {
            return KScriptRunner::EStatementAction::kSkip;
        }
        // Comes after the skip test, so an ON_ERROR_STOP line in a branch not taken leaves the
        // runner's setting alone.
        if (const std::optional<KScriptRunner::EStatementAction> action = FollowOnErrorStop(statement)) {
            return *action;
        }
    }
    // A client command is carried out here and skipped for the server. In a PostgreSQL window
    // those in a skipped branch never get this far.
    if (IsClientCommand(statement.GetString())) {
        RunClientCommand(statement);
        return KScriptRunner::EStatementAction::kSkip;
    }
    if (const CString stop = PsqlConnectStop(statement); !stop.IsEmpty()) {
        m_frame.AddMessage(stop, -1, CString(), /*error=*/true);
        m_frame.GetMessageView().Refresh();
        return KScriptRunner::EStatementAction::kStop;
    }
    // Variables come first because their values become part of the statement, which is then
    // searched for undefined parameters. A cancelled variable dialog ends the run without showing
    // the parameter dialog.
    return PromptScriptVariables(statement) && PromptUndefinedParameters(statement)
               ? KScriptRunner::EStatementAction::kRun
               : KScriptRunner::EStatementAction::kStop;
}

// psql's ON_ERROR_STOP, followed as psql follows it: from the line that sets
// it on, the first statement that fails ends the run; off or unset, a failure
// goes on again. A value psql refuses leaves the setting as it was and fails
// the line, which ends the run when the setting is on. Nothing for any other
// statement.
std::optional<KScriptRunner::EStatementAction> KQueryTemplates::FollowOnErrorStop(const CString& statement) {
    // An empty optional tells OnScriptStatement to go on with its other steps; a returned action
    // is final for the statement.
    const EPsqlOnErrorStop setting = ReadPsqlOnErrorStop(statement.View());
    if (setting == EPsqlOnErrorStop::kNotThisLine) {
        return std::nullopt;
    }
    KScriptRunner& runner = m_frame.GetRun().GetRunner();
    const std::u16string_view line = TrimBlanksView(statement.View());
    CString note(u"Followed the psql line ");
    note += line;
    bool error = false;
    switch (setting) {
    case EPsqlOnErrorStop::kOn:
        // The text is the switch as well as the message: a non-empty one means the run stops at a
        // failure, an empty one means it goes on. It must therefore not be empty here.
        runner.SetStopAtFailure(CString(u"The script stopped at the statement that failed, as psql stops with "
                                        u"ON_ERROR_STOP on: nothing after it ran."));
        note += u": from here the first statement that fails ends the script, as in psql.";
        break;
    case EPsqlOnErrorStop::kOff:
        runner.SetStopAtFailure(CString());
        note += u": a statement that fails no longer ends the script.";
        break;
    // kNotThisLine has returned above and is listed only so that the switch names every case. The
    // assignment to `note` below replaces the text begun before the switch, since a refused line
    // was not followed.
    case EPsqlOnErrorStop::kRefused:
    case EPsqlOnErrorStop::kNotThisLine:
        error = true;
        note = u"The script's line ";
        note += line;
        note += u" gives ON_ERROR_STOP no value psql takes (on or off, true or false, yes or no, 1 or 0); "
                u"as in psql, the setting stays as it was.";
        break;
    }
    // psql counts the refused line as failed, which ends a run that stops
    // at a failure.
    if (error && !runner.GetStopAtFailure().IsEmpty()) {
        note += u" ";
        note += runner.GetStopAtFailure();
        m_frame.AddMessage(note, -1, CString(), error);
        m_frame.GetMessageView().Refresh();
        return KScriptRunner::EStatementAction::kStop;
    }
    m_frame.AddMessage(note, -1, CString(), error);
    m_frame.GetMessageView().Refresh();
    return KScriptRunner::EStatementAction::kSkip;
}

// A psql "\connect" in a PostgreSQL script that leaves the window's session,
// or a psql line that decides what runs (the dialect's rules): why the
// script stops there; empty otherwise.
bool KQueryTemplates::IsPostgreSqlWindow() const {
    // Both must hold: the connection's server type and a dialect object that is the PostgreSQL
    // one. The cast also answers no when there is no dialect yet.
    return m_frame.GetConnection().GetDbmsType() == DBMS_POSTGRESQL &&
           dynamic_cast<CPostgreSqlScriptor*>(m_frame.GetConnection().GetDialect()) != nullptr;
}

// Empty means the statement may go on. The cast pointer is needed here for the session's database
// and user, against which a \connect is judged.
CString KQueryTemplates::PsqlConnectStop(const CString& statement) const {
    auto* pg = dynamic_cast<CPostgreSqlScriptor*>(m_frame.GetConnection().GetDialect());
    if (pg == nullptr || m_frame.GetConnection().GetDbmsType() != DBMS_POSTGRESQL) {
        return CString();
    }
    CString stop = PsqlConnectStopReason(statement.View(), pg->SessionDatabase, pg->SessionUser);
    // The reason for a \connect goes first; only without one is the line checked as a psql control
    // line.
    return stop.IsEmpty() ? PsqlControlStopReason(statement.View()) : stop;
}

// ---- Client commands -------------------------------------------------------------------------

void KQueryTemplates::RunClientCommand(const CString& statement) {
    // Parsing gives one kind and the fields that kind uses. Most kinds act on the results pane at
    // once; an export has no data yet and is only noted.
    SClientCommand command = ParseClientCommand(statement, m_frame.GetConnection().GetDialect());
    switch (command.kind) {
    case EClientCommand::kNone:
        return;
    case EClientCommand::kResultsInGrid:
        m_frame.GetResults().SetResultsInGrid(command.on);
        return;
    case EClientCommand::kExport:
        // There is one slot: a second export command before any result replaces the first. The
        // text is read according to the flags, as file name, sheet name or the name handed to the
        // quick diff.
        m_pending_export = command.export_flags;
        m_pending_export_text = std::move(command.text);
        return;
    case EClientCommand::kPrintMessage:
        m_frame.AddMessage(command.text, -1, CString(), /*error=*/false);
        m_frame.GetMessageView().Refresh();
        return;
    case EClientCommand::kResultTextOnly:
        m_frame.GetResults().Options().result_text_only = command.on;
        return;
    case EClientCommand::kResultCurrent:
        m_frame.GetResults().UseResultTab(command.text);
        return;
    case EClientCommand::kResultNew:
        m_frame.GetResults().NewRunTab(command.text);
        return;
    case EClientCommand::kResultName:
        m_frame.GetResults().RenameResultTab(command.text);
        return;
    case EClientCommand::kTranspose:
        m_frame.GetResults().ToggleTransposed();
        return;
    case EClientCommand::kGroup:
        m_frame.GetResults().GroupShownView(command.group_columns, command.total_columns);
        return;
    }
}

// Returns true when the waiting export was used up on this result, also when writing it failed; a
// failure shows in the messages.
bool KQueryTemplates::ExportPendingResult(SDBDataSet& set) {
    if (m_pending_export == 0 || set.GetColumnCount() == 0) {
        // A result without columns (a failed query, a statement that
        // returns none) would only overwrite the target with nothing: the
        // export waits for a result that has rows to give.
        return false;
    }
    // The request is copied and cleared before any writing, so it serves one result only and a
    // failed export is not tried again on the next one.
    const DWORD flags = m_pending_export;
    const CString text = m_pending_export_text;
    m_pending_export = 0;
    m_pending_export_text.Empty();
    // Done once, ahead of the three targets, so that workbook, file and diff are given the same
    // column formats.
    ApplyDefaultColumnFormats(set);
    // The flags are tested one by one, not as alternatives, so one command can feed several
    // targets. They then share the same text.
    if ((flags & kPendingExportExcel) != 0) {
        ExportResultToWorkbook(set, flags, text);
    }
    if ((flags & kPendingExportFile) != 0) {
        KDataExporter exporter;
        CString error;
        if (ExportDataSetToFile(exporter, &m_frame.GetConnection(), set, text.GetString(), ETextEncoding::Utf8, nullptr,
                                ExportKindFromFileName(text.GetString()), error)) {
            m_frame.GetHost().BroadcastFileChanges();
        } else {
            m_frame.AddMessage(CString(u"Unable to export to file ") + text + u": " + error, -1, CString(),
                               /*error=*/true);
        }
    }
    if ((flags & kPendingExportDiff) != 0) {
        m_frame.GetHost().AddToQuickDiff(CString(), &set, text);
    }
    return true;
}

void KQueryTemplates::ExportResultToWorkbook(SDBDataSet& set, DWORD flags, const CString& sheet_name) {
    CString error;
    if (m_workbook == nullptr) {
        // One workbook per run, each export a sheet of it: the run's end
        // writes it and opens it for the user.
        const QString folder = ToQString(m_frame.GetHost().GetExportFolder());
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
        QString path = QDir(folder).filePath(QStringLiteral("Tarvon export %1.xlsx").arg(stamp));
        // The stamp is exact to the second, so a second run within it would meet the first one's
        // file. The loop then tries the name with (2), (3) and so on until one is free.
        for (int number = 2; QFileInfo::exists(path); ++number) {
            path = QDir(folder).filePath(QStringLiteral("Tarvon export %1 (%2).xlsx").arg(stamp).arg(number));
        }
        // The new workbook stays local until Open succeeds. After a failure m_workbook is still
        // null, so the next export tries to open one again and FinishRunExports has nothing to
        // close.
        auto workbook = std::make_unique<KExcelAutomation>();
        if (!workbook->Open(FromQString(path).GetString(), error)) {
            m_frame.AddMessage(CString(LangText(u"FailedExcelExport")) + error, -1, CString(), /*error=*/true);
            return;
        }
        m_workbook = std::move(workbook);
        m_workbook_path = FromQString(path);
    }
    // The shift moves each of the two pending flags four bits up, bit n to bit n + 4, where the
    // exporter's options are expected. The two sets of constants have to keep that distance;
    // renumbering one alone would switch on the wrong option.
    const int bits = kExcelAutoFit | static_cast<int>((flags & (kPendingExportSmart | kPendingExportDisplayed)) << 4);
    if (!m_workbook->ExportDataSet(nullptr, set, &set, bits, sheet_name.IsEmpty() ? nullptr : sheet_name.GetString(),
                                   error)) {
        m_frame.AddMessage(CString(LangText(u"FailedExcelExport")) + error, -1, CString(), /*error=*/true);
    }
}

// An export that never met a result with columns is dropped here; left armed, it would catch the
// first result of the next run.
void KQueryTemplates::FinishRunExports() {
    m_pending_export = 0;
    m_pending_export_text.Empty();
    if (m_workbook == nullptr) {
        return;
    }
    // Taking the workbook out of the member first leaves m_workbook null on every way out, so the
    // next run starts a workbook of its own even if closing this one fails.
    std::unique_ptr<KExcelAutomation> workbook = std::move(m_workbook);
    CString error;
    if (!workbook->Close(error)) {
        m_frame.AddMessage(CString(LangText(u"FailedExcelExport")) + error, -1, CString(), /*error=*/true);
        return;
    }
    if (!workbook->GetMessage().IsEmpty()) {
        m_frame.AddMessage(workbook->GetMessage(), -1, CString(), /*error=*/false);
    }
    m_frame.AddMessage(CString(u"Results exported to ") + m_workbook_path, -1, CString(), /*error=*/false);
    // Set only after a successful Close, so after a failed one it still names the last workbook
    // that was finished.
    m_last_workbook_path = m_workbook_path;
    // A run shows no box; the messages say where the workbook is.
    if (!CResultView::OpenFile(m_workbook_path)) {
        m_frame.AddMessage(CString(u"No program here opens workbooks; open it from its folder: ") + m_workbook_path, -1,
                           CString(), /*error=*/false);
    }
}

// ---- Script variables ------------------------------------------------------------------------

bool KQueryTemplates::PromptScriptVariables(CString& statement) {
    // False stops the run: the expansion threw or the user cancelled. True lets the statement go
    // on, with or without replacements.
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    if (dialect == nullptr || dialect->Variables.IsEmpty()) {
        return true;
    }
    // The splitter marks what it reads, and it may have read ahead of this
    // statement: only the expansion below decides what this one refers to.
    for (SSubstVariable& variable : dialect->Variables) {
        variable.Referenced = false;
    }
    try {
        if (!dialect->ExpandVariables(statement, m_export_date_format)) {
            return true;
        }
    } catch (const KException& error) {
        m_frame.AddMessage(error.message, -1, CString(), /*error=*/true);
        return false;
    }
    CDlgTemplateParams dialog(&m_frame, nullptr, u"C&ontinue", u"Assign values to Query Variables", u"&Cancel",
                              dialect);
    // Row i of the dialog belongs to rows[i], which holds because a variable is noted only after
    // AddParam took it. The pointers lead into dialect->Variables, so that collection must not
    // change before the values are stored.
    std::vector<SSubstVariable*> rows;
    for (SSubstVariable& variable : dialect->Variables) {
        // Asked for are only variables this statement refers to, that are still marked to be asked
        // for and have no value. AddParam stands last in the condition, so no row is made for the
        // others.
        if (variable.Referenced && variable.Ask && IsEmptyText(variable.Value) &&
            dialog.AddParam(variable.Name, variable.TypeWord, variable.DefaultText, 0)) {
            rows.push_back(&variable);
        }
    }
    // With no rows the dialog is not shown and the loop below has nothing to do, so the statement
    // runs as expanded. Cancelling clears Ask on every variable, not just those shown, so they are
    // not asked for again unless something sets it anew.
    if (!rows.empty() && dialog.exec() != QDialog::Accepted) {
        for (SSubstVariable& variable : dialect->Variables) {
            variable.Referenced = false;
            variable.Ask = false;
        }
        return false;
    }
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        SSubstVariable& variable = *rows[static_cast<std::size_t>(row)];
        const CString value = dialog.GetValue(row);
        // The variable needs text that outlives the local `value`, so it takes the pool's copy.
        variable.Value = InternString(value.GetString());
        variable.Referenced = false;
        variable.Ask = false;
        // The expansion above ran before this value was known, so the references are filled in
        // here: first in the variable's own delimiters, then in the dialect's two pairs. Clearing
        // Ask means later statements use the stored value without a dialog.
        ReplaceReference(statement, variable.OpenText, variable.Name, variable.CloseText, value);
        for (const auto& [open, close] : {std::pair{DIALECT_SUBST_OPEN, DIALECT_SUBST_CLOSE},
                                          std::pair{DIALECT_SUBST_OPEN2, DIALECT_SUBST_CLOSE2}}) {
            ReplaceReference(statement, dialect->GetDialectString(open), variable.Name,
                             dialect->GetDialectString(close), value);
        }
    }
    return true;
}

// Unlike script variables, these values do not go into the statement's text, which is const here;
// they are defined as text parameters on the connection's command. Cancelling returns false and
// defines none of them.
bool KQueryTemplates::PromptUndefinedParameters(const CString& statement) {
    KConnectionHandler& connection = m_frame.GetConnection();
    CSQLScriptor* dialect = connection.GetDialect();
    if (dialect == nullptr) {
        return true;
    }
    const std::vector<CString> names = dialect->FindUndefinedParameters(connection.GetCommand(), statement);
    if (names.empty()) {
        return true;
    }
    CDlgTemplateParams dialog(&m_frame, nullptr, u"C&ontinue", u"Assign values to Query Parameters", u"&Cancel",
                              dialect);
    for (const CString& name : names) {
        dialog.AddParam(name.GetString(), u"VARCHAR", u"", 0);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // The rows were added in the order of `names`, so the same index reads each value back.
    for (int row = 0; row < static_cast<int>(names.size()); ++row) {
        dialect->DefineTextParameter(connection.GetCommand(), names[static_cast<std::size_t>(row)],
                                     dialog.GetValue(row));
    }
    return true;
}

bool KQueryTemplates::HasEditableScriptVariables() const {
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    if (dialect == nullptr) {
        return false;
    }
    for (const SSubstVariable& variable : dialect->Variables) {
        if (!IsBuiltInVariable(variable)) {
            return true;
        }
    }
    return false;
}

// Offers each variable's current value for editing, where the prompt during a run offers its
// default text. False means nothing changed: no dialect, no variable to edit, or cancelled.
bool KQueryTemplates::EditScriptVariables() {
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    if (dialect == nullptr) {
        return false;
    }
    CDlgTemplateParams dialog(&m_frame, nullptr, u"C&ontinue", u"Assign values to Query Variables", nullptr, dialect);
    std::vector<SSubstVariable*> rows;
    for (SSubstVariable& variable : dialect->Variables) {
        if (!IsBuiltInVariable(variable) && dialog.AddParam(variable.Name, variable.TypeWord, variable.Value, 0)) {
            rows.push_back(&variable);
        }
    }
    if (rows.empty() || dialog.exec() != QDialog::Accepted) {
        return false;
    }
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        SSubstVariable& variable = *rows[static_cast<std::size_t>(row)];
        variable.Value = InternString(dialog.GetValue(row).GetString());
        // A value confirmed here counts as answered even when it was left empty, so a run does not
        // ask for it.
        variable.Ask = false;
    }
    return true;
}

// ---- Template blocks -------------------------------------------------------------------------

void KQueryTemplates::EnableTemplateCombo(bool connected) {
    // The combo exists only once a block with a title was found; before that there is nothing to
    // enable.
    if (m_template_combo != nullptr) {
        m_template_combo->setEnabled(connected);
    }
}

// True means the text began with a block header, even one without a title, which adds nothing to
// the combo. The header line is cut from `text`: "-- {{ Sales\nSELECT 1" has its line end at 11,
// so 12 characters go and "SELECT 1" stays, while the title loses the 5 of the marker and is
// trimmed to "Sales".
bool KQueryTemplates::AddTemplateBlock(CEditObjView* view, CString& text) {
    if (!StartsWithNoCase(text.View(), kBlockStart)) {
        return false;
    }
    const int line_end = text.Find(u'\n');
    CString title = line_end < 0 ? text : text.Left(line_end);
    text.Delete(0, line_end < 0 ? text.GetLength() : line_end + 1);
    title.Delete(0, static_cast<int>(kBlockStart.size()));
    title.Trim();
    if (title.IsEmpty()) {
        return true;
    }
    if (m_template_combo == nullptr) {
        m_template_combo = new CComboColumnBox();
        m_template_combo->setObjectName(QString::number(ID_TEMPLATE_BLOCKS));
        // A font height of 20 gives 500 / 20 = 25 visible rows. The lower bound of 1 keeps a zero
        // height from dividing by zero.
        m_template_combo->setMaxVisibleItems(kTemplateComboListHeight /
                                             std::max(1, m_template_combo->fontMetrics().height()));
        m_frame.GetToolBar().SetHostedControl(ID_TEMPLATE_BLOCKS, m_template_combo, kTemplateComboWidth);
        m_frame.GetToolBar().HideButton(ID_TEMPLATE_BLOCKS, false);
        m_template_combo->setEnabled(!m_frame.GetConnection().IsDisconnected());
        m_template_combo->setCurrentIndex(-1);
        // Qt sends `activated` for a choice the user makes, not for setCurrentIndex. Filling the
        // combo therefore starts no block, and picking the shown title again runs it again.
        QObject::connect(m_template_combo, &QComboBox::activated, &m_frame,
                         [this](int index) { OnTemplateBlockSelChange(index); });
    }
    // The match is on the whole title with case, so "Sales" and "SALES" become two entries.
    int index = m_template_combo->findText(ToQString(title), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) {
        m_template_combo->addItem(ToQString(title));
        index = m_template_combo->count() - 1;
        // Qt selects the first item put into an empty combo by itself; going back to -1 leaves the
        // combo showing no choice the user did not make.
        m_template_combo->setCurrentIndex(-1);
    }
    // For a title already listed the newer view takes over the entry. The pointer may outlive its
    // tab, so it serves only for comparison until OnTemplateBlockSelChange has found it among the
    // open tabs.
    m_template_combo->SetItemData(index, reinterpret_cast<std::intptr_t>(view));
    return true;
}

// One pass over the whole script. Without a dialect the block headers are still collected and only
// the definitions are passed over.
void KQueryTemplates::ScanScriptDirectives(CEditObjView* view) {
    CTextBuffer* buffer = view != nullptr ? view->GetTextBuffer() : nullptr;
    if (buffer == nullptr) {
        return;
    }
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    const int line_count = buffer->GetLineCount();
    for (int line = 0; line < line_count; ++line) {
        const std::u16string_view text = WithoutLeadingBlanks(LineOf(*buffer, line));
        // Only a header line is copied: a long script has few.
        if (StartsWithNoCase(text, kBlockStart)) {
            CString header(text);
            AddTemplateBlock(view, header);
            continue;
        }
        if (dialect == nullptr || !StartsWithNoCase(text, kDefineWord)) {
            continue;
        }
        // The definition with its continuation lines, as the splitter reads
        // it in a script.
        CString definition(text);
        // A line goes on when its last character before trailing blanks is a backslash. The test
        // trims a copy, so the definition keeps its text as written.
        for (int joined = 0; joined < kMaxDefineLines && line + 1 < line_count; ++joined) {
            CString trimmed = definition;
            trimmed.TrimRight();
            if (trimmed.IsEmpty() || trimmed[trimmed.GetLength() - 1] != u'\\') {
                break;
            }
            // This moves the outer loop's counter too, so a joined line is not looked at again as
            // a line of its own.
            ++line;
            definition += u'\n';
            definition += CString(LineOf(*buffer, line));
        }
        KRemainingScript remaining(definition);
        CString statement;
        try {
            // The statements themselves are thrown away; the splitter is run for the definitions
            // it records in the dialect. The length test ends the loop once the text is used up.
            while (remaining.GetLength() > 0 &&
                   dialect->GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/false)) {
            }
        } catch (const KException&) {
            // A definition the splitter cannot read defines nothing; the
            // run reports it where it stands.
        }
    }
}

// False when nothing was started: a bad index, no connection, a closed tab, a title no longer in
// the script or an empty block.
bool KQueryTemplates::OnTemplateBlockSelChange(int index) {
    if (m_template_combo == nullptr || index < 0 || index >= m_template_combo->count() ||
        !m_frame.CheckConnected(/*silent=*/true)) {
        return false;
    }
    // The block's view must still be one of the window's tabs.
    const auto* wanted = reinterpret_cast<const CEditObjView*>(m_template_combo->GetItemData(index));
    CEditObjView* view = nullptr;
    // Only addresses are compared, and `wanted` is never followed, since its view may be gone.
    // What is used afterwards is the pointer the frame itself returns.
    for (int tab = 0; tab < m_frame.GetScriptCount(); ++tab) {
        if (m_frame.GetScriptView(tab) == wanted) {
            view = m_frame.GetScriptView(tab);
            break;
        }
    }
    CTextBuffer* buffer = view != nullptr ? view->GetTextBuffer() : nullptr;
    if (buffer == nullptr) {
        return false;
    }
    const CString title = FromQString(m_template_combo->itemText(index));
    const int line_count = buffer->GetLineCount();
    // The block whose title is the chosen one; a header that only holds it
    // ("Monthly report" for "Monthly") counts only when no title is equal.
    int first = -1;
    // The script is searched afresh, as it may have been edited since the title was listed. With
    // "Monthly" chosen, "Monthly report" on line index 3 sets first to 4, and "MONTHLY" on 9 then
    // beats it and sets 10. An exact title ends the search, and between equal matches the earlier
    // one stays.
    ETitleMatch best = ETitleMatch::kNone;
    for (int line = 0; line < line_count && best != ETitleMatch::kEqual; ++line) {
        const std::u16string_view text = WithoutLeadingBlanks(LineOf(*buffer, line));
        if (!StartsWithNoCase(text, kBlockStart)) {
            continue;
        }
        const ETitleMatch match = MatchBlockTitle(text.substr(kBlockStart.size()), title.View());
        if (match > best) {
            best = match;
            // The block starts on the line after its header, so the header is not sent along.
            first = line + 1;
        }
    }
    if (first < 0) {
        return false;
    }
    const CString line_end(LineEndText(buffer->GetLineEnding()));
    CString block;
    // A block without an end marker runs to the end of the script. Lines are taken whole,
    // indentation included, so positions in the block agree with those in the script once `first`
    // is added.
    for (int line = first; line < line_count; ++line) {
        const std::u16string_view text = LineOf(*buffer, line);
        if (StartsWithNoCase(WithoutLeadingBlanks(text), kBlockEnd)) {
            break;
        }
        block += CString(text);
        block += line_end;
    }
    // A header directly followed by its end marker, or standing on the last line, leaves nothing
    // to run.
    if (block.IsEmpty()) {
        return false;
    }
    try {
        // Error marks go to the active view: its lines are the block's only
        // when the block is there.
        return m_frame.StartExecution(block, view == m_frame.GetActiveScriptView() ? first : -1, /*run_flags=*/0);
    } catch (const DBException&) {
        TwMessageBox(&m_frame, m_frame.GetConnection().GetResultText(), CString(), MB_ICONERROR);
        return false;
    }
}
