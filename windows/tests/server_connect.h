#pragma once
// Connects a handler, with its worker, to one of the throw-away servers the
// tests start (tests/support/server_env.h).

#include <string>

#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "platform/core/text_convert.h"
#include "tests/support/server_env.h"

inline bool ConnectToTestServer(KConnectionHandler& handler, DBMS_TYPE dbms_type, const SServerEnv& env,
                                bool production = false) {
    const std::u16string server = Utf8ToUtf16(env.host + ":" + std::to_string(env.port));
    return handler.Connect(dbms_type, server.c_str(), Utf8ToUtf16(env.database).c_str(), Utf8ToUtf16(env.user).c_str(),
                           Utf8ToUtf16(env.password).c_str(), u"", true, production);
}
