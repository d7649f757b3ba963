// A fake Oracle client library (libclntsh.so) for the tests of the Oracle
// back end: no Oracle client can be installed here. It exports the entry
// points the back end resolves, with the signatures of
// dbaccess/oracle/oci_api.h, and is loaded through the back end's ordinary
// path (the Oracle home folder it sits in).
//
// It acts out a small scripted server (fake_oci_control.h has the scripting
// calls): handles and descriptors it hands out and checks on every use,
// attach and session begin, statements a test scripts with their described
// columns, rows, error records and the values a PL/SQL block writes into its
// bind variables, DBMS_OUTPUT lines, and a statement that blocks until
// OCIBreak, in its execute or at one of its rows, or that fails at one of its
// rows. Rows are fetched many at a time into the defines' arrays, as a real
// client does, and the arrays checked against each other. A column defined
// dynamically (OCI_DYNAMIC_FETCH and OCIDefineDynamic, the way LONG and LONG
// RAW values of any length are read) gets its value through the caller's
// callback, piece after piece, as a real client hands it over; a fixed
// define whose 16-bit returned length cannot say the value's length is a
// broken rule, since a real client would cut the value there. Texts cross
// the interface in UTF-16 with lengths in bytes, as the environment's
// character sets say; the fake turns them into UTF-8 for the tests and
// notes every call that breaks the rules (an odd byte length, a handle it
// did not hand out or of the wrong type) as a problem.
//
// Every entry point first counts its call and records its integer
// arguments. A status a test scripts for an entry (FakeOciSetStatus) is
// returned without acting the call out. Entry points the fake does not act
// out return OCI_ERROR unless scripted.
//
// Variants, one library each (see CMakeLists.txt beside this file):
//   (none)              the common client: OCIEnvCreate and OCITerminate,
//                       no OCIStmtFetch2, no XML
//   FAKE_OCI_XML        also OCIStmtFetch2, OCIXmlDbInitXmlCtx,
//                       OCIXmlDbFreeXmlCtx and XmlSaveDom: XMLTYPE columns
//                       (type 108 named "XMLTYPE") hand out an instance per
//                       row, serialised as UTF-16
//   FAKE_OCI_OLD        an old client: no OCIEnvCreate, and XmlSaveDom
//                       without the two OCIXmlDb calls
//   FAKE_OCI_MISSING    lacks OCIStmtExecute and OCIDefineByPos
//
// The fixture file: when $TW_FAKE_OCI_FIXTURE names a file, every
// OCIServerAttach reads it (fake_oci_fixture.h), and a statement no test
// scripted is answered from it when prepared, so that a whole program can
// meet the fake. The format is the fake ODBC server driver's
// (dbaccess/odbc/tests/fake_driver/README.md: exact, prefix and regex
// entries; result, column, row, count and error lines; login and
// connect-error), with one outcome a statement. Column types and the Oracle
// type code each is described as: varchar2, nvarchar2, varchar (1), char,
// nchar (96), number[(precision[,scale])], integer, float (2), binary_float
// (100), binary_double (101), long (8), date (12), timestamp[(digits)] (187),
// timestamp_tz (188), timestamp_ltz (232), raw (23), rowid (104), clob,
// nclob (112), blob (113), xmltype (108). An error line takes the server's
// code, "error ORA-00942 table or view does not exist", which reaches the
// caller as code 942 and the text "ORA-00942: table or view does not exist".
// A statement no entry matches fails with ORA-00900 naming it; login lines
// make every other user and password fail with ORA-01017; dbms-name and
// dbms-version make the banner OCIServerVersion writes ("<name> Release
// <version>"). A file that cannot be read or parsed fails the attach, naming
// the file and line.
//
// As the server does, a SQL statement (scripted or not) that ends in ";"
// fails its execute with ORA-00911; a PL/SQL unit keeps the ";" of its END.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dbaccess/oracle/oci_api.h"
#include "tests/support/fake_oci/fake_oci_fixture.h"

using namespace oci;

#define FAKE_OCI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Attribute codes the fake answers.
constexpr ub4 kAttrServer = 6;
constexpr ub4 kAttrSession = 7;
constexpr ub4 kAttrRowCount = 9;
constexpr ub4 kAttrRowsFetched = 197;
constexpr ub4 kAttrPrefetchRows = 11;
constexpr ub4 kAttrParamCount = 18;
constexpr ub4 kAttrUsername = 22;
constexpr ub4 kAttrPassword = 23;
constexpr ub4 kAttrStmtType = 24;
constexpr ub4 kAttrName = 4;
constexpr ub4 kAttrDataType = 2;
constexpr ub4 kAttrDataSize = 1;
constexpr ub4 kAttrCharSize = 286;
constexpr ub4 kAttrPrecision = 5;
constexpr ub4 kAttrScale = 6;
constexpr ub4 kAttrCharsetForm = 32;
constexpr ub4 kAttrTypeName = 8;

// External types the fake converts into.
constexpr ub2 kSqltInt = 3;
constexpr ub2 kSqltBdouble = 22;
constexpr ub2 kSqltStr = 5;
constexpr ub2 kSqltVnu = 6;
constexpr ub2 kSqltDate = 156;

struct SEntryState {
    int calls = 0;
    std::vector<long long> arguments; // of the last call
    bool scripted = false;
    int status = 0;
};

struct SColumnScript {
    std::string name;
    std::string type_name; // empty: the description gives none
    int type = 0;
    int data_size = 0;
    int precision = 0;
    int scale = 0;
};

struct SErrorRecord {
    int code = 0;
    std::string text;
};

struct SStatementScript {
    std::string text;
    int statement_type = 0;
    int affected_rows = 0;
    int execute_status = OCI_SUCCESS;
    std::vector<SErrorRecord> errors;
    std::vector<SColumnScript> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    // FakeOciRepeatRows: the rows served in turn until this many were
    // fetched (0: each once), and each cell as written into its define the
    // first time, copied from then on.
    std::size_t repeat_to = 0;
    struct SRendered {
        ub2 type = 0;
        sb4 size = 0;
        ub2 length = 0;
        std::size_t used = 0; // bytes copied into the define
        std::string bytes;
    };
    mutable std::vector<std::optional<SRendered>> rendered;
    std::map<std::string, std::optional<std::string>> outputs; // bind name -> value written by the statement
    bool blocks_until_break = false;
    // FakeOciBlockFetchUntilBreak: the fetch of this row (from 0) waits for
    // OCIBreak, once; -1 none.
    mutable long long fetch_blocks_at = -1;
    // FakeOciFailFetchAt: the fetch of this row (from 0) fails with this
    // record, once; -1 none.
    mutable long long fetch_fails_at = -1;
    SErrorRecord fetch_failure;
    bool from_fixture = false; // made for one prepare, never matched again
};

struct SBind {
    void* value = nullptr;
    sb4 size = 0;
    ub2 type = 0;
    sb2* indicator = nullptr;
};

struct SDefine {
    void* value = nullptr;
    sb4 size = 0;
    ub2 type = 0;
    sb2* indicator = nullptr;
    ub2* length = nullptr;
    // OCIDefineObject: where the row's object and its indicator structure go.
    void** object = nullptr;
    void** object_indicator = nullptr;
    // OCI_DYNAMIC_FETCH, and the callback OCIDefineDynamic gave it.
    bool dynamic = false;
    void* callback_context = nullptr;
    FnCallbackDefine* callback = nullptr;
};

// The handle type of an XMLTYPE instance the fake hands out for a row.
constexpr ub4 kXmlObject = 1001;

// Every handle and descriptor the fake hands out. The tag tells a handle of
// the fake from any other address.
constexpr std::uint32_t kHandleTag = 0x4F434946;

struct SHandle {
    std::uint32_t tag = kHandleTag;
    ub4 type = 0;
    bool descriptor = false;
    // Error handle: the records of the last failed call.
    std::vector<SErrorRecord> errors;
    // Session: attributes.
    std::string user;
    std::string password;
    // Statement.
    const SStatementScript* script = nullptr;
    std::string prepared;
    bool executed = false;
    std::size_t next_row = 0;
    int fetched = 0;
    ub4 rows_fetched = 0; // OCI_ATTR_ROWS_FETCHED: rows the last fetch call wrote
    std::map<std::string, SBind> binds;
    std::map<ub4, SDefine> defines;
    ub4 last_define = 0;
    // Parameter descriptor.
    const SColumnScript* column = nullptr;
    std::u16string text_attribute; // the last text attribute handed out
    // LOB locator: the value (UTF-16 units of a CLOB, or bytes) and where
    // the reading in pieces stands.
    bool lob_binary = false;
    std::u16string lob_text;
    std::string lob_bytes;
    std::size_t lob_read = 0;
    // Timestamp descriptor.
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    long nanoseconds = 0;
    // XMLTYPE instance: its document and its indicator structure.
    std::u16string xml;
    sb2 xml_indicator[2] = {0, 0};
};

struct SFakeState {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, SEntryState> entries;
    std::map<std::string, SErrorRecord> call_errors; // entry -> the record its scripted failure leaves
    int env_create_delay_ms = 0;
    std::set<SHandle*> live;
    std::vector<std::unique_ptr<SStatementScript>> statements;
    std::vector<std::string> output_lines;
    std::map<std::string, std::string> texts;
    std::string call_log;
    // FakeOciSetQuiet: calls are counted, but neither their arguments nor
    // the "calls" text are kept.
    bool quiet = false;
    std::string problems;
    std::string returned_text; // kept alive for FakeOciText
    bool broken = false;       // OCIBreak came while a statement blocked
    int blocked = 0;           // statements waiting for OCIBreak now
};

SFakeState& State() {
    static SFakeState state;
    return state;
}

// The environment handle handed out: any distinct address will do, the
// caller never looks inside.
char g_environment = 0;

int DefaultStatus(std::string_view entry) {
    const bool acted_out =
        entry == "OCIEnvNlsCreate" || entry == "OCIEnvCreate" || entry == "OCIHandleFree" || entry == "OCITerminate";
    return acted_out ? OCI_SUCCESS : OCI_ERROR;
}

// Counts the call, keeps its arguments and answers the entry's status;
// `scripted`, when given, learns whether a test scripted it.
sword Record(const char* entry, std::initializer_list<long long> arguments, bool* scripted = nullptr) {
    SFakeState& state = State();
    std::lock_guard lock(state.mutex);
    SEntryState& record = state.entries[entry];
    ++record.calls;
    if (!state.quiet) {
        record.arguments.assign(arguments.begin(), arguments.end());
        state.call_log += entry;
        state.call_log += ',';
    }
    if (scripted != nullptr) {
        *scripted = record.scripted;
    }
    return record.scripted ? record.status : DefaultStatus(entry);
}

// As Record, for an entry the fake acts out: true when a test scripted its
// status, which `status` then holds and the call returns as it is. A
// scripted failure leaves its error record in the error handle.
bool RecordScripted(const char* entry, std::initializer_list<long long> arguments, OCIError* error, sword& status) {
    bool scripted = false;
    status = Record(entry, arguments, &scripted);
    if (!scripted) {
        return false;
    }
    std::lock_guard lock(State().mutex);
    auto* handle = reinterpret_cast<SHandle*>(error);
    if (handle != nullptr && State().live.contains(handle)) {
        handle->errors.clear();
        const auto found = State().call_errors.find(entry);
        if (found != State().call_errors.end() && status != OCI_SUCCESS) {
            handle->errors.push_back(found->second);
        }
    }
    return true;
}

void Problem(const std::string& text) {
    // Under the state's lock.
    State().problems += text;
    State().problems += '\n';
}

long long Address(const void* pointer) {
    return static_cast<long long>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::string Utf8FromUtf16(const char16_t* text, std::size_t units) {
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::u16string Utf16FromUtf8(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t code = byte;
        int extra = 0;
        if (byte >= 0xF0) {
            code = byte & 0x07;
            extra = 3;
        } else if (byte >= 0xE0) {
            code = byte & 0x0F;
            extra = 2;
        } else if (byte >= 0xC0) {
            code = byte & 0x1F;
            extra = 1;
        }
        ++i;
        for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

// A text the caller passed with its length in bytes. Under the lock.
std::string ReadText(const char* entry, const OraText* text, long long bytes) {
    if (text == nullptr) {
        return {};
    }
    if (bytes % 2 != 0) {
        Problem(std::string(entry) + ": odd byte length " + std::to_string(bytes));
    }
    const auto* units = reinterpret_cast<const char16_t*>(text);
    const std::size_t count = static_cast<std::size_t>(bytes / 2);
    for (std::size_t i = 0; i < count; ++i) {
        if (units[i] == 0) {
            Problem(std::string(entry) + ": NUL inside the text's length");
            return Utf8FromUtf16(units, i);
        }
    }
    return Utf8FromUtf16(units, count);
}

// The handle behind a pointer, or null (and a problem) when the fake did not
// hand it out or it is of another type. Under the lock.
SHandle* Check(const char* entry, const void* pointer, ub4 type) {
    auto* handle = static_cast<SHandle*>(const_cast<void*>(pointer));
    if (pointer == nullptr || !State().live.contains(handle)) {
        Problem(std::string(entry) + ": unknown handle");
        return nullptr;
    }
    if (type != 0 && handle->type != type) {
        Problem(std::string(entry) + ": handle of type " + std::to_string(handle->type) + " where " +
                std::to_string(type) + " belongs");
        return nullptr;
    }
    return handle;
}

// Leaves one error record in the error handle (under the lock).
void SetError(OCIError* error, int code, const std::string& text) {
    auto* handle = reinterpret_cast<SHandle*>(error);
    if (handle == nullptr || !State().live.contains(handle)) {
        Problem("error record for an unknown error handle");
        return;
    }
    handle->errors.clear();
    handle->errors.push_back({code, text});
}

void ClearErrors(OCIError* error) {
    auto* handle = reinterpret_cast<SHandle*>(error);
    if (handle != nullptr && State().live.contains(handle)) {
        handle->errors.clear();
    }
}

sword CreateEnvironment(const char* entry, OCIEnv** env, ub4 mode, std::initializer_list<long long> arguments) {
    int delay_ms = 0;
    {
        std::lock_guard lock(State().mutex);
        delay_ms = State().env_create_delay_ms;
    }
    if (delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    }
    const sword status = Record(entry, arguments);
    if (env != nullptr) {
        *env = status == OCI_SUCCESS ? reinterpret_cast<OCIEnv*>(&g_environment) : nullptr;
    }
    (void)mode;
    return status;
}

const SStatementScript* FindScript(const std::string& text) {
    for (const auto& script : State().statements) {
        if (!script->from_fixture && script->text == text) {
            return script.get();
        }
    }
    return nullptr;
}

// The fixture's answer to a text no test scripted, kept with the scripts
// (under the lock); null without a fixture.
const SStatementScript* ScriptFromFixture(const std::string& text) {
    std::optional<fake_oci_fixture::SAnswer> answer = fake_oci_fixture::Answer(text);
    if (!answer) {
        return nullptr;
    }
    auto script = std::make_unique<SStatementScript>();
    script->text = text;
    script->from_fixture = true;
    script->statement_type = answer->statement_type;
    script->affected_rows = answer->affected_rows;
    for (fake_oci_fixture::SColumn& column : answer->columns) {
        script->columns.push_back({std::move(column.name), std::move(column.type_name), column.type, column.data_size,
                                   column.precision, column.scale});
    }
    script->rows = std::move(answer->rows);
    if (answer->error) {
        script->execute_status = OCI_ERROR;
        script->errors.push_back({answer->error->code, answer->error->text});
    }
    State().statements.push_back(std::move(script));
    return State().statements.back().get();
}

std::string BytesFromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The descriptor a define of a LOB or timestamp points at (under the lock).
SHandle* DescriptorAt(void* buffer, ub4 type) {
    if (buffer == nullptr) {
        return nullptr;
    }
    return Check("define", *static_cast<void**>(buffer), type);
}

// Writes a value given as text into a define or bind buffer of an external
// type; false when it does not fit. Byte strings (RAW, BLOB) are given in
// hex; a CLOB value as its text; a timestamp as "YYYY-MM-DD HH:MI:SS.F".
bool WriteValue(void* buffer, sb4 size, ub2 type, const std::string& value, ub2* length) {
    if (type == 15 || type == 23 || type == 24) {
        const std::string bytes = BytesFromHex(value);
        if (buffer == nullptr || static_cast<std::size_t>(size) < bytes.size()) {
            return false;
        }
        if (length != nullptr && bytes.size() > 0xFFFF) {
            Problem("a value of " + std::to_string(bytes.size()) +
                    " bytes in a define whose returned length is 16 bits");
            return false;
        }
        std::memcpy(buffer, bytes.data(), bytes.size());
        if (length != nullptr) {
            *length = static_cast<ub2>(bytes.size());
        }
        return true;
    }
    if (type == 112 || type == 113) {
        SHandle* locator = DescriptorAt(buffer, OCI_DTYPE_LOB);
        if (locator == nullptr) {
            return false;
        }
        locator->lob_binary = type == 113;
        locator->lob_text = type == 112 ? Utf16FromUtf8(value) : std::u16string();
        locator->lob_bytes = type == 113 ? BytesFromHex(value) : std::string();
        locator->lob_read = 0;
        return true;
    }
    if (type == 116) {
        // A REF CURSOR: the value names the scripted query it is opened on.
        SHandle* cursor =
            buffer != nullptr ? Check("cursor bind", *static_cast<void**>(buffer), OCI_HTYPE_STMT) : nullptr;
        if (cursor == nullptr) {
            return false;
        }
        cursor->script = FindScript(value);
        cursor->prepared = value;
        cursor->executed = cursor->script != nullptr;
        cursor->next_row = 0;
        cursor->fetched = 0;
        cursor->rows_fetched = 0;
        cursor->defines.clear();
        return cursor->executed;
    }
    if (type == 187 || type == 188 || type == 232) {
        SHandle* timestamp = DescriptorAt(buffer, OCI_DTYPE_TIMESTAMP);
        if (timestamp == nullptr) {
            return false;
        }
        char fraction[16] = {};
        std::sscanf(value.c_str(), "%d-%d-%d %d:%d:%d.%9[0-9]", &timestamp->year, &timestamp->month, &timestamp->day,
                    &timestamp->hour, &timestamp->minute, &timestamp->second, fraction);
        std::string digits(fraction);
        digits.resize(9, '0');
        timestamp->nanoseconds = std::stol(digits);
        return true;
    }
    if (type == kSqltStr) {
        const std::u16string text = Utf16FromUtf8(value);
        const std::size_t bytes = text.size() * 2;
        if (buffer == nullptr || static_cast<std::size_t>(size) < bytes + 2) {
            return false;
        }
        if (length != nullptr && bytes > 0xFFFF) {
            Problem("a value of " + std::to_string(bytes) + " bytes in a define whose returned length is 16 bits");
            return false;
        }
        std::memcpy(buffer, text.data(), bytes);
        std::memset(static_cast<char*>(buffer) + bytes, 0, 2);
        if (length != nullptr) {
            *length = static_cast<ub2>(bytes);
        }
        return true;
    }
    if (type == kSqltVnu) {
        // The fake's own number format: the double itself. Only
        // OCINumberToReal and OCINumberToInt of the fake read it.
        if (size < static_cast<sb4>(sizeof(OCINumber))) {
            return false;
        }
        OCINumber number{};
        const double real = std::stod(value);
        std::memcpy(number.OCINumberPart, &real, sizeof real);
        std::memcpy(buffer, &number, sizeof number);
        if (length != nullptr) {
            *length = sizeof number;
        }
        return true;
    }
    if (type == kSqltBdouble) {
        if (size < static_cast<sb4>(sizeof(double))) {
            return false;
        }
        const double real = std::stod(value);
        std::memcpy(buffer, &real, sizeof real);
        if (length != nullptr) {
            *length = sizeof real;
        }
        return true;
    }
    if (type == kSqltInt) {
        if (size != 4) {
            return false;
        }
        const std::int32_t number = std::stoi(value);
        std::memcpy(buffer, &number, 4);
        return true;
    }
    if (type == kSqltDate) {
        // "YYYY-MM-DD HH:MI:SS" into the 7 bytes of an OCIDate (year, month,
        // day, hour, minute, second), padded to 8.
        if (size < 8) {
            return false;
        }
        int year = 0;
        int month = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
        std::sscanf(value.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
        unsigned char bytes[8] = {};
        const auto year16 = static_cast<sb2>(year);
        std::memcpy(bytes, &year16, 2);
        bytes[2] = static_cast<unsigned char>(month);
        bytes[3] = static_cast<unsigned char>(day);
        bytes[4] = static_cast<unsigned char>(hour);
        bytes[5] = static_cast<unsigned char>(minute);
        bytes[6] = static_cast<unsigned char>(second);
        std::memcpy(buffer, bytes, 8);
        if (length != nullptr) {
            *length = 8;
        }
        return true;
    }
    return false;
}

// Waits (the state's lock held in `lock`) until OCIBreak, then fails as a
// real client fails the call it broke.
sword WaitForBreak(std::unique_lock<std::mutex>& lock, OCIError* error) {
    State().broken = false;
    ++State().blocked;
    State().changed.notify_all();
    // A bound wait, so that a test that never breaks still ends.
    State().changed.wait_for(lock, std::chrono::seconds(30), [] { return State().broken; });
    --State().blocked;
    State().broken = false;
    SetError(error, 1013, "ORA-01013: user requested cancel of current operation");
    return OCI_ERROR;
}

SStatementScript* ScriptAt(int id) {
    if (id < 0 || static_cast<std::size_t>(id) >= State().statements.size()) {
        return nullptr;
    }
    return State().statements[static_cast<std::size_t>(id)].get();
}

} // namespace

// ---- Controls (fake_oci_control.h) ----

FAKE_OCI_EXPORT void FakeOciReset() {
    std::lock_guard lock(State().mutex);
    SFakeState& state = State();
    state.entries.clear();
    state.call_errors.clear();
    state.quiet = false;
    state.env_create_delay_ms = 0;
    state.statements.clear();
    state.output_lines.clear();
    state.texts.clear();
    state.call_log.clear();
    state.problems.clear();
    state.broken = false;
    // Handles still live belong to whoever holds them; they stay valid.
}

FAKE_OCI_EXPORT int FakeOciCallCount(const char* entry) {
    std::lock_guard lock(State().mutex);
    const auto found = State().entries.find(entry);
    return found == State().entries.end() ? 0 : found->second.calls;
}

FAKE_OCI_EXPORT long long FakeOciArgument(const char* entry, int index) {
    std::lock_guard lock(State().mutex);
    const auto found = State().entries.find(entry);
    if (found == State().entries.end() || index < 0 ||
        static_cast<std::size_t>(index) >= found->second.arguments.size()) {
        return -1;
    }
    return found->second.arguments[static_cast<std::size_t>(index)];
}

FAKE_OCI_EXPORT void FakeOciSetStatus(const char* entry, int status) {
    std::lock_guard lock(State().mutex);
    SEntryState& record = State().entries[entry];
    record.scripted = true;
    record.status = status;
}

FAKE_OCI_EXPORT void FakeOciFailCall(const char* entry, int status, int code, const char* text) {
    std::lock_guard lock(State().mutex);
    SEntryState& record = State().entries[entry];
    record.scripted = true;
    record.status = status;
    State().call_errors[entry] = {code, text != nullptr ? text : ""};
}

FAKE_OCI_EXPORT void FakeOciSetEnvCreateDelay(int milliseconds) {
    std::lock_guard lock(State().mutex);
    State().env_create_delay_ms = milliseconds;
}

FAKE_OCI_EXPORT int FakeOciAddStatement(const char* text, int statement_type) {
    std::lock_guard lock(State().mutex);
    auto script = std::make_unique<SStatementScript>();
    script->text = text != nullptr ? text : "";
    script->statement_type = statement_type;
    State().statements.push_back(std::move(script));
    return static_cast<int>(State().statements.size()) - 1;
}

FAKE_OCI_EXPORT void FakeOciAddColumn(int statement, const char* name, int type, int data_size, int precision,
                                      int scale, const char* type_name) {
    std::lock_guard lock(State().mutex);
    if (SStatementScript* script = ScriptAt(statement)) {
        script->columns.push_back(
            {name != nullptr ? name : "", type_name != nullptr ? type_name : "", type, data_size, precision, scale});
    }
}

FAKE_OCI_EXPORT void FakeOciAddRow(int statement, const char* const* values) {
    std::lock_guard lock(State().mutex);
    SStatementScript* script = ScriptAt(statement);
    if (script == nullptr) {
        return;
    }
    std::vector<std::optional<std::string>> row;
    for (std::size_t i = 0; i < script->columns.size(); ++i) {
        row.push_back(values[i] != nullptr ? std::optional<std::string>(values[i]) : std::nullopt);
    }
    script->rows.push_back(std::move(row));
}

FAKE_OCI_EXPORT void FakeOciSetQuiet(int quiet) {
    std::lock_guard lock(State().mutex);
    State().quiet = quiet != 0;
}

FAKE_OCI_EXPORT void FakeOciRepeatRows(int statement, long long total) {
    std::lock_guard lock(State().mutex);
    if (SStatementScript* script = ScriptAt(statement)) {
        script->repeat_to = total > 0 ? static_cast<std::size_t>(total) : 0;
        script->rendered.clear();
    }
}

FAKE_OCI_EXPORT void FakeOciSetAffectedRows(int statement, int rows) {
    std::lock_guard lock(State().mutex);
    if (SStatementScript* script = ScriptAt(statement)) {
        script->affected_rows = rows;
    }
}

FAKE_OCI_EXPORT void FakeOciAddError(int statement, int status, int code, const char* text) {
    std::lock_guard lock(State().mutex);
    if (SStatementScript* script = ScriptAt(statement)) {
        script->execute_status = status;
        script->errors.push_back({code, text != nullptr ? text : ""});
    }
}

FAKE_OCI_EXPORT void FakeOciSetOutput(int statement, const char* bind_name, const char* value) {
    std::lock_guard lock(State().mutex);
    if (SStatementScript* script = ScriptAt(statement)) {
        script->outputs[bind_name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
}

FAKE_OCI_EXPORT void FakeOciBlockUntilBreak(int statement) {
    std::lock_guard lock(State().mutex);
    if (SStatementScript* script = ScriptAt(statement)) {
        script->blocks_until_break = true;
    }
}

FAKE_OCI_EXPORT void FakeOciBlockFetchUntilBreak(int statement, long long row) {
    std::lock_guard lock(State().mutex);
    if (SStatementScript* script = ScriptAt(statement)) {
        script->fetch_blocks_at = row;
    }
}

FAKE_OCI_EXPORT void FakeOciFailFetchAt(int statement, long long row, int code, const char* text) {
    std::lock_guard lock(State().mutex);
    if (SStatementScript* script = ScriptAt(statement)) {
        script->fetch_fails_at = row;
        script->fetch_failure = {code, text != nullptr ? text : ""};
    }
}

FAKE_OCI_EXPORT int FakeOciWaitUntilBlocked(int milliseconds) {
    std::unique_lock lock(State().mutex);
    return State().changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return State().blocked > 0; })
               ? 1
               : 0;
}

FAKE_OCI_EXPORT void FakeOciAddOutputLine(const char* line) {
    std::lock_guard lock(State().mutex);
    State().output_lines.emplace_back(line != nullptr ? line : "");
}

FAKE_OCI_EXPORT const char* FakeOciText(const char* key) {
    std::lock_guard lock(State().mutex);
    SFakeState& state = State();
    if (std::string(key) == "calls") {
        state.returned_text = state.call_log;
    } else if (std::string(key) == "problems") {
        state.returned_text = state.problems;
    } else {
        const auto found = state.texts.find(key);
        state.returned_text = found == state.texts.end() ? std::string() : found->second;
    }
    return state.returned_text.c_str();
}

FAKE_OCI_EXPORT int FakeOciLiveHandles() {
    std::lock_guard lock(State().mutex);
    return static_cast<int>(State().live.size());
}

// ---- Environment ----

#ifndef FAKE_OCI_OLD
// Arguments: mode, extra memory.
FAKE_OCI_EXPORT sword OCIEnvCreate(OCIEnv** env, ub4 mode, void*, FnMalloc*, FnRealloc*, FnFree*,
                                   std::size_t extra_memory, void**) {
    return CreateEnvironment("OCIEnvCreate", env, mode, {mode, static_cast<long long>(extra_memory)});
}
#endif

// Arguments: mode, extra memory, charset, national charset, context, and the
// three memory callbacks (addresses).
FAKE_OCI_EXPORT sword OCIEnvNlsCreate(OCIEnv** env, ub4 mode, void* context, FnMalloc* malloc_fn, FnRealloc* realloc_fn,
                                      FnFree* free_fn, std::size_t extra_memory, void**, ub2 charset,
                                      ub2 national_charset) {
    return CreateEnvironment("OCIEnvNlsCreate", env, mode,
                             {mode, static_cast<long long>(extra_memory), charset, national_charset, Address(context),
                              Address(reinterpret_cast<const void*>(malloc_fn)),
                              Address(reinterpret_cast<const void*>(realloc_fn)),
                              Address(reinterpret_cast<const void*>(free_fn))});
}

// Arguments: mode.
FAKE_OCI_EXPORT sword OCITerminate(ub4 mode) {
    return Record("OCITerminate", {mode});
}

// ---- Handles, descriptors, attributes ----

// Arguments: type, extra memory.
FAKE_OCI_EXPORT sword OCIHandleAlloc(const void* parent, void** handle, ub4 type, std::size_t extra_memory, void**) {
    sword status = 0;
    if (RecordScripted("OCIHandleAlloc", {type, static_cast<long long>(extra_memory)}, nullptr, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    if (parent != &g_environment) {
        Problem("OCIHandleAlloc: the parent is not the environment");
    }
    if (handle == nullptr) {
        Problem("OCIHandleAlloc: no place for the handle");
        return OCI_INVALID_HANDLE;
    }
    auto* made = new SHandle;
    made->type = type;
    State().live.insert(made);
    *handle = made;
    return OCI_SUCCESS;
}
// Arguments: type, and 1 when the handle is the environment handed out.
FAKE_OCI_EXPORT sword OCIHandleFree(void* handle, ub4 type) {
    const sword status = Record("OCIHandleFree", {type, handle == &g_environment ? 1 : 0});
    if (handle == &g_environment) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    if (SHandle* known = Check("OCIHandleFree", handle, type)) {
        State().live.erase(known);
        delete known;
    }
    return status;
}
// Arguments: type.
FAKE_OCI_EXPORT sword OCIDescriptorAlloc(const void* parent, void** descriptor, ub4 type, std::size_t, void**) {
    sword status = 0;
    if (RecordScripted("OCIDescriptorAlloc", {type}, nullptr, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    if (parent != &g_environment) {
        Problem("OCIDescriptorAlloc: the parent is not the environment");
    }
    auto* made = new SHandle;
    made->type = type;
    made->descriptor = true;
    State().live.insert(made);
    *descriptor = made;
    return OCI_SUCCESS;
}
// Arguments: type.
FAKE_OCI_EXPORT sword OCIDescriptorFree(void* descriptor, ub4 type) {
    sword status = 0;
    if (RecordScripted("OCIDescriptorFree", {type}, nullptr, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    if (SHandle* known = Check("OCIDescriptorFree", descriptor, type)) {
        State().live.erase(known);
        delete known;
    }
    return OCI_SUCCESS;
}
// Arguments: target type, size, attribute.
FAKE_OCI_EXPORT sword OCIAttrSet(void* target, ub4 target_type, void* value, ub4 size, ub4 attribute, OCIError* error) {
    sword status = 0;
    if (RecordScripted("OCIAttrSet", {target_type, size, attribute}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    SHandle* handle = Check("OCIAttrSet", target, target_type);
    if (handle == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    Check("OCIAttrSet (error handle)", error, OCI_HTYPE_ERROR);
    switch (attribute) {
    case kAttrUsername:
        handle->user = ReadText("OCIAttrSet username", static_cast<const OraText*>(value), size);
        State().texts["user"] = handle->user;
        break;
    case kAttrPassword:
        handle->password = ReadText("OCIAttrSet password", static_cast<const OraText*>(value), size);
        State().texts["password"] = handle->password;
        break;
    case kAttrServer:
        Check("OCIAttrSet server", value, OCI_HTYPE_SERVER);
        break;
    case kAttrSession:
        Check("OCIAttrSet session", value, OCI_HTYPE_SESSION);
        break;
    case kAttrPrefetchRows:
        if (size != 4) {
            Problem("OCIAttrSet prefetch: size " + std::to_string(size));
        }
        State().texts["prefetch"] = std::to_string(*static_cast<ub4*>(value));
        break;
    default:
        break;
    }
    return OCI_SUCCESS;
}
// Arguments: target type, attribute.
FAKE_OCI_EXPORT sword OCIAttrGet(const void* target, ub4 target_type, void* value, ub4* size, ub4 attribute,
                                 OCIError* error) {
    sword status = 0;
    if (RecordScripted("OCIAttrGet", {target_type, attribute}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    SHandle* handle = Check("OCIAttrGet", target, target_type);
    if (handle == nullptr || value == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    if (target_type == OCI_HTYPE_STMT) {
        const SStatementScript* script = handle->script;
        switch (attribute) {
        case kAttrStmtType:
            *static_cast<ub2*>(value) = static_cast<ub2>(script != nullptr ? script->statement_type : 0);
            return OCI_SUCCESS;
        case kAttrRowsFetched:
            *static_cast<ub4*>(value) = handle->rows_fetched;
            return OCI_SUCCESS;
        case kAttrRowCount:
            *static_cast<ub4*>(value) = static_cast<ub4>(script != nullptr && !script->columns.empty()
                                                             ? handle->fetched
                                                             : (script != nullptr ? script->affected_rows : 0));
            return OCI_SUCCESS;
        case kAttrParamCount:
            *static_cast<ub4*>(value) =
                static_cast<ub4>(script != nullptr && handle->executed ? script->columns.size() : 0);
            return OCI_SUCCESS;
        default:
            break;
        }
    }
    if (target_type == OCI_DTYPE_PARAM && handle->column != nullptr) {
        const SColumnScript& column = *handle->column;
        switch (attribute) {
        case kAttrName:
        case kAttrTypeName:
            handle->text_attribute = Utf16FromUtf8(attribute == kAttrName ? column.name : column.type_name);
            *static_cast<const OraText**>(value) = reinterpret_cast<const OraText*>(handle->text_attribute.c_str());
            if (size != nullptr) {
                *size = static_cast<ub4>(handle->text_attribute.size() * 2);
            }
            return OCI_SUCCESS;
        case kAttrDataType:
            *static_cast<ub2*>(value) = static_cast<ub2>(column.type);
            return OCI_SUCCESS;
        case kAttrDataSize:
            *static_cast<ub2*>(value) = static_cast<ub2>(column.data_size);
            return OCI_SUCCESS;
        case kAttrCharSize:
            *static_cast<ub2*>(value) = static_cast<ub2>(column.data_size);
            return OCI_SUCCESS;
        case kAttrPrecision:
            *static_cast<sb2*>(value) = static_cast<sb2>(column.precision);
            return OCI_SUCCESS;
        case kAttrScale:
            *static_cast<sb1*>(value) = static_cast<sb1>(column.scale);
            return OCI_SUCCESS;
        case kAttrCharsetForm:
            *static_cast<ub1*>(value) = 1;
            return OCI_SUCCESS;
        default:
            break;
        }
    }
    SetError(error, 24315, "ORA-24315: illegal attribute type");
    return OCI_ERROR;
}
// Arguments: handle type, position.
FAKE_OCI_EXPORT sword OCIParamGet(const void* handle, ub4 handle_type, OCIError* error, void** parameter,
                                  ub4 position) {
    sword status = 0;
    if (RecordScripted("OCIParamGet", {handle_type, position}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    SHandle* statement = Check("OCIParamGet", handle, OCI_HTYPE_STMT);
    if (statement == nullptr || statement->script == nullptr || position < 1 ||
        position > statement->script->columns.size()) {
        SetError(error, 24334, "ORA-24334: no descriptor for this position");
        return OCI_ERROR;
    }
    auto* made = new SHandle;
    made->type = OCI_DTYPE_PARAM;
    made->descriptor = true;
    made->column = &statement->script->columns[position - 1];
    State().live.insert(made);
    *parameter = made;
    return OCI_SUCCESS;
}
// Arguments: record, buffer size, type.
FAKE_OCI_EXPORT sword OCIErrorGet(void* handle, ub4 record, OraText* sql_state, sb4* error_code, OraText* buffer,
                                  ub4 buffer_size, ub4 type) {
    sword status = 0;
    if (RecordScripted("OCIErrorGet", {record, buffer_size, type}, nullptr, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    (void)sql_state;
    SHandle* error = Check("OCIErrorGet", handle, type);
    if (error == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    if (record < 1 || record > error->errors.size()) {
        return OCI_NO_DATA;
    }
    const SErrorRecord& found = error->errors[record - 1];
    if (error_code != nullptr) {
        *error_code = found.code;
    }
    std::u16string text = Utf16FromUtf8(found.text);
    const std::size_t room = buffer_size / 2;
    if (room == 0 || buffer == nullptr) {
        return OCI_ERROR;
    }
    if (text.size() >= room) {
        text.resize(room - 1);
    }
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * 2);
    return OCI_SUCCESS;
}

// ---- Server, session, transaction ----

// Arguments: link length, mode.
FAKE_OCI_EXPORT sword OCIServerAttach(OCIServer* server, OCIError* error, const OraText* link, sb4 link_length,
                                      ub4 mode) {
    {
        std::lock_guard lock(State().mutex);
        State().texts["connect"] = ReadText("OCIServerAttach", link, link_length);
    }
    sword status = 0;
    if (RecordScripted("OCIServerAttach", {link_length, mode}, error, status)) {
        return status;
    }
    const std::optional<fake_oci_fixture::SError> refused = fake_oci_fixture::Attach();
    std::lock_guard lock(State().mutex);
    Check("OCIServerAttach", server, OCI_HTYPE_SERVER);
    Check("OCIServerAttach (error handle)", error, OCI_HTYPE_ERROR);
    ClearErrors(error);
    if (refused) {
        SetError(error, refused->code, refused->text);
        return OCI_ERROR;
    }
    return OCI_SUCCESS;
}
// Arguments: mode.
FAKE_OCI_EXPORT sword OCIServerDetach(OCIServer* server, OCIError* error, ub4 mode) {
    sword status = 0;
    if (RecordScripted("OCIServerDetach", {mode}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCIServerDetach", server, OCI_HTYPE_SERVER);
    return OCI_SUCCESS;
}
// Arguments: credentials, mode.
FAKE_OCI_EXPORT sword OCISessionBegin(OCISvcCtx* service, OCIError* error, OCISession* session, ub4 credentials,
                                      ub4 mode) {
    sword status = 0;
    if (RecordScripted("OCISessionBegin", {credentials, mode}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCISessionBegin", service, OCI_HTYPE_SVCCTX);
    const SHandle* begun = Check("OCISessionBegin (session)", session, OCI_HTYPE_SESSION);
    ClearErrors(error);
    if (begun != nullptr) {
        if (const auto refused = fake_oci_fixture::CheckLogin(begun->user, begun->password)) {
            SetError(error, refused->code, refused->text);
            return OCI_ERROR;
        }
    }
    return OCI_SUCCESS;
}
// Arguments: mode.
FAKE_OCI_EXPORT sword OCISessionEnd(OCISvcCtx* service, OCIError* error, OCISession* session, ub4 mode) {
    sword status = 0;
    if (RecordScripted("OCISessionEnd", {mode}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCISessionEnd", service, OCI_HTYPE_SVCCTX);
    Check("OCISessionEnd (session)", session, OCI_HTYPE_SESSION);
    return OCI_SUCCESS;
}
// Arguments: the three lengths, mode.
FAKE_OCI_EXPORT sword OCIPasswordChange(OCISvcCtx* service, OCIError* error, const OraText* user, ub4 user_length,
                                        const OraText* old_password, ub4 old_length, const OraText* new_password,
                                        ub4 new_length, ub4 mode) {
    {
        std::lock_guard lock(State().mutex);
        State().texts["change.user"] = ReadText("OCIPasswordChange user", user, user_length);
        State().texts["change.old"] = ReadText("OCIPasswordChange old", old_password, old_length);
        State().texts["change.new"] = ReadText("OCIPasswordChange new", new_password, new_length);
    }
    sword status = 0;
    if (RecordScripted("OCIPasswordChange", {user_length, old_length, new_length, mode}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCIPasswordChange", service, OCI_HTYPE_SVCCTX);
    ClearErrors(error);
    return OCI_SUCCESS;
}
// Arguments: buffer size, handle type. Writes "Fake Database 19.0.0.0.0",
// or the fixture's banner.
FAKE_OCI_EXPORT sword OCIServerVersion(void* handle, OCIError* error, OraText* buffer, ub4 buffer_size,
                                       ub1 handle_type) {
    sword status = 0;
    if (RecordScripted("OCIServerVersion", {buffer_size, handle_type}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCIServerVersion", handle, handle_type);
    const std::u16string banner = Utf16FromUtf8(fake_oci_fixture::Banner().value_or("Fake Database 19.0.0.0.0"));
    if (buffer == nullptr || buffer_size < (banner.size() + 1) * 2) {
        return OCI_ERROR;
    }
    std::memcpy(buffer, banner.c_str(), (banner.size() + 1) * 2);
    return OCI_SUCCESS;
}
// A statement blocked in OCIStmtExecute returns as soon as this is called.
FAKE_OCI_EXPORT sword OCIBreak(void* handle, OCIError* error) {
    sword status = 0;
    if (RecordScripted("OCIBreak", {}, nullptr, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCIBreak", handle, OCI_HTYPE_SVCCTX);
    Check("OCIBreak (error handle)", error, OCI_HTYPE_ERROR);
    State().broken = true;
    State().changed.notify_all();
    return OCI_SUCCESS;
}
FAKE_OCI_EXPORT sword OCIReset(void* handle, OCIError* error) {
    sword status = 0;
    if (RecordScripted("OCIReset", {}, nullptr, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCIReset", handle, OCI_HTYPE_SVCCTX);
    Check("OCIReset (error handle)", error, OCI_HTYPE_ERROR);
    return OCI_SUCCESS;
}
// Arguments: flags.
FAKE_OCI_EXPORT sword OCITransRollback(OCISvcCtx* service, OCIError* error, ub4 flags) {
    sword status = 0;
    if (RecordScripted("OCITransRollback", {flags}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCITransRollback", service, OCI_HTYPE_SVCCTX);
    return OCI_SUCCESS;
}

// ---- Statements ----

// Arguments: text length, language, mode. An unscripted text prepares as a
// statement of type 0 that runs without rows.
FAKE_OCI_EXPORT sword OCIStmtPrepare(OCIStmt* statement, OCIError* error, const OraText* text, ub4 text_length,
                                     ub4 language, ub4 mode) {
    sword status = 0;
    const bool scripted = RecordScripted("OCIStmtPrepare", {text_length, language, mode}, error, status);
    std::lock_guard lock(State().mutex);
    const std::string prepared = ReadText("OCIStmtPrepare", text, text_length);
    State().texts["prepare"] = prepared;
    State().texts["prepared"] += prepared + "\n--\n";
    if (scripted) {
        return status;
    }
    SHandle* handle = Check("OCIStmtPrepare", statement, OCI_HTYPE_STMT);
    if (handle == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    ClearErrors(error);
    handle->prepared = prepared;
    handle->script = FindScript(prepared);
    if (handle->script == nullptr) {
        handle->script = ScriptFromFixture(prepared);
    }
    handle->executed = false;
    handle->next_row = 0;
    handle->fetched = 0;
    handle->rows_fetched = 0;
    handle->binds.clear();
    handle->defines.clear();
    return OCI_SUCCESS;
}
#ifndef FAKE_OCI_MISSING
namespace {

constexpr int kInvalidCharacter = 911;

// The text from `at` on past blanks and comments.
std::size_t SkipBlanksAndComments(const std::string& text, std::size_t at) {
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at])) != 0) {
            ++at;
        } else if (text.compare(at, 2, "--") == 0) {
            at = std::min(text.find('\n', at), text.size());
        } else if (text.compare(at, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", at + 2);
            at = end == std::string::npos ? text.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

// The word at `at` in upper case (letters, digits, _, $ and #); `at` moves
// past it and the blanks after it.
std::string TakeWord(const std::string& text, std::size_t& at) {
    std::string word;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) != 0 || text[at] == '_' ||
                                text[at] == '$' || text[at] == '#')) {
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
        ++at;
    }
    at = SkipBlanksAndComments(text, at);
    return word;
}

// A PL/SQL unit ends with the ";" of its last END, which the server reads
// as part of the unit: an anonymous block or labelled block, or the
// CREATE of stored code.
bool IsPlSqlUnit(const std::string& text) {
    std::size_t at = SkipBlanksAndComments(text, 0);
    if (text.compare(at, 2, "<<") == 0) {
        return true;
    }
    std::string word = TakeWord(text, at);
    if (word == "BEGIN" || word == "DECLARE") {
        return true;
    }
    if (word != "CREATE") {
        return false;
    }
    word = TakeWord(text, at);
    if (word == "OR") {
        TakeWord(text, at);
        word = TakeWord(text, at);
    }
    if (word == "EDITIONABLE" || word == "NONEDITIONABLE") {
        word = TakeWord(text, at);
    }
    return word == "PROCEDURE" || word == "FUNCTION" || word == "PACKAGE" || word == "TRIGGER" || word == "TYPE" ||
           word == "LIBRARY";
}

// The server refuses a SQL statement that ends in ";" (its clients take
// the ";" off before they send one); a PL/SQL unit keeps its own.
bool EndsInStraySemicolon(const std::string& text) {
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return last != std::string::npos && text[last] == ';' && !IsPlSqlUnit(text);
}

} // namespace

// Arguments: iterations, row offset, mode.
FAKE_OCI_EXPORT sword OCIStmtExecute(OCISvcCtx* service, OCIStmt* statement, OCIError* error, ub4 iterations,
                                     ub4 row_offset, const OCISnapshot*, OCISnapshot*, ub4 mode) {
    sword status = 0;
    if (RecordScripted("OCIStmtExecute", {iterations, row_offset, mode}, error, status)) {
        return status;
    }
    std::unique_lock lock(State().mutex);
    Check("OCIStmtExecute (service)", service, OCI_HTYPE_SVCCTX);
    SHandle* handle = Check("OCIStmtExecute", statement, OCI_HTYPE_STMT);
    if (handle == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    ClearErrors(error);
    if (EndsInStraySemicolon(handle->prepared)) {
        SetError(error, kInvalidCharacter, "ORA-00911: invalid character");
        return OCI_ERROR;
    }
    const SStatementScript* script = handle->script;
    const bool is_query = script != nullptr && script->statement_type == 1;
    if (is_query != (iterations == 0)) {
        Problem("OCIStmtExecute: " + std::to_string(iterations) + " iterations for '" + handle->prepared + "'");
    }
    // What the statement read from its bound input texts.
    for (const auto& [name, bind] : handle->binds) {
        if (bind.type == kSqltStr && bind.value != nullptr && (bind.indicator == nullptr || *bind.indicator != -1)) {
            const auto* units = static_cast<const char16_t*>(bind.value);
            std::size_t count = 0;
            while (count * 2 + 2 <= static_cast<std::size_t>(bind.size) && units[count] != 0) {
                ++count;
            }
            State().texts["bind" + name] = Utf8FromUtf16(units, count);
        }
    }
    if (script != nullptr && script->blocks_until_break) {
        return WaitForBreak(lock, error);
    }
    if (handle->prepared.find("DBMS_OUTPUT.GET_LINE") != std::string::npos) {
        const auto line = handle->binds.find(":line");
        const auto count = handle->binds.find(":count");
        if (line == handle->binds.end() || count == handle->binds.end()) {
            Problem("DBMS_OUTPUT.GET_LINE without :line and :count");
            return OCI_ERROR;
        }
        if (!State().output_lines.empty()) {
            WriteValue(line->second.value, line->second.size, line->second.type, State().output_lines.front(), nullptr);
            if (line->second.indicator != nullptr) {
                *line->second.indicator = 0;
            }
            State().output_lines.erase(State().output_lines.begin());
            WriteValue(count->second.value, count->second.size, count->second.type, "0", nullptr);
        }
        return OCI_SUCCESS;
    }
    if (script == nullptr) {
        return OCI_SUCCESS;
    }
    if (script->execute_status != OCI_SUCCESS) {
        auto* errors = reinterpret_cast<SHandle*>(error);
        errors->errors = script->errors;
        return script->execute_status;
    }
    for (const auto& [name, value] : script->outputs) {
        const auto bind = handle->binds.find(name);
        if (bind == handle->binds.end()) {
            Problem("OCIStmtExecute: " + name + " is not bound");
            continue;
        }
        if (!value) {
            if (bind->second.indicator != nullptr) {
                *bind->second.indicator = -1;
            }
            continue;
        }
        if (!WriteValue(bind->second.value, bind->second.size, bind->second.type, *value, nullptr)) {
            Problem("OCIStmtExecute: the value of " + name + " does not fit its bind");
        }
        if (bind->second.indicator != nullptr) {
            *bind->second.indicator = 0;
        }
    }
    handle->executed = (mode & 0x10) == 0 || !script->columns.empty();
    return OCI_SUCCESS;
}
#endif

namespace {

// Where element `row` of an array define goes: each array laid out
// contiguously, a value every `size` bytes (the define's element size), an
// indicator and a returned length every element.
void* ValueAt(const SDefine& target, ub4 row) {
    return target.value == nullptr ? nullptr : static_cast<char*>(target.value) + std::size_t{row} * target.size;
}
sb2* IndicatorAt(const SDefine& target, ub4 row) {
    return target.indicator == nullptr ? nullptr : target.indicator + row;
}
ub2* LengthAt(const SDefine& target, ub4 row) {
    return target.length == nullptr ? nullptr : target.length + row;
}

// Whether every define of a repeated statement is of a plain type (texts,
// numbers, dates), whose cells WriteRendered copies; checked once a call,
// with the room for the cells made.
bool CanWriteRendered(const SStatementScript& script, const std::vector<SDefine*>& targets) {
    if (script.repeat_to == 0) {
        return false;
    }
    const std::size_t columns = script.columns.size();
    if (script.rendered.size() != script.rows.size() * columns) {
        script.rendered.assign(script.rows.size() * columns, std::nullopt);
    }
    for (const SDefine* target : targets) {
        if (target != nullptr && target->type != kSqltStr && target->type != kSqltVnu && target->type != kSqltBdouble &&
            target->type != kSqltInt && target->type != kSqltDate) {
            return false;
        }
    }
    return true;
}

// A repeated row's cells written as they were the first time into element
// `element` of each define (CanWriteRendered said they may be): the fake's
// own cost per row stays a copy, so a benchmark measures the caller.
void WriteRendered(const SStatementScript& script, std::size_t row_index, const std::vector<SDefine*>& targets,
                   ub4 element) {
    const std::size_t columns = script.columns.size();
    const auto& row = script.rows[row_index];
    for (std::size_t i = 0; i < row.size() && i < columns && i < targets.size(); ++i) {
        if (targets[i] == nullptr) {
            continue;
        }
        const SDefine& target = *targets[i];
        sb2* indicator = IndicatorAt(target, element);
        if (!row[i]) {
            if (indicator != nullptr) {
                *indicator = -1;
            }
            continue;
        }
        if (indicator != nullptr) {
            *indicator = 0;
        }
        auto& cell = script.rendered[row_index * columns + i];
        if (!cell || cell->type != target.type || cell->size != target.size) {
            SStatementScript::SRendered made;
            made.type = target.type;
            made.size = target.size;
            made.bytes.assign(static_cast<std::size_t>(target.size), '\0');
            if (!WriteValue(made.bytes.data(), target.size, target.type, *row[i], &made.length)) {
                Problem("fetch: value of column " + std::to_string(i + 1) + " does not fit its define");
                continue;
            }
            // Only what the value took: a text's units and terminator, a
            // number's or date's own bytes (a define may be far larger).
            made.used = target.type == kSqltStr   ? std::min<std::size_t>(made.length + 2u, made.bytes.size())
                        : target.type == kSqltInt ? 4
                        : target.type == kSqltVnu ? sizeof(OCINumber)
                                                  : 8; // a double or an OCIDate
            made.bytes.resize(made.used);
            made.bytes.shrink_to_fit();
            cell = std::move(made);
        }
        std::memcpy(ValueAt(target, element), cell->bytes.data(), cell->used);
        if (ub2* length = LengthAt(target, element)) {
            *length = cell->length;
        }
    }
}

// Hands a dynamically defined column its value through the caller's
// callback: a first piece, then next pieces while bytes remain, each as
// large as the room the callback gives. NULL is one call whose indicator is
// set to -1. False (with the error a client leaves) when the callback
// refuses to go on.
bool WritePieces(const char* entry, SHandle& handle, SDefine& target, std::size_t column,
                 const std::optional<std::string>& value, OCIError* error) {
    if (target.callback == nullptr) {
        Problem(std::string(entry) + ": dynamic define of column " + std::to_string(column) + " without its callback");
        return true;
    }
    std::string bytes;
    if (value) {
        if (target.type == 24 || target.type == 23 || target.type == 15) {
            bytes = BytesFromHex(*value);
        } else {
            const std::u16string text = Utf16FromUtf8(*value);
            bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        }
    }
    std::size_t offset = 0;
    ub1 piece = OCI_FIRST_PIECE;
    do {
        void* buffer = nullptr;
        ub4* length = nullptr;
        void* indicator = nullptr;
        ub2* code = nullptr;
        const sb4 answer = target.callback(target.callback_context, reinterpret_cast<OCIDefine*>(&handle), 0, &buffer,
                                           &length, &piece, &indicator, &code);
        if (answer != OCI_CONTINUE) {
            SetError(error, 24343, "ORA-24343: user defined callback error");
            return false;
        }
        if (indicator != nullptr) {
            *static_cast<sb2*>(indicator) = value ? 0 : -1;
        }
        if (length == nullptr || buffer == nullptr || *length == 0) {
            Problem(std::string(entry) + ": the callback of column " + std::to_string(column) + " gave no room");
            return true;
        }
        const std::size_t count = std::min<std::size_t>(*length, bytes.size() - offset);
        std::memcpy(buffer, bytes.data() + offset, count);
        *length = static_cast<ub4>(count);
        offset += count;
        piece = OCI_NEXT_PIECE;
    } while (offset < bytes.size());
    return true;
}

// The rules of an array fetch a real client relies on the caller for: a
// value buffer in every fixed define, and no two defines' arrays (values,
// indicators, returned lengths) overlapping over the rows asked for, which
// a caller that sized or laid out its arrays wrong would make the client
// write across. Objects and dynamic defines are fetched a row at a time.
void CheckArrays(const char* entry, const std::vector<SDefine*>& targets, ub4 rows) {
    struct SExtent {
        std::uintptr_t begin;
        std::uintptr_t end;
        std::size_t column;
        const char* what;
    };
    std::vector<SExtent> extents;
    const auto add = [&extents](const void* begin, std::size_t bytes, std::size_t column, const char* what) {
        if (begin != nullptr) {
            const auto at = reinterpret_cast<std::uintptr_t>(begin);
            extents.push_back({at, at + bytes, column, what});
        }
    };
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const SDefine* target = targets[i];
        if (target == nullptr) {
            continue;
        }
        const std::string column = std::to_string(i + 1);
        if (target->dynamic || target->type == 108) {
            Problem(std::string(entry) + ": " + std::to_string(rows) + " rows asked with column " + column +
                    (target->dynamic ? " defined dynamically" : " an object"));
            continue;
        }
        if (target->value == nullptr || target->size <= 0) {
            Problem(std::string(entry) + ": column " + column + " has no value array");
            continue;
        }
        add(target->value, std::size_t{rows} * static_cast<std::size_t>(target->size), i + 1, "values");
        add(target->indicator, std::size_t{rows} * sizeof(sb2), i + 1, "indicators");
        add(target->length, std::size_t{rows} * sizeof(ub2), i + 1, "lengths");
    }
    for (std::size_t a = 0; a < extents.size(); ++a) {
        for (std::size_t b = a + 1; b < extents.size(); ++b) {
            if (extents[a].begin < extents[b].end && extents[b].begin < extents[a].end) {
                Problem(std::string(entry) + ": the " + extents[a].what + " of column " +
                        std::to_string(extents[a].column) + " overlap the " + extents[b].what + " of column " +
                        std::to_string(extents[b].column) + " over " + std::to_string(rows) + " rows");
            }
        }
    }
}

// Writes one row into element `element` of every define; OCI_SUCCESS, or
// the error a callback that refused to go on leaves.
sword WriteRow(const char* entry, SHandle& handle, const std::vector<SDefine*>& targets,
               const std::vector<std::optional<std::string>>& row, ub4 element, OCIError* error) {
    for (std::size_t i = 0; i < row.size() && i < targets.size(); ++i) {
        if (targets[i] == nullptr) {
            continue;
        }
        SDefine& target = *targets[i];
        if (target.dynamic) {
            if (!WritePieces(entry, handle, target, i + 1, row[i], error)) {
                return OCI_ERROR;
            }
            continue;
        }
        if (target.type == 108) {
            // A new instance every row; NULL is an instance whose indicator
            // structure says so.
            if (target.object == nullptr || target.object_indicator == nullptr) {
                Problem(std::string(entry) + ": named type column " + std::to_string(i + 1) + " without its object");
                continue;
            }
            if (*target.object != nullptr) {
                Problem(std::string(entry) + ": the previous row's object was not freed");
            }
            auto* object = new SHandle;
            object->type = kXmlObject;
            object->xml = row[i] ? Utf16FromUtf8(*row[i]) : std::u16string();
            object->xml_indicator[0] = row[i] ? 0 : -1;
            State().live.insert(object);
            *target.object = object;
            *target.object_indicator = object->xml_indicator;
            continue;
        }
        sb2* indicator = IndicatorAt(target, element);
        if (!row[i]) {
            if (indicator != nullptr) {
                *indicator = -1;
            }
            continue;
        }
        if (indicator != nullptr) {
            *indicator = 0;
        }
        if (!WriteValue(ValueAt(target, element), target.size, target.type, *row[i], LengthAt(target, element))) {
            Problem(std::string(entry) + ": value of column " + std::to_string(i + 1) + " does not fit its define");
        }
    }
    return OCI_SUCCESS;
}

// A fetch whose status a test scripted wrote no rows.
void ForgetRowsFetched(OCIStmt* statement) {
    std::lock_guard lock(State().mutex);
    auto* handle = reinterpret_cast<SHandle*>(statement);
    if (handle != nullptr && State().live.contains(handle)) {
        handle->rows_fetched = 0;
    }
}

// Serves up to `rows` rows into the defines' arrays, as a client does: the
// rows written so far are counted in OCI_ATTR_ROWS_FETCHED whatever the
// call returns; a call that runs out of rows returns OCI_NO_DATA (with the
// rows it did write), one that meets a failing row returns its error with
// the rows before it.
sword FetchRows(const char* entry, OCIStmt* statement, OCIError* error, ub4 rows) {
    std::unique_lock lock(State().mutex);
    SHandle* handle = Check(entry, statement, OCI_HTYPE_STMT);
    if (handle == nullptr) {
        return OCI_ERROR;
    }
    ClearErrors(error);
    handle->rows_fetched = 0;
    const SStatementScript* script = handle->script;
    if (script == nullptr || !handle->executed) {
        SetError(error, 24338, "ORA-24338: statement handle not executed");
        return OCI_ERROR;
    }
    if (rows == 0) {
        Problem(std::string(entry) + ": no rows asked");
        SetError(error, 1002, "ORA-01002: fetch out of sequence");
        return OCI_ERROR;
    }
    std::vector<SDefine*> targets(script->columns.size(), nullptr);
    for (auto& [position, define] : handle->defines) {
        if (position >= 1 && position <= targets.size()) {
            targets[position - 1] = &define;
        }
    }
    if (rows > 1) {
        CheckArrays(entry, targets, rows);
    }
    const std::size_t served = script->repeat_to > 0 ? script->repeat_to : script->rows.size();
    const bool rendered = CanWriteRendered(*script, targets);
    for (ub4 element = 0; element < rows; ++element) {
        if (handle->next_row >= served || script->rows.empty()) {
            return OCI_NO_DATA;
        }
        if (script->fetch_blocks_at >= 0 && handle->next_row == static_cast<std::size_t>(script->fetch_blocks_at)) {
            // Once: what the break ended is over.
            script->fetch_blocks_at = -1;
            return WaitForBreak(lock, error);
        }
        if (script->fetch_fails_at >= 0 && handle->next_row == static_cast<std::size_t>(script->fetch_fails_at)) {
            script->fetch_fails_at = -1;
            SetError(error, script->fetch_failure.code, script->fetch_failure.text);
            return OCI_ERROR;
        }
        const std::size_t row_index = handle->next_row++ % script->rows.size();
        ++handle->fetched;
        if (rendered) {
            WriteRendered(*script, row_index, targets, element);
        } else {
            const sword status = WriteRow(entry, *handle, targets, script->rows[row_index], element, error);
            if (status != OCI_SUCCESS) {
                return status;
            }
        }
        handle->rows_fetched = element + 1;
    }
    return OCI_SUCCESS;
}

} // namespace

// Arguments: rows, orientation, mode.
FAKE_OCI_EXPORT sword OCIStmtFetch(OCIStmt* statement, OCIError* error, ub4 rows, ub2 orientation, ub4 mode) {
    sword status = 0;
    if (RecordScripted("OCIStmtFetch", {rows, orientation, mode}, error, status) || statement == nullptr) {
        ForgetRowsFetched(statement);
        return status;
    }
    return FetchRows("OCIStmtFetch", statement, error, rows);
}
#ifdef FAKE_OCI_XML
// Arguments: rows, orientation, scroll offset, mode.
FAKE_OCI_EXPORT sword OCIStmtFetch2(OCIStmt* statement, OCIError* error, ub4 rows, ub2 orientation, sb4 scroll_offset,
                                    ub4 mode) {
    sword status = 0;
    if (RecordScripted("OCIStmtFetch2", {rows, orientation, scroll_offset, mode}, error, status) ||
        statement == nullptr) {
        ForgetRowsFetched(statement);
        return status;
    }
    return FetchRows("OCIStmtFetch2", statement, error, rows);
}
#endif
// Arguments: placeholder length, value size, data type, mode.
FAKE_OCI_EXPORT sword OCIBindByName(OCIStmt* statement, OCIBind** bind, OCIError* error, const OraText* placeholder,
                                    sb4 placeholder_length, void* value, sb4 value_size, ub2 data_type, void* indicator,
                                    ub2*, ub2*, ub4, ub4*, ub4 mode) {
    sword status = 0;
    if (RecordScripted("OCIBindByName", {placeholder_length, value_size, data_type, mode}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    SHandle* handle = Check("OCIBindByName", statement, OCI_HTYPE_STMT);
    if (handle == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    const std::string name = ReadText("OCIBindByName", placeholder, placeholder_length);
    handle->binds[name] = {value, value_size, data_type, static_cast<sb2*>(indicator)};
    if (bind != nullptr) {
        *bind = reinterpret_cast<OCIBind*>(handle);
    }
    return OCI_SUCCESS;
}
#ifndef FAKE_OCI_MISSING
// Arguments: position, value size, data type, mode.
FAKE_OCI_EXPORT sword OCIDefineByPos(OCIStmt* statement, OCIDefine** define, OCIError* error, ub4 position, void* value,
                                     sb4 value_size, ub2 data_type, void* indicator, ub2* length, ub2*, ub4 mode) {
    sword status = 0;
    if (RecordScripted("OCIDefineByPos", {position, value_size, data_type, mode}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    SHandle* handle = Check("OCIDefineByPos", statement, OCI_HTYPE_STMT);
    if (handle == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    handle->defines[position] = {value, value_size, data_type, static_cast<sb2*>(indicator), length, nullptr, nullptr};
    handle->defines[position].dynamic = (mode & OCI_DYNAMIC_FETCH) != 0;
    handle->last_define = position;
    if (define != nullptr) {
        *define = reinterpret_cast<OCIDefine*>(handle);
    }
    return OCI_SUCCESS;
}
#endif
// Completes the dynamic define made just before on the same statement.
FAKE_OCI_EXPORT sword OCIDefineDynamic(OCIDefine* define, OCIError* error, void* context, FnCallbackDefine* callback) {
    sword status = 0;
    if (RecordScripted("OCIDefineDynamic", {}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    SHandle* handle = Check("OCIDefineDynamic", define, OCI_HTYPE_STMT);
    if (handle == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    SDefine& target = handle->defines[handle->last_define];
    if (!target.dynamic) {
        Problem("OCIDefineDynamic: the define was not made with OCI_DYNAMIC_FETCH");
    }
    if (callback == nullptr) {
        Problem("OCIDefineDynamic: no callback");
    }
    target.callback_context = context;
    target.callback = callback;
    return OCI_SUCCESS;
}

namespace {
char g_xml_type = 0;
[[maybe_unused]] char g_xml_context = 0;
} // namespace

// Completes the define made just before on the same statement.
FAKE_OCI_EXPORT sword OCIDefineObject(OCIDefine* define, OCIError* error, const OCIType* type, void** object,
                                      ub4* object_size, void** indicator, ub4* indicator_size) {
    sword status = 0;
    if (RecordScripted("OCIDefineObject", {}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    SHandle* handle = Check("OCIDefineObject", define, OCI_HTYPE_STMT);
    if (handle == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    if (type != reinterpret_cast<const OCIType*>(&g_xml_type)) {
        Problem("OCIDefineObject: not the XMLTYPE descriptor");
    }
    (void)object_size;
    (void)indicator_size;
    SDefine& target = handle->defines[handle->last_define];
    target.object = object;
    target.object_indicator = indicator;
    return OCI_SUCCESS;
}

// ---- Values ----

// Arguments: result length.
FAKE_OCI_EXPORT sword OCINumberToReal(OCIError* error, const OCINumber* number, uword result_length, void* result) {
    sword status = 0;
    if (RecordScripted("OCINumberToReal", {result_length}, error, status) || number == nullptr) {
        return status;
    }
    if (result_length != sizeof(double)) {
        std::lock_guard lock(State().mutex);
        Problem("OCINumberToReal: result length " + std::to_string(result_length));
        return OCI_ERROR;
    }
    std::memcpy(result, number->OCINumberPart, sizeof(double));
    return OCI_SUCCESS;
}
// Arguments: result length, sign flag.
FAKE_OCI_EXPORT sword OCINumberToInt(OCIError* error, const OCINumber* number, uword result_length, uword sign_flag,
                                     void* result) {
    sword status = 0;
    if (RecordScripted("OCINumberToInt", {result_length, sign_flag}, error, status) || number == nullptr) {
        return status;
    }
    double real = 0;
    std::memcpy(&real, number->OCINumberPart, sizeof real);
    if (result_length != 4) {
        std::lock_guard lock(State().mutex);
        Problem("OCINumberToInt: result length " + std::to_string(result_length));
        return OCI_ERROR;
    }
    const auto value = static_cast<std::int32_t>(real);
    std::memcpy(result, &value, 4);
    return OCI_SUCCESS;
}
// The length in characters (CLOB) or bytes (BLOB).
FAKE_OCI_EXPORT sword OCILobGetLength(OCISvcCtx* service, OCIError* error, OCILobLocator* locator, ub4* length) {
    sword status = 0;
    if (RecordScripted("OCILobGetLength", {}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCILobGetLength (service)", service, OCI_HTYPE_SVCCTX);
    SHandle* lob = Check("OCILobGetLength", locator, OCI_DTYPE_LOB);
    if (lob == nullptr || length == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    *length = static_cast<ub4>(lob->lob_binary ? lob->lob_bytes.size() : lob->lob_text.size());
    return OCI_SUCCESS;
}
// Arguments: offset, buffer length, charset, charset form. Polling: each call
// hands out the next piece that fits the buffer (whole UTF-16 units for a
// CLOB) and sets the amount to its characters or bytes; OCI_NEED_DATA while
// more follow, 0 with the last.
FAKE_OCI_EXPORT sword OCILobRead(OCISvcCtx*, OCIError* error, OCILobLocator* locator, ub4* amount, ub4 offset,
                                 void* buffer, ub4 buffer_length, void*, FnLobReadCallback*, ub2 charset,
                                 ub1 charset_form) {
    sword status = 0;
    if (RecordScripted("OCILobRead", {offset, buffer_length, charset, charset_form}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    SHandle* lob = Check("OCILobRead", locator, OCI_DTYPE_LOB);
    if (lob == nullptr || amount == nullptr || buffer == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    if (offset != 1 || charset != OCI_UTF16ID) {
        Problem("OCILobRead: offset " + std::to_string(offset) + ", charset " + std::to_string(charset));
    }
    const std::size_t total = lob->lob_binary ? lob->lob_bytes.size() : lob->lob_text.size();
    if (lob->lob_read == 0 && *amount != total) {
        Problem("OCILobRead: amount " + std::to_string(*amount) + " of " + std::to_string(total));
    }
    const std::size_t room = lob->lob_binary ? buffer_length : buffer_length / 2;
    const std::size_t count = std::min(room, total - lob->lob_read);
    if (lob->lob_binary) {
        std::memcpy(buffer, lob->lob_bytes.data() + lob->lob_read, count);
    } else {
        std::memcpy(buffer, lob->lob_text.data() + lob->lob_read, count * 2);
    }
    lob->lob_read += count;
    *amount = static_cast<ub4>(count);
    if (lob->lob_read < total) {
        return OCI_NEED_DATA;
    }
    lob->lob_read = 0;
    return OCI_SUCCESS;
}
FAKE_OCI_EXPORT sword OCIDateTimeGetDate(void* handle, OCIError* error, const OCIDateTime* value, sb2* year, ub1* month,
                                         ub1* day) {
    sword status = 0;
    if (RecordScripted("OCIDateTimeGetDate", {}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCIDateTimeGetDate (session)", handle, OCI_HTYPE_SESSION);
    SHandle* timestamp = Check("OCIDateTimeGetDate", value, OCI_DTYPE_TIMESTAMP);
    if (timestamp == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    *year = static_cast<sb2>(timestamp->year);
    *month = static_cast<ub1>(timestamp->month);
    *day = static_cast<ub1>(timestamp->day);
    return OCI_SUCCESS;
}
FAKE_OCI_EXPORT sword OCIDateTimeGetTime(void* handle, OCIError* error, OCIDateTime* value, ub1* hour, ub1* minute,
                                         ub1* second, ub4* fraction) {
    sword status = 0;
    if (RecordScripted("OCIDateTimeGetTime", {}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    Check("OCIDateTimeGetTime (session)", handle, OCI_HTYPE_SESSION);
    SHandle* timestamp = Check("OCIDateTimeGetTime", value, OCI_DTYPE_TIMESTAMP);
    if (timestamp == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    *hour = static_cast<ub1>(timestamp->hour);
    *minute = static_cast<ub1>(timestamp->minute);
    *second = static_cast<ub1>(timestamp->second);
    *fraction = static_cast<ub4>(timestamp->nanoseconds);
    return OCI_SUCCESS;
}

// ---- Objects and XML ----

// Arguments: schema length, type length, pin duration, get option. Hands
// out the XMLTYPE descriptor for SYS.XMLTYPE.
FAKE_OCI_EXPORT sword OCITypeByName(OCIEnv*, OCIError* error, const OCISvcCtx*, const OraText* schema,
                                    ub4 schema_length, const OraText* type_name, ub4 type_length, const OraText*, ub4,
                                    ub2 pin_duration, int get_option, OCIType** type) {
    sword status = 0;
    if (RecordScripted("OCITypeByName", {schema_length, type_length, pin_duration, get_option}, error, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    const std::string name =
        ReadText("OCITypeByName", schema, schema_length) + "." + ReadText("OCITypeByName", type_name, type_length);
    State().texts["type"] = name;
    if (name != "SYS.XMLTYPE" || type == nullptr) {
        return OCI_ERROR;
    }
    *type = reinterpret_cast<OCIType*>(&g_xml_type);
    return OCI_SUCCESS;
}
FAKE_OCI_EXPORT sword OCIObjectUnpin(OCIEnv*, OCIError*, void* object) {
    sword status = 0;
    if (RecordScripted("OCIObjectUnpin", {}, nullptr, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    if (object != &g_xml_type) {
        Problem("OCIObjectUnpin: not the XMLTYPE descriptor");
    }
    return OCI_SUCCESS;
}
// Arguments: flags.
FAKE_OCI_EXPORT sword OCIObjectFree(OCIEnv*, OCIError*, void* object, ub2 flags) {
    sword status = 0;
    if (RecordScripted("OCIObjectFree", {flags}, nullptr, status)) {
        return status;
    }
    std::lock_guard lock(State().mutex);
    if (SHandle* known = Check("OCIObjectFree", object, kXmlObject)) {
        State().live.erase(known);
        delete known;
    }
    return OCI_SUCCESS;
}
#ifdef FAKE_OCI_XML
// Arguments: parameter count, and the first parameter's name and value.
FAKE_OCI_EXPORT xmlctx* OCIXmlDbInitXmlCtx(OCIEnv*, OCISvcCtx*, OCIError*, ocixmldbparam* params, ub4 param_count) {
    const long long name = params != nullptr && param_count > 0 ? params[0].name : -1;
    const long long value =
        params != nullptr && param_count > 0 && params[0].value != nullptr ? *static_cast<ub2*>(params[0].value) : -1;
    Record("OCIXmlDbInitXmlCtx", {param_count, name, value});
    return reinterpret_cast<xmlctx*>(&g_xml_context);
}
FAKE_OCI_EXPORT void OCIXmlDbFreeXmlCtx(xmlctx*) {
    Record("OCIXmlDbFreeXmlCtx", {});
}
#endif
#if defined(FAKE_OCI_XML) || defined(FAKE_OCI_OLD)
// Writes the instance's document, UTF-16 with its terminator, into the
// "buffer" of "buffer_length" bytes given after the node; error 20 when it
// does not fit, error 1 for a null node.
FAKE_OCI_EXPORT ub4 XmlSaveDom(xmlctx*, int* error, xmlnode* node, ...) {
    Record("XmlSaveDom", {});
    void* buffer = nullptr;
    std::size_t buffer_length = 0;
    va_list arguments;
    va_start(arguments, node);
    for (const char* name = va_arg(arguments, const char*); name != nullptr; name = va_arg(arguments, const char*)) {
        if (std::string(name) == "buffer") {
            buffer = va_arg(arguments, void*);
        } else if (std::string(name) == "buffer_length") {
            buffer_length = va_arg(arguments, std::size_t);
        } else {
            va_arg(arguments, void*);
        }
    }
    va_end(arguments);
    std::lock_guard lock(State().mutex);
    SHandle* object = node != nullptr ? Check("XmlSaveDom", node, kXmlObject) : nullptr;
    if (error == nullptr) {
        return 0;
    }
    if (object == nullptr) {
        *error = 1;
        return 0;
    }
    const std::size_t bytes = (object->xml.size() + 1) * 2;
    if (buffer == nullptr || buffer_length < bytes) {
        *error = 20;
        return 0;
    }
    std::memcpy(buffer, object->xml.c_str(), bytes);
    *error = 0;
    return static_cast<ub4>(bytes - 2);
}
#endif
