#include "windows/script_runner.h"

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "foundation/exception.h"
#include "foundation/settings.h"
#include "windows/production_guard.h"

namespace {

// The bit of "ProdOptions" that refuses data-changing statements.
constexpr int kProdOptionRefuseDml = 0x8;

} // namespace

CString ConnectionLostText(const KConnectionHandler& connection) {
    CString text(u"Connection to ");
    text += connection.GetServer();
    const CString database = connection.GetConnectDatabase();
    if (!database.IsEmpty()) {
        text += u"\\";
        text += database;
    }
    text += u" lost. The script stopped here; reconnect to go on.";
    return text;
}

KScriptRunner::KScriptRunner(KConnectionHandler& connection, IScriptRunSink& sink)
    : m_connection(connection), m_sink(sink) {
    m_timer.setInterval(kExecTimerIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { OnTimer(); });
}

KScriptRunner::~KScriptRunner() = default;

std::int64_t KScriptRunner::Now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool KScriptRunner::Start(const CString& script, int first_line, DWORD run_flags) {
    if (m_running || m_connection.IsDisconnected() || !m_connection.IsIdle()) {
        return false;
    }
    m_remaining.Assign(script);
    m_next_line = first_line;
    m_statement_line = first_line;
    m_statement.Empty();
    m_run_flags = run_flags;
    m_cancelled = false;
    m_run_failed = false;
    m_results = 0;
    const int options =
        m_production_options >= 0 ? m_production_options : ReadOptionInt(u"Servers", u"ProdOptions", 255);
    m_refuse_data_changes = m_connection.IsProduction() && (options & kProdOptionRefuseDml) != 0;
    m_script_start = Now();
    m_statement_start = m_script_start;
    if (!ExecuteNextStatement()) {
        return false;
    }
    if ((run_flags & kRunNoTimer) == 0) {
        m_timer.start();
    }
    return true;
}

bool KScriptRunner::TakeNextStatement(bool& failed) {
    failed = false;
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (m_remaining.GetLength() == 0 || m_connection.IsDisconnected() || dialect == nullptr) {
        return false;
    }
    try {
        if (!dialect->GetNextStatement(nullptr, m_connection.GetCommand(), m_statement, m_remaining,
                                       /*enable_variables=*/true)) {
            return false;
        }
    } catch (const KException& error) {
        m_sink.OnMessage(error.message, -1, CString(), /*error=*/true);
        m_remaining.Clear();
        failed = true;
        return false;
    }
    // The splitter counts the line feeds before the statement and those it
    // took off the script: the statement's editor line follows from them.
    if (m_next_line >= 0) {
        m_statement_line = m_next_line + dialect->Lexer.GetStatementStartLine();
        m_next_line += dialect->Lexer.GetLineCount();
    }
    return true;
}

bool KScriptRunner::ExecuteNextStatement() {
    for (;;) {
        bool split_failed = false;
        if (!TakeNextStatement(split_failed)) {
            EndRun(split_failed || m_run_failed);
            return false;
        }
        if (m_hook) {
            const EStatementAction action = m_hook(m_statement, m_statement_line);
            if (action == EStatementAction::kStop) {
                m_remaining.Clear();
                EndRun(m_run_failed);
                return false;
            }
            if (action == EStatementAction::kSkip) {
                continue;
            }
        }
        if (m_refuse_data_changes && IsDataChangingStatement(m_statement.GetString(), m_connection.GetDialect())) {
            m_sink.OnMessage(CString(kProductionRefusalText), m_statement_line, CString(), /*error=*/true);
            m_run_failed = true;
            continue;
        }
        m_statement_start = Now();
        m_sink.OnStatementStarted(m_statement, m_statement_line);
        try {
            if ((m_run_flags & kRunPlainExecute) != 0) {
                m_connection.Execute(m_statement.GetString(), 0);
            } else {
                m_connection.ExecuteScripted(m_statement.GetString());
            }
        } catch (const CAsyncDBException&) {
            m_sink.OnMessage(m_connection.GetResultText(), -1, CString(), /*error=*/true);
            m_remaining.Clear();
            EndRun(/*last_failed=*/true);
            return false;
        }
        m_running = true;
        return true;
    }
}

void KScriptRunner::ReportMessages(bool failed) {
    CDbCommand* command = m_connection.GetCommand();
    if (command == nullptr) {
        return;
    }
    for (const SDbMessage& message : command->messages) {
        const bool error = failed || message.error == 1;
        int line = -1;
        if (m_statement_line >= 0) {
            if (message.line > 0) {
                // A routine's line stands alone; a statement's line counts
                // from the statement's first line.
                line = message.source.IsEmpty() ? m_statement_line + message.line - 1 : message.line - 1;
            } else if (error && message.source.IsEmpty()) {
                // An error the server gives no line for points at its statement.
                line = m_statement_line;
            }
        }
        m_sink.OnMessage(message.text, line, message.source, error);
    }
}

void KScriptRunner::OnDbRequestDone() {
    if (!m_running) {
        return;
    }
    const std::int64_t now = Now();
    ++m_results;
    const bool succeeded = m_connection.GetResult();
    const bool more = m_connection.IsMorePending() && !m_cancelled;
    CDbCommand* command = m_connection.GetCommand();
    const SScriptResult result{m_connection.GetResultSet(),
                               m_statement,
                               m_statement_line,
                               m_results,
                               m_connection.GetRowsAffected(),
                               m_connection.GetReturnStatus(),
                               command != nullptr ? command->resultKind : 0,
                               succeeded,
                               m_connection.WasCancelled(),
                               !more,
                               now - m_script_start,
                               now - m_statement_start};
    // What the sink does with a result may fail (a display or an export of
    // the result): that ends the script, as a failed statement.
    try {
        m_sink.OnResult(result);
        ReportMessages(!succeeded);
        m_sink.OnResultMessagesDone(result);
        if (more && m_connection.FetchNextResult()) {
            return;
        }
        m_running = false;
        if (succeeded) {
            m_sink.OnStatementSucceeded(m_statement, result.rows_affected, now - m_statement_start);
        }
    } catch (const KException& error) {
        m_sink.OnMessage(error.message, -1, CString(), /*error=*/true);
        AbortRun();
        return;
    } catch (const CAsyncDBException&) {
        m_sink.OnMessage(m_connection.GetResultText(), -1, CString(), /*error=*/true);
        AbortRun();
        return;
    } catch (const DBException&) {
        AbortRun();
        return;
    }
    // The statements after it would each fail at once on the same lost
    // session: the run stops with one message, and the user reconnects.
    if (m_connection.IsConnectionLost()) {
        m_sink.OnMessage(ConnectionLostText(m_connection), -1, CString(), /*error=*/true);
        AbortRun();
        return;
    }
    // The status of a run names how its last statement ended.
    m_run_failed = !succeeded;
    ExecuteNextStatement();
}

void KScriptRunner::AbortRun() {
    m_remaining.Clear();
    m_running = false;
    EndRun(/*last_failed=*/true);
}

void KScriptRunner::Cancel() {
    m_remaining.Clear();
    if (m_running) {
        m_cancelled = true;
        m_connection.Cancel();
    }
}

void KScriptRunner::OnConnectionStopped() {
    m_remaining.Clear();
    if (m_running && !m_connection.IsBusy()) {
        m_cancelled = true;
        EndRun(/*last_failed=*/true);
    }
}

void KScriptRunner::OnTimer() {
    if (!m_running) {
        return;
    }
    m_sink.OnProgress(Now() - m_script_start, m_connection.GetFetchedRowCount());
}

void KScriptRunner::EndRun(bool last_failed) {
    m_timer.stop();
    m_running = false;
    if (CSQLScriptor* dialect = m_connection.GetDialect()) {
        dialect->ExecFlags &= ~EXEC_PARSE_ONLY;
    }
    m_sink.OnRunEnded(last_failed, m_cancelled);
}
