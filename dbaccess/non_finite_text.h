#pragma once
// The words for an infinity or NaN that the program and the servers write
// in place of a number: "inf", "-inf" and "nan" (the grid's own text),
// "Infinity" and "NaN" (PostgreSQL), "Inf" (SQLite).

// Reads `text` (in any case, blanks around it allowed) into `value`; false,
// leaving `value` as it was, for any other text or null.
bool ParseNonFiniteText(const char16_t* text, double& value);
