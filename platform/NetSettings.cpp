#include "platform/NetSettings.h"

#include <fstream>
#include <sstream>

#include <strings.h>

#include "platform/Env.h"

namespace platform::net {
namespace {

// "host:port"; a bracketed IPv6 host keeps its colons.
std::optional<Endpoint> ParseEndpoint(const std::string& text)
{
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return std::nullopt;
    Endpoint e;
    e.host = text.substr(0, colon);
    if (e.host.size() > 2 && e.host.front() == '[' && e.host.back() == ']')
        e.host = e.host.substr(1, e.host.size() - 2);
    const std::string port = text.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5)
        return std::nullopt;
    e.port = std::stoi(port);
    if (e.port <= 0 || e.port > 65535)
        return std::nullopt;
    return e;
}

}  // namespace

std::optional<std::filesystem::path> ExtraCaFile()
{
    std::filesystem::path file = PlatformRoot() / "net" / "ca.pem";
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec))
        return file;
    return std::nullopt;
}

std::vector<std::pair<Endpoint, Endpoint>> RemapTable()
{
    std::vector<std::pair<Endpoint, Endpoint>> table;
    std::ifstream in(PlatformRoot() / "net" / "remap");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string from, to;
        if (!(words >> from >> to) || from[0] == '#')
            continue;
        auto a = ParseEndpoint(from);
        auto b = ParseEndpoint(to);
        if (a && b)
            table.emplace_back(*a, *b);
    }
    return table;
}

std::optional<Endpoint> Remapped(const std::string& host, int port)
{
    for (const auto& [from, to] : RemapTable()) {
        if (from.port == port && ::strcasecmp(from.host.c_str(), host.c_str()) == 0)
            return to;
    }
    return std::nullopt;
}

}  // namespace platform::net
