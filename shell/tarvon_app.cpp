#include "shell/tarvon_app.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <utility>

#include "dbaccess/gui/password_dialogs.h"
#include "dbaccess/gui/qt_sync_request_wait.h"
#include "dialects/catalog_query_store.h"
#include "editor/speed_typing.h"
#include "foundation/default_settings.h"
#include "foundation/fixed_string.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "foundation/number_separators.h"
#include "foundation/program_path.h"
#include "foundation/secret_text.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/menu_theme.h"
#include "framework/new_menu.h"
#include "grid/cell_editors.h"
#include "grid/format/cell_style_registry.h"
#include "grid/format/value_format.h"
#include "platform/core/check.h"
#include "platform/core/number_text.h"
#include "platform/core/process_info.h"
#include "platform/core/resources.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "platform/core/window_thread.h"
#include "platform/gui/message_box.h"
#include "platform/gui/program_printer.h"
#include "platform/gui/qt_key_state.h"
#include "platform/gui/qt_message_target.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/qt_user_prompt.h"
#include "platform/gui/server_wait.h"
#include "resources/resource_ids.h"
#include "shell/command_line.h"
#include "shell/data_compare_frame.h"
#include "shell/main_frame.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/query_plan_frame.h"
#include "shell/query_window_factory.h"
#include "shell/results_frame.h"
#include "shell/server_frame.h"
#include "shell/session_files.h"
#include "shell/single_instance.h"
#include "shell/splash_wnd.h"
#include "shell/tarvon_doc.h"
#include "windows/dlg_speed_typing.h"
#include "windows/history_wnd.h"
#include "windows/query_run.h"
#include "windows/query_script_files.h"

extern char** environ;

namespace {

constexpr char16_t kVersionBanner[] = u"Tarvon Version 6.00 (UNICODE)";
constexpr char16_t kFailedToCreateDocument[] = u"Failed to create empty document.";
constexpr char16_t kDefaultScriptFileExt[] = u"All Files (*.*)=*.*|Script (*.sql,*.qry)=*.sql;*.qry|Table "
                                             u"(*.tab)=*.tab|View(*.viw)=*.viw|Procedure (*.prc,*.udf)=*.prc;*.udf|"
                                             u"CSV (*.csv)=*.csv|Text (*.txt)=*.txt";

// The date-time format's top four bits: omit a zero time of a dated value.
constexpr DWORD kOmitZeroTime = 4u << kNumberDateTimeFlagsShift;
// Right alignment of the cached formats: the centre bit cleared, these set.
constexpr DWORD kCellAlignMask = kCellAlignCenter;
constexpr DWORD kCellAlignRightBits = 0xA;

// Formatter bits from the editor's options.
constexpr DWORD kFormatterKeywordsUpper = 0x40000;
constexpr DWORD kFormatterProceduresUpper = 0x80000;

// "Scripting" switches and the script flags they give when on.
struct SScriptFlagKey {
    const SIntSetting* setting;
    DWORD flags;
};
const SScriptFlagKey kScriptFlagKeys[] = {
    {&kScriptingIncludeDrop, 0x2001},          {&kScriptingIncludeDropProc, 0x202000},
    {&kScriptingIncludeAlterProc, 0x400000},   {&kScriptingIncludePermissions, 0x4},
    {&kScriptingGrantToPublic, 0x8},           {&kScriptingIncludeOwner, 0x20000},
    {&kScriptingIncludePhysicalProps, 0x1000}, {&kScriptingIncludeCollation, 0x4000},
};
// Bits of "ScriptOptions" and the script flags they give.
struct SScriptOptionBit {
    DWORD option_bit;
    DWORD flags;
};
const SScriptOptionBit kScriptOptionBits[] = {{0x80, 0x1000000}, {0x100, 0x8000000}, {0x200, 0x20000000}};

bool IsEnvironmentFlagSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

// Every open connection is cancelled at once and none is waited on one by
// one: each is asked to end and given up when it does not end at once, and
// the exit then waits for all of them together within one bound, showing
// that it waits and taking Esc or Stop, which quits at once. A server that
// does not answer holds the exit no longer than the user lets it, however
// many windows wait on it; the connections given up earlier, when their
// windows closed, are waited for in the same wait.
void StopConnectionsForExit(const std::vector<CDocBase*>& documents) {
    std::vector<KConnectionHandler*> connections;
    for (CDocBase* document : documents) {
        if (auto* query_document = dynamic_cast<CTarvonDoc*>(document)) {
            connections.push_back(&query_document->GetConnection());
        }
    }
    for (KConnectionHandler* connection : connections) {
        connection->Cancel();
    }
    for (KConnectionHandler* connection : connections) {
        connection->Stop(/*keep_command=*/false, /*wait_ms=*/0);
    }
    if (WaitForAbandonedWorkers(0)) {
        return;
    }
    SServerWait wait;
    wait.is_done = [] { return WaitForAbandonedWorkers(0); };
    wait.wait_done = [](int timeout_ms) { return WaitForAbandonedWorkers(static_cast<DWORD>(timeout_ms)); };
    // No cancel: the requests were cancelled above, and a stop quits at once.
    wait.bound_ms = static_cast<int>(kStopWaitMs);
    wait.waiting_text = ToQString(CString(LangText(u"ExitClosingConnections")));
    wait.stop_caption = ToQString(TranslateCaption(u"QuitNow"));
    switch (WaitForServer(wait)) {
    case EServerWaitEnd::kDone:
        break;
    case EServerWaitEnd::kStopped:
        KLog(kLogWarning) << u"Quit at the user's word before every connection had closed.";
        break;
    case EServerWaitEnd::kTimedOut:
        KLog(kLogError) << u"Quit with connections that did not close within " << static_cast<int>(kStopWaitMs)
                        << u" ms.";
        break;
    }
}

} // namespace

// ---- Pure settings helpers -------------------------------------------------------------

int ConnectionAutoCloseMinutes(int choice) {
    if (choice < 0 || choice > kConnectionAutoCloseChoices - 2) {
        choice = kConnectionAutoCloseChoices - 1;
    }
    return CONNECTION_AUTO_CLOSE_MINUTES[choice];
}

std::vector<int> ParseRowsLimits(const CString& text) {
    CString list = text;
    list.Trim();
    if (list.IsEmpty()) {
        list = u"100";
    }
    std::vector<int> limits;
    int start = 0;
    while (start <= list.GetLength()) {
        int comma = list.Find(u',', start);
        if (comma < 0) {
            comma = list.GetLength();
        }
        CString item = list.Mid(start, comma - start);
        item.Trim();
        const int value = ParseLeadingInt32(item.GetString());
        if (value != 0) {
            limits.push_back(value);
        }
        start = comma + 1;
    }
    std::stable_sort(limits.begin(), limits.end());
    return limits;
}

int FloatFormatDecimalsField(const CString& text) {
    if (text.CompareNoCase(u"No rounding") == 0) {
        return 0;
    }
    if (text.CompareNoCase(u"Default") == 0) {
        return 9;
    }
    return ParseLeadingInt32(text.GetString()) + 1;
}

CString ScriptFileExtToFilter(const CString& text) {
    CString filter = text;
    filter.Trim();
    filter.Replace(u"\r\n", u"|");
    filter.Replace(u"=", u"|");
    filter += u"||";
    return filter;
}

// ---- KLogQueue -------------------------------------------------------------------------

void KLogQueue::Push(const LOG_EVENT& event) {
    std::lock_guard lock(m_mutex);
    m_records.push_back(event);
}

bool KLogQueue::Pop(LOG_EVENT& event) {
    std::lock_guard lock(m_mutex);
    if (m_records.empty()) {
        return false;
    }
    event = std::move(m_records.front());
    m_records.pop_front();
    return true;
}

bool KLogQueue::IsEmpty() const {
    std::lock_guard lock(m_mutex);
    return m_records.empty();
}

// ---- CTarvonApp ------------------------------------------------------------------------

CTarvonApp::CTarvonApp(int& argc, char** argv) {
    if (QApplication::instance() == nullptr) {
        m_own_application = std::make_unique<QApplication>(argc, argv);
    }
    m_command_line = JoinCommandLine(argc, argv);
    // The password stays in m_command_line; every user may read the
    // process's own command line for as long as it runs.
    BlankPasswordArguments(argc, argv);
    // Separators from the user's locale until the settings say otherwise.
    SetNumberSeparators(0, 0);
    m_log_subscriber.Bind(this, &CTarvonApp::OnLogEvent);
}

CTarvonApp::~CTarvonApp() {
    KLog::RemoveListener(&m_log_subscriber);
    SetLogTarget(HWND());
    m_templates.CloseAllDocuments();
    delete m_main_frame.data();
    if (m_user_prompt) {
        SetUserPrompt(nullptr);
        SetSyncRequestWait(nullptr);
        ClearWindowThreadMark();
    }
}

void CTarvonApp::SetLogTarget(const HWND& target) {
    std::lock_guard lock(m_log_target_mutex);
    m_log_target = target;
}

HWND CTarvonApp::GetLogTarget() const {
    std::lock_guard lock(m_log_target_mutex);
    return m_log_target;
}

CMainFrame* CTarvonApp::GetMainFrame() const {
    return dynamic_cast<CMainFrame*>(m_main_frame.data());
}

CString CTarvonApp::GetLogFilePath() {
    // A program folder given in place of the real one (a portable set-up
    // under test) holds the program's log as it holds its Tarvon.ini: every
    // start on that folder shares it.
    const char* program_dir = std::getenv("TARVON_PROGRAM_DIR");
    if (program_dir != nullptr && program_dir[0] != '\0') {
        return CString(Utf8ToUtf16(std::string_view(program_dir)).c_str()) + u"/tarvon.log";
    }
    return CString(GetProgramPath().c_str()) + u".log";
}

bool CTarvonApp::IsReceivingCommandLines() const {
    return m_single_instance && m_single_instance->IsListening();
}

DBMS_TYPE CTarvonApp::GetStartDbmsType() const {
    const KCommandLine command_line(m_command_line);
    if (!command_line.HasSwitch(u'S')) {
        return DBMS_NONE;
    }
    return GetDbmsTypeFromKey(command_line.GetSwitchValue(u'T').GetString());
}

void CTarvonApp::OnCommandLineReceived(const CString& line) {
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr) {
        m_pending_command_lines.push_back(line);
        return;
    }
    COPYDATASTRUCT data;
    data.cbData = static_cast<DWORD>((line.GetLength() + 1) * sizeof(char16_t));
    data.lpData = line.GetString();
    SendMessage(frame->GetHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// Start-up. The steps whose subsystems are still to come are marked
// "Start-up (later)"; each stands where its call belongs.
bool CTarvonApp::InitInstance() {
    m_exit_when_shown = IsEnvironmentFlagSet(kExitWhenShownVariable);
    m_frame_class_name = u"TarvonMDIFrame";

    // The settings store is fixed from here on.
    ChooseSettingsStore();

    const KCommandLine command_line(m_command_line);
    if (command_line.HasSwitch(u'S') && !command_line.HasSwitch(u'N')) {
        m_frame_class_name = u"TarvonMDIFrameCmd";
    }
    // Registering the frame class is listening on its channel; when a
    // running instance of the class answers there instead, this start
    // hands its line over when it is a -S start (that class) or opens a
    // file (-O), and ends before it touches anything the running instance
    // owns (the log file of -L among them).
    // A file to open goes to the running instance of either class: to an
    // ordinary one first (below), else to a -S instance, before this start
    // would become an instance of its own beside it.
    const bool opens_file = CString(m_frame_class_name) == u"TarvonMDIFrame" && command_line.HasSwitch(u'O');
    if (opens_file && !KSingleInstance::FindFrameWindow(u"TarvonMDIFrame") &&
        KSingleInstance::FindFrameWindow(u"TarvonMDIFrameCmd") &&
        KSingleInstance::SendCommandLine(u"TarvonMDIFrameCmd",
                                         AbsoluteFileSwitches(m_command_line, FromQString(QDir::currentPath())))) {
        m_handed_over = true;
        return false;
    }
    m_single_instance = std::make_unique<KSingleInstance>([this](const CString& line) { OnCommandLineReceived(line); });
    const bool registered = m_single_instance->RegisterFrameWindowClass(m_frame_class_name);
    if (!registered && (CString(m_frame_class_name) == u"TarvonMDIFrameCmd" || command_line.HasSwitch(u'O'))) {
        // File values are read in the running instance's own folder.
        const CString line = AbsoluteFileSwitches(m_command_line, FromQString(QDir::currentPath()));
        if (KSingleInstance::SendCommandLine(m_frame_class_name, line)) {
            m_handed_over = true;
            return false;
        }
        // The instance went away meanwhile: this start goes on by itself.
    }

    m_log_data_set.AddColumn(DSV_DATETIME, u"Time");
    m_log_data_set.AddColumn(DSV_TEXT, u"Text");
    m_log_data_set.AddColumn(DSV_INT, u"Level");

    if (command_line.HasSwitch(u'L')) {
        m_log_to_file = true;
        const std::string log_path = Utf16ToUtf8(std::u16string_view(GetLogFilePath().GetString()));
        ::unlink(log_path.c_str());
    }
    // From here on every log message waits in the queue until the main frame
    // exists to be told.
    KLog::AddListener(&m_log_subscriber);

    InstallServices();
    InitUiFonts();

    // The splash is up while the program loads and a moment beyond, but the
    // program never waits for it: the main window is usable at once.
    auto* splash = new CSplashWnd(IDB_SPLASH, CString(kVersionBanner));
    m_splash = splash;
    if (!splash->Create()) {
        KLog(kLogWarning) << u"The splash picture is missing from the program's resources.";
    }

    LoadBuiltInLanguageText();

    // Start-up (later): the recent-file list read from the store.

    CMenuTheme::EnsureCurrent();

    WriteDefaultSettings();
    LoadSettings();

    m_query_count = ReadSetting(kSetupQueries);
    m_row_count = ReadSetting(kSetupRows);

    CreateCommandRegistry();
    CreateDocTemplates();
    WriteStartupLog();

    if (!CreateMainFrame()) {
        return false;
    }

    LoadExecutionHistory();

    SetStoredText(kStoredFindStrings, ReadSetting(kGeneralFindStrings));
    SetStoredText(kStoredReplaceStrings, ReadSetting(kGeneralReplaceStrings));
    SetStoredText(kStoredFindResult, ReadSetting(kGeneralFindResult));

    LoadSpeedTypingFile();
    LoadBuiltInCellStyles();

    for (const CString& fault : LoadCatalogQueryTemplates()) {
        KLog(kLogError) << fault;
    }
    // The splash may be gone already: a question asked while loading closes it.
    if (auto* shown_splash = dynamic_cast<CSplashWnd*>(m_splash.data())) {
        shown_splash->CloseWhenShownFor(kSplashShownMs);
    }

    m_recent_sessions.ReadList();

    m_initialised = true;
    if (RunCommandLine(m_command_line)) {
        if (m_exit_when_shown) {
            ReportShownWhenExposed();
        }
        return true;
    }
    const bool restored = RestoreLastSession();
    if (m_exit_when_shown) {
        ReportShownWhenExposed();
        return true;
    }
    if (restored) {
        return true;
    }
    RunFirstConnection();

    const CString open_path = command_line.GetSwitchValue(u'O');
    if (!open_path.IsEmpty()) {
        SendToActiveChild(kChildFrameCodeOpenFile, reinterpret_cast<LPARAM>(open_path.GetString()));
    }
    return true;
}

bool CTarvonApp::RunCommandLine(const CString& line) {
    const KCommandLine command_line(line);
    if (command_line.HasSwitch(u'S')) {
        const CString type_key = command_line.GetSwitchValue(u'T');
        const DBMS_TYPE dbms_type = GetDbmsTypeFromKey(type_key.GetString());
        if (dbms_type == DBMS_NONE) {
            // Nothing is opened for the server; the start goes on as without
            // the line, and the user learns what -T takes.
            const CString text = u"The server type \"" + type_key +
                                 u"\" given with -T is not known.\nThe -T switch takes one of: " +
                                 GetDbmsCommandLineKeys() + u".";
            KLog(kLogError) << text;
            TwMessageBox(GetMainFrame(), text, CString(), MB_OK | MB_ICONSTOP);
        }
        if (dbms_type != DBMS_NONE) {
            const CString server = command_line.GetSwitchValue(u'S');
            const CString database = command_line.GetSwitchValue(u'D');
            const CString user = command_line.GetSwitchValue(u'U');
            const CString password = command_line.GetSwitchValue(u'P');
            auto* child = dynamic_cast<CQueryChildWnd*>(OpenQueryWindow(dbms_type, server.GetString(),
                                                                        database.GetString(), user.GetString(),
                                                                        password.GetString(), u"", /*direct=*/true,
                                                                        /*production=*/false));
            const CString script = command_line.GetSwitchValue(u'Q');
            if (child != nullptr && !script.IsEmpty()) {
                CChildFrame& query = child->GetQueryWindow();
                const bool run = command_line.HasSwitch(u'R');
                if (query.GetScriptFiles().OpenScriptFile(script, /*add_to_recent=*/false, /*quiet=*/run) != nullptr &&
                    run) {
                    query.GetRun().Execute(ID_EXECUTE);
                }
            }
            return true;
        }
    }
    if (command_line.HasSwitch(u'W')) {
        LoadNamedSession(command_line.GetSwitchValue(u'W'));
        return true;
    }
    return false;
}

void CTarvonApp::OpenFileInActiveWindow(const CString& path) {
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr) {
        return;
    }
    QMdiArea& area = frame->GetMdiArea();
    if (area.activeSubWindow() == nullptr && area.currentSubWindow() == nullptr) {
        OnNewConnect();
    }
    SendToActiveChild(kChildFrameCodeOpenFile, reinterpret_cast<LPARAM>(path.GetString()));
}

// InstallServices: program_services.cpp, with the inventory of every
// process-wide service.

void CTarvonApp::CreateCommandRegistry() {
    m_command_registry = std::make_unique<KCommandRegistry>([this] {
        if (CMainFrame* frame = GetMainFrame()) {
            return frame->GetCommandChain();
        }
        return SCommandChain{nullptr, nullptr, nullptr, this};
    });
    m_services.app = this;
    m_services.commands = m_command_registry.get();
    m_services.templates = &m_templates;
}

void CTarvonApp::CreateDocTemplates() {
    m_templates.CreateStandardTemplates(m_services.commands);
    InstallQueryWindowFactory(m_templates, m_services);
    InstallQueryPlanFactory(m_templates, m_services);
    InstallResultsFactory(m_templates, m_services);
    InstallServerExplorerFactory(m_templates, m_services);
    InstallDataCompareFactory(m_templates, m_services);
}

void CTarvonApp::OnAbout() {
    CAboutDlg about(CString(kVersionBanner), GetMainFrame());
    about.exec();
}

void CTarvonApp::WriteStartupLog() {
    KLog(kLogInformation) << kVersionBanner << u" ";
    KLog(kLogInformation) << CString(GetProgramPath().c_str());
    KLog(kLogInformation) << u"Statistics. Total Queries: " << m_query_count << u".Total Rows: " << m_row_count;
    KLog(kLogInformation) << u"Environment: ";
    // The log file may be read by others, and support asks for it: a value
    // whose name marks a secret (PGPASSWORD, API_TOKEN) is listed hidden.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        KLog(kLogInformation) << u"  " << EnvironmentEntryForLog(Utf8ToUtf16(std::string_view(*entry)));
    }
}

bool CTarvonApp::CreateMainFrame() {
    LoadToolbarImages();
    auto* frame = new CMainFrame(m_services);
    m_main_frame = frame;
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->SetApplicationTarget(this);
    frame->SetDocumentProvider([frame]() -> ICommandTarget* {
        QMdiSubWindow* active = frame->GetMdiArea().activeSubWindow();
        auto* child = dynamic_cast<CMDIChildBaseWnd*>(active);
        return child != nullptr ? child->GetDocument() : nullptr;
    });
    if (!frame->LoadFrame(IDR_MENU_MAINFRAME, CString(u"Tarvon")) || !frame->Create()) {
        KLog(kLogError) << u"The main window could not be created.";
        delete frame;
        return false;
    }
    // A child frame's template menu replaces the frame's while the child is
    // the current one.
    frame->SetChildMenuProvider([this](QMdiSubWindow* child) -> CNewMenu* {
        auto* base = dynamic_cast<CMDIChildBaseWnd*>(child);
        CDocBase* document = base != nullptr ? base->GetDocument() : nullptr;
        return document != nullptr ? m_templates.FindSharedMenu(*document) : nullptr;
    });
    frame->SetCloseSessionWindows([this](bool session_command) { return CloseSessionWindows(session_command); });
    InstallQuickDiffDropArea(*frame);
    SetLogTarget(frame->GetHwnd());
    // Lines handed over while the start was on its way.
    for (const CString& line : std::exchange(m_pending_command_lines, {})) {
        OnCommandLineReceived(line);
    }

    WINDOWPLACEMENT placement;
    if (RestoreMainFramePlacement(placement)) {
        // Shown below, as the placement says.
        WINDOWPLACEMENT normal = placement;
        normal.showCmd = SW_SHOWNORMAL;
        ApplyWindowPlacement(frame, normal);
    } else if (QScreen* screen = QApplication::primaryScreen()) {
        frame->resize(screen->availableGeometry().size() * 3 / 4);
    }
    if (placement.showCmd == SW_SHOWMAXIMIZED) {
        frame->showMaximized();
    } else {
        frame->show();
    }
    // Records logged before the frame existed are shown now.
    if (!m_log_queue.IsEmpty()) {
        PostMessage(frame->GetHwnd(), WM_APP_LOG_PENDING, 0, 0);
    }
    return true;
}

void CTarvonApp::ReportShownWhenExposed() {
    // The first frame that reaches the screen: the window is shown. Polled on
    // the event loop so that nothing of the start-up is skipped.
    auto* timer = new QTimer(QApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
        QWidget* frame = m_main_frame.data();
        QWindow* window = frame != nullptr ? frame->windowHandle() : nullptr;
        if (window == nullptr || !window->isExposed()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        frame->close();
    });
    timer->start(1);
}

void CTarvonApp::RunFirstConnection() {
    OnNewConnect();
}

bool CTarvonApp::RestoreLastSession() {
    if (ReadSetting(kGeneralSessionState) != 1 || CommandLineHasSwitch(m_command_line, u'O')) {
        return false;
    }
    m_last_session_path = ReadProfileString(u"Main", u"LastWorkspaceU");
    if (LoadSession(GetSessionSavePath(), /*startup=*/true, m_open_session_connections)) {
        return true;
    }
    m_last_session_path.Empty();
    return false;
}

bool CTarvonApp::CloseSessionWindows(bool session_command) {
    // Every child frame is asked to save its scripts (a refusal keeps
    // everything open), then the frames that cannot be kept in a session
    // close, the session is saved and, for a session command, its windows
    // close.
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr || frame->GetMdiArea().subWindowList().isEmpty()) {
        return true;
    }
    const bool save_session = session_command || ReadSetting(kGeneralSessionState) > 0;
    std::vector<SChildCloseEntry> entries;
    const std::vector<std::unique_ptr<CDocTemplate>>& templates = m_templates.GetTemplates();
    for (CDocBase* document : m_templates.GetDocuments()) {
        CMDIChildBaseWnd* child = document->GetChildFrame();
        if (child == nullptr) {
            continue;
        }
        const auto found = std::find_if(templates.begin(), templates.end(), [document](const auto& doc_template) {
            return doc_template->GetKey().Compare(document->GetTemplateKey()) == 0;
        });
        SChildCloseEntry entry;
        entry.frame = child;
        entry.group = static_cast<int>(found - templates.begin());
        entry.can_save_in_session = child->CanSaveInSession();
        QPointer<CMDIChildBaseWnd> guarded(child);
        entry.save_modified_scripts = [guarded](bool to_session) {
            return guarded.isNull() || guarded->SaveModifiedScripts(!to_session);
        };
        entries.push_back(std::move(entry));
    }
    // An instance started for one server's command line keeps no session:
    // nothing would keep its untitled scripts, so they are asked about as at
    // an ordinary close.
    const bool keeps_session = save_session && CString(m_frame_class_name) == u"TarvonMDIFrame";
    std::function<ESessionSave()> saver;
    if (keeps_session) {
        saver = [this, session_command] { return SaveSessionOrAsk(session_command); };
    }
    // Query windows keep their unsaved scripts in the session rather than
    // ask for files while this mark is set.
    m_closing_session_windows = keeps_session;
    struct SClearMark {
        bool& mark;
        ~SClearMark() {
            mark = false;
        }
    } clear_mark{m_closing_session_windows};
    return CloseChildFrames(entries, /*to_session=*/keeps_session, session_command, saver);
}

int CTarvonApp::Run() {
    return QApplication::exec();
}

int CTarvonApp::ExitInstance() {
    // A start from now on finds no instance to hand its line to.
    m_single_instance.reset();
    // The connections are stopped before their windows go; closing a
    // document then finds its connection stopped.
    StopConnectionsForExit(m_templates.GetDocuments());
    m_templates.CloseAllDocuments();
    SetLogTarget(HWND());
    delete m_splash.data();
    delete m_main_frame.data();
    if (m_initialised) {
        WriteBackAtExit();
    }
    KLog::RemoveListener(&m_log_subscriber);
    return 0;
}

void CTarvonApp::WriteBackAtExit() {
    if (m_stored_texts.size() >= 3) {
        WriteSetting(kGeneralFindStrings, GetStoredText(kStoredFindStrings));
        WriteSetting(kGeneralReplaceStrings, GetStoredText(kStoredReplaceStrings));
        WriteSetting(kGeneralFindResult, GetStoredText(kStoredFindResult));
    }
    WriteProfileValue(u"Main", u"LastWorkspaceU", m_last_session_path);
    m_recent_sessions.WriteList();
    WriteSetting(kSetupQueries, m_query_count);
    WriteSetting(kSetupRows, m_row_count);
    ReleaseThemeResources();
    SaveFavorites();
    theSpeedTypingMap.Clear();
}

// ---- Cached settings ---------------------------------------------------------------------

void CTarvonApp::LoadSettings() {
    LoadThemeColors();

    m_number_format.Reset();
    m_date_time_format.Reset();
    m_date_time_format.number_format |= kNumberDate;
    m_date_time_format.number_format &= ~kNumberNamed;
    m_date_time_format.number_format |= kNumberDateTime;

    const DWORD date_row = static_cast<DWORD>(FindDateFormatByCode(ReadSetting(kResultsDateFormat)));
    const DWORD time_row = static_cast<DWORD>(FindTimeFormatByName(ReadSetting(kResultsTimeFormat)));
    m_date_time_format.number_format |= (date_row << kNumberCodeShift) & kNumberCodeMask;
    m_date_time_format.number_format |= (time_row << kNumberTimeShift) & kNumberTimeMask;

    CString float_format = ReadSetting(kResultsFloatFormat);
    if (float_format.IsEmpty()) {
        float_format = u"Default";
    }
    m_number_format.number_format |=
        (static_cast<DWORD>(FloatFormatDecimalsField(float_format)) << kNumberDecimalsShift) & kNumberDecimalsMask;
    if (ReadSetting(kResultsDigitGrouping) > 0) {
        m_number_format.number_format |= kNumberGroupThousands;
    }
    if (ReadSetting(kResultsTrimTrailingZeroes) > 0) {
        m_number_format.number_format |= kNumberTrimZeros;
    }
    if (ReadSetting(kResultsRightAlignedNumbers) != 0) {
        for (SCellFormat* format : {&m_number_format, &m_date_time_format}) {
            format->flags = (format->flags & ~kCellAlignMask) | kCellAlignRightBits;
        }
    }
    if (ReadSetting(kResultsDontShowZeroTime) != 0) {
        m_date_time_format.number_format =
            (m_date_time_format.number_format & ~kNumberDateTimeFlagsMask) | kOmitZeroTime;
    }

    m_idle_close_minutes = ConnectionAutoCloseMinutes(ReadSetting(kServersConnectionAutoClose));

    if (ReadSetting(kResultsDecimalDot) != 0) {
        SetNumberSeparators(u'.', u',');
    } else {
        SetNumberSeparators(0, 0);
    }

    m_sql_log_folder = ReadSetting(kScriptingSqlLogDir);

    CString script_ext = ReadSetting(kGeneralScriptFileExt);
    if (script_ext.IsEmpty()) {
        script_ext = kDefaultScriptFileExt;
    }
    m_script_file_filter = ScriptFileExtToFilter(script_ext);

    m_formatter_flags = static_cast<DWORD>(ReadSetting(kScriptingSqlFormatter));
    const bool capitalize_keywords = ReadSetting(kEditorCapitalizeKeywords) != 0;
    if (capitalize_keywords) {
        m_formatter_flags |= kFormatterKeywordsUpper;
    }
    SetKeywordLowerCase(!capitalize_keywords);
    if (ReadSetting(kEditorCapitalizeProcedures) != 0) {
        m_formatter_flags |= kFormatterProceduresUpper;
    }

    CString rows_limits = ReadSetting(kResultsRowsLimits);
    m_row_limits = ParseRowsLimits(rows_limits);

    m_dev_options = ReadSetting(kServersDevOptions);
    m_prod_options = ReadSetting(kServersProdOptions);
    m_open_session_connections = ReadSetting(kGeneralOpenSessionConnections) > 0;

    m_excel_templates.clear();
    const CString excel_templates = ReadSetting(kScriptingExcelTemplates);
    for (int start = 0; start < excel_templates.GetLength();) {
        int line_end = excel_templates.Find(u'\n', start);
        if (line_end < 0) {
            line_end = excel_templates.GetLength();
        }
        CString line = excel_templates.Mid(start, line_end - start);
        line.Trim();
        if (!line.IsEmpty()) {
            m_excel_templates.push_back(line);
        }
        start = line_end + 1;
    }

    m_script_flags = 0;
    for (const SScriptFlagKey& row : kScriptFlagKeys) {
        if (ReadSetting(*row.setting) != 0) {
            m_script_flags |= row.flags;
        }
    }
    const DWORD script_options = static_cast<DWORD>(ReadSetting(kScriptingScriptOptions));
    for (const SScriptOptionBit& row : kScriptOptionBits) {
        if ((script_options & row.option_bit) != 0) {
            m_script_flags |= row.flags;
        }
    }

    const CString documents = GetUserDocumentsFolder();
    CString results_dir = ReadSetting(kGeneralResultsDir);
    if (results_dir.IsEmpty()) {
        results_dir = documents + u"/Tarvon/Results";
    }
    m_results_folder = MakeProgramRelativePath(results_dir, nullptr, /*create=*/false);
    CString query_dir = ReadSetting(kGeneralQueryFileDir);
    if (query_dir.IsEmpty()) {
        query_dir = documents + u"/Tarvon/Scripts";
    }
    m_query_file_folder = MakeProgramRelativePath(query_dir, nullptr, /*create=*/false);

    CString language = ReadSetting(kGeneralLanguage);
    language.Trim();
    if (!language.IsEmpty() && language.CompareNoCase(u"English") != 0) {
        LoadLanguageFile(CString(GetProgramFolder().c_str()) + u"/" + language + u".lng");
    }
}

void CTarvonApp::ApplyOptions(bool refresh_frame) {
    LoadSettings();
    QWidget* frame = m_main_frame.data();
    if (frame == nullptr) {
        return;
    }
    for (QWidget* child : frame->findChildren<QWidget*>()) {
        if (auto* target = dynamic_cast<KQtMessageTarget*>(child)) {
            SendMessage(target->GetHwnd(), WM_SETTINGS_CHANGED, 0, 0);
        }
    }
    if (!refresh_frame) {
        return;
    }
    // A new theme repaints every window where it stands. Hiding and showing
    // the frame would repaint it too, but the window manager may place it
    // anew, and it flickers.
    frame->update();
    for (QWidget* child : frame->findChildren<QWidget*>()) {
        child->update();
    }
}

const CString& CTarvonApp::GetFolder(int kind) const {
    return kind == kFolderResults ? m_results_folder : m_query_file_folder;
}

void CTarvonApp::SetFolder(int kind, const CString& folder) {
    (kind == kFolderResults ? m_results_folder : m_query_file_folder) = folder;
}

// ---- The application log ------------------------------------------------------------------

bool CTarvonApp::OnLogEvent(const LOG_EVENT& event) {
    m_log_queue.Push(event);
    const HWND target = GetLogTarget();
    PostMessage(target, WM_APP_LOG_PENDING, 0, 0);
    if (m_log_to_file) {
        // Serialised by the KLog lock this runs under. A file that cannot be
        // opened is skipped: logging must never fail the caller.
        const std::string path = Utf16ToUtf8(std::u16string_view(GetLogFilePath().GetString()));
        const std::string line = Utf16ToUtf8(std::u16string_view(FormatLogFileLine(event).GetString()));
        AppendToLogFile(path, line);
    }
    return true;
}

void CTarvonApp::DrainLogQueue() {
    LOG_EVENT event;
    while (m_log_queue.Pop(event)) {
        const int row = m_log_data_set.AddRow();
        m_log_data_set.SetDateTime(row, kLogColumnTime, event.time);
        m_log_data_set.SetText(row, kLogColumnText, event.text.GetString());
        m_log_data_set.SetInt(row, kLogColumnLevel, event.level);
    }
}

// ---- Stored texts ---------------------------------------------------------------------------

CString CTarvonApp::LoadTextResource(int id) {
    CString stored = GetStoredText(id);
    if (!stored.IsEmpty()) {
        return stored;
    }
    const HRSRC resource = FindResource("BINRES", id);
    if (resource == nullptr) {
        return CString();
    }
    // The resource bytes are ANSI text; at most one character per byte.
    CString text(AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(resource->data), resource->size)).c_str());
    if (static_cast<std::size_t>(text.GetLength()) > resource->size) {
        text = text.Left(static_cast<int>(resource->size));
    }
    SetStoredText(id, text);
    return text;
}

void CTarvonApp::SetStoredText(int key, const CString& text) {
    for (auto& [stored_key, stored_text] : m_stored_texts) {
        if (stored_key == key) {
            stored_text = text;
            return;
        }
    }
    m_stored_texts.emplace_back(key, text);
}

CString CTarvonApp::GetStoredText(int key) const {
    for (const auto& [stored_key, stored_text] : m_stored_texts) {
        if (stored_key == key) {
            return stored_text;
        }
    }
    return CString();
}

// ---- Documents ------------------------------------------------------------------------------

CMDIChildBaseWnd* CTarvonApp::OpenQueryWindow(DBMS_TYPE dbms_type, const char16_t* server, const char16_t* database,
                                              const char16_t* user, const char16_t* password, const char16_t* options,
                                              bool direct, bool production) {
    CDocTemplate* editor = FindDocTemplate(kTemplateEditor);
    std::unique_ptr<CDocBase> created = editor != nullptr ? editor->CreateNewDocument() : nullptr;
    auto* document = dynamic_cast<CTarvonDoc*>(created.get());
    if (document == nullptr) {
        TwMessageBox(kFailedToCreateDocument, MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    const bool connected =
        direct ? document->ConnectDirect(dbms_type, server, database, user, password, options, production)
               : document->ConnectWithDialog(dbms_type, server, 0);
    if (!connected) {
        // The connection road has reported why.
        return nullptr;
    }
    auto* child = dynamic_cast<CMDIChildBaseWnd*>(ShowInNewFrame(*editor, std::move(created), /*child_only=*/true));
    if (child == nullptr) {
        TwMessageBox(kFailedToCreateDocument, MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    child->setFocus();
    // Start-up script of the server type: the query window runs it
    // (CChildFrame::RunStartupScript) once it exists.
    return child;
}

QWidget* CTarvonApp::ShowInNewFrame(CDocTemplate& doc_template, std::unique_ptr<CDocBase> document, bool child_only) {
    CMainFrame* frame = GetMainFrame();
    QWidget* shown = doc_template.CreateNewFrame(*document, frame != nullptr ? &frame->GetMdiArea() : nullptr);
    if (shown == nullptr || (child_only && dynamic_cast<CMDIChildBaseWnd*>(shown) == nullptr)) {
        delete shown;
        return nullptr;
    }
    m_templates.AddDocument(std::move(document), shown);
    shown->show();
    return shown;
}

CDocBase* CTarvonApp::OpenNewDocument(const char16_t* template_key) {
    CDocTemplate* doc_template = FindDocTemplate(template_key);
    std::unique_ptr<CDocBase> created = doc_template != nullptr ? doc_template->CreateNewDocument() : nullptr;
    if (!created) {
        TwMessageBox(kFailedToCreateDocument, MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    CDocBase* document = created.get();
    if (ShowInNewFrame(*doc_template, std::move(created), /*child_only=*/false) == nullptr) {
        TwMessageBox(kFailedToCreateDocument, MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    return document;
}

void CTarvonApp::SendToActiveChild(WPARAM code, LPARAM argument) {
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr) {
        return;
    }
    // While a tool window of the frame (the history) has the focus, the MDI
    // area names no active sub-window: the current one is the one the user
    // left for it.
    QMdiSubWindow* active = frame->GetMdiArea().activeSubWindow();
    if (active == nullptr) {
        active = frame->GetMdiArea().currentSubWindow();
    }
    if (auto* child = dynamic_cast<CMDIChildBaseWnd*>(active)) {
        SendMessage(child->GetHwnd(), WM_FRAME_COMMAND, code, argument);
    }
}

void CTarvonApp::LoadExecutionHistory() {
    CHistoryWnd& history = GetMainFrame()->GetHistoryWnd();
    // The statement goes to the query window with the message, which is
    // handled before SendMessage returns.
    history.SetFrameCommandSender([this](WPARAM code, const CString& sql) {
        SendToActiveChild(code, reinterpret_cast<LPARAM>(sql.GetString()));
    });
    // A first start has no file yet: the list starts empty.
    history.ReadWriteHistoryFile(BuildConfigFilePath(kHistoryFileName), /*save=*/false);
}

void CTarvonApp::AddToQuickDiff(const CString& text, const SDBDataSet* set, const CString& title) {
    SQuickDiffSlot& slot = m_quick_diff_left.IsEmpty() ? m_quick_diff_left : m_quick_diff_right;
    slot.text = text;
    slot.title = title;
    slot.data.Clear();
    if (set != nullptr) {
        slot.data = *set;
    }
    // Both sides there: the compare window takes them.
    if (!m_quick_diff_right.IsEmpty()) {
        OpenNewDocument(kTemplateDataCompare);
    }
}

void CTarvonApp::AddToHistory(const CString& sql, int rows_affected, int milliseconds) {
    CMainFrame* frame = GetMainFrame();
    if (!TW_CHECK_OR_RECOVER(frame != nullptr, "a statement reached the history before the main frame exists")) {
        return;
    }
    frame->GetHistoryWnd().AddItem(sql, rows_affected, milliseconds);
}

int CTarvonApp::ConfirmRestrictedAction(bool production, const CString& text, DWORD flag_bit) {
    if (!production && (static_cast<DWORD>(m_dev_options) & flag_bit) == 0) {
        return IDYES;
    }
    if (production && (static_cast<DWORD>(m_prod_options) & flag_bit) != 0) {
        return IDNO;
    }
    return TwMessageBox(text, MB_YESNO | MB_ICONQUESTION);
}

// ---- Commands -------------------------------------------------------------------------------

void CTarvonApp::OnNewConnect() {
    OpenQueryWindow(DBMS_NONE, u"", u"", u"", u"", u"", /*direct=*/false, /*production=*/false);
}

void CTarvonApp::OnFileOpen() {
    KFileDialog dialog(/*open=*/true, u"sql", u"", m_script_file_filter.GetString(), GetMainFrame());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!m_query_file_folder.IsEmpty()) {
        dialog.setDirectory(ToQString(m_query_file_folder));
    }
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QStringList chosen = dialog.selectedFiles();
    CMDIChildBaseWnd* child = OpenQueryWindow(DBMS_NONE, u"", u"", u"", u"", u"", /*direct=*/false,
                                              /*production=*/false);
    if (child == nullptr) {
        return;
    }
    for (const QString& file : chosen) {
        const CString path = FromQString(file);
        child->SetCurrentDirFromPath(path);
        SendMessage(child->GetHwnd(), WM_FRAME_COMMAND, kChildFrameCodeOpenFile,
                    reinterpret_cast<LPARAM>(path.GetString()));
    }
}

void CTarvonApp::OnSpeedTyping() {
    CDlgSpeedTyping dialog(GetMainFrame());
    dialog.exec();
}

void CTarvonApp::OnFilePrintSetup() {
    QPageSetupDialog dialog(&GetProgramPrinter(), GetMainFrame());
    dialog.exec();
}

// New server view and data compare open windows that do not exist yet:
// until they do, nothing here runs them and they stay disabled.
bool CTarvonApp::OnCommand(UINT id) {
    switch (id) {
    case ID_NEW_CONNECTION:
        OnNewConnect();
        return true;
    case ID_FILE_OPEN:
        OnFileOpen();
        return true;
    case ID_SAVE_SESSION:
        PromptSessionFile(/*load=*/false);
        return true;
    case ID_LOAD_SESSION:
        PromptSessionFile(/*load=*/true);
        return true;
    case ID_CLOSE_SESSION:
        CloseSessionWindows(/*session_command=*/true);
        return true;
    case ID_APP_EXIT:
        // The frame's own close: its children are asked and the session is
        // saved, and a refusal keeps everything open.
        if (QWidget* frame = m_main_frame.data()) {
            frame->close();
        }
        return true;
    case ID_FILE_PRINT_SETUP:
        OnFilePrintSetup();
        return true;
    case ID_SPEED_TYPING:
        OnSpeedTyping();
        return true;
    case ID_APP_ABOUT:
        OnAbout();
        return true;
    case ID_NEW_SERVER_VIEW:
        OpenNewDocument(kTemplateServer);
        return true;
    case ID_VISUAL_DIFF:
        OpenNewDocument(kTemplateDataCompare);
        return true;
    case ID_QUICK_DIFF:
        // The button is a drop area: texts and files dropped on it go to
        // Quick Diff; a click alone has nothing to send.
        return true;
    default:
        if (id >= ID_RECENT_SESSION_FIRST && id < ID_RECENT_SESSION_FIRST + kRecentSessionCount) {
            OpenRecentSession(static_cast<int>(id) - ID_RECENT_SESSION_FIRST);
            return true;
        }
        return false;
    }
}

bool CTarvonApp::OnUpdateCommand(UINT id, SCommandState& state) {
    switch (id) {
    case ID_NEW_CONNECTION:
    case ID_FILE_OPEN:
    case ID_SAVE_SESSION:
    case ID_LOAD_SESSION:
    case ID_CLOSE_SESSION:
    case ID_FILE_PRINT_SETUP:
    case ID_SPEED_TYPING:
    case ID_APP_ABOUT:
    case ID_NEW_SERVER_VIEW:
    case ID_VISUAL_DIFF:
    case ID_QUICK_DIFF:
        state.enabled = true;
        return true;
    case ID_APP_EXIT:
        state.enabled = !m_main_frame.isNull();
        return true;
    default:
        if (id >= ID_RECENT_SESSION_FIRST && id < ID_RECENT_SESSION_FIRST + kRecentSessionCount) {
            state.enabled = static_cast<int>(id) - ID_RECENT_SESSION_FIRST < m_recent_sessions.GetSize();
            return true;
        }
        return false;
    }
}
