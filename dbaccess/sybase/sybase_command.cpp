/*
 * Runs SQL on a Sybase server through Client-Library and hands back rows, counts, return status
 * and messages. Login opens the connection in deferred mode, so calls may answer "pending" and
 * WaitForCompletion polls until they finish or a cancel is seen. ExecuteLanguage sends a
 * statement, NextResult walks its results to the next one with rows, and DescribeAndBind gives the
 * columns buffers that FetchRow fills and StoreValue or the getters read. The shared state is
 * m_status: CS_SUCCEED while a result is open, 0 when nothing more can be read, otherwise the code
 * that ended the reading. Unread results are cancelled before another statement is sent, and bound
 * buffers are freed only after that.
 */
#include "dbaccess/sybase/sybase_command.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "dbaccess/data_set.h"
#include "dbaccess/db_backends.h"
#include "dbaccess/password_change_prompt.h"
#include "dbaccess/sybase/sybase_client.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "platform/core/process_info.h"
#include "platform/core/text_convert.h"
#include "platform/core/user_prompt.h"
#include "platform/core/window_thread.h"

using namespace ct;

namespace {

// Server messages that steer the flow.
constexpr CS_MSGNUM kMessageDatabaseChanged = 5701;
constexpr CS_MSGNUM kMessageLoginFailed = 4002;
constexpr CS_MSGNUM kMessagePasswordExpired = 4022;
// Of the three password messages Login looks for, this one alone lets the login go on when the
// user declines to change the password.
constexpr CS_MSGNUM kMessagePasswordWillExpire = 4023;
constexpr CS_MSGNUM kMessagePasswordMustChange = 7742;

// The user types a column describes with (CS_DATAFMT::usertype): the server's
// own numbers of its built-in types. 19 is TEXT on ASE and LONG VARCHAR on
// SQL Anywhere and IQ.
constexpr CS_INT kUserChar = 1;
constexpr CS_INT kUserVarchar = 2;
constexpr CS_INT kUserBinary = 3;
constexpr CS_INT kUserVarbinary = 4;
constexpr CS_INT kUserTinyint = 5;
constexpr CS_INT kUserSmallint = 6;
constexpr CS_INT kUserInt = 7;
constexpr CS_INT kUserFloat = 8;
constexpr CS_INT kUserNumeric = 10;
constexpr CS_INT kUserMoney = 11;
constexpr CS_INT kUserDatetime = 12;
constexpr CS_INT kUserIntN = 13;
constexpr CS_INT kUserFloatN = 14;
constexpr CS_INT kUserDatetimeN = 15;
constexpr CS_INT kUserBit = 16;
constexpr CS_INT kUserMoneyN = 17;
constexpr CS_INT kUserSysname = 18;
constexpr CS_INT kUserLongVarchar = 19;
constexpr CS_INT kUserImage = 20;
constexpr CS_INT kUserSmallmoney = 21;
constexpr CS_INT kUserSmalldatetime = 22;
constexpr CS_INT kUserReal = 23;
constexpr CS_INT kUserNchar = 24;
constexpr CS_INT kUserNvarchar = 25;
constexpr CS_INT kUserDecimal = 26;
constexpr CS_INT kUserDecimalN = 27;
constexpr CS_INT kUserNumericN = 28;
constexpr CS_INT kUserUnichar = 34;
constexpr CS_INT kUserUnivarchar = 35;
constexpr CS_INT kUserUnitext = 36;
constexpr CS_INT kUserDate = 37;
constexpr CS_INT kUserTime = 38;
constexpr CS_INT kUserDateN = 39;
constexpr CS_INT kUserTimeN = 40;
constexpr CS_INT kUserLongSysname = 42;
constexpr CS_INT kUserBigint = 43;
constexpr CS_INT kUserUnsignedSmallint = 44;
constexpr CS_INT kUserUnsignedInt = 45;
constexpr CS_INT kUserUnsignedBigint = 46;
constexpr CS_INT kUserUnsignedIntN = 47;
constexpr CS_INT kUserTimestamp = 80;
constexpr CS_INT kUserBigDatetime = 189;
constexpr CS_INT kUserBigTime = 190;
// SQL Anywhere and IQ describe their unsigned and big integers by numbers of
// their own, which SetUpColumn turns into the ones above; 29 and 30 are both
// UNSIGNED INT, and 35 means UNIVARCHAR on ASE.
constexpr CS_INT kAnywhereUnsignedInt = 29;
constexpr CS_INT kAnywhereUnsignedIntN = 30;
constexpr CS_INT kAnywhereUnsignedSmallint = 31;
constexpr CS_INT kAnywhereBigint = 33;
constexpr CS_INT kAnywhereUnsignedBigint = 35;

// The format flags of a column (SybOC_Column::flags).
constexpr std::int32_t kFlagUnsigned = 0x1;
constexpr std::int32_t kFlagBinary = 0x4;
// Marks a text whose trailing spaces belong to the value: FetchRow trims the other text columns
// and leaves these alone.
constexpr std::int32_t kFlagVarText = 0x8;
// The value travels as text but is a number: money, numeric and decimal, and integers or floats
// that the client would not bind in their own form.
constexpr std::int32_t kFlagNumericText = 0x10;

// The data set's flags of a row-version column.
constexpr std::int32_t kRowVersionFlags = 262;

// The longest single wait in ct_poll, and so about the longest time a cancel stays unnoticed while
// the server works.
constexpr CS_INT kPollMilliseconds = 50;
constexpr CS_INT kContextVersionNativeUnsigned = CS_VERSION_150_NEW;

const char16_t kNotConnected[] = u"  Not connected or lost connection to Server.";

std::string Utf8(const CString& text) {
    return Utf16ToUtf8(text.View());
}

// Turns a text field of a library structure into a string. A given length is cut to the field's
// capacity; CS_NULLTERM or another negative length means the text runs to its terminator, looked
// for no further than the capacity, so a field without a terminator is not read past its end.
CString FromUtf8Bytes(const char* text, CS_INT length, int capacity) {
    const int bytes = std::clamp<int>(length, 0, capacity);
    std::string_view view(text, static_cast<std::size_t>(bytes));
    // A length the library did not give: up to the terminator.
    if (length == CS_NULLTERM || length < 0) {
        view = std::string_view(text, strnlen(text, static_cast<std::size_t>(capacity)));
    }
    return CStringFromUtf8(view);
}

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

// Skips leading blanks and compares the next characters with the word, ignoring case. A text
// shorter than the word gives a shorter piece, which simply does not match, so an empty SQL text
// answers false.
bool StartsWithWord(const CString& text, const char16_t* word) {
    int i = 0;
    while (i < text.GetLength() && IsBlank(text[i])) {
        ++i;
    }
    const int length = static_cast<int>(std::char_traits<char16_t>::length(word));
    return text.Mid(i, length).CompareNoCase(word) == 0;
}

// Copies the description the library wrote into the column's own fields.
template <typename Format> void TakeFormat(SybOC_Column& column, const Format& format) {
    column.name = FromUtf8Bytes(format.name, format.namelen, static_cast<int>(sizeof format.name));
    column.datatype = format.datatype;
    // Only a starting value: SetUpColumn sets it again once the data type is final, and may choose
    // another type than the one described.
    column.bind_type = format.datatype;
    column.format = format.format;
    column.maxlength = format.maxlength;
    column.scale = format.scale;
    column.precision = format.precision;
    column.status = format.status;
    column.usertype = format.usertype;
}

// Writes the column's binding into the layout the library reads.
template <typename Format> void PutFormat(const SybOC_Column& column, Format& format, int rows) {
    format.datatype = column.bind_type;
    format.format = column.format;
    // With array binding the library finds row n at n times this length, so it must equal the
    // stride the array was allocated with. For a single row it is just the size of the buffer.
    format.maxlength = rows > 1 ? column.stride : column.maxlength;
    format.scale = column.scale;
    format.precision = column.precision;
    format.count = rows;
    // With no locale of its own the column follows the context's, which the client sets to UTF-8.
    format.locale = nullptr;
}

// The bytes a value of a fixed-length bound type takes; 0 for the others.
// An array of such a type steps by this length, so it is also given as the
// array's maximum length.
int FixedBindBytes(CS_INT bind_type) {
    switch (bind_type) {
    case CS_TINYINT_TYPE:
    case CS_BIT_TYPE:
        return 1;
    case CS_SMALLINT_TYPE:
    case CS_USMALLINT_TYPE:
        return 2;
    case CS_INT_TYPE:
    case CS_UINT_TYPE:
    case CS_REAL_TYPE:
    case CS_DATETIME4_TYPE:
    case CS_DATE_TYPE:
    case CS_TIME_TYPE:
        return 4;
    case CS_FLOAT_TYPE:
    case CS_BIGINT_TYPE:
    case CS_UBIGINT_TYPE:
    case CS_MONEY_TYPE:
    case CS_DATETIME_TYPE:
    case CS_BIGDATETIME_TYPE:
    case CS_BIGTIME_TYPE:
        return 8;
    default:
        return 0;
    }
}

} // namespace

// ---- Texts ---------------------------------------------------------------------

int SybaseMoneyDigits(std::int64_t amount, char16_t (&out)[kSybaseMoneyTextUnits]) {
    // Writes a money amount, a count of ten-thousandths, as text with four decimals and returns
    // its length without the terminator. The longest result has 19 digits, a point and a sign, 21
    // units, so the buffer needs at least 22.
    const bool negative = amount < 0;
    // The magnitude of the most negative amount does not fit a signed word.
    std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(amount) + 1 : static_cast<std::uint64_t>(amount);
    // Written from the end: the digits, the point before the last four, the
    // sign.
    char16_t reversed[kSybaseMoneyTextUnits];
    int length = 0;
    int digits = 0;
    // Runs at least four times, so small amounts get their leading zeros. 12345 gives 5, 4, 3, 2,
    // then the point, then 1, and reads "1.2345" once reversed; 5 gives 5, 0, 0, 0.
    do {
        if (digits == 4) {
            reversed[length++] = u'.';
        }
        reversed[length++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0 || digits < 4);
    // Exactly four digits means the loop ended before it wrote the point. It is added here with no
    // zero before it, so 5 becomes ".0005", -5 becomes "-.0005" and 0 becomes ".0000".
    if (digits == 4) {
        reversed[length++] = u'.';
    }
    if (negative) {
        reversed[length++] = u'-';
    }
    for (int i = 0; i < length; ++i) {
        out[i] = reversed[length - 1 - i];
    }
    out[length] = u'\0';
    return length;
}

CString SybaseMoneyText(std::int64_t amount) {
    char16_t text[kSybaseMoneyTextUnits];
    const int length = SybaseMoneyDigits(amount, text);
    return CString(text, length);
}

// Joins the two halves of the library's money structure into one signed 64-bit amount. The high
// half passes through an unsigned type first, so that its sign bits do not spread and the shift is
// defined for negative amounts; high -1 with low 0xFFFFFFFF gives -1.
std::int64_t SybaseMoneyAmount(const CS_MONEY& money) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(money.mnyhigh)) << 32) |
                                     money.mnylow);
}

namespace {

// The calendar date `days` days after 1900-01-01 (before it when negative),
// by whole eras of 400 years counted from 0000-03-01.
SDateTime DateOfDays1900(long long days) {
    // Years are counted from March, which puts the leap day at the end of the year, so the month
    // formula needs no leap case. Day 0 shows it: z is 693901, era 4, day of era 109513, year of
    // era 299, day of year 306, shifted month 10, hence 1 January, and the year is 299 + 1600 + 1
    // = 1900.
    constexpr long long kDays0000To1900 = 693901; // 0000-03-01 to 1900-01-01
    const long long z = days + kDays0000To1900;
    // Division in C++ rounds toward zero; the shift by 146096 makes it round down for a negative
    // z, so that day_of_era stays between 0 and 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long day_of_era = z - era * 146097;
    // Takes out the leap days before dividing by 365: one in 1460 days, except one in 36524, and
    // again one at the last day of the era. Without the last term, day 146096 would fall into a
    // year 400 that the era does not have.
    const long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long shifted_month = (5 * day_of_year + 2) / 153; // from March
    const long long day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const long long month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    // January and February belong to the March-based year that began before them, so the calendar
    // year is one higher.
    const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    SDateTime value;
    value.SetDate(static_cast<unsigned>(year), static_cast<unsigned>(month), static_cast<unsigned>(day));
    return value;
}

} // namespace

// Converts a DATETIME, days from 1900 and time in 1/300 second, without calling the library. A
// negative time counts as midnight.
SDateTime SybaseDateTimeOf(const CS_DATETIME& value) {
    SDateTime result = DateOfDays1900(value.dtdays);
    const long long ticks = std::max<long long>(value.dttime, 0);
    const long long seconds = ticks / 300;
    // Rounds to the nearest millisecond: 1 tick gives 1150 / 300 = 3 and 2 ticks give 7. The
    // largest remainder, 299, gives 997, so the result never reaches 1000 and needs no carry into
    // the seconds.
    const long long millisecond = ((ticks % 300) * 1000 + 150) / 300;
    result.SetTime(static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                   static_cast<unsigned>(seconds % 60), static_cast<unsigned>(millisecond * 1000));
    return result;
}

// SMALLDATETIME holds whole minutes after midnight: 1439 gives 23:59, and the seconds are always
// 0.
SDateTime SybaseDateTime4Of(const CS_DATETIME4& value) {
    SDateTime result = DateOfDays1900(value.days);
    result.SetTime(static_cast<unsigned>(value.minutes / 60), static_cast<unsigned>(value.minutes % 60), 0, 0);
    return result;
}

// Expects the number after SetUpColumn has translated those of SQL Anywhere and IQ; given their
// raw 35, it would answer UNIVARCHAR for an unsigned big integer. A number not listed, such as
// that of a type users made, gives "USER TYPE". The names are literals, so the caller frees
// nothing.
const char16_t* SybaseTypeNameOfUserType(int user_type, bool not_ase) {
    switch (user_type) {
    case kUserChar:
        return u"CHAR";
    case kUserVarchar:
        return u"VARCHAR";
    case kUserBinary:
        return u"BINARY";
    case kUserVarbinary:
        return u"VARBINARY";
    case kUserTinyint:
        return u"TINYINT";
    case kUserSmallint:
        return u"SMALLINT";
    case kUserInt:
        return u"INT";
    case kUserFloat:
        return u"FLOAT";
    case kUserNumeric:
        return u"NUMERIC";
    case kUserMoney:
        return u"MONEY";
    case kUserDatetime:
        return u"DATETIME";
    case kUserIntN:
        return u"INTN";
    case kUserFloatN:
        return u"FLOATN";
    case kUserDatetimeN:
        return u"DATETIMEN";
    case kUserBit:
        return u"BIT";
    case kUserMoneyN:
        return u"MONEYN";
    case kUserSysname:
        return u"SYSNAME";
    case kUserLongVarchar:
        return not_ase ? u"LONG VARCHAR" : u"TEXT";
    case kUserImage:
        return u"IMAGE";
    case kUserSmallmoney:
        return u"SMALLMONEY";
    case kUserSmalldatetime:
        return u"SMALLDATETIME";
    case kUserReal:
        return u"REAL";
    case kUserNchar:
        return u"NCHAR";
    case kUserNvarchar:
        return u"NVARCHAR";
    case kUserDecimal:
        return u"DECIMAL";
    case kUserDecimalN:
        return u"DECIMALN";
    case kUserNumericN:
        return u"NUMERICN";
    case kUserUnichar:
        return u"UNICHAR";
    case kUserUnivarchar:
        return u"UNIVARCHAR";
    case kUserUnitext:
        return u"UNITEXT";
    case kUserDate:
        return u"DATE";
    case kUserTime:
        return u"TIME";
    case kUserDateN:
        return u"DATEN";
    case kUserTimeN:
        return u"TIMEN";
    case kUserLongSysname:
        return u"LONGSYSNAME";
    case kUserBigint:
        return u"BIGINT";
    case kUserUnsignedSmallint:
        return u"UNSIGNED SMALLINT";
    case kUserUnsignedInt:
        return u"UNSIGNED INT";
    case kUserUnsignedBigint:
        return u"UNSIGNED BIGINT";
    case kUserUnsignedIntN:
        return u"UNSIGNED INTN";
    case kUserTimestamp:
        return u"timestamp";
    case kUserBigDatetime:
        return u"BIGDATETIME";
    case kUserBigTime:
        return u"BIGTIME";
    default:
        return u"USER TYPE";
    }
}

// Finds one setting in a text like "HOSTNAME=a; APPNAME = b". Names ignore case and outer blanks,
// and the first match wins. The value runs from the first equals sign to the semicolon, so "K=a=b"
// gives "a=b". No value means the key is absent; a key with nothing after the sign gives an empty
// string, which callers treat as set.
std::optional<CString> SybaseOptionValue(const char16_t* options, const char16_t* key) {
    if (options == nullptr || key == nullptr || *key == u'\0') {
        return std::nullopt;
    }
    const CString text(options);
    const int key_length = static_cast<int>(std::char_traits<char16_t>::length(key));
    int start = 0;
    // The end position itself is allowed, so an empty text or one ending in a semicolon gives one
    // last empty part, which has no equals sign and is passed over. After it start lies beyond the
    // length and the loop ends.
    while (start <= text.GetLength()) {
        int end = text.Find(u';', start);
        if (end < 0) {
            end = text.GetLength();
        }
        CString part = text.Mid(start, end - start);
        const int equals = part.Find(u'=');
        if (equals >= 0) {
            CString name = part.Left(equals);
            name.Trim();
            if (name.GetLength() == key_length && name.CompareNoCase(key) == 0) {
                CString value = part.Mid(equals + 1);
                value.Trim();
                return value;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Turns "host:5000" into "host 5000", the form CS_SERVERADDR takes. The last colon separates the
// port. With no colon, or with one in first place, the answer is empty and Login leaves the server
// name for the library to look up.
CString SybaseServerAddress(const CString& server) {
    const int colon = server.ReverseFind(u':');
    if (colon <= 0) {
        return CString();
    }
    CString address = server;
    address.SetAt(colon, u' ');
    return address;
}

// Builds the password change statement with both passwords as SQL literals. Quotes inside are
// doubled, so o'k is sent as 'o''k' and cannot end its literal early.
CString SybasePasswordStatement(const CString& old_password, const CString& new_password) {
    const auto literal = [](const CString& text) {
        CString quoted = text;
        quoted.Replace(u"'", u"''");
        return CString(u"'") + quoted + u"'";
    };
    return CString(u"sp_password ") + literal(old_password) + u", " + literal(new_password);
}

int SybaseLineInText(const CString& text) {
    CString lower = text;
    lower.MakeLower();
    for (int found = lower.Find(u"line"); found >= 0; found = lower.Find(u"line", found + 4)) {
        // The word itself, not a part of "deadline" or "lines".
        if (found > 0 && ((lower[found - 1] >= u'a' && lower[found - 1] <= u'z') || lower[found - 1] == u'_')) {
            continue;
        }
        int i = found + 4;
        while (i < lower.GetLength() && IsBlank(lower[i])) {
            ++i;
        }
        int number = 0;
        bool digits = false;
        // The limit stops the reading after at most nine significant digits, so the number cannot
        // overflow an int.
        while (i < lower.GetLength() && lower[i] >= u'0' && lower[i] <= u'9' && number < 100000000) {
            number = number * 10 + (lower[i] - u'0');
            digits = true;
            ++i;
        }
        if (digits) {
            return number;
        }
    }
    return 0;
}

// ---- Columns -------------------------------------------------------------------

int SybOC_Column::TextUnits() {
    // The byte count comes from the library, so it is held within the buffer before it is halved
    // into UTF-16 units. The scan then stops at the first zero unit, whether or not the count
    // included it.
    const int units = std::clamp(copied, 0, buffer_bytes) / 2;
    const char16_t* text = Text();
    // The terminator the library wrote, when it counted it.
    int length = 0;
    while (length < units && text[length] != u'\0') {
        ++length;
    }
    return length;
}

// Shortens a text in place by lowering its byte count; the characters stay in the buffer. Trailing
// zero units go as well as spaces, since the library may have counted its terminator. A text of
// spaces only ends with a count of 0.
void SybOC_Column::TrimText() {
    int units = std::clamp(copied, 0, buffer_bytes) / 2;
    const char16_t* text = Text();
    while (units > 0 && (text[units - 1] == u' ' || text[units - 1] == u'\0')) {
        --units;
    }
    copied = units * 2;
}

// ---- The command ---------------------------------------------------------------

std::unique_ptr<CDbCommand> CreateSybaseCommand(DBMS_TYPE dbms_type) {
    return std::make_unique<SybOC_Connection>(CSybaseClient::Instance(), dbms_type);
}

// Keeps a reference to the client, whose destructor-time entry points Disconnect still needs, so
// the client must outlive the connection. Nothing is loaded or opened here. Whatever is not ASE
// counts as SQL Anywhere or IQ when columns are described.
SybOC_Connection::SybOC_Connection(CSybaseClient& client, DBMS_TYPE dbms_type)
    : m_client(client), m_dbms_type(dbms_type), m_not_ase(dbms_type != DBMS_SYBASE_ASE) {
}

SybOC_Connection::~SybOC_Connection() {
    Disconnect(true);
}

int SybOC_Connection::GetDbmsType() {
    return m_dbms_type;
}

// Reads the mark and clears it, so one change of database is reported once. The mark is set by the
// server's message 5701.
bool SybOC_Connection::TakeDatabaseChanged() {
    const bool changed = m_database_changed;
    m_database_changed = false;
    return changed;
}

// ---- Completion and cancel -----------------------------------------------------

void SybOC_Connection::ReportCancelled() {
    // The exchange lets only the first caller add the message, though the wait, the fetch and the
    // next statement may each notice the same cancel. ClearCancel arms it again.
    if (!m_cancel_reported.exchange(true, std::memory_order_acq_rel)) {
        AddMessage(LangText(u"QueryCancelled"), nullptr, 1, 0);
    }
}

// Turns the answer of a library call into its final result. A call that finished at once gives
// back its own code; a pending one is polled. With `cancellable` false the cancel mark is ignored,
// which clean-up needs, because it often runs while that mark is still set. Such a wait has no
// time limit here.
CS_RETCODE SybOC_Connection::WaitForCompletion(CS_RETCODE code, bool cancellable) {
    const SCtEntryPoints& api = m_client.Api();
    // Sends an attention, the cancel that may be sent while another call is still under way, and
    // gives up the statement. With m_status at 0 neither NextResult nor FetchRow goes back to the
    // library.
    const auto cancel = [&] {
        api.ct_cancel(m_connection, nullptr, CS_CANCEL_ATTN);
        m_status = 0;
        ReportCancelled();
        return CS_FAIL;
    };
    // Looked at before the code itself, so a call that finished at once is also given up when a
    // cancel came meanwhile.
    if (cancellable && m_cancelled.load(std::memory_order_acquire)) {
        return cancel();
    }
    if (code != CS_PENDING && code != CS_BUSY && code != CS_ASYNC_PENDING) {
        return code;
    }
    for (;;) {
        CS_CONNECTION* completed_connection = nullptr;
        CS_COMMAND* completed_command = nullptr;
        CS_INT completed_id = 0;
        CS_INT completed_status = CS_FAIL;
        // Returns when an operation of this connection completes or when the interval is over. A
        // timeout matches none of the cases below, so the loop looks at the cancel mark and polls
        // again.
        const CS_RETCODE polled = api.ct_poll(nullptr, m_connection, kPollMilliseconds, &completed_connection,
                                              &completed_command, &completed_id, &completed_status);
        if (polled == CS_FAIL) {
            api.ct_cancel(m_connection, nullptr, CS_CANCEL_ATTN);
            m_status = 0;
            AddMessage(u"ct_poll () call returned code CS_FAILED.", nullptr, 1, 0);
            return CS_FAIL;
        }
        if (cancellable && m_cancelled.load(std::memory_order_acquire)) {
            return cancel();
        }
        // The poll's own code says only that waiting is over; the outcome of the operation is in
        // completed_status. That starts as CS_FAIL, so a poll that fills in nothing counts as a
        // failure.
        if (polled == CS_SUCCEED || polled == CS_QUIET) {
            return completed_status;
        }
    }
}

// Only sets a mark and calls no library function, so another thread may use it while a statement
// runs. The thread that runs the statement sees the mark in WaitForCompletion or FetchRow and does
// the cancelling itself.
bool SybOC_Connection::Cancel() {
    m_cancelled.store(true, std::memory_order_release);
    return true;
}

bool SybOC_Connection::IsCancelled() {
    return m_cancelled.load(std::memory_order_acquire);
}

// Both marks go together: with only the first cleared, the next cancel would stop its statement
// without a message.
void SybOC_Connection::ClearCancel() {
    m_cancelled.store(false, std::memory_order_release);
    m_cancel_reported.store(false, std::memory_order_release);
}

// ---- Messages ------------------------------------------------------------------

namespace {

// The commands of the open connections. The callbacks receive only the
// library's connection handle; the user data of the connection says the same,
// but reading it needs the entry points of the library that made the handle,
// and tests run several libraries in one process.
std::mutex g_connections_mutex;
// Guarded by g_connections_mutex. An entry lives from just after ct_con_alloc until just after
// ct_con_drop.
std::unordered_map<CS_CONNECTION*, SybOC_Connection*> g_connections;

void RegisterConnection(CS_CONNECTION* connection, SybOC_Connection* self) {
    std::lock_guard lock(g_connections_mutex);
    if (self != nullptr) {
        g_connections[connection] = self;
    } else {
        g_connections.erase(connection);
    }
}

// A null answer means that the handle belongs to no open command, and the callbacks then ignore
// the message. The lock covers only the lookup; the message itself is handled after it is
// released.
SybOC_Connection* ConnectionOf(CS_CONNECTION* connection) {
    std::lock_guard lock(g_connections_mutex);
    const auto found = g_connections.find(connection);
    return found == g_connections.end() ? nullptr : found->second;
}

} // namespace

// Called by the library while one of its calls runs on the connection. It picks the structure that
// matches the loaded library pair, because the fields lie at other offsets with wide names. It
// answers CS_SUCCEED even for a message it ignores.
CS_RETCODE SybOC_Connection::OnServerMessage(CS_CONTEXT*, CS_CONNECTION* connection, void* message) {
    SybOC_Connection* self = ConnectionOf(connection);
    // During a quiet statement nothing is recorded at all, neither the text nor the marks kept
    // below. A "use" sent by UseDatabase therefore does not set the database-changed mark.
    if (self == nullptr || message == nullptr || self->m_quiet) {
        return CS_SUCCEED;
    }
    if (self->m_client.WideNames()) {
        const auto* m = static_cast<const CS_SERVERMSG_NEW*>(message);
        self->OnServerMessageOf(m->msgnumber, m->severity, m->text, m->textlen, m->proc, m->proclen, m->line);
    } else {
        const auto* m = static_cast<const CS_SERVERMSG_OLD*>(message);
        self->OnServerMessageOf(m->msgnumber, m->severity, m->text, m->textlen, m->proc, m->proclen, m->line);
    }
    return CS_SUCCEED;
}

void SybOC_Connection::OnServerMessageOf(CS_MSGNUM number, CS_INT severity, const char* text, CS_INT text_length,
                                         const char* procedure, CS_INT procedure_length, CS_INT line) {
    // These two numbers return before m_last_server_message is set. A password warning followed by
    // the change-of-database message thus stays the last one, which is what Login looks at. The
    // login failure is not shown because Connect adds a line of its own.
    if (number == kMessageDatabaseChanged) {
        m_database_changed = true;
        return;
    }
    if (number == kMessageLoginFailed) {
        return;
    }
    m_last_server_message = number;
    const int name_capacity = m_client.WideNames() ? CS_MAX_NAME_NEW : CS_MAX_NAME_OLD;
    CString line_text = FromUtf8Bytes(text, text_length, CS_MAX_MSG);
    line_text.TrimRight();
    if (severity > 10) {
        CString error;
        error.Format(u", Error %d", static_cast<int>(number));
        line_text += error;
    }
    const CString procedure_name = FromUtf8Bytes(procedure, procedure_length, name_capacity);
    // While a procedure is being created or altered, the statement in sqlText already is that
    // procedure, so its name is left out.
    if (!procedure_name.IsEmpty() && !StartsWithWord(sqlText, u"CREATE") && !StartsWithWord(sqlText, u"ALTER")) {
        line_text += u", Procedure ";
        line_text += procedure_name;
    }
    // A line number written in the message itself goes before the one in the server's field, which
    // is used only when the text has none.
    int line_number = SybaseLineInText(line_text);
    if (line_number <= 0) {
        line_number = line;
    }
    if (line_number > 0) {
        CString suffix;
        suffix.Format(u", Line %d", line_number);
        line_text += suffix;
    } else {
        line_number = 1;
    }
    AddMessage(line_text.GetString(), u"", severity > 10 ? 1 : 0, line_number);
}

// Receives the messages of the client library itself, such as refused binds and broken links.
// DescribeAndBind relies on them arriving during the bind call when it removes those of a refused
// first try.
CS_RETCODE SybOC_Connection::OnClientMessage(CS_CONTEXT*, CS_CONNECTION* connection, CS_CLIENTMSG* message) {
    SybOC_Connection* self = ConnectionOf(connection);
    if (self == nullptr || message == nullptr || self->m_quiet) {
        return CS_SUCCEED;
    }
    const CString text = FromUtf8Bytes(message->msgstring, message->msgstringlen, CS_MAX_MSG);
    if (text.IsEmpty()) {
        return CS_SUCCEED;
    }
    // The severity is packed in the message number; libraries that keep it
    // only in the severity field say so there.
    const CS_INT packed = ClientMessageSeverity(message->msgnumber);
    const bool error = packed != CS_SV_INFORM || message->severity != CS_SV_INFORM;
    self->AddMessage(text.GetString(), u"", error ? 1 : 0, 0);
    // The link to the server broke under an open session: every later
    // statement would fail the same way.
    const auto gone = [](CS_INT severity) { return severity == CS_SV_COMM_FAIL || severity == CS_SV_FATAL; };
    // The command exists only after a successful connect, so a failure during login does not count
    // as a lost session.
    if (self->m_command != nullptr && (gone(packed) || gone(message->severity))) {
        self->connectionLost = true;
    }
    return CS_SUCCEED;
}

// ---- Session -------------------------------------------------------------------

bool SybOC_Connection::FailLogin(const char16_t* text) {
    // The message is added first and survives, since Disconnect does not touch the message list.
    // The return value lets Login leave in one statement.
    AddMessage(text, nullptr, 1, 0);
    Disconnect(true);
    return false;
}

// Passes the UTF-8 bytes with their exact length, so no terminator is needed. The copy is there
// because the library takes a pointer to writable memory. An empty text is passed with length 0.
bool SybOC_Connection::SetProperty(CS_INT property, const CString& text) {
    std::string bytes = Utf8(text);
    return m_client.Api().ct_con_props(m_connection, CS_SET, property, bytes.data(), static_cast<CS_INT>(bytes.size()),
                                       nullptr) == CS_SUCCEED;
}

bool SybOC_Connection::SetIntProperty(CS_INT property, CS_INT value) {
    return m_client.Api().ct_con_props(m_connection, CS_SET, property, &value, CS_UNUSED, nullptr) == CS_SUCCEED;
}

// Logs in and then selects the database. `password` is both input and output: when the user had to
// change it during login, the new one is left there for the caller. A failed login leaves its
// messages in the list, closed by the general one below.
bool SybOC_Connection::Connect(const char16_t* server, const char16_t* database, const char16_t* user,
                               CString& password, const char16_t* application, const char16_t* options) {
    CheckNotWindowThread("the CT-Lib client");
    connectionLost = false;
    messages.clear();
    if (!Login(server, user, password, application, options)) {
        AddMessage(u"Server not available or failed to connect.", nullptr, 1, 0);
        // A retry must not meet "already connected".
        Disconnect(true);
        return false;
    }
    // The outcome is not looked at: a database that cannot be entered still leaves a connected
    // session, in whatever database the login gave it.
    UseDatabase(database);
    return true;
}

// The order matters: the library must be loaded before its entry points are used, the handle
// registered before messages can arrive, and properties set before ct_connect. A false return may
// leave a half-open connection, which Connect then closes.
bool SybOC_Connection::Login(const char16_t* server, const char16_t* user, CString& password,
                             const char16_t* application, const char16_t* options) {
    m_cancelled.store(false, std::memory_order_release);
    m_cancel_reported.store(false, std::memory_order_release);
    m_quiet = false;
    if (!m_client.Load()) {
        AddMessage(m_client.GetLoadFailure().GetString(), nullptr, 1, 0);
        return false;
    }
    const SCtEntryPoints& api = m_client.Api();
    // FailLogin disconnects, so a second login on an open object also ends the session that was
    // there.
    if (m_connection != nullptr) {
        return FailLogin(u"Already connected to Sybase Server.");
    }
    const CString server_text(server);
    if (server_text.IsEmpty()) {
        return FailLogin(u"  Not valid arguments.");
    }
    if (api.ct_con_alloc(m_client.Context(), &m_connection) != CS_SUCCEED || m_connection == nullptr) {
        m_connection = nullptr;
        return FailLogin(u"  Login failed.");
    }
    RegisterConnection(m_connection, this);
    SybOC_Connection* self = this;
    if (api.ct_con_props(m_connection, CS_SET, CS_USERDATA, &self, sizeof self, nullptr) != CS_SUCCEED) {
        return FailLogin(u"Can not set Connection user data");
    }
    // Installed before the connect, so that messages sent during login, the password warnings
    // among them, reach this object.
    api.ct_callback(nullptr, m_connection, CS_SET, CS_CLIENTMSG_CB, reinterpret_cast<CS_VOID*>(&OnClientMessage));
    api.ct_callback(nullptr, m_connection, CS_SET, CS_SERVERMSG_CB, reinterpret_cast<CS_VOID*>(&OnServerMessage));

    // Asks whether the library takes connection settings from its external configuration file. A
    // library that cannot answer is treated as not using one.
    CS_BOOL external_config = CS_FALSE;
    if (api.ct_con_props(m_connection, CS_GET, CS_EXTERNAL_CONFIG, &external_config, CS_UNUSED, nullptr) !=
        CS_SUCCEED) {
        external_config = CS_FALSE;
    }

    if (!SetProperty(CS_USERNAME, CString(user))) {
        return FailLogin(u"  Unknown user.");
    }
    if (!SetProperty(CS_PASSWORD, password)) {
        return FailLogin(u"  Not a valid password.");
    }
    // An option takes the place of the computer's name even when its value is empty, because only
    // a missing key gives no value.
    const std::optional<CString> host = SybaseOptionValue(options, u"HOSTNAME");
    SetProperty(CS_HOSTNAME, host ? *host : CString(GetComputerName().c_str()));
    // The application name is chosen in three steps: the caller's name, unless the external
    // configuration is in use; the fixed name when it is or when the caller gave none; and an
    // APPNAME option above both.
    CString app_name = application != nullptr && external_config == CS_FALSE ? CString(application) : CString();
    if (application == nullptr || external_config != CS_FALSE) {
        app_name = u"Tarvon";
    }
    if (const std::optional<CString> app = SybaseOptionValue(options, u"APPNAME")) {
        app_name = *app;
    }
    SetProperty(CS_APPNAME, app_name);
    // With deferred I/O the calls return at once and completion is polled for. Without it they
    // would block inside the library, and a cancel could not be noticed until the server had
    // answered.
    if (!SetIntProperty(CS_NETIO, CS_DEFER_IO)) {
        return FailLogin(u"Can not set connection NETIO mode");
    }
    // Bounds the wait for a server that takes the connection and never
    // answers; a client without the property keeps its own default.
    if (loginTimeoutSeconds > 0) {
        SetIntProperty(CS_LOGIN_TIMEOUT, loginTimeoutSeconds);
    }

    m_server = server_text;
    // Setting properties may have produced messages, and an earlier login may have left a last
    // number. Both are cleared, so that what is found after the connect comes from the connect.
    messages.clear();
    m_last_server_message = 0;
    // A server given as host and port is reached at that address, with no lookup of its name in
    // the client's server list.
    const CString address = SybaseServerAddress(server_text);
    if (!address.IsEmpty()) {
        SetProperty(CS_SERVERADDR, address);
    }
    // Only the value YES, in any case, turns encryption on. The results of the two calls are not
    // looked at, so a library without these properties goes on to connect.
    const std::optional<CString> encrypt = SybaseOptionValue(options, u"ENCRYPT");
    if (encrypt && encrypt->CompareNoCase(u"YES") == 0) {
        SetIntProperty(CS_SEC_ENCRYPTION, CS_TRUE);
        SetIntProperty(CS_SEC_EXTENDED_ENCRYPTION, CS_TRUE);
    }

    std::string server_bytes = Utf8(server_text);
    const auto connect = [&] {
        return WaitForCompletion(
            api.ct_connect(m_connection, server_bytes.data(), static_cast<CS_INT>(server_bytes.size())), true);
    };
    CS_RETCODE status = connect();
    // Tried a second time only when the external configuration was on and the user did not cancel.
    // The warning is added after the second try whatever its result, so it survives the clearing
    // of the first try's messages.
    if (status != CS_SUCCEED && external_config != CS_FALSE && !m_cancelled.load(std::memory_order_acquire)) {
        // The configuration file names no section for this program: connect
        // the plain way and say so.
        messages.clear();
        SetIntProperty(CS_EXTERNAL_CONFIG, CS_FALSE);
        status = connect();
        AddMessage(u"Warning. Missing external configuration for Tarvon", nullptr, 0, 0);
    }
    if (status != CS_SUCCEED) {
        return false;
    }
    // The command structure can be allocated only on an open connection. It also marks the session
    // as ready: CheckConnected and the test for a lost link both look at it.
    if (api.ct_cmd_alloc(m_connection, &m_command) != CS_SUCCEED || m_command == nullptr) {
        m_command = nullptr;
        return false;
    }

    // The server reports the state of the password as a message of a login that succeeded, so it
    // is looked for after the connect and not in its return code.
    if (m_last_server_message == kMessagePasswordExpired || m_last_server_message == kMessagePasswordWillExpire ||
        m_last_server_message == kMessagePasswordMustChange) {
        const bool expiring = m_last_server_message == kMessagePasswordWillExpire;
        CString old_password = password;
        CString new_password;
        if (PromptPasswordChange(*this, old_password, new_password,
                                 expiring ? kPasswordExpiringFlag : kPasswordExpiredFlag)) {
            // The statement holds both passwords: it is neither kept as the
            // SQL text nor shown.
            const std::size_t before = messages.size();
            const CString statement = SybasePasswordStatement(old_password, new_password);
            // Messages are kept because they decide the outcome: the procedure may refuse the new
            // password with an error message although the statement itself was run. An error added
            // from `before` on therefore fails the login.
            bool changed = ExecuteLanguage(statement.GetString(), true) && m_status != 0;
            for (std::size_t i = before; i < messages.size(); ++i) {
                changed = changed && messages[i].error == 0;
            }
            // The results of the change have to go before ct_options can use the connection.
            DropResults();
            if (!changed) {
                return false;
            }
            password = new_password;
        } else if (!expiring) {
            // An expired password that was not changed ends the login. One that is only about to
            // expire lets it go on with the old password.
            return false;
        }
    }

    // Asks the server to send long values up to this size. CheckTruncation measures against the
    // same constant, so the two must change together. A refusal is only logged, because the
    // session can still be used.
    CS_INT text_size = kTextSize;
    const CS_RETCODE options_status =
        WaitForCompletion(api.ct_options(m_connection, CS_SET, CS_OPT_TEXTSIZE, &text_size, CS_UNUSED, nullptr), false);
    if (options_status != CS_SUCCEED) {
        KLog(kLogWarning) << u"Open Client: the text size could not be set";
    }
    return true;
}

// Runs "use" quietly, so a failure shows no message and does not end the session. Without a name,
// the session stays in the database the login chose.
void SybOC_Connection::UseDatabase(const char16_t* database) {
    if (database == nullptr || *database == u'\0') {
        return;
    }
    Execute((CString(u"use ") + database).GetString(), DBEXEC_CLOSE | DBEXEC_QUIET);
    CloseCursor();
}

// Closes the session in the reverse order of its making and may be called repeatedly: without a
// handle it returns at once, which the destructor after an explicit disconnect relies on. The
// argument is not used.
void SybOC_Connection::Disconnect(bool) {
    if (m_connection == nullptr) {
        return;
    }
    const SCtEntryPoints& api = m_client.Api();
    m_cancelled.store(false, std::memory_order_release);
    m_cancel_reported.store(false, std::memory_order_release);
    // The command structure cannot be dropped while results are pending, so they are cancelled
    // first.
    DropResults();
    SybOC_Connection* none = nullptr;
    api.ct_con_props(m_connection, CS_SET, CS_USERDATA, &none, sizeof none, nullptr);
    // Back to blocking calls, so that ct_close returns when it is done and no completion is left
    // for a handle that is about to go.
    SetIntProperty(CS_NETIO, CS_SYNC_IO);
    if (m_command != nullptr) {
        WaitForCompletion(api.ct_cmd_drop(m_command), false);
        m_command = nullptr;
    }
    // The orderly close can fail, for example on a broken link. The forced one then ends the
    // connection on the client's side without the server's answer, so that the handle can be
    // dropped.
    if (api.ct_close(m_connection, CS_UNUSED) != CS_SUCCEED) {
        api.ct_close(m_connection, CS_FORCE_CLOSE);
    }
    api.ct_con_drop(m_connection);
    // Removed only now, so that messages sent during the close still find this object. The dropped
    // handle serves merely as a key here and is not used as a connection.
    RegisterConnection(m_connection, nullptr);
    m_connection = nullptr;
    m_server.Empty();
    m_status = 0;
}

const char16_t* SybOC_Connection::Control(int, int, const char16_t*, const char16_t*, const char16_t*) {
    resultText.Empty();
    return nullptr;
}

// ---- Statements ----------------------------------------------------------------

bool SybOC_Connection::Execute(const char16_t* text, int flags) {
    CheckNotWindowThread("the CT-Lib client");
    // The project's quiet flag keeps the messages and the SQL text and asks
    // for no diagnostics: the callbacks add nothing meanwhile.
    const bool quiet = (flags & DBEXEC_QUIET) != 0;
    // Applies to the callbacks only while the statement runs and is cleared before the clean-up
    // below. The same value makes ExecuteLanguage keep the messages and sqlText of the statement
    // before.
    m_quiet = quiet;
    const bool result = ExecuteLanguage(text, quiet);
    m_quiet = false;
    // With the close flag the cursor is closed and the cancel mark cleared whether the statement
    // worked or not. Otherwise a failure drops what is left of the results, unless the caller
    // asked to keep them.
    if ((flags & DBEXEC_CLOSE) != 0) {
        CloseCursor();
    } else if (!result && (flags & DBEXEC_KEEP_ON_ERROR) == 0) {
        // The cancelled mark stays for the caller to see.
        DropResults();
    }
    return result;
}

// Does more than check: on a live session it also cancels the results of the statement before and
// sets the status to 0, so that the command is free for the next ct_command.
bool SybOC_Connection::CheckConnected() {
    if (m_connection == nullptr || m_command == nullptr) {
        AddMessage(kNotConnected, nullptr, 1, 0);
        return false;
    }
    DropResults();
    m_status = 0;
    return true;
}

// Sends one batch and moves to its first result with rows. True means that rows are waiting or
// that the batch ended without any. With `keep_messages`, sqlText stays untouched, which is how
// the password statement stays out of it.
bool SybOC_Connection::ExecuteLanguage(const char16_t* text, bool keep_messages) {
    m_rows = 0;
    returnStatus = 0;
    if (!keep_messages) {
        messages.clear();
    }
    // A cancel that came before the statement started ends it as it starts.
    if (m_cancelled.load(std::memory_order_acquire)) {
        ReportCancelled();
        return false;
    }
    if (!CheckConnected()) {
        return false;
    }
    FreeColumns();
    // A null text only clears away the earlier statement: its results are already cancelled and
    // its columns freed at this point.
    if (text == nullptr) {
        return true;
    }
    CString statement(text);
    // Carriage returns are removed before sending, and sqlText keeps the text in that same form.
    statement.Remove(u'\r');
    if (!keep_messages) {
        sqlText = statement;
    }
    const SCtEntryPoints& api = m_client.Api();
    std::string bytes = Utf8(statement);
    const CS_RETCODE commanded =
        api.ct_command(m_command, CS_LANG_CMD, bytes.data(), static_cast<CS_INT>(bytes.size()), CS_UNUSED);
    if (commanded != CS_SUCCEED) {
        AddMessage(commanded == CS_BUSY ? u"Connection is busy" : u"  dbcmd failed.", nullptr, 1, 0);
        return false;
    }
    if (WaitForCompletion(api.ct_send(m_command), true) != CS_SUCCEED) {
        // After a cancel the user has already been told; a second message would make it look like
        // a failure of the statement.
        if (!m_cancel_reported.load(std::memory_order_acquire)) {
            AddMessage(u"  dbsqlexec failed.", nullptr, 1, 0);
        }
        m_status = 0;
        return false;
    }
    // NextResult does nothing at status 0, so the status is raised first. Its return value is not
    // used, because it is false also for a batch that ended well without rows; the status tells
    // the two apart.
    m_status = CS_SUCCEED;
    NextResult();
    return m_status == CS_SUCCEED || m_status == CS_END_RESULTS;
}

// Goes on through the results until one has rows, taking in return status and row counts on the
// way. True leaves the columns bound and ready for FetchRow. False leaves the reason in m_status:
// CS_END_RESULTS when the batch is done, 0 after a failure or a cancel.
bool SybOC_Connection::NextResult() {
    if (m_status == 0) {
        return false;
    }
    const SCtEntryPoints& api = m_client.Api();
    for (;;) {
        CS_INT result_type = 0;
        m_status = WaitForCompletion(api.ct_results(m_command, &result_type), true);
        if (m_status == CS_FAIL) {
            DropResults();
            m_status = 0;
            return false;
        }
        // Mostly CS_END_RESULTS, the normal end. The code stays in m_status, where ExecuteLanguage
        // and MoreResults look for it.
        if (m_status != CS_SUCCEED) {
            return false;
        }
        switch (result_type) {
        case CS_ROW_RESULT:
        case CS_CURSOR_RESULT:
        case CS_COMPUTE_RESULT:
            if (!DescribeAndBind()) {
                DropResults();
                m_status = 0;
                return false;
            }
            return true;
        // Output parameters are read and thrown away, since the next result cannot be asked for
        // while rows of this one are unread.
        case CS_PARAM_RESULT:
            if (DescribeAndBind()) {
                DrainRows();
            }
            FreeColumns();
            break;
        case CS_STATUS_RESULT:
            ReadStatus();
            break;
        case CS_CMD_DONE: {
            // The server gives -1 for a command that has no row count, and that must not replace
            // an earlier one. Otherwise the last count wins: two updates of 3 and then 5 rows
            // leave 5. Once a procedure has returned a status other than 0, counts are no longer
            // taken.
            CS_INT count = -1;
            if (api.ct_res_info(m_command, CS_ROW_COUNT, &count, CS_UNUSED, nullptr) == CS_SUCCEED &&
                returnStatus == 0 && count != -1) {
                m_rows = count;
            }
            break;
        }
        case CS_CMD_FAIL:
            // The messages carry the failure; the next results still come.
            break;
        default:
            break;
        }
        // A cancel seen while parameters or the status were being read has set the status to 0;
        // asking for more results would go on with a statement that was given up.
        if (m_status == 0) {
            return false;
        }
    }
}

// Reads the current result to its end, each fetch overwriting the buffers. A row that fails to
// convert does not end it, since more may follow; any other code but success does, be it the end
// of the data, a failure or a cancel.
void SybOC_Connection::DrainRows() {
    const SCtEntryPoints& api = m_client.Api();
    for (;;) {
        CS_INT rows_read = 0;
        const CS_RETCODE fetched =
            WaitForCompletion(api.ct_fetch(m_command, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows_read), true);
        if (fetched != CS_SUCCEED && fetched != CS_ROW_FAIL) {
            return;
        }
    }
}

bool SybOC_Connection::ReadStatus() {
    const SCtEntryPoints& api = m_client.Api();
    // The library writes into these three locals at a fetch, so no fetch of this result may come
    // after the method returns. DrainRows reads on to the end of the result for that reason.
    CS_INT value = 0;
    CS_INT copied = 0;
    CS_SMALLINT indicator = 0;
    CS_RETCODE bound = CS_FAIL;
    if (m_client.WideNames()) {
        CS_DATAFMT_NEW format{};
        format.datatype = CS_INT_TYPE;
        format.maxlength = sizeof value;
        format.count = 1;
        bound = api.ct_bind(m_command, 1, &format, &value, &copied, &indicator);
    } else {
        CS_DATAFMT_OLD format{};
        format.datatype = CS_INT_TYPE;
        format.maxlength = sizeof value;
        format.count = 1;
        bound = api.ct_bind(m_command, 1, &format, &value, &copied, &indicator);
    }
    if (bound != CS_SUCCEED) {
        return false;
    }
    CS_INT rows_read = 0;
    // returnStatus changes only when a row really came; otherwise it keeps the 0 that
    // ExecuteLanguage gave it.
    if (WaitForCompletion(api.ct_fetch(m_command, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows_read), true) == CS_SUCCEED) {
        returnStatus = value;
    }
    DrainRows();
    return true;
}

// Cancels what the connection still has to deliver, and only then frees the columns, whose buffers
// the library may write to until then. It leaves the status to the caller, apart from a failed
// poll, which sets it to 0.
void SybOC_Connection::DropResults() {
    if (m_connection != nullptr && m_client.Api().ct_cancel != nullptr) {
        // Not cancellable: the usual reason to be here is a cancel whose mark is still set, and
        // that would break off this very wait.
        WaitForCompletion(m_client.Api().ct_cancel(m_connection, nullptr, CS_CANCEL_ALL), false);
    }
    FreeColumns();
}

void SybOC_Connection::CloseCursor() {
    CheckNotWindowThread("the CT-Lib client");
    DropResults();
    // The statement the cancel ended is closed: what runs after it runs.
    ClearCancel();
}

// Leaves the current result and goes to the next one with rows. When there is none, the connection
// is cleared, so the next statement can start.
bool SybOC_Connection::MoreResults() {
    CheckNotWindowThread("the CT-Lib client");
    if (m_status == CS_END_RESULTS) {
        return false;
    }
    // Cancels only the current result, so that rows nobody read are skipped while the later
    // results of the batch still arrive. At status 0 there is nothing to skip, and NextResult
    // returns at once.
    if (m_status != 0) {
        WaitForCompletion(m_client.Api().ct_cancel(nullptr, m_command, CS_CANCEL_CURRENT), false);
        FreeColumns();
    }
    NextResult();
    if (m_status == CS_SUCCEED) {
        return true;
    }
    DropResults();
    return false;
}

// The count that the server gave for the last command or, after a fetch into a data set, the
// number of rows stored.
int SybOC_Connection::GetRowCount() {
    return m_rows;
}

// Statements are sent as plain text and have no parameters, so the search finds nothing and
// setting one reports failure.
int SybOC_Connection::FindParameter(const char16_t*, const char16_t*) {
    return -1;
}

bool SybOC_Connection::SetParameter(const char16_t*) {
    return false;
}

// ---- Describing and binding ----------------------------------------------------

void SybOC_Connection::FreeColumns() {
    // This frees the memory the columns were bound to. The result must have been read to its end
    // or cancelled before, or the next fetch would write to freed memory.
    m_columns.clear();
    m_block_rows = 0;
    m_block_next = 0;
    m_block_failed = false;
}

// Asks the library about one column, counted from 1. The structure it filled stays in the column,
// because BindColumn hands the same one back with only the binding fields changed.
bool SybOC_Connection::DescribeColumn(SybOC_Column& column, CS_INT item) {
    const SCtEntryPoints& api = m_client.Api();
    if (m_client.WideNames()) {
        if (api.ct_describe(m_command, item, &column.wide) != CS_SUCCEED) {
            return false;
        }
        TakeFormat(column, column.wide);
    } else {
        if (api.ct_describe(m_command, item, &column.narrow) != CS_SUCCEED) {
            return false;
        }
        TakeFormat(column, column.narrow);
    }
    return true;
}

// Ties a column to the memory that ct_fetch fills: its own buffer for one row a fetch, or arrays
// of m_fetch_rows values, lengths and indicators. It may run twice for a column, when the first
// type is refused, so arrays, stride and format are all set anew.
bool SybOC_Connection::BindColumn(SybOC_Column& column, CS_INT item) {
    const SCtEntryPoints& api = m_client.Api();
    const int rows = m_fetch_rows;
    column.current = nullptr;
    void* buffer = column.Buffer();
    CS_INT* copied = &column.copied;
    CS_SMALLINT* indicator = &column.indicator;
    if (rows > 1) {
        const int fixed = FixedBindBytes(column.bind_type);
        // A column of 4-byte integers steps by 4, so 100 rows take 400 bytes; a text column steps
        // by its whole buffer, however short its values are.
        column.stride = fixed != 0 ? fixed : column.buffer_bytes;
        // The values are left uninitialised, since the fetch writes them and clearing a large
        // block would be wasted work. The lengths and indicators do start at zero.
        column.rows = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(rows) *
                                                                      static_cast<std::size_t>(column.stride));
        column.rows_copied = std::make_unique<CS_INT[]>(static_cast<std::size_t>(rows));
        column.rows_indicator = std::make_unique<CS_SMALLINT[]>(static_cast<std::size_t>(rows));
        buffer = column.rows.get();
        copied = column.rows_copied.get();
        indicator = column.rows_indicator.get();
    }
    if (m_client.WideNames()) {
        PutFormat(column, column.wide, rows);
        return api.ct_bind(m_command, item, &column.wide, buffer, copied, indicator) == CS_SUCCEED;
    }
    PutFormat(column, column.narrow, rows);
    return api.ct_bind(m_command, item, &column.narrow, buffer, copied, indicator) == CS_SUCCEED;
}

// Decides how a described column is bound, stored and named. The steps depend on each other: first
// the user type is translated, then the type name and the binding are taken from the result, and
// last the buffer is sized, because that overwrites the length which the name's suffix shows.
void SybOC_Connection::SetUpColumn(SybOC_Column& column) {
    column.format = CS_FMT_UNUSED;
    column.flags = 0;
    column.indicator = 0;
    column.kind = DSV_TEXT;
    if (m_not_ase) {
        // The client describes these types of SQL Anywhere and IQ by other
        // user types; a context older than 15.0 knows no unsigned or big
        // integers and reads them as INT.
        const bool native = m_client.ContextVersion() >= kContextVersionNativeUnsigned;
        // The user type, and with it the displayed name, is corrected in any case; the data type
        // depends on the context. A BIGINT described as 33 becomes 43 and is read as a 64-bit
        // integer, or as INT by an older context.
        const auto retype = [&](CS_INT user_type, CS_INT datatype) {
            column.usertype = user_type;
            column.datatype = native ? datatype : CS_INT_TYPE;
        };
        switch (column.usertype) {
        case kUserLongVarchar:
            column.maxlength = kTextSize;
            break;
        case kAnywhereUnsignedInt:
        case kAnywhereUnsignedIntN:
            retype(kUserUnsignedInt, CS_UINT_TYPE);
            break;
        case kAnywhereUnsignedSmallint:
            retype(kUserUnsignedSmallint, CS_USMALLINT_TYPE);
            break;
        case kAnywhereBigint:
            retype(kUserBigint, CS_BIGINT_TYPE);
            break;
        case kAnywhereUnsignedBigint:
            retype(kUserUnsignedBigint, CS_UBIGINT_TYPE);
            break;
        default:
            break;
        }
    }
    column.bind_type = column.datatype;
    column.type_name = SybaseTypeNameOfUserType(column.usertype, m_not_ase);
    // A context older than 15.0 cannot bind the types that came with it; the
    // client still converts them to text.
    const bool old_context = m_client.ContextVersion() < kContextVersionNativeUnsigned;
    const bool newer_type = column.datatype == CS_BIGINT_TYPE || column.datatype == CS_USMALLINT_TYPE ||
                            column.datatype == CS_UINT_TYPE || column.datatype == CS_UBIGINT_TYPE ||
                            column.datatype == CS_BIGDATETIME_TYPE || column.datatype == CS_BIGTIME_TYPE;
    const auto as_text = [&] {
        // Lets the client convert the value to terminated UTF-16 text, whatever its own type is.
        column.bind_type = CS_UNICHAR_TYPE;
        column.format = CS_FMT_NULLTERM;
        column.kind = DSV_TEXT;
    };
    CString suffix;
    if (old_context && newer_type) {
        as_text();
        const bool date = column.datatype == CS_BIGDATETIME_TYPE || column.datatype == CS_BIGTIME_TYPE;
        // Numbers as text are marked as such; dates converted to text are ordinary text.
        column.flags = date ? 0 : kFlagNumericText;
    } else {
        switch (column.datatype) {
        case CS_BINARY_TYPE:
            column.bind_type = CS_BINARY_TYPE;
            column.kind = DSV_BINARY;
            column.flags = kFlagBinary;
            // A row-version column is binary too, but its length says nothing to the user and is
            // left out of the type name.
            if ((column.status & CS_TIMESTAMP) == 0) {
                suffix.Format(u" (%d)", static_cast<int>(column.maxlength));
            }
            break;
        case CS_LONGBINARY_TYPE:
        case CS_IMAGE_TYPE:
        case CS_VARBINARY_TYPE:
            column.bind_type = CS_BINARY_TYPE;
            column.kind = DSV_BINARY;
            column.flags = kFlagBinary;
            break;
        // All three fit DSV_INT because the flag says that the bits are unsigned. A UINT of
        // 4000000000 is stored as -294967296 and has to be read with that flag.
        case CS_TINYINT_TYPE:
        case CS_USMALLINT_TYPE:
        case CS_UINT_TYPE:
            column.kind = DSV_INT;
            column.flags = kFlagUnsigned;
            break;
        case CS_SMALLINT_TYPE:
        case CS_INT_TYPE:
        case CS_BIT_TYPE:
            column.kind = DSV_INT;
            break;
        case CS_REAL_TYPE:
        case CS_FLOAT_TYPE:
            column.kind = DSV_DOUBLE;
            column.scale = kDecimalsDefault;
            break;
        case CS_DATETIME_TYPE:
        case CS_DATETIME4_TYPE:
        case CS_DATE_TYPE:
        case CS_TIME_TYPE:
        case CS_BIGDATETIME_TYPE:
        case CS_BIGTIME_TYPE:
            column.kind = DSV_DATETIME;
            break;
        case CS_MONEY_TYPE:
        case CS_MONEY4_TYPE:
            // SMALLMONEY is widened to MONEY by the client, so that the code reading the values
            // knows one layout only. The exact amount is shown as text with four decimals rather
            // than as a double.
            column.bind_type = CS_MONEY_TYPE;
            column.kind = DSV_TEXT;
            column.scale = 4;
            column.flags = kFlagNumericText;
            break;
        case CS_NUMERIC_TYPE:
        case CS_DECIMAL_TYPE:
            as_text();
            column.flags = kFlagNumericText;
            suffix.Format(u" (%d, %d)", static_cast<int>(column.precision), static_cast<int>(column.scale));
            break;
        case CS_UNICHAR_TYPE:
            as_text();
            // The described length is in bytes and a UNICHAR character takes two, so 40 bytes show
            // as " (20)".
            suffix.Format(u" (%d)", static_cast<int>(column.maxlength / 2));
            break;
        case CS_BIGINT_TYPE:
            column.kind = DSV_INT64;
            break;
        case CS_UBIGINT_TYPE:
            column.kind = DSV_INT64;
            column.flags = kFlagUnsigned;
            break;
        case CS_CHAR_TYPE:
        case CS_LONGCHAR_TYPE:
            as_text();
            suffix.Format(u" (%d)", static_cast<int>(column.maxlength));
            // Both kinds arrive with the same data type, and only the user type tells a VARCHAR
            // from a CHAR, which the server pads with spaces. The mark keeps FetchRow from
            // trimming the former.
            if (column.usertype == kUserVarchar || column.usertype == kUserUnivarchar) {
                column.flags = kFlagVarText;
            }
            break;
        default: // TEXT, VARCHAR, UNITEXT, XML and what else the server sends
            as_text();
            break;
        }
    }
    column.type_name += suffix;

    // Each UTF-8 byte of a value gives at most one UTF-16 unit, so twice the
    // described length and a terminator hold the whole value; a longer one
    // is reported at the fetch, never cut silently.
    if (column.maxlength < 2048) {
        // The longest value on this path is 2047 characters, which needs 2047 * 2 + 2 = 4096
        // bytes, so the inline buffer must not be smaller. Fixed-length values use it as well.
        column.maxlength = SybOC_Column::kInlineBytes;
        column.buffer_bytes = SybOC_Column::kInlineBytes;
    } else {
        // A described length of 5000 gives 10002 bytes, while huge ones are held at
        // kMaxValueChars, which also keeps the product small. A value that does not fit shows in
        // the indicator, and CheckTruncation reports it.
        const int chars = std::min<CS_INT>(column.maxlength, SybOC_Column::kMaxValueChars);
        column.buffer_bytes = chars * 2 + 2;
        column.heap = std::make_unique<unsigned char[]>(static_cast<std::size_t>(column.buffer_bytes));
        column.maxlength = column.buffer_bytes;
    }
}

// Prepares a result for fetching in three passes: describe the columns, choose their types and
// buffers, then bind. The number of rows a fetch brings depends on the width of the whole row, so
// it is known only after the second pass. On false the caller frees what is left.
bool SybOC_Connection::DescribeAndBind() {
    FreeColumns();
    const SCtEntryPoints& api = m_client.Api();
    CS_INT count = 0;
    if (api.ct_res_info(m_command, CS_NUMDATA, &count, CS_UNUSED, nullptr) != CS_SUCCEED) {
        return false;
    }
    for (CS_INT item = 1; item <= count; ++item) {
        // Allocated one by one, so a column keeps its address while the vector grows; the library
        // is given pointers into it.
        auto column = std::make_unique<SybOC_Column>();
        if (!DescribeColumn(*column, item)) {
            FreeColumns();
            return false;
        }
        m_columns.push_back(std::move(column));
    }
    // As many rows a fetch call as fit the bytes allowed; a column too wide
    // for two rows is fetched a row at a time, into its own buffer.
    std::size_t row_bytes = 0;
    for (auto& column : m_columns) {
        SetUpColumn(*column);
        const int fixed = FixedBindBytes(column->bind_type);
        row_bytes += static_cast<std::size_t>(fixed != 0 ? fixed : column->buffer_bytes);
    }
    // At least 1 row and at most kFetchRows; the inner maximum avoids a division by zero for a
    // result without columns. The number has to be the same for the columns of one result, so a
    // column that is bound again as text below keeps it, although its values then take more room.
    m_fetch_rows = static_cast<int>(std::clamp<std::size_t>(kFetchBytes / std::max<std::size_t>(row_bytes, 1), 1,
                                                            static_cast<std::size_t>(kFetchRows)));
    for (CS_INT item = 1; item <= count; ++item) {
        SybOC_Column& column = *m_columns[static_cast<std::size_t>(item - 1)];
        const std::size_t messages_before = messages.size();
        if (BindColumn(column, item)) {
            continue;
        }
        // It was already to be converted to text, so there is no simpler form left to try.
        if (column.IsText()) {
            return false;
        }
        // A type the client will not bind as it is (a context of an older
        // version knows no unsigned or big integers) still converts to
        // text; its refusal is then no error of the result.
        const bool number = column.kind == DSV_INT || column.kind == DSV_INT64 || column.kind == DSV_DOUBLE;
        column.bind_type = CS_UNICHAR_TYPE;
        column.format = CS_FMT_NULLTERM;
        column.kind = DSV_TEXT;
        // Decided from the kind the column had before it became text: a refused number stays
        // marked as a number, a date or binary value does not.
        column.flags = number ? kFlagNumericText : 0;
        if (!BindColumn(column, item)) {
            return false;
        }
        // Takes out the messages the refusal added, now that the second try has worked. When that
        // fails too, they stay and explain why.
        messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(messages_before), messages.end());
    }
    return true;
}

// ---- Rows ----------------------------------------------------------------------

void SybOC_Connection::CheckTruncation(SybOC_Column& column) {
    // The indicator above 0 says the value did not fit the buffer; a long
    // value that reaches the session's text size may have been cut by the
    // server.
    bool cut = column.indicator > 0;
    if (!cut && !column.IsNull() &&
        (column.datatype == CS_TEXT_TYPE || column.datatype == CS_IMAGE_TYPE || column.datatype == CS_UNITEXT_TYPE ||
         column.datatype == CS_XML_TYPE || column.usertype == kUserLongVarchar)) {
        std::size_t bytes = static_cast<std::size_t>(std::max(column.copied, 0));
        // The limit counts the server's bytes, while the value lies here in UTF-16, so it is
        // encoded again to compare like with like.
        if (column.IsText()) {
            bytes =
                Utf16ToUtf8(std::u16string_view(column.Text(), static_cast<std::size_t>(column.TextUnits()))).size();
        }
        // A cut inside a UTF-8 character can lose up to three more bytes, so a value that close to
        // the limit counts as cut. With a limit of 1000, 997 bytes would be reported and 996 would
        // not.
        cut = bytes + 3 >= static_cast<std::size_t>(kTextSize);
    }
    if (!cut || column.truncation_reported) {
        return;
    }
    // One message a column is enough; a new result makes new column objects and so starts afresh.
    column.truncation_reported = true;
    CString message;
    message.Format(u"The values of column %s may be longer than %d bytes and were cut", column.name.GetString(),
                   static_cast<int>(kTextSize));
    AddMessage(message.GetString(), u"", 1, 0);
}

void SybOC_Connection::ReportRowFailed() {
    // A value of the row could not be converted or did not fit: the client
    // said which; the row is not shown as if it were whole.
    AddMessage(u"A row could not be read whole; the rows after it were not read.", u"", 1, 0);
    // Status 0 makes Fetch return false, and dropping the results also empties the column list. A
    // caller must not use a column after this.
    m_status = 0;
    DropResults();
}

// Moves to the next row, from the block already fetched if there is one left, otherwise from the
// library. In array mode the columns are only pointed at their place in the block; nothing is
// copied.
bool SybOC_Connection::FetchOne() {
    if (m_block_next < m_block_rows) {
        for (auto& column : m_columns) {
            column->SelectRow(m_block_next);
        }
        ++m_block_next;
        return true;
    }
    // Comes into play only after the whole rows of the block have been handed out, so the failure
    // is reported in its place among the rows.
    if (m_block_failed) {
        ReportRowFailed();
        return false;
    }
    CS_INT rows_read = 0;
    m_status = WaitForCompletion(m_client.Api().ct_fetch(m_command, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows_read), true);
    // The count includes the row that failed. If 5 are reported, the first 4 are handed out and
    // the failure follows; if 1, nothing is whole and it is reported at once.
    if (m_status == CS_ROW_FAIL && m_fetch_rows > 1 && rows_read > 1) {
        // The rows read before the one that failed are whole.
        m_status = CS_SUCCEED;
        m_block_failed = true;
        --rows_read;
    } else if (m_status == CS_ROW_FAIL) {
        ReportRowFailed();
        return false;
    }
    // At the end of the rows the status becomes CS_END_DATA. That is not 0, so the fetch methods
    // report success and MoreResults can go on to the next result.
    if (m_status != CS_SUCCEED) {
        return false;
    }
    if (m_fetch_rows > 1) {
        m_block_rows = std::clamp<CS_INT>(rows_read, 1, m_fetch_rows);
        m_block_next = 0;
        // Goes one level deep only: the block now holds at least one row, so the second call
        // returns from its first branch.
        return FetchOne();
    }
    return true;
}

// Delivers one row, ready for StoreValue or the getters. It answers false at the end of the rows,
// on a failure and on a cancel; m_status tells the first from the others.
bool SybOC_Connection::FetchRow(bool trim) {
    if (m_status != CS_SUCCEED) {
        return false;
    }
    // Rows of a block are handed out without a library call, so WaitForCompletion would not see a
    // cancel until the block was used up.
    if (m_cancelled.load(std::memory_order_acquire)) {
        DropResults();
        m_status = 0;
        ReportCancelled();
        return false;
    }
    if (!FetchOne()) {
        return false;
    }
    for (auto& column : m_columns) {
        // Must come before the trimming, which lowers the length that this check measures.
        CheckTruncation(*column);
        if (trim && column->kind == DSV_TEXT && column->IsText() && !column->IsNull() &&
            (column->flags & kFlagVarText) == 0) {
            column->TrimText();
        }
    }
    return true;
}

// A row-version column gets its fixed set instead of its other flags. The unsigned mark follows
// the described type and not the bound one, so an unsigned column read as text still carries it.
std::int32_t SybOC_Connection::ColumnFlags(const SybOC_Column& column) const {
    if ((column.status & CS_TIMESTAMP) != 0) {
        return kRowVersionFlags;
    }
    std::int32_t flags = column.flags;
    if ((column.status & CS_IDENTITY) != 0) {
        flags |= kColumnAutoIncrement;
    }
    if (column.datatype == CS_TINYINT_TYPE || column.datatype == CS_USMALLINT_TYPE || column.datatype == CS_UINT_TYPE ||
        column.datatype == CS_UBIGINT_TYPE) {
        flags |= kColumnUnsigned;
    }
    return flags;
}

// Counts from 0 and does not check the index; its callers do. A column without a name, such as an
// unnamed expression, gets a fixed label.
CString SybOC_Connection::ColumnLabel(int index) const {
    const SybOC_Column& column = *m_columns[static_cast<std::size_t>(index)];
    return column.name.IsEmpty() ? CString(u"No Column Name") : column.name;
}

// Fills a date from the bound bytes. The two classic types are computed here; the others are taken
// apart by the library. False means that the library refused the value. The bytes are copied into
// a structure first, since the buffer is plain memory without the structure's type.
bool SybOC_Connection::CrackDate(SybOC_Column& column, SDateTime& value) {
    if (column.datatype == CS_DATETIME_TYPE) {
        CS_DATETIME stored{};
        std::memcpy(&stored, column.Buffer(), sizeof stored);
        value = SybaseDateTimeOf(stored);
        return true;
    }
    if (column.datatype == CS_DATETIME4_TYPE) {
        CS_DATETIME4 stored{};
        std::memcpy(&stored, column.Buffer(), sizeof stored);
        value = SybaseDateTime4Of(stored);
        return true;
    }
    CS_DATEREC record{};
    if (m_client.Api().cs_dt_crack(m_client.Context(), column.datatype, column.Buffer(), &record) != CS_SUCCEED) {
        return false;
    }
    unsigned microsecond = static_cast<unsigned>(std::max(record.datemsecond, 0)) * 1000U;
    if ((column.datatype == CS_BIGDATETIME_TYPE || column.datatype == CS_BIGTIME_TYPE) && record.datesecprec > 0) {
        // The fraction in the precision the library gives, as microseconds.
        long long fraction = std::max(record.datesecfrac, 0);
        // Brings the fraction to six digits: 250 with precision 3 becomes 250000, and a precision
        // of 9 loses its last three digits. This takes the place of the milliseconds, which are
        // too coarse for these types.
        for (int digits = record.datesecprec; digits < 6; ++digits) {
            fraction *= 10;
        }
        for (int digits = record.datesecprec; digits > 6; --digits) {
            fraction /= 10;
        }
        microsecond = static_cast<unsigned>(fraction);
    }
    value.Clear();
    // A pure time has no date part, so the cleared one is kept. The library counts months from 0,
    // hence the added 1.
    if (column.datatype != CS_TIME_TYPE && column.datatype != CS_BIGTIME_TYPE) {
        value.SetDate(static_cast<unsigned>(record.dateyear), static_cast<unsigned>(record.datemonth + 1),
                      static_cast<unsigned>(record.datedmonth));
    }
    value.SetTime(static_cast<unsigned>(record.datehour), static_cast<unsigned>(record.dateminute),
                  static_cast<unsigned>(record.datesecond), microsecond);
    return true;
}

// Copies one value of the current row into the data set. A NULL returns at once and leaves the
// cell as AddRow made it.
void SybOC_Connection::StoreValue(SybOC_Column& column, SDBDataSet& data_set, int row, int index) {
    if (column.IsNull()) {
        return;
    }
    const unsigned char* buffer = column.Buffer();
    // Goes by the bound type, because that is what the buffer holds; a number converted to text
    // has to be read as text although its data type says otherwise.
    switch (column.bind_type) {
    case CS_UNICHAR_TYPE: {
        // An empty value is a text, not NULL: the count form would store
        // none for it.
        const int units = column.TextUnits();
        if (units == 0) {
            data_set.SetText(row, index, u"");
        } else {
            data_set.SetTextN(row, index, column.Text(), units);
        }
        return;
    }
    case CS_BINARY_TYPE:
        data_set.InitBinary(row, index);
        data_set.AppendBinary(row, index, buffer, std::clamp(column.copied, 0, column.buffer_bytes));
        return;
    case CS_TINYINT_TYPE:
    case CS_BIT_TYPE:
        data_set.SetInt(row, index, buffer[0]);
        return;
    case CS_SMALLINT_TYPE: {
        std::int16_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        data_set.SetInt(row, index, value);
        return;
    }
    case CS_USMALLINT_TYPE: {
        std::uint16_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        data_set.SetInt(row, index, value);
        return;
    }
    case CS_INT_TYPE:
    case CS_UINT_TYPE: {
        std::int32_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        data_set.SetInt(row, index, value);
        return;
    }
    case CS_REAL_TYPE: {
        float value = 0;
        std::memcpy(&value, buffer, sizeof value);
        data_set.SetDouble(row, index, value);
        return;
    }
    case CS_FLOAT_TYPE: {
        double value = 0;
        std::memcpy(&value, buffer, sizeof value);
        data_set.SetDouble(row, index, value);
        return;
    }
    case CS_BIGINT_TYPE:
    case CS_UBIGINT_TYPE: {
        std::int64_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        data_set.SetInt64(row, index, value);
        return;
    }
    case CS_MONEY_TYPE: {
        CS_MONEY money{};
        std::memcpy(&money, buffer, sizeof money);
        char16_t text[kSybaseMoneyTextUnits];
        const int length = SybaseMoneyDigits(SybaseMoneyAmount(money), text);
        data_set.SetTextN(row, index, text, length);
        return;
    }
    default:
        break;
    }
    // The date types have no case above and arrive here. A value that cannot be taken apart leaves
    // its cell unset.
    if (column.kind == DSV_DATETIME) {
        SDateTime value;
        if (CrackDate(column, value)) {
            data_set.SetDateTime(row, index, value);
        }
    }
}

// Fills the data set with columns first and then rows. The columns must be copied before fetching,
// since a failed or cancelled row empties m_columns. The result is true when the rows ended
// normally or the limit was reached.
bool SybOC_Connection::FetchIntoDataSet(SDBDataSet& data_set, int row_limit, int flags) {
    data_set.Clear();
    data_set.SetSqlText(sqlText.GetString());
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        SybOC_Column& column = *m_columns[i];
        const int index =
            data_set.AddColumn(static_cast<DSV_TYPE>(column.kind), ColumnLabel(static_cast<int>(i)).GetString());
        data_set.SetColumnDecimals(index, column.scale);
        data_set.AddColumnFlags(index, ColumnFlags(column));
        data_set.SetColumnTypeName(index, column.type_name.GetString());
    }
    const int limit = row_limit < 1 ? kUnlimitedRows : row_limit;
    int count = 0;
    // The limit is tested before the fetch, so no row is read and then lost; with the cursor kept,
    // the next call goes on with the row that follows.
    while (count < limit && FetchRow(true)) {
        const int row = data_set.AddRow();
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            StoreValue(*m_columns[i], data_set, row, static_cast<int>(i));
        }
        ++count;
    }
    // After a failed row the columns are gone, and the count from before stays. A statement that
    // gave no columns keeps the count of affected rows that the server reported.
    if (!m_columns.empty()) {
        m_rows = count;
    }
    // The limit was reached before the end was seen, which also happens when the result has
    // exactly that many rows. The rest is cancelled, later results of the batch included, and the
    // status is set so that MoreResults answers false.
    if (count == limit && m_status == CS_SUCCEED && (flags & DBFETCH_KEEP_CURSOR) == 0) {
        DropResults();
        m_status = CS_END_RESULTS;
        m_rows = limit;
    }
    return m_status != 0;
}

// Joins the text columns of the rows into a single cell, in row and column order and with nothing
// in between. Numbers, dates and binary columns are skipped, as are NULLs. Money counts as text
// here.
bool SybOC_Connection::FetchAsText(SDBDataSet& data_set) {
    data_set.Clear();
    data_set.SetSqlText(sqlText.GetString());
    if (m_columns.empty()) {
        return m_status != 0;
    }
    data_set.AddColumn(DSV_TEXT, u"Text");
    data_set.AddRow();
    data_set.InitBinary(0, 0);
    // Untrimmed, because a long text stored in pieces may have a space at the end of one: "CREATE
    // " and "VIEW v" must give "CREATE VIEW v".
    while (FetchRow(false)) {
        for (auto& column : m_columns) {
            if (column->kind != DSV_TEXT || column->IsNull()) {
                continue;
            }
            if (column->IsText()) {
                data_set.AppendText(column->Text(), column->TextUnits());
            } else if (column->bind_type == CS_MONEY_TYPE) {
                CS_MONEY money{};
                std::memcpy(&money, column->Buffer(), sizeof money);
                char16_t text[kSybaseMoneyTextUnits];
                data_set.AppendText(text, SybaseMoneyDigits(SybaseMoneyAmount(money), text));
            }
        }
    }
    return m_status != 0;
}

// In text mode the row limit has no effect, and the result is read to its end.
bool SybOC_Connection::Fetch(SDBDataSet& data_set, int row_limit, int flags) {
    CheckNotWindowThread("the CT-Lib client");
    return (flags & DBFETCH_TEXT) != 0 ? FetchAsText(data_set) : FetchIntoDataSet(data_set, row_limit, flags);
}

// ---- Getters -------------------------------------------------------------------

int SybOC_Connection::GetColumnCount() {
    return static_cast<int>(m_columns.size());
}

// Counts from 0, unlike the value getters, which count from 1. A wrong index throws without adding
// a message.
CString SybOC_Connection::GetColumnName(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_columns.size()) {
        throw DBException();
    }
    resultText = ColumnLabel(index);
    return resultText;
}

// The common entry of the getters: takes an index from 1 and throws after adding a message when it
// is out of range. After the results are dropped there are no columns, so any index throws.
SybOC_Column& SybOC_Connection::ColumnAt(int column) {
    if (column < 1 || static_cast<std::size_t>(column) > m_columns.size()) {
        AddMessage(u"Invalid column index", u"", 1, 0);
        throw DBException();
    }
    return *m_columns[static_cast<std::size_t>(column - 1)];
}

// Does not return. Getters end on it without a return value, so it must go on throwing.
void SybOC_Connection::Fail(const char16_t* text, const SybOC_Column& column) {
    AddMessage((CString(text) + column.name).GetString(), u"", 1, 0);
    throw DBException();
}

// An index out of range counts as NULL instead of throwing, unlike in the getters.
bool SybOC_Connection::IsNull(int column) {
    if (column < 1 || static_cast<std::size_t>(column) > m_columns.size()) {
        return true;
    }
    return m_columns[static_cast<std::size_t>(column - 1)]->IsNull();
}

// Reads integer columns only; text, money, floating and date columns add a message and throw, and
// so does a NULL.
std::int32_t SybOC_Connection::GetAsInt(int index) {
    SybOC_Column& column = ColumnAt(index);
    if (column.IsNull()) {
        Fail(u"  NULL Value. Column: ", column);
    }
    const unsigned char* buffer = column.Buffer();
    switch (column.bind_type) {
    case CS_TINYINT_TYPE:
    case CS_BIT_TYPE:
        return buffer[0];
    case CS_SMALLINT_TYPE: {
        std::int16_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    case CS_USMALLINT_TYPE: {
        std::uint16_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    // Copies the first four bytes, so an unsigned 4000000000 comes back as -294967296. GetAsDouble
    // keeps such a value as it is.
    case CS_INT_TYPE:
    case CS_UINT_TYPE:
    case CS_BIGINT_TYPE:
    case CS_UBIGINT_TYPE: {
        // The 64-bit types give their low half.
        std::int32_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    default:
        Fail(u"Invalid value data type in GetAsInt(). Column name:", column);
    }
}

// No column type is supported here, so it throws for any index, without a message. Big integers
// are read with GetAsDouble, exact up to 2 to the power of 53.
std::int64_t SybOC_Connection::GetAsInt64(int) {
    throw DBException();
}

// Accepts more types than GetAsInt: text, money and dates as well as numbers. Binary columns and
// NULLs add a message and throw.
double SybOC_Connection::GetAsDouble(int index) {
    SybOC_Column& column = ColumnAt(index);
    if (column.IsNull()) {
        Fail(u"  NULL Value. Column: ", column);
    }
    const unsigned char* buffer = column.Buffer();
    switch (column.bind_type) {
    case CS_UNICHAR_TYPE: {
        // The number at the start of the text, 0 when none.
        const std::string text = Utf16ToUtf8(std::u16string_view(column.Text(), column.TextUnits()));
        // from_chars takes neither leading blanks nor a plus sign, so both are skipped by hand. It
        // uses a point whatever the locale is, stops at the first character that does not fit and
        // leaves the 0 when nothing does: " +12.50abc" gives 12.5.
        std::size_t start = 0;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
            ++start;
        }
        if (start < text.size() && text[start] == '+') {
            ++start;
        }
        double value = 0;
        std::from_chars(text.data() + start, text.data() + text.size(), value);
        return value;
    }
    case CS_TINYINT_TYPE:
    case CS_BIT_TYPE:
        return buffer[0];
    case CS_SMALLINT_TYPE: {
        std::int16_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    case CS_USMALLINT_TYPE: {
        std::uint16_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    case CS_INT_TYPE: {
        std::int32_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    case CS_UINT_TYPE: {
        std::uint32_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    case CS_REAL_TYPE: {
        float value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    case CS_FLOAT_TYPE: {
        double value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    case CS_BIGINT_TYPE: {
        std::int64_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return static_cast<double>(value);
    }
    case CS_UBIGINT_TYPE: {
        std::uint64_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return static_cast<double>(value);
    }
    case CS_MONEY_TYPE: {
        CS_MONEY money{};
        std::memcpy(&money, buffer, sizeof money);
        return static_cast<double>(SybaseMoneyAmount(money)) / 10000.0;
    }
    default:
        break;
    }
    if (column.kind == DSV_DATETIME) {
        SDateTime value;
        if (CrackDate(column, value)) {
            return value.ToOleDate();
        }
    }
    Fail(u"GetAsDouble(). Type mismatch. Column: ", column);
}

// Gives text and money columns as strings, with an empty string for NULL. Other types are not
// converted: the call fails, and that also closes the cursor.
CString SybOC_Connection::GetAsString(int index) {
    SybOC_Column& column = ColumnAt(index);
    if (column.IsText() || column.bind_type == CS_MONEY_TYPE) {
        if (column.IsNull()) {
            return CString();
        }
        if (column.bind_type == CS_MONEY_TYPE) {
            CS_MONEY money{};
            std::memcpy(&money, column.Buffer(), sizeof money);
            return SybaseMoneyText(SybaseMoneyAmount(money));
        }
        return CString(column.Text(), column.TextUnits());
    }
    // The message has to be built before the cursor is closed, because CloseCursor frees the
    // columns and `column` then refers to nothing.
    AddMessage((CString(u"  Type mismatch in Bind or Get. Column: ") + column.name).GetString(), u"", 1, 0);
    CloseCursor();
    throw DBException();
}
