#pragma once
// IBufferedOutput: the text writer behind every generator that produces a
// lot of text piece by piece (the XML writer, the exporters, copy as text,
// script generators writing into an editor, the text results pane).
// KBufferedOutput collects the pieces in a fixed buffer of N units and hands
// them to its sink in blocks of at most N-2 characters, so that a file gets
// one write and an edit control one insertion per block rather than per piece.
//
// A sink receives each block as a NUL-terminated text and its length, through
// WriteToSink(sink, text, length), found by argument-dependent lookup beside
// the sink's type. A sink type with a member AppendText(const char16_t*)
// (the text-results and editor sinks) needs no WriteToSink of its own.
// CString's and SFile's are below. Writers are not locked: each belongs to
// one thread.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/core/c_string.h"
#include "platform/core/text_case.h"

class IBufferedOutput {
public:
    virtual IBufferedOutput& Write(const char16_t* text) = 0;
    // Every unit of `text`, NULs among them (a value's text may hold one).
    virtual IBufferedOutput& WriteUnits(std::u16string_view text) = 0;
    virtual IBufferedOutput& WriteRepeat(char16_t ch, int count) = 0;
    virtual IBufferedOutput& Flush() = 0;

protected:
    // Writers are never destroyed through the interface.
    ~IBufferedOutput() = default;
};

// The CString sink: each block is appended to the string.
inline void WriteToSink(CString& target, const char16_t* text, int length) {
    target.Append(text, length);
}

class SFile;
// The file sink: each block is written in the file's encoding (UTF-16LE,
// Windows-1252 or UTF-8). The writer has no error channel: write a file that
// is being replaced (SFile::OpenForReplace), whose Commit reports a failed
// write.
void WriteToSink(SFile& file, const char16_t* text, int length);

template <typename Sink>
concept AppendTextSink = requires(Sink& sink, const char16_t* text) {
    sink.AppendText(text);
};

template <AppendTextSink Sink> void WriteToSink(Sink& sink, const char16_t* text, int /*length*/) {
    sink.AppendText(text);
}

template <typename Sink, int N> class KBufferedOutput : public IBufferedOutput {
    static_assert(N >= 4, "a buffered writer needs room for a character, a terminator and the flush margin");

public:
    explicit KBufferedOutput(Sink& sink) : m_sink(&sink) {
        m_buffer[0] = u'\0';
    }
    KBufferedOutput(const KBufferedOutput&) = delete;
    KBufferedOutput& operator=(const KBufferedOutput&) = delete;
    // Text still in the buffer is discarded, not flushed: a writer that stops
    // on an error leaves nothing half-written behind. Every writer calls Flush
    // when it is done.
    ~KBufferedOutput() {
        m_used = 0;
    }

    // A null text writes nothing. A piece too long for the buffer goes to the
    // sink at once, after what was buffered before it.
    KBufferedOutput& Write(const char16_t* text) override {
        return WriteUnits(std::u16string_view(text, TextLength(text)));
    }

    KBufferedOutput& WriteUnits(std::u16string_view units) override {
        const std::size_t measured = units.size();
        if (measured == 0) {
            return *this;
        }
        const char16_t* text = units.data();
        const int length = measured >= static_cast<std::size_t>(INT_MAX) ? INT_MAX - 1 : static_cast<int>(measured);
        if (length + 1 >= N - m_used) {
            Flush();
            if (length + 1 >= N) {
                WriteToSink(*m_sink, text, length);
                return *this;
            }
        }
        std::memcpy(m_buffer + m_used, text, static_cast<std::size_t>(length) * sizeof(char16_t));
        m_used += length;
        m_buffer[m_used] = u'\0';
        return *this;
    }

    KBufferedOutput& WriteRepeat(char16_t ch, int count) override {
        for (int index = 0; index < count; ++index) {
            if (m_used + 3 > N - 1) {
                Flush();
            }
            m_buffer[m_used++] = ch;
            m_buffer[m_used] = u'\0';
        }
        return *this;
    }

    KBufferedOutput& Flush() override {
        if (m_used > 0) {
            // Reset first: a sink that throws leaves an empty writer, not one
            // that would hand the same block over again.
            const int length = m_used;
            m_used = 0;
            WriteToSink(*m_sink, m_buffer, length);
        }
        return *this;
    }

    int GetUsed() const {
        return m_used;
    }

private:
    Sink* m_sink;
    std::int32_t m_used = 0;
    char16_t m_buffer[N];
};
