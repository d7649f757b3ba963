#pragma once
// Whether a statement changes data, for the refusal of such statements on a
// connection in Production mode. The statement's first keyword decides,
// found with the SQL lexer: white space and comments before it are skipped,
// and after a WITH clause (whose parenthesised bodies are skipped) the
// keyword of the statement proper decides. Names in quotes and strings never
// count as keywords. Qt-free, so the rule is tested on its own.

class IParseHandler;

// The statement begins with INSERT, UPDATE, DELETE, TRUNCATE, DROP or MERGE
// (ignoring case), directly or after a WITH clause, or one of the WITH
// clause's bodies does (a data-modifying WITH query). `dialect` tells the
// lexer the dialect's line comments (only IsCommentStart is asked); null
// takes "--" as the one line comment. A null or empty statement is false.
bool IsDataChangingStatement(const char16_t* statement, IParseHandler* dialect);

// The statement creates, drops, alters or renames an object: its first
// keyword, found as above, is CREATE, DROP, ALTER or RENAME.
bool ChangesDatabaseObjects(const char16_t* statement, IParseHandler* dialect);
