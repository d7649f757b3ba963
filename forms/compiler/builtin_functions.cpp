// The built-in function table and the compile handlers of the functions that
// read their own argument syntax: table and column names, lazily evaluated
// branches, parts the machine runs once per row. A handler lays out its code
// with jump targets patched in once the parts they point to are emitted; kEndPart
// ends a part that the machine runs as a nested run.

#include "forms/compiler/formula_compiler.h"

#include "platform/core/text_case.h"

namespace {

// One default code for the optional argument a call may leave out, then a 0 that ends the list.
// TRUNC takes one or two arguments, so its list holds one code; FIND takes two or three and shares
// the same list.
const int kDefaultsZero[] = {kDefaultZero, 0};
const int kDefaultsEmptyText[] = {kDefaultEmptyText, 0};
const int kDefaultsDatePicture[] = {kDefaultDatePicture, 0};

// Category names for the rows below. The rows under kOperators have opcode 0, so they are listed
// in the table but FindBuiltinFunction passes over them.
constexpr const char16_t* kOperators = u"Built in Operators";
constexpr const char16_t* kMath = u"Math";
constexpr const char16_t* kTable = u"Table";
constexpr const char16_t* kText = u"Text";
constexpr const char16_t* kDateTime = u"Date & Time";
constexpr const char16_t* kLogical = u"Logical";
constexpr const char16_t* kInformation = u"Information";
constexpr const char16_t* kLookup = u"Lookup & Reference";
constexpr const char16_t* kGeneral = u"General";

using K = KFormulaCompiler;

// Gives the opcode as the plain int that the table rows store and the handlers receive, so that 0
// stays free to mark a row without code.
constexpr int Op(EOpcode opcode) {
    return OpcodeWord(opcode);
}

// clang-format off
//   name                  category      opcode                        result handler                 max min defaults
const BuiltinFunction kBuiltins[] = {
    {u"LIKE",              kOperators,   0,                            8, nullptr,               0,  0, nullptr, u"", u""},
    {u"AND",               kOperators,   0,                            8, nullptr,               0,  0, nullptr, u"", u""},
    {u"OR",                kOperators,   0,                            8, nullptr,               0,  0, nullptr, u"", u""},
    {u"MOD, %",            kOperators,   0,                            8, nullptr,               0,  0, nullptr, u"", u""},
    {u"NOT",               kOperators,   0,                            8, nullptr,               0,  0, nullptr, u"", u""},
    {u"^",                 kOperators,   0,                            8, nullptr,               0,  0, nullptr, u"", u""},
    {u"ABS",               kMath,        Op(EOpcode::kAbs),            8, nullptr,               1,  1, nullptr, u"", u""},
    {u"CEIL",              kMath,        Op(EOpcode::kCeil),           8, nullptr,               1,  1, nullptr, u"", u""},
    {u"TRUNC",             kMath,        Op(EOpcode::kTrunc),          0, nullptr,               2,  1, kDefaultsZero, u"", u""},
    {u"INT",               kMath,        Op(EOpcode::kInt),            8, nullptr,               1,  1, nullptr, u"", u""},
    {u"MIN",               kMath,        Op(EOpcode::kMin),            8, nullptr,              -1,  2, nullptr, u"", u""},
    {u"MAX",               kMath,        Op(EOpcode::kMax),            8, nullptr,              -1,  2, nullptr, u"", u""},
    {u"LOOKUP",            kTable,       Op(EOpcode::kLookup),         0, &K::CompileLOOKUP,     5,  5, nullptr, u"", u""},
    {u"LOOKUPEX",          kTable,       Op(EOpcode::kLookupEx),       0, &K::CompileLOOKUPEX,   5,  5, nullptr, u"", u""},
    {u"SUMIF",             kTable,       Op(EOpcode::kSumIf),          8, &K::CompileSUMIF,      3,  3, nullptr, u"", u""},
    {u"SUM",               kTable,       Op(EOpcode::kSum),            8, &K::CompileSUM,        2,  2, nullptr, u"", u""},
    {u"SUM_RANGE",         kTable,       Op(EOpcode::kSumRange),       8, &K::CompileSUM_RANGE,  5,  5, nullptr, u"", u""},
    {u"COUNTIF",           kTable,       Op(EOpcode::kCountIf),        8, &K::CompileCOUNTIF,    2,  2, nullptr, u"", u""},
    {u"IFNULL",            kTable,       Op(EOpcode::kIfNull),         0, &K::CompileIFNULL,     3,  3, nullptr, u"", u""},
    {u"ISNULL",            kTable,       Op(EOpcode::kIsNull),         8, &K::CompileISNULL,     1,  1, nullptr, u"", u""},
    {u"REF",               kTable,       Op(EOpcode::kRef),            4, &K::CompileREF,        4,  3, nullptr, u"", u""},
    {u"ROWCOLVALUE",       kTable,       Op(EOpcode::kRowColValue),    0, &K::CompileROWCOLVALUE, 2, 2, nullptr, u"", u""},
    {u"SET_ROW_PROPERTY",  kTable,       Op(EOpcode::kSetRowProperty), 8, nullptr,               2,  2, nullptr, u"", u""},
    {u"ROWCOUNT",          kTable,       Op(EOpcode::kRowCount),       8, &K::CompileROWCOUNT,   1,  1, nullptr, u"", u""},
    {u"FINDROW",           kTable,       Op(EOpcode::kFindRow),        8, &K::CompileFINDROW,    3,  3, nullptr, u"", u""},
    {u"LEFT",              kText,        Op(EOpcode::kLeft),           2, nullptr,               2,  2, nullptr, u"", u""},
    {u"RIGHT",             kText,        Op(EOpcode::kRight),          2, nullptr,               2,  2, nullptr, u"", u""},
    {u"MID",               kText,        Op(EOpcode::kMid),            2, nullptr,               3,  3, nullptr, u"", u""},
    {u"STARTSWITH",        kText,        Op(EOpcode::kStartsWith),     8, nullptr,               2,  2, nullptr, u"", u""},
    {u"ENDSWITH",          kText,        Op(EOpcode::kEndsWith),       8, nullptr,               2,  2, nullptr, u"", u""},
    {u"RTRIM",             kText,        Op(EOpcode::kRTrim),          2, nullptr,               2,  1, kDefaultsEmptyText, u"", u""},
    {u"FIND",              kText,        Op(EOpcode::kFind),           8, nullptr,               3,  2, kDefaultsZero, u"", u""},
    {u"LEN",               kText,        Op(EOpcode::kLen),            8, nullptr,               1,  1, nullptr, u"", u""},
    {u"UPPER",             kText,        Op(EOpcode::kUpper),          2, nullptr,               1,  1, nullptr, u"", u""},
    {u"LOWER",             kText,        Op(EOpcode::kLower),          2, nullptr,               1,  1, nullptr, u"", u""},
    {u"TEXT",              kText,        Op(EOpcode::kText),           2, nullptr,               2,  1, kDefaultsZero, u"", u""},
    {u"TODATE",            kText,        Op(EOpcode::kToDate),         9, nullptr,               1,  1, nullptr, u"", u""},
    {u"TONUMBER",          kText,        Op(EOpcode::kToNumber),       8, nullptr,               1,  1, nullptr, u"", u""},
    {u"TODAY",             kDateTime,    Op(EOpcode::kToday),          9, nullptr,               0,  0, nullptr, u"", u""},
    {u"NOW",               kDateTime,    Op(EOpcode::kNow),            9, nullptr,               0,  0, nullptr, u"", u""},
    {u"FORMATDATE",        kDateTime,    Op(EOpcode::kFormatDate),     2, nullptr,               2,  1, kDefaultsDatePicture, u"", u""},
    {u"IF",                kLogical,     Op(EOpcode::kIf),             0, &K::CompileIF,         3,  3, nullptr, u"", u""},
    {u"IFERROR",           kLogical,     Op(EOpcode::kIfError),        0, &K::CompileIFERROR,    2,  2, nullptr, u"", u""},
    {u"ISERROR",           kInformation, Op(EOpcode::kIsError),        8, nullptr,               1,  1, nullptr, u"", u""},
    {u"ISBLANK",           kInformation, Op(EOpcode::kIsBlank),        8, nullptr,               1,  1, nullptr, u"", u""},
    {u"ISNUMBER",          kInformation, Op(EOpcode::kIsNumber),       8, nullptr,               1,  1, nullptr, u"", u""},
    {u"ISTEXT",            kInformation, Op(EOpcode::kIsText),         8, nullptr,               1,  1, nullptr, u"", u""},
    {u"ISDATE",            kInformation, Op(EOpcode::kIsDate),         8, nullptr,               1,  1, nullptr, u"", u""},
    {u"NA",                kInformation, Op(EOpcode::kNa),             3, nullptr,               0,  0, nullptr, u"", u""},
    {u"RETURN",            kGeneral,     Op(EOpcode::kReturn),         0, &K::CompileRETURN,     1,  1, nullptr, u"", u""},
    {u"CHOOSE",            kLookup,      Op(EOpcode::kChoose),         0, nullptr,              -1,  2, nullptr, u"", u""},
    {u"IN",                kLookup,      Op(EOpcode::kIn),             8, nullptr,              -1,  2, nullptr, u"", u""},
    {u"CASE",              kLookup,      Op(EOpcode::kCase),           0, &K::CompileCASE,      -1,  4, nullptr, u"", u""},
    {u"SELECT",            kLookup,      Op(EOpcode::kSelect),         0, &K::CompileSELECT,    -1,  3, nullptr, u"", u""},
    {nullptr,              nullptr,      0,                            0, nullptr,               0,  0, nullptr, nullptr, nullptr},
};
// clang-format on

const BuiltinFunction kFallback = {u"#NAME?", kGeneral, Op(EOpcode::kUnknownFunction), 3, nullptr, -1, 0, nullptr,
                                   u"",       u""};

// Location texts that the handlers pass to Fail along with the message. CompileLOOKUP and
// CompileSUM_RANGE use labels whose wording differs from their own names, so search for the
// constant, not the text, to find the place that raised an error.
constexpr const char16_t* kLabelRowCount = u"KFormulaCompiler::CompileROWCOUNT ()\r\n\r\n";
constexpr const char16_t* kLabelRef = u"KFormulaCompiler::CompileREF ()\r\n\r\n";
constexpr const char16_t* kLabelLookup = u"KFormulaCompiler::CompileRangeLOOKUP()\r\n\r\n";
constexpr const char16_t* kLabelLookupEx = u"KFormulaCompiler::CompileLOOKUPEX()\r\n\r\n";
constexpr const char16_t* kLabelFindRow = u"KFormulaCompiler::CompileFINDROW ()\r\n\r\n";
constexpr const char16_t* kLabelAggregate = u"KFormulaCompiler::CompileAggregate()\r\n\r\n";
constexpr const char16_t* kLabelRangeAggregate = u"KFormulaCompiler::CompileRangeAggregateExp()\r\n\r\n";

// Sets the table scope while a handler compiles a part the machine runs once
// per row, and restores it when the part is compiled or fails. Each such
// part multiplies the work of the parts inside it by a table's row count, so
// their nesting is limited.
class KScope {
public:
    // Takes the scope and the depth by reference, so the changes reach the compiler's own members.
    // m_saved copies the old table before the body overwrites the scope.
    KScope(IRange*& scope, IRange* table, int& row_part_depth)
        : m_scope(scope), m_saved(scope), m_depth(row_part_depth) {
        // The limit is tested before anything is changed. When a constructor throws, its
        // destructor does not run, so a change made earlier would never be undone.
        if (m_depth >= KFormulaCompiler::kMaxRowPartNesting) {
            throw KException(kErrorNA, CString(u"Table functions nested too deeply"));
        }
        ++m_depth;
        scope = table;
    }
    // Runs on normal exit and while an exception unwinds, so a part that fails to compile still
    // puts back the outer table and the outer depth.
    ~KScope() {
        m_scope = m_saved;
        --m_depth;
    }
    // A copy would restore the scope and lower the depth a second time when it is destroyed.
    KScope(const KScope&) = delete;
    KScope& operator=(const KScope&) = delete;

private:
    // References to the compiler's members: an object of this class must not outlive the compiler
    // whose scope it changes.
    IRange*& m_scope;
    IRange* m_saved;
    int& m_depth;
};

} // namespace

// The array carries no length; callers walk it until the row whose name is null. The operator rows
// with opcode 0 are included.
const BuiltinFunction* GetBuiltinFunctions() {
    return kBuiltins;
}

// The stand-by row is kept outside the table, so a search by name cannot reach it. Its maximum of
// -1 is the value that the rows with an open argument list, such as MIN, also use.
const BuiltinFunction& GetFallbackFunction() {
    return kFallback;
}

// Linear search that ignores case, so "sum" finds SUM. It returns null for an unknown name and
// does not substitute the fallback row; that choice is left to the caller.
const BuiltinFunction* FindBuiltinFunction(const char16_t* name) {
    for (const BuiltinFunction* row = kBuiltins; row->name != nullptr; ++row) {
        // Opcode 0 marks rows that are not callable by name: looking up "AND" or "LIKE" returns
        // null although the table lists them.
        if (row->opcode != 0 && CompareNoCase(row->name, name) == 0) {
            return row;
        }
    }
    return nullptr;
}

// ---- Helpers ------------------------------------------------------------------------

// One part the machine runs as a nested run, ended by 132; with a table the
// part is read row by row over it, so its names resolve to that table's
// columns.
void KFormulaCompiler::ParsePart(IRange* row_table) {
    // A null table does not clear the scope; the part keeps the one already in force. A
    // lookup_value written inside a SUM expression can therefore still name the columns of the
    // table being summed.
    if (row_table != nullptr) {
        KScope scope(m_table_scope, row_table, m_row_part_depth);
        ParseOr();
    } else {
        ParseOr();
    }
    // Emitted after the scope object is gone, as the end marker needs no table.
    Emit(EOpcode::kEndPart);
    // The part's value belongs to the nested run and does not stay on the outer stack, so the slot
    // that ParseOr counted for it is given back. Each part is thus neutral in the stack count.
    Shrink();
}

// Every placeholder first, one per argument, so the machine finds where each
// argument's code ends (the next one's starts) right after the operands;
// then each argument with the ',' after it, or the ')' after the last.
void KFormulaCompiler::CompileTableArguments(IRange* table, const char16_t* label,
                                             std::initializer_list<STableArgument> arguments) {
    // Keeps the position of each reserved slot until the end of its argument is known. With two
    // arguments, slot 0 gets the end of the first argument's code, which is also the start of the
    // second, and slot 1 gets the end of the whole call.
    std::vector<int> jumps;
    jumps.reserve(arguments.size());
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        jumps.push_back(EmitPlaceholder());
    }
    std::size_t index = 0;
    for (const STableArgument& argument : arguments) {
        // The three kinds differ in scope and in stack count. Part keeps the outer scope, RowPart
        // switches to the given table, and Inline has no end marker and no Shrink, so its value
        // stays counted as the result of the call.
        switch (argument.code) {
        case EArgumentCode::Part:
            ParsePart();
            break;
        case EArgumentCode::RowPart:
            ParsePart(table);
            break;
        case EArgumentCode::Inline:
            ParseOr();
            break;
        }
        // With two arguments, index 0 needs a ',' and index 1 the ')'. The message belongs to the
        // separator that follows the argument, not to the argument itself.
        const bool last = index + 1 == arguments.size();
        Expect(last ? kTokRParen : kTokComma, label, argument.missing);
        // Here() is the position after the argument's last word, including kEndPart where there is
        // one. Checking the separator emits nothing, so it does not move this position.
        Patch(jumps[index], Here());
        ++index;
    }
}

// Checks the current token and then steps past it, so on success the next argument is current. The
// handlers rely on Fail not returning: they use tables and columns straight after such checks
// without testing them again.
void KFormulaCompiler::Expect(int token, const char16_t* label, const char16_t* message) {
    if (m_token != token) {
        Fail(kErrorValue, label, CString(message));
    }
    NextToken();
}

// A table named by an identifier (or, when accepted, a quoted text) that the
// context resolves; an identifier must also pass ResolveReference.
IRange* KFormulaCompiler::ResolveTable(const char16_t* label, const char16_t* no_context, bool accept_quoted,
                                       int reference_flag) {
    // Copied before NextToken moves on, because the error texts below need the name and the token
    // text belongs to the current token.
    const CString name(m_token_text.GetText());
    if (m_context == nullptr) {
        Fail(kErrorValue, label, CString(no_context) + name);
    }
    if (m_token != kTokIdentifier && !(accept_quoted && m_token == kTokQuoted)) {
        Fail(kErrorRef, label, CString(u"Table Name is not a Reference or String : ") + name);
    }
    IRange* table = m_context->ResolveName(name.GetString());
    if (table == nullptr) {
        Fail(kErrorName, label, CString(u"Table Name : ") + name + u" not found");
    }
    // A quoted name skips this call, so ROWCOUNT("t") is resolved through the context's name
    // lookup alone, while ROWCOUNT(t) also needs a successful reference for the current node.
    if (m_token == kTokIdentifier && m_context->ResolveReference(table, nullptr, m_node, reference_flag) == nullptr) {
        Fail(kErrorName, label, CString(u"Table Symbol : ") + name + u" not found.");
    }
    NextToken();
    return table;
}

// The first argument of FINDROW, SUM, COUNTIF and SUM_RANGE: a table name, or
// nothing (the call starts with ',') for the current table scope. The ',' is
// left current.
IRange* KFormulaCompiler::ResolveScopedTable(const char16_t* label, const char16_t* no_context) {
    const CString name(m_token_text.GetText());
    // Tested before the ',' case, so even a call that takes the table from the current scope needs
    // a context. Callers such as CompileSUM_RANGE use m_context afterwards without a test of their
    // own.
    if (m_context == nullptr) {
        Fail(kErrorName, label, CString(no_context) + name);
    }
    // SUM(, x) and SUM(t, x) both return with the ',' current, which lets the callers expect it in
    // the same way for both forms. The scope form makes no ResolveReference call here.
    if (m_token == kTokComma) {
        if (m_table_scope == nullptr) {
            Fail(kErrorName, label, CString(u"No current table set"));
        }
        return m_table_scope;
    }
    if (m_token != kTokIdentifier) {
        Fail(kErrorRef, label, CString(u"Table Name is not a Reference : ") + name);
    }
    IRange* table = m_context->ResolveName(name.GetString());
    // The null test comes first, so ResolveReference is never asked about a missing table. Both
    // failures give the same message.
    if (table == nullptr || m_context->ResolveReference(table, nullptr, m_node, 1) == nullptr) {
        Fail(kErrorName, label, CString(u"Table : ") + name + u" not found");
    }
    NextToken();
    return table;
}

// LOOKUP's and LOOKUPEX's table: a table the context resolves, else a symbol
// that stands for a range.
IRange* KFormulaCompiler::ResolveTableOrSymbol(const char16_t* label, bool& from_name) {
    // Tries the context's tables first and falls back to a symbol only when no table has the name,
    // so a table hides a symbol of the same name.
    const CString name(m_token_text.GetText());
    if (m_context == nullptr) {
        Fail(kErrorValue, label, CString(u"Context not set. Can not resolve table name : ") + name);
    }
    if (m_token != kTokIdentifier) {
        Fail(kErrorRef, label, CString(u"Table Name is not a Reference or String : ") + name);
    }
    IRange* table = m_context->ResolveName(name.GetString());
    // Tells the caller which way the table was found. Only for a table found by name do the LOOKUP
    // handlers go on to resolve references for its columns.
    from_name = table != nullptr;
    if (table != nullptr) {
        if (m_context->ResolveReference(table, nullptr, m_node, 1) == nullptr) {
            Fail(kErrorName, label, CString(u"Table Symbol : ") + name + u" not found.");
        }
    } else {
        IDANode* symbol = m_context->FindSymbol(name.GetString(), m_node);
        if (symbol == nullptr) {
            Fail(kErrorName, label, CString(u"Table Name : ") + name + u" not found");
        }
        table = symbol->GetRange();
        // The range is tested first, so a symbol without a range fails before any dependency is
        // added. A dependency that can't be added is an error too, as the formula would otherwise
        // use a range it is not linked to.
        if (table == nullptr || !m_context->AddDependency(symbol, m_node)) {
            Fail(kErrorName, label, CString(u"Table Symbol : ") + name + u" not found.");
        }
    }
    NextToken();
    return table;
}

// Turns the current token, an identifier or a quoted text, into a column index of the table and
// steps past it. The result is never negative, since a negative index from FindColumn fails here.
// name_out may be null; it is for callers that still need the name once the token has moved on.
int KFormulaCompiler::ResolveColumn(IRange* table, const char16_t* label, const char16_t* invalid,
                                    const char16_t* not_found, CString* name_out) {
    if (m_token != kTokIdentifier && m_token != kTokQuoted) {
        Fail(kErrorValue, label, CString(invalid));
    }
    const CString name(m_token_text.GetText());
    const int column = table->FindColumn(name.GetString());
    if (column < 0) {
        Fail(kErrorValue, label, CString(not_found) + name);
    }
    if (name_out != nullptr) {
        *name_out = name;
    }
    NextToken();
    return column;
}

// ---- Table handlers -------------------------------------------------------------------

void KFormulaCompiler::CompileROWCOUNT(int opcode) {
    // The argument is only a table name, so it yields no code of its own: the whole call is the
    // opcode and the table pointer. Nothing is taken from the stack and one value is added, hence
    // the Grow below.
    IRange* table = ResolveTable(kLabelRowCount, u"Context not set : ", /*accept_quoted=*/true, 0);
    Expect(kTokRParen, kLabelRowCount, u"Missing right brace after table_name");
    Emit(opcode);
    EmitPointer(table);
    Grow();
    m_result_type = kValueNumber;
}

// Unlike the LOOKUP handlers, REF puts its values first and its opcode last. REF(t, a, b, 5)
// becomes the code for 5, then the error push, then the opcode with table, a and b. The value for
// the not-found case is therefore computed whether or not it is needed.
void KFormulaCompiler::CompileREF(int opcode) {
    IRange* table =
        ResolveTable(kLabelRef, u"Context not set. Can not resolve table name : ", /*accept_quoted=*/true, 0);
    Expect(kTokComma, kLabelRef, u"Missing second argument (lookup_column)");
    const int lookup_column =
        ResolveColumn(table, kLabelRef, u"Invalid lookup_column", u"lookup_column not found in table : ", nullptr);
    Expect(kTokComma, kLabelRef, u"Missing third argument (return_column)");
    const int return_column =
        ResolveColumn(table, kLabelRef, u"Invalid return_column", u"return_column not found in table : ", nullptr);
    Expect(kTokComma, kLabelRef, u"Missing fourth argument (lookup_value)");
    ParseOr();
    if (m_token == kTokComma) {
        NextToken();
        ParseOr();
    } else {
        // The omitted last argument is replaced by a constant error, so the opcode finds two
        // values on the stack in both forms. Grow counts this push the way ParseOr counts a
        // written argument.
        Emit(EOpcode::kPushError);
        Emit(kErrorRef);
        Grow();
    }
    Expect(kTokRParen, kLabelRef, u"Missing right brace after return_value_if_not_found");
    Emit(opcode);
    EmitPointer(table);
    Emit(lookup_column);
    Emit(return_column);
    // Two values go in, lookup_value and the not-found value, and one comes out.
    Shrink();
    m_result_type = kValueRef;
}

// The opcode comes before its arguments, followed by table, two columns and two end slots. This
// lets the machine run lookup_value as a nested part and skip the not-found code when it has a
// result.
void KFormulaCompiler::CompileLOOKUP(int opcode) {
    bool from_name = false;
    IRange* table = ResolveTableOrSymbol(kLabelLookup, from_name);
    Expect(kTokComma, kLabelLookup, u"Missing second argument (lookup_column)");
    int columns[2];
    const char16_t* invalid[2] = {u"Invalid lookup_column", u"Invalid return_column"};
    const char16_t* not_found[2] = {u"lookup_column not found in table : ", u"return_column not found in table : "};
    const char16_t* missing[2] = {u"Missing third argument (return_column)", u"Missing lookup_value argument"};
    for (int index = 0; index < 2; ++index) {
        CString name;
        columns[index] = ResolveColumn(table, kLabelLookup, invalid[index], not_found[index], &name);
        // For a table found by name, the formula's node gets a reference to the column, and the
        // column's node in turn gets one to the table. The second call's result is not tested. For
        // a symbol, ResolveTableOrSymbol has already added the dependency.
        if (from_name) {
            IDANode* column_node = m_context->ResolveReference(table, name.GetString(), m_node, 1);
            if (column_node == nullptr) {
                Fail(kErrorName, kLabelLookup, CString(u"column : ") + name + u" not found.");
            }
            m_context->ResolveReference(table, nullptr, column_node, 0);
        }
        // Each message names the argument that should follow this ',': after lookup_column it is
        // return_column, after return_column it is lookup_value.
        Expect(kTokComma, kLabelLookup, missing[index]);
    }
    Emit(opcode);
    EmitPointer(table);
    Emit(columns[0]);
    Emit(columns[1]);
    CompileTableArguments(table, kLabelLookup,
                          {{EArgumentCode::Part, u"Missing comma after lookup_value"},
                           {EArgumentCode::Inline, u"Missing right brace after return_value_if_not_found"}});
    // The type is that of the return column alone; the type of the not-found value has no
    // influence. No Grow is needed, since the inline argument already counted the one result.
    m_result_type = table->GetColumnType(columns[1]);
}

// Takes one column and puts a compiled part where LOOKUP has its return column. The two nested
// parts are neutral in the stack count and the inline last argument leaves one value, so the
// handler adjusts nothing itself.
void KFormulaCompiler::CompileLOOKUPEX(int opcode) {
    bool from_name = false;
    IRange* table = ResolveTableOrSymbol(kLabelLookupEx, from_name);
    Expect(kTokComma, kLabelLookupEx, u"Missing second argument (lookup_column)");
    CString name;
    const int lookup_column =
        ResolveColumn(table, kLabelLookupEx, u"Invalid lookup_column", u"lookup_column not found in table : ", &name);
    if (from_name) {
        IDANode* column_node = m_context->ResolveReference(table, name.GetString(), m_node, 1);
        if (column_node == nullptr) {
            Fail(kErrorName, kLabelLookupEx, CString(u"column : ") + name + u" not found.");
        }
        m_context->ResolveReference(table, nullptr, column_node, 0);
    }
    Expect(kTokComma, kLabelLookupEx, u"Missing third argument (lookup_value)");
    Emit(opcode);
    EmitPointer(table);
    Emit(lookup_column);
    CompileTableArguments(table, kLabelLookupEx,
                          {{EArgumentCode::Part, u"Missing comma after lookup_value"},
                           {EArgumentCode::Part, u"Missing forth argument"},
                           {EArgumentCode::Inline, u"Missing right brace after return_value_if_not_found"}});
    // The result comes from an expression and not from a column, so no type is known at compile
    // time.
    m_result_type = kValueNone;
}

// In FINDROW(t, 0, a = 1) the start row is compiled in the outer scope, as it is worked out before
// any row of t is current, while the condition sees the columns of t.
void KFormulaCompiler::CompileFINDROW(int opcode) {
    IRange* table = ResolveScopedTable(kLabelFindRow, u"Can not resolve Table NaME : ");
    Expect(kTokComma, kLabelFindRow, u"Missing second argument");
    Emit(opcode);
    EmitPointer(table);
    CompileTableArguments(
        table, kLabelFindRow,
        {{EArgumentCode::Part, u"Missing comma after row_start"}, {EArgumentCode::RowPart, u"Missing right brace"}});
    // Both parts gave their slots back in ParsePart, so the row number found is counted here.
    Grow();
    m_result_type = kValueNumber;
}

// SUM and COUNTIF have the same syntax and layout: opcode, table, one end slot, and one part run
// per row. They differ only in the opcode passed in, so a change here affects both.
void KFormulaCompiler::CompileAggregate(int opcode) {
    IRange* table = ResolveScopedTable(kLabelAggregate, u"Can not resolve Table : ");
    Expect(kTokComma, kLabelAggregate, u"Missing second argument");
    Emit(opcode);
    EmitPointer(table);
    CompileTableArguments(table, kLabelAggregate, {{EArgumentCode::RowPart, u"Missing right brace"}});
    Grow();
    m_result_type = kValueNumber;
}

void KFormulaCompiler::CompileSUM(int opcode) {
    CompileAggregate(opcode);
}

void KFormulaCompiler::CompileCOUNTIF(int opcode) {
    CompileAggregate(opcode);
}

// Does not share ResolveScopedTable: the table must be named, and a call that starts with ','
// fails even when a table scope is set.
void KFormulaCompiler::CompileSUMIF(int opcode) {
    const CString table_name(m_token_text.GetText());
    if (m_token != kTokIdentifier) {
        // The same unexpected token gives a name error without a context and a reference error
        // with one.
        Fail(m_context == nullptr ? kErrorName : kErrorRef, table_name);
    }
    IRange* table = m_context != nullptr ? m_context->ResolveName(table_name.GetString()) : nullptr;
    // Without a context the table is null, so the first test stops the expression before m_context
    // is used.
    if (table == nullptr || m_context->ResolveReference(table, nullptr, m_node, 1) == nullptr) {
        Fail(kErrorName, table_name);
    }
    NextToken();
    Expect(kTokComma, u"", u"Missing second argument");
    CString column_name;
    const int column = ResolveColumn(table, u"", u"Invalid Column", u"Column not found in table  : ", &column_name);
    // Links the formula to the column being summed. A failure here ends the compilation, unlike in
    // CompileIFNULL and CompileISNULL, which ignore the result of the same call.
    if (m_context->ResolveReference(table, column_name.GetString(), m_node, 0) == nullptr) {
        Fail(kErrorValue, CString(u"Unable to add dependency for [table_column]: ") + column_name);
    }
    Expect(kTokComma, u"", u"Missing third argument");
    Emit(opcode);
    EmitPointer(table);
    Emit(column);
    // The column is a fixed operand, so the only compiled argument is the condition, read in the
    // scope of the table.
    CompileTableArguments(table, u"", {{EArgumentCode::RowPart, u"Missing right brace"}});
    Grow();
    m_result_type = kValueNumber;
}

// The range bounds are compiled in the outer scope and the last expression in the scope of the
// table. The operands are table and range column, followed by three end slots, one for each of
// these arguments.
void KFormulaCompiler::CompileSUM_RANGE(int opcode) {
    const char16_t* label = kLabelRangeAggregate;
    IRange* table = ResolveScopedTable(label, u"No Context. Can not resolve Table : ");
    Expect(kTokComma, label, u"Missing second argument");
    CString column_name;
    const int column =
        ResolveColumn(table, label, u"Invalid column [range_column]", u"Column not found in table : ", &column_name);
    // The rows taken depend on the range column, so the formula must be linked to it even when the
    // summed expression does not mention it.
    if (m_context->ResolveReference(table, column_name.GetString(), m_node, 0) == nullptr) {
        Fail(kErrorValue, label, CString(u"Unable to add dependency for [range_column]: ") + column_name);
    }
    Expect(kTokComma, label, u"Missing third argument [range_start]");
    Emit(opcode);
    EmitPointer(table);
    Emit(column);
    CompileTableArguments(table, label,
                          {{EArgumentCode::Part, u"Missing forth argument [range_end]"},
                           {EArgumentCode::Part, u"Missing fifth argument [expresssion]"},
                           {EArgumentCode::RowPart, u"Missing right brace"}});
    Grow();
    m_result_type = kValueNumber;
}

// ---- Row handlers ------------------------------------------------------------------------

void KFormulaCompiler::CompileIFNULL(int opcode) {
    // The column is looked up in the current table scope, so the call fails outside of one. Only a
    // plain or quoted name is accepted, not an expression.
    if (m_table_scope == nullptr || (m_token != kTokIdentifier && m_token != kTokQuoted)) {
        Fail(kErrorValue, CString(m_token_text.GetText()));
    }
    const CString name(m_token_text.GetText());
    const int column = m_table_scope->FindColumn(name.GetString());
    if (column < 0) {
        Fail(kErrorValue, name);
    }
    // A compilation without context or node is allowed here; it just makes no reference.
    if (m_context != nullptr && m_node != nullptr) {
        m_context->ResolveReference(m_table_scope, name.GetString(), m_node, 0);
    }
    NextToken();
    Expect(kTokComma, u"", u"");
    Emit(opcode);
    Emit(column);
    // Example, one position per word: with the opcode at 10, the column is at 11 and this slot at
    // 12. A first branch of three words fills 13 to 15, the jump and its slot take 16 and 17, so
    // jump_else becomes 18. With a second branch of two words, jump_end becomes 20.
    const int jump_else = EmitPlaceholder();
    ParseSequence();
    Emit(EOpcode::kJump);
    const int jump_end = EmitPlaceholder();
    // Only one of the branches runs, but each is counted as it is compiled. Giving back the first
    // one's slot leaves one value for the whole call.
    Shrink();
    Expect(kTokComma, u"", u"");
    Patch(jump_else, Here());
    ParseSequence();
    Expect(kTokRParen, u"", u"");
    Patch(jump_end, Here());
    m_result_type = kValueNone;
}

void KFormulaCompiler::CompileISNULL(int opcode) {
    if (m_table_scope == nullptr) {
        Fail(kErrorValue, CString(m_token_text.GetText()));
    }
    int column = -1;
    // ISNULL() without an argument means the column that has the same name as the current node.
    // Without a node, or without such a column, the call fails.
    if (m_token == kTokRParen) {
        column = m_node != nullptr ? m_table_scope->FindColumn(m_node->GetName()) : -1;
        if (column < 0) {
            Fail(kErrorValue, CString(m_token_text.GetText()));
        }
    } else {
        const CString name(m_token_text.GetText());
        // A token that is neither an identifier nor a quoted text gives -1, so a wrong kind of
        // argument and an unknown column end in the same error.
        column = m_token == kTokIdentifier || m_token == kTokQuoted ? m_table_scope->FindColumn(name.GetString()) : -1;
        if (column < 0) {
            Fail(kErrorValue, name);
        }
        if (m_context != nullptr) {
            m_context->ResolveReference(m_table_scope, name.GetString(), m_node, 0);
        }
        NextToken();
    }
    Expect(kTokRParen, u"", u"");
    Emit(opcode);
    Emit(column);
    // The column is an operand and not a value on the stack, so the result is an addition.
    Grow();
    m_result_type = kValueNumber;
}

void KFormulaCompiler::CompileROWCOLVALUE(int opcode) {
    const CString name(m_token_text.GetText());
    if (m_context == nullptr) {
        Fail(kErrorValue, name);
    }
    if (m_table_scope == nullptr || (m_token != kTokIdentifier && m_token != kTokQuoted)) {
        Fail(kErrorValue, name);
    }
    const int column = m_table_scope->FindColumn(name.GetString());
    if (column < 0) {
        Fail(kErrorValue, name);
    }
    m_context->ResolveReference(m_table_scope, nullptr, m_node, 1);
    // Finds whether the formula stands in the column it reads. An own_column of -1 never equals a
    // valid column, so a formula outside the table's columns takes the reference branch.
    const int own_column = m_node != nullptr ? m_table_scope->FindColumn(m_node->GetName()) : -1;
    // A formula that reads another row of its own column gets no column reference, which would
    // make its node refer to itself. For a different column, the formula is linked to the column
    // and the column to the table.
    if (column != own_column) {
        IDANode* column_node = m_context->ResolveReference(m_table_scope, name.GetString(), m_node, 1);
        if (column_node == nullptr) {
            Fail(kErrorName, CString());
        }
        m_context->ResolveReference(m_table_scope, nullptr, column_node, 0);
    }
    NextToken();
    Expect(kTokComma, u"", u"");
    // The minus sign is a token of its own, so the sign is noted first and applied to the number
    // after it.
    bool negative = false;
    if (m_token == kTokMinus) {
        negative = true;
        NextToken();
    }
    // The offset must be a literal whole number: 2.5 becomes 2 when cast, differs from 2.5 and
    // fails. An expression such as 1+1 fails as well, at the ')' check.
    if (m_token != kTokNumber || m_token_number != static_cast<double>(static_cast<int>(m_token_number))) {
        Fail(kErrorValue, CString());
    }
    const int offset = negative ? -static_cast<int>(m_token_number) : static_cast<int>(m_token_number);
    NextToken();
    Expect(kTokRParen, u"", u"");
    Emit(opcode);
    Emit(column);
    // The offset is fixed in the code as an operand; -3 is stored as -3 and nothing is computed
    // for it at run time.
    Emit(offset);
    Grow();
    m_result_type = kValueNone;
}

// ---- Logical handlers ----------------------------------------------------------------------

void KFormulaCompiler::CompileIF(int opcode) {
    // The condition is ordinary code ahead of the opcode, so its value is on the stack when the
    // opcode runs. The branches come after it and are reached through the slots.
    ParseOr();
    Expect(kTokComma, u"", u"");
    Emit(opcode);
    const int jump_else = EmitPlaceholder();
    // The opcode holds the end of the call as well as the start of the else branch, so the machine
    // can leave the call from the opcode without running either branch.
    const int jump_end = EmitPlaceholder();
    // Gives back the slot of the condition, which the opcode consumes.
    Shrink();
    ParseSequence();
    Emit(EOpcode::kJump);
    const int jump_end_then = EmitPlaceholder();
    // The else branch will count its own value, and just one of the two values exists at run time.
    Shrink();
    Expect(kTokComma, u"", u"");
    // Patched after the jump and its slot, so the else branch starts behind them. Taken any
    // earlier, the position would land on the jump and skip the else branch.
    Patch(jump_else, Here());
    ParseSequence();
    Expect(kTokRParen, u"", u"");
    Patch(jump_end, Here());
    Patch(jump_end_then, Here());
    m_result_type = kValueNone;
}

// The first value is compiled before the opcode and serves as the result when it is no error; the
// slot then leads past the alternative.
void KFormulaCompiler::CompileIFERROR(int opcode) {
    ParseOr();
    Emit(opcode);
    const int jump_end = EmitPlaceholder();
    // The alternative takes the place of the first value and does not join it, so one slot is
    // given back before it is compiled.
    Shrink();
    Expect(kTokComma, u"", u"");
    ParseSequence();
    Expect(kTokRParen, u"", u"");
    Patch(jump_end, Here());
    m_result_type = kValueNone;
}

// The value is compiled first and the opcode follows without operands. The stack count stays as
// ParseSequence left it.
void KFormulaCompiler::CompileRETURN(int opcode) {
    ParseSequence();
    Expect(kTokRParen, u"", u"");
    Emit(opcode);
    m_result_type = kValueNone;
}

// CASE and SELECT: the items are nested parts, each ended by 132 and, but for
// the last, followed by a 107 whose operand links to the next such operand
// (the last link holds the end). The machine walks the links to find the
// pairs; the 107s are never executed.
void KFormulaCompiler::CompileCaseItems(int opcode, bool sequences) {
    Emit(opcode);
    // Three slots follow the opcode: the number of items, the end of the call, and the first link.
    // With the opcode at 10 they are at 11, 12 and 13, and the first item starts at 14.
    const int count_slot = EmitPlaceholder();
    const int end_slot = EmitPlaceholder();
    int link_slot = EmitPlaceholder();
    int count = 0;
    for (;;) {
        if (sequences) {
            ParseSequence();
        } else {
            ParseOr();
        }
        Emit(EOpcode::kEndPart);
        // Makes each item neutral in the stack count, however many there are; the callers account
        // for the single result.
        Shrink();
        ++count;
        if (m_token == kTokRParen) {
            NextToken();
            break;
        }
        if (m_token != kTokComma) {
            Fail(kErrorValue, CString());
        }
        NextToken();
        Emit(EOpcode::kJump);
        // Patched before the new slot is emitted, so the old link gets the position of that slot.
        // With three items of two words plus the end marker, starting at 14, slot 13 gets 18, slot
        // 18 gets 23, and slot 23 gets the end, 27.
        Patch(link_slot, Here());
        link_slot = EmitPlaceholder();
    }
    // The items are pairs plus one final default, so the number must be odd and at least 3. Three
    // items are one pair and a default; one item or four items fail.
    if (count < 3 || count % 2 == 0) {
        Fail(kErrorValue, CString());
    }
    Patch(link_slot, Here());
    // A plain number and not a position, unlike the values of the other slots.
    Patch(count_slot, count);
    Patch(end_slot, Here());
}

// The value to compare is compiled ahead of the opcode and is not one of the counted items:
// CASE(x, 1, 2, 3) has a count of 3. It already holds a stack slot, which the result takes over,
// so there is no Grow.
void KFormulaCompiler::CompileCASE(int opcode) {
    ParseOr();
    Expect(kTokComma, u"", u"");
    CompileCaseItems(opcode, /*sequences=*/true);
    m_result_type = kValueNone;
}

void KFormulaCompiler::CompileSELECT(int opcode) {
    CompileCaseItems(opcode, /*sequences=*/false);
    // SELECT has no leading value whose slot the result could take over, so the result is counted
    // here.
    Grow();
    m_result_type = kValueNone;
}
