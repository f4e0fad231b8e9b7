#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/ActiveProvider.h"
#include "connection/DialControllerDialogs.h"
#include "connection/RasEntryOperations.h"
#include "foundation/Settings.h"
#include "foundation/VorlandoMessageHandler.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"

namespace conntest {

// Writes the entries straight through the dialing class, without the
// dialing library's entry class and its retry on another device, so the
// controller's own handling of a refused entry shows (the real class is
// tested through RasEntryAdapterTest).
class DirectRasEntry : public RasEntryOperations {
public:
    bool DoesEntryExist(CUT_RAS& ras, const std::string& name) override;
    int AddEntry(const std::string& name, CUT_RAS& ras, const std::string& number, const std::string& deviceType,
                 const std::string& deviceName, const std::string& folder, const std::string& userName,
                 const std::string& password, bool savePassword) override;
    int EditEntry(const std::string& name, CUT_RAS& ras, const std::string& number, const std::string& deviceType,
                  const std::string& deviceName, const std::string& folder, const std::string& userName,
                  const std::string& password, bool keepDevice, bool savePassword, bool clearCustomDial) override;
    int GetSimpleDialEntryProperties(const std::string& name, CUT_RAS& ras, std::string& userName,
                                     std::string& password, bool& saved) override;
    int UpdateDialEntryProperties(const std::string& name, CUT_RAS& ras, const std::string& userName,
                                  const std::string& password, bool savePassword) override;
    int SetDefaultConnection(const std::string& name) override
    {
        defaultConnection = name;
        return 0;
    }

    std::string defaultConnection;
    std::vector<std::string> edits;  // "ENTRY;NUMBER;clear|keep" per EditEntry
    std::function<void()> onEdit;
};

// Scripted dialogs: each answers what the test set and records what it was shown.
class ScriptedDialogs : public DialControllerDialogs {
public:
    int RunSetupWizard(CActiveProvider&) override
    {
        if (onWizard)
            onWizard();
        return wizardResult;
    }
    int ShowFreeMinutes(CActiveProvider&, const std::string& id, const std::string&) override
    {
        freeMinutesShown.push_back(id);
        if (onFreeMinutes)
            onFreeMinutes();
        return freeMinutesResult;
    }
    int ShowNewConnection(CActiveProvider&, CTarif&, bool loginLocked, NewConnectionValues& values) override
    {
        proposedEntryName = values.entryName;
        lockedLogin = loginLocked;
        if (newConnectionResult == platform::IDOK)
            values = newConnection;
        return newConnectionResult;
    }
    int ShowLoginData(CActiveProvider&, const std::string&, bool, bool, LoginDataValues& values) override
    {
        ++loginShown;
        if (loginResult == platform::IDOK)
            values = login;
        return loginResult;
    }

    int wizardResult = 0;
    std::function<void()> onWizard;
    int freeMinutesResult = platform::IDCANCEL;
    std::function<void()> onFreeMinutes;
    std::vector<std::string> freeMinutesShown;
    int newConnectionResult = platform::IDCANCEL;
    NewConnectionValues newConnection;
    std::string proposedEntryName;
    bool lockedLogin = false;
    int loginResult = platform::IDCANCEL;
    LoginDataValues login;
    int loginShown = 0;
};

// The main window as far as the controller talks to it: it shows the dial
// progress, bills on its pulse and display timers and notes what it got.
class TestMainWindow : public platform::MessageTarget {
public:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    CActiveProvider* provider = nullptr;
    std::vector<std::string> statusTexts;
    std::vector<std::string> infoTexts;
    std::vector<platform::UINT> messages;
    int pulses = 0;
    bool closed = false;
    // Called for messages the window has no use for itself.
    std::function<void(platform::UINT msg, platform::WPARAM wParam)> onMessage;
};

// A fresh machine per test: its own program folder (the build's files linked
// in, so Gavro.dat and free.log stay the test's), a RAS manager fifty times
// faster than real time, a modem, and a controller on a test main window.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void writeNetwork(const std::string& text);
    void writeFaults(const std::string& text);
    void addEntry(const std::string& name, const std::string& number, const std::string& type = "modem",
                  const std::string& device = "Standardmodem");
    std::string entryNumber(const std::string& name);
    int dialedCount();
    // Runs a tool of the program folder to its end; its output.
    std::string runTool(const std::vector<std::string>& args);
    // On a pinned clock: lets exactly this much program time pass, with the
    // window's display second after each second, however slow the machine is.
    void onlineFor(uint32_t ms);
    // The boxes shown so far.
    std::vector<platform::LoggedMessageBox> boxes();
    void makeProvider();
    // Hands the tariffs made so far to a tariff engine bound to the controller.
    void useModule();
    CTarif& makeTarif(const std::string& id, const std::string& number, int pulse = 60, float price = 6,
                      float fee = 10);

    std::filesystem::path programFolder;
    std::unique_ptr<CSettings> settings;
    CVorlandoMessageHandler handler;
    TestMainWindow window;
    DirectRasEntry rasEntry;
    ScriptedDialogs dialogs;
    CTarifModul modul;
    std::unique_ptr<CActiveProvider> provider;
    std::vector<std::unique_ptr<CTarif>> tarifs;
};

}  // namespace conntest
