#pragma once
// The GUI's wait for a synchronous connection request: a local event loop
// taking no user input (local_event_wait.h), so a worker's prompt, which runs
// its dialog on the window thread, is answered while the window thread
// waits. Header-only because the request types belong to dbaccess/handler,
// which sits above this layer: the code that installs it links both.

#include "dbaccess/handler/request_wait.h"
#include "platform/core/win_types.h"
#include "platform/gui/local_event_wait.h"

class KQtSyncRequestWait : public ISyncRequestWait {
public:
    void WaitForRequest(const KRequestCompletion& completion, int /*request_code*/) override {
        WaitInLocalEventLoop([&completion] { return completion.IsDone(); },
                             [&completion] { completion.Wait(INFINITE); });
    }
};
