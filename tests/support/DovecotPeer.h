#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>

// Dovecot's POP3 server on two free loopback ports (plain and implicit TLS),
// run from a folder of its own with a certificate of a test CA, a password
// file and Maildirs the test fills:
//
//   testsupport::DovecotPeer pop(testsupport::TestRoot() / "pop");
//   pop.AddUser("alice", "secret");
//   pop.AddMail("alice", "Subject: hi\r\n\r\nhello\r\n");
//   ASSERT_TRUE(pop.Start()) << pop.LastError();
namespace testsupport {

class DovecotPeer {
public:
    explicit DovecotPeer(std::filesystem::path folder);
    ~DovecotPeer();
    DovecotPeer(const DovecotPeer&) = delete;
    DovecotPeer& operator=(const DovecotPeer&) = delete;

    void AddUser(const std::string& user, const std::string& password);
    // A new (unread) message in the user's Maildir.
    void AddMail(const std::string& user, const std::string& message);

    // A server of the old kind: no TLS at all (no STLS, no implicit TLS
    // port), APOP offered with a stamp in its greeting. Before Start.
    void OfferApopWithoutTls() { m_apopWithoutTls = true; }

    bool Start();
    void Stop();
    // Ports for Start to try first, before free ones (as if another test had
    // taken them meanwhile).
    void TryPortsFirst(int port, int sslPort) { m_firstPorts = {port, sslPort}; }

    int Port() const { return m_port; }
    int SslPort() const { return m_sslPort; }
    std::filesystem::path CaFile() const { return m_folder / "ca.pem"; }
    // What the server logged (logins, failures).
    std::string Log() const;
    std::string LastError() const { return m_error; }

private:
    bool WriteConfig();
    std::filesystem::path Home(const std::string& user) const { return m_folder / "home" / user; }

    std::filesystem::path m_folder;
    std::string m_users;
    int m_mails = 0;
    int m_port = 0;
    int m_sslPort = 0;
    std::pair<int, int> m_firstPorts;
    std::string m_token;  // in the greeting: this start's Dovecot, no other server
    bool m_apopWithoutTls = false;
    pid_t m_pid = -1;
    std::string m_error;
};

}  // namespace testsupport
