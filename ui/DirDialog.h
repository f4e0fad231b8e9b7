#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

// The folder picker of the cost-log dialog. Set the start folder and the
// title, call Browse; the chosen folder is then in m_path.
class CDirDialog {
public:
    virtual ~CDirDialog() = default;

    // The chosen folder: the result.
    std::string m_path;
    // When set, the picker starts there; a folder that does not exist shows
    // no picker at all.
    std::string m_startFolder;
    // "Open" when empty.
    std::string m_title;
    int m_imageIndex = 0;

    // True when a folder was chosen and its path could be read.
    bool Browse(QWidget* owner);

    // Tests answer the picker: given owner, title and start folder, the
    // folder chosen or none for Cancel. An empty function shows the real one.
    using Picker = std::function<std::optional<std::string>(QWidget* owner, const std::string& title,
                                                            const std::string& startFolder)>;
    static void SetPickerForTest(Picker picker);
};
