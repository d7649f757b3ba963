/*
 * Gives option pages their life cycle, their control registry and the helpers that copy values
 * between controls and settings. The first OnInitDialog has the page build its controls, loads
 * them and then lets the page adjust states that depend on the loaded values; Apply runs the same
 * exchange in the saving direction. The builders register each widget under its id and the
 * exchange helpers look it up there, so a control must be registered before it is exchanged, which
 * those helpers assert.
 */
#include "shell/option_page_base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <algorithm>
#include <cassert>
#include <limits>

#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr int kBrowseButtonPadding = 20;

} // namespace

COptionPageBaseDlg::COptionPageBaseDlg(int page_id, QWidget* parent) : QWidget(parent), m_page_id(page_id) {
}

COptionPageBaseDlg::~COptionPageBaseDlg() = default;

void COptionPageBaseDlg::OnInitDialog() {
    if (m_initialised) {
        return;
    }
    // Set before the build, so a nested call made while the page is being built returns at once.
    m_initialised = true;
    BuildPage();
    DoDataExchange(/*save=*/false);
    OnPageLoaded();
}

void COptionPageBaseDlg::Apply() {
    if (m_initialised) {
        DoDataExchange(/*save=*/true);
    }
}

QWidget* COptionPageBaseDlg::Control(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

void COptionPageBaseDlg::RegisterControl(int id, QWidget* widget) {
    // The map does not own the widgets; the builders below give them the page as Qt parent, which
    // deletes them.
    assert(m_controls.count(id) == 0 && "a control id is registered twice on one page");
    m_controls[id] = widget;
}

QString COptionPageBaseDlg::Caption(const char16_t* key) {
    // Only the pointer is kept, so the key's text must outlive the page, as a string literal does.
    m_caption_keys.push_back(key);
    return ToQString(TranslateCaption(key));
}

QAbstractButton* COptionPageBaseDlg::MakeCheck(int id, const char16_t* caption_key) {
    return AddControl(id, new QCheckBox(Caption(caption_key), this));
}

QAbstractButton* COptionPageBaseDlg::MakeRadio(int id, const char16_t* caption_key) {
    return AddControl(id, new QRadioButton(Caption(caption_key), this));
}

QLineEdit* COptionPageBaseDlg::MakeEdit(int id) {
    auto* edit = AddControl(id, new QLineEdit(this));
    // A stored value of any length must come back unchanged when written.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

QComboBox* COptionPageBaseDlg::MakeCombo(int id, bool editable) {
    auto* combo = AddControl(id, new QComboBox(this));
    combo->setEditable(editable);
    if (editable) {
        // Without this, Enter in an editable combo would add the typed text to the list;
        // ExchangeComboHistory adds it on saving instead.
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    return combo;
}

QPushButton* COptionPageBaseDlg::MakeButton(int id, const char16_t* caption_key) {
    return AddControl(id, new QPushButton(Caption(caption_key), this));
}

QPushButton* COptionPageBaseDlg::MakeBrowseButton(int id) {
    QPushButton* button = MakeButton(id, u":...");
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + kBrowseButtonPadding);
    return button;
}

// ---- Exchange ------------------------------------------------------------------------------

void COptionPageBaseDlg::ExchangeText(bool save, int control, const SStringSetting& setting) {
    QWidget* widget = Control(control);
    assert(widget != nullptr && "ExchangeText on an unregistered control");
    const bool store_lines_as_bars = control == IDC_SCRIPT_FILE_EXT;
    if (save) {
        QString text;
        if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
            text = lines->toPlainText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            text = edit->text();
        }
        if (store_lines_as_bars) {
            // The pair "\r\n" goes first, so that it becomes one bar and leaves no '\r' behind.
            // "*.sql" and "*.txt" on two lines are stored as "*.sql|*.txt".
            text.replace(QStringLiteral("\r\n"), QStringLiteral("|")).replace(QLatin1Char('\n'), QLatin1Char('|'));
        }
        WriteSetting(setting, FromQString(text).GetString());
        return;
    }
    QString text = ToQString(ReadSetting(setting));
    if (store_lines_as_bars) {
        text.replace(QLatin1Char('|'), QLatin1Char('\n'));
    }
    if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
        lines->setPlainText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    }
}

void COptionPageBaseDlg::ExchangeCheck(bool save, int control, int opposite, const SIntSetting& setting) {
    auto* button = ControlAs<QAbstractButton>(control);
    assert(button != nullptr && "ExchangeCheck on an unregistered control");
    if (save) {
        WriteSetting(setting, button->isChecked() ? 1 : 0);
        return;
    }
    const bool checked = ReadSetting(setting) > 0;
    button->setChecked(checked);
    // Unchecking one radio button does not check its partner, so the partner is set here: a stored
    // 0 clears the first and checks the opposite. Saving reads only the first.
    if (auto* other = opposite >= 0 ? ControlAs<QAbstractButton>(opposite) : nullptr) {
        other->setChecked(!checked);
    }
}

void COptionPageBaseDlg::ExchangeCombo(bool save, int control, int mode, const SIntSetting& setting) {
    auto* combo = ControlAs<QComboBox>(control);
    assert(combo != nullptr && "ExchangeCombo on an unregistered control");
    if (mode == kComboNoExchange) {
        return;
    }
    assert(mode == kComboByIndex && "an integer setting keeps a combo's index");
    // The page must fill the combo before the exchange: three entries need a setting range of 0 to
    // 2.
    assert(setting.range.min == 0 && setting.range.max == combo->count() - 1 &&
           "an index setting's range is its combo's entries");
    if (save) {
        if (combo->currentIndex() >= 0) {
            WriteSetting(setting, combo->currentIndex());
        }
        return;
    }
    const int index = ReadSetting(setting);
    // A value out of range, such as 5 with three entries, clears the selection; saving then leaves
    // the stored 5 alone until an entry is selected.
    combo->setCurrentIndex(setting.range.Contains(index) && index < combo->count() ? index : -1);
}

void COptionPageBaseDlg::ExchangeCombo(bool save, int control, int mode, const SStringSetting& setting) {
    auto* combo = ControlAs<QComboBox>(control);
    assert(combo != nullptr && "ExchangeCombo on an unregistered control");
    if (mode == kComboNoExchange) {
        return;
    }
    assert(mode != kComboByIndex && "a text setting keeps a combo's text");
    if (save) {
        const QString text = combo->currentIndex() >= 0 ? combo->currentText() : QString();
        WriteSetting(setting, FromQString(text).GetString());
        return;
    }
    combo->setCurrentIndex(combo->findText(ToQString(ReadSetting(setting)), Qt::MatchExactly));
}

void COptionPageBaseDlg::ExchangeFlagCheck(bool save, int control, DWORD bit, DWORD& word) {
    auto* button = ControlAs<QAbstractButton>(control);
    assert(button != nullptr && "ExchangeFlagCheck on an unregistered control");
    if (save) {
        // An unchecked box does not clear its bit. From a word of 0, checked boxes for 0x1 and 0x4
        // give 0x5.
        if (button->isChecked()) {
            word |= bit;
        }
        return;
    }
    button->setChecked((word & bit) != 0);
}

void COptionPageBaseDlg::ExchangeComboHistory(bool save, int control, const SStringSetting& setting) {
    auto* combo = ControlAs<QComboBox>(control);
    assert(combo != nullptr && "ExchangeComboHistory on an unregistered control");
    if (save) {
        const QString text = combo->currentText();
        // With "b" and "c" listed, typing "a" puts it on top and stores "a", "a", "b", "c"
        // separated by tabs: the current text first, then the list. Typing "c" leaves the list
        // order as it is and stores "c", "b", "c".
        if (!text.isEmpty() && combo->findText(text, Qt::MatchExactly) < 0) {
            combo->insertItem(0, text);
            combo->setCurrentIndex(0);
        }
        QString stored = text;
        // Entries beyond the 32nd stay in the combo but are not stored.
        for (int entry = 0; entry < std::min(combo->count(), kComboHistoryMax); ++entry) {
            stored += QLatin1Char('\t') + combo->itemText(entry);
        }
        WriteSetting(setting, FromQString(stored).GetString());
        return;
    }
    const QString stored = ToQString(ReadSetting(setting));
    QStringList fields = stored.split(QRegularExpression(QStringLiteral("[\t\n]")));
    // The first field is the edit's text even when empty: a stored value that starts with a tab
    // gives an empty edit above a filled list.
    const QString text = fields.isEmpty() ? QString() : fields.takeFirst();
    combo->clear();
    for (const QString& entry : fields) {
        if (!entry.isEmpty()) {
            combo->addItem(entry);
        }
    }
    // Set last, because adding the first entry to an empty combo selects it and would replace the
    // edit's text.
    combo->setEditText(text);
}

void COptionPageBaseDlg::EnableByCheck(int check, int control) {
    auto* button = ControlAs<QAbstractButton>(check);
    QWidget* target = Control(control);
    if (button == nullptr || target == nullptr) {
        return;
    }
    // The check box's own enabled state counts too, so in a chain of dependent controls the calls
    // must run from the top down.
    target->setEnabled(button->isEnabled() && button->isChecked());
}

bool COptionPageBaseDlg::BrowseFolderInto(int edit) {
    auto* line = ControlAs<QLineEdit>(edit);
    if (line == nullptr) {
        return false;
    }
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), line->text());
    if (chosen.isEmpty()) {
        return false;
    }
    line->setText(chosen);
    return true;
}
