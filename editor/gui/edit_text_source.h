#pragma once
// CEditTextSource: the SQL lexer's view of an editor buffer, read in place.
// The lines appear as one text with a line feed after every line but the
// last. Positions (GetPosition, SetPosition, token start) are character
// indexes within the current line; GetLine and GetTokenLine say which line.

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
        return m_pos;
    }
    void SetPosition(int position) override;
    void SaveMark() override {
        m_mark_line = m_line;
        m_mark_pos = m_pos;
    }
    void RestoreMark() override {
        m_line = m_mark_line;
        m_pos = m_mark_pos;
        Load();
    }
    bool IsEmpty() const override;
    void BeginToken() override {
        m_token_line = m_line;
        m_token_pos = m_pos;
    }
    int GetTokenStart() const override {
        return m_token_pos;
    }
    const char16_t* GetTokenText() const override;
    // Characters from the token start to the current position; a token that
    // began on an earlier line counts to that line's end plus its line feed.
    int GetTokenLength() const override;
    // The rest of the current line, or the line feed after it.
    STextRun GetRun() const override;
    void SkipInRun(int count, int token_start) override;

    int GetLine() const {
        return m_line;
    }
    int GetTokenLine() const {
        return m_token_line;
    }

private:
    void Load();

    const CTextBuffer& m_buffer;
    int m_count;
    int m_line = 0;
    int m_pos = 0;
    const char16_t* m_text = u"";
    int m_length = 0;
    int m_mark_line = 0;
    int m_mark_pos = 0;
    int m_token_line = 0;
    int m_token_pos = 0;
};
