#pragma once
// Catalog rows read once and answered again: a dialect that reads the
// catalog of many objects in one statement keeps each object's rows here,
// by the query that would have asked for them, and hands its readers a
// command that answers those queries from the kept rows. The readers run as
// they would on the server's own results: the values keep the form the
// driver gave them (a number stays a number), so catalog_values reads them
// the same way.

#include <cstdint>
#include <vector>

#include "dbaccess/db_command.h"
#include "platform/core/c_string.h"

// One value of a kept row.
struct SCatalogCell {
    enum class EKind : std::uint8_t { Null, Text, Integer, Real };
    EKind kind = EKind::Null;
    std::int64_t integer = 0;
    double real = 0.0;
    CString text;
};

// The rows one query gave: its columns' names and the values row by row.
struct SCatalogResult {
    CString query;
    std::vector<CString> column_names;
    std::vector<std::vector<SCatalogCell>> rows;
};

// Reads the current row's first `columns` values of `command` into `row`
// (fetched with trim, as the catalog readers fetch them).
// `kinds` holds each column's form once known (a column has one form in a
// result), so only the first value of a column is tried getter by getter.
void ReadCatalogCells(CDbCommand& command, int columns, std::vector<SCatalogCell::EKind>& kinds,
                      std::vector<SCatalogCell>& row);

// Answers the kept queries in the order they were kept; any other
// statement, or a kept one out of order, fails and marks the replay missed,
// so the caller can run the whole step again on the server. Nothing reaches
// a server: no connection, parameters or control requests.
class CCatalogReplayCommand final : public CDbCommand {
public:
    CCatalogReplayCommand(const std::vector<SCatalogResult>& results, int dbms_type);

    // True when a statement was asked for that was not kept, or not next.
    bool Missed() const {
        return m_missed;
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
    // The value of the current row; DBException when there is none.
    const SCatalogCell& Cell(int column) const;

    const std::vector<SCatalogResult>& m_results;
    int m_dbms_type = 0;
    std::size_t m_next = 0;                    // the next kept query to answer
    const SCatalogResult* m_current = nullptr; // the result being read
    std::size_t m_row = 0;                     // rows read of it; the current one is m_row - 1
    bool m_missed = false;
};
