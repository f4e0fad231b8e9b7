#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "online/Pop.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Shell.h"
#include "tests/foundation/SettingsTestFixture.h"
#include "tests/online/PopTestSupport.h"
#include "tests/support/DovecotPeer.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/TestRoot.h"

namespace {

using poptest::PumpUntil;

// The main window as the mailbox check sees it: it hands certificate
// questions back to the check (unless told to hold them) and counts timers.
class MailWindow : public platform::MessageTarget {
public:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override
    {
        if (msg == CPop::WM_CERTIFICATE_CHECK) {
            questions.push_back(lParam);
            if (answer && pop)
                pop->AnswerCertificate(lParam);
        } else if (msg == platform::WM_TIMER && wParam == CPop::TIMER_WEBMAIL) {
            ++webMailTimers;
            KillTimer(wParam);
        }
        return 0;
    }
    CPop* pop = nullptr;
    bool answer = true;
    std::vector<platform::LPARAM> questions;
    int webMailTimers = 0;
};

// A server certificate for 127.0.0.1 from a test CA (its certificate in
// folder/ca.pem); a null certificate when none could be made.
QSslConfiguration ServerTls(const std::filesystem::path& folder)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    std::string error;
    if (!testsupport::MakeTestCertificates(folder, {}, error))
        return config;
    QFile cert(QString::fromStdString((folder / "cert.pem").string()));
    QFile key(QString::fromStdString((folder / "key.pem").string()));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return config;
    config.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
    config.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
    return config;
}

// A TLS server with a certificate nobody trusts, on this thread's event
// loop: each connection goes to serve once its handshake is done.
class UntrustedTlsServer {
public:
    UntrustedTlsServer(const std::filesystem::path& folder, std::function<void(QSslSocket*)> serve)
    {
        const QSslConfiguration config = ServerTls(folder);
        if (config.localCertificate().isNull())
            return;
        m_server.setSslConfiguration(config);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, [this, serve] {
            serve(static_cast<QSslSocket*>(m_server.nextPendingConnection()));
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    int Port() const { return m_server.serverPort(); }

private:
    QSslServer m_server;
};

// One that sends without end: what a hostile server may do while the user
// is asked about its certificate.
class FloodingTlsServer {
public:
    explicit FloodingTlsServer(const std::filesystem::path& folder)
        : m_server(folder, [this](QSslSocket* socket) {
              const QByteArray junk(4096, '+');
              auto more = [socket, junk] {
                  if (socket->bytesToWrite() < 65536)
                      socket->write(junk);
              };
              QObject::connect(socket, &QSslSocket::encryptedBytesWritten, more);
              QObject::connect(socket, &QSslSocket::disconnected, [this] { ++m_closed; });
              more();
          })
    {
    }
    int Port() const { return m_server.Port(); }
    int Closed() const { return m_closed; }

private:
    UntrustedTlsServer m_server;
    int m_closed = 0;
};

// One that gives up on its first connection soon after the greeting, as a
// server does that waits no longer for a client whose user reads a
// question, and answers a whole dialogue on the connections after it.
class GivingUpTlsServer {
public:
    explicit GivingUpTlsServer(const std::filesystem::path& folder)
        : m_server(folder, [this](QSslSocket* socket) {
              socket->write("+OK ready\r\n");
              if (++m_connections == 1) {
                  QObject::connect(socket, &QSslSocket::disconnected, [this] { m_gaveUp = true; });
                  QTimer::singleShot(100, socket, [socket] { socket->disconnectFromHost(); });
                  return;
              }
              QObject::connect(socket, &QSslSocket::readyRead, [socket] {
                  while (socket->canReadLine()) {
                      const std::string line = socket->readLine().trimmed().toStdString();
                      socket->write(line.rfind("NEW", 0) == 0 ? "+OK 7 unread\r\n" : "+OK\r\n");
                  }
              });
          })
    {
    }
    int Port() const { return m_server.Port(); }
    int Connections() const { return m_connections; }
    bool GaveUp() const { return m_gaveUp; }

private:
    UntrustedTlsServer m_server;
    int m_connections = 0;
    bool m_gaveUp = false;
};

// A POP3 server that offers STLS and, in the same write as its yes, puts a
// refusal of the login on the plain line: what someone on the line could
// slip in before the handshake. Over TLS it answers a whole dialogue.
class InjectingStlsServer : public QTcpServer {
public:
    explicit InjectingStlsServer(const std::filesystem::path& folder) : m_config(ServerTls(folder))
    {
        if (!m_config.localCertificate().isNull())
            listen(QHostAddress::LocalHost, 0);
    }
    int Port() const { return serverPort(); }
    std::vector<std::string> commands;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setSslConfiguration(m_config);
        socket->write("+OK ready\r\n");
        QObject::connect(socket, &QSslSocket::readyRead, [this, socket] {
            while (socket->canReadLine()) {
                const std::string line = socket->readLine().trimmed().toStdString();
                commands.push_back(line);
                if (line == "CAPA") {
                    socket->write("+OK\r\nUSER\r\nSTLS\r\n.\r\n");
                } else if (line == "STLS") {
                    socket->write("+OK begin TLS\r\n-ERR injected\r\n");
                    socket->startServerEncryption();
                } else if (line.rfind("NEW", 0) == 0) {
                    socket->write("+OK 7 unread\r\n");
                } else {
                    socket->write("+OK\r\n");
                }
            }
        });
    }

private:
    QSslConfiguration m_config;
};

// A POP3 server that offers STLS, says yes, and answers the client's
// handshake with something that is no TLS.
class FailingStlsServer : public QTcpServer {
public:
    FailingStlsServer() { listen(QHostAddress::LocalHost, 0); }
    int Port() const { return serverPort(); }
    std::vector<std::string> commands;
    bool closed = false;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->write("+OK ready\r\n");
        QObject::connect(socket, &QTcpSocket::disconnected, [this] { closed = true; });
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
            if (!commands.empty() && commands.back() == "STLS") {
                socket->readAll();
                socket->write("-ERR this is no TLS\r\n");
                return;
            }
            while (socket->canReadLine()) {
                const std::string line = socket->readLine().trimmed().toStdString();
                commands.push_back(line);
                socket->write(line == "CAPA" ? "+OK\r\nUSER\r\nSTLS\r\n.\r\n" : "+OK\r\n");
            }
        });
    }
};

class PopTest : public settingstest::ProgramFolderTest {
protected:
    // The window below needs the application's loop to exist first.
    static void SetUpTestSuite() { poptest::App(); }
    void SetUp() override
    {
        poptest::App();
        ProgramFolderTest::SetUp();
    }
    void TearDown() override { platform::clock::SetTimeScaleForTest(1.0); }

    // The configuration and a stored login; mode as the "POP3" setting.
    void Configure(int port, int sslPort, const std::string& mode, const std::string& password = "secret",
                   const std::string& mailUrl = "https://webmail.example/login?u=%s&c=%s")
    {
        WriteConfig(std::string(settingstest::kMinimalConfig) + "[POP]\npopEnabled=1\npopSSLEnabled=1\nmailRequestEnabled=1\npopServer=127.0.0.1\npopPort=" +
                    std::to_string(port) + "\npopSSLPort=" + std::to_string(sslPort) + "\nmailRequestURL=" + mailUrl +
                    "\n");
        settings = std::make_unique<CSettings>();
        settings->SetPOP3(mode);
        settings->SetPOP3Postfach("alice");
        settings->SetPOPSpeichern("1");
        settings->SetDefaultBit(password);
        settings->SetSSLLogin(0);
        pop = std::make_unique<CPop>(settings.get(), &window);
        window.pop = pop.get();
    }
    void Answer(const std::string& lines) { testsupport::WriteFile(platform::PlatformRoot() / "msgbox.answers", lines); }
    // Starts a check and waits for its end.
    void Check()
    {
        pop->StartCheck();
        ASSERT_TRUE(PumpUntil([&] { return !pop->IsChecking(); }));
        // The sockets go with the next turn of the loop.
        PumpUntil([] { return false; }, 20);
    }
    static std::vector<std::string> Boxes()
    {
        std::vector<std::string> texts;
        for (const auto& box : platform::ReadMessageBoxLog())
            texts.push_back(box.text);
        return texts;
    }

    MailWindow window;
    std::unique_ptr<CSettings> settings;
    std::unique_ptr<CPop> pop;
};

class DovecotPopTest : public PopTest {
protected:
    void SetUp() override
    {
        PopTest::SetUp();
        dovecot = std::make_unique<testsupport::DovecotPeer>(m_root / "pop");
        dovecot->AddUser("alice", "secret");
    }
    // The client goes first: Dovecot ends only once its login processes
    // have, and one holding a check still open keeps it for seconds.
    void TearDown() override
    {
        window.pop = nullptr;
        pop.reset();
        dovecot->Stop();
        PopTest::TearDown();
    }
    void StartDovecot() { ASSERT_TRUE(dovecot->Start()) << dovecot->LastError(); }
    // The server's certificate as one a real mail provider has.
    void TrustDovecot()
    {
        testsupport::WriteFile(platform::PlatformRoot() / "net" / "ca.pem", testsupport::ReadFile(dovecot->CaFile()));
    }
    // Dovecot's line of the login, empty when there was none.
    std::string LoginLine() const
    {
        const std::string log = dovecot->Log();
        const size_t at = log.find("Login: user=<alice>");
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    }
    std::unique_ptr<testsupport::DovecotPeer> dovecot;
};

TEST_F(DovecotPopTest, UnreadMailIsCountedWithStatWhenTheServerLacksNew)
{
    dovecot->AddMail("alice", "Subject: one\r\n\r\nhello\r\n");
    dovecot->AddMail("alice", "Subject: two\r\n\r\nhello\r\n");
    StartDovecot();
    TrustDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1");
    Check();
    EXPECT_EQ(pop->GetLastCount(), 2);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Sie haben zur Zeit  2  ungelesene E-Mail(s)!");
}

TEST_F(DovecotPopTest, EmptyMailboxIsToldAfterTheFirstCheckOnly)
{
    StartDovecot();
    TrustDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1");
    Check();
    Check();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Sie haben zur Zeit keine ungelesenen Mails!");
}

// Online with nobody at the screen, the twenty-minute check runs on inside
// the open notice's loop: a new notice for each would pile up without end.
TEST_F(DovecotPopTest, ChecksWhileTheNoticeIsOpenAddNoSecondNotice)
{
    dovecot->AddMail("alice", "Subject: one\r\n\r\nhello\r\n");
    StartDovecot();
    TrustDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1");
    int shown = 0;
    int open = 0;
    int mostOpen = 0;
    platform::SetMessageBoxDisplay([&](void*, const std::string&, const std::string&, uint32_t) {
        ++shown;
        mostOpen = std::max(mostOpen, ++open);
        if (shown == 1) {
            for (int check = 0; check < 2; ++check) {
                pop->StartCheck();
                PumpUntil([&] { return !pop->IsChecking(); });
            }
        }
        --open;
        return platform::IDOK;
    });
    Check();
    EXPECT_EQ(mostOpen, 1);
    EXPECT_EQ(pop->GetLastCount(), 1);
    // Once the user has closed it, the next check tells of the mail again.
    Check();
    platform::SetMessageBoxDisplay(nullptr);
    EXPECT_EQ(shown, 2);
}

TEST_F(DovecotPopTest, WrongPasswordShowsTheLoginError)
{
    StartDovecot();
    TrustDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1", "wrong");
    Check();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("Bitte überprüfen Sie Benutzername und Passwort."), std::string::npos);
}

// Without a stored password the user is asked at each check: a cancel or an
// empty field checks nothing, a ticked save box keeps the login. The
// twenty-minute check that comes while the prompt waits for the user (its
// loop runs the window's timers) asks no second time.
TEST_F(DovecotPopTest, UnsavedPasswordIsAskedForOnceAtATime)
{
    dovecot->AddUser("bob", "bobsecret");
    dovecot->AddMail("bob", "Subject: one\r\n\r\nhello\r\n");
    StartDovecot();
    TrustDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1");
    settings->SetPOPSpeichern("0");
    settings->SetDefaultBit("");

    struct Reply {
        bool ok;
        std::string user, password;
        bool save;
    };
    std::vector<Reply> replies;
    std::vector<std::string> shownUsers;
    bool checkWhileOpen = false;
    pop->SetPasswordPrompt([&](std::string& user, std::string& password, bool& save) {
        shownUsers.push_back(user);
        const size_t asked = shownUsers.size();
        if (checkWhileOpen) {
            checkWhileOpen = false;
            pop->StartCheck();
            PumpUntil([] { return false; }, 200);
        }
        const Reply reply = asked <= replies.size() ? replies[asked - 1] : Reply{};
        user = reply.user;
        password = reply.password;
        save = reply.save;
        return reply.ok;
    });

    replies = {{false, "bob", "bobsecret", true}, {true, "bob", "", true}};
    for (int check = 0; check < 2; ++check) {
        pop->StartCheck();
        EXPECT_FALSE(pop->IsChecking()) << check;
    }
    EXPECT_EQ(settings->GetPOPSpeichern(), "0");
    EXPECT_EQ(settings->GetPOP3Postfach(), "alice");

    checkWhileOpen = true;
    replies.push_back({true, "bob", "bobsecret", true});
    Check();
    EXPECT_EQ(shownUsers, (std::vector<std::string>{"alice", "alice", "alice"}));
    EXPECT_EQ(pop->GetLastCount(), 1);
    EXPECT_EQ(settings->GetPOPSpeichern(), "1");
    EXPECT_EQ(settings->GetPOP3Postfach(), "bob");
    EXPECT_EQ(settings->GetDefaultBit(), "bobsecret");

    // Saved: the next check asks nothing.
    Check();
    EXPECT_EQ(shownUsers.size(), 3u);
    EXPECT_EQ(pop->GetLastCount(), 1);
}

// A server without TLS that offers APOP gets the digest, never the
// password: also not after it refused a wrong one.
TEST_F(DovecotPopTest, WithoutTlsTheLoginIsApopAndAWrongPasswordStaysHome)
{
    dovecot->OfferApopWithoutTls();
    dovecot->AddMail("alice", "Subject: one\r\n\r\nhello\r\n");
    dovecot->AddMail("alice", "Subject: two\r\n\r\nhello\r\n");
    StartDovecot();
    Configure(dovecot->Port(), 1, "1");
    Check();
    EXPECT_EQ(pop->GetLastCount(), 2);
    EXPECT_NE(LoginLine().find("method=APOP"), std::string::npos) << dovecot->Log();

    Configure(dovecot->Port(), 1, "1", "wrong");
    Check();
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_NE(Boxes()[1].find("Bitte überprüfen Sie Benutzername und Passwort."), std::string::npos);
    // Dovecot counts the attempts of a line once it has closed.
    std::string failed;
    ASSERT_TRUE(PumpUntil([&] {
        const std::string log = dovecot->Log();
        const size_t at = log.find("auth failed");
        failed = at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
        return !failed.empty();
    }));
    EXPECT_NE(failed.find("1 attempts"), std::string::npos) << failed;
    EXPECT_NE(failed.find("method=APOP"), std::string::npos) << failed;
}

TEST_F(DovecotPopTest, TrustedServerOverTlsIsCheckedWithoutQuestion)
{
    dovecot->AddMail("alice", "Subject: one\r\n\r\nhello\r\n");
    StartDovecot();
    TrustDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1");
    settings->SetSSLLogin(1);
    Check();
    EXPECT_TRUE(window.questions.empty());
    EXPECT_EQ(pop->GetLastCount(), 1);
}

TEST_F(DovecotPopTest, APlainLoginMovesToTlsWhenTheServerOffersIt)
{
    dovecot->AddMail("alice", "Subject: one\r\n\r\nhello\r\n");
    StartDovecot();
    TrustDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1");
    Check();
    EXPECT_EQ(pop->GetLastCount(), 1);
    EXPECT_TRUE(window.questions.empty());
    ASSERT_TRUE(PumpUntil([&] { return !LoginLine().empty(); }));
    EXPECT_NE(LoginLine().find(", TLS"), std::string::npos) << LoginLine();
}

// Another test's server that took one of Dovecot's ports between its look
// for a free one and Dovecot's bind accepts in Dovecot's place until Dovecot
// finds the port taken and ends: the peer is not taken for started until it
// greets as itself, and both its ports then reach it.
TEST_F(DovecotPopTest, APortAnotherServerTookIsNotTakenForThePeers)
{
    dovecot->AddMail("alice", "Subject: one\r\n\r\nhello\r\n");
    for (const bool sslPortTaken : {false, true}) {
        SCOPED_TRACE(sslPortTaken ? "the TLS port taken" : "the plain port taken");
        testsupport::OtherServer other;
        const int taken = other.Port();
        ASSERT_NE(taken, 0);
        dovecot->Stop();
        dovecot->TryPortsFirst(sslPortTaken ? testsupport::FreeLoopbackPort() : taken,
                               sslPortTaken ? taken : testsupport::FreeLoopbackPort());
        StartDovecot();
        EXPECT_NE(dovecot->Port(), taken);
        EXPECT_NE(dovecot->SslPort(), taken);
        TrustDovecot();
        for (const int sslLogin : {0, 1}) {
            Configure(dovecot->Port(), dovecot->SslPort(), "1");
            settings->SetSSLLogin(sslLogin);
            Check();
            EXPECT_EQ(pop->GetLastCount(), 1) << "SSLLogin " << sslLogin;
        }
        window.pop = nullptr;
        pop.reset();
    }
}

// The certificate of a server that was asked for TLS (SSLLogin) and of one
// that offered it (STLS) are both the user's to accept.
class DovecotPopCertificateTest : public DovecotPopTest, public testing::WithParamInterface<int> {};

TEST_P(DovecotPopCertificateTest, UnknownCertificateRefusedSendsNoLogin)
{
    StartDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1");
    settings->SetSSLLogin(GetParam());
    Answer("NO vertrauen\n");
    pop->StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return !pop->IsChecking(); }));
    EXPECT_EQ(window.questions.size(), 1u);
    // Only the question was shown: no result, no login error.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("SHA-1: "), std::string::npos);
    // Why, in the question's language: the test CA is nobody's.
    EXPECT_NE(Boxes()[0].find("(der Aussteller des Zertifikats ist nicht bekannt)"), std::string::npos) << Boxes()[0];
    ASSERT_TRUE(PumpUntil([&] { return dovecot->Log().find("Disconnected") != std::string::npos; }));
    EXPECT_EQ(dovecot->Log().find("user=<alice>"), std::string::npos) << dovecot->Log();
}

TEST_P(DovecotPopCertificateTest, AcceptedCertificateIsRememberedForTheRun)
{
    dovecot->AddMail("alice", "Subject: one\r\n\r\nhello\r\n");
    StartDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1");
    settings->SetSSLLogin(GetParam());
    Answer("YES vertrauen\n");
    Check();
    EXPECT_EQ(pop->GetLastCount(), 1);
    Check();
    EXPECT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(pop->GetTrusted().size(), 1u);
}

// The twenty-minute check runs on inside the open question's loop as well:
// it would only ask about the same certificate again, box upon box.
TEST_P(DovecotPopCertificateTest, ChecksWhileTheQuestionIsOpenAskNoSecondTime)
{
    dovecot->AddMail("alice", "Subject: one\r\n\r\nhello\r\n");
    StartDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1");
    settings->SetSSLLogin(GetParam());
    int questions = 0;
    int open = 0;
    int mostOpen = 0;
    platform::SetMessageBoxDisplay([&](void*, const std::string& text, const std::string&, uint32_t) {
        if (text.find("SHA-1: ") == std::string::npos)
            return platform::IDOK;
        mostOpen = std::max(mostOpen, ++open);
        if (++questions == 1) {
            for (int check = 0; check < 2; ++check) {
                pop->StartCheck();
                PumpUntil([] { return false; }, 300);
            }
        }
        --open;
        return platform::IDYES;
    });
    Check();
    platform::SetMessageBoxDisplay(nullptr);
    EXPECT_EQ(mostOpen, 1);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(pop->GetLastCount(), 1) << "the answer goes to the check it was asked for";
    EXPECT_EQ(pop->GetTrusted().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(SslLogin, DovecotPopCertificateTest, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param ? "ImplicitTls" : "Stls");
                         });

TEST_F(DovecotPopTest, LateCertificateAnswerForAReplacedCheckIsDropped)
{
    StartDovecot();
    Configure(dovecot->Port(), dovecot->SslPort(), "1");
    settings->SetSSLLogin(1);
    window.answer = false;
    pop->StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return !window.questions.empty(); }));
    pop->StartCheck();
    pop->AnswerCertificate(window.questions.front());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(pop->IsChecking());
    // The check that replaced it asks for itself: the late answer let
    // nothing through.
    EXPECT_TRUE(PumpUntil([&] { return window.questions.size() == 2; }));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(pop->IsChecking());
}

TEST_F(PopTest, ServerFloodingWhileTheCertificateIsAskedAboutEndsTheCheck)
{
    FloodingTlsServer server(m_root / "flood");
    ASSERT_NE(server.Port(), 0);
    Configure(1, server.Port(), "1");
    settings->SetSSLLogin(1);
    window.answer = false;
    pop->StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return !window.questions.empty(); }));
    EXPECT_TRUE(PumpUntil([&] { return !pop->IsChecking(); }, 10000)) << "what came meanwhile would only grow";
    EXPECT_TRUE(PumpUntil([&] { return server.Closed() == 1; }, 10000));
    EXPECT_TRUE(Boxes().empty());
}

// A yes that comes after the server gave up waiting (Dovecot does after
// three minutes) still holds: the check runs again at once, without asking.
TEST_F(PopTest, AYesAfterTheServerGaveUpStillHolds)
{
    GivingUpTlsServer server(m_root / "giving-up");
    ASSERT_NE(server.Port(), 0);
    Configure(1, server.Port(), "1");
    settings->SetSSLLogin(1);
    int questions = 0;
    platform::SetMessageBoxDisplay([&](void*, const std::string& text, const std::string&, uint32_t) {
        if (text.find("SHA-1: ") == std::string::npos)
            return platform::IDOK;
        ++questions;
        EXPECT_TRUE(PumpUntil([&] { return server.GaveUp(); }));
        PumpUntil([] { return false; }, 200);
        return platform::IDYES;
    });
    Check();
    platform::SetMessageBoxDisplay(nullptr);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(pop->GetLastCount(), 7);
    EXPECT_EQ(pop->GetTrusted().size(), 1u);
}

TEST_F(PopTest, WhatCameInTheClearBeforeTheHandshakeIsNoReply)
{
    InjectingStlsServer server(m_root / "stls");
    ASSERT_NE(server.Port(), 0);
    testsupport::WriteFile(platform::PlatformRoot() / "net" / "ca.pem", testsupport::ReadFile(m_root / "stls" / "ca.pem"));
    Configure(server.Port(), 1, "1");
    Check();
    EXPECT_TRUE(window.questions.empty());
    EXPECT_EQ(pop->GetLastCount(), 7);
    EXPECT_EQ(server.commands, (std::vector<std::string>{"CAPA", "STLS", "USER alice", "PASS secret", "NEW", "QUIT"}));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Sie haben zur Zeit  7  ungelesene E-Mail(s)!");
}

// The secured line never comes: the check ends as one whose connection
// failed, with the reason in the trace, and the login never goes out in
// the clear.
TEST_F(PopTest, AFailedStlsHandshakeEndsTheCheckWithoutAPlainLogin)
{
    FailingStlsServer server;
    ASSERT_NE(server.Port(), 0);
    Configure(server.Port(), 1, "1");
    const auto traceFile = m_root / "trace.txt";
    trace::Configure(true, traceFile.string());
    pop->StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return server.closed; }));
    trace::Configure(false, "");
    EXPECT_EQ(server.commands, (std::vector<std::string>{"CAPA", "STLS"}));
    EXPECT_TRUE(Boxes().empty());
    const std::string trace = testsupport::ReadFile(traceFile);
    const size_t at = trace.find("POP3: Verbindungsfehler");
    ASSERT_NE(at, std::string::npos) << trace;
    EXPECT_NE(trace.find("SSL", at), std::string::npos) << trace.substr(at);
}

// Each case: the server's replies in turn, the commands the check must send,
// and what the user sees.
struct DialogueCase {
    const char* name;
    std::vector<std::string> replies;
    std::vector<std::string> commands;
    int count;  // -1: no result
    const char* box;  // a fragment, or null for no box
};

class ScriptedPopTest : public PopTest, public testing::WithParamInterface<DialogueCase> {};

TEST_P(ScriptedPopTest, DialogueStaysInStep)
{
    const DialogueCase& c = GetParam();
    poptest::ScriptedPopPeer peer(c.replies);
    Configure(peer.Port(), 1, "1");
    Check();
    ASSERT_TRUE(PumpUntil([&] { return peer.Closed() == 1; }))
        << peer.Commands().size() << " connections, " << peer.Closed() << " closed";
    ASSERT_EQ(peer.Commands().size(), 1u);
    EXPECT_EQ(peer.Commands()[0], c.commands);
    const auto boxes = Boxes();
    if (c.box) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    if (c.count >= 0) {
        EXPECT_EQ(pop->GetLastCount(), c.count);
    }
}

const std::vector<std::string> kFull = {"CAPA", "USER alice", "PASS secret", "NEW ", "QUIT "};
const char* const kCapa = "+OK\r\nTOP\r\nUSER\r\n.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Replies, ScriptedPopTest,
    testing::Values(
        DialogueCase{"NewCounts", {"+OK hi\r\n", kCapa, "+OK\r\n", "+OK\r\n", "+OK 3 unread\r\n", "+OK bye\r\n"},
                     kFull, 3, "  3  ungelesene"},
        DialogueCase{"StatAfterNewRefused",
                     {"+OK hi\r\n", kCapa, "+OK\r\n", "+OK\r\n", "-ERR unknown\r\n", "+OK 12 34567\r\n",
                      "+OK bye\r\n"},
                     {"CAPA", "USER alice", "PASS secret", "NEW ", "STAT ", "QUIT "}, 12, "  12  ungelesene"},
        DialogueCase{"LowerCaseErrGreeting", {"-err go away\r\n"}, {}, -1, nullptr},
        DialogueCase{"UserRefused", {"+OK hi\r\n", kCapa, "-ERR no such user\r\n"}, {"CAPA", "USER alice"}, -1,
                     "Passwort."},
        DialogueCase{"PassRefused", {"+OK hi\r\n", kCapa, "+OK\r\n", "-ERR wrong\r\n"},
                     {"CAPA", "USER alice", "PASS secret"}, -1, "Passwort."},
        DialogueCase{"StatRefused", {"+OK hi\r\n", kCapa, "+OK\r\n", "+OK\r\n", "-ERR\r\n", "-ERR\r\n"},
                     {"CAPA", "USER alice", "PASS secret", "NEW ", "STAT "}, -1, nullptr},
        DialogueCase{"RepliesCutByTheNetwork",
                     {"+OK Dov|ecot ready.\r|\n", "+OK\r\nUS|ER\r\n.|\r\n", "+|OK\r\n", "+OK\r\n", "+OK 5|\r\n",
                      "+OK bye\r\n"},
                     kFull, 5, "  5  ungelesene"},
        DialogueCase{"CountlessReplyKeepsTheState",
                     {"+OK hi\r\n", kCapa, "+OK\r\n", "+OK\r\n", "+OK\r\n+OK 4\r\n", "+OK bye\r\n"}, kFull, 4,
                     "  4  ungelesene"},
        // A count no mailbox holds is no count: a clear error, not the
        // number's low bits, and the check ends without a QUIT.
        DialogueCase{"CountBeyond32Bits",
                     {"+OK hi\r\n", kCapa, "+OK\r\n", "+OK\r\n", "+OK 4294967299 unread\r\n", "+OK bye\r\n"},
                     {"CAPA", "USER alice", "PASS secret", "NEW "}, -1, "ungültige Anzahl"},
        DialogueCase{"StatCountBeyond64Bits",
                     {"+OK hi\r\n", kCapa, "+OK\r\n", "+OK\r\n", "-ERR unknown\r\n",
                      "+OK 123456789012345678901234 5\r\n", "+OK bye\r\n"},
                     {"CAPA", "USER alice", "PASS secret", "NEW ", "STAT "}, -1, "ungültige Anzahl"},
        DialogueCase{"NegativeCount",
                     {"+OK hi\r\n", kCapa, "+OK\r\n", "+OK\r\n", "+OK -2\r\n", "+OK bye\r\n"},
                     {"CAPA", "USER alice", "PASS secret", "NEW "}, -1, "ungültige Anzahl"},
        // Servers that have no TLS to offer still get the login in plain.
        DialogueCase{"CapaUnknown", {"+OK hi\r\n", "-ERR what\r\n", "+OK\r\n", "+OK\r\n", "+OK 2\r\n", "+OK bye\r\n"},
                     kFull, 2, "  2  ungelesene"},
        DialogueCase{"StlsListedButRefused",
                     {"+OK hi\r\n", "+OK\r\nstls\r\n.\r\n", "-ERR not now\r\n", "+OK\r\n", "+OK\r\n",
                      "+OK 1\r\n", "+OK bye\r\n"},
                     {"CAPA", "STLS", "USER alice", "PASS secret", "NEW ", "QUIT "}, 1, "  1  ungelesene"},
        // A stamp in the greeting offers APOP; a server that has it off
        // still gets the login it knows.
        DialogueCase{"ApopOfferedButOff",
                     {"+OK ready <1.2@pop.example>\r\n", kCapa, "-ERR no APOP\r\n", "+OK\r\n", "+OK\r\n",
                      "+OK 6\r\n", "+OK bye\r\n"},
                     {"CAPA", "APOP alice 9e80c1a30c626f4ef208fb99b5aabfdb", "USER alice", "PASS secret", "NEW ",
                      "QUIT "},
                     6, "  6  ungelesene"},
        // Refused for its login (RFC 3206): the password is wrong, and sent
        // in the clear after it, a listener on the line would read it.
        DialogueCase{"ApopRefusedForItsLogin",
                     {"+OK ready <1.2@pop.example>\r\n", kCapa, "-ERR [AUTH] Authentication failed.\r\n"},
                     {"CAPA", "APOP alice 9e80c1a30c626f4ef208fb99b5aabfdb"}, -1, "Passwort."}),
    [](const testing::TestParamInfo<DialogueCase>& info) { return std::string(info.param.name); });

TEST_F(PopTest, APlainLineWithApopNeverCarriesThePassword)
{
    // The example of RFC 1939.
    poptest::ScriptedPopPeer peer({"+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n", kCapa,
                                   "+OK maildrop has 2 messages\r\n", "+OK 2\r\n", "+OK bye\r\n"});
    Configure(peer.Port(), 1, "1", "tanstaaf");
    Check();
    ASSERT_TRUE(PumpUntil([&] { return peer.Closed() == 1; }));
    ASSERT_EQ(peer.Commands().size(), 1u);
    EXPECT_EQ(peer.Commands()[0], (std::vector<std::string>{"CAPA", "APOP alice c4c9334bac560ecc979e58001b3e22fb",
                                                            "NEW ", "QUIT "}));
    EXPECT_EQ(pop->GetLastCount(), 2);
}

TEST_F(PopTest, NewCheckClosesAHungOne)
{
    poptest::ScriptedPopPeer peer({"+OK hi\r\n", ""});
    Configure(peer.Port(), 1, "1");
    pop->StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return !peer.Commands().empty() && !peer.Commands()[0].empty(); }));
    pop->StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return peer.Closed() >= 1 && peer.Commands().size() == 2; }));
    EXPECT_TRUE(pop->IsChecking());
}

TEST_F(PopTest, WebMailIsOfferedOnceAndOpenedWithTheLogin)
{
    poptest::ScriptedPopPeer peer({"+OK hi\r\n", kCapa, "+OK\r\n", "+OK\r\n", "+OK 0\r\n", "+OK bye\r\n"});
    Configure(peer.Port(), 1, "2");
    testsupport::WriteFile(platform::ShellLaunchLogFile(), "");
    const std::filesystem::path leftover = settings->GetDataFolderFilePath("webmail.html");
    testsupport::WriteFile(leftover, "a page a crash left behind");
    platform::clock::SetTimeScaleForTest(0.001);
    Check();
    EXPECT_FALSE(std::filesystem::exists(leftover)) << "a check clears an old page";
    ASSERT_TRUE(PumpUntil([&] { return window.webMailTimers == 1; }));
    Answer("YES Postfach\n");
    pop->OpenWebMail();
    // The login is no argument of the browser, where other users could
    // read it: the browser opens a page of the user's own that forwards.
    const auto launched = platform::ReadShellLaunchLog();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].find("c="), std::string::npos) << launched[0];
    struct stat st {};
    ASSERT_EQ(::stat(launched[0].c_str(), &st), 0) << launched[0];
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string page = testsupport::ReadFile(launched[0]);
    const std::string prefix = "https://webmail.example/login?u=alice&amp;c=";
    const size_t at = page.find("url=" + prefix);
    ASSERT_NE(at, std::string::npos) << page;
    EXPECT_NE(page[at + 4 + prefix.size()], '"') << "the login value follows";
    pop.reset();
    EXPECT_FALSE(std::filesystem::exists(launched[0])) << "the page goes with the program";
}

TEST(WebMailUrl, IsBuiltFromTheConfiguredTextOnlyForHttps)
{
    EXPECT_EQ(CPop::BuildWebMailUrl("https://w.example/l?u=%s&c=%s", "a b&c%s", "X%2B"),
              "https://w.example/l?u=a%20b%26c%25s&c=X%2B");
    EXPECT_EQ(CPop::BuildWebMailUrl("http://w.example/l?u=%s&c=%s", "alice", "X"), "");
    EXPECT_EQ(CPop::BuildWebMailUrl("HTTPS://w.example/l?u=%s", "alice", "X"), "HTTPS://w.example/l?u=alice");
    EXPECT_EQ(CPop::BuildWebMailUrl("HTTP://w.example/l?u=%s", "alice", "X"), "");
    EXPECT_EQ(CPop::BuildWebMailUrl("https://w.example/%n%d?u=%s", "alice", "X"), "https://w.example/%n%d?u=alice");
}

}  // namespace
