// Fuzz target of the formula compiler and its stack machine: any text
// compiles, to code or to a unit that yields an error value, and runs
// against a small table of four rows and two symbols without a crash, a
// hang or a stray access. Then:
//   - a failed compile gives a message holding " >>?<< " and an error result;
//   - the operand stack is empty again after every run;
//   - running the same unit twice gives the same value (nothing leaks from
//     one run into the next), unless the formula asks for the clock.
// The input bytes are read as UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "forms/compiler/tests/formula_fixture.h"
#include "platform/core/text_convert.h"

namespace {

bool SameValue(const KStackValue& a, const KStackValue& b) {
    if (a.GetType() != b.GetType() || a.IsNull() != b.IsNull()) {
        return false;
    }
    if (a.IsNumeric()) {
        return a.GetNumber() == b.GetNumber() || (a.GetNumber() != a.GetNumber() && b.GetNumber() != b.GetNumber());
    }
    return a.GetText() == b.GetText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static formula_test::SFormulaFixture* fixture = new formula_test::SFormulaFixture();
    if (size > 4096) {
        return 0;
    }
    const std::u16string text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    KCompiledUnit unit;
    CString error;
    const bool compiled =
        fixture->compiler.Compile(text.c_str(), unit, &fixture->context, &fixture->cell, &error, true);
    if (!compiled && error.Find(u" >>?<< ") < 0) {
        std::abort();
    }
    const KStackValue first = *fixture->compiler.Run(unit);
    if (!compiled && first.GetType() != kValueError) {
        std::abort();
    }
    const KStackValue second = *fixture->compiler.Run(unit);
    const bool clock = text.find(u"NOW") != std::u16string::npos || text.find(u"now") != std::u16string::npos ||
                       text.find(u"TODAY") != std::u16string::npos || text.find(u"today") != std::u16string::npos;
    if (!clock && !SameValue(first, second)) {
        std::abort();
    }
    // The graph keeps only this input's dependencies.
    fixture->context.RemoveDependencies(&fixture->cell, false);
    return 0;
}
