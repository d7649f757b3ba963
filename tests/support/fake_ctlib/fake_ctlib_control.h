#pragma once
// The test-side controls of the fake Open Client libraries (fake_ctlib.cpp).
// The fake is loaded by the code under test like a real client; a test opens
// the same file a second time (the loader hands back the same library, so
// the same state) and reaches these functions by name:
//
//   KDynamicLibrary fake;
//   fake.Open(folder + "/lib/libsybct64.so");
//   auto* calls = reinterpret_cast<FnFakeCtCallCount*>(fake.GetSymbol(kFakeCtCallCount));
//
// Entry points are named by their Open Client name ("ct_connect"). Texts
// given to and read from the fake are UTF-8.

// Forgets the script, every count, recorded argument and text, scripted
// status, delay, login message, directory entry and problem, and accepts
// every library version again. Handles stay valid.
using FnFakeCtReset = void();
// How many times the entry point was called since the last reset.
using FnFakeCtCallCount = int(const char* entry);
// Integer argument `index` (from 0, in the entry point's order, pointers
// left out) of the entry point's last call; -1 when it was not called.
using FnFakeCtArgument = long long(const char* entry, int index);
// The status the entry point returns from now on, without acting the call
// out. The fake's own status comes back with FakeCtClearStatus.
using FnFakeCtSetStatus = void(const char* entry, int status);
using FnFakeCtClearStatus = void(const char* entry);
// Scripts the server with a fixture text (the format the file of
// $TW_FAKE_CTLIB_FIXTURE has, fake_ctlib.cpp's header comment). Its entries
// are tried before the file's, its settings replace the file's. Returns ""
// or the parser's complaint ("line 3: row before the result's columns").
using FnFakeCtScript = const char*(const char* fixture_text);
// The versions cs_ctx_alloc and ct_init accept, as a comma list
// ("15001,12500"); "" accepts every version (the default).
using FnFakeCtAcceptVersions = void(const char* versions);
// Every deferred call of the entry point completes only after this long:
// its first polls time out.
using FnFakeCtSetDelay = void(const char* entry, int milliseconds);
// A server message every later login receives when ct_connect completes
// (password about to expire and the like). Severity above 10 fails the
// login.
using FnFakeCtAddLoginMessage = void(int number, int severity, const char* text);
// A client message the next call of the entry point raises before it acts
// (its severity goes into bits 8 to 15 of the message number).
using FnFakeCtAddClientMessage = void(const char* entry, int number, int severity, const char* text);
// An object the directory lookup hands to the lookup callback: attributes
// as "type=value|value;type=value" (the object-identifier text of the
// attribute type, then its values). FakeCtAddDirectoryServer adds the usual
// object of a server: a version attribute, then the name attribute.
using FnFakeCtAddDirectoryObject = void(const char* attributes);
using FnFakeCtAddDirectoryServer = void(const char* name);
// The rows of the statement's first result served in turn, from the first
// again after the last, until `total` rows were fetched. Cells are converted
// into their bound type once and copied from then on, so that serving a
// million rows costs the fake little beside its caller.
using FnFakeCtRepeatRows = void(const char* statement, long long total);
// The external configuration (CS_EXTERNAL_CONFIG) new connections read: 0
// off (the default), 1 on, 2 on but the configuration has no section for
// the program: a connect fails while the property stays on.
using FnFakeCtSetExternalConfig = void(int mode);
// Nonzero: calls are still counted, but their arguments and the "calls"
// text are no longer kept (a benchmark's million fetches). Reset ends it.
using FnFakeCtSetQuiet = void(int quiet);
// 1 once a statement with a sleep waits for its results, or a call a
// FakeCtSetDelay delays is under way; 0 after
// `milliseconds`.
using FnFakeCtWaitUntilRunning = int(int milliseconds);
// What the fake received, UTF-8, valid until the next call:
//   "server"     the server text of the last ct_connect
//   "props"      every connection property set, "<number>=<value>\n" in
//                order (texts as given, numbers in decimal; CS_USERDATA as
//                its length in bytes)
//   "options"    every ct_options set, "<option>=<value>\n"
//   "cancels"    the type of every ct_cancel, one a line
//   "sent"       every language command, each followed by "\n--\n"
//   "ran"        the language commands the server ran: those it refused
//                (a GO line, a double-quoted name while quoted identifiers
//                are off) and those sent under NOEXEC left out
//   "last"       the last language command
//   "versions"   every version cs_ctx_alloc was asked for, comma-separated
//   "init"       the version of the last ct_init
//   "charset"    the character set given to cs_locale
//   "password"   the password of the last login that connected
//   "database"   the current database of the last connection
//   "calls"      every entry called, each followed by ','
//   "problems"   each broken rule on a line of its own (empty when the
//                caller kept them all)
using FnFakeCtText = const char*(const char* key);
// Connections and commands handed out and not dropped.
using FnFakeCtLiveHandles = int();

inline constexpr const char* kFakeCtReset = "FakeCtReset";
inline constexpr const char* kFakeCtCallCount = "FakeCtCallCount";
inline constexpr const char* kFakeCtArgument = "FakeCtArgument";
inline constexpr const char* kFakeCtSetStatus = "FakeCtSetStatus";
inline constexpr const char* kFakeCtClearStatus = "FakeCtClearStatus";
inline constexpr const char* kFakeCtScript = "FakeCtScript";
inline constexpr const char* kFakeCtAcceptVersions = "FakeCtAcceptVersions";
inline constexpr const char* kFakeCtSetDelay = "FakeCtSetDelay";
inline constexpr const char* kFakeCtAddLoginMessage = "FakeCtAddLoginMessage";
inline constexpr const char* kFakeCtAddClientMessage = "FakeCtAddClientMessage";
inline constexpr const char* kFakeCtAddDirectoryObject = "FakeCtAddDirectoryObject";
inline constexpr const char* kFakeCtAddDirectoryServer = "FakeCtAddDirectoryServer";
inline constexpr const char* kFakeCtRepeatRows = "FakeCtRepeatRows";
inline constexpr const char* kFakeCtSetExternalConfig = "FakeCtSetExternalConfig";
inline constexpr const char* kFakeCtSetQuiet = "FakeCtSetQuiet";
inline constexpr const char* kFakeCtWaitUntilRunning = "FakeCtWaitUntilRunning";
inline constexpr const char* kFakeCtText = "FakeCtText";
inline constexpr const char* kFakeCtLiveHandles = "FakeCtLiveHandles";
