#include "windows/import_data_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "foundation/fixed_string.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/server_wait.h"
#include "windows/script_insert.h"

namespace {

// The status line shows progress at every hundredth row.
constexpr int kProgressRows = 100;
// Statements handed to the connection at a time, the running one included:
// what the worker goes on with while the window's event loop runs.
constexpr int kQueueDepth = 256;
// How long the dialog goes on counting rows and queueing new ones from a
// completion before it lets its event loop run: painting and Cancel come at
// least this often.
constexpr std::chrono::milliseconds kDirectCompletionSlice{10};
// How long one watch for the worker lasts before the rows that ended are
// counted anyway (and the slice ends when none did).
constexpr int kCompletionWatchMicroseconds = 1000;

QString LangQ(const char16_t* key) {
    return ToQString(CString(LangText(key)));
}

CString ElapsedText(std::chrono::steady_clock::duration elapsed) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    CString text;
    text.Format(u"%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
    return text;
}

void ShowError(QWidget* parent, const CString& text) {
    TwMessageBox(parent, text, CString(), MB_OK | MB_ICONERROR);
}

// The separators offered; the program's own joins them when it is another.
constexpr char16_t kDecimalChoices[] = {u'.', u','};
constexpr char16_t kGroupChoices[] = {u',', u'.', u' ', u'\'', 0};

QString SeparatorLabel(char16_t separator) {
    switch (separator) {
    case 0:
        return QStringLiteral("(none)");
    case u' ':
        return QStringLiteral("(blank)");
    default:
        return QString(QChar(separator));
    }
}

void FillSeparatorCombo(QComboBox& combo, const char16_t* choices, std::size_t count, char16_t program,
                        char16_t chosen) {
    const auto add = [&combo](char16_t separator) {
        if (combo.findData(static_cast<int>(separator)) < 0) {
            combo.addItem(SeparatorLabel(separator), static_cast<int>(separator));
        }
    };
    for (std::size_t idx = 0; idx < count; ++idx) {
        add(choices[idx]);
    }
    add(program);
    add(chosen);
    combo.setCurrentIndex(combo.findData(static_cast<int>(chosen)));
}

CString LineText(int line) {
    CString text;
    text.Format(u"Line %d: ", line);
    return text;
}

CString ReadErrorText(const CString& path, const SFileException& failure) {
    CString text = LangText(u"UnableToOpenFile");
    text += u": ";
    text += path;
    if (failure.code == SFileException::kTooLarge) {
        text.AppendFormat(u"\r\n\r\nA record of the file holds more than %d MB. Nothing more was imported.",
                          static_cast<int>(KDelimitedRecordReader::kRecordByteLimit / (1024 * 1024)));
    }
    return text;
}

} // namespace

CImportDataDlg::CImportDataDlg(KConnectionHandler& connection, CEditObjView* editor, const SDbObject& table,
                               QWidget* parent)
    : TMessageReceiver<QDialog>(parent), m_connection(connection), m_editor(editor), m_table(table) {
    setObjectName(QStringLiteral("dialog_%1").arg(IDD_IMPORT_DATA));
    setWindowTitle(LangQ(u"ImportDataFromFile"));
    auto* layout = new QVBoxLayout(this);
    m_file_label = new QLabel(this);
    m_file_label->setObjectName(QStringLiteral("control_%1").arg(IDC_IMPORT_FILE_LABEL));
    m_file_label->setWordWrap(true);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("control_%1").arg(IDC_IMPORT_STATUS));
    m_status->setMinimumWidth(360);
    m_script_check = new QCheckBox(LangQ(u"ScriptToWindow"), this);
    m_script_check->setObjectName(QStringLiteral("control_%1").arg(IDC_IMPORT_SCRIPT_TO_WINDOW));
    m_script_check->setEnabled(editor != nullptr);
    BuildSeparatorCombos();
    m_start_button = new QPushButton(LangQ(u"Start"), this);
    m_start_button->setDefault(true);
    m_cancel_button = new QPushButton(LangQ(u"Cancel"), this);
    layout->addWidget(m_file_label);
    layout->addWidget(m_status);
    auto* separators = new QFormLayout;
    separators->addRow(QStringLiteral("Decimal separator in the file:"), m_decimal_combo);
    separators->addRow(QStringLiteral("Digit group separator in the file:"), m_group_combo);
    layout->addLayout(separators);
    layout->addWidget(m_script_check);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_start_button);
    buttons->addWidget(m_cancel_button);
    layout->addLayout(buttons);
    connect(m_start_button, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_cancel_button, &QPushButton::clicked, this, [this] { reject(); });
    m_wait_watch.setInterval(kServerWaitShowAfterMs);
    connect(&m_wait_watch, &QTimer::timeout, this, [this] { OnWaitWatch(); });
    m_stop_grace.setSingleShot(true);
    m_stop_grace.setInterval(kServerWaitStopGraceMs);
    connect(&m_stop_grace, &QTimer::timeout, this, [this] { GiveUpRunning(); });
}

void CImportDataDlg::BuildSeparatorCombos() {
    const SImportNumberFormat program = SImportNumberFormat::Program();
    m_number_format = SImportNumberFormat::Saved();
    m_decimal_combo = new QComboBox(this);
    m_decimal_combo->setObjectName(QStringLiteral("control_%1").arg(IDC_IMPORT_DECIMAL_SEPARATOR));
    FillSeparatorCombo(*m_decimal_combo, kDecimalChoices, std::size(kDecimalChoices), program.decimal,
                       m_number_format.decimal);
    m_group_combo = new QComboBox(this);
    m_group_combo->setObjectName(QStringLiteral("control_%1").arg(IDC_IMPORT_GROUP_SEPARATOR));
    FillSeparatorCombo(*m_group_combo, kGroupChoices, std::size(kGroupChoices), program.group, m_number_format.group);
}

bool CImportDataDlg::ReadSeparators() {
    SImportNumberFormat format;
    format.decimal = static_cast<char16_t>(m_decimal_combo->currentData().toInt());
    format.group = static_cast<char16_t>(m_group_combo->currentData().toInt());
    if (format.decimal == format.group) {
        ShowError(this, CString(u"The decimal separator and the digit group separator must differ."));
        return false;
    }
    m_number_format = format;
    WriteSetting(kImportDecimalSeparator, format.decimal);
    WriteSetting(kImportGroupSeparator, format.group);
    return true;
}

CImportDataDlg::~CImportDataDlg() {
    // A statement still running completes to nobody.
    if (m_owner_taken && m_connection.GetOwnerWindow() == GetHwnd()) {
        m_connection.SetOwnerWindow(m_previous_owner);
    }
    DetachHwnd();
}

bool CImportDataDlg::Prepare(const CString& path) {
    if (!m_reader.Open(path.GetString(), /*log_errors=*/true)) {
        CString text = LangText(u"UnableToOpenFile");
        text += u": ";
        text += path;
        ShowError(parentWidget(), text);
        return false;
    }
    m_path = path;
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (dialect == nullptr) {
        ShowError(parentWidget(), CString(u"The connection has no dialect."));
        return false;
    }
    dialect->FormatQualifiedName(m_table, m_table_name, NAME_QUOTED | NAME_WITH_OWNER);

    // The probe: the table's columns without its rows.
    const CString probe = BuildProbeStatement(*dialect, m_table, m_table_name);
    try {
        m_connection.SetSynchronous();
        if (!m_connection.Execute(probe.GetString(), kFetchModeDefault)) {
            ShowError(parentWidget(), m_connection.GetResultText());
            return false;
        }
    } catch (const CAsyncDBException&) {
        ShowError(parentWidget(), m_connection.GetResultText());
        return false;
    } catch (const DBException&) {
        ShowError(parentWidget(), m_connection.GetResultText());
        return false;
    }
    m_columns = m_connection.GetResultSet();
    if (m_columns.GetColumnCount() == 0) {
        ShowError(parentWidget(), CString(u"The table has no columns to import into."));
        return false;
    }

    // The header: the first line decides the delimiter, its record the map.
    try {
        CString first_line;
        m_reader.SetByteLimit(KDelimitedRecordReader::kRecordByteLimit);
        if (m_reader.ReadLine(first_line)) {
            m_records.SetDelimiter(SniffDelimiter(first_line));
        }
        m_records.Rewind();
        std::vector<SImportField> header;
        if (m_records.ReadRecord(header)) {
            if (m_records.GetOpenQuoteLine() != 0) {
                CString text = LineText(m_records.GetOpenQuoteLine());
                text += u"a quote opened on this line is not closed by the end of the file. Nothing was imported.";
                ShowError(parentWidget(), text);
                return false;
            }
            m_mappings = MapHeaderFields(header, m_columns);
        }
        if (m_mappings.empty()) {
            m_records.Rewind();
            m_mappings = MapAllColumns(m_columns);
        }
    } catch (const SFileException& failure) {
        ShowError(parentWidget(), ReadErrorText(path, failure));
        return false;
    }
    m_prefix = BuildImportPrefix(*dialect, m_table_name, m_columns, m_mappings);

    CString label = path;
    label += u" -> ";
    label += m_table_name;
    m_file_label->setText(ToQString(label));
    // From now on the connection's completions come here.
    m_previous_owner = m_connection.GetOwnerWindow();
    m_connection.SetOwnerWindow(GetHwnd());
    m_owner_taken = true;
    m_start_time = std::chrono::steady_clock::now();
    return true;
}

int CImportDataDlg::Run(const CString& path) {
    if (!Prepare(path)) {
        return -1;
    }
    return exec();
}

void CImportDataDlg::OnStart() {
    if (!m_owner_taken || !m_statement.IsEmpty() || !m_in_flight.empty() || m_completed) {
        return;
    }
    if (!ReadSeparators()) {
        return;
    }
    m_script_to_editor = m_script_check->isChecked() && m_editor != nullptr;
    m_start_button->setEnabled(false);
    m_script_check->setEnabled(false);
    m_decimal_combo->setEnabled(false);
    m_group_combo->setEnabled(false);
    m_start_time = std::chrono::steady_clock::now();
    ShowProgress();
    if (!m_script_to_editor) {
        m_wait_watch.start();
    }
    GoOn();
}

void CImportDataDlg::ShowCompleted() {
    CString text;
    text.Format(u" Import completed. Processed %d rows", m_processed);
    m_status->setText(ToQString(text));
    m_cancel_button->setText(LangQ(u"Close"));
}

// Cancel while rows are on their way: those queued behind the running one
// never start. The running one is left to end as the server ends it, not
// cancelled: a client's answer to a cancelled statement does not tell
// whether the server had stored its row, and the user is told which rows
// are in. The dialog closes when it ends, or, should the server not
// answer, once the grace is over or Cancel is pressed again.
void CImportDataDlg::reject() {
    if (m_cancelled) {
        GiveUpRunning();
        return;
    }
    m_stop = true;
    if (m_in_flight.empty() && m_statement.IsEmpty()) {
        Finish(QDialog::Rejected);
        return;
    }
    if (m_script_to_editor) {
        return; // the row in the editor ends at its posted completion
    }
    const int withdrawn = m_connection.WithdrawQueued();
    for (int count = 0; count < withdrawn && m_in_flight.size() > 1; ++count) {
        m_in_flight.pop_back();
    }
    m_cancelled = true;
    CString text;
    text.Format(u" Processed %d rows. ", m_processed);
    text += LangText(u"ServerWaitStopping");
    m_status->setText(ToQString(text));
    m_stop_grace.start();
}

void CImportDataDlg::OnWaitWatch() {
    if (m_in_flight.empty()) {
        m_wait_watch.stop();
        return;
    }
    if (m_processed != m_watched_processed) {
        // Rows go on: the progress shows again where a wait showed.
        if (m_watched_processed >= 0 && m_wait_shown) {
            m_wait_shown = false;
            ShowProgress();
        }
        m_watched_processed = m_processed;
        return;
    }
    if (m_cancelled || m_wait_shown) {
        return;
    }
    CString text;
    text.Format(u" Processed %d rows. ", m_processed);
    text += LangText(u"ServerWaiting");
    m_status->setText(ToQString(text));
    m_wait_shown = true;
}

void CImportDataDlg::GiveUpRunning() {
    if (!m_cancelled || m_in_flight.empty()) {
        return;
    }
    // The rows the worker went on from are stored: their outcomes wait.
    while (m_in_flight.size() > 1 && m_connection.TakeStatementOutcome(m_outcome)) {
        m_in_flight.pop_front();
        ++m_processed;
    }
    m_in_flight.clear();
    m_to_send.clear();
    m_given_up = true;
    Finish(QDialog::Rejected);
}

void CImportDataDlg::TellWhatWasStored() {
    CString text;
    text.Format(u"The import was cancelled: %d rows were stored.", m_processed);
    if (m_given_up) {
        text += u" The server has not answered for the row sent after them: it is stored if the server still runs "
                u"it, and the connection stays busy until the server answers.";
    }
    text += u" The rest of the file was not imported.";
    TwMessageBox(parentWidget(), text, CString(), MB_OK | (m_given_up ? MB_ICONWARNING : MB_ICONINFORMATION));
}

void CImportDataDlg::Finish(int result) {
    m_wait_watch.stop();
    m_stop_grace.stop();
    if (m_owner_taken && m_connection.GetOwnerWindow() == GetHwnd()) {
        m_connection.SetOwnerWindow(m_previous_owner);
    }
    m_owner_taken = false;
    done(result);
    if (m_cancelled) {
        TellWhatWasStored();
    }
}

bool CImportDataDlg::ReportBadRow() {
    const EBadRow bad_row = m_bad_row;
    m_bad_row = EBadRow::None;
    CString text = LineText(m_bad_line);
    switch (bad_row) {
    case EBadRow::Date:
        text += LangText(u"UnableConvertToDate");
        text += u": ";
        text += m_bad_field;
        break;
    case EBadRow::OpenQuote: {
        CString rest;
        rest.Format(u"a quote opened on this line is not closed by the end of the file (line %d). The rows from "
                    u"line %d on were not imported.",
                    m_records.GetLineCount(), m_bad_record_line);
        text += rest;
        break;
    }
    case EBadRow::Number: {
        text += m_number_format.NotANumberText(m_bad_field);
        text += u"\r\n\r\nDo you want to continue?";
        if (TwMessageBox(this, text, CString(), MB_YESNO | MB_ICONERROR) == IDYES) {
            return true;
        }
        m_stop = true;
        return false;
    }
    case EBadRow::None:
        return true;
    }
    ShowError(this, text);
    m_stop = true;
    return false;
}

// The statements come from what a failure left to send again, then from the
// file. A record that cannot be read waits as the bad row: when
// `defer_error` is set (reading ahead while earlier rows are still on their
// way) until they are done, so that the user hears of it in the order of the
// file and the rows before it are all in.
CImportDataDlg::ENext CImportDataDlg::NextStatement(CString& out, bool defer_error) {
    for (;;) {
        if (!m_to_send.empty()) {
            out = std::move(m_to_send.front());
            m_to_send.pop_front();
            return ENext::Statement;
        }
        if (m_bad_row != EBadRow::None) {
            if (defer_error || !ReportBadRow()) {
                return ENext::Error;
            }
            continue;
        }
        try {
            do {
                if (!m_records.ReadRecord(m_record)) {
                    return ENext::End;
                }
            } while (IsBlankRecord(m_record));
        } catch (const SFileException& failure) {
            ShowError(this, ReadErrorText(m_path, failure));
            m_stop = true;
            return ENext::Error;
        }
        m_bad_line = m_records.GetRecordLine();
        m_bad_record_line = m_bad_line;
        if (m_records.GetOpenQuoteLine() != 0) {
            m_bad_line = m_records.GetOpenQuoteLine();
            m_bad_row = EBadRow::OpenQuote;
            continue;
        }
        switch (BuildImportStatement(out, m_prefix, m_record, m_mappings, m_columns, m_number_format,
                                     *m_connection.GetDialect(), m_bad_field)) {
        case EImportValue::Written:
            return ENext::Statement;
        case EImportValue::BadDate:
            m_bad_row = EBadRow::Date;
            break;
        case EImportValue::BadNumber:
            m_bad_row = EBadRow::Number;
            break;
        }
    }
}

bool CImportDataDlg::ImportNextRow() {
    m_statement.Empty();
    CString statement;
    switch (NextStatement(statement, /*defer_error=*/false)) {
    case ENext::End:
        m_completed = true;
        return false;
    case ENext::Error:
        return false;
    case ENext::Statement:
        break;
    }
    if (m_script_to_editor) {
        m_statement = statement;
        statement += u"\n";
        InsertScriptOnOwnLines(*m_editor, statement, INS_CARET_AFTER | INS_EXPAND_TABS);
        PostMessage(GetHwnd(), WM_DB_REQUEST_DONE, 0, 0);
        return true;
    }
    try {
        m_connection.ExecuteScripted(statement.GetString());
    } catch (const CAsyncDBException&) {
        ShowError(this, m_connection.GetResultText());
        m_stop = true;
        return false;
    }
    m_in_flight.push_back(std::move(statement));
    QueueAhead();
    return true;
}

// The worker runs one statement at a time; queueing the next ones behind it
// saves a hand-over to this window and back for each row. A statement the
// worker no longer takes (it has just ended its request) waits to go first
// with the next request.
void CImportDataDlg::QueueAhead() {
    while (static_cast<int>(m_in_flight.size()) < kQueueDepth && !m_stop) {
        CString statement;
        if (NextStatement(statement, /*defer_error=*/true) != ENext::Statement) {
            return;
        }
        if (!m_connection.QueueScripted(statement.GetString())) {
            m_to_send.push_front(std::move(statement));
            return;
        }
        m_in_flight.push_back(std::move(statement));
    }
}

// The outcomes are those of the oldest statements in flight, in order, and
// the worker keeps one only when it went on to the next: the running
// statement stays in flight. Every row counted is replaced by a new one
// queued behind the others while the worker runs.
bool CImportDataDlg::TakeOutcomes() {
    bool counted = false;
    while (m_in_flight.size() > 1 && m_connection.TakeStatementOutcome(m_outcome)) {
        m_in_flight.pop_front();
        CountRow();
        counted = true;
    }
    if (counted) {
        QueueAhead();
    }
    return counted;
}

void CImportDataDlg::CountRow() {
    ++m_processed;
    if (m_processed % kProgressRows == 0) {
        ShowProgress();
    }
}

LRESULT CImportDataDlg::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (message == WM_DB_REQUEST_DONE) {
        OnRequestDone();
    }
    return 0;
}

// A completion starts a slice in which the dialog keeps the worker's queue
// full itself: it sleeps until a bunch of rows has ended (a quarter of the
// queue) or the request completed, counts those rows and queues as many new
// ones, and takes a completion straight from the worker, without the event
// loop's round trip for its message, handing the next request over at
// once. When the slice is over, or the worker is slower than the watch, the
// event loop runs; the rows queued stay with the worker, which goes on with
// them meanwhile, and its next completion starts the next slice.
void CImportDataDlg::OnRequestDone() {
    if (m_script_to_editor) {
        if (m_statement.IsEmpty()) {
            return;
        }
        m_statement.Empty();
        CountRow();
        GoOn();
        return;
    }
    if (m_in_flight.empty()) {
        return; // not ours: the probe, or a request from before
    }
    const auto slice_end = std::chrono::steady_clock::now() + kDirectCompletionSlice;
    if (!CompleteRequest()) {
        return;
    }
    while (std::chrono::steady_clock::now() < slice_end) {
        const int queued = static_cast<int>(m_in_flight.size()) - 1;
        const int wanted = std::clamp(queued, 1, kQueueDepth / 4);
        if (m_connection.TakeCompletionBriefly(kCompletionWatchMicroseconds, wanted)) {
            if (!CompleteRequest()) {
                return;
            }
        } else if (!TakeOutcomes()) {
            return;
        }
    }
    TakeOutcomes();
}

// The request ended. The rows the worker went on from have left their
// outcomes; the oldest statement left in flight is the one that ended, and
// those behind it the worker never began: it stops at a failure, and a
// statement queued as it ended is not taken. Those are taken back and go
// first with the next request. False when the import is over.
bool CImportDataDlg::CompleteRequest() {
    while (m_in_flight.size() > 1 && m_connection.TakeStatementOutcome(m_outcome)) {
        m_in_flight.pop_front();
        CountRow();
    }
    const CString ended = std::move(m_in_flight.front());
    m_in_flight.pop_front();
    if (!m_in_flight.empty()) {
        m_connection.WithdrawQueued();
        while (!m_in_flight.empty()) {
            if (!m_stop) {
                m_to_send.push_front(std::move(m_in_flight.back()));
            }
            m_in_flight.pop_back();
        }
    }
    if (m_connection.GetResult()) {
        CountRow();
    } else if (!m_stop) {
        CString text = m_connection.GetResultText();
        text += u"\r\n\r\n";
        text += ended;
        text += u"\r\n\r\nDo you want to continue?";
        if (TwMessageBox(this, text, CString(), MB_YESNO | MB_ICONERROR) != IDYES) {
            m_stop = true;
        }
    }
    return GoOn();
}

// After a row ended: the next one, or the end. False when the import is
// over (finished, or completed and waiting for Close).
bool CImportDataDlg::GoOn() {
    if (!m_stop && ImportNextRow()) {
        return true;
    }
    if (m_stop) {
        Finish(QDialog::Rejected);
        return false;
    }
    ShowCompleted();
    return false;
}

void CImportDataDlg::ShowProgress() {
    CString text;
    text.Format(u" Processed %d rows. Time %s", m_processed,
                ElapsedText(std::chrono::steady_clock::now() - m_start_time).GetString());
    m_status->setText(ToQString(text));
}

CString CImportDataDlg::GetStatusText() const {
    return FromQString(m_status->text());
}

CString CImportDataDlg::GetFileLabel() const {
    return FromQString(m_file_label->text());
}
