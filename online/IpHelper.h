#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the program asks of the machine's network: the interface of the best
// route to a host, the adapters (PPP ones by type or description) with their
// IPv4 addresses, how many distinct peers the PPP addresses talk to over TCP,
// and an interface's byte counters (32 bits, as the interface table gives
// them). Read from /proc and /sys.
//
// Beside the real adapters the machine may have simulated dial-up ones: the
// file net/ppp under PLATFORM_ROOT, one line per live connection of the RAS
// stand-in, "INDEX NAME ADDRESS SINCE RXRATE TXRATE" (SINCE in seconds since
// 1970 of the program clock, rates in bytes per second), shown as PPP
// adapters whose counters grow at those rates. A file net/no-iphlpapi makes
// the library count as missing, so every question fails as it would then.
class CIpHelper {
public:
    static constexpr uint32_t kTypePpp = 23;
    static constexpr uint32_t kErrorBufferOverflow = 111;
    static constexpr uint32_t kErrorInsufficientBuffer = 122;
    static constexpr uint32_t kErrorNotSupported = 50;

    struct Adapter {
        uint32_t index = 0;
        uint32_t type = 0;  // 23 PPP, 6 Ethernet, 24 loopback, 1 other
        std::string name;
        std::string description;
        std::vector<uint32_t> addresses;  // IPv4, network order
    };
    struct InterfaceRow {
        uint32_t index = 0;
        uint32_t inOctets = 0;
        uint32_t outOctets = 0;
    };

    // Who hears what EnumNetworkAdapters finds: the main window.
    class AdapterSink {
    public:
        virtual ~AdapterSink() = default;
        // The interface of the best route to the maker's web host; sets
        // changed when it is not the one known so far.
        virtual void SetRouteInterface(bool& changed, uint32_t ifIndex) = 0;
        // The adapter list, the caller's list of PPP interface indexes to
        // fill, the changed flag and the best-route interface.
        virtual void CollectPppAdapters(const std::vector<Adapter>& adapters, std::vector<uint32_t>& indexes,
                                        bool changed, uint32_t bestIndex) = 0;
    };
    // The best route when the web host's name cannot be resolved: any
    // address out on the internet takes the same way.
    static constexpr const char* kFallbackWebAddress = "192.0.2.1";

    CIpHelper();

    bool IsAvailable() const { return m_available; }
    // 0 and the interface index of the best route to destAddr (network order).
    uint32_t GetBestInterface(uint32_t destAddr, uint32_t& ifIndex) const;
    uint32_t GetAdapterList(std::shared_ptr<std::vector<Adapter>>& adapters) const;
    // Appends the IPv4 addresses of every PPP adapter.
    uint32_t GetPPPIPAddressArray(std::vector<uint32_t>& addresses) const;
    // Distinct remote TCP peers of the PPP addresses outside their own
    // provider's network (the first two parts of the address); -1 when the
    // table cannot be read.
    int GetTcpPeerCount(const std::vector<uint32_t>& pppAddresses) const;
    // row.index set by the caller.
    uint32_t GetInterfaceEntry(InterfaceRow& row) const;
    // Asks for the best route towards webHost and the adapter list and hands
    // both to window; indexes is the caller's list that window fills. 0.
    uint32_t EnumNetworkAdapters(std::vector<uint32_t>& indexes, AdapterSink& window,
                                 const std::string& webHost) const;
    static bool ResolveHostAddress(const std::string& host, uint32_t& address);
    static std::string DottedAddress(uint32_t address);

private:
    bool m_available = false;
};
