#pragma once
// The query window's record of the statements it ran: the application's
// execution history and the SQL log file of the day or the month, with the
// commands that open the log file and append a result to it. Made with the
// window, which it reads for its flags, connection, host and panes.

#include <cstdint>
#include <functional>

#include "foundation/buffered_output.h"
#include "foundation/date_time.h"
#include "foundation/file.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "windows/sql_log_line_ends.h"

class CChildFrame;
class KCommandTable;
class SDBDataSet;

class KStatementLog {
public:
    explicit KStatementLog(CChildFrame& frame);
    ~KStatementLog();
    KStatementLog(const KStatementLog&) = delete;
    KStatementLog& operator=(const KStatementLog&) = delete;

    // OpenLogFile (34033) and ToLogFile (34034).
    void RegisterCommands(KCommandTable& table);

    // Records a statement that succeeded. `statement_flags` are the window
    // flags at the time: without kChildFlagUserScript and
    // kChildFlagScriptedExecute nothing is recorded. The history gets the
    // statements of user scripts and the other scripted ones shorter than
    // 1024 characters. With SQL logging on and a log folder, a user script's
    // statement goes to the log file under a header line ("-- ", the date and
    // time, the server unless each server has its own file, the database)
    // followed by the dialect's terminator, and with results logged a
    // scripted statement's `result` follows as a table of "-- " lines. A log
    // file that cannot be opened costs only the entry (see OpenLogFile).
    // Window flag kChildFlagUserScript is cleared in every case.
    void LogStatement(const CString& statement, int rows_affected, std::int64_t milliseconds, DWORD statement_flags,
                      SDBDataSet* result);
    // The log file's path: the log folder, '/', "TarvonLog" or (one file per
    // server) the server name with each of " * / : < > ? \ | made '_', then
    // "_" and the date ("yyyy-MM-dd" daily, else "yyyy-MM") and ".sql".
    // False, leaving `name` empty, when logging is off or there is no folder.
    bool BuildLogFileName(CString& name) const;
    // Opens the log file for appending, creating it with the UTF-16LE
    // byte-order mark when new. False when logging is off or the file cannot
    // be opened; then "Unable to open log file: <name> with error: <reason>"
    // is added to the window's messages and logged. A file already open for
    // the run under the same name stays open.
    bool OpenLogFile();
    // Writes what waits and closes the file (the end of a run).
    void CloseLogFile();
    // The date and time of log names and headers; by default the local time.
    void SetClock(std::function<SDateTime()> clock);

private:
    bool BuildLogFileName(const SDateTime& now, CString& name) const;
    bool OpenLogFile(const SDateTime& now);
    void AppendResultToLog(SDBDataSet& result);
    void ScheduleLogFlush();

    CChildFrame& m_frame;
    // The SQL log file: kept open while a run logs into it, closed when the
    // run ends. Its entries wait in `pending` until the event loop runs
    // again (or the buffer fills, or the file closes): a burst of statements
    // costs one write.
    struct SLogFile {
        static constexpr int kPendingUnits = 4096;
        SLogFile() = default;
        SLogFile(const SLogFile&) = delete;
        SLogFile& operator=(const SLogFile&) = delete;
        ~SLogFile() {
            pending.Flush();
            lines.FinishLine();
        }
        SFile file;
        SLogLineEnds lines{file};
        KBufferedOutput<SLogLineEnds, kPendingUnits> pending{lines};
        bool flush_queued = false;
    };
    SLogFile m_log;
    CString m_log_file_name;
    // The day and the logging flags the open file's name was built for.
    SDateTime m_log_file_day;
    DWORD m_log_file_flags = 0;
    std::function<SDateTime()> m_clock;
};
