#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/SettingsTypes.h"
#include "rasapi/RasApi.h"

// What the dialer protection does to the main window, which implements it.
// Tests put a headless host in its place.
class DialerProtectionHost {
public:
    virtual ~DialerProtectionHost() = default;

    // Runs the job on the window's thread soon. Called from any thread.
    virtual void PostToWindow(std::function<void()> job) = 0;

    // kind 0: a connection dials a suspicious number (handle is its line);
    // kind 1: a new phone-book entry.
    virtual void ShowDialerWarning(int kind, const std::string& entryName, const std::string& number, bool hungUp,
                                   HRASCONN handle) = 0;
    virtual void ShowAutostartWarning(const std::vector<CAutostartValues>& entries) = 0;
    // The offer balloon for a user online through another connection.
    virtual void ShowBalloonHelp() = 0;
    // A box without owner: a foreign line would not hang up.
    virtual void ShowHangUpFailed(const std::string& text) = 0;

    // The dial controller's own line (0 without one), the entry it
    // watches, and the numbers the program writes into its entries.
    virtual HRASCONN OwnConnection() { return 0; }
    virtual std::string WatchedEntryName() { return {}; }
    virtual std::vector<std::string> OwnNumbers() { return {}; }
};
