#include "windows/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"

extern char** environ;

namespace {

// How long a child may take to end on SIGTERM before it is killed.
constexpr auto kStopGrace = std::chrono::milliseconds(2000);
// How long the end notice waits for the readers after the child ended.
constexpr auto kReaderGrace = std::chrono::milliseconds(2000);
// Bytes a reader takes from its pipe at a time.
constexpr std::size_t kReadBlock = 4096;

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The environment of the child: the parent's, with the command's entries
// added or put in place of those of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<CString>& extra) {
    std::map<std::string, std::string> entries;
    std::vector<std::string> order;
    auto put = [&](const std::string& entry) {
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        if (entries.find(name) == entries.end()) {
            order.push_back(name);
        }
        entries[name] = entry;
    };
    for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
        put(*item);
    }
    for (const CString& entry : extra) {
        put(Utf16ToUtf8(entry.View()));
    }
    std::vector<std::string> out;
    out.reserve(order.size());
    for (const std::string& name : order) {
        out.push_back(entries[name]);
    }
    return out;
}

// Writes all of `bytes` to the socket; a child that has gone or does not
// read is no fault of ours, so errors only end the writing.
void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

std::vector<CString> SplitCommandLine(const CString& text) {
    std::vector<CString> arguments;
    const std::u16string_view view = text.View();
    std::size_t pos = 0;
    while (pos < view.size()) {
        while (pos < view.size() && IsBlank(view[pos])) {
            ++pos;
        }
        if (pos == view.size()) {
            break;
        }
        CString argument;
        bool quoted = false;
        for (; pos < view.size(); ++pos) {
            const char16_t ch = view[pos];
            if (ch == u'"') {
                if (quoted && pos + 1 < view.size() && view[pos + 1] == u'"') {
                    argument.AppendChar(u'"');
                    ++pos;
                } else {
                    quoted = !quoted;
                }
                continue;
            }
            if (!quoted && IsBlank(ch)) {
                break;
            }
            argument.AppendChar(ch);
        }
        arguments.push_back(argument);
    }
    return arguments;
}

pid_t CreateConsoleProcess(const SConsoleCommand& command, int standard_input, int standard_output,
                           int standard_error) {
    if (command.arguments.empty() || command.arguments.front().IsEmpty()) {
        errno = ENOENT;
        return -1;
    }
    std::vector<std::string> argument_bytes;
    argument_bytes.reserve(command.arguments.size());
    for (const CString& argument : command.arguments) {
        argument_bytes.push_back(Utf16ToUtf8(argument.View()));
    }
    std::vector<char*> argv;
    for (std::string& argument : argument_bytes) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment(command.environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, standard_input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, standard_output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, standard_error, STDERR_FILENO);
    // Descriptors the program opened without close-on-exec (client
    // libraries, the display connection) stay out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A group of its own, so that Stop reaches whatever the program starts.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigmask(&attributes, &no_mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

std::size_t CompleteUtf8Length(const std::string& bytes) {
    const std::size_t size = bytes.size();
    // Look back over at most three continuation bytes for the lead byte of
    // the last sequence.
    std::size_t back = 0;
    while (back < 3 && back < size && (static_cast<unsigned char>(bytes[size - 1 - back]) & 0xC0) == 0x80) {
        ++back;
    }
    if (back == size) {
        return size; // continuation bytes only: nothing to wait for
    }
    const unsigned char lead = static_cast<unsigned char>(bytes[size - 1 - back]);
    std::size_t needed = 1;
    if ((lead & 0xE0) == 0xC0) {
        needed = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        needed = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        needed = 4;
    }
    const std::size_t have = back + 1;
    if (have >= needed || needed == 1) {
        return size;
    }
    const std::size_t cut = size - have;
    return cut == 0 ? size : cut;
}

KConsole::KConsole() = default;

KConsole::~KConsole() {
    Stop();
}

bool KConsole::Start(const SConsoleCommand& command, HWND owner) {
    if (m_started) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_owner = owner;
    }
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    bool made = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) == 0;
    made = made && ::pipe2(output, O_CLOEXEC) == 0;
    made = made && ::pipe2(error, O_CLOEXEC) == 0;
    const pid_t pid = made ? CreateConsoleProcess(command, input[0], output[1], error[1]) : -1;
    const int reason = errno;
    // The child has its own copies now; the parent's copies of the child's
    // ends would keep the pipes open after the child ended.
    CloseFd(input[0]);
    CloseFd(output[1]);
    CloseFd(error[1]);
    if (pid < 0) {
        CloseFd(input[1]);
        CloseFd(output[0]);
        CloseFd(error[0]);
        CString text;
        text.Format(u"Unable to start %s (%s)", command.display.GetString(),
                    Utf8ToUtf16(std::strerror(reason)).c_str());
        OnOutputLine(text, kConsoleErrorLine);
        return false;
    }
    m_started = true;
    m_pid = pid;
    m_pid_fd = OpenPidFd(pid);
    m_stdout_fd = output[0];
    m_stderr_fd = error[0];
    m_wake_fd = ::eventfd(0, EFD_CLOEXEC);
    WriteAll(input[1], command.standard_input);
    CloseFd(input[1]);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readers_running = 2;
    }
    m_stdout_reader = std::thread([this] { ReadPipeLines(m_stdout_fd, kConsoleOutputLine); });
    m_stderr_reader = std::thread([this] { ReadPipeLines(m_stderr_fd, kConsoleErrorLine); });
    m_watcher = std::thread([this] { WatchProcess(); });
    OnStarted(command.display);
    return true;
}

bool KConsole::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started && !m_exited;
}

void KConsole::Stop() {
    if (!m_started) {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stopping.store(true, std::memory_order_release);
        m_changed.notify_all();
        if (!m_exited) {
            ::kill(-m_pid, SIGTERM);
            if (!m_changed.wait_for(lock, kStopGrace, [this] { return m_exited; })) {
                ::kill(-m_pid, SIGKILL);
            }
        }
    }
    if (m_wake_fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake_fd, &one, sizeof one);
    }
    for (std::thread* thread : {&m_stdout_reader, &m_stderr_reader, &m_watcher}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
    CloseDescriptors();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_owner = HWND();
    m_started = false;
}

void KConsole::CloseDescriptors() {
    CloseFd(m_stdout_fd);
    CloseFd(m_stderr_fd);
    CloseFd(m_wake_fd);
    CloseFd(m_pid_fd);
}

bool KConsole::TakeLine(CString& text, WPARAM& kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lines.empty()) {
        return false;
    }
    text = std::move(m_lines.front().text);
    kind = m_lines.front().kind;
    m_lines.pop_front();
    return true;
}

void KConsole::OnStarted(const CString& /*display*/) {
}

void KConsole::OnOutputLine(const CString& text, WPARAM kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_owner) {
        return;
    }
    m_lines.push_back(SLine{text, kind});
    if (!PostMessage(m_owner, WM_CONSOLE_OUTPUT, kind, reinterpret_cast<LPARAM>(this))) {
        // The window is gone: nobody will take the lines.
        m_owner = HWND();
        m_lines.clear();
    }
}

void KConsole::OnFinished() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_owner) {
        PostMessage(m_owner, WM_CONSOLE_OUTPUT, kConsoleEnd, reinterpret_cast<LPARAM>(this));
    }
    m_owner = HWND();
}

void KConsole::DeliverBytes(std::string& pending, WPARAM kind, bool all) {
    while (!pending.empty()) {
        std::size_t take = 0;
        const std::size_t feed = pending.find('\n');
        if (feed != std::string::npos && feed <= static_cast<std::size_t>(kConsoleLineBytes)) {
            OnOutputLine(CString(Utf8ToUtf16(std::string_view(pending).substr(0, feed))), kind);
            pending.erase(0, feed + 1);
            continue;
        }
        if (pending.size() >= static_cast<std::size_t>(kConsoleLineBytes)) {
            const std::string piece = pending.substr(0, kConsoleLineBytes);
            take = CompleteUtf8Length(piece);
        } else if (all) {
            take = pending.size();
        } else {
            return; // wait for the rest of the line
        }
        OnOutputLine(CString(Utf8ToUtf16(std::string_view(pending).substr(0, take))), kind);
        pending.erase(0, take);
    }
}

void KConsole::ReadPipeLines(int fd, WPARAM kind) {
    std::string pending;
    char block[kReadBlock];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake_fd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) {
            break; // stopped: what is still unread is dropped
        }
        const ssize_t count = ::read(fd, block, sizeof block);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            DeliverBytes(pending, kind, /*all=*/true);
            break;
        }
        pending.append(block, static_cast<std::size_t>(count));
        DeliverBytes(pending, kind, /*all=*/false);
    }
    ReaderEnded();
}

void KConsole::ReaderEnded() {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_readers_running;
    m_changed.notify_all();
}

void KConsole::WatchProcess() {
    // Wait for the end of the process or for Stop.
    bool woken = false;
    for (;;) {
        if (m_pid_fd >= 0) {
            pollfd fds[2] = {{m_pid_fd, POLLIN, 0}, {m_wake_fd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            woken = ready < 0 || (fds[1].revents & POLLIN) != 0;
            if (woken || (fds[0].revents & POLLIN) != 0) {
                break;
            }
            continue;
        }
        // Without a process descriptor: look now and then.
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exit_status.store(status, std::memory_order_release);
            break;
        }
        pollfd wake = {m_wake_fd, POLLIN, 0};
        if (::poll(&wake, 1, 50) > 0) {
            woken = true;
            break;
        }
    }
    if (m_exit_status.load(std::memory_order_acquire) == -1) {
        // Stop has signalled the group by the time it wakes us, so the child
        // ends; this reaps it.
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_exit_status.store(status, std::memory_order_release);
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_exited = true;
        m_changed.notify_all();
        // The end notice comes after the last lines. A program that left a
        // descendant holding its output open does not keep the notice back
        // for long: the owner's Stop then ends the readers.
        m_changed.wait_for(lock, kReaderGrace,
                           [this] { return m_readers_running == 0 || m_stopping.load(std::memory_order_acquire); });
    }
    if (!woken && !m_stopping.load(std::memory_order_acquire)) {
        OnFinished();
    }
}
