// COracleCommand fetching many rows per client call: row counts around the
// size of a call's arrays, NULLs at their edges, row limits inside and
// across them, an error in the middle of one, and the columns that make a
// statement fall back to a row per call. The fake client checks the arrays
// the command hands it (its problems, checked after every test).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/oracle/oracle_command.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"

namespace {

// The row a test script holds at `index`: every type family the arrays
// carry (a number fetched as text, a text with an apostrophe and a
// non-ASCII letter, a BINARY_DOUBLE, a DATE, a RAW). Rows listed in
// `null_rows` are NULL but for their id.
struct SRow {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> ratio;
    std::optional<std::string> born;
    std::optional<std::string> bytes;
};

SRow MakeRow(int index, bool null) {
    SRow row;
    row.id = std::to_string(index);
    if (null) {
        return row;
    }
    row.name = "O'Br\xc3\xa9" + std::string(static_cast<std::size_t>(index % 30), 'x') + std::to_string(index);
    row.ratio = std::to_string(index) + ".25";
    char born[32];
    std::snprintf(born, sizeof born, "2024-%02d-%02d 10:%02d:%02d", 1 + index % 12, 1 + index % 28, index % 60,
                  (index / 60) % 60);
    row.born = born;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(index * 2654435761U));
    row.bytes = hex;
    return row;
}

class OracleArrayFetchTest : public COracleCommandTestBase {
protected:
    // Scripts a query of `count` rows, NULL at `null_rows`.
    int AddQuery(const std::string& text, int count, const std::vector<int>& null_rows = {}) {
        const int query = m_fake.AddStatement(text, kOciSelect);
        m_fake.AddColumn(query, "ID", 2, 22, 10, 0);
        m_fake.AddColumn(query, "Na\xc3\xafve 'name'", 1, 40);
        m_fake.AddColumn(query, "RATIO", 101, 8);
        m_fake.AddColumn(query, "BORN", 12, 7);
        m_fake.AddColumn(query, "BYTES", 23, 4);
        for (int index = 0; index < count; ++index) {
            const bool null = std::find(null_rows.begin(), null_rows.end(), index) != null_rows.end();
            const SRow row = MakeRow(index, null);
            m_fake.AddRow(query, {row.id, row.name, row.ratio, row.born, row.bytes});
        }
        return query;
    }
    // The rows per call the command asks for such a query.
    int RowsPerCall() {
        AddQuery("SELECT probe", 1);
        EXPECT_TRUE(m_command->Execute(u"SELECT probe", 0)) << Messages();
        SDBDataSet data_set;
        EXPECT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
        return static_cast<int>(m_fake.Argument("OCIStmtFetch", 0));
    }
    // Row `row` of the data set holds the script's row `index`.
    static void ExpectRow(SDBDataSet& data_set, int row, int index, bool null) {
        SCOPED_TRACE("row " + std::to_string(row) + ", script row " + std::to_string(index));
        const SRow expected = MakeRow(index, null);
        EXPECT_EQ(Utf8ToUtf16(expected.id), std::u16string(data_set.GetText(row, 0)));
        if (null) {
            for (int column = 1; column < 5; ++column) {
                EXPECT_TRUE(data_set.IsNull(row, column)) << column;
            }
            return;
        }
        EXPECT_EQ(Utf8ToUtf16(*expected.name), std::u16string(data_set.GetText(row, 1)));
        EXPECT_EQ(index + 0.25, data_set.GetDouble(row, 2));
        EXPECT_EQ(SDateTime::Make(2024, 1 + index % 12, 1 + index % 28, 10, index % 60, (index / 60) % 60),
                  data_set.GetDateTime(row, 3));
        int count = 0;
        const BYTE* bytes = data_set.GetBinary(row, 4, count);
        ASSERT_EQ(4, count);
        const unsigned value = static_cast<unsigned>(index * 2654435761U);
        EXPECT_EQ(value >> 24, bytes[0]);
        EXPECT_EQ(value & 0xFF, bytes[3]);
    }
};

TEST_F(OracleArrayFetchTest, RowCountsAroundTheArraySizeWithNullsAtItsEdges) {
    ASSERT_TRUE(Connect());
    const int n = RowsPerCall();
    ASSERT_GT(n, 1) << "the plain types are fetched many rows per call";
    ASSERT_LE(n, 256);
    const int counts[] = {0, 1, n - 1, n, n + 1, 3 * n + 7};
    for (const int count : counts) {
        SCOPED_TRACE("rows " + std::to_string(count));
        const std::string text = "SELECT rows_" + std::to_string(count);
        // The last row of the first array and the first of the second,
        // and the very first and last rows.
        const std::vector<int> nulls = {n - 1, n, 0, count - 1};
        AddQuery(text, count, nulls);
        const int calls = m_fake.Calls("OCIStmtFetch");
        ASSERT_TRUE(m_command->Execute(CStringFromUtf8(text).GetString(), 0)) << Messages();
        SDBDataSet data_set;
        ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
        ASSERT_EQ(count, data_set.GetRowCount());
        EXPECT_EQ(count, m_command->GetRowCount());
        for (int row = 0; row < count; ++row) {
            ExpectRow(data_set, row, row, std::find(nulls.begin(), nulls.end(), row) != nulls.end());
        }
        // Every call full but the last, which ends the data with the rows
        // it has: a multiple of n costs one call that finds nothing.
        EXPECT_EQ(count / n + 1, m_fake.Calls("OCIStmtFetch") - calls);
        EXPECT_EQ(n, m_fake.Argument("OCIStmtFetch", 0));
    }
    EXPECT_EQ("", Messages());
}

TEST_F(OracleArrayFetchTest, TheRowGetterWalksAcrossArraysAndStopsAtTheEnd) {
    ASSERT_TRUE(Connect());
    const int n = RowsPerCall();
    const int count = 2 * n + 3;
    AddQuery("SELECT walk", count, {n - 1, n});
    ASSERT_TRUE(m_command->Execute(u"SELECT walk", 0)) << Messages();
    const int calls = m_fake.Calls("OCIStmtFetch");
    for (int index = 0; index < count; ++index) {
        ASSERT_TRUE(m_command->FetchRow(true)) << index;
        const bool null = index == n - 1 || index == n;
        const SRow expected = MakeRow(index, null);
        ASSERT_EQ(CStringFromUtf8(expected.id), m_command->GetAsString(1));
        EXPECT_EQ(index, m_command->GetAsInt(1));
        EXPECT_EQ(null, m_command->IsNull(2)) << index;
        EXPECT_EQ(null, m_command->IsNull(3)) << index;
        if (!null) {
            EXPECT_EQ(CStringFromUtf8(*expected.name), m_command->GetAsString(2));
            EXPECT_EQ(index + 0.25, m_command->GetAsDouble(3));
            EXPECT_EQ(index, m_command->GetAsInt(3));
        } else {
            EXPECT_EQ(CString(), m_command->GetAsString(2));
            EXPECT_THROW(m_command->GetAsDouble(3), DBException);
        }
    }
    EXPECT_FALSE(m_command->FetchRow(true));
    EXPECT_FALSE(m_command->FetchRow(true)) << "the end stays";
    EXPECT_EQ(3, m_fake.Calls("OCIStmtFetch") - calls) << "nothing asked after the end";
    EXPECT_EQ(count, m_command->GetRowCount());
}

// Row limits that end inside an array and blocks that cross from one array
// into the next: exactly the limit each time, the next block going on at
// the row after, whether the rows come from the arrays already fetched or
// from a new call.
TEST_F(OracleArrayFetchTest, RowLimitsInsideAndAcrossArrays) {
    ASSERT_TRUE(Connect());
    const int n = RowsPerCall();
    const int count = 3 * n + 7;
    AddQuery("SELECT limited", count, {n - 1, n});
    struct SCase {
        const char* name;
        int limit;
        int flags;
        int blocks; // blocks fetched
    };
    const SCase cases[] = {
        {"a_hundred_closed", 100, 0, 1},
        {"a_hundred_kept", 100, DBFETCH_KEEP_CURSOR, (count + 99) / 100},
        {"one_row_kept_across_the_edge", 1, DBFETCH_KEEP_CURSOR, n + 2},
        {"an_array_and_one_kept", n + 1, DBFETCH_KEEP_CURSOR, 3},
        {"an_array_less_one_closed", n - 1, 0, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int breaks = m_fake.Calls("OCIBreak");
        ASSERT_TRUE(m_command->Execute(u"SELECT limited", 0)) << Messages();
        int next = 0;
        for (int block = 0; block < c.blocks; ++block) {
            SDBDataSet data_set;
            ASSERT_TRUE(m_command->Fetch(data_set, c.limit, c.flags)) << Messages();
            const int expected = std::min(c.limit, count - next);
            ASSERT_EQ(expected, data_set.GetRowCount()) << "block " << block;
            EXPECT_EQ(expected, m_command->GetRowCount());
            for (int row = 0; row < expected; ++row) {
                ExpectRow(data_set, row, next + row, next + row == n - 1 || next + row == n);
            }
            next += expected;
        }
        if (c.flags == 0) {
            EXPECT_EQ(breaks + 1, m_fake.Calls("OCIBreak")) << "the cursor closed";
            EXPECT_EQ(0, m_command->GetColumnCount()) << "with the rows fetched ahead";
        } else {
            EXPECT_EQ(breaks, m_fake.Calls("OCIBreak"));
            if (next < count) {
                ASSERT_TRUE(m_command->FetchRow(true));
                EXPECT_EQ(CStringFromUtf8(std::to_string(next)), m_command->GetAsString(1));
            }
        }
    }
    // Run anew with rows of the last call still unread: it starts over.
    ASSERT_TRUE(m_command->Execute(u"SELECT limited", 0)) << Messages();
    ASSERT_TRUE(m_command->FetchRow(true));
    ASSERT_TRUE(m_command->FetchRow(true));
    ASSERT_TRUE(m_command->Execute(u"SELECT limited", 0)) << Messages();
    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
    ASSERT_EQ(count, data_set.GetRowCount());
    ExpectRow(data_set, 0, 0, false);
    ExpectRow(data_set, count - 1, count - 1, false);
}

// A row that fails three rows into the second array: the rows before it
// arrive, in the data set or through the getter, then the error.
TEST_F(OracleArrayFetchTest, AnErrorInsideAnArrayKeepsTheRowsBeforeIt) {
    ASSERT_TRUE(Connect());
    const int n = RowsPerCall();
    const int count = 2 * n + 10;
    const int query = AddQuery("SELECT failing", count);
    struct SCase {
        const char* name;
        bool walk;
    };
    for (const SCase c : {SCase{"data_set", false}, SCase{"row_getter", true}}) {
        SCOPED_TRACE(c.name);
        m_command->messages.clear();
        m_fake.FailFetchAt(query, n + 3, 1722, "ORA-01722: invalid number");
        ASSERT_TRUE(m_command->Execute(u"SELECT failing", 0)) << Messages();
        if (c.walk) {
            for (int index = 0; index < n + 3; ++index) {
                ASSERT_TRUE(m_command->FetchRow(true)) << index;
                EXPECT_EQ(CStringFromUtf8(std::to_string(index)), m_command->GetAsString(1));
            }
            EXPECT_THROW(m_command->FetchRow(true), DBException);
        } else {
            SDBDataSet data_set;
            EXPECT_THROW(m_command->Fetch(data_set, 0, 0), DBException);
            ASSERT_EQ(n + 3, data_set.GetRowCount());
            ExpectRow(data_set, n + 2, n + 2, false);
        }
        EXPECT_EQ("ORA-01722: invalid number|1|1\n", Messages());
        EXPECT_FALSE(m_command->connectionLost);
    }
}

// Columns whose values the client hands out per row (locators,
// descriptors) or in pieces, and columns without a define, keep the whole
// statement at a row per call, beside plain columns.
TEST_F(OracleArrayFetchTest, ColumnsThatCannotBeFetchedInArraysFetchARowPerCall) {
    struct SCase {
        const char* name;
        int type;
        const char* value;
        const char16_t* expected; // the cell's text; null: not checked
    };
    const SCase cases[] = {
        {"clob", 112, "it's a CLOB \xc3\xa9", u"it's a CLOB \u00e9"},
        {"blob", 113, "00FF", nullptr},
        {"long", 8, "a LONG's text", u"a LONG's text"},
        {"timestamp", 187, "2024-02-29 23:59:58.5", nullptr},
        {"bfile_unsupported", 114, "x", u"NOT SUPPORTED TYPE"},
    };
    ASSERT_TRUE(Connect());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("SELECT id, v FROM ") + c.name;
        const int query = m_fake.AddStatement(text, kOciSelect);
        m_fake.AddColumn(query, "ID", 2, 22, 10, 0);
        m_fake.AddColumn(query, "V", c.type, 4000);
        for (int index = 0; index < 3; ++index) {
            m_fake.AddRow(query,
                          {std::to_string(index), index == 1 ? std::nullopt : std::optional<std::string>(c.value)});
        }
        const int calls = m_fake.Calls("OCIStmtFetch");
        ASSERT_TRUE(m_command->Execute(CStringFromUtf8(text).GetString(), 0)) << Messages();
        SDBDataSet data_set;
        ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
        ASSERT_EQ(3, data_set.GetRowCount());
        EXPECT_EQ(1, m_fake.Argument("OCIStmtFetch", 0));
        EXPECT_EQ(4, m_fake.Calls("OCIStmtFetch") - calls);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(Utf8ToUtf16(std::to_string(row)), std::u16string(data_set.GetText(row, 0)));
        }
        if (c.expected != nullptr) {
            EXPECT_EQ(std::u16string_view(c.expected), data_set.GetText(0, 1));
            EXPECT_EQ(std::u16string_view(c.expected), data_set.GetText(2, 1));
        }
        if (c.type != 114) {
            EXPECT_TRUE(data_set.IsNull(1, 1));
            EXPECT_FALSE(data_set.IsNull(2, 1));
        }
    }
    EXPECT_EQ("", Messages());
}

} // namespace

namespace {

// BINARY_DOUBLE and BINARY_FLOAT come as native doubles: the values a
// NUMBER cannot hold arrive as they are, and the integer getter refuses
// what no 32-bit integer holds.
TEST_F(OracleArrayFetchTest, BinaryDoublesComeAsTheyAreAndTheIntegerGetterRefusesWhatDoesNotFit) {
    struct SCase {
        const char* value;
        double expected;
        bool fits_int;
        std::int32_t as_int;
    };
    const SCase cases[] = {
        {"3.75", 3.75, true, 3},
        {"-3.75", -3.75, true, -3},
        {"-2147483648.5", -2147483648.5, true, INT32_MIN},
        {"2147483647.9", 2147483647.9, true, INT32_MAX},
        {"2147483648", 2147483648.0, false, 0},
        {"-1e300", -1e300, false, 0},
        {"inf", std::numeric_limits<double>::infinity(), false, 0},
        {"-inf", -std::numeric_limits<double>::infinity(), false, 0},
        {"nan", std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    const int query = m_fake.AddStatement("SELECT d, f FROM doubles", kOciSelect);
    m_fake.AddColumn(query, "D", 101, 8);
    m_fake.AddColumn(query, "F", 100, 4);
    for (const SCase& c : cases) {
        m_fake.AddRow(query, {c.value, c.value});
    }
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"SELECT d, f FROM doubles", 0)) << Messages();
    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
    ASSERT_EQ(static_cast<int>(std::size(cases)), data_set.GetRowCount());
    EXPECT_EQ(22, m_fake.Argument("OCIDefineByPos", 2)) << "a native double";
    EXPECT_EQ(0, m_fake.Calls("OCINumberToReal")) << "no call per value";
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const SCase& c = cases[row];
        SCOPED_TRACE(c.value);
        for (int column = 0; column < 2; ++column) {
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(data_set.GetDouble(row, column)));
            } else {
                EXPECT_EQ(c.expected, data_set.GetDouble(row, column));
            }
        }
    }
    ASSERT_TRUE(m_command->Execute(u"SELECT d, f FROM doubles", 0)) << Messages();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(m_command->FetchRow(true));
        if (c.fits_int) {
            EXPECT_EQ(c.as_int, m_command->GetAsInt(1));
        } else {
            EXPECT_THROW(m_command->GetAsInt(1), DBException);
        }
        if (!std::isnan(c.expected)) {
            EXPECT_EQ(c.expected, m_command->GetAsDouble(2));
        }
    }
    EXPECT_FALSE(m_command->FetchRow(true));
}

} // namespace

namespace {

// Texts of every length around the four units a text is measured by, with
// letters beyond the BMP and a blank-padded CHAR: each arrives whole, the
// CHAR without its padding.
TEST_F(OracleArrayFetchTest, TextsOfEveryLengthAroundAWordArriveWhole) {
    const int query = m_fake.AddStatement("SELECT v, c FROM texts", kOciSelect);
    m_fake.AddColumn(query, "V", 1, 40);
    m_fake.AddColumn(query, "C", 96, 12);
    std::vector<std::string> values;
    for (int length = 1; length <= 13; ++length) {
        std::string value;
        for (int i = 0; i < length; ++i) {
            value += i % 5 == 4 ? "\xf0\x9f\x98\x80" : (i % 3 == 0 ? "'" : "\xc3\xa9");
        }
        values.push_back(value);
    }
    values.push_back(std::string(40, 'z'));
    for (const std::string& value : values) {
        const std::string padded = value.substr(0, 3) + std::string(9, ' ');
        m_fake.AddRow(query, {value, padded});
    }
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_command->Execute(u"SELECT v, c FROM texts", 0)) << Messages();
    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
    ASSERT_EQ(static_cast<int>(values.size()), data_set.GetRowCount());
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const std::string& value = values[static_cast<std::size_t>(row)];
        EXPECT_EQ(Utf8ToUtf16(value), std::u16string(data_set.GetText(row, 0))) << row;
        EXPECT_EQ(Utf8ToUtf16(value.substr(0, 3)), std::u16string(data_set.GetText(row, 1))) << row;
    }
    // The getter's texts carry their length: nothing past the end.
    ASSERT_TRUE(m_command->Execute(u"SELECT v, c FROM texts", 0)) << Messages();
    for (const std::string& value : values) {
        ASSERT_TRUE(m_command->FetchRow(true));
        EXPECT_EQ(CStringFromUtf8(value), m_command->GetAsString(1));
        EXPECT_EQ(CStringFromUtf8(value.substr(0, 3)), m_command->GetAsString(2));
    }
    EXPECT_FALSE(m_command->FetchRow(true));
}

} // namespace

namespace {

// The fake client's own rules for a caller's arrays, driven through its
// entry points as a client library: arrays laid out apart fetch cleanly,
// rows written at the element size with the end of the data on the short
// call; arrays that overlap over the rows asked for are a problem.
TEST(FakeOciArrayFetchTest, ServesArraysAndFlagsOverlappingOnes) {
    SFakeOciServer fake;
    ASSERT_TRUE(fake.IsReady());
    const int query = fake.AddStatement("SELECT n FROM t", kOciSelect);
    fake.AddColumn(query, "N", 1, 8);
    for (int n = 0; n < 5; ++n) {
        fake.AddRow(query, {n == 2 ? std::nullopt : std::optional<std::string>(std::to_string(n))});
    }
    KDynamicLibrary library;
    ASSERT_TRUE(library.Open(std::string(TW_FAKE_OCI_COMMON) + "/libclntsh.so"));
    auto* env_create = reinterpret_cast<oci::FnEnvCreate*>(library.GetSymbol("OCIEnvCreate"));
    auto* handle_alloc = reinterpret_cast<oci::FnHandleAlloc*>(library.GetSymbol("OCIHandleAlloc"));
    auto* handle_free = reinterpret_cast<oci::FnHandleFree*>(library.GetSymbol("OCIHandleFree"));
    auto* prepare = reinterpret_cast<oci::FnStmtPrepare*>(library.GetSymbol("OCIStmtPrepare"));
    auto* execute = reinterpret_cast<oci::FnStmtExecute*>(library.GetSymbol("OCIStmtExecute"));
    auto* define_by_pos = reinterpret_cast<oci::FnDefineByPos*>(library.GetSymbol("OCIDefineByPos"));
    auto* fetch = reinterpret_cast<oci::FnStmtFetch*>(library.GetSymbol("OCIStmtFetch"));
    auto* attr_get = reinterpret_cast<oci::FnAttrGet*>(library.GetSymbol("OCIAttrGet"));
    ASSERT_TRUE(env_create && handle_alloc && handle_free && prepare && execute && define_by_pos && fetch && attr_get);
    oci::OCIEnv* env = nullptr;
    ASSERT_EQ(oci::OCI_SUCCESS, env_create(&env, oci::OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
    void* error = nullptr;
    void* service = nullptr;
    void* statement = nullptr;
    ASSERT_EQ(oci::OCI_SUCCESS, handle_alloc(env, &error, oci::OCI_HTYPE_ERROR, 0, nullptr));
    ASSERT_EQ(oci::OCI_SUCCESS, handle_alloc(env, &service, oci::OCI_HTYPE_SVCCTX, 0, nullptr));
    ASSERT_EQ(oci::OCI_SUCCESS, handle_alloc(env, &statement, oci::OCI_HTYPE_STMT, 0, nullptr));
    auto* err = static_cast<oci::OCIError*>(error);
    auto* stmt = static_cast<oci::OCIStmt*>(statement);
    const std::u16string text = u"SELECT n FROM t";
    const auto run = [&] {
        ASSERT_EQ(oci::OCI_SUCCESS, prepare(stmt, err, reinterpret_cast<const oci::OraText*>(text.data()),
                                            static_cast<oci::ub4>(text.size() * 2), 1, oci::OCI_DEFAULT));
        ASSERT_EQ(oci::OCI_SUCCESS,
                  execute(static_cast<oci::OCISvcCtx*>(service), stmt, err, 0, 0, nullptr, nullptr, oci::OCI_DEFAULT));
    };
    constexpr int kElement = 20;
    constexpr int kRows = 3;
    char16_t values[kRows * kElement / 2] = {};
    oci::sb2 indicators[kRows] = {};
    oci::ub2 lengths[kRows] = {};
    oci::OCIDefine* define = nullptr;
    oci::ub4 fetched = 0;

    run();
    ASSERT_EQ(oci::OCI_SUCCESS, define_by_pos(stmt, &define, err, 1, values, kElement, 5, indicators, lengths, nullptr,
                                              oci::OCI_DEFAULT));
    EXPECT_EQ(oci::OCI_SUCCESS, fetch(stmt, err, kRows, 2, oci::OCI_DEFAULT));
    ASSERT_EQ(oci::OCI_SUCCESS, attr_get(stmt, oci::OCI_HTYPE_STMT, &fetched, nullptr, 197, err));
    EXPECT_EQ(3u, fetched);
    EXPECT_EQ(std::u16string_view(u"0"), std::u16string_view(values));
    EXPECT_EQ(std::u16string_view(u"1"), std::u16string_view(values + kElement / 2));
    EXPECT_EQ(0, indicators[1]);
    EXPECT_EQ(-1, indicators[2]);
    EXPECT_EQ(2, lengths[1]);
    EXPECT_EQ(oci::OCI_NO_DATA, fetch(stmt, err, kRows, 2, oci::OCI_DEFAULT)) << "two rows of three";
    ASSERT_EQ(oci::OCI_SUCCESS, attr_get(stmt, oci::OCI_HTYPE_STMT, &fetched, nullptr, 197, err));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(std::u16string_view(u"4"), std::u16string_view(values + kElement / 2));
    EXPECT_EQ("", fake.Text("problems"));

    // A second column whose values start inside the first one's array.
    fake.AddColumn(query, "M", 1, 8);
    run();
    ASSERT_EQ(oci::OCI_SUCCESS, define_by_pos(stmt, &define, err, 1, values, kElement, 5, indicators, lengths, nullptr,
                                              oci::OCI_DEFAULT));
    oci::sb2 other_indicators[kRows] = {};
    ASSERT_EQ(oci::OCI_SUCCESS, define_by_pos(stmt, &define, err, 2, values + kElement / 2, kElement, 5,
                                              other_indicators, nullptr, nullptr, oci::OCI_DEFAULT));
    EXPECT_EQ(oci::OCI_SUCCESS, fetch(stmt, err, 1, 2, oci::OCI_DEFAULT)) << "one row: no overlap";
    EXPECT_EQ("", fake.Text("problems"));
    fetch(stmt, err, 2, 2, oci::OCI_DEFAULT);
    EXPECT_EQ("OCIStmtFetch: the values of column 1 overlap the values of column 2 over 2 rows\n",
              fake.Text("problems"));
    fake.Reset();
    handle_free(statement, oci::OCI_HTYPE_STMT);
    handle_free(service, oci::OCI_HTYPE_SVCCTX);
    handle_free(error, oci::OCI_HTYPE_ERROR);
}

} // namespace
