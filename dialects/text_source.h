#pragma once
// ITextSource: the characters the SQL lexer reads. A source walks a text one
// character at a time and remembers three positions of its own: the current
// one, a mark (one slot, for short look-aheads) and the start of the token
// being read. The same lexer thus reads a plain string (CStringSource) and the
// editor's line buffer in place (the editor's source presents its lines as one
// text with a line feed after each).
//
// Positions are character indexes as the source defines them (the string
// source: into its whole text; the editor's source: within the current line).
// At the end of the text the current character is 0 and Next stays there.
//
// Besides one character at a time, a source hands out runs: the characters it
// holds side by side in memory from the current one on (a line, the line
// feed between two lines, a block of a string). The lexer walks a run with a
// plain pointer and calls the source only where the run ends, so a source
// behind a virtual call per character costs about what a string costs.

// A run of characters: `length` of them at `text`; empty only at the end.
struct STextRun {
    const char16_t* text;
    int length;
};

// Where a source stands in the run it handed out last, in pointers that a
// reader moves itself instead of calling the source at every token (see
// ITextSource::GetCursor).
struct STextCursor {
    // The current character, from the run's text up to `end`.
    const char16_t* current = nullptr;
    // The run's end; null when the source has moved by itself (or has been
    // moved past the run) since it handed the run out: ask GetRun again.
    const char16_t* end = nullptr;
    // Set by a reader: the token starts at this character of the run, at or
    // after where `current` stood when the source last looked.
    const char16_t* token_start = nullptr;
};

class ITextSource {
public:
    // Moves one character on (never past the end) and returns the new current
    // character; at the end returns 0 without moving.
    virtual char16_t Next() = 0;
    // The current character; 0 at the end.
    virtual char16_t Peek() const = 0;
    // The text from the current character on (at least to the line's end).
    virtual const char16_t* GetCurrentText() const = 0;
    virtual int GetPosition() const = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SaveMark() = 0;
    virtual void RestoreMark() = 0;
    // The whole text holds only white space (or nothing).
    virtual bool IsEmpty() const = 0;
    // Token start = the current position.
    virtual void BeginToken() = 0;
    virtual int GetTokenStart() const = 0;
    // The text from the token start on.
    virtual const char16_t* GetTokenText() const = 0;
    // Current position minus token start.
    virtual int GetTokenLength() const = 0;
    // The run the current character lies in, from the current character on:
    // the characters Peek gives now and after each of the next length - 1
    // calls of Next (a NUL among them is a character like any other). Its
    // text is GetCurrentText(). Empty only at the end of the text. The text
    // stays valid until the source leaves the run or the text changes.
    virtual STextRun GetRun() const = 0;
    // Moves on by `count` characters of the current run, 0 <= count <= its
    // length, as `count` calls of Next would. Short of the run's end, the
    // rest of the same run stays current. With 0 <= token_start <= the run's
    // length (it may exceed `count`), the token start is set where the
    // source would stand after `token_start` characters of the run, as
    // BeginToken there would; -1 leaves it. The reader thus hands over a
    // token's start and end in one call.
    virtual void SkipInRun(int count, int token_start) = 0;
    // The source's cursor, or null for a source that takes moves only
    // through its functions. The cursor lives as long as the source, and
    // GetRun sets it to the run it returns. While its `end` is set, a reader
    // may move `current` on up to `end` and set `token_start`, and need not
    // call anything: every function of the source first takes in what the
    // reader did, as SkipInRun would have. A reader thus reads token after
    // token with no call of the source but at the runs' ends.
    virtual STextCursor* GetCursor() = 0;

protected:
    // Sources live on their users' stacks and are never deleted through the
    // interface.
    ~ITextSource() = default;
};

// CStringSource: a source over a NUL-terminated UTF-16 text it does not own;
// the first NUL ends the text. It starts at position 0. The class is final and
// its stepping functions are inline, so the lexer's loops over a string
// source compile to plain pointer walks.
class CStringSource final : public ITextSource {
public:
    // A null text reads as an empty one.
    explicit CStringSource(const char16_t* text = nullptr) {
        SetText(text);
    }

    // Starts over on another text, at position 0.
    void SetText(const char16_t* text) {
        m_text = text ? text : u"";
        m_position = 0;
        m_mark = 0;
        m_token_start = 0;
        m_checked_end = 0;
    }
    const char16_t* GetText() const {
        return m_text;
    }

    char16_t Next() override {
        if (m_text[m_position] == u'\0') {
            return u'\0';
        }
        return m_text[++m_position];
    }
    char16_t Peek() const override {
        return m_text[m_position];
    }
    const char16_t* GetCurrentText() const override {
        return m_text + m_position;
    }
    int GetPosition() const override {
        return m_position;
    }
    // A negative position becomes 0 and a position past the end becomes the
    // end, so no position can point outside the text.
    void SetPosition(int position) override;
    void SaveMark() override {
        m_mark = m_position;
    }
    void RestoreMark() override {
        m_position = m_mark;
    }
    bool IsEmpty() const override;
    void BeginToken() override {
        m_token_start = m_position;
    }
    int GetTokenStart() const override {
        return m_token_start;
    }
    const char16_t* GetTokenText() const override {
        return m_text + m_token_start;
    }
    int GetTokenLength() const override {
        return m_position - m_token_start;
    }
    // The rest of the current line with its line feed, or to the end, and
    // no more than a few thousand characters: the text's length is not
    // known without a scan, so a run is measured only as far as it goes.
    STextRun GetRun() const override;
    void SkipInRun(int count, int token_start) override {
        if (token_start >= 0) {
            m_token_start = m_position + token_start;
        }
        m_position += count;
    }
    // None: the lexer walks a string source in place.
    STextCursor* GetCursor() override {
        return nullptr;
    }

    // The character `offset` places after the current one, or 0 when the text
    // ends before it. Lets the lexer look ahead without the mark.
    char16_t PeekAt(int offset) const {
        for (int index = 0; index < offset; ++index) {
            if (m_text[m_position + index] == u'\0') {
                return u'\0';
            }
        }
        return m_text[m_position + offset];
    }
    // Moves on by `count` characters that the caller has already seen to be
    // inside the text (no NUL among them).
    void SkipKnown(int count) {
        m_position += count;
    }

private:
    const char16_t* m_text;
    int m_position;
    int m_mark;
    int m_token_start;
    // Positions up to here are known to lie inside the text (SetPosition).
    int m_checked_end;
};
