/*
 * Hands each buffered text block to an SFile as counted text.
 */
#include "foundation/buffered_output.h"

#include <string_view>

#include "foundation/file.h"

void WriteToSink(SFile& file, const char16_t* text, int length) {
    file.WriteText(std::u16string_view(text, static_cast<std::size_t>(length)));
}
