#pragma once
// What the DB2 back end's tests share: the client library named for the
// life of an object (the back end's own loading path then opens it), and
// short ways to run a statement and read what came back.

#include <gtest/gtest.h>

#include <string>

#include "dbaccess/data_set.h"
#include "dbaccess/db2/db2_command.h"
#include "dbaccess/db2/db2_env.h"
#include "platform/core/text_convert.h"

inline std::string U8(const CString& text) {
    return Utf16ToUtf8(text.View());
}

inline std::u16string U16(const std::string& text) {
    return Utf8ToUtf16(text);
}

// Every DB2 command made while one lives loads `file` as its client library.
class SDB2Library {
public:
    explicit SDB2Library(const std::string& file) {
        SetDB2LibraryForTesting(U16(file).c_str());
    }
    ~SDB2Library() {
        SetDB2LibraryForTesting(nullptr);
    }
    SDB2Library(const SDB2Library&) = delete;
    SDB2Library& operator=(const SDB2Library&) = delete;
};

inline std::string MessagesOf(CDbCommand& command) {
    return U8(command.GetMessagesText());
}

inline bool RunQuery(CDbCommand& command, const std::u16string& sql, SDBDataSet& data_set, int row_limit = 0,
                     int fetch_flags = 0) {
    return command.Execute(sql.c_str(), DBEXEC_KEEP_ON_ERROR) && command.Fetch(data_set, row_limit, fetch_flags);
}

// The display text of a cell, "" for NULL.
inline std::string CellText(SDBDataSet& data_set, int row, int column) {
    return U8(CString(data_set.GetValueText(row, column)));
}
