#include "grid/cell_editors.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <vector>

#include "foundation/gui/font_cache.h"
#include "foundation/theme_colors.h"
#include "platform/core/text_case.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

// Keys and focus: an editor ends editing by telling the grid the key
// (IControlNotify::OnEditorKey); the grid stores a modified text, closes the
// frame and then moves as the key says. An editor that loses the focus for
// any other reason commits a modified text itself and the frame hides. A
// text is therefore stored at most once: every commit clears the modified
// mark first.

namespace {

// Longest text measured when the frame grows to fit it.
constexpr int kMeasuredChars = 1023;
// Room beyond a single line's text width, and below a wrapped text.
constexpr int kSingleLineSlack = 10;
constexpr int kWrappedSlack = 4;
// One tab stop of 16 dialog units: four average characters.
constexpr int kTabStopChars = 4;
// Theme row of the list's inner frames (ResultBack).
constexpr int kThemeRowResultBack = 24;
constexpr COLORREF kFrameColor = RGB(255, 0, 0);

QFont FontOf(const SCellFormat& format, const CGridWnd& grid) {
    return format.font ? GetFontCache().GetFont(*format.font).font : grid.GetCellFont();
}

Qt::Alignment HorzAlignment(DWORD flags) {
    switch (flags & kCellHorzAlignMask) {
    case kCellAlignCenter:
        return Qt::AlignHCenter;
    case kCellAlignRight:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

int VirtualKeyOf(int qt_key) {
    switch (qt_key) {
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}

// Keys an editor keeps even when a window around it (a dialog, a frame's
// actions) has them as shortcuts.
bool IsEditorShortcutOverride(QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
        event->accept();
        return true;
    }
    return false;
}

bool IsTabKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// What a text block of the edit box remembers: the line break of the value
// that came before it. The document keeps no line-break characters (CR LF,
// a lone CR, LF, U+2029 and its frame marks all start a new block alike), so
// the value's own breaks ride on the blocks and come back where they stood.
// A block split off by a typed Enter has none and takes the value's first
// kind of break.
class KBreakBefore : public QTextBlockUserData {
public:
    explicit KBreakBefore(QString text) : m_text(std::move(text)) {
    }
    const QString& Text() const {
        return m_text;
    }

private:
    QString m_text;
};

// Length of the line break at `at` in `text` (as the text document splits
// lines), 0 when none starts there.
int LineBreakLength(const QString& text, qsizetype at) {
    const char16_t ch = text.at(at).unicode();
    if (ch == u'\r') {
        return at + 1 < text.size() && text.at(at + 1) == u'\n' ? 2 : 1;
    }
    return ch == u'\n' || ch == 0x2029 || ch == 0xFDD0 || ch == 0xFDD1 ? 1 : 0;
}

// The frame that holds an editor (its parent).
CCellInPlaceWnd* FrameOf(QWidget* editor) {
    return dynamic_cast<CCellInPlaceWnd*>(editor->parentWidget());
}

} // namespace

// ---- CCellEdit ---------------------------------------------------------------------

CCellEdit::CCellEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QString::number(kCellEditId));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        m_modified = true;
        if (CCellInPlaceWnd* frame = FrameOf(this)) {
            frame->FitToText();
        }
    });
}

void CCellEdit::CreateEditor(DWORD format_flags, IControlNotify* notify) {
    m_notify = notify;
    m_multi_line = (format_flags & kCellWrap) != 0;
    setLineWrapMode(m_multi_line ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(HorzAlignment(format_flags));
    option.setWrapMode(m_multi_line ? QTextOption::WordWrap : QTextOption::NoWrap);
    document()->setDefaultTextOption(option);
    setTabStopDistance(kTabStopChars * fontMetrics().averageCharWidth());
}

// The text is read from the blocks themselves, not toPlainText, which
// turns no-break spaces into blanks and U+2028 into line feeds; a document
// nobody has changed gives back the value it was given, character for
// character.
CString CCellEdit::GetText() const {
    if (!document()->isModified()) {
        return FromQString(m_held);
    }
    QString text;
    bool first = true;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (!first) {
            const auto* before = static_cast<const KBreakBefore*>(block.userData());
            text += before != nullptr ? before->Text() : m_typed_break;
        }
        first = false;
        text += block.text();
    }
    return FromQString(text);
}

void CCellEdit::SetText(const char16_t* text) {
    SetUnits(text ? std::u16string_view(text) : std::u16string_view());
}

void CCellEdit::SetUnits(std::u16string_view text) {
    m_held = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    std::vector<QString> breaks;
    for (qsizetype at = 0; at < m_held.size();) {
        const int length = LineBreakLength(m_held, at);
        if (length == 0) {
            ++at;
            continue;
        }
        breaks.push_back(m_held.mid(at, length));
        at += length;
    }
    m_typed_break = breaks.empty() ? QStringLiteral("\n") : breaks.front();
    setPlainText(m_held);
    QTextBlock block = document()->begin();
    for (const QString& line_break : breaks) {
        block = block.next();
        if (!block.isValid()) {
            break;
        }
        block.setUserData(new KBreakBefore(line_break));
    }
    document()->setModified(false);
}

void CCellEdit::Activate(bool typed) {
    m_modified = typed;
    setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    if (!typed) {
        // The caret goes where the user clicked when the pointer is over the
        // text itself.
        const QPoint point = viewport()->mapFromGlobal(QCursor::pos());
        const QRectF text_rect = document()->documentLayout()->frameBoundingRect(document()->rootFrame());
        if (viewport()->rect().contains(point) && text_rect.contains(point)) {
            cursor = cursorForPosition(point);
        }
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

int CCellEdit::MeasureTextWidth() const {
    const QString text = toPlainText().left(kMeasuredChars);
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString& line : text.split(u'\n')) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    return width;
}

int CCellEdit::MeasureWrappedHeight(int width) const {
    const QString text = toPlainText().left(kMeasuredChars);
    const QFontMetrics metrics(font());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(width, 1), INT_MAX / 2),
                                              Qt::TextWordWrap | Qt::TextExpandTabs, text.isEmpty() ? " " : text);
    return bounds.height();
}

bool CCellEdit::CaretAtStart() const {
    const QTextCursor cursor = textCursor();
    return !cursor.hasSelection() && cursor.position() == 0;
}

bool CCellEdit::CaretAtEnd() const {
    const QTextCursor cursor = textCursor();
    return !cursor.hasSelection() && cursor.atEnd();
}

bool CCellEdit::HandleEditorKey(QKeyEvent* event) {
    const int key = VirtualKeyOf(event->key());
    if (key == 0 || m_notify == nullptr) {
        return false;
    }
    switch (key) {
    case VK_ESCAPE:
        m_modified = false;
        break;
    case VK_RETURN:
        if (m_multi_line) {
            return false;
        }
        m_notify->CommitEdit(this, VK_RETURN);
        m_modified = false;
        break;
    case VK_TAB:
        if (m_multi_line) {
            return false;
        }
        break;
    case VK_LEFT:
        if (!CaretAtStart()) {
            return false;
        }
        break;
    case VK_RIGHT:
        // A wrapping editor ends at the end of its whole text, not of the
        // caret's line: the last place Right can reach.
        if (!CaretAtEnd()) {
            return false;
        }
        break;
    case VK_UP:
    case VK_DOWN:
        if (m_multi_line) {
            QTextCursor probe = textCursor();
            if (probe.hasSelection() || probe.movePosition(key == VK_UP ? QTextCursor::Up : QTextCursor::Down)) {
                return false;
            }
        }
        break;
    default:
        return false;
    }
    m_notify->OnEditorKey(this, key);
    return true;
}

void CCellEdit::keyPressEvent(QKeyEvent* event) {
    if (HandleEditorKey(event)) {
        event->accept();
        return;
    }
    // A single-line editor types no Tab or line break.
    const int key = event->key();
    if (!m_multi_line &&
        (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool CCellEdit::event(QEvent* event) {
    // Every key belongs to the editor: Tab never moves the focus away.
    if (IsEditorShortcutOverride(event)) {
        return true;
    }
    if (IsTabKey(event)) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QPlainTextEdit::event(event);
}

void CCellEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason) {
        return; // the edit's own context menu
    }
    if (m_modified && m_notify) {
        m_notify->CommitEdit(this, VK_RETURN);
    }
    if (CCellInPlaceWnd* frame = FrameOf(this)) {
        frame->HideEditor();
    }
}

// ---- CCellCombo ---------------------------------------------------------------------

CCellCombo::CCellCombo(QWidget* parent) : QComboBox(parent) {
    setObjectName(QString::number(kCellComboId));
    setEditable(false);
    setFrame(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!m_filling) {
            m_modified = true;
        }
    });
}

void CCellCombo::CreateEditor(IControlNotify* notify) {
    m_notify = notify;
}

void CCellCombo::SetChoices(const KArray<const char16_t*>& choices, const char16_t* text) {
    m_filling = true;
    std::vector<const char16_t*> sorted;
    for (const char16_t* choice : choices) {
        sorted.push_back(choice ? choice : u"");
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const char16_t* a, const char16_t* b) { return CompareNoCase(a, b) < 0; });
    clear();
    for (const char16_t* choice : sorted) {
        addItem(QString::fromUtf16(choice));
    }
    const QString wanted = QString::fromUtf16(text ? text : u"");
    int index = findText(wanted, Qt::MatchFixedString);
    if (index < 0 && !wanted.isEmpty()) {
        index = findText(wanted, Qt::MatchStartsWith);
    }
    bool fell_back = false;
    if (index < 0 && count() > 0) {
        index = 0;
        fell_back = true;
    }
    setCurrentIndex(index);
    m_filling = false;
    m_modified = fell_back;
}

void CCellCombo::Activate(bool typed) {
    // A list that had to fall back to its first item holds a change already.
    m_modified = typed || m_modified;
    setFocus(Qt::OtherFocusReason);
}

CString CCellCombo::GetText() const {
    return currentIndex() < 0 ? CString() : FromQString(currentText());
}

void CCellCombo::SetText(const char16_t* text) {
    (void)text; // the list's text is its selected item
}

void CCellCombo::keyPressEvent(QKeyEvent* event) {
    const int key = VirtualKeyOf(event->key());
    switch (key) {
    case VK_ESCAPE:
        m_modified = false;
        [[fallthrough]];
    case VK_TAB:
    case VK_RETURN:
    case VK_LEFT:
    case VK_RIGHT:
        event->accept();
        if (m_notify) {
            m_notify->OnEditorKey(this, key);
        }
        return;
    default:
        QComboBox::keyPressEvent(event);
    }
}

bool CCellCombo::event(QEvent* event) {
    if (IsEditorShortcutOverride(event)) {
        return true;
    }
    if (IsTabKey(event)) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QComboBox::event(event);
}

void CCellCombo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason) {
        return; // its own list opened
    }
    if (m_modified && m_notify) {
        m_notify->CommitEdit(this, VK_RETURN);
    }
    if (CCellInPlaceWnd* frame = FrameOf(this)) {
        frame->HideEditor();
    }
}

void CCellCombo::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColorFromColorRef(ThemeColorByIndex(kThemeRowResultBack)));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

// ---- CCellInPlaceWnd ------------------------------------------------------------------

CCellInPlaceWnd::CCellInPlaceWnd(CGridWnd& grid) : QFrame(grid.viewport()), m_grid(grid) {
    setContentsMargins(kEditorFrameBorder, kEditorFrameBorder, kEditorFrameBorder, kEditorFrameBorder);
    setAutoFillBackground(true);
    hide();
}

CCellInPlaceWnd::~CCellInPlaceWnd() = default;

ICellControl* CCellInPlaceWnd::GetActiveControl() {
    if (!m_visible) {
        return nullptr;
    }
    if (m_active == m_edit) {
        return m_edit;
    }
    return m_combo;
}

void CCellInPlaceWnd::ShowEditor(const RECT& cell, const SCellFormat& format, std::u16string_view text,
                                 const KArray<const char16_t*>* choices, bool typed) {
    m_format = format;
    m_cell = QRect(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top).adjusted(-2, -3, 2, 2);
    const QFont font = FontOf(format, m_grid);
    m_visible = true;

    if (choices) {
        if (!m_combo) {
            m_combo = new CCellCombo(this);
            m_combo->CreateEditor(&m_grid);
        }
        if (m_combo->font() != font) {
            m_combo->setFont(font);
        }
        if (m_edit) {
            m_edit->hide();
        }
        m_active = m_combo;
        setGeometry(m_cell);
        PlaceEditor(m_combo, std::min(m_combo->sizeHint().height(), contentsRect().height()));
        const int item_height = std::max(1, QFontMetrics(font).height() + 2);
        m_combo->setMaxVisibleItems(std::max(1, kDroppedListHeight / item_height));
        m_combo->SetChoices(*choices, CString(text).GetString());
        m_combo->show();
        show();
        raise();
        m_combo->Activate(typed);
        return;
    }

    if (!m_edit) {
        m_edit = new CCellEdit(this);
    }
    if (m_edit->font() != font) {
        m_edit->setFont(font);
    }
    const DWORD style = format.flags & (kCellWrap | kCellHorzAlignMask);
    if (!m_have_style || style != m_last_style) {
        m_edit->CreateEditor(style, &m_grid);
        m_last_style = style;
        m_have_style = true;
    }
    if (m_combo) {
        m_combo->hide();
    }
    m_active = m_edit;
    m_edit->SetUnits(text);
    FitToText();
    m_edit->show();
    show();
    raise();
    m_edit->Activate(typed);
}

void CCellInPlaceWnd::FitToText() {
    if (!m_visible || m_active != m_edit || !m_edit) {
        return;
    }
    QRect frame = m_cell;
    const int borders = 2 * kEditorFrameBorder;
    if (m_edit->IsMultiLine()) {
        const int inner_width = frame.width() - borders;
        frame.setHeight(std::max(frame.height(), m_edit->MeasureWrappedHeight(inner_width) + kWrappedSlack + borders));
        setGeometry(frame);
        m_edit->SetLeftMargin(0);
        m_edit->setGeometry(contentsRect());
        return;
    }
    const int needed = m_edit->MeasureTextWidth() + kSingleLineSlack + borders;
    const bool right_aligned = (m_format.flags & kCellHorzAlignMask) == kCellAlignRight;
    if (frame.width() < needed) {
        if (right_aligned) {
            frame.setLeft(frame.right() + 1 - needed);
        } else {
            frame.setWidth(needed);
        }
    }
    setGeometry(frame);
    const bool centred = (m_format.flags & kCellHorzAlignMask) == kCellAlignCenter;
    m_edit->SetLeftMargin(centred ? 2 : 0);
    const int line_height = QFontMetrics(m_edit->font()).height() + 2;
    PlaceEditor(m_edit, std::min(line_height, contentsRect().height()));
}

void CCellInPlaceWnd::PlaceEditor(QWidget* editor, int height) {
    const QRect inner = contentsRect();
    int top = inner.top();
    switch (m_format.flags & kCellVertAlignMask) {
    case kCellAlignBottom:
        top = inner.bottom() + 1 - height;
        break;
    case kCellAlignVCenter:
        top = inner.top() + (inner.height() - height) / 2;
        break;
    default:
        break;
    }
    editor->setGeometry(inner.left(), top, inner.width(), height);
}

void CCellInPlaceWnd::HideEditor() {
    if (!m_visible) {
        return;
    }
    m_visible = false;
    hide();
    if (m_edit) {
        m_edit->hide();
    }
    if (m_combo) {
        m_combo->hide();
    }
    m_grid.viewport()->update();
}

void CCellInPlaceWnd::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QColor red = QColorFromColorRef(kFrameColor);
    const QRect outer = rect();
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), kEditorFrameBorder), red);
    painter.fillRect(QRect(outer.left(), outer.bottom() + 1 - kEditorFrameBorder, outer.width(), kEditorFrameBorder),
                     red);
    painter.fillRect(QRect(outer.left(), outer.top(), kEditorFrameBorder, outer.height()), red);
    painter.fillRect(QRect(outer.right() + 1 - kEditorFrameBorder, outer.top(), kEditorFrameBorder, outer.height()),
                     red);
}

std::unique_ptr<ICellEditorFrame> CreateCellInPlaceWnd(CGridWnd& grid) {
    return std::make_unique<CCellInPlaceWnd>(grid);
}

void InstallCellEditors() {
    CGridWnd::SetCellEditorFactory(&CreateCellInPlaceWnd);
}
