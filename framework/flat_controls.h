#pragma once
// The program's flat controls:
//
//   CComboBoxFlat  the combo box of the program: theme colours, and a
//                  history mode in which Enter or F3 puts the typed text on
//                  top of the list and typing completes from the list;
//   CEditFlat      a line edit with a one-colour frame and an optional
//                  background shown only while it has the keyboard focus;
//   CStaticFlat    a label with the same frame.
//
// Owners set the colours and modes after construction and keep them for the
// control's life. Window thread only.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

// The frame colour the flat controls start with (blue).
inline constexpr COLORREF kFlatFrameColor = 0xFF0000;
// History and completion look at no more of the edit text than this.
inline constexpr int kFlatComboMaxText = 255;
// The width of the flat frame: the control's own colour ring, then the
// window-coloured ring inside it.
inline constexpr int kFlatFrameWidth = 2;

class CComboBoxFlat : public QComboBox {
public:
    explicit CComboBoxFlat(QWidget* parent = nullptr);
    ~CComboBoxFlat() override;

    // The combo draws no frame of its own; the colour is kept for the owner.
    void SetFrameColor(COLORREF color) {
        m_frame_color = color;
    }
    COLORREF GetFrameColor() const {
        return m_frame_color;
    }
    // The background of the edit and list parts; kDefaultColor for none.
    void SetBackColor(COLORREF color);
    COLORREF GetBackColor() const {
        return m_back_color;
    }
    // Use the current theme's colours while the theme is not Default.
    void SetThemeColors(bool theme_colors);
    // History mode makes the combo editable: Enter and F3 add the typed text,
    // and typing completes from the list.
    void SetHistoryMode(bool history_mode);
    bool IsHistoryMode() const {
        return m_history_mode;
    }
    bool IsTyping() const {
        return m_typing;
    }

    // The list index of the edit text (at most 255 characters), inserting it
    // at the top when no entry equals it exactly; an existing entry is not
    // moved. Text behind the caret (or a selected, completed tail) is dropped
    // from the edit first. Returns -1 for a combo without an edit.
    int AddEditTextToList();

    // Applies the background and text colours for the present theme and
    // enabled state. Runs by itself when the control is shown, enabled or
    // disabled, and when the theme colours were reloaded; owners call it
    // after the settings changed.
    void UpdateColors();
    // The colour the edit and list parts are painted with now; kDefaultColor
    // when the control leaves it to the style.
    COLORREF GetEffectiveBackColor() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnEditUpdate();
    void ConnectEdit();

    COLORREF m_frame_color = kFlatFrameColor;
    COLORREF m_back_color = kDefaultColor;
    bool m_history_mode = false;
    bool m_typing = false;
    bool m_theme_colors = false;
    bool m_edit_connected = false;
    unsigned m_colors_generation = 0;
    bool m_colors_applied = false;
};

class CEditFlat : public QLineEdit {
public:
    explicit CEditFlat(QWidget* parent = nullptr);
    ~CEditFlat() override;

    void SetFrameColor(COLORREF color);
    COLORREF GetFrameColor() const {
        return m_frame_color;
    }
    // The background shown while the edit has the keyboard focus (and is
    // enabled and not read-only); kDefaultColor for none.
    void SetFocusBackColor(COLORREF color);
    COLORREF GetFocusBackColor() const {
        return m_focus_back_color;
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateBackground();

    COLORREF m_frame_color = kFlatFrameColor;
    COLORREF m_focus_back_color = kDefaultColor;
};

class CStaticFlat : public QLabel {
public:
    explicit CStaticFlat(QWidget* parent = nullptr);
    ~CStaticFlat() override;

    void SetFrameColor(COLORREF color);
    COLORREF GetFrameColor() const {
        return m_frame_color;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_frame_color = kFlatFrameColor;
};

// Draws the flat frame on the outer two pixels of `widget`: the frame colour
// outside, the window colour inside it.
void DrawFlatFrame(QWidget& widget, COLORREF frame_color);
