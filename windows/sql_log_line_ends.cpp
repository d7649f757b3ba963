/*
 * Each block is rewritten in one pass: the text between CR LF pairs is copied run by run into a
 * reused string and goes to the file as one write, while a single flag carries a trailing CR over
 * to the next call.
 */
#include "windows/sql_log_line_ends.h"

#include "foundation/buffered_output.h"
#include "foundation/file.h"

void SLogLineEnds::Write(const char16_t* text, int length) {
    m_block.Empty();
    int start = 0;
    if (m_held_cr) {
        m_held_cr = false;
        // An empty block also lets the held CR go, and testing the length first keeps text[0] from
        // being read then.
        if (length == 0 || text[0] != u'\n') {
            m_block.AppendChar(u'\r');
        }
    }
    for (int pos = 0; pos < length; ++pos) {
        if (text[pos] != u'\r') {
            continue;
        }
        if (pos + 1 == length) {
            m_block.Append(text + start, pos - start);
            m_held_cr = true;
            start = length;
            break;
        }
        if (text[pos + 1] == u'\n') {
            m_block.Append(text + start, pos - start);
            // For "a\r\nb" the run "a" is copied and start becomes 2, so the LF opens the next
            // run.
            start = pos + 1;
        }
    }
    m_block.Append(text + start, length - start);
    if (!m_block.IsEmpty()) {
        WriteToSink(*m_file, m_block.GetString(), m_block.GetLength());
    }
}

void SLogLineEnds::FinishLine() {
    if (!m_held_cr) {
        return;
    }
    m_held_cr = false;
    WriteToSink(*m_file, u"\r", 1);
}
