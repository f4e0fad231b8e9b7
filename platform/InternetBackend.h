#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Internet.h"

// Between the internet layer (platform_internet) and the module that does
// its transfers (platform_curl, loaded at the first transfer). The module
// exports one C function, PlatformInternetBackend, returning its backend;
// both sides are built together, so the classes may cross.
namespace platform::detail {

// One request: InternetFile's operations, with the same meaning.
class InternetRequest {
public:
    virtual ~InternetRequest() = default;
    virtual bool Open(const std::string& url, const InternetOptions& options) = 0;
    virtual int Status() const = 0;
    virtual int64_t Length() const = 0;
    virtual std::string Url() const = 0;
    virtual std::string Header(const std::string& name) const = 0;
    virtual int64_t Read(void* buffer, size_t size) = 0;
    virtual const std::string& Error() const = 0;
};

class InternetBackend {
public:
    virtual std::unique_ptr<InternetRequest> NewRequest() = 0;
    // cancelled is polled while the connect waits; true gives up.
    virtual bool CanConnect(const std::string& url, uint32_t timeoutMs, std::string* error,
                            const std::function<bool()>& cancelled) = 0;

protected:
    ~InternetBackend() = default;
};

using BackendEntry = InternetBackend* (*)();
inline constexpr const char* kBackendModule = "libplatform_curl.so";
inline constexpr const char* kBackendEntry = "PlatformInternetBackend";

}  // namespace platform::detail
