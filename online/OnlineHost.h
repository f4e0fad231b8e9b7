#pragma once

#include <cstdint>
#include <string>

class CSettings;
class CTarifModul;
class CTarifUpdate;
class CZuordnung;

// The online services' view of the dial controller and the main window: the
// settings, the line, the tariff engine and the one window they open (the
// tariff download dialog). The dial controller implements it; tests give
// their own.
class OnlineHost {
public:
    virtual ~OnlineHost() = default;
    virtual CSettings* GetSettings() = 0;
    // 1 when the whole connection (-1) or the ISDN channel is connected.
    virtual int GetConnectionState(int channel) = 0;
    // May be null (no tariff engine yet).
    virtual CTarifModul* GetTarifModul() = 0;
    virtual CZuordnung* GetZuordnung() = 0;
    // Runs the tariff download dialog for the update modally: 1 installed,
    // 2 not, 100 + code after a transfer error.
    virtual int RunDownloadDialog(CTarifUpdate& update) = 0;

    // The provider speed test's side of the main window. A download that
    // went well tells its size and how long it took.
    struct SpeedMeasurement {
        bool valid = false;
        uint64_t bytes = 0;
        double milliseconds = 0;
    };
    // The download dialog in test mode; the same codes as RunDownloadDialog.
    virtual int RunProviderTestDialog(CTarifUpdate& update, SpeedMeasurement& measurement)
    {
        measurement = {};
        return RunDownloadDialog(update);
    }
    // Replaces the result window by one that shows the measured provider.
    virtual void ShowProviderTestResult(const std::string& /*providerId*/) {}
    virtual void SetMainWindowText(const std::string& /*text*/) {}
};
