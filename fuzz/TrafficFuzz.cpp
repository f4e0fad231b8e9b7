// What the traffic meter and the usage report learn of the dial-up
// adapters: the machine's adapter file ("net/ppp", which the RAS manager
// writes and a crash or an edit may leave damaged) as the input, its two
// pieces (cut at 0x01) the file a second apart. Every reader of the IP
// helper runs over it, and the meter takes two samples of each adapter:
// a delta is what a 32-bit counter can move between two samples.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "online/IpHelper.h"
#include "online/TrafficThread.h"
#include "platform/Clock.h"
#include "platform/Env.h"

namespace {

namespace fs = std::filesystem;

fs::path g_file;

class Sink final : public TrafficSink {
public:
    void OnTrafficSample(uint32_t, uint64_t bytesOut, uint64_t bytesIn) override
    {
        if (bytesOut > UINT32_MAX || bytesIn > UINT32_MAX)
            std::abort();
    }
};

void Write(const std::string& text)
{
    std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path machine = fuzzsupport::MakeMachine("trafficfuzz");
    g_file = machine / "root" / "net" / "ppp";
    fs::create_directories(g_file.parent_path());
    platform::clock::Pin(platform::clock::Now());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\x01');
    const std::string first = input.substr(0, cut);
    const std::string second = cut == std::string::npos ? first : input.substr(cut + 1);

    Write(first);
    CIpHelper helper;
    std::shared_ptr<std::vector<CIpHelper::Adapter>> adapters;
    helper.GetAdapterList(adapters);
    std::vector<uint32_t> addresses;
    helper.GetPPPIPAddressArray(addresses);
    (void)helper.GetTcpPeerCount(addresses);
    uint32_t best = 0;
    helper.GetBestInterface(0x08080808, best);
    std::vector<uint32_t> indexes;
    if (adapters)
        for (const auto& a : *adapters)
            indexes.push_back(a.index);
    indexes.push_back(best);

    Sink sink;
    std::vector<std::unique_ptr<CTrafficThread>> meters;
    for (uint32_t index : indexes) {
        CIpHelper::InterfaceRow row;
        row.index = index;
        helper.GetInterfaceEntry(row);
        meters.push_back(std::make_unique<CTrafficThread>(&sink, index, index));
        meters.back()->Sample();
    }
    Write(second);
    platform::clock::Advance(std::chrono::seconds(1));
    for (auto& meter : meters)
        meter->Sample();
    return 0;
}
