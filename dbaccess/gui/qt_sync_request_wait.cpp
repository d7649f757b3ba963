/*
 * Turns a request's completion into the callbacks, time bound and texts that WaitForServer works
 * with. The request code and IsTypingLookup choose between three setups: a connect gets a bound
 * but no cancel, a typing lookup gets a shorter setup without texts, and other requests get no
 * bound here, with a cancel if the completion allows one.
 */
#include "dbaccess/gui/qt_sync_request_wait.h"

#include <chrono>

#include "dbaccess/handler/connection_requests.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "platform/core/win_types.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/server_wait.h"

void KQtSyncRequestWait::WaitForRequest(const KRequestCompletion& completion, int request_code) {
    SServerWait wait;
    // The lambdas hold the completion by reference, so they must not outlive this call.
    wait.is_done = [&completion] { return completion.IsDone(); };
    wait.wait_done = [&completion](int timeout_ms) { return completion.Wait(static_cast<DWORD>(timeout_ms)); };
    const bool connect = request_code == DBREQ_CONNECT;
    if (connect) {
        // A setting of 30 gives 30000 ms plus the grace.
        const std::chrono::milliseconds bound =
            std::chrono::seconds(ReadSetting(kServersLoginTimeout)) + kLoginTimeoutGrace;
        wait.bound_ms = static_cast<int>(bound.count());
        wait.stop_caption = ToQString(TranslateCaption(u"Cancel"));
        wait.waiting_text = ToQString(CString(LangText(u"ServerConnecting")));
    } else if (IsTypingLookup()) {
        // Given up, a lookup leaves the session busy until the server
        // answers; it is not cancelled, so that the answer still fills the
        // cache for the next lookup.
        wait.keeps_typing = true;
        wait.bound_ms = kTypingLookupBoundMs;
    } else {
        if (completion.CanCancel()) {
            wait.cancel = [&completion] { completion.RequestCancel(); };
        }
        wait.stop_caption = ToQString(TranslateCaption(u"Stop"));
        wait.waiting_text = ToQString(CString(LangText(u"ServerWaiting")));
        wait.stopping_text = ToQString(CString(LangText(u"ServerWaitStopping")));
    }
    WaitForServer(wait);
}
