// Prints each provider of a tariff file with its price values at one moment,
// one line each in file order: id;price;basicFee;freeMinutes;pulse;dialInFee
//
//   tarifdump [--holidays FEIERTAGS] [--scrambled|--plain] [--calls N]
//             [--online N] [--registered "DD.MM.YYYY HH:MM:SS"]
//             [--rank [--filter FLAGS]]
//             TARIFFILE ["DD.MM.YYYY HH:MM:SS" | --at "DD.MM.YYYY HH:MM:SS"]
//
// With --rank the lines come in the program's ranking at that moment (the
// active providers that are valid then, or all of them when none is), and
// --filter hides what the user's provider filter would: FLAGS is the
// six-character setting "Filter".
//
// Without a moment it uses the current time. Without --scrambled or --plain
// it tells the two apart by the first byte (a readable file starts with "<"
// or a byte-order mark, a scrambled one never does).
#include <cstdio>
#include <cstring>
#include <string>

#include "tariff/DataFile.h"
#include "tariff/DataFileScramble.h"
#include "tariff/HolidayList.h"
#include "tariff/Numbers.h"
#include "tariff/RuleCondition.h"
#include "tariff/Tarif.h"
#include "tariff/TarifFileReader.h"
#include "tariff/MemoryTarifSettings.h"
#include "tariff/TarifFilter.h"
#include "tariff/TarifHost.h"
#include "tariff/TarifModul.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: tarifdump [--holidays FEIERTAGS] [--scrambled|--plain] [--calls N] [--online N]\n"
                 "                 [--registered \"DD.MM.YYYY HH:MM:SS\"] [--rank [--filter FLAGS]]\n"
                 "                 TARIFFILE [\"DD.MM.YYYY HH:MM:SS\"]\n");
    return 2;
}

// The tool stands alone: no dial controller, no connection, no assignments.
class ToolHost : public TarifHost {
public:
    TarifSettings& GetSettings() override { return m_settings; }
    CZuordnung* GetZuordnung() override { return nullptr; }
    TarifConnection* GetConnection() override { return nullptr; }
    void OnCurrentTarifPriceRose(double, double, const std::string&) override {}
    MemoryTarifSettings& Settings() { return m_settings; }

private:
    MemoryTarifSettings m_settings;
};

void PrintLine(const CTarif& tarif)
{
    std::printf("%s;%s;%s;%d;%d;%s\n", tarif.GetId().c_str(), tariff::FormatDecimal(tarif.GetPrice()).c_str(),
                tariff::FormatDecimal(tarif.GetBasicFee()).c_str(), tarif.GetFreeMinutes(), tarif.GetPulse(),
                tariff::FormatDecimal(tarif.GetDialInFee()).c_str());
}


}  // namespace

int main(int argc, char** argv)
{
    std::string holidayFile;
    std::string tariffFile;
    std::string momentText;
    std::string registeredText;
    int mode = 0;  // 0 guess, 1 scrambled, 2 plain
    int32_t calls = 0;
    int32_t online = 0;
    bool rank = false;
    std::string filterText;
    bool hasFilter = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--holidays" && hasValue)
            holidayFile = argv[++i];
        else if (arg == "--scrambled")
            mode = 1;
        else if (arg == "--plain")
            mode = 2;
        else if (arg == "--calls" && hasValue)
            calls = tariff::AtoiC(argv[++i]);
        else if (arg == "--online" && hasValue)
            online = tariff::AtoiC(argv[++i]);
        else if (arg == "--registered" && hasValue)
            registeredText = argv[++i];
        else if (arg == "--rank")
            rank = true;
        else if (arg == "--filter" && hasValue) {
            filterText = argv[++i];
            hasFilter = true;
        } else if (arg == "--at" && hasValue)
            momentText = argv[++i];
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else if (tariffFile.empty())
            tariffFile = arg;
        else if (momentText.empty())
            momentText = arg;
        else
            return Usage();
    }
    if (tariffFile.empty() || (hasFilter && !rank))
        return Usage();
    TarifFilter filter;
    if (hasFilter && (filterText.size() != 6 || filterText.find_first_not_of("01") != std::string::npos ||
                      !ParseTarifFilter(filterText, filter))) {
        std::fprintf(stderr, "tarifdump: not a filter (six characters 0 or 1): %s\n", filterText.c_str());
        return 2;
    }

    COleDateTime now = COleDateTime::GetCurrentTime();
    if (!momentText.empty() && !now.ParseDateTime(momentText)) {
        std::fprintf(stderr, "tarifdump: not a moment: %s\n", momentText.c_str());
        return 2;
    }
    COleDateTime registered;
    if (!registeredText.empty() && !registered.ParseDateTime(registeredText)) {
        std::fprintf(stderr, "tarifdump: not a registration date: %s\n", registeredText.c_str());
        return 2;
    }

    bool isHoliday = false;
    if (!holidayFile.empty()) {
        CHolidayList holidays;
        if (!holidays.Load(holidayFile)) {
            std::fprintf(stderr, "tarifdump: holiday file not loaded: %s\n", holidays.GetError().c_str());
            return 1;
        }
        isHoliday = holidays.IsHoliday(COleDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0));
    }

    std::string bytes;
    std::string error;
    if (!tariff::ReadWholeFile(tariffFile, bytes, error)) {
        std::fprintf(stderr, "tarifdump: tariff file not loaded: %s\n", error.c_str());
        return 1;
    }
    if (mode == 0) {
        bool readable = !bytes.empty() && (bytes[0] == '<' || bytes.rfind("\xEF\xBB\xBF", 0) == 0);
        mode = readable ? 2 : 1;
    }
    if (mode == 1)
        DescrambleDataFile(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());

    CTarifFileReader reader;
    if (!reader.Parse(bytes)) {
        std::fprintf(stderr, "tarifdump: tariff file not loaded: %s: %s\n", tariffFile.c_str(),
                     reader.GetError().c_str());
        return 1;
    }

    CTarifRuleParam param(now, isHoliday);
    TarifCollection tarifs = reader.TakeTariffs();
    for (const auto& tarif : tarifs) {
        tarif->SetCalls(calls);
        tarif->SetOnlineMinutes(online);
        if (!registeredText.empty())
            tarif->SetRegistrationDate(registered);
    }
    if (!rank) {
        for (const auto& tarif : tarifs) {
            tarif->ApplyValues(param);
            PrintLine(*tarif);
        }
        return 0;
    }

    ToolHost host;
    host.Settings().SetFilter(filter);
    CTarifModul modul;
    modul.Attach(&host);
    modul.GetTarifList().SetTarifs(std::move(tarifs));
    CTarifSortParam sortParam;
    int flags = 0;
    for (const CTarif* tarif : modul.GetTarifList().Recalculate(&sortParam, param, flags, nullptr).GetAll())
        PrintLine(*tarif);
    return 0;
}
