#pragma once
// A scripted bulk copy utility for the program tests: a shell script named
// `bcp` in a folder of its own, put first on the PATH, which records its
// arguments, its environment and what it read on standard input, writes a
// line to each of standard output and standard error and ends with the exit
// status it was written with. The object menus' Bulk Copy commands then run
// it as they would run the server's own utility.

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/gui/file_dialog.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "windows/child_frame.h"
#include "windows/query_import.h"

class SScriptedBcp {
public:
    SScriptedBcp() = default;
    ~SScriptedBcp() {
        KFileDialog::SetExecHookForTesting(nullptr);
    }
    SScriptedBcp(const SScriptedBcp&) = delete;
    SScriptedBcp& operator=(const SScriptedBcp&) = delete;

    // Writes the script, ending with `exit_status`, and puts its folder
    // first on the PATH.
    void Install(int exit_status) {
        std::string script = R"(#!/bin/sh
printf '%s\n' "$@" > 'RECORD/args'
env > 'RECORD/env'
cat > 'RECORD/stdin'
echo 'Starting copy...'
echo 'scripted bcp: status STATUS' >&2
exit STATUS
)";
        ReplaceAll(script, "RECORD", m_folder.Root());
        ReplaceAll(script, "STATUS", std::to_string(exit_status));
        std::filesystem::create_directories(m_folder.Native("bin"));
        m_folder.Put("bin/bcp", script);
        std::filesystem::permissions(m_folder.Native("bin/bcp"), std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_environment.Set("PATH", m_folder.Native("bin") + ":" + (path != nullptr ? path : ""));
    }
    // A PATH of one empty folder, where no bcp is found.
    void LeaveOffThePath() {
        std::filesystem::create_directories(m_folder.Native("empty"));
        m_environment.Set("PATH", m_folder.Native("empty"));
    }

    // The next file dialog is accepted on `path`; `saving` gets whether it
    // was a Save dialog.
    static void AcceptNextFileDialog(const std::string& path, bool* saving) {
        KFileDialog::SetExecHookForTesting([path, saving](KFileDialog& dialog) {
            *saving = dialog.acceptMode() == QFileDialog::AcceptSave;
            dialog.selectFile(QString::fromStdString(path));
            return static_cast<int>(QDialog::Accepted);
        });
    }

    // The arguments the script was started with, one per line as given.
    std::vector<std::string> Arguments() const {
        std::vector<std::string> lines;
        std::string text = m_folder.Read("args");
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
    std::string Environment() const {
        return m_folder.Read("env");
    }
    std::string StandardInput() const {
        return m_folder.Read("stdin");
    }
    bool Ran() const {
        return std::filesystem::exists(m_folder.Native("args"));
    }
    std::string Folder() const {
        return m_folder.Root();
    }

    // Waits until the window's bulk copies have ended (their end line
    // shown); false when one still runs after a generous while.
    static bool WaitForBulkCopies(CChildFrame& frame) {
        constexpr auto kGenerous = std::chrono::seconds(60);
        const auto guard = std::chrono::steady_clock::now() + kGenerous;
        while (frame.GetImport().GetRunningConsoleCount() > 0) {
            if (std::chrono::steady_clock::now() > guard) {
                return false;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QApplication::processEvents();
        return true;
    }

private:
    static void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }

    STempFolder m_folder{"tw_bcp_"};
    SScopedEnvironment m_environment;
};
