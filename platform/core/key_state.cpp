#include "platform/core/key_state.h"

#include <atomic>

#include "platform/core/check.h"

namespace {

// Read from worker threads too (a log record or an event made off the window
// thread), so the pointer is published atomically.
std::atomic<KeyStateProvider> g_key_state_provider{nullptr};

} // namespace

void SetKeyStateProvider(KeyStateProvider provider) {
    g_key_state_provider.store(provider, std::memory_order_release);
}

bool IsKeyDown(int virtual_key) {
    const KeyStateProvider provider = g_key_state_provider.load(std::memory_order_acquire);
    if (!TW_CHECK_OR_RECOVER(provider != nullptr, "no key state provider installed: the program installs one at "
                                                  "start-up (InstallQtKeyStateProvider), a test its own "
                                                  "(SetKeyStateProvider)")) {
        return false;
    }
    return provider(virtual_key);
}
