#include "tests/support/DovecotPeer.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/NginxPeer.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Run as root, Dovecot's processes drop to this user; otherwise they stay ours.
struct RunAs {
    std::string user, group;
    uid_t uid;
    gid_t gid;
};

RunAs MailUser()
{
    if (::geteuid() == 0)
        return {"nobody", "nogroup", 65534, 65534};
    const passwd* pw = ::getpwuid(::geteuid());
    const group* gr = ::getgrgid(::getegid());
    return {pw ? pw->pw_name : "", gr ? gr->gr_name : "", ::geteuid(), ::getegid()};
}

void ChownTree(const fs::path& root, uid_t uid, gid_t gid)
{
    if (::geteuid() != 0)
        return;
    ::chown(root.c_str(), uid, gid);
    std::error_code ec;
    for (const auto& item : fs::recursive_directory_iterator(root, ec))
        ::lchown(item.path().c_str(), uid, gid);
}

// The first line the plain port sends, read within the bound (real time,
// each wait); empty when nothing greets.
std::string Greeting(int port, int boundMs)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    timeval bound{boundMs / 1000, (boundMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string line;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        char buffer[256];
        for (ssize_t n; line.find('\n') == std::string::npos && line.size() < 4096 &&
                        (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            line.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return line.substr(0, line.find('\n'));
}

}  // namespace

DovecotPeer::DovecotPeer(fs::path folder) : m_folder(std::move(folder)) {}

DovecotPeer::~DovecotPeer() { Stop(); }

void DovecotPeer::AddUser(const std::string& user, const std::string& password)
{
    m_users += user + ":{PLAIN}" + password + "::::::\n";
    for (const char* sub : {"new", "cur", "tmp"})
        fs::create_directories(Home(user) / "Maildir" / sub);
}

void DovecotPeer::AddMail(const std::string& user, const std::string& message)
{
    ++m_mails;
    WriteFile(Home(user) / "Maildir" / "new" / ("1700000000.M" + std::to_string(m_mails) + ".test"), message);
}

std::string DovecotPeer::Log() const { return ReadFile(m_folder / "dovecot.log"); }

bool DovecotPeer::WriteConfig()
{
    const RunAs as = MailUser();
    const std::string d = m_folder.string();
    WriteFile(m_folder / "passwd", m_users);
    WriteFile(m_folder / "dovecot.conf",
              "protocols = pop3\n"
              "listen = 127.0.0.1\n"
              "base_dir = " + d + "/run\n"
              "state_dir = " + d + "/state\n"
              "log_path = " + d + "/dovecot.log\n"
              + (m_apopWithoutTls ? std::string("ssl = no\n")
                                  : "ssl = yes\n"
                                    "ssl_cert = <" + d + "/cert.pem\n"
                                    "ssl_key = <" + d + "/key.pem\n") +
              "disable_plaintext_auth = no\n"
              "auth_mechanisms = plain login" + (m_apopWithoutTls ? " apop" : "") + "\n"
              "auth_failure_delay = 0\n"
              "login_greeting = Dovecot ready " + m_token + "\n"
              // A login process greets only once the stats service has
              // answered it, and one started while the server ends waits
              // five seconds for a stats service already gone (and the
              // server's end with it). The tests read no statistics.
              "stats_writer_socket_path =\n"
              "default_internal_user = " + as.user + "\n"
              "default_internal_group = " + as.group + "\n"
              "default_login_user = " + as.user + "\n"
              "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " + d + "/passwd\n}\n"
              "userdb {\n  driver = static\n  args = uid=" + std::to_string(as.uid) + " gid=" + std::to_string(as.gid) +
              " home=" + d + "/home/%u\n}\n"
              "mail_location = maildir:~/Maildir\n"
              "service pop3-login {\n  chroot =\n"
              "  inet_listener pop3 {\n    port = " + std::to_string(m_port) + "\n  }\n"
              "  inet_listener pop3s {\n    port = " + std::to_string(m_apopWithoutTls ? 0 : m_sslPort) +
                  (m_apopWithoutTls ? "\n" : "\n    ssl = yes\n") + "  }\n}\n"
              "service anvil {\n  chroot =\n}\n");
    return true;
}

bool DovecotPeer::Start()
{
    Stop();
    fs::create_directories(m_folder / "run");
    fs::create_directories(m_folder / "state");
    fs::create_directories(m_folder / "home");
    if (!fs::exists(m_folder / "cert.pem") && !MakeTestCertificates(m_folder, {}, m_error))
        return false;
    const RunAs as = MailUser();
    if (::geteuid() == 0) {
        OpenFolderForOthers(m_folder / "home");
        ChownTree(m_folder / "home", as.uid, as.gid);
    }
    // Free ports can be taken by a parallel test before Dovecot binds them.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = attempt == 0 && m_firstPorts.first ? m_firstPorts.first : FreeLoopbackPort();
        m_sslPort = attempt == 0 && m_firstPorts.second ? m_firstPorts.second : FreeLoopbackPort();
        m_token = NewPeerToken();
        if (m_port == 0 || m_sslPort == 0 || m_port == m_sslPort)
            continue;
        WriteConfig();
        m_pid = StartTool({"dovecot", "-F", "-c", (m_folder / "dovecot.conf").string()}, m_folder / "dovecot.out");
        if (m_pid < 0) {
            m_error = "dovecot could not be started";
            return false;
        }
        // A real server coming up on a loaded machine: a generous real-time bound.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                ended = true;
                m_error = "dovecot ended at start: " + Log() + ReadFile(m_folder / "dovecot.out");
                break;
            }
            // Another test's server may accept on a port in Dovecot's place
            // until Dovecot finds it taken and ends. Ours greets with the
            // token of this start, and only once it has bound every port.
            if (Greeting(m_port, 500).find(m_token) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            m_error = "dovecot did not accept connections";
            Stop();
        }
    }
    return false;
}

void DovecotPeer::Stop() { EndPeerProcess(m_pid); }

}  // namespace testsupport
