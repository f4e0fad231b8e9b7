/*
 * Test doubles and builders that let the tariff engine run over a program folder and a data folder
 * made for one test. A host object owns the settings, the assignments and a fake connection, and
 * records the engine's callbacks in public members that tests compare. String helpers put together
 * a small provider list and scramble it into the form the engine reads. The fixture joins these:
 * SetUp makes the root, then the host over it, then pins the clock; a test writes its data files
 * before it hands the host to the module under test.
 */
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "tariff/DataFileScramble.h"
#include "tariff/MemoryTarifSettings.h"
#include "tariff/Tarif.h"
#include "tariff/TarifHost.h"
#include "tariff/Zuordnung.h"
#include "tests/support/TestRoot.h"
#include "tests/tariff/TariffTestSupport.h"

namespace tarifftest {

// The live connection as the dial controller will hold it: its tariff and
// running price under a lock.
class FakeConnection : public TarifConnection {
public:
    // The lock covers the pointer, not the tariff behind it. That record belongs to the module's
    // list, so a pointer fetched before a reload must not be dereferenced afterwards.
    CTarif* GetTarif() const override
    {
        std::lock_guard lock(m_lock);
        return m_tarif;
    }
    void SetTarif(CTarif* tarif) override
    {
        std::lock_guard lock(m_lock);
        m_tarif = tarif;
    }
    double GetRunningPrice() const override
    {
        std::lock_guard lock(m_lock);
        return m_runningPrice;
    }
    void SetRunningPrice(double price)
    {
        std::lock_guard lock(m_lock);
        m_runningPrice = price;
    }

private:
    // Mutable because the const getters have to lock it too.
    mutable std::mutex m_lock;
    CTarif* m_tarif = nullptr;
    double m_runningPrice = 0;
};

// The arguments of one OnCurrentTarifPriceRose call, kept in call order in FakeHost::rises.
struct PriceRise {
    double oldPrice;
    double oldDialInFee;
    std::string id;
};

// The dial controller and main window as the tariff engine sees them, over
// a program and a data folder of the test's own machine.
class FakeHost : public TarifHost {
public:
    explicit FakeHost(const std::filesystem::path& root)
    {
        settings.SetProgramFolder(root / "program");
        settings.SetDataFolder(root / "data");
        std::filesystem::create_directories(root / "program");
        std::filesystem::create_directories(root / "data");
        assignments.SetFolder(root / "program");
    }

    TarifSettings& GetSettings() override { return settings; }
    CZuordnung* GetZuordnung() override { return &assignments; }
    // Returns null while connected is false, even if the connection object still holds a tariff. A
    // test that wants a live line has to set the flag and the tariff.
    TarifConnection* GetConnection() override { return connected ? &connection : nullptr; }
    void OnCurrentTarifPriceRose(double oldPrice, double oldDialInFee, const std::string& id) override
    {
        rises.push_back({oldPrice, oldDialInFee, id});
    }
    void OnTarifsReplaced() override { ++replaced; }

    std::filesystem::path ProgramFolder() const { return settings.GetProgramFolder(); }
    std::filesystem::path DataFolder() const { return settings.GetDataFolder(); }

    MemoryTarifSettings settings;
    CZuordnung assignments;
    FakeConnection connection;
    bool connected = false;
    std::vector<PriceRise> rises;
    int replaced = 0;
};

// A tariff file of the given providers, scrambled as the server delivers it.
inline std::string ScrambledTariffFile(const std::string& providers, const std::string& date = "2026-12-01")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Providerliste date=\"" + date + "\">\n" +
                      providers + "</Providerliste>\n";
    // Scrambling works in place, so the result is as long as the XML and tests can shorten it by a
    // byte count.
    ScrambleDataFile(reinterpret_cast<unsigned char*>(xml.data()), xml.size());
    return xml;
}

// One provider element: a flat price, optional further body.
inline std::string Provider(const std::string& id, const std::string& name, const std::string& price,
                            const std::string& body = "")
{
    // The arguments go in unescaped and must already be valid XML text. The body follows the flat
    // price, so a rule in it can set "preis" again.
    return "<Provider id=\"" + id + "\"><name>" + name + "</name><validdate>31.12.2099</validdate>" +
           "<set art=\"preis\" wert=\"" + price + "\"/>" + body + "</Provider>\n";
}

inline std::vector<std::string> Ids(const std::vector<CTarif*>& list)
{
    std::vector<std::string> ids;
    for (const CTarif* t : list)
        ids.push_back(t->GetId());
    return ids;
}

// Each test on a machine of its own with a pinned clock.
class TariffMachineTest : public ::testing::Test {
protected:
    // A derived SetUp has to call this one first if it writes files, because the write helpers go
    // through host.
    void SetUp() override
    {
        root = testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        host = std::make_unique<FakeHost>(root);
        PinLocal(2026, 12, 9, 12, 0, 0);  // a Wednesday
    }
    void TearDown() override { platform::clock::Unpin(); }

    void WriteTariffFile(const std::string& providers, const std::filesystem::path& folder = {})
    {
        testsupport::WriteFile((folder.empty() ? host->ProgramFolder() : folder) / "tarif.dat",
                               ScrambledTariffFile(providers));
    }
    // Takes dates separated by commas: "20261210,20261225" gives two elements, an empty string
    // gives none. Unlike the tariff file, this one is written unscrambled.
    void WriteHolidays(const std::string& dates)
    {
        std::string xml = "<feiertage>";
        std::size_t start = 0;
        while (start < dates.size()) {
            std::size_t end = dates.find(',', start);
            // The last date has no comma after it; end becomes the size, start passes it and the
            // loop ends.
            if (end == std::string::npos)
                end = dates.size();
            xml += "<feiertag datum=\"" + dates.substr(start, end - start) + "\"/>";
            start = end + 1;
        }
        xml += "</feiertage>";
        testsupport::WriteFile(host->ProgramFolder() / "Feiertags.dat", xml);
    }
    static std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const auto& box : platform::ReadMessageBoxLog())
            texts.push_back(box.text);
        return texts;
    }

    std::filesystem::path root;
    // Members of a derived fixture are destroyed before this one, so a module declared there does
    // not outlive its host.
    std::unique_ptr<FakeHost> host;
};

}  // namespace tarifftest
