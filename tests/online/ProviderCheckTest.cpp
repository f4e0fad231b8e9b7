/*
 * Checks how provider speed measurements are stored, calculated and ranked. A hand-built byte
 * string serves as the reference file: it is parsed, written back, and damaged in several ways to
 * exercise loading from disk. The speed tests turn byte counts and durations into text with a
 * decimal comma. The ranking tests feed such texts through Record into a shared list, then let
 * ListRows join that list with tariffs looked up by id.
 */
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/ProviderCheck.h"
#include "tariff/Tarif.h"
#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;

namespace {

std::string Hex(const std::string& hex)
{
    std::string bytes;
    // Two digits make one byte, so "0200" gives 02 00; zero bytes stay in the string, and an odd
    // last digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Two records as the class library wrote them: the count, the class
// "CProviderCheckData" with schema 2 in front of the first object and a
// reference to it in front of the second; id, speed, then the date's status
// and value (46000.5; the second date is null).
const std::string kFixture = Hex(
    "0200"
    "ffff" "0200" "1200" "4350726f7669646572436865636b44617461"
    "02" "5431" "05" "392c373636" "00000000" "000000001076e640"
    "0180"
    "02" "5432" "06" "31382c333131" "02000000" "0000000000000000");

TEST(ProviderCheckFile, HandMadeArchiveReadsAndWritesBackIdentically)
{
    std::vector<CProviderCheckData> records;
    std::string error;
    ASSERT_TRUE(providercheck::Parse(kFixture, records, error)) << error;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].m_providerId, "T1");
    EXPECT_EQ(records[0].m_speed, "9,766");
    EXPECT_DOUBLE_EQ(records[0].m_date.m_dt, 46000.5);
    EXPECT_EQ(records[1].m_date.GetStatus(), COleDateTime::null);
    // Byte equality also covers the class tag and the back reference, which the field checks above
    // cannot see.
    EXPECT_EQ(providercheck::Serialize(records), kFixture);
}

TEST(ProviderCheckFile, UnreadableFileIsKeptAsideAndTheListStartsEmpty)
{
    const fs::path folder = testsupport::FreshMachine("ProviderCheckBad") / "data";
    // Three kinds of damage: the last date cut short by 3 bytes, one byte too many, and a count of
    // 1 followed by zeros where the class tag belongs. The explicit length 4 keeps the zero bytes.
    for (const std::string& bad : {kFixture.substr(0, kFixture.size() - 3), kFixture + "x", std::string("\x01\x00\x00\x00", 4)}) {
        testsupport::WriteFile(folder / providercheck::kFileName, bad);
        EXPECT_TRUE(providercheck::Load(folder).empty());
        // The folder is reused, so from the second pass on the new damaged file must replace the
        // one set aside before.
        EXPECT_EQ(testsupport::ReadFile(folder / providercheck::kDamagedFileName), bad);
        EXPECT_FALSE(fs::exists(folder / providercheck::kFileName));
    }
    testsupport::WriteFile(folder / providercheck::kFileName, kFixture);
    EXPECT_EQ(providercheck::Load(folder).size(), 2u);
}

TEST(ProviderSpeed, BytesPerMillisecondBecomeCappedKilobytesPerSecond)
{
    EXPECT_EQ(providercheck::SpeedText(1000000, 10000), "18,311");  // above the cap
    // 100000 bytes in 10000 ms are 10 bytes per ms, and 10 * 1000 / 1024 = 9.766 after rounding.
    EXPECT_EQ(providercheck::SpeedText(100000, 10000), "9,766");
    EXPECT_EQ(providercheck::SpeedText(0, 10000), "0,000");
    // Without a positive duration there is no result at all, unlike zero bytes, which count as a
    // measured speed of 0.
    EXPECT_EQ(providercheck::SpeedText(100000, 0), std::nullopt);
    EXPECT_EQ(providercheck::SpeedText(100000, -5), std::nullopt);
}

class ProviderRanking : public testing::Test {
protected:
    CTarif& Add(const std::string& id, const std::string& name)
    {
        // Adding an id again destroys its earlier tariff, so references returned for it dangle.
        auto& tarif = tarifs[id];
        tarif = std::make_unique<CTarif>();
        tarif->SetId(id);
        tarif->SetName(name);
        return *tarif;
    }
    std::vector<providercheck::Row> Rows(std::string& highlight)
    {
        return providercheck::ListRows(records, [this](const std::string& id) -> const CTarif* {
            auto it = tarifs.find(id);
            // An id without a tariff yields null, which is how "GONE" drops out of the rows.
            return it == tarifs.end() ? nullptr : it->second.get();
        }, highlight);
    }
    std::map<std::string, std::unique_ptr<CTarif>> tarifs;
    std::vector<CProviderCheckData> records;
};

TEST_F(ProviderRanking, FastestFirstTiesShareARankAndUnknownOnesAreHidden)
{
    Add("A", "Alpha").SetHasFreeMinutes(true);
    Add("B", "Beta").SetRegistrationRequired(true);
    CTarif& c = Add("C", "Gamma");
    c.SetRegistrationRequired(true);
    c.SetRegistered(true);
    Add("D", "Delta");
    COleDateTime now(2026, 12, 9, 14, 30, 0);
    providercheck::Record(records, "A", "5,000", now);
    providercheck::Record(records, "B", "9,766", now);
    providercheck::Record(records, "C", "9,766", now);
    providercheck::Record(records, "GONE", "7,000", now);
    providercheck::Record(records, "D", "18,311", now);  // the capped value reads as an error
    providercheck::Record(records, "A", "2,000", now);  // measured again: replaced
    ASSERT_EQ(records.size(), 5u);
    // The order is numeric: compared as text, "18,311" would sort behind "9,766".
    EXPECT_EQ(records.front().m_providerId, "D");

    std::string highlight;
    const auto rows = Rows(highlight);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(highlight, "D");
    EXPECT_EQ(rows[0].rankAndName, " 1. Delta");
    EXPECT_EQ(rows[0].speed, "Fehler");
    EXPECT_EQ(rows[0].date, "09.12.2026 14:30");
    // Beta and Gamma tie (the exchanges decide their order) and share rank 2.
    std::map<std::string, std::string> tied = {{rows[1].rankAndName, rows[1].marker}, {rows[2].rankAndName, rows[2].marker}};
    // A map makes the check independent of which tied row comes first.
    EXPECT_EQ(tied, (std::map<std::string, std::string>{{" 2. Beta", "_A"}, {" 2. Gamma", "_R"}}));
    // "GONE" stays in the file but takes no row; Alpha is fifth in the list.
    EXPECT_EQ(rows[3].rankAndName, " 4. Alpha");
    // The first marker position shows free minutes, the second registration: "A" when required,
    // "R" once registered.
    EXPECT_EQ(rows[3].marker, "F_");
    EXPECT_EQ(rows[3].speed, "2,000");
}

TEST_F(ProviderRanking, NoMeasurementsGiveTheNoticeRow)
{
    std::string highlight;
    const auto rows = Rows(highlight);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rankAndName, providercheck::kNoInformation);
}

}  // namespace
