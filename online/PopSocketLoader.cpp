#include "online/PopSocket.h"

#include <mutex>

#include "foundation/Trace.h"
#include "platform/Library.h"

CPopSocket* CreatePopSocket(PopSocketOwner* owner, const std::string& server, int port, const std::string& password,
                            const std::string& user, std::vector<PopCertificate::Digest>* trusted, bool ssl)
{
    // Loaded once and kept: Qt's network library holds its state per process.
    static PopSocketFactory factory = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LibraryHandle module = platform::LoadLibrary("online_pop.dll");
        factory = reinterpret_cast<PopSocketFactory>(platform::GetProcAddress(module, kPopSocketFactory));
        if (!factory)
            TraceMessage("POP3: %s", platform::LastLibraryError().c_str());
    });
    return factory ? factory(owner, server, port, password, user, trusted, ssl) : nullptr;
}
