#pragma once
// The command line of a bulk-copy run, built from a template of the server
// type's settings ("BCPOut", "BCPIn") without a shell.
//
// The template is split into arguments first (blanks separate, double quotes
// group), then each placeholder is replaced inside its argument, so a value
// with blanks or quotes stays one argument and can never start another:
//
//   <:file:> <:schema:> <:owner:> <:table:> <:server:> <:user:> <:password:>
//
// Arguments of the form NAME=value before the program set the child's
// environment (as `env` does). The password never reaches the command line,
// where every user of the machine could read it: <:password:> is accepted
// only in such an environment entry (PGPASSWORD=<:password:> pg_dump ...).
// A template that does not place it there gets it on the child's standard
// input, one line, which is where the utilities read it when their password
// option is left out.

#include "platform/core/c_string.h"
#include "windows/console.h"

struct SBulkCopyValues {
    CString file;
    CString schema;
    CString owner;
    CString table;
    CString server;
    CString user;
    CString password;
};

// Builds the command. Tabs and line feeds of the template count as blanks,
// carriage returns are dropped. False, with the reason in `error`, when the
// template names no program or puts <:password:> anywhere but in an
// environment entry.
bool BuildBulkCopyCommand(const CString& command_template, const SBulkCopyValues& values, SConsoleCommand& out,
                          CString& error);
