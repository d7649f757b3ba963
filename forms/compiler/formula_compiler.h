#pragma once
// KFormulaCompiler turns the text of one spreadsheet formula into a compiled
// unit (an array of 32-bit ints: opcodes with inline operands) and runs such
// units on its own operand stack. One compiler serves one sheet: it compiles
// every cell formula and runs every compiled unit, on the window thread.
//
// Compiling never throws: a formula that does not compile becomes a unit that
// yields the error value of its fault, and the caller gets the message with
// " >>?<< " marking where reading stopped. Running never throws either: a
// fault becomes the error value of the result.
//
// In the code a double takes two ints, and so does a pointer (a text
// constant, a table, a symbol): both are copied bit for bit.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "forms/compiler/formula_opcode.h"
#include "forms/compiler/formula_value.h"
#include "forms/compiler/run_context.h"
#include "forms/compiler/script_object.h"
#include "foundation/array.h"
#include "foundation/exception.h"
#include "foundation/fixed_string.h"
#include "foundation/local_string_pool.h"
#include "platform/core/c_string.h"

class KFormulaCompiler;

// A compiled formula: its code, its text, the row that row-relative code
// reads ("this." columns; cleared by every run), its local variable count
// and, during a run, its locals.
struct KCompiledUnit {
    KArray<std::int32_t> code;
    CString source;
    IDataRow* row = nullptr;
    int local_count = 0;
    KStackValue* locals = nullptr;
};

// Default kinds of omitted trailing arguments.
inline constexpr int kDefaultZero = 1;
inline constexpr int kDefaultEmptyText = 2;
inline constexpr int kDefaultDatePicture = 3;
inline constexpr int kDefaultOne = 4;

using CompileHandler = void (KFormulaCompiler::*)(int opcode);

// One row of the built-in function table.
struct BuiltinFunction {
    const char16_t* name;
    const char16_t* category;
    int opcode; // 0: documents an operator, cannot be called
    int result_type;
    CompileHandler handler; // null: arguments, then the opcode
    int max_args;           // -1: any number
    int min_args;
    const int* defaults; // zero-terminated default kinds, or null
    const char16_t* description;
    const char16_t* help;
};

// The table's rows, ended by a row with a null name.
const BuiltinFunction* GetBuiltinFunctions();
// The row of every call of a name that is neither built in nor a script method.
const BuiltinFunction& GetFallbackFunction();
// The first callable row whose name equals ignoring case, or null.
const BuiltinFunction* FindBuiltinFunction(const char16_t* name);

// Token codes of the formula language.
enum EFormulaToken : int {
    kTokLike = 100,
    kTokAnd = 101,
    kTokOr = 102,
    kTokPlus = 103,
    kTokAmp = 104,
    kTokMinus = 105,
    kTokStar = 106,
    kTokSlash = 107,
    kTokMod = 108,
    kTokPower = 109,
    kTokNot = 110,
    kTokEqEq = 111,
    kTokNotEq = 112,
    kTokLess = 113,
    kTokGreater = 114,
    kTokLessEq = 115,
    kTokGreaterEq = 116,
    kTokComma = 117,
    kTokLParen = 118,
    kTokRParen = 119,
    kTokSemicolon = 120,
    kTokAssign = 121,
    kTokLBrace = 122,
    kTokRBrace = 123,
    kTokDeclare = 124,
    kTokEnd = 1000,
    kTokNumber = 1001,
    kTokQuoted = 1003,
    kTokIdentifier = 1004,
    kTokMacro = 1005,
    kTokUnknown = 1006,
};

class KFormulaCompiler {
public:
    static constexpr int kStackSlots = 65;
    static constexpr int kMaxTokenChars = 255;
    static constexpr int kMaxMacroLevels = 3;
    // Nesting of parentheses and calls a formula may use: deeper text is
    // refused at compile time instead of exhausting the native stack.
    static constexpr int kMaxNesting = 200;
    // Table functions inside the per-row part of another: each level runs
    // the levels inside it once per row.
    static constexpr int kMaxRowPartNesting = 4;

    KFormulaCompiler();
    KFormulaCompiler(const KFormulaCompiler&) = delete;
    KFormulaCompiler& operator=(const KFormulaCompiler&) = delete;
    ~KFormulaCompiler();

    // Compiles one formula into `unit`. On failure the unit yields the error
    // value of the fault's code, the result is false and `error_text` (when
    // given) receives the message, "\r\n\r\n" and the formula with " >>?<< "
    // where reading stopped. The unit's source is the text either way. With a
    // context, a node and `remove_dependencies`, the node's old dependencies
    // are removed first.
    bool Compile(const char16_t* text, KCompiledUnit& unit, IxContext* context, IDANode* node, CString* error_text,
                 bool remove_dependencies);
    // Members are looked up in the order the objects were added.
    void AddScriptObject(IScriptObject* object);

    // Runs the unit; the result stays valid until the next run. Never throws.
    const KStackValue* Run(KCompiledUnit& unit);
    // Clears every reference to `symbol` in the unit's code, so reading it yields "#REF!".
    static void WalkCode(KCompiledUnit& unit, IDANode* symbol);
    // Operand words that follow an opcode in the code, or -1 for an opcode
    // the machine does not know.
    static int OperandWords(int opcode);

    int GetResultType() const {
        return m_result_type;
    }
    int GetMaxDepth() const {
        return m_max_depth;
    }

    // Compile handlers of the built-in table: called after the '(' with the
    // row's opcode; each leaves the token after its ')' current.
    void CompileROWCOUNT(int opcode);
    void CompileREF(int opcode);
    void CompileLOOKUP(int opcode);
    void CompileLOOKUPEX(int opcode);
    void CompileFINDROW(int opcode);
    void CompileSUM(int opcode);
    void CompileCOUNTIF(int opcode);
    void CompileSUMIF(int opcode);
    void CompileSUM_RANGE(int opcode);
    void CompileIF(int opcode);
    void CompileIFERROR(int opcode);
    void CompileIFNULL(int opcode);
    void CompileISNULL(int opcode);
    void CompileROWCOLVALUE(int opcode);
    void CompileRETURN(int opcode);
    void CompileCASE(int opcode);
    void CompileSELECT(int opcode);

private:
    struct SInputLevel {
        const char16_t* text = nullptr;
        int position = 0;
    };
    class KRowWalk;
    friend class KRowWalk;

    // Tokenizer.
    void NextToken();
    int ReadRawToken();
    [[noreturn]] void Fail(int code, const CString& text);
    [[noreturn]] void Fail(int code, const char16_t* label, const CString& text);

    // Parser.
    void ParseStatements();
    void ParseDeclaration();
    void ParseSequence();
    void ParseOr();
    void ParseAnd();
    void ParseComparison();
    void ParseConcat();
    void ParseAdditive();
    void ParseMultiplicative();
    void ParsePower();
    void ParsePrimary();
    void ParseCall(const CString& name);
    void ParseIdentifier(const CString& name);
    void ParseBuiltinCall(const BuiltinFunction& row);
    int CompileArgumentList(const BuiltinFunction& row);
    void CompileScriptCall(int member_index);
    int FindUserFunction(const char16_t* name, int kind);
    int FindLocal(const char16_t* name) const;
    void ExpectOperandAfterOperator();
    // Whether the token after the current one is '(' (the reading position is kept).
    bool PeekIsCall();

    // Handler helpers.
    IRange* ResolveTable(const char16_t* label, const char16_t* no_context, bool accept_quoted, int reference_flag);
    IRange* ResolveScopedTable(const char16_t* label, const char16_t* no_context);
    IRange* ResolveTableOrSymbol(const char16_t* label, bool& from_name);
    int ResolveColumn(IRange* table, const char16_t* label, const char16_t* invalid, const char16_t* not_found,
                      CString* name_out);
    void Expect(int token, const char16_t* label, const char16_t* message);
    void ParsePart(IRange* row_table = nullptr);
    // How an argument of a table function is compiled.
    enum class EArgumentCode {
        Part,    // a part of its own (ParsePart), run when the machine needs its value
        RowPart, // such a part run once per row of the function's table, which is its scope
        Inline,  // an expression whose value stays on the stack (a fallback value)
    };
    struct STableArgument {
        EArgumentCode code;
        const char16_t* missing; // the error when the ',' after it (the ')' after the last) is not there
    };
    // The arguments of a table function whose opcode and operands are
    // emitted: a placeholder per argument, patched with where the code after
    // that argument starts. Fails as Expect does at a missing ',' or ')'.
    void CompileTableArguments(IRange* table, const char16_t* label, std::initializer_list<STableArgument> arguments);
    void CompileAggregate(int opcode);
    void CompileCaseItems(int opcode, bool sequences);

    // Code emission and the compile-time depth.
    int Here() const {
        return m_code->GetCount();
    }
    void Emit(std::int32_t word) {
        m_code->Add(word);
    }
    void Emit(EOpcode opcode) {
        m_code->Add(OpcodeWord(opcode));
    }
    void EmitDouble(double value);
    void EmitPointer(const void* pointer);
    int EmitPlaceholder();
    void Patch(int position, int value) {
        (*m_code)[position] = value;
    }
    void Grow(int count = 1);
    void Shrink(int count = 1);

    // Machine.
    void Execute(KCompiledUnit& unit, int position, IDataRow* row, bool top_level);
    KStackValue NestedRun(KCompiledUnit& unit, int position, IDataRow* row);
    KStackValue& Push();
    KStackValue& Top() {
        return m_stack[m_top];
    }
    KStackValue& Below() {
        return m_stack[m_top - 1];
    }
    void Pop(int count = 1) {
        m_top -= count;
    }
    void NumberToText(const KStackValue& value, CString& text) const;

    // Compilation state.
    IxContext* m_context = nullptr;
    SInputLevel m_input[kMaxMacroLevels + 1];
    int m_level = 0;
    std::vector<CString> m_macro_texts;
    int m_token = kTokEnd;
    KFixedString<256> m_token_text;
    double m_token_number = 0;
    KArray<std::int32_t>* m_code = nullptr;
    int m_depth = 0;
    int m_max_depth = 0;
    int m_nesting = 0;
    int m_row_part_depth = 0;
    IDANode* m_node = nullptr;
    int m_result_type = kValueNone;
    IRange* m_table_scope = nullptr;
    IRange* m_row_scope = nullptr;
    std::vector<CString> m_locals;
    std::vector<IScriptObject*> m_script_objects;
    std::vector<SScriptMember> m_members;
    KLocalStringPool<4096> m_strings;

    // Run state.
    KStackValue m_stack[kStackSlots];
    int m_top = -1;
    bool m_returned = false;
    KStackValue m_returned_value;
    KStackValue m_result;
};
