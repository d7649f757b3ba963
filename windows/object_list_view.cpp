/*
 * Lists a connection's database objects in a bar of folders, one tree per object type, plus
 * Favorites and optional system folders. Refresh passes the published object snapshot once through
 * BeginFill, AddToFill and EndFill, which filter objects, build items and set captions. An object
 * item owns a copy of its object and stores that copy's address as item data; a column item packs
 * a text position and key flags there instead. Expanding an item runs synchronous catalog requests
 * whose rows become children, and GetItemState and DrawItem unpack the data. Quick find searches
 * the active tree.
 */
#include "windows/object_list_view.h"
#include "platform/gui/command_registry.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStringMatcher>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/catalog_operations.h"
#include "dialects/dialect_traits.h"
#include "dialects/keyword_tables.h"
#include "dialects/sql_scriptor.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/new_menu.h"
#include "framework/tool_tip.h"
#include "grid/format/value_format.h"
#include "platform/core/system_time.h"
#include "platform/core/text_case.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/favorites_store.h"
#include "windows/result_view.h"

namespace {

// Item images (the type table's tree image numbers) and the column image.
constexpr int kGroupImage = 0;
// A column item's name as the server gave it: its text joins the name to its
// type with '|', which a name may hold too.
constexpr int kColumnNameRole = kTreeItemDataRole + 1;
constexpr int kColumnImage = 19;
constexpr int kTypeImageCount = 20;
constexpr int kStateImageCount = 13;
constexpr int kBarImageCount = 45;

constexpr char16_t kFavoritesCaption[] = u"Favorites";
constexpr char16_t kSystemObjectsKey[] = u"SystemObjects";
constexpr std::int16_t kFavoritesTag = 69;

// FormatQualifiedName flags the list uses besides the NAME_* ones.
constexpr DWORD kNameOwnerAsSchema = 0x800000;
// Bit of the dialect's ExecFlags. When it is set, QualifiedListName asks for names with
// kNameOwnerAsSchema, otherwise with NAME_OWNER_IF_OTHER.
constexpr DWORD kExecGroupByUser = 0x4000000;

// Object flags that give the object items their marks, first match wins.
constexpr struct {
    // An object with several flags gets one mark: flags 0x28 hold both 0x8 and 0x20, and the 0x8
    // entry comes first, so the state is 16.
    std::int32_t flag;
    int state;
} kObjectStates[] = {
    {0x8, 16},     {0x20, 32},   {0x4, 64},        {0x2, 128},       {0x40, 512},
    {0x100, 1024}, {0x80, 2048}, {0x400000, 4096}, {0x800000, 8192},
};
constexpr std::int32_t kFlagPackaged = 0x20;
constexpr std::int32_t kFlagInvalid = 0x40000;

// Key flags of a column item (low 7 bits of its data).
constexpr int kKeyPrimary = 0x1;
constexpr int kKeyUnique = 0x2;
constexpr int kKeyForeign = 0x8;
constexpr int kKeyIndexDescending = 0x20;
constexpr int kKeyIndex = 0x40;
// Covers exactly the bits below kPositionShift, so key flags and position can share one number. A
// new key flag above 0x40 would run into the position, so mask and shift must change together.
constexpr int kKeyFlagsMask = 0x7F;
constexpr int kPositionShift = 7;

// Room for a listed object's caption: its qualified name and the row count or
// a synonym's target.
constexpr int kMaxCaptionChars = 1024;

// Catalog columns read here (the column-description layout).
constexpr int kParameterNumberColumn = 14;
// Bits of the flags column that hold a parameter's direction. ListParameters shows no direction
// when all three are clear, INOUT when COLUMN_FLAG_INPUT_OUTPUT is among them, and OUT for the
// remaining values.
constexpr int kModeMask = 0xE000;

// Pale yellow as 0xRRGGBB: red 255, green 255, blue 153. QColor::fromRgb ignores the alpha byte,
// so leaving it zero still gives an opaque colour.
constexpr int kQuickFindEditBackground = 0xFFFF99;

// The image number indexes both kColors and kLetters, so it must lie between 0 and kTypeImageCount
// - 1. ListImages calls this with just those numbers, and TypeIcon clamps later lookups. A new
// type image needs an entry at the same place in both tables.
QIcon MakeTypeIcon(int image) {
    // Type images drawn once: a coloured square with the type's letter.
    static const QColor kColors[kTypeImageCount] = {
        QColor(120, 120, 120), QColor(38, 110, 190), QColor(60, 150, 80),  QColor(150, 110, 40), QColor(150, 60, 60),
        QColor(110, 80, 150),  QColor(80, 80, 80),   QColor(30, 130, 130), QColor(130, 130, 40), QColor(120, 60, 120),
        QColor(170, 90, 20),   QColor(150, 40, 110), QColor(90, 90, 160),  QColor(100, 60, 30),  QColor(100, 60, 30),
        QColor(60, 100, 140),  QColor(70, 120, 70),  QColor(90, 90, 90),   QColor(90, 90, 90),   QColor(150, 150, 150),
    };
    static const char kLetters[kTypeImageCount + 1] = "GTVKFIXSRDPFRKBNYUSc";
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (image == kColumnImage) {
        painter.setPen(kColors[image]);
        painter.drawRect(4, 3, 8, 10);
        painter.drawLine(4, 6, 12, 6);
        return QIcon(pixmap);
    }
    painter.fillRect(2, 2, 12, 12, kColors[image]);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(2, 2, 12, 12), Qt::AlignCenter, QString(QChar(kLetters[image])));
    return QIcon(pixmap);
}

// The ring covers x from 1.5 to 7.5, which is why the shaft starts at 7.5; the two short lines
// near its end are the teeth.
QIcon MakeKeyIcon(const QColor& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1.5, 4.5, 6, 6));
    painter.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 7.5));
    painter.drawLine(QPointF(12.5, 7.5), QPointF(12.5, 10.5));
    painter.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 9.5));
    return QIcon(pixmap);
}

// The red fill marks a folder whose filter is on, the white one a folder without a filter. EndFill
// picks between the two by button number.
QIcon MakeFunnelIcon(bool filled) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(40, 40, 40));
    painter.setBrush(filled ? QColor(220, 60, 40) : QColor(Qt::white));
    painter.drawPolygon(
        QPolygonF({QPointF(2, 3), QPointF(14, 3), QPointF(9, 8), QPointF(9, 13), QPointF(7, 14), QPointF(7, 8)}));
    return QIcon(pixmap);
}

struct SListImages {
    std::vector<QIcon> types;
    std::vector<QIcon> states; // the trees' mark images
    std::vector<QIcon> bar;    // the bar's button images
};

// Builds the icons on the first call and returns the same lists from then on, so trees and bar can
// keep pointers to them. The first call must come after the QApplication exists, since QPixmap
// needs it.
const SListImages& ListImages() {
    static const SListImages images = [] {
        SListImages made;
        for (int image = 0; image < kTypeImageCount; ++image) {
            made.types.push_back(MakeTypeIcon(image));
        }
        // Mark images by number: 0 primary key, 1 unique, 2 foreign key,
        // 3 index, 8 descending index; the others are tail marks of flags
        // the dialects set.
        const QColor kStateColors[kStateImageCount] = {
            QColor(210, 160, 0), QColor(0, 150, 150), QColor(40, 90, 210), QColor(130, 130, 130), QColor(200, 0, 0),
            QColor(0, 140, 0),   QColor(140, 0, 140), QColor(200, 100, 0), QColor(90, 90, 90),    QColor(0, 100, 160),
            QColor(160, 0, 80),  QColor(80, 40, 0),   QColor(0, 0, 0),
        };
        for (const QColor& color : kStateColors) {
            made.states.push_back(MakeKeyIcon(color));
        }
        made.bar.resize(kBarImageCount);
        made.bar[kFolderButtonNoFilter] = MakeFunnelIcon(false);
        made.bar[kFolderButtonFilter] = MakeFunnelIcon(true);
        return made;
    }();
    return images;
}

// An image number outside the table gives the nearest end instead of reading past the vector: 25
// gives image 19 and -1 gives image 0.
const QIcon& TypeIcon(int image) {
    const std::vector<QIcon>& types = ListImages().types;
    return types[static_cast<size_t>(std::clamp(image, 0, kTypeImageCount - 1))];
}

bool StartsWithNoCase(const CString& text, const char16_t* prefix) {
    const int length = static_cast<int>(std::char_traits<char16_t>::length(prefix));
    return text.GetLength() >= length && CompareNoCase(text.Left(length).GetString(), prefix) == 0;
}

// Turns a day number, counted as in OLE dates, into text: 45000 gives 2023-03-15. Zero, negative
// and unconvertible days give an empty text, which GetItemTipText takes as a sign to leave the row
// out.
CString DayText(int day) {
    SDateTime date;
    if (day <= 0 || !date.FromOleDate(day)) {
        return CString();
    }
    return FromQString(QString::asprintf("%04u-%02u-%02u", date.Year(), date.Month(), date.Day()));
}

// Reads back the number FolderCaption put into a caption. The search runs from the end, so a
// bracket earlier in the type name does not disturb it: from "Tables  (12)" it cuts "12)", drops
// the bracket and gives 12. No bracket or no number gives 0.
int CountInCaption(const CString& caption) {
    const int open = caption.ReverseFind(u'(');
    return open < 0 ? 0 : std::max(0, ToQString(caption.Mid(open + 1)).remove(u')').toInt());
}

void SetCaption(SOutBarFolder& folder, const CString& caption) {
    folder.caption.Assign(caption.GetString());
}

// An object's item: it carries its own copy of the object, which its data
// points at, so no item outlives the object it shows.
class CObjectListItem final : public CTreeServerItem {
public:
    CObjectListItem(const QString& text, const QIcon& icon, const SDbObject& object)
        : CTreeServerItem(text, icon), m_object(object) {
        // The address is good only while this item lives, so code that needs the object past a
        // refill of the tree has to copy it.
        SetData(reinterpret_cast<quintptr>(&m_object));
    }
    CObjectListItem(QTreeWidgetItem* parent, const QString& text, const QIcon& icon, const SDbObject& object)
        : CObjectListItem(text, icon, object) {
        parent->addChild(this);
    }
    // Points the data at the new item's own copy, so that it does not depend on the address held
    // by the item copied from, which may be deleted first.
    CObjectListItem(const CObjectListItem& other) : CTreeServerItem(other), m_object(other.m_object) {
        SetData(reinterpret_cast<quintptr>(&m_object));
    }
    CObjectListItem& operator=(const CObjectListItem&) = delete;

    // Qt's copy constructor leaves children out, so they are cloned one by one here. Calling
    // clone() on each child, and not a copy constructor, keeps the child's real class and with it
    // the child's own object.
    QTreeWidgetItem* clone() const override {
        auto* copy = new CObjectListItem(*this);
        for (int index = 0; index < childCount(); ++index) {
            copy->addChild(child(index)->clone());
        }
        return copy;
    }

private:
    SDbObject m_object;
};

} // namespace

// ---- Pure parts ---------------------------------------------------------------------------------

int IndexTypeKeyFlags(const char16_t* index_type) {
    if (index_type == nullptr || index_type[0] == 0) {
        return 0;
    }
    const char16_t first = static_cast<char16_t>(QChar::toUpper(static_cast<char32_t>(index_type[0])));
    // Can be read even for a one-letter type: the text is not empty, so index 1 is at worst its
    // terminator.
    const char16_t second = static_cast<char16_t>(QChar::toUpper(static_cast<char32_t>(index_type[1])));
    switch (first) {
    case u'P':
        return kKeyPrimary;
    case u'U':
        return kKeyUnique;
    case u'F':
        return kKeyForeign;
    // The second letter decides here: "ID" gives the descending flag, while "IX" or a plain "K"
    // gives the ordinary index flag. The two flags are not combined.
    case u'I':
    case u'K':
        return second == u'D' ? kKeyIndexDescending : kKeyIndex;
    default:
        return 0;
    }
}

// Takes the first entry of kObjectStates that applies. A skipped entry does not end the search: a
// table with flags 0x24 passes over 0x20, which counts for functions only, and gets 64 from 0x4.
// Without a matching flag the state is 0.
int ObjectItemState(const SDbObject& object) {
    for (const auto& entry : kObjectStates) {
        if ((object.flags & entry.flag) == 0) {
            continue;
        }
        if (entry.flag == kFlagPackaged && object.GetObjectType() != OBJ_FUNCTION) {
            continue;
        }
        return entry.state;
    }
    return 0;
}

// Turns the key flags in a column item's data into mark bits, where bit n stands for mark image n:
// foreign key becomes 0x4, index 0x8 and descending index 0x100, for image 8. Data 13633, which is
// position 106 and flags 0x41, gives 0x9: a primary key that is also in an index.
int ColumnItemState(quintptr data) {
    // Parameter items may carry this constant instead of key flags, so its low bits must not be
    // read as keys.
    if (data == kParameterItemData) {
        return 0;
    }
    const int keys = static_cast<int>(data) & kKeyFlagsMask;
    int state = keys & (kKeyPrimary | kKeyUnique);
    if ((keys & kKeyForeign) != 0) {
        state |= 0x4;
    }
    if ((keys & kKeyIndex) != 0) {
        state |= 0x8;
    }
    if ((keys & kKeyIndexDescending) != 0) {
        state |= 0x100;
    }
    return state;
}

// Six pixels keep the type clear of the widest name, and the cap keeps one very long name from
// pushing the types far to the right. A widest name of 100 gives 106, unless the cap is lower.
int ColumnTextPosition(int widest_name_pixels) {
    return std::min(widest_name_pixels + 6, kMaxColumnPosition);
}

// Takes a name out of an item's shown text, for items that have neither an object nor a stored
// column name. It drops a leading direction word, then tries a quoted name, a name joined to its
// type with '|', and last the first word: "OUT total int" gives "total".
CString ItemNameFromText(const CString& text, CSQLScriptor* dialect) {
    CString name = text;
    for (const char16_t* prefix : {u"IN ", u"OUT ", u"INOUT "}) {
        if (StartsWithNoCase(name, prefix)) {
            name = name.Mid(static_cast<int>(std::char_traits<char16_t>::length(prefix)));
            break;
        }
    }
    name.Trim();
    if (name.IsEmpty()) {
        return name;
    }
    const char16_t open = name[0];
    // A quoted name ends at its closing mark and keeps its quotes. This test comes before the
    // other two, so blanks and '|' inside the quotes do not cut it: "[Order ID] int" gives "[Order
    // ID]". Without a closing mark the whole text is returned.
    if (open == u'[' || open == u'"' || open == u'`') {
        const char16_t close = open == u'[' ? u']' : open;
        const int end = name.Find(close, 1);
        return end < 0 ? name : name.Left(end + 1);
    }
    const int bar = name.Find(u'|');
    if (bar >= 0) {
        name = name.Left(bar);
        name.Trim();
        if (dialect != nullptr) {
            name = dialect->QuoteIdentifier(name.View(), u'\0');
        }
        return name;
    }
    const int blank = name.Find(u' ');
    return blank < 0 ? name : name.Left(blank);
}

// Turns a filter command into the value kept in the folder: a day number or one of the two special
// values. The day is fixed at the moment of the choice; with today at 45010, the ten-day command
// gives 45000. ID_FILTER_REMOVE falls to the default and gives kFolderFilterNone.
int QuickFilterValue(UINT command, int today) {
    switch (command) {
    case ID_FILTER_CHANGED_TODAY:
        return today;
    case ID_FILTER_CHANGED_SINCE_YESTERDAY:
        return today - 1;
    case ID_FILTER_CHANGED_IN_10_DAYS:
        return today - 10;
    case ID_FILTER_CHANGED_IN_30_DAYS:
        return today - 30;
    case ID_FILTER_CUSTOM:
        return kFolderFilterCustom;
    default:
        return kFolderFilterNone;
    }
}

// The last change counts, and an object without an altered day goes by its creation day. With a
// filter of 45000, an object created on 44000 and altered on 45002 passes; with altered at 0 it
// does not.
bool PassesDayFilter(const SDbObject& object, int filter) {
    const int day = object.altered > 0 ? object.altered : object.created;
    return day >= filter;
}

CString RowCountSuffix(double rows) {
    // Written as a negated test so that NaN, for which the comparison is false, gives no suffix,
    // just as a negative count does.
    if (!(rows >= 0)) {
        return CString();
    }
    CString suffix = u"  (";
    suffix += FormatGroupedNumber(static_cast<std::int64_t>(std::llround(rows)));
    suffix += u')';
    return suffix;
}

// ---- Quick find ---------------------------------------------------------------------------------

CQuickFindDlg::CQuickFindDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("242"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(kEditId));
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, QColor::fromRgb(static_cast<QRgb>(kQuickFindEditBackground)));
    palette.setColor(QPalette::Text, Qt::black);
    m_edit->setPalette(palette);
    m_edit->setMaxLength(255);
    layout->addWidget(m_edit);
    // The edit has the focus, not this widget, so its key and focus events are caught through
    // eventFilter.
    m_edit->installEventFilter(this);
    // textEdited reports typing and not changes made by code, so ShowAt can empty the edit without
    // starting a search.
    QObject::connect(m_edit, &QLineEdit::textEdited, this, [this] { OnTextChanged(); });
    hide();
}

// Opens the find line right above the tree, or at the top edge if there is no room, and starts a
// new search. The focus is noted before it moves to the edit. When the edit already has it, the
// earlier widget is kept, or Close would send the user back to the find line itself.
void CQuickFindDlg::ShowAt(const QRect& tree_rect, CTreeServerCtrl* searchable) {
    m_tree = searchable;
    if (QWidget* focus = QApplication::focusWidget(); focus != m_edit) {
        m_return_focus = focus;
    }
    const int height = m_edit->sizeHint().height();
    setGeometry(tree_rect.left(), std::max(0, tree_rect.top() - height - 1), tree_rect.width(), height);
    m_edit->clear();
    m_has_hit = false;
    m_position = POINT{0, 0};
    show();
    raise();
    m_edit->setFocus();
}

void CQuickFindDlg::OnTextChanged() {
    // The search starts from the top again with every change.
    m_has_hit = false;
    m_position = POINT{0, 0};
    // An emptied text ends here without a hit, so Enter then does nothing.
    if (m_edit->text().isEmpty() || m_tree == nullptr) {
        return;
    }
    FindNext();
}

// Selects the next item whose text contains the typed text, ignoring case. m_position holds the
// last hit, with the root's index in y and the child's in x, where -1 means the root itself. The
// loop runs past items up to that spot and compares from the one after it: after a hit at x -1, y
// 2, the first child of root 2 comes next.
void CQuickFindDlg::FindNext() {
    if (m_tree == nullptr) {
        return;
    }
    // Root items and their direct children in order, from after the last hit.
    const QString needle = m_edit->text();
    // Without a hit, comparing starts at the first item. When nothing more follows the last hit,
    // the function ends with position and selection unchanged, so the search does not wrap to the
    // top.
    bool started = !m_has_hit;
    for (int top = 0; top < m_tree->topLevelItemCount(); ++top) {
        QTreeWidgetItem* root = m_tree->topLevelItem(top);
        for (int child = -1; child < root->childCount(); ++child) {
            if (!started) {
                started = top == m_position.y && child == m_position.x;
                continue;
            }
            QTreeWidgetItem* item = child < 0 ? root : root->child(child);
            if (!item->text(0).contains(needle, Qt::CaseInsensitive)) {
                continue;
            }
            m_position = POINT{child, top};
            m_has_hit = true;
            m_tree->setCurrentItem(item);
            m_tree->scrollToItem(item);
            return;
        }
    }
}

// With focus_back, the widget noted by ShowAt gets the focus again; if there is none, or it is
// hidden or disabled, the searched tree gets it instead.
void CQuickFindDlg::Close(bool focus_back) {
    hide();
    if (!focus_back) {
        return;
    }
    // Back where the user was: a find started from the script leaves the
    // script's commands (the Edit menu's) working on it.
    QWidget* back = m_return_focus;
    m_return_focus = nullptr;
    if (back != nullptr && back->isVisible() && back->isEnabled()) {
        back->setFocus(Qt::OtherFocusReason);
    } else if (m_tree != nullptr) {
        m_tree->setFocus();
    }
}

// Escape closes the line and returns the focus; Enter moves on to the next hit. Both return true,
// so the key goes no further, neither to the edit nor to a parent widget with its own use for it.
bool CQuickFindDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            Close(/*focus_back=*/true);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_has_hit) {
                FindNext();
            }
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && isVisible()) {
        // The user has already moved the focus elsewhere, so it is left there. The isVisible()
        // test skips focus changes that arrive after the line was hidden.
        Close(/*focus_back=*/false);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Custom filter dialog -----------------------------------------------------------------------

CCustomFilterDlg::CCustomFilterDlg(QWidget* parent, const CString& include, const CString& exclude) : QDialog(parent) {
    setObjectName(QStringLiteral("363"));
    setWindowTitle(ToQString(CString(LangText(u"CustomFilterTitle"))));
    auto* layout = new QGridLayout(this);
    // Both edits start with the stored texts, and the dialog changes nothing itself:
    // ApplyQuickFilter reads the texts back through GetInclude and GetExclude once the user has
    // accepted.
    m_include = new QLineEdit(ToQString(include), this);
    m_include->setObjectName(QString::number(kIncludeId));
    m_exclude = new QLineEdit(ToQString(exclude), this);
    m_exclude->setObjectName(QString::number(kExcludeId));
    layout->addWidget(new QLabel(ToQString(CString(LangText(u"Include"))), this), 0, 0);
    layout->addWidget(m_include, 0, 1);
    layout->addWidget(new QLabel(ToQString(CString(LangText(u"Exclude"))), this), 1, 0);
    layout->addWidget(m_exclude, 1, 1);
    auto* description = new QLabel(ToQString(CString(LangText(u"FilterDesc"))), this);
    description->setWordWrap(true);
    layout->addWidget(description, 2, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 3, 0, 1, 2);
    setMinimumWidth(360);
    // Opens where the user clicked the folder button.
    move(QCursor::pos());
}

CString CCustomFilterDlg::GetInclude() const {
    return FromQString(m_include->text());
}

CString CCustomFilterDlg::GetExclude() const {
    return FromQString(m_exclude->text());
}

// ---- The view -----------------------------------------------------------------------------------

CObjectListView::CObjectListView(KConnectionHandler& connection, IObjectListOwner& owner, QWidget* parent)
    : TMessageReceiver<COutBarWnd>(parent), m_connection(connection), m_owner(owner) {
    SetImageList(&ListImages().bar);
    setFocusPolicy(Qt::StrongFocus);
    // With a tip window of its own the view can show hover texts before, or without, a call to
    // SetToolTipWnd. m_tip is set before ApplySettings, which hands it to the trees.
    m_own_tip = new KToolTip(this);
    m_tip = m_own_tip;
    ApplySettings();
}

CObjectListView::~CObjectListView() {
    // The trees go with the bar's folders; they must not call back into a
    // half-destroyed view.
    for (int index = 0; index < GetFolderCount(); ++index) {
        if (CTreeServerCtrl* tree = GetFolderTree(index)) {
            tree->SetEventHandler(nullptr);
        }
    }
}

const std::vector<QIcon>& CObjectListView::Images() {
    return ListImages().states;
}

// Runs ApplySettings at once, as the existing trees still hold the pointer they were given
// earlier.
void CObjectListView::SetToolTipWnd(KToolTip* tip) {
    m_tip = tip;
    ApplySettings();
}

CSQLScriptor* CObjectListView::Dialect() {
    return m_connection.GetDialect();
}

// Gives the local day as a whole number, the time of day cut off by floor: 45010.75 becomes 45010.
// Created and altered days of objects are compared in the same unit. m_clock, when set, takes the
// place of the system time.
int CObjectListView::Today() const {
    SDateTime now;
    if (m_clock) {
        now = m_clock();
    } else {
        SYSTEMTIME local{};
        GetLocalTime(&local);
        now.FromSystemTime(local);
    }
    return static_cast<int>(std::floor(now.ToOleDate()));
}

// Reads the settings and brings the existing trees in line; AddFolderTree does the same for trees
// made later. The system object setting is acted on by Refresh, as no folder is made or filled
// here.
void CObjectListView::ApplySettings() {
    m_show_system = ReadSetting(kGeneralShowSystemObjects) > 0;
    m_hover_tips = (ReadSetting(kEditorCompletionOptions) & 0x200) != 0;
    for (int index = 0; index < GetFolderCount(); ++index) {
        if (CTreeServerCtrl* tree = GetFolderTree(index)) {
            tree->SetToolTipWnd(m_hover_tips ? m_tip : nullptr);
            tree->ApplyThemeColors();
        }
    }
}

LRESULT CObjectListView::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (message == WM_SETTINGS_CHANGED) {
        ApplySettings();
        update();
    }
    return 0;
}

// The cast gives null both for a missing window and for one that is not a CTreeServerCtrl, so
// callers have to test the result.
CTreeServerCtrl* CObjectListView::GetFolderTree(int index) {
    return qobject_cast<CTreeServerCtrl*>(GetFolderWindow(index));
}

CTreeServerCtrl* CObjectListView::GetActiveTree() {
    return GetFolderTree(GetActiveIndex());
}

// Keys are object type masks plus two special ones for Favorites and the system folder. Which
// folders exist depends on dialect and settings, so a type's position is not fixed and has to be
// looked up. The result is -1 if no folder has the key.
int CObjectListView::FindFolderIndex(int key) {
    for (int index = 0; index < GetFolderCount(); ++index) {
        if (GetFolder(index)->key == key) {
            return index;
        }
    }
    return -1;
}

// Prepares a tree and adds it as a folder that owns it. Refresh relies on the new folder being the
// last one and finds it at GetFolderCount() - 1. With expandable false, the items show no expander
// and cannot be opened.
CTreeServerCtrl* CObjectListView::AddFolderTree(const char16_t* caption, int key, int button_image, bool expandable,
                                                std::int16_t tag) {
    auto* tree = new CTreeServerCtrl();
    tree->setObjectName(QString::number(GetFolderCount() + 1));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(expandable);
    tree->setItemsExpandable(expandable);
    tree->setUniformRowHeights(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    tree->setFont(font);
    tree->SetOptions(kTreeOwnerDraw | kTreeMultiSelect);
    tree->SetStateImageList(&ListImages().states);
    tree->SetEventHandler(this);
    tree->SetTag(key);
    tree->SetToolTipWnd(m_hover_tips ? m_tip : nullptr);
    tree->ApplyThemeColors();
    AddFolder(caption, tree, -1, button_image, key, /*owns_window=*/true, tag);
    return tree;
}

// CountInCaption and OnItemContextMenu take this form apart again at its last '(', so the count
// has to stay at the end, alone in its brackets.
CString CObjectListView::FolderCaption(const SObjectTypeInfo& row, int count) const {
    CString caption = LangText(row.pluralCaption);
    caption += u"  (";
    caption += FromQString(QString::number(count));
    caption += u')';
    return caption;
}

// Empties a tree with updates off, to repaint once. Object items take their object copies with
// them, so pointers that ItemObject gave for this tree are dead afterwards. An empty tree returns
// early, so BeginFill can clear again what Refresh has just cleared at no cost.
void CObjectListView::ClearTree(CTreeServerCtrl& tree) {
    if (tree.topLevelItemCount() == 0) {
        return;
    }
    tree.setUpdatesEnabled(false);
    tree.clear();
    tree.setUpdatesEnabled(true);
}

// Tells object items from the others by their data alone: a value above kObjectItemDataMin is the
// address of the item's copy, anything else is a plain number and gives null. Numbers stored as
// item data must therefore not exceed that bound. The pointer belongs to the item and lasts no
// longer than it.
const SDbObject* CObjectListView::ItemObject(const QTreeWidgetItem* item) {
    const quintptr data = item != nullptr ? CTreeServerCtrl::ItemData(item) : 0;
    return data > kObjectItemDataMin ? reinterpret_cast<const SDbObject*>(data) : nullptr;
}

// The returned text may lie in name, as it does without a dialect, so the caller's string must
// stay alive and unchanged while the pointer is used.
const char16_t* CObjectListView::QualifiedListName(const SDbObject& object, CString& name) {
    CSQLScriptor* dialect = Dialect();
    if (dialect == nullptr) {
        name = object.name;
        return name.GetString();
    }
    const DWORD flags = (dialect->ExecFlags & kExecGroupByUser) != 0 ? kNameOwnerAsSchema : NAME_OWNER_IF_OTHER;
    return dialect->FormatQualifiedName(object, name, flags);
}

// One folder's fill under way.
struct CObjectListView::SFolderFill {
    CTreeServerCtrl* tree = nullptr;
    SOutBarFolder* folder = nullptr;
    const SObjectTypeInfo* row = nullptr;
    int filter = kFolderFilterNone;
    const KNameFilter* custom = nullptr;
    CString owner_filter; // empty unless only that owner is listed
    const QIcon* icon = nullptr;
    // Items made so far, not yet in a tree. EndFill adds them in one go, which makes the tree
    // their owner, so a fill that has been given objects must reach EndFill or the items leak.
    QList<QTreeWidgetItem*> items;
    // Owner of the object added last. Comparing it with the next one shows when owners stop coming
    // in ascending order; owner_ordered then drops to false for the rest of the fill and EndFill
    // sorts.
    const char16_t* last_owner = nullptr;
    bool owner_ordered = true;
    // With a matcher, the first item whose caption it finds.
    const QStringMatcher* matcher = nullptr;
    QTreeWidgetItem* match = nullptr;
};

// Rebuilds the folders while keeping their filters and, if asked, the current item. The order
// matters: the selection is noted before the trees are emptied, folders are made before the pass
// over the objects, and the selection is set again once the folders are filled.
void CObjectListView::Refresh(bool keep_selection, const CString& owner_filter) {
    CString remembered;
    int scroll = 0;
    if (CTreeServerCtrl* tree = GetActiveTree(); keep_selection && tree != nullptr && tree->currentItem()) {
        // The first word of the item's text leaves out the row count, which may differ after the
        // reload: "dbo.Orders  (12)" is remembered as "dbo.Orders". It is later searched for as a
        // part of a caption, ignoring case, and the first caption containing it is chosen.
        remembered = FromQString(tree->currentItem()->text(0).section(u' ', 0, 0).left(63));
        scroll = tree->verticalScrollBar()->value();
    }
    // Has to run before the folder count is tested: on the first call it creates the Favorites
    // folder, so a count of 1 below means that the other folders are still to be made.
    LoadFavorites();
    CSQLScriptor* dialect = Dialect();
    // The objects as the worker published them: the live cache is its own.
    const std::shared_ptr<const KObjectSnapshot> objects = m_connection.GetPublishedObjects();
    DWORD supported = dialect != nullptr ? dialect->GetSupportedObjectTypes() : 0;
    if (supported == 0) {
        // A dialect that scripts no type (the generic ODBC one) still lists
        // what its catalog gave.
        supported = OBJ_TABLE | OBJ_VIEW | (objects != nullptr ? objects->GetTypeSummary() : 0);
    }
    // Lays out the usual folders in a fixed order and opens the tables folder, the last one at
    // that point, which is made even if the dialect does not support tables. Listed types not
    // named here get their folder in the loop below.
    if (GetFolderCount() == 1) {
        if (m_show_system) {
            AddFolderTree(LangText(kSystemObjectsKey), kSystemFolderKey, -1, /*expandable=*/true, 0);
        }
        const SObjectTypeInfo& tables = FindObjectTypeInfo(OBJ_TABLE);
        AddFolderTree(FolderCaption(tables, 0).GetString(), OBJ_TABLE, kFolderButtonNoFilter, true,
                      static_cast<std::int16_t>(tables.letter));
        SelectFolder(GetFolderCount() - 1);
        for (OBJECT_TYPE type : {OBJ_VIEW, OBJ_PROCEDURE, OBJ_FUNCTION, OBJ_PACKAGE, OBJ_MACRO}) {
            if ((supported & type) == 0) {
                continue;
            }
            const SObjectTypeInfo& row = FindObjectTypeInfo(type);
            AddFolderTree(FolderCaption(row, 0).GetString(), static_cast<int>(type), kFolderButtonNoFilter,
                          (kExpandableObjectTypes & type) != 0, static_cast<std::int16_t>(row.letter));
        }
    }
    // Every folder is emptied and begun first; then one pass over the cache
    // hands each folder its objects.
    std::vector<SFolderFill> fills;
    for (int row_index = 0; row_index < kObjectTypeCount; ++row_index) {
        const SObjectTypeInfo& row = OBJECT_TYPE_TABLE[row_index];
        if (row.mask == 0 || row.mask == OBJ_SYSTEM) {
            continue;
        }
        int index = FindFolderIndex(static_cast<int>(row.mask));
        // An existing folder is emptied and its count set to 0 before the support test, so a type
        // the current dialect does not support shows no leftovers.
        if (index >= 0) {
            ClearTree(*GetFolderTree(index));
            SetCaption(*GetFolder(index), FolderCaption(row, 0));
        }
        if ((row.mask & kListedObjectTypes) == 0 || (row.mask & supported) == 0) {
            continue;
        }
        if (index < 0) {
            AddFolderTree(FolderCaption(row, 0).GetString(), static_cast<int>(row.mask), kFolderButtonNoFilter,
                          row.mask == OBJ_TABLE || (kExpandableObjectTypes & row.mask) != 0,
                          static_cast<std::int16_t>(row.letter));
            index = GetFolderCount() - 1;
        }
        SOutBarFolder& folder = *GetFolder(index);
        // folder.value holds the filter chosen earlier, so a reload keeps it. emplace_back may
        // move the earlier fills, so pointers into the vector may be taken only after this loop
        // has ended.
        BeginFill(fills.emplace_back(), folder, folder.value, row, owner_filter);
    }
    // The active folder looks for the item to select again as it is filled,
    // while each caption is still at hand.
    CTreeServerCtrl* active = GetActiveTree();
    SFolderFill* active_fill = nullptr;
    for (SFolderFill& fill : fills) {
        if (fill.tree == active) {
            active_fill = &fill;
        }
    }
    const QString needle = ToQString(remembered);
    const QStringMatcher matcher(needle, Qt::CaseInsensitive);
    // An empty text would be found in every caption, so the matcher is left unset then.
    if (active_fill != nullptr && !needle.isEmpty()) {
        active_fill->matcher = &matcher;
    }
    // Points into the snapshot, which the shared pointer above keeps alive until the system folder
    // is filled, even if a newer one is published meanwhile.
    std::vector<const SDbObject*> system_objects;
    if (dialect != nullptr && objects != nullptr) {
        // The fill found for a type is reused while the type stays the same, so a run of objects
        // of one type costs one search. A type without a fill leaves last null, and its objects
        // are passed over.
        DWORD last_type = 0;
        SFolderFill* last = nullptr;
        for (const SDbObject& object : *objects) {
            if (object.IsSystem()) {
                system_objects.push_back(&object);
                continue;
            }
            const DWORD type = object.GetObjectType();
            if ((type & kListedObjectTypes) == 0) {
                continue;
            }
            if (type != last_type) {
                last_type = type;
                const auto found = std::find_if(fills.begin(), fills.end(),
                                                [type](const SFolderFill& fill) { return fill.row->mask == type; });
                last = found != fills.end() ? &*found : nullptr;
            }
            if (last != nullptr) {
                AddToFill(*last, object);
            }
        }
    }
    for (SFolderFill& fill : fills) {
        EndFill(fill);
    }
    if (m_show_system) {
        const int index = FindFolderIndex(kSystemFolderKey);
        if (index >= 0) {
            FillSystemFolder(*GetFolder(index), system_objects);
        }
    }
    if (!needle.isEmpty() && active != nullptr) {
        QTreeWidgetItem* found = active_fill != nullptr ? active_fill->match : nullptr;
        // The active folder was not among the fills, as with Favorites or the system folder, so
        // its tree is searched now. Only top items are looked at.
        if (active_fill == nullptr) {
            // By index: walking siblings item by item costs a search for
            // each item's own index in a tree of top items.
            for (int top = 0; top < active->topLevelItemCount() && found == nullptr; ++top) {
                QTreeWidgetItem* item = active->topLevelItem(top);
                if (matcher.indexIn(item->text(0)) >= 0) {
                    found = item;
                }
            }
        }
        if (found != nullptr) {
            // Selecting an item may scroll it into view, so the old scroll position is set after
            // it and has the last word.
            active->setCurrentItem(found);
            active->verticalScrollBar()->setValue(scroll);
        }
    }
    update();
}

// Clears the folder's tree and looks up once what AddToFill needs for each object. The fill keeps
// pointers to the folder and the type row, so both must stay in place until EndFill.
void CObjectListView::BeginFill(SFolderFill& fill, SOutBarFolder& folder, int filter, const SObjectTypeInfo& row,
                                const CString& owner_filter) {
    fill.tree = qobject_cast<CTreeServerCtrl*>(folder.window.data());
    fill.folder = &folder;
    fill.row = &row;
    fill.filter = filter;
    fill.icon = &TypeIcon(row.image);
    // An owner filter that is empty or starts with a blank means that all owners are listed.
    if (!owner_filter.IsEmpty() && owner_filter[0] != u' ') {
        fill.owner_filter = owner_filter;
    }
    if (fill.tree != nullptr) {
        ClearTree(*fill.tree);
    }
    if (filter == kFolderFilterCustom) {
        // If no filter texts are stored for the type, custom is null and AddToFill lists nothing.
        SFavorites* favorites = m_owner.GetObjectListFavorites(/*create=*/true);
        fill.custom = favorites != nullptr ? favorites->FindFilter(static_cast<int>(row.mask)) : nullptr;
    }
}

// Decides whether the object belongs in the folder and, if so, builds its item. The custom filter
// is tested last because it needs the formatted name, which then serves the caption as well. The
// item stays outside the tree until EndFill.
void CObjectListView::AddToFill(SFolderFill& fill, const SDbObject& object) {
    // Each object is read once, into its item's copy, while it is still in
    // the cache lines the filters brought in.
    CSQLScriptor* dialect = Dialect();
    if (fill.tree == nullptr || dialect == nullptr || !dialect->IsCurrentDatabase(object)) {
        return;
    }
    if (!fill.owner_filter.IsEmpty() && CompareNoCase(object.owner, fill.owner_filter.GetString()) != 0) {
        return;
    }
    // With a custom filter the value is a marker and not a day, so the day test is left out.
    if (fill.filter != kFolderFilterCustom && !PassesDayFilter(object, fill.filter)) {
        return;
    }
    CString name;
    const char16_t* listed_name = QualifiedListName(object, name);
    if (fill.filter == kFolderFilterCustom && (fill.custom == nullptr || !fill.custom->Matches(listed_name))) {
        return;
    }
    // Owners' texts are interned: the same pointer is the same owner.
    if (fill.last_owner != nullptr && object.owner != fill.last_owner &&
        CompareNoCase(fill.last_owner, object.owner) > 0) {
        // Owners A, B, A end up here at the second A, since B sorts after it. A, a, B do not,
        // because case is ignored.
        fill.owner_ordered = false;
    }
    fill.last_owner = object.owner;
    // The caption is put together in place and becomes one string: a text
    // object per part would cost as much as the item itself.
    KFixedString<kMaxCaptionChars> text;
    text.Append(listed_name);
    const DWORD type = fill.row->mask;
    // A table shows its row count unless that is negative; a synonym or alias shows the target it
    // stands for, which parent holds.
    if (type == OBJ_TABLE && object.number >= 0) {
        KFixedString<64> count;
        FormatDoubleText(0, kNumberGroupThousands, count, std::round(object.number));
        text.Append(u"  (");
        text.Append(count);
        text.AppendChar(u')');
    } else if (type == OBJ_SYNONYM || type == OBJ_ALIAS) {
        text.Append(u" (");
        text.Append(object.parent);
        text.AppendChar(u')');
    }
    const QStringView caption(text.GetText(), text.GetLength());
    auto* item = new CObjectListItem(caption.toString(), *fill.icon, object);
    // The expander is shown before there are children: OnItemExpanding fetches them when the user
    // opens the item, and takes the expander away if it gets none.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    fill.items.append(item);
    if (fill.matcher != nullptr && fill.match == nullptr && fill.matcher->indexIn(caption) >= 0) {
        fill.match = item;
    }
}

// Hands the items to the tree in one call and writes caption, filter and button image back to the
// folder. The count is that of the items that passed the filters, not of all objects of the type.
void CObjectListView::EndFill(SFolderFill& fill) {
    if (fill.tree == nullptr) {
        return;
    }
    QList<QTreeWidgetItem*>& items = fill.items;
    // The cache holds the objects in name order (ignoring case), so ordering
    // by owner alone, stably, gives CompareItems' order; one owner (the
    // common case) needs no sorting at all.
    if (!fill.owner_ordered) {
        std::stable_sort(items.begin(), items.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
            return CompareNoCase(ItemObject(a)->owner, ItemObject(b)->owner) < 0;
        });
        // The search can be dereferenced without a test for the end, because fill.match is itself
        // one of these items.
        if (fill.match != nullptr) {
            // The first match in the order shown.
            fill.match = *std::find_if(items.begin(), items.end(), [&fill](const QTreeWidgetItem* item) {
                return fill.matcher->indexIn(item->text(0)) >= 0;
            });
        }
    }
    fill.tree->setUpdatesEnabled(false);
    fill.tree->addTopLevelItems(items);
    fill.tree->setUpdatesEnabled(true);
    SetCaption(*fill.folder, FolderCaption(*fill.row, static_cast<int>(items.size())));
    // Kept for later: Refresh passes it in again, OnUpdateCommand checks the menu entry by it and
    // SaveSessionState looks for custom filters in it.
    fill.folder->value = fill.filter;
    fill.folder->button_image = fill.filter == kFolderFilterNone ? kFolderButtonNoFilter : kFolderButtonFilter;
}

// Refills one folder, as when its filter changes, with the same three steps as Refresh but its own
// pass over the snapshot. No matcher is set, so the selection is not restored.
void CObjectListView::FillFolder(SOutBarFolder& folder, int filter, const SObjectTypeInfo& row,
                                 const CString& owner_filter) {
    SFolderFill fill;
    BeginFill(fill, folder, filter, row, owner_filter);
    const std::shared_ptr<const KObjectSnapshot> objects = m_connection.GetPublishedObjects();
    if (Dialect() != nullptr && objects != nullptr) {
        for (const SDbObject& object : *objects) {
            if (object.GetObjectType() == row.mask && !object.IsSystem()) {
                AddToFill(fill, object);
            }
        }
    }
    EndFill(fill);
}

// Lists the objects Refresh set aside, under one bold group per type. Six types are taken, the
// others passed over, and neither day nor custom filters apply here.
void CObjectListView::FillSystemFolder(SOutBarFolder& folder, const std::vector<const SDbObject*>& objects) {
    auto* tree = qobject_cast<CTreeServerCtrl*>(folder.window.data());
    CSQLScriptor* dialect = Dialect();
    if (tree == nullptr) {
        return;
    }
    ClearTree(*tree);
    tree->setUpdatesEnabled(false);
    std::map<OBJECT_TYPE, QTreeWidgetItem*> groups;
    // Makes a type's group when it is first asked for and returns the same one after that. The
    // local group is a reference into the map, so assigning to it also stores the new item there.
    const auto group_of = [&](OBJECT_TYPE type) {
        QTreeWidgetItem*& group = groups[type];
        if (group == nullptr) {
            group = new QTreeWidgetItem(
                tree, QStringList(ToQString(CString(LangText(FindObjectTypeInfo(type).pluralCaption)))));
            QFont bold = tree->font();
            bold.setBold(true);
            group->setFont(0, bold);
            group->setIcon(0, TypeIcon(kGroupImage));
        }
        return group;
    };
    // Called for their effect: tables and views get their groups first, even when there are no
    // such objects.
    group_of(OBJ_TABLE);
    group_of(OBJ_VIEW);
    if (dialect != nullptr) {
        for (const SDbObject* system : objects) {
            const SDbObject& object = *system;
            const OBJECT_TYPE type = object.GetObjectType();
            const bool grouped = type == OBJ_TABLE || type == OBJ_VIEW || type == OBJ_PROCEDURE ||
                                 type == OBJ_FUNCTION || type == OBJ_PACKAGE || type == OBJ_MACRO;
            if (!object.IsSystem() || !grouped) {
                continue;
            }
            CString name;
            CString text = dialect->FormatQualifiedName(object, name, NAME_OWNER_IF_OTHER);
            if (type == OBJ_TABLE) {
                text += RowCountSuffix(object.number);
            }
            auto* item =
                new CObjectListItem(group_of(type), ToQString(text), TypeIcon(FindObjectTypeInfo(type).image), object);
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
    }
    for (const auto& entry : groups) {
        tree->SortChildren(entry.second);
    }
    tree->setUpdatesEnabled(true);
}

void CObjectListView::LoadFavorites() {
    const int index = FindFolderIndex(kFavoritesFolderKey);
    if (index >= 0) {
        ClearTree(*GetFolderTree(index));
    } else {
        AddFolderTree(LangText(kFavoritesCaption), kFavoritesFolderKey, -1, /*expandable=*/true, kFavoritesTag);
    }
    SFavorites* favorites = m_owner.GetObjectListFavorites(/*create=*/true);
    if (favorites == nullptr) {
        return;
    }
    for (const SDbObject& object : favorites->objects) {
        // The signature is cleared in a copy, so the stored favourite keeps its own.
        SDbObject shown = object;
        shown.SetSignature(u"");
        UpdateFavorite(shown, /*add=*/true);
    }
}

// Adds or removes one item in the tree; the stored favourites are not touched. To be removed, an
// item must agree in type, id, name, owner and schema, the texts without regard to case, and the
// first such item goes. Its group stays even when left empty. Adding does not look for an item
// already there.
void CObjectListView::UpdateFavorite(const SDbObject& object, bool add) {
    const int index = FindFolderIndex(kFavoritesFolderKey);
    CTreeServerCtrl* tree = GetFolderTree(index);
    if (tree == nullptr) {
        return;
    }
    if (!add) {
        for (int top = 0; top < tree->topLevelItemCount(); ++top) {
            QTreeWidgetItem* group = tree->topLevelItem(top);
            for (int child = 0; child < group->childCount(); ++child) {
                const SDbObject* shown = ItemObject(group->child(child));
                if (shown != nullptr && shown->type == object.type && shown->id == object.id &&
                    CompareNoCase(shown->name, object.name) == 0 && CompareNoCase(shown->owner, object.owner) == 0 &&
                    CompareNoCase(shown->schema, object.schema) == 0) {
                    // takeChild unlinks the item and leaves it to the caller, so it has to be
                    // deleted here.
                    delete group->takeChild(child);
                    return;
                }
            }
        }
        return;
    }
    const SObjectTypeInfo& row = FindObjectTypeInfo(object.GetObjectType());
    const CString caption = LangText(row.pluralCaption);
    QTreeWidgetItem* group =
        tree->topLevelItemCount() > 0 ? tree->FindChildByText(tree->topLevelItem(0), caption) : nullptr;
    if (group == nullptr) {
        group = new QTreeWidgetItem(tree, QStringList(ToQString(caption)));
        QFont bold = tree->font();
        bold.setBold(true);
        group->setFont(0, bold);
        group->setIcon(0, TypeIcon(kGroupImage));
        // Serves as the group's sort value, since CompareItems orders plain numbers by size, and
        // so has to be set before SortChildren.
        CTreeServerCtrl::SetItemData(group, static_cast<quintptr>(row.image));
        tree->SortChildren(nullptr);
    }
    // Puts schema and owner in brackets after the name: "Orders [sales.dbo]", or "Orders [dbo]"
    // when the dialect has no database qualifier or the schema is empty. The dot is written only
    // when both parts are there.
    CString text = object.name;
    text += u" [";
    CSQLScriptor* dialect = Dialect();
    const bool owner_set = object.owner != nullptr && object.owner[0] != 0;
    if (dialect != nullptr && dialect->HasCapability(CAP_DATABASE_QUALIFIER) && object.schema != nullptr &&
        object.schema[0] != 0) {
        text += object.schema;
        if (owner_set) {
            text += u'.';
        }
    }
    if (owner_set) {
        text += object.owner;
    }
    text += u']';
    auto* item = new CObjectListItem(group, ToQString(text), TypeIcon(row.image), object);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    group->sortChildren(0, Qt::AscendingOrder);
}

// Stores the count in the item's own object and rebuilds the caption from the name, so an old
// count in the text does not remain. The snapshot is not changed, and the next Refresh shows its
// number again.
void CObjectListView::SetItemRowCount(QTreeWidgetItem* item, double rows) {
    const SDbObject* object = ItemObject(item);
    if (object == nullptr) {
        return;
    }
    // The folder's own copy, which only the list reads.
    const_cast<SDbObject*>(object)->number = rows;
    CString name;
    CString text(QualifiedListName(*object, name));
    text += u" (";
    text += FormatGroupedNumber(static_cast<std::int64_t>(std::llround(rows)));
    text += u")";
    item->setText(0, ToQString(text));
}

// Finds an item by type, name and owner; the schema is not compared. The folder is opened before
// the search, so it stays open even when no item matches and the result is false.
bool CObjectListView::SelectObject(const SDbObject& object) {
    const int index = FindFolderIndex(static_cast<int>(object.GetObjectType()));
    CTreeServerCtrl* tree = GetFolderTree(index);
    if (tree == nullptr) {
        return false;
    }
    SelectFolderAt(index);
    for (int top = 0; top < tree->topLevelItemCount(); ++top) {
        QTreeWidgetItem* root = tree->topLevelItem(top);
        for (int child = -1; child < root->childCount(); ++child) {
            QTreeWidgetItem* item = child < 0 ? root : root->child(child);
            const SDbObject* shown = ItemObject(item);
            if (shown != nullptr && CompareNoCase(shown->name, object.name) == 0 &&
                CompareNoCase(shown->owner, object.owner) == 0) {
                tree->setCurrentItem(item);
                tree->scrollToItem(item);
                return true;
            }
        }
    }
    return false;
}

// Gives an object only while the tree itself has the keyboard focus, so a current item in a tree
// the user has left does not count. The pointer is lost with the next refill.
const SDbObject* CObjectListView::GetFocusedObject() {
    CTreeServerCtrl* tree = GetActiveTree();
    if (tree == nullptr || !tree->hasFocus()) {
        return nullptr;
    }
    return ItemObject(tree->currentItem());
}

int CObjectListView::GetSelectedCount() {
    CTreeServerCtrl* tree = GetActiveTree();
    return tree != nullptr ? static_cast<int>(tree->GetSelection().size()) : 0;
}

// Writes just the keys of folders with a custom filter. The include and exclude texts are kept
// with the favourites, and day filters are not written.
bool CObjectListView::SaveSessionState(SXMLNodeRef element) {
    SXMLNodeRef filters = element.AddChild(kSessionCustomFilters);
    for (int index = 0; index < GetFolderCount(); ++index) {
        const SOutBarFolder* folder = GetFolder(index);
        if (folder->value == kFolderFilterCustom) {
            filters.AddChild(kSessionCustomFilterType).GetNode().payload.SetValueInt(folder->key);
        }
    }
    return true;
}

// Turns the saved custom filters on again. An element without the filters node counts as success
// with nothing to do. Keys that have no folder are skipped, and so are Favorites and the system
// folder, which do not stand for one object type.
bool CObjectListView::LoadSessionState(SXMLNodeRef element) {
    const SXMLNodeRef filters = element.FindChild(kSessionCustomFilters);
    if (filters.IsNull()) {
        return true;
    }
    for (SXMLNodeRef type = filters.FirstChild(); !type.IsNull(); type = type.NextSibling()) {
        const int key = type.GetNode().payload.ValueAsInt();
        const int index = FindFolderIndex(key);
        if (index >= 0 && key != kFavoritesFolderKey && key != kSystemFolderKey) {
            // Filled again at once: the window may have listed its objects
            // before its session part was read.
            FillFolder(*GetFolder(index), kFolderFilterCustom, FindObjectTypeInfo(static_cast<OBJECT_TYPE>(key)),
                       CString());
        }
    }
    update();
    return true;
}

// Tries the most exact source first: the object, then the column name stored with the item, and
// last the shown text, which ItemNameFromText has to take apart. Without a dialect, object and
// column names come back unquoted.
CString CObjectListView::GetItemName(QTreeWidgetItem* item) {
    if (item == nullptr) {
        return CString();
    }
    CSQLScriptor* dialect = Dialect();
    if (const SDbObject* object = ItemObject(item)) {
        if (dialect == nullptr) {
            return CString(object->name);
        }
        CString name;
        const DWORD flags = dialect->HasCapability(CAP_QUALIFIED_NAMES)
                                ? NAME_WITH_OWNER | NAME_OWNER_IF_OTHER | NAME_QUOTED
                                : NAME_OWNER_IF_OTHER | NAME_QUOTED;
        return CString(dialect->FormatQualifiedName(*object, name, flags));
    }
    const QVariant column_name = item->data(0, kColumnNameRole);
    if (column_name.isValid()) {
        const CString name = FromQString(column_name.toString());
        return dialect != nullptr ? dialect->QuoteIdentifier(name.View(), u'\0') : name;
    }
    return ItemNameFromText(FromQString(item->text(0)), dialect);
}

// The find line is made on first use and then kept; as a child widget it is destroyed with the
// view.
bool CObjectListView::ShowQuickFind() {
    CTreeServerCtrl* tree = GetActiveTree();
    if (tree == nullptr) {
        return false;
    }
    if (m_quick_find == nullptr) {
        m_quick_find = new CQuickFindDlg(this);
    }
    m_quick_find->ShowAt(tree->geometry(), tree);
    return true;
}

// Favorites and the system folder take no filters. For a custom filter the user first edits the
// texts kept with the favourites; cancelling leaves the folder's filter and list as they were.
void CObjectListView::ApplyQuickFilter(UINT command) {
    SOutBarFolder* folder = GetFolder(-1);
    if (folder == nullptr || folder->key == kFavoritesFolderKey || folder->key == kSystemFolderKey) {
        return;
    }
    int filter = QuickFilterValue(command, Today());
    if (command == ID_FILTER_CUSTOM) {
        SFavorites* favorites = m_owner.GetObjectListFavorites(/*create=*/true);
        if (favorites == nullptr) {
            return;
        }
        KNameFilter& custom = favorites->GetFilter(folder->key);
        CCustomFilterDlg dialog(this, custom.include, custom.exclude);
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        // The texts must be stored before FillFolder runs, as BeginFill reads them back from the
        // favourites. custom is a reference into these and is used again after the owner has been
        // told, so that call must not replace them.
        custom.include = dialog.GetInclude();
        custom.exclude = dialog.GetExclude();
        favorites->modified = true;
        m_owner.OnObjectListFavoritesChanged();
        filter = custom.include.IsEmpty() && custom.exclude.IsEmpty() ? kFolderFilterNone : kFolderFilterCustom;
    }
    FillFolder(*folder, filter, FindObjectTypeInfo(static_cast<OBJECT_TYPE>(folder->key)), CString());
    update();
}

// The range test drops a result that is no filter command. Like OnCommand and OnUpdateCommand, it
// relies on the filter ids lying together between ID_FILTER_CHANGED_TODAY and ID_FILTER_REMOVE.
void CObjectListView::OnFolderButton(SOutBarFolder& /*folder*/, const QPoint& screen_point) {
    CNewMenu menu;
    if (!menu.LoadMenu(IDR_MENU_CONTEXT, KCommandRegistry::ForWidget(this))) {
        return;
    }
    const UINT command = menu.TrackSubMenu(kQuickFilterPopup, screen_point, this, /*return_command=*/true);
    if (command >= ID_FILTER_CHANGED_TODAY && command <= ID_FILTER_REMOVE) {
        ApplyQuickFilter(command);
    }
}

// Passes the focus on to the active tree, without which GetFocusedObject gives nothing.
void CObjectListView::focusInEvent(QFocusEvent* event) {
    COutBarWnd::focusInEvent(event);
    if (CTreeServerCtrl* tree = GetActiveTree()) {
        tree->setFocus();
    }
}

bool CObjectListView::OnCommand(UINT id) {
    if (id == ID_FIND_OBJECT) {
        ShowQuickFind();
        return true;
    }
    if (id >= ID_FILTER_CHANGED_TODAY && id <= ID_FILTER_REMOVE) {
        ApplyQuickFilter(id);
        return true;
    }
    return false;
}

// Returns false for commands other than find and the filters. The check mark compares the stored
// day with today's value, so it moves as days pass: "changed today" chosen on 45010 appears the
// next day as "since yesterday", because 45011 - 1 is 45010.
bool CObjectListView::OnUpdateCommand(UINT id, SCommandState& state) {
    if (id == ID_FIND_OBJECT) {
        state.enabled = true;
        return true;
    }
    if (id < ID_FILTER_CHANGED_TODAY || id > ID_FILTER_REMOVE) {
        return false;
    }
    state.enabled = true;
    const SOutBarFolder* folder = GetFolder(-1);
    state.checked = folder != nullptr && id != ID_FILTER_REMOVE && folder->value != kFolderFilterNone &&
                    folder->value == QuickFilterValue(id, Today());
    return true;
}

// ---- Tree events --------------------------------------------------------------------------------

void CObjectListView::OnItemExpanding(CTreeServerCtrl& tree, QTreeWidgetItem* item) {
    const SDbObject* shown = ItemObject(item);
    // Children are fetched once: an item that has some is left alone, as is one without an object,
    // such as a group or a column.
    if (shown == nullptr || item->childCount() > 0) {
        return;
    }
    // The list is built from a copy: a reload during the request may drop
    // the folder's objects.
    SDbObject object = *shown;
    const OBJECT_TYPE type = object.GetObjectType();
    bool table = type == OBJ_TABLE;
    // A synonym is opened as the table it stands for. The target is split at its last dot:
    // "dbo.Orders" gives owner "dbo" and name "Orders"; without a dot the synonym's own owner is
    // used.
    if (type == OBJ_SYNONYM || type == OBJ_ALIAS) {
        const CString target = object.parent;
        const int dot = target.ReverseFind(u'.');
        SDbObject resolved = object;
        resolved.Set(object.schema, dot < 0 ? object.owner : target.Left(dot).GetString(),
                     dot < 0 ? target.GetString() : target.Mid(dot + 1).GetString(), nullptr, OBJ_TABLE, 0);
        object = resolved;
        table = true;
    }
    int operation = 0;
    switch (object.GetObjectType()) {
    case OBJ_TABLE:
    case OBJ_VIEW:
        operation = OP_COLUMNS;
        break;
    case OBJ_PROCEDURE:
        operation = OP_PROCEDURE_PARAMETERS;
        break;
    case OBJ_FUNCTION:
        operation = OP_FUNCTION_PARAMETERS;
        break;
    case OBJ_PACKAGE:
        operation = OP_PACKAGE_PARAMETERS;
        break;
    case OBJ_MACRO:
        operation = OP_MACRO_PARAMETERS;
        break;
    default:
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        return;
    }
    // When the owner reports no connection, the expander stays, so the user can open the item
    // again later.
    if (!m_owner.CheckObjectListConnected()) {
        return;
    }
    if (operation == OP_COLUMNS) {
        ListColumns(tree, item, object, table);
    } else {
        try {
            // ListParameters reads the result set right after the call, so the request has to be
            // finished by then.
            m_connection.SetSynchronous();
            m_connection.RunCatalogOperation(object, operation);
            ListParameters(item, operation, object.GetObjectType() == OBJ_PACKAGE);
        } catch (const CAsyncDBException&) {
            // Said below when the user stopped it; else the item stays empty.
        }
    }
    if (item->childCount() == 0 && m_connection.IsStoppedRequestRunning()) {
        // The user stopped a request the server did not answer: the item
        // keeps its expander for a later try, and the user hears why it
        // shows nothing.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        tree.collapseItem(item);
        TwMessageBox(this, CString(LangText(u"ServerWaitGivenUp")), CString(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // No stopped request is running here, so the item is empty because there were no rows or the
    // request failed, and its expander goes.
    if (item->childCount() == 0) {
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
}

// Makes two requests for a table: the index layout for the key marks, then the columns. Both are
// read through GetResultSet, so the keys are gathered in a map before the second request runs. For
// a view table is false, and the first request is left out.
void CObjectListView::ListColumns(CTreeServerCtrl& tree, QTreeWidgetItem* item, const SDbObject& object, bool table) {
    std::map<QString, int> keys;
    if (table) {
        try {
            m_connection.SetSynchronous();
            m_connection.RunCatalogOperation(object, OP_INDEX_LAYOUT);
            SDBDataSet& indexes = m_connection.GetResultSet();
            for (int row = 0; row < indexes.GetRowCount(); ++row) {
                if (indexes.GetColumnCount() <= INDEX_COLUMNS) {
                    break;
                }
                const int flags =
                    IndexTypeKeyFlags(indexes.IsNull(row, INDEX_KIND) ? u"" : indexes.GetText(row, INDEX_KIND));
                const QStringList columns =
                    ToQString(CString(indexes.IsNull(row, INDEX_COLUMNS) ? u"" : indexes.GetText(row, INDEX_COLUMNS)))
                        .split(u',');
                // Reduces each part to the bare name: " [Order ID] DESC" loses " DESC", then the
                // outer blank, then the brackets, and becomes "Order ID".
                for (QString column : columns) {
                    column.remove(QStringLiteral(" DESC"), Qt::CaseInsensitive);
                    column = column.trimmed();
                    if (column.size() >= 2 &&
                        (column.front() == u'"' || column.front() == u'[' || column.front() == u'`')) {
                        column = column.mid(1, column.size() - 2);
                    }
                    // Flags from several indexes add up: a column in the primary key and in an
                    // ordinary index gets 0x1 | 0x40 = 0x41. Upper case makes the later lookup
                    // independent of how each request writes the name.
                    keys[column.toUpper()] |= flags;
                }
            }
        } catch (const CAsyncDBException&) {
            // The columns are still listed, without key marks.
        }
    }
    try {
        m_connection.SetSynchronous();
        m_connection.RunCatalogOperation(object, OP_COLUMNS);
    } catch (const CAsyncDBException&) {
        return;
    }
    SDBDataSet& columns = m_connection.GetResultSet();
    if (columns.GetColumnCount() <= COLDESC_DDL_TYPE) {
        return;
    }
    const QFontMetrics metrics(tree.font());
    int widest = 0;
    for (int row = 0; row < columns.GetRowCount(); ++row) {
        widest = std::max(widest, metrics.horizontalAdvance(ToQString(CString(columns.GetText(row, COLDESC_NAME)))));
    }
    const int position = ColumnTextPosition(widest);
    // Keeps the padding below from dividing by zero if the font reports no width for a blank.
    const int blank = std::max(1, metrics.horizontalAdvance(QChar(u' ')));
    const auto text_of = [&](int row, int column) {
        return CString(columns.IsNull(row, column) ? u"" : columns.GetText(row, column));
    };
    for (int row = 0; row < columns.GetRowCount(); ++row) {
        const CString name = text_of(row, COLDESC_NAME);
        CString text = name;
        text += u'|';
        text += text_of(row, COLDESC_DDL_TYPE);
        if (table) {
            text += text_of(row, COLDESC_DDL_SUFFIX);
        }
        // DrawItem sets the type at position, further right than plain text would, and the blanks
        // widen the text by that distance. With position 106, a name of 40 pixels and blanks of 3,
        // it takes 66 / 3 + 1 = 23 blanks. For a name well beyond position the number is not
        // positive and none are added.
        const int padding = (position - metrics.horizontalAdvance(ToQString(name))) / blank + 1;
        for (int count = 0; count < padding; ++count) {
            text += u' ';
        }
        auto* child = new QTreeWidgetItem(item, QStringList(ToQString(text)));
        child->setIcon(0, TypeIcon(kColumnImage));
        // Position 106 becomes 106 * 128 = 13568, and with flags 0x41 the data is 13633. DrawItem
        // shifts the position out again and ColumnItemState masks the flags. The columns of one
        // object share the position, which lines up their types.
        quintptr data = static_cast<quintptr>(position) << kPositionShift;
        if (table) {
            const auto found = keys.find(ToQString(name).toUpper());
            if (found != keys.end()) {
                data |= static_cast<quintptr>(found->second & kKeyFlagsMask);
            }
        }
        CTreeServerCtrl::SetItemData(child, data);
        child->setData(0, kColumnNameRole, ToQString(name));
    }
}

// Turns the rows of the finished request into children. For a package, a row becomes a child with
// its name, and the comma-separated parts of its type column go one level below; otherwise a row
// becomes one parameter with its type and direction.
void CObjectListView::ListParameters(QTreeWidgetItem* item, int /*operation*/, bool package) {
    SDBDataSet& rows = m_connection.GetResultSet();
    if (rows.GetColumnCount() <= COLDESC_DDL_TYPE) {
        return;
    }
    // The item data is the parameter's number, or kParameterItemData if the result has no such
    // column or the value is null. The clamp keeps it a small number, as ItemObject takes large
    // ones for addresses.
    const auto data_of = [&](int row) {
        if (rows.GetColumnCount() <= kParameterNumberColumn || rows.IsNull(row, kParameterNumberColumn)) {
            return kParameterItemData;
        }
        return static_cast<quintptr>(std::clamp(rows.GetIntOrZero(row, kParameterNumberColumn), 0, 0xFFFF));
    };
    const auto text_of = [&](int row, int column) {
        return CString(rows.IsNull(row, column) ? u"" : rows.GetText(row, column));
    };
    // Row numbers are sorted instead of the rows, since the result set is read by index. The
    // stable sort keeps rows of the same name in the order they came in.
    std::vector<int> order(static_cast<size_t>(rows.GetRowCount()));
    for (int row = 0; row < rows.GetRowCount(); ++row) {
        order[static_cast<size_t>(row)] = row;
    }
    if (package) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return CompareNoCase(text_of(a, COLDESC_NAME).GetString(), text_of(b, COLDESC_NAME).GetString()) < 0;
        });
    }
    for (const int row : order) {
        CString text;
        if (package) {
            text = text_of(row, COLDESC_NAME);
        } else {
            text = u" ";
            text += text_of(row, COLDESC_DDL_TYPE);
            const int mode = rows.GetIntOrZero(row, COLDESC_FLAGS) & kModeMask;
            // Tested first, because an input-output parameter has a non-zero mode as well and
            // would otherwise be shown as OUT.
            if ((mode & COLUMN_FLAG_INPUT_OUTPUT) != 0) {
                text += u" INOUT";
            } else if (mode != 0) {
                text += u" OUT";
            }
        }
        auto* child = new QTreeWidgetItem(item, QStringList(ToQString(text)));
        child->setIcon(0, TypeIcon(kColumnImage));
        CTreeServerCtrl::SetItemData(child, data_of(row));
        if (package) {
            for (const QString& member : ToQString(text_of(row, COLDESC_DDL_TYPE)).split(u',')) {
                auto* entry = new QTreeWidgetItem(child, QStringList(member.trimmed()));
                entry->setIcon(0, TypeIcon(kGroupImage));
                CTreeServerCtrl::SetItemData(entry, kParameterItemData);
            }
        }
    }
}

void CObjectListView::OnItemReserved(CTreeServerCtrl&, QTreeWidgetItem*) {
}

void CObjectListView::OnSelChanged(CTreeServerCtrl&, QTreeWidgetItem*) {
}

void CObjectListView::OnSelChanging(CTreeServerCtrl&, QTreeWidgetItem*) {
}

void CObjectListView::OnItemDblClick(CTreeServerCtrl&, QTreeWidgetItem*) {
}

// The owner handles the menu and returns how many objects it removed. The count in the caption is
// then lowered without a refill: "Tables  (12)" with 2 removed becomes "Tables  (10)". It does not
// go below 0, and a caption without '(' is left alone.
void CObjectListView::OnItemContextMenu(CTreeServerCtrl& tree, QTreeWidgetItem* item, const QPoint& screen_point) {
    const int removed = m_owner.OnObjectListMenu(tree, item, screen_point);
    SOutBarFolder* folder = GetFolder(-1);
    if (removed <= 0 || folder == nullptr) {
        return;
    }
    const CString caption = folder->caption.GetText();
    const int open = caption.ReverseFind(u'(');
    if (open < 0) {
        return;
    }
    const int count = std::max(0, CountInCaption(caption) - removed);
    CString lowered = caption.Left(open + 1);
    lowered += FromQString(QString::number(count));
    lowered += u')';
    SetCaption(*folder, lowered);
    update();
}

// The result says whether a colour was set. A lost connection is tested first, so invalid objects
// are greyed then too, and back stays as the caller passed it.
bool CObjectListView::GetItemColors(CTreeServerCtrl&, QTreeWidgetItem* item, COLORREF& back, COLORREF& text) {
    if (m_connection.IsDisconnected()) {
        text = ThemeColorByIndex(CLR_T_GRAYTEXT);
        return true;
    }
    const SDbObject* object = ItemObject(item);
    if (object != nullptr && (object->flags & kFlagInvalid) != 0) {
        text = RGB(255, 255, 255);
        back = RGB(255, 0, 0);
        return true;
    }
    return false;
}

// Gives the selection in two forms: names joined with ", " in text, and the objects in the shared
// transfer record. Columns add a name but no object. If nothing is selected, the given item is
// used.
bool CObjectListView::GetItemText(CTreeServerCtrl& tree, QTreeWidgetItem* item, CString& text) {
    std::vector<QTreeWidgetItem*> selection = tree.GetSelection();
    if (selection.empty() && item != nullptr) {
        selection.push_back(item);
    }
    SObjectTransfer& transfer = GetObjectTransfer();
    // The record is shared, so what an earlier call left in it has to go first.
    transfer.Reset();
    transfer.handler = &m_connection;
    text.Empty();
    for (QTreeWidgetItem* selected : selection) {
        if (!text.IsEmpty()) {
            text += u", ";
        }
        text += GetItemName(selected);
        if (const SDbObject* object = ItemObject(selected)) {
            transfer.objects.push_back(*object);
        }
    }
    if (!transfer.objects.empty()) {
        transfer.object = transfer.objects.front();
    }
    return true;
}

// Orders objects by owner, then by name, ignoring case; EndFill's sort must agree with this. If
// either value is a plain number, both are compared as numbers, which puts plain items before
// objects because addresses are larger.
int CObjectListView::CompareItems(CTreeServerCtrl&, quintptr data1, quintptr data2) {
    if (data1 <= kObjectItemDataMin || data2 <= kObjectItemDataMin) {
        return data1 < data2 ? -1 : (data1 > data2 ? 1 : 0);
    }
    const auto* first = reinterpret_cast<const SDbObject*>(data1);
    const auto* second = reinterpret_cast<const SDbObject*>(data2);
    const int owners = CompareNoCase(first->owner, second->owner);
    const int order = owners != 0 ? owners : CompareNoCase(first->name, second->name);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int CObjectListView::GetItemState(CTreeServerCtrl&, QTreeWidgetItem* item) {
    if (const SDbObject* object = ItemObject(item)) {
        return ObjectItemState(*object);
    }
    const quintptr data = CTreeServerCtrl::ItemData(item);
    // A root without an object gets no mark: a Favorites group, for instance, has its image number
    // as data, whose bits would otherwise be read as key flags.
    if (data == 0 || item->parent() == nullptr) {
        return 0;
    }
    return ColumnItemState(data);
}

bool CObjectListView::OnItemKey(int, int) {
    return false;
}

// Builds rows that end with kTipRowEnd, with key and value parted by kTipNextColumn; the name with
// its owner is the first row. add_row leaves out empty values, so a day that is not set gives no
// row.
bool CObjectListView::GetItemTipText(CTreeServerCtrl&, QTreeWidgetItem* item, CString& text) {
    const SDbObject* object = ItemObject(item);
    CSQLScriptor* dialect = Dialect();
    if (object == nullptr) {
        return false;
    }
    CString name;
    text = dialect != nullptr ? CString(dialect->FormatQualifiedName(*object, name, NAME_WITH_OWNER))
                              : CString(object->name);
    text += kTipRowEnd;
    const auto add_row = [&text](const char16_t* key, const CString& value) {
        if (value.IsEmpty()) {
            return;
        }
        text += LangText(key);
        text += kTipNextColumn;
        text += value;
        text += kTipRowEnd;
    };
    add_row(u"Created", DayText(object->created));
    add_row(u"Altered", DayText(object->altered));
    if (object->id > 0) {
        add_row(u"ObjectID", FromQString(QString::number(object->id)));
    }
    return true;
}

// Text with a '|' and a stored position is drawn in two columns, the name at the left and the type
// at that position; other text is one run. That run, or the type, is drawn word by word so that
// keywords can have their own colour.
void CObjectListView::DrawItem(CTreeServerCtrl& tree, QPainter& painter, QTreeWidgetItem* item, const QRect& text_rect,
                               bool selected) {
    const QString text = item->text(0).left(255);
    int position = static_cast<int>(CTreeServerCtrl::ItemData(item) >> kPositionShift);
    // ColumnTextPosition adds 6 to the width of a name, so 1 is no real column position and counts
    // as none.
    if (position == 1) {
        position = 0;
    }
    // The tree's own idea of "selected" covers every item drawn in the
    // selection colours, which are the theme's plain colours here.
    selected = item == tree.currentItem() || (tree.IsInSelection(item) && tree.GetSelection().size() > 1);
    painter.save();
    painter.fillRect(text_rect,
                     selected ? tree.palette().color(QPalette::Highlight) : tree.palette().color(QPalette::Base));
    const QColor text_color =
        selected ? tree.palette().color(QPalette::HighlightedText) : tree.palette().color(QPalette::Text);
    const QFontMetrics metrics(tree.font());
    // Centres the text line: in a row 18 high, with ascent 11 and descent 3, the baseline lies 1 +
    // (16 + 8) / 2 = 13 below the top.
    const int baseline = text_rect.top() + 1 + (text_rect.height() - 2 + metrics.ascent() - metrics.descent()) / 2;
    const int bar = text.indexOf(u'|');
    QString rest = text;
    // The name starts 2 pixels in. With a widest name of 100 the position is 106, so that name
    // ends at 102, 4 pixels before the type.
    if (bar >= 0 && position > 0) {
        painter.setPen(text_color);
        painter.drawText(text_rect.left() + 2, baseline, text.left(bar));
        rest = text.mid(bar + 1);
    } else if (bar >= 0) {
        rest = text.left(bar) + u' ' + text.mid(bar + 1);
    }
    // The rest as tokens: type words in the keyword colour.
    CSQLScriptor* dialect = Dialect();
    const QColor keyword_color = QColorFromColorRef(ThemeColorByIndex(10));
    int x = text_rect.left() + position;
    int start = 0;
    // Draws the pending token, from start up to end, and moves x on by its width. An empty token,
    // as between two separators in a row, draws nothing. A selected item skips the keyword lookup
    // and keeps the highlight's text colour.
    const auto flush = [&](int end) {
        if (end <= start) {
            return;
        }
        const QString token = rest.mid(start, end - start);
        bool type_word = false;
        if (dialect != nullptr && !selected) {
            const CString word = FromQString(token);
            const SKeywordInfo* keyword = dialect->LookupKeyword(word.GetString(), word.GetLength());
            type_word = keyword != nullptr && (keyword->Flags & KW_RESERVED) != 0;
        }
        painter.setPen(type_word ? keyword_color : text_color);
        painter.drawText(x, baseline, token);
        x += metrics.horizontalAdvance(token);
    };
    // Separators are drawn too, so the text keeps its spacing: "decimal(10, 2)" gives the tokens
    // decimal, 10 and 2 with brackets, comma and blank between them. A token at the very end has
    // no separator after it, so flush runs once more after the loop.
    for (int at = 0; at < rest.size(); ++at) {
        const QChar ch = rest[at];
        if (ch == u' ' || ch == u',' || ch == u'(' || ch == u')') {
            flush(at);
            painter.setPen(text_color);
            painter.drawText(x, baseline, QString(ch));
            x += metrics.horizontalAdvance(ch);
            start = at + 1;
        }
    }
    flush(static_cast<int>(rest.size()));
    if (item == tree.currentItem() && tree.hasFocus()) {
        painter.setPen(QPen(text_color, 1, Qt::DotLine));
        // Taken in by one pixel, because drawRect with a one-pixel pen puts its right and bottom
        // lines just outside the rectangle's width and height.
        painter.drawRect(text_rect.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}
