/*
 * Turns a command template and a set of values into environment entries, program arguments,
 * standard input and a display string for a child process. Leading NAME=value arguments go to the
 * environment; the first argument of another form is the program, and from there on everything is
 * an argument. Each piece joins the display string as it is stored, with the password masked. On
 * failure the output is reset, so a caller does not see a half-built command.
 */
#include "windows/bulk_copy.h"

#include "platform/core/text_convert.h"

namespace {

constexpr char16_t kPasswordPlaceholder[] = u"<:password:>";
constexpr char16_t kHiddenPassword[] = u"****";

bool IsNameStart(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_';
}

bool IsNameChar(char16_t ch) {
    return IsNameStart(ch) || (ch >= u'0' && ch <= u'9');
}

// NAME=value with a shell-style variable name.
bool IsEnvironmentEntry(const CString& argument) {
    const int equals = argument.Find(u'=');
    // The test covers a missing sign (-1) and an empty name (0), and keeps argument[0] from being
    // read on an empty argument. A1=x passes, 1A=x and --opt=x do not.
    if (equals <= 0 || !IsNameStart(argument[0])) {
        return false;
    }
    for (int pos = 1; pos < equals; ++pos) {
        if (!IsNameChar(argument[pos])) {
            return false;
        }
    }
    return true;
}

// Every placeholder but the password's.
CString ReplacePlaceholders(CString text, const SBulkCopyValues& values) {
    text.Replace(u"<:file:>", values.file);
    text.Replace(u"<:schema:>", values.schema);
    text.Replace(u"<:owner:>", values.owner);
    text.Replace(u"<:table:>", values.table);
    text.Replace(u"<:server:>", values.server);
    text.Replace(u"<:user:>", values.user);
    return text;
}

void AppendDisplayArgument(CString& display, const CString& argument) {
    if (!display.IsEmpty()) {
        display += u' ';
    }
    // Quoting serves the display string alone; the stored arguments stay unquoted. An empty
    // argument shows as "", and a "b as "a ""b".
    if (argument.IsEmpty() || argument.FindOneOf(u" \t\"") >= 0) {
        CString quoted = argument;
        quoted.Replace(u"\"", u"\"\"");
        display += u'"';
        display += quoted;
        display += u'"';
        return;
    }
    display += argument;
}

} // namespace

bool BuildBulkCopyCommand(const CString& command_template, const SBulkCopyValues& values, SConsoleCommand& out,
                          CString& error) {
    out = SConsoleCommand();
    CString text = command_template;
    text.Replace(u'\t', u' ');
    text.Replace(u'\n', u' ');
    text.Remove(u'\r');
    bool password_in_environment = false;
    bool program_seen = false;
    for (const CString& argument : SplitCommandLine(text)) {
        // After the program has been seen, NAME=value is an ordinary argument.
        if (!program_seen && IsEnvironmentEntry(argument)) {
            const bool has_password = argument.Find(kPasswordPlaceholder) >= 0;
            password_in_environment = password_in_environment || has_password;
            CString entry = ReplacePlaceholders(argument, values);
            // The copy is taken before the password goes in, so the shown text holds only the
            // mask.
            CString shown = entry;
            entry.Replace(kPasswordPlaceholder, values.password);
            shown.Replace(kPasswordPlaceholder, kHiddenPassword);
            out.environment.push_back(entry);
            AppendDisplayArgument(out.display, shown);
            continue;
        }
        if (argument.Find(kPasswordPlaceholder) >= 0) {
            error = u"The bulk-copy command may not hold <:password:> in its arguments, where any user can read it. "
                    u"Leave the password option out (the password is given on standard input) or set it in the "
                    u"environment, as in NAME=<:password:> before the program.";
            out = SConsoleCommand();
            return false;
        }
        program_seen = true;
        const CString replaced = ReplacePlaceholders(argument, values);
        out.arguments.push_back(replaced);
        AppendDisplayArgument(out.display, replaced);
    }
    if (out.arguments.empty()) {
        error = u"The bulk-copy command names no program.";
        out = SConsoleCommand();
        return false;
    }
    // An empty password sends nothing, not even an empty line.
    if (!password_in_environment && !values.password.IsEmpty()) {
        out.standard_input = Utf16ToUtf8(values.password.View());
        out.standard_input += '\n';
    }
    return true;
}
