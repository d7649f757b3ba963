#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

TEST(CommandLine, SwitchesCountOnlyAtTheStartOfAToken) {
    struct SwitchCase {
        const char* name;
        const char16_t* line;
        const char* present; // letters found
        const char* absent;  // letters not found
    };
    const SwitchCase kCases[] = {
        {"path_is_no_log_switch", u"/home/lisa/report.sql", "", "LHRS"},
        {"path_with_slash_s_and_o", u"/srv/sales/old/q.sql", "", "SO"},
        {"dash_inside_a_path", u"/tmp/x-ray-logs/q.sql", "", "RL"},
        {"quoted_path_with_blanks", u"\"/home/lisa/my -L files/q.sql\"", "", "L"},
        {"dash_switches", u"-L -R", "LR", "SN"},
        {"lower_case", u"-l -r -o x", "LRO", "S"},
        {"slash_switches", u"/L /r", "LR", ""},
        {"slash_needs_exactly_two_characters", u"/Lx /Rfoo", "", "LR"},
        {"valueless_switch_stands_alone", u"-Log -Rx", "", "LR"},
        {"value_switch_with_attached_value", u"-Sdb1 -Tpostgresql", "ST", ""},
        {"value_is_not_a_switch", u"-P -Secret", "P", "S"},
        {"file_association", u"-o \"/home/lisa/Documents/a b.sql\"", "O", "ADB"},
        {"blanks_and_tabs", u"  -N\t-S  srv  ", "NS", ""},
        {"lone_dash_and_slash", u"- / -- //", "", "L"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const KCommandLine line{CString(c.line)};
        for (const char* letter = c.present; *letter != '\0'; ++letter) {
            EXPECT_TRUE(line.HasSwitch(static_cast<char16_t>(*letter))) << *letter;
        }
        for (const char* letter = c.absent; *letter != '\0'; ++letter) {
            EXPECT_FALSE(line.HasSwitch(static_cast<char16_t>(*letter))) << *letter;
        }
    }
}

TEST(CommandLine, ValuesAttachedSeparatedOrQuotedAreTheSame) {
    struct ValueCase {
        const char* name;
        const char16_t* line;
        char16_t letter;
        const char* value; // "<default>" when the default comes back
    };
    const ValueCase kCases[] = {
        {"attached", u"-Sdb1", u'S', "db1"},
        {"next_token", u"-S db1", u'S', "db1"},
        {"several_blanks", u"-S    db1 -T PostgreSQL", u'S', "db1"},
        {"slash_form", u"/S db1", u'S', "db1"},
        {"lower_case", u"-s db1", u'S', "db1"},
        {"quoted_with_blanks", u"-Q \"/home/lisa/my scripts/a.sql\" -R", u'Q', "/home/lisa/my scripts/a.sql"},
        {"attached_quoted", u"-Q\"/a b/c.sql\"", u'Q', "/a b/c.sql"},
        {"unclosed_quote_takes_the_rest", u"-Q \"/a b/c.sql -R", u'Q', "/a b/c.sql -R"},
        {"the_second_switch", u"-S db1 -T PostgreSQL -D sales", u'T', "PostgreSQL"},
        {"first_occurrence_wins", u"-D one -D two", u'D', "one"},
        {"value_holding_a_switch", u"-P -Sx", u'P', "-Sx"},
        {"missing_switch", u"-S db1", u'D', "<default>"},
        {"value_at_the_end_missing", u"-S", u'S', "<default>"},
        {"empty_quoted_value", u"-U \"\" -P x", u'U', "<default>"},
        {"slash_form_attached_is_no_switch", u"/Sdb1", u'S', "<default>"},
        {"path_is_no_value", u"/home/lisa/report.sql", u'O', "<default>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const KCommandLine line{CString(c.line)};
        EXPECT_EQ(U8(line.GetSwitchValue(c.letter, CString(u"<default>"))), c.value);
    }
}

TEST(CommandLine, LongValuesAreCut) {
    const CString path(std::u16string(400, u'a').c_str());
    const KCommandLine line(u"-Q " + path);
    EXPECT_EQ(line.GetSwitchValue(u'Q').GetLength(), kCommandLineValueMax);
}

TEST(CommandLine, JoinedArgumentsTokenizeBack) {
    std::vector<std::string> args = {"tarvon", "-Q", "/home/lisa/my scripts/a.sql", "", "-R", "x\ty"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::vector<CString> tokens =
        KCommandLine::Tokenize(JoinCommandLine(static_cast<int>(args.size()), argv.data()));
    ASSERT_EQ(tokens.size(), args.size() - 1);
    for (std::size_t index = 1; index < args.size(); ++index) {
        EXPECT_EQ(U8(tokens[index - 1]), args[index]);
    }
}

} // namespace
