// Answers of a web server to the transfer layer: status lines, headers,
// chunked bodies, redirects, bodies cut short. A loopback server sends the
// input as it stands and closes; the request is read to its end as every
// download does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Internet.h"

namespace {

fuzzsupport::CannedWebServer g_server;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::MakeMachine("httpfuzz");
    g_server.Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_server.SetAnswer(data, size);
    platform::InternetOptions options;
    options.connectTimeoutMs = 2000;
    options.sendTimeoutMs = 2000;
    options.receiveTimeoutMs = 2000;
    options.maxRedirects = 3;
    platform::InternetFile file;
    if (!file.Open("http://127.0.0.1:" + std::to_string(g_server.Port()) + "/tarif.dat", options))
        return 0;
    (void)file.Status();
    (void)file.Length();
    (void)file.Header("Content-Type");
    (void)file.Url();
    char buffer[100];
    while (file.Read(buffer, sizeof buffer) > 0) {
    }
    file.Close();
    return 0;
}
