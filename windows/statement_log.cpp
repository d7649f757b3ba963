// The query window's record of the statements it ran: the application's
// execution history and the SQL log files of the day or the month, with the
// commands that open the log file and append a result to it.
//
// A log file is UTF-16LE text with a byte-order mark, only ever appended to,
// whose lines end with LF (SLogLineEnds makes the CR LF of the texts it
// gathers LF).
// A run keeps its log file open from its first logged statement to its end
// (a name that changes, at midnight or with the server, opens the next
// file), and its entries are written when the event loop runs again, so a
// burst of statements costs one write, not an open, a write and a close each.
// What a crash can lose is the last few milliseconds of entries.

#include "windows/statement_log.h"

#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "dbaccess/data_set.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "foundation/buffered_output.h"
#include "foundation/last_error.h"
#include "foundation/log.h"
#include "platform/core/system_time.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/db_message_view.h"
#include "windows/query_run.h"
#include "windows/query_script_files.h"
#include "windows/tab_bar_view.h"

namespace {

// Statements at least this long reach the history only from a user script.
constexpr int kHistoryLengthLimit = 1024;
constexpr char16_t kDefaultLogName[] = u"TarvonLog";
constexpr char16_t kUnableToOpenLogFile[] = u"Unable to open log file: ";
// Characters a file name may not hold; each becomes '_'.
constexpr char16_t kUnsafeNameCharacters[] = u"\"*/:<>?\\|";
// Group and other permission bits.
constexpr mode_t kSharedModeBits = 077;

SDateTime LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    SDateTime value;
    value.FromSystemTime(now);
    return value;
}

CString DateTimeText(const SDateTime& value, const char16_t* date_format, const char16_t* time_format) {
    char16_t text[64];
    AppendDateTimeText(text, 0, static_cast<int>(std::size(text)), value, date_format, time_format, 0);
    return CString(text);
}

bool IsPathSeparator(char16_t ch) {
    return ch == u'/' || ch == u'\\';
}

} // namespace

void KStatementLog::SetClock(std::function<SDateTime()> clock) {
    m_clock = std::move(clock);
}

bool KStatementLog::BuildLogFileName(CString& name) const {
    return BuildLogFileName(m_clock ? m_clock() : LocalNow(), name);
}

bool KStatementLog::BuildLogFileName(const SDateTime& now, CString& name) const {
    name.Empty();
    const CString folder = m_frame.GetHost().GetSqlLogFolder();
    if ((m_frame.GetWindowFlags() & kChildFlagLogSql) == 0 || folder.IsEmpty()) {
        return false;
    }
    // Grown as it goes: a deep log folder keeps every character of its path.
    name = folder;
    if (!IsPathSeparator(folder[folder.GetLength() - 1])) {
        name += u'/';
    }
    if ((m_frame.GetWindowFlags() & kChildFlagLogPerServer) != 0) {
        CString server = m_frame.GetConnection().GetServer();
        for (const char16_t* unsafe = kUnsafeNameCharacters; *unsafe != 0; ++unsafe) {
            server.Replace(*unsafe, u'_');
        }
        name += server;
    } else {
        name += kDefaultLogName;
    }
    name += u'_';
    name +=
        DateTimeText(now, (m_frame.GetWindowFlags() & kChildFlagLogDaily) != 0 ? u"yyyy-MM-dd" : u"yyyy-MM", nullptr);
    name += u".sql";
    return true;
}

bool KStatementLog::OpenLogFile() {
    return OpenLogFile(m_clock ? m_clock() : LocalNow());
}

bool KStatementLog::OpenLogFile(const SDateTime& now) {
    // Within a run the name changes only with the day (or the options): the
    // open file serves every statement of the same day.
    const DWORD log_flags = m_frame.GetWindowFlags() & (kChildFlagLogSql | kChildFlagLogPerServer | kChildFlagLogDaily);
    SDateTime day;
    day.SetDate(now.Year(), now.Month(), now.Day());
    if (m_log.file.IsOpen() && day == m_log_file_day && log_flags == m_log_file_flags) {
        return true;
    }
    CString name;
    if (!BuildLogFileName(now, name)) {
        CloseLogFile();
        return false;
    }
    m_log_file_day = day;
    m_log_file_flags = log_flags;
    if (m_log.file.IsOpen() && name == m_log_file_name) {
        return true;
    }
    CloseLogFile();
    if (!m_log.file.Open(name.GetString(), /*create=*/true, /*read_only=*/false, /*log_errors=*/false)) {
        KLastError error;
        error.Capture();
        const CString reason = CString(u" with error: ") + error.GetText();
        KLog(kLogWarning) << u"Failed to open file: " << name << reason;
        m_frame.AddMessage(CString(kUnableToOpenLogFile) + name + reason, -1, CString(), /*error=*/false);
        m_frame.GetMessageView().Refresh();
        return false;
    }
    // The log holds every statement run, values and all: it is the user's alone,
    // as the program's other files are, whatever the umask made of it.
    struct stat status {};
    if (::fstat(m_log.file.GetHandle(), &status) == 0 && (status.st_mode & kSharedModeBits) != 0) {
        ::fchmod(m_log.file.GetHandle(), status.st_mode & ~kSharedModeBits);
    }
    m_log.file.SetEncoding(ETextEncoding::Utf16Le);
    const long long end = ::lseek(m_log.file.GetHandle(), 0, SEEK_END);
    if (end == 0) {
        m_log.file.WriteBOM();
    }
    m_log_file_name = name;
    return true;
}

void KStatementLog::CloseLogFile() {
    m_log.pending.Flush();
    m_log.lines.FinishLine();
    m_log.file.Close();
    m_log_file_name.Empty();
}

void KStatementLog::ScheduleLogFlush() {
    if (m_log.flush_queued) {
        return;
    }
    m_log.flush_queued = true;
    QTimer::singleShot(0, &m_frame, [this] {
        m_log.flush_queued = false;
        m_log.pending.Flush();
    });
}

void KStatementLog::LogStatement(const CString& statement, int rows_affected, std::int64_t milliseconds,
                                 DWORD statement_flags, SDBDataSet* result) {
    const bool user_script = (statement_flags & kChildFlagUserScript) != 0;
    const bool scripted = (statement_flags & kChildFlagScriptedExecute) != 0;
    m_frame.SetWindowFlags(kChildFlagUserScript, false);
    if (!user_script && !scripted) {
        return;
    }
    if (user_script || statement.GetLength() < kHistoryLengthLimit) {
        m_frame.GetHost().AddToHistory(statement, rows_affected,
                                       static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, INT32_MAX)));
    }
    if (statement.IsEmpty() || (m_frame.GetWindowFlags() & kChildFlagLogSql) == 0) {
        return;
    }
    // One reading of the clock names the file and dates the header.
    const SDateTime now = m_clock ? m_clock() : LocalNow();
    if (!OpenLogFile(now)) {
        return;
    }
    IBufferedOutput& writer = m_log.pending;
    if (user_script) {
        CString header(u"-- ");
        header += DateTimeText(now, u"", u"");
        if ((m_frame.GetWindowFlags() & kChildFlagLogPerServer) == 0) {
            header += u' ';
            header += m_frame.GetConnection().GetServer();
        }
        header += u' ';
        // The database the window shows: asking the server would cost a
        // round trip for every statement of a script.
        header += m_frame.GetResultTabs().GetInfoFieldText(kInfoFieldDatabase);
        header += u'\n';
        writer.Write(header.GetString()).Write(statement.GetString());
        if (CSQLScriptor* dialect = m_frame.GetConnection().GetDialect()) {
            writer.Write(dialect->GetDialectString(DIALECT_PART_END));
        }
    }
    if (scripted && (m_frame.GetWindowFlags() & kChildFlagLogResults) != 0 && result != nullptr) {
        result->WriteFixedWidthText(writer, /*comment_lines=*/true);
    }
    ScheduleLogFlush();
    // Outside a run nothing closes it later.
    if (!m_frame.GetRun().IsRunGoing()) {
        CloseLogFile();
    }
}

void KStatementLog::AppendResultToLog(SDBDataSet& result) {
    if (!OpenLogFile()) {
        return;
    }
    result.WriteFixedWidthText(m_log.pending, /*comment_lines=*/true);
    CloseLogFile();
}

KStatementLog::KStatementLog(CChildFrame& frame) : m_frame(frame) {
}

KStatementLog::~KStatementLog() = default;

// ---- Commands -----------------------------------------------------------------------------------

void KStatementLog::RegisterCommands(KCommandTable& table) {
    table.SetOwner("statement log");
    table.Add(
        {ID_OPEN_LOG_FILE},
        [this](UINT) {
            // Made first when the day's (or month's) file does not exist yet.
            if (!OpenLogFile()) {
                return;
            }
            const CString name = m_log_file_name;
            CloseLogFile();
            m_frame.GetScriptFiles().OpenScriptFile(name);
        },
        [this](UINT, SCommandState& state) {
            CString name;
            state.enabled = BuildLogFileName(name);
            return true;
        });
    table.Add(
        {ID_TO_LOG_FILE},
        [this](UINT) {
            VDataSet* shown = m_frame.GetResults().GetShownResultView();
            if (shown != nullptr && shown->GetResultSetCount() == 1) {
                AppendResultToLog(*shown->GetResultSet(0));
            }
        },
        [this](UINT, SCommandState& state) {
            CString name;
            const VDataSet* shown = m_frame.GetResults().GetShownResultView();
            state.enabled = (m_frame.GetWindowFlags() & kChildFlagLogResults) != 0 && BuildLogFileName(name) &&
                            shown != nullptr && shown->GetResultSetCount() == 1;
            return true;
        });
}
