#pragma once

#include <string>
#include <vector>

class CAutostartValues;

class QWidget;

// What the options sheet, its pages and their dialogs need of the main
// window beyond the dial controller: its connect and hang-up commands, the
// dialer protection's windows and lists, and the refresh of its list.
class OptionsSheetHost {
public:
    virtual ~OptionsSheetHost() = default;
    virtual void OnVerbinden() = 0;
    virtual void OnTrennen() = 0;
    virtual void OpenDialerProtectionSettings(QWidget* parent) = 0;
    // An entry the user made or changed himself: the entry watch does not
    // warn about it.
    virtual void AddKnownRasEntry(const std::string& name, const std::string& number) = 0;
    virtual void RequestListRefresh(bool recalculate) = 0;
    // The autostart entries the watch knows; the program's own shortcut,
    // made from the sheet, joins them so that it is not reported as new.
    virtual std::vector<CAutostartValues>* KnownAutostarts() { return nullptr; }
    // Replaces the provider test's ranking window by a new one.
    virtual void OpenProviderTestWindow() {}
};
