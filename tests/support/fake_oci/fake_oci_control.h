#pragma once
// The test-side controls of the fake Oracle client library (fake_oci.cpp).
// The fake is loaded by the code under test like a real client; a test opens
// the same file a second time (the loader hands back the same library, so
// the same state) and reaches these functions by name:
//
//   KDynamicLibrary fake;
//   fake.Open(path);
//   auto* calls = reinterpret_cast<FnFakeOciCallCount*>(fake.GetSymbol(kFakeOciCallCount));
//
// Entry points are named by their OCI name ("OCIEnvNlsCreate"). Texts given
// to and read from the fake are UTF-8; the fake speaks UTF-16 to the caller.

// Forgets every count, recorded argument, scripted status, statement,
// output line, recorded text and problem.
using FnFakeOciReset = void();
// How many times the entry point was called since the last reset.
using FnFakeOciCallCount = int(const char* entry);
// Integer argument `index` (from 0, as listed in the entry's comment in
// fake_oci.cpp) of the entry point's last call; -1 when it was not called.
using FnFakeOciArgument = long long(const char* entry, int index);
// The status the entry point returns from now on, without acting the call
// out (the default is 0 for what the fake acts out and -1, OCI_ERROR, for
// every other call).
using FnFakeOciSetStatus = void(const char* entry, int status);
// As FakeOciSetStatus, and every such call leaves one error record (code,
// text) in the error handle it is given.
using FnFakeOciFailCall = void(const char* entry, int status, int code, const char* text);
// Makes every later OCIEnvNlsCreate call take at least this long, so that
// threads that reach it together really do overlap inside it.
using FnFakeOciSetEnvCreateDelay = void(int milliseconds);

// ---- The scripted server ----
// A statement is matched by its whole prepared text. Returns its number for
// the calls below. Statement types: 1 SELECT, 2 UPDATE, 8 BEGIN, 9 DECLARE...
// A text nobody scripted prepares and runs as a statement without rows.
using FnFakeOciAddStatement = int(const char* text, int statement_type);
// A described column: name, Oracle type code, data size in bytes, precision,
// scale and type name (null or "": the description gives none).
using FnFakeOciAddColumn = void(int statement, const char* name, int type, int data_size, int precision, int scale,
                                const char* type_name);
// A row: one text per column, null for NULL. Written into each define in its
// external type: SQLT_STR UTF-16, SQLT_VNU the fake's own number (the
// double, read back only by the fake's OCINumberToReal/ToInt), SQLT_BDOUBLE
// a double, SQLT_INT,
// OCIDate from "YYYY-MM-DD HH:MI:SS", timestamps from "YYYY-MM-DD
// HH:MI:SS.fraction" (a zone after it is ignored), RAW and BLOB values from
// hex, CLOB values as their text. A fetch of n rows writes element k of
// each define's arrays (values every element size, indicators, lengths),
// sets OCI_ATTR_ROWS_FETCHED and returns OCI_NO_DATA when fewer than n
// rows were left; arrays of two defines that overlap over the n rows are a
// problem.
using FnFakeOciAddRow = void(int statement, const char* const* values);
// The statement's rows served in turn, from the first again after the last,
// until `total` rows were fetched (0: each once). Cells of texts, numbers
// and dates are converted once and copied from then on, so that serving a
// million rows costs the fake little beside its caller.
using FnFakeOciRepeatRows = void(int statement, long long total);
// Nonzero: calls are still counted, but their arguments and the "calls"
// text are no longer kept (a benchmark's million fetches). Reset ends it.
using FnFakeOciSetQuiet = void(int quiet);
// OCI_ATTR_ROW_COUNT of a statement without columns.
using FnFakeOciSetAffectedRows = void(int statement, int rows);
// OCIStmtExecute of the statement returns `status` and leaves this record
// (and those added before) in the error handle.
using FnFakeOciAddError = void(int statement, int status, int code, const char* text);
// The value the statement writes into its bind variable `bind_name`
// (":name" as bound) when it runs, in the bind's external type; null writes
// NULL. For a REF CURSOR bind the value is the text of a scripted query,
// which the cursor then returns.
using FnFakeOciSetOutput = void(int statement, const char* bind_name, const char* value);
// OCIStmtExecute of the statement waits until OCIBreak, then fails with
// ORA-01013.
using FnFakeOciBlockUntilBreak = void(int statement);
// The fetch of the statement's row `row` (from 0) waits until OCIBreak,
// then fails with ORA-01013; the rows before it come as usual. Once.
using FnFakeOciBlockFetchUntilBreak = void(int statement, long long row);
// The fetch of the statement's row `row` (from 0) fails with this error
// record (OCI_ERROR); the rows before it in the same call come as usual and
// are counted in OCI_ATTR_ROWS_FETCHED. Once.
using FnFakeOciFailFetchAt = void(int statement, long long row, int code, const char* text);
// 1 once a statement waits inside OCIStmtExecute or a fetch, 0 after
// `milliseconds`.
using FnFakeOciWaitUntilBlocked = int(int milliseconds);
// A line DBMS_OUTPUT.GET_LINE hands out (in the order added).
using FnFakeOciAddOutputLine = void(const char* line);
// What the fake received, UTF-8, valid until the next call: "connect" (the
// OCIServerAttach text), "user", "password", "prepare" (the last prepared
// text), "prepared" (every prepared text, each followed by "\n--\n"),
// "change.user", "change.old", "change.new" (OCIPasswordChange), "prefetch",
// "bind:name" (the text of an SQLT_STR bind as the statement read it),
// "calls" (every entry called, each followed by ',') and "problems" (each
// broken rule on a line of its own; empty when the caller kept them all).
using FnFakeOciText = const char*(const char* key);
// Handles and descriptors handed out and not freed.
using FnFakeOciLiveHandles = int();

inline constexpr const char* kFakeOciReset = "FakeOciReset";
inline constexpr const char* kFakeOciCallCount = "FakeOciCallCount";
inline constexpr const char* kFakeOciArgument = "FakeOciArgument";
inline constexpr const char* kFakeOciSetStatus = "FakeOciSetStatus";
inline constexpr const char* kFakeOciFailCall = "FakeOciFailCall";
inline constexpr const char* kFakeOciSetEnvCreateDelay = "FakeOciSetEnvCreateDelay";
inline constexpr const char* kFakeOciAddStatement = "FakeOciAddStatement";
inline constexpr const char* kFakeOciAddColumn = "FakeOciAddColumn";
inline constexpr const char* kFakeOciAddRow = "FakeOciAddRow";
inline constexpr const char* kFakeOciSetQuiet = "FakeOciSetQuiet";
inline constexpr const char* kFakeOciRepeatRows = "FakeOciRepeatRows";
inline constexpr const char* kFakeOciSetAffectedRows = "FakeOciSetAffectedRows";
inline constexpr const char* kFakeOciAddError = "FakeOciAddError";
inline constexpr const char* kFakeOciSetOutput = "FakeOciSetOutput";
inline constexpr const char* kFakeOciBlockUntilBreak = "FakeOciBlockUntilBreak";
inline constexpr const char* kFakeOciBlockFetchUntilBreak = "FakeOciBlockFetchUntilBreak";
inline constexpr const char* kFakeOciFailFetchAt = "FakeOciFailFetchAt";
inline constexpr const char* kFakeOciWaitUntilBlocked = "FakeOciWaitUntilBlocked";
inline constexpr const char* kFakeOciAddOutputLine = "FakeOciAddOutputLine";
inline constexpr const char* kFakeOciText = "FakeOciText";
inline constexpr const char* kFakeOciLiveHandles = "FakeOciLiveHandles";
