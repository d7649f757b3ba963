/*
 * Turns line-based menu descriptions into QMenus and keeps, beside each QMenu, an array of records
 * with the command id, caption, flags and icon of its items. Loading parses the text into a tree,
 * then appends the tree item by item, with a nested menu object for each popup. Since a QMenu can
 * also be changed with plain Qt calls, searches and positional edits first run ConvertToOwnerDraw,
 * which brings the records back in step with the actions. Icon sets hold three images per command
 * and are shared between menus through a list of weak pointers. That list, the key table and the
 * map from QMenu to menu object are process-wide and have no locking.
 */
#include "framework/new_menu.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <unordered_map>

#include "editor/editor_key_table.h"
#include "foundation/fixed_string.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/lang_text.h"
#include "framework/description_words.h"
#include "framework/menu_style.h"
#include "platform/core/resources.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

// The dynamic property that holds an action's command id, so that actions
// added to a menu with plain QMenu calls can be matched at the next
// conversion.
constexpr char kCommandIdProperty[] = "tw_command_id";

// The map owns nothing. MakeQMenu adds an entry and DestroyMenu erases it before the QMenu is
// freed, so a later widget at the same address cannot be taken for the old menu.
std::unordered_map<const QWidget*, CNewMenu*>& MenuMap() {
    static std::unordered_map<const QWidget*, CNewMenu*> map;
    return map;
}

const SEditorKeyBinding* g_key_table = theEditorKeyTable;

// Zero means "no command": popups, separators and actions added without the property all give it,
// which is why zero cannot serve as a real command id.
UINT ActionCommandId(const QAction* action) {
    const QVariant id = action->property(kCommandIdProperty);
    return id.isValid() ? id.toUInt() : 0;
}

// Blocks the signals of every command action below `menu` (submenus too)
// for as long as the blockers live.
void BlockCommandSignals(QMenu& menu, std::vector<std::unique_ptr<QSignalBlocker>>& blockers) {
    for (QAction* action : menu.actions()) {
        // A popup's own action is not blocked; only the commands inside it are, at whatever depth
        // they stand.
        if (QMenu* popup = action->menu()) {
            BlockCommandSignals(*popup, blockers);
        } else if (!action->isSeparator()) {
            blockers.push_back(std::make_unique<QSignalBlocker>(action));
        }
    }
}

// The size is counted in UTF-16 units, so a character outside the basic plane takes two of them.
std::u16string ToU16(std::string_view text) {
    const QString converted = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(converted.utf16()), converted.size());
}

// Takes the half-open range [first, end). For the words ITEM, 12, Save, As the range 2 to 4 gives
// "Save As"; an empty range gives an empty string.
std::string JoinWords(const std::vector<std::string_view>& words, size_t first, size_t end) {
    std::string joined;
    for (size_t word_idx = first; word_idx < end; ++word_idx) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += words[word_idx];
    }
    return joined;
}

// from_chars stops quietly at the first character that is not a digit, so the pointer test is what
// refuses "12a". In that case `id` has already been set to 12: use it only after true. A sign or a
// number too large for UINT fails as well.
bool ParseId(std::string_view word, UINT& id) {
    const auto result = std::from_chars(word.data(), word.data() + word.size(), id);
    return result.ec == std::errc() && result.ptr == word.data() + word.size();
}

// Calls `visit` for every line with its number and words, comments and blank
// lines skipped; stops at the first false.
template <typename Visit> bool ForEachLine(std::string_view text, Visit&& visit) {
    int line_number = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        // The last line may lack a newline; find then returns npos, and the minimum turns that
        // into the end of the text.
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        // Skipped lines are counted too, so the number in an error message is the line's place in
        // the whole text.
        ++line_number;
        pos = end + 1;
        const std::vector<std::string_view> words = description_words::Split(line);
        // The emptiness test must come first, as words[0][0] needs a word. A '#' makes a comment
        // only at the start of the first word; later words may begin with it.
        if (!words.empty() && words[0][0] != '#' && !visit(line_number, words)) {
            return false;
        }
        if (end == text.size()) {
            break;
        }
    }
    return true;
}

// Walks the tree depth first: a popup's key comes before the keys of its items, and repeated keys
// are kept.
void CollectKeys(const std::vector<SMenuTemplateItem>& items, std::vector<std::u16string>& keys) {
    for (const SMenuTemplateItem& item : items) {
        if (item.kind != SMenuTemplateItem::EKind::Separator) {
            // The leading dot is only a mark for the " ..." ending, and SetString looks the text
            // up without it. Stripping it here gives the same key: ".Open" is listed as "Open".
            keys.push_back(!item.key.empty() && item.key[0] == u'.' ? item.key.substr(1) : item.key);
        }
        CollectKeys(item.items, keys);
    }
}

} // namespace

// ---- Menu descriptions ------------------------------------------------------------

bool ParseMenuTemplate(std::string_view text, SMenuTemplate& result, std::string& error) {
    result.items.clear();
    // A stack of the lists being filled: the bottom one is the top level and each open POPUP adds
    // one. A size of 1 therefore means that no popup is open.
    std::vector<std::vector<SMenuTemplateItem>*> open{&result.items};
    // Returns false so that a handler can pass the result straight on, which also ends
    // ForEachLine. The items are cleared so that the caller never sees half a menu.
    auto fail = [&](int line_number, const std::string& what) {
        error = "line " + std::to_string(line_number) + ": " + what;
        result.items.clear();
        return false;
    };
    const bool parsed = ForEachLine(text, [&](int line_number, const std::vector<std::string_view>& words) {
        const std::string_view keyword = words[0];
        if (keyword == "POPUP") {
            if (words.size() < 2) {
                return fail(line_number, "expected \"POPUP key\"");
            }
            SMenuTemplateItem popup;
            popup.kind = SMenuTemplateItem::EKind::Popup;
            popup.key = ToU16(JoinWords(words, 1, words.size()));
            open.back()->push_back(std::move(popup));
            // This pointer into a vector element stays valid because only the innermost list grows
            // while a popup is open. The list that holds the popup gets its next item after END
            // has popped this entry, so it cannot reallocate in between.
            open.push_back(&open.back()->back().items);
            return true;
        }
        if (keyword == "END") {
            if (open.size() < 2) {
                return fail(line_number, "END without POPUP");
            }
            open.pop_back();
            return true;
        }
        if (keyword == "SEPARATOR") {
            SMenuTemplateItem separator;
            separator.kind = SMenuTemplateItem::EKind::Separator;
            open.back()->push_back(separator);
            return true;
        }
        if (keyword != "ITEM") {
            return fail(line_number, "expected POPUP, ITEM, SEPARATOR or END, found \"" + std::string(keyword) + "\"");
        }
        SMenuTemplateItem item;
        // Id 0 is refused because AppendODMenu would turn such an item into a separator.
        if (words.size() < 3 || !ParseId(words[1], item.command_id) || item.command_id == 0) {
            return fail(line_number, "expected \"ITEM id key\" with a non-zero numeric id");
        }
        // Options stand at the end; the key is everything between the id
        // and them (a literal caption ":..." may hold blanks).
        size_t key_end = words.size();
        // The limit of 3 keeps at least one word for the key: "ITEM 5 GRAYED" is an enabled item
        // whose key is "GRAYED". "ITEM 5 Save As GRAYED CHECKED" has six words; key_end goes from
        // 6 to 4, which sets both flags and leaves "Save As".
        while (key_end > 3 && (words[key_end - 1] == "GRAYED" || words[key_end - 1] == "CHECKED")) {
            item.flags |= words[key_end - 1] == "GRAYED" ? MF_GRAYED : MF_CHECKED;
            --key_end;
        }
        item.key = ToU16(JoinWords(words, 2, key_end));
        open.back()->push_back(std::move(item));
        return true;
    });
    if (!parsed) {
        return false;
    }
    // A missing END shows only when the text has run out, so this error names no line.
    if (open.size() != 1) {
        error = "a POPUP is not closed by END";
        result.items.clear();
        return false;
    }
    return true;
}

bool LoadMenuTemplate(int resource_id, SMenuTemplate& result, std::string& error) {
    HRSRC resource = FindResource(kResourceTypeMenu, resource_id);
    if (resource == nullptr) {
        error = "menu resource " + std::to_string(resource_id) + " does not exist";
        return false;
    }
    if (!ParseMenuTemplate(LoadResourceText(resource), result, error)) {
        error = std::string(resource->path) + ", " + error;
        return false;
    }
    return true;
}

std::vector<std::u16string> MenuTemplateKeys(const SMenuTemplate& menu) {
    std::vector<std::u16string> keys;
    CollectKeys(menu.items, keys);
    return keys;
}

bool ParseMenuIconTable(std::string_view text, std::vector<SMenuIconEntry>& entries, std::string& error) {
    entries.clear();
    return ForEachLine(text, [&](int line_number, const std::vector<std::string_view>& words) {
        SMenuIconEntry entry;
        if (words.size() != 2 || !ParseId(words[0], entry.command_id)) {
            error = "line " + std::to_string(line_number) + ": expected \"id image\"";
            entries.clear();
            return false;
        }
        // A line with id 0 must still be well formed but leaves no entry. Image positions count
        // the kept entries only, so such a line does not shift the images after it.
        if (entry.command_id != 0) {
            entry.image_spec = ToU16(words[1]);
            entries.push_back(std::move(entry));
        }
        return true;
    });
}

// ---- Icon sets ----------------------------------------------------------------------

namespace {

// The list does not keep the sets alive; the item records that use them do. Whoever walks it has
// to lock each entry and expect some to be gone.
std::vector<std::weak_ptr<CNewMenuIcons>>& IconSetList() {
    static std::vector<std::weak_ptr<CNewMenuIcons>> sets;
    return sets;
}

// Gives ImageAt something to return a reference to when the index is out of range.
const QImage& NullImage() {
    static const QImage image;
    return image;
}

} // namespace

// Returns the index of the first of the command's three images: 0 for the first command, 3 for the
// second. With a repeated id the first entry counts.
int CNewMenuIcons::FindImage(UINT command_id) const {
    const auto found = std::find(m_command_ids.begin(), m_command_ids.end(), command_id);
    if (found == m_command_ids.end()) {
        return -1;
    }
    return 3 * static_cast<int>(found - m_command_ids.begin());
}

// All or nothing: one entry without an image empties the set and returns false. An empty table
// gives false too, so true means there is at least one command.
bool CNewMenuIcons::LoadToolBarTable(int table_id, const std::vector<SMenuIconEntry>& table, COLORREF mask) {
    m_table_id = table_id;
    m_mask = mask;
    m_table = table;
    m_command_ids.clear();
    m_sources.clear();
    for (const SMenuIconEntry& entry : table) {
        const SIconPair* pair = ImageFromSpec(entry.image_spec);
        if (pair == nullptr || pair->icon.isNull()) {
            m_command_ids.clear();
            m_sources.clear();
            m_images.clear();
            return false;
        }
        m_command_ids.push_back(entry.command_id);
        // The converted originals are kept apart from the image list, so the dark and disabled
        // variants can be made again from unaltered pixels.
        m_sources.push_back(pair->icon.toImage().convertToFormat(QImage::Format_ARGB32));
    }
    // The first image gives the size for the whole set, and GrowIconSize widens a menu's icon
    // column by it.
    m_image_size = m_sources.empty() ? QSize() : m_sources.front().size();
    RebuildImageList();
    return !m_command_ids.empty();
}

// Two tables match when they have the same ids in the same order, since an image's index follows
// from its entry's position. The image specs take no part in the comparison.
bool CNewMenuIcons::MatchesTable(int table_id, const std::vector<SMenuIconEntry>& table, COLORREF mask) const {
    if (table_id != m_table_id || mask != m_mask || table.size() != m_table.size()) {
        return false;
    }
    for (size_t entry_idx = 0; entry_idx < table.size(); ++entry_idx) {
        if (table[entry_idx].command_id != m_table[entry_idx].command_id) {
            return false;
        }
    }
    return true;
}

void CNewMenuIcons::RefreshImages() {
    RebuildImageList();
}

// The order normal, dark, disabled is fixed: IconAt reads the three at index, index + 1 and index
// + 2. A rebuild keeps the count and order, so indices stored in item records stay valid.
void CNewMenuIcons::RebuildImageList() {
    m_images.clear();
    m_images.reserve(m_sources.size() * 3);
    for (const QImage& source : m_sources) {
        m_images.push_back(source);
        m_images.push_back(MakeDarkImage(source));
        m_images.push_back(MakeDisabledImage(source));
    }
}

const QImage& CNewMenuIcons::ImageAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_images.size())) {
        return NullImage();
    }
    return m_images[static_cast<size_t>(index)];
}

// `index` must be the first of a group of three, as FindImage returns it. With two commands there
// are six images: index 3 passes because 5 is below 6, while 4 or more gives an empty icon.
QIcon CNewMenuIcons::IconAt(int index) const {
    QIcon icon;
    if (index < 0 || index + 2 >= static_cast<int>(m_images.size())) {
        return icon;
    }
    icon.addPixmap(QPixmap::fromImage(ImageAt(index)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(ImageAt(index + 1)), QIcon::Selected);
    icon.addPixmap(QPixmap::fromImage(ImageAt(index + 2)), QIcon::Disabled);
    return icon;
}

QImage CNewMenuIcons::MakeDarkImage(const QImage& image) {
    // The conversion may share its pixels with the source; the non-const scanLine call detaches
    // the copy first, so the source image stays unchanged. ARGB32 is not premultiplied, so the
    // colours can be scaled without regard to alpha.
    QImage dark = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < dark.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(dark.scanLine(y));
        for (int x = 0; x < dark.width(); ++x) {
            const QRgb pixel = row[x];
            // Scales a channel by 205/255: full 255 becomes 205 and 0 stays 0.
            auto darken = [](int channel) { return MenuMulDiv(channel, 255 - 50, 255); };
            row[x] = qRgba(darken(qRed(pixel)), darken(qGreen(pixel)), darken(qBlue(pixel)), qAlpha(pixel));
        }
    }
    return dark;
}

QImage CNewMenuIcons::MakeDisabledImage(const QImage& image) {
    // The one registered theme is of type 8, whose disabled images lean
    // towards the first menu gradient colour.
    const COLORREF base = MenuLightenColor(115, MenuGradientBaseColor());
    QImage disabled = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < disabled.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(disabled.scanLine(y));
        for (int x = 0; x < disabled.width(); ++x) {
            const QRgb pixel = row[x];
            const int average = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
            // Mixes the pixel's brightness with the base colour, which narrows the contrast. For a
            // base channel of 200 a black pixel gives 29000 / 256 = 113 and a white one 57050 /
            // 256 = 222. The weights add up to 255, so the result cannot exceed a byte.
            auto grey = [average](int channel) { return (110 * average + 145 * channel) / 256; };
            row[x] = qRgba(grey(GetRValue(base)), grey(GetGValue(base)), grey(GetBValue(base)), qAlpha(pixel));
        }
    }
    return disabled;
}

// The table is parsed on each call, but its images are loaded only when no living set matches it.
// Null means that the table is missing or malformed, or that one of its images is.
std::shared_ptr<CNewMenuIcons> MenuIconTableSet() {
    HRSRC resource = FindResource(kResourceTypeMenuIcons, IDR_MENU_ICONS);
    if (resource == nullptr) {
        return nullptr;
    }
    std::vector<SMenuIconEntry> table;
    std::string error;
    if (!ParseMenuIconTable(LoadResourceText(resource), table, error)) {
        return nullptr;
    }
    auto& sets = IconSetList();
    sets.erase(std::remove_if(sets.begin(), sets.end(), [](const auto& set) { return set.expired(); }), sets.end());
    for (const auto& weak : sets) {
        if (auto set = weak.lock(); set && set->MatchesTable(IDR_MENU_ICONS, table, CNewMenuIcons::kMaskColor)) {
            return set;
        }
    }
    auto set = std::make_shared<CNewMenuIcons>();
    if (!set->LoadToolBarTable(IDR_MENU_ICONS, table, CNewMenuIcons::kMaskColor)) {
        return nullptr;
    }
    // Only a weak pointer is stored, so the caller's pointer is the sole owner at first. If no
    // item record takes it over, the set is freed and the next call loads it again.
    sets.push_back(set);
    return set;
}

bool CNewMenu::RefreshIcons() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last_refresh;
    static bool refreshed_once = false;
    const Clock::time_point now = Clock::now();
    // The flag is needed because a default time point is the clock's epoch, which a steady clock
    // may have left only moments ago. The wait runs from the last refresh done, not from the last
    // call: calls at 0, 1500 and 2001 ms refresh, skip and refresh.
    if (refreshed_once && now - last_refresh <= std::chrono::milliseconds(2000)) {
        return false;
    }
    refreshed_once = true;
    last_refresh = now;
    for (const auto& weak : IconSetList()) {
        if (auto set = weak.lock()) {
            // Menus need no update of their own: they refer to a set and an index, and both stay
            // the same.
            set->RefreshImages();
        }
    }
    return true;
}

// ---- Item records -----------------------------------------------------------------------

bool GetAcceleratorText(UINT command_id, CString& text) {
    KFixedString256 shortcut;
    // Cleared before the lookup so that a caller who ignores the result does not keep an old text.
    text.Empty();
    if (!GetAcceleratorText(CNewMenu::GetAcceleratorTable(), static_cast<int>(command_id), shortcut)) {
        return false;
    }
    text = CString(shortcut.GetText());
    return !text.IsEmpty();
}

void CNewMenuItemData::SetString(const CString& text) {
    // A text read back from a converted item is the caption, perhaps with a
    // tab and the shortcut after it. A longer caption that merely starts
    // with the old one ("Copy" and "Copy As") is a new caption.
    const int length = m_caption.GetLength();
    // Returning here also keeps a caption that is already translated from being looked up again as
    // if it were a key. With the caption "Copy", the text "Copy\tCtrl+C" has a tab at index 4 and
    // is the same caption; "Copy As" has a blank there and goes on.
    if (length > 0 && text.GetLength() >= length && text.Left(length).CompareNoCase(m_caption) == 0 &&
        (text.GetLength() == length || text[length] == u'\t')) {
        return;
    }
    const bool dotted = text.GetLength() > 0 && text[0] == u'.';
    const CString key = dotted ? text.Mid(1) : text;
    CString caption = LangText(key.GetString());
    // A menu entry of the language file carries its caption, its tooltip and
    // its status-bar text separated by "|".
    const int bar = caption.Find(u'|');
    // A bar in the first place is not cut, as that would leave no caption at all.
    if (bar > 0) {
        caption = caption.Left(bar);
    }
    caption.Trim();
    // The length test keeps Mid from getting a negative count; a caption that is a single quote
    // becomes empty in the branch below.
    if (caption.GetLength() >= 2 && caption[0] == u'"') {
        caption = caption.Mid(1, caption.GetLength() - 2);
    } else if (caption.GetLength() == 1 && caption[0] == u'"') {
        caption.Empty();
    }
    // Added after the trim so that the blank before the dots stays: ".Open" is looked up as "Open"
    // and, if that is also its translation, ends as "Open ...".
    if (dotted) {
        caption += u" ...";
    }
    m_caption = caption;
}

// A tab within the caption means that it brings its own shortcut text, which then wins over the
// key table. Popups, and all items when the switch is 0, lose whatever follows the tab.
CString CNewMenuItemData::GetDisplayText(int shortcut_switch) const {
    CString text = m_caption;
    const int tab = text.Find(u'\t');
    if (IsPopup() || shortcut_switch == 0) {
        return tab >= 0 ? text.Left(tab) : text;
    }
    if (tab >= 0) {
        return text;
    }
    CString shortcut;
    if (GetAcceleratorText(m_command_id, shortcut)) {
        text += u'\t';
        text += shortcut;
    }
    return text;
}

// ---- The menu ------------------------------------------------------------------------------

bool CNewMenu::s_show_shortcut_texts = true;
bool CNewMenu::s_select_disabled = true;
bool CNewMenu::s_faded_icons = false;

// Only the pointer is kept, so the table has to outlive its use by the menus. Texts already on the
// actions are not rewritten; an item picks up the new shortcut when its display text is next
// applied.
void CNewMenu::SetAcceleratorTable(const SEditorKeyBinding* table) {
    g_key_table = table;
}

const SEditorKeyBinding* CNewMenu::GetAcceleratorTable() {
    return g_key_table;
}

// A submenu takes its parent's registry so that its items are the same shared actions. There is no
// QMenu yet: until one is made, appending, inserting and deleting return false.
CNewMenu::CNewMenu(CNewMenu* parent) : m_registry(parent != nullptr ? parent->m_registry : nullptr), m_parent(parent) {
}

CNewMenu::~CNewMenu() {
    DestroyMenu();
}

// Null for a QMenu that no CNewMenu made, and for a null pointer, so the result of QAction::menu
// can be passed in unchecked.
CNewMenu* CNewMenu::FromMenu(const QWidget* menu) {
    const auto found = MenuMap().find(menu);
    return found == MenuMap().end() ? nullptr : found->second;
}

// The map and the signal handler both hold `this`, so a CNewMenu must not change its address;
// submenus are held by unique_ptr for that reason as well. The caller has to store the returned
// menu in m_menu, through which DestroyMenu finds the map entry.
std::unique_ptr<QMenu> CNewMenu::MakeQMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setStyle(&KMenuStyle::Instance());
    menu->setFont(MenuSystemFont());
    MenuMap()[menu.get()] = this;
    QObject::connect(menu.get(), &QMenu::aboutToShow, menu.get(), [this] { OnInitMenuPopup(); });
    if (m_registry != nullptr) {
        m_registry->HookMenu(*menu);
    }
    return menu;
}

// Submenus go first: QMenu::addMenu does not take ownership, so each nested QMenu is freed by its
// own CNewMenu. Calling this on an empty menu does no harm, and the registry and parent pointers
// are kept.
void CNewMenu::DestroyMenu() {
    while (!m_submenus.empty()) {
        m_submenus.pop_back();
    }
    while (!m_items.empty()) {
        m_items.pop_back();
    }
    if (m_menu) {
        MenuMap().erase(m_menu.get());
        m_menu.reset();
    }
    // GrowIconSize can only enlarge the icon column, so this is the one place where it shrinks
    // back.
    m_icon_width = kMenuDefaultIconWidth;
    m_icon_height = kMenuDefaultIconHeight;
    m_widest_item = 0;
}

bool CNewMenu::CreatePopupMenu(KCommandRegistry* registry) {
    DestroyMenu();
    m_registry = registry;
    m_menu = MakeQMenu();
    m_is_popup = true;
    return true;
}

bool CNewMenu::LoadMenu(int resource_id, KCommandRegistry* registry) {
    SMenuTemplate menu;
    std::string error;
    if (!LoadMenuTemplate(resource_id, menu, error)) {
        // A failed load also removes the menu that was there before; the caller is left with none
        // rather than the old one.
        DestroyMenu();
        return false;
    }
    return LoadMenu(menu, registry);
}

bool CNewMenu::LoadMenu(const SMenuTemplate& menu, KCommandRegistry* registry) {
    DestroyMenu();
    // Has to be set before the two steps below: MakeQMenu hooks the new menu to the registry, and
    // submenus copy the pointer when BuildFrom creates them.
    m_registry = registry;
    m_menu = MakeQMenu();
    m_is_popup = false;
    return BuildFrom(menu.items);
}

// With a registry the action is the one shared by all menus that show the command. Without one it
// is a child of this QMenu and dies with it; DeleteMenu tells the two apart by that parent.
QAction* CNewMenu::MakeCommandAction(UINT command_id, const CString& caption) {
    QAction* action = nullptr;
    if (m_registry != nullptr) {
        action = &m_registry->GetAction(command_id, caption);
    } else {
        action = new QAction(ToQString(caption), m_menu.get());
    }
    action->setProperty(kCommandIdProperty, command_id);
    return action;
}

bool CNewMenu::BuildFrom(const std::vector<SMenuTemplateItem>& items) {
    for (const SMenuTemplateItem& item : items) {
        switch (item.kind) {
        case SMenuTemplateItem::EKind::Separator:
            AppendODMenu(CString(), MF_SEPARATOR, 0);
            break;
        case SMenuTemplateItem::EKind::Command:
            AppendODMenu(CString(item.key), item.flags, item.command_id);
            break;
        case SMenuTemplateItem::EKind::Popup: {
            auto submenu = std::make_unique<CNewMenu>(this);
            submenu->m_menu = submenu->MakeQMenu();
            submenu->m_is_popup = true;
            // The submenu gets its QMenu and items before it is attached, since AppendODMenu takes
            // the popup branch only for a submenu that has a QMenu; otherwise the command id 0
            // would yield a separator.
            submenu->BuildFrom(item.items);
            // Taken before the move, which leaves `submenu` null.
            CNewMenu* raw = submenu.get();
            m_submenus.push_back(std::move(submenu));
            AppendODMenu(CString(item.key), MF_POPUP, 0, nullptr, -1, raw);
            break;
        }
        }
    }
    return true;
}

std::unique_ptr<CNewMenuItemData> CNewMenu::MakeRecord(QAction* action, UINT command_id, UINT flags,
                                                       const CString& text) {
    auto record = std::make_unique<CNewMenuItemData>();
    record->m_action = action;
    record->m_command_id = command_id;
    record->m_menu_flags = flags | MF_OWNERDRAW;
    if ((flags & MF_POPUP) != 0 && action != nullptr) {
        record->m_popup = action->menu();
    }
    // A separator keeps an empty caption, so its text never goes through the language lookup.
    if ((flags & MF_SEPARATOR) == 0) {
        record->SetString(text);
    }
    return record;
}

// The text is written to the action itself, so when menus share an action the last one to write
// decides what they all show. A record whose action has been deleted is skipped.
void CNewMenu::ApplyDisplayText(const CNewMenuItemData& record) {
    if (record.m_action == nullptr || record.IsSeparator()) {
        return;
    }
    const QString text = ToQString(record.GetDisplayText(GetShortcutSwitch()));
    if (record.m_action->text() != text) {
        record.m_action->setText(text);
    }
}

void CNewMenu::GrowIconSize(const std::shared_ptr<CNewMenuIcons>& icons) {
    if (!icons) {
        return;
    }
    const QSize size = icons->ImageSize();
    m_icon_width = std::max(m_icon_width, size.width());
    m_icon_height = std::max(m_icon_height, size.height());
}

// Picks one of three kinds: a popup when the flag comes with a built submenu, a separator when the
// id is 0, else a command. Action and record are added at the end of their lists together, which
// keeps the positions equal.
bool CNewMenu::AppendODMenu(const CString& key, UINT flags, UINT command_id,
                            const std::shared_ptr<CNewMenuIcons>& icons, int image_index, CNewMenu* submenu) {
    if (!m_menu) {
        return false;
    }
    QAction* action = nullptr;
    if ((flags & MF_POPUP) != 0 && submenu != nullptr && submenu->m_menu) {
        action = m_menu->addMenu(submenu->m_menu.get());
        submenu->m_parent = this;
    } else if (command_id == 0) {
        flags |= MF_SEPARATOR;
        action = m_menu->addSeparator();
    } else {
        action = MakeCommandAction(command_id, key);
        m_menu->addAction(action);
    }
    auto record = MakeRecord(action, command_id, flags, key);
    if (icons && image_index >= 0) {
        record->m_icon_set = icons;
        record->m_image_index = image_index;
        GrowIconSize(icons);
    }
    // With a registry this greys the shared action, so it shows wherever else the command appears.
    action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
    if ((flags & MF_CHECKED) != 0) {
        // Qt shows a check mark only on a checkable action, so this comes before setting the
        // state.
        action->setCheckable(true);
        action->setChecked(true);
    }
    ApplyDisplayText(*record);
    m_items.push_back(std::move(record));
    return true;
}

bool CNewMenu::InsertODMenu(int position, const CString& key, UINT flags, UINT command_id,
                            const std::shared_ptr<CNewMenuIcons>& icons, int image_index) {
    if (!m_menu) {
        return false;
    }
    // Without MF_BYPOSITION `position` is a command id, and the new item goes before the first
    // item with that id, perhaps in a submenu. The owner is then called with the flag set, so the
    // call recurses just once.
    if ((flags & MF_BYPOSITION) == 0) {
        CNewMenu* owner = nullptr;
        int found_position = -1;
        if (!FindCommand(static_cast<UINT>(position), owner, found_position)) {
            return false;
        }
        return owner->InsertODMenu(found_position, key, flags | MF_BYPOSITION, command_id, icons, image_index);
    }
    ConvertToOwnerDraw();
    const int count = GetMenuItemCount();
    // A position outside the menu appends. `before` is then null, which Qt's insert calls also
    // take as the end.
    if (position < 0 || position > count) {
        position = count;
    }
    QAction* before = position < count ? m_items[static_cast<size_t>(position)]->m_action.data() : nullptr;
    QAction* action = nullptr;
    if (command_id == 0) {
        flags |= MF_SEPARATOR;
        action = m_menu->insertSeparator(before);
    } else {
        action = MakeCommandAction(command_id, key);
        m_menu->insertAction(before, action);
    }
    // MF_BYPOSITION says how to read the argument, not what the item is, so it is not stored.
    auto record = MakeRecord(action, command_id, flags & ~MF_BYPOSITION, key);
    if (icons && image_index >= 0) {
        record->m_icon_set = icons;
        record->m_image_index = image_index;
        GrowIconSize(icons);
    }
    ApplyDisplayText(*record);
    m_items.insert(m_items.begin() + position, std::move(record));
    return true;
}

bool CNewMenu::DeleteMenu(UINT position, UINT flags) {
    if (!m_menu) {
        return false;
    }
    // By command id, all items with that id go, in this menu and its submenus, and the result
    // tells whether there were any. By position a single item goes.
    if ((flags & MF_BYPOSITION) == 0) {
        std::vector<std::pair<CNewMenu*, int>> places;
        CollectCommand(position, places);
        // Delete from the last place backwards so earlier positions stay valid.
        for (auto place = places.rbegin(); place != places.rend(); ++place) {
            place->first->DeleteMenu(static_cast<UINT>(place->second), MF_BYPOSITION);
        }
        return !places.empty();
    }
    ConvertToOwnerDraw();
    if (position >= m_items.size()) {
        return false;
    }
    // Held past the erase because the clean-up below still needs the record's action and popup
    // pointer.
    std::unique_ptr<CNewMenuItemData> record = std::move(m_items[position]);
    m_items.erase(m_items.begin() + position);
    if (record->m_action != nullptr) {
        m_menu->removeAction(record->m_action);
    }
    if (record->IsPopup()) {
        const auto found = std::find_if(m_submenus.begin(), m_submenus.end(),
                                        [&](const auto& sub) { return sub->m_menu.get() == record->m_popup; });
        if (found != m_submenus.end()) {
            // Frees the submenu object together with its QMenu. A popup that is not among the
            // owned submenus is only taken out of this menu and lives on.
            m_submenus.erase(found);
        }
    } else if (record->m_action != nullptr && record->m_action->parent() == m_menu.get()) {
        // Separators and the menu's own actions; the registry's stay.
        delete record->m_action.data();
    }
    return true;
}

// Owned submenus are tried first; the map then finds popups made by another CNewMenu and attached
// with plain Qt calls. A QMenu with no menu object gives null.
CNewMenu* CNewMenu::FindSubMenuObject(const QMenu* popup) const {
    for (const auto& submenu : m_submenus) {
        if (submenu->m_menu.get() == popup) {
            return submenu.get();
        }
    }
    return FromMenu(popup);
}

// Gives the first match in depth-first order. On false `owner` and `position` are left as they
// were.
bool CNewMenu::FindCommand(UINT command_id, CNewMenu*& owner, int& position) {
    std::vector<std::pair<CNewMenu*, int>> places;
    CollectCommand(command_id, places);
    if (places.empty()) {
        return false;
    }
    owner = places.front().first;
    position = places.front().second;
    return true;
}

void CNewMenu::CollectCommand(UINT command_id, std::vector<std::pair<CNewMenu*, int>>& places) {
    // Each level is converted before it is searched, so the positions collected match its actions.
    // Places within one menu come out in rising order, which DeleteMenu's backward walk relies on.
    ConvertToOwnerDraw();
    for (size_t item_idx = 0; item_idx < m_items.size(); ++item_idx) {
        const CNewMenuItemData& record = *m_items[item_idx];
        if (record.IsPopup()) {
            if (CNewMenu* submenu = FindSubMenuObject(record.m_popup)) {
                submenu->CollectCommand(command_id, places);
            }
            continue;
        }
        if (!record.IsSeparator() && record.m_command_id == command_id) {
            places.emplace_back(this, static_cast<int>(item_idx));
        }
    }
}

// Afterwards m_items has exactly one record per action, in the menu's order, so a position is good
// for both. Records are reused where the action is still there, which keeps their icons, and new
// ones are made for actions added with plain QMenu calls.
void CNewMenu::ConvertToOwnerDraw() {
    if (!m_menu) {
        return;
    }
    for (auto& record : m_items) {
        record->m_matched = false;
    }
    std::vector<std::unique_ptr<CNewMenuItemData>> converted;
    // Takes the unmatched record that shows this action, if any.
    auto take_record = [&](const QAction* action) -> std::unique_ptr<CNewMenuItemData> {
        for (auto& record : m_items) {
            // Taking a record moves it out and leaves a null slot behind, hence the first test.
            if (record && !record->m_matched && record->m_action == action) {
                record->m_matched = true;
                return std::move(record);
            }
        }
        return nullptr;
    };
    for (QAction* action : m_menu->actions()) {
        std::unique_ptr<CNewMenuItemData> record = take_record(action);
        const QString text = action->text();
        if (!record) {
            UINT flags = action->isSeparator() ? MF_SEPARATOR : 0;
            if (action->menu() != nullptr) {
                flags |= MF_POPUP;
            }
            if (!action->isEnabled()) {
                flags |= MF_GRAYED;
            }
            record = MakeRecord(action, ActionCommandId(action), flags, FromQString(text));
            if (CNewMenu* submenu = FromMenu(action->menu())) {
                submenu->m_parent = this;
            }
        } else if (!record->IsSeparator() && !text.isEmpty()) {
            // Picks up a caption changed directly on the action; SetString ignores a text that is
            // just the old caption with its shortcut.
            record->SetString(FromQString(text));
        }
        record->m_matched = true;
        // The action is the authority on the enabled state, which command updates may have
        // changed; the flags follow it because MeasureItem passes them on for painting.
        if (action->isEnabled()) {
            record->m_menu_flags &= ~(MF_GRAYED | MF_DISABLED);
        } else {
            record->m_menu_flags |= MF_GRAYED;
        }
        ApplyDisplayText(*record);
        converted.push_back(std::move(record));
    }
    // Records whose action has gone are dropped with the old array.
    m_items = std::move(converted);
}

// Runs on aboutToShow, so changes made to the QMenu since the last conversion have their records
// before the popup appears.
void CNewMenu::OnInitMenuPopup() {
    m_is_popup = m_parent != nullptr || m_is_popup;
    ConvertToOwnerDraw();
}

// Null outside the menu. A conversion moves the owning pointers but not the records, so the result
// stays usable until its item is removed.
CNewMenuItemData* CNewMenu::GetItemData(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return nullptr;
    }
    return m_items[static_cast<size_t>(position)].get();
}

// Does not convert first: an action added since the last conversion gives null.
CNewMenuItemData* CNewMenu::FindItemData(const QAction* action) const {
    for (const auto& record : m_items) {
        if (record->m_action == action) {
            return record.get();
        }
    }
    return nullptr;
}

CNewMenu* CNewMenu::GetSubMenu(int position) const {
    const CNewMenuItemData* record = GetItemData(position);
    if (record == nullptr || !record->IsPopup()) {
        return nullptr;
    }
    return FindSubMenuObject(record->m_popup);
}

// Passes the menu's icon size instead of the item's own, so items without an icon reserve the same
// space. The widest item is a running maximum that only DestroyMenu resets.
QSize CNewMenu::MeasureItem(const CNewMenuItemData& item, bool on_bar) {
    SMenuItemPaint paint;
    paint.on_bar = on_bar;
    paint.flags = item.m_menu_flags;
    paint.text = ToQString(item.GetDisplayText(GetShortcutSwitch()));
    paint.icon_width = m_icon_width;
    paint.icon_height = m_icon_height;
    const QSize size = CMenuTheme::EnsureCurrent().MeasureItem(paint);
    m_widest_item = std::max(m_widest_item, size.width());
    return size;
}

// The menu can be a local because exec blocks until the popup closes. If the owner has a registry,
// the chosen action runs its command itself and the result is 0; without one the id comes back for
// the caller to run. Zero is therefore no sign of failure.
UINT CNewMenu::TrackOwnedSubMenu(int resource_id, int index, const QPoint& screen_point, QWidget* owner,
                                 QWidget* window) {
    KCommandRegistry* own = KCommandRegistry::ForWidget(owner);
    CNewMenu menu;
    if (!menu.LoadMenu(resource_id, own)) {
        return 0;
    }
    return menu.TrackSubMenu(index, screen_point, window, /*return_command=*/own == nullptr);
}

UINT CNewMenu::TrackSubMenu(int index, const QPoint& screen_point, QWidget* window, bool return_command) {
    CNewMenu* submenu = GetSubMenu(index);
    if (submenu == nullptr || submenu->m_menu == nullptr) {
        return 0;
    }
    submenu->m_owner_window = window;
    // Command items share the registry's one action per command, so another
    // menu may have left its caption on it ("Table Properties" in the menu of
    // a view): each item shows its own caption again.
    submenu->ApplyDisplayTexts();
    if (!return_command) {
        submenu->m_menu->exec(screen_point);
        return 0;
    }
    // The caller runs the chosen command itself. The items may be the command
    // registry's actions, whose trigger runs the command through the routing
    // too: their signals stay blocked while the popup runs, so the choice
    // only comes back. QMenu::exec still reports the chosen action, since it
    // records it before triggering it.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    BlockCommandSignals(*submenu->m_menu, blockers);
    QAction* chosen = submenu->m_menu->exec(screen_point);
    blockers.clear();
    return chosen == nullptr ? 0 : ActionCommandId(chosen);
}

void CNewMenu::ApplyDisplayTexts() {
    for (const auto& record : m_items) {
        if (record->IsSeparator()) {
            continue;
        }
        // A popup's own action belongs to its QMenu and is not shared through the registry, so
        // only the items inside need their captions again.
        if (record->IsPopup()) {
            if (CNewMenu* popup = FindSubMenuObject(record->m_popup)) {
                popup->ApplyDisplayTexts();
            }
            continue;
        }
        ApplyDisplayText(*record);
    }
}

// Only decorates items that are already there, so the menu has to be loaded first. The records
// that receive an icon keep the set alive after this returns.
bool CNewMenu::LoadToolBar() {
    std::shared_ptr<CNewMenuIcons> icons = MenuIconTableSet();
    if (!icons) {
        return false;
    }
    AddIconSet(icons);
    return true;
}

void CNewMenu::AddIconSet(const std::shared_ptr<CNewMenuIcons>& icons) {
    const std::vector<UINT>& ids = icons->CommandIds();
    // Runs from last to first so that, when an id is listed twice, the earlier entry is written
    // last and wins, as in FindImage. Entry 2 starts at image 6. `icons` must not be null.
    for (int position = static_cast<int>(ids.size()) - 1; position >= 0; --position) {
        ModifyODMenu(ids[static_cast<size_t>(position)], icons, 3 * position);
    }
}

bool CNewMenu::ModifyODMenu(UINT command_id, const std::shared_ptr<CNewMenuIcons>& icons, int image_index) {
    std::vector<std::pair<CNewMenu*, int>> places;
    CollectCommand(command_id, places);
    for (const auto& [owner, position] : places) {
        CNewMenuItemData* record = owner->GetItemData(position);
        record->m_icon_set = icons;
        record->m_image_index = image_index;
        // The column grows in the menu that holds the item, which may be a submenu, because each
        // menu measures with its own icon size.
        owner->GrowIconSize(icons);
    }
    return !places.empty();
}

int CNewMenu::FindKeyboardShortcut(QChar character) {
    // A differing count shows that items came or went through plain QMenu calls; with equal counts
    // the conversion is skipped.
    if (m_menu && static_cast<int>(m_menu->actions().size()) != GetMenuItemCount()) {
        ConvertToOwnerDraw();
    }
    // Both sides are upper-cased, so 'f' finds "&File". The first match wins, and -1 means that no
    // item has the character as its mnemonic.
    const QString wanted = (QStringLiteral("&") + character).toUpper();
    for (int position = 0; position < GetMenuItemCount(); ++position) {
        const QString text = ToQString(m_items[static_cast<size_t>(position)]->GetDisplayText(GetShortcutSwitch()));
        if (text.toUpper().contains(wanted)) {
            return position;
        }
    }
    return -1;
}
