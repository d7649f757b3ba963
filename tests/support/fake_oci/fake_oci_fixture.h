#pragma once
// The fixture file of the fake Oracle client library: when
// $TW_FAKE_OCI_FIXTURE names a file, the fake reads it at every
// OCIServerAttach and answers from it the statements no test scripted
// through the controls. The format is the fake ODBC server driver's
// (dbaccess/odbc/tests/fake_driver/README.md, parsed by
// tests/support/fake_fixture/) with Oracle column types; fake_oci.cpp's
// header comment lists them.

#include <optional>
#include <string>
#include <vector>

namespace fake_oci_fixture {

struct SColumn {
    std::string name;
    std::string type_name; // the description's type name: XMLTYPE, else empty
    int type = 0;          // the Oracle type code
    int data_size = 0;
    int precision = 0;
    int scale = 0;
};

struct SError {
    int code = 0;
    std::string text; // "ORA-00942: table or view does not exist"
};

// What a statement the fixture knows does when it runs.
struct SAnswer {
    int statement_type = 0; // OCI_ATTR_STMT_TYPE: 1 SELECT, 8 BEGIN ...
    std::vector<SColumn> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    int affected_rows = 0;
    std::optional<SError> error;
};

// Reads the file $TW_FAKE_OCI_FIXTURE names (nothing when it is unset), and
// the fixture's connect-error. The error fails the attach: a file that
// cannot be read or parsed is named with the line at fault.
std::optional<SError> Attach();
// ORA-01017 when the fixture has login lines and none is this pair.
std::optional<SError> CheckLogin(const std::string& user, const std::string& password);
// "<dbms-name> Release <dbms-version>" when the fixture sets either.
std::optional<std::string> Banner();
// The fixture's answer to a prepared text; null when no fixture is loaded.
// A statement no entry matches fails with ORA-00900 and its text.
std::optional<SAnswer> Answer(const std::string& statement);

} // namespace fake_oci_fixture
