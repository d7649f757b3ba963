#include "dialects/teradata/dialect_teradata.h"

#include "dialects/splitter_support.h"

namespace {

constexpr SDialectTraits kTraits{
    .Capabilities = CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_GRAPHICAL_PLAN | CAP_CHANGE_PASSWORD,
    .CommentStyles = COMMENT_DASHES | COMMENT_SLASHES,
    .ScriptCommands = EScriptCommands::CommonAndDelimiter,
};

} // namespace

CTeradataSqlScriptor::CTeradataSqlScriptor() : CScaffoldScriptor(kTraits) {
}

bool CTeradataSqlScriptor::OnWord(const char16_t* token_text) {
    return MarkQuestionParameter(ParameterCommand, token_text);
}

bool CTeradataSqlScriptor::GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement,
                                            KRemainingScript& remaining, bool enable_variables) {
    const KCommandScope parameters(ParameterCommand, command);
    return SplitNextStatement(source, statement, remaining, enable_variables);
}

int CTeradataSqlScriptor::ScanStatement() {
    m_saw_procedure = false;
    return Lexer.ScanBlockStatement(/*stop_at_var=*/false, m_saw_procedure);
}

void CTeradataSqlScriptor::FinishStatement(CString& statement, int /*end_kind*/) {
    if (m_saw_procedure) {
        statement += u';';
    }
}
