#pragma once
// Fixtures of the file tests: a private temporary folder removed afterwards,
// raw byte files, and a log listener that keeps what it hears.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "platform/core/text_convert.h"

class STempFolder {
public:
    STempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw_files_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        m_path = made ? made : "";
    }
    ~STempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    STempFolder(const STempFolder&) = delete;
    STempFolder& operator=(const STempFolder&) = delete;

    // The UTF-8 path of `name` inside the folder.
    std::string Native(const std::string& name) const {
        return m_path + "/" + name;
    }
    // The program's UTF-16 path of `name` inside the folder.
    std::u16string Path(const std::string& name) const {
        return Utf8ToUtf16(Native(name));
    }
    const std::string& Root() const {
        return m_path;
    }
    // Names in the folder, to show that no temporary file was left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::string m_path;
};

inline void WriteBytes(const std::string& native_path, const std::string& bytes) {
    std::ofstream out(native_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& native_path) {
    std::ifstream in(native_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects every log event while it lives.
class SLogRecorder : public IDelegator<LOG_EVENT> {
public:
    SLogRecorder() {
        KLog::AddListener(this);
    }
    ~SLogRecorder() override {
        KLog::RemoveListener(this);
    }
    bool Invoke(const LOG_EVENT& event) override {
        events.push_back({event.level, std::u16string(event.text.View())});
        return true;
    }
    struct SEvent {
        int level;
        std::u16string text;
    };
    std::vector<SEvent> events;
};
