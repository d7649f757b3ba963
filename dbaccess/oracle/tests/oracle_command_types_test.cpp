// COracleCommand's conversion of the Oracle types that need more than a
// buffer: LOBs read in pieces, timestamps through their descriptors, byte
// strings, long texts, row ids, and types it cannot show.

#include <gtest/gtest.h>

#include <string>

#include "dbaccess/data_set.h"
#include "dbaccess/oracle/oracle_command.h"
#include "dbaccess/oracle/tests/fake_oci_server.h"

namespace {

class OracleTypesTest : public COracleCommandTestBase {
protected:
    // Runs the query and fetches all of it.
    void Fetch(const char16_t* query, SDBDataSet& data_set) {
        ASSERT_TRUE(m_command->Execute(query, 0)) << Messages();
        ASSERT_TRUE(m_command->Fetch(data_set, 0, 0)) << Messages();
        EXPECT_EQ("", Messages());
    }
};

TEST_F(OracleTypesTest, LobsAreReadWholeInPiecesAndEmptyOnesAreNull) {
    // 10,000 characters, the last beyond the BMP: three pieces of at most
    // 4,000 UTF-16 units.
    std::string clob;
    for (int i = 0; i < 9998; ++i) {
        clob += i % 100 == 0 ? "\xc3\xa4" : "x";
    }
    clob += "\xf0\x9f\x98\x80";
    std::string blob_hex;
    for (int i = 0; i < 9000; ++i) {
        static const char* const kHex = "0123456789ABCDEF";
        blob_hex += kHex[(i / 16) % 16];
        blob_hex += kHex[i % 16];
    }
    const int query = m_fake.AddStatement("SELECT doc, pic FROM lobs", kOciSelect);
    m_fake.AddColumn(query, "DOC", 112, 4000);
    m_fake.AddColumn(query, "PIC", 113, 4000);
    m_fake.AddRow(query, {clob, blob_hex});
    m_fake.AddRow(query, {"", ""});
    m_fake.AddRow(query, {std::nullopt, std::nullopt});
    m_fake.AddRow(query, {"it's", "00FF"});
    ASSERT_TRUE(Connect());
    SDBDataSet data_set;
    Fetch(u"SELECT doc, pic FROM lobs", data_set);
    ASSERT_EQ(4, data_set.GetRowCount());
    EXPECT_EQ(DSV_TEXT, data_set.GetColumnType(0));
    EXPECT_EQ(DSV_BINARY, data_set.GetColumnType(1));
    EXPECT_EQ(std::u16string_view(u"CLOB"), data_set.GetColumnTypeName(0));

    EXPECT_EQ(Utf8ToUtf16(clob), std::u16string(data_set.GetText(0, 0)));
    int count = 0;
    const BYTE* bytes = data_set.GetBinary(0, 1, count);
    ASSERT_EQ(9000, count);
    for (int i = 0; i < 9000; ++i) {
        ASSERT_EQ(static_cast<BYTE>(i), bytes[i]) << i;
    }
    EXPECT_TRUE(data_set.IsNull(1, 0)) << "an empty CLOB";
    EXPECT_TRUE(data_set.IsNull(1, 1));
    EXPECT_TRUE(data_set.IsNull(2, 0));
    EXPECT_TRUE(data_set.IsNull(2, 1));
    EXPECT_EQ(std::u16string_view(u"it's"), data_set.GetText(3, 0));
    bytes = data_set.GetBinary(3, 1, count);
    ASSERT_EQ(2, count);
    EXPECT_EQ(0xFF, bytes[1]);

    EXPECT_EQ(8001, m_fake.Argument("OCILobRead", 1));
    EXPECT_EQ(1000, m_fake.Argument("OCILobRead", 2));
    // 10,001 units in 3 pieces, 9,000 bytes in 2, and one piece each for row 4.
    EXPECT_EQ(3 + 2 + 2, m_fake.Calls("OCILobRead"));
}

TEST_F(OracleTypesTest, TimestampsLoseTheirZoneAndFollowTheOptionAndTheTextSetting) {
    const int query = m_fake.AddStatement("SELECT ts, tz, ltz FROM t", kOciSelect);
    m_fake.AddColumn(query, "TS", 187, 11);
    m_fake.AddColumn(query, "TZ", 188, 13);
    m_fake.AddColumn(query, "LTZ", 232, 11);
    m_fake.AddRow(query, {"2024-03-01 10:20:30.123456789", "1999-12-31 23:59:59.5 +02:00", std::nullopt});
    m_fake.AddRow(query, {"10000-01-01 00:00:00", "2000-13-01 00:00:00", "0001-01-01 00:00:00.000001"});
    ASSERT_TRUE(Connect());
    SDBDataSet data_set;
    Fetch(u"SELECT ts, tz, ltz FROM t", data_set);
    ASSERT_EQ(2, data_set.GetRowCount());
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(DSV_DATETIME, data_set.GetColumnType(column));
        EXPECT_TRUE(data_set.HasColumnFlag(column, 0x2));
    }
    // Nanoseconds are kept down to the 100-ns tick.
    SDateTime nanoseconds = SDateTime::Make(2024, 3, 1, 10, 20, 30);
    nanoseconds.SetTicks(1234567);
    EXPECT_EQ(nanoseconds.Value(), data_set.GetDateTime(0, 0).Value());
    EXPECT_EQ(SDateTime::Make(1999, 12, 31, 23, 59, 59, 500000).Value(), data_set.GetDateTime(0, 1).Value());
    EXPECT_TRUE(data_set.IsNull(0, 2));
    EXPECT_EQ(SDateTime::Make(1, 1, 1).Value(), data_set.GetDateTime(1, 0).Value()) << "year 10000";
    EXPECT_EQ(SDateTime::Make(1, 1, 1).Value(), data_set.GetDateTime(1, 1).Value()) << "month 13";
    EXPECT_EQ(SDateTime::Make(1, 1, 1, 0, 0, 0, 1).Value(), data_set.GetDateTime(1, 2).Value());

    // Under the local-time-zone option the zoned kinds are fetched as 232.
    struct SCase {
        int type;
        int option;
        long long define_type;
    };
    const SCase cases[] = {
        {187, 0, 187},
        {188, 0, 188},
        {187, COracleCommand::kOptionLocalTimeZone, 232},
        {188, COracleCommand::kOptionLocalTimeZone, 232},
        {232, 0, 232},
        {185, 0, 187},
        {186, COracleCommand::kOptionLocalTimeZone, 187},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        m_fake.Reset();
        const int one = m_fake.AddStatement("SELECT t FROM t", kOciSelect);
        m_fake.AddColumn(one, "T", c.type, 11);
        m_command->Control(DBCTL_TRANSACTION_MODE, c.option, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_command->Execute(u"SELECT t FROM t", 0));
        EXPECT_EQ(c.define_type, m_fake.Argument("OCIDefineByPos", 2));
    }

    // As text, the server's own text.
    m_fake.Reset();
    const int text_query = m_fake.AddStatement("SELECT ts FROM t", kOciSelect);
    m_fake.AddColumn(text_query, "TS", 188, 13);
    m_fake.AddRow(text_query, {"01-MAR-24 10.20.30.123456789 AM +02:00"});
    m_command->Control(DBCTL_TIMESTAMP_AS_TEXT, 0, u"1", nullptr, nullptr);
    Fetch(u"SELECT ts FROM t", data_set);
    EXPECT_EQ(DSV_TEXT, data_set.GetColumnType(0));
    EXPECT_TRUE(data_set.HasColumnFlag(0, 0x2));
    EXPECT_EQ(std::u16string_view(u"01-MAR-24 10.20.30.123456789 AM +02:00"), data_set.GetText(0, 0));
    EXPECT_EQ(5, m_fake.Argument("OCIDefineByPos", 2));
}

TEST_F(OracleTypesTest, RawLongRowidAndTypesWithoutAConversion) {
    const int query = m_fake.AddStatement("SELECT * FROM misc", kOciSelect);
    m_fake.AddColumn(query, "R", 23, 4);
    m_fake.AddColumn(query, "L", 8, 0);
    m_fake.AddColumn(query, "ID", 11, 18);
    m_fake.AddColumn(query, "DOC", 108, 0, 0, 0, "XMLTYPE");
    m_fake.AddColumn(query, "ODD", 999, 4);
    m_fake.AddColumn(query, "F", 2, 22, 126, -127);
    m_fake.AddColumn(query, "SPAN", 190, 11);
    std::string long_text(70000, 'l');
    long_text += "  ";
    m_fake.AddRow(query, {"DEADBEEF", long_text, "AAAR3sAAEAAAACXAAA", "<a/>", "x", "1.5", "+01 02:03:04.500000 "});
    m_fake.AddRow(query, {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(Connect());
    SDBDataSet data_set;
    Fetch(u"SELECT * FROM misc", data_set);
    ASSERT_EQ(2, data_set.GetRowCount());

    EXPECT_EQ(DSV_BINARY, data_set.GetColumnType(0));
    EXPECT_EQ(std::u16string_view(u"RAW (4)"), data_set.GetColumnTypeName(0));
    int count = 0;
    const BYTE* bytes = data_set.GetBinary(0, 0, count);
    ASSERT_EQ(4, count);
    EXPECT_EQ(0xDE, bytes[0]);
    EXPECT_EQ(0xEF, bytes[3]);

    // LONG values lose trailing blanks like every text not of VARCHAR2 kind.
    const std::u16string long_value(data_set.GetText(0, 1));
    EXPECT_EQ(70000u, long_value.size());
    EXPECT_TRUE(long_value == std::u16string(70000, u'l'));
    EXPECT_EQ(std::u16string_view(u"AAAR3sAAEAAAACXAAA"), data_set.GetText(0, 2));

    // No XML library in this client: the column shows what it cannot.
    EXPECT_EQ(std::u16string_view(u"NOT SUPPORTED TYPE"), data_set.GetText(0, 3));
    EXPECT_EQ(std::u16string_view(u"NOT SUPPORTED TYPE"), data_set.GetText(1, 3));
    EXPECT_EQ(std::u16string_view(u"XMLTYPE"), data_set.GetColumnTypeName(3));
    EXPECT_EQ(std::u16string_view(u"NOT SUPPORTED TYPE"), data_set.GetText(0, 4));
    EXPECT_EQ(std::u16string_view(u"UNKNOWN TYPE"), data_set.GetColumnTypeName(4));
    EXPECT_EQ(5, m_fake.Calls("OCIDefineByPos")) << "unsupported columns are not defined";
    EXPECT_EQ(std::u16string_view(u"INTERVAL DAY TO SECOND"), data_set.GetColumnTypeName(6));
    EXPECT_EQ(std::u16string_view(u"+01 02:03:04.500000"), data_set.GetText(0, 6));

    // FLOAT: the scale -127 of the description.
    EXPECT_EQ(std::u16string_view(u"FLOAT"), data_set.GetColumnTypeName(5));
    EXPECT_EQ(-1, data_set.GetColumnDecimals(5));
    EXPECT_EQ(std::u16string_view(u"1.5"), data_set.GetText(0, 5));

    EXPECT_TRUE(data_set.IsNull(1, 1));
    EXPECT_TRUE(data_set.IsNull(1, 2));
}

} // namespace

namespace {

TEST(OracleXmlTest, XmlTypeValuesAreSerialisedWhereTheClientCanAndFreedEveryRow) {
    SFakeOciServer fake(TW_FAKE_OCI_XML);
    ASSERT_TRUE(fake.IsReady());
    const int query = fake.AddStatement("SELECT doc FROM x", kOciSelect);
    fake.AddColumn(query, "DOC", 108, 0, 0, 0, "XMLTYPE");
    fake.AddRow(query, {"<a b=\"it's\">\xc3\xbc</a>"});
    fake.AddRow(query, {std::nullopt});
    fake.AddRow(query, {std::string(1100000, 'x')});
    fake.AddRow(query, {"<empty/>"});
    {
        COracleEnv env;
        COracleCommand command(env, fake.Home());
        CString password(u"tiger");
        ASSERT_TRUE(command.Connect(u"orcl", nullptr, u"scott", password, nullptr, nullptr));
        EXPECT_EQ("SYS.XMLTYPE", fake.Text("type"));
        EXPECT_EQ(10, fake.Argument("OCITypeByName", 2)) << "session duration";
        EXPECT_EQ(1, fake.Argument("OCIXmlDbInitXmlCtx", 1));
        EXPECT_EQ(10, fake.Argument("OCIXmlDbInitXmlCtx", 2));

        ASSERT_TRUE(command.Execute(u"SELECT doc FROM x", 0));
        SDBDataSet data_set;
        ASSERT_TRUE(command.Fetch(data_set, 0, 0));
        ASSERT_EQ(4, data_set.GetRowCount());
        EXPECT_EQ(DSV_TEXT, data_set.GetColumnType(0));
        EXPECT_TRUE(data_set.HasColumnFlag(0, 0x100000));
        EXPECT_EQ(std::u16string_view(u"<a b=\"it's\">\u00fc</a>"), data_set.GetText(0, 0));
        EXPECT_TRUE(data_set.IsNull(1, 0));
        // Larger than the 2 MiB buffer: said so, not cut.
        EXPECT_EQ(std::u16string_view(u"XMLERR_SAVE_OVERFLOW"), data_set.GetText(2, 0));
        EXPECT_EQ(std::u16string_view(u"<empty/>"), data_set.GetText(3, 0));
        EXPECT_EQ(1, fake.Calls("OCIDefineObject"));
        command.Disconnect(true);
        EXPECT_EQ(1, fake.Calls("OCIXmlDbFreeXmlCtx"));
        EXPECT_EQ(1, fake.Calls("OCIObjectUnpin"));
        EXPECT_EQ(0, fake.LiveHandles()) << "every row's instance freed";
    }
    EXPECT_EQ("", fake.Text("problems"));
}

} // namespace

namespace {

TEST_F(OracleTypesTest, ACursorColumnHasNoCellsAndItsHandleGoesWithTheColumns) {
    const int query = m_fake.AddStatement("SELECT n, CURSOR(SELECT 1 FROM dual) c FROM t", kOciSelect);
    m_fake.AddColumn(query, "N", 2, 22);
    m_fake.AddColumn(query, "C", 116, 0);
    m_fake.AddRow(query, {"1", std::nullopt});
    ASSERT_TRUE(Connect());
    const int live = m_fake.LiveHandles();
    ASSERT_TRUE(m_command->Execute(u"SELECT n, CURSOR(SELECT 1 FROM dual) c FROM t", 0));
    EXPECT_EQ(live + 1, m_fake.LiveHandles()) << "the cursor column's statement handle";
    EXPECT_EQ(1, m_fake.Calls("OCIDefineByPos")) << "the cursor column is not defined";
    SDBDataSet data_set;
    ASSERT_TRUE(m_command->Fetch(data_set, 0, 0));
    ASSERT_EQ(2, data_set.GetColumnCount());
    ASSERT_EQ(1, data_set.GetRowCount());
    EXPECT_EQ(std::u16string_view(u"1"), data_set.GetText(0, 0));
    EXPECT_TRUE(data_set.IsNull(0, 1));
    EXPECT_EQ(std::u16string_view(u"RESULT SET"), data_set.GetColumnTypeName(1));
    ASSERT_TRUE(m_command->Execute(u"SELECT n, CURSOR(SELECT 1 FROM dual) c FROM t", 0));
    EXPECT_EQ(live + 1, m_fake.LiveHandles()) << "the last description's handle freed";
}

} // namespace

namespace {

// Hex of `count` bytes whose values run through every byte in turn.
std::string HexBytes(int count) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < count; ++i) {
        hex += kHex[(i / 16) % 16];
        hex += kHex[i % 16];
    }
    return hex;
}

// LONG and LONG RAW have no length limit the 16-bit returned length of a
// fixed define could say: their values come whole, in pieces, however long.
TEST_F(OracleTypesTest, LongAndLongRawValuesComeWholeHoweverLong) {
    struct SCase {
        const char* name;
        int raw_bytes;         // LONG RAW value, -1 NULL
        std::string long_text; // LONG value (UTF-8), "-" for NULL
    };
    std::string long_text;
    for (int i = 0; i < 99998; ++i) {
        long_text += i % 1000 == 0 ? "\xc3\xa9" : (i % 7 == 0 ? "'" : "x");
    }
    long_text += "\xf0\x9f\x98\x80";
    const SCase cases[] = {
        {"hundred_thousand_bytes", 100000, long_text + "   "},
        {"exactly_one_first_piece", 65536, std::string(32768, 'p')},
        {"one_byte_past_a_piece", 65537, std::string(32769, 'q')},
        {"short", 3, "it's "},
        {"null", -1, "-"},
    };
    const int query = m_fake.AddStatement("SELECT pic, notes FROM legacy", kOciSelect);
    m_fake.AddColumn(query, "PIC", 24, 0);
    m_fake.AddColumn(query, "NOTES", 8, 0);
    for (const SCase& c : cases) {
        std::optional<std::string> raw;
        std::optional<std::string> text;
        if (c.raw_bytes >= 0) {
            raw = HexBytes(c.raw_bytes);
        }
        if (c.long_text != "-") {
            text = c.long_text;
        }
        m_fake.AddRow(query, {raw, text});
    }
    ASSERT_TRUE(Connect());
    SDBDataSet data_set;
    Fetch(u"SELECT pic, notes FROM legacy", data_set);
    EXPECT_EQ(2, m_fake.Calls("OCIDefineDynamic"));
    EXPECT_EQ(static_cast<long long>(oci::OCI_DYNAMIC_FETCH), m_fake.Argument("OCIDefineByPos", 3));
    ASSERT_EQ(5, data_set.GetRowCount());
    EXPECT_EQ(DSV_BINARY, data_set.GetColumnType(0));
    EXPECT_EQ(std::u16string_view(u"LONG RAW"), data_set.GetColumnTypeName(0));
    EXPECT_EQ(DSV_TEXT, data_set.GetColumnType(1));
    EXPECT_EQ(std::u16string_view(u"LONG"), data_set.GetColumnTypeName(1));

    for (int row = 0; row < 5; ++row) {
        const SCase& c = cases[row];
        SCOPED_TRACE(c.name);
        if (c.raw_bytes < 0) {
            EXPECT_TRUE(data_set.IsNull(row, 0));
            EXPECT_TRUE(data_set.IsNull(row, 1));
            continue;
        }
        int count = 0;
        const BYTE* bytes = data_set.GetBinary(row, 0, count);
        ASSERT_EQ(c.raw_bytes, count);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(static_cast<BYTE>(i), bytes[i]) << i;
        }
        // A LONG loses its trailing blanks as CHAR does.
        std::u16string expected = Utf8ToUtf16(c.long_text);
        while (!expected.empty() && expected.back() == u' ') {
            expected.pop_back();
        }
        EXPECT_TRUE(expected == std::u16string(data_set.GetText(row, 1)))
            << std::u16string(data_set.GetText(row, 1)).size() << " units where " << expected.size() << " belong";
    }

    // The getters and the text form see the whole value too.
    ASSERT_TRUE(m_command->Execute(u"SELECT pic, notes FROM legacy", 0));
    ASSERT_TRUE(m_command->FetchRow(false));
    EXPECT_TRUE(Utf8ToUtf16(long_text + "   ") == m_command->GetAsString(2).ToStdString());
    EXPECT_THROW(m_command->GetAsString(1), DBException);
    ASSERT_TRUE(m_command->Execute(u"SELECT pic, notes FROM legacy", 0));
    ASSERT_TRUE(m_command->Fetch(data_set, 0, DBFETCH_TEXT));
    EXPECT_TRUE(Utf8ToUtf16(long_text + "   " + std::string(32768, 'p') + std::string(32769, 'q') + "it's ") ==
                std::u16string(data_set.GetText(0, 0)));
}

// Past the most a value may take, the fetch ends with a message naming the
// column: the rows before stay, and no cut value is stored.
TEST_F(OracleTypesTest, ALongValuePastTheLimitEndsTheFetchWithItsMessage) {
    const int query = m_fake.AddStatement("SELECT pic FROM legacy", kOciSelect);
    m_fake.AddColumn(query, "PIC", 24, 0);
    m_fake.AddRow(query, {HexBytes(100000)});
    m_fake.AddRow(query, {HexBytes(100001)});
    m_fake.AddRow(query, {HexBytes(1)});
    ASSERT_TRUE(Connect());
    m_command->SetDynamicValueLimitForTesting(100000);
    ASSERT_TRUE(m_command->Execute(u"SELECT pic FROM legacy", 0)) << Messages();
    SDBDataSet data_set;
    EXPECT_THROW(m_command->Fetch(data_set, 0, 0), DBException);
    EXPECT_EQ("A value of column PIC is larger than 100000 bytes and is not fetched; the rows end here|0|1\n"
              "ORA-24343: user defined callback error|1|1\n",
              Messages());
    ASSERT_EQ(1, data_set.GetRowCount());
    int count = 0;
    data_set.GetBinary(0, 0, count);
    EXPECT_EQ(100000, count) << "a value of exactly the limit is whole";
}

} // namespace
