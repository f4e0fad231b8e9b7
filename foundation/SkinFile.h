#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The skin file "kelpo.smf": UTF-8 text in sections.
//
//   # a comment (outside the style section)
//   [Style]
//   QDialog { background: #dde6ee; }      <- a Qt style sheet, taken verbatim
//   [Object Logo]
//   Image=skin/logo.xpm                   <- relative to the skin file's folder
//   Rect=0,0,120,40                       <- optional: left,top,right,bottom
//
// The style sheet runs up to the next line that is a section header, so
// "#id" selectors at the start of a line stay part of it. An object without
// Rect has the rectangle of its image.
struct SkinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct SkinObject {
    std::filesystem::path image;
    std::optional<SkinRect> rect;
};

struct SkinFile {
    std::string styleSheet;
    std::map<std::string, SkinObject> objects;
};

// Lines it cannot read are traced and skipped.
SkinFile ParseSkinFile(std::string_view text, const std::filesystem::path& folder);
// None when the file cannot be read.
std::optional<SkinFile> ReadSkinFile(const std::filesystem::path& file);
