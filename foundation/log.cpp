#include "foundation/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#include "platform/core/system_time.h"
#include "platform/core/text_case.h"

// The process-wide state of the log: the lock, the listener chain and the one
// pending message that every message composes into. Only the holder of the
// lock touches the chain or the pending text.
//
// The fast path is a single atomic flag, mirrored from the chain under the
// lock: a message that finds it clear takes nothing and composes nothing.
// Whether a message took the lock is remembered in the message itself, so a
// listener added or removed while a message is under way never makes that
// message release a lock it does not hold, or leave one it took.
//
// The lock is recursive, so a message on a thread that is already composing
// one does not deadlock. Such a nested message (a function called inside a
// << chain that logs too) sets the outer message's text aside and puts it
// back when it ends, so the outer message stays whole. A message made while
// this thread is delivering to the listeners is dropped: a listener that
// logged would otherwise feed itself without end.

namespace {

struct SLogState {
    std::recursive_mutex lock;
    KDelegate<LOG_EVENT> listeners;
    KFixedString<KLog::kPendingCapacity> pending;
};

// Made on first use and never destroyed, so the lock exists for messages
// written while static objects are being torn down at exit.
SLogState& LogState() {
    static SLogState* const state = new SLogState;
    return *state;
}

constinit std::atomic<bool> g_has_listeners{false};

// Messages this thread holds the lock for, and whether it is inside a
// delivery to the listeners.
thread_local int t_message_depth = 0;
thread_local bool t_delivering = false;

// The longest text that still joins the pending message: one unit of the
// buffer stays free, as the message was always cut before it filled up.
constexpr int kPendingLimit = KLog::kPendingCapacity - 1;

class DeliveringScope {
public:
    DeliveringScope() {
        t_delivering = true;
    }
    DeliveringScope(const DeliveringScope&) = delete;
    DeliveringScope& operator=(const DeliveringScope&) = delete;
    ~DeliveringScope() {
        t_delivering = false;
    }
};

} // namespace

KLog::KLog(int level) : m_level(level) {
    if (!g_has_listeners.load(std::memory_order_acquire) || t_delivering) {
        return;
    }
    SLogState& state = LogState();
    state.lock.lock();
    if (t_message_depth > 0) {
        m_outer_pending.reset(new (std::nothrow) KFixedString<kPendingCapacity>(state.pending));
        if (!m_outer_pending) {
            state.lock.unlock(); // no room to keep the outer text whole: this message is dropped
            return;
        }
    }
    m_locked = true;
    ++t_message_depth;
    state.pending.Truncate(0);
}

KLog::~KLog() {
    if (!m_locked) {
        return;
    }
    SLogState& state = LogState();
    try {
        Flush();
    } catch (...) {
        // A failing listener must not take the logging thread down with it.
    }
    if (m_outer_pending) {
        state.pending = *m_outer_pending;
    } else {
        state.pending.Truncate(0);
    }
    --t_message_depth;
    state.lock.unlock();
}

KLog& KLog::operator<<(const char16_t* text) {
    if (m_locked) {
        Append(text, -1);
    }
    return *this;
}

KLog& KLog::operator<<(const CString& text) {
    if (m_locked) {
        Append(text.GetString(), text.GetLength());
    }
    return *this;
}

KLog& KLog::operator<<(int value) {
    if (m_locked) {
        KFixedString<64> digits;
        digits.AppendInt(value);
        Append(digits.GetText(), digits.GetLength());
    }
    return *this;
}

KLog& KLog::operator<<(const void* pointer) {
    if (!m_locked) {
        return *this;
    }
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    constexpr int kMinDigits = 8;
    const auto value = reinterpret_cast<std::uintptr_t>(pointer);
    int digits = kMinDigits;
    while (digits < static_cast<int>(sizeof(value) * 2) && (value >> (digits * 4)) != 0) {
        ++digits;
    }
    KFixedString<64> text;
    for (int digit = digits - 1; digit >= 0; --digit) {
        text.AppendChar(kDigits[(value >> (digit * 4)) & 0xF]);
    }
    Append(text.GetText(), text.GetLength());
    return *this;
}

void KLog::Append(const char16_t* text, int length) {
    if (!m_locked) {
        return;
    }
    if (!text) {
        return;
    }
    if (length < 0) {
        const std::size_t measured = TextLength(text);
        length = measured > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(measured);
    }
    auto& pending = LogState().pending;
    if (length < kPendingLimit - pending.GetLength()) {
        pending.AppendText(text, length);
        return;
    }
    Flush();
    if (length >= kPendingLimit) {
        Deliver(text, length);
        return;
    }
    pending.AppendText(text, length);
}

void KLog::Flush() {
    if (!m_locked) {
        return;
    }
    auto& pending = LogState().pending;
    if (pending.IsEmpty()) {
        return;
    }
    // Taken out of the buffer before delivery, so that a listener's exception
    // cannot make the same text go out twice.
    const KFixedString<kPendingCapacity> text = pending;
    pending.Truncate(0);
    Deliver(text.GetText(), text.GetLength());
}

void KLog::Deliver(const char16_t* text, int length) {
    SLogState& state = LogState();
    if (!state.listeners.HasSubscribers()) {
        return;
    }
    LOG_EVENT event;
    event.level = m_level;
    SYSTEMTIME now;
    GetLocalTime(&now);
    event.time.FromSystemTime(now);
    event.text = CString(text, length);
    DeliveringScope delivering;
    state.listeners.Fire(event);
}

void KLog::AddListener(IDelegator<LOG_EVENT>* listener) {
    SLogState& state = LogState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.listeners.Subscribe(listener)) {
        g_has_listeners.store(true, std::memory_order_release);
    }
}

void KLog::RemoveListener(IDelegator<LOG_EVENT>* listener) {
    SLogState& state = LogState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.listeners.Unsubscribe(listener);
    g_has_listeners.store(state.listeners.HasSubscribers(), std::memory_order_release);
}

bool KLog::HasListeners() {
    return g_has_listeners.load(std::memory_order_acquire);
}

CString FormatLogFileLine(const LOG_EVENT& event) {
    KFixedString<64> stamp;
    stamp.AppendDateTime(event.time, u"yyyy-MM-dd", u"HH:mm:ssf", 0);
    CString line(stamp.View());
    line += u": ";
    line += event.text;
    line += u"\r\n";
    return line;
}

bool AppendToLogFile(const std::string& path, std::string_view bytes) {
    constexpr mode_t kOwnerOnly = 0600;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kOwnerOnly);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool usable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
    if (usable && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        usable = ::fchmod(fd, status.st_mode & S_IRWXU) == 0;
    }
    std::size_t written = 0;
    while (usable && written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        usable = count > 0;
        written += usable ? static_cast<std::size_t>(count) : 0;
    }
    ::close(fd);
    return usable;
}
