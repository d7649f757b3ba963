// Fuzz target of the SQL formatter. The formatter promises to move only white
// space and to change only the case of keywords and function names, so for
// any text, in any dialect, under any option word:
//   - the dialect's lexer reads the same tokens from the input and from the
//     output, as format_tokens.h states it;
//   - formatting the output again gives it back unchanged.
//
// The first byte chooses the mode: its low four bits the dialect; bit 4 takes
// the rest as one byte per character (easy for the fuzzer to shape into SQL)
// instead of UTF-16LE units; bits 5 to 7 one of the option words below, the
// last of which reads the option word from the next three bytes. The text
// ends at its first NUL, as the formatter reads it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/fuzz/format_tokens.h"
#include "dialects/sql_formatter.h"
#include "dialects/sql_lexer.h"
#include "dialects/sql_scriptor.h"
#include "platform/core/text_convert.h"

namespace {

constexpr DBMS_TYPE kTypes[] = {DBMS_SQL_SERVER,   DBMS_SYBASE_ASE, DBMS_ORACLE,   DBMS_MYSQL, DBMS_DB2_LUW,
                                DBMS_POSTGRESQL,   DBMS_INFORMIX,   DBMS_TERADATA, DBMS_HIVE,  DBMS_VERTICA,
                                DBMS_SQL_ANYWHERE, DBMS_ODBC,       DBMS_SQLITE};

// The option words the editor's settings commonly give; the last row stands
// for an option word read from the input.
constexpr DWORD kOptionWords[] = {
    kDefaultFormatterOptions | FMT_KEYWORDS_UPPER,
    kDefaultFormatterOptions,
    FMT_AFTER_SELECT | FMT_AFTER_COMMA | FMT_BEFORE_AND_OR | FMT_FORMAT_CASE | FMT_OPERATORS_SPACED |
        FMT_BLANKS_AROUND_COMMA | FMT_BLANKS_AROUND_PARENS | FMT_KEYWORDS_UPPER | FMT_FUNCTIONS_UPPER,
    FMT_AFTER_AND_OR | FMT_BLANK_BEFORE_COMMA | FMT_BLANKS_INSIDE_PARENS | FMT_FUNCTIONS_UPPER,
    FMT_OPERATORS_TIGHT | FMT_COMMAS_TIGHT | FMT_PARENS_TIGHT,
    FMT_BEFORE_COMMA | FMT_BEFORE_AND_OR | FMT_BLANK_BEFORE_PAREN | FMT_KEYWORDS_UPPER,
    FMT_AFTER_SELECT | FMT_BEFORE_COMMA | FMT_AFTER_COMMA | FMT_BEFORE_AND_OR | FMT_AFTER_AND_OR | FMT_FORMAT_CASE,
    0,
};
constexpr std::size_t kOptionWordFromInput = std::size(kOptionWords) - 1;
constexpr DWORD kAllOptionBits = 0xFFFFF;

[[noreturn]] void Stop(const char* what, const std::u16string& detail, const std::u16string& text) {
    std::fprintf(stderr, "%s: %s\n--- text\n%s\n---\n", what, Utf16ToUtf8(detail).c_str(), Utf16ToUtf8(text).c_str());
    std::abort();
}

void CheckSameTokens(CSQLScriptor& dialect, const std::u16string& input, const std::u16string& output) {
    const std::optional<STokenParting> parting = FindTokenParting(dialect, input, output);
    if (!parting) {
        return;
    }
    const std::size_t index = parting->index;
    if (index < parting->before.size() && index < parting->after.size()) {
        Stop("formatting changed a token", parting->before[index].text + u" became " + parting->after[index].text,
             input + u"\n--- formatted\n" + output);
    }
    Stop("formatting changed the number of tokens", u"", input + u"\n--- formatted\n" + output);
}

std::u16string Format(CSQLScriptor& dialect, DWORD options, const std::u16string& text) {
    KSqlFormatter formatter;
    formatter.SetOptions(options);
    formatter.Format(dialect, text.c_str());
    return std::u16string(formatter.GetOutput().View());
}

CSQLScriptor& Dialect(std::size_t index) {
    // One dialect per kind for the whole run: making one reads its tables.
    static std::unique_ptr<CSQLScriptor> dialects[std::size(kTypes)];
    if (!dialects[index]) {
        dialects[index] = CreateScriptor(kTypes[index]);
    }
    return *dialects[index];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    const std::size_t option_index = (mode >> 5) % std::size(kOptionWords);
    DWORD options = kOptionWords[option_index];
    if (option_index == kOptionWordFromInput) {
        if (size < 3) {
            return 0;
        }
        options = (data[0] | (data[1] << 8) | (data[2] << 16)) & kAllOptionBits;
        data += 3;
        size -= 3;
    }
    std::u16string text;
    if ((mode & 0x10) != 0) {
        for (std::size_t index = 0; index < size; ++index) {
            text += static_cast<char16_t>(data[index]);
        }
    } else {
        for (std::size_t index = 0; index + 1 < size; index += 2) {
            text += static_cast<char16_t>(data[index] | (data[index + 1] << 8));
        }
    }
    text.resize(std::u16string_view(text.c_str()).size());

    CSQLScriptor& dialect = Dialect((mode & 0xF) % std::size(kTypes));
    const std::u16string once = Format(dialect, options, text);
    CheckSameTokens(dialect, text, once);
    const std::u16string twice = Format(dialect, options, once);
    if (twice != once) {
        Stop("formatting the formatted text changed it", u"", text + u"\n--- once\n" + once + u"\n--- twice\n" + twice);
    }
    return 0;
}
