#pragma once
// The query window's runs: the Execute commands hand the active script
// view's text (or a text another part of the window gives) to the window's
// KScriptRunner, and what the run reports goes to the result view, the
// messages view and the error marks of the script view it came from. Made
// with the window, which it reads for its connection, flags, host and panes.

#include <QPointer>

#include <cstdint>
#include <memory>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CChildFrame;
class CEditObjView;
class KCommandTable;
class KScriptRunner;
class SDBDataSet;
struct SScriptResult;

class KQueryRun {
public:
    explicit KQueryRun(CChildFrame& frame);
    // A running statement is cancelled rather than left to run for a window
    // that no longer shows it.
    ~KQueryRun();
    KQueryRun(const KQueryRun&) = delete;
    KQueryRun& operator=(const KQueryRun&) = delete;

    // Execute (32601), ExecLine (32602), ExecStatement (32603), ExecBlock
    // (32604), Parse (34035), Cancel (32606) and Clear Errors (32960).
    void RegisterCommands(KCommandTable& table);

    // Execute, ExecLine, ExecStatement and ExecBlock: the active script
    // view's text runs. True when a run started.
    bool Execute(UINT id);
    // Runs `text` whose first line is editor line `first_line` (-1: none) of
    // the active script view, after the window's checks (connected, idle;
    // not silent). True when a statement was handed to the connection.
    bool Start(const CString& text, int first_line, DWORD run_flags);
    // Parse: Execute with the dialect's parse-only flag for this run, only
    // where the server has that mode (CanParse); elsewhere nothing is sent.
    bool Parse();
    bool CanParse() const;
    // Cancel: nothing more runs, the running statement is cancelled. Asked
    // again while that statement still runs, it gives up the session (as
    // Disconnect) and the run ends at once.
    void Cancel();
    // Clear Errors: the active script view's error marks, the messages view
    // and the Messages tab's colours.
    void ClearErrors();

    // A script of the window is running.
    bool IsRunning() const;
    // From Start to the end of the run it started (the log file stays open
    // in between).
    bool IsRunGoing() const {
        return m_run_going;
    }
    KScriptRunner& GetRunner() {
        return *m_runner;
    }
    // The script view the run came from: its lines get the error marks, even
    // when the user has moved to another tab since. Null when it is gone.
    CEditObjView* GetScriptView() const;
    // The toolbar's Execute and Cancel buttons follow the run.
    void ApplyRunButtons();
    // WM_DB_REQUEST_DONE: the runner's request, or one made while no script
    // ran, which matters only when it lost the session.
    void OnDbRequestDone();

private:
    // What the runner reports, handed to the methods below.
    class KSink;

    void OnStatementStarted(const CString& statement);
    void OnResult(const SScriptResult& result);
    void OnResultMessagesDone(const SScriptResult& result);
    void OnMessage(const CString& text, int line, const CString& source, bool error);
    void OnProgress(std::int64_t script_elapsed_ms, int rows_fetched);
    void OnStatementSucceeded(const CString& statement, int rows_affected, std::int64_t elapsed_ms,
                              SDBDataSet& last_result);
    void OnRunEnded(bool last_failed, bool cancelled);

    CChildFrame& m_frame;
    // The run flags of the run going on (kChildRunUserScript, kRunPlainExecute).
    DWORD m_run_flags = 0;
    bool m_run_going = false;
    // The database the worker had published when the run started: a run
    // that moved the session is followed by the combo and the object list.
    CString m_database_at_start;
    QPointer<CEditObjView> m_script_view;
    // A statement of the run failed.
    bool m_had_errors = false;
    // A statement of the run created, dropped or altered an object.
    bool m_changed_objects = false;
    // Between a result and the end of its messages, and how many came.
    bool m_in_result = false;
    int m_result_messages = 0;
    // The Cancel button's animation image.
    int m_cancel_image = 0;
    // Cancel was asked during this run: asked again, it ends the run.
    bool m_cancel_asked = false;
    // Declared last: the runner goes first, so nothing it reports reaches
    // the fields above while they are going away.
    std::unique_ptr<KSink> m_sink;
    std::unique_ptr<KScriptRunner> m_runner;
};
