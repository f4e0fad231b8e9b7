/*
 * Gives the cost log tests their common ground: records in stored form, logs parsed back through
 * BillLogReader, hand-made tariffs, and a fixture with a data folder and a fixed time. A test puts
 * bytes into the log with WriteLog or lets m_log write them. Both work on the same file in m_data,
 * so LogBytes and ReadRecords then show the outcome.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/OleDateTime.h"
#include "tariff/Rechnungseintrag.h"
#include "tariff/Rechnungsprotokoll.h"
#include "tariff/Tarif.h"
#include "tests/support/TestRoot.h"
#include "tests/tariff/TariffTestSupport.h"

namespace rechnungtest {

inline std::string Fixture(const std::string& name)
{
    return testsupport::ReadFile(std::filesystem::path(FIXTURES_DIR) / "costlog" / name);
}

// One record as the program stores it, from its fields in clear.
inline std::string StoredRecord(const std::string& start, const std::string& cost, const std::string& name = "Tarif",
                                const std::string& number = "0190", bool billCode = true)
{
    // The cost goes in as text, so a test can plant one that does not parse, such as "0,1". Price
    // and fee are fixed, and the cost need not agree with them.
    BillRecord record;
    record.tag = kBillRecordTag;
    record.start = start;
    record.duration = "00:01:00";
    // Without a bill code the record has eleven fields instead of twelve.
    record.hasBillCode = billCode;
    record.billCode = "0";
    record.name = name;
    record.interval = "60";
    record.price = "1.00";
    record.fee = "0.00";
    record.cost = cost;
    record.number = number;
    std::string text = FormatBillRecord(record);
    // Works in place on the finished text, so it has to come after formatting.
    ScrambleBillRecord(text);
    return text;
}

inline std::vector<BillRecord> ReadRecords(const std::string& log)
{
    std::vector<BillRecord> records;
    BillLogReader reader(log);
    BillRecord record;
    // Next also returns false at a cut-off last record, so the result then holds just the complete
    // ones before it.
    while (reader.Next(record))
        records.push_back(record);
    return records;
}

inline std::unique_ptr<CTarif> MakeTarif(const std::string& name, const std::string& number, int pulse, float fee)
{
    auto tarif = std::make_unique<CTarif>();
    tarif->SetId("id-1");
    tarif->SetName(name);
    tarif->SetPhoneNumber(number);
    tarif->SetPulse(pulse);
    tarif->SetDialInFee(fee);
    return tarif;
}

// Every test gets a machine of its own with a data folder and a pinned clock.
class CostLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Names of parameterized tests contain slashes, which would otherwise turn into
        // subfolders.
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        m_root = testsupport::FreshMachine(name);
        m_data = m_root / "data";
        std::filesystem::create_directories(m_data);
        tarifftest::PinLocal(2006, 3, 8, 12, 0, 0);
        m_log = std::make_unique<CRechnungsprotokoll>(m_data);
    }
    void TearDown() override { platform::clock::Unpin(); }

    std::filesystem::path LogFile() const { return m_data / "rechnung.log"; }
    std::string LogBytes() const { return testsupport::ReadFile(LogFile()); }
    void WriteLog(const std::string& bytes) const { testsupport::WriteFile(LogFile(), bytes); }

    std::filesystem::path m_root;
    std::filesystem::path m_data;
    std::unique_ptr<CRechnungsprotokoll> m_log;
};

}  // namespace rechnungtest
