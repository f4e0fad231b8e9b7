#pragma once

class QWidget;

// Windows finds a dialog's controls by number; our Qt windows carry that
// number as a dynamic int property of each child widget.
inline constexpr char kControlIdProperty[] = "controlId";

void SetControlId(QWidget* control, int controlId);
// The child of the window with that control id, or null.
QWidget* FindControl(QWidget* window, int controlId);
