/*
 * Checks how a command line is joined from argv, split into tokens and searched for switches, and
 * how it is changed before others see it. Most tests are tables whose rows run under SCOPED_TRACE,
 * so a failure names its row. The same rules are tested through `KCommandLine` and through the
 * functions that work on a plain line. The last two tests cover the rewriting of file values for a
 * running instance and the blanking of passwords in argv, where the line has to be joined before
 * the blanking.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace {

// Paths begin with "/" and may hold dashes, so a switch must not be recognised in the middle of a
// token or in a longer token that starts with a slash.
TEST(CommandLine, SwitchesCountOnlyAtTheStartOfAToken) {
    struct SwitchCase {
        const char* name;
        const char16_t* line;
        const char* present; // letters found
        const char* absent;  // letters not found
    };
    // A slash switch is a token of exactly two characters, so "/L" counts and "/Lx" does not. A
    // dash switch that takes a value may have it attached, as in "-Sdb1", but one without a value
    // must stand alone: "-Log" is not L. In "-P -Secret" the second token is used up as P's value,
    // so S is not found.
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
        // Each character of the string is a switch letter of its own; an empty string checks
        // nothing.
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
    // An empty value counts as none: `-U ""` gives the default just as a missing switch or a
    // trailing "-S" does. An unclosed quote runs to the end of the line and takes "-R" with it,
    // and of two -D switches the first one wins.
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
    // 400 characters, longer than the limit; the result must have exactly the limit's length, so
    // the value is shortened rather than refused.
    const CString path(std::u16string(400, u'a').c_str());
    const KCommandLine line(u"-Q " + path);
    EXPECT_EQ(line.GetSwitchValue(u'Q').GetLength(), kCommandLineValueMax);
}

// Joining must quote where needed for the split to give the arguments back: the path holds a
// blank, one argument is empty and one holds a tab.
TEST(CommandLine, JoinedArgumentsTokenizeBack) {
    std::vector<std::string> args = {"tarvon", "-Q", "/home/lisa/my scripts/a.sql", "", "-R", "x\ty"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        // argv points into the strings of `args`, which must therefore stay unchanged until the
        // join is done.
        argv.push_back(arg.data());
    }
    // Ends the array as the system does for `main`; the count passed below leaves this entry out.
    argv.push_back(nullptr);
    const std::vector<CString> tokens =
        KCommandLine::Tokenize(JoinCommandLine(static_cast<int>(args.size()), argv.data()));
    // The program's name is not part of the joined line, so six arguments give five tokens, and
    // token 0 matches argument 1.
    ASSERT_EQ(tokens.size(), args.size() - 1);
    for (std::size_t index = 1; index < args.size(); ++index) {
        EXPECT_EQ(U8(tokens[index - 1]), args[index]);
    }
}

} // namespace

namespace {

// The line-level functions the start-up and the hand-over ask: where the
// switch starts and its value, however the value is written.
TEST(CommandLine, SwitchFunctionsFindTheSwitchAndItsValue) {
    struct LineCase {
        const char* name;
        const char16_t* line;
        char16_t letter;
        int position;      // -1: not found
        const char* value; // "<default>" when the default comes back
    };
    // The position is that of the dash or slash, not of the letter. In "-T PostgreSQL -S   db1"
    // the first switch and its value fill 0 to 12, a blank follows at 13, and "-S" starts at 14.
    const LineCase kCases[] = {
        {"value_right_after_the_letter", u"-Sdb1", u'S', 0, "db1"},
        {"value_after_blanks", u"-T PostgreSQL -S   db1", u'S', 14, "db1"},
        {"value_after_the_slash_form", u"/S db1", u'S', 0, "db1"},
        {"quoted_value_with_blanks", u"-R -Q \"/home/lisa/my scripts/a.sql\"", u'Q', 3, "/home/lisa/my scripts/a.sql"},
        {"association_lower_case_o", u"-o \"/home/lisa/a b.sql\"", u'O', 0, "/home/lisa/a b.sql"},
        {"association_found_by_its_capital", u"\"/usr/bin/tarvon\" -o /tmp/q.sql", u'O', 18, "/tmp/q.sql"},
        {"no_such_switch", u"-S db1", u'W', -1, "<default>"},
        {"switch_inside_a_path_is_none", u"-o /srv/x-r/w.sql", u'R', -1, "<default>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const CString line(c.line);
        EXPECT_EQ(FindCommandLineSwitch(line, c.letter), c.position);
        // The yes-or-no function must agree with the position: any index from 0 up is a hit, and
        // -1 is a miss.
        EXPECT_EQ(CommandLineHasSwitch(line, c.letter), c.position >= 0);
        EXPECT_EQ(U8(GetCommandLineSwitchValue(line, c.letter, CString(u"<default>"))), c.value);
    }
}

// A line handed to a running instance names its files absolutely, so that
// the running instance (in a folder of its own) opens the same files; every
// other value stays as it was.
TEST(CommandLine, HandedOverFileValuesBecomeAbsolute) {
    struct AbsoluteCase {
        const char* name;
        const char16_t* line;
        const char* expected;
    };
    // The values of O, Q and W are file names and get the folder in front unless they are absolute
    // already. An attached value comes back as a token of its own, "-Qsub/q.sql" as "-Q
    // /home/lisa/sub/q.sql", and one with blanks is quoted again. The switch letter keeps its
    // case.
    const AbsoluteCase kCases[] = {
        {"relative_o", u"-o q.sql", "-o /home/lisa/q.sql"},
        {"absolute_o_untouched", u"-O /tmp/q.sql", "-O /tmp/q.sql"},
        {"attached_relative_q", u"-Qsub/q.sql -R", "-Q /home/lisa/sub/q.sql -R"},
        {"quoted_with_blanks", u"-W \"my s.state\"", "-W \"/home/lisa/my s.state\""},
        {"server_values_untouched", u"-S srv -T PostgreSQL -D db -U u -P \"p w\"",
         "-S srv -T PostgreSQL -D db -U u -P \"p w\""},
        {"switch_without_value", u"-L -O", "-L -O"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const CString result = AbsoluteFileSwitches(CString(c.line), CString(u"/home/lisa"));
        EXPECT_EQ(U8(result), c.expected);
        // Read back, the values are what the running instance needs.
        EXPECT_EQ(U8(GetCommandLineSwitchValue(result, u'S')), U8(GetCommandLineSwitchValue(CString(c.line), u'S')));
    }
}

// A -P value is blanked in the arguments themselves (the bytes the system
// shows as the process's command line), the rest read as before; the line
// joined before the blanking still holds the password.
TEST(CommandLine, PasswordArgumentsAreBlankedInPlace) {
    struct SBlankCase {
        const char* name;
        std::vector<std::string> args; // after the program's name
        std::vector<std::string> blanked;
    };
    // Which token is a password depends on the one before it. In "-U -P" the "-P" is U's value and
    // stays, and so does the "/P" after "-O". In "-P -R -R" the first "-R" is the password and
    // goes, while the second is a real switch. An attached value leaves its "-P" standing.
    const SBlankCase kCases[] = {
        {"separate_value", {"-S", "db", "-U", "u", "-P", "S3cret"}, {"-S", "db", "-U", "u", "-P", ""}},
        {"attached_value", {"-U", "u", "-PS3cret"}, {"-U", "u", "-P"}},
        {"lower_case_and_slash", {"-p", "S3cret", "/P", "Other"}, {"-p", "", "/P", ""}},
        {"value_with_blanks", {"-P", "S3 cret"}, {"-P", ""}},
        {"value_of_another_switch_looks_like_p", {"-U", "-P", "-Q", "q.sql"}, {"-U", "-P", "-Q", "q.sql"}},
        {"password_looks_like_a_switch", {"-P", "-R", "-R"}, {"-P", "", "-R"}},
        {"no_value_at_the_end", {"-L", "-P"}, {"-L", "-P"}},
        {"path_is_no_switch", {"/Pfile.sql", "-O", "/P"}, {"/Pfile.sql", "-O", "/P"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> storage{"tarvon"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        // The pointers are collected after the insert, since growing `storage` could move the
        // strings they point to.
        std::vector<char*> argv;
        for (std::string& arg : storage) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const int argc = static_cast<int>(storage.size());
        // Joined before the blanking, as the last check of the loop needs the password still in
        // it.
        const CString line = JoinCommandLine(argc, argv.data());
        BlankPasswordArguments(argc, argv.data());
        std::vector<std::string> after;
        for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
            // Reads the argument as a C string, up to the first NUL, so a blanked separate value
            // becomes "".
            after.emplace_back(argv[static_cast<std::size_t>(arg_idx)]);
            // The bytes are overwritten, not the pointer moved: the length
            // the system shows stays, every byte past the text is NUL.
            const std::string& original = storage[static_cast<std::size_t>(arg_idx)];
            // The string in `storage` keeps its length although its bytes were overwritten through
            // argv. For "-PS3cret" the text left is "-P", and the bytes from index 2 to the end
            // must all be NUL.
            EXPECT_EQ(original.find_first_not_of('\0', after.back().size()), std::string::npos) << original;
        }
        EXPECT_EQ(after, c.blanked);
        // With a count of 1 there is just the program's name, which the join leaves out, so the
        // line is empty.
        EXPECT_EQ(U8(JoinCommandLine(1, argv.data())), "");
        // The last argument as it was before the blanking must still be in the line, which shows
        // that the line holds its own copy of the text.
        EXPECT_NE(U8(line).find(c.args.back()), std::string::npos);
    }
}

} // namespace
