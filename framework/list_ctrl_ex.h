#pragma once
// A report list whose cells are edited in place. The list keeps a current
// cell; Enter or F2 starts the editor of its column, and a double click the
// editor of the cell under the mouse. From an editor Tab and Shift+Tab move
// to the next or previous column that has an editor, Up and Down (and Enter,
// as Down) to the row above or below; each move selects the row and places
// the editor over the cell. An editor hides when it loses the focus, and
// Escape gives the focus back to the list.
//
// The editors are CInCellControl widgets, one per column at most, owned by
// the list. CLVEdit writes each change into its cell and lets through only
// the characters its ILVCharCheck accepts; CLVComboBox writes the chosen
// entry when its list closes. CHeaderCtrlEx draws push-button headers with
// an optional coloured second line.
//
// Threads: the window thread only.

#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <array>
#include <memory>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CListCtrlEx;

// The ways an editor moves to another cell.
enum class EInCellMove {
    NextColumn,
    PreviousColumn,
    RowUp,
    RowDown,
};

// An editor that sits over one cell of a CListCtrlEx.
class CInCellControl {
public:
    virtual ~CInCellControl() = default;

    CListCtrlEx* GetList() const {
        return m_list;
    }
    void SetList(CListCtrlEx* list) {
        m_list = list;
    }

    virtual QWidget& Widget() = 0;
    // Shows the cell's text in the editor.
    virtual void LoadCellText(const CString& text) = 0;

protected:
    // The keys every editor shares: Tab, Shift+Tab, Up, Down, Enter and
    // Escape (Shift+Tab may come as Tab with Shift). True when `key` was one
    // of them (and was acted on).
    bool HandleCellKey(int key, Qt::KeyboardModifiers modifiers);
    // Whether the editor takes `key` itself rather than the window system's
    // focus chain or a shortcut.
    static bool IsCellKey(int key);
    // Focus left the editor for good (not to its own popup): hide it.
    void OnEditorFocusOut(Qt::FocusReason reason);

private:
    CListCtrlEx* m_list = nullptr;
};

// The character check of a CLVEdit: which typed characters it lets through.
class ILVCharCheck {
public:
    virtual ~ILVCharCheck() = default;
    virtual bool AcceptChar(char16_t ch) = 0;
};

class CLVEdit : public QLineEdit, public CInCellControl {
public:
    explicit CLVEdit(QWidget* parent = nullptr);
    ~CLVEdit() override;

    // Null lets every character through. The check is not owned.
    void SetCharCheck(ILVCharCheck* check) {
        m_check = check;
    }
    QWidget& Widget() override {
        return *this;
    }
    void LoadCellText(const CString& text) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The edit's change handler: writes the text into the cell.
    virtual void OnChange();

private:
    ILVCharCheck* m_check = nullptr;
    bool m_loading = false;
};

class CLVComboBox : public QComboBox, public CInCellControl {
public:
    explicit CLVComboBox(QWidget* parent = nullptr);
    ~CLVComboBox() override;

    QWidget& Widget() override {
        return *this;
    }
    void LoadCellText(const CString& text) override;
    void hidePopup() override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The list closed: writes the chosen text into the cell.
    virtual void OnCloseUp();
};

class CHeaderCtrlEx : public QHeaderView {
public:
    // Columns from this one on carry no second line.
    static constexpr int kMaxSecondLines = 16;

    explicit CHeaderCtrlEx(QWidget* parent = nullptr);
    ~CHeaderCtrlEx() override;

    // Gives `column` a second caption line in `color`. False, and nothing
    // kept, for a column outside 0..15.
    bool SetSecondLine(int column, const CString& text, COLORREF color);
    CString GetSecondLine(int column) const;
    COLORREF GetSecondLineColor(int column) const;
    // The caption of `column` as drawn: its text, and "\n" and the second
    // line when it has one.
    CString GetItemText(int column) const;
    const QFont& GetFont() const {
        return m_font;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
    QSize sectionSizeFromContents(int logical_index) const override;

private:
    bool HasSecondLines() const;

    QFont m_font;
    std::array<CString, kMaxSecondLines> m_second_lines;
    std::array<COLORREF, kMaxSecondLines> m_second_colors{};
};

class CListCtrlEx : public QTreeWidget {
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // Columns with their captions; rows of cell texts.
    void SetColumns(const std::vector<CString>& captions);
    int InsertRow(const std::vector<CString>& cells);
    int GetRowCount() const {
        return topLevelItemCount();
    }
    int GetColumnCount() const {
        return columnCount();
    }
    CString GetCellText(int row, int column) const;
    void SetCellText(int row, int column, const CString& text);

    // Gives `column` its editor, which the list owns from now on (replacing
    // and deleting an earlier one). False, and the editor deleted, for a
    // column outside the list.
    bool SetColumnEditor(int column, std::unique_ptr<CInCellControl> editor);
    CInCellControl* GetColumnEditor(int column) const;

    int GetCurRow() const {
        return m_cur_row;
    }
    int GetCurCol() const {
        return m_cur_col;
    }
    // Makes (row, column) current and selects the row. False, and nothing
    // changed, outside the list.
    bool SetCurCell(int row, int column);
    // Starts the editor of the current cell. False when the column has none.
    bool StartEdit();
    // The editor shown now, null when none is.
    CInCellControl* GetActiveEditor() const;
    // Moves the current cell and its editor; false, and nothing moved, when
    // there is no such cell.
    bool MoveEditor(EInCellMove move);
    // The cell's rectangle in viewport coordinates.
    QRect CellRect(int row, int column) const;
    CHeaderCtrlEx& GetHeader() const {
        return *m_header;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int NextEditorColumn(int column, int step) const;
    void PlaceEditor(CInCellControl& editor);

    int m_cur_row = -1;
    int m_cur_col = 0;
    CHeaderCtrlEx* m_header = nullptr;
    std::vector<std::unique_ptr<CInCellControl>> m_editors;
};
