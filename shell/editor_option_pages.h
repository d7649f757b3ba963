#pragma once
// The two pages of the Options dialog that keep section "Editor":
// CEditorOptionsPage (fonts, tabs, line ends of new scripts, the margins and
// what the editor highlights) and CIntellisenseOptionsPage (capitalisation,
// IntelliSense and its auto-completion, the keys that accept a completion,
// sorting and information tips). After OK every open script view reads the
// section again (CEditObjView::OnSettingsChanged).
//
// Flag words ("Options", "CompletionOptions") are rebuilt from the check
// boxes when saved, like every page's: a bit no control owns is written as 0.
//
// Threads: the window thread only.

#include "foundation/option_font.h"
#include "shell/option_page_base.h"

// Editor page: the fonts.
inline constexpr int IDC_EDITOR_CHANGE_SCREEN_FONT = 1116;
inline constexpr int IDC_EDITOR_SCREEN_FONT_NAME = 1126;
inline constexpr int IDC_EDITOR_SCREEN_FONT_SIZE = 1127;
inline constexpr int IDC_EDITOR_CHANGE_PRINTER_FONT = 1125;
inline constexpr int IDC_EDITOR_PRINTER_FONT_NAME = 1128;
inline constexpr int IDC_EDITOR_PRINTER_FONT_SIZE = 1129;
// Editor page: tabs and line ends.
inline constexpr int IDC_EDITOR_TAB_SIZE = 1117;
inline constexpr int IDC_EDITOR_KEEP_TABS = 1118;
inline constexpr int IDC_EDITOR_INSERT_SPACES = 1122;
inline constexpr int IDC_EDITOR_LINE_END_STYLE = 1121;
// Editor page: check boxes of keys of their own.
inline constexpr int IDC_EDITOR_SELECTION_MARGIN = 1124;
inline constexpr int IDC_EDITOR_LINE_NUMBERS = 1182;
inline constexpr int IDC_EDITOR_AUTO_INDENT = 1184;
inline constexpr int IDC_EDITOR_VIRTUAL_SPACE = 1166;
inline constexpr int IDC_EDITOR_IBEAM_CURSOR = 1168;
inline constexpr int IDC_EDITOR_PROPORTIONAL_FONT = 1186;
// Editor page: bits of "Options".
inline constexpr int IDC_EDITOR_OUTLINE_MARGIN = 1190;
inline constexpr int IDC_EDITOR_MATCH_PARENTHESIS = 1171;
inline constexpr int IDC_EDITOR_MATCH_BLOCKS = 1174;
inline constexpr int IDC_EDITOR_MATCH_STATEMENT = 1299;
inline constexpr int IDC_EDITOR_HIGHLIGHT_WORD = 1300;
inline constexpr int IDC_EDITOR_NO_WHOLE_SCRIPT_EXECUTE = 1177;
inline constexpr int IDC_EDITOR_TABS_ON_TOP = 1179;

// Intellisense page: check boxes of keys of their own.
inline constexpr int IDC_INTELLI_CAP_KEYWORDS = 1193;
inline constexpr int IDC_INTELLI_CAP_PROCS = 1197;
inline constexpr int IDC_INTELLI_ENABLE = 1194;
inline constexpr int IDC_INTELLI_SYSTEM_TABLES = 1198;
inline constexpr int IDC_INTELLI_SYSTEM_PROCS = 1203;
inline constexpr int IDC_INTELLI_SCHEMAS = 1207;
inline constexpr int IDC_INTELLI_AUTO_COMPLETE = 1208;
inline constexpr int IDC_INTELLI_AC_KEYWORDS = 1214;
inline constexpr int IDC_INTELLI_AC_USER_OBJECTS = 1217;
inline constexpr int IDC_INTELLI_AC_SYSTEM_OBJECTS = 1222;
// Intellisense page: bits of "CompletionOptions".
inline constexpr int IDC_INTELLI_KEY_ENTER = 1200;
inline constexpr int IDC_INTELLI_KEY_SPACE = 1201;
inline constexpr int IDC_INTELLI_KEY_TAB = 1205;
inline constexpr int IDC_INTELLI_KEY_DOT = 1206;
inline constexpr int IDC_INTELLI_KEY_COMMA = 1209;
inline constexpr int IDC_INTELLI_KEY_PARENTHESIS = 1211;
inline constexpr int IDC_INTELLI_KEY_BRACE = 1213;
inline constexpr int IDC_INTELLI_KEY_SEPARATORS = 1216;
inline constexpr int IDC_INTELLI_SORT_COLUMNS = 1219;
inline constexpr int IDC_INTELLI_TIPS_OBJECT_VIEW = 1221;
inline constexpr int IDC_INTELLI_TIPS_EDITOR = 1223;

// The tab sizes the Editor page lists; a stored size not among them is
// listed too, so that OK writes it back unchanged.
inline constexpr const char16_t* kEditorTabSizeChoices[] = {u"2", u"3", u"4", u"8"};

// A font option's text: "size,face,weight", with ",charset" only for a
// character set other than DEFAULT_CHARSET (ParseFontOption reads it back).
CString FormatFontOption(const SFontDescription& font);

class CEditorOptionsPage : public COptionPageBaseDlg {
public:
    explicit CEditorOptionsPage(QWidget* parent = nullptr);

    const char16_t* GetSection() const override {
        return u"Editor";
    }
    // Writes the controls, then each font changed since the page loaded.
    void Apply() override;

    // Buttons 1116 and 1125: the font dialog, starting at the font shown; on
    // OK the new face and size are shown and the font is marked changed.
    // Cancelled changes nothing.
    void OnChangeFont(bool printer);
    // The font shown; points 0 for a printer font never set.
    const SFontDescription& GetScreenFont() const {
        return m_fonts[0].font;
    }
    const SFontDescription& GetPrinterFont() const {
        return m_fonts[1].font;
    }

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;
    void OnPageLoaded() override;

private:
    struct SFontRecord {
        const SFontSetting* setting;
        int name_label;
        int size_label;
        SFontDescription font;
        bool changed = false;
    };
    void ShowFont(const SFontRecord& record);
    void ExchangeTabSize(bool save);

    SFontRecord m_fonts[2] = {
        {&kEditorFont, IDC_EDITOR_SCREEN_FONT_NAME, IDC_EDITOR_SCREEN_FONT_SIZE, {}},
        {&kEditorPrinterFont, IDC_EDITOR_PRINTER_FONT_NAME, IDC_EDITOR_PRINTER_FONT_SIZE, {}},
    };
};

class CIntellisenseOptionsPage : public COptionPageBaseDlg {
public:
    explicit CIntellisenseOptionsPage(QWidget* parent = nullptr);

    const char16_t* GetSection() const override {
        return u"Editor";
    }

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;

private:
    // IntelliSense's own switches follow EnableIntellisense, the three kinds
    // of auto-completion follow EnableAutoComplete.
    void EnableControls();
};
