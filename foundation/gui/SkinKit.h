#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SkinFile.h"

class QWidget;

// The skin kit the dialer draws its windows with: our own small layer over
// Qt, with the operations the program calls. A loaded skin brings a style
// sheet for all the program's windows (put only on the widgets its rules
// are for where it can be, see SkinStyle) and named objects, pictures with
// a rectangle. Without a skin (no file, or a file it cannot read) the program
// looks like any other Qt program. Used by the user-interface thread.
namespace skinkit {

// 0 for an object the skin does not have.
using ObjectHandle = std::uintptr_t;

// The instance handle, the reserved value and the data mean nothing here.
// 1 on success.
int Initialize(void* instance, const std::string& applicationName, int reserved, const void* data);
// Forgets the skin and takes its style sheet off the program's windows.
void Exit();
// Replaces the loaded skin by the file's; 1 on success, 0 (the skin as it
// was) when the kit is not initialised or the file cannot be read.
int LoadSkinFile(const std::string& path);

// Puts the object's picture into the window: a label shows it, any other
// window has it painted at its top left. 1 on success, 0 when the skin has
// no such object or it has no picture.
int DrawObject(QWidget* window, const std::string& objectName, const std::string& applicationName);
// Starts decoding the object's picture on a thread of its own, for a window
// that is to show it soon: its DrawObject takes the picture from there
// instead of decoding it then. 1 when a decode started.
int PrepareObject(const std::string& objectName);
// The same for several objects, decoded one after the other on one thread;
// the number of decodes started.
int PrepareObjects(const std::vector<std::string>& objectNames);

ObjectHandle OpenObject(const std::string& objectName);
// Non-zero with the object's rectangle; `value` (may be null) is always 0.
int GetObjectRect(ObjectHandle object, SkinRect* rect, int* value);
void CloseObject(ObjectHandle object);

}  // namespace skinkit
