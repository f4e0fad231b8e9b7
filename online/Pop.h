#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "online/PopSocket.h"
#include "platform/Messages.h"

class CSettings;
namespace platform {
class MessageTarget;
}

// The mailbox check of the dial controller: after a connect and every twenty
// minutes online it asks the POP3 server how many unread messages wait, and
// tells the user in a box or offers the web mailbox. One check at a time.
class CPop final : public PopSocketOwner {
public:
    // The password prompt: user preset, then user, password and the save box
    // as the user left them; false when cancelled.
    using PasswordPrompt = std::function<bool(std::string& user, std::string& password, bool& save)>;

    static constexpr platform::UINT WM_CERTIFICATE_CHECK = 0x40A;
    static constexpr platform::UINT_PTR TIMER_WEBMAIL = 25;
    static constexpr platform::UINT kWebMailDelayMs = 10000;

    CPop(CSettings* settings, platform::MessageTarget* window);
    ~CPop();
    CPop(const CPop&) = delete;
    CPop& operator=(const CPop&) = delete;

    void SetPasswordPrompt(PasswordPrompt prompt) { m_prompt = std::move(prompt); }
    // The widget that owns the boxes (may be null).
    void SetBoxOwner(void* owner) { m_boxOwner = owner; }

    void StartCheck();
    void OpenWebMail();
    // The lParam of WM_CERTIFICATE_CHECK. A question that belongs to a check
    // that has ended meanwhile is dropped without asking.
    void AnswerCertificate(platform::LPARAM record);

    // From the socket at the end of its check.
    void OnResult(CPopSocket* socket, int count) override;
    void OnError(CPopSocket* socket, PopFailure failure) override;
    // From the socket: ask the user about this certificate.
    void AskCertificate(CPopSocket* socket, const PopCertificate& certificate) override;
    void Trace(const std::string& line) override;

    int GetLastMode() const { return m_mode; }
    int GetLastCount() const { return m_count; }
    bool IsChecking() const { return m_socket != nullptr; }
    const std::vector<PopCertificate::Digest>& GetTrusted() const { return m_trusted; }

    // The web-mail address from the configured text, or empty when it is not
    // an https address. The user name is percent-encoded; loginValue is used
    // as it is (it comes encoded).
    static std::string BuildWebMailUrl(const std::string& format, const std::string& user,
                                       const std::string& loginValue);

private:
    struct PendingQuestion {
        CPopSocket* socket = nullptr;
        PopCertificate certificate;
    };
    void ReleaseSocket();
    // A socket for the check of m_user, m_password and m_ssl.
    void Connect();
    std::string Text(int id) const;
    // A box of the check, open for as long as the user leaves it (its own
    // loop runs the next checks meanwhile).
    int ShowNotice(const std::string& text, uint32_t style);

    CSettings* m_pSettings;
    platform::MessageTarget* m_pWindow;
    void* m_boxOwner = nullptr;
    PasswordPrompt m_prompt;
    std::string m_user;
    std::string m_password;
    int m_mode = 0;
    int m_count = 0;
    bool m_firstCheck = true;
    bool m_noticeOpen = false;
    bool m_promptOpen = false;
    bool m_questionOpen = false;
    CPopSocket* m_socket = nullptr;
    bool m_ssl = false;
    std::vector<PopCertificate::Digest> m_trusted;
    std::map<platform::LPARAM, PendingQuestion> m_questions;
    platform::LPARAM m_nextQuestion = 1;
    std::string m_webMailPage;  // the forwarding page while the program runs
};
