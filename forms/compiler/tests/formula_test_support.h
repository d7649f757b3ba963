/*
 * Turns values and compiled code into short strings, so that a test can compare a whole result as
 * one text. Describe handles a single value, and Disassemble walks a unit word by word, asking the
 * compiler how many operand words follow each opcode. Both spell numbers through NumberString, so
 * a number looks the same in either output.
 */
#pragma once
// Readable forms of results and code for the formula tables: a value as
// "N:7", "D:45000", "T:abc", "E:#DIV/0!", "NULL" or "REF"; a unit's code as
// its instructions, doubles and texts written out ("104 1, 104 2, 117").

#include <charconv>
#include <cstring>
#include <string>

#include "forms/compiler/formula_compiler.h"
#include "platform/core/text_convert.h"

namespace formula_test {

// Without a precision, to_chars writes the shortest text that reads back as the same double, such
// as 7 or 0.5. It adds no terminator, so the string is built from the end pointer.
inline std::string NumberString(double value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, written.ptr);
}

inline std::string Describe(const KStackValue& value) {
    // Tested before the type, because a NULL stack value still reports the number type and would
    // print as a number.
    if (value.IsNull()) {
        return "NULL";
    }
    switch (value.GetType()) {
    case kValueNumber:
        return "N:" + NumberString(value.GetNumber());
    case kValueDate:
        return "D:" + NumberString(value.GetNumber());
    case kValueText:
        return "T:" + Utf16ToUtf8(value.GetText().View());
    case kValueError:
        return "E:" + Utf16ToUtf8(value.GetText().View());
    case kValueRef:
        return "REF";
    default:
        return "type" + std::to_string(value.GetType()) + ":" + NumberString(value.GetNumber());
    }
}

inline std::string Disassemble(const KCompiledUnit& unit) {
    std::string out;
    const std::int32_t* code = unit.code.GetData();
    const int count = unit.code.GetCount();
    for (int position = 0; position < count;) {
        const int opcode = code[position];
        const int words = KFormulaCompiler::OperandWords(opcode);
        if (!out.empty()) {
            out += ", ";
        }
        out += std::to_string(opcode);
        // A negative count gives no operand length to skip, so the walk prints the opcode and
        // moves on by one word.
        if (words < 0) {
            ++position;
            continue;
        }
        if (opcode == OpcodeWord(EOpcode::kPushNumber)) {
            double number;
            // The double spans two 32-bit words and may not be aligned for a direct read.
            std::memcpy(&number, code + position + 1, sizeof(number));
            out += " " + NumberString(number);
        } else if (opcode == OpcodeWord(EOpcode::kPushText)) {
            // Joins the pointer from its low and high words. The casts to unsigned stop a negative
            // low word from spreading ones over the high half. The text is read through this
            // pointer, so it must still be alive.
            const std::uint64_t bits =
                static_cast<std::uint32_t>(code[position + 1]) |
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(code[position + 2])) << 32);
            out += " '" + Utf16ToUtf8(reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(bits))) + "'";
        } else if (opcode == OpcodeWord(EOpcode::kSymbol) || opcode == OpcodeWord(EOpcode::kRowCount)) {
            // Addresses differ from run to run, so a fixed word stands in for them.
            out += " ptr";
        } else {
            for (int word = 0; word < words; ++word) {
                out += " " + std::to_string(code[position + 1 + word]);
            }
        }
        position += 1 + words;
    }
    return out;
}

} // namespace formula_test
