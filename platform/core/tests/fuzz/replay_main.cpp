// The main of a fuzz target built without libFuzzer (any compiler): runs the
// target's LLVMFuzzerTestOneInput once on the empty input and once on every
// file under the folders and files named on the command line, in name order,
// as libFuzzer does with its seed corpus. So the committed seeds, and every
// crash kept among them, run in each ordinary ctest; a failing input stops
// the process (the targets abort), after its path went to stderr.
//
// Exits 1 when no input file was found: a moved corpus must not pass as an
// empty one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> InputFiles(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
        const std::filesystem::path root(argv[arg_idx]);
        std::error_code error;
        if (std::filesystem::is_regular_file(root, error)) {
            files.push_back(root);
            continue;
        }
        for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error)) {
                files.push_back(it->path());
            }
        }
        if (error) {
            std::fprintf(stderr, "cannot read %s: %s\n", root.c_str(), error.message().c_str());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
    // A copy of exactly the file's size, so a read past the end is a read past
    // the allocation, as under libFuzzer.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::filesystem::path> files = InputFiles(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "no input files under the given folders\n");
        return 1;
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    int failures = 0;
    for (const std::filesystem::path& path : files) {
        failures += RunFile(path) ? 0 : 1;
    }
    std::fprintf(stderr, "replayed %zu inputs\n", files.size());
    return failures == 0 ? 0 : 1;
}
