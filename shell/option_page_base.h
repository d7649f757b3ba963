#pragma once
// COptionPageBaseDlg: the base of every page of the Options dialog. A page
// keeps one settings section ("Options\" + GetSection()) and binds each of
// its controls to a key of it through the exchange helpers below; one
// DoDataExchange runs in both directions, loading the controls when the page
// is first shown and writing them when the page is applied.
//
// A page lays its controls out in code (BuildPage) and registers each one
// under its control id, so the exchange helpers and the tests address
// controls by the ids the settings logic names. Captions are language keys,
// translated when the page is built.
//
// A page is built and loaded only when it is first shown. Apply on a page that
// was never shown writes nothing: what the store holds stays exactly as it
// was, including values the controls could not show as they are (a flag bit
// no check box owns, a text with line breaks in a one-line edit).
//
// Threads: the window thread only.

#include <QString>
#include <QWidget>

#include <map>
#include <vector>

#include "foundation/setting_keys.h"
#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The multi-line edit whose line breaks are stored as '|'.
inline constexpr int IDC_SCRIPT_FILE_EXT = 1254;

// Modes of ExchangeCombo.
inline constexpr int kComboByText = 0;
inline constexpr int kComboByIndex = 2;
inline constexpr int kComboNoExchange = 3;

// Entries ExchangeComboHistory writes at most.
inline constexpr int kComboHistoryMax = 32;

// A check box (or radio button) bound to one bit of a flag word, with the
// language key of its caption: pages list their bits as tables of these.
struct SFlagControl {
    int id;
    DWORD bit;
    const char16_t* caption_key;
};

class COptionPageBaseDlg : public QWidget {
public:
    COptionPageBaseDlg(int page_id, QWidget* parent);
    ~COptionPageBaseDlg() override;

    // The dialog id of the page, as RunAtPage names it.
    int GetPageId() const {
        return m_page_id;
    }
    // The settings section of the page, below "Options\".
    virtual const char16_t* GetSection() const = 0;

    // Builds the controls, translates their captions and loads them from the
    // store; only the first call does anything.
    void OnInitDialog();
    bool IsInitialised() const {
        return m_initialised;
    }
    // Writes the controls to the store. Nothing for a page never shown.
    virtual void Apply();
    // Set by a change of the colour theme (the theme page); the dialog
    // repaints the main window when a page reports it.
    virtual bool IsThemeChanged() const {
        return false;
    }

    // The control registered under `id`; null for an unknown id or before
    // the page was built.
    QWidget* Control(int id) const;
    template <class TWidget> TWidget* ControlAs(int id) const {
        return dynamic_cast<TWidget*>(Control(id));
    }
    // Every language key the page's captions use.
    const std::vector<const char16_t*>& GetCaptionKeys() const {
        return m_caption_keys;
    }

    // ---- The exchange helpers: `save` writes the control to the setting,
    // else the setting is loaded into the control. ----

    // An edit: the whole text, no length limit. For IDC_SCRIPT_FILE_EXT the
    // line breaks are stored as '|' and loaded back as line breaks.
    void ExchangeText(bool save, int control, const SStringSetting& setting);
    // A check box as 0 or 1: any stored value above 0 loads checked. When
    // loading, `opposite` (-1 for none) gets the inverse state.
    void ExchangeCheck(bool save, int control, int opposite, const SIntSetting& setting);
    // A combo: kComboByIndex keeps the selected index in an integer setting
    // whose range is the combo's entries (a stored index outside it loads no
    // selection), kComboNoExchange nothing, any other mode the selected text
    // in a text setting, restored by an exact match (no selection when none
    // matches). With no selection, saving writes an empty text in text mode
    // and leaves the stored index alone in index mode, since -1 is no valid
    // choice.
    void ExchangeCombo(bool save, int control, int mode, const SIntSetting& setting);
    void ExchangeCombo(bool save, int control, int mode, const SStringSetting& setting);
    // One bit of a flag word the page reads before and writes after the
    // exchange; saving only sets bits, so the word starts from 0.
    void ExchangeFlagCheck(bool save, int control, DWORD bit, DWORD& word);
    // An editable combo with its history: the text, then a tab and each list
    // entry. Saving puts a text not yet listed at the top and writes at most
    // kComboHistoryMax entries; loading splits at tabs and line feeds.
    void ExchangeComboHistory(bool save, int control, const SStringSetting& setting);
    // The control is enabled only while the check box is enabled and checked.
    void EnableByCheck(int check, int control);
    // A folder picker starting at the edit's text; the chosen folder becomes
    // the edit's text. False when cancelled.
    bool BrowseFolderInto(int edit);

protected:
    // Creates the page's controls and registers them.
    virtual void BuildPage() = 0;
    // Runs the page's exchange helpers in one direction.
    virtual void DoDataExchange(bool save) = 0;
    // After the first load (fill-dependent states such as enabled controls).
    virtual void OnPageLoaded() {
    }

    // Registers `widget` under `id` and returns it.
    template <class TWidget> TWidget* AddControl(int id, TWidget* widget) {
        RegisterControl(id, widget);
        return widget;
    }
    // A translated caption; the key is remembered for GetCaptionKeys.
    QString Caption(const char16_t* key);
    // Small builders of the usual controls, registered under their ids.
    QAbstractButton* MakeCheck(int id, const char16_t* caption_key);
    QAbstractButton* MakeRadio(int id, const char16_t* caption_key);
    QLineEdit* MakeEdit(int id);
    QComboBox* MakeCombo(int id, bool editable = false);
    QPushButton* MakeButton(int id, const char16_t* caption_key);
    // A narrow "..." button beside an edit or a picker.
    QPushButton* MakeBrowseButton(int id);

private:
    void RegisterControl(int id, QWidget* widget);

    int m_page_id;
    bool m_initialised = false;
    std::map<int, QWidget*> m_controls;
    std::vector<const char16_t*> m_caption_keys;
};
