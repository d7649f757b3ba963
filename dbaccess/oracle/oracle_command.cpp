/*
 * Connects to Oracle, runs statements and reports on them through the client library's entry
 * points. Connect builds handles and session step by step, and a failure on the way goes through
 * FailConnect to Disconnect, which copes with a half-built connection. Execute prepares, binds,
 * runs and describes on one shared statement handle; after a failure the same handle serves a
 * follow-up query for compilation errors or the parse position. CollectErrors turns diagnostics
 * into messages and returns the codes that steer these paths. Cancel may run beside the working
 * thread, so it shares an atomic service pointer and a mutex with Disconnect.
 */
#include "dbaccess/oracle/oracle_command.h"

#include <cstring>

#include "dbaccess/data_set.h"
#include "dbaccess/db_backends.h"
#include "dbaccess/oracle/oracle_env.h"
#include "dbaccess/password_change_prompt.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "platform/core/user_prompt.h"
#include "platform/core/window_thread.h"

using namespace oci;

namespace {

// Attributes.
constexpr ub4 kAttrServer = 6;
constexpr ub4 kAttrSession = 7;
constexpr ub4 kAttrRowCount = 9;
constexpr ub4 kAttrPrefetchRows = 11;
constexpr ub4 kAttrUsername = 22;
constexpr ub4 kAttrPassword = 23;
constexpr ub4 kAttrStmtType = 24;

// Credentials and session modes.
constexpr ub4 kCredRdbms = 1;
constexpr ub4 kCredExt = 2;
constexpr ub4 kModeSysDba = 2;
constexpr ub4 kModeSysOper = 4;
constexpr ub4 kAuth = 8;

// Statement execution.
constexpr ub4 kNativeSyntax = 1;
constexpr ub4 kDescribeOnly = 0x10;
constexpr ub4 kCommitOnSuccess = 0x20;
constexpr ub4 kErrorRecords = 2;
constexpr ub2 kStmtSelect = 1;

// Diagnostics that steer the flow.
constexpr int kCodeCompilationError = 24344;
// With this code the server refused the session, so Connect gives up when the user declines a new
// password; after the two codes below it goes on.
constexpr int kCodePasswordExpired = 28001;
constexpr int kCodePasswordWillExpire = 28002;
constexpr int kCodeGracePeriod = 28011;

// A size in bytes, as the client counts it: 1024 bytes hold 512 UTF-16 units, the last of them
// kept for the terminator.
constexpr ub4 kErrorBufferBytes = 1024;
constexpr int kDbmsOutputBytes = 8192;
constexpr ub2 kDurationSession = 10;

// Hands UTF-16 text over unconverted under the client's byte type. A length passed beside it must
// therefore be in bytes, which is what Bytes gives.
const OraText* Ora(const char16_t* text) {
    return reinterpret_cast<const OraText*>(text);
}

// The length leaves out the terminator: "SYS" gives 6. A bind as SQLT_STR needs the terminator too
// and has to add it itself.
ub4 Bytes(const CString& text) {
    return static_cast<ub4>(text.GetLength()) * 2;
}

// Reads the head of a CREATE or ALTER statement for the object it compiles:
// the words before the kind ("OR REPLACE", "EDITIONABLE", "AND COMPILE",
// "FORCE" ...), the kind with its second word ("PACKAGE BODY", "JAVA
// SOURCE NAMED"), and the name, as the dictionary holds it: a quoted part
// exactly, an unquoted one in capitals.
class KCompiledNameReader {
public:
    // Keeps a reference, not a copy, so the text must outlive the reader.
    explicit KCompiledNameReader(const CString& text) : m_text(text) {
    }

    // False when the statement compiles no named object ("BEGIN ...").
    bool Read(CString& owner, CString& name) {
        // "CREATE OR REPLACE PACKAGE BODY hr.pay" passes OR and REPLACE, takes PACKAGE as the kind
        // and BODY as its second word, then yields owner HR and name PAY. "ALTER PACKAGE pay
        // COMPILE" yields PAY and leaves the owner as it came in.
        const CString verb = Word();
        if (verb != u"CREATE" && verb != u"ALTER") {
            return false;
        }
        CString kind = Word();
        if (kind == u"OR") {
            // The word after OR is dropped unchecked; the one after that is the first candidate
            // for the kind.
            Word();
            kind = Word();
        }
        // An empty word is no modifier, so the loop also ends at the end of the text or at a
        // character no word can start with.
        while (IsModifier(kind)) {
            kind = Word();
        }
        if (kind.IsEmpty()) {
            return false;
        }
        // The word after the kind may already be the name, as in "PACKAGE pay". The position is
        // kept so that such a word can be put back and read again by NamePart, which also
        // understands quotes.
        const int mark = m_at;
        const CString second = Word();
        // After JAVA the second word is consumed whatever it is, while the other kinds need an
        // exact pair.
        const bool two_words = ((kind == u"PACKAGE" || kind == u"TYPE") && second == u"BODY") ||
                               (kind == u"MATERIALIZED" && second == u"VIEW") || kind == u"JAVA";
        if (!two_words) {
            m_at = mark;
        }
        if (kind == u"JAVA") {
            // JAVA SOURCE, CLASS or RESOURCE NAMED name
            const int named = m_at;
            if (Word() != u"NAMED") {
                m_at = named;
            }
        }
        // The three tests stop at the first mismatch but may have consumed a word or two by then.
        // Going back to the guard gives those words to the name.
        const int guard = m_at;
        const bool if_not_exists = Word() == u"IF" && Word() == u"NOT" && Word() == u"EXISTS";
        if (!if_not_exists) {
            m_at = guard;
        }
        // Whether the first part is the owner or the name is known only once a dot follows, so it
        // goes into the name and is moved over later.
        if (!NamePart(name)) {
            return false;
        }
        // Blanks and comments may stand before the dot, and NamePart skips those after it.
        SkipSpace();
        if (m_at < m_text.GetLength() && m_text[m_at] == u'.') {
            ++m_at;
            owner = name;
            // On a false return here the owner is already filled in and the name may not be; the
            // caller has to discard both.
            return NamePart(name);
        }
        return true;
    }

private:
    static bool IsModifier(const CString& word) {
        // AND is in the list because the Java form reads "CREATE AND COMPILE JAVA SOURCE": both
        // words are passed over before the kind.
        for (const char16_t* modifier : {u"EDITIONABLE", u"NONEDITIONABLE", u"EDITIONING", u"FORCE", u"NOFORCE", u"NO",
                                         u"AND", u"RESOLVE", u"COMPILE", u"SHARED"}) {
            if (word == modifier) {
                return true;
            }
        }
        return false;
    }
    static bool IsNameChar(char16_t ch) {
        return IsAlphaNumericChar(ch) || ch == u'_' || ch == u'$' || ch == u'#';
    }
    // Passes over blanks, line ends and comments.
    void SkipSpace() {
        const int length = m_text.GetLength();
        while (m_at < length) {
            const char16_t ch = m_text[m_at];
            if (IsWhiteSpace(ch)) {
                ++m_at;
            } else if (ch == u'-' && m_at + 1 < length && m_text[m_at + 1] == u'-') {
                // Stops on the line feed itself, which the outer loop then passes as white space.
                while (m_at < length && m_text[m_at] != u'\n') {
                    ++m_at;
                }
            } else if (ch == u'/' && m_at + 1 < length && m_text[m_at + 1] == u'*') {
                const int close = m_text.Find(u"*/", m_at + 2);
                m_at = close < 0 ? length : close + 2;
            } else {
                return;
            }
        }
    }
    // The next unquoted word in capitals; empty at anything else.
    CString Word() {
        // Even when no word follows, the position has moved past the blanks and comments; a caller
        // that needs the old place must save it first.
        SkipSpace();
        const int start = m_at;
        while (m_at < m_text.GetLength() && IsNameChar(m_text[m_at])) {
            ++m_at;
        }
        CString word = m_text.Mid(start, m_at - start);
        word.MakeUpper();
        return word;
    }
    // One part of a name: quoted (a doubled quote standing for one) or a word.
    bool NamePart(CString& part) {
        SkipSpace();
        // Without an opening quote the part is a plain word and comes back in capitals; quoted
        // text below is copied character by character and keeps its case.
        if (m_at >= m_text.GetLength() || m_text[m_at] != u'"') {
            part = Word();
            return !part.IsEmpty();
        }
        part.Empty();
        for (++m_at; m_at < m_text.GetLength(); ++m_at) {
            if (m_text[m_at] != u'"') {
                part += m_text[m_at];
                continue;
            }
            // "a""b" in quotes gives a"b: the first quote of the pair is looked at together with
            // its neighbour, one quote is added and both are passed.
            if (m_at + 1 < m_text.GetLength() && m_text[m_at + 1] == u'"') {
                part += u'"';
                ++m_at;
                continue;
            }
            // Steps past the closing quote so that the caller's test for a dot sees the next
            // character. An empty pair of quotes is no name.
            ++m_at;
            return !part.IsEmpty();
        }
        // The text ended before the closing quote, so what was gathered so far does not count as a
        // name.
        return false;
    }

    const CString& m_text;
    int m_at = 0;
};

// The diagnostics after which every statement of the session would fail the
// same way: the connection broke, the session was ended or killed.
bool IsSessionGone(int code) {
    switch (code) {
    case 28:   // your session has been killed
    case 1012: // not logged on
    case 1092: // instance terminated
    case 2396: // exceeded maximum idle time
    case 3113: // end-of-file on communication channel
    case 3114: // not connected
    case 3135: // connection lost contact
        return true;
    default:
        return false;
    }
}

// The number after the first "line " of a diagnostic line; 0 when none.
int LineNumberOf(const CString& line) {
    const int found = line.Find(u"line ");
    if (found < 0) {
        return 0;
    }
    int number = 0;
    bool digits = false;
    for (int i = found + 5; i < line.GetLength() && line[i] >= u'0' && line[i] <= u'9'; ++i) {
        number = number * 10 + (line[i] - u'0');
        digits = true;
        // Bounds the number before the next multiplication: from at most 100000000 one more digit
        // gives at most 1000000009, which still fits an int.
        if (number > 100000000) {
            break;
        }
    }
    return digits ? number : 0;
}

} // namespace

// Builds a full descriptor from "host:port,service", with ':' and ',' interchangeable:
// "db1:1521,orcl" becomes HOST=db1, PORT=1521 and SERVICE_NAME=orcl. Other forms, such as an alias
// without a separator, go back unchanged for the client to resolve.
CString MakeOracleConnectText(const CString& server) {
    // A descriptor may hold ':' itself (an IPv6 host): it goes as it is.
    CString trimmed = server;
    trimmed.TrimLeft();
    if (!trimmed.IsEmpty() && trimmed[0] == u'(') {
        return server;
    }
    // The earlier of the two separators decides; with neither present the value stays negative and
    // the text is returned as it is.
    int separator = server.Find(u':');
    const int comma = server.Find(u',');
    if (separator < 0 || (comma >= 0 && comma < separator)) {
        separator = comma;
    }
    // Zero means that nothing stands before the separator. A slash behind it marks the
    // "host:1521/service" form, which the client reads on its own and which must not be split.
    if (separator <= 0 || server.Find(u'/', separator) >= 0) {
        return server;
    }
    // The first three tokens, ':' or ',' between them, leading blanks of
    // each skipped; a missing token is empty.
    CString parts[3];
    int position = 0;
    const int length = server.GetLength();
    for (CString& part : parts) {
        // Blanks are skipped only in front of a part; those behind it stay in the text.
        while (position < length && (server[position] == u' ' || server[position] == u'\t' ||
                                     server[position] == u'\r' || server[position] == u'\n')) {
            ++position;
        }
        const int start = position;
        while (position < length && server[position] != u':' && server[position] != u',') {
            ++position;
        }
        part = server.Mid(start, position - start);
        // Steps over the separator. At the end of the text there is none to pass, and the
        // remaining parts come out empty. Text behind a third separator is not used.
        if (position < length) {
            ++position;
        }
    }
    // Each part whole, however long.
    CString text(u"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=");
    text += parts[0];
    text += u")(PORT=";
    text += parts[1];
    text += u"))(CONNECT_DATA=(SERVICE_NAME=";
    text += parts[2];
    text += u")))";
    return text;
}

// The database type is not needed, as this factory makes one kind of command; the client
// environment is a single instance that the commands share.
std::unique_ptr<CDbCommand> CreateOracleCommand(DBMS_TYPE, const CString& oracle_home) {
    return std::make_unique<COracleCommand>(COracleEnv::Instance(), oracle_home);
}

COracleCommand::COracleCommand(COracleEnv& env, const CString& oracle_home) : m_env(env) {
    // The home goes to the environment before this command can call Load, which happens in
    // Connect.
    m_env.SetHome(oracle_home);
}

COracleCommand::~COracleCommand() {
    // Disconnect sets each handle it frees to null, so this does no harm after an earlier
    // Disconnect or a failed Connect.
    Disconnect(true);
}

int COracleCommand::GetDbmsType() {
    return DBMS_ORACLE;
}

// ---- Messages ----------------------------------------------------------------

int COracleCommand::CollectErrors(sword status) {
    if (status == OCI_SUCCESS || m_error == nullptr) {
        return 0;
    }
    const SOciEntryPoints& api = m_env.Api();
    int result = 0;
    for (ub4 record = 1;; ++record) {
        char16_t buffer[kErrorBufferBytes / 2] = {};
        sb4 code = 0;
        if (api.OCIErrorGet(m_error, record, nullptr, &code, reinterpret_cast<OraText*>(buffer), kErrorBufferBytes,
                            kErrorRecords) != OCI_SUCCESS) {
            break;
        }
        // When several records carry such a code, the last one is returned.
        if (code == kCodeCompilationError || code == kCodePasswordExpired || code == kCodePasswordWillExpire ||
            code == kCodeGracePeriod) {
            result = code;
        }
        if (IsSessionGone(code)) {
            connectionLost = true;
        }
        // Ends the text even when the record filled the buffer to its last unit.
        buffer[kErrorBufferBytes / 2 - 1] = u'\0';
        const CString text(buffer);
        int line_number = 1;
        int start = 0;
        while (start < text.GetLength()) {
            int end = text.Find(u'\n', start);
            const bool last = end < 0;
            if (last) {
                end = text.GetLength();
            }
            const CString line = text.Mid(start, end - start);
            start = end + 1;
            // A record's last line comes without a line feed; it is as much
            // the message as the lines before it.
            if (last && line.IsEmpty()) {
                break;
            }
            const int named = LineNumberOf(line);
            if (named > 0) {
                line_number = named;
            }
            AddMessage(line.GetString(), u"", 1, line_number);
        }
    }
    return result;
}

// Reports a cancel once until ClearCancel or Connect resets the mark. The result is false so that
// a caller can return it directly as its own failure.
bool COracleCommand::AddCancelledMessage() {
    if (!m_cancel_reported) {
        m_cancel_reported = true;
        AddMessage(LangText(u"QueryCancelled"), nullptr, 1, 0);
    }
    return false;
}

// ---- Session -----------------------------------------------------------------

bool COracleCommand::FailConnect(const char16_t* text, sword status) {
    if (text != nullptr && *text != u'\0') {
        AddMessage(text, u"", 1, 0);
    }
    CollectErrors(status);
    Disconnect(true);
    return false;
}

// Opens the session in a fixed order: library, environment, server and error handles, attach,
// service context, session, and last the statement handle. The password is a reference because a
// change forced during the logon replaces it with the new one. The two unnamed arguments are not
// used.
bool COracleCommand::Connect(const char16_t* server, const char16_t*, const char16_t* user, CString& password,
                             const char16_t*, const char16_t* options) {
    CheckNotWindowThread("the OCI client");
    // Ends an earlier session of this object first; the flags and messages are cleared afterwards,
    // so nothing left from that session shows up in the new one.
    Disconnect(true);
    m_cancelled.store(false, std::memory_order_release);
    m_cancel_reported = false;
    connectionLost = false;
    messages.clear();
    if (!m_env.Load()) {
        // The client has not been called yet, so the environment's own text is the whole
        // explanation and no status goes with it.
        return FailConnect(m_env.GetLoadFailure().GetString(), OCI_SUCCESS);
    }
    OCIEnv* env = m_env.GetEnvironment();
    if (env == nullptr) {
        return FailConnect(COracleEnv::GetEnvironmentFailure().GetString(), OCI_SUCCESS);
    }
    const SOciEntryPoints& api = m_env.Api();
    // A success status with a null handle counts as a failure too.
    const auto allocate = [&](void*& handle, ub4 type) {
        return api.OCIHandleAlloc(env, &handle, type, 0, nullptr) == OCI_SUCCESS && handle != nullptr;
    };
    void* handle = nullptr;
    if (!allocate(handle, OCI_HTYPE_SERVER)) {
        return FailConnect(u"OCIHandleAlloc failed", OCI_SUCCESS);
    }
    // Each handle goes into its member as soon as it exists, so that a failure in a later step
    // lets Disconnect free it.
    m_server = static_cast<OCIServer*>(handle);
    if (!allocate(handle, OCI_HTYPE_ERROR)) {
        return FailConnect(u"OCIHandleAlloc failed", OCI_SUCCESS);
    }
    m_error = static_cast<OCIError*>(handle);

    const CString connect_text = MakeOracleConnectText(CString(server));
    sword status = api.OCIServerAttach(m_server, m_error, Ora(connect_text.GetString()),
                                       static_cast<sb4>(Bytes(connect_text)), OCI_DEFAULT);
    if (status != OCI_SUCCESS) {
        return FailConnect(u"OCIServerAttach failed", status);
    }
    // Disconnect detaches the server only when this is set; a failed attach leaves only handles to
    // free.
    m_attached = true;
    if (!allocate(handle, OCI_HTYPE_SVCCTX)) {
        return FailConnect(u"OCIHandleAlloc failed", OCI_SUCCESS);
    }
    // From here on Cancel can see the service context from its own thread, hence the atomic store.
    // The local copy below serves the rest of this method.
    m_service.store(static_cast<OCISvcCtx*>(handle), std::memory_order_release);
    OCISvcCtx* service = static_cast<OCISvcCtx*>(handle);
    status = api.OCIAttrSet(service, OCI_HTYPE_SVCCTX, m_server, 4, kAttrServer, m_error);
    if (status != OCI_SUCCESS) {
        return FailConnect(u"OCIAttrSet failed", status);
    }
    if (!allocate(handle, OCI_HTYPE_SESSION)) {
        return FailConnect(u"OCIHandleAlloc failed", OCI_SUCCESS);
    }
    m_session = static_cast<OCISession*>(handle);

    const CString user_text(user);
    // With neither user nor password the operating system or wallet vouches for the user. One of
    // the two is enough to switch to database credentials, and then both are set, even if one is
    // empty.
    ub4 credentials = kCredExt;
    if (!user_text.IsEmpty() || !password.IsEmpty()) {
        credentials = kCredRdbms;
        status = api.OCIAttrSet(m_session, OCI_HTYPE_SESSION, const_cast<char16_t*>(user_text.GetString()),
                                Bytes(user_text), kAttrUsername, m_error);
        if (status == OCI_SUCCESS) {
            status = api.OCIAttrSet(m_session, OCI_HTYPE_SESSION, const_cast<char16_t*>(password.GetString()),
                                    Bytes(password), kAttrPassword, m_error);
        }
        if (status != OCI_SUCCESS) {
            return FailConnect(u"OCIAttrSet failed", status);
        }
    }
    // SYS gets SYSDBA without asking for it. An option naming SYSOPER or SYSDBA overrides this for
    // any user; another text leaves the mode as it was, so SYS keeps SYSDBA.
    ub4 mode = user_text.CompareNoCase(u"SYS") == 0 ? kModeSysDba : OCI_DEFAULT;
    if (options != nullptr) {
        const CString role(options);
        if (role.CompareNoCase(u"SYSOPER") == 0) {
            mode = kModeSysOper;
        } else if (role.CompareNoCase(u"SYSDBA") == 0) {
            mode = kModeSysDba;
        }
    }
    status = api.OCIAttrSet(service, OCI_HTYPE_SVCCTX, m_session, 4, kAttrSession, m_error);
    if (status != OCI_SUCCESS) {
        return FailConnect(u"OCIAttrSet failed", status);
    }

    status = api.OCISessionBegin(service, m_error, m_session, credentials, mode);
    // Success with information lands here as well, which is how the warnings about a password soon
    // to expire arrive. What is neither plain success nor one of the password codes ends the
    // connect.
    if (status != OCI_SUCCESS) {
        const int code = CollectErrors(status);
        const bool password_code =
            code == kCodePasswordExpired || code == kCodePasswordWillExpire || code == kCodeGracePeriod;
        if (!password_code) {
            // CollectErrors has already added the messages, so neither text nor status is passed;
            // otherwise they would be listed twice.
            return FailConnect(nullptr, OCI_SUCCESS);
        }
        const EPasswordChange change = ChangeExpiredPassword(code, user_text, password);
        // A failed change ends the connect for all three codes. Declining ends it only for an
        // expired password, since the warnings leave a usable session.
        if (change == EPasswordChange::Failed ||
            (change == EPasswordChange::Declined && code == kCodePasswordExpired)) {
            return FailConnect(nullptr, OCI_SUCCESS);
        }
    }
    // Tells Disconnect that there is a session to roll back and end.
    m_session_begun = true;

    // XML support is optional: neither result is checked here, so a missing context or type does
    // not keep the user from connecting.
    if (m_env.HasXmlSupport()) {
        ocixmldbparam parameter{1, const_cast<ub2*>(&kDurationSession)};
        m_xml_context = api.OCIXmlDbInitXmlCtx(env, service, m_error, &parameter, 1);
        const CString schema(u"SYS");
        const CString type(u"XMLTYPE");
        api.OCITypeByName(env, m_error, service, Ora(schema.GetString()), Bytes(schema), Ora(type.GetString()),
                          Bytes(type), nullptr, 0, kDurationSession, 0, &m_xml_type);
    }

    if (!allocate(handle, OCI_HTYPE_STMT)) {
        return FailConnect(u"OCIHandleAlloc failed", OCI_SUCCESS);
    }
    m_statement = static_cast<OCIStmt*>(handle);
    // Prefetching only saves round trips. A refusal is logged and the connect still succeeds.
    ub4 prefetch = 256;
    if (api.OCIAttrSet(m_statement, OCI_HTYPE_STMT, &prefetch, 4, kAttrPrefetchRows, m_error) != OCI_SUCCESS) {
        KLog(kLogInformation) << u"Unable to set OCI_ATTR_PREFETCH_ROWS";
    }
    return true;
}

COracleCommand::EPasswordChange COracleCommand::ChangeExpiredPassword(int code, const CString& user,
                                                                      CString& password) {
    const bool expired = code == kCodePasswordExpired;
    // The prompt works on a copy, so the caller's password stays untouched unless the server
    // accepts the new one.
    CString old_password = password;
    CString new_password;
    if (!PromptPasswordChange(*this, old_password, new_password,
                              expired ? kPasswordExpiredFlag : kPasswordExpiringFlag)) {
        return EPasswordChange::Declined;
    }
    // With kAuth the call also opens the session that the expired password was refused. For a
    // password that is merely about to expire the session is open already and the default mode
    // does.
    const sword status = m_env.Api().OCIPasswordChange(
        m_service.load(std::memory_order_acquire), m_error, Ora(user.GetString()), Bytes(user),
        Ora(old_password.GetString()), Bytes(old_password), Ora(new_password.GetString()), Bytes(new_password),
        expired ? kAuth : OCI_DEFAULT);
    if (status != OCI_SUCCESS) {
        CollectErrors(status);
        return EPasswordChange::Failed;
    }
    password = new_password;
    return EPasswordChange::Changed;
}

// Releases whatever exists, in reverse of its dependencies, and can be called at any stage of a
// connect. The argument is not read. Variables stay in the list under their names but lose their
// handles, values and in_use marks.
void COracleCommand::Disconnect(bool) {
    FreeColumns();
    for (auto& variable : m_variables) {
        ResetVariable(*variable);
    }
    // Without the library no handle of this connection was made, and there is no entry point to
    // call.
    if (!m_env.IsLoaded()) {
        return;
    }
    const SOciEntryPoints& api = m_env.Api();
    if (m_statement != nullptr) {
        api.OCIHandleFree(m_statement, OCI_HTYPE_STMT);
        m_statement = nullptr;
    }
    // The XML context and the pinned type were made for the session's duration, so both go before
    // the session ends.
    if (m_xml_context != nullptr) {
        api.OCIXmlDbFreeXmlCtx(m_xml_context);
        m_xml_context = nullptr;
    }
    if (m_xml_type != nullptr) {
        api.OCIObjectUnpin(m_env.GetEnvironment(), m_error, m_xml_type);
        m_xml_type = nullptr;
    }
    OCISvcCtx* service = m_service.load(std::memory_order_acquire);
    if (service != nullptr && m_error != nullptr) {
        if (m_session_begun) {
            // Uncommitted work is rolled back explicitly before the session ends, unless the
            // option leaves it to the session end itself.
            if ((m_options & kOptionNoRollbackAtEnd) == 0) {
                api.OCITransRollback(service, m_error, OCI_DEFAULT);
            }
            api.OCISessionEnd(service, m_error, m_session, OCI_DEFAULT);
        }
    }
    if (m_attached && m_error != nullptr) {
        api.OCIServerDetach(m_server, m_error, OCI_DEFAULT);
    }
    m_session_begun = false;
    m_attached = false;
    if (service != nullptr) {
        {
            // Cancel holds this mutex during its whole break and reset. Taking it here waits for a
            // cancel in progress, and a later one finds null, so the service and error handles
            // below are not freed while Cancel uses them.
            std::lock_guard lock(m_cancel_mutex);
            m_service.store(nullptr, std::memory_order_release);
        }
        api.OCIHandleFree(service, OCI_HTYPE_SVCCTX);
    }
    if (m_session != nullptr) {
        api.OCIHandleFree(m_session, OCI_HTYPE_SESSION);
        m_session = nullptr;
    }
    // The error handle is an argument of the unpin, rollback, session end and detach calls above,
    // so it is freed after them.
    if (m_error != nullptr) {
        api.OCIHandleFree(m_error, OCI_HTYPE_ERROR);
        m_error = nullptr;
    }
    if (m_server != nullptr) {
        api.OCIHandleFree(m_server, OCI_HTYPE_SERVER);
        m_server = nullptr;
    }
}

// ---- Statements --------------------------------------------------------------

bool COracleCommand::Prepare(const CString& text) {
    const sword status = m_env.Api().OCIStmtPrepare(m_statement, m_error, Ora(text.GetString()), Bytes(text),
                                                    kNativeSyntax, OCI_DEFAULT);
    if (status != OCI_SUCCESS) {
        CollectErrors(status);
        return false;
    }
    return true;
}

// Binds just the variables marked in_use. Text and numbers pass the address of their buffer;
// cursors and CLOB locators pass the address of the handle, because the client works through that
// pointer. The client keeps the addresses of value and indicator until the execution.
bool COracleCommand::BindVariables() {
    const SOciEntryPoints& api = m_env.Api();
    for (auto& pointer : m_variables) {
        SOracleBindVariable& variable = *pointer;
        if (!variable.in_use) {
            continue;
        }
        void* value = nullptr;
        sb4 size = 0;
        switch (variable.oci_type) {
        case SQLT_STR:
            value = variable.value;
            size = SOracleBindVariable::kBufferBytes;
            break;
        case SQLT_VNU:
            value = variable.value;
            size = sizeof(OCINumber);
            break;
        case SQLT_RSET:
            // A cursor or locator that could not be made leaves the value null, which is reported
            // below by the variable's name.
            value = variable.cursor != nullptr ? &variable.cursor : nullptr;
            break;
        case SQLT_CLOB:
            value = variable.locator != nullptr ? &variable.locator : nullptr;
            size = 4;
            break;
        default:
            break;
        }
        if (value == nullptr) {
            AddMessage((CString(u"The variable ") + variable.name + u" cannot be bound").GetString(), u"", 1, 0);
            return false;
        }
        const sword status = api.OCIBindByName(m_statement, &variable.bind, m_error, Ora(variable.name.GetString()),
                                               static_cast<sb4>(Bytes(variable.name)), value, size, variable.oci_type,
                                               &variable.indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            return false;
        }
    }
    return true;
}

// Runs one text from prepare to column description. Compilation errors are told apart from other
// failures because Execute answers each with a different follow-up.
COracleCommand::EExecuteResult COracleCommand::PrepareAndExecute(const CString& text, int flags) {
    const SOciEntryPoints& api = m_env.Api();
    if (!Prepare(text)) {
        return EExecuteResult::Failure;
    }
    ub2 type = 0;
    sword status = api.OCIAttrGet(m_statement, OCI_HTYPE_STMT, &type, nullptr, kAttrStmtType, m_error);
    if (status != OCI_SUCCESS) {
        CollectErrors(status);
        return EExecuteResult::Failure;
    }
    m_statement_type = type;
    // A SELECT executes with no iterations, which opens it without fetching into defines that do
    // not exist yet; other statements need one iteration to run at all.
    const ub4 iterations = type == kStmtSelect ? 0 : 1;
    if (!BindVariables()) {
        return EExecuteResult::Failure;
    }
    ub4 mode = OCI_DEFAULT;
    // Describing wins over committing: the statement is not run, so there is nothing to commit.
    if ((flags & kExecuteDescribeOnly) != 0) {
        mode = kDescribeOnly;
    } else if ((m_options & kOptionCommitOnSuccess) != 0) {
        mode = kCommitOnSuccess;
    }
    status = api.OCIStmtExecute(m_service.load(std::memory_order_acquire), m_statement, m_error, iterations, 0, nullptr,
                                nullptr, mode);
    if (status != OCI_SUCCESS) {
        // Without this a failed statement would leave MoreResults announcing results, and the next
        // statement would bind variables it does not name.
        for (auto& variable : m_variables) {
            variable->in_use = false;
        }
        const int code = CollectErrors(status);
        // A CREATE that compiles with errors comes back as success with information, not as an
        // error, and is recognised by its code.
        return code == kCodeCompilationError ? EExecuteResult::CompilationErrors : EExecuteResult::Failure;
    }
    if (!DescribeColumns(m_statement)) {
        return EExecuteResult::Failure;
    }
    ub4 rows = 0;
    // If the count cannot be read, the 0 set by Execute stands and the statement still succeeds.
    if (api.OCIAttrGet(m_statement, OCI_HTYPE_STMT, &rows, nullptr, kAttrRowCount, m_error) == OCI_SUCCESS) {
        m_row_count = static_cast<std::int32_t>(rows);
    }
    return EExecuteResult::Success;
}

// Runs a statement and, on failure, looks for the place of the error. A quiet run leaves the
// message list uncleared and sqlText as it was, so it can be used between statements of the user.
bool COracleCommand::Execute(const char16_t* text, int flags) {
    CheckNotWindowThread("the OCI client");
    m_row_count = 0;
    m_statement_type = 0;
    CString prepared;
    if ((flags & DBEXEC_QUIET) == 0) {
        messages.clear();
        sqlText = text;
        // The text without carriage returns is both what runs and what ReportParseErrorLocation
        // parses again, so positions and line counts refer to the same characters.
        sqlText.Remove(u'\r');
        prepared = sqlText;
    } else {
        prepared = text;
    }
    // A cancel that arrived before the statement stops it here, and goes on stopping statements
    // until ClearCancel, CloseCursor or Connect resets the flag.
    if (m_cancelled.load(std::memory_order_acquire)) {
        return AddCancelledMessage();
    }
    if (m_statement == nullptr) {
        AddMessage(u"Not connected", u"", 1, 0);
        return false;
    }
    switch (PrepareAndExecute(prepared, flags)) {
    case EExecuteResult::Success:
        return true;
    case EExecuteResult::CompilationErrors:
        // The statement itself is passed, because the object's name has to be read out of it. The
        // result stays false although the object now exists in the database.
        ListCompilationErrors(prepared);
        return false;
    case EExecuteResult::Failure:
        // A quiet statement is not in sqlText, so the report would parse the wrong text. After a
        // cancel the failure says nothing about the text.
        if ((flags & DBEXEC_QUIET) == 0 && !m_cancelled.load(std::memory_order_acquire)) {
            ReportParseErrorLocation();
        }
        return false;
    }
    return false;
}

// Replaces the statement on the shared handle with a query on ALL_ERRORS and adds each row as a
// message with its line.
void COracleCommand::ListCompilationErrors(const CString& statement) {
    CString owner;
    CString name;
    // Read may have filled one of the two before it gave up. With both emptied the query runs
    // without a condition and lists the errors of all objects the user can see.
    if (!KCompiledNameReader(statement).Read(owner, name)) {
        owner.Empty();
        name.Empty();
    }
    // The name and the owner are bound, not spliced into the text: a quoted
    // name may hold an apostrophe.
    CString query(u"SELECT LINE, TEXT FROM ALL_ERRORS");
    if (!name.IsEmpty()) {
        query += u" WHERE NAME = :objname AND OWNER = ";
        if (!owner.IsEmpty()) {
            query += u":objowner";
        } else {
            // An unqualified name was compiled in the current schema, which may differ from the
            // logged-on user, so the session is asked for it.
            query += u"(SELECT (SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA')) FROM DUAL)";
        }
    }
    const SOciEntryPoints& api = m_env.Api();
    if (!Prepare(query)) {
        return;
    }
    // The client reads value and indicator only at the execution, so both belong to the caller and
    // must live until then.
    const auto bind_text = [&](const char16_t* placeholder, const CString& value, std::vector<char16_t>& buffer,
                               sb2& indicator) {
        // The terminator is copied along and counted in the size: PAY takes 4 units, bound as 8
        // bytes.
        buffer.assign(value.GetString(), value.GetString() + value.GetLength() + 1);
        indicator = 0;
        const CString bind_name(placeholder);
        OCIBind* bind = nullptr;
        const sword status = api.OCIBindByName(
            m_statement, &bind, m_error, Ora(bind_name.GetString()), static_cast<sb4>(Bytes(bind_name)), buffer.data(),
            static_cast<sb4>(buffer.size() * 2), SQLT_STR, &indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            return false;
        }
        return true;
    };
    std::vector<char16_t> name_buffer;
    std::vector<char16_t> owner_buffer;
    sb2 name_indicator = 0;
    sb2 owner_indicator = 0;
    if (!name.IsEmpty() && !bind_text(u":objname", name, name_buffer, name_indicator)) {
        return;
    }
    if (!owner.IsEmpty() && !bind_text(u":objowner", owner, owner_buffer, owner_indicator)) {
        return;
    }
    // No iterations, as this is a SELECT; the loop below fetches the rows.
    const sword status = api.OCIStmtExecute(m_service.load(std::memory_order_acquire), m_statement, m_error, 0, 0,
                                            nullptr, nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS) {
        CollectErrors(status);
        return;
    }
    if (!DescribeColumns(m_statement) || m_columns.size() < 2) {
        return;
    }
    try {
        while (FetchNextRow(m_statement, false)) {
            // Columns are numbered from 1 in the order of the query: LINE, then TEXT.
            const int line = GetAsInt(1);
            AddMessage(GetAsString(2).GetString(), u"", 1, line);
        }
    } catch (const DBException&) {
        // The fetch's own messages are in the list.
    }
    FreeColumns();
}

// Has the server parse sqlText once more inside a block whose exception handler returns the
// position of the error, then turns that position into a line number.
void COracleCommand::ReportParseErrorLocation() {
    const CString block(u"DECLARE l_cur INTEGER DEFAULT dbms_sql.open_cursor;\n"
                        u"BEGIN\n"
                        u"dbms_sql.parse (l_cur, :lsql, dbms_sql.native);\n"
                        u"EXCEPTION WHEN OTHERS THEN\n"
                        u":loffset := dbms_sql.last_error_position;\n"
                        u"dbms_sql.close_cursor (l_cur);\n"
                        u"END;");
    const SOciEntryPoints& api = m_env.Api();
    if (!Prepare(block)) {
        return;
    }
    CString sql = sqlText;
    // Only the exception handler assigns this. If the second parse raises nothing, the value stays
    // below zero and no location is reported.
    std::int32_t offset = -1;
    sb2 sql_indicator = 0;
    sb2 offset_indicator = 0;
    OCIBind* bind = nullptr;
    const CString sql_name(u":lsql");
    const CString offset_name(u":loffset");
    // The size includes the terminator that SQLT_STR expects, hence the 2 bytes on top: "SELECT"
    // is bound with 14.
    sword status =
        api.OCIBindByName(m_statement, &bind, m_error, Ora(sql_name.GetString()), static_cast<sb4>(Bytes(sql_name)),
                          const_cast<char16_t*>(sql.GetString()), static_cast<sb4>(Bytes(sql) + 2), SQLT_STR,
                          &sql_indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    if (status == OCI_SUCCESS) {
        status = api.OCIBindByName(m_statement, &bind, m_error, Ora(offset_name.GetString()),
                                   static_cast<sb4>(Bytes(offset_name)), &offset, sizeof offset, SQLT_INT,
                                   &offset_indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    }
    if (status == OCI_SUCCESS) {
        status = api.OCIStmtExecute(m_service.load(std::memory_order_acquire), m_statement, m_error, 1, 0, nullptr,
                                    nullptr, OCI_DEFAULT);
    }
    if (status != OCI_SUCCESS) {
        CollectErrors(status);
        return;
    }
    if (offset < 0) {
        return;
    }
    int line = 1;
    for (int i = 1; i < offset && i <= sql.GetLength(); ++i) {
        if (sql[i - 1] == u'\n') {
            ++line;
        }
    }
    AddMessage(u"SQL parse error location", u"", 0, line);
}

// Fetches the server's output buffer line by line: the block is prepared and bound once, then
// executed again for each line until GET_LINE reports that none is left.
void COracleCommand::ReadDbmsOutput() {
    const CString block(u"BEGIN\n SYS.DBMS_OUTPUT.GET_LINE (:line, :count);\nEND;");
    const SOciEntryPoints& api = m_env.Api();
    if (!Prepare(block)) {
        return;
    }
    // The binds hold the addresses of this buffer and of the count through all executions, so the
    // vector must not be resized below.
    std::vector<char16_t> line(kDbmsOutputBytes / 2, u'\0');
    std::int32_t count = 1;
    sb2 line_indicator = 0;
    sb2 count_indicator = 0;
    OCIBind* bind = nullptr;
    const CString line_name(u":line");
    const CString count_name(u":count");
    sword status = api.OCIBindByName(m_statement, &bind, m_error, Ora(line_name.GetString()),
                                     static_cast<sb4>(Bytes(line_name)), line.data(), kDbmsOutputBytes, SQLT_STR,
                                     &line_indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    if (status == OCI_SUCCESS) {
        status = api.OCIBindByName(m_statement, &bind, m_error, Ora(count_name.GetString()),
                                   static_cast<sb4>(Bytes(count_name)), &count, sizeof count, SQLT_INT,
                                   &count_indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    }
    if (status != OCI_SUCCESS) {
        CollectErrors(status);
        return;
    }
    for (;;) {
        // Both variables are reset because the block overwrites them each time; a leftover line
        // must not be mistaken for a new one.
        count = 1;
        line[0] = u'\0';
        status = api.OCIStmtExecute(m_service.load(std::memory_order_acquire), m_statement, m_error, 1, 0, nullptr,
                                    nullptr, OCI_DEFAULT);
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            return;
        }
        // GET_LINE returns 0 with a line and 1 when the buffer is empty.
        if (count == 1) {
            return;
        }
        line.back() = u'\0';
        // An empty output line arrives as NULL, marked by the indicator -1, and is still shown as
        // an empty line.
        AddMessage(line_indicator == -1 ? u"" : line.data(), u"", 0, 0);
    }
}

// ---- Requests ----------------------------------------------------------------

const char16_t* COracleCommand::Control(int code, int option, const char16_t* text1, const char16_t* text2,
                                        const char16_t* text3) {
    switch (code) {
    case DBCTL_TIMESTAMP_AS_TEXT:
        // The pointer serves as a switch: a text that is not null, even an empty one, turns the
        // setting on.
        m_timestamps_as_text.store(text1 != nullptr, std::memory_order_release);
        return nullptr;
    case DBCTL_TRANSACTION_MODE:
        // Replaces the bits under the mask and leaves the others alone.
        m_options = (m_options & ~kOptionMask) | (option & kOptionMask);
        return nullptr;
    default:
        break;
    }
    resultText.Empty();
    if (m_server == nullptr || m_error == nullptr) {
        return nullptr;
    }
    const SOciEntryPoints& api = m_env.Api();
    if (code == DBCTL_SERVER_VERSION) {
        // 256 units are announced as 512 bytes, since the client counts bytes.
        char16_t banner[256] = {};
        const sword status = api.OCIServerVersion(m_server, m_error, reinterpret_cast<OraText*>(banner), sizeof banner,
                                                  static_cast<ub1>(OCI_HTYPE_SERVER));
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            return nullptr;
        }
        banner[255] = u'\0';
        resultText = banner;
        return resultText.GetString();
    }
    if (code == DBCTL_CHANGE_PASSWORD) {
        const CString user(text1);
        const CString old_password(text2);
        const CString new_password(text3);
        const sword status =
            api.OCIPasswordChange(m_service.load(std::memory_order_acquire), m_error, Ora(user.GetString()),
                                  Bytes(user), Ora(old_password.GetString()), Bytes(old_password),
                                  Ora(new_password.GetString()), Bytes(new_password), OCI_DEFAULT);
        if (status != OCI_SUCCESS) {
            CollectErrors(status);
            return nullptr;
        }
        // The text is empty, but its pointer is not null, and that is how the caller tells success
        // from failure.
        return resultText.GetString();
    }
    return nullptr;
}

// Meant to be called while another thread sits in a client call. The first call sets the flag and
// interrupts; repeated ones return at once, so a running statement is broken only once.
bool COracleCommand::Cancel() {
    if (m_cancelled.exchange(true, std::memory_order_acq_rel)) {
        return true;
    }
    // Keeps Disconnect from freeing the handles between the load of the pointer and the end of the
    // two calls.
    std::lock_guard lock(m_cancel_mutex);
    OCISvcCtx* service = m_service.load(std::memory_order_acquire);
    // Without a connection there is nothing to interrupt, but the flag stays set and stops the
    // next Execute.
    if (service == nullptr || !m_env.IsLoaded()) {
        return true;
    }
    // The error handle is the worker's too; only the status is looked at.
    m_env.Api().OCIBreak(service, m_error);
    // A break has to be followed by a reset before the connection accepts ordinary calls again.
    m_env.Api().OCIReset(service, m_error);
    return true;
}

bool COracleCommand::IsCancelled() {
    return m_cancelled.load(std::memory_order_acquire);
}

void COracleCommand::ClearCancel() {
    m_cancelled.store(false, std::memory_order_release);
    // Lets the next cancel produce its message again.
    m_cancel_reported = false;
}

// Abandons a result that may not be fetched to its end: break and reset stop the server's side,
// then the column buffers go.
void COracleCommand::CloseCursor() {
    CheckNotWindowThread("the OCI client");
    OCISvcCtx* service = m_service.load(std::memory_order_acquire);
    if (service != nullptr && m_error != nullptr) {
        m_env.Api().OCIBreak(service, m_error);
        m_env.Api().OCIReset(service, m_error);
    }
    FreeColumns();
    // The statement the cancel ended is closed: what runs after it runs.
    ClearCancel();
}

// A variable still marked in_use after a successful statement stands for a result that has not
// been collected.
bool COracleCommand::MoreResults() {
    CheckNotWindowThread("the OCI client");
    for (const auto& variable : m_variables) {
        if (variable->in_use) {
            return true;
        }
    }
    return false;
}

int COracleCommand::GetRowCount() {
    return m_row_count;
}

// ---- Bind variables ----------------------------------------------------------

void COracleCommand::ResetVariable(SOracleBindVariable& variable) {
    if (m_env.IsLoaded()) {
        if (variable.cursor != nullptr) {
            m_env.Api().OCIHandleFree(variable.cursor, OCI_HTYPE_STMT);
        }
        if (variable.locator != nullptr) {
            m_env.Api().OCIDescriptorFree(variable.locator, OCI_DTYPE_LOB);
        }
    }
    variable.cursor = nullptr;
    variable.locator = nullptr;
    variable.bind = nullptr;
    variable.oci_type = 0;
    variable.value_type = 0;
    variable.max_length = 0;
    // The value counts as NULL until one is stored.
    variable.indicator = -1;
    variable.in_use = false;
    std::memset(variable.value, 0, sizeof variable.value);
}

// Defines a variable, or redefines one of the same name, and returns its index, or -1 on failure.
// The definition "VARCHAR2(20) = 'it''s'" gives the type VARCHAR2 and the value it's; the 20 is
// not used, as text variables share one buffer size.
int COracleCommand::FindParameter(const char16_t* name, const char16_t* definition) {
    if (name == nullptr || *name == u'\0') {
        return -1;
    }
    // The type is the first word; "= value" after it gives a text variable
    // its value.
    CString text(definition);
    text.Trim();
    int end = 0;
    while (end < text.GetLength() && text[end] != u' ' && text[end] != u'\t' && text[end] != u'(' &&
           text[end] != u'=') {
        ++end;
    }
    const CString type = text.Left(end);
    CString value;
    bool has_value = false;
    const int equals = text.Find(u'=');
    if (equals >= 0) {
        value = text.Mid(equals + 1);
        value.Trim();
        // The length test keeps a lone apostrophe from counting as both the opening and the
        // closing quote. Unquoted values are taken as they are, trimmed.
        if (value.GetLength() >= 2 && value[0] == u'\'' && value[value.GetLength() - 1] == u'\'') {
            value = value.Mid(1, value.GetLength() - 2);
            value.Replace(u"''", u"'");
        }
        has_value = true;
    }

    std::size_t index = m_variables.size();
    for (std::size_t i = 0; i < m_variables.size(); ++i) {
        if (m_variables[i]->name.CompareNoCase(name) == 0) {
            index = i;
            break;
        }
    }
    if (index == m_variables.size()) {
        // The list holds pointers, so a variable keeps its address when the list grows, and
        // addresses given to the client for binding remain valid.
        m_variables.push_back(std::make_unique<SOracleBindVariable>());
    }
    SOracleBindVariable& variable = *m_variables[index];
    // A redefinition frees the old cursor or locator and drops the old value before the new type
    // is set.
    ResetVariable(variable);
    variable.name = name;
    if (type.CompareNoCase(u"NUMBER") == 0) {
        variable.oci_type = SQLT_VNU;
        variable.value_type = DSV_DOUBLE;
        variable.max_length = sizeof(OCINumber);
    } else if (type.CompareNoCase(u"REFCURSOR") == 0 || type.CompareNoCase(u"SYS_REFCURSOR") == 0) {
        variable.oci_type = SQLT_RSET;
        variable.value_type = DSV_NONE;
    } else if (type.CompareNoCase(u"CLOB") == 0) {
        variable.oci_type = SQLT_CLOB;
        variable.value_type = DSV_TEXT;
    } else {
        variable.oci_type = SQLT_STR;
        variable.value_type = DSV_TEXT;
        // Counted in characters, with one unit of the buffer left for the terminator.
        variable.max_length = SOracleBindVariable::kBufferBytes / 2 - 1;
    }
    if (variable.oci_type == SQLT_RSET || variable.oci_type == SQLT_CLOB) {
        // These two kinds need a client object, so they can be defined only once the library is
        // loaded and its environment exists.
        OCIEnv* env = m_env.IsLoaded() ? m_env.GetEnvironment() : nullptr;
        void* handle = nullptr;
        const bool made =
            env != nullptr &&
            (variable.oci_type == SQLT_RSET
                 ? m_env.Api().OCIHandleAlloc(env, &handle, OCI_HTYPE_STMT, 0, nullptr) == OCI_SUCCESS
                 : m_env.Api().OCIDescriptorAlloc(env, &handle, OCI_DTYPE_LOB, 0, nullptr) == OCI_SUCCESS);
        if (!made) {
            // The variable stays in the list with a null handle; if it is marked for use later,
            // BindVariables reports it by name.
            return -1;
        }
        if (variable.oci_type == SQLT_RSET) {
            variable.cursor = static_cast<OCIStmt*>(handle);
        } else {
            variable.locator = static_cast<OCILobLocator*>(handle);
        }
    }
    // An initial value is taken for text variables only. One given for a number, cursor or CLOB is
    // ignored, and the variable starts as NULL.
    if (has_value && variable.oci_type == SQLT_STR) {
        // The value must fit the bind buffer with its terminator: a longer
        // one is refused rather than cut.
        if (value.GetLength() > variable.max_length) {
            CString message;
            message.Format(u"The value of %s is %d characters long; a variable holds at most %d", name,
                           value.GetLength(), variable.max_length);
            AddMessage(message.GetString(), u"", 1, 0);
            return -1;
        }
        // Copies the terminator as well, and the indicator 0 marks the value as present.
        std::memcpy(variable.value, value.GetString(), (value.GetLength() + 1) * sizeof(char16_t));
        variable.indicator = 0;
    }
    return static_cast<int>(index);
}

// Marks a variable for the next statement. A token with a '$' behind its first character defines
// the variable: the text after the '$' is the definition, while the name is the whole token, '$'
// and all. A token without one must name a variable that is already defined.
bool COracleCommand::SetParameter(const char16_t* token) {
    const CString text(token);
    if (text.IsEmpty()) {
        return false;
    }
    int index = -1;
    const int dollar = text.Find(u'$');
    if (dollar > 0) {
        index = FindParameter(text.GetString(), text.Mid(dollar + 1).GetString());
    } else {
        for (std::size_t i = 0; i < m_variables.size(); ++i) {
            if (m_variables[i]->name.CompareNoCase(text.GetString()) == 0) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    if (index < 0) {
        return false;
    }
    // From here BindVariables binds the variable and MoreResults counts it, until a failed
    // execution or a reset clears the mark.
    m_variables[static_cast<std::size_t>(index)]->in_use = true;
    return true;
}
