#pragma once
// The GUI's wait for a synchronous connection request: a local event loop
// taking no user input (local_event_wait.h), so a worker's prompt, which runs
// its dialog on the window thread, is answered while the window thread
// waits. A connect is waited for no longer than the login timeout and its
// grace: a client that ignores the timeout on a silent server would else hold
// the window (a session restored at start-up, a reconnect) for good. Header-only
// because the request types belong to dbaccess/handler, which sits above this
// layer: the code that installs it links both.

#include <chrono>

#include "dbaccess/handler/connection_requests.h"
#include "dbaccess/handler/request_wait.h"
#include "foundation/settings.h"
#include "platform/core/win_types.h"
#include "platform/gui/local_event_wait.h"

class KQtSyncRequestWait : public ISyncRequestWait {
public:
    void WaitForRequest(const KRequestCompletion& completion, int request_code) override {
        if (request_code != DBREQ_CONNECT) {
            WaitInLocalEventLoop([&completion] { return completion.IsDone(); },
                                 [&completion] { completion.Wait(INFINITE); });
            return;
        }
        const std::chrono::milliseconds bound =
            std::chrono::seconds(ReadSetting(kServersLoginTimeout)) + kLoginTimeoutGrace;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        WaitInLocalEventLoop(
            [&completion, deadline] { return completion.IsDone() || std::chrono::steady_clock::now() >= deadline; },
            [&completion, bound] { completion.Wait(static_cast<DWORD>(bound.count())); });
    }
};
