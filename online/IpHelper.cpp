#include "online/IpHelper.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/Env.h"

namespace {

namespace fs = std::filesystem;

struct Simulated {
    uint32_t index = 0;
    std::string name;
    uint32_t address = 0;
    int64_t since = 0;
    uint64_t rxRate = 0, txRate = 0;
};

std::vector<Simulated> SimulatedAdapters()
{
    std::vector<Simulated> out;
    std::ifstream in(platform::PlatformRoot() / "net" / "ppp");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Simulated s;
        std::string address;
        if (!(fields >> s.index >> s.name >> address >> s.since >> s.rxRate >> s.txRate))
            continue;
        in_addr a{};
        if (::inet_pton(AF_INET, address.c_str(), &a) != 1)
            continue;
        s.address = a.s_addr;
        out.push_back(s);
    }
    return out;
}

uint64_t ReadCounter(const std::string& name, const char* which)
{
    std::ifstream in(fs::path("/sys/class/net") / name / "statistics" / which);
    uint64_t value = 0;
    in >> value;
    return value;
}

uint32_t InterfaceType(const std::string& name, unsigned flags)
{
    if (flags & IFF_LOOPBACK)
        return 24;
    std::ifstream in(fs::path("/sys/class/net") / name / "type");
    int arp = 0;
    in >> arp;
    if (arp == 512)  // ARPHRD_PPP
        return CIpHelper::kTypePpp;
    if (arp == 1)
        return 6;
    return 1;
}

}  // namespace

CIpHelper::CIpHelper()
{
    std::error_code ec;
    m_available = !fs::exists(platform::PlatformRoot() / "net" / "no-iphlpapi", ec);
}

std::string CIpHelper::DottedAddress(uint32_t address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

uint32_t CIpHelper::GetBestInterface(uint32_t destAddr, uint32_t& ifIndex) const
{
    if (!m_available)
        return kErrorInsufficientBuffer;
    // A dial-up connection carries the default route while it is up.
    const auto simulated = SimulatedAdapters();
    if (!simulated.empty()) {
        ifIndex = simulated.back().index;
        TraceMessage("destAddr 0x%08lx, dwBestIfIndex %d", static_cast<unsigned long>(destAddr),
                     static_cast<int>(ifIndex));
        return 0;
    }
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line);  // header
    int bestPrefix = -1;
    uint32_t bestMetric = UINT32_MAX;
    std::string bestName;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string name, dest, gateway, flags, refcnt, use, metric, mask;
        if (!(f >> name >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask))
            continue;
        const uint32_t d = static_cast<uint32_t>(std::stoul(dest, nullptr, 16));
        const uint32_t m = static_cast<uint32_t>(std::stoul(mask, nullptr, 16));
        const uint32_t met = static_cast<uint32_t>(std::stoul(metric));
        if ((destAddr & m) != d)
            continue;
        const int prefix = __builtin_popcount(m);
        if (prefix > bestPrefix || (prefix == bestPrefix && met < bestMetric)) {
            bestPrefix = prefix;
            bestMetric = met;
            bestName = name;
        }
    }
    if (bestName.empty())
        return 1231;  // ERROR_NETWORK_UNREACHABLE
    ifIndex = ::if_nametoindex(bestName.c_str());
    TraceMessage("destAddr 0x%08lx, dwBestIfIndex %d", static_cast<unsigned long>(destAddr),
                 static_cast<int>(ifIndex));
    return 0;
}

uint32_t CIpHelper::GetAdapterList(std::shared_ptr<std::vector<Adapter>>& adapters) const
{
    if (!m_available)
        return kErrorNotSupported;
    auto list = std::make_shared<std::vector<Adapter>>();
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return kErrorNotSupported;
    std::map<std::string, size_t> byName;
    for (ifaddrs* a = all; a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        auto it = byName.find(a->ifa_name);
        if (it == byName.end()) {
            Adapter adapter;
            adapter.name = a->ifa_name;
            adapter.index = ::if_nametoindex(a->ifa_name);
            adapter.type = InterfaceType(adapter.name, a->ifa_flags);
            adapter.description = adapter.name;
            it = byName.emplace(adapter.name, list->size()).first;
            list->push_back(adapter);
        }
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET)
            (*list)[it->second].addresses.push_back(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    }
    ::freeifaddrs(all);
    for (const Simulated& s : SimulatedAdapters()) {
        Adapter adapter;
        adapter.index = s.index;
        adapter.type = kTypePpp;
        adapter.name = s.name;
        adapter.description = "WAN (PPP/SLIP) Interface";
        adapter.addresses.push_back(s.address);
        list->push_back(adapter);
    }
    adapters = std::move(list);
    return 0;
}

uint32_t CIpHelper::GetPPPIPAddressArray(std::vector<uint32_t>& addresses) const
{
    TraceMessage("GetPPPIPAddressArray");
    if (!m_available)
        return kErrorNotSupported;
    std::shared_ptr<std::vector<Adapter>> adapters;
    if (const uint32_t rc = GetAdapterList(adapters))
        return rc;
    for (const Adapter& a : *adapters) {
        if (a.type != kTypePpp && a.description.find("PPP") == std::string::npos)
            continue;
        for (uint32_t address : a.addresses) {
            TraceMessage("Lokale IPAdresse: %s", DottedAddress(address).c_str());
            addresses.push_back(address);
        }
    }
    return 0;
}

int CIpHelper::GetTcpPeerCount(const std::vector<uint32_t>& pppAddresses) const
{
    if (!m_available)
        return -1;
    std::ifstream in("/proc/net/tcp");
    if (!in)
        return -1;
    std::vector<std::string> local, networks;
    for (uint32_t a : pppAddresses) {
        const std::string dotted = DottedAddress(a);
        local.push_back(dotted);
        const size_t first = dotted.find('.');
        const size_t second = first == std::string::npos ? first : dotted.find('.', first + 1);
        networks.push_back(second == std::string::npos ? dotted : dotted.substr(0, second + 1));
    }
    std::set<std::string> counted;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string slot, localField, remoteField, state;
        if (!(f >> slot >> localField >> remoteField >> state))
            continue;
        // SYN-SENT, SYN-RECEIVED, ESTABLISHED
        if (state != "01" && state != "02" && state != "03")
            continue;
        const auto address = [](const std::string& field) {
            return DottedAddress(static_cast<uint32_t>(std::stoul(field.substr(0, field.find(':')), nullptr, 16)));
        };
        const std::string l = address(localField), r = address(remoteField);
        if (std::find(local.begin(), local.end(), l) == local.end() || counted.count(r))
            continue;
        if (std::any_of(networks.begin(), networks.end(), [&](const std::string& n) { return r.rfind(n, 0) == 0; }))
            continue;
        TraceMessage("Local Address: %s, Remote Address: %s", l.c_str(), r.c_str());
        counted.insert(r);
    }
    return static_cast<int>(counted.size());
}

uint32_t CIpHelper::GetInterfaceEntry(InterfaceRow& row) const
{
    if (!m_available)
        return kErrorInsufficientBuffer;
    for (const Simulated& s : SimulatedAdapters()) {
        if (s.index != row.index)
            continue;
        // A start the file cannot mean (before 1970, still to come) has
        // carried nothing; the difference of any other is representable.
        const int64_t now = platform::clock::NowSeconds();
        const int64_t up = s.since > 0 && s.since <= now ? now - s.since : 0;
        row.inOctets = static_cast<uint32_t>(s.rxRate * static_cast<uint64_t>(up));
        row.outOctets = static_cast<uint32_t>(s.txRate * static_cast<uint64_t>(up));
        return 0;
    }
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(row.index, name))
        return 1168;  // ERROR_NOT_FOUND
    // The interface table of the system holds 32-bit counters.
    row.inOctets = static_cast<uint32_t>(ReadCounter(name, "rx_bytes"));
    row.outOctets = static_cast<uint32_t>(ReadCounter(name, "tx_bytes"));
    return 0;
}

bool CIpHelper::ResolveHostAddress(const std::string& host, uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    TraceMessage("%s", DottedAddress(address).c_str());
    return true;
}

uint32_t CIpHelper::EnumNetworkAdapters(std::vector<uint32_t>& indexes, AdapterSink& window,
                                        const std::string& webHost) const
{
    TraceMessage("EnumNetworkAdapters");
    if (!m_available)
        return 0;
    uint32_t destination = 0;
    if (webHost.empty() || !ResolveHostAddress(webHost, destination)) {
        in_addr fallback{};
        ::inet_pton(AF_INET, kFallbackWebAddress, &fallback);
        destination = fallback.s_addr;
    }
    bool changed = false;
    uint32_t best = 0;
    if (GetBestInterface(destination, best) == 0)
        window.SetRouteInterface(changed, best);
    std::shared_ptr<std::vector<Adapter>> adapters;
    if (GetAdapterList(adapters) == 0 && adapters)
        window.CollectPppAdapters(*adapters, indexes, changed, best);
    return 0;
}
