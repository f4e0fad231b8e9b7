#pragma once

#include <string>
#include <vector>

#include <QString>

class QTextEdit;

// The markup of the program's message texts: pairs of markers around bold
// and underlined passages. The string table and the message file write them
// as "\b" and "\v"; converted, they are the control characters 8 and 11.
namespace richtext {

inline constexpr char kBoldMarker = '\x08';
inline constexpr char kUnderlineMarker = '\x0B';
// Each list keeps this many positions; markers past it are removed only.
inline constexpr std::size_t kMaxMarkers = 100;

// Replaces every backslash-b by the bold marker, then every backslash-v by
// the underline marker.
std::string ConvertMarkup(std::string text);

// The text without markers and the positions the markers had in it.
struct MarkedText {
    QString text;
    std::vector<int> bold;
    std::vector<int> underline;
};
MarkedText ExtractMarkers(const QString& text);

// Formats each pair of positions (first with second, third with fourth, ...)
// of a list with an even count; an odd count formats nothing of its kind.
void ApplyMarkers(QTextEdit* control, const MarkedText& marked);

}  // namespace richtext
