// The mailbox check's sockets, over Qt's network library: a module of its
// own, loaded by CreatePopSocket at the first check.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <strings.h>

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

#include "online/PopSocket.h"
#include "platform/NetSettings.h"
#include "platform/Text.h"

namespace {

bool IsErrReply(const std::string& reply)
{
    if (reply.size() < 4)
        return false;
    std::string head = reply.substr(0, 4);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
    return head == "-ERR";
}

enum class CountReply { None, Count, Bad };

// The number after the first blank or tab; none when the reply has neither,
// 0 when no digits follow. A number below 0 or beyond an int is no
// mailbox's count (a hostile server's): cut to its low bits it would show
// a wrong number of new mails.
CountReply CountOf(const std::string& reply, int& count)
{
    const size_t gap = reply.find_first_of(" \t");
    if (gap == std::string::npos)
        return CountReply::None;
    const char* text = reply.c_str() + gap + 1;
    const char* const end = reply.c_str() + reply.size();
    while (text < end && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    const bool negative = text < end && *text == '-';
    if (text < end && (*text == '+' || *text == '-'))
        ++text;
    if (text == end || !std::isdigit(static_cast<unsigned char>(*text))) {
        count = 0;
        return CountReply::Count;
    }
    int value = 0;
    if (negative || std::from_chars(text, end, value).ec != std::errc())
        return CountReply::Bad;
    count = value;
    return CountReply::Count;
}

std::string NameOf(const QStringList& parts)
{
    return parts.join(", ").toStdString();
}

// Why a certificate did not verify, in the words of the question it goes
// into: the socket kit's own texts are English.
QString ProblemText(const QSslError& error)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return QStringLiteral("das Zertifikat ist selbst ausgestellt");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("der Aussteller des Zertifikats ist nicht bekannt");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("das Zertifikat ist noch nicht gültig");
    case QSslError::CertificateExpired:
        return QStringLiteral("das Zertifikat ist abgelaufen");
    case QSslError::HostNameMismatch:
        return QStringLiteral("das Zertifikat gehört zu einem anderen Server");
    case QSslError::CertificateRevoked:
        return QStringLiteral("das Zertifikat wurde widerrufen");
    default:
        return error.errorString();
    }
}

// The time stamp of a greeting that offers APOP ("<process.clock@host>"),
// or empty.
std::string ApopStamp(const std::string& greeting)
{
    const size_t open = greeting.find('<');
    const size_t close = open == std::string::npos ? open : greeting.find('>', open);
    if (close == std::string::npos)
        return {};
    std::string stamp = greeting.substr(open, close - open + 1);
    if (stamp.find('@') == std::string::npos || stamp.find_first_of(" \t") != std::string::npos)
        return {};
    return stamp;
}

// A capability list longer than this is no POP3 server's.
constexpr int kMaxCapabilityLines = 64;

// A capability line names its capability first, in any letter case.
bool NamesCapability(const std::string& line, const char* name)
{
    const std::string word = line.substr(0, line.find_first_of(" \t"));
    return strcasecmp(word.c_str(), name) == 0;
}

// The response code of a refusal ("-ERR [AUTH] ..."), in any letter case.
bool HasResponseCode(const std::string& reply, const char* code)
{
    const size_t open = reply.find_first_not_of(" \t", 4);
    if (open == std::string::npos || reply[open] != '[')
        return false;
    const size_t close = reply.find_first_of("]/", open);
    return close != std::string::npos &&
           strcasecmp(reply.substr(open + 1, close - open - 1).c_str(), code) == 0;
}

QSslConfiguration TlsConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (auto ca = platform::net::ExtraCaFile())
        config.setCaCertificates(config.caCertificates() + QSslCertificate::fromPath(QString::fromStdString(ca->string())));
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

class PopSocket final : public CPopSocket {
public:
    PopSocket(PopSocketOwner* owner, const std::string& server, int port, const std::string& password,
              const std::string& user, std::vector<PopCertificate::Digest>* trusted, bool ssl);
    ~PopSocket() override;

    void Continue() override;
    void Refuse() override;
    void AddTrustedFingerprint(const PopCertificate::Digest& digest) override;
    void Abandon() override;
    bool IsFinished() const override { return m_finished; }
    int GetState() const override { return m_state; }

private:
    void OnConnect();
    void OnEncrypted();
    void OnReceive();
    void OnSocketError();
    void OnSslErrors(const QList<QSslError>& errors);
    bool VerifyCertificate(const QList<QSslError>& errors);
    // Handles one reply line; false when the dialogue has ended.
    bool HandleReply(const std::string& reply);
    void SendUser();
    void SendPlainLogin();
    void StartTls();
    void Send(const std::string& command);
    void Fail(bool loginRefused) { Fail(loginRefused ? PopFailure::Login : PopFailure::Other); }
    void Fail(PopFailure failure);
    void Close();
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    PopSocketOwner* m_owner;
    std::string m_server;  // the name the certificate must carry
    std::string m_user;
    std::string m_password;
    bool m_ssl;
    std::vector<PopCertificate::Digest>* m_trusted;  // the controller's list
    QSslSocket* m_socket;
    std::string m_buffer;
    int m_state = Greeting;
    int m_count = 0;
    bool m_offersTls = false;
    std::string m_apopStamp;  // the greeting's time stamp: the server takes APOP
    int m_capabilityLines = 0;
    bool m_finished = false;
    // Over TLS: the dialogue may start (verified, or accepted by the user).
    bool m_cleared = false;
    bool m_awaitingAnswer = false;
};

PopSocket::PopSocket(PopSocketOwner* owner, const std::string& server, int port, const std::string& password,
                     const std::string& user, std::vector<PopCertificate::Digest>* trusted, bool ssl)
    : m_owner(owner),
      m_server(server),
      m_user(platform::Utf8ToCp1252(user)),
      m_password(platform::Utf8ToCp1252(password)),
      m_ssl(ssl),
      m_trusted(trusted),
      m_socket(new QSslSocket(this)),
      m_cleared(!ssl)
{
    connect(m_socket, &QSslSocket::connected, this, &PopSocket::OnConnect);
    connect(m_socket, &QSslSocket::readyRead, this, &PopSocket::OnReceive);
    connect(m_socket, &QSslSocket::errorOccurred, this, &PopSocket::OnSocketError);
    connect(m_socket, &QSslSocket::encrypted, this, &PopSocket::OnEncrypted);
    connect(m_socket, &QSslSocket::sslErrors, this, &PopSocket::OnSslErrors);
    std::string host = server;
    int realPort = port;
    if (auto remapped = platform::net::Remapped(server, port)) {
        host = remapped->host;
        realPort = remapped->port;
    }
    if (!m_ssl) {
        m_socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(realPort));
        return;
    }
    m_socket->setSslConfiguration(TlsConfiguration());
    m_socket->connectToHostEncrypted(QString::fromStdString(host), static_cast<quint16>(realPort),
                                     QString::fromStdString(server));
}

PopSocket::~PopSocket()
{
    Close();
}

void PopSocket::OnConnect()
{
    Trace("POP3: verbunden");
}

void PopSocket::OnEncrypted()
{
    if (!m_awaitingAnswer)
        m_cleared = true;
    OnReceive();
}

void PopSocket::OnSocketError()
{
    // A connection that fails or is dropped before the end reports nothing;
    // the next check of the timer starts afresh.
    if (m_finished)
        return;
    // The text tells a failed TLS handshake from a refused connection.
    Trace("POP3: Verbindungsfehler %d: %s", static_cast<int>(m_socket->error()),
          m_socket->errorString().toStdString().c_str());
    Close();
}

void PopSocket::OnSslErrors(const QList<QSslError>& errors)
{
    VerifyCertificate(errors);
    // The handshake may end; the dialogue itself waits for the user.
    m_socket->ignoreSslErrors();
}

bool PopSocket::VerifyCertificate(const QList<QSslError>& errors)
{
    const QSslCertificate peer = m_socket->peerCertificate();
    if (peer.isNull()) {
        Close();
        return false;
    }
    PopCertificate certificate;
    const QByteArray digest = peer.digest(QCryptographicHash::Sha1);
    if (digest.size() != static_cast<int>(certificate.digest.size())) {
        Close();
        return false;
    }
    std::copy(digest.begin(), digest.end(), certificate.digest.begin());
    if (m_trusted && std::find(m_trusted->begin(), m_trusted->end(), certificate.digest) != m_trusted->end())
        return true;
    certificate.subject = NameOf(peer.subjectInfo(QSslCertificate::CommonName) +
                                 peer.subjectInfo(QSslCertificate::Organization));
    certificate.issuer = NameOf(peer.issuerInfo(QSslCertificate::CommonName) +
                                peer.issuerInfo(QSslCertificate::Organization));
    // The user's clock is local time, and so are the times beside it.
    certificate.validFrom = peer.effectiveDate().toLocalTime().toString("dd.MM.yyyy HH:mm").toStdString();
    certificate.validTo = peer.expiryDate().toLocalTime().toString("dd.MM.yyyy HH:mm").toStdString();
    QStringList problems;
    for (const QSslError& error : errors) {
        const QString problem = ProblemText(error);
        if (!problems.contains(problem))
            problems << problem;
    }
    certificate.problem = problems.join("; ").toStdString();
    m_awaitingAnswer = true;
    m_cleared = false;
    m_owner->AskCertificate(this, certificate);
    return false;
}

void PopSocket::AddTrustedFingerprint(const PopCertificate::Digest& digest)
{
    if (m_trusted && std::find(m_trusted->begin(), m_trusted->end(), digest) == m_trusted->end())
        m_trusted->push_back(digest);
}

void PopSocket::Continue()
{
    if (m_finished || !m_awaitingAnswer)
        return;
    m_awaitingAnswer = false;
    m_cleared = true;
    if (m_socket->isEncrypted())
        OnReceive();
}

void PopSocket::Refuse()
{
    m_awaitingAnswer = false;
    Close();
}

void PopSocket::Abandon()
{
    Close();
}

void PopSocket::OnReceive()
{
    if (m_finished)
        return;
    const QByteArray data = m_socket->readAll();
    m_buffer.append(data.constData(), static_cast<size_t>(data.size()));
    if (!m_cleared) {
        // The greeting waits for the user's answer about the certificate; a
        // server that sends more than a reply meanwhile is not one to wait for.
        if (m_buffer.size() > kMaxReplyLength) {
            Trace("POP3: Antwort vor der Freigabe zu lang");
            Fail(false);
        }
        return;
    }
    // The login starts afresh on the line STLS has secured.
    if (m_state == Tls) {
        if (!m_socket->isEncrypted())
            return;
        SendUser();
    }
    size_t end;
    while (!m_finished && (end = m_buffer.find("\r\n")) != std::string::npos) {
        const std::string reply = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 2);
        Trace("Inhalt: %s\n", reply.c_str());
        if (!HandleReply(reply))
            return;
    }
    if (!m_finished && m_buffer.size() > kMaxReplyLength) {
        Trace("POP3: Antwort ohne Zeilenende");
        Fail(m_state == User || m_state == Pass);
    }
}

bool PopSocket::HandleReply(const std::string& reply)
{
    if (m_state == CapaList) {
        if (reply != ".") {
            m_offersTls = m_offersTls || NamesCapability(reply, "STLS");
            if (++m_capabilityLines > kMaxCapabilityLines) {
                Trace("POP3: Liste der Fähigkeiten zu lang");
                Fail(false);
                return false;
            }
            return true;
        }
        // Without a TLS library on this machine the check goes on as before.
        if (m_offersTls && QSslSocket::supportsSsl()) {
            Send("STLS\r\n");
            m_state = Stls;
        } else {
            SendPlainLogin();
        }
        return true;
    }
    const bool refused = IsErrReply(reply);
    switch (m_state) {
    case Greeting:
        if (refused)
            break;
        m_apopStamp = ApopStamp(reply);
        if (m_ssl) {
            SendUser();
        } else {
            Send("CAPA\r\n");
            m_state = Capa;
        }
        return true;
    case Capa:
        // A server without the command has no TLS to offer either.
        if (refused)
            SendPlainLogin();
        else
            m_state = CapaList;
        return true;
    case Stls:
        if (refused) {
            SendPlainLogin();
            return true;
        }
        StartTls();
        return false;
    case Apop:
        // A server that shows a stamp but has APOP switched off gets the
        // login it knows; one that says the login itself was wrong (RFC
        // 3206) would only be sent the password in the clear after it.
        if (refused && HasResponseCode(reply, "AUTH")) {
            Fail(true);
            return false;
        }
        if (refused) {
            SendUser();
            return true;
        }
        Send("NEW \r\n");
        m_state = New;
        return true;
    case User:
        if (refused)
            break;
        Send("PASS " + m_password + "\r\n");
        m_state = Pass;
        return true;
    case Pass:
        if (refused)
            break;
        Send("NEW \r\n");
        m_state = New;
        return true;
    case New:
        if (refused) {
            // Not the maker's server: the count of all messages will do.
            Send("STAT \r\n");
            m_state = Stat;
            return true;
        }
        [[fallthrough]];
    case Stat:
        if (refused)
            break;
        switch (CountOf(reply, m_count)) {
        case CountReply::Count:
            Send("QUIT \r\n");
            m_state = Quit;
            break;
        case CountReply::Bad:
            Trace("POP3: ungültige Anzahl: %s", reply.c_str());
            Fail(PopFailure::BadCount);
            return false;
        case CountReply::None: break;
        }
        return true;
    case Quit: {
        Close();
        m_owner->OnResult(this, m_count);
        return false;
    }
    default:
        break;
    }
    Fail(m_state == User || m_state == Pass);
    return false;
}

void PopSocket::SendUser()
{
    Send("USER " + m_user + "\r\n");
    m_state = User;
}

// On a line without TLS the password itself stays home where the server
// offers APOP: only the digest of its time stamp and the password is sent.
void PopSocket::SendPlainLogin()
{
    if (m_apopStamp.empty()) {
        SendUser();
        return;
    }
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(m_apopStamp + m_password), QCryptographicHash::Md5).toHex();
    Send("APOP " + m_user + " " + digest.toStdString() + "\r\n");
    m_state = Apop;
}

void PopSocket::StartTls()
{
    // Whatever came after the server's yes came in the clear, where anyone
    // could have put it: it is no reply of the secured line.
    m_buffer.clear();
    m_cleared = false;
    m_state = Tls;
    Trace("POP3: STLS");
    m_socket->setSslConfiguration(TlsConfiguration());
    m_socket->setPeerVerifyName(QString::fromStdString(m_server));
    m_socket->startClientEncryption();
}

void PopSocket::Send(const std::string& command)
{
    m_socket->write(command.data(), static_cast<qint64>(command.size()));
}

void PopSocket::Fail(PopFailure failure)
{
    Close();
    m_owner->OnError(this, failure);
}

void PopSocket::Close()
{
    m_finished = true;
    if (!m_socket)
        return;
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
}

void PopSocket::Trace(const char* format, ...)
{
    char line[1200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_owner->Trace(line);
}

}  // namespace

extern "C" CPopSocket* OnlineCreatePopSocket(PopSocketOwner* owner, const std::string& server, int port,
                                             const std::string& password, const std::string& user,
                                             std::vector<PopCertificate::Digest>* trusted, bool ssl)
{
    return new PopSocket(owner, server, port, password, user, trusted, ssl);
}
