#pragma once
// The GUI's wait for a synchronous connection request (server_wait.h): the
// window keeps painting and running queued calls, so a worker's prompt,
// which runs its dialog on the window thread, is answered while the window
// thread waits; it shows that it waits, drops the input given to it
// meanwhile, and takes Esc and Stop. A stop cancels the request on the
// server; one the server does not end in time is given up, and the sender
// goes on (KConnectionHandler::PostRequest says how). A connect has nothing
// to cancel: a stop gives it up at once, and it is waited for no longer than
// the login timeout and its grace, since a client that ignores the timeout
// on a silent server would else hold the window (a session restored at
// start-up, a connect from the command line, a reconnect) for good.

#include "dbaccess/handler/connection_requests.h"
#include "dbaccess/handler/request_wait.h"

class KQtSyncRequestWait : public ISyncRequestWait {
public:
    void WaitForRequest(const KRequestCompletion& completion, int request_code) override;
};
