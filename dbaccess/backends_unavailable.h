#pragma once
// CUnavailableCommand: the command of a back end that this build does not
// have. It can be created and owned like any command, so the connection
// handler's road is the same, but Connect fails with "The <back end> back
// end is not available in this build." (also logged at level 3) and nothing
// else ever succeeds.

#include <atomic>

#include "dbaccess/db_command.h"

class CUnavailableCommand : public CDbCommand {
public:
    // `backend_name` names the back end in the message, as in "Oracle client".
    CUnavailableCommand(DBMS_TYPE dbms_type, const char16_t* backend_name);

    // The message Connect reports.
    const CString& GetUnavailableMessage() const {
        return m_message;
    }

    bool Execute(const char16_t* text, int flags) override;
    const char16_t* Control(int code, int option, const char16_t* text1, const char16_t* text2,
                            const char16_t* text3) override;
    bool Cancel() override;
    bool IsCancelled() override;
    void ClearCancel() override;
    bool Fetch(SDBDataSet& data_set, int row_limit, int flags) override;
    bool MoreResults() override;
    bool Connect(const char16_t* server, const char16_t* database, const char16_t* user, CString& password,
                 const char16_t* application, const char16_t* options) override;
    int GetRowCount() override;
    int GetColumnCount() override;
    CString GetColumnName(int index) override;
    std::int32_t GetAsInt(int column) override;
    std::int64_t GetAsInt64(int column) override;
    double GetAsDouble(int column) override;
    CString GetAsString(int column) override;
    bool IsNull(int column) override;
    bool FetchRow(bool trim) override;
    int FindParameter(const char16_t* name, const char16_t* definition) override;
    bool SetParameter(const char16_t* token) override;
    void CloseCursor() override;
    void Disconnect(bool final) override;
    int GetDbmsType() override;

private:
    DBMS_TYPE m_dbms_type;
    CString m_message;
    std::atomic<bool> m_cancelled{false};
};
