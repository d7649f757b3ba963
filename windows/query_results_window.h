#pragma once
// Results in New Window: the query window hands its shown result view to a
// floating results window, which keeps a copy of its own. Made with the
// window.

class CChildFrame;
class KCommandTable;

class KQueryResultsWindow {
public:
    explicit KQueryResultsWindow(CChildFrame& frame);
    KQueryResultsWindow(const KQueryResultsWindow&) = delete;
    KQueryResultsWindow& operator=(const KQueryResultsWindow&) = delete;

    // ResultsNewWindow (32095), enabled while a result is shown.
    void RegisterCommands(KCommandTable& table);

    // Opens the floating window on a copy of the shown result view, with the
    // columns as the user left them; false when there is no result.
    bool Open();
    bool CanOpen() const;

private:
    CChildFrame& m_frame;
};
