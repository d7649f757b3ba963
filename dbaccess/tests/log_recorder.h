#pragma once
// Records what the code under test logs, for as long as it lives.

#include <mutex>
#include <string>
#include <vector>

#include "foundation/delegate.h"
#include "foundation/log.h"

class SLogRecorder {
public:
    struct SEntry {
        int level;
        std::u16string text;
    };

    SLogRecorder() : m_delegator(this, &SLogRecorder::OnLogEvent) {
        KLog::AddListener(&m_delegator);
    }
    ~SLogRecorder() {
        KLog::RemoveListener(&m_delegator);
    }
    SLogRecorder(const SLogRecorder&) = delete;
    SLogRecorder& operator=(const SLogRecorder&) = delete;

    std::vector<SEntry> Entries() const {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // The level of the first entry that begins with the prefix; -1 when none.
    int LevelOf(std::u16string_view prefix) const {
        std::lock_guard lock(m_mutex);
        for (const SEntry& entry : m_entries) {
            if (std::u16string_view(entry.text).starts_with(prefix)) {
                return entry.level;
            }
        }
        return -1;
    }

private:
    bool OnLogEvent(const LOG_EVENT& event) {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(SEntry{event.level, std::u16string(event.text.View())});
        return true;
    }

    mutable std::mutex m_mutex;
    std::vector<SEntry> m_entries;
    KDelegator<SLogRecorder, LOG_EVENT> m_delegator;
};
