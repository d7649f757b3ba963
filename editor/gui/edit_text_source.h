#pragma once
// CEditTextSource: the SQL lexer's view of an editor buffer, read in place.
// The lines appear as one text with a line feed after every line but the
// last. Positions (GetPosition, SetPosition, token start) are character
// indexes within the current line; GetLine and GetTokenLine say which line.
//
// The lexer moves the source through its cursor (ITextSource::GetCursor) and
// calls it only at the ends of runs. What it did there is taken in when the
// source is next asked anything, even by a const function: the fields that
// describe where the source stands are mutable for that.

#include "dialects/text_source.h"
#include "editor/text_buffer.h"

class CEditTextSource final : public ITextSource {
public:
    // Starts at (char_index, line), clamped to the text.
    CEditTextSource(const CTextBuffer& buffer, int line, int char_index);

    char16_t Next() override;
    char16_t Peek() const override;
    const char16_t* GetCurrentText() const override;
    int GetPosition() const override {
        Settle();
        return m_pos;
    }
    void SetPosition(int position) override;
    void SaveMark() override {
        Settle();
        m_mark_line = m_line;
        m_mark_pos = m_pos;
    }
    void RestoreMark() override;
    bool IsEmpty() const override;
    void BeginToken() override {
        Settle();
        m_token_line = m_line;
        m_token_pos = m_pos;
    }
    int GetTokenStart() const override {
        Settle();
        return m_token_pos;
    }
    const char16_t* GetTokenText() const override;
    // Characters from the token start to the current position; a token that
    // began on an earlier line counts to that line's end plus its line feed.
    int GetTokenLength() const override;
    // The rest of the current line, or the line feed after it; also where
    // the cursor now stands.
    STextRun GetRun() const override;
    void SkipInRun(int count, int token_start) override;
    STextCursor* GetCursor() override {
        return &m_cursor;
    }

    int GetLine() const {
        Settle();
        return m_line;
    }
    int GetTokenLine() const {
        Settle();
        return m_token_line;
    }

private:
    void Load() const;
    // Takes in the moves a reader made through the cursor.
    void Settle() const {
        if (m_cursor.current != m_cursor_base || m_cursor.token_start) {
            TakeCursorMoves();
        }
    }
    void TakeCursorMoves() const;
    // SkipInRun's move, on the fields alone.
    void MoveInRun(int count, int token_start) const;
    // After a move of the source's own: a reader must ask for the run.
    void ClearCursor() const {
        m_cursor = {};
        m_cursor_base = nullptr;
    }

    const CTextBuffer& m_buffer;
    int m_count;
    mutable int m_line = 0;
    mutable int m_pos = 0;
    mutable const char16_t* m_text = u"";
    mutable int m_length = 0;
    int m_mark_line = 0;
    int m_mark_pos = 0;
    mutable int m_token_line = 0;
    mutable int m_token_pos = 0;
    // Handed out by GetRun; `m_cursor_base` is where its `current` stood
    // when the source last took in the reader's moves.
    mutable STextCursor m_cursor;
    mutable const char16_t* m_cursor_base = nullptr;
};
