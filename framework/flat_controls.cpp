#include "framework/flat_controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include "foundation/gui/cell_drawing.h"
#include "foundation/theme_colors.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"

namespace {

void SetBackgroundRoles(QPalette& palette, const QColor& color) {
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window}) {
        palette.setColor(role, color);
    }
}

void SetTextRoles(QPalette& palette, const QColor& color) {
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
        palette.setColor(role, color);
    }
}

bool ThemeColorsActive(bool theme_colors) {
    return theme_colors && CurrentTheme() != kThemeDefault;
}

} // namespace

void DrawFlatFrame(QWidget& widget, COLORREF frame_color) {
    QPainter painter(&widget);
    const RECT outer{0, 0, widget.width(), widget.height()};
    DrawSolidFrame(painter, outer, frame_color);
    const RECT inner{1, 1, widget.width() - 1, widget.height() - 1};
    DrawSolidFrame(painter, inner, GetSysColor(COLOR_WINDOW));
}

// ---- CComboBoxFlat ---------------------------------------------------------------

// Typing into an editable combo and pressing Enter adds nothing to its list
// unless the combo keeps a history (and then this class adds it).
CComboBoxFlat::CComboBoxFlat(QWidget* parent) : QComboBox(parent) {
    setInsertPolicy(QComboBox::NoInsert);
}

CComboBoxFlat::~CComboBoxFlat() = default;

void CComboBoxFlat::SetBackColor(COLORREF color) {
    m_back_color = color;
    UpdateColors();
}

void CComboBoxFlat::SetThemeColors(bool theme_colors) {
    m_theme_colors = theme_colors;
    UpdateColors();
}

// The list is the history and this class does the completing, so the
// combo's own insertion on Enter and its completer are switched off.
void CComboBoxFlat::SetHistoryMode(bool history_mode) {
    m_history_mode = history_mode;
    if (!history_mode) {
        return;
    }
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    ConnectEdit();
}

void CComboBoxFlat::ConnectEdit() {
    if (m_edit_connected || lineEdit() == nullptr) {
        return;
    }
    m_edit_connected = true;
    // textEdited fires for the user's own changes only, which is when
    // completion may run.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { OnEditUpdate(); });
}

// History keys. Every key press allows completion again except the keys
// that remove text (completing then would put back what the user removed)
// and Enter. Enter and F3 make the typed text the current entry and report
// it as chosen, after the key has been handled.
void CComboBoxFlat::keyPressEvent(QKeyEvent* event) {
    if (m_history_mode && lineEdit() != nullptr) {
        const int key = event->key();
        const bool is_enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        m_typing = !(key == Qt::Key_Delete || key == Qt::Key_Backspace || is_enter);
        if (is_enter || key == Qt::Key_F3) {
            const int index = AddEditTextToList();
            setCurrentIndex(index);
            QMetaObject::invokeMethod(
                this,
                [this, index] {
                    emit activated(index);
                    emit textActivated(itemText(index));
                },
                Qt::QueuedConnection);
        }
    }
    QComboBox::keyPressEvent(event);
}

int CComboBoxFlat::AddEditTextToList() {
    QLineEdit* edit = lineEdit();
    if (edit == nullptr) {
        return -1;
    }
    QString text = edit->text().left(kFlatComboMaxText);
    const int selection_start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    if (selection_start > 0 && selection_start < text.size()) {
        text.truncate(selection_start);
        edit->setText(text);
        edit->setCursorPosition(selection_start);
    }
    for (int item_idx = 0; item_idx < count(); ++item_idx) {
        if (itemText(item_idx) == text) {
            return item_idx;
        }
    }
    insertItem(0, text);
    return 0;
}

// Completion: the first entry, in list order, that begins with the typed
// text (case-sensitive) fills the edit, and when the caret was at the end
// its added tail is selected so that the next key replaces it.
void CComboBoxFlat::OnEditUpdate() {
    if (!m_history_mode || !m_typing) {
        return;
    }
    QLineEdit* edit = lineEdit();
    const QString text = edit->text().left(kFlatComboMaxText);
    const bool has_selection = edit->hasSelectedText();
    const int selection_start = has_selection ? edit->selectionStart() : edit->cursorPosition();
    const int selection_end = has_selection ? edit->selectionEnd() : edit->cursorPosition();

    int match = -1;
    for (int item_idx = 0; item_idx < count(); ++item_idx) {
        if (itemText(item_idx).startsWith(text, Qt::CaseSensitive)) {
            match = item_idx;
            break;
        }
    }
    if (match < 0) {
        return;
    }
    const QString entry = itemText(match);
    setCurrentIndex(match);
    edit->setText(entry);
    if (selection_end >= text.size()) {
        edit->setSelection(text.size(), entry.size() - text.size());
        return;
    }
    edit->setSelection(selection_start, selection_end - selection_start);
}

COLORREF CComboBoxFlat::GetEffectiveBackColor() const {
    if (ThemeColorsActive(m_theme_colors)) {
        if (!isEnabled()) {
            return ThemeColorByIndex(CLR_T_GRAYTEXT);
        }
        return m_back_color == kDefaultColor ? ThemeColorByIndex(CLR_T_BACKGROUND) : m_back_color;
    }
    return m_back_color;
}

void CComboBoxFlat::UpdateColors() {
    m_colors_applied = true;
    m_colors_generation = GetThemeColorsGeneration();
    QPalette palette = QApplication::palette(this);
    const COLORREF back = GetEffectiveBackColor();
    if (back != kDefaultColor) {
        SetBackgroundRoles(palette, QColorFromColorRef(back));
    }
    if (ThemeColorsActive(m_theme_colors)) {
        SetTextRoles(palette, QColorFromColorRef(ThemeColorByIndex(CLR_T_TEXT)));
    }
    setPalette(palette);
}

void CComboBoxFlat::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        UpdateColors();
    }
}

void CComboBoxFlat::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    ConnectEdit();
    UpdateColors();
}

void CComboBoxFlat::paintEvent(QPaintEvent* event) {
    if (!m_colors_applied || m_colors_generation != GetThemeColorsGeneration()) {
        UpdateColors();
    }
    QComboBox::paintEvent(event);
}

// ---- CEditFlat ------------------------------------------------------------------

CEditFlat::CEditFlat(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setContentsMargins(kFlatFrameWidth, kFlatFrameWidth, kFlatFrameWidth, kFlatFrameWidth);
    UpdateBackground();
}

CEditFlat::~CEditFlat() = default;

void CEditFlat::SetFrameColor(COLORREF color) {
    m_frame_color = color;
    update();
}

void CEditFlat::SetFocusBackColor(COLORREF color) {
    m_focus_back_color = color;
    UpdateBackground();
}

// The focus colour marks the field being typed into, so a read-only or
// disabled edit never shows it.
void CEditFlat::UpdateBackground() {
    QPalette palette = QApplication::palette(this);
    if (m_focus_back_color != kDefaultColor && hasFocus() && isEnabled() && !isReadOnly()) {
        palette.setColor(QPalette::Base, QColorFromColorRef(m_focus_back_color));
    }
    setPalette(palette);
    update();
}

void CEditFlat::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    DrawFlatFrame(*this, m_frame_color);
}

void CEditFlat::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    UpdateBackground();
}

void CEditFlat::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    UpdateBackground();
}

void CEditFlat::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ReadOnlyChange) {
        UpdateBackground();
    }
}

// ---- CStaticFlat ----------------------------------------------------------------

CStaticFlat::CStaticFlat(QWidget* parent) : QLabel(parent) {
    setContentsMargins(kFlatFrameWidth, kFlatFrameWidth, kFlatFrameWidth, kFlatFrameWidth);
}

CStaticFlat::~CStaticFlat() = default;

void CStaticFlat::SetFrameColor(COLORREF color) {
    m_frame_color = color;
    update();
}

void CStaticFlat::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    DrawFlatFrame(*this, m_frame_color);
}
