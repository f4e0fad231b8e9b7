// The server's message file, plain (the harness scrambles it first, so the
// fuzzer works on the text the descrambler yields).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "online/ServerInfo.h"
#include "tariff/DataFileScramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ScrambleDataFile(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    std::vector<CServerInfo::Value> values;
    CServerInfo::ParseBuffer(std::move(bytes), values);
    return 0;
}
