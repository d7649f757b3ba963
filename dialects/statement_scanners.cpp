// The statement-end scanners of KSqlLexer: where one statement of a script
// ends, for each family of dialects. They read tokens with NextToken and
// keep no state beyond one call, so splitting a script is one pass over it:
// each scanner moves forward only (a token is re-read only within its own
// word), and every statement costs the time of reading it once.
//
// What ends a statement:
//   ScanToSeparator        a separator word ("GO"), a "/" line, a ";" the
//                          dialect accepts
//   ScanBlockStatement     as above, with BEGIN ... END blocks and
//                          parentheses read whole
//   ScanInformixStatement  ";", with CREATE FUNCTION / PROCEDURE bodies read
//                          to END FUNCTION / END PROCEDURE
//   ScanPostgresStatement  ";" outside parentheses and a routine's BEGIN ...
//                          END
//   ScanOracleStatement    ";" and "/" lines, with PL/SQL blocks read to
//                          their END and the ";" after it
//   ScanDelimitedStatement a delimiter text set by the script (DELIMITER,
//                          --#SET), found character by character
//
// A BEGIN that starts a transaction ("BEGIN;", "BEGIN WORK", "BEGIN TRAN")
// is a statement like any other: only a BEGIN followed by something else
// opens a block.

#include "dialects/sql_lexer.h"

#include "platform/core/text_case.h"

namespace {

// The word that may follow BEGIN when it starts a transaction rather than a
// block: "BEGIN WORK", "BEGIN ISOLATION LEVEL ...". TRAN and TRANSACTION
// have a kind of their own.
bool IsTransactionWord(const KSqlLexer::TokenText& text) {
    return EqualsNoCaseView(text.View(), u"WORK") || EqualsNoCaseView(text.View(), u"ISOLATION");
}

// A word ending in ':' (the lexer keeps ':' inside words) is a label such as
// "outer_loop:".
bool IsLabel(const KSqlLexer::TokenText& text) {
    return text.GetLength() > 1 && text[text.GetLength() - 1] == u':';
}

// The text at `text` begins with `pattern` (of `length` characters), ignoring
// case. A line feed or the end in the text stops the comparison, so it never
// reads past the line.
bool StartsWithNoCase(const char16_t* text, const char16_t* pattern, int length) {
    for (int index = 0; index < length; ++index) {
        const char16_t ch = text[index];
        if (ch == u'\0' || (ch != pattern[index] && ToUpperChar(ch) != ToUpperChar(pattern[index]))) {
            return false;
        }
    }
    return true;
}

int TextLengthOf(const char16_t* text) {
    int length = 0;
    while (text[length] != u'\0') {
        ++length;
    }
    return length;
}

// Where a statement may hold a compound statement (EBeginBlocks::
// kCompoundStatements), read from its tokens as they come:
//   kStart      nothing read: "BEGIN NOT ATOMIC" opens a block here
//   kWord       one word read, which a ":" makes a label
//   kLabel      after a label at the start: BEGIN opens a block
//   kCreate     CREATE or REPLACE, up to the kind of object
//   kRoutine    a PROCEDURE, FUNCTION, TRIGGER or EVENT: its body's BEGIN
//               opens a block
//   kPlain      anything else: BEGIN is a name
// In a routine's head a BEGIN is its body's only after what may end the
// head: ")", a word (a type, DETERMINISTIC, ROW, a label), a string (a
// COMMENT), a quoted name or DO. After SET, "=", ",", SELECT ... it is a
// name: "UPDATE t SET begin = 1" in a body without BEGIN.
class KCompoundPlace {
public:
    enum class EOpens { kNo, kYes, kIfNotAtomic };

    EOpens BeginOpensBlock() const {
        switch (m_head) {
        case EHead::kStart:
            return EOpens::kIfNotAtomic;
        case EHead::kLabel:
            return EOpens::kYes;
        case EHead::kRoutine:
            return m_body_may_start ? EOpens::kYes : EOpens::kNo;
        default:
            return EOpens::kNo;
        }
    }

    // Takes in the statement's next token (not a comment), `colon` when it
    // is the operator ":".
    void Take(int kind, const KSqlLexer::TokenText& text, bool colon) {
        if (kind == TK_WORD && IsExecutableCommentMark(text)) {
            return;
        }
        switch (m_head) {
        case EHead::kStart:
            if (kind == TK_KW_CREATE || kind == TK_KW_REPLACE) {
                m_head = EHead::kCreate;
            } else if (kind == TK_WORD) {
                m_head = IsLabel(text) ? EHead::kLabel : EHead::kWord;
            } else {
                m_head = EHead::kPlain;
            }
            return;
        case EHead::kWord:
            m_head = colon ? EHead::kLabel : EHead::kPlain;
            return;
        case EHead::kLabel:
            m_head = EHead::kPlain;
            return;
        case EHead::kCreate:
            if (kind == TK_KW_PROCEDURE || kind == TK_KW_FUNCTION || kind == TK_KW_TRIGGER ||
                (kind == TK_WORD && EqualsNoCaseView(text.View(), u"EVENT"))) {
                m_head = EHead::kRoutine;
            } else if (kind == TK_KW_TABLE || kind == TK_KW_VIEW || kind == TK_OBJECT_KIND || kind == TK_KW_MACRO) {
                m_head = EHead::kPlain;
            }
            return;
        case EHead::kRoutine:
            m_body_may_start = MayEndRoutineHead(kind, text, colon);
            return;
        case EHead::kPlain:
            return;
        }
    }

private:
    enum class EHead { kStart, kWord, kLabel, kCreate, kRoutine, kPlain };

    // "/*!50003" and its "*/" wrap SQL the server reads as if they were not
    // there.
    static bool IsExecutableCommentMark(const KSqlLexer::TokenText& text) {
        return (text.GetLength() >= 2 && text[0] == u'/' && text[1] == u'*') || text.View() == u"*/";
    }
    static bool MayEndRoutineHead(int kind, const KSqlLexer::TokenText& text, bool colon) {
        switch (kind) {
        case TK_STRING:
        case TK_QUOTED_NAME:
        case TK_KW_DO:
            return true;
        case TK_OPERATOR:
            return colon || text.View() == u")";
        case TK_WORD:
            return text[text.GetLength() - 1] != u'.' && !EqualsNoCaseView(text.View(), u"RETURN");
        default:
            return false;
        }
    }

    EHead m_head = EHead::kStart;
    bool m_body_may_start = false;
};

// Moves the source one character on, counting a line feed it steps over.
template <class Source> char16_t StepCounting(Source& source, int& line_count) {
    if (source.Peek() == u'\n') {
        ++line_count;
    }
    return source.Next();
}

} // namespace

void KSqlLexer::MarkStatementStart() {
    m_statement_start = m_source ? m_source->GetPosition() : 0;
    m_statement_start_line = m_line_count;
}

bool KSqlLexer::IsSeparatorToken(int kind, bool semicolon_separates) {
    if (kind == TK_SEMICOLON) {
        return semicolon_separates;
    }
    if (m_handler == nullptr) {
        return false;
    }
    if (kind == TK_OPERATOR || (kind == TK_WORD && m_token_text.GetLength() == 1)) {
        return m_handler->IsBatchSeparator(m_token_text.GetText());
    }
    return false;
}

// A trigger's body is read as the shell of the embedded database reads it:
// once the statement has begun [EXPLAIN] CREATE [TEMP|TEMPORARY] TRIGGER, a
// ";" ends it only when the tokens before it are "; END" (comments aside).
// The shell's terminator lines ("go", "/") stand for a ";": in a trigger's
// body they too end it only after "; END", and are SQL text before that.
int KSqlLexer::ScanToSeparator(bool trigger_bodies, bool at_line_start) {
    if ((m_rules & (SQL_LEX_TERMINATOR_LINES | SQL_LEX_GO_LINES)) != 0 && SkipToTerminatorLine(at_line_start)) {
        return m_token_kind = TK_BATCH_SEPARATOR;
    }
    SkipBlanks(/*stop_at_line_feed=*/false);
    MarkStatementStart();
    const bool semicolon_separates = m_handler && m_handler->IsBatchSeparator(u";");
    // The statement's head: 0 nothing read, 1 CREATE, 2 CREATE TEMP, 3 a
    // trigger, -1 anything else. In a trigger, `after` is 1 after a ";" and
    // 2 after "; END".
    int head = trigger_bodies ? 0 : -1;
    int after = 0;
    bool first = true;
    for (;;) {
        const int kind = NextToken(/*keep_string_text=*/false);
        if (kind == TK_COMMENT) {
            continue;
        }
        if (first) {
            first = false;
            if (kind != TK_END && m_handler && !m_token_text.IsEmpty() &&
                m_handler->IsScriptCommand(m_token_text.GetText())) {
                return m_token_kind = TK_SCRIPT_COMMAND;
            }
        }
        if (kind == TK_BATCH_SEPARATOR && head == 3 && after != 2) {
            after = 0;
            continue;
        }
        if (kind == TK_END || kind == TK_BATCH_SEPARATOR) {
            return kind;
        }
        if (head >= 0 && head < 3) {
            const bool temporary = kind == TK_WORD && (EqualsNoCaseView(m_token_text.View(), u"TEMP") ||
                                                       EqualsNoCaseView(m_token_text.View(), u"TEMPORARY"));
            if (head == 0 && kind == TK_KW_CREATE) {
                head = 1;
            } else if (head == 0 && kind == TK_WORD && EqualsNoCaseView(m_token_text.View(), u"EXPLAIN")) {
                // The plan of the CREATE: still one statement.
            } else if (head == 1 && temporary) {
                head = 2;
            } else if ((head == 1 || head == 2) && kind == TK_KW_TRIGGER) {
                head = 3;
            } else {
                head = -1;
            }
        }
        if (kind == TK_SEMICOLON && semicolon_separates) {
            if (head != 3 || after == 2) {
                return m_token_kind = TK_BATCH_SEPARATOR;
            }
            after = 1;
            continue;
        }
        if (head == 3) {
            after = (after == 1 && kind == TK_KW_END) ? 2 : 0;
        }
    }
}

bool KSqlLexer::SkipToTerminatorLine(bool at_line_start) {
    while (SkipBlanks(/*stop_at_line_feed=*/true)) {
        if (m_source->Peek() == u'\n') {
            Advance();
            at_line_start = true;
            continue;
        }
        if (at_line_start && CheckLineStart(/*only_slash=*/true) == TK_BATCH_SEPARATOR) {
            m_statement_start = m_source->GetTokenStart();
            m_statement_start_line = m_line_count;
            return true;
        }
        return false;
    }
    return false;
}

int KSqlLexer::BeginStatement(bool slash_line_ends) {
    for (;;) {
        if (!SkipBlanks(/*stop_at_line_feed=*/false)) {
            MarkStatementStart();
            return m_token_kind = TK_END;
        }
        const int line_kind = CheckLineStart(/*only_slash=*/false);
        if (line_kind == TK_SCRIPT_COMMAND) {
            m_statement_start = m_source->GetTokenStart();
            m_statement_start_line = m_line_count;
            return m_token_kind = TK_SCRIPT_COMMAND;
        }
        if (line_kind == TK_BATCH_SEPARATOR) {
            if (slash_line_ends) {
                m_statement_start = m_source->GetTokenStart();
                m_statement_start_line = m_line_count;
                return m_token_kind = TK_BATCH_SEPARATOR;
            }
            continue;
        }
        if ((m_rules & SQL_LEX_BACKSLASH_TERMINATORS) != 0 && SkipDashComment()) {
            continue;
        }
        const int begun = BeginToken();
        if (begun == TK_COMMENT) {
            continue;
        }
        MarkStatementStart();
        if (begun == TK_END) {
            return m_token_kind = TK_END;
        }
        return 0;
    }
}

int KSqlLexer::ScanBlockStatement(bool stop_at_var, bool& saw_procedure, EBeginBlocks begin_blocks) {
    const int begun = BeginStatement(/*slash_line_ends=*/false);
    if (begun != 0) {
        return begun;
    }
    return ScanBlockBody(stop_at_var, saw_procedure, begin_blocks);
}

int KSqlLexer::ScanBlockBody(bool stop_at_var, bool& saw_procedure, EBeginBlocks begin_blocks) {
    const bool semicolon_separates = m_handler && m_handler->IsBatchSeparator(u";");
    const bool backslash_terminators = (m_rules & SQL_LEX_BACKSLASH_TERMINATORS) != 0;
    KCompoundPlace place;
    int kind = NextToken(/*keep_string_text=*/false);
    if (stop_at_var && (kind == TK_VAR || kind == TK_VARIABLE)) {
        return kind;
    }
    for (;;) {
        if (kind == TK_END || kind == TK_BATCH_SEPARATOR) {
            return kind;
        }
        if (backslash_terminators && kind == TK_WORD && CutAtBackslashTerminator()) {
            return m_token_kind = TK_BATCH_SEPARATOR;
        }
        if (IsSeparatorToken(kind, semicolon_separates)) {
            return m_token_kind = TK_BATCH_SEPARATOR;
        }
        if (kind == TK_COMMENT) {
            kind = NextToken(/*keep_string_text=*/false);
            continue;
        }
        const KCompoundPlace::EOpens opens =
            begin_blocks == EBeginBlocks::kAnywhere ? KCompoundPlace::EOpens::kYes : place.BeginOpensBlock();
        if (kind == TK_KW_BEGIN && opens != KCompoundPlace::EOpens::kNo) {
            int next = NextToken(/*keep_string_text=*/false);
            while (next == TK_COMMENT) {
                next = NextToken(/*keep_string_text=*/false);
            }
            const bool transaction = next == TK_END || next == TK_BATCH_SEPARATOR || next == TK_KW_TRANSACTION ||
                                     IsSeparatorToken(next, semicolon_separates) ||
                                     (next == TK_WORD && IsTransactionWord(m_token_text));
            const bool not_atomic = next == TK_WORD && EqualsNoCaseView(m_token_text.View(), u"NOT");
            if (transaction || (opens == KCompoundPlace::EOpens::kIfNotAtomic && !not_atomic)) {
                place.Take(TK_KW_BEGIN, m_token_text, /*colon=*/false);
                kind = next;
                continue;
            }
            if (SkipBlock(next) == TK_END) {
                return TK_END;
            }
            return FinishBlockLine(semicolon_separates);
        }
        if (kind == TK_KW_PROCEDURE) {
            saw_procedure = true;
        } else if (IsOperator(u'(')) {
            if (SkipParentheses() == TK_END) {
                return TK_END;
            }
            // The list read whole counts as its ")".
        }
        place.Take(m_token_kind, m_token_text, IsOperator(u':'));
        kind = NextToken(/*keep_string_text=*/false);
    }
}

// Block keywords such as IF, FOR and REPEAT also occur inside statements
// ("DROP TABLE IF EXISTS", "SELECT ... FOR UPDATE", "IF(a, b, c)"), where no
// END closes them. They open a level only where a statement of the block
// begins: after ";", BEGIN, THEN, ELSE, DO, LOOP, REPEAT, a label or ATOMIC.
// CASE opens one wherever it stands (a CASE expression ends with END as a
// CASE statement does), except in END CASE.
int KSqlLexer::SkipBlock(int first_kind) {
    int depth = 1;
    int kind = first_kind;
    int previous = TK_KW_BEGIN;
    bool statement_begins = true;
    for (;; previous = kind, kind = NextToken(/*keep_string_text=*/false)) {
        switch (kind) {
        case TK_END:
            return TK_END;
        case TK_COMMENT:
            // Seen through: the token before it stays the previous one.
            kind = previous;
            continue;
        case TK_KW_BEGIN:
            ++depth;
            break;
        case TK_KW_CASE:
            if (previous != TK_KW_END) {
                ++depth;
            }
            break;
        case TK_KW_IF:
        case TK_KW_FOR:
        case TK_KW_WHILE:
        case TK_KW_LOOP:
        case TK_KW_REPEAT:
            if (statement_begins) {
                ++depth;
            }
            break;
        case TK_KW_DECLARE: {
            // A declaration runs to its ";"; a handler's body is a block.
            int declared = NextToken(/*keep_string_text=*/false);
            while (declared != TK_END && declared != TK_SEMICOLON && declared != TK_KW_BEGIN) {
                declared = NextToken(/*keep_string_text=*/false);
            }
            if (declared == TK_END) {
                return TK_END;
            }
            if (declared == TK_KW_BEGIN && SkipBlock(NextToken(/*keep_string_text=*/false)) == TK_END) {
                return TK_END;
            }
            kind = m_token_kind;
            break;
        }
        case TK_KW_END:
            if (--depth == 0) {
                return m_token_kind = TK_KW_END;
            }
            break;
        default:
            break;
        }
        switch (kind) {
        case TK_SEMICOLON:
        case TK_KW_BEGIN:
        case TK_KW_THEN:
        case TK_KW_ELSE:
        case TK_KW_DO:
        case TK_KW_LOOP:
        case TK_KW_REPEAT:
            statement_begins = true;
            break;
        case TK_WORD:
            statement_begins = IsLabel(m_token_text) || EqualsNoCaseView(m_token_text.View(), u"ATOMIC");
            break;
        case TK_OPERATOR:
            statement_begins = IsOperator(u':');
            break;
        default:
            statement_begins = false;
            break;
        }
    }
}

int KSqlLexer::FinishBlockLine(bool semicolon_separates) {
    for (;;) {
        if (!SkipBlanks(/*stop_at_line_feed=*/true)) {
            return m_token_kind = TK_KW_END;
        }
        if (m_source->Peek() == u'\n') {
            return m_token_kind = TK_KW_END;
        }
        const int kind = NextToken(/*keep_string_text=*/false);
        if (kind == TK_END) {
            return m_token_kind = TK_KW_END;
        }
        if (kind == TK_BATCH_SEPARATOR) {
            return kind;
        }
        if (IsSeparatorToken(kind, semicolon_separates)) {
            return m_token_kind = TK_BATCH_SEPARATOR;
        }
    }
}

int KSqlLexer::SkipParentheses() {
    int depth = 1;
    for (;;) {
        const int kind = NextToken(/*keep_string_text=*/false);
        if (kind == TK_END) {
            return TK_END;
        }
        if (kind != TK_OPERATOR) {
            continue;
        }
        if (IsOperator(u'(')) {
            ++depth;
        } else if (IsOperator(u')') && --depth == 0) {
            return TK_OPERATOR;
        }
    }
}

int KSqlLexer::ScanInformixStatement() {
    const int begun = BeginStatement(/*slash_line_ends=*/false);
    if (begun != 0) {
        return begun;
    }
    const bool semicolon_separates = m_handler && m_handler->IsBatchSeparator(u";");
    int kind = NextToken(/*keep_string_text=*/false);
    for (;;) {
        if (kind == TK_END || kind == TK_BATCH_SEPARATOR) {
            return kind;
        }
        if (IsSeparatorToken(kind, semicolon_separates)) {
            return m_token_kind = TK_BATCH_SEPARATOR;
        }
        if (kind != TK_KW_CREATE) {
            kind = NextToken(/*keep_string_text=*/false);
            continue;
        }
        const int routine = SkipCreateWords();
        if (routine != TK_KW_FUNCTION && routine != TK_KW_PROCEDURE) {
            kind = routine;
            continue;
        }
        // The body holds ";" freely; it ends at END FUNCTION or END
        // PROCEDURE, and the statement at the ";" after that.
        bool after_end = false;
        for (;;) {
            const int body = NextToken(/*keep_string_text=*/false);
            if (body == TK_END) {
                return TK_END;
            }
            if (body == TK_COMMENT) {
                continue;
            }
            if (after_end && body == routine) {
                break;
            }
            after_end = body == TK_KW_END;
        }
        do {
            kind = NextToken(/*keep_string_text=*/false);
        } while (kind != TK_END && kind != TK_BATCH_SEPARATOR && !IsSeparatorToken(kind, semicolon_separates));
    }
}

int KSqlLexer::SkipCreateWords() {
    int kind;
    do {
        kind = NextToken(/*keep_string_text=*/false);
    } while (kind == TK_WORD || kind == TK_COMMENT || kind == TK_KW_OR || kind == TK_KW_REPLACE);
    return kind;
}

// As the server's own client reads a script: a ";" ends the statement only
// outside parentheses, and, in a statement that begins CREATE [OR REPLACE]
// FUNCTION or PROCEDURE, outside its BEGIN ... END (a CASE inside counts as
// a level of its own, as it ends with END too). Dollar-quoted bodies are
// strings to the lexer.
//
// A backslash outside literals, comments and dollar bodies begins one of the
// client's own commands, which runs to the line's end: at the start of a
// statement it is a script command of its own (the word is the token text),
// and inside one it ends the statement before it. The data lines after
// "COPY ... FROM STDIN;" belong to the COPY, up to and with the "\." line:
// the statement runs on to there (TK_KW_END), none of them read as SQL.
int KSqlLexer::ScanPostgresStatement() {
    const int begun = BeginStatement(/*slash_line_ends=*/false);
    if (begun != 0) {
        return begun;
    }
    if (m_source->Peek() == u'\\') {
        NextToken(/*keep_string_text=*/false);
        return m_token_kind = TK_SCRIPT_COMMAND;
    }
    const bool semicolon_separates = m_handler && m_handler->IsBatchSeparator(u";");
    // The statement's head: 0 nothing read, 1 CREATE, 2 CREATE OR, 3 CREATE
    // OR REPLACE, 4 a routine, -1 anything else.
    int head = 0;
    int parentheses = 0;
    int blocks = 0;
    EPgCopyHead copy = EPgCopyHead::kNotRead;
    for (;;) {
        const int kind = NextToken(/*keep_string_text=*/false);
        if (kind == TK_END || kind == TK_BATCH_SEPARATOR) {
            return kind;
        }
        if (kind == TK_COMMENT) {
            continue;
        }
        if (kind == TK_WORD && m_token_text[0] == u'\\') {
            m_source->SetPosition(m_source->GetTokenStart());
            m_source->BeginToken();
            return m_token_kind = TK_BATCH_SEPARATOR;
        }
        if (parentheses == 0 && blocks == 0 && IsSeparatorToken(kind, semicolon_separates)) {
            if (copy == EPgCopyHead::kFromStdin) {
                SkipCopyData();
                return m_token_kind = TK_KW_END;
            }
            return m_token_kind = TK_BATCH_SEPARATOR;
        }
        if (parentheses == 0) {
            copy = NextCopyHead(copy, kind);
        }
        if (head >= 0 && head < 4) {
            if (head == 0 && kind == TK_KW_CREATE) {
                head = 1;
            } else if (head == 1 && kind == TK_KW_OR) {
                head = 2;
            } else if (head == 2 && kind == TK_KW_REPLACE) {
                head = 3;
            } else if ((head == 1 || head == 3) && (kind == TK_KW_FUNCTION || kind == TK_KW_PROCEDURE)) {
                head = 4;
            } else {
                head = -1;
            }
        }
        if (kind == TK_OPERATOR) {
            if (IsOperator(u'(')) {
                ++parentheses;
            } else if (IsOperator(u')') && parentheses > 0) {
                --parentheses;
            }
            continue;
        }
        if (head != 4 || parentheses != 0) {
            continue;
        }
        if (kind == TK_KW_BEGIN || (kind == TK_KW_CASE && blocks > 0)) {
            ++blocks;
        } else if (kind == TK_KW_END && blocks > 0) {
            --blocks;
        }
    }
}

KSqlLexer::EPgCopyHead KSqlLexer::NextCopyHead(EPgCopyHead head, int kind) const {
    // Words and keywords keep their text; a quoted name keeps its quotes.
    const bool word = kind != TK_STRING && kind != TK_QUOTED_NAME;
    switch (head) {
    case EPgCopyHead::kNotRead:
        return word && EqualsNoCaseView(m_token_text.View(), u"COPY") ? EPgCopyHead::kCopy : EPgCopyHead::kOther;
    case EPgCopyHead::kCopy:
    case EPgCopyHead::kFrom:
        if (word && EqualsNoCaseView(m_token_text.View(), u"FROM")) {
            return EPgCopyHead::kFrom;
        }
        if (head == EPgCopyHead::kFrom && word && EqualsNoCaseView(m_token_text.View(), u"STDIN")) {
            return EPgCopyHead::kFromStdin;
        }
        return EPgCopyHead::kCopy;
    default:
        return head;
    }
}

// psql ends the data at a line holding "\." alone (a CR before the line
// feed allowed), or at the end of the script.
void KSqlLexer::SkipCopyData() {
    const auto skip_line = [this] {
        while (m_source->Peek() != u'\0' && m_source->Peek() != u'\n') {
            m_source->Next();
        }
        StepCounting(*m_source, m_line_count);
    };
    skip_line();
    while (m_source->Peek() != u'\0') {
        const char16_t* line = m_source->GetCurrentText();
        const bool end_line =
            line[0] == u'\\' && line[1] == u'.' &&
            (line[2] == u'\0' || line[2] == u'\n' || (line[2] == u'\r' && (line[3] == u'\n' || line[3] == u'\0')));
        skip_line();
        if (end_line) {
            return;
        }
    }
}

int KSqlLexer::SkipToStatementEnd() {
    int kind;
    do {
        kind = NextToken(/*keep_string_text=*/false);
    } while (kind != TK_END && kind != TK_BATCH_SEPARATOR && kind != TK_SEMICOLON);
    return kind;
}

// Depth counts the BEGINs, IFs and LOOPs still open; a block begun by
// BEGIN, CASE or PACKAGE (and TYPE BODY, read as PACKAGE) starts inside its
// first level, one begun by DECLARE, a routine or a trigger outside it,
// before the BEGIN that opens the body. Routines declared inside a DECLARE
// section, a package, a compound trigger or a routine are read recursively,
// so their END does not close the outer block.
//
// A routine ends at a ";" before its IS or AS (a forward declaration, or a
// package's specification of it), and at the ";" after IS or AS LANGUAGE or
// EXTERNAL (a call specification): neither has a body. A package's own
// BEGIN (its initialisation part) opens no level: the package's END closes
// it. A COMPOUND TRIGGER is read as a package whose timing points are blocks.
int KSqlLexer::SkipPlsqlBlock(int kind) {
    const bool routine = kind == TK_KW_FUNCTION || kind == TK_KW_PROCEDURE;
    int depth = (kind == TK_KW_CASE || kind == TK_KW_BEGIN || kind == TK_KW_PACKAGE) ? 1 : 0;
    bool nested_routines = routine || kind == TK_KW_DECLARE || kind == TK_KW_PACKAGE;
    bool in_routine_head = routine;
    bool compound = false;
    bool after_compound_word = false;
    int previous = kind;
    bool first = true;
    // A token read ahead (after a routine's IS or AS), still to be taken.
    int pending = -1;
    for (;;) {
        const int token = pending >= 0 ? pending : NextToken(/*keep_string_text=*/false);
        pending = -1;
        if (token == TK_END || token == TK_BATCH_SEPARATOR) {
            return token;
        }
        if (token == TK_COMMENT) {
            continue;
        }
        if (first && kind == TK_KW_CASE && token == TK_SEMICOLON) {
            return TK_SEMICOLON;
        }
        first = false;
        const bool after_end = previous == TK_KW_END;
        if (depth == 0 && token == TK_SEMICOLON && in_routine_head) {
            return TK_SEMICOLON;
        }
        switch (token) {
        case TK_KW_IS:
        case TK_KW_AS:
            if (in_routine_head && depth == 0) {
                in_routine_head = false;
                int body = NextToken(/*keep_string_text=*/false);
                while (body == TK_COMMENT) {
                    body = NextToken(/*keep_string_text=*/false);
                }
                const bool call_spec = body == TK_WORD && (EqualsNoCaseView(m_token_text.View(), u"LANGUAGE") ||
                                                           EqualsNoCaseView(m_token_text.View(), u"EXTERNAL"));
                if (call_spec) {
                    return SkipToStatementEnd();
                }
                pending = body;
            }
            break;
        case TK_KW_PROCEDURE:
        case TK_KW_FUNCTION:
            if (nested_routines || previous == TK_KW_DECLARE) {
                const int nested = SkipPlsqlBlock(token);
                if (nested == TK_END || nested == TK_BATCH_SEPARATOR) {
                    return nested;
                }
            }
            break;
        case TK_KW_TRIGGER:
            if (kind == TK_KW_TRIGGER && after_compound_word && !compound) {
                compound = true;
                nested_routines = true;
                depth = 1;
            }
            break;
        case TK_KW_BEGIN:
            if (kind != TK_KW_PACKAGE || depth != 1) {
                ++depth;
            }
            break;
        case TK_KW_CASE:
            if (!after_end) {
                const int nested = SkipPlsqlBlock(TK_KW_CASE);
                if (nested == TK_END || nested == TK_BATCH_SEPARATOR) {
                    return nested;
                }
            }
            break;
        case TK_KW_IF:
        case TK_KW_LOOP:
            if (!after_end) {
                ++depth;
            }
            break;
        case TK_KW_END:
            if (depth <= 1) {
                return m_token_kind = TK_KW_END;
            }
            --depth;
            break;
        default:
            break;
        }
        after_compound_word = token == TK_WORD && EqualsNoCaseView(m_token_text.View(), u"COMPOUND");
        previous = token;
    }
}

int KSqlLexer::NextSignificantToken() {
    int kind = NextToken(/*keep_string_text=*/false);
    while (kind == TK_COMMENT) {
        kind = NextToken(/*keep_string_text=*/false);
    }
    return kind;
}

// "<<outer>> <<inner>> DECLARE ...": the labels before a block. Returns the
// kind of the first token after them, or of the token where the text stops
// being a label (a "<" that compares, for instance).
int KSqlLexer::SkipPlsqlLabels() {
    int kind = m_token_kind;
    while (kind == TK_OPERATOR && IsOperator(u'<')) {
        if (NextSignificantToken() != TK_OPERATOR || !IsOperator(u'<') || NextSignificantToken() != TK_WORD ||
            NextSignificantToken() != TK_OPERATOR || !IsOperator(u'>') || NextSignificantToken() != TK_OPERATOR ||
            !IsOperator(u'>')) {
            return m_token_kind;
        }
        kind = NextSignificantToken();
    }
    return kind;
}

// "WITH FUNCTION f ... END; SELECT f(1) FROM dual": the routines the query
// declares are PL/SQL, whose ";" end nothing; the query after them ends as
// any statement does. The statement is SQL: no ";" goes with it.
int KSqlLexer::ScanPlsqlWithClause() {
    int kind = NextSignificantToken();
    while (kind == TK_KW_FUNCTION || kind == TK_KW_PROCEDURE) {
        const int routine_end = SkipPlsqlBlock(kind);
        if (routine_end == TK_END || routine_end == TK_BATCH_SEPARATOR) {
            return routine_end;
        }
        kind = NextSignificantToken();
        if (routine_end == TK_KW_END && kind == TK_SEMICOLON) {
            kind = NextSignificantToken();
        }
    }
    if (kind == TK_END || kind == TK_BATCH_SEPARATOR || kind == TK_SEMICOLON) {
        return kind;
    }
    return SkipToStatementEnd();
}

int KSqlLexer::ScanOracleStatement(bool& is_block) {
    is_block = false;
    const int begun = BeginStatement(/*slash_line_ends=*/true);
    if (begun == TK_SCRIPT_COMMAND) {
        m_handler = nullptr;
    }
    if (begun != 0) {
        return begun;
    }
    int kind = NextToken(/*keep_string_text=*/false);
    if (kind == TK_VAR || kind == TK_VARIABLE) {
        m_handler = nullptr;
        return kind;
    }
    if (kind == TK_END || kind == TK_BATCH_SEPARATOR || kind == TK_SEMICOLON) {
        return kind;
    }
    if (IsSeparatorToken(kind, /*semicolon_separates=*/true)) {
        return m_token_kind = TK_BATCH_SEPARATOR;
    }
    if (kind == TK_KW_CREATE) {
        kind = SkipCreateWords();
        int block_kind = 0;
        if (kind == TK_KW_FUNCTION || kind == TK_KW_PROCEDURE || kind == TK_KW_PACKAGE || kind == TK_KW_TRIGGER) {
            block_kind = kind;
        } else if (kind == TK_OBJECT_KIND && EqualsNoCaseView(m_token_text.View(), u"TYPE")) {
            // TYPE BODY holds member routines as a package body does; a
            // plain TYPE is one statement.
            kind = NextToken(/*keep_string_text=*/false);
            if (kind == TK_WORD && EqualsNoCaseView(m_token_text.View(), u"BODY")) {
                block_kind = TK_KW_PACKAGE;
            }
        }
        if (block_kind == 0) {
            if (kind == TK_END || kind == TK_BATCH_SEPARATOR || kind == TK_SEMICOLON) {
                return kind;
            }
            return SkipToStatementEnd();
        }
        is_block = true;
        kind = SkipPlsqlBlock(block_kind);
        if (kind == TK_END || kind == TK_BATCH_SEPARATOR || kind == TK_SEMICOLON) {
            return kind;
        }
        return SkipToStatementEnd();
    }
    if (kind == TK_KW_WITH) {
        return ScanPlsqlWithClause();
    }
    if (kind == TK_OPERATOR && IsOperator(u'<')) {
        kind = SkipPlsqlLabels();
        if (kind == TK_END || kind == TK_BATCH_SEPARATOR || kind == TK_SEMICOLON) {
            return kind;
        }
    }
    if (kind == TK_KW_CASE || kind == TK_KW_BEGIN || kind == TK_KW_DECLARE) {
        is_block = true;
        kind = SkipPlsqlBlock(kind);
        if (kind == TK_END || kind == TK_BATCH_SEPARATOR || kind == TK_SEMICOLON) {
            return kind;
        }
        return SkipToStatementEnd();
    }
    return SkipToStatementEnd();
}

// "\g" and "\G" are words to the lexer, or the end of one ("t\g"), as a
// backslash is a word character. The mariadb client reads a backslash and
// the character after it as one of its commands, so a backslash that does
// not start "\g" passes over the character after it too.
bool KSqlLexer::CutAtBackslashTerminator() {
    const char16_t* token = m_source->GetTokenText();
    const int token_length = m_source->GetTokenLength();
    for (int offset = 0; offset + 1 < token_length; ++offset) {
        if (token[offset] != u'\\') {
            continue;
        }
        if (token[offset + 1] == u'g' || token[offset + 1] == u'G') {
            CutTokenAt(offset, 2);
            return true;
        }
        ++offset;
    }
    return false;
}

void KSqlLexer::CutTokenAt(int offset, int length) {
    // Back to the separator, on the token's own line.
    m_source->SetPosition(m_source->GetTokenStart() + offset);
    m_source->BeginToken();
    ForgetRun();
    m_token_text.Truncate(0);
    for (int index = 0; index < length; ++index) {
        m_token_text.AppendChar(m_source->Peek());
        Advance();
    }
}

// Outside strings, quoted names and comments (which the lexer passes over)
// the delimiter is looked for at every character of every token, so it is
// found glued to a word ("END@") where no token of its own would show it.
int KSqlLexer::ScanTokensToDelimiter(const char16_t* delimiter, bool stop_at_var) {
    const bool backslash_terminators = (m_rules & SQL_LEX_BACKSLASH_TERMINATORS) != 0;
    const int delimiter_length = TextLengthOf(delimiter);
    for (bool first = true;; first = false) {
        const int kind = NextToken(/*keep_string_text=*/false);
        if (first && stop_at_var && (kind == TK_VAR || kind == TK_VARIABLE)) {
            return kind;
        }
        if (kind == TK_END || kind == TK_BATCH_SEPARATOR) {
            return kind;
        }
        if (kind == TK_COMMENT || kind == TK_STRING || kind == TK_QUOTED_NAME) {
            continue;
        }
        const char16_t* token = m_source->GetTokenText();
        const int token_length = m_source->GetTokenLength();
        for (int offset = 0; offset < token_length; ++offset) {
            if (backslash_terminators && token[offset] == u'\\' && offset + 1 < token_length) {
                if (token[offset + 1] == u'g' || token[offset + 1] == u'G') {
                    CutTokenAt(offset, 2);
                    return m_token_kind = TK_BATCH_SEPARATOR;
                }
                // A client command of its own ("\d"): no delimiter starts in it.
                ++offset;
                continue;
            }
            if (!StartsWithNoCase(token + offset, delimiter, delimiter_length)) {
                continue;
            }
            CutTokenAt(offset, delimiter_length);
            m_token_text.Assign(delimiter);
            return m_token_kind = TK_BATCH_SEPARATOR;
        }
    }
}

// The plain search: the delimiter is compared at every character, inside
// strings and comments too.
template <class Source> int KSqlLexer::SearchDelimiter(Source& source, const char16_t* delimiter) {
    const int delimiter_length = TextLengthOf(delimiter);
    const char16_t first = ToUpperChar(delimiter[0]);
    for (char16_t ch = source.Peek(); ch != u'\0'; ch = StepCounting(source, m_line_count)) {
        if ((ch == u'$' || ch == u'&') && m_handler) {
            m_handler->CollectVariable(source.GetCurrentText());
        }
        if ((ch == first || ToUpperChar(ch) == first) &&
            StartsWithNoCase(source.GetCurrentText(), delimiter, delimiter_length)) {
            source.BeginToken();
            for (int index = 0; index < delimiter_length; ++index) {
                source.Next();
            }
            m_token_text.Assign(delimiter);
            return m_token_kind = TK_BATCH_SEPARATOR;
        }
    }
    m_token_text.Truncate(0);
    return m_token_kind = TK_END;
}

int KSqlLexer::ScanDelimitedStatement(const char16_t* delimiter, bool skip_quotes, bool stop_at_var,
                                      bool& saw_procedure, EBeginBlocks begin_blocks) {
    const int begun = BeginStatement(/*slash_line_ends=*/false);
    if (begun != 0) {
        return begun;
    }
    // Read only now: the comments just passed may have set a new delimiter.
    if (delimiter == nullptr || delimiter[0] == u'\0' || (delimiter[0] == u';' && delimiter[1] == u'\0')) {
        return ScanBlockBody(stop_at_var, saw_procedure, begin_blocks);
    }
    // A copy: a comment inside the statement may change the dialect's
    // delimiter, for the statements after this one.
    const KFixedString<kTokenCapacity> own_delimiter(delimiter);
    if (skip_quotes) {
        return ScanTokensToDelimiter(own_delimiter.GetText(), stop_at_var);
    }
    if (m_string_source) {
        return SearchDelimiter(*m_string_source, own_delimiter.GetText());
    }
    const int kind = SearchDelimiter(*m_source, own_delimiter.GetText());
    ForgetRun();
    return kind;
}
