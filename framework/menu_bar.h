#pragma once
// The main frame's menu bar: a QMenuBar showing a CNewMenu's top-level
// items, painted with the menu theme, with the Windows keyboard model on
// top of Qt's own popup tracking:
//   mode 0  idle;
//   mode 1  a popup is open (menu mode);
//   mode 2  an item is hot without a popup (keyboard mode, reached with
//           Alt or F10 pressed and released alone), where Left and Right
//           move the hot item, Enter, Up and Down open its popup, a letter
//           opens the item whose caption has it as mnemonic, Escape leaves.
// Accelerator underlines are shown only while the bar is in mode 1 or 2
// entered from the keyboard.
// The frame routes its key events here through TranslateFrameMessage; the
// bar watches its own window's keys itself, so a frame needs no extra code.
//
// When the active MDI child is maximised, Qt puts the child's icon at the
// left of the bar and its minimise, restore and close buttons at the right
// (QMdiSubWindow's own behaviour for a QMainWindow's menu bar); the bar
// gives them the menu style, which draws the buttons' glyphs and hot look.

#include <QMenuBar>
#include <QPointer>

class CNewMenu;
class QKeyEvent;

class CNewMenuBar : public QMenuBar {
public:
    enum EMode { kModeIdle = 0, kModeMenu = 1, kModeHot = 2 };

    explicit CNewMenuBar(QWidget* parent = nullptr);
    ~CNewMenuBar() override;

    // Shows the menu's top-level items (the menu keeps ownership); null
    // empties the bar.
    void SetMenu(CNewMenu* menu);
    CNewMenu* GetNewMenu() const {
        return m_menu;
    }

    // The keyboard rules above, for a key press or release of the bar's
    // window. True when the bar consumed the key.
    bool TranslateFrameMessage(QKeyEvent* event);

    int GetMode() const {
        return m_mode;
    }
    // Index of the hot or pressed item, -1 for none.
    int GetHotItem() const {
        return m_hot_item;
    }
    QAction* GetHotAction() const;
    // Accelerator underlines are drawn (the bar is in mode 1 or 2).
    bool ShowsAccelerators() const {
        return m_mode != kModeIdle && m_keyboard_cues;
    }
    // Makes an item hot in a mode; -1 or mode 0 clears the hot item.
    void SetHotItem(int index, int mode);
    // The next or previous item with wrap-around, -1 when there is none.
    int GetNextItem(int index, bool forward) const;
    // Opens the item's popup (mode 1); an item without popup only becomes
    // hot. False for an index outside the items.
    bool TrackPopup(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool HandleSysKeyUp(QKeyEvent* event);
    bool HandleKeyDown(QKeyEvent* event);
    int FindMnemonic(QChar character) const;
    // The focused widget takes the key itself (it accepts its
    // ShortcutOverride).
    static bool FocusClaims(const QKeyEvent& event);
    // Shift, Ctrl, Meta and AltGr: keys that go with Alt without using it.
    static bool IsModifierKey(int key);
    void SendCommand(int index);
    void StyleChild(QObject* child);

    CNewMenu* m_menu = nullptr;
    int m_mode = kModeIdle;
    int m_hot_item = -1;
    // Alt is down and another key went down with it, so its release is not
    // a lone Alt press.
    bool m_alt_used = false;
    bool m_alt_down = false;
    // The current mode was entered from the keyboard, which shows the cues.
    bool m_keyboard_cues = false;
};
