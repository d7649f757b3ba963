// How Oracle scripts are cut into statements as a script run takes them:
// PL/SQL blocks whole with their final ";", "/" lines, bind variables
// declared by VARIABLE lines and marked where statements use them, SQL*Plus
// lines passed over with a note, EXEC calls run as blocks, and the SET
// statements that are SQL sent as SQL.

#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbaccess/data_set.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/oracle/dialect_oracle.h"
#include "dialects/remaining_script.h"
#include "foundation/exception.h"
#include "tests/support/utf_text.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Records the declarations and uses the splitter makes on its command.
class CBindRecorder : public CFakeDbCommand {
public:
    CBindRecorder() : CFakeDbCommand(DBMS_ORACLE) {
    }
    // Each call appends "name definition" and returns the zero-based position of the new entry, so
    // the first declaration gives 0 and the second 1. Nothing is looked up: a name declared twice
    // would show twice in the list, which lets a test see repeated declarations.
    int FindParameter(const char16_t* name, const char16_t* definition) override {
        declared.push_back(U8(name) + " " + U8(definition));
        return static_cast<int>(declared.size()) - 1;
    }
    // Accepts any token, declared or not, so the splitter's marking of uses can be tested apart
    // from its declarations. The EXEC case relies on this: ":v" is recorded as used although no
    // VARIABLE line names it.
    bool SetParameter(const char16_t* token) override {
        used.push_back(U8(token));
        return true;
    }
    // Flattens the inherited message list to text in the order added. A nonzero error number
    // leaves the suffix " (error)", so a test that expects the plain text also proves the note was
    // not raised as an error.
    std::vector<std::string> Notes() const {
        std::vector<std::string> notes;
        for (const SDbMessage& message : messages) {
            notes.push_back(U8(message.text) + (message.error != 0 ? " (error)" : ""));
        }
        return notes;
    }

    std::vector<std::string> declared;
    std::vector<std::string> used;
};

// Holds copies of what one run produced, because the recorder that gathered them is local to
// SplitScript and gone once it returns.
struct SSplitRun {
    std::vector<std::string> statements;
    std::vector<std::string> declared;
    std::vector<std::string> used;
    std::vector<std::string> notes;
};

// Drives the splitter as a run does, one call per statement, with each call taking its text off
// the front of the remaining script. Declarations, uses and notes pile up in the single recorder,
// so they cover the whole script and can't be tied to one statement.
SSplitRun SplitScript(COracleScriptor& dialect, std::u16string_view script) {
    CBindRecorder command;
    // The braces matter: with parentheses around CString(script) this line would declare a
    // function instead of an object.
    KRemainingScript remaining{CString(script)};
    SSplitRun run;
    CString statement;
    while (dialect.GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/true)) {
        run.statements.push_back(U8(statement));
        // A splitter that returns true without consuming text would loop forever, so the 101st
        // statement ends the run. ADD_FAILURE is used because the fatal assertions contain a plain
        // return, which a function with a result can't compile.
        if (run.statements.size() > 100) {
            ADD_FAILURE() << "the splitter does not move on";
            break;
        }
    }
    // A false return must mean the script is used up, not that the splitter gave up midway with
    // text left over.
    EXPECT_EQ(remaining.GetLength(), 0);
    // The dialect belongs to the caller and outlives the local command, so a pointer still held
    // here would dangle after the return.
    EXPECT_EQ(dialect.BindCommand, nullptr) << "the command outlived the call";
    run.declared = command.declared;
    run.used = command.used;
    run.notes = command.Notes();
    return run;
}

// The rows are filled by position, so the member order is part of every case. Lists left off
// default to empty and are still compared: a case without notes asserts that no note was made.
struct SOracleSplitCase {
    const char* name;
    std::u16string_view script;
    std::vector<std::string> statements;
    std::vector<std::string> declared = {};
    std::vector<std::string> used = {};
    std::vector<std::string> notes = {};
};

TEST(OracleSplit, ScriptsSplitAsARunTakesThem) {
    // The rows fix what is kept and what is cut. Plain SQL loses its closing semicolon, while a
    // PL/SQL block keeps the one after END. A declared name gains a colon if it lacks one, and a
    // trailing comment is dropped: "var n number -- a count; of 'x'" becomes ":n number". "EXEC
    // p(1)" becomes "BEGIN p(1); END;", and a semicolon already closing the call is not doubled.
    // ":new.id" in a trigger is reported as a use like any bind variable.
    const SOracleSplitCase kCases[] = {
        {"bind_variable_block_and_slash",
         u"VARIABLE x NUMBER\nBEGIN\n  :x := 42;\nEND;\n/\n",
         {"BEGIN\n  :x := 42;\nEND;"},
         {":x NUMBER"},
         {":x"}},
        {"var_with_colon_and_length",
         u"var :name VARCHAR2 (30 CHAR) ;\nvar n number -- a count; of 'x'\nSELECT :name, :n FROM dual;",
         {"SELECT :name, :n FROM dual"},
         {":name VARCHAR2 (30 CHAR)", ":n number"},
         {":name", ":n"}},
        {"sqlplus_lines_skipped_with_a_note",
         u"SET SERVEROUTPUT ON SIZE 1000000\nspool /tmp/out.txt\nPROMPT it's done; really\nSELECT 1 FROM dual;",
         {"SELECT 1 FROM dual"},
         {},
         {},
         {"SQL*Plus command skipped: SET SERVEROUTPUT ON SIZE 1000000", "SQL*Plus command skipped: spool /tmp/out.txt",
          "SQL*Plus command skipped: PROMPT it's done; really"}},
        {"sql_set_statements_sent",
         u"SET TRANSACTION READ ONLY;\nset role all;\nSET CONSTRAINTS ALL DEFERRED;\nSet Constraint c1 IMMEDIATE;\n",
         {"SET TRANSACTION READ ONLY", "set role all", "SET CONSTRAINTS ALL DEFERRED", "Set Constraint c1 IMMEDIATE"}},
        {"set_of_another_word_is_sqlplus",
         u"SET transactional_mode ON\nSELECT 1 FROM dual;",
         {"SELECT 1 FROM dual"},
         {},
         {},
         {"SQL*Plus command skipped: SET transactional_mode ON"}},
        {"exec_and_execute_run_as_blocks",
         u"EXEC p(1)\nexecute pkg.q('a;b', :v);\n",
         {"BEGIN p(1); END;", "BEGIN pkg.q('a;b', :v); END;"},
         {},
         {":v"}},
        {"exit_at_the_end_skipped",
         u"BEGIN\n  LOOP\n    EXIT;\n  END LOOP;\nEND;\n/\nexit;\n",
         {"BEGIN\n  LOOP\n    EXIT;\n  END LOOP;\nEND;"},
         {},
         {},
         {"SQL*Plus command skipped: exit;"}},
        {"cmd_line", u"CMD dir c:\\temp\nSELECT 2 FROM dual;", {"CMD dir c:\\temp", "SELECT 2 FROM dual"}},
        {"create_or_replace_procedure_whole",
         u"CREATE OR REPLACE PROCEDURE p (a IN NUMBER) IS\n  b NUMBER := a;\nBEGIN\n  IF b > 0 THEN\n    b := 0;\n  "
         u"END "
         u"IF;\nEND p;\n/\nSELECT 1 FROM dual;",
         {"CREATE OR REPLACE PROCEDURE p (a IN NUMBER) IS\n  b NUMBER := a;\nBEGIN\n  IF b > 0 THEN\n    b := 0;\n  "
          "END IF;\nEND p;",
          "SELECT 1 FROM dual"}},
        {"package_body_whole",
         u"CREATE OR REPLACE PACKAGE BODY pk AS\n  PROCEDURE a IS BEGIN NULL; END;\n  FUNCTION b RETURN NUMBER IS\n  "
         u"BEGIN\n    FOR r IN (SELECT 1 x FROM dual) LOOP NULL; END LOOP;\n    RETURN 1;\n  END;\nEND pk;\n/\n",
         {"CREATE OR REPLACE PACKAGE BODY pk AS\n  PROCEDURE a IS BEGIN NULL; END;\n  FUNCTION b RETURN NUMBER IS\n  "
          "BEGIN\n    FOR r IN (SELECT 1 x FROM dual) LOOP NULL; END LOOP;\n    RETURN 1;\n  END;\nEND pk;"}},
        {"trigger_whole",
         u"CREATE OR REPLACE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW\nBEGIN\n  :new.id := s.NEXTVAL;\nEND;\n/\n",
         {"CREATE OR REPLACE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW\nBEGIN\n  :new.id := s.NEXTVAL;\nEND;"},
         {},
         {":new.id"}},
        {"or_replace_type_body_whole",
         u"CREATE OR REPLACE TYPE BODY pt AS\n  MEMBER FUNCTION area RETURN NUMBER IS\n  BEGIN\n    RETURN w * h;\n  "
         u"END;\n  MEMBER PROCEDURE grow IS\n  BEGIN\n    w := w + 1;\n  END;\nEND;\n/\nSELECT 1 FROM dual;",
         {"CREATE OR REPLACE TYPE BODY pt AS\n  MEMBER FUNCTION area RETURN NUMBER IS\n  BEGIN\n    RETURN w * h;\n  "
          "END;\n  MEMBER PROCEDURE grow IS\n  BEGIN\n    w := w + 1;\n  END;\nEND;",
          "SELECT 1 FROM dual"}},
        {"select_ended_by_semicolon_and_by_slash",
         u"SELECT 'a;b' FROM dual;\nSELECT \"Mixed;Name\" FROM dual\n/\n-- trailing comment only\n",
         {"SELECT 'a;b' FROM dual", "SELECT \"Mixed;Name\" FROM dual"}},
        {"non_ascii_text_kept",
         u"SELECT 'Größe; ünd €' FROM dual;\nINSERT INTO \"Tëst\" VALUES ('ß');",
         {"SELECT 'Größe; ünd €' FROM dual", "INSERT INTO \"Tëst\" VALUES ('ß')"}},
    };
    for (const SOracleSplitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new dialect for each row keeps state left by one script from changing the result of
        // the next.
        COracleScriptor dialect;
        const SSplitRun run = SplitScript(dialect, c.script);
        // These four checks are non-fatal, so one broken row reports all its differing lists. Each
        // compares count and order as well as content.
        EXPECT_THAT(run.statements, ElementsAreArray(c.statements));
        EXPECT_THAT(run.declared, ElementsAreArray(c.declared));
        EXPECT_THAT(run.used, ElementsAreArray(c.used));
        EXPECT_THAT(run.notes, ElementsAreArray(c.notes));
    }
}

// A declaration without a name or a type stops the script with its reason;
// the line is taken off, so a caller that goes on meets the rest.
TEST(OracleSplit, ADeclarationWithoutNameOrTypeStopsWithItsReason) {
    struct SBadCase {
        const char* name;
        std::u16string_view script;
        std::string message;
    };
    // The expected text ends with whatever stood where the name should be: "(" in the second row,
    // nothing in the first, where the line ends after VARIABLE. The trailing spaces are part of
    // the exact comparison.
    const SBadCase kCases[] = {
        {"variable_alone", u"VARIABLE\nSELECT 1 FROM dual;", "Expected Variable name: "},
        {"variable_with_parenthesis", u"VARIABLE (x) NUMBER\nSELECT 1 FROM dual;", "Expected Variable name: ("},
        {"var_without_type", u"VAR y\nSELECT 1 FROM dual;",
         "Missing Variable type: [NUMBER | VARCHAR2 | REFCURSOR | CLOB] "},
    };
    for (const SBadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        COracleScriptor dialect;
        CBindRecorder command;
        KRemainingScript remaining{CString(c.script)};
        CString statement;
        try {
            dialect.GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/true);
            ADD_FAILURE() << "no exception";
        } catch (const KException& error) {
            EXPECT_EQ(U8(error.message), c.message);
        }
        EXPECT_THAT(command.declared, IsEmpty());
        // The call switched variables on, and leaving by exception must switch them off again just
        // as a normal return would.
        EXPECT_FALSE(dialect.VariablesEnabled);
        // Fatal, because after a failed call the next check would only read an old statement.
        // Reusing the same dialect, command and script shows that all three remain usable after
        // the exception.
        ASSERT_TRUE(dialect.GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/true));
        EXPECT_EQ(U8(statement), "SELECT 1 FROM dual");
    }
}

// The editor splits without a command: nothing is declared or noted, and
// the statements are the same.
TEST(OracleSplit, WithoutACommandTheSameStatementsAndNoNotes) {
    COracleScriptor dialect;
    // Only the block is a statement here. The first two lines must be consumed although there is
    // no command to take the declaration or the note, and ":x" must pass through unmarked.
    KRemainingScript remaining{CString(u"VARIABLE x NUMBER\nSET PAGESIZE 0\nBEGIN :x := 1; END;\n/\n")};
    CString statement;
    std::vector<std::string> statements;
    while (dialect.GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/false)) {
        statements.push_back(U8(statement));
    }
    EXPECT_THAT(statements, ElementsAre("BEGIN :x := 1; END;"));
}

// The notes of the lines passed over reach the run's messages with the next
// statement, before what the server says about it.
TEST(OracleSplit, NotesOfSkippedLinesSurviveTheStatementRun) {
    COracleScriptor dialect;
    CBindRecorder command;
    // Both SELECTs in the script have this text, so each run is expected to bring the server's
    // message once.
    command.AddResponse({.text = u"SELECT 1 FROM dual",
                         .action = [](CDbCommand& run) { run.AddMessage(u"from the server", nullptr, 0, 0); }});
    // Stands for an old message in the list. It is missing from the expected notes below, so it
    // has to be cleared without taking the fresh SPOOL note with it.
    command.AddMessage(u"left by the statement before", nullptr, 0, 0);
    KRemainingScript remaining{CString(u"SPOOL off\nSELECT 1 FROM dual;\nSELECT 1 FROM dual;")};
    CString statement;
    // One call passes over the SPOOL line and returns the SELECT after it, so the note already
    // exists before the statement is executed.
    ASSERT_TRUE(dialect.GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/true));
    SDBDataSet data_set;
    ASSERT_TRUE(dialect.ExecuteStatement(&command, data_set, statement));
    EXPECT_THAT(command.Notes(), ElementsAre("SQL*Plus command skipped: SPOOL off", "from the server"));

    // The next statement has no notes of its own: nothing is carried over.
    ASSERT_TRUE(dialect.GetNextStatement(nullptr, &command, statement, remaining, /*enable_variables=*/true));
    ASSERT_TRUE(dialect.ExecuteStatement(&command, data_set, statement));
    // The exact match also rules out the first run's server message: two copies here would mean
    // the list was not emptied between statements.
    EXPECT_THAT(command.Notes(), ElementsAre("from the server"));
}

} // namespace
