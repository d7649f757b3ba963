/*
 * Feeds single statements to ParseClientCommand and compares the SClientCommand that comes back. A
 * table covers the commands that give one switch, one text or a set of export flags, together with
 * statements that must come back as kNone. The grouping command has a test of its own, because it
 * fills two column lists instead of the text field. Results are converted to UTF-8 before they are
 * compared.
 */
#include "windows/client_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/utf_text.h"

namespace {

// Converts each CString to UTF-8, keeping the order, so that a column list can be compared with
// plain string literals and a mismatch prints readably.
std::vector<std::string> Texts(const std::vector<CString>& texts) {
    std::vector<std::string> out;
    for (const CString& text : texts) {
        out.push_back(U8(text));
    }
    return out;
}

// A keyword matches in either case, and an equals sign before the value is optional. A command
// that lacks its argument, or has one the parser doesn't know, gives kNone with no flags and empty
// text.
TEST(ClientCommand, ReadsEachKeywordAndItsArgument) {
    struct SCase {
        const char* name;
        const char16_t* statement;
        EClientCommand kind;
        bool on;
        DWORD flags;
        const char* text;
    };
    // The flags add up: plain excel gives 0x1, SMART adds 0x2 for 0x3, and DISPLAY adds 0x4 for
    // 0x5. TAB sets only the text, in either order with FORMAT. Outer quotes are removed from a
    // text, but a doubled quote inside stays doubled, so 'it''s' gives it''s.
    const SCase kCases[] = {
        {"results_text", u"CMD RESULTS text", EClientCommand::kResultsInGrid, false, 0, ""},
        {"results_grid_equals", u"cmd results = GRID", EClientCommand::kResultsInGrid, true, 0, ""},
        {"results_other", u"CMD RESULTS html", EClientCommand::kNone, false, 0, ""},
        {"excel_tab_smart", u"CMD EXPORT excel TAB = Sales FORMAT = SMART", EClientCommand::kExport, false, 0x3,
         "Sales"},
        {"excel_display_quoted_tab", u"CMD EXPORT excel FORMAT=DISPLAY TAB='Q1 sales'", EClientCommand::kExport, false,
         0x5, "Q1 sales"},
        {"excel_plain", u"CMD EXPORT excel", EClientCommand::kExport, false, 0x1, ""},
        {"file_rest_of_line", u"CMD EXPORT file /tmp/out put.csv", EClientCommand::kExport, false, 0x8,
         "/tmp/out put.csv"},
        {"file_quoted", u"CMD EXPORT file '/tmp/a b.csv'", EClientCommand::kExport, false, 0x8, "/tmp/a b.csv"},
        {"file_without_path", u"CMD EXPORT file", EClientCommand::kNone, false, 0, ""},
        {"diff", u"CMD DIFF before", EClientCommand::kExport, false, 0x20, "before"},
        {"print_quoted", u"CMD PRINT_MESSAGE 'done'", EClientCommand::kPrintMessage, false, 0, "done"},
        {"print_words", u"CMD PRINT_MESSAGE   step 2 of 3", EClientCommand::kPrintMessage, false, 0, "step 2 of 3"},
        {"print_inner_quote", u"CMD PRINT_MESSAGE 'it''s'", EClientCommand::kPrintMessage, false, 0, "it''s"},
        {"results_only_y", u"CMD RESULTS_ONLY Y", EClientCommand::kResultTextOnly, true, 0, ""},
        {"results_only_n", u"CMD RESULTS_ONLY n", EClientCommand::kResultTextOnly, false, 0, ""},
        {"result_current", u"CMD result_current Totals", EClientCommand::kResultCurrent, false, 0, "Totals"},
        {"result_new_quoted", u"CMD result_new \"By region\"", EClientCommand::kResultNew, false, 0, "By region"},
        {"result_name", u"CMD RESULT_NAME = Final", EClientCommand::kResultName, false, 0, "Final"},
        {"result_name_missing", u"CMD result_name", EClientCommand::kNone, false, 0, ""},
        {"transpose", u"CMD FORMAT transpose", EClientCommand::kTranspose, false, 0, ""},
        {"unknown", u"CMD SHUTDOWN now", EClientCommand::kNone, false, 0, ""},
        {"not_a_command", u"CMDX RESULTS text", EClientCommand::kNone, false, 0, ""},
        {"sql", u"SELECT 1", EClientCommand::kNone, false, 0, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const SClientCommand command = ParseClientCommand(CString(c.statement), nullptr);
        EXPECT_EQ(command.kind, c.kind);
        // The on field is compared just for the two kinds that carry a switch; in the other rows
        // the table's false is only a filler.
        if (command.kind == EClientCommand::kResultsInGrid || command.kind == EClientCommand::kResultTextOnly) {
            EXPECT_EQ(command.on, c.on);
        }
        EXPECT_EQ(command.export_flags, c.flags);
        EXPECT_EQ(U8(command.text), c.text);
    }
}

TEST(ClientCommand, GroupListSwitchesBetweenGroupAndTotalColumns) {
    // The word group or total selects the list that the following names go to, and either may come
    // again: year joins region and sales rep although total came between. Quotes keep a name with
    // a blank whole, and the semicolon ends the command, so ignored lands in neither list.
    const SClientCommand command = ParseClientCommand(
        CString(u"CMD FORMAT group region, \"sales rep\" total amount, qty group year; ignored"), nullptr);
    ASSERT_EQ(command.kind, EClientCommand::kGroup);
    EXPECT_EQ(Texts(command.group_columns), (std::vector<std::string>{"region", "sales rep", "year"}));
    EXPECT_EQ(Texts(command.total_columns), (std::vector<std::string>{"amount", "qty"}));
}

} // namespace
