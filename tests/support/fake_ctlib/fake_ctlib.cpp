// A fake Open Client (Client-Library and CS-Library in one shared library)
// for the tests of the Sybase back end: no such client can be installed
// here. It exports the entry points the back end resolves, with the
// signatures of dbaccess/sybase/ct_api.h, and is loaded through the back
// end's ordinary path ($SYBASE/lib). Built twice (CMakeLists.txt beside this
// file): as the newer pair, libsybct64.so with libsybcs64.so beside it
// naming the same file, whose structures carry 256-byte names, and as the
// older libct.so.4 serving both libraries with 132-byte names.
//
// It acts out a scripted server: contexts of the versions a test lets it
// accept, connections with their properties and message callbacks, logins
// (accepted pairs, expired passwords changed with sp_password, messages
// such as 4022, 4023 and 7742 at login), language commands answered with
// row, parameter, status, compute, done and failed results, every column
// type of the fixture table below with its user type, and the messages
// that ride on them, handed to the installed callbacks on the caller's
// thread; columns bound as arrays (CS_DATAFMT count above 1) take that many
// rows a ct_fetch, elements of a fixed-length type a type's length apart,
// of any other the maximum length. With CS_NETIO set to CS_DEFER_IO every
// call that talks to the server returns CS_PENDING and completes through
// ct_poll, after a delay when one is scripted; a statement with a sleep
// runs until the sleep ends or a CS_CANCEL_ATTN cancels it. TEXT, UNITEXT
// and IMAGE values are cut at the session's CS_OPT_TEXTSIZE, as a server
// cuts them. ct_ds_lookup hands the directory objects
// a test added to the lookup callback. Texts cross the interface in UTF-8
// (the back end sets that character set), Unicode values bound as
// CS_UNICHAR_TYPE in UTF-16.
//
// It records what it was sent (properties, options, statements, versions)
// for the tests (fake_ctlib_control.h) and notes every call that breaks the
// client's rules as a problem: a handle it did not hand out, a call while
// another one is still under way, ct_results with rows left unread, a value
// cut by a buffer too small, a datatype bound that the context's version
// does not know, polling with nothing under way.
//
// The script: fixture texts in the format of the fake ODBC server driver
// (dbaccess/odbc/tests/fake_driver/README.md, parsed by
// tests/support/fake_fixture/), given by FakeCtScript and read from the
// file $TW_FAKE_CTLIB_FIXTURE names at every ct_connect (a file that cannot
// be read or parsed fails the connect, naming the file and line). Entries
// of the scripts come before the file's. What the lines mean here:
//   result, column, row   a row result and, after it, CS_CMD_DONE with its
//                         row count. A result whose first column's name
//                         starts "status:" is a status result, "compute:" a
//                         compute result (the prefix dropped); one whose
//                         columns' names all start with '@' is a parameter
//                         result. These have no CS_CMD_DONE of their own.
//   count <n>             CS_CMD_DONE with that row count
//   error <diagnostic>    a server message (severity 16 unless given), then
//                         CS_CMD_FAIL
//   info <diagnostic>     a server message (severity 10 unless given) on the
//                         result before it; the native number is the
//                         message number, the optional fields its state,
//                         line and procedure
//   sleep <ms>            the statement's first result comes after this
//                         long, or at once cancelled by CS_CANCEL_ATTN
//   use <database>        the current database changes: message 5701
//   login, login-expired  accepted logins; with any, other pairs fail with
//                         message 4002. An expired login connects with
//                         message 4022 and may only run sp_password
//   connect-error <diag>  every connect fails with this client message
//   dbms-name             names SQL Anywhere or IQ: the unsigned and big
//                         integers and long texts come with that server's
//                         user types
//   database <name>       the current database after a login (master)
// The entry "exact @connect" scripts the login itself: its info lines are
// messages every login receives, an error line fails the login.
// Before any entry is looked for, a batch is refused as the server refuses
// it (message 102, "Incorrect syntax near ..."): one holding a line that is
// GO alone, which the server never receives, and, while the session has
// quoted identifiers off (after a login, until SET QUOTED_IDENTIFIER ON; an
// ASE only), one holding a double-quoted name, which the server would read
// as a string where a name must stand. The batch's SET QUOTED_IDENTIFIER
// and SET NOEXEC lines take effect after it; under NOEXEC a batch is
// answered (its plan messages) but not counted as run ("ran").
// Statements no entry matches: "use <name>" changes the database,
// "sp_password 'old', 'new'" changes the login's password; any other fails
// with message 20000 naming the statement, unless nothing was scripted at
// all, when it succeeds without rows.
//
// Column types (any case; "unsigned int" may be written with its blank):
// char, varchar, nchar, nvarchar, sysname, longsysname, text, long varchar,
// unichar, univarchar, unitext (sizes in characters), binary, varbinary,
// longbinary, image, timestamp, tinyint, smallint, int, integer, intn,
// identity (an int with the identity status), bigint, unsigned smallint,
// unsigned int, unsigned bigint, bit, real, float, floatn, numeric(p,s),
// numericn, decimal(p,s), decimaln, money, moneyn, smallmoney, datetime,
// datetimn, smalldatetime, date, time, bigdatetime, bigtime. Dates are
// written "2024-02-29 13:45:00.123456" (quoted), times "13:45:00.5".

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbaccess/sybase/ct_api.h"
#include "tests/support/fake_ctlib/fake_ctlib_values.h"
#include "tests/support/fake_fixture/fake_fixture.h"

using namespace ct;

// The back end looks these functions up by name in the loaded library, so each needs C linkage,
// which leaves its name unmangled, and default visibility, which keeps it exported even when the
// build hides symbols. A new entry point without this macro could compile and link here and still
// not be found at run time.
#define FAKE_CT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using fake_ctlib::SColumnDef;
using Clock = std::chrono::steady_clock;

#ifdef FAKE_CTLIB_OLD
// The size picks the instantiation of the structures whose layout depends on the name length. They
// cross the interface as raw memory (ct_describe and ct_bind copy whole structures through a void
// pointer), so a caller built for the other size would read each field behind the name at a wrong
// offset.
constexpr int kNameSize = CS_MAX_NAME_OLD;
#else
constexpr int kNameSize = CS_MAX_NAME_NEW;
#endif
using SDataFmt = CS_DATAFMT_T<kNameSize>;
using SServerMsg = CS_SERVERMSG_T<kNameSize>;

// Operation numbers ct_poll reports for a completed call.
constexpr CS_INT kCtCancel = 4;
constexpr CS_INT kCtClose = 6;
constexpr CS_INT kCtConnect = 17;
constexpr CS_INT kCtDsLookup = 22;
constexpr CS_INT kCtFetch = 26;
constexpr CS_INT kCtOptions = 32;
constexpr CS_INT kCtResults = 38;
constexpr CS_INT kCtSend = 39;

// Severities of the client messages the fake raises itself: this one for calls that break a rule
// and values that do not convert, the next for connects that fail. Deliver packs them into the
// message number as well as into the severity field.
constexpr CS_INT kSvApiFail = 1;
constexpr CS_INT kSvCommFail = 5;

// ct_ds_lookup compares the class it is asked for with this text. The two attribute types below
// are what FakeCtAddDirectoryServer gives each server object, so a back end that lists servers has
// to look for the same texts.
constexpr const char* kServerObjectClass = "1.3.6.1.4.1.897.4.1.1";
constexpr const char* kServerNameAttribute = "1.3.6.1.4.1.897.4.2.2";
constexpr const char* kServerVersionAttribute = "1.3.6.1.4.1.897.4.2.5";
// ct_ds_objinfo reports this syntax for each attribute, because directory values are held as
// strings and handed out in the string member of CS_ATTRVALUE.
constexpr CS_INT kAttrSyntaxString = 1;

// The kinds of handle the fake gives out. The value also serves as index into
// SState::last_checked, which has four places, so a fifth kind needs that array enlarged too.
enum class EKind { Context, Connection, Command, Locale };

// A message waiting to be handed to a callback. from_server decides which callback gets it and
// which record it fills; state, line, procedure and sqlstate reach server records alone, and a
// client message leaves them unread.
struct SMessage {
    bool from_server = true;
    CS_INT number = 0;
    CS_INT severity = 0;
    CS_INT state = 0;
    CS_INT line = 0;
    std::string text;
    std::string procedure;
    std::string sqlstate;
};

// The columns and cells of one result, a cell without a value being NULL. Cells stay as fixture
// text until WriteRow converts them for a binding. Where total is larger than the number of rows,
// the row served is the running number modulo the rows: with 3 rows and a total of 10, row number
// 7 is row 1 again.
struct STable {
    std::vector<SColumnDef> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    long long total = 0; // rows served; more than the rows: they come again in turn
};

// One step of a statement's answer, as one successful ct_results call hands it over. The table is
// null for the kinds Fetchable refuses, so check the kind before using it. A count of -1 says that
// no row count is known. The messages are delivered when ct_results reaches this step, not when
// the statement is sent.
struct SResult {
    CS_INT type = CS_CMD_DONE;
    std::shared_ptr<const STable> table;
    long long count = -1;
    std::vector<SMessage> messages;
};

// A cell converted into its binding's form once: 0 not yet, 1 the bytes,
// 2 NULL, 3 no such form (the text in bytes).
struct SCachedCell {
    char state = 0;
    std::string bytes;
};

// What ct_bind was told about one column. Buffer, copied and indicator belong to the caller and
// are written by later fetches, so they have to stay valid until the result is read or cancelled.
// The cache has an entry per scripted row, so a row served many times is converted once.
struct SBinding {
    bool bound = false;
    SDataFmt format{};
    void* buffer = nullptr;
    CS_INT* copied = nullptr;
    CS_SMALLINT* indicator = nullptr;
    int count = 1;                  // rows a fetch writes: the arrays' elements
    std::size_t stride = 0;         // bytes from one element to the next
    std::vector<SCachedCell> cache; // per scripted row
};

struct SConnection;

// A command handle and the answer it is working through. ct_send fills results and sets sent;
// ct_results moves them one at a time into current; DropResults ends it and clears sent. While
// sent is true, ct_command and ct_send refuse a new statement.
struct SCommand {
    SConnection* connection = nullptr;
    std::string text;
    bool sent = false;
    int sleep_ms = 0; // before the first result of the sent statement
    std::deque<SResult> results;
    SResult current;
    bool has_current = false;
    // Counts the rows served of the current result, repeats included, so it runs up to the table's
    // total and not to the number of scripted rows.
    long long next_row = 0;
    // True also for results without rows, which lets ct_results go on from them at once. For a
    // result with rows it turns true when a fetch has answered CS_END_DATA or the result is
    // cancelled, not when the last row is handed out.
    bool rows_done = true;
    std::vector<SBinding> bindings;
};

// The one call a connection may have under way. It completes when ready is reached;
// time_point::min() stands for complete already and spares a look at the clock. The command
// pointer does not own anything, which is why ct_cmd_drop ends a pending call that names the
// command it deletes.
struct SPending {
    bool active = false;
    CS_INT id = 0;
    CS_RETCODE status = CS_SUCCEED;
    SCommand* command = nullptr;
    Clock::time_point ready;
    // Says whether this call is counted in SState::running. EndPending takes it out of that count
    // once and clears the flag, so ending a call twice does no harm to the count.
    bool running = false; // a statement's sleep
    std::vector<SMessage> messages;
};

// A context handle. The version given to cs_ctx_alloc is kept because ct_bind judges by it which
// datatypes the client knows. The callbacks here serve each connection that has none of its own.
struct SContext {
    CS_INT version = 0;
    void* server_callback = nullptr;
    void* client_callback = nullptr;
    void* lookup_callback = nullptr;
};

// A connection handle: its properties as set, the session state the scripted server keeps for it,
// and the call under way. Commands are listed here but freed by ct_cmd_drop, and ct_con_drop
// refuses while any are left, so no command outlives the connection it points to.
struct SConnection {
    SContext* context = nullptr;
    std::map<CS_INT, std::string> texts;
    std::map<CS_INT, CS_INT> numbers;
    std::vector<char> user_data;
    void* server_callback = nullptr;
    void* client_callback = nullptr;
    void* lookup_callback = nullptr;
    // Follows the CS_NETIO property, so that Complete need not look the property up at each call.
    // ct_con_props has to change both together, on set and on clear.
    bool deferred = false;
    bool connected = false;
    bool expired = false;
    long long text_size = 0;        // CS_OPT_TEXTSIZE: longer long values are cut (0: no limit)
    bool quoted_identifier = false; // SET QUOTED_IDENTIFIER; off after a login, as on the server
    bool noexec = false;            // SET NOEXEC: batches are compiled, not run
    std::string server;
    std::string database;
    std::set<SCommand*> commands;
    SPending pending;
    // The fixture file as it stood at this connection's last connect. Each connection holds its
    // own, so changing the environment variable or the file affects the connects that follow and
    // not the sessions already open.
    std::shared_ptr<const fake_fixture::SFixture> file;
};

// What tests asked of one entry point and what it has seen. The arguments are those of the last
// recorded call. A scripted status and a delay hold until they are changed or reset, while the
// client messages are used up by the next call that raises them.
struct SEntryState {
    int calls = 0;
    std::vector<long long> arguments;
    bool scripted = false;
    int status = 0;
    int delay_ms = 0;
    std::vector<SMessage> client_messages;
};

// One directory entry as attribute types with their values. Its address is handed to the back end
// as a CS_DS_OBJECT handle, so the objects are held by unique_ptr: the list may grow without
// moving them.
struct SDirectoryObject {
    std::vector<std::pair<std::string, std::vector<std::string>>> attributes;
};

// All the state of the library, guarded by the one mutex. The helpers that use it expect the
// caller to hold the lock already; the mutex is not recursive, so taking it again inside them
// would deadlock.
struct SState {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, SEntryState, std::less<>> entries;
    std::unordered_map<const void*, EKind> live;
    // The last handle of each kind found live: a benchmark's million fetches
    // check the same two handles over and over.
    const void* last_checked[4] = {};
    std::shared_ptr<fake_fixture::SFixture> script;
    // Versions cs_ctx_alloc and ct_init take; an empty set accepts any version.
    std::set<CS_INT> accepted_versions;
    std::vector<SMessage> login_messages;
    std::vector<std::unique_ptr<SDirectoryObject>> directory;
    std::map<std::string, long long> repeats;     // normalised statement: rows served
    std::map<std::string, std::string> passwords; // changed by sp_password: user, new password
    bool quiet = false;
    // What connections use that have not set CS_EXTERNAL_CONFIG themselves: 0 is off, any other
    // value on. With 2, a connect for which it is on fails because the configuration has no
    // section for the application.
    int external_config = 0; // FakeCtSetExternalConfig
    // The calls counted as under way, over all connections. FakeCtWaitUntilRunning waits for it to
    // rise above 0, so an increase has to be followed by a notify on changed.
    int running = 0;
    std::map<std::string, std::string, std::less<>> texts;
    std::string problems;
    std::string calls;
    // FakeCtText and FakeCtScript return a pointer into this string, so that pointer holds until
    // the next call to either. A test that wants to keep the text has to copy it.
    std::string returned; // the last text handed to a test
};

SState& State() {
    // Never destroyed: a client library outlives the callers' statics.
    static auto* state = new SState;
    return *state;
}

// Notes a broken rule and lets the call go on; whether the call then fails is up to the caller.
// The notes pile up, a line each, until FakeCtReset. The lock must be held.
void Problem(const std::string& text) {
    State().problems += text + "\n";
}

// Adds to a running log such as "sent", "ran", "options" or "cancels". SetText below replaces the
// text instead, for things of which the latest value counts, such as "database" or "last".
void AddText(const char* key, const std::string& text) {
    State().texts[key] += text;
}

void SetText(const char* key, const std::string& text) {
    State().texts[key] = text;
}

// A call in progress: holds the lock, counted and recorded on entry.
class KCall {
public:
    // The lock is taken in the initialiser list, before the body touches the shared entry, and
    // held until the call returns. In quiet mode the count still rises, but neither the arguments
    // nor the name are recorded, so a benchmark's many calls do not grow the log without end.
    KCall(SEntryState& entry, const char* name, std::initializer_list<long long> arguments)
        : m_lock(State().mutex), m_entry(entry), m_name(name) {
        ++entry.calls;
        if (!State().quiet) {
            entry.arguments.assign(arguments);
            State().calls += name;
            State().calls += ',';
        }
    }
    bool Scripted() const {
        return m_entry.scripted;
    }
    CS_RETCODE Status() const {
        return m_entry.status;
    }
    int DelayMs() const {
        return m_entry.delay_ms;
    }
    const char* Name() const {
        return m_name;
    }
    SEntryState& Entry() {
        return m_entry;
    }
    // Gives out the lock itself, because Deliver and WaitForPending have to let it go in the
    // middle of a call and take it again.
    std::unique_lock<std::mutex>& Lock() {
        return m_lock;
    }

private:
    std::unique_lock<std::mutex> m_lock;
    SEntryState& m_entry;
    const char* m_name;
};

// Gives the record of an entry point, made on first use. The lock taken here has to be released
// before KCall takes the same mutex, which it is, as the static in FAKE_CT_CALL is initialised by
// a statement of its own.
SEntryState& Slot(const char* name) {
    // Map nodes never move and Reset keeps them, so a call site may keep its
    // slot; the lock is taken here only for the first look-up.
    std::lock_guard lock(State().mutex);
    return State().entries[name];
}

// Stands first in an entry point. It declares the locked `call` the rest of the body uses, and
// returns a scripted status at once, after the call was counted but before a handle is checked or
// an out parameter written. The static slot is one per expansion, so each entry point looks its
// name up once.
#define FAKE_CT_CALL(name, ...)                                                                                        \
    static SEntryState& slot_ = Slot(name);                                                                            \
    KCall call(slot_, name, {__VA_ARGS__});                                                                            \
    if (call.Scripted()) {                                                                                             \
        return call.Status();                                                                                          \
    }

// Turns a handle into 1 when there is one and 0 when it is null. ct_cancel records its handles
// this way, so a test can ask which of the two was given without knowing addresses.
long long Int(const void* pointer) {
    return static_cast<long long>(reinterpret_cast<std::uintptr_t>(pointer) != 0);
}

// Turns a handle from the caller into the object behind it, or notes a problem and gives null. T
// has to be the type that was registered under this kind; nothing checks the two against each
// other. The shortcut for the last handle rests on Forget clearing last_checked, and the lock must
// be held.
template <typename T> T* Check(const void* handle, EKind kind, const char* entry) {
    const void*& last = State().last_checked[static_cast<int>(kind)];
    if (handle != nullptr && handle == last) {
        return static_cast<T*>(const_cast<void*>(handle));
    }
    const auto found = State().live.find(handle);
    if (handle == nullptr || found == State().live.end() || found->second != kind) {
        Problem(std::string(entry) + ": a handle the fake did not hand out, or one already dropped");
        return nullptr;
    }
    last = handle;
    return static_cast<T*>(const_cast<void*>(handle));
}

// Takes a handle out of both records. Were it left in last_checked, Check would go on accepting a
// dropped handle through its shortcut, and the entry point would then use freed memory. Call it
// before the object is deleted.
void Forget(const void* handle) {
    State().live.erase(handle);
    for (const void*& last : State().last_checked) {
        if (last == handle) {
            last = nullptr;
        }
    }
}

// Reads a text argument by the client's length rules: CS_NULLTERM and CS_UNUSED mean the text ends
// at its null character, any other length is a count of bytes, which need no terminator. Other
// negative lengths and a null pointer give an empty text.
std::string TextOf(const CS_CHAR* text, CS_INT length) {
    if (text == nullptr) {
        return {};
    }
    if (length == CS_NULLTERM || length == CS_UNUSED) {
        return text;
    }
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

SMessage ServerMessage(CS_INT number, CS_INT severity, const std::string& text) {
    SMessage message;
    message.number = number;
    message.severity = severity;
    message.text = text;
    message.line = 1;
    return message;
}

SMessage ClientMessage(CS_INT number, CS_INT severity, const std::string& text) {
    SMessage message;
    message.from_server = false;
    message.number = number;
    message.severity = severity;
    message.text = text;
    return message;
}

// Makes a server message of a fixture's diagnostic. A severity of 0 counts as not given and takes
// the default: callers pass 16 for error lines and 10 for info lines, so an error line without a
// severity arrives with 16 and one that says 14 keeps it.
SMessage MessageOf(const fake_fixture::SDiagnostic& diagnostic, CS_INT default_severity) {
    SMessage message;
    message.number = diagnostic.native;
    message.severity = diagnostic.severity != 0 ? diagnostic.severity : default_severity;
    message.state = diagnostic.message_state;
    message.line = diagnostic.line;
    message.text = diagnostic.text;
    message.procedure = diagnostic.procedure;
    message.sqlstate = diagnostic.state;
    return message;
}

// Hands the messages to the connection's callbacks (else the context's),
// with the lock let go: the callbacks call back into the library.
void Deliver(std::unique_lock<std::mutex>& lock, SConnection* connection, std::vector<SMessage> messages) {
    // The messages come by value, since other threads may change the shared state once the lock is
    // let go. With nothing to deliver the lock is not touched, so calls without messages run
    // through undisturbed.
    if (messages.empty() || connection == nullptr) {
        return;
    }
    // Callbacks, context and server name are copied while the lock is still held, as a callback
    // may install others. The choice is made for each kind by itself: a connection with only a
    // server callback still uses the context's client callback.
    SContext* context = connection->context;
    void* server_callback = connection->server_callback != nullptr ? connection->server_callback
                                                                   : (context ? context->server_callback : nullptr);
    void* client_callback = connection->client_callback != nullptr ? connection->client_callback
                                                                   : (context ? context->client_callback : nullptr);
    const std::string server = connection->server;
    // The mutex is not recursive, so a callback that asks for the connection's user data with
    // ct_con_props would wait for itself if the lock were kept. The callbacks run on the thread
    // that made the call.
    lock.unlock();
    for (const SMessage& message : messages) {
        if (message.from_server && server_callback != nullptr) {
            auto record = std::make_unique<SServerMsg>();
            // Zeroing the whole record does more than set defaults: each text below is cut to one
            // byte less than its field, so the zero left behind it ends the text for callers that
            // ignore the length fields.
            std::memset(record.get(), 0, sizeof(SServerMsg));
            record->msgnumber = message.number;
            record->state = message.state;
            record->severity = message.severity;
            const std::size_t text_length = std::min<std::size_t>(message.text.size(), CS_MAX_MSG - 1);
            std::memcpy(record->text, message.text.data(), text_length);
            record->textlen = static_cast<CS_INT>(text_length);
            const std::size_t server_length = std::min<std::size_t>(server.size(), kNameSize - 1);
            std::memcpy(record->svrname, server.data(), server_length);
            record->svrnlen = static_cast<CS_INT>(server_length);
            const std::size_t proc_length = std::min<std::size_t>(message.procedure.size(), kNameSize - 1);
            std::memcpy(record->proc, message.procedure.data(), proc_length);
            record->proclen = static_cast<CS_INT>(proc_length);
            record->line = message.line;
            const std::size_t state_length = std::min<std::size_t>(message.sqlstate.size(), CS_SQLSTATE_SIZE - 1);
            std::memcpy(record->sqlstate, message.sqlstate.data(), state_length);
            record->sqlstatelen = static_cast<CS_INT>(state_length);
            reinterpret_cast<FnServerMsgCb*>(server_callback)(
                reinterpret_cast<CS_CONTEXT*>(context), reinterpret_cast<CS_CONNECTION*>(connection), record.get());
        } else if (!message.from_server && client_callback != nullptr) {
            auto record = std::make_unique<CS_CLIENTMSG>();
            std::memset(record.get(), 0, sizeof(CS_CLIENTMSG));
            record->severity = message.severity;
            // The client packs four parts into one number, a byte each: layer, origin, severity
            // and number, from the top down. Layer and origin are 1 here. A failed login, severity
            // 5 and number 4, becomes 0x01010504. Only the low eight bits of the number go in, so
            // a number of 0 to 255 comes through unchanged.
            record->msgnumber = (1 << 24) | (1 << 16) | ((message.severity & 0xff) << 8) | (message.number & 0xff);
            const std::size_t text_length = std::min<std::size_t>(message.text.size(), CS_MAX_MSG - 1);
            std::memcpy(record->msgstring, message.text.data(), text_length);
            record->msgstringlen = static_cast<CS_INT>(text_length);
            reinterpret_cast<FnClientMsgCb*>(client_callback)(
                reinterpret_cast<CS_CONTEXT*>(context), reinterpret_cast<CS_CONNECTION*>(connection), record.get());
        }
    }
    // The caller gets the lock back as it gave it. Other threads and the callbacks may have
    // changed the state in between, so look again at anything read before the call.
    lock.lock();
}

// The client messages a test queued for this entry point.
void RaiseQueued(KCall& call, SConnection* connection) {
    // Called first by the entry points that raise queued messages, before they check or do
    // anything, so the messages arrive even when the call is then refused as busy.
    if (call.Entry().client_messages.empty()) {
        return;
    }
    std::vector<SMessage> messages;
    // The queue is emptied before Deliver lets the lock go. Each message is raised once, and a
    // callback that calls the same entry point again does not receive it a second time.
    messages.swap(call.Entry().client_messages);
    Deliver(call.Lock(), connection, std::move(messages));
}

// Marks the connection free for its next call. It may be called when nothing is under way. The
// messages still waiting are thrown away, so a caller that wants them delivered has to swap them
// out first.
void EndPending(SPending& pending) {
    if (pending.running) {
        --State().running;
        pending.running = false;
    }
    pending.active = false;
    pending.messages.clear();
}

// True when an earlier call of the connection is still under way: the call
// must not act. A completed call nobody polled for is let go.
bool Busy(SConnection* connection, const char* entry) {
    // More than a question: a call that has completed without being polled for is ended here, its
    // status and messages dropped with it. Entry points therefore ask this before they start work,
    // and return CS_BUSY when the answer is true.
    SPending& pending = connection->pending;
    if (!pending.active) {
        return false;
    }
    if (pending.ready == Clock::time_point::min() || pending.ready <= Clock::now()) {
        EndPending(pending);
        return false;
    }
    Problem(std::string(entry) + " while an earlier call is still under way");
    return true;
}

// Waits, the lock let go, until the connection's call completes or the
// deadline passes; true when it completed.
bool WaitForPending(std::unique_lock<std::mutex>& lock, SConnection* connection, Clock::time_point deadline) {
    // Looks at the call afresh on each round, since a wake-up may be spurious or meant for another
    // connection, and since ct_cancel on another thread may have moved ready to the past. False
    // means either that the deadline passed or that nothing is under way any more; ct_poll tells
    // the two apart by looking at active.
    while (true) {
        const SPending& pending = connection->pending;
        if (!pending.active) {
            return false;
        }
        if (pending.ready == Clock::time_point::min()) {
            return true;
        }
        const Clock::time_point now = Clock::now();
        // Asked before the deadline, so a call that is ready by the time the deadline is noticed
        // counts as completed.
        if (pending.ready <= now) {
            return true;
        }
        if (deadline <= now) {
            return false;
        }
        // Sleeps until the nearer of the two times. With a call ready in 500 ms and a deadline in
        // 100 ms it wakes after about 100 ms and returns false, and the call stays under way for
        // the next poll.
        State().changed.wait_until(lock, std::min(deadline, pending.ready));
    }
}

Clock::time_point Later(long long milliseconds) {
    if (milliseconds <= 0) {
        return Clock::time_point::min(); // at once, without reading the clock
    }
    // Long enough to stand for "until cancelled", short enough for the clock.
    return Clock::now() + std::chrono::milliseconds(std::min<long long>(milliseconds, 24LL * 3600 * 1000));
}

// The end of a call that talks to the server: with deferred I/O it is left
// for ct_poll to complete (CS_PENDING), else it completes here, after its
// delay, with its messages handed over first.
CS_RETCODE Complete(KCall& call, SConnection* connection, SCommand* command, CS_INT id, CS_RETCODE status,
                    std::vector<SMessage> messages, int delay_ms = 0, bool running = false) {
    // Every call that talks to the server ends here, so that delays, cancelling, polling and
    // messages behave alike for all. It overwrites the connection's pending call, so the caller
    // must have made sure with Busy or EndPending that none is active; otherwise the count of
    // running calls would go wrong.
    SPending& pending = connection->pending;
    pending.active = true;
    pending.id = id;
    pending.status = status;
    pending.command = command;
    // The longer of the two waits counts, not their sum: a statement sleeping 200 ms at an entry
    // point delayed by 50 ms takes 200 ms.
    pending.ready = Later(std::max(delay_ms, call.DelayMs()));
    // A call a test delays counts as under way too, so that a test can wait
    // for it before it cancels.
    running = running || call.DelayMs() > 0;
    pending.running = running;
    pending.messages = std::move(messages);
    // Wakes a test waiting in FakeCtWaitUntilRunning. This comes before the wait below, as with
    // synchronous I/O this thread is then held up until the call ends, and the test has to cancel
    // from another one.
    if (running) {
        ++State().running;
        State().changed.notify_all();
    }
    // The status and the messages stay in pending, and the caller gets them from ct_poll. Values
    // the entry point writes directly, such as the result type or the fetched rows, are in place
    // already at this point.
    if (connection->deferred) {
        return CS_PENDING;
    }
    // Without a deadline the wait ends when the call is ready, which ct_cancel can bring about
    // from another thread because the lock is free meanwhile. The status is read after the wait
    // for that reason: a cancelled call has CS_CANCELED by then.
    WaitForPending(call.Lock(), connection, Clock::time_point::max());
    const CS_RETCODE result = pending.status;
    // The messages are taken out and the call is ended before Deliver lets the lock go. Callbacks
    // then find the connection free, and nothing here touches pending after they have run.
    std::vector<SMessage> delivered;
    delivered.swap(pending.messages);
    EndPending(pending);
    Deliver(call.Lock(), connection, std::move(delivered));
    return result;
}

std::string Lower(std::string text) {
    for (char& ch : text) {
        // The step through unsigned char is needed because std::tolower is undefined for negative
        // values, which the bytes of UTF-8 texts are where char is signed.
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return text;
}

// ---- The scripted server ----

bool Anywhere(const SConnection& connection) {
    // The script's server name wins over the file's. The name matches when it holds "anywhere", or
    // "iq" as a word at its start or after a blank: "Sybase IQ" does, "Unique Server" does not.
    // The answer changes the columns' user types and switches off the check for quoted names.
    std::string name = State().script ? State().script->dbms_name : "";
    if (name.empty() && connection.file) {
        name = connection.file->dbms_name;
    }
    name = Lower(name);
    return name.find("anywhere") != std::string::npos || name == "iq" || name.find(" iq") != std::string::npos ||
           name.rfind("iq ", 0) == 0;
}

const fake_fixture::SEntry* FindEntry(const SConnection& connection, const std::string& statement) {
    // The test's script is asked first and the file after it, so a test can override single
    // statements of a shared fixture file. The statement has to be normalised already, as Answer
    // does it; "@connect" is the name Login asks for.
    if (State().script) {
        if (const fake_fixture::SEntry* entry = fake_fixture::FindEntry(*State().script, statement)) {
            return entry;
        }
    }
    if (connection.file) {
        return fake_fixture::FindEntry(*connection.file, statement);
    }
    return nullptr;
}

bool Scripted(const SConnection& connection) {
    // Asks whether there are entries at all, not whether one matches. Settings alone, such as a
    // login or database line, do not count, so a fixture holding nothing else still lets unknown
    // statements succeed.
    return (State().script && !State().script->entries.empty()) ||
           (connection.file && !connection.file->entries.empty());
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

void AddOutcome(const SConnection& connection, const fake_fixture::SOutcome& outcome, long long repeat,
                std::vector<SResult>& results) {
    // Turns one outcome of a fixture entry into the results ct_results will hand over: one for a
    // count, an error, or a status, parameter or compute result, and two for a plain row result,
    // whose row count follows in a result of its own.
    std::vector<SMessage> infos;
    for (const fake_fixture::SDiagnostic& info : outcome.infos) {
        infos.push_back(MessageOf(info, 10));
    }
    switch (outcome.kind) {
    case fake_fixture::SOutcome::EKind::Count: {
        SResult done;
        done.count = outcome.count;
        done.messages = std::move(infos);
        results.push_back(std::move(done));
        return;
    }
    case fake_fixture::SOutcome::EKind::Error: {
        SResult failed;
        failed.type = CS_CMD_FAIL;
        // The error goes in front of the infos, so the callbacks see the reason of the failure
        // first.
        failed.messages.push_back(MessageOf(outcome.error, 16));
        failed.messages.insert(failed.messages.end(), infos.begin(), infos.end());
        results.push_back(std::move(failed));
        return;
    }
    case fake_fixture::SOutcome::EKind::Result:
        break;
    }
    auto table = std::make_shared<STable>();
    const bool anywhere = Anywhere(connection);
    for (const fake_fixture::SColumn& column : outcome.columns) {
        table->columns.push_back(fake_ctlib::DescribeColumn(column, anywhere));
    }
    SResult result;
    result.type = CS_ROW_RESULT;
    // The name of the first column decides the kind, so the outcome needs at least one column. The
    // reference lets the prefix be removed in place: "status:rc" becomes a status result with a
    // column named "rc". Prefixes are looked for before the '@' rule, and columns "@a" and "b"
    // together make a plain row result.
    std::string& first = table->columns.front().name;
    if (StartsWith(first, "status:")) {
        result.type = CS_STATUS_RESULT;
        first.erase(0, 7);
    } else if (StartsWith(first, "compute:")) {
        result.type = CS_COMPUTE_RESULT;
        first.erase(0, 8);
    } else if (std::all_of(table->columns.begin(), table->columns.end(),
                           [](const SColumnDef& column) { return StartsWith(column.name, "@"); })) {
        result.type = CS_PARAM_RESULT;
    }
    for (const auto& row : outcome.rows) {
        std::vector<std::optional<std::string>> values;
        for (const fake_fixture::SValue& value : row) {
            values.emplace_back(value.is_null ? std::nullopt : std::optional<std::string>(value.text));
        }
        table->rows.push_back(std::move(values));
    }
    // A repeat applies only where there are rows to repeat. An empty table keeps a total of 0, and
    // WriteRow, which divides by the number of rows, is then not reached. Two scripted rows
    // repeated to 1000000 are stored twice, not a million times.
    table->total = repeat > 0 && !table->rows.empty() ? repeat : static_cast<long long>(table->rows.size());
    result.table = table;
    result.messages = std::move(infos);
    const long long rows = table->total;
    results.push_back(std::move(result));
    // Looks at the element in the list, since the local result was moved from. The row count
    // reported is the total served, repeats included.
    if (results.back().type == CS_ROW_RESULT) {
        SResult done;
        done.count = rows;
        results.push_back(std::move(done));
    }
}

// The quoted arguments of "sp_password 'old', 'new'" ('' an apostrophe,
// NULL none).
std::vector<std::optional<std::string>> QuotedArguments(const std::string& text) {
    // Scanning starts at the first blank, past the procedure's name. For "sp_password 'a''b',
    // null" the result is the text a'b and an empty optional. A word without quotes is taken as
    // text unless it is null in any case, and an unclosed quote takes in the rest of the
    // statement.
    std::vector<std::optional<std::string>> out;
    std::size_t pos = text.find_first_of(" \t");
    while (pos != std::string::npos && pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == ',' || text[pos] == '\t')) {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        if (text[pos] == '\'') {
            std::string value;
            ++pos;
            while (pos < text.size()) {
                if (text[pos] == '\'') {
                    // Two apostrophes stand for one within the value; a single one closes it.
                    // Looking at the next character before closing is what keeps 'a''b' from
                    // ending after the a.
                    if (pos + 1 < text.size() && text[pos + 1] == '\'') {
                        value += '\'';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += text[pos++];
            }
            out.emplace_back(value);
        } else {
            const std::size_t end = text.find_first_of(" ,\t", pos);
            const std::string word = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            out.emplace_back(Lower(word) == "null" ? std::nullopt : std::optional<std::string>(word));
            // At the end of the text this is npos, which ends the outer loop.
            pos = end;
        }
    }
    return out;
}

SResult StatusResult(int status) {
    // The answer a stored procedure's return value gives: one row with one int column without a
    // name. The value is kept as text like any fixture cell, so WriteRow converts it to the type
    // the caller binds.
    auto table = std::make_shared<STable>();
    SColumnDef column;
    column.datatype = CS_INT_TYPE;
    column.usertype = 7;
    column.maxlength = 4;
    table->columns.push_back(column);
    table->rows.push_back({std::to_string(status)});
    table->total = 1;
    SResult result;
    result.type = CS_STATUS_RESULT;
    result.table = table;
    return result;
}

std::string PasswordOf(const SConnection& connection) {
    // Empty when the property was not set, so a login without a password compares equal to a
    // scripted pair with an empty one.
    const auto found = connection.texts.find(CS_PASSWORD);
    return found == connection.texts.end() ? std::string() : found->second;
}

std::string UserOf(const SConnection& connection) {
    const auto found = connection.texts.find(CS_USERNAME);
    return found == connection.texts.end() ? std::string() : found->second;
}

// The words before a double-quoted text that make it a name: with quoted
// identifiers off the server reads it as a string, which cannot stand there.
constexpr std::string_view kNameKeywords[] = {"from", "join",      "into", "update",  "table", "view", "index",
                                              "proc", "procedure", "exec", "execute", "use",   "on",   "truncate"};

// The position after the quoted text that starts at `at` (its quote
// doubled inside stands for one); the end of an unclosed one.
std::size_t QuotedEnd(const std::string& text, std::size_t at) {
    // The text at this position has to be the opening quote; whichever character stands there is
    // also the closing one. For the seven characters \"a\"\"b\" and a blank, starting at 0, the
    // doubled quote at 2 and 3 is skipped and the result is 6, one past the closing quote.
    const char quote = text[at];
    for (std::size_t pos = at + 1; pos < text.size(); ++pos) {
        if (text[pos] != quote) {
            continue;
        }
        if (pos + 1 < text.size() && text[pos + 1] == quote) {
            ++pos;
            continue;
        }
        return pos + 1;
    }
    return text.size();
}

// The first double-quoted name of the batch outside literals and comments:
// a "..." text right after a dot or one of kNameKeywords, or right before a
// dot; empty when none.
std::string QuotedName(const std::string& text) {
    // Only tokens change this; blanks and comments leave it alone, so a quoted name after FROM is
    // still found with a comment between. In select \"a\" the word before is select, so the text
    // passes as a string, while from \"a\" and select \"a\".b are reported.
    std::string last; // the token before: a word in lower case, or one other character
    std::size_t at = 0;
    while (at < text.size()) {
        const auto ch = static_cast<unsigned char>(text[at]);
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (std::isspace(ch)) {
            ++at;
        } else if (ch == '-' && next == '-') {
            at = std::min(text.find('\n', at), text.size());
        } else if (ch == '/' && next == '*') {
            const std::size_t close = text.find("*/", at + 2);
            at = close == std::string::npos ? text.size() : close + 2;
        } else if (ch == '\'') {
            at = QuotedEnd(text, at);
            last = "'";
        } else if (ch == '"') {
            const std::size_t end = QuotedEnd(text, at);
            const bool keyword =
                std::find(std::begin(kNameKeywords), std::end(kNameKeywords), last) != std::end(kNameKeywords);
            // Both sides matter: a dot before makes it the last part of a qualified name, a dot
            // after one of the first parts. The text is returned with its quotes, as the error
            // message shows it.
            if (last == "." || keyword || (end < text.size() && text[end] == '.')) {
                return text.substr(at, end - at);
            }
            at = end;
            last = "\"";
        } else if (std::isalnum(ch) || ch == '_' || ch == '@' || ch == '#' || ch >= 0x80) {
            // Bytes from 0x80 up count as letters, so a name in UTF-8 stays one token. Split up,
            // its ASCII tail could be mistaken for one of the keywords.
            const std::size_t start = at;
            while (at < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' || text[at] == '@' ||
                    text[at] == '#' || static_cast<unsigned char>(text[at]) >= 0x80)) {
                ++at;
            }
            last = Lower(text.substr(start, at - start));
        } else {
            last = std::string(1, static_cast<char>(ch));
            ++at;
        }
    }
    return std::string();
}

// A line of the batch that is GO alone (with a repeat count or not): client
// tools split scripts there, the server never receives one.
bool HoldsGoLine(const std::string& text) {
    // \"GO\" and \"go 5\" match; \"go 5 x\" does not, as a third word is left over, and \"go
    // home\" does not, as the count holds more than digits. Without a count the digit check passes
    // on the empty text. Only lines are looked at, so a GO on a line of its own within a comment
    // or literal matches too.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        std::string count;
        std::string rest;
        words >> word >> count >> rest;
        if (Lower(word) == "go" && rest.empty() && std::all_of(count.begin(), count.end(), [](char ch) {
                return std::isdigit(static_cast<unsigned char>(ch));
            })) {
            return true;
        }
    }
    return false;
}

// The batch's SET QUOTED_IDENTIFIER and SET NOEXEC lines, applied after it
// was read: the server parses a whole batch before running any of it.
void ApplySessionOptions(SConnection& connection, const std::string& text) {
    // Reads the first three words of each line in any case and passes over lines that are not SET
    // with ON or OFF. The lines take effect in their order, one after another.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(Lower(line));
        std::string set;
        std::string option;
        std::string value;
        words >> set >> option >> value;
        if (set != "set" || (value != "on" && value != "off")) {
            continue;
        }
        // Under NOEXEC the setting is not run, so it changes nothing. After \"set noexec on\" a
        // following \"set quoted_identifier on\" in the same batch is passed over, while \"set
        // noexec off\" has to be obeyed or the session could not leave that state.
        if (option == "quoted_identifier" && !connection.noexec) {
            connection.quoted_identifier = value == "on";
        } else if (option == "noexec") {
            connection.noexec = value == "on";
        }
    }
}

// The results of a statement, and the sleep before its first one.
std::vector<SResult> Answer(SConnection& connection, const std::string& text, int& sleep_ms) {
    // The order of the checks below is the order of the server's: an expired login is turned away
    // first, then a batch that does not parse; after that come the fixture's entries, and last the
    // statements the fake knows by itself. The results are made in full here, at ct_send, and so
    // are the changes to the session.
    const std::string statement = fake_fixture::NormaliseStatement(text);
    std::vector<SResult> results;
    const std::string lower = Lower(statement);
    // The blank at the end keeps procedures with longer names from passing as sp_password, which
    // an expired login may run while it may run nothing else.
    const bool change_password = StartsWith(lower, "sp_password ") || StartsWith(lower, "exec sp_password ");
    if (connection.expired && !change_password) {
        SResult failed;
        failed.type = CS_CMD_FAIL;
        failed.messages.push_back(
            ServerMessage(4022, 16, "Your password has expired; change it with sp_password before you go on."));
        results.push_back(std::move(failed));
        return results;
    }
    // The whole text is searched and not the normalised one. A session with quoted identifiers on,
    // and a server other than ASE, gives an empty name, which switches the check off.
    const std::string quoted_name = connection.quoted_identifier || Anywhere(connection) ? "" : QuotedName(text);
    // A refused batch is left out of \"ran\" and its SET lines take no effect, as both are handled
    // below this return. A batch with both faults is reported for its quoted name.
    if (HoldsGoLine(text) || !quoted_name.empty()) {
        SResult failed;
        failed.type = CS_CMD_FAIL;
        failed.messages.push_back(
            ServerMessage(102, 15, "Incorrect syntax near '" + (quoted_name.empty() ? "go" : quoted_name) + "'."));
        results.push_back(std::move(failed));
        return results;
    }
    // Under NOEXEC the server compiles the batch (and shows its plan) but
    // runs nothing; only turning NOEXEC off again takes effect.
    if (!connection.noexec) {
        AddText("ran", text + "\n--\n");
    }
    // Comes after the check for quoted names: a batch that turns quoted identifiers on and uses a
    // quoted name is refused as a whole, and the name is accepted from the next batch on.
    ApplySessionOptions(connection, text);
    // Entries are asked before the built-in USE and sp_password, so a fixture can script those
    // statements itself. The built-in effects below, such as the new password, are then left out.
    if (const fake_fixture::SEntry* entry = FindEntry(connection, statement)) {
        sleep_ms = entry->sleep_ms;
        const auto repeat = State().repeats.find(statement);
        // A repeat count applies to the first table of the statement alone. With a count outcome,
        // a table and a second table, the first table is repeated and the second serves its rows
        // once.
        bool first_result = true;
        for (const fake_fixture::SOutcome& outcome : entry->outcomes) {
            const bool table = outcome.kind == fake_fixture::SOutcome::EKind::Result;
            AddOutcome(connection, outcome,
                       table && first_result && repeat != State().repeats.end() ? repeat->second : 0, results);
            first_result = first_result && !table;
        }
        // The message goes in front of those the first result already carries, as the change of
        // database precedes the rest. It needs a first result, so an entry with a use line has to
        // give at least one outcome.
        if (entry->use_database) {
            connection.database = *entry->use_database;
            results.front().messages.insert(
                results.front().messages.begin(),
                ServerMessage(5701, 10, "Changed database context to '" + connection.database + "'."));
        }
        return results;
    }
    if (StartsWith(lower, "use ")) {
        // Cut from the statement as written and not from the lower-case copy, so the database
        // keeps the case the caller gave it.
        connection.database = statement.substr(4);
        SResult done;
        done.messages.push_back(ServerMessage(5701, 10, "Changed database context to '" + connection.database + "'."));
        results.push_back(std::move(done));
        return results;
    }
    if (change_password) {
        // The offset skips an \"exec \" in front. The two texts have the same length, so a
        // position found in the lower-case copy holds for the original.
        const auto arguments = QuotedArguments(statement.substr(lower.find("sp_password")));
        const std::string current = PasswordOf(connection);
        // The new password must be there and not NULL, and the old one must be the one this
        // connection logged in with. An old password of NULL stands for an empty one.
        if (arguments.size() < 2 || !arguments[1] || arguments[0].value_or(std::string()) != current) {
            SResult failed;
            failed.type = CS_CMD_FAIL;
            failed.messages.push_back(
                ServerMessage(10316, 16, "Invalid caller's password specified, password left unchanged."));
            // A refusal comes as two results: the return status 1, which carries the message, and
            // then CS_CMD_FAIL without one, so the message is raised once and a caller that stops
            // at the status has seen it.
            results.push_back(StatusResult(1));
            results.back().messages = std::move(failed.messages);
            failed.messages.clear();
            results.push_back(std::move(failed));
            return results;
        }
        // Kept for the user, beyond this connection: Login compares later connects with it in
        // place of the scripted password, until FakeCtReset. The connection's own property changes
        // too, so that a second change on it has to name the new password as the old.
        State().passwords[UserOf(connection)] = *arguments[1];
        connection.texts[CS_PASSWORD] = *arguments[1];
        connection.expired = false;
        SetText("password", *arguments[1]);
        SResult status = StatusResult(0);
        status.messages.push_back(ServerMessage(17720, 10, "Password correctly set."));
        results.push_back(std::move(status));
        // A default result is CS_CMD_DONE without a row count, which ends the procedure's answer.
        results.emplace_back();
        return results;
    }
    // With entries scripted, a statement nobody foresaw is an error that names it in normalised
    // form, so the test shows what to add. With none scripted it falls through to a plain success.
    if (Scripted(connection)) {
        SResult failed;
        failed.type = CS_CMD_FAIL;
        failed.messages.push_back(ServerMessage(20000, 16, "No fixture entry for the statement: " + statement));
        results.push_back(std::move(failed));
        return results;
    }
    results.emplace_back();
    return results;
}

// Reads the fixture file, if one is named: null and the fault in `error`
// when it cannot be read or parsed.
std::shared_ptr<const fake_fixture::SFixture> ReadFixtureFile(std::string& error) {
    // Null with an empty error means that no file is named, which is no fault. Callers therefore
    // have to look at the error, not at the pointer, to tell whether the connect may go on.
    const char* path = std::getenv("TW_FAKE_CTLIB_FIXTURE");
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = std::string("Cannot read the fixture ") + path;
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    auto fixture = std::make_shared<fake_fixture::SFixture>();
    if (!fake_fixture::ParseFixture(text.str(), fake_ctlib::FixtureTypes(), *fixture, error)) {
        error = std::string("Fixture ") + path + ", " + error;
        return nullptr;
    }
    return fixture;
}

// The login's outcome: its messages, and false when it fails.
bool Login(SConnection& connection, std::vector<SMessage>& messages) {
    // Both fixtures are consulted, and their logins are put together. The messages are gathered
    // for the caller to deliver through Complete and not raised here, so they arrive at ct_poll
    // when I/O is deferred.
    const fake_fixture::SFixture* script = State().script.get();
    const fake_fixture::SFixture* file = connection.file.get();
    std::optional<fake_fixture::SDiagnostic> refused;
    std::vector<std::pair<std::string, std::string>> logins;
    std::vector<std::pair<std::string, std::string>> expired;
    for (const fake_fixture::SFixture* fixture : {script, file}) {
        if (fixture == nullptr) {
            continue;
        }
        // The script comes first in the loop, so its connect error is kept when the file has one
        // as well.
        if (!refused && fixture->connect_error) {
            refused = fixture->connect_error;
        }
        logins.insert(logins.end(), fixture->logins.begin(), fixture->logins.end());
        expired.insert(expired.end(), fixture->expired_logins.begin(), fixture->expired_logins.end());
    }
    if (refused) {
        messages.push_back(ClientMessage(refused->native, kSvCommFail, refused->text));
        return false;
    }
    const std::string user = UserOf(connection);
    std::string password = PasswordOf(connection);
    const auto changed = State().passwords.find(user);
    // Compares a scripted pair with the user and password of this connect. Once sp_password has
    // changed a user's password, the changed one is compared in place of the one in the pair.
    const auto matches = [&](const std::pair<std::string, std::string>& login) {
        if (login.first != user) {
            return false;
        }
        return changed != State().passwords.end() ? changed->second == password : login.second == password;
    };
    connection.expired = changed == State().passwords.end() && std::any_of(expired.begin(), expired.end(), matches);
    const bool known = std::any_of(logins.begin(), logins.end(), matches);
    // With no login line of either kind, any pair is let in, so a test that does not care about
    // logins need not script one.
    if (!connection.expired && !known && (!logins.empty() || !expired.empty())) {
        messages.push_back(ServerMessage(4002, 14, "Login failed."));
        messages.push_back(ClientMessage(
            4, kSvCommFail,
            "ct_connect(): protocol specific layer: external error: The attempt to connect to the server failed."));
        return false;
    }
    if (connection.expired) {
        messages.push_back(ServerMessage(4022, 10,
                                         "The password has expired, but you are still allowed to log in. You must "
                                         "change your password before you can continue."));
    }
    // A failure found from here on does not stop the gathering: the remaining messages are still
    // added, so the callbacks receive all that the login scripts say.
    bool ok = true;
    if (const fake_fixture::SEntry* entry = FindEntry(connection, "@connect")) {
        for (const fake_fixture::SOutcome& outcome : entry->outcomes) {
            for (const fake_fixture::SDiagnostic& info : outcome.infos) {
                messages.push_back(MessageOf(info, 10));
            }
            if (outcome.kind == fake_fixture::SOutcome::EKind::Error) {
                messages.push_back(MessageOf(outcome.error, 16));
                ok = false;
            }
        }
    }
    for (const SMessage& message : State().login_messages) {
        messages.push_back(message);
        // The limit is the one between information and error: a login message of severity 10 is
        // passed on and the login goes through, one of severity 11 or more is passed on and fails
        // it.
        ok = ok && message.severity <= 10;
    }
    if (!ok) {
        return false;
    }
    connection.database = "master";
    // The order is the reverse of the loop above, because here the last assignment wins: the
    // script's database overrides the file's, and master is left when neither names one.
    for (const fake_fixture::SFixture* fixture : {file, script}) {
        if (fixture != nullptr && !fixture->database.empty()) {
            connection.database = fixture->database;
        }
    }
    SetText("password", password);
    SetText("database", connection.database);
    return true;
}

void DropResults(SCommand& command) {
    // Puts the command back into the state in which ct_command and ct_send take a new statement.
    // The statement's text is kept. The current result itself is not emptied, so has_current is
    // what tells whether it may be used.
    command.results.clear();
    command.has_current = false;
    command.rows_done = true;
    command.sent = false;
    command.sleep_ms = 0;
    command.bindings.clear();
}

bool Fetchable(CS_INT type) {
    // These are the kinds with a table behind them. Callers ask this before they follow
    // SResult::table, which is null for CS_CMD_DONE and CS_CMD_FAIL.
    return type == CS_ROW_RESULT || type == CS_PARAM_RESULT || type == CS_STATUS_RESULT || type == CS_COMPUTE_RESULT ||
           type == CS_CURSOR_RESULT;
}

// Writes one row into the bindings: CS_SUCCEED, or CS_ROW_FAIL when a value
// did not fit or convert (the problem noted, a client message raised).
// A long value as the server sends it: no longer than the session's text
// size, in the server's bytes (UTF-8 texts, UTF-16 for UNITEXT, bytes).
std::string CutToTextSize(const SColumnDef& column, const std::string& value, long long text_size) {
    if (text_size <= 0 ||
        (column.datatype != CS_TEXT_TYPE && column.datatype != CS_IMAGE_TYPE && column.datatype != CS_UNITEXT_TYPE)) {
        return value;
    }
    if (column.binary) {
        // A binary value is written as two digits a byte behind a prefix of two characters, which
        // is kept and not counted. At a text size of 4, a value of ten digits keeps its first 8.
        const auto digits = static_cast<std::size_t>(text_size) * 2;
        return value.size() - 2 > digits ? value.substr(0, digits + 2) : value;
    }
    if (column.datatype == CS_UNITEXT_TYPE) {
        const std::u16string wide = fake_ctlib::Utf16Of(value);
        // The limit is in bytes and a UTF-16 unit takes two, so an odd text size is rounded down:
        // 5 bytes leave room for 2 units.
        const auto units = static_cast<std::size_t>(text_size / 2);
        if (wide.size() <= units) {
            return value;
        }
        // Back to UTF-8 by characters: count the first `units` of them.
        std::size_t pos = 0;
        std::size_t taken = 0;
        while (pos < value.size() && taken < units) {
            const auto lead = static_cast<unsigned char>(value[pos]);
            // The first byte of a UTF-8 character tells its length. A character of four bytes
            // takes two UTF-16 units, any shorter one a single unit. With 2 units allowed, a text
            // of a one-byte, a two-byte and another one-byte character is cut after byte 3.
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            taken += length == 4 ? 2 : 1;
            pos += length;
        }
        return value.substr(0, pos);
    }
    return value.size() > static_cast<std::size_t>(text_size) ? value.substr(0, static_cast<std::size_t>(text_size))
                                                              : value;
}

// `slot` is the element of the bound arrays the row goes into.
CS_RETCODE WriteRow(SCommand& command, int slot, std::vector<SMessage>& messages) {
    // Fills element `slot` of each bound array from the row next_row points at, but does not move
    // on; ct_fetch counts. It may be called only while next_row is below the table's total, which
    // also guarantees that there is a row to divide by.
    const STable& table = *command.current.table;
    const std::size_t distinct = table.rows.size();
    const std::size_t row = static_cast<std::size_t>(command.next_row % static_cast<long long>(distinct));
    CS_RETCODE status = CS_SUCCEED;
    // bindings is empty until the first ct_bind of a result. Rows fetched without any binding are
    // then passed over, which lets a caller skip a result by fetching it.
    for (std::size_t index = 0; index < command.bindings.size(); ++index) {
        SBinding& binding = command.bindings[index];
        if (!binding.bound) {
            continue;
        }
        // The cache is sized at the first row after ct_bind cleared it. It has a place for each
        // scripted row and not for each row served, so it stays small when rows repeat.
        if (binding.cache.size() != distinct) {
            binding.cache.assign(distinct, {});
        }
        SCachedCell& cell = binding.cache[row];
        // Converted at the first use and kept, with the text size in force at that moment.
        // Failures are kept as well, so a repeated row reports the same fault again without a new
        // conversion.
        if (cell.state == 0) {
            const std::optional<std::string>& value = table.rows[row][index];
            if (!value) {
                cell.state = 2;
            } else {
                std::string error;
                cell.state =
                    fake_ctlib::ConvertValue(table.columns[index],
                                             CutToTextSize(table.columns[index], *value, command.connection->text_size),
                                             binding.format.datatype, binding.format.format, cell.bytes, error)
                        ? 1
                        : 3;
                if (cell.state == 3) {
                    cell.bytes = error;
                }
            }
        }
        const CS_INT datatype = binding.format.datatype;
        // These datatypes have no length of their own, so the binding's maximum length limits what
        // may be written. The others are copied in full, and their buffer has to hold the type's
        // size whatever maxlength says.
        const bool sized = datatype == CS_CHAR_TYPE || datatype == CS_LONGCHAR_TYPE || datatype == CS_VARCHAR_TYPE ||
                           datatype == CS_TEXT_TYPE || datatype == CS_UNICHAR_TYPE || datatype == CS_UNITEXT_TYPE ||
                           datatype == CS_XML_TYPE || datatype == CS_BINARY_TYPE || datatype == CS_LONGBINARY_TYPE ||
                           datatype == CS_VARBINARY_TYPE || datatype == CS_IMAGE_TYPE;
        auto* buffer = static_cast<char*>(binding.buffer) + static_cast<std::size_t>(slot) * binding.stride;
        CS_INT* copied = binding.copied != nullptr ? binding.copied + slot : nullptr;
        CS_SMALLINT* indicator_out = binding.indicator != nullptr ? binding.indicator + slot : nullptr;
        // NULL is told through the indicator, so a column that can be NULL needs one bound.
        // Missing it is noted as a problem, but neither case makes the row fail.
        if (cell.state == 2) {
            if (indicator_out != nullptr) {
                *indicator_out = -1;
            } else {
                Problem("ct_fetch: NULL in column " + std::to_string(index + 1) + ", bound without an indicator");
            }
            if (copied != nullptr) {
                *copied = 0;
            }
            // Two zero bytes make the buffer an empty text both for single bytes and for UTF-16,
            // so a caller that reads the buffer before the indicator does not see the previous
            // row's value.
            if (sized && binding.format.maxlength >= 2) {
                buffer[0] = buffer[1] = 0;
            }
            continue;
        }
        // The buffer, length and indicator of this column are left as they were, and the loop goes
        // on, so the other columns of the row are still filled although the fetch reports
        // CS_ROW_FAIL.
        if (cell.state == 3) {
            Problem("ct_fetch: column " + std::to_string(index + 1) + ": " + cell.bytes);
            messages.push_back(ClientMessage(24, kSvApiFail, "ct_fetch(): conversion failed: " + cell.bytes));
            status = CS_ROW_FAIL;
            continue;
        }
        std::size_t length = cell.bytes.size();
        CS_SMALLINT indicator = 0;
        // A cut value is reported three ways: the problem text, CS_ROW_FAIL and an indicator with
        // the full length, held to 32767 because it is a small integer. A value of 300 bytes for a
        // buffer of 255 gives the indicator 300 and a copied length of 255.
        if (sized && length > static_cast<std::size_t>(std::max(binding.format.maxlength, 0))) {
            Problem("ct_fetch: the value of column " + std::to_string(index + 1) + " (" + std::to_string(length) +
                    " bytes) cut to the buffer's " + std::to_string(binding.format.maxlength));
            indicator = static_cast<CS_SMALLINT>(std::min<std::size_t>(length, 0x7fff));
            length = static_cast<std::size_t>(std::max(binding.format.maxlength, 0));
            status = CS_ROW_FAIL;
        }
        std::memcpy(buffer, cell.bytes.data(), length);
        if (copied != nullptr) {
            *copied = static_cast<CS_INT>(length);
        }
        if (indicator_out != nullptr) {
            *indicator_out = indicator;
        }
    }
    return status;
}

} // namespace

// ---- CS-Library ----

FAKE_CT_EXPORT CS_RETCODE cs_ctx_alloc(CS_INT version, CS_CONTEXT** context) {
    FAKE_CT_CALL("cs_ctx_alloc", version)
    std::string& versions = State().texts["versions"];
    // The versions tried are recorded in order, separated by commas, before the version is judged.
    // A test can so see how the back end works its way through the ones it knows.
    versions += (versions.empty() ? "" : ",") + std::to_string(version);
    if (context == nullptr) {
        Problem("cs_ctx_alloc without a place for the context");
        return CS_FAIL;
    }
    *context = nullptr;
    // The caller's pointer is null by now, so a refused version leaves no handle behind that looks
    // valid.
    if (!State().accepted_versions.empty() && State().accepted_versions.count(version) == 0) {
        return CS_FAIL;
    }
    auto* made = new SContext;
    made->version = version;
    State().live[made] = EKind::Context;
    *context = reinterpret_cast<CS_CONTEXT*>(made);
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE cs_ctx_drop(CS_CONTEXT* context) {
    FAKE_CT_CALL("cs_ctx_drop")
    auto* found = Check<SContext>(context, EKind::Context, "cs_ctx_drop");
    if (found == nullptr) {
        return CS_FAIL;
    }
    // Forgotten before it is deleted, so that the address is no longer accepted, also when the
    // allocator gives it out again for something else.
    Forget(found);
    delete found;
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE cs_config(CS_CONTEXT* context, CS_INT action, CS_INT property, CS_VOID* buffer, CS_INT length,
                                    CS_INT* out_length) {
    FAKE_CT_CALL("cs_config", action, property, length)
    (void)buffer;
    (void)out_length;
    if (Check<SContext>(context, EKind::Context, "cs_config") == nullptr) {
        return CS_FAIL;
    }
    // A locale given as a property must be a live one. Check is asked for void because the
    // caller's buffer is the handle itself and nothing of it is read.
    if (action == CS_SET && property == CS_LOC_PROP &&
        Check<void>(buffer, EKind::Locale, "cs_config(CS_LOC_PROP)") == nullptr) {
        return CS_FAIL;
    }
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE cs_loc_alloc(CS_CONTEXT* context, CS_LOCALE** locale) {
    FAKE_CT_CALL("cs_loc_alloc")
    if (Check<SContext>(context, EKind::Context, "cs_loc_alloc") == nullptr || locale == nullptr) {
        return CS_FAIL;
    }
    // A locale has no contents here. One byte is allocated so that it has an address of its own to
    // be registered and checked; it is made with new[] and needs the delete[] in cs_loc_drop.
    auto* made = new char[1];
    State().live[made] = EKind::Locale;
    *locale = reinterpret_cast<CS_LOCALE*>(made);
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE cs_loc_drop(CS_CONTEXT* context, CS_LOCALE* locale) {
    FAKE_CT_CALL("cs_loc_drop")
    (void)context;
    auto* found = Check<char>(locale, EKind::Locale, "cs_loc_drop");
    if (found == nullptr) {
        return CS_FAIL;
    }
    Forget(found);
    delete[] found;
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE cs_locale(CS_CONTEXT* context, CS_INT action, CS_LOCALE* locale, CS_INT type, CS_CHAR* buffer,
                                    CS_INT length, CS_INT* out_length) {
    FAKE_CT_CALL("cs_locale", action, type, length)
    (void)out_length;
    if (Check<SContext>(context, EKind::Context, "cs_locale") == nullptr ||
        Check<char>(locale, EKind::Locale, "cs_locale") == nullptr) {
        return CS_FAIL;
    }
    // The character set is recorded for the tests and changes nothing in the fake. Setting
    // CS_LC_ALL clears the record, since it replaces the whole locale; a character set meant to
    // last has to be set after it.
    if (action == CS_SET && type == CS_SYB_CHARSET) {
        SetText("charset", TextOf(buffer, length));
    } else if (action == CS_SET && type == CS_LC_ALL) {
        SetText("charset", "");
    }
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE cs_dt_crack(CS_CONTEXT* context, CS_INT datatype, CS_VOID* value, CS_DATEREC* record) {
    FAKE_CT_CALL("cs_dt_crack", datatype)
    if (Check<SContext>(context, EKind::Context, "cs_dt_crack") == nullptr || value == nullptr || record == nullptr) {
        return CS_FAIL;
    }
    // Fails for a datatype that holds no date or time, and notes it as a problem, since a caller
    // should have decided by the datatype before asking.
    if (!fake_ctlib::CrackDate(datatype, value, *record)) {
        Problem("cs_dt_crack of datatype " + std::to_string(datatype) + ", no date");
        return CS_FAIL;
    }
    return CS_SUCCEED;
}

// ---- Client-Library: context ----

FAKE_CT_EXPORT CS_RETCODE ct_init(CS_CONTEXT* context, CS_INT version) {
    FAKE_CT_CALL("ct_init", version)
    if (Check<SContext>(context, EKind::Context, "ct_init") == nullptr) {
        return CS_FAIL;
    }
    // Recorded before it is judged, so \"init\" names the version also when it is refused.
    // Accepted versions are shared with cs_ctx_alloc.
    SetText("init", std::to_string(version));
    if (!State().accepted_versions.empty() && State().accepted_versions.count(version) == 0) {
        return CS_FAIL;
    }
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_exit(CS_CONTEXT* context, CS_INT option) {
    FAKE_CT_CALL("ct_exit", option)
    return Check<SContext>(context, EKind::Context, "ct_exit") == nullptr ? CS_FAIL : CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_config(CS_CONTEXT* context, CS_INT action, CS_INT property, CS_VOID* buffer, CS_INT length,
                                    CS_INT* out_length) {
    FAKE_CT_CALL("ct_config", action, property, length)
    if (Check<SContext>(context, EKind::Context, "ct_config") == nullptr) {
        return CS_FAIL;
    }
    if (action == CS_GET && property == CS_VER_STRING) {
        const std::string version = "Tarvon test Client-Library/15.7/P-EBF00000/Linux x86_64";
        if (buffer == nullptr || length <= 0) {
            Problem("ct_config(CS_VER_STRING) without a buffer");
            return CS_FAIL;
        }
        // The length returned is that of the whole string, even when less was copied, so a caller
        // can see what size it needs. The null character is added only where there is room, and a
        // string that was cut is answered with CS_FAIL.
        const std::size_t copied = std::min<std::size_t>(version.size(), static_cast<std::size_t>(length));
        std::memcpy(buffer, version.data(), copied);
        if (copied < static_cast<std::size_t>(length)) {
            static_cast<char*>(buffer)[copied] = '\0';
        }
        if (out_length != nullptr) {
            *out_length = static_cast<CS_INT>(version.size());
        }
        return copied == version.size() ? CS_SUCCEED : CS_FAIL;
    }
    return action == CS_SET ? CS_SUCCEED : CS_FAIL;
}

FAKE_CT_EXPORT CS_RETCODE ct_callback(CS_CONTEXT* context, CS_CONNECTION* connection, CS_INT action, CS_INT type,
                                      CS_VOID* function) {
    FAKE_CT_CALL("ct_callback", action, type)
    void** target = nullptr;
    // With a connection given, the context is not looked at. Setting a null function on a
    // connection takes its own callback away, and Deliver then goes back to the context's.
    if (connection != nullptr) {
        auto* found = Check<SConnection>(connection, EKind::Connection, "ct_callback");
        if (found == nullptr) {
            return CS_FAIL;
        }
        target = type == CS_SERVERMSG_CB   ? &found->server_callback
                 : type == CS_CLIENTMSG_CB ? &found->client_callback
                 : type == CS_DS_LOOKUP_CB ? &found->lookup_callback
                                           : nullptr;
    } else {
        auto* found = Check<SContext>(context, EKind::Context, "ct_callback");
        if (found == nullptr) {
            return CS_FAIL;
        }
        target = type == CS_SERVERMSG_CB   ? &found->server_callback
                 : type == CS_CLIENTMSG_CB ? &found->client_callback
                 : type == CS_DS_LOOKUP_CB ? &found->lookup_callback
                                           : nullptr;
    }
    if (target == nullptr) {
        return CS_FAIL;
    }
    if (action == CS_SET) {
        *target = function;
        return CS_SUCCEED;
    }
    // On CS_GET the argument changes its meaning: it is the address of a pointer that receives the
    // callback, not the callback itself.
    if (action == CS_GET && function != nullptr) {
        *static_cast<void**>(function) = *target;
        return CS_SUCCEED;
    }
    return CS_FAIL;
}

// ---- Client-Library: connections ----

FAKE_CT_EXPORT CS_RETCODE ct_con_alloc(CS_CONTEXT* context, CS_CONNECTION** connection) {
    FAKE_CT_CALL("ct_con_alloc")
    auto* owner = Check<SContext>(context, EKind::Context, "ct_con_alloc");
    if (owner == nullptr || connection == nullptr) {
        return CS_FAIL;
    }
    auto* made = new SConnection;
    // Nothing is copied from the context. The connection looks through this pointer whenever it
    // needs a callback or the version, so a callback set on the context later still applies to it,
    // and the context has to outlive it.
    made->context = owner;
    State().live[made] = EKind::Connection;
    *connection = reinterpret_cast<CS_CONNECTION*>(made);
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_con_drop(CS_CONNECTION* connection) {
    FAKE_CT_CALL("ct_con_drop")
    auto* found = Check<SConnection>(connection, EKind::Connection, "ct_con_drop");
    if (found == nullptr) {
        return CS_FAIL;
    }
    // The two refusals hold a back end to the client's order: ct_close, then ct_cmd_drop for each
    // command, then this. The handle stays live after a refusal, so the calls can be made up for
    // and the drop repeated.
    if (found->connected) {
        Problem("ct_con_drop of a connection still open (ct_close first)");
        return CS_FAIL;
    }
    if (!found->commands.empty()) {
        Problem("ct_con_drop with commands left (ct_cmd_drop first)");
        return CS_FAIL;
    }
    // The count of running calls is global. Deleting a connection whose call is still counted
    // there would leave FakeCtWaitUntilRunning reporting a statement for good.
    EndPending(found->pending);
    Forget(found);
    delete found;
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_con_props(CS_CONNECTION* connection, CS_INT action, CS_INT property, CS_VOID* buffer,
                                       CS_INT length, CS_INT* out_length) {
    FAKE_CT_CALL("ct_con_props", action, property, length)
    auto* found = Check<SConnection>(connection, EKind::Connection, "ct_con_props");
    if (found == nullptr) {
        return CS_FAIL;
    }
    // Properties passed as a CS_INT. Those not listed, apart from user data and the locale, are
    // taken as texts, so a new number property has to be added here, or its bytes would be read as
    // characters.
    static const std::set<CS_INT> kNumbers = {CS_NETIO,          CS_LOGIN_TIMEOUT,   CS_TIMEOUT,
                                              CS_SEC_ENCRYPTION, CS_EXTERNAL_CONFIG, CS_SEC_EXTENDED_ENCRYPTION};
    const bool number = kNumbers.count(property) != 0;
    std::string& props = State().texts["props"];
    if (action == CS_CLEAR) {
        if (property == CS_USERDATA) {
            found->user_data.clear();
        } else {
            found->texts.erase(property);
            found->numbers.erase(property);
        }
        // Clearing brings back the default, which is synchronous. The numbers entry is gone
        // already, but Complete goes by this flag.
        if (property == CS_NETIO) {
            found->deferred = false;
        }
        props += std::to_string(property) + " cleared\n";
        return CS_SUCCEED;
    }
    if (action == CS_SET) {
        if (buffer == nullptr) {
            Problem("ct_con_props(CS_SET) of " + std::to_string(property) + " without a value");
            return CS_FAIL;
        }
        if (property == CS_USERDATA) {
            if (length <= 0) {
                Problem("ct_con_props(CS_USERDATA) without a length");
                return CS_FAIL;
            }
            // The bytes are copied, so the caller's buffer may go away. A back end that stores a
            // pointer to its own object this way gets the pointer's bytes back in its callbacks.
            found->user_data.assign(static_cast<char*>(buffer), static_cast<char*>(buffer) + length);
            props += std::to_string(property) + "=" + std::to_string(length) + " bytes\n";
            return CS_SUCCEED;
        }
        // The locale is noted without being kept, so reading this property back finds nothing, and
        // the caller may drop the locale afterwards.
        if (property == CS_LOC_PROP) {
            props += std::to_string(property) + "=locale\n";
            return CS_SUCCEED;
        }
        if (number) {
            CS_INT value = 0;
            std::memcpy(&value, buffer, sizeof value);
            if (property == CS_NETIO) {
                // Changing the mode now would leave the call half way between the two kinds of
                // completion. It is noted as a problem, and the change is made all the same.
                if (found->pending.active && found->pending.ready > Clock::now()) {
                    Problem("CS_NETIO changed while a call is under way");
                }
                found->deferred = value == CS_DEFER_IO;
            }
            found->numbers[property] = value;
            props += std::to_string(property) + "=" + std::to_string(value) + "\n";
            return CS_SUCCEED;
        }
        const std::string value = TextOf(static_cast<const CS_CHAR*>(buffer), length);
        found->texts[property] = value;
        props += std::to_string(property) + "=" + value + "\n";
        return CS_SUCCEED;
    }
    if (action != CS_GET || buffer == nullptr) {
        return CS_FAIL;
    }
    if (property == CS_USERDATA) {
        // Copies no more than the buffer holds and reports the full size. When no data was set the
        // call fails, which is how a callback can tell that its connection carries none.
        const std::size_t copied =
            std::min<std::size_t>(found->user_data.size(), static_cast<std::size_t>(std::max(length, 0)));
        if (copied < found->user_data.size()) {
            Problem("ct_con_props(CS_GET, CS_USERDATA) into a buffer smaller than the data");
        }
        std::memcpy(buffer, found->user_data.data(), copied);
        if (out_length != nullptr) {
            *out_length = static_cast<CS_INT>(found->user_data.size());
        }
        return found->user_data.empty() ? CS_FAIL : CS_SUCCEED;
    }
    if (number) {
        const auto value = found->numbers.find(property);
        // What a property reads as before it is set: synchronous I/O, the external configuration
        // as FakeCtSetExternalConfig says, and false for the others.
        CS_INT out = value != found->numbers.end()    ? value->second
                     : property == CS_NETIO           ? CS_SYNC_IO
                     : property == CS_EXTERNAL_CONFIG ? (State().external_config != 0 ? CS_TRUE : CS_FALSE)
                                                      : CS_FALSE;
        std::memcpy(buffer, &out, sizeof out);
        if (out_length != nullptr) {
            *out_length = sizeof out;
        }
        return CS_SUCCEED;
    }
    const auto value = found->texts.find(property);
    if (value == found->texts.end()) {
        return CS_FAIL;
    }
    // One byte is kept back for the null character. With a length of 4, \"sybase\" comes back as
    // \"syb\", while out_length says 6, the length of the whole value without its terminator.
    const std::size_t copied =
        std::min<std::size_t>(value->second.size(), static_cast<std::size_t>(std::max(length - 1, 0)));
    std::memcpy(buffer, value->second.data(), copied);
    static_cast<char*>(buffer)[copied] = '\0';
    if (out_length != nullptr) {
        *out_length = static_cast<CS_INT>(value->second.size());
    }
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_connect(CS_CONNECTION* connection, CS_CHAR* server, CS_INT length) {
    FAKE_CT_CALL("ct_connect", length)
    auto* found = Check<SConnection>(connection, EKind::Connection, "ct_connect");
    if (found == nullptr) {
        return CS_FAIL;
    }
    RaiseQueued(call, found);
    if (found->connected) {
        Problem("ct_connect of a connection already open");
        return CS_FAIL;
    }
    if (Busy(found, "ct_connect")) {
        return CS_BUSY;
    }
    // Recorded before the outcome is known, so tests can see the server name of a connect that
    // fails. The name also goes into each server message delivered later.
    found->server = TextOf(server, length);
    SetText("server", found->server);
    std::string error;
    found->file = ReadFixtureFile(error);
    std::vector<SMessage> messages;
    bool ok = false;
    // A value set on the connection, on or off, goes before the default from
    // FakeCtSetExternalConfig. A back end that switches it off explicitly thus connects even in
    // mode 2.
    const auto external = found->numbers.find(CS_EXTERNAL_CONFIG);
    const bool external_on =
        external != found->numbers.end() ? external->second != CS_FALSE : State().external_config != 0;
    // A fault in the fixture file is told as a failed connect with a client message, so it shows
    // up in the test through the back end's ordinary error path and no login is tried.
    if (!error.empty()) {
        messages.push_back(ClientMessage(1, kSvCommFail, error));
    } else if (external_on && State().external_config == 2) {
        messages.push_back(
            ClientMessage(2, kSvCommFail,
                          "ct_connect(): user api layer: external error: The configuration file has no section for " +
                              found->texts[CS_APPNAME] + "."));
    } else {
        ok = Login(*found, messages);
    }
    // Set now, also when the answer is CS_PENDING. Until the connect is polled for, Busy keeps
    // other calls off the connection if it is delayed.
    found->connected = ok;
    return Complete(call, found, nullptr, kCtConnect, ok ? CS_SUCCEED : CS_FAIL, std::move(messages));
}

FAKE_CT_EXPORT CS_RETCODE ct_close(CS_CONNECTION* connection, CS_INT option) {
    FAKE_CT_CALL("ct_close", option)
    auto* found = Check<SConnection>(connection, EKind::Connection, "ct_close");
    if (found == nullptr) {
        return CS_FAIL;
    }
    // A forced close does not wait for the call under way but ends it, which is what a back end
    // needs when the server no longer answers. An ordinary close in that state is refused.
    if (option != CS_FORCE_CLOSE && Busy(found, "ct_close")) {
        return CS_BUSY;
    }
    // Needed before Complete below starts the close as the new pending call, so that a call ended
    // by force is taken out of the running count.
    EndPending(found->pending);
    // With their results dropped, the commands may go to ct_cmd_drop without being reported as
    // having results left. The handles themselves stay live.
    for (SCommand* command : found->commands) {
        DropResults(*command);
    }
    found->connected = false;
    found->expired = false;
    return Complete(call, found, nullptr, kCtClose, CS_SUCCEED, {});
}

FAKE_CT_EXPORT CS_RETCODE ct_options(CS_CONNECTION* connection, CS_INT action, CS_INT option, CS_VOID* value,
                                     CS_INT length, CS_INT* out_length) {
    FAKE_CT_CALL("ct_options", action, option, length)
    (void)out_length;
    auto* found = Check<SConnection>(connection, EKind::Connection, "ct_options");
    if (found == nullptr) {
        return CS_FAIL;
    }
    if (Busy(found, "ct_options")) {
        return CS_BUSY;
    }
    if (action == CS_SET) {
        CS_INT number = 0;
        // A null value is recorded as 0. Each option set is logged as \"option=value\", but the
        // text size is the one that changes what the fake does.
        if (value != nullptr) {
            std::memcpy(&number, value, sizeof number);
        }
        AddText("options", std::to_string(option) + "=" + std::to_string(number) + "\n");
        if (option == CS_OPT_TEXTSIZE) {
            found->text_size = number;
        }
    }
    // Options are a matter between client and server, so setting one before the connect fails,
    // although it has been recorded.
    return Complete(call, found, nullptr, kCtOptions, found->connected ? CS_SUCCEED : CS_FAIL, {});
}

FAKE_CT_EXPORT CS_RETCODE ct_poll(CS_CONTEXT* context, CS_CONNECTION* connection, CS_INT milliseconds,
                                  CS_CONNECTION** completed_connection, CS_COMMAND** completed_command,
                                  CS_INT* completed_id, CS_INT* completed_status) {
    FAKE_CT_CALL("ct_poll", milliseconds)
    (void)context;
    SConnection* found = nullptr;
    if (connection != nullptr) {
        found = Check<SConnection>(connection, EKind::Connection, "ct_poll");
        if (found == nullptr) {
            return CS_FAIL;
        }
    } else {
        // Without a connection, any one with a call under way will do; the map gives them in no
        // set order. The cast comes before the kind is known, but the pointer is followed only
        // once the kind has matched.
        for (const auto& [handle, kind] : State().live) {
            auto* candidate = static_cast<SConnection*>(const_cast<void*>(handle));
            if (kind == EKind::Connection && candidate->pending.active) {
                found = candidate;
                break;
            }
        }
    }
    if (found == nullptr || !found->pending.active) {
        Problem("ct_poll with no call under way");
        return CS_QUIET;
    }
    // A call that needs no wait is recognised without reading the clock, which matters to
    // benchmarks that poll after each fetch.
    const bool done = found->pending.ready == Clock::time_point::min();
    // A negative time waits until the call completes, 0 looks once and returns, and a positive one
    // is the longest wait in milliseconds. The lock is free while waiting, so ct_cancel can come
    // in from another thread.
    if (!done && !WaitForPending(call.Lock(), found,
                                 milliseconds < 0    ? Clock::time_point::max()
                                 : milliseconds == 0 ? Clock::now()
                                                     : Later(milliseconds))) {
        // Timing out changes nothing: the call stays under way and may be polled for again.
        // CS_QUIET says that it was ended by someone else during the wait.
        return found->pending.active ? CS_TIMED_OUT : CS_QUIET;
    }
    SPending& pending = found->pending;
    if (completed_connection != nullptr) {
        *completed_connection = reinterpret_cast<CS_CONNECTION*>(found);
    }
    if (completed_command != nullptr) {
        *completed_command = reinterpret_cast<CS_COMMAND*>(pending.command);
    }
    if (completed_id != nullptr) {
        *completed_id = pending.id;
    }
    if (completed_status != nullptr) {
        *completed_status = pending.status;
    }
    // The messages are saved and the call ended before the callbacks run, and the out parameters
    // are already written by then. CS_SUCCEED below says that the poll worked; whether the polled
    // call did is in completed_status.
    std::vector<SMessage> messages;
    messages.swap(pending.messages);
    EndPending(pending);
    Deliver(call.Lock(), found, std::move(messages));
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_cancel(CS_CONNECTION* connection, CS_COMMAND* command, CS_INT type) {
    FAKE_CT_CALL("ct_cancel", Int(connection), Int(command), type)
    SConnection* owner = nullptr;
    SCommand* target = nullptr;
    // A command given narrows the cancel to that command. With the connection alone target stays
    // null, and the loops below then take in each command of the connection.
    if (command != nullptr) {
        target = Check<SCommand>(command, EKind::Command, "ct_cancel");
        if (target == nullptr) {
            return CS_FAIL;
        }
        owner = target->connection;
    } else {
        owner = Check<SConnection>(connection, EKind::Connection, "ct_cancel");
        if (owner == nullptr) {
            return CS_FAIL;
        }
    }
    AddText("cancels", std::to_string(type) + "\n");
    SPending& pending = owner->pending;
    // Attention does not ask Busy, as interrupting a call under way is its purpose, and it may
    // come from another thread while the first one waits. It answers at once, also with deferred
    // I/O.
    if (type == CS_CANCEL_ATTN) {
        // The server is told at once; the call under way ends cancelled.
        if (pending.active && pending.ready > Clock::now()) {
            // The call is not removed but made to complete now as cancelled, so the thread in
            // WaitForPending, or the next ct_poll, still collects it. The notify wakes a waiting
            // thread at once and not at the end of the sleep. A call already complete keeps its
            // own status.
            pending.status = CS_CANCELED;
            pending.ready = Clock::time_point::min();
            pending.messages.clear();
            State().changed.notify_all();
        }
        for (SCommand* each : owner->commands) {
            if (target == nullptr || each == target) {
                DropResults(*each);
            }
        }
        return CS_SUCCEED;
    }
    if (type != CS_CANCEL_ALL && type != CS_CANCEL_CURRENT) {
        Problem("ct_cancel of type " + std::to_string(type));
        return CS_FAIL;
    }
    if (type == CS_CANCEL_CURRENT && target == nullptr) {
        Problem("ct_cancel(CS_CANCEL_CURRENT) without a command");
        return CS_FAIL;
    }
    if (Busy(owner, "ct_cancel")) {
        return CS_BUSY;
    }
    if (type == CS_CANCEL_CURRENT) {
        // Only the current result is given up: sent and the queued results stay, so the next
        // ct_results goes on with what follows. Cancelling all drops the rest of the answer too
        // and makes the command ready for a new statement.
        target->rows_done = true;
        target->bindings.clear();
    } else {
        for (SCommand* each : owner->commands) {
            if (target == nullptr || each == target) {
                DropResults(*each);
            }
        }
    }
    return Complete(call, owner, target, kCtCancel, CS_SUCCEED, {});
}

// ---- Client-Library: commands ----

FAKE_CT_EXPORT CS_RETCODE ct_cmd_alloc(CS_CONNECTION* connection, CS_COMMAND** command) {
    FAKE_CT_CALL("ct_cmd_alloc")
    auto* owner = Check<SConnection>(connection, EKind::Connection, "ct_cmd_alloc");
    if (owner == nullptr || command == nullptr) {
        return CS_FAIL;
    }
    auto* made = new SCommand;
    made->connection = owner;
    owner->commands.insert(made);
    State().live[made] = EKind::Command;
    *command = reinterpret_cast<CS_COMMAND*>(made);
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_cmd_drop(CS_COMMAND* command) {
    FAKE_CT_CALL("ct_cmd_drop")
    auto* found = Check<SCommand>(command, EKind::Command, "ct_cmd_drop");
    if (found == nullptr) {
        return CS_FAIL;
    }
    // Noted as a problem, but the command is dropped nonetheless, unlike ct_con_drop, which
    // refuses. Its results go with it.
    if (found->sent) {
        Problem("ct_cmd_drop of a command with results left (cancel them first)");
    }
    // The pending call holds a plain pointer to the command, which ct_poll would hand out after
    // the command is gone.
    if (found->connection->pending.command == found) {
        EndPending(found->connection->pending);
    }
    found->connection->commands.erase(found);
    Forget(found);
    delete found;
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_command(CS_COMMAND* command, CS_INT type, CS_VOID* buffer, CS_INT length, CS_INT option) {
    FAKE_CT_CALL("ct_command", type, length, option)
    auto* found = Check<SCommand>(command, EKind::Command, "ct_command");
    if (found == nullptr) {
        return CS_FAIL;
    }
    if (Busy(found->connection, "ct_command")) {
        return CS_BUSY;
    }
    if (type != CS_LANG_CMD) {
        Problem("ct_command of type " + std::to_string(type) + ", not a language command");
        return CS_FAIL;
    }
    if (found->sent) {
        Problem("ct_command while the last statement's results are not all read or cancelled");
        return CS_FAIL;
    }
    // The text is copied and kept after ct_send, so the caller's buffer is free when this returns.
    // Nothing reaches the server before ct_send.
    found->text = TextOf(static_cast<const CS_CHAR*>(buffer), length);
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_send(CS_COMMAND* command) {
    FAKE_CT_CALL("ct_send")
    auto* found = Check<SCommand>(command, EKind::Command, "ct_send");
    if (found == nullptr) {
        return CS_FAIL;
    }
    SConnection* owner = found->connection;
    RaiseQueued(call, owner);
    if (Busy(owner, "ct_send")) {
        return CS_BUSY;
    }
    if (!owner->connected) {
        Problem("ct_send on a connection not open");
        return CS_FAIL;
    }
    if (found->sent) {
        Problem("ct_send while the last statement's results are not all read or cancelled");
        return CS_FAIL;
    }
    // Logged whatever the server makes of it. \"sent\" holds each statement that got here, while
    // \"ran\", written by Answer, leaves out those refused or compiled under NOEXEC.
    AddText("sent", found->text + "\n--\n");
    SetText("last", found->text);
    int sleep_ms = 0;
    // The whole answer is worked out here, but the send itself succeeds even for a statement that
    // fails: the error comes as a result with its messages from ct_results. The sleep is put off
    // likewise, to the first ct_results.
    std::vector<SResult> results = Answer(*owner, found->text, sleep_ms);
    found->results.assign(std::make_move_iterator(results.begin()), std::make_move_iterator(results.end()));
    found->sent = true;
    found->sleep_ms = sleep_ms;
    found->has_current = false;
    found->rows_done = true;
    // Taken from the connection after Answer, which may have changed it through a USE.
    SetText("database", owner->database);
    return Complete(call, owner, found, kCtSend, CS_SUCCEED, {});
}

FAKE_CT_EXPORT CS_RETCODE ct_results(CS_COMMAND* command, CS_INT* result_type) {
    FAKE_CT_CALL("ct_results")
    auto* found = Check<SCommand>(command, EKind::Command, "ct_results");
    if (found == nullptr || result_type == nullptr) {
        return CS_FAIL;
    }
    SConnection* owner = found->connection;
    RaiseQueued(call, owner);
    if (Busy(owner, "ct_results")) {
        return CS_BUSY;
    }
    // The caller has to fetch until CS_END_DATA or cancel the result. Having read the last row is
    // not enough, since rows_done is set by the fetch that finds nothing more. The result stays
    // current, so fetching can go on after this failure.
    if (found->has_current && Fetchable(found->current.type) && !found->rows_done) {
        Problem("ct_results with rows of the current result left (fetch them or cancel them first)");
        std::vector<SMessage> messages{
            ClientMessage(16, kSvApiFail,
                          "ct_results(): user api layer: external error: This routine cannot be called until all "
                          "fetchable results have been completely processed.")};
        Deliver(call.Lock(), owner, std::move(messages));
        return CS_FAIL;
    }
    // Nothing was sent, or the answer was already read to its end or cancelled, so there are no
    // results; this is no fault, and a loop over ct_results just ends.
    if (!found->sent) {
        *result_type = 0;
        return Complete(call, owner, found, kCtResults, CS_END_RESULTS, {});
    }
    // Taken once, so the first ct_results after a send waits and the later ones do not. It has to
    // be read before DropResults below, which sets it to 0.
    const int sleep_ms = found->sleep_ms;
    found->sleep_ms = 0;
    if (found->results.empty()) {
        // Clears sent, which makes the command ready for its next statement. A caller that stops
        // before CS_END_RESULTS has to cancel instead.
        DropResults(*found);
        return Complete(call, owner, found, kCtResults, CS_END_RESULTS, {}, sleep_ms, sleep_ms > 0);
    }
    found->current = std::move(found->results.front());
    found->results.pop_front();
    found->has_current = true;
    found->next_row = 0;
    found->rows_done = !Fetchable(found->current.type);
    // A binding belongs to the columns of one result. Left in place, it would write the next
    // result's values into buffers laid out for other types.
    found->bindings.clear();
    *result_type = found->current.type;
    std::vector<SMessage> messages = found->current.messages;
    return Complete(call, owner, found, kCtResults, CS_SUCCEED, std::move(messages), sleep_ms, sleep_ms > 0);
}

FAKE_CT_EXPORT CS_RETCODE ct_res_info(CS_COMMAND* command, CS_INT type, CS_VOID* buffer, CS_INT length,
                                      CS_INT* out_length) {
    FAKE_CT_CALL("ct_res_info", type, length)
    auto* found = Check<SCommand>(command, EKind::Command, "ct_res_info");
    if (found == nullptr || buffer == nullptr) {
        return CS_FAIL;
    }
    if (!found->has_current) {
        Problem("ct_res_info with no current result");
        return CS_FAIL;
    }
    CS_INT value = 0;
    if (type == CS_ROW_COUNT) {
        // A row count comes with CS_CMD_DONE alone; asked during any other result the answer is
        // -1, the same as for a CS_CMD_DONE without a known count.
        value = found->current.type == CS_CMD_DONE ? static_cast<CS_INT>(found->current.count) : -1;
    } else if (type == CS_NUMDATA) {
        if (!Fetchable(found->current.type)) {
            Problem("ct_res_info(CS_NUMDATA) of a result without columns");
            return CS_FAIL;
        }
        value = static_cast<CS_INT>(found->current.table->columns.size());
    } else {
        return CS_FAIL;
    }
    std::memcpy(buffer, &value, sizeof value);
    if (out_length != nullptr) {
        *out_length = sizeof value;
    }
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_describe(CS_COMMAND* command, CS_INT item, void* format) {
    FAKE_CT_CALL("ct_describe", item)
    auto* found = Check<SCommand>(command, EKind::Command, "ct_describe");
    if (found == nullptr || format == nullptr) {
        return CS_FAIL;
    }
    // Items count from 1. The kind is tested before the table is used, as results without rows
    // have none.
    if (!found->has_current || !Fetchable(found->current.type) || item < 1 ||
        item > static_cast<CS_INT>(found->current.table->columns.size())) {
        Problem("ct_describe of item " + std::to_string(item) + ", which the current result does not have");
        return CS_FAIL;
    }
    const SColumnDef& column = found->current.table->columns[static_cast<std::size_t>(item - 1)];
    SDataFmt out{};
    // A longer name is cut so that a null character remains behind it: the older build keeps at
    // most 131 bytes, the newer 255.
    const std::size_t name_length = std::min<std::size_t>(column.name.size(), kNameSize - 1);
    std::memcpy(out.name, column.name.data(), name_length);
    out.namelen = static_cast<CS_INT>(name_length);
    out.datatype = column.datatype;
    out.format = CS_FMT_UNUSED;
    out.maxlength = column.maxlength;
    out.scale = column.scale;
    out.precision = column.precision;
    out.status = column.status;
    out.count = 1;
    out.usertype = column.usertype;
    out.locale = nullptr;
    // Copied as a whole, because the caller passes a plain pointer to a structure of the name size
    // it chose for this library; its buffer must be that large.
    std::memcpy(format, &out, sizeof out);
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_bind(CS_COMMAND* command, CS_INT item, void* format, CS_VOID* buffer, CS_INT* copied,
                                  CS_SMALLINT* indicator) {
    FAKE_CT_CALL("ct_bind", item)
    auto* found = Check<SCommand>(command, EKind::Command, "ct_bind");
    if (found == nullptr || format == nullptr) {
        return CS_FAIL;
    }
    if (!found->has_current || !Fetchable(found->current.type) || item < 1 ||
        item > static_cast<CS_INT>(found->current.table->columns.size())) {
        Problem("ct_bind of item " + std::to_string(item) + ", which the current result does not have");
        return CS_FAIL;
    }
    SDataFmt bound{};
    // The format is copied, so the caller may reuse its structure for the next column. The buffers
    // are not: their addresses are kept.
    std::memcpy(&bound, format, sizeof bound);
    if (buffer == nullptr) {
        Problem("ct_bind of item " + std::to_string(item) + " without a buffer");
        return CS_FAIL;
    }
    // A count of 0 means one row a fetch, as for a format that was simply zeroed.
    const int count = std::max(bound.count, 1);
    // A fetch writes the same number of rows for all columns, and ct_fetch takes that number from
    // any of them, so they must agree. Columns left unbound do not matter.
    for (const SBinding& other : found->bindings) {
        if (other.bound && other.count != count) {
            Problem("ct_bind of item " + std::to_string(item) + " for " + std::to_string(count) +
                    " rows a fetch, another column for " + std::to_string(other.count));
            return CS_FAIL;
        }
    }
    const CS_INT version = found->connection->context->version;
    // Keeps the back end from using a newer datatype with a context of an older version. It gets
    // both a problem for the test and a client message, as the real library would answer with an
    // error.
    if (!fake_ctlib::VersionKnowsType(version, bound.datatype)) {
        Problem("ct_bind of item " + std::to_string(item) + " as datatype " + std::to_string(bound.datatype) +
                ", which a client of version " + std::to_string(version) + " does not know");
        std::vector<SMessage> messages{ClientMessage(3, kSvApiFail,
                                                     "ct_bind(): user api layer: external error: An illegal value of " +
                                                         std::to_string(bound.datatype) +
                                                         " given for parameter datatype.")};
        Deliver(call.Lock(), found->connection, std::move(messages));
        return CS_FAIL;
    }
    // Grown to the number of columns at the first bind, so that WriteRow can use one index for
    // bindings and columns. This comes after the checks, and a refused bind adds nothing.
    if (found->bindings.size() < found->current.table->columns.size()) {
        found->bindings.resize(found->current.table->columns.size());
    }
    SBinding& binding = found->bindings[static_cast<std::size_t>(item - 1)];
    binding.bound = true;
    binding.format = bound;
    binding.buffer = buffer;
    binding.copied = copied;
    binding.indicator = indicator;
    binding.count = count;
    // Arrays of a fixed-length type step by the type's length, of any other
    // by the maximum length.
    const std::size_t fixed = fake_ctlib::FixedLengthOf(bound.datatype);
    // With a maximum length of 30 for a text type, element 2 starts at byte 60. For a fixed-length
    // type maxlength is ignored here, so the caller's array has to be packed by the type's own
    // size.
    binding.stride = fixed != 0 ? fixed : static_cast<std::size_t>(std::max(bound.maxlength, 0));
    // The cached bytes were made for the old datatype and format, so binding a column again in the
    // middle of a result has to convert afresh.
    binding.cache.clear();
    return CS_SUCCEED;
}

FAKE_CT_EXPORT CS_RETCODE ct_fetch(CS_COMMAND* command, CS_INT type, CS_INT offset, CS_INT option, CS_INT* rows_read) {
    FAKE_CT_CALL("ct_fetch", type, offset, option)
    auto* found = Check<SCommand>(command, EKind::Command, "ct_fetch");
    if (found == nullptr) {
        return CS_FAIL;
    }
    SConnection* owner = found->connection;
    if (Busy(owner, "ct_fetch")) {
        return CS_BUSY;
    }
    if (!found->has_current || !Fetchable(found->current.type)) {
        Problem("ct_fetch with no result of rows");
        return CS_FAIL;
    }
    // Set to 0 first, so that the caller reads 0 at CS_END_DATA and not the number of the fetch
    // before.
    if (rows_read != nullptr) {
        *rows_read = 0;
    }
    // The end is reported by a fetch of its own. With 5 rows and arrays of 2 the fetches give 2, 2
    // and 1 rows with CS_SUCCEED, and the fourth gives CS_END_DATA, after which ct_results may go
    // on.
    if (found->rows_done || found->next_row >= found->current.table->total) {
        found->rows_done = true;
        return Complete(call, owner, found, kCtFetch, CS_END_DATA, {});
    }
    // ct_bind keeps the counts of all bound columns equal, so it makes no difference which one is
    // taken. With nothing bound a fetch passes over one row.
    int count = 1;
    for (const SBinding& binding : found->bindings) {
        if (binding.bound) {
            count = binding.count;
        }
    }
    std::vector<SMessage> messages;
    CS_RETCODE status = CS_SUCCEED;
    int written = 0;
    // Stops after a row that failed, which is counted as read: its number is the last of
    // rows_read, the rows before it are good, and the next fetch goes on behind it.
    while (written < count && found->next_row < found->current.table->total && status == CS_SUCCEED) {
        status = WriteRow(*found, written, messages);
        ++found->next_row;
        ++written;
    }
    if (rows_read != nullptr) {
        *rows_read = written;
    }
    return Complete(call, owner, found, kCtFetch, status, std::move(messages));
}

// ---- Client-Library: the directory ----

FAKE_CT_EXPORT CS_RETCODE ct_ds_lookup(CS_CONNECTION* connection, CS_INT action, CS_INT* request_id,
                                       CS_DS_LOOKUP_INFO* info, CS_VOID* user_data) {
    FAKE_CT_CALL("ct_ds_lookup", action)
    auto* found = Check<SConnection>(connection, EKind::Connection, "ct_ds_lookup");
    if (found == nullptr) {
        return CS_FAIL;
    }
    if (action != CS_SET || info == nullptr || info->objclass == nullptr) {
        Problem("ct_ds_lookup without CS_SET and an object class");
        return CS_FAIL;
    }
    // The object identifier comes with a length and need not end in a null character. The length
    // is held to the buffer's size, so a wrong one does not read beyond it.
    const std::string object_class(info->objclass->oid_buffer, static_cast<std::size_t>(std::clamp(
                                                                   info->objclass->oid_length, 0, CS_MAX_DS_STRING)));
    // Noted, but the lookup goes on and hands out the servers, so one wrong constant does not hide
    // the rest of the back end's directory code from the test.
    if (object_class != kServerObjectClass) {
        Problem("ct_ds_lookup of object class '" + object_class + "'");
    }
    if (request_id != nullptr) {
        *request_id = 1;
    }
    void* callback = found->lookup_callback != nullptr ? found->lookup_callback : found->context->lookup_callback;
    if (callback == nullptr) {
        Problem("ct_ds_lookup without a lookup callback");
        return CS_FAIL;
    }
    // The pointers are copied under the lock, as the list itself must not be walked without it.
    // The objects stay where they are until FakeCtReset, which must not be called during a lookup.
    std::vector<SDirectoryObject*> objects;
    for (const auto& object : State().directory) {
        objects.push_back(object.get());
    }
    auto* lookup = reinterpret_cast<FnDsLookupCb*>(callback);
    // The callback reads each object with ct_ds_objinfo, which takes the same lock.
    call.Lock().unlock();
    // An empty directory still calls back once, with a count of 0 and no object, so the back end
    // learns that the lookup is over.
    if (objects.empty()) {
        lookup(connection, 1, CS_SUCCEED, 0, nullptr, user_data);
    }
    // Each call is told the total number of objects, not the number left. Any answer but
    // CS_CONTINUE ends the lookup early, and that is no error.
    for (SDirectoryObject* object : objects) {
        if (lookup(connection, 1, CS_SUCCEED, static_cast<CS_INT>(objects.size()),
                   reinterpret_cast<CS_DS_OBJECT*>(object), user_data) != CS_CONTINUE) {
            break;
        }
    }
    call.Lock().lock();
    return Complete(call, found, nullptr, kCtDsLookup, CS_SUCCEED, {});
}

FAKE_CT_EXPORT CS_RETCODE ct_ds_objinfo(CS_DS_OBJECT* object, CS_INT action, CS_INT item, CS_INT number,
                                        CS_VOID* buffer, CS_INT length, CS_INT* out_length) {
    FAKE_CT_CALL("ct_ds_objinfo", action, item, number, length)
    const auto known = std::find_if(State().directory.begin(), State().directory.end(), [object](const auto& each) {
        // Objects are recognised by their address in the directory list and not through Check, as
        // they belong to the script and are neither allocated nor dropped by the back end.
        return reinterpret_cast<CS_DS_OBJECT*>(each.get()) == object;
    });
    if (known == State().directory.end() || action != CS_GET || buffer == nullptr) {
        Problem("ct_ds_objinfo of an object the lookup did not hand out, or without CS_GET and a buffer");
        return CS_FAIL;
    }
    const SDirectoryObject& found = **known;
    const auto count = static_cast<CS_INT>(found.attributes.size());
    if (item == CS_DS_NUMATTR) {
        std::memcpy(buffer, &count, sizeof count);
        if (out_length != nullptr) {
            *out_length = sizeof count;
        }
        return CS_SUCCEED;
    }
    if (number < 1 || number > count) {
        Problem("ct_ds_objinfo of attribute " + std::to_string(number) + " of " + std::to_string(count) +
                " (they count from 1)");
        return CS_FAIL;
    }
    // Attributes are asked for by number from 1, so number 1 is index 0. The check above has to
    // come first, and CS_DS_NUMATTR is answered before it because it needs no number.
    const auto& [type, values] = found.attributes[static_cast<std::size_t>(number - 1)];
    if (item == CS_DS_ATTRIBUTE) {
        if (length < static_cast<CS_INT>(sizeof(CS_ATTRIBUTE))) {
            Problem("ct_ds_objinfo(CS_DS_ATTRIBUTE) into a buffer too small");
            return CS_FAIL;
        }
        CS_ATTRIBUTE attribute{};
        const std::size_t oid_length = std::min<std::size_t>(type.size(), CS_MAX_DS_STRING - 1);
        std::memcpy(attribute.attr_type.oid_buffer, type.data(), oid_length);
        attribute.attr_type.oid_length = static_cast<CS_INT>(oid_length);
        attribute.attr_syntax = kAttrSyntaxString;
        // The caller reads this number first and sizes its buffer by it for CS_DS_ATTRVALS, which
        // answers all values in one go and fails when they do not all fit.
        attribute.attr_numvals = static_cast<CS_INT>(values.size());
        std::memcpy(buffer, &attribute, sizeof attribute);
        if (out_length != nullptr) {
            *out_length = sizeof attribute;
        }
        return CS_SUCCEED;
    }
    if (item == CS_DS_ATTRVALS) {
        const std::size_t needed = values.size() * sizeof(CS_ATTRVALUE);
        if (static_cast<std::size_t>(std::max(length, 0)) < needed) {
            Problem("ct_ds_objinfo(CS_DS_ATTRVALS) into a buffer too small for " + std::to_string(values.size()) +
                    " values");
            return CS_FAIL;
        }
        auto* out = static_cast<CS_ATTRVALUE*>(buffer);
        for (std::size_t index = 0; index < values.size(); ++index) {
            CS_ATTRVALUE value{};
            const std::size_t text_length = std::min<std::size_t>(values[index].size(), CS_MAX_DS_STRING - 1);
            std::memcpy(value.value_string.str_buffer, values[index].data(), text_length);
            value.value_string.str_length = static_cast<CS_INT>(text_length);
            // Each value is built in a zeroed local and then copied into its place, so a text
            // shorter than the field is followed by zeros and the caller's buffer needs no
            // preparation.
            std::memcpy(&out[index], &value, sizeof value);
        }
        if (out_length != nullptr) {
            *out_length = static_cast<CS_INT>(needed);
        }
        return CS_SUCCEED;
    }
    return CS_FAIL;
}

// ---- Controls (fake_ctlib_control.h) ----

FAKE_CT_EXPORT void FakeCtReset() {
    SState& state = State();
    std::lock_guard lock(state.mutex);
    // The entries are set back one by one and not cleared, as the static slots of FAKE_CT_CALL
    // refer to them for the life of the library. Live handles and the running count are kept too:
    // connections still open have to be closed and dropped in the ordinary way after a reset.
    for (auto& [name, entry] : state.entries) {
        entry = SEntryState{};
    }
    state.script.reset();
    state.accepted_versions.clear();
    state.login_messages.clear();
    state.directory.clear();
    state.repeats.clear();
    state.passwords.clear();
    state.quiet = false;
    state.external_config = 0;
    state.texts.clear();
    state.problems.clear();
    state.calls.clear();
}

FAKE_CT_EXPORT int FakeCtCallCount(const char* entry) {
    std::lock_guard lock(State().mutex);
    // Looks the name up without making an entry, so asking about a function that was not called
    // leaves no trace and gives 0.
    const auto found = State().entries.find(std::string_view(entry));
    return found == State().entries.end() ? 0 : found->second.calls;
}

FAKE_CT_EXPORT long long FakeCtArgument(const char* entry, int index) {
    std::lock_guard lock(State().mutex);
    const auto found = State().entries.find(std::string_view(entry));
    if (found == State().entries.end() || index < 0 ||
        static_cast<std::size_t>(index) >= found->second.arguments.size()) {
        // The same value answers an unknown entry point, an index out of range and an argument
        // that was -1, so pair it with FakeCtCallCount where that matters. In quiet mode the
        // arguments are those of the last call before it.
        return -1;
    }
    return found->second.arguments[static_cast<std::size_t>(index)];
}

FAKE_CT_EXPORT void FakeCtSetStatus(const char* entry, int status) {
    std::lock_guard lock(State().mutex);
    SEntryState& state = State().entries[entry];
    // From now on the entry point returns this status and does nothing else: no handle is made,
    // dropped or checked, and out parameters stay as they were. The calls are still counted.
    state.scripted = true;
    state.status = status;
}

FAKE_CT_EXPORT void FakeCtClearStatus(const char* entry) {
    std::lock_guard lock(State().mutex);
    // The entry point works normally again from its next call. A delay or client messages set for
    // it are left alone.
    State().entries[entry].scripted = false;
}

FAKE_CT_EXPORT const char* FakeCtScript(const char* fixture_text) {
    std::lock_guard lock(State().mutex);
    auto fixture = std::make_shared<fake_fixture::SFixture>();
    std::string error;
    if (!fake_fixture::ParseFixture(fixture_text != nullptr ? fixture_text : "", fake_ctlib::FixtureTypes(), *fixture,
                                    error)) {
        // A text that does not parse leaves the earlier script in force. The fault is returned as
        // text, and an empty string means success, so the test can compare the return value with
        // \"\".
        State().returned = error.empty() ? "the fixture does not parse" : error;
        return State().returned.c_str();
    }
    if (State().script) {
        // A later script's entries come first; its settings win where set.
        const fake_fixture::SFixture& earlier = *State().script;
        fixture->entries.insert(fixture->entries.end(), earlier.entries.begin(), earlier.entries.end());
        fixture->logins.insert(fixture->logins.end(), earlier.logins.begin(), earlier.logins.end());
        fixture->expired_logins.insert(fixture->expired_logins.end(), earlier.expired_logins.begin(),
                                       earlier.expired_logins.end());
        if (fixture->dbms_name.empty()) {
            fixture->dbms_name = earlier.dbms_name;
        }
        if (fixture->dbms_version.empty()) {
            fixture->dbms_version = earlier.dbms_version;
        }
        if (fixture->database.empty()) {
            fixture->database = earlier.database;
        }
        if (!fixture->connect_error) {
            fixture->connect_error = earlier.connect_error;
        }
    }
    // The merged fixture replaces the old one as a new object. Entries count from the next
    // statement on, also for connections already open, while logins and the database matter at the
    // next connect.
    State().script = fixture;
    State().returned.clear();
    return State().returned.c_str();
}

FAKE_CT_EXPORT void FakeCtAcceptVersions(const char* versions) {
    std::lock_guard lock(State().mutex);
    State().accepted_versions.clear();
    // Takes numbers separated by commas; empty items are passed over, and anything that is not a
    // number makes std::stoi throw. A null or empty list accepts all versions again.
    std::istringstream list(versions != nullptr ? versions : "");
    std::string item;
    while (std::getline(list, item, ',')) {
        if (!item.empty()) {
            State().accepted_versions.insert(std::stoi(item));
        }
    }
}

FAKE_CT_EXPORT void FakeCtSetDelay(const char* entry, int milliseconds) {
    std::lock_guard lock(State().mutex);
    // Takes effect in Complete, so it delays calls that talk to the server. The delayed call also
    // counts as running, which lets a test wait for it with FakeCtWaitUntilRunning and then cancel
    // it.
    State().entries[entry].delay_ms = milliseconds;
}

FAKE_CT_EXPORT void FakeCtAddLoginMessage(int number, int severity, const char* text) {
    std::lock_guard lock(State().mutex);
    // Every later login receives the message, until FakeCtReset. A severity above 10 also makes
    // the login fail.
    State().login_messages.push_back(ServerMessage(number, severity, text != nullptr ? text : ""));
}

FAKE_CT_EXPORT void FakeCtAddClientMessage(const char* entry, int number, int severity, const char* text) {
    std::lock_guard lock(State().mutex);
    // Queued for one use. The messages are raised by ct_connect, ct_send and ct_results, at the
    // start of the next call of the one named here.
    State().entries[entry].client_messages.push_back(ClientMessage(number, severity, text != nullptr ? text : ""));
}

FAKE_CT_EXPORT void FakeCtAddDirectoryObject(const char* attributes) {
    std::lock_guard lock(State().mutex);
    auto object = std::make_unique<SDirectoryObject>();
    std::istringstream list(attributes != nullptr ? attributes : "");
    std::string attribute;
    while (std::getline(list, attribute, ';')) {
        // The text lists attributes separated by semicolons, each a type, an equals sign and
        // values separated by bars. \"a=1|2;b=3\" gives a with the values 1 and 2, and b with 3. A
        // part without an equals sign becomes a type without values. The separators cannot be part
        // of a value.
        const std::size_t equals = attribute.find('=');
        std::vector<std::string> values;
        std::istringstream value_list(equals == std::string::npos ? "" : attribute.substr(equals + 1));
        std::string value;
        while (std::getline(value_list, value, '|')) {
            values.push_back(value);
        }
        object->attributes.emplace_back(attribute.substr(0, equals), std::move(values));
    }
    State().directory.push_back(std::move(object));
}

FAKE_CT_EXPORT void FakeCtAddDirectoryServer(const char* name) {
    // Does not take the lock, because FakeCtAddDirectoryObject does and the mutex is not
    // recursive. The name follows the rules of that format, so a semicolon or a bar in it would
    // split it.
    const std::string attributes =
        std::string(kServerVersionAttribute) + "=1;" + kServerNameAttribute + "=" + (name != nullptr ? name : "");
    FakeCtAddDirectoryObject(attributes.c_str());
}

FAKE_CT_EXPORT void FakeCtRepeatRows(const char* statement, long long total) {
    std::lock_guard lock(State().mutex);
    // Stored under the normalised statement, the form Answer looks up, so differences that
    // normalising removes do not matter. It takes effect at ct_send; a total of 0 or less serves
    // the scripted rows once.
    State().repeats[fake_fixture::NormaliseStatement(statement != nullptr ? statement : "")] = total;
}

FAKE_CT_EXPORT void FakeCtSetExternalConfig(int mode) {
    std::lock_guard lock(State().mutex);
    State().external_config = mode;
}

FAKE_CT_EXPORT void FakeCtSetQuiet(int quiet) {
    std::lock_guard lock(State().mutex);
    State().quiet = quiet != 0;
}

FAKE_CT_EXPORT int FakeCtWaitUntilRunning(int milliseconds) {
    std::unique_lock lock(State().mutex);
    // The condition is tested before waiting, so a statement that is already running is seen at
    // once. It is meant for a thread other than the one whose synchronous call is held up. The
    // result is 0 when the time ran out.
    return State().changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return State().running > 0; })
               ? 1
               : 0;
}

FAKE_CT_EXPORT const char* FakeCtText(const char* key) {
    std::lock_guard lock(State().mutex);
    const std::string_view name(key != nullptr ? key : "");
    if (name == "problems") {
        // Problems and calls are kept apart from the other texts, so they are answered by name
        // here. An unknown key gives an empty text, the same as one nothing was recorded for.
        State().returned = State().problems;
    } else if (name == "calls") {
        State().returned = State().calls;
    } else {
        const auto found = State().texts.find(name);
        State().returned = found == State().texts.end() ? std::string() : found->second;
    }
    return State().returned.c_str();
}

FAKE_CT_EXPORT int FakeCtLiveHandles() {
    std::lock_guard lock(State().mutex);
    // Contexts and locales are left out of the count, so a test can ask for 0 after closing its
    // sessions while the back end still holds its context.
    return static_cast<int>(std::count_if(State().live.begin(), State().live.end(), [](const auto& each) {
        return each.second == EKind::Connection || each.second == EKind::Command;
    }));
}
