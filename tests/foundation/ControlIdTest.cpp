#include "foundation/gui/ControlId.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGroupBox>
#include <QLabel>

// A control found once is remembered; what happens to it afterwards must
// still give the answer a fresh look would.
TEST(FindControl, FollowsControlsThatGoMoveOrChangeTheirId)
{
    QDialog window;
    auto* group = new QGroupBox(&window);
    auto* first = new QLabel(group);
    SetControlId(first, 1051);
    auto* other = new QLabel(&window);
    SetControlId(other, 1052);
    QDialog* child = new QDialog(&window);
    auto* childsOwn = new QLabel(child);
    SetControlId(childsOwn, 1053);

    EXPECT_EQ(FindControl(&window, 1051), first);
    EXPECT_EQ(FindControl(group, 1051), first);
    EXPECT_EQ(FindControl(&window, 1053), nullptr) << "a child dialog's control is not the window's";
    EXPECT_EQ(FindControl(child, 1053), childsOwn);

    // Moved into the child dialog: no longer the window's.
    first->setParent(child);
    EXPECT_EQ(FindControl(&window, 1051), nullptr);
    EXPECT_EQ(FindControl(child, 1051), first);

    // Given another id, and its old id given to another control.
    EXPECT_EQ(FindControl(&window, 1052), other);
    SetControlId(other, 1060);
    EXPECT_EQ(FindControl(&window, 1052), nullptr);
    auto* successor = new QLabel(&window);
    SetControlId(successor, 1052);
    EXPECT_EQ(FindControl(&window, 1052), successor);
    EXPECT_EQ(FindControl(&window, 1060), other);

    // Gone: the next control with the id is found, or none.
    auto* second = new QLabel(&window);
    SetControlId(second, 1060);
    EXPECT_EQ(FindControl(&window, 1060), other);
    delete other;
    EXPECT_EQ(FindControl(&window, 1060), second);
    delete second;
    EXPECT_EQ(FindControl(&window, 1060), nullptr);
    EXPECT_EQ(FindControl(nullptr, 1060), nullptr);
}
