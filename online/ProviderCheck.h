#pragma once

#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OleDateTime.h"

class CTarif;

// One measured provider speed, as "providercheck.usr" keeps it.
class CProviderCheckData {
public:
    std::string m_providerId;
    // Kilobytes per second, three decimals and a decimal comma ("9,766").
    std::string m_speed;
    COleDateTime m_date;

    // The speed as a number (comma read as the decimal point).
    double SpeedValue() const;
};

// The measurements in the per-user data folder, in the class library's
// archive of an object array, and what the result window makes of them.
namespace providercheck {

inline constexpr char kFileName[] = "providercheck.usr";
// A file that cannot be read is kept here before a new one is written.
inline constexpr char kDamagedFileName[] = "providercheck.usr.bad";
// 150000 bit/s: the fastest a dial-up line can be; the speed is capped there.
inline constexpr double kMaxBitsPerSecond = 150000.0;
inline constexpr double kMaxKilobytesPerSecond = kMaxBitsPerSecond / 8192.0;

std::string Serialize(const std::vector<CProviderCheckData>& records);
bool Parse(std::string_view bytes, std::vector<CProviderCheckData>& records, std::string& error);

// The records of the folder's file; none for a missing or empty file. A file
// that cannot be read is renamed to kDamagedFileName.
std::vector<CProviderCheckData> Load(const std::filesystem::path& folder);
bool Save(const std::filesystem::path& folder, const std::vector<CProviderCheckData>& records);

// The speed text of a download, or none when no time was measured.
std::optional<std::string> SpeedText(uint64_t bytes, double milliseconds);

// Gives the provider its new speed and date (or appends it) and sorts the
// list fastest first.
void Record(std::vector<CProviderCheckData>& records, const std::string& id, const std::string& speed,
            const COleDateTime& now);

// One row of the result list.
struct Row {
    std::string providerId;
    std::string marker;
    std::string rankAndName;
    std::string speed;
    std::string date;
};
// The rows of the providers the tariff module knows, ranked; ties share a
// rank. highlight: the provider to show (the first row's when empty).
// findTarif: the tariff of an id, or null for one the tariff file has lost.
using TarifLookup = std::function<const CTarif*(const std::string& id)>;
std::vector<Row> ListRows(const std::vector<CProviderCheckData>& records, const TarifLookup& findTarif,
                          std::string& highlight);
inline constexpr char kNoInformation[] = "es liegen noch keine Informationen vor";

}  // namespace providercheck
