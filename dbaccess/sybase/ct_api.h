#pragma once
// The Open Client entry points the Sybase back end calls (Client-Library,
// ct_*, and CS-Library, cs_*), declared by hand from the vendor's public
// Open Client reference for 64-bit Linux, so that the client libraries can
// be opened at run time and each entry point reached by name. No vendor
// header is read and no vendor library is linked.
//
// The scalar types keep their Open Client names (CS_INT, CS_RETCODE, ...)
// inside namespace ct so that a signature here reads like the reference it
// was taken from. Context, connection, command and locale are opaque: only
// the client library looks inside them.
//
// Two structure layouts exist for the name fields: the newer library pair
// (libsybct64.so + libsybcs64.so) uses 256-byte names, the older one
// (libct.so.4 serving both) 132-byte names. Both layouts are declared and the
// back end picks one by the pair it loaded.

#include <cstddef>
#include <cstdint>

namespace ct {

using CS_INT = std::int32_t;
using CS_UINT = std::uint32_t;
using CS_SMALLINT = std::int16_t;
using CS_USMALLINT = std::uint16_t;
using CS_USHORT = std::uint16_t;
using CS_TINYINT = std::uint8_t;
using CS_BIGINT = std::int64_t;
using CS_UBIGINT = std::uint64_t;
using CS_BIT = std::uint8_t;
using CS_BYTE = std::uint8_t;
using CS_CHAR = char;
using CS_BOOL = CS_INT;
using CS_RETCODE = CS_INT;
using CS_MSGNUM = CS_INT;
using CS_REAL = float;
using CS_FLOAT = double;
using CS_VOID = void;
using CS_DATE = CS_INT;
using CS_TIME = CS_INT;
using CS_BIGDATETIME = CS_UBIGINT; // microseconds since 0001-01-01
using CS_BIGTIME = CS_UBIGINT;     // microseconds since midnight

struct CS_CONTEXT;
struct CS_CONNECTION;
struct CS_COMMAND;
struct CS_LOCALE;
struct CS_DS_OBJECT;

// Fixed-size value types as they arrive in a bound buffer.
struct CS_DATETIME {
    CS_INT dtdays; // days since 1900-01-01
    CS_INT dttime; // three-hundredths of a second since midnight
};
struct CS_DATETIME4 {
    CS_USHORT days;    // days since 1900-01-01
    CS_USHORT minutes; // minutes since midnight
};
// An amount in ten-thousandths of the unit, split in two 32-bit words.
struct CS_MONEY {
    CS_INT mnyhigh;
    CS_UINT mnylow;
};
struct CS_MONEY4 {
    CS_INT mny4;
};

// A date and time taken apart by cs_dt_crack. Months and week days count from
// 0; the two fraction fields exist in the 15.x libraries only, older ones
// leave them untouched (callers zero the record first).
struct CS_DATEREC {
    CS_INT dateyear;
    CS_INT datemonth;
    CS_INT datedmonth;
    CS_INT datedyear;
    CS_INT datedweek;
    CS_INT datehour;
    CS_INT dateminute;
    CS_INT datesecond;
    CS_INT datemsecond;
    CS_INT datetzone;
    CS_INT datesecfrac;
    CS_INT datesecprec;
};

inline constexpr int CS_MAX_NAME_OLD = 132;
inline constexpr int CS_MAX_NAME_NEW = 256;
inline constexpr int CS_MAX_MSG = 1024;
inline constexpr int CS_SQLSTATE_SIZE = 8;
inline constexpr int CS_MAX_DS_STRING = 512;

// The description of one column or parameter (ct_describe, ct_bind).
template <int NameSize> struct CS_DATAFMT_T {
    CS_CHAR name[NameSize];
    CS_INT namelen;
    CS_INT datatype;
    CS_INT format;
    CS_INT maxlength;
    CS_INT scale;
    CS_INT precision;
    CS_INT status;
    CS_INT count;
    CS_INT usertype;
    CS_LOCALE* locale;
};
using CS_DATAFMT_OLD = CS_DATAFMT_T<CS_MAX_NAME_OLD>;
using CS_DATAFMT_NEW = CS_DATAFMT_T<CS_MAX_NAME_NEW>;

// A message from the server, handed to the CS_SERVERMSG_CB callback.
template <int NameSize> struct CS_SERVERMSG_T {
    CS_MSGNUM msgnumber;
    CS_INT state;
    CS_INT severity;
    CS_CHAR text[CS_MAX_MSG];
    CS_INT textlen;
    CS_CHAR svrname[NameSize];
    CS_INT svrnlen;
    CS_CHAR proc[NameSize];
    CS_INT proclen;
    CS_INT line;
    CS_INT status;
    CS_BYTE sqlstate[CS_SQLSTATE_SIZE];
    CS_INT sqlstatelen;
};
using CS_SERVERMSG_OLD = CS_SERVERMSG_T<CS_MAX_NAME_OLD>;
using CS_SERVERMSG_NEW = CS_SERVERMSG_T<CS_MAX_NAME_NEW>;

// A message from the client library itself, handed to CS_CLIENTMSG_CB. The
// message number packs layer (bits 24-31), origin (16-23), severity (8-15)
// and number (0-7).
struct CS_CLIENTMSG {
    CS_INT severity;
    CS_MSGNUM msgnumber;
    CS_CHAR msgstring[CS_MAX_MSG];
    CS_INT msgstringlen;
    CS_INT osnumber;
    CS_CHAR osstring[CS_MAX_MSG];
    CS_INT osstringlen;
    CS_INT status;
    CS_BYTE sqlstate[CS_SQLSTATE_SIZE];
    CS_INT sqlstatelen;
};
// Client message severities.
inline constexpr CS_INT CS_SV_INFORM = 0;
inline constexpr CS_INT CS_SV_API_FAIL = 1;
inline constexpr CS_INT CS_SV_RETRY_FAIL = 2;
inline constexpr CS_INT CS_SV_RESOURCE_FAIL = 3;
inline constexpr CS_INT CS_SV_CONFIG_FAIL = 4;
inline constexpr CS_INT CS_SV_COMM_FAIL = 5;
inline constexpr CS_INT CS_SV_INTERNAL_FAIL = 6;
inline constexpr CS_INT CS_SV_FATAL = 7;
inline constexpr CS_INT ClientMessageSeverity(CS_MSGNUM number) {
    return (number >> 8) & 0xff;
}

// Directory service records (ct_ds_lookup, ct_ds_objinfo).
struct CS_OID {
    CS_INT oid_length;
    CS_CHAR oid_buffer[CS_MAX_DS_STRING];
};
struct CS_STRING {
    CS_INT str_length;
    CS_CHAR str_buffer[CS_MAX_DS_STRING];
};
struct CS_TRANADDR {
    CS_INT addr_accessflag;
    CS_INT addr_trantype;
    CS_STRING addr_trantaddress;
};
union CS_ATTRVALUE {
    CS_STRING value_string;
    CS_BOOL value_boolean;
    CS_INT value_enumeration;
    CS_INT value_integer;
    CS_OID value_oid;
    CS_TRANADDR value_tranaddr;
};
struct CS_ATTRIBUTE {
    CS_OID attr_type;
    CS_INT attr_syntax;
    CS_INT attr_numvals;
};
struct CS_DS_DIST;
struct CS_DS_SELECT;
struct CS_DS_LOOKUP_INFO {
    CS_OID* objclass;
    CS_CHAR* path;
    CS_INT pathlen;
    CS_DS_DIST* attrfilter;
    CS_DS_SELECT* attrselect;
};

// Return codes.
inline constexpr CS_RETCODE CS_SUCCEED = 1;
inline constexpr CS_RETCODE CS_FAIL = 0;
inline constexpr CS_RETCODE CS_MEM_ERROR = -1;
inline constexpr CS_RETCODE CS_PENDING = -2;
inline constexpr CS_RETCODE CS_QUIET = -3;
inline constexpr CS_RETCODE CS_BUSY = -4;
inline constexpr CS_RETCODE CS_INTERRUPT = -5;
inline constexpr CS_RETCODE CS_CONTINUE = -7;
inline constexpr CS_RETCODE CS_CANCELED = -202;
inline constexpr CS_RETCODE CS_ROW_FAIL = -203;
inline constexpr CS_RETCODE CS_END_DATA = -204;
inline constexpr CS_RETCODE CS_END_RESULTS = -205;
inline constexpr CS_RETCODE CS_END_ITEM = -206;
inline constexpr CS_RETCODE CS_NOMSG = -207;
inline constexpr CS_RETCODE CS_TIMED_OUT = -208;
// An asynchronous operation still under way (deferred I/O): poll again.
inline constexpr CS_RETCODE CS_ASYNC_PENDING = -213;

// Special lengths and values.
inline constexpr CS_INT CS_UNUSED = -99999;
inline constexpr CS_INT CS_NULLTERM = -9;
inline constexpr CS_INT CS_NO_LIMIT = -9999;
inline constexpr CS_INT CS_TRUE = 1;
inline constexpr CS_INT CS_FALSE = 0;

// Actions.
inline constexpr CS_INT CS_GET = 33;
inline constexpr CS_INT CS_SET = 34;
inline constexpr CS_INT CS_CLEAR = 35;
inline constexpr CS_INT CS_INIT = 36;
inline constexpr CS_INT CS_SUPPORTED = 40;

// Library versions (cs_ctx_alloc, ct_init). The 15.x values ending in 1 ask
// for the 15.x behaviour with the wide name fields.
inline constexpr CS_INT CS_VERSION_100 = 112;
inline constexpr CS_INT CS_VERSION_110 = 1100;
inline constexpr CS_INT CS_VERSION_125 = 12500;
inline constexpr CS_INT CS_VERSION_125_NEW = 12501;
inline constexpr CS_INT CS_VERSION_150_NEW = 15001;
inline constexpr CS_INT CS_VERSION_155_NEW = 15501;
inline constexpr CS_INT CS_VERSION_157_NEW = 15701;

// ct_exit and ct_close options.
inline constexpr CS_INT CS_FORCE_EXIT = 300;
inline constexpr CS_INT CS_FORCE_CLOSE = 301;

// Callback types (ct_callback).
inline constexpr CS_INT CS_COMPLETION_CB = 1;
inline constexpr CS_INT CS_SERVERMSG_CB = 2;
inline constexpr CS_INT CS_CLIENTMSG_CB = 3;
inline constexpr CS_INT CS_DS_LOOKUP_CB = 7;

// Context and connection properties (cs_config, ct_config, ct_con_props).
inline constexpr CS_INT CS_USERNAME = 9100;
inline constexpr CS_INT CS_PASSWORD = 9101;
inline constexpr CS_INT CS_APPNAME = 9102;
inline constexpr CS_INT CS_HOSTNAME = 9103;
inline constexpr CS_INT CS_USERDATA = 9108;
inline constexpr CS_INT CS_NETIO = 9110;
inline constexpr CS_INT CS_LOGIN_TIMEOUT = 9116;
inline constexpr CS_INT CS_TIMEOUT = 9117;
inline constexpr CS_INT CS_LOC_PROP = 9125;
inline constexpr CS_INT CS_SEC_ENCRYPTION = 9135;
inline constexpr CS_INT CS_VER_STRING = 9144;
inline constexpr CS_INT CS_EXTERNAL_CONFIG = 9155;
inline constexpr CS_INT CS_SERVERADDR = 9206;
inline constexpr CS_INT CS_SEC_EXTENDED_ENCRYPTION = 9213;

// CS_NETIO values.
inline constexpr CS_INT CS_SYNC_IO = 8111;
inline constexpr CS_INT CS_ASYNC_IO = 8112;
inline constexpr CS_INT CS_DEFER_IO = 8113;

// cs_locale types.
inline constexpr CS_INT CS_LC_ALL = 7;
inline constexpr CS_INT CS_SYB_CHARSET = 9;

// ct_options options.
inline constexpr CS_INT CS_OPT_TEXTSIZE = 5002;

// ct_command types and options.
inline constexpr CS_INT CS_LANG_CMD = 148;

// ct_cancel types.
inline constexpr CS_INT CS_CANCEL_CURRENT = 6000;
inline constexpr CS_INT CS_CANCEL_ALL = 6001;
inline constexpr CS_INT CS_CANCEL_ATTN = 6002;

// ct_results result types.
inline constexpr CS_INT CS_ROW_RESULT = 4040;
inline constexpr CS_INT CS_CURSOR_RESULT = 4041;
inline constexpr CS_INT CS_PARAM_RESULT = 4042;
inline constexpr CS_INT CS_STATUS_RESULT = 4043;
inline constexpr CS_INT CS_MSG_RESULT = 4044;
inline constexpr CS_INT CS_COMPUTE_RESULT = 4045;
inline constexpr CS_INT CS_CMD_DONE = 4046;
inline constexpr CS_INT CS_CMD_SUCCEED = 4047;
inline constexpr CS_INT CS_CMD_FAIL = 4048;
inline constexpr CS_INT CS_ROWFMT_RESULT = 4049;
inline constexpr CS_INT CS_COMPUTEFMT_RESULT = 4050;
inline constexpr CS_INT CS_DESCRIBE_RESULT = 4051;

// ct_res_info types.
inline constexpr CS_INT CS_ROW_COUNT = 800;
inline constexpr CS_INT CS_NUMDATA = 803;

// Datatypes (CS_DATAFMT::datatype).
inline constexpr CS_INT CS_CHAR_TYPE = 0;
inline constexpr CS_INT CS_BINARY_TYPE = 1;
inline constexpr CS_INT CS_LONGCHAR_TYPE = 2;
inline constexpr CS_INT CS_LONGBINARY_TYPE = 3;
inline constexpr CS_INT CS_TEXT_TYPE = 4;
inline constexpr CS_INT CS_IMAGE_TYPE = 5;
inline constexpr CS_INT CS_TINYINT_TYPE = 6;
inline constexpr CS_INT CS_SMALLINT_TYPE = 7;
inline constexpr CS_INT CS_INT_TYPE = 8;
inline constexpr CS_INT CS_REAL_TYPE = 9;
inline constexpr CS_INT CS_FLOAT_TYPE = 10;
inline constexpr CS_INT CS_BIT_TYPE = 11;
inline constexpr CS_INT CS_DATETIME_TYPE = 12;
inline constexpr CS_INT CS_DATETIME4_TYPE = 13;
inline constexpr CS_INT CS_MONEY_TYPE = 14;
inline constexpr CS_INT CS_MONEY4_TYPE = 15;
inline constexpr CS_INT CS_NUMERIC_TYPE = 16;
inline constexpr CS_INT CS_DECIMAL_TYPE = 17;
inline constexpr CS_INT CS_VARCHAR_TYPE = 18;
inline constexpr CS_INT CS_VARBINARY_TYPE = 19;
inline constexpr CS_INT CS_LONG_TYPE = 20;
inline constexpr CS_INT CS_USHORT_TYPE = 24;
inline constexpr CS_INT CS_UNICHAR_TYPE = 25;
inline constexpr CS_INT CS_DATE_TYPE = 27;
inline constexpr CS_INT CS_TIME_TYPE = 28;
inline constexpr CS_INT CS_UNITEXT_TYPE = 29;
inline constexpr CS_INT CS_BIGINT_TYPE = 30;
inline constexpr CS_INT CS_USMALLINT_TYPE = 31;
inline constexpr CS_INT CS_UINT_TYPE = 32;
inline constexpr CS_INT CS_UBIGINT_TYPE = 33;
inline constexpr CS_INT CS_XML_TYPE = 34;
inline constexpr CS_INT CS_BIGDATETIME_TYPE = 35;
inline constexpr CS_INT CS_BIGTIME_TYPE = 36;

// CS_DATAFMT::format bits.
inline constexpr CS_INT CS_FMT_UNUSED = 0x0;
inline constexpr CS_INT CS_FMT_NULLTERM = 0x1;
inline constexpr CS_INT CS_FMT_PADNULL = 0x2;
inline constexpr CS_INT CS_FMT_PADBLANK = 0x4;

// CS_DATAFMT::status bits.
inline constexpr CS_INT CS_CANBENULL = 0x20;
inline constexpr CS_INT CS_TIMESTAMP = 0x2000;
inline constexpr CS_INT CS_IDENTITY = 0x8000;

// ct_ds_objinfo items.
inline constexpr CS_INT CS_DS_CLASSOID = 1;
inline constexpr CS_INT CS_DS_DIST_NAME = 2;
inline constexpr CS_INT CS_DS_NUMATTR = 3;
inline constexpr CS_INT CS_DS_ATTRIBUTE = 4;
inline constexpr CS_INT CS_DS_ATTRVALS = 5;

// Callbacks. The message callbacks take the layout of the loaded pair; the
// library hands over a pointer and the back end reads it through the right
// struct.
using FnClientMsgCb = CS_RETCODE(CS_CONTEXT* context, CS_CONNECTION* connection, CS_CLIENTMSG* message);
using FnServerMsgCb = CS_RETCODE(CS_CONTEXT* context, CS_CONNECTION* connection, void* message);
using FnDsLookupCb = CS_RETCODE(CS_CONNECTION* connection, CS_INT request_id, CS_RETCODE status, CS_INT entries,
                                CS_DS_OBJECT* object, CS_VOID* user_data);

// CS-Library.
using FnCsCtxAlloc = CS_RETCODE(CS_INT version, CS_CONTEXT** context);
using FnCsCtxDrop = CS_RETCODE(CS_CONTEXT* context);
using FnCsConfig = CS_RETCODE(CS_CONTEXT* context, CS_INT action, CS_INT property, CS_VOID* buffer, CS_INT length,
                              CS_INT* out_length);
using FnCsLocAlloc = CS_RETCODE(CS_CONTEXT* context, CS_LOCALE** locale);
using FnCsLocDrop = CS_RETCODE(CS_CONTEXT* context, CS_LOCALE* locale);
using FnCsLocale = CS_RETCODE(CS_CONTEXT* context, CS_INT action, CS_LOCALE* locale, CS_INT type, CS_CHAR* buffer,
                              CS_INT length, CS_INT* out_length);
using FnCsDtCrack = CS_RETCODE(CS_CONTEXT* context, CS_INT datatype, CS_VOID* value, CS_DATEREC* record);

// Client-Library.
using FnCtInit = CS_RETCODE(CS_CONTEXT* context, CS_INT version);
using FnCtExit = CS_RETCODE(CS_CONTEXT* context, CS_INT option);
using FnCtConfig = CS_RETCODE(CS_CONTEXT* context, CS_INT action, CS_INT property, CS_VOID* buffer, CS_INT length,
                              CS_INT* out_length);
using FnCtCallback = CS_RETCODE(CS_CONTEXT* context, CS_CONNECTION* connection, CS_INT action, CS_INT type,
                                CS_VOID* function);
using FnCtConAlloc = CS_RETCODE(CS_CONTEXT* context, CS_CONNECTION** connection);
using FnCtConDrop = CS_RETCODE(CS_CONNECTION* connection);
using FnCtConProps = CS_RETCODE(CS_CONNECTION* connection, CS_INT action, CS_INT property, CS_VOID* buffer,
                                CS_INT length, CS_INT* out_length);
using FnCtConnect = CS_RETCODE(CS_CONNECTION* connection, CS_CHAR* server, CS_INT length);
using FnCtClose = CS_RETCODE(CS_CONNECTION* connection, CS_INT option);
using FnCtCmdAlloc = CS_RETCODE(CS_CONNECTION* connection, CS_COMMAND** command);
using FnCtCmdDrop = CS_RETCODE(CS_COMMAND* command);
using FnCtCommand = CS_RETCODE(CS_COMMAND* command, CS_INT type, CS_VOID* buffer, CS_INT length, CS_INT option);
using FnCtSend = CS_RETCODE(CS_COMMAND* command);
using FnCtResults = CS_RETCODE(CS_COMMAND* command, CS_INT* result_type);
using FnCtResInfo = CS_RETCODE(CS_COMMAND* command, CS_INT type, CS_VOID* buffer, CS_INT length, CS_INT* out_length);
// The format is a CS_DATAFMT_OLD or CS_DATAFMT_NEW, by the loaded pair.
using FnCtDescribe = CS_RETCODE(CS_COMMAND* command, CS_INT item, void* format);
using FnCtBind = CS_RETCODE(CS_COMMAND* command, CS_INT item, void* format, CS_VOID* buffer, CS_INT* copied,
                            CS_SMALLINT* indicator);
using FnCtFetch = CS_RETCODE(CS_COMMAND* command, CS_INT type, CS_INT offset, CS_INT option, CS_INT* rows_read);
using FnCtCancel = CS_RETCODE(CS_CONNECTION* connection, CS_COMMAND* command, CS_INT type);
using FnCtOptions = CS_RETCODE(CS_CONNECTION* connection, CS_INT action, CS_INT option, CS_VOID* value, CS_INT length,
                               CS_INT* out_length);
// Waits up to `milliseconds` for an asynchronous operation of `connection`
// (or of any connection when null) to complete; CS_TIMED_OUT when none did.
using FnCtPoll = CS_RETCODE(CS_CONTEXT* context, CS_CONNECTION* connection, CS_INT milliseconds,
                            CS_CONNECTION** completed_connection, CS_COMMAND** completed_command, CS_INT* completed_id,
                            CS_INT* completed_status);
using FnCtDsLookup = CS_RETCODE(CS_CONNECTION* connection, CS_INT action, CS_INT* request_id, CS_DS_LOOKUP_INFO* info,
                                CS_VOID* user_data);
using FnCtDsObjinfo = CS_RETCODE(CS_DS_OBJECT* object, CS_INT action, CS_INT item, CS_INT number, CS_VOID* buffer,
                                 CS_INT length, CS_INT* out_length);

static_assert(sizeof(CS_DATAFMT_OLD) == 176);
static_assert(sizeof(CS_DATAFMT_NEW) == 304);
static_assert(offsetof(CS_DATAFMT_OLD, usertype) + 124 == offsetof(CS_DATAFMT_NEW, usertype));

} // namespace ct
