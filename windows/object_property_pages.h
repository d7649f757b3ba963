#pragma once
// The pages of the Object Properties dialog (object_properties_dlg.h): small
// resizable child dialogs, each filled once, when it is made, by one
// synchronous request on the connection of the current-object slots
// (GetObjectTransfer(): the object last chosen for properties and its
// connection handler, filled by the window that opens the dialog).
//
//   DlgPage_TableColumns        the columns (catalog operation 200)
//   DlgPage_TableIndexes        keys, constraints and indexes (210)
//   DlgPage_TablePermissions    one row per grantee, one column per privilege (208)
//   CDlg_ObjectPropertiesSource the object's script in an SQL editor view
//   CDlg_ObjectDependencies     the objects that depend on it, as a report (209)
//
// A request the connection refuses (it is busy) or that fails leaves the page
// empty: the page shows the connection's result text in place of its control
// and an error box says the same.
//
// What turns catalog rows into the pages' rows is kept in pure functions
// below, so it is tested on data sets of its own.

#include <QPointer>

#include <memory>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_object.h"
#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "grid/format/report_grid.h"
#include "platform/core/c_string.h"
#include "windows/dlg_base.h"

class CEditObjView;
class CGridWnd;
class KConnectionHandler;
class QLabel;
class QTreeWidget;

// Dialog templates and control ids the pages stand for.
inline constexpr int IDD_PAGE_TABLE_COLUMNS = 180;
inline constexpr int IDD_PAGE_TABLE_INDEXES = 262;
inline constexpr int IDD_PAGE_TABLE_PERMISSIONS = 203;
inline constexpr int IDD_PAGE_OBJECT_SOURCE = 206;
inline constexpr int IDD_PAGE_OBJECT_DEPENDENCIES = 273;
inline constexpr int kPageListViewId = 1046;
inline constexpr int kPageSourceViewId = 1052;

// Script bits of the source page's script: CREATE, GRANTs, the batch
// terminator and names with their owner.
inline constexpr DWORD kSourcePageScriptFlags = 0x21006;

// ---- Rows of the pages --------------------------------------------------------------------------

// A list page's content: column titles and rows of texts, one per title.
struct SPropertyRows {
    std::vector<CString> titles;
    std::vector<std::vector<CString>> rows;
};

// Columns page from a column description set (operation 200): name, type as
// written in DDL, nullable, identity, default, bound default, check, rule.
SPropertyRows TableColumnRows(SDBDataSet& columns);
// Constraints page from an index layout set (operation 210).
SPropertyRows TableIndexRows(SDBDataSet& indexes);
// Permissions page from a permission layout set (operation 208): one row per
// grantee (the first spelling of the name, compared ignoring case), one
// column each for SELECT, UPDATE, DELETE, INSERT and EXECUTE holding the
// grant's kind and, for a column grant, its columns in parentheses. Rows of
// other privileges are left out.
SPropertyRows TablePermissionRows(SDBDataSet& permissions);
// The dependency report: row 0 is one caption cell over all the result's
// columns in the style "Header1"; then one row per result row.
void BuildDependencyReport(SDBDataSet& dependencies, KReportGrid& report);

// ---- Pages ----------------------------------------------------------------------------------------

// What every page shares: the request with its refusal, and the text shown
// in place of the page's control when the request was refused or failed.
class CPropertyPageBase : public CDlgBase {
public:
    explicit CPropertyPageBase(QWidget* parent);
    ~CPropertyPageBase() override;

    // Makes the page's control over the whole page, anchors it to all sides
    // and fills it. The page's size at this call is its smallest.
    void InitPage();
    // The connection's result text after a refused or failed request; empty
    // when the page was filled.
    const CString& GetFailureText() const {
        return m_failure_text;
    }
    // The text the page shows instead of its control; null until a failure.
    QLabel* GetFailureLabel() const {
        return m_failure_label;
    }
    // Escape in a page closes the dialog the page is in, not the page.
    void reject() override;

protected:
    // The page's one control, made as a child of the page.
    virtual QWidget* CreateControl() = 0;
    // Runs the page's request on the handler and fills the control; false
    // when the request failed (the handler's result text says why).
    virtual bool Fill(KConnectionHandler& handler, const SDbObject& object) = 0;
    // Sets the handler's synchronous mark and runs the request; a refusal or
    // a failure leaves the page empty with the result text shown.
    bool RunRequest(KConnectionHandler& handler, const SDbObject& object);

private:
    void ShowFailure(const CString& text);

    QWidget* m_control = nullptr;
    QLabel* m_failure_label = nullptr;
    CString m_failure_text;
};

// A page whose control is a report list (control 1046): full-row selection,
// every column sized to its contents and title after filling.
class CPropertyListPage : public CPropertyPageBase {
public:
    explicit CPropertyListPage(QWidget* parent);
    QTreeWidget* GetList() const {
        return m_list;
    }

protected:
    QWidget* CreateControl() override;
    void ShowRows(const SPropertyRows& rows);

private:
    QTreeWidget* m_list = nullptr;
};

class DlgPage_TableColumns : public CPropertyListPage {
public:
    using CPropertyListPage::CPropertyListPage;
    int GetTemplateId() const override {
        return IDD_PAGE_TABLE_COLUMNS;
    }

protected:
    bool Fill(KConnectionHandler& handler, const SDbObject& object) override;
};

class DlgPage_TableIndexes : public CPropertyListPage {
public:
    using CPropertyListPage::CPropertyListPage;
    int GetTemplateId() const override {
        return IDD_PAGE_TABLE_INDEXES;
    }

protected:
    bool Fill(KConnectionHandler& handler, const SDbObject& object) override;
};

class DlgPage_TablePermissions : public CPropertyListPage {
public:
    using CPropertyListPage::CPropertyListPage;
    int GetTemplateId() const override {
        return IDD_PAGE_TABLE_PERMISSIONS;
    }

protected:
    bool Fill(KConnectionHandler& handler, const SDbObject& object) override;
};

// The object's script (CREATE, grants) in an SQL editor view bound to the
// object's connection. `shown_type` is the type the page shows: a package's
// body page shows the package body, a type of its own.
class CDlg_ObjectPropertiesSource : public CPropertyPageBase {
public:
    CDlg_ObjectPropertiesSource(QWidget* parent, OBJECT_TYPE shown_type);
    int GetTemplateId() const override {
        return IDD_PAGE_OBJECT_SOURCE;
    }
    OBJECT_TYPE GetShownType() const {
        return m_shown_type;
    }
    CEditObjView* GetView() const {
        return m_view;
    }

protected:
    QWidget* CreateControl() override;
    bool Fill(KConnectionHandler& handler, const SDbObject& object) override;

private:
    OBJECT_TYPE m_shown_type;
    CEditObjView* m_view = nullptr;
};

// The objects that depend on the object, in a grid over a KReportGrid.
// Escape in the grid closes the dialog the page is in.
class CDlg_ObjectDependencies : public CPropertyPageBase {
public:
    explicit CDlg_ObjectDependencies(QWidget* parent);
    ~CDlg_ObjectDependencies() override;
    int GetTemplateId() const override {
        return IDD_PAGE_OBJECT_DEPENDENCIES;
    }
    CGridWnd* GetGrid() const {
        return m_grid;
    }
    KReportGrid& GetReport() {
        return m_report;
    }

protected:
    QWidget* CreateControl() override;
    bool Fill(KConnectionHandler& handler, const SDbObject& object) override;

private:
    bool OnGridEvent(const KGuiEvent& event);

    KReportGrid m_report;
    CGridWnd* m_grid = nullptr;
    KDelegator<CDlg_ObjectDependencies, KGuiEvent> m_grid_events;
};
