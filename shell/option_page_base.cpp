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
    assert(m_controls.count(id) == 0 && "a control id is registered twice on one page");
    m_controls[id] = widget;
}

QString COptionPageBaseDlg::Caption(const char16_t* key) {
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

void COptionPageBaseDlg::ExchangeText(bool save, int control, const char16_t* key) {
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
            text.replace(QStringLiteral("\r\n"), QStringLiteral("|")).replace(QLatin1Char('\n'), QLatin1Char('|'));
        }
        WriteOptionString(GetSection(), key, FromQString(text).GetString());
        return;
    }
    QString text = ToQString(ReadOptionString(GetSection(), key));
    if (store_lines_as_bars) {
        text.replace(QLatin1Char('|'), QLatin1Char('\n'));
    }
    if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
        lines->setPlainText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    }
}

void COptionPageBaseDlg::ExchangeCheck(bool save, int control, int opposite, const char16_t* key) {
    auto* button = ControlAs<QAbstractButton>(control);
    assert(button != nullptr && "ExchangeCheck on an unregistered control");
    if (save) {
        WriteOptionInt(GetSection(), key, button->isChecked() ? 1 : 0);
        return;
    }
    const bool checked = ReadOptionInt(GetSection(), key, 0) > 0;
    button->setChecked(checked);
    if (auto* other = opposite >= 0 ? ControlAs<QAbstractButton>(opposite) : nullptr) {
        other->setChecked(!checked);
    }
}

void COptionPageBaseDlg::ExchangeCombo(bool save, int control, int mode, const char16_t* key) {
    auto* combo = ControlAs<QComboBox>(control);
    assert(combo != nullptr && "ExchangeCombo on an unregistered control");
    if (mode == kComboNoExchange) {
        return;
    }
    if (mode == kComboByIndex) {
        if (save) {
            if (combo->currentIndex() >= 0) {
                WriteOptionInt(GetSection(), key, combo->currentIndex());
            }
            return;
        }
        const int index = ReadOptionInt(GetSection(), key, 0);
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        return;
    }
    if (save) {
        const QString text = combo->currentIndex() >= 0 ? combo->currentText() : QString();
        WriteOptionString(GetSection(), key, FromQString(text).GetString());
        return;
    }
    combo->setCurrentIndex(combo->findText(ToQString(ReadOptionString(GetSection(), key)), Qt::MatchExactly));
}

void COptionPageBaseDlg::ExchangeFlagCheck(bool save, int control, DWORD bit, DWORD& word) {
    auto* button = ControlAs<QAbstractButton>(control);
    assert(button != nullptr && "ExchangeFlagCheck on an unregistered control");
    if (save) {
        if (button->isChecked()) {
            word |= bit;
        }
        return;
    }
    button->setChecked((word & bit) != 0);
}

void COptionPageBaseDlg::ExchangeComboHistory(bool save, int control, const char16_t* key) {
    auto* combo = ControlAs<QComboBox>(control);
    assert(combo != nullptr && "ExchangeComboHistory on an unregistered control");
    if (save) {
        const QString text = combo->currentText();
        if (!text.isEmpty() && combo->findText(text, Qt::MatchExactly) < 0) {
            combo->insertItem(0, text);
            combo->setCurrentIndex(0);
        }
        QString stored = text;
        for (int entry = 0; entry < std::min(combo->count(), kComboHistoryMax); ++entry) {
            stored += QLatin1Char('\t') + combo->itemText(entry);
        }
        WriteOptionString(GetSection(), key, FromQString(stored).GetString());
        return;
    }
    const QString stored = ToQString(ReadOptionString(GetSection(), key));
    QStringList fields = stored.split(QRegularExpression(QStringLiteral("[\t\n]")));
    const QString text = fields.isEmpty() ? QString() : fields.takeFirst();
    combo->clear();
    for (const QString& entry : fields) {
        if (!entry.isEmpty()) {
            combo->addItem(entry);
        }
    }
    combo->setEditText(text);
}

void COptionPageBaseDlg::EnableByCheck(int check, int control) {
    auto* button = ControlAs<QAbstractButton>(check);
    QWidget* target = Control(control);
    if (button == nullptr || target == nullptr) {
        return;
    }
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
