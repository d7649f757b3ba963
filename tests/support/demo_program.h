#pragma once
// What the demo programs share: Tarvon started as the README's run command
// starts it, on the demo database prepared in a folder of the demo's own
// (tools/demo/prepare_demo.sh, named by TW_PREPARE_DEMO_SCRIPT, which the
// demo's target defines), its main window shown at the top left, and the
// query window the demo session brings back, connected. At the end the query
// window closes without asking to save what the demo typed, and the
// application ends. The settings live in that folder, so the user's own are
// never touched.

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QProcess>
#include <QSize>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/gui/message_box.h"
#include "shell/main_frame.h"
#include "shell/query_window_factory.h"
#include "shell/tarvon_app.h"
#include "shell/tarvon_doc.h"
#include "tests/support/settings_sandbox.h"

#ifndef TW_PREPARE_DEMO_SCRIPT
#error "TW_PREPARE_DEMO_SCRIPT names tools/demo/prepare_demo.sh; the demo's target defines it"
#endif

class KDemoProgram {
public:
    // Starts it all in `folder` (a QApplication exists already); Ok() tells
    // whether every step went, and what failed is on stderr.
    KDemoProgram(const std::string& folder, char** argv, QSize frame_size) : m_settings(folder) {
        if (!PrepareRunFolder(QString::fromStdString(m_settings.ProgramDir()))) {
            return;
        }
        // The application reads its own command line; the demo's options
        // are not for it.
        m_app.emplace(m_argc, argv);
        if (!m_app->InitInstance() || m_app->GetMainFrame() == nullptr) {
            std::fputs("the application did not start\n", stderr);
            m_app.reset();
            return;
        }
        CMainFrame* frame = m_app->GetMainFrame();
        frame->move(0, 0);
        frame->resize(frame_size);
        frame->show();
        QApplication::processEvents();
        auto* child = dynamic_cast<CQueryChildWnd*>(frame->GetMdiArea().activeSubWindow());
        auto* document = child != nullptr ? dynamic_cast<CTarvonDoc*>(child->GetDocument()) : nullptr;
        if (document == nullptr || !document->GetConnection().IsIdle() ||
            child->GetQueryWindow().GetActiveScriptView() == nullptr) {
            std::fputs("the session did not bring back a query window connected to the demo database\n", stderr);
            return;
        }
        m_child = child;
    }
    ~KDemoProgram() {
        if (!m_app) {
            return;
        }
        {
            KMessageBoxHookScope no_saving([](const SMessageBoxRequest&) { return IDNO; });
            if (!m_child.isNull()) {
                m_child->close();
            }
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        m_app->ExitInstance();
    }
    KDemoProgram(const KDemoProgram&) = delete;
    KDemoProgram& operator=(const KDemoProgram&) = delete;

    bool Ok() const {
        return !m_child.isNull();
    }
    CTarvonApp& App() {
        return *m_app;
    }
    CMainFrame& Frame() {
        return *m_app->GetMainFrame();
    }
    CQueryChildWnd& Child() {
        return *m_child;
    }
    CChildFrame& Query() {
        return m_child->GetQueryWindow();
    }

private:
    // Prepares `folder` as the run command does; false (and why, on stderr)
    // when it could not.
    static bool PrepareRunFolder(const QString& folder) {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), {QStringLiteral(TW_PREPARE_DEMO_SCRIPT), folder});
        if (!script.waitForStarted() || !script.waitForFinished(120000)) {
            std::fprintf(stderr, "cannot run %s: %s\n", TW_PREPARE_DEMO_SCRIPT, qPrintable(script.errorString()));
            return false;
        }
        if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
            std::fprintf(stderr, "%s failed:\n%s\n", TW_PREPARE_DEMO_SCRIPT, script.readAll().constData());
            return false;
        }
        return true;
    }

    SSettingsSandbox m_settings;
    int m_argc = 1;
    std::optional<CTarvonApp> m_app;
    QPointer<CQueryChildWnd> m_child;
};
