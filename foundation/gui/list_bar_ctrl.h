#pragma once
// A list of large icons with captions under them (the object property
// dialog's page list): entries 60 pixels high, a 32x32 icon centred near the
// top and the caption below it, on the button-shadow colour with light text.
// The entry under the mouse is framed, the selected one is drawn raised on a
// light fill and moves by (2, 2) while the button is held.

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CListBarCtrl : public QWidget {
public:
    static constexpr int kItemHeight = 60;
    static constexpr int kIconSize = 32;
    // The selected entry's fill.
    static constexpr COLORREF kSelectedFill = 0xD2BDB6;

    explicit CListBarCtrl(QWidget* parent = nullptr);

    // Appends an entry; its index.
    int AddString(const CString& caption, const QPixmap& icon = QPixmap());
    int AddString(const QString& caption, const QPixmap& icon = QPixmap());
    void SetItemIcon(int index, const QPixmap& icon);
    int GetCount() const {
        return static_cast<int>(m_items.size());
    }
    QString GetText(int index) const;
    void ResetContent();

    // The selection; -1 for none. SetCurSel with an index out of range
    // clears it. Neither calls the selection handler.
    int GetCurSel() const {
        return m_selection;
    }
    void SetCurSel(int index);
    // Called after the user selected another entry with the mouse.
    void SetSelChangeHandler(std::function<void(int index)> handler);

    // The entry at a point of the control; -1 outside every entry.
    int ItemFromPoint(const QPoint& point) const;
    RECT GetItemRect(int index) const;
    int HotEntry() const {
        return m_hot;
    }
    bool IsPressed() const {
        return m_pressed;
    }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct SItem {
        QString caption;
        QPixmap icon;
    };
    void DrawItem(QPainter& painter, int index) const;
    void RepaintItem(int index);

    std::vector<SItem> m_items;
    int m_selection = -1;
    int m_hot = -1;
    bool m_pressed = false;
    std::function<void(int)> m_on_sel_change;
};
