#pragma once

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

// A real HTTPS server on loopback for tests: nginx (its workers unprivileged)
// run from a folder of the test (config, pid file, logs and temp folders all inside it),
// on free ports, with a test CA and a server certificate for 127.0.0.1 and
// localhost made with openssl. The test fills Www() with the files to serve;
// a missing file is a real 404. The program trusts the CA only through
// net/ca.pem under PLATFORM_ROOT (TrustCaInPlatform).
//
//   testsupport::NginxPeer peer(testRoot / "web");
//   ASSERT_TRUE(peer.Start()) << peer.LastError();
//   testsupport::WriteFile(peer.Www() / "msg.xml", "...");
//   peer.TrustCaInPlatform();
//   fetch(peer.Url("/msg.xml"));
//
// The folder should lie under the test root (testsupport::TestRoot()): run as
// root, the peer opens the folders from there down to Www() for nginx's
// workers (o+rx); files the test writes there must be readable by others.
namespace testsupport {

class NginxPeer {
public:
    // extraNames: further host names the certificate holds (for URLs that
    // reach the peer through net/remap).
    explicit NginxPeer(std::filesystem::path folder, std::vector<std::string> extraNames = {});
    ~NginxPeer();
    NginxPeer(const NginxPeer&) = delete;
    NginxPeer& operator=(const NginxPeer&) = delete;

    // Lines added to the server block before starting, e.g.
    // "location /old { return 302 http://127.0.0.1:1/new; }".
    void AddServerConfig(const std::string& lines);

    // Makes the certificates and config, starts nginx and waits until it
    // accepts connections. False (LastError says why) when it would not start.
    bool Start();
    void Stop();
    // Ports for Start to try first, before free ones (as if another test had
    // taken them meanwhile).
    void TryPortsFirst(int port, int plainPort) { m_firstPorts = {port, plainPort}; }
    bool Running() const { return m_pid > 0; }

    int Port() const { return m_port; }            // https
    int PlainPort() const { return m_plainPort; }  // the same server without TLS
    std::string Url(const std::string& path) const;       // "https://127.0.0.1:PORT" + path
    std::string PlainUrl(const std::string& path) const;  // "http://127.0.0.1:PLAINPORT" + path

    std::filesystem::path Folder() const { return m_folder; }
    std::filesystem::path Www() const { return m_folder / "www"; }
    std::filesystem::path CaFile() const { return m_folder / "ca.pem"; }
    std::string AccessLog() const;  // one line per request served
    std::string LastError() const { return m_error; }

    // Writes the CA into net/ca.pem under the current PLATFORM_ROOT.
    void TrustCaInPlatform() const;
    // Adds "host:port 127.0.0.1:PORT" (or PLAINPORT) to net/remap under the
    // current PLATFORM_ROOT.
    void RemapInPlatform(const std::string& host, int port, bool tls = true) const;

private:
    void OpenServedFolder() const;
    bool MakeCertificates();
    bool WriteConfig();
    bool Launch();

    std::filesystem::path m_folder;
    std::vector<std::string> m_extraNames;
    std::string m_serverConfig;
    int m_port = 0;
    int m_plainPort = 0;
    std::pair<int, int> m_firstPorts;
    std::string m_token;  // answered on the sync path: this start's nginx, no other server
    pid_t m_pid = -1;
    std::string m_error;
};

// A token no other start of a peer has, for it to answer with: a server
// that answers with it is this start's and not another test's that took the
// port meanwhile.
std::string NewPeerToken();
// A free TCP port on 127.0.0.1 for a daemon to bind (free when asked;
// another daemon may take it), never one the kernel hands out for port 0.
int FreeLoopbackPort();
// The same for a socket type of its own (SOCK_DGRAM for UDP peers).
int FreeLoopbackPortOfType(int socketType);
// A TCP socket listening on a free port of 127.0.0.1, with that port;
// -1 (and port untouched) when there is none.
int ListenOnLoopback(int backlog, int& port);
// Ends a peer process started by a test: SIGTERM, up to 10 s to go, then
// SIGKILL; reaps it and sets pid to -1. Nothing happens for pid <= 0.
void EndPeerProcess(pid_t& pid);

// A test CA (ca.pem, ca.key) and a server certificate signed by it for
// 127.0.0.1, localhost and the extra names (cert.pem, key.pem) in folder.
// False with the reason in error when openssl fails.
bool MakeTestCertificates(const std::filesystem::path& folder, const std::vector<std::string>& extraNames,
                          std::string& error);
// Lets others pass through the private test folders from folder up to the
// test root, for servers whose workers run as another user.
void OpenFolderForOthers(const std::filesystem::path& folder);
// True when something accepts TCP connections on 127.0.0.1:port.
bool AcceptsOnLoopback(int port);

// Another test's server on a free loopback port, for a peer that is to find
// the port taken: it takes every connection and closes it, as a server would.
class OtherServer {
public:
    OtherServer();
    ~OtherServer();
    OtherServer(const OtherServer&) = delete;
    OtherServer& operator=(const OtherServer&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::thread m_serving;
};

// A request's target as the access log shows it, each "%" and two hex
// digits turned back into their byte.
std::string PercentDecode(const std::string& text);

}  // namespace testsupport
