#pragma once

#include <string>

// The help file of the program folder at a context id. Its topics are HTML
// pages in the folder named after the file: "VorlandoHilfe.chm" at context
// 3000 opens "VorlandoHilfe/3000.html". False when nothing could be opened.
inline constexpr char kHelpFileName[] = "VorlandoHilfe.chm";

bool ShowHelpContext(const std::string& programFolder, int contextId);

// The help file's table of contents.
bool ShowHelpContents(const std::string& programFolder);
