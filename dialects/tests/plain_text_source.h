#pragma once
// An ITextSource over a string that is not a CStringSource, so the lexer
// reads it through the virtual functions: the editor's path. Its runs end
// after every line feed, as the editor's do, and with `max_run` also after
// that many characters, so tests can put a run's end inside every token.
// Shared by the lexer's tests, its fuzzer and its benchmark.

#include <cassert>
#include <string>

#include "dialects/text_source.h"
#include "platform/core/text_case.h"

class CPlainSource : public ITextSource {
public:
    explicit CPlainSource(const std::u16string& text, int max_run = 0) : m_text(text), m_max_run(max_run) {
    }
    char16_t Next() override {
        if (m_position >= static_cast<int>(m_text.size())) {
            return u'\0';
        }
        ++m_position;
        return Peek();
    }
    char16_t Peek() const override {
        return m_position < static_cast<int>(m_text.size()) ? m_text[m_position] : u'\0';
    }
    const char16_t* GetCurrentText() const override {
        return m_text.c_str() + m_position;
    }
    int GetPosition() const override {
        return m_position;
    }
    void SetPosition(int position) override {
        assert(position >= 0 && position <= static_cast<int>(m_text.size()) &&
               "the lexer set a position outside the text");
        m_position = position;
    }
    void SaveMark() override {
        m_mark = m_position;
    }
    void RestoreMark() override {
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
        m_token_start = m_position;
    }
    int GetTokenStart() const override {
        return m_token_start;
    }
    const char16_t* GetTokenText() const override {
        return m_text.c_str() + m_token_start;
    }
    int GetTokenLength() const override {
        return m_position - m_token_start;
    }
    // A run is measured once and then handed out piece by piece until the
    // position leaves it.
    STextRun GetRun() const override {
        if (m_position < m_run_start || m_position >= m_run_end) {
            const int size = static_cast<int>(m_text.size());
            m_run_start = m_run_end = m_position;
            while (m_run_end < size && (m_max_run <= 0 || m_run_end - m_run_start < m_max_run)) {
                if (m_text[m_run_end++] == u'\n') {
                    break;
                }
            }
        }
        return {m_text.c_str() + m_position, m_run_end - m_position};
    }
    void SkipInRun(int count, int token_start) override {
        assert(count >= 0 && m_position + count <= static_cast<int>(m_text.size()) && "skipped past the text");
        assert(m_position + token_start <= m_run_end && "the token starts beyond the run");
        if (token_start >= 0) {
            m_token_start = m_position + token_start;
        }
        m_position += count;
    }
    // None: moves come through SkipInRun, the path of a source without one.
    STextCursor* GetCursor() override {
        return nullptr;
    }

private:
    const std::u16string& m_text;
    int m_max_run;
    int m_position = 0;
    int m_mark = 0;
    int m_token_start = 0;
    mutable int m_run_start = 0;
    mutable int m_run_end = 0;
};
