#pragma once
// Splitting a line of a menu or toolbar description into its words: runs of
// characters between blanks, tabs and carriage returns. Private to the
// framework's description readers.

#include <string_view>
#include <vector>

namespace description_words {

inline std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) {
            ++pos;
        }
        const size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r') {
            ++pos;
        }
        if (pos > start) {
            words.push_back(line.substr(start, pos - start));
        }
    }
    return words;
}

} // namespace description_words
