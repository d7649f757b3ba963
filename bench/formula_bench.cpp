// The formula language over a sheet of 100,000 formulas, each reading three
// of 1,000 number cells: "=B12 * 2 + B407 / 3 - (B9 - 1) * 0.5". Measured:
//   compile   every formula compiled to code (names resolved, dependencies
//             recorded), KFormulaCompiler::Compile;
//   run       every compiled unit run once on the stack machine, no graph;
//   recalc    a full recalculation through the dependency graph
//             (Recalculate(none, 2): order rebuilt, every cell evaluated and
//             stored);
//   edits     100 edits of number cells, each followed by Recalculate(cell,
//             1), which evaluates only its readers but, as the order is a
//             chain, still visits every later cell to ask whether it is dirty.
// Peer in the same run: a plain recursive-descent interpreter written here
// that evaluates the same formula texts from their text each time (numbers,
// names looked up in a hash map, + - * / and parentheses), as an interpreter
// without a compile step does. Both sums of all results are printed and must
// agree.
//
//   formula_bench [formulas]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "forms/compiler/formula_compiler.h"
#include "forms/compiler/run_context.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A number cell: its value is set, never computed.
class KBenchNumber : public KSymbol {
public:
    using KSymbol::KSymbol;
    void SetNumber(double value) {
        m_value.SetNumber(value);
    }
};

class KBenchCell : public KSymbol {
public:
    KBenchCell(CString name, KFormulaCompiler& compiler) : KSymbol(std::move(name)), m_compiler(compiler) {
    }
    bool Evaluate() override {
        const KStackValue* result = m_compiler.Run(unit);
        const double old = m_value.GetType() == kValueNumber ? m_value.Double() : -1;
        m_value.SetNumber(result->GetNumber());
        return old != result->GetNumber();
    }
    KCompiledUnit unit;

private:
    KFormulaCompiler& m_compiler;
};

// The peer: evaluates a formula from its text on every call.
class KTextInterpreter {
public:
    explicit KTextInterpreter(const std::unordered_map<std::u16string, double>& names) : m_names(names) {
    }
    double Evaluate(const std::u16string& text) {
        m_text = &text;
        m_pos = text[0] == u'=' ? 1 : 0;
        return Expression();
    }

private:
    void SkipBlanks() {
        while (m_pos < m_text->size() && (*m_text)[m_pos] == u' ') {
            ++m_pos;
        }
    }
    double Expression() {
        double value = Term();
        for (;;) {
            SkipBlanks();
            if (m_pos >= m_text->size() || ((*m_text)[m_pos] != u'+' && (*m_text)[m_pos] != u'-')) {
                return value;
            }
            const char16_t op = (*m_text)[m_pos++];
            const double right = Term();
            value = op == u'+' ? value + right : value - right;
        }
    }
    double Term() {
        double value = Factor();
        for (;;) {
            SkipBlanks();
            if (m_pos >= m_text->size() || ((*m_text)[m_pos] != u'*' && (*m_text)[m_pos] != u'/')) {
                return value;
            }
            const char16_t op = (*m_text)[m_pos++];
            const double right = Factor();
            value = op == u'*' ? value * right : value / right;
        }
    }
    double Factor() {
        SkipBlanks();
        const char16_t ch = (*m_text)[m_pos];
        if (ch == u'(') {
            ++m_pos;
            const double value = Expression();
            SkipBlanks();
            ++m_pos; // ')'
            return value;
        }
        const std::size_t start = m_pos;
        while (m_pos < m_text->size() && (std::isalnum((*m_text)[m_pos]) || (*m_text)[m_pos] == u'.')) {
            ++m_pos;
        }
        const std::u16string token = m_text->substr(start, m_pos - start);
        if (ch >= u'0' && ch <= u'9') {
            std::string narrow(token.begin(), token.end());
            return std::strtod(narrow.c_str(), nullptr);
        }
        return m_names.at(token);
    }

    const std::unordered_map<std::u16string, double>& m_names;
    const std::u16string* m_text = nullptr;
    std::size_t m_pos = 0;
};

std::u16string Utf16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv) {
    const int formulas = argc > 1 ? std::atoi(argv[1]) : 100000;
    constexpr int kNumbers = 1000;
    constexpr int kEdits = 100;
    KFormulaCompiler compiler;
    KRunContext context;
    std::vector<std::unique_ptr<KBenchNumber>> numbers;
    std::unordered_map<std::u16string, double> names;
    for (int index = 0; index < kNumbers; ++index) {
        const std::u16string name = Utf16("B" + std::to_string(index));
        numbers.push_back(std::make_unique<KBenchNumber>(CString(name)));
        numbers.back()->SetNumber(index % 97 + 1);
        names[name] = index % 97 + 1;
        context.AddSymbol(numbers.back().get());
        context.AddDependency(nullptr, numbers.back().get());
    }
    std::vector<std::u16string> texts;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % kNumbers;
    };
    for (int index = 0; index < formulas; ++index) {
        texts.push_back(Utf16("=B" + std::to_string(next()) + " * 2 + B" + std::to_string(next()) + " / 3 - (B" +
                              std::to_string(next()) + " - 1) * 0.5"));
    }
    std::vector<std::unique_ptr<KBenchCell>> cells;
    for (int index = 0; index < formulas; ++index) {
        cells.push_back(std::make_unique<KBenchCell>(CString(Utf16("F" + std::to_string(index))), compiler));
        context.AddDependency(nullptr, cells.back().get());
    }

    Clock::time_point start = Clock::now();
    for (int index = 0; index < formulas; ++index) {
        compiler.Compile(texts[static_cast<std::size_t>(index)].c_str(), cells[static_cast<std::size_t>(index)]->unit,
                         &context, cells[static_cast<std::size_t>(index)].get(), nullptr, false);
    }
    const double compile_ms = Milliseconds(start);

    start = Clock::now();
    double run_sum = 0;
    for (const auto& cell : cells) {
        run_sum += compiler.Run(cell->unit)->GetNumber();
    }
    const double run_ms = Milliseconds(start);

    start = Clock::now();
    context.Recalculate(nullptr, kRecalcAll);
    const double recalc_ms = Milliseconds(start);
    double recalc_sum = 0;
    for (const auto& cell : cells) {
        recalc_sum += cell->GetValue()->Double();
    }

    start = Clock::now();
    for (int index = 0; index < kEdits; ++index) {
        numbers[static_cast<std::size_t>(index)]->SetNumber(index % 89 + 2);
        context.Recalculate(numbers[static_cast<std::size_t>(index)].get(), kRecalcChanged);
        names[Utf16("B" + std::to_string(index))] = index % 89 + 2;
    }
    const double edits_ms = Milliseconds(start);
    double edited_sum = 0;
    for (const auto& cell : cells) {
        edited_sum += cell->GetValue()->Double();
    }

    KTextInterpreter peer(names);
    start = Clock::now();
    double peer_sum = 0;
    for (const std::u16string& text : texts) {
        peer_sum += peer.Evaluate(text);
    }
    const double peer_ms = Milliseconds(start);

    std::printf("formula_bench: %d formulas over %d number cells\n", formulas, kNumbers);
    std::printf("  compile          %9.1f ms  (%6.0f ns a formula)\n", compile_ms, compile_ms * 1e6 / formulas);
    std::printf("  run, no graph    %9.1f ms  (%6.0f ns a formula)  sum %.6f\n", run_ms, run_ms * 1e6 / formulas,
                run_sum);
    std::printf("  recalc, all      %9.1f ms  (%6.0f ns a formula)  sum %.6f\n", recalc_ms, recalc_ms * 1e6 / formulas,
                recalc_sum);
    std::printf("  %d edits        %9.1f ms  (%6.0f us an edit)     sum %.6f\n", kEdits, edits_ms,
                edits_ms * 1e3 / kEdits, edited_sum);
    std::printf("  peer: text interpreter, every formula once from its text\n");
    std::printf("                   %9.1f ms  (%6.0f ns a formula)  sum %.6f (after the edits)\n", peer_ms,
                peer_ms * 1e6 / formulas, peer_sum);
    std::printf("  run / peer %.2f; (compile + run) / peer %.2f\n", run_ms / peer_ms, (compile_ms + run_ms) / peer_ms);
    const bool agree = std::abs(edited_sum - peer_sum) <= 1e-6 * std::abs(peer_sum) &&
                       std::abs(run_sum - recalc_sum) <= 1e-6 * std::abs(run_sum);
    std::printf("  results %s\n", agree ? "agree" : "DIFFER");
    return agree ? 0 : 1;
}
