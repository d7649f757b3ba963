#pragma once
// The completion list and the parameter tip: plain popups that never take the
// focus or the activation. The view that owns the caret keeps the focus and
// forwards its keys (HandleKey); the popups are frameless tool-tip windows
// shown without activation, placed below the caret and kept inside the
// screen's work area.
//
// Three popups live in the process: theEditorIntelliList (every script
// editor's completion list), theGridIntelliList (the result grid's) and
// theIntelliTip (the parameter tip of the script editors). The objects live
// for the whole process; each one's window is made by its first Acquire and
// destroyed by its last Release.
//
// The list holds its items in one model: filled through IIntelliSenseSink,
// sorted once at the end of a sorted fill, and then narrowed to the items
// that start with a prefix (Narrow) without being filled again. The rows
// shown are the narrowed range.

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "foundation/intelli_sink.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

// The control id of the list; its double-click notification is -3.
inline constexpr int kIntelliListId = 50002;
// Rows shown at most; more items give a scroll bar.
inline constexpr int kIntelliListMaxRows = 10;
// Column 1 (the detail) is never wider.
inline constexpr int kIntelliDetailMaxWidth = 300;
// Column 0 grows to show its widest name whole up to this width (the image
// and the padding not counted); a longer name is elided in its middle, so
// that its beginning and its end both show.
inline constexpr int kIntelliTextMaxWidth = 480;
// Colours of the popups.
inline constexpr COLORREF kIntelliBackColor = 0xE0FFFF;
inline constexpr COLORREF kIntelliSelectedColor = 0xDEC4B0;
inline constexpr COLORREF kIntelliTipFrameColor = 0x8B0000;

// The images of the completion list (indexes into the shared image strip).
inline constexpr int kIntelliImageSystemTable = 0;
inline constexpr int kIntelliImageTable = 1;
inline constexpr int kIntelliImageView = 2;
inline constexpr int kIntelliImageJoin = 5;
inline constexpr int kIntelliImageSequence = 7;
inline constexpr int kIntelliImageProcedure = 10;
inline constexpr int kIntelliImageFunction = 11;
inline constexpr int kIntelliImageTrigger = 12;
inline constexpr int kIntelliImagePackage = 13;
inline constexpr int kIntelliImageSynonym = 15;
inline constexpr int kIntelliImageType = 16;
inline constexpr int kIntelliImageSchema = 18;
inline constexpr int kIntelliImageColumn = 23;
inline constexpr int kIntelliImageOther = 38;
inline constexpr int kIntelliImageKeyword = 39;
inline constexpr int kIntelliImageSpeedTyping = 41;
inline constexpr int kIntelliImageOwner = 42;

// What a list tells the view it serves: an item was double-clicked (the
// list hides itself afterwards).
class IIntelliListOwner {
public:
    virtual ~IIntelliListOwner() = default;
    virtual void OnIntelliListDblClk() = 0;
};

class CIntelliList;

// The list control of the popup: two columns (image and text, detail) drawn
// on the popup's colours, its own multi-selection (Ctrl and Shift clicks,
// Shift with Up and Down) beside the selected item.
class CListCtrlI : public QAbstractScrollArea {
public:
    struct SItem {
        CString text;
        CString detail;
        int image = -1;
        IntelliData data = 0;
    };

    explicit CListCtrlI(CIntelliList& list, QWidget* parent);

    // Rows shown: the narrowed range of the model.
    int GetRowCount() const {
        return m_end - m_begin;
    }
    const SItem& GetRow(int row) const {
        return m_items[static_cast<std::size_t>(m_begin + row)];
    }
    int GetRowHeight() const;
    int GetSelectedRow() const {
        return m_selected;
    }
    const std::vector<int>& GetOwnSelection() const {
        return m_own;
    }
    bool IsInOwnSelection(int row) const;
    // Gives the row the selected state (-1: none) and, unless `extend`,
    // makes it the own selection alone.
    void SelectRow(int row, bool extend);
    void ScrollToRow(int row);
    int GetColumnWidth(int column) const {
        return m_widths[column];
    }
    // The row's name as the list draws it: whole, or elided in its middle
    // when it is wider than its column.
    QString GetShownText(int row) const;

    IIntelliSenseSource* source = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CIntelliList;
    int RowAt(QPoint point) const;
    void UpdateScrollBar();

    CIntelliList& m_list;
    std::vector<SItem> m_items;
    int m_begin = 0;
    int m_end = 0;
    int m_selected = -1;
    std::vector<int> m_own;
    int m_widths[2] = {100, 0};
};

class CIntelliList : public IIntelliSenseSink {
public:
    CIntelliList() = default;
    ~CIntelliList() override;

    // ---- IIntelliSenseSink --------------------------------------------------------------------
    void Clear() override;
    void BeginFill(IIntelliSenseSource* source, bool sorted) override;
    void AddItem(const char16_t* text, const char16_t* detail, int image, IntelliData data,
                 bool skip_duplicate) override;
    void EndFill() override;

    // ---- Life ---------------------------------------------------------------------------------
    // One more user; the first makes the popup window.
    void Acquire();
    // One user less; the last destroys the window.
    void Release();
    int GetReferences() const {
        return m_references;
    }
    // The popup window; null while nobody holds the list.
    QWidget* GetWindow() const {
        return m_window;
    }
    CListCtrlI* GetListCtrl() const {
        return m_ctrl;
    }

    // ---- Showing ------------------------------------------------------------------------------
    // The popup's top-left: the point of `view` in screen coordinates.
    void SetAnchor(const QWidget* view, QPoint client_point);
    QPoint GetScreenAnchor() const {
        return m_screen_anchor;
    }
    // Sizes the popup to its rows and shows it at the anchor without
    // activating it; nothing without rows. The owner hears of double clicks.
    void Popup(IIntelliListOwner* owner);
    // Hides the popup and forgets the items, the selection and the texts.
    void Hide();
    bool IsVisible() const;

    // Selects the first row starting with the prefix (ignoring case; rows
    // starting with a blank are tested after the blank). Answers the length
    // of its text, 0 when none matches (nothing is then selected).
    // `show_five` scrolls so that five rows below it show as well.
    int SelectByPrefix(const CString& prefix, bool show_five);
    // Restricts the rows shown to the items of the model that start with the
    // prefix (a sorted model only; an unsorted one shows all items). Answers
    // the number of rows. Nothing is filled again: a longer prefix narrows,
    // a shorter one widens within what the model holds.
    int Narrow(const CString& prefix);
    // The text the model was last filled for by its user (see SetFillWord).
    const CString& GetFillWord() const {
        return m_fill_word;
    }
    void SetFillWord(const CString& word) {
        m_fill_word = word;
    }
    int GetItemCount() const {
        return static_cast<int>(m_ctrl != nullptr ? m_ctrl->m_items.size() : 0);
    }

    // A key while the popup shows: Escape hides, the arrows and pages move
    // the selection (Shift with Up and Down extends the own selection), Left
    // and Right hide without consuming the key. True when consumed.
    bool HandleKey(int virtual_key, bool shift = false);

    // The own multi-selection, in list order.
    int GetSelectionCount() const;
    CString GetSelectedItem(int index, IntelliData& data) const;
    // An item is selected or the own selection holds one.
    bool HasSelection() const;

    // ---- The typing code's state ----------------------------------------------------------------
    POINT anchor{0, 0};   // column and line where the completion starts
    CString current_text; // the selected item's text
    IntelliData selected_data = -1;
    int selected_image = -1;
    char16_t trigger = 0; // '.', ' ', 'l' (a List command) or 'a' (auto-completion)
    CString prefix;       // the qualifier before '.', or the word completed
    // The user asked for the list (Ctrl+Space, a List command): every accept
    // key of the settings takes its item. A list that opened by itself while
    // the user typed is taken only by Tab, Enter or a double click.
    bool requested = false;

    // The 16x16 image of an index; a null image outside the strip.
    QImage GetImage(int index) const;
    const QFont& GetFont() const {
        return m_font;
    }
    IIntelliListOwner* GetOwner() const {
        return m_owner;
    }

private:
    friend class CListCtrlI;
    // The row got the selected state (by key or mouse): its texts become the
    // current ones.
    void OnRowSelected(int row);
    void DestroyWindow();

    QWidget* m_window = nullptr;
    CListCtrlI* m_ctrl = nullptr;
    QImage m_images;
    QFont m_font;
    QPoint m_screen_anchor;
    IIntelliListOwner* m_owner = nullptr;
    bool m_sorted = false;
    CString m_last_added;
    CString m_fill_word;
    int m_references = 0;
};

// The parameter tip: the routine's name and its parameters, the current one
// in bold.
class CIntelliTip {
public:
    CIntelliTip() = default;
    ~CIntelliTip();

    void Acquire();
    void Release();
    int GetReferences() const {
        return m_references;
    }
    QWidget* GetWindow() const {
        return m_window;
    }

    void SetAnchor(const QWidget* view, QPoint client_point);
    // The name and the signature: parts cut at '!', the first what stands
    // before the name (normally the return type), the others the parameters.
    void SetTip(const CString& name, const CString& signature);
    // Ignored when the index is not below the number of parts.
    void SetCurrentParameter(int index);
    void Show();
    void Hide();
    bool IsVisible() const;

    int GetCurrentPart() const {
        return m_current;
    }
    int GetPartCount() const {
        return static_cast<int>(m_parts.size());
    }
    const CString& GetPart(int index) const {
        return m_parts[static_cast<std::size_t>(index)];
    }
    const CString& GetName() const {
        return m_name;
    }
    // The parts as drawn, with the bold one between '*' (tests and logs).
    CString GetDrawnText() const;

    // The typing code's state: where the routine's name stands and the
    // character that opened the tip ('(' or blank).
    int text_position = 0;
    int text_line = 0;
    char16_t trigger = u'(';

    const QFont& GetNormalFont() const {
        return m_normal;
    }
    const QFont& GetBoldFont() const {
        return m_bold;
    }

private:
    friend class CIntelliTipWnd;
    QWidget* m_window = nullptr;
    QFont m_normal;
    QFont m_bold;
    QPoint m_screen_anchor;
    int m_current = 0;
    std::vector<CString> m_parts;
    CString m_name;
    int m_references = 0;
};

extern CIntelliList theEditorIntelliList;
extern CIntelliList theGridIntelliList;
extern CIntelliTip theIntelliTip;

// The popup's window exists and shows.
bool IsWndVisible(const CIntelliList& popup);
bool IsWndVisible(const CIntelliTip& popup);
