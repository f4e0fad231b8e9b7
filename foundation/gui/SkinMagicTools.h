#pragma once

#include <string>

class QWidget;

class SkinMagicTools {
public:
    // Horizontal modes; anything else centres.
    static constexpr int kAlignRight = 1;
    static constexpr int kAlignLeft = 2;
    // Vertical modes; anything else centres.
    static constexpr int kAlignTop = 3;
    static constexpr int kAlignBottom = 4;

    // Gives the dialog's control the size of the skin object and places it
    // on the control's old rectangle as the modes say. False without dialog
    // or control; true, and nothing moves, when the skin lacks the object.
    static bool AlignControlToSkin(QWidget* dialog, int controlId, const std::string& objectName, int horizontal,
                                   int vertical);
};
