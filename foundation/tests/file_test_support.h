#pragma once
// Fixtures of the file tests: the shared temporary folder and byte helpers,
// and a log listener that keeps what it hears.

#include <string>
#include <vector>

#include "foundation/log.h"
#include "tests/support/temp_folder.h"

// Collects every log event while it lives.
class SLogRecorder : public IDelegator<LOG_EVENT> {
public:
    SLogRecorder() {
        KLog::AddListener(this);
    }
    ~SLogRecorder() override {
        KLog::RemoveListener(this);
    }
    bool Invoke(const LOG_EVENT& event) override {
        events.push_back({event.level, std::u16string(event.text.View())});
        return true;
    }
    struct SEvent {
        int level;
        std::u16string text;
    };
    std::vector<SEvent> events;
};
