#pragma once

#include <filesystem>
#include <map>
#include <string>

class QWidget;

// What dialog localisation needs of a window: its title and its controls,
// found by their numeric control id. A control id the window does not have
// is ignored.
class DialogControls {
public:
    virtual ~DialogControls() = default;
    virtual void SetTitle(const std::string& text) = 0;
    virtual void SetControlText(int controlId, const std::string& text) = 0;
    virtual void AddComboString(int controlId, const std::string& text) = 0;
    virtual void AddListString(int controlId, const std::string& text) = 0;
};

// Every user-visible text by numeric id: an override from the language file
// beside the program ("strings.ge", Windows-1252), else the built-in table.
// Cheap; made locally wherever a text is needed.
class KelpoStrings {
public:
    KelpoStrings();

    // A path in the program folder: folder + name for a name starting with a
    // separator, the folder alone for an empty name, else folder/name.
    std::string MakeFilePath(const std::string& name) const;

    // The key's text of the current language's file, escapes applied; empty
    // when the language has no file or the key is missing.
    std::string GetStringByKey(const std::string& key) const;
    // The override, else the built-in text, else empty.
    std::string GetString(int id) const;

    // Fills title, control texts, combo and list boxes of the window from
    // its section of "kelpo.dat".
    void LocalizeDialog(DialogControls& window, const std::string& section) const;
    // The same for a Qt window whose children carry their control id
    // (foundation_gui, see gui/ControlId.h).
    void LocalizeDialog(QWidget* window, const std::string& section) const;

private:
    std::string m_language = "german";
    std::filesystem::path m_folder;
    std::map<std::string, std::string> m_languageFiles;
};

// The text of the built-in table, empty when it has none.
std::string BuiltinString(int id);
// Every id of the built-in table with how often it is defined.
std::map<int, int> BuiltinStringIdCounts();
