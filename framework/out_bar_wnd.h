#pragma once
// COutBarWnd: the outlook bar, folder header buttons stacked vertically with
// the active folder's window between them: the headers up to the active one
// sit at the top, the ones after it at the bottom. The object list and the
// server explorer stand on it. The active folder's header may carry a button
// image at its right end; a click there goes to OnFolderButton.
//
// The geometry is a set of pure functions of the folder count, the active
// index, the header height and the client size, so that it is tested as
// numbers.

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/fixed_string.h"
#include "platform/core/win_types.h"

inline constexpr int kOutBarCaptionCapacity = 64;
// The button zone lies strictly between these distances from the right edge.
inline constexpr int kOutBarButtonZoneWidth = 17;

// One folder.
struct SOutBarFolder {
    KFixedString<kOutBarCaptionCapacity> caption; // clipped at 63 characters
    QPointer<QWidget> window;
    int key = 0;           // the owner's identifier (FindFolder)
    int image = -1;        // header icon in the image list, -1 none
    int button_image = -1; // button at the right end of the active header, -1 none
    int value = -1;        // free for the owner
    std::int16_t tag = 0;  // free for the owner
    bool owns_window = false;
};

// What the layout depends on.
struct SOutBarGeometry {
    int count = 0;
    int active = -1;
    int header_height = 0;
    int width = 0;
    int height = 0;
};

// The header height for a font's text height: text + 4, but 20 for text
// below 16 pixels.
int OutBarHeaderHeight(int text_height);
// Header `index`: at index × h up to the active one, else counted up from
// the bottom edge.
RECT OutBarHeaderRect(const SOutBarGeometry& geometry, int index);
// The active folder's window: below its header, as high as what the headers
// leave (never negative).
RECT OutBarWindowRect(const SOutBarGeometry& geometry);
// The header under y, -1 in the window area or without folders.
int OutBarHitTest(const SOutBarGeometry& geometry, int y);
// True when x lies in the button zone of a header of that width.
bool OutBarInButtonZone(int x, int width);

class COutBarWnd : public QWidget {
    Q_OBJECT
public:
    explicit COutBarWnd(QWidget* parent = nullptr);
    ~COutBarWnd() override;

    // Appends a folder and takes its window as a child; the first folder
    // becomes active. The record stays valid while the bar lives.
    SOutBarFolder* AddFolder(const char16_t* caption, QWidget* window, int image = -1, int button_image = -1,
                             int key = 0, bool owns_window = false, std::int16_t tag = 0);
    // Makes the folder active and shows its window between the headers;
    // nothing while the bar has no folder or for a bad index.
    void SelectFolder(int index);
    // SelectFolder, then repaints the whole bar.
    void SelectFolderAt(int index);
    void SelectFolderByWindow(const QWidget* window);
    SOutBarFolder* FindFolder(int key);
    // Null for a bad index.
    QWidget* GetFolderWindow(int index) const;
    // -1 is the active folder; null for another bad index.
    SOutBarFolder* GetFolder(int index);
    int GetFolderCount() const {
        return static_cast<int>(m_folders.size());
    }
    int GetActiveIndex() const {
        return m_active;
    }
    int GetHoverIndex() const {
        return m_hover;
    }
    int GetHeaderHeight() const {
        return m_header_height;
    }
    // The header under a point of the bar, -1 for none.
    int HitTest(const QPoint& point) const;
    SOutBarGeometry Geometry() const;
    // Icons of the headers and their buttons; not owned.
    void SetImageList(const std::vector<QIcon>* images) {
        m_images = images;
        update();
    }

protected:
    // The active folder's button was clicked; the base does nothing.
    virtual void OnFolderButton(SOutBarFolder& folder, const QPoint& screen_point);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutActive();
    void ClearHover();
    QRect HeaderRect(int index) const;
    void PaintHeader(QPainter& painter, int index);

    std::vector<std::unique_ptr<SOutBarFolder>> m_folders;
    int m_active = -1;
    int m_hover = -1;
    QFont m_font;
    int m_header_height = 20;
    const std::vector<QIcon>* m_images = nullptr;
};
