#include "tests/support/NginxPeer.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Env.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool AcceptsOnLoopback(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

OtherServer::OtherServer()
{
    m_fd = ListenOnLoopback(8, m_port);
    if (m_fd < 0)
        return;
    m_serving = std::thread([fd = m_fd] {
        for (int client; (client = ::accept(fd, nullptr, nullptr)) >= 0;)
            ::close(client);
    });
}

OtherServer::~OtherServer()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    if (m_serving.joinable())
        m_serving.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {
bool Accepts(int port) { return AcceptsOnLoopback(port); }

// Asks the plain port for the peer's unlogged sync path and reads the answer
// to its end (HTTP/1.0: the server closes), within the bound (real time, each
// wait). The answer holds the token of the peer's start.
std::string AskForSync(int port, int boundMs = 10000)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    timeval bound{boundMs / 1000, (boundMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET /.peer-sync HTTP/1.0\r\nHost: localhost\r\n\r\n";
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[512];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

}  // namespace

std::string NewPeerToken()
{
    std::random_device random;
    return std::to_string(random()) + "-" + std::to_string(random());
}

int FreeLoopbackPort() { return FreeLoopbackPortOfType(SOCK_STREAM); }

namespace {

// Binds port (0: any the kernel hands out) on 127.0.0.1; the port bound,
// or 0.
int BindLoopback(int socketType, int port)
{
    int fd = ::socket(AF_INET, socketType | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int bound = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        bound = ntohs(a.sin_port);
    ::close(fd);
    return bound;
}

}  // namespace

int FreeLoopbackPortOfType(int socketType)
{
    // The port is bound by a daemon a moment after this look, and its start
    // is checked by connecting to it. Had a server of another test (all of
    // them bind port 0) been handed the port meanwhile, those checks would
    // reach that server and count among its connections. So the ports come
    // from outside the kernel's range for port 0, at random (the daemons
    // tell their own start from another's by its token).
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    int first = 0, last = 0;
    if (low - 10000 >= 1000) {
        first = 10000;
        last = low - 1;
    } else if (65535 - high >= 1000) {
        first = high + 1;
        last = 65535;
    }
    if (first) {
        std::random_device random;
        std::uniform_int_distribution<int> pick(first, last);
        for (int attempt = 0; attempt < 64; ++attempt) {
            if (const int port = BindLoopback(socketType, pick(random)))
                return port;
        }
    }
    return BindLoopback(socketType, 0);
}

int ListenOnLoopback(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

NginxPeer::NginxPeer(fs::path folder, std::vector<std::string> extraNames)
    : m_folder(std::move(folder)), m_extraNames(std::move(extraNames))
{
}

NginxPeer::~NginxPeer() { Stop(); }

void NginxPeer::AddServerConfig(const std::string& lines) { m_serverConfig += lines + "\n"; }

std::string NginxPeer::Url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string NginxPeer::PlainUrl(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_plainPort) + path;
}

std::string NginxPeer::AccessLog() const
{
    // nginx writes a request's line just after its response's last byte, so
    // a client that has the whole response may look before the line is
    // there. The one worker takes a further request only after that: once a
    // request of our own is answered, every earlier line is written.
    if (Running())
        AskForSync(m_plainPort);
    return ReadFile(m_folder / "access.log");
}

bool MakeTestCertificates(const fs::path& folder, const std::vector<std::string>& extraNames, std::string& error)
{
    const fs::path log = folder / "openssl.log";
    std::string san = "subjectAltName=DNS:localhost,IP:127.0.0.1";
    for (const std::string& name : extraNames)
        san += ",DNS:" + name;
    WriteFile(folder / "server.ext", san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    const std::string d = folder.string();
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", d + "/ca.key", "-out", d + "/ca.pem", "-days", "30", "-subj", "/CN=Vorlando Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        {"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", d + "/key.pem", "-out", d + "/server.csr", "-subj", "/CN=localhost"},
        {"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
         "-CAcreateserial", "-out", d + "/cert.pem", "-days", "30", "-extfile", d + "/server.ext"},
    };
    for (const auto& step : steps) {
        if (RunTool(step, log) != 0) {
            error = "openssl failed: " + ReadFile(log);
            return false;
        }
    }
    return true;
}

bool NginxPeer::MakeCertificates()
{
    return MakeTestCertificates(m_folder, m_extraNames, m_error);
}

bool NginxPeer::WriteConfig()
{
    const std::string d = m_folder.string();
    std::string conf;
    conf += "daemon off;\nworker_processes 1;\n";
    conf += "pid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n";
    // As root the master hands the requests to unprivileged workers, which
    // must be able to reach the served folder.
    if (::geteuid() == 0)
        conf += "user nobody nogroup;\n";
    conf += "events { worker_connections 64; }\n";
    conf += "http {\n";
    conf += "  access_log " + d + "/access.log;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += std::string("  ") + temp + "_temp_path " + d + "/temp/" + temp + ";\n";
    conf += "  default_type application/octet-stream;\n";
    conf += "  types { text/xml xml; image/gif gif; text/html html htm; text/plain txt; }\n";
    conf += "  server {\n";
    conf += "    listen 127.0.0.1:" + std::to_string(m_port) + " ssl;\n";
    conf += "    listen 127.0.0.1:" + std::to_string(m_plainPort) + ";\n";
    conf += "    server_name localhost;\n";
    conf += "    ssl_certificate " + d + "/cert.pem;\n    ssl_certificate_key " + d + "/key.pem;\n";
    conf += "    root " + d + "/www;\n";
    conf += "    location = /.peer-sync { access_log off; return 200 \"" + m_token + "\"; }\n";
    conf += m_serverConfig;
    conf += "  }\n}\n";
    WriteFile(m_folder / "nginx.conf", conf);
    return true;
}

bool NginxPeer::Launch()
{
    m_pid = StartTool({"nginx", "-c", (m_folder / "nginx.conf").string(), "-p", m_folder.string(), "-e",
                   (m_folder / "error.log").string()},
                  m_folder / "nginx.out");
    if (m_pid < 0) {
        m_error = "nginx could not be started";
        return false;
    }
    // A real process coming up on a loaded machine: a generous real-time bound.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = "nginx ended at start: " + ReadFile(m_folder / "error.log") + ReadFile(m_folder / "nginx.out");
            return false;
        }
        // Another test's server may have taken a port between our look and
        // nginx's bind; nginx then tries to bind for seconds before it gives
        // up, while that server accepts in its place. Ours answers with the
        // token of this start, and only once it has both ports.
        if (Accepts(m_port) && AskForSync(m_plainPort, 500).ends_with(m_token))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_error = "nginx did not accept connections";
    Stop();
    return false;
}

// The test folders are private (0700); the workers need to pass through
// them to the served files, and only to those.
void NginxPeer::OpenServedFolder() const
{
    OpenFolderForOthers(Www());
}

void OpenFolderForOthers(const fs::path& folder)
{
    const fs::path root = TestRoot();
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && st.st_uid == ::geteuid())
            ::chmod(p.c_str(), (st.st_mode & 07777) | 0055);
        if (p == root || p == p.parent_path())
            break;
    }
}

bool NginxPeer::Start()
{
    Stop();
    fs::create_directories(m_folder / "www");
    fs::create_directories(m_folder / "temp");
    if (::geteuid() == 0)
        OpenServedFolder();
    if (!fs::exists(m_folder / "cert.pem") && !MakeCertificates())
        return false;
    // Free ports can be taken by a parallel test before nginx binds them.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = attempt == 0 && m_firstPorts.first ? m_firstPorts.first : FreeLoopbackPort();
        m_plainPort = attempt == 0 && m_firstPorts.second ? m_firstPorts.second : FreeLoopbackPort();
        m_token = NewPeerToken();
        if (m_port == 0 || m_plainPort == 0 || m_port == m_plainPort)
            continue;
        WriteConfig();
        if (Launch())
            return true;
    }
    return false;
}

void EndPeerProcess(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid = -1;
}

void NginxPeer::Stop() { EndPeerProcess(m_pid); }

void NginxPeer::TrustCaInPlatform() const
{
    WriteFile(platform::PlatformRoot() / "net" / "ca.pem", ReadFile(CaFile()));
}

void NginxPeer::RemapInPlatform(const std::string& host, int port, bool tls) const
{
    fs::path remap = platform::PlatformRoot() / "net" / "remap";
    fs::create_directories(remap.parent_path());
    std::ofstream out(remap, std::ios::app);
    out << host << ':' << port << " 127.0.0.1:" << (tls ? m_port : m_plainPort) << '\n';
}

std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace testsupport
