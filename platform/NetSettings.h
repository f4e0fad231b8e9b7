#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The two files under PLATFORM_ROOT through which tests reach the network:
//   net/ca.pem  PEM certificates trusted for TLS besides the system's ones
//               (certificate and host checks stay on either way);
//   net/remap   lines "HOST:PORT 127.0.0.1:PORT", so the fixed host names and
//               ports the program uses reach a peer on loopback.
// Neither file exists on a user's machine, and then nothing changes.
namespace platform::net {

struct Endpoint {
    std::string host;
    int port = 0;
};

// The extra CA file when it exists.
std::optional<std::filesystem::path> ExtraCaFile();

// Where a connection to host:port really goes (host compared without case).
std::optional<Endpoint> Remapped(const std::string& host, int port);

// Every line of the remap table as (from, to); malformed lines are skipped.
std::vector<std::pair<Endpoint, Endpoint>> RemapTable();

}  // namespace platform::net
