// Fuzz target of the two text formats read from the user's disk: language
// files and the settings store files. Any bytes must load without a crash,
// and then:
//   - every line's key is looked up without a crash, whatever it holds;
//   - a registry store file, once rewritten, reads back with the same keys,
//     names and values (the writer and the reader agree on every value);
//   - in an INI file, writing one value changes that value only: every value
//     readable before reads the same afterwards.
// The first input byte picks the format; the rest is the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "foundation/lang_text.h"
#include "platform/core/settings_store.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = "/dev/shm/tw_settings_fuzz_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            pattern = (std::filesystem::temp_directory_path() / "tw_settings_fuzz_XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) {
                std::abort();
            }
        }
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void Put(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CheckLanguageText(std::string_view bytes) {
    const std::filesystem::path path = Folder() / "Fuzz.lng";
    Put(path, bytes);
    ResetLanguageTextForTesting();
    if (!LoadLanguageFile(Utf8ToUtf16(path.string()).c_str())) {
        std::abort();
    }
    const std::u16string text = Utf8ToUtf16(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        const std::u16string line = text.substr(start, end - start);
        start = end + 1;
        const std::u16string key = line.substr(0, line.find(u'='));
        if (LangText(key.c_str()) == nullptr || TranslateCaption(key.c_str()).GetLength() < 0) {
            std::abort();
        }
    }
}

struct SSnapshot {
    std::vector<std::u16string> sections;
    std::vector<std::vector<std::u16string>> names;
    std::vector<std::vector<std::optional<SSettingsValue>>> values;
};

void Walk(const KSettingsStore& store, const std::u16string& section, SSnapshot& snapshot, int depth) {
    if (depth > 8) {
        return;
    }
    snapshot.sections.push_back(section);
    snapshot.names.push_back(store.ListValueNames(section));
    snapshot.values.emplace_back();
    for (const std::u16string& name : snapshot.names.back()) {
        snapshot.values.back().push_back(store.GetValue(section, name));
    }
    for (const std::u16string& child : store.ListSubSections(section)) {
        Walk(store, section.empty() ? child : section + u"\\" + child, snapshot, depth + 1);
    }
}

bool operator==(const SSnapshot& a, const SSnapshot& b) {
    return a.sections == b.sections && a.names == b.names && a.values == b.values;
}

void CheckRegistryStore(std::string_view bytes) {
    const std::filesystem::path path = Folder() / "settings.txt";
    Put(path, bytes);
    const std::u16string native = Utf8ToUtf16(path.string());
    SSnapshot before;
    {
        KSettingsStore store(KSettingsStore::EKind::Registry, native);
        Walk(store, u"", before, 0);
        // A value in a key of its own, so the snapshot of the old keys stays
        // comparable.
        if (!store.SetValue(u"FuzzCheck", u"v", SSettingsValue::Dword(1))) {
            std::abort();
        }
    }
    KSettingsStore reread(KSettingsStore::EKind::Registry, native);
    SSnapshot after;
    Walk(reread, u"", after, 0);
    after.sections.pop_back(); // FuzzCheck, the last key created
    after.names.pop_back();
    after.values.pop_back();
    if (!(before == after)) {
        std::abort();
    }
}

void CheckIniStore(std::string_view bytes) {
    const std::filesystem::path path = Folder() / "Tarvon.ini";
    Put(path, bytes);
    const std::u16string native = Utf8ToUtf16(path.string());
    const std::u16string text = Utf8ToUtf16(bytes);
    // Sections named in the file, as the reader would see them.
    std::vector<std::u16string> sections = {u"S"};
    for (std::size_t open = text.find(u'['); open != std::u16string::npos; open = text.find(u'[', open + 1)) {
        const std::size_t close = text.find(u']', open);
        if (close != std::u16string::npos && close - open < 64) {
            sections.push_back(text.substr(open + 1, close - open - 1));
        }
    }
    KSettingsStore store(KSettingsStore::EKind::Ini, native);
    struct SEntry {
        std::u16string section;
        std::u16string name;
        std::optional<SSettingsValue> value;
    };
    std::vector<SEntry> before;
    for (const std::u16string& section : sections) {
        for (const std::u16string& name : store.ListValueNames(section)) {
            before.push_back(SEntry{section, name, store.GetValue(section, name)});
        }
    }
    const SSettingsValue written = SSettingsValue::String(u" a\r\nb \"c\" \\n ");
    if (!store.SetValue(u"S", u"FuzzCheck", written)) {
        return; // a file that could not be read is refused, and that is right
    }
    KSettingsStore reread(KSettingsStore::EKind::Ini, native);
    if (reread.GetValue(u"S", u"FuzzCheck") != written) {
        std::abort();
    }
    for (const SEntry& entry : before) {
        const bool overwritten = EqualsNoCaseView(entry.name, u"FuzzCheck") && EqualsNoCaseView(entry.section, u"S");
        if (!overwritten && reread.GetValue(entry.section, entry.name) != entry.value) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        CheckLanguageText(bytes);
        break;
    case 1:
        CheckRegistryStore(bytes);
        break;
    default:
        CheckIniStore(bytes);
        break;
    }
    return 0;
}
