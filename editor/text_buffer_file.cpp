// The file operations of CTextBuffer: load, save and change on disk, built on
// the buffer-free script file functions.
#include "editor/text_buffer.h"

#include <cstddef>
#include <string>

#include "editor/script_file.h"

namespace {

// Hands each line read straight to the fresh buffer a load fills.
class SBufferSink : public IScriptLineSink {
public:
    explicit SBufferSink(CTextBuffer& buffer) : m_buffer(buffer) {
    }
    void AppendLine(std::u16string_view text) override {
        m_buffer.AppendLine(text.data(), static_cast<int>(text.size()));
    }
    void EndLastLine(int line_ending) override {
        m_buffer.SetLineEnd(m_buffer.GetLoadedLineCount() - 1, line_ending);
    }

private:
    CTextBuffer& m_buffer;
};

class SBufferLines : public IScriptLineSource {
public:
    explicit SBufferLines(const CTextBuffer& buffer) : m_buffer(buffer) {
    }
    int GetLineCount() const override {
        return m_buffer.GetLineCount();
    }
    std::u16string_view GetLine(int line) const override {
        return std::u16string_view(m_buffer.GetLineText(line), static_cast<std::size_t>(m_buffer.GetLineLength(line)));
    }
    int GetLineEnd(int line) const override {
        return m_buffer.GetLineEnd(line);
    }

private:
    const CTextBuffer& m_buffer;
};

// Room for this many line records is made before a load appends.
constexpr int kLoadLineReserve = 1024;

} // namespace

// The file is read into a fresh buffer, and only a read that reached the end
// of the file replaces this buffer's text: a read that fails half way leaves
// the old text as it was, without the new text ever being copied a second
// time on its way in.
bool CTextBuffer::LoadFromFile(const char16_t* path, CString* notice, const ScriptReadProgress& progress,
                               std::int64_t max_bytes, bool* too_large) {
    CTextBuffer fresh;
    fresh.ReserveLines(kLoadLineReserve);
    SBufferSink sink(fresh);
    SScriptFileInfo info;
    if (!ReadScriptFile(path, sink, info, progress, max_bytes, too_large)) {
        return false;
    }
    fresh.SetLineEnding(info.line_ending);
    // The breaks of the file's own mode are the buffer's; only the others
    // stay with their lines.
    for (int line = 0; line < fresh.GetLoadedLineCount(); ++line) {
        if (fresh.GetLineEnd(line) == info.line_ending) {
            fresh.SetLineEnd(line, kLineEndingDefault);
        }
    }
    fresh.SetEncoding(info.encoding);
    fresh.SetReadReplacedBytes(info.replaced_characters > 0);
    fresh.SetCharset(info.charset);
    fresh.SetReadOnly(info.read_only);
    fresh.SetLastWriteTime(info.last_write);
    if (notice != nullptr) {
        *notice = info.notice;
    }
    TakeText(fresh);
    FinishLoad();
    return true;
}

bool SaveBufferToFile(CTextBuffer& buffer, SScriptSaveRequest request, SScriptSaveOutcome& outcome) {
    if (request.encoding != kScriptEncodingKeep) {
        buffer.SetEncoding(request.encoding);
    }
    request.encoding = buffer.GetEncoding();
    request.charset = buffer.GetCharset();
    request.line_ending = buffer.GetLineEnding();
    request.saving_over_own_file = request.path != nullptr && buffer.GetFilePath() == request.path;
    const SBufferLines lines(buffer);
    if (!SaveScriptFile(request, lines, outcome)) {
        return false;
    }
    buffer.MarkSaved();
    buffer.SetReadReplacedBytes(false);
    buffer.SetLastWriteTime(outcome.last_write);
    return true;
}

bool CTextBuffer::SaveToFile(const char16_t* path, const char16_t* backup_dir, int encoding, CString& error_text) {
    SScriptSaveRequest request;
    request.path = path;
    request.backup_dir = backup_dir;
    request.encoding = encoding;
    SScriptSaveOutcome outcome;
    const bool saved = SaveBufferToFile(*this, request, outcome);
    error_text = outcome.error_text;
    return saved;
}

bool CTextBuffer::IsFileChangedOnDisk() {
    return ::IsFileChangedOnDisk(m_file_path, m_last_write_time);
}

FILETIME CTextBuffer::GetFileTime(const char16_t* path) {
    return GetScriptFileTime(path);
}
