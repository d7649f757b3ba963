// Command ids are declared once, in resources/resource_ids.h: two commands
// sharing a number would reach each other's handlers, and a second
// declaration elsewhere can drift from the first unseen.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TW_SOURCE_DIR;

// Ids that share a number on purpose, and why.
struct SAlias {
    const char* first;
    const char* second;
    const char* reason;
};
const std::vector<SAlias> kIntendedAliases = {};

// A declaration takes one line, so files are matched a line at a time.
std::vector<std::string> ReadLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool IsIntendedAlias(const std::string& a, const std::string& b) {
    for (const SAlias& alias : kIntendedAliases) {
        if ((a == alias.first && b == alias.second) || (a == alias.second && b == alias.first)) {
            return true;
        }
    }
    return false;
}

TEST(CommandIds, NoTwoShareAValue) {
    const std::regex declaration(R"(\b(ID_\w+)\s*=\s*(\d+)\s*;)");
    std::map<long, std::string> byValue;
    int count = 0;
    for (const std::string& line : ReadLines(kSourceDir / "resources" / "resource_ids.h")) {
        std::smatch match;
        if (!std::regex_search(line, match, declaration)) {
            continue;
        }
        ++count;
        const std::string name = match[1];
        const long value = std::stol(match[2]);
        const auto [known, inserted] = byValue.emplace(value, name);
        EXPECT_TRUE(inserted || IsIntendedAlias(known->second, name))
            << name << " and " << known->second << " are both " << value;
    }
    EXPECT_GT(count, 100) << "resource_ids.h was not read or its declarations changed form";
}

// Build trees and hidden folders hold no sources of ours.
bool IsSkippedFolder(const fs::path& folder) {
    const std::string name = folder.filename().string();
    return name.starts_with(".") || name.starts_with("build") || fs::exists(folder / "CMakeCache.txt");
}

TEST(CommandIds, DeclaredOnlyInResourceIds) {
    const fs::path home = kSourceDir / "resources" / "resource_ids.h";
    const std::regex declaration(R"(constexpr[^;=]*\bID_\w+\s*=([^=]|$))");
    std::vector<std::string> strays;
    int scanned = 0;
    for (auto it = fs::recursive_directory_iterator(kSourceDir); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) {
            if (IsSkippedFolder(it->path())) {
                it.disable_recursion_pending();
            }
            continue;
        }
        const fs::path& path = it->path();
        if ((path.extension() != ".h" && path.extension() != ".cpp") || fs::equivalent(path, home)) {
            continue;
        }
        ++scanned;
        for (const std::string& line : ReadLines(path)) {
            if (std::regex_search(line, declaration)) {
                strays.push_back(fs::relative(path, kSourceDir).string() + ": " + line);
            }
        }
    }
    EXPECT_GT(scanned, 100) << "the source tree was not found";
    EXPECT_TRUE(strays.empty()) << "command ids declared outside resource_ids.h: " << ::testing::PrintToString(strays);
}

} // namespace
