#pragma once
// What psql does itself in a PostgreSQL script, which is no SQL for the
// server: its backslash commands (pg_dump writes \restrict and \unrestrict
// around every dump, \connect after CREATE DATABASE) and the data lines of
// COPY ... FROM STDIN, which psql sends as the COPY's data. The splitter
// hands each backslash command over as a statement of its own, and a COPY
// FROM STDIN with its data lines up to the "\." line as one statement; the
// dialect's PlanStatement reads them with these functions, for every route.
//
// The ODBC driver has no COPY protocol: the rows go to the table as INSERT
// statements of text literals, which the server reads with the columns'
// input functions as COPY does (text format: tab between fields, \N for
// NULL, backslash escapes).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/c_string.h"

class CDbCommand;

// The statement is one of psql's backslash commands.
bool IsPsqlCommand(std::u16string_view statement);

// Where a "\connect" (or "\c") goes: psql's positional arguments (database,
// user, host, port; "-" or nothing keeps the session's), a "key=value"
// connection text or a postgresql:// URI. Empty parts keep the session's.
struct SPsqlConnect {
    CString database;
    CString user;
    CString host;
    CString port;
};

// The "\connect" a statement is; nothing for any other statement.
std::optional<SPsqlConnect> ReadPsqlConnect(std::u16string_view statement);

// The one rule for a "\connect" in a script run on one session: one that
// names another database, another user, a host or a port would have psql run
// the rest of the script elsewhere or as someone else, so the script stops
// there; the reason (the message shown) is returned. Empty when the statement
// is no "\connect" or keeps the session's database and user. The session's
// own database and user are the server's answers at the session's start.
CString PsqlConnectStopReason(std::u16string_view statement, const CString& session_database,
                              const CString& session_user);

// The rule for psql's lines that decide what runs: \if, \elif, \else and
// \endif (which statements run; the query window follows them itself with
// KPsqlConditionals below, so this is where nothing follows them), \set
// ON_ERROR_STOP to anything but an off value (whether a failed statement
// ends the script; the query window follows it with ReadPsqlOnErrorStop), \q and \quit (where the script ends) and \i,
// \include, \ir and \include_relative (a file's statements, which are not read here). The script stops at such a line
// before anything after it runs; the reason (the message shown, naming the line) is returned. Empty for every other
// statement.
CString PsqlControlStopReason(std::u16string_view statement);

// What a psql line does to ON_ERROR_STOP, which a window that follows it
// reads instead of stopping at the line: "\set ON_ERROR_STOP" with on, true,
// yes, 1, a unique start of one (any case) or no value at all turns it on,
// with off, false, no or 0 (or a start) off, and "\unset ON_ERROR_STOP"
// turns it off. A value psql refuses as no boolean is kRefused: psql keeps
// the old setting and counts the line as failed.
enum class EPsqlOnErrorStop { kNotThisLine, kOn, kOff, kRefused };
EPsqlOnErrorStop ReadPsqlOnErrorStop(std::u16string_view statement);

// psql's \if, \elif, \else and \endif followed as psql follows them, one
// script run at a time: a condition written as a boolean (true, false, on,
// off, yes, no, 1, 0 or a unique start of one, any case) chooses the branch
// that runs, and the statements of the other branches, psql's own lines
// among them, are skipped. psql does not look at the conditions of a branch
// it skips. A condition psql would first fill in (a variable, a command in
// backquotes) or no boolean at all, and a line without its \if, stops the
// script there.
class KPsqlConditionals {
public:
    enum class EStep {
        NotConditional, // no \if, \elif, \else or \endif
        Followed,       // the branches are as the line says; `note` says so
        Stop,           // `note` says why the script stops here
    };

    void Reset() {
        m_levels.clear();
    }
    EStep Take(std::u16string_view statement, CString& note);
    // The statements here lie in a branch psql skips.
    bool Skipping() const {
        return !m_levels.empty() && !m_levels.back().active;
    }
    static bool IsConditional(std::u16string_view statement);

private:
    struct SLevel {
        bool parent_active = true;
        bool taken = false; // a branch of this \if ran or runs
        bool active = false;
        bool after_else = false;
    };
    std::vector<SLevel> m_levels;
};

struct SPgCopyFromStdin {
    CString target;           // the table and its column list, as written
    bool plain_text = false;  // no options: the text format as pg_dump writes it
    std::u16string_view data; // the data lines, without the "\." line
    // A line follows the statement's: its data (or the "\." line alone). A
    // COPY without one came without its data, which the server would wait
    // for.
    bool data_follows = false;
};

// A statement "COPY target FROM STDIN [options];" followed by its data lines,
// as the splitter gives it; nothing for any other statement.
std::optional<SPgCopyFromStdin> ReadCopyFromStdin(std::u16string_view statement);

struct SPgInsertBatch {
    CString sql;
    int rows = 0;
};

// INSERT statements that load the rows of plain-text COPY data, each with
// as many rows as fit about `batch_chars` characters. `overriding` adds
// OVERRIDING SYSTEM VALUE, so that identity columns take the values as COPY
// gives them.
std::vector<SPgInsertBatch> CopyDataAsInserts(const SPgCopyFromStdin& copy, bool overriding, std::size_t batch_chars);

// About this many characters of INSERT text per statement: a table of a
// few thousand rows loads whole in one, as COPY would load it.
inline constexpr std::size_t kCopyBatchChars = 4 * 1024 * 1024;

// Why a backslash command is not followed here: a "\connect" that leaves the
// session (PsqlConnectStopReason) or a line that decides what runs
// (PsqlControlStopReason); empty for every other line.
CString PsqlRefusal(std::u16string_view statement, const CString& session_database, const CString& session_user);

// Runs a backslash command as this program can: a "\connect" that stays
// on the session (see PsqlConnectStopReason) and every command that changes
// nothing about what runs are passed over with a line in the messages; true.
// A "\connect" elsewhere and a line that decides what runs
// (PsqlControlStopReason) are refused, false with the reason.
bool RunPsqlCommand(CDbCommand& command, std::u16string_view statement, const CString& session_database,
                    const CString& session_user);
