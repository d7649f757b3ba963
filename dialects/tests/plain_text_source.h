#pragma once
// An ITextSource over a string that is not a CStringSource, so the lexer
// reads it through the virtual functions: the editor's path. Its runs end
// after every line feed, as the editor's do, and with `max_run` also after
// that many characters, so tests can put a run's end inside every token.
// With `with_cursor` it hands out a cursor as the editor's source does, and
// takes in what a reader did through it before anything else it does;
// without, every move comes through SkipInRun.
// Shared by the lexer's tests, its fuzzer and its benchmark.

#include <cassert>
#include <string>

#include "dialects/text_source.h"
#include "platform/core/text_case.h"

class CPlainSource : public ITextSource {
public:
    explicit CPlainSource(const std::u16string& text, int max_run = 0, bool with_cursor = false)
        : m_text(text), m_max_run(max_run), m_with_cursor(with_cursor) {
    }
    char16_t Next() override {
        Settle();
        ClearCursor();
        if (m_position >= static_cast<int>(m_text.size())) {
            return u'\0';
        }
        ++m_position;
        return Peek();
    }
    char16_t Peek() const override {
        Settle();
        return m_position < static_cast<int>(m_text.size()) ? m_text[m_position] : u'\0';
    }
    const char16_t* GetCurrentText() const override {
        Settle();
        return m_text.c_str() + m_position;
    }
    int GetPosition() const override {
        Settle();
        return m_position;
    }
    void SetPosition(int position) override {
        Settle();
        ClearCursor();
        assert(position >= 0 && position <= static_cast<int>(m_text.size()) &&
               "the lexer set a position outside the text");
        m_position = position;
    }
    void SaveMark() override {
        Settle();
        m_mark = m_position;
    }
    void RestoreMark() override {
        Settle();
        ClearCursor();
        m_position = m_mark;
    }
    // As CStringSource: only the design's four white-space characters.
    bool IsEmpty() const override {
        for (char16_t ch : m_text) {
            if (!IsWhiteSpace(ch)) {
                return false;
            }
        }
        return true;
    }
    void BeginToken() override {
        Settle();
        m_token_start = m_position;
    }
    int GetTokenStart() const override {
        Settle();
        return m_token_start;
    }
    const char16_t* GetTokenText() const override {
        Settle();
        return m_text.c_str() + m_token_start;
    }
    int GetTokenLength() const override {
        Settle();
        return m_position - m_token_start;
    }
    // A run is measured once and then handed out piece by piece until the
    // position leaves it.
    STextRun GetRun() const override {
        Settle();
        if (m_position < m_run_start || m_position >= m_run_end) {
            const int size = static_cast<int>(m_text.size());
            m_run_start = m_run_end = m_position;
            while (m_run_end < size && (m_max_run <= 0 || m_run_end - m_run_start < m_max_run)) {
                if (m_text[m_run_end++] == u'\n') {
                    break;
                }
            }
        }
        const STextRun run{m_text.c_str() + m_position, m_run_end - m_position};
        if (m_with_cursor && run.length > 0) {
            m_cursor = {run.text, run.text + run.length, nullptr};
        }
        return run;
    }
    void SkipInRun(int count, int token_start) override {
        Settle();
        ClearCursor();
        assert(count >= 0 && m_position + count <= static_cast<int>(m_text.size()) && "skipped past the text");
        assert(m_position + token_start <= m_run_end && "the token starts beyond the run");
        if (token_start >= 0) {
            m_token_start = m_position + token_start;
        }
        m_position += count;
    }
    STextCursor* GetCursor() override {
        return m_with_cursor ? &m_cursor : nullptr;
    }

private:
    // The cursor's `current` stands at the position; whatever lies between
    // is what the reader moved on since.
    void Settle() const {
        if (!m_cursor.end) {
            return;
        }
        const char16_t* const at = m_text.c_str() + m_position;
        assert(m_cursor.current >= at && m_cursor.current <= m_cursor.end && "the cursor left its run");
        if (m_cursor.token_start) {
            assert(m_cursor.token_start >= at && m_cursor.token_start <= m_cursor.end &&
                   "the token start lies outside the run");
            m_token_start = static_cast<int>(m_cursor.token_start - m_text.c_str());
            m_cursor.token_start = nullptr;
        }
        m_position = static_cast<int>(m_cursor.current - m_text.c_str());
        if (m_cursor.current == m_cursor.end) {
            ClearCursor();
        }
    }
    void ClearCursor() const {
        m_cursor = {};
    }

    const std::u16string& m_text;
    int m_max_run;
    bool m_with_cursor;
    // Mutable: a const function takes in the reader's moves too.
    mutable int m_position = 0;
    int m_mark = 0;
    mutable int m_token_start = 0;
    mutable STextCursor m_cursor;
    mutable int m_run_start = 0;
    mutable int m_run_end = 0;
};
