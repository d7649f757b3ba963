#include "editor/gui/edit_obj_view.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QInputDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "dialects/sql_formatter.h"
#include "dialects/sql_scriptor.h"
#include "editor/edit_transforms.h"
#include "editor/script_file.h"
#include "editor/statement_at_caret.h"
#include "foundation/file.h"
#include "foundation/fixed_string.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/gui/font_cache.h"
#include "foundation/lang_text.h"
#include "foundation/program_path.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_message_target.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

// A file this large loads under a progress window with Cancel; a smaller one
// is read before the user would notice the wait.
constexpr qint64 kLoadProgressFileBytes = 8 * 1024 * 1024;
constexpr std::int64_t kBytesPerMegabyte = 1024 * 1024;
// How often a large load lets the window paint and answer.
constexpr qint64 kLoadEventsEveryMs = 25;
constexpr int kLoadProgressSteps = 1000;
// The steps the read takes of them; parsing the lines' states takes the rest.
constexpr int kLoadReadSteps = 800;
// A large load's parse looks at the clock every this many lines.
constexpr int kLoadParseLines = 4096;

// Reads the file into `fresh` (a buffer no view shows) on a thread of its
// own while a modal progress window with Cancel runs the window's events,
// then parses the lines' states with `handler` (the view's) in pieces between which the
// events run: the colouring is the view's and lives on the window thread.
// False when the read failed or was stopped; `stopped` tells which.
bool ReadOffThread(const QPointer<CEditObjView>& view, const CString& path, ISyntaxHandler* handler, CTextBuffer& fresh,
                   CString& notice, bool& stopped, bool& too_large) {
    std::atomic<std::int64_t> bytes_read{0};
    std::atomic<std::int64_t> file_size{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    bool loaded = false;
    int parsed = 0;
    // The window it belongs to may go during the read (the program closed).
    const QPointer<QProgressDialog> progress_window =
        new QProgressDialog(QStringLiteral("Loading %1").arg(ToQString(path)), QStringLiteral("Cancel"), 0,
                            kLoadProgressSteps, view->window());
    progress_window->setWindowTitle(QStringLiteral("Tarvon"));
    progress_window->setWindowModality(Qt::ApplicationModal);
    progress_window->setMinimumDuration(0);
    progress_window->setAutoReset(false);
    progress_window->setAutoClose(false);
    progress_window->setValue(0);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kLoadEventsEveryMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // A view that went takes its colouring with it.
        if (progress_window.isNull() || progress_window->wasCanceled() || view.isNull()) {
            stop.store(true);
        }
        if (!done.load()) {
            const std::int64_t size = file_size.load(std::memory_order_relaxed);
            const std::int64_t read = bytes_read.load(std::memory_order_relaxed);
            const std::int64_t step = size > 0 ? read * kLoadReadSteps / size : 0;
            if (!progress_window.isNull()) {
                progress_window->setValue(static_cast<int>(std::min<std::int64_t>(step, kLoadReadSteps)));
            }
            return;
        }
        const int total = fresh.GetLineCount();
        if (stop.load() || !loaded || parsed >= total) {
            loop.quit();
            return;
        }
        fresh.SetSyntaxHandler(handler);
        poll.setInterval(0);
        QElapsedTimer slice;
        slice.start();
        while (parsed < total && slice.elapsed() < kLoadEventsEveryMs) {
            parsed = fresh.ParseLines(parsed, kLoadParseLines);
        }
        const std::int64_t step = kLoadReadSteps + static_cast<std::int64_t>(parsed) *
                                                       (kLoadProgressSteps - kLoadReadSteps) / std::max(total, 1);
        progress_window->setValue(static_cast<int>(step));
    });
    // The reader touches nothing but `fresh`, the file and these atomics.
    std::thread reader([&] {
        loaded = fresh.LoadFromFile(
            path.GetString(), &notice,
            [&](std::int64_t read, std::int64_t size) {
                bytes_read.store(read, std::memory_order_relaxed);
                file_size.store(size, std::memory_order_relaxed);
                return !stop.load();
            },
            kScriptFileByteLimit, &too_large);
        done.store(true);
    });
    poll.start();
    loop.exec();
    reader.join();
    fresh.SetSyntaxHandler(nullptr);
    stopped = stop.load() || progress_window.isNull() || progress_window->wasCanceled();
    delete progress_window.data();
    return loaded && !stopped;
}

// KFixedString::AppendSpecial items: the user name, and the local date and
// time without seconds.
constexpr int kSpecialUserName = 9;
constexpr int kSpecialLocalDateTime = 10;

// Save As: the suffix a name without one gets, and the filter when the
// view has no host to give the application's.
constexpr char16_t kScriptSuffix[] = u"sql";
constexpr char16_t kDefaultScriptFilter[] = u"Script (*.sql)|*.sql|All Files (*.*)|*.*||";

// Mark All keeps words of at most this length.
constexpr int kMaxMarkWordLength = 255;

// Theme rows of the error-marked line.
constexpr int kThemeRowErrorBackground = 6;
constexpr int kThemeRowErrorText = 7;

// Object type bits of procedures and functions: their definitions are also
// found on lines naming FUNCTION or PROCEDURE.
constexpr DWORD kRoutineTypes = 0xC00;

bool LineHoldsNoCase(const CString& line, const char16_t* word) {
    CString upper = line;
    upper.MakeUpper();
    return upper.Find(word) >= 0;
}

int ReadTabSize() {
    return ParseEditorTabSize(ReadSetting(kEditorTabSize));
}

// A switch counts as on when the stored value is above 0.
bool ReadEditorSwitch(const SIntSetting& setting) {
    return ReadSetting(setting) > 0;
}

CString FileNameOf(const CString& path) {
    int cut = -1;
    for (int index = 0; index < path.GetLength(); ++index) {
        if (path[index] == u'/' || path[index] == u'\\') {
            cut = index;
        }
    }
    return path.Mid(cut + 1);
}

} // namespace

int ParseEditorTabSize(const CString& text) {
    int size = 0;
    for (int index = 0; index < text.GetLength(); ++index) {
        const char16_t ch = text[index];
        if (ch == u' ' && size == 0) {
            continue;
        }
        if (ch < u'0' || ch > u'9') {
            break;
        }
        size = std::min(size * 10 + (ch - u'0'), 1000);
    }
    return size > 0 ? size : kDefaultEditorTabSize;
}

CEditObjView::CEditObjView(QWidget* parent) : CTextEditView(parent) {
    m_colorizer.SetBuffer(&m_text_buffer);
    m_colorizer.SetFallbackColors([this](int kind) { return CTextView::GetColor(kind); });
    m_colorizer.SetStatementHighlighter([this](STextPos caret) { HighlightStatementAtCaret(caret); });
    m_text_buffer.SetSyntaxHandler(this);
    m_text_buffer.InitNew();
    m_statement_map.Attach(&m_text_buffer);
    m_text_buffer.SetLineEnding(ReadSetting(kEditorLineEndStyle));
}

CEditObjView::~CEditObjView() {
    m_statement_map.Attach(nullptr);
    DetachBuffer();
    m_text_buffer.Clear();
}

CEditObjView::SSharedFind& CEditObjView::SharedFind() {
    static SSharedFind shared;
    return shared;
}

// ---- Connection ---------------------------------------------------------------------------

void CEditObjView::SetConnection(KConnectionHandler* connection, DialectSource dialect_of) {
    m_connection = connection;
    m_dialect_of = std::move(dialect_of);
}

CSQLScriptor* CEditObjView::GetDialect() const {
    return m_dialect_of ? m_dialect_of() : nullptr;
}

// ---- Settings -----------------------------------------------------------------------------

LRESULT CEditObjView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTINGS_CHANGED) {
        OnSettingsChanged(wParam);
        return 0;
    }
    return CTextEditView::OnMessage(message, wParam, lParam);
}

void CEditObjView::OnSettingsChanged(WPARAM reason) {
    m_colorizer.SetProductionMode(m_is_production && m_is_production());
    if (reason == kSettingsColorsOnly) {
        viewport()->update();
        return;
    }
    m_completion_options = ReadSetting(kEditorCompletionOptions);
    if (const SFontEntry* font = ReadFontSettingEntry(kEditorFont)) {
        SetFont(font->font);
    }
    if (const SFontEntry* font = ReadFontSettingEntry(kEditorPrinterFont)) {
        SetPrinterFont(font->font);
    }
    m_text_buffer.SetTabSize(ReadTabSize());
    m_text_buffer.SetKeepTabs(ReadSetting(kEditorKeepTabs) > 0);

    SetSelectionMargin(ReadSetting(kEditorSelectionMargin) > 0);
    SetVirtualSpaces(ReadEditorSwitch(kEditorVirtualSpaces));
    SetIBeamCaret(ReadEditorSwitch(kEditorIBeamCursor));
    SetViewFlag(VF_LINE_NUMBERS, ReadEditorSwitch(kEditorLineNumbers));
    SetAutoIndent(ReadEditorSwitch(kEditorAutoIndent));
    SetForceProportional(ReadEditorSwitch(kEditorForcePropFont));
    SetViewFlag(VF_CAPITALIZE_KEYWORDS, ReadEditorSwitch(kEditorCapitalizeKeywords));
    SetViewFlag(VF_CAPITALIZE_PROCEDURES, ReadEditorSwitch(kEditorCapitalizeProcedures));

    const bool intellisense = ReadEditorSwitch(kEditorEnableIntelliSense);
    m_editor_options = ReadSetting(kEditorOptions);
    SetViewFlag(VF_OUTLINING, (m_editor_options & kOptionOutlineMargin) != 0);

    // Without IntelliSense every switch stays off, and without
    // auto-completion its three kinds stay off, whatever is stored.
    std::fill(std::begin(m_intelli_switches), std::end(m_intelli_switches), false);
    if (intellisense) {
        auto set = [this](EIntelliSwitch which, bool on) { m_intelli_switches[static_cast<int>(which)] = on; };
        set(EIntelliSwitch::Enabled, true);
        set(EIntelliSwitch::SystemTables, ReadEditorSwitch(kEditorIntelliSenseSysTables));
        set(EIntelliSwitch::SystemProcedures, ReadEditorSwitch(kEditorIntelliSenseSysProcs));
        set(EIntelliSwitch::Schemas, ReadEditorSwitch(kEditorIntelliSenseSchemas));
        const bool auto_complete = ReadEditorSwitch(kEditorIntelliSenseAutoComplete);
        set(EIntelliSwitch::AutoComplete, auto_complete);
        if (auto_complete) {
            set(EIntelliSwitch::AutoCompleteKeywords, ReadEditorSwitch(kEditorAutoCompleteKeyword));
            set(EIntelliSwitch::AutoCompleteUser, ReadEditorSwitch(kEditorAutoCompleteUser));
            set(EIntelliSwitch::AutoCompleteSystem, ReadEditorSwitch(kEditorAutoCompleteSystem));
        }
    }
    // A match shown under options now switched off goes; the next caret
    // move matches again.
    m_colorizer.ClearRange();
    viewport()->update();
}

DWORD CEditObjView::GetFormatterFlags() const {
    return m_host != nullptr ? m_host->GetFormatterFlags() : ReadFormatterOptions();
}

// ---- ISyntaxHandler -----------------------------------------------------------------------

DWORD CEditObjView::ParseLine(DWORD cookie, const char16_t* text, int line, int length, std::vector<SColorRun>* runs,
                              int first_column, int last_column) {
    // The connection makes its dialect when it starts: read it at each use.
    m_colorizer.SetDialect(GetDialect());
    return m_colorizer.ParseLine(cookie, text, line, length, runs, first_column, last_column);
}

bool CEditObjView::IsCapitalizedWord(const char16_t* word, DWORD view_flags) {
    m_colorizer.SetDialect(GetDialect());
    return m_colorizer.IsCapitalizedWord(word, view_flags);
}

bool CEditObjView::GetMatchRange(STextPos& start, STextPos& end) {
    return m_colorizer.GetMatchRange(start, end);
}

bool CEditObjView::IsCaretInCommentOrString() {
    return m_colorizer.IsCaretInCommentOrString(m_caret);
}

CString CEditObjView::GetLineComment() {
    CSQLScriptor* dialect = GetDialect();
    if (dialect && (dialect->GetCommentStyles() & COMMENT_DASHES_BLANK)) {
        return CString(u"-- ");
    }
    return CString(u"--");
}

// ---- CTextView ------------------------------------------------------------------------------

void CEditObjView::GetPrintHeader(int page, CString& out) {
    (void)page;
    out = m_text_buffer.GetTitle();
}

COLORREF CEditObjView::GetColor(int kind) {
    return m_colorizer.GetColor(kind);
}

bool CEditObjView::GetLineColors(int line, COLORREF& background, COLORREF& text) {
    if (!(GetLineFlags(line) & LF_ERROR)) {
        return CTextEditView::GetLineColors(line, background, text);
    }
    background = ThemeColorByIndex(kThemeRowErrorBackground);
    text = ThemeColorByIndex(kThemeRowErrorText);
    return true;
}

void CEditObjView::OnCaretMoved() {
    CTextEditView::OnCaretMoved();
    m_colorizer.SetDialect(GetDialect());
    if (m_colorizer.UpdateMatch(m_caret, static_cast<DWORD>(m_editor_options))) {
        viewport()->update();
    }
}

void CEditObjView::HighlightStatementAtCaret(STextPos caret) {
    static const char16_t* const kStatementWords[] = {u"SELECT", u"UPDATE",  u"INSERT", u"CREATE",
                                                      u"WITH",   u"DECLARE", u"ALTER"};
    CSQLScriptor* dialect = GetDialect();
    if (!dialect) {
        return;
    }
    CString word;
    m_text_buffer.GetWordAt(caret.y, caret.x, word);
    const bool starts_statement =
        std::any_of(std::begin(kStatementWords), std::end(kStatementWords),
                    [&word](const char16_t* keyword) { return word.CompareNoCase(keyword) == 0; });
    if (!starts_statement) {
        return;
    }
    const SStatementRange range = m_statement_map.Find(*dialect, caret.y, m_text_buffer.ColumnToChar(caret.y, caret.x));
    if (!range.found) {
        return;
    }
    SMatchRange marked;
    marked.start_column = 0;
    marked.start_line = range.first_line;
    marked.end_column = 0;
    marked.end_line = range.end_line;
    m_colorizer.SetRange(marked);
}

void CEditObjView::focusInEvent(QFocusEvent* event) {
    m_colorizer.SetFocused(true);
    CTextEditView::focusInEvent(event);
}

void CEditObjView::focusOutEvent(QFocusEvent* event) {
    m_colorizer.SetFocused(false);
    CTextEditView::focusOutEvent(event);
}

void CEditObjView::OnModifiedChanged(bool modified) {
    // The tab bar above marks the tab; a parent that takes no messages
    // (a test, a dialog) is not told.
    auto* target = dynamic_cast<KQtMessageTarget*>(parentWidget());
    if (target) {
        target->OnMessage(WM_SCRIPT_MODIFIED, reinterpret_cast<WPARAM>(this), modified ? 1 : 0);
    }
}

void CEditObjView::OnFindRequest(int kind, void* data) {
    auto* request = static_cast<SFindRequest*>(data);
    SSharedFind& shared = SharedFind();
    switch (kind) {
    case 0:
        if (!request->text.IsEmpty()) {
            shared.text = request->text;
        }
        break;
    case 1:
        request->flags = shared.flags;
        request->text = shared.text;
        return;
    case 2:
        if (!request->text.IsEmpty()) {
            shared.replace_text = request->text;
        }
        shared.replace_flags = request->flags;
        break;
    default:
        return;
    }
    if (shared.open_dialog) {
        shared.open_dialog(kind);
    }
}

bool CEditObjView::OnCommand(int command) {
    switch (command) {
    case ID_SELECT_SQL_BLOCK:
        SelectStatementAtCaret();
        return true;
    case ID_COPY_AS_CPP:
        CopyAsLanguage(kCopyCpp);
        return true;
    case ID_COPY_AS_CSHARP:
        CopyAsLanguage(kCopyCSharp);
        return true;
    case ID_COPY_AS_JAVA:
        CopyAsLanguage(kCopyJava);
        return true;
    case ID_FORMAT_SQL: {
        CSQLScriptor* dialect = GetDialect();
        if (!dialect || !HasSelection()) {
            return true;
        }
        CString text;
        GetSelectedText(text, u"\n");
        KSqlFormatter formatter;
        formatter.SetOptions(GetFormatterFlags());
        if (formatter.Format(*dialect, text.GetString())) {
            InsertSearchText(formatter.GetOutput());
        }
        return true;
    }
    case ID_VIEW_WHITESPACES:
        SetViewWhitespace(!IsViewWhitespace());
        return true;
    case ID_GO_TO_LINE:
        OnGoToLine();
        return true;
    case ID_MARK_ALL:
        OnMarkAll();
        return true;
    case ID_INSERT_CURRENT_DATE:
    case ID_INSERT_USER_NAME: {
        KFixedString256 text;
        text.AppendSpecial(command == ID_INSERT_CURRENT_DATE ? kSpecialLocalDateTime : kSpecialUserName);
        InsertText(CString(text.GetText()), INS_CARET_AFTER);
        return true;
    }
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT: {
        QFont font = GetViewFont(0);
        const int step = command == ID_ZOOM_IN ? 1 : -1;
        // The editor font comes from the settings in pixels; its point size
        // is then unset (-1), and a font set by the user may be in points.
        if (font.pointSizeF() > 0) {
            if (font.pointSizeF() + step >= 1) {
                font.setPointSizeF(font.pointSizeF() + step);
                SetFont(font);
            }
        } else if (font.pixelSize() + step >= 1) {
            font.setPixelSize(font.pixelSize() + step);
            SetFont(font);
        }
        return true;
    }
    default:
        return CTextEditView::OnCommand(command);
    }
}

bool CEditObjView::OnUpdateCommand(int command, bool& enabled, bool& checked) {
    checked = false;
    switch (command) {
    case ID_SELECT_SQL_BLOCK:
        enabled = GetDialect() != nullptr;
        return true;
    case ID_FORMAT_SQL:
        enabled = HasSelection();
        return true;
    case ID_COPY_AS_CPP:
    case ID_COPY_AS_CSHARP:
    case ID_COPY_AS_JAVA:
        enabled = HasSelection();
        return true;
    case ID_VIEW_WHITESPACES:
        enabled = true;
        checked = IsViewWhitespace();
        return true;
    case ID_EDIT_FIND:
    case ID_EDIT_REPLACE:
        // Both only open the find dialog, which the program may not have.
        enabled = SharedFind().open_dialog != nullptr && (command == ID_EDIT_FIND || IsEditable());
        return true;
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
    case ID_GO_TO_LINE:
    case ID_MARK_ALL:
    case ID_INSERT_CURRENT_DATE:
    case ID_INSERT_USER_NAME:
        enabled = true;
        return true;
    default:
        return CTextEditView::OnUpdateCommand(command, enabled, checked);
    }
}

void CEditObjView::OnGoToLine() {
    const SMatchRange& range = m_colorizer.GetRange();
    if (range.start_line >= 0 && range.end_line >= 0) {
        CollapseSelection({range.end_column, range.end_line});
        return;
    }
    const int count = m_text_buffer.GetLineCount();
    if (count == 0) {
        return;
    }
    const QString prompt = QStringLiteral(" Go To Line (1 - %1)").arg(count);
    bool accepted = false;
    const int line =
        QInputDialog::getInt(this, QStringLiteral("Tarvon"), prompt, m_caret.y + 1, 1, count, 1, &accepted);
    if (accepted) {
        GoToLine(line - 1, /*select=*/false);
    }
}

void CEditObjView::OnMarkAll() {
    CString word;
    if (HasSelection() && m_sel_start.y == m_sel_end.y) {
        GetSelectedText(word);
    } else {
        word = GetWordAtCaret(/*prefer_selection=*/false);
    }
    if (word.GetLength() > kMaxMarkWordLength) {
        word = word.Left(kMaxMarkWordLength);
    }
    if (word.IsEmpty()) {
        return;
    }
    m_colorizer.MarkAll(word);
    viewport()->update();
}

CString CEditObjView::GetEncodingPaneText() const {
    if (m_text_buffer.GetEncoding() == kScriptEncodingCharset) {
        return CString(Utf8ToUtf16(m_text_buffer.GetCharset()));
    }
    return CString(EncodingName(m_text_buffer.GetEncoding()));
}

bool CEditObjView::GetPaneText(int pane, CString& text) {
    if (pane == ID_INDICATOR_ENCODING) {
        text = GetEncodingPaneText();
        return true;
    }
    return CTextEditView::GetPaneText(pane, text);
}

void CEditObjView::contextMenuEvent(QContextMenuEvent* event) {
    QPoint point = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // At the caret: one line below it, or the view's corner when that
        // point lies outside.
        QPoint local = TextPosToClient(m_caret, /*for_caret=*/false);
        local.ry() += GetLineHeight();
        if (!viewport()->rect().contains(local)) {
            local = QPoint(0, 0);
        }
        point = viewport()->mapToGlobal(local);
    }
    KGuiEvent menu_event;
    menu_event.sender = this;
    menu_event.event = kGuiEventContextMenu;
    menu_event.item = point.x();
    menu_event.sub_item = point.y();
    m_events.Fire(menu_event);
    event->accept();
}

// ---- Text to execute ------------------------------------------------------------------------

int CEditObjView::GetTextToExecute(CString& out, const char16_t* separator) {
    if (IsColumnMode() && HasSelection()) {
        return GetSelectionOrAll(out, /*selection_only=*/false, separator);
    }
    // The lines' own breaks: a literal or body that spans lines runs as the
    // file holds it.
    const int last = m_text_buffer.GetLineCount() - 1;
    if (last < 0) {
        out.Empty();
        return 0;
    }
    if (!HasSelection()) {
        m_text_buffer.GetTextAsWritten(0, 0, last, m_text_buffer.GetLineLength(last), out, separator);
        return 0;
    }
    STextPos start = m_sel_start;
    STextPos end = m_sel_end;
    if (end.y < start.y || (end.y == start.y && end.x < start.x)) {
        std::swap(start, end);
    }
    m_text_buffer.GetTextAsWritten(start.y, m_text_buffer.ColumnToChar(start.y, start.x), end.y,
                                   m_text_buffer.ColumnToChar(end.y, end.x), out, separator);
    return m_sel_start.y;
}

const CString& CEditObjView::GetStatementAtCaret(int& first_line) {
    m_execute_text.Empty();
    first_line = -1;
    CSQLScriptor* dialect = GetDialect();
    if (!dialect || m_text_buffer.GetLineCount() == 0) {
        return m_execute_text;
    }
    const int char_index = m_text_buffer.ColumnToChar(m_caret.y, m_caret.x);
    SStatementRange range = FindStatementAt(*dialect, m_text_buffer, m_caret.y, char_index, u"\n");
    if (!range.found) {
        return m_execute_text;
    }
    first_line = range.first_line;
    // The lines' own breaks, as F5 sends them: a literal that spans lines
    // runs as the file holds it.
    m_text_buffer.GetTextAsWritten(range.first_line, range.first_char, range.end_line, range.end_char, m_execute_text,
                                   LineEndText(m_text_buffer.GetLineEnding()));
    return m_execute_text;
}

const CString& CEditObjView::GetBlockAtCaret(int& first_line) {
    m_execute_text.Empty();
    const int count = m_text_buffer.GetLineCount();
    if (count == 0) {
        first_line = 0;
        return m_execute_text;
    }
    const SLineBlock block = FindBlockAtLine(m_text_buffer, m_caret.y);
    const int first = std::min(block.first, count - 1);
    const int last = std::min(block.blank_after, count - 1);
    m_text_buffer.GetText(first, 0, last, m_text_buffer.GetLineLength(last), m_execute_text, u"\n");
    first_line = first;
    return m_execute_text;
}

bool CEditObjView::CanExecuteText() const {
    if (m_editor_options & kOptionDisableWholeScriptExecute) {
        return HasSelection();
    }
    return true;
}

void CEditObjView::SelectStatementAtCaret() {
    CSQLScriptor* dialect = GetDialect();
    if (!dialect || m_text_buffer.GetLineCount() == 0) {
        return;
    }
    const int char_index = m_text_buffer.ColumnToChar(m_caret.y, m_caret.x);
    const SStatementRange range = FindStatementAt(*dialect, m_text_buffer, m_caret.y, char_index);
    if (!range.found) {
        return;
    }
    const STextPos start{m_text_buffer.CharToColumn(range.first_line, range.first_char), range.first_line};
    const STextPos end{m_text_buffer.CharToColumn(range.end_line, range.end_char), range.end_line};
    SetSelectionRange(start, end, /*caret_at_start=*/false);
}

void CEditObjView::CopyAsLanguage(int kind) {
    if (!HasSelection()) {
        return;
    }
    CString text;
    GetSelectedText(text, u"\r\n");
    CString formatted = FormatAsSourceLiteral(text.View(), kind);
    formatted.Replace(u"\r\n", kClipboardLineBreak);
    PutToClipboard(formatted);
}

// ---- Files ------------------------------------------------------------------------------------

// A large file is read on a thread of its own into a fresh buffer, under a
// modal progress window: the program paints and answers Cancel, and nothing
// else can reach the view meanwhile. The read text is then taken over in one
// swap of the line index and text blocks, so the window thread never walks
// the text; a cancelled or failed read leaves this buffer as it was.
bool CEditObjView::LoadScript(const CString& path, bool* cancelled, bool quiet) {
    if (cancelled != nullptr) {
        *cancelled = false;
    }
    if (path.IsEmpty()) {
        return false;
    }
    CString notice;
    bool stopped = false;
    bool loaded = false;
    bool too_large = false;
    const QPointer<CEditObjView> alive(this);
    // The window thread reads no more than a small file's bytes, whatever
    // size the file's status gives: a file that turns out larger (a link to
    // a file of /proc, which reads as empty) goes on under the progress
    // window, which takes Cancel.
    bool small = QFileInfo(ToQString(path)).size() < kLoadProgressFileBytes;
    if (small) {
        loaded = m_text_buffer.LoadFromFile(path.GetString(), &notice, nullptr, kLoadProgressFileBytes, &too_large);
        small = !too_large;
    }
    if (!small) {
        auto fresh = std::make_unique<CTextBuffer>();
        loaded = ReadOffThread(alive, path, m_text_buffer.GetSyntaxHandler(), *fresh, notice, stopped, too_large);
        stopped = stopped || alive.isNull();
        if (loaded && !stopped) {
            m_text_buffer.TakeText(*fresh);
            m_text_buffer.FinishLoad(/*parse=*/false);
        }
    }
    if (too_large && !stopped) {
        // Said here, with the limit: the caller's own message for a file it
        // could not load would not tell why. The load counts as cancelled,
        // so the window stays as it was.
        CString text;
        text.Format(u"%s\r\n\r\nThe file is larger than %d MB, the most a script may hold.", path.GetString(),
                    static_cast<int>(kScriptFileByteLimit / kBytesPerMegabyte));
        TwMessageBox(this, text, CString(u"Tarvon"), MB_OK | MB_ICONEXCLAMATION);
        stopped = true;
    }
    if (stopped) {
        if (cancelled != nullptr) {
            *cancelled = true;
        }
        return false;
    }
    if (!loaded) {
        m_text_buffer.Clear();
        m_text_buffer.InitNew();
        return false;
    }
    m_text_buffer.SetFilePath(path);
    m_text_buffer.SetTitle(FileNameOf(path));
    ConnectBuffer();
    if (!notice.IsEmpty() && !quiet) {
        TwMessageBox(this, notice, CString(u"Tarvon"), MB_OK | MB_ICONWARNING);
    }
    return true;
}

CString CEditObjView::GetBackupFolder() const {
    if (ReadSetting(kGeneralBackupFiles) <= 0) {
        return CString();
    }
    const CString folder = ReadSetting(kGeneralBackupDir);
    return MakeProgramRelativePath(folder.GetString(), u"Backup", /*create=*/true);
}

bool CEditObjView::SaveScript(bool save_as, bool silent, const CString& save_as_path, int encoding) {
    const CString backup = GetBackupFolder();
    if (!save_as) {
        const bool has_path = !m_text_buffer.GetFilePath().IsEmpty();
        if (has_path && !m_text_buffer.IsModified()) {
            return true;
        }
        if (!silent) {
            CString name = has_path ? m_text_buffer.GetFilePath() : m_text_buffer.GetTitle();
            if (name.IsEmpty()) {
                name = LangText(u"Script");
            }
            CString question(LangText(u"TextChanged1"));
            question += u' ';
            question += name;
            question += u' ';
            question += LangText(u"TextChanged2");
            const int answer = TwMessageBox(this, question, CString(u"Tarvon"), MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDNO) {
                return true;
            }
            if (answer != IDYES) {
                return false;
            }
        }
        if (has_path) {
            return SaveToPath(m_text_buffer.GetFilePath(), backup, kScriptEncodingKeep, /*new_name=*/false);
        }
    }
    CString path = save_as_path;
    int chosen_encoding = encoding >= 0 ? encoding : kScriptEncodingKeep;
    if (path.IsEmpty() && !AskSaveAsPath(path, chosen_encoding, /*offer_ansi=*/true)) {
        return false;
    }
    return SaveToPath(path, backup, chosen_encoding, /*new_name=*/true);
}

// The first of the dialog's filters whose patterns take files with the suffix
// ("*.sql" among "Script (*.sql *.qry)"), so the proposed name is listed.
// The folder itself when it exists, else its nearest existing parent: the
// settings' script folder is made only when first used, and a dialog on a
// missing folder would show the program's working folder instead.
static QString NearestExistingFolder(QString folder) {
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    return folder;
}

static void SelectFilterOfSuffix(KFileDialog& dialog, const QString& suffix) {
    const QString pattern = QStringLiteral("*.") + suffix;
    for (const QString& filter : dialog.nameFilters()) {
        const int open = filter.lastIndexOf(u'(');
        const int close = filter.lastIndexOf(u')');
        if (open < 0 || close < open) {
            continue;
        }
        const QStringList patterns = filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
        if (patterns.contains(pattern, Qt::CaseInsensitive)) {
            dialog.selectNameFilter(filter);
            return;
        }
    }
}

bool CEditObjView::AskSaveAsPath(CString& path, int& encoding, bool offer_ansi) {
    const CString filter = m_host != nullptr ? m_host->GetScriptFileFilter() : CString(kDefaultScriptFilter);
    CString name = path.IsEmpty() ? m_text_buffer.GetTitle() : path;
    // A new script's title ("Script 1") is proposed as the script file it
    // becomes.
    if (FileNameOf(name).Find(u'.') < 0) {
        name = name + u"." + kScriptSuffix;
    }
    KFileDialog dialog(/*open=*/false, kScriptSuffix, name.GetString(), filter.GetString(), this);
    SelectFilterOfSuffix(dialog, QFileInfo(ToQString(name)).suffix());
    const CString folder = m_host != nullptr ? m_host->GetScriptFolder() : CString();
    if (!folder.IsEmpty() && FileNameOf(name) == name) {
        dialog.setDirectory(NearestExistingFolder(ToQString(folder)));
        dialog.selectFile(ToQString(name));
    }
    dialog.AddEncoding(kScriptEncodingUtf16Be);
    // A declared encoding is not in the list: the file keeps it on Save, and
    // Save As offers UTF-8.
    const int own =
        m_text_buffer.GetEncoding() == kScriptEncodingCharset ? kScriptEncodingUtf8 : m_text_buffer.GetEncoding();
    KFileDialog::SetEncoding(encoding == kScriptEncodingKeep ? own : encoding);
    if (!offer_ansi) {
        // The list offers only the encodings that can hold the text.
        if (auto* model = qobject_cast<QStandardItemModel*>(dialog.GetEncodingList()->model())) {
            model->item(kScriptEncodingAnsi)->setEnabled(false);
        }
    }
    if (dialog.Run() != QDialog::Accepted) {
        return false;
    }
    const CString chosen = dialog.GetPathName();
    if (chosen.IsEmpty()) {
        return false;
    }
    path = chosen;
    encoding = KFileDialog::GetEncoding();
    return true;
}

// An encoding that cannot hold the text refuses before anything is written;
// the user then picks one that can (UTF-8 at once, or another through Save
// As) or keeps the script unsaved, and nothing of the text is lost.
bool CEditObjView::SaveToPath(CString path, const CString& backup, int encoding, bool new_name) {
    for (;;) {
        SScriptSaveRequest request;
        request.path = path.GetString();
        request.backup_dir = backup.GetString();
        request.encoding = encoding;
        SScriptSaveOutcome outcome;
        if (SaveBufferToFile(m_text_buffer, request, outcome)) {
            if (new_name) {
                m_text_buffer.SetFilePath(path);
                m_text_buffer.SetTitle(FileNameOf(path));
                if (m_host != nullptr) {
                    m_host->OnScriptSavedAs(path);
                }
            }
            return true;
        }
        if (outcome.result != EScriptSaveResult::NotRepresentable) {
            TwMessageBox(this, outcome.error_text, CString(u"Tarvon"), MB_OK | MB_ICONERROR);
            return false;
        }
        const CString held_by = m_text_buffer.GetEncoding() == kScriptEncodingCharset
                                    ? CString(Utf8ToUtf16(m_text_buffer.GetCharset()))
                                    : CString(u"ANSI");
        CString question;
        question.Format(u"%s\r\nThe text holds characters that %s cannot hold (the first on line %d).\r\n\r\n"
                        u"Yes: save it as UTF-8.\r\nNo: choose another encoding (UTF-8+bom or UNICODE).\r\n"
                        u"Cancel: keep the script unsaved.",
                        path.GetString(), held_by.GetString(), outcome.lost_line + 1);
        const int answer = TwMessageBox(this, question, CString(u"Tarvon"), MB_YESNOCANCEL | MB_ICONWARNING);
        if (answer == IDYES) {
            encoding = kScriptEncodingUtf8;
            continue;
        }
        if (answer != IDNO) {
            return false;
        }
        encoding = kScriptEncodingUtf8;
        if (!AskSaveAsPath(path, encoding, /*offer_ansi=*/false)) {
            return false;
        }
        new_name = true;
    }
}

bool CEditObjView::LocateObjectDefinition(const CString& name, DWORD object_type) {
    const int count = m_text_buffer.GetLineCount();
    POINT start{0, 0};
    while (start.y < count) {
        POINT hit{0, 0};
        if (Find(name, CString(), start, 0, hit) <= 0 || hit.y < start.y) {
            return false;
        }
        const CString line(m_text_buffer.GetLineText(hit.y), m_text_buffer.GetLineLength(hit.y));
        const bool definition = LineHoldsNoCase(line, u"CREATE") || LineHoldsNoCase(line, u"ALTER") ||
                                LineHoldsNoCase(line, u"REPLACE") ||
                                ((object_type & kRoutineTypes) &&
                                 (LineHoldsNoCase(line, u"FUNCTION") || LineHoldsNoCase(line, u"PROCEDURE")));
        if (definition) {
            GoToLine(hit.y, /*select=*/true);
            setFocus(Qt::OtherFocusReason);
            return true;
        }
        start = {0, hit.y + 1};
    }
    return false;
}
