#include "foundation/last_error.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/core/text_convert.h"

namespace {

constexpr int kMessageBytes = 256;

// strerror_r comes in two shapes: the GNU one returns the text (which may or
// may not be in the buffer), the POSIX one returns 0 and fills the buffer.
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char* /*buffer*/) {
    return result;
}
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;
}

} // namespace

void KLastError::Capture() {
    Capture(static_cast<DWORD>(errno));
}

void KLastError::Capture(DWORD error_code) {
    text.Truncate(0);
    code = error_code;
    if (code == 0) {
        return;
    }
    char buffer[kMessageBytes] = {};
    const char* message = ErrorTextOf(strerror_r(static_cast<int>(code), buffer, sizeof(buffer)), buffer);
    if (!message) {
        return;
    }
    const std::string_view bytes(message, strnlen(message, kMessageBytes - 1));
    char16_t units[kMessageBytes];
    const std::size_t count = Utf8ToUtf16(bytes, units);
    text.AppendText(units, static_cast<int>(count));
    text.StripLineBreaks();
}
