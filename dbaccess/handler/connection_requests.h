#pragma once
// The requests a connection handler runs on its worker thread, and the
// numbers that go with them. A handler is idle (DBREQ_IDLE) or runs exactly
// one request.

#include "platform/core/tw_types.h"

inline constexpr int DBREQ_IDLE = 1000;
inline constexpr int DBREQ_SHUTDOWN = 1001;          // ends the worker (KConnectionHandler::Stop)
inline constexpr int DBREQ_EXECUTE_SCRIPTED = 1002;  // one statement of a script, through the dialect
inline constexpr int DBREQ_EXECUTE = 1003;           // one statement as it stands, with a fetch mode
inline constexpr int DBREQ_SET_DATABASE = 1004;      // waited for
inline constexpr int DBREQ_CONNECT = 1005;           // waited for
inline constexpr int DBREQ_DISCONNECT = 1006;        // nothing sends it
inline constexpr int DBREQ_NEXT_RESULT = 1007;       // the next result of the last statement
inline constexpr int DBREQ_BUILD_SCRIPT = 1008;      // the script of an object
inline constexpr int DBREQ_CATALOG_OPERATION = 1009; // a numbered catalog question
inline constexpr int DBREQ_SERVER_INFO = 1010;       // an entry of the server information menu
inline constexpr int DBREQ_LOAD_OBJECTS = 1011;      // the object cache of a database; waited for
inline constexpr int DBREQ_DESCRIBE_OBJECT = 1012;   // a completion signature; waited for
inline constexpr int DBREQ_INIT_SESSION = 1013;      // new session options; waited for
inline constexpr int DBREQ_UNUSED = 1014;            // nothing sends it; the worker does nothing
inline constexpr int DBREQ_CHANGE_PASSWORD = 1015;   // waited for
inline constexpr int DBREQ_FETCH_MORE = 1016;        // the next block of a streamed result
inline constexpr int DBREQ_LOAD_FOREIGN_KEYS = 1017; // the foreign keys a cache load left for later; waited for
inline constexpr int DBREQ_FORGET_OBJECT = 1018;     // a dropped object out of the object cache; waited for

// Fetch modes of KConnectionHandler::Execute besides the ordinary one.
inline constexpr int kFetchModeBlocks = 31; // the first block of kFetchBlockRows rows, the statement kept open
inline constexpr int kFetchModeNoRows = 32; // run only; no row is read and the statement is closed
inline constexpr int kFetchModeDefault = 0; // rows up to the dialect's row limit, then the next result
// Rows of one block for streaming consumers (exports).
inline constexpr int kFetchBlockRows = 10000;

// The stored password that stands for an empty one.
inline constexpr const char16_t* kEmptyPasswordMark = u"-+-+-";
// The name of every connection's worker thread (at most 15 characters).
inline constexpr char kConnectionThreadName[] = "tw-connection";
// The name of the short-lived thread that carries a cancel to the client.
inline constexpr char kCancelThreadName[] = "tw-cancel";
// The application name a connection gives the server.
inline constexpr const char16_t* kConnectApplicationName = u"Tarvon";

// How long Stop waits in all for a cancelled request to end and for the
// worker to disconnect and end, before it gives the worker up.
inline constexpr DWORD kStopWaitMs = 10000;
