// A small ODBC driver for the tests of what real drivers will not do on
// request: hand back a long value in pieces and then fail, report
// SQL_NO_TOTAL, claim more bytes than they wrote, and report what the back
// end sent them. It is a real shared library, loaded by the back end through
// its ordinary path (the DRIVER value of the connection options).
//
// Every call the tests look at is appended as one line to the file named by
// $TW_FAKE_ODBC_LOG: "connect <text>", "attr <number>", "exec <text>",
// "bind <marker> <c type> <value>".
//
// A statement chooses the scenario by its first word:
//   value <mode> <units>  one row, one text column of <units> characters
//                         ('a' to 'z' repeated), read with SQLGetData:
//                         whole    exact lengths, as a driver should
//                         nototal  SQL_NO_TOTAL for every piece but the last
//                         fail     the second piece fails
//                         liar     SQL_SUCCESS with a length past the buffer
//                         negative a nonsense negative length, then the rest
//   error                 fails with three bracketed names, native 1234,
//                         state 42S02 and "line 7" in the text
//   rows <n>              no result columns; SQLRowCount gives n
//   anything else         succeeds with no result and row count 0

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct SDiag {
    std::string text;
    std::string state;
    SQLINTEGER native = 0;
};

struct SHandle {
    SQLSMALLINT type = 0;
    std::vector<SDiag> diags;
};

struct SStatement : SHandle {
    std::string mode;
    long units = 0;
    long sent_units = 0; // characters of the value handed out so far
    int calls = 0;       // SQLGetData calls for the current value
    int rows_left = 0;
    bool has_column = false;
    SQLLEN row_count = 0;
};

std::string Narrow(const SQLWCHAR* text, SQLINTEGER length) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (SQLINTEGER idx = 0; length == SQL_NTS ? text[idx] != 0 : idx < length; ++idx) {
        out += text[idx] < 0x80 ? static_cast<char>(text[idx]) : '?';
    }
    return out;
}

void Log(const std::string& line) {
    const char* path = std::getenv("TW_FAKE_ODBC_LOG");
    if (path == nullptr) {
        return;
    }
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

SQLWCHAR UnitAt(long index) {
    return static_cast<SQLWCHAR>('a' + index % 26);
}

void PutText(SQLPOINTER target, SQLSMALLINT capacity_bytes, SQLSMALLINT* length, const std::string& text) {
    const std::size_t units = text.size();
    if (length != nullptr) {
        *length = static_cast<SQLSMALLINT>(units * sizeof(SQLWCHAR));
    }
    if (target == nullptr || capacity_bytes < static_cast<SQLSMALLINT>(sizeof(SQLWCHAR))) {
        return;
    }
    const std::size_t room = static_cast<std::size_t>(capacity_bytes) / sizeof(SQLWCHAR) - 1;
    auto* out = static_cast<SQLWCHAR*>(target);
    const std::size_t take = std::min(units, room);
    for (std::size_t idx = 0; idx < take; ++idx) {
        out[idx] = static_cast<SQLWCHAR>(static_cast<unsigned char>(text[idx]));
    }
    out[take] = 0;
}

} // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE* output) {
    SHandle* handle = type == SQL_HANDLE_STMT ? new SStatement : new SHandle;
    handle->type = type;
    *output = handle;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    if (type == SQL_HANDLE_STMT) {
        delete static_cast<SStatement*>(handle);
    } else {
        delete static_cast<SHandle*>(handle);
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC, SQLHWND, SQLWCHAR* text, SQLSMALLINT length, SQLWCHAR* out, SQLSMALLINT,
                                    SQLSMALLINT* out_length, SQLUSMALLINT) {
    Log("connect " + Narrow(text, length));
    if (out != nullptr) {
        out[0] = 0;
    }
    if (out_length != nullptr) {
        *out_length = 0;
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLConnectW(SQLHDBC, SQLWCHAR* server, SQLSMALLINT length, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                              SQLSMALLINT) {
    Log("connect-name " + Narrow(server, length));
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC, SQLINTEGER attribute, SQLPOINTER, SQLINTEGER) {
    Log("attr " + std::to_string(attribute));
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC, SQLINTEGER, SQLPOINTER value, SQLINTEGER capacity, SQLINTEGER* length) {
    PutText(value, static_cast<SQLSMALLINT>(std::min<SQLINTEGER>(capacity, 0x7FFE)), nullptr, "fakedb");
    if (length != nullptr) {
        *length = 12;
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC) {
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) {
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT) {
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
    auto* statement = static_cast<SStatement*>(handle);
    if (option == SQL_CLOSE) {
        statement->has_column = false;
        statement->rows_left = 0;
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT handle, SQLWCHAR* text, SQLINTEGER length) {
    auto* statement = static_cast<SStatement*>(handle);
    const std::string sql = Narrow(text, length);
    Log("exec " + sql);
    statement->diags.clear();
    statement->has_column = false;
    statement->row_count = 0;
    char word[32] = {};
    char mode[32] = {};
    long number = 0;
    std::sscanf(sql.c_str(), "%31s %31s %ld", word, mode, &number);
    if (std::strcmp(word, "value") == 0) {
        statement->mode = mode;
        statement->units = number;
        statement->has_column = true;
        statement->rows_left = 1;
        return SQL_SUCCESS;
    }
    if (std::strcmp(word, "error") == 0) {
        statement->diags.push_back(
            {"[Fake Vendor][Fake Driver][Fake Server]Invalid object name 'nothing' at line 7", "42S02", 1234});
        return SQL_ERROR;
    }
    if (std::strcmp(word, "rows") == 0) {
        statement->row_count = std::atol(mode);
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count) {
    *count = static_cast<SStatement*>(handle)->has_column ? 1 : 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT, SQLUSMALLINT, SQLWCHAR* name, SQLSMALLINT capacity, SQLSMALLINT* length,
                                  SQLSMALLINT* sql_type, SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    PutText(name, static_cast<SQLSMALLINT>(capacity * sizeof(SQLWCHAR)), nullptr, "value");
    if (length != nullptr) {
        *length = 5;
    }
    *sql_type = SQL_WLONGVARCHAR;
    *size = 0;
    *digits = 0;
    *nullable = SQL_NULLABLE;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT field, SQLPOINTER text, SQLSMALLINT capacity,
                                   SQLSMALLINT* length, SQLLEN* number) {
    if (number != nullptr) {
        *number = 0;
    }
    if (field == SQL_DESC_TYPE_NAME) {
        PutText(text, capacity, length, "ntext");
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT handle) {
    auto* statement = static_cast<SStatement*>(handle);
    statement->diags.clear();
    if (!statement->has_column || statement->rows_left <= 0) {
        return SQL_NO_DATA;
    }
    --statement->rows_left;
    statement->sent_units = 0;
    statement->calls = 0;
    return SQL_SUCCESS;
}

// The value in pieces, as the scenario has it. Lengths are in bytes.
SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER target, SQLLEN capacity,
                             SQLLEN* indicator) {
    auto* statement = static_cast<SStatement*>(handle);
    statement->diags.clear();
    const std::string& mode = statement->mode;
    const long left = statement->units - statement->sent_units;
    if (left <= 0 && statement->calls > 0) {
        return SQL_NO_DATA;
    }
    ++statement->calls;
    if (mode == "fail" && statement->calls == 2) {
        statement->diags.push_back({"connection lost while reading", "08S01", 0});
        return SQL_ERROR;
    }
    const long room = static_cast<long>(capacity / sizeof(SQLWCHAR)) - 1;
    const long take = std::min(left, std::max(room, 0L));
    auto* out = static_cast<SQLWCHAR*>(target);
    for (long idx = 0; idx < take; ++idx) {
        out[idx] = UnitAt(statement->sent_units + idx);
    }
    if (room >= 0) {
        out[take] = 0;
    }
    statement->sent_units += take;
    const SQLLEN left_bytes = static_cast<SQLLEN>(left) * static_cast<SQLLEN>(sizeof(SQLWCHAR));
    if (take == left) {
        *indicator = left_bytes;
        return SQL_SUCCESS;
    }
    if (mode == "liar") {
        *indicator = left_bytes;
        return SQL_SUCCESS;
    }
    if (mode == "nototal") {
        *indicator = SQL_NO_TOTAL;
    } else if (mode == "negative") {
        *indicator = -7;
    } else {
        *indicator = left_bytes;
    }
    statement->diags.push_back({"String data, right truncated", "01004", 0});
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN* count) {
    *count = static_cast<SStatement*>(handle)->row_count;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT) {
    return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT, SQLUSMALLINT number, SQLSMALLINT, SQLSMALLINT c_type, SQLSMALLINT, SQLULEN,
                                   SQLSMALLINT, SQLPOINTER value, SQLLEN, SQLLEN* indicator) {
    std::string text;
    if (c_type == SQL_C_WCHAR) {
        text = Narrow(static_cast<SQLWCHAR*>(value), static_cast<SQLINTEGER>(*indicator / 2));
    } else if (c_type == SQL_C_SLONG) {
        text = std::to_string(*static_cast<SQLINTEGER*>(value));
    } else if (c_type == SQL_C_DOUBLE) {
        text = std::to_string(*static_cast<double*>(value));
    }
    Log("bind " + std::to_string(number) + " " + std::to_string(c_type) + " " + text);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                   SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
    auto* owner = static_cast<SHandle*>(handle);
    if (field == SQL_DIAG_NUMBER) {
        *static_cast<SQLINTEGER*>(value) = static_cast<SQLINTEGER>(owner->diags.size());
        return SQL_SUCCESS;
    }
    if (record < 1 || record > static_cast<SQLSMALLINT>(owner->diags.size())) {
        return SQL_NO_DATA;
    }
    const SDiag& diag = owner->diags[static_cast<std::size_t>(record - 1)];
    switch (field) {
    case SQL_DIAG_MESSAGE_TEXT:
        PutText(value, capacity, length, diag.text);
        return SQL_SUCCESS;
    case SQL_DIAG_SQLSTATE:
        PutText(value, capacity, length, diag.state);
        return SQL_SUCCESS;
    case SQL_DIAG_NATIVE:
        *static_cast<SQLINTEGER*>(value) = diag.native;
        return SQL_SUCCESS;
    default:
        return SQL_ERROR;
    }
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
    PutText(value, capacity, length, info == SQL_DBMS_NAME ? "FakeDB" : "01.00");
    return SQL_SUCCESS;
}

} // extern "C"
