#pragma once
// The query window's data import (from a delimited file, from a workbook)
// and its bulk-copy runs, with the table menu's ImportDataFrom and Bulk Copy
// items. Made with the window; the bulk-copy runs still going end with it.

#include <cstdint>
#include <memory>
#include <vector>

#include "dbaccess/db_object.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CChildFrame;
class KCommandTable;
class KConnectionHandler;
class KConsole;

class KQueryImport {
public:
    explicit KQueryImport(CChildFrame& frame);
    ~KQueryImport();
    KQueryImport(const KQueryImport&) = delete;
    KQueryImport& operator=(const KQueryImport&) = delete;

    // ImportDataFrom > File and Excel, Bulk Copy to and from File, on the
    // table of the open object list menu.
    void RegisterCommands(KCommandTable& table);

    // The table menu's ImportDataFrom > File: the import dialog on the file
    // (an Open dialog asks for it when `path` is empty). False when nothing
    // was shown (cancelled, not connected, the file or the table's probe
    // failed; the user was told).
    bool ImportTableFromFile(const SDbObject& table, const CString& path);
    // ImportDataFrom > Excel: the workbook's selection (else used range) as
    // INSERT statements in a new script tab "Excel-" and the file's name.
    // False when nothing was written (the user was told).
    bool ImportFromExcel(const SDbObject& table, const CString& path);
    // Bulk Copy to or from a file with the server type's "BCPOut" or "BCPIn"
    // command (bulk_copy.h); its lines go to the messages view. `path` empty
    // asks for the file. False when the dialect has no bulk copy, the
    // dialog was cancelled or the program did not start (its error row is in
    // the messages).
    bool RunBulkCopy(const SDbObject& table, bool to_file, const CString& path);
    // WM_DB_REQUEST_DONE: true when the completion was that of the import
    // row a Cancel gave up on a silent server; the messages then say
    // whether the server stored it.
    bool OnDbRequestDone();
    // WM_CONSOLE_OUTPUT: a line of a console of this window, or its end.
    void OnConsoleOutput(WPARAM kind, LPARAM console_address);
    // Bulk-copy runs not ended yet.
    int GetRunningConsoleCount() const;

private:
    void DrainConsole(KConsole& console);

    CChildFrame& m_frame;
    // The window's connection, which outlives it.
    KConnectionHandler& m_connection;
    // A bulk-copy run and the program it started, named in its end line.
    struct SBulkCopyRun {
        std::unique_ptr<KConsole> console;
        CString program;
    };
    // Bulk-copy runs, each ended by its end notice or with the window; and
    // the folder the last one's file was in.
    std::vector<SBulkCopyRun> m_consoles;
    CString m_bulk_copy_folder;
    // An import row given up at Cancel is still with the server of this
    // session: its completion is the next one the window hears of.
    bool m_given_up_row = false;
    std::int32_t m_given_up_session = 0;
};
