#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <string>
#include <string_view>

#include "foundation/gui/ControlId.h"
#include "platform/OleDateTime.h"

#include <functional>

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QWidget;

// The class library's data exchange between a dialog's edits (found by
// control id) and its values. A field that cannot be read shows the class
// library's message, gets the focus with its whole text selected, and the
// read answers false: the dialog then stays open.

// The edit's text as the class library reads an int: blanks around an
// optional sign and decimal digits, nothing else, within the int range.
bool ParseDialogInt(std::string_view text, int& value);

void WriteIntField(QWidget* dialog, int controlId, int value);
void WriteTextField(QWidget* dialog, int controlId, const std::string& text);
bool ReadIntField(QWidget* dialog, int controlId, int& value);
bool ReadIntFieldInRange(QWidget* dialog, int controlId, int& value, int minimum, int maximum);
// maxChars 0: no limit. Counts characters, not bytes.
bool ReadTextField(QWidget* dialog, int controlId, std::string& value, int maxChars = 0);
// Dates show their date part as "dd.mm.yyyy", whatever the locale.
void WriteDateField(QWidget* dialog, int controlId, const COleDateTime& date);
bool ReadDateField(QWidget* dialog, int controlId, COleDateTime& date);

// A dial-string edit keeps only what a modem dials besides digits and the
// letters that name the line (i, m): the dialing library refuses any other
// prefix, and the user met that only at the connect, as a warning about a
// premium-rate number. Other characters drop out as they are typed, so that
// a stored text with them can still be edited down. It takes no more
// characters than the library does either.
void KeepDialableCharacters(QLineEdit* edit);

// The check box's state as the class library's BOOL.
void WriteCheckField(QWidget* dialog, int controlId, bool checked);
bool ReadCheckField(QWidget* dialog, int controlId);

// An exclamation box with the text under the caption, owned by the dialog;
// then the focus goes to the control and its whole text is selected.
void RefuseField(QWidget* dialog, int controlId, const std::string& text, const std::string& caption);

// The control, given its control id: for building dialogs in one line.
template <typename Control>
Control* WithControlId(Control* control, int controlId)
{
    SetControlId(control, controlId);
    return control;
}

// The button row of the small dialogs: OK (default, accepts), "Abbrechen"
// (rejects) and the help button, right-aligned, with their control ids.
QHBoxLayout* OkCancelHelpRow(QDialog* dialog, const char* helpText, int helpControlId,
                             const std::function<void()>& onHelp);

// Gives a dialog its first size, but no larger than the screen's free area:
// on a small screen a wider dialog ran off its edge with its buttons, while
// its layout would have fitted. Once shown and framed, the dialog keeps its
// whole frame on the screen (KeepFrameOnScreen).
void ResizeWithinScreen(QWidget* dialog, QSize size);

// Where a window's frame goes so that it lies on the screen's free area, as
// near as may be to where it is. A frame wider than the area keeps its left
// edge on it; a taller one its bottom edge, where the window's buttons are:
// without them the window cannot be used, without its title bar it can.
QPoint FramePlaceOnScreen(const QRect& frame, const QRect& area);

// Shrinks a window by what its frame needs beyond the screen's free area
// (no further than its layout allows) and moves the frame onto the area.
void KeepFrameOnScreen(QWidget* window);

// KeepFrameOnScreen at every show of the window and again once the window
// manager has framed it; beforeFit runs first each time (a window that
// sets its limits by the frame's room).
void KeepFrameOnScreenWhenShown(QWidget* window, std::function<void()> beforeFit = {});

// What the window manager's frame adds to a window: as it framed the
// window, or, before it has, its parent's window; empty when neither is
// framed yet.
QSize FrameExtent(const QWidget* window);

// Sizes a dialog whose layout holds word-wrapped texts: at least the given
// width, and as tall as the texts need at that width. A top-level window
// otherwise takes the height its texts would need on one line and cuts
// them off.
void FitToWrappedTexts(QDialog* dialog, int width);
