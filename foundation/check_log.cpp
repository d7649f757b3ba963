#include "foundation/check_log.h"

#include <cstdio>
#include <string>

#include "foundation/log.h"
#include "platform/core/check.h"
#include "platform/core/text_convert.h"

namespace {

void LogBreach(const char* text) {
    // Also stderr: a breach before the log has its listener is not lost.
    std::fprintf(stderr, "%s\n", text);
    const std::u16string wide = Utf8ToUtf16(text);
    KLog(kLogError).Append(wide.c_str(), static_cast<int>(wide.size()));
}

} // namespace

void RecoverChecksIntoLog() {
    SetCheckBreachSink(LogBreach);
    SetCheckBreachMode(ECheckBreachMode::Recover);
}
