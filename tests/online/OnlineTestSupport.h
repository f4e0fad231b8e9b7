#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Settings.h"
#include "online/OnlineHost.h"
#include "online/ProgressControl.h"
#include "platform/Clock.h"
#include "tariff/DataFileScramble.h"
#include "tariff/SettingsTarifSettings.h"
#include "tariff/TarifModul.h"
#include "tariff/Zuordnung.h"
#include "tests/foundation/SettingsTestFixture.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/TestRoot.h"
#include "tests/tariff/TarifModulSupport.h"

namespace onlinetest {

// The tariff engine's host over the program's own settings.
class TarifHostOverSettings : public TarifHost {
public:
    explicit TarifHostOverSettings(CSettings& settings) : m_tarifSettings(settings, false)
    {
        assignments.SetFolder(settings.GetProgramFolder());
    }
    TarifSettings& GetSettings() override { return m_tarifSettings; }
    CZuordnung* GetZuordnung() override { return &assignments; }
    TarifConnection* GetConnection() override { return connection.GetTarif() ? &connection : nullptr; }
    void OnCurrentTarifPriceRose(double, double, const std::string&) override {}
    void OnTarifsReplaced() override { ++replaced; }

    CZuordnung assignments;
    tarifftest::FakeConnection connection;
    int replaced = 0;

private:
    SettingsTarifSettings m_tarifSettings;
};

// The dial controller as the online services see it: a line the test
// switches, the real settings, a real tariff engine, a scripted window.
class FakeOnlineHost : public OnlineHost {
public:
    FakeOnlineHost() : tarifHost(settings) {}

    CSettings* GetSettings() override { return &settings; }
    int GetConnectionState(int channel) override
    {
        EXPECT_EQ(channel, -1);
        ++stateQueries;
        if (!lineStates.empty()) {
            int state = lineStates.front();
            if (lineStates.size() > 1)
                lineStates.erase(lineStates.begin());
            return state;
        }
        return 1;
    }
    CTarifModul* GetTarifModul() override { return modul.get(); }
    CZuordnung* GetZuordnung() override { return &tarifHost.assignments; }
    int RunDownloadDialog(CTarifUpdate& update) override { return dialog ? dialog(update) : 2; }

    void StartTariffEngine()
    {
        const std::filesystem::path holidays = std::filesystem::path(settings.GetProgramFolder()) / "Feiertags.dat";
        if (!std::filesystem::exists(holidays))
            testsupport::WriteFile(holidays, "<feiertage></feiertage>");
        modul = std::make_unique<CTarifModul>();
        modul->Init(&tarifHost);
    }

    CSettings settings;
    TarifHostOverSettings tarifHost;
    std::unique_ptr<CTarifModul> modul;
    // What the line answers, one query after another; the last one stays.
    std::vector<int> lineStates;
    int stateQueries = 0;
    std::function<int(CTarifUpdate&)> dialog;
};

class RecordingBar : public ProgressControl {
public:
    void SetRange(int lower, int upper) override { ranges.emplace_back(lower, upper); }
    void SetPos(int pos) override { positions.push_back(pos); }

    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
};

inline std::string Scrambled(std::string plain)
{
    ScrambleDataFile(reinterpret_cast<unsigned char*>(plain.data()), plain.size());
    return plain;
}

// A tariff file of the providers, padded with a comment to exactly size
// bytes (at least the size of the plain file).
inline std::string TariffFileOfSize(const std::string& providers, size_t size)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Providerliste date=\"2026-12-01\">\n";
    const std::string tail = "</Providerliste>\n";
    std::string xml = head + providers + tail;
    const size_t frame = std::string("<!--").size() + std::string("-->\n").size();
    if (size > xml.size() + frame)
        xml = head + providers + "<!--" + std::string(size - xml.size() - frame, 'x') + "-->\n" + tail;
    return Scrambled(xml);
}

// A machine with the shipped secrets, a program folder, a configuration
// whose message-file URL points at the loopback web server, and that
// server with its CA trusted.
class OnlineMachineTest : public settingstest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        peer = std::make_unique<testsupport::NginxPeer>(m_root / "web");
        // The report query goes after a "/" ("msg-3.2.xml/?partnerid=..."),
        // which the maker's server answers with the file.
        peer->AddServerConfig("    rewrite ^(.+[^/])/$ $1 last;");
        ASSERT_TRUE(peer->Start()) << peer->LastError();
        peer->TrustCaInPlatform();
        WriteConfig("[RAS]\nEntryName=Test Entry\n[Version]\npartnerID=4711\n[URLS]\nmsgURL=" + peer->Url("/msg") + "\n");
        host = std::make_unique<FakeOnlineHost>();
        std::filesystem::create_directories(host->settings.GetDataFolder());
    }
    void TearDown() override
    {
        platform::clock::SetTimeScaleForTest(1.0);
        platform::clock::Unpin();
    }

    std::filesystem::path DataFile(const std::string& name) const
    {
        return std::filesystem::path(host->settings.GetDataFolder()) / name;
    }
    void Serve(const std::string& path, const std::string& bytes) { testsupport::WriteFile(peer->Www() / path, bytes); }
    // Requests for the path the server saw, with their query.
    std::vector<std::string> Requested(const std::string& path) const
    {
        std::vector<std::string> lines;
        const std::string log = peer->AccessLog();
        size_t pos = 0;
        while ((pos = log.find("GET " + path, pos)) != std::string::npos) {
            size_t end = log.find(' ', pos + 4);
            lines.push_back(log.substr(pos + 4, end - pos - 4));
            pos = end;
        }
        return lines;
    }

    std::unique_ptr<testsupport::NginxPeer> peer;
    std::unique_ptr<FakeOnlineHost> host;
};

}  // namespace onlinetest
