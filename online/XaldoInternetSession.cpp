#include "online/XaldoInternetSession.h"

CXaldoInternetSession::CXaldoInternetSession(const std::string& agent)
{
    m_options.agent = agent;
    m_options.systemProxy = false;
}

void CXaldoInternetSession::SetTimeouts(uint32_t ms)
{
    m_options.connectTimeoutMs = m_options.sendTimeoutMs = m_options.receiveTimeoutMs = ms;
}

void CXaldoInternetSession::SetSpeedFloor(uint32_t bytesPerSecond, uint32_t spanMs)
{
    m_options.lowSpeedBytesPerSecond = bytesPerSecond;
    m_options.lowSpeedTimeMs = spanMs;
}

std::unique_ptr<platform::InternetFile> CXaldoInternetSession::OpenURL(const std::string& url, uint32_t flags,
                                                                       std::string& error) const
{
    // Every request goes to the server (nothing here caches), and bodies are
    // bytes, so only the secure flag changes what happens.
    platform::InternetOptions options = m_options;
    options.secure = (flags & kFlagSecure) != 0;
    auto file = std::make_unique<platform::InternetFile>();
    if (!file->Open(url, options)) {
        error = file->Error();
        return nullptr;
    }
    return file;
}
