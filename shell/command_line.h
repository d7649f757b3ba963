#pragma once
// The program's command line: one-letter switches with or without a value.
//
// The line is one text (a start's arguments joined, or a line handed over by
// a second instance), split into blank-separated tokens; double quotes group
// blanks into a token and are dropped. A switch is a token that starts with
// '-' and the letter (letter case ignored), or a token of exactly two
// characters '/' and the letter. A switch that takes a value has it written
// right after the letter ("-Sdb1") or as the next token ("-S db1",
// "/S db1"); a switch without value is the two characters alone. Anything
// else (a path such as "/home/lisa/report.sql", a value) never counts as a
// switch, so no switch hides inside a file name.

#include <vector>

#include "platform/core/c_string.h"

// Longest value a switch gives; longer values are cut.
inline constexpr int kCommandLineValueMax = 255;

class KCommandLine {
public:
    KCommandLine() = default;
    explicit KCommandLine(const CString& line);

    // The first occurrence of the switch is present.
    bool HasSwitch(char16_t letter) const;
    // The value of the first occurrence of the switch, cut to
    // kCommandLineValueMax characters; `default_value` when the switch is
    // missing, has no value, or the value is empty.
    CString GetSwitchValue(char16_t letter, const CString& default_value = CString()) const;

    // Where the first occurrence of the switch starts in the line (its '-'
    // or '/'), -1 when the line has none.
    int FindSwitch(char16_t letter) const;

    // Whether a switch letter takes a value (S, T, D, U, P, Q, W, O).
    static bool TakesValue(char16_t letter);
    // The line's tokens, quotes removed.
    static std::vector<CString> Tokenize(const CString& line);
    // The same, with where each token starts in the line (its first
    // character, or its opening quote).
    static std::vector<CString> Tokenize(const CString& line, std::vector<int>* starts);

private:
    struct SSwitch {
        char16_t letter; // upper case
        CString value;
        int position = -1;
    };
    const SSwitch* Find(char16_t letter) const;

    std::vector<SSwitch> m_switches;
};

// The line-level questions of the start-up and the hand-over, by the rules
// above. FindCommandLineSwitch: where the first occurrence of the switch
// starts, -1 when there is none. GetCommandLineSwitchValue: its value, cut to
// kCommandLineValueMax characters, or `default_value`.
int FindCommandLineSwitch(const CString& line, char16_t letter);
bool CommandLineHasSwitch(const CString& line, char16_t letter);
CString GetCommandLineSwitchValue(const CString& line, char16_t letter, const CString& default_value = CString());

// The line as a running instance should read it: the file values of -Q, -W
// and -O made absolute against `folder` (the folder the line was given in),
// everything else as it was. The line is written anew, each token holding a
// blank or nothing in double quotes.
CString AbsoluteFileSwitches(const CString& line, const CString& folder);

// The arguments of a start (argv[1] on) as one line, each argument holding a
// blank or nothing in double quotes, so that KCommandLine reads the same
// tokens back.
CString JoinCommandLine(int argc, char** argv);

// Overwrites with NUL bytes, in place, the value of every -P switch among
// the arguments (argv[1] on, read as KCommandLine reads their joined line),
// so that the password no longer shows in the process's command line (ps,
// /proc/<pid>/cmdline). The other arguments stay as they are; the
// switch itself stays. Call once the line has been joined.
void BlankPasswordArguments(int argc, char** argv);
