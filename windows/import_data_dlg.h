#pragma once
// CImportDataDlg: "Import Data from File" (dialog 390), which loads the rows
// of a delimited text file into a table of the query window's connection.
//
// Preparing (Prepare, or Run before it shows the dialog) opens the file,
// learns the table's columns by running its SELECT statement with
// " WHERE 1=0" appended, reads the first record with the delimiter sniffed
// from the first line (import_data.h), and maps the header's fields to the
// columns by position; a first line that names no column is data, and then
// the fields go to every column in table order.
//
// Start imports one record at a time: its INSERT statement runs on the
// connection's worker, whose WM_DB_REQUEST_DONE (the dialog is the
// connection's owner window while it is open) brings the next records. The
// worker runs one statement at a time; up to 255 more wait queued behind the
// running one (KConnectionHandler::QueueScripted), so a row costs no
// hand-over to the window. A completion keeps that queue full from itself
// for a slice of time: the dialog sleeps until a bunch of rows has ended,
// counts them and queues as many new ones, and takes the next completion
// straight from the worker; between slices the worker goes on with what is
// queued. A failed statement stops the queue there; the rows behind it,
// which the worker never began, are sent again after the question. With
// "Script to Active Editor Window" the statements go into the script view,
// one per line, and nothing is sent; the dialog then posts the completion
// to itself. A failed statement
// asks whether to go on, and so does a row whose number does not read under
// the dialog's decimal and group separators (settings of section "Import",
// by default the program's); a date that cannot be read, and a quote left
// open at the end of the file, stop the import at their row. Each of these
// names the row's line. Cancel ends at once when no statement runs, else
// when the running one completes; one the server does not end within a
// short grace (or a second Cancel) is given up, the dialog closing all the
// same. A statement the server leaves
// unanswered for a moment shows as a wait in the status line. An import
// stopped by Cancel says how many rows were stored and, when it gave up a
// statement, that the server may still store that row.

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_object.h"
#include "dbaccess/handler/connection_handler.h"
#include "foundation/file_reader.h"
#include "platform/core/c_string.h"
#include "platform/gui/qt_message_target.h"
#include "windows/import_data.h"

class CEditObjView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

inline constexpr int IDD_IMPORT_DATA = 390;
inline constexpr int IDC_IMPORT_STATUS = 1109;
inline constexpr int IDC_IMPORT_FILE_LABEL = 1321;
inline constexpr int IDC_IMPORT_SCRIPT_TO_WINDOW = 1505;
inline constexpr int IDC_IMPORT_DECIMAL_SEPARATOR = 1506;
inline constexpr int IDC_IMPORT_GROUP_SEPARATOR = 1507;

class CImportDataDlg : public TMessageReceiver<QDialog> {
public:
    // `editor` (may be null) takes the statements in script mode.
    CImportDataDlg(KConnectionHandler& connection, CEditObjView* editor, const SDbObject& table,
                   QWidget* parent = nullptr);
    ~CImportDataDlg() override;
    CImportDataDlg(const CImportDataDlg&) = delete;
    CImportDataDlg& operator=(const CImportDataDlg&) = delete;

    // Prepares the import (see above). False when the file cannot be opened
    // or read, or the probe fails: the user was told in an error box, and
    // the dialog must not be shown.
    bool Prepare(const CString& path);
    // Prepare, then the modal dialog; its result, or -1 when nothing was
    // shown.
    int Run(const CString& path);

    // Start: the first record is imported.
    void OnStart();
    // Cancel and closing: see above.
    void reject() override;

    // ---- State, for the window and tests -------------------------------------------------------
    const std::vector<SImportMapping>& GetMappings() const {
        return m_mappings;
    }
    const CString& GetPrefix() const {
        return m_prefix;
    }
    char16_t GetDelimiter() const {
        return m_records.GetDelimiter();
    }
    // Rows imported (or scripted) so far.
    int GetProcessedCount() const {
        return m_processed;
    }
    // Cancel gave up a statement the server had not ended: the row it
    // carries is stored if the server completes it later.
    bool HasGivenUpStatement() const {
        return m_given_up;
    }
    // A statement handed to the connection and not completed yet.
    bool IsStatementRunning() const {
        return !m_in_flight.empty();
    }
    // The import went through the whole file.
    bool IsCompleted() const {
        return m_completed;
    }
    CString GetStatusText() const;
    CString GetFileLabel() const;
    QCheckBox& GetScriptCheck() {
        return *m_script_check;
    }
    // The file's separators; the group combo's "none" entry holds 0.
    QComboBox& GetDecimalCombo() {
        return *m_decimal_combo;
    }
    QComboBox& GetGroupCombo() {
        return *m_group_combo;
    }
    // The separators the rows are read with (those chosen at Start).
    const SImportNumberFormat& GetNumberFormat() const {
        return m_number_format;
    }
    QPushButton& GetStartButton() {
        return *m_start_button;
    }
    QPushButton& GetCancelButton() {
        return *m_cancel_button;
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Reads the next record and hands its statement on; false at the end of
    // the file and when the import must stop (the stop flag is then set).
    bool ImportNextRow();
    enum class ENext { Statement, End, Error };
    ENext NextStatement(CString& out, bool defer_error);
    // Tells the user of the row that could not be read; true when the
    // import goes on past it.
    bool ReportBadRow();
    void BuildSeparatorCombos();
    // The combos' choices; false, after telling the user, when they clash.
    bool ReadSeparators();
    // Queues the next rows behind the running one, up to the queue's depth.
    void QueueAhead();
    // Counts the rows that ended while the worker went on and queues as many
    // new ones; true when a row was counted.
    bool TakeOutcomes();
    void CountRow();
    void OnRequestDone();
    // The request ended (see the .cpp); false when the import is over.
    bool CompleteRequest();
    // The next row, or the end; false when the import is over.
    bool GoOn();
    void ShowProgress();
    void ShowCompleted();
    // The watch of a statement the server takes its time with: the status
    // line says that the import waits.
    void OnWaitWatch();
    // Cancel's grace ran out, or Cancel was pressed again: the statement
    // still running is left to the server and the dialog closes.
    void GiveUpRunning();
    // After Cancel: what was stored, for the user.
    void TellWhatWasStored();
    // Gives the connection back to the window it came from and closes.
    void Finish(int result);

    KConnectionHandler& m_connection;
    CEditObjView* m_editor;
    SDbObject m_table;
    HWND m_previous_owner;
    bool m_owner_taken = false;

    SFileReader m_reader;
    KDelimitedRecordReader m_records{m_reader};
    std::vector<SImportField> m_record;
    SDBDataSet m_columns; // the probe's result: the table's columns, no rows
    std::vector<SImportMapping> m_mappings;
    CString m_path;
    CString m_table_name;
    CString m_prefix;
    CString m_statement; // the row in the editor, in script mode
    // Statements handed to the connection, oldest (running) first; those a
    // failure took back, to be sent again first.
    std::deque<CString> m_in_flight;
    std::deque<CString> m_to_send;
    SStatementOutcome m_outcome; // its blocks are used again for every row
    // A row read ahead that could not be read, waiting for the rows before
    // it to be done.
    enum class EBadRow { None, Date, Number, OpenQuote };
    EBadRow m_bad_row = EBadRow::None;
    CString m_bad_field;
    int m_bad_line = 0;        // where the fault is
    int m_bad_record_line = 0; // where its record starts
    SImportNumberFormat m_number_format = SImportNumberFormat::Program();
    bool m_stop = false;
    bool m_cancelled = false; // by the user, while rows were on their way
    bool m_given_up = false;
    int m_watched_processed = -1; // rows counted at the watch before
    bool m_wait_shown = false;
    QTimer m_wait_watch;
    QTimer m_stop_grace;
    bool m_script_to_editor = false;
    bool m_completed = false;
    int m_processed = 0;
    std::chrono::steady_clock::time_point m_start_time;

    QLabel* m_file_label = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_script_check = nullptr;
    QComboBox* m_decimal_combo = nullptr;
    QComboBox* m_group_combo = nullptr;
    QPushButton* m_start_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};
