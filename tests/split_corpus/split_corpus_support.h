#pragma once
// What the corpus tests share: the corpus folder, the families, and a script
// split as the query window splits it, statement by statement with the
// dialect of its family.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/postgresql/postgresql_client_commands.h"
#include "dialects/remaining_script.h"
#include "dialects/sql_scriptor.h"
#include "platform/core/text_convert.h"

enum class EFamily { kPostgres, kMySql, kSqlite };

inline std::filesystem::path CorpusFolder() {
    return std::filesystem::path(TW_SPLIT_CORPUS_DIR);
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline DBMS_TYPE DbmsTypeOf(EFamily family) {
    switch (family) {
    case EFamily::kPostgres:
        return DBMS_POSTGRESQL;
    case EFamily::kMySql:
        return DBMS_MYSQL;
    case EFamily::kSqlite:
        break;
    }
    return DBMS_SQLITE;
}

// A script long enough to split twice as many statements as this would be
// taken for a splitter that does not move on.
inline constexpr int kMaxCorpusStatements = 5000;

// The statements of a UTF-8 script, as the dialect cuts them.
inline std::vector<std::string> SplitScript(EFamily family, const std::string& script) {
    const auto dialect = CreateScriptor(DbmsTypeOf(family));
    KRemainingScript remaining{CString(Utf8ToUtf16(script))};
    std::vector<std::string> statements;
    CString statement;
    while (dialect->GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/true)) {
        statements.push_back(Utf16ToUtf8(statement.ToStdString()));
        if (static_cast<int>(statements.size()) > kMaxCorpusStatements) {
            ADD_FAILURE() << "the splitter does not move on";
            break;
        }
    }
    return statements;
}

// What of the split statements the program sends to the server as they
// are: psql's backslash commands are its own, run or passed over by the
// dialect (pg_dump writes \restrict and \unrestrict around every dump).
inline std::vector<std::string> SentStatements(EFamily family, std::vector<std::string> statements) {
    if (family != EFamily::kPostgres) {
        return statements;
    }
    std::erase_if(statements, [](const std::string& statement) { return IsPsqlCommand(Utf8ToUtf16(statement)); });
    return statements;
}
