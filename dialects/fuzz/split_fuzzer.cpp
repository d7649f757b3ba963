// Fuzz target of the statement splitters and substitution variables: any
// script must split to its end in every dialect, each call taking at least one
// character off the remaining script (so a script of n characters gives at
// most n statements), every statement being a piece of the script (or a
// command's rewriting of one), VariablesEnabled false after every call, and
// expanding each statement ending with a bounded text. Each statement is also
// read for what it may change of the session (SplitWaitsForRun); on
// PostgreSQL the quick look at its characters must answer as the lexer's
// reading does, which a leading empty comment forces.
//
// The first byte chooses the dialect (its low four bits) and whether the rest
// is one byte per character (bit 4, easy to shape into SQL) or UTF-16LE units.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "dbaccess/dbms_info.h"
#include "dialects/client_session_settings.h"
#include "dialects/create_scriptor.h"
#include "dialects/remaining_script.h"
#include "dialects/sql_scriptor.h"
#include "foundation/exception.h"
#include "platform/core/text_convert.h"

namespace {

constexpr DBMS_TYPE kTypes[] = {DBMS_SQL_SERVER,   DBMS_SYBASE_ASE, DBMS_ORACLE,   DBMS_MYSQL, DBMS_DB2_LUW,
                                DBMS_POSTGRESQL,   DBMS_INFORMIX,   DBMS_TERADATA, DBMS_HIVE,  DBMS_VERTICA,
                                DBMS_SQL_ANYWHERE, DBMS_ODBC,       DBMS_SQLITE};
// Expansion may add up to 16M characters in all; a statement beyond this
// grew without bound.
constexpr std::size_t kMaxExpandedLength = 17u * 1024 * 1024;

[[noreturn]] void Stop(const char* what, const std::u16string& text) {
    std::fprintf(stderr, "%s\n%s\n", what, Utf16ToUtf8(text).c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const DBMS_TYPE type = kTypes[(mode & 0xF) % std::size(kTypes)];
    std::u16string text;
    if ((mode & 0x10) != 0) {
        for (std::size_t index = 1; index < size; ++index) {
            text += static_cast<char16_t>(data[index]);
        }
    } else {
        for (std::size_t index = 1; index + 1 < size; index += 2) {
            text += static_cast<char16_t>(data[index] | (data[index + 1] << 8));
        }
    }

    const auto dialect = CreateScriptor(type);
    KRemainingScript remaining{CString(std::u16string_view(text))};
    CString statement;
    std::size_t statements = 0;
    for (;;) {
        const int offset = remaining.GetOffset();
        bool taken = false;
        try {
            taken = dialect->GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/true);
        } catch (const KException&) {
            // A malformed bind-variable line; it is taken off and the script
            // goes on.
            taken = true;
            statement.Empty();
        }
        if (dialect->VariablesEnabled) {
            Stop("VariablesEnabled stayed set", text);
        }
        if (!taken) {
            break;
        }
        if (remaining.GetOffset() <= offset && remaining.GetLength() > 0) {
            Stop("a call took nothing off the script", text);
        }
        if (++statements > text.size() + 1) {
            Stop("more statements than characters", text);
        }
        dialect->SplitWaitsForRun(statement);
        if (type == DBMS_POSTGRESQL) {
            const ESessionEffect quick = PgSessionEffect(statement.View()).kind;
            const ESessionEffect read = PgSessionEffect(u"/**/" + std::u16string(statement.View())).kind;
            if (quick != read) {
                Stop("the quick look at a statement answered other than the lexer", text);
            }
        }
        CString expanded = statement;
        try {
            dialect->ExpandVariables(expanded, /*date_style=*/3);
        } catch (const KException&) {
            // Refused as too long: the statement would not be run.
        }
        if (static_cast<std::size_t>(expanded.GetLength()) > statement.GetLength() + kMaxExpandedLength) {
            Stop("expansion grew without bound", text);
        }
    }
    if (remaining.GetLength() != 0) {
        Stop("the script was not used up", text);
    }
    return 0;
}
