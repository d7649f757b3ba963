#pragma once
// The instructions of compiled formula code. The compiler emits them and the
// stack machine runs them; a unit's code is an array of 32-bit words, so the
// values are the words themselves and must never change: code compiled by one
// build is read back by the walk that clears deleted symbols. Operands follow
// the opcode inline (KFormulaCompiler::OperandWords gives their count; a
// double or a pointer takes two words). "Jump" operands are absolute word
// positions in the unit; a "part" is code run on its own, ended by kEndPart.

#include <cstdint>

enum class EOpcode : std::int32_t {
    kAbs = 1,              // top = |top|
    kCeil = 2,             // top = ceil(top)
    kIf = 6,               // jump else, jump end: runs the then or the else branch
    kInt = 7,              // top rounded half up to a whole number
    kMax = 8,              // argument count: the greatest number among the arguments
    kMin = 9,              // argument count: the least number among the arguments
    kLeft = 10,            // text, count: the first characters
    kRight = 11,           // text, count: the last characters
    kMid = 12,             // text, start, count: the characters from a 1-based start
    kRTrim = 13,           // text, set: the text without trailing characters of the set
    kLen = 14,             // the length of a text
    kUpper = 15,           // a text in upper case
    kLower = 16,           // a text in lower case
    kSumIf = 17,           // table, value column, jump end: sums the column over rows whose condition part holds
    kSum = 18,             // table, jump end: sums the per-row part over the table's rows
    kLookup = 20,          // table, lookup column, return column, jump not found, jump end
    kLookupEx = 21,        // table, lookup column, jump column part, jump not found, jump end
    kToday = 22,           // pushes today's date
    kNow = 23,             // pushes the date and time now
    kIsError = 29,         // whether the top is an error (or not a number)
    kIfError = 30,         // jump end: keeps a usable top, else runs the fallback
    kIfNull = 31,          // column, jump else: the row's column is null or not
    kTrunc = 32,           // value, digits: truncated to that many decimals
    kText = 36,            // value, decimals: a number written as text
    kIsText = 37,          // whether the top is a non-null text
    kIsBlank = 38,         // whether the top is null or an empty text
    kIsNumber = 39,        // whether the top is a usable number
    kChoose = 40,          // argument count: the argument the 0-based first one picks
    kIn = 41,              // argument count: whether the first argument equals any other
    kCase = 42,            // item count, jump end, first link: a selector matched against values
    kRef = 43,             // table, lookup column, return column: a reference to the matching row's cell
    kFormatDate = 48,      // date, picture: the date written by the picture
    kToDate = 49,          // a number or text as a date
    kToNumber = 50,        // a text read as a number
    kPrint = 51,           // emitted for "print" but never run: ends a run as an invalid opcode
    kSelect = 52,          // item count, jump end, first link: the first condition that holds
    kIsDate = 54,          // whether the top is a date after day 0
    kIsNull = 57,          // column: whether the row's column is null
    kCountIf = 58,         // table, jump end: counts the rows whose per-row part holds
    kNa = 63,              // pushes the #N/A error
    kRowColValue = 64,     // column, row offset: a column of a row relative to the current one
    kUnknownFunction = 79, // argument count: a call of an unknown name, yields #NAME?
    kSumRange = 80,        // table, column, jump high, jump part, jump end: sums a part over a key range
    kStartsWith = 88,      // text, part: whether the text starts with the part ignoring case
    kEndsWith = 89,        // text, part: whether the text ends with the part ignoring case
    kFind = 98,            // text, within, start: the 0-based position found, or -1
    kSetRowProperty = 99,  // code, value: a value that sets a row property
    kRowCount = 100,       // table: pushes its row count
    kFindRow = 101,        // table, jump condition, jump end: the first row from a start whose part holds
    kPop = 102,            // drops the top (ends a statement)
    kPushText = 103,       // text pointer: pushes the text
    kPushNumber = 104,     // double: pushes the number
    kPushError = 106,      // error code: pushes that error
    kJump = 107,           // position: continues there
    kAndJump = 108,        // position: jumps when the top is false or unusable, else drops it
    kOrJump = 109,         // position: jumps when the top is true or unusable, else drops it
    kNegate = 110,         // top = -top
    kNot = 111,            // top = 1 when it is 0, else 0
    kStoreLocal = 112,     // slot: the local takes the top (which stays)
    kLoadLocal = 113,      // slot: pushes the local
    kAdd = 114,            // left + right; texts join, dates move by days
    kConcat = 115,         // left & right as texts
    kSubtract = 116,       // left - right
    kMultiply = 117,       // left * right
    kDivide = 118,         // left / right
    kModulo = 119,         // left % right
    kPower = 120,          // left ^ right
    kEqual = 121,          // left = right
    kNotEqual = 122,       // left <> right
    kLess = 123,           // left < right
    kLessEqual = 124,      // left <= right
    kGreater = 125,        // left > right
    kGreaterEqual = 126,   // left >= right
    kLike = 127,           // text LIKE pattern (* and ?)
    kAndResult = 128,      // the last operand of an AND chain as 1 or 0
    kOrResult = 129,       // the last operand of an OR chain as 1 or 0
    kCallMethod = 130,     // member, argument count: calls a script method
    kColumn = 131,         // table (null: the unit's own row), column: pushes the row's cell
    kEndPart = 132,        // ends a part; its value is the top
    kSymbol = 133,         // symbol pointer: pushes the symbol's value (null: #REF!)
    kGetProperty = 134,    // member: pushes a script property
    kSetProperty = 135,    // member: sets a script property from the top (which stays)
    kReturn = 136,         // ends the whole run with the top as its result
};

// The word an opcode is stored as.
constexpr std::int32_t OpcodeWord(EOpcode opcode) {
    return static_cast<std::int32_t>(opcode);
}
