#pragma once

class QString;
class QWidget;

// A window manager cuts a caption that is wider than its window's title
// bar ("Vorlando Neue...dung anlegen"). The program's windows are made at
// least as wide as their caption needs, with room for the title bar's icon
// and buttons. User-interface thread only.
namespace windowcaption {

// The width in pixels that a window needs to show the caption whole.
int WidthForCaption(const QString& caption);
// Widens the top-level window when its caption does not fit; a window of
// fixed width keeps a fixed width.
void FitToCaption(QWidget* window);
// From now on every top-level window of the application is fitted when it
// is shown and when its caption changes.
void InstallCaptionFit();

}  // namespace windowcaption
