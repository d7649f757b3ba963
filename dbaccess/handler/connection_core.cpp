#include "dbaccess/handler/connection_core.h"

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

CString ConnectServerName(const CString& server) {
    const int open = server.Find(u'(');
    if (open < 1) {
        return server;
    }
    const int close = server.Find(u')', open + 1);
    if (close < 0) {
        return server;
    }
    return server.Mid(open + 1, close - open - 1);
}

CString PlanTableSetting(DBMS_TYPE dbms_type) {
    if (dbms_type == DBMS_TERADATA) {
        return ReadOptionString(FindDbmsInfo(dbms_type).key, u"QCD");
    }
    if (dbms_type == DBMS_ORACLE) {
        return ReadOptionString(FindDbmsInfo(dbms_type).key, u"PlanTable");
    }
    return CString();
}
