/*
 * Keeps the shortcut table in step with its XML file and answers the editor's questions about a
 * typed word. Loading and saving both turn each shortcut into an SDbObject through
 * ParseSpeedTypingShortcut and insert it into the shared theSpeedTypingMap, which they clear
 * first. The lookups go through FindEntry, which cuts the word at its parenthesis, and then branch
 * on whether the entry's parent holds a parameter list. Expansion splits that list and the typed
 * arguments with the same routine and pairs them by position.
 */
#include "editor/speed_typing.h"

#include "foundation/fixed_string.h"
#include "foundation/program_path.h"
#include "foundation/settings.h"
#include "foundation/xml_parser.h"
#include "platform/core/text_case.h"

KObjectCache theSpeedTypingMap;

namespace {

constexpr char16_t kRoot[] = u"SPEED_TYPING";
constexpr char16_t kItem[] = u"ITEM";
constexpr char16_t kName[] = u"N";
constexpr char16_t kValue[] = u"V";
// The same four characters that IsArgumentBlank accepts: an item is skipped into with one and
// trimmed at its end with the other, so the two sets must change together.
constexpr char16_t kTrimmed[] = u" \t\r\n";
// Counts the whole shortcut, parameter list included, so a long list is cut and may lose its ')';
// SplitArguments then ends at the end of the text.
constexpr int kMaxShortcut = 255;

bool IsArgumentBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

// The items of a list "(a, b)" or of a call's arguments after its '(': each
// read up to the next ',' or ')', leading blanks and line ends skipped.
std::vector<CString> SplitArguments(const CString& text, int open) {
    // `open` is the index of the '('. "(t, c)" with open 0 gives "t" and "c"; "()" gives one empty
    // item, not none, while a text that ends right after a ',' adds no item for it.
    std::vector<CString> items;
    int at = open + 1;
    while (at < text.GetLength()) {
        while (at < text.GetLength() && IsArgumentBlank(text[at])) {
            ++at;
        }
        const int start = at;
        while (at < text.GetLength() && text[at] != u',' && text[at] != u')') {
            ++at;
        }
        CString item = text.Mid(start, at - start);
        item.TrimRight(kTrimmed);
        items.push_back(item);
        if (at >= text.GetLength() || text[at] == u')') {
            break;
        }
        ++at;
    }
    return items;
}

const SDbObject* FindEntry(const CString& word) {
    CString name = word;
    const int open = name.Find(u'(');
    if (open >= 0) {
        name = name.Left(open);
    }
    name.TrimLeft(kTrimmed).TrimRight(kTrimmed);
    return name.IsEmpty() ? nullptr : theSpeedTypingMap.FindByName(name.GetString());
}

} // namespace

void ParseSpeedTypingShortcut(SDbObject& entry, const CString& text) {
    const CString clipped = text.Left(kMaxShortcut);
    // The search starts at index 1, so a leading '(' stays part of the name. "sel (t, c)" splits
    // at 4 into the name "sel", its blank trimmed, and the list "(t, c)".
    const int open = clipped.GetLength() > 1 ? clipped.Find(u'(', 1) : -1;
    CString name = open >= 0 ? clipped.Left(open) : clipped;
    name.TrimLeft(kTrimmed).TrimRight(kTrimmed);
    entry.SetName(name.GetString());
    // The temporary made by Mid lives until the end of this statement, so its pointer stays valid
    // during the SetParent call.
    entry.SetParent(open >= 0 ? clipped.Mid(open).GetString() : u"");
}

CString FormatSpeedTypingShortcut(const SDbObject& entry) {
    CString text(entry.name);
    if (entry.parent != nullptr && entry.parent[0] != u'\0') {
        // The added blank does no harm when the result is parsed again, because the name is
        // trimmed.
        text += u' ';
        text += entry.parent;
    }
    return text;
}

CString GetSpeedTypingPath() {
    const CString setting = ReadSetting(kGeneralSpeedTypingFile);
    return MakeProgramRelativePath(setting.GetString(), u"SpeedType.xml", /*create=*/false);
}

namespace {

// Calls `visit` with the name and the text of each item of the file; false
// when the file cannot be read or is not a speed-typing file.
template <class FVisit> bool ReadSpeedTypingItems(const CString& path, FVisit visit) {
    SXMLParser document;
    if (!document.LoadFile(path.GetString(), /*log_errors=*/false)) {
        return false;
    }
    const SXMLNodeRef root = document.GetRoot();
    if (root.IsNull() || CString(root.GetName()).Compare(kRoot) != 0) {
        return false;
    }
    // The tag of a child is not compared with kItem: what makes it an item is having both an N and
    // a V.
    for (SXMLNodeRef item = root.FirstChild(); !item.IsNull(); item = item.NextSibling()) {
        const SXMLNodeRef name = item.FindChild(kName);
        const SXMLNodeRef value = item.FindChild(kValue);
        if (!name.IsNull() && !value.IsNull()) {
            visit(name, value);
        }
    }
    return true;
}

} // namespace

void LoadSpeedTypingFile(const CString& path) {
    theSpeedTypingMap.Clear();
    ReadSpeedTypingItems(path, [](const SXMLNodeRef& name, const SXMLNodeRef& value) {
        SDbObject entry;
        entry.Set(u"", value.GetValue(), u"", u"", OBJ_SPEED_TYPING, 0);
        // The name must be in place before Insert, since the map is ordered by it.
        ParseSpeedTypingShortcut(entry, CString(name.GetValue()));
        theSpeedTypingMap.Insert(entry);
    });
}

int CountSpeedTypingFileEntries(const CString& path) {
    int count = 0;
    // Counts through the same reader as a load but leaves theSpeedTypingMap alone; repeated
    // shortcuts count each time.
    ReadSpeedTypingItems(path, [&count](const SXMLNodeRef& /*name*/, const SXMLNodeRef& /*value*/) { ++count; });
    return count;
}

void LoadSpeedTypingFile() {
    LoadSpeedTypingFile(GetSpeedTypingPath());
}

bool SaveSpeedTypingFile(const std::vector<SpeedTypingRow>& rows, const CString& path, CString& error) {
    SXMLParser document;
    const SXMLNodeRef root = document.GetRoot(kRoot);
    theSpeedTypingMap.Clear();
    for (const SpeedTypingRow& row : rows) {
        if (row.first.IsEmpty()) {
            continue;
        }
        const SXMLNodeRef item = root.AddChild(kItem);
        // The file gets the shortcut exactly as typed; clipping and trimming apply only to the
        // table's entry.
        item.AddChild(kName).SetValue(row.first.View());
        item.AddChild(kValue).SetValue(row.second.View());
        SDbObject entry;
        entry.Set(u"", row.second.GetString(), u"", u"", OBJ_SPEED_TYPING, 0);
        ParseSpeedTypingShortcut(entry, row.first);
        theSpeedTypingMap.Insert(entry);
    }
    if (document.Save(path.GetString())) {
        return true;
    }
    error = CString(u"Failed to save file: ") + path +
            u"\r\nProbably directory does not exist or not valid.\r\nYou can change it in Options->General and try "
            u"again.";
    return false;
}

bool FindSpeedTypingText(const CString& word, const SDbObject* entry, CString& text) {
    // A given entry is used as it is, and `word` is then not looked at.
    if (entry == nullptr) {
        entry = FindEntry(word);
    }
    if (entry == nullptr) {
        return false;
    }
    const bool takes_arguments = entry->parent != nullptr && entry->parent[0] != u'\0';
    text = takes_arguments ? entry->name : entry->owner;
    return true;
}

bool ExpandSpeedTypingCallText(const CString& call, CString& text) {
    const SDbObject* entry = FindEntry(call);
    // For an entry that was found this is the same parenthesis FindEntry cut at, because a call
    // starting with '(' has an empty name and finds nothing.
    const int open = call.GetLength() > 1 ? call.Find(u'(', 1) : -1;
    if (entry == nullptr || entry->parent == nullptr || entry->parent[0] == u'\0' || open < 0) {
        return false;
    }
    const CString list(entry->parent);
    const std::vector<CString> parameters = SplitArguments(list, list.Find(u'('));
    const std::vector<CString> arguments = SplitArguments(call, open);
    text = entry->owner;
    // With the list "(t, c)", the call "sel(Orders, Id)" turns "SELECT $(c) FROM $(t)" into
    // "SELECT Id FROM Orders". Surplus arguments are ignored, and a parameter without an argument
    // keeps its "$(...)" in the text.
    for (std::size_t index = 0; index < parameters.size() && index < arguments.size(); ++index) {
        const CString field = CString(u"$(") + parameters[index] + u")";
        text.Replace(field.GetString(), arguments[index].GetString());
    }
    return true;
}

bool GetSpeedTypingTip(const CString& word, CString& signature) {
    const SDbObject* entry = FindEntry(word);
    if (entry == nullptr || entry->parent == nullptr || entry->parent[0] == u'\0') {
        return false;
    }
    signature = entry->parent;
    // "(t, c)" becomes "!t! c": the opening parenthesis supplies the separator before the first
    // parameter, and blanks after commas stay.
    signature.Replace(u'(', u'!');
    signature.Replace(u',', u'!');
    signature.Remove(u')');
    return true;
}
