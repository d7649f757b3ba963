#pragma once
// The compare window in the application: CDataCompareFrame is the MDI child
// frame of a "DataC" document, with the window's toolbar over the compare
// view (windows/compare_data_view.h). It opens as Visual Diff (the three
// panes) or, when the application's Quick Diff slots hold both sides, as a
// Quick Diff of them, emptying the slots.
//
// InstallDataCompareFactory plugs the frame into the "DataC" template;
// InstallQuickDiffDropArea makes the main toolbar's Quick Diff button take
// dropped texts and files.
//
// Threads: the window thread only.

#include "framework/search_source.h"
#include "shell/mdi_child_base_wnd.h"
#include "windows/compare_data_view.h"

class CMainFrame;
class CNewToolBar;
class KDocTemplateRegistry;
struct SProgramServices;

class CDataCompareFrame : public CMDIChildBaseWnd, public ISearchSource {
public:
    // The toolbar shows the actions of `services.commands`; the compare
    // window reads the script settings of `services.app`.
    explicit CDataCompareFrame(const SProgramServices& services, QWidget* parent = nullptr);
    ~CDataCompareFrame() override;

    CCompareDataView& GetView() {
        return *m_view;
    }
    CNewToolBar& GetToolBar() {
        return *m_toolbar;
    }

    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;

    // The two grids, left first, for the find dialog.
    ISearchable* GetNextSearchable(ISearchable* after) override;
    ISearchable* GetSearchableOf(QWidget* window) override;
    void ActivateSearchHit(ISearchable* part, int line, int position) override;
    CString GetSearchCaption() override;

private:
    CNewToolBar* m_toolbar = nullptr;
    CCompareDataView* m_view = nullptr;
};

// Makes the "DataC" template open CDataCompareFrame frames; false when the
// registry has no such template.
bool InstallDataCompareFactory(KDocTemplateRegistry& registry, const SProgramServices& services);

// The Quick Diff button of the main toolbar takes drops: a dropped text, or
// the first dropped file's text, goes to the application's Quick Diff.
void InstallQuickDiffDropArea(CMainFrame& frame);
