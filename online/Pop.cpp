#include "online/Pop.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QString>

#include "foundation/KelpoConfig.h"
#include "foundation/Rc4.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "foundation/UrlEncode.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Shell.h"
#include "platform/Text.h"

namespace {

constexpr int kTitle = 138;
constexpr int kUnread = 5594;
constexpr int kNoUnread = 5595;
constexpr int kOpenMailbox = 5596;
constexpr int kCheckFailed = 5671;
constexpr const char* kWebMailPage = "webmail.html";

std::string HexDigest(const PopCertificate::Digest& digest)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < digest.size(); ++i) {
        std::snprintf(byte, sizeof byte, i ? ":%02X" : "%02X", digest[i]);
        text += byte;
    }
    return text;
}

// The table text with its "%d" filled in; the text is never a format.
std::string WithCount(std::string text, int count)
{
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    return text;
}

}  // namespace

CPop::CPop(CSettings* settings, platform::MessageTarget* window) : m_pSettings(settings), m_pWindow(window) {}

CPop::~CPop()
{
    ReleaseSocket();
    if (!m_webMailPage.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_webMailPage, ec);
    }
}

std::string CPop::Text(int id) const
{
    return m_pSettings->GetStrings().GetString(id);
}

int CPop::ShowNotice(const std::string& text, uint32_t style)
{
    // The notice still open tells the user of the mail already; one more
    // each twenty minutes would pile up for as long as nobody is there.
    if (m_noticeOpen)
        return platform::IDCANCEL;
    m_noticeOpen = true;
    const int answer = platform::MessageBox(m_boxOwner, text, Text(kTitle), style);
    m_noticeOpen = false;
    return answer;
}

void CPop::ReleaseSocket()
{
    if (!m_socket)
        return;
    m_socket->Abandon();
    // Often called from inside one of the socket's own handlers.
    m_socket->deleteLater();
    m_socket = nullptr;
}

void CPop::StartCheck()
{
    // The forwarding page has long been read by the browser by the next
    // check (20 minutes); one that a crash left behind goes too.
    std::error_code ec;
    std::filesystem::remove(m_pSettings->GetDataFolderFilePath(kWebMailPage), ec);
    m_webMailPage.clear();
    const std::string mode = m_pSettings->GetPOP3();
    if (mode.empty() || mode == "0")
        return;
    // The prompt or the certificate question still open belongs to the
    // check under way: its loop runs the twenty-minute timer, and a new
    // check would only ask again, box upon box, for as long as nobody is
    // there.
    if (m_promptOpen || m_questionOpen)
        return;
    // A check that never ended (a server that went quiet) gives way.
    ReleaseSocket();
    std::string user = m_pSettings->GetPOP3Postfach();
    std::string password;
    if (m_pSettings->GetPOPSpeichern() != "1") {
        if (!m_prompt)
            return;
        bool save = false;
        m_promptOpen = true;
        const bool answered = m_prompt(user, password, save);
        m_promptOpen = false;
        if (!answered)
            return;
        if (user.empty() || password.empty())
            return;
        if (save) {
            m_pSettings->SetPOPSpeichern("1");
            m_pSettings->SetDefaultBit(password);
            m_pSettings->SetPOP3Postfach(user);
        }
    } else {
        password = m_pSettings->GetDefaultBit();
        if (user.empty() || password.empty())
            return;
    }
    m_user = user;
    m_password = password;
    m_ssl = m_pSettings->GetSSLLogin() != 0;
    Connect();
}

void CPop::Connect()
{
    const KelpoConfig& config = m_pSettings->GetConfig();
    const int port = m_ssl ? config.GetPopSslPort() : config.GetPopPort();
    m_socket = CreatePopSocket(this, config.GetPopServer(), port, m_password, m_user, &m_trusted, m_ssl);
}

void CPop::Trace(const std::string& line) { TraceMessage("%s", line.c_str()); }

void CPop::OnResult(CPopSocket* socket, int count)
{
    if (socket != m_socket)
        return;
    ReleaseSocket();
    m_mode = std::atoi(m_pSettings->GetPOP3().c_str());
    m_count = count;
    const bool first = m_firstCheck;
    m_firstCheck = false;
    if (m_mode == 1) {
        const uint32_t style = platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_SYSTEMMODAL;
        if (first && count == 0)
            ShowNotice(Text(kNoUnread), style);
        else if (count > 0)
            ShowNotice(WithCount(Text(kUnread), count), style);
    } else if ((m_mode == 2 || m_mode == 3) && (count > 0 || first)) {
        if (m_pWindow)
            m_pWindow->SetTimer(TIMER_WEBMAIL, kWebMailDelayMs);
    }
}

void CPop::OnError(CPopSocket* socket, PopFailure failure)
{
    if (socket != m_socket)
        return;
    ReleaseSocket();
    const uint32_t style = platform::MB_OK | platform::MB_ICONERROR | platform::MB_SYSTEMMODAL;
    if (failure == PopFailure::Login)
        ShowNotice(Text(kCheckFailed) + "Bitte überprüfen Sie Benutzername und Passwort.", style);
    else if (failure == PopFailure::BadCount)
        ShowNotice(Text(kCheckFailed) + "Der Server hat eine ungültige Anzahl von Nachrichten gemeldet.", style);
}

void CPop::AskCertificate(CPopSocket* socket, const PopCertificate& certificate)
{
    const platform::LPARAM id = m_nextQuestion++;
    m_questions[id] = PendingQuestion{socket, certificate};
    if (!m_pWindow || !m_pWindow->PostMessage(WM_CERTIFICATE_CHECK, 0, id))
        m_questions.erase(id);
}

void CPop::AnswerCertificate(platform::LPARAM record)
{
    auto it = m_questions.find(record);
    if (it == m_questions.end())
        return;
    PendingQuestion question = std::move(it->second);
    m_questions.erase(it);
    if (!m_socket || question.socket != m_socket || m_socket->IsFinished())
        return;
    const PopCertificate& c = question.certificate;
    const std::string text = "Das Zertifikat des Postfach-Servers konnte nicht bestätigt werden" +
                             (c.problem.empty() ? std::string() : " (" + c.problem + ")") +
                             ".\n\nAusgestellt für: " + c.subject + "\nAusgestellt von: " + c.issuer +
                             "\nGültig von " + c.validFrom + " bis " + c.validTo + "\nSHA-1: " + HexDigest(c.digest) +
                             "\n\nMöchten Sie diesem Zertifikat vertrauen?";
    CPopSocket* const asked = m_socket;
    m_questionOpen = true;
    const int answer = platform::MessageBox(m_boxOwner, text, Text(kTitle),
                                            platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_SYSTEMMODAL);
    m_questionOpen = false;
    // A check that failed meanwhile has been let go: the answer has no
    // check to go to.
    if (m_socket != asked)
        return;
    if (answer == platform::IDYES) {
        m_socket->AddTrustedFingerprint(c.digest);
        if (!m_socket->IsFinished()) {
            m_socket->Continue();
            return;
        }
        // The server did not wait for the answer: the same check once
        // more, which now goes through without asking.
        ReleaseSocket();
        Connect();
    } else {
        m_socket->Refuse();
        ReleaseSocket();
    }
}

std::string CPop::BuildWebMailUrl(const std::string& format, const std::string& user, const std::string& loginValue)
{
    const std::string values[] = {PercentEncode(platform::Utf8ToCp1252(user)), loginValue};
    size_t next = 0;
    std::string url;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's' && next < 2) {
                url += values[next++];
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                url += '%';
                ++i;
                continue;
            }
        }
        url += format[i];
    }
    if (!platform::StartsWithNoCase(url, "https://") || !platform::IsSafeLaunchUrl(url))
        return {};
    return url;
}

void CPop::OpenWebMail()
{
    const std::string first = m_count <= 0 ? Text(kNoUnread) : WithCount(Text(kUnread), m_count);
    const int answer =
        ShowNotice(first + Text(kOpenMailbox), platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_SYSTEMMODAL);
    if (answer != platform::IDYES)
        return;
    const std::string key = platform::Utf8ToCp1252(m_user);
    std::string loginValue;
    if (EncryptToBase64(key.c_str(), platform::Utf8ToCp1252(m_password), &loginValue) < 0)
        return;
    const std::string url = BuildWebMailUrl(m_pSettings->GetConfig().GetMailRequestUrl(), m_user, loginValue);
    if (url.empty()) {
        TraceMessage("Web-Mail: die konfigurierte Adresse ist keine https-Adresse");
        return;
    }
    // The login value opens the mailbox as the password does, and every user
    // of the machine can read a program's command line: the browser is given
    // a page of the user's own that forwards it to the address.
    const std::string page = m_pSettings->GetDataFolderFilePath(kWebMailPage);
    const QString target = QString::fromStdString(url).toHtmlEscaped();
    const QString html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                         "<meta name=\"referrer\" content=\"no-referrer\">"
                         "<meta http-equiv=\"refresh\" content=\"0; url=" + target + "\"></head>\n"
                         "<body><a href=\"" + target + "\">" + target + "</a></body></html>\n";
    std::error_code ec;
    std::filesystem::create_directories(m_pSettings->GetDataFolder(), ec);
    std::filesystem::remove(page, ec);
    if (!platform::WriteFileAtomically(page, html.toStdString(), 0600)) {
        TraceMessage("Web-Mail: %s kann nicht geschrieben werden", page.c_str());
        return;
    }
    m_webMailPage = page;
    platform::ShellOpen(page);
}
