#pragma once
// What the buffer tests share: a syntax handler that colours nothing, and a
// fixture whose buffer is loaded with a text as typed into a new script.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "editor/syntax_handler.h"
#include "editor/text_buffer.h"

class CNullHandler : public ISyntaxHandler {
public:
    DWORD ParseLine(DWORD cookie, const char16_t*, int, int, std::vector<SColorRun>*, int, int) override {
        return cookie;
    }
};

class CPlainBufferTest : public ::testing::Test {
protected:
    void Load(std::u16string_view text) {
        m_buffer.SetSyntaxHandler(&m_handler);
        m_buffer.Clear();
        m_buffer.InitNew();
        STextPos end;
        m_buffer.InsertText(0, 0, 0, text.data(), static_cast<int>(text.size()), end);
    }

    CNullHandler m_handler;
    CTextBuffer m_buffer;
};
