#pragma once
// SLogLineEnds: the sink between the SQL log's buffered writer and its file.
// The log gathers texts that end their lines each in its own way (statements
// as the editor holds them, a dialect's terminator, a result's table), and
// an editor that opens the file finds a mix. Every CR LF reaching the sink
// is written as LF, so the file ends its lines with LF throughout; a CR
// standing alone stays. A CR that ends a block waits for the next one (its
// LF may start it); FinishLine writes a CR still waiting.

#include "platform/core/c_string.h"

class SFile;

class SLogLineEnds {
public:
    explicit SLogLineEnds(SFile& file) : m_file(&file) {
    }
    SLogLineEnds(const SLogLineEnds&) = delete;
    SLogLineEnds& operator=(const SLogLineEnds&) = delete;

    // Writes a block with its CR LF pairs as LF.
    void Write(const char16_t* text, int length);
    // Writes the CR held back from the end of the last block, if any.
    void FinishLine();

private:
    SFile* m_file;
    bool m_held_cr = false;
    CString m_block;
};

// The buffered writer's way into the sink.
inline void WriteToSink(SLogLineEnds& sink, const char16_t* text, int length) {
    sink.Write(text, length);
}
