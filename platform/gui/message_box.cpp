/*
 * Asks the user a question and returns the chosen answer as an ID value. TwMessageBox tries the
 * installed hook, then the headless answer, and only then builds a Qt box on the window thread.
 * MessageBoxButtons is the one source of a box's answers: the buttons, the default, the escape
 * button and the safe answer are all derived from its list. The hook is the only shared state, and
 * it is read and replaced under a mutex.
 */
#include "platform/gui/message_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <mutex>

#include "platform/gui/qt_text.h"
#include "platform/gui/window_thread.h"

namespace {

std::mutex g_hook_mutex;
std::shared_ptr<MessageBoxHook> g_hook; // guarded by g_hook_mutex; null: no hook

// Returns a shared reference, so the hook runs outside the lock and survives being replaced during
// its call. A hook may therefore install another hook without deadlock.
std::shared_ptr<MessageBoxHook> GetHook() {
    std::lock_guard lock(g_hook_mutex);
    return g_hook;
}

// Hands back the previous hook, so that one is destroyed, if at all, after the lock is released.
std::shared_ptr<MessageBoxHook> ExchangeHook(std::shared_ptr<MessageBoxHook> hook) {
    std::lock_guard lock(g_hook_mutex);
    std::swap(g_hook, hook);
    return hook;
}

// Platforms that never put a window on a screen, where a modal box would
// wait for a click that cannot come.
bool IsHeadlessPlatform() {
    // Without an application no widget can be made, so this counts as headless too.
    if (QGuiApplication::instance() == nullptr) {
        return true;
    }
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Each known answer needs a Qt button of its own, because ShowQtBox finds the answer by comparing
// buttons. Save and Discard are borrowed for the two answers that ShowQtBox relabels.
QMessageBox::StandardButton QtButtonFor(int answer) {
    switch (answer) {
    case IDOK:
        return QMessageBox::Ok;
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDABORT:
        return QMessageBox::Abort;
    case IDRETRY:
        return QMessageBox::Retry;
    case IDIGNORE:
        return QMessageBox::Ignore;
    case IDYES:
        return QMessageBox::Yes;
    case IDNO:
        return QMessageBox::No;
    case IDSAVEAS:
        return QMessageBox::Save;
    case IDQUITUNSAVED:
        return QMessageBox::Discard;
    default:
        return QMessageBox::NoButton;
    }
}

QMessageBox::Icon QtIconFor(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int ShowQtBox(QWidget* parent, const SMessageBoxRequest& request) {
    const std::vector<int> answers = MessageBoxButtons(request.type);
    QMessageBox box(parent);
    box.setIcon(QtIconFor(request.type));
    box.setText(ToQString(request.text));
    box.setWindowTitle(request.caption.IsEmpty() ? QCoreApplication::applicationName() : ToQString(request.caption));
    for (int answer : answers) {
        QPushButton* button = box.addButton(QtButtonFor(answer));
        if (answer == IDSAVEAS) {
            button->setText(QStringLiteral("Save As…"));
        } else if (answer == IDQUITUNSAVED) {
            button->setText(QStringLiteral("Quit without saving"));
        }
    }
    // The default is stored as an index from bit 8 up: MB_DEFBUTTON2 is 0x100, which gives 1, the
    // No of an MB_YESNO box. An index past the last button is ignored.
    const size_t default_index = (request.type & MB_DEFMASK) >> 8;
    if (default_index < answers.size()) {
        box.setDefaultButton(QtButtonFor(answers[default_index]));
    }
    const int safe_answer = MessageBoxSafeAnswer(request.type);
    // Escape then gives the same answer as a headless run, for example No for MB_YESNO.
    box.setEscapeButton(QtButtonFor(safe_answer));
    box.exec();
    for (int answer : answers) {
        if (box.clickedButton() == box.button(QtButtonFor(answer))) {
            return answer;
        }
    }
    return safe_answer;
}

} // namespace

// The order matters, since the default-button index counts along this list. An unknown button set
// gets OK alone.
std::vector<int> MessageBoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_RETRYSAVEASQUITCANCEL:
        return {IDRETRY, IDSAVEAS, IDQUITUNSAVED, IDCANCEL};
    default:
        return {IDOK};
    }
}

int MessageBoxSafeAnswer(UINT type) {
    const std::vector<int> answers = MessageBoxButtons(type);
    // The first of these the box has wins: MB_YESNOCANCEL gives Cancel although it also has No.
    for (int preferred : {IDCANCEL, IDNO, IDABORT}) {
        if (std::find(answers.begin(), answers.end(), preferred) != answers.end()) {
            return preferred;
        }
    }
    return IDOK;
}

int TwMessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type) {
    const SMessageBoxRequest request{text, caption, type};
    // Asked before the headless check, so scripted answers also work on the offscreen platform.
    if (const auto hook = GetHook(); hook != nullptr && *hook) {
        return (*hook)(request);
    }
    if (IsHeadlessPlatform()) {
        return MessageBoxSafeAnswer(type);
    }
    int answer = MessageBoxSafeAnswer(type);
    // The lambda writes to a local by reference, which relies on the call waiting until the box is
    // closed.
    RunOnWindowThread([&] { answer = ShowQtBox(parent, request); });
    return answer;
}

int TwMessageBox(const CString& text, UINT type) {
    return TwMessageBox(nullptr, text, CString(), type);
}

void SetMessageBoxHookForTesting(MessageBoxHook hook) {
    // An empty function is stored as null, which GetHook's caller takes as no hook.
    ExchangeHook(hook ? std::make_shared<MessageBoxHook>(std::move(hook)) : nullptr);
}

KMessageBoxHookScope::KMessageBoxHookScope(MessageBoxHook hook)
    : m_previous(ExchangeHook(hook ? std::make_shared<MessageBoxHook>(std::move(hook)) : nullptr)) {
}

// Nested scopes must end in reverse order, and a hook set in between is dropped here.
KMessageBoxHookScope::~KMessageBoxHookScope() {
    ExchangeHook(std::move(m_previous));
}
