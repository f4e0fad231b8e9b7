// The program's own archive files as a crash or an edit may leave them
// ("free.log", "providercheck.usr"), the skin file and a gzip module of the
// update server: the first byte picks the file. What reads must write back to the same text, so saving never
// changes what the file meant.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "foundation/SkinFile.h"
#include "online/ProviderCheck.h"
#include "tariff/TarifProtocol.h"
#include "updater/MyZip.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

void FreeLog(std::string_view bytes)
{
    std::vector<CTarifProtocolMap::Record> records;
    std::string error;
    if (!CTarifProtocolMap::Parse(bytes, records, error))
        return;
    const std::string saved = CTarifProtocolMap::Serialize(records);
    std::vector<CTarifProtocolMap::Record> again;
    Check(CTarifProtocolMap::Parse(saved, again, error));
    Check(CTarifProtocolMap::Serialize(again) == saved);
}

void ProviderChecks(std::string_view bytes)
{
    std::vector<CProviderCheckData> records;
    std::string error;
    if (!providercheck::Parse(bytes, records, error))
        return;
    const std::string saved = providercheck::Serialize(records);
    std::vector<CProviderCheckData> again;
    Check(providercheck::Parse(saved, again, error));
    Check(providercheck::Serialize(again) == saved);
    for (const auto& record : again)
        (void)record.SpeedValue();
}

void Module(std::string_view bytes)
{
    static const std::string plain = "/tmp/storedfilesfuzz-" + std::to_string(::getpid());
    CMyZip(1 << 20).UncompressBytes(bytes, plain, "module.gz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: FreeLog(bytes); break;
    case 1: ProviderChecks(bytes); break;
    case 2: ParseSkinFile(bytes, "/nonexistent/skin"); break;
    default: Module(bytes); break;
    }
    return 0;
}
