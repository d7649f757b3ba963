/*
 * Puts the Options dialog together from a table of page rows and moves the user between the pages.
 * Prepare makes one hidden page and one tree node per row, tied by page id. From then on the tree
 * selection drives the dialog: OnPageSelChanged maps the current node to its page, has it
 * initialise itself and brings it to the front. m_shown_page records the outcome and decides what
 * the Apply button writes. Pages write first and the applied handler runs after them, so it can
 * read the new settings.
 */
#include "shell/options_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <utility>

#include "foundation/lang_text.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/editor_option_pages.h"
#include "shell/option_general.h"
#include "shell/option_scripting.h"
#include "shell/option_servers.h"
#include "shell/options_result_dlg.h"
#include "shell/theme_colors_page.h"

namespace {

// Wide enough for the longest DBMS name under Servers.
constexpr int kTreeWidth = 200;
// The size the dialog opens at: room for the widest page's edits.
constexpr int kDefaultWidth = 680;
constexpr int kDefaultHeight = 540;
constexpr int kPageIdRole = Qt::UserRole;

// A constructor has no address, so this wraps it as the plain function a registration row stores.
// Such a pointer carries no state, which is why the DBMS pages take their family index as a
// template argument.
template <class TPage> COptionPageBaseDlg* MakePage(QWidget* parent) {
    return new TPage(parent);
}

// One page per DBMS family under Servers, in the family table's order.
template <std::size_t... index>
void AppendDbmsPages(std::vector<SOptionPageRegistration>& pages, std::index_sequence<index...>) {
    (pages.push_back({DbmsPageNodeKey(DbmsPageFamilies()[index]), DbmsPageFamilies()[index].page_id,
                      IDD_OPTIONS_SERVERS, &MakeDbmsOptionsPage<index>}),
     ...);
}

} // namespace

// The pages in tree order; a page of its own is one line here.
const std::vector<SOptionPageRegistration>& OptionPageRegistrations() {
    static const std::vector<SOptionPageRegistration> kPages = [] {
        std::vector<SOptionPageRegistration> pages = {
            {u"General", IDD_OPTIONS_GENERAL, 0, &MakePage<COptionGeneral>},
            {u":Theme / Colors", IDD_OPTIONS_THEME, 0, &MakePage<CThemeColorsPage>},
            {u"Editor", IDD_OPTIONS_EDITOR, 0, &MakePage<CEditorOptionsPage>},
            {u"Intellisense", IDD_OPTIONS_INTELLISENSE, 0, &MakePage<CIntellisenseOptionsPage>},
            {u"Results", IDD_OPTIONS_RESULTS, 0, &MakePage<COptionsResultDlg>},
            {u"ScriptingLog", IDD_OPTIONS_SCRIPTING, 0, &MakePage<CScriptingOptionsPage>},
            {u"ImportExport", IDD_OPTIONS_IMPORT_EXPORT, 0, &MakePage<CImportExportOptionsPage>},
            {u"SQLFormatter", IDD_OPTIONS_SQL_FORMATTER, 0, &MakePage<CBeautifyOptionsPage>},
            {u"Servers", IDD_OPTIONS_SERVERS, 0, &MakePage<COptionServersDlg>},
        };
        // Indexes 0 to 13 add fourteen rows after the nine above. They must follow the Servers
        // row, because Prepare looks for a parent only among the nodes already made.
        AppendDbmsPages(pages, std::make_index_sequence<kDbmsPageFamilyCount>());
        return pages;
    }();
    return kPages;
}

COptionsDlg::COptionsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ToQString(TranslateCaption(u"WOptions")));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1010"));
    m_tree->setHeaderHidden(true);
    m_tree->setFixedWidth(kTreeWidth);
    m_pages_area = new QStackedWidget(this);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(ToQString(TranslateCaption(u"OK")), QDialogButtonBox::AcceptRole);
    buttons->addButton(ToQString(TranslateCaption(u"Cancel")), QDialogButtonBox::RejectRole);
    QPushButton* apply = buttons->addButton(ToQString(TranslateCaption(u"Apply")), QDialogButtonBox::ApplyRole);
    apply->setObjectName(QStringLiteral("1062"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COptionsDlg::reject);
    // An ApplyRole button raises neither accepted nor rejected, so it needs a connection of its
    // own.
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });

    auto* top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addWidget(m_pages_area, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    resize(kDefaultWidth, kDefaultHeight);
}

COptionsDlg::~COptionsDlg() = default;

int COptionsDlg::RunAtPage(int page_id) {
    Prepare(page_id);
    return exec();
}

void COptionsDlg::Prepare(int page_id) {
    // Pages and nodes are made once; a later call only changes the selection.
    if (!m_prepared) {
        m_prepared = true;
        std::map<int, QTreeWidgetItem*> items;
        for (const SOptionPageRegistration& row : OptionPageRegistrations()) {
            COptionPageBaseDlg* page = row.make(m_pages_area);
            page->hide();
            m_pages_area->addWidget(page);
            m_pages.push_back(page);
            const auto parent = items.find(row.parent_page_id);
            // A parent id that is not in the map yet, such as the 0 of a top-level row, puts the
            // node at the top of the tree.
            auto* item = parent != items.end() ? new QTreeWidgetItem(parent->second) : new QTreeWidgetItem(m_tree);
            item->setText(0, ToQString(TranslateCaption(row.node_key)));
            item->setData(0, kPageIdRole, row.page_id);
            items[row.page_id] = item;
        }
        m_tree->expandAll();
        // Connected after all nodes exist, so filling the tree cannot initialise a page.
        connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnPageSelChanged(); });
    }
    if (!SelectPage(page_id)) {
        SelectPage(IDD_OPTIONS_GENERAL);
    }
}

COptionPageBaseDlg* COptionsDlg::FindPage(int page_id) const {
    for (COptionPageBaseDlg* page : m_pages) {
        if (page->GetPageId() == page_id) {
            return page;
        }
    }
    return nullptr;
}

bool COptionsDlg::SelectPage(int page_id) {
    for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it) {
        if ((*it)->data(0, kPageIdRole).toInt() == page_id) {
            m_tree->setCurrentItem(*it);
            // Selecting the current item again reports no change.
            OnPageSelChanged();
            return true;
        }
    }
    return false;
}

void COptionsDlg::OnPageSelChanged() {
    QTreeWidgetItem* item = m_tree->currentItem();
    COptionPageBaseDlg* page = item != nullptr ? FindPage(item->data(0, kPageIdRole).toInt()) : nullptr;
    // A node whose id matches no page's GetPageId leaves the old page in view. The test for the
    // shown page also absorbs the second call that SelectPage makes after a real change.
    if (page == nullptr || page == m_shown_page) {
        return;
    }
    // Initialised before it comes to the front. This runs again on each return to a page, so
    // OnInitDialog has to cope with repeated calls.
    page->OnInitDialog();
    m_pages_area->setCurrentWidget(page);
    m_shown_page = page;
}

bool COptionsDlg::IsThemeChanged() const {
    for (const COptionPageBaseDlg* page : m_pages) {
        if (page->IsThemeChanged()) {
            return true;
        }
    }
    return false;
}

void COptionsDlg::ApplyOptions() {
    if (m_applied) {
        m_applied(IsThemeChanged());
    }
}

void COptionsDlg::OnApply() {
    // Edits on other pages stay in their controls, unwritten, until OK or until Apply is pressed
    // on those pages.
    if (m_shown_page != nullptr) {
        m_shown_page->Apply();
    }
    ApplyOptions();
}

void COptionsDlg::accept() {
    // Pages that were not shown are called too, so a page's Apply must do nothing before it is
    // initialised, as COptionsResultDlg's does.
    for (COptionPageBaseDlg* page : m_pages) {
        page->Apply();
    }
    ApplyOptions();
    QDialog::accept();
}
