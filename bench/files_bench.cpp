// Reading and writing text files: 100 MB of SQL-like UTF-8 text (about one
// line in four holds non-ASCII characters) and the same text in UTF-16LE,
// read line by line with SFileReader and written back with SFile through the
// program's 4096-unit buffered writer. Beside each figure, the system tools
// on the same files in the same run: `wc -l` (counting lines, the least any
// line reader must do) and `iconv` (decoding and encoding the whole text).
//
//   files_bench [megabytes]     (default 100)
//
// Prints MB/s, MB being 10^6 bytes of the input file. The folder is created
// under $TMPDIR (or /tmp) and removed at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/buffered_output.h"
#include "foundation/file.h"
#include "foundation/file_reader.h"
#include "platform/core/text_convert.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBytesPerMB = 1e6;
constexpr int kWriteBufferUnits = 4096;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// SQL-like lines with every fourth carrying accented Latin, CJK or an emoji.
std::string MakeUtf8Text(std::size_t target_bytes) {
    static const char* const kNames[] = {"Müller", "São Paulo",  "Øresund", "数据库",
                                         "Zürich", "naïve café", "東京",    "emoji 😀"};
    std::string text;
    text.reserve(target_bytes + 256);
    char line[256];
    for (unsigned row = 0; text.size() < target_bytes; ++row) {
        const char* name = (row % 4 == 0) ? kNames[(row / 4) % 8] : "plain ascii name";
        const int length = std::snprintf(line, sizeof line,
                                         "INSERT INTO customers (id, name, city, balance) VALUES (%u, '%s', "
                                         "'city %u', %u.%02u);\n",
                                         row, name, row % 977, row * 7 % 100000, row % 100);
        text.append(line, static_cast<std::size_t>(length));
    }
    return text;
}

void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct SPassResult {
    double seconds = 0;
    double commit_seconds = 0; // flushing to the disk and renaming into place
    long long lines = 0;
    bool ok = false;
};

// Reads every line; when `out_path` is given, writes each back with its LF in
// `encoding` (signature first) through a replacement file.
SPassResult ReadAndWrite(const std::string& in_path, const std::string& out_path, ETextEncoding encoding) {
    SPassResult result;
    const Clock::time_point start = Clock::now();
    SFileReader reader;
    if (!reader.Open(Utf8ToUtf16(in_path).c_str(), true)) {
        return result;
    }
    SFile out;
    const bool writing = !out_path.empty();
    if (writing) {
        if (!out.OpenForReplace(Utf8ToUtf16(out_path).c_str(), true)) {
            return result;
        }
        out.SetEncoding(encoding);
        out.WriteSignature();
    }
    KBufferedOutput<SFile, kWriteBufferUnits> writer(out);
    CString line;
    try {
        while (reader.ReadLine(line)) {
            ++result.lines;
            if (writing) {
                writer.Write(line.GetString());
                writer.Write(u"\n");
            }
        }
    } catch (const SFileException& error) {
        std::fprintf(stderr, "read failed with code %d\n", error.code);
        return result;
    }
    writer.Flush();
    const Clock::time_point commit_start = Clock::now();
    result.ok = !writing || out.Commit();
    result.commit_seconds = SecondsSince(commit_start);
    result.seconds = SecondsSince(start);
    return result;
}

double TimeCommand(const std::string& command) {
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = SecondsSince(start);
    if (status != 0) {
        std::fprintf(stderr, "command failed (%d): %s\n", status, command.c_str());
    }
    return seconds;
}

bool SameBytes(const std::string& a, const std::string& b) {
    return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
}

void PrintRow(const char* what, double bytes, double seconds, const char* note = "") {
    std::printf("  %-44s %8.1f MB/s  %7.3f s  %s\n", what, bytes / kBytesPerMB / seconds, seconds, note);
}

} // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 100.0;
    const std::size_t target = static_cast<std::size_t>(megabytes * kBytesPerMB);

    std::string pattern = (std::filesystem::temp_directory_path() / "tw_files_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const std::string utf8_path = folder + "/script.utf8.sql";
    const std::string utf16_path = folder + "/script.utf16.sql";

    const std::string utf8 = MakeUtf8Text(target);
    WriteRaw(utf8_path, utf8);
    const std::u16string wide = Utf8ToUtf16(utf8);
    std::string utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    WriteRaw(utf16_path, utf16);
    const double utf8_bytes = static_cast<double>(utf8.size());
    const double utf16_bytes = static_cast<double>(utf16.size());
    std::printf("files_bench: UTF-8 %.1f MB, UTF-16LE %.1f MB, in %s\n", utf8_bytes / kBytesPerMB,
                utf16_bytes / kBytesPerMB, folder.c_str());

    // Warm the page cache so every reader below starts from the same place.
    TimeCommand("cat '" + utf8_path + "' '" + utf16_path + "' > /dev/null");

    const SPassResult read8 = ReadAndWrite(utf8_path, "", ETextEncoding::Utf8);
    const SPassResult read16 = ReadAndWrite(utf16_path, "", ETextEncoding::Utf16Le);
    const SPassResult copy8 = ReadAndWrite(utf8_path, folder + "/out.utf8.sql", ETextEncoding::Utf8);
    const SPassResult copy16 = ReadAndWrite(utf16_path, folder + "/out.utf16.sql", ETextEncoding::Utf16Le);
    const double wc8 = TimeCommand("wc -l '" + utf8_path + "' > /dev/null");
    const double wc16 = TimeCommand("wc -l '" + utf16_path + "' > /dev/null");
    const double iconv = TimeCommand("iconv -f UTF-8 -t UTF-16LE '" + utf8_path + "' > '" + folder + "/iconv.out'");

    const bool ok = read8.ok && read16.ok && copy8.ok && copy16.ok && read8.lines == read16.lines &&
                    SameBytes(utf8_path, folder + "/out.utf8.sql") && SameBytes(utf16_path, folder + "/out.utf16.sql");
    const std::string lines = std::to_string(read8.lines) + " lines";
    char commit8[64];
    char commit16[64];
    std::snprintf(commit8, sizeof commit8, "of which %.3f s commit (fsync, rename)", copy8.commit_seconds);
    std::snprintf(commit16, sizeof commit16, "of which %.3f s commit (fsync, rename)", copy16.commit_seconds);
    std::printf("UTF-8 input:\n");
    PrintRow("SFileReader::ReadLine", utf8_bytes, read8.seconds, lines.c_str());
    PrintRow("ReadLine + SFile write back (UTF-8)", utf8_bytes, copy8.seconds, commit8);
    PrintRow("wc -l", utf8_bytes, wc8);
    PrintRow("iconv -f UTF-8 -t UTF-16LE", utf8_bytes, iconv);
    std::printf("UTF-16LE input:\n");
    PrintRow("SFileReader::ReadLine", utf16_bytes, read16.seconds);
    PrintRow("ReadLine + SFile write back (UTF-16LE)", utf16_bytes, copy16.seconds, commit16);
    PrintRow("wc -l", utf16_bytes, wc16);
    std::printf("round trips %s\n", ok ? "byte-identical" : "FAILED");

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok ? 0 : 1;
}
