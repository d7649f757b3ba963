#include "dbaccess/odbc/odbc_binding.h"

#include <algorithm>

#include "dbaccess/data_set.h"
#include "dbaccess/odbc/odbc_api.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// Sizes at or above this are "unlimited" and not shown in the type name.
constexpr SQLULEN kLargestShownSize = 0x3FFFFFFF;

void AppendSize(SODBCBinding& record) {
    if (record.column_size > 0 && record.column_size < kLargestShownSize) {
        record.type_name.Append(u" (");
        record.type_name.AppendUInt(static_cast<std::uint32_t>(record.column_size));
        record.type_name.AppendChar(u')');
    }
}

void AppendPrecisionAndScale(SODBCBinding& record) {
    record.type_name.Append(u" (");
    record.type_name.AppendUInt(static_cast<std::uint32_t>(std::min<SQLULEN>(record.column_size, 0xFFFFFFFF)));
    if (record.decimal_digits >= 0 && record.decimal_digits <= 254) {
        record.type_name.Append(u", ");
        record.type_name.AppendInt(record.decimal_digits);
    }
    record.type_name.AppendChar(u')');
}

bool IsCharacterType(SQLSMALLINT sql_type) {
    switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

// A driver for a database that stores a number of any declared type as it
// comes (SQLite's) describes a column declared DECIMAL as text, and only the
// type name says what the column holds. NUMERIC and DEC are the same type.
bool IsDecimalTypeName(std::u16string_view name) {
    name = name.substr(0, name.find_first_of(u" ("));
    return EqualsNoCaseView(name, u"DECIMAL") || EqualsNoCaseView(name, u"NUMERIC") || EqualsNoCaseView(name, u"DEC");
}

} // namespace

void SODBCBinding::Reserve(SQLLEN bytes, SQLLEN keep) {
    if (bytes <= Capacity()) {
        return;
    }
    auto grown = std::make_unique_for_overwrite<std::byte[]>(static_cast<std::size_t>(bytes));
    keep = std::clamp<SQLLEN>(keep, 0, Capacity());
    if (keep > 0) {
        std::memcpy(grown.get(), Data(), static_cast<std::size_t>(keep));
    }
    m_heap = std::move(grown);
    m_heap_size = bytes;
}

void SODBCBinding::Reset() {
    indicator = SQL_NULL_DATA;
    nullable = SQL_NULLABLE_UNKNOWN;
    direction = 0;
    value_length = 0;
    flags = 0;
    first_piece = 0;
    pending = false;
    m_heap.reset();
    m_heap_size = 0;
}

void ChooseValueType(SODBCBinding& record, SQLSMALLINT text_c_type) {
    record.kind = DSV_TEXT;
    record.c_type = text_c_type;
    // Drivers call every non-numeric column unsigned, as ODBC defines the
    // attribute; only an integer's sign matters to the result set.
    const bool is_unsigned = (record.flags & kColumnUnsigned) != 0;
    record.flags &= ~kColumnUnsigned;
    if (IsCharacterType(record.sql_type) && IsDecimalTypeName(record.type_name.View())) {
        // Its values are numbers kept as the database's text (a value that
        // is no number stays the text it is, blanks and all). The driver's
        // size and scale are those of a text, so the type name stays bare.
        record.flags |= kColumnNumericText | kColumnVarText;
        return;
    }
    switch (record.sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        record.flags |= kColumnNumericText;
        if ((record.flags & kColumnMoney) == 0) {
            AppendPrecisionAndScale(record);
        }
        break;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIT:
        record.kind = DSV_INT;
        record.c_type = is_unsigned ? SQL_C_ULONG : SQL_C_SLONG;
        record.flags |= is_unsigned ? kColumnUnsigned : 0;
        break;
    case SQL_BIGINT:
        record.kind = DSV_INT64;
        record.c_type = is_unsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT;
        record.flags |= is_unsigned ? kColumnUnsigned : 0;
        break;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        if (record.sql_type == SQL_REAL) {
            record.flags |= kColumnSingleFloat;
        }
        record.kind = DSV_DOUBLE;
        record.c_type = SQL_C_DOUBLE;
        record.decimal_digits = -1;
        break;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case odbc::kSqlServerTime:
        record.kind = DSV_DATETIME;
        record.c_type = SQL_C_TYPE_TIMESTAMP;
        break;
    case SQL_TYPE_TIMESTAMP:
        // Some drivers describe intervals as timestamps; their type name tells.
        if (HasPrefixNoCase(u"INTERVAL", record.type_name)) {
            break;
        }
        record.kind = DSV_DATETIME;
        record.c_type = SQL_C_TYPE_TIMESTAMP;
        record.flags |= kColumnTimestamp;
        break;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
        record.kind = DSV_BINARY;
        record.c_type = SQL_C_BINARY;
        record.flags |= kColumnHexText;
        break;
    case SQL_BINARY:
        record.flags |= kColumnHexText;
        if (EqualsNoCase(record.type_name, u"timestamp")) {
            record.flags |= kColumnRowVersion | kColumnTimestamp;
        }
        break;
    case SQL_CHAR:
    case SQL_WCHAR:
        AppendSize(record);
        break;
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case odbc::kSqlServerXml:
        record.flags |= kColumnVarText;
        AppendSize(record);
        break;
    case SQL_GUID:
        record.flags |= kColumnGuid;
        break;
    case odbc::kSqlServerDateTimeOffset:
        record.flags |= kColumnTimestamp;
        break;
    default:
        break;
    }
}
