#pragma once
// CSqlSyntaxColorizer: the SQL colouring of the script editor and the
// highlighting that follows its caret. It is the buffer's syntax handler: a
// hand-written scanner cuts each line into coloured runs and carries the
// state at the line's end (inside a block comment and its nesting depth, a
// '..', "..", `..` or q'[ quote, an executable comment, a dollar quote) from
// line to line as the parse cookie. Strings and comments follow the string
// and comment rules the dialect gives the SQL lexer (GetLexRules), so what is
// coloured as a string is what the statement splitter reads as one. It asks
// the connection's dialect only about line comments, those rules, keyword
// records and cached objects; with no dialect (no connection) words stay
// plain.
//
// The match range (a bracket and its partner, a block keyword and its END, a
// region and its end, a statement) and the marked words (the current word and
// the four Mark All words) are drawn as background pieces by ParseLine. The
// script view owns one colouriser per buffer and calls UpdateMatch after
// every caret move.

#include <array>
#include <climits>
#include <cstdint>
#include <functional>

#include "editor/syntax_handler.h"
#include "editor/text_buffer.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CSQLScriptor;

// Editor colour kinds beyond those of the text view.
inline constexpr int EK_ITEM_TEXT = 0;
inline constexpr int EK_BACKGROUND = 1;
inline constexpr int EK_TEXT = 2;
inline constexpr int EK_SELECTION_BACK = 3;
inline constexpr int EK_MARGIN = 5;
inline constexpr int EK_MARGIN_UNFOCUSED = 6;
inline constexpr int EK_KEYWORD = 7;
inline constexpr int EK_COMMENT = 8;
inline constexpr int EK_STRING = 9;
inline constexpr int EK_TABLE = 10;
inline constexpr int EK_SYSTEM_TABLE = 11;
inline constexpr int EK_VIEW = 12;
inline constexpr int EK_PROCEDURE = 13;
inline constexpr int EK_FUNCTION = 14;
inline constexpr int EK_COMMAND = 15;
inline constexpr int EK_COLUMN = 16;
inline constexpr int EK_COLUMN_ALT = 17;
inline constexpr int EK_VARIABLE = 18;
inline constexpr int EK_MATCH = 19;
inline constexpr int EK_MARK_FIRST = 20; // Mark All words 1 to 4: 20 to 23
inline constexpr int EK_CURRENT_LINE = 25;
inline constexpr int EK_SUBST_VARIABLE = 26;

// Parse cookie bits.
inline constexpr DWORD PC_IN_COMMENT = 0x01;
inline constexpr DWORD PC_IN_STRING = 0x02;
inline constexpr DWORD PC_RANGE_FIRST = 0x04;
inline constexpr DWORD PC_RANGE_LAST = 0x08;
inline constexpr DWORD PC_RANGE_INSIDE = 0x10;
inline constexpr DWORD PC_IN_Q_STRING = 0x20;
inline constexpr DWORD PC_IN_DQ_STRING = 0x40;     // ".." open at the line's end
inline constexpr DWORD PC_IN_BACKQUOTE = 0x80;     // `..` open at the line's end
inline constexpr DWORD PC_ESCAPES = 0x100;         // the open '..' or ".." takes backslash escapes
inline constexpr DWORD PC_IN_EXEC_COMMENT = 0x200; // after "/*!": SQL up to its "*/"
inline constexpr DWORD PC_IN_DOLLAR = 0x400;       // inside a dollar quote
inline constexpr int PC_DEPTH_SHIFT = 12;          // nested comment levels beyond the first
inline constexpr DWORD PC_DEPTH_MASK = 0xF000;
inline constexpr int PC_TAG_SHIFT = 16; // a hash of the open dollar quote's tag
inline constexpr DWORD PC_TAG_MASK = 0xFFF0000;
// The bits carried from line to line (the PC_RANGE_* bits are the drawing's).
inline constexpr DWORD PC_STATE_MASK = ~(PC_RANGE_FIRST | PC_RANGE_LAST | PC_RANGE_INSIDE);

// Editor option bits the highlighting reads.
inline constexpr DWORD EO_MATCH_PARENTHESIS = 0x40;
inline constexpr DWORD EO_MATCH_BLOCKS = 0x80;
inline constexpr DWORD EO_MATCH_STATEMENT = 0x800;
inline constexpr DWORD EO_HIGHLIGHT_CURRENT_WORD = 0x1000;

// The range highlighted around the caret; a whole-line range has columns 0
// and lengths 0.
struct SMatchRange {
    int start_column = -1;
    int start_line = -1;
    int end_column = -1;
    int end_line = -1;
    int start_length = 0;
    int end_length = 0;

    bool IsSet() const {
        return start_line >= 0;
    }
};

class CSqlSyntaxColorizer : public ISyntaxHandler {
public:
    static constexpr int kWordCapacity = 256;
    static constexpr int kMaxLookupString = 127;
    static constexpr int kBracketLookahead = 100;
    static constexpr int kBlockLookahead = 500;
    static constexpr int kMarkWordCount = 4;

    CSqlSyntaxColorizer() = default;

    // The connection's dialect; null without a connection.
    void SetDialect(CSQLScriptor* dialect) {
        m_dialect = dialect;
    }
    CSQLScriptor* GetDialect() const {
        return m_dialect;
    }
    // The buffer the match functions read.
    void SetBuffer(CTextBuffer* buffer) {
        m_buffer = buffer;
    }
    // Colours for the kinds the theme does not know (the view's own).
    void SetFallbackColors(std::function<COLORREF(int kind)> fallback) {
        m_fallback = std::move(fallback);
    }
    void SetProductionMode(bool production) {
        m_production = production;
    }
    void SetFocused(bool focused) {
        m_focused = focused;
    }

    // The colour of an editor colour kind from the theme colours.
    COLORREF GetColor(int kind) const;
    // The colour kind of a keyword record's kind flags (bits 0x1FF0000); a
    // function followed by '(' is kind 14.
    static int KeywordColorKind(DWORD kind_flags, bool followed_by_paren);

    // ---- ISyntaxHandler ---------------------------------------------------------------------
    DWORD ParseLine(DWORD cookie, const char16_t* text, int line, int length, std::vector<SColorRun>* runs,
                    int first_column, int last_column) override;
    bool IsCapitalizedWord(const char16_t* word, DWORD view_flags) override;
    bool GetMatchRange(STextPos& start, STextPos& end) override;

    // ---- Highlighting ---------------------------------------------------------------------
    const SMatchRange& GetRange() const {
        return m_range;
    }
    void SetRange(const SMatchRange& range) {
        m_range = range;
    }
    void ClearRange() {
        m_range = SMatchRange{};
    }
    const CString& GetCurrentWord() const {
        return m_current_word;
    }
    void SetCurrentWord(const CString& word) {
        m_current_word = word;
    }
    const CString& GetMarkWord(int slot) const {
        return m_mark_words[slot];
    }
    // The Mark All command for a word: a word already marked is unmarked
    // (answers -1); otherwise it takes the first empty slot, or the next
    // slot in turn when all four are used, and its slot is answered. An
    // empty word does nothing and answers -2.
    int MarkAll(const CString& word);

    // The match highlighting after a caret move: clears the range, then
    // matches the bracket, region or block keyword at the caret. Answers
    // true when anything shown changed (the caller repaints). The statement
    // hook, when set, marks the statement at the caret.
    bool UpdateMatch(STextPos caret, DWORD editor_options);
    void SetStatementHighlighter(std::function<void(STextPos caret)> highlighter) {
        m_statement_highlighter = std::move(highlighter);
    }
    bool MatchBracket(STextPos caret, char16_t open, char16_t close, DWORD editor_options);
    bool MatchRegion(STextPos caret, DWORD editor_options);
    // True when it handled the caret (with or without a range).
    bool MatchBlockKeyword(STextPos caret, DWORD editor_options, bool& repaint);
    bool IsCaretInCommentOrString(STextPos caret) const;

    // 2 (plain) unless the word names a cached object that may be coloured
    // at this place of the line.
    int GetObjectColorKind(const char16_t* word, int length, const char16_t* line_text, int position);

private:
    struct SLineScan;
    // What a scanner of ParseLine did with the piece at the scan position:
    // took it (Next), took it and ended the line (LineDone), or left it.
    enum class EScanStep { Next, LineDone, NotHere };
    EScanStep ScanCommentOrCommand(SLineScan& scan);
    EScanStep ScanPrefixedString(SLineScan& scan);
    EScanStep ScanQuote(SLineScan& scan);
    EScanStep ScanBracketName(SLineScan& scan);
    EScanStep ScanVariableOrMatch(SLineScan& scan);
    EScanStep ScanWord(SLineScan& scan);

    void AddColorRun(int position, int kind, std::vector<SColorRun>* runs) const;
    // From `h` inside the quote or comment the cookie says is open at `h`:
    // the position after its end on this line, or -1 when it stays open
    // (the cookie then holds its state at the line's end).
    int SkipOpenPiece(const char16_t* text, int length, int h, DWORD& cookie) const;
    // The cookie state at a character of a buffer line, for a lexer that
    // starts reading there (an executable comment open around it, say).
    DWORD StateAt(int line, int index);
    COLORREF RunColor(int kind) const;
    bool IsMarkedWord(const char16_t* word, int length, int position, std::vector<SColorRun>* runs) const;

    CSQLScriptor* m_dialect = nullptr;
    CTextBuffer* m_buffer = nullptr;
    unsigned m_rules = 0; // the dialect's SQL_LEX_* rules, read per ParseLine
    std::function<COLORREF(int)> m_fallback;
    std::function<void(STextPos)> m_statement_highlighter;
    bool m_production = false;
    bool m_focused = true;
    SMatchRange m_range;
    CString m_current_word;
    std::array<CString, kMarkWordCount> m_mark_words;
    int m_next_mark = 0;

    // Per ParseLine call: the colours of the kinds met so far, and the last
    // column a run may start at.
    static constexpr int kRunColorKinds = 32;
    mutable std::array<COLORREF, kRunColorKinds> m_run_colors{};
    mutable uint32_t m_run_colors_known = 0;
    int m_run_limit = INT_MAX;
};
