/*
 * Compiles a formula in a single pass from characters to code words. Compile resets the state left
 * by the previous formula, primes m_token through NextToken and hands over to ParseStatements.
 * From there the parse functions look at m_token, append to the unit's code through m_code and
 * read on as they consume tokens. Grow and Shrink count the values the emitted code will have on
 * the operand stack, so code that emits an opcode must also book its effect. A fault found while
 * parsing leaves through Fail, whose exception Compile turns into a short unit that yields the
 * error.
 */
#include "forms/compiler/formula_compiler.h"

#include <cstring>

#include "grid/format/value_format.h"
#include "platform/core/text_case.h"

// The tokenizer reads from a stack of input levels: the formula itself and up
// to three macro texts opened inside it. Tokens are classified by their first
// character (quote, bracket, operator character) or, for a run of other
// characters, by what the run as a whole is: macro, keyword, number or
// identifier. The parser is recursive descent, one function per precedence
// level, emitting code as it goes; there is no tree.

namespace {

// The search in IsOperatorChar uses the literal length 17, so it must change together with this
// list. A character added here also needs a case in ReadRawToken's switch, or it comes out as
// kTokUnknown.
constexpr char16_t kOperatorChars[] = u"=,()+-*/<>!%^;{}&";

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r';
}

bool IsOperatorChar(char16_t ch) {
    return ch != u'\0' && std::char_traits<char16_t>::find(kOperatorChars, 17, ch) != nullptr;
}

// '-' and '!' are operator characters, yet they can sit inside a run: '!' before a letter or
// digit, '-' as an exponent sign, and both inside brackets. That is why the final check of a run
// has to accept them.
bool IsIdentifierRunChar(char16_t ch) {
    return IsAlphaNumericChar(ch) || ch == u'!' || ch == u'-' || ch == u'.' || ch == u'[' || ch == u']' || ch == u'_';
}

struct SKeyword {
    const char16_t* text;
    int token;
};

// Words the tokenizer turns into operator or declaration tokens, and the
// names of the token classes used in diagnostics.
const SKeyword kKeywords[] = {
    {u"LIKE", kTokLike},
    {u"AND", kTokAnd},
    {u"OR", kTokOr},
    {u"MOD", kTokMod},
    {u"NOT", kTokNot},
    {u"STRING", kTokDeclare},
    {u"DOUBLE", kTokDeclare},
    {u"DATE", kTokDeclare},
    {u"<END>", kTokEnd},
    {u"<NUMBER>", kTokNumber},
    {u"<DATE>", kTokNumber},
    {u"<STRING>", kTokQuoted},
    {u"<IDENTIFIER>", kTokIdentifier},
    {u"<UNKNOWN>", kTokUnknown},
};
// The length of STRING and DOUBLE, the longest words FindKeyword can match. A longer keyword needs
// a larger value here, or the length test rejects it before the table is searched.
constexpr int kKeywordMaxLength = 6;

// Returns 0 for no match, which is free because token codes start at 100. The entries in angle
// brackets are skipped, since they name token classes and are not words of the language.
int FindKeyword(const char16_t* text, int length) {
    if (length > kKeywordMaxLength) {
        return 0;
    }
    for (const SKeyword& keyword : kKeywords) {
        if (keyword.text[0] != u'<' && CompareNoCase(std::u16string_view(text, static_cast<std::size_t>(length)),
                                                     std::u16string_view(keyword.text)) == 0) {
            return keyword.token;
        }
    }
    return 0;
}

// The sign after a number's exponent mark ("1e-7", "2.5E+300") belongs to
// the number: the run from `start` to the mark is digits with one point,
// and a digit follows the sign.
bool IsExponentSign(const char16_t* text, int start, int pos) {
    // For "2.5E+300" the sign is at offset 4: 'E' stands before it, '3' after it, and the loop
    // accepts "2.5", so the sign stays in the run. In "A1e-7" the loop meets 'A' and returns
    // false, so the '-' becomes a subtraction. At least two characters must precede the sign, one
    // for the mantissa and one for the mark.
    if (pos - start < 2 || (text[pos - 1] != u'e' && text[pos - 1] != u'E') || !IsDecimalDigit(text[pos + 1])) {
        return false;
    }
    bool point = false;
    bool digit = false;
    for (int index = start; index < pos - 1; ++index) {
        const char16_t ch = text[index];
        if (IsDecimalDigit(ch)) {
            digit = true;
        } else if (!point && (ch == u'.' || ch == GetDecimalSeparator())) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

} // namespace

KFormulaCompiler::KFormulaCompiler() = default;
KFormulaCompiler::~KFormulaCompiler() = default;

void KFormulaCompiler::AddScriptObject(IScriptObject* object) {
    if (object != nullptr) {
        // The list holds plain pointers and the destructor deletes none of them, so an object has
        // to outlive the compiler's use of it.
        m_script_objects.push_back(object);
    }
}

[[noreturn]] void KFormulaCompiler::Fail(int code, const CString& text) {
    throw KException(code, text);
}

[[noreturn]] void KFormulaCompiler::Fail(int code, const char16_t* label, const CString& text) {
    throw KException(code, CString(label) + text);
}

// ---- Tokenizer -------------------------------------------------------------------

int KFormulaCompiler::ReadRawToken() {
    // The text of the previous token is lost here. A parse function that still needs a name or
    // keyword must copy it before it calls NextToken.
    m_token_text.Assign(u"");
    for (;;) {
        // Bound anew on each pass of the outer loop, because the end of a macro text changes
        // m_level. `pos` refers to the level's own position, so advancing it is what moves the
        // input on.
        SInputLevel& input = m_input[m_level];
        const char16_t* text = input.text;
        int& pos = input.position;
        // Blanks and comments.
        for (;;) {
            while (IsBlank(text[pos])) {
                ++pos;
            }
            if (text[pos] == u'/' && text[pos + 1] == u'*') {
                pos += 2;
                // A comment without its closing mark runs to the end of the current text and is no
                // error. Inside a macro it ends with the macro text and does not swallow the
                // formula after it.
                while (text[pos] != u'\0' && !(text[pos] == u'*' && text[pos + 1] == u'/')) {
                    ++pos;
                }
                if (text[pos] != u'\0') {
                    pos += 2;
                }
                continue;
            }
            if (text[pos] == u'/' && text[pos + 1] == u'/') {
                while (text[pos] != u'\0' && text[pos] != u'\n') {
                    ++pos;
                }
                continue;
            }
            break;
        }
        if (text[pos] == u'\0') {
            // The position stays on the terminator, so reading again at the end of the formula
            // gives kTokEnd again.
            if (m_level == 0) {
                return kTokEnd;
            }
            --m_level; // a macro text ended: go on in the text that opened it
            continue;
        }
        const char16_t first = text[pos];
        // There is no escape character. A text can contain the other kind of quote, but the same
        // kind ends it. Without a closing quote the token is kTokUnknown and carries the text read
        // so far.
        if (first == u'"' || first == u'\'') {
            const int start = ++pos;
            while (text[pos] != u'\0' && text[pos] != first) {
                ++pos;
            }
            m_token_text.AppendText(text + start, pos - start);
            if (text[pos] == u'\0') {
                return kTokUnknown;
            }
            ++pos;
            return kTokQuoted;
        }
        // A name in brackets returns before the keyword and number tests, so [AND] and [12] are
        // identifiers, and the name may contain blanks and operator characters.
        if (first == u'[') {
            const int start = ++pos;
            while (text[pos] != u'\0' && text[pos] != u']') {
                ++pos;
            }
            m_token_text.AppendText(text + start, pos - start);
            if (text[pos] == u'\0') {
                return kTokUnknown;
            }
            ++pos;
            return kTokIdentifier;
        }
        if (IsOperatorChar(first)) {
            const char16_t second = text[pos + 1];
            m_token_text.AppendChar(first);
            ++pos;
            // The two-character operators have to be tried before the single ones, or "<=" would
            // come out as kTokLess followed by kTokAssign. "<>" and "!=" give the same token.
            if ((first == u'!' || first == u'=') && second == u'=') {
                m_token_text.AppendChar(second);
                ++pos;
                return first == u'!' ? kTokNotEq : kTokEqEq;
            }
            if ((first == u'<' || first == u'>') && (second == u'>' || second == u'=')) {
                m_token_text.AppendChar(second);
                ++pos;
                if (first == u'>' && second == u'>') {
                    return kTokUnknown;
                }
                if (second == u'>') {
                    return kTokNotEq;
                }
                return first == u'<' ? kTokLessEq : kTokGreaterEq;
            }
            switch (first) {
            case u'=':
                return kTokAssign;
            case u',':
                return kTokComma;
            case u'(':
                return kTokLParen;
            case u')':
                return kTokRParen;
            case u'+':
                return kTokPlus;
            case u'-':
                return kTokMinus;
            case u'*':
                return kTokStar;
            case u'/':
                return kTokSlash;
            case u'<':
                return kTokLess;
            case u'>':
                return kTokGreater;
            // The percent sign is the modulo operator, the same token as the word MOD, and not a
            // percentage suffix.
            case u'%':
                return kTokMod;
            case u'^':
                return kTokPower;
            case u';':
                return kTokSemicolon;
            case u'{':
                return kTokLBrace;
            case u'}':
                return kTokRBrace;
            case u'&':
                return kTokAmp;
            default:
                return kTokUnknown; // a lone '!'
            }
        }
        // A run up to a blank or an operator character; a bracket inside it
        // takes everything to its ']', and "!" before a letter or digit
        // (Sheet1!A1) stays inside.
        const int start = pos;
        while (text[pos] != u'\0' && !IsBlank(text[pos])) {
            if (text[pos] == u'[') {
                while (text[pos] != u'\0' && text[pos] != u']') {
                    ++pos;
                }
                if (text[pos] == u']') {
                    ++pos;
                }
                continue;
            }
            // In "a!=b" the '!' is followed by '=', so the run ends at "a" and "!=" is read next
            // as an operator. In "a!b" the whole run stays one name.
            if (text[pos] == u'!' && IsAlphaNumericChar(text[pos + 1])) {
                ++pos;
                continue;
            }
            if ((text[pos] == u'-' || text[pos] == u'+') && IsExponentSign(text, start, pos)) {
                ++pos;
                continue;
            }
            if (IsOperatorChar(text[pos])) {
                break;
            }
            ++pos;
        }
        const int length = pos - start;
        m_token_text.AppendText(text + start, length);
        if (text[start] == u'$') {
            return kTokMacro;
        }
        if (const int keyword = FindKeyword(text + start, length); keyword != 0) {
            return keyword;
        }
        // Only a run that starts as a number can be one: a cell named "nan"
        // or "inf" stays a name.
        const char16_t lead = text[start];
        // A run that fails to parse as a number is not yet an error: it goes on to the identifier
        // check below, so a name may start with a digit.
        if (length <= 64 && (IsDecimalDigit(lead) || lead == u'.' || lead == GetDecimalSeparator())) {
            const CString run(text + start, length);
            double number = 0;
            if (ParseNumberText(run.GetString(), number)) {
                m_token_number = number;
                return kTokNumber;
            }
        }
        for (int index = 0; index < length; ++index) {
            if (!IsIdentifierRunChar(text[start + index])) {
                return kTokUnknown;
            }
        }
        return kTokIdentifier;
    }
}

// Makes the next token that is not a macro current. A macro is opened as a further input level and
// its tokens are spliced in without parentheses: with the text "1+2" for $M, "3*$M" parses as
// 3*1+2 and gives 5, not 9. The loop is needed because a macro text may itself begin with a macro.
void KFormulaCompiler::NextToken() {
    for (;;) {
        m_token = ReadRawToken();
        if (m_token != kTokMacro) {
            return;
        }
        const CString name(m_token_text.GetText() + 1);
        const char16_t* macro = m_context != nullptr ? m_context->GetMacroText(name.GetString()) : nullptr;
        // Levels 1 to 3 are for macros, so a fourth nested one is refused. This also stops a macro
        // that names itself. The fault is not thrown here: it travels as a kTokUnknown token whose
        // text the parser can put into its message.
        if (macro == nullptr || m_level >= kMaxMacroLevels) {
            m_token = kTokUnknown;
            m_token_text.Append(u" - Macro not found.");
            return;
        }
        // The input level stores just a pointer, so the string has to stay in m_macro_texts while
        // its tokens are being read.
        m_macro_texts.emplace_back(macro);
        ++m_level;
        m_input[m_level].text = m_macro_texts.back().GetString();
        m_input[m_level].position = 0;
    }
}

// ---- Code emission -------------------------------------------------------------------

void KFormulaCompiler::EmitDouble(double value) {
    // The two halves are stored in the machine's own memory order, so a reader must put them back
    // together with the same kind of copy.
    std::int32_t words[2];
    std::memcpy(words, &value, sizeof(words));
    Emit(words[0]);
    Emit(words[1]);
}

void KFormulaCompiler::EmitPointer(const void* pointer) {
    // Widened to 64 bits first, so the operand takes two words whatever the pointer size, low half
    // first. With 32-bit pointers the second word is 0.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
    Emit(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
    Emit(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
}

int KFormulaCompiler::EmitPlaceholder() {
    Emit(0);
    // An index is returned rather than an address because it stays valid while the code array
    // grows. The caller passes it to Patch once the jump target is known.
    return Here() - 1;
}

// m_max_depth keeps the highest depth reached. For 1+2*3 the depth goes 1, 2, 3, then 2 after the
// multiplication and 1 after the addition, so the maximum is 3.
void KFormulaCompiler::Grow(int count) {
    m_depth += count;
    if (m_depth > m_max_depth) {
        m_max_depth = m_depth;
    }
}

void KFormulaCompiler::Shrink(int count) {
    m_depth -= count;
    // A negative depth means that emitted code would take more values than it pushed. It ends the
    // compile like a fault in the formula, so such code does not stay in the unit.
    if (m_depth < 0) {
        Fail(kErrorNA, CString(u"StackDec. Stack corrupted."));
    }
}

// ---- Compile -----------------------------------------------------------------------

bool KFormulaCompiler::Compile(const char16_t* text, KCompiledUnit& unit, IxContext* context, IDANode* node,
                               CString* error_text, bool remove_dependencies) {
    // The outermost input level reads straight from this local string, so it has to live until
    // parsing has ended.
    const CString source(text);
    unit.source = source;
    unit.code.RemoveAll();
    unit.local_count = 0;
    unit.row = nullptr;
    m_code = &unit.code;
    m_context = context;
    m_node = node;
    m_depth = 0;
    m_max_depth = 0;
    m_nesting = 0;
    m_row_part_depth = 0;
    m_result_type = kValueNone;
    m_table_scope = nullptr;
    m_row_scope = nullptr;
    // m_members and m_strings are not reset with the rest: units compiled earlier hold indexes
    // into the first and pointers into the second.
    m_locals.clear();
    m_macro_texts.clear();
    m_level = 0;

    int start = 0;
    while (source.GetString()[start] == u' ' || source.GetString()[start] == u'\t') {
        ++start;
    }
    // Text of nothing but spaces and tabs compiles successfully to an empty unit. A lone "=" gets
    // past this test and fails below with kErrorNA.
    if (source.GetString()[start] == u'\0') {
        return true;
    }
    if (source.GetString()[start] == u'=') {
        ++start;
    }
    m_input[0].text = source.GetString();
    m_input[0].position = start;
    // This has to happen before parsing, because ParseIdentifier adds the new dependencies as it
    // meets the symbols and a later removal would take those away too.
    if (context != nullptr && node != nullptr && remove_dependencies) {
        context->RemoveDependencies(node, false);
    }
    try {
        NextToken();
        if (m_token == kTokEnd) {
            Fail(kErrorNA, CString());
        }
        ParseStatements();
        if (m_token != kTokEnd) {
            Fail(kErrorNA, CString(m_token_text.GetText()));
        }
        if (unit.code.IsEmpty()) {
            Fail(kErrorNA, CString());
        }
        unit.local_count = static_cast<int>(m_locals.size());
    } catch (const KException& error) {
        // Half-emitted code may contain unpatched jump targets, so all of it is dropped. The
        // replacement pushes one error value and ends in kPop like an ordinary statement, hence
        // the depth of 1.
        unit.code.RemoveAll();
        unit.code.Add(OpcodeWord(EOpcode::kPushError));
        unit.code.Add(error.code);
        unit.code.Add(OpcodeWord(EOpcode::kPop));
        unit.local_count = 0;
        m_max_depth = 1;
        m_result_type = kValueError;
        if (error_text != nullptr) {
            CString marked = source;
            // The parser reads one token ahead, so the mark stands after the token that was
            // refused: "=1 2" becomes "=1 2 >>?<< ". For a fault inside a macro the position is
            // still that of the outer formula, just after the macro's name.
            marked.Insert(m_input[0].position, u" >>?<< ");
            *error_text = error.message + u"\r\n\r\n" + marked;
        }
        m_code = nullptr;
        return false;
    }
    m_code = nullptr;
    return true;
}

// ---- Statements ------------------------------------------------------------------------

void KFormulaCompiler::ParseStatements() {
    for (;;) {
        if (m_token == kTokDeclare) {
            ParseDeclaration();
            if (m_token == kTokEnd) {
                return;
            }
            continue;
        }
        const int before = Here();
        ParseOr();
        // ParsePrimary emits nothing at the end of the text, so a value is popped just when the
        // statement really emitted code. Otherwise Shrink would take the depth below zero.
        if (Here() != before) {
            Emit(EOpcode::kPop);
            Shrink();
        }
        if (m_token == kTokEnd) {
            return;
        }
        if (m_token != kTokSemicolon) {
            Fail(kErrorNA, CString(u"Missing semicolon"));
        }
        // Extra semicolons after an expression are skipped, and one at the end of the formula is
        // allowed. A formula that starts with a semicolon fails in ParsePrimary.
        while (m_token == kTokSemicolon) {
            NextToken();
        }
        if (m_token == kTokEnd) {
            return;
        }
    }
}

// The slot returned is the operand of kLoadLocal and kStoreLocal, so it follows the order of
// declaration. -1 means that no such local is declared so far.
int KFormulaCompiler::FindLocal(const char16_t* name) const {
    for (std::size_t slot = 0; slot < m_locals.size(); ++slot) {
        if (m_locals[slot] == name) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

// The type word only picks the initial value when no initialiser is given: empty text for STRING,
// 0.0 for DOUBLE and DATE. The type of an initialiser is not checked against it.
void KFormulaCompiler::ParseDeclaration() {
    const CString keyword(m_token_text.GetText());
    NextToken();
    if (m_token != kTokIdentifier) {
        Fail(kErrorNA, CString(m_token_text.GetText()));
    }
    const CString name(m_token_text.GetText());
    if (FindLocal(name.GetString()) >= 0) {
        Fail(kErrorNA, name);
    }
    NextToken();
    if (m_token == kTokAssign) {
        NextToken();
        ExpectOperandAfterOperator();
        ParseOr();
    } else if (keyword.CompareNoCase(u"STRING") == 0) {
        Emit(EOpcode::kPushText);
        EmitPointer(m_strings.GetEmpty());
        Grow();
    } else {
        Emit(EOpcode::kPushNumber);
        EmitDouble(0.0);
        Grow();
    }
    // The name is known from here on, so its own initialiser cannot read it.
    m_locals.push_back(name);
    // kStoreLocal leaves the value on the stack, which is why a kPop follows here, while an
    // assignment inside an expression keeps the value as its result.
    Emit(EOpcode::kStoreLocal);
    Emit(static_cast<int>(m_locals.size()) - 1);
    Emit(EOpcode::kPop);
    Shrink();
    if (m_token != kTokSemicolon && m_token != kTokEnd) {
        Fail(kErrorNA, CString(m_token_text.GetText()));
    }
    if (m_token == kTokSemicolon) {
        NextToken();
    }
}

// ---- Expressions ----------------------------------------------------------------------------

void KFormulaCompiler::ExpectOperandAfterOperator() {
    // ParsePrimary accepts the end of the text without emitting code. Without this test "1 +"
    // would emit an addition with one operand on the stack.
    if (m_token == kTokEnd) {
        Fail(kErrorNA, CString());
    }
}

// Drops the value of each expression except the last, so the whole sequence leaves one value, as a
// single expression does. ParseStatements differs in popping the last value too.
void KFormulaCompiler::ParseSequence() {
    ParseOr();
    while (m_token == kTokSemicolon) {
        Emit(EOpcode::kPop);
        Shrink();
        NextToken();
        ExpectOperandAfterOperator();
        ParseOr();
    }
}

void KFormulaCompiler::ParseOr() {
    // Parentheses, arguments and initialisers all come back through here. With the outermost
    // expression counted as 1, 199 nested parentheses pass and the 200th fails. An ordinary call
    // with arguments counts twice, here and in ParsePrimary. Fail skips the decrement, which does
    // no harm because Compile starts again from 0.
    if (++m_nesting > kMaxNesting) {
        Fail(kErrorNA, CString(u"Formula nested too deeply"));
    }
    ParseAnd();
    // a OR b OR c: a, 109 X1, b, X1: 109 X2, c, X2: 129. Each jump lands on
    // the next test, which passes a surviving value straight on.
    int pending = -1;
    // With locals a and b, "a OR b" puts a in words 0-1, kOrJump in 2, its target in 3 and b in
    // 4-5; word 3 is then patched to 6, where kOrResult stands. Shrink books the path that does
    // not jump, where the left value is gone before b is pushed. On the other path the left value
    // survives in b's place, so both arrive with one value.
    while (m_token == kTokOr) {
        if (pending >= 0) {
            Patch(pending, Here());
        }
        Emit(EOpcode::kOrJump);
        pending = EmitPlaceholder();
        Shrink();
        NextToken();
        ExpectOperandAfterOperator();
        ParseAnd();
    }
    if (pending >= 0) {
        Patch(pending, Here());
        Emit(EOpcode::kOrResult);
        m_result_type = kValueNumber;
    }
    --m_nesting;
}

// Uses the same chain of patched jumps as ParseOr. Since ParseOr takes its operands from here, "a
// OR b AND c" groups as a OR (b AND c).
void KFormulaCompiler::ParseAnd() {
    ParseComparison();
    int pending = -1;
    while (m_token == kTokAnd) {
        if (pending >= 0) {
            Patch(pending, Here());
        }
        Emit(EOpcode::kAndJump);
        pending = EmitPlaceholder();
        Shrink();
        NextToken();
        ExpectOperandAfterOperator();
        ParseComparison();
    }
    if (pending >= 0) {
        Patch(pending, Here());
        Emit(EOpcode::kAndResult);
        m_result_type = kValueNumber;
    }
}

void KFormulaCompiler::ParseComparison() {
    ParseConcat();
    for (;;) {
        EOpcode opcode;
        switch (m_token) {
        // A single '=' compares here. It assigns only when ParseIdentifier finds it directly after
        // a local or a script property, so with a local a, "a = 1" stores while "(a) = 1"
        // compares.
        case kTokAssign:
        case kTokEqEq:
            opcode = EOpcode::kEqual;
            break;
        case kTokNotEq:
            opcode = EOpcode::kNotEqual;
            break;
        case kTokLess:
            opcode = EOpcode::kLess;
            break;
        case kTokGreater:
            opcode = EOpcode::kGreater;
            break;
        case kTokLessEq:
            opcode = EOpcode::kLessEqual;
            break;
        case kTokGreaterEq:
            opcode = EOpcode::kGreaterEqual;
            break;
        case kTokLike:
            opcode = EOpcode::kLike;
            break;
        default:
            return;
        }
        NextToken();
        ExpectOperandAfterOperator();
        ParseConcat();
        Emit(opcode);
        Shrink();
        m_result_type = kValueNumber;
    }
}

// Binds more loosely than '+' and more tightly than the comparisons: "1 + 2 & 3" joins the sum 3
// with 3.
void KFormulaCompiler::ParseConcat() {
    ParseAdditive();
    while (m_token == kTokAmp) {
        NextToken();
        ExpectOperandAfterOperator();
        ParseAdditive();
        Emit(EOpcode::kConcat);
        Shrink();
        m_result_type = kValueText;
    }
}

void KFormulaCompiler::ParseAdditive() {
    ParseMultiplicative();
    while (m_token == kTokPlus || m_token == kTokMinus) {
        // The opcode is chosen before NextToken overwrites m_token. m_result_type is not set in
        // this function, so it keeps what the operands left there.
        const EOpcode opcode = m_token == kTokPlus ? EOpcode::kAdd : EOpcode::kSubtract;
        NextToken();
        ExpectOperandAfterOperator();
        ParseMultiplicative();
        Emit(opcode);
        Shrink();
    }
}

void KFormulaCompiler::ParseMultiplicative() {
    ParsePower();
    while (m_token == kTokStar || m_token == kTokSlash || m_token == kTokMod) {
        const EOpcode opcode =
            m_token == kTokStar ? EOpcode::kMultiply : (m_token == kTokSlash ? EOpcode::kDivide : EOpcode::kModulo);
        NextToken();
        ExpectOperandAfterOperator();
        ParsePower();
        Emit(opcode);
        Shrink();
        m_result_type = kValueNumber;
    }
}

// Groups from the left, so 2^3^2 is (2^3)^2 = 64. Signs are handled in ParsePrimary and bind
// tighter still: -2^2 emits 2, kNegate, 2, kPower, which is 4.
void KFormulaCompiler::ParsePower() {
    ParsePrimary();
    while (m_token == kTokPower) {
        NextToken();
        ExpectOperandAfterOperator();
        ParsePrimary();
        Emit(EOpcode::kPower);
        Shrink();
        m_result_type = kValueNumber;
    }
}

// Compiles one operand and leaves the token after it current. At the end of the text it emits
// nothing and reports nothing, so callers that need an operand have to check for that themselves.
void KFormulaCompiler::ParsePrimary() {
    switch (m_token) {
    case kTokEnd:
        return;
    case kTokPlus:
    case kTokMinus:
    case kTokNot: {
        const int token = m_token;
        // A chain such as "- - - 1" recurses here without passing through ParseOr, so it needs a
        // count of its own. NOT takes one operand only, which makes "NOT a = b" mean (NOT a) = b.
        if (++m_nesting > kMaxNesting) {
            Fail(kErrorNA, CString(u"Formula nested too deeply"));
        }
        NextToken();
        ExpectOperandAfterOperator();
        ParsePrimary();
        --m_nesting;
        if (token == kTokMinus) {
            Emit(EOpcode::kNegate);
        } else if (token == kTokNot) {
            Emit(EOpcode::kNot);
            m_result_type = kValueNumber;
        }
        return;
    }
    case kTokLParen:
        NextToken();
        ParseOr();
        if (m_token != kTokRParen) {
            Fail(kErrorValue, CString());
        }
        NextToken();
        return;
    case kTokNumber:
        Emit(EOpcode::kPushNumber);
        EmitDouble(m_token_number);
        Grow();
        m_result_type = kValueNumber;
        NextToken();
        return;
    case kTokQuoted:
        Emit(EOpcode::kPushText);
        EmitPointer(m_strings.Intern(m_token_text.GetText(), m_token_text.GetLength()));
        Grow();
        m_result_type = kValueText;
        NextToken();
        return;
    case kTokIdentifier: {
        const CString name(m_token_text.GetText());
        NextToken();
        if (m_token == kTokLParen) {
            if (++m_nesting > kMaxNesting) {
                Fail(kErrorNA, CString(u"Formula nested too deeply"));
            }
            NextToken();
            ParseCall(name);
            --m_nesting;
            return;
        }
        ParseIdentifier(name);
        return;
    }
    case kTokLike:
    case kTokAnd:
    case kTokOr:
    case kTokMod:
        // An operator word called as a function, AND(1, 2): the call of a
        // name no function has, which yields "#NAME?".
        if (PeekIsCall()) {
            const CString name(m_token_text.GetText());
            NextToken();
            NextToken();
            ParseCall(name);
            return;
        }
        Fail(kErrorNA, CString(m_token_text.GetText()));
    default:
        Fail(kErrorNA, CString(m_token_text.GetText()));
    }
}

bool KFormulaCompiler::PeekIsCall() {
    SInputLevel input[kMaxMacroLevels + 1];
    // Reading one token can close macro levels or open new ones, so all levels are saved, not just
    // the current position. A macro text opened by the peek stays in m_macro_texts, where it is
    // unused after the restore.
    std::copy(std::begin(m_input), std::end(m_input), input);
    const int level = m_level;
    const int token = m_token;
    const KFixedString<256> text = m_token_text;
    const double number = m_token_number;
    NextToken();
    const bool call = m_token == kTokLParen;
    std::copy(std::begin(input), std::end(input), m_input);
    m_level = level;
    m_token = token;
    m_token_text = text;
    m_token_number = number;
    return call;
}

// The order of the tests decides which meaning wins: TRUE and FALSE, print, locals, script
// properties, columns in scope, then symbols of the context. A local thus hides a property or
// symbol of the same name. The token after the name is already current, which is how an assignment
// is recognised.
void KFormulaCompiler::ParseIdentifier(const CString& name) {
    if (name.CompareNoCase(u"TRUE") == 0 || name.CompareNoCase(u"FALSE") == 0) {
        Emit(EOpcode::kPushNumber);
        EmitDouble(name.CompareNoCase(u"TRUE") == 0 ? 1.0 : 0.0);
        Grow();
        m_result_type = kValueNumber;
        return;
    }
    if (name == u"print") {
        // ParseOr takes the whole expression that follows, so "print 1 + 2" prints the sum. The
        // depth does not change, as the printed value remains the result of the expression.
        ParseOr();
        Emit(EOpcode::kPrint);
        return;
    }
    if (const int slot = FindLocal(name.GetString()); slot >= 0) {
        if (m_token == kTokAssign) {
            NextToken();
            ExpectOperandAfterOperator();
            ParseOr();
            // The stored value stays on the stack, so assignments can be chained: with two locals,
            // "a = b = 3" emits 3, a store to b, then a store to a.
            Emit(EOpcode::kStoreLocal);
            Emit(slot);
            return;
        }
        Emit(EOpcode::kLoadLocal);
        Emit(slot);
        Grow();
        return;
    }
    if (const int member = FindUserFunction(name.GetString(), kScriptProperty); member >= 0) {
        // Read before ParseOr, which may add to m_members and overwrites m_result_type. `member`
        // is an index and stays valid when the vector grows.
        const int type = TypeFromSignatureChar(m_members[member].signature ? m_members[member].signature[0] : 0);
        if (m_token == kTokAssign) {
            NextToken();
            ExpectOperandAfterOperator();
            ParseOr();
            Emit(EOpcode::kSetProperty);
            Emit(member);
        } else {
            Emit(EOpcode::kGetProperty);
            Emit(member);
            Grow();
        }
        m_result_type = type;
        return;
    }
    // The name must be longer than the prefix, so "this." alone is an ordinary name. For
    // "this.Price" the column looked up is "Price".
    const bool this_row = name.GetLength() > 5 && CompareNoCase(name.Left(5).GetString(), u"this.") == 0;
    if (this_row && m_row_scope != nullptr) {
        const int column = m_row_scope->FindColumn(name.Mid(5).GetString());
        if (column >= 0) {
            Emit(EOpcode::kColumn);
            // A null table marks the column as one read from the unit's current row; a column of
            // the table scope carries its table instead.
            EmitPointer(nullptr);
            Emit(column);
            Grow();
            m_result_type = m_row_scope->GetColumnType(column);
            return;
        }
    }
    if (!this_row && m_table_scope != nullptr) {
        const int column = m_table_scope->FindColumn(name.GetString());
        if (column >= 0) {
            if (m_context != nullptr) {
                m_context->ResolveReference(m_table_scope, name.GetString(), m_node, 0);
            }
            Emit(EOpcode::kColumn);
            EmitPointer(m_table_scope);
            Emit(column);
            Grow();
            m_result_type = m_table_scope->GetColumnType(column);
            return;
        }
    }
    if (m_context != nullptr) {
        if (IDANode* symbol = m_context->FindSymbol(name.GetString(), m_node); symbol != nullptr) {
            // A formula that names its own node fails here. This catches the direct case only, not
            // a cycle that runs through other nodes.
            if (symbol == m_node) {
                Fail(kErrorValue, CString());
            }
            m_context->AddDependency(symbol, m_node);
            Emit(EOpcode::kSymbol);
            EmitPointer(symbol);
            Grow();
            m_result_type = kValueNone;
            return;
        }
    }
    Fail(kErrorRef, name);
}

// The index returned is written into compiled code, so entries must not be removed or reordered.
// The kind is part of the key, which lets a property and a method share a name. A member found
// once is answered from m_members afterwards and the objects are not asked again.
int KFormulaCompiler::FindUserFunction(const char16_t* name, int kind) {
    for (std::size_t index = 0; index < m_members.size(); ++index) {
        if (m_members[index].kind == kind && CompareNoCase(m_members[index].name, name) == 0) {
            return static_cast<int>(index);
        }
    }
    for (IScriptObject* object : m_script_objects) {
        SScriptMember member;
        if (object->FindMember(name, kind, member)) {
            if (member.object == nullptr) {
                member.object = object;
            }
            m_members.push_back(member);
            return static_cast<int>(m_members.size()) - 1;
        }
    }
    return -1;
}

// Entered with the token after '(' current. Built-in functions win over script methods of the same
// name. A handler takes over completely: it reads up to its ')', emits the code and books the
// depth.
void KFormulaCompiler::ParseCall(const CString& name) {
    if (const BuiltinFunction* row = FindBuiltinFunction(name.GetString()); row != nullptr) {
        if (row->handler != nullptr) {
            (this->*(row->handler))(row->opcode);
            return;
        }
        ParseBuiltinCall(*row);
        return;
    }
    if (const int member = FindUserFunction(name.GetString(), kScriptMethod); member >= 0) {
        CompileScriptCall(member);
        return;
    }
    const BuiltinFunction& fallback = GetFallbackFunction();
    int count = 0;
    // CompileArgumentList needs at least one argument, so an empty list is handled apart. With no
    // argument the result is a new value; with three, three values become one and the depth drops
    // by 2.
    if (m_token == kTokRParen) {
        NextToken();
    } else {
        count = CompileArgumentList(fallback);
    }
    Emit(fallback.opcode);
    Emit(count);
    if (count == 0) {
        Grow();
    } else {
        Shrink(count - 1);
    }
    m_result_type = kValueError;
}

void KFormulaCompiler::CompileScriptCall(int member_index) {
    // Copied, not referenced: compiling the arguments can add to m_members and move its elements.
    const SScriptMember member = m_members[member_index];
    const int signature_length = member.signature != nullptr ? static_cast<int>(TextLength(member.signature)) : 0;
    int count = 0;
    if (m_token == kTokRParen) {
        NextToken();
    } else {
        for (;;) {
            ParseOr();
            ++count;
            if (m_token == kTokComma) {
                NextToken();
                continue;
            }
            if (m_token == kTokRParen) {
                NextToken();
                break;
            }
            Fail(kErrorValue, CString());
        }
    }
    // The first signature character is the result type and the rest stand for the arguments, so
    // three characters mean two arguments. A null or empty signature demands -1 arguments and
    // fails here, before signature[0] is read.
    if (count != signature_length - 1) {
        Fail(kErrorValue, CString(u"Wrong number arguments for user defined function"));
    }
    const int type = TypeFromSignatureChar(member.signature[0]);
    if (type == kValueNone) {
        Fail(kErrorValue, CString(member.signature));
    }
    Emit(EOpcode::kCallMethod);
    Emit(member_index);
    Emit(count);
    if (count == 0) {
        Grow();
    } else {
        Shrink(count - 1);
    }
    m_result_type = type;
}

void KFormulaCompiler::ParseBuiltinCall(const BuiltinFunction& row) {
    if (row.max_args == 0) {
        if (m_token != kTokRParen) {
            Fail(kErrorValue, CString(m_token_text.GetText()));
        }
        NextToken();
        Emit(row.opcode);
        Grow();
        m_result_type = row.result_type;
        return;
    }
    const int count = CompileArgumentList(row);
    Emit(row.opcode);
    // Just the functions with any number of arguments carry a count in the code. For the others
    // CompileArgumentList has filled up to max_args, so the number is fixed by the opcode.
    if (row.max_args == -1) {
        Emit(count);
    }
    Shrink(count - 1);
    m_result_type = row.result_type;
}

int KFormulaCompiler::CompileArgumentList(const BuiltinFunction& row) {
    int count = 0;
    for (;;) {
        const int before = Here();
        ParseOr();
        // Nothing was emitted because the text ended where an argument was due, as in "f(1,".
        if (Here() == before) {
            Fail(kErrorValue, CString());
        }
        ++count;
        if (m_token == kTokComma) {
            NextToken();
            continue;
        }
        if (m_token == kTokRParen) {
            NextToken();
            break;
        }
        Fail(kErrorValue, CString());
    }
    if (row.max_args == row.min_args) {
        if (count != row.max_args) {
            Fail(kErrorValue, CString());
        }
        return count;
    }
    if (count < row.min_args || (row.max_args != -1 && count > row.max_args)) {
        Fail(kErrorValue, CString());
    }
    // The defaults list describes the optional arguments in order, and `first` is how many of them
    // the call gave. With min_args 1, max_args 3 and the kinds {kDefaultEmptyText, kDefaultOne,
    // 0}, a call with one argument gets empty text and 1.0, a call with two gets 1.0 only.
    if (row.max_args != -1 && count < row.max_args && row.defaults != nullptr) {
        const int first = count - row.min_args;
        // Makes sure the terminator does not come before `first`; otherwise the loop below would
        // start beyond the end of the list.
        for (int entry = 0; entry < first; ++entry) {
            if (row.defaults[entry] == 0) {
                Fail(kErrorValue, CString());
            }
        }
        for (const int* kind = row.defaults + first; *kind != 0; ++kind) {
            switch (*kind) {
            case kDefaultEmptyText:
                Emit(EOpcode::kPushText);
                EmitPointer(m_strings.GetEmpty());
                break;
            case kDefaultDatePicture:
                Emit(EOpcode::kPushText);
                EmitPointer(m_strings.Intern(u"mm/dd/yy"));
                break;
            default:
                Emit(EOpcode::kPushNumber);
                EmitDouble(*kind == kDefaultOne ? 1.0 : 0.0);
                break;
            }
            Grow();
            ++count;
        }
    }
    // Catches a list of defaults that is missing or too short, so the opcode finds exactly
    // max_args values on the stack.
    if (row.max_args != -1 && count != row.max_args) {
        Fail(kErrorValue, CString());
    }
    return count;
}
