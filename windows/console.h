#pragma once
// KConsole: runs one program as a hidden child process and hands every line
// it writes to an owner window. The bulk-copy commands of the query window
// run through it.
//
// The program is started with posix_spawnp, never through a shell, in a
// process group of its own, with its standard input, output and error on
// pipes (standard input on a socket, so that writing to a child that has
// already gone cannot raise SIGPIPE). The parent closes the child's ends at
// once after the spawn. Three threads serve one run: a reader for standard
// output, one for standard error, and a watcher that waits for the end of
// the process.
//
// A line ends at a line feed (not part of it), or when 1024 bytes are
// collected, so a longer line continues as the next one. Bytes are decoded
// as UTF-8; a multibyte character that the 1024-byte cut would split is
// carried whole into the next piece. Bytes after the last line feed are
// delivered as a line when the pipe ends.
//
// Lines reach the owner as queued messages through its message target
// (WM_CONSOLE_OUTPUT, wParam kConsoleOutputLine or kConsoleErrorLine, lParam
// the console): the text waits in the console's own queue, and the owner
// takes it with TakeLine when the message arrives. Once all lines are posted
// the watcher posts kConsoleEnd with the console. A window that is gone
// drops the messages; the lines stay with the console and go with it.
//
// Stop signals the process group (SIGTERM, then SIGKILL after a grace
// period), wakes the threads and joins every one of them: no thread outlives
// the console. A class deriving from KConsole must call Stop in its own
// destructor, because the threads call its virtual functions.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/message_target.h"

// Bytes after which a line without line feed is handed on.
inline constexpr int kConsoleLineBytes = 1024;

// What a child process is started with. `arguments[0]` is the program,
// found through PATH when it has no '/'. `environment` adds or replaces
// "NAME=value" entries of the parent's environment. `standard_input` is
// written to the child's standard input, which is then closed.
struct SConsoleCommand {
    std::vector<CString> arguments;
    std::vector<CString> environment;
    std::string standard_input;
    // The command line as the user may see it (no password).
    CString display;
};

// Splits a command template into arguments: blanks (space, tab, CR, LF)
// separate them, double quotes group (and are dropped), and "" inside quotes
// stands for one quote. An unclosed quote runs to the end.
std::vector<CString> SplitCommandLine(const CString& text);

// Starts the program with the three descriptors as its standard input,
// output and error, in a new process group, closing every other descriptor
// in the child. Returns the process id, or -1 with errno set when the
// program could not be started.
pid_t CreateConsoleProcess(const SConsoleCommand& command, int standard_input, int standard_output, int standard_error);

// The UTF-8 bytes of one piece of a line: the length of `bytes` to deliver
// now, leaving out a multibyte sequence cut off at the end (which starts
// the next piece). A buffer of only an incomplete sequence is delivered
// whole.
std::size_t CompleteUtf8Length(const std::string& bytes);

class KConsole {
public:
    KConsole();
    // Stops.
    virtual ~KConsole();
    KConsole(const KConsole&) = delete;
    KConsole& operator=(const KConsole&) = delete;

    // Starts the command with `owner` receiving its lines. False when it
    // did not start: one error line "Unable to start <display>" (with the
    // reason) was handed to the owner and no thread runs. A console runs
    // one command in its life; a second Start is refused (false, no line).
    bool Start(const SConsoleCommand& command, HWND owner);
    // Ends the run (see above); safe to call twice and without a run.
    void Stop();
    // The child has been started and has not ended yet.
    bool IsRunning() const;
    // The child's process id; -1 before a start.
    pid_t GetProcessId() const {
        return m_pid;
    }
    // The child's exit status as waitpid reported it; -1 while it runs.
    int GetExitStatus() const {
        return m_exit_status.load(std::memory_order_acquire);
    }
    // Takes the oldest line not taken yet; false when none waits.
    bool TakeLine(CString& text, WPARAM& kind);

protected:
    // After a successful start (window thread). Nothing by default.
    virtual void OnStarted(const CString& display);
    // A line of the child, on a reader thread; also the start error on the
    // caller's thread. Default: queued and posted to the owner.
    virtual void OnOutputLine(const CString& text, WPARAM kind);
    // On the watcher thread after the child ended and both readers handed
    // over their last line; not after Stop. Default: kConsoleEnd posted to
    // the owner, which is then forgotten.
    virtual void OnFinished();

private:
    struct SLine {
        CString text;
        WPARAM kind;
    };

    void ReadPipeLines(int fd, WPARAM kind);
    void WatchProcess();
    void DeliverBytes(std::string& pending, WPARAM kind, bool all);
    void ReaderEnded();
    void CloseDescriptors();

    pid_t m_pid = -1;
    std::atomic<int> m_exit_status{-1};
    std::atomic<bool> m_stopping{false};
    bool m_started = false;
    int m_stdout_fd = -1;
    int m_stderr_fd = -1;
    int m_wake_fd = -1; // an eventfd: readable once Stop wants the threads out
    int m_pid_fd = -1;
    std::thread m_stdout_reader;
    std::thread m_stderr_reader;
    std::thread m_watcher;

    mutable std::mutex m_mutex; // guards what follows
    std::condition_variable m_changed;
    HWND m_owner;
    std::deque<SLine> m_lines;
    int m_readers_running = 0;
    bool m_exited = false;
};
