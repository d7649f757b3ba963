/*
 * Answers the whole command interface without a server behind it: the calls that would deliver
 * something return false, 0 or -1, and the column getters throw. The constructor builds one
 * message, which both Connect and a non-quiet Execute add to the command's messages. Apart from
 * those messages and texts, the state that changes is the cancel flag, an atomic, so one thread
 * can set it while another asks for it.
 */
#include "dbaccess/backends_unavailable.h"

#include "dbaccess/db_backends.h"
#include "foundation/log.h"

CUnavailableCommand::CUnavailableCommand(DBMS_TYPE dbms_type, const char16_t* backend_name) : m_dbms_type(dbms_type) {
    m_message = u"The ";
    m_message += backend_name;
    m_message += u" back end is not available in this build.";
}

bool CUnavailableCommand::Execute(const char16_t* text, int flags) {
    // A quiet call leaves the messages and the SQL text of the call before it in place; the result
    // is false either way.
    if ((flags & DBEXEC_QUIET) == 0) {
        messages.clear();
        sqlText = text;
        AddMessage(m_message, nullptr, 1, 0);
    }
    return false;
}

const char16_t* CUnavailableCommand::Control(int, int, const char16_t*, const char16_t*, const char16_t*) {
    // Emptied so that a caller who looks at resultText does not find the text of an earlier call.
    resultText.Empty();
    return nullptr;
}

bool CUnavailableCommand::Cancel() {
    m_cancelled.store(true, std::memory_order_release);
    return true;
}

bool CUnavailableCommand::IsCancelled() {
    return m_cancelled.load(std::memory_order_acquire);
}

void CUnavailableCommand::ClearCancel() {
    m_cancelled.store(false, std::memory_order_release);
}

bool CUnavailableCommand::Fetch(SDBDataSet&, int, int) {
    return false;
}

bool CUnavailableCommand::MoreResults() {
    return false;
}

bool CUnavailableCommand::Connect(const char16_t*, const char16_t*, const char16_t*, CString&, const char16_t*,
                                  const char16_t*) {
    // Unlike Execute, this does not clear earlier messages: the text is added after them.
    KLog(kLogError) << m_message;
    AddMessage(m_message, nullptr, 1, 0);
    return false;
}

int CUnavailableCommand::GetRowCount() {
    return 0;
}

int CUnavailableCommand::GetColumnCount() {
    return 0;
}

// There is never a result, so every column index is out of range.
CString CUnavailableCommand::GetColumnName(int) {
    throw DBException();
}

std::int32_t CUnavailableCommand::GetAsInt(int) {
    throw DBException();
}

std::int64_t CUnavailableCommand::GetAsInt64(int) {
    throw DBException();
}

double CUnavailableCommand::GetAsDouble(int) {
    throw DBException();
}

CString CUnavailableCommand::GetAsString(int) {
    throw DBException();
}

bool CUnavailableCommand::IsNull(int) {
    throw DBException();
}

bool CUnavailableCommand::FetchRow(bool) {
    return false;
}

int CUnavailableCommand::FindParameter(const char16_t*, const char16_t*) {
    return -1;
}

bool CUnavailableCommand::SetParameter(const char16_t*) {
    return false;
}

void CUnavailableCommand::CloseCursor() {
    // Closing the cursor also takes back a cancel, so the next statement does not start out
    // cancelled.
    m_cancelled.store(false, std::memory_order_release);
}

void CUnavailableCommand::Disconnect(bool) {
}

int CUnavailableCommand::GetDbmsType() {
    return m_dbms_type;
}
