#pragma once
// COptionsDlg: Tools > Options. A tree of pages on the left (control 1010)
// and the chosen page beside it; OK applies every page that was shown, Apply
// (1062) the page shown now, and both then make the application re-read its
// cached settings and tell every window (CTarvonApp::ApplyOptions), with the
// main window shown again when the colour theme changed. Cancel writes
// nothing; what an earlier Apply wrote stays written.
//
// The pages come from one registration table (options_dlg.cpp): a node key, a
// page id, the id of the parent node and the page's maker. A page is made
// hidden when the dialog opens and built and loaded when it is first shown
// (COptionPageBaseDlg), so the store is read afresh each time the dialog
// opens.
//
// Threads: the window thread only.

#include <QDialog>

#include <functional>
#include <vector>

class COptionPageBaseDlg;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

inline constexpr int IDC_OPTIONS_TREE = 1010;
inline constexpr int IDC_OPTIONS_APPLY = 1062;

// One page of the tree.
struct SOptionPageRegistration {
    // The node's language key (":" before a literal text).
    const char16_t* node_key;
    int page_id;
    // The page id of the node above; 0 at the top.
    int parent_page_id;
    COptionPageBaseDlg* (*make)(QWidget* parent);
};

// The registered pages in tree order.
const std::vector<SOptionPageRegistration>& OptionPageRegistrations();

class COptionsDlg : public QDialog {
public:
    explicit COptionsDlg(QWidget* parent = nullptr);
    ~COptionsDlg() override;

    // Opens the dialog at the page of that id (General when no page has it)
    // and runs it modally; QDialog's result.
    int RunAtPage(int page_id);
    // What RunAtPage does before it runs the dialog: the tree, the pages and
    // the first page shown. For callers that show the dialog themselves.
    void Prepare(int page_id);

    // Shows the page of that id; false, changing nothing, for an unknown id.
    bool SelectPage(int page_id);
    // The page shown now; null before the first is shown.
    COptionPageBaseDlg* GetShownPage() const {
        return m_shown_page;
    }
    // The page of that id; null for an unknown id.
    COptionPageBaseDlg* FindPage(int page_id) const;
    QTreeWidget& GetTree() const {
        return *m_tree;
    }

    // Button 1062: the shown page, then the application's re-read.
    void OnApply();
    // OK: every page, then the application's re-read, then the dialog closes.
    void accept() override;

    // The application's re-read after the pages wrote the store, told
    // whether the colour theme changed; without one (a unit test) only the
    // store is written.
    using FApplied = std::function<void(bool theme_changed)>;
    void SetAppliedHandler(FApplied applied) {
        m_applied = std::move(applied);
    }

private:
    void OnPageSelChanged();
    void ApplyOptions();
    bool IsThemeChanged() const;

    QTreeWidget* m_tree = nullptr;
    QStackedWidget* m_pages_area = nullptr;
    std::vector<COptionPageBaseDlg*> m_pages;
    COptionPageBaseDlg* m_shown_page = nullptr;
    bool m_prepared = false;
    FApplied m_applied;
};
