#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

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

class CPopSocket;

// Why a check ended without a count.
enum class PopFailure {
    Other,     // no answer worth telling the user: the next check tries again
    Login,     // the user name or the password was refused
    BadCount,  // the server named a number of messages no mailbox holds
};

// Who a mailbox check reports to, on the thread that made it.
class PopSocketOwner {
public:
    virtual void OnResult(CPopSocket* socket, int count) = 0;
    virtual void OnError(CPopSocket* socket, PopFailure failure) = 0;
    virtual void AskCertificate(CPopSocket* socket, const PopCertificate& certificate) = 0;
    // A line for the program's trace.
    virtual void Trace(const std::string& line) = 0;

protected:
    ~PopSocketOwner() = default;
};

// One mailbox check: the POP3 dialogue over a plain or TLS connection, driven
// by the event loop of the thread that made it. Replies are lines ending in
// CRLF, however the network cuts them. A plain connection turns to TLS with
// STLS when the server lists it, or logs in with APOP when the server
// offers that instead, so the password crosses the line in the clear only
// to a server that offers nothing better, or that refuses the APOP login
// it offered. Over TLS, a certificate that
// does not verify holds the dialogue back (nothing is sent, no user name
// above all) until the user has answered: the owner is told and calls
// Continue or Refuse. The end of a check is reported to the owner exactly
// once, and the owner lets go of the socket with deleteLater, never from
// inside a handler.
class CPopSocket : public QObject {
public:
    // Capa to Tls: a plain connection asks whether the server speaks TLS,
    // and moves to it before the login when it does. Apop: the login
    // without the password on a plain line, where the server offers it.
    enum State : int {
        Greeting = 0, User = 1, Pass = 2, Quit = 3, New = 6, Stat = 7, Capa = 8, CapaList = 9, Stls = 10, Tls = 11,
        Apop = 12
    };
    // Replies longer than this are not POP3; the check fails.
    static constexpr size_t kMaxReplyLength = 1024;

    // The question about the certificate was answered.
    virtual void Continue() = 0;
    virtual void Refuse() = 0;
    virtual void AddTrustedFingerprint(const PopCertificate::Digest& digest) = 0;
    // Ends the check without a report (a new check replaces a hung one).
    virtual void Abandon() = 0;
    virtual bool IsFinished() const = 0;
    virtual int GetState() const = 0;
};

// Starts a check. The sockets live in a module of their own
// (libonline_pop.so, loaded at the first check), so Qt's network library
// and what it pulls in (Kerberos, the proxy library) stay out of the
// program's start. Null when the module cannot be loaded (traced).
CPopSocket* CreatePopSocket(PopSocketOwner* owner, const std::string& server, int port, const std::string& password,
                            const std::string& user, std::vector<PopCertificate::Digest>* trusted, bool ssl);

// What the module exports, by this name.
using PopSocketFactory = CPopSocket* (*)(PopSocketOwner* owner, const std::string& server, int port,
                                         const std::string& password, const std::string& user,
                                         std::vector<PopCertificate::Digest>* trusted, bool ssl);
inline constexpr const char* kPopSocketFactory = "OnlineCreatePopSocket";
