// Prints each provider of a tariff file with its price values at one moment,
// one line each in file order: id;price;basicFee;freeMinutes;pulse;dialInFee
//
//   tarifdump [--holidays FEIERTAGS] [--scrambled|--plain] [--calls N]
//             [--online N] [--registered "DD.MM.YYYY HH:MM:SS"]
//             TARIFFILE ["DD.MM.YYYY HH:MM:SS" | --at "DD.MM.YYYY HH:MM:SS"]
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

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: tarifdump [--holidays FEIERTAGS] [--scrambled|--plain] [--calls N] [--online N]\n"
                 "                 [--registered \"DD.MM.YYYY HH:MM:SS\"] TARIFFILE [\"DD.MM.YYYY HH:MM:SS\"]\n");
    return 2;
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
        else if (arg == "--at" && hasValue)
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
    if (tariffFile.empty())
        return Usage();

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
    for (const auto& tarif : reader.TakeTariffs()) {
        tarif->SetCalls(calls);
        tarif->SetOnlineMinutes(online);
        if (!registeredText.empty())
            tarif->SetRegistrationDate(registered);
        tarif->ApplyValues(param);
        std::printf("%s;%s;%s;%d;%d;%s\n", tarif->GetId().c_str(),
                    tariff::FormatDecimal(tarif->GetPrice()).c_str(),
                    tariff::FormatDecimal(tarif->GetBasicFee()).c_str(), tarif->GetFreeMinutes(),
                    tarif->GetPulse(), tariff::FormatDecimal(tarif->GetDialInFee()).c_str());
    }
    return 0;
}
