// Fuzz target of the catalog query template parser and the placeholder
// filling that runs on every stored query. Any text must parse without a
// stray access; the store must come out sorted with unique keys, and every
// entry must be found again by its key. Filling the placeholders of a stored
// query with names full of quotes must leave the query's literal structure
// as it was: after the text, the scanner stands in the same quote state as
// after the template (a name can never end or open a literal). Templates that
// place a bare name outside any literal are left out of that check, since
// the template itself asks for the name as it is there.
//
// The first byte chooses the mode: bit 0 reads the rest as UTF-8 (easy for
// the fuzzer to shape into templates) instead of UTF-16LE units; bit 1 turns
// on backslash escapes inside literals.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialects/catalog_query_store.h"
#include "dialects/dialect_scaffold.h"
#include "platform/core/text_convert.h"

namespace {

[[noreturn]] void Stop(const char* what, std::u16string_view text) {
    std::fprintf(stderr, "%s\n%s\n", what, Utf16ToUtf8(text).c_str());
    std::abort();
}

class CFuzzScriptor final : public CScaffoldScriptor {
public:
    const char16_t* GetDialectString(int index) override {
        return index == DIALECT_QUOTE_PAIR ? u"\"\"" : u"";
    }
    const SKeywordInfo* GetKeywordTable(int& count) override {
        count = 0;
        return nullptr;
    }
    bool HasCapability(DWORD /*capability*/) override {
        return false;
    }
};

// The quote the scanner stands in after the text (0 outside), by the rules
// the placeholder filling follows. `bare_placeholder` is set when a "<:"
// that is not "<:[" stands outside every literal and name.
char16_t FinalQuoteState(std::u16string_view text, bool backslash_escapes, bool* bare_placeholder = nullptr) {
    char16_t quote = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t ch = text[index];
        if (bare_placeholder != nullptr && quote == 0 && text.substr(index, 2) == std::u16string_view(u"<:") &&
            text.substr(index, 3) != std::u16string_view(u"<:[")) {
            *bare_placeholder = true;
        }
        if (quote == 0) {
            if (ch == u'\'' || ch == u'"') {
                quote = ch;
            }
        } else if (quote == u'\'' && backslash_escapes && ch == u'\\' && index + 1 < text.size()) {
            ++index;
        } else if (ch == quote) {
            if (index + 1 < text.size() && text[index + 1] == quote) {
                ++index;
            } else {
                quote = 0;
            }
        }
    }
    return quote;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    std::u16string text;
    if ((mode & 1) != 0) {
        text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    } else {
        for (std::size_t index = 0; index + 1 < size; index += 2) {
            text.push_back(static_cast<char16_t>(data[index] | (data[index + 1] << 8)));
        }
    }

    KCatalogQueryStore store;
    const SCatalogParseResult result = store.Parse(text);
    const auto& entries = store.GetEntries();
    if (result.blocks != static_cast<int>(entries.size())) {
        Stop("block count differs from the entries stored", text);
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (index > 0 && entries[index - 1].key >= entries[index].key) {
            Stop("store not sorted by unique keys", text);
        }
        const int code = entries[index].key / kCatalogQueryKeyFactor;
        const int number = entries[index].key % kCatalogQueryKeyFactor;
        if (store.Find(code, number) != entries[index].text) {
            Stop("entry not found by its key", text);
        }
    }
    for (const SCatalogParseError& error : result.errors) {
        if (error.line < 1 || error.message.IsEmpty()) {
            Stop("error without line or message", text);
        }
    }

    CFuzzScriptor dialect;
    dialect.BackslashEscapesInLiterals = (mode & 2) != 0;
    SDbObject object;
    object.Set(u"s'ch\"ema\\", u"o'wn<:object:>", u"O'Br\"ien\\", u"p'arent", 0x2, 0);
    object.id = 7;
    for (const SCatalogQueryEntry& entry : entries) {
        CString filled(entry.text);
        dialect.SubstitutePlaceholders(object, filled, 0, 0x20000);
        const bool backslashes = dialect.BackslashEscapesInLiterals;
        bool bare = false;
        const char16_t expected = FinalQuoteState(entry.text, backslashes, &bare);
        if (!bare && FinalQuoteState(filled.View(), backslashes) != expected) {
            Stop("a filled placeholder changed the literal structure", entry.text);
        }
    }
    return 0;
}
