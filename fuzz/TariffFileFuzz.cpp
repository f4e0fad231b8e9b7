// The tariff file as a server may send it: parsed, then every provider's
// rules evaluated at a few moments and the list ranked, as the dialer does
// after each load.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tariff/TarifFileReader.h"
#include "tariff/TarifList.h"
#include "tariff/RuleCondition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTarifFileReader reader;
    if (!reader.Parse(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    TarifCollection tariffs = reader.TakeTariffs();
    const COleDateTime moments[] = {COleDateTime(2026, 12, 24, 18, 0, 0), COleDateTime(2027, 2, 28, 23, 59, 0),
                                    COleDateTime()};
    for (auto& tariff : tariffs) {
        for (const auto& moment : moments) {
            CTarifRuleParam param(moment, moment.GetDay() == 24);
            tariff->ApplyValues(param);
        }
        if (const CRuleList* rules = tariff->GetRules())
            (void)rules->GetRules().size();  // the tree form, made on demand
    }
    CTarifList list;
    list.SetTarifs(std::move(tariffs));
    for (const auto& moment : moments) {
        int flags = 0;
        list.Recalculate(nullptr, CTarifRuleParam(moment, false), flags, nullptr);
    }
    return 0;
}
