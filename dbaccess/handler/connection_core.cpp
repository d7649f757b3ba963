/*
 * Handles what the threads of one connection do to each other: posting completions to the owner
 * window, and running the command's Cancel on a separate thread. One mutex orders posting against
 * abandoning; another guards the request numbers through which StartCancel leaves a later cancel
 * to a RunCancel already at work. Two helpers derive a server name and a plan table setting.
 */
#include "dbaccess/handler/connection_core.h"

#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>

#include "foundation/log.h"
#include "foundation/settings.h"
#include "platform/core/window_messages.h"

void SConnectionCore::PostCompletion() {
    // Under the lock, so that once Abandon returns no message can follow:
    // the handler named in lParam may be gone by then.
    std::lock_guard lock(owner_mutex);
    if (abandoned || !owner_window) {
        return;
    }
    PostMessage(owner_window, WM_DB_REQUEST_DONE, 0, handler_id);
}

void SConnectionCore::Abandon() {
    std::lock_guard lock(owner_mutex);
    abandoned = true;
}

HWND SConnectionCore::GetOwnerWindow() const {
    std::lock_guard lock(owner_mutex);
    return owner_window;
}

void SConnectionCore::SetOwnerWindow(HWND window) {
    std::lock_guard lock(owner_mutex);
    owner_window = std::move(window);
}

namespace {

void RunCancel(std::shared_ptr<SConnectionCore> core, std::uint64_t request_number) {
    pthread_setname_np(pthread_self(), kCancelThreadName);
    for (;;) {
        // A request that has ended by now needs no cancel, and the next
        // request must not receive the one meant for it.
        if (core->completions.GetCompleted() < request_number) {
            core->command->Cancel();
        }
        // Taken only after Cancel has returned, so StartCancel never waits behind the client
        // library.
        std::lock_guard lock(core->cancel_mutex);
        // If 7 was asked for while the cancel for 5 was running, the loop goes round again with 7;
        // 0 ends the thread.
        request_number = std::exchange(core->cancel_next_request, 0);
        core->cancel_request = request_number;
        if (request_number == 0) {
            // Cleared under the lock that found no follow-up, so StartCancel either leaves its
            // number in time or sees the flag clear and starts a new thread.
            core->cancel_in_command.store(false, std::memory_order_release);
            core->cancel_done.Set();
            return;
        }
    }
}

} // namespace

void StartCancel(const std::shared_ptr<SConnectionCore>& core, std::uint64_t request_number) {
    if (core->command == nullptr) {
        return;
    }
    std::lock_guard lock(core->cancel_mutex);
    if (core->cancel_in_command.load(std::memory_order_acquire)) {
        // A repeat for the same request is dropped, as its cancel is already under way.
        if (request_number > core->cancel_request) {
            core->cancel_next_request = request_number;
        }
        return;
    }
    core->cancel_in_command.store(true, std::memory_order_release);
    core->cancel_request = request_number;
    core->cancel_done.Reset();
    try {
        std::thread(&RunCancel, core, request_number).detach();
    } catch (const std::system_error&) {
        KLog(kLogError) << u"Unable to start a thread to cancel the request on " << core->server;
        // No thread will reset this state, and left set it would make later cancels queue for
        // nobody.
        core->cancel_in_command.store(false, std::memory_order_release);
        core->cancel_request = 0;
        core->cancel_done.Set();
    }
}

CString ConnectServerName(const CString& server) {
    const int open = server.Find(u'(');
    if (open < 1) {
        return server;
    }
    const int close = server.Find(u')', open + 1);
    if (close < 0) {
        return server;
    }
    // For "prod (db1)", open is 5 and close is 9, so three characters from 6 give "db1".
    return server.Mid(open + 1, close - open - 1);
}

CString PlanTableSetting(DBMS_TYPE dbms_type) {
    if (dbms_type == DBMS_TERADATA) {
        return ReadSetting(ForDbms(kDbmsQcd, FindDbmsInfo(dbms_type).key));
    }
    if (dbms_type == DBMS_ORACLE) {
        return ReadSetting(ForDbms(kDbmsPlanTable, FindDbmsInfo(dbms_type).key));
    }
    return CString();
}
