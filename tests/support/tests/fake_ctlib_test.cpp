// The fake Open Client libraries (tests/support/fake_ctlib/) driven as a
// client program drives them, with deferred I/O and ct_poll: what the
// Sybase back end's tests rely on it for. Values into their bound forms,
// the results and messages a fixture scripts, a statement cancelled by
// attention from another thread, the rules it checks.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/sybase/ct_api.h"
#include "tests/support/fake_ctlib/fake_ctlib_control.h"

#ifndef TW_FAKE_CTLIB_NEW
#error "TW_FAKE_CTLIB_NEW names the fake's library folder"
#endif

namespace {

using namespace ct;
using SFormat = CS_DATAFMT_NEW;

// The callbacks below are plain C function pointers without room for a fixture pointer, so what
// they receive is gathered in this process-wide list. It outlives a test: SetUp empties it, and a
// test that checks message by message empties it again between statements.
std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

// Writes a server message as "number/severity text", for example "2812/16 Stored procedure 'nope'
// not found.". The text is cut by textlen rather than by a terminator.
CS_RETCODE OnServer(CS_CONTEXT*, CS_CONNECTION*, void* message) {
    const auto* record = static_cast<CS_SERVERMSG_NEW*>(message);
    Messages().push_back(std::to_string(record->msgnumber) + "/" + std::to_string(record->severity) + " " +
                         std::string(record->text, static_cast<std::size_t>(record->textlen)));
    return CS_SUCCEED;
}

// Client messages go into the same list, so their order among the server's is kept. The "client/"
// prefix stands where a server message has its number, which keeps the two kinds apart in a
// comparison.
CS_RETCODE OnClient(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG* message) {
    Messages().push_back("client/" + std::to_string(ClientMessageSeverity(message->msgnumber)) + " " +
                         std::string(message->msgstring, static_cast<std::size_t>(message->msgstringlen)));
    return CS_SUCCEED;
}

// The library and its entry points; one connection with deferred I/O.
class FakeCtlibTest : public ::testing::Test {
protected:
    // Runs before each test: finds the entry points by name, then resets the fake, because
    // scripts, delays and directory entries live in the loaded library and not in this fixture. A
    // script must therefore be given after SetUp and before the statement that needs it.
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL
        // keeps the library's names out of the global scope, so the tests reach them through dlsym
        // alone.
        m_library = dlopen(TW_FAKE_CTLIB_NEW "/lib/libsybct64.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, m_library) << dlerror();
        Get(m_reset, kFakeCtReset);
        Get(m_script, kFakeCtScript);
        Get(m_text, kFakeCtText);
        Get(m_set_delay, kFakeCtSetDelay);
        Get(m_accept, kFakeCtAcceptVersions);
        Get(m_running, kFakeCtWaitUntilRunning);
        Get(m_live, kFakeCtLiveHandles);
        Get(m_add_server, kFakeCtAddDirectoryServer);
        Get(m_add_object, kFakeCtAddDirectoryObject);
        Get(cs_ctx_alloc, "cs_ctx_alloc");
        Get(cs_ctx_drop, "cs_ctx_drop");
        Get(cs_dt_crack, "cs_dt_crack");
        Get(ct_init, "ct_init");
        Get(ct_callback, "ct_callback");
        Get(ct_con_alloc, "ct_con_alloc");
        Get(ct_con_drop, "ct_con_drop");
        Get(ct_con_props, "ct_con_props");
        Get(ct_connect, "ct_connect");
        Get(ct_close, "ct_close");
        Get(ct_cmd_alloc, "ct_cmd_alloc");
        Get(ct_cmd_drop, "ct_cmd_drop");
        Get(ct_command, "ct_command");
        Get(ct_send, "ct_send");
        Get(ct_results, "ct_results");
        Get(ct_res_info, "ct_res_info");
        Get(ct_describe, "ct_describe");
        Get(ct_bind, "ct_bind");
        Get(ct_fetch, "ct_fetch");
        Get(ct_cancel, "ct_cancel");
        Get(ct_poll, "ct_poll");
        Get(ct_ds_lookup, "ct_ds_lookup");
        Get(ct_ds_objinfo, "ct_ds_objinfo");
        m_reset();
        Messages().clear();
    }
    // Releases from the inside out: command, connection, then context. A test may leave any of
    // them allocated or null, as after a refused login.
    void TearDown() override {
        Disconnect();
        if (m_context != nullptr) {
            cs_ctx_drop(m_context);
        }
        // Counted after the drops above, so a handle that a test allocated and lost fails that
        // test.
        EXPECT_EQ(0, m_live());
        if (m_reset != nullptr) {
            m_reset();
        }
    }

    // T is the function type of the pointer passed in, so the cast takes its signature from the
    // member's declaration. The name is not checked against that signature: a wrong pairing would
    // compile and fail at the call.
    template <typename T> void Get(T*& target, const char* name) {
        target = reinterpret_cast<T*>(dlsym(m_library, name));
        ASSERT_NE(nullptr, target) << name;
    }

    // The call's own code, or the completed operation's once polled.
    CS_RETCODE Wait(CS_RETCODE code) {
        // Calls that finish at once pass through unchanged, so any call's return code can be
        // wrapped in Wait, deferred or not.
        if (code != CS_PENDING) {
            return code;
        }
        CS_CONNECTION* done_connection = nullptr;
        CS_COMMAND* done_command = nullptr;
        CS_INT id = 0;
        CS_INT status = 0;
        // Two codes must be kept apart: ct_poll's own, which says whether an operation completed,
        // and status, which is that operation's result. A cancelled fetch gives CS_SUCCEED from
        // the poll and CS_CANCELED in status. A poll that times out after 50 ms just starts the
        // next one, so the wait lasts as long as the operation.
        while (true) {
            const CS_RETCODE polled = ct_poll(nullptr, m_connection, 50, &done_connection, &done_command, &id, &status);
            if (polled == CS_SUCCEED) {
                return status;
            }
            if (polled != CS_TIMED_OUT) {
                return polled;
            }
        }
    }

    // Stops at the first failing step and leaves the handles made so far in the members, where
    // Disconnect and TearDown find them. Connecting twice in a test needs both the connection and
    // the context released first, because the pointers are overwritten here.
    bool Connect(CS_INT version = CS_VERSION_157_NEW, const char* user = "sa", const char* password = "secret") {
        if (cs_ctx_alloc(version, &m_context) != CS_SUCCEED || ct_init(m_context, version) != CS_SUCCEED ||
            ct_con_alloc(m_context, &m_connection) != CS_SUCCEED) {
            return false;
        }
        // The callbacks are set before ct_connect, since the login itself already sends messages:
        // a refused one is seen as "4002/14 Login failed.".
        ct_callback(nullptr, m_connection, CS_SET, CS_SERVERMSG_CB, reinterpret_cast<void*>(&OnServer));
        ct_callback(nullptr, m_connection, CS_SET, CS_CLIENTMSG_CB, reinterpret_cast<void*>(&OnClient));
        ct_con_props(m_connection, CS_SET, CS_USERNAME, const_cast<char*>(user), CS_NULLTERM, nullptr);
        ct_con_props(m_connection, CS_SET, CS_PASSWORD, const_cast<char*>(password), CS_NULLTERM, nullptr);
        // With deferred I/O the network calls return CS_PENDING and are completed through ct_poll,
        // which is why they go through Wait.
        CS_INT netio = CS_DEFER_IO;
        ct_con_props(m_connection, CS_SET, CS_NETIO, &netio, CS_UNUSED, nullptr);
        char server[] = "FAKE";
        if (Wait(ct_connect(m_connection, server, CS_NULLTERM)) != CS_SUCCEED) {
            return false;
        }
        return ct_cmd_alloc(m_connection, &m_command) == CS_SUCCEED;
    }

    // Each handle is set to null once dropped, so TearDown can call this again after a test has
    // done so itself. After a refused login there is a connection but no command, and the first
    // block is passed over.
    void Disconnect() {
        if (m_command != nullptr) {
            // Pending results are discarded before the command is dropped and the connection
            // closed.
            Wait(ct_cancel(m_connection, nullptr, CS_CANCEL_ALL));
            ct_cmd_drop(m_command);
            m_command = nullptr;
        }
        if (m_connection != nullptr) {
            Wait(ct_close(m_connection, CS_UNUSED));
            ct_con_drop(m_connection);
            m_connection = nullptr;
        }
    }

    // ct_command just stores the text; ct_send is the call that goes to the server and may be
    // pending. True means the statement was sent, not that it worked: its failure arrives later as
    // a result. The results must be read to the end or cancelled before the next Send.
    bool Send(const char* text) {
        return ct_command(m_command, CS_LANG_CMD, const_cast<char*>(text), CS_NULLTERM, CS_UNUSED) == CS_SUCCEED &&
               Wait(ct_send(m_command)) == CS_SUCCEED;
    }

    // Every result of the sent statement as "type" or "type:count", rows of
    // the row results read as text, the statuses as numbers.
    std::string ReadAll() {
        // The text has one part for each result, closed by ";". "4040  [1];4046:1;" is a row
        // result with one unnamed column (hence two blanks) and one row, then the end of the
        // command with a count of 1.
        std::string out;
        while (true) {
            CS_INT type = 0;
            const CS_RETCODE code = Wait(ct_results(m_command, &type));
            if (code == CS_END_RESULTS) {
                return out;
            }
            // An unexpected code ends the reading but keeps what was read, so a failed comparison
            // shows how far the statement came.
            if (code != CS_SUCCEED) {
                return out + "fail(" + std::to_string(code) + ")";
            }
            out += std::to_string(type);
            // The row count belongs to the command and is asked for when it is done. It is -1 for
            // a statement that counts no rows, such as "use archive", which reads "4046:-1;".
            if (type == CS_CMD_DONE) {
                CS_INT count = 0;
                ct_res_info(m_command, CS_ROW_COUNT, &count, sizeof count, nullptr);
                out += ":" + std::to_string(count);
            } else if (type != CS_CMD_FAIL) {
                // Rows, return status and output parameters are all fetched the same way. A failed
                // command has no columns to fetch, so it adds its number alone: "4048;".
                CS_INT columns = 0;
                ct_res_info(m_command, CS_NUMDATA, &columns, sizeof columns, nullptr);
                // The buffers get their full size before the first bind, because the library keeps
                // their addresses until the last fetch; growing a vector in between would leave it
                // writing to freed memory. One cell holds 64 UTF-16 units, which is the 128 bytes
                // given as maxlength below.
                std::vector<std::u16string> cells(static_cast<std::size_t>(columns), std::u16string(64, u'\0'));
                std::vector<CS_INT> copied(cells.size());
                std::vector<CS_SMALLINT> indicators(cells.size());
                // Columns are numbered from 1 in the library and from 0 in the vectors, hence the
                // item - 1 in the bind.
                for (CS_INT item = 1; item <= columns; ++item) {
                    SFormat format{};
                    ct_describe(m_command, item, &format);
                    out += std::string(" ") + format.name;
                    // The described format is kept except for these fields: whatever the column's
                    // type, the library is asked to convert it to terminated UTF-16 text.
                    format.datatype = CS_UNICHAR_TYPE;
                    format.format = CS_FMT_NULLTERM;
                    format.maxlength = 128;
                    ct_bind(m_command, item, &format, cells[static_cast<std::size_t>(item - 1)].data(),
                            &copied[static_cast<std::size_t>(item - 1)],
                            &indicators[static_cast<std::size_t>(item - 1)]);
                }
                while (Wait(ct_fetch(m_command, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr)) == CS_SUCCEED) {
                    out += " [";
                    for (std::size_t i = 0; i < cells.size(); ++i) {
                        out += (i ? "|" : "");
                        // An indicator of -1 means NULL. It is tested before the cell is read, as
                        // the buffer says nothing about NULL and may still hold the text of an
                        // earlier row.
                        out += indicators[i] == -1 ? std::string("NULL") : Narrow(cells[i].c_str());
                    }
                    out += "]";
                }
            }
            out += ";";
        }
    }

    // Keeps ASCII and turns each other UTF-16 unit into one '?', so a character outside the basic
    // plane gives two. It reads up to the first zero, so the text must be terminated.
    static std::string Narrow(const char16_t* text) {
        std::string out;
        for (; *text != 0; ++text) {
            out += *text < 0x80 ? static_cast<char>(*text) : '?';
        }
        return out;
    }

    void* m_library = nullptr;
    FnFakeCtReset* m_reset = nullptr;
    FnFakeCtScript* m_script = nullptr;
    FnFakeCtText* m_text = nullptr;
    FnFakeCtSetDelay* m_set_delay = nullptr;
    FnFakeCtAcceptVersions* m_accept = nullptr;
    FnFakeCtWaitUntilRunning* m_running = nullptr;
    FnFakeCtLiveHandles* m_live = nullptr;
    FnFakeCtAddDirectoryServer* m_add_server = nullptr;
    FnFakeCtAddDirectoryObject* m_add_object = nullptr;
    FnCsCtxAlloc* cs_ctx_alloc = nullptr;
    FnCsCtxDrop* cs_ctx_drop = nullptr;
    FnCsDtCrack* cs_dt_crack = nullptr;
    FnCtInit* ct_init = nullptr;
    FnCtCallback* ct_callback = nullptr;
    FnCtConAlloc* ct_con_alloc = nullptr;
    FnCtConDrop* ct_con_drop = nullptr;
    FnCtConProps* ct_con_props = nullptr;
    FnCtConnect* ct_connect = nullptr;
    FnCtClose* ct_close = nullptr;
    FnCtCmdAlloc* ct_cmd_alloc = nullptr;
    FnCtCmdDrop* ct_cmd_drop = nullptr;
    FnCtCommand* ct_command = nullptr;
    FnCtSend* ct_send = nullptr;
    FnCtResults* ct_results = nullptr;
    FnCtResInfo* ct_res_info = nullptr;
    FnCtDescribe* ct_describe = nullptr;
    FnCtBind* ct_bind = nullptr;
    FnCtFetch* ct_fetch = nullptr;
    FnCtCancel* ct_cancel = nullptr;
    FnCtPoll* ct_poll = nullptr;
    FnCtDsLookup* ct_ds_lookup = nullptr;
    FnCtDsObjinfo* ct_ds_objinfo = nullptr;
    CS_CONTEXT* m_context = nullptr;
    CS_CONNECTION* m_connection = nullptr;
    CS_COMMAND* m_command = nullptr;
};

TEST_F(FakeCtlibTest, ScriptedResultsAndTheirMessagesComeInOrder) {
    // The script call answers with an empty text when it accepts the script, so a mistake in a
    // script fails here with its description.
    ASSERT_STREQ("", m_script(R"(
exact EXEC report 'it''s'
result
column name varchar(20)
column fixed char(4)
column amount money
column ratio decimal(10,2)
row 'O''Brien  ' ab -12.5 12.5
row NULL '' 5 NULL
info 01000 0 procedure=report line=4 first
result
column 'status:' int
row 3
result
column @out int
row 7
error 42000 2812 severity=16 state=5 Stored procedure 'nope' not found.
count 4

exact use archive
use archive
)"));
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Send("EXEC report 'it''s'"));
    // The conversions to see: char(4) pads 'ab' and '' with blanks to four, varchar keeps its two
    // trailing blanks, and decimal(10,2) turns 12.5 into 12.50. The first result's count of 2
    // comes from its rows without a count line. The column 'status:' makes the result a return
    // status (4043) and '@out' makes it an output parameter (4042). The error gives 4048, and the
    // count line after it 4046:4.
    EXPECT_EQ("4040 name fixed amount ratio [O'Brien  |ab  |-12.5|12.50] [NULL|    |5|NULL];4046:2;"
              "4043  [3];4042 @out [7];4048;4046:4;",
              ReadAll());
    EXPECT_EQ((std::vector<std::string>{"0/10 first", "2812/16 Stored procedure 'nope' not found."}), Messages());
    Messages().clear();
    ASSERT_TRUE(Send("use archive"));
    EXPECT_EQ("4046:-1;", ReadAll());
    EXPECT_EQ((std::vector<std::string>{"5701/10 Changed database context to 'archive'."}), Messages());
    EXPECT_EQ("archive", std::string(m_text("database")));
    Messages().clear();
    // A statement that no entry matches fails as a server error would, with a message and a failed
    // command, and the connection stays usable.
    ASSERT_TRUE(Send("SELECT nothing"));
    EXPECT_EQ("4048;", ReadAll());
    EXPECT_EQ((std::vector<std::string>{"20000/16 No fixture entry for the statement: SELECT nothing"}), Messages());
    // "problems" collects broken calling rules. The unmatched statement above is not one of them,
    // so the text is still empty.
    EXPECT_EQ("", std::string(m_text("problems")));
}

// A value bound as the back end binds it; the bytes it finds.
struct SValueCase {
    const char* type;
    const char* value;
    // The type asked for in ct_bind, which need not be the column's own: a smallmoney column is
    // bound as the eight-byte money.
    CS_INT bound;
    // The expected memory, lowest address first. Unicode text includes its two-byte terminator,
    // while binary data has none.
    std::vector<unsigned char> bytes;
};

TEST_F(FakeCtlibTest, ValuesArriveInTheirBoundForm) {
    // The lowest size bytes of the value, least significant first. Negative numbers keep their
    // two's complement form: -2 in two bytes is FE FF, and -1 in eight bytes is also the largest
    // unsigned bigint.
    const auto little = [](long long value, int size) {
        std::vector<unsigned char> out;
        for (int i = 0; i < size; ++i) {
            out.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
        return out;
    };
    // Money is a count of ten-thousandths held as two 32-bit halves, the high one first, each
    // little-endian. For -12.5 the amount is -125000: the high half is FF FF FF FF and the low
    // half B8 17 FE FF.
    const auto money = [&](long long amount) {
        auto out = little(amount >> 32, 4);
        auto low = little(amount & 0xFFFFFFFF, 4);
        out.insert(out.end(), low.begin(), low.end());
        return out;
    };
    // Some cases sit on an edge. The smallmoney 0.00005 is half a unit and rounds up to 1. A
    // datetime has the two-part layout of money: days since 1900-01-01, then 300ths of a second,
    // so one day and one second is 1 and 300. The date before that day is -1. The unichar(3) value
    // is padded with two blanks, and the last value takes a surrogate pair.
    const SValueCase cases[] = {
        {"money", "-12.5", CS_MONEY_TYPE, money(-125000)},
        {"money", "922337203685477.5807", CS_MONEY_TYPE, money(9223372036854775807LL)},
        {"smallmoney", "5", CS_MONEY_TYPE, money(50000)},
        {"smallmoney", "0.00005", CS_MONEY_TYPE, money(1)},
        {"tinyint", "255", CS_TINYINT_TYPE, {255}},
        {"bit", "true", CS_BIT_TYPE, {1}},
        {"smallint", "-2", CS_SMALLINT_TYPE, little(-2, 2)},
        {"int", "-2147483648", CS_INT_TYPE, little(-2147483648LL, 4)},
        {"bigint", "-9000000000", CS_BIGINT_TYPE, little(-9000000000LL, 8)},
        {"unsigned bigint", "18446744073709551615", CS_UBIGINT_TYPE, little(-1, 8)},
        {"unsigned int", "4294967295", CS_UINT_TYPE, little(4294967295LL, 4)},
        {"varbinary(4)", "0x00FF10", CS_BINARY_TYPE, {0x00, 0xFF, 0x10}},
        {"datetime", "1900-01-02 00:00:01", CS_DATETIME_TYPE, money((1LL << 32) | 300)},
        {"date", "1899-12-31", CS_DATE_TYPE, little(-1, 4)},
        {"unichar(3)", "\xC3\xA9", CS_UNICHAR_TYPE, {0xE9, 0x00, 0x20, 0x00, 0x20, 0x00, 0x00, 0x00}},
        {"univarchar(3)", "\xF0\x9F\x98\x80", CS_UNICHAR_TYPE, {0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}},
    };
    // Each case gets a statement of its own, "SELECT 0", "SELECT 1" and so on, so one script and
    // one connection serve the whole table.
    std::string script;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        script += "exact SELECT " + std::to_string(i) + "\nresult\ncolumn v " + cases[i].type + "\nrow '" +
                  cases[i].value + "'\n";
    }
    ASSERT_STREQ("", m_script(script.c_str()));
    ASSERT_TRUE(Connect());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].type) + " " + cases[i].value);
        ASSERT_TRUE(Send(("SELECT " + std::to_string(i)).c_str()));
        CS_INT type = 0;
        ASSERT_EQ(CS_SUCCEED, Wait(ct_results(m_command, &type)));
        SFormat format{};
        ASSERT_EQ(CS_SUCCEED, ct_describe(m_command, 1, &format));
        format.datatype = cases[i].bound;
        format.format = CS_FMT_NULLTERM;
        format.maxlength = 64;
        unsigned char buffer[64] = {};
        CS_INT copied = 0;
        // Starts as NULL, so the check for 0 below shows that the fetch really wrote the
        // indicator.
        CS_SMALLINT indicator = -1;
        ASSERT_EQ(CS_SUCCEED, ct_bind(m_command, 1, &format, buffer, &copied, &indicator));
        ASSERT_EQ(CS_SUCCEED, Wait(ct_fetch(m_command, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr)));
        EXPECT_EQ(0, indicator);
        // For text and binary the length reported by the library is used, so a missing terminator
        // or an extra byte makes the vectors differ. For the fixed-size types the expected size
        // decides how much of the buffer is compared.
        const std::size_t length = cases[i].bound == CS_UNICHAR_TYPE || cases[i].bound == CS_BINARY_TYPE
                                       ? static_cast<std::size_t>(copied)
                                       : cases[i].bytes.size();
        EXPECT_EQ(cases[i].bytes, std::vector<unsigned char>(buffer, buffer + length));
        // One row was fetched and the end of the results was not read; the cancel discards the
        // rest so that the next Send finds the command idle.
        EXPECT_EQ(CS_SUCCEED, Wait(ct_cancel(nullptr, m_command, CS_CANCEL_ALL)));
    }
    EXPECT_EQ("", std::string(m_text("problems")));
}

// Columns bound as arrays: each fetch fills up to that many elements.
TEST_F(FakeCtlibTest, ArraysOfRowsComeAFetchAtATime) {
    ASSERT_STREQ("", m_script("exact SELECT n, t\nresult\ncolumn n int\ncolumn t varchar(3)\n"
                              "row 1 a\nrow 2 NULL\nrow 3 ccc\nrow 4 d\nrow 5 e\n"));
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Send("SELECT n, t"));
    CS_INT type = 0;
    ASSERT_EQ(CS_SUCCEED, Wait(ct_results(m_command, &type)));
    CS_INT numbers[2] = {};
    // Three characters and the terminator for each of two rows, to match varchar(3).
    char16_t texts[2][4] = {};
    // The first index is the column and the second the row within a fetch, so copied[0] and
    // indicators[0] each give the bind an array of two.
    CS_INT copied[2][2] = {};
    CS_SMALLINT indicators[2][2] = {};
    SFormat format{};
    ASSERT_EQ(CS_SUCCEED, ct_describe(m_command, 1, &format));
    format.count = 2;
    format.maxlength = 4096; // ignored for a fixed-length type
    ASSERT_EQ(CS_SUCCEED, ct_bind(m_command, 1, &format, numbers, copied[0], indicators[0]));
    ASSERT_EQ(CS_SUCCEED, ct_describe(m_command, 2, &format));
    format.datatype = CS_UNICHAR_TYPE;
    format.format = CS_FMT_NULLTERM;
    // The size of one element, 8 bytes, and not of the whole array: with count 2 the second row's
    // text is written at this distance from the first.
    format.maxlength = sizeof texts[0];
    format.count = 2;
    ASSERT_EQ(CS_SUCCEED, ct_bind(m_command, 2, &format, texts, copied[1], indicators[1]));
    std::string seen;
    for (;;) {
        CS_INT rows = 0;
        const CS_RETCODE code = ct_fetch(m_command, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows);
        // The row count is filled in when the fetch completes, so rows is read after Wait, and it
        // must stay in scope until then.
        ASSERT_EQ(CS_PENDING, code);
        if (Wait(code) != CS_SUCCEED) {
            break;
        }
        // Five rows in arrays of two come as 2, 2 and 1. The short last fetch still succeeds, and
        // the one after it ends the loop. Elements beyond rows hold values of the fetch before and
        // are not read.
        seen += std::to_string(rows) + ":";
        for (int i = 0; i < rows; ++i) {
            seen += std::to_string(numbers[i]) + (indicators[1][i] == -1 ? std::string("-") : Narrow(texts[i])) + " ";
        }
    }
    EXPECT_EQ("2:1a 2- 2:3ccc 4d 1:5e ", seen);
    EXPECT_EQ("", std::string(m_text("problems")));
}

TEST_F(FakeCtlibTest, DatesCrackBackAsTheyWereWritten) {
    struct SCase {
        const char* type;
        const char* value;
        // As the library cracks a date: months count from 0 and weekdays from 0 for Sunday, so 29
        // February 2024, a Thursday, has month 1 and weekday 4. The fraction is in the type's own
        // unit, milliseconds for datetime and microseconds for bigdatetime: .999999 gives msecond
        // 999 and fraction 999999. The types without a date crack as 1900-01-01.
        CS_INT year, month, day, hour, minute, second, msecond, fraction, week_day;
    };
    const SCase cases[] = {
        {"datetime", "2024-02-29 13:45:00.123", 2024, 1, 29, 13, 45, 0, 123, 123, 4},
        {"datetime", "1753-01-01 23:59:59.997", 1753, 0, 1, 23, 59, 59, 997, 997, 1},
        {"smalldatetime", "2079-06-06 23:59", 2079, 5, 6, 23, 59, 0, 0, 0, 2},
        {"date", "0001-01-01", 1, 0, 1, 0, 0, 0, 0, 0, 1},
        {"time", "12:00:00.5", 1900, 0, 1, 12, 0, 0, 500, 500, 1},
        {"bigdatetime", "9999-12-31 23:59:59.999999", 9999, 11, 31, 23, 59, 59, 999, 999999, 5},
        {"bigtime", "00:00:00.000001", 1900, 0, 1, 0, 0, 0, 0, 1, 1},
    };
    std::string script;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        script += "exact SELECT " + std::to_string(i) + "\nresult\ncolumn v " + cases[i].type + "\nrow '" +
                  cases[i].value + "'\n";
    }
    ASSERT_STREQ("", m_script(script.c_str()));
    ASSERT_TRUE(Connect());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        ASSERT_TRUE(Send(("SELECT " + std::to_string(i)).c_str()));
        CS_INT type = 0;
        ASSERT_EQ(CS_SUCCEED, Wait(ct_results(m_command, &type)));
        SFormat format{};
        ASSERT_EQ(CS_SUCCEED, ct_describe(m_command, 1, &format));
        // The format is bound as described, so the buffer receives the type's native form.
        // cs_dt_crack needs that same datatype to know how to read it.
        unsigned char buffer[16] = {};
        CS_INT copied = 0;
        CS_SMALLINT indicator = 0;
        ASSERT_EQ(CS_SUCCEED, ct_bind(m_command, 1, &format, buffer, &copied, &indicator));
        ASSERT_EQ(CS_SUCCEED, Wait(ct_fetch(m_command, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr)));
        CS_DATEREC record{};
        ASSERT_EQ(CS_SUCCEED, cs_dt_crack(m_context, format.datatype, buffer, &record));
        const SCase& want = cases[i];
        EXPECT_EQ((std::vector<CS_INT>{want.year, want.month, want.day, want.hour, want.minute, want.second,
                                       want.msecond, want.fraction, want.week_day}),
                  (std::vector<CS_INT>{record.dateyear, record.datemonth, record.datedmonth, record.datehour,
                                       record.dateminute, record.datesecond, record.datemsecond, record.datesecfrac,
                                       record.datedweek}));
        EXPECT_EQ(CS_SUCCEED, Wait(ct_cancel(nullptr, m_command, CS_CANCEL_ALL)));
    }
}

TEST_F(FakeCtlibTest, AttentionEndsALongStatementFromAnotherThread) {
    ASSERT_STREQ("", m_script("exact WAITFOR DELAY '10:00:00'\nsleep 36000000\ncount 0\n"
                              "exact SELECT 1\nresult\ncolumn '' int\nrow 1\n"));
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Send("WAITFOR DELAY '10:00:00'"));
    CS_INT type = 0;
    // The call is made without Wait, so that it is known to be pending before the second thread
    // exists; an ASSERT that returned with the thread still unjoined would end the process.
    ASSERT_EQ(CS_PENDING, ct_results(m_command, &type));
    std::thread attention([this] {
        // The cancel has to meet a running statement, so the thread first waits until the fake
        // reports one.
        if (m_running(30000) != 0) {
            ct_cancel(m_connection, nullptr, CS_CANCEL_ATTN);
        }
    });
    // The pending code was already taken by the check above, so Wait is handed CS_PENDING to go
    // straight to polling. It returns when the attention completes the ct_results call as
    // cancelled.
    EXPECT_EQ(CS_CANCELED, Wait(CS_PENDING));
    attention.join();
    // The session goes on.
    ASSERT_TRUE(Send("SELECT 1"));
    // No further cancel is needed after the attention: the same command takes a new statement and
    // delivers all its results.
    EXPECT_EQ("4040  [1];4046:1;", ReadAll());
    EXPECT_EQ("", std::string(m_text("problems")));
}

TEST_F(FakeCtlibTest, ADelayedCallTimesOutItsFirstPolls) {
    ASSERT_STREQ("", m_script("exact SELECT 1\nresult\ncolumn '' int\nrow 1\n"));
    ASSERT_TRUE(Connect());
    // Holds ct_send back far longer than the test runs, which gives a time in which the operation
    // is surely unfinished.
    m_set_delay("ct_send", 60000);
    ASSERT_EQ(CS_SUCCEED, ct_command(m_command, CS_LANG_CMD, const_cast<char*>("SELECT 1"), CS_NULLTERM, CS_UNUSED));
    ASSERT_EQ(CS_PENDING, ct_send(m_command));
    CS_INT id = 0;
    CS_INT status = 0;
    // A timeout of 0 looks once and returns, and the send is still pending afterwards.
    EXPECT_EQ(CS_TIMED_OUT, ct_poll(nullptr, m_connection, 0, nullptr, nullptr, &id, &status));
    // A call while the send is under way is refused, and noted.
    CS_INT type = 0;
    EXPECT_EQ(CS_BUSY, ct_results(m_command, &type));
    EXPECT_NE("", std::string(m_text("problems")));
    // Ends the delayed send at once, so the test does not wait the delay out. The next poll
    // succeeds because an operation completed, and status tells that it was cancelled.
    ct_cancel(m_connection, nullptr, CS_CANCEL_ATTN);
    EXPECT_EQ(CS_SUCCEED, ct_poll(nullptr, m_connection, 50, nullptr, nullptr, &id, &status));
    EXPECT_EQ(CS_CANCELED, status);
}

TEST_F(FakeCtlibTest, AnOldClientCannotBindTheNewIntegers) {
    ASSERT_STREQ("", m_script("dbms-name SQL Anywhere\nexact SELECT n\nresult\ncolumn n unsigned int\nrow 7\n"));
    ASSERT_TRUE(Connect(CS_VERSION_125));
    ASSERT_TRUE(Send("SELECT n"));
    CS_INT type = 0;
    ASSERT_EQ(CS_SUCCEED, Wait(ct_results(m_command, &type)));
    SFormat format{};
    ASSERT_EQ(CS_SUCCEED, ct_describe(m_command, 1, &format));
    EXPECT_EQ(29, format.usertype);
    format.datatype = CS_UINT_TYPE;
    unsigned char buffer[8] = {};
    // The bind is refused because of the version the context was made with. The same column binds
    // as CS_INT_TYPE below with nothing else in the format changed, so the datatype alone makes
    // the difference.
    EXPECT_EQ(CS_FAIL, ct_bind(m_command, 1, &format, buffer, nullptr, nullptr));
    EXPECT_NE("", std::string(m_text("problems")));
    format.datatype = CS_INT_TYPE;
    EXPECT_EQ(CS_SUCCEED, ct_bind(m_command, 1, &format, buffer, nullptr, nullptr));
}

TEST_F(FakeCtlibTest, LoginsExpiredPasswordsAndTheirChange) {
    ASSERT_STREQ("", m_script("login sa secret\nlogin-expired old 'it''s'\n"));
    // The refused login still leaves a context and a connection behind. Both are released before
    // the second Connect, which would otherwise overwrite the pointers and leave live handles for
    // TearDown to find.
    EXPECT_FALSE(Connect(CS_VERSION_157_NEW, "sa", "wrong"));
    EXPECT_EQ("4002/14 Login failed.", Messages().front());
    Disconnect();
    cs_ctx_drop(m_context);
    m_context = nullptr;
    Messages().clear();
    ASSERT_TRUE(Connect(CS_VERSION_157_NEW, "old", "it's"));
    // rfind with position 0 tests the beginning alone: the number and severity matter here, not
    // the wording.
    EXPECT_EQ(0u, Messages().front().rfind("4022/10 ", 0));
    // An expired password still lets the login through, but an ordinary statement fails until
    // sp_password has changed it.
    ASSERT_TRUE(Send("SELECT 1"));
    EXPECT_EQ("4048;", ReadAll());
    ASSERT_TRUE(Send("sp_password 'it''s', 'new''one'"));
    EXPECT_EQ("4043  [0];4046:-1;", ReadAll());
    // The doubled quotes are read as SQL reads them, so 'new''one' is stored as new'one.
    EXPECT_EQ("new'one", std::string(m_text("password")));
}

TEST_F(FakeCtlibTest, TheDirectoryHandsEachObjectToTheLookupCallback) {
    m_add_server("ALPHA");
    m_add_object("1.3.6.1.4.1.897.4.2.2=two|names");
    ASSERT_TRUE(Connect());
    // The lookup callback must be a plain function pointer, so its lambda can capture nothing and
    // reaches its results and ct_ds_objinfo through statics. The list is cleared because it would
    // survive a repeated run of the test.
    static std::vector<std::string> seen;
    seen.clear();
    static FnCtDsObjinfo* objinfo = nullptr;
    objinfo = ct_ds_objinfo;
    const auto lookup =
        +[](CS_CONNECTION*, CS_INT, CS_RETCODE, CS_INT entries, CS_DS_OBJECT* object, CS_VOID*) -> CS_RETCODE {
        CS_INT count = 0;
        objinfo(object, CS_GET, CS_DS_NUMATTR, CS_UNUSED, &count, sizeof count, nullptr);
        // Attributes are numbered from 1. Each is asked for twice: first for its type and number
        // of values, then, with a buffer of that size, for the values.
        for (CS_INT number = 1; number <= count; ++number) {
            CS_ATTRIBUTE attribute{};
            objinfo(object, CS_GET, CS_DS_ATTRIBUTE, number, &attribute, sizeof attribute, nullptr);
            std::vector<CS_ATTRVALUE> values(static_cast<std::size_t>(attribute.attr_numvals));
            objinfo(object, CS_GET, CS_DS_ATTRVALS, number, values.data(),
                    static_cast<CS_INT>(values.size() * sizeof(CS_ATTRVALUE)), nullptr);
            std::string line = std::to_string(entries) + " " + attribute.attr_type.oid_buffer + "=";
            for (const CS_ATTRVALUE& value : values) {
                line += std::string(value.value_string.str_buffer,
                                    static_cast<std::size_t>(value.value_string.str_length)) +
                        "|";
            }
            seen.push_back(line);
        }
        // Asks for the next object; another answer would end the lookup after the first one.
        return CS_CONTINUE;
    };
    ASSERT_EQ(CS_SUCCEED, ct_callback(nullptr, m_connection, CS_SET, CS_DS_LOOKUP_CB, reinterpret_cast<void*>(lookup)));
    CS_OID object_class{};
    std::strcpy(object_class.oid_buffer, "1.3.6.1.4.1.897.4.1.1");
    object_class.oid_length = static_cast<CS_INT>(std::strlen(object_class.oid_buffer));
    CS_DS_LOOKUP_INFO info{&object_class, nullptr, 0, nullptr, nullptr};
    CS_INT request = 0;
    // The callback runs while the lookup is being completed, so the list is filled by the time
    // Wait returns. info, object_class and request are passed by address and stay in scope until
    // then.
    EXPECT_EQ(CS_SUCCEED, Wait(ct_ds_lookup(m_connection, CS_SET, &request, &info, nullptr)));
    // Two objects were added, hence the leading 2 on each line. The server gives two attributes,
    // the second being its name. The other object gives the one it was added with, whose "|" parts
    // two values.
    EXPECT_EQ((std::vector<std::string>{"2 1.3.6.1.4.1.897.4.2.5=1|", "2 1.3.6.1.4.1.897.4.2.2=ALPHA|",
                                        "2 1.3.6.1.4.1.897.4.2.2=two|names|"}),
              seen);
    EXPECT_EQ("", std::string(m_text("problems")));
}

} // namespace
