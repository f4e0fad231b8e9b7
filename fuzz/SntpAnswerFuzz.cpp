// Answers of a time server to the time check after a connect: a loopback
// UDP server answers every request with the input. The first byte picks
// what the server takes from the request (its transmit time echoed as
// originate; the input's receive and transmit seconds as signed offsets
// from the request's time, so that far-off and near times are both
// reached), whether it answers from another port as well, and whether it
// answers twice. The check must report exactly once; a clock it moved must
// have moved by the correction it reports, and only for a valid answer.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/FuzzSupport.h"
#include "online/NtpTimestamp.h"
#include "online/TimeServerThread.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/MessageTarget.h"

namespace {

namespace fs = std::filesystem;

enum Flags : uint8_t { EchoOrigin = 1, RelativeTimes = 2, AlsoFromOtherPort = 4, Twice = 8 };

std::mutex g_lock;
std::string g_answer;
uint8_t g_flags = 0;
int g_port = 0;
int g_fd = -1;
int g_otherFd = -1;
fs::path g_program;

int UdpOnLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    port = ntohs(a.sin_port);
    return fd;
}

void AddSigned(unsigned char* field, uint32_t base)
{
    NtpTimestamp t = NtpTimestamp::Read(field);
    t.seconds = base + t.seconds;  // wraps as the wire's era does
    t.Write(field);
}

void Serve()
{
    for (;;) {
        pollfd p{g_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        unsigned char in[68];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        if (::recvfrom(g_fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &len) < 48)
            continue;
        std::string answer;
        uint8_t flags = 0;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            answer = g_answer;
            flags = g_flags;
        }
        if (answer.size() >= 48) {
            auto* b = reinterpret_cast<unsigned char*>(answer.data());
            if (flags & EchoOrigin)
                std::memcpy(b + 24, in + 40, 8);
            if (flags & RelativeTimes) {
                const uint32_t sent = NtpTimestamp::Read(in + 40).seconds;
                AddSigned(b + 32, sent);
                AddSigned(b + 40, sent);
            }
        }
        if (flags & AlsoFromOtherPort)
            ::sendto(g_otherFd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        for (int i = 0; i < ((flags & Twice) ? 2 : 1); ++i)
            ::sendto(g_fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

class StatusWindow : public platform::MessageTarget {
public:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override
    {
        if (msg == CTimeServerThread::WM_TIMESERVER_RESULT) {
            ++results;
            code = static_cast<int>(wParam);
            text = reinterpret_cast<const char*>(lParam);
        }
        return 1;
    }
    int results = 0;
    int code = 0;
    std::string text;
};

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path machine = fuzzsupport::MakeMachine("sntpfuzz");
    g_program = machine / "program";
    fs::create_directories(g_program);
    std::ofstream(g_program / "timeserver.srv") << "one.example\ntwo.example\nthree.example\n";
    g_fd = UdpOnLoopback(g_port);
    int other = 0;
    g_otherFd = UdpOnLoopback(other);
    fs::create_directories(machine / "root" / "net");
    std::ofstream remap(machine / "root" / "net" / "remap");
    for (const char* host : {"one.example", "two.example", "three.example"})
        remap << host << ":123 127.0.0.1:" << g_port << '\n';
    remap.close();
    // A silent server costs four seconds of program time per attempt.
    platform::clock::SetTimeScaleForTest(0.01);
    std::thread(Serve).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 80)
        return 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_flags = data[0];
        g_answer.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    const fs::path cache = g_program / "timeserver.cfg";
    fs::remove(cache);
    const auto before = platform::clock::Offset();

    StatusWindow window;
    auto thread = std::make_shared<CTimeServerThread>(window.GetSafeHwnd(), g_program.string(), cache.string());
    Check(thread->CreateThread(true));
    thread->ResumeThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (window.results == 0 && std::chrono::steady_clock::now() < deadline) {
        platform::WaitMessage(5);
        platform::PumpWaitingMessages();
    }
    Check(thread->Stop(5000));
    platform::PumpWaitingMessages();
    Check(window.results == 1);

    const auto moved = std::chrono::duration<double>(platform::clock::Offset() - before).count();
    switch (window.code) {
    case CTimeServerThread::kSynchronised: {
        const double reported = std::strtod(window.text.c_str(), nullptr);
        Check(std::isfinite(reported) && std::fabs(reported) > 45);
        // The fast clock runs on while the check sets it: a few seconds.
        Check(std::fabs(moved - reported) < 10);
        const std::time_t now = platform::clock::NowSeconds();
        Check(now > 0 && CTimeServerThread::GermanLocal(now) < 2116972800 + 3600);
        break;
    }
    case CTimeServerThread::kClockRight:
    case CTimeServerThread::kFailed:
        Check(window.text == "0.0");
        Check(moved == 0);
        break;
    default:
        std::abort();
    }
    // Back to the machine's time for the next input.
    platform::clock::SetSystemTime(platform::clock::Now() - (platform::clock::Offset() - before));
    return 0;
}
