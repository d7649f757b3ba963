#pragma once
// The driver manager's own files pointed into a private, empty folder for the
// life of the object, so no driver or data source list of the machine is
// read; tests name their drivers by their files.

#include <cstdlib>
#include <string>

#include "tests/support/temp_folder.h"

class KPrivateOdbcFiles {
public:
    explicit KPrivateOdbcFiles(const std::string& prefix = "tw_odbc_files_") : m_folder(prefix) {
        m_folder.Put("odbcinst.ini", "");
        m_folder.Put("odbc.ini", "");
        setenv("ODBCSYSINI", m_folder.Root().c_str(), 1);
        setenv("ODBCINI", m_folder.Native("odbc.ini").c_str(), 1);
        unsetenv("ODBCINSTINI");
    }

private:
    STempFolder m_folder;
};
