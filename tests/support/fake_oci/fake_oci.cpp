// A fake Oracle client library (libclntsh.so) for the tests of the Oracle
// back end: no Oracle client can be installed here. It exports the entry
// points the back end resolves, with the signatures of
// dbaccess/oracle/oci_api.h, and is loaded through the back end's ordinary
// path (the Oracle home folder it sits in).
//
// What it acts out so far: creating, freeing and terminating the
// environment. Every other entry point counts its call, records its integer
// arguments and returns its scripted status (OCI_ERROR unless a test sets
// another). Tests drive and read it through fake_oci_control.h.
//
// Variants, one library each (see CMakeLists.txt beside this file):
//   (none)              the common client: OCIEnvCreate and OCITerminate,
//                       no OCIStmtFetch2, no XML
//   FAKE_OCI_XML        also OCIStmtFetch2, OCIXmlDbInitXmlCtx,
//                       OCIXmlDbFreeXmlCtx and XmlSaveDom
//   FAKE_OCI_OLD        an old client: no OCIEnvCreate, and XmlSaveDom
//                       without the two OCIXmlDb calls
//   FAKE_OCI_MISSING    lacks OCIStmtExecute and OCIDefineByPos
//
// To act out more of the client, give an entry point a body of its own that
// still calls Record first, so counts and arguments stay visible.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/oracle/oci_api.h"

using namespace oci;

#define FAKE_OCI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct SEntryState {
    int calls = 0;
    std::vector<long long> arguments; // of the last call
    bool scripted = false;
    int status = 0;
};

struct SFakeState {
    std::mutex mutex;
    std::map<std::string, SEntryState> entries;
    int env_create_delay_ms = 0;
};

SFakeState& State() {
    static SFakeState state;
    return state;
}

// The environment handle handed out: any distinct address will do, the
// caller never looks inside.
char g_environment = 0;

int DefaultStatus(const std::string& entry) {
    const bool acted_out =
        entry == "OCIEnvNlsCreate" || entry == "OCIEnvCreate" || entry == "OCIHandleFree" || entry == "OCITerminate";
    return acted_out ? OCI_SUCCESS : OCI_ERROR;
}

// Counts the call, keeps its arguments and answers the entry's status.
sword Record(const char* entry, std::initializer_list<long long> arguments) {
    SFakeState& state = State();
    std::lock_guard lock(state.mutex);
    SEntryState& record = state.entries[entry];
    ++record.calls;
    record.arguments.assign(arguments.begin(), arguments.end());
    return record.scripted ? record.status : DefaultStatus(entry);
}

long long Address(const void* pointer) {
    return static_cast<long long>(reinterpret_cast<std::uintptr_t>(pointer));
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

} // namespace

// ---- Controls (fake_oci_control.h) ----

FAKE_OCI_EXPORT void FakeOciReset() {
    std::lock_guard lock(State().mutex);
    State().entries.clear();
    State().env_create_delay_ms = 0;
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

FAKE_OCI_EXPORT void FakeOciSetEnvCreateDelay(int milliseconds) {
    std::lock_guard lock(State().mutex);
    State().env_create_delay_ms = milliseconds;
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
FAKE_OCI_EXPORT sword OCIHandleAlloc(const void*, void**, ub4 type, std::size_t extra_memory, void**) {
    return Record("OCIHandleAlloc", {type, static_cast<long long>(extra_memory)});
}
// Arguments: type, and 1 when the handle is the environment handed out.
FAKE_OCI_EXPORT sword OCIHandleFree(void* handle, ub4 type) {
    return Record("OCIHandleFree", {type, handle == &g_environment ? 1 : 0});
}
// Arguments: type.
FAKE_OCI_EXPORT sword OCIDescriptorAlloc(const void*, void**, ub4 type, std::size_t, void**) {
    return Record("OCIDescriptorAlloc", {type});
}
// Arguments: type.
FAKE_OCI_EXPORT sword OCIDescriptorFree(void*, ub4 type) {
    return Record("OCIDescriptorFree", {type});
}
// Arguments: target type, size, attribute.
FAKE_OCI_EXPORT sword OCIAttrSet(void*, ub4 target_type, void*, ub4 size, ub4 attribute, OCIError*) {
    return Record("OCIAttrSet", {target_type, size, attribute});
}
// Arguments: target type, attribute.
FAKE_OCI_EXPORT sword OCIAttrGet(const void*, ub4 target_type, void*, ub4*, ub4 attribute, OCIError*) {
    return Record("OCIAttrGet", {target_type, attribute});
}
// Arguments: handle type, position.
FAKE_OCI_EXPORT sword OCIParamGet(const void*, ub4 handle_type, OCIError*, void**, ub4 position) {
    return Record("OCIParamGet", {handle_type, position});
}
// Arguments: record, buffer size, type.
FAKE_OCI_EXPORT sword OCIErrorGet(void*, ub4 record, OraText*, sb4*, OraText*, ub4 buffer_size, ub4 type) {
    return Record("OCIErrorGet", {record, buffer_size, type});
}

// ---- Server, session, transaction ----

// Arguments: link length, mode.
FAKE_OCI_EXPORT sword OCIServerAttach(OCIServer*, OCIError*, const OraText*, sb4 link_length, ub4 mode) {
    return Record("OCIServerAttach", {link_length, mode});
}
// Arguments: mode.
FAKE_OCI_EXPORT sword OCIServerDetach(OCIServer*, OCIError*, ub4 mode) {
    return Record("OCIServerDetach", {mode});
}
// Arguments: credentials, mode.
FAKE_OCI_EXPORT sword OCISessionBegin(OCISvcCtx*, OCIError*, OCISession*, ub4 credentials, ub4 mode) {
    return Record("OCISessionBegin", {credentials, mode});
}
// Arguments: mode.
FAKE_OCI_EXPORT sword OCISessionEnd(OCISvcCtx*, OCIError*, OCISession*, ub4 mode) {
    return Record("OCISessionEnd", {mode});
}
// Arguments: the three lengths, mode.
FAKE_OCI_EXPORT sword OCIPasswordChange(OCISvcCtx*, OCIError*, const OraText*, ub4 user_length, const OraText*,
                                        ub4 old_length, const OraText*, ub4 new_length, ub4 mode) {
    return Record("OCIPasswordChange", {user_length, old_length, new_length, mode});
}
// Arguments: buffer size, handle type.
FAKE_OCI_EXPORT sword OCIServerVersion(void*, OCIError*, OraText*, ub4 buffer_size, ub1 handle_type) {
    return Record("OCIServerVersion", {buffer_size, handle_type});
}
FAKE_OCI_EXPORT sword OCIBreak(void*, OCIError*) {
    return Record("OCIBreak", {});
}
FAKE_OCI_EXPORT sword OCIReset(void*, OCIError*) {
    return Record("OCIReset", {});
}
// Arguments: flags.
FAKE_OCI_EXPORT sword OCITransRollback(OCISvcCtx*, OCIError*, ub4 flags) {
    return Record("OCITransRollback", {flags});
}

// ---- Statements ----

// Arguments: text length, language, mode.
FAKE_OCI_EXPORT sword OCIStmtPrepare(OCIStmt*, OCIError*, const OraText*, ub4 text_length, ub4 language, ub4 mode) {
    return Record("OCIStmtPrepare", {text_length, language, mode});
}
#ifndef FAKE_OCI_MISSING
// Arguments: iterations, row offset, mode.
FAKE_OCI_EXPORT sword OCIStmtExecute(OCISvcCtx*, OCIStmt*, OCIError*, ub4 iterations, ub4 row_offset,
                                     const OCISnapshot*, OCISnapshot*, ub4 mode) {
    return Record("OCIStmtExecute", {iterations, row_offset, mode});
}
#endif
// Arguments: rows, orientation, mode.
FAKE_OCI_EXPORT sword OCIStmtFetch(OCIStmt*, OCIError*, ub4 rows, ub2 orientation, ub4 mode) {
    return Record("OCIStmtFetch", {rows, orientation, mode});
}
#ifdef FAKE_OCI_XML
// Arguments: rows, orientation, scroll offset, mode.
FAKE_OCI_EXPORT sword OCIStmtFetch2(OCIStmt*, OCIError*, ub4 rows, ub2 orientation, sb4 scroll_offset, ub4 mode) {
    return Record("OCIStmtFetch2", {rows, orientation, scroll_offset, mode});
}
#endif
// Arguments: placeholder length, value size, data type, mode.
FAKE_OCI_EXPORT sword OCIBindByName(OCIStmt*, OCIBind**, OCIError*, const OraText*, sb4 placeholder_length, void*,
                                    sb4 value_size, ub2 data_type, void*, ub2*, ub2*, ub4, ub4*, ub4 mode) {
    return Record("OCIBindByName", {placeholder_length, value_size, data_type, mode});
}
#ifndef FAKE_OCI_MISSING
// Arguments: position, value size, data type, mode.
FAKE_OCI_EXPORT sword OCIDefineByPos(OCIStmt*, OCIDefine**, OCIError*, ub4 position, void*, sb4 value_size,
                                     ub2 data_type, void*, ub2*, ub2*, ub4 mode) {
    return Record("OCIDefineByPos", {position, value_size, data_type, mode});
}
#endif
FAKE_OCI_EXPORT sword OCIDefineObject(OCIDefine*, OCIError*, const OCIType*, void**, ub4*, void**, ub4*) {
    return Record("OCIDefineObject", {});
}

// ---- Values ----

// Arguments: result length.
FAKE_OCI_EXPORT sword OCINumberToReal(OCIError*, const OCINumber*, uword result_length, void*) {
    return Record("OCINumberToReal", {result_length});
}
// Arguments: result length, sign flag.
FAKE_OCI_EXPORT sword OCINumberToInt(OCIError*, const OCINumber*, uword result_length, uword sign_flag, void*) {
    return Record("OCINumberToInt", {result_length, sign_flag});
}
FAKE_OCI_EXPORT sword OCILobGetLength(OCISvcCtx*, OCIError*, OCILobLocator*, ub4*) {
    return Record("OCILobGetLength", {});
}
// Arguments: offset, buffer length, charset, charset form.
FAKE_OCI_EXPORT sword OCILobRead(OCISvcCtx*, OCIError*, OCILobLocator*, ub4*, ub4 offset, void*, ub4 buffer_length,
                                 void*, FnLobReadCallback*, ub2 charset, ub1 charset_form) {
    return Record("OCILobRead", {offset, buffer_length, charset, charset_form});
}
FAKE_OCI_EXPORT sword OCIDateTimeGetDate(void*, OCIError*, const OCIDateTime*, sb2*, ub1*, ub1*) {
    return Record("OCIDateTimeGetDate", {});
}
FAKE_OCI_EXPORT sword OCIDateTimeGetTime(void*, OCIError*, OCIDateTime*, ub1*, ub1*, ub1*, ub4*) {
    return Record("OCIDateTimeGetTime", {});
}

// ---- Objects and XML ----

// Arguments: schema length, type length, pin duration, get option.
FAKE_OCI_EXPORT sword OCITypeByName(OCIEnv*, OCIError*, const OCISvcCtx*, const OraText*, ub4 schema_length,
                                    const OraText*, ub4 type_length, const OraText*, ub4, ub2 pin_duration,
                                    int get_option, OCIType**) {
    return Record("OCITypeByName", {schema_length, type_length, pin_duration, get_option});
}
FAKE_OCI_EXPORT sword OCIObjectUnpin(OCIEnv*, OCIError*, void*) {
    return Record("OCIObjectUnpin", {});
}
// Arguments: flags.
FAKE_OCI_EXPORT sword OCIObjectFree(OCIEnv*, OCIError*, void*, ub2 flags) {
    return Record("OCIObjectFree", {flags});
}
#ifdef FAKE_OCI_XML
// Arguments: parameter count. No context is made: the result is null.
FAKE_OCI_EXPORT xmlctx* OCIXmlDbInitXmlCtx(OCIEnv*, OCISvcCtx*, OCIError*, ocixmldbparam*, ub4 param_count) {
    Record("OCIXmlDbInitXmlCtx", {param_count});
    return nullptr;
}
FAKE_OCI_EXPORT void OCIXmlDbFreeXmlCtx(xmlctx*) {
    Record("OCIXmlDbFreeXmlCtx", {});
}
#endif
#if defined(FAKE_OCI_XML) || defined(FAKE_OCI_OLD)
// Writes nothing and reports error 1 (a null pointer) through `error`.
FAKE_OCI_EXPORT ub4 XmlSaveDom(xmlctx*, int* error, xmlnode*, ...) {
    Record("XmlSaveDom", {});
    if (error != nullptr) {
        *error = 1;
    }
    return 0;
}
#endif
