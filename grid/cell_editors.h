#pragma once
// The in-place editors of a grid: CCellInPlaceWnd, a frame with a 2-pixel red
// border laid exactly over the cell being edited, holding an edit box
// (CCellEdit) or a drop-down list (CCellCombo). The grid decides when an edit
// starts and where; the editors report every key that ends editing to the
// grid through IControlNotify::OnEditorKey and commit a modified text through
// IControlNotify::CommitEdit. The handler behind the grid decides what is
// stored; the editors store nothing themselves.
//
// InstallCellEditors makes every grid use these editors; the program calls
// it once at start-up.

#include <QComboBox>
#include <QFrame>
#include <QPlainTextEdit>

#include <memory>
#include <string_view>

#include "grid/format/cell_format.h"
#include "grid/format/grid_data.h"
#include "grid/grid_wnd.h"
#include "platform/core/c_string.h"

// Control ids of the two editors (their object names are "1080" and "1081").
inline constexpr int kCellEditId = 1080;
inline constexpr int kCellComboId = 1081;
// Width of the frame's red border.
inline constexpr int kEditorFrameBorder = 2;
// Height of the drop-down list's open list below the frame.
inline constexpr int kDroppedListHeight = 200;

// The edit box. Single-line unless the cell wraps: Enter commits and ends,
// Tab ends; in a wrapping cell both are typed into the text.
class CCellEdit : public QPlainTextEdit, public ICellControl {
public:
    explicit CCellEdit(QWidget* parent);

    // Sets the alignment and line mode (kCellWrap, kCellHorzAlignMask of a
    // format's flags) and the notify target.
    void CreateEditor(DWORD format_flags, IControlNotify* notify);
    // Sets the modified mark to `typed` and takes the focus; the caret goes
    // to the end of the text when typed, else under the mouse pointer (the
    // end when the pointer is not over the text).
    void Activate(bool typed);
    bool IsMultiLine() const {
        return m_multi_line;
    }
    // Width of the text on its longest line (at most 1023 characters), and
    // the height of the text wrapped at `width`.
    int MeasureTextWidth() const;
    int MeasureWrappedHeight(int width) const;
    // Blank pixels left of the text.
    void SetLeftMargin(int pixels) {
        setViewportMargins(pixels, 0, 0, 0);
    }

    // The text holds every character SetText was given (line breaks of
    // each kind, no-break spaces, U+2028) with the user's changes.
    CString GetText() const override;
    void SetText(const char16_t* text) override;
    // SetText for a text that may hold a NUL: every unit is held.
    void SetUnits(std::u16string_view text);
    bool IsModified() const override {
        return m_modified;
    }
    void SetModified(bool modified) override {
        m_modified = modified;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    // True when the key ends editing; then the grid has been told.
    bool HandleEditorKey(QKeyEvent* event);
    bool CaretAtStart() const;
    bool CaretAtEnd() const;

    IControlNotify* m_notify = nullptr;
    bool m_modified = false;
    bool m_multi_line = false;
    QString m_held;        // the value as SetText gave it
    QString m_typed_break; // the line break a typed Enter stands for
};

// The drop-down list of choices (sorted). Its text is the selected item.
class CCellCombo : public QComboBox, public ICellControl {
public:
    explicit CCellCombo(QWidget* parent);

    void CreateEditor(IControlNotify* notify);
    // Replaces the items by the choices (sorted) and selects the one equal to
    // `text`, else the first that begins with it, else the first item; in the
    // last case the edit counts as modified.
    void SetChoices(const KArray<const char16_t*>& choices, const char16_t* text);
    void Activate(bool typed);

    CString GetText() const override;
    void SetText(const char16_t* text) override;
    bool IsModified() const override {
        return m_modified;
    }
    void SetModified(bool modified) override {
        m_modified = modified;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    IControlNotify* m_notify = nullptr;
    bool m_modified = false;
    bool m_filling = false;
};

class CCellInPlaceWnd : public QFrame, public ICellEditorFrame {
public:
    // A child of the grid's viewport, hidden until an edit starts.
    explicit CCellInPlaceWnd(CGridWnd& grid);
    ~CCellInPlaceWnd() override;

    void ShowEditor(const RECT& cell, const SCellFormat& format, std::u16string_view text,
                    const KArray<const char16_t*>* choices, bool typed) override;
    void HideEditor() override;
    bool IsEditorVisible() const override {
        return m_visible;
    }
    ICellControl* GetActiveControl() override;

    // The editors, null until first needed.
    CCellEdit* GetEdit() const {
        return m_edit;
    }
    CCellCombo* GetCombo() const {
        return m_combo;
    }
    // Grows the frame to fit the edit box's text (after every change).
    void FitToText();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Places an editor of `height` inside the frame by the cell's vertical
    // alignment.
    void PlaceEditor(QWidget* editor, int height);

    CGridWnd& m_grid;
    CCellEdit* m_edit = nullptr;
    CCellCombo* m_combo = nullptr;
    QWidget* m_active = nullptr;
    bool m_visible = false;
    bool m_have_style = false;
    DWORD m_last_style = 0; // the format bits the edit box was last set up with
    SCellFormat m_format;
    QRect m_cell; // the grown cell rectangle in viewport pixels
};

// The factory CGridWnd::SetCellEditorFactory takes.
std::unique_ptr<ICellEditorFrame> CreateCellInPlaceWnd(CGridWnd& grid);
// Makes every grid use these editors.
void InstallCellEditors();
