// The result side of COracleCommand: describing a select list, fetch buffers,
// rows into SDBDataSet cells, bind variables as results, and the getters.

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "dbaccess/data_set.h"
#include "dbaccess/oracle/oracle_command.h"
#include "dbaccess/oracle/oracle_env.h"
#include "foundation/string_functions.h"
#include "platform/core/number_text.h"
#include "platform/core/window_thread.h"

using namespace oci;

namespace {

// These numbers go to OCIAttrGet. The first eight are asked of a column's parameter descriptor in
// DescribeColumns; the last three are asked of a statement handle.
constexpr ub4 kAttrName = 4;
constexpr ub4 kAttrDataType = 2;
constexpr ub4 kAttrDataSize = 1;
constexpr ub4 kAttrCharSize = 286;
constexpr ub4 kAttrPrecision = 5;
constexpr ub4 kAttrScale = 6;
constexpr ub4 kAttrCharsetForm = 32;
constexpr ub4 kAttrTypeName = 8;
constexpr ub4 kAttrParamCount = 18;
constexpr ub4 kAttrRowCount = 9;
// Counts the rows of the latest fetch call alone, while kAttrRowCount runs over the whole
// statement. FetchNextRow needs the former to know how many array elements are valid.
constexpr ub4 kAttrRowsFetched = 197;

constexpr ub2 kFetchNext = 2;
constexpr ub2 kUtf16 = 1000;
constexpr ub4 kLobPieceBytes = 8001;
// Buffer for a raw column whose description gives no size. It is larger than kArrayBytes, so a
// statement with such a column is fetched one row per call.
constexpr int kLongBytes = 1048576;
constexpr int kXmlBytes = 2097152;
constexpr int kNumberTextBytes = 2048;
constexpr std::int32_t kNumberAsText = 0x10;

// Rows asked of the client per fetch call: as many as it prefetches, fewer
// when the arrays of a row are wide (a number fetched as text takes 2 KiB),
// so that a statement's arrays stay within kArrayBytes. A call costs the
// client a round of its own bookkeeping whatever the rows it carries.
constexpr ub4 kArrayRows = 256;
// DescribeColumns divides this by the bytes of one row. One number column takes 2048 + 2 + 2 =
// 2052 bytes, so 524288 / 2052 gives 255 rows; two such columns give 127. A single native double
// takes 12 bytes and is held at kArrayRows.
constexpr std::size_t kArrayBytes = 512 * 1024;

// The first piece of a LONG or LONG RAW value; each later piece is as large
// as all before it, so a value of n bytes costs about log2(n / 64 KiB)
// callbacks and the gathered bytes are moved a bounded number of times.
constexpr std::size_t kFirstPieceBytes = 65536;

// The UTF-16 units of `text` before its first NUL, at most `limit`. Four
// units a step: every text of every row is measured so. In a word's mark
// of its zero units the lowest bit set is exact (only units above a zero
// one can be marked falsely), so it says where the text ends.
int TextUnits(const char16_t* text, int limit) {
    int units = 0;
    // The whole word must lie within `limit`, because the copy reads all four units before any of
    // them is looked at.
    while (units + 4 <= limit) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + units, sizeof word);
        // Subtracting 1 from each unit sets its top bit if it was zero, and `~word` drops units
        // whose top bit was set already. For "ab", NUL, "x" the lowest mark is bit 47, and 47 / 16
        // = 2 units. This takes the first unit to sit in the low bits, as on a little-endian
        // machine.
        const std::uint64_t zeros = (word - 0x0001000100010001ULL) & ~word & 0x8000800080008000ULL;
        if (zeros != 0) {
            return units + std::countr_zero(zeros) / 16;
        }
        units += 4;
    }
    // At most three units are left when no NUL was met in the words. With a limit of 41, ten words
    // cover 40 units and this loop looks at the last one.
    while (units < limit && text[units] != u'\0') {
        ++units;
    }
    return units;
}

bool IsTimestampDefine(ub2 type) {
    return type == SQLT_TIMESTAMP || type == SQLT_TIMESTAMP_TZ || type == SQLT_TIMESTAMP_LTZ;
}

// The callback of a dynamic define: the client asks where the next piece of
// the column's value goes. The length the client writes for a piece is read
// when it asks for the next one (and after the fetch, for the last), so the
// pieces lie one after the other. A statement with a dynamic define is
// fetched a row per call, so the first call of a fetch starts the value: the count of calls says so
// whatever piece mark the client passes. Called from inside the client:
// nothing may throw out of it.
sb4 GatherPiece(void* context, OCIDefine*, ub4, void** buffer, ub4** length, ub1*, void** indicator,
                ub2** return_code) noexcept {
    auto& column = *static_cast<SOracleColumn*>(context);
    if (column.piece_calls++ == 0) {
        column.piece_start = 0;
    } else {
        // `piece_length` now holds what the client wrote into the previous piece, not the room it
        // was offered, so the next piece starts right behind the real data.
        column.piece_start += column.piece_length;
    }
    // Traced with full pieces: 64 KiB at 0, 64 KiB at 64 KiB, 128 KiB at 128 KiB, 256 KiB at 256
    // KiB. The second operand cuts the last piece so that no value grows past `dynamic_limit`.
    const std::size_t room =
        std::min(std::max(kFirstPieceBytes, column.piece_start), column.dynamic_limit - column.piece_start);
    if (room == 0) {
        // The flag outlives the failed call: FinishFetch looks for it to name the column in a
        // message. OCI_ERROR makes the client give up the fetch.
        column.too_large = true;
        return OCI_ERROR;
    }
    // Two more bytes for the terminator of a text.
    const std::size_t needed = column.piece_start + room + 2;
    try {
        if (column.pieces.size() < needed) {
            // Growing may move the bytes gathered so far. That is harmless here, since the client
            // is done with the earlier pieces and the new address is taken only after the resize.
            column.pieces.resize(needed);
        }
    } catch (const std::bad_alloc&) {
        column.too_large = true;
        return OCI_ERROR;
    }
    // Offers the room without the two terminator bytes. The client gets the address of this field
    // and replaces the value with the length it wrote.
    column.piece_length = static_cast<ub4>(room);
    *buffer = column.pieces.data() + column.piece_start;
    *length = &column.piece_length;
    *indicator = &column.indicator;
    *return_code = &column.piece_code;
    return OCI_CONTINUE;
}

} // namespace

// Names a type code for columns whose description carries no type name of its own. It returns
// literals, so the pointer stays valid and is not to be freed; an unlisted code gets a fixed text,
// not null.
const char16_t* OracleTypeName(int code) {
    switch (code) {
    case SQLT_CHR:
        return u"VARCHAR2";
    case SQLT_NUM:
        return u"NUMBER";
    case SQLT_INT:
        return u"INTEGER";
    case SQLT_FLT:
        return u"FLOAT";
    case SQLT_STR:
    case SQLT_AFC:
        return u"CHAR";
    case SQLT_VNU:
        return u"VARNUM";
    case SQLT_LNG:
        return u"LONG";
    case SQLT_VCS:
        return u"VARCHAR";
    case SQLT_RID:
    case SQLT_RDD:
        return u"ROWID";
    case SQLT_DAT:
    case SQLT_ODT:
    case SQLT_DATE:
        return u"DATE";
    case SQLT_VBI:
        return u"VARRAW";
    case SQLT_BFLOAT:
    case SQLT_IBFLOAT:
        return u"BINARY_FLOAT";
    case SQLT_BDOUBLE:
    case SQLT_IBDOUBLE:
        return u"BINARY_DOUBLE";
    case SQLT_BIN:
        return u"RAW";
    case SQLT_LBI:
        return u"LONG RAW";
    case SQLT_UIN:
        return u"UNSIGNED INT";
    case SQLT_LVC:
        return u"LONG VARCHAR";
    case SQLT_LVB:
        return u"LONG VARRAW";
    case SQLT_AVC:
        return u"CHARZ";
    case SQLT_CUR:
        return u"CURSOR";
    case SQLT_LAB:
        return u"LABEL";
    case SQLT_OSL:
        return u"OSLABEL";
    case SQLT_NTY:
        return u"NAMED DATATYPE";
    case SQLT_REF:
        return u"REF";
    case SQLT_CLOB:
        return u"CLOB";
    case SQLT_BLOB:
        return u"BLOB";
    case SQLT_BFILEE:
        return u"BFILE";
    case SQLT_CFILEE:
        return u"CFILE";
    case SQLT_RSET:
        return u"RESULT SET";
    case SQLT_NCO:
        return u"COLLECTION";
    case SQLT_VST:
        return u"OCI STRING";
    case SQLT_TIME:
        return u"TIME";
    case SQLT_TIME_TZ:
        return u"TIME WITH TIME ZONE";
    case SQLT_TIMESTAMP:
        return u"TIMESTAMP";
    case SQLT_TIMESTAMP_TZ:
        return u"TIMESTAMP WITH TIME ZONE";
    case SQLT_INTERVAL_YM:
        return u"INTERVAL YEAR TO MONTH";
    case SQLT_INTERVAL_DS:
        return u"INTERVAL DAY TO SECOND";
    case SQLT_TIMESTAMP_LTZ:
        return u"TIMESTAMP WITH LOCAL TIME ZONE";
    default:
        return u"UNKNOWN TYPE";
    }
}

// True when the characters themselves are in the column's memory after a fetch. CLOB and XMLTYPE
// columns also have value type DSV_TEXT but give false: their text is produced only when StoreCell
// reads the locator or saves the document.
bool SOracleColumn::HoldsText() const {
    return define_type == SQLT_STR || (dynamic && value_type == DSV_TEXT);
}

// One column that fails this puts the whole statement on one row per call. LOBs, timestamps and
// objects fail because the column owns a single locator, descriptor or instance pointer, not one
// for each row of a batch.
bool SOracleColumn::ArrayFetchable() const {
    if (dynamic || value_type == DSV_NONE || value_type == DSV_TEXT_FIXED) {
        return false;
    }
    return define_type == SQLT_STR || define_type == SQLT_BDOUBLE || define_type == SQLT_VNU ||
           define_type == SQLT_ODT || define_type == SQLT_VBI || define_type == SQLT_BIN;
}

// Besides going to the data set, bit 0x8 decides about trimming: DescribeColumns lets trailing
// blanks be cut only from text columns without it. VARCHAR2 text therefore keeps its blanks, while
// CHAR, which falls to the default, loses its padding.
std::int32_t SOracleColumn::GetDisplayFlags() const {
    switch (oracle_type) {
    case SQLT_CHR:
    case SQLT_VCS:
    case SQLT_AVC:
        return 0x8;
    case SQLT_VBI:
    case SQLT_BIN:
    case SQLT_LBI:
    case SQLT_BLOB:
        return 0x4;
    case SQLT_NTY:
        return 0x100000;
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        return 0x2;
    default:
        return setup_flags;
    }
}

// ---- Description -------------------------------------------------------------

bool COracleCommand::SetUpColumn(SOracleColumn& column) {
    // Picks the type the client converts to (`define_type`), the kind of cell filled
    // (`value_type`) and the memory for one row. It returns false only when a descriptor or handle
    // can't be allocated, with the message already added; the caller keeps the column even then,
    // so that FreeColumns can release it.
    const SOciEntryPoints& api = m_env.Api();
    OCIEnv* env = m_env.GetEnvironment();
    // Works on the described precision and scale. Precision 10 with scale 2 gives "NUMBER (10,
    // 2)", and with scale 0 "NUMBER (10)". Scale -127 with precision 126 becomes plain "FLOAT";
    // with precision 0 the name stays "NUMBER". The rewritten scale, -1 or -2 in the special
    // cases, is what FetchRows later hands to the data set as decimals.
    const auto number_suffix = [&column] {
        if (column.scale == -127) {
            if (column.precision != 0) {
                column.type_name = u"FLOAT";
            }
            if (column.precision == 126) {
                column.precision = 0;
            }
            column.scale = -1;
        } else if (column.scale == 0 && column.precision == 0) {
            column.scale = -2;
        }
        if (column.precision > 0) {
            CString suffix;
            if (column.scale != -1 && column.scale != 0) {
                suffix.Format(u" (%d, %d)", static_cast<int>(column.precision), static_cast<int>(column.scale));
            } else {
                suffix.Format(u" (%d)", static_cast<int>(column.precision));
            }
            column.type_name += suffix;
        }
    };
    const auto sized_suffix = [&column](int size) {
        CString suffix;
        suffix.Format(u" (%d)", size);
        column.type_name += suffix;
    };
    // `buffer_size` comes in as the described size in bytes and goes out as the size of the fetch
    // buffer, so the described size is saved before a case overwrites it.
    const int data_size = column.buffer_size;
    switch (column.oracle_type) {
    case SQLT_CHR:
    case SQLT_VCS:
    case SQLT_LVC:
    case SQLT_AFC:
    case SQLT_AVC:
        column.define_type = SQLT_STR;
        column.value_type = DSV_TEXT;
        // Room for UTF-16 text. A described size of 10 bytes gives 84 bytes, which is 42 units: 41
        // for characters and one for the terminator. The name shows the size in characters
        // instead.
        column.buffer_size = data_size * 2 + 64;
        sized_suffix(column.char_size);
        break;
    case SQLT_INTERVAL_YM:
    case SQLT_INTERVAL_DS:
        column.define_type = SQLT_STR;
        column.value_type = DSV_TEXT;
        column.buffer_size = data_size * 2 + 64;
        break;
    case SQLT_NUM:
    case SQLT_INT:
    case SQLT_FLT:
    case SQLT_PDN:
    case SQLT_UIN:
        // Numbers travel as text, so a NUMBER of 38 digits keeps digits that a double would round
        // away. The price is a wide buffer in each row, and GetAsInt and GetAsDouble have to parse
        // the text.
        column.define_type = SQLT_STR;
        column.value_type = DSV_TEXT;
        column.setup_flags = kNumberAsText;
        column.buffer_size = kNumberTextBytes;
        number_suffix();
        break;
    case SQLT_BFLOAT:
    case SQLT_BDOUBLE:
    case SQLT_IBFLOAT:
    case SQLT_IBDOUBLE:
        // A native double: the client converts a BINARY_FLOAT or
        // BINARY_DOUBLE (NaN and the infinities included) with no call per
        // value.
        column.define_type = SQLT_BDOUBLE;
        column.value_type = DSV_DOUBLE;
        column.buffer_size = sizeof(double);
        number_suffix();
        break;
    case SQLT_LNG:
        column.define_type = SQLT_LNG;
        column.value_type = DSV_TEXT;
        // A dynamic column has no buffer of its own: GatherPiece collects the value in `pieces`.
        // It also rules out array fetching, which GatherPiece relies on when it takes the first
        // call of a fetch for the start of a value.
        column.dynamic = true;
        column.dynamic_limit = m_dynamic_limit;
        column.buffer_size = 0;
        break;
    case SQLT_DAT:
    case SQLT_DATE:
        column.define_type = SQLT_ODT;
        column.value_type = DSV_DATETIME;
        // GetDateTime reads this buffer byte by byte: two bytes of year, then month, day, hour,
        // minute and second. A change of the define type has to be matched there.
        column.buffer_size = 8;
        break;
    case SQLT_VBI:
    case SQLT_BIN:
        column.define_type = column.oracle_type;
        column.value_type = DSV_BINARY;
        // A RAW of 16 bytes gets 33 bytes. With no described size the buffer is 1 MiB, too large
        // for the inline storage of a batch, and the row count works out as one.
        column.buffer_size = data_size == 0 ? kLongBytes : data_size * 2 + 1;
        sized_suffix(data_size);
        break;
    case SQLT_LBI:
        column.define_type = SQLT_LBI;
        column.value_type = DSV_BINARY;
        column.dynamic = true;
        column.dynamic_limit = m_dynamic_limit;
        column.buffer_size = 0;
        break;
    case SQLT_NTY:
        column.define_type = SQLT_NTY;
        // Only an XMLTYPE column is fetched as an object, and only when the environment has XML
        // support and the type descriptor is at hand. Other object columns get no define at all,
        // and StoreCell writes a fixed text for them.
        if (column.type_name.CompareNoCase(u"XMLTYPE") == 0 && m_env.HasXmlSupport() && m_xml_type != nullptr) {
            column.value_type = DSV_TEXT;
            column.buffer_size = kXmlBytes;
        } else {
            column.value_type = DSV_TEXT_FIXED;
        }
        break;
    case SQLT_CLOB:
    case SQLT_BLOB: {
        column.define_type = column.oracle_type;
        column.value_type = column.oracle_type == SQLT_CLOB ? DSV_TEXT : DSV_BINARY;
        void* locator = nullptr;
        if (api.OCIDescriptorAlloc(env, &locator, OCI_DTYPE_LOB, 0, nullptr) != OCI_SUCCESS) {
            AddMessage(u"OCIDescriptorAlloc failed", u"", 1, 0);
            return false;
        }
        // The column owns the locator until FreeColumns. It must exist before the define step,
        // which hands the client the address of this pointer.
        column.locator = static_cast<OCILobLocator*>(locator);
        column.buffer_size = 0;
        break;
    }
    case SQLT_RSET: {
        column.define_type = SQLT_RSET;
        column.value_type = DSV_NONE;
        void* cursor = nullptr;
        if (api.OCIHandleAlloc(env, &cursor, OCI_HTYPE_STMT, 0, nullptr) != OCI_SUCCESS) {
            AddMessage(u"OCIHandleAlloc failed", u"", 1, 0);
            return false;
        }
        column.cursor = static_cast<OCIStmt*>(cursor);
        column.buffer_size = 0;
        break;
    }
    case SQLT_TIME:
    case SQLT_TIME_TZ:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        // Read once per column at description time, so a change of the setting reaches only
        // statements described afterwards; the defines already made keep their type.
        if (m_timestamps_as_text.load(std::memory_order_acquire)) {
            column.define_type = SQLT_STR;
            column.value_type = DSV_TEXT;
            column.buffer_size = kNumberTextBytes;
            break;
        }
        if (column.oracle_type == SQLT_TIME || column.oracle_type == SQLT_TIME_TZ) {
            column.define_type = SQLT_TIMESTAMP;
        } else if (column.oracle_type != 232 && (m_options & kOptionLocalTimeZone) != 0) {
            column.define_type = SQLT_TIMESTAMP_LTZ;
        } else {
            column.define_type = column.oracle_type;
        }
        column.value_type = DSV_DATETIME;
        {
            void* timestamp = nullptr;
            if (api.OCIDescriptorAlloc(env, &timestamp, OCI_DTYPE_TIMESTAMP, 0, nullptr) != OCI_SUCCESS) {
                AddMessage(u"OCIDescriptorAlloc failed", u"", 1, 0);
                return false;
            }
            // Owned by the column and freed in FreeColumns. The client fills this one descriptor
            // anew for each row, so GetDateTime has to be called before the next fetch.
            column.timestamp = static_cast<OCIDateTime*>(timestamp);
        }
        column.buffer_size = 0;
        break;
    case SQLT_RID:
    case SQLT_RDD:
        column.define_type = SQLT_STR;
        column.value_type = DSV_TEXT;
        column.buffer_size = kNumberTextBytes;
        break;
    default:
        column.define_type = column.oracle_type;
        column.value_type = DSV_TEXT_FIXED;
        column.buffer_size = 0;
        break;
    }
    // Memory for one row. When the statement turns out to be fetched in arrays, DescribeColumns
    // replaces this block with one for the whole batch.
    if (column.buffer_size > SOracleColumn::kInlineBytes) {
        column.heap = std::make_unique<unsigned char[]>(static_cast<std::size_t>(column.buffer_size));
    }
    return true;
}

// Works in three passes: read each column's attributes and set it up, settle the rows per call
// from all columns together, then bind the buffers. The order matters, because the arrays must
// have their final size and address before a define passes them to the client. After a failure the
// columns made so far stay in `m_columns`, where the next FreeColumns releases them.
bool COracleCommand::DescribeColumns(OCIStmt* statement) {
    FreeColumns();
    const SOciEntryPoints& api = m_env.Api();
    ub4 count = 0;
    sword status = api.OCIAttrGet(statement, OCI_HTYPE_STMT, &count, nullptr, kAttrParamCount, m_error);
    if (status != OCI_SUCCESS) {
        CollectErrors(status);
        return false;
    }
    // Parameter positions count from 1, while `m_columns` counts from 0.
    for (ub4 position = 1; position <= count; ++position) {
        auto column = std::make_unique<SOracleColumn>();
        void* parameter = nullptr;
        status = api.OCIParamGet(statement, OCI_HTYPE_STMT, m_error, &parameter, position);
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            return false;
        }
        const auto text_attribute = [&](ub4 attribute, CString& target) {
            OraText* text = nullptr;
            ub4 bytes = 0;
            const sword result = api.OCIAttrGet(parameter, OCI_DTYPE_PARAM, &text, &bytes, attribute, m_error);
            if (result == OCI_SUCCESS && text != nullptr) {
                // The client gives the length in bytes, and the text is UTF-16, so an 8-byte name
                // is 4 units. The text isn't taken to be terminated, and it is copied because the
                // descriptor is freed below.
                target = CString(reinterpret_cast<const char16_t*>(text), static_cast<int>(bytes / 2));
            }
            return result;
        };
        ub2 type = 0;
        ub2 data_size = 0;
        ub2 char_size = 0;
        sb2 precision = 0;
        sb1 scale = 0;
        ub1 form = 0;
        status = text_attribute(kAttrName, column->name);
        // Each required attribute is read only while `status` is still good, so a first failure
        // skips the rest and survives to the test below.
        if (status == OCI_SUCCESS) {
            status = api.OCIAttrGet(parameter, OCI_DTYPE_PARAM, &type, nullptr, kAttrDataType, m_error);
        }
        if (status == OCI_SUCCESS) {
            status = api.OCIAttrGet(parameter, OCI_DTYPE_PARAM, &data_size, nullptr, kAttrDataSize, m_error);
        }
        if (status == OCI_SUCCESS &&
            api.OCIAttrGet(parameter, OCI_DTYPE_PARAM, &char_size, nullptr, kAttrCharSize, m_error) != OCI_SUCCESS) {
            // Without a size in characters the byte size stands in for it. This failure isn't put
            // into `status`, so the description goes on.
            char_size = data_size;
        }
        if (status == OCI_SUCCESS) {
            status = api.OCIAttrGet(parameter, OCI_DTYPE_PARAM, &precision, nullptr, kAttrPrecision, m_error);
        }
        if (status == OCI_SUCCESS) {
            status = api.OCIAttrGet(parameter, OCI_DTYPE_PARAM, &scale, nullptr, kAttrScale, m_error);
        }
        if (status == OCI_SUCCESS) {
            status = api.OCIAttrGet(parameter, OCI_DTYPE_PARAM, &form, nullptr, kAttrCharsetForm, m_error);
        }
        CString type_name;
        text_attribute(kAttrTypeName, type_name);
        column->type_name = type_name.IsEmpty() ? CString(OracleTypeName(type)) : type_name;
        // Freed before `status` is tested, so that the error return doesn't leave the descriptor
        // behind. The name and type name have been copied by now.
        api.OCIDescriptorFree(parameter, OCI_DTYPE_PARAM);
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            return false;
        }
        column->oracle_type = type;
        column->buffer_size = data_size;
        column->char_size = char_size;
        column->precision = precision;
        column->scale = scale;
        column->charset_form = form;
        const bool set_up = SetUpColumn(*column);
        // Both answers depend on the types chosen by SetUpColumn, so they can't be taken earlier.
        // They are kept because FetchNextRow asks for them for every column of every row.
        column->holds_text = column->HoldsText();
        column->trims_text = column->value_type == DSV_TEXT && (column->GetDisplayFlags() & 0x8) == 0;
        m_has_objects = m_has_objects || column->define_type == SQLT_NTY;
        // A row's worth of arrays even when the description stops here.
        column->indicators.assign(1, -1);
        column->lengths.assign(1, 0);
        // The column is stored before `set_up` is tested: from here FreeColumns is responsible for
        // its locator, cursor or timestamp, even when the description fails.
        m_columns.push_back(std::move(column));
        if (!set_up) {
            return false;
        }
    }
    // The memory of one row is the sum of all buffers plus an indicator and a length for each
    // column. The quotient is held between 1 and kArrayRows, so a row wider than kArrayBytes is
    // still fetched, alone.
    std::size_t row_bytes = 0;
    bool arrays = true;
    for (const auto& column : m_columns) {
        arrays = arrays && column->ArrayFetchable();
        row_bytes += static_cast<std::size_t>(column->buffer_size) + sizeof(sb2) + sizeof(ub2);
    }
    m_fetch_rows = arrays ? static_cast<ub4>(std::clamp<std::size_t>(kArrayBytes / std::max<std::size_t>(row_bytes, 1),
                                                                     1, kArrayRows))
                          : 1;
    for (auto& column : m_columns) {
        column->indicators.assign(m_fetch_rows, -1);
        column->lengths.assign(m_fetch_rows, 0);
        if (m_fetch_rows > 1) {
            // Replaces the block SetUpColumn may have made for one row. No define has been given
            // an address yet, so nothing still points at the old memory.
            column->heap =
                std::make_unique<unsigned char[]>(static_cast<std::size_t>(column->buffer_size) * m_fetch_rows);
        }
    }
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        SOracleColumn& column = *m_columns[i];
        // Without a define the client never writes the indicator, which stays at -1. IsNull
        // therefore reports such a column as NULL, and StoreCell tests for DSV_TEXT_FIXED before
        // it looks at the indicator.
        if (column.value_type == DSV_NONE || column.value_type == DSV_TEXT_FIXED) {
            continue;
        }
        const auto position = static_cast<ub4>(i + 1);
        if (column.dynamic) {
            // No buffer is given, only the largest possible size: the client asks GatherPiece for
            // memory. The column's own address is the callback context. It stays put when the
            // vector grows, because the vector holds pointers to the columns.
            status = api.OCIDefineByPos(statement, &column.define, m_error, position, nullptr, SB4MAXVAL,
                                        column.define_type, &column.indicator, nullptr, nullptr, OCI_DYNAMIC_FETCH);
            if (status == OCI_SUCCESS) {
                status = api.OCIDefineDynamic(column.define, m_error, &column, GatherPiece);
            }
            if (status != OCI_SUCCESS) {
                CollectErrors(status);
                return false;
            }
            continue;
        }
        void* value = column.Buffer();
        sb4 size = column.buffer_size;
        // For locators and timestamps the client expects the address of the pointer, not that of a
        // data buffer.
        if (column.define_type == SQLT_CLOB || column.define_type == SQLT_BLOB) {
            value = &column.locator;
            size = sizeof column.locator;
        } else if (IsTimestampDefine(column.define_type)) {
            value = &column.timestamp;
            size = sizeof column.timestamp;
        }
        // With many rows per call the client writes row k's value at
        // value + k * size, its indicator and length at element k.
        status = api.OCIDefineByPos(statement, &column.define, m_error, position, value, size, column.define_type,
                                    column.indicators.data(), column.lengths.data(), nullptr, OCI_DEFAULT);
        // Of the object columns only XMLTYPE gets this far, as the others were skipped above. The
        // client stores the instance and its indicator structure through these two pointers, and
        // the instance is ours to free before each fetch and in FreeColumns.
        if (status == OCI_SUCCESS && column.define_type == SQLT_NTY) {
            ub4 object_size = 0;
            ub4 indicator_size = 0;
            status = api.OCIDefineObject(column.define, m_error, m_xml_type, &column.xml_object, &object_size,
                                         &column.xml_indicator, &indicator_size);
        }
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            return false;
        }
    }
    return true;
}

// `index` counts from 0. When it is out of range the two results are left as they were.
bool COracleCommand::GetColumnDefine(int index, ub2& type, std::int32_t& buffer_bytes) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_columns.size()) {
        return false;
    }
    const SOracleColumn& column = *m_columns[static_cast<std::size_t>(index)];
    type = column.define_type;
    buffer_bytes = column.buffer_size;
    return true;
}

// With both counters at zero and a good status, the next FetchNextRow asks the client for rows
// instead of taking a stored end or error.
void COracleCommand::ResetFetchBatch() {
    m_batch_rows = 0;
    m_batch_next = 0;
    m_batch_status = OCI_SUCCESS;
    m_batch_errors_collected = false;
}

// Also drops the buffers and callback contexts that defines have given to the client, so a
// statement must not be fetched again until it has been described anew.
void COracleCommand::FreeColumns() {
    ResetFetchBatch();
    m_fetch_rows = 1;
    m_has_objects = false;
    if (m_columns.empty()) {
        return;
    }
    const bool loaded = m_env.IsLoaded();
    for (auto& column : m_columns) {
        // Without the client library there are no entry points to call. The handles are then left
        // alone and only the columns' own memory is released.
        if (!loaded) {
            continue;
        }
        const SOciEntryPoints& api = m_env.Api();
        if (column->locator != nullptr) {
            api.OCIDescriptorFree(column->locator, OCI_DTYPE_LOB);
        }
        if (column->cursor != nullptr) {
            api.OCIHandleFree(column->cursor, OCI_HTYPE_STMT);
        }
        if (column->timestamp != nullptr) {
            api.OCIDescriptorFree(column->timestamp, OCI_DTYPE_TIMESTAMP);
        }
        if (column->xml_object != nullptr) {
            api.OCIObjectFree(m_env.GetEnvironment(), m_error, column->xml_object, 1);
        }
    }
    m_columns.clear();
}

// ---- Rows --------------------------------------------------------------------

bool COracleCommand::FetchNextRow(OCIStmt* statement, bool trim) {
    // Hands out one row at a time from a batch and calls the client only when the batch is used
    // up. With 300 rows and 256 per call, the first call gives 256 and the second 44 along with
    // OCI_NO_DATA. That status is kept while the 44 are taken, and the 301st request ends the data
    // without another call.
    const SOciEntryPoints& api = m_env.Api();
    if (m_has_objects) {
        for (auto& column : m_columns) {
            if (column->xml_object != nullptr) {
                api.OCIObjectFree(m_env.GetEnvironment(), m_error, column->xml_object, 1);
                // Cleared so that neither FreeColumns nor the next row frees the same instance
                // again. Anything that still refers to the previous row's document is invalid from
                // here.
                column->xml_object = nullptr;
            }
        }
    }
    // Tested for every row, so a cancel also stops the rows that are already in memory from being
    // handed out.
    if (m_cancelled.load(std::memory_order_acquire)) {
        return AddCancelledMessage();
    }
    if (m_batch_next >= m_batch_rows) {
        if (m_batch_status != OCI_SUCCESS && m_batch_status != OCI_SUCCESS_WITH_INFO) {
            // The call that wrote the rows just taken ended the data.
            return FinishFetch(m_batch_status);
        }
        for (auto& column : m_columns) {
            if (column->dynamic) {
                // A row whose value the client hands over without asking
                // for a piece is NULL.
                column->piece_calls = 0;
                column->piece_start = 0;
                column->piece_length = 0;
                column->indicator = -1;
                column->too_large = false;
            }
        }
        // The newer call is used where the client library has it. Both are asked for the same
        // number of rows and leave their results in the same arrays.
        const sword status = m_env.HasStmtFetch2()
                                 ? api.OCIStmtFetch2(statement, m_error, m_fetch_rows, 0, 0, OCI_DEFAULT)
                                 : api.OCIStmtFetch(statement, m_error, m_fetch_rows, kFetchNext, OCI_DEFAULT);
        const bool success = status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO;
        ub4 rows = success ? 1 : 0;
        if (m_fetch_rows > 1) {
            // A call that ends the data or fails still counts the rows it
            // wrote before that.
            ub4 fetched = 0;
            if (api.OCIAttrGet(statement, OCI_HTYPE_STMT, &fetched, nullptr, kAttrRowsFetched, m_error) ==
                OCI_SUCCESS) {
                rows = std::min(fetched, m_fetch_rows);
            } else {
                rows = success ? m_fetch_rows : 0;
            }
        }
        if (m_cancelled.load(std::memory_order_acquire)) {
            // Nothing of a call the cancel broke (or met) is taken.
            if (!success && status != OCI_NO_DATA) {
                CollectErrors(status);
            }
            ResetFetchBatch();
            return AddCancelledMessage();
        }
        m_batch_rows = rows;
        m_batch_next = 0;
        // A successful call that wrote nothing ends the data all the same.
        m_batch_status = success && rows == 0 ? OCI_NO_DATA : status;
        m_batch_errors_collected = false;
        if (success) {
            // OCI_SUCCESS_WITH_INFO may carry a warning, which is collected although the rows are
            // good.
            CollectErrors(status);
        } else if (rows > 0 && status != OCI_NO_DATA) {
            // The error is collected while `m_error` still holds it. The rows fetched before it
            // are handed out first, and storing them may use the same error handle; the flag then
            // keeps FinishFetch from collecting a second time.
            CollectErrors(status);
            m_batch_errors_collected = true;
        }
        if (rows == 0) {
            return FinishFetch(m_batch_status);
        }
    }
    // Moved on before the columns are looked at, so this element is used up whatever the caller
    // does with the row.
    const ub4 element = m_batch_next++;
    ++m_row_count;
    for (auto& column : m_columns) {
        if (column->dynamic) {
            // Where the last piece starts plus what the client wrote into it. A value of 100000
            // bytes takes a first piece of 65536 and a second of 34464. Only now is the length of
            // the last piece known.
            column->value_bytes = column->indicator == -1 ? 0 : column->piece_start + column->piece_length;
            // The two extra bytes hold the terminator written below. The vector only ever grows
            // here, so a short value reuses the memory of a longer one before it.
            if (column->pieces.size() < column->value_bytes + 2) {
                column->pieces.resize(column->value_bytes + 2);
            }
        } else {
            // Selects the row of the batch that the column shows. The indicator and length are
            // copied out, so that IsNull, the getters and StoreCell work on the current row
            // without knowing about batches.
            column->element = element;
            column->indicator = column->indicators[element];
            column->returned_length = column->lengths[element];
        }
        // For a NULL `text_units` keeps the number of an earlier row, so code that reads the text
        // must test the indicator first, as StoreCell, GetAsString and FetchAsText do.
        if (!column->holds_text || column->indicator == -1) {
            continue;
        }
        char16_t* text = nullptr;
        int units = 0;
        if (column->dynamic) {
            // The length counts: a LONG may hold a NUL.
            text = reinterpret_cast<char16_t*>(column->pieces.data());
            units = static_cast<int>(column->value_bytes / 2);
        } else {
            text = static_cast<char16_t*>(column->Buffer());
            // The last unit of the buffer is kept for the terminator.
            units = TextUnits(text, column->buffer_size / 2 - 1);
        }
        if (trim && column->trims_text) {
            // "ab" followed by two blanks is cut from 4 units to 2, and a text of blanks only
            // becomes empty. The value itself isn't NULL and stays that way.
            while (units > 0 && (text[units - 1] == u' ' || text[units - 1] == u'\0')) {
                --units;
            }
        }
        // Always within the buffer: a plain column was measured with one unit held back, and a
        // dynamic one had two bytes added above.
        text[units] = u'\0';
        column->text_units = units;
    }
    return true;
}

// Called when there is no further row to give. It returns false at the end of the data or after a
// cancel, and throws for a real error.
bool COracleCommand::FinishFetch(sword status) {
    const SOciEntryPoints& api = m_env.Api();
    if (m_row_count == 0) {
        ub4 rows = 0;
        if (api.OCIAttrGet(m_statement, OCI_HTYPE_STMT, &rows, nullptr, kAttrRowCount, m_error) == OCI_SUCCESS) {
            m_row_count = static_cast<std::int32_t>(rows);
        }
    }
    if (status == OCI_NO_DATA) {
        // The end stays: a later call asks the client nothing.
        return false;
    }
    for (const auto& column : m_columns) {
        // The client only knows that the callback refused a piece, so the reason is told here,
        // ahead of the client's own errors.
        if (column->too_large) {
            CString message;
            message.Format(u"A value of column %s is larger than %lld bytes and is not fetched; the rows end here",
                           column->name.GetString(), static_cast<long long>(column->dynamic_limit));
            AddMessage(message.GetString(), u"", 1, 0);
        }
    }
    if (!m_batch_errors_collected) {
        CollectErrors(status);
    }
    // An error is told once; a later call asks the client again.
    ResetFetchBatch();
    // A cancel breaks the running call with an error, so what looks like a failure is reported as
    // a cancel when the flag is set.
    if (m_cancelled.load(std::memory_order_acquire)) {
        return AddCancelledMessage();
    }
    // The exception itself is built without a text; the reasons are among the messages collected
    // above.
    throw DBException();
}

bool COracleCommand::FetchRow(bool trim) {
    if (m_statement == nullptr) {
        return false;
    }
    return FetchNextRow(m_statement, trim);
}

// The columns are added before the first fetch, so an empty result still has its names and types.
// Returns true when the rows end or the limit is met and false after a cancel; other failures
// leave as an exception from FinishFetch.
bool COracleCommand::FetchRows(OCIStmt* statement, SDBDataSet& data_set, int row_limit, int flags) {
    m_row_count = 0;
    for (const auto& column : m_columns) {
        const int index = data_set.AddColumn(static_cast<DSV_TYPE>(column->value_type), column->name.GetString());
        data_set.SetColumnDecimals(index, column->scale);
        data_set.AddColumnFlags(index, column->GetDisplayFlags());
        data_set.SetColumnTypeName(index, column->type_name.GetString());
    }
    // Zero or a negative limit means practically all rows.
    int limit = row_limit < 1 ? 2000000000 : row_limit;
    while (limit > 0) {
        if (!FetchNextRow(statement, true)) {
            return !m_cancelled.load(std::memory_order_acquire);
        }
        const int row = data_set.AddRow();
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            StoreCell(*m_columns[i], data_set, row, static_cast<int>(i));
        }
        --limit;
    }
    // Reached only when the limit ran out, with rows possibly still waiting; data read to its end
    // returns inside the loop. The flag lets the caller go on from the same place.
    if ((flags & DBFETCH_KEEP_CURSOR) == 0) {
        CloseCursor();
    }
    return true;
}

bool COracleCommand::ReadLob(OCILobLocator* locator, bool binary, ub1 charset_form, SDBDataSet& data_set, int row,
                             int index) {
    const SOciEntryPoints& api = m_env.Api();
    OCISvcCtx* service = m_service.load(std::memory_order_acquire);
    ub4 length = 0;
    sword status = api.OCILobGetLength(service, m_error, locator, &length);
    if (status != OCI_SUCCESS) {
        CollectErrors(status);
        return false;
    }
    // An empty LOB leaves the cell as AddRow made it.
    if (length == 0) {
        return true;
    }
    // AppendText is given neither row nor column, so this call, which names the cell, has to come
    // before the pieces of text as well as before the binary ones.
    data_set.InitBinary(row, index);
    std::vector<unsigned char> piece(kLobPieceBytes + 1);
    ub4 amount = length;
    do {
        // The whole length is asked for at once, but the buffer holds only a piece. The client
        // answers OCI_NEED_DATA while more is to come, and repeating the call continues the same
        // read, which is why the offset stays at 1.
        status = api.OCILobRead(service, m_error, locator, &amount, 1, piece.data(), kLobPieceBytes, nullptr, nullptr,
                                kUtf16, charset_form);
        if (status != OCI_SUCCESS && status != OCI_NEED_DATA) {
            CollectErrors(status);
            if (status == OCI_ERROR) {
                break;
            }
        }
        if (binary) {
            data_set.AppendBinary(row, index, piece.data(),
                                  static_cast<int>(amount < kLobPieceBytes ? amount : kLobPieceBytes));
        } else {
            const ub4 units = amount < kLobPieceBytes / 2 ? amount : kLobPieceBytes / 2;
            data_set.AppendText(reinterpret_cast<const char16_t*>(piece.data()), static_cast<int>(units));
        }
    } while (status == OCI_NEED_DATA);
    return true;
}

SDateTime COracleCommand::GetDateTime(SOracleColumn& column) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned ticks = 0;
    // Dates arrive as plain bytes in the buffer and have no fraction of a second; the timestamp
    // types sit in a descriptor that only the client can take apart.
    if (column.define_type == SQLT_ODT) {
        const auto* bytes = static_cast<const unsigned char*>(column.Buffer());
        sb2 year16 = 0;
        // Copied because the year is a two-byte integer in native order inside a buffer of bytes.
        // The fields after it are single bytes.
        std::memcpy(&year16, bytes, 2);
        year = year16;
        month = bytes[2];
        day = bytes[3];
        hour = bytes[4];
        minute = bytes[5];
        second = bytes[6];
    } else {
        const SOciEntryPoints& api = m_env.Api();
        sb2 year16 = 0;
        ub1 month8 = 0;
        ub1 day8 = 0;
        ub1 hour8 = 0;
        ub1 minute8 = 0;
        ub1 second8 = 0;
        ub4 nanoseconds = 0;
        sword status = api.OCIDateTimeGetDate(m_session, m_error, column.timestamp, &year16, &month8, &day8);
        if (status == OCI_SUCCESS) {
            status =
                api.OCIDateTimeGetTime(m_session, m_error, column.timestamp, &hour8, &minute8, &second8, &nanoseconds);
        }
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
        }
        year = year16;
        month = month8;
        day = day8;
        hour = hour8;
        minute = minute8;
        second = second8;
        constexpr ub4 kNanosecondsPerTick = 100;
        // A tick is 100 ns, so 123456789 ns become 1234567 ticks and the last two digits are lost.
        ticks = nanoseconds / kNanosecondsPerTick;
    }
    // Oracle dates reach back before year 1, which SDateTime isn't asked to hold: year -44 becomes
    // 0001-01-01. When the date can't be read, the fields are still zero and end here too.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day == 0 || hour > 24 || minute > 59 || second > 59) {
        return SDateTime::Make(1, 1, 1);
    }
    SDateTime value = SDateTime::Make(static_cast<unsigned>(year), month, day, hour, minute, second);
    value.SetTicks(ticks);
    return value;
}

// Turns the column's current row into one cell. The order of the tests matters: unsupported types
// and objects don't have a meaningful `indicator`, so they are dealt with before the NULL test.
void COracleCommand::StoreCell(SOracleColumn& column, SDBDataSet& data_set, int row, int index) {
    if (column.value_type == DSV_TEXT_FIXED) {
        data_set.SetText(row, index, u"NOT SUPPORTED TYPE");
        return;
    }
    if (column.define_type == SQLT_NTY) {
        // An instance says NULL through its own indicator structure.
        StoreXml(column, data_set, row, index);
        return;
    }
    // A NULL leaves the cell untouched, as AddRow made it.
    if (column.indicator == -1 || column.define_type == 0 || column.define_type == SQLT_RSET) {
        return;
    }
    const SOciEntryPoints& api = m_env.Api();
    if (column.holds_text) {
        // The count includes the terminator that FetchNextRow wrote, so "abc" is passed as 4
        // units.
        data_set.SetTextN(row, index, column.Text(), column.text_units + 1);
        return;
    }
    switch (column.define_type) {
    case SQLT_BDOUBLE: {
        double value = 0;
        std::memcpy(&value, column.Buffer(), sizeof value);
        data_set.SetDouble(row, index, value);
        return;
    }
    case SQLT_VNU: {
        double value = 0;
        const sword status =
            api.OCINumberToReal(m_error, static_cast<const OCINumber*>(column.Buffer()), sizeof value, &value);
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            return;
        }
        data_set.SetDouble(row, index, value);
        return;
    }
    case SQLT_VBI:
    case SQLT_BIN:
        data_set.InitBinary(row, index);
        // The length is the one the client wrote for this row, not the buffer size, which is about
        // twice the described width.
        data_set.AppendBinary(row, index, column.Buffer(), column.returned_length);
        return;
    case SQLT_LBI:
        data_set.InitBinary(row, index);
        data_set.AppendBinary(row, index, column.pieces.data(), static_cast<int>(column.value_bytes));
        return;
    case SQLT_CLOB:
    case SQLT_BLOB:
        ReadLob(column.locator, column.define_type == SQLT_BLOB, column.charset_form, data_set, row, index);
        return;
    case SQLT_ODT:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        data_set.SetDateTime(row, index, GetDateTime(column));
        return;
    default:
        return;
    }
}

void COracleCommand::StoreXml(SOracleColumn& column, SDBDataSet& data_set, int row, int index) {
    // The structure's first field is the indicator of the whole instance, and -1 there means a
    // NULL document. The cell is then left alone.
    if (column.xml_object == nullptr || column.xml_indicator == nullptr ||
        *static_cast<const sb2*>(column.xml_indicator) == -1) {
        return;
    }
    // The document comes in the context's encoding, the environment's UTF-16.
    int error = 0;
    // The options are name and value pairs in a variable argument list, ended by a null name. The
    // compiler converts nothing there, so the casts are needed to pass a full-width size and a
    // real pointer at the end.
    m_env.Api().XmlSaveDom(m_xml_context, &error, static_cast<xmlnode*>(column.xml_object), "buffer", column.Buffer(),
                           "buffer_length", static_cast<std::size_t>(column.buffer_size),
                           static_cast<const char*>(nullptr));
    // A failed save puts the name of an error into the cell in place of the document, and the
    // fetch goes on with the next column.
    if (error != 0) {
        data_set.SetText(row, index,
                         error == 20 ? u"XMLERR_SAVE_OVERFLOW" : (error == 1 ? u"XMLERR_NULL_PTR" : u"XMLERR_UNKNOWN"));
        return;
    }
    auto* text = static_cast<char16_t*>(column.Buffer());
    // Makes the last unit of the buffer a terminator, so SetText stops inside the buffer however
    // the document was written.
    text[column.buffer_size / 2 - 1] = u'\0';
    data_set.SetText(row, index, text);
}

// Gives the rows of a select when there are columns; otherwise each call gives the value of one
// bind variable that is still marked as in use. When none is left, the data set stays without
// columns and the result is still true.
bool COracleCommand::FetchResult(SDBDataSet& data_set, int row_limit, int flags) {
    data_set.Clear();
    if (!sqlText.IsEmpty()) {
        data_set.SetSqlText(sqlText.GetString());
    }
    if (!m_columns.empty()) {
        return FetchRows(m_statement, data_set, row_limit, flags);
    }
    SOracleBindVariable* variable = nullptr;
    for (auto& candidate : m_variables) {
        if (candidate->in_use) {
            variable = candidate.get();
            break;
        }
    }
    if (variable == nullptr) {
        return true;
    }
    // Marks the variable as taken before its value is converted, so the next call moves on to the
    // following one even if this one fails.
    variable->in_use = false;
    const bool null = variable->indicator == -1;
    switch (variable->oci_type) {
    case SQLT_STR: {
        data_set.AddColumn(DSV_TEXT, variable->name.GetString());
        const int row = data_set.AddRow();
        // The row is added for a NULL as well, but `m_row_count` is set to 1 only when there is a
        // value.
        if (!null) {
            auto* text = reinterpret_cast<char16_t*>(variable->value);
            text[SOracleBindVariable::kBufferBytes / 2 - 1] = u'\0';
            data_set.SetText(row, 0, text);
            m_row_count = 1;
        }
        return true;
    }
    case SQLT_VNU: {
        data_set.AddColumn(DSV_DOUBLE, variable->name.GetString());
        const int row = data_set.AddRow();
        if (!null) {
            double value = 0;
            const sword status = m_env.Api().OCINumberToReal(
                m_error, reinterpret_cast<const OCINumber*>(variable->value), sizeof value, &value);
            if (status != OCI_SUCCESS) {
                CollectErrors(status);
            } else {
                data_set.SetDouble(row, 0, value);
                m_row_count = 1;
            }
        }
        return true;
    }
    case SQLT_RSET:
        // DescribeColumns fills `m_columns` with the columns of the returned cursor, and the same
        // row code as for a select then reads it. They must be freed afterwards: if they stayed,
        // the next FetchResult would take the branch above and fetch from `m_statement` instead of
        // going on to the next variable.
        if (DescribeColumns(variable->cursor) && !m_columns.empty()) {
            const bool fetched = FetchRows(variable->cursor, data_set, row_limit, 0);
            FreeColumns();
            return fetched;
        }
        return true;
    case SQLT_CLOB: {
        data_set.AddColumn(DSV_TEXT, variable->name.GetString());
        const int row = data_set.AddRow();
        if (!null) {
            ReadLob(variable->locator, false, 0, data_set, row, 0);
        }
        return true;
    }
    default:
        return true;
    }
}

// Joins the text of all columns and rows into a single cell without separators. NULLs and columns
// that don't hold text are passed over.
bool COracleCommand::FetchAsText(SDBDataSet& data_set) {
    data_set.Clear();
    if (!sqlText.IsEmpty()) {
        data_set.SetSqlText(sqlText.GetString());
    }
    if (m_columns.empty()) {
        return true;
    }
    data_set.AddColumn(DSV_TEXT, u"Text");
    data_set.AddRow();
    data_set.InitBinary(0, 0);
    // Fetched without trimming, because a blank at the end of a row may belong to the text:
    // "CREATE " followed by "TABLE" must not be run together.
    while (FetchNextRow(m_statement, false)) {
        for (const auto& column : m_columns) {
            if (column->indicator == -1 || !column->HoldsText()) {
                continue;
            }
            data_set.AppendText(column->Text(), column->text_units);
        }
    }
    return !m_cancelled.load(std::memory_order_acquire);
}

bool COracleCommand::Fetch(SDBDataSet& data_set, int row_limit, int flags) {
    CheckNotWindowThread("the OCI client");
    const bool fetched = (flags & DBFETCH_TEXT) != 0 ? FetchAsText(data_set) : FetchResult(data_set, row_limit, flags);
    const bool block = m_statement_type == 8 || m_statement_type == 9 || m_statement_type == 10;
    // The output is read after the results, and only when the caller is finished with the cursor
    // and hasn't cancelled. A fetch that throws doesn't get this far.
    if (block && (m_options & kOptionDbmsOutput) != 0 && (flags & DBFETCH_KEEP_CURSOR) == 0 &&
        !m_cancelled.load(std::memory_order_acquire)) {
        ReadDbmsOutput();
    }
    return fetched;
}

// ---- Getters -----------------------------------------------------------------

int COracleCommand::GetColumnCount() {
    return static_cast<int>(m_columns.size());
}

// Counts from 0, unlike the value getters, which go through ColumnAt and count from 1.
CString COracleCommand::GetColumnName(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_columns.size()) {
        throw DBException();
    }
    return m_columns[static_cast<std::size_t>(index)]->name;
}

// The common way in for IsNull and the value getters. Column 1 is `m_columns[0]`; 0 and numbers
// past the last column throw.
SOracleColumn& COracleCommand::ColumnAt(int column) {
    if (column < 1 || static_cast<std::size_t>(column) > m_columns.size()) {
        throw DBException();
    }
    return *m_columns[static_cast<std::size_t>(column - 1)];
}

// Makes a copy, so the result outlives the next fetch. It doesn't test for NULL; the caller must,
// because `text_units` isn't renewed for a NULL.
CString COracleCommand::ColumnText(SOracleColumn& column) {
    if (!column.HoldsText()) {
        throw DBException();
    }
    return CString(column.Text(), column.text_units);
}

bool COracleCommand::IsNull(int column) {
    return ColumnAt(column).indicator == -1;
}

CString COracleCommand::GetAsString(int column) {
    SOracleColumn& record = ColumnAt(column);
    // NULL reads as an empty string whatever the column's type, while GetAsInt and GetAsDouble
    // throw for it. IsNull tells a NULL from an empty text.
    if (record.indicator == -1) {
        return CString();
    }
    if (record.value_type != DSV_TEXT) {
        throw DBException();
    }
    // CLOB and XMLTYPE columns pass the test above, but ColumnText refuses them, since their text
    // isn't in the buffer.
    return ColumnText(record);
}

std::int32_t COracleCommand::GetAsInt(int column) {
    SOracleColumn& record = ColumnAt(column);
    if (record.indicator == -1) {
        throw DBException();
    }
    if (record.define_type == SQLT_BDOUBLE) {
        double value = 0;
        std::memcpy(&value, record.Buffer(), sizeof value);
        // As the client's conversion of a number: the fraction dropped, a
        // value out of range (or NaN) an error.
        if (!(value > -2147483649.0 && value < 2147483648.0)) {
            throw DBException();
        }
        return static_cast<std::int32_t>(value);
    }
    if (record.value_type == DSV_DOUBLE) {
        std::int32_t value = 0;
        const sword status = m_env.Api().OCINumberToInt(m_error, static_cast<const OCINumber*>(record.Buffer()),
                                                        sizeof value, 2, &value);
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            throw DBException();
        }
        return value;
    }
    // NUMBER columns come this way, since SetUpColumn has them fetched as text.
    if (record.value_type == DSV_TEXT) {
        return ParseLeadingInt32(ColumnText(record).View());
    }
    throw DBException();
}

std::int64_t COracleCommand::GetAsInt64(int) {
    throw DBException();
}

double COracleCommand::GetAsDouble(int column) {
    SOracleColumn& record = ColumnAt(column);
    if (record.indicator == -1) {
        throw DBException();
    }
    if (record.define_type == SQLT_BDOUBLE) {
        double value = 0;
        std::memcpy(&value, record.Buffer(), sizeof value);
        return value;
    }
    if (record.value_type == DSV_DOUBLE) {
        double value = 0;
        const sword status =
            m_env.Api().OCINumberToReal(m_error, static_cast<const OCINumber*>(record.Buffer()), sizeof value, &value);
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            throw DBException();
        }
        return value;
    }
    if (record.value_type == DSV_TEXT) {
        return ParseNumber(ColumnText(record).GetString());
    }
    // Dates and timestamps can be read as a number of days in the OLE form. GetAsInt has no such
    // case and throws for them.
    if (record.value_type == DSV_DATETIME) {
        return GetDateTime(record).ToOleDate();
    }
    throw DBException();
}
