/*
 * Builds a window of property pages for one database object: its type selects a list of page
 * specs, and each spec becomes a page widget plus an entry in the list on the left. Create reads
 * the object from GetObjectTransfer, so those slots must be filled first, and it fills the pages
 * one after another before it returns. Page i in m_pages and row i in the list belong together,
 * since AddPage appends to both, and ShowPage relies on that. A function-local static carries the
 * closing rectangle from one dialog to the next.
 */
#include "windows/object_properties_dlg.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "foundation/lang_text.h"
#include "platform/gui/qt_text.h"
#include "windows/object_property_pages.h"

namespace {

// The dialog's starting layout, in pixels: the page list on the left, the
// pages' place on the right, Close under it.
constexpr int kDialogWidth = 720;
constexpr int kDialogHeight = 440;
constexpr int kMargin = 8;
constexpr int kListWidth = 110;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
// The first entry of the page list sets the height of every entry.
constexpr int kPageItemHeight = 60;

// Icon resources of the pages.
constexpr int kIconColumns = 267;
constexpr int kIconConstraints = 263;
constexpr int kIconPermissions = 268;
constexpr int kIconSource = 269;
constexpr int kIconDependencies = 274;

constexpr SPropertyPageSpec kColumnsPage{EPropertyPage::Columns, u"Columns", true, 0, kIconColumns};
constexpr SPropertyPageSpec kConstraintsPage{EPropertyPage::Constraints, u"Constraints", true, 0, kIconConstraints};
constexpr SPropertyPageSpec kPermissionsPage{EPropertyPage::Permissions, u"Permissions", true, 0, kIconPermissions};
constexpr SPropertyPageSpec kSourcePage{EPropertyPage::Source, u"DDL", false, 0, kIconSource};
constexpr SPropertyPageSpec kDependenciesPage{EPropertyPage::Dependencies, u"Dependencies", true, 0, kIconDependencies};

// Lives as long as the program: the next dialog opens where the last closed.
std::optional<QRect>& SavedRect() {
    // Empty until a dialog has closed, so the first one of a run is not moved by Create.
    static std::optional<QRect> rect;
    return rect;
}

// The page list's pictures: the style's standard icons stand in for the
// icon resources.
QIcon PageIcon(int icon) {
    QStyle* style = QApplication::style();
    switch (icon) {
    case kIconColumns:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case kIconConstraints:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case kIconPermissions:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case kIconDependencies:
        return style->standardIcon(QStyle::SP_FileDialogListView);
    // kIconSource has no case of its own and ends here with the plain file icon.
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

} // namespace

std::vector<SPropertyPageSpec> PropertyPagesFor(OBJECT_TYPE type) {
    // Every branch returns at least one page, so page 0 exists for each type.
    switch (type & OBJ_TYPE_MASK) {
    case OBJ_TABLE:
        return {kColumnsPage, kConstraintsPage, kPermissionsPage, kDependenciesPage};
    case OBJ_VIEW:
        return {kColumnsPage, kPermissionsPage, kDependenciesPage};
    case OBJ_PROCEDURE:
    case OBJ_FUNCTION:
    case OBJ_MACRO:
        return {kSourcePage, kPermissionsPage, kDependenciesPage};
    case OBJ_RULE:
    case OBJ_DEFAULT:
    case OBJ_TRIGGER:
    case OBJ_SYNONYM:
    case OBJ_ALIAS:
        return {kSourcePage, kDependenciesPage};
    // Both pages are of the Source kind and differ only in caption and shown type. Header comes
    // first and is therefore the page Create selects.
    case OBJ_PACKAGE:
        return {{EPropertyPage::Source, u"Header", true, OBJ_PACKAGE, kIconSource},
                {EPropertyPage::Source, u"Body", true, OBJ_PACKAGE_BODY, kIconSource}};
    default:
        return {kSourcePage};
    }
}

CString ObjectDisplayName(const SDbObject& object) {
    CString name;
    // A null owner and an empty one count the same. Owner "dbo" with name "orders" gives
    // "dbo.orders"; without an owner it is "orders".
    if (object.owner != nullptr && object.owner[0] != u'\0') {
        name = object.owner;
        name += u".";
    }
    name += object.name;
    return name;
}

CDlg_ObjectProperties::CDlg_ObjectProperties(QWidget* parent) : CDlgBase(parent, Qt::Dialog) {
    // Stands only until Create puts the object's name in the title.
    setWindowTitle(ToQString(TranslateCaption(u"ObjPropTitle")));
    resize(kDialogWidth, kDialogHeight);
    m_page_list = new QListWidget(this);
    m_page_list->setObjectName(QString::number(kPropertyPageListId));
    m_page_list->setViewMode(QListView::IconMode);
    m_page_list->setFlow(QListView::TopToBottom);
    m_page_list->setMovement(QListView::Static);
    m_page_list->setWrapping(false);
    m_page_list->setIconSize(QSize(32, 32));
    m_page_list->setGeometry(kMargin, kMargin, kListWidth, kDialogHeight - 2 * kMargin);
    const int page_left = 2 * kMargin + kListWidth;
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QString::number(kPropertyPagePlaceholderId));
    // With the constants above the pages start at x = 2 * 8 + 110 = 126 and are 720 - 126 - 8 =
    // 586 wide and 440 - 24 - 26 = 390 high. They end at y = 398, one margin above the button at
    // 406.
    m_placeholder->setGeometry(page_left, kMargin, kDialogWidth - page_left - kMargin,
                               kDialogHeight - 3 * kMargin - kButtonHeight);
    // Never shown: AddPage only takes its rectangle.
    m_placeholder->hide();
    m_close = new QPushButton(ToQString(TranslateCaption(u"Close")), this);
    m_close->setGeometry(kDialogWidth - kMargin - kButtonWidth, kDialogHeight - kMargin - kButtonHeight, kButtonWidth,
                         kButtonHeight);
    connect(m_close, &QPushButton::clicked, this, &CDlg_ObjectProperties::reject);
    connect(m_page_list, &QListWidget::currentRowChanged, this, &CDlg_ObjectProperties::ShowPage);
}

CDlg_ObjectProperties::~CDlg_ObjectProperties() = default;

void CDlg_ObjectProperties::Create() {
    InitDialog();
    AddAnchor(m_page_list, 0, 0, 0, 1);
    AddAnchor(m_close, 1, 1, 1, 1);
    const SDbObject& object = GetObjectTransfer().object;
    for (const SPropertyPageSpec& spec : PropertyPagesFor(object.type)) {
        AddPage(spec);
    }
    CString caption = ObjectDisplayName(object);
    caption += u" ";
    caption += LangText(u"ObjProperties");
    setWindowTitle(ToQString(caption));
    if (!m_pages.empty()) {
        // Each page was hidden by AddPage. Selecting the row emits currentRowChanged, which
        // reaches ShowPage and makes the first page visible.
        m_page_list->setCurrentRow(0);
    }
    // The placeholder has no anchor, so its rectangle fits only the starting size. The saved size
    // is applied after the pages have taken that rectangle and been anchored.
    if (const std::optional<QRect>& saved = SavedRect()) {
        setGeometry(*saved);
    }
}

void CDlg_ObjectProperties::AddPage(const SPropertyPageSpec& spec) {
    CPropertyPageBase* page = nullptr;
    // Each enumerator has a case. A new kind needs one too, or page stays null and is dereferenced
    // below.
    switch (spec.kind) {
    case EPropertyPage::Columns:
        page = new DlgPage_TableColumns(this);
        break;
    case EPropertyPage::Constraints:
        page = new DlgPage_TableIndexes(this);
        break;
    case EPropertyPage::Permissions:
        page = new DlgPage_TablePermissions(this);
        break;
    case EPropertyPage::Source:
        page = new CDlg_ObjectPropertiesSource(this, spec.shown_type);
        break;
    case EPropertyPage::Dependencies:
        page = new CDlg_ObjectDependencies(this);
        break;
    }
    page->hide();
    // Must come before InitPage, which sizes the page's control to the page's rectangle.
    page->setGeometry(m_placeholder->geometry());
    page->InitPage();
    AddAnchorAllSides(page);
    const CString title = spec.translated ? CString(LangText(spec.caption)) : CString(spec.caption);
    // The page is stored before its list entry exists, so a row the list reports has a page behind
    // it. The pointer does not own the page; the dialog does, as its Qt parent.
    m_pages.push_back({title, page});
    auto* item = new QListWidgetItem(PageIcon(spec.icon), ToQString(title), m_page_list);
    item->setData(Qt::UserRole, spec.icon);
    item->setTextAlignment(Qt::AlignHCenter);
    item->setSizeHint(QSize(kListWidth - 4, kPageItemHeight));
}

CString CDlg_ObjectProperties::GetPageTitle(int index) const {
    if (index < 0 || index >= GetPageCount()) {
        return CString();
    }
    return m_pages[static_cast<std::size_t>(index)].title;
}

CPropertyPageBase* CDlg_ObjectProperties::GetPage(int index) const {
    // ShowPage counts on null for -1, the value of m_shown before the first page is shown.
    if (index < 0 || index >= GetPageCount()) {
        return nullptr;
    }
    return m_pages[static_cast<std::size_t>(index)].page;
}

int CDlg_ObjectProperties::FindPage(const char16_t* title) const {
    // Compares with the caption as displayed, after translation; the first match wins.
    for (int index = 0; index < GetPageCount(); ++index) {
        if (m_pages[static_cast<std::size_t>(index)].title == title) {
            return index;
        }
    }
    return -1;
}

void CDlg_ObjectProperties::ShowPage(int index) {
    // Ends the recursion too: from page 0, ShowPage(2) sets m_shown to 2 and then moves the list's
    // row, whose signal calls ShowPage(2) again and returns here. A row of -1, meaning no current
    // entry, is also ignored.
    if (index < 0 || index >= GetPageCount() || index == m_shown) {
        return;
    }
    if (CPropertyPageBase* old_page = GetPage(m_shown)) {
        old_page->hide();
    }
    m_shown = index;
    GetPage(index)->show();
    if (m_page_list->currentRow() != index) {
        m_page_list->setCurrentRow(index);
    }
}

std::optional<QRect> CDlg_ObjectProperties::GetSavedRect() {
    return SavedRect();
}

void CDlg_ObjectProperties::ForgetSavedRectForTesting() {
    SavedRect().reset();
}

void CDlg_ObjectProperties::reject() {
    // geometry() leaves out the window frame, as setGeometry in Create does, so the window does
    // not creep between dialogs.
    SavedRect() = geometry();
    CDlgBase::reject();
    // Deferred because the call can come from a child's signal or event handler that is still
    // running. The dialog must be allocated with new, and callers must not keep its pointer after
    // closing.
    deleteLater();
}
