// Dialog anchoring: children follow the dialog's change of size by their
// edge factors, the dialog keeps its starting size as its minimum, and
// unchanged rectangles are left alone.

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "framework/dialog_anchors.h"

namespace {

struct SAnchoredDialog {
    QWidget dialog;
    KDialogAnchors anchors;

    SAnchoredDialog() {
        dialog.resize(400, 300);
        dialog.show();
    }
    QWidget* AddChild(const QRect& geometry) {
        QWidget* child = new QWidget(&dialog);
        child->setGeometry(geometry);
        return child;
    }
};

} // namespace

TEST(AnchorTest, ControlsFollowTheirEdgesWhenTheDialogResizes) {
    struct AnchorCase {
        const char* name;
        bool general;
        int left, top, right, bottom; // factors for the general form
        bool top_follows;
        bool right_follows;
        QRect expected; // after growing by (50, 20)
    };
    const QRect start(10, 10, 100, 50);
    const AnchorCase kCases[] = {
        {"stretches_down", false, 0, 0, 0, 0, false, false, QRect(10, 10, 100, 70)},
        {"moves_down", false, 0, 0, 0, 0, true, false, QRect(10, 30, 100, 50)},
        {"stretches_both_ways", false, 0, 0, 0, 0, false, true, QRect(10, 10, 150, 70)},
        {"moves_down_stretches_right", false, 0, 0, 0, 0, true, true, QRect(10, 30, 150, 50)},
        {"moves_right_only", true, 1, 0, 1, 0, false, false, QRect(60, 10, 100, 50)},
        {"fixed", true, 0, 0, 0, 0, false, false, start},
    };
    SAnchoredDialog d;
    d.anchors.Init(&d.dialog, /*add_buttons=*/false);
    std::vector<QWidget*> children;
    for (const AnchorCase& c : kCases) {
        QWidget* child = d.AddChild(start);
        children.push_back(child);
        if (c.general) {
            d.anchors.AddControlRecord(child, c.left, c.top, c.right, c.bottom);
        } else {
            d.anchors.AddControl(child, c.top_follows, c.right_follows);
        }
    }
    d.dialog.resize(450, 320);
    for (size_t case_idx = 0; case_idx < std::size(kCases); ++case_idx) {
        SCOPED_TRACE(kCases[case_idx].name);
        EXPECT_EQ(children[case_idx]->geometry(), kCases[case_idx].expected);
    }

    // Shrinking back restores the starting places.
    d.dialog.resize(400, 300);
    for (QWidget* child : children) {
        EXPECT_EQ(child->geometry(), start);
    }
}

TEST(AnchorTest, SameSizeAgainMovesNothingAndUpdateControlIsHonoured) {
    SAnchoredDialog d;
    d.anchors.Init(&d.dialog, false);
    QWidget* grid = d.AddChild(QRect(0, 0, 200, 100));
    d.anchors.AddControl(grid, false, true);
    d.dialog.resize(450, 300);
    EXPECT_EQ(grid->geometry(), QRect(0, 0, 250, 100));

    // The owner moves the grid itself; a size event without a change of size
    // must not put it back.
    grid->setGeometry(5, 5, 120, 90);
    d.anchors.OnSize();
    EXPECT_EQ(grid->geometry(), QRect(5, 5, 120, 90));

    // Once told, the anchors carry on from the owner's place.
    d.anchors.UpdateControl(grid);
    d.dialog.resize(470, 310);
    EXPECT_EQ(grid->geometry(), QRect(5, 5, 140, 100));
}

TEST(AnchorTest, DialogKeepsItsStartingSizeAsMinimum) {
    SAnchoredDialog d;
    d.anchors.Init(&d.dialog, false);
    EXPECT_EQ(d.anchors.GetMinWidth(), 400);
    EXPECT_EQ(d.anchors.GetMinHeight(), 300);
    d.dialog.resize(300, 200);
    EXPECT_EQ(d.dialog.size(), QSize(400, 300));
}

TEST(AnchorTest, LateControlIsShiftedAndDuplicatesKeepTheFirstRecord) {
    SAnchoredDialog d;
    d.anchors.Init(&d.dialog, false);
    d.dialog.resize(430, 320);
    QWidget* late = d.AddChild(QRect(10, 10, 50, 20));
    d.anchors.AddControl(late, true, true);
    EXPECT_EQ(late->geometry(), QRect(10, 30, 80, 20));

    d.anchors.AddControlRecord(late, 1, 1, 1, 1);
    ASSERT_EQ(d.anchors.GetRecords().size(), 1u);
    EXPECT_EQ(d.anchors.GetRecords()[0].left_factor, 0);
}

TEST(AnchorTest, ButtonsMoveDownWithTheBottomEdge) {
    SAnchoredDialog d;
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), &d.dialog);
    ok->setGeometry(300, 260, 80, 24);
    QGroupBox* group = new QGroupBox(&d.dialog);
    group->setGeometry(10, 200, 200, 80);
    QCheckBox* check = new QCheckBox(group);
    check->setGeometry(10, 20, 100, 20);
    QWidget* other = d.AddChild(QRect(10, 10, 50, 50));
    d.anchors.Init(&d.dialog, /*add_buttons=*/true);
    d.dialog.resize(400, 340);
    EXPECT_EQ(ok->geometry(), QRect(300, 300, 80, 24));
    EXPECT_EQ(group->geometry(), QRect(10, 240, 200, 80));
    // The check box is anchored too, but it sits inside the group box: it
    // moves down once, with the group, not twice.
    EXPECT_EQ(check->geometry(), QRect(10, 20, 100, 20));
    EXPECT_EQ(check->mapTo(&d.dialog, QPoint(0, 0)), QPoint(20, 260));
    EXPECT_EQ(other->geometry(), QRect(10, 10, 50, 50));
}

TEST(AnchorTest, NothingHappensBeforeInitOrForDestroyedControls) {
    KDialogAnchors anchors;
    QWidget orphan;
    anchors.AddControl(&orphan, true, true);
    anchors.OnSize();
    EXPECT_TRUE(anchors.GetRecords().empty());

    SAnchoredDialog d;
    d.anchors.Init(&d.dialog, false);
    QWidget* doomed = d.AddChild(QRect(0, 0, 10, 10));
    d.anchors.AddControl(doomed, true, false);
    delete doomed;
    d.dialog.resize(420, 330);
    ASSERT_EQ(d.anchors.GetRecords().size(), 1u);
    EXPECT_EQ(d.anchors.GetRecords()[0].rect.top, 30);
}
