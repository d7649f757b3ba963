#pragma once
// CDlg_ObjectProperties: the modeless "Object Properties" dialog. It shows
// the object of the current-object slots (GetObjectTransfer(), filled by the
// window that opens it) on pages chosen by the object's type: columns,
// constraints, permissions, the DDL source (a package's header and body) and
// the objects that depend on it. A list on the left picks the page; each page
// is filled once, when the dialog is made (object_property_pages.h).
//
// The dialog deletes itself when it is closed. Where it was when it closed is
// kept for the life of the program, and the next property dialog opens there.
//
// Window thread only.

#include <QRect>

#include <optional>
#include <vector>

#include "dbaccess/db_object.h"
#include "platform/core/c_string.h"
#include "windows/dlg_base.h"

class CPropertyPageBase;
class QListWidget;
class QPushButton;

inline constexpr int IDD_OBJECT_PROPERTIES = 178;
inline constexpr int kPropertyPageListId = 1051;
inline constexpr int kPropertyPagePlaceholderId = 1050;

// The pages a property dialog shows.
enum class EPropertyPage { Columns, Constraints, Permissions, Source, Dependencies };

// One page of an object type: its kind, its caption (a language key, or a
// literal text when `translated` is false), the object type a source page
// shows (0: the object's own) and its icon resource.
struct SPropertyPageSpec {
    EPropertyPage kind;
    const char16_t* caption;
    bool translated;
    OBJECT_TYPE shown_type;
    int icon;
};

// The pages of an object of that type (the system bit is ignored), in order.
std::vector<SPropertyPageSpec> PropertyPagesFor(OBJECT_TYPE type);
// The owner, "." and the name; the name alone without an owner.
CString ObjectDisplayName(const SDbObject& object);

class CDlg_ObjectProperties : public CDlgBase {
    Q_OBJECT

public:
    // A top-level window over `parent`; call Create, then show it.
    explicit CDlg_ObjectProperties(QWidget* parent);
    ~CDlg_ObjectProperties() override;
    int GetTemplateId() const override {
        return IDD_OBJECT_PROPERTIES;
    }

    // Builds the pages of the current-object slots' object (each runs its
    // request now), selects the first and places the dialog where the last
    // one was closed, else centred over its parent.
    void Create();

    int GetPageCount() const {
        return static_cast<int>(m_pages.size());
    }
    // The page's caption and page; null for an index outside the pages.
    CString GetPageTitle(int index) const;
    CPropertyPageBase* GetPage(int index) const;
    // The index of the page whose caption is `title`; -1 when none.
    int FindPage(const char16_t* title) const;
    int GetShownPage() const {
        return m_shown;
    }
    // Shows the page (as a click in the page list does) and hides the one
    // shown before.
    void ShowPage(int index);
    QListWidget* GetPageList() const {
        return m_page_list;
    }

    // The window rectangle the last property dialog closed at, if any.
    static std::optional<QRect> GetSavedRect();
    // Tests: forgets it.
    static void ForgetSavedRectForTesting();

    // Close and Escape: the rectangle is kept, the dialog goes away.
    void reject() override;

private:
    struct SPage {
        CString title;
        CPropertyPageBase* page;
    };
    void AddPage(const SPropertyPageSpec& spec);

    QListWidget* m_page_list = nullptr;
    QWidget* m_placeholder = nullptr;
    QPushButton* m_close = nullptr;
    std::vector<SPage> m_pages;
    int m_shown = -1;
};
