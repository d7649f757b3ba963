#pragma once
// The driver manager's own files pointed into a private, empty folder for the
// life of the object, so no driver or data source list of the machine is
// read; tests name their drivers by their files. The variables come back as
// they were.

#include <cstdlib>
#include <string>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

class KPrivateOdbcFiles {
public:
    explicit KPrivateOdbcFiles(const std::string& prefix = "tw_odbc_files_") : m_folder(prefix) {
        m_folder.Put("odbcinst.ini", "");
        m_folder.Put("odbc.ini", "");
        m_environment.Set("ODBCSYSINI", m_folder.Root());
        m_environment.Set("ODBCINI", m_folder.Native("odbc.ini"));
        m_environment.Unset("ODBCINSTINI");
    }

    // The private folder, a place for the test's own database files too.
    const STempFolder& Folder() const {
        return m_folder;
    }

private:
    STempFolder m_folder;
    SScopedEnvironment m_environment;
};
