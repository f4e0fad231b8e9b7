#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

class CPop;
class QSslSocket;
class QSslError;

// The data of a server certificate the user is asked about.
struct PopCertificate {
    using Digest = std::array<uint8_t, 20>;
    std::string subject;
    std::string issuer;
    std::string validFrom;
    std::string validTo;
    Digest digest{};  // SHA-1 of the certificate
    std::string problem;  // why the certificate did not verify
};

// One mailbox check: the POP3 dialogue over a plain or TLS connection, driven
// by the event loop of the thread that made it. Replies are lines ending in
// CRLF, however the network cuts them. Over TLS, a certificate that does not
// verify holds the dialogue back (nothing is sent, no user name above all)
// until the user has answered: the owner is told and calls Continue or
// Refuse. The end of a check is reported to the owner exactly once, and the
// owner lets go of the socket with deleteLater, never from inside a handler.
class CPopSocket : public QObject {
    Q_OBJECT
public:
    enum State : int { Greeting = 0, User = 1, Pass = 2, Quit = 3, New = 6, Stat = 7 };
    // Replies longer than this are not POP3; the check fails.
    static constexpr size_t kMaxReplyLength = 1024;

    CPopSocket(CPop* owner, const std::string& server, int port, const std::string& password,
               const std::string& user, std::vector<PopCertificate::Digest>* trusted, bool ssl);
    ~CPopSocket() override;

    // The certificate question was answered.
    void Continue();
    void Refuse();
    void AddTrustedFingerprint(const PopCertificate::Digest& digest);
    // Ends the check without a report (a new check replaces a hung one).
    void Abandon();
    bool IsFinished() const { return m_finished; }
    int GetState() const { return m_state; }

private:
    void OnConnect();
    void OnEncrypted();
    void OnReceive();
    void OnSocketError();
    void OnSslErrors(const QList<QSslError>& errors);
    bool VerifyCertificate(const QList<QSslError>& errors);
    // Handles one reply line; false when the dialogue has ended.
    bool HandleReply(const std::string& reply);
    void Send(const std::string& command);
    void Fail(bool loginRefused);
    void Close();

    CPop* m_owner;
    std::string m_user;
    std::string m_password;
    bool m_ssl;
    std::vector<PopCertificate::Digest>* m_trusted;  // the controller's list
    QSslSocket* m_socket;
    std::string m_buffer;
    int m_state = Greeting;
    int m_count = 0;
    bool m_finished = false;
    // Over TLS: the dialogue may start (verified, or accepted by the user).
    bool m_cleared = false;
    bool m_awaitingAnswer = false;
};
