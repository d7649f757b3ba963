#include "windows/diff/diff_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "foundation/file_reader.h"
#include "foundation/sql_types.h"
#include "grid/format/cell_format.h"

namespace {

// What a NUL inside a line shows as: SYMBOL FOR NULL.
constexpr char16_t kVisibleNul = u'\u2400';

// A file read looks at its stop mark and reports progress every this many
// lines.
constexpr int kLoadCheckLines = 4096;
// The most a compared file may hold.
constexpr std::int64_t kDiffFileByteLimit = std::int64_t{512} * 1024 * 1024;

// Reports how far the read has come; false when asked to stop.
bool KeepLoading(SFileReader& reader, SDiffControl& control, std::int64_t base, std::int64_t total) {
    if (control.stop.load(std::memory_order_relaxed)) {
        return false;
    }
    if (total > 0) {
        const off_t offset = ::lseek(reader.GetFile().GetHandle(), 0, SEEK_CUR);
        const std::int64_t done = base + (offset < 0 ? 0 : static_cast<std::int64_t>(offset));
        control.permille.store(static_cast<int>(std::min<std::int64_t>(done * 1000 / total, 1000)),
                               std::memory_order_relaxed);
    }
    return true;
}

} // namespace

void CDiffText::SetText(std::u16string_view text) {
    m_text.assign(text);
    m_cut = false;
    Prepare();
}

bool CDiffText::LoadFile(const char16_t* path, SDiffControl* control, int* error, std::int64_t progress_base,
                         std::int64_t progress_bytes) {
    if (error != nullptr) {
        *error = 0;
    }
    SFileReader reader;
    // A caller that takes the error shows it; the log is for the others.
    if (!reader.Open(path, /*log_errors=*/error == nullptr)) {
        if (error != nullptr) {
            *error = errno != 0 ? errno : ENOENT;
        }
        return false;
    }
    // The lines go straight into their cut form, each hashed while it is
    // at hand: the same result as joining them and cutting the text again,
    // without another pass over it. One string reserved at the file's size
    // (an upper bound of its UTF-16 length, a NUL a line included, in every
    // encoding the reader knows) takes them, so a large file is copied once.
    // Lines are counted in 32 bits, and a file of /proc reads as empty and
    // may never end: the limit holds while reading. A compare that is
    // stopped stops within a block, also inside a line that never ends.
    reader.SetByteLimit(kDiffFileByteLimit);
    if (control != nullptr) {
        reader.SetReadObserver([control](std::int64_t) { return !control->stop.load(std::memory_order_relaxed); });
    }
    CText text;
    struct stat info {};
    if (fstat(reader.GetFile().GetHandle(), &info) == 0 && info.st_size > 0) {
        text.reserve(static_cast<std::size_t>(info.st_size) + 1);
    }
    KArray<std::int32_t> starts;
    KArray<std::int32_t> lengths;
    KArray<std::uint32_t> hashes;
    CString line;
    try {
        while (reader.ReadLine(line)) {
            const std::u16string_view whole(line.GetString(), static_cast<std::size_t>(line.GetLength()));
            starts.Add(static_cast<std::int32_t>(text.size()));
            lengths.Add(static_cast<std::int32_t>(whole.size()));
            hashes.Add(HashDiffElement(whole, m_ignore_case != 0, m_ignore_white_space != 0));
            text.append(whole);
            text.push_back(u'\0');
            if (control != nullptr && starts.GetCount() % kLoadCheckLines == 0 &&
                !KeepLoading(reader, *control, progress_base, progress_bytes)) {
                return false;
            }
        }
    } catch (const SFileException& failure) {
        // A stopped read fails without a reason, as between lines.
        if (error != nullptr && failure.code != SFileException::kStopped) {
            *error = failure.code == SFileException::kTooLarge ? EFBIG : errno != 0 ? errno : EIO;
        }
        return false;
    }
    m_text = std::move(text);
    m_line_starts = std::move(starts);
    m_line_lengths = std::move(lengths);
    m_hashes = std::move(hashes);
    m_cut = true;
    return true;
}

void CDiffText::Prepare() {
    ClearElements();
    if (m_cut) {
        for (int line = 0; line < m_line_starts.GetCount(); ++line) {
            AddElement(GetLineView(line));
        }
        return;
    }
    m_line_starts.RemoveAll();
    m_line_lengths.RemoveAll();
    m_cut = true;
    const std::size_t length = m_text.size();
    std::size_t start = 0;
    while (start < length) {
        std::size_t end = m_text.find(u'\n', start);
        if (end == CText::npos) {
            end = length;
        }
        // The line's own end is overwritten by its NUL; at the very end the
        // string's terminator serves.
        std::size_t cut = end;
        if (cut > start && m_text[cut - 1] == u'\r') {
            --cut;
        }
        if (cut < length) {
            m_text[cut] = u'\0';
        }
        m_line_starts.Add(static_cast<std::int32_t>(start));
        m_line_lengths.Add(static_cast<std::int32_t>(cut - start));
        AddElement(GetLineView(m_line_starts.GetCount() - 1));
        start = end + 1;
    }
}

const char16_t* CDiffText::GetLine(int index) const {
    if (index < 0 || index >= m_line_starts.GetCount()) {
        return u"";
    }
    return m_text.c_str() + m_line_starts[index];
}

std::u16string_view CDiffText::GetLineView(int index) const {
    if (index < 0 || index >= m_line_starts.GetCount()) {
        return {};
    }
    return std::u16string_view(m_text.c_str() + m_line_starts[index], static_cast<std::size_t>(m_line_lengths[index]));
}

const char16_t* CDiffText::GetDisplayLine(int index) {
    const std::u16string_view line = GetLineView(index);
    if (line.find(u'\0') == std::u16string_view::npos) {
        return GetLine(index);
    }
    m_display.assign(line);
    std::replace(m_display.begin(), m_display.end(), u'\0', kVisibleNul);
    return m_display.c_str();
}

const char16_t* CDiffText::GetCellText(int row, int column, SCellFormat& format) {
    (void)column;
    format.flags |= kCellWrap;
    return GetDisplayLine(row);
}

bool CDiffText::GetCellValue(int row, int column, SCellValue& value) {
    (void)column;
    value = SCellValue{};
    value.value.text = GetDisplayLine(row);
    value.type = DSV_TEXT;
    return true;
}
