#pragma once
// The Oracle Call Interface entry points the Oracle back end calls, declared
// by hand from the vendor's public OCI reference so that the client library
// (libclntsh.so) can be opened at run time and each entry point reached by
// name. No vendor header is read and no vendor library is linked.
//
// The scalar types keep their OCI names (sword, ub4, ...) inside namespace
// oci so that a signature here reads like the reference it was taken from.
// Handles are opaque: only the client library looks inside them.

#include <cstddef>
#include <cstdint>

namespace oci {

using sword = int;
using uword = unsigned int;
using sb1 = std::int8_t;
using ub1 = std::uint8_t;
using sb2 = std::int16_t;
using ub2 = std::uint16_t;
using sb4 = std::int32_t;
using ub4 = std::uint32_t;
using OraText = unsigned char;

struct OCIEnv;
struct OCIError;
struct OCISvcCtx;
struct OCIServer;
struct OCISession;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCISnapshot;
struct OCILobLocator;
struct OCIDateTime;
struct OCIType;
struct xmlctx;
struct xmlnode;

// A NUMBER as the client hands it out: 22 bytes in Oracle's own format,
// converted only by OCINumberToReal and OCINumberToInt.
struct OCINumber {
    ub1 OCINumberPart[22];
};

// One parameter of OCIXmlDbInitXmlCtx.
struct ocixmldbparam {
    int name; // 1: the duration of the context
    void* value;
};

// Return statuses.
inline constexpr sword OCI_SUCCESS = 0;
inline constexpr sword OCI_SUCCESS_WITH_INFO = 1;
inline constexpr sword OCI_NEED_DATA = 99;
inline constexpr sword OCI_NO_DATA = 100;
inline constexpr sword OCI_ERROR = -1;
inline constexpr sword OCI_INVALID_HANDLE = -2;

// Environment modes and character sets.
inline constexpr ub4 OCI_DEFAULT = 0;
inline constexpr ub4 OCI_THREADED = 1;
inline constexpr ub4 OCI_OBJECT = 2;
inline constexpr ub2 OCI_UTF16ID = 1000;

// Handle types (OCIHandleAlloc, OCIHandleFree, OCIAttrGet/Set).
inline constexpr ub4 OCI_HTYPE_ENV = 1;
inline constexpr ub4 OCI_HTYPE_ERROR = 2;
inline constexpr ub4 OCI_HTYPE_SVCCTX = 3;
inline constexpr ub4 OCI_HTYPE_STMT = 4;
inline constexpr ub4 OCI_HTYPE_SERVER = 8;
inline constexpr ub4 OCI_HTYPE_SESSION = 9;

// Define modes and the pieces of a value fetched in parts.
inline constexpr ub4 OCI_DYNAMIC_FETCH = 2;
inline constexpr ub1 OCI_ONE_PIECE = 0;
inline constexpr ub1 OCI_FIRST_PIECE = 1;
inline constexpr ub1 OCI_NEXT_PIECE = 2;
inline constexpr ub1 OCI_LAST_PIECE = 3;
// What a define callback returns to let the fetch go on.
inline constexpr sb4 OCI_CONTINUE = -24200;
// The largest value size a define can announce.
inline constexpr sb4 SB4MAXVAL = 0x7FFFFFFF;

// Descriptor types (OCIDescriptorAlloc, OCIDescriptorFree).
inline constexpr ub4 OCI_DTYPE_LOB = 50;
inline constexpr ub4 OCI_DTYPE_PARAM = 53;
inline constexpr ub4 OCI_DTYPE_TIMESTAMP = 68;

// External data type codes: what a column describes as and what a define
// or bind asks the client to convert to.
inline constexpr ub2 SQLT_CHR = 1;             // VARCHAR2
inline constexpr ub2 SQLT_NUM = 2;             // NUMBER
inline constexpr ub2 SQLT_INT = 3;             // signed integer
inline constexpr ub2 SQLT_FLT = 4;             // FLOAT
inline constexpr ub2 SQLT_STR = 5;             // zero-terminated text
inline constexpr ub2 SQLT_VNU = 6;             // NUMBER with a length byte
inline constexpr ub2 SQLT_PDN = 7;             // packed decimal
inline constexpr ub2 SQLT_LNG = 8;             // LONG
inline constexpr ub2 SQLT_VCS = 9;             // VARCHAR
inline constexpr ub2 SQLT_RID = 11;            // ROWID
inline constexpr ub2 SQLT_DAT = 12;            // DATE
inline constexpr ub2 SQLT_VBI = 15;            // VARRAW
inline constexpr ub2 SQLT_BFLOAT = 21;         // BINARY_FLOAT
inline constexpr ub2 SQLT_BDOUBLE = 22;        // BINARY_DOUBLE
inline constexpr ub2 SQLT_BIN = 23;            // RAW
inline constexpr ub2 SQLT_LBI = 24;            // LONG RAW
inline constexpr ub2 SQLT_UIN = 68;            // unsigned integer
inline constexpr ub2 SQLT_LVC = 94;            // LONG VARCHAR
inline constexpr ub2 SQLT_LVB = 95;            // LONG VARRAW
inline constexpr ub2 SQLT_AFC = 96;            // CHAR
inline constexpr ub2 SQLT_AVC = 97;            // CHARZ
inline constexpr ub2 SQLT_IBFLOAT = 100;       // BINARY_FLOAT (internal)
inline constexpr ub2 SQLT_IBDOUBLE = 101;      // BINARY_DOUBLE (internal)
inline constexpr ub2 SQLT_CUR = 102;           // cursor
inline constexpr ub2 SQLT_RDD = 104;           // ROWID descriptor
inline constexpr ub2 SQLT_LAB = 105;           // label
inline constexpr ub2 SQLT_OSL = 106;           // OS label
inline constexpr ub2 SQLT_NTY = 108;           // named type
inline constexpr ub2 SQLT_REF = 110;           // REF
inline constexpr ub2 SQLT_CLOB = 112;          // CLOB
inline constexpr ub2 SQLT_BLOB = 113;          // BLOB
inline constexpr ub2 SQLT_BFILEE = 114;        // BFILE
inline constexpr ub2 SQLT_CFILEE = 115;        // CFILE
inline constexpr ub2 SQLT_RSET = 116;          // result set
inline constexpr ub2 SQLT_NCO = 122;           // collection
inline constexpr ub2 SQLT_VST = 155;           // OCIString
inline constexpr ub2 SQLT_ODT = 156;           // OCIDate
inline constexpr ub2 SQLT_DATE = 184;          // ANSI DATE
inline constexpr ub2 SQLT_TIME = 185;          // TIME
inline constexpr ub2 SQLT_TIME_TZ = 186;       // TIME WITH TIME ZONE
inline constexpr ub2 SQLT_TIMESTAMP = 187;     // TIMESTAMP
inline constexpr ub2 SQLT_TIMESTAMP_TZ = 188;  // TIMESTAMP WITH TIME ZONE
inline constexpr ub2 SQLT_INTERVAL_YM = 189;   // INTERVAL YEAR TO MONTH
inline constexpr ub2 SQLT_INTERVAL_DS = 190;   // INTERVAL DAY TO SECOND
inline constexpr ub2 SQLT_TIMESTAMP_LTZ = 232; // TIMESTAMP WITH LOCAL TIME ZONE

using FnMalloc = void*(void* context, std::size_t size);
using FnRealloc = void*(void* context, void* memory, std::size_t new_size);
using FnFree = void(void* context, void* memory);
using FnLobReadCallback = sb4(void* context, const void* buffer, ub4 length, ub1 piece);
// The callback of a dynamic define (OCIDefineDynamic), called during a fetch
// for every piece of the column's value: it hands the client the buffer for
// the piece (*buffer), a pointer to the piece's length (*length: the room
// in the buffer on the way in, the bytes written on the way out, read by
// the caller after the next call or after the fetch), the indicator and the
// return code. `piece` comes in as OCI_FIRST_PIECE or OCI_NEXT_PIECE.
// Returns OCI_CONTINUE; anything else ends the fetch with an error.
using FnCallbackDefine = sb4(void* context, OCIDefine* define, ub4 iteration, void** buffer, ub4** length, ub1* piece,
                             void** indicator, ub2** return_code);

// Environment.
using FnEnvCreate = sword(OCIEnv** env, ub4 mode, void* context, FnMalloc* malloc_fn, FnRealloc* realloc_fn,
                          FnFree* free_fn, std::size_t extra_memory, void** user_memory);
using FnEnvNlsCreate = sword(OCIEnv** env, ub4 mode, void* context, FnMalloc* malloc_fn, FnRealloc* realloc_fn,
                             FnFree* free_fn, std::size_t extra_memory, void** user_memory, ub2 charset,
                             ub2 national_charset);
using FnTerminate = sword(ub4 mode);

// Handles, descriptors and attributes.
using FnHandleAlloc = sword(const void* parent, void** handle, ub4 type, std::size_t extra_memory, void** user_memory);
using FnHandleFree = sword(void* handle, ub4 type);
using FnDescriptorAlloc = sword(const void* parent, void** descriptor, ub4 type, std::size_t extra_memory,
                                void** user_memory);
using FnDescriptorFree = sword(void* descriptor, ub4 type);
using FnAttrSet = sword(void* target, ub4 target_type, void* value, ub4 size, ub4 attribute, OCIError* error);
using FnAttrGet = sword(const void* target, ub4 target_type, void* value, ub4* size, ub4 attribute, OCIError* error);
using FnParamGet = sword(const void* handle, ub4 handle_type, OCIError* error, void** parameter, ub4 position);
using FnErrorGet = sword(void* handle, ub4 record, OraText* sql_state, sb4* error_code, OraText* buffer,
                         ub4 buffer_size, ub4 type);

// Server, session and transaction.
using FnServerAttach = sword(OCIServer* server, OCIError* error, const OraText* link, sb4 link_length, ub4 mode);
using FnServerDetach = sword(OCIServer* server, OCIError* error, ub4 mode);
using FnSessionBegin = sword(OCISvcCtx* service, OCIError* error, OCISession* session, ub4 credentials, ub4 mode);
using FnSessionEnd = sword(OCISvcCtx* service, OCIError* error, OCISession* session, ub4 mode);
using FnPasswordChange = sword(OCISvcCtx* service, OCIError* error, const OraText* user, ub4 user_length,
                               const OraText* old_password, ub4 old_length, const OraText* new_password, ub4 new_length,
                               ub4 mode);
using FnServerVersion = sword(void* handle, OCIError* error, OraText* buffer, ub4 buffer_size, ub1 handle_type);
using FnBreak = sword(void* handle, OCIError* error);
using FnReset = sword(void* handle, OCIError* error);
using FnTransRollback = sword(OCISvcCtx* service, OCIError* error, ub4 flags);

// Statements, binds and defines.
using FnStmtPrepare = sword(OCIStmt* statement, OCIError* error, const OraText* text, ub4 text_length, ub4 language,
                            ub4 mode);
using FnStmtExecute = sword(OCISvcCtx* service, OCIStmt* statement, OCIError* error, ub4 iterations, ub4 row_offset,
                            const OCISnapshot* snapshot_in, OCISnapshot* snapshot_out, ub4 mode);
using FnStmtFetch = sword(OCIStmt* statement, OCIError* error, ub4 rows, ub2 orientation, ub4 mode);
using FnStmtFetch2 = sword(OCIStmt* statement, OCIError* error, ub4 rows, ub2 orientation, sb4 scroll_offset, ub4 mode);
using FnBindByName = sword(OCIStmt* statement, OCIBind** bind, OCIError* error, const OraText* placeholder,
                           sb4 placeholder_length, void* value, sb4 value_size, ub2 data_type, void* indicator,
                           ub2* actual_length, ub2* return_code, ub4 max_array_length, ub4* current_elements, ub4 mode);
using FnDefineByPos = sword(OCIStmt* statement, OCIDefine** define, OCIError* error, ub4 position, void* value,
                            sb4 value_size, ub2 data_type, void* indicator, ub2* returned_length, ub2* return_code,
                            ub4 mode);
using FnDefineDynamic = sword(OCIDefine* define, OCIError* error, void* context, FnCallbackDefine* callback);
using FnDefineObject = sword(OCIDefine* define, OCIError* error, const OCIType* type, void** object, ub4* object_size,
                             void** indicator, ub4* indicator_size);

// Values.
using FnNumberToReal = sword(OCIError* error, const OCINumber* number, uword result_length, void* result);
using FnNumberToInt = sword(OCIError* error, const OCINumber* number, uword result_length, uword sign_flag,
                            void* result);
using FnLobGetLength = sword(OCISvcCtx* service, OCIError* error, OCILobLocator* locator, ub4* length);
using FnLobRead = sword(OCISvcCtx* service, OCIError* error, OCILobLocator* locator, ub4* amount, ub4 offset,
                        void* buffer, ub4 buffer_length, void* context, FnLobReadCallback* callback, ub2 charset,
                        ub1 charset_form);
using FnDateTimeGetDate = sword(void* handle, OCIError* error, const OCIDateTime* value, sb2* year, ub1* month,
                                ub1* day);
using FnDateTimeGetTime = sword(void* handle, OCIError* error, OCIDateTime* value, ub1* hour, ub1* minute, ub1* second,
                                ub4* fraction);

// Objects and XML.
using FnTypeByName = sword(OCIEnv* env, OCIError* error, const OCISvcCtx* service, const OraText* schema,
                           ub4 schema_length, const OraText* type_name, ub4 type_length, const OraText* version,
                           ub4 version_length, ub2 pin_duration, int get_option, OCIType** type);
using FnObjectUnpin = sword(OCIEnv* env, OCIError* error, void* object);
using FnObjectFree = sword(OCIEnv* env, OCIError* error, void* object, ub2 flags);
using FnXmlDbInitXmlCtx = xmlctx*(OCIEnv* env, OCISvcCtx* service, OCIError* error, ocixmldbparam* params,
                                  ub4 param_count);
using FnXmlDbFreeXmlCtx = void(xmlctx* context);
// Serialises a document: after the node come name/value pairs ("buffer",
// char*, "buffer_length", size) ended by a null name. Only the low 32 bits of
// the result are read, which holds for either width the library returns.
using FnXmlSaveDom = ub4(xmlctx* context, int* error, xmlnode* root, ...);

} // namespace oci

// Every entry point the back end calls, resolved once right after the client
// library loads. The fields are named after the entry points, so a call reads
// `api.OCIStmtExecute(...)`. A required field is never null once the library
// loaded; the optional ones are null when the library does not export them.
struct SOciEntryPoints {
    // Optional: the mark of a client that wants OCITerminate at exit.
    oci::FnEnvCreate* OCIEnvCreate = nullptr;
    oci::FnEnvNlsCreate* OCIEnvNlsCreate = nullptr;
    // Optional: called at exit only together with OCIEnvCreate.
    oci::FnTerminate* OCITerminate = nullptr;

    oci::FnHandleAlloc* OCIHandleAlloc = nullptr;
    oci::FnHandleFree* OCIHandleFree = nullptr;
    oci::FnDescriptorAlloc* OCIDescriptorAlloc = nullptr;
    oci::FnDescriptorFree* OCIDescriptorFree = nullptr;
    oci::FnAttrSet* OCIAttrSet = nullptr;
    oci::FnAttrGet* OCIAttrGet = nullptr;
    oci::FnParamGet* OCIParamGet = nullptr;
    oci::FnErrorGet* OCIErrorGet = nullptr;

    oci::FnServerAttach* OCIServerAttach = nullptr;
    oci::FnServerDetach* OCIServerDetach = nullptr;
    oci::FnSessionBegin* OCISessionBegin = nullptr;
    oci::FnSessionEnd* OCISessionEnd = nullptr;
    oci::FnPasswordChange* OCIPasswordChange = nullptr;
    oci::FnServerVersion* OCIServerVersion = nullptr;
    oci::FnBreak* OCIBreak = nullptr;
    oci::FnReset* OCIReset = nullptr;
    oci::FnTransRollback* OCITransRollback = nullptr;

    oci::FnStmtPrepare* OCIStmtPrepare = nullptr;
    oci::FnStmtExecute* OCIStmtExecute = nullptr;
    oci::FnStmtFetch* OCIStmtFetch = nullptr;
    // Optional: rows are fetched with it when present, else with OCIStmtFetch.
    oci::FnStmtFetch2* OCIStmtFetch2 = nullptr;
    oci::FnBindByName* OCIBindByName = nullptr;
    oci::FnDefineByPos* OCIDefineByPos = nullptr;
    oci::FnDefineDynamic* OCIDefineDynamic = nullptr;
    oci::FnDefineObject* OCIDefineObject = nullptr;

    oci::FnNumberToReal* OCINumberToReal = nullptr;
    oci::FnNumberToInt* OCINumberToInt = nullptr;
    oci::FnLobGetLength* OCILobGetLength = nullptr;
    oci::FnLobRead* OCILobRead = nullptr;
    oci::FnDateTimeGetDate* OCIDateTimeGetDate = nullptr;
    oci::FnDateTimeGetTime* OCIDateTimeGetTime = nullptr;

    oci::FnTypeByName* OCITypeByName = nullptr;
    oci::FnObjectUnpin* OCIObjectUnpin = nullptr;
    oci::FnObjectFree* OCIObjectFree = nullptr;
    // Optional, all three: XMLTYPE values are readable only when the client
    // exports every one of them (COracleEnv::HasXmlSupport).
    oci::FnXmlDbInitXmlCtx* OCIXmlDbInitXmlCtx = nullptr;
    oci::FnXmlDbFreeXmlCtx* OCIXmlDbFreeXmlCtx = nullptr;
    oci::FnXmlSaveDom* XmlSaveDom = nullptr;
};
