#pragma once
// KLog: how code on any thread writes to the application log. A message is a
// scoped object: made with a level, fed text and numbers with <<, and
// delivered as one LOG_EVENT to every listener when it goes out of scope:
//
//   KLog(2) << u"Failed to open file: " << path << u" with error: " << error.GetText();
//
// One process-wide lock (recursive) is held for the whole life of a message,
// so messages from several threads follow one another whole, and listeners
// run on the logging thread under that lock. While nobody listens a message
// takes no lock and composes nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/date_time.h"
#include "foundation/delegate.h"
#include "foundation/fixed_string.h"
#include "platform/core/c_string.h"

// Levels of a log message; the log pane colours rows by them.
inline constexpr int kLogInformation = 0;
inline constexpr int kLogSuccess = 1;
inline constexpr int kLogWarning = 2;
inline constexpr int kLogError = 3;

// What a listener receives: built on the logging thread's stack at delivery
// and destroyed after it, so a listener copies what it keeps.
struct LOG_EVENT {
    std::int32_t level = kLogInformation;
    SDateTime time; // local time when the text was delivered
    CString text;
};

class KLog {
public:
    // Capacity of the pending message shared by all messages; a message that
    // outgrows it is delivered in several events, split between pieces.
    static constexpr int kPendingCapacity = 1024;

    explicit KLog(int level);
    KLog(const KLog&) = delete;
    KLog& operator=(const KLog&) = delete;
    // Delivers what is pending and releases the lock, when this message took
    // it. Never throws: a listener's exception is swallowed here.
    virtual ~KLog();

    KLog& operator<<(const char16_t* text); // null appends nothing
    KLog& operator<<(const CString& text);
    template <int N> KLog& operator<<(const KFixedString<N>& text) {
        Append(text.GetText(), text.GetLength());
        return *this;
    }
    KLog& operator<<(int value);
    // Eight upper-case hexadecimal digits, more when the address needs them.
    KLog& operator<<(const void* pointer);

    // Adds `length` characters of the text (a negative length measures up to
    // the NUL). While the message fits in the pending buffer it stays one
    // event; otherwise what is pending is delivered first, and a piece that
    // could never fit is delivered as an event of its own.
    void Append(const char16_t* text, int length);
    // Delivers the pending message, if any, as one event.
    void Flush();

    int GetLevel() const {
        return m_level;
    }

    // Links a listener at the head of the process-wide chain; listeners are
    // called oldest first. A listener already linked to a chain is ignored.
    // A listener must not log (its message would be dropped) and must be
    // removed before it is destroyed.
    static void AddListener(IDelegator<LOG_EVENT>* listener);
    // Unlinks a listener; nothing when it is not in the chain.
    static void RemoveListener(IDelegator<LOG_EVENT>* listener);
    static bool HasListeners();

private:
    void Deliver(const char16_t* text, int length);

    std::int32_t m_level;
    // This message took the lock; only then does it touch the pending
    // buffer or release the lock, whatever happens to the listeners meanwhile.
    bool m_locked = false;
    // The pending text of an outer message of the same thread, put aside
    // while this nested one is composed and restored when it ends.
    std::unique_ptr<KFixedString<kPendingCapacity>> m_outer_pending;
};

// One line of the application log file: the time as "yyyy-MM-dd HH:mm:ss"
// with a six-digit fraction of the second, ": ", the text and CR LF.
CString FormatLogFileLine(const LOG_EVENT& event);

// Appends the bytes to the log file at `path` (a native path). The file is
// created readable and writable by its owner only (0600), and a file found
// open to group or others is closed to them before anything is written: the
// log holds server names, users and statements. False, writing nothing, when
// the file cannot be opened, is a symbolic link or belongs to another user;
// false after a failed write.
bool AppendToLogFile(const std::string& path, std::string_view bytes);
