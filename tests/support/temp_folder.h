#pragma once
// A private temporary folder for the tests that touch the disk, removed with
// all it holds when the test ends, and raw byte files read and written
// without any of the program's encodings in the way. Free of Qt, so that
// every test binary can use it.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/text_convert.h"

inline void WriteBytes(const std::string& native_path, const std::string& bytes) {
    std::ofstream out(native_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file, or nothing when it cannot be opened.
inline std::string ReadBytes(const std::string& native_path) {
    std::ifstream in(native_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class STempFolder {
public:
    // The prefix names the folder after its test, so a folder left behind by
    // a crash shows where it came from. Root() is empty when no folder could
    // be made; fixtures assert on that in SetUp.
    explicit STempFolder(const std::string& prefix = "tw_test_") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_root = pattern;
            m_dir = pattern;
        }
    }
    ~STempFolder() {
        namespace fs = std::filesystem;
        if (m_root.empty()) {
            return;
        }
        // Tests make folders read-only (0555) to provoke failures, and such a
        // folder keeps its entries from being removed. Give the owner back
        // every right on each folder before it is entered; links are not
        // followed, so nothing outside the folder is touched.
        std::error_code ignored;
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        std::error_code walk;
        for (fs::recursive_directory_iterator it(m_dir, fs::directory_options::skip_permission_denied, walk), end;
             !walk && it != end; it.increment(walk)) {
            if (it->symlink_status(ignored).type() == fs::file_type::directory) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(m_dir, ignored);
    }
    STempFolder(const STempFolder&) = delete;
    STempFolder& operator=(const STempFolder&) = delete;

    // The folder's UTF-8 path.
    const std::string& Root() const {
        return m_root;
    }
    const std::filesystem::path& Dir() const {
        return m_dir;
    }
    // The UTF-8 path of `name` inside the folder.
    std::string Native(const std::string& name) const {
        return m_root + "/" + name;
    }
    // The program's UTF-16 path of `name` inside the folder.
    std::u16string Path(const std::string& name) const {
        return Utf8ToUtf16(Native(name));
    }
    // The names directly in the folder, sorted so that a comparison does not
    // depend on the order the directory lists them in: tests use it to show
    // that no temporary file was left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every entry below the folder, relative to it and sorted: Names() for
    // writes that go into sub-folders.
    std::vector<std::string> Tree() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir)) {
            names.push_back(entry.path().lexically_relative(m_dir).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The program's UTF-16 path of the SQLite database `name` in the folder,
    // made as an empty file (SQLite's empty database) where it is not there
    // yet. The program's connections never make a missing database file, so
    // a test that connects to a database of its own makes it here first.
    std::u16string Database(const std::string& name) const {
        std::ofstream(Native(name), std::ios::binary | std::ios::app).flush();
        return Path(name);
    }
    std::string Read(const std::string& name) const {
        return ReadBytes(Native(name));
    }
    void Put(const std::string& name, const std::string& bytes) const {
        WriteBytes(Native(name), bytes);
    }

private:
    std::string m_root;
    std::filesystem::path m_dir;
};
